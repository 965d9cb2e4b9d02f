// The rounding heuristics on their own, called after the root LP: every
// solution they report is checked here against the original model and
// carries its source; the randomized rounding repeats under a fixed seed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

std::string dataDir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? env : PALVEX_DATA_DIR;
}

// A MIP solver set up to the point where the driver solves the root LP; the
// root LP is solved here and its basis kept as the driver keeps it.
struct RootFixture {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    HgLpRelaxation::Status status = HgLpRelaxation::Status::kUnsolved;
    explicit RootFixture(HgLp model, int seed = 0) : lp(std::move(model)) {
        options.output_flag = false;
        options.presolve = "false";  // the working data of the model as given
        options.random_seed = seed;
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start);
        solver->timer.start(0);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        HgMipSolverData& d = *solver->mipdata_;
        d.init();
        d.runPresolve(-1);
        d.runSetup();
        if (d.domain.infeasible()) return;
        // Solutions found during set-up (trivial points) are forgotten so that
        // only the heuristics' own solutions are seen.
        d.incumbent.clear();
        d.incumbentSource = kSolutionSourceNone;
        d.upperBound = d.upperLimit = d.optimalityLimit = kHgInf;
        solver->solution.clear();
        solver->solutionObjective = kHgInf;
        status = d.lp->resolveLp(&d.domain);
        d.firstRootLpIterations = d.lp->numLpIterations();
        d.rootLpBasis = d.lp->lpSolver().getBasis();
        d.rootLpSolution = d.lp->colValues();
    }
    HgMipSolverData& data() { return *solver->mipdata_; }
    bool rootOptimal() const { return status == HgLpRelaxation::Status::kOptimal; }

    // The stored solution (original space) passes the check of the model;
    // returns whether there is one.
    bool expectStoredSolutionFeasible(int source) {
        HgMipSolverData& d = data();
        if (d.incumbent.empty()) return false;
        EXPECT_EQ(d.incumbentSource, source);
        const std::vector<double>& x = solver->solution;
        EXPECT_EQ(static_cast<int>(x.size()), lp.num_col_);
        if (static_cast<int>(x.size()) != lp.num_col_) return false;
        const Violations v = check(lp, x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        return true;
    }
};

std::vector<double> roundedPoint(const std::vector<double>& x) {
    std::vector<double> r(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) r[j] = std::floor(x[j] + 0.5);
    return r;
}

// Mixed model: the integer columns of a random model plus continuous slack
// columns that make every row satisfiable at a cost.
DenseMip mixedModel(std::uint32_t seed) {
    DenseMip d = randomMip(seed, 6, 4);
    const int m = static_cast<int>(d.rows.size());
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < m; ++k) d.rows[k].push_back(k == i ? 1.0 : 0.0);
        for (int k = 0; k < m; ++k) d.rows[k].push_back(k == i ? -1.0 : 0.0);
        for (int s = 0; s < 2; ++s) {
            d.cost.push_back(d.sense * 50.0);
            d.lower.push_back(0);
            d.upper.push_back(kInf);
            d.integer.push_back(0);
        }
    }
    return d;
}

}  // namespace

TEST(MipRounding, SolutionsOfSmallModelsPassTheCheck) {
    int found_pure = 0, found_mixed = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        for (int mixed = 0; mixed < 2; ++mixed) {
            const DenseMip model = mixed ? mixedModel(seed) : randomMip(seed, 6, 4);
            {
                RootFixture f(toLp(model));
                if (!f.rootOptimal()) continue;
                f.data().heuristics.randomizedRounding(f.data().rootLpSolution);
                if (f.expectStoredSolutionFeasible(kSolutionSourceRandomizedRounding)) ++(mixed ? found_mixed : found_pure);
            }
            {
                RootFixture f(toLp(model));
                if (!f.rootOptimal()) continue;
                f.data().heuristics.tryRoundedPoint(roundedPoint(f.data().rootLpSolution), kSolutionSourceHeuristic);
                f.expectStoredSolutionFeasible(kSolutionSourceHeuristic);
            }
            {
                RootFixture f(toLp(model));
                if (!f.rootOptimal()) continue;
                const std::vector<double> x = f.data().rootLpSolution;
                std::vector<double> mid(x.size());
                for (std::size_t j = 0; j < x.size(); ++j)
                    mid[j] = 0.5 * (f.data().domain.col_lower_[j] + std::min(f.data().domain.col_upper_[j], x[j] + 10));
                f.data().heuristics.roundAlongSegment(x, mid, kSolutionSourceCentralRounding);
                f.expectStoredSolutionFeasible(kSolutionSourceCentralRounding);
            }
        }
    }
    // The slacks make every mixed model feasible once its integers are
    // fixed, so the completion LP must find solutions there.
    EXPECT_GT(found_mixed, 20);
    EXPECT_GT(found_pure, 0);
}

TEST(MipRounding, PointsBeyondTheBoundsAreFixedAtTheBound) {
    // max x0 + x1 + x2, x0 + x1 + x2 <= 10, integers in [0, 2]: the point
    // (5, -3, 2) is fixed at (2, 0, 2).
    const DenseMip d{"clip", -1, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {{1, 1, 1}}, {-kInf}, {10}, {1, 1, 1}};
    RootFixture f(toLp(d));
    ASSERT_TRUE(f.rootOptimal());
    EXPECT_TRUE(f.data().heuristics.tryRoundedPoint({5, -3, 2}, kSolutionSourceHeuristic));
    ASSERT_TRUE(f.expectStoredSolutionFeasible(kSolutionSourceHeuristic));
    EXPECT_DOUBLE_EQ(f.solver->solution[0], 2);
    EXPECT_DOUBLE_EQ(f.solver->solution[1], 0);
    EXPECT_DOUBLE_EQ(f.solver->solution[2], 2);
}

TEST(MipRounding, InfeasibleFixingsAndBadInputFindNothing) {
    // 2 x0 + 2 x1 + 2 x2 = 3 binary: no integer point; fixing x0 at 1
    // leaves no integer values for the others. The clique table may refute
    // the model already at set-up; then every heuristic runs on an
    // infeasible domain and must find nothing all the same.
    const DenseMip d{"eq", 1, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{2, 2, 2}}, {3}, {3}, {1, 1, 1}};
    RootFixture f(toLp(d));
    ASSERT_TRUE(f.rootOptimal() || f.data().domain.infeasible());
    EXPECT_FALSE(f.data().heuristics.tryRoundedPoint({1, 1, 0}, kSolutionSourceHeuristic));
    EXPECT_TRUE(f.data().incumbent.empty());
    f.data().heuristics.randomizedRounding({0.5});  // wrong length: ignored
    EXPECT_TRUE(f.data().incumbent.empty());
    EXPECT_FALSE(f.data().heuristics.roundAlongSegment({1, 1, 0}, {0.5}, kSolutionSourceHeuristic));
    f.data().heuristics.centralRounding({});  // no analytic centre yet
    EXPECT_TRUE(f.data().incumbent.empty());
    f.data().domain.setInfeasible();
    EXPECT_FALSE(f.data().heuristics.tryRoundedPoint({1, 0, 0}, kSolutionSourceHeuristic));
    EXPECT_TRUE(f.data().incumbent.empty());
}

TEST(MipRounding, FixedSeedRepeatsTheRoundedSolution) {
    for (std::uint32_t seed = 3; seed <= 12; ++seed) {
        const HgLp lp = toLp(mixedModel(seed));
        std::vector<double> first;
        for (int run = 0; run < 2; ++run) {
            RootFixture f(lp, 7);
            if (!f.rootOptimal()) break;
            f.data().heuristics.randomizedRounding(f.data().rootLpSolution);
            if (run == 0) first = f.data().incumbent;
            else EXPECT_EQ(f.data().incumbent, first);
        }
    }
}

TEST(MipRounding, MiplibRootRounding) {
    int with_solution = 0, total = 0;
    for (const char* name : {"p0033", "flugpl", "egout", "khb05250", "enigma", "lseu", "stein27", "bell3a", "gt2",
                             "mod008", "p0201", "p0282"}) {
        SCOPED_TRACE(name);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
        RootFixture f(t.getLp());
        if (!f.rootOptimal()) continue;
        ++total;
        HgPrimalHeuristics& h = f.data().heuristics;
        h.randomizedRounding(f.data().rootLpSolution);
        bool found = f.expectStoredSolutionFeasible(kSolutionSourceRandomizedRounding);
        if (!found) {
            h.tryRoundedPoint(roundedPoint(f.data().rootLpSolution), kSolutionSourceHeuristic);
            found = f.expectStoredSolutionFeasible(kSolutionSourceHeuristic);
        }
        with_solution += found;
    }
    EXPECT_EQ(total, 12);
    std::printf("root rounding found a solution on %d of %d miplib3 models\n", with_solution, total);
}

TEST(MipFeasibilityPump, SolutionsPassTheCheck) {
    int found = 0, total = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        for (int mixed = 0; mixed < 2; ++mixed) {
            RootFixture f(toLp(mixed ? mixedModel(seed) : randomMip(seed, 6, 4)));
            if (!f.rootOptimal()) continue;
            ++total;
            f.data().heuristics.feasibilityPump();
            found += f.expectStoredSolutionFeasible(kSolutionSourceFeasibilityPump);
        }
    }
    EXPECT_GT(found, total / 3);
    int miplib_found = 0;
    for (const char* name : {"p0033", "flugpl", "egout", "khb05250", "enigma", "lseu", "stein27", "bell3a", "gt2",
                             "mod008", "p0201", "p0282"}) {
        SCOPED_TRACE(name);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
        RootFixture f(t.getLp());
        if (!f.rootOptimal()) continue;
        f.data().heuristics.feasibilityPump();
        miplib_found += f.expectStoredSolutionFeasible(kSolutionSourceFeasibilityPump);
    }
    std::printf("feasibility pump found a solution on %d of 12 miplib3 models\n", miplib_found);
}

TEST(MipFeasibilityPump, RootFindsIncumbentsWithOneNode) {
    int with_incumbent = 0;
    for (const char* name : {"p0033", "flugpl", "egout", "khb05250", "enigma", "lseu", "stein27", "bell3a", "gt2",
                             "mod008", "p0201", "p0282"}) {
        SCOPED_TRACE(name);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.setOptionValue("mip_max_nodes", 1);
        ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
        t.run();
        const std::vector<double>& x = t.getSolution().col_value;
        if (!t.getSolution().value_valid || x.size() != static_cast<std::size_t>(t.getLp().num_col_)) continue;
        const Violations v = check(t.getLp(), x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        ++with_incumbent;
    }
    EXPECT_GE(with_incumbent, 6);
}
