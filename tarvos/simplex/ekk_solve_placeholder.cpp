// Stand-in for the simplex solve driver until the iterations are built in.
#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

HgStatus EkkSimplex::solve(bool) {
    if (options_)
        hgUserLog(options_->log_options, HgLogType::kError, "No LP solver in this build yet\n");
    model_status_ = HgModelStatus::kSolveError;
    return HgStatus::kError;
}
