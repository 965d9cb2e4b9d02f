#pragma once
// The instrument panel of the simplex solver: its named clocks and those of
// the basis factorisation, statistics gathered while iterating (operation
// densities, step and pivot distributions, an iteration trace, counts by
// rebuild reason and pricing scheme), the developer's rebuild and iteration
// lines, the user's progress line, the end-of-solve summary and the factor
// clock reports. Clocks, records and the summary follow the bits of the
// option analysis_level.
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/factor/hfactor.h"
#include "tarvos/model/hg_lp_reports.h"

// Kinds of linear-algebra operation whose result densities are recorded.
enum SimplexNlaOperation : int {
    kSimplexNlaNull = -1,
    kSimplexNlaBtranFull = 0,
    kSimplexNlaPriceFull,
    kSimplexNlaBtranBasicFeasibilityChange,
    kSimplexNlaPriceBasicFeasibilityChange,
    kSimplexNlaBtranEp,
    kSimplexNlaPriceAp,
    kSimplexNlaFtran,
    kSimplexNlaFtranBfrt,
    kSimplexNlaFtranDse,
    kSimplexNlaBtranPse,
    kNumSimplexNlaOperation
};

// Slots of the simplex clocks (names in defineSimplexClocks).
enum SimplexClock : int {
    SimplexTotalClock = 0,
    SimplexIzDseWtClock,
    SimplexDualPhase1Clock,
    SimplexDualPhase2Clock,
    SimplexPrimalPhase1Clock,
    SimplexPrimalPhase2Clock,
    Group1Clock,
    IterateClock,
    RebuildClock,
    PrimalRebuildClock,
    IterateChuzrClock,
    IterateChuzcClock,
    IterateFtranClock,
    IterateVerifyClock,
    IterateDualClock,
    IteratePrimalClock,
    IterateDevexIzClock,
    IteratePivotsClock,
    initialiseSimplexLpBasisAndFactorClock,
    ScaleClock,
    CrashClock,
    BasisConditionClock,
    matrixSetupClock,
    setNonbasicMoveClock,
    allocateSimplexArraysClock,
    initialiseSimplexCostBoundsClock,
    DseIzClock,
    InvertClock,
    PermWtClock,
    ComputeDualClock,
    CorrectDualClock,
    CollectPrIfsClock,
    ComputePrIfsClock,
    ComputeDuIfsClock,
    ComputePrimalClock,
    ComputeDuObjClock,
    ComputePrObjClock,
    ReportRebuildClock,
    ChuzrDualClock,
    Chuzr1Clock,
    Chuzr2Clock,
    ChuzcPrimalClock,
    ChuzcHyperInitialiselClock,
    ChuzcHyperBasicFeasibilityChangeClock,
    ChuzcHyperDualClock,
    ChuzcHyperClock,
    Chuzc0Clock,
    PriceChuzc1Clock,
    Chuzc1Clock,
    Chuzc2Clock,
    Chuzc3Clock,
    Chuzc4Clock,
    Chuzc4a0Clock,
    Chuzc4a1Clock,
    Chuzc4bClock,
    Chuzc4cClock,
    Chuzc4dClock,
    Chuzc4eClock,
    Chuzc5Clock,
    DevexWtClock,
    BtranClock,
    BtranBasicFeasibilityChangeClock,
    BtranFullClock,
    PriceClock,
    PriceBasicFeasibilityChangeClock,
    PriceFullClock,
    FtranClock,
    FtranDseClock,
    BtranPseClock,
    FtranMixParClock,
    FtranMixFinalClock,
    FtranBfrtClock,
    UpdateRowClock,
    UpdateDualClock,
    UpdateDualBasicFeasibilityChangeClock,
    UpdatePrimalClock,
    DevexIzClock,
    DevexUpdateWeightClock,
    DseUpdateWeightClock,
    UpdatePivotsClock,
    UpdateFactorClock,
    UpdateMatrixClock,
    UpdateRowEpClock,
    SimplexNumClock
};

// Edge weight mode a simplex solver runs in.
enum class EdgeWeightMode : int { kDantzig = 0, kDevex = 1, kSteepestEdge = 2, kCount };

// Define the 83 simplex (39 factor) clocks in the record's timer, slot by slot.
void defineSimplexClocks(TimerClocks& clocks);
void defineFactorClocks(TimerClocks& clocks);

// Record of one kind of linear-algebra operation.
struct HgSimplexNlaOperationRecord {
    std::string name;
    double hyper_rhs_threshold = 0;     // largest rhs density of a hyper-sparse operation
    double hyper_result_threshold = 0;  // largest expected result density of one
    int dimension = 0;
    int num_call = 0;
    int num_hyper_op = 0;
    int num_hyper_result = 0;
    double sum_log10_density = 0;
    HgValueDistribution density_distribution;
};

// One record of the iteration trace.
struct HgIterationRecord {
    double time = 0;
    double multi_fraction = 0;
    double row_ep_density = 0;
    double row_ap_density = 0;
    double col_aq_density = 0;
    double row_DSE_density = 0;
    double costly_DSE_measure = 0;
    double col_steepest_edge_density = 0;
    int iteration = 0;
    int simplex_strategy = 0;
    int edge_weight_mode = 0;
};

// Scatter record of a transformation stage (initialised only).
struct HgScatterData {
    int max_num_point = 20;
    int num_point = -1;
    int last_point = -1;
    std::vector<double> value0;
    std::vector<double> value1;
    bool have_regression_coeff = false;
    double linear_coeff0 = 0, linear_coeff1 = 0, linear_regression_error = 0;
    double log_coeff0 = 0, log_coeff1 = 0, log_regression_error = 0;
    int num_error_comparison = 0;
    int num_awful_linear = 0, num_awful_log = 0, num_bad_linear = 0, num_bad_log = 0;
    int num_fair_linear = 0, num_fair_log = 0, num_better_linear = 0, num_better_log = 0;
};

struct TranStageAnalysis {
    std::string name_;
    HgScatterData rhs_density_;
    int num_decision_ = 0;
    int num_wrong_original_sparse_decision_ = 0;
    int num_wrong_original_hyper_decision_ = 0;
    int num_wrong_new_sparse_decision_ = 0;
    int num_wrong_new_hyper_decision_ = 0;
};

class SimplexAnalysis {
public:
    // Configuration.
    HgTimer* timer_ = nullptr;
    std::vector<TimerClocks> simplex_clock_sets;  // one per worker thread
    std::vector<TimerClocks> factor_clock_sets;
    TimerClocks* factor_clock_set = nullptr;      // the first factor clock set, or none

    int num_row = 0;
    int num_col = 0;
    int num_tot = 0;
    std::string model_name_;
    std::string lp_name_;
    // The log options of the option set the last initialise was given, not a
    // copy: a copy would hold the user callback, and the Python callable and its
    // user data with it, until the next solve, after the user had cleared it.
    const HgLogOptions* log_options_source = nullptr;
    const HgLogOptions& logOptions() const {
        static const HgLogOptions none;
        return log_options_source ? *log_options_source : none;
    }
    bool timeless_log = false;
    bool analyse_lp = false;
    bool analyse_summary = false;
    bool analyse_runtime = false;
    bool analyse_simplex_clocks = false;
    bool analyse_invert = false;
    bool analyse_factor_clocks = false;
    bool analyse_simplex = false;

    // Values of the current iteration.
    int simplex_strategy = 0;
    int edge_weight_mode = 0;
    int solve_phase = 0;
    int simplex_iteration_count = 0;
    int row_out = -1;
    int variable_out = -1;
    int variable_in = -1;
    int rebuild_reason = 0;
    std::string rebuild_reason_string;
    double objective_value = 0;
    double primal_delta = 0;
    double primal_step = 0;
    double dual_step = 0;
    double pivot_value_from_column = 0;
    double pivot_value_from_row = 0;
    double factor_pivot_threshold = 0;
    double numerical_trouble = -1;
    double edge_weight_error = 0;
    int num_primal_infeasibility = 0;
    int num_dual_infeasibility = 0;
    double sum_primal_infeasibility = 0;
    double sum_dual_infeasibility = 0;
    double col_aq_density = 0;
    double row_ep_density = 0;
    double row_ap_density = 0;
    double row_DSE_density = 0;
    double col_steepest_edge_density = 0;
    double col_basic_feasibility_change_density = 0;
    double row_basic_feasibility_change_density = 0;
    double col_BFRT_density = 0;
    double primal_col_density = 0;
    double dual_col_density = 0;
    double costly_DSE_measure = 0;
    int min_concurrency = 0;
    int num_concurrency = 0;
    int max_concurrency = 0;
    int multi_chosen = 0;
    int multi_finished = 0;
    int num_major_iteration = 0;

    // Counters kept by the simplex code.
    int num_costly_DSE_iteration = 0;
    int num_devex_framework = 0;
    int num_col_price = 0;
    int num_row_price = 0;
    int num_row_price_with_switch = 0;
    int num_primal_cycling_detections = 0;
    int num_dual_cycling_detections = 0;
    int num_quad_chuzc = 0;
    int num_heap_chuzc = 0;
    double sum_quad_chuzc_size = 0;
    double sum_heap_chuzc_size = 0;
    int max_quad_chuzc_size = 0;
    int max_heap_chuzc_size = 0;
    int num_improve_choose_column_row_call = -1;
    int num_remove_pivot_from_pack = 0;
    int num_correct_dual_primal_flip = 0;
    double max_correct_dual_primal_flip = 0;
    double min_correct_dual_primal_flip_dual_infeasibility = std::numeric_limits<double>::infinity();
    int num_correct_dual_cost_shift = 0;
    double max_correct_dual_cost_shift = 0;
    double max_correct_dual_cost_shift_dual_infeasibility = 0;
    int num_single_cost_shift = 0;
    double max_single_cost_shift = 0;
    double sum_single_cost_shift = 0;

    // Factorisation statistics (kept when analyse_invert is set).
    int num_invert = 0;
    int num_kernel = 0;
    int num_major_kernel = 0;
    double max_kernel_dim = 0;
    double sum_kernel_dim = 0;
    double running_average_kernel_dim = 0;
    double sum_invert_fill_factor = 0;
    double sum_kernel_fill_factor = 0;
    double sum_major_kernel_fill_factor = 0;
    double running_average_invert_fill_factor = 1;
    double running_average_kernel_fill_factor = 1;
    double running_average_major_kernel_fill_factor = 1;

    // Counters of this record.
    static constexpr int kNumRebuildReasonCount = 12;
    std::vector<int> rebuild_reason_count = std::vector<int>(kNumRebuildReasonCount, 0);
    std::vector<int> num_iteration_by_edge_weight_mode = std::vector<int>(3, 0);
    int previous_iteration_count = 0;
    int analysis_iteration_start = 0;
    double average_concurrency = -1;
    double average_fraction_of_possible_minor_iterations = -1;
    int sum_multi_chosen = 0;
    int sum_multi_finished = 0;

    std::vector<HgSimplexNlaOperationRecord> simplex_nla_operation_record;

    HgValueDistribution primal_step_distribution;
    HgValueDistribution dual_step_distribution;
    HgValueDistribution simplex_pivot_distribution;
    HgValueDistribution numerical_trouble_distribution;
    HgValueDistribution factor_pivot_threshold_distribution;
    HgValueDistribution edge_weight_error_distribution;
    HgValueDistribution cost_perturbation1_distribution;
    HgValueDistribution cost_perturbation2_distribution;
    HgValueDistribution before_ftran_upper_sparse_density;
    HgValueDistribution ftran_upper_sparse_density;
    HgValueDistribution before_ftran_upper_hyper_density;
    HgValueDistribution ftran_upper_hyper_density;
    HgValueDistribution cleanup_dual_change_distribution;
    HgValueDistribution cleanup_primal_change_distribution;
    HgValueDistribution cleanup_dual_step_distribution;
    HgValueDistribution cleanup_primal_step_distribution;

    static constexpr int kAnIterTraceMaxNumRec = 20;
    std::vector<HgIterationRecord> iteration_trace = std::vector<HgIterationRecord>(kAnIterTraceMaxNumRec + 1);
    int trace_last_record = 0;
    int trace_step = 1;

    // Steepest-edge weight checks.
    int num_dual_steepest_edge_weight_check = 0;
    int num_dual_steepest_edge_weight_reject = 0;
    double average_frequency_low_dual_steepest_edge_weight = 0;
    double average_frequency_high_dual_steepest_edge_weight = 0;
    double average_log_low_dual_steepest_edge_weight_error = 0;
    double average_log_high_dual_steepest_edge_weight_error = 0;
    double max_average_frequency_low_dual_steepest_edge_weight = 0;
    double max_average_frequency_high_dual_steepest_edge_weight = 0;
    double max_sum_average_frequency_extreme_dual_steepest_edge_weight = 0;
    double max_average_log_low_dual_steepest_edge_weight_error = 0;
    double max_average_log_high_dual_steepest_edge_weight_error = 0;
    double max_sum_average_log_extreme_dual_steepest_edge_weight_error = 0;

    // Report state.
    int num_rebuild_report_since_header = -1;
    int num_iteration_report_since_header = -1;
    double progress_time = 0;
    double last_progress_report_time = -std::numeric_limits<double>::infinity();
    double progress_report_interval = 5.0;

    // Transformation stages (initialised only).
    std::vector<TranStageAnalysis> tran_stage;
    std::vector<double> original_start_density_tolerance;
    std::vector<double> new_start_density_tolerance;
    std::vector<double> historical_density_tolerance;
    std::vector<double> predicted_density_tolerance;

    // LP dual infeasibilities against the LP's own bounds (filled by the instance).
    int num_lp_dual_infeasibility = 0;
    double max_lp_dual_infeasibility = 0;
    double sum_lp_dual_infeasibility = 0;

    // Cost shifts of the current solve (reset with the working costs).
    int num_cost_shift = 0;

    void initialise(const std::string& lp_name, const HgLp& lp, const HgOptions& options,
                    int simplex_iteration_count_);
    void createSimplexClockSets(const HgOptions& options);
    void createFactorClockSets(const HgOptions& options);

    // Clocks of the solving thread (set 0); nothing when simplex clocks are off.
    void simplexTimerStart(int clock, int thread_id = 0);
    void simplexTimerStop(int clock, int thread_id = 0);
    bool simplexTimerRunning(int clock, int thread_id = 0) const;
    int simplexTimerNumCall(int clock, int thread_id = 0) const;
    double simplexTimerRead(int clock, int thread_id = 0) const;
    // Factor clocks of a worker thread, or none when factor clocks are off.
    TimerClocks* getThreadFactorTimerClockPointer();

    void recordOperationStart(int operation, int rhs_count, double expected_density);
    void recordOperationDensity(int operation, int result_count);
    void recordIteration();
    void recordDseWeightError(double computed_edge_weight, double updated_edge_weight);
    void recordInvert(const HFactor& factor);
    static void recordValue(HgValueDistribution& distribution, double value);

    void reportRebuild(bool header);
    void reportIteration(bool header);
    // The iteration report as the simplex loops write it: a header first when
    // none was written yet or 50 data lines followed the last one, then the
    // data line.
    void reportIterationLine();
    void reportProgress(bool header, bool force);
    void reportSummary();
    void reportInvertLine() const;
    void reportFactorTimer();
    void reportFactorClocksLevel0(TimerClocks& clocks);
    void reportFactorClocksLevel1(TimerClocks& clocks);
    void reportFactorClocksLevel2(TimerClocks& clocks);
    void reportFactorClockGroup(const char* name, TimerClocks& clocks, const std::vector<int>& slots);
    void reportSimplexInnerClocksOfSet(int thread_id = 0);

private:
    void addIterationRecord();
    void reportPhase(bool header);
    void reportIterationObjective(bool header);
    void reportInfeasibility(bool header);
    void reportConcurrency(bool header);
    void reportMulti(bool header);
    void reportDensity(bool header);
    void reportPivots(bool header);
    static void reportDensityField(std::stringstream& line, double density);
    std::stringstream line_;
};

// Runs one simplex clock for the length of a scope: simplexTimerStart when
// made, simplexTimerStop when it ends (also on an early return).
class SimplexClockScope {
public:
    SimplexClockScope(SimplexAnalysis& analysis, int clock, int thread_id = 0)
        : analysis_(analysis), clock_(clock), thread_id_(thread_id) {
        analysis_.simplexTimerStart(clock_, thread_id_);
    }
    ~SimplexClockScope() { analysis_.simplexTimerStop(clock_, thread_id_); }
    SimplexClockScope(const SimplexClockScope&) = delete;
    SimplexClockScope& operator=(const SimplexClockScope&) = delete;

private:
    SimplexAnalysis& analysis_;
    int clock_;
    int thread_id_;
};
