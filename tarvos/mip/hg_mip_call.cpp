/*
 * Runs branch and bound on the model held by a Tarvos object and writes the outcome back into that
 * object. The solver lives only for the call, so solution, violations, bounds and counts are
 * copied out of it before the return. The returned status comes from the model status alone, and
 * the results are filled in whatever it is.
 */
#include "tarvos/mip/hg_mip_call.h"

#include <limits>

#include "tarvos/api/tarvos.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgStatus solveMipWithBranchAndBound(Tarvos& t) {
    HgLp& lp = t.model_.lp_;
    HgMipSolver solver(t.callback_, t.options_, lp, t.solution_, false, 0);
    solver.run();
    t.model_status_ = solver.modelStatus;
    // Stays kError for a model status outside both ranges below, which rely on the declaration
    // order of HgModelStatus.
    HgStatus status = HgStatus::kError;
    const int ms = static_cast<int>(solver.modelStatus);
    if (ms >= static_cast<int>(HgModelStatus::kModelEmpty) && ms <= static_cast<int>(HgModelStatus::kObjectiveTarget))
        status = HgStatus::kOk;
    else if (ms >= static_cast<int>(HgModelStatus::kTimeLimit) && ms <= static_cast<int>(HgModelStatus::kInterrupt))
        status = HgStatus::kWarning;
    // The solver was handed this solution, so it is cleared only after the run.
    t.solution_.clear();
    t.basis_.invalidate();
    const double tol = t.options_.mip_feasibility_tolerance;
    // The stored point can be one that failed the original model's check, so its violations are
    // tested below: with a tolerance of 1e-6, a row violation of 2e-6 keeps the values but reports
    // them as infeasible.
    if (solver.solutionObjective < kHgInf && static_cast<int>(solver.solution.size()) == lp.num_col_) {
        t.solution_.col_value = solver.solution;
        t.solution_.row_value.assign(lp.num_row_, 0.0);
        if (lp.num_row_) calculateRowValuesQuad(lp, t.solution_.col_value, t.solution_.row_value);
        t.solution_.value_valid = true;
        t.solution_.dual_valid = false;
        t.info_.objective_function_value = solver.solutionObjective;
        const bool feasible = solver.boundViolation <= tol && solver.integralityViolation <= tol &&
                              solver.rowViolation <= tol;
        t.info_.primal_solution_status = feasible ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
    } else {
        t.info_.primal_solution_status = kSolutionStatusNone;
        t.info_.objective_function_value = solver.primalBound;
    }
    t.info_.dual_solution_status = kSolutionStatusNone;
    t.info_.basis_validity = 0;
    t.info_.max_integrality_violation = solver.integralityViolation;
    t.info_.max_primal_infeasibility = std::max(solver.boundViolation, solver.rowViolation);
    t.info_.mip_dual_bound = solver.dualBound;
    t.info_.mip_gap = solver.gap;
    t.info_.mip_node_count = solver.nodeCount;
    // A count too large for int, such as 3000000000, is reported as -1 instead of being narrowed.
    t.info_.simplex_iteration_count = solver.totalLpIterations > std::numeric_limits<int>::max()
                                          ? -1
                                          : static_cast<int>(solver.totalLpIterations);
    t.info_.valid = true;
    t.saved_objective_and_solution_.clear();
    // Moving the column values empties the solver's own copies, which are not read again.
    for (HgSavedSolution& s : solver.savedSolutions)
        t.saved_objective_and_solution_.push_back(HgObjectiveSolution{s.objective, std::move(s.col_value)});
    return status;
}
