// Presolve driver: loading, the presolve loops, limits and the result
// status; the aggregator, slack removal, relaxed implied bounds and the
// dependent-equation search.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "tarvos/base/hg_log.h"
#include "tarvos/factor/hfactor.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// The call is evaluated once and any result but kOk is returned from the enclosing function, so
// the macro fits only in functions that return Result. The do/while wrapper makes it a single
// statement, which lets it stand under an unbraced if, as it does in presolveLoop.
#define PRESOLVE_CALL(call, text)                 \
    do {                                          \
        const Result r_ = logged((call), text);   \
        if (r_ != Result::kOk) return r_;         \
    } while (0)

// The model, options and timer are kept as pointers, not copied, so all three must outlive the
// presolve. The return value is false when an allocation fails or the matrix can't be loaded. A
// negative limit means that reductions are not limited.
bool HPresolve::okSetInput(HgLp& m, const HgOptions& o, int limit, HgTimer* t) {
    model = &m;
    options = &o;
    timer = t;
    const int nc = m.num_col_, nr = m.num_row_;
    try {
        // A source row of -1 with an infinite bound stands for "no implied bound yet".
        // applyRelaxedImpliedBounds relies on this pairing: it ignores infinite implied bounds and
        // takes the coefficient in row -1 as 0.
        impliedColLowerRow.assign(nc, -1);
        impliedColUpperRow.assign(nc, -1);
        impliedColLower.assign(nc, -kInf);
        impliedColUpper.assign(nc, kInf);
        // Changes to column bounds in this code go together with a raise of this stamp. New code
        // that writes col_lower_ or col_upper_ has to raise it too.
        ++colBoundStamp;
        colsImpliedByRow.assign(nr, {});
        rowsDualImpliedByCol.assign(nc, {});
        rowDualLower.assign(nr, -kInf);
        impliedRowDualLower.assign(nr, -kInf);
        rowDualUpper.assign(nr, kInf);
        impliedRowDualUpper.assign(nr, kInf);
        impliedRowDualUpperCol.assign(nr, -1);
        impliedRowDualLowerCol.assign(nr, -1);
        rowSideScale.assign(nr, 0.0);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okResize", e);
        return false;
    }
    for (int i = 0; i < nr; ++i) {
        noteRowSideTerm(i, 0.0);
        // Under minimisation a row without a lower side can't have a positive dual, and one
        // without an upper side can't have a negative one. For x + y <= 4 the dual range becomes
        // [-inf, 0]; a row with no finite side gets [0, 0].
        if (m.row_lower_[i] == -kInf) rowDualUpper[i] = 0;
        if (m.row_upper_[i] == kInf) rowDualLower[i] = 0;
    }
    if (mipsolver) {
        primalFeasTol = mipsolver->options ? mipsolver->options->mip_feasibility_tolerance
                                           : o.mip_feasibility_tolerance;
        if (static_cast<int>(m.integrality_.size()) != nc) m.integrality_.assign(nc, HgVarType::kContinuous);
    } else {
        // Without a MIP solver the model is treated as a pure LP: the integrality marks are
        // overwritten in the caller's model itself, so the integer rules below find no integer
        // column.
        primalFeasTol = o.primal_feasibility_tolerance;
        m.integrality_.assign(nc, HgVarType::kContinuous);
    }
    const auto& A = m.a_matrix_;
    bool ok;
    if (A.format_ == MatrixFormat::kRowwise || A.format_ == MatrixFormat::kRowwisePartitioned)
        ok = okFromCSR(A.value_, A.index_, A.start_);
    else
        ok = okFromCSC(A.value_, A.index_, A.start_);
    if (!ok) return false;
    // the change flags are sized with a value, the queues and the lifting
    // records only get their room: each failure names its own kind
    const char* what = "HgMemoryAllocation::okResize";
    try {
        // The flags start at 1 although the change lists start empty. initialRowAndColPresolve
        // visits the live rows and columns once and clears each flag after its visit.
        rowChanged.assign(nr, 1);
        rowRemoved.assign(nr, 0);
        what = "HgMemoryAllocation::okReserve";
        changedRows.reserve(nr);
        what = "HgMemoryAllocation::okResize";
        colChanged.assign(nc, 1);
        colRemoved.assign(nc, 0);
        what = "HgMemoryAllocation::okReserve";
        changedCols.reserve(nc);
        probingRowRecords.reserve(nr);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, what, e);
        return false;
    }
    numDeletedRows = numDeletedCols = 0;
    // A candidate needs an implied-free column: without one (most models
    // as loaded, where only free columns are) no row needs its walk.
    bool anyImpliedFreeCol = false;
    for (int j = 0; j < nc && !anyImpliedFreeCol; ++j) anyImpliedFreeCol = colIsImpliedFree(j);
    for (int i = 0; i < nr && anyImpliedFreeCol; ++i) {
        // A pair needs both halves: a row whose dual is implied free and an implied free column in
        // it. The pairs go stale as bounds and rows change, so aggregator checks them again before
        // use.
        if (!rowIsDualImpliedFree(i)) continue;
        forEachRowEntry(i, [&](int col, double) {
            if (colIsImpliedFree(col)) substitutionCandidates.emplace_back(i, col);
        });
    }
    // All 64 bits set is the mark for "no limit"; run() compares with the same value to decide
    // whether the line about permitted reductions is printed.
    reductionLimit = limit >= 0 ? static_cast<std::uint64_t>(limit) : ~std::uint64_t{0};
    if (o.presolve != "false" && limit >= 0)
        hgDevLog(o.log_options, HgLogType::kInfo, "HPresolve::okSetInput reductionLimit = %d\n", limit);
    return true;
}

// Takes the snapshot that problemSizeReduction measures against. It must be called just before the
// step to be judged, because each call replaces the previous snapshot.
void HPresolve::storeCurrentProblemSize() {
    savedNumCol = model->num_col_ - numDeletedCols;
    savedNumRow = model->num_row_ - numDeletedRows;
}

// Returns the larger of the column and row reductions since the snapshot, in percent. From 200
// columns and 100 rows down to 190 and 99 gives max(5, 1) = 5, so a threshold of 0.05 in the
// callers means one row or column in 2000. With no rows at the snapshot the value is NaN, and each
// "greater than" test on it is false, which ends the loops rather than repeating them.
double HPresolve::problemSizeReduction() const {
    const double c = model->num_col_ - numDeletedCols, r = model->num_row_ - numDeletedRows;
    const double colPct = 100.0 * (savedNumCol - c) / savedNumCol;
    const double rowPct = 100.0 * (savedNumRow - r) / savedNumRow;
    return colPct > rowPct ? colPct : rowPct;
}

void HPresolve::reportProblemSize() {
    if (mipsolver && mipsolver->num_restarts != 0) return;
    hgUserLog(options->log_options, HgLogType::kInfo, "Presolving: %d rows, %d cols, %d nonzeros \n",
              model->num_row_ - numDeletedRows, model->num_col_ - numDeletedCols, numLiveNonzeros());
}

// Runs presolveLoop, turns its result into a model status and, unless infeasibility or
// unboundedness was found, writes the reduced problem back as a column-wise matrix. kNotset means
// that something is left to solve. A loop that stopped early at a limit takes the same path as a
// finished one, with whatever reductions it made.
HgModelStatus HPresolve::run(HgPostsolveStack& ps) {
    currentStack = &ps;
    // Both flags are cleared for each run, since they qualify what a primal infeasible result from
    // this run proves.
    feasiblePointsMayBeCut = false;
    sidesRounded = false;
    const Result result = presolveLoop(ps);
    auto reductionsLine = [&]() {
        if (options->presolve != "false" && reductionLimit != ~std::uint64_t{0})
            hgUserLog(options->log_options, HgLogType::kInfo,
                      "Presolve performed %lld of %lld permitted reductions\n",
                      static_cast<long long>(ps.numReductions()), static_cast<long long>(reductionLimit));
    };
    // Infeasibility is a proof about the original problem only if no step may have cut off
    // feasible points and no row side was rounded. Otherwise the weaker "unbounded or infeasible"
    // below is reported.
    if (result == Result::kPrimalInfeasible && !feasiblePointsMayBeCut && !sidesRounded) {
        presolveStatus = HgPresolveStatus::kInfeasible;
        reductionsLine();
        return HgModelStatus::kInfeasible;
    }
    if (result == Result::kDualInfeasible || result == Result::kPrimalInfeasible) {
        presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
        reductionsLine();
        return HgModelStatus::kUnboundedOrInfeasible;
    }
    reductionsLine();
    // The compaction has to come first: returnCutRowsToPool expects rows numbered without gaps,
    // and the matrix written by toCSC must match the final dimensions. The cut rows leave before
    // toCSC, so they don't appear in the result.
    shrinkProblem(ps, mipsolver == nullptr);
    if (mipsolver && mipsolver->link) {
        mipsolver->link->setCliquePresolveMode(false);
        const long long nnz = numLiveNonzeros();
        // The sum is formed in 64 bits and capped at the largest int before the cast, so a huge
        // matrix can't overflow it. With 50000 nonzeros the limit is 2500000.
        mipsolver->link->setCliqueEntryLimit(static_cast<int>(std::min<long long>(10 * nnz + 2000000, 2147483647LL)));
        if (mipsolver->num_restarts != 0) returnCutRowsToPool(ps);
    }
    auto& A = model->a_matrix_;
    toCSC(A.value_, A.index_, A.start_);
    A.format_ = MatrixFormat::kColwise;
    A.num_col_ = model->num_col_;
    A.num_row_ = model->num_row_;
    // With columns left the model still has to be solved, even if no reduction was made. The
    // implied bounds are applied only now because applyRelaxedImpliedBounds looks up coefficients
    // in the column-wise arrays that were just written.
    if (model->num_col_ != 0) {
        presolveStatus = ps.numReductions() == 0 ? HgPresolveStatus::kNotReduced : HgPresolveStatus::kReduced;
        if (!mipsolver && options->use_implied_bounds_from_presolve) applyRelaxedImpliedBounds();
        return HgModelStatus::kNotset;
    }
    if (mipsolver) {
        // Rows a stopped presolve (reduction limit) left behind are empty now:
        // their bounds must still admit the activity 0.
        for (int i = 0; i < model->num_row_; ++i)
            if (model->row_upper_[i] < -primalFeasTol || model->row_lower_[i] > primalFeasTol) {
                presolveStatus = HgPresolveStatus::kInfeasible;
                return HgModelStatus::kInfeasible;
            }
        // With no columns left the offset is the whole objective value. Above the upper limit the
        // empty problem can't give an acceptable solution, so it counts as infeasible.
        if (model->offset_ > mipsolver->upper_limit) {
            presolveStatus = HgPresolveStatus::kInfeasible;
            return HgModelStatus::kInfeasible;
        }
        mipsolver->lower_bound = 0;
        presolveStatus = HgPresolveStatus::kReducedToEmpty;
        return HgModelStatus::kOptimal;
    }
    // An LP that has lost its columns but still has rows is not declared optimal here: the rows'
    // sides have not been checked against the activity 0, so the status stays open.
    if (model->num_row_ != 0) {
        presolveStatus = HgPresolveStatus::kNotPresolved;
        return HgModelStatus::kNotset;
    }
    presolveStatus = HgPresolveStatus::kReducedToEmpty;
    return HgModelStatus::kOptimal;
}

// Hands the cut rows at the end of the model back to the pool and returns how many left. It walks
// backwards and stops at the first row of the original model or the first refused cut, so the
// removed rows form a tail and the kept ones need no renumbering. With 10 rows of which 7 are
// original, and row 7 refused, rows 9 and 8 go and 8 rows stay.
int HPresolve::returnCutRowsToPool(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    const int nr = lp.num_row_;
    int count = 0;
    std::vector<int> inds;
    std::vector<double> vals;
    for (int i = nr - 1; i >= 0; --i) {
        if (ps.getOrigRowIndex(i) < mipsolver->orig_model_num_row) break;
        storeRow(i);
        // A copy, because storedRowSlots is a shared member that the next storeRow overwrites,
        // while these slots are needed again to unlink the entries once the pool has taken the
        // cut.
        const std::vector<int> slots = storedRowSlots;  // ascending columns
        inds.clear();
        vals.clear();
        for (int s : slots) {
            inds.push_back(entryCol[s]);
            vals.push_back(entryValue[s]);
        }
        // The cut counts as integral only if each of its columns is integer or implied integer and
        // the coefficients are integers without any scaling (factor 1.0).
        const bool integral = rowIntegerCount[i] + rowImplIntCount[i] == rowLength[i] && rowScalesToIntegers(i, 1.0);
        // A cut row keeps its upper side; one that presolve left with only
        // a lower side goes back negated.
        bool taken = true;
        // For example x + y >= 2 goes back as -x - y <= -2. A row with no finite side restricts
        // nothing: it is dropped without being offered, since taken stays true.
        if (lp.row_upper_[i] < kInf) {
            taken = mipsolver->link->returnCutToPool(inds, vals, lp.row_upper_[i], integral);
        } else if (lp.row_lower_[i] > -kInf) {
            for (double& v : vals) v = -v;
            taken = mipsolver->link->returnCutToPool(inds, vals, -lp.row_lower_[i], integral);
        }
        if (!taken) break;
        ps.pushRedundantRow(i);
        markRowRemoved(i);
        for (int s : slots) unlinkEntry(s);
        ++count;
    }
    if (count == 0) return 0;
    const int kept = nr - count;
    // The removed rows map to -1 and everything else to itself, which is correct only because the
    // removed rows are the last ones. The postsolve stack must learn of the new size before later
    // reductions use row indices.
    std::vector<int> newRowIndex(nr, -1), newColIndex(lp.num_col_);
    for (int i = 0; i < kept; ++i) newRowIndex[i] = i;
    for (int j = 0; j < lp.num_col_; ++j) newColIndex[j] = j;
    ps.compressIndexMaps(newRowIndex, newColIndex);
    lp.num_row_ = kept;
    lp.row_lower_.resize(kept);
    lp.row_upper_.resize(kept);
    if (!lp.row_names_.empty()) lp.row_names_.resize(kept);
    return count;
}

// Alternates the cheap rules of fastPresolveLoop with costlier steps. After most of the costly
// steps a reduction of more than 0.05 percent starts the loop again with the cheap rules, so
// later, dearer steps see a model that is already small. The loop ends when a pass reaches its
// bottom.
HPresolve::Result HPresolve::presolveLoop(HgPostsolveStack& ps) {
    currentStack = &ps;
    HgLp& lp = *model;
    // The rules work on a minimisation problem. Costs, offset and sense are changed together in
    // the model itself; changing only some of them would alter the objective.
    if (lp.sense_ == ObjSense::kMaximize) {
        for (double& c : lp.col_cost_) c = -c;
        lp.offset_ = -lp.offset_;
        lp.sense_ = ObjSense::kMinimize;
    }
    ruleLogger.setupPresolveRuleLog(model, options, &numDeletedRows, &numDeletedCols);
    // With presolve off a MIP is still scaled, and the empty rule log is still closed, but no
    // reduction rule runs.
    if (options->presolve == "false") {
        hgUserLog(options->log_options, HgLogType::kInfo, "Presolve is switched off\n");
        if (mipsolver) scaleMipRowsAndColumns(ps);
        ruleLogger.reportPresolveRuleLog();
        return Result::kOk;
    }
    if (mipsolver && mipsolver->link) mipsolver->link->setCliquePresolveMode(true);
    if (!mipsolver || mipsolver->num_restarts == 0)
        hgUserLog(options->log_options, HgLogType::kInfo, "Presolving model is started.\n");
    PRESOLVE_CALL(initialRowAndColPresolve(ps), "initialRowAndColPresolve(postsolve_stack)");
    // For an LP, sparsify is tried only if the basis need not be recovered by postsolve. The
    // dependent-equation search is for LPs alone and probing for MIPs alone; starting
    // dependentEquationsDone as true for a MIP is what switches that search off.
    bool trySparsify = mipsolver != nullptr || !options->lp_presolve_requires_basis_postsolve;
    bool dependentEquationsDone = mipsolver != nullptr;
    bool tryProbing = mipsolver != nullptr;
    int cliquesBeforeProbing = -1;
    bool dominatedAfterProbingDone = false;
    int parallelCalls = 0;
    int lastPrintSize = 2147483647;
    // Renumbers the rows and columns once at least half of either are deleted, then reloads the
    // entry storage from the compacted matrix. Row, column and slot numbers held from before the
    // call are void afterwards, so it is called only between steps.
    auto compactIfHalfDeleted = [&]() {
        if (numDeletedCols >= lp.num_col_ / 2 || numDeletedRows >= lp.num_row_ / 2) {
            shrinkProblem(ps);
            auto& A = lp.a_matrix_;
            toCSC(A.value_, A.index_, A.start_);
            okFromCSC(A.value_, A.index_, A.start_);
        }
    };
    for (;;) {
        const int currentSize = (lp.num_row_ - numDeletedRows) + (lp.num_col_ - numDeletedCols);
        // A size line is printed only when rows plus columns have dropped by more than 15 percent
        // since the last one: after 1000, the next comes below 850. The huge start value makes the
        // first pass print.
        if (lastPrintSize * 0.85 > currentSize) {
            lastPrintSize = currentSize;
            reportProblemSize();
        }
        PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
        storeCurrentProblemSize();
        if (mipsolver)
            PRESOLVE_CALL(applyConflictGraphSubstitutions(ps), "applyConflictGraphSubstitutions(postsolve_stack)");
        if (allowed(kPresolveRuleAggregator)) PRESOLVE_CALL(aggregator(ps), "aggregator(postsolve_stack)");
        // The snapshot was taken after the fast loop, so this measures only what the conflict
        // graph substitutions and the aggregator removed.
        if (problemSizeReduction() > 0.05) continue;
        if (trySparsify) {
            const int before = numLiveNonzeros();
            PRESOLVE_CALL(sparsify(ps), "sparsify(postsolve_stack)");
            // Share of nonzeros removed, in percent: 1000 down to 950 gives 5. Rows and columns
            // may stay the same here, so problemSizeReduction would miss this gain. An empty
            // matrix gives 0 instead of a division by zero.
            const double p = before ? 100.0 * (1.0 - static_cast<double>(numLiveNonzeros()) / before) : 0.0;
            if (p > 0) {
                hgDevLog(options->log_options, HgLogType::kInfo, "Sparsify removed %.1f%% of nonzeros\n", p);
                PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
            }
            trySparsify = false;
        }
        // The search for parallel rows and columns is limited to five calls per presolve, however
        // often the loop starts again.
        if (allowed(kPresolveRuleParallelRowsAndCols) && parallelCalls < 5) {
            compactIfHalfDeleted();
            storeCurrentProblemSize();
            PRESOLVE_CALL(detectParallelRowsAndCols(ps), "detectParallelRowsAndCols(postsolve_stack)");
            ++parallelCalls;
            if (problemSizeReduction() > 0.05) continue;
        }
        PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
        if (mipsolver) {
            int n = -1;
            PRESOLVE_CALL(strengthenInequalities(ps, n), "strengthenInequalities(postsolve_stack, num_strengthened)");
            if (n > 0) hgDevLog(options->log_options, HgLogType::kInfo, "Strengthened %d coefficients\n", n);
            PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
            // Once per presolve: the clique count taken here also tells the
            // later pass whether probing found new cliques (no table: none).
            if (cliquesBeforeProbing == -1) {
                cliquesBeforeProbing = mipsolver->link ? mipsolver->link->numCliques() : 0;
                storeCurrentProblemSize();
                PRESOLVE_CALL(dominatedColumns(ps), "dominatedColumns(postsolve_stack)");
                if (problemSizeReduction() > 0)
                    PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
                if (problemSizeReduction() > 0.05) continue;
            }
        }
        if (tryProbing) {
            findImplicitIntegers();
            storeCurrentProblemSize();
            PRESOLVE_CALL(runProbing(ps), "runProbing(postsolve_stack)");
            // Another probing round needs budget left and either a gain of more than one percent
            // or a round that was cut short. If only a small gain was made, the loop goes on to
            // the steps below.
            tryProbing = probingBudget > numProbed && (problemSizeReduction() > 1.0 || probingStoppedEarly);
            // Probing can change the matrix, so sparsify gets another chance on the next pass even
            // though it has already run.
            trySparsify = true;
            if (problemSizeReduction() > 0.05 || tryProbing) continue;
            PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
        }
        if (!dependentEquationsDone) {
            // The compaction comes before the equations are collected, so the factorization
            // doesn't carry deleted columns. If the rule is not allowed, nothing has changed since
            // the snapshot, the reduction is 0 and the loop moves on.
            compactIfHalfDeleted();
            storeCurrentProblemSize();
            if (allowed(kPresolveRuleDependentEquations)) {
                PRESOLVE_CALL(removeDependentEquations(ps), "removeDependentEquations(postsolve_stack)");
                dependentEquationsDone = true;
            }
            if (problemSizeReduction() > 0.05) continue;
        }
        // probing's new cliques may make more columns dominated
        if (mipsolver && mipsolver->link && !dominatedAfterProbingDone && cliquesBeforeProbing != -1 &&
            mipsolver->link->numCliques() > cliquesBeforeProbing) {
            // Set before the step, so this second search for dominated columns runs at most once
            // even if it makes the loop start again.
            dominatedAfterProbingDone = true;
            storeCurrentProblemSize();
            PRESOLVE_CALL(dominatedColumns(ps), "dominatedColumns(postsolve_stack)");
            if (problemSizeReduction() > 0)
                PRESOLVE_CALL(fastPresolveLoop(ps), "fastPresolveLoop(postsolve_stack)");
            if (problemSizeReduction() > 0.05) continue;
        }
        break;
    }
    // Done after the loop because it turns equations into ranged rows: the aggregator, sparsify
    // and the dependent-equation search depend on equations and would find fewer of them.
    if (options->presolve_remove_slacks) PRESOLVE_CALL(removeSlacks(ps), "removeSlacks(postsolve_stack)");
    reportProblemSize();
    if (mipsolver) scaleMipRowsAndColumns(ps);
    ruleLogger.reportPresolveRuleLog();
    return Result::kOk;
}

// Repeats the cheap rules, singleton rows first, then changed rows, doubleton equations, singleton
// columns and changed columns, until a round removes no more than 0.01 percent of the rows or
// columns.
HPresolve::Result HPresolve::fastPresolveLoop(HgPostsolveStack& ps) {
    for (;;) {
        storeCurrentProblemSize();
        // Indexing with the size read anew each time lets rowPresolve append to the queue during
        // the sweep; iterators could be invalidated by that. Entries can be stale, so rows that
        // are gone or have more than one entry are skipped. Empty rows are still presolved.
        for (std::size_t i = 0; i < singletonRowQueue.size(); ++i) {
            const int row = singletonRowQueue[i];
            if (rowRemoved[row] || rowLength[row] > 1) continue;
            const Result r = logged(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
            if (r != Result::kOk) return logged(r, "removeRowSingletons(postsolve_stack)");
        }
        singletonRowQueue.clear();
        PRESOLVE_CALL(presolveChangedRows(ps), "presolveChangedRows(postsolve_stack)");
        PRESOLVE_CALL(removeDoubletonEquations(ps), "removeDoubletonEquations(postsolve_stack)");
        for (std::size_t i = 0; i < singletonColQueue.size(); ++i) {
            const int col = singletonColQueue[i];
            if (colRemoved[col]) continue;
            const Result r = logged(colPresolve(ps, col), "colPresolve(postsolve_stack, col)");
            if (r != Result::kOk) return logged(r, "presolveColSingletons(postsolve_stack)");
        }
        {
            // Columns that still have at most one entry stay queued for the next round; removed
            // and longer ones are dropped. The queue is compacted in place, with k never ahead of
            // the read position.
            std::size_t k = 0;
            for (int col : singletonColQueue)
                if (!colRemoved[col] && colLength[col] <= 1) singletonColQueue[k++] = col;
            singletonColQueue.resize(k);
        }
        PRESOLVE_CALL(presolveChangedCols(ps), "presolveChangedCols(postsolve_stack)");
        // Written as a negated "greater than" so that a NaN from an empty snapshot ends the loop.
        if (!(problemSizeReduction() > 0.01)) return Result::kOk;
    }
}

HPresolve::Result HPresolve::initialRowAndColPresolve(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    // Integer columns' bounds are rounded to integers before any row is
    // looked at: a forcing row fixed x3 at its lower bound -1.00000000003e-6
    // (x3 integer, 0 its one value) and found that bound no integer.
    for (int col = 0; col < lp.num_col_; ++col) {
        if (colRemoved[col] || lp.integrality_[col] == HgVarType::kContinuous) continue;
        // The tolerance keeps a bound that is an integer up to rounding from moving a whole unit:
        // with 1e-6, a lower bound of 1e-7 becomes 0 and not 1, while 0.3 becomes 1. Infinite
        // bounds come out unchanged.
        const double newLower = std::ceil(lp.col_lower_[col] - primalFeasTol);
        if (newLower != lp.col_lower_[col]) {
            // The old bound is saved because the activity update needs it to take out the column's
            // former contribution. The new bound is already in the model when the rows are told.
            const double old = lp.col_lower_[col];
            lp.col_lower_[col] = newLower;
            ++colBoundStamp;
            for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
                rowActivity.varLowerChanged(entryRow[s], col, entryValue[s], old);
                queueChangedRow(entryRow[s]);
            }
        }
        // The mirror of the lower bound: 2.9999999 becomes 3, while 2.4 becomes 2. A box of [0.2,
        // 0.8] turns into lower 1 and upper 0, which the check below reports as infeasible.
        const double newUpper = std::floor(lp.col_upper_[col] + primalFeasTol);
        if (newUpper != lp.col_upper_[col]) {
            const double old = lp.col_upper_[col];
            lp.col_upper_[col] = newUpper;
            ++colBoundStamp;
            for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
                rowActivity.varUpperChanged(entryRow[s], col, entryValue[s], old);
                queueChangedRow(entryRow[s]);
            }
        }
        // no integer in the column's box
        if (lp.col_lower_[col] > lp.col_upper_[col]) return Result::kPrimalInfeasible;
    }
    for (int row = 0; row < lp.num_row_; ++row) {
        if (rowRemoved[row]) continue;
        PRESOLVE_CALL(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
        // Cleared only after the row has been presolved, and only for this row; what its presolve
        // did to others is left to presolveChangedRows. The column loop below does the same.
        rowChanged[row] = 0;
    }
    for (int col = 0; col < lp.num_col_; ++col) {
        if (colRemoved[col]) continue;
        PRESOLVE_CALL(colPresolve(ps, col), "colPresolve(postsolve_stack, col)");
        colChanged[col] = 0;
    }
    return checkLimits(ps);
}

// ------------------------------------------------------------------ aggregator

HPresolve::Result HPresolve::aggregator(HgPostsolveStack& ps) {
    // Substitutes implied free columns out of the model through equation-like rows, taking the
    // pairs from substitutionCandidates, cheapest first. In the list a row index of -1 marks a
    // pair as finished; a pair skipped without that mark stays for a later call, when the model
    // may have changed in its favour.
    const bool saved = ruleLogger.loggingOn;
    if (saved) ruleLogger.startPresolveRuleLog(kPresolveRuleAggregator);
    auto valid = [&](const std::pair<int, int>& p) {
        return p.first >= 0 && !rowRemoved[p.first] && !colRemoved[p.second] && colIsImpliedFree(p.second) &&
               rowIsDualImpliedFree(p.first);
    };
    {
        std::size_t k = 0;
        for (auto& p : substitutionCandidates)
            if (valid(p)) substitutionCandidates[k++] = p;
        substitutionCandidates.resize(k);
    }
    // A fixed mixing of the two indices, used only to break ties. It spreads equal pairs over the
    // matrix instead of taking them in index order, and gives the same order in each run. The
    // arithmetic is unsigned, so overflow just wraps.
    auto hashOf = [](int row, int col) {
        const std::uint64_t r = static_cast<std::uint32_t>(row), c = static_cast<std::uint32_t>(col);
        return (((r + 0xc8497d2a400d9551ull) * (c + 0x80c8963be3e4c2f3ull)) >> 32) ^
               ((r + 0x042d8680e260ae5bull) * (c + 0x8a183895eeac1536ull));
    };
    // The order: pairs with a length-2 side first, then by the product of the
    // lengths, the smaller length, the hash and the pair. It is a total order
    // on the pairs, so sorting the keys, computed once per pair instead of
    // once per comparison, gives the same sequence.
    {
        struct Keyed {
            std::int64_t product;
            std::uint64_t hash;
            int notTwo, shorter;
            std::pair<int, int> pair;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(substitutionCandidates.size());
        for (const auto& p : substitutionCandidates) {
            const int rl = rowLength[p.first], cl = colLength[p.second];
            const int m = std::min(rl, cl);
            // The product is formed in 64 bits, since two long lengths can exceed an int. A pair
            // with lengths 2 and 7 (product 14) comes before one with 3 and 3 (product 9), because
            // the length-2 test is compared first.
            keyed.push_back({std::int64_t(rl) * cl, hashOf(p.first, p.second), m == 2 ? 0 : 1, m, p});
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.notTwo != b.notTwo) return a.notTwo < b.notTwo;
            if (a.product != b.product) return a.product < b.product;
            if (a.shorter != b.shorter) return a.shorter < b.shorter;
            if (a.hash != b.hash) return a.hash < b.hash;
            return a.pair < b.pair;
        });
        for (std::size_t k = 0; k < keyed.size(); ++k) substitutionCandidates[k] = keyed[k].pair;
    }
    int failures = 0;
    const double pivotThreshold = options->presolve_pivot_threshold;
    const int maxFillin = options->presolve_substitution_maxfillin;
    for (std::size_t i = 0; i < substitutionCandidates.size(); ++i) {
        const int row = substitutionCandidates[i].first, col = substitutionCandidates[i].second;
        // Earlier substitutions in this same loop may have removed the row or the column or
        // changed the bounds that made them implied free.
        if (!valid(substitutionCandidates[i])) {
            substitutionCandidates[i].first = -1;
            continue;
        }
        const int pos = locateEntry(row, col);
        if (pos == -1) {
            substitutionCandidates[i].first = -1;
            continue;
        }
        const double a = entryValue[pos];
        // An integer column may go only if the row forces it to an integer: all columns of the row
        // integer and all coefficients integer after division by the pivot. 2x + 4y = 6 gives x =
        // 3 - 2y and passes; 2x + 3y = 6 does not. The pair is kept, as colImpliedIntegral may
        // hold later.
        if (isInteger(col) &&
            !(rowIntegerCount[row] == rowLength[row] && rowScalesToIntegers(row, 1.0 / a)) &&
            !colImpliedIntegral(col))
            continue;
        const int rl = rowLength[row], cl = colLength[col];
        const double rMax = rowMaxAbsCoef(row);
        const double cMax = colMaxAbsCoef(col);
        // The substitution adds entries up to cMax * rMax / |a| to the column's
        // other rows; none may reach the size the LP solver takes as infinite
        // (half of it leaves room for the entries they are added to).
        if (!entriesStayFinite(cMax * rMax / std::fabs(a), 2.0)) {
            substitutionCandidates[i].first = -1;
            continue;
        }
        // the MIP keeps the substituted rows as its own: a substitution that
        // rounds them beyond the tolerance at the columns' bounds is refused
        if (mipsolver && !exactEnoughSubstitution(row, col)) {
            substitutionCandidates[i].first = -1;
            continue;
        }
        // With a side of length 2 no net fill can arise, so the pivot and fill-in tests are
        // skipped. For a row of 2 and a column of 5, six entries vanish and at most four appear.
        if (rl == 2 || cl == 2) {
            storeRow(row);
            freeColSubstitution(ps, row, col, true);
        } else {
            const double first = rl < cl ? rMax : cMax;
            // The pivot is refused only if it is small against both the largest entry of the row
            // and that of the column. With a threshold of 0.01 and a pivot of 0.5, a row maximum
            // of 100 fails (1 > 0.5), but a column maximum of 2 (0.02) still lets it through.
            if (first * pivotThreshold > std::fabs(a)) {
                const double second = rl < cl ? cMax : rMax;
                if (second * pivotThreshold > std::fabs(a)) {
                    substitutionCandidates[i].first = -1;
                    continue;
                }
            }
            // The row must be stored before the loop, because countFillin is given only the other
            // row and compares it with the stored one.
            storeRow(row);
            // The count starts with what disappears: the row and the column, with the shared pivot
            // counted once. Lengths 3 and 4 start at -6, so three other rows gaining two entries
            // each end at 0.
            int fill = 1 - rl - cl;
            for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
                if (entryRow[s] == row) continue;
                fill += countFillin(entryRow[s]);
                if (fill > maxFillin) break;
            }
            if (fill > maxFillin) {
                // Three fill-in refusals in a row end the sweep: the pairs are sorted by growing
                // product of lengths, so later ones are unlikely to do better. An accepted pair
                // that passed this test resets the count.
                if (++failures >= 3) break;
                continue;
            }
            failures = 0;
            // the fill-in count splayed only the column's other rows: the
            // stored row (in column order, whatever the tree's shape) stands
            freeColSubstitution(ps, row, col, true);
        }
        substitutionCandidates[i].first = -1;
        // A substitution can leave rows with a single entry; they are removed at once, so the next
        // candidates are judged on up-to-date lengths and bounds.
        PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
        PRESOLVE_CALL(checkLimits(ps), "checkLimits(postsolve_stack)");
    }
    {
        std::size_t k = 0;
        for (auto& p : substitutionCandidates)
            if (p.first != -1) substitutionCandidates[k++] = p;
        substitutionCandidates.resize(k);
    }
    ruleLogger.loggingOn = saved;
    if (saved) ruleLogger.stopPresolveRuleLog(kPresolveRuleAggregator);
    return Result::kOk;
}

// ------------------------------------------------------------------ slacks, implied bounds

HPresolve::Result HPresolve::removeSlacks(HgPostsolveStack& ps) {
    // Removes a column that appears only in one equation by moving its bounds into the row's
    // sides. With 2s + x = 10 and s in [0, 3], the row becomes 4 <= x <= 10. Integer columns are
    // left alone, since a range can't express that the slack takes only integer values.
    HgLp& lp = *model;
    for (int j = 0; j < lp.num_col_; ++j) {
        if (colRemoved[j] || colLength[j] != 1 || lp.integrality_[j] == HgVarType::kInteger) continue;
        const int s = colFirst[j];
        const int r = entryRow[s];
        const double a = entryValue[s];
        if (!isEquation(r)) continue;
        const double rhs = lp.row_lower_[r];
        const double l = lp.col_lower_[j], u = lp.col_upper_[j];
        // The equation set is ordered by row length, and both the length and the sides change
        // below. The row is therefore taken out first and put back at the end with its new length,
        // if it is still an equation, as when the slack was fixed. eqHasIter has to mirror
        // membership.
        if (eqHasIter[r]) {
            equationSet.erase(r);
            eqHasIter[r] = 0;
        }
        // The sign of the coefficient decides which column bound gives which row side. For x - s =
        // 5 with s >= 0 the lower side comes from the lower bound, 5, and the upper side is
        // infinite. The infinite cases are set directly, without arithmetic on them.
        if (a > 0) {
            lp.row_lower_[r] = u == kInf ? -kInf : rhs - a * u;
            lp.row_upper_[r] = l == -kInf ? kInf : rhs - a * l;
        } else {
            lp.row_lower_[r] = l == -kInf ? -kInf : rhs - a * l;
            lp.row_upper_[r] = u == kInf ? kInf : rhs - a * u;
        }
        const double c = lp.col_cost_[j];
        if (c != 0) {
            // Replaces the slack in the objective by (rhs - rest of row) / a. With cost 4, a = 2
            // and rhs = 10, m is 2: the offset grows by 20 and each column loses twice its row
            // coefficient. The slack's entry is still linked here, so its own cost drops to 0.
            const double m = c / a;
            forEachRowEntry(r, [&](int k, double v) { lp.col_cost_[k] -= m * v; });
            lp.offset_ += m * rhs;
        }
        // Pushed while the slack's entry is still linked, so the stored row contains it, and with
        // the right side saved before the sides were overwritten.
        ps.pushSlackSubstitution(r, j, rhs, c, getRowVector(r));
        markColRemoved(j);
        unlinkEntry(s);
        if (isEquation(r)) {
            equationSet.insert(rowLength[r], r);
            eqHasIter[r] = 1;
        }
    }
    return Result::kOk;
}

// Applies the substitutions of the form x_c = scale * x_k + offset that the MIP solver has
// collected from implications and cliques. Both lists are emptied once worked through.
HPresolve::Result HPresolve::applyConflictGraphSubstitutions(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    auto substitute = [&](int c, int k, double scale, double offset) -> Result {
        ++probingRemovedCols;
        // The substitution is recorded as the equation x_c - scale * x_k = offset, with the bounds
        // of x_c read before the column is removed and replaced.
        ps.pushDoubletonEquation(c, k, 1.0, -scale, offset, lp.col_lower_[c], lp.col_upper_[c], 0.0);
        markColRemoved(c);
        replaceColumn(c, k, offset, scale);
        return checkLimits(ps);
    };
    auto& implications = mipsolver->implication_substitutions;
    for (const auto& sub : implications) {
        // An earlier substitution in the list may have removed either column; the entry then no
        // longer refers to two live columns and is skipped.
        if (colRemoved[sub.substituted] || colRemoved[sub.staying]) continue;
        const Result r = substitute(sub.substituted, sub.staying, sub.scale, sub.offset);
        if (r != Result::kOk) return r;
    }
    implications.clear();
    auto& cliques = mipsolver->clique_substitutions;
    for (const auto& sub : cliques) {
        if (colRemoved[sub.substituted] || colRemoved[sub.col]) continue;
        // A set value makes the two columns equal; otherwise the column is replaced by the
        // complement 1 - x, so it is 0 where the staying one is 1.
        const Result r = sub.value ? substitute(sub.substituted, sub.col, 1.0, 0.0)
                                   : substitute(sub.substituted, sub.col, -1.0, 1.0);
        if (r != Result::kOk) return r;
    }
    cliques.clear();
    return Result::kOk;
}

// Tightens LP column bounds towards the implied ones but stops a margin short of them, so that a
// solution at the new bound doesn't rest on an implied bound computed with rounding. It needs the
// column-wise matrix that run() writes first.
void HPresolve::applyRelaxedImpliedBounds() {
    HgLp& lp = *model;
    // Implied bounds larger than this are ignored: there a relative error of 1e-14 is already as
    // large as the tolerance. A tolerance of 1e-7 gives a cap of 1e7.
    const double tol = primalFeasTol, big = tol / 1e-14;
    for (int j = 0; j < lp.num_col_; ++j) {
        if (impliedColLower[j] <= lp.col_lower_[j] && impliedColUpper[j] >= lp.col_upper_[j]) continue;
        auto coefIn = [&](int row) {
            // A bound whose source row is unknown, out of range or without this column gets the
            // coefficient 0, and the callers below then leave the column's bound unchanged.
            if (row < 0 || row >= lp.num_row_) return 0.0;
            for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p)
                if (lp.a_matrix_.index_[p] == row) return lp.a_matrix_.value_[p];
            return 0.0;
        };
        if (std::fabs(impliedColLower[j]) <= big) {
            const double a = coefIn(impliedColLowerRow[j]);
            if (a != 0) {
                // The margin grows with the size of the bound and with a small coefficient. For a
                // bound of 5, a tolerance of 1e-7 and a coefficient of 0.5 it is 1000 * 1e-7 / 0.5
                // = 2e-4, so the lower bound becomes 4.9998. It is used only if the implied bound
                // beats the present one by more than twice the margin.
                const double e = std::max(std::fabs(impliedColLower[j]), 1000.0) * tol / std::min(std::fabs(a), 1.0);
                if (impliedColLower[j] - e > lp.col_lower_[j] + e) {
                    lp.col_lower_[j] = impliedColLower[j] - e;
                    ++colBoundStamp;
                }
            }
        }
        if (std::fabs(impliedColUpper[j]) <= big) {
            const double a = coefIn(impliedColUpperRow[j]);
            if (a != 0) {
                const double e = std::max(std::fabs(impliedColUpper[j]), 1000.0) * tol / std::min(std::fabs(a), 1.0);
                if (lp.col_upper_[j] - e > impliedColUpper[j] + e) {
                    lp.col_upper_[j] = impliedColUpper[j] + e;
                    ++colBoundStamp;
                }
            }
        }
    }
}

bool HPresolve::exactEnoughAddition(int g, double rhs, int w, double sc) {
    // The MIP holds row w to primalFeasTol in its own units and has no second
    // look at the original rows: adding sc times row g rounds each new entry
    // and the sides, and a rounding of 1e-16 on a column near 1e12 moves the
    // row by 1e-4 (10/17 of an equation with such a column left a row that
    // the model's points miss; 1/7 of one in a free-column substitution
    // left rows that a later singleton row turned into a proof of
    // infeasibility). An entry that cancels is dropped, and all of what is
    // left of it counts. The addition is made only when these roundings at
    // the columns' largest finite bound (or implied bound) stay within a
    // tenth of the tolerance.
    const HgLp& lp = *model;
    double err = std::fabs(hg_detail::twoProductError(sc, rhs));
    double sideErr = 0;
    // A row has one activity, so the worse of its two sides counts, not their sum. Infinite sides
    // don't move and are left out.
    for (double side : {lp.row_lower_[w], lp.row_upper_[w]})
        if (std::isfinite(side)) sideErr = std::max(sideErr, std::fabs(hg_detail::twoSumError(side, sc * rhs)));
    err += sideErr;
    constexpr double kCancelledSum = 0x1p-50;  // the cancelled-sum drop of addToEntry
    forEachRowEntry(g, [&](int col, double e) {
        // The reach is at least 1, so a column with tiny or no finite bounds still counts its
        // coefficient error. The implied bounds are taken in too, since a column without bounds of
        // its own may still run that far.
        double reach = 1;
        for (double b : {lp.col_lower_[col], lp.col_upper_[col], impliedColLower[col], impliedColUpper[col]})
            if (std::isfinite(b)) reach = std::max(reach, std::fabs(b));
        const int pos = locateEntry(w, col);
        const double t = pos == -1 ? 0.0 : entryValue[pos];
        const double p = sc * e;
        double entryErr = std::fabs(hg_detail::twoProductError(sc, e)) + std::fabs(hg_detail::twoSumError(t, p));
        const double sum = t + p;
        if (pos != -1 && std::fabs(sum) <= kCancelledSum * std::max(std::fabs(t), std::fabs(p)))
            entryErr += std::fabs(sum);
        err += reach * entryErr;
    });
    return err <= 0.1 * primalFeasTol;
}

bool HPresolve::exactEnoughSubstitution(int row, int col) {
    // eliminateFreeCol adds -c/a times the row to each other row of the
    // column (c its entry there, a the pivot) and drops what is left of the
    // column's entry: that rest counts as a cancelled entry
    const int pos = locateEntry(row, col);
    if (pos == -1) return true;
    // The scale for a row with entry c is c * f. With a pivot of 2 and c = 3 it is -1.5, and 3 -
    // 1.5 * 2 = 0 removes the column from that row.
    const double f = -1.0 / entryValue[pos];
    const double rhs = freeColSubstitutionSide(row);
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int r2 = entryRow[s];
        if (r2 == row) continue;
        if (!exactEnoughAddition(row, rhs, r2, entryValue[s] * f)) return false;
    }
    return true;
}

// Adds multiples of an equation to other rows where this cancels more entries than it creates. An
// equation may be added to any row with its right side shifted alike, so the feasible set stays
// the same.
HPresolve::Result HPresolve::sparsify(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
    PRESOLVE_CALL(removeDoubletonEquations(ps), "removeDoubletonEquations(postsolve_stack)");
    std::vector<int> equations;
    // The loop works on a snapshot of the equations, as rows vanish or change in the set while it
    // runs. That is why each one is tested again before use.
    equationSet.inOrder(equations);
    const double rt = std::sqrt(primalFeasTol);
    const double eps = options->small_matrix_value;
    std::map<double, int> scales;
    std::vector<std::pair<int, double>> candidates;
    std::vector<std::pair<int, double>> targets;
    for (int g : equations) {
        if (rowRemoved[g] || !isEquation(g) || rowLength[g] == 0) continue;
        storeRow(g);
        const std::vector<int> eqSlots = storedRowSlots;
        int best = entryCol[eqSlots[0]], previous = entryCol[eqSlots[0]];
        if (eqSlots.size() > 1) {
            best = entryCol[eqSlots[1]];
            for (std::size_t k = 2; k < eqSlots.size(); ++k) {
                const int c = entryCol[eqSlots[k]];
                if (colLength[c] < colLength[best]) {
                    previous = best;
                    best = c;
                }
            }
        }
        // Only rows that contain the pivot column are tried as targets, so a column with few
        // entries keeps the search short.
        const int pivot = colLength[previous] < colLength[best] ? previous : best;
        targets.clear();
        for (int s = colFirst[pivot]; s != -1; s = colNextEntry[s])
            if (entryRow[s] != g) targets.emplace_back(entryRow[s], entryValue[s]);
        candidates.clear();
        for (const auto& [w, tp] : targets) {
            // Number of the equation's columns that the target row may lack, each of which would
            // become a new entry. None is allowed when a purely continuous equation would be added
            // to a row with integer columns.
            const int fill = (rowIntegerCount[g] != 0 || rowIntegerCount[w] == 0) ? 1 : 0;
            scales.clear();
            int misses = 0;
            bool giveUp = false;
            for (int sl : eqSlots) {
                const int j = entryCol[sl];
                const double e = entryValue[sl];
                double t;
                if (j == pivot) {
                    t = tp;
                } else {
                    const int pos = locateEntry(w, j);
                    if (pos == -1) {
                        // A missing integer column with a range wider than a binary's rules the
                        // target out altogether, whatever the allowance.
                        if (isInteger(j) && lp.col_upper_[j] - lp.col_lower_[j] > 1.5) {
                            giveUp = true;
                            break;
                        }
                        if (++misses > fill) {
                            giveUp = true;
                            break;
                        }
                        continue;
                    }
                    t = entryValue[pos];
                }
                // The scale that cancels this entry: t + sc * e = 0, so t = 3 and e = -1.5 give 2.
                // Scales beyond 1000 are passed over, as they would blow up the row's other
                // entries.
                const double sc = -t / e;
                if (std::fabs(sc) > 1000) continue;
                const double radius = rt / std::fabs(e);
                auto it = scales.lower_bound(sc - radius);
                if (it != scales.end() && std::fabs(it->first - sc) <= radius) {
                    // Scales that nearly agree share the first one's key, and the count says how
                    // many entries it cancels. If the shared key leaves a remainder above eps, the
                    // key is marked -1 for good, because it would leave tiny entries behind. For x
                    // + y + z against 2x + 2y + 5z the counts are 2 for -2 and 1 for -5.
                    if (it->second != -1) it->second = std::fabs(e * it->first + t) <= eps ? it->second + 1 : -1;
                } else {
                    scales.emplace(sc, 1);
                }
            }
            if (giveUp || scales.empty()) continue;
            double bestKey = 0;
            int bestCount = misses;
            bool found = false;
            for (const auto& [k, cnt] : scales) {
                // A scale must cancel more entries than it adds. Among equal counts the smaller
                // magnitude wins, which disturbs the row least.
                if (cnt <= misses) continue;
                if (!found || cnt > bestCount || (cnt == bestCount && std::fabs(k) < std::fabs(bestKey))) {
                    found = true;
                    bestKey = k;
                    bestCount = cnt;
                }
            }
            if (found && mipsolver && !exactEnoughAddition(g, lp.row_upper_[g], w, bestKey)) found = false;
            if (found) candidates.emplace_back(w, bestKey);
        }
        if (candidates.empty()) continue;
        // getStoredRow works from the shared slots, so the equation's own are put back before the
        // step is recorded.
        storedRowSlots = eqSlots;
        ps.pushEqualityRowAdditions(g, getStoredRow(), candidates);
        const double rhs = lp.row_upper_[g];
        // The entries are copied by value because addToEntry inserts and removes entries in the
        // linked storage while the loop runs.
        std::vector<std::pair<int, double>> eqEntries;
        for (int sl : eqSlots) eqEntries.emplace_back(entryCol[sl], entryValue[sl]);
        for (const auto& [w, sc] : candidates) {
            // The old row equals the new one minus sc times the equation, so a violation within
            // the tolerance in both can add up to 1 + |sc| times it in the old row: a factor of 3
            // for sc = -2.
            noteToleranceAmplification(1.0 + std::fabs(sc));
            shiftRowSides(w, sc * rhs);
            for (const auto& [j, e] : eqEntries) addToEntry(w, j, sc * e);
            // The additions changed the row's length, by which the equation set is ordered.
            refreshEquationEntry(w);
        }
        PRESOLVE_CALL(checkLimits(ps), "checkLimits(postsolve_stack)");
        PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
        PRESOLVE_CALL(removeDoubletonEquations(ps), "removeDoubletonEquations(postsolve_stack)");
    }
    return Result::kOk;
}

// ------------------------------------------------------------------ dependent equations

HPresolve::Result HPresolve::removeDependentEquations(HgPostsolveStack& ps) {
    // Finds equations that are linear combinations of others by factorizing a matrix with one
    // column per equation. Those that get no pivot add nothing and are removed as redundant rows.
    if (equationSet.empty()) return Result::kOk;
    const bool saved = ruleLogger.loggingOn;
    if (saved) ruleLogger.startPresolveRuleLog(kPresolveRuleDependentEquations);
    const int numEq = static_cast<int>(equationSet.size());
    const int nc = model->num_col_;
    std::vector<int> eqRow, start{0}, index;
    std::vector<double> value;
    eqRow.reserve(numEq);
    start.reserve(numEq + 1);
    equationSet.inOrder(eqRow);
    std::size_t numEntries = 0;
    for (int row : eqRow) numEntries += rowLength[row] + 1;
    index.reserve(numEntries);
    value.reserve(numEntries);
    for (int row : eqRow) {
        forEachRowEntry(row, [&](int col, double v) {
            index.push_back(col);
            value.push_back(v);
        });
        // The right side is added as one more coefficient at index nc, so an equation counts as
        // dependent only if its right side fits as well. 2x + 2y = 4 depends on x + y = 2, but 2x
        // + 2y = 5 does not and stays. A zero needs no entry.
        if (model->row_lower_[row] != 0) {
            index.push_back(nc);
            value.push_back(model->row_lower_[row]);
        }
        start.push_back(static_cast<int>(index.size()));
    }
    std::vector<int> basicIndex(numEq);
    for (int k = 0; k < numEq; ++k) basicIndex[k] = k;
    // One percent of the overall time limit, held between 1 and 1000 seconds: 3600 gives 36 and 60
    // gives 1. Without a limit it is 1000.
    const double limit = std::isfinite(options->time_limit) ? std::max(1.0, std::min(1000.0, options->time_limit * 0.01))
                                                            : 1000.0;
    hgUserLog(options->log_options, HgLogType::kInfo,
              "Dependent equations search running on %d equations with time limit of %.2f (sec)\n", numEq, limit);
    HFactor factor;
    factor.configure(numEq, nc + 1, numEq, start.data(), index.data(), value.data(), basicIndex.data(), 0.1, 1e-10, 0,
                     nullptr);
    factor.build_time_limit = limit;
    // the search is timed on the run clock of presolve's timer while that
    // clock runs (a timer without clocks, or a stopped run clock, would not
    // see the search's time: the wall clock stands in)
    const bool runClockRuns = timer && timer->num_clock > 0 && timer->isRunning(0);
    auto runClock = [&]() { return runClockRuns ? timer->read(0) : HgTimer::getWallTime(); };
    const double t0 = runClock();
    const int rankDeficiency = factor.invert();
    const double elapsed = runClock() - t0;
    // A negative value means the factorization gave up for time. Its partial result proves nothing
    // about dependence, so no row is removed.
    if (rankDeficiency < 0) {
        hgUserLog(options->log_options, HgLogType::kInfo,
                  "Dependent equations search terminated after %.3g sec due to expected time exceeding limit\n",
                  elapsed);
        ruleLogger.loggingOn = saved;
        if (saved) ruleLogger.stopPresolveRuleLog(kPresolveRuleDependentEquations);
        return Result::kOk;
    }
    // Finishing within one percent of the limit means that a repeated run could land on the other
    // side of it and remove different rows.
    if (std::fabs(elapsed - limit) * 100 / limit < 1)
        hgUserLog(options->log_options, HgLogType::kWarning,
                  "Dependent equations search finished within %.2f%% of limit of %.2f sec: risk of "
                  "non-deterministic behaviour if solve is repeated\n",
                  std::fabs(elapsed - limit) * 100 / limit, limit);
    int removedRows = 0, removedNz = 0, fictitious = 0;
    for (int k = 0; k < rankDeficiency && k < static_cast<int>(factor.var_with_no_pivot.size()); ++k) {
        const int e = factor.var_with_no_pivot[k];
        // A negative entry names no equation; it is only counted for the log and must not be used
        // as an index into eqRow.
        if (e < 0) {
            ++fictitious;
            continue;
        }
        // The factorization numbers the equations by their place in eqRow, so its index has to be
        // turned back into a model row.
        const int r = eqRow[e];
        if (rowRemoved[r]) continue;
        ++removedRows;
        removedNz += rowLength[r];
        ps.pushRedundantRow(r);
        markRowRemoved(r);
        storeRow(r);
        const std::vector<int> slots = storedRowSlots;
        for (int s : slots) unlinkEntry(s);
    }
    hgUserLog(options->log_options, HgLogType::kInfo,
              "Dependent equations search removed %d rows and %d nonzeros in %.2f sec (limit = %.2f sec)\n",
              removedRows, removedNz, elapsed, limit);
    if (fictitious) hgDevLog(options->log_options, HgLogType::kInfo, ", avoiding %d fictitious rows", fictitious);
    ruleLogger.loggingOn = saved;
    if (saved) ruleLogger.stopPresolveRuleLog(kPresolveRuleDependentEquations);
    return Result::kOk;
}

}  // namespace presolve
