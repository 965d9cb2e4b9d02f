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

#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"

class HgMipSolver;
class HgPseudocost;
class HgNodeQueue;

class HgSearch {
public:
    enum class NodeResult { kBoundExceeding, kDomainInfeasible, kLpInfeasible, kBranched, kSubOptimal, kOpen };

    struct NodeData {
        double lower_bound = -kHgInf;
        double estimate = -kHgInf;
        double lp_objective = -kHgInf;
        double branching_point = 0;
        HgBoundChange branchingdecision;
        int domchgStackPos = 0;
        int depth = 1;
        std::uint8_t opensubtrees = 2;
        // Strong branching closed one child: the other child took this
        // node's place and depth.
        bool depthSkipped = false;
        bool installBasis = false;
        bool evaluated = false;
        std::shared_ptr<const HgBasis> nodeBasis;
    };

    HgSearch(HgMipSolver& solver, HgPseudocost& pseudocost);
    void setLpRelaxation(HgLpRelaxation* lp) { lp_ = lp; }

    bool hasNode() const { return !nodestack_.empty(); }
    NodeData& currentNode() { return nodestack_.back(); }
    int depth() const { return static_cast<int>(nodestack_.size()); }

    void installNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings, double lower_bound,
                     double estimate, int depth, std::shared_ptr<const HgBasis> basis);
    void setRootNode();
    NodeResult evaluateNode();
    NodeResult branch();
    NodeResult dive();
    // Undoes to the deepest node with an open subtree and enters it; false
    // when the stack empties.
    bool backtrack();
    // As backtrack, but hands a sibling to the queue instead of entering it
    // when the queue holds a node with a clearly better bound.
    bool backtrackInPlunge(HgNodeQueue& queue);
    // Moves every open subtree of the stack to the queue and empties it.
    void queueOpenNodes();
    // Hands the current (evaluated, open) node back to the queue.
    void queueCurrentNode();
    void flushCounters();
    void resetLocalDomain();

    HgDomain localdom;
    std::int64_t nnodes = 0;
    std::int64_t lpiterations = 0;
    std::int64_t sbiterations = 0;
    bool limitReached = false;

private:
    int selectBranchingCandidate(double& up_estimate, double& down_estimate);
    double computeEstimate() const;
    void addPseudocostObservation();
    void pruneCurrent(const NodeData& node, bool suboptimal);
    // Conflicts from the LP's dual information: the proof that the node
    // cannot beat the cutoff, and the proof of an infeasible LP.
    void addCutoffConflict();
    void addLpInfeasibilityConflict();
    void exportProofToCutPool(double rhs);
    std::vector<HgBoundChange> nodeChanges(int stack_index, std::vector<int>& branchings) const;

    HgMipSolver& mipsolver;
    HgPseudocost& pseudocost_;
    HgLpRelaxation* lp_ = nullptr;
    std::vector<NodeData> nodestack_;
    std::vector<std::pair<int, double>> cand_;
    std::vector<double> sb_lower_, sb_upper_;
    std::vector<std::pair<double, int>> sb_order_;
    std::vector<int> proof_inds_;
    std::vector<double> proof_vals_;
    // side of the chosen candidate that strong branching proved closed:
    // 0 down, 1 up, 2 both, -1 none
    int sb_closed_side_ = -1;
    double sb_child_bound_[2] = {-kHgInf, -kHgInf};
    // pseudocost observation pending for the node just entered by branching
    bool best_is_bound_ = false;
    int pending_col_ = -1;
    double pending_delta_ = 0;
    double pending_parent_obj_ = 0;
};
