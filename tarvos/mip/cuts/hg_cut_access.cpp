/*
 * Passes the cut code's requests on to the LP relaxation, the pool, the node queue and the MIP
 * data. LP rows are the common key: a row's record tells whether it came from the pool or the
 * model, and its entries, integrality and slack bound are read from the matching store. A few
 * calls add a step of their own, such as telling the observer, forgetting changed columns or
 * testing the duals.
 */
#include "tarvos/mip/cuts/hg_cut_access.h"

#include "tarvos/mip/cuts/hg_clique_separator.h"

#include <cmath>

#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace hg_cut_access {

namespace {
// One observer serves every pool in the process. poolAddCut reads it without a lock, so it must
// not be changed while another thread adds cuts.
CutObserver g_observer = nullptr;
void* g_observer_context = nullptr;
}  // namespace

void setCutObserver(CutObserver observer, void* context) {
    g_observer = observer;
    g_observer_context = context;
}

HgMipSolver& mipsolverOf(const HgLpRelaxation& lp) { return lp.getMipSolver(); }

bool lpRowIsCut(const HgLpRelaxation& lp, int r, int& index) {
    const HgLpRelaxation::LpRowRecord& record = lp.rowRecord(r);
    index = record.index;
    return record.origin == HgLpRelaxation::kCutRow;
}

// The pointers lead into the pool's or the model's own arrays, so they hold just as long as that
// storage is neither grown nor rearranged.
void lpRowEntries(const HgLpRelaxation& lp, int r, const int*& index, const double*& value, int& length) {
    int row;
    if (lpRowIsCut(lp, r, row)) {
        const HgCutPool& pool = mipsolverOf(lp).mipdata_->cutPool;
        index = pool.rowColumns(row);
        value = pool.rowValues(row);
        length = pool.rowLength(row);
        return;
    }
    const HgMipSolverData& d = *mipsolverOf(lp).mipdata_;
    const int start = d.rowStart[row];
    index = d.rowIndex.data() + start;
    value = d.rowValue.data() + start;
    length = d.rowStart[row + 1] - start;
}

bool lpRowIntegral(const HgLpRelaxation& lp, int r) {
    int row;
    if (lpRowIsCut(lp, r, row)) return mipsolverOf(lp).mipdata_->cutPool.isIntegral(row);
    const HgMipSolverData& d = *mipsolverOf(lp).mipdata_;
    return row < static_cast<int>(d.rowIntegral.size()) && d.rowIntegral[row] != 0;
}

double lpRowActivityLowerBound(const HgLpRelaxation& lp, int r) { return lp.rowActivityLowerBound(r); }

double lpRowSlackUpper(const HgLpRelaxation& lp, int r) {
    int row;
    const double upper = lp.getLpRowUpper(r);
    // A cut row's upper side is returned as it is. A model row without a finite upper side takes
    // its largest global activity instead, provided no column contributes an infinite term to it.
    if (lpRowIsCut(lp, r, row) || upper < kHgInf) return upper;
    const HgDomain& global = mipsolverOf(lp).mipdata_->domain;
    return global.getNumInfMax(row) == 0 ? global.getMaxActivity(row).value() : kHgInf;
}

const double* lpRowValues(const HgLpRelaxation& lp) { return lp.solution().row_value.data(); }

int poolNumCuts(const HgCutPool& pool) { return pool.numCuts(); }

int poolAddCut(HgCutPool& pool, HgMipSolver& mipsolver, int* inds, double* vals, int length, double rhs,
               bool integral, bool propagate, bool extractCliques, bool isConflict) {
    // The observer runs before the pool sees the cut, so it is also told of cuts that the pool
    // then rejects.
    if (g_observer) g_observer(g_observer_context, mipsolver, inds, vals, length, rhs, isConflict);
    return pool.addCut(mipsolver, inds, vals, length, rhs, integral, propagate, extractCliques, isConflict);
}

void tightenRowCoefficients(HgDomain& domain, int* inds, double* vals, int length, double& rhs) {
    domain.tightenRowCoefficients(inds, vals, length, rhs);
}

int openNodesWithChange(const HgMipSolver& mipsolver, int col, bool lower) {
    if (!mipsolver.mipdata_) return 0;
    const HgNodeQueue& queue = mipsolver.mipdata_->nodeQueue;
    return lower ? queue.numNodesWithLowerChange(col) : queue.numNodesWithUpperChange(col);
}

void lpSetObjectiveBound(HgLpRelaxation& lp, double upperLimit) { lp.setObjectiveLimit(upperLimit); }

int lpResolve(HgLpRelaxation& lp, HgDomain& domain) {
    const int status = static_cast<int>(lp.resolveForDomain(&domain));
    // Cleared after the solve, not before: resolveForDomain is handed the domain with its changed
    // columns still listed.
    domain.forgetChangedColumns();
    return status;
}

void lpFillDegenerateColumnDuals(HgLpRelaxation& lp, double tolerance, HgDomain& domain) {
    lp.assignDegenerateDuals(tolerance, &domain);
}

void lpAddCuts(HgLpRelaxation& lp, HgCutSet& cutset) { lp.addCutRows(cutset); }

void lpAgeCuts(HgLpRelaxation& lp) { lp.ageLpCuts(true); }

void poolSelectViolatedCuts(HgCutPool& pool, const HgLpRelaxation& lp, HgDomain& domain, HgCutSet& cutset,
                            double feastol) {
    pool.selectViolatedCuts(lp.colValues(), domain, cutset, feastol);
}

void separateCliques(HgMipSolver& mipsolver, const HgLpRelaxation& lp, HgCutPool& pool, double feastol) {
    hgSeparateCliques(mipsolver, lp.colValues(), pool, feastol);
}

void removeFixedFromCliqueTable(HgMipSolver& mipsolver) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    d.cliqueTable.removeFixedColumns(d.domain);
}

void rootReducedCostStep(HgMipSolver& mipsolver, HgLpRelaxation& lp) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const HgSolution& s = lp.solution();
    if (!s.dual_valid) return;
    d.redcostFixing.storeRootReducedCosts(mipsolver, s.col_dual, lp.objective());
    // Without a finite upper limit there is nothing to fix against yet, so the reduced costs are
    // just stored for later.
    if (d.upperLimit < kHgInf) d.redcostFixing.applyStoredBounds(mipsolver);
}

}  // namespace hg_cut_access
