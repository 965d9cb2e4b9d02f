#pragma once
// cdst::External: maps the caller's literals to the engine's, keeps the
// assumptions, the original clauses for checks, the model of the external
// variables and the extension stack from which removed variables get values.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sat/cdst/iterators.h"

namespace cdst {

class InternalState;
struct Clause;
class cd_solver;

class External {
public:
    explicit External(std::shared_ptr<InternalState> in);

    void init_vars(int new_max);
    int internalize(int elit);
    bool add(int elit);
    bool failed(int elit);
    void mark_molten();
    bool extend();
    int model_value(int elit) const;

    void push_witness_literal(int ilit);
    void push_clause_on_extension_stack(const std::vector<int>& iclause);
    void push_binary_on_extension_stack(int ilit_a, int ilit_b);
    bool traverse_root_units(WitnessIterator& it);
    bool traverse_witnesses_backward(WitnessIterator& it);
    void restore_clauses();
    void restore_clause(const int* begin, const int* end);

    bool check_satisfiable();
    bool check_assignment(const std::function<int(int)>& value, std::size_t& count);
    bool check_assumptions_satisfied();
    bool check_failing();
    void set_solution_value(std::size_t index, std::int8_t value);

    // Checks against the loaded solution (no-ops without one); a failed
    // check logs an error and nothing else changes.
    bool solution_satisfies(int ilit) const;
    bool check_solution_on_learned_clause();  // the engine's clause buffer
    // id: the id the clause buffer holds at the check (0 before it gets one)
    bool check_solution_on_learned_clause(const int* ilits, std::size_t n, std::int32_t id = 0);
    bool check_solution_on_shrunken_clause(const Clause* c);
    void check_solution_on_learned_unit_clause(int ilit);
    void check_no_solution_after_learning_empty_clause();
    void refresh_flags();

    int max_var = 0;                       // largest external variable made known
    std::vector<bool> vals;                // model value per external variable (valid while extended)
    std::vector<int> e2i;                  // internal literal per external variable (positive, or the fixed representative literal after a compaction), 0 = not mapped
    std::vector<int> assumptions;          // external assumptions of the next solve, in order given
    bool extended = false;                 // vals computed since the last change
    std::vector<int> extension_stack;      // entries: 0, witness literals, 0, clause literals
    std::vector<bool> witness_marks;       // per literal bit 2(|l|-1)+(l<0): literal is a witness
    std::vector<bool> restore_marks;       // same indexing: stacked clauses must be restored
    std::vector<int> original_literals;    // 0-terminated original clauses (only when checking)
    std::vector<bool> molten_marks;        // per variable: may not be used again (frozen check)
    std::shared_ptr<InternalState> internal;  // the engine
    std::vector<std::int8_t> solution;     // loaded solution: +1, -1, 0 none; index external variable
    bool check_internal = false, check_witness = false, check_failed = false, check_frozen = false;
    bool check_assumptions = false, check_assign_all_cls = false;

private:
    static std::size_t mark_index(int elit) { return 2 * std::size_t(std::abs(elit) - 1) + (elit < 0); }
    int external_of(int ilit) const;
};

}  // namespace cdst
