// The clause region: growth rule, clause layout and header bits.
#include <gtest/gtest.h>

#include "cnf/witness_data.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/region_allocator.h"

namespace {

TEST(glcs_region, growth_and_layout) {
    glcs::RegionAllocator<unsigned int> r;
    ASSERT_TRUE(r.capacity(1));
    EXPECT_EQ(r.cap(), 2u);
    ASSERT_TRUE(r.capacity(1u << 20));
    // Each step adds a half and an eighth of the old capacity plus 2, rounded down to even: 8
    // grows by 4 + 1 + 2 = 7, so 6, to 14. The last step takes 685656 to 1114192, the first value
    // to reach 1048576.
    EXPECT_EQ(r.cap(), 1114192u);  // 2, 4, 8, 14, 24, ... by the 5/8 rule

    const glcs::Lit lits[3] = {glcs::mkLit(0), glcs::mkLit(1, true), glcs::mkLit(2)};
    glcs::CRef a = r.alloc(lits, 3, false);
    glcs::CRef b = r.alloc(lits, 2, true);
    EXPECT_EQ(a, 0u);
    // References are word offsets: the first clause fills words 0 to 5.
    EXPECT_EQ(b, 6u);  // 3 literals + 3 words
    EXPECT_EQ(r.size(), 12u);
    glcs::Clause ca(r.ptr(a)), cb(r.ptr(b));
    EXPECT_EQ(ca.size(), 3u);
    EXPECT_EQ(ca[1], glcs::mkLit(1, true));
    EXPECT_FALSE(ca.learnt());
    EXPECT_TRUE(ca.canBeDel());
    EXPECT_EQ(ca.words(), 6u);
    EXPECT_TRUE(cb.learnt());
    EXPECT_EQ(cb.words(), 6u);  // 2 literals + 3 words + activity
    EXPECT_EQ(cb.activity(), 0.0f);
    cb.lbd(7);
    cb.activity(2.5f);
    cb.simplified(true);
    EXPECT_EQ(cb.lbd(), 7u);
    EXPECT_EQ(cb.activity(), 2.5f);
    EXPECT_TRUE(cb.simplified());
    // The mark shares the header with the LBD and the simplified flag, so setting those must leave
    // it at 0.
    EXPECT_EQ(cb.mark(), 0u);
    cb.lbd(1u << 25);  // beyond 19 bits: saturates, other bits untouched
    // Cutting 1 << 25 down to its low 19 bits would give 0, so 524287 shows that the value is
    // clamped.
    EXPECT_EQ(cb.lbd(), (1u << 19) - 1);
    EXPECT_TRUE(cb.learnt());
    EXPECT_EQ(ca.size(), 3u);  // the neighbour is untouched
    // A copied region holds the same words.
    glcs::RegionAllocator<unsigned int> c(r);
    EXPECT_EQ(c.size(), r.size());
    // Being an offset, a stays valid in the copy.
    EXPECT_EQ(glcs::Clause(c.ptr(a))[2], glcs::mkLit(2));
}

TEST(glcs_output, model_items_and_witness_after_unsat) {
    glcs::gs_solver s("o");
    EXPECT_EQ(s.get_model_item(0), glcs::l_Undef);
    EXPECT_EQ(s.get_stat(27), 0u);
    s.add_clause(glcs::mkLit(0));
    // Contradicts the unit clause before it, which makes the formula unsatisfiable without any
    // search.
    s.add_clause(glcs::mkLit(0, true));
    ASSERT_EQ(s.solve_(true, false), zk::result_status::unsat);
    EXPECT_FALSE(s.print_model(zk::result_status::unsat));
    EXPECT_EQ(s.witness()->get_variable_count(), 0u);
    EXPECT_EQ(s.witness()->get_algorithm_name(), "glcs");

    glcs::gs_solver t("p");
    t.create_var();
    t.create_var();
    t.add_clause(glcs::mkLit(1));
    ASSERT_EQ(t.solve_(true, false), zk::result_status::sat);
    t.print_model(zk::result_status::sat);
    // Witness entries are signed and count variables from 1: mkLit(1) appears as 2, while the
    // unconstrained variable 0 comes out false, as -1.
    EXPECT_EQ(t.witness()->get_witness(), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(t.witness()->get_res_status(), zk::result_status::sat);
    EXPECT_EQ(t.get_model_item(1), glcs::l_True);
}

}  // namespace
