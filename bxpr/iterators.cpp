/*
 * Walks bit patterns and the distinct nodes of an expression. A binary counter with one extra bit
 * as end marker drives the iterators over assignments and terms, and those over domains and
 * cofactors sit on the assignment iterator. Each `next` advances the wrapped iterator first and
 * then rebuilds its own value from the new bits. The node walk is independent of the counter and
 * keeps its own stack and state map; `support` runs it to gather variables, and `degree` counts
 * them.
 */
#include "bxpr/iterators.h"

#include "bxpr/checked.h"

#include <stdexcept>

namespace bxpr {

// The only bit is the end marker, already set, so this equals a finished iterator of any width.
space_iter::space_iter() : n(0), counter(1, true) {}
namespace {
std::uint64_t checked_width(std::uint64_t nvars) {
    if (nvars >= std::vector<bool>().max_size()) throw std::length_error("bxpr::space_iter: width too large");
    return nvars;
}
}  // namespace

space_iter::space_iter(std::uint64_t nvars) : n(checked_width(nvars)), counter(nvars + 1, false) {}

// Binary increment: a bit that turns 0 carries on, a bit that turns 1 stops. For n = 2 the
// patterns, bit 0 first, run 00, 10, 01, 11; the next carry sets bit 2, the end marker.
void space_iter::next() {
    for (std::uint64_t i = 0;; ++i) {
        counter[i] = !counter[i];
        if (counter[i] || i == n) return;
    }
}

bool space_iter::parity() const {
    bool p = false;
    for (std::uint64_t i = 0; i < n; ++i) p ^= counter[i];
    return p;
}

points_iter::points_iter(const vars_t& vs) : it(vs.size()), vars(vs) { fill(); }

void points_iter::fill() {
    point.clear();
    const auto& bits = it.get_value();
    for (std::size_t j = 0; j < vars.size(); ++j) point.emplace(vars[j], bits[j] ? one() : zero());
}

void points_iter::next() {
    it.next();
    fill();
}

terms_iter::terms_iter(const vars_t& vs) : terms_iter(exprs_t(vs.begin(), vs.end())) {}
terms_iter::terms_iter(const exprs_t& xs) : it(xs.size()), lits(xs) { fill(); }

void terms_iter::fill() {
    term.clear();
    const auto& bits = it.get_value();
    for (std::size_t j = 0; j < lits.size(); ++j) term.push_back(bits[j] ? lits[j] : detail::inv(lits[j]));
}

void terms_iter::next() {
    it.next();
    fill();
}

domain_iter::domain_iter(const expr_t& e) : s(e->support()), pit(vars_t(s.begin(), s.end())) {}

cf_iter::cf_iter(const expr_t& e, const vars_t& vs) : f(e), pit(vs), cf(e->restrict_(pit.get_value())) {}

void cf_iter::next() {
    pit.next();
    cf = f ? f->restrict_(pit.get_value()) : f;
}

dfs_iter::dfs_iter(const expr_t& e) {
    stack.push_back(e);
    state[e] = 0;
    next();
}

void dfs_iter::next() {
    while (!stack.empty()) {
        const expr_t t = stack.back();
        // The reference stays valid across the `emplace` calls below, since std::map never moves
        // its nodes.
        int& st = state[t];
        const Operator* o = detail::as_operator(*t);
        if (st == 0 && !o) {
            st = 2;
            stack.pop_back();
            current = t;
            return;
        }
        if (st == 0) {
            st = 1;
            const auto& args = o->args;
            // Reverse order puts the first argument on top, so it is finished first; `emplace`
            // leaves the state of a known node alone.
            for (auto it = args.rbegin(); it != args.rend(); ++it) {
                stack.push_back(*it);
                state.emplace(*it, 0);
            }
            continue;
        }
        if (st == 1) {
            st = 2;
            stack.pop_back();
            current = t;
            return;
        }
        // A shared node can be stacked once per parent; copies met after it finished are dropped
        // here.
        stack.pop_back();
    }
    current.reset();
}

// ---- support and cofactors --------------------------------------------------

var_set_t BaseExpr::support() const {
    var_set_t s;
    for (dfs_iter it(shared_from_this()), end; it != end; it.next()) it.get_value()->insert_support_var(s);
    return s;
}

std::uint32_t BaseExpr::degree() const { return static_cast<std::uint32_t>(support().size()); }

}  // namespace bxpr
