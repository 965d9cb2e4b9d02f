#pragma once
// The interior-point and first-order LP solvers, as the LP solve dispatch calls them.
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/ipm/ipk_entry.h"

class HgInfo;

// First-order primal-dual solve.
HgStatus solveLpPdhg(const HgOptions& options, const HgLp& lp, HgBasis& basis, HgSolution& solution,
                     HgModelStatus& model_status, HgInfo& info);
