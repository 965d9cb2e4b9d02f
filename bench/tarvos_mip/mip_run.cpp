// Solves one model file with the Tarvos MIP solver and prints one line:
// status, objective, dual bound, nodes and time, then what the solver's
// working data reports about the run: the bound of the first root LP and of
// the root LP after its separation (last root pass), the time and source of
// the first incumbent, the cut and conflict pool sizes at the end, the
// restarts and the deepest sub-MIP nesting.
// Usage: tarvos_mip_run <model file> [time limit] [verbose]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/app/manager_holder.h"
#include "framework/logs/log_manager.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model file> [time limit] [verbose]\n", argv[0]);
        return 2;
    }
    // The engine log reaches the console only through a live log manager.
    zk::manager_holder_scope scope;
    scope.log().set_console_level(argc > 3 ? zk::logs::level_type::info : zk::logs::level_type::error);
    Tarvos t;
    t.setOptionValue("output_flag", argc > 3);
    t.setOptionValue("log_to_console", argc > 3);
    t.setOptionValue("threads", 1);
    t.setOptionValue("time_limit", argc > 2 ? std::atof(argv[2]) : 60.0);
    // A relative gap other than the default, to compare with solvers that
    // prove optimality exactly.
    if (const char* gap = std::getenv("TARVOS_MIP_REL_GAP")) t.setOptionValue("mip_rel_gap", std::atof(gap));
    // Further options for experiments: TARVOS_MIP_OPTIONS="name=value name=value".
    if (const char* extra = std::getenv("TARVOS_MIP_OPTIONS")) {
        std::istringstream in(extra);
        std::string item;
        while (in >> item) {
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos || t.setOptionValue(item.substr(0, eq), item.substr(eq + 1)) != HgStatus::kOk) {
                std::fprintf(stderr, "bad option %s\n", item.c_str());
                return 2;
            }
        }
    }
    if (t.readModel(argv[1]) == HgStatus::kError) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!HgTaskScheduler::hasScheduler()) HgTaskScheduler::initScheduler(1);
    HgLp lp = t.getLp();
    if (lp.integrality_.empty()) {
        std::fprintf(stderr, "%s has no integer column\n", argv[1]);
        return 1;
    }
    HgCallback callback;
    HgSolution start;
    HgMipSolver solver(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver);
    // The first improving solution: its time and where it came from.
    double first_time = -1;
    int first_source = kSolutionSourceNone;
    callback.user_callback = [&](int type, const std::string&, const HgCallbackDataOut* out, HgCallbackDataIn*,
                                 void*) {
        if (type != kCallbackMipImprovingSolution || first_time >= 0) return;
        first_time = out->running_time;
        if (solver.mipdata_) first_source = solver.mipdata_->incumbentSource;
    };
    callback.active[kCallbackMipImprovingSolution] = true;
    solver.run();
    const HgMipSolverData& d = *solver.mipdata_;
    const double sense = senseOf(lp);
    const double offset = d.presolvedModel.offset_;
    auto original = [&](double v) { return std::isfinite(v) ? sense * (v + offset) : sense * v; };
    std::printf("status=%s objective=%.10g bound=%.10g nodes=%lld time=%.2f", hgModelStatusToString(solver.modelStatus).c_str(),
                solver.solutionObjective, solver.dualBound, static_cast<long long>(solver.nodeCount),
                solver.timer.read(0));
    std::printf(" first_lp=%.10g root_bound=%.10g first_sol_time=%.2f first_sol_src=%s cuts=%d conflicts=%d"
                " restarts=%d submip_depth=%d lp_iters=%lld\n",
                original(d.firstLpObjective), original(d.rootLpObjective), first_time,
                first_time < 0 ? "-" : solutionSourceToString(first_source, false).c_str(), d.cutPool.numCuts(),
                d.conflictPool.numConflicts(), d.restartCount, solver.maxSubmipLevel,
                static_cast<long long>(d.lpIterations));
    return 0;
}
