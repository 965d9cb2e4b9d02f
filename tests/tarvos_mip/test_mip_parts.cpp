// Parts of the MIP solver on their own: the domain with its change stack and
// propagation, the node queue, the progress number formats, the MIP start
// handling of the solver and the restart after a presolve that decides.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_timer.h"
#include "tarvos/mip/search/hg_node_queue.h"

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

// x0 + x1 + x2 <= 2, x0 - x3 >= 0, all binary but x3 continuous in [0, 1].
DenseMip smallModel() {
    return DenseMip{"small", 1, {-1, -2, -3, 1}, {0, 0, 0, 0}, {1, 1, 1, 1},
                    {{1, 1, 1, 0}, {1, 0, 0, -1}}, {-kInf, 0}, {2, kInf}, {1, 1, 1, 0}};
}

struct Fixture {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    explicit Fixture(const DenseMip& d, HgSolution s = HgSolution(), bool output = false)
        : lp(toLp(d)), start(std::move(s)) {
        options.output_flag = output;
        options.presolve = "false";  // the working data of the model as given
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->timer.start(0);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        solver->mipdata_->init();
        solver->mipdata_->runPresolve(-1);
        solver->mipdata_->runSetup();
    }
    HgMipSolverData& data() { return *solver->mipdata_; }
};

HgModelStatus presolveSaysInfeasible(HgMipSolver&, HgLp&, int, HgPresolveStatus& status) {
    status = HgPresolveStatus::kInfeasible;
    return HgModelStatus::kInfeasible;
}

}  // namespace

TEST(MipDomain, ChangesPropagateAndUndoExactly) {
    Fixture f(smallModel());
    HgDomain dom = f.data().domain;
    const std::vector<double> lower = dom.col_lower_, upper = dom.col_upper_;
    // Fixing x1 = x2 = 1 forces x0 = 0 (row 0), then x3 = 0 (row 1).
    dom.changeBound(HgBoundType::kLower, 1, 1, kHgReasonBranching);
    dom.changeBound(HgBoundType::kLower, 2, 1, kHgReasonBranching);
    dom.propagate();
    ASSERT_FALSE(dom.infeasible());
    EXPECT_EQ(dom.col_upper_[0], 0);
    EXPECT_EQ(dom.col_upper_[3], 0);
    // Backtracking undoes the last branching and what followed it.
    dom.backtrack();
    EXPECT_EQ(dom.col_lower_[2], 0);
    EXPECT_EQ(dom.col_upper_[0], 1);
    EXPECT_EQ(dom.col_lower_[1], 1);
    // A change that does not tighten is not recorded.
    const int size = dom.stackSize();
    dom.changeBound(HgBoundType::kUpper, 1, 5, kHgReasonUnknown);
    EXPECT_EQ(dom.stackSize(), size);
    // Crossing bounds make the domain infeasible; undoing all restores it.
    dom.changeBound(HgBoundType::kUpper, 1, 0, kHgReasonBranching);
    EXPECT_TRUE(dom.infeasible());
    dom.undoAllChanges();
    EXPECT_FALSE(dom.infeasible());
    EXPECT_EQ(dom.col_lower_, lower);
    EXPECT_EQ(dom.col_upper_, upper);
}

TEST(MipDomain, ReplayedChangeStackGivesTheSameBounds) {
    Fixture f(smallModel());
    HgDomain a = f.data().domain;
    a.changeBound(HgBoundType::kLower, 1, 1, kHgReasonBranching);
    a.propagate();
    a.changeBound(HgBoundType::kLower, 2, 1, kHgReasonBranching);
    a.propagate();
    HgDomain b = f.data().domain;
    b.setChangeStack(f.data().domain, a.changeStack(), a.branchingPositions());
    EXPECT_EQ(a.col_lower_, b.col_lower_);
    EXPECT_EQ(a.col_upper_, b.col_upper_);
    // An infeasible row is detected by propagation.
    HgDomain c = f.data().domain;
    c.changeBound(HgBoundType::kLower, 0, 1, kHgReasonBranching);
    c.changeBound(HgBoundType::kLower, 1, 1, kHgReasonBranching);
    c.changeBound(HgBoundType::kLower, 2, 1, kHgReasonBranching);
    c.propagate();
    EXPECT_TRUE(c.infeasible());
}

TEST(MipNodeQueue, OrdersAndPrunesWithTreeWeights) {
    HgNodeQueue q;
    q.addNode({}, {}, 5.0, 9.0, 2);
    q.addNode({{1, 0, HgBoundType::kLower}}, {0}, 3.0, 12.0, 3);
    q.addNode({}, {}, 7.0, 7.5, 2);
    EXPECT_EQ(q.activeNodeCount(), 3);
    EXPECT_DOUBLE_EQ(q.bestLowerBound(), 3.0);
    EXPECT_DOUBLE_EQ(q.openWeight(), 0.5 + 0.25 + 0.5);
    // The estimate order blends bound and estimate half and half: keys 7,
    // 7.5 and 7.25.
    EXPECT_DOUBLE_EQ(q.takeBestEstimateNode().estimate, 9.0);
    // Nodes at or above the limit go, with their weight.
    EXPECT_DOUBLE_EQ(q.pruneAboveLimit(5.0), 0.5);
    ASSERT_EQ(q.activeNodeCount(), 1);
    const HgNodeQueue::QueuedNode n = q.takeBestBoundNode();
    EXPECT_EQ(n.depth, 3);
    ASSERT_EQ(n.domainChanges.size(), 1u);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.bestLowerBound(), kHgInf);
}

// Random queue work checked against plain ordered sets of the node keys:
// every pick, count and best bound agrees, and after each step the three
// threaded orders are valid red-black trees in key order with their cached
// minimum. The per-column cells come from 4096-byte chunks whose freed
// cells are used again before a new chunk is cut.
TEST(MipNodeQueue, ThreadedOrdersAgreeWithOrderedSetsOfTheKeys) {
    HgRandomGenerator rng(7);
    HgNodeQueue q;
    const int ncols = 40;
    q.setColumnCount(ncols);
    q.setOptimalityLimit(60.0);
    struct Ref {
        double lb, est;
        int changes;
        int depth;
    };
    std::map<std::int64_t, Ref> active, suboptimal;
    // keys of the reference orders
    auto boundKey = [&](std::int64_t id) {
        const Ref& r = active.at(id);
        return std::make_tuple(r.lb, r.changes, r.est, id);
    };
    auto estimateKey = [&](std::int64_t id) {
        const Ref& r = active.at(id);
        return std::make_tuple(0.5 * r.lb + 0.5 * r.est, -r.changes, id);
    };
    auto bestBound = [&]() {
        std::int64_t best = -1;
        for (const auto& [id, r] : active)
            if (best == -1 || boundKey(id) < boundKey(best)) best = id;
        return best;
    };
    auto bestEstimate = [&]() {
        std::int64_t best = -1;
        for (const auto& [id, r] : active)
            if (best == -1 || estimateKey(id) < estimateKey(best)) best = id;
        return best;
    };
    auto check = [&](int step) {
        ASSERT_EQ(q.checkOrder(HgNodeQueue::kBoundOrder), static_cast<std::int64_t>(active.size())) << step;
        ASSERT_EQ(q.checkOrder(HgNodeQueue::kEstimateOrder), static_cast<std::int64_t>(active.size())) << step;
        ASSERT_EQ(q.checkOrder(HgNodeQueue::kSuboptimalOrder), static_cast<std::int64_t>(suboptimal.size())) << step;
        ASSERT_EQ(q.activeNodeCount(), static_cast<std::int64_t>(active.size()));
        ASSERT_EQ(q.queuedNodeCount(), static_cast<std::int64_t>(active.size() + suboptimal.size()));
        double lb = kHgInf;
        for (const auto& [id, r] : active) lb = std::min(lb, r.lb);
        for (const auto& [id, r] : suboptimal) lb = std::min(lb, r.lb);
        ASSERT_EQ(q.bestLowerBound(), lb) << step;
    };
    std::int64_t nextSlot = 0;
    std::vector<std::int64_t> freeSlots;  // the queue reuses the smallest
    for (int step = 0; step < 3000; ++step) {
        const int action = rng.drawInt(10);
        if (action < 6 || active.empty()) {
            // a node with up to 4 changes on distinct columns; bounds on a
            // coarse grid so that ties occur
            const double lb = rng.drawInt(40) * 2.0;
            const double est = lb + rng.drawInt(6);
            const int nchanges = rng.drawInt(5);
            std::vector<HgBoundChange> changes;
            std::set<int> used;
            for (int k = 0; k < nchanges; ++k) {
                const int col = rng.drawInt(ncols);
                if (!used.insert(col).second) continue;
                changes.push_back({static_cast<double>(rng.drawInt(3)), col,
                                   rng.drawInt(2) ? HgBoundType::kLower : HgBoundType::kUpper});
            }
            const int depth = 1 + rng.drawInt(8);
            std::int64_t slot;
            if (!freeSlots.empty()) {
                auto it = std::min_element(freeSlots.begin(), freeSlots.end());
                slot = *it;
                freeSlots.erase(it);
            } else {
                slot = nextSlot++;
            }
            const int count = static_cast<int>(changes.size());
            const double w = q.addNode(std::move(changes), {}, lb, est, depth);
            if (lb > 60.0) {
                EXPECT_DOUBLE_EQ(w, hgNodeTreeWeight(depth));
                suboptimal[slot] = {lb, kHgInf, count, depth};
            } else {
                EXPECT_EQ(w, 0.0);
                active[slot] = {lb, est, count, depth};
            }
        } else if (action < 8) {
            const bool byBound = action == 6;
            const std::int64_t expect = byBound ? bestBound() : bestEstimate();
            const Ref r = active.at(expect);
            const HgNodeQueue::QueuedNode n = byBound ? q.takeBestBoundNode() : q.takeBestEstimateNode();
            EXPECT_EQ(n.lowerBound, r.lb) << step;
            EXPECT_EQ(n.estimate, r.est) << step;
            EXPECT_EQ(static_cast<int>(n.domainChanges.size()), r.changes) << step;
            active.erase(expect);
            freeSlots.push_back(expect);
        } else if (action == 8) {
            const double limit = 40.0 + rng.drawInt(50);
            HgDoubleDouble expected;
            for (auto it = active.begin(); it != active.end();) {
                if (it->second.lb >= limit) {
                    expected += hgNodeTreeWeight(it->second.depth);
                    freeSlots.push_back(it->first);
                    it = active.erase(it);
                } else if (limit > 60.0 && it->second.lb >= 60.0) {
                    expected += hgNodeTreeWeight(it->second.depth);
                    suboptimal[it->first] = {it->second.lb, kHgInf, it->second.changes, it->second.depth};
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto it = suboptimal.begin(); it != suboptimal.end();) {
                if (it->second.lb >= limit) {
                    freeSlots.push_back(it->first);
                    it = suboptimal.erase(it);
                } else {
                    ++it;
                }
            }
            const bool hadActive = q.activeNodeCount() > 0;
            const double w = q.pruneAboveLimit(limit);
            if (hadActive) { EXPECT_DOUBLE_EQ(w, expected.value()) << step; }
            else {
                // nothing moves when the bound order is empty
                EXPECT_EQ(w, 0.0);
                check(step);
                continue;
            }
        } else {
            // remove a random active node by slot
            auto it = active.begin();
            std::advance(it, rng.drawInt(static_cast<int>(active.size())));
            q.removeNode(it->first);
            freeSlots.push_back(it->first);
            active.erase(it);
        }
        check(step);
        if (HasFatalFailure()) return;
    }
    // the per-column entries of the queued nodes sit in the chunk pool
    std::size_t entries = 0;
    for (int c = 0; c < ncols; ++c) entries += q.numNodesWithLowerChange(c) + q.numNodesWithUpperChange(c);
    const std::size_t cellsPerChunk = (4096 - 8) / 48;
    EXPECT_GE(q.numPoolChunks() * cellsPerChunk, entries);
    // pruning every node and queueing as many changes again needs no new chunk
    const std::size_t chunks = q.numPoolChunks();
    if (q.activeNodeCount() == 0) q.addNode({}, {}, 0.0, 0.0, 1);
    q.pruneAboveLimit(-kHgInf);
    EXPECT_EQ(q.queuedNodeCount(), 0);
    for (std::size_t k = 0; k < entries; k += 2)
        q.addNode({{0.0, static_cast<int>(k / 2 % ncols), HgBoundType::kLower},
                       {1.0, static_cast<int>(k / 2 % ncols), HgBoundType::kUpper}},
                      {}, 1.0, 1.0, 2);
    EXPECT_EQ(q.numPoolChunks(), chunks);
    q.clear();
    EXPECT_EQ(q.numPoolChunks(), 0u);
    EXPECT_EQ(q.checkOrder(HgNodeQueue::kBoundOrder), 0);
}

struct QueueNodeSpec {
    std::vector<HgBoundChange> changes;
    int depth;
};

struct GlobalTighteningCase {
    const char* name;
    std::vector<HgBoundChange> globalChanges;  // applied before pruning
    std::vector<QueueNodeSpec> nodes;
    double weight;  // tree weight closed
    int remaining;  // queued nodes left
    std::vector<double> lower, upper;  // global bounds after the call
};

class NodeQueueGlobalDomain : public ::testing::TestWithParam<GlobalTighteningCase> {};

// On x0 + x1 + x2 <= 2, x0 - x3 >= 0: bounds that every queued node imposes
// become global bounds, propagation follows, and nodes that the tighter
// domain contradicts leave with their weight.
TEST_P(NodeQueueGlobalDomain, TightensFromEveryQueuedNode) {
    const GlobalTighteningCase& c = GetParam();
    Fixture f(smallModel());
    HgDomain global = f.data().domain;
    for (const HgBoundChange& g : c.globalChanges) global.changeBound(g, kHgReasonUnknown);
    global.propagate();
    ASSERT_FALSE(global.infeasible());
    HgNodeQueue q;
    q.setColumnCount(4);
    for (const QueueNodeSpec& n : c.nodes) q.addNode(std::vector<HgBoundChange>(n.changes), {}, 0.0, 0.0, n.depth);
    EXPECT_DOUBLE_EQ(q.pruneAgainstGlobalDomain(global, 1e-6), c.weight) << c.name;
    EXPECT_EQ(q.queuedNodeCount(), c.remaining) << c.name;
    EXPECT_FALSE(global.infeasible()) << c.name;
    EXPECT_EQ(global.col_lower_, c.lower) << c.name;
    EXPECT_EQ(global.col_upper_, c.upper) << c.name;
}

HgBoundChange lo(int col, double v) { return {v, col, HgBoundType::kLower}; }
HgBoundChange up(int col, double v) { return {v, col, HgBoundType::kUpper}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeQueueGlobalDomain,
    ::testing::Values(
        GlobalTighteningCase{"empty_queue", {}, {}, 0.0, 0, {0, 0, 0, 0}, {1, 1, 1, 1}},
        // every node raises x1: the global lower bound follows
        GlobalTighteningCase{"all_raise_x1",
                             {},
                             {{{lo(1, 1)}, 2}, {{lo(1, 1), lo(2, 1)}, 3}, {{lo(1, 1), up(0, 0)}, 3}},
                             0.0,
                             3,
                             {0, 1, 0, 0},
                             {1, 1, 1, 1}},
        // one node without the change keeps the bound
        GlobalTighteningCase{"one_node_without",
                             {},
                             {{{lo(1, 1)}, 2}, {{lo(2, 1)}, 3}, {{lo(1, 1), lo(2, 1)}, 3}},
                             0.0,
                             3,
                             {0, 0, 0, 0},
                             {1, 1, 1, 1}},
        // every node lowers x0 to 0: propagation of x0 - x3 >= 0 then fixes
        // x3 at 0 as well
        GlobalTighteningCase{"all_lower_x0",
                             {},
                             {{{up(0, 0)}, 2}, {{up(0, 0), lo(1, 1)}, 4}},
                             0.0,
                             2,
                             {0, 0, 0, 0},
                             {0, 1, 1, 0}},
        // x1 >= 1 and x2 >= 1 in both nodes: propagation fixes x0 = 0, so the
        // second pass prunes the node that asks for x0 >= 1 (depth 3, weight
        // 1/4); the remaining node keeps the tightened bounds
        GlobalTighteningCase{"second_pass_prunes",
                             {},
                             {{{lo(1, 1), lo(2, 1)}, 2}, {{lo(1, 1), lo(2, 1), lo(0, 1)}, 3}},
                             0.25,
                             1,
                             {0, 1, 1, 0},
                             {0, 1, 1, 0}},
        // a global x1 <= 0 prunes the nodes that raise x1 (weights 1/2 and
        // 1/8); the one left raises x2, which becomes global
        GlobalTighteningCase{"prune_then_tighten",
                             {up(1, 0)},
                             {{{lo(1, 1)}, 2}, {{lo(2, 1), lo(1, 1)}, 4}, {{lo(2, 1)}, 3}},
                             0.625,
                             1,
                             {0, 0, 1, 0},
                             {1, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<GlobalTighteningCase>& info) { return std::string(info.param.name); });

// The same record; here the global changes are made and forgotten before the run.
using RunPruneCase = GlobalTighteningCase;

class RunPrunesQueue : public ::testing::TestWithParam<RunPruneCase> {};

// After a plunge the run prunes the queue against the global domain even
// when no global column changed since the last time: the nodes the plunge
// queued may all impose a bound, or contradict a global bound made before.
TEST_P(RunPrunesQueue, WithoutChangedGlobalColumns) {
    const RunPruneCase& c = GetParam();
    Fixture f(smallModel());
    HgMipSolverData& d = f.data();
    for (const HgBoundChange& g : c.globalChanges) d.domain.changeBound(g, kHgReasonUnknown);
    d.domain.propagate();
    d.domain.forgetChangedColumns();
    ASSERT_TRUE(d.domain.changedColumns().empty());
    for (const QueueNodeSpec& n : c.nodes)
        d.nodeQueue.addNode(std::vector<HgBoundChange>(n.changes), {}, 0.0, 0.0, n.depth);
    d.prunedTreeWeight = HgDoubleDouble(0.0, 0.0);
    d.propagateAndPruneQueue();
    EXPECT_DOUBLE_EQ(d.prunedTreeWeight.value(), c.weight) << c.name;
    EXPECT_EQ(d.nodeQueue.queuedNodeCount(), c.remaining) << c.name;
    EXPECT_FALSE(d.domain.infeasible()) << c.name;
    EXPECT_EQ(d.domain.col_lower_, c.lower) << c.name;
    EXPECT_EQ(d.domain.col_upper_, c.upper) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunPrunesQueue,
    ::testing::Values(
        // both open nodes have x1 >= 1: x1 is 1 globally
        RunPruneCase{"every_node_raises_x1",
                     {},
                     {{{lo(1, 1), up(2, 0)}, 2}, {{lo(1, 1)}, 3}},
                     0.0,
                     2,
                     {0, 1, 0, 0},
                     {1, 1, 1, 1}},
        // one node without x1 >= 1 keeps x1 free
        RunPruneCase{"one_node_keeps_x1_free", {}, {{{lo(1, 1)}, 2}, {{up(2, 0)}, 3}}, 0.0, 2, {0, 0, 0, 0},
                     {1, 1, 1, 1}},
        // x2 = 0 globally since earlier: the node with x2 >= 1 (depth 2,
        // weight 1/2) leaves, and the one left raises x0 (then x3 >= 0 stays)
        RunPruneCase{"node_against_an_older_global_bound",
                     {up(2, 0)},
                     {{{lo(2, 1)}, 2}, {{lo(0, 1)}, 3}},
                     0.5,
                     1,
                     {1, 0, 0, 0},
                     {1, 1, 0, 1}}),
    [](const ::testing::TestParamInfo<RunPruneCase>& info) { return std::string(info.param.name); });

TEST(MipNodeQueue, SuboptimalNodesLeaveByColumnWithoutWeight) {
    Fixture f(smallModel());
    HgDomain global = f.data().domain;
    HgNodeQueue q;
    q.setColumnCount(4);
    q.setOptimalityLimit(10.0);
    // above the optimality limit: suboptimal, its weight counted at once
    EXPECT_DOUBLE_EQ(q.addNode({lo(1, 1)}, {}, 11.0, 11.0, 2), 0.5);
    EXPECT_DOUBLE_EQ(q.addNode({lo(2, 1)}, {}, 1.0, 1.0, 2), 0.0);
    EXPECT_EQ(q.activeNodeCount(), 1);
    EXPECT_EQ(q.queuedNodeCount(), 2);
    global.changeBound(up(1, 0), kHgReasonUnknown);
    EXPECT_DOUBLE_EQ(q.pruneAgainstGlobalDomain(global, 1e-6), 0.0);
    EXPECT_EQ(q.queuedNodeCount(), 1);
    // the active node is now every queued node: x2 >= 1 holds globally
    EXPECT_EQ(global.col_lower_[2], 1);
    // the freed slot is the smallest and is taken next
    q.addNode({}, {}, 2.0, 2.0, 3);
    EXPECT_EQ(q.node(0).depth, 3);
}

// Without analysis level 128 the MIP timer is off and every clock reads 0,
// the solving report's presolve, solve and postsolve clocks included; with
// it, the table holds the 62 clocks on engine indices 4 to 64 in the
// definition order.
TEST(MipTimerClocks, EveryClockReadsZeroWhileTheTimerIsOff) {
    for (const int level : {0, 127, 128, 255}) {
        const bool active = (level & 128) != 0;
        HgTimer timer;
        for (const char* c : {"Run Tarvos", "Presolve", "Solve", "Postsolve"}) timer.defineClock(c);
        MipTimer clocks;
        clocks.activate(&timer, "model", level, false);
        EXPECT_EQ(clocks.active, active);
        EXPECT_EQ(timer.num_clock, active ? 65 : 4);
        for (const int c : {kMipClockPresolve, kMipClockSolve, kMipClockPostsolve, kMipClockDive}) {
            clocks.start(c);
            const double until = HgTimer::getWallTime() + 0.002;
            while (HgTimer::getWallTime() < until) {
            }
            clocks.stop(c);
        }
        for (const int c : {kMipClockPresolve, kMipClockSolve, kMipClockPostsolve}) {
            if (active)
                EXPECT_GE(clocks.read(c), 0.002) << c << " level " << level;
            else
                EXPECT_EQ(clocks.read(c), 0.0) << c << " level " << level;
        }
        if (active) {
            EXPECT_GE(clocks.read(kMipClockDive), 0.002);
            EXPECT_EQ(clocks.numCalls(kMipClockDive), 1);
            EXPECT_EQ(clocks.engineIndex(kMipClockPresolve), 4);
            EXPECT_EQ(clocks.engineIndex(kMipClockSimplexBasisSolveLp), 7);
            EXPECT_EQ(clocks.engineIndex(kMipClockProbingImplications), 64);
            EXPECT_EQ(timer.clock_names[clocks.engineIndex(kMipClockFinishAnalyticCentreComputation1)],
                      "A-centre - finish");
        } else {
            EXPECT_EQ(clocks.read(kMipClockDive), 0.0);
            EXPECT_EQ(clocks.numCalls(kMipClockDive), 0);
        }
    }
    // a sub-MIP never times
    HgTimer timer;
    timer.defineClock("Run Tarvos");
    MipTimer clocks;
    clocks.activate(&timer, "model", 255, true);
    EXPECT_FALSE(clocks.active);
    EXPECT_EQ(timer.num_clock, 1);
}

struct SeparationMoveCase {
    const char* name;
    std::vector<std::vector<double>> points;  // LP point after round 1, 2, ...
    std::vector<double> progress;             // expected after each round
};

class RootSeparationProgress : public ::testing::TestWithParam<SeparationMoveCase> {};

// The root separation measures how far the LP point moved away from the
// first LP point (the origin here) along the mean of the unit directions of
// the moves so far. A steady move in one direction counts in full in every
// round; a turn counts partly.
TEST_P(RootSeparationProgress, IsTheMoveAlongTheMeanDirection) {
    const SeparationMoveCase& c = GetParam();
    HgRootSeparationProgress measure;
    const std::vector<double> first(c.points[0].size(), 0.0);
    for (std::size_t r = 0; r < c.points.size(); ++r)
        EXPECT_NEAR(measure.update(first, c.points[r], static_cast<int>(r) + 1), c.progress[r], 1e-12)
            << c.name << " round " << r + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootSeparationProgress,
    ::testing::Values(
        SeparationMoveCase{"steady", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {1, 2, 3, 4}},
        // mean of (-1, 0) and (-1, -1)/sqrt(2); the move (-1, -1) along it
        // is sqrt(1 + 1/sqrt(2))
        SeparationMoveCase{"turn", {{1, 0}, {1, 1}}, {1, std::sqrt(1 + 1 / std::sqrt(2.0))}},
        // a move back: the mean of (-1, 0) and (1, 0) is zero
        SeparationMoveCase{"back", {{1, 0}, {-1, 0}}, {1, 0}},
        SeparationMoveCase{"still", {{0, 0}, {0, 0}}, {0, 0}}),
    [](const ::testing::TestParamInfo<SeparationMoveCase>& info) { return std::string(info.param.name); });

// The restart test estimates the tree's node total from the share of the
// tree closed since its last check. The tree weight is a compensated sum:
// its low part counts in both differences, which are rounded once.
TEST(MipProgress, TreeNodeEstimateKeepsTheLowPartOfTheWeight) {
    const double lo = std::ldexp(1.0, -55);    // below half an ulp of 0.5
    const double step = std::ldexp(1.0, -20);  // closed since the last check
    const HgDoubleDouble weight(0.5, lo), last(0.5 - step, 0.0);
    // the open share 0.5 - lo rounds to 0.5; step + lo is exact in double
    const double expected = 0.5 * 1000 / (step + lo) + 200;
    EXPECT_EQ(hgEstimatedTreeNodes(weight, last, 1300, 300, 100, 1e-9), expected);
    // rounding the weight first loses the low part
    const double rounded = (1 - weight.value()) * 1000 / (weight.value() - last.value()) + 200;
    EXPECT_NE(rounded, expected);
    // a share closed since the last check below epsilon counts as epsilon
    EXPECT_DOUBLE_EQ(hgEstimatedTreeNodes(weight, weight, 1300, 300, 100, 1e-9), 0.5 * 1000 / 1e-9 + 200);
}

TEST(MipProgress, DoubleDoubleSquareRoot) {
    const HgDoubleDouble zero = HgDoubleDouble::sqrt(HgDoubleDouble(0.0, 0.0));
    EXPECT_EQ(zero.hi, 0.0);
    EXPECT_EQ(zero.lo, 0.0);
    const HgDoubleDouble two = HgDoubleDouble::sqrt(HgDoubleDouble(4.0, 0.0));
    EXPECT_EQ(two.hi, 2.0);
    EXPECT_EQ(two.lo, 0.0);
    // sqrt(2) to about 32 digits: the low part carries what the double lacks
    HgDoubleDouble r = HgDoubleDouble::sqrt(HgDoubleDouble(2.0, 0.0));
    HgDoubleDouble square = r * r.hi;  // hi^2 + lo hi
    square += r.lo * r.hi;             // the other lo hi; lo^2 is below 1e-33
    EXPECT_LT(std::fabs((square - 2.0).value()), 1e-30);
    EXPECT_NE(r.lo, 0.0);
}

TEST(MipProgress, NumberFormats) {
    EXPECT_EQ(formatCountText(0), "0");
    EXPECT_EQ(formatCountText(999999), "999999");
    EXPECT_EQ(formatCountText(1000000), "1000k");
    EXPECT_EQ(formatCountText(123456789), "123456k");
    EXPECT_EQ(formatCountText(1234567890), "1234m");
    EXPECT_EQ(formatObjectiveText(12345.678901234), "12345.678901");
    EXPECT_EQ(formatObjectiveText(0.05), "0.05");
    EXPECT_EQ(formatObjectiveText(123456789.123456), "123456789.1235");
    EXPECT_EQ(formatObjectiveText(1e12), "1e+12");
    EXPECT_EQ(formatObjectiveText(kHgInf), "inf");
    EXPECT_EQ(solutionSourceToString(kSolutionSourceTrivialZero, true), "z");
    EXPECT_EQ(solutionSourceToString(kSolutionSourceUserSolution, false), "User solution");
    EXPECT_EQ(solutionSourceToString(99, true), "*");
}

TEST(MipSolverStart, InfeasibleStartIsReportedAndKept) {
    // An infeasible model with an infeasible start: the start stays as the
    // reported solution, the status is infeasible. Presolve proves the row
    // 2x - 2y = 1 infeasible before the setup reports the start; without
    // presolve the setup reports it.
    for (const bool presolve : {false, true}) {
        SCOPED_TRACE(presolve ? "presolve" : "no presolve");
        tarvos_test::TrvsLog capture;
        DenseMip d{"parity", 1, {1, 1}, {0, 0}, {3, 3}, {{2, -2}}, {1}, {1}, {1, 1}};
        HgLp lp = toLp(d);
        HgOptions options;
        options.output_flag = true;
        if (!presolve) options.presolve = "false";
        HgCallback callback;
        HgSolution start;
        start.value_valid = true;
        start.col_value = {0.5, 0};
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        EXPECT_DOUBLE_EQ(solver.integralityViolation, 0.5);
        solver.run();
        EXPECT_EQ(solver.modelStatus, HgModelStatus::kInfeasible);
        EXPECT_EQ(solver.solution, start.col_value);
        const std::string text = capture.all();
        EXPECT_EQ(text.find("MIP start solution is infeasible") != std::string::npos, !presolve);
        EXPECT_EQ(text.find("Presolve: Infeasible") != std::string::npos, presolve);
        EXPECT_NE(text.find("Solution status = infeasible"), std::string::npos);
    }
}

TEST(MipSolverRestart, PresolveInfeasibilityStandsUnlessAFeasibleSolutionIsStored) {
    // A presolve that finds the restarted model infeasible turns the status
    // into optimal only when the stored solution is feasible.
    const DenseMip d = smallModel();
    HgSolution feasible_start, infeasible_start;
    feasible_start.value_valid = infeasible_start.value_valid = true;
    feasible_start.col_value = {1, 0, 0, 0};
    infeasible_start.col_value = {1, 1, 1, 0};
    for (int k = 0; k < 2; ++k) {
        Fixture f(d, k == 0 ? feasible_start : infeasible_start);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        setMipPresolveFunction(presolveSaysInfeasible);
        f.data().restartSearch();
        setMipPresolveFunction(nullptr);
        EXPECT_EQ(f.solver->modelStatus, k == 0 ? HgModelStatus::kOptimal : HgModelStatus::kInfeasible);
    }
}

TEST(MipSolverRestart, RealPresolveOfTheRestartedModelDecidesWithTheStoredSolution) {
    // The LP relaxation of the running search holds the row x0 - x3 >= 2,
    // which no point of the binary bounds meets; the restart takes the LP's
    // rows as its model. The presolve of the restart proves the restarted
    // model infeasible: optimal when the stored
    // solution is feasible (it is then the optimum), infeasible when the
    // stored start is infeasible or there is none.
    const DenseMip d = smallModel();
    HgSolution feasible_start, infeasible_start, none;
    feasible_start.value_valid = infeasible_start.value_valid = true;
    feasible_start.col_value = {1, 0, 0, 0};
    infeasible_start.col_value = {1, 1, 1, 0};
    const struct {
        const HgSolution* start;
        HgModelStatus expected;
    } cases[] = {{&feasible_start, HgModelStatus::kOptimal},
                 {&infeasible_start, HgModelStatus::kInfeasible},
                 {&none, HgModelStatus::kInfeasible}};
    for (const auto& c : cases) {
        Fixture f(d, *c.start);
        ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
        HgMipSolverData& data = f.data();
        ASSERT_TRUE(data.lpRelaxation);
        ASSERT_EQ(data.lpRelaxation->lpSolver().changeRowBounds(1, 2.0, kInf), HgStatus::kOk);
        f.options.presolve = "true";
        data.restartSearch();
        EXPECT_EQ(f.solver->modelStatus, c.expected);
        EXPECT_EQ(data.restartCount, 1);
        EXPECT_EQ(data.presolveStatus, HgPresolveStatus::kInfeasible);
        EXPECT_EQ(f.solver->pseudocostSeed, nullptr);
        EXPECT_EQ(f.solver->rootBasis, nullptr);
    }
}

TEST(MipSetup, RelaxationSolverNeitherPresolvesNorChecksTheStartBasis) {
    Fixture f(smallModel());
    ASSERT_TRUE(f.data().lpRelaxation);
    const HgOptions& o = f.data().lpRelaxation->lpSolver().getOptions();
    EXPECT_EQ(o.presolve, "false");
    EXPECT_FALSE(o.simplex_initial_condition_check);
    // the table is filled after the count is taken (presolve is off here)
    EXPECT_EQ(f.data().cliqueEntriesAfterPresolve, 0);
    EXPECT_EQ(f.data().cliqueEntriesAfterFirstPresolve, 0);
    EXPECT_EQ(f.data().implications.cliqueEntriesAtFirstSetup, 0);
}

TEST(MipSetup, ObjectiveScaleAndUpperLimits) {
    // Costs 1 and 3 on integer columns: scale 1, reported once; the next
    // better value is a whole unit below. A continuous cost column leaves no
    // scale: the limit is just below the value.
    const DenseMip integral{"integral", 1, {1, 3}, {0, 0}, {5, 5}, {{1, 1}}, {1}, {kInf}, {1, 1}};
    const DenseMip mixed{"mixed", 1, {1, 3}, {0, 0}, {5, 5}, {{1, 1}}, {1}, {kInf}, {1, 0}};
    {
        tarvos_test::TrvsLog capture;
        Fixture f(integral, HgSolution(), true);
        HgMipSolverData& d = f.data();
        const double feastol = d.feastol;
        EXPECT_EQ(d.objIntegralScale, 1.0);
        EXPECT_NE(capture.all().find("Objective function is integral with scale 1"), std::string::npos);
        EXPECT_DOUBLE_EQ(d.newUpperLimit(10, 0, 0), 9 + feastol);
        // relative gap 2% of 100: two whole units
        EXPECT_DOUBLE_EQ(d.newUpperLimit(100, 0, 0.02), 98 + feastol);
        // absolute gap 2.5: ceil(2.5) = 3 units
        EXPECT_DOUBLE_EQ(d.newUpperLimit(100, 2.5, 0), 97 + feastol);
    }
    {
        Fixture f(mixed);
        HgMipSolverData& d = f.data();
        EXPECT_EQ(d.objIntegralScale, 0.0);
        EXPECT_DOUBLE_EQ(d.newUpperLimit(10, 0, 0), std::min(std::nextafter(10.0, -kInf), 10 - d.feastol));
        EXPECT_DOUBLE_EQ(d.newUpperLimit(100, 0, 0.02), 98);
        EXPECT_DOUBLE_EQ(d.newUpperLimit(100, 2.5, 0), 97.5);
    }
}

// The root separation round limit: int(2 sqrt(T)) with T the sum over the
// unfixed integer columns of ceil(log2(min(1 + u - l, 1024))) taken from the
// model's bounds at setup (continuous and fixed columns add nothing), not
// from the bounds that propagation leaves at the root. The knapsack row
// keeps the root LP fractional so that the separation loop runs.
TEST(MipSetup, SeparationRoundLimitFromIntegerRanges) {
    struct Case {
        const char* name;
        std::vector<double> lower, upper;
        std::vector<int> integer;
        int treeSizeLog2;
    };
    const Case cases[] = {
        {"binaries", {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, 4},
        // [0,5]: 3; [0,1e6]: capped at 10; binary: 1; fixed and continuous: 0
        {"ranges", {0, 0, 0, 2, 0}, {5, 1e6, 1, 2, 10}, {1, 1, 1, 1, 0}, 14},
        {"unbounded", {0, 0}, {kInf, 1}, {1, 1}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // max sum (1 + 0.13 j) x_j subject to sum (2 + 0.3 j) x_j <= 3.7 over
        // the columns that are not fixed
        const int n = static_cast<int>(c.lower.size());
        std::vector<double> cost(n), row(n);
        for (int j = 0; j < n; ++j) {
            cost[j] = -(1 + 0.13 * j);
            row[j] = c.lower[j] == c.upper[j] ? 0.0 : 2 + 0.3 * j;
        }
        DenseMip d{c.name, 1, cost, c.lower, c.upper, {row}, {-kInf}, {3.7}, c.integer};
        HgLp lp = toLp(d);
        HgOptions options;
        options.output_flag = false;
        options.presolve = "false";
        HgCallback callback;
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.run();
        ASSERT_TRUE(solver.mipdata_);
        const HgMipSolverData& data = *solver.mipdata_;
        EXPECT_EQ(data.treeSizeLog2, c.treeSizeLog2);
        EXPECT_EQ(data.maxSeparationRounds, static_cast<int>(2 * std::sqrt(double(c.treeSizeLog2))));
        EXPECT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    }
}

TEST(MipSetup, ProbingDomainOfTheModelBeingPresolved) {
    const DenseMip d = smallModel();
    Fixture f(d);
    HgMipSolverData& data = f.data();
    data.rowStart.clear();
    data.prepareProbingDomain();
    EXPECT_EQ(data.rowStart, (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(data.rowIndex, (std::vector<int>{0, 1, 2, 0, 3}));
    EXPECT_EQ(data.rowMaxAbsCoef, (std::vector<double>{1, 1}));
    EXPECT_EQ(data.pseudocost.numCol(), 4);
    EXPECT_FALSE(data.domain.infeasible());
    // The fresh domain has the model's bounds and its row activities.
    EXPECT_EQ(data.domain.col_upper_, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(data.domain.getMinActivity(1).hi + data.domain.getMinActivity(1).lo, -1.0);
}

TEST(MipSolverRestart, CutRowsOfTheRelaxationEnterTheRestartedModel) {
    // A cut row in the LP relaxation (x0 + x1 + x2 <= 2 once more) becomes a
    // row of the restarted model; the postsolve stack counts it as a row of
    // the original model beyond the model's own rows, so that points of the
    // restarted model map back to the model as given.
    tarvos_test::TrvsLog capture;
    Fixture f(smallModel(), HgSolution(), true);
    HgMipSolverData& data = f.data();
    ASSERT_TRUE(data.lpRelaxation);
    HgCutSet cut;
    cut.cutindices = {0};
    cut.ARstart = {0, 3};
    cut.ARindex = {0, 1, 2};
    cut.ARvalue = {1, 1, 1};
    cut.lower_ = {-kInf};
    cut.upper_ = {2};
    data.lpRelaxation->addCutRows(cut);
    ASSERT_EQ(data.lpRelaxation->numRows(), 3);
    capture.take();
    f.options.presolve = "true";
    data.restartSearch();
    ASSERT_EQ(f.solver->modelStatus, HgModelStatus::kNotset);
    const std::string text = capture.all();
    EXPECT_NE(text.find("Model after restart has"), std::string::npos) << text;
    EXPECT_EQ(text.find("Solving MIP model with:"), std::string::npos);
    EXPECT_EQ(data.postsolveStack.origNumRow, 3);
    // Every integer point of the restarted model maps to a feasible point of
    // the model as given.
    const HgLp& reduced = data.presolvedModel;
    const int n = reduced.num_col_;
    int mapped = 0;
    for (int mask = 0; mask < (1 << n); ++mask) {
        std::vector<double> x(n);
        bool inside = true;
        for (int j = 0; j < n; ++j) {
            x[j] = (mask >> j) & 1 ? reduced.col_upper_[j] : reduced.col_lower_[j];
            inside = inside && std::isfinite(x[j]);
        }
        if (!inside || !data.rowsFeasible(x)) continue;
        std::vector<double> original = x;
        undoMipPresolve(*f.solver, original);
        ASSERT_EQ(original.size(), 4u);
        const Violations v = check(f.lp, original);
        EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-9);
        ++mapped;
    }
    EXPECT_GT(mapped, 0);
}
