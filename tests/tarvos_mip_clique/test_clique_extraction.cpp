// Cliques from cuts and from the objective cutoff, inside a set-up MIP: on
// small binary models whose feasible points the test enumerates, every clique
// the table holds after the objective cutoff at a limit has at most one true
// literal in each feasible point at or below that limit, and the bounds it
// tightened hold there; cut rows of hand-computed outcomes; the work limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;
using CV = HgCliqueTable::CliqueVar;

namespace {

struct Fixture : SetUpMip {
    using SetUpMip::SetUpMip;
    HgCliqueTable& table() { return solver->mipdata_->cliqueTable; }
    HgDomain& domain() { return solver->mipdata_->domain; }
    const HgLp& model() { return *solver->model; }
};

std::vector<std::vector<double>> feasiblePoints(const HgLp& lp) {
    std::vector<std::vector<double>> pts;
    const int n = lp.num_col_;
    std::vector<double> x(n);
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
        const Violations v = check(lp, x);
        if (v.bound <= 1e-9 && v.row <= 1e-9) pts.push_back(x);
    }
    return pts;
}

bool literalTrue(CV v, const std::vector<double>& x) { return (x[v.col] > 0.5) == (v.val == 1); }

// Returns the number of live cliques checked.
int expectCliquesHold(const HgCliqueTable& t, const std::vector<std::vector<double>>& pts) {
    int live = 0;
    for (const auto& rec : t.records()) {
        if (rec.firstPos == -1) continue;
        ++live;
        for (const auto& x : pts) {
            int ntrue = 0;
            for (int k = rec.firstPos; k < rec.endPos; ++k) ntrue += literalTrue(t.pool()[k], x);
            EXPECT_LE(ntrue, 1);
        }
    }
    return live;
}

std::vector<std::vector<CV>> liveCliques(const HgCliqueTable& t) {
    std::vector<std::vector<CV>> out;
    for (const auto& rec : t.records()) {
        if (rec.firstPos == -1) continue;
        std::vector<CV> c(t.pool().begin() + rec.firstPos, t.pool().begin() + rec.endPos);
        std::sort(c.begin(), c.end(), [](CV a, CV b) { return a.index() < b.index(); });
        out.push_back(c);
    }
    return out;
}

DenseMip binaryModel(std::vector<double> cost, std::vector<std::vector<double>> rows, std::vector<double> upper) {
    DenseMip d;
    d.name = "cliques";
    const int n = static_cast<int>(cost.size());
    d.cost = std::move(cost);
    d.lower.assign(n, 0);
    d.upper.assign(n, 1);
    d.integer.assign(n, 1);
    d.rows = std::move(rows);
    d.row_lower.assign(d.rows.size(), -kInf);
    d.row_upper = std::move(upper);
    return d;
}

DenseMip randomModel(std::mt19937& rng, int n, int m) {
    std::vector<double> cost(n);
    for (auto& c : cost) c = static_cast<double>(static_cast<int>(rng() % 13) - 4);
    std::vector<std::vector<double>> rows;
    std::vector<double> upper;
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        const bool packing = rng() % 3 == 0;
        const int len = 2 + static_cast<int>(rng() % 4);
        for (int k = 0; k < len; ++k) row[rng() % n] = packing ? 1.0 : static_cast<double>(1 + rng() % 5);
        double act = 0;
        for (double a : row) act += a;
        rows.push_back(row);
        upper.push_back(packing ? 1.0 : std::max(1.0, std::floor(act * 0.5)));
    }
    DenseMip d = binaryModel(cost, rows, upper);
    // a third of the models maximise, so the cutoff row carries negative costs
    if (rng() % 3 == 0) d.sense = -1;
    return d;
}

double objectiveOf(const HgLp& model, const std::vector<double>& x) {
    double v = 0;
    for (int j = 0; j < model.num_col_; ++j) v += model.col_cost_[j] * x[j];
    return v;
}

}  // namespace

TEST(CliqueExtraction, ObjectiveCutoffOnEnumeratedModels) {
    std::mt19937 rng(907);
    int extracted = 0, modelsTried = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 6 + static_cast<int>(rng() % 5);
        const DenseMip d = randomModel(rng, n, 2 + static_cast<int>(rng() % 4));
        const HgLp lp = toLp(d);
        const auto pts = feasiblePoints(lp);
        if (pts.size() < 3) continue;
        Fixture f(d);
        if (f.domain().infeasible() || !f.domain().objectivePropagator().isActive()) continue;
        ASSERT_EQ(f.model().num_col_, n);
        // the working model minimises; its objective decides what is below the limit
        std::vector<double> objs;
        for (const auto& x : pts) objs.push_back(objectiveOf(f.model(), x));
        std::vector<double> sorted = objs;
        std::sort(sorted.begin(), sorted.end());
        const double limit = sorted[rng() % std::max<std::size_t>(1, sorted.size() / 2)];
        std::vector<std::vector<double>> below;
        for (std::size_t p = 0; p < pts.size(); ++p)
            if (objs[p] <= limit + 1e-9) below.push_back(pts[p]);
        ++modelsTried;
        const int before = f.table().numCliques();
        f.data().upperLimit = limit;
        f.table().extractCliquesFromObjective(*f.solver);
        ASSERT_FALSE(f.domain().infeasible()) << "points at the limit exist";
        extracted += f.table().numCliques() - before;
        expectCliquesHold(f.table(), below);
        for (int j = 0; j < n; ++j)
            for (const auto& x : below) {
                EXPECT_GE(x[j], f.domain().col_lower_[j]);
                EXPECT_LE(x[j], f.domain().col_upper_[j]);
            }
        // a lower limit later on: the new cliques hold for the fewer points
        if (sorted.front() < limit) {
            const double tighter = sorted.front();
            std::vector<std::vector<double>> fewer;
            for (std::size_t p = 0; p < pts.size(); ++p)
                if (objs[p] <= tighter + 1e-9) fewer.push_back(pts[p]);
            f.data().upperLimit = tighter;
            f.table().extractCliquesFromObjective(*f.solver);
            ASSERT_FALSE(f.domain().infeasible());
            expectCliquesHold(f.table(), fewer);
        }
    }
    EXPECT_GT(modelsTried, 30);
    EXPECT_GT(extracted, 20) << "the cutoff must produce cliques on these models";
}

TEST(CliqueExtraction, ObjectiveCutoffRegistersConflictingPrefixes) {
    // 8a + 6b + 3c with a redundant row, limit 10: {a, c} then {a, b}
    Fixture f(binaryModel({8, 6, 3}, {{1, 1, 1}}, {3}));
    ASSERT_TRUE(f.domain().objectivePropagator().isActive());
    ASSERT_EQ(f.table().numCliques(), 0);
    // without a finite limit nothing is extracted
    f.table().extractCliquesFromObjective(*f.solver);
    EXPECT_EQ(f.table().numCliques(), 0);
    f.data().upperLimit = 10;
    f.table().extractCliquesFromObjective(*f.solver);
    const auto cl = liveCliques(f.table());
    ASSERT_EQ(cl.size(), 2u);
    EXPECT_EQ(cl[0], (std::vector<CV>{CV(0, 1), CV(2, 1)}));
    EXPECT_EQ(cl[1], (std::vector<CV>{CV(0, 1), CV(1, 1)}));
    EXPECT_FALSE(f.domain().infeasible());
}

TEST(CliqueExtraction, ObjectiveCutoffNeedsTwoFreeBinariesAndABoundedObjective) {
    {
        // one binary with a cost: nothing, whatever the limit
        Fixture f(binaryModel({8, 0, 0}, {{1, 1, 1}}, {3}));
        f.data().upperLimit = 1;
        f.table().extractCliquesFromObjective(*f.solver);
        EXPECT_EQ(f.table().numCliques(), 0);
    }
    {
        // a cost column without a lower bound: the objective is unbounded below
        DenseMip d = binaryModel({8, 6, -1}, {{1, 1, 1}}, {3});
        d.lower[2] = -kInf;
        d.upper[2] = 5;
        d.integer[2] = 0;
        Fixture f(d);
        f.data().upperLimit = 4;
        f.table().extractCliquesFromObjective(*f.solver);
        EXPECT_EQ(f.table().numCliques(), 0);
    }
    {
        // a fixed binary leaves one free one
        DenseMip d = binaryModel({8, 6, 0}, {{1, 1, 1}}, {3});
        d.lower[1] = 1;
        Fixture f(d);
        f.data().upperLimit = 13;
        f.table().extractCliquesFromObjective(*f.solver);
        EXPECT_EQ(f.table().numCliques(), 0);
    }
}

// Cut rows with hand-computed outcomes over the model's columns 0-2
// (binaries) and 3 (integer in [0, 5]).
TEST(CliqueExtraction, CutRowsOfKnownOutcome) {
    struct Case {
        const char* name;
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs;
        std::vector<std::vector<CV>> cliques;
        double yUpper;
        int yVarUpperBounds;  // variable upper bounds recorded for column 3
    };
    const std::vector<Case> cases = {
        {"two prefixes", {0, 1, 2}, {4, 3, 2}, 5, {{CV(0, 1), CV(2, 1)}, {CV(0, 1), CV(1, 1)}}, 5, 0},
        {"negated literals", {0, 1, 2}, {-3, -3, -3}, -6, {{CV(0, 0), CV(1, 0), CV(2, 0)}}, 5, 0},
        // y <= 3 - 2 x0 and y <= 3 - 2 x1
        {"integer bound and pair", {0, 1, 3}, {2, 2, 1}, 3, {{CV(0, 1), CV(1, 1)}}, 3, 2},
        // fewer than two binaries: the bound of y and nothing else
        {"one binary", {0, 3}, {2, 1}, 2, {}, 2, 0},
        {"no conflict", {0, 1, 2}, {1, 1, 1}, 2, {}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DenseMip d = binaryModel({1, 1, 1, 1}, {{1, 1, 1, 1}}, {8});
        d.upper[3] = 5;
        Fixture f(d);
        ASSERT_EQ(f.table().numCliques(), 0);
        f.table().extractCliquesFromRow(f.domain(), f.model(), c.inds.data(), c.vals.data(),
                                        static_cast<int>(c.inds.size()), c.rhs, f.data().feastol);
        EXPECT_FALSE(f.domain().infeasible());
        EXPECT_EQ(liveCliques(f.table()), c.cliques);
        EXPECT_EQ(f.domain().col_upper_[3], c.yUpper);
        EXPECT_EQ(f.data().implications.numVarUpperBounds(3), c.yVarUpperBounds);
    }
}

// Variable bounds of a cut row: with binaries of weights 6, 3 and 1 under a
// slack of 10, a true binary of weight a leaves a continuous entry of
// coefficient 1 the bound 10 - a above its lower bound 0, and one of
// coefficient -1 the bound a above 0. Each entry is bounded by exactly the
// binaries whose bound beats its own range: all three, the heavier two, the
// heaviest alone, or none.
TEST(CliqueExtraction, CutRowVariableBoundsPerBinary) {
    // columns 0-2 binary; 3-5 continuous with coefficient 1 and upper bounds
    // 10, 6.5 and 3; 6-8 continuous in [0, 10], [0, 10] and [0, 10] with
    // coefficient -1 and lower bounds 0, 4 and 7 in the second case
    struct Case {
        const char* name;
        std::vector<double> lower, upper;
        std::vector<int> upperBounds;  // recorded for columns 3-5
        std::vector<int> lowerBounds;  // recorded for columns 6-8
    };
    const std::vector<Case> cases = {
        {"upper ranges", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 10, 6.5, 3, 10, 10, 10}, {3, 1, 0}, {3, 3, 3}},
        {"lower ranges", {0, 0, 0, 0, 0, 0, 0, 4, 7}, {1, 1, 1, 8, 8, 8, 10, 10, 10}, {2, 2, 2}, {3, 1, 0}},
    };
    const std::vector<int> inds = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> vals = {6, 3, 1, 1, 1, 1, -1, -1, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a loose model row over every column
        const DenseMip d{"vbounds", 1, std::vector<double>(9, 1.0), c.lower, c.upper,
                         {std::vector<double>(9, 1.0)}, {-kInf}, {100}, {1, 1, 1, 0, 0, 0, 0, 0, 0}};
        Fixture f(d);
        // the minimum activity is -30 and the right-hand side -20: slack 10
        f.table().extractCliquesFromRow(f.domain(), f.model(), inds.data(), vals.data(), 9, -20.0, f.data().feastol);
        ASSERT_FALSE(f.domain().infeasible());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.data().implications.numVarUpperBounds(3 + k), c.upperBounds[k]) << "column " << 3 + k;
            EXPECT_EQ(f.data().implications.numVarLowerBounds(6 + k), c.lowerBounds[k]) << "column " << 6 + k;
        }
    }
}

TEST(CliqueExtraction, CutRowsRespectTheWorkLimits) {
    DenseMip d = binaryModel({1, 1, 1, 1}, {{1, 1, 1, 1}}, {8});
    d.upper[3] = 5;
    const std::vector<int> inds = {0, 1, 3};
    const std::vector<double> vals = {2, 2, 1};
    {
        // an infinite bound that the minimum activity needs: nothing at all
        DenseMip u = d;
        u.lower[3] = -kInf;
        Fixture f(u);
        f.table().extractCliquesFromRow(f.domain(), f.model(), inds.data(), vals.data(), 3, 3.0, f.data().feastol);
        EXPECT_EQ(f.table().numCliques(), 0);
        EXPECT_EQ(f.domain().col_upper_[3], 5);
    }
    {
        // the table at its member limit: the cut is ignored, bounds included
        Fixture f(d);
        f.table().setMemberLimit(0);
        f.table().extractCliquesFromRow(f.domain(), f.model(), inds.data(), vals.data(), 3, 3.0, f.data().feastol);
        EXPECT_EQ(f.table().numCliques(), 0);
        EXPECT_EQ(f.domain().col_upper_[3], 5);
    }
    {
        // setup recorded the member count the per-call cap is measured from
        Fixture f(d);
        EXPECT_EQ(f.table().setupMembers(), f.table().numEntries());
        CV pair[2] = {CV(1, 0), CV(2, 0)};
        f.table().registerClique(f.domain(), pair, 2);
        f.table().markSetupMembers();
        EXPECT_EQ(f.table().setupMembers(), 2);
        f.table().extractCliquesFromRow(f.domain(), f.model(), inds.data(), vals.data(), 3, 3.0, f.data().feastol);
        EXPECT_EQ(f.table().numCliques(), 2);
    }
    {
        // 20 binaries of weight 10 and 30 of weight 1 under capacity 10.5:
        // each light one conflicts with all heavy ones, 30 cliques of 21
        // members, but one cut may add only about 10 members per binary
        const int heavy = 20, light = 30, n = heavy + light;
        DenseMip w = binaryModel(std::vector<double>(n, 1.0), {std::vector<double>(n, 1.0)}, {double(n)});
        Fixture f(w);
        std::vector<int> cind(n);
        std::vector<double> cval(n);
        for (int j = 0; j < n; ++j) {
            cind[j] = j;
            cval[j] = j < heavy ? 10.0 : 1.0;
        }
        const int before = f.table().numEntries();
        f.table().extractCliquesFromRow(f.domain(), f.model(), cind.data(), cval.data(), n, 10.5, f.data().feastol);
        const int added = f.table().numEntries() - before;
        EXPECT_GE(added, 10 * n);
        EXPECT_LT(added, 10 * n + heavy + 1 + 1);
        EXPECT_LT(f.table().numCliques(), light);
    }
}

// Cuts that are valid for every feasible point of random models give
// cliques and bounds that hold in every feasible point.
TEST(CliqueExtraction, ValidCutsOnEnumeratedModels) {
    std::mt19937 rng(31);
    int extracted = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 6 + static_cast<int>(rng() % 4);
        const DenseMip d = randomModel(rng, n, 2 + static_cast<int>(rng() % 3));
        const auto pts = feasiblePoints(toLp(d));
        if (pts.empty()) continue;
        Fixture f(d);
        if (f.domain().infeasible()) continue;
        // a table of its own, so that only the cuts' cliques are in it
        HgCliqueTable table(n);
        HgDomain dom = f.domain();
        for (int rep = 0; rep < 4; ++rep) {
            // an aggregation of two model rows with a few random terms, some
            // columns complemented by a negative coefficient
            std::vector<double> dense(n, 0.0);
            const auto& r1 = d.rows[rng() % d.rows.size()];
            const auto& r2 = d.rows[rng() % d.rows.size()];
            const double l1 = 1 + static_cast<double>(rng() % 3), l2 = static_cast<double>(rng() % 3);
            for (int j = 0; j < n; ++j) dense[j] = l1 * r1[j] + l2 * r2[j];
            for (int k = 0; k < 2; ++k) dense[rng() % n] -= static_cast<double>(1 + rng() % 4);
            std::vector<int> inds;
            std::vector<double> vals;
            for (int j = 0; j < n; ++j)
                if (dense[j] != 0) {
                    inds.push_back(j);
                    vals.push_back(dense[j]);
                }
            if (inds.size() < 2) continue;
            // the tightest right-hand side over the feasible points
            double rhs = -kInf;
            for (const auto& x : pts) {
                double ax = 0;
                for (std::size_t k = 0; k < inds.size(); ++k) ax += vals[k] * x[inds[k]];
                rhs = std::max(rhs, ax);
            }
            table.extractCliquesFromRow(dom, f.model(), inds.data(), vals.data(), static_cast<int>(inds.size()),
                                        rhs, f.data().feastol);
            ASSERT_FALSE(dom.infeasible());
        }
        extracted += expectCliquesHold(table, pts);
        for (int j = 0; j < n; ++j)
            for (const auto& x : pts) {
                EXPECT_GE(x[j], dom.col_lower_[j]);
                EXPECT_LE(x[j], dom.col_upper_[j]);
            }
    }
    EXPECT_GT(extracted, 20);
}

// With presolve off the setup does not read cliques off the rows: that is
// the work of presolve's probing, so the table starts empty.
TEST(CliqueExtraction, SetupWithPresolveOffReadsNoRows) {
    DenseMip d;
    d.name = "packing";
    d.cost = {-1, -2, -3};
    d.lower.assign(3, 0);
    d.upper.assign(3, 1);
    d.integer.assign(3, 1);
    d.rows = {{1, 1, 1}};
    d.row_lower = {-kHgInf};
    d.row_upper = {1};
    Fixture f(d);
    EXPECT_EQ(f.table().numCliques(), 0);
}
