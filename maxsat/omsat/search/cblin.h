#pragma once
// Core-boosted linear search, the default MaxSAT algorithm: one check of the
// hard part, then a stratified disjoint-core phase that raises the lower
// bound and relaxes the cores (strategies 0 and 1), and the SAT-UNSAT linear
// search over the objective encoded by the generalized totalizer, with
// varying resolution, hardening and solution minimisation (strategies 1, 2).
#include <set>

#include "cnf/soft_clause.h"
#include "maxsat/omsat/search/cblin_formula.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

class CBLIN : public MaxSAT {
public:
    bool init() override;
    zk::result_status search() override;

protected:
    using fptr = std::shared_ptr<cblin_formula>;

    zk::result_status big_search(solver_unit_type unit);
    bool setup_timers(solver_unit_type unit);
    bool update_time_limit(solver_unit_type unit);
    bool checkModel(solver_unit_type unit, bool update_time);
    std::uint64_t computeCostOfModel(const std::vector<glcs::lbool>& model, const fptr& f);
    void resetSolver(const fptr& f);
    bool insert_to_prefatory_set(std::set<int, zk::abs_less>& s, int v);
    bool replace_prefatory_value(std::set<int, zk::abs_less>& s, int v);
    void createUnitFormula(const std::shared_ptr<MaxSATFormula>& base, solver_unit_type unit);
    std::uint64_t loadIntoSolver(const fptr& f, solver_unit_type unit);
    zk::result_status initialSearch(solver_unit_type unit);
    // A formula without hard clauses whose soft clauses are units: its optimal
    // model and cost (both bounds) in f; false for any other formula.
    bool unconstrainedOptimum(const fptr& f);
    bool setSoftPhases(solver_unit_type unit);
    // Clears the phases setSoftPhases gave the soft clauses' variables
    // (glcs: the marks of the chosen polarities; cdst: the preferred phases).
    void clearSoftPhases(solver_unit_type unit);
    void setPhasesFromModel(solver_unit_type unit);
    std::vector<glcs::lbool> tightenedModel(const fptr& f) const;
    void setCdstPhasesFromModel(const std::vector<glcs::lbool>& model);
    // The cdst preferred phase of a DIMACS literal's variable: +1 the
    // literal's value true, -1 false, 0 none; false when the solver does not
    // know the variable.
    bool setCdstPhase(int lit, int phase);
    void printUnitBound(std::uint64_t b, const fptr& f);
    double unitSearchTimeLimit(solver_unit_type unit) const;

    // Core-guided phases.
    zk::result_status unsatSearch(solver_unit_type unit);
    zk::result_status weightDisjointCores(const fptr& f);
    zk::result_status weightSearch(solver_unit_type unit);
    zk::result_status coreGuidedLinearSearch(solver_unit_type unit);
    zk::result_status getModelAfterCG(const fptr& f);

    // Linear phase.
    zk::result_status linearSearch(solver_unit_type unit);
    zk::result_status initLinearBound(const fptr& f);
    zk::result_status encodeObjective(std::uint64_t bound, const fptr& f);
    bool setCardVars(bool limited, const fptr& f);
    bool updateBoundLinSearch(std::uint64_t bound, const fptr& f);
    void extendBestModel(const fptr& f);
    bool minimize_linear_solution(const std::vector<glcs::lbool>& model, const fptr& f);
    std::uint64_t scaledCost(const std::vector<glcs::lbool>& model, const fptr& f) const;
    cblin_formula::add_clause_fn hardener();

    std::vector<fptr> formulas;             // working formula per solver unit
    std::uint8_t strategy = 1;              // 0 weight search, 1 core-guided linear, 2 linear only
    double global_time_limit = 1.0;         // seconds
    double core_phase_limit = -1.0;         // seconds; <= 0 unlimited
    bool reinit_solver = false;
    bool relax_before_lowering = false;
    std::uint64_t pb_bound = 0;             // right-hand side of the objective encoding
    bool inc_var_resolution = false;
    bool var_resolution = false;
    lits_t linear_assumptions;
    lits_t objective_lits;
    weights_t objective_coeffs;
    std::uint64_t nb_improvements = 0;
    double last_improvement_time = 0.0;
    bool reconstruct_costs = false;
    bool check_costs = false;
    bool minimize_solutions = false;
    std::int32_t min_strategy = 0;
};

const char* unit_name(solver_unit_type unit);

}  // namespace omsat
