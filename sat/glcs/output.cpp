// Statistics report.
#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/params.h"

namespace glcs {

void gs_solver::printStats() const {
    if (!param_bool(pid::show_statistics)) return;
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::printStats",
           "Memory used           : %.3f MB", peak_memory_mb());
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::printStats",
           "CPU time              : %s", std::string(zk::duration_to_string(static_cast<std::uint64_t>(solve_watch_.stop_time - solve_watch_.start_time))));
}

}  // namespace glcs
