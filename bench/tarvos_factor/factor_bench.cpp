// INVERT, FTRAN, BTRAN and update times of HFactor on glpsol's optimal bases
// of the netlib models. Usage: factor_bench <netlib folder> [model ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tarvos/factor/hfactor.h"
#include "tests/tarvos_factor/factor_test_support.h"

namespace {
using Clock = std::chrono::steady_clock;
// Times each HFactor operation separately on one starting basis per model and prints one line of
// averages. benchModel first reads the model and gets its basis, then repeats INVERT, and uses the
// last factorisation for FTRAN over the nonbasic columns and BTRAN over the unit rows. Only after
// that does it change the basis, because the updates alter the factor the solves were measured on.
// A model that can't be read or has no basis gets no line.
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }


void benchModel(const std::string& path, const std::string& name) {
    HgLp lp;
    if (!factor_test::readModel(path, lp)) return;
    std::vector<int> basic0 = factor_test::glpsolBasis(path, lp, name);
    if (basic0.empty()) return;
    const int m = lp.num_row_;
    std::vector<int> basic = basic0;
    HFactor factor;
    factor.configure(lp.num_col_, m, m, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(),
                     lp.a_matrix_.value_.data(), basic.data(), 0.1, 1e-10, 0, nullptr);
    // Small models get more repetitions so that the clock has something to measure: 50 rows give
    // 400 inversions, while 10000 rows would give 2 and are raised to 3.
    const int reps = std::max(3, 20000 / std::max(1, m));
    auto t = Clock::now();
    for (int r = 0; r < reps; r++) {
        // Each repetition starts from the same basis order, whatever the previous invert left in
        // basic. The vectors have equal size, so the copy reuses the buffer whose pointer
        // configure received.
        basic = basic0;
        factor.invert();
    }
    const double invert_ms = 1e3 * secondsSince(t) / reps;

    HVector v;
    v.allocate(m);
    std::vector<char> is_basic(lp.num_col_ + m, 0);
    // Indices from num_col_ upwards stand for the rows' logical variables, hence the length
    // num_col_ + m.
    for (int b : basic) is_basic[b] = 1;
    std::vector<int> nonbasic;
    for (int j = 0; j < lp.num_col_ + m; j++)
        if (!is_basic[j]) nonbasic.push_back(j);
    t = Clock::now();
    long long nftran = 0;
    for (int pass = 0; pass < 3; pass++)
        for (int j : nonbasic) {
            factor_test::loadColumn(lp, j, v);
            factor.ftran(v, 0.0);
            nftran++;
        }
    const double ftran_us = 1e6 * secondsSince(t) / nftran;
    t = Clock::now();
    long long nbtran = 0;
    for (int pass = 0; pass < 3; pass++)
        for (int i = 0; i < m; i++) {
            v.clear();
            v.array[i] = 1;
            v.index[v.count++] = i;
            factor.btran(v, 0.0);
            nbtran++;
        }
    const double btran_us = 1e6 * secondsSince(t) / nbtran;

    // Basis changes: FTRAN of the entering column and BTRAN of the leaving unit row with packs, then update.
    HVector aq, ep;
    aq.allocate(m);
    ep.allocate(m);
    std::mt19937 gen(1);
    double update_s = 0;
    int updates = 0;
    for (int attempt = 0; attempt < 2000 && updates < 100; attempt++) {
        const int var = nonbasic[gen() % nonbasic.size()];
        // nonbasic is a snapshot from before the updates, so a variable that has entered since is
        // still listed and must be skipped here. Variables basic at the start are not in the list
        // and so never re-enter after leaving.
        if (is_basic[var]) continue;
        factor_test::loadColumn(lp, var, aq);
        aq.pack_flag = true;
        factor.ftran(aq, 0.0);
        int row = -1;
        double max_abs = 0;
        for (int k = 0; k < aq.count; k++) max_abs = std::max(max_abs, std::fabs(aq.array[aq.index[k]]));
        // The last entry of at least half the largest magnitude wins, not the largest itself: for
        // 4, -3, 1 the threshold is 2 and the row of -3 is taken. This keeps the pivot away from
        // relatively small values.
        for (int k = 0; k < aq.count; k++)
            if (std::fabs(aq.array[aq.index[k]]) >= 0.5 * max_abs) row = aq.index[k];
        if (row < 0 || max_abs < 1e-7) continue;
        ep.clear();
        ep.array[row] = 1;
        ep.index[ep.count++] = row;
        ep.pack_flag = true;
        factor.btran(ep, 0.0);
        int hint = 0;
        // The clock starts after both solves, so update_s holds the cost of update alone.
        t = Clock::now();
        factor.update(&aq, &ep, &row, &hint);
        update_s += secondsSince(t);
        // The leaving variable must be read from basic[row] before that slot is overwritten with
        // the entering one.
        is_basic[basic[row]] = 0;
        is_basic[var] = 1;
        basic[row] = var;
        updates++;
    }
    std::printf("%-10s %6d %6d %10.3f %10.2f %10.2f %10.2f %6d\n", name.c_str(), m, factor.kernel_dim, invert_ms,
                ftran_us, btran_us, updates ? 1e6 * update_s / updates : 0.0, updates);
}
}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty())
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".mps") names.push_back(e.path().stem().string());
    // Names given on the command line are sorted too, so lines don't follow the argument order.
    std::sort(names.begin(), names.end());
    std::printf("%-10s %6s %6s %10s %10s %10s %10s %6s\n", "model", "rows", "kernel", "INVERT ms", "FTRAN us",
                "BTRAN us", "update us", "upd");
    for (const std::string& n : names) benchModel(dir + "/" + n + ".mps", n);
    return 0;
}
