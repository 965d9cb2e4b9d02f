#pragma once
// Pseudocosts: per column the average objective gain per unit of bound change
// observed when branching up and down, with observation counts, the global
// averages that stand in for unreliable columns, and the scores built from
// them.
#include <algorithm>
#include <cstdint>
#include <vector>

struct HgPseudocostSeed {
    std::vector<double> pseudocostup, pseudocostdown;
    std::vector<int> nsamplesup, nsamplesdown;
};

class HgPseudocost {
public:
    HgPseudocost() = default;
    HgPseudocost(int num_col, int min_reliable, const HgPseudocostSeed* seed = nullptr);

    void addObservation(int col, double delta, double objdelta);
    void setMinReliable(int n) { minreliable_ = n; }
    int minReliable() const { return minreliable_; }
    bool isReliable(int col) const {
        return nsamplesup_[col] >= minreliable_ && nsamplesdown_[col] >= minreliable_;
    }
    bool isReliableUp(int col) const { return nsamplesup_[col] >= minreliable_; }
    bool isReliableDown(int col) const { return nsamplesdown_[col] >= minreliable_; }
    double getPseudocostUp(int col, double frac) const;
    double getPseudocostDown(int col, double frac) const;
    double getScore(int col, double frac) const;
    double getScore(int col, double upcost, double downcost) const;
    void growConflictWeight() {}
    void addConflictParticipation(int) {}
    HgPseudocostSeed seed() const;
    // Costs of one branching side at LP value x: the column's mean unit gain
    // on that side (the overall mean before its first observation) times the
    // distance to the bound.
    double upBranchCost(int col, double x) const;
    double downBranchCost(int col, double x) const;
    // One-sided scores in [0, 1): the side's cost against the overall mean.
    double upBranchScore(int col, double x) const;
    double downBranchScore(int col, double x) const;
    int numCol() const { return static_cast<int>(pseudocostup_.size()); }

    // Inference statistics: the number of bound changes that fixing a
    // column up (down) implied, averaged per column and over all columns.
    void recordInferenceCount(int col, int count, bool up) {
        if (col >= static_cast<int>(inferencesup_.size())) {
            const std::size_t n = std::max<std::size_t>(col + 1, pseudocostup_.size());
            inferencesup_.resize(n, 0.0);
            inferencesdown_.resize(n, 0.0);
            ninferencesup_.resize(n, 0);
            ninferencesdown_.resize(n, 0);
        }
        ++ninferencestotal_;
        inferences_total_ += (count - inferences_total_) / static_cast<double>(ninferencestotal_);
        if (up) {
            ninferencesup_[col] += 1;
            inferencesup_[col] += (count - inferencesup_[col]) / ninferencesup_[col];
        } else {
            ninferencesdown_[col] += 1;
            inferencesdown_[col] += (count - inferencesdown_[col]) / ninferencesdown_[col];
        }
    }
    double avgInferences() const { return inferences_total_; }
    std::int64_t numInferenceObservations() const { return ninferencestotal_; }
    double avgInferencesUp(int col) const { return col < static_cast<int>(inferencesup_.size()) ? inferencesup_[col] : 0.0; }
    double avgInferencesDown(int col) const {
        return col < static_cast<int>(inferencesdown_.size()) ? inferencesdown_[col] : 0.0;
    }
    int numInferencesUp(int col) const { return col < static_cast<int>(ninferencesup_.size()) ? ninferencesup_[col] : 0; }
    int numInferencesDown(int col) const {
        return col < static_cast<int>(ninferencesdown_.size()) ? ninferencesdown_[col] : 0;
    }

private:
    std::vector<double> pseudocostup_, pseudocostdown_;
    std::vector<int> nsamplesup_, nsamplesdown_;
    double cost_total_ = 0;
    std::int64_t nsamplestotal_ = 0;
    int minreliable_ = 8;
    std::vector<double> inferencesup_, inferencesdown_;
    std::vector<int> ninferencesup_, ninferencesdown_;
    double inferences_total_ = 0;
    std::int64_t ninferencestotal_ = 0;
};
