#include "tarvos/simplex/ekk_simplex.h"

#include <limits>

#include "tarvos/api/hg_callback.h"
#include "tarvos/base/hg_info.h"

void SimplexWorkData::clear() {
    workCost_.clear();
    workDual_.clear();
    workShift_.clear();
    workLower_.clear();
    workUpper_.clear();
    workRange_.clear();
    workValue_.clear();
    workLowerShift_.clear();
    workUpperShift_.clear();
    baseLower_.clear();
    baseUpper_.clear();
    baseValue_.clear();
    totRandomValue_.clear();
    totPermutation_.clear();
    colPermutation_.clear();
    devexIndex_.clear();
    pami_cutoff_index_.clear();
    pami_cutoff_value_.clear();
    backtracking_ = false;
    valid_backtracking_basis_ = false;
    backtracking_basis_.clear();
    backtracking_basis_workShift_.clear();
    backtracking_basis_edge_weight_.clear();
    simplex_strategy = 0;
    dual_edge_weight_strategy = 0;
    price_strategy = 0;
    dual_simplex_cost_perturbation_multiplier = 1.0;
    primal_simplex_phase1_cost_perturbation_multiplier = 1.0;
    primal_simplex_bound_perturbation_multiplier = 1.0;
    invalidatePrimalInfeasibilityRecord();
    invalidateDualInfeasibilityRecord();
    allow_dual_steepest_edge_to_devex_switch = false;
    dual_steepest_edge_weight_log_error_threshold = 0;
    allow_cost_shifting = true;
    allow_cost_perturbation = true;
    allow_bound_perturbation = true;
    costs_shifted = false;
    costs_perturbed = false;
    bounds_perturbed = false;
    dual_phase1_iteration_count = 0;
    dual_phase2_iteration_count = 0;
    primal_phase1_iteration_count = 0;
    primal_phase2_iteration_count = 0;
    primal_bound_swap = 0;
    min_concurrency = 1;
    num_concurrency = 1;
    max_concurrency = 8;
    update_count = 0;
    dual_objective_value = 0;
    primal_objective_value = 0;
    updated_dual_objective_value = 0;
    updated_primal_objective_value = 0;
    num_basic_logicals = 0;
}

EkkSimplex::EkkSimplex() : random_(0) { clearData(); }

void EkkSimplex::clearData() {
    lp_.clear();
    model_name_.clear();
    dualisation_.clear();
    info_.clear();
    model_status_ = HgModelStatus::kNotset;
    simplex_in_scaled_space_ = false;
    ar_matrix_.clear();
    scaled_a_matrix_.clear();
    iteration_count_ = 0;
    dual_simplex_cleanup_level_ = 0;
    dual_simplex_phase1_cleanup_level_ = 0;
    cost_scale_ = 1.0;
    previous_iteration_cycling_detected = -2147483647;
    solve_bailout_ = false;
    called_return_from_solve_ = false;
    exit_algorithm_ = 0;
    return_primal_solution_status_ = 0;
    return_dual_solution_status_ = 0;
    proof_index_.clear();
    proof_value_.clear();
    clearRayRecords();
    build_synthetic_tick_ = 0;
    total_synthetic_tick_ = 0;
    debug_solve_call_num_ = 0;
    debug_solve_report_ = false;
    debug_iteration_report_ = false;
    debug_basis_report_ = false;
    time_report_ = false;
    bad_basis_change_.clear();
    dual_edge_weight_.clear();
    scattered_dual_edge_weight_.clear();
    callback_ = nullptr;
    options_ = nullptr;
    timer_ = nullptr;
    basis_.clear();
    simplex_nla_.clear();
    hot_start_.clear();
    const bool is_dualised = status_.is_dualised;
    const bool is_permuted = status_.is_permuted;
    status_ = SimplexStatus();
    status_.is_dualised = is_dualised;
    status_.is_permuted = is_permuted;
}

void EkkSimplex::clearSolveStats() {
    solve_stats_valid_ = false;
    solve_stats_iteration_count = 0;
    solve_stats_num_invert = 0;
    solve_stats_last_invert_num_el = 0;
    solve_stats_last_factored_basis_num_el = 0;
    solve_stats_col_aq_density = 0;
    solve_stats_row_ep_density = 0;
    solve_stats_row_ap_density = 0;
    solve_stats_row_DSE_density = 0;
}

void EkkSimplex::clearStatus() {
    const bool is_dualised = status_.is_dualised;
    const bool is_permuted = status_.is_permuted;
    status_ = SimplexStatus();
    status_.is_dualised = is_dualised;
    status_.is_permuted = is_permuted;
    clearRayRecords();
    clearSolveStats();
}

void EkkSimplex::invalidateBasisStatus() {
    status_.has_basis = false;
    status_.has_ar_matrix = false;
    status_.has_dual_steepest_edge_weights = false;
    status_.has_invert = false;
    status_.has_fresh_invert = false;
    status_.has_fresh_rebuild = false;
    status_.has_dual_objective_value = false;
    status_.has_primal_objective_value = false;
    clearRayRecords();
}
