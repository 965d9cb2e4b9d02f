/*
 * Keeps the simplex instance's state consistent: resets it, takes over an LP and a basis, hands
 * back a solution and decides when a rebuild must refactorise. moveLpAndInitialise comes first,
 * since it sets the option, callback and timer pointers that the other methods read and that
 * clearData nulls. setBasis then turns a basis given by column and row statuses into flags, moves
 * and a list of basic variables, which getSolution and the two residual checks use to pair basic
 * values with variables. The flags in status_ say which results still hold, and the free functions
 * at the end report the solve's progress from info_.
 */
#include "tarvos/simplex/ekk_simplex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_info.h"

// Empties the vectors, so the residual checks, which compare vector sizes with the LP, return 0
// until the arrays are allocated again. The density estimates, update limit, pivot threshold and
// iteration snapshots keep their values here; moveLpAndInitialise sets the first three for a new
// LP, and reportSimplexPhaseIterations takes the snapshots.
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
    // The records go to a count of -1 with infinite maximum and sum, which solutionStatusFromCount
    // reads as no status. A count of 0 would claim feasibility.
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

// The seed 0 is provisional: moveLpAndInitialise reseeds the generator from the random_seed
// option.
EkkSimplex::EkkSimplex() : random_(0) { clearData(); }

// Returns the instance to its state without an LP. Afterwards options_ is null, so methods that
// read it, such as setBasis and rebuildRefactorNeeded, need a call of moveLpAndInitialise before
// them.
void EkkSimplex::clearData() {
    lp_.clear();
    model_name_.clear();
    dualisation_.clear();
    // A draw still put off refers to vectors that info_.clear() empties below. The mark on the
    // latest one records that the emptying came after it, so that making the draw later can give
    // the same result as making it at once.
    if (num_deferred_draws_ > 0) deferred_draws_[num_deferred_draws_ - 1].cleared_after = true;
    info_.clear();
    model_status_ = HgModelStatus::kNotset;
    simplex_in_scaled_space_ = false;
    ar_matrix_.clear();
    ar_source_.clear();
    scaled_a_matrix_.clear();
    iteration_count_ = 0;
    dual_simplex_cleanup_level_ = 0;
    dual_simplex_phase1_cleanup_level_ = 0;
    cost_scale_ = 1.0;
    // Lies below every iteration count, so no iteration can be mistaken for one at which cycling
    // was found; restartCyclingMemory uses the same value.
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
    // Assigning a fresh SimplexStatus drops every flag, so the two that describe the form of the
    // LP are carried across. The cleared initialised_for_lp makes the next moveLpAndInitialise
    // read the options again.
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

// Forgets what is known about the basis, factor and values but keeps the LP and the engine
// pointers. The memos go too, because their recorded values must not be taken up again once the
// status behind them is gone.
void EkkSimplex::clearStatus() {
    dropDualValuesMemo();
    const bool is_dualised = status_.is_dualised;
    const bool is_permuted = status_.is_permuted;
    status_ = SimplexStatus();
    status_.is_dualised = is_dualised;
    status_.is_permuted = is_permuted;
    clearRayRecords();
    clearSolveStats();
}

// Withdraws the basis and everything derived from it: row-wise matrix partition, edge weights,
// factor, objective values and rays. Unlike clearStatus it leaves initialised_for_lp set, so the
// control values taken from the options stay in force.
void EkkSimplex::invalidateBasisStatus() {
    dropDualValuesMemo();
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

// Takes the LP out of the context rather than copying it, and marks the context's LP as moved so
// that its holder knows the data now lives here. The pointers and the scaling flag are refreshed
// on every call, the control values only on the first one for an LP.
void EkkSimplex::moveLpAndInitialise(LpSolveContext& context) {
    lp_ = std::move(context.lp_);
    context.lp_.is_moved_ = true;
    simplex_in_scaled_space_ = lp_.is_scaled_;
    // The row-wise matrix held so far was made from the previous matrix, so it may not be used for
    // pricing with the new one.
    status_.has_ar_matrix = false;
    // The context's members are references, so these addresses are those of the engine's own
    // objects. They stay good after the context is gone, for as long as the engine keeps the
    // objects.
    callback_ = &context.callback_;
    options_ = &context.options_;
    timer_ = &context.timer_;
    analysis_.timer_ = timer_;
    // A later LP handed to an instance already initialised keeps the strategies, tolerances and
    // random vectors. A changed option reaches info_ here only after clearData or clearStatus has
    // dropped the flag.
    if (status_.initialised_for_lp) return;
    const HgOptions& options = *options_;
    info_.dual_edge_weight_strategy = options.simplex_dual_edge_weight_strategy;
    info_.price_strategy = options.simplex_price_strategy;
    info_.dual_simplex_cost_perturbation_multiplier = options.dual_simplex_cost_perturbation_multiplier;
    info_.primal_simplex_bound_perturbation_multiplier = options.primal_simplex_bound_perturbation_multiplier;
    info_.factor_pivot_threshold = options.factor_pivot_threshold;
    info_.update_limit = options.simplex_update_limit;
    // Draws put off earlier must come from the generator as it stood then, so they are made before
    // the reseed. Reseeding first would give them different numbers. The draw for this LP is then
    // put off in turn by deferRandomVectors below.
    ensureRandomVectors();
    random_.reseed(static_cast<std::uint32_t>(options.random_seed));
    info_.store_squared_primal_infeasibility = true;
    resetSolveControls(options);
    deferRandomVectors();
    simplex_nla_.clear();
    bad_basis_change_.clear();
    status_.initialised_for_lp = true;
}

// Puts the estimates that a solve adapts back to their starting point, so that one solve's history
// does not steer the next. The iteration count is recorded as the new origin, since
// iteration_count_ itself keeps running.
void EkkSimplex::resetSolveControls(const HgOptions& options) {
    // Switching from steepest edge to Devex is allowed only when the choice of weights was left
    // open; an explicit strategy is kept to.
    info_.allow_dual_steepest_edge_to_devex_switch =
        options.simplex_dual_edge_weight_strategy == kSimplexEdgeWeightStrategyChoose;
    info_.dual_steepest_edge_weight_log_error_threshold = options.dual_steepest_edge_weight_log_error_threshold;
    info_.control_iteration_count0 = iteration_count_;
    info_.col_aq_density = 0;
    info_.row_ep_density = 0;
    info_.row_ap_density = 0;
    info_.row_DSE_density = 0;
    info_.col_steepest_edge_density = 0;
    info_.col_basic_feasibility_change_density = 0;
    info_.row_basic_feasibility_change_density = 0;
    info_.col_BFRT_density = 0;
    info_.primal_col_density = 0;
    // The one density that starts at 1 instead of 0, so the first estimate for this operation is a
    // dense result.
    info_.dual_col_density = 1.0;
    info_.costly_DSE_frequency = 0;
    info_.num_costly_DSE_iteration = 0;
    info_.costly_DSE_measure = 0;
    info_.average_log_low_DSE_weight_error = 0;
    info_.average_log_high_DSE_weight_error = 0;
}

// Stores addresses, not copies: the LP passed must stay alive and in place while the factor is in
// use.
void EkkSimplex::setNlaPointers(const HgLp& lp) {
    simplex_nla_.lp_ = &lp;
    // The factor needs the scale only when scaling factors exist but the LP's matrix is unscaled.
    // With an LP already scaled, passing them would apply the scaling twice, so the pointer is
    // null.
    simplex_nla_.scale_ = (lp.scale_.has_scaling && !lp.is_scaled_) ? &lp.scale_ : nullptr;
}

// Installs a basis given by statuses. All checks come before the first write to basis_, so a
// rejected basis leaves the current one as it was. Needs lp_ and options_ set.
HgStatus EkkSimplex::setBasis(const HgBasis& basis) {
    if (debugCheckBasis(*options_, lp_, basis) == kCheckLogicalError) {
        hgDevLog(options_->log_options, HgLogType::kError, "Supposed to be a Tarvos basis, but not valid\n");
        return HgStatus::kError;
    }
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    // A basis of the wrong size or with the wrong number of basic variables cannot be installed.
    bool fits = static_cast<int>(basis.col_status.size()) == num_col &&
                static_cast<int>(basis.row_status.size()) == num_row;
    if (fits) {
        int num_basic = 0;
        for (HgBasisStatus s : basis.col_status) num_basic += s == HgBasisStatus::kBasic;
        for (HgBasisStatus s : basis.row_status) num_basic += s == HgBasisStatus::kBasic;
        // The basis matrix must be square: with 3 rows, exactly 3 of the columns and logicals
        // together must be basic, whichever they are.
        fits = num_basic == num_row;
    }
    if (!fits) {
        hgDevLog(options_->log_options, HgLogType::kError, "Supposed to be a Tarvos basis, but not valid\n");
        return HgStatus::kError;
    }
    basis_.allocate(num_col, num_row);
    basis_.debug_id = basis.debug_id;
    basis_.debug_update_count = basis.debug_update_count;
    basis_.debug_origin_name = basis.debug_origin_name;
    // The list is rebuilt in a fixed order, basic columns ascending and then basic logicals
    // ascending. Position i in it is a basis position, not a variable, and baseValue_ is indexed
    // the same way.
    basis_.basicIndex_.clear();
    int num_basic_logicals = 0;
    for (int j = 0; j < num_col; j++) {
        if (basis.col_status[j] == HgBasisStatus::kBasic) {
            basis_.nonbasicFlag_[j] = kNonbasicFlagFalse;
            basis_.nonbasicMove_[j] = kNonbasicMoveZe;
            basis_.basicIndex_.push_back(j);
            addToBasisHash(basis_.hash, j);
            continue;
        }
        basis_.nonbasicFlag_[j] = kNonbasicFlagTrue;
        std::int8_t move = kNonbasicMoveZe;
        // A fixed variable has no direction to move in and keeps the zero move whatever its status
        // says. So does a nonbasic variable at neither bound, such as a free one.
        if (lp_.col_lower_[j] != lp_.col_upper_[j]) {
            if (basis.col_status[j] == HgBasisStatus::kLower) move = kNonbasicMoveUp;
            else if (basis.col_status[j] == HgBasisStatus::kUpper) move = kNonbasicMoveDn;
        }
        basis_.nonbasicMove_[j] = move;
    }
    for (int i = 0; i < num_row; i++) {
        const int var = num_col + i;
        if (basis.row_status[i] == HgBasisStatus::kBasic) {
            basis_.nonbasicFlag_[var] = kNonbasicFlagFalse;
            basis_.nonbasicMove_[var] = kNonbasicMoveZe;
            basis_.basicIndex_.push_back(var);
            addToBasisHash(basis_.hash, var);
            num_basic_logicals++;
            continue;
        }
        basis_.nonbasicFlag_[var] = kNonbasicFlagTrue;
        std::int8_t move = kNonbasicMoveZe;
        if (lp_.row_lower_[i] != lp_.row_upper_[i]) {
            // The moves are the reverse of those of the columns, because a logical holds the
            // negated row activity. A row with bounds [2, 5] has a logical with bounds [-5, -2];
            // at the row's lower side 2 the logical is at -2, its upper bound, and can only move
            // down.
            if (basis.row_status[i] == HgBasisStatus::kLower) move = kNonbasicMoveDn;
            else if (basis.row_status[i] == HgBasisStatus::kUpper) move = kNonbasicMoveUp;
        }
        basis_.nonbasicMove_[var] = move;
    }
    info_.num_basic_logicals = num_basic_logicals;
    status_.has_basis = true;
    return HgStatus::kOk;
}

HgSolution EkkSimplex::getSolution() {
    HgSolution solution;
    getSolution(solution);
    return solution;
}

// Needs an installed basis and computed values. It is not a pure read: basic values and zero duals
// are written into workValue_ and workDual_ first, so that one pass by variable serves basic and
// nonbasic alike.
void EkkSimplex::getSolution(HgSolution& solution) {
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const double sense = static_cast<double>(static_cast<int>(lp_.sense_));
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        info_.workValue_[var] = info_.baseValue_[i];
        // A basic variable's dual is zero by definition, so rounding left in it is discarded.
        // basicDualResidual finds nothing to measure after this.
        info_.workDual_[var] = 0;
    }
    solution.col_value.resize(num_col);
    solution.col_dual.resize(num_col);
    solution.row_value.resize(num_row);
    solution.row_dual.resize(num_row);
    for (int j = 0; j < num_col; j++) {
        solution.col_value[j] = info_.workValue_[j];
        solution.col_dual[j] = sense * info_.workDual_[j];
    }
    for (int i = 0; i < num_row; i++) {
        // The logical equals minus the row activity, so a logical at -3 gives a row value of 3.
        // The dual changes sign for the same reason, on top of the factor for the objective sense.
        solution.row_value[i] = -info_.workValue_[num_col + i];
        solution.row_dual[i] = -sense * info_.workDual_[num_col + i];
    }
    solution.value_valid = true;
    solution.dual_valid = true;
}

bool EkkSimplex::rebuildRefactorNeeded(int reason) {
    const HgOptions& options = *options_;
    const int r = reason;
    // Reasons that only suspect an outcome, or give none, may keep the factor. The others, such as
    // a possibly singular basis or the update limit, point at the factor itself and always
    // refactorise.
    const bool maybe_skip = r == kRebuildReasonNo || r == kRebuildReasonPossiblyOptimal ||
                            r == kRebuildReasonPossiblyPhase1Feasible ||
                            r == kRebuildReasonPossiblyPrimalUnbounded || r == kRebuildReasonPossiblyDualUnbounded ||
                            r == kRebuildReasonPrimalInfeasibleInPrimalSimplex;
    if (options.no_unnecessary_rebuild_refactor && maybe_skip) {
        const double tolerance = options.rebuild_refactor_solution_error_tolerance;
        // A tolerance of zero or less switches off all the accuracy tests below, not just the
        // random one: the factor is then kept without any check.
        if (!(tolerance > 0)) return false;
        if (randomSolveError() > tolerance) return true;
        // The random test samples at most 50 basic columns, and passes
        // updates over a factorisation whose solves lost accuracy elsewhere:
        // duals computed at the rebuild (no basis change since) show that
        // error on every basic column, and an optimum must not be declared
        // with them.
        if (status_.has_fresh_rebuild && basicDualResidual() > kBasicDualResidualTolerance) return true;
        // Likewise the basic values that updates over an ill-conditioned
        // factorisation leave may miss the rows by more than the sampled
        // solve shows: an optimum is declared only with values that meet
        // them.
        // Beside terms of 1e9 a miss of a few thousandths is small relative
        // to the terms but far beyond the feasibility tolerance: a row the
        // basis holds at a side is then off it, at a point that is not the
        // vertex of the basis (its objective off by the row's dual times the
        // miss), so an absolute miss beyond the tolerance and the rounding
        // of the row's terms counts as well.
        if (r != kRebuildReasonPossiblyOptimal) return false;
        // The tests run in order of need, and this one scans the whole matrix, so it is reached
        // only for a possible optimum that passed the others. Either measure alone is enough to
        // refactorise.
        double absolute = 0;
        const double residual = basicPrimalResidual(&absolute);
        if (!(residual > kBasicPrimalResidualTolerance) && !(absolute > options.primal_feasibility_tolerance))
            return false;
        hgDevLog(options.log_options, HgLogType::kInfo,
                 "Basic values miss their rows by %g (relative), %g beyond rounding, after %d updates: refactorise\n",
                 residual, absolute, info_.update_count);
        return true;
    }
    return true;
}

// Measures how far the current point misses the rows, using only the matrix and the values, so
// errors in the factor cannot hide. Returns the worst relative miss and passes back the worst
// absolute miss beyond rounding, which is at least 0.
double EkkSimplex::basicPrimalResidual(double* absolute_excess) {
    if (absolute_excess) *absolute_excess = 0;
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const int num_tot = num_col + num_row;
    const HgSparseMatrix& a = lp_.a_matrix_;
    if (static_cast<int>(info_.workValue_.size()) < num_tot || static_cast<int>(info_.baseValue_.size()) < num_row ||
        !a.isColwise())
        return 0;
    // Row i holds sum_j a_ij x_j + x_(num_col + i) = 0 at any point of the
    // basis: nonbasic variables at their working values, basic ones at the
    // values the updates left.
    std::vector<double>& value = primal_residual_value_;
    std::vector<double>& row = primal_residual_row_;
    std::vector<double>& magnitude = primal_residual_magnitude_;
    // Copies the working values first and then overwrites the basic entries, because workValue_
    // may hold old values for basic variables. The copy leaves workValue_ itself untouched.
    value.assign(info_.workValue_.begin(), info_.workValue_.begin() + num_tot);
    for (int i = 0; i < num_row; i++) value[basis_.basicIndex_[i]] = info_.baseValue_[i];
    // Each sum starts from the row's logical, whose coefficient is 1; the column terms are added
    // to it below.
    row.assign(value.begin() + num_col, value.begin() + num_tot);
    magnitude.resize(num_row);
    for (int i = 0; i < num_row; i++) magnitude[i] = std::fabs(row[i]);
    for (int j = 0; j < num_col; j++) {
        const double x = value[j];
        if (x == 0) continue;
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
            const double term = a.value_[el] * x;
            row[a.index_[el]] += term;
            magnitude[a.index_[el]] += std::fabs(term);
        }
    }
    double worst = 0;
    double worst_excess = 0;
    for (int i = 0; i < num_row; i++) {
        worst = std::max(worst, std::fabs(row[i]) / std::max(1.0, magnitude[i]));
        // With terms of 1e9 and about -1e9 that miss by 0.004, the magnitude is 2e9. The relative
        // miss is 2e-12, which passes the 1e-11 limit, but the rounding allowance is only 64 *
        // 1.11e-16 * 2e9, about 1.4e-5, so nearly all of the 0.004 counts as excess.
        worst_excess = std::max(worst_excess, std::fabs(row[i]) - kBasicPrimalResidualRoundingUlps * kBasicPrimalResidualUnit *
                                                                      magnitude[i]);
    }
    if (absolute_excess) *absolute_excess = worst_excess;
    return worst;
}

// Uses the fact that a basic dual c_j - sum a_ij y_i should be zero, so what workDual_ holds for a
// basic variable is the error itself. This is meaningful only while the duals are those freshly
// computed for this basis, which the caller ensures through has_fresh_rebuild.
double EkkSimplex::basicDualResidual() const {
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const HgSparseMatrix& a = lp_.a_matrix_;
    if (static_cast<int>(info_.workDual_.size()) < num_col + num_row || !a.isColwise()) return 0;
    // y_i: the working cost of the logical of row i less its dual
    auto row_dual = [&](int i) {
        const int var = num_col + i;
        return info_.workCost_[var] + info_.workShift_[var] - info_.workDual_[var];
    };
    double worst = 0;
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        const double residual = std::fabs(info_.workDual_[var]);
        // An exact zero cannot raise the maximum, and skipping it saves the scan of the column.
        if (residual == 0) continue;
        double magnitude = std::fabs(info_.workCost_[var] + info_.workShift_[var]);
        if (var < num_col) {
            for (int el = a.start_[var]; el < a.start_[var + 1]; el++)
                magnitude += std::fabs(a.value_[el] * row_dual(a.index_[el]));
        } else {
            // The column of a logical is a unit column, so its dual has a single y term, that of
            // its own row.
            magnitude += std::fabs(row_dual(var - num_col));
        }
        worst = std::max(worst, residual / std::max(1.0, magnitude));
    }
    return worst;
}

// Takes a snapshot: later changes in info reach the analysis only with another call.
void copyDensitiesToAnalysis(const SimplexWorkData& info, SimplexAnalysis& a) {
    a.col_aq_density = info.col_aq_density;
    a.row_ep_density = info.row_ep_density;
    a.row_ap_density = info.row_ap_density;
    a.row_DSE_density = info.row_DSE_density;
    a.col_steepest_edge_density = info.col_steepest_edge_density;
    a.col_basic_feasibility_change_density = info.col_basic_feasibility_change_density;
    a.row_basic_feasibility_change_density = info.row_basic_feasibility_change_density;
    a.col_BFRT_density = info.col_BFRT_density;
    a.primal_col_density = info.primal_col_density;
    a.dual_col_density = info.dual_col_density;
    a.num_costly_DSE_iteration = info.num_costly_DSE_iteration;
    a.costly_DSE_measure = info.costly_DSE_measure;
}

// The reason and its text are recorded before the output test, so the analysis holds them even in
// a silent run.
void reportRebuildReason(int reason, const HgOptions& options, SimplexAnalysis& analysis) {
    analysis.rebuild_reason = reason;
    analysis.rebuild_reason_string = rebuildReasonToString(reason);
    if (!options.output_flag) return;
    if (options.log_dev_level > 0) {
        // A header before the first line, after 50 lines and after iteration
        // lines; the iteration lines that follow get their own header again.
        if (analysis.num_rebuild_report_since_header < 0 || analysis.num_rebuild_report_since_header >= 50 ||
            analysis.num_iteration_report_since_header > 0) {
            analysis.reportRebuild(true);
            analysis.num_rebuild_report_since_header = 0;
            // The value -1 marks that no iteration header is current. A count above 0 on the next
            // call shows that iteration lines were printed in between, which calls for a new
            // rebuild header.
            analysis.num_iteration_report_since_header = -1;
        }
        analysis.reportRebuild(false);
    } else {
        analysis.reportProgress(false, false);
    }
}

std::string rebuildReasonToString(int reason) {
    switch (reason) {
        case kRebuildReasonCleanup: return "Perturbation cleanup";
        case kRebuildReasonNo: return "No reason";
        case kRebuildReasonUpdateLimitReached: return "Update limit reached";
        case kRebuildReasonSyntheticClockSaysInvert: return "Synthetic clock";
        case kRebuildReasonPossiblyOptimal: return "Possibly optimal";
        case kRebuildReasonPossiblyPhase1Feasible: return "Possibly phase 1 feasible";
        case kRebuildReasonPossiblyPrimalUnbounded: return "Possibly primal unbounded";
        case kRebuildReasonPossiblyDualUnbounded: return "Possibly dual unbounded";
        case kRebuildReasonPossiblySingularBasis: return "Possibly singular basis";
        case kRebuildReasonPrimalInfeasibleInPrimalSimplex: return "Primal infeasible in primal simplex";
        case kRebuildReasonChooseColumnFail: return "Choose column failure";
        default: return "Unidentified";
    }
}

// Works in pairs of calls: one with initialise set takes the snapshots, a later one reports the
// differences. Without the first, the differences are taken from an older snapshot.
void reportSimplexPhaseIterations(const HgLogOptions& log_options, int iteration_count, SimplexWorkData& info,
                                  bool initialise) {
    if (initialise) {
        info.iteration_count_snapshot = iteration_count;
        info.dual_phase1_iteration_count_snapshot = info.dual_phase1_iteration_count;
        info.dual_phase2_iteration_count_snapshot = info.dual_phase2_iteration_count;
        info.primal_phase1_iteration_count_snapshot = info.primal_phase1_iteration_count;
        info.primal_phase2_iteration_count_snapshot = info.primal_phase2_iteration_count;
        info.primal_bound_swap_snapshot = info.primal_bound_swap;
        return;
    }
    const int d1 = info.dual_phase1_iteration_count - info.dual_phase1_iteration_count_snapshot;
    const int d2 = info.dual_phase2_iteration_count - info.dual_phase2_iteration_count_snapshot;
    const int p1 = info.primal_phase1_iteration_count - info.primal_phase1_iteration_count_snapshot;
    const int p2 = info.primal_phase2_iteration_count - info.primal_phase2_iteration_count_snapshot;
    const int s = info.primal_bound_swap - info.primal_bound_swap_snapshot;
    const int t = iteration_count - info.iteration_count_snapshot;
    // Bound swaps are left out of the sum since they are not counted as iterations. With 3 and 10
    // dual and 0 and 2 primal iterations the total must have grown by 15. The check precedes the
    // test for enabled output, so a mismatch is passed to the log in either case.
    if (d1 + d2 + p1 + p2 != t)
        hgUserLog(log_options, HgLogType::kError, "Iteration total error %d + %d + %d + %d = %d != %d\n", d1, d2,
                  p1, p2, d1 + d2 + p1 + p2, t);
    if (!hgUserLogEnabled(log_options)) return;
    std::string text;
    auto part = [&](const char* name, int n) {
        // Phases without iterations are left out, so the counts 3, 10, 0 and 2 print three parts
        // and then the total of 15.
        if (n) text += std::string(name) + std::to_string(n) + "; ";
    };
    part("Dual Phase1 = ", d1);
    part("Dual Phase2 = ", d2);
    part("Prim Phase1 = ", p1);
    part("Prim Phase2 = ", p2);
    part("Prim Swap = ", s);
    hgUserLog(log_options, HgLogType::kInfo, "Simplex iterations: %s  Total = %d\n", text.c_str(), t);
}
