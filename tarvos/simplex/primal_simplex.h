#pragma once
// The primal simplex method on one simplex instance: phase 1 on a randomised
// sum of bound violations, phase 2 on the working costs, bound shifting to
// keep the basic values feasible, Dantzig, Devex or steepest-edge pricing,
// bound flips, cycling and taboo checks, and the dual clean-up of primal
// infeasibilities left when the shifts are removed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_vector.h"
#include "tarvos/factor/hvector.h"
#include "tarvos/factor/simplex_nla.h"
#include "tarvos/simplex/simplex_analysis.h"

class EkkSimplex;
class HgLp;

// Always shift a violated bound at once (the only correction strategy).
constexpr int kSimplexPrimalCorrectionStrategyAlways = 2;

class PrimalSimplex {
public:
    explicit PrimalSimplex(EkkSimplex& simplex);
    HgStatus solve(bool pass_force_phase2 = false);

    // Edge weights.
    void initialiseDevexFramework();
    void updateDevexWeights();
    void computePrimalSteepestEdgeWeights();
    double computePrimalSteepestEdgeWeight(int variable, HVector& work);
    void updatePrimalSteepestEdgeWeights();
    DebugCheckResult debugPrimalSteepestEdgeWeights(const std::string& message);
    void updateDualSteepestEdgeWeights();
    void btranPse(HVector& vector);
    void ftranDse(HVector& vector);

    EkkSimplex& ekk_instance;
    SimplexAnalysis* analysis = nullptr;
    int num_col = 0;
    int num_row = 0;
    int num_tot = 0;
    int solve_phase = 0;
    EdgeWeightMode edge_weight_mode = EdgeWeightMode::kSteepestEdge;
    double primal_feasibility_tolerance = 0;
    double dual_feasibility_tolerance = 0;
    int rebuild_reason = 0;
    int variable_in = -1;
    int move_in = 0;
    int row_out = -1;
    int variable_out = -1;
    int move_out = 0;
    double theta_dual = 0;
    double theta_primal = 0;
    double value_in = 0;
    double alpha_col = 0;
    double alpha_row = 0;
    double numerical_trouble = 0;
    int num_flip_since_rebuild = 0;
    std::vector<std::pair<double, int>> phase1_ratio_breakpoints;
    std::vector<std::pair<double, int>> phase1_step_breakpoints;
    std::vector<double> edge_weight;
    int num_devex_iterations = 0;
    int num_bad_devex_weight = 0;
    std::vector<int> devex_index;
    int num_free_col = 0;
    HSet nonbasic_free_col_set;
    HVector row_ep;
    HVector row_ap;
    HVector col_aq;
    HVector col_basic_feasibility_change;
    HVector row_basic_feasibility_change;
    HVector col_steepest_edge;
    HgRandomGenerator random;
    double max_logged_primal_correction = 0;
    int primal_correction_strategy = kSimplexPrimalCorrectionStrategyAlways;
    double max_pse_relative_error = 0;

private:
    void setUp();
    void prepareSolve();
    // The rebuild-and-iterate loop the two phases share, ended by the
    // debug check named end_check; false when the phase must return at once.
    bool runPhaseLoop(int other_phase, const char* start_message, const char* end_check);
    void solvePhase1();
    void solvePhase2();
    void rebuild();
    bool refactorNeeded() const;
    void iterate();
    void chooseColumn();
    bool checkEnteringDual();
    void chooseRow();
    void phase1ChooseRow();
    void checkBoundFlip();
    void numericalCheck();
    void update();
    void phase1UpdatePrimal();
    void updateDualsForBasicFeasibilityChange();
    void btranBasicFeasibilityChange();
    void priceBasicFeasibilityChange();
    void computePhase1Duals();
    void treatInfeasibleEnteringValue();
    void phase2UpdatePrimal();
    void correctPrimal();
    void shiftBound(bool lower, int variable, double value, double random_value, double& bound, double& shift);
    void cleanupShift();
    void recordIterationData();
    void iterationAnalysis();
    void reportRebuild(int reason);
    DebugCheckResult debugCheckPrimal(const char* message, bool initialise);
    HgStatus errorExit();
    double pivotTolerance() const;
    double phase1CostBase() const;
    // The phase-1 costs by row into buffer: -1 below, +1 above the bounds,
    // each times 1 + base x the row's random value when base is not 0.
    void collectPhase1Costs(double base, HVector& buffer) const;
    // Whether the duals of the phase-1 costs (-1 below, +1 above a bound, no
    // perturbation) prove the LP infeasible; on success the multipliers are
    // kept in the instance. Residuals of y^T A on columns without the
    // bound the proof needs spoil it unless they are the rounding of
    // cancelling terms.
    bool proveInfeasibility();
    // When the refined phase-1 duals fail: whether they prove it without the
    // multipliers that weigh less than a fraction of the largest (for a ladder
    // of fractions), multipliers tiny beside large entries being the phase-1
    // steps too small to take; the proving multipliers replace multiplier.
    bool proveByTrimmedMultipliers(std::vector<double>& multiplier);
    // Whether the direction of the entering variable, with no leaving row,
    // is a primal ray of the LP the instance holds.
    bool primalRayIsVerified();
    std::vector<double> ray_direction_;
    std::vector<double> ray_value_;  // work space of primalRayIsVerified
    // Set once a direction without leaving row was no primal ray.
    bool small_pivots_ = false;
    // Set once a direction was no primal ray even at the smaller pivot
    // tolerance: the ratio test reads every nonzero entry.
    bool any_pivots_ = false;
    double columnDot(int variable, const HVector& vector) const;
    // Whether the pivot col_aq[row_out] is no more than kPivotGrowthTolerance
    // of the largest entry of col_aq (both scaled by the power of two that
    // brings that entry into (0.5, 1]).
    bool pivotSmallInColumn() const;
    // The pivot of the tableau row in row_ep, refined first in extended
    // precision with its tiny entries kept, as alpha_row; numerical_trouble
    // as in numericalCheck, or +inf when the basis after the change would be
    // singular to working precision. The BTRAN takes entries below 1e-14 for
    // zeros, so a tiny pivot may have lost its own entry of the row.
    void confirmPivotByRefinedRow();
    // Whether a phase now starts for the kPhaseRepeatLimit-th time from the
    // same basis in the same state of the ratio tests: the solve then
    // repeats itself between the phases without progress.
    bool phaseStartRepeats();
    struct PhaseStart {
        std::uint64_t hash;
        int phase;
        int pivots;
        double dual_tolerance;  // phase 1 goes on from its basis with a smaller one
        int visits;
    };
    std::vector<PhaseStart> phase_starts_;
    // Entering variables of the current basis whose directions, without a
    // leaving row, were no primal ray even when every pivot was read; set
    // aside by chooseColumn until the basis changes (with their duals).
    std::vector<int> refuted_in_;
    std::vector<double> refuted_dual_;
    // Work vector of the steepest-edge weight check.
    HVector pse_check_work_;
};

// Whether y (by row) proves that no x within the bounds of lp meets its rows:
// the least y^T r over the row bounds exceeds the largest y^T A x over the
// column bounds by more than tolerance and the rounding of both sums, computed
// from exact products; a column without the bound it needs must have
// (y^T A)_j exactly 0. Multipliers whose row side is infinite are zeroed. The
// matrix must be column-wise.
bool multipliersProveInfeasibility(const HgLp& lp, std::vector<double>& y, double tolerance);

// Whether the gap of the multipliers y (num_row of them, signed as
// multipliersProveInfeasibility takes them), taken from exact products beyond
// the rounding of its sums, exceeds tolerance over the columns with the bound
// their (y^T A)_j needs. The others are passed over: the caller's residual
// tests bound what they move. A gap summed from rounded products (where
// doubles are 8 apart, each product may be 4 off) can claim what the LP
// refutes. The matrix must be column-wise.
bool proofGapHoldsExactly(const HgLp& lp, const double* y, double tolerance);

// Whether the multipliers (by row, signed as multipliersProveInfeasibility
// takes them) prove lp infeasible once the rows that weigh least are left
// out: those whose multiplier, times its row's largest entry or in value, lies
// below a fraction of the largest (1e-3 down to 1e-12), each trimmed set
// checked by multipliersProveInfeasibility. The rounding of a solve leaves
// such tiny multipliers on rows the proof does not need, and their products
// on columns without the needed bound break the proof. On success the
// multipliers become the trimmed ones and a developer line starting with
// label is logged.
bool trimmedMultipliersProveInfeasibility(const HgLp& lp, std::vector<double>& multiplier, double tolerance,
                                          const HgLogOptions& log, const char* label);

// For the multipliers y of an infeasibility proof with the given gap: the
// products of y^T A that the proof passes over as below kHgTiny. On a column
// of lp without the bound the proof needs each must be the rounding of its
// terms, and those on nonbasic columns must not close the gap before
// kLargestProofValue (as for the residuals the proof keeps), unless all its
// terms are below the rounding of the largest term of y^T A (the noise of the
// solve), and then not before kNoiseProofValue. The matrix must be
// column-wise.
bool tinyProofResidualsHold(const HgLp& lp, const std::vector<std::int8_t>& nonbasic_flag, const double* y, double gap,
                            double small_matrix_value);
