#pragma once
// The simplex instance: one per solver object, alive as long as it. It holds
// what the simplex method keeps between and during solves: a private copy of
// the LP (possibly scaled, possibly its dual), the simplex basis with its
// factorisation, the working costs, bounds and values, the edge weights, the
// status flags saying which of these are valid, counters, rays and the data
// saved by dualisation.
//
// Variables: column j < num_col is variable j; the logical of row i is
// variable num_col + i, with the unit column of row i and the negated row
// bounds (lower -row_upper[i], upper -row_lower[i]).
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_sparse_matrix.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/factor/hfactor.h"
#include "tarvos/factor/hvector.h"
#include "tarvos/factor/simplex_basis.h"
#include "tarvos/factor/simplex_nla.h"
#include "tarvos/model/hg_model_texts.h"
#include "tarvos/simplex/basis_hash_set.h"
#include "tarvos/simplex/simplex_analysis.h"

class HgCallback;
class HgInfo;
struct LpSolveContext;

// Magnitude of column values beyond which a feasible point is taken as out of
// reach when rounding keeps an infeasibility proof from being exact.
constexpr double kLargestProofValue = 1e12;

// Values of the option simplex_strategy.

enum SimplexStrategy : int {
    kSimplexStrategyMin = 0,
    kSimplexStrategyChoose = 0,
    kSimplexStrategyDual = 1,
    kSimplexStrategyDualPlain = 1,
    kSimplexStrategyDualTasks = 2,
    kSimplexStrategyDualMulti = 3,
    kSimplexStrategyPrimal = 4,
    kSimplexStrategyMax = 4,
    kSimplexStrategyNum
};

enum SimplexSolvePhase : int {
    kSolvePhaseMin = -3,
    kSolvePhaseError = -3,
    kSolvePhaseExit = -2,
    kSolvePhaseUnknown = -1,
    kSolvePhaseOptimal = 0,
    kSolvePhase1 = 1,
    kSolvePhase2 = 2,
    kSolvePhasePrimalInfeasibleCleanup = 3,
    kSolvePhaseOptimalCleanup = 4,
    kSolvePhaseTabooBasis = 5,
    kSolvePhaseMax = 5
};

// Values of the edge-weight options.
enum SimplexEdgeWeightStrategy : int {
    kSimplexEdgeWeightStrategyMin = -1,
    kSimplexEdgeWeightStrategyChoose = -1,
    kSimplexEdgeWeightStrategyDantzig = 0,
    kSimplexEdgeWeightStrategyDevex = 1,
    kSimplexEdgeWeightStrategySteepestEdge = 2,
    kSimplexEdgeWeightStrategyMax = 2
};

enum SimplexPriceStrategy : int {
    kSimplexPriceStrategyMin = 0,
    kSimplexPriceStrategyCol = 0,
    kSimplexPriceStrategyRow = 1,
    kSimplexPriceStrategyRowSwitch = 2,
    kSimplexPriceStrategyRowSwitchColSwitch = 3,
    kSimplexPriceStrategyMax = 3
};

enum SimplexUnscaledSolutionStrategy : int {
    kSimplexUnscaledSolutionStrategyMin = 0,
    kSimplexUnscaledSolutionStrategyNone = 0,
    kSimplexUnscaledSolutionStrategyRefine = 1,
    kSimplexUnscaledSolutionStrategyDirect = 2,
    kSimplexUnscaledSolutionStrategyMax = 2,
    kSimplexUnscaledSolutionStrategyNum
};

// Status from an infeasibility count: n < 0 none, n = 0 feasible, n > 0 infeasible.
inline int solutionStatusFromCount(int n) {
    return n < 0 ? kSolutionStatusNone : (n == 0 ? kSolutionStatusFeasible : kSolutionStatusInfeasible);
}

// Rebuild reasons shared by the primal and dual simplex.
enum RebuildReason : int {
    kRebuildReasonCleanup = -1,
    kRebuildReasonNo = 0,
    kRebuildReasonUpdateLimitReached = 1,
    kRebuildReasonSyntheticClockSaysInvert = 2,
    kRebuildReasonPossiblyOptimal = 3,
    kRebuildReasonPossiblyPhase1Feasible = 4,
    kRebuildReasonPossiblyPrimalUnbounded = 5,
    kRebuildReasonPossiblyDualUnbounded = 6,
    kRebuildReasonPossiblySingularBasis = 7,
    kRebuildReasonPrimalInfeasibleInPrimalSimplex = 8,
    kRebuildReasonChooseColumnFail = 9,
    kRebuildReasonCount
};
std::string rebuildReasonToString(int reason);

// Reasons of a bad basis change.
enum BadBasisChangeReason : int {
    kBadBasisChangeReasonAll = 0,
    kBadBasisChangeReasonSingular = 1,
    kBadBasisChangeReasonCycling = 2,
    kBadBasisChangeReasonFindWorseBasis = 3,
};

// Algorithm codes passed between the simplex parts.
constexpr int kSimplexAlgorithmPrimal = 1;
constexpr int kSimplexAlgorithmDual = 2;

// Largest number of column slices of the parallel dual simplex.
constexpr int kHgSlicedLimit = 8;

// Edge-weight floors and pivot tolerances shared by the simplex solvers.
constexpr double kMinDualSteepestEdgeWeight = 1e-4;
constexpr double kDualSteepestEdgeWeightRatioTolerance = 0.25;
constexpr double kNumericalTroubleTolerance = 1e-7;
// Relative residual of the basic duals (basicDualResidual) beyond which the
// factorisation they were computed with is not trusted at a rebuild that
// could skip refactorising: exact solves leave a few units of rounding.
constexpr double kBasicDualResidualTolerance = 1e-11;
// Relative residual of the rows at the basic values of an update
// (basicPrimalResidual) beyond which a rebuild that could declare an optimum
// without refactorising refactorises: the values the solve returns would
// leave the rows they should meet.
constexpr double kBasicPrimalResidualTolerance = 1e-11;
// The rounding of a row's terms that a miss of the rows by the basic values
// of a fresh factorisation may show, in units of the last place of the sum
// of their magnitudes (2^-53): a miss beyond it and the
// primal feasibility tolerance comes from the updates.
constexpr double kBasicPrimalResidualUnit = 1.1102230246251565e-16;  // 2^-53
constexpr double kBasicPrimalResidualRoundingUlps = 64;
// A basis found rank deficient one update after a regular factorisation is
// factorised again with the pivot tolerance divided by this, unless that
// falls below the smallest tolerance.
constexpr double kPivotToleranceReduction = 10;
constexpr double kSmallestPivotTolerance = 1e-12;

struct SimplexStatus {
    bool initialised_for_lp = false;
    bool is_dualised = false;
    bool is_permuted = false;   // spare flag
    bool initialised_for_solve = false;
    bool has_basis = false;
    bool has_ar_matrix = false;
    bool has_nla = false;
    bool has_dual_steepest_edge_weights = false;
    bool has_invert = false;
    bool has_fresh_invert = false;
    bool has_fresh_rebuild = false;
    bool has_dual_objective_value = false;
    bool has_primal_objective_value = false;
};

struct SimplexRayRecord {
    int index = -1;              // dual: row; primal: variable; -1 when none
    int sign = 0;
    std::vector<double> value;   // empty until the ray's values are computed
    void clear() {
        index = -1;
        sign = 0;
        value.clear();
    }
    SimplexRayRecord getCopy() const { return *this; }
};

struct BadBasisChange {
    bool taboo = false;
    int row_out = -1;
    int variable_out = -1;
    int variable_in = -1;
    int reason = 0;
    double save_value = 0;
};

struct SimplexHotStart {
    bool valid = false;
    HgRefactorInfo refactor_info;
    std::vector<std::int8_t> nonbasicMove_;
    void clear() {
        valid = false;
        refactor_info.clear();
        nonbasicMove_.clear();
    }
};

struct DualisationRecord {
    int primal_num_col = 0;
    int primal_num_row = 0;
    int primal_num_nz = 0;
    double primal_offset = 0;
    std::vector<double> primal_col_cost;
    std::vector<double> primal_col_lower;
    std::vector<double> primal_col_upper;
    std::vector<double> primal_row_lower;
    std::vector<double> primal_row_upper;
    std::vector<int> boxed_columns;
    std::vector<int> boxed_rows;
    void clear() {
        primal_col_cost.clear();
        primal_col_lower.clear();
        primal_col_upper.clear();
        primal_row_lower.clear();
        primal_row_upper.clear();
        boxed_columns.clear();
        boxed_rows.clear();
    }
};

// The working data of a simplex solve.
struct SimplexWorkData {
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    // Per variable (num_tot) unless said.
    std::vector<double> workCost_;
    std::vector<double> workDual_;
    std::vector<double> workShift_;
    std::vector<double> workLower_;
    std::vector<double> workUpper_;
    std::vector<double> workRange_;
    std::vector<double> workValue_;
    std::vector<double> workLowerShift_;
    std::vector<double> workUpperShift_;
    // Per row.
    std::vector<double> baseLower_;
    std::vector<double> baseUpper_;
    std::vector<double> baseValue_;

    // Random data.
    std::vector<double> totRandomValue_;
    std::vector<int> totPermutation_;
    std::vector<int> colPermutation_;
    std::vector<int> devexIndex_;

    // Parallel dual simplex only.
    std::vector<int> pami_cutoff_index_;
    std::vector<double> pami_cutoff_value_;
    double pami_cutoff = 0.95;

    // Backtracking.
    bool backtracking_ = false;
    bool valid_backtracking_basis_ = false;
    SimplexBasis backtracking_basis_;
    int backtracking_basis_costs_shifted_ = 0;
    int backtracking_basis_costs_perturbed_ = 0;
    int backtracking_basis_bounds_perturbed_ = 0;
    std::vector<double> backtracking_basis_workShift_;
    std::vector<double> backtracking_basis_edge_weight_;

    // Control values.
    int simplex_strategy = 0;
    int dual_edge_weight_strategy = 0;
    int price_strategy = 0;
    double dual_simplex_cost_perturbation_multiplier = 1.0;
    double primal_simplex_phase1_cost_perturbation_multiplier = 1.0;
    double primal_simplex_bound_perturbation_multiplier = 1.0;
    double factor_pivot_threshold = 0.1;
    int update_limit = 5000;
    int control_iteration_count0 = 0;
    double col_aq_density = 0;
    double row_ep_density = 0;
    double row_ap_density = 0;
    double row_DSE_density = 0;
    double col_steepest_edge_density = 0;
    double col_basic_feasibility_change_density = 0;
    double row_basic_feasibility_change_density = 0;
    double col_BFRT_density = 0;
    double primal_col_density = 0;
    double dual_col_density = 1.0;
    bool allow_dual_steepest_edge_to_devex_switch = false;
    double dual_steepest_edge_weight_log_error_threshold = 0;
    double costly_DSE_frequency = 0;
    int num_costly_DSE_iteration = 0;
    double costly_DSE_measure = 0;
    double average_log_low_DSE_weight_error = 0;
    double average_log_high_DSE_weight_error = 0;

    // Flags.
    bool store_squared_primal_infeasibility = false;
    bool allow_cost_shifting = true;
    bool allow_cost_perturbation = true;
    bool allow_bound_perturbation = true;
    bool costs_shifted = false;
    bool costs_perturbed = false;
    bool bounds_perturbed = false;
    // Set when a dual ratio test, nested clean-ups included, fails on excessive
    // dual values.
    bool excessive_values_failure = false;

    // Infeasibility records.
    int num_primal_infeasibilities = -1;
    double max_primal_infeasibility = kInf;
    double sum_primal_infeasibilities = kInf;
    int num_dual_infeasibilities = -1;
    double max_dual_infeasibility = kInf;
    double sum_dual_infeasibilities = kInf;

    // Iteration counts.
    int dual_phase1_iteration_count = 0;
    int dual_phase2_iteration_count = 0;
    int primal_phase1_iteration_count = 0;
    int primal_phase2_iteration_count = 0;
    int primal_bound_swap = 0;
    int iteration_count_snapshot = 0;
    int dual_phase1_iteration_count_snapshot = 0;
    int dual_phase2_iteration_count_snapshot = 0;
    int primal_phase1_iteration_count_snapshot = 0;
    int primal_phase2_iteration_count_snapshot = 0;
    int primal_bound_swap_snapshot = 0;

    // Concurrency.
    int min_concurrency = 1;
    int num_concurrency = 1;
    int max_concurrency = 8;

    int update_count = 0;
    double dual_objective_value = 0;
    double primal_objective_value = 0;
    double updated_dual_objective_value = 0;
    double updated_primal_objective_value = 0;
    int num_basic_logicals = 0;

    void clear();
    void invalidatePrimalInfeasibilityRecord() {
        num_primal_infeasibilities = -1;
        max_primal_infeasibility = kInf;
        sum_primal_infeasibilities = kInf;
    }
    void invalidateDualInfeasibilityRecord() {
        num_dual_infeasibilities = -1;
        max_dual_infeasibility = kInf;
        sum_dual_infeasibilities = kInf;
    }
};

// Records the iterations of each phase (initialise) or reports them since the record.
void reportSimplexPhaseIterations(const HgLogOptions& log_options, int iteration_count, SimplexWorkData& info,
                                  bool initialise = false);

// Copies the operation densities and the costly-DSE counts of a solve into
// the analysis' iteration record.
void copyDensitiesToAnalysis(const SimplexWorkData& info, SimplexAnalysis& analysis);
// Records why a solver rebuilds and, with output on, reports it: the rebuild
// line at a developer log level, the progress line otherwise.
void reportRebuildReason(int reason, const HgOptions& options, SimplexAnalysis& analysis);

// The column-wise matrix the partitioned row-wise matrix was last made from,
// bit for bit, and, once that matrix comes back, the same matrix row by row
// with the columns of each row ascending. The node LPs of a MIP change bounds
// but not the matrix: their row-wise matrix is then partitioned from this
// copy instead of being transposed again, in the same entry order.
struct RowwiseMatrixSource {
    bool recorded = false;
    int num_col = 0;
    int num_row = 0;
    std::vector<int> start, index;
    std::vector<double> value;
    HgSparseMatrix rowwise;     // valid when has_rowwise
    bool has_rowwise = false;
    // The last partition made from rowwise and the nonbasic flags of the
    // columns it was made for (valid when has_partitioned): a basis that
    // comes back (the start of every strong-branching child LP) finds its
    // partition here.
    HgSparseMatrix partitioned;
    std::vector<std::int8_t> partition_flags;
    bool has_partitioned = false;

    bool matches(const HgSparseMatrix& a) const;
    void record(const HgSparseMatrix& a);
    void clear();
};

class EkkSimplex {
public:
    EkkSimplex();

    // Engine pointers (not owned).
    HgCallback* callback_ = nullptr;
    HgOptions* options_ = nullptr;
    HgTimer* timer_ = nullptr;
    const std::atomic<bool>* stop_request_ = nullptr;  // the engine's stop request, read by checkBailout
    SimplexAnalysis analysis_;  // clocks, counters and iteration reports of the solves

    HgLp lp_;                                         // the LP solved: num_col_ columns, num_row_ rows
    std::string model_name_;                          // name of the model, for messages
    SimplexStatus status_;                            // what is valid: basis, factor, values, rebuild
    SimplexWorkData info_;                            // num_tot work bounds, costs, values and duals, and records
    HgModelStatus model_status_ = HgModelStatus::kNotset;  // outcome of the last solve
    SimplexBasis basis_;                              // the basis: num_row basic variables, num_tot flags and moves
    BasisHashSet visited_basis_;                      // hashes of the bases met, for cycling detection
    // The change detectBadBasisChange last judged and the basis hash after
    // it: applyBasisChange of that change from that hash takes it instead of
    // forming the two contributions again.
    struct JudgedBasisChange {
        bool valid = false;
        int variable_out = -1;
        int variable_in = -1;
        std::uint64_t hash_before = 0;
        std::uint64_t hash_after = 0;
    } judged_change_;
    HgRandomGenerator random_;                        // random values of perturbation and tie-breaking
    // Draws of the random vectors not made yet (deferRandomVectors): the
    // sizes at the time of each, and whether clearData emptied the vectors
    // after it.
    struct DeferredDraw {
        int num_col = 0;
        int num_tot = 0;
        bool cleared_after = false;
    };
    static constexpr int kMaxDeferredDraws = 4;
    DeferredDraw deferred_draws_[kMaxDeferredDraws];
    int num_deferred_draws_ = 0;
    void makeDeferredDraws();
    void drawRandomVectorsOfSize(int num_col, int num_tot);
    std::vector<double> dual_edge_weight_;            // num_row dual edge weights (DSE or Devex), by row
    std::vector<double> scattered_dual_edge_weight_;  // at least num_tot: scratch of the edge-weight and CHUZR work

    bool simplex_in_scaled_space_ = false;  // lp_ holds the scaled LP
    HgSparseMatrix ar_matrix_;              // row-wise copy of A, nonbasic columns first in each row (PRICE)
    RowwiseMatrixSource ar_source_;         // the matrix ar_matrix_ was last made from, and its row-wise copy
    HgSparseMatrix scaled_a_matrix_;        // A with the scale applied, when the factor needs a scaled copy
    SimplexNla simplex_nla_;                // the factor with scaling for FTRAN and BTRAN
    SimplexHotStart hot_start_;             // basis moves and pivot sequence for a later hot start

    double cost_scale_ = 1.0;                    // factor of the costs in the objective values
    double cost_perturbation_base_ = 0;          // base of the random cost perturbation
    double cost_perturbation_max_abs_cost_ = 0;  // largest absolute cost when the perturbation was set
    int iteration_count_ = 0;                    // simplex iterations of this instance
    int dual_simplex_cleanup_level_ = 0;         // phase 2 clean-ups so far, bounded by the option
    int dual_simplex_phase1_cleanup_level_ = 0;  // phase 1 clean-ups so far, bounded by the option

    int previous_iteration_cycling_detected = -2147483647;  // iteration of the last cycling detected
    bool reduced_pivot_tolerance_ = false;  // the factor's pivot tolerance is reduced for this solve
    double saved_pivot_tolerance_ = 0;      // the tolerance to restore when the solve ends

    bool solve_bailout_ = false;              // the solve stops (limit, stop request or error)
    bool called_return_from_solve_ = false;   // the solve's results were already returned
    int exit_algorithm_ = 0;                  // algorithm that finished the solve (kSimplexAlgorithm...)
    int return_primal_solution_status_ = 0;   // kSolutionStatus... of the returned primal values
    int return_dual_solution_status_ = 0;     // kSolutionStatus... of the returned duals

    std::vector<int> proof_index_;     // columns of y^T A in the dual infeasibility proof, 0-based
    std::vector<double> proof_value_;  // their values, paired with proof_index_

    SimplexRayRecord dual_ray_record_;    // row and sign of a dual ray (proves primal infeasibility)
    SimplexRayRecord primal_ray_record_;  // variable and sign of a primal ray (proves unboundedness)
    // Row multipliers y, one per row of lp_, with which the primal simplex
    // proved lp_ infeasible at the end of its phase 1 (y^T A x over the column
    // bounds cannot reach y^T r over the row bounds); empty when there is none.
    std::vector<double> infeasibility_proof_multiplier_;

    DualisationRecord dualisation_;  // how lp_ was dualised, for undualize

    double last_relative_dse_weight_error_ = 0;  // relative error of the last DSE weight checked
    double build_synthetic_tick_ = 0;            // work estimate of the last factor build
    double total_synthetic_tick_ = 0;            // work of the solves since that build
    int debug_solve_call_num_ = 0;               // solve calls, for developer reports
    int debug_initial_build_synthetic_tick_ = 0; // work of the first build of the solve, for developer reports
    bool debug_solve_report_ = false;            // developer report of this solve
    bool debug_iteration_report_ = false;        // developer report of each iteration
    bool debug_basis_report_ = false;            // developer report of the basis
    bool time_report_ = false;                   // report the inner clocks after the solve
    double debug_max_relative_dual_steepest_edge_weight_error = 0;  // largest relative DSE weight error met

    std::vector<BadBasisChange> bad_basis_change_;  // basis changes found bad, taboo while flagged

    // Work vectors of the value and dual computations, kept between calls.
    HVector primal_col_work_;
    HVector dual_col_work_;
    HVector dual_row_work_;
    // The inputs and results of the last dual values computed within the
    // current solve: a computation from the same basis, factor, costs and
    // shifts, with the duals as that one left them, takes them as they are
    // (the solve's set-up, the dual simplex's start and its first rebuild
    // compute them from the same data).
    struct DualValuesMemo {
        bool valid = false;
        bool btran_done = false;      // the basic costs were not all zero
        int btran_count = 0;          // nonzeros of the BTRAN result
        std::uint64_t factor_generation = 0;
        std::vector<int> basic_index;
        std::vector<double> cost;     // workCost_ + workShift_, as summed
        std::vector<double> dual;
    };
    DualValuesMemo dual_values_memo_;
    // The same for the basic primal values: the nonbasic values and flags,
    // the basis and factor they were computed from and the values left.
    struct PrimalValuesMemo {
        bool valid = false;
        int ftran_count = -1;         // nonzeros of the FTRAN result, -1 without one
        std::uint64_t factor_generation = 0;
        std::vector<int> basic_index;
        std::vector<std::int8_t> nonbasic_flag;
        std::vector<double> value;    // workValue_
        std::vector<double> base_value;
    };
    PrimalValuesMemo primal_values_memo_;
    bool primalValuesRepeat() const;
    void recordPrimalValues(int ftran_count);
    bool dual_values_memo_on_ = false;  // between the set-up of a solve and its return
    bool dualValuesRepeat() const;
    void recordDualValues(bool btran_done, int btran_count);
    void dropDualValuesMemo() {
        dual_values_memo_.valid = false;
        primal_values_memo_.valid = false;
    }
    // Work data of the random solve-error check, kept between calls.
    HVector solve_error_ftran_;
    HVector solve_error_btran_;
    std::vector<int> solve_error_row_;
    std::vector<double> solve_error_value_;
    std::vector<double> solve_error_by_variable_;
    std::vector<std::int8_t> solve_error_marked_;
    std::vector<double> primal_residual_value_;      // basicPrimalResidual: values by variable
    std::vector<double> primal_residual_row_;        // ... the row residuals
    std::vector<double> primal_residual_magnitude_;  // ... the sums of the magnitudes of the row terms
    // Size a kept work vector for dimension n (allocating only when the dimension changes) and clear it.
    static void prepareWork(HVector& v, int n) {
        if (v.size != n || static_cast<int>(v.array.size()) != n) v.setup(n);
        else v.clear();
    }

    // Statistics of the last solve.
    bool solve_stats_valid_ = false;
    int solve_stats_iteration_count = 0;
    int solve_stats_num_invert = 0;
    int solve_stats_last_invert_num_el = 0;
    int solve_stats_last_factored_basis_num_el = 0;
    double solve_stats_col_aq_density = 0;
    double solve_stats_row_ep_density = 0;
    double solve_stats_row_ap_density = 0;
    double solve_stats_row_DSE_density = 0;

    // Lifecycle.
    void clearData();
    // Detailed timing around a solve: -1 saves analysis_level, 0 switches the
    // simplex clock analysis on, any other mode restores the saved level and
    // prints the inner clocks (with the phase iterations when they printed).
    void reportInnerClocks(int mode);
    void clearStatus();
    void invalidateBasisStatus();
    // Drops objective values and the fresh-rebuild mark after a cost or bound change.
    void dropObjectiveKnowledge() {
        status_.has_fresh_rebuild = false;
        status_.has_dual_objective_value = false;
        status_.has_primal_objective_value = false;
    }
    void clearRayRecords() {
        dual_ray_record_.clear();
        primal_ray_record_.clear();
        infeasibility_proof_multiplier_.clear();
    }
    void clearSolveStats();
    void moveLpAndInitialise(LpSolveContext& context);
    // Makes ar_matrix_ the row-wise copy of lp_'s matrix partitioned by the
    // nonbasic flags (as createRowwisePartitioned makes it) and marks it valid.
    void setUpRowwiseMatrix();
    void setNlaPointers(const HgLp& lp);
    HgStatus setBasis(const HgBasis& basis);
    HgSolution getSolution();
    // getSolution into a record whose arrays are reused.
    void getSolution(HgSolution& solution);
    int numTot() const { return lp_.num_col_ + lp_.num_row_; }

    // Solve driver and dualisation.
    HgStatus solve(bool force_phase2 = false);
    HgStatus dualize();
    HgStatus undualize();

    // Basis and factorisation management.
    void setBasis();
    HgStatus initialiseSimplexLpBasisAndFactor(bool only_from_known_basis = false);
    void handleRankDeficiency();
    int computeFactor();
    bool getNonsingularInverse(int solve_phase = 0);
    int refactorWithSmallerPivotTolerance(const std::vector<int>& basic_index);
    void restorePivotTolerance();
    void saveBacktrackingBasis();
    void storeBacktrackingBasis(const std::vector<int>& basic_index);
    bool restoreBacktrackingBasis();
    void putBacktrackingBasis() { saveBacktrackingBasis(); }
    void applyBasisChange(int variable_in, int row_out, int move_out);
    bool detectBadBasisChange(int algorithm, int variable_in, int row_out, int rebuild_reason);
    int recordBadBasisChange(int row_out, int variable_out, int variable_in, int reason);
    void clearBadBasisChangeTabooFlag();
    bool tabooBadBasisChange() const;
    bool checkPivotNumerics(const char* message, double& numerical_trouble_measure,
                            double alpha_from_col, double alpha_from_row, double numerical_trouble_tolerance);
    DebugCheckResult updateFactor(HVector* column, HVector* row_ep, int* iRow, int* hint);
    bool hasSlackBasis() const;
    HgBasis toHgBasis(const HgLp& lp) const;
    // toHgBasis into a record whose arrays are reused.
    void toHgBasis(const HgLp& lp, HgBasis& basis) const;
    void scatterDualEdgeWeights();
    void gatherDualEdgeWeights();
    static std::uint64_t basisHashContribution(int variable);
    static void addToBasisHash(std::uint64_t& hash, int variable);
    static void removeFromBasisHash(std::uint64_t& hash, int variable);
    void updateVisitedBasisHash() { visited_basis_.insert(basis_.hash); }
    // Cycling is judged within one run of one algorithm: a run that follows
    // another in the same solve (the primal simplex settling or cleaning up
    // after the dual, or the reverse) forgets the bases the other one visited,
    // which it may pass through again without cycling.
    void restartCyclingMemory() {
        visited_basis_.clear();
        visited_basis_.insert(basis_.hash);
        previous_iteration_cycling_detected = -2147483647;
    }
    // Move of a nonbasic variable from its bounds (rule of the logical basis).
    static std::int8_t moveFromBounds(double lower, double upper);

    // Costs, bounds, values and infeasibilities.
    void allocateWorkArrays();
    void initialiseCosts(int algorithm, int solve_phase, bool perturb = false);
    void initialiseBounds(int algorithm, int solve_phase, bool perturb = false);
    void setNonbasicValuesAndMoves();
    void computePrimalValues();
    void computeDualValues();
    void computePrimalObjectiveValue();
    void computeDualObjectiveValue(int solve_phase = kSolvePhase2);
    void computePrimalInfeasibilities();
    void computeDualInfeasibilities();
    void computeLpDualInfeasibilities();
    bool checkBailout();
    HgStatus finishSolve(HgStatus return_status);
    void invalidatePrimalInfeasibilityRecord() { info_.invalidatePrimalInfeasibilityRecord(); }
    void invalidateDualInfeasibilityRecord() { info_.invalidateDualInfeasibilityRecord(); }

    // Dual edge weights.
    void computeDualSteepestEdgeWeights(bool report = false);
    double computeDualSteepestEdgeWeight(int row, HVector& work);
    void updateDualSteepestEdgeWeights(int row_out, int variable_in, const HVector* column,
                                       double new_pivotal_edge_weight, double Kai, const double* dse);
    void updateDualDevexWeights(const HVector* column, double new_pivotal_edge_weight);
    bool considerDseToDevexSwitch();

    // Consistency checks.
    DebugCheckResult debugSimplex(const char* message, int algorithm, int phase, bool initialise = false);
    void reportPivotNumerics(const char* message, double measure, double alpha_from_col,
                             double alpha_from_row, double tolerance, bool reinvert);
    DebugCheckResult UpdatedDual(double updated_dual, double computed_dual) const;
    DebugCheckResult debugRetainedDataOk(const HgLp& lp);
    DebugCheckResult checkBasisStructure() const;
    DebugCheckResult checkNonbasicMovesAgainstLp(const HgLp* lp = nullptr) const;
    DebugCheckResult debugCheckInvert(const std::string& message, int alternative_debug_level = -1) const;
    // The same check for a literal label: the level is tested before any
    // string is built, so a run without costly checks allocates nothing.
    DebugCheckResult debugCheckInvert(const char* message, int alternative_debug_level = -1) const;
    DebugCheckResult checkReadyToSolve(int algorithm, int phase);
    bool checkWorkArrays(int algorithm, int phase) const;
    bool checkNonbasicVariable(int variable) const;
    DebugCheckResult NonbasicFreeColumnData(int num_free_col, HSet nonbasic_free_col_set) const;
    DebugCheckResult debugDseWeightsCheck(const char* message);
    DebugCheckResult debugDualSteepestEdgeWeights();

    // Ranging support.
    void unscaleSimplex(const HgLp& lp);

    // Solves, pricing and the infeasibility proof.
    void ftranPivotColumn(int variable, HVector& column);
    // One step of iterative refinement of column = B^{-1} a_variable, as
    // ftranPivotColumn left it: the residual is formed in double-double
    void refinePivotColumn(int variable, HVector& column);
    void btranUnitRow(int row, HVector& row_ep);
    void btranFullVector(HVector& buffer);
    void priceTableauRow(bool quad_precision, const HVector& row_ep, HVector& row_ap);
    double randomSolveError();
    // Whether a rebuild for `reason`, with updates since the last
    // factorisation, refactorises: always, unless unnecessary refactorisations
    // are skipped and the reason allows it, when a random solve's error above
    // the tolerance decides, or, while the duals are those of the last
    // rebuild, their residual on the basic variables.
    bool rebuildRefactorNeeded(int reason);
    // The largest |workDual_| of a basic variable, relative to the larger of 1
    // and the sum of the magnitudes of the terms c_j and a_ij y_i it is made
    // of: computed afresh, a basic dual is the residual of the BTRAN of the
    // basic costs (0 with exact solves), over every basic column.
    double basicDualResidual() const;
    // the largest relative miss; absolute_excess (when given): the largest
    // absolute miss beyond kBasicPrimalResidualRoundingUlps of the row's terms
    double basicPrimalResidual(double* absolute_excess = nullptr);
    bool proofOfPrimalInfeasibility();
    bool proofOfPrimalInfeasibility(HVector& row_ep, int move_out);
    // The same for the dual ray of a leaving row, refined first; then
    // residuals beyond rounding on columns without the needed bound spoil it
    bool proofOfPrimalInfeasibilityByRow(int row_out, HVector& row_ep, int move_out);
    std::vector<double> refined_ray_;  // the multipliers of the last such proof
    // dual_ray_record_.value := refined_ray_ unless the LP held is scaled
    void recordRefinedDualRay();
    // After primalInfeasibilityProofGap on multipliers refined against the
    // basis: whether what y^T A leaves on the columns without the bound the
    // proof needs lets the proof stand. A residual beyond the rounding of
    // its terms (1e-12 of sum |y_i a_ij|) spoils it; one within rounding on a
    // basic column is the rounding of a zero (the multipliers solve a system
    // in the basic columns) and is passed over; the sum of the rest must be
    // at most small_matrix_value and not close the gap before |x| reaches
    // kLargestProofValue.
    bool proofResidualsHold(const HVector& multiplier, double gap) const;
    // The proof's gap (least y^T r over the row bounds less the largest
    // y^T A x over the finite column bounds) and, in infinity_sum, the sum of
    // |(y^T A)_j| over the columns whose needed bound is infinite. Refined
    // multipliers keep their small entries (keep_small): dropped, they leave
    // residuals of their own on the columns whose terms they cancel.
    double primalInfeasibilityProofGap(HVector& row_ep, int move_out, double& infinity_sum,
                                       bool keep_small = false);
    // entries below 1e-14 are dropped unless keep_tiny
    void refineUnitBtran(int row, HVector& row_ep, bool keep_tiny = false);
    void computeUnitBtranResidual(int row, const HVector& row_ep, HVector& residual, double& residual_norm);
    // One step of iterative refinement of y solving B^T y = rhs (rhs by basis
    // position), as btranFullVector left it
    void refineFullBtran(const std::vector<double>& rhs, HVector& y);
    // accumulator[i] += b_i^T y over the basic columns b_i, in double-double
    void accumulateBasisTransposeProduct(const HVector& y, std::vector<HgDoubleDouble>& accumulator) const;
    static void packResidual(const std::vector<HgDoubleDouble>& accumulator, HVector& residual, double& residual_norm);
    // Solves B^T z = r (transpose) or B z = r in place for r scaled by the
    // returned power of two
    double solveScaledResidual(HVector& residual, double residual_norm, bool transpose);
    // The same for the residual held in double-double; false when it is zero
    bool solveResidual(const std::vector<HgDoubleDouble>& accumulator, bool transpose, HVector& correction,
                       double& scale);
    // Index tidy after a factor solve: rebuild the list when it became invalid or long.
    static void tidyIndex(HVector& v, bool was_listed);

    // Solve set-up and return.
    bool setUpForSolve();
    void chooseStrategyAndConcurrency(const HgOptions& options, SimplexWorkData& info);
    void drawRandomVectors();
    // drawRandomVectors put off until the vectors or the generator are first
    // read: ensureRandomVectors makes the put-off draws, in their order and
    // with the sizes of their time, so every reader sees what the draws made
    // at once would have left. A solve that ends at its set-up never pays.
    void deferRandomVectors();
    // The row-wise matrix partitioned by the basis, built if not held.
    void ensureRowwiseMatrix();
    void ensureRandomVectors() {
        if (num_deferred_draws_ > 0) makeDeferredDraws();
    }
    // The solve's density estimates, DSE cost measures and devex-switch
    // controls back at their starting values.
    void resetSolveControls(const HgOptions& options);
    HgStatus returnFromSolve(HgStatus return_status);

    // Timer helpers of the solving thread.
    void timerStart(int clock) { analysis_.simplexTimerStart(clock); }
    void timerStop(int clock) { analysis_.simplexTimerStop(clock); }
};

// The references handed to one LP solve.
struct LpSolveContext {
    HgLp& lp_;
    HgBasis& basis_;
    HgSolution& solution_;
    HgInfo& info_;
    EkkSimplex& ekk_instance_;
    HgCallback& callback_;
    HgOptions& options_;
    HgTimer& timer_;
    HgModelStatus model_status_ = HgModelStatus::kNotset;

    LpSolveContext(HgLp& lp, HgBasis& basis, HgSolution& solution, HgInfo& info, EkkSimplex& ekk,
                   HgCallback& callback, HgOptions& options, HgTimer& timer)
        : lp_(lp), basis_(basis), solution_(solution), info_(info), ekk_instance_(ekk), callback_(callback),
          options_(options), timer_(timer) {}
};
