// Implied-bound separation: the bound implications that probing stored for
// the literals of fractional binaries become two-column variable-bound cuts
// x_j <= ub_j - (ub_j - b) x_c (and the mirrors), added to the cut pool when
// the LP point violates them. Unprobed fractional binaries are probed first
// while the clique table has room.
#include <algorithm>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_implications.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

// Goes over the fractional columns twice: the first pass probes, the second compares the stored
// implications with the global bounds in g. Probing can change g, so the second pass tests again
// that a column is still an unfixed binary. Once g is infeasible the method returns without
// looking for further cuts.
void HgImplications::separateImpliedBounds(const HgLpRelaxation& lp, const std::vector<double>& sol,
                                           HgCutPool& cutpool, double feastol) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    HgDomain& g = d.domain;
    HgCliqueTable& cliques = d.cliqueTable;
    const HgLp& model = *mipsolver.model;
    const std::vector<std::pair<int, double>>& fractional = lp.fractionalColumns();
    auto binaryInG = [&](int c) { return g.col_lower_[c] == 0.0 && g.col_upper_[c] == 1.0; };

    // probing of the fractional binaries not probed yet
    const int entriesAtStart = cliques.numEntries();
    if (entriesAtStart < cliques.getMemberLimit()) {
        // Probing may advance the table's query counter; the value saved here is written back
        // after the merge step, so the probing done here does not show in it.
        const std::int64_t queries = cliques.queries();
        int counter = 0;
        for (const auto& fc : fractional) {
            const int c = fc.first;
            if (c < 0 || c >= numCols() || !binaryInG(c)) continue;
            // Entry 2c + val belongs to the literal x_c = val, so column 5 uses entries 10 and 11.
            // A column with just one of them computed is probed as well.
            if (literalImplications[2 * c].computed && literalImplications[2 * c + 1].computed) continue;
            mipsolver.mipTimer.start(kMipClockProbingImplications);
            const bool probed = probeColumn(c, counter);
            mipsolver.mipTimer.stop(kMipClockProbingImplications);
            if (probed && g.infeasible()) return;
            if (cliques.numEntries() >= cliques.getMemberLimit()) break;
        }
        // Growth is charged to the merge budget; a table that shrank during probing charges 0 and
        // refunds nothing.
        const int grown = std::max(0, cliques.numEntries() - entriesAtStart);
        mergeBudget -= grown;
        if (mergeBudget < 0) {
            cliques.mergeCliques(g, modelNonzeros());
            // The next merge waits until the table has grown by more than this: its merged size,
            // capped by the first-setup size when that is not negative.
            mergeBudget = cliqueEntriesAtFirstSetup >= 0 ? std::min(cliques.numEntries(), cliqueEntriesAtFirstSetup)
                                                         : cliques.numEntries();
        }
        cliques.queries() = queries;
    }

    // cuts from the stored implications
    int inds[2];
    double vals[2];
    auto addIfViolated = [&](int j, int c, double aj, double ac, double rhs) {
        if (aj * sol[j] + ac * sol[c] - rhs <= feastol) return;
        inds[0] = j;
        inds[1] = c;
        vals[0] = aj;
        vals[1] = ac;
        const bool integral = !model.integrality_.empty() && model.integrality_[j] != HgVarType::kContinuous;
        hg_cut_access::poolAddCut(cutpool, mipsolver, inds, vals, 2, rhs, integral, false, false, false);
    };
    for (const auto& fc : fractional) {
        const int c = fc.first;
        if (c < 0 || c >= numCols() || !binaryInG(c)) continue;
        if (literalImplications[2 * c + 1].computed) {
            if (g.infeasible()) return;
            for (const HgBoundChange& b : literalImplications[2 * c + 1].implications) {
                const int j = b.column;
                const double lb = g.col_lower_[j], ub = g.col_upper_[j];
                if (b.boundtype == HgBoundType::kUpper) {
                    // An implied bound that beats the global one by no more than feastol is
                    // skipped; its cut would have a coefficient of x_c near zero.
                    if (b.boundval + feastol >= ub) continue;
                    // If x_c = 1 implies x_j <= 3 and ub is 10, the cut is x_j + 7 x_c <= 10: 3 at
                    // x_c = 1, the plain bound 10 at x_c = 0.
                    addIfViolated(j, c, 1.0, ub - b.boundval, ub);
                } else {
                    if (lb >= b.boundval - feastol) continue;
                    addIfViolated(j, c, -1.0, b.boundval - lb, -lb);
                }
            }
        }
        if (literalImplications[2 * c].computed) {
            if (g.infeasible()) return;
            for (const HgBoundChange& b : literalImplications[2 * c].implications) {
                const int j = b.column;
                const double lb = g.col_lower_[j], ub = g.col_upper_[j];
                if (b.boundtype == HgBoundType::kUpper) {
                    if (b.boundval + feastol >= ub) continue;
                    // The bound now holds at x_c = 0, so it becomes the right-hand side: x_j <= 3
                    // with ub 10 gives x_j - 7 x_c <= 3, relaxed to 10 at x_c = 1.
                    addIfViolated(j, c, 1.0, b.boundval - ub, b.boundval);
                } else {
                    if (lb >= b.boundval - feastol) continue;
                    addIfViolated(j, c, -1.0, lb - b.boundval, -b.boundval);
                }
            }
        }
    }
}
