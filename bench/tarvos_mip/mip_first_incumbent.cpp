// Solves one model file with the Tarvos MIP solver and prints one line with
// the time and source of the first incumbent, the final status, objective,
// nodes and time, the maximal sub-MIP depth and the pool sizes at the end.
// Usage: tarvos_mip_first_incumbent <model file> [time limit] [seed]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
struct Watch {
    HgMipSolver* solver = nullptr;
    double first_time = -1;
    int first_source = -1;
    int improvements = 0;
};

void onEvent(int type, const std::string&, const HgCallbackDataOut* out, HgCallbackDataIn*, void* data) {
    Watch& w = *static_cast<Watch*>(data);
    if (type != kCallbackMipImprovingSolution || !w.solver || !w.solver->mipdata_) return;
    ++w.improvements;
    if (w.first_time < 0) {
        w.first_time = out->running_time;
        w.first_source = w.solver->mipdata_->incumbentSource;
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model file> [time limit] [seed]\n", argv[0]);
        return 2;
    }
    Tarvos t;
    t.setOptionValue("output_flag", false);
    if (t.readModel(argv[1]) == HgStatus::kError) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    HgOptions options;
    options.output_flag = false;
    options.threads = 1;
    options.time_limit = argc > 2 ? std::atof(argv[2]) : 60.0;
    options.random_seed = argc > 3 ? std::atoi(argv[3]) : 0;
    const HgLp lp = t.getLp();
    Watch watch;
    HgCallback callback;
    callback.user_callback = onEvent;
    callback.user_callback_data = &watch;
    callback.active[kCallbackMipImprovingSolution] = true;
    HgSolution start;
    HgMipSolver solver(callback, options, lp, start);
    watch.solver = &solver;
    solver.run();
    const HgMipSolverData* d = solver.mipdata_.get();
    std::printf(
        "status=\"%s\" objective=%.10g bound=%.10g nodes=%lld time=%.2f first_time=%.2f first_source=\"%s\" improvements=%d "
        "submip_depth=%d cuts=%d conflicts=%d\n",
        hgModelStatusToString(solver.modelStatus).c_str(), solver.solutionObjective, solver.dualBound,
        static_cast<long long>(solver.nodeCount), solver.timer.read(0), watch.first_time,
        watch.first_source < 0 ? "-" : solutionSourceToString(watch.first_source, false).c_str(), watch.improvements,
        solver.maxSubmipLevel, d ? d->cutpool.numCuts() : 0, d ? d->conflictPool.numConflicts() : 0);
    return 0;
}
