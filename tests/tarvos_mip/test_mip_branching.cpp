// The search's branching selection on hand-made candidate lists: which
// candidate is taken for given gains and pseudocosts, when a side counts as
// final, how the gain threshold grows, and how ties go by the queued nodes
// on each column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tarvos/mip/search/hg_node_queue.h"
#include "tarvos/mip/search/hg_search.h"
#include "tests/tarvos_mip/mip_test_support.h"

namespace {

constexpr double kFeastol = 1e-6;
const double kInf = kHgInf;

struct Selection {
    std::vector<std::pair<int, double>> cand;
    std::vector<double> up, down;
    std::vector<std::uint8_t> upFinal, downFinal;
    double threshold = kFeastol;

    int pick(const HgPseudocost& p, const HgNodeQueue& q, bool final) {
        HgSearch::BranchingGains g{up, down, upFinal, downFinal, threshold};
        return HgSearch::pickBestCandidate(cand, g, p, q, kFeastol, final);
    }
};

Selection unknownGains(std::vector<std::pair<int, double>> cand) {
    Selection s;
    const std::size_t n = cand.size();
    s.cand = std::move(cand);
    s.up.assign(n, kInf);
    s.down.assign(n, kInf);
    s.upFinal.assign(n, 0);
    s.downFinal.assign(n, 0);
    return s;
}

// Column 0 gains 1 per unit on both sides, column 1 gains 4, column 2 has
// no observation (the overall mean 2.5 stands in).
HgPseudocost observed() {
    HgPseudocost p(3, 1);
    p.recordUnitGain(0, 0.5, 0.5);
    p.recordUnitGain(0, -0.5, 0.5);
    p.recordUnitGain(1, 0.5, 2.0);
    p.recordUnitGain(1, -0.5, 2.0);
    return p;
}

HgNodeQueue emptyQueue(int ncols) {
    HgNodeQueue q;
    q.setColumnCount(ncols);
    return q;
}



TEST(BranchingSelection, FinalSelectionFallsBackToPseudocosts) {
    const HgPseudocost p = observed();
    const HgNodeQueue q = emptyQueue(3);
    // Both columns at 0.5: costs 0.5/0.5 for column 0 and 2/2 for column 1.
    Selection s = unknownGains({{0, 0.5}, {1, 0.5}});
    EXPECT_EQ(s.pick(p, q, true), 1);
    // Outside the final selection the first unknown candidate is next for
    // strong branching, whatever its pseudocosts.
    EXPECT_EQ(s.pick(p, q, false), 0);
}

TEST(BranchingSelection, MeasuredGainsDecide) {
    const HgPseudocost p = observed();
    const HgNodeQueue q = emptyQueue(3);
    // Candidate 0 is measured (3 and 3) and beats candidate 1's measured
    // 1 and 1 though column 1's pseudocosts are higher.
    Selection s = unknownGains({{0, 0.5}, {1, 0.5}});
    s.up = {3.0, 1.0};
    s.down = {3.0, 1.0};
    s.upFinal = {1, 1};
    s.downFinal = {1, 1};
    EXPECT_EQ(s.pick(p, q, false), 0);
    EXPECT_EQ(s.pick(p, q, true), 0);
    // An unmeasured third candidate is strong-branched first, and a known
    // one never displaces it.
    s = unknownGains({{0, 0.5}, {2, 0.5}, {1, 0.5}});
    s.up = {3.0, kInf, 5.0};
    s.down = {3.0, kInf, 5.0};
    s.upFinal = {1, 0, 1};
    s.downFinal = {1, 0, 1};
    EXPECT_EQ(s.pick(p, q, false), 1);
    EXPECT_EQ(s.pick(p, q, true), 2);
}

TEST(BranchingSelection, SmallGainsBecomeFinalAndThresholdGrows) {
    const HgPseudocost p = observed();
    const HgNodeQueue q = emptyQueue(3);
    Selection s = unknownGains({{0, 0.5}, {1, 0.5}});
    // Candidate 0: up gain below the tolerance, down unknown; candidate 1
    // measured 5 and 3.
    s.up = {5e-7, 5.0};
    s.down = {kInf, 3.0};
    s.upFinal = {0, 1};
    s.downFinal = {0, 1};
    // Candidate 0 scores with both gains capped at the threshold, far below
    // candidate 1.
    EXPECT_EQ(s.pick(p, q, false), 1);
    EXPECT_EQ(s.upFinal[0], 1);
    EXPECT_EQ(s.downFinal[0], 0);
    EXPECT_DOUBLE_EQ(s.threshold, 0.003);  // 0.001 x min(5, 3)
}

TEST(BranchingSelection, TiesGoByQueuedNodes) {
    const HgPseudocost p(3, 8);
    struct Case {
        const char* name;
        std::vector<std::vector<HgBoundChange>> nodes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"no queued nodes: the earlier", {}, 0},
        // column 1: one node raising, one lowering: balance 1/4 against 0
        {"even split wins", {{{1.0, 1, HgBoundType::kLower}}, {{0.0, 1, HgBoundType::kUpper}}, {{1.0, 0, HgBoundType::kLower}}}, 1},
        // both columns balanced at 1/4; column 1 has four nodes, column 0 two
        {"more nodes on equal balance",
         {{{1.0, 0, HgBoundType::kLower}, {1.0, 1, HgBoundType::kLower}},
          {{0.0, 0, HgBoundType::kUpper}, {0.0, 1, HgBoundType::kUpper}},
          {{1.0, 1, HgBoundType::kLower}},
          {{0.0, 1, HgBoundType::kUpper}}},
         1},
    };
    for (const Case& c : cases) {
        HgNodeQueue q = emptyQueue(3);
        double lb = 1.0;
        for (const auto& changes : c.nodes) q.addNode(std::vector<HgBoundChange>(changes), {0}, lb++, 0.0, 2);
        Selection s = unknownGains({{0, 0.5}, {1, 0.5}});
        s.up = {2.0, 2.0};
        s.down = {2.0, 2.0};
        s.upFinal = {1, 1};
        s.downFinal = {1, 1};
        EXPECT_EQ(s.pick(p, q, true), c.expected) << c.name;
    }
}

TEST(BranchingSelection, StrongBranchingBudget) {
    struct Case {
        std::int64_t lp, heuristic, sb;
        int minReliable;
        std::int64_t budget;
        int reliableAfter;
    };
    const std::vector<Case> cases = {
        {500000, 0, 0, 0, 0, 0},              // nothing to learn: no budget
        {1000, 0, 0, 8, 100500, 8},           // early: full count
        {75000, 0, 75000, 8, 100000, 4},      // 8 - 25000 / 50000 x 7 = 4.5
        {175000, 0, 100001, 8, 137499, 4},    // 8 - 31252 / 68750 x 7 = 4.82
        {175001, 0, 175001, 8, 100000, 0},    // past the budget
        {95000, 20000, 75000, 8, 100000, 4},  // heuristic iterations do not count
    };
    for (const Case& c : cases) {
        int m = c.minReliable;
        EXPECT_EQ(HgSearch::strongBranchingBudget(c.lp, c.heuristic, c.sb, m), c.budget) << c.lp << " " << c.sb;
        EXPECT_EQ(m, c.reliableAfter) << c.lp << " " << c.sb;
    }
}

// A search over min -x0 - x1 - x2 with 2 x0 + 2 x1 + 2 x2 <= 3, all binary:
// every LP point is fractional until one column is fixed to 1, which forces
// the other two to 0. The search finds the optimum -1 and its branchings
// and strong-branching trials leave inference observations.
TEST(BranchingSelection, SearchRecordsInferences) {
    const mip_test::DenseMip model{"pick one", 1, {-1, -1, -1}, {0, 0, 0}, {1, 1, 1},
                                   {{2, 2, 2}}, {-mip_test::kInf}, {3}, {1, 1, 1}};
    HgOptions options;
    options.output_flag = false;
    options.presolve = "false";
    HgCallback callback;
    HgLp lp = mip_test::toLp(model);
    HgSolution start;
    HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
    solver.timer.start(0);
    solver.mipdata_ = std::make_unique<HgMipSolverData>(solver);
    HgMipSolverData& d = *solver.mipdata_;
    d.init();
    d.runPresolve(-1);
    d.runSetup();
    ASSERT_NE(d.lpRelaxation, nullptr);
    // Rounding the root LP point down would give the optimum at once.
    d.lpRelaxation->setOfferRoundedPoints(false);
    HgSearch search(solver, d.pseudocost);
    search.setLpRelaxation(d.lpRelaxation.get());
    search.setRootNode();
    int dives = 0;
    do {
        search.dive();
    } while (++dives < 100 && search.backtrack());
    EXPECT_LT(dives, 100);
    EXPECT_NEAR(d.upperLimit < kInf ? solver.solutionObjective : kInf, -1.0, 1e-9);
    EXPECT_GT(d.pseudocost.numInferenceObservations(), 0);
    double inferred = 0;
    for (int j = 0; j < 3; ++j) inferred += d.pseudocost.avgInferencesUp(j);
    EXPECT_GT(inferred, 0);  // a column raised to 1 fixes the other two
}

// A search over a model set up without presolve and without strong
// branching (minimum reliable count 0 unless given), at its root.
struct RootSearch {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    std::unique_ptr<HgSearch> search;
    explicit RootSearch(const mip_test::DenseMip& model) : RootSearch(mip_test::toLp(model), 0) {}
    RootSearch(HgLp model, int minReliable) : lp(std::move(model)) {
        options.output_flag = false;
        options.presolve = "false";
        options.mip_pscost_minreliable = minReliable;
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->timer.start(0);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        HgMipSolverData& d = *solver->mipdata_;
        d.init();
        d.runPresolve(-1);
        d.runSetup();
        d.lpRelaxation->setOfferRoundedPoints(false);
        search = std::make_unique<HgSearch>(*solver, d.pseudocost);
        search->setLpRelaxation(d.lpRelaxation.get());
        search->setRootNode();
    }
    HgMipSolverData& data() { return *solver->mipdata_; }
    // No incumbent and no limits from it.
    void forgetSolutions() {
        HgMipSolverData& d = data();
        d.incumbent.clear();
        d.upperBound = d.upperLimit = d.optimalityLimit = kInf;
        solver->solution.clear();
        solver->solutionObjective = kInf;
    }
};

// Strong branching offers a child LP point as a solution when every column
// of integer type is integral in it; implied-integer columns are not tested.
// min -x - 1.1 y + 0.01 z + 3 w, x, z binary, y implied integer in [0, 1],
// w in [0, 1]: 2.5 (x + y - w) <= 3.75, 1.5 (y - x - w) <= 0.75,
// x + z <= 1. The root LP has x = 0.5, y = 1, z = w = 0; both children of
// x have y = 0.5 (x = 0 or 1: y <= 0.5 + w, and w costs more than y
// gains), a value that no bound of y fixes, so it stays in the child's LP
// point. That point is feasible, with objective -0.55 or -1.55.
TEST(BranchingSelection, StrongBranchingOffersChildPointsIntegralInTheIntegerColumns) {
    HgLp lp = mip_test::toLp(mip_test::DenseMip{"implied", 1, {-1, -1.1, 0.01, 3}, {0, 0, 0, 0}, {1, 1, 1, 1},
                                                {{2.5, 2.5, 0, -2.5}, {-1.5, 1.5, 0, -1.5}, {1, 0, 1, 0}},
                                                {-mip_test::kInf, -mip_test::kInf, -mip_test::kInf},
                                                {3.75, 0.75, 1}, {1, 0, 1, 0}});
    lp.integrality_[1] = HgVarType::kImplicitInteger;
    RootSearch r(lp, 8);
    HgMipSolverData& d = r.data();
    HgMipSolver& solver = *r.solver;
    // Only what strong branching finds counts here.
    r.forgetSolutions();
    struct Found {
        int source;
        double y, objective;
        mip_test::Violations v;
    };
    std::vector<Found> found;
    r.callback.user_callback = [&](int type, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*,
                                   void*) {
        if (type == kCallbackMipImprovingSolution)
            found.push_back({d.incumbentSource, d.incumbent[1], d.upperBound, mip_test::check(lp, solver.solution)});
    };
    r.callback.active[kCallbackMipImprovingSolution] = true;
    ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
    ASSERT_EQ(d.lpRelaxation->fractionalColumns().size(), 1u);
    ASSERT_EQ(d.lpRelaxation->fractionalColumns()[0].first, 0);
    ASSERT_TRUE(d.incumbent.empty());
    r.search->branch();
    // The first solution is a child point of the strong branching on x,
    // with y = 0.5; once it closes that child, the search goes on in the
    // other one (branching y there), and whatever it finds meets the model.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].source, kSolutionSourceBranching);
    EXPECT_NEAR(found[0].y, 0.5, 1e-9);
    EXPECT_TRUE(std::fabs(found[0].objective + 0.55) < 1e-9 || std::fabs(found[0].objective + 1.55) < 1e-9)
        << found[0].objective;
    for (const Found& s : found) {
        EXPECT_LE(s.v.bound, 1e-9);
        EXPECT_LE(s.v.integrality, 1e-9);
        EXPECT_LE(s.v.row, 1e-9);
    }
    // The incumbent handling that strong branching relies on refuses a
    // point that breaks a row among integer columns (x + z <= 1), whatever
    // objective it claims.
    const double before = d.upperBound;
    const std::vector<double> kept = solver.solution;
    EXPECT_FALSE(d.acceptSolution({1, 0.5, 1, 0}, -10, kSolutionSourceBranching, false));
    EXPECT_EQ(d.upperBound, before);
    EXPECT_EQ(solver.solution, kept);
}

// A child LP of strong branching is a bare solve: nothing rounds its point;
// only a point integral in the integer columns is offered.
// max y + 2 x1 + 2 x2, y, x1, x2 binary, w in [0, 1]: 3 y + x1 + x2 <= 3,
// x1 + x2 - y + w <= 1.5 (w keeps the row from being tightened). The root
// LP has y = 0.375, x1 + x2 = 1.875 (y has locks both ways, so the point is
// not rounded); the down child of y has x1 + x2 = 1.5, fractional in a
// column that rounding down would make feasible; the up child is (1, 0, 0).
TEST(BranchingSelection, StrongBranchingChildLpsAreNotRounded) {
    RootSearch r(mip_test::toLp(mip_test::DenseMip{"sb rounding", 1, {-1, -2, -2, 0}, {0, 0, 0, 0}, {1, 1, 1, 1},
                                                   {{3, 1, 1, 0}, {-1, 1, 1, 1}},
                                                   {-mip_test::kInf, -mip_test::kInf}, {3, 1.5}, {1, 1, 1, 0}}),
                 8);
    HgMipSolverData& d = r.data();
    r.forgetSolutions();
    d.lpRelaxation->setOfferRoundedPoints(true);
    std::vector<int> sources;
    r.callback.user_callback = [&](int type, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*,
                                   void*) {
        if (type == kCallbackMipImprovingSolution) sources.push_back(d.incumbentSource);
    };
    r.callback.active[kCallbackMipImprovingSolution] = true;
    ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
    ASSERT_TRUE(d.incumbent.empty());
    ASSERT_NEAR(d.lpRelaxation->colValues()[0], 0.375, 1e-9);
    r.search->branch();
    EXPECT_GT(r.search->strongBranchingLpIterations, 0);
    // what strong branching finds are child points integral as they are;
    // only the evaluation of a child that the search moves into, once
    // strong branching closed its sibling, offers rounded LP points
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0], kSolutionSourceBranching);
    const bool moved = r.search->depthOffset < 0;
    for (int source : sources)
        if (!moved) { EXPECT_EQ(source, kSolutionSourceBranching); }
        else { EXPECT_TRUE(source == kSolutionSourceBranching || source == kSolutionSourceSolveLp) << source; }
}

// What a child LP teaches the pseudocosts.
// min -x, x binary, y, z in [0, 1]: y + z - 0.3 x >= -0.15, y <= z, z <= 0.9 y.
// The rows force y = z = 0, so the root LP has x = 0.5 and the up child's LP
// is infeasible, while propagation sees nothing (every bound step of the
// cycle is too small to be taken). That child is a cutoff on the up side and
// gives no gain per unit.
TEST(BranchingSelection, InfeasibleChildLpIsACutoffWithoutGain) {
    RootSearch r(mip_test::DenseMip{"cycle", 1, {-1, 0, 0}, {0, 0, 0}, {1, 1, 1},
                                    {{-0.3, 1, 1}, {0, 1, -1}, {0, -0.9, 1}},
                                    {-0.15, -mip_test::kInf, -mip_test::kInf}, {mip_test::kInf, 0, 0}, {1, 0, 0}});
    HgMipSolverData& d = r.data();
    ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
    ASSERT_EQ(d.lpRelaxation->fractionalColumns().size(), 1u);
    ASSERT_NEAR(d.lpRelaxation->colValues()[0], 0.5, 1e-9);
    ASSERT_EQ(r.search->branch(), HgSearch::NodeOutcome::Branched);
    HgSearch::NodeOutcome outcome = r.search->evaluateNode();
    if (r.search->currentNode().domainChangePos >= 0 &&
        r.search->localdom.changeStack()[r.search->currentNode().domainChangePos].boundtype == HgBoundType::kUpper) {
        // the down child came first: x = 0 is integral; the up child follows
        ASSERT_TRUE(r.search->backtrack());
        outcome = r.search->evaluateNode();
    }
    EXPECT_EQ(outcome, HgSearch::NodeOutcome::PrunedByLp);
    EXPECT_EQ(d.pseudocost.upCutoffs(0), 1);
    EXPECT_EQ(d.pseudocost.upSamples(0), 0);
}

// When strong branching closes one child, the search moves into the other
// one, which keeps the node's depth, and evaluates it within the branching:
// that evaluation is not counted as a node. The cycle model above with
// strong branching: the down child x = 0 is an integral point (objective 0,
// the incumbent, whose cutoff -1 + tolerance closes that side); the search
// stands in the up child, whose bound -0.5 lies above the optimality limit.
// The dive has evaluated one node, the root; handing the open nodes to the
// queue closes the rest of the tree (weight 1 in all, at depth 1).
TEST(BranchingSelection, ChildThatStrongBranchingMovesIntoIsEvaluatedUncounted) {
    RootSearch r(mip_test::toLp(mip_test::DenseMip{"cycle", 1, {-1, 0, 0}, {0, 0, 0}, {1, 1, 1},
                                                   {{-0.3, 1, 1}, {0, 1, -1}, {0, -0.9, 1}},
                                                   {-0.15, -mip_test::kInf, -mip_test::kInf},
                                                   {mip_test::kInf, 0, 0}, {1, 0, 0}}),
                 8);
    HgMipSolverData& d = r.data();
    r.forgetSolutions();
    EXPECT_EQ(r.search->dive(), HgSearch::NodeOutcome::AboveOptimalityLimit);
    EXPECT_EQ(r.search->nodesEvaluated, 1);
    EXPECT_GT(r.search->strongBranchingLpIterations, 0);
    EXPECT_NEAR(d.upperBound, 0.0, 1e-9);
    ASSERT_EQ(r.search->nodeStack().size(), 2u);
    EXPECT_EQ(r.search->depth(), 1);
    const HgSearch::NodeRecord& root = r.search->nodeStack()[0];
    EXPECT_EQ(root.depthSkipped, 1);
    EXPECT_EQ(root.openChildren, 0);
    EXPECT_EQ(root.branching.column, 0);
    EXPECT_EQ(root.branching.boundtype, HgBoundType::kLower);
    EXPECT_EQ(r.search->currentNode().lowerBound, -0.5);
    EXPECT_GT(r.search->currentNode().lowerBound, d.optimalityLimit);
    r.search->queueOpenNodes();
    EXPECT_FALSE(r.search->hasNode());
    EXPECT_EQ(r.search->prunedWeight.value() + d.nodeQueue.openWeight(), 1.0);
}

// Six binaries, min -sum x with 2 sum x <= 5: every LP point has one column
// at 0.5 and the objective -2.5. A child made by branching on that value, as
// the diving heuristics branch, gives one sample on its side (gain 0).
TEST(BranchingSelection, ChildOfARequestedBranchingGivesASample) {
    RootSearch r(mip_test::DenseMip{"two and a half", 1, std::vector<double>(6, -1.0), std::vector<double>(6, 0.0),
                                    std::vector<double>(6, 1.0), {std::vector<double>(6, 2.0)},
                                    {-mip_test::kInf}, {5}, std::vector<int>(6, 1)});
    HgMipSolverData& d = r.data();
    ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
    ASSERT_EQ(d.lpRelaxation->fractionalColumns().size(), 1u);
    const int col = d.lpRelaxation->fractionalColumns()[0].first;
    r.search->branchDown(col, 0.0, 0.5);
    ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
    EXPECT_NEAR(d.lpRelaxation->objective(), -2.5, 1e-9);
    EXPECT_EQ(d.pseudocost.downSamples(col), 1);
    EXPECT_EQ(d.pseudocost.upSamples(col), 0);
    EXPECT_NEAR(d.pseudocost.downCost(col), 0.0, 1e-9);
}

// Backtracking with basis recovery enters the sibling with the basis it
// shares with the parent: the LP holds it before the sibling is evaluated.
// Without recovery the LP keeps the basis of the last solve.
TEST(BranchingSelection, BacktrackInstallsTheSiblingBasis) {
    for (const bool recover : {true, false}) {
        SCOPED_TRACE(recover);
        RootSearch r(mip_test::DenseMip{"two and a half", 1, {-1, -1.1, -1.2, -1.3, -1.4, -1.5},
                                        std::vector<double>(6, 0.0), std::vector<double>(6, 1.0),
                                        {{2, 2, 2, 2, 2, 2}}, {-mip_test::kInf}, {5}, std::vector<int>(6, 1)});
        HgMipSolverData& d = r.data();
        ASSERT_EQ(r.search->evaluateNode(), HgSearch::NodeOutcome::Open);
        ASSERT_EQ(r.search->branch(), HgSearch::NodeOutcome::Branched);
        const std::shared_ptr<const HgBasis> parentBasis = r.search->currentNode().basis;
        ASSERT_TRUE(parentBasis);
        r.search->evaluateNode();
        const HgBasis childBasis = d.lpRelaxation->lpSolver().getBasis();
        // the child's LP moved the basis away from the parent's
        ASSERT_NE(childBasis.col_status, parentBasis->col_status);
        ASSERT_TRUE(r.search->backtrack(recover));
        const HgBasis& now = d.lpRelaxation->lpSolver().getBasis();
        const HgBasis& expected = recover ? *parentBasis : childBasis;
        EXPECT_EQ(now.col_status, expected.col_status);
        EXPECT_EQ(now.row_status, expected.row_status);
    }
}

}  // namespace
