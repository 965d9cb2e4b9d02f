// The rounding heuristics on their own, called after the root LP: every
// solution they report is checked here against the original model and
// carries its source; the randomized rounding repeats under a fixed seed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <algorithm>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/heuristics/hg_fixing_rate_tracker.h"
#include "tarvos/mip/hg_mip_root_tasks.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/search/hg_search.h"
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
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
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
        d.lpRelaxation->setOfferRoundedPoints(false);
        status = d.lpRelaxation->resolveForDomain(&d.domain);
        d.firstRootLpIterations = d.lpRelaxation->numLpIterations();
        d.avgRootLpIterations = d.lpRelaxation->avgSolveIterations();
        d.rootLpBasis = d.lpRelaxation->lpSolver().getBasis();
        d.rootLpSolution = d.lpRelaxation->colValues();
    }
    HgMipSolverData& data() { return *solver->mipdata_; }
    bool rootOptimal() const { return status == HgLpRelaxation::Status::kOptimal; }

    // The stored solution (original space) passes the check of the model;
    // returns whether there is one. A heuristic that solves LPs of its own
    // may also store a rounded LP point (source "Solve LP").
    bool expectStoredSolutionFeasible(int source, int alsoAllowed = -1) {
        HgMipSolverData& d = data();
        if (d.incumbent.empty()) return false;
        if (d.incumbentSource != alsoAllowed) { EXPECT_EQ(d.incumbentSource, source); }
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
                f.data().primalHeuristics.randomizedRounding(f.data().rootLpSolution);
                if (f.expectStoredSolutionFeasible(kSolutionSourceRandomizedRounding)) ++(mixed ? found_mixed : found_pure);
            }
            {
                RootFixture f(toLp(model));
                if (!f.rootOptimal()) continue;
                f.data().primalHeuristics.tryRoundedPoint(roundedPoint(f.data().rootLpSolution), kSolutionSourceHeuristic);
                f.expectStoredSolutionFeasible(kSolutionSourceHeuristic);
            }
            {
                RootFixture f(toLp(model));
                if (!f.rootOptimal()) continue;
                const std::vector<double> x = f.data().rootLpSolution;
                std::vector<double> mid(x.size());
                for (std::size_t j = 0; j < x.size(); ++j)
                    mid[j] = 0.5 * (f.data().domain.col_lower_[j] + std::min(f.data().domain.col_upper_[j], x[j] + 10));
                f.data().primalHeuristics.roundAlongSegment(x, mid, kSolutionSourceCentralRounding);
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
    EXPECT_TRUE(f.data().primalHeuristics.tryRoundedPoint({5, -3, 2}, kSolutionSourceHeuristic));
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
    EXPECT_FALSE(f.data().primalHeuristics.tryRoundedPoint({1, 1, 0}, kSolutionSourceHeuristic));
    EXPECT_TRUE(f.data().incumbent.empty());
    f.data().primalHeuristics.randomizedRounding({0.5});  // wrong length: ignored
    EXPECT_TRUE(f.data().incumbent.empty());
    EXPECT_FALSE(f.data().primalHeuristics.roundAlongSegment({1, 1, 0}, {0.5}, kSolutionSourceHeuristic));
    f.data().primalHeuristics.centralRounding();  // no analytic centre yet
    EXPECT_TRUE(f.data().incumbent.empty());
    f.data().domain.setInfeasible();
    EXPECT_FALSE(f.data().primalHeuristics.tryRoundedPoint({1, 0, 0}, kSolutionSourceHeuristic));
    EXPECT_TRUE(f.data().incumbent.empty());
}

TEST(MipRounding, FixedSeedRepeatsTheRoundedSolution) {
    for (std::uint32_t seed = 3; seed <= 12; ++seed) {
        const HgLp lp = toLp(mixedModel(seed));
        std::vector<double> first;
        for (int run = 0; run < 2; ++run) {
            RootFixture f(lp, 7);
            if (!f.rootOptimal()) break;
            f.data().primalHeuristics.randomizedRounding(f.data().rootLpSolution);
            if (run == 0) first = f.data().incumbent;
            else EXPECT_EQ(f.data().incumbent, first);
        }
    }
}

namespace {

struct RecordedConflictCut {
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs;
    bool conflict;
};

void recordPoolCut(void* context, const HgMipSolver&, const int* inds, const double* vals, int length, double rhs,
                   bool isConflict) {
    static_cast<std::vector<RecordedConflictCut>*>(context)->push_back(
        {std::vector<int>(inds, inds + length), std::vector<double>(vals, vals + length), rhs, isConflict});
}

// min x, x binary, y0..y2 continuous in [0, 1]: y_a + y_b >= 1.2 for every
// pair and y0 + y1 + y2 - 0.5 x <= 1.7. Summing the pairs gives
// y0 + y1 + y2 >= 1.8, so x = 0 leaves no point while propagation of the
// single rows keeps every y in [0.2, 1]; with x = 1, y = 0.6 fits. Two
// more continuous columns z0 + z1 <= 1 keep the integer share below a fifth,
// so the completion LP starts from the root basis without presolve.
DenseMip cycleModel() {
    return DenseMip{"cycle", 1, {1, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1},
                    {{0, 1, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 0}, {-0.5, 1, 1, 1, 0, 0},
                     {0, 0, 0, 0, 1, 1}},
                    {1.2, 1.2, 1.2, -kInf, -kInf}, {kInf, kInf, kInf, 1.7, 1}, {1, 0, 0, 0, 0, 0}};
}

struct CompletionCase {
    const char* name;
    double x;          // value the integer column is fixed at
    bool solution;     // tryRoundedPoint's answer
    bool proofFixes;   // the completion LP's proof fixes the integer column globally
};

class RoundedPointCompletion : public ::testing::TestWithParam<CompletionCase> {};

}  // namespace

// The completion LP over the continuous columns: infeasible, its proof
// (tightened against the global domain, its cliques extracted) fixes the
// integer column; feasible, its point is stored.
TEST_P(RoundedPointCompletion, InfeasibleLpProofFixesTheColumnFeasibleOneGivesASolution) {
    const CompletionCase& c = GetParam();
    RootFixture f(toLp(cycleModel()));
    ASSERT_TRUE(f.rootOptimal());
    HgMipSolverData& d = f.data();
    std::vector<RecordedConflictCut> cuts;
    hg_cut_access::setCutObserver(recordPoolCut, &cuts);
    const int poolBefore = hg_cut_access::poolNumCuts(d.cutPool);
    const std::int64_t iterationsBefore = d.lpIterations;
    const bool found = d.primalHeuristics.tryRoundedPoint({c.x, 0.6, 0.6, 0.6, 0, 0}, kSolutionSourceHeuristic);
    hg_cut_access::setCutObserver(nullptr, nullptr);
    EXPECT_EQ(found, c.solution) << c.name;
    // the completion LP's iterations count neither as heuristic work nor in
    // the MIP's total
    d.primalHeuristics.flushStatistics();
    EXPECT_EQ(d.lpIterations, iterationsBefore) << c.name;
    if (c.solution) {
        EXPECT_TRUE(f.expectStoredSolutionFeasible(kSolutionSourceHeuristic)) << c.name;
        EXPECT_NEAR(d.upperBound, 1.0, 1e-9) << c.name;
    } else {
        EXPECT_TRUE(d.incumbent.empty()) << c.name;
    }
    int conflictCuts = 0;
    for (const RecordedConflictCut& cut : cuts) {
        if (!cut.conflict) continue;
        ++conflictCuts;
        // valid at the feasible point (1, 0.6, 0.6, 0.6, 0, 0), violated with x = 0
        const std::vector<double> feasible = {1, 0.6, 0.6, 0.6, 0, 0};
        double at = 0, atZero = 0;
        for (std::size_t k = 0; k < cut.inds.size(); ++k) {
            at += cut.vals[k] * feasible[cut.inds[k]];
            atZero += cut.vals[k] * (cut.inds[k] == 0 ? 0.0 : feasible[cut.inds[k]]);
        }
        EXPECT_LE(at, cut.rhs + 1e-9) << c.name;
        EXPECT_GT(atZero, cut.rhs + 1e-6) << c.name;
    }
    // The infeasible completion's proof, -0.5 x0 <= -0.1 tightened to
    // -0.1 x0 <= -0.1, is a clique of the one literal x0 = 0: x0 is fixed at
    // 1 in the global domain, and no conflict cut is left to add.
    EXPECT_EQ(d.domain.col_lower_[0], c.proofFixes ? 1.0 : 0.0) << c.name;
    EXPECT_EQ(conflictCuts, 0) << c.name;
    EXPECT_EQ(hg_cut_access::poolNumCuts(d.cutPool), poolBefore) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundedPointCompletion,
                         ::testing::Values(CompletionCase{"infeasible_completion", 0.0, false, true},
                                           CompletionCase{"feasible_completion", 1.0, true, false}),
                         [](const ::testing::TestParamInfo<CompletionCase>& info) {
                             return std::string(info.param.name);
                         });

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
        HgPrimalHeuristics& h = f.data().primalHeuristics;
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
    // the count these models give today: fewer means a rounding that stopped
    // finding solutions
    EXPECT_GE(with_solution, 7);
}

TEST(MipFeasibilityPump, SolutionsPassTheCheck) {
    int found = 0, total = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        for (int mixed = 0; mixed < 2; ++mixed) {
            RootFixture f(toLp(mixed ? mixedModel(seed) : randomMip(seed, 6, 4)));
            if (!f.rootOptimal()) continue;
            ++total;
            f.data().primalHeuristics.feasibilityPump();
            found += f.expectStoredSolutionFeasible(kSolutionSourceFeasibilityPump, kSolutionSourceSolveLp);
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
        f.data().primalHeuristics.feasibilityPump();
        miplib_found += f.expectStoredSolutionFeasible(kSolutionSourceFeasibilityPump, kSolutionSourceSolveLp);
    }
    std::printf("feasibility pump found a solution on %d of 12 miplib3 models\n", miplib_found);
    EXPECT_GE(miplib_found, 10);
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
    std::printf("the root found an incumbent on %d of 12 miplib3 models\n", with_incumbent);
    // the count the root reaches run after run; without rounding, pump
    // and RENS the trivial heuristics and the rest still reach 10
    EXPECT_GE(with_incumbent, 11);
}

// ---------------------------------------------------------------------------
// Heuristics core: fixing rate, tracker, column order, sub-MIPs, RENS, RINS.

namespace {

// The 64-bit key hash of the engine, written out here from its definition.
std::uint64_t keyHash(std::uint64_t x) {
    const std::uint64_t lo = x & 0xffffffffull, hi = x >> 32;
    return (((lo - 0x37b682d5bff26aafull) * (hi - 0x7f3769c41c1b3d0dull)) >> 32) ^
           ((lo + 0x042d8680e260ae5bull) * (hi + 0x8a183895eeac1536ull));
}

const char* const kMiplib[] = {"p0033", "flugpl", "egout", "khb05250", "enigma", "lseu",
                               "stein27", "bell3a", "gt2", "mod008", "p0201", "p0282"};

HgLp readMiplib(const char* name) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    EXPECT_NE(t.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
    return t.getLp();
}

// Every solution the MIP reports (through the user callback of the
// outermost solver) is checked against the original model at once, and the
// source of each improving one recorded; callbacks of any other type are counted.
struct SolutionWatch {
    const HgLp* lp = nullptr;
    HgMipSolver* solver = nullptr;
    std::vector<int> sources;
    int bad = 0;
    int calls = 0;
    static void onEvent(int type, const std::string&, const HgCallbackDataOut* out, HgCallbackDataIn*, void* data) {
        SolutionWatch& w = *static_cast<SolutionWatch*>(data);
        ++w.calls;
        if (type != kCallbackMipImprovingSolution && type != kCallbackMipSolution) return;
        if (type == kCallbackMipImprovingSolution) w.sources.push_back(w.solver->mipdata_->incumbentSource);
        if (out->mip_solution_size != w.lp->num_col_) {
            ++w.bad;
            return;
        }
        const std::vector<double> x(out->mip_solution, out->mip_solution + out->mip_solution_size);
        const Violations v = check(*w.lp, x);
        if (v.bound > 1e-6 || v.integrality > 1e-6 || v.row > 1e-6) ++w.bad;
    }
    void attach(HgCallback& cb, const HgLp& model, HgMipSolver& s) {
        lp = &model;
        solver = &s;
        cb.user_callback = onEvent;
        cb.user_callback_data = this;
        cb.active.fill(true);
    }
};

}  // namespace

TEST(MipHeuristicsCore, TargetFixingRateFollowsTheSubMipOutcomes) {
    const DenseMip d{"one", 1, {1}, {0}, {1}, {{1}}, {-kInf}, {1}, {1}};
    RootFixture f(toLp(d));
    HgPrimalHeuristics& h = f.data().primalHeuristics;
    EXPECT_EQ(h.drawTargetFixingRate(), 0.6);  // no observation yet
    h.infeasible_weight = 1.0;                 // two infeasible sub-MIPs at 0.5 on average
    h.infeasible_count = 2;
    EXPECT_EQ(h.drawTargetFixingRate(), 0.9 * 0.5);
    h.infeasible_weight = 1.6;  // average 0.8: [0.6, 0.72)
    for (int k = 0; k < 50; ++k) {
        const double r = h.drawTargetFixingRate();
        EXPECT_GE(r, 0.6);
        EXPECT_LT(r, 0.72);
    }
    h.infeasible_count = 0;
    h.success_weight = 0.9;  // one success at 0.9: [0.6, 0.99)
    h.success_count = 1;
    for (int k = 0; k < 50; ++k) {
        const double r = h.drawTargetFixingRate();
        EXPECT_GE(r, 0.6);  // low = min(0.6, 0.81)
        EXPECT_LT(r, 0.99 + 1e-12);
    }
}

TEST(MipHeuristicsCore, FixingRateTrackerCountsWhatTheDiveFixed) {
    // Four free integer columns and one continuous column, no rows that
    // propagate.
    const DenseMip d{"track", 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {3, 3, 3, 3, 5}, {{1, 1, 1, 1, 1}},
                     {-kInf}, {100}, {1, 1, 1, 1, 0}};
    RootFixture f(toLp(d));
    HgDomain dom(f.data().domain);
    HgFixingRateTracker tracker(*f.solver, dom);
    EXPECT_EQ(tracker.unfixedTotal(), 4);
    EXPECT_EQ(tracker.fixingRate(), 0.0);
    dom.changeBound(HgBoundType::kLower, 0, 2, kHgReasonBranching);
    EXPECT_EQ(tracker.fixingRate(), 0.0);
    dom.changeBound(HgBoundType::kUpper, 0, 2, kHgReasonBranching);  // fixed on the second change
    dom.changeBound(HgBoundType::kUpper, 4, 0, kHgReasonBranching);  // continuous: never counted
    EXPECT_EQ(tracker.fixingRate(), 0.25);
    dom.changeBound(HgBoundType::kLower, 1, 3, kHgReasonBranching);  // at its upper bound: fixed
    EXPECT_EQ(tracker.fixingRate(), 0.5);
    EXPECT_EQ(tracker.fixingRate(), 0.5);  // a column counts once
    dom.backtrack();
    tracker.reset();
    EXPECT_EQ(tracker.fixingRate(), 0.25);
    // Every integral column fixed before the tracker is made: rate 0.
    for (int c = 0; c < 4; ++c) dom.changeBound(HgBoundType::kUpper, c, dom.col_lower_[c], kHgReasonBranching);
    ASSERT_FALSE(dom.infeasible());
    HgFixingRateTracker all_fixed(*f.solver, dom);
    EXPECT_EQ(all_fixed.unfixedTotal(), 0);
    EXPECT_EQ(all_fixed.fixingRate(), 0.0);
}

TEST(MipHeuristicsCore, IntegerColumnsOrderedByLocksCliquesThenHash) {
    // Columns 0..5 with equal locks and no cliques (general integers), then
    // column 6 in two rows: more locks, first.
    DenseMip d{"order", 1, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5, 5},
               {{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 1}}, {1, 1}, {30, 4}, {1, 1, 1, 1, 1, 1, 1}};
    RootFixture f(toLp(d));
    const std::vector<int>& order = f.data().primalHeuristics.integerColumnOrder();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], 6);
    for (std::size_t k = 2; k < order.size(); ++k)
        EXPECT_GT(keyHash(static_cast<std::uint64_t>(order[k - 1])), keyHash(static_cast<std::uint64_t>(order[k])));
}

TEST(MipHeuristicsCore, ALiteralInAPairCliqueCountsOneImplicationInTheOrder) {
    // Four binaries with one up-lock each: x0 + x1 <= 1 is a clique of two, so
    // x0 = 1 and x1 = 1 each imply one fixing and both come before x2 and x3,
    // whose row x2 + x3 <= 2 implies nothing; the hash orders each pair.
    DenseMip d{"pair", -1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{1, 1, 0, 0}, {0, 0, 1, 1}},
               {-kInf, -kInf}, {1, 2}, {1, 1, 1, 1}};
    RootFixture f(toLp(d));
    f.data().cliqueTable.extractCliquesFromModel(*f.solver);
    ASSERT_EQ(f.data().cliqueTable.cliqueCount(HgCliqueTable::CliqueVar(0, 1)), 1);
    f.data().primalHeuristics.orderIntegerColumns();
    const std::vector<int>& order = f.data().primalHeuristics.integerColumnOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(std::min(order[0], order[1]), 0);
    EXPECT_EQ(std::max(order[0], order[1]), 1);
    for (int k : {1, 3})
        EXPECT_GT(keyHash(static_cast<std::uint64_t>(order[k - 1])), keyHash(static_cast<std::uint64_t>(order[k])));
}

TEST(MipHeuristicsCore, InfeasibleGlobalDomainEndsEveryHeuristicBeforeWork) {
    const HgLp lp = readMiplib("p0201");
    RootFixture f(lp);
    ASSERT_TRUE(f.rootOptimal());
    HgMipSolverData& d = f.data();
    HgPrimalHeuristics& h = d.primalHeuristics;
    const std::vector<int> order = h.integerColumnOrder();
    d.redcostFixing.storeRootReducedCosts(*f.solver, d.lpRelaxation->colDuals(), d.lpRelaxation->objective());
    const std::vector<double> point = d.rootLpSolution;
    d.incumbent = point;  // RINS needs one
    d.domain.setInfeasible();
    const std::int64_t total_before = d.lpIterations;
    h.RENS();
    h.RINS(point);
    h.reducedCostSubMip();
    h.randomizedRounding(point);
    h.feasibilityPump();
    h.centralRounding(point, point);
    EXPECT_FALSE(h.tryRoundedPoint(roundedPoint(point), kSolutionSourceHeuristic));
    EXPECT_EQ(h.lp_iterations, 0);
    EXPECT_EQ(d.lpIterations, total_before);
    EXPECT_EQ(f.solver->maxSubmipLevel, 0);
    EXPECT_EQ(h.integerColumnOrder(), order);
    EXPECT_EQ(d.improvingSolutionCount, 0);
}

TEST(MipSubMip, NoUserCallbackAndTheSolutionPassesTheCheck) {
    // A sub-MIP of p0033 with a fifth of the integer columns fixed at their
    // rounded root LP value: the user callback of the enclosing solve is
    // active for every type and must not be called while it runs.
    const HgLp lp = readMiplib("p0033");
    RootFixture f(lp);
    ASSERT_TRUE(f.rootOptimal());
    HgMipSolverData& d = f.data();
    f.callback.active.fill(true);
    std::vector<double> lower = d.domain.col_lower_, upper = d.domain.col_upper_;
    std::vector<double> x = d.rootLpSolution;
    int fixed = 0;
    for (int c : d.integerColumns)
        if (std::fabs(x[c] - std::round(x[c])) < 1e-9 && fixed < static_cast<int>(d.integerColumns.size()) / 5) {
            lower[c] = upper[c] = std::round(x[c]);
            ++fixed;
        }
    HgBasis basis = d.rootLpBasis;
    std::vector<int> types;
    f.callback.user_callback = [&](int type, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*,
                                   void*) { types.push_back(type); };
    const bool ok = d.primalHeuristics.solveSubMip(d.presolvedModel, basis, 0.2, lower, upper, 500);
    EXPECT_TRUE(ok);
    // Only the enclosing solver's own reports of the solution it accepted
    // reach the callback; nothing of the nested solve (its logging, limit
    // checks, user-solution queries, its own solutions).
    int improving = 0;
    for (int t : types) {
        EXPECT_TRUE(t == kCallbackMipSolution || t == kCallbackMipImprovingSolution) << t;
        improving += t == kCallbackMipImprovingSolution;
    }
    EXPECT_EQ(improving, d.improvingSolutionCount);
    EXPECT_GE(f.solver->maxSubmipLevel, 1);
    if (d.improvingSolutionCount > 0) {
        EXPECT_EQ(d.incumbentSource, kSolutionSourceSubMip);
        const Violations v = check(lp, f.solver->solution);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        // The sub-MIP's solution respects the fixings.
        for (int c : d.integerColumns)
            if (lower[c] == upper[c]) { EXPECT_NEAR(d.incumbent[c], lower[c], 1e-9); }
    }
    EXPECT_GE(d.primalHeuristics.lp_iterations, 0);
}

TEST(MipSubMip, RunsWithinTheRemainingTime) {
    // With the parent's time used up the nested solve stops at once: no
    // nodes, no solution, and no infeasibility claimed.
    const HgLp lp = readMiplib("bell3a");
    RootFixture f(lp);
    ASSERT_TRUE(f.rootOptimal());
    HgMipSolverData& d = f.data();
    f.options.time_limit = f.solver->timer.read(0);
    HgBasis basis = d.rootLpBasis;
    const double t0 = f.solver->timer.read(0);
    EXPECT_TRUE(d.primalHeuristics.solveSubMip(d.presolvedModel, basis, 0.1, d.domain.col_lower_, d.domain.col_upper_,
                                         100000));
    EXPECT_LT(f.solver->timer.read(0) - t0, 1.0);
    EXPECT_TRUE(d.incumbent.empty());
    EXPECT_EQ(d.primalHeuristics.infeasible_count, 0);
}

TEST(MipSubMip, InfeasibleRestrictionIsAnInfeasibleObservation) {
    // x0 + x1 + x2 >= 2 over binaries, restricted to x0 = x1 = 0.
    const DenseMip m{"inf", 1, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {{1, 1, 1}}, {2}, {kInf}, {1, 1, 1}};
    RootFixture f(toLp(m));
    ASSERT_TRUE(f.rootOptimal());
    HgMipSolverData& d = f.data();
    HgBasis basis = d.rootLpBasis;
    const bool ok = d.primalHeuristics.solveSubMip(d.presolvedModel, basis, 0.5, {0, 0, 0}, {0, 0, 1}, 100);
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.primalHeuristics.infeasible_count, 1);
    EXPECT_EQ(d.primalHeuristics.infeasible_weight, 0.5);
    EXPECT_TRUE(d.incumbent.empty());
    EXPECT_EQ(d.primalHeuristics.drawTargetFixingRate(), 0.45);
    // Bounds of the wrong length: nothing is solved, nothing observed.
    EXPECT_TRUE(d.primalHeuristics.solveSubMip(d.presolvedModel, basis, 0.5, {0, 0}, {0, 0, 1}, 100));
    EXPECT_EQ(d.primalHeuristics.infeasible_count, 1);
    EXPECT_EQ(f.solver->maxSubmipLevel, 1);
}

namespace {
// Makes the fixture's MIP a sub-MIP that has found an improving solution
// already (the rounded root LP point as its incumbent): its RENS and RINS
// dives end in the depth-first finish.
void improvedSubMip(RootFixture& f) {
    HgMipSolverData& d = f.data();
    f.solver->submip = true;
    d.improvingSolutionCount = 1;
    d.incumbent = roundedPoint(d.rootLpSolution);
}
}  // namespace

TEST(MipNeighbourhood, DivesThatStartNoSubMip) {
    const HgLp lp = readMiplib("p0201");
    {
        // Inside a sub-MIP that has found an improving solution already,
        // RENS and RINS finish their dive depth-first instead.
        for (int rins = 0; rins < 2; ++rins) {
            RootFixture f(lp);
            ASSERT_TRUE(f.rootOptimal());
            HgMipSolverData& d = f.data();
            improvedSubMip(f);
            if (rins) d.primalHeuristics.RINS(d.rootLpSolution);
            else d.primalHeuristics.RENS();
            EXPECT_EQ(f.solver->maxSubmipLevel, 0);
            EXPECT_GT(d.primalHeuristics.lp_iterations, 0);
        }
    }
    {
        // The upper limit below the root bound: the dive's first node is
        // pruned, its stack is empty and no sub-MIP starts.
        RootFixture f(lp);
        ASSERT_TRUE(f.rootOptimal());
        HgMipSolverData& d = f.data();
        d.lowerBound = d.lpRelaxation->objective();
        d.upperLimit = d.lowerBound - 1;
        d.primalHeuristics.RENS();
        EXPECT_EQ(f.solver->maxSubmipLevel, 0);
        EXPECT_TRUE(d.incumbent.empty());
        // A pruned node of a heuristic dive is not explored tree of the MIP.
        EXPECT_EQ(d.prunedTreeWeight.value(), 0.0);
        EXPECT_EQ(d.gapClosedLowerBound, kHgInf);
    }
    {
        // Every integer column fixed globally at a rounded LP value: the
        // fixing rate stays 0 and the dive ends depth-first.
        const DenseMip m = mixedModel(5);
        RootFixture f(toLp(m));
        ASSERT_TRUE(f.rootOptimal());
        HgMipSolverData& d = f.data();
        for (int c : d.integerColumns) {
            const double v = std::max(d.domain.col_lower_[c],
                                      std::min(d.domain.col_upper_[c], std::round(d.rootLpSolution[c])));
            d.domain.changeBound(HgBoundType::kLower, c, v, kHgReasonUnknown);
            d.domain.changeBound(HgBoundType::kUpper, c, v, kHgReasonUnknown);
        }
        ASSERT_FALSE(d.domain.infeasible());
        d.primalHeuristics.RENS();
        EXPECT_EQ(f.solver->maxSubmipLevel, 0);
        EXPECT_TRUE(d.primalHeuristics.integerColumnOrder().empty());
        if (!d.incumbent.empty()) f.expectStoredSolutionFeasible(kSolutionSourceHeuristic);
    }
}

// Inside a sub-MIP the nodes of a depth-first finish are nodes of that
// sub-MIP; the evaluations of the dive that fixed the columns before it are
// not. With a node limit of 1 the finish evaluates the node the dive ended
// at, finds the limit reached there and stops: one node, however many
// evaluations the dive made.
TEST(MipNeighbourhood, SubMipCountsOnlyTheNodesOfTheDepthFirstFinish) {
    const HgLp lp = readMiplib("p0201");
    for (int rins = 0; rins < 2; ++rins) {
        SCOPED_TRACE(rins ? "RINS" : "RENS");
        RootFixture f(lp);
        ASSERT_TRUE(f.rootOptimal());
        HgMipSolverData& d = f.data();
        improvedSubMip(f);
        f.options.mip_max_nodes = 1;
        ASSERT_EQ(d.nodeCount, 0);
        if (rins) d.primalHeuristics.RINS(d.rootLpSolution);
        else d.primalHeuristics.RENS();
        EXPECT_EQ(f.solver->maxSubmipLevel, 0);
        EXPECT_EQ(d.nodeCount, 1);
    }
}

// The depth-first finish of a dive ends only when a dive stops at a node
// that is still open; a node limit reached at a closed leaf lets it go on
// to the next open node. Six binaries, min -(1, 1.1, ..., 1.5) x with
// 2 sum x <= 5: every LP point has one column at 0.5, so the first dive
// goes down several levels to an integral leaf, with open siblings above.
// Without strong branching every node of the dive is counted (a child that
// strong branching moves into is evaluated within the branching, uncounted).
TEST(MipNeighbourhood, DepthFirstFinishStopsOnlyAtAnOpenNode) {
    const DenseMip m{"two and a half", 1, {-1, -1.1, -1.2, -1.3, -1.4, -1.5}, std::vector<double>(6, 0.0),
                     std::vector<double>(6, 1.0), {std::vector<double>(6, 2.0)}, {-kInf}, {5},
                     std::vector<int>(6, 1)};
    struct DiveSearch {
        RootFixture f;
        HgSearch search;
        explicit DiveSearch(const DenseMip& m)
            : f(toLp(m)), search(*f.solver, f.data().pseudocost) {
            f.data().pseudocost.overrideMinReliable(0);
            search.setHeuristic(true);
            search.setLpRelaxation(f.data().lpRelaxation.get());
            search.setRootNode();
        }
    };
    // The first dive alone, without limits: how many nodes it evaluates.
    std::int64_t firstDive = 0;
    {
        DiveSearch s(m);
        ASSERT_TRUE(s.f.rootOptimal());
        ASSERT_NE(s.search.dive(), HgSearch::NodeOutcome::Open);
        firstDive = s.search.nodesEvaluated;
        ASSERT_GE(firstDive, 2);
        ASSERT_TRUE(s.search.backtrack());  // an open sibling is left
    }
    // With the limit at the open root nothing more is done; with the limit
    // on the closed leaf of the first dive the next round backtracks and
    // evaluates an open sibling, where the limit then stops the finish.
    struct Case {
        std::int64_t nodeLimit;
        bool goesOn;  // more nodes are evaluated than the limit allows
    };
    for (const Case c : {Case{1, false}, Case{firstDive, true}}) {
        SCOPED_TRACE(c.nodeLimit);
        DiveSearch s(m);
        s.f.options.mip_max_nodes = static_cast<int>(c.nodeLimit);
        HgPrimalHeuristics::finishDepthFirst(s.search, 10);
        if (c.goesOn) EXPECT_GT(s.search.nodesEvaluated, c.nodeLimit);
        else EXPECT_EQ(s.search.nodesEvaluated, c.nodeLimit);
        ASSERT_TRUE(s.search.hasNode());
        EXPECT_EQ(s.search.currentNode().openChildren, 2);
    }
}

TEST(MipNeighbourhood, MiplibRootHeuristicsReportCheckedSolutions) {
    // After the root LP of every miplib3 model: RENS, the reduced-cost
    // sub-MIP and central rounding on fresh set-ups, then RINS around the
    // rounded incumbent. Every improving solution is checked against the
    // original model when it is reported and carries a heuristic source.
    int rens_found = 0, rins_found = 0, submips = 0;
    for (const char* name : kMiplib) {
        SCOPED_TRACE(name);
        const HgLp lp = readMiplib(name);
        for (int which = 0; which < 4; ++which) {
            RootFixture f(lp, 3);
            if (!f.rootOptimal()) continue;
            HgMipSolverData& d = f.data();
            SolutionWatch watch;
            watch.attach(f.callback, lp, *f.solver);
            std::vector<int> allowed;
            if (which == 0) {
                d.primalHeuristics.RENS();
                allowed = {kSolutionSourceSubMip, kSolutionSourceHeuristic, kSolutionSourceSolveLp};
                rens_found += !d.incumbent.empty();
            } else if (which == 1) {
                d.redcostFixing.storeRootReducedCosts(*f.solver, d.lpRelaxation->colDuals(), d.lpRelaxation->objective());
                d.primalHeuristics.reducedCostSubMip();
                allowed = {kSolutionSourceSubMip};
            } else if (which == 2) {
                d.analyticCenter.clear();
                d.analyticCenterReady = false;
                // The centre comes from the interior-point method.
                HgAnalyticCenterTask task(d);
                task.finish();
                EXPECT_TRUE(d.analyticCenterReady);
                d.primalHeuristics.centralRounding();
                allowed = {kSolutionSourceCentralRounding};
            } else {
                d.primalHeuristics.randomizedRounding(d.rootLpSolution);
                if (d.incumbent.empty()) d.primalHeuristics.feasibilityPump();
                if (d.incumbent.empty()) continue;
                const int before = static_cast<int>(watch.sources.size());
                const double ub = d.upperBound;
                d.primalHeuristics.RINS(d.rootLpSolution);
                if (d.upperBound < ub) ++rins_found;
                watch.sources.erase(watch.sources.begin(), watch.sources.begin() + before);
                allowed = {kSolutionSourceSubMip, kSolutionSourceHeuristic, kSolutionSourceSolveLp};
            }
            submips += f.solver->maxSubmipLevel > 0;
            EXPECT_EQ(watch.bad, 0);
            for (int s : watch.sources)
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), s), allowed.end()) << "source " << s;
            if (!d.incumbent.empty()) {
                const Violations v = check(lp, f.solver->solution);
                EXPECT_LE(v.bound, 1e-6);
                EXPECT_LE(v.integrality, 1e-6);
                EXPECT_LE(v.row, 1e-6);
            }
        }
    }
    EXPECT_GT(submips, 0);
    std::printf("RENS found a solution on %d, RINS improved on %d of 12 miplib3 models\n", rens_found, rins_found);
    EXPECT_GE(rens_found, 11);
    EXPECT_GE(rins_found, 10);
}

TEST(MipSubMip, FixedSeedRepeatsNodesAndSolutionsAndSubMipsNest) {
    int deepest = 0;
    for (const char* name : {"p0033", "p0201", "egout"}) {
        SCOPED_TRACE(name);
        const HgLp lp = readMiplib(name);
        std::int64_t nodes = -1;
        std::vector<double> solution;
        for (int run = 0; run < 2; ++run) {
            HgOptions options;
            options.output_flag = false;
            options.random_seed = 11;
            HgCallback callback;
            HgSolution start;
            HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
            SolutionWatch watch;
            watch.attach(callback, lp, solver);
            solver.run();
            EXPECT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
            EXPECT_EQ(watch.bad, 0);
            deepest = std::max(deepest, solver.maxSubmipLevel);
            if (run == 0) {
                nodes = solver.nodeCount;
                solution = solver.solution;
            } else {
                EXPECT_EQ(solver.nodeCount, nodes);
                EXPECT_EQ(solver.solution, solution);
            }
        }
    }
    EXPECT_GE(deepest, 1);
}

// What a sub-MIP's LP work costs the heuristics: its LP iterations scaled by
// the share of the MIP's columns that the sub-MIP keeps after its presolve,
// the MIP's columns counted as the set-up listed them. Two knapsack rows
// over the same eight binaries, repeated over n columns; the sub-MIP leaves
// the first eight free and fixes the rest at 0, either by its own bounds or
// because the MIP's global domain fixed them after the set-up. With n = 2000
// the share is 8/2000, so the few iterations of an eight-column sub-MIP
// count as nothing; with n = 8 nothing is fixed and they count in full.
TEST(MipSubMip, LpWorkIsChargedByTheShareOfColumnsKept) {
    struct Case {
        const char* name;
        int n;
        bool fixGlobally;
        bool charged;
    };
    const std::vector<Case> cases = {
        {"eight free of 2000, fixed by the sub-MIP's bounds", 2000, false, false},
        {"eight free of 2000, fixed in the global domain after set-up", 2000, true, false},
        {"all eight free", 8, false, true},
    };
    const std::vector<double> w1{23, 41, 17, 35, 29, 13, 37, 31}, w2{19, 27, 33, 14, 38, 22, 25, 30};
    const std::vector<double> value{23, 35, 28, 28, 34, 22, 33, 33};
    for (const Case& c : cases) {
        DenseMip m;
        m.name = "kept share";
        m.rows.assign(2, {});
        for (int j = 0; j < c.n; ++j) {
            m.cost.push_back(-value[j % 8]);
            m.lower.push_back(0);
            m.upper.push_back(1);
            m.integer.push_back(1);
            m.rows[0].push_back(w1[j % 8]);
            m.rows[1].push_back(w2[j % 8]);
        }
        m.row_lower = {-kInf, -kInf};
        m.row_upper = {100, 95};
        RootFixture f(toLp(m));
        ASSERT_TRUE(f.rootOptimal()) << c.name;
        HgMipSolverData& d = f.data();
        if (c.fixGlobally) {
            for (int j = 8; j < c.n; ++j) d.domain.changeBound(HgBoundType::kUpper, j, 0.0);
            d.domain.propagate();
            ASSERT_FALSE(d.domain.infeasible());
            d.dropFixedColumns();
            ASSERT_EQ(d.integralColumns.size(), 8u) << c.name;
        }
        std::vector<double> lower = d.domain.col_lower_, upper = d.domain.col_upper_;
        for (int j = 8; j < c.n; ++j) upper[j] = 0;
        HgBasis basis = d.rootLpBasis;
        d.primalHeuristics.lp_iterations = 0;
        EXPECT_TRUE(d.primalHeuristics.solveSubMip(d.presolvedModel, basis, 0.5, lower, upper, 10)) << c.name;
        if (c.charged)
            EXPECT_GT(d.primalHeuristics.lp_iterations, 0) << c.name;
        else
            EXPECT_EQ(d.primalHeuristics.lp_iterations, 0) << c.name;
    }
}
