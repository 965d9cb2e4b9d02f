// Whole LP solves by the simplex solver on the netlib models: the serial dual
// simplex (presolve off) beside Debian's `clp -dualsimplex` and `glpsol --mps`
// on the same files, each time and the ratios; then the parallel dual
// variants SIP and PAMI with 1, 2 and 4 threads. Not a test.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"

namespace {

// Times LP solves in two rounds over a sorted list of models. The first round sets the serial
// solver beside two command-line programs, which run through the shell and so include process
// start and reading; the solver's own time includes reading the model for that reason. The second
// round runs the parallel variants with several thread counts and reuses the serial total of the
// first as its base column.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of `repeat` wall times of a shell command (process start, read and solve).
double peerSeconds(const std::string& command, int repeat) {
    double best = 1e100;
    for (int r = 0; r < repeat; r++) {
        const double t0 = now();
        // A nonzero status ends the measurement at once with -1, even if earlier repeats
        // succeeded; callers test for a positive time before dividing.
        if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
        best = std::min(best, now() - t0);
    }
    return best;
}

// The seconds are the smallest over the repeats, while the other fields are those of the last
// repeat. The large start value lets the first measurement win.
struct Run {
    double seconds = 1e100;
    int iterations = 0;
    double objective = 0;
    bool optimal = false;
};

// Best of `repeat` reads and solves by a fresh solver object.
Run ourSolve(const std::string& path, int strategy, int threads, int repeat) {
    Run run;
    for (int r = 0; r < repeat; r++) {
        Tarvos tarvos;
        tarvos.setOptionValue("output_flag", false);
        // Passed as a std::string because a bare literal would convert to bool in preference to
        // std::string.
        tarvos.setOptionValue("presolve", std::string("false"));
        tarvos.setOptionValue("simplex_strategy", strategy);
        // With 0 the thread and concurrency options keep their defaults. Otherwise the concurrency
        // is held at 4 whatever the thread count, so that runs with 1, 2 and 4 threads differ only
        // in the threads asked for.
        if (threads > 0) {
            tarvos.setOptionValue("threads", threads);
            tarvos.setOptionValue("simplex_min_concurrency", 4);
            tarvos.setOptionValue("simplex_max_concurrency", 4);
        }
        const double t0 = now();
        tarvos.readModel(path);
        tarvos.run();
        run.seconds = std::min(run.seconds, now() - t0);
        run.iterations = tarvos.getInfo().simplex_iteration_count;
        run.objective = tarvos.getInfo().objective_function_value;
        run.optimal = tarvos.getModelStatus() == HgModelStatus::kOptimal;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : std::string(PALVEX_DATA_DIR) + "/lp/netlib";
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".mps") paths.push_back(entry.path().string());
    // directory_iterator gives no fixed order; sorting keeps the rows in the same place from run
    // to run.
    std::sort(paths.begin(), paths.end());

    std::printf("%-10s %7s %7s %10s %10s %10s %8s %8s\n", "model", "rows", "iters", "dual s", "clp s", "glpsol s",
                "dual/clp", "dual/glp");
    double sum_ours = 0, sum_clp = 0, sum_glpsol = 0;
    for (const std::string& path : paths) {
        const std::string name = std::filesystem::path(path).stem().string();
        resetGlobalScheduler(true);
        const Run dual = ourSolve(path, 1, 0, repeat);
        // The single quotes keep a path with spaces as one shell argument.
        const double clp = peerSeconds("clp '" + path + "' -dualsimplex", repeat);
        const double glpsol = peerSeconds("glpsol --mps '" + path + "'", repeat);
        // A separate object read only for the row count, outside the timed parts.
        Tarvos info;
        info.setOptionValue("output_flag", false);
        info.readModel(path);
        // A ratio shows as 0.00 when the other program failed and its time is -1.
        std::printf("%-10s %7d %7d %10.4f %10.4f %10.4f %8.2f %8.2f%s\n", name.c_str(), info.getNumRow(),
                    dual.iterations, dual.seconds, clp, glpsol, clp > 0 ? dual.seconds / clp : 0.0,
                    glpsol > 0 ? dual.seconds / glpsol : 0.0, dual.optimal ? "" : "  (not optimal)");
        sum_ours += dual.seconds;
        sum_clp += clp;
        sum_glpsol += glpsol;
    }
    std::printf("%-10s %7s %7s %10.4f %10.4f %10.4f %8.2f %8.2f\n", "total", "", "", sum_ours, sum_clp, sum_glpsol,
                sum_ours / sum_clp, sum_ours / sum_glpsol);

    std::printf("\nparallel dual variants (concurrency 4), total seconds over the models\n");
    std::printf("%-6s %8s %8s %8s %8s\n", "", "serial", "1 thr", "2 thr", "4 thr");
    for (const int strategy : {2, 3}) {
        double total[3] = {0, 0, 0};
        const int threads[3] = {1, 2, 4};
        for (int t = 0; t < 3; t++) {
            // Reset once per thread count, before the first model; the models that follow share
            // that count.
            resetGlobalScheduler(true);
            // One run per model here, while the serial column sums the best of the repeats.
            for (const std::string& path : paths) total[t] += ourSolve(path, strategy, threads[t], 1).seconds;
        }
        std::printf("%-6s %8.3f %8.3f %8.3f %8.3f\n", strategy == 2 ? "SIP" : "PAMI", sum_ours,
                    total[0], total[1], total[2]);
    }
    resetGlobalScheduler(true);
    return 0;
}
