#include "tarvos/mip/search/hg_node_queue.h"

#include <algorithm>
#include <cmath>
#include <limits>

void HgNodeQueue::setColumnCount(int ncols) {
    const int n = std::max(ncols, 0);
    if (n == columnCount()) return;
    lowerBoundNodes_.assign(n, ColumnSet());
    upperBoundNodes_.assign(n, ColumnSet());
}

void HgNodeQueue::linkChanges(std::int64_t id) {
    const std::vector<HgBoundChange>& changes = nodes_[id].domchgstack;
    if (static_cast<std::int64_t>(setLinks_.size()) <= id) setLinks_.resize(id + 1);
    std::vector<ColumnSet::iterator>& links = setLinks_[id];
    links.clear();
    const int n = columnCount();
    links.reserve(changes.size());
    for (const HgBoundChange& c : changes) {
        // Columns beyond the queue's count (none in a consistent solve) are
        // not indexed; their entry stays empty.
        if (c.column < 0 || c.column >= n) {
            links.push_back(ColumnSet::iterator());
            continue;
        }
        ColumnSet& set = c.boundtype == HgBoundType::kLower ? lowerBoundNodes_[c.column] : upperBoundNodes_[c.column];
        auto [it, inserted] = set.emplace(c.boundval, id);
        // A repeated change (never made by a reduced change stack) keeps
        // one entry.
        links.push_back(inserted ? it : set.end());
    }
}

void HgNodeQueue::unlinkChanges(std::int64_t id) {
    const std::vector<HgBoundChange>& changes = nodes_[id].domchgstack;
    std::vector<ColumnSet::iterator>& links = setLinks_[id];
    const int n = columnCount();
    for (std::size_t k = 0; k < links.size() && k < changes.size(); ++k) {
        const HgBoundChange& c = changes[k];
        if (c.column < 0 || c.column >= n) continue;
        ColumnSet& set = c.boundtype == HgBoundType::kLower ? lowerBoundNodes_[c.column] : upperBoundNodes_[c.column];
        if (links[k] != set.end()) set.erase(links[k]);
    }
    links.clear();
    links.shrink_to_fit();
}

double HgNodeQueue::emplaceNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings,
                                double lower_bound, double estimate, int depth, std::shared_ptr<const HgBasis> basis) {
    std::int64_t id;
    if (!releasedSlots_.empty()) {
        id = releasedSlots_.top();
        releasedSlots_.pop();
    } else {
        id = static_cast<std::int64_t>(nodes_.size());
        nodes_.emplace_back();
    }
    QueuedNode& node = nodes_[id];
    node.domchgstack = std::move(changes);
    node.branchings = std::move(branchings);
    node.lower_bound = lower_bound;
    node.estimate = estimate;
    node.depth = depth;
    node.basis = std::move(basis);
    if (static_cast<std::int64_t>(suboptimalSlot_.size()) <= id) suboptimalSlot_.resize(id + 1, 0);
    suboptimalSlot_[id] = 0;
    if (lower_bound > optimality_limit_) {
        suboptimalSlot_[id] = 1;
        node.estimate = kHgInf;
        suboptimal_.emplace(lower_bound, id);
        linkChanges(id);
        return hgNodeTreeWeight(depth);
    }
    by_estimate_.insert(estimateKey(id));
    by_bound_.insert(boundKey(id));
    linkChanges(id);
    return 0;
}

void HgNodeQueue::removeNode(std::int64_t id) {
    QueuedNode& node = nodes_[id];
    if (!suboptimalSlot_[id]) {
        by_estimate_.erase(estimateKey(id));
        by_bound_.erase(boundKey(id));
    } else {
        suboptimal_.erase({node.lower_bound, id});
        suboptimalSlot_[id] = 0;
    }
    unlinkChanges(id);
    releasedSlots_.push(id);
}

HgNodeQueue::QueuedNode HgNodeQueue::takeNode(std::int64_t id) {
    removeNode(id);
    QueuedNode out = std::move(nodes_[id]);
    nodes_[id] = QueuedNode();
    return out;
}

HgNodeQueue::QueuedNode HgNodeQueue::takeBestBoundNode() { return takeNode(std::get<3>(*by_bound_.begin())); }

HgNodeQueue::QueuedNode HgNodeQueue::takeBestEstimateNode() { return takeNode(std::get<2>(*by_estimate_.begin())); }

double HgNodeQueue::bestLowerBound() const {
    double best = by_bound_.empty() ? kHgInf : std::get<0>(*by_bound_.begin());
    if (!suboptimal_.empty()) best = std::min(best, suboptimal_.begin()->first);
    return best;
}

int HgNodeQueue::bestBoundDomainChangeCount() const {
    int best = by_bound_.empty() ? 2147483647 : std::get<1>(*by_bound_.begin());
    if (!suboptimal_.empty())
        best = std::min(best, static_cast<int>(nodes_[suboptimal_.begin()->second].domchgstack.size()));
    return best;
}

void HgNodeQueue::makeSuboptimal(std::int64_t id) {
    QueuedNode& node = nodes_[id];
    by_estimate_.erase(estimateKey(id));
    by_bound_.erase(boundKey(id));
    node.estimate = kHgInf;
    suboptimalSlot_[id] = 1;
    suboptimal_.emplace(node.lower_bound, id);
}

double HgNodeQueue::pruneAboveLimit(double limit) {
    if (by_bound_.empty()) return 0;
    HgDoubleDouble weight;
    while (!by_bound_.empty()) {
        const BoundKey& last = *std::prev(by_bound_.end());
        if (std::get<0>(last) < limit) break;
        const std::int64_t id = std::get<3>(last);
        weight += hgNodeTreeWeight(nodes_[id].depth);
        removeNode(id);
    }
    if (limit > optimality_limit_) {
        // Active nodes at or above the optimality limit become suboptimal:
        // their weight counts as closed now, their bound stays.
        while (!by_bound_.empty()) {
            const BoundKey& last = *std::prev(by_bound_.end());
            if (std::get<0>(last) < optimality_limit_) break;
            const std::int64_t id = std::get<3>(last);
            weight += hgNodeTreeWeight(nodes_[id].depth);
            makeSuboptimal(id);
        }
    }
    while (!suboptimal_.empty()) {
        auto last = std::prev(suboptimal_.end());
        if (last->first < limit) break;
        removeNode(last->second);
    }
    return weight.value();
}

void HgNodeQueue::pruneByColumnBounds(int col, double globalLower, double globalUpper, double feastol,
                                      HgDoubleDouble& weight) {
    if (col < 0 || col >= columnCount()) return;
    std::set<std::int64_t> doomed;
    const ColumnSet& lowers = lowerBoundNodes_[col];
    for (auto it = lowers.lower_bound({globalUpper + feastol, std::numeric_limits<std::int64_t>::min()});
         it != lowers.end(); ++it)
        doomed.insert(it->second);
    const ColumnSet& uppers = upperBoundNodes_[col];
    const auto end = uppers.upper_bound({globalLower - feastol, std::numeric_limits<std::int64_t>::max()});
    for (auto it = uppers.begin(); it != end; ++it) doomed.insert(it->second);
    for (const std::int64_t id : doomed) {
        // A suboptimal node's weight was counted when it became one.
        if (!suboptimalSlot_[id]) weight += hgNodeTreeWeight(nodes_[id].depth);
        removeNode(id);
    }
}

double HgNodeQueue::pruneAgainstGlobalDomain(HgDomain& global, double feastol) {
    HgDoubleDouble weight;
    const int n = std::min<int>(columnCount(), static_cast<int>(global.col_lower_.size()));
    for (;;) {
        if (global.infeasible()) break;
        const int stackBefore = global.stackSize();
        for (int c = 0; c < n; ++c) pruneByColumnBounds(c, global.col_lower_[c], global.col_upper_[c], feastol, weight);
        const std::int64_t queued = queuedNodeCount();
        if (queued == 0) break;
        // A bound that every queued node imposes holds for every point the
        // search has yet to look at.
        for (int c = 0; c < n && !global.infeasible(); ++c) {
            const ColumnSet& lowers = lowerBoundNodes_[c];
            if (static_cast<std::int64_t>(lowers.size()) == queued) {
                const double value = lowers.begin()->first;
                if (value > global.col_lower_[c])
                    global.changeBound(HgBoundType::kLower, c, value, HgDomain::Reason::unspecified());
            }
            if (global.infeasible()) break;
            const ColumnSet& uppers = upperBoundNodes_[c];
            if (static_cast<std::int64_t>(uppers.size()) == queued) {
                const double value = std::prev(uppers.end())->first;
                if (value < global.col_upper_[c])
                    global.changeBound(HgBoundType::kUpper, c, value, HgDomain::Reason::unspecified());
            }
        }
        global.propagate();
        if (global.stackSize() == stackBefore) break;
    }
    return weight.value();
}

double HgNodeQueue::openWeight() const {
    HgDoubleDouble weight;
    for (const BoundKey& entry : by_bound_) weight += hgNodeTreeWeight(nodes_[std::get<3>(entry)].depth);
    return weight.value();
}

void HgNodeQueue::clear() {
    const int n = columnCount();
    HgNodeQueue fresh;
    fresh.setColumnCount(n);
    *this = std::move(fresh);
}
