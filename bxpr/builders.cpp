/*
 * Builds expression nodes from argument lists. The builders for lists of any length settle the
 * short lists themselves and allocate a node for the rest; negated forms invert the positive
 * result, and the _s forms simplify what the plain form built. The overloads for braced lists and
 * the operators forward to these builders, so the rules for short lists live in one place. The
 * one-hot functions at the end combine the same OR and AND builders into clauses.
 */
#include "bxpr/builders.h"

namespace bxpr {

expr_t or_(const exprs_t& xs) {
    if (xs.empty()) return Or::identity();
    // A single argument is returned as the same shared node, so callers cannot assume that the
    // result is an Or.
    if (xs.size() == 1) return xs[0];
    return std::make_shared<const Or>(false, xs);
}
expr_t and_(const exprs_t& xs) {
    if (xs.empty()) return And::identity();
    if (xs.size() == 1) return xs[0];
    return std::make_shared<const And>(false, xs);
}
expr_t xor_(const exprs_t& xs) {
    if (xs.empty()) return zero();
    if (xs.size() == 1) return xs[0];
    return std::make_shared<const Xor>(false, xs);
}
expr_t eq(const exprs_t& xs) {
    // Fewer than two arguments have nothing to differ from, so the result is one. Unlike in the
    // builders above, a single argument is not returned itself.
    if (xs.size() < 2) return one();
    return std::make_shared<const Equal>(false, xs);
}
expr_t nor(const exprs_t& xs) { return or_(xs)->invert(); }
expr_t nand(const exprs_t& xs) { return and_(xs)->invert(); }
expr_t xnor(const exprs_t& xs) { return xor_(xs)->invert(); }
// Inverts the equality of the whole list; it is not a test that the arguments differ pairwise. For
// fewer than two arguments it is the inverse of one.
expr_t neq(const exprs_t& xs) { return eq(xs)->invert(); }
expr_t or_s(const exprs_t& xs) { return or_(xs)->simplify(); }
expr_t nor_s(const exprs_t& xs) { return nor(xs)->simplify(); }
expr_t and_s(const exprs_t& xs) { return and_(xs)->simplify(); }
expr_t nand_s(const exprs_t& xs) { return nand(xs)->simplify(); }
expr_t xor_s(const exprs_t& xs) { return xor_(xs)->simplify(); }
expr_t xnor_s(const exprs_t& xs) { return xnor(xs)->simplify(); }
expr_t eq_s(const exprs_t& xs) { return eq(xs)->simplify(); }
expr_t neq_s(const exprs_t& xs) { return neq(xs)->simplify(); }

// The 2 in these names does not limit the count: a braced list of any length is copied into a
// vector and passed on.
expr_t or2(std::initializer_list<expr_t> xs) { return or_(exprs_t(xs)); }
expr_t nor2(std::initializer_list<expr_t> xs) { return nor(exprs_t(xs)); }
expr_t and2(std::initializer_list<expr_t> xs) { return and_(exprs_t(xs)); }
expr_t nand2(std::initializer_list<expr_t> xs) { return nand(exprs_t(xs)); }
expr_t xor2(std::initializer_list<expr_t> xs) { return xor_(exprs_t(xs)); }
expr_t xnor2(std::initializer_list<expr_t> xs) { return xnor(exprs_t(xs)); }
expr_t eq2(std::initializer_list<expr_t> xs) { return eq(exprs_t(xs)); }
expr_t neq2(std::initializer_list<expr_t> xs) { return neq(exprs_t(xs)); }
expr_t or_s2(std::initializer_list<expr_t> xs) { return or_s(exprs_t(xs)); }
expr_t nor_s2(std::initializer_list<expr_t> xs) { return nor_s(exprs_t(xs)); }
expr_t and_s2(std::initializer_list<expr_t> xs) { return and_s(exprs_t(xs)); }
expr_t nand_s2(std::initializer_list<expr_t> xs) { return nand_s(exprs_t(xs)); }
expr_t xor_s2(std::initializer_list<expr_t> xs) { return xor_s(exprs_t(xs)); }
expr_t xnor_s2(std::initializer_list<expr_t> xs) { return xnor_s(exprs_t(xs)); }
expr_t eq_s2(std::initializer_list<expr_t> xs) { return eq_s(exprs_t(xs)); }
expr_t neq_s2(std::initializer_list<expr_t> xs) { return neq_s(exprs_t(xs)); }

// The builders with fixed operands allocate a node whatever the operands are; constants are folded
// only if simplify() is called, as in the _s forms.
expr_t impl(const expr_t& p, const expr_t& q) { return std::make_shared<const Implies>(false, p, q); }
expr_t nimpl(const expr_t& p, const expr_t& q) { return std::make_shared<const NotImplies>(false, p, q); }
expr_t ite(const expr_t& s, const expr_t& d1, const expr_t& d0) {
    return std::make_shared<const IfThenElse>(false, s, d1, d0);
}
expr_t nite(const expr_t& s, const expr_t& d1, const expr_t& d0) {
    return std::make_shared<const NotIfThenElse>(false, s, d1, d0);
}
expr_t impl_s(const expr_t& p, const expr_t& q) { return impl(p, q)->simplify(); }
expr_t nimpl_s(const expr_t& p, const expr_t& q) { return nimpl(p, q)->simplify(); }
expr_t ite_s(const expr_t& s, const expr_t& d1, const expr_t& d0) { return ite(s, d1, d0)->simplify(); }
expr_t nite_s(const expr_t& s, const expr_t& d1, const expr_t& d0) { return nite(s, d1, d0)->simplify(); }

// Two operands always reach the allocating branch, so a | a is a new Or holding a twice, not a
// itself.
expr_t operator|(const expr_t& a, const expr_t& b) { return or_(exprs_t{a, b}); }
expr_t operator&(const expr_t& a, const expr_t& b) { return and_(exprs_t{a, b}); }
expr_t operator^(const expr_t& a, const expr_t& b) { return xor_(exprs_t{a, b}); }
expr_t operator~(const expr_t& e) { return e->invert(); }
expr_t not_(const expr_t& e) { return e->invert(); }
lit_t abs_(const lit_t& lit) { return lit->abs(); }

namespace {
// The clauses (not xi or not xj), i < j, in lexicographic order; false when an
// element has no inversion (a bare node), in which case there is no result.
bool pair_clauses(const exprs_t& xs, exprs_t& clauses) {
    const std::size_t n = xs.size();
    // Each inversion is made once and shared by all clauses that use it. With fewer than two
    // elements there are no pairs, so nothing is inverted and the function cannot fail.
    exprs_t inv(n < 2 ? 0 : n);
    for (std::size_t i = 0; i < inv.size(); ++i)
        if (!(inv[i] = xs[i]->invert())) return false;
    // Four elements give 6 pairs; the extra slot is for the clause that onehot appends.
    clauses.reserve(n < 2 ? 1 : n * (n - 1) / 2 + 1);
    // Writing i + 1 < n instead of i < n - 1 keeps an empty list from wrapping the unsigned bound.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) clauses.push_back(inv[i] | inv[j]);
    return true;
}
}  // namespace

// True when at most one element is true. For [a, b, c] it builds (~a | ~b) & (~a | ~c) & (~b |
// ~c), and any two true elements make their clause false. Fewer than two elements leave no
// clauses, so the result is the AND identity. A failed inversion yields a null expression.
expr_t onehot0(const exprs_t& xs) {
    exprs_t clauses;
    return pair_clauses(xs, clauses) ? and_(clauses) : expr_t{};
}
expr_t onehot(const exprs_t& xs) {
    exprs_t clauses;
    if (!pair_clauses(xs, clauses)) return {};
    // The pair clauses allow no element to be true; this clause demands at least one. For a single
    // element it is the only clause, so the element itself is returned, and for an empty list the
    // result is the OR identity.
    clauses.push_back(or_(xs));
    return and_(clauses);
}
expr_t onehot0b(std::initializer_list<expr_t> xs) { return onehot0(exprs_t(xs)); }
expr_t onehot2(std::initializer_list<expr_t> xs) { return onehot(exprs_t(xs)); }

}  // namespace bxpr
