#pragma once
// The primal heuristics of the MIP: rounding, neighbourhood searches,
// feasibility pump and sub-MIPs. None is run yet: each finds nothing and
// counts no work.
#include <cstdint>
#include <vector>

class HgMipSolver;

class HgPrimalHeuristics {
public:
    explicit HgPrimalHeuristics(HgMipSolver& solver) : mipsolver_(solver) {}
    void setupIntegerColumns(const std::vector<int>& integer_columns) { intcols_ = integer_columns; }
    void randomizedRounding(const std::vector<double>&) {}
    void RENS() {}
    void RINS(const std::vector<double>&) {}
    void rootReducedCost() {}
    void feasibilityPump() {}
    void centralRounding(const std::vector<double>&, const std::vector<double>&) {}
    void flushStatistics();

    std::uint64_t lp_iterations = 0;
    std::uint64_t repair_lps = 0;
    std::uint64_t repair_lp_feasible = 0;
    std::uint64_t repair_lp_iterations = 0;

private:
    HgMipSolver& mipsolver_;
    std::vector<int> intcols_;
};
