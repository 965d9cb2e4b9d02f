// The LP relaxation of the MIP on its own: the interior-point answer to an
// iteration limit, the dual proofs checked against every integer point of
// small models, cut rows and their export, and the tree weight that strong
// branching and plunging close.
#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <cmath>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

struct Fixture : SetUpMip {
    using SetUpMip::SetUpMip;
    HgLpRelaxation& relaxation() {
        EXPECT_TRUE(solver->mipdata_->lpRelaxation) << "setup ended with status " << static_cast<int>(solver->modelStatus);
        return *solver->mipdata_->lpRelaxation;
    }
};

// Every integer point of a bounded pure-integer model that satisfies its rows.
std::vector<std::vector<double>> integerPoints(const DenseMip& d) {
    std::vector<std::vector<double>> out;
    const int n = static_cast<int>(d.cost.size());
    std::vector<double> x(d.lower);
    for (;;) {
        bool ok = true;
        for (std::size_t i = 0; i < d.rows.size() && ok; ++i) {
            double a = 0;
            for (int j = 0; j < n; ++j) a += d.rows[i][j] * x[j];
            ok = a >= d.row_lower[i] - 1e-9 && a <= d.row_upper[i] + 1e-9;
        }
        if (ok) out.push_back(x);
        int j = 0;
        while (j < n && x[j] >= d.upper[j]) x[j] = d.lower[j], ++j;
        if (j == n) break;
        x[j] += 1;
    }
    return out;
}

double proofActivity(const std::vector<int>& inds, const std::vector<double>& vals, const std::vector<double>& x) {
    double a = 0;
    for (std::size_t k = 0; k < inds.size(); ++k) a += vals[k] * x[inds[k]];
    return a;
}

// A proof tightened against the domain: no integer column's coefficient
// exceeds the room between the proof's largest activity and its side.
void expectTightened(const std::vector<int>& inds, const std::vector<double>& vals, double rhs, const HgDomain& dom,
                     const HgLp& model, double feastol) {
    double maxact = 0;
    for (std::size_t k = 0; k < inds.size(); ++k) {
        const double b = vals[k] > 0 ? dom.col_upper_[inds[k]] : dom.col_lower_[inds[k]];
        if (std::isinf(b)) return;
        maxact += vals[k] * b;
    }
    const double room = maxact - rhs;
    if (!(room > feastol)) return;
    for (std::size_t k = 0; k < inds.size(); ++k) {
        if (model.integrality_[inds[k]] == HgVarType::kContinuous) continue;
        EXPECT_LE(std::fabs(vals[k]), room + 1e-9) << "column " << inds[k];
    }
}

double objectiveOf(const DenseMip& d, const std::vector<double>& x) {
    double v = 0;
    for (std::size_t j = 0; j < x.size(); ++j) v += d.cost[j] * x[j];
    return v;
}

}  // namespace

TEST(MipRelaxation, IterationLimitIsAnsweredByTheInteriorPointMethod) {
    int checked = 0;
    for (std::uint32_t seed = 1; seed <= 40 && checked < 3; ++seed) {
        SCOPED_TRACE(seed);
        DenseMip d = randomMip(seed, 8, 6);
        for (int j = 0; j < 8; ++j) d.integer[j] = 0;
        Fixture full(d);
        if (full.solver->modelStatus != HgModelStatus::kNotset) continue;
        if (full.relaxation().resolveForDomain(&full.data().domain) != HgLpRelaxation::Status::kOptimal) continue;
        if (full.relaxation().numLpIterations() < 3) continue;
        const double optimum = full.relaxation().objective();
        Fixture f(d);
        f.relaxation().setSimplexIterationLimit(1);
        EXPECT_EQ(f.relaxation().resolveForDomain(&f.data().domain), HgLpRelaxation::Status::kOptimal);
        EXPECT_NEAR(f.relaxation().objective(), optimum, 1e-7 * std::max(1.0, std::fabs(optimum)));
        // Without the fallback the same limit leaves no optimal answer.
        Fixture g(d);
        g.relaxation().setSimplexIterationLimit(1);
        EXPECT_NE(g.relaxation().resolveForDomain(&g.data().domain, false), HgLpRelaxation::Status::kOptimal);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(MipRelaxation, DualProofsHoldForEveryImprovingIntegerPoint) {
    int proofs = 0, cutting = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const DenseMip d = randomMip(seed, 3 + seed % 4, 2 + seed % 3);
        Fixture f(d);
        if (f.solver->modelStatus != HgModelStatus::kNotset || !f.data().lpRelaxation) continue;
        if (f.relaxation().resolveForDomain(&f.data().domain) != HgLpRelaxation::Status::kOptimal) continue;
        const double sense = d.sense < 0 ? -1.0 : 1.0;  // the relaxation minimises sense * cost
        const double lp_objective = f.relaxation().objective();
        for (const double slack : {0.0, 0.5, 2.0}) {
            std::vector<int> inds;
            std::vector<double> vals;
            double rhs = 0;
            const double bound = lp_objective + slack;
            ASSERT_TRUE(f.relaxation().buildDualProof(f.data().domain, bound, inds, vals, rhs, false));
            expectTightened(inds, vals, rhs, f.data().domain, f.model(), f.data().feastol);
            ++proofs;
            bool cuts_off = false;
            for (const auto& x : integerPoints(d)) {
                const double activity = proofActivity(inds, vals, x);
                if (sense * objectiveOf(d, x) <= bound + 1e-9) { EXPECT_LE(activity, rhs + 1e-6); }
                cuts_off = cuts_off || activity > rhs + 1e-6;
            }
            cutting += cuts_off;
        }
    }
    EXPECT_GT(proofs, 20);
    EXPECT_GT(cutting, 0);
}

TEST(MipRelaxation, DualRayProofOfAnInfeasibleNode) {
    // x0 - x1 >= 0.3, x1 - x2 >= 0.3, x2 - x0 + 2 x3 >= -0.5 with x0, x1, x2
    // in [0, 1] and x3 binary: the three rows sum to 2 x3 >= 0.1, so the node
    // x3 = 0 has no point although every row alone has one.
    const DenseMip d{"ray", 1, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1},
                     {{1, -1, 0, 0}, {0, 1, -1, 0}, {-1, 0, 1, 2}}, {0.3, 0.3, -0.5}, {kInf, kInf, kInf},
                     {0, 0, 0, 1}};
    Fixture f(d);
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    HgDomain node = f.data().domain;
    node.changeBound(HgBoundType::kUpper, 3, 0.0, kHgReasonBranching);
    ASSERT_EQ(f.relaxation().resolveForDomain(&node), HgLpRelaxation::Status::kInfeasible);
    ASSERT_TRUE(f.relaxation().proofStored());
    const auto& inds = f.relaxation().proofIndices();
    const auto& vals = f.relaxation().proofValues();
    const double rhs = f.relaxation().proofRhs();
    // Valid for the points of the model on a grid, violated by every point
    // of the node.
    int points = 0;
    std::vector<double> x(4);
    for (int a = 0; a <= 10; ++a)
        for (int b = 0; b <= 10; ++b)
            for (int c = 0; c <= 10; ++c)
                for (int e = 0; e <= 1; ++e) {
                    x = {a / 10.0, b / 10.0, c / 10.0, static_cast<double>(e)};
                    if (x[0] - x[1] < 0.3 - 1e-9 || x[1] - x[2] < 0.3 - 1e-9 || x[2] - x[0] + 2 * x[3] < -0.5 - 1e-9)
                        continue;
                    ++points;
                    EXPECT_LE(proofActivity(inds, vals, x), rhs + 1e-9);
                }
    EXPECT_GT(points, 0);
    expectTightened(inds, vals, rhs, f.data().domain, f.model(), f.data().feastol);
    double node_min = 0;
    for (std::size_t k = 0; k < inds.size(); ++k)
        node_min += vals[k] * (vals[k] > 0 ? node.col_lower_[inds[k]] : node.col_upper_[inds[k]]);
    EXPECT_GT(node_min, rhs + 1e-6);
}

// The node of the test above with an integer column y in [L - 1, L] added
// to the third row (side L - 0.5): the rows still sum to 2 x3 + y >= L + 0.1,
// the ray proof. At L = 1e15, where doubles lie 0.125 apart, a proof with a
// term near L, rounded, need not hold at the model's points: it is given up
// (it would serve as the node's conflict), while the node's LP stays
// infeasible.
TEST(MipRelaxation, DualRayProofAtMagnitudesBeyondTheToleranceIsGivenUp) {
    struct Case {
        const char* name;
        double far;  // L
        bool proof;
    };
    for (const Case& c : {Case{"y near 0", 0.0, true}, Case{"y near 1e15", 1e15, false}}) {
        SCOPED_TRACE(c.name);
        const DenseMip d{"far ray", 1, {1, 1, 1, 1, 0}, {0, 0, 0, 0, c.far - 1}, {1, 1, 1, 1, c.far},
                         {{1, -1, 0, 0, 0}, {0, 1, -1, 0, 0}, {-1, 0, 1, 2, 1}}, {0.3, 0.3, c.far - 0.5},
                         {kInf, kInf, kInf}, {0, 0, 0, 1, 1}};
        Fixture f(d);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        HgDomain node = f.data().domain;
        node.changeBound(HgBoundType::kUpper, 3, 0.0, kHgReasonBranching);
        ASSERT_EQ(f.relaxation().resolveForDomain(&node), HgLpRelaxation::Status::kInfeasible);
        EXPECT_EQ(f.relaxation().proofStored(), c.proof);
        if (!c.proof) continue;
        // At L = 0 the proof holds at the model's grid points and not in the node.
        const auto& inds = f.relaxation().proofIndices();
        const auto& vals = f.relaxation().proofValues();
        const double rhs = f.relaxation().proofRhs();
        for (int a = 0; a <= 10; ++a)
            for (int b = 0; b <= 10; ++b)
                for (int e = 0; e <= 1; ++e)
                    for (int g = 0; g <= 1; ++g) {
                        const std::vector<double> x{a / 10.0, b / 10.0, 0.0, static_cast<double>(e), static_cast<double>(-g)};
                        if (x[0] - x[1] < 0.3 - 1e-9 || x[1] - x[2] < 0.3 - 1e-9 ||
                            x[2] - x[0] + 2 * x[3] + x[4] < -0.5 - 1e-9)
                            continue;
                        EXPECT_LE(proofActivity(inds, vals, x), rhs + 1e-9);
                    }
        double node_min = 0;
        for (std::size_t k = 0; k < inds.size(); ++k)
            node_min += vals[k] * (vals[k] > 0 ? node.col_lower_[inds[k]] : node.col_upper_[inds[k]]);
        EXPECT_GT(node_min, rhs + 1e-6);
    }
}

// The proof of an objective bound is tightened against the domain, and with
// clique extraction on, its cliques reach the clique table: min x0 + x1 over
// binaries at the LP point 0 with the bound 1.5 gives x0 + x1 <= 1.5, which
// reads 0.5 x0 + 0.5 x1 <= 0.5 tightened, and x0 = x1 = 1 is a clique.
TEST(MipRelaxation, DualProofIsTightenedAndGivesItsCliques) {
    struct Case {
        const char* name;
        bool extractCliques;
    };
    for (const Case& c : {Case{"cliques off", false}, Case{"cliques on", true}}) {
        SCOPED_TRACE(c.name);
        const DenseMip d{"proof", 1, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {{1, 1, 1}}, {-kInf}, {3}, {1, 1, 1}};
        Fixture f(d);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        ASSERT_EQ(f.relaxation().resolveForDomain(&f.data().domain), HgLpRelaxation::Status::kOptimal);
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs = 0;
        using CliqueVar = HgCliqueTable::CliqueVar;
        ASSERT_FALSE(f.data().cliqueTable.haveCommonClique(CliqueVar(0, 1), CliqueVar(1, 1)));
        ASSERT_TRUE(f.relaxation().buildDualProof(f.data().domain, 1.5, inds, vals, rhs, c.extractCliques));
        EXPECT_EQ(inds, (std::vector<int>{0, 1}));
        EXPECT_EQ(vals, (std::vector<double>{0.5, 0.5}));
        EXPECT_EQ(rhs, 0.5);
        EXPECT_EQ(f.data().cliqueTable.haveCommonClique(CliqueVar(0, 1), CliqueVar(1, 1)), c.extractCliques);
    }
}

// A proof whose terms reach 1e15, where doubles lie 0.125 apart, is given
// up: its reduced costs and right-hand side are rounded there by more than
// the feasibility tolerance. min x0 + x1 + x2 with x0, x1 binary and x2
// integer in [L, L + 1], at the LP point (0, 0, L) with the bound L + 1.5,
// gives x0 + x1 + x2 <= L + 1.5 and its clique x0 = x1 = 1 at L = 0, and no
// proof at L = 1e15.
TEST(MipRelaxation, DualProofAtMagnitudesBeyondTheToleranceIsGivenUp) {
    struct Case {
        const char* name;
        double low;  // L
        bool proof;  // a proof is returned, and its clique x0 = x1 = 1 enters the table
    };
    for (const Case& c : {Case{"x2 near 0", 0.0, true}, Case{"x2 near 1e15", 1e15, false}}) {
        SCOPED_TRACE(c.name);
        const DenseMip d{"far proof", 1, {1, 1, 1}, {0, 0, c.low}, {1, 1, c.low + 1}, {{1, 1, 0}},
                         {-kInf}, {3}, {1, 1, 1}};
        Fixture f(d);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        ASSERT_EQ(f.relaxation().resolveForDomain(&f.data().domain), HgLpRelaxation::Status::kOptimal);
        ASSERT_EQ(f.relaxation().objective(), c.low);
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs = 0;
        using CliqueVar = HgCliqueTable::CliqueVar;
        ASSERT_FALSE(f.data().cliqueTable.haveCommonClique(CliqueVar(0, 1), CliqueVar(1, 1)));
        EXPECT_EQ(f.relaxation().buildDualProof(f.data().domain, c.low + 1.5, inds, vals, rhs, true), c.proof);
        if (c.proof) {
            EXPECT_EQ(inds, (std::vector<int>{0, 1, 2}));
            EXPECT_EQ(vals, (std::vector<double>{1, 1, 1}));
            EXPECT_EQ(rhs, 1.5);
        }
        EXPECT_EQ(f.data().cliqueTable.haveCommonClique(CliqueVar(0, 1), CliqueVar(1, 1)), c.proof);
    }
}

// min -x0 - x1 - x2 - 3 x3 over -7 x0 + x1 <= 500007000000002,
// 2 x0 - x1 - x3 = -500002000000000, 2 x0 - 3 x1 + 3 x2 <= -1500001999999997,
// x0 in [-1e9, -999999999], x1 in [499999999999994, 5e14], x2, x3 binary:
// the optimum -499999000000002 is at (-1e9, 499999999999999, 0, 1). Against
// that bound the root duals give -13/6 x1 - 19/6 x3 <= -6500000000000006/6,
// tight at the optimum; in doubles its side -1083333333333334.375 lies 0.04
// below the optimum's activity, and the proof cut the optimum off.
TEST(MipRelaxation, DualProofNearDoublePrecisionNeverCutsOffThePointsItBounds) {
    const DenseMip d{"rounded proof", 1, {-1, -1, -1, -3}, {-1e9, 499999999999994.0, 0, 0},
                     {-999999999.0, 5e14, 1, 1}, {{-7, 1, 0, 0}, {2, -1, 0, -1}, {2, -3, 3, 0}},
                     {-kInf, -500002000000000.0, -kInf}, {500007000000002.0, -500002000000000.0, -1500001999999997.0},
                     {1, 1, 1, 1}};
    const std::vector<double> optimum{-1e9, 499999999999999.0, 0, 1};
    Fixture f(d);
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    ASSERT_EQ(f.relaxation().resolveForDomain(&f.data().domain), HgLpRelaxation::Status::kOptimal);
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs = 0;
    if (!f.relaxation().buildDualProof(f.data().domain, -499999000000002.0, inds, vals, rhs, true)) return;
    HgDoubleDouble activity(0.0);  // exact: each product is kept whole
    for (std::size_t k = 0; k < inds.size(); ++k) activity += HgDoubleDouble(vals[k]) * optimum[inds[k]];
    EXPECT_LE((activity - rhs).value(), 0.0);
}

// Solving for a local domain passes its bounds of integer columns to the LP;
// continuous columns keep the global domain's bounds there, and a change of
// the global domain reaches the LP for every column.
TEST(MipRelaxation, LocalBoundsOfContinuousColumnsStayOutOfTheLp) {
    const DenseMip d{"mixed", 1, {-1, -1, -1}, {0, 0, 0}, {5, 5, 5}, {{1, 1, 1}}, {-kInf}, {10}, {1, 0, 0}};
    Fixture f(d);
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    HgLpRelaxation& lp = f.relaxation();
    HgDomain& global = f.data().domain;
    ASSERT_EQ(lp.numCols(), 3);
    ASSERT_NE(lp.resolveForDomain(&global), HgLpRelaxation::Status::kError);
    auto lpUpper = [&](int j) { return lp.lpSolver().getLp().col_upper_[j]; };
    HgDomain local = global;
    ASSERT_FALSE(local.isGlobal());
    local.changeBound(HgBoundType::kUpper, 0, 2, kHgReasonBranching);
    local.changeBound(HgBoundType::kUpper, 1, 1, kHgReasonBranching);
    ASSERT_FALSE(local.infeasible());
    EXPECT_EQ(lp.resolveForDomain(&local), HgLpRelaxation::Status::kOptimal);
    EXPECT_EQ(lpUpper(0), 2);
    EXPECT_EQ(lpUpper(1), 5);
    EXPECT_EQ(lpUpper(2), 5);
    // the LP optimum of the relaxation it holds: x0 <= 2, x0 + x1 + x2 <= 10
    EXPECT_NEAR(lp.objective(), -10, 1e-9);
    global.changeBound(HgBoundType::kUpper, 1, 3, kHgReasonUnknown);
    ASSERT_FALSE(global.infeasible());
    EXPECT_EQ(lp.resolveForDomain(&global), HgLpRelaxation::Status::kOptimal);
    EXPECT_EQ(lpUpper(0), 5);
    EXPECT_EQ(lpUpper(1), 3);
    EXPECT_EQ(lp.resolveForDomain(&local), HgLpRelaxation::Status::kOptimal);
    EXPECT_EQ(lpUpper(0), 2);
    EXPECT_EQ(lpUpper(1), 3);
}

TEST(MipRelaxation, CutRowsAreAddedRemovedAndExported) {
    const DenseMip d{"cuts", 1, {-1, -2, -1, -3, -1}, {0, 0, 0, 0, 0}, {3, 3, 3, 3, 3},
                     {{1, 1, 1, 1, 1}, {1, -1, 0, 1, 0}, {0, 1, 1, 0, -1}}, {-kInf, -2, -kInf}, {9, 2, 4},
                     {1, 1, 1, 1, 1}};
    Fixture f(d);
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    HgLpRelaxation& lp = f.relaxation();
    ASSERT_NE(lp.resolveForDomain(&f.data().domain), HgLpRelaxation::Status::kError);
    int num_col = -1, num_cut = -1;
    std::vector<double> lower, upper;
    HgSparseMatrix rows;
    lp.exportCutPool(num_col, num_cut, lower, upper, rows);
    EXPECT_EQ(num_col, 5);
    EXPECT_EQ(num_cut, 0);
    EXPECT_EQ(rows.start_, std::vector<int>{0});
    // An empty set changes nothing: the status survives.
    HgCutSet empty;
    const HgLpRelaxation::Status before = lp.status();
    lp.addCutRows(empty);
    EXPECT_EQ(lp.status(), before);
    // Two cuts: x1 + x3 <= 4 (pool row 7) and -x0 + 2 x4 >= -3 (pool row 9).
    HgCutSet set;
    set.cutindices = {7, 9};
    set.ARstart = {0, 2, 4};
    set.ARindex = {1, 3, 0, 4};
    set.ARvalue = {1, 1, -1, 2};
    set.lower_ = {-kInf, -3};
    set.upper_ = {4, kInf};
    lp.addCutRows(set);
    EXPECT_EQ(lp.status(), HgLpRelaxation::Status::kUnsolved);
    EXPECT_TRUE(set.cutindices.empty());
    ASSERT_EQ(lp.numRows(), 5);
    EXPECT_EQ(lp.rowRecord(3).origin, HgLpRelaxation::kCutRow);
    EXPECT_EQ(lp.rowRecord(4).index, 9);
    lp.exportCutPool(num_col, num_cut, lower, upper, rows);
    ASSERT_EQ(num_cut, 2);
    EXPECT_EQ(rows.start_, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(rows.index_, (std::vector<int>{1, 3, 0, 4}));
    EXPECT_EQ(rows.value_, (std::vector<double>{1, 1, -1, 2}));
    EXPECT_EQ(lower, (std::vector<double>{-kInf, -3}));
    EXPECT_EQ(upper, (std::vector<double>{4, kInf}));
    // Deleting the first cut keeps the record of the second.
    std::vector<int> mask = {0, 0, 0, 1, 0};
    lp.removeCuts(1, mask);
    ASSERT_EQ(lp.numRows(), 4);
    EXPECT_EQ(lp.rowRecord(3).index, 9);
}

TEST(MipRelaxation, SolvedTreesCloseTheirWholeWeight) {
    // Every pruned node adds 2^(1 - depth); children that replace a node
    // closed by strong branching keep its depth, and plunging hands nodes to
    // the queue without losing weight: a tree solved to optimality sums to 1.
    for (std::uint32_t seed = 300; seed < 312; ++seed) {
        SCOPED_TRACE(seed);
        const DenseMip d = randomMip(seed, 10, 6);
        HgLp lp = toLp(d);
        HgOptions options;
        options.output_flag = false;
        options.mip_rel_gap = 0;
        HgCallback callback;
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.run();
        if (solver.modelStatus != HgModelStatus::kOptimal || solver.mipdata_->nodeCount <= 1) continue;
        const HgDoubleDouble w = solver.mipdata_->prunedTreeWeight;
        EXPECT_NEAR(w.hi + w.lo, 1.0, 1e-12);
    }
}

TEST(MipPseudocost, OneSidedCostsAndScores) {
    // Column 0 gains 4 per unit up and 1 per unit down; column 1 has no
    // observation and takes the overall mean 2.5 on both sides.
    HgPseudocost p(2, 8);
    p.recordUnitGain(0, 0.5, 2.0);
    p.recordUnitGain(0, -0.5, 0.5);
    EXPECT_DOUBLE_EQ(p.upBranchCost(0, 2.25), 0.75 * 4);
    EXPECT_DOUBLE_EQ(p.downBranchCost(0, 2.25), 0.25 * 1);
    EXPECT_DOUBLE_EQ(p.upBranchCost(1, 0.4), 0.6 * 2.5);
    EXPECT_DOUBLE_EQ(p.downBranchCost(1, 0.4), 0.4 * 2.5);
    // score = 1 - 1 / (cost / mean + 1): in [0, 1), growing with the cost
    EXPECT_DOUBLE_EQ(p.upBranchScore(0, 2.25), 1 - 1 / (3.0 / 2.5 + 1));
    EXPECT_LT(p.downBranchScore(0, 2.25), p.upBranchScore(0, 2.25));
    EXPECT_DOUBLE_EQ(p.upBranchScore(0, 3.0), 0.0);
    HgPseudocost empty(1, 8);
    EXPECT_DOUBLE_EQ(empty.upBranchScore(0, 0.5), 0.0);
}

// The best estimate of a node: the LP objective plus, per fractional
// column, the cheaper of (unit cost + offset) x distance to the rounded
// value, summed with compensation. The unit costs are ones for which
// multiplying by the distance and dividing by it again does not give the
// cost back, so the estimate must use the unit cost itself.
TEST(MipRelaxation, PseudocostEstimateOfTheFractionalColumns) {
    // max 5 x0 + 4 x1 + 10 x2 + 9 x3, 5 x0 + 5 x1 <= 8, 10 x2 + 10 x3 <= 13:
    // the LP point is (1, 0.6, 1, 0.3)
    Fixture f({"estimate", 1, {-5, -4, -10, -9}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{5, 5, 0, 0}, {0, 0, 10, 10}},
               {-kInf, -kInf}, {8, 13}, {1, 1, 1, 1}});
    HgMipSolverData& d = f.data();
    HgLpRelaxation& lp = f.relaxation();
    d.upperBound = d.upperLimit = d.optimalityLimit = kHgInf;
    ASSERT_EQ(lp.resolveForDomain(nullptr), HgLpRelaxation::Status::kOptimal);
    std::vector<std::pair<int, double>> frac = lp.fractionalColumns();
    std::sort(frac.begin(), frac.end());
    ASSERT_EQ(frac.size(), 2u);
    ASSERT_EQ(frac[0].first, 1);
    ASSERT_EQ(frac[1].first, 3);
    const double v1 = frac[0].second;
    const double offset = std::max(1.0, std::fabs(lp.objective())) * d.feastol / d.integralColumns.size();
    // x1 up: a unit cost for which going through cost x distance and back
    // changes the term
    const double dist1 = std::ceil(v1) - v1;
    auto roundTrips = [&](double cost) {
        volatile double product = cost * dist1;
        volatile double back = product / dist1;
        return (back + offset) * dist1 == (cost + offset) * dist1;
    };
    double up1 = 0;
    for (int k = 1; k < 100000 && up1 == 0; ++k)
        if (!roundTrips(1e6 + 0.37 * k)) up1 = 1e6 + 0.37 * k;
    ASSERT_NE(up1, 0);
    // one reliable sample per side (min reliable 1); x3's term is small, so
    // that x1's term decides the last bit of the sum
    HgPseudocost p(4, 1);
    p.recordUnitGain(1, 1.0, up1);
    p.recordUnitGain(1, -1.0, 4e6);
    p.recordUnitGain(3, 1.0, 2.0);
    p.recordUnitGain(3, -1.0, 3.0);
    HgDoubleDouble expected(lp.objective());
    for (const auto& [col, v] : lp.fractionalColumns()) {  // in the relaxation's order
        const double up = col == 1 ? up1 : 2.0, down = col == 1 ? 4e6 : 3.0;
        expected += std::min((up + offset) * (std::ceil(v) - v), (down + offset) * (v - std::floor(v)));
    }
    EXPECT_EQ(lp.pseudocostEstimate(p), expected.value());
}

TEST(MipRootTasks, ColumnsAtABoundOfTheAnalyticCentreAreFixed) {
    // x0 in [0, 1] integer, x1 in [0, 0.5] and x2 in [0, 10] continuous, x3
    // fixed at 2: x0 and x2 sit at a bound of the centre within their
    // tolerances (feastol, and 0.5 feastol for x1, which is just outside).
    const DenseMip d{"centre", 1, {1, 1, 1, 1}, {0, 0, 0, 2}, {1, 0.5, 10, 2}, {{1, 1, 1, 1}}, {-kInf}, {20},
                     {1, 0, 0, 0}};
    tarvos_test::TrvsLog capture;
    Fixture f(d);
    HgMipSolverData& data = f.data();
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    const double tol = data.feastol;
    f.options.output_flag = true;
    data.analyticCenter = {0.5 * tol, 0.5 - 0.75 * tol, 10 - 0.5 * tol, 2};
    data.fixColumnsAtAnalyticCenter();
    EXPECT_EQ(data.domain.col_upper_[0], 0);
    EXPECT_EQ(data.domain.col_lower_[1], 0);
    EXPECT_EQ(data.domain.col_upper_[1], 0.5);
    EXPECT_EQ(data.domain.col_lower_[2], 10);
    EXPECT_NE(capture.all().find("Fixing 2 columns (1 integers) sitting at bound at analytic center"),
              std::string::npos);
    // A centre of the wrong size fixes nothing.
    Fixture g(d);
    g.data().analyticCenter = {0};
    g.data().fixColumnsAtAnalyticCenter();
    EXPECT_EQ(g.data().domain.col_upper_[0], 1);
}

TEST(MipRootTasks, TheAnalyticCentreIsComputedAtTheRoot) {
    // A model with an interior: the centre lies strictly inside the bounds
    // and satisfies the rows.
    const DenseMip d{"interior", 1, {1, 2, 3}, {0, 0, 0}, {4, 4, 4}, {{1, 1, 1}, {1, -1, 0}}, {2, -1}, {9, 1},
                     {1, 1, 0}};
    HgLp lp = toLp(d);
    HgOptions options;
    options.output_flag = false;
    options.presolve = "false";
    HgCallback callback;
    HgSolution start;
    HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
    solver.run();
    ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    const HgMipSolverData& data = *solver.mipdata_;
    EXPECT_TRUE(data.analyticCenterReady);
    ASSERT_EQ(data.analyticCenter.size(), 3u);
    EXPECT_EQ(data.analyticCenterStatus, HgModelStatus::kOptimal);
    const std::vector<double>& c = data.analyticCenter;
    for (int j = 0; j < 3; ++j) {
        EXPECT_GT(c[j], 1e-3);
        EXPECT_LT(c[j], 4 - 1e-3);
    }
    EXPECT_GT(c[0] + c[1] + c[2], 2 + 1e-3);
    EXPECT_LT(c[0] + c[1] + c[2], 9 - 1e-3);
}

// min 2x + 3y with x + y = 1 and x, y binary: either x = 1 is basic at its
// upper bound (y nonbasic, dual 3 - 2 = 1) or y = 0 is basic at its lower
// bound (x nonbasic at its upper bound, dual 2 - 3 = -1). Moving the basic
// one off its bound by one moves the other one as well, at the net cost 1:
// the dual is -1 at the upper and +1 at the lower bound; a threshold above
// 1 leaves it at 0.
TEST(MipRelaxation, DegenerateBasicColumnsGetTheDualOfTheirTableauRow) {
    struct Case {
        double threshold;
        double magnitude;
    };
    for (const Case c : {Case{0.5, 1.0}, Case{1.0, 1.0}, Case{2.0, 0.0}}) {
        SCOPED_TRACE(c.threshold);
        const DenseMip d{"degenerate", 1, {2, 3}, {0, 0}, {1, 1}, {{1, 1}}, {1}, {1}, {1, 1}};
        Fixture f(d);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        HgLpRelaxation& lp = f.relaxation();
        ASSERT_EQ(lp.resolveForDomain(nullptr), HgLpRelaxation::Status::kOptimal);
        const HgBasis& basis = lp.lpSolver().getBasis();
        ASSERT_TRUE(basis.valid);
        const int basic = basis.col_status[0] == HgBasisStatus::kBasic ? 0 : 1;
        ASSERT_EQ(basis.col_status[basic], HgBasisStatus::kBasic);
        const double sign = basic == 0 ? -1.0 : 1.0;  // x sits at its upper, y at its lower bound
        EXPECT_NEAR(lp.colDuals()[basic], 0.0, 1e-9);
        EXPECT_NEAR(lp.colDuals()[1 - basic], -sign, 1e-9);
        lp.assignDegenerateDuals(c.threshold, nullptr);
        EXPECT_NEAR(lp.colDuals()[basic], sign * c.magnitude, 1e-9);
        EXPECT_NEAR(lp.colDuals()[1 - basic], -sign, 1e-9);
    }
}

// With y fixed at 0 in the LP the tableau row of a basic x = 1 offers no way to move
// it off its upper bound: its dual is -inf without a local domain.
TEST(MipRelaxation, DegenerateColumnThatCannotMoveGetsAnInfiniteDual) {
    const DenseMip d{"stuck", 1, {2, 3}, {0, 0}, {1, 1}, {{1, 1}}, {1}, {1}, {1, 1}};
    Fixture f(d);
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    HgLpRelaxation& lp = f.relaxation();
    // y is fixed in the LP only (as at a node).
    lp.setBounds({0, 0}, {1, 0});
    ASSERT_EQ(lp.resolveForDomain(nullptr), HgLpRelaxation::Status::kOptimal);
    const HgBasis& basis = lp.lpSolver().getBasis();
    ASSERT_EQ(basis.col_status[0], HgBasisStatus::kBasic);
    lp.assignDegenerateDuals(kHgInf, nullptr);
    EXPECT_EQ(lp.colDuals()[0], -kHgInf);
}

// Degeneracy factor of the x + y = 1 model (2 columns, 1 equality row, the
// row nonbasic): with costs 2, 3 the nonbasic dual is nonzero, k = 2 - 1 =
// 1, share 0, ratio 1: factor 1. With zero costs the share is 1 (factor
// 10^3) and the ratio (2 - 0) / 1 = 2 (factor 10 x 2): 20000. Before a solve
// there are no duals: 1.
TEST(MipRelaxation, DegeneracyFactorOfSmallModels) {
    struct Case {
        std::vector<double> cost;
        double expected;
    };
    for (const Case& c : {Case{{2, 3}, 1.0}, Case{{0, 0}, 20000.0}}) {
        const DenseMip d{"factor", 1, c.cost, {0, 0}, {1, 1}, {{1, 1}}, {1}, {1}, {1, 1}};
        Fixture f(d);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        HgLpRelaxation& lp = f.relaxation();
        EXPECT_EQ(lp.degeneracyFactor(f.data().domain), 1.0);
        ASSERT_EQ(lp.resolveForDomain(nullptr), HgLpRelaxation::Status::kOptimal);
        ASSERT_NE(lp.lpSolver().getBasis().row_status[0], HgBasisStatus::kBasic);
        EXPECT_NEAR(lp.degeneracyFactor(f.data().domain), c.expected, 1e-6 * c.expected);
    }
}

// A sub-MIP's working data starts from the parent's cliques before its
// presolve: the seed's clique {x0, x1} (not implied by the model) is there
// right after init; a member whose bounds are not [0, 1] is dropped.
TEST(MipSetup, CliqueTableSeedIsTakenOverAtInit) {
    using CV = HgCliqueTable::CliqueVar;
    const DenseMip d{"seeded", 1, {-1, -1, -1, -1}, {0, 0, 0, 0}, {1, 1, 1, 3}, {{1, 1, 1, 1}}, {-kInf}, {4},
                     {1, 1, 1, 1}};
    HgCliqueTable seed(4);
    const CV members[3] = {CV(0, 1), CV(1, 1), CV(3, 1)};
    seed.insertCliqueRecord(members, 3, false, INT_MAX);
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded);
        HgOptions options;
        options.output_flag = false;
        HgCallback callback;
        HgLp lp = toLp(d);
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        if (seeded) solver.cliqueTableSeed = &seed;
        solver.mipdata_ = std::make_unique<HgMipSolverData>(solver);
        solver.mipdata_->init();
        HgCliqueTable& table = solver.mipdata_->cliqueTable;
        if (!seeded) {
            EXPECT_EQ(table.numCliques(), 0);
            continue;
        }
        ASSERT_EQ(table.numCols(), 4);
        EXPECT_EQ(table.numCliques(), 1);
        EXPECT_TRUE(table.haveCommonClique(CV(0, 1), CV(1, 1)));
        EXPECT_FALSE(table.haveCommonClique(CV(0, 1), CV(3, 1)));
    }
}

namespace {

struct RelaxationCase {
    const char* name;
    DenseMip model;
    bool substitute;  // x3 is replaced by the complement of x1 in the clique table
    HgLpRelaxation::Status status;
    int numFractional;
    std::vector<std::pair<int, double>> fractional;  // expected, in column order (when listed)
    int source;          // source of the incumbent the solve leaves, -1 for none
    double upperBound;   // its objective
};

class RelaxationAnalysis : public ::testing::TestWithParam<RelaxationCase> {};

}  // namespace

// What a solve of the relaxation leaves behind: its status, the fractional
// columns after the clique table's substitutions, and the solutions it
// offers (a trivially roundable point rounded by locks, the feasible point
// of an unbounded LP).
TEST_P(RelaxationAnalysis, StatusFractionalColumnsAndOfferedSolutions) {
    const RelaxationCase& c = GetParam();
    Fixture f(c.model);
    HgMipSolverData& d = f.data();
    ASSERT_FALSE(d.domain.infeasible());
    HgLpRelaxation& lp = f.relaxation();
    lp.setOfferRoundedPoints(true);
    d.incumbent.clear();
    d.upperBound = d.upperLimit = d.optimalityLimit = kHgInf;
    if (c.substitute) {
        HgDomain dom = d.domain;
        HgCliqueTable::CliqueVar both[2] = {HgCliqueTable::CliqueVar(1, 1), HgCliqueTable::CliqueVar(3, 1)};
        d.cliqueTable.registerClique(dom, both, 2, false, INT_MAX);
        HgCliqueTable::CliqueVar neither[2] = {HgCliqueTable::CliqueVar(1, 0), HgCliqueTable::CliqueVar(3, 0)};
        d.cliqueTable.registerClique(dom, neither, 2, false, INT_MAX);
        ASSERT_EQ(d.cliqueTable.numSubstitutions(), 1);
        ASSERT_NE(d.cliqueTable.substitution(3), nullptr);
    }
    EXPECT_EQ(lp.resolveForDomain(nullptr), c.status) << c.name;
    std::vector<std::pair<int, double>> frac = lp.fractionalColumns();
    std::sort(frac.begin(), frac.end());
    ASSERT_EQ(static_cast<int>(frac.size()), c.numFractional) << c.name;
    for (std::size_t k = 0; k < c.fractional.size(); ++k) {
        EXPECT_EQ(frac[k].first, c.fractional[k].first) << c.name;
        EXPECT_NEAR(frac[k].second, c.fractional[k].second, 1e-9) << c.name;
    }
    if (c.source < 0) {
        EXPECT_TRUE(d.incumbent.empty()) << c.name;
        return;
    }
    ASSERT_FALSE(d.incumbent.empty()) << c.name;
    EXPECT_EQ(d.incumbentSource, c.source) << c.name;
    EXPECT_NEAR(d.upperBound, c.upperBound, 1e-9) << c.name;
    // the stored point satisfies the model
    const Violations v = check(f.lp, f.solver->solution);
    EXPECT_LE(v.bound, 1e-6) << c.name;
    EXPECT_LE(v.integrality, 1e-6) << c.name;
    EXPECT_LE(v.row, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelaxationAnalysis,
    ::testing::Values(
        // max 5 x0 + 4 x1 + 10 x2 + 9 x3, 5 x0 + 5 x1 <= 8, 10 x2 + 10 x3 <= 13:
        // the LP point is (1, 0.6, 1, 0.3). With x3 = 1 - x1 in the clique
        // table: one entry for x1 with the mean of 0.6 and 1 - 0.3; the
        // rounded point, with x3 following x1, breaks the second row
        RelaxationCase{"substituted_column",
                       {"subst", 1, {-5, -4, -10, -9}, {0, 0, 0, 0}, {1, 1, 1, 1},
                        {{5, 5, 0, 0}, {0, 0, 10, 10}}, {-kInf, -kInf}, {8, 13}, {1, 1, 1, 1}},
                       true,
                       HgLpRelaxation::Status::kOptimal,
                       1,
                       {{1, 0.65}},
                       -1,
                       0},
        // the same without the substitution: both fractional columns are
        // rounded down (only rows <= lock them) to (1, 0, 1, 0), objective
        // -15, which enumeration shows optimal
        RelaxationCase{"plain_columns",
                       {"plain", 1, {-5, -4, -10, -9}, {0, 0, 0, 0}, {1, 1, 1, 1},
                        {{5, 5, 0, 0}, {0, 0, 10, 10}}, {-kInf, -kInf}, {8, 13}, {1, 1, 1, 1}},
                       false,
                       HgLpRelaxation::Status::kOptimal,
                       2,
                       {{1, 0.6}, {3, 0.3}},
                       kSolutionSourceSolveLp,
                       -15},
        // max x0 + x1 + x2, 2 x0 + 2 x1 + 2 x2 <= 3: every column only
        // locked upwards, so the LP point rounded down is feasible; by
        // enumeration the best integer point has objective -1
        RelaxationCase{"roundable_point",
                       {"round", 1, {-1, -1, -1}, {0, 0, 0}, {1, 1, 1}, {{2, 2, 2}}, {-kInf}, {3}, {1, 1, 1}},
                       false,
                       HgLpRelaxation::Status::kOptimal,
                       1,
                       {},  // which column is fractional depends on the basis
                       kSolutionSourceSolveLp,
                       -1},
        // min x0 - x1 with x1 - x0 >= 0, x1 continuous and unbounded above:
        // the LP is unbounded and its feasible point is offered
        RelaxationCase{"unbounded",
                       {"unb", 1, {1, -1}, {0, 0}, {1, kInf}, {{-1, 1}}, {0}, {kInf}, {1, 0}},
                       false,
                       HgLpRelaxation::Status::kUnbounded,
                       0,
                       {},
                       kSolutionSourceUnbounded,
                       0}),
    [](const ::testing::TestParamInfo<RelaxationCase>& info) { return std::string(info.param.name); });
