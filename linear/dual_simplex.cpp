#include "linear/dual_simplex.h"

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
    dm.build_standard_form();
    dm.compute_reduced_costs();
    const std::vector<double> costs = dm.objective;

    bool go = true;
    const std::size_t n = dm.n();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = dm.nonbasic[k];
        const double l = dm.lower[j], u = dm.upper[j], d = dm.reduced_costs[k];
        const bool one_sided = (l == -infinity && u < infinity) || (l > -infinity && u == infinity);
        if (one_sided && ((d > kDualTol && l == -infinity) || (d < -kDualTol && u == infinity))) {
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
                if (feasible) {
                    outcome = simplex_outcome::unbounded;
                    ZK_LOG(level_type::warning, kCat, fn, "Problem is unbounded (iterations = %zd)",
                           static_cast<std::size_t>(iteration_count));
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
    if (!run_phase_two(dm, 2)) {
        if (outcome == simplex_outcome::interrupted) return false;
        if (unbound) outcome = simplex_outcome::infeasible;
        ZK_LOG(level_type::warning, kCat, fn, "Problem is dual infeasible (%s)", unbound ? "unbound" : "ok");
        return false;
    }
    dm.objective = costs;
    // The reduced costs were rebuilt with the final basis: a primal feasible
    // basis that is not dual feasible proves nothing about optimality.
    const double worst = dm.max_dual_infeasibility();
    if (worst > 1e-6) {
        ZK_LOG(level_type::error, kCat, fn, "Final basis keeps a dual infeasibility of %g; optimality is not proven.",
               worst);
        outcome = simplex_outcome::failed;
        return false;
    }
    std::vector<double> values;
    extract_solution(dm, values);
    const std::size_t total = values.size();
    for (std::size_t j = 0; j < total; ++j)
        if (dm.negated[j]) values[j] = -values[j];
    for (std::size_t j = 0; j < total && j < model->x.size(); ++j) model->x[j] = values[j];
    model->z = lp::dot(model->objective, model->x) + model->objective_constant;
    outcome = simplex_outcome::optimal;
    return true;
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
                   lp::value_text(step), lp::value_text(dm.z));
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
