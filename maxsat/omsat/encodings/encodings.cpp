/*
 * Carries clauses and new variables from the encodings to whichever solver is selected,
 * translating literals for the cdst one and watching the global timer on the way. Without a
 * matching solver, clauses are dropped with success and fresh literals all name variable 0.
 */
#include "maxsat/omsat/encodings/encodings.h"

#include "sat/glcs/runtime.h"

namespace omsat {

bool cd_unit::add_clause(const lits_t& lits) {
    cdst::cd_solver& s = *solver;
    for (glcs::Lit l : lits) {
        const int d = lit_to_dimacs(l);
        const int v = d < 0 ? -d : d;
        if (v > max_var) max_var = v;
        if (!s.add(d)) return false;  // add checks the state and the literal
    }
    return s.add(0);
}

int cd_unit::new_var() {
    ++max_var;
    solver->reserve(max_var);
    // DIMACS variables start at 1, indices at 0: when max_var goes from 7 to 8, the new index is
    // 7.
    return max_var - 1;
}

void cd_unit::reserve_vars(int n) {
    if (n <= max_var) return;
    max_var = n;
    solver->reserve(max_var);
}

// The timer is read every 64 clauses: an encoding of millions of clauses then
// stops close to the limit at a negligible cost.
bool Encodings::timeUp() {
    // The counter is tested before it increases, so the very first clause reads the timer, then
    // the 65th.
    if ((adds_++ & 63u) != 0) return expired_;
    const std::shared_ptr<zk::events::timer> t = glcs::fetch_global_timer();
    expired_ = t && glcs::timer_expired(*t);
    return expired_;
}

bool Encodings::addClause(const lits_t& lits) {
    bool added;
    if (solver_unit == glcs_unit && glcs_solver) added = glcs_solver->add_clause(lits);
    else if (solver_unit == cdst_unit && cdst_solver) added = cdst_solver->add_clause(lits);
    else return true;
    // A refused clause skips timeUp and is not counted.
    return added && !timeUp();
}

bool Encodings::addClause(glcs::Lit a, glcs::Lit b, glcs::Lit c, glcs::Lit d, glcs::Lit e) {
    clause_.clear();
    for (glcs::Lit l : {a, b, c, d, e})
        if (l != lit_undef) clause_.push_back(l);
    return addClause(clause_);
}

glcs::Lit Encodings::freshLiteral() {
    if (solver_unit == glcs_unit && glcs_solver) {
        // The count must be read before create_var, as it becomes the new variable's index.
        const int n = glcs_solver->var_count();
        glcs_solver->create_var(true, true);
        return glcs::mkLit(n);
    }
    if (solver_unit == cdst_unit && cdst_solver) return glcs::mkLit(cdst_solver->new_var());
    return glcs::mkLit(0);
}

}  // namespace omsat
