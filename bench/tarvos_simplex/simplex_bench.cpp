// The simplex instance's hot operations on glpsol's optimal bases of the
// netlib models (INVERT, FTRAN of a column, BTRAN of a unit row, PRICE of a
// tableau row, basis change with factor update), then whole solves by the
// solver object beside glpsol and clp on the same files, with ratios.
// Usage: simplex_bench <netlib folder> [model ...]. Not a test: prints figures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Wall time of a peer solver on the file (process start included), or -1.
double peerSeconds(const std::string& command) {
    // The shell discards the peer's output, and a non-zero exit status yields -1, which the
    // callers treat as no time.
    const auto t = Clock::now();
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
    return secondsSince(t);
}

// Sums cover only models where all three solvers returned a time, so the final ratios compare the
// same set.
struct Totals {
    double tarvos = 0, glpsol = 0, clp = 0;
    int models = 0;
} totals;

// Prints one table row per model. A model that cannot be read, has no glpsol solution, or whose
// basis cannot be installed and factored is left out without a row. The steps share one engine, so
// the basis changes come last: the earlier timings all see glpsol's basis.
void benchModel(const std::string& path, const std::string& name) {
    simplex_test::Engine e;
    if (!factor_test::readModel(path, e.lp)) return;
    const simplex_test::GlpsolSolution glpsol = simplex_test::glpsolSolution(path, e.lp, name);
    if (!glpsol.ok) return;
    e.takeLp();
    EkkSimplex& ekk = e.ekk;
    if (ekk.setBasis(glpsol.basis) != HgStatus::kOk) return;
    if (ekk.initialiseSimplexLpBasisAndFactor(true) != HgStatus::kOk) return;
    ekk.setUpForSolve();
    const int m = ekk.lp_.num_row_;
    const int num_tot = ekk.numTot();
    // Small models repeat more often to give a measurable time: 100 rows give 200 repetitions,
    // 10000 rows the minimum of 3. The inner max avoids dividing by zero rows.
    const int reps = std::max(3, 20000 / std::max(1, m));
    auto t = Clock::now();
    for (int r = 0; r < reps; r++) {
        ekk.status_.has_fresh_invert = false;
        ekk.computeFactor();
    }
    const double invert_ms = 1e3 * secondsSince(t) / reps;
    HVector column, row_ep, row_ap;
    column.setup(m);
    row_ep.setup(m);
    row_ap.setup(ekk.lp_.num_col_);
    // This list is a snapshot of the starting basis; the update loop below changes the basis
    // without refreshing it.
    std::vector<int> nonbasic;
    for (int v = 0; v < num_tot; v++)
        if (ekk.basis_.nonbasicFlag_[v]) nonbasic.push_back(v);
    t = Clock::now();
    long long n = 0;
    for (int pass = 0; pass < 3; pass++)
        for (int v : nonbasic) {
            ekk.ftranPivotColumn(v, column);
            n++;
        }
    const double ftran_us = 1e6 * secondsSince(t) / n;
    t = Clock::now();
    n = 0;
    for (int pass = 0; pass < 3; pass++)
        for (int i = 0; i < m; i++) {
            ekk.btranUnitRow(i, row_ep);
            n++;
        }
    const double btran_us = 1e6 * secondsSince(t) / n;
    double price_s = 0;
    n = 0;
    // Only the PRICE call is inside the clock. The BTRAN that prepares its input row runs before
    // the clock starts.
    for (int i = 0; i < m; i++) {
        ekk.btranUnitRow(i, row_ep);
        const auto p = Clock::now();
        ekk.priceTableauRow(false, row_ep, row_ap);
        price_s += secondsSince(p);
        n++;
    }
    const double price_us = 1e6 * price_s / std::max<long long>(1, n);
    // The fixed seed makes the sequence of candidate variables repeatable between runs.
    std::mt19937 rng(1);
    double update_s = 0;
    int updates = 0;
    // The limit is set well above the 100 updates the loop below can make.
    ekk.info_.update_limit = 1000;
    // The attempt bound ends the loop even when most candidates are rejected.
    for (int attempt = 0; attempt < 5000 && updates < 100; attempt++) {
        const int var = nonbasic[rng() % nonbasic.size()];
        // An earlier update may have moved this variable into the basis, so the flag is checked
        // again.
        if (!ekk.basis_.nonbasicFlag_[var]) continue;
        ekk.ftranPivotColumn(var, column);
        // The leaving row is the one with the largest absolute entry in the column: among -4, 2
        // and 0.5 it is the row of -4. No ratio test is made, so these pivots exercise the factor
        // update and do not follow a simplex path.
        int row_out = -1;
        double best = 0;
        for (int k = 0; k < column.count; k++) {
            const int r = column.index[k];
            if (std::fabs(column.array[r]) > best) {
                best = std::fabs(column.array[r]);
                row_out = r;
            }
        }
        // Tiny pivots are skipped because dividing by them would spoil the updated factor.
        if (row_out < 0 || best < 1e-3) continue;
        // The pivot row must be computed while the old basis is still in place.
        ekk.btranUnitRow(row_out, row_ep);
        int hint = 0;
        // The update time covers the transformation, the basis change and the factor update,
        // without the FTRAN, BTRAN and pivot search before them.
        const auto u = Clock::now();
        ekk.simplex_nla_.transformForUpdate(column, row_ep, var, row_out);
        ekk.applyBasisChange(var, row_out, -1);
        ekk.updateFactor(&column, &row_ep, &row_out, &hint);
        update_s += secondsSince(u);
        updates++;
    }
    // Whole solves: the solver object, glpsol and clp on the same file.
    Tarvos solver;
    solver.setOptionValue("output_flag", false);
    double tarvos_s = -1;
    int iterations = 0;
    // Reading the model is outside the clock here, while the peers' times include their own
    // reading.
    if (solver.readModel(path) != HgStatus::kError) {
        const auto s = Clock::now();
        const HgStatus status = solver.run();
        tarvos_s = secondsSince(s);
        iterations = solver.getInfo().simplex_iteration_count;
        // Any end other than optimal counts as no time, so an early stop cannot look like a fast
        // solve.
        if (status == HgStatus::kError || solver.getModelStatus() != HgModelStatus::kOptimal) tarvos_s = -1;
    }
    const double glpsol_s = peerSeconds("glpsol --mps '" + path + "'");
    const double clp_s = peerSeconds("clp '" + path + "' -solve");
    // Ratios are this solver's time over the peer's, so below 1 means it was faster: 0.2 s against
    // 0.4 s prints 0.50. A failed peer gives 0, and a negative ratio means this solver failed.
    std::printf("%-10s %6d %9.3f %9.2f %9.2f %9.2f %9.2f | %6d %9.4f %9.4f %9.4f %6.2f %6.2f\n", name.c_str(), m,
                invert_ms, ftran_us, btran_us, price_us, updates ? 1e6 * update_s / updates : 0.0, iterations,
                tarvos_s, glpsol_s, clp_s, glpsol_s > 0 ? tarvos_s / glpsol_s : 0.0,
                clp_s > 0 ? tarvos_s / clp_s : 0.0);
    if (tarvos_s > 0 && glpsol_s > 0 && clp_s > 0) {
        totals.tarvos += tarvos_s;
        totals.glpsol += glpsol_s;
        totals.clp += clp_s;
        totals.models++;
    }
}
}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty())
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".mps") names.push_back(entry.path().stem().string());
    // Directory iteration has no defined order, so sorting keeps the rows comparable between runs.
    // It also reorders names given on the command line.
    std::sort(names.begin(), names.end());
    std::printf("%-10s %6s %9s %9s %9s %9s %9s | %6s %9s %9s %9s %6s %6s\n", "model", "rows", "INVERTms", "FTRANus",
                "BTRANus", "PRICEus", "UPDATEus", "iters", "tarvos_s", "glpsol_s", "clp_s", "/glpk", "/clp");
    for (const std::string& name : names) benchModel(dir + "/" + name + ".mps", name);
    // Without a counted model the sums are zero and the ratios would divide by zero.
    if (totals.models)
        std::printf("total over %d models: tarvos %.3f s, glpsol %.3f s, clp %.3f s; ratios %.2f / %.2f "
                    "(peer times include process start)\n",
                    totals.models, totals.tarvos, totals.glpsol, totals.clp, totals.tarvos / totals.glpsol,
                    totals.tarvos / totals.clp);
    return 0;
}
