#include "tarvos/mip/search/hg_node_queue.h"

#include <algorithm>
#include <cmath>

double HgNodeQueue::emplaceNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings,
                              double lower_bound, double estimate, int depth, std::shared_ptr<const HgBasis> basis) {
    int id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
    }
    QueuedNode& node = nodes_[id];
    node.domchgstack = std::move(changes);
    countChanges(node.domchgstack, 1);
    node.branchings = std::move(branchings);
    node.lower_bound = lower_bound;
    node.estimate = estimate;
    node.depth = depth;
    node.basis = std::move(basis);
    if (lower_bound > optimality_limit_) {
        node.estimate = kHgInf;
        suboptimal_.emplace(lower_bound, id);
        return hgNodeTreeWeight(depth);
    }
    by_bound_.emplace(lower_bound, id);
    by_estimate_.emplace(estimate, id);
    return 0;
}

HgNodeQueue::QueuedNode HgNodeQueue::takeNode(int id) {
    QueuedNode& node = nodes_[id];
    const bool suboptimal = node.estimate == kHgInf && suboptimal_.erase({node.lower_bound, id}) != 0;
    if (!suboptimal) {
        by_bound_.erase({node.lower_bound, id});
        by_estimate_.erase({node.estimate, id});
    }
    countChanges(node.domchgstack, -1);
    QueuedNode out = std::move(node);
    node = QueuedNode();
    free_.push_back(id);
    return out;
}

void HgNodeQueue::countChanges(const std::vector<HgBoundChange>& changes, int delta) {
    const int n = static_cast<int>(lowerChangeCount_.size());
    for (const HgBoundChange& c : changes) {
        if (c.column < 0 || c.column >= n) continue;
        (c.boundtype == HgBoundType::kLower ? lowerChangeCount_ : upperChangeCount_)[c.column] += delta;
    }
}

void HgNodeQueue::removeNode(int id) { takeNode(id); }

HgNodeQueue::QueuedNode HgNodeQueue::takeBestBoundNode() { return takeNode(by_bound_.begin()->second); }

HgNodeQueue::QueuedNode HgNodeQueue::takeBestEstimateNode() { return takeNode(by_estimate_.begin()->second); }

double HgNodeQueue::bestLowerBound() const {
    double best = by_bound_.empty() ? kHgInf : by_bound_.begin()->first;
    if (!suboptimal_.empty()) best = std::min(best, suboptimal_.begin()->first);
    return best;
}

int HgNodeQueue::bestBoundDomainChangeCount() const {
    int best = by_bound_.empty() ? 2147483647 : static_cast<int>(nodes_[by_bound_.begin()->second].domchgstack.size());
    if (!suboptimal_.empty())
        best = std::min(best, static_cast<int>(nodes_[suboptimal_.begin()->second].domchgstack.size()));
    return best;
}

double HgNodeQueue::pruneAboveLimit(double limit) {
    if (by_bound_.empty()) return 0;
    HgDoubleDouble weight;
    while (!by_bound_.empty()) {
        auto last = std::prev(by_bound_.end());
        if (last->first < limit) break;
        weight += hgNodeTreeWeight(nodes_[last->second].depth);
        takeNode(last->second);
    }
    if (limit > optimality_limit_) {
        // Active nodes at or above the optimality limit become suboptimal:
        // their weight counts as closed now, their bound stays.
        while (!by_bound_.empty()) {
            auto last = std::prev(by_bound_.end());
            if (last->first < optimality_limit_) break;
            const int id = last->second;
            QueuedNode& node = nodes_[id];
            weight += hgNodeTreeWeight(node.depth);
            by_bound_.erase(last);
            by_estimate_.erase({node.estimate, id});
            node.estimate = kHgInf;
            suboptimal_.emplace(node.lower_bound, id);
        }
    }
    while (!suboptimal_.empty()) {
        auto last = std::prev(suboptimal_.end());
        if (last->first < limit) break;
        takeNode(last->second);
    }
    return weight.value();
}

double HgNodeQueue::pruneAgainstGlobalDomain(const HgDomain& global, double feastol) {
    HgDoubleDouble weight;
    std::vector<int> doomed;
    auto collect = [&](const std::set<std::pair<double, int>>& order) {
        for (const auto& entry : order) {
            const QueuedNode& node = nodes_[entry.second];
            for (const HgBoundChange& c : node.domchgstack) {
                const bool contradicts = c.boundtype == HgBoundType::kLower
                                             ? c.boundval > global.col_upper_[c.column] + feastol
                                             : c.boundval < global.col_lower_[c.column] - feastol;
                if (contradicts) {
                    doomed.push_back(entry.second);
                    break;
                }
            }
        }
    };
    collect(by_bound_);
    collect(suboptimal_);
    for (int id : doomed) {
        // A suboptimal node's weight was counted when it became one.
        if (nodes_[id].estimate != kHgInf) weight += hgNodeTreeWeight(nodes_[id].depth);
        takeNode(id);
    }
    return weight.value();
}

double HgNodeQueue::openWeight() const {
    HgDoubleDouble weight;
    for (const auto& entry : by_bound_) weight += hgNodeTreeWeight(nodes_[entry.second].depth);
    return weight.value();
}

void HgNodeQueue::clear() {
    nodes_.clear();
    free_.clear();
    by_bound_.clear();
    by_estimate_.clear();
    suboptimal_.clear();
    std::fill(lowerChangeCount_.begin(), lowerChangeCount_.end(), 0);
    std::fill(upperChangeCount_.begin(), upperChangeCount_.end(), 0);
}
