// Driver of the first-order LP solver: conversion of the engine's LP into the
// solver's standard form, scaling, the problem record, the settings from the
// engine options, the iteration, and the result mapped back.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "tarvos/qp/first_order/pdhg.h"

namespace {
// Converts the engine's LP to a minimization with equality rows first and at-least rows after,
// scales it, runs the first-order solver and maps the result back to the engine's rows, columns
// and sense. Control passes from solveLpPdhg, which resets the outputs and catches exceptions, to
// runPdhg, which calls the stages in order. The PdhgFormulation carries the row permutation and
// the cost, bounds and right-hand side that scaling changes in place, while the scaled matrix is a
// separate copy. The accumulated factors in PdhgScaling link the two ends, because postSolvePdhg
// needs them to undo the scaling.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Substitutes x' = s*x and divides row i by r[i], so costs are divided by s while bounds are
// multiplied by it. With s = 2, a cost of 6 becomes 3 and a bound of 5 becomes 10, leaving cost
// times value unchanged. The factors must be positive: callers replace zeros by 1, and an infinite
// bound then stays infinite.
void applyScaleFactors(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                       std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling,
                       const std::vector<double>& r, const std::vector<double>& s) {
    for (int j = 0; j < a.nCols; ++j) {
        cost[j] /= s[j];
        lower[j] *= s[j];
        upper[j] *= s[j];
        for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) {
            a.value[el] /= r[a.rowIndex[el]];
            a.value[el] /= s[j];
        }
        // The factors multiply up over all passes and methods, so one division by colScale or
        // rowScale at the end undoes everything.
        scaling.colScale[j] *= s[j];
    }
    for (int i = 0; i < a.nRows; ++i) {
        rhs[i] /= r[i];
        scaling.rowScale[i] *= r[i];
    }
}

const char* const kLogo[5] = {
    "  ____  ____   _   _   ____ ",
    " |  _ \\|  _ \\ | | | | / ___|",
    " | |_) | | | || |_| || |  _ ",
    " |  __/| |_| ||  _  || |_| |",
    " |_|   |____/ |_| |_| \\____|",
};
}  // namespace

// Builds min c*x with the equality block first, then rows of the form a*x >= b. For rows 2 <= r0
// <= 8, r1 <= 5 and r2 = 3, the positions become 0, 2 and 1, nEqs is 2, the right-hand side is (0,
// 3, -5), and one slack column with bounds [2, 8] is added. The matrix must be column-wise, which
// solveLpPdhg checks first.
int formulatePdhgLp(const HgLp& lp, PdhgFormulation& f) {
    const int m = lp.num_row_, n = lp.num_col_;
    f.rowKind.assign(m, 0);
    f.rowPosition.assign(m, 0);
    int num_ranged = 0, num_eq = 0;
    for (int i = 0; i < m; ++i) {
        // Row bounds at or beyond 1e20 in magnitude count as absent.
        const bool lo = lp.row_lower_[i] > -1e20, up = lp.row_upper_[i] < 1e20;
        int kind;
        if (lo && up) {
            // The comparison is exact, so bounds that differ only slightly make a ranged row with
            // its own slack.
            kind = lp.row_lower_[i] == lp.row_upper_[i] ? kRowEqual : kRowRanged;
        } else if (up) {
            kind = kRowAtMost;
        } else if (lo) {
            kind = kRowAtLeast;
        } else {
            pdhgPrintf("Warning: constraint %d has no lower and upper bound\n", i);
            // A row without bounds is treated as ranged: its slack takes over the two bounds and
            // leaves the row unrestricted.
            kind = kRowRanged;
        }
        f.rowKind[i] = kind;
        if (kind == kRowRanged) ++num_ranged;
        // A ranged row counts as an equality because it is written as a*x - slack = 0.
        if (kind == kRowEqual || kind == kRowRanged) ++num_eq;
    }
    f.nRows = m;
    f.nCols = n + num_ranged;
    f.nEqs = num_eq;
    f.numLpCols = n;
    f.offset = lp.offset_;
    // A maximization is solved as a minimization of the negated cost; postSolvePdhg applies the
    // same factor to the duals.
    f.senseFactor = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    f.cost.assign(f.nCols, 0.0);
    f.lower.assign(f.nCols, 0.0);
    f.upper.assign(f.nCols, 0.0);
    for (int j = 0; j < n; ++j) {
        f.cost[j] = f.senseFactor * lp.col_cost_[j];
        f.lower[j] = lp.col_lower_[j];
        f.upper[j] = lp.col_upper_[j];
    }
    f.rhs.assign(m, 0.0);
    // Two counters fill the two blocks: equalities from 0 and inequalities from num_eq, each
    // keeping the original row order.
    int eq_pos = 0, ineq_pos = num_eq, slack = n;
    for (int i = 0; i < m; ++i) {
        const int kind = f.rowKind[i];
        if (kind == kRowEqual || kind == kRowRanged) {
            f.rowPosition[i] = eq_pos++;
            if (kind == kRowEqual) {
                f.rhs[f.rowPosition[i]] = lp.row_lower_[i];
            } else {
                // The row's bounds move to the slack column, and its right-hand side keeps the 0
                // assigned above.
                f.lower[slack] = lp.row_lower_[i];
                f.upper[slack] = lp.row_upper_[i];
                ++slack;
            }
        } else {
            f.rowPosition[i] = ineq_pos++;
            // An at-most row is negated to become an at-least row: a*x <= 5 turns into -a*x >= -5.
            // Its matrix entries are negated to match further down.
            f.rhs[f.rowPosition[i]] = kind == kRowAtMost ? -lp.row_upper_[i] : lp.row_lower_[i];
        }
    }
    for (int j = 0; j < f.nCols; ++j) {
        if (f.lower[j] < -1e20) f.lower[j] = -kInf;
        if (f.upper[j] > 1e20) f.upper[j] = kInf;
    }
    const HgSparseMatrix& a = lp.a_matrix_;
    const int nnz = a.start_[n];
    f.colStart.assign(f.nCols + 1, 0);
    f.rowIndex.assign(nnz + num_ranged, 0);
    f.value.assign(nnz + num_ranged, 0.0);
    int pos = 0;
    for (int j = 0; j < n; ++j) {
        f.colStart[j] = pos;
        // Each column is written in two sweeps, equality rows first and inequality rows second.
        // Within a sweep the entries keep the input order, so rows need not be increasing until
        // createPdhgProblem sorts them.
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const int kind = f.rowKind[a.index_[el]];
            if (kind != kRowEqual && kind != kRowRanged) continue;
            f.rowIndex[pos] = f.rowPosition[a.index_[el]];
            f.value[pos++] = a.value_[el];
        }
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const int kind = f.rowKind[a.index_[el]];
            if (kind == kRowEqual || kind == kRowRanged) continue;
            f.rowIndex[pos] = f.rowPosition[a.index_[el]];
            f.value[pos++] = kind == kRowAtMost ? -a.value_[el] : a.value_[el];
        }
    }
    // Slack columns follow the LP columns, each with the single entry -1. Rows are visited in the
    // same order as when the slack bounds were set, so that each slack meets its own row.
    slack = n;
    for (int i = 0; i < m; ++i) {
        if (f.rowKind[i] != kRowRanged) continue;
        f.colStart[slack++] = pos;
        f.rowIndex[pos] = f.rowPosition[i];
        f.value[pos++] = -1.0;
    }
    f.colStart[f.nCols] = pos;
    return 0;
}

// Must run before any scaling: it resets the factors to 1 and records the norms of the unscaled
// cost and right-hand side.
void initPdhgScaling(PdhgScaling& scaling, int nCols, int nRows, const std::vector<double>& cost,
                     const std::vector<double>& rhs) {
    scaling = PdhgScaling();
    scaling.rowScale.assign(nRows, 1.0);
    scaling.colScale.assign(nCols, 1.0);
    scaling.dRuizNorm = kInf;
    scaling.dCostNorm = pdhgTwoNorm(cost.data(), nCols);
    scaling.dRhsNorm = pdhgTwoNorm(rhs.data(), nRows);
}

// Each pass divides every entry by the square roots of the largest magnitudes in its row and
// column, which draws these maxima towards 1. A matrix with the single entry 4 gets r = s = 2 and
// becomes 4 / (2 * 2) = 1 after one pass.
int ruizScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling) {
    if (!std::isinf(scaling.dRuizNorm)) {
        pdhgPrintf("Currently only support infinity norm for Ruiz scaling\n");
        throw PdhgFatalError{"Currently only support infinity norm for Ruiz scaling"};
    }
    std::vector<double> r(a.nRows), s(a.nCols);
    for (int pass = 0; pass < scaling.nRuizPasses; ++pass) {
        // Row maxima are gathered afresh, since the previous pass changed the matrix.
        std::fill(r.begin(), r.end(), 0.0);
        for (int j = 0; j < a.nCols; ++j) {
            double cmax = 0.0;
            for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) {
                const double v = std::fabs(a.value[el]);
                cmax = std::max(cmax, v);
                r[a.rowIndex[el]] = std::max(r[a.rowIndex[el]], v);
            }
            s[j] = std::sqrt(cmax);
            // An empty or all-zero column keeps factor 1, which avoids a division by zero; rows
            // are treated alike below.
            if (s[j] == 0.0) s[j] = 1.0;
        }
        for (int i = 0; i < a.nRows; ++i) {
            r[i] = std::sqrt(r[i]);
            if (r[i] == 0.0) r[i] = 1.0;
        }
        applyScaleFactors(a, cost, lower, upper, rhs, scaling, r, s);
    }
    scaling.ifScalingDone = 1;
    return 0;
}

// Uses the square root of each row's and column's Euclidean norm, taken as the fourth root of the
// sum of squares. A lone entry 16 gives 256, so both factors are 4 and the entry becomes 1.
int l2NormScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                  std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling) {
    std::vector<double> r(a.nRows, 0.0), s(a.nCols);
    for (int j = 0; j < a.nCols; ++j) {
        double sum = 0.0;
        for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) {
            sum += a.value[el] * a.value[el];
            r[a.rowIndex[el]] += a.value[el] * a.value[el];
        }
        s[j] = a.colStart[j + 1] > a.colStart[j] ? std::sqrt(std::sqrt(sum)) : 1.0;
        if (s[j] == 0.0) s[j] = 1.0;
    }
    for (int i = 0; i < a.nRows; ++i) {
        r[i] = std::pow(r[i], 0.25);
        if (r[i] == 0.0) r[i] = 1.0;
    }
    applyScaleFactors(a, cost, lower, upper, rhs, scaling, r, s);
    scaling.ifScalingDone = 1;
    return 0;
}

// Column factors come from sums of |a|^alpha and row factors from sums of |a|^(2 - alpha). With
// the default alpha of 1 both are square roots of absolute sums: a column holding 1 and -3 gets
// sqrt(4) = 2.
int pockChambolleScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                         std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling) {
    const double alpha = scaling.dPcAlpha;
    if (alpha < 0 || alpha > 2) {
        pdhgPrintf("alpha should be in [0, 2]\n");
        throw PdhgFatalError{"alpha should be in [0, 2]"};
    }
    std::vector<double> r(a.nRows, 0.0), s(a.nCols);
    for (int j = 0; j < a.nCols; ++j) {
        double sum = 0.0;
        for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) {
            const double v = std::fabs(a.value[el]);
            sum += std::pow(v, alpha);
            r[a.rowIndex[el]] += std::pow(v, 2.0 - alpha);
        }
        s[j] = std::sqrt(std::pow(sum, 1.0 / alpha));
        if (s[j] == 0.0) s[j] = 1.0;
    }
    for (int i = 0; i < a.nRows; ++i) {
        r[i] = std::sqrt(std::pow(r[i], 1.0 / (2.0 - alpha)));
        if (r[i] == 0.0) r[i] = 1.0;
    }
    applyScaleFactors(a, cost, lower, upper, rhs, scaling, r, s);
    scaling.ifScalingDone = 1;
    return 0;
}

// Takes cost, bounds and right-hand side from f, where they are already scaled, but the matrix
// from a, because f.value still holds the unscaled entries.
int createPdhgProblem(const PdhgFormulation& f, const PdhgCscMatrix& a, PdhgProblem& pb) {
    pb.nRows = f.nRows;
    pb.nCols = f.nCols;
    pb.nEqs = f.nEqs;
    pb.cost = f.cost;
    pb.rhs = f.rhs;
    pb.lower = f.lower;
    pb.upper = f.upper;
    pb.offset = f.offset;
    pb.sense = f.senseFactor;
    pb.data.nRows = f.nRows;
    pb.data.nCols = f.nCols;
    pb.data.storageKind = 3;
    pb.data.deviceKind = 0;
    pb.data.csc = a;
    double amax = 0.0;
    for (int el = 0; el < a.nNonzeros; ++el) amax = std::max(amax, std::fabs(a.value[el]));
    pb.data.csc.dMaxAbsValue = amax;
    // The row-wise copy must exist first, as the sort below reads it to put each column's entries
    // in increasing row order.
    pdhgTransposeCsc(pb.data.csc, pb.data.csr);
    pdhgSortColumnEntries(pb.data.csr, pb.data.csc);
    pb.lowerFinite.assign(f.nCols, 0.0);
    pb.upperFinite.assign(f.nCols, 0.0);
    for (int j = 0; j < f.nCols; ++j) {
        // These masks rely on the infinities set in formulatePdhgLp, which scaling by positive
        // factors preserves.
        pb.lowerFinite[j] = pb.lower[j] > -kInf ? 1.0 : 0.0;
        pb.upperFinite[j] = pb.upper[j] < kInf ? 1.0 : 0.0;
    }
    return 0;
}

static int postSolvePdhg(PdhgWork& work, const PdhgFormulation& f, HgSolution& solution) {
    PdhgIterates& it = work.iterates;
    // The iterates live in two alternating buffers, and the parity of the iteration count selects
    // the one to read. The vectors are copied, so unscaling leaves the solver's state untouched.
    const int s = work.timers.nIter % 2;
    std::vector<double> x = it.x[s], y = it.y[s], ax = it.ax[s];
    std::vector<double> lowerDual = work.residuals.current.lowerDual, upperDual = work.residuals.current.upperDual;
    if (work.scaling->ifScalingDone) {
        // Primal values are divided by the column factors, while reduced costs are multiplied by
        // them, as costs were divided. For rows it is the reverse: multipliers are divided and
        // activities multiplied.
        for (int j = 0; j < f.nCols; ++j) {
            x[j] /= work.colScale[j];
            lowerDual[j] *= work.colScale[j];
            upperDual[j] *= work.colScale[j];
        }
        for (int i = 0; i < f.nRows; ++i) {
            y[i] /= work.rowScale[i];
            ax[i] *= work.rowScale[i];
        }
    }
    const int n = f.numLpCols, m = f.nRows;
    solution.col_value.assign(n, 0.0);
    solution.col_dual.assign(n, 0.0);
    solution.row_value.assign(m, 0.0);
    solution.row_dual.assign(m, 0.0);
    // Only the LP's own columns are returned; slack values are used just for the ranged rows
    // below.
    for (int j = 0; j < n; ++j) {
        solution.col_value[j] = x[j];
        solution.col_dual[j] = f.senseFactor * (lowerDual[j] - upperDual[j]);
    }
    int ranged = 0;
    for (int i = 0; i < m; ++i) {
        const int pos = f.rowPosition[i];
        double v = ax[pos];
        double d = f.senseFactor * y[pos];
        if (f.rowKind[i] == kRowAtMost) {
            // Undoes the negation of at-most rows, for the activity as well as the multiplier.
            v = -v;
            d = -d;
        } else if (f.rowKind[i] == kRowRanged) {
            // Here ax holds a*x - slack, so adding the slack gives the row's true activity. The
            // counter relies on slacks being numbered in row order.
            v += x[n + ranged++];
        }
        solution.row_value[i] = v;
        solution.row_dual[i] = d;
    }
    // The flags say that the vectors are filled, whatever the termination reason; the model status
    // tells how good the point is.
    solution.value_valid = solution.dual_valid = true;
    return 0;
}

static HgStatus runPdhg(const HgOptions& options, const HgLp& lp, HgBasis& basis, HgSolution& solution,
                        HgModelStatus& model_status, HgInfo& info) {
    // Gives 0 for silence, 1 for normal output and 2 when developer logging is on, which also
    // prints the parameter table.
    const int log_level = !options.output_flag ? 0 : (options.log_dev_level != 0 ? 2 : 1);
    PdhgFormulation f;
    if (formulatePdhgLp(lp, f) != 0) return HgStatus::kError;
    if (options.output_flag) pdhgPrintf("Solving with PDHG-C\n");
    PdhgScaling scaling;
    initPdhgScaling(scaling, f.nCols, f.nRows, f.cost, f.rhs);
    PdhgCscMatrix a;
    a.nRows = f.nRows;
    a.nCols = f.nCols;
    a.nNonzeros = f.colStart[f.nCols];
    a.colStart = f.colStart;
    a.rowIndex = f.rowIndex;
    a.value = f.value;
    const double scale_begin = pdhgNow();
    if (log_level) pdhgPrintf("--------------------------------------------------\nrunning scaling\n");
    bool failed = false;
    // The enabled methods run one after another on the same data, each starting from the matrix
    // the previous one left. By default these are Ruiz and then PC scaling.
    if (scaling.ifRuizScaling) {
        if (log_level) pdhgPrintf("- use Ruiz scaling\n");
        failed = ruizScaling(a, f.cost, f.lower, f.upper, f.rhs, scaling) != 0;
    }
    if (!failed && scaling.ifL2Scaling) {
        if (log_level) pdhgPrintf("- use L2 scaling\n");
        failed = l2NormScaling(a, f.cost, f.lower, f.upper, f.rhs, scaling) != 0;
    }
    if (!failed && scaling.ifPcScaling) {
        if (log_level) pdhgPrintf("- use PC scaling\n");
        failed = pockChambolleScaling(a, f.cost, f.lower, f.upper, f.rhs, scaling) != 0;
    }
    if (!failed && log_level) pdhgPrintf("--------------------------------------------------\n");
    const double scaling_time = pdhgNow() - scale_begin;

    PdhgProblem problem;
    if (createPdhgProblem(f, a, problem) != 0) return HgStatus::kError;
    PdhgWork work;
    // work keeps plain pointers to these locals, so both must outlive it; they are declared
    // earlier and therefore destroyed later.
    work.problem = &problem;
    work.scaling = &scaling;
    if (allocPdhgWork(work) != 0) return HgStatus::kError;
    work.timers.dScalingTime = scaling_time;
    work.timers.dPresolveTime = 0;
    // postSolvePdhg reads these copies, so they must be taken after the last scaling step.
    work.rowScale = scaling.rowScale;
    work.colScale = scaling.colScale;
    PdhgSettings& s = work.settings;
    s.ifScaling = options.pdhg_scaling ? 1 : 0;
    s.dPrimalTol = options.primal_feasibility_tolerance;
    s.dDualTol = options.dual_feasibility_tolerance;
    s.dGapTol = options.pdhg_d_gap_tol;
    s.iInfNormAbsLocalTermination = options.pdhg_native_termination ? 0 : 1;
    s.nIterLim = options.pdhg_iteration_limit;
    s.dTimeLim = options.time_limit;
    s.nLogLevel = log_level;
    s.eRestartMethod = options.pdhg_e_restart_method;
    if (s.nLogLevel >= 2) {
        const char* dash = "--------------------------------------------------\n";
        pdhgPrintf("\n\n%sCUPDHG Parameters:\n%s\n", dash, dash);
        pdhgPrintf("    nIterLim:          %d\n", s.nIterLim);
        pdhgPrintf("    dTimeLim (sec):    %.2f\n", s.dTimeLim);
        pdhgPrintf("    ifScaling:         %d\n", s.ifScaling);
        pdhgPrintf("    ifRuizScaling:     %d\n", scaling.ifRuizScaling);
        pdhgPrintf("    ifL2Scaling:       %d\n", scaling.ifL2Scaling);
        pdhgPrintf("    ifPcScaling:       %d\n", scaling.ifPcScaling);
        pdhgPrintf("    eLineSearchMethod: %d\n", work.step.eLineSearchMethod);
        pdhgPrintf("    dPrimalTol:        %.4e\n", s.dPrimalTol);
        pdhgPrintf("    dDualTol:          %.4e\n", s.dDualTol);
        pdhgPrintf("    dGapTol:           %.4e\n", s.dGapTol);
        pdhgPrintf("    dFeasTol:          %.4e\n", work.residuals.dFeasTol);
        pdhgPrintf("    eRestartMethod:    %d\n", s.eRestartMethod);
        pdhgPrintf("    nLogLevel:    %d\n", s.nLogLevel);
        pdhgPrintf("    nLogInterval:    %d\n", s.nLogInterval);
        pdhgPrintf("    iInfNormAbsLocalTermination:    %d\n", s.iInfNormAbsLocalTermination);
        pdhgPrintf("\n%s\n", dash);
        pdhgPrintf("\n");
        for (const char* line : kLogo) pdhgPrintf("%s\n", line);
        pdhgPrintf("\n");
    }
    const int solve_status = solvePdhg(work);
    int iterations = 0;
    bool ok = solve_status == 0;
    if (ok) {
        iterations = work.timers.nIter;
        ok = postSolvePdhg(work, f, solution) == 0;
    }
    info.pdhg_iteration_count = iterations;
    model_status = HgModelStatus::kUnknown;
    if (!ok) return HgStatus::kError;
    (void)basis;
    // Termination codes without a case, such as kPdhgFeasible, end as unknown.
    switch (work.residuals.termination) {
        case kPdhgOptimal:
            model_status = HgModelStatus::kOptimal;
            break;
        case kPdhgInfeasible:
            model_status = HgModelStatus::kInfeasible;
            break;
        case kPdhgUnbounded:
            model_status = HgModelStatus::kUnbounded;
            break;
        case kPdhgInfeasibleOrUnbounded:
            model_status = HgModelStatus::kUnboundedOrInfeasible;
            break;
        case kPdhgLimit:
            // One limit code covers time and iterations, so the count decides. With a limit of
            // 1000, stopping at 998 reports the time limit, while 999 or more reports the
            // iteration limit.
            model_status = iterations < options.pdhg_iteration_limit - 1 ? HgModelStatus::kTimeLimit
                                                                         : HgModelStatus::kIterationLimit;
            break;
        default:
            model_status = HgModelStatus::kUnknown;
            break;
    }
    return HgStatus::kOk;
}

// Entry point: outputs are first set to "nothing known", so an early exit leaves no stale result
// marked valid. Fatal errors and failed allocations become an error status here and do not reach
// the caller.
HgStatus solveLpPdhg(const HgOptions& options, HgTimer& /*timer*/, const HgLp& lp, HgBasis& basis,
                     HgSolution& solution, HgModelStatus& model_status, HgInfo& info) {
    basis.valid = false;
    solution.value_valid = solution.dual_valid = false;
    model_status = HgModelStatus::kNotset;
    info.primal_solution_status = 0;
    info.dual_solution_status = 0;
    info.objective_function_value = 0;
    // The counts of -1 and the infinite measures mean "not computed"; this driver does not replace
    // them later.
    info.num_primal_infeasibilities = -1;
    info.num_dual_infeasibilities = -1;
    info.max_primal_infeasibility = kInf;
    info.sum_primal_infeasibilities = kInf;
    info.max_dual_infeasibility = kInf;
    info.sum_dual_infeasibilities = kInf;
    try {
        // formulatePdhgLp reads column starts up to index num_col_, so a row-wise matrix or a
        // short start array is refused before any work.
        if (!lp.a_matrix_.isColwise() || static_cast<int>(lp.a_matrix_.start_.size()) < lp.num_col_ + 1) {
            model_status = HgModelStatus::kUnknown;
            return HgStatus::kError;
        }
        // Must live through the whole run, since solver text goes to this log only while the
        // object exists. It is destroyed on an exception too, which sends any unfinished line.
        const PdhgOutput output(options.log_options);
        return runPdhg(options, lp, basis, solution, model_status, info);
    } catch (const PdhgFatalError&) {
    } catch (const std::bad_alloc&) {
    }
    // Reached only after a caught exception. The solution vectors may be partly filled by then, so
    // they are marked invalid.
    solution.value_valid = solution.dual_valid = false;
    info.pdhg_iteration_count = 0;
    model_status = HgModelStatus::kUnknown;
    return HgStatus::kError;
}
