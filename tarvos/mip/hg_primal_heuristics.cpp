/*
 * Turns fractional points into candidate solutions by fixing the integer columns one after another
 * in a copy of the global domain. centralRounding goes through roundAlongSegment to
 * tryRoundedPoint, while randomizedRounding picks its own values; both paths use fixAndPropagate
 * for each column and completePoint for the rest. A column that cannot be fixed ends the attempt,
 * and the copy goes to analyzeConflict with the conflict pool. The integer columns must have been
 * supplied through setupIntegerColumns, and locks, tolerance and root LP results are read from
 * mipdata_.
 */
#include "tarvos/mip/hg_primal_heuristics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgPrimalHeuristics::HgPrimalHeuristics(HgMipSolver& solver) : mipsolver_(solver) {
    random.reseed(static_cast<std::uint32_t>(solver.options->random_seed));
}

// The order of this list is the order in which columns are fixed, so it influences what
// propagation has already decided when a later column is reached.
void HgPrimalHeuristics::setupIntegerColumns(const std::vector<int>& integer_columns) {
    intcols_ = integer_columns;
}

void HgPrimalHeuristics::flushStatistics() {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    d.repairLpCount += repair_lps;
    d.repairLpFeasibleCount += repair_lp_feasible;
    d.repairLpIterations += repair_lp_iterations;
    // Heuristic iterations are added to both counters, so the total includes them. Zeroing the
    // local counts afterwards keeps a second flush from adding the same work again.
    d.heuristicLpIterations += lp_iterations;
    d.lpIterations += lp_iterations;
    repair_lps = repair_lp_feasible = repair_lp_iterations = lp_iterations = 0;
}

bool HgPrimalHeuristics::fixAndPropagate(HgDomain& copy, int col, double v) {
    // Earlier propagation may have moved the bounds past the wanted value, so it is clamped first:
    // with bounds [0, 5], 7 becomes 5 and only the lower bound has to move.
    v = std::max(copy.col_lower_[col], std::min(v, copy.col_upper_[col]));
    if (copy.col_lower_[col] < v) {
        copy.changeBound(HgBoundType::kLower, col, v, kHgReasonBranching);
        if (copy.infeasible()) return false;
        copy.propagate();
    }
    // Catches a conflict found by the propagation above as well as a copy that was infeasible on
    // entry.
    if (copy.infeasible()) return false;
    if (v < copy.col_upper_[col]) {
        copy.changeBound(HgBoundType::kUpper, col, v, kHgReasonBranching);
        if (copy.infeasible()) return false;
    }
    copy.propagate();
    return !copy.infeasible();
}

int HgPrimalHeuristics::completePoint(HgDomain& copy, bool pure_integer, int source, const char* origin) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    // With every column fixed the lower bounds are the point itself, so no LP is needed.
    if (pure_integer) return d.checkAndAddSolution(copy.col_lower_, source) ? 1 : 0;
    const HgOptions& o = *mipsolver_.options;
    const int n = mipsolver_.model->num_col_;
    HgLpRelaxation lp(mipsolver_);
    lp.loadModel();
    // At least 10000 iterations, or twice the first root LP's count if larger: 30000 there allows
    // 60000 here. The cap below keeps the conversion to int in range.
    const std::int64_t limit = std::max<std::int64_t>(10000, 2 * d.firstRootLpIterations);
    lp.setSimplexIterationLimit(static_cast<int>(std::min<std::int64_t>(limit, 2147483647)));
    lp.setBounds(copy.col_lower_, copy.col_upper_);
    // The integer division makes this a 20 percent test: of 100 columns, 20 integer ones give 1
    // and switch presolve on, 19 give 0.
    const bool use_presolve = !o.mip_root_presolve_only && (5 * static_cast<std::int64_t>(intcols_.size())) / n >= 1;
    if (use_presolve) {
        lp.lpSolver().setOptionValue("presolve", std::string("true"));
    } else {
        // Without presolve the LP starts from the root basis, but only if its sizes match this LP;
        // a basis with a different number of rows is not passed on.
        const HgBasis& b = d.rootLpBasis;
        if (b.valid && static_cast<int>(b.col_status.size()) == lp.numCols() &&
            static_cast<int>(b.row_status.size()) == lp.numRows())
            lp.lpSolver().setBasis(b, origin);
    }
    const HgLpRelaxation::Status status = lp.resolveLp(nullptr);
    switch (status) {
        case HgLpRelaxation::Status::kInfeasible: return 0;
        case HgLpRelaxation::Status::kOptimal:
        case HgLpRelaxation::Status::kPrimalFeasibleOnly: {
            // The LP's point has the integer columns at their fixed values;
            // it passes the full check before it counts.
            const std::vector<double>& x = lp.colValues();
            if (static_cast<int>(x.size()) != n) return 0;
            d.checkAndAddSolution(x, source);
            // The result means that the point was handed on, not that the check accepted it.
            return 1;
        }
        default: return -1;
    }
}

bool HgPrimalHeuristics::tryRoundedPoint(const std::vector<double>& point, int source) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const int n = mipsolver_.model->num_col_;
    if (d.domain.infeasible() || static_cast<int>(point.size()) != n) return false;
    HgDomain copy(d.domain);
    for (int c : intcols_) {
        if (!fixAndPropagate(copy, c, point[c])) {
            analyzeConflict(copy, d.conflictPool);
            return false;
        }
    }
    const int r = completePoint(copy, static_cast<int>(intcols_.size()) == n, source,
                                "HgPrimalHeuristics::tryRoundedPoint");
    // A negative result means the LP ended without a verdict, for instance neither optimal nor
    // infeasible. The lower bounds of the copy are then tried as the point.
    if (r >= 0) return r == 1;
    return d.checkAndAddSolution(copy.col_lower_, source);
}

bool HgPrimalHeuristics::roundAlongSegment(const std::vector<double>& point1, const std::vector<double>& point2,
                                           int source) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const int n = mipsolver_.model->num_col_;
    if (static_cast<int>(point1.size()) != n || static_cast<int>(point2.size()) != n) return false;
    const double feastol = d.feastol;
    std::vector<double> rounded(n, 0.0);
    double alpha = 0.0;
    for (;;) {
        bool reached = true;
        double next = 1.0;
        for (int c : intcols_) {
            // A column without up locks can rise without hurting a row, so it takes the higher end
            // of the segment rounded up; one without down locks takes the lower end rounded down.
            // Neither depends on alpha.
            if (d.upLocks[c] == 0) {
                rounded[c] = std::ceil(std::max(point1[c], point2[c]) - feastol);
            } else if (d.downLocks[c] == 0) {
                rounded[c] = std::floor(std::min(point1[c], point2[c]) + feastol);
            } else {
                rounded[c] = std::floor((1.0 - alpha) * point1[c] + alpha * point2[c] + 0.5);
                if (rounded[c] != std::floor(point2[c] + 0.5)) {
                    reached = false;
                    // For a rising column this is the alpha at which it rounds to the next
                    // integer. From 0.2 to 2.2, ignoring feastol, it gives 0.15 and then 0.65, so
                    // 0, 1 and 2 are tried. Steps of 0.01 or less are skipped, which bounds the
                    // number of rounds.
                    const double t = (rounded[c] + 0.5 + feastol - point1[c]) / std::fabs(point2[c] - point1[c]);
                    if (t < next && t > alpha + 0.01) next = t;
                }
            }
        }
        if (tryRoundedPoint(rounded, source)) return true;
        if (reached) return false;
        alpha = next;
        if (!(alpha < 1.0)) return false;
    }
}

void HgPrimalHeuristics::centralRounding(const std::vector<double>& analytic_centre) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const int n = mipsolver_.model->num_col_;
    if (static_cast<int>(analytic_centre.size()) != n) return;
    // Without a root solution of the right size both ends are the centre, and the segment shrinks
    // to one point.
    const std::vector<double>& point1 =
        static_cast<int>(d.rootLpSolution.size()) == n ? d.rootLpSolution : analytic_centre;
    roundAlongSegment(point1, analytic_centre, kSolutionSourceCentralRounding);
}

void HgPrimalHeuristics::randomizedRounding(const std::vector<double>& point) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const int n = mipsolver_.model->num_col_;
    if (d.domain.infeasible() || static_cast<int>(point.size()) != n) return;
    const double feastol = d.feastol;
    HgDomain copy(d.domain);
    for (int c : intcols_) {
        double v;
        // Free directions are rounded as in roundAlongSegment. Otherwise the draw shifts the
        // threshold: with a draw of 0.8 a fraction of 0.3 goes up, with 0.5 it goes down. Draws
        // from 0.1 to 0.9 always send 0.95 up and 0.05 down.
        if (d.upLocks[c] == 0)
            v = std::ceil(point[c] - feastol);
        else if (d.downLocks[c] == 0)
            v = std::floor(point[c] + feastol);
        else
            v = std::floor(point[c] + random.drawReal(0.1, 0.9));
        if (!fixAndPropagate(copy, c, v)) {
            analyzeConflict(copy, d.conflictPool);
            return;
        }
    }
    // The result is dropped, so an LP that ends without a verdict gets no second try here.
    completePoint(copy, static_cast<int>(d.integerColumns.size()) == n, kSolutionSourceRandomizedRounding,
                  "HgPrimalHeuristics::randomizedRounding");
}
