#pragma once
// Free builders of expressions. Only the names ending in _s simplify.
#include <initializer_list>

#include "bxpr/expr.h"

namespace bxpr {

// N-ary builders over a vector (arguments kept in order).
expr_t or_(const exprs_t& xs);
expr_t nor(const exprs_t& xs);
expr_t and_(const exprs_t& xs);
expr_t nand(const exprs_t& xs);
expr_t xor_(const exprs_t& xs);
expr_t xnor(const exprs_t& xs);
expr_t eq(const exprs_t& xs);
expr_t neq(const exprs_t& xs);
expr_t or_s(const exprs_t& xs);
expr_t nor_s(const exprs_t& xs);
expr_t and_s(const exprs_t& xs);
expr_t nand_s(const exprs_t& xs);
expr_t xor_s(const exprs_t& xs);
expr_t xnor_s(const exprs_t& xs);
expr_t eq_s(const exprs_t& xs);
expr_t neq_s(const exprs_t& xs);

// The same over initializer lists.
expr_t or2(std::initializer_list<expr_t> xs);
expr_t nor2(std::initializer_list<expr_t> xs);
expr_t and2(std::initializer_list<expr_t> xs);
expr_t nand2(std::initializer_list<expr_t> xs);
expr_t xor2(std::initializer_list<expr_t> xs);
expr_t xnor2(std::initializer_list<expr_t> xs);
expr_t eq2(std::initializer_list<expr_t> xs);
expr_t neq2(std::initializer_list<expr_t> xs);
expr_t or_s2(std::initializer_list<expr_t> xs);
expr_t nor_s2(std::initializer_list<expr_t> xs);
expr_t and_s2(std::initializer_list<expr_t> xs);
expr_t nand_s2(std::initializer_list<expr_t> xs);
expr_t xor_s2(std::initializer_list<expr_t> xs);
expr_t xnor_s2(std::initializer_list<expr_t> xs);
expr_t eq_s2(std::initializer_list<expr_t> xs);
expr_t neq_s2(std::initializer_list<expr_t> xs);

// Fixed-arity builders (no checks, no folding).
expr_t impl(const expr_t& p, const expr_t& q);
expr_t nimpl(const expr_t& p, const expr_t& q);
expr_t ite(const expr_t& s, const expr_t& d1, const expr_t& d0);
expr_t nite(const expr_t& s, const expr_t& d1, const expr_t& d0);
expr_t impl_s(const expr_t& p, const expr_t& q);
expr_t nimpl_s(const expr_t& p, const expr_t& q);
expr_t ite_s(const expr_t& s, const expr_t& d1, const expr_t& d0);
expr_t nite_s(const expr_t& s, const expr_t& d1, const expr_t& d0);

// Two-argument operators: always a new node with a first and b second.
expr_t operator|(const expr_t& a, const expr_t& b);
expr_t operator&(const expr_t& a, const expr_t& b);
expr_t operator^(const expr_t& a, const expr_t& b);
expr_t operator~(const expr_t& e);
expr_t not_(const expr_t& e);
lit_t abs_(const lit_t& lit);

// One-hot constraints: at most one / exactly one element true.
expr_t onehot0(const exprs_t& xs);
expr_t onehot(const exprs_t& xs);
expr_t onehot0b(std::initializer_list<expr_t> xs);
expr_t onehot2(std::initializer_list<expr_t> xs);

}  // namespace bxpr
