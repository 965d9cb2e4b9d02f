#pragma once
// Entry of the first-order LP solver: a restarted, averaged primal-dual
// hybrid gradient method with adaptive steps on the standard form
//   min c'x  s.t.  A x = b (first nEqs rows), A x >= b (others), l <= x <= u.
#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"

// Solves lp (column-wise matrix); fills model_status, solution (primal and
// dual values, both valid on kOk), info "pdhg_iteration_count"; the basis is
// left invalid. kError with model status kUnknown when storage is missing or a
// fatal internal error ends the solve. The timer is the caller's engine
// timer; the solver keeps its own clocks and does not read it.
HgStatus solveLpPdhg(const HgOptions& options, HgTimer& timer, const HgLp& lp, HgBasis& basis,
                     HgSolution& solution, HgModelStatus& model_status, HgInfo& info);

// The same solve for a caller without an engine timer (tests, benchmarks).
inline HgStatus solveLpPdhg(const HgOptions& options, const HgLp& lp, HgBasis& basis, HgSolution& solution,
                            HgModelStatus& model_status, HgInfo& info) {
    HgTimer timer;
    return solveLpPdhg(options, timer, lp, basis, solution, model_status, info);
}
