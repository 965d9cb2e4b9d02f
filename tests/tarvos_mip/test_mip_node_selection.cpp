// Node selection of the MIP run on a five-item knapsack whose optima are
// worked out by hand: a node closed when it is picked counts as a leaf and a
// node, the stall limit stops at the first pick whose estimate is not below
// the upper limit, and a node whose stored basis does not fit the LP starts
// from the root basis extended to the LP's rows. Also the queue's suboptimal
// nodes and the search's branching without an LP point.
#include <gtest/gtest.h>

#include <memory>

#include "tarvos/mip/clique/hg_mip_clique_hooks.h"
#include "tarvos/mip/cuts/hg_separation.h"
#include "tarvos/mip/symmetry/hg_symmetry.h"
#include "tarvos/mip/search/hg_node_queue.h"
#include "tarvos/mip/search/hg_search.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"

using namespace mip_test;

namespace {

// A queued node with the given changes and branching positions, unbounded
// bound and estimate and no basis.
HgNodeQueue::QueuedNode queuedNode(std::vector<HgBoundChange> changes, std::vector<int> branchings, int depth) {
    HgNodeQueue::QueuedNode node;
    node.domainChanges = std::move(changes);
    node.branchingIndices = std::move(branchings);
    node.lowerBound = -kInf;
    node.estimate = -kInf;
    node.depth = depth;
    return node;
}

// max 10a + 9b + 7c + 6d + 3e  s.t.  6a + 5b + 4c + 3d + 2e <= 10, binary.
// LP optimum 18.5 (d, b, half of c); a = b = 1 is infeasible (11 > 10);
// with a = 0 the LP gives 18.5 and the best point is b + d + e = 18, with
// b = 0 the LP gives 18 and the best point is a + c = 17. The separation at
// a picked node leaves its LP value between the two.
DenseMip knapsack() {
    DenseMip d;
    d.name = "knapsack5";
    d.sense = -1;
    d.cost = {10, 9, 7, 6, 3};
    d.lower.assign(5, 0);
    d.upper.assign(5, 1);
    d.integer.assign(5, 1);
    d.rows = {{6, 5, 4, 3, 2}};
    d.row_lower = {-kInf};
    d.row_upper = {10};
    return d;
}

struct Selection {
    SetUpMip f{knapsack(), true};
    HgSearch search{*f.solver, f.data().pseudocost};
    HgSeparationDriver sepa{*f.solver};
    HgMipSolver::NodeSelection state;
    Selection() {
        search.setLpRelaxation(f.data().lpRelaxation.get());
        sepa.setLpRelaxation(f.data().lpRelaxation.get());
    }
    HgMipSolverData& d() { return f.data(); }
};

// max 10a + 9b + 7c + 6d + 3e + 3f + 2g + 1.5h with any four of the eight
// (weight 3 each, capacity 13).
DenseMip fourOfEight() {
    DenseMip m;
    m.name = "fourOfEight";
    m.sense = -1;
    m.cost = {10, 9, 7, 6, 3, 3, 2, 1.5};
    m.lower.assign(8, 0);
    m.upper.assign(8, 1);
    m.integer.assign(8, 1);
    m.rows = {std::vector<double>(8, 3)};
    m.row_lower = {-kInf};
    m.row_upper = {13};
    return m;
}
}  // namespace

TEST(MipNodeSelection, ClosedPickCountsAsLeafAndNodeThenNextIsOpen) {
    Selection s;
    HgMipSolverData& d = s.d();
    // Picked first (lower estimate): a = b = 1 contradicts the row.
    d.nodeQueue.addNode({{1, 0, HgBoundType::kLower}, {1, 1, HgBoundType::kLower}}, {0, 1}, -kInf, -100, 3);
    d.nodeQueue.addNode({{0, 0, HgBoundType::kUpper}}, {0}, -kInf, -50, 2);
    const std::int64_t leaves = d.leafCount, nodes = d.nodeCount;
    const double weight = d.prunedTreeWeight.value();
    EXPECT_FALSE(s.f.solver->selectNode(s.search, s.sepa, s.state));
    EXPECT_EQ(d.leafCount, leaves + 1);
    EXPECT_EQ(d.nodeCount, nodes + 1);
    EXPECT_DOUBLE_EQ(d.prunedTreeWeight.value() - weight, 0.25);  // depth 3
    // The second node (a = 0) is open and installed, its LP separated.
    ASSERT_TRUE(s.search.hasNode());
    EXPECT_EQ(s.search.currentNode().openChildren, 2);
    EXPECT_GE(d.lpRelaxation->objective(), -18.5 - 1e-9);
    EXPECT_LE(d.lpRelaxation->objective(), -18.0 + 1e-9);
    EXPECT_EQ(d.nodeQueue.queuedNodeCount(), 0);
    ASSERT_NE(s.state.nodeBasis, nullptr);
    EXPECT_EQ(static_cast<int>(s.state.nodeBasis->row_status.size()), d.lpRelaxation->numRows());
    EXPECT_EQ(s.f.solver->modelStatus, HgModelStatus::kNotset);
}

TEST(MipNodeSelection, StallLimitStopsAtFirstPickWithEstimateNotBelowUpperLimit) {
    struct Case {
        int stall_limit;
        bool stops;
    };
    for (const Case c : {Case{1, true}, Case{2147483647, false}}) {
        SCOPED_TRACE(c.stall_limit);
        Selection s;
        HgMipSolverData& d = s.d();
        s.f.options.mip_max_stall_nodes = c.stall_limit;
        ASSERT_TRUE(d.checkAndAddSolution({1, 0, 1, 0, 0}, kSolutionSourceTrivialUpper));
        ASSERT_LT(d.upperLimit, -16.9);
        // a = 0 has an estimate below the upper limit; b = 0 one above it.
        d.nodeQueue.addNode({{0, 0, HgBoundType::kUpper}}, {0}, -kInf, -30, 2);
        d.nodeQueue.addNode({{0, 1, HgBoundType::kUpper}}, {0}, -kInf, 0, 2);
        EXPECT_FALSE(s.f.solver->selectNode(s.search, s.sepa, s.state));
        EXPECT_EQ(s.f.solver->modelStatus, HgModelStatus::kNotset);
        EXPECT_GE(d.lpRelaxation->objective(), -18.5 - 1e-9);
        EXPECT_LE(d.lpRelaxation->objective(), -18.0 + 1e-9);
        EXPECT_EQ(s.search.currentNode().openChildren, 2);
        const std::int64_t leaves = d.leafCount;
        EXPECT_EQ(s.f.solver->selectNode(s.search, s.sepa, s.state), c.stops);
        EXPECT_EQ(s.f.solver->modelStatus, c.stops ? HgModelStatus::kSolutionLimit : HgModelStatus::kNotset);
        if (!c.stops) {
            // b = 0 holds no point better than the incumbent (its best, a + c,
            // is the incumbent): the pick is evaluated and closed as a leaf.
            EXPECT_EQ(d.leafCount, leaves + 1);
            EXPECT_EQ(d.nodeQueue.queuedNodeCount(), 0);
        }
    }
}

TEST(MipNodeSelection, StartBasisRebuiltFromTheRootWhenRowsDiffer) {
    Selection s;
    HgMipSolverData& d = s.d();
    HgLpRelaxation& lp = *d.lpRelaxation;
    ASSERT_EQ(lp.resolveForDomain(&d.domain), HgLpRelaxation::Status::kOptimal);
    ASSERT_NEAR(lp.objective(), -18.5, 1e-9);
    d.rootLpBasis = lp.lpSolver().getBasis();
    // A stored basis that fits is kept as it is.
    const std::shared_ptr<const HgBasis> kept = s.f.solver->nodeStartBasis();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept, lp.storedBasis());
    // A row a + b <= 1 (not binding at the LP optimum) leaves the LP
    // unsolved without a stored basis.
    HgCutSet cut;
    cut.cutindices = {0};
    cut.ARstart = {0, 2};
    cut.ARindex = {0, 1};
    cut.ARvalue = {1, 1};
    cut.lower_ = {-kInf};
    cut.upper_ = {1};
    lp.addCutRows(cut);
    ASSERT_EQ(lp.numRows(), 2);
    const std::shared_ptr<const HgBasis> basis = s.f.solver->nodeStartBasis();
    ASSERT_NE(basis, nullptr);
    EXPECT_EQ(basis, lp.storedBasis());
    EXPECT_FALSE(lp.basisStored());
    ASSERT_EQ(basis->row_status.size(), 2u);
    EXPECT_EQ(basis->row_status[0], d.rootLpBasis.row_status[0]);
    EXPECT_EQ(basis->row_status[1], HgBasisStatus::kBasic);
    EXPECT_EQ(basis->col_status, d.rootLpBasis.col_status);
    int basic = 0;
    for (HgBasisStatus st : basis->col_status) basic += st == HgBasisStatus::kBasic;
    for (HgBasisStatus st : basis->row_status) basic += st == HgBasisStatus::kBasic;
    EXPECT_EQ(basic, 2);
    // Installed, it starts the LP at its optimum: no iteration needed.
    lp.recoverBasis();
    EXPECT_TRUE(lp.basisStored());
    const std::int64_t before = lp.numLpIterations();
    ASSERT_EQ(lp.resolveForDomain(), HgLpRelaxation::Status::kOptimal);
    EXPECT_NEAR(lp.objective(), -18.5, 1e-9);
    EXPECT_EQ(lp.numLpIterations(), before);
}

TEST(MipNodeQueue, NodesAboveTheOptimalityLimitAreKeptAsSuboptimal) {
    HgNodeQueue q;
    q.setColumnCount(2);
    q.setOptimalityLimit(4.0);
    // At the limit: active; above it: suboptimal, its weight closed at once.
    EXPECT_EQ(q.addNode({{1, 0, HgBoundType::kLower}}, {0}, 4.0, 4.5, 2), 0.0);
    EXPECT_EQ(q.addNode({{0, 0, HgBoundType::kUpper}}, {0}, 6.0, 6.5, 3), 0.25);
    EXPECT_EQ(q.addNode({}, {}, 1.0, 2.0, 2), 0.0);
    EXPECT_EQ(q.activeNodeCount(), 2);
    EXPECT_EQ(q.queuedNodeCount(), 3);
    EXPECT_EQ(q.numNodesWithUpperChange(0), 1);  // suboptimal nodes stay indexed
    EXPECT_DOUBLE_EQ(q.takeBestBoundNode().lowerBound, 1.0);
    q.setOptimalityLimit(3.0);
    EXPECT_DOUBLE_EQ(q.bestLowerBound(), 4.0);
    // A new upper limit 7 > 3: the active node at 4 becomes suboptimal
    // (weight 0.5), the suboptimal one at 6 stays (below 7).
    EXPECT_DOUBLE_EQ(q.pruneAboveLimit(7.0), 0.5);
    EXPECT_EQ(q.activeNodeCount(), 0);
    EXPECT_EQ(q.queuedNodeCount(), 2);
    EXPECT_DOUBLE_EQ(q.bestLowerBound(), 4.0);
    // With no active node left the suboptimal ones are not touched.
    EXPECT_DOUBLE_EQ(q.pruneAboveLimit(5.0), 0.0);
    EXPECT_EQ(q.queuedNodeCount(), 2);
    q.clear();
    EXPECT_EQ(q.queuedNodeCount(), 0);
    EXPECT_EQ(q.bestLowerBound(), kHgInf);
}

namespace {

// min c x + y  s.t.  x + y >= 1.5, x integer in [0, 3], y in [0, 10].
DenseMip smallMixed(double cx) {
    DenseMip d;
    d.name = "mixed2";
    d.cost = {cx, 1};
    d.lower = {0, 0};
    d.upper = {3, 10};
    d.integer = {1, 0};
    d.rows = {{1, 1}};
    d.row_lower = {1.5};
    d.row_upper = {kInf};
    return d;
}

}  // namespace

TEST(MipSearchBranching, FallbackBranchingWithoutAnLpPoint) {
    // The node LP is unsolved, so the column is split at half a unit above
    // its lower bound. Direction: the cost sign once a cutoff exists, else
    // the bound that was changed earlier in the local stack is kept.
    struct Case {
        const char* name;
        double cx;
        bool incumbent;
        std::vector<HgBoundChange> changes;
        HgBoundChange expected;
    };
    const Case cases[] = {
        {"no local change: up", 0, false, {}, {1, 0, HgBoundType::kLower}},
        {"upper bound changed: up", 0, false, {{2, 0, HgBoundType::kUpper}}, {1, 0, HgBoundType::kLower}},
        {"lower bound changed: down", 0, false, {{1, 0, HgBoundType::kLower}}, {1, 0, HgBoundType::kUpper}},
        {"positive cost with a cutoff: up", 2, true, {}, {1, 0, HgBoundType::kLower}},
        {"negative cost with a cutoff: down", -2, true, {}, {0, 0, HgBoundType::kUpper}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpMip f(smallMixed(c.cx));
        HgMipSolverData& d = f.data();
        if (c.incumbent) {
            ASSERT_TRUE(d.checkAndAddSolution({3, 0}, kSolutionSourceTrivialUpper));
        }
        HgSearch search(*f.solver, d.pseudocost);
        search.setLpRelaxation(d.lpRelaxation.get());
        std::vector<HgBoundChange> changes = c.changes;
        std::vector<int> branchings(changes.size());
        for (std::size_t k = 0; k < branchings.size(); ++k) branchings[k] = static_cast<int>(k);
        search.startFromQueuedNode(queuedNode(std::move(changes), std::move(branchings), 2));
        ASSERT_EQ(d.lpRelaxation->status(), HgLpRelaxation::Status::kUnsolved);
        ASSERT_EQ(search.branch(), HgSearch::NodeOutcome::Branched);
        ASSERT_EQ(search.depth(), 3);
        const HgBoundChange& made = search.localdom.changeStack().back();
        EXPECT_EQ(made.column, c.expected.column);
        EXPECT_EQ(made.boundtype, c.expected.boundtype);
        EXPECT_EQ(made.boundval, c.expected.boundval);
    }
}

TEST(MipSearchBranching, NodeWithEveryIntegerFixedIsSolvedOnAFreshRelaxation) {
    // x fixed to 1 leaves min 2 + y with y >= 0.5: the point (1, 0.5) of
    // objective 2.5, found although the node's own LP was never solved.
    SetUpMip f(smallMixed(2));
    HgMipSolverData& d = f.data();
    HgSearch search(*f.solver, d.pseudocost);
    search.setLpRelaxation(d.lpRelaxation.get());
    search.startFromQueuedNode(queuedNode({{1, 0, HgBoundType::kLower}, {1, 0, HgBoundType::kUpper}}, {0, 1}, 2));
    ASSERT_EQ(d.lpRelaxation->status(), HgLpRelaxation::Status::kUnsolved);
    EXPECT_EQ(search.branch(), HgSearch::NodeOutcome::PrunedByBound);
    EXPECT_EQ(search.currentNode().openChildren, 0);
    EXPECT_NEAR(d.upperBound, 2.5, 1e-9);
    ASSERT_EQ(d.incumbent.size(), 2u);
    EXPECT_NEAR(d.incumbent[0], 1, 1e-9);
    EXPECT_NEAR(d.incumbent[1], 0.5, 1e-9);
}

TEST(MipSearchEvaluation, ReducedCostTighteningStartsTheEvaluationOver) {
    // max 10a + 9b + 7c + 6d + 3e + 3f + 2g + 1.5h, any four of the eight
    // (weight 3 each, capacity 13). Below the root, c = 0 leaves the LP
    // a + b + d + e + f/3 = 29 with row dual 1. Against the incumbent
    // a + b + d + g = 27 (upper limit 27.5 on the half-unit grid) the
    // objective propagation fixes a and b, and only the reduced cost 3 of d
    // fixes d: the evaluation starts over (a second inference observation)
    // and leaves the node open, as a + b + d + e = 28 beats 27.
    SetUpMip f(fourOfEight());
    HgMipSolverData& d = f.data();
    HgSearch search(*f.solver, d.pseudocost);
    search.setLpRelaxation(d.lpRelaxation.get());
    search.startFromQueuedNode(queuedNode({}, {}, 1));
    ASSERT_EQ(search.evaluateNode(), HgSearch::NodeOutcome::Open);
    search.branchDown(2, 0, 0.5);
    ASSERT_TRUE(d.checkAndAddSolution({1, 1, 0, 1, 0, 0, 1, 0}, kSolutionSourceTrivialUpper));
    const std::int64_t observations = d.pseudocost.numInferenceObservations();
    EXPECT_EQ(search.evaluateNode(), HgSearch::NodeOutcome::Open);
    EXPECT_EQ(d.pseudocost.numInferenceObservations(), observations + 2);  // one per pass
    EXPECT_EQ(search.localdom.col_lower_[3], 1);
    EXPECT_NEAR(d.lpRelaxation->objective(), -29, 1e-9);
}

TEST(MipSearchBranching, ChildRulesPickTheFirstChild) {
    // The knapsack's root LP has c = 1/2 as its only fractional column; the
    // internal (minimised) cost of c is -7.
    struct Case {
        const char* name;
        HgSearch::ChildRule rule;
        bool queued_up_node;
        bool up;
    };
    const Case cases[] = {
        {"up", HgSearch::ChildRule::Up, false, true},
        {"down", HgSearch::ChildRule::Down, false, false},
        {"objective sign", HgSearch::ChildRule::ObjectiveSign, false, false},
        {"queue tie: objective sign", HgSearch::ChildRule::QueueDisjunction, false, false},
        {"queue: more nodes raise c", HgSearch::ChildRule::QueueDisjunction, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpMip f(knapsack());
        HgMipSolverData& d = f.data();
        if (c.queued_up_node) d.nodeQueue.addNode({{1, 2, HgBoundType::kLower}}, {0}, -kInf, 0, 2);
        HgSearch search(*f.solver, d.pseudocost);
        search.setLpRelaxation(d.lpRelaxation.get());
        search.childSelectionRule = c.rule;
        search.startFromQueuedNode(queuedNode({}, {}, 1));
        ASSERT_EQ(search.evaluateNode(), HgSearch::NodeOutcome::Open);
        ASSERT_EQ(d.lpRelaxation->fractionalColumns().size(), 1u);
        ASSERT_EQ(d.lpRelaxation->fractionalColumns()[0].first, 2);
        ASSERT_EQ(search.branch(), HgSearch::NodeOutcome::Branched);
        const HgBoundChange& made = search.localdom.changeStack().back();
        EXPECT_EQ(made.column, 2);
        EXPECT_EQ(made.boundtype, c.up ? HgBoundType::kLower : HgBoundType::kUpper);
        EXPECT_EQ(made.boundval, c.up ? 1 : 0);
    }
}

TEST(MipSearchEvaluation, OwnUpperLimitCutsOffAndWeightWaitsForTheFlush) {
    // min x + y with 2x + 3y >= 4, both integer in [0, 3]: the root LP has
    // objective 4/3 at a fractional point. The search's own limit 1 cuts it
    // off although the MIP has no incumbent; the weight of the root (1)
    // reaches the MIP's tree weight only with the flush.
    DenseMip m;
    m.name = "twoInt";
    m.cost = {1, 1};
    m.lower = {0, 0};
    m.upper = {3, 3};
    m.integer = {1, 1};
    m.rows = {{2, 3}};
    m.row_lower = {4};
    m.row_upper = {kInf};
    for (const double limit : {kInf, 1.0}) {
        SCOPED_TRACE(limit);
        SetUpMip f(m);
        HgMipSolverData& d = f.data();
        HgSearch search(*f.solver, d.pseudocost);
        search.setLpRelaxation(d.lpRelaxation.get());
        search.upperLimit = limit;
        search.startFromQueuedNode(queuedNode({}, {}, 1));
        const double before = d.prunedTreeWeight.value();
        const HgSearch::NodeOutcome outcome = search.evaluateNode();
        EXPECT_EQ(d.upperLimit, kHgInf);
        const double closed = limit == kInf ? 0.0 : 1.0;
        EXPECT_EQ(outcome, limit == kInf ? HgSearch::NodeOutcome::Open : HgSearch::NodeOutcome::PrunedByBound);
        EXPECT_EQ(search.prunedWeight.value(), closed);
        EXPECT_EQ(d.prunedTreeWeight.value(), before);
        search.flushCounters();
        EXPECT_EQ(search.prunedWeight.value(), 0.0);
        EXPECT_EQ(d.prunedTreeWeight.value(), before + closed);
    }
}

TEST(MipSearchHandoff, QueueingOpenNodesRestoresTheBasisNearestTheRoot) {
    // The four-of-eight knapsack: the root is open, its down child on c too;
    // handing the stack over queues the child and its sibling and leaves
    // the LP with the root's basis and the global bounds.
    SetUpMip f(fourOfEight());
    HgMipSolverData& d = f.data();
    HgSearch search(*f.solver, d.pseudocost);
    search.setLpRelaxation(d.lpRelaxation.get());
    search.startFromQueuedNode(queuedNode({}, {}, 1));
    ASSERT_EQ(search.evaluateNode(), HgSearch::NodeOutcome::Open);
    const std::shared_ptr<const HgBasis> rootBasis = search.currentNode().basis;
    ASSERT_TRUE(rootBasis != nullptr);
    search.branchDown(2, 0, 0.5);
    ASSERT_EQ(search.evaluateNode(), HgSearch::NodeOutcome::Open);
    ASSERT_NE(d.lpRelaxation->storedBasis(), rootBasis);
    const std::int64_t queued = d.nodeQueue.activeNodeCount();
    search.queueOpenNodes();
    EXPECT_FALSE(search.hasNode());
    EXPECT_EQ(d.nodeQueue.activeNodeCount(), queued + 2);
    EXPECT_EQ(d.lpRelaxation->storedBasis(), rootBasis);
    EXPECT_TRUE(d.lpRelaxation->basisStored());
    EXPECT_EQ(search.localdom.col_upper_[2], 1.0);
}

TEST(MipSearchDepth, ClosedWeightIsOneAndStrongBranchingChildrenKeepTheirDepth) {
    // The search alone solves small enumerated models: it dives, backtracks,
    // hands nodes above the optimality limit to the queue and takes the
    // best-bound one back. Whenever the stack is empty the closed weight and
    // the queue's open weight sum to exactly 1, at the end the closed weight
    // alone, and the incumbent is the enumerated optimum. A child that takes
    // the place of a node whose other side strong branching closed keeps the
    // node's depth; popping back restores the depth of the stack bottom.
    // With wide gap tolerances the closed side may lie above the optimality
    // limit but not the cutoff: it stays open with its bound, weightless
    // (the child that took the node's place carries the weight), and the
    // incumbent is within the tolerances of the optimum.
    struct Gaps {
        double rel, abs;
    };
    int skipped = 0, solved = 0, leftOpen = 0;
    for (const Gaps gaps : {Gaps{0, 0}, Gaps{0.5, 5}})
    for (std::uint32_t seed = 400; seed < 600; ++seed) {
        SCOPED_TRACE(seed);
        SCOPED_TRACE(gaps.rel);
        const DenseMip m = randomMip(seed, 8, 5);
        double best = 0;
        const bool feasible = enumerate(m, best);
        SetUpMip f(m);
        f.options.mip_rel_gap = gaps.rel;
        f.options.mip_abs_gap = gaps.abs;
        HgMipSolverData& d = f.data();
        if (d.domain.infeasible()) {
            EXPECT_FALSE(feasible);
            continue;
        }
        HgSearch search(*f.solver, d.pseudocost);
        search.setLpRelaxation(d.lpRelaxation.get());
        search.startFromQueuedNode(queuedNode({}, {}, 1));
        int bottomOffset = 0;
        bool finished = false;
        for (int pick = 0; pick < 5000 && !finished; ++pick) {
            HgSearch::NodeOutcome r = search.evaluateNode();
            while (r == HgSearch::NodeOutcome::Open) {
                const int depth = search.depth(), offset = search.depthOffset;
                const std::size_t size = search.nodeStack().size();
                r = search.branch();
                // Each child that strong branching moved into replaced its
                // parent at the parent's depth and was branched in turn;
                // the child pushed last, if any, lies one level deeper.
                const int moves = offset - search.depthOffset;
                ASSERT_GE(moves, 0);
                skipped += moves;
                const bool pushed = r == HgSearch::NodeOutcome::Branched;
                EXPECT_EQ(search.nodeStack().size(), size + moves + (pushed ? 1 : 0));
                EXPECT_EQ(search.depth(), depth + (pushed ? 1 : 0));
                for (int k = 0; k < moves; ++k) {
                    const HgSearch::NodeRecord& skippedNode = search.nodeStack()[size - 1 + k];
                    EXPECT_EQ(skippedNode.depthSkipped, 1);
                    if (skippedNode.openChildren == 1) {
                        ++leftOpen;
                        EXPECT_GT(skippedNode.otherChildLowerBound, d.optimalityLimit);
                    }
                }
                if (!pushed) break;
                EXPECT_EQ(search.nodeStack()[search.nodeStack().size() - 2].depthSkipped, 0);
                r = search.evaluateNode();
            }
            if (r == HgSearch::NodeOutcome::AboveOptimalityLimit) search.queueCurrentNode();
            if (search.backtrack()) continue;
            EXPECT_EQ(search.depthOffset, bottomOffset);
            if (d.domain.infeasible()) {
                // The global domain closed: nothing better is left and the
                // MIP data closes the whole tree itself.
                search.flushCounters();
                d.prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
                finished = true;
                break;
            }
            search.flushCounters();
            EXPECT_EQ(d.prunedTreeWeight.value() + d.nodeQueue.openWeight(), 1.0);
            if (d.nodeQueue.activeNodeCount() == 0) {
                finished = true;
                break;
            }
            HgNodeQueue::QueuedNode node = d.nodeQueue.takeBestBoundNode();
            bottomOffset = node.depth - 1;
            search.startFromQueuedNode(std::move(node));
            EXPECT_EQ(search.depth(), bottomOffset + 1);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(d.prunedTreeWeight.value(), 1.0);
        if (!feasible) {
            EXPECT_EQ(d.upperBound, kHgInf);
            continue;
        }
        ++solved;
        const double opt = m.sense * best;
        EXPECT_GE(d.upperBound, opt - 1e-6);
        EXPECT_LE(d.upperBound - opt, std::max(gaps.abs, gaps.rel * std::fabs(d.upperBound)) + 1e-6);
        if (gaps.rel == 0) { EXPECT_NEAR(d.upperBound, opt, 1e-6); }
    }
    EXPECT_GT(solved, 50);
    // Strong branching closed a side in some of these trees, and left one
    // open above the optimality limit in some.
    EXPECT_GT(skipped, 0);
    EXPECT_GT(leftOpen, 0);
}

TEST(MipSearchSymmetry, RootOrbitsKeptOnlyBelowZeroFixingsOfSymmetricColumns) {
    // A cyclic cover of six 0-1 columns (rotations map it onto itself) and
    // a general integer column z in no row with its own cost: the root's
    // orbits stay with a queued node whose branchings fix symmetric columns
    // to 0 or touch z only, and are dropped by a branching that fixes a
    // symmetric column to 1. Children inherit them under the same rule.
    DenseMip m;
    m.name = "cycle6";
    const int n = 6;
    m.cost.assign(n, 2);
    m.cost.push_back(7);
    m.lower.assign(n + 1, 0);
    m.upper.assign(n, 1);
    m.upper.push_back(3);
    m.integer.assign(n + 1, 1);
    for (int i = 0; i < n; ++i) {
        std::vector<double> r(n + 1, 0);
        r[i] = 2;
        r[(i + 1) % n] = 1;
        r[(i + 2) % n] = 1;
        m.rows.push_back(r);
        m.row_lower.push_back(2);
        m.row_upper.push_back(kInf);
    }
    SetUpMip f(m);
    HgMipSolverData& d = f.data();
    hgMipDetectSymmetry(d);
    ASSERT_GT(d.symmetries.numKeptGenerators, 0);
    ASSERT_EQ(d.symmetries.positionOfColumn[n], -1);
    ASSERT_NE(d.symmetries.positionOfColumn[0], -1);
    d.globalOrbits = d.symmetries.stabilizerOrbitsAt(d.domain);
    ASSERT_FALSE(d.globalOrbits->orbitMembers.empty());
    struct Case {
        const char* name;
        std::vector<HgBoundChange> changes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no branching", {}, true},
        {"symmetric columns fixed to 0", {{0, 0, HgBoundType::kUpper}, {0, 3, HgBoundType::kUpper}}, true},
        {"column outside the symmetry", {{1, n, HgBoundType::kLower}, {2, n, HgBoundType::kUpper}}, true},
        {"symmetric column fixed to 1", {{0, 6, HgBoundType::kUpper}, {1, 3, HgBoundType::kLower}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HgSearch search(*f.solver, d.pseudocost);
        search.setLpRelaxation(d.lpRelaxation.get());
        std::vector<int> branchings(c.changes.size());
        for (std::size_t k = 0; k < branchings.size(); ++k) branchings[k] = static_cast<int>(k);
        search.startFromQueuedNode(queuedNode(c.changes, std::move(branchings), 1 + static_cast<int>(c.changes.size())));
        EXPECT_EQ(search.currentNode().orbits == d.globalOrbits, c.kept);
        EXPECT_EQ(search.currentNode().orbits == nullptr, !c.kept);
    }
    // Below the root: a zero fixing of a moved column keeps the orbits, its
    // sibling (the column at 1) has none until it is evaluated.
    HgSearch search(*f.solver, d.pseudocost);
    search.setLpRelaxation(d.lpRelaxation.get());
    search.startFromQueuedNode(queuedNode({}, {}, 1));
    ASSERT_FALSE(d.globalOrbits->isFixedPoint(4));
    search.branchDown(4, 0, 0.5);
    EXPECT_EQ(search.currentNode().orbits, d.globalOrbits);
    search.currentNode().openChildren = 0;
    ASSERT_TRUE(search.backtrack(false));
    EXPECT_EQ(search.localdom.col_lower_[4], 1);
    EXPECT_EQ(search.currentNode().orbits, nullptr);
    // Evaluation computes the stabiliser of the node's own branchings.
    search.evaluateNode();
    ASSERT_NE(search.currentNode().orbits, nullptr);
    EXPECT_TRUE(search.currentNode().orbits->isFixedPoint(4) || search.localdom.infeasible());
}

// The search's counters since its last flush go to the MIP data's: nodes,
// node LP iterations (the MIP's total counts them only from here), heuristic
// and strong-branching iterations; the search's counters start again at 0.
TEST(NodeSelection, FlushedCountersReachTheMipData) {
    Selection s;
    HgMipSolverData& d = s.f.data();
    const std::int64_t nodes = d.nodeCount, total = d.lpIterations, heuristic = d.heuristicLpIterations,
                       strong = d.strongBranchingLpIterations;
    s.search.nodesEvaluated = 2;
    s.search.lpIterations = 7;
    s.search.heuristicLpIterations = 3;
    s.search.strongBranchingLpIterations = 4;
    s.search.flushCounters();
    EXPECT_EQ(d.nodeCount, nodes + 2);
    EXPECT_EQ(d.lpIterations, total + 7);
    EXPECT_EQ(d.heuristicLpIterations, heuristic + 3);
    EXPECT_EQ(d.strongBranchingLpIterations, strong + 4);
    EXPECT_EQ(s.search.nodesEvaluated + s.search.lpIterations + s.search.heuristicLpIterations +
                  s.search.strongBranchingLpIterations,
              0);
    s.search.flushCounters();
    EXPECT_EQ(d.lpIterations, total + 7);
}

// A node that propagation refutes (6a + 5b <= 10 with a = b = 1 in the
// five-item knapsack) is pruned by its domain, and the local domain's list
// of changed columns is cleared with it.
TEST(MipSearchEvaluation, NodePrunedByItsDomainClearsTheChangedColumns) {
    Selection s;
    s.search.startFromQueuedNode(queuedNode({{1, 0, HgBoundType::kLower}, {1, 1, HgBoundType::kLower}}, {0, 1}, 2));
    ASSERT_FALSE(s.search.localdom.changedColumns().empty());
    EXPECT_EQ(s.search.evaluateNode(), HgSearch::NodeOutcome::PrunedByDomain);
    EXPECT_EQ(s.search.currentNode().openChildren, 0);
    EXPECT_TRUE(s.search.localdom.changedColumns().empty());
}
