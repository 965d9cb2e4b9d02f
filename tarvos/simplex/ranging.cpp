// Sensitivity analysis of an optimal simplex basis: for every cost, column
// bound and row bound, how far it may move before the basis stops being
// optimal (cost) or primal feasible (bound), the objective at each end and
// the variables entering and leaving there; and the tables of the result.
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_solution_files.h"
#include "tarvos/simplex/lp_solve.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// s * infinity, or 0 when s is 0.
inline double signedInfinity(double s) { return s == 0 ? 0 : (s > 0 ? kInf : -kInf); }
inline double sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// One end of the ranges for all variables, as parallel arrays: column j at j, row i at num_col +
// i. A variable index of -1 means that nothing enters or leaves at that end.
struct RangeEnd {
    std::vector<double> value, objective;
    std::vector<int> in_var, ou_var;
    void resize(int n) {
        value.assign(n, 0);
        objective.assign(n, 0);
        in_var.assign(n, 0);
        ou_var.assign(n, 0);
    }
    void set(int k, double v, double o, int in, int ou) {
        value[k] = v;
        objective[k] = o;
        in_var[k] = in;
        ou_var[k] = ou;
    }
};

// Copies n entries from offset on, which is how the row part is cut out of the joint arrays.
// Negation touches the values alone; objectives and variable indices are copied as they are.
void copyRecord(const RangeEnd& from, int offset, int n, HgRangingRecord& to, bool negate_value) {
    to.value_.resize(n);
    to.objective_.resize(n);
    to.in_var_.resize(n);
    to.ou_var_.resize(n);
    for (int k = 0; k < n; k++) {
        to.value_[k] = negate_value ? -from.value[offset + k] : from.value[offset + k];
        to.objective_[k] = from.objective[offset + k];
        to.in_var_[k] = from.in_var[offset + k];
        to.ou_var_[k] = from.ou_var[offset + k];
    }
}
}  // namespace

// Brings the working arrays back to the units of the LP, using the scale factors held in lp. The
// flag cleared at the end makes a second call do nothing, so the factors are applied only once.
void EkkSimplex::unscaleSimplex(const HgLp& lp) {
    if (!simplex_in_scaled_space_) return;
    const HgScale& scale = lp.scale_;
    const int num_col = lp.num_col_;
    const int num_row = lp.num_row_;
    for (int j = 0; j < num_col; j++) {
        // Costs and duals are divided where values and bounds are multiplied, which keeps cost
        // times value unchanged: with factor 4, cost 8 and value 3 become 2 and 12, and the
        // product stays 24.
        const double c = scale.col[j];
        info_.workCost_[j] /= c;
        info_.workDual_[j] /= c;
        info_.workShift_[j] /= c;
        info_.workLower_[j] *= c;
        info_.workUpper_[j] *= c;
        info_.workRange_[j] *= c;
        info_.workValue_[j] *= c;
        info_.workLowerShift_[j] *= c;
        info_.workUpperShift_[j] *= c;
    }
    for (int i = 0; i < num_row; i++) {
        const int v = num_col + i;
        // A logical scales by the reciprocal of its row factor, so multiplication and division
        // change places against the columns.
        const double r = scale.row[i];
        info_.workCost_[v] *= r;
        info_.workDual_[v] *= r;
        info_.workShift_[v] *= r;
        info_.workLower_[v] /= r;
        info_.workUpper_[v] /= r;
        info_.workRange_[v] /= r;
        info_.workValue_[v] /= r;
        info_.workLowerShift_[v] /= r;
        info_.workUpperShift_[v] /= r;
    }
    for (int p = 0; p < num_row; p++) {
        // The base arrays are ordered by basis position, so the factor is that of the variable
        // basic there.
        const int b = basis_.basicIndex_[p];
        const double f = b < num_col ? scale.col[b] : 1.0 / scale.row[b - num_col];
        info_.baseLower_[p] *= f;
        info_.baseUpper_[p] *= f;
        info_.baseValue_[p] *= f;
    }
    simplex_in_scaled_space_ = false;
}

// One FTRAN for each nonbasic variable serves two ratio tests: a primal one, how far that variable
// can move, and a dual one, gathered row by row, how far each basic cost can move. The ranges are
// then read off these results. On return from a completed run the simplex instance is left
// unscaled and its linear algebra points at lp.
HgStatus computeRanging(HgRanging& ranging, LpSolveContext& context) {
    ranging.clear();
    const HgLogOptions& log = context.options_.log_options;
    EkkSimplex& ekk = context.ekk_instance_;
    // The margins below rely on duals of the right sign, which an optimal basis provides.
    if (context.model_status_ != HgModelStatus::kOptimal) {
        hgUserLog(log, HgLogType::kError, "Cannot get ranging without an optimal solution\n");
        return HgStatus::kError;
    }
    if (!ekk.status_.initialised_for_solve || !ekk.status_.has_invert) {
        hgUserLog(log, HgLogType::kError, "Cannot get ranging without a valid Simplex instance\n");
        return HgStatus::kError;
    }
    HgLp& lp = context.lp_;
    // Columns are collected one at a time below, so the matrix must be stored by column first.
    lp.a_matrix_.ensureColwise();
    // Both steps must come before the working arrays are read and before the first FTRAN, so that
    // steps, costs and objectives are all in the units of the LP.
    ekk.unscaleSimplex(lp);
    ekk.setNlaPointers(lp);
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    const int N = n + m;
    // The working costs are those of a minimisation, so changes of the objective are multiplied by
    // sigma to return to the user's sense.
    const double sigma = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    const double g = context.info_.objective_function_value;
    const SimplexWorkData& info = ekk.info_;
    const SimplexBasis& basis = ekk.basis_;
    const std::vector<double>& lower = info.workLower_;
    const std::vector<double>& upper = info.workUpper_;
    const std::vector<double>& value = info.workValue_;
    const std::vector<double>& cost = info.workCost_;

    std::vector<double> x(m), room_up(m), room_dn(m);
    for (int r = 0; r < m; r++) {
        // A basic value may lie outside its bounds by a tolerance. Clipping it keeps room_up at
        // least 0 and room_dn at most 0: a value of 5.0000001 with upper bound 5 counts as 5 and
        // has no room upwards.
        double xr = info.baseValue_[r];
        if (xr < info.baseLower_[r]) xr = info.baseLower_[r];
        if (xr > info.baseUpper_[r]) xr = info.baseUpper_[r];
        x[r] = xr;
        room_up[r] = info.baseUpper_[r] - xr;
        room_dn[r] = info.baseLower_[r] - xr;
    }
    // Works on a copy and removes duals of the wrong sign: at a lower bound -1e-9 becomes 0, at an
    // upper bound a positive dual does, and a free variable gets 0. Fixed variables may have
    // either sign and are skipped.
    std::vector<double> d = info.workDual_;
    for (int j = 0; j < N; j++) {
        if (!basis.nonbasicFlag_[j] || lower[j] == upper[j]) continue;
        if (value[j] == lower[j]) d[j] = std::max(0.0, d[j]);
        if (value[j] == upper[j]) d[j] = std::min(0.0, d[j]);
        if (lower[j] == -kInf && upper[j] == kInf) d[j] = 0;
    }
    std::vector<double> margin_up(N, 0), margin_dn(N, 0);
    for (int j = 0; j < N; j++) {
        if (!basis.nonbasicFlag_[j]) continue;
        // How far the variable's own cost may move before its dual changes sign. At a lower bound
        // with dual 3 it may rise without limit and fall by 3; at an upper bound with dual -2 it
        // may rise by 2 and fall without limit. A fixed variable has no limit either way.
        margin_up[j] = value[j] == lower[j] ? kInf : -d[j];
        margin_dn[j] = value[j] == upper[j] ? -kInf : -d[j];
    }
    // For each nonbasic variable: the step until a basic variable reaches a bound, upwards (at
    // least 0) and downwards (at most 0), with the blocking row, its pivot and a direction that is
    // 1 when the blocking variable stops at its upper bound. Row -1 means no basic variable
    // blocks.
    std::vector<double> step_up(N, kInf), step_dn(N, -kInf), pivot_up(N, 0), pivot_dn(N, 0);
    std::vector<int> row_up(N, -1), row_dn(N, -1), dir_up(N, 0), dir_dn(N, 0), leave_up(N, -1), leave_dn(N, -1);
    // The dual counterpart by basis position: how far the cost of the basic variable may move, and
    // the nonbasic variable whose dual reaches 0 first, with its tableau entry.
    std::vector<double> basic_margin_up(m, kInf), basic_margin_dn(m, -kInf), basic_pivot_up(m, 0),
        basic_pivot_dn(m, 0);
    std::vector<int> basic_in_up(m, -1), basic_in_dn(m, -1);

    HVector column;
    column.setup(m);
    std::vector<int> kept;
    kept.reserve(m);
    for (int k = 0; k < N; k++) {
        if (!basis.nonbasicFlag_[k]) continue;
        column.clear();
        lp.a_matrix_.collectColumn(column, k, 1.0);
        ekk.simplex_nla_.ftran(column, ekk.info_.col_aq_density);
        // The loop below needs an index list, which a dense result does not have.
        if (column.count < 0) column.reIndex();
        kept.clear();
        for (int q = 0; q < column.count; q++) {
            const int r = column.index[q];
            // Both ratio tests divide by these entries, so those of 1e-9 or less are left out.
            if (std::fabs(column.array[r]) > 1e-9) kept.push_back(r);
        }
        double best_up = kInf, best_dn = -kInf;
        int r_up = -1, r_dn = -1;
        for (int r : kept) {
            const double a = column.array[r];
            // A basic variable changes by -a times the step. With a = 2 and room_dn = -6 the step
            // is 3; with a = -2 and room_up = 4 it is 2, so the second row blocks. An infinite
            // room gives an infinite step, which never passes the strict comparison.
            const double t_up = (a < 0 ? room_up[r] : room_dn[r]) / -a;
            if (t_up < best_up) {
                best_up = t_up;
                r_up = r;
            }
            // The same test for a decrease, where a positive entry lifts the basic variable: a = 2
            // and room_up = 4 give a step of -2.
            const double t_dn = (a > 0 ? room_up[r] : room_dn[r]) / -a;
            if (t_dn > best_dn) {
                best_dn = t_dn;
                r_dn = r;
            }
        }
        if (r_up >= 0) {
            step_up[k] = best_up;
            row_up[k] = r_up;
            pivot_up[k] = column.array[r_up];
            dir_up[k] = column.array[r_up] < 0 ? 1 : -1;
        }
        if (r_dn >= 0) {
            step_dn[k] = best_dn;
            row_dn[k] = r_dn;
            pivot_dn[k] = column.array[r_dn];
            dir_dn[k] = column.array[r_dn] > 0 ? 1 : -1;
        }
        for (int r : kept) {
            const double a = column.array[r];
            // Raising the cost of the basic variable by t lowers the dual of k by t times a. With
            // k at its lower bound, dual 3 and a = 2, the dual reaches 0 at t = -3 / -2 = 1.5. The
            // least t over all k is the margin, so it is final only when the outer loop has ended.
            const double t = (a < 0 ? margin_up[k] : margin_dn[k]) / -a;
            if (basic_margin_up[r] > t) {
                basic_margin_up[r] = t;
                basic_pivot_up[r] = a;
                basic_in_up[r] = k;
            }
            const double t2 = (a > 0 ? margin_up[k] : margin_dn[k]) / -a;
            if (t2 > basic_margin_dn[r]) {
                basic_margin_dn[r] = t2;
                basic_pivot_dn[r] = a;
                basic_in_dn[r] = k;
            }
        }
    }
    // Leaving variables.
    for (int k = 0; k < N; k++) {
        // Decides what stops a nonbasic variable that moves off its bound, and so leaves the basis
        // if it enters. This needs only the steps, not the margins.
        if (!basis.nonbasicFlag_[k]) continue;
        const int move = basis.nonbasicMove_[k];
        if (move == kNonbasicMoveUp) {
            const double w = value[k] + step_up[k];
            // The nearer limit wins, and a tie goes to the basic variable. From value 0 with step
            // 5, an upper bound of 3 makes the variable itself the one that leaves, a bound flip;
            // an upper bound of 5 or more makes the blocking basic variable leave. With no limit
            // at all the entry stays -1.
            if (row_up[k] >= 0 && upper[k] >= w) leave_up[k] = basis.basicIndex_[row_up[k]];
            else if (w > upper[k]) leave_up[k] = k;
        } else if (move == kNonbasicMoveDn) {
            const double w = value[k] + step_dn[k];
            if (row_dn[k] >= 0 && w >= lower[k]) leave_dn[k] = basis.basicIndex_[row_dn[k]];
            else if (lower[k] > w) leave_dn[k] = k;
        } else if (lower[k] == -kInf && upper[k] == kInf) {
            // A free variable gets one leaving variable for both directions; when both rows block,
            // the downward one is kept.
            if (row_up[k] >= 0) leave_up[k] = leave_dn[k] = basis.basicIndex_[row_up[k]];
            if (row_dn[k] >= 0) leave_up[k] = leave_dn[k] = basis.basicIndex_[row_dn[k]];
        }
    }
    RangeEnd cost_up, cost_dn, bound_up, bound_dn;
    cost_up.resize(N);
    cost_dn.resize(N);
    bound_up.resize(N);
    bound_dn.resize(N);
    // Cost ranging of nonbasic columns.
    for (int k = 0; k < n; k++) {
        if (!basis.nonbasicFlag_[k]) continue;
        // The value of a nonbasic column stays put while its cost changes, so the objective moves
        // by value times margin. At an unlimited end it is infinite with the sign of the value, or
        // unchanged when the value is 0.
        const double s = sign(value[k]);
        const double xk = value[k];
        if (margin_up[k] == kInf) {
            cost_up.set(k, kInf, g + sigma * signedInfinity(s), -1, -1);
        } else {
            // A finite upward margin means the column is not at its lower bound, so it would enter
            // by moving down; hence leave_dn here and leave_up at the other end. At value 4 with
            // dual -2 the cost may rise by 2 and the objective changes by 8 when minimising.
            cost_up.set(k, cost[k] + margin_up[k], g + sigma * (xk == 0 ? 0 : xk * margin_up[k]), k, leave_dn[k]);
        }
        if (margin_dn[k] == -kInf) {
            cost_dn.set(k, -kInf, g - sigma * signedInfinity(s), -1, -1);
        } else {
            cost_dn.set(k, cost[k] + margin_dn[k], g + sigma * (xk == 0 ? 0 : xk * margin_dn[k]), k, leave_up[k]);
        }
    }
    // Cost ranging of basic columns.
    for (int r = 0; r < m; r++) {
        const int b = basis.basicIndex_[r];
        // Logicals have no cost to range.
        if (b >= n) continue;
        const double s = sign(x[r]);
        if (basic_in_up[r] < 0) {
            cost_up.set(b, kInf, g + sigma * signedInfinity(s), -1, -1);
        } else {
            // The entering variable is the one whose dual reaches 0 first, and the leaving one is
            // what stops it in the direction it can move. A basic value of 3, cost 2 and margin
            // 1.5 give an end at cost 3.5 and an objective change of 4.5 when minimising.
            const int e = basic_in_up[r];
            const int leave = basis.nonbasicMove_[e] > 0 ? leave_up[e] : leave_dn[e];
            cost_up.set(b, cost[b] + basic_margin_up[r], g + sigma * (x[r] == 0 ? 0 : x[r] * basic_margin_up[r]), e,
                        leave);
        }
        if (basic_in_dn[r] < 0) {
            cost_dn.set(b, -kInf, g - sigma * signedInfinity(s), -1, -1);
        } else {
            const int e = basic_in_dn[r];
            const int leave = basis.nonbasicMove_[e] > 0 ? leave_up[e] : leave_dn[e];
            cost_dn.set(b, cost[b] + basic_margin_dn[r], g + sigma * (x[r] == 0 ? 0 : x[r] * basic_margin_dn[r]), e,
                        leave);
        }
    }
    // Bound ranging of nonbasic variables.
    for (int k = 0; k < N; k++) {
        if (!basis.nonbasicFlag_[k]) continue;
        // A free nonbasic variable has no bound to move, so both ends are infinite and the
        // objective stays.
        if (lower[k] == -kInf && upper[k] == kInf) {
            bound_up.set(k, kInf, g, -1, -1);
            bound_dn.set(k, -kInf, g, -1, -1);
            continue;
        }
        const double s = sign(d[k]);
        if (row_up[k] < 0) {
            bound_up.set(k, kInf, g + sigma * signedInfinity(s), -1, -1);
        } else {
            const int r = row_up[k];
            // Once the bound passes this end the blocking basic variable must leave. Holding it at
            // its upper bound works like raising its cost, so the upward dual test names the
            // variable that enters; at a lower bound the downward one does.
            const int in = dir_up[k] == 1 ? basic_in_up[r] : basic_in_dn[r];
            bound_up.set(k, value[k] + step_up[k], g + sigma * (d[k] == 0 ? 0 : d[k] * step_up[k]),
                         in, basis.basicIndex_[r]);
        }
        // The bound cannot usefully pass the variable's opposite bound, so the end is cut there
        // and the variable is named as both entering and leaving. With bounds 0 and 3, step 5 and
        // dual 2 the end is 3 and the objective changes by 6 when minimising.
        if (value[k] != upper[k] && bound_up.value[k] > upper[k])
            bound_up.set(k, upper[k], g + (upper[k] - lower[k]) * sigma * d[k], k, k);
        if (row_dn[k] < 0) {
            bound_dn.set(k, -kInf, g - sigma * signedInfinity(s), -1, -1);
        } else {
            const int r = row_dn[k];
            const int in = dir_dn[k] == 1 ? basic_in_up[r] : basic_in_dn[r];
            bound_dn.set(k, value[k] + step_dn[k], g + sigma * (d[k] == 0 ? 0 : d[k] * step_dn[k]),
                         in, basis.basicIndex_[r]);
        }
        // The mirror case for a variable resting at its upper bound, where the change lower -
        // upper is negative.
        if (value[k] != lower[k] && lower[k] > bound_dn.value[k])
            bound_dn.set(k, lower[k], g + (lower[k] - upper[k]) * sigma * d[k], k, k);
    }
    // Bound ranging of basic variables: the down end uses the cost-up entering variable, the up end the cost-down one.
    for (int r = 0; r < m; r++) {
        const int b = basis.basicIndex_[r];
        for (int end = 0; end < 2; end++) {
            const bool down_end = end == 0;
            // To push a basic variable away from its value, the nonbasic variable that is cheapest
            // per unit, found by the dual ratio test, must move. The end is where that move is
            // stopped.
            const int q = down_end ? basic_in_up[r] : basic_in_dn[r];
            const double a = down_end ? basic_pivot_up[r] : basic_pivot_dn[r];
            RangeEnd& result = down_end ? bound_dn : bound_up;
            // No nonbasic variable can move it at a finite price, so the end is the present value
            // and the objective is unchanged.
            if (q < 0) {
                result.set(b, x[r], g, -1, -1);
                continue;
            }
            const int mu = basis.nonbasicMove_[q];
            const bool up_side = mu > 0;
            const int o = up_side ? leave_up[q] : leave_dn[q];
            if (o == q) {
                // The entering variable runs to its own opposite bound. With a range of 3, an
                // upward move and a = 2, a basic value of 10 falls to 10 - 3 * 2 = 4.
                const double a_prime = (upper[q] - lower[q]) * mu;
                result.set(b, x[r] - a_prime * a, g + sigma * a_prime * info.workDual_[q], q, q);
            } else if (o == -1) {
                // Nothing stops the entering variable, so the end is the basic variable's own
                // bound, with the objective left at its present value.
                result.set(b, down_end ? lower[b] : upper[b], g, -1, -1);
            } else {
                const int rho = up_side ? row_up[q] : row_dn[q];
                const int delta = up_side ? dir_up[q] : dir_dn[q];
                const double q_pivot = up_side ? pivot_up[q] : pivot_dn[q];
                const double theta = up_side ? step_up[q] : step_dn[q];
                const double room = delta > 0 ? room_up[rho] : room_dn[rho];
                // The step theta equals room / -q_pivot, so the added term is -theta * a. With
                // room -6, q_pivot 2 and a = 1 the value falls by 3. When the blocking row is r
                // itself, a equals q_pivot and the end is exactly the variable's own bound.
                result.set(b, x[r] + room * a / q_pivot, g + sigma * theta * info.workDual_[q], q, o);
            }
        }
    }
    // Tiny values become 0.
    for (int k = 0; k < n; k++) {
        if (std::fabs(cost_up.value[k]) < 1e-13) cost_up.value[k] = 0;
        if (std::fabs(cost_dn.value[k]) < 1e-13) cost_dn.value[k] = 0;
    }
    for (int k = 0; k < N; k++) {
        if (std::fabs(bound_up.value[k]) < 1e-13) bound_up.value[k] = 0;
        if (std::fabs(bound_dn.value[k]) < 1e-13) bound_dn.value[k] = 0;
    }
    // Only the columns' cost results are meaningful; the rest of the cost records stays 0.
    for (int k = n; k < N; k++) {
        cost_up.set(k, 0, 0, 0, 0);
        cost_dn.set(k, 0, 0, 0, 0);
    }
    // When maximising, the working cost is the negated user cost, so the ends change places as
    // well as sign: a user cost of 5 is held as -5, and a rise to -3 means that the user cost may
    // fall to 3.
    if (sigma < 0) {
        copyRecord(cost_dn, 0, N, ranging.col_cost_up, true);
        copyRecord(cost_up, 0, N, ranging.col_cost_dn, true);
    } else {
        copyRecord(cost_up, 0, N, ranging.col_cost_up, false);
        copyRecord(cost_dn, 0, N, ranging.col_cost_dn, false);
    }
    copyRecord(bound_up, 0, n, ranging.col_bound_up, false);
    copyRecord(bound_dn, 0, n, ranging.col_bound_dn, false);
    // A logical holds the negated row activity, so its lower end, negated, is the row's upper end:
    // -7 there reads as 7 here. The objectives belong to the same end and keep their sign.
    copyRecord(bound_dn, n, m, ranging.row_bound_up, true);
    copyRecord(bound_up, n, m, ranging.row_bound_dn, true);
    // Set only after all records are filled; writeRanging prints None without it.
    ranging.valid = true;
    if (context.options_.log_dev_level != 0)
        writeRanging(stdout, lp, g, context.basis_, context.solution_, ranging, 1);
    return HgStatus::kOk;
}

// Style 1 prints aligned tables with index, status and current data; any other style prints one
// line per item with its name, then the objective and value at the down end, and the value and
// objective at the up end.
void writeRanging(FILE* file, const HgLp& lp, double objective_value, const HgBasis& basis,
                  const HgSolution& solution, const HgRanging& ranging, int style) {
    if (!ranging.valid) {
        fprintf(file, "None\n");
        return;
    }
    fprintf(file, "Valid\n");
    fprintf(file, "Objective %s\n", hgValueToString(objective_value, 1e-13).data());
    const bool pretty = style == 1;
    // Names are made up from the index when the LP has none, so the first column is C0 and the
    // first row R0.
    auto colName = [&](int i) { return lp.col_names_.empty() ? "C" + std::to_string(i) : lp.col_names_[i]; };
    auto rowName = [&](int i) { return lp.row_names_.empty() ? "R" + std::to_string(i) : lp.row_names_[i]; };
    auto num = [](double v) { return std::string(hgValueToString(v, 1e-13).data()); };
    // A basis shorter than the LP gives an empty status instead of a read past its end; the value
    // lookups below give 0 in the same case.
    auto colStatus = [&](int i) {
        if (i >= static_cast<int>(basis.col_status.size())) return std::string();
        return basisStatusCode(basis.col_status[i], lp.col_lower_[i], lp.col_upper_[i]);
    };
    auto rowStatus = [&](int i) {
        if (i >= static_cast<int>(basis.row_status.size())) return std::string();
        return basisStatusCode(basis.row_status[i], lp.row_lower_[i], lp.row_upper_[i]);
    };
    auto colValue = [&](int i) { return i < static_cast<int>(solution.col_value.size()) ? solution.col_value[i] : 0.0; };
    auto rowValue = [&](int i) { return i < static_cast<int>(solution.row_value.size()) ? solution.row_value[i] : 0.0; };
    if (pretty) {
        fprintf(file, "\n                                            Cost ranging\nColumn Status  DownObj    Down        "
                      "          Value                 Up         UpObj      Name\n");
    } else {
        fprintf(file, "\n# Cost ranging\n");
    }
    // The middle figure of the pretty table is the cost as the user gave it, so it can be compared
    // directly with both ends, whose signs were already set for the sense of the LP.
    for (int i = 0; i < lp.num_col_; i++) {
        if (pretty) {
            fprintf(file, "%6d   %4s  %-10.4g %-10.4g            %-10.4g            %-10.4g %-10.4g %-s\n", i,
                    colStatus(i).c_str(), ranging.col_cost_dn.objective_[i], ranging.col_cost_dn.value_[i],
                    lp.col_cost_[i], ranging.col_cost_up.value_[i], ranging.col_cost_up.objective_[i],
                    colName(i).c_str());
        } else {
            fprintf(file, "%-s %s %s %s %s\n", colName(i).c_str(), num(ranging.col_cost_dn.objective_[i]).c_str(),
                    num(ranging.col_cost_dn.value_[i]).c_str(), num(ranging.col_cost_up.value_[i]).c_str(),
                    num(ranging.col_cost_up.objective_[i]).c_str());
        }
    }
    if (pretty) {
        fprintf(file, "\n                                            Bound ranging\nColumn Status  DownObj    Down       "
                      "Lower      Value      Upper      Up         UpObj      Name\n");
    } else {
        fprintf(file, "\n# Bound ranging\n# Columns\n");
    }
    for (int i = 0; i < lp.num_col_; i++) {
        if (pretty) {
            fprintf(file, "%6d   %4s  %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-s\n", i,
                    colStatus(i).c_str(), ranging.col_bound_dn.objective_[i], ranging.col_bound_dn.value_[i],
                    lp.col_lower_[i], colValue(i), lp.col_upper_[i], ranging.col_bound_up.value_[i],
                    ranging.col_bound_up.objective_[i], colName(i).c_str());
        } else {
            fprintf(file, "%-s %s %s %s %s\n", colName(i).c_str(), num(ranging.col_bound_dn.objective_[i]).c_str(),
                    num(ranging.col_bound_dn.value_[i]).c_str(), num(ranging.col_bound_up.value_[i]).c_str(),
                    num(ranging.col_bound_up.objective_[i]).c_str());
        }
    }
    if (pretty) {
        fprintf(file, "                                            Bound ranging\n   Row Status  DownObj    Down       "
                      "Lower      Value      Upper      Up         UpObj      Name\n");
    } else {
        fprintf(file, "# Rows\n");
    }
    // The row records were cut out and negated when they were filled, so they are indexed from 0
    // and stand in the same units as the row bounds printed beside them.
    for (int i = 0; i < lp.num_row_; i++) {
        if (pretty) {
            fprintf(file, "%6d   %4s  %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-10.4g %-s\n", i,
                    rowStatus(i).c_str(), ranging.row_bound_dn.objective_[i], ranging.row_bound_dn.value_[i],
                    lp.row_lower_[i], rowValue(i), lp.row_upper_[i], ranging.row_bound_up.value_[i],
                    ranging.row_bound_up.objective_[i], rowName(i).c_str());
        } else {
            fprintf(file, "%-s %s %s %s %s\n", rowName(i).c_str(), num(ranging.row_bound_dn.objective_[i]).c_str(),
                    num(ranging.row_bound_dn.value_[i]).c_str(), num(ranging.row_bound_up.value_[i]).c_str(),
                    num(ranging.row_bound_up.objective_[i]).c_str());
        }
    }
}
