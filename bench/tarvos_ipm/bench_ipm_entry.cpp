// The engine's interior-point entry (solveLpIpk) on LP files, crossover off
// and on: wall time, IPM iterations, crossover updates, model status and
// objective, one line per file.
#include <chrono>
#include <cstdio>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/ipm/ipk_entry.h"

// Takes model files from the command line and calls solveLpIpk twice on the same LP, changing only
// run_crossover. Reading and matrix preparation stay outside the clock. Options, timer, basis and
// solution are created afresh for each run, while results are kept per run in slots 0 and 1 until
// the line is printed. A file that fails to read is skipped without a line.
int main(int argc, char** argv) {
    std::printf("%-10s %9s %5s %9s %8s %8s %20s\n", "name", "ipm ms", "iter", "ipm+x ms", "updates",
                "status", "objective");
    for (int a = 1; a < argc; ++a) {
        // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
        // kept. "lp/afiro.mps.gz" ends up as "afiro".
        std::string path = argv[a], name = path.substr(path.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        Tarvos t;
        t.setOptionValue("output_flag", false);
        if (t.readModel(path) == HgStatus::kError) continue;
        HgLp lp = t.getLp();
        lp.a_matrix_.ensureColwise();
        double ms[2] = {0, 0};
        HgInfo info[2];
        HgModelStatus status[2] = {HgModelStatus::kNotset, HgModelStatus::kNotset};
        double objective = 0;
        for (int cross = 0; cross < 2; ++cross) {
            HgOptions options = t.getOptions();
            options.output_flag = false;
            options.run_crossover = cross ? "true" : "false";
            HgTimer timer;
            HgBasis basis;
            HgSolution solution;
            info[cross].ipm_iteration_count = info[cross].crossover_iteration_count = 0;
            const auto t0 = std::chrono::steady_clock::now();
            solveLpIpk(options, timer, lp, basis, solution, status[cross], info[cross], nullptr);
            ms[cross] = 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Stays 0 when the crossover run yields no valid primal values.
            if (cross && solution.value_valid) objective = lp.objectiveValue(solution.col_value);
        }
        std::printf("%-10s %9.2f %5d %9.2f %8d %8s %20.10g\n", name.c_str(), ms[0],
                    info[0].ipm_iteration_count, ms[1], info[1].crossover_iteration_count,
                    status[1] == HgModelStatus::kOptimal ? "optimal" : "other", objective);
    }
    return 0;
}
