/*
 * Records the clauses an encoding emits and hands out variable numbers, without any solving. Every
 * way of adding a clause ends in the vector overload of add_clause, which appends to one public
 * list, so that list holds the exact call order. New variables come from a counter that starts at
 * the number given to the constructor. The remaining overrides return fixed neutral answers or do
 * nothing, so no solver state feeds back into the encoding under test.
 */
#pragma once
// A glcs solver stand-in that keeps every clause handed to it, in order, and
// numbers variables as the real one does; an encoding's clause stream can so
// be compared with the construction it should follow.
#include <vector>

#include "sat/glcs/i_solver.h"

namespace omsat_test {

class clause_recorder : public glcs::i_solver {
public:
    explicit clause_recorder(int vars) : vars_(vars) {}
    std::vector<std::vector<glcs::Lit>> clauses;

    // Stores a copy, unsimplified: duplicate literals, repeated clauses and their order stay as
    // given. It reports success even for clauses that contradict each other.
    bool add_clause(const std::vector<glcs::Lit>& lits) override {
        clauses.push_back(lits);
        return true;
    }
    bool add_clause(glcs::Lit p) override { return add_clause(std::vector<glcs::Lit>{p}); }
    bool add_clause(glcs::Lit p, glcs::Lit q) override { return add_clause(std::vector<glcs::Lit>{p, q}); }
    bool add_clause(glcs::Lit p, glcs::Lit q, glcs::Lit r) override {
        return add_clause(std::vector<glcs::Lit>{p, q, r});
    }
    // The parameter is a mutable reference, but the caller's literals are left unchanged.
    bool add_input_clause(std::vector<glcs::Lit>& lits) override { return add_clause(lits); }
    // Shows up in the list as an entry without literals; is_ok still answers true afterwards.
    bool add_empty_clause() override { return add_clause(std::vector<glcs::Lit>{}); }
    // Returns the old count, then raises it: after clause_recorder(3) the first new variable is 3
    // and var_count gives 4. Both flags are ignored.
    glcs::Var create_var(bool, bool) override { return vars_++; }
    int var_count() const override { return vars_; }

    // Not used by the encodings.
    bool configure() override { return true; }
    std::shared_ptr<glcs::i_solver> clone() const override { return nullptr; }
    const std::string& name() const override { return name_; }
    // Counts everything recorded, units and empty clauses included, while the unit count below
    // stays 0.
    std::uint64_t input_clause_count() const override { return clauses.size(); }
    std::uint64_t unit_clause_count() const override { return 0; }
    std::uint64_t dropped_clause_count() const override { return 0; }
    // No literal ever looks assigned, even after a unit clause on it was recorded.
    glcs::lbool value(glcs::Lit) const override { return glcs::l_Undef; }
    bool check_global_timer(const char*) override { return false; }
    const std::vector<glcs::lbool>& model_values() const override { return none_; }
    std::vector<glcs::lbool>& model_values() override { return none_; }
    glcs::lbool get_model_item(int) const override { return glcs::l_Undef; }
    const std::vector<glcs::Lit>& final_conflict() const override { return no_lits_; }
    zk::result_status solve_limited(const std::vector<glcs::Lit>&, bool, bool) override {
        return zk::result_status::unknown;
    }
    void set_reserved_flag(bool) override {}
    void reserve_vars(int) override {}
    void reserve_clauses(int) override {}
    void set_var_phase(glcs::Var, bool) override {}
    void clear_activity(glcs::Var) override {}
    bool is_ok() const override { return true; }
    bool timed_out() const override { return false; }
    void set_time_budget(int) override {}
    void clear_budgets() override {}
    void set_search_time_limit(double) override {}
    double search_time_limit() const override { return 0; }
    void set_verbosity(int) override {}
    void clear_polarities() override {}
    void use_preferred_phases(bool) override {}
    void clear_preferred_phases() override {}
    std::vector<glcs::lbool>& preferred_phases() override { return none_; }
    std::uint64_t solve_count() const override { return 0; }
    int count_unassigned(const std::vector<glcs::Lit>&) const override { return 0; }
    bool all_false(const std::vector<glcs::Lit>&) const override { return false; }
    zk::result_status solve_(bool, bool) override { return zk::result_status::unknown; }

private:
    int vars_;
    std::string name_ = "recorder";
    // Backs both model_values overloads and preferred_phases, so a write through one returned
    // reference would show in the others.
    std::vector<glcs::lbool> none_;
    std::vector<glcs::Lit> no_lits_;
};

}  // namespace omsat_test
