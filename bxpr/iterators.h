#pragma once
// Iterators over bit patterns, assignments, minterms, domains, cofactors and
// the distinct nodes of an expression. `get_value` reads, `next` advances, and
// equality with a default-constructed iterator marks the end.
#include <cstdint>
#include <map>
#include <vector>

#include "bxpr/expr.h"

namespace bxpr {

class space_iter {
public:
    space_iter();
    // Throws std::length_error when n + 1 bits cannot be held.
    explicit space_iter(std::uint64_t n);
    const std::vector<bool>& get_value() const { return counter; }
    void next();
    bool parity() const;
    bool at_end() const { return counter[n]; }
    bool operator==(const space_iter& o) const { return counter[n] == o.counter[o.n]; }
    bool operator!=(const space_iter& o) const { return !(*this == o); }

private:
    std::uint64_t n;             // number of variables
    std::vector<bool> counter;   // size n + 1; bits 0..n-1 the pattern (bit 0 lowest), bit n the end marker
};

class points_iter {
public:
    points_iter() = default;
    explicit points_iter(const vars_t& vs);
    const point_t& get_value() const { return point; }
    void next();
    bool at_end() const { return it.at_end(); }
    bool operator==(const points_iter& o) const { return it == o.it; }
    bool operator!=(const points_iter& o) const { return !(*this == o); }

private:
    void fill();
    space_iter it;   // pattern counter; variable j owns bit j
    vars_t vars;     // variables in the order given
    point_t point;   // the current assignment
};

class terms_iter {
public:
    terms_iter() = default;
    explicit terms_iter(const vars_t& vs);
    // Terms over any expressions: each taken as itself or as its inversion.
    explicit terms_iter(const exprs_t& xs);
    const exprs_t& get_value() const { return term; }
    void next();
    bool at_end() const { return it.at_end(); }
    bool operator==(const terms_iter& o) const { return it == o.it; }
    bool operator!=(const terms_iter& o) const { return !(*this == o); }

private:
    void fill();
    space_iter it;   // pattern counter
    exprs_t lits;    // literals (or expressions) in the order given
    exprs_t term;    // current term, one entry per element of lits in that order
};

class domain_iter {
public:
    domain_iter() = default;
    explicit domain_iter(const expr_t& e);
    const point_t& get_value() const { return pit.get_value(); }
    void next() { pit.next(); }
    bool operator==(const domain_iter& o) const { return pit == o.pit; }
    bool operator!=(const domain_iter& o) const { return !(*this == o); }

private:
    var_set_t s;       // support of the expression, ordered by address
    points_iter pit;   // assignments of the support variables in set order
};

class cf_iter {
public:
    cf_iter() = default;
    cf_iter(const expr_t& e, const vars_t& vs);
    const expr_t& get_value() const { return cf; }
    const expr_t& function() const { return f; }  // the expression whose cofactors are walked
    void next();
    bool operator==(const cf_iter& o) const { return pit == o.pit; }
    bool operator!=(const cf_iter& o) const { return !(*this == o); }

private:
    expr_t f;          // the expression
    points_iter pit;   // assignments of the given variables
    expr_t cf;         // the current cofactor
};

class dfs_iter {
public:
    dfs_iter() = default;
    explicit dfs_iter(const expr_t& e);
    const expr_t& get_value() const { return current; }
    void next();
    bool operator==(const dfs_iter& o) const { return current == o.current; }
    bool operator!=(const dfs_iter& o) const { return !(*this == o); }

private:
    std::map<expr_t, int> state;   // node -> 0 new, 1 expanded, 2 finished
    exprs_t stack;                 // nodes still to visit, top last
    expr_t current;                // node finished last; empty at the end
};

}  // namespace bxpr
