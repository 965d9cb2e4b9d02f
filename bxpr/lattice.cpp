// Lattice form (Or, And and negation only) and binary form (two-argument operators).
#include "bxpr/builders.h"
#include "bxpr/checked.h"

namespace bxpr {

using detail::any_null;
using detail::inv;

namespace {
expr_t latop(const expr_t& e) { return e->to_latop(); }
expr_t binop(const expr_t& e) { return e->to_binop(); }
}  // namespace

// ---- to_latop ---------------------------------------------------------------

expr_t LatticeOperator::to_latop() const { return transform(latop); }
// Converts the inverted operator and negates the result, so the negation ends up outside the
// converted form. A missing twin is handed to `inv` as null instead of being dereferenced.
expr_t NegativeOperator::to_latop() const {
    expr_t twin = invert();
    return inv(twin ? twin->to_latop() : twin);
}

expr_t Xor::to_latop() const {
    const std::size_t n = args.size();
    if (n == 0) return zero();
    if (n == 1) return args[0]->to_latop();
    if (n == 2) {
        expr_t a = args[0]->to_latop();
        expr_t b = args[1]->to_latop();
        expr_t na = inv(a), nb = inv(b);
        // Tested before building, so that no null operand reaches `and_` or `or_`.
        if (!na || !nb) return {};
        return or_(exprs_t{and_(exprs_t{na, b}), and_(exprs_t{a, nb})});
    }
    // Splitting in halves keeps the nesting depth logarithmic: 5 arguments become 2 and 3, and the
    // 3 become 1 and 2. The halves are still Xor forms here; converting the joined pair converts
    // them too.
    const std::size_t h = n / 2;
    expr_t l = xor_(exprs_t(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(h)));
    expr_t r = xor_(exprs_t(args.begin() + static_cast<std::ptrdiff_t>(h), args.end()));
    return (l ^ r)->to_latop();
}

// All arguments are equal when all are false or all are true, which gives one And over the
// inversions and one over the arguments themselves.
expr_t Equal::to_latop() const {
    exprs_t conv, negs;
    conv.reserve(args.size());
    negs.reserve(args.size());
    for (const auto& a : args) conv.push_back(a->to_latop());
    for (const auto& c : conv) negs.push_back(inv(c));
    if (any_null(negs)) return {};
    return or_(exprs_t{and_(negs), and_(conv)});
}

// p implies q is rewritten as ~p | q. p itself is not tested, only its inversion, because only
// that enters the result.
expr_t Implies::to_latop() const {
    expr_t p = args[0]->to_latop();
    expr_t q = args[1]->to_latop();
    expr_t np = inv(p);
    if (!np || !q) return {};
    return or_(exprs_t{np, q});
}

expr_t IfThenElse::to_latop() const {
    expr_t s = args[0]->to_latop();
    expr_t d1 = args[1]->to_latop();
    expr_t d0 = args[2]->to_latop();
    expr_t ns = inv(s);
    if (!ns || !d1 || !d0) return {};
    // With s true the second term vanishes and d1 remains; with s false the first vanishes and d0
    // remains.
    return or_(exprs_t{and_(exprs_t{s, d1}), and_(exprs_t{ns, d0})});
}

// ---- to_binop ---------------------------------------------------------------

expr_t NegativeOperator::to_binop() const {
    expr_t twin = invert();
    return inv(twin ? twin->to_binop() : twin);
}

namespace {
// Splits an n-ary Or, And or Xor into a balanced tree of two-argument nodes.
expr_t split_binop(const Operator& node, expr_t (*build)(const exprs_t&), const expr_t& identity,
                   expr_t (*pair)(const expr_t&, const expr_t&)) {
    // The cases for 0, 1 and 2 arguments end the recursion, since each half of a longer list is
    // strictly shorter. `build` makes the n-ary halves and `pair` joins them once converted, so
    // both must stand for the same operator as `node`.
    const std::size_t n = node.args.size();
    if (n == 0) return identity;
    if (n == 1) return node.args[0]->to_binop();
    if (n == 2) return node.transform(binop);
    const std::size_t h = n / 2;
    expr_t l = build(exprs_t(node.args.begin(), node.args.begin() + static_cast<std::ptrdiff_t>(h)));
    expr_t r = build(exprs_t(node.args.begin() + static_cast<std::ptrdiff_t>(h), node.args.end()));
    expr_t rb = r->to_binop();
    expr_t lb = l->to_binop();
    if (!lb || !rb) return {};
    return pair(lb, rb);
}
expr_t pair_or(const expr_t& a, const expr_t& b) { return a | b; }
expr_t pair_and(const expr_t& a, const expr_t& b) { return a & b; }
expr_t pair_xor(const expr_t& a, const expr_t& b) { return a ^ b; }
}  // namespace

expr_t Or::to_binop() const { return split_binop(*this, or_, zero(), pair_or); }
expr_t And::to_binop() const { return split_binop(*this, and_, one(), pair_and); }
expr_t Xor::to_binop() const { return split_binop(*this, xor_, zero(), pair_xor); }

expr_t Equal::to_binop() const {
    const std::size_t n = args.size();
    // Fewer than two arguments have nothing to differ from, so equality holds.
    if (n < 2) return one();
    if (n == 2) return transform(binop);
    exprs_t conv;
    conv.reserve(n);
    // Each argument is converted once and the result is shared by all pairs it takes part in.
    for (const auto& a : args) conv.push_back(a->to_binop());
    if (any_null(conv)) return {};
    exprs_t pairs;
    // One equality per unordered pair: 4 arguments give 4 * 3 / 2 = 6. The size is quadratic in
    // the argument count.
    pairs.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) pairs.push_back(eq(exprs_t{conv[i], conv[j]}));
    return and_(pairs);
}

// No splitting is needed: the operator is kept and only its operands are converted.
expr_t Implies::to_binop() const { return transform(binop); }
expr_t IfThenElse::to_binop() const { return transform(binop); }

}  // namespace bxpr
