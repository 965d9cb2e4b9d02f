#pragma once
// Pseudocosts: per column the average objective gain per unit of bound change
// observed when branching up and down, with observation counts, the global
// averages that stand in for unreliable columns, and the scores built from
// them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tarvos/mip/domain/hg_domain.h"

class HgPseudocost;
namespace presolve {
class HgPostsolveStack;
}

// What a pseudocost record hands to a new one: to a sub-MIP (same columns)
// or across a restart (indexed by the columns of the original model, since
// the next presolve renumbers them). Counts are capped so that the new
// record keeps learning; conflict scores are in units of the source's
// conflict weight and conflictScoreSum is their mean per column.
struct HgPseudocostSeed {
    std::vector<double> upCost, downCost;
    std::vector<int> upSamples, downSamples;
    std::vector<double> upInferences, downInferences;
    std::vector<int> upInferenceCount, downInferenceCount;
    std::vector<double> upConflictScore, downConflictScore;
    double overallCost = 0;
    double overallInferences = 0;
    double conflictScoreSum = 0;
    std::int64_t overallSamples = 0;
    std::int64_t overallInferenceCount = 0;

    HgPseudocostSeed() = default;
    // For a sub-MIP: every count capped at 1.
    explicit HgPseudocostSeed(const HgPseudocost& p);
    // Across a restart: sample counts capped at countCap, one inference
    // observation per side, entries at the original column of each column.
    HgPseudocostSeed(const HgPseudocost& p, int countCap, const presolve::HgPostsolveStack& stack);
};

class HgPseudocost {
public:
    HgPseudocost() = default;
    HgPseudocost(int num_col, int min_reliable);
    // A record whose column i starts from the seed's entries at the original
    // index of i in the postsolve stack (a seed of another size is ignored).
    HgPseudocost(int num_col, int min_reliable, const HgPseudocostSeed* seed, const presolve::HgPostsolveStack& stack);

    void recordUnitGain(int col, double delta, double objdelta);
    void overrideMinReliable(int n) { minreliable_ = n; }
    int minReliable() const { return minreliable_; }
    bool reliableBothWays(int col) const {
        return nsamplesup_[col] >= minreliable_ && nsamplesdown_[col] >= minreliable_;
    }
    bool isReliableUp(int col) const { return nsamplesup_[col] >= minreliable_; }
    bool isReliableDown(int col) const { return nsamplesdown_[col] >= minreliable_; }
    double getPseudocostUp(int col, double frac) const;
    double getPseudocostDown(int col, double frac) const;
    // The search's reliability-branching comparison: the product of the two
    // sides' costs (guarded away from 0).
    double getScore(int col, double frac) const;
    double getScore(int col, double upcost, double downcost) const;
    // Conflict scores. Each recorded conflict first grows the weight by 2%
    // (rescaling everything once it passes 1000), then every bound change in
    // it adds the weight: a lower-bound change to the column's up score, an
    // upper-bound change to its down score. Later conflicts weigh more.
    void growConflictWeight();
    void addConflictParticipation(int col, HgBoundType boundtype);
    void addConflictParticipation(const HgBoundChange& change) {
        addConflictParticipation(change.column, change.boundtype);
    }
    double conflictWeight() const { return conflictIncrement_; }
    double conflictScoreSum() const { return conflictScoreSum_; }
    double upConflictScore(int col) const { return upConflictScore_[col]; }
    double downConflictScore(int col) const { return downConflictScore_[col]; }
    // Mean conflict score per column in units of the current weight.
    double averageConflictScore() const;

    // Inference and cutoff observations of branchings.
    void recordInferences(int col, int count, bool upbranch);
    void recordCutoff(int col, bool upbranch);
    double upInferences(int col) const { return upInferences_[col]; }
    double downInferences(int col) const { return downInferences_[col]; }
    int upCutoffs(int col) const { return upCutoffs_[col]; }
    int downCutoffs(int col) const { return downCutoffs_[col]; }
    void setDegeneracyWeight(double w) { degeneracyWeight_ = w; }
    double degeneracyWeight() const { return degeneracyWeight_; }

    // Score of branching on a column whose two children cost `upcost` and
    // `downcost`: the cost pair against the overall mean, with the cutoff,
    // inference and conflict pairs as tie-breakers.
    double branchingScore(int col, double upcost, double downcost) const;
    // Unit costs leaning towards the overall mean until the side has
    // minReliable samples, plus an offset, times the distance to the bound.
    double blendedUpBranchCost(int col, double x, double offset) const;
    double blendedDownBranchCost(int col, double x, double offset) const;
    std::int64_t overallSamples() const { return nsamplestotal_; }
    // Costs of one branching side at LP value x: the column's mean unit gain
    // on that side (the overall mean before its first observation) times the
    // distance to the bound.
    double upBranchCost(int col, double x) const;
    double downBranchCost(int col, double x) const;
    // One-sided scores in [0, 1): the side's cost against the overall mean.
    double upBranchScore(int col, double x) const;
    double downBranchScore(int col, double x) const;
    int numCol() const { return static_cast<int>(pseudocostup_.size()); }
    // Mean unit gains per side, their sample counts and the overall mean.
    double upCost(int col) const { return pseudocostup_[col]; }
    double downCost(int col) const { return pseudocostdown_[col]; }
    int upSamples(int col) const { return nsamplesup_[col]; }
    int downSamples(int col) const { return nsamplesdown_[col]; }
    double overallCost() const { return cost_total_; }

    // Inference statistics from probing: the number of bound changes that
    // fixing a column up (down) implied; columns beyond the set-up size are
    // not recorded.
    void recordInferenceCount(int col, int count, bool up) {
        if (col >= 0 && col < static_cast<int>(upInferences_.size())) recordInferences(col, count, up);
    }
    double avgInferences() const { return inferences_total_; }
    std::int64_t numInferenceObservations() const { return ninferencestotal_; }
    double avgInferencesUp(int col) const { return upInferences_[col]; }
    double avgInferencesDown(int col) const { return downInferences_[col]; }
    int numInferencesUp(int col) const { return upInferenceCount_[col]; }
    int numInferencesDown(int col) const { return downInferenceCount_[col]; }

private:
    friend struct HgPseudocostSeed;
    std::vector<double> pseudocostup_, pseudocostdown_;
    std::vector<int> nsamplesup_, nsamplesdown_;
    std::vector<double> upInferences_, downInferences_;
    std::vector<int> upInferenceCount_, downInferenceCount_;
    std::vector<int> upCutoffs_, downCutoffs_;
    std::vector<double> upConflictScore_, downConflictScore_;
    double conflictIncrement_ = 1.0;
    double conflictScoreSum_ = 0;
    double cost_total_ = 0;
    double inferences_total_ = 0;
    std::int64_t nsamplestotal_ = 0;
    std::int64_t ninferencestotal_ = 0;
    std::int64_t ncutoffstotal_ = 0;
    int minreliable_ = 8;
    double degeneracyWeight_ = 1.0;
};
