#pragma once
// What the cut code reads of the LP relaxation, the cut pool and the
// global domain, gathered in one place: the origin and entries of an LP
// row, the activity bounds of its slack, integrality of rows, adding a
// cut to the pool and tightening a row's coefficients.
#include <cstdint>

class HgLpRelaxation;
class HgMipSolver;
class HgCutPool;
class HgDomain;

namespace hg_cut_access {

HgMipSolver& mipsolverOf(const HgLpRelaxation& lp);
// LP row r is a cut of the pool (its pool index in `index`) or a model row
// (its model row in `index`).
bool lpRowIsCut(const HgLpRelaxation& lp, int r, int& index);
// The nonzeros of LP row r: the model row from the row-wise model copy, a
// cut from the pool's matrix.
void lpRowEntries(const HgLpRelaxation& lp, int r, const int*& index, const double*& value, int& length);
// The slack of LP row r is integral (integral model row or integral cut).
bool lpRowIntegral(const HgLpRelaxation& lp, int r);
// Lower and upper bound of the slack of LP row r as the transformed LP
// uses them (the finite row side, else the global activity bound).
double lpRowActivityLowerBound(const HgLpRelaxation& lp, int r);
double lpRowSlackUpper(const HgLpRelaxation& lp, int r);
// The LP row activities of the current solution.
const double* lpRowValues(const HgLpRelaxation& lp);
// Rows held by the pool less deleted rows.
int poolNumCuts(const HgCutPool& pool);
// HgCutPool::addCut; the new row, or -1 when rejected.
int poolAddCut(HgCutPool& pool, HgMipSolver& mipsolver, int* inds, double* vals, int length, double rhs,
               bool integral, bool propagate, bool extractCliques, bool isConflict);
// HgDomain::tightenRowCoefficients of the global domain.
void tightenRowCoefficients(HgDomain& domain, int* inds, double* vals, int length, double& rhs);

}  // namespace hg_cut_access

namespace hg_cut_access {
// An observer of every cut handed to the pool by the cut code (tests check
// cuts against enumerated feasible points with it); none by default.
using CutObserver = void (*)(void* context, const HgMipSolver& mipsolver, const int* inds, const double* vals,
                             int length, double rhs, bool isConflict);
void setCutObserver(CutObserver observer, void* context);
}  // namespace hg_cut_access

namespace hg_cut_access {
// Open nodes of the node queue whose bound changes raise the lower bound
// (lower = true) or reduce the upper bound of column col.
int openNodesWithChange(const HgMipSolver& mipsolver, int col, bool lower);
}  // namespace hg_cut_access

struct HgCutSet;
namespace hg_cut_access {
// The LP and pool steps of a separation round.
void lpSetObjectiveBound(HgLpRelaxation& lp, double upperLimit);
int lpResolve(HgLpRelaxation& lp, HgDomain& domain);  // an HgLpRelaxation::Status value
void lpFillDegenerateColumnDuals(HgLpRelaxation& lp, double tolerance, HgDomain& domain);
void lpAddCuts(HgLpRelaxation& lp, HgCutSet& cutset);
void lpAgeCuts(HgLpRelaxation& lp);
void poolSelectViolatedCuts(HgCutPool& pool, const HgLpRelaxation& lp, HgDomain& domain, HgCutSet& cutset,
                            double feastol);
void separateCliques(HgMipSolver& mipsolver, const HgLpRelaxation& lp, HgCutPool& pool, double feastol);
void removeFixedFromCliqueTable(HgMipSolver& mipsolver);
// Reduced-cost fixing at the root after a dual feasible LP.
void rootReducedCostStep(HgMipSolver& mipsolver, HgLpRelaxation& lp);
}  // namespace hg_cut_access
