// The multi-row dual simplex (PAMI): major choice of up to eight rows, minor
// iterations with postponed FTRANs, and the major update.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/simplex/dual_simplex.h"

// Runs one minor iteration of a dual simplex that works on a group of rows, and closes the group
// when it is exhausted. Row choice solves for up to multi_nSlot rows together, and later calls
// reuse them while multi_reChoose stays 0. A minor iteration changes duals, basis and the
// remaining slots at once, but only records in multi_finished what the basic values, edge weights
// and factor will need. majorUpdate then solves for the recorded columns with the factor from
// before the group and either applies the group or undoes it. The flags rebuild_reason and
// multi_reChoose decide when that happens.
void DualSimplexDataK::iteratePami() {
    EkkSimplex& ekk = *ekk_instance;
    price_by_slices = true;
    majorSelectRows();
    multi_iCurrent = -1;
    double best_merit = 0;
    for (int s = 0; s < multi_nSlot; s++) {
        const PamiCandidate& c = multi_candidate[s];
        if (c.row_out < 0) continue;
        const double merit = c.infeasibility / c.edge_weight;
        // The strict comparison with a starting merit of 0 passes over slots whose row has become
        // feasible during the group. With infeasibility 8 and weight 4 the merit is 2, which beats
        // a slot with infeasibility 9 and weight 9.
        if (merit > best_merit) {
            best_merit = merit;
            multi_iCurrent = s;
        }
    }
    row_out = -1;
    if (multi_iCurrent < 0) {
        rebuild_reason = kRebuildReasonPossiblyOptimal;
        return;
    }
    PamiCandidate& c = multi_candidate[multi_iCurrent];
    // The record is opened at index multi_nFinish but does not count as finished until
    // minorIterationUpdate raises that number. If the column choice fails, the entry is therefore
    // ignored by the major update.
    PamiFinishRecord& f = multi_finished[multi_nFinish];
    row_out = c.row_out;
    leaving_variable = ekk.basis_.basicIndex_[row_out];
    // Signed distance to the violated bound. A value of 2 with bounds 5 and 9 gives -3 and move
    // -1, while a value of 12 gives 3 and move 1. The slot's own base_value is used because
    // baseValue_ is not brought up to date until the major update.
    leaving_delta = c.base_value - (c.base_value < c.base_lower ? c.base_lower : c.base_upper);
    leaving_move = leaving_delta < 0 ? -1 : 1;
    f.row_out = row_out;
    f.leaving_variable = leaving_variable;
    // The record borrows the slot's vectors rather than copying them, so they must stay untouched
    // until the major update has used them. A new choice of rows overwrites them.
    f.row_ep = &c.row_ep;
    f.pivot_column = &c.pivot_column;
    f.flip_column = &c.flip_column;
    f.edge_weight = c.edge_weight;
    // Retires the slot, so that it is not picked again and minorUpdateRows leaves its row_ep as it
    // was for this pivot. Only multi_iCurrent still leads to the slot during the rest of this
    // iteration.
    c.row_out = -1;
    // Must be settled before the column choice, since minorUpdateDualValues later reads the same
    // flag to decide whether the slices have duals to update too.
    if (!pamiRowWorthSlicing(c.row_ep.count, num_row)) price_by_slices = false;
    if (price_by_slices)
        chooseColumnSlice(&c.row_ep);
    else
        chooseColumn(c.row_ep);
    // No entering column was accepted. Iterations already finished in this group are still valid,
    // so they are applied before the rebuild; majorUpdate closes the group by itself because
    // rebuild_reason is set.
    if (rebuild_reason) {
        if (multi_nFinish > 0) {
            majorUpdate();
        } else {
            hgDevLog(ekk.options_->log_options, HgLogType::kWarning,
                     "PAMI skipping majorUpdate() due to multi_nFinish = %d; rebuild_reason = %d\n", multi_nFinish,
                     rebuild_reason);
            // The rows still waiting belong to a group that ends here: choose
            // afresh after the rebuild, and keep the failed row's BTRAN result
            // for the infeasibility proof of the phase loop.
            multi_reChoose = 1;
            ekk.btranUnitRow(row_out, row_ep);
        }
        return;
    }
    minorIterationUpdate();
    majorUpdate();
}

// Fills the slots with a new group of rows, or returns at once while the present group can
// continue. The candidates come from dual_rhs, are solved by majorChooseRowBtran and, under
// steepest edge, are accepted only if their stored weights agree well enough with the computed
// ones. On return the slots hold private copies of value, bounds, infeasibility and weight, which
// the minor iterations change without touching the global arrays.
void DualSimplexDataK::majorSelectRows() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    // An update count of 0 means that no basis change has been made since it was last reset, so
    // slots left from before are not reused.
    if (info.update_count == 0) multi_reChoose = 1;
    if (!multi_reChoose) return;
    multi_reChoose = 0;
    multi_nMajor++;
    std::vector<int>& chosen = multi_chosen_rows_;
    chosen.assign(multi_nSlot, -1);
    const double* weight = ekk.dual_edge_weight_.data();
    // Rows of taboo basis changes are hidden from the choice, as in the
    // serial row choice, so that a refused pivot is not offered again.
    std::vector<BadBasisChange>& bad = ekk.bad_basis_change_;
    for (BadBasisChange& record : bad) {
        if (!record.taboo) continue;
        record.save_value = dual_rhs.rowInfeasibility[record.row_out];
        dual_rhs.rowInfeasibility[record.row_out] = 0;
    }
    auto restore_hidden = [&]() {
        // Runs backwards through the records so that a row listed twice gets its true value back.
        // The first record saves, say, 4 and the second saves the 0 already written; restoring the
        // second and then the first ends with 4.
        for (auto it = bad.rbegin(); it != bad.rend(); ++it)
            if (it->taboo) dual_rhs.rowInfeasibility[it->row_out] = it->save_value;
    };
    for (;;) {
        int n = 0;
        dual_rhs.chooseBestRows(chosen.data(), &n, multi_nSlot);
        // With a cutoff of 0 an empty answer is final. With a positive cutoff the list may have
        // left out infeasible rows, so that case goes on to rebuild the list instead.
        if (n == 0 && dual_rhs.listCutoff == 0) {
            // No infeasible row is left: empty the slots so that nothing of an
            // earlier group can be chosen or applied again.
            for (int s = 0; s < multi_nSlot; s++) multi_candidate[s].row_out = -1;
            multi_nFinish = 0;
            restore_hidden();
            return;
        }
        int k = 0;
        for (int i = 0; i < n; i++) {
            const int row = chosen[i];
            // Compacts the array in place. Since k never exceeds i, no entry is overwritten before
            // it has been read.
            if (dual_rhs.rowInfeasibility[row] / weight[row] >= dual_rhs.listCutoff) chosen[k++] = row;
        }
        // Rebuilds the list when at most a third of the rows reach the cutoff, in integer
        // division. With n = 8, two survivors cause a rebuild and three are enough; with n = 2,
        // one survivor is enough.
        if (n == 0 || k <= n / 3) {
            dual_rhs.buildList(info.col_aq_density);
            continue;
        }
        for (int s = 0; s < multi_nSlot; s++) multi_candidate[s].row_out = -1;
        for (int s = 0; s < k; s++) multi_candidate[s].row_out = chosen[s];
        majorChooseRowBtran();
        for (int s = 0; s < multi_nSlot; s++)
            if (multi_candidate[s].row_out >= 0)
                info.row_ep_density =
                    0.95 * info.row_ep_density + 0.05 * (multi_candidate[s].row_ep.count / static_cast<double>(num_row));
        if (edge_weight_mode != kSimplexEdgeWeightStrategySteepestEdge) break;
        int num_reject = 0;
        for (int s = 0; s < multi_nSlot; s++) {
            PamiCandidate& c = multi_candidate[s];
            if (c.row_out < 0) continue;
            const double updated = ekk.dual_edge_weight_[c.row_out];
            // The computed weight replaces the stored one even if the row is then rejected. A
            // repeated choice therefore ranks this row by its exact weight and does not fail again
            // for the same reason.
            ekk.dual_edge_weight_[c.row_out] = c.edge_weight;
            fresh_edge_weight = c.edge_weight;
            if (!checkEdgeWeight(updated)) {
                c.row_out = -1;
                num_reject++;
            }
        }
        // Up to a third of the group may be lost before the choice is repeated. With k = 8, two
        // rejections are accepted and three are not. For k below 3 a single rejection repeats the
        // choice, so the loop is never left here with all slots rejected.
        if (num_reject <= k / 3) break;
    }
    restore_hidden();
    multi_nChosen = 0;
    for (int s = 0; s < multi_nSlot; s++) {
        PamiCandidate& c = multi_candidate[s];
        if (c.row_out < 0) continue;
        multi_nChosen++;
        c.base_value = info.baseValue_[c.row_out];
        c.base_lower = info.baseLower_[c.row_out];
        c.base_upper = info.baseUpper_[c.row_out];
        c.infeasibility = dual_rhs.rowInfeasibility[c.row_out];
        c.edge_weight = ekk.dual_edge_weight_[c.row_out];
        // The limit is 95 per cent of the merit at the time of choice: infeasibility 4 and weight
        // 2 give 1.9. minorIterationUpdate ends the group once no waiting slot is above its own
        // limit, so that rows which have lost their appeal do not keep it going.
        c.infeasibility_limit = 0.95 * c.infeasibility / c.edge_weight;
    }
    multi_nFinish = 0;
    // Kept because the flag can change while the group runs; majorUpdate puts it back after
    // undoing a group with excessive primal values.
    multi_group_fresh_rebuild_ = ekk.status_.has_fresh_rebuild;
}

// Computes the row of the basis inverse for each occupied slot, and the weight that goes with it.
// Occupied slots are first packed into task_slot, so the parallel loop has no empty tasks. A task
// writes only to its own slot and its own entry of fresh_weight; the shared statistics are
// recorded before and after the loop.
void DualSimplexDataK::majorChooseRowBtran() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(BtranClock);
    int task_slot[kHgSlicedLimit];
    int num_task = 0;
    for (int s = 0; s < multi_nSlot; s++) {
        if (multi_candidate[s].row_out < 0) continue;
        task_slot[num_task++] = s;
        if (analysis->analyse_simplex) analysis->recordOperationStart(kSimplexNlaBtranEp, 1, info.row_ep_density);
    }
    double fresh_weight[kHgSlicedLimit];
    // Copied once so that the tasks share one estimate of density, independent of the order in
    // which they run.
    const double row_ep_density = info.row_ep_density;
    const bool dse = edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge;
    // Each solve starts from a unit vector.
    const int grain = parallelGrain(num_task, num_task * solveWork(row_ep_density, 1), 1);
    tarvo::parallel::for_each(
        0, num_task,
        [&](int start, int end) {
            for (int t = start; t < end; t++) {
                PamiCandidate& c = multi_candidate[task_slot[t]];
                HVector& work = c.row_ep;
                work.clear();
                work.count = 1;
                work.index[0] = c.row_out;
                work.array[c.row_out] = 1;
                work.pack_flag = true;
                nla->btran(work, row_ep_density, analysis->getThreadFactorTimerClockPointer());
                if (dse) {
                    // The steepest edge weight is the squared length of the row: entries 1, 2 and
                    // 2 give 9. A negative count means that the index list is not usable, so the
                    // whole array is summed.
                    double sum = 0;
                    if (work.count < 0) {
                        for (int i = 0; i < num_row; i++) sum += work.array[i] * work.array[i];
                    } else {
                        for (int k = 0; k < work.count; k++) sum += work.array[work.index[k]] * work.array[work.index[k]];
                    }
                    fresh_weight[t] = sum;
                } else {
                    fresh_weight[t] = ekk_instance->dual_edge_weight_[c.row_out];
                }
            }
        },
        grain);
    for (int t = 0; t < num_task; t++) {
        PamiCandidate& c = multi_candidate[task_slot[t]];
        if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaBtranEp, c.row_ep.count);
        c.edge_weight = fresh_weight[t];
    }
    analysis->simplexTimerStop(BtranClock);
}

// Completes the iteration opened by iteratePami, without solving for the entering column. The
// order matters: duals and bound flips come first, since the primal step depends on the flipped
// value; the slots' values come next, with rows of the old basis; then the basis change, and last
// the transformation of the waiting rows. The finish record keeps what majorUpdate needs to apply
// the step and what majorUndo needs to take it back.
void DualSimplexDataK::minorIterationUpdate() {
    EkkSimplex& ekk = *ekk_instance;
    PamiFinishRecord& f = multi_finished[multi_nFinish];
    // These are saved first, because the steps below clear the leaving variable's shift, flip
    // bounds and change the basis, after which majorUndo could not recover the old state.
    f.entering_move = ekk.basis_.nonbasicMove_[entering_variable];
    f.leaving_shift = ekk.info_.workShift_[leaving_variable];
    f.flipped_columns.clear();
    for (int i = 0; i < dual_row.workCount; i++) f.flipped_columns.push_back(dual_row.workData[i].first);
    minorUpdateDualValues();
    minorUpdatePrimal();
    ekk.applyBasisChange(entering_variable, row_out, leaving_move);
    // After the pivot the row is divided by alpha_row, so its squared length is divided by the
    // square: weight 18 and pivot 3 give 2. Devex does the same in minorUpdatePrimal, with a floor
    // of 1.
    if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge) f.edge_weight /= alpha_row * alpha_row;
    f.entering_value = ekk.info_.workValue_[entering_variable] + primal_step;
    analysis->simplexTimerStart(UpdateMatrixClock);
    ekk.ar_matrix_.updatePartition(entering_variable, leaving_variable, ekk.lp_.a_matrix_);
    analysis->simplexTimerStop(UpdateMatrixClock);
    f.entering_variable = entering_variable;
    f.alpha_row = alpha_row;
    // The pivot cannot be compared with its column counterpart yet. The value is set again by the
    // pivot check in majorUpdate.
    pivot_discrepancy = -1;
    ekk.iteration_count_++;
    minorUpdateRows();
    if (minor_devex_reset_due) {
        // The reference weights start afresh, so the waiting slots must be ranked by 1 as well.
        // The global weights are reset at the end of the major update, where devex_reset_due is
        // still set.
        for (int s = 0; s < multi_nSlot; s++) multi_candidate[s].edge_weight = 1;
        minor_devex_reset_due = false;
    }
    multi_nFinish++;
    // The entering column has not been solved for, so the row pivot stands in for the column pivot
    // in the iteration report.
    alpha_col = alpha_row;
    fillIterationAnalysisData();
    analysis->multi_chosen = multi_nChosen;
    analysis->multi_finished = multi_nFinish;
    analysis->num_major_iteration = multi_nMajor;
    if (ekk.options_->log_dev_level >= 3) {
        analysis->reportIterationLine();
    }
    if (analysis->analyse_simplex) analysis->recordIteration();
    int num_above_limit = 0;
    for (int s = 0; s < multi_nSlot; s++) {
        const PamiCandidate& c = multi_candidate[s];
        if (c.row_out >= 0 && c.infeasibility / c.edge_weight > c.infeasibility_limit) num_above_limit++;
    }
    if (num_above_limit == 0) multi_reChoose = 1;
}

// Moves the duals by dual_step and carries the bound flips into the slots' basic values. The
// global basic values are left alone; the effect of the flips on them is gathered in the record's
// flip_column for the major update.
void DualSimplexDataK::minorUpdateDualValues() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    if (dual_step != 0) {
        dual_row.updateDual(dual_step);
        if (price_by_slices)
            for (int i = 0; i < slice_num; i++) slice_dual_row[i].updateDual(dual_step);
    } else {
        info.costs_shifted = true;
        // With a zero step the entering variable's cost is shifted so that its dual becomes
        // exactly 0. A dual of 0.001 is met by a shift of -0.001.
        const double shift = -info.workDual_[entering_variable];
        if (shift != 0) {
            info.workShift_[entering_variable] = shift;
            analysis->num_cost_shift++;
            analysis->num_single_cost_shift++;
            analysis->sum_single_cost_shift += std::fabs(shift);
            analysis->max_single_cost_shift = std::max(analysis->max_single_cost_shift, std::fabs(shift));
        }
    }
    info.workDual_[entering_variable] = 0;
    info.workDual_[leaving_variable] = -dual_step;
    if (info.workShift_[leaving_variable] != 0) {
        // The leaving variable gives up its cost shift as it becomes nonbasic, so its dual must
        // lose the same amount. With a step of 2 and a shift of 0.5 the dual becomes -2.5.
        info.workDual_[leaving_variable] -= info.workShift_[leaving_variable];
        info.workShift_[leaving_variable] = 0;
        analysis->num_cost_shift--;
    }
    PamiFinishRecord& f = multi_finished[multi_nFinish];
    const int num_flip = dual_row.workCount;
    dual_row.applyFlips(*f.flip_column);
    if (num_flip <= 0) return;
    for (int s = 0; s < multi_nSlot; s++) {
        PamiCandidate& c = multi_candidate[s];
        // The current slot already has row_out -1 but must still take part, because
        // minorUpdatePrimal computes the primal step from its value after the flips.
        if (s != multi_iCurrent && c.row_out < 0) continue;
        for (int k = 0; k < num_flip; k++) {
            const int j = dual_row.workData[k].first;
            const double change = dual_row.workData[k].second;
            // One dot product with the slot's row gives the change in that single basic value, so
            // no full column solve is needed. A change of 2 and a product of 3 lower the value by
            // 6.
            c.base_value -= change * columnDot(j, c.row_ep);
        }
    }
}

// Computes the primal step that takes the leaving variable to its violated bound, then moves the
// waiting slots by it. A value of 2, lower bound 5 and pivot -1.5 give a step of 2. The slot rows
// must still be those from before this pivot, so minorUpdateRows has to run later.
void DualSimplexDataK::minorUpdatePrimal() {
    PamiCandidate& c = multi_candidate[multi_iCurrent];
    PamiFinishRecord& f = multi_finished[multi_nFinish];
    if (leaving_delta < 0) {
        primal_step = (c.base_value - c.base_lower) / alpha_row;
        f.leaving_bound = c.base_lower;
    } else {
        primal_step = (c.base_value - c.base_upper) / alpha_row;
        f.leaving_bound = c.base_upper;
    }
    f.primal_step = primal_step;
    if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex && !devex_reset_due) {
        const double updated = ekk_instance->dual_edge_weight_[row_out];
        const double w = fresh_edge_weight;
        // A reset falls due when the two weights differ by more than a factor of 9 in either
        // direction, for example 20 against 2, or when the framework has served too many
        // iterations. devex_reset_due lasts until the major update, while the minor flag is
        // consumed within this iteration.
        const bool due = std::max(w / updated, updated / w) > 9 ||
                         devex_iteration_count > std::max(25, static_cast<int>(num_row / 0.01));
        devex_reset_due = due;
        minor_devex_reset_due = due;
        f.edge_weight = std::max(1.0, w / (alpha_row * alpha_row));
    }
    const double t = primal_feasibility_tolerance;
    for (int s = 0; s < multi_nSlot; s++) {
        PamiCandidate& slot = multi_candidate[s];
        if (slot.row_out < 0) continue;
        const double d = columnDot(entering_variable, slot.row_ep);
        slot.base_value -= primal_step * d;
        double infeasibility = 0;
        if (slot.base_value < slot.base_lower - t)
            infeasibility = slot.base_value - slot.base_lower;
        else if (slot.base_value > slot.base_upper + t)
            infeasibility = slot.base_value - slot.base_upper;
        // Within tolerance the infeasibility is exactly 0. Otherwise it is the squared distance to
        // the bound, not to the bound widened by the tolerance, to match the merit formula of the
        // row choice.
        slot.infeasibility = infeasibility * infeasibility;
        if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex)
            slot.edge_weight = std::max(slot.edge_weight, d * f.edge_weight * d);
    }
}

// Brings the rows of the waiting slots to the new basis by subtracting a multiple of the pivotal
// row. For a product of 6 and a pivot of 2, three times the pivotal row is taken away. Without
// this the next minor iteration would price with a row of an outdated basis.
void DualSimplexDataK::minorUpdateRows() {
    analysis->simplexTimerStart(UpdateRowClock);
    const PamiFinishRecord& f = multi_finished[multi_nFinish];
    const HVector& R = *f.row_ep;
    const bool dse = edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge;
    int task_slot[kHgSlicedLimit];
    double multiplier[kHgSlicedLimit];
    double weight[kHgSlicedLimit];
    int num_task = 0;
    for (int s = 0; s < multi_nSlot; s++) {
        PamiCandidate& c = multi_candidate[s];
        if (c.row_out < 0) continue;
        const double d = columnDot(entering_variable, c.row_ep);
        // A negligible product means that the pivot does not affect this row, so its vector and
        // weight are kept as they are.
        if (std::fabs(d) < 1e-14) continue;
        task_slot[num_task] = s;
        multiplier[num_task] = -d / alpha_row;
        num_task++;
    }
    auto update = [&](int start, int end) {
        for (int t = start; t < end; t++) {
            HVector& v = multi_candidate[task_slot[t]].row_ep;
            v.saxpy(multiplier[t], R);
            v.dropTiny();
            if (dse) {
                double sum = 0;
                for (int k = 0; k < v.count; k++) sum += v.array[v.index[k]] * v.array[v.index[k]];
                weight[t] = sum;
            }
        }
    };
    // Threads are used only if the pivotal row is dense or fills more than a tenth of the rows;
    // otherwise the tasks cost too little. Both branches run the same update, and the pivotal row
    // is only read.
    if (R.count < 0 || R.count > 0.1 * num_row)
        tarvo::parallel::for_each(0, num_task, update,
                                  parallelGrain(num_task, 3.0 * num_task * (R.count < 0 ? num_row : R.count), 1));
    else
        update(0, num_task);
    if (dse)
        for (int t = 0; t < num_task; t++) multi_candidate[task_slot[t]].edge_weight = weight[t];
    analysis->simplexTimerStop(UpdateRowClock);
}

// Closes the group, or does nothing while it can continue. The pivots are checked before the basic
// values, weights or factor change, so a group failing that check only needs its basis changes
// taken back. The factor update comes last, since majorUndo relies on the factor still being that
// of the basis before the group.
void DualSimplexDataK::majorUpdate() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    if (rebuild_reason) multi_reChoose = 1;
    if (!multi_reChoose) return;
    majorUpdateFtranSetUp();
    majorUpdateFtranParallel();
    majorUpdateFtranFinal();
    for (int i = 0; i < multi_nFinish; i++) {
        PamiFinishRecord& f = multi_finished[i];
        // The same pivot is now known from the row during the minor iteration and from the solved
        // column. A disagreement in any one iteration discards the whole group, because later
        // pivots build on earlier ones.
        const double alpha_from_column = f.pivot_column->array[f.row_out];
        if (ekk.checkPivotNumerics("Dual:majorUpdate", pivot_discrepancy, alpha_from_column, f.alpha_row, 1e-7)) {
            rebuild_reason = kRebuildReasonPossiblySingularBasis;
            majorUndo();
            return;
        }
    }
    majorUpdatePrimal();
    if (rebuild_reason == kRebuildReasonExcessivePrimal) {
        // The group drives basic values beyond 1e25: undo it (the factor is not
        // yet updated) and let the phase end as for the serial iteration.
        majorUndo();
        ekk.status_.has_fresh_rebuild = multi_group_fresh_rebuild_;
        return;
    }
    if (multi_nFinish > 0) {
        int rows[kHgSlicedLimit];
        for (int i = 0; i < multi_nFinish; i++) {
            PamiFinishRecord& f = multi_finished[i];
            rows[i] = f.row_out;
            if (i + 1 < multi_nFinish) {
                // The vectors are linked in pivot order so that updateFactor receives the whole
                // group through its first column and first row. The links are cleared afterwards
                // because the vectors belong to the slots and are used again.
                f.row_ep->next = multi_finished[i + 1].row_ep;
                f.pivot_column->next = multi_finished[i + 1].pivot_column;
            } else {
                f.row_ep->next = nullptr;
                f.pivot_column->next = nullptr;
            }
        }
        // Scale the pivots for the factor update as they were before the group's
        // basis changes: the leaving variable goes back into its row meanwhile.
        std::vector<int>& basic_index = ekk.basis_.basicIndex_;
        for (int i = 0; i < multi_nFinish; i++) {
            PamiFinishRecord& f = multi_finished[i];
            basic_index[f.row_out] = f.leaving_variable;
            nla->transformForUpdate(*f.pivot_column, *f.row_ep, f.entering_variable, f.row_out);
            basic_index[f.row_out] = f.entering_variable;
        }
        ekk.updateFactor(multi_finished[0].pivot_column, multi_finished[0].row_ep, rows, &rebuild_reason);
        for (int i = 0; i < multi_nFinish; i++) {
            multi_finished[i].row_ep->next = nullptr;
            multi_finished[i].pivot_column->next = nullptr;
        }
        // Asks for a new factorisation once the accumulated solve ticks reach the ticks of
        // building one, but not before 50 updates.
        if (ekk.total_synthetic_tick_ >= ekk.build_synthetic_tick_ && info.update_count >= 50)
            rebuild_reason = kRebuildReasonSyntheticClockSaysInvert;
    }
    if (devex_reset_due) resetDevexFramework();
    analysis->numerical_trouble = pivot_discrepancy;
    analysis->min_concurrency = info.min_concurrency;
    analysis->num_concurrency = info.num_concurrency;
    analysis->max_concurrency = info.max_concurrency;
    if (edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge && ekk.considerDseToDevexSwitch()) {
        edge_weight_mode = kSimplexEdgeWeightStrategyDevex;
        resetDevexFramework();
    }
    if (analysis->analyse_simplex) {
        analysis->recordIteration();
        analysis->sum_multi_chosen += multi_nChosen;
        analysis->sum_multi_finished += multi_nFinish;
        if (multi_nChosen > 0) {
            const double fraction = static_cast<double>(multi_nFinish) / multi_nChosen;
            // A negative average marks that there is no sample yet, so the first fraction is taken
            // whole. Six iterations from eight chosen rows give 0.75.
            analysis->average_fraction_of_possible_minor_iterations =
                analysis->average_fraction_of_possible_minor_iterations < 0
                    ? fraction
                    : 0.95 * analysis->average_fraction_of_possible_minor_iterations + 0.05 * fraction;
        }
        analysis->average_concurrency = analysis->average_concurrency < 0
                                            ? info.num_concurrency
                                            : 0.95 * analysis->average_concurrency + 0.05 * info.num_concurrency;
    }
}

// Prepares right-hand sides for the factor from before the group. It must run before the solves,
// since it needs the row_ep vectors as the minor iterations left them and majorUpdateFtranParallel
// may overwrite them.
void DualSimplexDataK::majorUpdateFtranSetUp() {
    flip_column.clear();
    for (int i = 0; i < multi_nFinish; i++) {
        PamiFinishRecord& f = multi_finished[i];
        HVector& V = *f.flip_column;
        matrix->collectColumn(V, f.entering_variable, f.primal_step);
        // Rewrites the change of iteration i so that a solve with the old factor gives the result
        // of the later basis. For a product of 6 and a pivot of 2, q is 3: three entering columns
        // are subtracted and three leaving columns added. The newest earlier change goes first,
        // because its row belongs to the basis it pivoted in, and the vector must be stepped back
        // through the bases in that order.
        for (int j = i - 1; j >= 0; j--) {
            const PamiFinishRecord& earlier = multi_finished[j];
            const HVector& ep = *earlier.row_ep;
            double p = 0;
            for (int k = 0; k < V.count; k++) p += V.array[V.index[k]] * ep.array[V.index[k]];
            if (std::fabs(p) > 1e-14) {
                const double q = p / earlier.alpha_row;
                matrix->collectColumn(V, earlier.entering_variable, -q);
                matrix->collectColumn(V, earlier.leaving_variable, q);
            }
        }
        flip_column.saxpy(1, V);
    }
    for (int i = 0; i < multi_nFinish; i++) {
        PamiFinishRecord& f = multi_finished[i];
        f.pivot_column->clear();
        f.pivot_column->pack_flag = true;
        matrix->collectColumn(*f.pivot_column, f.entering_variable, 1);
    }
}

// Solves for the combined primal change, the entering columns and, under steepest edge, the
// pivotal rows in one parallel loop. The arrays allow one vector for the primal change and two per
// finished iteration. flip_column is final after this, while the others still need
// majorUpdateFtranFinal.
void DualSimplexDataK::majorUpdateFtranParallel() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(FtranMixParClock);
    const bool dse = edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge;
    HVector* vectors[2 * kHgSlicedLimit + 1];
    double density[2 * kHgSlicedLimit + 1];
    bool in_scaled_space[2 * kHgSlicedLimit + 1];
    int num_task = 0;
    vectors[num_task] = &flip_column;
    density[num_task] = info.col_aq_density;
    in_scaled_space[num_task] = false;
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaFtranBfrt, flip_column.count, info.col_aq_density);
    num_task++;
    if (dse) {
        for (int i = 0; i < multi_nFinish; i++) {
            vectors[num_task] = multi_finished[i].row_ep;
            density[num_task] = info.row_DSE_density;
            in_scaled_space[num_task] = true;
            if (analysis->analyse_simplex)
                analysis->recordOperationStart(kSimplexNlaFtranDse, multi_finished[i].row_ep->count,
                                               info.row_DSE_density);
            num_task++;
        }
    }
    for (int i = 0; i < multi_nFinish; i++) {
        vectors[num_task] = multi_finished[i].pivot_column;
        density[num_task] = info.col_aq_density;
        in_scaled_space[num_task] = false;
        if (analysis->analyse_simplex)
            analysis->recordOperationStart(kSimplexNlaFtran, multi_finished[i].pivot_column->count,
                                           info.col_aq_density);
        num_task++;
    }
    double ftran_work = 0;
    for (int t = 0; t < num_task; t++) {
        const HVector& v = *vectors[t];
        ftran_work += solveWork(density[t], v.count < 0 ? num_row : v.count);
    }
    // The factor is still that of the basis before the group: while it solves,
    // the group's rows hold their leaving variables again, so that the column
    // scaling of an unscaled solve is read for the factorised basis.
    std::vector<int>& basic_index = ekk.basis_.basicIndex_;
    // Has to be in place before the tasks start and undone only after they end, since the solves
    // share basic_index.
    for (int i = multi_nFinish - 1; i >= 0; i--) basic_index[multi_finished[i].row_out] = multi_finished[i].leaving_variable;
    tarvo::parallel::for_each(
        0, num_task,
        [&](int start, int end) {
            for (int t = start; t < end; t++) {
                TimerClocks* clocks = analysis->getThreadFactorTimerClockPointer();
                if (in_scaled_space[t]) {
                    // The weights belong to the factorised (scaled) basis matrix.
                    nla->applyRowScaleInverse(*vectors[t]);
                    nla->factor_.ftran(*vectors[t], density[t], clocks);
                } else {
                    nla->ftran(*vectors[t], density[t], clocks);
                }
            }
        },
        parallelGrain(num_task, ftran_work, 1));
    for (int i = 0; i < multi_nFinish; i++) basic_index[multi_finished[i].row_out] = multi_finished[i].entering_variable;
    for (int i = 0; i < multi_nFinish; i++) {
        ekk.total_synthetic_tick_ += multi_finished[i].pivot_column->synthetic_tick;
        ekk.total_synthetic_tick_ += multi_finished[i].row_ep->synthetic_tick;
    }
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtranBfrt, flip_column.count);
    for (int i = 0; i < multi_nFinish; i++) {
        const PamiFinishRecord& f = multi_finished[i];
        info.col_aq_density = 0.95 * info.col_aq_density + 0.05 * (f.pivot_column->count / static_cast<double>(num_row));
        if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtran, f.pivot_column->count);
        if (dse) {
            info.row_DSE_density = 0.95 * info.row_DSE_density + 0.05 * (f.row_ep->count / static_cast<double>(num_row));
            if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtranDse, f.row_ep->count);
        }
    }
    analysis->simplexTimerStop(FtranMixParClock);
}

// Corrects the solved vectors for the pivots made earlier in the group, as the factor did not
// contain them. Iterations go in ascending order because the correction for j uses the finished
// column of j.
void DualSimplexDataK::majorUpdateFtranFinal() {
    analysis->simplexTimerStart(FtranMixFinalClock);
    const bool dense = dual_rhs.listCount < 0;
    for (int i = 0; i < multi_nFinish; i++) {
        PamiFinishRecord& fi = multi_finished[i];
        HVector& column = *fi.pivot_column;
        HVector& ep = *fi.row_ep;
        if (dense) {
            // Without a usable list of infeasible rows the vectors are handled as full arrays. The
            // count of -1 says that their index lists no longer hold, and majorUpdatePrimal
            // branches on the same listCount.
            column.count = -1;
            ep.count = -1;
        }
        for (int j = 0; j < i; j++) {
            const PamiFinishRecord& fj = multi_finished[j];
            const int r = fj.row_out;
            const double a = fj.alpha_row;
            const HVector& C = *fj.pivot_column;
            const double x1 = column.array[r];
            const double x2 = ep.array[r];
            if (dense) {
                auto dense_update = [&](HVector& v, double q) {
                    double* array = v.array.data();
                    const double* c = C.array.data();
                    tarvo::parallel::for_each(
                        0, num_row,
                        [array, c, q](int start, int end) {
                            for (int k = start; k < end; k++) array[k] -= q * c[k];
                        },
                        parallelGrain(num_row, num_row, 100));
                    // The pivot row is set, not subtracted: the subtraction would leave about 0
                    // there, whereas the new entry is the quotient. An entry of 6 with pivot 2
                    // gives 3.
                    array[r] = q;
                };
                if (std::fabs(x1) > 1e-14) dense_update(column, x1 / a);
                if (std::fabs(x2) > 1e-14) dense_update(ep, x2 / a);
            } else {
                if (std::fabs(x1) > 1e-14) {
                    const double q = x1 / a;
                    column.saxpy(-q, C);
                    column.array[r] = q;
                }
                if (std::fabs(x2) > 1e-14) {
                    const double q = x2 / a;
                    ep.saxpy(-q, C);
                    ep.array[r] = q;
                }
            }
        }
    }
    analysis->simplexTimerStop(FtranMixFinalClock);
}

// Applies the group to the global basic values, infeasibilities and weights. A general pass covers
// the rows by array or by list, and the pivot rows are then put right separately, since their
// variable was exchanged during the group.
void DualSimplexDataK::majorUpdatePrimal() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const bool dse = edge_weight_mode == kSimplexEdgeWeightStrategySteepestEdge;
    const bool devex = edge_weight_mode == kSimplexEdgeWeightStrategyDevex && !devex_reset_due;
    double* weight = ekk.dual_edge_weight_.data();
    if (dual_rhs.listCount < 0) {
        double* value = info.baseValue_.data();
        const double* lower = info.baseLower_.data();
        const double* upper = info.baseUpper_.data();
        const double* change = flip_column.array.data();
        double* infeasibility = dual_rhs.rowInfeasibility.data();
        const double tol = primal_feasibility_tolerance;
        const bool squared = info.store_squared_primal_infeasibility;
        tarvo::parallel::for_each(
            0, num_row,
            [=](int start, int end) {
                for (int i = start; i < end; i++) {
                    value[i] -= change[i];
                    double violation = 0;
                    if (lower[i] - value[i] > tol)
                        violation = lower[i] - value[i];
                    else if (value[i] - upper[i] > tol)
                        violation = value[i] - upper[i];
                    infeasibility[i] = squared ? violation * violation : std::fabs(violation);
                }
            },
            parallelGrain(num_row, 2.0 * num_row, 100));
        // Checked after the parallel loop, so that rebuild_reason is not written by several
        // threads.
        for (int i = 0; i < num_row; i++)
            if (value[i] <= -1e25 || value[i] >= 1e25) rebuild_reason = kRebuildReasonExcessivePrimal;
        if (dse || devex) {
            for (int i = 0; i < multi_nFinish; i++) {
                const PamiFinishRecord& f = multi_finished[i];
                const double W = f.edge_weight;
                const double* a = f.pivot_column->array.data();
                if (dse) {
                    // Steepest edge update with its cross term. With column entry 2, W = 0.5,
                    // pivot 4 and a solved row entry of 1, K is -0.5 and the weight grows by 2 *
                    // (1 - 0.5) = 1. The floor keeps cancellation from producing a zero or
                    // negative weight.
                    const double K = -2 / f.alpha_row;
                    const double* e = f.row_ep->array.data();
                    tarvo::parallel::for_each(
                        0, num_row,
                        [=](int start, int end) {
                            for (int k = start; k < end; k++)
                                weight[k] = std::max(kMinDualSteepestEdgeWeight, weight[k] + a[k] * (W * a[k] + K * e[k]));
                        },
                        parallelGrain(num_row, 2.0 * num_row, 100));
                } else {
                    for (int k = 0; k < num_row; k++) weight[k] = std::max(weight[k], a[k] * W * a[k]);
                }
            }
        }
    } else {
        if (!dual_rhs.updateBasicValues(flip_column, 1.0)) rebuild_reason = kRebuildReasonExcessivePrimal;
        dual_rhs.extendList(flip_column);
        for (int i = 0; i < multi_nFinish; i++) {
            const PamiFinishRecord& f = multi_finished[i];
            if (dse) {
                const double K = -2 / f.alpha_row;
                ekk.updateDualSteepestEdgeWeights(row_out, entering_variable, f.pivot_column, f.edge_weight, K,
                                                  f.row_ep->array.data());
            } else if (devex) {
                ekk.updateDualDevexWeights(f.pivot_column, f.edge_weight);
            }
            dual_rhs.extendList(*f.pivot_column);
        }
    }
    for (int i = 0; i < multi_nFinish; i++) {
        const PamiFinishRecord& f = multi_finished[i];
        // The row's value so far follows the leaving variable, which was brought to its bound,
        // plus changes from later iterations. Exchanging the bound for the entering value keeps
        // those changes: 4 with bound 5 and entering value 7 gives 6.
        const double value = info.baseValue_[f.row_out] - f.leaving_bound + f.entering_value;
        dual_rhs.setPivotRowValue(f.row_out, value);
        if (value <= -1e25 || value >= 1e25) rebuild_reason = kRebuildReasonExcessivePrimal;
    }
    if (dse || devex) {
        for (int i = 0; i < multi_nFinish; i++) {
            const PamiFinishRecord& fi = multi_finished[i];
            const double W = fi.edge_weight;
            const double K = -2 / fi.alpha_row;
            // The general pass treated pivot rows as ordinary rows, so their weights are rebuilt.
            // A row receives W at its own pivot and afterwards only the updates of later
            // iterations, which is why rows j below i are updated here.
            for (int j = 0; j < i; j++) {
                const int rj = multi_finished[j].row_out;
                const double aj = fi.pivot_column->array[rj];
                if (dse) {
                    const double ej = fi.row_ep->array[rj];
                    weight[rj] = std::max(kMinDualSteepestEdgeWeight, weight[rj] + aj * (W * aj + K * ej));
                } else {
                    weight[rj] = std::max(weight[rj], W * aj * aj);
                }
            }
            weight[fi.row_out] = W;
            if (devex) devex_iteration_count++;
        }
    }
    checkUnitWeights("999");
}

// Takes back the basis changes of the group, newest first, so that a variable which left and later
// entered again ends in its original state. Basic values and edge weights are not restored here.
void DualSimplexDataK::majorUndo() {
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    SimplexBasis& basis = ekk.basis_;
    for (int i = multi_nFinish - 1; i >= 0; i--) {
        const PamiFinishRecord& f = multi_finished[i];
        const int in = f.entering_variable;
        const int out = f.leaving_variable;
        basis.nonbasicMove_[in] = f.entering_move;
        basis.nonbasicFlag_[in] = 1;
        basis.nonbasicMove_[out] = 0;
        basis.nonbasicFlag_[out] = 0;
        basis.basicIndex_[f.row_out] = out;
        EkkSimplex::removeFromBasisHash(basis.hash, in);
        EkkSimplex::addToBasisHash(basis.hash, out);
        analysis->simplexTimerStart(UpdateMatrixClock);
        ekk.ar_matrix_.updatePartition(out, in, ekk.lp_.a_matrix_);
        analysis->simplexTimerStop(UpdateMatrixClock);
        for (const int j : f.flipped_columns) {
            // Flipping the move again reverses a bound flip, and the value follows from it: move 1
            // means the lower bound, otherwise the upper. A column flipped in two iterations is
            // flipped back twice.
            basis.nonbasicMove_[j] = static_cast<int8_t>(-basis.nonbasicMove_[j]);
            info.workValue_[j] = basis.nonbasicMove_[j] == 1 ? info.workLower_[j] : info.workUpper_[j];
        }
        info.workShift_[in] = 0;
        info.workShift_[out] = f.leaving_shift;
        info.baseLower_[f.row_out] = info.workLower_[out];
        info.baseUpper_[f.row_out] = info.workUpper_[out];
        info.update_count--;
        // Indices below num_col are structural. A structural variable returning to the basis
        // displaces a logical from the count, and one going out gives it back; if both are of the
        // same kind the count is unchanged.
        if (out < num_col) info.num_basic_logicals--;
        if (in < num_col) info.num_basic_logicals++;
        ekk.iteration_count_--;
    }
    // The factorisation was not updated, so it matches the restored basis.
    if (multi_nFinish > 0) ekk.status_.has_invert = true;
}

// Dantzig pricing relies on unit weights, so the summed deviation from 1 must stay within 1e-4. In
// the other modes weights may differ from 1 and the answer is false without a look at them.
bool DualSimplexDataK::checkUnitWeights(const std::string& message) {
    if (edge_weight_mode != kSimplexEdgeWeightStrategyDantzig) return false;
    double error = 0;
    for (int i = 0; i < num_row; i++) error += std::fabs(ekk_instance->dual_edge_weight_[i] - 1);
    if (error > 1e-4) {
        printf("Non-unit Edge weight error of %g: %s\n", error, message.c_str());
        return true;
    }
    return false;
}
