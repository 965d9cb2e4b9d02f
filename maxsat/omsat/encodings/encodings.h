#pragma once
// Base of the seven encodings: the solver references, the solver unit that
// receives the clauses, the built flag and the clause-emitting operations.
//
// Unit 0 sends clauses to a glcs solver (glcs literal codes), unit 1 to a
// cdst solver (DIMACS integers, variable + 1). Fresh variables are numbered
// consecutively from the solver's current variable count.
#include <cstdint>
#include <memory>

#include "maxsat/omsat/formula.h"
#include "sat/cdst/cd_solver.h"
#include "sat/glcs/i_solver.h"

namespace omsat {

using solver_unit_type = std::int32_t;
inline constexpr solver_unit_type glcs_unit = 0;
inline constexpr solver_unit_type cdst_unit = 1;

inline constexpr glcs::Lit lit_undef = glcs::lit_Undef;  // -2: no literal

// A cdst solver together with the number of variables declared to it. Every
// clause and every fresh variable of the MaxSAT side goes through here, so
// the count is the solver's variable count.
class cd_unit {
public:
    explicit cd_unit(std::shared_ptr<cdst::cd_solver> s) : solver(std::move(s)) {}

    // The clause as DIMACS literals and its closing 0; false when the solver refuses one.
    bool add_clause(const lits_t& lits);
    // Declares one more variable; answers its 0-based index.
    int new_var();
    // Declares the variables up to n (0-based count).
    void reserve_vars(int n);
    int var_count() const { return max_var; }

    std::shared_ptr<cdst::cd_solver> solver;
    int max_var = 0;  // largest DIMACS variable declared or used
};

class Encodings {
public:
    Encodings() = default;
    virtual ~Encodings() = default;
    Encodings(const Encodings&) = delete;
    Encodings& operator=(const Encodings&) = delete;

    virtual void reset() { hasEncoding = false; }

    // One clause to the solver of solver_unit; true without a solver. False
    // when the solver refuses it, and also once the global timer has run out
    // (the clause is then still added): encodings that look at the answer
    // stop there, on either solver and before any solve has read the timer.
    bool addClause(const lits_t& lits);
    // Short forms: trailing undefined literals are left out.
    bool addClause(glcs::Lit a, glcs::Lit b = lit_undef, glcs::Lit c = lit_undef, glcs::Lit d = lit_undef,
                   glcs::Lit e = lit_undef);
    // Positive literal of a new variable numbered by the solver's variable count.
    glcs::Lit freshLiteral();
    // True when the glcs solver of solver_unit already knows its clauses
    // unsatisfiable: a clause it refuses then reports no timeout or error,
    // and the search's next solve answers UNSAT.
    bool solverUnsatisfiable() const {
        return solver_unit == glcs_unit && glcs_solver && !glcs_solver->is_ok();
    }

    void setSolvers(std::shared_ptr<glcs::i_solver> g, std::shared_ptr<cd_unit> c) {
        glcs_solver = std::move(g);
        cdst_solver = std::move(c);
    }

    bool hasEncoding = false;                    // built; cleared by reset
    solver_unit_type solver_unit = glcs_unit;    // receiver of the clauses
    std::shared_ptr<glcs::i_solver> glcs_solver; // empty until setSolvers
    std::shared_ptr<cd_unit> cdst_solver;        // empty until setSolvers

protected:
    lits_t clause_;  // scratch clause of the short forms

private:
    bool timeUp();
    std::uint32_t adds_ = 0;  // clauses emitted; the timer is read every 64th
    bool expired_ = false;    // the timer had run out when last read
};

}  // namespace omsat
