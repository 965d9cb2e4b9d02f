// The hash tree against std::map: random insert, erase, find, walk, copy and
// intersection sequences whose sizes cross every leaf capacity, the fixed
// order of a small leaf, and the errors reported for corrupted node words.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "tarvos/mip/clique/hg_hash_tree.h"

namespace {

struct Item {
    int key;
    int value;
};
using Tree = HgHashTree<Item>;

// Compares in both directions: the walk must yield exactly the map's pairs, then each map key must
// be reachable through find. The ASSERT macros return from this helper only, so the calling test
// runs on after a failure here.
void expectSame(const Tree& t, const std::map<int, int>& m) {
    std::map<int, int> seen;
    t.forEachEntry([&](const Item& e) {
        EXPECT_TRUE(seen.emplace(e.key, e.value).second) << "key visited twice: " << e.key;
    });
    ASSERT_EQ(seen, m);
    for (auto& [k, v] : m) {
        const Item* e = t.find(k);
        // Must be the asserting form, since the next line dereferences e.
        ASSERT_NE(e, nullptr) << k;
        EXPECT_EQ(e->value, v);
    }
}

TEST(HashTree, SmallLeafOrderFollowsHash) {
    for (auto order : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 0, 1}, std::vector<int>{1, 2, 0}}) {
        Tree t;
        for (int k : order) EXPECT_TRUE(t.insert(Item{k, k}).second);
        EXPECT_EQ(Tree::kindOf(t.rootWord()), Tree::kLeaf1);
        std::vector<int> visit;
        t.forEachEntry([&](const Item& e) { visit.push_back(e.key); });
        // The walk goes by descending hash, whatever the insertion order: the top 16 bits checked
        // below are 0xA7BA for key 1, 0x31D2 for key 2 and 0x1DA2 for key 0. A change to keyHash
        // therefore changes this expected order too.
        EXPECT_EQ(visit, (std::vector<int>{1, 2, 0}));
    }
    EXPECT_EQ(hg_hash_tree_detail::keyHash(0) >> 48, 0x1DA2u);
    EXPECT_EQ(hg_hash_tree_detail::keyHash(1) >> 48, 0xA7BAu);
    EXPECT_EQ(hg_hash_tree_detail::keyHash(2) >> 48, 0x31D2u);
}

TEST(HashTree, LeafClassesGrowAndShrinkAtCapacities) {
    Tree t;
    std::vector<Tree::Kind> kinds;
    for (int k = 0; k < 54; ++k) {
        t.insert(Item{k, 0});
        kinds.push_back(Tree::kindOf(t.rootWord()));
    }
    // kinds[i] is the root kind with i + 1 entries, so kinds[5] and kinds[6] pin the step from 6
    // entries in kLeaf1 to 7 in kLeaf2. Likewise kLeaf2 ends at 22 entries, and kLeaf4 still holds
    // 54.
    EXPECT_EQ(kinds[5], Tree::kLeaf1);
    EXPECT_EQ(kinds[6], Tree::kLeaf2);
    EXPECT_EQ(kinds[21], Tree::kLeaf2);
    EXPECT_EQ(kinds[22], Tree::kLeaf3);
    EXPECT_EQ(kinds[38], Tree::kLeaf4);
    EXPECT_EQ(kinds[53], Tree::kLeaf4);
    // a present key in a full leaf is found, value untouched
    auto r = t.insert(Item{10, 99});
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->value, 0);
    // The 55th entry no longer fits a single leaf, so the root becomes an inner node.
    t.insert(Item{54, 0});
    EXPECT_EQ(Tree::kindOf(t.rootWord()), Tree::kInner);
    t.erase(54);
    for (int k = 53; k >= 39; --k) t.erase(k);
    // still an inner node or already collapsed: the content must match
    std::map<int, int> m;
    for (int k = 0; k < 39; ++k) m[k] = 0;
    expectSame(t, m);
    for (int k = 0; k < 39; ++k) t.erase(k);
    EXPECT_TRUE(t.empty() || Tree::kindOf(t.rootWord()) == Tree::kLeaf1);
    EXPECT_EQ(t.find(3), nullptr);
}

TEST(HashTree, RandomSequencesMirrorMap) {
    for (int trial = 0; trial < 12; ++trial) {
        std::mt19937 rng(1234 + trial);
        // Narrow ranges give many duplicate inserts and successful erases, while the widest lets
        // the tree grow large.
        int keyRange = trial % 3 == 0 ? 80 : (trial % 3 == 1 ? 600 : 100000);
        int steps = 6000;
        Tree t;
        std::map<int, int> m;
        for (int s = 0; s < steps; ++s) {
            int op = static_cast<int>(rng() % 10);
            // Trial 5 has keyRange 100000, so its keys run from -50000 to 49999 and cover negative
            // keys; the other trials start at 0.
            int k = static_cast<int>(rng() % keyRange) - (trial == 5 ? keyRange / 2 : 0);
            if (op < 6) {
                // The value is the step number, so a repeated insert that overwrote the stored
                // entry would differ from the map, whose emplace keeps the first value.
                auto r = t.insert(Item{k, s});
                bool fresh = m.emplace(k, s).second;
                ASSERT_EQ(r.second, fresh);
                ASSERT_EQ(r.first->value, m[k]);
            } else if (op < 9) {
                t.erase(k);
                m.erase(k);
            } else {
                const Item* e = t.find(k);
                ASSERT_EQ(e != nullptr, m.count(k) == 1);
            }
            if (s % 500 == 0) {
                expectSame(t, m);
                // The copy dies at the end of this block while t is still being changed, so nodes
                // wrongly shared between them could surface in later comparisons.
                Tree c(t);
                expectSame(c, m);
            }
        }
        expectSame(t, m);
        // drain in random order through every shrink step
        std::vector<int> keys;
        for (auto& kv : m) keys.push_back(kv.first);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            t.erase(keys[i]);
            m.erase(keys[i]);
            if (i % 37 == 0) expectSame(t, m);
        }
        expectSame(t, m);
    }
}

TEST(HashTree, CommonEntryMatchesSetIntersection) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        int range = 50 + static_cast<int>(rng() % 3000);
        int na = static_cast<int>(rng() % 400), nb = static_cast<int>(rng() % 400);
        // Every fourth trial limits a to at most 7 entries, pairing a tiny tree with a b that is
        // usually much larger.
        if (trial % 4 == 0) na = static_cast<int>(rng() % 8);
        Tree a, b;
        std::set<int> sa, sb;
        for (int i = 0; i < na; ++i) {
            int k = static_cast<int>(rng() % range);
            a.insert(Item{k, 0});
            sa.insert(k);
        }
        for (int i = 0; i < nb; ++i) {
            int k = static_cast<int>(rng() % range);
            if (trial % 3 == 0 && sa.count(k)) continue;  // often disjoint
            b.insert(Item{k, 0});
            sb.insert(k);
        }
        bool common = false;
        for (int k : sa) common |= sb.count(k) > 0;
        const Item* e = Tree::findCommonEntry(a, b);
        ASSERT_EQ(e != nullptr, common) << trial;
        if (e) {
            // Which shared key comes back is left open; it only has to be in both sets.
            EXPECT_TRUE(sa.count(e->key) && sb.count(e->key));
        }
        EXPECT_EQ(Tree::findCommonEntry(a, Tree()), nullptr);
        // walk until: stops at the first hit
        int visits = 0;
        bool stopped = a.forEachEntryUntil([&](const Item&) { return ++visits == 3; });
        // Repeated draws make the tree smaller than na, so the set's size decides whether a third
        // visit happens.
        EXPECT_EQ(stopped, na > 0 && sa.size() >= 3);
    }
}

TEST(HashTree, CopyIsIndependent) {
    Tree t;
    // 500 entries exceed the largest leaf, so the copy has to duplicate child nodes as well. Key
    // 14 is stored with k = 2, the value expected after the copy's entry is overwritten.
    for (int k = 0; k < 500; ++k) t.insert(Item{k * 7, k});
    Tree c = t;
    c.erase(7);
    c.find(14)->value = -1;
    EXPECT_NE(t.find(7), nullptr);
    EXPECT_EQ(t.find(14)->value, 2);
    Tree e;
    Tree ce(e);
    EXPECT_TRUE(ce.empty());
}

TEST(HashTree, CorruptedWordsAreLogicErrors) {
    Tree a, b;
    a.insert(Item{1, 1});
    b.insert(Item{1, 1});
    Tree::TaggedNode saved = b.rootWord();
    // The low three bits of the word carry the node kind. Setting them to 7 gives a kind that both
    // calls below must reject, while the remaining bits stay as they were.
    b.rootWord() = (saved & ~static_cast<Tree::TaggedNode>(7)) | 7;
    EXPECT_THROW(Tree::findCommonEntry(a, b), std::logic_error);
    EXPECT_THROW({ Tree c(b); }, std::logic_error);
    // The valid word goes back before b is searched again and destroyed. The lookup that follows
    // also shows that the failed calls left both trees usable.
    b.rootWord() = saved;
    EXPECT_NE(Tree::findCommonEntry(a, b), nullptr);
}

}  // namespace

// The child lookups count the bits of a group mask; the count must agree
// with the compiler's on every width of set bits.
TEST(HashTree, PopcountMatchesBuiltin) {
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> words = {0, ~0ull, 1, 1ull << 63, 0x5555555555555555ull, 0xaaaaaaaaaaaaaaaaull};
    // The shift binds tighter than the &, so the second draw is shifted first and the words thin
    // out as i % 64 rises: at 63 at most one bit can remain set.
    for (int i = 0; i < 2000; ++i) words.push_back(rng() & rng() >> (i % 64));
    for (std::uint64_t w : words) EXPECT_EQ(hg_hash_tree_detail::popcount(w), __builtin_popcountll(w)) << w;
}
