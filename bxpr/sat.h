#pragma once
// Satisfiability of expressions and enumeration of their solutions through
// the Tseitin clauses and the small solver.
#include <map>
#include <memory>

#include "bxpr/context.h"
#include "bxpr/expr.h"
#include "bxpr/glu/solver.h"

namespace bxpr {

using index_map_t = std::map<int, var_t>;

// Loads a CNF expression (a clause, an And of literals and clauses, a literal
// or a constant) into `solver`, numbering its variables in support order.
void load_cnf(index_map_t& map, glu::Solver& solver, const expr_t& cnf);

class sat_iter {
public:
    sat_iter();
    explicit sat_iter(const expr_t& e);
    sat_iter(const sat_iter&) = delete;
    sat_iter& operator=(const sat_iter&) = delete;

    const point_t& get_value() const { return solution; }
    void next();
    bool operator==(const sat_iter& o) const { return has_solution == o.has_solution; }
    bool operator!=(const sat_iter& o) const { return !(*this == o); }

    // Runs the solver once, records the solution over the expression's own
    // variables and blocks it for the following runs.
    void solver_step();

    Context context;                      // receives the auxiliary variables of the transformation
    index_map_t index_map;                // solver index -> variable
    std::shared_ptr<glu::Solver> solver;  // holds the clauses and the blocking clauses
    bool has_solution = false;            // false: the iterator is at its end
    point_t solution;                     // the current solution
    bool single_shot = false;             // the only solution was known without solving
};

}  // namespace bxpr
