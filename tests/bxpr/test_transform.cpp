// Random expressions over up to 8 variables: every transformation must keep
// the truth table (computed here by direct evaluation) and give its shape.
#include <gtest/gtest.h>

#include <functional>

#include "bxpr/iterators.h"
#include "bxpr_test_util.h"

using namespace bxpr;
using namespace bxpr_test;

namespace {

// True when f holds for every node of e.
bool all_nodes(const expr_t& e, const std::function<bool(const expr_t&)>& f) {
    // A default-constructed iterator marks the end. The walk stops at the first node that fails.
    for (dfs_iter it(e), end; it != end; it.next())
        if (!f(it.get_value())) return false;
    return true;
}

// IMPL is not in this list, so the to_posop check has to rule it out separately.
bool is_negative_kind(int k) {
    return k == BaseExpr::NOR || k == BaseExpr::NAND || k == BaseExpr::XNOR || k == BaseExpr::NEQ ||
           k == BaseExpr::NIMPL || k == BaseExpr::NITE;
}

// The cast is unchecked, so e must be an operator. The to_binop check returns for atoms before it
// gets here.
std::size_t nargs(const expr_t& e) { return static_cast<const Operator&>(*e).args.size(); }

// A normal form may collapse to one atom, as And(Or(a, b), a) gives a, so atoms are accepted as
// well.
bool cnf_shape(const expr_t& e) { return e->is_atom() || e->is_cnf(); }
bool dnf_shape(const expr_t& e) { return e->is_atom() || e->is_dnf(); }

// One transformation under test: f produces the result, shape decides whether it has the promised
// form, and name only labels failures.
struct Case {
    const char* name;
    std::function<expr_t(const expr_t&)> f;
    std::function<bool(const expr_t&)> shape;
};

class RandomTransform : public ::testing::TestWithParam<int> {};

// The parameter is the number of variables n. Each random expression goes through every case, and
// the result must match the original at all 2^n points as well as pass its shape check.
TEST_P(RandomTransform, KeepsTruthTableAndShape) {
    const std::size_t n = static_cast<std::size_t>(GetParam());
    Fixture fx(n);
    Gen gen(fx.vars, 1000u + static_cast<std::uint32_t>(n));

    const std::vector<Case> cases = {
        {"simplify", [](const expr_t& e) { return e->simplify(); },
         [](const expr_t& r) { return all_nodes(r, [](const expr_t& x) { return x->is_atom() || static_cast<const Operator&>(*x).simple; }); }},
        {"to_posop", [](const expr_t& e) { return e->to_posop(); },
         [](const expr_t& r) { return all_nodes(r, [](const expr_t& x) { return !is_negative_kind(x->kind) && x->kind != BaseExpr::IMPL; }); }},
        {"to_cnf", [](const expr_t& e) { return e->to_cnf(); }, cnf_shape},
        {"to_dnf", [](const expr_t& e) { return e->to_dnf(); }, dnf_shape},
        {"to_latop", [](const expr_t& e) { return e->to_latop(); },
         [](const expr_t& r) {
             // Nor and Nand are accepted beside Or and And, because this form removes the other
             // operators but not negation at an operator.
             return all_nodes(r, [](const expr_t& x) {
                 const int k = x->kind;
                 return x->is_atom() || k == BaseExpr::OR || k == BaseExpr::AND || k == BaseExpr::NOR || k == BaseExpr::NAND;
             });
         }},
        {"to_binop", [](const expr_t& e) { return e->to_binop(); },
         [](const expr_t& r) {
             return all_nodes(r, [](const expr_t& x) {
                 if (x->is_atom()) return true;
                 const int k = x->kind;
                 // And and Nand may have more than two operands only when all of them are Equal.
                 // Equal(a, b, c) becomes And(Equal(a, b), Equal(a, c), Equal(b, c)), where the
                 // outer And has three.
                 if (k == BaseExpr::AND || k == BaseExpr::NAND) {
                     if (nargs(x) == 2) return true;
                     for (const auto& a : static_cast<const Operator&>(*x).args)
                         if (a->kind != BaseExpr::EQ) return false;
                     return true;
                 }
                 if (k == BaseExpr::ITE || k == BaseExpr::NITE) return nargs(x) == 3;
                 return nargs(x) == 2;
             });
         }},
        {"to_nnf", [](const expr_t& e) { return e->to_nnf(); },
         [](const expr_t& r) {
             return all_nodes(r, [](const expr_t& x) {
                 // Negation may remain only in literals, so every operator left must be a
                 // simplified Or or And.
                 return x->is_atom() || ((x->kind == BaseExpr::OR || x->kind == BaseExpr::AND) && static_cast<const Operator&>(*x).simple);
             });
         }},
    };

    for (int round = 0; round < 60; ++round) {
        expr_t e = gen.expr(3);
        const auto t = table(e, n);
        // Negation flips every entry.
        {
            const auto ti = table(e->invert(), n);
            for (std::size_t k = 0; k < t.size(); ++k) ASSERT_NE(t[k], ti[k]) << e->to_repr();
        }
        for (const auto& c : cases) {
            expr_t r = c.f(e);
            // This has to stop the test, since the lines below evaluate and print r and cannot do
            // so with an empty pointer.
            ASSERT_TRUE(r) << c.name << " " << e->to_repr();
            // Both tables cover all n variables, so a result that lost a variable still lines up
            // entry by entry.
            EXPECT_EQ(table(r, n), t) << c.name << " of " << e->to_repr() << " gave " << r->to_repr();
            EXPECT_TRUE(c.shape(r)) << c.name << " of " << e->to_repr() << " gave " << r->to_repr();
        }
        // A simplified expression simplifies to itself.
        expr_t s = e->simplify();
        // These are shared pointers, so the comparison asks for the very same node, not just an
        // equal one.
        EXPECT_EQ(s->simplify(), s);
    }
}

// Neither result is compared by form. Each is evaluated at x and checked against the original
// expression at a changed point: fixed variables overwritten for restrict_, substituted variables
// replaced by their substitute's value for compose.
TEST_P(RandomTransform, RestrictAndComposeAgreeWithSubstitution) {
    const std::size_t n = static_cast<std::size_t>(GetParam());
    Fixture fx(n);
    Gen gen(fx.vars, 2000u + static_cast<std::uint32_t>(n));
    for (int round = 0; round < 40; ++round) {
        expr_t e = gen.expr(3);
        // Random partial point.
        point_t p;
        // -1 means the variable stays free; 0 and 1 are the values it is fixed to.
        std::vector<int> fixed(n, -1);
        for (std::size_t i = 0; i < n; ++i) {
            const int r = gen.pick(0, 2);
            if (r < 2) {
                fixed[i] = r;
                p[fx.vars[i]] = r ? one() : zero();
            }
        }
        expr_t rs = e->restrict_(p);
        // Random substitution of expressions for some variables.
        var2expr_t m;
        // An entry left empty marks a variable that is not substituted.
        std::vector<expr_t> sub(n);
        for (std::size_t i = 0; i < n; ++i)
            if (gen.pick(0, 1)) m[fx.vars[i]] = sub[i] = gen.expr(2);
        expr_t cs = e->compose(m);
        for (std::uint64_t k = 0; k < (std::uint64_t{1} << n); ++k) {
            const assign_t x = point_of(k, n);
            assign_t xr = x, xc = x;
            for (std::size_t i = 0; i < n; ++i) {
                if (fixed[i] >= 0) xr[i] = fixed[i] == 1;
                // Substitutes are evaluated at x, not at xc, because all replacements happen at
                // once. With a replaced by b and b by a, the point a = 1, b = 0 becomes a = 0, b =
                // 1; reading from xc would give 0 for both.
                if (sub[i]) xc[i] = eval(sub[i], x);
            }
            ASSERT_EQ(eval(rs, x), eval(e, xr)) << e->to_repr() << " restricted: " << rs->to_repr();
            ASSERT_EQ(eval(cs, x), eval(e, xc)) << e->to_repr() << " composed: " << cs->to_repr();
        }
        // A restricted operator is simplified and free of the fixed variables.
        const var_set_t sup = rs->support();
        for (const auto& [v, c] : p) EXPECT_EQ(sup.count(v), 0u) << rs->to_repr();
        // Only operators carry the simple flag. Fixing variables can reduce the result to an atom,
        // where the cast would be wrong.
        if (rs->is_operator()) {
            EXPECT_TRUE(static_cast<const Operator&>(*rs).simple);
        }
    }
}

// Compares each operation with a direct count over the cofactors. For e = a & b and xs = {a}, at b
// = 1 the cofactors are 0 and 1, so smoothing gives 1, consensus 0 and derivative 1.
TEST_P(RandomTransform, CofactorCombinations) {
    const std::size_t n = static_cast<std::size_t>(GetParam());
    Fixture fx(n);
    Gen gen(fx.vars, 3000u + static_cast<std::uint32_t>(n));
    for (int round = 0; round < 25; ++round) {
        expr_t e = gen.expr(3);
        vars_t xs;
        std::vector<std::size_t> idx;
        for (std::size_t i = 0; i < n; ++i)
            if (gen.pick(0, 2) == 0 && xs.size() < 3) {
                // At most three variables are taken, which limits the inner loop to eight
                // cofactors. With none taken it runs once with y equal to x, and all four results
                // must equal e.
                xs.push_back(fx.vars[i]);
                idx.push_back(i);
            }
        expr_t ex = e->expand(xs), sm = e->smoothing(xs), co = e->consensus(xs), de = e->derivative(xs);
        for (std::uint64_t k = 0; k < (std::uint64_t{1} << n); ++k) {
            const assign_t x = point_of(k, n);
            // Each start value is the neutral one for its operation: false for or, true for and,
            // false for xor.
            bool any = false, all = true, par = false;
            for (std::uint64_t c = 0; c < (std::uint64_t{1} << xs.size()); ++c) {
                assign_t y = x;
                // Bit j of c is the value given to the j-th chosen variable; idx maps it back to
                // its position in the point.
                for (std::size_t j = 0; j < xs.size(); ++j) y[idx[j]] = (c >> j) & 1;
                const bool v = eval(e, y);
                any = any || v;
                all = all && v;
                // On bool, != is xor, so par ends true when an odd number of cofactors hold.
                par = par != v;
            }
            // Expansion only rewrites e around the chosen variables, so its value must stay the
            // same everywhere.
            ASSERT_EQ(eval(ex, x), eval(e, x));
            ASSERT_EQ(eval(sm, x), any);
            ASSERT_EQ(eval(co, x), all);
            ASSERT_EQ(eval(de, x), par);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vars, RandomTransform, ::testing::Values(1, 3, 5, 8));

// Examples whose exact form is fixed, compared through their text.
struct FormCase {
    const char* what;
    std::function<expr_t(const std::vector<expr_t>&)> build;  // from a, b, c, d
    const char* expect;
};

// Comparing text also pins operand order and nesting, so a change that keeps the logic but
// reorders clauses fails here.
TEST(NormalForms, ExactResults) {
    Context ctx;
    const std::vector<expr_t> v{ctx.get_var("a"), ctx.get_var("b"), ctx.get_var("c"), ctx.get_var("d")};
    // These are references into v, and the lambdas below capture them by reference, so v has to
    // outlive the cases.
    const expr_t &a = v[0], &b = v[1], &c = v[2], &d = v[3];
    // The binop rows show how operands are halved: five split into two and three, and the three
    // into one and two. In Nor(a, Or(b, c)) only the outer operator stays negative. The posop rows
    // show negation moving inward: Xnor inverts just its first operand, while Unequal of three
    // becomes "not all 1 and not all 0".
    const std::vector<FormCase> cases = {
        {"or-of-ands cnf", [&](auto&) { return or2({a & b, c & d})->to_cnf(); }, "And(Or(a, c), Or(a, d), Or(b, c), Or(b, d))"},
        {"and-of-ors dnf", [&](auto&) { return and2({a | b, c | d})->to_dnf(); }, "Or(And(a, c), And(a, d), And(b, c), And(b, d))"},
        {"complement skipped", [&](auto&) { return or2({a & b, ~a})->to_cnf(); }, "Or(~a, b)"},
        {"absorbed clause", [&](auto&) { return and2({a | b, a})->to_cnf(); }, "a"},
        {"duplicate literal", [&](auto&) { return and2({or2({a, b, a}), c})->to_cnf(); }, "And(Or(a, b), c)"},
        {"single-argument and", [&](auto&) { return std::make_shared<const And>(false, exprs_t{or2({a & b, c & d})})->to_dnf(); },
         "Or(And(a, b), And(c, d))"},
        {"xor cnf", [&](auto&) { return (a ^ b)->to_cnf(); }, "And(Or(a, b), Or(~a, ~b))"},
        {"xor dnf", [&](auto&) { return (a ^ b)->to_dnf(); }, "Or(And(a, ~b), And(~a, b))"},
        {"equal cnf", [&](auto&) { return eq2({a, b})->to_cnf(); }, "And(Or(~a, b), Or(a, ~b))"},
        {"implies cnf", [&](auto&) { return impl(a, b)->to_cnf(); }, "Or(~a, b)"},
        {"ite cnf", [&](auto&) { return ite(a, b, c)->to_cnf(); }, "And(Or(~a, b), Or(a, c))"},
        {"or of duplicates kept", [&](auto&) { return (a | a)->to_cnf(); }, "Or(a, a)"},
        {"logical propagates", [&](auto&) { return (a | logical())->to_cnf(); }, "X"},
        {"xor latop", [&](auto&) { return (a ^ b)->to_latop(); }, "Or(And(~a, b), And(a, ~b))"},
        {"xnor latop", [&](auto&) { return xnor2({a, b})->to_latop(); }, "Nor(And(~a, b), And(a, ~b))"},
        {"xor3 latop", [&](auto&) { return xor2({a, b, c})->to_latop(); },
         "Or(And(~a, Or(And(~b, c), And(b, ~c))), And(a, Nor(And(~b, c), And(b, ~c))))"},
        {"equal3 latop", [&](auto&) { return eq2({a, b, c})->to_latop(); }, "Or(And(~a, ~b, ~c), And(a, b, c))"},
        {"ite latop", [&](auto&) { return ite(a, b, c)->to_latop(); }, "Or(And(a, b), And(~a, c))"},
        {"or3 binop", [&](auto&) { return or2({a, b, c})->to_binop(); }, "Or(a, Or(b, c))"},
        {"and4 binop", [&](auto&) { return and2({a, b, c, d})->to_binop(); }, "And(And(a, b), And(c, d))"},
        {"nor3 binop", [&](auto&) { return nor2({a, b, c})->to_binop(); }, "Nor(a, Or(b, c))"},
        {"equal3 binop", [&](auto&) { return eq2({a, b, c})->to_binop(); }, "And(Equal(a, b), Equal(a, c), Equal(b, c))"},
        {"or5 binop", [&](auto&) { return or2({a, b, c, d, ~a})->to_binop(); }, "Or(Or(a, b), Or(c, Or(d, ~a)))"},
        {"posop implies", [&](auto&) { return impl(a, b)->to_posop(); }, "Or(~a, b)"},
        {"posop nimpl", [&](auto&) { return nimpl(a, b)->to_posop(); }, "And(a, ~b)"},
        {"posop xnor", [&](auto&) { return xnor2({a, b, c})->to_posop(); }, "Xor(~a, b, c)"},
        {"posop neq2", [&](auto&) { return neq2({a, b})->to_posop(); }, "Equal(~a, b)"},
        {"posop neq3", [&](auto&) { return neq2({a, b, c})->to_posop(); }, "And(Or(~a, ~b, ~c), Or(a, b, c))"},
        {"posop nite", [&](auto&) { return nite(a, b, c)->to_posop(); }, "IfThenElse(a, ~b, ~c)"},
        {"posop nested nor", [&](auto&) { return nor2({a, b | c})->to_posop(); }, "And(~a, And(~b, ~c))"},
        {"expand a", [&](auto&) { return a->expand({ctx.get_var("a")}); }, "Or(And(~a, 0), And(a, 1))"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.build(v)->to_repr(), c.expect) << c.what;
    // Constant cases.
    EXPECT_EQ(xor2({})->to_cnf(), zero());
    // Building the node directly gives an operator with no operands. Its value is then the neutral
    // one: 0 for Xor and Or, 1 for And.
    EXPECT_EQ(std::make_shared<const Xor>(false, exprs_t{})->to_cnf(), zero());
    EXPECT_EQ(std::make_shared<const Xor>(false, exprs_t{})->to_dnf(), zero());
    EXPECT_EQ(std::make_shared<const Equal>(false, exprs_t{})->to_cnf(), one());
    // A single operand has nothing to differ from, so Equal is 1 whatever a is.
    EXPECT_EQ(std::make_shared<const Equal>(false, exprs_t{a})->to_dnf(), one());
    EXPECT_EQ(std::make_shared<const Unequal>(false, exprs_t{})->to_cnf(), zero());
    EXPECT_EQ(std::make_shared<const Or>(false, exprs_t{})->to_binop(), zero());
    EXPECT_EQ(std::make_shared<const And>(false, exprs_t{})->to_binop(), one());
    EXPECT_EQ(std::make_shared<const Xor>(false, exprs_t{a})->to_latop(), a);
}

TEST(NormalForms, UnchangedNodesAreShared) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b");
    expr_t o = a | b;
    // Pointer equality again: a node already in the wanted form is returned, not copied.
    EXPECT_EQ(o->to_latop(), o);
    EXPECT_EQ(o->to_binop(), o);
    expr_t i = impl(a, b);
    EXPECT_EQ(i->to_binop(), i);
    expr_t n = nor2({a, b});
    expr_t nl = n->to_latop();
    // Nor differs from Or here: it is rebuilt even though nothing changes, but the new node keeps
    // the same kind and the same operand pointers.
    EXPECT_NE(nl, n);
    EXPECT_EQ(nl->kind, BaseExpr::NOR);
    EXPECT_EQ(static_cast<const Operator&>(*nl).args, static_cast<const Operator&>(*n).args);
    // Or(a, b).to_cnf() is the marked node with the same arguments.
    expr_t oc = o->to_cnf();
    EXPECT_TRUE(static_cast<const Operator&>(*oc).simple);
    EXPECT_EQ(static_cast<const Operator&>(*oc).args, static_cast<const Operator&>(*o).args);
    // Composition with an empty map returns the node itself.
    expr_t f = (a & b) | ~a;
    EXPECT_EQ(f->compose({}), f);
    // Composition does not simplify.
    var2expr_t m{{ctx.get_var("a"), b}};
    expr_t g = (a | ~a)->compose(m);
    // Or(b, ~b) is always true, yet it is kept as written. A caller who wants 1 has to simplify
    // afterwards.
    EXPECT_EQ(g->to_repr(), "Or(b, ~b)");
    EXPECT_FALSE(static_cast<const Operator&>(*g).simple);
    // The map names only the variable a, but its complement is replaced too, by the very node that
    // b->invert() returns.
    EXPECT_EQ(static_cast<const Operator&>(*g).args[1], b->invert());
}

}  // namespace
