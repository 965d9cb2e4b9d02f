// Incumbent handling: checking and accepting solutions, mapping them to the
// original model, trivial trial points, the user callback traffic about
// solutions, saving and filing improving solutions, and the primal-dual
// integral.
#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/model/hg_solution_files.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {

// Whether every row activity of a point lies within its bounds, allowing
// feastol and the rounding allowance of the row's inexact terms. A term of an
// integer or implied-integer column at an integral value is exact (a double
// integer below 2^53 is the integer itself, and the product is summed
// exactly): no real point nearby meets the row better through it, so it
// earns no allowance (a point of integers 10 off a row of terms 7e15 is not
// rounding). Stops at the first failing row.
bool rowsWithinBounds(const HgLp& model, const std::vector<int>& start, const std::vector<int>& index,
                      const std::vector<double>& value, const std::vector<double>& point, double feastol) {
    const bool typed = !model.integrality_.empty();
    // The exact activity (double-double) lies within (n + 1) u (sum |terms|
    // + |sum|) of the plain double sum (u = 2^-53, n terms); margin() is four
    // times that. A row whose plain sum holds its bounds widened by feastol
    // alone by the margin holds them exactly with its allowance too (the
    // allowance is never negative and rounding is monotone); the others get
    // their allowance and, unless that settles them, the exact sum. The
    // verdict is the exact sum's either way.
    const auto margin = [](int n, double sum, double sumAbs) {
        return static_cast<double>(n + 4) * 0x1p-51 * (sumAbs + std::fabs(sum)) + 1e-300;
    };
    for (int i = 0; i < model.num_row_; ++i) {
        const int first = start[i], last = start[i + 1];
        double plain = 0, plainAbs = 0;
        for (int k = first; k < last; ++k) {
            const double term = value[k] * point[index[k]];
            plain += term;
            plainAbs += std::fabs(term);
        }
        const double m = margin(last - first, plain, plainAbs);
        if (std::isfinite(m) && plain + m <= model.row_upper_[i] + feastol &&
            plain - m >= model.row_lower_[i] - feastol)
            continue;
        double magnitude = 0;
        for (int k = first; k < last; ++k) {
            const int j = index[k];
            const double x = point[j];
            const bool exact = typed && model.integrality_[j] != HgVarType::kContinuous &&
                               model.integrality_[j] != HgVarType::kSemiContinuous && x == std::round(x);
            if (!exact) magnitude += std::fabs(value[k] * x);
        }
        const double tol = feastol + mipRowRoundingAllowance(magnitude);
        const double upper = model.row_upper_[i] + tol, lower = model.row_lower_[i] - tol;
        if (std::isfinite(m) && plain + m <= upper && plain - m >= lower) continue;
        HgDoubleDouble act;
        for (int k = first; k < last; ++k) act += HgDoubleDouble(value[k]) * point[index[k]];
        const double a = act.value();
        if (!(a <= upper) || !(a >= lower)) return false;
    }
    return true;
}

// The plain miss of a row activity beyond its bounds (0 inside them).
double rowMiss(double activity, double lower, double upper) {
    if (activity < lower) return lower - activity;
    if (activity > upper) return activity - upper;
    return 0;
}

// A point that holds its rows only by their rounding allowance (large terms
// that cancel: 3.6e9 - 3.6e9 = 14 off by 1.4e-6 through a continuous value a
// few units in its last place away from the one that meets the row) is moved
// onto the rows: each row missed by more than tol has one continuous column
// shift so that its activity meets the nearer bound, the column within its
// bounds and none of its other rows worse than before (or than tol / 2).
// Two sweeps at most; the activities are summed exactly and refreshed per
// move. row_value is not updated: the caller measures the point again.
// Returns whether a column moved.
bool polishRowMisses(const HgLp& lp, double tol, const std::vector<double>& row_value, std::vector<double>& x) {
    const int m = lp.num_row_, n = lp.num_col_;
    if (m == 0 || !lp.a_matrix_.isColwise() || static_cast<int>(x.size()) < n ||
        static_cast<int>(row_value.size()) < m)
        return false;
    bool missed = false;
    for (int i = 0; i < m && !missed; ++i) missed = rowMiss(row_value[i], lp.row_lower_[i], lp.row_upper_[i]) > tol;
    if (!missed) return false;
    const HgSparseMatrix& a = lp.a_matrix_;
    // rows by their entries (column, value)
    std::vector<int> start(m + 1, 0), col(a.start_[n]);
    std::vector<double> val(a.start_[n]);
    for (int el = 0; el < a.start_[n]; ++el) ++start[a.index_[el] + 1];
    for (int i = 0; i < m; ++i) start[i + 1] += start[i];
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int j = 0; j < n; ++j)
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const int k = fill[a.index_[el]]++;
            col[k] = j;
            val[k] = a.value_[el];
        }
    auto activity = [&](int i) {
        HgDoubleDouble act;
        for (int k = start[i]; k < start[i + 1]; ++k) act += HgDoubleDouble(val[k]) * x[col[k]];
        return act.value();
    };
    std::vector<double> act(row_value.begin(), row_value.begin() + m);
    auto continuous = [&](int j) { return lp.integrality_.empty() || lp.integrality_[j] == HgVarType::kContinuous; };
    bool moved = false;
    for (int sweep = 0; sweep < 2; ++sweep) {
        bool any = false;
        for (int i = 0; i < m; ++i) {
            const double lo = lp.row_lower_[i], up = lp.row_upper_[i];
            if (rowMiss(act[i], lo, up) <= tol) continue;
            any = true;
            const double target = act[i] < lo ? lo : up;
            const double delta = target - act[i];
            // The column whose move leaves the smallest miss (a value of 7e9
            // moves in steps of 1e-6, one of 16 in steps of 2e-15), then the
            // largest entry (the smallest move).
            int best = -1;
            double bestValue = 0, bestMiss = kHgInf;
            for (int k = start[i]; k < start[i + 1]; ++k) {
                const int j = col[k];
                if (!continuous(j) || val[k] == 0) continue;
                const double nx = x[j] + delta / val[k];
                if (!std::isfinite(nx) || nx < lp.col_lower_[j] || nx > lp.col_upper_[j] || nx == x[j]) continue;
                const double step = nx - x[j];
                HgDoubleDouble shifted(act[i]);
                shifted += HgDoubleDouble(val[k]) * step;
                const double miss = std::fabs((shifted - target).value());
                if (best != -1 && (miss > bestMiss || (miss == bestMiss && std::fabs(val[k]) <= std::fabs(val[best]))))
                    continue;
                bool keeps = true;
                for (int el = a.start_[j]; el < a.start_[j + 1] && keeps; ++el) {
                    const int r = a.index_[el];
                    if (r == i) continue;
                    const double before = rowMiss(act[r], lp.row_lower_[r], lp.row_upper_[r]);
                    const double after = rowMiss(act[r] + a.value_[el] * step, lp.row_lower_[r], lp.row_upper_[r]);
                    keeps = after <= std::max(before, 0.5 * tol);
                }
                if (!keeps) continue;
                best = k;
                bestValue = nx;
                bestMiss = miss;
            }
            if (best == -1) continue;
            const int j = col[best];
            if (bestValue == x[j]) continue;
            x[j] = bestValue;
            moved = true;
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) act[a.index_[el]] = activity(a.index_[el]);
        }
        if (!any) break;
    }
    return moved;
}

}  // namespace

bool HgMipSolverData::checkAndAddSolution(const std::vector<double>& point, int source) {
    const HgLp& model = presolvedModel;
    if (static_cast<int>(point.size()) != model.num_col_) return false;
    HgDoubleDouble obj;
    for (int j = 0; j < model.num_col_; ++j) {
        const double x = point[j];
        if (!(x >= model.col_lower_[j] - feastol) || !(x <= model.col_upper_[j] + feastol)) return false;
        if (model.integrality_[j] == HgVarType::kInteger && std::fabs(x - std::round(x)) > feastol) return false;
        obj += model.col_cost_[j] * x;
    }
    if (!rowsWithinBounds(model, rowStart, rowIndex, rowValue, point, feastol)) return false;
    return acceptSolution(point, obj.value(), source, false);
}

bool HgMipSolverData::pointIsFeasible(const std::vector<double>& point) const {
    const HgLp& model = presolvedModel;
    if (static_cast<int>(point.size()) < model.num_col_) return false;
    for (int j = 0; j < model.num_col_; ++j) {
        const double x = point[j];
        if (!(x >= model.col_lower_[j] - feastol) || !(x <= model.col_upper_[j] + feastol)) return false;
        if (model.integrality_[j] == HgVarType::kInteger && std::fabs(x - std::round(x)) > feastol) return false;
    }
    return rowsWithinBounds(model, rowStart, rowIndex, rowValue, point, feastol);
}

bool HgMipSolverData::acceptSolution(const std::vector<double>& point, double objective, int source,
                                     bool user_solution) {
    HgCallback& cb = *mipsolver.callback;
    const bool callback_wanted =
        !user_solution && !mipsolver.submip && cb.user_callback && cb.active[kCallbackMipSolution];
    const bool improving = objective < upperBound;
    lastPointBrokeModel = false;
    if (improving || callback_wanted) {
        const double t = transformToOriginalSpace(point, improving, upperBound);
        if (improving) {
            if (t >= upperBound) return false;
            const double old = upperBound;
            upperBound = t;
            if (!mipsolver.submip) advancePdIntegral(lowerBound, lowerBound, old, t);
            incumbent = point;
            incumbentSource = source;
            const double limit = newUpperLimit(t, 0, 0);
            if (!user_solution && !mipsolver.submip) reportImprovingSolution(limit);
            if (limit < upperLimit) {
                ++improvingSolutionCount;
                upperLimit = limit;
                const HgOptions& o = *mipsolver.options;
                optimalityLimit = newUpperLimit(t, o.mip_abs_gap, o.mip_rel_gap);
                nodeQueue.setOptimalityLimit(optimalityLimit);
                domain.propagate();
                if (!domain.infeasible()) {
                    redcostFixing.applyStoredBounds(mipsolver);
                    if (!domain.infeasible()) cliqueTable.extractCliquesFromObjective(mipsolver);
                    if (!domain.infeasible()) prunedTreeWeight += nodeQueue.pruneAboveLimit(upperLimit);
                }
                if (domain.infeasible()) {
                    prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
                    nodeQueue.clear();
                }
                printProgressLine(source);
            }
            return true;
        }
    }
    if (incumbent.empty()) incumbent = point;
    return true;
}

double HgMipSolverData::transformToOriginalSpace(const std::vector<double>& point, bool store, double store_below) {
    const HgOptions& o = *mipsolver.options;
    const double tol = o.mip_feasibility_tolerance;
    const HgLp& orig = *mipsolver.origModel;
    HgSolution sol;
    sol.value_valid = true;
    sol.col_value = point;
    undoMipPresolve(mipsolver, sol.col_value);
    bool repaired = false;
    double obj = 0, bound_violation = 0, integrality_violation = 0, row_violation = 0;
    bool feasible = false;
    for (;;) {
        // A user reads integer columns as integers: the point is measured,
        // stored and handed out with those within the tolerance of an
        // integer set to it, so that a row which holds only thanks to such a
        // remainder (a large coefficient on it) counts as violated and gets
        // the repair LP.
        mipRoundNearIntegers(orig, tol, sol.col_value);
        sol.row_value.assign(orig.num_row_, 0);
        if (orig.num_row_) calculateRowValuesQuad(orig, sol.col_value, sol.row_value);
        feasible = mipsolver.checkSolutionFeasibility(orig, sol.col_value, &sol.row_value, bound_violation,
                                                      row_violation, integrality_violation, obj);
        // Accepted within the rows' rounding allowance only: moved onto the
        // rows where a continuous column can take the miss, and kept so when
        // that point passes the same check.
        if (feasible) {
            std::vector<double> polished = sol.col_value;
            if (polishRowMisses(orig, tol, sol.row_value, polished)) {
                std::vector<double> rows(orig.num_row_, 0);
                calculateRowValuesQuad(orig, polished, rows);
                double bv, rv, iv, ob;
                if (mipsolver.checkSolutionFeasibility(orig, polished, &rows, bv, rv, iv, ob)) {
                    sol.col_value = std::move(polished);
                    sol.row_value = std::move(rows);
                    bound_violation = bv;
                    row_violation = rv;
                    integrality_violation = iv;
                    obj = ob;
                }
            }
        }
        if (feasible || repaired) break;
        repaired = true;
        // Repair LP: integer columns fixed at their rounded values.
        HgLp copy = orig;
        for (int j = 0; j < copy.num_col_; ++j) {
            if (copy.integrality_.empty() || copy.integrality_[j] != HgVarType::kInteger) continue;
            const double r = std::round(sol.col_value[j]);
            copy.col_lower_[j] = std::max(copy.col_lower_[j], r);
            copy.col_upper_[j] = std::min(copy.col_upper_[j], r);
        }
        copy.integrality_.clear();
        ++repairLpCount;
        const double time_left = std::max(o.time_limit - mipsolver.timer.read(0), 0.1);
        const std::unique_ptr<HgLpSolver> repair_solver = mipsolver.lpSolverMaker();
        HgLpSolver& repair = *repair_solver;
        repair.setOptionValue("output_flag", false);
        repair.setOptionValue("time_limit", time_left);
        repair.setOptionValue("primal_feasibility_tolerance", tol);
        if (o.mip_root_presolve_only) repair.setOptionValue("presolve", std::string("false"));
        repair.passModel(std::move(copy));
        mipsolver.mipTimer.start(kMipClockSimplexNoBasisSolveLp);
        repair.run();
        mipsolver.mipTimer.stop(kMipClockSimplexNoBasisSolveLp);
        repairLpIterations += std::max(repair.getInfo().simplex_iteration_count, 0);
        if (repair.getInfo().primal_solution_status != kSolutionStatusFeasible) break;
        ++repairLpFeasibleCount;
        sol = repair.getSolution();
    }
    HgCallback& cb = *mipsolver.callback;
    if (feasible && !mipsolver.submip && cb.user_callback && cb.active[kCallbackMipSolution]) {
        cb.clearDataOut();
        cb.data_out.mip_solution = sol.col_value.data();
        cb.data_out.mip_solution_size = static_cast<int>(sol.col_value.size());
        callbackWithProgress(kCallbackMipSolution, obj, "Feasible solution");
    }
    if (!feasible) lastPointBrokeModel = true;
    if (store) {
        if (!feasible) {
            hgUserLog(mipsolver.logOptions(), HgLogType::kWarning,
                      "Solution with objective %g has untransformed violations: bound = %.4g; integrality = %.4g; "
                      "row = %.4g\n",
                      obj, bound_violation, integrality_violation, row_violation);
            if (!mipsolver.solutionFeasible()) {
                mipsolver.boundViolation = bound_violation;
                mipsolver.integralityViolation = integrality_violation;
                mipsolver.rowViolation = row_violation;
                mipsolver.solution = sol.col_value;
                mipsolver.solutionObjective = obj;
            }
            return kHgInf;
        }
    }
    HgDoubleDouble internal(senseOf(orig) < 0 ? -obj : obj);
    internal += -presolvedModel.offset_;
    // A point that improves in the presolved space may end worse than the
    // stored solution in the original one (a repair LP that fixes its integers
    // finds a worse point of the rows): the caller rejects it, and the stored
    // solution, the one the bounds stand for, must stay. One as good may
    // take its place.
    if (store && (internal.value() <= store_below || !mipsolver.solutionFeasible())) {
        mipsolver.boundViolation = bound_violation;
        mipsolver.integralityViolation = integrality_violation;
        mipsolver.rowViolation = row_violation;
        mipsolver.solution = sol.col_value;
        mipsolver.solutionObjective = obj;
    }
    return internal.value();
}

bool HgMipSolverData::rowsFeasible(const std::vector<double>& point) const {
    const HgLp& model = presolvedModel;
    return rowsWithinBounds(model, rowStart, rowIndex, rowValue, point, feastol);
}

HgModelStatus HgMipSolverData::tryTrivialSolutions() {
    if (!continuousColumns.empty()) return HgModelStatus::kNotset;
    const HgLp& model = presolvedModel;
    const int n = model.num_col_;
    std::vector<double> lower = model.col_lower_, upper = model.col_upper_;
    bool all_lower_nonpositive = true, all_lower_zero = true, all_lower_finite = true, all_upper_finite = true;
    for (int j : integerColumns) {
        lower[j] = std::ceil(lower[j]);
        upper[j] = std::floor(upper[j]);
        if (lower[j] > upper[j]) return HgModelStatus::kInfeasible;
        all_lower_nonpositive = all_lower_nonpositive && lower[j] <= 0;
        all_lower_zero = all_lower_zero && lower[j] == 0;
        all_lower_finite = all_lower_finite && lower[j] > -kHgInf;
        all_upper_finite = all_upper_finite && upper[j] < kHgInf;
    }
    std::vector<double> x(n, 0.0);
    auto offer = [&](const std::vector<double>& point, int source) {
        HgDoubleDouble obj;
        for (int j = 0; j < n; ++j) obj += model.col_cost_[j] * point[j];
        x = point;
        acceptSolution(x, obj.value(), source, false);
    };
    if (all_lower_nonpositive) {
        bool zero_ok = true;
        for (int i = 0; i < model.num_row_ && zero_ok; ++i)
            zero_ok = model.row_lower_[i] <= feastol && model.row_upper_[i] >= -feastol;
        // Zero must also lie within the column bounds.
        for (int j = 0; j < n && zero_ok; ++j) zero_ok = lower[j] <= 0 && upper[j] >= 0;
        if (zero_ok) offer(std::vector<double>(n, 0.0), kSolutionSourceTrivialZero);
    }
    if (!all_lower_zero && all_lower_finite && rowsFeasible(lower)) offer(lower, kSolutionSourceTrivialLower);
    if (all_upper_finite && rowsFeasible(upper)) offer(upper, kSolutionSourceTrivialUpper);
    if (all_lower_finite && all_upper_finite) {
        std::vector<double> point = x;
        const HgSparseMatrix& a = model.a_matrix_;
        for (int j : integerColumns) {
            int positive = 0, other = 0;
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) (a.value_[el] > 0 ? positive : other) += 1;
            point[j] = positive > other ? lower[j] : upper[j];
        }
        if (rowsFeasible(point)) offer(point, kSolutionSourceTrivialPoint);
    }
    return HgModelStatus::kNotset;
}

void HgMipSolverData::reportImprovingSolution(double new_upper_limit) {
    if (mipsolver.submip || new_upper_limit >= upperLimit) return;
    HgCallback& cb = *mipsolver.callback;
    if (cb.user_callback && cb.active[kCallbackMipImprovingSolution]) {
        cb.clearDataOut();
        cb.data_out.mip_solution = mipsolver.solution.data();
        cb.data_out.mip_solution_size = static_cast<int>(mipsolver.solution.size());
        callbackWithProgress(kCallbackMipImprovingSolution, mipsolver.solutionObjective, "Improving solution");
    }
    const HgOptions& o = *mipsolver.options;
    if (o.mip_improving_solution_save)
        mipsolver.savedSolutions.push_back(HgSavedSolution{mipsolver.solutionObjective, mipsolver.solution});
    if (mipsolver.improvingSolutionFile) {
        const HgLp& orig = *mipsolver.origModel;
        HgDoubleDouble obj(orig.offset_);
        for (int j = 0; j < orig.num_col_; ++j) obj += orig.col_cost_[j] * mipsolver.solution[j];
        writeObjectiveValue(mipsolver.improvingSolutionFile, o.log_options, obj.value());
        writePrimalSolutionValues(mipsolver.improvingSolutionFile, o.log_options, orig, mipsolver.solution,
                                  o.mip_improving_solution_report_sparse);
        std::fflush(mipsolver.improvingSolutionFile);
    }
}

void HgMipSolverData::fillCallbackProgress(double objective) {
    const double offset = presolvedModel.offset_;
    auto clean = [&](double v) { return std::fabs(v) <= epsilon ? 0.0 : v; };
    double dual = clean(offset + lowerBound);
    double primal = kHgInf, gap = kHgInf;
    if (upperBound < kHgInf) {
        primal = clean(offset + upperBound);
        dual = std::min(dual, primal);
        gap = primal != 0 ? (primal - dual) / std::fabs(primal) : (dual != 0 ? kHgInf : 0.0);
    }
    const double sense = senseOf(*mipsolver.origModel);
    HgCallbackDataOut& out = mipsolver.callback->data_out;
    out.running_time = mipsolver.timer.read(0);
    out.objective_function_value = objective;
    out.mip_node_count = nodeCount;
    out.mip_lp_iteration_count = lpIterations;
    out.mip_primal_bound = sense * std::min(primal, mipsolver.options->objective_bound);
    out.mip_dual_bound = sense * dual;
    out.mip_gap = gap;
}

bool HgMipSolverData::callbackWithProgress(int callback_type, double objective, std::string message) {
    HgCallback& cb = *mipsolver.callback;
    if (callback_type < 0 || callback_type > kCallbackMax || !cb.user_callback || !cb.active[callback_type])
        return false;
    fillCallbackProgress(objective);
    return cb.invoke(callback_type, message);
}

void HgMipSolverData::queryUserSolution(double objective, int origin) {
    HgCallback& cb = *mipsolver.callback;
    if (!cb.user_callback || !cb.active[kCallbackMipUserSolution]) return;
    fillCallbackProgress(objective);
    cb.data_out.user_solution_origin = origin;
    cb.data_in.user_interrupt = 0;
    cb.data_in.user_solution = nullptr;
    cb.invoke(kCallbackMipUserSolution, "MIP User solution");
    if (cb.data_in.user_solution == nullptr) return;
    const HgLp& orig = *mipsolver.origModel;
    std::vector<double> values(cb.data_in.user_solution, cb.data_in.user_solution + orig.num_col_);
    cb.data_in.user_solution = nullptr;
    double bound_violation = 0, row_violation = 0, integrality_violation = 0, obj = 0;
    const bool ok = mipsolver.checkSolutionFeasibility(orig, values, nullptr, bound_violation, row_violation,
                                                       integrality_violation, obj);
    if (!ok) {
        hgUserLog(mipsolver.logOptions(), HgLogType::kWarning,
                  "User-supplied solution has with objective %g has violations: bound = %.4g; integrality = %.4g; "
                  "row = %.4g\n",
                  obj, bound_violation, integrality_violation, row_violation);
        return;
    }
    std::vector<double> reduced = reduceMipSolution(mipsolver, values);
    const double internal = senseOf(orig) * obj - presolvedModel.offset_;
    acceptSolution(reduced, internal, kSolutionSourceUserSolution, true);
}

void HgMipSolverData::advancePdIntegral(double from_lb, double to_lb, double from_ub, double to_ub) {
    const double offset = presolvedModel.offset_;
    auto orig = [&](double v) {
        const double w = v + offset;
        return std::fabs(w) <= epsilon ? 0.0 : w;
    };
    from_lb = orig(from_lb);
    to_lb = orig(to_lb);
    from_ub = orig(from_ub);
    to_ub = orig(to_ub);
    auto gap_of = [](double lb, double ub) {
        if (ub == kHgInf) return kHgInf;
        const double l = std::min(lb, ub);
        if (ub != 0) return (ub - l) / std::fabs(ub);
        return l == 0 ? 0.0 : kHgInf;
    };
    const double previous_gap = gap_of(from_lb, from_ub);
    const double new_gap = gap_of(to_lb, to_ub);
    if (pdIntegral == -kHgInf) {
        pdIntegral = 0;
    } else if (std::isfinite(new_gap)) {
        const double t = mipsolver.timer.read(0);
        if (std::isfinite(previous_gap)) pdIntegral += (t - pdLastTime) * pdGap;
        pdLastTime = t;
    }
    pdDualBound = to_ub == kHgInf ? to_lb : std::min(to_lb, to_ub);
    pdPrimalBound = to_ub;
    pdGap = new_gap;
}

void HgMipSolverData::updateLowerBound(double new_lower_bound) {
    const double old = lowerBound;
    if (new_lower_bound == old) return;
    lowerBound = new_lower_bound;
    if (!mipsolver.submip) advancePdIntegral(old, lowerBound, upperBound, upperBound);
}
