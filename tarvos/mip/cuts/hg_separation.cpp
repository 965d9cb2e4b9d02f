/*
 * Runs one cut round as stages that share the pool and the LP. After implied bounds, after cliques
 * and after the whole group of LP separators, settleDomain brings the LP in line with changed
 * bounds, so the next stage reads a current solution. A -1 from it ends the round with result 0,
 * and status tells why.
 */
#include "tarvos/mip/cuts/hg_separation.h"

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
using Status = HgLpRelaxation::Status;
bool solved(Status s) {
    return s == Status::kOptimal || s == Status::kDualFeasibleOnly || s == Status::kPrimalFeasibleOnly ||
           s == Status::kOptimalWithViolations;
}
// Narrower than solved(): reduced costs yield valid bounds only from a dual feasible LP, so the
// other two solved states don't qualify.
bool dualFeasible(Status s) { return s == Status::kOptimal || s == Status::kDualFeasibleOnly; }
}  // namespace

HgSeparationDriver::HgSeparationDriver(HgMipSolver& mipsolver) : mipsolver_(mipsolver) {
    implBoundClock = mipsolver.timer.defineClock("Implbound sepa");
    cliqueClock = mipsolver.timer.defineClock("Clique sepa");
    hgCreateLpSeparators(mipsolver, separators);
}

int HgSeparationDriver::settleDomain(HgDomain& domain, Status& status) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    auto infeasible = [&]() {
        status = Status::kInfeasible;
        domain.truncateChangedColumns(0);
        return -1;
    };
    if (domain.infeasible() || d.domain.infeasible()) return infeasible();
    domain.propagate();
    if (domain.infeasible()) return infeasible();
    hg_cut_access::removeFixedFromCliqueTable(mipsolver_);
    if (d.domain.infeasible()) return infeasible();
    // Taken before the loop, so later changes aren't counted: 3 changed columns here return 3 even
    // if the root step below changes more. With none, the loop is skipped and status keeps its
    // previous value.
    const int numChanged = static_cast<int>(domain.changedColumns().size());
    while (!domain.changedColumns().empty()) {
        hg_cut_access::lpSetObjectiveBound(*lp, d.upperLimit);
        status = static_cast<Status>(hg_cut_access::lpResolve(*lp, domain));
        if (!solved(status)) return -1;
        // Compared by address: bounds derived from a node's LP would not hold globally, so this
        // step runs for the global domain only.
        if (&domain == &d.domain && dualFeasible(status)) hg_cut_access::rootReducedCostStep(mipsolver_, *lp);
    }
    return numChanged;
}

int HgSeparationDriver::separationRound(HgDomain& domain, Status& status) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    HgTimer& timer = mipsolver_.timer;
    HgCutPool& pool = d.cutPool;

    timer.start(implBoundClock);
    d.implications.separateImpliedBounds(*lp, lp->colValues(), pool, d.feastol);
    timer.stop(implBoundClock);

    int total = settleDomain(domain, status);
    if (total == -1) return 0;

    timer.start(cliqueClock);
    hg_cut_access::separateCliques(mipsolver_, *lp, pool, d.feastol);
    timer.stop(cliqueClock);

    int r = settleDomain(domain, status);
    if (r == -1) return 0;
    total += r;

    if (&domain != &d.domain) hg_cut_access::lpFillDegenerateColumnDuals(*lp, d.feastol, domain);

    HgTransformedLp transLp(*lp, d.implications);
    if (d.domain.infeasible()) {
        status = Status::kInfeasible;
        return 0;
    }
    // One aggregator and one transformed LP serve all separators; no resolve happens inside the
    // loop, so the LP point they describe stays current.
    HgLpAggregator aggregator(*lp);
    for (std::unique_ptr<HgSeparator>& separator : separators) {
        ++separator->numCalls;
        const int before = hg_cut_access::poolNumCuts(pool);
        timer.start(separator->clockIndex);
        separator->run(*lp, aggregator, transLp, pool);
        timer.stop(separator->clockIndex);
        // Credited by pool growth: 40 cuts before and 47 after add 7.
        separator->numCutsFound += hg_cut_access::poolNumCuts(pool) - before;
        if (d.domain.infeasible()) {
            status = Status::kInfeasible;
            return 0;
        }
    }

    r = settleDomain(domain, status);
    if (r == -1) return 0;
    total += r;

    hg_cut_access::poolSelectViolatedCuts(pool, *lp, domain, cutset, d.feastol);
    const int k = cutset.numCuts();
    // With nothing selected the LP is unchanged and needs no resolve; the bound changes alone are
    // returned.
    if (k <= 0) return total;
    total += k;
    hg_cut_access::lpAddCuts(*lp, cutset);
    status = static_cast<Status>(hg_cut_access::lpResolve(*lp, domain));
    hg_cut_access::lpAgeCuts(*lp);
    if (&domain == &d.domain && dualFeasible(status)) hg_cut_access::rootReducedCostStep(mipsolver_, *lp);
    return total;
}
