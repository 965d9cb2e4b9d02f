#pragma once
// Checked access used where an operation reads the result of another node's
// virtual operation: bare base-class nodes (and overrides from the binding)
// may answer with an empty expression, and a node's kind does not prove its
// class. An operation that needs a missing sub-result has no result itself.
#include "bxpr/expr.h"

#include <cstddef>
#include <cstdint>

namespace bxpr::detail {

// The node as an operator, or null when its kind or class is not one.
inline const Operator* as_operator(const BaseExpr& e) {
    return e.is_operator() ? dynamic_cast<const Operator*>(&e) : nullptr;
}
// The node as a literal, or null when its kind or class is not one.
inline const Literal* as_literal(const BaseExpr& e) {
    return e.is_literal() ? dynamic_cast<const Literal*>(&e) : nullptr;
}
inline bool any_null(const exprs_t& xs) {
    for (const auto& x : xs)
        if (!x) return true;
    return false;
}
// Throws std::bad_alloc before a clause expansion of `clauses` clauses of
// `width` literals each is started when its nodes could not fit into the
// machine's memory (the parity forms grow as 2^n): the allocation would fail
// anyway, but only after the process has taken all the memory there is.
void check_expansion_fits(std::uint64_t clauses, std::size_t width);

// Negation that passes an empty expression through.
inline expr_t inv(const expr_t& e) { return e ? e->invert() : expr_t{}; }

}  // namespace bxpr::detail
