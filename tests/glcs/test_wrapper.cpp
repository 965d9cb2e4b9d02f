// The solver factory and the literal-code wrapper.
#include <gtest/gtest.h>

#include "sat/glcs/solver_factory.h"
#include "sat/glcs/solver_wrapper.h"
#include "tests/glcs/cnf_fixture.h"

namespace {

using zk::result_status;

TEST(glcs_factory, named_configured_empty_solver) {
    auto a = glcs::create_solver("");
    EXPECT_EQ(a->name(), "glu_solver");
    EXPECT_EQ(a->var_count(), 0);
    EXPECT_EQ(a->search_time_limit(), 3600.0);  // configured from the table
    auto b = glcs::create_solver("core");
    EXPECT_EQ(b->name(), "core");
    auto* gs = dynamic_cast<glcs::gs_solver*>(b.get());
    ASSERT_NE(gs, nullptr);
    EXPECT_TRUE(gs->use_lcm);
    EXPECT_EQ(gs->decision_level(), 0);
}

TEST(glcs_wrapper, variables_created_on_demand) {
    glcs::solver_wrapper w("w");
    EXPECT_EQ(w.max_var(), -1);
    EXPECT_EQ(w.solver->search_time_limit(), 0.0);  // not configured by the wrapper
    // A code is twice the variable, plus one when negated: 9 is variable 4 negated, so variables 0
    // to 4 must exist, and the unit already holds before any solve.
    w.add_clause({9});
    EXPECT_EQ(w.solver->var_count(), 5);
    EXPECT_EQ(w.max_var(), 4);
    EXPECT_EQ(w.solver->value(glcs::toLit(9)), glcs::l_True);
    EXPECT_TRUE(w.add_binary(6, 1));
    EXPECT_EQ(w.max_var(), 4);
    // Code 13 is variable 6 negated, so variables 5 and 6 are both added although no clause so far
    // mentions 5.
    EXPECT_TRUE(w.add_unit(13));
    EXPECT_EQ(w.solver->var_count(), 7);
    // The literal placed beforehand shows that the import appends to out; code 17 then raises the
    // highest variable to 8.
    std::vector<glcs::Lit> out{glcs::toLit(0)};
    w.import_literals({2, 17}, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], glcs::toLit(0));
    EXPECT_EQ(out[2], glcs::toLit(17));
    EXPECT_EQ(w.max_var(), 8);
    w.add_clause({0, 2, 4, 6});  // four codes: the general path
    EXPECT_EQ(w.solve_limited({}, -1, -1), result_status::sat);
    EXPECT_EQ(w.sat_count(), 1);
    w.add_clause({});
    EXPECT_FALSE(w.solver->is_ok());
    EXPECT_EQ(w.solve_limited({}, -1, -1), result_status::unsat);
    EXPECT_EQ(w.unsat_count(), 1);
}

TEST(glcs_wrapper, budgets_and_time_budget) {
    glcs::solver_wrapper w("b");
    glcs_test::cnf f = glcs_test::pigeonhole(8);
    for (const auto& c : f.clauses) {
        std::vector<int> codes;
        for (int d : c) codes.push_back(glcs::toInt(glcs_test::to_lit(d)));
        w.add_clause(codes);
    }
    std::uint64_t before = w.solver->search_calls();
    // With both budgets at zero the search is still entered once, and an unknown answer moves none
    // of the three counters.
    EXPECT_EQ(w.solve_limited({}, 0, 0), result_status::unknown);
    EXPECT_EQ(w.solver->search_calls(), before + 1);
    EXPECT_EQ(w.sat_count() + w.unsat_count() + w.timeout_count(), 0);
    EXPECT_FALSE(w.timer().running);
    result_status r = w.solve_with_time_budget({}, 4.0);
    // How far four seconds reach depends on the machine, so both outcomes pass; sat would be
    // wrong, as the full solve below shows.
    EXPECT_TRUE(r == result_status::unknown || r == result_status::unsat);
    if (r == result_status::unknown) {
        // A negative relative budget is count + argument: below the conflicts made, spent at once.
        ASSERT_GT(w.solver->conflicts(), 1u);
        // Read again, since the timed solve may have run searches of its own.
        before = w.solver->search_calls();
        EXPECT_EQ(w.solve_limited({}, -1, -1), result_status::unknown);
        EXPECT_EQ(w.solver->search_calls(), before + 1);
    }
    // On a fresh solver count - 1 is -1: no budget, solved to the end.
    glcs::solver_wrapper fresh("f");
    for (const auto& c : f.clauses) {
        std::vector<int> codes;
        for (int d : c) codes.push_back(glcs::toInt(glcs_test::to_lit(d)));
        fresh.add_clause(codes);
    }
    EXPECT_EQ(fresh.solve_limited({}, -1, -1), result_status::unsat);
}

TEST(glcs_wrapper, propagate_implied_codes) {
    glcs::solver_wrapper w("p");
    w.add_binary(1, 4);  // var0 -> var2
    // The filler shows that the output is replaced, not appended to: code 0 forces 4, and the ten
    // old entries give way to 0, 4 and 6.
    std::vector<int> implied(10, -7);
    EXPECT_TRUE(w.propagate_implied({0, 6}, implied, 0));
    EXPECT_EQ(implied, (std::vector<int>{0, 4, 6}));
    // Code 5 is the negation of 4, which 0 forces, so the two assumptions clash.
    EXPECT_FALSE(w.propagate_check({0, 5}, 0));
    EXPECT_TRUE(w.propagate_check({}, 0));
    EXPECT_EQ(w.solver->decision_level(), 0);
}

}  // namespace
