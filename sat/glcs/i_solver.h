/*
 * Sets the contract for incremental SAT solving without holding any state itself. A caller creates
 * variables, adds clauses over them, solves, then reads the model after a satisfiable answer or
 * the final conflict after failed assumptions. Assumptions belong to one solve call, so the same
 * solver can be asked again under different ones.
 */
#pragma once
// The incremental SAT solver interface through which every user drives glcs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/types.h"
#include "sat/glcs/types.h"

namespace glcs {

class i_solver {
public:
    virtual ~i_solver() = default;

    virtual bool configure() = 0;                          // reads the glcs.* options
    virtual std::shared_ptr<i_solver> clone() const = 0;   // independent copy
    virtual const std::string& name() const = 0;
    virtual Var create_var(bool polarity = true, bool decision = true) = 0;
    virtual std::uint64_t input_clause_count() const = 0;  // kept + units + dropped
    virtual std::uint64_t unit_clause_count() const = 0;
    virtual std::uint64_t dropped_clause_count() const = 0;
    virtual int var_count() const = 0;
    // gs_solver answers l_Undef for a variable out of range, so unknown and unassigned look alike.
    virtual lbool value(Lit p) const = 0;
    virtual bool add_clause(const std::vector<Lit>& lits) = 0;
    virtual bool add_empty_clause() = 0;
    virtual bool add_clause(Lit p) = 0;
    virtual bool add_clause(Lit p, Lit q) = 0;
    virtual bool add_clause(Lit p, Lit q, Lit r) = 0;
    virtual bool add_input_clause(std::vector<Lit>& lits) = 0;  // at level 0; may reorder lits
    virtual bool check_global_timer(const char* where) = 0;
    // In gs_solver this is empty unless the answer was SAT, so test the status before indexing.
    virtual const std::vector<lbool>& model_values() const = 0;
    virtual std::vector<lbool>& model_values() = 0;
    virtual lbool get_model_item(int index) const = 0;
    // If assumptions a and b clash, this can hold ~a and ~b.
    virtual const std::vector<Lit>& final_conflict() const = 0;   // negated failed assumptions
    virtual zk::result_status solve_limited(const std::vector<Lit>& assumps, bool do_simp,
                                            bool turn_off_simp) = 0;
    virtual void set_reserved_flag(bool b) = 0;
    virtual void reserve_vars(int n) = 0;
    virtual void reserve_clauses(int n) = 0;
    virtual void set_var_phase(Var v, bool negative) = 0;
    virtual void clear_activity(Var v) = 0;
    virtual bool is_ok() const = 0;       // false once the clauses are known unsatisfiable
    virtual bool timed_out() const = 0;   // the last call stopped on a time limit
    virtual void set_time_budget(int seconds) = 0;
    // gs_solver sets the conflict, propagation and time budgets to -1 (off); the search time limit
    // is separate and stays.
    virtual void clear_budgets() = 0;
    virtual void set_search_time_limit(double seconds) = 0;
    virtual double search_time_limit() const = 0;
    virtual void set_verbosity(int v) = 0;
    virtual void clear_polarities() = 0;
    virtual void use_preferred_phases(bool on) = 0;
    // gs_solver empties the phases but leaves the use_preferred_phases switch as it was.
    virtual void clear_preferred_phases() = 0;
    virtual std::vector<lbool>& preferred_phases() = 0;
    virtual std::uint64_t solve_count() const = 0;
    virtual int count_unassigned(const std::vector<Lit>& lits) const = 0;
    virtual bool all_false(const std::vector<Lit>& lits) const = 0;
    virtual zk::result_status solve_(bool do_simp, bool turn_off_simp) = 0;
};

}  // namespace glcs
