// Builds without the interior-point and first-order solvers refuse those paths.
#include "tarvos/simplex/lp_other_solvers.h"

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_log.h"

HgStatus solveLpIpk(const HgOptions& options, HgTimer&, const HgLp&, HgBasis&, HgSolution&,
                    HgModelStatus& model_status, HgInfo&, HgCallback&) {
    hgUserLog(options.log_options, HgLogType::kError,
              "The interior-point solver is not part of this build\n");
    model_status = HgModelStatus::kSolveError;
    return HgStatus::kError;
}

HgStatus solveLpPdhg(const HgOptions& options, const HgLp&, HgBasis&, HgSolution&, HgModelStatus& model_status,
                     HgInfo&) {
    hgUserLog(options.log_options, HgLogType::kError, "The first-order LP solver is not part of this build\n");
    model_status = HgModelStatus::kSolveError;
    return HgStatus::kError;
}
