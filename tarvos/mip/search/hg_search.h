#pragma once
// The tree search: a stack of nodes over one local domain. Each node records
// the domain stack position at which it started, the branching it made for
// its first child and how many of its subtrees are still open. Evaluation
// propagates the local domain and solves the node LP; branching picks a
// fractional column by pseudocosts and reliability strong branching.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/search/hg_node_queue.h"

class HgMipSolver;
class HgPseudocost;
struct StabilizerOrbits;

class HgSearch {
public:
    // Outcome of evaluation, branching and the dive.
    enum class NodeOutcome : std::int32_t {
        PrunedByBound = 0,         // the bound reaches the cutoff (or the LP stopped at it)
        PrunedByDomain = 1,        // the local domain became infeasible
        PrunedByLp = 2,            // the LP is infeasible, or the node was given up
        Branched = 3,              // a child was pushed
        AboveOptimalityLimit = 4,  // the bound exceeds the optimality limit: stays open for the queue
        Open = 5,                  // solved, to be branched
    };
    // The child visited first after a branching.
    enum class ChildRule : std::int32_t {
        Up = 0,
        Down = 1,
        RootSolution = 2,
        ObjectiveSign = 3,
        Random = 4,
        CheaperPseudocost = 5,
        CostlierPseudocost = 6,
        QueueDisjunction = 7,
        InferencePerCost = 8,
    };

    struct NodeRecord {
        double lowerBound = -kHgInf;
        double estimate = -kHgInf;
        double lpObjective = -kHgInf;
        double lpValueAtBranch = 0;
        // Bound known for the child not taken yet (strong branching).
        double otherChildLowerBound = -kHgInf;
        HgBoundChange branching;
        int domainChangePos = 0;
        std::uint8_t openChildren = 2;
        // Strong branching closed one child: the other child took this
        // node's place and keeps its depth (the search's depth offset was
        // lowered by one; popping this record raises it again).
        std::uint8_t depthSkipped = 0;
        bool evaluated = false;
        // Branched on a fractional LP value (not a fallback split): its
        // children's outcomes teach the pseudocosts.
        bool lpBranch = false;
        std::shared_ptr<const HgBasis> basis;
        // Orbits of the symmetries that stabilise this node's branchings;
        // none when not known (the evaluation computes them).
        std::shared_ptr<const StabilizerOrbits> orbits;
    };

    HgSearch(HgMipSolver& solver, HgPseudocost& pseudocost);
    void setLpRelaxation(HgLpRelaxation* lp) { lp_ = lp; }

    bool hasNode() const { return !nodePath.empty(); }
    NodeRecord& currentNode() { return nodePath.back(); }
    const std::vector<NodeRecord>& nodeStack() const { return nodePath; }
    // Depth of the current node: the root has depth 1, a node installed
    // from the queue keeps its queued depth.
    int depth() const { return static_cast<int>(nodePath.size()) + depthOffset; }

    // Installs a node taken from the queue as the only node of the stack.
    void startFromQueuedNode(HgNodeQueue::QueuedNode&& node);
    void setRootNode();
    NodeOutcome evaluateNode();
    NodeOutcome branch();
    // Evaluates the current node and branches and evaluates down the tree
    // while the node stays open. With a node budget (not negative) the dive
    // stops at an open node, left unbranched, once it has evaluated that
    // many nodes; diveOutOfNodes then tells so.
    NodeOutcome dive(std::int64_t nodeBudget = -1);
    // Whether an integer column of the local domain has an infinite bound:
    // only then can a dive go on without end.
    bool unboundedIntegerColumn() const;
    // Undoes to the deepest node with an open subtree and enters it; false
    // when the stack empties. With recoverBasis the entered node's basis is
    // installed in the LP.
    bool backtrack(bool recoverBasis = true);
    // As backtrack, but hands a sibling to the queue instead of entering it
    // when the queue holds a node with a clearly better bound.
    bool backtrackInPlunge(HgNodeQueue& queue);
    // Moves every open subtree of the stack to the queue and empties it.
    void queueOpenNodes();
    // Hands the current node back to the queue (or closes it when its bound
    // passes the cutoff or propagation finds it infeasible).
    void queueCurrentNode();
    void flushCounters();
    void resetLocalDomain();

    // A heuristic search (a dive of the primal heuristics) reports integral
    // LP solutions as heuristic ones, and its pruned nodes are not part of
    // the MIP's explored tree; its child rule is InferencePerCost.
    void setHeuristic(bool heuristic) {
        heuristic_ = heuristic;
        if (heuristic) childSelectionRule = ChildRule::InferencePerCost;
    }
    bool isHeuristic() const { return heuristic_; }
    // Branch the current node by raising the lower bound (branchUp) or
    // lowering the upper bound (branchDown) of the column; the child becomes
    // the current node and the flipped change its sibling.
    void branchUp(int col, double newlb, double branchpoint);
    void branchDown(int col, double newub, double branchpoint);
    // Leaves every node deeper than the given depth and enters the next
    // open subtree as backtrack does; false when no open node is left.
    bool backtrackToDepth(int depth);

    // Per-candidate gains of the branching selection: measured or estimated
    // objective gain of each child and whether that side's value is final.
    struct BranchingGains {
        std::vector<double>& upGain;
        std::vector<double>& downGain;
        std::vector<std::uint8_t>& upFinal;
        std::vector<std::uint8_t>& downFinal;
        double& gainThreshold;
    };
    // The candidate (index into `cand`) of best branching score, ties
    // going to the column whose queued nodes split most evenly, then to
    // more queued nodes on it, then to the earlier one. Gains at or below
    // the threshold become final and the threshold grows to 0.001 of the
    // smaller final gain. Outside the final selection a candidate with an
    // unknown side scores +infinity; in it, its pseudocosts stand in.
    static int pickBestCandidate(const std::vector<std::pair<int, double>>& cand, BranchingGains& gains,
                                 const HgPseudocost& pseudocost, const HgNodeQueue& queue, double feastol,
                                 bool finalSelection);

    // Strong-branching iteration budget from the LP iterations of the run
    // (all, heuristic ones, strong-branching ones): half the node LP work
    // plus 100000, 0 when no sample is needed for reliability. Past half
    // the budget the reliable sample count shrinks toward 1, past the
    // whole budget to 0.
    static std::int64_t strongBranchingBudget(std::int64_t lpIterations, std::int64_t heuristicLpIterations,
                                              std::int64_t sbIterations, int& minReliable);

    HgDomain localdom;
    ChildRule childSelectionRule = ChildRule::RootSolution;
    std::int64_t nodesEvaluated = 0;
    std::int64_t lpIterations = 0;
    std::int64_t heuristicLpIterations = 0;
    std::int64_t strongBranchingLpIterations = 0;
    // The search's own cutoff, which an owning heuristic may lower; nodes
    // are cut off at the smaller of it and the MIP's upper limit.
    double upperLimit = kHgInf;
    // Tree weight closed since the last flush (counted into the MIP's by
    // flushCounters).
    HgDoubleDouble prunedWeight;
    // Depth of the stack bottom minus 1.
    int depthOffset = 0;
    // Whether the weights of nodes closed while backtracking and handed to
    // the queue count: not while the stack stands at an open sibling of a
    // node whose place a strong-branching child took, whose weight that
    // child's subtree already carries.
    bool weighPrunedNodes = true;
    bool limitReached = false;
    bool diveOutOfNodes = false;

private:
    int selectBranchingCandidate(double& up_estimate, double& down_estimate);
    int pickBestCandidate(bool finalSelection);
    // Where the child LPs of strong branching start: the node's simplex
    // iterate saved in the LP solver (iterate), else the node's basis; at_node
    // while the solver still stands at the node's LP.
    struct NodeStart {
        std::shared_ptr<const HgBasis> basis;
        bool iterate = false;
        bool at_node = true;
    };
    // Puts the LP solver back on the node's start unless it stands there.
    void restoreNodeStart(NodeStart& start);
    // Strong-branches one side of candidate k from the node's start;
    // returns the side (0 down, 1 up) when it proved that child closed,
    // else -1.
    int strongBranchSide(int k, bool up, NodeStart& start);
    // Candidates that the child LP solution of a strong branching leaves at
    // a bound learn that side's gain from it.
    void propagateChildSolution(int kEval, double gain, const std::vector<double>& x);
    // Whether every column of integer type has an integral value within
    // the feasibility tolerance (implied-integer columns are not tested).
    bool integerColumnsIntegral(const std::vector<double>& x) const;
    void markDiveReliable(int col, std::uint8_t bits);
    void clearDiveReliability();
    std::uint8_t diveReliabilityFlags(int col) const {
        return diveReliability_.empty() ? 0 : diveReliability_[col];
    }
    double computeEstimate() const;
    void addPseudocostObservation();
    void pruneCurrent(const NodeRecord& node, bool suboptimal);
    // Inference count of the branching that created the current node, and
    // a cutoff observation when that node turns out infeasible.
    void recordNodeInferences();
    void recordNodeUnitGain(double objective);
    void recordNodeCutoff();
    const NodeRecord* parentNode() const {
        return nodePath.size() >= 2 ? &nodePath[nodePath.size() - 2] : nullptr;
    }
    // Conflicts from the LP's dual information: the proof that the node
    // cannot beat the cutoff, and the proof of an infeasible LP; each is
    // analysed into the conflict pool and strengthened into a conflict cut
    // of the cut pool.
    void addCutoffConflict();
    void addLpInfeasibilityConflict();
    std::vector<HgBoundChange> nodeChanges(std::vector<int>& branchings) const;
    void branchOn(const HgBoundChange& decision, double branchpoint);
    // Evaluation of the top node from propagation to the LP outcome; Open
    // with `again` set when reduced-cost propagation changed columns.
    NodeOutcome evaluateNodeOnce(bool& again);
    // Whether the first child of a branching on col at LP value v is the up one.
    bool upChildFirst(int col, double v);
    // The reliability-weighted cost of one side, with offset feastol.
    double weightedBranchCost(int col, double v, bool up) const;
    // The fallback branching when no fractional column is to be branched
    // on: the best-scored unfixed integer column; false when every integer
    // column is fixed.
    bool fallbackBranching(HgBoundChange& decision);
    // All integer columns fixed and the LP not optimal: solves the node on a
    // fresh relaxation of the model rows with presolve, then primal simplex,
    // then the interior-point method.
    NodeOutcome solveWithIntegersFixed();
    // Closes the top node and applies its flipped branching with
    // propagation; false (the change undone, its weight counted) when that
    // child is cut off or infeasible. Reports the change, the stack size and
    // the changed-column count before it.
    bool flipToSibling(HgBoundChange& sibling, int& stack_pos, int& changed, bool& orbitsValid);
    // Pushes the remaining child of the top node, whose flipped branching
    // was applied at the given stack position, with the given lower bound.
    void enterSibling(int stack_pos, double lower_bound, bool orbitsValid);
    // Pops every closed record (counting the weight of siblings that
    // propagation closes on the way); false when the stack empties, the
    // local domain then being the global one.
    bool popClosedNodes(bool recoverBasis);
    int solutionSource(int source) const { return heuristic_ ? 3 : source; }
    // Whether the top node's orbits stay valid below the given branching.
    bool stabilizerValidForChild(const HgBoundChange& change) const;
    // Symmetry fixing with the top node's orbits when it has them, else
    // orbitope fixing.
    void symmetryFixingAtTop();
    // Pops the top record: raises the depth offset by its skipped depth and
    // undoes the local domain to the change that created it.
    void popNode();
    // Pushes a child of the top node (the branching change is applied by
    // the caller at stack position stack_pos), sharing the top's basis and,
    // when still valid, its orbits.
    NodeRecord& pushChild(double lower_bound, int stack_pos, bool orbitsValid);
    double cutoffBound() const;

    HgMipSolver& mipsolver;
    HgPseudocost& pseudocost_;
    HgLpRelaxation* lp_ = nullptr;
    std::vector<NodeRecord> nodePath;
    HgRandomGenerator random_{0};
    // LP solution of the first branched node of a dive (the reference of
    // the RootSolution child rule).
    std::vector<double> diveReferenceSolution_;
    std::vector<std::pair<int, double>> cand_;
    std::vector<int> proof_inds_;
    std::vector<double> proof_vals_;
    // side of the chosen candidate that strong branching proved closed:
    // 0 down, 1 up, -1 none
    int sb_closed_side_ = -1;
    // The last selection closed a child and moved the search into the
    // other one.
    bool sb_moved_into_child_ = false;
    // The node budget of the running dive (none outside a dive or without
    // a budget): nodes evaluated since its start plus the children strong
    // branching moved into.
    struct DiveBudget {
        std::int64_t nodes;
        std::int64_t start;
        std::int64_t moves = 0;
    };
    DiveBudget* diveBudget_ = nullptr;
    bool sb_must_select_ = false;
    // The side strong branching moved away from lies above the optimality
    // limit but not the cutoff: it stays open with its bound.
    bool sb_closed_stays_open_ = false;
    double sb_child_bound_[2] = {-kHgInf, -kHgInf};
    bool best_is_bound_ = false;
    bool heuristic_ = false;
    bool fallback_branch_ = false;
    // Strong-branching work data of one selection, per candidate.
    std::vector<double> upGain_, downGain_, upChildBound_, downChildBound_;
    std::vector<std::uint8_t> upFinal_, downFinal_;
    double gainThreshold_ = 0;
    std::int64_t sbBudget_ = 0;
    // Sides proven or measured during the current dive: bit 1 up, bit 2 down.
    static constexpr std::uint8_t kReliableUp = 1, kReliableDown = 2;
    std::vector<std::uint8_t> diveReliability_;
    std::vector<int> diveReliabilityTouched_;
};
