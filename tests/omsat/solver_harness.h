#pragma once
// One fresh SAT solver of either back end behind the encodings' solver
// references, with n input variables and a satisfiability check under
// assumptions.
#include <memory>
#include <vector>

#include "maxsat/omsat/encodings/encodings.h"
#include "sat/glcs/solver_factory.h"

namespace omsat_test {

struct harness {
    omsat::solver_unit_type unit;
    std::shared_ptr<glcs::i_solver> g;
    std::shared_ptr<omsat::cd_unit> c;

    harness(omsat::solver_unit_type u, int inputs) : unit(u) {
        if (u == omsat::glcs_unit) {
            g = glcs::create_solver("omsat_test");
            for (int i = 0; i < inputs; ++i) g->create_var(true, true);
        } else {
            auto s = std::make_shared<cdst::cd_solver>();
            s->init();
            c = std::make_shared<omsat::cd_unit>(s);
            c->reserve_vars(inputs);
        }
    }
    template <typename E>
    void attach(E& e) {
        e.setSolvers(g, c);
        e.solver_unit = unit;
    }
    int var_count() const { return g ? g->var_count() : c->var_count(); }
    // 10 or 20 under the assumptions.
    int solve(const omsat::lits_t& assumptions) {
        if (g) return static_cast<int>(g->solve_limited(assumptions, false, false));
        for (glcs::Lit l : assumptions) c->solver->assume(omsat::lit_to_dimacs(l));
        return c->solver->solve();
    }
    bool add(const omsat::lits_t& clause) { return g ? g->add_clause(clause) : c->add_clause(clause); }
};

}  // namespace omsat_test
