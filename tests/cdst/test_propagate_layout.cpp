// Clause records and watch lists under propagation: every record's head
// (header and first three literals) sits in one cache line, in new clauses
// and after both kinds of collection, and watches that propagation moves to
// a replacement literal reach its list in the order of the walk, also when
// more of them are moved in one walk than propagation holds back at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"

using namespace cdst_test;

namespace {

bool head_in_one_line(const void* p) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return a % 64 + cdst::k_head_words * 4 <= 64;
}

void expect_heads_in_lines(cdst::InternalState& in, const char* when) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(in.arena.data()) % 64, 0u) << when;
    for (cdst::cref r : in.clauses) EXPECT_TRUE(head_in_one_line(in.cl(r))) << when << ": clause at word " << r;
}

}  // namespace

// The placement rule over every offset within a line: the record starts at
// the first word from which its head fits in the line, never more than a
// line later, and in place whenever it fits.
TEST(CdstArena, RecordStartKeepsTheHeadInOneLine) {
    for (std::size_t used = 0; used < 4 * cdst::k_line_words; used++) {
        const std::size_t at = cdst::record_start(used);
        EXPECT_GE(at, used);
        EXPECT_LT(at - used, cdst::k_line_words);
        EXPECT_EQ(at / cdst::k_line_words, (at + cdst::k_head_words - 1) / cdst::k_line_words) << "from " << used;
        if (used % cdst::k_line_words + cdst::k_head_words <= cdst::k_line_words) EXPECT_EQ(at, used);
        else EXPECT_EQ(at % cdst::k_line_words, 0u);
    }
    cdst::clause_arena a;
    for (std::size_t n : {2u, 3u, 7u, 4u, 2u, 30u, 3u, 5u}) {
        const cdst::cref r = cdst::append_record(a, n);
        EXPECT_EQ(a.size(), r + cdst::k_header_words + n);
        EXPECT_TRUE(head_in_one_line(a.data() + r));
    }
}

// Clauses of mixed sizes through search, reductions and the in-place and
// copying collections keep their heads in one line and the search answers.
TEST(CdstArena, HeadsStayInOneLineThroughSearchAndCollections) {
    cdst::options o = cdst::options::defaults();
    ASSERT_TRUE(o.set("cdst.reduce_interval", "10"));
    cdst::cd_solver s(o);
    s.init();
    formula f = random_ksat(120, 511, 3, 31);
    const formula g = random_ksat(120, 40, 6, 8);
    f.clauses.insert(f.clauses.end(), g.clauses.begin(), g.clauses.end());
    load(s, f);
    cdst::InternalState& in = *s.internal;
    expect_heads_in_lines(in, "loaded");
    ASSERT_TRUE(s.limit("conflicts", 3000));
    if (s.solve() == 10)
        for (const auto& c : f.clauses) {
            bool sat = false;
            for (int l : c) sat |= s.val(l) > 0;
            EXPECT_TRUE(sat);
        }
    EXPECT_GT(in.stats.collections, 1);
    expect_heads_in_lines(in, "after search");
    in.backtrack(0);
    in.garbage_collection(true);
    expect_heads_in_lines(in, "after the in-place collection");
    in.garbage_collection(false);
    expect_heads_in_lines(in, "after the rebuilding collection");
}

// Forty ternary clauses (d, e_k, y) watched by d and e_k: deciding -d moves
// every watch of d to y, whose list must then hold them in d's former order.
TEST(CdstPropagate, MovedWatchesKeepTheWalkOrder) {
    constexpr int n = 40;
    formula f{n + 2, {}};
    for (int k = 0; k < n; k++) f.clauses.push_back({1, 3 + k, 2});  // d = 1, y = 2
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    // the internal literals of d and y
    const cdst::Clause* first = in.cl(in.clauses.front());
    const int id = first->lits()[0], iy = first->lits()[2];
    const std::vector<cdst::Watch> before = in.watches[cdst::vlit(id)];
    ASSERT_EQ(before.size(), std::size_t(n));
    ASSERT_TRUE(in.watches[cdst::vlit(iy)].empty());
    in.assign_decision(-id);
    ASSERT_TRUE(in.propagate());
    EXPECT_TRUE(in.watches[cdst::vlit(id)].empty());
    const std::vector<cdst::Watch>& moved = in.watches[cdst::vlit(iy)];
    ASSERT_EQ(moved.size(), std::size_t(n));
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(moved[k].clause(), before[k].clause()) << "entry " << k;
        EXPECT_EQ(moved[k].blit, id);
        const int* l = in.cl(moved[k].clause())->lits();
        EXPECT_EQ(l[1], iy);
        EXPECT_EQ(l[2], id);
    }
}
