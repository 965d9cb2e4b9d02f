/*
 * Gives tests a reference meaning for expressions. eval walks the node tree recursively, point_of
 * turns an integer into an assignment, and table joins the two to record a value for each of the
 * 2^n points. Fixture registers its names in a fresh context, so a variable's position in vars
 * matches its index in the assignment. Gen draws from such a list, so its expressions can be
 * passed to table with the same n, and its output follows from the seed and the sequence of draws.
 */
#pragma once
// Test helpers: an evaluator independent of the library's transformations,
// truth tables, and a random expression generator.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bxpr/builders.h"
#include "bxpr/context.h"
#include "bxpr/expr.h"

namespace bxpr_test {

using namespace bxpr;

// Assignment indexed by variable index (literal id >> 1) of one context.
using assign_t = std::vector<bool>;

// Ids come in pairs, complement 2i and variable 2i+1, so ids 4 and 5 both read x[2]. An assignment
// that is too short throws std::out_of_range through at().
inline bool eval(const expr_t& e, const assign_t& x) {
    switch (e->kind) {
        case BaseExpr::ZERO: return false;
        case BaseExpr::ONE: return true;
        case BaseExpr::VAR: return x.at(static_cast<std::size_t>(static_cast<const Literal&>(*e).id >> 1));
        case BaseExpr::COMP: return !x.at(static_cast<std::size_t>(static_cast<const Literal&>(*e).id >> 1));
        default: break;
    }
    // A non-operator that gets here, such as logical(), has no Boolean value to return.
    if (!e->is_operator()) throw std::runtime_error("eval: unknown constant");
    const auto& a = static_cast<const Operator&>(*e).args;
    auto v = [&](std::size_t i) { return eval(a.at(i), x); };
    bool r = false;
    switch (e->kind) {
        case BaseExpr::OR:
        case BaseExpr::NOR:
            r = false;
            // Evaluation stops at the first true operand, so Or(1, X) yields true while Or(X, 1)
            // throws. No operands gives false.
            for (std::size_t i = 0; i < a.size(); ++i) r = r || v(i);
            return e->kind == BaseExpr::OR ? r : !r;
        case BaseExpr::AND:
        case BaseExpr::NAND:
            r = true;
            for (std::size_t i = 0; i < a.size(); ++i) r = r && v(i);
            return e->kind == BaseExpr::AND ? r : !r;
        case BaseExpr::XOR:
        case BaseExpr::XNOR:
            r = false;
            // Each true operand flips r, so three true operands give true, false, true: odd
            // parity.
            for (std::size_t i = 0; i < a.size(); ++i) r = r != v(i);
            return e->kind == BaseExpr::XOR ? r : !r;
        case BaseExpr::EQ:
        case BaseExpr::NEQ: {
            bool any_t = false, any_f = false;
            // Operands are equal unless both values were seen, so zero or one operand counts as
            // equal.
            for (std::size_t i = 0; i < a.size(); ++i) (v(i) ? any_t : any_f) = true;
            r = !(any_t && any_f);
            return e->kind == BaseExpr::EQ ? r : !r;
        }
        case BaseExpr::IMPL: return !v(0) || v(1);
        case BaseExpr::NIMPL: return v(0) && !v(1);
        case BaseExpr::ITE: return v(0) ? v(1) : v(2);
        case BaseExpr::NITE: return !(v(0) ? v(1) : v(2));
        default: throw std::runtime_error("eval: bad kind");
    }
}

// Bit i becomes variable i: bits 5 with n 3 gives true, false, true.
inline assign_t point_of(std::uint64_t bits, std::size_t n) {
    assign_t x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = (bits >> i) & 1;
    return x;
}

// Truth table over the first n variables of a context (bit k = value at point k).
inline std::vector<bool> table(const expr_t& e, std::size_t n) {
    std::vector<bool> t(std::size_t{1} << n);
    for (std::uint64_t k = 0; k < t.size(); ++k) t[k] = eval(e, point_of(k, n));
    return t;
}

struct Fixture {
    Context ctx;
    std::vector<var_t> vars;
    explicit Fixture(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) vars.push_back(ctx.get_var("x" + std::to_string(i)));
    }
};

// Random expression over `vars`; operators built directly, so unsimplified,
// with arities 0..4 for the n-ary kinds.
class Gen {
public:
    // The list is copied, and it must not be empty, because atom picks an index up to size - 1.
    Gen(const std::vector<var_t>& vars, std::uint32_t seed) : vars_(vars), rng_(seed) {}

    expr_t atom() {
        // Values 0 and 1 give constants (1 in 20 each); of the other eighteen, nine odd ones give
        // a variable and nine even ones its complement.
        const int r = pick(0, 19);
        if (r == 0) return zero();
        if (r == 1) return one();
        const var_t& v = vars_[static_cast<std::size_t>(pick(0, static_cast<int>(vars_.size()) - 1))];
        return (r & 1) ? expr_t(v) : v->invert();
    }

    expr_t expr(int depth) {
        // Depth bounds the recursion, and stopping early 2 times in 10 makes branches uneven.
        if (depth <= 0 || pick(0, 9) < 2) return atom();
        const int k = pick(0, 11);
        auto args = [&](int lo, int hi) {
            exprs_t xs;
            const int n = pick(lo, hi);
            for (int i = 0; i < n; ++i) xs.push_back(expr(depth - 1));
            return xs;
        };
        switch (k) {
            case 0: return std::make_shared<const Or>(false, args(1, 4));
            case 1: return std::make_shared<const Nor>(false, args(1, 3));
            case 2: return std::make_shared<const And>(false, args(1, 4));
            case 3: return std::make_shared<const Nand>(false, args(1, 3));
            case 4: return std::make_shared<const Xor>(false, args(1, 3));
            case 5: return std::make_shared<const Xnor>(false, args(1, 3));
            case 6: return std::make_shared<const Equal>(false, args(1, 3));
            case 7: return std::make_shared<const Unequal>(false, args(1, 3));
            case 8: return std::make_shared<const Implies>(false, expr(depth - 1), expr(depth - 1));
            case 9: return std::make_shared<const NotImplies>(false, expr(depth - 1), expr(depth - 1));
            case 10: return std::make_shared<const IfThenElse>(false, expr(depth - 1), expr(depth - 1), expr(depth - 1));
            default: return std::make_shared<const NotIfThenElse>(false, expr(depth - 1), expr(depth - 1), expr(depth - 1));
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Shares the generator's own stream, so draws made through it change the expressions that
    // follow.
    std::mt19937& rng() { return rng_; }

private:
    std::vector<var_t> vars_;
    std::mt19937 rng_;
};

}  // namespace bxpr_test
