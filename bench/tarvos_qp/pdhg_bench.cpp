// The first-order LP solver (solveLpPdhg) on netlib models: iterations, time,
// objective and its relative error against netlib-optima.csv.
// Usage: pdhg_bench <netlib folder> [tolerance] [time limit] [model ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/qp/hg_first_order_lp.h"
#include "tests/tarvos_factor/factor_test_support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <netlib folder> [tolerance] [time limit] [model ...]\n", argv[0]);
        return 2;
    }
    // Missing arguments take defaults from left to right, so model names can be given only after
    // both the tolerance and the time limit.
    const std::string dir = argv[1];
    const double tol = argc > 2 ? std::atof(argv[2]) : 1e-6;
    const double limit = argc > 3 ? std::atof(argv[3]) : 60.0;
    std::map<std::string, double> optima;
    // The optima table is read from the parent of the model folder. If it cannot be opened, the
    // loop below reads nothing and the map stays empty.
    std::ifstream in(dir + "/../netlib-optima.csv");
    for (std::string line; std::getline(in, line);) {
        std::stringstream ss(line);
        std::string name, value;
        // A line whose second field is not a number, such as a header, makes std::stod throw. The
        // empty handler drops that line, and since the right side is evaluated first, no entry is
        // left behind.
        if (std::getline(ss, name, ',') && std::getline(ss, value)) try {
                optima[name] = std::stod(value);
            } catch (...) {
            }
    }
    std::vector<std::string> names;
    for (int a = 4; a < argc; ++a) names.push_back(argv[a]);
    // With no names given, each model of the optima table is run, in the map's sorted order.
    if (names.empty())
        for (const auto& [name, opt] : optima) names.push_back(name);
    for (const std::string& name : names) {
        HgLp lp;
        if (!factor_test::readModel(dir + "/" + name + ".mps", lp)) continue;
        lp.a_matrix_.ensureColwise();
        HgOptions options;
        options.output_flag = false;
        options.primal_feasibility_tolerance = tol;
        options.dual_feasibility_tolerance = tol;
        options.pdhg_d_gap_tol = tol;
        options.time_limit = limit;
        HgBasis basis;
        HgSolution solution;
        HgModelStatus status;
        HgInfo info;
        const auto t = std::chrono::steady_clock::now();
        solveLpPdhg(options, lp, basis, solution, status, info);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        // The objective is recomputed from the returned column values and the model's offset, so
        // the printed error measures the solution itself.
        double obj = lp.offset_;
        for (int j = 0; j < lp.num_col_; ++j) obj += lp.col_cost_[j] * solution.col_value[j];
        // A model without a reference value gets NAN, which makes its printed relative error nan.
        // Testing count first keeps operator[] from inserting a zero optimum.
        const double want = optima.count(name) ? optima[name] : NAN;
        // The error is divided by at least 1, so optima near zero do not inflate it: 0.001 off an
        // optimum of 0.5 prints 1.0e-03.
        std::printf("%-10s %-20s %8d iterations %9.3f s  objective %+.10e  rel.error %.1e\n", name.c_str(),
                    hgModelStatusToString(status).c_str(), info.pdhg_iteration_count, seconds, obj,
                    std::fabs(obj - want) / std::max(1.0, std::fabs(want)));
    }
    return 0;
}
