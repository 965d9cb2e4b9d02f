// The task-parallel dual simplex iteration (SIP) and the sliced column choice.
#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_scheduler.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tarvos/simplex/ekk_simplex.h"

// Runs one dual simplex iteration as tasks: chooseRow() picks the leaving row, then the column
// choice and the solves overlap, and the updates follow once the solves are done. The DSE solve
// works on dse_row, a private copy, so it can run beside the column choice. The BFRT solve needs
// the candidates left by that choice, so it starts later and overlaps updateFtran() only. Both
// groups are waited for before updateVerify(), because from there on the steps read the solved
// vectors. A rebuild_reason set on the way does not leave this method early; chooseColumnSlice()
// tests it itself.
void DualSimplexDataK::iterateTasks() {
    price_by_slices = true;
    chooseRow();
    // Slicing a very sparse row costs more than it gains: 50 entries in 10000 rows give 0.005, so
    // the plain chooseColumn() is used.
    if (row_ep.count * inv_num_row < 0.01) price_by_slices = false;
    analysis->simplexTimerStart(Group1Clock);
    {
        // Copied before the DSE solve starts: the column choice below may
        // replace row_ep by a fresh BTRAN (small pivot) while that solve runs.
        dse_row.copyFrom(row_ep);
        // The two solves that run beside the entering column's FTRAN go to
        // other workers only when each is worth the hand-over; a cheap one
        // runs here, in the order the waits would finish them.
        const SimplexWorkData& info = ekk_instance->info_;
        tarvo::parallel::TaskGroup dse_group;
        // A negative count tells nothing about the number of entries, so the work is then
        // estimated from the full length num_row.
        if (solveWork(info.row_DSE_density, dse_row.count < 0 ? num_row : dse_row.count) >= kMinParallelChunkWork)
            dse_group.spawn([this]() { updateFtranDSE(dse_row); });
        else
            updateFtranDSE(dse_row);
        if (price_by_slices)
            chooseColumnSlice(&row_ep);
        else
            chooseColumn(row_ep);
        {
            tarvo::parallel::TaskGroup bfrt_group;
            // The flip column's right-hand side gathers the flipped columns.
            const double flip_entries = std::min<double>(
                num_row, dual_row.workCount * static_cast<double>(matrix->start_[num_col]) / std::max(num_col, 1));
            // flip_entries multiplies the candidates by the average column length and caps the
            // product at num_row: 20 candidates at 5 entries per column give 100. With a rebuild
            // pending or no candidates there is nothing worth a hand-over, so the call is made
            // here.
            const bool bfrt_task = !rebuild_reason && dual_row.workCount > 0 &&
                                   solveWork(info.col_BFRT_density, flip_entries) >= kMinParallelChunkWork;
            if (bfrt_task)
                bfrt_group.spawn([this]() { updateFtranBFRT(); });
            else
                updateFtranBFRT();
            updateFtran();
            bfrt_group.taskWait();
        }
        // updatePrimal() below is given dse_row, so the solve that writes it must have ended.
        dse_group.taskWait();
    }
    analysis->simplexTimerStop(Group1Clock);
    updateVerify();
    updateDual();
    updatePrimal(dse_row);
    updatePivots();
}

// Prices the row slice by slice and merges the candidates into dual_row, which then makes the
// final choice as if the row had been priced whole. Failure is reported through rebuild_reason,
// with entering_variable left at -1.
void DualSimplexDataK::chooseColumnSlice(HVector* row_ep_in) {
    if (rebuild_reason) return;
    EkkSimplex& ekk = *ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(Chuzc0Clock);
    dual_row.entryCount = 0;
    dual_row.workCount = 0;
    dual_row.rowDelta = leaving_delta;
    dual_row.setFreeMoves(*row_ep_in);
    analysis->simplexTimerStop(Chuzc0Clock);

    const int price_strategy = info.price_strategy;
    const double density = row_ep_in->count * inv_num_row;
    const bool use_col_price = price_strategy == kSimplexPriceStrategyCol ||
                               (price_strategy == kSimplexPriceStrategyRowSwitchColSwitch && density > 0.75);
    const bool use_row_price_with_switch =
        price_strategy == kSimplexPriceStrategyRowSwitch || price_strategy == kSimplexPriceStrategyRowSwitchColSwitch;
    if (analysis->analyse_simplex) {
        analysis->recordOperationStart(kSimplexNlaPriceAp, row_ep_in->count, info.row_ap_density);
        if (use_col_price)
            analysis->num_col_price++;
        else if (use_row_price_with_switch)
            analysis->num_row_price_with_switch++;
        else
            analysis->num_row_price++;
    }
    analysis->simplexTimerStart(PriceChuzc1Clock);
    {
        // Pricing cost: every entry of the matrix by column, the rows of the
        // BTRAN result by row; then packing the priced row.
        const double num_nz = matrix->start_[num_col];
        // Pricing by row touches only the rows present in row_ep: 100 of 1000 rows with 50000
        // matrix entries cost about 5000, against 50000 by column.
        const double price_work =
            use_col_price ? num_nz : std::min(num_nz, row_ep_in->count * num_nz * inv_num_row);
        const int grain = parallelGrain(slice_num, 2 * price_work + num_col * info.row_ap_density, 1);
        // The logicals need no pricing, as their part of the row is row_ep itself. They are packed
        // into dual_row at offset num_col, while the slices write to slice_dual_row, so both can
        // run at once.
        auto pack_logicals = [this, row_ep_in]() {
            dual_row.packRow(*row_ep_in, num_col);
            dual_row.collectCandidates();
        };
        tarvo::parallel::TaskGroup group;
        // A grain that covers all slices means the loop runs as one chunk, and a separate task for
        // the logicals would not pay either.
        if (grain < slice_num)
            group.spawn(pack_logicals);
        else
            pack_logicals();
        const double row_ap_density = info.row_ap_density;
        // Index i touches only its own price row and DualRow, so the chunks need no locking.
        tarvo::parallel::for_each(
            0, slice_num,
            [this, row_ep_in, use_col_price, use_row_price_with_switch, row_ap_density](int start, int end) {
                for (int i = start; i < end; i++) {
                    slice_price_row[i].clear();
                    if (use_col_price) {
                        slice_matrix[i].priceByColumn(false, slice_price_row[i], *row_ep_in);
                    } else if (use_row_price_with_switch) {
                        slice_row_matrix[i].priceByRowWithSwitch(false, slice_price_row[i], *row_ep_in,
                                                                 row_ap_density, 0.1);
                    } else {
                        slice_row_matrix[i].priceByRowWithSwitch(false, slice_price_row[i], *row_ep_in, -kHgInf, kHgInf);
                    }
                    DualRow& slice_row = slice_dual_row[i];
                    slice_row.entryCount = 0;
                    slice_row.workCount = 0;
                    slice_row.rowDelta = leaving_delta;
                    // The offset slice_begin[i] turns column numbers local to the slice into those
                    // of the whole LP.
                    slice_row.packRow(slice_price_row[i], slice_begin[i]);
                    slice_row.collectCandidates();
                }
            },
            grain);
        // The merge below appends behind the logicals' candidates, so workCount must be final by
        // now.
        group.taskWait();
    }
    if (analysis->analyse_simplex) {
        int count = 0;
        for (int i = 0; i < slice_num; i++) count += slice_price_row[i].count;
        analysis->recordOperationDensity(kSimplexNlaPriceAp, count);
    }
    // Merging in slice order keeps the candidate list independent of thread timing. With 3 logical
    // candidates and slices of 2 and 4, the slices fill places 3 to 4 and 5 to 8, and workCount
    // ends at 9. The step is the smallest over all parts.
    for (int i = 0; i < slice_num; i++) {
        const DualRow& slice_row = slice_dual_row[i];
        for (int k = 0; k < slice_row.workCount; k++) dual_row.workData[dual_row.workCount + k] = slice_row.workData[k];
        dual_row.workCount += slice_row.workCount;
        dual_row.step = std::min(dual_row.step, slice_row.step);
    }
    analysis->simplexTimerStop(PriceChuzc1Clock);
    entering_variable = -1;
    if (dual_row.step <= 0 || dual_row.workCount == 0) {
        rebuild_reason = kRebuildReasonPossiblyDualUnbounded;
        return;
    }
    const int return_code = dual_row.chooseFinal();
    if (return_code) {
        rebuild_reason = return_code < 0 ? kRebuildReasonChooseColumnFail : kRebuildReasonPossiblyDualUnbounded;
        return;
    }
    analysis->simplexTimerStart(Chuzc5Clock);
    for (const int j : dual_row.freeVariables) ekk.basis_.nonbasicMove_[j] = 0;
    analysis->simplexTimerStop(Chuzc5Clock);
    entering_variable = dual_row.pivotVariable;
    alpha_row = dual_row.pivotValue;
    dual_step = dual_row.step;
    if (edge_weight_mode == kSimplexEdgeWeightStrategyDevex && !devex_reset_due) {
        analysis->simplexTimerStart(DevexWtClock);
        // Only candidates were merged, so dual_row still has just the logicals packed. The norm
        // over the full row is therefore its own part plus that of each slice, with 1 as the lower
        // limit of the weight.
        dual_row.devexNorm = dual_row.computeDevexNorm();
        double norm = dual_row.devexNorm;
        for (int i = 0; i < slice_num; i++) {
            slice_dual_row[i].devexNorm = slice_dual_row[i].computeDevexNorm();
            norm += slice_dual_row[i].devexNorm;
        }
        fresh_edge_weight = std::max(1.0, norm);
        analysis->simplexTimerStop(DevexWtClock);
    }
}
