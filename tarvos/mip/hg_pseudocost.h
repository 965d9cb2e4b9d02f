#pragma once
// Pseudocosts: per column the average objective gain per unit of bound change
// observed when branching up and down, with observation counts, the global
// averages that stand in for unreliable columns, and the scores built from
// them.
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

private:
    std::vector<double> pseudocostup_, pseudocostdown_;
    std::vector<int> nsamplesup_, nsamplesdown_;
    double cost_total_ = 0;
    std::int64_t nsamplestotal_ = 0;
    int minreliable_ = 8;
};
