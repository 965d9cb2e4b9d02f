#include "tarvos/mip/hg_primal_heuristics.h"

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

void HgPrimalHeuristics::flushStatistics() {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    d.repairLpCount += repair_lps;
    d.repairLpFeasibleCount += repair_lp_feasible;
    d.repairLpIterations += repair_lp_iterations;
    d.heuristicLpIterations += lp_iterations;
    d.lpIterations += lp_iterations;
    repair_lps = repair_lp_feasible = repair_lp_iterations = lp_iterations = 0;
}
