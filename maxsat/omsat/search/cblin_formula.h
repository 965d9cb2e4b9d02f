#pragma once
// The working formula of the core-boosted linear search, one per solver
// unit: the assumptions of the current stratification level, the bounds and
// counters, the stratification and varying-resolution settings, and the
// formula operations of the search (cores relaxed by resolution, hardening
// against the bound gap, weight levels and resolution divisors).
//
// maximum_weight is the current weight bound: the stratification weight in
// the core-guided phase, the resolution divisor in the linear phase. A soft
// clause's assumption r is required by assuming ~r; -2 marks a clause taken
// out of the search (weight 0).
#include <functional>

#include "maxsat/omsat/encodings/encodings.h"
#include "maxsat/omsat/formula.h"

namespace omsat {

class cblin_formula : public MaxSATFormula {
public:
    using add_clause_fn = std::function<void(const lits_t&, solver_unit_type)>;

    cblin_formula();
    ~cblin_formula() override = default;

    void buildAssumptions();
    void markSoftVariables();
    void processCore(const lits_t& core, std::uint64_t w);
    void relaxCore(const lits_t& core, std::uint64_t w);
    bool hardenClauses(const add_clause_fn& add);
    bool isDiverseLevel(std::uint64_t w, bool preprocessed) const;
    void decreaseResolution(bool preprocessed);
    void initResolution(bool enabled, bool preprocessed);
    void nextWeightLevel(bool preprocessed);
    void refineResolution();
    // Soft clauses whose weight is at least w, and their distinct weights.
    void countAtOrAbove(std::uint64_t w, std::uint64_t& count, std::uint64_t& distinct) const;
    const char* solverName() const { return solver_unit == glcs_unit ? "glcs" : solver_unit == cdst_unit ? "cdst" : ""; }

    solver_unit_type solver_unit = glcs_unit;  // unit whose solver this formula feeds
    lits_t assumptions;                        // literals assumed in the next core-guided call
    std::vector<bool> soft_var_flags;          // per variable: the first literal of a soft clause
    std::int32_t nb_cores = 0;
    std::uint32_t nb_removed_softs = 0;
    std::uint32_t sum_core_sizes = 0;
    std::uint32_t nb_assumptions = 0;
    std::int32_t nb_satisfiable = 0;
    std::uint64_t upper_bound = UINT64_MAX;
    std::uint64_t lower_bound = 0;
    std::uint64_t min_gap = UINT64_MAX;
    std::uint64_t harden_threshold = 0;
    bool var_resolution = true;
    bool var_resolution_cg = false;
    std::int32_t linear_strategy = 2;
    std::int32_t weight_strategy = 2;
    std::int32_t resolution_base = 10;
    bool reinit_solver = true;

private:
    std::uint64_t findNextWeightDiversity(std::uint64_t w) const;
};

}  // namespace omsat
