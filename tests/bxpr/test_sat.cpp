// Tseitin transformation, satisfiability and solution iteration, checked
// against truth tables computed by direct evaluation.
#include <gtest/gtest.h>

#include <set>

#include "bxpr/sat.h"
#include "bxpr_test_util.h"

using namespace bxpr;
using namespace bxpr_test;

namespace {

// Projection of the models of `cnf` (over all variables of ctx) onto the first n.
std::vector<bool> projection(const expr_t& cnf, std::size_t n, std::size_t total) {
    std::vector<bool> proj(std::size_t{1} << n);
    for (std::uint64_t k = 0; k < (std::uint64_t{1} << total); ++k)
        if (eval(cnf, point_of(k, total))) proj[k & ((std::uint64_t{1} << n) - 1)] = true;
    return proj;
}

std::size_t count_true(const std::vector<bool>& t) {
    std::size_t c = 0;
    for (bool b : t) c += b;
    return c;
}

TEST(Tseytin, WorkedExampleAndSmallCases) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c");
    EXPECT_EQ(((a & b) | c)->tseytin(ctx, "t")->to_repr(),
              "And(t_0, Or(~t_1, a), Or(~t_1, b), Or(t_1, ~a, ~b), Or(t_0, ~t_1), Or(t_0, ~c), Or(~t_0, t_1, c))");
    EXPECT_EQ(ctx.get_next_id(), 10);  // a, b, c, t_0, t_1

    Context c2;
    expr_t x = c2.get_var("a"), y = c2.get_var("b");
    EXPECT_EQ(nor2({x, y})->tseytin(c2, "t")->to_repr(), "And(t_0, Or(~t_0, ~a), Or(~t_0, ~b), Or(t_0, a, b))");
    EXPECT_EQ(c2.get_next_id(), 6);
}

TEST(Tseytin, ClauseCountsAndSharedNodes) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c");
    auto args_of = [](const expr_t& e) { return static_cast<const Operator&>(*e).args; };
    // Xor of three: the unit and eight clauses of four literals.
    const auto xr = args_of(xor2({a, b, c})->tseytin(ctx, "x"));
    ASSERT_EQ(xr.size(), 9u);
    for (std::size_t i = 1; i < xr.size(); ++i) EXPECT_EQ(args_of(xr[i]).size(), 4u);
    // Equal of three: two clauses of four and six of three literals.
    const auto er = args_of(eq2({a, b, c})->tseytin(ctx, "e"));
    ASSERT_EQ(er.size(), 9u);
    std::multiset<std::size_t> sizes;
    for (std::size_t i = 1; i < er.size(); ++i) sizes.insert(args_of(er[i]).size());
    EXPECT_EQ(sizes, (std::multiset<std::size_t>{3, 3, 3, 3, 3, 3, 4, 4}));
    // A node used twice gets two auxiliary variables.
    Context c3;
    expr_t p = c3.get_var("p"), q = c3.get_var("q");
    expr_t shared = p & q;
    const std::int32_t before = c3.get_next_id();
    xor2({shared, shared})->tseytin(c3, "s");
    EXPECT_EQ(c3.get_next_id() - before, 6);  // s_0, s_1, s_2
}

TEST(Tseytin, AtomsAndCnfAreReturnedAsIs) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c");
    const std::int32_t ids = ctx.get_next_id();
    for (const expr_t& e : {a, a->invert(), expr_t(zero()), expr_t(one()), a | ~b, a & (b | c)})
        EXPECT_EQ(e->tseytin(ctx, "t"), e);
    EXPECT_EQ(ctx.get_next_id(), ids);
    // A constant is not a literal: Or(a, One) is transformed.
    expr_t r = (a | one())->tseytin(ctx, "t");
    EXPECT_GT(ctx.get_next_id(), ids);
    EXPECT_TRUE(ctx.has_var("t_0"));
    (void)r;
}

// Taken names are skipped: a second transformation on the same context, or
// a user variable that carries an auxiliary name, never shares a variable
// with another definition.
TEST(Tseytin, SkipsNamesAlreadyInTheContext) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c");
    expr_t e1 = (a & b) | c;
    expr_t e2 = and2({~a, ~b}) | ~c;
    expr_t r1 = e1->tseytin(ctx, "t");
    expr_t r2 = e2->tseytin(ctx, "t");
    EXPECT_TRUE(ctx.has_var("t_2"));
    EXPECT_TRUE(ctx.has_var("t_3"));
    EXPECT_FALSE(ctx.has_var("t_4"));
    // (a & b | c) & (~a & ~b | ~c) holds at a = b = 1, c = 0, so the conjunction must be satisfiable.
    const std::size_t total = static_cast<std::size_t>(ctx.get_next_id() / 2);
    const auto proj = projection(r1 & r2, 3, total);
    EXPECT_EQ(proj, table(e1 & e2, 3));
    EXPECT_TRUE((r1 & r2)->sat().first);

    // The expression itself uses the name t_0.
    Context c2;
    expr_t t0 = c2.get_var("t_0"), x = c2.get_var("x"), y = c2.get_var("y");
    expr_t e = (t0 & x) | ~y;
    expr_t r = e->tseytin(c2, "t");
    EXPECT_TRUE(c2.has_var("t_1"));
    EXPECT_TRUE(c2.has_var("t_2"));
    EXPECT_EQ(projection(r, 3, static_cast<std::size_t>(c2.get_next_id() / 2)), table(e, 3));
}

class RandomSat : public ::testing::TestWithParam<int> {};

TEST_P(RandomSat, TseytinIsEquisatisfiableAndProjectsExactly) {
    const std::size_t n = static_cast<std::size_t>(GetParam());
    std::uint32_t seed = 500u + static_cast<std::uint32_t>(n);
    int checked = 0;
    for (int round = 0; round < 400 && checked < 40; ++round) {
        Fixture fx(n);
        Gen gen(fx.vars, seed++);
        expr_t e = gen.expr(3);
        expr_t cnf = e->tseytin(fx.ctx, "aux");
        const std::size_t total = static_cast<std::size_t>(fx.ctx.get_next_id() / 2);
        if (total > 15) continue;
        ++checked;
        const auto t = table(e, n);
        const auto proj = projection(cnf, n, total);
        EXPECT_EQ(proj, t) << e->to_repr() << " -> " << cnf->to_repr();
        EXPECT_TRUE(cnf->is_atom() || cnf->is_cnf()) << cnf->to_repr();
    }
    EXPECT_EQ(checked, 40);
}

TEST_P(RandomSat, SatAndSolutionCountsMatchTruthTables) {
    const std::size_t n = static_cast<std::size_t>(GetParam());
    Fixture fx(n);
    Gen gen(fx.vars, 900u + static_cast<std::uint32_t>(n));
    for (int round = 0; round < 60; ++round) {
        expr_t e = gen.expr(3);
        const auto t = table(e, n);
        const std::size_t models = count_true(t);
        // sat: satisfiable exactly when some point is; the point satisfies e under any completion.
        const auto [ok, point] = e->sat();
        ASSERT_EQ(ok, models > 0) << e->to_repr();
        if (ok) {
            ASSERT_TRUE(point.has_value());
            for (int fill = 0; fill < 2; ++fill) {
                assign_t x(n, fill == 1);
                for (const auto& [v, c] : *point) x[static_cast<std::size_t>(v->id >> 1)] = c == one();
                EXPECT_TRUE(eval(e, x)) << e->to_repr();
            }
        } else {
            EXPECT_FALSE(point.has_value());
        }
        // sat_iter: distinct solutions over one fixed set of e's variables; each
        // stands for 2^(missing) points of the truth table.
        const var_set_t sup = e->support();
        std::set<point_t> seen;
        std::size_t weighted = 0;
        for (sat_iter it(e), end; it != end; it.next()) {
            const point_t& p = it.get_value();
            ASSERT_TRUE(seen.insert(p).second) << e->to_repr();
            for (const auto& [v, c] : p) ASSERT_EQ(sup.count(v), 1u);
            ASSERT_EQ(p.size(), seen.begin()->size());
            weighted += std::size_t{1} << (n - p.size());
            // Every completion is a model.
            for (std::uint64_t k = 0; k < (std::uint64_t{1} << n); ++k) {
                assign_t x = point_of(k, n);
                for (const auto& [v, c] : p) x[static_cast<std::size_t>(v->id >> 1)] = c == one();
                ASSERT_TRUE(eval(e, x)) << e->to_repr();
            }
        }
        EXPECT_EQ(weighted, models) << e->to_repr();
        // equiv against independent forms.
        EXPECT_TRUE(e->equiv(e->to_nnf()));
        EXPECT_FALSE(e->equiv(e->invert()));
    }
}

INSTANTIATE_TEST_SUITE_P(Vars, RandomSat, ::testing::Values(2, 4, 6, 8));

TEST(Sat, AtomsAndSimplification) {
    Context ctx;
    var_t x = ctx.get_var("x");
    expr_t y = ctx.get_var("y");
    EXPECT_EQ(zero()->sat(), (sat_result_t{false, std::nullopt}));
    EXPECT_EQ(logical()->sat(), (sat_result_t{false, std::nullopt}));
    EXPECT_EQ(one()->sat(), (sat_result_t{true, point_t{}}));
    EXPECT_EQ(x->sat(), (sat_result_t{true, point_t{{x, one()}}}));
    EXPECT_EQ(x->invert()->sat(), (sat_result_t{true, point_t{{x, zero()}}}));
    // Or(x, Zero) simplifies to x before any solving.
    EXPECT_EQ((expr_t(x) | zero())->sat(), (sat_result_t{true, point_t{{x, one()}}}));
    EXPECT_FALSE((expr_t(x) & x->invert())->sat().first);
    EXPECT_TRUE((expr_t(x) ^ y)->sat().first);
}

TEST(SatIter, SmallCases) {
    Context ctx;
    var_t x = ctx.get_var("x"), y = ctx.get_var("y");
    const sat_iter end;
    {
        std::set<point_t> sols;
        sat_iter it(expr_t(x) | y);
        for (; it != end; it.next()) sols.insert(it.get_value());
        EXPECT_EQ(sols, (std::set<point_t>{{{x, one()}, {y, zero()}}, {{x, zero()}, {y, one()}}, {{x, one()}, {y, one()}}}));
        it.next();
        EXPECT_TRUE(it == end);
    }
    {
        sat_iter it(expr_t(x) & x->invert());
        EXPECT_TRUE(it == end);
        it.next();
        EXPECT_TRUE(it == end);
    }
    {
        sat_iter it(x->invert());
        ASSERT_TRUE(it != end);
        EXPECT_EQ(it.get_value(), (point_t{{x, zero()}}));
        it.next();
        EXPECT_TRUE(it == end);
    }
    {
        sat_iter it(one());
        ASSERT_TRUE(it != end);
        EXPECT_TRUE(it.get_value().empty());
        it.next();
        EXPECT_TRUE(it == end);
        EXPECT_TRUE(sat_iter(zero()) == end);
        EXPECT_TRUE(sat_iter(illogical()) == end);
    }
    {
        // Nothing loaded: stepping a finished iterator reports no solution.
        sat_iter none(zero()), marker;
        none.next();
        marker.next();
        EXPECT_TRUE(none == end);
        EXPECT_TRUE(marker == end);
    }
    // Unsimplified operators whose transformation collapses to a constant.
    EXPECT_TRUE(sat_iter(std::make_shared<const Or>(false, exprs_t{zero(), zero()})) == end);
    {
        sat_iter it(std::make_shared<const Or>(false, exprs_t{one(), zero()}));
        ASSERT_TRUE(it != end);
        EXPECT_TRUE(it.get_value().empty());
        it.next();
        EXPECT_TRUE(it == end);
    }
}

}  // namespace
