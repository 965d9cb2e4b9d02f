#include "tarvos/api/hg_mip_call.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/model/hg_semi_variables.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {

// An answer called optimal whose point is worse than the incumbent the search
// proved optimal (both in the model's own sense).
bool lostOptimum(const HgMipSolver& s, const HgOptions& o, double sense) {
    if (s.modelStatus != HgModelStatus::kOptimal || !(s.solutionObjective < kHgInf) || !std::isfinite(s.primalBound))
        return false;
    const double allowed = std::max(o.mip_abs_gap, o.mip_feasibility_tolerance * (1 + std::fabs(s.primalBound)));
    return sense * (s.solutionObjective - s.primalBound) > allowed;
}

// A presolve that moved a side by more than its double holds solved another
// model: its Infeasible, or a point whose rows' exact sums (in double-double,
// without the rounding allowance of the search's own checks) miss a side by
// more than the tolerance, says nothing of the model (an optimum is then
// sought without presolve). Fixing x1 = 1.375 in
// x0 - 2 x1 = 9007199254740985 put the side at ...987.75, stored as ...988:
// x0 = ...988 passed the checks of the presolved model, yet misses the row
// by 0.25 and the model has no integer point.
bool roundedSidesLeaveAnswerOpen(const HgMipSolver& s, const HgLp& lp, double tol) {
    if (!s.mipdata_ || !s.mipdata_->postsolveStack.reducedSidesRounded()) return false;
    if (s.modelStatus == HgModelStatus::kInfeasible) return true;
    // a search stopped by a limit is not run again: its answer claims no proof
    if (s.modelStatus != HgModelStatus::kOptimal || !(s.solutionObjective < kHgInf) ||
        static_cast<int>(s.solution.size()) != lp.num_col_)
        return false;
    const HgSparseMatrix& a = lp.a_matrix_;
    if (!a.isColwise()) return false;
    std::vector<HgDoubleDouble> activity(lp.num_row_);
    for (int j = 0; j < lp.num_col_; ++j)
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            activity[a.index_[el]].addProduct(a.value_[el], s.solution[j]);
    for (int i = 0; i < lp.num_row_; ++i) {
        if (std::isfinite(lp.row_lower_[i]) && (HgDoubleDouble(lp.row_lower_[i]) - activity[i]).value() > tol)
            return true;
        if (std::isfinite(lp.row_upper_[i]) && (activity[i] - lp.row_upper_[i]).value() > tol) return true;
    }
    return false;
}

// A search that answered Unknown because its point (mapped back from the
// presolved model) breaks the model: it proved nothing of the model itself.
bool pointBreaksModel(const HgMipSolver& s) {
    return s.modelStatus == HgModelStatus::kUnknown && s.solutionObjective < kHgInf && !s.solutionFeasible();
}

// A search that ends "unbounded or infeasible" met an unbounded relaxation
// (or presolve could not tell which) without a feasible point. A search for
// any feasible point of the model decides: none means infeasible; one beside
// the unbounded relaxation means unbounded (an integer program with rational
// data that has a point and an unbounded relaxation is unbounded), with that
// point as its solution. A search stopped by a limit leaves the question open.
// The search is held to kFeasibilitySearchNodes nodes: the answer the root
// gave stands beyond them. A search that reaches them runs once more with
// the MIP presolve switched the other way: without it the search may branch
// for ever on unbounded integer columns where presolve sees that a row's
// integer terms cannot meet its sides, and the presolved model may need more
// nodes to a point than the model as given.
constexpr int kFeasibilitySearchNodes = 2000;
void decideUnboundedOrInfeasible(HgCallback& callback, const HgOptions& o, double run_time, const HgLp& lp,
                                 HgMipSolver& solver) {
    hgUserLog(o.log_options, HgLogType::kInfo, "MIP is unbounded or infeasible: searching for a feasible point\n");
    HgLp zero = lp;
    zero.col_cost_.assign(zero.num_col_, 0.0);
    zero.offset_ = 0;
    HgOptions feasibility = o;
    feasibility.objective_bound = kHgInf;
    feasibility.objective_target = -kHgInf;
    feasibility.mip_improving_solution_save = false;
    feasibility.mip_improving_solution_file.clear();
    feasibility.time_limit = std::max(o.time_limit - run_time, 0.0);
    feasibility.mip_max_nodes = std::min(o.mip_max_nodes, kFeasibilitySearchNodes);
    auto search = std::make_unique<HgMipSolver>(callback, feasibility, zero, HgSolution{}, Tarvos::makeLpSolver);
    search->run();
    // A presolved search whose point breaks the model (Unknown) runs again
    // without presolve too.
    const bool presolved = feasibility.presolve != "false" && feasibility.presolve != "off";
    const bool broken = presolved && pointBreaksModel(*search);
    if (!search->solutionFeasible() && (search->modelStatus == HgModelStatus::kSolutionLimit || broken)) {
        const bool unreduced = !presolved;
        solver.nodeCount += search->nodeCount;
        solver.totalLpIterations += search->totalLpIterations;
        feasibility.time_limit = std::max(feasibility.time_limit - search->timer.read(0), 0.0);
        feasibility.presolve = unreduced ? "true" : "false";
        search = std::make_unique<HgMipSolver>(callback, feasibility, zero, HgSolution{}, Tarvos::makeLpSolver);
        search->run();
    }
    if (search->solutionFeasible()) {
        hgUserLog(o.log_options, HgLogType::kInfo, "MIP has a feasible point and an unbounded relaxation\n");
        HgDoubleDouble objective(lp.offset_);
        for (int j = 0; j < lp.num_col_; ++j) objective += lp.col_cost_[j] * search->solution[j];
        solver.modelStatus = HgModelStatus::kUnbounded;
        solver.solution = std::move(search->solution);
        solver.solutionObjective = objective.value();
        solver.boundViolation = search->boundViolation;
        solver.integralityViolation = search->integralityViolation;
        solver.rowViolation = search->rowViolation;
    } else if (search->modelStatus == HgModelStatus::kInfeasible) {
        hgUserLog(o.log_options, HgLogType::kInfo, "MIP has no feasible point\n");
        solver.modelStatus = HgModelStatus::kInfeasible;
    }
    solver.nodeCount += search->nodeCount;
    solver.totalLpIterations += search->totalLpIterations;
}

// The search solved the model with the upper bounds of some semi-variables tightened to
// 1e5 (above it they make the indicator rows meaningless), so only part of the model. The
// points it left out have some such column beyond the tightened bound; one MIP per tightened
// column covers them (that column plain from the tightened bound up to its own bound, the other
// tightened ones plain from 0, which holds more than their values). The search's answer holds
// when none of these parts has a better point; a part's optimum that is a point of the model
// (each tightened column 0 or at least its lower bound) and best within the gaps replaces it.
// False when the parts leave the answer open (a part neither optimal nor infeasible, or a
// better bound without a point of the model). Each part runs with the best value known as its
// objective bound: a part then proves only that it has no better point, which is all the answer
// needs. A search that stopped without a point before its own end (see solveMipWithBranchAndBound)
// counts as one without a point here: the parts then decide their share of the model alone.
// max_nodes caps each part's search (a part stopped by it leaves the answer open).
bool confirmTightenedSemiAnswer(Tarvos& t, HgCallback& callback, const HgOptions& o, const HgLp& lp,
                                HgMipSolver& search, int max_nodes = 2147483647) {
    const double sense = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;   // values below as minimised
    const double tol = o.primal_feasibility_tolerance;
    const double user_limit = o.objective_bound < kHgInf ? sense * o.objective_bound : kHgInf;
    const bool found = search.modelStatus == HgModelStatus::kOptimal && search.solutionObjective < kHgInf;
    double best = found ? sense * search.solutionObjective : kHgInf;
    double bound = found ? sense * search.dualBound : kHgInf;
    const int num_tightened = static_cast<int>(lp.mods_.semi_upper_index.size());
    // The answer of a part becomes the search's (its point cut to the model's columns).
    auto adopt = [&](const HgMipSolver& part, int part_columns, HgModelStatus status) {
        search.modelStatus = status;
        search.solution = part.solution;
        if (static_cast<int>(search.solution.size()) == part_columns) search.solution.resize(lp.num_col_);
        search.solutionObjective = part.solutionObjective;
        search.boundViolation = part.boundViolation;
        search.integralityViolation = part.integralityViolation;
        search.rowViolation = part.rowViolation;
    };
    for (int k = 0; k < num_tightened; ++k) {
        HgSolution none;
        HgLp part_lp = reformulateSemiVariables(semiVariablesBeyondTightenedBound(lp, k), none, tol);
        part_lp.user_bound_scale_ = 0;
        part_lp.user_cost_scale_ = 0;
        HgOptions options = o;
        options.time_limit = std::max(o.time_limit - t.getRunTime(), 0.0);
        options.mip_improving_solution_save = false;
        options.mip_improving_solution_file.clear();
        options.mip_max_nodes = std::min(o.mip_max_nodes, max_nodes);
        const double limit = std::min(user_limit, best);
        const bool cut_off = limit < user_limit;   // a bound of ours, not the caller's
        if (limit < kHgInf) options.objective_bound = sense * limit;
        HgMipSolver part(callback, options, part_lp, HgSolution{}, Tarvos::makeLpSolver);
        part.run();
        if (part.modelStatus == HgModelStatus::kUnboundedOrInfeasible && !o.allow_unbounded_or_infeasible)
            decideUnboundedOrInfeasible(callback, options, t.getRunTime(), part_lp, part);
        search.nodeCount += part.nodeCount;
        search.totalLpIterations += part.totalLpIterations;
        if (part.modelStatus == HgModelStatus::kInfeasible) continue;
        // a complete search of the part whose points do not beat the answer's value
        if (cut_off && part.modelStatus == HgModelStatus::kObjectiveBound) continue;
        const bool part_point = static_cast<int>(part.solution.size()) == part_lp.num_col_ &&
                                part.solutionObjective < kHgInf;
        if (part.modelStatus == HgModelStatus::kUnbounded &&
            (num_tightened == 1 || (part_point && tightenedSemiVariablesHold(lp, part.solution, tol)))) {
            // With one tightened column its part is exactly the model beyond the bound. Otherwise a
            // point of the part that is one of the model and an improving ray of the part: along the
            // ray a relaxed column either stays where the point has it or grows past its lower bound.
            adopt(part, part_lp.num_col_, HgModelStatus::kUnbounded);
            return true;
        }
        if (part.modelStatus != HgModelStatus::kOptimal || !(part.solutionObjective < kHgInf)) return false;
        bound = std::min(bound, sense * part.dualBound);
        const double value = sense * part.solutionObjective;
        if (value < best && tightenedSemiVariablesHold(lp, part.solution, tol)) {
            best = value;
            adopt(part, part_lp.num_col_, HgModelStatus::kOptimal);
        }
    }
    if (best == kHgInf) return bound == kHgInf;   // no part holds a point: the search's infeasibility holds
    const double allowed = std::max({o.mip_abs_gap, o.mip_rel_gap * std::fabs(best), 1e-9 * std::max(1.0, std::fabs(best))});
    if (best - bound > allowed) return false;
    search.primalBound = sense * best;
    search.dualBound = sense * bound;
    search.gap = best == 0 ? (bound == 0 ? 0 : kHgInf) : std::fabs(best - bound) / std::fabs(best);
    return true;
}

// Nodes of the search of a model with tightened semi-variable upper bounds after which, while
// it holds no point, the parts beyond the tightened bounds are searched first.
constexpr std::int64_t kSemiSearchNodesWithoutPoint = 2000;
// Nodes each part may take when the parts go first (a part stopped by them is searched again,
// without this limit, after the tightened model).
constexpr int kSemiPartNodesFirst = 20000;

// The search of the model with tightened semi-variable upper bounds stopped without a point
// (kSemiSearchNodesWithoutPoint): the parts beyond the tightened bounds are searched first, then
// the tightened model again without that limit, with the best point of the parts as its
// objective bound. True when the parts were decided: search then holds the model's answer
// (optimal: the better of the parts' point and the tightened model's; infeasible: neither has a
// point; unbounded: a part is; or the status of a limit that stopped the second search, with
// the better point found). False when the parts left the answer open: search then holds the
// second search of the tightened model alone, with no bound from the parts, to be confirmed as usual.
bool searchTightenedAfterParts(Tarvos& t, HgCallback& callback, const HgSolution& start, const HgLp& lp,
                               const HgLp& mip_lp, const HgOptions& o, HgOptions& second_options,
                               std::unique_ptr<HgMipSolver>& search) {
    const double sense = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    hgUserLog(o.log_options, HgLogType::kInfo,
              "No feasible point in %d nodes with semi-variable upper bounds tightened to %g: searching "
              "beyond them first\n",
              static_cast<int>(kSemiSearchNodesWithoutPoint), kHgSemiVariableUpperBoundLimit);
    HgMipSolver& first = *search;
    const std::int64_t first_nodes = first.nodeCount, first_iterations = first.totalLpIterations;
    // the first search counts as one without a point; the parts' answer lands in it
    first.nodeCount = 0;
    first.totalLpIterations = 0;
    const bool decided = confirmTightenedSemiAnswer(t, callback, o, lp, first, kSemiPartNodesFirst);
    const bool part_point = decided && first.solutionObjective < kHgInf &&
                            (first.modelStatus == HgModelStatus::kOptimal ||
                             first.modelStatus == HgModelStatus::kUnbounded);
    const std::int64_t nodes = first_nodes + first.nodeCount, iterations = first_iterations + first.totalLpIterations;
    if (decided && first.modelStatus == HgModelStatus::kUnbounded) {
        first.nodeCount = nodes;
        first.totalLpIterations = iterations;
        return true;
    }
    second_options = o;
    second_options.time_limit = std::max(o.time_limit - t.getRunTime(), 0.0);
    const double user_limit = o.objective_bound < kHgInf ? sense * o.objective_bound : kHgInf;
    const double part_value = part_point ? sense * first.solutionObjective : kHgInf;
    if (part_value < user_limit) second_options.objective_bound = sense * part_value;
    auto second = std::make_unique<HgMipSolver>(callback, second_options, mip_lp, start, Tarvos::makeLpSolver);
    second->run();
    second->nodeCount += nodes;
    second->totalLpIterations += iterations;
    if (!decided || !part_point) {
        // no part point: the second search's answer is the model's (the parts have none) or
        // still to be confirmed (parts left open)
        search = std::move(second);
        return decided;
    }
    const HgModelStatus status = second->modelStatus;
    const bool second_better = second->solutionObjective < kHgInf && static_cast<int>(second->solution.size()) >= lp.num_col_ &&
                               sense * second->solutionObjective < part_value;
    const bool complete = status == HgModelStatus::kOptimal || status == HgModelStatus::kInfeasible ||
                          status == HgModelStatus::kObjectiveBound;
    if (complete && second_better && status == HgModelStatus::kOptimal) {
        // the tightened model holds a better point than the parts: its optimum, with the parts' bound
        const double bound = std::min(sense * second->dualBound, sense * first.dualBound);
        const double best = sense * second->solutionObjective;
        second->dualBound = sense * bound;
        second->gap = best == 0 ? (bound == 0 ? 0 : kHgInf) : std::fabs(best - bound) / std::fabs(best);
        search = std::move(second);
        return true;
    }
    if (complete) {
        // no point of the tightened model beats the parts' point: that is the optimum
        first.nodeCount = second->nodeCount;
        first.totalLpIterations = second->totalLpIterations;
        return true;
    }
    // a limit stopped the second search: its status, with the better of the two points
    if (!second_better) {
        second->solution = first.solution;
        second->solutionObjective = first.solutionObjective;
        second->boundViolation = first.boundViolation;
        second->integralityViolation = first.integralityViolation;
        second->rowViolation = first.rowViolation;
        second->primalBound = first.solutionObjective;
    }
    const double best = sense * second->solutionObjective;
    const double bound = std::min(sense * second->dualBound, sense * first.dualBound);
    second->dualBound = sense * std::min(bound, best);
    second->gap = best == 0 ? (bound == 0 ? 0 : kHgInf) : std::fabs(best - bound) / std::fabs(best);
    search = std::move(second);
    return true;
}

void logUndecidedSemiAnswer(const HgOptions& o) {
    hgUserLog(o.log_options, HgLogType::kError,
              "Semi-variables with upper bounds tightened to %g: the answer of the tightened model cannot be "
              "confirmed for the model\n",
              kHgSemiVariableUpperBoundLimit);
}

}  // namespace

std::unique_ptr<HgLpSolver> Tarvos::makeLpSolver() {
    auto solver = std::make_unique<Tarvos>();
    solver->settle_undecided_lp_by_auxiliary_solves_ = false;
    return solver;
}

HgStatus solveMipWithBranchAndBound(Tarvos& t) {
    HgLp& lp = t.model_.lp_;
    // The branch and bound takes integer and continuous columns only: a
    // semi-variable is solved as x - l y >= 0, x - u y <= 0 with an indicator
    // y in {0, 1}, in a copy of the LP; the indicators are dropped afterwards.
    bool semi = false;
    for (HgVarType type : lp.integrality_)
        semi = semi || type == HgVarType::kSemiContinuous || type == HgVarType::kSemiInteger;
    // The held model already carries the user's bound and cost scaling; the
    // search solves it as it is, so the solver objects it makes for its LPs
    // must not see the exponents (they would scale the LP by them once more).
    const bool user_scaled = lp.user_bound_scale_ != 0 || lp.user_cost_scale_ != 0;
    HgLp copy;
    if (semi)
        copy = reformulateSemiVariables(lp, t.solution_, t.options_.primal_feasibility_tolerance);
    else if (user_scaled)
        copy = lp;
    copy.user_bound_scale_ = 0;
    copy.user_cost_scale_ = 0;
    const HgLp& mip_lp = semi || user_scaled ? copy : lp;
    // With tightened semi-variable upper bounds the search covers only the model up to them,
    // and the parts beyond them are searched after it (confirmTightenedSemiAnswer). A search
    // that finds no point in kSemiSearchNodesWithoutPoint nodes lets the parts go first:
    // the far end of a tightened piece may be where points are easy to reach, and a part's
    // point bounds the search that follows (see searchTightenedAfterParts).
    const bool tightened = semi && !lp.mods_.semi_upper_index.empty();
    HgOptions unreduced;
    auto make_search = [&](const HgOptions& options) {
        auto made = std::make_unique<HgMipSolver>(t.callback_, options, mip_lp, t.solution_, Tarvos::makeLpSolver);
        if (tightened && kSemiSearchNodesWithoutPoint < options.mip_max_nodes)
            made->nodeLimitWithoutPoint = kSemiSearchNodesWithoutPoint;
        return made;
    };
    auto search = make_search(t.options_);
    search->run();
    const bool presolved = t.options_.presolve != "false";
    // Presolve's "unbounded or infeasible" leaves the model open; the search
    // of the model itself can tell which (a feasible point and a ray).
    const bool undecided = presolved && search->modelStatus == HgModelStatus::kUnboundedOrInfeasible &&
                           !t.options_.allow_unbounded_or_infeasible;
    // The optimum of the presolved model mapped back to a worse point of the
    // model (a postsolved point that needed repair) is not the optimum the
    // search proved.
    const bool lost =
        presolved && !undecided && lostOptimum(*search, t.options_, lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0);
    // An optimum of the presolved model whose postsolved point breaks the model
    // (a reduction that rounded a side, say) says nothing of the model itself.
    const bool broken = presolved && !undecided && !lost && pointBreaksModel(*search);
    const bool rounded = presolved && !undecided && !lost && !broken &&
                         roundedSidesLeaveAnswerOpen(*search, mip_lp, t.options_.mip_feasibility_tolerance);
    if (undecided)
        hgUserLog(t.options_.log_options, HgLogType::kInfo,
                  "MIP is unbounded or infeasible after presolve: solving without presolve\n");
    if (broken)
        hgUserLog(t.options_.log_options, HgLogType::kWarning,
                  "MIP solution mapped back from the presolved model breaks the model: solving without presolve\n");
    if (lost)
        hgUserLog(t.options_.log_options, HgLogType::kWarning,
                  "MIP solution mapped back from the presolved model (%.12g) is worse than its optimum (%.12g): "
                  "solving without presolve\n",
                  search->solutionObjective, search->primalBound);
    if (rounded)
        hgUserLog(t.options_.log_options, HgLogType::kInfo,
                  "MIP presolve moved a row side by more than its value holds: solving without presolve\n");
    if (undecided || lost || broken || rounded) {
        // the search runs again without presolve
        unreduced = t.options_;
        unreduced.presolve = "false";
        search = make_search(unreduced);
        search->run();
    }
    const HgOptions& search_options = undecided || lost || broken || rounded ? unreduced : t.options_;
    HgOptions after_parts;
    bool parts_decided = false;
    if (tightened && search->stoppedWithoutPoint && !(search->solutionObjective < kHgInf))
        parts_decided = searchTightenedAfterParts(t, t.callback_, t.solution_, lp, mip_lp, search_options, after_parts,
                                                   search);
    HgMipSolver& solver = *search;
    if (solver.modelStatus == HgModelStatus::kUnboundedOrInfeasible && !t.options_.allow_unbounded_or_infeasible)
        decideUnboundedOrInfeasible(t.callback_, t.options_, t.getRunTime(), mip_lp, solver);
    // With tightened semi-variable upper bounds an optimum or an infeasibility holds only for
    // the tightened model until the rest of the model confirms it.
    // An unbounded tightened model makes the model unbounded.
    bool semi_confirmed = solver.modelStatus == HgModelStatus::kUnbounded, semi_undecided = false;
    if (parts_decided) {
        semi_confirmed =
            solver.modelStatus == HgModelStatus::kOptimal || solver.modelStatus == HgModelStatus::kInfeasible;
        if (semi_confirmed)
            for (std::size_t k = 0; k < lp.mods_.semi_upper_index.size(); ++k)
                lp.col_upper_[lp.mods_.semi_upper_index[k]] = lp.mods_.semi_upper_value[k];
    } else if (tightened &&
        (solver.modelStatus == HgModelStatus::kOptimal || solver.modelStatus == HgModelStatus::kInfeasible)) {
        semi_confirmed = confirmTightenedSemiAnswer(t, t.callback_, t.options_, lp, solver);
        semi_undecided = !semi_confirmed;
        // a confirmed answer is the model's: its point is judged against the bounds as given
        if (semi_confirmed)
            for (std::size_t k = 0; k < lp.mods_.semi_upper_index.size(); ++k)
                lp.col_upper_[lp.mods_.semi_upper_index[k]] = lp.mods_.semi_upper_value[k];
    }
    if (semi) {
        if (static_cast<int>(solver.solution.size()) == mip_lp.num_col_) solver.solution.resize(lp.num_col_);
        for (HgSavedSolution& s : solver.savedSolutions)
            if (static_cast<int>(s.col_value.size()) == mip_lp.num_col_) s.col_value.resize(lp.num_col_);
    }
    t.model_status_ = solver.modelStatus;
    HgStatus status = HgStatus::kError;
    const int ms = static_cast<int>(solver.modelStatus);
    if (ms >= static_cast<int>(HgModelStatus::kModelEmpty) && ms <= static_cast<int>(HgModelStatus::kObjectiveTarget))
        status = HgStatus::kOk;
    else if (ms >= static_cast<int>(HgModelStatus::kTimeLimit) && ms <= static_cast<int>(HgModelStatus::kInterrupt))
        status = HgStatus::kWarning;
    t.solution_.clear();
    t.basis_.invalidate();
    if (solver.solutionObjective < kHgInf && static_cast<int>(solver.solution.size()) == lp.num_col_) {
        t.solution_.col_value = solver.solution;
        t.solution_.row_value.assign(lp.num_row_, 0.0);
        if (lp.num_row_) calculateRowValuesQuad(lp, t.solution_.col_value, t.solution_.row_value);
        t.solution_.value_valid = true;
        t.solution_.dual_valid = false;
        t.info_.objective_function_value = solver.solutionObjective;
        t.info_.primal_solution_status = solver.solutionFeasible() ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
        // An answer at a tightened semi-variable upper bound may not be the model's optimum.
        const bool active =
            semi && !semi_confirmed && countActiveModifiedUpperBounds(t.options_, lp, t.solution_.col_value);
        if (active || semi_undecided) {
            if (!active) logUndecidedSemiAnswer(t.options_);
            t.solution_.value_valid = false;
            t.model_status_ = HgModelStatus::kSolveError;
            status = HgStatus::kError;
        }
    } else {
        t.info_.primal_solution_status = kSolutionStatusNone;
        t.info_.objective_function_value = solver.solutionObjective;
        if (semi_undecided) {
            logUndecidedSemiAnswer(t.options_);
            t.model_status_ = HgModelStatus::kSolveError;
            status = HgStatus::kError;
        }
    }
    t.info_.dual_solution_status = kSolutionStatusNone;
    t.info_.basis_validity = 0;
    t.info_.max_integrality_violation = solver.integralityViolation;
    t.info_.max_primal_infeasibility = std::max(solver.boundViolation, solver.rowViolation);
    t.info_.mip_dual_bound = solver.dualBound;
    t.info_.mip_gap = solver.gap;
    t.info_.primal_dual_integral = solver.primalDualIntegral;
    t.info_.mip_node_count = solver.nodeCount;
    t.info_.simplex_iteration_count = solver.totalLpIterations > std::numeric_limits<int>::max()
                                          ? -1
                                          : static_cast<int>(solver.totalLpIterations);
    t.info_.valid = true;
    t.saved_objective_and_solution_.clear();
    for (HgSavedSolution& s : solver.savedSolutions)
        t.saved_objective_and_solution_.push_back(HgObjectiveSolution{s.objective, std::move(s.col_value)});
    return status;
}

void recountMipPrimalInfeasibilities(const HgLp& lp, const HgSolution& solution, double tolerance, HgInfo& info) {
    if (!solution.value_valid || static_cast<int>(solution.col_value.size()) < lp.num_col_ ||
        static_cast<int>(solution.row_value.size()) < lp.num_row_ || !lp.a_matrix_.isColwise())
        return;
    const std::vector<double> magnitude = mipRowTermMagnitudes(lp, solution.col_value);
    int count = 0;
    double max_violation = 0, sum_violation = 0;
    auto record = [&](double violation) {
        if (violation > tolerance) ++count;
        max_violation = std::max(max_violation, violation);
        sum_violation += violation;
    };
    for (int j = 0; j < lp.num_col_; ++j) {
        const double v = solution.col_value[j];
        const HgVarType type = lp.integrality_.empty() ? HgVarType::kContinuous : lp.integrality_[j];
        const bool semi = type == HgVarType::kSemiContinuous || type == HgVarType::kSemiInteger;
        if (semi && std::fabs(v) < tolerance) continue;
        if (std::isnan(v)) record(kHgInf);
        else if (v < lp.col_lower_[j] - tolerance) record(lp.col_lower_[j] - v);
        else if (v > lp.col_upper_[j] + tolerance) record(v - lp.col_upper_[j]);
    }
    for (int i = 0; i < lp.num_row_; ++i) {
        const double violation =
            mipRowViolation(solution.row_value[i], lp.row_lower_[i], lp.row_upper_[i], tolerance, magnitude[i]);
        if (violation > 0) record(violation);
    }
    info.num_primal_infeasibilities = count;
    info.max_primal_infeasibility = max_violation;
    info.sum_primal_infeasibilities = sum_violation;
    info.primal_solution_status = count ? kSolutionStatusInfeasible : kSolutionStatusFeasible;
}
