// Watch lists under propagation: watches that propagation moves to a
// replacement literal reach its list in the order of the walk, also when
// more of them are moved in one walk than propagation holds back at once.
#include <gtest/gtest.h>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"

using namespace cdst_test;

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
