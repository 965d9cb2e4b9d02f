// The glcs parameter table and how the solver reads it.
#include <gtest/gtest.h>

#include <charconv>

#include "framework/app/manager_holder.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/params.h"

namespace {

using zk::store::value_type;

// Parses the whole text or fails the test: "12x" yields 12 but leaves the end pointer at the x,
// which the second check catches. If nothing parses, the result is 0.
double number(const std::string& t) {
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << t;
    EXPECT_EQ(r.ptr, t.data() + t.size()) << t;
    return v;
}

TEST(glcs_params, table_rows_are_well_formed) {
    const auto& t = glcs::param_table();
    ASSERT_EQ(t.size(), 56u);
    zk::store::param expect = 3001;
    // Ids must be dense and visited in ascending order: 56 rows starting at 3001 end at 3056. A
    // new row needs the next id and a new size above.
    for (const auto& [id, d] : t) {
        EXPECT_EQ(id, expect++);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(d.key.rfind("glcs.", 0), 0u) << d.key;
        EXPECT_FALSE(d.read_only);
        EXPECT_FALSE(d.description.empty());
        // Fatal, because the else branch below parses everything that is not boolean as a number.
        ASSERT_NE(d.type, value_type::string) << d.key;
        if (d.type == value_type::boolean) {
            EXPECT_TRUE(d.default_val == "true" || d.default_val == "false") << d.key;
            EXPECT_EQ(d.min_val, "false");
            EXPECT_EQ(d.max_val, "true");
        } else {
            double lo = number(d.min_val), hi = number(d.max_val), def = number(d.default_val);
            EXPECT_LE(lo, def) << d.key;
            EXPECT_LE(def, hi) << d.key;
        }
    }
    EXPECT_EQ(t.at(glcs::pid::algorithm_enable).key, "glcs.algorithm_enable");
    EXPECT_EQ(t.at(glcs::pid::var_decay).key, "glcs.var_decay");
}

TEST(glcs_params, configure_without_manager_takes_table_defaults) {
    glcs::gs_solver s("d");
    // Holds before configure() only; the same field is true afterwards, which shows that
    // configure() and not the constructor applies the table defaults.
    EXPECT_FALSE(s.use_lcm);  // constructor value
    EXPECT_EQ(s.search_time_limit(), 0.0);
    ASSERT_TRUE(s.configure());
    EXPECT_TRUE(s.use_lcm);
    EXPECT_EQ(s.search_time_limit(), 3600.0);
    EXPECT_EQ(s.first_reduce_db, 2000);
    EXPECT_DOUBLE_EQ(s.K, 0.8);
    EXPECT_FALSE(glcs::param_bool(glcs::pid::algorithm_enable));
}

TEST(glcs_params, configure_reads_the_live_manager) {
    zk::manager_holder_scope scope;
    auto& pm = scope.params();
    // The table has to be merged before the setters below can find these parameters, and the
    // setters have to run before configure() reads the values.
    ASSERT_TRUE(pm.merge_map(glcs::param_table()));
    EXPECT_FALSE(pm.get_bool(glcs::pid::algorithm_enable));
    ASSERT_TRUE(pm.set_int(glcs::pid::first_reduce_db, 0));
    ASSERT_TRUE(pm.set_bool(glcs::pid::permanent_tier_use, true));
    ASSERT_TRUE(pm.set_int(glcs::pid::inc_reduce_db, 777));
    ASSERT_TRUE(pm.set_double(glcs::pid::search_time_limit, 12.5));
    ASSERT_TRUE(pm.set_bool(glcs::pid::use_elim, true));  // stored, never read
    glcs::gs_solver s("m");
    ASSERT_TRUE(s.configure());
    EXPECT_EQ(s.first_reduce_db, 0) << "the option field holds the parameter's value";
    EXPECT_TRUE(s.permanent_tier);
    // 777 was stored above, so the 0 comes from configure() overriding the parameter in this mode.
    EXPECT_EQ(s.inc_reduce_db, 0) << "permanent-tier mode has no reduction increments";
    EXPECT_EQ(s.search_time_limit(), 12.5);
    // The zero first reduction must not break the reduction schedule.
    ASSERT_TRUE(pm.set_bool(glcs::pid::permanent_tier_use, false));
    glcs::gs_solver t("z");
    t.configure();
    for (int i = 0; i < 8; ++i) t.create_var();
    // 3 pigeons, 2 holes.
    auto x = [](int p, int h) { return glcs::mkLit(p * 2 + h); };
    for (int p = 0; p < 3; ++p) t.add_clause(x(p, 0), x(p, 1));
    // No two pigeons share a hole: 3 pairs for each of 2 holes give 6 clauses, which contradict
    // the 3 clauses above that place every pigeon.
    for (int h = 0; h < 2; ++h)
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) t.add_clause(~x(p, h), ~x(q, h));
    EXPECT_EQ(t.solve_(true, false), zk::result_status::unsat);
}

}  // namespace
