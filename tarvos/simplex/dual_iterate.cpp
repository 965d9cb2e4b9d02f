// One iteration of the serial dual simplex.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/debug_check.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tarvos/simplex/ekk_simplex.h"

// Runs one iteration as a fixed sequence: choose the row, choose the column, solve for the update
// columns, compare the pivots, then update duals, primals and basis. A step that fails sets
// rebuild_reason, and the choosing and updating steps return at once when it is set, so a failure
// turns the rest of them into no-ops without a test here after each call.
void DualSimplexDataK::iterate() {
    EkkSimplex& ekk = *ekk_instance;
    {
        SimplexClockScope clock(*analysis, IterateChuzrClock);
        chooseRow();
    }
    ZK_DCHECK_MSG(rebuild_reason || (row_out >= 0 && row_out < num_row &&
                                     ekk.basis_.nonbasicFlag_[leaving_variable] == kNonbasicFlagFalse),
                  "CHUZR chose a row whose variable is basic");
    {
        SimplexClockScope clock(*analysis, IterateChuzcClock);
        chooseColumn(row_ep);
    }
    ZK_DCHECK_MSG(rebuild_reason || (entering_variable >= 0 && entering_variable < num_tot &&
                                     ekk.basis_.nonbasicFlag_[entering_variable] == kNonbasicFlagTrue),
                  "CHUZC chose a nonbasic variable");
    // This test comes before the updates of duals, basic values and basis, so a rejected change
    // returns with none of them made.
    if (ekk.detectBadBasisChange(algorithm, entering_variable, row_out, rebuild_reason)) return;

    {
        SimplexClockScope clock(*analysis, IterateFtranClock);
        // The flip column is solved first; updatePrimal applies it before it works out the primal
        // step.
        updateFtranBFRT();
        if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge) {
            updateFtranWithDSE(row_ep);
        } else {
            updateFtran();
        }
    }
    {
        SimplexClockScope clock(*analysis, IterateVerifyClock);
        // The pivot is verified before the first update, because a mismatch sets rebuild_reason
        // and so keeps the duals, primals and basis from being changed with a doubtful pivot.
        updateVerify();
    }
    {
        SimplexClockScope clock(*analysis, IterateDualClock);
        updateDual();
    }
    {
        SimplexClockScope clock(*analysis, IteratePrimalClock);
        updatePrimal(row_ep);
    }
    // The basic values have moved, so an objective value computed earlier no longer belongs to
    // them.
    ekk.status_.has_primal_objective_value = false;
    {
        SimplexClockScope clock(*analysis, IteratePivotsClock);
        updatePivots();
    }
    // The reset waits until the pivots are updated because the new reference framework is read
    // from the nonbasic flags of the new basis.
    if (devex_reset_due) {
        SimplexClockScope clock(*analysis, IterateDevexIzClock);
        resetDevexFramework();
    }
    if (analysis->analyse_simplex && ekk.options_->log_dev_level >= 3) {
        ekk.computePrimalInfeasibilities();
        if (solve_phase == kSolvePhase1)
            ekk.computeLpDualInfeasibilities();
        else
            ekk.computeDualInfeasibilities();
    }
    fillIterationAnalysisData();
    if (ekk.options_->log_dev_level >= 3) {
        analysis->reportIterationLine();
    }
    // Steepest edge weights have no meaning relative to a Devex framework, so the change of mode
    // starts a new framework with unit weights.
    if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge && ekk.considerDseToDevexSwitch()) {
        edge_weight_mode = kSimplexEdgeWeightStrategyDevex;
        resetDevexFramework();
    }
    if (analysis->analyse_simplex) analysis->recordIteration();
}

// Picks the leaving row and leaves its row of the basis inverse in row_ep. Under steepest edge the
// solve also yields the true weight of the row, and the choice is repeated when the stored weight
// proves much too small. Finding no row is reported as possible optimality.
void DualSimplexDataK::chooseRow() {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    std::vector<BadBasisChange>& bad = ekk.bad_basis_change_;
    // Rows of taboo basis changes are hidden from the choice by a zero infeasibility; the real
    // value is kept in the record and put back after the loop.
    for (BadBasisChange& record : bad) {
        if (!record.taboo) continue;
        record.save_value = dual_rhs.rowInfeasibility[record.row_out];
        dual_rhs.rowInfeasibility[record.row_out] = 0;
    }
    if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge) ekk.debugDseWeightsCheck("chooseRow");
    for (;;) {
        dual_rhs.chooseBestRow(&row_out);
        if (row_out == -1) {
            rebuild_reason = kRebuildReasonPossiblyOptimal;
            return;
        }
        analysis->simplexTimerStart(BtranClock);
        row_ep.clear();
        // The right-hand side is the unit vector of the chosen row, so BTRAN gives that row of the
        // basis inverse.
        row_ep.count = 1;
        row_ep.index[0] = row_out;
        row_ep.array[row_out] = 1;
        row_ep.pack_flag = true;
        if (analysis->analyse_simplex)
            analysis->recordOperationStart(kSimplexNlaBtranEp, 1, ekk.info_.row_ep_density);
        nla->btran(row_ep, ekk.info_.row_ep_density, analysis->factor_clock_set);
        if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaBtranEp, row_ep.count);
        analysis->simplexTimerStop(BtranClock);
        if (edge_weight_mode != kSimplexEdgeWeightStrategySteepestEdge) break;
        const double updated_weight = ekk.dual_edge_weight_[row_out];
        double computed_weight;
        if (ekk.simplex_in_scaled_space_) {
            computed_weight = 0;
            // A negative count means that the index list cannot be used, so the norm is summed
            // over the whole array.
            if (row_ep.count < 0) {
                for (int i = 0; i < num_row; i++) computed_weight += row_ep.array[i] * row_ep.array[i];
            } else {
                for (int k = 0; k < row_ep.count; k++) {
                    const double v = row_ep.array[row_ep.index[k]];
                    computed_weight += v * v;
                }
            }
        } else {
            computed_weight = nla->scaledRowNormSquared(row_out, row_ep);
        }
        // The true weight is stored even when the check fails. The next pass then ranks this row
        // by it, and if the row wins again, stored and computed weight agree and the loop ends.
        ekk.dual_edge_weight_[row_out] = computed_weight;
        fresh_edge_weight = computed_weight;
        if (checkEdgeWeight(updated_weight)) break;
    }
    // Restoring in reverse order matters when two records name the same row. With infeasibility 4,
    // the first record saves 4 and the second saves 0; going backwards writes 0 and then 4, while
    // going forwards would leave 0.
    for (auto it = bad.rbegin(); it != bad.rend(); ++it)
        if (it->taboo) dual_rhs.rowInfeasibility[it->row_out] = it->save_value;
    leaving_variable = ekk.basis_.basicIndex_[row_out];
    const double value = ekk.info_.baseValue_[row_out];
    const double lower = ekk.info_.baseLower_[row_out];
    const double upper = ekk.info_.baseUpper_[row_out];
    // The sign tells which bound is violated: value 1 with lower bound 3 gives delta -2 and move
    // -1, value 7 with upper bound 5 gives delta 2 and move 1.
    leaving_delta = value < lower ? value - lower : value - upper;
    leaving_move = leaving_delta < 0 ? -1 : 1;
    // Running average with 5 percent weight on the newest result; it is the density estimate
    // handed to the next BTRAN.
    ekk.info_.row_ep_density = 0.95 * ekk.info_.row_ep_density + 0.05 * (row_ep.count * inv_num_row);
}

bool DualSimplexDataK::checkEdgeWeight(double updated_weight) {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const double computed = fresh_edge_weight;
    // The error is relative for weights above 1 and absolute below, so tiny weights do not inflate
    // it.
    const double error = std::fabs(updated_weight - computed) / std::max(computed, 1.0);
    ekk.last_relative_dse_weight_error_ = error;
    // Only a weight that is too small is rejected, since it makes a row look more attractive than
    // it is. Against a computed weight of 5, a stored 1 fails (the limit is 1.25); a stored 5
    // against a computed 1 passes.
    const bool accept = updated_weight >= 0.25 * computed;
    if (error > ekk.options_->dual_steepest_edge_weight_error_tolerance)
        hgDevLog(ekk.options_->log_options, HgLogType::kInfo, "Dual steepest edge weight error is %g\n", error);
    // Underestimates and overestimates are averaged separately, as logarithms of the ratio, so
    // each average stays nonnegative if it starts so.
    if (computed > updated_weight) {
        const double log_error = std::log(computed / updated_weight);
        info.average_log_low_DSE_weight_error = 0.99 * info.average_log_low_DSE_weight_error + 0.01 * log_error;
    } else {
        const double log_error = std::log(updated_weight / computed);
        info.average_log_high_DSE_weight_error = 0.99 * info.average_log_high_DSE_weight_error + 0.01 * log_error;
    }
    analysis->recordDseWeightError(computed, updated_weight);
    return accept;
}

namespace {
// Power of two that brings the largest packed value into (0.5, 1].
double rowScale(const DualRow& row) {
    const double largest = row.entryCount > 0 ? row.packedMagnitude : 0;
    if (largest == 0) return 1;
    int e;
    const double m = std::frexp(largest, &e);
    // frexp returns a mantissa in [0.5, 1), so exact powers of two need their own case: 6 is 0.75
    // * 2^3 and is scaled by 1/8 to 0.75, while 4 is 0.5 * 2^3 and is scaled by 1/4 to 1.
    return m == 0.5 ? std::ldexp(1.0, -(e - 1)) : std::ldexp(1.0, -e);
}
}  // namespace

// Loads dual_row with the pivotal row for the ratio test. The counts start from zero because two
// packings follow: the structural columns at offset 0 and the logical columns, whose entries are
// those of row_ep itself, at offset num_col.
void DualSimplexDataK::packPivotalRow(HVector& row_ep_in) {
    {
        SimplexClockScope clock(*analysis, Chuzc0Clock);
        dual_row.entryCount = 0;
        dual_row.workCount = 0;
        dual_row.rowDelta = leaving_delta;
        dual_row.setFreeMoves(row_ep_in);
    }
    SimplexClockScope clock(*analysis, Chuzc1Clock);
    dual_row.packRow(price_row, 0);
    dual_row.packRow(row_ep_in, num_col);
}

// Prices the pivotal row and runs the ratio test until the pivot is large enough relative to the
// row. A first small pivot leads to a more accurate row, later ones are removed from the
// candidates. On success it leaves entering_variable, alpha_row and dual_step for the updates.
void DualSimplexDataK::chooseColumn(HVector& row_ep_in) {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    const HgOptions& options = *ekk.options_;
    ekk.priceTableauRow(false, row_ep_in, price_row);
    packPivotalRow(row_ep_in);
    // Taken once from the first packing and used for all attempts. With a largest entry of 6 the
    // scale is 1/8, so a pivot of 0.004 is compared with the tolerance as 0.0005.
    const double scale = rowScale(dual_row);
    for (int attempt = 0;; attempt++) {
        analysis->simplexTimerStart(Chuzc2Clock);
        dual_row.collectCandidates();
        analysis->simplexTimerStop(Chuzc2Clock);
        entering_variable = -1;
        // No candidate limits the dual step, which suggests an unbounded dual; the rebuild has to
        // confirm it.
        if (dual_row.step <= 0 || dual_row.workCount == 0) {
            rebuild_reason = kRebuildReasonPossiblyDualUnbounded;
            return;
        }
        if (dual_row.chooseFinal()) {
            rebuild_reason = kRebuildReasonChooseColumnFail;
            return;
        }
        if (dual_row.pivotVariable == -1 ||
            std::fabs(scale * dual_row.pivotValue) > options.dual_simplex_pivot_growth_tolerance)
            break;
        // A small pivot may be mere rounding error, so the row is recomputed once before any
        // candidate is given up.
        if (attempt == 0) {
            refinePivotalRow(row_ep_in);
            if (analysis->num_improve_choose_column_row_call < 0) analysis->num_improve_choose_column_row_call = 0;
            analysis->num_improve_choose_column_row_call++;
        } else {
            for (int i = 0; i < dual_row.entryCount; i++) {
                if (dual_row.entryIndex[i] == dual_row.pivotVariable) {
                    // The last entry fills the gap, so the order of the packed row is not kept.
                    // The next pass collects its candidates from the shortened row.
                    dual_row.entryIndex[i] = dual_row.entryIndex[dual_row.entryCount - 1];
                    dual_row.entryValue[i] = dual_row.entryValue[dual_row.entryCount - 1];
                    dual_row.entryCount--;
                    break;
                }
            }
            analysis->num_remove_pivot_from_pack++;
        }
        // Cleared so that running out of entries ends in the failure exit below and not with the
        // rejected pivot.
        dual_row.pivotVariable = -1;
        if (dual_row.entryCount <= 0) break;
    }
    analysis->simplexTimerStart(Chuzc5Clock);
    // The moves that packing gave to free variables served the ratio test only; a nonbasic free
    // variable has move 0.
    for (const int j : dual_row.freeVariables) ekk.basis_.nonbasicMove_[j] = 0;
    analysis->simplexTimerStop(Chuzc5Clock);
    if (dual_row.pivotVariable == -1) {
        // Every candidate was removed as a small pivot: nothing can enter.
        rebuild_reason = kRebuildReasonChooseColumnFail;
        return;
    }
    entering_variable = dual_row.pivotVariable;
    alpha_row = dual_row.pivotValue;
    dual_step = dual_row.step;
    // The Devex weight of the pivotal row is computed here, while dual_row still holds that row;
    // updatePrimal stores it. It is kept at 1 or more.
    if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex && !devex_reset_due) {
        analysis->simplexTimerStart(DevexWtClock);
        dual_row.devexNorm = dual_row.computeDevexNorm();
        fresh_edge_weight = std::max(dual_row.devexNorm, 1.0);
        analysis->simplexTimerStop(DevexWtClock);
    }
}

void DualSimplexDataK::refinePivotalRow(HVector& row_ep_in) {
    EkkSimplex& ekk = *ekk_instance;
    analysis->simplexTimerStart(Chuzc5Clock);
    // The temporary moves of free variables were set from the old row_ep, so they are undone
    // before packing sets them again from the refined one.
    for (const int j : dual_row.freeVariables) ekk.basis_.nonbasicMove_[j] = 0;
    analysis->simplexTimerStop(Chuzc5Clock);
    ekk.refineUnitBtran(row_out, row_ep_in);
    ekk.priceTableauRow(true, row_ep_in, price_row);
    packPivotalRow(row_ep_in);
}

void DualSimplexDataK::updateFtranBFRT() {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    // Without flips the column must still be emptied, because updatePrimal applies flip_column in
    // every iteration.
    if (dual_row.workCount <= 0) {
        flip_column.clear();
        return;
    }
    analysis->simplexTimerStart(FtranBfrtClock);
    dual_row.applyFlips(flip_column);
    if (flip_column.count) {
        if (analysis->analyse_simplex)
            analysis->recordOperationStart(kSimplexNlaFtranBfrt, flip_column.count, info.col_BFRT_density);
        nla->ftran(flip_column, info.col_BFRT_density, analysis->getThreadFactorTimerClockPointer());
        if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtranBfrt, flip_column.count);
    }
    // The average is updated even when the flips cancel to an empty column, which pulls the
    // estimate towards 0.
    const double local_density = flip_column.count * inv_num_row;
    info.col_BFRT_density = 0.95 * info.col_BFRT_density + 0.05 * local_density;
    analysis->simplexTimerStop(FtranBfrtClock);
}

void DualSimplexDataK::updateFtran() {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(FtranClock);
    pivot_column.clear();
    pivot_column.pack_flag = true;
    matrix->collectColumn(pivot_column, entering_variable, 1);
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaFtran, pivot_column.count, info.col_aq_density);
    nla->ftran(pivot_column, info.col_aq_density, analysis->factor_clock_set);
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtran, pivot_column.count);
    info.col_aq_density = 0.95 * info.col_aq_density + 0.05 * (pivot_column.count * inv_num_row);
    // The entry of the solved column in the pivotal row is the pivot again, now obtained by FTRAN;
    // updateVerify compares it with alpha_row.
    alpha_col = pivot_column.array[row_out];
    analysis->simplexTimerStop(FtranClock);
}

// Solves in place. The vector passed by iterate is row_ep, so its BTRAN values are overwritten
// here and the choice of the column must be finished before.
void DualSimplexDataK::updateFtranDSE(HVector& dse_vector) {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(FtranDseClock);
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaFtranDse, dse_vector.count, info.row_DSE_density);
    // The weights belong to the factorised (scaled) basis matrix.
    nla->applyRowScaleInverse(dse_vector);
    nla->factor_.ftran(dse_vector, info.row_DSE_density, analysis->getThreadFactorTimerClockPointer());
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtranDse, dse_vector.count);
    info.row_DSE_density = 0.95 * info.row_DSE_density + 0.05 * (dse_vector.count * inv_num_row);
    analysis->simplexTimerStop(FtranDseClock);
}

// updateFtran then updateFtranDSE, with both FTRANs made together (the same
// values, lists and densities as one after the other). Analysis records
// and clocks per operation are kept by the separate calls.
void DualSimplexDataK::updateFtranWithDSE(HVector& dse_vector) {
    if (rebuild_reason) return;
    if (analysis->analyse_simplex || analysis->analyse_simplex_clocks || analysis->factor_clock_set ||
        analysis->getThreadFactorTimerClockPointer()) {
        updateFtran();
        updateFtranDSE(dse_vector);
        return;
    }
    SimplexWorkData& info = ekk_instance->info_;
    pivot_column.clear();
    pivot_column.pack_flag = true;
    matrix->collectColumn(pivot_column, entering_variable, 1);
    // The entering column is scaled before the shared solve and unscaled after it. The DSE vector
    // stays in the scaled space, where its weights live.
    nla->applyRowScale(pivot_column);
    // The weights belong to the factorised (scaled) basis matrix.
    nla->applyRowScaleInverse(dse_vector);
    // Only the values of the DSE vector are read after this (the weights'
    // update); its list order does not matter before the next BTRAN clears it.
    nla->factor_.ftranPair(pivot_column, info.col_aq_density, dse_vector, info.row_DSE_density, false);
    nla->applyBasisColumnScale(pivot_column);
    info.col_aq_density = 0.95 * info.col_aq_density + 0.05 * (pivot_column.count * inv_num_row);
    // Read after the column scaling is applied, so that it is comparable with alpha_row.
    alpha_col = pivot_column.array[row_out];
    info.row_DSE_density = 0.95 * info.row_DSE_density + 0.05 * (dse_vector.count * inv_num_row);
}

void DualSimplexDataK::updateVerify() {
    if (rebuild_reason) return;
    // alpha_col comes from FTRAN and alpha_row from the priced row. In exact arithmetic they are
    // equal, so a clear difference points to an inaccurate or nearly singular factorisation.
    if (ekk_instance->checkPivotNumerics("Dual:updateVerify", pivot_discrepancy, alpha_col, alpha_row, 1e-7))
        rebuild_reason = kRebuildReasonPossiblySingularBasis;
}

void DualSimplexDataK::updateDual() {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    if (dual_step != 0) {
        dual_row.updateDual(dual_step);
        if (info.simplex_strategy != kSimplexStrategyDual && price_by_slices)
            for (int i = 0; i < slice_num; i++) slice_dual_row[i].updateDual(dual_step);
    } else {
        // With a zero step the duals stay, and the cost of the entering variable is shifted
        // instead so that its dual becomes 0: a dual of 0.001 gets the shift -0.001.
        info.costs_shifted = true;
        const double d = info.workDual_[entering_variable];
        if (d != 0) {
            info.workShift_[entering_variable] = -d;
            analysis->num_cost_shift++;
            analysis->num_single_cost_shift++;
            analysis->sum_single_cost_shift += std::fabs(d);
            analysis->max_single_cost_shift = std::max(analysis->max_single_cost_shift, std::fabs(d));
        }
    }
    // This must precede the next assignment, which clears the dual it reads. The entering variable
    // still counts as nonbasic, as the basis changes only in updatePivots.
    info.updated_dual_objective_value += ekk.basis_.nonbasicFlag_[entering_variable] *
                                         (-info.workValue_[entering_variable] * info.workDual_[entering_variable]) *
                                         ekk.cost_scale_;
    info.workDual_[entering_variable] = 0;
    info.workDual_[leaving_variable] = -dual_step;
    // The leaving variable loses its cost shift, and its dual falls by the same amount: step 2 and
    // shift 0.5 give -2 - 0.5 = -2.5.
    if (info.workShift_[leaving_variable] != 0) {
        info.workDual_[leaving_variable] -= info.workShift_[leaving_variable];
        info.workShift_[leaving_variable] = 0;
        analysis->num_cost_shift--;
    }
}

void DualSimplexDataK::updatePrimal(HVector& dse_vector) {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    std::vector<double>& weight = ekk.dual_edge_weight_;
    if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex) {
        const double updated = weight[row_out];
        weight[row_out] = fresh_edge_weight;
        // A new framework is requested when the stored and computed weights differ by more than a
        // factor of 9, or when the framework is old: with 40 rows, after more than 4000
        // iterations. The reset itself happens after the basis change.
        devex_reset_due = std::max(fresh_edge_weight / updated, updated / fresh_edge_weight) > 9 ||
                          devex_iteration_count > std::max(25, static_cast<int>(num_row / 0.01));
    }
    // The bound flips move the basic values first, since the primal step below is measured from
    // the values after them.
    dual_rhs.updateBasicValues(flip_column, 1.0);
    dual_rhs.extendList(flip_column);
    const double bound = leaving_delta < 0 ? info.baseLower_[row_out] : info.baseUpper_[row_out];
    // The step that takes the leaving variable exactly to its violated bound: value 1, lower bound
    // 3 and pivot -0.5 give (1 - 3) / -0.5 = 4, and 1 - 4 * -0.5 = 3.
    primal_step = (info.baseValue_[row_out] - bound) / alpha_col;
    if (!dual_rhs.updateBasicValues(pivot_column, primal_step)) {
        rebuild_reason = kRebuildReasonExcessivePrimal;
        return;
    }
    std::vector<BadBasisChange>& bad = ekk.bad_basis_change_;
    const double tol = ekk.options_->primal_feasibility_tolerance;
    // A recorded bad basis change is forgotten once this step moves the basic value of its row by
    // at least the feasibility tolerance, as the situation that made it bad has then changed.
    bad.erase(std::remove_if(bad.begin(), bad.end(),
                             [&](const BadBasisChange& record) {
                                 return std::fabs(primal_step * pivot_column.array[record.row_out]) >= tol;
                             }),
              bad.end());
    if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge) {
        // The weights refer to the scaled basis, so the pivot is scaled as well. With weight 8 and
        // scaled pivot 2 the new weight is 8 / 4 = 2, and the multiplier for the DSE vector is -1.
        const double p = nla->scaledPivotValue(pivot_column, entering_variable, row_out);
        const double new_weight = weight[row_out] / (p * p);
        ekk.updateDualSteepestEdgeWeights(row_out, entering_variable, &pivot_column, new_weight, -2 / p,
                                          dse_vector.array.data());
        // Set after the update of the other rows, so the pivotal row ends with exactly this
        // weight.
        weight[row_out] = new_weight;
    } else if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex) {
        // Devex weights have a floor of 1, which a large pivot would otherwise break.
        const double new_weight = std::max(weight[row_out] / (alpha_col * alpha_col), 1.0);
        ekk.updateDualDevexWeights(&pivot_column, new_weight);
        weight[row_out] = new_weight;
        devex_iteration_count++;
    }
    dual_rhs.extendList(pivot_column);
    ekk.total_synthetic_tick_ += pivot_column.synthetic_tick + dse_vector.synthetic_tick;
}

// Makes the basis change final. The update vectors are transformed while the old basis is still in
// place, and updateFactor can itself ask for a rebuild through the pointer it gets.
void DualSimplexDataK::updatePivots() {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    nla->transformForUpdate(pivot_column, row_ep, entering_variable, row_out);
    ekk.applyBasisChange(entering_variable, row_out, leaving_move);
    ekk.iteration_count_++;
    ekk.updateFactor(&pivot_column, &row_ep, &row_out, &rebuild_reason);
    {
        SimplexClockScope clock(*analysis, UpdateMatrixClock);
        ekk.ar_matrix_.updatePartition(entering_variable, leaving_variable, ekk.lp_.a_matrix_);
    }
    // The entering variable is basic now, so it no longer needs the special treatment of nonbasic
    // free variables.
    dual_row.freeVariables.erase(entering_variable);
    // The pivotal row now belongs to the entering variable, so its value replaces that of the
    // leaving one: a variable that was at 0 and enters with step 4 gets 4. This has to follow
    // updatePrimal, which supplies the step.
    dual_rhs.setPivotRowValue(row_out, ekk.info_.workValue_[entering_variable] + primal_step);
}

void DualSimplexDataK::resetDevexFramework() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexClockScope clock(*analysis, DevexIzClock);
    std::vector<int>& devex_index = ekk.info_.devexIndex_;
    devex_index.resize(num_tot);
    // The reference framework consists of the variables that are basic now; relative to it, all
    // row weights are 1.
    for (int j = 0; j < num_tot; j++) devex_index[j] = ekk.basis_.nonbasicFlag_[j] ? 0 : 1;
    // resize may have moved the storage, so the pointers are taken again, also for the slices,
    // which share this one array.
    dual_row.devexFlags = devex_index.data();
    for (DualRow& slice_row : slice_dual_row) slice_row.devexFlags = devex_index.data();
    ekk.dual_edge_weight_.assign(num_row, 1.0);
    devex_iteration_count = 0;
    devex_reset_due = false;
    minor_devex_reset_due = false;
    analysis->num_devex_framework++;
}

double DualSimplexDataK::columnDot(int j, const HVector& vector) const {
    // A logical column is a unit vector, so its product is a single entry: with num_col 4, column
    // 6 reads position 2.
    if (j >= num_col) return vector.array[j - num_col];
    double dot = 0;
    for (int el = matrix->start_[j]; el < matrix->start_[j + 1]; el++)
        dot += matrix->value_[el] * vector.array[matrix->index_[el]];
    return dot;
}
