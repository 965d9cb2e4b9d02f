#pragma once
// The primal heuristics of the MIP. The rounding heuristics fix the integer
// columns of a fractional point in a copy of the global domain, propagating
// after each column, and complete the point by checking it (pure integer
// models) or by an LP over the remaining continuous columns. The
// feasibility pump alternates roundings with LPs that move towards them.
// The neighbourhood searches and sub-MIPs find nothing yet
// and count no work.
#include <cstdint>
#include <vector>

#include "tarvos/base/hg_numerics.h"

class HgMipSolver;
class HgDomain;

class HgPrimalHeuristics {
public:
    explicit HgPrimalHeuristics(HgMipSolver& solver);
    void setupIntegerColumns(const std::vector<int>& integer_columns);

    // Fixes the integer columns at the (integral) values of point, limited to
    // the bounds, and completes the point; true when a solution was handed on.
    bool tryRoundedPoint(const std::vector<double>& point, int source);
    // Rounds points on the segment from point1 towards point2 and tries each.
    bool roundAlongSegment(const std::vector<double>& point1, const std::vector<double>& point2, int source);
    // Lock-directed rounding with a random threshold for locked columns.
    void randomizedRounding(const std::vector<double>& point);
    // Rounding along the segment from the root LP solution to the analytic
    // centre (when one is known).
    void centralRounding(const std::vector<double>& analytic_centre);

    void RENS() {}
    void RINS(const std::vector<double>&) {}
    void rootReducedCost() {}
    // Alternates rounding an LP point and an LP towards the rounded point.
    void feasibilityPump();
    void flushStatistics();

    std::uint64_t lp_iterations = 0;
    std::uint64_t repair_lps = 0;
    std::uint64_t repair_lp_feasible = 0;
    std::uint64_t repair_lp_iterations = 0;
    HgRandomGenerator random;

private:
    // Shared tail of tryRoundedPoint and randomizedRounding: the integer
    // columns of `copy` are fixed; check or complete by LP. Returns whether a
    // solution was handed on; -1 when the completion LP ended otherwise.
    int completePoint(HgDomain& copy, bool pure_integer, int source, const char* origin);
    // Fixes column col at value v in copy and propagates; false on infeasibility.
    static bool fixAndPropagate(HgDomain& copy, int col, double v);

    HgMipSolver& mipsolver_;
    std::vector<int> intcols_;
};
