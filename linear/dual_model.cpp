#include "linear/dual_model.h"

#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;
using lp::infinity;
using lp::zero_tolerance;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr double kPrimalTol = 1e-7;   // absolute part of the bound-violation test
constexpr double kRelTol = 1e-9;      // relative part of the bound-violation test
constexpr double kPivotTol = 1e-7;    // smallest pivot-row entry that may enter
constexpr double kTieWindow = 1e-12;  // ratio window in which the larger pivot wins
}  // namespace

bool dual_model::dual_init_memory(std::size_t rows, std::size_t columns, const basis_ptr& shared) {
    if (!init_memory(rows, columns, true)) return false;
    if (shared) {
        basis = shared;
    } else {
        basis = std::make_shared<lp::multi_basis_t<double>>();
        basis->reset(rows);
    }
    nonbasic.resize(columns);
    for (std::size_t k = 0; k < columns; ++k) nonbasic[k] = k;
    basic.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) basic[i] = columns + i;
    rhs.assign(rows, 0.0);
    shift.assign(columns + rows, 0.0);
    negated.assign(columns + rows, 0);
    primal_tol.clear();
    delta = theta = 0;
    work_.assign(rows, 0.0);
    return true;
}

bool dual_model::assign_from(const lp::lp_model& model) {
    if (!dual_init_memory(model.row_count(), model.column_count(), nullptr)) {
        ZK_LOG(level_type::error, kCat, "zk::linear::dual_model::assign_from", "Unable to initialization Dual model");
        return false;
    }
    copy_values_from(model);
    reduced_costs.clear();
    rho.clear();
    pivot_row.clear();
    pivot_column.clear();
    leaving_position = entering_position = leaving_variable = entering_variable = none;
    return true;
}

void dual_model::build_standard_form() {
    const std::size_t nn = n(), mm = m();
    if (maximize)
        for (double& c : objective) c = -c;
    for (std::size_t r = 0; r < mm; ++r) {
        lower[nn + r] = row_lower[r];
        upper[nn + r] = row_upper[r];
    }
    for (std::size_t j = 0; j < nn + mm; ++j) {
        if (lower[j] == -infinity && upper[j] < infinity) {
            objective[j] = -objective[j];
            lower[j] = -upper[j];
            upper[j] = infinity;
            negated[j] = 1;
            if (j < nn) {
                for (auto& e : matrix.columns[j]) e.value = -e.value;
            } else {
                for (const auto& it : matrix.rows[j - nn]) {
                    auto& e = matrix.columns[it.column][it.k];
                    e.value = -e.value;
                }
            }
        }
    }
    for (auto& col : matrix.columns)
        for (auto& e : col) e.value = -e.value;
    for (std::size_t j = 0; j < nn + mm; ++j) {
        const double l = lower[j], u = upper[j];
        double s;
        if (l == u) {
            s = l;
            lower[j] = upper[j] = 0;
        } else if (std::isfinite(l) && l != 0 && std::isfinite(u)) {
            s = l;
            lower[j] = 0;
            upper[j] = u - l;
        } else if (std::isfinite(l) && l != 0 && u == infinity) {
            s = l;
            lower[j] = 0;
        } else {
            continue;
        }
        if (!std::isfinite(s) || s == 0) {
            shift[j] = std::isfinite(s) ? s : 0;
            continue;
        }
        shift[j] = s;
        if (j < nn) {
            for (const auto& e : matrix.columns[j]) rhs[e.row] -= s * e.value;
        } else {
            rhs[j - nn] -= s;
        }
    }
}

void dual_model::column_dense(std::size_t j, std::vector<double>& out) const {
    std::fill(out.begin(), out.end(), 0.0);
    const std::size_t nn = n();
    if (j < nn) {
        for (const auto& e : matrix.columns[j]) out[e.row] = e.value;
    } else {
        out[j - nn] = 1.0;
    }
}

double dual_model::column_dot(std::size_t j, const std::vector<double>& v) const {
    const std::size_t nn = n();
    if (j >= nn) return v[j - nn];
    double s = 0;
    for (const auto& e : matrix.columns[j]) s += v[e.row] * e.value;
    return s;
}

void dual_model::compute_reduced_costs() {
    const std::size_t nn = n(), mm = m();
    std::vector<double>& y = work_;
    y.resize(mm);
    for (std::size_t i = 0; i < mm; ++i) y[i] = objective[basic[i]];
    basis->solve_row(y);
    reduced_costs.resize(nn);
    for (std::size_t k = 0; k < nn; ++k) reduced_costs[k] = objective[nonbasic[k]] - column_dot(nonbasic[k], y);
}

void dual_model::recompute_basic_values() {
    const std::size_t nn = n(), mm = m();
    std::vector<double> v(rhs);
    for (std::size_t k = 0; k < nn; ++k) {
        const double xk = x[k];
        if (xk == 0) continue;
        const std::size_t j = nonbasic[k];
        if (j < nn) {
            for (const auto& e : matrix.columns[j]) v[e.row] -= xk * e.value;
        } else {
            v[j - nn] -= xk;
        }
    }
    basis->solve_column(v);
    for (std::size_t i = 0; i < mm; ++i) x[nn + i] = v[i];
    double s = 0;
    for (std::size_t k = 0; k < nn; ++k) s += objective[nonbasic[k]] * x[k];
    for (std::size_t i = 0; i < mm; ++i) s += objective[basic[i]] * x[nn + i];
    z = s + objective_constant;
}

bool dual_model::compute_primal_values() {
    if (!basis) return false;
    compute_reduced_costs();
    const std::size_t nn = n(), mm = m();
    x.assign(nn + mm, 0.0);
    for (std::size_t k = 0; k < nn; ++k) {
        const std::size_t j = nonbasic[k];
        if (std::isfinite(lower[j]) && std::isfinite(upper[j])) {
            if (reduced_costs[k] > 1e-12) x[k] = lower[j];
            else if (reduced_costs[k] <= -1e-12) x[k] = upper[j];
        }
    }
    recompute_basic_values();
    return true;
}

bool dual_model::compute_pivot_row(std::vector<double>& out, const std::vector<double>& v) const {
    const std::size_t nn = n();
    out.resize(nn);
    for (std::size_t k = 0; k < nn; ++k) out[k] = column_dot(nonbasic[k], v);
    return !out.empty();
}

bool dual_model::choose_leaving_row() {
    delta = infinity;
    leaving_position = leaving_variable = none;
    bool feasible = true;
    std::uint64_t drawn = 0;
    const std::size_t nn = n(), mm = m();
    for (std::size_t i = 0; i < mm; ++i) {
        const std::size_t j = basic[i];
        const double l = lower[j], u = upper[j], v = x[nn + i];
        const double tol = primal_tol.empty() ? kPrimalTol : primal_tol[j];
        double violation;
        if (v < l - tol - kRelTol * std::fabs(l)) violation = v - l;
        else if (v > u + tol + kRelTol * std::fabs(u)) violation = v - u;
        else continue;
        feasible = false;
        if (stall_draw) {
            // Reservoir draw among the violated rows.
            ++drawn;
            stall_draw ^= stall_draw << 13;
            stall_draw ^= stall_draw >> 7;
            stall_draw ^= stall_draw << 17;
            if (stall_draw % drawn == 0) {
                delta = violation;
                leaving_position = i;
                leaving_variable = j;
            }
            continue;
        }
        if (violation < delta) {
            delta = violation;
            leaving_position = i;
            leaving_variable = j;
        }
    }
    return feasible;
}

bool dual_model::choose_entering_column() {
    // A row that no pivot-row entry above the pivot tolerance can move back
    // within its bounds proves the dual unbounded only if no smaller entry can
    // either: beside entries of 7e6 the only one that moved a row was 3e-7 of
    // a column (after scaling still below 1e-7), and a feasible LP was
    // answered infeasible. Before that claim the entries down to the rounding
    // level of the row are tried.
    weak_unbound = false;
    if (!choose_entering_column(kPivotTol)) return false;
    double row_max = 0;
    for (std::size_t k = 0; k < n() && k < pivot_row.size(); ++k) row_max = std::max(row_max, std::fabs(pivot_row[k]));
    const double fine = std::max(1e-14 * row_max, 1e-13);
    if (fine < kPivotTol && !choose_entering_column(fine)) return false;
    // Last, each entry against its own rounding: rho' a_k sums terms |rho_i a_ik|, and
    // only an entry within 1e-14 of that sum can be rounding. Through a chain of
    // entries (3e-7 beside 7e6 in one row, 1e7 in the next) the one entry that moves
    // an equation back was -4.3e-14, exact to its last places but below 1e-14 of the
    // row's largest entry (2.5e6), and a feasible, unbounded LP was answered infeasible.
    // Pivots on such entries cycled; an entry found here only leaves the row's claim
    // unproven (weak_unbound), which the caller reports instead of an answer.
    const std::size_t nn = n(), mm = m();
    if (rho.size() != mm || pivot_row.size() < nn) return true;
    std::vector<double> noise(nn, 0.0);
    for (std::size_t k = 0; k < nn; ++k) {
        const std::size_t j = nonbasic[k];
        double terms = 0;
        if (j < nn) {
            for (const auto& e : matrix.columns[j]) terms += std::fabs(rho[e.row] * e.value);
        } else {
            terms = std::fabs(rho[j - nn]);
        }
        noise[k] = std::max(1e-14 * terms, 1e-300);
    }
    if (!choose_entering_column(fine, &noise)) {
        weak_unbound = true;
        entering_position = entering_variable = none;
        theta = 0;
    }
    return true;
}

bool dual_model::choose_entering_column(double pivot_tol) { return choose_entering_column(pivot_tol, nullptr); }

bool dual_model::choose_entering_column(double pivot_tol, const std::vector<double>* noise) {
    theta = 0;
    entering_position = entering_variable = none;
    double best = infinity, best_alpha = 0;
    bool none_found = true;
    const std::size_t nn = n();
    const std::size_t r = leaving_variable;
    const double lr = lower[r], ur = upper[r], xp = x[nn + leaving_position];
    const bool below = xp < lr, above = xp > ur;
    for (std::size_t k = 0; k < nn; ++k) {
        const std::size_t j = nonbasic[k];
        const double lj = lower[j], uj = upper[j];
        if (lj == uj) continue;
        const double alpha = pivot_row[k];
        if (noise) pivot_tol = (*noise)[k];
        if (std::fabs(alpha) <= (noise ? pivot_tol : zero_tolerance)) continue;
        const double xk = x[k];
        // A nonbasic value strictly between its bounds may move either way, as
        // a free column does: phase one boxes a free column and leaves it at 0
        // while its reduced cost is 0, and asked to sit at a bound it never
        // entered, so phase one ended with it dual infeasible for the model.
        const bool free = (lj == -infinity && uj == infinity) || (xk > lj && xk < uj);
        bool eligible = free;
        if (!eligible) {
            if (below) eligible = (xk == lj && alpha < -pivot_tol) || (xk == uj && alpha > pivot_tol);
            else if (above) eligible = (xk == lj && alpha > pivot_tol) || (xk == uj && alpha < -pivot_tol);
        }
        if (!eligible) continue;
        const double ratio = reduced_costs[k] / alpha;
        const double a = std::fabs(ratio);
        bool take = a < best;
        if (!take && a >= best && a <= best + kTieWindow && std::fabs(alpha) > best_alpha) take = true;
        if (take) {
            theta = ratio;
            entering_position = k;
            entering_variable = j;
            best = a;
            best_alpha = std::fabs(alpha);
            none_found = false;
        }
    }
    return none_found;
}

void dual_model::compute_pivot_column() {
    pivot_column.resize(m());
    column_dense(entering_variable, pivot_column);
    basis->solve_column(pivot_column);
}

bool dual_model::make_pivot() {
    const std::size_t p = leaving_position, q = entering_position, nn = n(), mm = m();
    if (pivot_column.empty() || p >= pivot_column.size()) return false;
    const double g = pivot_column[p];
    if (g == 0) return false;
    z += theta * delta;
    const std::size_t leaving = leaving_variable;
    nonbasic[q] = leaving;
    basic[p] = entering_variable;
    for (std::size_t k = 0; k < nn; ++k) reduced_costs[k] -= theta * pivot_row[k];
    reduced_costs[q] = -theta;
    const double t = delta / g;
    for (std::size_t i = 0; i < mm; ++i) x[nn + i] -= t * pivot_column[i];
    x[nn + p] = t + x[q];
    x[q] = delta < 0 ? lower[leaving] : upper[leaving];
    std::vector<double>& e = work_;
    e.resize(mm);
    const double inv = 1.0 / g;
    for (std::size_t i = 0; i < mm; ++i) e[i] = -inv * pivot_column[i];
    e[p] = inv;
    if (e.size() == basis->dimension()) basis->append_eta(e, p);
    return true;
}

bool dual_model::refactor(bool move_boxed) {
    if (!basis) return false;
    const std::size_t nn = n(), mm = m();
    basis->reset(mm);
    std::vector<std::size_t> new_basic(mm, none);
    std::vector<std::size_t> structurals;
    for (std::size_t i = 0; i < mm; ++i) {
        const std::size_t j = basic[i];
        if (j >= nn) new_basic[j - nn] = j;  // a slack sits at its own row, no eta needed
        else structurals.push_back(j);
    }
    std::sort(structurals.begin(), structurals.end(),
              [&](std::size_t a, std::size_t b) { return matrix.columns[a].size() < matrix.columns[b].size(); });
    std::vector<double> v(mm), e(mm);
    std::vector<std::size_t> dropped;
    for (std::size_t j : structurals) {
        if (stop_flag && stop_flag->load(std::memory_order_relaxed)) return false;
        column_dense(j, v);
        basis->solve_column(v);
        double big = 0, colmax = 0;
        std::size_t p = none;
        for (std::size_t i = 0; i < mm; ++i) {
            const double a = std::fabs(v[i]);
            if (a > colmax) colmax = a;
            if (new_basic[i] == none && a > big) {
                big = a;
                p = i;
            }
        }
        if (p == none || big <= 1e-9 * std::max(1.0, colmax)) {
            dropped.push_back(j);
            continue;
        }
        const double inv = 1.0 / v[p];
        for (std::size_t i = 0; i < mm; ++i) e[i] = -inv * v[i];
        e[p] = inv;
        basis->append_eta(e, p);
        new_basic[p] = j;
    }
    // Rows left without a basic variable get their slack; the dropped columns
    // take the slacks' nonbasic places at their nearest finite bound.
    std::size_t next_drop = 0;
    for (std::size_t i = 0; i < mm; ++i) {
        if (new_basic[i] != none) continue;
        const std::size_t slack = nn + i;
        new_basic[i] = slack;
        for (std::size_t k = 0; k < nn; ++k) {
            if (nonbasic[k] != slack) continue;
            const std::size_t j = next_drop < dropped.size() ? dropped[next_drop++] : none;
            if (j == none) break;
            nonbasic[k] = j;
            x[k] = std::isfinite(lower[j]) ? lower[j] : (std::isfinite(upper[j]) ? upper[j] : 0.0);
            break;
        }
    }
    basic = new_basic;
    compute_reduced_costs();
    // Fresh reduced costs may disagree in sign with the bound a boxed
    // variable sits at; moving it to the other bound keeps the basis dual
    // feasible (the basic values below follow).
    for (std::size_t k = 0; k < nn && move_boxed; ++k) {
        const std::size_t j = nonbasic[k];
        const double l = lower[j], u = upper[j], d = reduced_costs[k];
        if (!std::isfinite(l) || !std::isfinite(u) || l == u) continue;
        if (x[k] == l && d < -1e-9) x[k] = u;
        else if (x[k] == u && d > 1e-9) x[k] = l;
    }
    recompute_basic_values();
    return true;
}

double dual_model::dual_infeasibility(std::size_t k) const {
    const std::size_t j = nonbasic[k];
    const double d = reduced_costs[k], l = lower[j], u = upper[j];
    if (l == u) return 0;
    const double xk = x[k];
    if (l == -infinity && u == infinity) return std::fabs(d);
    if (xk == l && d < 0) return -d;
    if (xk == u && d > 0) return d;
    return 0;
}

double dual_model::max_dual_infeasibility() const {
    double worst = 0;
    for (std::size_t k = 0; k < reduced_costs.size(); ++k) worst = std::max(worst, dual_infeasibility(k));
    return worst;
}

std::size_t dual_model::relative_dual_infeasibility(double rel, double floor) const {
    for (std::size_t k = 0; k < reduced_costs.size(); ++k) {
        const std::size_t j = nonbasic[k];
        const double d = reduced_costs[k];
        const double inf = dual_infeasibility(k);
        const double c = j < objective.size() ? objective[j] : 0.0;
        if (inf > floor && inf > rel * std::max(std::fabs(c), std::fabs(c - d))) return j;
    }
    return none;
}

std::size_t dual_model::most_dual_infeasible(double abs_tol, double rel, double floor) const {
    std::size_t best = none;
    double worst = 0;
    for (std::size_t k = 0; k < reduced_costs.size(); ++k) {
        const double inf = dual_infeasibility(k);
        if (inf <= floor || inf <= worst) continue;
        const std::size_t j = nonbasic[k];
        const double d = reduced_costs[k];
        const double c = j < objective.size() ? objective[j] : 0.0;
        if (inf > abs_tol || inf > rel * std::max(std::fabs(c), std::fabs(c - d))) {
            best = k;
            worst = inf;
        }
    }
    return best;
}

std::size_t dual_model::primal_ratio_test(std::size_t k, int dir, double& t, double rel_tiny) const {
    const std::size_t nn = n(), mm = m();
    const std::size_t q = nonbasic[k];
    t = infinity;
    // The entering variable's own range (a boxed one may simply flip).
    if (dir > 0 && upper[q] < infinity) t = std::max(0.0, upper[q] - x[k]);
    if (dir < 0 && lower[q] > -infinity) t = std::max(0.0, x[k] - lower[q]);
    double biggest = 0;
    for (std::size_t i = 0; i < mm; ++i) biggest = std::max(biggest, std::fabs(pivot_column[i]));
    const double tiny = std::max(lp::zero_tolerance, rel_tiny * std::max(1.0, biggest));
    std::size_t block = none;
    double block_alpha = 0;
    for (std::size_t i = 0; i < mm; ++i) {
        const double a = pivot_column[i];
        if (std::fabs(a) <= tiny) continue;
        // x_B moves by -dir * a per unit step of the entering variable.
        const double move = -dir * a;
        const std::size_t j = basic[i];
        const double v = x[nn + i];
        double room;
        if (move < 0) {
            if (lower[j] == -infinity) continue;
            room = std::max(0.0, v - lower[j]);
        } else {
            if (upper[j] == infinity) continue;
            room = std::max(0.0, upper[j] - v);
        }
        const double ti = room / std::fabs(a);
        // Ties go to the larger pivot element.
        if (ti < t || (ti == t && block != none && std::fabs(a) > block_alpha)) {
            t = ti;
            block = i;
            block_alpha = std::fabs(a);
        }
    }
    return block;
}

bool dual_model::build_phase1_model(dual_model& p) const {
    const std::size_t nn = n(), mm = m();
    if (!p.dual_init_memory(mm, nn, basis)) return false;
    p.maximize = maximize;
    bool counted = false;
    for (std::size_t i = 0; i < nn + mm; ++i) {
        const double l = lower[i], u = upper[i];
        std::uint8_t kind;
        double pl = 0, pu = infinity;
        bool count = false;
        if (l == -infinity && u < infinity) { kind = lp::var_kind::neg; pl = -1; pu = 0; count = true; }
        else if (l > -infinity && u == infinity) { kind = lp::var_kind::pos; pl = 0; pu = 1; count = true; }
        else if (l == -infinity && u == infinity) { kind = lp::var_kind::free; pl = -10000; pu = 10000; count = true; }
        else if (l == u && u != infinity) { kind = lp::var_kind::fixed; pl = pu = 0; }
        else if (l > -infinity && u < infinity && l != u) { kind = lp::var_kind::boxed; pl = pu = 0; }
        else {
            kind = lp::var_kind::boxed;
            ZK_LOG(level_type::warning, kCat, "zk::linear::dual_model::build_phase1_model",
                   "Invalid scope for phase1 model: [lj = %s; uj = %s]", lp::value_text(l), lp::value_text(u));
        }
        p.var_kinds[i] = kind;
        p.lower[i] = pl;
        p.upper[i] = pu;
        p.objective[i] = objective[i];
        counted = counted || count;
    }
    p.matrix = matrix;
    return counted;
}

void extract_solution(const dual_model& dm, std::vector<double>& out) {
    const std::size_t nn = dm.n(), mm = dm.m();
    out.assign(nn + mm, 0.0);
    for (std::size_t k = 0; k < nn; ++k) out[dm.nonbasic[k]] = dm.x[k];
    for (std::size_t i = 0; i < mm; ++i) out[dm.basic[i]] = dm.x[nn + i];
    for (std::size_t j = 0; j < nn + mm; ++j) out[j] += dm.shift[j];
    // The basic values are formed again from the equations without the
    // shifts: the shifted right-hand side holds s * a for every shifted
    // variable, and beside a bound of 2^53 - 1 (s * a near 2.7e16, whose
    // last place is 4) the row's own side of 4 was lost: a column in
    // (-inf, 2^53 - 1] with the optimum -4/3 came back as -1, a row 1/3 off
    // and the objective 3 for 4. With the nonbasic values as the model holds
    // them (shift added) and the final basis, B x_B = -N x_N is what the
    // equations say; the shifts no longer enter the basic values.
    if (!dm.basis || mm == 0) return;
    std::vector<double> v(mm, 0.0);
    for (std::size_t k = 0; k < nn; ++k) {
        const std::size_t j = dm.nonbasic[k];
        const double xk = out[j];
        if (xk == 0) continue;
        if (j < nn) {
            for (const auto& e : dm.matrix.columns[j]) v[e.row] -= xk * e.value;
        } else {
            v[j - nn] -= xk;
        }
    }
    if (!dm.basis->solve_column(v)) return;
    for (std::size_t i = 0; i < mm; ++i)
        if (std::isfinite(v[i])) out[dm.basic[i]] = v[i];
}

}  // namespace zk::linear
