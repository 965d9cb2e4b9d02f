#pragma once
// Checked access used where an operation reads the result of another node's
// virtual operation: bare base-class nodes (and overrides from the binding)
// may answer with an empty expression, and a node's kind does not prove its
// class. An operation that needs a missing sub-result has no result itself.
#include "bxpr/expr.h"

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
// Negation that passes an empty expression through.
inline expr_t inv(const expr_t& e) { return e ? e->invert() : expr_t{}; }

}  // namespace bxpr::detail
