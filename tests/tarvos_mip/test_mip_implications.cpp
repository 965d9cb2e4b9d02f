// The implication store and the probing of binary columns: storing, replacing
// and cleaning variable bounds, the rebuild for a reduced model, the bounds
// the clique table derives from rows, and probing checked against every
// feasible point of small models that the test enumerates.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

struct Fixture : SetUpMip {
    using SetUpMip::SetUpMip;
    HgImplications& imp() { return data().implications; }
    HgDomain& domain() { return data().domain; }
};

// Columns: 0 binary y, 1 continuous x in [0, 10], 2 continuous z in [-5, 5];
// no row links them, so nothing is derived at set-up.
DenseMip looseModel() {
    return DenseMip{"loose", 1, {0, 0, 0}, {0, 0, -5}, {1, 10, 5}, {{1, 1, 1}}, {-kInf}, {100}, {1, 0, 0}};
}

using VarBound = HgImplications::VarBound;

}  // namespace

TEST(MipImplications, UpperBoundStoredOnlyWhenTighterThanTheGlobalBound) {
    Fixture f(looseModel());
    const double feastol = f.data().feastol;
    struct Case {
        double coef, constant;
        bool stored;
    };
    // minimum = constant + min(coef, 0) against 10 - feastol
    const Case cases[] = {{0.0, 10.0 - feastol, false},
                          {0.0, std::nextafter(10.0 - feastol, 0.0), true},
                          {5.0, 10.0 - feastol, false},
                          {-3.0, 10.0, true},
                          {kInf, 4.0, true},
                          {kInf, 10.0, false}};
    for (const Case& c : cases) {
        f.imp().varUpperBounds[1].clear();
        f.imp().addVarUpperBound(1, 0, c.coef, c.constant);
        const VarBound* vb = f.imp().getVarUpperBound(1, 0);
        EXPECT_EQ(vb != nullptr, c.stored) << c.coef << " " << c.constant;
        if (vb && c.stored) {
            EXPECT_EQ(vb->coef, c.coef);
            EXPECT_EQ(vb->constant, c.constant);
        }
    }
}

TEST(MipImplications, AnEntryIsReplacedOnlyByABoundTighterByMoreThanTheTolerance) {
    Fixture f(looseModel());
    const double feastol = f.data().feastol;
    HgImplications& imp = f.imp();
    imp.addVarUpperBound(1, 0, 2.0, 6.0);  // minimum 6
    imp.addVarUpperBound(1, 0, 1.0, 6.0 - feastol);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->coef, 2.0);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->constant, 6.0);
    imp.addVarUpperBound(1, 0, 1.0, 5.9);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->coef, 1.0);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->constant, 5.9);
    // lower bounds mirror: maximum against lower bound + feastol
    imp.addVarLowerBound(1, 0, 0.0, feastol);
    EXPECT_EQ(imp.getVarLowerBound(1, 0), nullptr);
    imp.addVarLowerBound(1, 0, 3.0, 0.0);  // maximum 3
    imp.addVarLowerBound(1, 0, 2.0, 1.0 + feastol);
    EXPECT_EQ(imp.getVarLowerBound(1, 0)->coef, 3.0);
    imp.addVarLowerBound(1, 0, 4.0, 0.0);
    EXPECT_EQ(imp.getVarLowerBound(1, 0)->coef, 4.0);
    EXPECT_EQ(imp.numVarUpperBounds(1), 1);
    EXPECT_EQ(imp.numVarLowerBounds(1), 1);
}

TEST(MipImplications, PruningClipsDropsAndTightens) {
    Fixture f(looseModel());

    HgImplications& imp = f.imp();
    HgDomain& g = f.domain();
    // +inf coefficient: the bound holds at y = 0 only; a finite upper bound
    // clips it to that bound at y = 1.
    imp.addVarUpperBound(1, 0, kInf, 4.0);
    imp.pruneVarBounds(1);
    ASSERT_NE(imp.getVarUpperBound(1, 0), nullptr);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->coef, 6.0);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->constant, 4.0);
    // with an infinite global upper bound the entry stays as it is
    g.col_upper_[2] = kHgInf;
    imp.addVarUpperBound(2, 0, kInf, 1.0);
    imp.pruneVarBounds(2);
    EXPECT_EQ(imp.getVarUpperBound(2, 0)->coef, kInf);
    g.col_upper_[2] = 5;
    // a negative coefficient whose maximum exceeds the bound: clipped at y = 0
    imp.varUpperBounds[1].clear();
    imp.addVarUpperBound(1, 0, -8.0, 12.0);  // 12 at y = 0, 4 at y = 1
    imp.pruneVarBounds(1);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->constant, 10.0);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->coef, -6.0);
    // an entry that became redundant after the bound dropped is erased
    g.changeBound(HgBoundType::kUpper, 1, 3.5, kHgReasonUnknown);
    imp.pruneVarBounds(1);
    EXPECT_EQ(imp.getVarUpperBound(1, 0), nullptr);
    // a bound below the global bound everywhere lowers the global bound
    imp.addVarUpperBound(1, 0, 1.0, 1.0);  // at most 2
    imp.pruneVarBounds(1);
    EXPECT_EQ(g.col_upper_[1], 2.0);
    ASSERT_NE(imp.getVarUpperBound(1, 0), nullptr);
    EXPECT_EQ(imp.getVarUpperBound(1, 0)->coef, 1.0);
    // lower trees: a bound whose minimum lies below the lower bound is clipped
    imp.addVarLowerBound(2, 0, 7.0, -6.0);  // -6 at y = 0, 1 at y = 1
    imp.pruneVarBounds(2);
    EXPECT_EQ(imp.getVarLowerBound(2, 0)->constant, -5.0);
    EXPECT_EQ(imp.getVarLowerBound(2, 0)->coef, 6.0);
    // a fixed column keeps no bounds
    g.changeBound(HgBoundType::kLower, 2, 5.0, kHgReasonUnknown);
    imp.pruneVarBounds(2);
    EXPECT_EQ(imp.numVarLowerBounds(2), 0);
    EXPECT_EQ(imp.numVarUpperBounds(2), 0);
    EXPECT_FALSE(g.infeasible());
}

TEST(MipImplications, PruningComparesEveryEntryWithTheBoundReadBeforeTheWalk) {
    // two binaries y0, y1 and x in [0, 10]
    DenseMip d{"two", 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 10}, {{1, 1, 1}}, {-kInf}, {100}, {1, 1, 0}};
    Fixture f(d);
    HgImplications& imp = f.imp();
    imp.addVarUpperBound(2, 0, 1.0, 2.0);  // at most 3
    imp.addVarUpperBound(2, 1, 1.0, 4.0);  // at most 5
    imp.pruneVarBounds(2);
    // whichever entry is visited first, both lower the bound read as 10;
    // the global bound ends at the last one applied and both entries stay
    EXPECT_LE(f.domain().col_upper_[2], 5.0);
    EXPECT_EQ(imp.numVarUpperBounds(2), 2);
}

TEST(MipImplications, RebuildKeepsBoundsOfSurvivingColumnsAndDropsTheRest) {
    DenseMip d{"three", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 10, 10}, {{1, 1, 1, 1}}, {-kInf}, {100}, {1, 1, 0, 0}};
    Fixture f(d);
    HgImplications& imp = f.imp();
    imp.addVarUpperBound(2, 0, 2.0, 3.0);
    imp.addVarUpperBound(2, 1, 1.0, 3.0);
    imp.addVarLowerBound(3, 1, 4.0, 0.0);
    imp.substitutions.push_back({3, 0, 2.0, 1.0});
    imp.colSubstituted[3] = 1;
    imp.literalImplications[1].computed = true;
    imp.literalImplications[1].implications.push_back(HgBoundChange{4.0, 2, HgBoundType::kUpper});
    imp.numImplications = 1;
    // identity map: bounds stay, lists and substitutions go
    imp.rebuildForPresolvedModel(4, {0, 1, 2, 3});
    EXPECT_EQ(imp.numVarUpperBounds(2), 2);
    EXPECT_EQ(imp.numVarLowerBounds(3), 1);
    EXPECT_TRUE(imp.substitutions.empty());
    EXPECT_EQ(imp.colSubstituted[3], 0);
    EXPECT_FALSE(imp.implicationsCached(0, true));
    EXPECT_TRUE(imp.getImplications(0, true).empty());
    EXPECT_EQ(imp.numImplications, 0);
    // removing binary 1 drops every bound that uses it
    imp.rebuildForPresolvedModel(4, {0, -1, 2, 3});
    EXPECT_EQ(imp.numVarUpperBounds(2), 1);
    EXPECT_NE(imp.getVarUpperBound(2, 0), nullptr);
    EXPECT_EQ(imp.numVarLowerBounds(3), 0);
    // a column flagged as transformed non-linearly keeps nothing
    const std::vector<std::uint8_t> linear = {1, 1, 0, 1};
    imp.rebuildForPresolvedModel(4, {0, 1, 2, 3}, &linear);
    EXPECT_EQ(imp.numVarUpperBounds(2), 0);
}

TEST(MipImplications, ASubMipTakesOverTheParentsBoundsOnItsBinaries) {
    Fixture parent(looseModel());
    Fixture child(looseModel());
    parent.imp().addVarUpperBound(1, 0, 3.0, 2.0);
    parent.imp().addVarLowerBound(2, 0, 2.0, -1.0);
    // a "bound" on a non-binary column is not carried over
    parent.imp().addVarUpperBound(1, 2, 1.0, 2.0);
    child.imp().transferFromParent(parent.imp());
    ASSERT_NE(child.imp().getVarUpperBound(1, 0), nullptr);
    EXPECT_EQ(child.imp().getVarUpperBound(1, 0)->coef, 3.0);
    ASSERT_NE(child.imp().getVarLowerBound(2, 0), nullptr);
    EXPECT_EQ(child.imp().getVarUpperBound(1, 2), nullptr);
}

TEST(MipImplications, TheCliqueTableHandsRowBoundsToTheStore) {
    // x - 10 y <= 0 with x continuous in [0, 10]: x <= 10 y
    DenseMip d{"vub", 1, {1, -1}, {0, 0}, {10, 1}, {{1, -10}}, {-kInf}, {0}, {0, 1}};
    Fixture f(d, true);
    const VarBound* vb = f.imp().getVarUpperBound(0, 1);
    ASSERT_NE(vb, nullptr);
    EXPECT_DOUBLE_EQ(vb->coef, 10.0);
    EXPECT_DOUBLE_EQ(vb->constant, 0.0);
    // x - 4 y >= 2 with x in [0, 10]: x >= 2 + 4 y
    DenseMip e{"vlb", 1, {1, 1}, {0, 0}, {10, 1}, {{1, -4}}, {2}, {kInf}, {0, 1}};
    Fixture g(e, true);
    const VarBound* lb = g.imp().getVarLowerBound(0, 1);
    ASSERT_NE(lb, nullptr);
    EXPECT_DOUBLE_EQ(lb->coef + lb->constant, 6.0);
    EXPECT_LE(lb->constant, 2.0);
}

// ---------------------------------------------------------------- probing

TEST(MipProbing, BothFixingsFixingAColumnGiveASubstitution) {
    // x - 3c = 2, x integer in [0, 10], c binary
    DenseMip d{"subst", 1, {1, 1}, {0, 0}, {10, 1}, {{1, -3}}, {2}, {2}, {1, 1}};
    Fixture f(d);
    int reductions = 0;
    ASSERT_TRUE(f.imp().probeColumn(1, reductions));
    ASSERT_EQ(f.imp().substitutions.size(), 1u);
    const auto& s = f.imp().substitutions[0];
    EXPECT_EQ(s.substcol, 0);
    EXPECT_EQ(s.staycol, 1);
    EXPECT_EQ(s.scale, 3.0);
    EXPECT_EQ(s.offset, 2.0);
    EXPECT_EQ(reductions, 1);
    // propagation gave [2, 5]; the substitution leaves the bounds alone
    EXPECT_EQ(f.domain().col_lower_[0], 2);
    EXPECT_EQ(f.domain().col_upper_[0], 5);
    // each literal is probed once
    EXPECT_FALSE(f.imp().probeColumn(1, reductions));
}

TEST(MipProbing, BoundsImpliedEitherWayTightenTheGlobalBounds) {
    // x, w integer in [0, 10], c binary. x - 2c <= 4 and x + 2c <= 6 give
    // x <= 6 by propagation but x <= 4 under both fixings; w is 3 under both
    // fixings (w - 7c <= 3, w + 7c >= 3 at c = 0; w + 3c <= 6, w - 3c >= 0
    // at c = 1) though propagation alone only gives [0, 6].
    DenseMip d{"hull", 1, {0, 0, 0}, {0, 0, 0}, {10, 1, 10},
               {{1, -2, 0}, {1, 2, 0}, {0, -7, 1}, {0, 7, 1}, {0, 3, 1}, {0, -3, 1}},
               {-kInf, -kInf, -kInf, 3, -kInf, 0}, {4, 6, 3, kInf, 6, kInf}, {1, 1, 1}};
    Fixture f(d);
    ASSERT_EQ(f.domain().col_upper_[0], 6.0);
    ASSERT_EQ(f.domain().col_upper_[2], 6.0);
    int reductions = 0;
    ASSERT_TRUE(f.imp().probeColumn(1, reductions));
    EXPECT_EQ(f.domain().col_upper_[0], 4.0);
    EXPECT_EQ(f.domain().col_lower_[2], 3.0);
    EXPECT_EQ(f.domain().col_upper_[2], 3.0);
    EXPECT_EQ(reductions, 3);
    EXPECT_TRUE(f.imp().substitutions.empty());
}

TEST(MipProbing, AnInfeasibleFixingFixesTheColumnTheOtherWay) {
    // x >= 2c, y >= 2c, x + y <= 3 with x, y integer in [0, 3]: c = 1 is
    // impossible, which propagation of the rows alone does not see
    DenseMip d{"infeas", 1, {0, 0, -1}, {0, 0, 0}, {3, 3, 1}, {{1, 0, -2}, {0, 1, -2}, {1, 1, 0}},
               {0, 0, -kInf}, {kInf, kInf, 3}, {1, 1, 1}};
    Fixture f(d);
    ASSERT_EQ(f.domain().col_upper_[2], 1.0);
    int reductions = 0;
    EXPECT_TRUE(f.imp().probeColumn(2, reductions));
    EXPECT_FALSE(f.domain().infeasible());
    EXPECT_EQ(f.domain().col_upper_[2], 0.0);
    EXPECT_FALSE(f.imp().implicationsCached(2, true));
    // a [0, 1] column that is continuous is never probed
    DenseMip e{"cont", 1, {0, 0}, {0, 0}, {3, 1}, {{1, -2}}, {0}, {kInf}, {1, 0}};
    Fixture g(e);
    EXPECT_FALSE(g.imp().probeColumn(1, reductions));
}

TEST(MipProbing, AnImpliedBoundOfAnUnboundedColumnIsStoredOnlyFromTheZeroSide) {
    // x - 1e13 c <= 5, x continuous >= 0: propagation leaves the upper bound
    // infinite (the derived bound is huge); c = 0 gives x <= 5
    DenseMip d{"inf", 1, {-1, 0}, {0, 0}, {kInf, 1}, {{1, -1e13}}, {-kInf}, {5}, {0, 1}};
    Fixture f(d);
    ASSERT_EQ(f.domain().col_upper_[0], kInf);
    f.imp().varUpperBounds[0].clear();  // the clique table's copy of the same bound
    int reductions = 0;
    ASSERT_TRUE(f.imp().probeColumn(1, reductions));
    const VarBound* vb = f.imp().getVarUpperBound(0, 1);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->coef, kInf);
    EXPECT_EQ(vb->constant, 5.0);
    ASSERT_EQ(f.imp().getImplications(1, false).size(), 1u);
    EXPECT_EQ(f.imp().getImplications(1, false)[0].boundval, 5.0);
    EXPECT_TRUE(f.imp().getImplications(1, true).empty());
    EXPECT_EQ(f.imp().numImplications, 1);
}

TEST(MipProbing, AnImpliedBinaryFixingBecomesACliqueNotAListEntry) {
    // a + b >= 1 with a, b binary: a = 0 forces b = 1
    DenseMip d{"bin", 1, {1, 1, 0}, {0, 0, 0}, {1, 1, 5}, {{1, 1, 0}, {1, 0, 1}}, {1, -kInf}, {kInf, 5}, {1, 1, 1}};
    Fixture f(d);
    int reductions = 0;
    ASSERT_TRUE(f.imp().probeColumn(0, reductions));
    for (const HgBoundChange& c : f.imp().getImplications(0, false)) EXPECT_NE(c.column, 1);
    // the clique {a = 0, b = 0} is in the table
    using CV = HgCliqueTable::CliqueVar;
    EXPECT_TRUE(f.data().cliqueTable.haveCommonClique(CV(0, 0), CV(1, 0)));
    // the pseudocost record counted the inferences of both fixings
    EXPECT_EQ(f.data().pseudocost.numInferenceObservations(), 2);
    EXPECT_EQ(f.data().pseudocost.numInferencesUp(0), 1);
}

TEST(MipProbing, TheLiftingCallbackGetsRowsMadeRedundantWithSignedSlack) {
    // x + 2c >= 1 and x - 3c >= -2, x integer in [0, 5]. c = 1 gives x >= 1
    // and makes row 0 redundant with slack 1 + 2 - 1; c = 0 gives x >= 1 and
    // makes row 1 redundant with slack 1 + 2
    DenseMip d{"lift", 1, {1, 1}, {0, 0}, {5, 1}, {{1, 2}, {1, -3}}, {1, -2}, {kInf, kInf}, {1, 1}};
    Fixture f(d);
    struct Rec {
        int row, col, val;
        double delta;
    };
    std::vector<Rec> recs;
    f.imp().liftingCallback = [&](int r, int c, int v, double delta) { recs.push_back({r, c, v, delta}); };
    int reductions = 0;
    ASSERT_TRUE(f.imp().probeColumn(1, reductions));
    bool sawUp = false, sawDown = false;
    for (const Rec& r : recs) {
        EXPECT_EQ(r.col, 1);
        if (r.row == 0 && r.val == 1) {
            sawUp = true;
            EXPECT_DOUBLE_EQ(r.delta, -2.0);
        }
        if (r.row == 1 && r.val == 0) {
            sawDown = true;
            EXPECT_DOUBLE_EQ(r.delta, 3.0);
        }
        EXPECT_FALSE(r.row == 0 && r.val == 0);
    }
    EXPECT_TRUE(sawUp);
    EXPECT_TRUE(sawDown);
}

namespace {

// A random pure-integer model: binaries and small general integers.
DenseMip randomBinaryMip(std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    DenseMip d;
    d.name = "rb" + std::to_string(seed);
    const int n = pick(4, 7), m = pick(2, 5);
    for (int j = 0; j < n; ++j) {
        const bool bin = pick(0, 2) != 0;
        const int lo = bin ? 0 : pick(-2, 1);
        d.lower.push_back(lo);
        d.upper.push_back(bin ? 1 : lo + pick(1, 4));
        d.cost.push_back(pick(-5, 5));
        d.integer.push_back(1);
    }
    // sides around a random point keep most models feasible
    std::vector<int> point(n);
    for (int j = 0; j < n; ++j) point[j] = pick(static_cast<int>(d.lower[j]), static_cast<int>(d.upper[j]));
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n);
        double act = 0;
        for (int j = 0; j < n; ++j) {
            row[j] = pick(0, 1) ? pick(-5, 5) : 0;
            act += row[j] * point[j];
        }
        d.rows.push_back(row);
        const int kind = pick(0, 6);
        const double lo = act - pick(0, 3), up = act + pick(0, 3);
        d.row_lower.push_back(kind <= 2 ? -kInf : kind == 6 ? act : lo);
        d.row_upper.push_back(kind >= 3 && kind <= 4 ? kInf : kind == 6 ? act : up);
    }
    return d;
}

}  // namespace

TEST(MipProbing, EverythingProbingLearnsHoldsAtEveryFeasiblePoint) {
    int probedModels = 0, implicationsSeen = 0, boundsSeen = 0, substitutionsSeen = 0;
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        const DenseMip d = randomBinaryMip(seed);
        std::vector<std::vector<double>> points;
        forEachFeasiblePoint(d, [&](const std::vector<double>& x, double) { points.push_back(x); });
        Fixture f(d);
        HgMipSolverData& data = f.data();
        if (data.domain.infeasible()) {
            EXPECT_TRUE(points.empty()) << d.name;
            continue;
        }
        const int n = static_cast<int>(d.cost.size());
        int reductions = 0;
        for (int c = 0; c < n && !data.domain.infeasible(); ++c) f.imp().probeColumn(c, reductions);
        if (data.domain.infeasible()) {
            EXPECT_TRUE(points.empty()) << d.name << ": probing proved infeasibility of a feasible model";
            continue;
        }
        ++probedModels;
        const double tol = 1e-6;
        for (const auto& x : points) {
            for (int j = 0; j < n; ++j) {
                ASSERT_GE(x[j], data.domain.col_lower_[j] - tol) << d.name << " col " << j;
                ASSERT_LE(x[j], data.domain.col_upper_[j] + tol) << d.name << " col " << j;
            }
            for (int c = 0; c < n; ++c)
                for (int v = 0; v < 2; ++v) {
                    if (!f.imp().implicationsCached(c, v) || x[c] != v) continue;
                    for (const HgBoundChange& b : f.imp().getImplications(c, v)) {
                        if (b.boundtype == HgBoundType::kUpper)
                            ASSERT_LE(x[b.column], b.boundval + tol) << d.name;
                        else
                            ASSERT_GE(x[b.column], b.boundval - tol) << d.name;
                    }
                }
            for (int j = 0; j < n; ++j) {
                f.imp().forEachVarUpperBound(j, [&](int y, const VarBound& vb) {
                    if (std::isinf(vb.coef) && x[y] != 0) return;
                    const double rhs = std::isinf(vb.coef) ? vb.constant : vb.coef * x[y] + vb.constant;
                    EXPECT_LE(x[j], rhs + tol) << d.name << " vub of " << j << " on " << y;
                });
                f.imp().forEachVarLowerBound(j, [&](int y, const VarBound& vb) {
                    if (std::isinf(vb.coef) && x[y] != 0) return;
                    const double rhs = std::isinf(vb.coef) ? vb.constant : vb.coef * x[y] + vb.constant;
                    EXPECT_GE(x[j], rhs - tol) << d.name << " vlb of " << j << " on " << y;
                });
            }
            for (const auto& s : f.imp().substitutions)
                ASSERT_NEAR(x[s.substcol], s.scale * x[s.staycol] + s.offset, tol) << d.name;
            // cliques: at most one true literal
            const HgCliqueTable& t = data.cliqueTable;
            for (const auto& rec : t.records()) {
                if (rec.firstPos == -1) continue;
                int trueCount = 0;
                for (int k = rec.firstPos; k < rec.endPos; ++k) {
                    const auto lit = t.pool()[k];
                    trueCount += x[lit.col] == lit.val;
                }
                ASSERT_LE(trueCount, 1) << d.name;
            }
        }
        for (int c = 0; c < n; ++c)
            for (int v = 0; v < 2; ++v) implicationsSeen += static_cast<int>(f.imp().getImplications(c, v).size());
        for (int j = 0; j < n; ++j) boundsSeen += f.imp().numVarUpperBounds(j) + f.imp().numVarLowerBounds(j);
        substitutionsSeen += static_cast<int>(f.imp().substitutions.size());
    }
    std::printf("%d models probed: %d implications, %d variable bounds, %d substitutions\n", probedModels,
                implicationsSeen, boundsSeen, substitutionsSeen);
    // the models are varied enough to exercise every kind of result
    EXPECT_GT(probedModels, 100);
    EXPECT_GT(implicationsSeen, 50);
    EXPECT_GT(boundsSeen, 50);
    EXPECT_GT(substitutionsSeen, 0);
}

namespace {

struct RecordedCut {
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs;
    bool conflict;
};

void recordCut(void* context, const HgMipSolver&, const int* inds, const double* vals, int length, double rhs,
               bool conflict) {
    static_cast<std::vector<RecordedCut>*>(context)->push_back(
        RecordedCut{std::vector<int>(inds, inds + length), std::vector<double>(vals, vals + length), rhs, conflict});
}

}  // namespace

TEST(MipImpliedBounds, CutsAreValidViolatedAndFoundOnRandomModels) {
    int cutsFound = 0, modelsWithFractionalBinaries = 0;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const DenseMip d = randomBinaryMip(seed);
        std::vector<std::vector<double>> points;
        forEachFeasiblePoint(d, [&](const std::vector<double>& x, double) { points.push_back(x); });
        std::vector<RecordedCut> cuts;
        hg_cut_access::setCutObserver(recordCut, &cuts);
        Fixture f(d);
        HgMipSolverData& data = f.data();
        if (data.domain.infeasible()) {
            hg_cut_access::setCutObserver(nullptr, nullptr);
            continue;
        }
        if (data.lpRelaxation->resolveForDomain(&data.domain) != HgLpRelaxation::Status::kOptimal) {
            hg_cut_access::setCutObserver(nullptr, nullptr);
            continue;
        }
        const std::vector<double> x = data.lpRelaxation->colValues();
        bool fractionalBinary = false;
        for (const auto& fc : data.lpRelaxation->fractionalColumns())
            fractionalBinary = fractionalBinary || (data.domain.col_lower_[fc.first] == 0.0 &&
                                                    data.domain.col_upper_[fc.first] == 1.0);
        modelsWithFractionalBinaries += fractionalBinary;
        cuts.clear();
        f.imp().separateImpliedBounds(*data.lpRelaxation, x, data.cutPool, data.feastol);
        hg_cut_access::setCutObserver(nullptr, nullptr);
        if (data.domain.infeasible()) {
            EXPECT_TRUE(points.empty()) << d.name;
            continue;
        }
        for (const RecordedCut& c : cuts) {
            ASSERT_EQ(c.inds.size(), 2u);
            double act = 0;
            for (std::size_t k = 0; k < 2; ++k) act += c.vals[k] * x[c.inds[k]];
            EXPECT_GT(act - c.rhs, data.feastol) << d.name << ": a cut the LP point does not violate";
            for (const auto& p : points) {
                double v = 0;
                for (std::size_t k = 0; k < 2; ++k) v += c.vals[k] * p[c.inds[k]];
                EXPECT_LE(v, c.rhs + 1e-6) << d.name << ": a cut removes a feasible point";
            }
            EXPECT_FALSE(c.conflict);
        }
        cutsFound += static_cast<int>(cuts.size());
    }
    std::printf("%d models with fractional binaries, %d implied-bound cuts\n", modelsWithFractionalBinaries,
                cutsFound);
    EXPECT_GT(modelsWithFractionalBinaries, 50);
    EXPECT_GT(cutsFound, 10);
}

TEST(MipImplications, AColumnTransformRewritesWhatNamesTheColumn) {
    // y0 binary, x1 in [0, 10], z2 in [-5, 5]; x1 = -2 x1' + 4 (so x1' = (4 - x1) / 2)
    Fixture f(looseModel());
    HgImplications& imp = f.imp();
    imp.addVarUpperBound(1, 0, 3.0, 2.0);  // x1 <= 3 y + 2  ->  x1' >= -1.5 y + 1
    imp.addVarLowerBound(1, 0, 1.0, 1.0);  // x1 >= y + 1    ->  x1' <= -0.5 y + 1.5
    imp.literalImplications[1].computed = true;
    imp.literalImplications[1].implications = {HgBoundChange{5.0, 1, HgBoundType::kUpper},
                                               HgBoundChange{-1.0, 2, HgBoundType::kUpper}};
    imp.colInImplications[1] = imp.colInImplications[2] = 1;
    imp.substitutions.push_back({1, 0, 6.0, 2.0});  // x1 = 6 y + 2  ->  x1' = -3 y + 1
    imp.applyColumnTransform(1, -2.0, 4.0);
    const VarBound* lb = imp.getVarLowerBound(1, 0);
    const VarBound* ub = imp.getVarUpperBound(1, 0);
    ASSERT_NE(lb, nullptr);
    ASSERT_NE(ub, nullptr);
    EXPECT_DOUBLE_EQ(lb->coef, -1.5);
    EXPECT_DOUBLE_EQ(lb->constant, 1.0);
    EXPECT_DOUBLE_EQ(ub->coef, -0.5);
    EXPECT_DOUBLE_EQ(ub->constant, 1.5);
    // x1 <= 5 becomes x1' >= -0.5; the list stays sorted by column
    const auto& list = imp.getImplications(0, true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].column, 1);
    EXPECT_EQ(list[0].boundtype, HgBoundType::kLower);
    EXPECT_DOUBLE_EQ(list[0].boundval, -0.5);
    EXPECT_EQ(list[1].column, 2);
    EXPECT_DOUBLE_EQ(imp.substitutions[0].scale, -3.0);
    EXPECT_DOUBLE_EQ(imp.substitutions[0].offset, 1.0);
    // a shifted binary key: z2 <= 4 y0 - 3 with y0 = y0' + 1 gives z2 <= 4 y0' + 1
    imp.addVarUpperBound(2, 0, 4.0, -3.0);
    imp.applyColumnTransform(0, 1.0, 1.0);
    ASSERT_NE(imp.getVarUpperBound(2, 0), nullptr);
    EXPECT_DOUBLE_EQ(imp.getVarUpperBound(2, 0)->coef, 4.0);
    EXPECT_DOUBLE_EQ(imp.getVarUpperBound(2, 0)->constant, 1.0);
}
