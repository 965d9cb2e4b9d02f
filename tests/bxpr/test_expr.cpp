// Expression model, variable context, builders, negation, simplification,
// iterators and support operations: fixed examples.
#include <gtest/gtest.h>

#include <functional>

#include "bxpr/iterators.h"
#include "bxpr_test_util.h"

using namespace bxpr;

namespace {

// The cast is unchecked, so e must be an operator. The result refers into the node and is valid
// only while something keeps that node alive.
const Operator& op(const expr_t& e) { return static_cast<const Operator&>(*e); }

// Holds each variable twice: as var_t for calls that take variables, and as expr_t for use with
// the operators. ctx comes first because the other members are initialised from it.
struct Vars {
    Context ctx;
    var_t av = ctx.get_var("a"), bv = ctx.get_var("b"), cv = ctx.get_var("c"), dv = ctx.get_var("d");
    expr_t a = av, b = bv, c = cv, d = dv;
};

TEST(Model, ConstantsAndKinds) {
    // These comparisons are on pointers, so they also show that each constant is one shared node.
    EXPECT_EQ(zero(), zero());
    EXPECT_EQ(zero()->invert(), expr_t(one()));
    EXPECT_EQ(one()->invert(), expr_t(zero()));
    EXPECT_EQ(zero()->invert()->invert(), expr_t(zero()));
    // The two unknown constants are their own complements, unlike zero and one.
    EXPECT_EQ(logical()->invert(), expr_t(logical()));
    EXPECT_EQ(illogical()->invert(), expr_t(illogical()));
    EXPECT_EQ(Or::identity(), expr_t(zero()));
    EXPECT_EQ(And::dominator(), expr_t(zero()));
    EXPECT_EQ(And::identity(), expr_t(one()));
    EXPECT_EQ(Or::dominator(), expr_t(one()));
    EXPECT_EQ(zero()->kind, BaseExpr::ZERO);
    EXPECT_EQ(logical()->kind, 4);
    EXPECT_EQ(illogical()->kind, 6);
    EXPECT_EQ(static_cast<const Known&>(*one()).value, true);
    // An empty Or is 0 and an empty And is 1, so 0 passes as a DNF and 1 as a CNF, but not the
    // other way round.
    EXPECT_FALSE(zero()->is_cnf());
    EXPECT_TRUE(zero()->is_dnf());
    EXPECT_TRUE(one()->is_cnf());
    EXPECT_FALSE(one()->is_dnf());
}

TEST(Model, DepthSizeAndNormalFormTests) {
    Vars v;
    expr_t o = v.a | v.b;
    EXPECT_EQ(v.a->depth(), 0u);
    EXPECT_EQ(v.a->size(), 1u);
    EXPECT_EQ(o->depth(), 1u);
    EXPECT_EQ(o->size(), 3u);
    expr_t n = o & v.c;
    EXPECT_EQ(n->depth(), 2u);
    EXPECT_EQ(n->size(), 5u);
    // Size counts a shared node each time it is reached: 1 for the And plus 3 for each use of o
    // gives 7.
    EXPECT_EQ((o & o)->size(), 7u);
    // An operator adds one level even when it has no operands.
    EXPECT_EQ(std::make_shared<const Or>(false, exprs_t{})->depth(), 1u);

    struct C {
        expr_t e;
        bool cnf, dnf;
    };
    // The tests look at structure, not at function. A constant operand, an And nested directly in
    // an And, or an operator such as Xor or Nor fails both, even where an equivalent normal form
    // exists.
    const std::vector<C> cases = {
        {v.a, true, true},
        {v.a->invert(), true, true},
        {v.a | ~v.b, true, true},
        {v.a & v.b, true, true},
        {v.a & (v.b | v.c), true, false},
        {v.a | (v.b & v.c), false, true},
        {v.a & one(), false, false},
        {v.a & (v.b & v.c), false, false},
        {v.a & (v.b | (v.c & v.d)), false, false},
        {v.a ^ v.b, false, false},
        {impl(v.a, v.b), false, false},
        {nor2({v.a, v.b}), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e->is_cnf(), c.cnf) << c.e->to_repr();
        EXPECT_EQ(c.e->is_dnf(), c.dnf) << c.e->to_repr();
    }
}

TEST(Model, TransformAndMake) {
    Vars v;
    expr_t e = and2({v.a, v.b | v.c, v.d});
    const Operator& o = op(e);
    // When no operand changes, transform hands back the same node instead of a copy.
    EXPECT_EQ(o.transform([](const expr_t& x) { return x; }), e);
    expr_t t = o.transform([&](const expr_t& x) { return x == v.d ? v.a : x; });
    ASSERT_NE(t, e);
    EXPECT_EQ(t->kind, BaseExpr::AND);
    // The rebuilt node is not marked as simplified, since new operands may allow further
    // reductions.
    EXPECT_FALSE(op(t).simple);
    EXPECT_EQ(op(t).args[0], v.a);
    // Operands the function leaves alone are shared with the original, not copied.
    EXPECT_EQ(op(t).args[1], o.args[1]);
    EXPECT_EQ(op(t).args[2], v.a);
    // _make keeps the operator kind and takes the new operands in the order given.
    expr_t i = op(ite(v.a, v.b, v.c))._make(exprs_t{v.c, v.b, v.a});
    EXPECT_EQ(i->kind, BaseExpr::ITE);
    EXPECT_EQ(op(i).args, (exprs_t{v.c, v.b, v.a}));
}

TEST(Context, SharedContextLivesAsLongAsItsLiterals) {
    auto ctx = std::make_shared<Context>();
    std::weak_ptr<Context> watch = ctx;
    expr_t e = expr_t(ctx->get_var("a")) | ~expr_t(ctx->get_var("b"));
    // From here on the expression's literals are what keeps the context alive; to_repr still needs
    // it to look up names.
    ctx.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(e->to_repr(), "Or(a, ~b)");
    EXPECT_EQ(e->support().size(), 2u);
    e.reset();
    // Releasing the last expression frees the context, so the two must not own each other in a
    // cycle.
    EXPECT_TRUE(watch.expired());
}

TEST(Context, LiteralsAreMadeAgainWithTheirIds) {
    Context ctx;
    // The returned handle is dropped at once, yet the name keeps its id: the lookups below still
    // find 0 for the complement and 1 for the variable.
    ctx.get_var("a");
    lit_t c = ctx.get_lit(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, BaseExpr::COMP);
    EXPECT_EQ(ctx.get_lit(0), c);
    var_t a = ctx.get_var("a");
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(a->invert(), c);
    auto copy = ctx.clone();
    // A clone hands out the same literal node for a name that existed when it was made.
    EXPECT_EQ(copy->get_var("a"), a);
    EXPECT_EQ(copy->get_var("b")->id, 3);
    // Names added to the clone stay there; the original is unaffected.
    EXPECT_FALSE(ctx.has_var("b"));
}

TEST(Context, NumberingLookupAndRemoval) {
    Context ctx;
    var_t a = ctx.get_var("a");
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(static_cast<const Literal&>(*a->invert()).id, 0);
    var_t b = ctx.get_var("b");
    EXPECT_EQ(b->id, 3);
    EXPECT_EQ(ctx.get_var("a"), a);
    // Each variable takes two ids, so two variables use 0 to 3 and the next free id is 4, for
    // which get_lit returns null.
    EXPECT_EQ(ctx.get_next_id(), 4);
    EXPECT_EQ(ctx.get_lit(0), a->invert());
    EXPECT_EQ(ctx.get_lit(1), a);
    EXPECT_FALSE(ctx.get_lit(4));
    std::string s = "x_";
    // get_name appends to the string, and a complement id gives its variable's name: 2 and 3 both
    // name b.
    EXPECT_TRUE(ctx.get_name(s, 2));
    EXPECT_EQ(s, "x_b");
    s.clear();
    EXPECT_TRUE(ctx.get_name(s, 3));
    EXPECT_EQ(s, "b");
    // An unknown id returns false and leaves the string untouched.
    EXPECT_FALSE(ctx.get_name(s, 9));
    EXPECT_EQ(s, "b");
    EXPECT_EQ(static_cast<const Literal&>(*a->invert()).abs(), a);
    EXPECT_EQ(a->abs(), a);
    EXPECT_EQ(abs_(std::static_pointer_cast<const Literal>(b->invert())), b);
    expr_t old_comp = a->invert();
    EXPECT_TRUE(ctx.remove_var("a"));
    EXPECT_FALSE(ctx.remove_var("a"));
    EXPECT_FALSE(ctx.get_lit(0));
    EXPECT_FALSE(ctx.get_lit(1));
    // Literals still held after removal can no longer reach their partner, so invert and abs
    // return null.
    EXPECT_FALSE(a->invert());
    EXPECT_FALSE(static_cast<const Literal&>(*old_comp).abs());
    var_t a2 = ctx.get_var("a");
    EXPECT_NE(a2, a);
    // Ids are not reused after a removal: the new a gets 5, following the 4 ids already given out,
    // so it cannot be confused with old literals.
    EXPECT_EQ(a2->id, 5);
    var_t e = ctx.get_var("");
    EXPECT_EQ(e->id, 7);
    EXPECT_EQ(ctx.get_var(""), e);
    EXPECT_EQ(e->to_repr(), "");
    EXPECT_EQ(a->to_repr(), "");  // removed: its name is gone
    std::string out;
    // The empty name is valid and also prints as "", so the return value of to_string is what
    // tells a removed variable apart.
    EXPECT_FALSE(a->to_string(out));
}

TEST(Builders, DegenerateArgumentListsAndOneHot) {
    Vars v;
    EXPECT_EQ(or_({}), expr_t(zero()));
    EXPECT_EQ(xor_({}), expr_t(zero()));
    EXPECT_EQ(and_({}), expr_t(one()));
    EXPECT_EQ(eq({}), expr_t(one()));
    // A single operand is trivially equal to itself, so the result is 1 and not the operand,
    // unlike or_({v.a}) below.
    EXPECT_EQ(eq({v.a}), expr_t(one()));
    EXPECT_EQ(or_({v.a}), v.a);
    EXPECT_EQ(nor({}), expr_t(one()));
    EXPECT_EQ(neq({v.a}), expr_t(zero()));
    EXPECT_EQ(nor({v.a}), v.a->invert());
    expr_t nd = nand2({v.a, v.b});
    EXPECT_EQ(nd->kind, BaseExpr::NAND);
    EXPECT_EQ(op(nd).args, (exprs_t{v.a, v.b}));
    // or2 keeps the constant operand and builds the node as given, while or_s2 further down also
    // simplifies it away.
    expr_t o = or2({v.a, zero()});
    EXPECT_EQ(o->kind, BaseExpr::OR);
    EXPECT_FALSE(op(o).simple);
    EXPECT_EQ(or_s2({v.a, zero()}), v.a);
    EXPECT_EQ(impl(one(), v.b)->kind, BaseExpr::IMPL);
    EXPECT_EQ(impl_s(one(), v.b), v.b);
    // One clause for each pair forbids both being true, so three inputs give three clauses. onehot
    // adds Or(a, b, c) to demand at least one.
    EXPECT_EQ(onehot0({v.a, v.b, v.c})->to_repr(), "And(Or(~a, ~b), Or(~a, ~c), Or(~b, ~c))");
    EXPECT_EQ(onehot({v.a, v.b, v.c})->to_repr(), "And(Or(~a, ~b), Or(~a, ~c), Or(~b, ~c), Or(a, b, c))");
    EXPECT_EQ(onehot0b({v.a, v.b})->to_repr(), "Or(~a, ~b)");
    EXPECT_EQ(onehot0({}), expr_t(one()));
    // With no inputs none can be the single true one, so onehot is 0, whereas "at most one" holds
    // and gives 1.
    EXPECT_EQ(onehot({}), expr_t(zero()));
    EXPECT_EQ(onehot2({v.a}), v.a);
    // Inputs count by position, so a repeated a is paired with itself, leaving a clause that
    // forces a to be false.
    EXPECT_EQ(onehot0({v.a, v.a})->to_repr(), "Or(~a, ~a)");
    EXPECT_EQ(not_(v.a), v.a->invert());
    EXPECT_EQ(~v.a, v.a->invert());
}

TEST(Negation, SharesArgumentsAndFlags) {
    Vars v;
    // Literal complements are unique nodes, so negating twice returns the very same pointer.
    EXPECT_EQ(~v.a, ~v.a);
    EXPECT_EQ(~~v.a, v.a);
    expr_t o = v.a | v.b;
    expr_t n = ~o;
    EXPECT_EQ(n->kind, BaseExpr::NOR);
    EXPECT_EQ(op(n).args[0], v.a);
    EXPECT_EQ(op(n).args[1], v.b);
    expr_t nn = ~n;
    EXPECT_EQ(nn->kind, BaseExpr::OR);
    // Negating an operator creates a new node each time; the result has the same kind and operands
    // as o but a different identity.
    EXPECT_NE(nn, o);
    expr_t s = (v.a ^ v.c)->simplify();
    // Negation carries the simple flag over, so a simplified node stays marked as such.
    EXPECT_TRUE(op(~s).simple);
    // Every operator kind negates to its partner.
    const std::vector<expr_t> ops = {o, v.a & v.b, v.a ^ v.b, eq2({v.a, v.b}), impl(v.a, v.b), ite(v.a, v.b, v.c)};
    for (const auto& e : ops) {
        // Relies on the numbering of the kinds: each negated operator sits one below its positive
        // partner.
        EXPECT_EQ((~e)->kind, e->kind - 1);
        EXPECT_EQ((~~e)->kind, e->kind);
    }
    // Positive forms of unchanged subtrees are the nodes themselves.
    for (const expr_t& e : {v.a | ~v.b, (v.a | v.b) & v.c, v.a, expr_t(one())}) EXPECT_EQ(e->to_posop(), e);
}

// One row of the table: a label for failure messages, a builder that takes its variables from the
// test's Vars, and the expected to_repr text of the simplified result.
struct SimplifyCase {
    const char* what;
    std::function<expr_t(const Vars&)> build;
    const char* expect;
};

TEST(Simplify, FixedCases) {
    Vars v;
    // Creates nodes directly because builders such as or_ already collapse empty and
    // single-operand lists, which would leave the simplifier nothing to do in those rows.
    auto mk = [](BaseExpr::Kind k, exprs_t xs) -> expr_t {
        switch (k) {
            case BaseExpr::OR: return std::make_shared<const Or>(false, xs);
            case BaseExpr::AND: return std::make_shared<const And>(false, xs);
            case BaseExpr::XOR: return std::make_shared<const Xor>(false, xs);
            case BaseExpr::EQ: return std::make_shared<const Equal>(false, xs);
            case BaseExpr::NOR: return std::make_shared<const Nor>(false, xs);
            case BaseExpr::NAND: return std::make_shared<const Nand>(false, xs);
            default: return std::make_shared<const Unequal>(false, xs);
        }
    };
    // Logical prints as X and illogical as ?. A dominating constant overrides X, so Or(X, 1) is 1,
    // but ? overrides even that: Or(1, ?) is ?.
    const expr_t L = logical(), I = illogical(), Z = zero(), O = one();
    // Complement pairs are detected for literals only: Or(a, ~a) becomes 1, while Or(f, ~f) with f
    // an And stays as it is. Duplicates cancel in Xor but remain in Or and Equal. A 1 in an Xor
    // flips it to Xnor, and a constant in an Equal turns it into Nor (for 0) or And (for 1) of the
    // rest.
    const std::vector<SimplifyCase> cases = {
        {"Or()", [&](const Vars&) { return mk(BaseExpr::OR, {}); }, "0"},
        {"And()", [&](const Vars&) { return mk(BaseExpr::AND, {}); }, "1"},
        {"Xor()", [&](const Vars&) { return mk(BaseExpr::XOR, {}); }, "0"},
        {"Equal()", [&](const Vars&) { return mk(BaseExpr::EQ, {}); }, "1"},
        {"Equal(a)", [&](const Vars& w) { return mk(BaseExpr::EQ, {w.a}); }, "1"},
        {"Or(a)", [&](const Vars& w) { return mk(BaseExpr::OR, {w.a}); }, "a"},
        {"Xor(a)", [&](const Vars& w) { return mk(BaseExpr::XOR, {w.a}); }, "a"},
        {"Or(a, ~a)", [&](const Vars& w) { return w.a | ~w.a; }, "1"},
        {"Or(~a, b, a)", [&](const Vars& w) { return or2({~w.a, w.b, w.a}); }, "1"},
        {"And(a, ~a)", [&](const Vars& w) { return w.a & ~w.a; }, "0"},
        {"Or(f, ~f)", [&](const Vars& w) { expr_t f = w.a & w.b; return f | ~f; }, "Or(And(a, b), Nand(a, b))"},
        {"Or(a, a)", [&](const Vars& w) { return w.a | w.a; }, "Or(a, a)"},
        {"Xor(a, a)", [&](const Vars& w) { return w.a ^ w.a; }, "0"},
        {"Xor(a, b, a)", [&](const Vars& w) { return xor2({w.a, w.b, w.a}); }, "b"},
        {"Xor(a, ~a)", [&](const Vars& w) { return w.a ^ ~w.a; }, "1"},
        {"Xor(a, b, One)", [&](const Vars& w) { return xor2({w.a, w.b, O}); }, "Xnor(a, b)"},
        {"Xor(One)", [&](const Vars&) { return mk(BaseExpr::XOR, {O}); }, "1"},
        {"Xor(Xnor(a, b), c)", [&](const Vars& w) { return xnor2({w.a, w.b}) ^ w.c; }, "Xnor(a, b, c)"},
        {"Or(a, Or(b, c))", [&](const Vars& w) { return w.a | (w.b | w.c); }, "Or(a, b, c)"},
        {"Or(a, And(b, c))", [&](const Vars& w) { return w.a | (w.b & w.c); }, "Or(a, And(b, c))"},
        {"Or(Logical, a)", [&](const Vars& w) { return L | w.a; }, "X"},
        {"Or(Logical, One)", [&](const Vars&) { return L | O; }, "1"},
        {"Or(One, Logical)", [&](const Vars&) { return O | L; }, "1"},
        {"Or(One, Illogical)", [&](const Vars&) { return O | I; }, "?"},
        {"And(Logical, Zero)", [&](const Vars&) { return L & Z; }, "0"},
        {"Equal(a, ~a)", [&](const Vars& w) { return eq2({w.a, ~w.a}); }, "0"},
        {"Equal(Zero, a, b)", [&](const Vars& w) { return eq2({Z, w.a, w.b}); }, "Nor(a, b)"},
        {"Equal(One, a, b)", [&](const Vars& w) { return eq2({O, w.a, w.b}); }, "And(a, b)"},
        {"Equal(Zero, a)", [&](const Vars& w) { return eq2({Z, w.a}); }, "~a"},
        {"Equal(Zero, One, a)", [&](const Vars& w) { return eq2({Z, O, w.a}); }, "0"},
        {"Equal(a, a)", [&](const Vars& w) { return eq2({w.a, w.a}); }, "Equal(a, a)"},
        {"Implies(a, a)", [&](const Vars& w) { return impl(w.a, w.a); }, "1"},
        {"Implies(a, ~a)", [&](const Vars& w) { return impl(w.a, ~w.a); }, "~a"},
        {"Implies(x, Zero)", [&](const Vars& w) { return impl(w.a | Z, Z); }, "~a"},
        {"Implies(Logical, Zero)", [&](const Vars&) { return impl(L, Z); }, "X"},
        {"Implies(Zero, Illogical)", [&](const Vars&) { return impl(Z, I); }, "?"},
        {"Implies(a, b)", [&](const Vars& w) { return impl(w.a, w.b); }, "Implies(a, b)"},
        {"ITE(s, One, Zero)", [&](const Vars& w) { return ite(w.a | Z, O, Z); }, "a"},
        {"ITE(s, Zero, One)", [&](const Vars& w) { return ite(w.a, Z, O); }, "~a"},
        {"ITE(s, d, d)", [&](const Vars& w) { return ite(w.a, w.b, w.b); }, "b"},
        {"ITE(s, s, d)", [&](const Vars& w) { return ite(w.a, w.a, w.b); }, "Or(a, b)"},
        {"ITE(s, d, s)", [&](const Vars& w) { return ite(w.a, w.b, w.a); }, "And(a, b)"},
        {"ITE(s, Zero, d)", [&](const Vars& w) { return ite(w.a, Z, w.b); }, "And(~a, b)"},
        {"ITE(s, One, d)", [&](const Vars& w) { return ite(w.a, O, w.b); }, "Or(a, b)"},
        {"ITE(s, d, Zero)", [&](const Vars& w) { return ite(w.a, w.b, Z); }, "And(a, b)"},
        {"ITE(s, d, One)", [&](const Vars& w) { return ite(w.a, w.b, O); }, "Or(~a, b)"},
        {"ITE(Logical, Zero, Zero)", [&](const Vars&) { return ite(L, Z, Z); }, "0"},
        {"ITE(Logical, a, b)", [&](const Vars& w) { return ite(L, w.a, w.b); }, "X"},
        {"ITE(a, b, c)", [&](const Vars& w) { return ite(w.a, w.b, w.c); }, "IfThenElse(a, b, c)"},
        {"Nor(a, b)", [&](const Vars& w) { return nor2({w.a, w.b}); }, "Nor(a, b)"},
        {"Nand(a, ~a)", [&](const Vars& w) { return nand2({w.a, ~w.a}); }, "1"},
        {"Nor(a, One)", [&](const Vars& w) { return nor2({w.a, O}); }, "0"},
        {"Unequal(a, a)", [&](const Vars& w) { return neq2({w.a, w.a}); }, "Unequal(a, a)"},
        {"NotImplies(a, a)", [&](const Vars& w) { return nimpl(w.a, w.a); }, "0"},
        {"NotIfThenElse(a, b, b)", [&](const Vars& w) { return nite(w.a, w.b, w.b); }, "~b"},
    };
    for (const auto& c : cases) {
        expr_t in = c.build(v);
        expr_t s = in->simplify();
        // Comparing text also fixes the order of operands, not just the function.
        EXPECT_EQ(s->to_repr(), c.expect) << c.what;
        if (s->is_operator()) {
            EXPECT_TRUE(op(s).simple) << c.what;
        }
        // Simplifying a simplified result must return the same node, so a second pass builds
        // nothing new.
        EXPECT_EQ(s->simplify(), s) << c.what;
    }
}

TEST(Iterators, SpacePointsTermsDomain) {
    {
        space_iter it(0), end;
        // Zero variables still have one point, the empty assignment, so the iterator yields once
        // before reaching the end. The value holds one entry even then.
        EXPECT_EQ(it.get_value(), std::vector<bool>{false});
        it.next();
        EXPECT_TRUE(it == end);
    }
    {
        space_iter it(2), end;
        std::vector<std::vector<bool>> pats;
        std::vector<bool> par;
        for (; it != end; it.next()) {
            // Copies just the two positions that belong to the variables, as the value can hold
            // more entries than there are variables.
            pats.push_back({it.get_value()[0], it.get_value()[1]});
            par.push_back(it.parity());
        }
        EXPECT_EQ(pats, (std::vector<std::vector<bool>>{{false, false}, {true, false}, {false, true}, {true, true}}));
        // Parity is true when an odd number of variables is true, here at the two middle points.
        EXPECT_EQ(par, (std::vector<bool>{false, true, true, false}));
    }
    Context ctx;
    var_t x = ctx.get_var("x"), y = ctx.get_var("y"), z = ctx.get_var("z");
    {
        std::vector<point_t> pts;
        for (points_iter it({x, y}), end; it != end; it.next()) pts.push_back(it.get_value());
        // The first variable changes fastest, in the same order as space_iter.
        EXPECT_EQ(pts, (std::vector<point_t>{{{x, zero()}, {y, zero()}},
                                             {{x, one()}, {y, zero()}},
                                             {{x, zero()}, {y, one()}},
                                             {{x, one()}, {y, one()}}}));
    }
    {
        std::vector<std::string> terms;
        for (terms_iter it(vars_t{x, y}), end; it != end; it.next()) {
            std::string s;
            for (const auto& l : it.get_value()) s += l->to_repr() + " ";
            terms.push_back(s);
        }
        EXPECT_EQ(terms, (std::vector<std::string>{"~x ~y ", "x ~y ", "~x y ", "x y "}));
        terms.clear();
        // Given expressions instead of variables, each term takes the operand or its complement,
        // so the false case of x | y prints as Nor(x, y).
        for (terms_iter it(exprs_t{expr_t(x) | y}), end; it != end; it.next())
            terms.push_back(it.get_value().at(0)->to_repr());
        EXPECT_EQ(terms, (std::vector<std::string>{"Nor(x, y)", "Or(x, y)"}));
    }
    // A space of 2^n points with n this large cannot be counted, so construction fails instead of
    // wrapping.
    EXPECT_THROW(space_iter(~std::uint64_t{0}), std::length_error);
    {
        expr_t e = (expr_t(x) | y) & ~expr_t(z);
        std::set<point_t> pts;
        std::size_t count = 0;
        for (domain_iter it(e), end; it != end; it.next()) {
            pts.insert(it.get_value());
            EXPECT_EQ(it.get_value().size(), 3u);
            ++count;
        }
        // The domain covers points where e is false as well: e holds at 3 of these 8. The equal
        // set size shows that no point comes up twice.
        EXPECT_EQ(count, 8u);
        EXPECT_EQ(pts.size(), 8u);
    }
    {
        expr_t e = expr_t(x) & y;
        // With no variables to fix there is a single cofactor, the expression itself.
        cf_iter it(e, {}), end;
        ASSERT_TRUE(it != end);
        EXPECT_EQ(it.get_value()->to_repr(), "And(x, y)");
        it.next();
        EXPECT_TRUE(it == end);
        std::vector<std::string> cfs;
        for (cf_iter jt(e, {x}); jt != end; jt.next()) cfs.push_back(jt.get_value()->to_repr());
        // The cofactor for x = 0 comes first: And(0, y) is 0, and then And(1, y) is y.
        EXPECT_EQ(cfs, (std::vector<std::string>{"0", "y"}));
    }
    // Ends compare equal whatever they iterated over.
    points_iter p1({x}), p2({x, y, z});
    p1.next();
    p1.next();
    // Three variables have 2^3 = 8 points, so eight steps exhaust p2, just as two exhaust p1.
    for (int i = 0; i < 8; ++i) p2.next();
    EXPECT_TRUE(p1 == p2);
}

TEST(Iterators, DepthFirstVisitsEachNodeOnce) {
    Context ctx;
    expr_t x = ctx.get_var("x"), y = ctx.get_var("y");
    expr_t o = x | y;
    expr_t e = x & o;
    std::vector<expr_t> seen;
    for (dfs_iter it(e), end; it != end; it.next()) seen.push_back(it.get_value());
    // Operands come before the operator that uses them, and x appears once although both e and o
    // refer to it.
    EXPECT_EQ(seen, (std::vector<expr_t>{x, y, o, e}));
    std::vector<expr_t> shared;
    expr_t s = o & o;
    for (dfs_iter it(s), end; it != end; it.next()) shared.push_back(it.get_value());
    EXPECT_EQ(shared, (std::vector<expr_t>{x, y, o, s}));
}

TEST(Support, SupportDegreeAndCofactors) {
    Context ctx;
    var_t av = ctx.get_var("a"), bv = ctx.get_var("b"), cv = ctx.get_var("c");
    expr_t a = av, b = bv, c = cv;
    EXPECT_TRUE(one()->support().empty());
    EXPECT_EQ((~a)->support(), (var_set_t{av}));
    expr_t o = or2({a, ~a, b});
    // Both polarities count as the same variable, so three operands give a support of two.
    EXPECT_EQ(o->support(), (var_set_t{av, bv}));
    EXPECT_EQ(o->degree(), 2u);
    // Expanding over no variables leaves the function alone but still simplifies, which the flag
    // check below confirms.
    EXPECT_EQ((a & b)->expand({})->to_repr(), "And(a, b)");
    EXPECT_TRUE(op((a & b)->expand({})).simple);
    // The cofactors of a with respect to itself are 0 and 1: their Xor is 1 (derivative), their
    // And is 0 (consensus) and their Or is 1 (smoothing).
    EXPECT_EQ(a->derivative({av}), expr_t(one()));
    EXPECT_EQ(a->consensus({av}), expr_t(zero()));
    EXPECT_EQ(a->smoothing({av}), expr_t(one()));
    expr_t e = and2({a, b, c});
    // The values run out before c, so c stays free: And(1, 1, c) is c.
    EXPECT_EQ(e->restrict2({av, bv, cv}, {one(), one()})->to_repr(), "c");
    // The first value for a repeated variable wins. Had the second one counted, a = 0 would have
    // made the result 0.
    EXPECT_EQ(e->restrict2({av, av}, {one(), zero()})->to_repr(), "And(b, c)");
    // Restriction fixes variables and simplifies.
    EXPECT_EQ((a & b)->restrict_({{av, one()}}), b);
    EXPECT_EQ((a & b)->restrict_({{av, zero()}}), expr_t(zero()));
    EXPECT_EQ((~a | b)->restrict_({{av, one()}}), b);
    // c does not occur in the expression, yet the result is still simplified from Or(a, 0) to a.
    EXPECT_EQ((a | zero())->restrict_({{cv, one()}}), a);
    EXPECT_EQ(a->restrict_({{bv, one()}}), a);
    // Composition with a literal maps the complement to the complement.
    var2expr_t m{{av, c}};
    // The map names just the variable a, so the replacement for ~a is derived by negating c.
    EXPECT_EQ((~a)->compose(m), ~c);
}

}  // namespace
