#pragma once
// Entry of the first-order LP solver: a restarted, averaged primal-dual
// hybrid gradient method with adaptive steps on the standard form
//   min c'x  s.t.  A x = b (first nEqs rows), A x >= b (others), l <= x <= u.
#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

// Solves lp (column-wise matrix); fills model_status, solution (primal and
// dual values, both valid on kOk), info "pdhg_iteration_count"; the basis is
// left invalid. kError with model status kUnknown when storage is missing or a
// fatal internal error ends the solve.
HgStatus solveLpPdhg(const HgOptions& options, const HgLp& lp, HgBasis& basis, HgSolution& solution,
                     HgModelStatus& model_status, HgInfo& info);
