/*
 * Holds the open branch-and-bound nodes in the slots of records_ and orders them with red-black
 * trees whose links are slot numbers. A node is either active, and then in both the bound and the
 * estimate order, or suboptimal, marked by an infinite estimate and kept in the suboptimal order
 * alone. Its bound changes are also entered in per-column sets, so pruning by a column's bounds
 * finds the affected nodes without scanning the queue. Adding and pruning return the tree weight
 * they close, and a suboptimal node's weight is reported once, when it becomes one. The column
 * count must be set before nodes are added, since changes on columns outside it are not indexed.
 */
#include "tarvos/mip/search/hg_node_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// ---------------------------------------------------------------------------
// the chunk pool of the per-column sets

HgNodeQueue::SetNodePool::~SetNodePool() {
    // Chunks form a list through their first bytes, so the link has to be read before the chunk
    // holding it is freed. Cells still in use go with their chunk and no destructor runs for them.
    void* chunk = chunkList_;
    while (chunk) {
        void* next = *static_cast<void**>(chunk);
        std::free(chunk);
        chunk = next;
    }
}

// Released cells are reused first: a free cell stores the pointer to the next free one in its own
// first bytes. This needs cells at least as large as a pointer, and one cell size per pool,
// because the free list does not record sizes.
void* HgNodeQueue::SetNodePool::allocate(std::size_t cellSize) {
    if (freeList_) {
        void* cell = freeList_;
        freeList_ = *static_cast<void**>(cell);
        return cell;
    }
    // A cell that does not fit in the rest of the chunk starts a new one, and the unused tail is
    // given up. The null test covers the first call, before any chunk exists.
    if (chunkCursor_ == nullptr || chunkCursor_ + cellSize > chunkEnd_) {
        void* chunk = std::malloc(kChunkSize);
        // Thrown before any member changes, so the pool stays consistent when memory runs out.
        if (!chunk) throw std::bad_alloc();
        *static_cast<void**>(chunk) = chunkList_;
        chunkList_ = chunk;
        ++numChunks_;
        // the cells start after the link
        chunkCursor_ = static_cast<char*>(chunk) + sizeof(void*);
        chunkEnd_ = static_cast<char*>(chunk) + kChunkSize;
    }
    void* cell = chunkCursor_;
    chunkCursor_ += cellSize;
    return cell;
}

// ---------------------------------------------------------------------------
// construction, the per-column sets

HgNodeQueue::HgNodeQueue() : setNodePool_(std::make_unique<SetNodePool>()) {}

// The set arrays change owner by pointer and no set is itself moved, so the iterators stored in
// the records' setLinks stay valid, as does the pool the sets allocate from. The source's array
// pointers must be nulled, or both destructors would free them.
HgNodeQueue::HgNodeQueue(HgNodeQueue&& other) noexcept
    : setNodePool_(std::move(other.setNodePool_)),
      records_(std::move(other.records_)),
      releasedSlots_(std::move(other.releasedSlots_)),
      lowerBoundNodes_(other.lowerBoundNodes_),
      upperBoundNodes_(other.upperBoundNodes_),
      suboptimalCount_(other.suboptimalCount_),
      optimalityLimit_(other.optimalityLimit_),
      columnCount_(other.columnCount_) {
    for (int o = 0; o < 3; ++o) trees_[o] = other.trees_[o];
    other.lowerBoundNodes_ = other.upperBoundNodes_ = nullptr;
    other.columnCount_ = 0;
    other.suboptimalCount_ = 0;
    // The trees hold slot numbers into the records just taken away, so the source has to fall back
    // to empty trees.
    for (int o = 0; o < 3; ++o) other.trees_[o] = Tree();
}

HgNodeQueue& HgNodeQueue::operator=(HgNodeQueue&& other) noexcept {
    if (this == &other) return *this;
    // The records hold handles into the sets, and the sets' cells belong
    // to the pool: records first, then the sets, then the pool.
    records_.clear();
    releaseSets();
    setNodePool_ = std::move(other.setNodePool_);
    records_ = std::move(other.records_);
    releasedSlots_ = std::move(other.releasedSlots_);
    lowerBoundNodes_ = other.lowerBoundNodes_;
    upperBoundNodes_ = other.upperBoundNodes_;
    for (int o = 0; o < 3; ++o) trees_[o] = other.trees_[o];
    suboptimalCount_ = other.suboptimalCount_;
    optimalityLimit_ = other.optimalityLimit_;
    columnCount_ = other.columnCount_;
    other.lowerBoundNodes_ = other.upperBoundNodes_ = nullptr;
    other.columnCount_ = 0;
    other.suboptimalCount_ = 0;
    for (int o = 0; o < 3; ++o) other.trees_[o] = Tree();
    return *this;
}

HgNodeQueue::~HgNodeQueue() {
    records_.clear();
    releaseSets();
}

// Leaves columnCount_ and the pool as they are. A caller that goes on using the queue has to
// replace both, since cells of the dropped sets still occupy the pool.
void HgNodeQueue::releaseSets() {
    // Every cell of the sets lives in the pool, which is dropped with them:
    // the arrays are freed without visiting their sets.
    if (lowerBoundNodes_) ::operator delete(static_cast<void*>(lowerBoundNodes_));
    if (upperBoundNodes_) ::operator delete(static_cast<void*>(upperBoundNodes_));
    lowerBoundNodes_ = upperBoundNodes_ = nullptr;
}

// The arrays are raw memory with each set constructed in place, because each one must be given the
// allocator bound to this queue's pool. With no columns both pointers stay null. The pool must
// already exist here.
void HgNodeQueue::buildSets(int ncols) {
    if (ncols <= 0) return;
    const PoolAllocator<ColumnEntry> alloc(setNodePool_.get());
    lowerBoundNodes_ = static_cast<ColumnSet*>(::operator new(sizeof(ColumnSet) * static_cast<std::size_t>(ncols)));
    upperBoundNodes_ = static_cast<ColumnSet*>(::operator new(sizeof(ColumnSet) * static_cast<std::size_t>(ncols)));
    for (int c = 0; c < ncols; ++c) {
        new (lowerBoundNodes_ + c) ColumnSet(alloc);
        new (upperBoundNodes_ + c) ColumnSet(alloc);
    }
}

// Changing the count discards the sets, and with them the entries that the setLinks of queued
// nodes refer to, so it belongs before the first node is added. An unchanged count returns early
// and leaves everything in place.
void HgNodeQueue::setColumnCount(int ncols) {
    const int n = std::max(ncols, 0);
    if (n == columnCount_) return;
    releaseSets();
    setNodePool_ = std::make_unique<SetNodePool>();
    columnCount_ = n;
    buildSets(n);
}

// ---------------------------------------------------------------------------
// the threaded red-black trees

bool HgNodeQueue::keyLess(Order o, std::int64_t a, std::int64_t b) const {
    const QueuedNode& x = records_[a];
    const QueuedNode& y = records_[b];
    switch (o) {
        case kBoundOrder: {
            // (lower bound, number of changes, estimate, slot)
            if (x.lowerBound != y.lowerBound) return x.lowerBound < y.lowerBound;
            const int dx = static_cast<int>(x.domainChanges.size()), dy = static_cast<int>(y.domainChanges.size());
            if (dx != dy) return dx < dy;
            if (x.estimate != y.estimate) return x.estimate < y.estimate;
            return a < b;
        }
        case kEstimateOrder: {
            // (blend of bound and estimate, minus the number of changes, slot)
            const double kx = 0.5 * x.lowerBound + 0.5 * x.estimate, ky = 0.5 * y.lowerBound + 0.5 * y.estimate;
            // Bound 10 with estimate 14 gives 12 and sorts before bound 11 with estimate 15, which
            // gives 13. On equal blends the node with more changes comes first: 5 changes count as
            // -5, ahead of 3 changes as -3.
            if (kx != ky) return kx < ky;
            const int dx = -static_cast<int>(x.domainChanges.size()), dy = -static_cast<int>(y.domainChanges.size());
            if (dx != dy) return dx < dy;
            return a < b;
        }
        default:
            // (lower bound, slot)
            if (x.lowerBound != y.lowerBound) return x.lowerBound < y.lowerBound;
            return a < b;
    }
}

// Lifts x's right child y into x's place and makes x its left child; y's former left subtree,
// whose keys lie between the two, becomes x's right subtree. The in-order sequence is unchanged,
// so t.first needs no update. y must exist.
void HgNodeQueue::rotateLeft(Order o, std::int64_t x) {
    Tree& t = trees_[o];
    const std::int64_t y = links(o, x).right;
    const std::int64_t yl = links(o, y).left;
    links(o, x).right = yl;
    if (yl != -1) setParent(o, yl, x);
    const std::int64_t p = parentOf(o, x);
    setParent(o, y, p);
    if (p == -1) t.root = y;
    else if (links(o, p).left == x) links(o, p).left = y;
    else links(o, p).right = y;
    links(o, y).left = x;
    setParent(o, x, y);
}

void HgNodeQueue::rotateRight(Order o, std::int64_t x) {
    Tree& t = trees_[o];
    const std::int64_t y = links(o, x).left;
    const std::int64_t yr = links(o, y).right;
    links(o, x).left = yr;
    if (yr != -1) setParent(o, yr, x);
    const std::int64_t p = parentOf(o, x);
    setParent(o, y, p);
    if (p == -1) t.root = y;
    else if (links(o, p).right == x) links(o, p).right = y;
    else links(o, p).left = y;
    links(o, y).right = x;
    setParent(o, x, y);
}

void HgNodeQueue::treeInsert(Order o, std::int64_t z) {
    Tree& t = trees_[o];
    std::int64_t parent = -1, cur = t.root;
    bool goRight = false;
    while (cur != -1) {
        parent = cur;
        goRight = keyLess(o, cur, z);
        cur = goRight ? links(o, cur).right : links(o, cur).left;
    }
    TreeLinks& l = links(o, z);
    l.left = l.right = -1;
    // The parent is stored shifted by one beside the colour bit, so that 0 can mean no parent:
    // slot 4 is stored as 5, and -1 for a root as 0. New nodes start red, which leaves the black
    // heights as they were.
    l.parent = kRedBit | static_cast<std::uint64_t>(parent + 1);
    if (parent == -1) {
        t.root = z;
        t.first = z;
    } else {
        if (goRight) links(o, parent).right = z;
        else links(o, parent).left = z;
        // The new node becomes the minimum only if it hangs to the left of the old one, which
        // saves a descent to find the first node.
        if (parent == t.first && !goRight) t.first = z;
    }
    // insertion repair
    std::int64_t x = z;
    // Only a red parent under a red node needs repair. A red parent is not the root, since the
    // root is kept black, so the grandparent g exists.
    while (x != t.root && isRed(o, parentOf(o, x))) {
        std::int64_t p = parentOf(o, x);
        const std::int64_t g = parentOf(o, p);
        if (p == links(o, g).left) {
            const std::int64_t u = links(o, g).right;
            // With a red uncle, recolouring is enough: both children of g turn black and g red,
            // which may clash with g's own parent, so the repair goes on from g.
            if (isRed(o, u)) {
                setRed(o, p, false);
                setRed(o, u, false);
                setRed(o, g, true);
                x = g;
                continue;
            }
            // An inner grandchild is first rotated to the outside; otherwise the rotation at g
            // would only move the red pair to the other side.
            if (x == links(o, p).right) {
                x = p;
                rotateLeft(o, x);
                p = parentOf(o, x);
            }
            setRed(o, p, false);
            setRed(o, g, true);
            rotateRight(o, g);
        } else {
            const std::int64_t u = links(o, g).left;
            if (isRed(o, u)) {
                setRed(o, p, false);
                setRed(o, u, false);
                setRed(o, g, true);
                x = g;
                continue;
            }
            if (x == links(o, p).left) {
                x = p;
                rotateRight(o, x);
                p = parentOf(o, x);
            }
            setRed(o, p, false);
            setRed(o, g, true);
            rotateLeft(o, g);
        }
    }
    setRed(o, t.root, false);
}

// The successor is the leftmost node of the right subtree or, without one, the first ancestor
// reached from its left side. Returns -1 after the last node.
std::int64_t HgNodeQueue::treeNext(Order o, std::int64_t id) const {
    std::int64_t r = links(o, id).right;
    if (r != -1) {
        while (links(o, r).left != -1) r = links(o, r).left;
        return r;
    }
    std::int64_t x = id, p = parentOf(o, id);
    while (p != -1 && links(o, p).right == x) {
        x = p;
        p = parentOf(o, p);
    }
    return p;
}

std::int64_t HgNodeQueue::treePrev(Order o, std::int64_t id) const {
    std::int64_t l = links(o, id).left;
    if (l != -1) {
        while (links(o, l).right != -1) l = links(o, l).right;
        return l;
    }
    std::int64_t x = id, p = parentOf(o, id);
    while (p != -1 && links(o, p).left == x) {
        x = p;
        p = parentOf(o, p);
    }
    return p;
}

std::int64_t HgNodeQueue::treeLast(Order o) const {
    std::int64_t x = trees_[o].root;
    if (x == -1) return -1;
    while (links(o, x).right != -1) x = links(o, x).right;
    return x;
}

// Nodes are relinked and their contents never copied between slots, so the slot numbers held by
// callers and by the other orders stay valid. No keys are compared.
void HgNodeQueue::treeErase(Order o, std::int64_t z) {
    Tree& t = trees_[o];
    // Has to run before the unlinking below, because the successor is found through z's links.
    if (t.first == z) t.first = treeNext(o, z);
    // y: the record that leaves its place (z itself, or z's successor that
    // takes z's place and colour); x: the child that moves up into y's place
    // (may be -1), with its parent xp.
    std::int64_t y = z;
    std::int64_t x, xp;
    bool removedRed;
    if (links(o, z).left == -1 || links(o, z).right == -1) {
        x = links(o, z).left != -1 ? links(o, z).left : links(o, z).right;
        xp = parentOf(o, z);
        // What counts is the colour of the place that is vacated. Removing a red node leaves all
        // black heights intact, so no repair follows.
        removedRed = isRed(o, z);
        if (x != -1) setParent(o, x, xp);
        if (xp == -1) t.root = x;
        else if (links(o, xp).left == z) links(o, xp).left = x;
        else links(o, xp).right = x;
    } else {
        y = links(o, z).right;
        while (links(o, y).left != -1) y = links(o, y).left;
        removedRed = isRed(o, y);
        x = links(o, y).right;
        // When the successor is z's own right child it keeps its right subtree and moves up with
        // it, so x's parent is y itself. Otherwise y is first cut out of its old place, where it
        // was a left child.
        if (parentOf(o, y) == z) {
            xp = y;
        } else {
            xp = parentOf(o, y);
            if (x != -1) setParent(o, x, xp);
            links(o, xp).left = x;
            links(o, y).right = links(o, z).right;
            setParent(o, links(o, z).right, y);
        }
        const std::int64_t zp = parentOf(o, z);
        if (zp == -1) t.root = y;
        else if (links(o, zp).left == z) links(o, zp).left = y;
        else links(o, zp).right = y;
        setParent(o, y, zp);
        links(o, y).left = links(o, z).left;
        setParent(o, links(o, z).left, y);
        // Taking over z's colour keeps the black height at z's place; any shortage arises where y
        // came from.
        setRed(o, y, isRed(o, z));
    }
    TreeLinks& lz = links(o, z);
    lz.left = lz.right = -1;
    lz.parent = 0;
    if (removedRed) return;
    // deletion repair: x carries an extra black
    while (x != t.root && !isRed(o, x)) {
        // x may be -1 here, which is why its parent is tracked in xp. The sibling w exists all the
        // same: x's side is one black short, so the other side holds at least one black node.
        if (x == links(o, xp).left) {
            std::int64_t w = links(o, xp).right;
            // A red sibling is rotated up so that x gets a black one, which the cases below rely
            // on.
            if (isRed(o, w)) {
                setRed(o, w, false);
                setRed(o, xp, true);
                rotateLeft(o, xp);
                w = links(o, xp).right;
            }
            // If w has no red child, turning it red makes both sides equally short, and the
            // shortage moves up to xp.
            if (!isRed(o, links(o, w).left) && !isRed(o, links(o, w).right)) {
                setRed(o, w, true);
                x = xp;
                xp = parentOf(o, x);
            } else {
                // The red child is on the inner side; this rotation brings it to the outer side,
                // where the final rotation at xp can use it.
                if (!isRed(o, links(o, w).right)) {
                    setRed(o, links(o, w).left, false);
                    setRed(o, w, true);
                    rotateRight(o, w);
                    w = links(o, xp).right;
                }
                setRed(o, w, isRed(o, xp));
                setRed(o, xp, false);
                if (links(o, w).right != -1) setRed(o, links(o, w).right, false);
                rotateLeft(o, xp);
                // The last rotation has settled the shortage. Setting x to the root makes the
                // closing step blacken the root, which does no harm.
                x = t.root;
                break;
            }
        } else {
            std::int64_t w = links(o, xp).left;
            if (isRed(o, w)) {
                setRed(o, w, false);
                setRed(o, xp, true);
                rotateRight(o, xp);
                w = links(o, xp).left;
            }
            if (!isRed(o, links(o, w).right) && !isRed(o, links(o, w).left)) {
                setRed(o, w, true);
                x = xp;
                xp = parentOf(o, x);
            } else {
                if (!isRed(o, links(o, w).left)) {
                    setRed(o, links(o, w).right, false);
                    setRed(o, w, true);
                    rotateLeft(o, w);
                    w = links(o, xp).left;
                }
                setRed(o, w, isRed(o, xp));
                setRed(o, xp, false);
                if (links(o, w).left != -1) setRed(o, links(o, w).left, false);
                rotateRight(o, xp);
                x = t.root;
                break;
            }
        }
    }
    // A red x absorbs the missing black by turning black. x is -1 when the erased node was the
    // last one in the tree.
    if (x != -1) setRed(o, x, false);
}

// Returns the number of nodes, or -1 on a violation, in which case blackHeight is not meaningful.
// An empty subtree counts as height 1, so a black leaf has 2 and a red leaf 1. Keys are compared
// with direct children only; the in-order walk in checkOrder covers the order across whole
// subtrees.
std::int64_t HgNodeQueue::checkSubtree(Order o, std::int64_t id, int& blackHeight) const {
    if (id == -1) {
        blackHeight = 1;
        return 0;
    }
    const std::int64_t l = links(o, id).left, r = links(o, id).right;
    if (isRed(o, id) && (isRed(o, l) || isRed(o, r))) return -1;
    if (l != -1 && (parentOf(o, l) != id || !keyLess(o, l, id))) return -1;
    if (r != -1 && (parentOf(o, r) != id || !keyLess(o, id, r))) return -1;
    int hl = 0, hr = 0;
    const std::int64_t nl = checkSubtree(o, l, hl), nr = checkSubtree(o, r, hr);
    if (nl < 0 || nr < 0 || hl != hr) return -1;
    blackHeight = hl + (isRed(o, id) ? 0 : 1);
    return nl + nr + 1;
}

std::int64_t HgNodeQueue::checkOrder(Order o) const {
    const Tree& t = trees_[o];
    if (t.root == -1) return t.first == -1 ? 0 : -1;
    if (parentOf(o, t.root) != -1 || isRed(o, t.root)) return -1;
    int height = 0;
    const std::int64_t count = checkSubtree(o, t.root, height);
    if (count < 0) return -1;
    std::int64_t first = t.root;
    while (links(o, first).left != -1) first = links(o, first).left;
    if (first != t.first) return -1;
    // the in-order walk visits every node in increasing key order
    std::int64_t seen = 0;
    for (std::int64_t x = t.first, prev = -1; x != -1; prev = x, x = treeNext(o, x)) {
        if (prev != -1 && !keyLess(o, prev, x)) return -1;
        ++seen;
    }
    return seen == count ? count : -1;
}

// ---------------------------------------------------------------------------
// nodes

void HgNodeQueue::linkChanges(std::int64_t id) {
    QueuedNode& node = records_[id];
    const std::vector<HgBoundChange>& changes = node.domainChanges;
    std::vector<ColumnSet::iterator>& links = node.setLinks;
    links.clear();
    links.reserve(changes.size());
    for (const HgBoundChange& c : changes) {
        // Columns beyond the queue's count (none in a consistent solve) are
        // not indexed; their handle stays singular.
        if (c.column < 0 || c.column >= columnCount_) {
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
    QueuedNode& node = records_[id];
    const std::vector<HgBoundChange>& changes = node.domainChanges;
    std::vector<ColumnSet::iterator>& links = node.setLinks;
    for (std::size_t k = 0; k < links.size() && k < changes.size(); ++k) {
        const HgBoundChange& c = changes[k];
        // This test must match the one made when linking: it skips the singular handles, which may
        // not be compared with set.end().
        if (c.column < 0 || c.column >= columnCount_) continue;
        ColumnSet& set = c.boundtype == HgBoundType::kLower ? lowerBoundNodes_[c.column] : upperBoundNodes_[c.column];
        if (links[k] != set.end()) set.erase(links[k]);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do; the slot
    // itself may stay unused for a long time.
    std::vector<ColumnSet::iterator>().swap(links);
}

// Returns the weight closed by adding the node: 0 for an active one, its tree weight if it is
// suboptimal on arrival. With an optimality limit of 10, a node of bound 12 goes to the suboptimal
// order, while one of exactly 10 stays active.
double HgNodeQueue::addNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings, double lower_bound,
                            double estimate, int depth) {
    std::int64_t id;
    if (!releasedSlots_.empty()) {
        id = releasedSlots_.top();
        releasedSlots_.pop();
        records_[id] = QueuedNode();
    } else {
        id = static_cast<std::int64_t>(records_.size());
        records_.emplace_back();
    }
    // The orders need comparable keys: a NaN bound says nothing (-inf), and
    // +inf as an estimate is the mark of a suboptimal node.
    if (std::isnan(lower_bound)) lower_bound = -kHgInf;
    if (std::isnan(estimate) || estimate == kHgInf) estimate = std::numeric_limits<double>::max();
    // The fields must be filled in before treeInsert, which reads its keys from the record, and
    // before linkChanges, which reads the changes.
    QueuedNode& node = records_[id];
    node.domainChanges = std::move(changes);
    node.branchingIndices = std::move(branchings);
    node.lowerBound = lower_bound;
    node.estimate = estimate;
    node.depth = depth;
    if (lower_bound > optimalityLimit_) {
        node.estimate = kHgInf;
        treeInsert(kSuboptimalOrder, id);
        ++suboptimalCount_;
        linkChanges(id);
        return hgNodeTreeWeight(depth);
    }
    treeInsert(kEstimateOrder, id);
    treeInsert(kBoundOrder, id);
    linkChanges(id);
    return 0;
}

// The estimate tells which trees hold the node, so it must still be the one it was filed under.
// The record's contents stay in the slot until addNode reuses it; takeNode moves them out after
// this call.
void HgNodeQueue::removeNode(std::int64_t id) {
    QueuedNode& node = records_[id];
    if (node.estimate != kHgInf) {
        treeErase(kEstimateOrder, id);
        treeErase(kBoundOrder, id);
    } else {
        treeErase(kSuboptimalOrder, id);
        --suboptimalCount_;
    }
    unlinkChanges(id);
    releasedSlots_.push(id);
}

HgNodeQueue::QueuedNode HgNodeQueue::takeNode(std::int64_t id) {
    removeNode(id);
    QueuedNode out = std::move(records_[id]);
    if (out.estimate == std::numeric_limits<double>::max()) out.estimate = kHgInf;
    return out;
}

// Needs at least one active node; on an empty order the slot would be -1. Suboptimal nodes are not
// handed out here.
HgNodeQueue::QueuedNode HgNodeQueue::takeBestBoundNode() { return takeNode(trees_[kBoundOrder].first); }

HgNodeQueue::QueuedNode HgNodeQueue::takeBestEstimateNode() { return takeNode(trees_[kEstimateOrder].first); }

// Suboptimal nodes count too, as their bounds still limit what the queue can contain. An empty
// queue gives +inf.
double HgNodeQueue::bestLowerBound() const {
    const std::int64_t b = trees_[kBoundOrder].first, s = trees_[kSuboptimalOrder].first;
    double best = b == -1 ? kHgInf : records_[b].lowerBound;
    if (s != -1) best = std::min(best, records_[s].lowerBound);
    return best;
}

int HgNodeQueue::bestBoundDomainChangeCount() const {
    const std::int64_t b = trees_[kBoundOrder].first, s = trees_[kSuboptimalOrder].first;
    int best = b == -1 ? 2147483647 : static_cast<int>(records_[b].domainChanges.size());
    if (s != -1) best = std::min(best, static_cast<int>(records_[s].domainChanges.size()));
    return best;
}

// The node leaves both active orders before its estimate, a key of theirs, is overwritten. Its
// column entries stay, so pruning by column bounds still reaches it. Counting its weight is left
// to the caller.
void HgNodeQueue::makeSuboptimal(std::int64_t id) {
    treeErase(kEstimateOrder, id);
    treeErase(kBoundOrder, id);
    records_[id].estimate = kHgInf;
    treeInsert(kSuboptimalOrder, id);
    ++suboptimalCount_;
}

double HgNodeQueue::pruneAboveLimit(double limit) {
    if (trees_[kBoundOrder].root == -1) return 0;
    HgDoubleDouble weight;
    std::int64_t x = treeLast(kBoundOrder);
    while (x != -1 && records_[x].lowerBound >= limit) {
        // Fetched before the removal, which clears x's links.
        const std::int64_t prev = treePrev(kBoundOrder, x);
        weight += hgNodeTreeWeight(records_[x].depth);
        removeNode(x);
        x = prev;
    }
    // With limit 20 and optimality limit 15, nodes of bound 20 or more are already gone, those
    // from 15 up to 20 become suboptimal, and those below 15 stay active. x continues where the
    // first loop stopped, as the order is by bound.
    if (limit > optimalityLimit_) {
        // Active nodes at or above the optimality limit become suboptimal:
        // their weight counts as closed now, their bound stays.
        while (x != -1 && records_[x].lowerBound >= optimalityLimit_) {
            const std::int64_t prev = treePrev(kBoundOrder, x);
            weight += hgNodeTreeWeight(records_[x].depth);
            makeSuboptimal(x);
            x = prev;
        }
    }
    if (suboptimalCount_ > 0) {
        std::int64_t s = treeLast(kSuboptimalOrder);
        // These nodes add nothing to the weight, since it was counted when they became suboptimal.
        while (s != -1 && records_[s].lowerBound >= limit) {
            const std::int64_t prev = treePrev(kSuboptimalOrder, s);
            removeNode(s);
            s = prev;
        }
    }
    return weight.value();
}

void HgNodeQueue::pruneByColumnBounds(int col, double globalLower, double globalUpper, double feastol,
                                      HgDoubleDouble& weight) {
    if (col < 0 || col >= columnCount_) return;
    const ColumnSet& lowers = lowerBoundNodes_[col];
    const ColumnSet& uppers = upperBoundNodes_[col];
    // The smallest possible slot makes the search include entries exactly at the threshold. With a
    // global upper bound of 4 and a tolerance of 0.001, nodes with a lower bound of 4.001 or more
    // go, and one that sets it to 4 stays.
    auto lowFrom = lowers.lower_bound({globalUpper + feastol, std::numeric_limits<std::int64_t>::min()});
    auto upTo = uppers.upper_bound({globalLower - feastol, 2147483647});
    if (lowFrom == lowers.end() && upTo == uppers.begin()) return;
    // Collected first because removeNode erases entries from the sets being walked, and as a set
    // because one node can appear on both sides but may be removed only once.
    std::set<std::int64_t> doomed;
    for (auto it = lowFrom; it != lowers.end(); ++it) doomed.insert(it->second);
    for (auto it = uppers.begin(); it != upTo; ++it) doomed.insert(it->second);
    for (const std::int64_t id : doomed) {
        // A suboptimal node's weight was counted when it became one.
        if (records_[id].estimate != kHgInf) weight += hgNodeTreeWeight(records_[id].depth);
        removeNode(id);
    }
}

// Alternates two steps until no bound changes: tighter global bounds remove nodes, and with fewer
// nodes left it is easier for all of them to agree on a bound. Returns the weight of the removed
// active nodes. If the domain becomes infeasible it stops, and the remaining nodes stay queued.
double HgNodeQueue::pruneAgainstGlobalDomain(HgDomain& global, double feastol) {
    HgDoubleDouble weight;
    const int n = std::min<int>(columnCount_, static_cast<int>(global.col_lower_.size()));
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
            // Size equal to the node count means that all nodes bound this column, provided each
            // has at most one entry per column and side. The weakest value is the one valid for
            // all: lower bounds 2, 3 and 5 give a global lower bound of 2.
            if (static_cast<std::int64_t>(lowers.size()) == queued) {
                const double value = lowers.begin()->first;
                if (value > global.col_lower_[c])
                    global.changeBound(HgBoundType::kLower, c, value, HgDomain::Reason::unspecified());
            }
            if (global.infeasible()) break;
            const ColumnSet& uppers = upperBoundNodes_[c];
            if (static_cast<std::int64_t>(uppers.size()) == queued) {
                // For upper bounds the weakest is the largest, hence the last entry.
                const double value = std::prev(uppers.end())->first;
                if (value < global.col_upper_[c])
                    global.changeBound(HgBoundType::kUpper, c, value, HgDomain::Reason::unspecified());
            }
        }
        global.propagate();
        // An unchanged stack means that neither the shared bounds nor propagation tightened
        // anything, so another round would find the same.
        if (global.stackSize() == stackBefore) break;
    }
    return weight.value();
}

// Sums the active nodes only; the weight of suboptimal ones already counts as closed.
double HgNodeQueue::openWeight() const {
    HgDoubleDouble weight;
    for (std::int64_t x = trees_[kBoundOrder].first; x != -1; x = treeNext(kBoundOrder, x))
        weight += hgNodeTreeWeight(records_[x].depth);
    return weight.value();
}

// Only the column count carries over into the fresh queue; the move assignment releases the old
// records, sets and pool in the order they require.
void HgNodeQueue::clear() {
    const int n = columnCount_;
    HgNodeQueue fresh;
    fresh.setColumnCount(n);
    *this = std::move(fresh);
}
