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
#include <set>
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

    void setColumnCount(int ncols) {
        lowerChangeCount_.assign(ncols > 0 ? ncols : 0, 0);
        upperChangeCount_.assign(ncols > 0 ? ncols : 0, 0);
    }
    // Number of queued nodes that change the column's lower (upper) bound.
    int numNodesWithLowerChange(int col) const {
        return col >= 0 && col < static_cast<int>(lowerChangeCount_.size()) ? lowerChangeCount_[col] : 0;
    }
    int numNodesWithUpperChange(int col) const {
        return col >= 0 && col < static_cast<int>(upperChangeCount_.size()) ? upperChangeCount_[col] : 0;
    }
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
    // Removes the nodes that contradict the global bounds; returns their
    // tree weight.
    double pruneAgainstGlobalDomain(const HgDomain& global, double feastol);
    void clear();
    void removeNode(int id);
    // Total tree weight of the active nodes.
    double openWeight() const;

private:
    QueuedNode takeNode(int id);
    void countChanges(const std::vector<HgBoundChange>& changes, int delta);
    std::vector<int> lowerChangeCount_;
    std::vector<int> upperChangeCount_;
    std::vector<QueuedNode> nodes_;
    std::vector<int> free_;
    std::set<std::pair<double, int>> by_bound_;
    std::set<std::pair<double, int>> by_estimate_;
    // Suboptimal nodes by lower bound; their estimate is +infinity.
    std::set<std::pair<double, int>> suboptimal_;
    double optimality_limit_ = kHgInf;
};
