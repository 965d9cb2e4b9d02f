// The MIP solver with the clique table and symmetry handling in place:
// optima of small binary models (random, k identical machines, cyclic covers)
// match enumeration with symmetry detection on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_mip/mip_test_support.h"
#include "tarvos/api/tarvos.h"

using namespace mip_test;

namespace {

// Builds small models, some of them symmetric, solves each with symmetry detection on and off, and
// compares status and objective with enumeration. Both builders draw from a generator passed by
// reference, so the order of the calls decides which models arise. The second test solves two
// cycle models that differ in their costs and counts the log lines that begin like a symmetry
// report.
DenseMip machinesModel(std::mt19937& rng, int k, int n) {
    DenseMip d;
    d.name = "machines";
    int cols = k * n;
    std::vector<double> w(n), c(n);
    for (int j = 0; j < n; ++j) {
        w[j] = 1 + static_cast<int>(rng() % 7);
        // Converting to double before the minus matters: the generator returns an unsigned number,
        // whose negation would wrap to a huge positive cost.
        c[j] = -static_cast<double>(1 + rng() % 9);
    }
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < n; ++j) d.cost.push_back(c[j]);
    d.lower.assign(cols, 0);
    d.upper.assign(cols, 1);
    d.integer.assign(cols, 1);
    for (int j = 0; j < n; ++j) {
        std::vector<double> r(cols, 0);
        for (int i = 0; i < k; ++i) r[i * n + j] = 1;
        d.rows.push_back(r);
        // A job may stay unplaced, so the all-zero point is feasible whatever the weights are.
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(1);
    }
    double cap = 0;
    for (double x : w) cap += x;
    // Rounded-down share of the total weight: weights 3, 5 and 6 on 2 machines give floor(14 / 2)
    // = 7, so no two of these jobs fit together and one stays out.
    cap = std::floor(cap / k);
    for (int i = 0; i < k; ++i) {
        std::vector<double> r(cols, 0);
        for (int j = 0; j < n; ++j) r[i * n + j] = w[j];
        d.rows.push_back(r);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(cap);
    }
    return d;
}

// One cost serves all columns and one coefficient triple all rows, so shifting every index by one
// maps the model onto itself. Below n = 3 the wrapped positions would coincide and overwrite each
// other.
DenseMip cycleModel(std::mt19937& rng, int n) {
    DenseMip d;
    d.name = "cycle";
    d.cost.assign(n, 1 + static_cast<int>(rng() % 3));
    d.lower.assign(n, 0);
    d.upper.assign(n, 1);
    d.integer.assign(n, 1);
    int a = 1 + static_cast<int>(rng() % 2), b = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < n; ++i) {
        std::vector<double> r(n, 0);
        r[i] = a;
        r[(i + 1) % n] = b;
        r[(i + 2) % n] = 1;
        d.rows.push_back(r);
        d.row_lower.push_back(2);
        d.row_upper.push_back(kInf);
    }
    return d;
}

struct SolveResult {
    HgModelStatus status;
    double objective;
    std::vector<double> x;
};

SolveResult solve(const HgLp& lp, bool symmetry) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.setOptionValue("mip_detect_symmetry", symmetry);
    t.setOptionValue("time_limit", 30.0);
    t.passModel(lp);
    t.run();
    return SolveResult{t.getModelStatus(), t.getInfo().objective_function_value, t.getSolution().col_value};
}

TEST(MipWithCliquesAndSymmetry, SmallModelsMatchEnumeration) {
    std::mt19937 rng(17);
    std::vector<DenseMip> table;
    // With s = 5 this gives 4 machines and 4 jobs, 16 binaries, the largest model of this family.
    for (int s = 0; s < 8; ++s) table.push_back(machinesModel(rng, 2 + s % 3, 3 + s % 2));
    for (int s = 0; s < 6; ++s) table.push_back(cycleModel(rng, 5 + s % 6));
    for (std::uint32_t seed = 100; seed < 116; ++seed) table.push_back(randomMip(seed, 4 + seed % 5, 3 + seed % 3));
    for (const DenseMip& d : table) {
        SCOPED_TRACE(d.name);
        double best = 0;
        const bool feasible = enumerate(d, best);
        const HgLp lp = toLp(d);
        for (bool sym : {true, false}) {
            SCOPED_TRACE(sym ? "symmetry on" : "symmetry off");
            SolveResult r = solve(lp, sym);
            if (!feasible) {
                EXPECT_EQ(r.status, HgModelStatus::kInfeasible);
                continue;
            }
            // Without an optimum the objective and column values below mean nothing, so the test
            // ends here.
            ASSERT_EQ(r.status, HgModelStatus::kOptimal);
            EXPECT_NEAR(r.objective, best, 1e-6);
            // A matching objective does not prove that the point itself is feasible, so its values
            // are checked too.
            Violations v = check(lp, r.x);
            EXPECT_LE(v.bound, 1e-6);
            EXPECT_LE(v.integrality, 1e-6);
            EXPECT_LE(v.row, 1e-6);
        }
    }
}

// The symmetry lines of the MIP log: a detection whose root refinement
// leaves no column in a cell with others searches nothing and reports
// nothing; one that searches reports its time and what it found.
TEST(MipWithCliquesAndSymmetry, DetectionReportsOnlyASearch) {
    std::mt19937 rng(3);
    DenseMip cycle = cycleModel(rng, 6);
    DenseMip distinct = cycle;
    for (int j = 0; j < 6; ++j) distinct.cost[j] = 1 + j;
    struct Case {
        const char* name;
        DenseMip model;
        bool reported;
    };
    const Case cases[] = {{"rotations", cycle, true}, {"columns told apart", distinct, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        // With presolve off, reductions cannot remove the columns whose symmetry is tested.
        t.setOptionValue("presolve", std::string("off"));
        t.setOptionValue("time_limit", 30.0);
        t.passModel(toLp(c.model));
        t.run();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        int completed = 0, found = 0, none = 0;
        for (const auto& line : capture.take()) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test that adds 0 or 1.
            completed += line.text.rfind("Symmetry detection completed in", 0) == 0;
            found += line.text.rfind("Found ", 0) == 0;
            none += line.text.rfind("No symmetry present", 0) == 0;
        }
        EXPECT_EQ(completed, c.reported ? 1 : 0);
        EXPECT_EQ(found, c.reported ? 1 : 0);
        EXPECT_EQ(none, 0);
    }
}

}  // namespace
