#pragma once
// Two-phase bounded dual simplex over a product-form basis inverse.
//
// Phase one (only when the slack basis is not dual feasible) solves the
// artificial-bounds problem: every one-sided variable is boxed in [0, 1]
// (or [-1, 0]), every free one in [-10000, 10000], boxed and fixed ones in
// [0, 0]; an optimum of 0 gives a dual feasible basis for phase two, a
// negative optimum shows the dual infeasible (primal unbounded or
// infeasible; a zero-cost run of phase two decides which).
//
// Phase two: leaving row by the most negative (then smallest positive)
// bound violation, entering column by the dual ratio test, basis inverse
// updated by one eta per pivot and rebuilt from the basic columns every
// refactor_interval pivots or when the pivot element disagrees with its
// pivot-row entry.
//
// Cleanup: a primal feasible final basis whose reduced costs still have a
// wrong sign beyond the final optimality tests (a cost far below the
// absolute tolerance of the iterations, beside large ones) is taken on by
// primal simplex steps; an entering variable that no bound blocks gives a
// ray, which proves the problem unbounded once checked on the loaded model.
#include <atomic>
#include <cstdint>
#include <memory>

#include "linear/dual_model.h"
#include "linear/lp_model.h"

namespace zk::linear {

// Outcome of the last run.
enum class simplex_outcome : std::uint8_t {
    not_run = 0,
    optimal = 1,
    infeasible = 2,       // primal infeasible
    unbounded = 3,        // primal unbounded (dual infeasible, primal feasible)
    iteration_limit = 4,  // linr.iteration_limit reached
    failed = 5,           // no model, no basis, or phase one ended with a positive objective
    interrupted = 6,      // the stop flag was raised during the run
};
const char* outcome_text(simplex_outcome o);

class dual_simplex {
public:
    std::shared_ptr<lp::lp_model> model;  // the loaded model, created by init
    dual_model dual;                      // working copy of the last run
    std::uint64_t iteration_count = 0;    // iterations of the current run, both phases
    std::uint64_t phase1_iterations = 0;  // iteration_count when phase one ended
    std::uint64_t iteration_limit = ~std::uint64_t{0};
    const std::atomic<bool>* stop_flag = nullptr;  // looked at every iteration; not owned
    bool running = false;
    bool optimum = false;
    bool unbound = false;
    bool show_basis = false;
    bool show_solving = false;
    std::int32_t show_solving_frequency = 1;
    bool show_result_stat = false;
    simplex_outcome outcome = simplex_outcome::not_run;
    std::uint64_t refactor_count = 0;          // basis rebuilds of the current run
    std::size_t refactor_interval = 30;        // pivots between basis rebuilds

    bool init();
    bool load_from_storage(const std::shared_ptr<lp::lp_storage>& storage);
    bool solve();
    bool run_dual_simplex(dual_model& dm);
    bool run_phase_one(dual_model& dm);
    bool run_phase_two(dual_model& dm, unsigned phase);
    void show_result() const;
    bool solution_verification() const;

private:
    std::uint64_t etas_at_refactor_ = 0;
    // Powers of two that equilibrate the run's model (Ax, x and c are solved as
    // R A S, S^-1 x and sigma S c); the answer is mapped back before it is kept.
    std::vector<double> column_scale_, row_scale_;
    double cost_scale_ = 1.0;
    void scale_model(dual_model& dm);
    // Primal simplex steps from the primal feasible final basis of phase two
    // while a nonbasic reduced cost keeps a wrong sign that the final
    // optimality tests see: answers optimal, unbounded (a ray checked on the
    // loaded model), iteration_limit, interrupted or failed.
    simplex_outcome primal_cleanup(dual_model& dm);
    // The ray of nonbasic position k moving in direction dir, mapped back to
    // the loaded model's columns: true when it keeps every bound and row of
    // the loaded model and lowers its objective.
    bool ray_is_improving(const dual_model& dm, std::size_t k, int dir) const;
    // The same test for a direction given in standard-form variables (n + m entries).
    bool direction_is_ray(const dual_model& dm, const std::vector<double>& ds) const;
    // The final point of a phase one that ended dual infeasible (standard-form variables).
    std::vector<double> phase1_ray_;
};

}  // namespace zk::linear
