// Builds without the first-order solver refuse that path.
#include "tarvos/simplex/lp_other_solvers.h"

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_log.h"

// Logs an error and fails, leaving basis, solution and info untouched; dispatchLpSolve falls back
// to simplex only after an interior-point error, not after this one.
HgStatus solveLpPdhg(const HgOptions& options, const HgLp&, HgBasis&, HgSolution&, HgModelStatus& model_status,
                     HgInfo&) {
    hgUserLog(options.log_options, HgLogType::kError, "The first-order LP solver is not part of this build\n");
    model_status = HgModelStatus::kSolveError;
    return HgStatus::kError;
}
