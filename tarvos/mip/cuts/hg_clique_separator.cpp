/*
 * Runs one round of clique separation: the table fills a list of cuts within a work budget, and
 * each cut then goes to the pool flagged as integral.
 */
#include "tarvos/mip/cuts/hg_clique_separator.h"

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

// After 500 LP iterations on 2000 nonzeros the budget is 500000 + 200000 + 1000000 = 1700000
// queries, so the constant outweighs the other terms early on.
std::int64_t hgCliqueQueryBudget(std::int64_t lpIterations, std::int64_t numNonzeros) {
    return 1000 * lpIterations + 100 * numNonzeros + 1000000;
}

int hgSeparateCliques(HgMipSolver& mipsolver, const std::vector<double>& sol, HgCutPool& cutpool, double feastol) {
    HgMipSolverData& mipdata = *mipsolver.mipdata_;
    if (static_cast<int>(sol.size()) < mipdata.cliqueTable.numCols()) return 0;
    const std::int64_t budget =
        hgCliqueQueryBudget(mipdata.lpIterations, static_cast<std::int64_t>(mipdata.rowValue.size()));
    std::vector<HgCliqueTable::CliqueCut> cuts;
    mipdata.cliqueTable.separateCliqueCuts(mipdata.domain, sol, cuts, feastol, budget);
    int added = 0;
    for (HgCliqueTable::CliqueCut& cut : cuts) {
        const int row = hg_cut_access::poolAddCut(cutpool, mipsolver, cut.inds.data(), cut.vals.data(),
                                                  static_cast<int>(cut.inds.size()), cut.rhs, true, false, false,
                                                  false);
        if (row != -1) ++added;
    }
    return added;
}
