#include "maxsat/omsat/encodings/encodings.h"

#include "framework/util/time_utils.h"

namespace omsat {

// The clock is read every 64 clauses: an encoding of millions of clauses then
// stops within a few microseconds of the limit at a negligible cost.
bool cd_unit::timeUp() {
    const zk::events::timer* t = timer.get();
    if (!t || !t->running || t->limit_mks == 0) return expired_ = false;
    if ((adds_++ & 63u) != 0) return expired_;
    expired_ = t->accumulated_mks + (zk::get_run_time_mks() - t->start_mks) >= t->limit_mks;
    return expired_;
}

bool cd_unit::add_clause(const lits_t& lits) {
    cdst::cd_solver& s = *solver;
    for (glcs::Lit l : lits) {
        const int d = lit_to_dimacs(l);
        const int v = d < 0 ? -d : d;
        if (v > max_var) max_var = v;
        if (!s.require_valid_state() || !s.require_valid_lit(d) || !s.add(d)) return false;
    }
    if (!s.require_valid_state()) return false;
    return s.add(0) && !timeUp();
}

int cd_unit::new_var() {
    ++max_var;
    solver->reserve(max_var);
    return max_var - 1;
}

void cd_unit::reserve_vars(int n) {
    if (n <= max_var) return;
    max_var = n;
    solver->reserve(max_var);
}

bool Encodings::addClause(const lits_t& lits) {
    if (solver_unit == glcs_unit && glcs_solver) return glcs_solver->add_clause(lits);
    if (solver_unit == cdst_unit && cdst_solver) return cdst_solver->add_clause(lits);
    return true;
}

bool Encodings::addClause(glcs::Lit a, glcs::Lit b, glcs::Lit c, glcs::Lit d, glcs::Lit e) {
    clause_.clear();
    for (glcs::Lit l : {a, b, c, d, e})
        if (l != lit_undef) clause_.push_back(l);
    return addClause(clause_);
}

glcs::Lit Encodings::freshLiteral() {
    if (solver_unit == glcs_unit && glcs_solver) {
        const int n = glcs_solver->var_count();
        glcs_solver->create_var(true, true);
        return glcs::mkLit(n);
    }
    if (solver_unit == cdst_unit && cdst_solver) return glcs::mkLit(cdst_solver->new_var());
    return glcs::mkLit(0);
}

}  // namespace omsat
