/*
 * Works on private copies of the options and the LP, so the silenced logging, zero costs and
 * changed limits do not reach the MIP's own data. The ready flag is set first, so it holds even if
 * the model has no columns or the solve gives no point.
 */
#include "tarvos/mip/heuristics/hg_analytic_centre.h"

#include <algorithm>
#include <string>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/ipm/ipk_entry.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

void computeAnalyticCenter(HgMipSolverData& d) {
    HgMipSolver& mipsolver = d.mipsolver;
    d.analyticCenterReady = true;
    const HgLp& model = *mipsolver.model;
    if (model.num_col_ == 0) return;

    HgOptions options(*mipsolver.options);
    options.solver = "ipm";
    options.run_crossover = "false";
    options.run_centring = false;
    options.presolve = "false";
    options.output_flag = false;
    options.log_to_console = false;
    options.log_options.user_callback = nullptr;
    options.log_options.user_callback_active = false;
    options.ipm_iteration_limit = 200;
    // The clamp keeps an overrun from giving a negative limit: 60 allowed and 75 used becomes 0.
    if (options.time_limit < kHgInf) options.time_limit = std::max(0.0, options.time_limit - mipsolver.timer.read(0));

    // Zero costs: the interior-point method ends at the centre of the
    // feasible region. The LP is taken with the current global bounds.
    HgLp lp = model;
    lp.integrality_.clear();
    lp.col_cost_.assign(lp.num_col_, 0.0);
    lp.offset_ = 0;
    // If the domain's size does not match, the model's own bounds stay in place.
    if (static_cast<int>(d.domain.col_lower_.size()) == lp.num_col_) {
        lp.col_lower_ = d.domain.col_lower_;
        lp.col_upper_ = d.domain.col_upper_;
    }
    lp.a_matrix_.ensureColwise();

    HgTimer timer;
    timer.defineClock("Analytic centre");
    timer.start(0);
    HgBasis basis;
    HgSolution solution;
    HgModelStatus status = HgModelStatus::kNotset;
    HgInfo info;
    mipsolver.mipTimer.start("Solve LP: IPM");
    solveLpIpk(options, timer, lp, basis, solution, status, info, nullptr);
    mipsolver.mipTimer.stop("Solve LP: IPM");
    // Status and point are stored together; a result of another length leaves both as they were.
    if (static_cast<int>(solution.col_value.size()) == model.num_col_) {
        d.analyticCenterStatus = status;
        d.analyticCenter = std::move(solution.col_value);
    }
}
