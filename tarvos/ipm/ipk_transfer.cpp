/*
 * Turns an engine LP into the form the interior-point solver loads, and turns the solver's
 * interior or basic answer back into the engine's solution and basis. Free rows are left out of
 * that form and every boxed row gains a column behind the LP's own, so solver row and column
 * numbers differ from those of the LP. No map is kept: both return paths rebuild the numbering by
 * walking the rows in ascending order with the same classifier. The row bounds must therefore stay
 * unchanged between the two directions, and a change of numbering must be made in all of them.
 * Costs go in multiplied by the sense, so duals come back in minimisation signs and are negated
 * last for a maximising LP.
 */
#include "tarvos/ipm/ipk_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_text.h"

namespace {

// Decides a row's place in the solver form: a free row is dropped, a one-sided or equality row
// keeps its bound as right-hand side, and a boxed row also needs a slack column.
enum class RowClass { kFree, kLower, kUpper, kEquality, kBoxed, kCrossed };

// Bounds at or beyond kHgInf in size count as infinite. These tests come first, so the comparisons
// of l with u below see only bounds that are not infinite in their own direction.
RowClass rowClass(double l, double u) {
    const bool lower_inf = l <= -kHgInf, upper_inf = u >= kHgInf;
    if (lower_inf && upper_inf) return RowClass::kFree;
    if (upper_inf) return RowClass::kLower;
    if (lower_inf) return RowClass::kUpper;
    if (l == u) return RowClass::kEquality;
    if (l < u) return RowClass::kBoxed;
    return RowClass::kCrossed;
}

}  // namespace

// Boxed rows become equalities with a slack column that carries the row bounds. With two columns,
// 2 <= x0 + x1 <= 5 turns into x0 + x1 - x2 = 0 with 2 <= x2 <= 5, so x2 equals the row activity.
// Whatever the input held before is replaced.
void lpToIpkInput(const HgLp& lp, IpkInput& input) {
    const int32_t n = lp.num_col_, m = lp.num_row_;
    // boxed_rows stays in ascending row order, which fixes that its entry b owns column n + b.
    // row_map keeps -1 for free rows and otherwise gives the solver row.
    std::vector<int32_t> boxed_rows, row_map(m, -1);
    int32_t num_free = 0;
    for (int32_t i = 0; i < m; ++i) {
        const RowClass c = rowClass(lp.row_lower_[i], lp.row_upper_[i]);
        if (c == RowClass::kBoxed) boxed_rows.push_back(i);
        if (c == RowClass::kFree) ++num_free;
    }
    input.rhs.clear();
    input.constraint_type.clear();
    input.rhs.reserve(m - num_free);
    input.constraint_type.reserve(m - num_free);
    int32_t k = 0;
    for (int32_t i = 0; i < m; ++i) {
        const double l = lp.row_lower_[i], u = lp.row_upper_[i];
        switch (rowClass(l, u)) {
            case RowClass::kFree:
                // Continues the row loop, not just the switch, so k does not advance and the
                // remaining rows are numbered without gaps.
                continue;
            case RowClass::kLower:
                input.rhs.push_back(l);
                input.constraint_type.push_back('>');
                break;
            case RowClass::kUpper:
                input.rhs.push_back(u);
                input.constraint_type.push_back('<');
                break;
            case RowClass::kEquality:
                input.rhs.push_back(u);
                input.constraint_type.push_back('=');
                break;
            case RowClass::kBoxed:
            case RowClass::kCrossed:
                input.rhs.push_back(0.0);
                input.constraint_type.push_back('=');
                break;
        }
        row_map[i] = k++;
    }
    input.num_row = m - num_free;
    const int32_t num_boxed = static_cast<int32_t>(boxed_rows.size());
    input.num_col = n + num_boxed;

    const std::vector<int>& start = lp.a_matrix_.start_;
    const std::vector<int>& index = lp.a_matrix_.index_;
    const std::vector<double>& value = lp.a_matrix_.value_;
    // Column pointers are running sums of the entry counts. Two LP columns with 2 and 0 kept
    // entries and one slack give 0, 2, 2, 3.
    input.col_ptr.assign(input.num_col + 1, 0);
    for (int32_t j = 0; j < n; ++j) {
        int32_t count = 0;
        // Entries in free rows are not counted. The fill loop further down has to skip exactly the
        // same ones, or the pointers would no longer match the entries.
        for (int p = start[j]; p < start[j + 1]; ++p) count += row_map[index[p]] >= 0;
        input.col_ptr[j + 1] = input.col_ptr[j] + count;
    }
    // A slack column has a single entry, in its own row.
    for (int32_t b = 0; b < num_boxed; ++b) input.col_ptr[n + b + 1] = input.col_ptr[n + b] + 1;
    const int32_t nnz = input.col_ptr[input.num_col];
    input.row_index.clear();
    input.value.clear();
    input.row_index.reserve(nnz);
    input.value.reserve(nnz);
    for (int32_t j = 0; j < n; ++j)
        for (int p = start[j]; p < start[j + 1]; ++p) {
            const int32_t r = row_map[index[p]];
            if (r < 0) continue;
            input.row_index.push_back(r);
            input.value.push_back(value[p]);
        }
    // Slack entries follow all LP columns, in the order in which the pointers were laid out. The
    // coefficient -1 with right-hand side 0 makes the slack equal to the activity.
    for (int32_t i : boxed_rows) {
        input.row_index.push_back(row_map[i]);
        input.value.push_back(-1.0);
    }

    input.col_lower.assign(lp.col_lower_.begin(), lp.col_lower_.begin() + n);
    input.col_upper.assign(lp.col_upper_.begin(), lp.col_upper_.begin() + n);
    // The row's range moves to the slack's bounds; the equality row itself no longer knows it.
    for (int32_t i : boxed_rows) {
        input.col_lower.push_back(lp.row_lower_[i]);
        input.col_upper.push_back(lp.row_upper_[i]);
    }
    // The integer value of the sense is the factor on offset and costs, so the numeric values of
    // the enumeration matter here. Slack columns keep cost zero, which later makes their reduced
    // cost equal to the row dual.
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    input.offset = sense * lp.offset_;
    input.cost.assign(input.num_col, 0.0);
    for (int32_t j = 0; j < n; ++j) input.cost[j] = sense * lp.col_cost_[j];
}

// Hands the arrays over as they stand and returns the status of LoadModel unchanged.
int loadIpkInput(ipk::LpSolver& solver, const IpkInput& input) {
    // The loader refuses null arrays, and an empty vector may hand out a null
    // pointer: a matrix without entries (every row that is left has none) or
    // an LP without rows passes a pointer to a dummy element instead, which
    // the loader never reads.
    static const int32_t no_index = 0;
    static const double no_value = 0.0;
    static const char no_type = '=';
    // The dummies are static, so these lambdas can return their addresses without capturing
    // anything and the pointers stay good after the lambda returns.
    auto indices = [](const std::vector<int32_t>& v) { return v.empty() ? &no_index : v.data(); };
    auto values = [](const std::vector<double>& v) { return v.empty() ? &no_value : v.data(); };
    return solver.LoadModel(input.num_row, input.num_col, indices(input.col_ptr), indices(input.row_index),
                            values(input.value), values(input.rhs),
                            input.constraint_type.empty() ? &no_type : input.constraint_type.data(), input.offset,
                            values(input.cost), values(input.col_lower), values(input.col_upper));
}

// num_col and num_row are the solver's sizes, slack columns included and free rows excluded,
// because the solver writes whole arrays of its own form.
void transferIpkInteriorSolution(const HgOptions& options, const HgLp& lp, int32_t num_col,
                                 int32_t num_row, const std::vector<double>& rhs,
                                 const ipk::LpSolver& solver, HgModelStatus model_status,
                                 HgSolution& solution) {
    std::vector<double> x(num_col, 0.0), xl(num_col, 0.0), xu(num_col, 0.0), zl(num_col, 0.0),
        zu(num_col, 0.0), s(num_row, 0.0), y(num_row, 0.0);
    // xl and xu are fetched with the rest but not passed on; the conversion works with x and the
    // LP's own bounds.
    solver.GetInteriorSolution(x.data(), xl.data(), xu.data(), s.data(), y.data(), zl.data(),
                               zu.data());
    ipkSolutionToHgSolution(options, lp, rhs, x, s, y, zl, zu, model_status, solution);
}

// Copies the interior point back, measures how far it is from satisfying the LP's equations and,
// for an optimal model status only, cleans up pairs of value and dual that do not fit together.
// The residual norms are only logged; the result is kOk whatever their size.
HgStatus ipkSolutionToHgSolution(const HgOptions& options, const HgLp& lp,
                                 const std::vector<double>& rhs, const std::vector<double>& x,
                                 const std::vector<double>& s, const std::vector<double>& y,
                                 const std::vector<double>& zl, const std::vector<double>& zu,
                                 HgModelStatus model_status, HgSolution& solution) {
    const HgLogOptions& log = options.log_options;
    const int n = lp.num_col_, m = lp.num_row_;
    const std::vector<int>& start = lp.a_matrix_.start_;
    const std::vector<int>& index = lp.a_matrix_.index_;
    const std::vector<double>& value = lp.a_matrix_.value_;
    solution.col_value.resize(n);
    solution.col_dual.resize(n);
    solution.row_value.resize(m);
    solution.row_dual.resize(m);

    // solver row of every LP row, -1 for a free row
    std::vector<int> solver_row(m, -1);
    // Must number the rows as lpToIpkInput did: k advances on every row that is not free.
    for (int i = 0, k = 0; i < m; ++i)
        if (rowClass(lp.row_lower_[i], lp.row_upper_[i]) != RowClass::kFree) solver_row[i] = k++;

    // Activities are recomputed from the column values because free rows have no solver value, and
    // for the other rows they serve as a check on the value the solver gives.
    std::vector<double> activity(m, 0.0);
    double max_dual_residual = 0.0;
    for (int j = 0; j < n; ++j) {
        solution.col_value[j] = x[j];
        // One signed dual replaces the two bound duals: positive presses against the lower bound,
        // negative against the upper.
        solution.col_dual[j] = zl[j] - zu[j];
        double residual = lp.col_cost_[j];
        for (int p = start[j]; p < start[j + 1]; ++p) {
            activity[index[p]] += x[j] * value[p];
            const int k = solver_row[index[p]];
            if (k >= 0) residual -= y[k] * value[p];
        }
        residual -= zl[j] - zu[j];
        max_dual_residual = std::max(max_dual_residual, std::fabs(residual));
    }
    double max_row_delta = 0.0;
    // i runs over LP rows, k over solver rows and b over boxed rows. A free row advances neither k
    // nor b.
    for (int i = 0, k = 0, b = 0; i < m; ++i) {
        const double l = lp.row_lower_[i], u = lp.row_upper_[i];
        const RowClass c = rowClass(l, u);
        if (c == RowClass::kFree) {
            solution.row_value[i] = activity[i];
            solution.row_dual[i] = 0.0;
            continue;
        }
        if (c == RowClass::kBoxed) {
            const int slack = n + b;
            solution.row_value[i] = x[slack];
            // The dual of the equality row, which the slack column's dual
            // equals up to its dual residual: the reduced costs of the
            // other columns are c - A'y with this y, and a residual of 1e-12
            // beside entries 1e5 would leave them 1e-7 off.
            solution.row_dual[i] = y[k];
            ++b;
        } else {
            // The solver's row slack satisfies activity + s = rhs. A '>' row with rhs 4 and s =
            // -1.5 has activity 5.5.
            solution.row_value[i] = rhs[k] - s[k];
            solution.row_dual[i] = y[k];
        }
        ++k;
        max_row_delta = std::max(max_row_delta, std::fabs(solution.row_value[i] - activity[i]));
    }
    hgDevLog(log, HgLogType::kInfo,
             "ipkSolutionToHgSolution: Norm of dual residual values is %10.4g\n",
             max_dual_residual);
    hgDevLog(log, HgLogType::kInfo,
             "ipkSolutionToHgSolution: Norm of delta     row values is %10.4g\n", max_row_delta);

    if (model_status == HgModelStatus::kOptimal) {
        const double ptol = options.primal_feasibility_tolerance;
        const double dtol = options.dual_feasibility_tolerance;
        int num_primal[2] = {0, 0}, num_dual[2] = {0, 0};
        double max_primal_change[2] = {0, 0}, max_dual_change[2] = {0, 0};
        double max_new_value = 0.0;
        // Works on one value and its dual in place; kind 0 counts columns and kind 1 rows. For a
        // value off both bounds the smaller of dual and distance to the nearer bound gives way.
        // With bounds [0, 10], v = 0.001 and d = 0.5 the value becomes 0, while v = 3 and d = 1e-5
        // keeps the value and clears the dual.
        auto truncate = [&](int kind, double l, double u, double& v, double& d) {
            // A fixed value accepts a dual of either sign, so nothing needs to change.
            if (l >= u) return;
            const bool at_lower = v <= l + ptol, at_upper = v >= u - ptol;
            // A range so narrow that both bounds are within tolerance is treated like a fixed
            // value.
            if (at_lower && at_upper) return;
            // At the lower bound only a negative dual is wrong, at the upper only a positive one,
            // and between the bounds any nonzero dual is.
            const double dual_infeasibility = at_lower ? -d : at_upper ? d : std::fabs(d);
            if (dual_infeasibility <= dtol) return;
            // Inside the bounds both differences are negative and the larger one belongs to the
            // nearer bound. For v = 3 in [0, 10] they are -7 and -3, giving distance 3. If both
            // bounds are infinite so is the distance, and the dual is cleared instead.
            const double primal_distance = std::fabs(std::max(v - u, l - v));
            if (dual_infeasibility > primal_distance) {
                const double new_v = d > 0 ? l : u;
                max_primal_change[kind] = std::max(max_primal_change[kind], std::fabs(new_v - v));
                max_new_value = std::max(max_new_value, std::fabs(new_v));
                v = new_v;
                ++num_primal[kind];
            } else {
                // The zero keeps the sign of the dual it replaces, which is negative in the first
                // case and positive in the second. Comparisons treat both zeros alike.
                double new_d;
                if (at_lower)
                    new_d = -0.0;
                else if (at_upper)
                    new_d = 0.0;
                else
                    new_d = d > 0 ? 0.0 : -0.0;
                max_dual_change[kind] = std::max(max_dual_change[kind], std::fabs(new_d - d));
                d = new_d;
                ++num_dual[kind];
            }
        };
        for (int j = 0; j < n; ++j)
            truncate(0, lp.col_lower_[j], lp.col_upper_[j], solution.col_value[j],
                     solution.col_dual[j]);
        // Row values are adjusted on their own, without touching the columns, so they may drift
        // from the activities. Free rows pass unchanged since their dual is zero.
        for (int i = 0; i < m; ++i)
            truncate(1, lp.row_lower_[i], lp.row_upper_[i], solution.row_value[i],
                     solution.row_dual[i]);
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Norm of %6d col  primal truncations is %10.4g\n",
                 num_primal[0], max_primal_change[0]);
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Norm of %6d row  primal truncations is %10.4g\n",
                 num_primal[1], max_primal_change[1]);
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Norm of %6d col    dual truncations is %10.4g\n",
                 num_dual[0], max_dual_change[0]);
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Norm of %6d row    dual truncations is %10.4g\n",
                 num_dual[1], max_dual_change[1]);

        // Both residuals are measured again from the adjusted values, as the changes above can
        // disturb the primal and the dual equations. Without the reset the old activities would be
        // added in.
        std::fill(activity.begin(), activity.end(), 0.0);
        double max_col_residual = 0.0;
        for (int j = 0; j < n; ++j) {
            double residual = lp.col_cost_[j] - solution.col_dual[j];
            for (int p = start[j]; p < start[j + 1]; ++p) {
                activity[index[p]] += solution.col_value[j] * value[p];
                residual -= solution.row_dual[index[p]] * value[p];
            }
            max_col_residual = std::max(max_col_residual, std::fabs(residual));
        }
        double max_primal_residual = 0.0;
        for (int i = 0; i < m; ++i)
            max_primal_residual =
                std::max(max_primal_residual, std::fabs(activity[i] - solution.row_value[i]));
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Final norm of primal residual values is %10.4g\n",
                 max_primal_residual);
        hgDevLog(log, HgLogType::kInfo,
                 "ipkSolutionToHgSolution: Final norm of dual   residual values is %10.4g\n",
                 max_col_residual);
        // Goes straight to stdout instead of through the log options, and alters nothing in the
        // solution.
        if (max_new_value > 1e25)
            tarvo::text::fprint(stdout,
                   "ipkSolutionToHgSolution: Excessive corrected |primal value| is %10.4g\n",
                   max_new_value);
    }
    // Has to come after the truncation, whose sign tests assume minimisation.
    if (lp.sense_ == ObjSense::kMaximize) {
        for (double& d : solution.col_dual) d = -d;
        for (double& d : solution.row_dual) d = -d;
    }
    solution.value_valid = true;
    solution.dual_valid = true;
    return HgStatus::kOk;
}

// Maps the solver's basic solution and statuses to the LP. Returns 0, or -1 at the first status or
// constraint type it does not know; by then the vectors are partly overwritten and the valid flags
// have not been set here. Column arrays must cover the slack columns too.
int convertIpkBasicSolution(const HgLogOptions& log_options, const HgLp& lp,
                            const std::vector<double>& rhs,
                            const std::vector<char>& constraint_type,
                            const IpkBasicSolution& ipk_solution, HgBasis& basis,
                            HgSolution& solution) {
    const int n = lp.num_col_, m = lp.num_row_;
    const std::vector<double>& x = ipk_solution.ipk_col_value;
    const std::vector<double>& s = ipk_solution.ipk_row_value;
    const std::vector<double>& z = ipk_solution.ipk_col_dual;
    const std::vector<double>& y = ipk_solution.ipk_row_dual;
    const std::vector<int32_t>& col_status = ipk_solution.ipk_col_status;
    const std::vector<int32_t>& row_status = ipk_solution.ipk_row_status;
    solution.col_value.resize(n);
    solution.col_dual.resize(n);
    solution.row_value.resize(m);
    solution.row_dual.resize(m);
    basis.col_status.resize(n);
    basis.row_status.resize(m);

    // Fewer solver rows than LP rows means free rows were dropped. Only then are activities
    // needed, and otherwise the vector stays empty and must not be indexed.
    const bool keep_activity = ipk_solution.num_row < m;
    std::vector<double> activity(keep_activity ? m : 0, 0.0);
    const std::vector<int>& start = lp.a_matrix_.start_;
    for (int j = 0; j < n; ++j) {
        // Column codes are 0 for basic, -1 at lower, -2 at upper and -3 for nonbasic without a
        // bound to sit at.
        switch (col_status[j]) {
            case 0:
                basis.col_status[j] = HgBasisStatus::kBasic;
                break;
            case -1:
                basis.col_status[j] = HgBasisStatus::kLower;
                break;
            case -2:
                basis.col_status[j] = HgBasisStatus::kUpper;
                break;
            case -3:
                basis.col_status[j] = HgBasisStatus::kZero;
                break;
            default:
                hgDevLog(log_options, HgLogType::kError,
                         "Error in IPK conversion: Unrecognised value ipk_col_status[%2d] = %d\n",
                         j, col_status[j]);
                hgDevLog(log_options, HgLogType::kError, "Bounds [%11.4g, %11.4g]\n",
                         lp.col_lower_[j], lp.col_upper_[j]);
                hgDevLog(log_options, HgLogType::kError,
                         "Col %2d ipk_col_status[%2d] = %2d; x[%2d] = %11.4g; z[%2d] = %11.4g\n",
                         j, j, col_status[j], j, x[j], j, z[j]);
                hgUserLog(log_options, HgLogType::kError,
                          "Unrecognised ipk_col_status value from IPK\n");
                return -1;
        }
        solution.col_value[j] = x[j];
        // A basic column gets an exact zero, whatever small remainder the solver left in z.
        solution.col_dual[j] = col_status[j] == 0 ? 0.0 : z[j];
        if (keep_activity)
            for (int p = start[j]; p < start[j + 1]; ++p)
                activity[lp.a_matrix_.index_[p]] += lp.a_matrix_.value_[p] * x[j];
    }

    int num_boxed = 0, num_boxed_basic = 0, num_boxed_basic_slack = 0;
    // Returns -1 so that a caller can log and leave in one statement.
    auto row_failure = [&](int i, int k) {
        hgDevLog(log_options, HgLogType::kError, "Bounds [%11.4g, %11.4g]\n", lp.row_lower_[i],
                 lp.row_upper_[i]);
        hgDevLog(log_options, HgLogType::kError,
                 "Row %2d ipk_row_status[%2d] = %2d; s[%2d] = %11.4g; y[%2d] = %11.4g\n", i, k,
                 row_status[k], k, s[k], k, y[k]);
        hgUserLog(log_options, HgLogType::kError, "Unrecognised ipk_row_status value from IPK\n");
        return -1;
    };
    // slack starts behind the LP's columns and moves only on boxed rows, matching the order in
    // which lpToIpkInput appended them.
    for (int i = 0, k = 0, slack = n; i < m; ++i) {
        const double l = lp.row_lower_[i], u = lp.row_upper_[i];
        const RowClass c = rowClass(l, u);
        // A dropped row is made basic, which keeps the basis at m members: one for each solver row
        // plus one for each free row.
        if (c == RowClass::kFree) {
            basis.row_status[i] = HgBasisStatus::kBasic;
            solution.row_value[i] = keep_activity ? activity[i] : 0.0;
            solution.row_dual[i] = 0.0;
            continue;
        }
        // One LP row stands for a solver row and its slack column here, and is basic if either of
        // them is. Both cannot be in a nonsingular basis, as their columns are multiples of the
        // same unit vector.
        if (c == RowClass::kBoxed) {
            const double xs = x[slack], zs = z[slack];
            if (row_status[k] == 0) {
                basis.row_status[i] = HgBasisStatus::kBasic;
                solution.row_value[i] = xs;
                solution.row_dual[i] = 0.0;
                ++num_boxed_basic;
            } else {
                switch (col_status[slack]) {
                    case 0:
                        basis.row_status[i] = HgBasisStatus::kBasic;
                        solution.row_value[i] = xs;
                        solution.row_dual[i] = 0.0;
                        ++num_boxed_basic_slack;
                        break;
                    case -1:
                        basis.row_status[i] = HgBasisStatus::kLower;
                        solution.row_value[i] = xs;
                        // The slack's reduced cost serves as the row dual: with cost 0 and the
                        // single entry -1 it is 0 - (-1) * y = y, so no sign change is needed.
                        solution.row_dual[i] = zs;
                        break;
                    case -2:
                        basis.row_status[i] = HgBasisStatus::kUpper;
                        solution.row_value[i] = xs;
                        solution.row_dual[i] = zs;
                        break;
                    // Code -3, accepted for LP columns, ends here as well: the slack of a boxed
                    // row has two finite bounds to rest on.
                    default:
                        hgDevLog(log_options, HgLogType::kError,
                                 "Error in IPK conversion: Row %2d (IPK row %2d) has unrecognised "
                                 "value ipk_col_status[%2d] = %d\n",
                                 i, k, slack, col_status[slack]);
                        return row_failure(i, k);
                }
            }
            ++num_boxed;
            ++k;
            ++slack;
            continue;
        }
        solution.row_value[i] = rhs[k] - s[k];
        if (row_status[k] == 0) {
            basis.row_status[i] = HgBasisStatus::kBasic;
            solution.row_dual[i] = 0.0;
        } else {
            solution.row_dual[i] = y[k];
            switch (constraint_type[k]) {
                case '>':
                    basis.row_status[i] = HgBasisStatus::kLower;
                    break;
                case '<':
                    basis.row_status[i] = HgBasisStatus::kUpper;
                    break;
                // Both bounds of an equality are the same number, so the sign of the dual picks
                // the side: y = -2 gives upper, y = 0 gives lower. This reads y before the
                // negation for maximising.
                case '=':
                    basis.row_status[i] = y[k] >= 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
                    break;
                default:
                    hgDevLog(log_options, HgLogType::kError,
                             "Error in IPK conversion: Row %2d: cannot handle constraint_type[%2d] = "
                             "%d\n",
                             i, k, constraint_type[k]);
                    return row_failure(i, k);
            }
        }
        ++k;
    }
    // Statuses stay as they are; only the duals return to the sign of the LP's own objective.
    if (lp.sense_ == ObjSense::kMaximize) {
        for (double& d : solution.col_dual) d = -d;
        for (double& d : solution.row_dual) d = -d;
    }
    if (num_boxed > 0)
        hgDevLog(log_options, HgLogType::kInfo,
                 "Of %d boxed rows: %d are basic and %d have basic slacks\n", num_boxed,
                 num_boxed_basic, num_boxed_basic_slack);
    // Reached only when every status was recognised, so the flags never mark a half-converted
    // basis as valid.
    solution.value_valid = true;
    solution.dual_valid = true;
    basis.valid = true;
    basis.usable = true;
    return 0;
}
