// Times the task scheduler's for_each over small tasks with 1, 2 and 4
// workers, and the row price (plain and double-double) and the column price
// over netlib matrices. Not a test: prints figures.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tarvos/base/hg_scheduler.h"
#include "tarvos/io/hg_filereader.h"

namespace {

// Prints wall-clock figures for two unrelated workloads, run one after the other by main. The
// first sums a constant array in parallel for each pairing of worker count and grain, rebuilding
// the global scheduler whenever the worker count changes. The second loads each file of a folder,
// builds a row-wise copy of its matrix and times three price variants on the same multiplier
// vector, so the figures within a row are comparable.
double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void benchForEach() {
    const int n = 1 << 20;
    std::vector<double> data(n, 1.0);
    for (int workers : {1, 2, 4}) {
        // The old scheduler has to go before initScheduler, or the new worker count would meet a
        // pool that already exists.
        resetGlobalScheduler(true);
        HgTaskScheduler::initScheduler(workers);
        for (int grain : {64, 1024}) {
            std::atomic<double> total{0};
            auto start = std::chrono::steady_clock::now();
            const int rounds = 50;
            for (int round = 0; round < rounds; ++round) {
                tarvo::parallel::for_each(
                    0, n,
                    [&](int s, int e) {
                        double sum = 0;
                        for (int i = s; i < e; ++i) sum += data[i] * 1.0000001;
                        // A failed compare_exchange_weak loads the current total into old, so the
                        // empty loop body is enough: old + sum is recomputed on each retry and no
                        // task's share is lost.
                        double old = total.load();
                        while (!total.compare_exchange_weak(old, old + sum)) {
                        }
                    },
                    grain);
            }
            double t = seconds(start);
            // With n = 1048576, grain 64 gives 16384 tasks per round and grain 1024 gives 1024.
            // The ns/task figure is elapsed time over tasks, not the time one worker spends on a
            // task.
            std::printf("for_each  workers %d  grain %5d  tasks/round %6d  %8.3f ms/round  %6.1f ns/task\n", workers,
                        grain, n / grain, 1e3 * t / rounds, 1e9 * t / rounds / (n / grain));
        }
    }
    resetGlobalScheduler(true);
}

void benchPrice(const std::string& dir) {
    std::printf("\n%-10s %7s %7s %8s  %12s %12s %12s\n", "model", "rows", "cols", "nnz", "row us", "row quad us",
                "col us");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    // directory_iterator gives no fixed order; sorting keeps the output rows comparable between
    // runs.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        HgOptions options;
        options.output_flag = false;
        HgModel model;
        FilereaderMps().readModelFromFile(options, path.string(), model);
        const HgSparseMatrix& a = model.lp_.a_matrix_;
        HgSparseMatrix rowwise;
        rowwise.createRowwise(a);
        const int m = a.num_row_, n = a.num_col_;
        HVector column, result;
        column.setup(m);
        result.setup(n);
        for (int r = 0; r < m; r += 3) {  // a third of the rows carry a multiplier
            // Values cycle within 1 to 7 and are never zero: rows 0, 3, 6, 9 get 1, 4, 7, 3. Each
            // touched row is also entered in index, so count matches the nonzeros in array.
            column.array[r] = 1.0 + r % 7;
            column.index[column.count++] = r;
        }
        auto time = [&](auto&& f) {
            const int reps = 2000;
            auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < reps; ++k) {
                // Clearing lies inside the timed loop, so its cost is part of all three figures;
                // without it each price would start from the previous result.
                result.clear();
                f();
            }
            return 1e6 * seconds(start) / reps;
        };
        double t_row = time([&] { rowwise.priceByRowWithSwitch(false, result, column, 0.0, 0.1); });
        double t_quad = time([&] { rowwise.priceByRowWithSwitch(true, result, column, 0.0, 0.1); });
        double t_col = time([&] { a.priceByColumn(false, result, column); });
        std::printf("%-10s %7d %7d %8d  %12.2f %12.2f %12.2f\n", path.stem().string().c_str(), m, n, a.numNonzeros(),
                    t_row, t_quad, t_col);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
    benchForEach();
    benchPrice(data);
    return 0;
}
