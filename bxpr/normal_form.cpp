// Exact conjunctive and disjunctive normal forms.
#include "bxpr/normal_form.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bxpr/builders.h"
#include "bxpr/checked.h"

namespace bxpr {

// Separate for each thread, so a poll set on one thread does not affect conversions on another.
// While it is null, conversions run without interruption.
thread_local bool (*conversion_poll)() = nullptr;

// Counts work units across calls and asks the poll once at least 4096 have gathered. The count
// outlives a single conversion, and one large `work` still causes just one poll. It is reset
// before the poll, so a throw leaves it at zero for the next conversion.
void conversion_step(std::size_t work) {
    thread_local std::size_t steps = 0;
    steps += work;
    if (steps < 4096) return;
    steps = 0;
    if (conversion_poll && conversion_poll()) throw interrupted();
}

// Orders by context address, then by id as an unsigned number, so a negative id would sort after
// the others. Addresses vary between runs, so the order across contexts does too.
bool lit_order::operator()(const lit_t& a, const lit_t& b) const {
    const auto ca = reinterpret_cast<std::uintptr_t>(a->ctx);
    const auto cb = reinterpret_cast<std::uintptr_t>(b->ctx);
    if (ca != cb) return ca < cb;
    return static_cast<std::uint32_t>(a->id) < static_cast<std::uint32_t>(b->id);
}

// Yields one set per argument, in argument order: a literal becomes a set of one, an operator
// gives its direct literals with duplicates merged. Arguments nested deeper are not descended
// into, so the node should already be in two-level form.
set_list_t literal_sets(const Operator& op) {
    set_list_t out;
    out.reserve(op.args.size());
    for (const auto& a : op.args) {
        lit_set_t s;
        if (detail::as_literal(*a)) {
            s.insert(std::static_pointer_cast<const Literal>(a));
        } else if (const Operator* o = detail::as_operator(*a)) {
            for (const auto& b : o->args)
                if (detail::as_literal(*b)) s.insert(std::static_pointer_cast<const Literal>(b));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Bit 0 of the answer means a lies inside b, bit 1 that b lies inside a; 3 means equal and 0
// neither. Both sets are walked in step and must be sorted by `lit_order`. For a = {x}, b = {x, y}
// the leftover y clears bit 1, giving 1.
unsigned compare_sets(const lit_set_t& a, const lit_set_t& b) {
    unsigned bits = 3;
    lit_order less;
    auto ia = a.begin(), ib = b.begin();
    while (ia != a.end() && ib != b.end()) {
        // Compares pointers, so one literal must be the same object in both sets to count as
        // shared.
        if (*ia == *ib) {
            ++ia;
            ++ib;
        } else if (less(*ia, *ib)) {
            bits &= ~1u;
            ++ia;
        } else {
            bits &= ~2u;
            ++ib;
        }
    }
    if (ia != a.end()) bits &= ~1u;
    if (ib != b.end()) bits &= ~2u;
    return bits;
}

namespace {
// One bit per literal (by context and id, as lit_order tells literals apart):
// a set can lie inside another only when its bits do.
std::uint64_t signature(const lit_set_t& s) {
    std::uint64_t bits = 0;
    for (const lit_t& l : s) {
        const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(l->ctx)) ^
                                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(l->id)) * 0x9E3779B97F4A7C15ULL);
        // The shift keeps the top six bits of the product, a bit index from 0 to 63. Two literals
        // may share a bit, which only costs a needless full comparison.
        bits |= std::uint64_t{1} << ((key * 0xBF58476D1CE4E5B9ULL) >> 58);
    }
    return bits;
}
}  // namespace

// Removes every set that contains another one, as x | (x & y) equals x and x & (x | y) equals x.
// Of equal sets the first stays, and survivors keep their order: {a}, {a, b}, {a} becomes {a}.
set_list_t absorb(const set_list_t& sets) {
    const std::size_t n = sets.size();
    if (n < 2) return sets;
    std::vector<char> keep(n, 1);
    std::vector<std::uint64_t> sig(n);
    for (std::size_t i = 0; i < n; ++i) sig[i] = signature(sets[i]);
    bool dropped = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!keep[i]) continue;
        conversion_step(n - i);
        for (std::size_t j = i + 1; j < n; ++j) {
            // Neither set can hold the other: compare_sets would answer 0.
            const bool i_in_j = (sig[i] & ~sig[j]) == 0 && sets[i].size() <= sets[j].size();
            const bool j_in_i = (sig[j] & ~sig[i]) == 0 && sets[j].size() <= sets[i].size();
            if (!i_in_j && !j_in_i) continue;
            const unsigned bits = compare_sets(sets[i], sets[j]);
            // Tested first, so that with equal sets (answer 3) j goes and i stays; testing bit 1
            // first would keep the later one.
            if (bits & 1u) {
                keep[j] = 0;
                dropped = true;
            } else if (bits & 2u) {
                keep[i] = 0;
                dropped = true;
                // Sets that i already removed stay removed: they contain i, which contains j.
                break;
            }
        }
    }
    if (!dropped) return sets;
    set_list_t out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(sets[i]);
    return out;
}

// Multiplies out the sets by picking one literal from each. {a, b} and {~a, c} give {a, c}, {b,
// ~a} and {b, c}. An empty input set leaves nothing to pick, so the result is then empty.
set_list_t product(const set_list_t& sets) {
    // Starts with one empty set, the neutral element; starting with no sets would make every
    // product empty.
    set_list_t cur(1);
    for (const auto& s : sets) {
        set_list_t next;
        for (const auto& r : cur)
            for (const auto& x : s) {
                conversion_step(r.size() + 1);
                expr_t nx = x->invert();
                // A set with both x and ~x is a false term or a true clause, so it adds nothing
                // and is skipped.
                if (nx && detail::as_literal(*nx) && r.count(std::static_pointer_cast<const Literal>(nx))) continue;
                lit_set_t t = r;
                t.insert(x);
                next.push_back(std::move(t));
            }
        // Absorbing after each factor keeps the intermediate list from growing with sets that
        // would be dropped anyway.
        cur = absorb(next);
    }
    return cur;
}

namespace {

using detail::any_null;
using detail::as_operator;
using detail::inv;

// Null passes through, so a builder without a result can be wrapped directly.
expr_t cnf_of(const expr_t& e) { return e ? e->to_cnf() : e; }
expr_t dnf_of(const expr_t& e) { return e ? e->to_dnf() : e; }
// Builders that have no result when an element has none.
expr_t or_n(const exprs_t& xs) { return any_null(xs) ? expr_t{} : or_(xs); }
expr_t and_n(const exprs_t& xs) { return any_null(xs) ? expr_t{} : and_(xs); }

// Pre: node is an Or or And; `arg_conv` converts each argument.
// Post: an equivalent simplified CNF (inner or_, outer and_) or DNF (inner and_, outer or_).
expr_t lattice_form(const Operator& node, bool args_to_cnf, bool do_product, bool cnf) {
    // For a | (b & c) to CNF the arguments are taken as DNF, giving the sets {a} and {b, c}; the
    // product {a, b}, {a, c} then becomes (a | b) & (a | c).
    expr_t t = node.transform([&](const expr_t& a) { return args_to_cnf ? a->to_cnf() : a->to_dnf(); });
    expr_t s = t ? t->simplify() : t;
    // Simplifying may leave a constant or a literal, which is already in both forms.
    if (!s || s->is_atom()) return s;
    const Operator* so = as_operator(*s);
    if (!so) return {};
    if (so->is_clause()) return s;
    set_list_t sets = absorb(literal_sets(*so));
    if (do_product) sets = product(sets);
    exprs_t parts;
    parts.reserve(sets.size());
    for (const auto& set : sets) {
        exprs_t lits(set.begin(), set.end());
        parts.push_back((cnf ? or_(lits) : and_(lits))->simplify());
    }
    return (cnf ? and_(parts) : or_(parts))->simplify();
}

exprs_t negs(const exprs_t& xs) {
    exprs_t out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(inv(x));
    return out;
}

// Clauses (cnf) or terms (dnf) of the parity function of xs.
expr_t parity_form(const exprs_t& xs, bool cnf) {
    const std::size_t n = xs.size();
    // Must come before the shifts below, since shifting a 64-bit value by 64 is undefined.
    if (n >= 64) throw std::length_error("bxpr::Xor: too many arguments for an exact normal form");
    // Half of the 2^n points become a clause (or a term) of n literals.
    detail::check_expansion_fits(std::uint64_t{1} << (n ? n - 1 : 0), n);
    const exprs_t nx = negs(xs);
    if (any_null(nx)) return {};
    exprs_t parts;
    const std::uint64_t count = std::uint64_t{1} << n;
    for (std::uint64_t k = 0; k < count; ++k) {
        conversion_step(n);
        const bool odd = __builtin_popcountll(k) & 1;
        // Clauses come from the even points, terms from the odd ones. For two arguments the
        // clauses are x0 | x1 (k = 0) and ~x0 | ~x1 (k = 3), the terms x0 & ~x1 (k = 1) and ~x0 &
        // x1 (k = 2).
        if (cnf == odd) continue;
        exprs_t lits;
        lits.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const bool bit = (k >> i) & 1;
            // Clauses exclude the even point (bit 0 -> x, bit 1 -> ~x); terms select the odd one.
            lits.push_back((bit != cnf) ? xs[i] : nx[i]);
        }
        parts.push_back(cnf ? or_(lits) : and_(lits));
    }
    return cnf ? and_(parts) : or_(parts);
}

// With `outer_and` each pair gives two clauses that together force it equal; otherwise two terms,
// either of which makes it differ. Three arguments give 3 pairs and 6 parts.
expr_t pair_form(const exprs_t& xs, bool outer_and) {
    const exprs_t nx = negs(xs);
    if (any_null(nx)) return {};
    exprs_t parts;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = i + 1; j < xs.size(); ++j) {
            if (outer_and) {
                parts.push_back(or_(exprs_t{nx[i], xs[j]}));
                parts.push_back(or_(exprs_t{xs[i], nx[j]}));
            } else {
                parts.push_back(and_(exprs_t{nx[i], xs[j]}));
                parts.push_back(and_(exprs_t{xs[i], nx[j]}));
            }
        }
    return outer_and ? and_(parts) : or_(parts);
}

}  // namespace

// When the outer operator already matches the target form, the converted arguments are just
// joined. In the two mixed cases, Or to CNF and And to DNF, they are converted to the opposite
// form and multiplied out, which can grow exponentially.
expr_t And::to_cnf() const { return lattice_form(*this, true, false, true); }
expr_t Or::to_cnf() const { return lattice_form(*this, false, true, true); }
expr_t Or::to_dnf() const { return lattice_form(*this, false, false, false); }
expr_t And::to_dnf() const { return lattice_form(*this, true, true, false); }

expr_t Nor::to_cnf() const { return cnf_of(to_posop()); }
expr_t Nor::to_dnf() const { return dnf_of(to_posop()); }
expr_t Nand::to_cnf() const { return cnf_of(to_posop()); }
expr_t Nand::to_dnf() const { return dnf_of(to_posop()); }
expr_t Xnor::to_cnf() const { return cnf_of(to_posop()); }
expr_t Xnor::to_dnf() const { return dnf_of(to_posop()); }

// The arguments may be whole expressions, so the parity clauses are converted once more to flatten
// them.
expr_t Xor::to_cnf() const { return cnf_of(parity_form(args, true)); }
expr_t Xor::to_dnf() const { return dnf_of(parity_form(args, false)); }

expr_t Equal::to_cnf() const { return cnf_of(pair_form(args, true)); }
// Two terms suffice, all false or all true, so no pairs are needed.
expr_t Equal::to_dnf() const {
    exprs_t n = negs(args);
    return any_null(n) ? expr_t{} : dnf_of(or_(exprs_t{and_(n), and_(args)}));
}
// At least one argument is false and at least one is true.
expr_t Unequal::to_cnf() const {
    exprs_t n = negs(args);
    return any_null(n) ? expr_t{} : cnf_of(and_(exprs_t{or_(n), or_(args)}));
}
expr_t Unequal::to_dnf() const { return dnf_of(pair_form(args, false)); }

// ~p | q serves both forms; `or_n` yields null when the inversion has no result.
expr_t Implies::to_cnf() const { return cnf_of(or_n(exprs_t{inv(args[0]), args[1]})); }
expr_t Implies::to_dnf() const { return dnf_of(or_n(exprs_t{inv(args[0]), args[1]})); }
expr_t NotImplies::to_cnf() const { return cnf_of(and_n(exprs_t{args[0], inv(args[1])})); }
expr_t NotImplies::to_dnf() const { return dnf_of(and_n(exprs_t{args[0], inv(args[1])})); }

expr_t IfThenElse::to_cnf() const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t ns = inv(s);
    if (!ns) return {};
    // With s true the second clause holds and the first reduces to d1; with s false it is d0.
    return cnf_of(and_(exprs_t{or_(exprs_t{ns, d1}), or_(exprs_t{s, d0})}));
}
expr_t IfThenElse::to_dnf() const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t ns = inv(s);
    if (!ns) return {};
    return dnf_of(or_(exprs_t{and_(exprs_t{s, d1}), and_(exprs_t{ns, d0})}));
}
// Negating a choice keeps the selector and inverts both branches, so s is used as in IfThenElse
// while d1 and d0 appear only inverted.
expr_t NotIfThenElse::to_cnf() const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t ns = inv(s), n1 = inv(d1), n0 = inv(d0);
    if (!ns || !n1 || !n0) return {};
    return cnf_of(and_(exprs_t{or_(exprs_t{ns, n1}), or_(exprs_t{s, n0})}));
}
expr_t NotIfThenElse::to_dnf() const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t ns = inv(s), n1 = inv(d1), n0 = inv(d0);
    if (!ns || !n1 || !n0) return {};
    return dnf_of(or_(exprs_t{and_(exprs_t{s, n1}), and_(exprs_t{ns, n0})}));
}

}  // namespace bxpr
