#pragma once
// The primal heuristics of the MIP.
//
// The rounding heuristics fix the integer columns of a fractional point in a
// copy of the global domain, propagating after each column, and complete the
// point by checking it (pure integer models) or by an LP over the remaining
// continuous columns. The feasibility pump alternates roundings with LPs
// that move towards them. RENS and RINS dive in a private search, fixing
// integer columns around the LP solution (RENS) or where LP solution and
// incumbent agree (RINS) until a target share of the integral columns is
// fixed, and solve what is left as a sub-MIP: a nested MIP solver on the same
// thread with small limits, no output and no user callbacks. The
// reduced-cost sub-MIP applies the bounds that reduced costs imply for
// tighter cutoffs. Work is counted here and handed to the MIP data by
// transferStatistics.
#include <cstdint>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_solution.h"

class HgMipSolver;
class HgDomain;
class HgLpRelaxation;
class HgSearch;

class HgPrimalHeuristics {
public:
    explicit HgPrimalHeuristics(HgMipSolver& solver);

    // Takes the MIP data's integer columns and orders them: many locks
    // first, then many clique implications, ties by a hash of the index.
    void orderIntegerColumns();
    const std::vector<int>& integerColumnOrder() const { return integer_columns; }

    // The fixing rate a RENS or RINS dive aims at, drawn from an interval
    // that the earlier sub-MIPs' outcomes shape.
    double drawTargetFixingRate();

    // Solves the problem restricted to the given column bounds as a nested
    // MIP; false only when that was proven infeasible at its root.
    bool solveSubMip(const HgLp& lp, const HgBasis& basis, double fixingRate, std::vector<double> colLower,
                     std::vector<double> colUpper, int maxNodes);

    void RENS();
    void RINS(const std::vector<double>& point);
    void reducedCostSubMip();

    // Fixes the integer columns at the (integral) values of point, limited to
    // the bounds, and completes the point; true when a solution was handed on.
    bool tryRoundedPoint(const std::vector<double>& point, int source);
    // Rounds points on the segment from point1 towards point2 and tries each.
    bool roundAlongSegment(const std::vector<double>& point1, const std::vector<double>& point2, int source);
    // Lock-directed rounding with a random threshold for locked columns.
    void randomizedRounding(const std::vector<double>& point);
    // Rounding along the segment from the root LP solution to the MIP data's
    // analytic centre (when one is known).
    void centralRounding();
    // The same line search between a given point and a given centre.
    void centralRounding(const std::vector<double>& point, const std::vector<double>& analytic_centre);
    // Alternates rounding an LP point and an LP towards the rounded point.
    void feasibilityPump();

    // Moves the work counters into the MIP data.
    void transferStatistics();
    // Older names of the driver's calls.
    void flushStatistics() { transferStatistics(); }
    void rootReducedCost() { reducedCostSubMip(); }

    // Work since the last transfer (repair LPs of sub-MIPs, heuristic LP
    // iterations including the scaled work of sub-MIPs).
    std::int64_t repair_lps = 0;
    std::int64_t repair_lps_feasible = 0;
    std::int64_t repair_lp_iterations = 0;
    std::int64_t lp_iterations = 0;
    // Sub-MIP outcomes by fixing rate; kept for the whole solve.
    double success_weight = 0;
    int success_count = 0;
    double infeasible_weight = 0;
    int infeasible_count = 0;
    HgRandomGenerator random;

    // Finishes a dive's tree depth-first for at most `rounds` rounds: each
    // round dives from the current node and then backtracks. It stops early
    // when the dive ends at a node that is still open (a limit was reached,
    // or the node was not branched), or when no open node is left.
    static void finishDepthFirst(HgSearch& search, int rounds, std::int64_t node_budget = -1);

private:
    enum class DiveKind { kRens, kRins };
    // The dive, depth-first finish or sub-MIP shared by RENS and RINS.
    void neighbourhoodDive(DiveKind kind, const std::vector<double>* point);
    // One fixing step of a dive; returns the number of bound changes made.
    int rensFixingStep(HgSearch& search, HgLpRelaxation& lp, class HgFixingRateTracker& tracker, double target);
    int rinsFixingStep(HgSearch& search, HgLpRelaxation& lp, HgFixingRateTracker& tracker, double target,
                       const std::vector<double>& point);
    // Heuristic LP iterations of a relaxation copy; the transfer adds them to
    // the MIP data's heuristic count and its total.
    void addRelaxationIterations(std::int64_t iterations);

    // Shared tail of tryRoundedPoint and randomizedRounding: the integer
    // columns of `copy` are fixed; check or complete by LP. Returns whether a
    // solution was handed on; -1 when the completion LP ended otherwise.
    int completePoint(HgDomain& copy, bool pure_integer, int source, const char* origin);
    // Fixes column col at value v in copy and propagates; false on infeasibility.
    static bool fixAndPropagate(HgDomain& copy, int col, double v);

    // Integral plus continuous columns of the MIP data as the last set-up
    // listed them (-1 before the first); later fixings shrink those lists.
    std::int64_t setupColumnCount() const;

    HgMipSolver& mipsolver;
    std::vector<int> integer_columns;
    std::int64_t setup_column_count_ = -1;
};
