/*
 * Searches for a rough primal point of an LP by a short penalty-type descent. runICrash works on
 * one IcrashState, built around a minimisation copy of the LP, and repeats three steps: adjust mu
 * and lambda, sweep the columns with one-dimensional minimisations, then recompute objective and
 * residuals for the log and the record. The activities in st.xk.row_value are shared by these
 * steps, so a change of a column value has to reach them before the next column is handled. The
 * strategy decides both the parameter schedule and the kind of sweep.
 */
#include "tarvos/qp/icrash/icrash.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "tarvos/model/hg_lp_ops.h"

namespace {

// A steady clock, so that differences stay meaningful when the system time is changed.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns down the options that the iteration does not implement, before the LP is copied. dualize
// only affects the wording of the breakpoints message; set by itself it passes.
bool icrashCheckOptions(const ICrashOptions& options) {
    if (options.exact) {
        hgUserLog(options.log_options, HgLogType::kInfo,
                  "ICrashError: exact subproblem solution not available at the moment.\n");
        return false;
    }
    if (options.breakpoints) {
        if (options.dualize) {
            hgUserLog(options.log_options, HgLogType::kInfo,
                      "ICrashError: breakpoints does not support dualize option.\n");
        } else {
            hgUserLog(options.log_options, HgLogType::kInfo, "ICrashError: breakpoints not implemented yet.\n");
        }
        return false;
    }
    return true;
}

void icrashReportOptions(const ICrashOptions& options) {
    std::stringstream ss;
    ss << "ICrashOptions \n"
       << "dualize: " << (options.dualize ? "true" : "false") << "\n"
       << "strategy: " << icrashStrategyName(options.strategy) << "\n"
       << "starting_weight: " << std::scientific << std::setprecision(6) << options.starting_weight << "\n"
       << "iterations: " << options.iterations << "\n"
       << "approximate_minimization_iterations: " << options.approximate_minimization_iterations << "\n"
       << "breakpoints: " << (options.breakpoints ? "true" : "false") << "\n"
       << "\n";
    hgUserLog(options.log_options, HgLogType::kInfo, "%s", ss.str().c_str());
}

// Starts each column at the point of [l, u] nearest to zero: [-1, 4] gives 0, [2, 5] gives 2 and
// [-5, -2] gives -2. The row activities are not set here, so icrashUpdate has to follow before
// they are read.
void icrashInitialise(IcrashState& st) {
    const HgLp& lp = st.lp;
    st.xk.col_value.assign(lp.num_col_, 0.0);
    bool complete = true;
    for (int j = 0; j < lp.num_col_; ++j) {
        const double l = lp.col_lower_[j], u = lp.col_upper_[j];
        if (l <= 0 && u >= 0) {
            st.xk.col_value[j] = 0;
        } else if (l > 0) {
            st.xk.col_value[j] = l;
        } else if (u < 0) {
            st.xk.col_value[j] = u;
        } else {
            // Reached only with a NaN bound, for which the comparisons above are false.
            hgUserLog(st.options.log_options, HgLogType::kError, "ICrash error: setting initial value for column %d\n", j);
            complete = false;
            break;
        }
    }
    st.lambda.assign(lp.num_row_, 0.0);
    if (complete) st.mu = st.options.starting_weight;
}

// Recomputes from the column values what depends on them, which also removes the rounding drift
// that the sweeps leave in row_value. mu is a divisor and must not be zero. With lambda zero, c'x
// = 5, residuals 3 and 4 and mu = 0.5, residual_norm_2 is 25 and the quadratic objective is 5 + 25
// / 1 = 30.
void icrashUpdate(IcrashState& st) {
    const HgLp& lp = st.lp;
    st.lp_objective = 0;
    for (int j = 0; j < lp.num_col_; ++j) st.lp_objective += lp.col_cost_[j] * st.xk.col_value[j];
    calculateRowValuesQuad(lp, st.xk.col_value, st.xk.row_value);
    st.residual.assign(lp.num_row_, 0.0);
    st.residual_norm_2 = 0;
    double lambda_residual = 0;
    for (int i = 0; i < lp.num_row_; ++i) {
        // Stored as a magnitude, unlike the signed s of the ICA sweep.
        st.residual[i] = std::fabs(lp.row_upper_[i] - st.xk.row_value[i]);
        st.residual_norm_2 += st.residual[i] * st.residual[i];
        lambda_residual += st.lambda[i] * st.residual[i];
    }
    st.quadratic_objective = st.lp_objective + lambda_residual + st.residual_norm_2 / (2 * st.mu);
}

// Taken after icrashUpdate. The weight is the mu this iteration was solved with, because the
// parameters change only at the start of the next one. lambda_norm_2 is a sum of squares without a
// root.
IcrashIterationRecord icrashRecord(const IcrashState& st, int it, double time) {
    IcrashIterationRecord r;
    r.num = it;
    r.weight = st.mu;
    for (double l : st.lambda) r.lambda_norm_2 += l * l;
    r.lp_objective = st.lp_objective;
    r.quadratic_objective = st.quadratic_objective;
    r.residual_norm_2 = st.residual_norm_2;
    r.time = time;
    return r;
}

void icrashReportIteration(const IcrashState& st, int it) {
    std::stringstream ss;
    if (it == 0) {
        ss << "Iteration " << std::setw(3) << it << ": objective " << std::setw(3) << std::fixed
           << std::setprecision(2) << st.lp_objective << " residual " << std::setw(5) << std::scientific
           << st.residual_norm_2 << std::endl;
    } else {
        ss << "Iter " << std::setw(3) << it << ", mu " << st.mu << std::scientific << ", c'x "
           << std::setprecision(5) << st.lp_objective << ", res " << st.residual_norm_2 << ", quad_obj "
           << st.quadratic_objective << std::endl;
    }
    hgUserLog(st.options.log_options, HgLogType::kInfo, "%s", ss.str().c_str());
}

// Iteration 1 keeps the starting weight and the zero multipliers. kIcrashPenalty then cuts mu
// every time: from 1e-3, iteration 2 uses 1e-4 and iteration 3 uses 1e-5. The other strategies
// handled here cut it only when the iteration number is a multiple of 3, so 1e-3 lasts through
// iteration 2 and 1e-4 through iteration 5.
void icrashUpdateParameters(IcrashState& st, int it) {
    if (it == 1) return;
    const HgLp& lp = st.lp;
    const bool third = it % 3 == 0;
    switch (st.options.strategy) {
        case kIcrashPenalty:
            st.mu *= 0.1;
            break;
        case kIcrashIca:
            if (third) {
                st.mu *= 0.1;
            } else {
                // Replaces the multipliers by mu times the signed residual of the last point.
                // row_value is current because icrashUpdate closed the previous iteration.
                for (int i = 0; i < lp.num_row_; ++i) st.lambda[i] = st.mu * (lp.row_upper_[i] - st.xk.row_value[i]);
            }
            break;
        case kIcrashUpdatePenalty:
            // lambda keeps its initial zeros under this strategy, so the ICA sweep it shares works
            // with the penalty term alone.
            if (third) st.mu *= 0.1;
            break;
        case kIcrashUpdateAdmm:
            if (third) {
                st.mu *= 0.1;
            } else {
                // Here the multipliers are added to rather than replaced, so they accumulate over
                // the iterations that are not multiples of 3.
                calculateRowValuesQuad(lp, st.xk.col_value, st.xk.row_value);
                for (int i = 0; i < lp.num_row_; ++i)
                    st.lambda[i] += st.mu * std::fabs(lp.row_upper_[i] - st.xk.row_value[i]);
            }
            break;
        default:
            break;
    }
}

// The minimiser of the one-dimensional quadratic, kept within [l, u].
inline double clipToBounds(double x, double l, double u) { return std::min(u, std::max(l, x)); }

// Moves x_j to the minimiser, within its bounds, of the cost plus the penalty
// (1/2mu) sum_r (target_r - a_rj x_j)^2 over column j's rows, where target(r)
// is row r's part of the residual that x_j's own term completes; returns the
// change of x_j.
template <typename Target>
double minimiseComponent(IcrashState& st, int j, Target&& target) {
    // Column j needs a nonzero entry, since S is a divisor. Example: one entry v = 2 with target
    // -4, x_j = 1, cost 4 and mu = 0.5 gives S = 4, T = 2 * (-4 - 2) = -12, half_inv_mu = 1 and
    // x_opt = -(-12 + 2) / 4 = 2.5.
    const HgLp& lp = st.lp;
    const HgSparseMatrix& a = lp.a_matrix_;
    double& xj = st.xk.col_value[j];
    double S = 0, T = 0;
    for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
        const int r = a.index_[el];
        const double v = a.value_[el];
        S += v * v;
        // Subtracting v * xj takes out the present contribution of x_j, so x_opt is the new value
        // itself and not a step from the old one.
        T += v * (target(r) - v * xj);
    }
    const double half_inv_mu = 0.5 / st.mu;
    const double x_opt = -(half_inv_mu * T + 0.5 * lp.col_cost_[j]) / (half_inv_mu * S);
    // Clipping is enough, with no further search: a convex quadratic falls steadily towards its
    // minimiser, so the clipped value is the best one within the bounds.
    const double fresh = clipToBounds(x_opt, lp.col_lower_[j], lp.col_upper_[j]);
    const double delta = fresh - xj;
    xj = fresh;
    return delta;
}

// Passes the step of column j on to the activities, then rebuilds w from them. A magnitude has
// lost its sign and cannot be corrected by adding the change. Rows without an entry in column j
// are unaffected.
void icrashMinimiseComponentPenalty(IcrashState& st, int j, std::vector<double>& w) {
    const HgLp& lp = st.lp;
    const HgSparseMatrix& a = lp.a_matrix_;
    const double delta = minimiseComponent(st, j, [&](int r) { return -w[r]; });
    for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
        const int r = a.index_[el];
        st.xk.row_value[r] += a.value_[el] * delta;
        w[r] = std::fabs(lp.row_upper_[r] - st.xk.row_value[r]);
    }
}

// s and row_value move by opposite amounts, so s[r] = row_upper - row_value still holds, up to
// rounding, when the next column reads it. The two updates must stay together.
void icrashMinimiseComponentIca(IcrashState& st, int j, std::vector<double>& s) {
    const HgSparseMatrix& a = st.lp.a_matrix_;
    const double delta = minimiseComponent(st, j, [&](int r) { return st.lambda[r] - s[r]; });
    for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
        const int r = a.index_[el];
        s[r] -= a.value_[el] * delta;
        st.xk.row_value[r] += a.value_[el] * delta;
    }
}

// Runs the full number of sweeps, with no early stop. Each column sees the activities already
// changed by the columns before it, so the column order influences the result. Columns without
// entries are skipped because their step would divide by zero; they keep their starting value.
void icrashSolvePenaltySubproblem(IcrashState& st) {
    const HgLp& lp = st.lp;
    calculateRowValuesQuad(lp, st.xk.col_value, st.xk.row_value);
    std::vector<double> w(lp.num_row_);
    for (int i = 0; i < lp.num_row_; ++i) w[i] = std::fabs(lp.row_upper_[i] - st.xk.row_value[i]);
    for (int k = 0; k < st.options.approximate_minimization_iterations; ++k)
        for (int j = 0; j < lp.num_col_; ++j)
            if (lp.a_matrix_.start_[j + 1] > lp.a_matrix_.start_[j]) icrashMinimiseComponentPenalty(st, j, w);
}

// Does not recompute row_value, so on entry it must already match col_value.
void icrashSolveIcaSubproblem(IcrashState& st) {
    const HgLp& lp = st.lp;
    std::vector<double> s(lp.num_row_);
    for (int i = 0; i < lp.num_row_; ++i) s[i] = lp.row_upper_[i] - st.xk.row_value[i];
    for (int k = 0; k < st.options.approximate_minimization_iterations; ++k)
        for (int j = 0; j < lp.num_col_; ++j)
            if (lp.a_matrix_.start_[j + 1] > lp.a_matrix_.start_[j]) icrashMinimiseComponentIca(st, j, s);
}

}  // namespace

// On false, strategy is left untouched; text made of blanks only is such a case. A match does not
// mean that the solver runs it: "admm" is accepted here, but runICrash has no sweep for it.
bool icrashStrategyFromText(const std::string& text, IcrashStrategyKind& strategy) {
    const char* blanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(blanks);
    std::string t = text.substr(first, last - first + 1);
    // The unsigned char parameter matters, because std::tolower is undefined for the negative
    // values a plain char can have.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "penalty") strategy = kIcrashPenalty;
    else if (t == "admm") strategy = kIcrashAdmm;
    else if (t == "ica") strategy = kIcrashIca;
    else if (t == "update_penalty") strategy = kIcrashUpdatePenalty;
    else if (t == "update_admm") strategy = kIcrashUpdateAdmm;
    else return false;
    return true;
}

std::string icrashStrategyName(int strategy) {
    switch (strategy) {
        case kIcrashPenalty:
            return "Penalty";
        case kIcrashAdmm:
            return "ADMM";
        case kIcrashIca:
            return "ICA";
        case kIcrashUpdatePenalty:
            return "UpdatePenalty";
        case kIcrashUpdateAdmm:
            return "UpdateAdmm";
        default:
            return "ICrashError: Unknown strategy.\n";
    }
}

// Works on its own copy, so the caller's LP is not changed. info is written only on the way to
// kOk; the error returns leave it as it was passed in.
HgStatus runICrash(const HgLp& lp, const ICrashOptions& options, ICrashInfo& info) {
    if (!icrashCheckOptions(options)) return HgStatus::kError;
    IcrashState st;
    st.lp = lp;
    // The sweeps walk the matrix by column through start_, index_ and value_.
    st.lp.a_matrix_.ensureColwise();
    // The sign is not turned back afterwards: maximising 3x with x = 2 reports an objective of -6.
    if (st.lp.sense_ != ObjSense::kMinimize)
        for (double& c : st.lp.col_cost_) c = -c;
    st.options = options;
    icrashReportOptions(options);
    icrashInitialise(st);
    icrashUpdate(st);
    icrashReportIteration(st, 0);
    // Record 0 keeps details from being empty, so back() and front() below are valid even with
    // zero iterations.
    st.details.push_back(icrashRecord(st, 0, 0.0));
    const double r2_start = st.residual_norm_2;
    const double start = secondsNow();
    for (int it = 1; it <= options.iterations; ++it) {
        icrashUpdateParameters(st, it);
        const double begin = secondsNow();
        switch (options.strategy) {
            case kIcrashPenalty:
                icrashSolvePenaltySubproblem(st);
                break;
            case kIcrashIca:
            case kIcrashUpdatePenalty:
            case kIcrashUpdateAdmm:
                icrashSolveIcaSubproblem(st);
                break;
            // kIcrashAdmm and unknown numbers end here, after the starting point has been logged.
            default:
                hgUserLog(options.log_options, HgLogType::kInfo, "ICrashError: not implemented yet.\n");
                return HgStatus::kError;
        }
        const double time = secondsNow() - begin;
        icrashUpdate(st);
        icrashReportIteration(st, it);
        st.details.push_back(icrashRecord(st, it, time));
        // The test is on the sum of squares, so 1e-8 stands for a residual 2-norm of 1e-4. It
        // comes before the growth test because a start with r2_start = 0 would make even a
        // residual of 1e-12 count as growth.
        if (st.residual_norm_2 < 1e-8) {
            hgUserLog(options.log_options, HgLogType::kInfo, "Solution feasible within exit tolerance: %g\n", 1e-8);
            break;
        }
        if (st.residual_norm_2 > 5 * r2_start) {
            hgUserLog(options.log_options, HgLogType::kInfo, "Residual growing too large: exit iCrash\n");
            return HgStatus::kError;
        }
    }
    const IcrashIterationRecord& last = st.details.back();
    info.num_iterations = last.num;
    info.final_lp_objective = last.lp_objective;
    info.final_quadratic_objective = last.quadratic_objective;
    info.final_residual_norm_2 = last.residual_norm_2;
    info.starting_weight = st.details.front().weight;
    info.final_weight = last.weight;
    // The move follows the reads through last, which refers to an element of st.details.
    info.details = std::move(st.details);
    info.x_values = st.xk.col_value;
    info.total_time = secondsNow() - start;
    hgUserLog(options.log_options, HgLogType::kInfo, "\nICrash finished successfully after: %.3g sec.\n",
              info.total_time);
    return HgStatus::kOk;
}
