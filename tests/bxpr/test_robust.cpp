// Bare base-class nodes (constructible through the binding) and literals whose
// context forgot them: operations answer with an empty expression or a
// standard exception, never with a crash or a wrong equivalence.
#include <gtest/gtest.h>

#include "bxpr/bxpr.h"
#include "bxpr_test_util.h"

using namespace bxpr;
using namespace bxpr_test;

namespace {

// Builds nodes that ordinary expression building does not give, such as plain Operator objects and
// literals with a null context or a removed variable, and drives the expression interface over
// them. bare_nodes makes the list, and exercise runs the operations one by one behind a guard. One
// test feeds it these nodes alone, substituted into random expressions, and as an operand of Or.
// The remaining tests pin down where an empty result, an exception or a normal answer is expected.
std::vector<expr_t> bare_nodes(Context& ctx) {
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b");
    var_t gone = ctx.get_var("gone");
    ctx.remove_var("gone");
    return {
        std::make_shared<const Atom>(BaseExpr::VAR),
        std::make_shared<const Atom>(BaseExpr::OR),
        std::make_shared<const Constant>(BaseExpr::ONE),
        std::make_shared<const Unknown>(BaseExpr::LOG),
        std::make_shared<const Literal>(BaseExpr::VAR, nullptr, 3),
        std::make_shared<const Literal>(BaseExpr::COMP, &ctx, 0),
        std::make_shared<const Complement>(&ctx, 1),
        std::make_shared<const Variable>(nullptr, 7),
        gone,
        gone->invert() ? gone->invert() : expr_t(std::make_shared<const Complement>(&ctx, gone->id - 1)),
        std::make_shared<const Operator>(BaseExpr::OR, false, exprs_t{a, b}),
        std::make_shared<const Operator>(BaseExpr::AND, false, exprs_t{a, a | b}),
        std::make_shared<const NegativeOperator>(BaseExpr::NOR, false, exprs_t{a, b}),
        std::make_shared<const LatticeOperator>(BaseExpr::AND, false, exprs_t{a, b | ~a}),
        std::make_shared<const LatticeOperator>(BaseExpr::OR, false, exprs_t{a, b}),
    };
}

// Runs every operation; only standard exceptions may escape.
void exercise(const expr_t& e, Context& ctx, const var_t& v) {
    // A standard exception counts as an accepted outcome and is swallowed. Anything else is
    // recorded with ADD_FAILURE, which does not return, so the operations after it still run.
    auto guarded = [&](const char* what, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception&) {
        } catch (...) {
            ADD_FAILURE() << what << " threw a non-standard exception on " << e->to_repr();
        }
    };
    guarded("simplify", [&] { e->simplify(); });
    guarded("to_cnf", [&] { e->to_cnf(); });
    guarded("to_dnf", [&] { e->to_dnf(); });
    guarded("to_latop", [&] { e->to_latop(); });
    guarded("to_binop", [&] { e->to_binop(); });
    guarded("to_posop", [&] { e->to_posop(); });
    guarded("to_nnf", [&] { e->to_nnf(); });
    guarded("invert", [&] { e->invert(); });
    guarded("tseytin", [&] { e->tseytin(ctx, "r"); });
    guarded("restrict", [&] { e->restrict_({{v, one()}}); });
    guarded("compose", [&] { e->compose({{v, zero()}}); });
    guarded("support", [&] { e->degree(); });
    guarded("expand", [&] { e->expand({v}); });
    guarded("smoothing", [&] { e->smoothing({v}); });
    guarded("derivative", [&] { e->derivative({v}); });
    guarded("text", [&] { e->to_repr(); });
    guarded("dot", [&] {
        std::string g;
        e->to_dot(g);
    });
    guarded("sat", [&] { e->sat(); });
    guarded("sat_iter", [&] {
        int n = 0;
        // The limit of 300 steps ends the loop even if the iterator never compares equal to end.
        for (sat_iter it(e), end; it != end && n < 300; it.next()) ++n;
    });
    guarded("equiv", [&] { e->equiv(e); });
    guarded("array", [&] {
        // Inversion may give an empty pointer. Falling back to e keeps empty elements out of the
        // array.
        Array x{e, e->invert() ? e->invert() : e};
        x.simplify()->to_string();
        x.invert()->to_string();
        x.equiv(x);
        x.restrict_({{v, zero()}});
        x.invert()->invert()->simplify();
    });
    guarded("onehot", [&] {
        // The result can be empty, so it is tested before use. Here e is passed twice to cover a
        // repeated operand.
        if (expr_t h = onehot(exprs_t{e, v, e})) h->to_cnf();
        if (expr_t h = onehot0(exprs_t{v, e})) h->to_repr();
    });
}

TEST(Robust, ArrayElementWithoutResultFailsTheOperation) {
    Context ctx;
    Array x{ctx.get_var("a"), std::make_shared<const Atom>(BaseExpr::ONE)};
    // An array has no way to answer with a partly empty result here, so one element without an
    // inverse makes the whole call throw. The same array still simplifies to two elements.
    EXPECT_THROW(x.invert(), std::invalid_argument);
    EXPECT_EQ(x.simplify()->size(), 2u);
}

TEST(Robust, OneHotOfNodesWithoutInversionHasNoResult) {
    Context ctx;
    expr_t a = ctx.get_var("a"), bare = std::make_shared<const Atom>(BaseExpr::ONE);
    // The at-most-one condition needs inverted operands, so one that cannot be inverted leaves no
    // result, whatever its position.
    EXPECT_FALSE(onehot0(exprs_t{a, bare}));
    EXPECT_FALSE(onehot(exprs_t{bare, a}));
    // A single operand has no partner to exclude, so no inverse is needed and the node itself
    // comes back.
    EXPECT_EQ(onehot(exprs_t{bare}), bare);
    // The only pair gives Or(~a, ~~a), which is Or(~a, a). It is always true but is not folded to
    // 1.
    EXPECT_EQ(onehot0(exprs_t{a, ~a})->to_repr(), "Or(~a, a)");
}

TEST(Robustness, BareNodesNeverCrash) {
    Fixture fx(4);
    const auto bare = bare_nodes(fx.ctx);
    Gen gen(fx.vars, 4242);
    for (const auto& b : bare) exercise(b, fx.ctx, fx.vars[0]);
    for (int round = 0; round < 150; ++round) {
        expr_t e = gen.expr(3);
        // The list holds 15 nodes, so 150 rounds use each of them ten times, with a different
        // random expression each time.
        const expr_t& b = bare[static_cast<std::size_t>(round) % bare.size()];
        // Composition itself has no result when e holds a bare atom; then only the Or is tried.
        if (expr_t mixed = e->compose({{fx.vars[0], b}})) exercise(mixed, fx.ctx, fx.vars[1]);
        exercise(std::make_shared<const Or>(false, exprs_t{e, b}), fx.ctx, fx.vars[1]);
    }
}

TEST(Robustness, MissingResultsPropagate) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b");
    expr_t op = std::make_shared<const Operator>(BaseExpr::OR, false, exprs_t{a, b});
    expr_t neg = std::make_shared<const NegativeOperator>(BaseExpr::NOR, false, exprs_t{a, b});
    // The kind says OR, but the object is a plain Operator and has no simplification of its own,
    // so the pointer comes back empty.
    EXPECT_FALSE(op->simplify());
    EXPECT_FALSE(neg->simplify());
    EXPECT_FALSE(neg->to_binop());
    // One operand without a result is enough to empty the result of the operator above it,
    // whichever operator that is.
    EXPECT_FALSE((a | op)->simplify());
    EXPECT_FALSE((a ^ op)->simplify());
    EXPECT_FALSE(eq2({a, op})->simplify());
    EXPECT_FALSE(impl(op, a)->simplify());
    EXPECT_FALSE(ite(a, op, b)->simplify());
    EXPECT_FALSE((a & op)->restrict_({}));
    EXPECT_FALSE((a & op)->to_cnf());
    EXPECT_FALSE(op->tseytin(ctx, "t"));
    EXPECT_FALSE((a & (op | b))->tseytin(ctx, "t"));
    // A missing result gives the same pair as an unsatisfiable expression, so false from sat does
    // not by itself prove that no solution exists.
    EXPECT_EQ((a | op)->sat(), (sat_result_t{false, std::nullopt}));
    // No result is not a proof of equivalence.
    EXPECT_FALSE((a | op)->equiv(a | op));
    EXPECT_FALSE(a->equiv(expr_t{}));
    EXPECT_FALSE((Array{a | op}.equiv(Array{a | op})));
    EXPECT_TRUE(sat_iter(a | op) == sat_iter());
    // A constant recognised by its kind still folds.
    EXPECT_EQ((a | std::make_shared<const Constant>(BaseExpr::ONE))->simplify(), expr_t(one()));
}

}  // namespace
