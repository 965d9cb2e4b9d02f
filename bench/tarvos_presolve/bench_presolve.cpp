// Presolve on the netlib LPs: rows, columns and nonzeros removed, presolve
// and postsolve times, and the time of solving the presolved LP (the
// interior-point solver with crossover stands in for the serial dual simplex,
// which this build does not have) beside the time on the original LP.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
    HgOptions options;
    options.output_flag = false;
    std::printf("%-10s %6s %6s %7s | %6s %6s %7s | %8s %8s | %9s %9s %9s | %s\n", "name", "rows", "cols", "nnz",
                "-rows", "-cols", "-nnz", "pre ms", "post ms", "red+x ms", "orig+x ms", "total ms", "objective");
    for (const std::string& name : presolve_test::netlibNames()) {
        HgLp lp;
        if (!presolve_test::readModel(dir + "/" + name + ".mps", lp)) continue;
        // presolve timing: best of 5
        double best = 1e30;
        HgLp reduced;
        presolve::HgPostsolveStack stack;
        for (int rep = 0; rep < 5; ++rep) {
            HgLp r = lp;
            presolve::HgPostsolveStack s;
            s.initIndexMaps(lp.num_row_, lp.num_col_);
            HgTimer timer;
            const auto t0 = Clock::now();
            presolve::HPresolve p;
            p.okSetInput(r, options, -1, &timer);
            p.run(s);
            const auto t1 = Clock::now();
            if (ms(t0, t1) < best) best = ms(t0, t1);
            reduced = std::move(r);
            stack = std::move(s);
        }
        HgSolution rs, os;
        HgBasis rb, ob;
        auto t0 = Clock::now();
        const bool okReduced = presolve_test::solveLp(reduced, rs, rb);
        auto t1 = Clock::now();
        const double redMs = ms(t0, t1);
        t0 = Clock::now();
        presolve_test::solveLp(lp, os, ob);
        t1 = Clock::now();
        const double origMs = ms(t0, t1);
        double postMs = 0, obj = 0;
        if (okReduced) {
            t0 = Clock::now();
            stack.undoReductions(options, rs, rb);
            t1 = Clock::now();
            postMs = ms(t0, t1);
            obj = presolve_test::objective(lp, rs.col_value);
        }
        std::printf("%-10s %6d %6d %7d | %6d %6d %7d | %8.3f %8.3f | %9.2f %9.2f %9.2f | %.10g\n", name.c_str(),
                    lp.num_row_, lp.num_col_, lp.a_matrix_.numNonzeros(), lp.num_row_ - reduced.num_row_,
                    lp.num_col_ - reduced.num_col_, lp.a_matrix_.numNonzeros() - reduced.a_matrix_.numNonzeros(),
                    best, postMs, redMs, origMs, best + redMs + postMs, obj);
    }
    return 0;
}
