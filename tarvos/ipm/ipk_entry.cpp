/*
 * Runs the IPK interior point solver on an engine LP and translates its results into the engine's
 * basis, solution, model status and call status. A solve turns options into solver parameters,
 * converts and loads the LP, solves it, may repeat it once in the other primal or dual form, and
 * then rates and checks the status of each phase before copying a point back. A separate entry
 * starts crossover from a point the caller already has, after moving that point onto its bounds.
 * Iteration counts accumulate in the caller's info, and the limits handed to each solve are what
 * those counts and the timer leave over.
 */
#include "tarvos/ipm/ipk_entry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>

#include "tarvos/ipm/ipk/lp_solver.h"
#include "tarvos/ipm/ipk_transfer.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"

namespace {

// What the solver's control borrows from the engine: the scheduler's task
// cancellation, the user's IPM interrupt callback and the user log.
class IpkEngineHooks final : public ipk::EngineHooks {
public:
    // Neither argument is copied: the log options are held by reference and the callback by
    // pointer, so both must outlive this object.
    IpkEngineHooks(const HgLogOptions& log_options, HgCallback* callback)
        : log_options_(log_options), callback_(callback) {}

    // Reports cancellation by throwing HgTask::Interrupt, never by returning true. The exception
    // has to unwind through the solver, and neither solveLpIpk nor runIpkCrossover catches it. On
    // a thread without a worker deque, or with no current task, there is nothing to cancel and the
    // answer is false.
    bool TaskCancelled() override {
        HgSplitDeque* deque = HgTaskScheduler::getThisWorkerDeque();
        if (!deque) return false;
        const HgTask* task = deque->currentTask();
        // A relaxed load is enough because only the flag bit itself is tested; no other data is
        // read on the strength of it.
        if (task && (task->metadata.load(std::memory_order_relaxed) & 2)) throw HgTask::Interrupt();
        return false;
    }
    // True only when a callback object exists, the user has set a function on it and this callback
    // type is switched on.
    bool IpmInterruptActive() override {
        return callback_ && callback_->user_callback && callback_->active[kCallbackIpmInterrupt];
    }
    // Uses callback_ without a null test, so it may be called only after IpmInterruptActive() has
    // returned true. The output data is cleared before the iteration count is stored, so that the
    // clear cannot wipe it.
    bool IpmInterrupt(int32_t iteration) override {
        callback_->clearDataOut();
        callback_->data_out.ipm_iteration_count = iteration;
        return callback_->invoke(kCallbackIpmInterrupt, "IPM interrupt");
    }
    bool StopRequested() override { return callback_ && callback_->stopRequested(); }
    void UserLog(const std::string& text) override {
        const HgLogOptions log_options(log_options_);
        // The text goes through "%s" and not as the format itself, so a percent sign in a solver
        // message is printed literally.
        hgUserLog(log_options, HgLogType::kInfo, "%s", text.c_str());
    }

private:
    const HgLogOptions& log_options_;
    // May be null when the caller has no callback; IpmInterruptActive and StopRequested then
    // answer false.
    HgCallback* callback_;
};

// Only levels 1 and 3 switch on solver debugging, as 2 and 4. Any other level, 2 included, gives
// 0.
int debugLevelFromDevLevel(int log_dev_level) {
    if (log_dev_level == 1) return 2;
    if (log_dev_level == 3) return 4;
    return 0;
}

// Translates engine options into solver parameters. The time and iteration limits depend on the
// timer and on info at the moment of the call, which is why solveLpIpk calls this again for a
// repeat instead of copying the first set. A field not assigned here keeps the default of
// ipk::Parameters.
ipk::Parameters solveParameters(const HgOptions& options, const HgTimer& timer, const HgInfo& info) {
    ipk::Parameters p;
    p.print_output = options.output_flag && options.log_to_console ? 1 : 0;
    p.ipk_debug_level = debugLevelFromDevLevel(options.log_dev_level);
    p.engine_log = 1;
    p.timeless_log = options.timeless_log ? 1 : 0;
    p.log_options = &options.log_options;
    // The two numberings differ: strategy 1 becomes choice 1, -1 becomes 0, 2 becomes -1 and 3
    // becomes -2. Any other strategy leaves the default choice in place. The choice -1 matters
    // later, since solveLpIpk repeats a solve in the other form only under that value.
    switch (options.ipk_dualize_strategy) {
        case 1:
            p.dualize_choice = 1;
            break;
        case -1:
            p.dualize_choice = 0;
            break;
        case 2:
            p.dualize_choice = -1;
            break;
        case 3:
            p.dualize_choice = -2;
            break;
        default:
            break;
    }
    // The solver has one feasibility tolerance for both sides, so the stricter one is passed: 1e-7
    // and 1e-6 give 1e-7.
    p.ipm_feasibility_tolerance =
        std::min(options.primal_feasibility_tolerance, options.dual_feasibility_tolerance);
    p.ipm_optimality_tolerance = options.ipm_optimality_tolerance;
    p.start_crossover_tolerance = options.start_crossover_tolerance;
    p.solver_analysis = (options.analysis_level & 16) != 0;
    // A timer without clocks has nothing to read and counts as no time spent.
    const double run_time = timer.num_clock > 0 ? timer.read(0) : 0.0;
    // Clamped so that an overspent budget becomes 0 and not a negative limit: a limit of 10 with
    // 12 seconds used gives 0.
    p.time_limit = std::max(0.0, options.time_limit - run_time);
    // Iterations already counted in info are taken off: a limit of 200 with 150 used leaves 50.
    p.ipm_iteration_limit = options.ipm_iteration_limit - info.ipm_iteration_count;
    // Centring is tested first and so overrides run_crossover: even with "true" the crossover is
    // switched off. Both branches that switch it off also replace the user's crossover start
    // tolerance with -1.
    if (options.run_centring) {
        p.crossover_choice = 0;
        p.start_crossover_tolerance = -1.0;
    } else if (options.run_crossover == "true") {
        p.crossover_choice = 1;
    } else if (options.run_crossover == "false") {
        p.crossover_choice = 0;
        p.start_crossover_tolerance = -1.0;
    } else {
        // Reached for any string other than "true" and "false", compared exactly.
        p.crossover_choice = -1;
    }
    p.run_centring = options.run_centring ? 1 : 0;
    p.max_centring_steps = options.max_centring_steps;
    p.centring_ratio_tolerance = options.centring_ratio_tolerance;
    return p;
}

// Puts the outputs into a state that claims nothing, so that an early return cannot leave the
// results of an earlier solve looking current. Counts become -1 and infeasibility measures
// infinite, rather than 0, which would read as feasible. The iteration counts are left alone
// because solveParameters subtracts them from the limit.
void resetOutputs(HgBasis& basis, HgSolution& solution, HgModelStatus& model_status, HgInfo& info) {
    basis.valid = false;
    solution.value_valid = false;
    solution.dual_valid = false;
    model_status = HgModelStatus::kNotset;
    info.objective_function_value = 0;
    info.primal_solution_status = 0;
    info.dual_solution_status = 0;
    info.num_primal_infeasibilities = -1;
    info.num_dual_infeasibilities = -1;
    info.max_primal_infeasibility = kHgInf;
    info.sum_primal_infeasibilities = kHgInf;
    info.max_dual_infeasibility = kHgInf;
    info.sum_dual_infeasibilities = kHgInf;
}

// Lets a return statement set the model status and the call status together.
HgStatus withModelStatus(HgModelStatus& model_status, HgModelStatus value, HgStatus status) {
    model_status = value;
    return status;
}

// Fills an IpkBasicSolution from the solver; false when it has none.
bool getIpkBasicSolution(const ipk::LpSolver& solver, const IpkInput& input,
                         IpkBasicSolution& basic) {
    // The sizes must be set first, because the solver writes through the raw pointers taken below.
    // They are the sizes of the converted input, which can have more columns than the LP.
    basic.resize(input.num_col, input.num_row);
    return solver.GetBasicSolution(basic.ipk_col_value.data(), basic.ipk_row_value.data(),
                                   basic.ipk_row_dual.data(), basic.ipk_col_dual.data(),
                                   basic.ipk_row_status.data(), basic.ipk_col_status.data()) == 0;
}

// Takes the solver's basic solution over into the LP's basis and solution;
// false (with the error logged) when the solver has none or it does not
// convert. `target` names the solution kind in the message.
bool transferIpkBasicSolution(const HgLogOptions& log, const ipk::LpSolver& solver, const HgLp& lp,
                              const IpkInput& input, const char* target, HgBasis& basis,
                              HgSolution& solution) {
    IpkBasicSolution basic;
    // On this failure the function has not touched basis or solution; the flag printed is a fixed
    // -1 because the helper reports only yes or no.
    if (!getIpkBasicSolution(solver, input, basic)) {
        hgUserLog(log, HgLogType::kError, "IPK crossover getting basic solution: flag = %d\n", -1);
        return false;
    }
    if (convertIpkBasicSolution(log, lp, input.rhs, input.constraint_type, basic, basis, solution) != 0) {
        hgUserLog(log, HgLogType::kError, "Failed to convert IPK basic solution to %s basic solution\n", target);
        return false;
    }
    return true;
}

// The row slacks s = rhs - A x of a crossover starting point, each put on the
// side its row's type allows.
void clampedRowSlacks(const IpkInput& input, const std::vector<double>& x, std::vector<double>& s) {
    // Starts from a copy of the right-hand sides and subtracts A x column by column, so whatever s
    // held before is lost and its size becomes that of rhs.
    s = input.rhs;
    for (int32_t j = 0; j < input.num_col; ++j)
        for (int32_t q = input.col_ptr[j]; q < input.col_ptr[j + 1]; ++q)
            s[input.row_index[q]] -= input.value[q] * x[j];
    for (int32_t k = 0; k < input.num_row; ++k) {
        const char type = input.constraint_type[k];
        // A '<' row allows s >= 0 and a '>' row s <= 0. With rhs 10 and activity 12, a '<' row has
        // s = -2, which becomes 0, while a '>' row keeps the -2. An equality row gets 0 whatever
        // its activity, so a violated row leaves a gap between s and rhs - A x.
        if (type == '<') s[k] = std::max(0.0, s[k]);
        if (type == '=') s[k] = 0.0;
        if (type == '>') s[k] = std::min(0.0, s[k]);
    }
}

}  // namespace

// Hands back the condition it was given, so callers can test, log and leave in one if statement.
// Nothing is logged when the condition is false.
bool logIpkCheckFailure(bool failed, const HgOptions& options, const std::string& message,
                        int value) {
    if (!failed) return false;
    // A negative value means there is no number worth printing; firstFailure passes -1 because its
    // messages already name the status.
    if (value < 0)
        hgUserLog(options.log_options, HgLogType::kError, "Ipk: %s\n", message.c_str());
    else
        hgUserLog(options.log_options, HgLogType::kError, "Ipk: %s %d\n", message.c_str(), value);
    // A null argument flushes every open output stream, so the message is written out even if the
    // process ends soon afterwards.
    std::fflush(nullptr);
    return true;
}

// Logs one line for a phase and rates it: 0 to carry on, 1 for a warning, -1 for an error.
// solveLpIpk acts only on -1; a rating of 1 has no effect there, since the exact status is
// examined again further on.
int logIpkPhaseStatus(const HgOptions& options, int phase_status, bool is_ipm) {
    const HgLogOptions& log = options.log_options;
    // Padded to the nine characters of "Crossover" so that the lines of both phases align.
    const char* phase = is_ipm ? "IPM      " : "Crossover";
    switch (phase_status) {
        case ipk::IPK_STATUS_not_run:
            // An interior point phase that did not run is worth a warning in any case. A crossover
            // that did not run is one only if the user asked for it with "true"; otherwise it
            // passes in silence with rating 0.
            if (is_ipm || options.run_crossover == "true") {
                hgUserLog(log, HgLogType::kWarning, "Ipk: %s not run\n", phase);
                return 1;
            }
            return 0;
        case ipk::IPK_STATUS_optimal:
            hgUserLog(log, HgLogType::kInfo, "Ipk: %s optimal\n", phase);
            return 0;
        case ipk::IPK_STATUS_imprecise:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s imprecise\n", phase);
            return 1;
        case ipk::IPK_STATUS_primal_infeas:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s primal infeasible\n", phase);
            return 1;
        case ipk::IPK_STATUS_dual_infeas:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s dual infeasible\n", phase);
            return 1;
        case ipk::IPK_STATUS_user_interrupt:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s user interrupt\n", phase);
            // Logged as a warning but rated 0; solveLpIpk turns the interrupt into its own model
            // status.
            return 0;
        case ipk::IPK_STATUS_time_limit:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s reached time limit\n", phase);
            return 1;
        case ipk::IPK_STATUS_iter_limit:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s reached iteration limit\n", phase);
            return 1;
        case ipk::IPK_STATUS_no_progress:
            hgUserLog(log, HgLogType::kWarning, "Ipk: %s no progress\n", phase);
            return 1;
        case ipk::IPK_STATUS_failed:
            hgUserLog(log, HgLogType::kError, "Ipk: %s failed\n", phase);
            // This rating makes solveLpIpk give up with a solve error before it copies any point
            // back.
            return -1;
        case ipk::IPK_STATUS_debug:
            hgUserLog(log, HgLogType::kError, "Ipk: %s debug\n", phase);
            return -1;
        // A status value unknown to this switch is treated like a failure, so a status newly added
        // to the solver must be given a case here before solveLpIpk accepts it.
        default:
            hgUserLog(log, HgLogType::kError, "Ipk: %s unrecognised status\n", phase);
            return -1;
    }
}

namespace {

// One status that must not occur in a given situation, with the message to log if it does.
struct StatusCheck {
    int32_t status;
    const char* message;
};

// Logs the first match only and returns true for it; true therefore means that something is wrong.
// A status that is not in the table passes.
bool firstFailure(int32_t status, const StatusCheck* checks, size_t count, const HgOptions& options) {
    for (size_t i = 0; i < count; ++i)
        if (status == checks[i].status) return logIpkCheckFailure(true, options, checks[i].message, -1);
    return false;
}

}  // namespace

// Returns true, after logging, when a phase status contradicts an overall result of solved. The
// interior point phase is looked at first, and a hit there skips the crossover table, so at most
// one message appears. Primal and dual infeasible are missing from the first table because an
// infeasibility verdict counts as solved. Statuses found in neither table, such as a user
// interrupt, are left to the stricter tests that follow in solveLpIpk.
bool checkSolvedIpkStatuses(const ipk::Info& ipk_info, const HgOptions& options) {
    static const StatusCheck ipm[] = {
        {ipk::IPK_STATUS_time_limit, "solved  status_ipm should not be IPK_STATUS_time_limit"},
        {ipk::IPK_STATUS_iter_limit, "solved  status_ipm should not be IPK_STATUS_iter_limit"},
        {ipk::IPK_STATUS_no_progress, "solved  status_ipm should not be IPK_STATUS_no_progress"},
        {ipk::IPK_STATUS_failed, "solved  status_ipm should not be IPK_STATUS_failed"},
        {ipk::IPK_STATUS_debug, "solved  status_ipm should not be IPK_STATUS_debug"},
    };
    // Here infeasibility is forbidden too: such a verdict is accepted from the interior point
    // phase alone.
    static const StatusCheck crossover[] = {
        {ipk::IPK_STATUS_primal_infeas, "solved  status_crossover should not be IPK_STATUS_primal_infeas"},
        {ipk::IPK_STATUS_dual_infeas, "solved  status_crossover should not be IPK_STATUS_dual_infeas"},
        {ipk::IPK_STATUS_time_limit, "solved  status_crossover should not be IPK_STATUS_time_limit"},
        {ipk::IPK_STATUS_iter_limit, "solved  status_crossover should not be IPK_STATUS_iter_limit"},
        {ipk::IPK_STATUS_no_progress, "solved  status_crossover should not be IPK_STATUS_no_progress"},
        {ipk::IPK_STATUS_failed, "solved  status_crossover should not be IPK_STATUS_failed"},
        {ipk::IPK_STATUS_debug, "solved  status_crossover should not be IPK_STATUS_debug"},
    };
    return firstFailure(ipk_info.status_ipm, ipm, std::size(ipm), options) ||
           firstFailure(ipk_info.status_crossover, crossover, std::size(crossover), options);
}

// Returns true when the interior point status cannot explain why the solve stopped. Optimal and
// imprecise are on the list, although a solve stopped during crossover does have such a status.
// The caller must therefore deal with a crossover stop first, as solveLpIpk does.
bool checkStoppedIpmStatus(const ipk::Info& ipk_info, const HgOptions& options) {
    static const StatusCheck ipm[] = {
        {ipk::IPK_STATUS_optimal, "stopped status_ipm should not be IPK_STATUS_optimal"},
        {ipk::IPK_STATUS_imprecise, "stopped status_ipm should not be IPK_STATUS_imprecise"},
        {ipk::IPK_STATUS_primal_infeas, "stopped status_ipm should not be IPK_STATUS_primal_infeas"},
        {ipk::IPK_STATUS_dual_infeas, "stopped status_ipm should not be IPK_STATUS_dual_infeas"},
        {ipk::IPK_STATUS_failed, "stopped status_ipm should not be IPK_STATUS_failed"},
        {ipk::IPK_STATUS_debug, "stopped status_ipm should not be IPK_STATUS_debug"},
    };
    return firstFailure(ipk_info.status_ipm, ipm, std::size(ipm), options);
}

// Passes a crossover that did not run, hit the time limit or was interrupted by the user.
// Iteration limit and no progress are refused here but accepted by the interior point counterpart
// above.
bool checkStoppedCrossoverStatus(const ipk::Info& ipk_info, const HgOptions& options) {
    static const StatusCheck crossover[] = {
        {ipk::IPK_STATUS_optimal, "stopped status_crossover should not be IPK_STATUS_optimal"},
        {ipk::IPK_STATUS_imprecise, "stopped status_crossover should not be IPK_STATUS_imprecise"},
        {ipk::IPK_STATUS_primal_infeas, "stopped status_crossover should not be IPK_STATUS_primal_infeas"},
        {ipk::IPK_STATUS_dual_infeas, "stopped status_crossover should not be IPK_STATUS_dual_infeas"},
        {ipk::IPK_STATUS_iter_limit, "stopped status_crossover should not be IPK_STATUS_iter_limit"},
        {ipk::IPK_STATUS_no_progress, "stopped status_crossover should not be IPK_STATUS_no_progress"},
        {ipk::IPK_STATUS_failed, "stopped status_crossover should not be IPK_STATUS_failed"},
        {ipk::IPK_STATUS_debug, "stopped status_crossover should not be IPK_STATUS_debug"},
    };
    return firstFailure(ipk_info.status_crossover, crossover, std::size(crossover), options);
}

namespace {
// The largest rounding that recomputing a reduced cost c_j - a_j'y of the
// solver's interior point in double arithmetic may carry, eps sum_i |a_ij y_i|,
// relative to 1 + |c_j|, over the columns of the input whose verdict that
// rounding can change. A reduced cost that outweighs its rounding many times
// over keeps its sign whatever a recomputation gives, and the verdict on its
// column (on the bound that sign asks for, or not) rests on the value alone:
// a column at a bound beside a row dual of 6e4 and an entry of 1e5 has a
// reduced cost of 6e9 whose last places, 1e-6, decide nothing. Row duals
// beyond 1e8 lie far out along an unbounded set of optimal duals; such an
// answer stays judged by every column, as fragile.
double reducedCostRounding(const ipk::LpSolver& solver, const IpkInput& input) {
    const int32_t n = input.num_col, m = input.num_row;
    // Only y, zl and zu are used below; the other vectors just receive the rest of the interior
    // point.
    std::vector<double> x(n), xl(n), xu(n), slack(m), y(m), zl(n), zu(n);
    solver.GetInteriorSolution(x.data(), xl.data(), xu.data(), slack.data(), y.data(), zl.data(), zu.data());
    const double eps = std::numeric_limits<double>::epsilon();
    double largest_row_dual = 0.0;
    for (double v : y) largest_row_dual = std::max(largest_row_dual, std::fabs(v));
    // Above this size no column is skipped in the loop, so even a column with a clear sign counts
    // towards the result.
    const bool moderate_duals = largest_row_dual <= 1e8;
    double worst = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        double terms = 0.0;
        for (int32_t k = input.col_ptr[j]; k < input.col_ptr[j + 1]; ++k)
            terms += std::fabs(input.value[k] * y[input.row_index[k]]);
        // With an entry of 1e5 and a row dual of 6e4 the terms are 6e9, and times eps, about
        // 2.2e-16, the rounding is about 1.3e-6.
        const double rounding = eps * terms;
        // zl - zu is the column's net reduced cost. For the rounding of 1.3e-6 the threshold is
        // about 1.0013, so a reduced cost of 6e9 is skipped. The added 1.0 keeps small reduced
        // costs in the test even when their rounding is tiny.
        if (moderate_duals && std::fabs(zl[j] - zu[j]) > 1e3 * rounding + 1.0) continue;
        // An entry of 640 beside a row dual of 3e10 gives terms of 1.9e13 and a rounding of about
        // 4e-3. With a cost of 0 that is also the relative value, far above a tolerance such as
        // 1e-6.
        worst = std::max(worst, rounding / (1.0 + std::fabs(input.cost[j])));
    }
    // Stays 0 when every column was skipped or there are none, which passes any nonnegative
    // tolerance.
    return worst;
}
}  // namespace

// Solves the LP and returns kOk for an optimal point or an infeasibility verdict, kWarning for an
// imprecise or stopped solve and kError otherwise. Some kError returns leave model_status at the
// kNotset given by resetOutputs, namely those after a contradictory status or a failed transfer;
// load and solver errors set kSolveError.
HgStatus solveLpIpk(const HgOptions& options, HgTimer& timer, const HgLp& lp, HgBasis& basis,
                    HgSolution& solution, HgModelStatus& model_status, HgInfo& info,
                    HgCallback* callback) {
    const HgLogOptions& log = options.log_options;
    resetOutputs(basis, solution, model_status, info);

    // Held by pointer so that the solver of a repeat can take its place by a move.
    auto solver = std::make_unique<ipk::LpSolver>();
    // One object serves both the first solver and the repeat, and must stay alive while either of
    // them runs.
    IpkEngineHooks hooks(log, callback);
    solver->SetParameters(solveParameters(options, timer, info));
    solver->SetCallback(&hooks);

    IpkInput input;
    lpToIpkInput(lp, input);
    // In compressed column form the last column pointer is the number of entries.
    hgUserLog(log, HgLogType::kInfo, "IPK model has %d rows, %d columns and %d nonzeros\n",
              input.num_row, input.num_col, input.col_ptr[input.num_col]);
    if (loadIpkInput(*solver, input) != 0) return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);

    int32_t solve_status = solver->Solve();
    ipk::Info ipk_info = solver->GetInfo();
    if (options.analysis_level & 2) logIpkSolveData(log, ipk_info);
    // Added before the parameters of a repeat are built, so that the repeat is charged for them:
    // with a limit of 200 and 150 iterations spent here, it may use 50.
    info.ipm_iteration_count += ipk_info.iter;
    info.crossover_iteration_count += ipk_info.updates_crossover;
    // The iterates of one form of an LP can stall where those of the other
    // converge (free columns beside entries of 1e5 that presolve made). When
    // the form was the solver's own choice, a solve without progress is
    // repeated once in the other form, within the limits left; its answer is
    // taken when it is one. So is an imprecise end without crossover, whose
    // repeat, in the other form and unscaled, is taken only when it ends
    // optimal. An LP without a point strictly inside its rows and bounds
    // (implicit equalities: forcing rows, opposed parallel rows) has an
    // unbounded set of optimal row duals, which the iterates of the primal
    // form follow to 1e8 and beyond; the rounding of c - A'y at that size
    // blocks their dual steps short of the check of the user's LP, while the
    // iterates of the other form may meet it. (An optimal repeat on a
    // presolved LP whose duals postsolve carries off the reduced costs is
    // caught by the check after postsolve.)
    ipk::Parameters retry = solveParameters(options, timer, info);
    const bool no_progress =
        solve_status == ipk::IPK_STATUS_stopped && ipk_info.status_ipm == ipk::IPK_STATUS_no_progress;
    // Reads the crossover choice from the rebuilt parameters. It is 0 for run_crossover "false"
    // and also for centring, which the test below excludes.
    const bool imprecise_interior = solve_status == ipk::IPK_STATUS_solved && retry.crossover_choice == 0 &&
                                    ipk_info.status_ipm == ipk::IPK_STATUS_imprecise;
    // A form fixed by the user is respected: with any choice other than -1 the first result
    // stands.
    if ((no_progress || imprecise_interior) && retry.dualize_choice == -1 && !options.run_centring) {
        hgUserLog(log, HgLogType::kInfo, "Ipk: %s in the %s form: solving the %s form\n",
                  no_progress ? "no progress" : "imprecise", ipk_info.dualized ? "dual" : "primal",
                  ipk_info.dualized ? "primal" : "dual");
        // The opposite of the form that info says was used, now as a fixed choice instead of the
        // solver's own.
        retry.dualize_choice = ipk_info.dualized ? 0 : 1;
        // The power-of-two equilibration of such an LP leaves its implicit
        // equalities in place and spreads the sizes along the unbounded dual
        // set by its factors: on exact LPs of 2000 columns the dual form met
        // the check unscaled and missed it scaled.
        if (imprecise_interior) retry.scale_choice = 0;
        // A second solver, not a reload of the first, so that the first point is still there if
        // the repeat is rejected.
        auto other = std::make_unique<ipk::LpSolver>();
        other->SetParameters(retry);
        other->SetCallback(&hooks);
        // If loading fails, nothing is reported and the first result stands.
        if (loadIpkInput(*other, input) == 0) {
            const int32_t other_status = other->Solve();
            const ipk::Info other_info = other->GetInfo();
            if (options.analysis_level & 2) logIpkSolveData(log, other_info);
            // Counted whether or not the repeat is taken, since the work was done in either case.
            info.ipm_iteration_count += other_info.iter;
            info.crossover_iteration_count += other_info.updates_crossover;
            // Duals that far out along an unbounded set that the rounding of
            // c - A'y in double arithmetic exceeds the dual residual
            // tolerance (row duals of 3e10 beside entries 640) are a fragile
            // answer: the imprecise end stands.
            const bool sound_repeat = other_info.status_ipm == ipk::IPK_STATUS_optimal &&
                                      reducedCostRounding(*other, input) <= options.dual_residual_tolerance;
            // After no progress the repeat's answer is taken when it is one:
            // an optimal or imprecise end, or an infeasibility verdict that
            // its point certifies (a bounded LP whose optimum lies far beyond
            // the starting objectives can throw the objectives of a stalled
            // run apart as a ray would).
            const bool verdict = other_info.status_ipm == ipk::IPK_STATUS_primal_infeas ||
                                 other_info.status_ipm == ipk::IPK_STATUS_dual_infeas;
            // True for any status that is not an infeasibility verdict; the test for solved below
            // rules out repeats that stopped or failed.
            const bool answer = !verdict || other->InfeasibilityCertified();
            // After no progress, a solved repeat is taken if it is optimal, imprecise or a
            // certified verdict. After an imprecise end only sound_repeat counts, so a second
            // imprecise end, or an optimal one with too much rounding, is dropped.
            if (other_status == ipk::IPK_STATUS_solved && ((no_progress && answer) || sound_repeat)) {
                // The three must change together: the code below reads the statuses from ipk_info
                // and the point from solver. The move also destroys the first solver.
                solver = std::move(other);
                solve_status = other_status;
                ipk_info = other_info;
            }
        }
    }

    // Only solved and stopped go on from here; each other result ends as a solve error with
    // nothing copied to solution.
    switch (solve_status) {
        case ipk::IPK_STATUS_out_of_memory:
            hgUserLog(log, HgLogType::kError, "Ipk: Out of memory\n");
            return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);
        case ipk::IPK_STATUS_internal_error:
            hgUserLog(log, HgLogType::kError, "Ipk: Internal error %d\n", ipk_info.errflag);
            return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);
        case ipk::IPK_STATUS_no_model:
            hgUserLog(log, HgLogType::kError, "Ipk: Invalid input - unrecognised error\n");
            return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);
        case ipk::IPK_STATUS_solved:
            break;
        case ipk::IPK_STATUS_stopped:
            hgUserLog(log, HgLogType::kWarning, "Ipk: Stopped\n");
            break;
        default:
            hgUserLog(log, HgLogType::kError, "Ipk: unrecognised solve status = %d\n", solve_status);
            return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);
    }
    // Both phases are rated before either rating is tested, so the log has the crossover's line
    // even when the interior point phase failed.
    const int ipm_rating = logIpkPhaseStatus(options, ipk_info.status_ipm, true);
    const int crossover_rating = logIpkPhaseStatus(options, ipk_info.status_crossover, false);
    if (ipm_rating == -1 || crossover_rating == -1)
        return withModelStatus(model_status, HgModelStatus::kSolveError, HgStatus::kError);

    if (solve_status == ipk::IPK_STATUS_stopped) {
        // Done before the reason for the stop is examined, so the interior point is handed over on
        // each of the returns below, the error ones included. Its status is passed as kUnknown
        // because a stopped solve proves nothing about the LP.
        transferIpkInteriorSolution(options, lp, input.num_col, input.num_row, input.rhs, *solver,
                                    HgModelStatus::kUnknown, solution);
        // The crossover comes first because, when it is the phase that stopped, the interior point
        // phase has ended optimal or imprecise, and checkStoppedIpmStatus would refuse that.
        if (checkStoppedCrossoverStatus(ipk_info, options)) return HgStatus::kError;
        if (ipk_info.status_crossover == ipk::IPK_STATUS_time_limit)
            return withModelStatus(model_status, HgModelStatus::kTimeLimit, HgStatus::kWarning);
        // A user interrupt in a crossover push phase (after an optimal or
        // imprecise interior point) stops the solve with the interior point.
        if (ipk_info.status_crossover == ipk::IPK_STATUS_user_interrupt)
            return withModelStatus(model_status, HgModelStatus::kInterrupt, HgStatus::kWarning);
        // At this point the crossover did not run, so the reason must lie in the interior point
        // phase.
        if (checkStoppedIpmStatus(ipk_info, options)) return HgStatus::kError;
        switch (ipk_info.status_ipm) {
            case ipk::IPK_STATUS_user_interrupt:
                return withModelStatus(model_status, HgModelStatus::kInterrupt, HgStatus::kWarning);
            case ipk::IPK_STATUS_time_limit:
                return withModelStatus(model_status, HgModelStatus::kTimeLimit, HgStatus::kWarning);
            case ipk::IPK_STATUS_iter_limit:
                return withModelStatus(model_status, HgModelStatus::kIterationLimit, HgStatus::kWarning);
            // The earlier returns and checks leave no progress, or an interior point phase that
            // did not run. The three values logged show how far the last point was from a
            // solution.
            default:
                hgUserLog(log, HgLogType::kWarning, "No progress: primal objective value       = %11.4g\n",
                          ipk_info.pobjval);
                hgUserLog(log, HgLogType::kWarning, "No progress: max absolute primal residual = %11.4g\n",
                          ipk_info.abs_presidual);
                hgUserLog(log, HgLogType::kWarning, "No progress: max absolute   dual residual = %11.4g\n",
                          ipk_info.abs_dresidual);
                return withModelStatus(model_status, HgModelStatus::kUnknown, HgStatus::kWarning);
        }
    }

    if (checkSolvedIpkStatuses(ipk_info, options)) return HgStatus::kError;
    if (ipk_info.status_ipm == ipk::IPK_STATUS_primal_infeas ||
        ipk_info.status_ipm == ipk::IPK_STATUS_dual_infeas) {
        // A dual infeasible LP may be unbounded or primal infeasible as well, and the verdict does
        // not tell which, hence the combined status. The primal verdict needs no such caution.
        model_status = ipk_info.status_ipm == ipk::IPK_STATUS_primal_infeas
                           ? HgModelStatus::kInfeasible
                           : HgModelStatus::kUnboundedOrInfeasible;
        // Uses model_status as just set, so the assignment has to come before this call. No basis
        // is produced on this path.
        transferIpkInteriorSolution(options, lp, input.num_col, input.num_row, input.rhs, *solver,
                                    model_status, solution);
        // An infeasibility verdict is an answer, so the call itself succeeds.
        return HgStatus::kOk;
    }
    // Stops what the table check lets through, an interior point phase interrupted or not run, so
    // that only optimal and imprecise remain.
    if (logIpkCheckFailure(ipk_info.status_ipm != ipk::IPK_STATUS_optimal &&
                               ipk_info.status_ipm != ipk::IPK_STATUS_imprecise,
                           options, "ipm status should be not run, optimal or imprecise but value is",
                           ipk_info.status_ipm))
        return HgStatus::kError;
    // Likewise stops a crossover marked as interrupted inside a solve that claims to be solved.
    if (logIpkCheckFailure(ipk_info.status_crossover != ipk::IPK_STATUS_not_run &&
                               ipk_info.status_crossover != ipk::IPK_STATUS_optimal &&
                               ipk_info.status_crossover != ipk::IPK_STATUS_imprecise,
                           options,
                           "crossover status should be not run, optimal or imprecise but value is",
                           ipk_info.status_crossover))
        return HgStatus::kError;
    // One imprecise phase is enough: an optimal crossover after an imprecise interior point still
    // ends as kUnknown with a warning.
    const bool imprecise = ipk_info.status_crossover == ipk::IPK_STATUS_imprecise ||
                           ipk_info.status_ipm == ipk::IPK_STATUS_imprecise;
    const HgModelStatus solved_status = imprecise ? HgModelStatus::kUnknown : HgModelStatus::kOptimal;
    const HgStatus call_status = imprecise ? HgStatus::kWarning : HgStatus::kOk;
    // Without crossover there is only an interior point. The transfer is not given the basis,
    // which stays invalid from resetOutputs, so basis_validity becomes 0.
    if (ipk_info.status_crossover == ipk::IPK_STATUS_not_run) {
        transferIpkInteriorSolution(options, lp, input.num_col, input.num_row, input.rhs, *solver,
                                    solved_status, solution);
        info.basis_validity = basis.valid ? 1 : 0;
        return withModelStatus(model_status, solved_status, call_status);
    }
    // On failure the solution must not be relied on, since the conversion may have stopped
    // partway; the model status stays kNotset.
    if (!transferIpkBasicSolution(log, *solver, lp, input, "Hg", basis, solution)) return HgStatus::kError;
    info.basis_validity = basis.valid ? 1 : 0;
    return withModelStatus(model_status, solved_status, call_status);
}

// Turns the point in solution into a basic solution by crossover alone, without an interior point
// run. Since solution is input as well as output, nothing is reset at the start. The column values
// are required and the duals optional. An error return leaves model_status as the caller had it.
HgStatus runIpkCrossover(const HgOptions& options, const HgLp& lp, HgBasis& basis,
                         HgSolution& solution, HgModelStatus& model_status, HgInfo& info,
                         HgCallback* callback) {
    const HgLogOptions& log = options.log_options;
    IpkInput input;
    lpToIpkInput(lp, input);

    // Built afresh and not through solveParameters, so the user's time limit and tolerances are
    // not passed on and the solver's defaults apply.
    ipk::Parameters p;
    p.crossover_choice = 1;
    p.crash_basis_choice = 1;
    p.print_output = options.output_flag ? 1 : 0;
    p.ipk_debug_level = debugLevelFromDevLevel(options.log_dev_level);
    p.engine_log = 1;
    p.log_options = &options.log_options;
    auto solver = std::make_unique<ipk::LpSolver>();
    IpkEngineHooks hooks(log, callback);
    solver->SetParameters(p);
    solver->SetCallback(&hooks);
    if (loadIpkInput(*solver, input) != 0) {
        hgUserLog(log, HgLogType::kError, "Error loading ipk model\n");
        return HgStatus::kError;
    }

    // The input has n LP columns first, followed by any slack columns that the conversion added
    // for boxed rows, so num_col may exceed n.
    const int32_t n = lp.num_col_, num_col = input.num_col, num_row = input.num_row;
    // Too few values would make the copy below read past the end; surplus values are ignored.
    if (static_cast<int32_t>(solution.col_value.size()) < n) {
        hgUserLog(log, HgLogType::kError, "Crossover needs %d column values but is given %d\n", n,
                  static_cast<int>(solution.col_value.size()));
        return HgStatus::kError;
    }
    // s is first used as scratch space for the row activities of the LP's own columns;
    // clampedRowSlacks later replaces it with real slacks.
    std::vector<double> x(num_col, 0.0), s(num_row, 0.0);
    std::copy(solution.col_value.begin(), solution.col_value.begin() + n, x.begin());
    // A slack column of a boxed row starts at its row's activity.
    for (int32_t j = 0; j < n; ++j)
        for (int32_t q = input.col_ptr[j]; q < input.col_ptr[j + 1]; ++q)
            s[input.row_index[q]] += input.value[q] * x[j];
    // The first entry of a slack column tells which row it belongs to. For a row bounded by 1 and
    // 5 with activity 3 the slack column starts at 3.
    for (int32_t j = n; j < num_col; ++j) x[j] = s[input.row_index[input.col_ptr[j]]];
    // Puts each column, slack columns included, inside its bounds: a slack column at 7 with bounds
    // 1 and 5 becomes 5. This comes before the row slacks are computed, so that they belong to the
    // moved point.
    for (int32_t j = 0; j < num_col; ++j) {
        x[j] = std::max(input.col_lower[j], x[j]);
        x[j] = std::min(x[j], input.col_upper[j]);
    }
    clampedRowSlacks(input, x, s);

    // The lengths are compared with the converted input, not with the LP. When slack columns were
    // added, a col_dual with one value per LP column does not match, and the crossover starts from
    // the primal values alone.
    const bool use_duals = solution.dual_valid &&
                           static_cast<int32_t>(solution.col_dual.size()) == num_col &&
                           static_cast<int32_t>(solution.row_dual.size()) == num_row;
    std::vector<double> y, z;
    if (use_duals) {
        hgUserLog(log, HgLogType::kInfo, "Calling IPK crossover with primal and dual values\n");
        // The solver minimises: a maximisation LP's duals change sign.
        const double sense = static_cast<double>(static_cast<int>(lp.sense_));
        y.resize(num_row);
        z.resize(num_col);
        // Multiplying by sense relies on its numeric value being +1 for minimisation and -1 for
        // maximisation.
        for (int32_t k = 0; k < num_row; ++k) y[k] = sense * solution.row_dual[k];
        for (int32_t j = 0; j < num_col; ++j) z[j] = sense * solution.col_dual[j];
        // Crossover needs exact complementarity: a value within the primal
        // tolerance of the bound its dual pushes against is put on that
        // bound; a dual that no bound supports is dropped. (A point read
        // from a file or computed in floating point rarely sits exactly on
        // its active bounds.)
        const double ptol = options.primal_feasibility_tolerance;
        for (int32_t j = 0; j < num_col; ++j) {
            if (z[j] == 0.0) continue;
            // In a minimisation a positive reduced cost pushes the column down to its lower bound
            // and a negative one up to its upper bound.
            const double bound = z[j] > 0 ? input.col_lower[j] : input.col_upper[j];
            // The tolerance grows with the bound: at 1e-7 and a bound of 1000 it is about 1e-4, so
            // 1000.00005 is moved to 1000, while 1000.01 stays and loses its dual. An infinite
            // bound supports nothing, so there the dual is dropped as well.
            if (std::isfinite(bound) && std::fabs(x[j] - bound) <= ptol * (1 + std::fabs(bound)))
                x[j] = bound;
            else
                z[j] = 0.0;
        }
        // Moving columns onto bounds has changed the row activities, so the slacks are computed
        // again before they are compared with the row duals.
        clampedRowSlacks(input, x, s);
        for (int32_t k = 0; k < num_row; ++k) {
            const char type = input.constraint_type[k];
            // An equality row has slack 0 from clampedRowSlacks, so its dual may have either sign
            // and needs no test.
            if (y[k] == 0.0 || type == '=') continue;
            // For a minimisation a binding '<' row has a dual of at most 0 and a binding '>' row
            // one of at least 0. A dual of the wrong sign is dropped even if the row is active.
            const bool supported = (type == '<' && y[k] < 0) || (type == '>' && y[k] > 0);
            // Setting s to 0 does not move x, so the row keeps a small residual of up to this
            // tolerance: with rhs 99 and 1e-7 that is 1e-5.
            if (supported && std::fabs(s[k]) <= ptol * (1 + std::fabs(input.rhs[k])))
                s[k] = 0.0;
            else
                y[k] = 0.0;
        }
    } else {
        hgUserLog(log, HgLogType::kInfo, "Calling IPK crossover with only primal values\n");
    }
    // The duals are passed as a pair or not at all; null pointers stand for a start from primal
    // values only.
    const int32_t flag = solver->CrossoverFromStartingPoint(x.data(), s.data(),
                                                            use_duals ? y.data() : nullptr,
                                                            use_duals ? z.data() : nullptr);
    if (flag != 0) {
        hgUserLog(log, HgLogType::kError, "IPK crossover error: flag = %d\n", flag);
        return HgStatus::kError;
    }
    const ipk::Info ipk_info = solver->GetInfo();
    info.crossover_iteration_count += ipk_info.updates_crossover;
    const int32_t status = ipk_info.status_crossover;
    // The solution still holds the caller's starting values here, since nothing has been copied
    // back.
    if (status == ipk::IPK_STATUS_user_interrupt) {
        hgUserLog(log, HgLogType::kWarning, "Ipk: Crossover user interrupt\n");
        model_status = HgModelStatus::kInterrupt;
        return HgStatus::kWarning;
    }
    // Any other status is an error, a time limit included, unlike in solveLpIpk, where that gives
    // a warning.
    if (status != ipk::IPK_STATUS_optimal && status != ipk::IPK_STATUS_imprecise) {
        hgUserLog(log, HgLogType::kError, "IPK crossover failed: status = %d\n", status);
        return HgStatus::kError;
    }
    // Replaces the starting values in solution with the basic solution found.
    if (!transferIpkBasicSolution(log, *solver, lp, input, "Tarvos", basis, solution)) return HgStatus::kError;
    info.basis_validity = basis.valid ? 1 : 0;
    if (status == ipk::IPK_STATUS_optimal) {
        model_status = HgModelStatus::kOptimal;
        return HgStatus::kOk;
    }
    // An imprecise crossover still delivers its basis and solution, but without a claim of
    // optimality.
    model_status = HgModelStatus::kUnknown;
    return HgStatus::kWarning;
}

// Writes the solver's statistics to the developer log and changes nothing. solveLpIpk calls it
// after each solve when the analysis option asks for it, so a repeated solve gives two blocks, the
// second for the other form even if its answer is dropped.
void logIpkSolveData(const HgLogOptions& log_options, const ipk::Info& info) {
    const HgLogOptions& l = log_options;
    const HgLogType t = HgLogType::kInfo;
    hgDevLog(l, t, "IPK Solve data\n");
    hgDevLog(l, t, "    IPK       status = %4d\n", info.status);
    hgDevLog(l, t, "    IPM       status = %4d\n", info.status_ipm);
    hgDevLog(l, t, "    Crossover status = %4d\n", info.status_crossover);
    hgDevLog(l, t, "    IPK errflag      = %4d\n", info.errflag);
    hgDevLog(l, t, "    LP variables   = %8d\n", info.num_var);
    hgDevLog(l, t, "    LP constraints = %8d\n", info.num_constr);
    hgDevLog(l, t, "    LP entries     = %8d\n", info.num_entries);
    hgDevLog(l, t, "    Solver columns = %8d\n", info.num_cols_solver);
    hgDevLog(l, t, "    Solver rows    = %8d\n", info.num_rows_solver);
    hgDevLog(l, t, "    Solver entries = %8d\n", info.num_entries_solver);
    hgDevLog(l, t, "    Dualized = %d\n", info.dualized);
    hgDevLog(l, t, "    Number of dense columns detected = %d\n", info.dense_cols);
    hgDevLog(l, t, "    Dependent rows    = %d\n", info.dependent_rows);
    hgDevLog(l, t, "    Dependent cols    = %d\n", info.dependent_cols);
    hgDevLog(l, t, "    Inconsistent rows = %d\n", info.rows_inconsistent);
    hgDevLog(l, t, "    Inconsistent cols = %d\n", info.cols_inconsistent);
    hgDevLog(l, t, "    Primal dropped    = %d\n", info.primal_dropped);
    hgDevLog(l, t, "    Dual   dropped    = %d\n", info.dual_dropped);
    hgDevLog(l, t, "    |Absolute primal residual| = %11.4g\n", info.abs_presidual);
    hgDevLog(l, t, "    |Absolute   dual residual| = %11.4g\n", info.abs_dresidual);
    hgDevLog(l, t, "    |Relative primal residual| = %11.4g\n", info.rel_presidual);
    hgDevLog(l, t, "    |Relative   dual residual| = %11.4g\n", info.rel_dresidual);
    hgDevLog(l, t, "    Primal objective value     = %11.4g\n", info.pobjval);
    hgDevLog(l, t, "    Dual   objective value     = %11.4g\n", info.dobjval);
    hgDevLog(l, t, "    Relative objective gap     = %11.4g\n", info.rel_objgap);
    hgDevLog(l, t, "    Complementarity            = %11.4g\n", info.complementarity);
    hgDevLog(l, t, "    |x| = %11.4g\n", info.normx);
    hgDevLog(l, t, "    |y| = %11.4g\n", info.normy);
    hgDevLog(l, t, "    |z| = %11.4g\n", info.normz);
    hgDevLog(l, t, "    Objective value       = %11.4g\n", info.objval);
    hgDevLog(l, t, "    Primal infeasibility = %11.4g\n", info.primal_infeas);
    hgDevLog(l, t, "    Dual infeasibility   = %11.4g\n", info.dual_infeas);
    hgDevLog(l, t, "    IPM iter   = %d\n", info.iter);
    hgDevLog(l, t, "    KKT iter 1 = %d\n", info.kktiter1);
    hgDevLog(l, t, "    KKT iter 2 = %d\n", info.kktiter2);
    hgDevLog(l, t, "    Basis repairs = %d\n", info.basis_repairs);
    hgDevLog(l, t, "    Updates start     = %d\n", info.updates_start);
    hgDevLog(l, t, "    Updates ipm       = %d\n", info.updates_ipm);
    hgDevLog(l, t, "    Updates crossover = %d\n", info.updates_crossover);
    hgDevLog(l, t, "    Time total          = %8.2f\n", info.time_total);
    hgDevLog(l, t, "    Time IPM 1          = %8.2f\n", info.time_ipm1);
    hgDevLog(l, t, "    Time IPM 2          = %8.2f\n", info.time_ipm2);
    hgDevLog(l, t, "    Time starting basis = %8.2f\n", info.time_starting_basis);
    hgDevLog(l, t, "    Time crossover      = %8.2f\n", info.time_crossover);
    // The sum of the four phase times above, for comparison with the total: a gap between them is
    // time spent outside these phases.
    hgDevLog(l, t, "    Sum                 = %8.2f\n",
             info.time_ipm1 + info.time_ipm2 + info.time_starting_basis + info.time_crossover);
    hgDevLog(l, t, "    Time kkt_factorize  = %8.2f\n", info.time_kkt_factorize);
    hgDevLog(l, t, "    Time kkt_solve      = %8.2f\n", info.time_kkt_solve);
    hgDevLog(l, t, "    Sum                 = %8.2f\n", info.time_kkt_factorize + info.time_kkt_solve);
    hgDevLog(l, t, "    Time maxvol         = %8.2f\n", info.time_maxvol);
    hgDevLog(l, t, "    Time cr1            = %8.2f\n", info.time_cr1);
    hgDevLog(l, t, "    Time cr2            = %8.2f\n", info.time_cr2);
    hgDevLog(l, t, "    Sum                 = %8.2f\n", info.time_maxvol + info.time_cr1 + info.time_cr2);
    hgDevLog(l, t, "    Time cr1_AAt        = %8.2f\n", info.time_cr1_AAt);
    hgDevLog(l, t, "    Time cr1_pre        = %8.2f\n", info.time_cr1_pre);
    // Adds the two cr1 parts, to be set beside Time cr1 above.
    hgDevLog(l, t, "    Sum  cr1            = %8.2f\n", info.time_cr1_AAt + info.time_cr1_pre);
    hgDevLog(l, t, "    Time cr2_NNt        = %8.2f\n", info.time_cr2_NNt);
    hgDevLog(l, t, "    Time cr2_B          = %8.2f\n", info.time_cr2_B);
    hgDevLog(l, t, "    Time cr2_Bt         = %8.2f\n", info.time_cr2_Bt);
    // Adds the three cr2 parts, to be set beside Time cr2 above.
    hgDevLog(l, t, "    Sum  cr2            = %8.2f\n", info.time_cr2_NNt + info.time_cr2_B + info.time_cr2_Bt);
    hgDevLog(l, t, "    Proportion of sparse FTRAN = %11.4g\n", info.ftran_sparse);
    hgDevLog(l, t, "    Proportion of sparse BTRAN = %11.4g\n", info.btran_sparse);
    hgDevLog(l, t, "    Time FTRAN       = %8.2f\n", info.time_ftran);
    hgDevLog(l, t, "    Time BTRAN       = %8.2f\n", info.time_btran);
    hgDevLog(l, t, "    Time LU INVERT   = %8.2f\n", info.time_lu_invert);
    hgDevLog(l, t, "    Time LU UPDATE   = %8.2f\n", info.time_lu_update);
    hgDevLog(l, t, "    Mean fill-in     = %11.4g\n", info.mean_fill);
    hgDevLog(l, t, "    Max fill-in      = %11.4g\n", info.max_fill);
    hgDevLog(l, t, "    Time symb INVERT = %11.4g\n", info.time_symb_invert);
    hgDevLog(l, t, "    Maxvol updates       = %d\n", info.maxvol_updates);
    hgDevLog(l, t, "    Maxvol skipped       = %d\n", info.maxvol_skipped);
    hgDevLog(l, t, "    Maxvol passes        = %d\n", info.maxvol_passes);
    hgDevLog(l, t, "    Tableau num nonzeros = %d\n", info.tbl_nnz);
    hgDevLog(l, t, "    Tbl max?             = %11.4g\n", info.tbl_max);
    hgDevLog(l, t, "    Frobnorm squared     = %11.4g\n", info.frobnorm_squared);
    hgDevLog(l, t, "    Lambda max           = %11.4g\n", info.lambdamax);
    hgDevLog(l, t, "    Volume increase      = %11.4g\n", info.volume_increase);
}
