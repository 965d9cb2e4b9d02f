#include "tarvos/simplex/dual_simplex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_reports.h"
#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_simplex.h"

namespace {
constexpr int kDualAlgorithm = 2;

// The work arrays of a dual solve, kept between the solves of a thread: a
// MIP re-solves its LP thousands of times, mostly in a few iterations, and
// would otherwise allocate them anew every time. A solve sizes and zeroes
// them as a fresh allocation would (the five vectors through their set-up,
// the pivotal row's and the right-hand side's arrays emptied before theirs);
// only their capacity carries over. Nested solves (a primal solve inside a
// dual one) take further sets; a few sets are kept at most.
struct DualWorkVectors {
    HVector row_ep, price_row, pivot_column, flip_column, dse_row;
    std::vector<int> row_entry_index;
    std::vector<double> row_entry_value;
    std::vector<std::pair<int, double>> row_work_data;
    std::vector<int> row_group_start;
    std::vector<int8_t> rhs_in_list;
    std::vector<int> rhs_list_index;
    std::vector<double> rhs_row_infeasibility;
};
constexpr std::size_t kKeptWorkVectorSets = 4;
thread_local std::vector<DualWorkVectors> t_spare_work_vectors;

// Takes the capacity of a kept array, empty as a fresh one.
template <typename T>
void takeEmpty(std::vector<T>& to, std::vector<T>& from) {
    to = std::move(from);
    to.clear();
}
}  // namespace

DualSimplexDataK::DualSimplexDataK(EkkSimplex& simplex)
    : ekk_instance(&simplex), dual_row(simplex), dual_rhs(simplex) {
    num_row = simplex.lp_.num_row_;
    num_col = simplex.lp_.num_col_;
    num_tot = num_col + num_row;
    inv_num_row = num_row > 0 ? 1.0 / num_row : 0;
    matrix = &simplex.lp_.a_matrix_;
    nla = &simplex.simplex_nla_;
    analysis = &simplex.analysis_;
    if (!t_spare_work_vectors.empty()) {
        DualWorkVectors& spare = t_spare_work_vectors.back();
        row_ep = std::move(spare.row_ep);
        price_row = std::move(spare.price_row);
        pivot_column = std::move(spare.pivot_column);
        flip_column = std::move(spare.flip_column);
        dse_row = std::move(spare.dse_row);
        takeEmpty(dual_row.entryIndex, spare.row_entry_index);
        takeEmpty(dual_row.entryValue, spare.row_entry_value);
        takeEmpty(dual_row.workData, spare.row_work_data);
        takeEmpty(dual_row.groupStart, spare.row_group_start);
        takeEmpty(dual_rhs.inList, spare.rhs_in_list);
        takeEmpty(dual_rhs.listIndex, spare.rhs_list_index);
        takeEmpty(dual_rhs.rowInfeasibility, spare.rhs_row_infeasibility);
        t_spare_work_vectors.pop_back();
    }
    row_ep.setup(num_row);
    pivot_column.setup(num_row);
    flip_column.setup(num_row);
    dse_row.setup(num_row);
    price_row.setup(num_col);
    dual_row.setUp(num_tot);
    simplex.ensureRandomVectors();
    simplex.ensureRowwiseMatrix();
    dual_row.workPermutation = simplex.info_.totPermutation_.data();
    dual_rhs.setUp();
    dual_infeasibility_count = 0;
    if (simplex.info_.simplex_strategy != kSimplexStrategyDual) setUpSlices();
}

DualSimplexDataK::~DualSimplexDataK() {
    if (t_spare_work_vectors.size() >= kKeptWorkVectorSets) return;
    t_spare_work_vectors.push_back(DualWorkVectors{
        std::move(row_ep), std::move(price_row), std::move(pivot_column), std::move(flip_column), std::move(dse_row),
        std::move(dual_row.entryIndex), std::move(dual_row.entryValue), std::move(dual_row.workData),
        std::move(dual_row.groupStart), std::move(dual_rhs.inList), std::move(dual_rhs.listIndex),
        std::move(dual_rhs.rowInfeasibility)});
}

void DualSimplexDataK::setUpSlices() {
    EkkSimplex& ekk = *ekk_instance;
    const HgLogOptions& log = ekk.options_->log_options;
    const int concurrency = ekk.info_.num_concurrency;
    int requested;
    if (ekk.info_.simplex_strategy == kSimplexStrategyDualTasks) {
        requested = concurrency - 2;
        if (requested <= 0)
            hgDevLog(log, HgLogType::kWarning,
                     "SIP trying to use using %d slices due to concurrency (%d) being too small: results "
                     "unpredictable\n",
                     requested, concurrency);
    } else {
        multi_nSlot = std::max(1, std::min(concurrency, kHgSlicedLimit));
        for (int i = 0; i < multi_nSlot; i++) {
            multi_candidate[i].row_out = -1;
            multi_candidate[i].row_ep.setup(num_row);
            multi_candidate[i].pivot_column.setup(num_row);
            multi_candidate[i].flip_column.setup(num_row);
        }
        requested = std::max(multi_nSlot - 1, 1);
    }
    const int num_slice_row = std::max(1, std::min(requested, kHgSlicedLimit));
    slice_dual_row.clear();
    slice_dual_row.reserve(kHgSlicedLimit);
    for (int i = 0; i < num_slice_row; i++) slice_dual_row.emplace_back(ekk);
    initialiseSlices(requested);
    multi_nMajor = 0;
}

void DualSimplexDataK::initialiseSlices(int requested_slice_num) {
    const HgLogOptions& log = ekk_instance->options_->log_options;
    slice_num = requested_slice_num;
    if (slice_num <= 0) slice_num = 1;
    if (slice_num > kHgSlicedLimit) {
        hgDevLog(log, HgLogType::kWarning, "WARNING: %d = slice_num > kHgSlicedLimit = %d so truncating slice_num\n",
                 slice_num, kHgSlicedLimit);
        slice_num = kHgSlicedLimit;
    }
    while (static_cast<int>(slice_dual_row.size()) < slice_num) slice_dual_row.emplace_back(*ekk_instance);
    if (slice_matrix.size() < static_cast<std::size_t>(kHgSlicedLimit)) {
        slice_matrix.resize(kHgSlicedLimit);
        slice_row_matrix.resize(kHgSlicedLimit);
    }
    const std::vector<int>& start = matrix->start_;
    const double share = static_cast<double>(start[num_col]) / slice_num;
    slice_begin[0] = 0;
    for (int i = 0; i < slice_num - 1; i++) {
        int end = slice_begin[i] + 1;
        while (end < num_col && start[end] < static_cast<int>((i + 1) * share)) end++;
        slice_begin[i + 1] = end;
        if (end >= num_col) {
            slice_num = std::max(i, 1);
            break;
        }
    }
    slice_begin[slice_num] = num_col;
    for (int i = 0; i < slice_num; i++) {
        const int from = slice_begin[i];
        const int to = slice_begin[i + 1] - 1;
        const int count = to - from + 1;
        slice_matrix[i].createColumnSlice(*matrix, from, to);
        slice_row_matrix[i].createRowwise(slice_matrix[i]);
        slice_price_row[i].setup(count);
        slice_dual_row[i].setUp(count);
    }
}

HgStatus DualSimplexDataK::finish(HgStatus status) { return ekk_instance->finishSolve(status); }

void DualSimplexDataK::interpretDualEdgeWeightStrategy(int strategy) {
    if (strategy == kSimplexEdgeWeightStrategyDantzig) {
        edge_weight_mode = kSimplexEdgeWeightStrategyDantzig;
    } else if (strategy == kSimplexEdgeWeightStrategyDevex) {
        edge_weight_mode = kSimplexEdgeWeightStrategyDevex;
    } else if (strategy == kSimplexEdgeWeightStrategySteepestEdge || strategy == kSimplexEdgeWeightStrategyChoose) {
        edge_weight_mode = kSimplexEdgeWeightStrategySteepestEdge;
    } else {
        hgDevLog(ekk_instance->options_->log_options, HgLogType::kInfo,
                 "Dual:interpretDualEdgeWeightStrategy: unrecognised dual_edge_weight_strategy = %d - using dual "
                 "steepest edge with possible switch to Devex\n",
                 strategy);
        edge_weight_mode = kSimplexEdgeWeightStrategySteepestEdge;
    }
}

HgStatus DualSimplexDataK::solve(bool force_phase2) {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    primal_feasibility_tolerance = options.primal_feasibility_tolerance;
    interpretDualEdgeWeightStrategy(info.dual_edge_weight_strategy);
    ekk.model_status_ = HgModelStatus::kNotset;
    ekk.solve_bailout_ = false;
    ekk.called_return_from_solve_ = false;
    ekk.exit_algorithm_ = kDualAlgorithm;
    ekk.restartCyclingMemory();
    rebuild_reason = kRebuildReasonNo;
    if (debugCheck("Initialise", true) == kCheckLogicalError) return finish(HgStatus::kError);

    if (num_row <= 0) {
        hgDevLog(log, HgLogType::kError,
                 "Dual::solve called for LP with non-positive (%d) number of constraints\n", num_row);
        return finish(HgStatus::kError);
    }
    if (ekk.lp_.num_col_ != num_col || ekk.lp_.num_row_ != num_row) {
        hgDevLog(log, HgLogType::kError, "LP-Solver dimension incompatibility (%d, %d) != (%d, %d)\n",
                 ekk.lp_.num_col_, num_col, ekk.lp_.num_row_, num_row);
        hgDevLog(log, HgLogType::kError, "HPrimalDual::solve has error in dual information\n");
        return finish(HgStatus::kError);
    }
    if (nla->lp_ == nullptr || nla->lp_->num_col_ != num_col || nla->lp_->num_row_ != num_row) {
        const int nla_col = nla->lp_ ? nla->lp_->num_col_ : -1;
        const int nla_row = nla->lp_ ? nla->lp_->num_row_ : -1;
        hgDevLog(log, HgLogType::kError, "LP-Factor dimension incompatibility (%d, %d) != (%d, %d)\n", nla_col,
                 num_col, nla_row, num_row);
        hgDevLog(log, HgLogType::kError, "HPrimalDual::solve has error in dual information\n");
        return finish(HgStatus::kError);
    }
    if (!ekk.status_.has_invert) {
        hgDevLog(log, HgLogType::kError, "HDual:: Should enter solve with INVERT\n");
        return finish(HgStatus::kError);
    }

    info.store_squared_primal_infeasibility = true;
    if (options.less_infeasible_DSE_check && options.less_infeasible_DSE_choose_row &&
        checkLiDseCandidate(log, ekk.lp_))
        info.store_squared_primal_infeasibility = false;

    const double Td = options.dual_feasibility_tolerance;
    ekk.initialiseCosts(kDualAlgorithm, kSolvePhaseUnknown, false);
    ekk.computeDualValues();
    ekk.computeDualInfeasibilities();
    phase2_forced = force_phase2 || info.max_dual_infeasibility * info.max_dual_infeasibility < Td;

    bool near_optimal = false;
    if (info.num_dual_infeasibilities == 0 || phase2_forced) {
        near_optimal = info.num_primal_infeasibilities < 1000 && info.max_primal_infeasibility < 1e-3;
        if (near_optimal) {
            hgDevLog(log, HgLogType::kDetailed,
                     "Dual feasible with unperturbed costs and num / max / sum primal infeasibilities of %d / %g / "
                     "%g, so near-optimal\n",
                     info.num_primal_infeasibilities, info.max_primal_infeasibility,
                     info.sum_primal_infeasibilities);
            hgDevLog(log, HgLogType::kDetailed, "Near-optimal, so don't use cost perturbation\n");
        }
    }
    const bool perturb_costs = !near_optimal;
    ekk.initialiseCosts(kDualAlgorithm, kSolvePhaseUnknown, perturb_costs);

    if (ekk.checkBailout()) return finish(HgStatus::kWarning);

    if (ekk.status_.has_dual_steepest_edge_weights) {
        ekk.debugDseWeightsCheck("before solve");
        // Devex asked for while steepest-edge weights are kept: the Devex
        // reference framework must exist before its flags are read.
        if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex &&
            static_cast<int>(ekk.info_.devexIndex_.size()) < num_tot)
            resetDevexFramework();
    } else {
        ekk.dual_edge_weight_.assign(num_row, 1.0);
        ekk.scattered_dual_edge_weight_.resize(num_tot);
        if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge) {
            if (ekk.hasSlackBasis()) {
                ekk.status_.has_dual_steepest_edge_weights = true;
            } else if (near_optimal) {
                hgDevLog(log, HgLogType::kDetailed,
                         "Basis is not logical, but near-optimal, so use Devex rather than compute steepest edge "
                         "weights\n");
                edge_weight_mode = kSimplexEdgeWeightStrategyDevex;
            } else {
                hgDevLog(log, HgLogType::kDetailed, "Basis is not logical, so compute steepest edge weights\n");
                ekk.computeDualSteepestEdgeWeights(false);
                ekk.status_.has_dual_steepest_edge_weights = true;
            }
        }
        if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex) resetDevexFramework();
    }
    if (static_cast<int>(ekk.scattered_dual_edge_weight_.size()) < num_tot) ekk.scattered_dual_edge_weight_.resize(num_tot);

    info.backtracking_basis_edge_weight_.resize(num_tot);
    if (perturb_costs) {
        ekk.computeDualValues();
        countDualInfeasibilities();
        dual_infeasibility_count = info.num_dual_infeasibilities;
    }
    solve_phase = phase2_forced ? kSolvePhase2 : (dual_infeasibility_count > 0 ? kSolvePhase1 : kSolvePhase2);

    if (ekk.checkReadyToSolve(kDualAlgorithm, solve_phase) == kCheckLogicalError) return finish(HgStatus::kError);

    int run_phase = solve_phase;
    for (;;) {
        const int it0 = ekk.iteration_count_;
        ekk.status_.has_dual_objective_value = false;
        const bool backtracked = solve_phase == kSolvePhaseUnknown;
        if (backtracked) {
            ekk.initialiseBounds(kDualAlgorithm, kSolvePhase1, false);
            ekk.setNonbasicValuesAndMoves();
            countDualInfeasibilities();
            dual_infeasibility_count = info.num_dual_infeasibilities;
            solve_phase = dual_infeasibility_count > 0 ? kSolvePhase1 : kSolvePhase2;
            if (info.backtracking_) {
                ekk.initialiseBounds(kDualAlgorithm, solve_phase, false);
                ekk.setNonbasicValuesAndMoves();
                info.backtracking_ = false;
            }
        }
        // Phases 1 and 2 work with different bounds: a basis passed in one may
        // come back in the other without any cycling. (After backtracking the
        // memory holds the basis that proved singular and stays.)
        if (solve_phase != run_phase && !backtracked) ekk.restartCyclingMemory();
        run_phase = solve_phase;
        if (solve_phase == kSolvePhase1) {
            analysis->simplexTimerStart(SimplexDualPhase1Clock);
            solvePhase1();
            analysis->simplexTimerStop(SimplexDualPhase1Clock);
            info.dual_phase1_iteration_count += ekk.iteration_count_ - it0;
        } else if (solve_phase == kSolvePhase2) {
            analysis->simplexTimerStart(SimplexDualPhase2Clock);
            solvePhase2();
            analysis->simplexTimerStop(SimplexDualPhase2Clock);
            info.dual_phase2_iteration_count += ekk.iteration_count_ - it0;
        } else {
            ekk.model_status_ = HgModelStatus::kSolveError;
            return finish(HgStatus::kError);
        }
        if (ekk.solve_bailout_) return finish(HgStatus::kWarning);
        if (solve_phase == kSolvePhaseTabooBasis) {
            ekk.model_status_ = HgModelStatus::kUnknown;
            return finish(HgStatus::kWarning);
        }
        if (solve_phase == kSolvePhaseError) return finish(HgStatus::kError);
        if (solve_phase == kSolvePhaseOptimal || solve_phase == kSolvePhaseExit) break;
        if (solve_phase == kSolvePhaseOptimalCleanup || solve_phase == kSolvePhasePrimalInfeasibleCleanup) {
            ekk.dual_simplex_cleanup_level_++;
            if (solve_phase == kSolvePhasePrimalInfeasibleCleanup) {
                ekk.computePrimalInfeasibilities();
                ekk.computeDualInfeasibilities();
            }
            if (ekk.dual_simplex_cleanup_level_ > options.max_dual_simplex_cleanup_level) {
                hgDevLog(log, HgLogType::kWarning,
                         "Dual: Cannot use level %d primal simplex cleanup for %d dual infeasibilities\n",
                         ekk.dual_simplex_cleanup_level_, info.num_dual_infeasibilities);
                ekk.model_status_ = solve_phase == kSolvePhaseOptimalCleanup ? HgModelStatus::kOptimal
                                                                              : HgModelStatus::kInfeasible;
                break;
            }
            hgDevLog(log, HgLogType::kInfo,
                     "Dual: Using primal simplex to try to clean up num / max / sum = %d / %g / %g dual "
                     "infeasibilities\n",
                     info.num_dual_infeasibilities, info.max_dual_infeasibility, info.sum_dual_infeasibilities);
            analysis->simplexTimerStart(SimplexPrimalPhase2Clock);
            const double saved_multiplier = info.primal_simplex_bound_perturbation_multiplier;
            info.primal_simplex_bound_perturbation_multiplier = 0;
            HgStatus primal_status;
            {
                PrimalSimplex primal(ekk);
                primal_status = primal.solve(true);
            }
            info.primal_simplex_bound_perturbation_multiplier = saved_multiplier;
            analysis->simplexTimerStop(SimplexPrimalPhase2Clock);
            const HgStatus status = hgMergeCallStatus(log, primal_status, HgStatus::kOk, "Primal: solve");
            ekk.called_return_from_solve_ = false;
            if (status != HgStatus::kOk) return finish(status);
            if (ekk.model_status_ == HgModelStatus::kOptimal &&
                (info.num_primal_infeasibilities > 0 || info.num_dual_infeasibilities > 0))
                hgDevLog(log, HgLogType::kWarning,
                         "Dual: Primal simplex clean up yields optimality, but with %d (max %g) primal "
                         "infeasibilities and %d (max %g) dual infeasibilities\n",
                         info.num_primal_infeasibilities, info.max_primal_infeasibility,
                         info.num_dual_infeasibilities, info.max_dual_infeasibility);
            break;
        }
    }
    if (ekk.checkReadyToSolve(kDualAlgorithm, solve_phase) == kCheckLogicalError) return finish(HgStatus::kError);
    return finish(HgStatus::kOk);
}

bool DualSimplexDataK::reinvertNeeded() const {
    EkkSimplex& ekk = *ekk_instance;
    if (ekk.info_.update_count <= 0) return false;
    return ekk.rebuildRefactorNeeded(rebuild_reason);
}

bool DualSimplexDataK::anyTabooBadBasisChange() const {
    for (const BadBasisChange& record : ekk_instance->bad_basis_change_)
        if (record.taboo) return true;
    return false;
}

bool DualSimplexDataK::timedRebuild() {
    analysis->simplexTimerStart(RebuildClock);
    rebuild();
    analysis->simplexTimerStop(RebuildClock);
    if (solve_phase == kSolvePhaseError) {
        analysis->simplexTimerStop(IterateClock);
        ekk_instance->model_status_ = HgModelStatus::kSolveError;
        return false;
    }
    if (solve_phase == kSolvePhaseUnknown) {
        analysis->simplexTimerStop(IterateClock);
        return false;
    }
    return true;
}

bool DualSimplexDataK::checkedIterate() {
    if (debugCheck("Before iteration") == kCheckLogicalError) {
        solve_phase = kSolvePhaseError;
        analysis->simplexTimerStop(IterateClock);
        return false;
    }
    const int strategy = ekk_instance->info_.simplex_strategy;
    if (strategy == kSimplexStrategyDualTasks)
        iterateTasks();
    else if (strategy == kSimplexStrategyDualMulti)
        iteratePami();
    else
        iterate();
    return true;
}

void DualSimplexDataK::failOnExcessiveValues(const char* not_solved_message) {
    const HgLogOptions& log = ekk_instance->options_->log_options;
    solve_phase = kSolvePhaseError;
    if (rebuild_reason == kRebuildReasonChooseColumnFail)
        hgUserLog(log, HgLogType::kError,
                  "Dual simplex ratio test failed due to excessive dual values: consider scaling down the LP "
                  "objective coefficients\n");
    else
        hgUserLog(log, HgLogType::kError,
                  "Dual simplex detected excessive primal values: consider scaling down the LP bounds\n");
    hgDevLog(log, HgLogType::kInfo, "%s", not_solved_message);
    ekk_instance->model_status_ = HgModelStatus::kSolveError;
    if (rebuild_reason == kRebuildReasonChooseColumnFail) ekk_instance->info_.excessive_values_failure = true;
}

void DualSimplexDataK::solvePhase1() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    ekk.status_.has_dual_objective_value = false;
    ekk.status_.has_primal_objective_value = false;
    rebuild_reason = kRebuildReasonNo;
    if (ekk.checkBailout()) return;
    hgDevLog(log, HgLogType::kDetailed, "Dual phase-1 starts\n");
    ekk.initialiseBounds(kDualAlgorithm, solve_phase, false);
    ekk.setNonbasicValuesAndMoves();
    // The free list belongs to the bounds in force: phase 1 boxes the free
    // variables, so a list left by an earlier phase 2 must not steer their
    // moves here (the pivotal row would take the moves from the signs of its
    // entries instead of from the bound each variable sits at).
    dual_row.buildFreeList();
    if (!info.valid_backtracking_basis_) ekk.saveBacktrackingBasis();
    analysis->simplexTimerStart(IterateClock);
    for (;;) {
        if (!timedRebuild()) return;
        if (ekk.checkBailout()) break;
        for (;;) {
            if (!checkedIterate()) return;
            if (ekk.checkBailout()) break;
            if (rebuild_reason) break;
        }
        if (ekk.solve_bailout_) break;
        if (!ekk.status_.has_fresh_rebuild) continue;
        if (reinvertNeeded()) continue;
        if (anyTabooBadBasisChange()) {
            solve_phase = kSolvePhaseTabooBasis;
            analysis->simplexTimerStop(IterateClock);
            return;
        }
        break;
    }
    analysis->simplexTimerStop(IterateClock);
    if (ekk.solve_bailout_) return;

    if (row_out == -1) {
        hgDevLog(log, HgLogType::kDetailed, "Dual phase-1 is optimal\n");
        if (info.dual_objective_value == 0) {
            solve_phase = kSolvePhase2;
        } else {
            hgDevLog(log, HgLogType::kInfo,
                     "Optimal in phase 1 but not jumping to phase 2 since dual objective is %10.4g: Costs "
                     "perturbed = %d\n",
                     info.dual_objective_value, info.costs_perturbed ? 1 : 0);
            if (info.costs_perturbed) cleanup();
            assessPhase1Result();
        }
        if (dual_infeasibility_count < 1 && solve_phase == kSolvePhase2) exitPhase1ResetDuals();
    } else if (rebuild_reason == kRebuildReasonChooseColumnFail || rebuild_reason == kRebuildReasonExcessivePrimal) {
        failOnExcessiveValues("Dual phase-1 not solved\n");
    } else if (entering_variable == -1) {
        hgDevLog(log, HgLogType::kInfo, "Dual phase-1 unbounded\n");
        if (info.costs_perturbed) {
            cleanup();
            hgDevLog(log, HgLogType::kWarning, "Cleaning up cost perturbation when unbounded in phase 1\n");
            if (dual_infeasibility_count == 0) solve_phase = kSolvePhase2;
        } else {
            solve_phase = kSolvePhaseError;
            hgDevLog(log, HgLogType::kInfo, "Dual phase-1 not solved\n");
            ekk.model_status_ = HgModelStatus::kSolveError;
        }
    }

    if (!(info.num_dual_infeasibilities > 0 && ekk.model_status_ == HgModelStatus::kNotset)) {
        if (debugCheck("End of solvePhase1") == kCheckLogicalError) {
            solve_phase = kSolvePhaseError;
            return;
        }
    }
    if (solve_phase != kSolvePhase1 && solve_phase != kSolvePhase2 && solve_phase != kSolvePhaseExit &&
        solve_phase != kSolvePhaseError)
        hgDevLog(log, HgLogType::kInfo, "Dual:solvePhase1 solve_phase == %d (solve call %d; iter %d)\n", solve_phase,
                 ekk.debug_solve_call_num_, ekk.iteration_count_);
    if (solve_phase == kSolvePhase2 || solve_phase == kSolvePhaseExit || solve_phase == kSolvePhaseError) {
        ekk.initialiseBounds(kDualAlgorithm, kSolvePhase2, false);
        ekk.setNonbasicValuesAndMoves();
    }
    if (solve_phase == kSolvePhase2) {
        if (ekk.dual_simplex_phase1_cleanup_level_ < options.max_dual_simplex_phase1_cleanup_level)
            info.allow_cost_perturbation = true;
        if (!info.allow_cost_perturbation)
            hgDevLog(log, HgLogType::kWarning, "Moving to phase 2, but not allowing cost perturbation\n");
    }
}

void DualSimplexDataK::solvePhase2() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    multi_reChoose = 1;
    ekk.status_.has_dual_objective_value = false;
    ekk.status_.has_primal_objective_value = false;
    solve_phase = kSolvePhase2;
    rebuild_reason = kRebuildReasonNo;
    ekk.solve_bailout_ = false;
    if (ekk.checkBailout()) return;
    hgDevLog(log, HgLogType::kDetailed, "Dual phase-2 starts\n");
    dual_row.buildFreeList();
    if (!info.valid_backtracking_basis_) ekk.saveBacktrackingBasis();
    analysis->simplexTimerStart(IterateClock);
    auto objectiveBoundTest = [&]() {
        if (ekk.lp_.sense_ == ObjSense::kMinimize && solve_phase == kSolvePhase2 && !ekk.solve_bailout_ &&
            info.updated_dual_objective_value > options.objective_bound)
            ekk.solve_bailout_ = dualBoundBailout();
    };
    for (;;) {
        if (!timedRebuild()) return;
        if (ekk.checkBailout()) break;
        objectiveBoundTest();
        if (ekk.solve_bailout_) break;
        if (dual_infeasibility_count > 0) break;
        for (;;) {
            if (!checkedIterate()) return;
            if (ekk.checkBailout()) break;
            objectiveBoundTest();
            if (ekk.solve_bailout_) break;
            if (rebuild_reason == kRebuildReasonPossiblyDualUnbounded && solve_phase == kSolvePhase2 &&
                ekk.status_.has_fresh_rebuild) {
                if (ekk.proofOfPrimalInfeasibilityByRow(row_out, row_ep, leaving_move)) {
                    solve_phase = kSolvePhaseExit;
                    ekk.dual_ray_record_.clear();
                    ekk.dual_ray_record_.index = row_out;
                    ekk.dual_ray_record_.sign = leaving_move;
                    ekk.recordRefinedDualRay();
                    ekk.model_status_ = HgModelStatus::kInfeasible;
                } else {
                    ekk.recordBadBasisChange(row_out, leaving_variable, entering_variable,
                                             kBadBasisChangeReasonFindWorseBasis);
                    rebuild_reason = kRebuildReasonNo;
                }
            }
            if (rebuild_reason) break;
        }
        if (ekk.solve_bailout_) break;
        if (solve_phase == kSolvePhaseExit) break;
        if (!ekk.status_.has_fresh_rebuild) continue;
        if (reinvertNeeded()) continue;
        if (anyTabooBadBasisChange()) {
            solve_phase = kSolvePhaseTabooBasis;
            analysis->simplexTimerStop(IterateClock);
            return;
        }
        break;
    }
    analysis->simplexTimerStop(IterateClock);
    if (ekk.solve_bailout_) return;

    if (dual_infeasibility_count > 0) {
        hgDevLog(log, HgLogType::kDetailed, "Dual phase-2 found free\n");
        solve_phase = kSolvePhase1;
    } else if (row_out == -1) {
        hgDevLog(log, HgLogType::kDetailed, "Dual phase-2 is optimal\n");
        cleanup();
        if (dual_infeasibility_count > 0) {
            solve_phase = kSolvePhaseOptimalCleanup;
            return;
        }
        solve_phase = kSolvePhaseOptimal;
        hgDevLog(log, HgLogType::kDetailed, "problem-optimal\n");
        ekk.model_status_ = HgModelStatus::kOptimal;
    } else if (rebuild_reason == kRebuildReasonChooseColumnFail || rebuild_reason == kRebuildReasonExcessivePrimal) {
        failOnExcessiveValues("Dual phase-2 not solved\n");
    } else {
        hgDevLog(log, HgLogType::kInfo, "problem-primal-infeasible\n");
    }
    if (debugCheck("End of solvePhase2") == kCheckLogicalError) solve_phase = kSolvePhaseError;
}

void DualSimplexDataK::computeRowInfeasibilities() {
    analysis->simplexTimerStart(CollectPrIfsClock);
    dual_rhs.computeInfeasibilities();
    dual_rhs.buildList(ekk_instance->info_.col_aq_density);
    analysis->simplexTimerStop(CollectPrIfsClock);
}

void DualSimplexDataK::rebuild() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    for (BadBasisChange& record : ekk.bad_basis_change_) record.taboo = false;
    const int reason_for_rebuild = rebuild_reason;
    if (info.update_count > 0 && reinvertNeeded()) {
        rebuild_reason = kRebuildReasonNo;
        if (!ekk.getNonsingularInverse()) {
            solve_phase = kSolvePhaseError;
            return;
        }
        ekk.total_synthetic_tick_ = 0;
        ekk.build_synthetic_tick_ = nla->factor_.build_synthetic_tick;
    }
    rebuild_reason = kRebuildReasonNo;
    ekk.debugCheckInvert("Dual:rebuild", -1);
    if (!ekk.status_.has_ar_matrix) {
        analysis->simplexTimerStart(matrixSetupClock);
        ekk.setUpRowwiseMatrix();
        analysis->simplexTimerStop(matrixSetupClock);
    }
    ekk.computeDualValues();
    if (info.backtracking_) {
        solve_phase = kSolvePhaseUnknown;
        return;
    }
    analysis->simplexTimerStart(CorrectDualClock);
    removeDualInfeasibilities(dual_infeasibility_count);
    analysis->simplexTimerStop(CorrectDualClock);
    ekk.computePrimalValues();
    computeRowInfeasibilities();
    ekk.computeDualObjectiveValue(solve_phase);
    info.updated_dual_objective_value = info.dual_objective_value;
    ekk.computePrimalInfeasibilities();
    if (solve_phase == kSolvePhase1)
        ekk.computeLpDualInfeasibilities();
    else
        ekk.computeDualInfeasibilities();
    logRebuild(reason_for_rebuild);
    ekk.total_synthetic_tick_ = 0;
    ekk.build_synthetic_tick_ = nla->factor_.build_synthetic_tick;
    info.num_primal_infeasibilities = -1;
    info.max_primal_infeasibility = kHgInf;
    info.sum_primal_infeasibilities = kHgInf;
    info.num_dual_infeasibilities = -1;
    info.max_dual_infeasibility = kHgInf;
    info.sum_dual_infeasibilities = kHgInf;
    ekk.status_.has_fresh_rebuild = true;
}

void DualSimplexDataK::cleanup() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    if (solve_phase == kSolvePhase1) {
        ekk.dual_simplex_phase1_cleanup_level_++;
        if (ekk.dual_simplex_phase1_cleanup_level_ > options.max_dual_simplex_phase1_cleanup_level)
            hgDevLog(log, HgLogType::kError, "Dual simplex cleanup level has exceeded limit of %d\n",
                     options.max_dual_simplex_phase1_cleanup_level);
    }
    hgDevLog(log, HgLogType::kDetailed, "dual-cleanup-shift\n");
    ekk.initialiseCosts(kDualAlgorithm, kSolvePhaseUnknown, false);
    info.allow_cost_perturbation = false;
    ekk.initialiseBounds(kDualAlgorithm, solve_phase, false);
    ekk.computeDualValues();
    ekk.computeDualInfeasibilities();
    dual_infeasibility_count = info.num_dual_infeasibilities;
    ekk.computeDualObjectiveValue(solve_phase);
    info.updated_dual_objective_value = info.dual_objective_value;
    ekk.computePrimalInfeasibilities();
    if (solve_phase == kSolvePhase1) ekk.computeLpDualInfeasibilities();
    logRebuild(kRebuildReasonCleanup);
}

void DualSimplexDataK::removeDualInfeasibilities(int& free_count) {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    const double Td = ekk.options_->dual_feasibility_tolerance;
    free_count = 0;
    int num_flip = 0;
    double max_flip = 0;
    double sum_flip = 0;
    int num_flip_dual_infeasibility = 0;
    double min_flip_dual_infeasibility = kHgInf;
    double max_flip_dual_infeasibility = 0;
    double sum_flip_dual_infeasibility = 0;
    double flip_objective_change = 0;
    int num_shift = 0;
    double max_shift = 0;
    double sum_shift = 0;
    int num_shift_dual_infeasibility = 0;
    double max_shift_dual_infeasibility = 0;
    double sum_shift_dual_infeasibility = 0;
    double shift_objective_change = 0;
    for (int j = 0; j < num_tot; j++) {
        if (!ekk.basis_.nonbasicFlag_[j]) continue;
        const double lower = info.workLower_[j];
        const double upper = info.workUpper_[j];
        const double dual = info.workDual_[j];
        const int move = ekk.basis_.nonbasicMove_[j];
        if (lower == -kHgInf && upper == kHgInf) {
            if (std::fabs(dual) >= Td) free_count++;
            continue;
        }
        const double x = -move * dual;
        if (x < Td) continue;
        const bool fixed = lower == upper;
        const bool boxed = lower > -kHgInf && upper < kHgInf;
        if (fixed || (boxed && !phase2_forced)) {
            ekk.basis_.nonbasicMove_[j] = static_cast<int8_t>(-move);
            info.workValue_[j] = -move == 1 ? lower : upper;
            flip_objective_change += move * (upper - lower) * dual * ekk.cost_scale_;
            const double flip = std::fabs(upper - lower);
            num_flip++;
            max_flip = std::max(max_flip, flip);
            sum_flip += flip;
            if (!fixed) {
                if (x >= Td) num_flip_dual_infeasibility++;
                min_flip_dual_infeasibility = std::min(min_flip_dual_infeasibility, x);
                max_flip_dual_infeasibility = std::max(max_flip_dual_infeasibility, x);
                sum_flip_dual_infeasibility += x;
            }
        } else {
            info.costs_shifted = true;
            ekk.ensureRandomVectors();
            const double r = ekk.random_.drawFraction();
            const double new_dual = move == 1 ? (1 + r) * Td : -(1 + r) * Td;
            const double shift = new_dual - dual;
            info.workCost_[j] += shift;
            info.workDual_[j] = new_dual;
            const double change = shift * info.workValue_[j] * ekk.cost_scale_;
            shift_objective_change += change;
            num_shift++;
            max_shift = std::max(max_shift, std::fabs(shift));
            sum_shift += std::fabs(shift);
            num_shift_dual_infeasibility++;
            max_shift_dual_infeasibility = std::max(max_shift_dual_infeasibility, x);
            sum_shift_dual_infeasibility += x;
            hgDevLog(log, HgLogType::kVerbose, "Move %s: cost shift = %g; objective change = %g\n",
                     move == 1 ? "  up" : "down", shift, change);
        }
    }
    analysis->num_correct_dual_primal_flip += num_flip;
    analysis->max_correct_dual_primal_flip = std::max(max_flip, analysis->max_correct_dual_primal_flip);
    analysis->min_correct_dual_primal_flip_dual_infeasibility =
        std::min(min_flip_dual_infeasibility, analysis->min_correct_dual_primal_flip_dual_infeasibility);
    analysis->num_correct_dual_cost_shift += num_shift;
    analysis->max_correct_dual_cost_shift = std::max(max_shift, analysis->max_correct_dual_cost_shift);
    analysis->max_correct_dual_cost_shift_dual_infeasibility =
        std::max(max_shift_dual_infeasibility, analysis->max_correct_dual_cost_shift_dual_infeasibility);
    if (num_flip && phase2_forced)
        hgDevLog(log, HgLogType::kDetailed,
                 "Performed num / max / sum = %d / %g / %g flip(s) for num / min / max / sum dual infeasibility of "
                 "%d / %g / %g / %g; objective change = %g\n",
                 num_flip, max_flip, sum_flip, num_flip_dual_infeasibility, min_flip_dual_infeasibility,
                 max_flip_dual_infeasibility, sum_flip_dual_infeasibility, flip_objective_change);
    if (num_shift)
        hgDevLog(log, HgLogType::kDetailed,
                 "Performed num / max / sum = %d / %g / %g shift(s) for num / max / sum dual infeasibility of %d / "
                 "%g / %g; objective change = %g\n",
                 num_shift, max_shift, sum_shift, num_shift_dual_infeasibility, max_shift_dual_infeasibility,
                 sum_shift_dual_infeasibility, shift_objective_change);
    phase2_forced = false;
}

void DualSimplexDataK::countDualInfeasibilities() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const double Td = ekk.options_->dual_feasibility_tolerance;
    int num = 0;
    double max_inf = 0;
    double sum_inf = 0;
    for (int j = 0; j < num_tot; j++) {
        if (!ekk.basis_.nonbasicFlag_[j]) continue;
        const double dual = info.workDual_[j];
        const bool free_var = info.workLower_[j] == -kHgInf && info.workUpper_[j] == kHgInf;
        const double infeasibility = free_var ? std::fabs(dual) : -ekk.basis_.nonbasicMove_[j] * dual;
        if (infeasibility > 0) {
            if (infeasibility >= Td) num++;
            max_inf = std::max(max_inf, infeasibility);
            sum_inf += infeasibility;
        }
    }
    info.num_dual_infeasibilities = num;
    info.max_dual_infeasibility = max_inf;
    info.sum_dual_infeasibilities = sum_inf;
}

void DualSimplexDataK::assessPhase1Result() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    if (dual_infeasibility_count > 0) {
        hgDevLog(log, HgLogType::kInfo,
                 "LP has %d dual feasibilities wrt Phase 1 bounds after removing cost perturbations so return to "
                 "phase 1\n",
                 dual_infeasibility_count);
        solve_phase = kSolvePhase1;
        return;
    }
    if (info.dual_objective_value != 0) {
        hgDevLog(log, HgLogType::kInfo,
                 "LP is dual feasible wrt Phase 1 bounds after removing cost perturbations: dual objective is "
                 "%10.4g\n",
                 info.dual_objective_value);
        ekk.computeLpDualInfeasibilities();
        if (analysis->num_lp_dual_infeasibility > 0) {
            hgDevLog(log, HgLogType::kInfo,
                     "LP is dual %s with dual phase 1 objective %10.4g and num / max / sum dual infeasibilities = "
                     "%d / %9.4g / %9.4g\n",
                     "infeasible", info.dual_objective_value, analysis->num_lp_dual_infeasibility,
                     analysis->max_lp_dual_infeasibility, analysis->sum_lp_dual_infeasibility);
            ekk.model_status_ = HgModelStatus::kUnboundedOrInfeasible;
            solve_phase = kSolvePhaseExit;
            return;
        }
    }
    hgDevLog(log, HgLogType::kInfo,
             "LP is dual feasible wrt Phase 2 bounds after removing cost perturbations so go to phase 2\n");
    solve_phase = kSolvePhase2;
}

void DualSimplexDataK::exitPhase1ResetDuals() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    if (info.costs_perturbed) {
        hgDevLog(log, HgLogType::kInfo, "Costs are already perturbed in exitPhase1ResetDuals\n");
    } else {
        hgDevLog(log, HgLogType::kDetailed, "Re-perturbing costs when optimal in phase 1\n");
        ekk.initialiseCosts(kDualAlgorithm, kSolvePhase2, true);
        ekk.computeDualValues();
    }
    const HgLp& lp = ekk.lp_;
    int num_shift = 0;
    double sum_shift = 0;
    for (int j = 0; j < num_tot; j++) {
        if (!ekk.basis_.nonbasicFlag_[j]) continue;
        double lower;
        double upper;
        if (j < num_col) {
            lower = lp.col_lower_[j];
            upper = lp.col_upper_[j];
        } else {
            lower = lp.row_lower_[j - num_col];
            upper = lp.row_upper_[j - num_col];
        }
        if (lower > -kHgInf || upper < kHgInf) continue;
        const double dual = info.workDual_[j];
        if (dual == 0) continue;
        hgDevLog(log, HgLogType::kVerbose, "Variable %d is free: shift cost to zero dual of %g\n", j, -dual);
        info.workDual_[j] = 0;
        info.workCost_[j] -= dual;
        num_shift++;
        sum_shift += std::fabs(dual);
    }
    if (num_shift) {
        hgDevLog(log, HgLogType::kDetailed,
                 "Performed %d cost shift(s) for free variables to zero dual values: total = %g\n", num_shift,
                 sum_shift);
        info.costs_shifted = true;
    }
}

bool DualSimplexDataK::dualBoundBailout() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    if (ekk.lp_.sense_ != ObjSense::kMinimize) return false;
    const double density = std::max(0.01, std::min(1.0, info.row_ap_density));
    const int frequency = static_cast<int>(1 / density);
    if (info.update_count % frequency != 0) return false;
    HVector row_work;
    HVector col_work;
    row_work.setup(num_row);
    col_work.setup(num_col);
    const double exact = exactDualObjective(row_work, col_work);
    const double perturbed_residual = info.updated_dual_objective_value - options.objective_bound;
    const double exact_residual = exact - options.objective_bound;
    bool bailout = false;
    std::string action;
    if (exact > options.objective_bound) {
        hgDevLog(log, HgLogType::kDetailed, "Dual:solvePhase2: %12g = Objective > ObjectiveUB = %12g\n", exact,
                 options.objective_bound);
        if (info.costs_perturbed || info.costs_shifted) ekk.initialiseCosts(kDualAlgorithm, kSolvePhase2, false);
        for (int j = 0; j < num_col; j++) info.workDual_[j] = info.workCost_[j] - col_work.array[j];
        for (int i = 0; i < num_row; i++) info.workDual_[num_col + i] = -row_work.array[i];
        phase2_forced = false;
        removeDualInfeasibilities(dual_infeasibility_count);
        ekk.model_status_ = HgModelStatus::kObjectiveBound;
        bailout = true;
        action = "Have DualUB bailout";
    } else {
        action = "No   DualUB bailout";
    }
    hgDevLog(log, HgLogType::kInfo,
             "%s on iteration %d: Density %11.4g; Frequency %d: Residual(Perturbed = %g; Exact = %g)\n",
             action.c_str(), ekk.iteration_count_, density, frequency, perturbed_residual, exact_residual);
    return bailout;
}

double DualSimplexDataK::exactDualObjective(HVector& row_work, HVector& col_work) {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLp& lp = ekk.lp_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    row_work.clear();
    for (int i = 0; i < num_row; i++) {
        const int j = ekk.basis_.basicIndex_[i];
        if (j < num_col && lp.col_cost_[j] != 0) {
            row_work.array[i] = lp.col_cost_[j];
            row_work.index[row_work.count++] = i;
        }
    }
    col_work.clear();
    if (row_work.count > 0) {
        nla->btran(row_work, 1.0, analysis->factor_clock_set);
        matrix->priceByColumn(false, col_work, row_work);
    }
    ekk.computeDualInfeasibilities();
    if (info.num_dual_infeasibilities > 0)
        hgDevLog(log, HgLogType::kInfo,
                 "When computing exact dual objective, the unperturbed costs yield num / max / sum dual "
                 "infeasibilities = %d / %g / %g\n",
                 info.num_dual_infeasibilities, info.max_dual_infeasibility, info.sum_dual_infeasibilities);
    const double t = options.small_matrix_value;
    HgDoubleDouble objective = lp.offset_;
    double norm_dual = 0;
    double norm_delta_dual = 0;
    for (int j = 0; j < num_col; j++) {
        if (!ekk.basis_.nonbasicFlag_[j]) continue;
        const double d = lp.col_cost_[j] - col_work.array[j];
        const double residual = std::fabs(d - info.workDual_[j]);
        norm_dual += std::fabs(d);
        norm_delta_dual += residual;
        if (residual > 1e10)
            hgDevLog(log, HgLogType::kWarning, "Col %4d: ExactDual = %11.4g; WorkDual = %11.4g; Residual = %11.4g\n",
                     j, d, info.workDual_[j], residual);
        double value;
        if (d > t)
            value = lp.col_lower_[j];
        else if (d < -t)
            value = lp.col_upper_[j];
        else
            value = info.workValue_[j];
        if (std::isinf(value)) return -kHgInf;
        objective += value * d;
    }
    for (int i = 0; i < num_row; i++) {
        const int v = num_col + i;
        if (!ekk.basis_.nonbasicFlag_[v]) continue;
        const double d = row_work.array[i];
        const double residual = std::fabs(info.workDual_[v] + d);
        norm_dual += std::fabs(d);
        norm_delta_dual += residual;
        if (residual > 1e10)
            hgDevLog(log, HgLogType::kWarning, "Row %4d: ExactDual = %11.4g; WorkDual = %11.4g; Residual = %11.4g\n",
                     i, d, info.workDual_[v], residual);
        double value;
        if (d > t)
            value = lp.row_lower_[i];
        else if (d < -t)
            value = lp.row_upper_[i];
        else
            value = -info.workValue_[v];
        if (std::isinf(value)) return -kHgInf;
        objective += value * d;
    }
    const double relative = norm_delta_dual / std::max(1.0, norm_dual);
    if (relative > 1e-3)
        hgDevLog(log, HgLogType::kWarning, "||exact dual vector|| = %g; ||delta dual vector|| = %g: ratio = %g\n",
                 norm_dual, norm_delta_dual, relative);
    return double(objective);
}

int DualSimplexDataK::debugCheck(const char* message, bool initialise) {
    const DebugCheckResult result = ekk_instance->debugSimplex(message, algorithm, solve_phase, initialise);
    if (result == kCheckLogicalError || initialise) return result;
    return kCheckOk;
}

void DualSimplexDataK::fillIterationAnalysisData() {
    EkkSimplex& ekk = *ekk_instance;
    const SimplexWorkData& info = ekk.info_;
    SimplexAnalysis& a = *analysis;
    a.simplex_strategy = info.simplex_strategy;
    a.edge_weight_mode = edge_weight_mode;
    a.solve_phase = solve_phase;
    a.simplex_iteration_count = ekk.iteration_count_;
    a.row_out = row_out;
    a.variable_out = leaving_variable;
    a.variable_in = entering_variable;
    a.rebuild_reason = rebuild_reason;
    a.primal_delta = leaving_delta;
    a.primal_step = primal_step;
    a.dual_step = dual_step * std::ldexp(1.0, -ekk.options_->cost_scale_factor);
    a.pivot_value_from_column = alpha_col;
    a.pivot_value_from_row = alpha_row;
    a.factor_pivot_threshold = info.factor_pivot_threshold;
    a.numerical_trouble = pivot_discrepancy;
    a.edge_weight_error = ekk.last_relative_dse_weight_error_;
    a.objective_value = info.updated_dual_objective_value;
    if (solve_phase == kSolvePhase2) a.objective_value *= static_cast<int>(ekk.lp_.sense_);
    a.num_primal_infeasibility = info.num_primal_infeasibilities;
    a.sum_primal_infeasibility = info.sum_primal_infeasibilities;
    if (solve_phase == kSolvePhase1) {
        a.num_dual_infeasibility = a.num_lp_dual_infeasibility;
        a.sum_dual_infeasibility = a.sum_lp_dual_infeasibility;
    } else {
        a.num_dual_infeasibility = info.num_dual_infeasibilities;
        a.sum_dual_infeasibility = info.sum_dual_infeasibilities;
    }
    copyDensitiesToAnalysis(info, a);
}

void DualSimplexDataK::logRebuild(int reason) {
    EkkSimplex& ekk = *ekk_instance;
    analysis->simplexTimerStart(ReportRebuildClock);
    fillIterationAnalysisData();
    reportRebuildReason(reason, *ekk.options_, *analysis);
    analysis->simplexTimerStop(ReportRebuildClock);
}
