#pragma once
// The dual simplex solver: phases 1 and 2 over one simplex instance, the
// serial iteration, the task-parallel iteration (SIP) and the multi-row
// iteration (PAMI), the rebuild and the handling of cost perturbation,
// infeasibility proofs and the objective bound.
//
// Glossary (B the basis matrix, A the constraint matrix with its logicals):
//   CHUZR  choose the leaving row: a primal infeasible basic variable, by
//          its infeasibility measure over its dual edge weight.
//   CHUZC  choose the entering column: the bound-flipping ratio test over the
//          pivotal row, which keeps the duals feasible.
//   FTRAN  forward solve B x = a (the pivotal column, flips, DSE column).
//   BTRAN  backward solve x^T B = e_r^T (the row of B^-1 for the leaving row).
//   PRICE  the pivotal row e_r^T B^-1 A from the BTRAN result.
//   PAMI   parallel multiple-iteration: several leaving rows chosen at once,
//          minor iterations over them, one major update.
//   SIP    single-iteration parallelism: the serial iteration with PRICE,
//          CHUZC and the solves split into parallel tasks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvos/base/hg_sparse_matrix.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_vector.h"
#include "tarvos/simplex/dual_rhs.h"
#include "tarvos/simplex/dual_row.h"
#include "tarvos/simplex/ekk_simplex.h"

// Rebuild reason of basic values too large for the dual simplex to go on.
constexpr int kRebuildReasonExcessivePrimal = 11;

// One candidate row of a PAMI major iteration.
struct PamiCandidate {
    int row_out = -1;
    double base_value = 0;
    double base_lower = 0;
    double base_upper = 0;
    double infeasibility = 0;
    double edge_weight = 0;
    double infeasibility_limit = 0;
    HVector row_ep;
    HVector pivot_column;
    HVector flip_column;
};

// One finished PAMI minor iteration, applied by the major update.
struct PamiFinishRecord {
    int8_t entering_move = 0;
    double leaving_shift = 0;
    std::vector<int> flipped_columns;
    int row_out = -1;
    int leaving_variable = -1;
    int entering_variable = -1;
    double alpha_row = 0;
    double primal_step = 0;
    double leaving_bound = 0;
    double entering_value = 0;
    double edge_weight = 0;
    HVector* row_ep = nullptr;
    HVector* pivot_column = nullptr;
    HVector* flip_column = nullptr;
};

// Parallel loops of the dual variants hand a chunk of work to another worker
// only when it pays for the hand-over (waking the worker, moving the data
// between caches); cheaper chunks run on the calling thread. `work` estimates
// the cost of the whole loop over n items in roughly nanoseconds; the result
// is the grain for tarvo::parallel::for_each, never below `min_grain`, and n
// or more (the loop runs serially) when no chunk would be worth it. Which
// thread runs a chunk never changes what it computes.
constexpr double kMinParallelChunkWork = 4096;
inline int parallelGrain(int n, double work, int min_grain) {
    if (n <= 1 || !(work > 0)) return std::max(n, min_grain);
    const double grain = std::ceil(kMinParallelChunkWork * n / work);
    return std::max(min_grain, grain >= n ? n : static_cast<int>(grain));
}

// PAMI prices a minor iteration's row by column slices unless the row holds
// fewer than 1% of the rows. The density is count / num_row as divided, so a
// row of exactly 1% (17 of 1700 rows) is sliced; count times the rounded
// reciprocal falls just below 0.01 for many such sizes.
inline bool pamiRowWorthSlicing(int count, int num_row) {
    return !(count / static_cast<double>(num_row) < 0.01);
}

class DualSimplexDataK {
public:
    explicit DualSimplexDataK(EkkSimplex& simplex);
    // Hands the work vectors to the next solve on this thread.
    ~DualSimplexDataK();
    DualSimplexDataK(const DualSimplexDataK&) = delete;
    DualSimplexDataK& operator=(const DualSimplexDataK&) = delete;

    HgStatus solve(bool force_phase2 = false);

    // Set-up of the column slices of the parallel variants.
    void setUpSlices();
    void initialiseSlices(int requested_slice_num);
    // Estimated cost of one FTRAN or BTRAN of a right-hand side with
    // `rhs_count` entries whose result has the given density, from the work
    // the solve does: the entries of the right-hand side, the entries of the
    // result and the factor entries they meet, and, when the solve is too
    // dense for the hyper-sparse form, the factor's passes over all rows.
    // A solve on a tiny LP thus costs less than a hand-over.
    double solveWork(double result_density, double rhs_count) const {
        const double num_nz = matrix->start_[num_col];
        const bool plain_loops = result_density > 0.1 || rhs_count > 0.05 * num_row;
        return rhs_count + (plain_loops ? 2.0 * num_row : 0.0) + 4 * result_density * (num_row + num_nz);
    }

    // Phases and their support.
    void solvePhase1();
    void solvePhase2();
    void rebuild();
    void cleanup();
    void removeDualInfeasibilities(int& free_count);
    void countDualInfeasibilities();
    void assessPhase1Result();
    void exitPhase1ResetDuals();
    bool dualBoundBailout();
    double exactDualObjective(HVector& row_work, HVector& col_work);
    int debugCheck(const char* message, bool initialise = false);
    void fillIterationAnalysisData();
    void logRebuild(int reason);
    void interpretDualEdgeWeightStrategy(int strategy);

    // The serial iteration: CHUZR, BTRAN, PRICE, CHUZC, FTRAN, then the
    // updates of duals, primal values, edge weights, basis and factor.
    // Pre: the basis factored (fresh or updated), values and duals current.
    // Post: rebuild_reason set and the basis unchanged, or entering_variable
    // basic in row row_out, leaving_variable nonbasic at its bound, the factor
    // updated (which may itself ask for a rebuild).
    void iterate();
    void chooseRow();
    bool checkEdgeWeight(double updated_weight);
    void chooseColumn(HVector& row_ep);
    void refinePivotalRow(HVector& row_ep);
    // The ratio test's row: cleared, the free moves set from row_ep, then the
    // priced row and row_ep packed.
    void packPivotalRow(HVector& row_ep);
    void updateFtranBFRT();
    void updateFtran();
    void updateFtranDSE(HVector& dse_vector);
    void updateFtranWithDSE(HVector& dse_vector);
    void updateVerify();
    void updateDual();
    void updatePrimal(HVector& dse_vector);
    void updatePivots();
    void resetDevexFramework();

    // SIP.
    void iterateTasks();
    void chooseColumnSlice(HVector* row_ep);

    // PAMI.
    void iteratePami();
    void majorSelectRows();
    void majorChooseRowBtran();
    void minorIterationUpdate();
    void minorUpdateDualValues();
    void minorUpdatePrimal();
    void minorUpdateRows();
    void majorUpdate();
    void majorUpdateFtranSetUp();
    void majorUpdateFtranParallel();
    void majorUpdateFtranFinal();
    void majorUpdatePrimal();
    void majorUndo();
    bool checkUnitWeights(const std::string& message);

    int algorithm = 2;
    int devex_iteration_count = 0;
    bool devex_reset_due = false;
    bool minor_devex_reset_due = false;
    EkkSimplex* ekk_instance;
    int num_row = 0;
    int num_col = 0;
    int num_tot = 0;
    double inv_num_row = 0;
    HgSparseMatrix* matrix = nullptr;
    SimplexNla* nla = nullptr;
    SimplexAnalysis* analysis = nullptr;
    int edge_weight_mode = 2;
    double primal_feasibility_tolerance = 0;
    bool phase2_forced = false;
    int solve_phase = 0;
    int rebuild_reason = 0;
    HVector row_ep;
    HVector price_row;
    HVector pivot_column;
    HVector flip_column;
    HVector dse_row;
    DualRow dual_row;
    int dual_infeasibility_count = 0;
    DualRhs dual_rhs;
    int row_out = -1;
    int leaving_variable = -1;
    int leaving_move = 0;
    int entering_variable = -1;
    double leaving_delta = 0;
    double dual_step = 0;
    double primal_step = 0;
    double alpha_col = 0;
    double alpha_row = 0;
    double pivot_discrepancy = 0;
    double fresh_edge_weight = 0;
    int slice_num = 1;
    bool price_by_slices = false;
    int slice_begin[kHgSlicedLimit + 1] = {};
    // Column slices of the parallel variants and their row-wise copies,
    // kHgSlicedLimit of each once the slices are set up (a serial solve
    // never builds them).
    std::vector<HgSparseMatrix> slice_matrix;
    std::vector<HgSparseMatrix> slice_row_matrix;
    HVector slice_price_row[kHgSlicedLimit];
    std::vector<DualRow> slice_dual_row;

    int multi_nSlot = 1;
    int multi_nChosen = 0;
    int multi_iCurrent = -1;
    int multi_nFinish = 0;
    int multi_nMajor = 0;
    int multi_reChoose = 1;
    PamiCandidate multi_candidate[kHgSlicedLimit];
    PamiFinishRecord multi_finished[kHgSlicedLimit];

private:
    HgStatus finish(HgStatus status);
    // Whether a rebuild with the current reason refactorises.
    bool reinvertNeeded() const;
    bool anyTabooBadBasisChange() const;
    // The phase loops' shared steps. timedRebuild: a clocked rebuild; false
    // (the iterate clock stopped) when the phase must return. checkedIterate:
    // the debug check, then one iteration of the chosen strategy; false when the
    // check failed. failOnExcessiveValues: the error for a failed ratio test or
    // excessive primal values, with the phase's own not-solved message.
    bool timedRebuild();
    bool checkedIterate();
    void failOnExcessiveValues(const char* not_solved_message);
    void computeRowInfeasibilities();
    // Column of variable j of [A I] times a row-indexed vector.
    double columnDot(int j, const HVector& vector) const;
    // Whether the current PAMI group started from a fresh rebuild.
    bool multi_group_fresh_rebuild_ = false;
    // Rows of the PAMI major choice.
    std::vector<int> multi_chosen_rows_;
};
