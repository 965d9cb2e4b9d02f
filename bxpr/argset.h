#pragma once
// Accumulators of simplified operator arguments. Each folds constants and
// decisive patterns as arguments arrive and yields the simplified result.
#include <cstdint>

#include "bxpr/expr.h"

namespace bxpr {

class ArgSet {
public:
    exprs_t args;  // kept arguments in insertion order

    virtual expr_t reduce() = 0;
    virtual void insert(const expr_t& x) = 0;
    virtual expr_t to_op() = 0;

protected:
    ArgSet() = default;
    ~ArgSet() = default;
};

class LatticeArgSet : public ArgSet {
public:
    std::int32_t state = 0;  // 0 empty, 1 holding args, 2 Logical seen, 3 dominated, 4 Illogical seen, 5 no result
    std::int32_t kind;       // kind of the operator built (OR or AND)
    expr_t identity;         // identity constant of the operator
    expr_t dominator;        // dominating constant of the operator

    expr_t reduce() override;
    void insert(const expr_t& x) override;

protected:
    LatticeArgSet(std::int32_t k, expr_t id, expr_t dom) : kind(k), identity(std::move(id)), dominator(std::move(dom)) {}
    ~LatticeArgSet() = default;
};

class OrArgSet final : public LatticeArgSet {
public:
    explicit OrArgSet(const exprs_t& in);
    expr_t to_op() override;
};

class AndArgSet final : public LatticeArgSet {
public:
    explicit AndArgSet(const exprs_t& in);
    expr_t to_op() override;
};

class XorArgSet final : public ArgSet {
public:
    std::int32_t state = 0;  // 0 open, 1 Logical seen, 2 Illogical seen, 3 no result
    bool parity = true;      // true: result is Xor(args); false: its negation

    expr_t reduce() override;
    void insert(const expr_t& x) override;
    expr_t to_op() override;
};

class EqArgSet final : public ArgSet {
public:
    std::int32_t state = 0;  // 0 open, 1 Logical seen, 2 Illogical seen, 3 no result
    bool has_zero = false;   // a Zero argument was seen
    bool has_one = false;    // a One argument was seen

    explicit EqArgSet(const exprs_t& in);
    expr_t reduce() override;
    void insert(const expr_t& x) override;
    expr_t to_op() override;
};

}  // namespace bxpr
