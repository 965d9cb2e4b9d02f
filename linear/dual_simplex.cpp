#include "linear/dual_simplex.h"

#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "linear/linear_params.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;
using lp::infinity;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr double kDualTol = 1e-7;
constexpr double kPrimalTol = 1e-7;  // absolute bound-violation tolerance on the loaded model's values
// Optimality tests of the final basis: a wrong-signed reduced cost beyond
// kFinalDualTol, or beyond kFinalRelTol of its cost's magnitude (and above
// kFinalFloor), leaves optimality unproven.
constexpr double kFinalDualTol = 1e-6;
constexpr double kFinalRelTol = 1e-6;
constexpr double kFinalFloor = 1e-13;
// A final point that misses a bound or a row side by more than this share of
// the side and of the row's terms (a thousand times the verification's
// allowance) is no rounding of the model's point.
constexpr double kFinalMissTol = 1e-6;

// The first bound (column j) or row (n + i) that the point x misses beyond
// kFinalMissTol, with the miss; lp_model's none-like end when every one holds.
std::size_t far_miss(const lp::lp_model& model, const std::vector<double>& x, double& miss) {
    auto allowed = [](double side, double terms) {
        return kFinalMissTol * (1.0 + (std::isfinite(side) ? std::fabs(side) : 0.0) + terms);
    };
    const std::size_t n = model.matrix.column_count(), m = model.matrix.row_count();
    for (std::size_t j = 0; j < n && j < x.size(); ++j) {
        miss = std::max(model.lower[j] - x[j], x[j] - model.upper[j]);
        if (miss > allowed(miss == model.lower[j] - x[j] ? model.lower[j] : model.upper[j], 0.0)) return j;
    }
    for (std::size_t i = 0; i < m; ++i) {
        double terms = 0;
        for (const auto& it : model.matrix.rows[i])
            terms += std::fabs(model.matrix.columns[it.column][it.k].value * x[it.column]);
        const double r = model.matrix.dot_by_row(i, x);
        const double below = model.row_lower[i] - r, above = r - model.row_upper[i];
        miss = std::max(below, above);
        if (miss > allowed(below >= above ? model.row_lower[i] : model.row_upper[i], terms)) return n + i;
    }
    return static_cast<std::size_t>(-1);
}
}  // namespace

const char* outcome_text(simplex_outcome o) {
    switch (o) {
        case simplex_outcome::not_run: return "not run";
        case simplex_outcome::optimal: return "optimal";
        case simplex_outcome::infeasible: return "infeasible";
        case simplex_outcome::unbounded: return "unbounded";
        case simplex_outcome::iteration_limit: return "iteration limit";
        case simplex_outcome::failed: return "failed";
        case simplex_outcome::interrupted: return "interrupted";
    }
    return "?";
}

bool dual_simplex::init() {
    constexpr const char* fn = "zk::linear::dual_simplex::init";
    ZK_LOG(level_type::notice, kCat, fn, "Dual simplex algorithm is started");
    model = std::make_shared<lp::lp_model>();
    if (!model) {
        ZK_LOG(level_type::error, kCat, fn, "Input model cannot be created.");
        return false;
    }
    show_basis = param_bool(pid::show_basis);
    show_solving = param_bool(pid::show_solving);
    show_result_stat = param_bool(pid::show_result_stat);
    show_solving_frequency = param_int(pid::show_solving_frequency);
    if (show_solving_frequency < 1) show_solving_frequency = 1;
    const std::int32_t limit = param_int(pid::iteration_limit);
    iteration_limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(limit));
    ZK_LOG(level_type::info, kCat, fn, "Show solving = %s; show solving frequency = %d", show_solving ? "true" : "false",
           show_solving_frequency);
    ZK_LOG(level_type::info, kCat, fn, "Dual simplex iteration limit = %d", limit);
    return true;
}

bool dual_simplex::load_from_storage(const std::shared_ptr<lp::lp_storage>& storage) {
    if (!model) {
        ZK_LOG(level_type::error, kCat, "zk::linear::dual_simplex::load_from_storage", "Input model has not been created.");
        return false;
    }
    const bool show = param_bool(pid::show_input_data);
    const bool ok = model->init_from_storage(storage);
    if (ok && show) model->show_data(true);
    return ok;
}

bool dual_simplex::solve() {
    if (!model) {
        ZK_LOG(level_type::error, kCat, "zk::linear::dual_simplex::solve", "Input model has not been created (solve)");
        outcome = simplex_outcome::failed;
        return false;
    }
    // One solve: the display frequency only paces the iteration lines.
    dual.assign_from(*model);
    return run_dual_simplex(dual);
}

bool dual_simplex::run_dual_simplex(dual_model& dm) {
    constexpr const char* fn = "zk::linear::dual_simplex::run_dual_simplex";
    outcome = simplex_outcome::failed;
    if (!model) {
        ZK_LOG(level_type::error, kCat, fn, "Input model has not been created (run dual simplex)");
        return false;
    }
    iteration_count = 0;
    phase1_iterations = 0;
    refactor_count = 0;
    // A bound pair that admits no value makes the model infeasible outright.
    const std::size_t cols = dm.n(), rows = dm.m();
    for (std::size_t j = 0; j < cols + rows; ++j) {
        const double l = j < cols ? dm.lower[j] : dm.row_lower[j - cols];
        const double u = j < cols ? dm.upper[j] : dm.row_upper[j - cols];
        if (l > u || l == infinity || u == -infinity) {
            const bool is_row = j >= cols;
            const std::size_t k = is_row ? j - cols : j;
            const auto& items = model->storage ? (is_row ? model->storage->rows : model->storage->columns)
                                               : std::vector<lp::item_info>();
            ZK_LOG(level_type::warning, kCat, fn, "Problem is infeasible: %s <%s> has the bounds [%s, %s]",
                   is_row ? "row" : "column", k < items.size() ? items[k].name.c_str() : "?", lp::value_text(l),
                   lp::value_text(u));
            outcome = simplex_outcome::infeasible;
            return false;
        }
    }
    scale_model(dm);
    dm.build_standard_form();
    dm.compute_reduced_costs();
    const std::vector<double> costs = dm.objective;

    bool go = true;
    bool settled = false;  // a primal feasible, optimal basis is already in dm
    phase1_ray_.clear();
    const std::size_t n = dm.n();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = dm.nonbasic[k];
        const double l = dm.lower[j], u = dm.upper[j], d = dm.reduced_costs[k];
        const bool one_sided = (l == -infinity && u < infinity) || (l > -infinity && u == infinity);
        // A free column with a reduced cost off zero is dual infeasible as
        // well: left out of this test, phase two ended at a primal feasible
        // basis that proves nothing (min x over x >= -3 with x free).
        const bool free = l == -infinity && u == infinity;
        if ((one_sided && ((d > kDualTol && l == -infinity) || (d < -kDualTol && u == infinity))) ||
            (free && std::fabs(d) > kDualTol)) {
            // Kept for the feasibility test should the dual prove infeasible.
            dual_model feasibility(dm);
            feasibility.basis.reset();
            go = run_phase_one(dm);
            if (!go && !unbound && outcome != simplex_outcome::iteration_limit &&
                outcome != simplex_outcome::failed && outcome != simplex_outcome::interrupted) {
                // Dual infeasible: with zero costs every basis is dual feasible,
                // so phase two then answers whether any feasible point exists.
                feasibility.basis = std::make_shared<lp::multi_basis_t<double>>();
                feasibility.basis->reset(feasibility.m());
                for (std::size_t q = 0; q < n; ++q) feasibility.nonbasic[q] = q;
                for (std::size_t i = 0; i < feasibility.m(); ++i) feasibility.basic[i] = n + i;
                std::fill(feasibility.objective.begin(), feasibility.objective.end(), 0.0);
                const bool feasible = run_phase_two(feasibility, 2);
                if (feasible && direction_is_ray(dm, phase1_ray_)) {
                    outcome = simplex_outcome::unbounded;
                    ZK_LOG(level_type::warning, kCat, fn, "Problem is unbounded (iterations = %zd)",
                           static_cast<std::size_t>(iteration_count));
                } else if (feasible && outcome != simplex_outcome::interrupted) {
                    // The boxes of phase one cut off the duals this model needs (a
                    // row whose dual must be 1e7), and the phase-one point is no
                    // ray of the model as given: primal steps with the model's
                    // costs from the feasible basis decide.
                    feasibility.objective = costs;
                    const std::uint64_t before = iteration_count;
                    const simplex_outcome o =
                        feasibility.refactor(false) ? primal_cleanup(feasibility) : simplex_outcome::failed;
                    ZK_LOG(level_type::info, kCat, fn,
                           "Phase-one direction is no ray of the model; primal steps from a feasible basis: %zd (%s)",
                           static_cast<std::size_t>(iteration_count - before), outcome_text(o));
                    if (o == simplex_outcome::optimal) {
                        dm = std::move(feasibility);
                        go = true;
                        settled = true;
                    } else {
                        outcome = o;
                        if (o == simplex_outcome::unbounded)
                            ZK_LOG(level_type::warning, kCat, fn, "Problem is unbounded (iterations = %zd)",
                                   static_cast<std::size_t>(iteration_count));
                    }
                } else if (unbound) {
                    outcome = simplex_outcome::infeasible;
                    ZK_LOG(level_type::warning, kCat, fn, "Problem is infeasible and dual infeasible (iterations = %zd)",
                           static_cast<std::size_t>(iteration_count));
                }
            }
            break;
        }
    }
    if (!go && outcome == simplex_outcome::interrupted) return false;
    if (!go) {
        ZK_LOG(level_type::warning, kCat, fn, "Problem is dual infeasible (iterations = %zd)",
               static_cast<std::size_t>(iteration_count));
        return false;
    }
    if (!settled && !run_phase_two(dm, 2)) {
        if (outcome == simplex_outcome::interrupted) return false;
        if (unbound) outcome = simplex_outcome::infeasible;
        ZK_LOG(level_type::warning, kCat, fn, "Problem is dual infeasible (%s)", unbound ? "unbound" : "ok");
        return false;
    }
    dm.objective = costs;
    // The reduced costs were rebuilt with the final basis: a primal feasible
    // basis that is not dual feasible proves nothing about optimality. Primal
    // steps take on what the final tests below would see.
    if (dm.most_dual_infeasible(kFinalDualTol, kFinalRelTol, kFinalFloor) != dual_model::none) {
        const std::uint64_t before = iteration_count;
        const simplex_outcome o = primal_cleanup(dm);
        ZK_LOG(level_type::info, kCat, fn, "Primal steps from the final basis: %zd (%s)",
               static_cast<std::size_t>(iteration_count - before), outcome_text(o));
        if (o == simplex_outcome::unbounded) {
            outcome = o;
            ZK_LOG(level_type::warning, kCat, fn, "Problem is unbounded (iterations = %zd)",
                   static_cast<std::size_t>(iteration_count));
            return false;
        }
        if (o == simplex_outcome::iteration_limit || o == simplex_outcome::interrupted) {
            outcome = o;
            return false;
        }
    }
    const double worst = dm.max_dual_infeasibility();
    if (worst > kFinalDualTol) {
        ZK_LOG(level_type::error, kCat, fn, "Final basis keeps a dual infeasibility of %g; optimality is not proven.",
               worst);
        outcome = simplex_outcome::failed;
        return false;
    }
    // Small costs beside large ones: a reduced cost below the absolute
    // tolerance can still be all of its column's cost.
    const std::size_t wrong = dm.relative_dual_infeasibility(kFinalRelTol, kFinalFloor);
    if (wrong != dual_model::none) {
        ZK_LOG(level_type::error, kCat, fn,
               "Final basis keeps the reduced cost %g of variable %zd against its cost %g; optimality is not proven.",
               dm.reduced_costs[std::find(dm.nonbasic.begin(), dm.nonbasic.end(), wrong) - dm.nonbasic.begin()], wrong,
               dm.objective[wrong]);
        outcome = simplex_outcome::failed;
        return false;
    }
    std::vector<double> values;
    extract_solution(dm, values);
    const std::size_t total = values.size();
    for (std::size_t j = 0; j < total; ++j)
        if (dm.negated[j]) values[j] = -values[j];
    const std::size_t ncols = column_scale_.size();
    for (std::size_t j = 0; j < total; ++j)
        values[j] = j < ncols ? values[j] * column_scale_[j] : values[j] / row_scale_[j - ncols];
    dm.z = (dm.z - dm.objective_constant) / cost_scale_ + dm.objective_constant;
    for (std::size_t j = 0; j < total && j < model->x.size(); ++j) model->x[j] = values[j];
    model->z = lp::dot(model->objective, model->x) + model->objective_constant;
    // Bounds of 1e30 shift the right-hand sides by 2e30 in the standard form, whose
    // rounding swallows a row's own side of -3: the basis passed every test in the
    // shifted values while the point, formed again without the shifts, missed a row
    // by 7e12 (answered -1e12 for the optimum -4.2e11). Such a point proves nothing.
    double miss = 0;
    const std::size_t bad = far_miss(*model, model->x, miss);
    if (bad != static_cast<std::size_t>(-1)) {
        const bool is_row = bad >= model->matrix.column_count();
        ZK_LOG(level_type::error, kCat, fn, "Final point misses %s %zd by %g; optimality is not proven.",
               is_row ? "row" : "column", is_row ? bad - model->matrix.column_count() : bad, miss);
        outcome = simplex_outcome::failed;
        return false;
    }
    outcome = simplex_outcome::optimal;
    return true;
}

namespace {
// The power of two nearest to 1 / sqrt(big * small) of a line's magnitudes.
double balance(double big, double small) {
    if (!(big > 0) || !(small > 0)) return 1.0;
    int e = 0;
    std::frexp(1.0 / std::sqrt(big * small), &e);
    return std::ldexp(1.0, std::clamp(e - 1, -200, 200));
}
}  // namespace

void dual_simplex::scale_model(dual_model& dm) {
    // Tolerances of the iterations are absolute: entries of very different
    // magnitudes (1e-9 beside 1e4) made the ratio test skip real pivots and the
    // bound and cost tests take real violations for rounding. Geometric passes
    // over rows and columns bring every line near 1; powers of two keep each
    // scaled number exact.
    const std::size_t n = dm.n(), m = dm.m();
    column_scale_.assign(n, 1.0);
    row_scale_.assign(m, 1.0);
    cost_scale_ = 1.0;
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<double> big(m, 0.0), small(m, infinity);
        for (std::size_t j = 0; j < n; ++j)
            for (const auto& e : dm.matrix.columns[j]) {
                const double a = std::fabs(e.value) * column_scale_[j];
                if (a == 0 || !std::isfinite(a)) continue;
                big[e.row] = std::max(big[e.row], a);
                small[e.row] = std::min(small[e.row], a);
            }
        bool moved = false;
        for (std::size_t i = 0; i < m; ++i) {
            const double r = balance(big[i], small[i]);
            moved = moved || r != row_scale_[i];
            row_scale_[i] = r;
        }
        for (std::size_t j = 0; j < n; ++j) {
            double b = 0, sm = infinity;
            for (const auto& e : dm.matrix.columns[j]) {
                const double a = std::fabs(e.value) * row_scale_[e.row];
                if (a == 0 || !std::isfinite(a)) continue;
                b = std::max(b, a);
                sm = std::min(sm, a);
            }
            const double s = balance(b, sm);
            moved = moved || s != column_scale_[j];
            column_scale_[j] = s;
        }
        if (!moved) break;
    }
    double cmax = 0, cmin = infinity;
    for (std::size_t j = 0; j < n; ++j) {
        for (auto& e : dm.matrix.columns[j]) e.value *= row_scale_[e.row] * column_scale_[j];
        dm.objective[j] *= column_scale_[j];
        dm.lower[j] /= column_scale_[j];
        dm.upper[j] /= column_scale_[j];
        const double c = std::fabs(dm.objective[j]);
        if (c > 0 && std::isfinite(c)) {
            cmax = std::max(cmax, c);
            cmin = std::min(cmin, c);
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        dm.row_lower[i] *= row_scale_[i];
        dm.row_upper[i] *= row_scale_[i];
    }
    // The bound-violation test holds both on the scaled values and on the loaded model's:
    // a row scaled by 2^-16 would otherwise take a right-hand side of 0.005 for rounding,
    // and the loaded model's 1e-7 alone lets a column of entries near 1e8 move its rows by 10.
    dm.primal_tol.resize(n + m);
    for (std::size_t j = 0; j < n; ++j) dm.primal_tol[j] = kPrimalTol * std::min(1.0, 1.0 / column_scale_[j]);
    for (std::size_t i = 0; i < m; ++i) dm.primal_tol[n + i] = kPrimalTol * std::min(1.0, row_scale_[i]);
    // Costs by one factor around their geometric middle, so that neither the
    // small nor the large ones fall under the absolute cost tolerance.
    cost_scale_ = balance(cmax, cmin);
    if (cost_scale_ != 1.0)
        for (std::size_t j = 0; j < n; ++j) dm.objective[j] *= cost_scale_;
}

bool dual_simplex::run_phase_one(dual_model& dm) {
    constexpr const char* fn = "zk::linear::dual_simplex::run_phase_one";
    dual_model p;
    if (!dm.build_phase1_model(p)) {
        outcome = simplex_outcome::failed;
        return false;
    }
    run_phase_two(p, 1);
    phase1_iterations = iteration_count;
    bool result = false;
    if (outcome == simplex_outcome::interrupted) {
        return false;
    } else if (iteration_count >= iteration_limit) {
        outcome = simplex_outcome::iteration_limit;
    } else if (!unbound) {
        if (p.z < -kDualTol) {
            ZK_LOG(level_type::info, kCat, fn, "task dual infeasible");
            // The phase-one point: a direction that keeps every row and sign and
            // lowers the costs, up to the tolerances of the iterations.
            extract_solution(p, phase1_ray_);
            outcome = simplex_outcome::unbounded;  // refined by the caller
        } else if (std::fabs(p.z) < kDualTol) {
            result = true;
        } else {
            ZK_LOG(level_type::error, kCat, fn, "Error in run phase_one!");
            outcome = simplex_outcome::failed;
        }
    } else {
        outcome = simplex_outcome::failed;
    }
    const std::size_t n = dm.n(), m = dm.m();
    dm.basic = p.basic;
    std::vector<std::uint8_t> in_basis(n + m, 0);
    for (std::size_t j : dm.basic) in_basis[j] = 1;
    std::size_t k = 0;
    for (std::size_t j = 0; j < n + m; ++j)
        if (!in_basis[j]) dm.nonbasic[k++] = j;
    return result;
}

bool dual_simplex::run_phase_two(dual_model& dm, unsigned phase) {
    constexpr const char* fn = "zk::linear::dual_simplex::run_phase_two";
    dm.stop_flag = stop_flag;
    if (!dm.basis) {
        ZK_LOG(level_type::error, kCat, fn, "Multi-basis is not initialized.");
        outcome = simplex_outcome::failed;
        return false;
    }
    // A fresh eta file keeps the phase's start accurate.
    if (dm.basis->eta_count() > 0) {
        dm.refactor();
        ++refactor_count;
    }
    dm.compute_primal_values();
    etas_at_refactor_ = dm.basis->eta_count();
    running = true;
    optimum = false;
    unbound = false;
    const std::size_t m = dm.m();
    std::size_t retries = 0;
    // Degenerate pivots in a row; past the limit the leaving row is drawn.
    constexpr std::size_t stall_limit = 100;
    std::size_t stalled = 0;
    std::uint64_t draw_state = 0x9E3779B97F4A7C15ULL;  // fixed seed: runs repeat exactly
    dm.stall_draw = 0;
    while (running) {
        if (stop_flag && stop_flag->load(std::memory_order_relaxed)) {
            running = false;
            optimum = false;
            unbound = false;
            outcome = simplex_outcome::interrupted;
            ZK_LOG(level_type::warning, kCat, fn, "Stopped on request after <%zd> iterations.",
                   static_cast<std::size_t>(iteration_count));
            break;
        }
        if (dm.choose_leaving_row()) {
            if (dm.basis->eta_count() > etas_at_refactor_) {
                // Confirm feasibility on values computed afresh from the basic columns.
                dm.refactor();
                ++refactor_count;
                etas_at_refactor_ = dm.basis->eta_count();
                continue;
            }
            running = false;
            optimum = true;
            unbound = false;
            break;
        }
        dm.rho.assign(m, 0.0);
        dm.rho[dm.leaving_position] = 1.0;
        dm.basis->solve_row(dm.rho);
        dm.compute_pivot_row(dm.pivot_row, dm.rho);
        if (dm.choose_entering_column()) {
            if (dm.basis->eta_count() > etas_at_refactor_ && retries < 2) {
                // Confirm with a fresh basis inverse before declaring the row infeasible.
                dm.refactor();
                ++refactor_count;
                etas_at_refactor_ = dm.basis->eta_count();
                ++retries;
                continue;
            }
            running = false;
            optimum = false;
            if (phase == 2 && dm.weak_unbound) {
                // No entry above the pivot tolerances moves the row back, but one does
                // beyond its rounding: the row proves nothing either way.
                unbound = false;
                outcome = simplex_outcome::failed;
                ZK_LOG(level_type::error, kCat, fn,
                       "Row of variable %zd is moved back only by pivot entries below the tolerances; "
                       "infeasibility is not proven.", dm.leaving_variable);
                break;
            }
            unbound = true;
            ZK_LOG(level_type::warning, kCat, fn, "Phase 2 result - unbound");
            break;
        }
        dm.compute_pivot_column();
        const double g = dm.pivot_column[dm.leaving_position];
        const double alpha = dm.pivot_row[dm.entering_position];
        if (std::fabs(g - alpha) > 1e-7 * (1.0 + std::fabs(alpha)) && dm.basis->eta_count() > etas_at_refactor_ &&
            retries < 2) {
            dm.refactor();
            ++refactor_count;
            etas_at_refactor_ = dm.basis->eta_count();
            ++retries;
            continue;
        }
        retries = 0;
        const std::size_t p_var = dm.leaving_variable, q_var = dm.entering_variable;
        const double step = dm.delta;
        const double z_before = dm.z;
        dm.make_pivot();
        // One drawn leaving row after every stall_limit degenerate pivots in a row.
        if (std::fabs(dm.z - z_before) <= 1e-12 * (1.0 + std::fabs(z_before))) ++stalled;
        else stalled = 0;
        draw_state = draw_state * 6364136223846793005ULL + 1442695040888963407ULL;
        dm.stall_draw = stalled > 0 && stalled % stall_limit == 0 ? (draw_state | 1) : 0;
        if (show_solving && iteration_count % static_cast<std::uint64_t>(show_solving_frequency) == 0) {
            ZK_LOG(level_type::info, kCat, fn, "ph{%d}_iter[%zd]: (p->q) %5zd --> %5zd; \t delta = %s; \t z = %s",
                   static_cast<int>(phase), static_cast<std::size_t>(iteration_count), p_var, q_var,
                   lp::value_text(step),
                   lp::value_text((dm.z - dm.objective_constant) / cost_scale_ + dm.objective_constant));
        }
        ++iteration_count;
        if (iteration_count >= iteration_limit) {
            running = false;
            optimum = false;
            outcome = simplex_outcome::iteration_limit;
            ZK_LOG(level_type::warning, kCat, fn, "Unable to find dual feasible basis for <%zd> iterations (limit = %zd).",
                   static_cast<std::size_t>(iteration_count), static_cast<std::size_t>(iteration_limit));
            break;
        }
        if (dm.basis->eta_count() - etas_at_refactor_ >= refactor_interval) {
            dm.refactor();
            ++refactor_count;
            etas_at_refactor_ = dm.basis->eta_count();
        }
    }
    return optimum;
}

simplex_outcome dual_simplex::primal_cleanup(dual_model& dm) {
    constexpr const char* fn = "zk::linear::dual_simplex::primal_cleanup";
    const std::size_t n = dm.n(), m = dm.m();
    // Degenerate steps may cycle: the steps are bounded, and past the bound
    // optimality stays unproven.
    const std::uint64_t cap = iteration_count + 100 * static_cast<std::uint64_t>(n + m) + 100;
    std::size_t retries = 0;
    etas_at_refactor_ = dm.basis->eta_count();
    for (;;) {
        if (stop_flag && stop_flag->load(std::memory_order_relaxed)) {
            ZK_LOG(level_type::warning, kCat, fn, "Stopped on request after <%zd> iterations.",
                   static_cast<std::size_t>(iteration_count));
            return simplex_outcome::interrupted;
        }
        const std::size_t k = dm.most_dual_infeasible(kFinalDualTol, kFinalRelTol, kFinalFloor);
        if (k == dual_model::none) return simplex_outcome::optimal;
        if (iteration_count >= iteration_limit) {
            ZK_LOG(level_type::warning, kCat, fn, "Unable to find dual feasible basis for <%zd> iterations (limit = %zd).",
                   static_cast<std::size_t>(iteration_count), static_cast<std::size_t>(iteration_limit));
            return simplex_outcome::iteration_limit;
        }
        if (iteration_count >= cap) return simplex_outcome::failed;
        const std::size_t q = dm.nonbasic[k];
        const double d = dm.reduced_costs[k];
        // Moving against the sign of the reduced cost lowers the objective.
        const int dir = d < 0 ? 1 : -1;
        dm.entering_position = k;
        dm.entering_variable = q;
        dm.compute_pivot_column();
        double t = 0;
        std::size_t p = dm.primal_ratio_test(k, dir, t);
        if (t == infinity) {
            if (ray_is_improving(dm, k, dir)) return simplex_outcome::unbounded;
            // No ray of the model: an entry taken for zero blocks the step (an
            // entry of 1e-7 whose row holds 1e7 as well).
            p = dm.primal_ratio_test(k, dir, t, 0.0);
            if (t == infinity) return simplex_outcome::failed;
        }
        const double step = dir * t;
        if (p == dual_model::none) {
            // The entering variable reaches its other bound first: no exchange.
            for (std::size_t i = 0; i < m; ++i) dm.x[n + i] -= step * dm.pivot_column[i];
            dm.x[k] = dir > 0 ? dm.upper[q] : dm.lower[q];
            dm.z += d * step;
        } else {
            dm.leaving_position = p;
            dm.leaving_variable = dm.basic[p];
            dm.rho.assign(m, 0.0);
            dm.rho[p] = 1.0;
            dm.basis->solve_row(dm.rho);
            dm.compute_pivot_row(dm.pivot_row, dm.rho);
            const double g = dm.pivot_column[p], alpha = dm.pivot_row[k];
            if (std::fabs(g - alpha) > 1e-7 * (1.0 + std::fabs(alpha)) || std::fabs(alpha) <= lp::zero_tolerance) {
                if (retries >= 2 || dm.basis->eta_count() == etas_at_refactor_) return simplex_outcome::failed;
                if (!dm.refactor(false)) return simplex_outcome::failed;
                ++refactor_count;
                etas_at_refactor_ = dm.basis->eta_count();
                ++retries;
                continue;
            }
            retries = 0;
            const std::size_t leaving = dm.leaving_variable;
            // The bound the leaving variable reaches: it falls when -dir g < 0.
            const double bound = -dir * g < 0 ? dm.lower[leaving] : dm.upper[leaving];
            dm.theta = d / alpha;
            dm.delta = step * g;  // make_pivot moves the entering variable by delta / g
            if (!dm.make_pivot()) return simplex_outcome::failed;
            dm.x[k] = bound;
        }
        ++iteration_count;
        if (dm.basis->eta_count() - etas_at_refactor_ >= refactor_interval) {
            if (!dm.refactor(false)) return simplex_outcome::failed;
            ++refactor_count;
            etas_at_refactor_ = dm.basis->eta_count();
            // A rebuild that replaced a dependent column may leave a bound broken.
            if (!dm.choose_leaving_row()) return simplex_outcome::failed;
        }
    }
}

bool dual_simplex::ray_is_improving(const dual_model& dm, std::size_t k, int dir) const {
    const std::size_t n = dm.n(), m = dm.m();
    // The direction in standard-form variables.
    std::vector<double> ds(n + m, 0.0);
    ds[dm.nonbasic[k]] = dir;
    for (std::size_t i = 0; i < m; ++i) ds[dm.basic[i]] = -dir * dm.pivot_column[i];
    return direction_is_ray(dm, ds);
}

bool dual_simplex::direction_is_ray(const dual_model& dm, const std::vector<double>& ds) const {
    if (!model) return false;
    const std::size_t n = dm.n();
    const std::size_t cols = std::min(n, std::min(column_scale_.size(), model->column_count()));
    if (ds.size() < cols) return false;
    // The direction in the loaded columns.
    std::vector<double> d(cols, 0.0);
    double biggest = 0;
    for (std::size_t j = 0; j < cols; ++j) {
        d[j] = (dm.negated[j] ? -ds[j] : ds[j]) * column_scale_[j];
        biggest = std::max(biggest, std::fabs(d[j]));
    }
    if (!(biggest > 0) || !std::isfinite(biggest)) return false;
    for (std::size_t j = 0; j < cols; ++j) {
        // Rounding noise against a bound is dropped; small entries of the right
        // sign stay (a ray of 1 along a column beside 2e13 along another).
        const bool against = (d[j] > 0 && model->upper[j] < infinity) || (d[j] < 0 && model->lower[j] > -infinity);
        if (!against) continue;
        if (std::fabs(d[j]) > 1e-12 * biggest) return false;
        d[j] = 0;
    }
    std::vector<double> act(model->row_count(), 0.0), mag(model->row_count(), 0.0);
    for (std::size_t j = 0; j < cols; ++j) {
        if (d[j] == 0) continue;
        for (const auto& e : model->matrix.columns[j]) {
            act[e.row] += e.value * d[j];
            mag[e.row] += std::fabs(e.value * d[j]);
        }
    }
    for (std::size_t r = 0; r < act.size(); ++r) {
        const double tol = 1e-9 * mag[r];
        if ((model->row_upper[r] < infinity && act[r] > tol) || (model->row_lower[r] > -infinity && act[r] < -tol))
            return false;
    }
    double cd = 0, cmag = 0;
    for (std::size_t j = 0; j < cols && j < model->objective.size(); ++j) {
        cd += model->objective[j] * d[j];
        cmag += std::fabs(model->objective[j] * d[j]);
    }
    if (model->maximize) cd = -cd;
    return cd < 0 && cd < -1e-9 * cmag;
}

void dual_simplex::show_result() const {
    constexpr const char* fn = "zk::linear::dual_simplex::show_result";
    auto print = [](const std::string& line) {
        ZK_LOG(level_type::info, kCat, "zk::linear::dual_simplex::show_result::<lambda_2>::operator ()", "%s", line);
    };
    if (show_basis && dual.basis) {
        ZK_LOG(level_type::info, kCat, fn, "Final multiplicative basis by iterations:");
        dual.basis->show_etas(print);
        ZK_LOG(level_type::info, kCat, fn, "Final basis matrix - before {Phase-2}:");
        lp::dense_matrix inv;
        if (dual.basis->build_inverse(inv)) inv.show(print);
    }
    if (show_result_stat && model) {
        const double s = model->maximize ? -1.0 : 1.0;
        const double zc = s * lp::dot(model->objective, model->x) + model->objective_constant;
        const double mz = s * dual.z;
        ZK_LOG(level_type::info, kCat, fn,
               "Objective value: (calculated) z = %s (%.12f);  model_z = %s (%.12f);  delta_z = %.12f;  extremum = %s;  "
               "c0 = %s",
               lp::value_text(zc), zc, lp::value_text(mz), mz, zc - mz, model->maximize ? "max" : "min",
               lp::value_text(model->objective_constant));
        ZK_LOG(level_type::info, kCat, fn, "optimum = %s", optimum ? "true" : "false");
        ZK_LOG(level_type::info, kCat, fn, "unbound = %s", unbound ? "true" : "false");
        ZK_LOG(level_type::info, kCat, fn, "Dual simplex iterations: <phase 1> = %zd;  <phase 2> = %zd;  total = %zd",
               static_cast<std::size_t>(phase1_iterations), static_cast<std::size_t>(iteration_count - phase1_iterations),
               static_cast<std::size_t>(iteration_count));
        std::size_t f = 0, fc = 0, x = 0, xc = 0;
        if (dual.basis) dual.basis->statistics(f, fc, x, xc);
        ZK_LOG(level_type::info, kCat, fn,
               "Multi-basis iterations (in Dual simplex): fixed[%zd] = %zd (cells = %zd); flexible = %zd (cells = %zd)",
               lp::multi_basis_t<double>::inline_capacity, f, fc, x, xc);
    }
}

bool dual_simplex::solution_verification() const {
    constexpr const char* fn = "zk::linear::dual_simplex::solution_verification";
    if (!model) {
        ZK_LOG(level_type::error, kCat, fn, "Input model has not been created (solution_verification)");
        return false;
    }
    const bool ok = model->solution_verification(true);
    if (!ok) ZK_LOG(level_type::warning, kCat, fn, "Solution verification failed.");
    return ok;
}

}  // namespace zk::linear
