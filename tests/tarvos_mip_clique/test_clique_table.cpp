// The clique table on small binary models whose feasible points the test
// enumerates: cliques from rows, separation and merging hold in every feasible
// point, fixings and substitutions hold there, partitions are partitions into
// cliques, clique cuts are valid and violated; the weighted clique search
// against brute force; the store's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tarvos/base/hg_scheduler.h"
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
};

// All feasible 0/1 points of a pure binary model.
std::vector<std::vector<double>> feasiblePoints(const HgLp& lp) {
    std::vector<std::vector<double>> pts;
    int n = lp.num_col_;
    std::vector<double> x(n);
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
        { Violations v = check(lp, x); if (v.bound <= 1e-9 && v.row <= 1e-9) pts.push_back(x); }
    }
    return pts;
}

bool literalTrue(CV v, const std::vector<double>& x) { return (x[v.col] > 0.5) == (v.val == 1); }

// Every stored clique has at most one true literal (exactly one when it is
// an equality) in every feasible point.
void expectCliquesHold(const HgCliqueTable& t, const std::vector<std::vector<double>>& pts) {
    for (const auto& rec : t.records()) {
        if (rec.firstPos == -1) continue;
        EXPECT_GE(rec.size(), 2);
        for (const auto& x : pts) {
            int ntrue = 0;
            for (int k = rec.firstPos; k < rec.endPos; ++k) ntrue += literalTrue(t.pool()[k], x);
            EXPECT_LE(ntrue, 1);
            if (rec.isEquality && rec.falseCount == 0) {
                EXPECT_EQ(ntrue, 1);
            }
        }
    }
}

// x0 + x1 <= 1 and (1 - x0) + (1 - x1) <= 1 make x1 the negation of x0:
// the table replaces column 1 by the literal (0, 0).
void replaceColumnOneByNotZero(HgCliqueTable& t, HgDomain& dom) {
    CV p[2] = {CV(0, 1), CV(1, 1)};
    t.registerClique(dom, p, 2, false, INT_MAX);
    CV q[2] = {CV(0, 0), CV(1, 0)};
    t.registerClique(dom, q, 2, false, INT_MAX);
}

DenseMip randomBinaryModel(std::mt19937& rng, int n, int m) {
    DenseMip d;
    d.name = "rand";
    d.cost.resize(n);
    for (auto& c : d.cost) c = static_cast<double>(static_cast<int>(rng() % 11) - 5);
    d.lower.assign(n, 0);
    d.upper.assign(n, 1);
    d.integer.assign(n, 1);
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        int kind = static_cast<int>(rng() % 3);
        int len = 2 + static_cast<int>(rng() % 4);
        double act = 0;
        for (int k = 0; k < len; ++k) {
            int j = static_cast<int>(rng() % n);
            double a = kind == 0 ? 1.0 : static_cast<double>(1 + rng() % 6);
            if (kind == 2 && rng() % 3 == 0) a = -a;
            row[j] = a;
        }
        for (double a : row) act += std::max(a, 0.0);
        d.rows.push_back(row);
        if (kind == 0) {
            d.row_lower.push_back(rng() % 4 == 0 ? 1.0 : -kInf);
            d.row_upper.push_back(1.0);
        } else {
            d.row_lower.push_back(-kInf);
            d.row_upper.push_back(std::max(1.0, std::floor(act * 0.45)));
        }
    }
    return d;
}

TEST(CliqueTable, EnumeratedModelsRowsSeparationMergingPartition) {
    std::mt19937 rng(4242);
    int modelsWithCliques = 0, cutsSeen = 0, cutoffCliques = 0;
    for (int trial = 0; trial < 60; ++trial) {
        int n = 6 + static_cast<int>(rng() % 6);
        DenseMip d = randomBinaryModel(rng, n, 3 + static_cast<int>(rng() % 5));
        HgLp lp = toLp(d);
        auto pts = feasiblePoints(lp);
        if (pts.empty()) continue;
        Fixture f(d);
        HgDomain dom = f.data().domain;
        ASSERT_EQ(f.model().num_col_, n);
        HgCliqueTable t(n);
        t.extractCliquesFromModel(dom, f.model(), f.data().rowStart, f.data().rowIndex, f.data().rowValue, 1e-6);
        ASSERT_FALSE(dom.infeasible()) << "a feasible model was declared infeasible";
        if (t.numCliques() > 0) ++modelsWithCliques;
        expectCliquesHold(t, pts);
        // fixings hold in every feasible point
        for (int j = 0; j < n; ++j)
            for (const auto& x : pts) {
                EXPECT_GE(x[j], dom.col_lower_[j]);
                EXPECT_LE(x[j], dom.col_upper_[j]);
            }
        // substitutions hold in every feasible point
        for (const auto& r : t.columnReplacements())
            for (const auto& x : pts) EXPECT_EQ(x[r.column] > 0.5, literalTrue(r.literal, x));
        // partitions are partitions into cliques
        std::vector<CV> lits;
        for (int j = 0; j < n; ++j)
            if (!dom.isFixed(j) && !t.isReplaced(j)) lits.push_back(CV(j, rng() % 2));
        std::vector<int> starts;
        auto sorted = lits;
        t.partitionIntoCliques(d.cost, lits, starts);
        ASSERT_EQ(starts.front(), 0);
        ASSERT_EQ(starts.back(), static_cast<int>(lits.size()));
        auto after = lits;
        auto byIndex = [](CV a, CV b) { return a.index() < b.index(); };
        std::sort(after.begin(), after.end(), byIndex);
        std::sort(sorted.begin(), sorted.end(), byIndex);
        EXPECT_TRUE(after == sorted);
        for (std::size_t b = 0; b + 1 < starts.size(); ++b)
            for (int i = starts[b]; i < starts[b + 1]; ++i)
                for (int k = i + 1; k < starts[b + 1]; ++k) EXPECT_TRUE(t.haveCommonClique(lits[i], lits[k]));
        // clique cuts: valid in every feasible point and violated by the point
        for (int rep = 0; rep < 5; ++rep) {
            std::vector<double> sol(n);
            for (int j = 0; j < n; ++j) sol[j] = dom.isFixed(j) ? dom.col_lower_[j] : (rng() % 4) / 4.0 + 0.25 * (rng() % 2);
            std::vector<HgCliqueTable::CliqueCut> cuts;
            t.separateCliqueCuts(dom, sol, cuts, 1e-6);
            ASSERT_FALSE(dom.infeasible());
            for (const auto& c : cuts) {
                ++cutsSeen;
                double act = 0;
                for (std::size_t k = 0; k < c.inds.size(); ++k) act += c.vals[k] * sol[c.inds[k]];
                EXPECT_GT(act, c.rhs + 0.05 - 1e-6);
                for (const auto& x : pts) {
                    double ax = 0;
                    for (std::size_t k = 0; k < c.inds.size(); ++k) ax += c.vals[k] * x[c.inds[k]];
                    EXPECT_LE(ax, c.rhs + 1e-9);
                }
            }
            expectCliquesHold(t, pts);
        }
        // cuts: rows valid for every feasible point give valid cliques
        for (int rep = 0; rep < 3; ++rep) {
            std::vector<int> inds;
            std::vector<double> vals;
            for (int j = 0; j < n; ++j)
                if (rng() % 2) {
                    inds.push_back(j);
                    vals.push_back(static_cast<double>(static_cast<int>(rng() % 9) - 3));
                    if (vals.back() == 0) vals.back() = 2;
                }
            if (inds.empty()) continue;
            double rhs = -1e300;
            for (const auto& x : pts) {
                double ax = 0;
                for (std::size_t k = 0; k < inds.size(); ++k) ax += vals[k] * x[inds[k]];
                rhs = std::max(rhs, ax);
            }
            t.extractCliquesFromRow(dom, f.model(), inds.data(), vals.data(), static_cast<int>(inds.size()), rhs, 1e-6);
            ASSERT_FALSE(dom.infeasible());
            expectCliquesHold(t, pts);
        }
        // the objective at a limit: cliques hold for the points below it
        {
            std::vector<double> objs;
            for (const auto& x : pts) {
                double cx = 0;
                for (int j = 0; j < n; ++j) cx += d.cost[j] * x[j];
                objs.push_back(cx);
            }
            std::vector<double> sortedObjs = objs;
            std::sort(sortedObjs.begin(), sortedObjs.end());
            double limit = sortedObjs[sortedObjs.size() / 3];
            std::vector<std::vector<double>> below;
            for (std::size_t p = 0; p < pts.size(); ++p)
                if (objs[p] <= limit) below.push_back(pts[p]);
            HgDomain cdom = dom;
            HgCliqueTable ct(n);
            std::vector<int> inds;
            std::vector<double> vals;
            for (int j = 0; j < n; ++j)
                if (d.cost[j] != 0) {
                    inds.push_back(j);
                    vals.push_back(d.cost[j]);
                }
            ct.extractCliquesFromCutoffRow(cdom, f.model(), inds.data(), vals.data(), static_cast<int>(inds.size()),
                                           static_cast<int>(inds.size()), limit, 1e-6);
            ASSERT_FALSE(cdom.infeasible());
            cutoffCliques += ct.numCliques();
            expectCliquesHold(ct, below);
            for (int j = 0; j < n; ++j)
                for (const auto& x : below) {
                    EXPECT_GE(x[j], cdom.col_lower_[j]);
                    EXPECT_LE(x[j], cdom.col_upper_[j]);
                }
        }
        // merging keeps every clique valid
        t.mergeCliques(dom, 100);
        ASSERT_FALSE(dom.infeasible());
        expectCliquesHold(t, pts);
        for (int j = 0; j < n; ++j)
            for (const auto& x : pts) {
                EXPECT_GE(x[j], dom.col_lower_[j]);
                EXPECT_LE(x[j], dom.col_upper_[j]);
            }
    }
    EXPECT_GT(modelsWithCliques, 20);
    EXPECT_GT(cutsSeen, 5);
    EXPECT_GT(cutoffCliques, 5);
}

TEST(CliqueTable, WeightedSearchMatchesBruteForce) {
    std::mt19937 rng(99);
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        int n = 5 + static_cast<int>(rng() % 9);
        double density = 0.3 + 0.5 * (rng() % 100) / 100.0;
        std::vector<std::vector<bool>> adj(n, std::vector<bool>(n, false));
        HgCliqueTable t(n);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if ((rng() % 1000) / 1000.0 < density) {
                    adj[i][j] = adj[j][i] = true;
                    CV e[2] = {CV(i, 1), CV(j, 1)};
                    t.insertCliqueRecord(e, 2, false, INT_MAX);
                }
        std::vector<double> s(n);
        for (auto& w : s) w = (rng() % 1000) / 1000.0;
        double best = 0;
        for (std::uint32_t mask = 1; mask < (1u << n); ++mask) {
            bool ok = true;
            double w = 0;
            for (int i = 0; i < n && ok; ++i)
                if ((mask >> i) & 1) {
                    w += s[i];
                    for (int j = i + 1; j < n; ++j)
                        if (((mask >> j) & 1) && !adj[i][j]) ok = false;
                }
            if (ok) best = std::max(best, w);
        }
        HgCliqueTable::CliqueSearchData data;
        data.solution = &s;
        data.feastol = 1e-6;
        for (int i = 0; i < n; ++i)
            if (s[i] > 1e-6 && t.cliqueCount(CV(i, 1)) > 0) data.candidates.push_back(CV(i, 1));
        t.searchCliques(data, static_cast<int>(data.candidates.size()), nullptr, 0);
        if (best > 1.05 + 1e-6) {
            ++checked;
            ASSERT_FALSE(data.found.empty()) << trial;
            for (const auto& c : data.found) {
                double w = 0;
                for (CV v : c) w += s[v.col];
                EXPECT_NEAR(w, best, 1e-9) << trial;
                for (std::size_t a = 0; a < c.size(); ++a)
                    for (std::size_t b = a + 1; b < c.size(); ++b) EXPECT_TRUE(adj[c[a].col][c[b].col]);
            }
        }
    }
    EXPECT_GT(checked, 50);
}

TEST(CliqueTable, StoreEdgeCases) {
    HgCliqueTable t(6);
    CV x(0, 1), y(1, 1), z(2, 1);
    // {x, x, y}: the second x is false, x and y end as a pair clique
    CV a[3] = {x, x, y};
    t.insertCliqueRecord(a, 3, false, INT_MAX);
    EXPECT_EQ(t.numCliques(), 1);
    EXPECT_EQ(t.pendingFalseLiterals().size(), 1u);
    std::int64_t q = 0;
    EXPECT_NE(t.sharedClique(q, x, y), -1);
    EXPECT_EQ(q, 1);
    EXPECT_EQ(t.numEntries(), 2);
    // {x, y, not x, z}: y and z are false, nothing is stored
    HgCliqueTable u(6);
    CV b[4] = {x, y, x.complement(), z};
    u.insertCliqueRecord(b, 4, false, INT_MAX);
    EXPECT_EQ(u.numCliques(), 0);
    EXPECT_EQ(u.numEntries(), 0);
    EXPECT_EQ(u.pendingFalseLiterals().size(), 2u);
    // a free range of 5 is reused for 3 literals; its tail goes back
    HgCliqueTable w(8);
    CV c5[5] = {CV(0, 1), CV(1, 1), CV(2, 1), CV(3, 1), CV(4, 1)};
    w.insertCliqueRecord(c5, 5, false, 3);
    CV c2[2] = {CV(5, 1), CV(6, 1)};
    w.insertCliqueRecord(c2, 2, false, INT_MAX);
    w.dropClique(0);
    EXPECT_EQ(w.removedRowOrigins(), std::vector<int>{3});
    CV c3[3] = {CV(0, 0), CV(5, 0), CV(7, 1)};
    w.insertCliqueRecord(c3, 3, false, INT_MAX);
    EXPECT_EQ(w.records()[0].firstPos, 0);
    EXPECT_EQ(w.pool().size(), 7u);
    // dropping a pair clique removes it from the pair index
    w.dropClique(1);
    EXPECT_EQ(w.sharedClique(q, CV(5, 1), CV(6, 1)), -1);
    // accumulated implications: equality clique of 4 adds 5, non-equality 2
    HgCliqueTable v(8);
    CV e4[4] = {CV(0, 1), CV(1, 1), CV(2, 1), CV(3, 1)};
    v.insertCliqueRecord(e4, 4, true, 0);
    CV n4[4] = {CV(0, 1), CV(4, 1), CV(5, 1), CV(6, 1)};
    v.insertCliqueRecord(n4, 4, false, 1);
    int cnt = 0;
    v.accumulateNumImplications(CV(1, 1), cnt);
    EXPECT_EQ(cnt, 5);
    cnt = 0;
    v.accumulateNumImplications(CV(4, 1), cnt);
    EXPECT_EQ(cnt, 2);
}

TEST(CliqueTable, QueriesBeforeSetupAndPastTheLastColumnFindNoClique) {
    // A table not yet sized for the model (as the MIP data holds it before
    // setup), and a sized one asked about a column beyond its end.
    HgCliqueTable unset;
    HgCliqueTable sized(3);
    CV p[2] = {CV(0, 1), CV(1, 1)};
    sized.insertCliqueRecord(p, 2, false, INT_MAX);
    CV big[3] = {CV(0, 1), CV(1, 0), CV(2, 1)};
    sized.insertCliqueRecord(big, 3, false, INT_MAX);
    ASSERT_EQ(sized.numCliques(), 2);
    ASSERT_TRUE(sized.haveCommonClique(CV(0, 1), CV(1, 1)));
    for (HgCliqueTable* t : {&unset, &sized}) {
        const CV outside(7, 1);
        std::int64_t q = 0;
        EXPECT_EQ(t->sharedClique(q, CV(0, 1), outside), -1);
        EXPECT_EQ(t->sharedClique(q, outside, CV(1, 0)), -1);
        EXPECT_EQ(q, 2);
        EXPECT_FALSE(t->haveCommonClique(outside, CV(5, 0)));
        EXPECT_EQ(t->cliqueCount(outside), 0);
        int implications = 0;
        t->accumulateNumImplications(outside, implications);
        EXPECT_EQ(implications, 0);
        std::vector<int> nb = {42};
        CV list[3] = {CV(0, 1), CV(1, 1), CV(2, 1)};
        t->queryNeighbourhood(nb, q, outside, list, 3);
        EXPECT_TRUE(nb.empty());
    }
    std::int64_t q = 0;
    EXPECT_EQ(unset.sharedClique(q, CV(0, 1), CV(1, 1)), -1);
    // the sized table still answers for its own columns
    std::vector<int> nb;
    CV list[3] = {CV(5, 1), CV(1, 1), CV(2, 1)};
    sized.queryNeighbourhood(nb, q, CV(0, 1), list, 3);
    EXPECT_EQ(nb, (std::vector<int>{1, 2}));
}

TEST(CliqueTable, OrbitopeRowsClassifiedAgainstAnUnsetTable) {
    // Two rows of a 2-column orbitope over columns 0..3; with no clique
    // known every row is neither packing nor dual packing.
    HgOrbitope o;
    o.columnCount = 2;
    o.rowCount = 2;
    o.entries = {0, 1, 2, 3};
    HgCliqueTable unset;
    o.classifyRows(unset);
    EXPECT_EQ(o.rowKind, (std::vector<std::int8_t>{0, 0}));
    EXPECT_EQ(o.classifiedRows, 0);
}

TEST(CliqueTable, KnapsackRowsAndFalseLiterals) {
    // 3x0 + 3x1 + 2x2 <= 4 gives one clique {x0, x1, x2};
    // 5x3 + x4 + x5 <= 5 gives {x3, x4} and {x3, x5}.
    DenseMip d{"knap", 1, {-1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1},
               {{3, 3, 2, 0, 0, 0}, {0, 0, 0, 5, 1, 1}}, {-kInf, -kInf}, {4, 5}, {1, 1, 1, 1, 1, 1}};
    Fixture f(d);
    HgDomain dom = f.data().domain;
    HgCliqueTable t(6);
    t.extractCliquesFromModel(dom, f.model(), f.data().rowStart, f.data().rowIndex, f.data().rowValue, 1e-6);
    EXPECT_TRUE(t.haveCommonClique(CV(0, 1), CV(2, 1)));
    EXPECT_TRUE(t.haveCommonClique(CV(0, 1), CV(1, 1)));
    EXPECT_TRUE(t.haveCommonClique(CV(3, 1), CV(4, 1)));
    EXPECT_TRUE(t.haveCommonClique(CV(3, 1), CV(5, 1)));
    EXPECT_FALSE(t.haveCommonClique(CV(4, 1), CV(5, 1)));
    // x0 true makes x1, x2 false
    t.markLiteralFalse(dom, 0, 0);
    ASSERT_FALSE(dom.infeasible());
    EXPECT_EQ(dom.col_upper_[1], 0.0);
    EXPECT_EQ(dom.col_upper_[2], 0.0);
    EXPECT_GE(t.getNumFixings(), 1);  // x1 and x2 may fall to the row propagation first
    // fixings implied by a true literal
    t.fixImpliedByLiteral(dom, 3, 1);
    EXPECT_EQ(dom.col_upper_[4], 0.0);
    EXPECT_EQ(dom.col_upper_[5], 0.0);
}

TEST(CliqueTable, FalseLiteralLeavesItsTrees) {
    // {x0, x1, x2} and the pair {x0, x3}: x0 false leaves the triple stored
    // with one false member and no longer reachable from x0; the pair goes
    // (kept while presolve works, but no longer listed under x0).
    DenseMip d{"false", 1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{1, 1, 1, 1}}, {-kInf}, {4}, {1, 1, 1, 1}};
    Fixture f(d);
    for (const bool presolving : {false, true}) {
        SCOPED_TRACE(presolving ? "presolve" : "search");
        HgDomain dom = f.data().domain;
        HgCliqueTable t(4);
        t.setPresolveActive(presolving);
        CV triple[3] = {CV(0, 1), CV(1, 1), CV(2, 1)};
        t.insertCliqueRecord(triple, 3, false, INT_MAX);
        CV pair[2] = {CV(0, 1), CV(3, 1)};
        t.insertCliqueRecord(pair, 2, false, INT_MAX);
        t.markLiteralFalse(dom, 0, 1);
        ASSERT_FALSE(dom.infeasible());
        EXPECT_EQ(dom.col_upper_[0], 0.0);
        EXPECT_EQ(t.numCliques(), presolving ? 2 : 1);
        EXPECT_EQ(t.records()[0].falseCount, 1);
        std::int64_t q = 0;
        EXPECT_EQ(t.sharedClique(q, CV(0, 1), CV(1, 1)), -1);
        EXPECT_EQ(t.sharedClique(q, CV(0, 1), CV(3, 1)), -1);
        EXPECT_FALSE(t.haveCommonClique(CV(0, 1), CV(2, 1)));
        EXPECT_NE(t.sharedClique(q, CV(1, 1), CV(2, 1)), -1);
        std::vector<int> nb;
        CV list[3] = {CV(1, 1), CV(2, 1), CV(3, 1)};
        t.queryNeighbourhood(nb, q, CV(0, 1), list, 3);
        EXPECT_TRUE(nb.empty());
    }
}

TEST(CliqueTable, MergeWithoutCandidatesStoresTheCliqueAgain) {
    // {x0, x1, x2, x3} from row 4 with x3 false, {x0, x1} from row 7 and
    // {x1, x2} from no row: no literal outside the first clique is adjacent
    // to all of it, yet merging drops the two pairs it covers (row 7 loses
    // its clique) and stores it again without its false literal.
    DenseMip d{"merge", 1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{1, 1, 1, 1}}, {-kInf}, {4}, {1, 1, 1, 1}};
    Fixture f(d);
    HgDomain dom = f.data().domain;
    HgCliqueTable t(4);
    CV k4[4] = {CV(0, 1), CV(1, 1), CV(2, 1), CV(3, 1)};
    t.insertCliqueRecord(k4, 4, false, 4);
    CV p01[2] = {CV(0, 1), CV(1, 1)};
    t.insertCliqueRecord(p01, 2, false, 7);
    CV p12[2] = {CV(1, 1), CV(2, 1)};
    t.insertCliqueRecord(p12, 2, false, INT_MAX);
    t.markLiteralFalse(dom, 3, 1);
    ASSERT_FALSE(dom.infeasible());
    ASSERT_EQ(t.numCliques(), 3);
    t.mergeCliques(dom, 100);
    ASSERT_FALSE(dom.infeasible());
    ASSERT_EQ(t.numCliques(), 1);
    for (const auto& rec : t.records()) {
        if (rec.firstPos == -1) continue;
        EXPECT_EQ(rec.sourceRow, 4);
        EXPECT_EQ(rec.falseCount, 0);
        std::vector<CV> members(t.pool().begin() + rec.firstPos, t.pool().begin() + rec.endPos);
        std::sort(members.begin(), members.end(), [](CV a, CV b) { return a.col < b.col; });
        EXPECT_EQ(members, (std::vector<CV>{CV(0, 1), CV(1, 1), CV(2, 1)}));
    }
    EXPECT_EQ(t.removedRowOrigins(), std::vector<int>{7});
}

TEST(CliqueTable, ModelRowsOverReplacementsSmallCoefficientsAndCutRows) {
    // Row 0: x0 + x1 + x2 + x3 <= 2 over binaries; with x1 replaced by
    // 1 - x0 it reads x2 + x3 <= 1, a clique. Row 1: 2 x2 + 2 x4 + 1e-10 z
    // <= 3 with z free: the tiny coefficient is no reason to give up the
    // clique {x2, x4} (the tolerance is the MIP data's small-value option).
    // Row 2, the packing row x3 + x4 <= 1, stands for a cut
    // that a restart made a model row: the extraction stops before it.
    const double inf = kInf;
    DenseMip d{"rows", 1, {1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, -inf}, {1, 1, 1, 1, 1, inf},
               {{1, 1, 1, 1, 0, 0}, {0, 0, 2, 0, 2, 1e-10}, {0, 0, 0, 1, 1, 0}}, {-inf, -inf, -inf}, {2, 3, 1},
               {1, 1, 1, 1, 1, 0}};
    Fixture f(d);
    ASSERT_EQ(f.data().postsolveStack.numReducedRows(), 3);
    f.data().origModelNumRow = 2;
    // The set-up scales row 1 (z's coefficient becomes about 0.86, the
    // binaries' about 1.7e10): a tolerance of 1 makes z's entry a small one.
    f.data().epsilon = 1.0;
    HgDomain dom = f.data().domain;
    HgCliqueTable t(6);
    replaceColumnOneByNotZero(t, dom);
    ASSERT_EQ(t.numSubstitutions(), 1);
    ASSERT_EQ(t.numCliques(), 0);
    t.extractCliquesFromModel(dom, f.model(), f.data().rowStart, f.data().rowIndex, f.data().rowValue, 1e-6);
    ASSERT_FALSE(dom.infeasible());
    EXPECT_TRUE(t.haveCommonClique(CV(2, 1), CV(3, 1)));
    EXPECT_TRUE(t.haveCommonClique(CV(2, 1), CV(4, 1)));
    EXPECT_FALSE(t.haveCommonClique(CV(3, 1), CV(4, 1)));
    EXPECT_EQ(t.numCliques(), 2);
}

TEST(CliqueTable, ComplementaryPairReplacesColumn) {
    // x0 + x1 = 1 as two cliques: x0 + x1 <= 1 and (1-x0) + (1-x1) <= 1
    HgOptions options;
    DenseMip d{"comp", 1, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{1, 1, 0}}, {-kInf}, {2}, {1, 1, 1}};
    Fixture f(d);
    HgDomain dom = f.data().domain;
    HgCliqueTable t(3);
    replaceColumnOneByNotZero(t, dom);
    ASSERT_EQ(t.numSubstitutions(), 1);
    EXPECT_EQ(t.columnReplacements()[0].column, 1);
    EXPECT_EQ(t.followReplacement(CV(1, 1)), CV(0, 0));
    EXPECT_EQ(t.followReplacement(CV(1, 0)), CV(0, 1));
    // {x2, x1} with x2 fixed true: x1 is fixed false as given (column 1 to
    // 0), and settling it makes its replacement (0, 0) false as well
    dom.changeBound(HgBoundType::kLower, 2, 1.0, HgDomain::Reason::unspecified());
    ASSERT_FALSE(dom.infeasible());
    CV r[2] = {CV(2, 1), CV(1, 1)};
    t.registerClique(dom, r, 2, false, INT_MAX);
    ASSERT_FALSE(dom.infeasible());
    EXPECT_EQ(dom.col_upper_[1], 0.0);
    EXPECT_EQ(dom.col_lower_[0], 1.0);
}

// A fixed column that the table replaced: the call fixes the replacement
// literal true and the members of its cliques false, every change naming the
// literal the call was made for (2 x column + value of its arguments).
TEST(CliqueTable, ImpliedFixingsThroughReplacementNameTheFixedLiteral) {
    struct Case {
        int value;   // column 1 fixed to this value
        CV partner;  // clique {literal of column 0 that is now true, partner}
        double col0, col2;
    };
    const Case cases[] = {{1, CV(2, 1), 0.0, 0.0}, {0, CV(2, 0), 1.0, 1.0}};
    DenseMip d{"repl", 1, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}, {1, 1, 1}};
    Fixture f(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        HgDomain dom = f.data().domain;
        HgCliqueTable t(3);
        replaceColumnOneByNotZero(t, dom);
        ASSERT_EQ(t.numSubstitutions(), 1);
        const CV now = t.followReplacement(CV(1, c.value));
        CV pair[2] = {now, c.partner};
        t.insertCliqueRecord(pair, 2, false, INT_MAX);
        const int start = static_cast<int>(dom.changeStack().size());
        if (c.value == 1)
            dom.changeBound(HgBoundType::kLower, 1, 1.0);
        else
            dom.changeBound(HgBoundType::kUpper, 1, 0.0);
        t.fixImpliedByLiteral(dom, 1, c.value);
        ASSERT_FALSE(dom.infeasible());
        EXPECT_EQ(dom.col_lower_[0], c.col0);
        EXPECT_EQ(dom.col_upper_[0], c.col0);
        EXPECT_EQ(dom.col_lower_[2], c.col2);
        EXPECT_EQ(dom.col_upper_[2], c.col2);
        int named = 0;
        for (int p = start + 1; p < static_cast<int>(dom.changeStack().size()); ++p) {
            const int col = dom.changeStack()[p].column;
            if (col != 0 && col != 2) continue;
            EXPECT_EQ(dom.getReason(p).type, kHgReasonCliqueTable) << "column " << col;
            EXPECT_EQ(dom.getReason(p).index, 2 + c.value) << "column " << col;
            ++named;
        }
        EXPECT_EQ(named, 2);
    }
}

// A clique C against the stored cliques: a stored clique inside C goes
// unless it is an equality (then the literals of C outside it are false); a
// stored clique holding all of C makes C redundant and is kept.
TEST(CliqueTable, SubsumptionOfStoredCliques) {
    const CV a(0, 1), b(1, 1), c(2, 1);
    struct Case {
        const char* name;
        std::vector<CV> stored;
        bool equality;
        std::vector<CV> C;
        int removed, cliquesLeft;
        std::vector<CV> after, pending;
    };
    const Case cases[] = {
        {"pair inside", {a, b}, false, {a, b, c}, 1, 0, {a, b, c}, {}},
        {"equality pair inside", {a, b}, true, {a, b, c}, 0, 1, {a, b, c}, {c}},
        {"same clique stored", {a, b, c}, false, {a, b, c}, 0, 1, {}, {}},
        {"two literals", {a, b, c}, false, {c, a}, 0, 1, {c, a}, {}},
    };
    DenseMip d{"subsume", 1, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}, {1, 1, 1}};
    Fixture f(d);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HgDomain dom = f.data().domain;
        HgCliqueTable t(3);
        t.insertCliqueRecord(k.stored.data(), static_cast<int>(k.stored.size()), k.equality, 5);
        std::vector<CV> C = k.C;
        EXPECT_EQ(t.subsumeCliques(dom, C), k.removed);
        EXPECT_EQ(C, k.after);
        EXPECT_EQ(t.numCliques(), k.cliquesLeft);
        EXPECT_EQ(t.pendingFalseLiterals(), k.pending);
    }
}

// x = (7, 1) and y = (3, 1) with the stored clique {~x, ~y}: a new edge
// between them makes them complementary and column 7 is replaced by (3, 0).
// A further literal of column 7 in the list is fixed false as listed, so
// both columns end fixed.
TEST(CliqueTable, ComplementaryEdgeFixesTheOtherListedLiterals) {
    const CV x(7, 1), y(3, 1);
    struct Case {
        const char* name;
        std::vector<CV> list;
        double col7, col3;  // -1: free
    };
    const Case cases[] = {{"the pair", {x, y}, -1, -1}, {"x listed twice", {x, y, x}, 0, 1}};
    DenseMip d{"edge", 1, std::vector<double>(8, 1), std::vector<double>(8, 0), std::vector<double>(8, 1),
               {std::vector<double>(8, 1)}, {-kInf}, {8}, std::vector<int>(8, 1)};
    Fixture f(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HgDomain dom = f.data().domain;
        HgCliqueTable t(8);
        CV negs[2] = {x.complement(), y.complement()};
        t.insertCliqueRecord(negs, 2, false, INT_MAX);
        std::vector<CV> list = c.list;
        t.registerClique(dom, list.data(), static_cast<int>(list.size()), false, INT_MAX);
        ASSERT_FALSE(dom.infeasible());
        ASSERT_EQ(t.numSubstitutions(), 1);
        EXPECT_EQ(t.columnReplacements()[0].column, 7);
        EXPECT_EQ(t.columnReplacements()[0].literal, CV(3, 0));
        auto fixedAt = [&](int col) { return dom.col_lower_[col] == dom.col_upper_[col] ? dom.col_lower_[col] : -1.0; };
        EXPECT_EQ(fixedAt(7), c.col7);
        EXPECT_EQ(fixedAt(3), c.col3);
    }
}

TEST(CliqueTable, ParallelQueriesAnswerAsSequential) {
    HgTaskScheduler::initScheduler(4);
    std::mt19937 rng(5);
    int n = 200;
    HgCliqueTable seq(n), par(n);
    for (int c = 0; c < 150; ++c) {
        std::vector<CV> cl;
        int len = 3 + static_cast<int>(rng() % 8);
        for (int k = 0; k < len; ++k) cl.push_back(CV(static_cast<int>(rng() % n), static_cast<int>(rng() % 2)));
        std::sort(cl.begin(), cl.end(), [](CV a, CV b) { return a.col < b.col; });
        cl.erase(std::unique(cl.begin(), cl.end(), [](CV a, CV b) { return a.col == b.col; }), cl.end());
        if (cl.size() < 2) continue;
        seq.insertCliqueRecord(cl.data(), static_cast<int>(cl.size()), false, INT_MAX);
        par.insertCliqueRecord(cl.data(), static_cast<int>(cl.size()), false, INT_MAX);
    }
    par.setParallelThreshold(1);
    std::vector<CV> list;
    for (int j = 0; j < n; ++j) list.push_back(CV(j, static_cast<int>(rng() % 2)));
    for (int j = 0; j < 40; ++j) {
        CV v(j, 1);
        std::vector<int> a, b;
        std::int64_t qa = 0, qb = 0;
        seq.queryNeighbourhood(a, qa, v, list.data(), n);
        par.queryNeighbourhood(b, qb, v, list.data(), n);
        EXPECT_EQ(a, b);
        EXPECT_EQ(qa, qb);
    }
}

// Long lists are answered from the members of the literal's cliques; the
// neighbours and the query count stay those of one sharedClique test per
// entry, also with duplicate pairs (one of them dropped), dropped cliques,
// entries of the literal's own column and literals outside the table.
TEST(CliqueTable, NeighbourhoodOfLongListsAsPairwiseTests) {
    std::mt19937 rng(11);
    const int n = 120;
    HgCliqueTable t(n);
    std::vector<int> ids;
    for (int c = 0; c < 260; ++c) {
        std::vector<CV> cl;
        const int len = c % 3 == 0 ? 2 : 3 + static_cast<int>(rng() % 30);
        for (int k = 0; k < len; ++k) cl.push_back(CV(static_cast<int>(rng() % n), static_cast<int>(rng() % 2)));
        std::sort(cl.begin(), cl.end(), [](CV a, CV b) { return a.col < b.col; });
        cl.erase(std::unique(cl.begin(), cl.end(), [](CV a, CV b) { return a.col == b.col; }), cl.end());
        if (cl.size() < 2) continue;
        t.insertCliqueRecord(cl.data(), static_cast<int>(cl.size()), false, c);
        if (cl.size() == 2 && c % 2 == 0) t.insertCliqueRecord(cl.data(), 2, false, c);  // a duplicate pair
    }
    for (int id = 0; id < static_cast<int>(t.records().size()); id += 7)
        if (t.records()[id].firstPos != -1) t.dropClique(id);
    std::vector<CV> list;
    for (int j = 0; j < n; ++j) list.push_back(CV(j, static_cast<int>(rng() % 2)));
    for (int j = 0; j < n; j += 3) list.push_back(CV(j, 1));
    list.push_back(CV(n + 5, 1));
    for (int j = 0; j < n; ++j) {
        for (int val = 0; val < 2; ++val) {
            const CV v(j, val);
            for (int len : {static_cast<int>(list.size()), 40, 11}) {
                std::vector<int> got;
                std::int64_t qGot = 0, qWant = 0;
                t.queryNeighbourhood(got, qGot, v, list.data(), len);
                std::vector<int> want;
                if (t.cliqueCount(v) != 0)
                    for (int i = 0; i < len; ++i)
                        if (list[i].col != v.col && t.sharedClique(qWant, v, list[i]) != -1) want.push_back(i);
                EXPECT_EQ(got, want) << "literal " << j << "," << val << " list length " << len;
                EXPECT_EQ(qGot, qWant) << "literal " << j << "," << val << " list length " << len;
            }
        }
    }
}

}  // namespace

namespace {

TEST(CliqueTable, RebuildForRenumberedColumns) {
    DenseMip d{"rb", 1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{1, 1, 1, 1}}, {-kInf}, {4}, {1, 1, 1, 1}};
    Fixture f(d);
    HgCliqueTable t(4);
    CV abc[3] = {CV(0, 1), CV(1, 1), CV(2, 1)};
    t.insertCliqueRecord(abc, 3, true, 5);
    CV ad[2] = {CV(0, 1), CV(3, 1)};
    t.insertCliqueRecord(ad, 2, false, INT_MAX);
    // column 2 removed, 3 becomes 2: {a, b, c} survives as {a, b}, {a, d} as {a, d'}
    std::vector<int> map = {0, 1, -1, 2};
    std::vector<std::uint8_t> keep = {1, 1, 1};
    HgDomain dom = f.data().domain;
    t.rebuildForColumns(3, keep, dom, map);
    EXPECT_EQ(t.numCols(), 3);
    EXPECT_EQ(t.numCliques(), 2);
    EXPECT_TRUE(t.haveCommonClique(CV(0, 1), CV(1, 1)));
    EXPECT_TRUE(t.haveCommonClique(CV(0, 1), CV(2, 1)));
    EXPECT_FALSE(t.haveCommonClique(CV(1, 1), CV(2, 1)));
    for (const auto& r : t.records())
        if (r.firstPos != -1) {
            EXPECT_FALSE(r.isEquality);
            EXPECT_TRUE(r.sourceRow == -1 || r.sourceRow == INT_MAX);
        }
    // a table built from another keeps its replacements
    HgCliqueTable src(4);
    CV p[2] = {CV(0, 1), CV(1, 1)}, q[2] = {CV(0, 0), CV(1, 0)};
    HgDomain dom2 = f.data().domain;
    src.registerClique(dom2, p, 2);
    src.registerClique(dom2, q, 2);
    CV big[3] = {CV(1, 1), CV(2, 1), CV(3, 1)};
    src.registerClique(dom2, big, 3);
    ASSERT_EQ(src.numSubstitutions(), 1);
    HgCliqueTable copy(0);
    copy.buildFromTable(f.model(), src);
    EXPECT_EQ(copy.numSubstitutions(), 1);
    EXPECT_EQ(copy.followReplacement(CV(1, 1)), CV(0, 0));
    EXPECT_TRUE(copy.haveCommonClique(CV(0, 0), CV(2, 1)));
}

}  // namespace
