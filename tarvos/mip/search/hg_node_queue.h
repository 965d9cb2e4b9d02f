#pragma once
// The queue of open nodes: each node is its list of bound changes from the
// global domain with its lower bound, estimate and depth. Nodes are ordered
// by lower bound (best-bound picks) and by estimate (best-estimate picks),
// both with a unique tie-break, and pruned against the upper limit and the
// global domain; pruned nodes count as closed tree weight 2^(1-depth). A node
// whose bound lies above the optimality limit is suboptimal: it is never
// taken again, its weight counts as closed when it becomes suboptimal, and
// its bound still counts for the queue's best lower bound.
#include <cmath>
#include <cstdint>
#include <memory>
#include <functional>
#include <queue>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/mip/domain/hg_domain.h"

// Share of the whole search tree that a node at the given depth stands for:
// 2^(1 - depth).
inline double hgNodeTreeWeight(int depth) { return std::ldexp(1.0, 1 - depth); }

class HgNodeQueue {
public:
    struct QueuedNode {
        std::vector<HgBoundChange> domchgstack;
        std::vector<int> branchings;
        double lower_bound = 0;
        double estimate = 0;
        int depth = 1;
        std::shared_ptr<const HgBasis> basis;
    };
    // Per column, the bound values that queued nodes impose with the slot
    // of the node, ordered by value then slot.
    using ColumnSet = std::set<std::pair<double, std::int64_t>>;

    // Called while the queue holds no node.
    void setColumnCount(int ncols);
    int columnCount() const { return static_cast<int>(lowerBoundNodes_.size()); }
    // Number of queued nodes that change the column's lower (upper) bound.
    int numNodesWithLowerChange(int col) const {
        return col >= 0 && col < columnCount() ? static_cast<int>(lowerBoundNodes_[col].size()) : 0;
    }
    int numNodesWithUpperChange(int col) const {
        return col >= 0 && col < columnCount() ? static_cast<int>(upperBoundNodes_[col].size()) : 0;
    }
    const ColumnSet& lowerBoundNodes(int col) const { return lowerBoundNodes_[col]; }
    const ColumnSet& upperBoundNodes(int col) const { return upperBoundNodes_[col]; }
    void setOptimalityLimit(double limit) { optimality_limit_ = limit; }
    double optimalityLimit() const { return optimality_limit_; }

    // Queues a node; returns the tree weight it closes: 2^(1-depth) when its
    // bound lies above the optimality limit (a suboptimal node), else 0.
    double emplaceNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings, double lower_bound,
                       double estimate, int depth, std::shared_ptr<const HgBasis> basis = nullptr);
    QueuedNode takeBestBoundNode();
    QueuedNode takeBestEstimateNode();
    std::int64_t activeNodeCount() const { return static_cast<std::int64_t>(by_bound_.size()); }
    std::int64_t suboptimalNodeCount() const { return static_cast<std::int64_t>(suboptimal_.size()); }
    std::int64_t queuedNodeCount() const { return activeNodeCount() + suboptimalNodeCount(); }
    bool empty() const { return by_bound_.empty() && suboptimal_.empty(); }
    double bestLowerBound() const;
    int bestBoundDomainChangeCount() const;
    // Removes the nodes whose lower bound is at least the limit and makes
    // the active ones at or above the optimality limit suboptimal; returns
    // the tree weight closed (a suboptimal node's weight counts once).
    double pruneAboveLimit(double limit);
    // Removes the nodes whose bound changes on the column contradict the
    // global bounds by more than the tolerance, adding their weight.
    void pruneByColumnBounds(int col, double globalLower, double globalUpper, double feastol, HgDoubleDouble& weight);
    // Removes the nodes that contradict the global bounds, then tightens
    // the global domain with the bounds every queued node imposes and
    // propagates, while that changes the domain; returns the weight closed.
    double pruneAgainstGlobalDomain(HgDomain& global, double feastol);
    void clear();
    // Frees the slot; its record stays readable until the next emplaceNode.
    void removeNode(std::int64_t id);
    const QueuedNode& node(std::int64_t id) const { return nodes_[id]; }
    // Total tree weight of the active nodes.
    double openWeight() const;

private:
    // (lower bound, number of changes, estimate, slot)
    using BoundKey = std::tuple<double, int, double, std::int64_t>;
    // (blend of bound and estimate, minus the number of changes, slot)
    using EstimateKey = std::tuple<double, int, std::int64_t>;
    BoundKey boundKey(std::int64_t id) const {
        const QueuedNode& n = nodes_[id];
        return {n.lower_bound, static_cast<int>(n.domchgstack.size()), n.estimate, id};
    }
    EstimateKey estimateKey(std::int64_t id) const {
        const QueuedNode& n = nodes_[id];
        return {0.5 * n.lower_bound + 0.5 * n.estimate, -static_cast<int>(n.domchgstack.size()), id};
    }
    void linkChanges(std::int64_t id);
    void unlinkChanges(std::int64_t id);
    void makeSuboptimal(std::int64_t id);
    QueuedNode takeNode(std::int64_t id);
    std::vector<ColumnSet> lowerBoundNodes_;
    std::vector<ColumnSet> upperBoundNodes_;
    std::vector<QueuedNode> nodes_;
    // For each slot, the entries of its changes in the per-column sets.
    std::vector<std::vector<ColumnSet::iterator>> setLinks_;
    // 1 for a slot that holds a suboptimal node.
    std::vector<char> suboptimalSlot_;
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<std::int64_t>> releasedSlots_;
    std::set<BoundKey> by_bound_;
    std::set<EstimateKey> by_estimate_;
    // Suboptimal nodes by lower bound; their estimate is +infinity.
    std::set<std::pair<double, std::int64_t>> suboptimal_;
    double optimality_limit_ = kHgInf;
};
