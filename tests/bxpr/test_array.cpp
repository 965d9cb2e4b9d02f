// Arrays of expressions as bit vectors.
#include <gtest/gtest.h>

#include "bxpr/bxpr.h"

using namespace bxpr;

namespace {

// Members initialise in declaration order, so ctx must stay ahead of the expressions built from
// it.
struct Abc {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c"), d = ctx.get_var("d");
};

std::string str(const array_t& x) { return x->to_string(); }

TEST(Array, AccessAndSlices) {
    Abc v;
    Array x{v.a, v.b, v.c};
    EXPECT_EQ(x.size(), 3u);
    EXPECT_EQ(x.get_item(-1), v.c);
    EXPECT_EQ(x.get_item(3), v.a);
    EXPECT_EQ(x.get_item(-4), v.a);
    // An index past either end falls back to element 0 instead of being reduced modulo the length:
    // 17 mod 3 is 2, which would be c.
    EXPECT_EQ(x.get_item(17), v.a);
    // An end equal to the length reaches the last element; beyond it wraps to 0.
    EXPECT_EQ(x.get_slice(0, 3), (exprs_t{v.a, v.b, v.c}));
    // A negative start counts from the end, so -2 becomes 1 and the slice covers positions 1 and
    // 2.
    EXPECT_EQ(x.get_slice(-2, 3), (exprs_t{v.b, v.c}));
    EXPECT_TRUE(x.get_slice(0, 4).empty());
    EXPECT_TRUE(x.get_slice(1, 1).empty());
    EXPECT_EQ(x.get_slice(0, -1), (exprs_t{v.a, v.b}));
    EXPECT_THROW(x.get_slice(2, 1), std::length_error);
    // The end 4 becomes 0, which lies before start 1, so this throws where the slice (0, 4) was
    // merely empty.
    EXPECT_THROW(x.get_slice(1, 4), std::length_error);
    x.set_item(-1, v.d);
    EXPECT_EQ(x.to_string(), "(a, b, d, )");
    EXPECT_EQ(Array().to_string(), "()");
    std::vector<expr_t> seen(x.begin(), x.end());
    EXPECT_EQ(seen, x.items);
}

TEST(Array, EmptyAndOversizedOperandsAreRejected) {
    Abc v;
    Array empty;
    Array ab{v.a, v.b};
    // With no elements there is no position 0 to fall back on, and sext has no last element to
    // repeat.
    EXPECT_THROW(empty.get_item(0), std::out_of_range);
    EXPECT_THROW(empty.set_item(0, v.a), std::out_of_range);
    EXPECT_THROW(empty.sext(2), std::out_of_range);
    EXPECT_THROW(ab.lsh(Array{v.a, v.b, v.c}), std::out_of_range);
    EXPECT_THROW(ab.rsh(Array{v.a, v.b, v.c}), std::out_of_range);
    EXPECT_THROW(ab.arsh(3), std::out_of_range);
    EXPECT_TRUE(empty.get_slice(0, 5).empty());
    // Counts whose result length cannot be represented never wrap around.
    EXPECT_THROW(ab.zext(~std::uint64_t{0}), std::length_error);
    EXPECT_THROW(ab.sext(~std::uint64_t{0}), std::length_error);
    EXPECT_THROW(ab.mul(~std::uint64_t{0}), std::length_error);
    EXPECT_EQ(ab.to_string(), "(a, b, )");
}

TEST(Array, ElementWiseAndStructural) {
    Abc v;
    Array abc{v.a, v.b, v.c}, d{v.d}, ab{v.a, v.b};
    // Positions missing from the shorter operand leave the longer one's items as they are: b, not
    // Or(b, 0).
    EXPECT_EQ(str(abc.or_(d)), "(Or(a, d), b, c, )");
    EXPECT_EQ(str(Array().xor_(ab)), "(a, b, )");
    EXPECT_EQ(str(d & abc), "(And(d, a), b, c, )");
    EXPECT_EQ(str(Array{v.a} + Array{v.b, v.c}), "(a, b, c, )");
    EXPECT_EQ(ab.mul(0)->size(), 0u);
    EXPECT_EQ(str(2 * ab), "(a, b, a, b, )");
    EXPECT_EQ(str(Array{v.a}.zext(2)), "(a, 0, 0, )");
    // The last item acts as the sign bit, so it is the one repeated.
    EXPECT_EQ(str(ab.sext(2)), "(a, b, b, b, )");
    EXPECT_EQ(str(~ab), "(~a, ~b, )");
    {
        // New items enter at index 0 and the overflow leaves at the high end: c, a, b splits into
        // (c, a) and (b). The shifted array comes first in the pair.
        auto [y, co] = ab.lsh(Array{v.c});
        EXPECT_EQ(str(y), "(c, a, )");
        EXPECT_EQ(str(co), "(b, )");
    }
    {
        // Here the shifted-out items come first in the pair, the reverse of lsh. The sequence a,
        // b, c splits into (a) and (b, c).
        auto [co, y] = ab.rsh(Array{v.c});
        EXPECT_EQ(str(co), "(a, )");
        EXPECT_EQ(str(y), "(b, c, )");
    }
    {
        // The vacated high position is filled with a copy of the last item, b.
        auto [co, y] = ab.arsh(1);
        EXPECT_EQ(str(co), "(a, )");
        EXPECT_EQ(str(y), "(b, b, )");
    }
    {
        auto [y, co] = ab.lsh(Array());
        EXPECT_EQ(str(y), "(a, b, )");
        EXPECT_EQ(co->size(), 0u);
        auto [co2, y2] = ab.arsh(0);
        EXPECT_EQ(co2->size(), 0u);
        EXPECT_EQ(str(y2), "(a, b, )");
    }
    // Reducing nothing gives the operator's identity: 1 for And, 0 for Or, and so 1 for Nor.
    EXPECT_EQ(Array().and_reduce(), expr_t(one()));
    EXPECT_EQ(Array().or_reduce(), expr_t(zero()));
    EXPECT_EQ(Array().nor_reduce(), expr_t(one()));
    EXPECT_EQ(Array{v.a}.or_reduce(), v.a);
    EXPECT_EQ(abc.xnor_reduce()->to_repr(), "Xnor(a, b, c)");
    EXPECT_EQ(abc.nand_reduce()->to_repr(), "Nand(a, b, c)");
    Array m{v.a & one(), v.b};
    EXPECT_EQ(str(m.simplify()), "(a, b, )");
    Context& ctx = v.ctx;
    // Variables and values pair up by position; c has no matching value and stays free.
    EXPECT_EQ(str(abc.restrict2({ctx.get_var("a"), ctx.get_var("c")}, {zero()})), "(0, b, c, )");
    EXPECT_EQ(str(abc.compose({{ctx.get_var("b"), v.d}})), "(a, d, c, )");
    EXPECT_EQ(str(v.a->plus(v.b)), "(a, b, )");
    EXPECT_EQ(str(v.a->mul(3)), "(a, a, a, )");
    EXPECT_EQ(str(*v.a + v.b), "(a, b, )");
    EXPECT_EQ(str(*v.a * 2), "(a, a, )");
    EXPECT_EQ((*v.b | v.a)->to_repr(), "Or(b, a)");
    EXPECT_EQ((*v.b & v.a)->to_repr(), "And(b, a)");
    EXPECT_EQ((*v.b ^ v.a)->to_repr(), "Xor(b, a)");
}

TEST(Array, Equivalence) {
    Abc v;
    EXPECT_FALSE(Array{v.a}.equiv(Array{v.a, v.b}));
    EXPECT_TRUE(Array().equiv(Array()));
    // Items are compared pairwise by function, not by structure, so c & c matches c.
    EXPECT_TRUE((Array{v.a | v.b, v.c}.equiv(Array{v.b | v.a, v.c & v.c})));
    EXPECT_FALSE(Array{v.a}.equiv(Array{v.b}));
    EXPECT_TRUE(v.a->equiv(v.a));
    EXPECT_FALSE(v.a->equiv(v.b));
    EXPECT_TRUE((v.a | v.b)->equiv(v.b | v.a));
    // Negating the And gives a Nand node; to_nnf then moves the complement down to the literals.
    expr_t n = (~(v.a & v.b))->to_nnf();
    EXPECT_EQ(n->to_repr(), "Or(~a, ~b)");
    EXPECT_EQ(zero()->not_(), expr_t(one()));
    EXPECT_EQ((v.a | v.b)->to_repr(), "Or(a, b)");
    EXPECT_EQ((v.b | v.a)->to_repr(), "Or(b, a)");
}

}  // namespace
