/*
 * Collects statistics while a simplex solver runs and turns them into log lines and printed
 * reports. A solve begins with initialise, which decodes the analysis level into flags, builds one
 * set of clocks per worker thread and resets the counters, the distributions and the iteration
 * trace. The solver then sets the public working fields and calls the record and timer methods,
 * which return early or skip work when their flag is off. The line reports build their text in the
 * shared stream line_, to which small field writers append in column order. reportSummary,
 * reportInvertLine and the clock reports read the accumulated data at the end.
 */
#include "tarvos/simplex/simplex_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_scheduler.h"

namespace {
// Used both as a "no value yet" start for minima and times and as the mark of an unknown
// infeasibility sum.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Clock names in slot order; slots 24 and 25 are defined after slot 18, and slot 34 after slot 30.
const char* const kSimplexClockNames[SimplexNumClock] = {
    "Simplex total", "Iz DSE Wt", "Dual Phase 1", "Dual Phase 2", "Primal Phase 1", "Primal Phase 2", "GROUP1",
    "ITERATE", "DUAL REBUILD", "PRIMAL REBUILD", "CHUZR", "CHUZC", "FTRAN", "VERIFY", "DUAL", "PRIMAL", "DEVEX_IZ",
    "PIVOTS", "IZ_SIMPLEX_LP_DEF", "SCALE", "CRASH", "BASIS_CONDITION", "MATRIX_SETUP", "SET_NONBASICMOVE",
    "ALLOC_SIMPLEX_ARRS", "IZ_SIMPLEX_CO_BD", "DSE_IZ", "INVERT", "PERM_WT", "COMPUTE_DUAL", "CORRECT_DUAL",
    "COLLECT_PR_IFS", "COMPUTE_PR_IFS", "COMPUTE_DU_IFS", "COMPUTE_PRIMAL", "COMPUTE_DU_OBJ", "COMPUTE_PR_OBJ",
    "REPORT_REBUILD", "CHUZR_DUAL", "CHUZR1", "CHUZR2", "CHUZC_PRIMAL", "CHUZC_HYPER_IZ", "CHUZC_HYPER_FEAS",
    "CHUZC_HYPER_DUAL", "CHUZC_HYPER", "CHUZC0", "PRICE_CHUZC1", "CHUZC1", "CHUZC2", "CHUZC3", "CHUZC4", "CHUZC4a0",
    "CHUZC4a1", "CHUZC4b", "CHUZC4c", "CHUZC4d", "CHUZC4e", "CHUZC5", "DEVEX_WT", "BTRAN", "BTRAN_FEAS",
    "BTRAN_FULL", "PRICE", "PRICE_FEAS", "PRICE_FULL", "FTRAN", "FTRAN_DSE", "BTRAN_PSE", "FTRAN_MIX_PAR",
    "FTRAN_MIX_FINAL", "FTRAN_BFRT", "UPDATE_ROW", "UPDATE_DUAL", "UPDATE_DUAL_FEAS", "UPDATE_PRIMAL", "DEVEX_IZ",
    "UPDATE_DVX_WEIGHT", "UPDATE_DSE_WEIGHT", "UPDATE_PIVOTS", "UPDATE_FACTOR", "UPDATE_MATRIX", "UPDATE_ROW_EP"};

// Listed in slot order too. The report groups further down pick slots by literal number, so
// inserting a name in the middle means renumbering those lists as well.
const char* const kFactorClockNames[FactorNumClock] = {
    "INVERT", "INVERT Simple", "INVERT Kernel", "INVERT Deficient", "INVERT Finish", "FTRAN", "FTRAN Lower",
    "FTRAN Lower APF", "FTRAN Lower Dse", "FTRAN Lower Sps", "FTRAN Lower Hyper", "FTRAN Upper", "FTRAN Upper FT",
    "FTRAN Upper MPF", "FTRAN Upper Dse", "FTRAN Upper Sps0", "FTRAN Upper Sps1", "FTRAN Upper Sps2",
    "FTRAN Upper Hyper0", "FTRAN Upper Hyper1", "FTRAN Upper Hyper2", "FTRAN Upper Hyper3", "FTRAN Upper Hyper4",
    "FTRAN Upper Hyper5", "FTRAN Upper PF", "BTRAN", "BTRAN Lower", "BTRAN Lower Dse", "BTRAN Lower Sps",
    "BTRAN Lower Hyper", "BTRAN Lower APF", "BTRAN Upper", "BTRAN Upper PF", "BTRAN Upper Dse", "BTRAN Upper Sps",
    "BTRAN Upper Hyper", "BTRAN Upper FT", "BTRAN Upper MPS", "ReINVERT"};

// Without a task scheduler the calling thread does the work alone, so the answer is 1 and the
// clock vectors still get one set.
int numSchedulerWorkers() { return HgTaskScheduler::hasScheduler() ? HgTaskScheduler::getNumWorkers() : 1; }
}  // namespace

// Fills the slot-to-clock table of one set: clock_[slot] holds the handle that the timer returned
// for that slot. The same timer serves several sets, so code must go through this table and not
// use a slot number as a handle.
void defineSimplexClocks(TimerClocks& clocks) {
    clocks.clock_.assign(SimplexNumClock, 0);
    HgTimer& timer = *clocks.timer_pointer_;
    // A few names occur twice in the table, for example FTRAN and DEVEX_IZ, so the slot and not
    // the name tells such clocks apart.
    auto define = [&](int slot) { clocks.clock_[slot] = timer.defineClock(kSimplexClockNames[slot]); };
    // The ranges run 0-18, 24-25, 19-23, 26-30, 34, 31-33 and 35 to the end, which covers each
    // slot exactly once. A slot left out would keep handle 0 from the assign above and charge its
    // time to whichever clock has that handle.
    for (int slot = 0; slot <= 18; slot++) define(slot);
    define(24);
    define(25);
    for (int slot = 19; slot <= 23; slot++) define(slot);
    for (int slot = 26; slot <= 30; slot++) define(slot);
    define(34);
    for (int slot = 31; slot <= 33; slot++) define(slot);
    for (int slot = 35; slot < SimplexNumClock; slot++) define(slot);
}

// Does the same for the factorization clocks, here in plain slot order.
void defineFactorClocks(TimerClocks& clocks) {
    clocks.clock_.assign(FactorNumClock, 0);
    for (int slot = 0; slot < FactorNumClock; slot++)
        clocks.clock_[slot] = clocks.timer_pointer_->defineClock(kFactorClockNames[slot]);
}

// Prepares the object for a solve. The part up to the analyse_summary test runs for any analysis
// level; what follows it is set only when summary data is wanted, so the methods that touch those
// fields need that flag or a call made under it.
void SimplexAnalysis::initialise(const std::string& lp_name, const HgLp& lp, const HgOptions& options,
                                 int simplex_iteration_count_) {
    num_row = lp.num_row_;
    num_col = lp.num_col_;
    num_tot = num_row + num_col;
    model_name_ = lp.model_name_;
    lp_name_ = lp_name;
    const int level = options.analysis_level;
    // The level is a bit mask: 1 lp, 2 summary, 4 runtime, 8 simplex clocks, 16 invert, 32 factor
    // clocks. A level of 10 is 8 + 2 and so turns on the summary and the simplex clocks, leaving
    // the rest off.
    analyse_lp = level & 1;
    analyse_summary = level & 2;
    analyse_runtime = level & 4;
    analyse_simplex_clocks = level & 8;
    analyse_invert = level & 16;
    analyse_factor_clocks = level & 32;
    analyse_simplex = analyse_summary || analyse_runtime;
    progress_time = 0;
    // Minus infinity plus the interval is still minus infinity, so the first call of
    // reportProgress passes its time test whatever the clock says.
    last_progress_report_time = -kInf;
    progress_report_interval = 5.0;
    createSimplexClockSets(options);
    createFactorClockSets(options);
    // Kept apart from the running count because the solve may start from a nonzero iteration
    // number. reportSummary subtracts it to get the iterations of this run.
    analysis_iteration_start = simplex_iteration_count_;
    simplex_iteration_count = simplex_iteration_count_;
    // Only the address is kept, so the options object has to outlive the use of this pointer for
    // logging.
    log_options_source = &options.log_options;
    timeless_log = options.timeless_log;
    col_aq_density = 0;
    row_ep_density = 0;
    row_ap_density = 0;
    row_DSE_density = 0;
    col_steepest_edge_density = 0;
    col_basic_feasibility_change_density = 0;
    row_basic_feasibility_change_density = 0;
    col_BFRT_density = 0;
    primal_col_density = 0;
    dual_col_density = 0;
    // The four tolerance vectors set further down have six entries in this same order, so entry 1
    // and entry 4 belong to the two FT stages.
    static const char* const kStageNames[6] = {"FTRAN lower",    "FTRAN upper FT", "FTRAN upper",
                                               "BTRAN upper",    "BTRAN upper FT", "BTRAN lower"};
    // Reset in place: a solve after the first one reuses the records' storage.
    tran_stage.resize(6);
    for (int k = 0; k < 6; k++) {
        TranStageAnalysis& stage = tran_stage[k];
        // The two vectors are moved out before the stage is overwritten, since assigning a fresh
        // record would discard their buffers. The assign calls then write 20 zeros into the old
        // capacity, and the vectors are moved back in.
        std::vector<double> value0 = std::move(stage.rhs_density_.value0);
        std::vector<double> value1 = std::move(stage.rhs_density_.value1);
        stage = TranStageAnalysis();
        stage.name_ = kStageNames[k];
        value0.assign(20, 0);
        value1.assign(20, 0);
        stage.rhs_density_.value0 = std::move(value0);
        stage.rhs_density_.value1 = std::move(value1);
    }
    // Each vector has one entry per stage, in the order of tran_stage. A stage added there needs
    // an entry in all four.
    original_start_density_tolerance.assign(6, 0.05);
    new_start_density_tolerance.assign(6, 0.05);
    historical_density_tolerance = {0.15, 0, 0.1, 0.1, 0, 0.15};
    predicted_density_tolerance = {0.1, 0, 0.1, 0.1, 0, 0.1};
    // The weight error statistics are cleared only for these two strategy values. With another
    // strategy they keep what an earlier solve left in them.
    if (options.simplex_dual_edge_weight_strategy == -1 || options.simplex_dual_edge_weight_strategy == 2) {
        num_dual_steepest_edge_weight_check = 0;
        num_dual_steepest_edge_weight_reject = 0;
        average_frequency_low_dual_steepest_edge_weight = 0;
        average_frequency_high_dual_steepest_edge_weight = 0;
        average_log_low_dual_steepest_edge_weight_error = 0;
        average_log_high_dual_steepest_edge_weight_error = 0;
        max_average_frequency_low_dual_steepest_edge_weight = 0;
        max_average_frequency_high_dual_steepest_edge_weight = 0;
        max_sum_average_frequency_extreme_dual_steepest_edge_weight = 0;
        max_average_log_low_dual_steepest_edge_weight_error = 0;
        max_average_log_high_dual_steepest_edge_weight_error = 0;
        max_sum_average_log_extreme_dual_steepest_edge_weight_error = 0;
    }
    num_devex_framework = 0;
    // A negative count means that no header has been written yet. reportIterationLine relies on
    // this to print the header before its first data line.
    num_rebuild_report_since_header = -1;
    num_iteration_report_since_header = -1;
    variable_in = -1;
    row_out = -1;
    // Negative marks the averages as not measured. reportMulti prints blanks for a negative
    // fraction, and addIterationRecord clamps it to 0 before storing it.
    average_concurrency = -1.0;
    average_fraction_of_possible_minor_iterations = -1.0;
    sum_multi_chosen = 0;
    sum_multi_finished = 0;
    // Everything below is needed for the summary alone, and the trace and the distributions take
    // memory and time to set up.
    if (!analyse_summary) return;
    // recordIteration charges the difference from this count to an edge weight mode, so it must
    // start at the solve's first iteration number. Starting at 0 would credit earlier iterations
    // to this solve.
    previous_iteration_count = simplex_iteration_count_;
    static const char* const kOperationNames[kNumSimplexNlaOperation] = {
        "BTRAN Full", "PRICE Full", "BTRAN BcFsCg", "PRICE BcFsCg", "BTRAN e_p",
        "PRICE a_p",  "FTRAN",      "FTRAN BFRT",   "FTRAN DSE",    "BTRAN PSE"};
    simplex_nla_operation_record.assign(kNumSimplexNlaOperation, HgSimplexNlaOperationRecord());
    for (int k = 0; k < kNumSimplexNlaOperation; k++) {
        HgSimplexNlaOperationRecord& record = simplex_nla_operation_record[k];
        // A price result has one entry per column, while the other operations give one entry per
        // row. The dimension chosen here is the divisor for the densities recorded later.
        const bool price = k == kSimplexNlaPriceFull || k == kSimplexNlaPriceBasicFeasibilityChange ||
                           k == kSimplexNlaPriceAp;
        record.name = kOperationNames[k];
        record.dimension = price ? num_col : num_row;
        // Thresholds of 1.0 let any density up to 1 pass, so price calls in that range count as
        // hyper-sparse. The other operations must have at most 5% nonzeros going in and at most
        // 15% expected in the result.
        record.hyper_rhs_threshold = price ? 1.0 : 0.05;
        record.hyper_result_threshold = price ? 1.0 : 0.15;
        setUpValueDistribution("", "density ", 1e-8, 1.0, 10.0, record.density_distribution);
    }
    std::fill(rebuild_reason_count.begin(), rebuild_reason_count.end(), 0);
    std::fill(num_iteration_by_edge_weight_mode.begin(), num_iteration_by_edge_weight_mode.end(), 0);
    num_col_price = 0;
    num_row_price = 0;
    num_row_price_with_switch = 0;
    num_primal_cycling_detections = 0;
    num_dual_cycling_detections = 0;
    num_quad_chuzc = 0;
    num_heap_chuzc = 0;
    sum_quad_chuzc_size = 0;
    sum_heap_chuzc_size = 0;
    max_quad_chuzc_size = 0;
    max_heap_chuzc_size = 0;
    num_improve_choose_column_row_call = 0;
    num_remove_pivot_from_pack = 0;
    num_correct_dual_primal_flip = 0;
    max_correct_dual_primal_flip = 0;
    // Starts at infinity so that the first real infeasibility replaces it. If nothing lowers it,
    // the flip/shift line prints it as inf.
    min_correct_dual_primal_flip_dual_infeasibility = kInf;
    num_correct_dual_cost_shift = 0;
    max_correct_dual_cost_shift = 0;
    max_correct_dual_cost_shift_dual_infeasibility = 0;
    num_single_cost_shift = 0;
    max_single_cost_shift = 0;
    sum_single_cost_shift = 0;
    num_costly_DSE_iteration = 0;
    // One extra record is allocated because record 0 is the baseline, not a sample. It holds the
    // start iteration and time, and the speed table measures its first interval from there.
    iteration_trace.assign(kAnIterTraceMaxNumRec + 1, HgIterationRecord());
    iteration_trace[0].iteration = simplex_iteration_count_;
    iteration_trace[0].time = HgTimer::getWallTime();
    trace_last_record = 0;
    // The trace starts by sampling every iteration; recordIteration doubles the spacing whenever
    // the trace is full.
    trace_step = 1;
    setUpValueDistribution("Primal step summary", "", 1e-16, 1e16, 10.0, primal_step_distribution);
    setUpValueDistribution("Dual step summary", "", 1e-16, 1e16, 10.0, dual_step_distribution);
    setUpValueDistribution("Simplex pivot summary", "", 1e-8, 1e16, 10.0, simplex_pivot_distribution);
    setUpValueDistribution("Factor pivot threshold summary", "", 8e-4, 0.5, 5.0, factor_pivot_threshold_distribution);
    setUpValueDistribution("Numerical trouble summary", "", 1e-16, 1.0, 10.0, numerical_trouble_distribution);
    setUpValueDistribution("Edge weight error summary", "", 1e-16, 1.0, 10.0, edge_weight_error_distribution);
    setUpValueDistribution("", "1 ", 1e-16, 1e16, 10.0, cost_perturbation1_distribution);
    setUpValueDistribution("", "2 ", 1e-16, 1e16, 10.0, cost_perturbation2_distribution);
    setUpValueDistribution("FTRAN upper sparse summary - before", "", 1e-8, 1.0, 10.0,
                           before_ftran_upper_sparse_density);
    setUpValueDistribution("FTRAN upper sparse summary - after", "", 1e-8, 1.0, 10.0, ftran_upper_sparse_density);
    setUpValueDistribution("FTRAN upper hyper-sparse summary - before", "", 1e-8, 1.0, 10.0,
                           before_ftran_upper_hyper_density);
    setUpValueDistribution("FTRAN upper hyper-sparse summary - after", "", 1e-8, 1.0, 10.0,
                           ftran_upper_hyper_density);
    setUpValueDistribution("Cleanup dual change summary", "", 1e-16, 1e16, 10.0, cleanup_dual_change_distribution);
    setUpValueDistribution("Cleanup primal change summary", "", 1e-16, 1e16, 10.0,
                           cleanup_primal_change_distribution);
    setUpValueDistribution("Cleanup dual step summary", "", 1e-16, 1e16, 10.0, cleanup_dual_step_distribution);
    setUpValueDistribution("Cleanup primal step summary", "", 1e-16, 1e16, 10.0, cleanup_primal_step_distribution);
}

// Builds one clock set per worker so that threads time the same operation on separate clocks. The
// flag is worked out again from the options, so the method does not depend on initialise having
// set it. When the bit is off, sets from an earlier call stay in place, and the timer methods
// ignore them because they test the flag first.
void SimplexAnalysis::createSimplexClockSets(const HgOptions& options) {
    analyse_simplex_clocks = options.analysis_level & 8;
    if (!analyse_simplex_clocks) return;
    simplex_clock_sets.clear();
    const int n = numSchedulerWorkers();
    for (int k = 0; k < n; k++) {
        TimerClocks clocks;
        // The sets share one timer; what separates the threads is the handles that
        // defineSimplexClocks stores in each set.
        clocks.timer_pointer_ = timer_;
        simplex_clock_sets.push_back(clocks);
    }
    for (TimerClocks& clocks : simplex_clock_sets) defineSimplexClocks(clocks);
}

// The factorization counterpart, which also publishes the first set through factor_clock_set. That
// pointer is null whenever factor timing is off.
void SimplexAnalysis::createFactorClockSets(const HgOptions& options) {
    analyse_factor_clocks = options.analysis_level & 32;
    // Cleared before the early return and before the vector is emptied, so it cannot be left
    // pointing at a set that no longer exists.
    factor_clock_set = nullptr;
    if (!analyse_factor_clocks) return;
    factor_clock_sets.clear();
    const int n = numSchedulerWorkers();
    for (int k = 0; k < n; k++) {
        TimerClocks clocks;
        clocks.timer_pointer_ = timer_;
        factor_clock_sets.push_back(clocks);
    }
    for (TimerClocks& clocks : factor_clock_sets) defineFactorClocks(clocks);
    // Taken after the last push_back, because growth of the vector may move its elements. For the
    // same reason, a pointer handed out by getThreadFactorTimerClockPointer is not valid after
    // this method has run again with timing on.
    factor_clock_set = &factor_clock_sets[0];
}

// Starts the clock of one slot in the given thread's set. It does nothing when timing is off or
// when the thread has no set, so calls can stay in the solver's code permanently. The thread
// number must not be negative, as only its upper bound is tested.
void SimplexAnalysis::simplexTimerStart(int clock, int thread_id) {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return;
    TimerClocks& clocks = simplex_clock_sets[thread_id];
    clocks.timer_pointer_->start(clocks.clock_[clock]);
}

void SimplexAnalysis::simplexTimerStop(int clock, int thread_id) {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return;
    TimerClocks& clocks = simplex_clock_sets[thread_id];
    // Stopping a clock that is not running does nothing, so an exit path may stop a clock without
    // knowing whether it was started.
    if (clocks.timer_pointer_->isRunning(clocks.clock_[clock])) clocks.timer_pointer_->stop(clocks.clock_[clock]);
}

// Answers false when timing is off, the same as for a clock that has not been started.
bool SimplexAnalysis::simplexTimerRunning(int clock, int thread_id) const {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return false;
    const TimerClocks& clocks = simplex_clock_sets[thread_id];
    return clocks.timer_pointer_->isRunning(clocks.clock_[clock]);
}

// Looks up the slot's handle and reads the call counter directly from the timer. Zero can mean
// either that timing is off or that the clock has not been used.
int SimplexAnalysis::simplexTimerNumCall(int clock, int thread_id) const {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return 0;
    const TimerClocks& clocks = simplex_clock_sets[thread_id];
    return clocks.timer_pointer_->clock_num_call[clocks.clock_[clock]];
}

// Returns 0 when timing is off or the thread has no clock set; otherwise the time comes from the
// timer itself.
double SimplexAnalysis::simplexTimerRead(int clock, int thread_id) const {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return 0;
    const TimerClocks& clocks = simplex_clock_sets[thread_id];
    return clocks.timer_pointer_->read(clocks.clock_[clock]);
}

// Finds the factor clocks of the calling thread by the owner number of its scheduler deque. The
// result is null when factor timing is off, so callers must test it. Otherwise it points into
// factor_clock_sets, which keeps ownership.
TimerClocks* SimplexAnalysis::getThreadFactorTimerClockPointer() {
    if (!analyse_factor_clocks || factor_clock_sets.empty()) return nullptr;
    int thread_id = 0;
    if (HgTaskScheduler::hasScheduler()) {
        const HgSplitDeque* deque = HgTaskScheduler::getThisWorkerDeque();
        // A thread without a deque keeps number 0 and so shares the first set.
        if (deque) thread_id = deque->getOwnerId();
    }
    // The sets were counted when createFactorClockSets ran. If a worker's number now lies beyond
    // them, it falls back to the first set instead of indexing past the end.
    if (thread_id < 0 || thread_id >= static_cast<int>(factor_clock_sets.size())) thread_id = 0;
    return &factor_clock_sets[thread_id];
}

// Sorts the magnitude of a value into bins bounded by rising limits. Bin k takes values from
// limits_[k-1] up to but not including limits_[k], and one more bin takes the rest, so counts_
// needs num_limits_ + 1 entries. With limits 0.1, 1 and 10, the value -0.5 goes to bin 1 and 10
// goes to bin 3. A NaN fails each comparison and ends in the last bin.
void SimplexAnalysis::recordValue(HgValueDistribution& distribution, double value) {
    if (distribution.num_limits_ < 0 || distribution.counts_.empty()) return;
    const double abs_value = std::fabs(value);
    distribution.num_values_++;
    distribution.smallest_ = std::min(distribution.smallest_, abs_value);
    distribution.largest_ = std::max(distribution.largest_, abs_value);
    // Exact zeros and ones are counted apart and enter no bin, so the bin counts add up to
    // num_values_ less these two. A zero still sets smallest_ to 0, as the extremes were updated
    // above.
    if (abs_value == 0) {
        distribution.num_zeros_++;
        return;
    }
    if (abs_value == 1) {
        distribution.num_ones_++;
        return;
    }
    for (int k = 0; k < distribution.num_limits_; k++) {
        if (abs_value < distribution.limits_[k]) {
            distribution.counts_[k]++;
            return;
        }
    }
    // Reached when the value is not below any limit.
    distribution.counts_[distribution.num_limits_]++;
}

// Call it before an operation, with the nonzero count of the right-hand side and the density
// expected of the result; recordOperationDensity follows with the actual count. An operation
// number out of range is ignored.
void SimplexAnalysis::recordOperationStart(int operation, int rhs_count, double expected_density) {
    if (!analyse_summary || operation < 0 || operation >= static_cast<int>(simplex_nla_operation_record.size()))
        return;
    HgSimplexNlaOperationRecord& record = simplex_nla_operation_record[operation];
    record.num_call++;
    const double rhs_density = record.dimension > 0 ? static_cast<double>(rhs_count) / record.dimension : 0;
    // Both densities must be low enough. For an operation with 1000 rows and thresholds 0.05 and
    // 0.15, 50 nonzeros and an expected density of 0.1 count as hyper-sparse, but 51 nonzeros do
    // not, because 0.051 is above 0.05.
    if (rhs_density <= record.hyper_rhs_threshold && expected_density <= record.hyper_result_threshold)
        record.num_hyper_op++;
}

// Takes the result's nonzero count after the operation. It does not raise num_call, which is why
// recordOperationStart has to be called as well for the percentages in the summary to make sense.
void SimplexAnalysis::recordOperationDensity(int operation, int result_count) {
    if (!analyse_summary || operation < 0 || operation >= static_cast<int>(simplex_nla_operation_record.size()))
        return;
    HgSimplexNlaOperationRecord& record = simplex_nla_operation_record[operation];
    const double density = record.dimension > 0 ? static_cast<double>(result_count) / record.dimension : 0;
    if (density <= 0.1) record.num_hyper_result++;
    // Logarithms are summed so that the summary can print a geometric mean. A zero density is left
    // out, since log10(0) is minus infinity and would stay in the sum for good.
    if (density > 0) record.sum_log10_density += std::log10(density);
    recordValue(record.density_distribution, density);
}

// Appends a snapshot of the current working fields to the trace. On entry trace_last_record must
// be below kAnIterTraceMaxNumRec, because the index is raised first and then written to. The time
// stored is that of the call.
void SimplexAnalysis::addIterationRecord() {
    trace_last_record++;
    HgIterationRecord& record = iteration_trace[trace_last_record];
    record.time = HgTimer::getWallTime();
    record.multi_fraction = std::max(0.0, average_fraction_of_possible_minor_iterations);
    record.row_ep_density = row_ep_density;
    record.row_ap_density = row_ap_density;
    record.col_aq_density = col_aq_density;
    const bool steepest = edge_weight_mode == static_cast<int>(EdgeWeightMode::kSteepestEdge);
    // Stored as 0 outside steepest edge so that a density left over from another mode does not
    // make the speed table show a DSE column.
    record.row_DSE_density = steepest ? row_DSE_density : 0;
    record.costly_DSE_measure = steepest ? costly_DSE_measure : 0;
    if (steepest) record.col_steepest_edge_density = col_steepest_edge_density;
    record.iteration = simplex_iteration_count;
    record.simplex_strategy = simplex_strategy;
    record.edge_weight_mode = edge_weight_mode;
}

// Called once the solver has filled the working fields for an iteration. It must run after
// simplex_iteration_count has been raised, since both the mode counts and the trace compare that
// count with earlier ones.
void SimplexAnalysis::recordIteration() {
    // Reason 0 is not counted, and the upper test keeps an unknown reason from writing outside the
    // array.
    if (rebuild_reason > 0 && rebuild_reason < kNumRebuildReasonCount) rebuild_reason_count[rebuild_reason]++;
    // Adds the iterations made since the last call, which may be more than one. Going from 100 to
    // 103 under mode 2 adds 3 to that mode.
    if (previous_iteration_count < simplex_iteration_count && edge_weight_mode >= 0 && edge_weight_mode < 3)
        num_iteration_by_edge_weight_mode[edge_weight_mode] += simplex_iteration_count - previous_iteration_count;
    if (simplex_iteration_count == iteration_trace[trace_last_record].iteration + trace_step) {
        if (trace_last_record == kAnIterTraceMaxNumRec) {
            // The full trace is halved by keeping the even records, and the spacing doubles to
            // match. With room for 4 records, samples at iterations 1, 2, 3 and 4 become 2 and 4
            // when iteration 5 arrives, and the next sample is taken at 6. The size must be even,
            // or the last record kept would not be the newest. Record 0 stays as the baseline.
            for (int k = 1; k <= kAnIterTraceMaxNumRec / 2; k++) iteration_trace[k] = iteration_trace[2 * k];
            trace_last_record = kAnIterTraceMaxNumRec / 2;
            trace_step *= 2;
        } else {
            addIterationRecord();
        }
    }
    // Updated after the mode count has used the old value; done earlier, the difference would be
    // zero.
    previous_iteration_count = simplex_iteration_count;
    recordValue(cleanup_primal_change_distribution, primal_step);
    recordValue(cleanup_dual_step_distribution, dual_step);
    recordValue(primal_step_distribution, primal_step);
    recordValue(dual_step_distribution, dual_step);
    recordValue(simplex_pivot_distribution, pivot_value_from_column);
    recordValue(factor_pivot_threshold_distribution, factor_pivot_threshold);
    // A negative value stands for no measurement. recordValue works on magnitudes and would
    // otherwise bin it as if it were real.
    if (numerical_trouble >= 0) recordValue(numerical_trouble_distribution, numerical_trouble);
    recordValue(edge_weight_error_distribution, edge_weight_error);
}

// Compares an updated dual steepest edge weight with a freshly computed one and keeps smoothed
// statistics of the error in both directions. Both weights must be positive, since each may be the
// divisor and an infinite ratio would stay in the averages.
void SimplexAnalysis::recordDseWeightError(double computed_edge_weight, double updated_edge_weight) {
    num_dual_steepest_edge_weight_check++;
    // Rejected when the updated weight is under a quarter of the computed one. The test is written
    // as a negation so that a NaN counts as a rejection too.
    if (!(updated_edge_weight >= 0.25 * computed_edge_weight)) num_dual_steepest_edge_weight_reject++;
    bool low = false, high = false;
    if (computed_edge_weight > updated_edge_weight) {
        // The ratio is formed to be at least 1, so its logarithm is not negative. With a computed
        // weight of 8 and an updated one of 1, the ratio is 8, low becomes true, and an average
        // log error of 0 rises to 0.01 * ln 8, about 0.021.
        const double ratio = computed_edge_weight / updated_edge_weight;
        low = ratio > 4;
        average_log_low_dual_steepest_edge_weight_error =
            0.99 * average_log_low_dual_steepest_edge_weight_error + 0.01 * std::log(ratio);
    } else {
        // Equal weights come here with ratio 1 and log 0, which lets the high error average decay
        // by 1%. Only the average on the side taken moves; the low one is untouched by this
        // branch.
        const double ratio = updated_edge_weight / computed_edge_weight;
        high = ratio > 4;
        average_log_high_dual_steepest_edge_weight_error =
            0.99 * average_log_high_dual_steepest_edge_weight_error + 0.01 * std::log(ratio);
    }
    // Both frequencies are updated on each call, with 0 for the side that did not occur, so they
    // behave as moving averages over roughly the last hundred checks.
    average_frequency_low_dual_steepest_edge_weight =
        0.99 * average_frequency_low_dual_steepest_edge_weight + 0.01 * (low ? 1 : 0);
    average_frequency_high_dual_steepest_edge_weight =
        0.99 * average_frequency_high_dual_steepest_edge_weight + 0.01 * (high ? 1 : 0);
    max_average_frequency_low_dual_steepest_edge_weight =
        std::max(max_average_frequency_low_dual_steepest_edge_weight, average_frequency_low_dual_steepest_edge_weight);
    max_average_frequency_high_dual_steepest_edge_weight = std::max(
        max_average_frequency_high_dual_steepest_edge_weight, average_frequency_high_dual_steepest_edge_weight);
    // The largest sum is tracked separately because the two maxima above may come from different
    // checks, and adding them could overstate the worst moment.
    max_sum_average_frequency_extreme_dual_steepest_edge_weight =
        std::max(max_sum_average_frequency_extreme_dual_steepest_edge_weight,
                 average_frequency_low_dual_steepest_edge_weight + average_frequency_high_dual_steepest_edge_weight);
    max_average_log_low_dual_steepest_edge_weight_error = std::max(
        max_average_log_low_dual_steepest_edge_weight_error, average_log_low_dual_steepest_edge_weight_error);
    max_average_log_high_dual_steepest_edge_weight_error = std::max(
        max_average_log_high_dual_steepest_edge_weight_error, average_log_high_dual_steepest_edge_weight_error);
    max_sum_average_log_extreme_dual_steepest_edge_weight_error =
        std::max(max_sum_average_log_extreme_dual_steepest_edge_weight_error,
                 average_log_low_dual_steepest_edge_weight_error + average_log_high_dual_steepest_edge_weight_error);
}

// Takes the sizes of a factorization that has just been completed and adds them to plain sums, for
// overall averages, and to running averages that give the newest value a weight of 5%.
void SimplexAnalysis::recordInvert(const HFactor& factor) {
    num_invert++;
    // Fill is the entry count of the factors divided by that of the basis matrix. With 200 basis
    // entries and 300 in the factors it is 1.5; an empty basis counts as 1, meaning no fill.
    const double fill = factor.basis_matrix_num_el > 0
                            ? static_cast<double>(factor.invert_num_el) / factor.basis_matrix_num_el
                            : 1.0;
    sum_invert_fill_factor += fill;
    running_average_invert_fill_factor = 0.05 * fill + 0.95 * running_average_invert_fill_factor;
    if (factor.kernel_dim) {
        num_kernel++;
        // The kernel size is kept as a fraction of the rows, so max_kernel_dim and sum_kernel_dim
        // hold fractions and not row counts. The max guards against a model with no rows.
        const double kernel_relative_dim = static_cast<double>(factor.kernel_dim) / std::max(1, num_row);
        max_kernel_dim = std::max(kernel_relative_dim, max_kernel_dim);
        sum_kernel_dim += kernel_relative_dim;
        running_average_kernel_dim = 0.05 * kernel_relative_dim + 0.95 * running_average_kernel_dim;
        // All the fill is put down to the kernel. With 200 basis entries, 300 factor entries and
        // 50 kernel entries, the kernel grows to 50 + 300 - 200 = 150, a fill of 3, while the fill
        // over the whole basis is just 1.5.
        const double kernel_fill =
            factor.kernel_num_el > 0
                ? static_cast<double>(factor.kernel_num_el + factor.invert_num_el - factor.basis_matrix_num_el) /
                      factor.kernel_num_el
                : 1.0;
        sum_kernel_fill_factor += kernel_fill;
        running_average_kernel_fill_factor = 0.05 * kernel_fill + 0.95 * running_average_kernel_fill_factor;
        // A kernel is major when it spans more than a tenth of the rows. Its fill is averaged
        // separately because small kernels can show extreme ratios that matter little.
        if (kernel_relative_dim > 0.1) {
            num_major_kernel++;
            sum_major_kernel_fill_factor += kernel_fill;
            running_average_major_kernel_fill_factor =
                0.05 * kernel_fill + 0.95 * running_average_major_kernel_fill_factor;
        }
    }
}

// Writes the figures gathered by recordInvert as one comma-separated line whose first word can be
// searched for. An average whose count is zero is left blank, which avoids dividing by zero.
void SimplexAnalysis::reportInvertLine() const {
    printf("grep_kernel,%s,%s,%d,%d,%d,", model_name_.c_str(), lp_name_.c_str(), num_invert, num_kernel,
           num_major_kernel);
    if (num_kernel) printf("%g", sum_kernel_dim / num_kernel);
    printf(",%g,%g,", running_average_kernel_dim, max_kernel_dim);
    if (num_invert) printf("Fill-in,%g", sum_invert_fill_factor / num_invert);
    printf(",");
    if (num_kernel) printf("%g", sum_kernel_fill_factor / num_kernel);
    printf(",");
    if (num_major_kernel) printf("%g", sum_major_kernel_fill_factor / num_major_kernel);
    printf(",%g,%g,%g\n", running_average_invert_fill_factor, running_average_kernel_fill_factor,
           running_average_major_kernel_fill_factor);
}

// ---------------------------------------------------------------- report lines

void SimplexAnalysis::reportDensityField(std::stringstream& line, double density) {
    // Shows a density as -2 * log10, cut to an integer, so a larger number means a sparser vector.
    // Density 1 gives 0 and density 0.02 gives 3, from 3.398. A density of zero or less keeps 99,
    // as it has no logarithm.
    int value = 99;
    if (density > 0) value = static_cast<int>((std::log(density) * -2.0) / std::log(10.0));
    char buffer[16];
    if (value <= -99) {
        line << "     ";
    } else {
        snprintf(buffer, sizeof(buffer), " %4d", value);
        line << buffer;
    }
}

// Appends the algorithm and the phase. Strategies 1 to 3 are dual and any other is shown as
// primal. The header is blank and as wide as "Dual_Phase1", so the columns that follow line up.
void SimplexAnalysis::reportPhase(bool header) {
    if (header) {
        line_ << "           ";
        return;
    }
    const bool dual = simplex_strategy == 1 || simplex_strategy == 2 || simplex_strategy == 3;
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%s_Phase%d", dual ? "Dual" : "Prim", solve_phase);
    line_ << buffer;
}

// Header and values have the same total width. Change a field width here and the header spacing
// must change with it. An index of -1 means that no row or variable was chosen.
void SimplexAnalysis::reportIterationObjective(bool header) {
    if (header) {
        line_ << "  iteration            objective      out_index      entering     ";
        return;
    }
    char buffer[96];
    snprintf(buffer, sizeof(buffer), " %10d %20.10g     %10d    %10d     ", simplex_iteration_count, objective_value,
             row_out, variable_in);
    line_ << buffer;
}

void SimplexAnalysis::reportInfeasibility(bool header) {
    if (header) {
        line_ << " infeasibilities number(sum)";
        return;
    }
    // A negative count or an infinite sum means the infeasibilities are not known, and the line
    // then ends without this field.
    if (num_primal_infeasibility < 0 || sum_primal_infeasibility >= kInf) return;
    char buffer[96];
    snprintf(buffer, sizeof(buffer), solve_phase == 1 ? " Phs1 = %d(%g)" : " Prim = %d(%g)",
             num_primal_infeasibility, sum_primal_infeasibility);
    line_ << buffer;
    // The dual part is added only when there is dual infeasibility to show, which keeps the usual
    // line short. In phase 1 the first label is Phs1 in place of Prim.
    if (sum_dual_infeasibility > 0) {
        snprintf(buffer, sizeof(buffer), "; Dual = %d(%g)", num_dual_infeasibility, sum_dual_infeasibility);
        line_ << buffer;
    }
}

// Shows the least, current and greatest concurrency. When none is recorded the bars are still
// printed, to hold the column's place.
void SimplexAnalysis::reportConcurrency(bool header) {
    if (header) {
        line_ << " Concurr.";
        return;
    }
    if (num_concurrency < 1) {
        line_ << "   |  |  ";
        return;
    }
    char buffer[32];
    snprintf(buffer, sizeof(buffer), " %2d|%2d|%2d", min_concurrency, num_concurrency, max_concurrency);
    line_ << buffer;
}

void SimplexAnalysis::reportMulti(bool header) {
    if (header) {
        line_ << "  Multi";
        return;
    }
    if (average_fraction_of_possible_minor_iterations >= 0) {
        char buffer[32];
        // The fraction is cut and not rounded, so 0.456 shows as 45%.
        snprintf(buffer, sizeof(buffer), "   %d%%",
                 static_cast<int>(100 * average_fraction_of_possible_minor_iterations));
        line_ << buffer;
    } else {
        line_ << "       ";
    }
}

void SimplexAnalysis::reportDensity(bool header) {
    const bool steepest = edge_weight_mode == static_cast<int>(EdgeWeightMode::kSteepestEdge);
    if (header) {
        line_ << " C_Aq R_Ep R_Ap";
        line_ << (steepest ? " S_Ed" : "     ");
        return;
    }
    reportDensityField(line_, col_aq_density);
    reportDensityField(line_, row_ep_density);
    reportDensityField(line_, row_ap_density);
    // The fourth column depends on the algorithm: strategy 4 shows the column steepest edge
    // density and the others the row DSE density. It stays 0 when steepest edge is not in use.
    double fourth = 0;
    if (steepest) fourth = simplex_strategy == 4 ? col_steepest_edge_density : row_DSE_density;
    reportDensityField(line_, fourth);
}

void SimplexAnalysis::reportPivots(bool header) {
    if (header) {
        line_ << "     EnC     LvC     LvR        ThDu        ThPr        DlPr       NumCk          Aa";
        return;
    }
    char buffer[160];
    // Without a leaving row there is no pivot, so just the two steps are printed. The trailing
    // spaces make the text as wide as a full line, which keeps the infeasibility field after it in
    // its column.
    if (row_out < 0) {
        snprintf(buffer, sizeof(buffer), " %7d %7d %7d %11.4g %11.4g                                    ", variable_in,
                 variable_out, row_out, dual_step, primal_step);
        line_ << buffer;
        return;
    }
    snprintf(buffer, sizeof(buffer), " %7d %7d %7d", variable_in, variable_out, row_out);
    line_ << buffer;
    // With a leaving row but no entering variable, the primal change is the one figure printed;
    // the gaps around it hold the places of the steps, the numerical check and the pivot.
    if (variable_in < 0) {
        snprintf(buffer, sizeof(buffer), "                         %11.4g                        ", primal_delta);
    } else {
        snprintf(buffer, sizeof(buffer), " %11.4g %11.4g %11.4g %11.4g %11.4g", dual_step, primal_step, primal_delta,
                 numerical_trouble, pivot_value_from_column);
    }
    line_ << buffer;
}

// Writes one line for a rebuild, or its header, to the developer log. Header and data go through
// the same sequence of field writers, so a new field has to handle both cases to keep the columns
// aligned.
void SimplexAnalysis::reportRebuild(bool header) {
    // The field writers append to line_, so it is emptied before each line; otherwise the previous
    // line would be repeated.
    line_ = std::stringstream();
    reportPhase(header);
    reportIterationObjective(header);
    if (analyse_runtime) {
        // Only strategy 3 fills in the concurrency columns, so other strategies leave them out of
        // both header and data.
        if (simplex_strategy == 3) {
            reportConcurrency(header);
            reportMulti(header);
        }
        reportDensity(header);
    }
    reportInfeasibility(header);
    if (!header) line_ << " " << rebuild_reason_string;
    hgDevLog(logOptions(), HgLogType::kInfo, "%s\n", line_.str().c_str());
    if (!header) num_rebuild_report_since_header++;
}

void SimplexAnalysis::reportIteration(bool header) {
    line_ = std::stringstream();
    if (!header) {
        const bool dual = simplex_strategy >= 1 && simplex_strategy <= 3;
        // A dual iteration needs a leaving row and a primal one an entering variable. Without it
        // the line is dropped, and the count towards the next header is not raised.
        if (dual ? row_out < 0 : variable_in < 0) return;
    }
    reportPhase(header);
    reportIterationObjective(header);
    if (analyse_runtime) {
        reportDensity(header);
        reportPivots(header);
        reportInfeasibility(header);
    }
    hgDevLog(logOptions(), HgLogType::kVerbose, "%s\n", line_.str().c_str());
    if (!header) num_iteration_report_since_header++;
}

void SimplexAnalysis::reportIterationLine() {
    // Prints a header before the first line and again after 50 data lines. The count starts at -1,
    // goes to 0 with the header, and reaches 50 after the lines counted from 0 to 49.
    if (num_iteration_report_since_header < 0 || num_iteration_report_since_header >= 50) {
        reportIteration(true);
        num_iteration_report_since_header = 0;
    }
    reportIteration(false);
}

// Writes a short user line at most once per interval, unless forced. It is meant to be called
// often, since the time test comes before any formatting.
void SimplexAnalysis::reportProgress(bool header, bool force) {
    // With a timeless log the calls themselves serve as the clock, one unit each, which makes the
    // output repeatable between runs. With an interval of 5, a line at call 1 is followed by the
    // next at call 6. Without a timer the time is taken as 0.
    const double t = timeless_log ? progress_time + 1 : (timer_ ? timer_->read(0) : 0);
    progress_time = t;
    if (!force && last_progress_report_time + progress_report_interval > t) return;
    // The line is only built when the log will take it: formatting it costs
    // more than a small LP's iterations.
    if (hgUserLogEnabled(logOptions())) {
        line_ = std::stringstream();
        reportIterationObjective(header);
        reportInfeasibility(header);
        hgUserLog(logOptions(), HgLogType::kInfo, "%s\n", line_.str().c_str());
    }
    // A header leaves the report time alone, so the data line that follows it is not held back.
    // The time is moved on even when the log is off, so the spacing of reports does not depend on
    // the log setting.
    if (!header) {
        last_progress_report_time = t;
        // Long runs report less often. The interval grows from 5 to 50 once the time passes 1000,
        // and to 500 once it passes 10000.
        if (t > 200 * progress_report_interval) progress_report_interval *= 10;
    }
}

// Prints the statistics of the whole run. It needs the data that initialise and the record methods
// maintain when analyse_summary is on.
void SimplexAnalysis::reportSummary() {
    const int I = simplex_iteration_count - analysis_iteration_start;
    // Besides having nothing to report, a run without iterations would make the percentages below
    // divide by zero.
    if (I <= 0) return;
    printf("\nAnalysis of %d iterations (%d to %d)\n", I, analysis_iteration_start + 1, simplex_iteration_count);
    const int dse = num_iteration_by_edge_weight_mode[2];
    const int dvx = num_iteration_by_edge_weight_mode[1];
    const int dan = num_iteration_by_edge_weight_mode[0];
    if (dse > 0) printf("DSE for %12d (%d%%) iterations\n", dse, (100 * dse) / I);
    if (dvx > 0) printf("Dvx for %12d (%d%%) iterations\n", dvx, (100 * dvx) / I);
    if (dan > 0) printf("Dan for %12d (%d%%) iterations\n", dan, (100 * dan) / I);
    for (const HgSimplexNlaOperationRecord& record : simplex_nla_operation_record) {
        printf("\n%-10s performed %d times\n", record.name.c_str(), record.num_call);
        if (record.num_call <= 0) continue;
        printf("%12d hyper-sparse operations (%d%%)\n", record.num_hyper_op,
               (100 * record.num_hyper_op) / record.num_call);
        printf("%12d hyper-sparse results    (%d%%)\n", record.num_hyper_result,
               (100 * record.num_hyper_result) / record.num_call);
        // The mean of the logarithms is turned back into a density, which gives a geometric mean.
        // Densities 0.1 and 0.001 sum to -4, the mean is -2, and the result is 0.01; an arithmetic
        // mean would be ruled by the denser result.
        const double average = std::pow(10.0, record.sum_log10_density / record.num_call);
        printf("%12g density of result (%d / %d nonzeros)\n", average,
               static_cast<int>(record.dimension * average), record.dimension);
        logValueDistribution(logOptions(), record.density_distribution, record.dimension);
    }
    int num_invert_reasons = 0;
    // The total includes every reason from 1 up, even those with no text in the table below, so
    // the printed percentages may add up to less than 100.
    for (int k = 1; k < kNumRebuildReasonCount; k++) num_invert_reasons += rebuild_reason_count[k];
    if (num_invert_reasons > 0) {
        printf("\nInvert    performed %d times: average frequency = %d\n", num_invert_reasons,
               I / num_invert_reasons);
        static const char* const kReasonLine[9] = {
            nullptr,
            "%12d (%d%%) Invert operations due to update limit reached\n",
            "%12d (%d%%) Invert operations due to pseudo-clock\n",
            "%12d (%d%%) Invert operations due to possibly optimal\n",
            nullptr,
            "%12d (%d%%) Invert operations due to possibly primal unbounded\n",
            "%12d (%d%%) Invert operations due to possibly dual unbounded\n",
            "%12d (%d%%) Invert operations due to possibly singular basis\n",
            "%12d (%d%%) Invert operations due to primal infeasible in primal simplex\n"};
        // Reasons are used as indexes into the table, and a null entry prints nothing. A new
        // reason needs a new table entry as well as a higher loop bound.
        for (int k = 1; k <= 8; k++) {
            const int count = rebuild_reason_count[k];
            if (kReasonLine[k] && count > 0) printf(kReasonLine[k], count, (100 * count) / num_invert_reasons);
        }
    }
    const int num_price = num_col_price + num_row_price + num_row_price_with_switch;
    if (num_price > 0) {
        printf("\n%12d Price operations:\n", num_price);
        printf("%12d Col Price      (%d%%)\n", num_col_price, (100 * num_col_price) / num_price);
        printf("%12d Row Price      (%d%%)\n", num_row_price, (100 * num_row_price) / num_price);
        printf("%12d Row PriceWSw   (%d%%)\n", num_row_price_with_switch, (100 * num_row_price_with_switch) / num_price);
    }
    printf("\n%12d (%d%%) costly DSE        iterations\n", num_costly_DSE_iteration,
           (100 * num_costly_DSE_iteration) / I);
    if (num_devex_framework > 0) {
        printf("\nDevex summary\n");
        printf("%12d Devex frameworks\n", num_devex_framework);
        printf("%12d average number of iterations\n", dvx / num_devex_framework);
    }
    if (num_primal_cycling_detections + num_dual_cycling_detections > 0) {
        printf("\nCycling detected %d times:", num_primal_cycling_detections + num_dual_cycling_detections);
        if (num_primal_cycling_detections > 0) {
            printf("%d in primal simplex", num_primal_cycling_detections);
            if (num_dual_cycling_detections > 0) printf("; ");
        }
        if (num_dual_cycling_detections > 0) printf("%d in dual simplex", num_dual_cycling_detections);
        printf("\n");
    }
    // An average of 0 stands for no calls, so the search line further down can be printed without
    // dividing by zero.
    const int quad_average = num_quad_chuzc ? static_cast<int>(sum_quad_chuzc_size / num_quad_chuzc) : 0;
    const int heap_average = num_heap_chuzc ? static_cast<int>(sum_heap_chuzc_size / num_heap_chuzc) : 0;
    if (num_quad_chuzc + num_heap_chuzc > 0) {
        printf("\nQuad/heap CHUZC summary\n");
        if (num_quad_chuzc > 0)
            printf("%12d quad CHUZC: average / max = %d / %d\n", num_quad_chuzc, quad_average, max_quad_chuzc_size);
        if (num_heap_chuzc > 0)
            printf("%12d heap CHUZC: average / max = %d / %d\n", num_heap_chuzc, heap_average, max_heap_chuzc_size);
    }
    // Printed even when the counts are zero, so that scripts searching the log find one line per
    // reported run.
    printf("\ngrepQuadHeapChuzc,%s,%s, %d, ,%d,%d, %d, ,%d,%d\n", model_name_.c_str(), lp_name_.c_str(),
           num_quad_chuzc, quad_average, max_quad_chuzc_size, num_heap_chuzc, heap_average, max_heap_chuzc_size);
    if (num_improve_choose_column_row_call >= 0) {
        printf("\nDual_CHUZC: Number of improve CHUZC row calls =  %d\n", num_improve_choose_column_row_call);
        printf("Dual_CHUZC: Number of pivots removed from pack = %d\n", num_remove_pivot_from_pack);
    }
    if (num_correct_dual_primal_flip + num_correct_dual_cost_shift + num_single_cost_shift != 0) {
        printf("\nFlip/shift summary\n");
        if (num_correct_dual_primal_flip > 0)
            printf("%12d   correct dual primal flips (max = %g) for min dual infeasibility = %g\n",
                   num_correct_dual_primal_flip, max_correct_dual_primal_flip,
                   min_correct_dual_primal_flip_dual_infeasibility);
        if (num_correct_dual_cost_shift > 0)
            printf("%12d   correct dual  cost shifts (max = %g) for max dual infeasibility = %g\n",
                   num_correct_dual_cost_shift, max_correct_dual_cost_shift,
                   max_correct_dual_cost_shift_dual_infeasibility);
        if (num_single_cost_shift > 0)
            printf("%12d   single        cost shifts (sum / max = %g / %g)\n", num_single_cost_shift,
                   sum_single_cost_shift, max_single_cost_shift);
    }
    printf("\ngrepFlipShift,%s,%s,%d,%g,%g,%d,%g,%g,%d,%g,%g\n", model_name_.c_str(), lp_name_.c_str(),
           num_correct_dual_primal_flip, max_correct_dual_primal_flip, min_correct_dual_primal_flip_dual_infeasibility,
           num_correct_dual_cost_shift, max_correct_dual_cost_shift, max_correct_dual_cost_shift_dual_infeasibility,
           num_single_cost_shift, sum_single_cost_shift, max_single_cost_shift);
    // The chosen row count is the divisor for the percentage, so the block is skipped when it is
    // zero. If 40 rows are chosen and 30 finished, the line shows 75%.
    if (sum_multi_chosen > 0) {
        printf("\nPAMI summary: for average of %0.1g threads \n", average_concurrency);
        printf("%12d Major iterations\n", num_major_iteration);
        printf("%12d Minor iterations\n", sum_multi_finished);
        printf("%12d Total rows chosen: performed %d%% of possible minor iterations\n", sum_multi_chosen,
               (100 * sum_multi_finished) / sum_multi_chosen);
    }
    hgDevLog(logOptions(), HgLogType::kInfo, "Cost perturbation summary\n");
    logValueDistribution(logOptions(), cost_perturbation1_distribution, 0);
    logValueDistribution(logOptions(), cost_perturbation2_distribution, 0);
    logValueDistribution(logOptions(), before_ftran_upper_sparse_density, num_row);
    logValueDistribution(logOptions(), before_ftran_upper_hyper_density, num_row);
    logValueDistribution(logOptions(), ftran_upper_sparse_density, num_row);
    logValueDistribution(logOptions(), ftran_upper_hyper_density, num_row);
    logValueDistribution(logOptions(), primal_step_distribution, 0);
    logValueDistribution(logOptions(), dual_step_distribution, 0);
    logValueDistribution(logOptions(), simplex_pivot_distribution, 0);
    logValueDistribution(logOptions(), factor_pivot_threshold_distribution, 0);
    logValueDistribution(logOptions(), numerical_trouble_distribution, 0);
    logValueDistribution(logOptions(), edge_weight_error_distribution, 0);
    logValueDistribution(logOptions(), cleanup_dual_change_distribution, 0);
    logValueDistribution(logOptions(), cleanup_primal_change_distribution, 0);
    logValueDistribution(logOptions(), cleanup_dual_step_distribution, 0);
    logValueDistribution(logOptions(), cleanup_primal_step_distribution, 0);
    // The spacing starts at 1 and doubles, so the table first appears at 128, after the trace has
    // been halved seven times. Shorter runs get no speed table.
    if (trace_step < 100) return;
    const bool add_temporary = iteration_trace[trace_last_record].iteration < simplex_iteration_count;
    // Iterations since the last regular sample would be missing from the table, so a closing
    // record is added for them. Its time is that of this report, not of the last iteration.
    if (add_temporary) addIterationRecord();
    bool have_pami = false, have_dse = false, have_pse = false;
    // The whole trace is scanned first, because the header must know which optional columns appear
    // before the first row is printed. Record 0 is skipped, being the baseline.
    for (int j = 1; j <= trace_last_record; j++) {
        have_pami = have_pami || iteration_trace[j].multi_fraction > 0;
        have_dse = have_dse || iteration_trace[j].row_DSE_density > 0;
        have_pse = have_pse || iteration_trace[j].col_steepest_edge_density > 0;
    }
    printf("\n Iteration speed analysis\n");
    printf("        Iter (      FmIter:      ToIter)      Time      Iter/sec ");
    if (have_pami) printf("| PAMI ");
    printf("| C_Aq R_Ep R_Ap ");
    if (have_dse) printf(" DSE ");
    if (have_pse) printf(" PSE ");
    printf("| EdWt ");
    printf(have_dse ? "| CostlyDse\n" : "\n");
    for (int j = 1; j <= trace_last_record; j++) {
        const HgIterationRecord& previous = iteration_trace[j - 1];
        const HgIterationRecord& record = iteration_trace[j];
        const int n = record.iteration - previous.iteration;
        const double t = record.time - previous.time;
        // Halving keeps the records evenly spaced, so each interval but the last should equal
        // trace_step. The last may be shorter because of the closing record. Another length means
        // that the trace has gone wrong.
        if (j != trace_last_record && n != trace_step)
            printf("STRANGE: %d = dlIter != AnIterTraceIterDl = %d\n", n, trace_step);
        // Speed is iterations divided by wall time between two records. An interval too short to
        // measure shows 0 instead of dividing by zero.
        printf("%12d (%12d:%12d) %9.4f  %12d ", n, previous.iteration, record.iteration, t,
               t > 0 ? static_cast<int>(n / t) : 0);
        if (have_pami) printf("|  %3d ", static_cast<int>(100 * record.multi_fraction));
        printf("|");
        std::stringstream fields;
        reportDensityField(fields, record.col_aq_density);
        reportDensityField(fields, record.row_ep_density);
        reportDensityField(fields, record.row_ap_density);
        const bool steepest = record.edge_weight_mode == 2;
        if (have_dse) reportDensityField(fields, steepest && record.row_DSE_density > 0 ? record.row_DSE_density : 0);
        printf("%s", fields.str().c_str());
        const char* mode = record.edge_weight_mode == 2 ? "DSE" : record.edge_weight_mode == 1 ? "Dvx"
                                                            : record.edge_weight_mode == 0   ? "Dan"
                                                                                             : "XXX";
        printf(" |  %3s ", mode);
        if (have_dse) {
            std::stringstream costly;
            reportDensityField(costly, steepest && record.costly_DSE_measure > 0 ? record.costly_DSE_measure : 0);
            printf("|     %s", costly.str().c_str());
        }
        printf("\n");
    }
    printf("\n");
    // Drops the closing record so that sampling can go on from the last regular one. Left in, it
    // would shift the iteration at which the next sample falls due.
    if (add_temporary) trace_last_record--;
}

// Translates slots into this set's timer handles and reports them as one group. The reference time
// is the sum of the INVERT, FTRAN and BTRAN totals of the same set, so each level is measured
// against the same whole.
void SimplexAnalysis::reportFactorClockGroup(const char* name, TimerClocks& clocks, const std::vector<int>& slots) {
    HgTimer& timer = *clocks.timer_pointer_;
    std::vector<int> clock_list;
    for (int slot : slots) clock_list.push_back(clocks.clock_[slot]);
    const double ideal = timer.read(clocks.clock_[FactorInvert]) + timer.read(clocks.clock_[FactorFtran]) +
                         timer.read(clocks.clock_[FactorBtran]);
    timer.reportClocks(name, clock_list, ideal, 1e-8);
}

void SimplexAnalysis::reportFactorClocksLevel0(TimerClocks& clocks) {
    // Slots 0, 5 and 25 are the INVERT, FTRAN and BTRAN totals, and 38 is ReINVERT. The numbers
    // follow kFactorClockNames.
    reportFactorClockGroup("FactorLevel0", clocks, {0, 38, 5, 25});
}

void SimplexAnalysis::reportFactorClocksLevel1(TimerClocks& clocks) {
    // Splits those totals one step further: the four INVERT stages, then the lower and upper
    // halves of FTRAN and BTRAN.
    reportFactorClockGroup("FactorLevel1", clocks, {1, 2, 3, 4, 6, 11, 26, 31});
}

void SimplexAnalysis::reportFactorClocksLevel2(TimerClocks& clocks) {
    // Replaces the four halves by their parts and leaves out slots 6, 11, 26 and 31 themselves,
    // because listing a half beside its parts would count its time twice.
    reportFactorClockGroup("FactorLevel2", clocks, {1,  2,  3,  4,  7,  8,  9,  10, 12, 13, 14, 15, 16, 17, 18, 19,
                                                    20, 21, 22, 23, 24, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37});
}

// Prints the three levels for each thread and then, when there are several threads, once more for
// their sum.
void SimplexAnalysis::reportFactorTimer() {
    if (factor_clock_sets.empty()) return;
    const int n = static_cast<int>(factor_clock_sets.size());
    for (int i = 0; i < n; i++) {
        printf("reportFactorTimer: HFactor clocks for thread %d / %d\n", i, n - 1);
        reportFactorClocksLevel0(factor_clock_sets[i]);
        reportFactorClocksLevel1(factor_clock_sets[i]);
        reportFactorClocksLevel2(factor_clock_sets[i]);
    }
    // With a single thread the merged report would only repeat the one just printed.
    if (n <= 1) return;
    TimerClocks merged;
    merged.timer_pointer_ = timer_;
    // The merged set gets clocks of its own on the shared timer, so adding the threads up does not
    // disturb their separate figures.
    defineFactorClocks(merged);
    for (int i = 0; i < n; i++) {
        for (int slot = 0; slot < FactorNumClock; slot++) {
            const int from = factor_clock_sets[i].clock_[slot];
            const int to = merged.clock_[slot];
            // Calls and times are summed over the threads. Two threads with 1.5 and 2 seconds in
            // FTRAN give 3.5, so the merged time can be more than the elapsed time.
            timer_->clock_num_call[to] += timer_->clock_num_call[from];
            timer_->clock_time[to] += timer_->clock_time[from];
        }
    }
    printf("reportFactorTimer: HFactor clocks for all %d threads\n", n);
    reportFactorClocksLevel0(merged);
    reportFactorClocksLevel1(merged);
    reportFactorClocksLevel2(merged);
}

// Repacks one thread's timer pointer and slot table into the HgTimerClock form that the inner
// clock report takes. It prints nothing when simplex timing is off or the thread has no set.
void SimplexAnalysis::reportSimplexInnerClocksOfSet(int thread_id) {
    if (!analyse_simplex_clocks || thread_id >= static_cast<int>(simplex_clock_sets.size())) return;
    HgTimerClock clock;
    clock.timer_pointer = simplex_clock_sets[thread_id].timer_pointer_;
    clock.clock_ = simplex_clock_sets[thread_id].clock_;
    reportSimplexInnerClocks(clock, 1e-8);
}
