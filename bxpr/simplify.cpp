// Simplification: constant folding, flattening and complementary arguments.
#include <algorithm>
#include <optional>

#include "bxpr/argset.h"
#include "bxpr/builders.h"
#include "bxpr/checked.h"

namespace bxpr {

using detail::as_operator;

namespace {
expr_t simplified(const expr_t& a) { return a ? a->simplify() : a; }
bool contains(const exprs_t& xs, const expr_t& x) { return std::find(xs.begin(), xs.end(), x) != xs.end(); }
// Only literals are compared, by node address. A complementary pair of larger subexpressions is
// not detected here.
bool has_complement(const exprs_t& xs, const expr_t& x) {
    if (!x->is_literal()) return false;
    expr_t nx = x->invert();
    return nx && contains(xs, nx);
}

// States shared by the Xor and Equal argument sets.
enum unknown_state : std::int32_t { open = 0, logical_seen = 1, illogical_seen = 2, no_result = 3 };

// Folds x into the shared states; true when x was consumed (a missing argument,
// an unknown constant, or anything after an unknown was seen).
bool fold_unknown(std::int32_t& state, const expr_t& x) {
    // The order of the tests gives the ranking: a missing argument outranks Illogical, which
    // outranks Logical. The state can only rise, so X followed by ? ends as ?, and ? followed by X
    // stays ?.
    if (state == no_result) return true;
    if (!x) {
        state = no_result;
        return true;
    }
    if (state == illogical_seen) return true;
    if (x->kind == BaseExpr::ILL) {
        state = illogical_seen;
        return true;
    }
    if (state == logical_seen) return true;
    if (x->kind == BaseExpr::LOG) {
        state = logical_seen;
        return true;
    }
    return false;
}

// The result fixed by the shared states, or nothing while the set is open.
std::optional<expr_t> unknown_result(std::int32_t state) {
    if (state == logical_seen) return expr_t(logical());
    if (state == illogical_seen) return expr_t(illogical());
    // This is a present optional holding an empty expression: the result is settled as "none". It
    // differs from nullopt, which tells the caller to go on and build one.
    if (state == no_result) return expr_t{};
    return std::nullopt;
}
}  // namespace

// ---- Or / And ---------------------------------------------------------------

void LatticeArgSet::insert(const expr_t& x) {
    // States: 0 nothing kept, 1 arguments kept, 2 Logical seen, 3 dominator reached, 4 Illogical
    // seen, 5 argument missing. The state never falls. The null test comes before the return for
    // state 4, so a missing argument overrides even Illogical.
    if (state == 5) return;
    if (!x) {
        state = 5;
        return;
    }
    const std::int32_t k = x->kind;
    const Operator* nested = k == kind ? as_operator(*x) : nullptr;
    if (state == 4) return;
    // Once dominated, the set still looks for Illogical, also inside nested operators of the same
    // kind: Or(1, X) is 1 but Or(1, ?) is ?.
    if (state == 3) {
        if (k == BaseExpr::ILL) {
            state = 4;
        } else if (nested) {
            for (const auto& a : nested->args) insert(a);
        }
        return;
    }
    if (k == BaseExpr::ILL) {
        state = 4;
    } else if (k == dominator->kind) {
        // The dominator test precedes the Logical one, and state 2 still gathers arguments. Both
        // matter for Or(X, a, ~a), which must reach 1 through the complementary pair instead of
        // stopping at X.
        state = 3;
    } else if (has_complement(args, x)) {
        state = 3;
    } else if (k == BaseExpr::LOG && state < 2) {
        state = 2;
    } else if (nested) {
        // Flattens an operator of the same kind: Or(a, Or(b, c)) collects a, b, c. Going through
        // insert applies the complement and constant rules to the inner arguments as well.
        for (const auto& a : nested->args) insert(a);
    } else if (k == identity->kind) {
        // dropped
    } else {
        // Equal arguments are not merged here; a repeated one is kept twice.
        args.push_back(x);
        if (state == 0) state = 1;
    }
}

expr_t LatticeArgSet::reduce() {
    switch (state) {
        // State 0 means there were no arguments or only identities, so an empty Or gives 0 and an
        // empty And gives 1.
        case 0: return identity;
        case 1: return args.size() == 1 ? args[0] : to_op();
        case 2: return logical();
        case 3: return dominator;
        case 4: return illogical();
        default: return {};
    }
}

OrArgSet::OrArgSet(const exprs_t& in) : LatticeArgSet(BaseExpr::OR, Or::identity(), Or::dominator()) {
    for (const auto& a : in) insert(simplified(a));
}
expr_t OrArgSet::to_op() { return std::make_shared<const Or>(true, args); }

AndArgSet::AndArgSet(const exprs_t& in) : LatticeArgSet(BaseExpr::AND, And::identity(), And::dominator()) {
    for (const auto& a : in) insert(simplified(a));
}
expr_t AndArgSet::to_op() { return std::make_shared<const And>(true, args); }

expr_t Or::_simplify() const { return OrArgSet(args).reduce(); }
expr_t And::_simplify() const { return AndArgSet(args).reduce(); }

// ---- Xor --------------------------------------------------------------------

void XorArgSet::insert(const expr_t& x) {
    // Keeps the Xor of everything inserted as `args` plus a parity flag; reduce inverts the result
    // when parity is false. Starting from true, Xor(a, ~a, b) stores a, then drops it and flips
    // parity, then stores b, giving ~b.
    if (fold_unknown(state, x)) return;
    const std::int32_t k = x->kind;
    const Operator* nested = (k == BaseExpr::XOR || k == BaseExpr::XNOR) ? as_operator(*x) : nullptr;
    if (k == BaseExpr::ZERO || k == BaseExpr::ONE) {
        if (k == BaseExpr::ONE) parity = !parity;
    } else if (auto it = std::find(args.begin(), args.end(), x); it != args.end()) {
        // x ^ x is 0, so an equal pair vanishes without touching parity.
        args.erase(it);
    } else if (x->is_literal() && contains(args, x->invert())) {
        // a ^ ~a is 1, so the pair vanishes but the result is inverted.
        args.erase(std::find(args.begin(), args.end(), x->invert()));
        parity = !parity;
    } else if (nested && k == BaseExpr::XOR) {
        for (const auto& a : nested->args) insert(a);
    } else if (nested) {
        // A nested Xnor is the complement of the Xor of its arguments: they are merged as for Xor,
        // with one extra inversion.
        for (const auto& a : nested->args) insert(a);
        parity = !parity;
    } else {
        args.push_back(x);
    }
}

expr_t XorArgSet::to_op() { return std::make_shared<const Xor>(true, args); }

expr_t XorArgSet::reduce() {
    if (auto r = unknown_result(state)) return *r;
    // If everything cancelled, the remaining value is 0, or 1 after an odd number of inversions.
    expr_t y = args.empty() ? expr_t(zero()) : args.size() == 1 ? args[0] : to_op();
    return parity ? y : detail::inv(y);
}

expr_t Xor::_simplify() const {
    XorArgSet s;
    for (const auto& a : args) s.insert(simplified(a));
    return s.reduce();
}

// ---- Equal ------------------------------------------------------------------

EqArgSet::EqArgSet(const exprs_t& in) {
    for (const auto& a : in) insert(simplified(a));
}

void EqArgSet::insert(const expr_t& x) {
    // Constants are kept as two flags instead of arguments, so repeated zeros or ones count once.
    // Once both flags are set the arguments no longer matter and are cleared.
    if (fold_unknown(state, x)) return;
    const std::int32_t k = x->kind;
    if (k == BaseExpr::ZERO) {
        has_zero = true;
        if (has_one) args.clear();
    } else if (k == BaseExpr::ONE) {
        has_one = true;
        if (has_zero) args.clear();
    } else if (has_complement(args, x)) {
        // Of a literal and its complement one is 0 and the other 1 under any assignment, which is
        // the same as having seen both constants.
        has_zero = has_one = true;
        args.clear();
    } else {
        args.push_back(x);
    }
}

expr_t EqArgSet::to_op() { return std::make_shared<const Equal>(true, args); }

expr_t EqArgSet::reduce() {
    if (auto r = unknown_result(state)) return *r;
    if (has_zero && has_one) return zero();
    // Fewer than two distinct values to compare means equality holds trivially: Equal(a) and
    // Equal(0, 0) are both 1.
    if (args.size() + (has_zero ? 1 : 0) + (has_one ? 1 : 0) <= 1) return one();
    // Equality with a constant forces every argument: Equal(0, a, b) is Nor(a, b), and Equal(1, a,
    // b) is And(a, b).
    if (has_zero) return nor_s(args);
    if (has_one) return and_s(args);
    return to_op();
}

expr_t Equal::_simplify() const { return EqArgSet(args).reduce(); }

// ---- Implies / IfThenElse ---------------------------------------------------

expr_t Implies::_simplify() const {
    expr_t p = args[0]->simplify();
    expr_t q = args[1]->simplify();
    if (!p || !q) return {};
    const auto pk = p->kind, qk = q->kind;
    // The order sets the precedence: Illogical wins over everything, while a 0 premise or a 1
    // conclusion decides before Logical is considered, so 0 => X is 1.
    if (pk == ILL || qk == ILL) return illogical();
    if (pk == ZERO || qk == ONE) return one();
    if (pk == ONE) return q;
    if (qk == ZERO) return detail::inv(p);
    if (pk == LOG || qk == LOG) return logical();
    if (p == q) return one();
    // With p = ~q the implication is q | q, hence q.
    if (p->is_literal() && q->is_literal() && p == q->invert()) return q;
    return std::make_shared<const Implies>(true, p, q);
}

expr_t IfThenElse::_simplify() const {
    expr_t s = args[0]->simplify();
    expr_t d1 = args[1]->simplify();
    expr_t d0 = args[2]->simplify();
    if (!s || !d1 || !d0) return {};
    const auto sk = s->kind, k1 = d1->kind, k0 = d0->kind;
    if (sk == ILL || k1 == ILL || k0 == ILL) return illogical();
    if (sk == ZERO) return d0;
    if (sk == ONE) return d1;
    // With d1 = 0 the choice reduces to ~s & d0; the constant values of d0 are handled first. The
    // branches below treat the other constant inputs in the same way.
    if (k1 == ZERO) {
        if (k0 == ZERO) return zero();
        if (k0 == ONE) return detail::inv(s);
        // Checks that the inverse exists before it becomes an argument of and_s.
        if (!detail::inv(s)) return {};
        return and_s(exprs_t{s->invert(), d0});
    }
    if (k1 == ONE) {
        if (k0 == ZERO) return s;
        if (k0 == ONE) return one();
        return or_s(exprs_t{s, d0});
    }
    if (k0 == ZERO) return and_s(exprs_t{s, d1});
    if (k0 == ONE) {
        if (!detail::inv(s)) return {};
        return or_s(exprs_t{s->invert(), d1});
    }
    if (k1 == LOG || k0 == LOG) return logical();
    // Equal branches make the selector irrelevant, so this precedes the Logical selector test: a
    // selector of X over a and a still gives a.
    if (d1 == d0) return d1;
    if (sk == LOG) return logical();
    // When the selector is itself a branch, s ? s : d0 is s | d0, and s ? d1 : s is s & d1.
    if (s == d1) return or_s(exprs_t{s, d0});
    if (s == d0) return and_s(exprs_t{s, d1});
    return std::make_shared<const IfThenElse>(true, s, d1, d0);
}

// ---- negative operators -----------------------------------------------------

expr_t NegativeOperator::_simplify() const {
    // Simplifies the complement and inverts the outcome, so the folding rules need to exist only
    // for the positive operators.
    expr_t twin = invert();
    expr_t s = twin ? twin->simplify() : twin;
    return detail::inv(s);
}

}  // namespace bxpr
