/*
 * Runs a temporary MIP solver just far enough to presolve the model, then copies the outcome into
 * the caller's objects.
 */
#include "tarvos/mip/hg_mip_presolve_entry.h"

#include <memory>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgPresolveStatus presolveMipModel(HgCallback& callback, const HgOptions& options, const HgLp& lp,
                                  const HgSolution& start, HgLp& reduced, presolve::HgPostsolveStack& stack) {
    auto solver = std::make_unique<HgMipSolver>(callback, options, lp, start, false, 0);
    solver->timer.start(0);
    solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
    HgMipSolverData& data = *solver->mipdata_;
    data.init();
    data.runPresolve(options.presolve_reduction_limit);
    const HgPresolveStatus status = data.presolveStatus;
    // Both are copied out because the solver, which owns the originals, is destroyed on return.
    reduced = data.presolvedModel;
    stack = data.postsolveStack;
    return status;
}
