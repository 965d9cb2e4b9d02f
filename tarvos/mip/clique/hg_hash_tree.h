/*
 * Stores small sets of int-keyed entries and answers lookup, insertion, removal and "do these two
 * sets share a key". Each public call hashes the key once at the top and then walks down from the
 * root word, with the depth telling which hash bits are still unused. Insertion and removal carry
 * the address of the word they came through, so a node that grows, shrinks, splits or collapses
 * can write its replacement there. A leaf groups its entries by the same six bits an inner node
 * would branch on at that depth, which lets splits and intersections work on bit masks. Trees own
 * their blocks outright: copies are deep and moves leave the source empty.
 */
#pragma once
// HgHashTree: a hash trie of entries keyed by a 32-bit int, used for the very
// many small sets of the clique table (cliques per literal) and of the
// implication store (variable bounds per column).
//
// The tree is one tagged word. The 64-bit hash of a key is consumed six bits
// per level by inner nodes with a 64-bit child mask; small sets live in flat
// leaves of four capacity classes (6, 22, 38, 54 entries) that keep a 16-bit
// chunk of each entry's hash sorted descending, so that most comparisons never
// touch a key. Below eight inner levels, entries whose hashes agree on all
// consumed bits go to collision lists. No full hash is stored: it is
// recomputed from the key whenever an entry changes depth.
//
// An Entry type has the int32 `key` as its first member and is trivially
// copyable. find/insert/findCommonEntry return pointers to stored entries,
// valid until the next modification of that tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace hg_hash_tree_detail {

// The first product is shifted down by 32, so it only stirs the low half; the upper half, which
// the first levels branch on, comes from the second product. This must stay a pure function of the
// key, because splits, merges and rehashes recompute it and expect the value used when the entry
// was placed.
inline std::uint64_t keyHash(int key) {
    // Going through uint32 keeps a negative key from being sign-extended into the upper half.
    std::uint64_t k = static_cast<std::uint32_t>(key);
    return ((k * 0x80C8963BE3E4C2F3ull - 0x6110353018CFE21Dull) >> 32) ^ (k * 0x8A183895EEAC1536ull + 0x1DA24FC66DD63E32ull);
}

// Bit count by the parallel (SWAR) sum: the build targets plain x86-64,
// where the builtin becomes a library call on every child lookup.
inline int popcount(std::uint64_t x) {
    // Counts build up in place: per two bits, per four, per byte. For x = 1011 in binary the pairs
    // hold 1 and 2, and the next step adds them to 3.
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    // The multiplication adds all eight byte counts into the top byte. The largest total, 64, fits
    // there without overflow.
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Blocks come from malloc and go back through free, with no constructor or destructor run. The
// alignment of malloc leaves the low three address bits zero, and the node tag is kept in them.
inline void* allocBlock(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace hg_hash_tree_detail

// Entry moves are plain memory copies, so a pointer to an entry can go stale on an insert or erase
// of a different key: leaves shift, resize and split around it.
template <typename Entry>
class HgHashTree {
    static_assert(std::is_trivially_copyable_v<Entry>, "hash tree entries must be trivially copyable");

public:
    // The numeric order matters. Leaf tags are computed as kLeaf1 plus class minus one, and
    // findCommonAt sorts its two nodes by kind so that it needs to handle only list before leaf
    // before inner. A value has to fit the three tag bits.
    enum Kind : int {
        kEmpty = 0,
        kList = 1,
        kLeaf1 = 2,
        kLeaf2 = 3,
        kLeaf3 = 4,
        kLeaf4 = 5,
        kInner = 6,
        kInvalid = 7,
    };
    // Leaves and inner nodes live at depths 0 to 8. At depth 8 the chunk shift is 48 - 48 = 0, so
    // one level further no full chunk is left and entries that still agree on the top 54 hash bits
    // are chained instead.
    static constexpr int collisionDepth = 9;
    static constexpr int capacity(int cls) { return 16 * cls - 10; }

    using TaggedNode = std::uintptr_t;

    // An entry of a chain that did not fit into the list head; each such node is a block of its
    // own.
    struct CollisionNode {
        CollisionNode* next;
        Entry entry;
    };
    // The first node is embedded, so an existing list holds at least one entry and that node
    // cannot be freed by itself. `count` includes it.
    struct CollisionList {
        CollisionNode first;
        int count;
    };

    // Chunks are sorted descending and entries[i] belongs to chunks[i]. Bit g of groupMask is set
    // exactly when some chunk has g as its top six bits. chunks[size] is kept at 0 as a stop mark
    // for the scans, which is why there is one more chunk than entries.
    template <int K>
    struct Leaf {
        static constexpr int kCap = 16 * K - 10;
        std::uint64_t groupMask;
        int size;
        std::uint64_t chunks[kCap + 1];
        Entry entries[kCap];
    };

    // Children are packed without gaps, highest slot first: the child for slot i sits at
    // popcount(childMask >> i) - 1. With slots 50, 20 and 3 in use, slot 20 gives popcount 2 and
    // thus index 1.
    struct InnerNode {
        std::uint64_t childMask;
        TaggedNode children[1];  // block holds as many as the rounded size allows
    };

    HgHashTree() = default;
    // The zero test is needed because copyNode treats an empty word as an error.
    HgHashTree(const HgHashTree& other) : root(other.root ? copyNode(other.root) : 0) {}
    HgHashTree(HgHashTree&& other) noexcept : root(other.root) { other.root = 0; }
    HgHashTree& operator=(const HgHashTree& other) {
        if (this != &other) {
            // The copy is finished before the old nodes are released, so running out of memory
            // leaves this tree as it was.
            TaggedNode copy = other.root ? copyNode(other.root) : 0;
            destroyNode(root);
            root = copy;
        }
        return *this;
    }
    HgHashTree& operator=(HgHashTree&& other) noexcept {
        if (this != &other) {
            destroyNode(root);
            root = other.root;
            other.root = 0;
        }
        return *this;
    }
    ~HgHashTree() { destroyNode(root); }

    bool empty() const { return root == 0; }
    void clear() {
        destroyNode(root);
        root = 0;
    }
    // Hands the nodes over to a new tree; this one becomes empty.
    HgHashTree detach() {
        HgHashTree t;
        t.root = root;
        root = 0;
        return t;
    }

    // The flag is true when the entry was added. If the key is already present the stored entry
    // stays unchanged, the new payload is dropped and the pointer leads to the old one.
    std::pair<Entry*, bool> insert(const Entry& e) {
        return insertAt(&root, hg_hash_tree_detail::keyHash(e.key), 0, e);
    }
    // The pointer allows writing to the payload even though the tree is const here. Changing `key`
    // through it would leave the entry filed under the wrong hash.
    Entry* find(int key) const { return findAt(root, hg_hash_tree_detail::keyHash(key), 0, key); }
    // Erasing a key that is not present changes nothing.
    void erase(int key) { eraseAt(&root, hg_hash_tree_detail::keyHash(key), 0, key); }

    // The result may point into either tree, because the search swaps its arguments by node kind.
    // Callers can rely on the key, but not on which tree's payload they receive. If several keys
    // are shared, the one returned depends on the hash order.
    static const Entry* findCommonEntry(const HgHashTree& a, const HgHashTree& b) {
        if (a.root == 0 || b.root == 0) return nullptr;
        return findCommonAt(a.root, b.root, 0);
    }

    // Entries arrive in hash order, not key order. The callback gets a reference to the stored
    // entry and must not insert into or erase from this tree, since that can move or free the node
    // being walked.
    template <typename F>
    void forEachEntry(F&& f) const {
        walk(root, f);
    }
    // Stops at the first entry for which the callback returns true, and reports whether that
    // happened.
    template <typename F>
    bool forEachEntryUntil(F&& f) const {
        return walkUntil(root, f);
    }

    // Raw root word; tests use it to inspect and to build corrupted words.
    TaggedNode& rootWord() { return root; }
    TaggedNode rootWord() const { return root; }
    static Kind kindOf(TaggedNode n) { return static_cast<Kind>(n & 7); }

private:
    TaggedNode root = 0;

    // Clears the tag bits; the caller must have checked the kind, since the cast itself verifies
    // nothing.
    template <typename T>
    static T* ptr(TaggedNode n) {
        return reinterpret_cast<T*>(n & ~static_cast<TaggedNode>(7));
    }
    static TaggedNode tag(const void* p, int kind) { return reinterpret_cast<TaggedNode>(p) | static_cast<TaggedNode>(kind); }

    // Six bits from the top of the hash per level: depth 0 reads bits 58 to 63, depth 1 bits 52 to
    // 57, depth 8 bits 10 to 15.
    static int innerIndex(std::uint64_t hash, int depth) { return static_cast<int>((hash >> (58 - 6 * depth)) & 63); }
    // The 16-bit window starts at the same top bit as innerIndex, so chunkAt(h, d) >> 10 equals
    // innerIndex(h, d). Splitting and the mask intersections depend on this equality; change the
    // two shifts only together.
    static std::uint64_t chunkAt(std::uint64_t hash, int depth) { return (hash >> (48 - 6 * depth)) & 0xffff; }
    // One word for the mask and one per child, rounded up to 64 bytes. One to seven children take
    // 64 bytes and eight to fifteen take 128, so most additions and removals need no new block.
    static std::size_t innerBytes(int nchild) { return (static_cast<std::size_t>(8 * (1 + nchild)) + 63) & ~static_cast<std::size_t>(63); }
    // Smallest class that holds `count` entries: 6 gives (15 >> 4) + 1 = 1, 7 gives 2, 23 gives 3,
    // 39 gives 4. Callers must keep the count at 54 or below, as there is no larger class.
    static int leafClassFor(int count) { return ((count + 9) >> 4) + 1; }
    [[noreturn]] static void badType() { throw std::logic_error("Unexpected type in hash tree"); }

    // Sets only the mask, the size and the stop mark; the remaining chunks and the entries stay
    // uninitialised until used.
    template <int K>
    static Leaf<K>* newLeaf() {
        auto* l = static_cast<Leaf<K>*>(hg_hash_tree_detail::allocBlock(sizeof(Leaf<K>)));
        l->groupMask = 0;
        l->size = 0;
        l->chunks[0] = 0;
        return l;
    }
    static TaggedNode newLeafOfClass(int cls) {
        switch (cls) {
            case 1: return tag(newLeaf<1>(), kLeaf1);
            case 2: return tag(newLeaf<2>(), kLeaf2);
            case 3: return tag(newLeaf<3>(), kLeaf3);
            default: return tag(newLeaf<4>(), kLeaf4);
        }
    }
    // Children start as empty words, so a node that is only partly filled can still be passed to
    // destroyNode.
    static InnerNode* newInner(int nchild, std::uint64_t mask) {
        auto* in = static_cast<InnerNode*>(hg_hash_tree_detail::allocBlock(innerBytes(nchild)));
        in->childMask = mask;
        for (int i = 0; i < nchild; ++i) in->children[i] = 0;
        return in;
    }

    // ---- leaf steps ----
    template <int K>
    static Entry* leafFind(Leaf<K>* l, std::uint64_t hash, int depth, int key) {
        std::uint64_t c = chunkAt(hash, depth);
        int g = static_cast<int>(c >> 10);
        // A clear group bit settles the miss without reading a single chunk.
        if (!((l->groupMask >> g) & 1)) return nullptr;
        // Each higher group has at least one entry, so the number of groups above g is a lower
        // bound for where group g begins. With chunk groups 40, 40, 12 a search for 12 starts at
        // index 1, and the scan moves on to 2.
        int p = hg_hash_tree_detail::popcount(l->groupMask >> g) - 1;
        while (l->chunks[p] > c) ++p;
        // Different keys can share a chunk, so the whole run of equal chunks is compared by key.
        // The size test keeps a search for chunk 0 from matching the stop mark.
        while (l->chunks[p] == c && p < l->size) {
            if (l->entries[p].key == key) return &l->entries[p];
            ++p;
        }
        return nullptr;
    }

    // Needs a free place unless the key is already present; the callers resize or split first. A
    // new entry goes behind those with an equal chunk, which keeps the descending order.
    template <int K>
    static std::pair<Entry*, bool> leafInsert(Leaf<K>* l, std::uint64_t hash, int depth, const Entry& e) {
        std::uint64_t c = chunkAt(hash, depth);
        int g = static_cast<int>(c >> 10);
        int p;
        if ((l->groupMask >> g) & 1) {
            p = hg_hash_tree_detail::popcount(l->groupMask >> g) - 1;
            while (l->chunks[p] > c) ++p;
            while (l->chunks[p] == c && p < l->size) {
                if (l->entries[p].key == e.key) return {&l->entries[p], false};
                ++p;
            }
        } else {
            // The group is new, so no key comparison is needed. The groups above it give the
            // earliest possible position, and the scan passes further entries of those groups.
            p = hg_hash_tree_detail::popcount(l->groupMask >> g);
            l->groupMask |= std::uint64_t{1} << g;
            if (p < l->size)
                while (p < l->size && l->chunks[p] > c) ++p;
        }
        int n = l->size;
        if (p < n) {
            std::memmove(&l->entries[p + 1], &l->entries[p], sizeof(Entry) * (n - p));
            std::memmove(&l->chunks[p + 1], &l->chunks[p], sizeof(std::uint64_t) * (n - p));
        }
        l->entries[p] = e;
        l->chunks[p] = c;
        l->size = n + 1;
        // The shift above may have overwritten the old stop mark, so it is set again behind the
        // new last entry.
        l->chunks[n + 1] = 0;
        return {&l->entries[p], true};
    }

    template <int K>
    static bool leafErase(Leaf<K>* l, std::uint64_t hash, int depth, int key) {
        std::uint64_t c = chunkAt(hash, depth);
        int g = static_cast<int>(c >> 10);
        if (!((l->groupMask >> g) & 1)) return false;
        // `f` becomes the first entry of the group and is kept apart from `p`, because it decides
        // below whether the group bit survives.
        int f = hg_hash_tree_detail::popcount(l->groupMask >> g) - 1;
        while (static_cast<int>(l->chunks[f] >> 10) > g) ++f;
        int p = f;
        while (l->chunks[p] > c) ++p;
        while (l->chunks[p] == c && p < l->size) {
            if (l->entries[p].key == key) break;
            ++p;
        }
        if (!(p < l->size && l->chunks[p] == c && l->entries[p].key == key)) return false;
        --l->size;
        if (p < l->size) {
            std::memmove(&l->entries[p], &l->entries[p + 1], sizeof(Entry) * (l->size - p));
            std::memmove(&l->chunks[p], &l->chunks[p + 1], sizeof(std::uint64_t) * (l->size - p));
            // After the shift, position f holds either another entry of the group or the first one
            // of a lower group. Erasing 40 from groups 40, 12 leaves 12 at f, so bit 40 is
            // cleared.
            if (static_cast<int>(l->chunks[f] >> 10) != g) l->groupMask &= ~(std::uint64_t{1} << g);
        } else if (p == f) {
            l->groupMask &= ~(std::uint64_t{1} << g);
        }
        l->chunks[l->size] = 0;
        return true;
    }

    // Recomputes chunks and mask for a leaf that has moved to another depth, since both depend on
    // the depth.
    template <int K>
    static void leafRehash(Leaf<K>* l, int depth) {
        l->groupMask = 0;
        for (int i = 0; i < l->size; ++i) {
            l->chunks[i] = chunkAt(hg_hash_tree_detail::keyHash(l->entries[i].key), depth);
            l->groupMask |= std::uint64_t{1} << (l->chunks[i] >> 10);
        }
        // Stable insertion sort by descending chunk.
        for (int i = 1; i < l->size; ++i) {
            // When a full leaf sinks one level, its entries share the six bits dropped, so they
            // are already in order up to ties in the old chunk. Insertion sort then has little to
            // move.
            std::uint64_t c = l->chunks[i];
            Entry e = l->entries[i];
            int j = i;
            while (j > 0 && l->chunks[j - 1] < c) {
                l->chunks[j] = l->chunks[j - 1];
                l->entries[j] = l->entries[j - 1];
                --j;
            }
            l->chunks[j] = c;
            l->entries[j] = e;
        }
        l->chunks[l->size] = 0;
    }

    template <int KD, int KS>
    static void leafMergeFrom(Leaf<KD>* dst, Leaf<KS>* src, int depth) {
        for (int i = 0; i < src->size; ++i) {
            std::uint64_t h = hg_hash_tree_detail::keyHash(src->entries[i].key);
            leafInsert(dst, h, depth, src->entries[i]);  // a present key is skipped
        }
    }

    // Changes the capacity at the same depth, so chunks and mask stay valid and are copied
    // together with the stop mark. The source is freed: the caller must store the new leaf in the
    // slot, and the size has to fit the target class.
    template <int KD, int KS>
    static Leaf<KD>* leafResize(Leaf<KS>* src) {
        Leaf<KD>* dst = newLeaf<KD>();
        dst->groupMask = src->groupMask;
        dst->size = src->size;
        std::memcpy(dst->chunks, src->chunks, sizeof(std::uint64_t) * (src->size + 1));
        std::memcpy(dst->entries, src->entries, sizeof(Entry) * src->size);
        std::free(src);
        return dst;
    }

    // Generic leaf dispatch for a sized leaf word.
    static Entry* sizedFind(TaggedNode n, std::uint64_t hash, int depth, int key) {
        // Turns the run-time tag into the matching template instance. Words that are not leaves
        // raise an error instead of being read as one.
        switch (kindOf(n)) {
            case kLeaf1: return leafFind(ptr<Leaf<1>>(n), hash, depth, key);
            case kLeaf2: return leafFind(ptr<Leaf<2>>(n), hash, depth, key);
            case kLeaf3: return leafFind(ptr<Leaf<3>>(n), hash, depth, key);
            case kLeaf4: return leafFind(ptr<Leaf<4>>(n), hash, depth, key);
            default: badType();
        }
    }
    // Does not grow the leaf; the caller guarantees room in the class it chose.
    static std::pair<Entry*, bool> sizedInsert(TaggedNode n, std::uint64_t hash, int depth, const Entry& e) {
        switch (kindOf(n)) {
            case kLeaf1: return leafInsert(ptr<Leaf<1>>(n), hash, depth, e);
            case kLeaf2: return leafInsert(ptr<Leaf<2>>(n), hash, depth, e);
            case kLeaf3: return leafInsert(ptr<Leaf<3>>(n), hash, depth, e);
            case kLeaf4: return leafInsert(ptr<Leaf<4>>(n), hash, depth, e);
            default: badType();
        }
    }
    static int sizedSize(TaggedNode n) {
        switch (kindOf(n)) {
            case kLeaf1: return ptr<Leaf<1>>(n)->size;
            case kLeaf2: return ptr<Leaf<2>>(n)->size;
            case kLeaf3: return ptr<Leaf<3>>(n)->size;
            case kLeaf4: return ptr<Leaf<4>>(n)->size;
            default: badType();
        }
    }
    // The size and mask are passed by value, so a visitor can edit entries but cannot change how
    // many the leaf has.
    template <typename F>
    static void sizedVisit(TaggedNode n, F&& f) {  // f(Entry* entries, uint64* chunks, int size, uint64 mask)
        switch (kindOf(n)) {
            case kLeaf1: { auto* l = ptr<Leaf<1>>(n); f(l->entries, l->chunks, l->size, l->groupMask); return; }
            case kLeaf2: { auto* l = ptr<Leaf<2>>(n); f(l->entries, l->chunks, l->size, l->groupMask); return; }
            case kLeaf3: { auto* l = ptr<Leaf<3>>(n); f(l->entries, l->chunks, l->size, l->groupMask); return; }
            case kLeaf4: { auto* l = ptr<Leaf<4>>(n); f(l->entries, l->chunks, l->size, l->groupMask); return; }
            default: badType();
        }
    }
    // Hashes again because the source usually comes from a deeper level and its chunks do not fit
    // `depth`. The source is left for the caller to free.
    static void mergeSizedInto(TaggedNode dst, TaggedNode src, int depth) {
        sizedVisit(src, [&](Entry* es, std::uint64_t*, int size, std::uint64_t) {
            for (int i = 0; i < size; ++i) sizedInsert(dst, hg_hash_tree_detail::keyHash(es[i].key), depth, es[i]);
        });
    }

    // ---- find ----
    static Entry* findAt(TaggedNode n, std::uint64_t hash, int depth, int key) {
        for (;;) {
            switch (kindOf(n)) {
                case kEmpty: return nullptr;
                case kList: {
                    for (CollisionNode* c = &ptr<CollisionList>(n)->first; c; c = c->next)
                        if (c->entry.key == key) return &c->entry;
                    return nullptr;
                }
                case kLeaf1: case kLeaf2: case kLeaf3: case kLeaf4: return sizedFind(n, hash, depth, key);
                case kInner: {
                    InnerNode* in = ptr<InnerNode>(n);
                    int i = innerIndex(hash, depth);
                    if (!((in->childMask >> i) & 1)) return nullptr;
                    // Bit i is set at this point, so the count is at least one and the index is
                    // not negative.
                    n = in->children[hg_hash_tree_detail::popcount(in->childMask >> i) - 1];
                    ++depth;
                    break;
                }
                default: badType();
            }
        }
    }

    // ---- insert ----
    static std::pair<Entry*, bool> insertAt(TaggedNode* slot, std::uint64_t hash, int depth, const Entry& e) {
        for (;;) {
            TaggedNode n = *slot;
            switch (kindOf(n)) {
                case kEmpty: {
                    // No chunk can be cut from the hash at this depth, so the entry starts a
                    // collision list instead of a leaf.
                    if (depth == collisionDepth) {
                        auto* cl = static_cast<CollisionList*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionList)));
                        cl->first.next = nullptr;
                        cl->first.entry = e;
                        cl->count = 1;
                        *slot = tag(cl, kList);
                        return {&cl->first.entry, true};
                    }
                    Leaf<1>* l = newLeaf<1>();
                    *slot = tag(l, kLeaf1);
                    return leafInsert(l, hash, depth, e);
                }
                case kList: {
                    CollisionList* cl = ptr<CollisionList>(n);
                    CollisionNode* c = &cl->first;
                    // The full chain is checked for the key before anything is allocated; the loop
                    // ends on the tail, where the new node is attached.
                    for (;;) {
                        if (c->entry.key == e.key) return {&c->entry, false};
                        if (!c->next) break;
                        c = c->next;
                    }
                    auto* nn = static_cast<CollisionNode*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionNode)));
                    nn->next = nullptr;
                    nn->entry = e;
                    c->next = nn;
                    ++cl->count;
                    return {&nn->entry, true};
                }
                case kLeaf1: return growingInsert<1>(slot, hash, depth, e);
                case kLeaf2: return growingInsert<2>(slot, hash, depth, e);
                case kLeaf3: return growingInsert<3>(slot, hash, depth, e);
                case kLeaf4: {
                    Leaf<4>* l = ptr<Leaf<4>>(n);
                    if (l->size < Leaf<4>::kCap) return leafInsert(l, hash, depth, e);
                    // Looking for a duplicate first keeps an insert of a present key from
                    // splitting the leaf for nothing.
                    if (Entry* f = leafFind(l, hash, depth, e.key)) return {f, false};
                    // The split does not report where the entry landed, so it is looked up again
                    // from the new inner node.
                    if (splitFullLeaf(slot, hash, depth, e)) return {findAt(*slot, hash, depth, e.key), true};
                    // single child: the leaf moved one level down, continue there
                    InnerNode* in = ptr<InnerNode>(*slot);
                    // The leaf is still full after sinking, so the next round splits it again one
                    // level deeper. This ends at depth 8 at the latest, where a split goes to
                    // lists.
                    slot = &in->children[0];
                    ++depth;
                    break;
                }
                case kInner: {
                    InnerNode* in = ptr<InnerNode>(n);
                    int i = innerIndex(hash, depth);
                    int nchild = hg_hash_tree_detail::popcount(in->childMask);
                    if ((in->childMask >> i) & 1) {
                        slot = &in->children[hg_hash_tree_detail::popcount(in->childMask >> i) - 1];
                        ++depth;
                        break;
                    }
                    // Bit i is clear, so this counts the children with higher slots, which is
                    // exactly the position that keeps them in descending order.
                    int q = hg_hash_tree_detail::popcount(in->childMask >> i);
                    // Going from 3 to 4 children stays within 64 bytes and only shifts; going from
                    // 7 to 8 needs the next block size, and the copy leaves a gap at q.
                    if (innerBytes(nchild + 1) == innerBytes(nchild)) {
                        std::memmove(&in->children[q + 1], &in->children[q], sizeof(TaggedNode) * (nchild - q));
                    } else {
                        InnerNode* bigger = static_cast<InnerNode*>(hg_hash_tree_detail::allocBlock(innerBytes(nchild + 1)));
                        bigger->childMask = in->childMask;
                        std::memcpy(&bigger->children[0], &in->children[0], sizeof(TaggedNode) * q);
                        std::memcpy(&bigger->children[q + 1], &in->children[q], sizeof(TaggedNode) * (nchild - q));
                        std::free(in);
                        in = bigger;
                        *slot = tag(in, kInner);
                    }
                    // The new child begins as an empty word, and the next round fills it with a
                    // leaf or a list depending on the depth.
                    in->children[q] = 0;
                    in->childMask |= std::uint64_t{1} << i;
                    slot = &in->children[q];
                    ++depth;
                    break;
                }
                default: badType();
            }
        }
    }

    // For the three smaller classes a full leaf moves to the next class instead of splitting. The
    // duplicate check comes first, so a present key does not cause a resize.
    template <int K>
    static std::pair<Entry*, bool> growingInsert(TaggedNode* slot, std::uint64_t hash, int depth, const Entry& e) {
        Leaf<K>* l = ptr<Leaf<K>>(*slot);
        if (l->size < Leaf<K>::kCap) return leafInsert(l, hash, depth, e);
        if (Entry* f = leafFind(l, hash, depth, e.key)) return {f, false};
        Leaf<K + 1>* big = leafResize<K + 1>(l);
        *slot = tag(big, kLeaf1 + K);
        return leafInsert(big, hash, depth, e);
    }

    // Does not check for duplicates, so the caller must pass distinct keys. The split can do so
    // because leaf keys are unique and the new key was looked up before.
    static void listPushFront(TaggedNode* slot, const Entry& e) {
        if (*slot == 0) {
            auto* cl = static_cast<CollisionList*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionList)));
            cl->first.next = nullptr;
            cl->first.entry = e;
            cl->count = 1;
            *slot = tag(cl, kList);
            return;
        }
        CollisionList* cl = ptr<CollisionList>(*slot);
        auto* nn = static_cast<CollisionNode*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionNode)));
        *nn = cl->first;
        cl->first.next = nn;
        cl->first.entry = e;
        ++cl->count;
    }

    // Returns true when the new entry was inserted; false when the leaf moved
    // one level down under a single-child inner node (caller continues there).
    static bool splitFullLeaf(TaggedNode* slot, std::uint64_t hash, int depth, const Entry& e) {
        Leaf<4>* l = ptr<Leaf<4>>(*slot);
        // The leaf's groups are exactly the slots its entries will take, so its mask serves as
        // child mask once the new entry's slot is added.
        std::uint64_t mask = l->groupMask | (std::uint64_t{1} << innerIndex(hash, depth));
        int n = hg_hash_tree_detail::popcount(mask);
        InnerNode* in = newInner(n, mask);
        *slot = tag(in, kInner);
        auto childSlot = [&](std::uint64_t h) -> TaggedNode* {
            int i = innerIndex(h, depth);
            return &in->children[hg_hash_tree_detail::popcount(mask >> i) - 1];
        };
        // The children would be at collision depth, so each entry goes to the list of its slot and
        // the leaf is dropped.
        if (depth == collisionDepth - 1) {
            for (int k = 0; k < l->size; ++k) listPushFront(childSlot(hg_hash_tree_detail::keyHash(l->entries[k].key)), l->entries[k]);
            std::free(l);
            listPushFront(childSlot(hash), e);
            return true;
        }
        // All 55 entries fall into one slot. The leaf is reused as the only child, but the new
        // entry has not been stored yet; the false result tells the caller to go on.
        if (n == 1) {
            in->children[0] = tag(l, kLeaf4);
            leafRehash(l, depth + 1);
            return false;
        }
        // Counting first gives each child a leaf of the right class, so none has to grow while
        // being filled. A split into 30 and 25 makes two leaves of 38 places. With at least two
        // children, none receives more than 54.
        int counts[64] = {0};
        for (int k = 0; k < l->size; ++k) ++counts[childSlot(hg_hash_tree_detail::keyHash(l->entries[k].key)) - in->children];
        ++counts[childSlot(hash) - in->children];
        for (int c = 0; c < n; ++c) in->children[c] = newLeafOfClass(leafClassFor(counts[c]));
        for (int k = 0; k < l->size; ++k) {
            std::uint64_t h = hg_hash_tree_detail::keyHash(l->entries[k].key);
            sizedInsert(*childSlot(h), h, depth + 1, l->entries[k]);
        }
        // The slot already refers to the inner node and the entries were copied, so the old leaf
        // can go.
        std::free(l);
        sizedInsert(*childSlot(hash), hash, depth + 1, e);
        return true;
    }

    // ---- erase ----
    template <int K>
    static void shrinkingErase(TaggedNode* slot, std::uint64_t hash, int depth, int key) {
        Leaf<K>* l = ptr<Leaf<K>>(*slot);
        if (!leafErase(l, hash, depth, key)) return;
        // The smallest class has nothing to shrink to: when its last entry goes, the slot is
        // emptied, which tells a parent inner node to remove the child.
        if constexpr (K == 1) {
            if (l->size == 0) {
                std::free(l);
                *slot = 0;
            }
        } else {
            // The leaf shrinks as soon as the rest exactly fills the next smaller class, for
            // example at 6 entries for the 22-place leaf. Erasing removes one entry at a time, so
            // testing for equality is enough.
            if (l->size == Leaf<K - 1>::kCap) *slot = tag(leafResize<K - 1>(l), kLeaf1 + K - 2);
        }
    }

    // Recursive, unlike insertion, because the parent has to look at the child's slot again after
    // the erase.
    static void eraseAt(TaggedNode* slot, std::uint64_t hash, int depth, int key) {
        TaggedNode n = *slot;
        switch (kindOf(n)) {
            case kEmpty: return;
            case kList: {
                CollisionList* cl = ptr<CollisionList>(n);
                CollisionNode* prev = nullptr;
                CollisionNode* c = &cl->first;
                while (c && c->entry.key != key) {
                    prev = c;
                    c = c->next;
                }
                if (!c) return;
                // With a successor, its contents are copied over the erased entry and the
                // successor's block is freed. This also covers the embedded head, which has no
                // block of its own.
                if (c->next) {
                    CollisionNode* s = c->next;
                    *c = *s;
                    std::free(s);
                } else if (prev) {
                    prev->next = nullptr;
                    std::free(c);
                }
                if (--cl->count == 0) {
                    std::free(cl);
                    *slot = 0;
                }
                return;
            }
            case kLeaf1: shrinkingErase<1>(slot, hash, depth, key); return;
            case kLeaf2: shrinkingErase<2>(slot, hash, depth, key); return;
            case kLeaf3: shrinkingErase<3>(slot, hash, depth, key); return;
            case kLeaf4: shrinkingErase<4>(slot, hash, depth, key); return;
            case kInner: {
                InnerNode* in = ptr<InnerNode>(n);
                int i = innerIndex(hash, depth);
                if (!((in->childMask >> i) & 1)) return;
                int q = hg_hash_tree_detail::popcount(in->childMask >> i) - 1;
                eraseAt(&in->children[q], hash, depth + 1, key);
                // Only a vanished child changes this node. A child that merely shrank leaves the
                // inner node as it is, even if everything would now fit into one leaf.
                if (in->children[q] != 0) return;
                // removeChild expects the bit to be cleared already while the empty word still
                // sits at index q.
                in->childMask &= ~(std::uint64_t{1} << i);
                *slot = removeChild(in, q, depth);
                return;
            }
            default: badType();
        }
    }

    // Either collapses the node into one leaf or closes the gap. It may free `in`, so the caller
    // must store the returned word.
    static TaggedNode removeChild(InnerNode* in, int q, int depth) {
        int n = hg_hash_tree_detail::popcount(in->childMask);  // remaining children
        // The sums below would fail for ten or more leaf children in any case, as each adds at
        // least 6; the test saves scanning wide nodes.
        if (n <= 9) {
            int capSum = 0, countSum = 0;
            // Runs to n inclusive because the array still has n + 1 words, one of them the emptied
            // one.
            for (int c = 0; c <= n; ++c) {
                TaggedNode ch = in->children[c];
                switch (kindOf(ch)) {
                    case kEmpty: break;
                    // A list adds only 1 to the capacity sum, so for lists the entry count is what
                    // limits the merge.
                    case kList: capSum += 1; countSum += ptr<CollisionList>(ch)->count; break;
                    case kLeaf1: capSum += 6; countSum += sizedSize(ch); break;
                    case kLeaf2: capSum += 22; countSum += sizedSize(ch); break;
                    case kLeaf3: capSum += 38; countSum += sizedSize(ch); break;
                    case kLeaf4: capSum += 54; countSum += sizedSize(ch); break;
                    // An inner child adds 64 to both sums and so rules the merge out without its
                    // subtree being counted.
                    case kInner: capSum += 64; countSum += 64; break;
                    default: badType();
                }
            }
            // Using capacities keeps the node from collapsing too eagerly: leaves of 38 and 22
            // places sum to 60 and stay apart even if nearly empty, while 38 + 6 + 6 = 50 may
            // merge.
            if (capSum < 54 && countSum < 54) {
                TaggedNode leaf = newLeafOfClass(leafClassFor(countSum));
                for (int c = 0; c <= n; ++c) {
                    TaggedNode ch = in->children[c];
                    if (ch == 0) continue;
                    if (kindOf(ch) == kList) {
                        CollisionList* cl = ptr<CollisionList>(ch);
                        // The embedded head is inserted separately; only the nodes after it are
                        // blocks to be freed one by one.
                        CollisionNode* node = cl->first.next;
                        sizedInsert(leaf, hg_hash_tree_detail::keyHash(cl->first.entry.key), depth, cl->first.entry);
                        while (node) {
                            CollisionNode* next = node->next;
                            sizedInsert(leaf, hg_hash_tree_detail::keyHash(node->entry.key), depth, node->entry);
                            std::free(node);
                            node = next;
                        }
                        std::free(cl);
                    } else {
                        mergeSizedInto(leaf, ch, depth);
                        std::free(ptr<void>(ch));
                    }
                }
                std::free(in);
                return leaf;
            }
        }
        // drop slot q
        if (innerBytes(n) < innerBytes(n + 1)) {
            InnerNode* smaller = static_cast<InnerNode*>(hg_hash_tree_detail::allocBlock(innerBytes(n)));
            smaller->childMask = in->childMask;
            std::memcpy(&smaller->children[0], &in->children[0], sizeof(TaggedNode) * q);
            std::memcpy(&smaller->children[q], &in->children[q + 1], sizeof(TaggedNode) * (n - q));
            std::free(in);
            return tag(smaller, kInner);
        }
        std::memmove(&in->children[q], &in->children[q + 1], sizeof(TaggedNode) * (n - q));
        return tag(in, kInner);
    }

    // ---- common entry ----
    static const Entry* findCommonAt(TaggedNode a, TaggedNode b, int depth) {
        // Ordering by kind halves the cases: from here on `a` is never of a later kind than `b`.
        if (kindOf(b) < kindOf(a)) std::swap(a, b);
        Kind ka = kindOf(a), kb = kindOf(b);
        if (ka == kInvalid || kb == kInvalid) badType();
        if (ka == kEmpty) return nullptr;
        if (ka == kList) {
            // Lists carry no order or mask, so each entry is looked up in the other node.
            for (CollisionNode* c = &ptr<CollisionList>(a)->first; c; c = c->next)
                if (findAt(b, hg_hash_tree_detail::keyHash(c->entry.key), depth, c->entry.key)) return &c->entry;
            return nullptr;
        }
        if (ka >= kLeaf1 && ka <= kLeaf4 && kb >= kLeaf1 && kb <= kLeaf4) {
            const Entry* res = nullptr;
            sizedVisit(a, [&](Entry* ea, std::uint64_t* ca, int sa, std::uint64_t ma) {
                sizedVisit(b, [&](Entry* eb, std::uint64_t* cb, int sb, std::uint64_t mb) {
                    // A shared key has the same hash and so the same group in both leaves; groups
                    // found in only one of them are skipped unread.
                    std::uint64_t both = ma & mb;
                    while (both) {
                        int g = 63 - __builtin_clzll(both);
                        both &= ~(std::uint64_t{1} << g);
                        int pa = hg_hash_tree_detail::popcount(ma >> g) - 1;
                        while (static_cast<int>(ca[pa] >> 10) > g) ++pa;
                        int pb = hg_hash_tree_detail::popcount(mb >> g) - 1;
                        while (static_cast<int>(cb[pb] >> 10) > g) ++pb;
                        while (pa < sa && pb < sb && static_cast<int>(ca[pa] >> 10) == g && static_cast<int>(cb[pb] >> 10) == g) {
                            // Both sides are sorted descending, so the side with the larger chunk
                            // advances, as in a merge.
                            if (ca[pa] > cb[pb]) {
                                ++pa;
                            } else if (cb[pb] > ca[pa]) {
                                ++pb;
                            } else {
                                std::uint64_t c = ca[pa];
                                // Equal chunks do not prove equal keys. The run in `b` is
                                // delimited once and each entry of the run in `a` is compared with
                                // it by key; without a match both sides continue behind their
                                // runs.
                                int pbEnd = pb;
                                while (pbEnd < sb && cb[pbEnd] == c) ++pbEnd;
                                for (; pa < sa && ca[pa] == c; ++pa)
                                    for (int k = pb; k < pbEnd; ++k)
                                        if (ea[pa].key == eb[k].key) {
                                            res = &ea[pa];
                                            return;
                                        }
                                pb = pbEnd;
                            }
                        }
                    }
                });
            });
            return res;
        }
        if (ka >= kLeaf1 && ka <= kLeaf4 && kb == kInner) {
            InnerNode* in = ptr<InnerNode>(b);
            const Entry* res = nullptr;
            sizedVisit(a, [&](Entry* ea, std::uint64_t* ca, int size, std::uint64_t ma) {
                // A leaf's group bits and an inner node's slots mean the same at equal depth, so
                // only entries whose slot exists in `b` are searched for, starting in the child
                // one level down.
                std::uint64_t both = ma & in->childMask;
                while (both && !res) {
                    int g = 63 - __builtin_clzll(both);
                    both &= ~(std::uint64_t{1} << g);
                    TaggedNode child = in->children[hg_hash_tree_detail::popcount(in->childMask >> g) - 1];
                    int p = hg_hash_tree_detail::popcount(ma >> g) - 1;
                    while (static_cast<int>(ca[p] >> 10) > g) ++p;
                    for (; p < size && static_cast<int>(ca[p] >> 10) == g; ++p) {
                        if (findAt(child, hg_hash_tree_detail::keyHash(ea[p].key), depth + 1, ea[p].key)) {
                            res = &ea[p];
                            return;
                        }
                    }
                }
            });
            return res;
        }
        if (ka == kInner && kb == kInner) {
            InnerNode* ia = ptr<InnerNode>(a);
            InnerNode* ib = ptr<InnerNode>(b);
            // Only slots present on both sides can hold a shared key, so whole subtrees drop out
            // with one AND.
            std::uint64_t both = ia->childMask & ib->childMask;
            while (both) {
                int g = 63 - __builtin_clzll(both);
                both &= ~(std::uint64_t{1} << g);
                const Entry* r = findCommonAt(ia->children[hg_hash_tree_detail::popcount(ia->childMask >> g) - 1],
                                              ib->children[hg_hash_tree_detail::popcount(ib->childMask >> g) - 1], depth + 1);
                if (r) return r;
            }
            return nullptr;
        }
        return nullptr;
    }
    // ---- walks ----
    template <typename F>
    static void walk(TaggedNode n, F& f) {
        switch (kindOf(n)) {
            case kEmpty: return;
            case kList:
                for (CollisionNode* c = &ptr<CollisionList>(n)->first; c; c = c->next) f(c->entry);
                return;
            case kLeaf1: case kLeaf2: case kLeaf3: case kLeaf4:
                sizedVisit(n, [&](Entry* es, std::uint64_t*, int size, std::uint64_t) {
                    for (int i = 0; i < size; ++i) f(es[i]);
                });
                return;
            case kInner: {
                InnerNode* in = ptr<InnerNode>(n);
                int nc = hg_hash_tree_detail::popcount(in->childMask);
                for (int i = 0; i < nc; ++i) walk(in->children[i], f);
                return;
            }
            default: badType();
        }
    }
    template <typename F>
    static bool walkUntil(TaggedNode n, F& f) {
        switch (kindOf(n)) {
            case kEmpty: return false;
            case kList:
                for (CollisionNode* c = &ptr<CollisionList>(n)->first; c; c = c->next)
                    if (f(c->entry)) return true;
                return false;
            case kLeaf1: case kLeaf2: case kLeaf3: case kLeaf4: {
                // A return inside the visitor would leave only the visitor, so the result is
                // carried out in a flag that also ends the loop.
                bool stop = false;
                sizedVisit(n, [&](Entry* es, std::uint64_t*, int size, std::uint64_t) {
                    for (int i = 0; i < size && !stop; ++i) stop = f(es[i]);
                });
                return stop;
            }
            case kInner: {
                InnerNode* in = ptr<InnerNode>(n);
                int nc = hg_hash_tree_detail::popcount(in->childMask);
                for (int i = 0; i < nc; ++i)
                    if (walkUntil(in->children[i], f)) return true;
                return false;
            }
            default: badType();
        }
    }

    // ---- copy / destroy ----
    static TaggedNode copyNode(TaggedNode n) {
        switch (kindOf(n)) {
            case kEmpty: throw std::logic_error("Unexpected node type in empty in hash tree");
            case kList: {
                CollisionList* src = ptr<CollisionList>(n);
                auto* cl = static_cast<CollisionList*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionList)));
                cl->first.entry = src->first.entry;
                // The copied list is kept properly terminated after each step, so the cleanup
                // below can walk it at any time.
                cl->first.next = nullptr;
                cl->count = src->count;
                CollisionNode* tail = &cl->first;
                try {
                    for (CollisionNode* c = src->first.next; c; c = c->next) {
                        auto* nn = static_cast<CollisionNode*>(hg_hash_tree_detail::allocBlock(sizeof(CollisionNode)));
                        nn->entry = c->entry;
                        nn->next = nullptr;
                        tail->next = nn;
                        tail = nn;
                    }
                } catch (...) {
                    destroyNode(tag(cl, kList));
                    throw;
                }
                return tag(cl, kList);
            }
            case kLeaf1: return copyLeaf<1>(n);
            case kLeaf2: return copyLeaf<2>(n);
            case kLeaf3: return copyLeaf<3>(n);
            case kLeaf4: return copyLeaf<4>(n);
            case kInner: {
                InnerNode* src = ptr<InnerNode>(n);
                int nc = hg_hash_tree_detail::popcount(src->childMask);
                InnerNode* in = newInner(nc, src->childMask);
                try {
                    for (int i = 0; i < nc; ++i) in->children[i] = copyNode(src->children[i]);
                } catch (...) {
                    // Children not yet copied are still empty words from newInner, which
                    // destroyNode skips.
                    destroyNode(tag(in, kInner));
                    throw;
                }
                return tag(in, kInner);
            }
            default: badType();
        }
    }
    template <int K>
    static TaggedNode copyLeaf(TaggedNode n) {
        auto* l = static_cast<Leaf<K>*>(hg_hash_tree_detail::allocBlock(sizeof(Leaf<K>)));
        // A leaf holds no pointers to other nodes, so one block copy is complete; unused places
        // are copied along.
        std::memcpy(static_cast<void*>(l), ptr<Leaf<K>>(n), sizeof(Leaf<K>));
        return tag(l, kLeaf1 + K - 1);
    }
    // Frees the whole subtree but cannot reset the word it was called with; the caller has to
    // overwrite or abandon it.
    static void destroyNode(TaggedNode n) {
        switch (kindOf(n)) {
            case kEmpty: return;
            case kList: {
                CollisionList* cl = ptr<CollisionList>(n);
                // Starts behind the embedded head, which is released together with the list block.
                CollisionNode* c = cl->first.next;
                while (c) {
                    CollisionNode* next = c->next;
                    std::free(c);
                    c = next;
                }
                std::free(cl);
                return;
            }
            case kLeaf1: case kLeaf2: case kLeaf3: case kLeaf4: std::free(ptr<void>(n)); return;
            case kInner: {
                InnerNode* in = ptr<InnerNode>(n);
                int nc = hg_hash_tree_detail::popcount(in->childMask);
                for (int i = 0; i < nc; ++i) destroyNode(in->children[i]);
                std::free(in);
                return;
            }
            default: return;  // a corrupted word owns nothing we can free
        }
    }
};
