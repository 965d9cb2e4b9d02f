// Solving a restricted copy of the MIP as a nested MIP solver on the same
// thread: small node, leaf and stall limits, the parent's remaining time, no
// output and no user callbacks; its solution, work and depth flow back.
#include <algorithm>
#include <cmath>
#include <string>

#include "tarvos/base/hg_callback.h"
#include "tarvos/mip/heuristics/hg_primal_heuristics.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"

bool HgPrimalHeuristics::solveSubMip(const HgLp& lp, const HgBasis& basis, double fixingRate,
                                     std::vector<double> colLower, std::vector<double> colUpper, int maxNodes) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const HgOptions& parent_options = *mipsolver.options;
    if (static_cast<int>(colLower.size()) != lp.num_col_ || static_cast<int>(colUpper.size()) != lp.num_col_ ||
        lp.num_col_ != mipsolver.model->num_col_)
        return true;

    // Options: the parent's values with the sub-MIP's limits.
    HgOptions options(parent_options);
    options.output_flag = false;
    options.log_to_console = false;
    options.log_options.user_callback = nullptr;
    options.log_options.user_callback_data = nullptr;
    options.log_options.user_callback_active = false;
    options.mip_improving_solution_file.clear();
    options.mip_improving_solution_save = false;
    options.mip_max_leaves = 500;
    options.mip_max_nodes = maxNodes;
    options.mip_max_stall_nodes = 12;
    options.mip_pscost_minreliable = 0;
    if (parent_options.time_limit < kHgInf)
        options.time_limit = std::max(0.0, parent_options.time_limit - mipsolver.timer.read(0));
    options.objective_bound = d.upperLimit;
    if (!mipsolver.submip) {
        options.mip_rel_gap = 0;
        double gap = d.upperLimit - d.lowerBound;
        if (gap == kHgInf) gap = std::fabs(d.lowerBound);
        if (gap == kHgInf) gap = 0;
        options.mip_abs_gap = d.feastol * std::max(gap, 1000.0);
    }
    options.presolve = parent_options.mip_root_presolve_only ? "false" : "true";
    options.mip_detect_symmetry = false;
    options.mip_heuristic_effort = 0.8;
    // The model solved inside is minimised already; its objective target
    // would be read in the wrong space.
    options.objective_target = -kHgInf;

    // The model: the given LP with the restricted bounds and the MIP's
    // column types, no offset.
    HgLp model = lp;
    model.col_lower_ = std::move(colLower);
    model.col_upper_ = std::move(colUpper);
    model.integrality_ = mipsolver.model->integrality_;
    model.offset_ = 0;
    model.model_name_.clear();

    const bool timing = !mipsolver.submip && mipsolver.mipTimer.active;
    if (timing) mipsolver.mipTimer.start(kMipClockSubMipSolve);

    // A callback object of its own: nothing the nested solver does reaches
    // the user's callback function.
    HgCallback callback;
    callback.stop_request = mipsolver.callback->stop_request;
    HgSolution start;
    HgMipSolver submip(callback, options, model, start, mipsolver.lpSolverMaker, true, mipsolver.submipLevel + 1);
    submip.rootBasis = &basis;
    const HgPseudocostSeed seed(d.pseudocost);
    submip.pseudocostSeed = &seed;
    submip.cliqueTableSeed = &d.cliqueTable;
    submip.implicationsSeed = &d.implications;
    submip.run();
    mipsolver.maxSubmipLevel = std::max(mipsolver.maxSubmipLevel, submip.maxSubmipLevel + 1);
    if (timing) mipsolver.mipTimer.stop(kMipClockSubMipSolve);

    if (submip.mipdata_) {
        const HgMipSolverData& sd = *submip.mipdata_;
        // The share of the MIP's columns that the sub-MIP kept: its own
        // (presolved) model against the columns the set-up listed, so that
        // fixings since the set-up do not inflate the charge.
        const int subColumns = submip.model ? submip.model->num_col_ : model.num_col_;
        const double factor = static_cast<double>(subColumns) / std::max<std::int64_t>(1, setupColumnCount());
        lp_iterations += static_cast<std::int64_t>(static_cast<std::uint64_t>(factor * sd.lpIterations));
        repair_lps += static_cast<std::int64_t>(sd.repairLpCount);
        repair_lps_feasible += static_cast<std::int64_t>(sd.repairLpFeasibleCount);
        repair_lp_iterations += static_cast<std::int64_t>(sd.repairLpIterations);
        if (mipsolver.submip)
            d.nodeCount += std::max<std::int64_t>(1, static_cast<std::int64_t>(factor * submip.nodeCount));
    }

    if (submip.modelStatus == HgModelStatus::kInfeasible) {
        infeasible_weight += fixingRate;
        infeasible_count += 1;
        if (submip.nodeCount <= 1) return false;
    }
    const int improving_before = d.improvingSolutionCount;
    if (submip.modelStatus != HgModelStatus::kInfeasible &&
        static_cast<int>(submip.solution.size()) == mipsolver.model->num_col_ && submip.solutionObjective < kHgInf)
        d.checkAndAddSolution(submip.solution, kSolutionSourceSubMip);
    if (d.improvingSolutionCount != improving_before) {
        success_weight += fixingRate;
        success_count += 1;
    }
    return true;
}
