#pragma once
// The queue of open nodes: each node is its list of bound changes from the
// global domain with its lower bound, estimate and depth. Nodes are ordered
// by lower bound (best-bound picks) and by estimate (best-estimate picks),
// both with a unique tie-break, and pruned against the upper limit and the
// global domain; pruned nodes count as closed tree weight 2^(1-depth). A node
// whose bound lies above the optimality limit is suboptimal: it is never
// taken again, its weight counts as closed when it becomes suboptimal, and
// its bound still counts for the queue's best lower bound.
//
// The three orders are red-black trees threaded through the node records,
// so queueing and taking a node allocate nothing for them. The per-column
// indexes of bound values are ordered sets whose cells come from one pool
// of 4096-byte chunks per queue.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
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
    // Links of a record in one threaded red-black tree: children (-1 none)
    // and the parent word, bit 63 the colour (1 red), bits 0-62 the parent's
    // slot plus 1 (0 no parent).
    struct TreeLinks {
        std::int64_t left = -1;
        std::int64_t right = -1;
        std::uint64_t parent = 0;
    };

    // The cells of the per-column sets: a free list, then the rest of the
    // current chunk, else a new 4096-byte chunk whose first 8 bytes link it
    // into the chunk list. Chunks are freed with the pool.
    class SetNodePool {
    public:
        static constexpr std::size_t kChunkSize = 4096;
        SetNodePool() = default;
        SetNodePool(const SetNodePool&) = delete;
        SetNodePool& operator=(const SetNodePool&) = delete;
        ~SetNodePool();
        void* allocate(std::size_t cellSize);
        void release(void* cell) {
            *static_cast<void**>(cell) = freeList_;
            freeList_ = cell;
        }
        std::size_t numChunks() const { return numChunks_; }

    private:
        void* freeList_ = nullptr;
        char* chunkCursor_ = nullptr;
        char* chunkEnd_ = nullptr;
        void* chunkList_ = nullptr;
        std::size_t numChunks_ = 0;
    };

    template <class T>
    struct PoolAllocator {
        using value_type = T;
        SetNodePool* pool = nullptr;
        explicit PoolAllocator(SetNodePool* p) noexcept : pool(p) {}
        template <class U>
        PoolAllocator(const PoolAllocator<U>& other) noexcept : pool(other.pool) {}
        // cells sit 8 bytes into a chunk and follow each other
        static_assert(alignof(T) <= sizeof(void*), "set cells are aligned to 8 bytes");
        static constexpr std::size_t cellSize() {
            return (sizeof(T) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
        }
        T* allocate(std::size_t n) {
            if (n != 1) return std::allocator<T>().allocate(n);
            return static_cast<T*>(pool->allocate(cellSize()));
        }
        void deallocate(T* p, std::size_t n) noexcept {
            if (n != 1) return std::allocator<T>().deallocate(p, n);
            pool->release(p);
        }
        template <class U>
        bool operator==(const PoolAllocator<U>& o) const noexcept {
            return pool == o.pool;
        }
        template <class U>
        bool operator!=(const PoolAllocator<U>& o) const noexcept {
            return pool != o.pool;
        }
    };

    // Per column, the bound values that queued nodes impose with the slot
    // of the node, ordered by value then slot.
    using ColumnEntry = std::pair<double, std::int64_t>;
    using ColumnSet = std::set<ColumnEntry, std::less<ColumnEntry>, PoolAllocator<ColumnEntry>>;

    struct QueuedNode {
        std::vector<HgBoundChange> domainChanges;
        std::vector<int> branchingIndices;
        // per change (same position) its entry in the column's set
        std::vector<ColumnSet::iterator> setLinks;
        double lowerBound = 0;
        double estimate = 0;
        int depth = 1;
        // links in the bound order, or in the suboptimal order
        TreeLinks boundLinks;
        TreeLinks estimateLinks;
    };

    HgNodeQueue();
    HgNodeQueue(const HgNodeQueue&) = delete;
    HgNodeQueue& operator=(const HgNodeQueue&) = delete;
    HgNodeQueue(HgNodeQueue&& other) noexcept;
    HgNodeQueue& operator=(HgNodeQueue&& other) noexcept;
    ~HgNodeQueue();

    // Called while the queue holds no node.
    void setColumnCount(int ncols);
    int columnCount() const { return columnCount_; }
    // Number of queued nodes that change the column's lower (upper) bound.
    int numNodesWithLowerChange(int col) const {
        return col >= 0 && col < columnCount_ ? static_cast<int>(lowerBoundNodes_[col].size()) : 0;
    }
    int numNodesWithUpperChange(int col) const {
        return col >= 0 && col < columnCount_ ? static_cast<int>(upperBoundNodes_[col].size()) : 0;
    }
    const ColumnSet& lowerBoundNodes(int col) const { return lowerBoundNodes_[col]; }
    const ColumnSet& upperBoundNodes(int col) const { return upperBoundNodes_[col]; }
    void setOptimalityLimit(double limit) { optimalityLimit_ = limit; }
    double optimalityLimit() const { return optimalityLimit_; }

    // Queues a node; returns the tree weight it closes: 2^(1-depth) when its
    // bound lies above the optimality limit (a suboptimal node), else 0.
    double addNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings, double lower_bound,
                   double estimate, int depth);
    // older name of addNode
    double emplaceNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings, double lower_bound,
                       double estimate, int depth) {
        return addNode(std::move(changes), std::move(branchings), lower_bound, estimate, depth);
    }
    QueuedNode takeBestBoundNode();
    QueuedNode takeBestEstimateNode();
    std::int64_t activeNodeCount() const { return queuedNodeCount() - suboptimalCount_; }
    std::int64_t suboptimalNodeCount() const { return suboptimalCount_; }
    std::int64_t queuedNodeCount() const {
        return static_cast<std::int64_t>(records_.size()) - static_cast<std::int64_t>(releasedSlots_.size());
    }
    bool empty() const { return queuedNodeCount() == 0; }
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
    // Frees the slot; its record stays readable until the next addNode.
    void removeNode(std::int64_t id);
    const QueuedNode& node(std::int64_t id) const { return records_[id]; }
    // Total tree weight of the active nodes.
    double openWeight() const;
    // Chunks the per-column sets have drawn from the pool.
    std::size_t numPoolChunks() const { return setNodePool_ ? setNodePool_->numChunks() : 0; }

    // The three orders, each a threaded red-black tree with a cached
    // minimum: 0 bound order, 1 estimate order, 2 suboptimal order.
    enum Order : int { kBoundOrder = 0, kEstimateOrder = 1, kSuboptimalOrder = 2 };
    // Checks the red-black properties, the key order and the cached
    // minimum of an order; returns its number of nodes, or -1 when broken.
    std::int64_t checkOrder(Order order) const;

private:
    struct Tree {
        std::int64_t root = -1;
        std::int64_t first = -1;
    };
    TreeLinks& links(Order o, std::int64_t id) {
        return o == kEstimateOrder ? records_[id].estimateLinks : records_[id].boundLinks;
    }
    const TreeLinks& links(Order o, std::int64_t id) const {
        return o == kEstimateOrder ? records_[id].estimateLinks : records_[id].boundLinks;
    }
    bool keyLess(Order o, std::int64_t a, std::int64_t b) const;
    std::int64_t parentOf(Order o, std::int64_t id) const {
        return static_cast<std::int64_t>(links(o, id).parent & ~kRedBit) - 1;
    }
    void setParent(Order o, std::int64_t id, std::int64_t p) {
        TreeLinks& l = links(o, id);
        l.parent = (l.parent & kRedBit) | static_cast<std::uint64_t>(p + 1);
    }
    bool isRed(Order o, std::int64_t id) const { return id != -1 && (links(o, id).parent & kRedBit) != 0; }
    void setRed(Order o, std::int64_t id, bool red) {
        TreeLinks& l = links(o, id);
        l.parent = red ? (l.parent | kRedBit) : (l.parent & ~kRedBit);
    }
    void rotateLeft(Order o, std::int64_t x);
    void rotateRight(Order o, std::int64_t x);
    void treeInsert(Order o, std::int64_t id);
    void treeErase(Order o, std::int64_t id);
    std::int64_t treeNext(Order o, std::int64_t id) const;
    std::int64_t treePrev(Order o, std::int64_t id) const;
    std::int64_t treeLast(Order o) const;
    std::int64_t checkSubtree(Order o, std::int64_t id, int& blackHeight) const;
    void releaseSets();
    void buildSets(int ncols);

    void linkChanges(std::int64_t id);
    void unlinkChanges(std::int64_t id);
    void makeSuboptimal(std::int64_t id);
    QueuedNode takeNode(std::int64_t id);

    static constexpr std::uint64_t kRedBit = std::uint64_t{1} << 63;
    std::unique_ptr<SetNodePool> setNodePool_;
    std::vector<QueuedNode> records_;
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<std::int64_t>> releasedSlots_;
    ColumnSet* lowerBoundNodes_ = nullptr;
    ColumnSet* upperBoundNodes_ = nullptr;
    Tree trees_[3];
    std::int64_t suboptimalCount_ = 0;
    double optimalityLimit_ = kHgInf;
    int columnCount_ = 0;
};
