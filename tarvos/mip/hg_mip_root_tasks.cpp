// Work of the root node beside and around its LP: the analytic centre of the
// relaxation's feasible region computed by the interior-point method as a
// task of the engine's scheduler, the columns fixed where the centre sits at
// a bound, the heuristics' LP-iteration budget and the pruning of fixed
// columns from the column lists.
#include "tarvos/mip/hg_mip_root_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/ipm/ipk_entry.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

// Holds the task's own copies of options and model, so the interior-point solve can run while the
// root node works on the solver's data. Only the timer points back into the solver.
struct HgAnalyticCenterTask::Record {
    HgOptions options;
    HgLp model;
    HgSolution solution;
    HgModelStatus status = HgModelStatus::kNotset;
    MipTimer* timer = nullptr;
    // Tells finish() whether the solve has started at all; it stays false when no scheduler took
    // the task.
    bool ran = false;
};

namespace {

// The interior-point solve of the model with zero costs: it ends at the
// analytic centre of the feasible region.
void computeAnalyticCenter(HgAnalyticCenterTask::Record& r) {
    // Set before the solve, so that finish() does not repeat a solve that failed.
    r.ran = true;
    HgTimer timer;
    timer.defineClock("Run Tarvos");
    timer.start(0);
    HgBasis basis;
    HgInfo info;
    r.timer->start(kMipClockIpmSolveLp);
    try {
        solveLpIpk(r.options, timer, r.model, basis, r.solution, r.status, info, nullptr);
    } catch (const std::exception&) {
        r.status = HgModelStatus::kSolveError;
        // An empty point fails the size test in finish(), so nothing from a broken solve is taken
        // as a centre. Catching here also lets the clock below be stopped.
        r.solution.col_value.clear();
    }
    r.timer->stop(kMipClockIpmSolveLp);
}

}  // namespace

HgAnalyticCenterTask::HgAnalyticCenterTask(HgMipSolverData& d) : data_(d) {
    // Without a record, finish() and the destructor both do nothing.
    if (d.analyticCenterReady) return;
    HgMipSolver& m = d.mipsolver;
    if (m.mipTimer.active)
        hgUserLog(m.logOptions(), HgLogType::kInfo, "MIP-Timing: %11.2g - starting analytic centre calculation\n",
                  m.timer.read(0));
    m.mipTimer.start(kMipClockStartAnalyticCentreComputation);
    record_ = std::make_unique<Record>();
    Record& r = *record_;
    r.options = *m.options;
    r.options.solver = "ipm";
    // Crossover would move the interior point to a vertex and lose the centre.
    r.options.run_crossover = "false";
    r.options.presolve = "false";
    r.options.output_flag = false;
    r.options.log_to_console = false;
    r.options.ipm_iteration_limit = 200;
    // No time limit applies to the task; the iteration limit above bounds it.
    r.options.time_limit = kHgInf;
    r.model = *m.model;
    // Without integrality the copy is the LP relaxation.
    r.model.integrality_.clear();
    r.model.offset_ = 0;
    std::fill(r.model.col_cost_.begin(), r.model.col_cost_.end(), 0.0);
    r.model.a_matrix_.ensureColwise();
    r.timer = &m.mipTimer;
    if (HgTaskScheduler::hasScheduler()) {
        group_ = std::make_unique<tarvo::parallel::TaskGroup>();
        // The task captures the bare address of the record, so the record must outlive it:
        // finish() and the destructor both wait for the group before the record is freed.
        Record* rec = record_.get();
        group_->spawn([rec]() { computeAnalyticCenter(*rec); });
    }
    m.mipTimer.stop(kMipClockStartAnalyticCentreComputation);
}

HgAnalyticCenterTask::~HgAnalyticCenterTask() {
    if (!record_) return;
    // A centre nobody waited for is dropped unread.
    if (group_) {
        group_->cancel();
        // The wait is needed even after cancelling, since a task already running still uses the
        // record. An exception must not leave a destructor, so it is swallowed.
        try {
            group_->taskWait();
        } catch (...) {
        }
    }
}

// Can be called repeatedly: the record is released on the first pass, and later calls return at
// once.
void HgAnalyticCenterTask::finish() {
    if (!record_ || data_.analyticCenterReady) return;
    HgMipSolverData& d = data_;
    HgMipSolver& m = d.mipsolver;
    const HgLogOptions& log = m.logOptions();
    if (m.mipTimer.active) {
        hgUserLog(log, HgLogType::kInfo, "MIP-Timing: %11.2g - starting  analytic centre synch\n", m.timer.read(0));
        std::fflush(stdout);
    }
    Record& r = *record_;
    if (group_) {
        try {
            group_->taskWait();
        } catch (...) {
            r.status = HgModelStatus::kSolveError;
        }
        group_.reset();
    }
    // Runs the solve here when it was deferred for want of a scheduler, or when its task never
    // began.
    if (!r.ran) computeAnalyticCenter(r);
    if (m.mipTimer.active) {
        hgUserLog(log, HgLogType::kInfo, "MIP-Timing: %11.2g - completed analytic centre synch\n", m.timer.read(0));
        std::fflush(stdout);
    }
    if (static_cast<int>(r.solution.col_value.size()) == m.model->num_col_) {
        d.analyticCenterStatus = r.status;
        d.analyticCenter = std::move(r.solution.col_value);
    }
    record_.reset();
    // Set after a failed solve as well, so that another task is not started for the same centre.
    d.analyticCenterReady = true;
    if (d.analyticCenterStatus != HgModelStatus::kOptimal) return;
    d.fixColumnsAtAnalyticCenter();
}

namespace {
// Whether a centre value within t of a bound says the column sits at the
// bound: near 9e15 doubles lie 2 apart, and an interior-point centre that
// rounds onto the bound there says nothing about t = 1e-6. The bound must
// stand out of the rounding of its own magnitude (64 last places) at t.
inline bool centreResolves(double bound, double t) {
    // The factor is about 1.4e-14, so with t = 1e-6 a bound of 1e6 passes (1.4e-8) and one of 1e9
    // does not (1.4e-5). An infinite bound fails too.
    return 64.0 * std::numeric_limits<double>::epsilon() * std::fabs(bound) < t;
}
}  // namespace

// An analytic centre lies in the relative interior of the feasible region, so a column at its
// bound there has that value at every feasible point of the relaxation. That is why such columns
// can be fixed, up to the tolerance.
void HgMipSolverData::fixColumnsAtAnalyticCenter() {
    const HgLp& model = presolvedModel;
    if (static_cast<int>(analyticCenter.size()) != model.num_col_) return;
    int fixed = 0, fixed_integers = 0;
    for (int j = 0; j < model.num_col_; ++j) {
        const double lower = domain.col_lower_[j], upper = domain.col_upper_[j];
        if (lower == upper) continue;
        // The tolerance shrinks with narrow columns: a width of 0.01 and a feastol of 1e-6 give
        // 1e-8, so the middle of a small range is not taken for a bound.
        const double t = std::min(1.0, upper - lower) * feastol;
        const double c = analyticCenter[j];
        if (c <= model.col_lower_[j] + t) {
            if (!centreResolves(model.col_lower_[j], t)) continue;
            // Moving the opposite bound onto this one fixes the column.
            domain.changeBound(HgBoundType::kUpper, j, model.col_lower_[j], kHgReasonUnknown);
        } else if (c >= model.col_upper_[j] - t) {
            if (!centreResolves(model.col_upper_[j], t)) continue;
            domain.changeBound(HgBoundType::kLower, j, model.col_upper_[j], kHgReasonUnknown);
        } else {
            continue;
        }
        if (domain.infeasible()) return;
        ++fixed;
        if (model.integrality_[j] == HgVarType::kInteger) ++fixed_integers;
    }
    if (fixed > 0)
        hgUserLog(mipsolver.logOptions(), HgLogType::kInfo,
                  "Fixing %d columns (%d integers) sitting at bound at analytic center\n", fixed, fixed_integers);
    domain.propagate();
}

// Compares the LP iterations spent by heuristics with a share of the total. A sub-MIP uses the
// plain share; early in a run 10000 extra iterations are granted; after that the total is
// estimated from the explored tree weight.
bool HgMipSolverData::heuristicBudgetLeft() const {
    const std::int64_t h = heuristicLpIterations, t = lpIterations, s = strongBranchingLpIterations;
    const double e = heuristicEffort;
    const double w = prunedTreeWeight.hi + prunedTreeWeight.lo;
    if (mipsolver.submip) return static_cast<double>(t) * e > static_cast<double>(h);
    if (w < 0.001 && leafCount - leafCountBeforeRun < 10 && nodeCount - nodeCountBeforeRun < 1000)
        return static_cast<double>(t) * e + 10000 > static_cast<double>(h);
    const std::int64_t other = t - h - s;
    // integer halving towards minus infinity
    const std::int64_t half = other >= 0 ? other / 2 : -((-other + 1) / 2);
    // A hard cap, whatever the estimate: with 200000 other iterations the heuristics stop at
    // 200000.
    if (h >= half + 100000) return false;
    const double search = static_cast<double>(
        other - (lpIterationsBeforeRun - heuristicLpIterationsBeforeRun - strongBranchingLpIterationsBeforeRun));
    // Scales this run's search work up to a full tree and adds the rest unscaled. With w = 0.1,
    // search = 10000 and t = 30000 the estimate is 100000 + 20000 = 120000.
    const double estimate = search / std::max(w, 0.01) + (static_cast<double>(t) - search);
    // The allowed share grows from 0.375 of the effort to all of it at w = 0.8. In the example
    // above, an effort of 0.05 allows fewer than 0.01875 * 120000 = 2250 iterations.
    return std::max(std::min(0.8, w) / 0.8, 0.37499999999999994) * e > static_cast<double>(h) / estimate;
}

void HgMipSolverData::clockOff() {
    MipTimer& t = mipsolver.mipTimer;
    if (!t.active) return;
    const bool running0 = t.running(kMipClockEvaluateRootNode0);
    const bool running1 = t.running(kMipClockEvaluateRootNode1);
    const bool running2 = t.running(kMipClockEvaluateRootNode2);
    // The message appears only when none of the three root clocks runs, and then nothing is
    // stopped below.
    if (!running0 && !running1 && !running2)
        std::printf("HgMipSolverData::clockOff Clocks running are (%d; %d; %d)\n", running0 ? 1 : 0,
                    running1 ? 1 : 0, running2 ? 1 : 0);
    if (running0) t.stop(kMipClockEvaluateRootNode0);
    if (running1) t.stop(kMipClockEvaluateRootNode1);
    if (running2) t.stop(kMipClockEvaluateRootNode2);
}

// Removes columns fixed in the global domain and keeps the order of the others. integerColumnCount
// is left alone, because inactiveIntegerColumnShare() measures against it.
void HgMipSolverData::dropFixedColumns() {
    auto prune = [&](std::vector<int>& columns) {
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                                     [&](int j) { return domain.col_lower_[j] == domain.col_upper_[j]; }),
                      columns.end());
    };
    prune(integralColumns);
    prune(integerColumns);
    prune(impliedIntegerColumns);
    prune(continuousColumns);
}

// Percentage of the integer columns counted at setup that are now fixed or substituted: of 200
// columns, 150 still listed with 10 substitutions leave 140 active, which gives 30.
double HgMipSolverData::inactiveIntegerColumnShare() const {
    if (integerColumnCount <= 0) return 0;
    const double active = static_cast<double>(integerColumns.size()) - cliqueTable.numSubstitutions();
    return 100.0 * (1.0 - active / integerColumnCount);
}
