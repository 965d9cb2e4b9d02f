// The simplex solve driver: set-up, the choice of algorithm and parallel
// variant, the primal or dual run, reports and the return.
#include <cstdio>
#include <string>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/base/hg_text.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_ray.h"
#include "tarvos/simplex/primal_simplex.h"

HgStatus EkkSimplex::solve(bool force_phase2) {
    debug_solve_call_num_++;
    debug_initial_build_synthetic_tick_ = static_cast<int>(build_synthetic_tick_);
    debug_basis_report_ = basis_.debug_id == -999;
    if (debug_basis_report_) printf("solve basis %d\n", -999);

    analysis_.initialise(model_name_, lp_, *options_, iteration_count_);
    const HgOptions& options = *options_;
    const HgLogOptions& log = options.log_options;
    resetSolveControls(options);
    if (analysis_.analyse_simplex_clocks) analysis_.simplexTimerStart(SimplexTotalClock);
    dual_simplex_cleanup_level_ = 0;
    dual_simplex_phase1_cleanup_level_ = 0;
    previous_iteration_cycling_detected = -2147483647;

    setUpForSolve();
    if (simplex_nla_.CheckNlaData("Before solve()") != kCheckOk) {
        hgDevLog(log, HgLogType::kError, "Error in simplex NLA data\n");
        return returnFromSolve(HgStatus::kError);
    }
    if (model_status_ == HgModelStatus::kOptimal) {
        settleOptimumWithinTolerance(*this);
        return returnFromSolve(HgStatus::kOk);
    }

    clearRayRecords();
    info_.excessive_values_failure = false;
    info_.allow_cost_shifting = true;
    info_.allow_cost_perturbation = true;
    info_.allow_bound_perturbation = true;

    chooseStrategyAndConcurrency(options, info_);
    reportSimplexPhaseIterations(log, iteration_count_, info_, true);

    std::string algorithm_name;
    HgStatus return_status = HgStatus::kOk;
    // A primal simplex run on the instance, its status merged into so_far.
    auto runPrimal = [&](bool force, HgStatus so_far) {
        HgStatus call_status;
        {
            PrimalSimplex primal_solver(*this);
            call_status = primal_solver.solve(force);
        }
        return hgMergeCallStatus(log, call_status, so_far, "Primal::solve");
    };
    // A run that failed only because a dual ratio test, nested clean-ups
    // included, met excessive values has decided nothing: it becomes
    // undecided, so the next try may start, and at worst the solve ends
    // unknown instead of in a solve error.
    bool excessive_values_met = false;
    auto undecidedAfterExcessiveValues = [&]() {
        if (return_status != HgStatus::kError || model_status_ != HgModelStatus::kSolveError || solve_bailout_ ||
            !info_.excessive_values_failure)
            return false;
        hgDevLog(log, HgLogType::kInfo, "Simplex failed on excessive values: undecided\n");
        info_.excessive_values_failure = false;
        excessive_values_met = true;
        model_status_ = HgModelStatus::kUnknown;
        return_status = HgStatus::kWarning;
        return true;
    };
    // The primal simplex again from the logical basis, for a run left
    // undecided from its basis.
    auto runPrimalFromLogicalBasis = [&]() {
        hgDevLog(log, HgLogType::kInfo, "Simplex undecided from its basis: primal simplex from the logical "
                                        "basis\n");
        invalidateBasisStatus();
        bad_basis_change_.clear();
        setUpForSolve();
        return_status = HgStatus::kOk;
        if (model_status_ != HgModelStatus::kOptimal) return_status = runPrimal(false, return_status);
        undecidedAfterExcessiveValues();
    };
    if (info_.simplex_strategy == kSimplexStrategyPrimal) {
        algorithm_name = "primal";
        hgUserLog(log, HgLogType::kInfo, "Using primal simplex solver\n");
        return_status = runPrimal(force_phase2, return_status);
        if (undecidedAfterExcessiveValues() && status_.has_invert && !hasSlackBasis()) runPrimalFromLogicalBasis();
    } else {
        algorithm_name = "dual";
        if (info_.simplex_strategy == kSimplexStrategyDualTasks)
            hgUserLog(log, HgLogType::kInfo,
                      "Using parallel dual simplex solver - SIP with concurrency of %d\n", info_.num_concurrency);
        else if (info_.simplex_strategy == kSimplexStrategyDualMulti)
            hgUserLog(log, HgLogType::kInfo,
                      "Using parallel dual simplex solver - PAMI with concurrency of %d\n", info_.num_concurrency);
        else
            hgUserLog(log, HgLogType::kInfo, "Using dual simplex solver - serial\n");
        HgStatus call_status;
        {
            DualSimplexDataK dual_solver(*this);
            call_status = dual_solver.solve(force_phase2);
            return_status = hgMergeCallStatus(log, call_status, return_status, "Dual::solve");
            // A dual ratio test defeated by excessive dual values (duals that
            // dwarf the costs, as the last basis of an unbounded LP carries them
            // into a re-solve), or a phase 1 whose bounded problem the rounding
            // makes look dual unbounded, says nothing about the LP: the primal
            // simplex, which takes neither, settles it from the basis with the
            // bounds and values of phase 2.
            const int failure = dual_solver.rebuild_reason;
            if (model_status_ == HgModelStatus::kSolveError && !solve_bailout_ && status_.has_invert &&
                (failure == kRebuildReasonChooseColumnFail || failure == kRebuildReasonPossiblyDualUnbounded ||
                 info_.excessive_values_failure)) {
                excessive_values_met = excessive_values_met || info_.excessive_values_failure;
                info_.excessive_values_failure = false;
                model_status_ = HgModelStatus::kUnknown;
                return_status = finishSolve(HgStatus::kWarning);
            }
            // A dual run left undecided by an unresolved taboo basis change is
            // settled by the primal simplex as well.
            const bool undecided = model_status_ == HgModelStatus::kUnknown && !solve_bailout_ &&
                                   return_status != HgStatus::kError;
            if (undecided ||
                (model_status_ == HgModelStatus::kUnboundedOrInfeasible && !options.allow_unbounded_or_infeasible)) {
                if (undecided) return_status = HgStatus::kOk;
                return_status = runPrimal(false, return_status);
                undecidedAfterExcessiveValues();
            }
            // Still undecided: the basis both met may be the trouble (a pivot
            // that only rounding tells from zero), so the primal simplex starts
            // again from the logical basis.
            if (model_status_ == HgModelStatus::kUnknown && !solve_bailout_ && return_status != HgStatus::kError &&
                !hasSlackBasis())
                runPrimalFromLogicalBasis();
        }
    }
    // An optimum that the clean-up limit leaves dual infeasible is no optimum:
    // after excessive values, or on the unscaled LP (no later solve refines
    // it), the run is undecided. Duals of exactly the tolerance are counted
    // but never priced: they leave the optimum standing.
    if ((excessive_values_met || !lp_.is_scaled_) && model_status_ == HgModelStatus::kOptimal &&
        info_.num_dual_infeasibilities > 0 && info_.max_dual_infeasibility > options.dual_feasibility_tolerance &&
        return_status != HgStatus::kError) {
        hgDevLog(log, HgLogType::kInfo, "Simplex optimum keeps %d dual infeasibilities: undecided\n",
                 info_.num_dual_infeasibilities);
        model_status_ = HgModelStatus::kUnknown;
        return_status = HgStatus::kWarning;
    }
    // An optimum within the dual feasibility tolerance may hide a primal ray,
    // or a large objective gain along a long bounded step.
    if (return_status != HgStatus::kError) settleOptimumWithinTolerance(*this);
    reportSimplexPhaseIterations(log, iteration_count_, info_, false);
    if (return_status != HgStatus::kError) {
        hgDevLog(log, HgLogType::kInfo, "%s simplex solver returns %d primal and %d dual infeasibilities: Status %s\n",
                 algorithm_name.c_str(), info_.num_primal_infeasibilities, info_.num_dual_infeasibilities,
                 hgModelStatusToString(model_status_).c_str());
        if (analysis_.analyse_summary) analysis_.reportSummary();
        if (analysis_.analyse_invert) analysis_.reportInvertLine();
        if (analysis_.analyse_factor_clocks) analysis_.reportFactorTimer();
    }
    return returnFromSolve(return_status);
}
