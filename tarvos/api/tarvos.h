#pragma once
// The Tarvos solver object: one model (an LP with an optional Hessian and
// optional additional linear objectives), the options and info, the last
// results (model status, solution, basis, ranging, IIS, rays) and the state a
// later call warm-starts from.
//
//   minimise / maximise  offset + c'x [+ 1/2 x'Qx]
//   subject to           L <= A x <= U,  l <= x <= u,  x_j integral, ...
//
// Every public method returns an HgStatus and keeps the members consistent:
// results of an earlier model never survive a model change (clearPresolve and
// the invalidations), and returnFromHg matches solution and basis sizes to the
// model on the way out.
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/hg_lp_solver.h"
#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/model/hg_model_texts.h"
#include "tarvos/presolve/hg_postsolve_stack.h"
#include "tarvos/presolve/hg_presolve_rule_log.h"
#include "tarvos/qp/icrash/icrash.h"

struct HgLinearObjective {
    double weight = 0;
    double offset = 0;
    std::vector<double> coefficients;  // one per column
    double abs_tolerance = 0;
    double rel_tolerance = 0;
    int priority = 0;
};

// One improving solution handed back by the MIP solver.
struct HgObjectiveSolution {
    double objective = 0;
    std::vector<double> col_value;
};

enum IisStrategy : int {
    kIisStrategyMin = 0,
    kIisStrategyFromLpRowPriority = 0,
    kIisStrategyFromLpColPriority = 1,
    kIisStrategyMax = 1,
};

enum IisBoundStatus : int {
    kIisBoundStatusDropped = -1,
    kIisBoundStatusNull = 0,
    kIisBoundStatusFree = 1,
    kIisBoundStatusLower = 2,
    kIisBoundStatusUpper = 3,
    kIisBoundStatusBoxed = 4,
};

std::string iisBoundStatusToString(int bound_status);
// True when the basis has num_col and num_row statuses, exactly num_row of them basic.
bool basisFitsModel(const HgBasis& basis, int num_col, int num_row);
void invalidateIis(HgIis& iis);
// The trivial IIS of a bound pair that crosses or an empty row excluding zero.
bool findTrivialIis(HgIis& iis, const HgLp& lp, const HgOptions& options);

// Bases of the solver components: a component holds an info and a data record and clears its data.
struct HgComponentInfo {
    virtual ~HgComponentInfo() = default;
};
struct HgComponentData {
    virtual ~HgComponentData() = default;
};
struct HgComponent {
    virtual void clear() = 0;
    virtual ~HgComponent() = default;
};

// Presolve results and the postsolve data of the last presolve.
struct PresolveComponentInfo : HgComponentInfo {
    int n_rows_removed = 0;
    int n_cols_removed = 0;
    int n_nnz_removed = 0;
    double presolve_time = 0;
    double postsolve_time = 0;
};

struct PresolveComponentData : HgComponentData {
    bool is_valid = false;
    HgLp reduced_lp_;
    presolve::HgPostsolveStack postsolve_stack_;
    HgSolution postsolve_solution_;
    HgBasis postsolve_basis_;
    std::vector<HgPresolveRuleRecord> presolve_log_;
    void clear() {
        is_valid = false;
        postsolve_stack_ = presolve::HgPostsolveStack();
        reduced_lp_.clear();
        postsolve_solution_.clear();
        postsolve_basis_.clear();
    }
};

struct PresolveComponent : HgComponent {
    PresolveComponentInfo info;
    PresolveComponentData data;
    const HgOptions* options = nullptr;
    HgTimer* timer = nullptr;
    int presolve_status = -1;
    int postsolve_status = -1;  // 1: postsolve produced a solution of the full model
    void clear() override { data.clear(); }
};

class Tarvos : public HgLpSolver {
public:
    Tarvos();
    virtual ~Tarvos() = default;
    Tarvos(const Tarvos&) = delete;
    Tarvos& operator=(const Tarvos&) = delete;
    // A new solver object: the LP solvers a MIP search creates.
    static std::unique_ptr<HgLpSolver> makeLpSolver();

    // Lifecycle.
    HgStatus clearModel();
    HgStatus clearSolver();
    double getGap() const { return info_.mip_gap; }

    // Options and info.
    HgStatus setOptionValue(const std::string& option, bool value);
    HgStatus setOptionValue(const std::string& option, int value);
    HgStatus setOptionValue(const std::string& option, double value);
    HgStatus setOptionValue(const std::string& option, const std::string& value);
    HgStatus setOptionValue(const std::string& option, const char* value) {
        return setOptionValue(option, std::string(value));
    }
    HgStatus readOptions(const std::string& filename);
    HgStatus passOptions(const HgOptions& options);
    HgStatus resetOptions();
    HgStatus clear();
    HgStatus writeOptions(const std::string& filename);
    HgStatus writeInfo(const std::string& filename);
    const HgOptions& getOptions() const { return options_; }
    const HgInfo& getInfo() const { return info_; }

    // Model input and output.
    HgStatus passModel(HgModel model);
    HgStatus passModel(HgLp lp);
    HgStatus passModel(int num_col, int num_row, int num_nz, int q_num_nz, int a_format, int q_format, int sense,
                       double offset, const double* col_cost, const double* col_lower, const double* col_upper,
                       const double* row_lower, const double* row_upper, const int* a_start, const int* a_index,
                       const double* a_value, const int* q_start, const int* q_index, const double* q_value,
                       const int* integrality = nullptr);
    HgStatus passHessian(HgHessian hessian);
    HgStatus passHessian(int dim, int num_nz, int format, const int* start, const int* index, const double* value);
    HgStatus addLinearObjective(const HgLinearObjective& objective);
    HgStatus clearLinearObjectives();
    HgStatus passColName(int col, const std::string& name);
    HgStatus passRowName(int row, const std::string& name);
    // Index of a column (row) name through the LP's name map, formed on first use;
    // kError without names, for an unknown name and for a repeated one.
    HgStatus getColByName(const std::string& name, int& col);
    HgStatus getRowByName(const std::string& name, int& row);
    HgStatus readModel(const std::string& filename);
    HgStatus readBasis(const std::string& filename);
    HgStatus writeModel(const std::string& filename);
    HgStatus writePresolvedModel(const std::string& filename);
    HgStatus writeLocalModel(HgModel& model, const std::string& filename);
    HgStatus writeBasis(const std::string& filename);

    // Solution, basis and factor access.
    HgStatus setSolution(const HgSolution& solution);
    HgStatus setSolution(int num_entries, const int* index, const double* value);
    HgStatus setBasis(const HgBasis& basis, const std::string& origin = "");
    HgStatus getBasicVariables(int* basic_variables);
    HgStatus getDualObjectiveValue(double& dual_objective_value) const;
    HgStatus getBasisInverseRow(int row, double* row_vector, int* row_num_nz = nullptr, int* row_indices = nullptr);
    HgStatus getBasisInverseCol(int col, double* col_vector, int* col_num_nz = nullptr, int* col_indices = nullptr);
    HgStatus getBasisSolve(const double* rhs, double* solution_vector, int* solution_num_nz = nullptr,
                           int* solution_indices = nullptr);
    HgStatus getBasisTransposeSolve(const double* rhs, double* solution_vector, int* solution_num_nz = nullptr,
                                    int* solution_indices = nullptr);
    HgStatus getReducedRow(int row, double* row_vector, int* row_num_nz = nullptr, int* row_indices = nullptr);
    HgStatus getReducedColumn(int col, double* col_vector, int* col_num_nz = nullptr, int* col_indices = nullptr);
    // Row of the basis inverse into a work vector, for the MIP solver; the caller makes sure the factor is valid.
    HgStatus getBasisInverseRowHVector(int row, HVector& row_ep);
    // Saves the current simplex iterate (basis, factor and dual edge
    // weights) for a later getIterate; kError when there is no factor.
    HgStatus putIterate();
    HgStatus getIterate();

    // Callbacks.
    HgStatus setCallback(HgUserCallbackFunction user_callback, void* user_callback_data = nullptr);
    HgStatus startCallback(int callback_type);
    HgStatus stopCallback(int callback_type);
    // The exception a user callback threw during the last run, handed over once.
    std::exception_ptr takeCallbackException() { return callback_.takeKeptException(); }
    // Asks a running solve to stop at its next interrupt check; any thread.
    // The request stands until clearStopRequest.
    void requestStop() { stop_requested_.store(true, std::memory_order_release); }
    void clearStopRequest() { stop_requested_.store(false, std::memory_order_release); }
    bool stopRequested() const { return stop_source_->load(std::memory_order_acquire); }
    // A solver nested in another one's solve (an LP relaxation, a sub-MIP)
    // answers the outer solver's stop request instead of its own.
    void followStopRequest(const std::atomic<bool>* outer) {
        stop_source_ = outer ? outer : &stop_requested_;
        callback_.stop_request = stop_source_;
    }

    // The run.
    HgStatus run();
    HgStatus presolve();
    HgStatus postsolve(const HgSolution& solution, const HgBasis& basis);
    HgStatus postsolve(const HgSolution& solution);
    HgStatus crossover(const HgSolution& solution);

    // Model modification.
    HgStatus addCols(int num_new_col, const double* costs, const double* lower, const double* upper,
                     int num_new_nz, const int* starts, const int* indices, const double* values);
    HgStatus addVar(double lower, double upper) { return addVars(1, &lower, &upper); }
    HgStatus addVars(int num_new_var, const double* lower, const double* upper);
    HgStatus addRows(int num_new_row, const double* lower, const double* upper, int num_new_nz, const int* starts,
                     const int* indices, const double* values);
    HgStatus ensureColwise() {
        model_.lp_.a_matrix_.ensureColwise();
        return HgStatus::kOk;
    }
    HgStatus ensureRowwise() {
        model_.lp_.a_matrix_.ensureRowwise();
        return HgStatus::kOk;
    }
    // Drops the basis: invalid, and the simplex state built on it with it.
    HgStatus invalidateBasis() {
        basis_.invalidate();
        ekk_instance_.invalidateBasisStatus();
        return HgStatus::kOk;
    }
    HgStatus changeObjectiveSense(ObjSense sense);
    HgStatus changeObjectiveOffset(double offset);
    HgStatus changeColIntegrality(int col, HgVarType integrality);
    HgStatus changeColsIntegrality(int from_col, int to_col, const HgVarType* integrality);
    HgStatus changeColsIntegrality(int num_set_entries, const int* set, const HgVarType* integrality);
    HgStatus changeColCost(int col, double cost);
    HgStatus changeColsCost(int from_col, int to_col, const double* cost);
    HgStatus changeColsCost(int num_set_entries, const int* set, const double* cost);
    HgStatus changeColsCost(const int* mask, const double* cost);
    HgStatus changeColBounds(int col, double lower, double upper);
    HgStatus changeColsBounds(int from_col, int to_col, const double* lower, const double* upper);
    HgStatus changeColsBounds(int num_set_entries, const int* set, const double* lower, const double* upper);
    HgStatus changeRowBounds(int row, double lower, double upper);
    HgStatus changeRowsBounds(int num_set_entries, const int* set, const double* lower, const double* upper);
    HgStatus changeCoeff(int row, int col, double value);
    HgStatus getCols(int from_col, int to_col, int& num_col, double* costs, double* lower, double* upper,
                     int& num_nz, int* start, int* index, double* value);
    HgStatus getCols(int num_set_entries, const int* set, int& num_col, double* costs, double* lower,
                     double* upper, int& num_nz, int* start, int* index, double* value);
    HgStatus getRows(int from_row, int to_row, int& num_row, double* lower, double* upper, int& num_nz,
                     int* start, int* index, double* value);
    HgStatus getRows(int num_set_entries, const int* set, int& num_row, double* lower, double* upper,
                     int& num_nz, int* start, int* index, double* value);
    HgStatus deleteCols(int from_col, int to_col);
    HgStatus deleteCols(int num_set_entries, const int* set);
    HgStatus deleteVars(int from_col, int to_col) { return deleteCols(from_col, to_col); }
    HgStatus deleteVars(int num_set_entries, const int* set) { return deleteCols(num_set_entries, set); }
    HgStatus deleteRows(int from_row, int to_row);
    HgStatus deleteRows(int num_set_entries, const int* set);
    HgStatus deleteRows(int* mask);
    HgStatus writeSolution(const std::string& filename, int style);
    HgStatus readSolution(const std::string& filename, int style);
    std::string modelStatusToString(HgModelStatus model_status) const;
    std::string solutionStatusToString(int solution_status) const;
    std::string basisStatusToString(HgBasisStatus basis_status) const;
    std::string basisValidityToString(int basis_validity) const;
    std::string presolveStatusToString(HgPresolveStatus presolve_status) const;

    // Rays, IIS, feasibility relaxation.
    HgStatus getDualRay(bool& has_dual_ray, double* dual_ray_value = nullptr);
    HgStatus getPrimalRay(bool& has_primal_ray, double* primal_ray_value = nullptr);
    HgStatus getDualUnboundednessDirection(bool& has_dual_unboundedness_direction,
                                           double* dual_unboundedness_direction_value = nullptr);
    HgStatus getRanging(HgRanging& ranging);
    HgStatus getIis(HgIis& iis);
    HgStatus feasibilityRelaxation(double global_lower_penalty, double global_upper_penalty,
                                   double global_rhs_penalty, const double* local_lower_penalty = nullptr,
                                   const double* local_upper_penalty = nullptr,
                                   const double* local_rhs_penalty = nullptr);

    // Read access for callers that query the results.
    const HgLp& getLp() const { return model_.lp_; }
    const HgModel& getModel() const { return model_; }
    const HgModel& getPresolvedModel() const { return presolved_model_; }
    const HgLp& getPresolvedLp() const { return presolved_model_.lp_; }
    const PresolveComponent& getPresolveComponent() const { return presolve_; }
    const HgSolution& getSolution() const { return solution_; }
    const HgBasis& getBasis() const { return basis_; }
    HgModelStatus getModelStatus() const { return model_status_; }
    HgPresolveStatus getModelPresolveStatus() const { return model_presolve_status_; }
    const std::vector<HgLinearObjective>& getLinearObjectives() const { return multi_linear_objective_; }
    const std::vector<HgObjectiveSolution>& getSavedMipSolutions() const { return saved_objective_and_solution_; }
    double getRunTime() const { return timer_.read(0); }
    const HgTimer& getTimer() const { return timer_; }
    HgOptions& optionsForAdapter() { return options_; }
    HgStatus optionChangeAction();
    int getNumCol() const { return model_.lp_.num_col_; }
    int getNumRow() const { return model_.lp_.num_row_; }
    int getNumNz() const;
    const EkkSimplex& simplexState() const { return ekk_instance_; }
    const ICrashInfo& getICrashInfo() const { return icrash_info_; }

    // Status texts of the solver object's version.
    static const char* version() { return "1.1.102"; }

private:
    friend class TarvosInternals;
    friend HgStatus solveMipWithBranchAndBound(Tarvos& tarvos);

    // Lifecycle internals.
    void clearPresolve();
    void invalidateSolverData();
    void invalidateResultsKeepingBasis();
    void invalidateInfo();
    void setStatusWithoutSolution(HgModelStatus model_status);
    void logHeader();
    HgStatus returnFromHg(HgStatus status);
    HgStatus openWriteFile(const std::string& filename, const std::string& method, FILE*& file, int& file_type);
    HgStatus closeWriteFile(FILE* file, HgStatus status, const std::string& filename);

    HgStatus passModelChecked(HgModel model);

    // Run internals.
    HgStatus runSingleObjective();
    // The steps of the main run. Those that give an optional status give the
    // run's result when it ends there, nullopt when the run goes on.
    struct LpRunTimes;  // timings of the LP path (tarvos_run.cpp)
    HgStatus runBody(bool& undo_mods);
    // Threads, the model's storage, a MIP's user solution, the reset result and the started run clock.
    std::optional<HgStatus> startRun(bool& undo_mods);
    // Empty model, inconsistent bounds, large matrix values, debug checks and semi-variable bounds.
    std::optional<HgStatus> checkModelForRun(HgStatus& return_status, bool& undo_mods);
    // Choice of path: with solver "auto", a QP or a MIP is solved here and ends the run.
    std::optional<HgStatus> runQpOrMipPath(bool is_mip, HgStatus& return_status, bool& undo_mods);
    // A MIP on the LP path: semi-variable lower bounds relaxed and the reason logged.
    void logLpRelaxationNotice(bool& undo_mods);
    // ICrash with crossover when asked for, and a basis for a given solution.
    std::optional<HgStatus> prepareLpStart(HgStatus& return_status, bool undo_mods);
    // The LP solved as it stands: from a usable basis, with presolve off, or without constraints.
    std::optional<HgStatus> solveLpWithoutPresolve(HgStatus& return_status, bool undo_mods, LpRunTimes& times);
    // Presolve, then the solve that its status calls for.
    std::optional<HgStatus> solveLpWithPresolve(HgStatus& return_status, bool undo_mods, LpRunTimes& times);
    // LP presolve on the presolve clock, with basis postsolve not required for an interior point alone.
    void runLpPresolve(LpRunTimes& times);
    // Unbounded or infeasible: accepted as such when allowed (and the LP is not one that may be feasible),
    // else the primal simplex decides on the full LP.
    HgStatus settleUnboundedOrInfeasible(HgStatus return_status, bool undo_mods, bool may_be_feasible = false);
    HgStatus solveOriginalLpForReducedVerdict(HgModelStatus reduced_verdict, HgStatus return_status, bool undo_mods);
    void solveOriginalLpWithPrimalSimplex(const char* message);
    // An LP left undecided (model status unknown) with columns that improve the objective without bound and
    // loosen every row they meet: infeasible or unbounded by the feasibility of the rows they do not meet.
    // True when that settled the model status.
    bool settleUndecidedLpByRayColumns();
    // An LP left undecided: unbounded when a point of its own rows (solved without costs) and a ray (solved
    // over the recession cone of its rows and bounds) both pass a check against the LP itself.
    bool settleUndecidedLpByCheckedRay();
    // The point x of an LP settled unbounded becomes the solution (row values, objective), and its own
    // infeasibilities go to the info record: counted beyond the primal tolerance, or none when
    // x_meets_lp says a check against the LP found it within the tolerance.
    void installPointOfUnboundedLp(const HgLp& lp, std::vector<double> x, bool x_meets_lp);
    // The time an auxiliary solve of the two checked settlings may take: that left of the run when its LP is
    // undecided, continuous, with rows and columns, outside another settling's auxiliary solve and the
    // settlings by auxiliary solves are on; 0 otherwise.
    double auxiliarySettleTimeLeft();
    // An LP left undecided: infeasible when multipliers of its rows (solved as the LP that maximises the gap
    // between their least combination of the row sides and the largest over the column bounds) pass a check
    // against the LP itself, the gap exceeding what the tolerances and columns up to 1e12 could close; else
    // when those multipliers with their ratios snapped to small fractions pass that check and are an exact
    // certificate (nothing left on a column without the bound its entry needs).
    bool settleUndecidedLpByCheckedProof();
    // The three in turn; true when one settled the model status.
    bool settleUndecidedLp();
    // An LP answered unbounded whose point (the values handed out with the verdict) misses a bound by more
    // than the primal tolerance, or a row by more than the tolerance plus the rounding of its terms: the
    // verdict is withdrawn (model status unknown, no ray) and the LP settled as an undecided one, when it
    // can be, with a point and ray that pass the checks. run_return_status follows the model status when
    // the verdict changes.
    void withdrawUnboundedVerdictOffLp(HgStatus& run_return_status);
    // An LP answered optimal whose column values miss a bound by more than the primal tolerance, or a row
    // by more than the tolerance plus the rounding of its terms (64 units in the last place of their
    // magnitude sum): model status unknown; run_return_status follows.
    void withdrawOptimalVerdictOffLp(HgStatus& run_return_status);
    // A quiet run of an auxiliary LP of a settling, with this run's tolerances and stop request, within
    // time_left: its model status (kUnknown when it could not be passed or run, or is optimal without
    // values), and on an optimum its column values in value.
    HgModelStatus solveQuietAuxiliaryLp(HgLp&& aux, double time_left, std::vector<double>& value);
    // Not presolved or not reduced: the LP itself is solved.
    std::optional<HgStatus> solveUnreducedLp(HgStatus& return_status, bool undo_mods, LpRunTimes& times);
    // Reduced (or to empty): the reduced LP solved, its verdict settled, postsolve and the clean-up solve.
    std::optional<HgStatus> solveReducedLp(HgStatus& return_status, bool undo_mods, LpRunTimes& times);
    // Reduced to empty: the empty solution and basis that postsolve fills.
    void takeEmptyReducedSolution();
    // The reduced LP's bounds cleaned, the reductions logged and the reduced LP solved.
    std::optional<HgStatus> solvePresolvedLp(HgStatus& return_status, bool undo_mods, double& pivot_threshold,
                                             LpRunTimes& times);
    // A reduced infeasible or unbounded verdict that the reductions leave open is settled on the full LP.
    std::optional<HgStatus> settleOpenReducedVerdict(HgStatus return_status, bool undo_mods);
    // A reduced LP's verdict that holds for the model becomes its status, without a solution.
    void adoptReducedLpStatus();
    // Postsolve decision and postsolve, then the clean-up solve from the restored basis.
    std::optional<HgStatus> postsolveReducedLp(HgStatus& return_status, bool undo_mods, double pivot_threshold,
                                               LpRunTimes& times);
    HgStatus returnFromRun(HgStatus run_return_status, bool undo_mods);
    // An interior point postsolved without a basis keeps "Optimal" only when it
    // meets the tolerances on the model itself; otherwise the status is unknown.
    // True when it keeps "Optimal" only through the rounding of its terms.
    bool checkPostsolvedPointWithoutBasis(HgLp& lp);
    bool postsolvedDualResidualOk(HgLp& lp, int& worst_col, double& worst_residual) const;
    // An interior point postsolved without a basis to an unknown answer: the model is solved again unreduced.
    std::optional<HgStatus> solveOriginalLpAfterUnknownPostsolve(HgStatus& return_status, bool undo_mods,
                                                                 LpRunTimes& times);
    void logLpTimings(const std::string& model_name, double run_time, double presolve_time,
                      double presolved_solve_time, double postsolve_time, double solve_time,
                      int postsolve_iterations) const;
    void logModelReport();
    void logRunSummary();
    HgStatus completeUserSolution();
    HgStatus callSolveLp(HgLp& lp, const std::string& message);
    // Solve with the factor of the simplex basis: b -> B^{-1} b, or B^{-T} b when transposed.
    void basisSolveWithFactor(const std::vector<double>& rhs, double* solution_vector, int* solution_num_nz,
                              int* solution_indices, bool transpose);
    // multiplier_tolerance_scale: the QP solver's multiplier tolerance is the
    // dual feasibility tolerance times it (below 1 only for a second solve).
    HgStatus callSolveQp(double multiplier_tolerance_scale = 1.0);
    HgStatus callSolveMip();
    HgStatus runICrashThenCrossover();
    // force_lp_presolve: reduce a MIP as an LP; force_presolve: presolve
    // even when the option presolve is "false".
    HgPresolveStatus runPresolve(bool force_lp_presolve, bool force_presolve);
    // The calling thread's task scheduler, created on first use; false (with
    // the message) when the option threads asks for another worker count.
    bool setUpThreads();
    // The simplex solve of the model from the postsolved basis, run with the
    // serial dual strategy.
    HgStatus cleanUpSolveAfterPostsolve(double pivot_threshold, double& solve_time, int& postsolve_iterations);
    // The values of a MIP after postsolve: feasibility and integrality
    // measured, the model status unknown.
    HgStatus reportMipPostsolveValues();
    // Maps a solution (and, when valid, a basis) of the presolved model onto
    // the model: undoes the reductions, gives the duals the model's sign
    // convention and recomputes the row values. False when the postsolve
    // stack cannot be undone (the result must not be used).
    bool undoPresolve(HgSolution& solution, HgBasis& basis);
    HgStatus solveMultipleObjectives();
    HgStatus finishLexicographicOptimization(HgStatus status, int original_num_row);
    HgStatus runAsRunDoes();

    // Solution assessment and option-change actions.
    HgStatus checkClaimedOptimality(std::string solver);
    HgStatus reportNoInvertibleRepresentation(std::string method);
    HgStatus fixColumnsWithInfiniteCost();
    void unfixColumnsWithInfiniteCost(HgStatus& return_status);
    bool rectifyInconsistentBounds();

    // Modification interface layer.
    HgStatus addColsInterface(int num_new_col, const double* costs, const double* lower, const double* upper,
                              int num_new_nz, const int* starts, const int* indices, const double* values);
    HgStatus addRowsInterface(int num_new_row, const double* lower, const double* upper, int num_new_nz,
                              const int* starts, const int* indices, const double* values);
    HgStatus changeIntegralityInterface(HgIndexCollection& c, const HgVarType* integrality);
    HgStatus changeCostsInterface(HgIndexCollection& c, const double* cost);
    HgStatus changeColBoundsInterface(HgIndexCollection& c, const double* lower, const double* upper);
    HgStatus changeRowBoundsInterface(HgIndexCollection& c, const double* lower, const double* upper);
    void deleteColsInterface(HgIndexCollection& c);
    void deleteRowsInterface(HgIndexCollection& c);
    void getColsInterface(const HgIndexCollection& c, int& num_col, double* costs, double* lower, double* upper,
                          int& num_nz, int* start, int* index, double* value);
    void getRowsInterface(const HgIndexCollection& c, int& num_row, double* lower, double* upper, int& num_nz,
                          int* start, int* index, double* value);
    void refreshNonbasicStatus(const HgIndexCollection& c, bool columns);
    void extendBasisWithNewColumns(int num_new_col);
    void extendBasisWithNewRows(int num_new_row);
    HgStatus basisForSolution();
    HgStatus reportIndexSetError(const std::string& method, int code, bool sorted, int num_set_entries,
                                 const int* set, int dimension) const;
    HgStatus userScaledBounds(std::vector<double>& lower, std::vector<double>& upper) const;
    HgStatus userScaledCosts(std::vector<double>& cost) const;

    // Rays, IIS and the elasticity filter.
    HgStatus getIisInterface();
    HgStatus computeIisOnRowSubset(const std::vector<int>& rows);
    HgStatus computeIis(const HgLp& lp);
    HgStatus runElasticityFilter(double global_lower_penalty, double global_upper_penalty,
                                 double global_rhs_penalty, const double* local_lower_penalty,
                                 const double* local_upper_penalty, const double* local_rhs_penalty,
                                 bool get_infeasible_row, std::vector<int>& infeasible_row_subset);

    HgSolution solution_;                                   // current primal and dual values
    HgBasis basis_;                                         // current basis
    HgModel model_;                                         // the model as passed or modified
    std::vector<HgLinearObjective> multi_linear_objective_; // additional linear objectives
    HgModel presolved_model_;                               // reduced model of the presolve API
    HgTimer timer_;                                         // clock 0 runs, 1..3 presolve, solve, postsolve
    int presolve_clock = 1;
    int solve_clock = 2;
    int postsolve_clock = 3;
    HgCallback callback_;                                   // user callback
    HgOptions options_;                                     // option values with their record table
    HgInfo info_;                                           // solve information
    HgRanging ranging_;                                     // last ranging
    HgIis iis_;                                             // last irreducible infeasible subsystem
    std::vector<HgObjectiveSolution> saved_objective_and_solution_;  // MIP improving solutions
    HgPresolveStatus model_presolve_status_ = HgPresolveStatus::kNotPresolved;
    HgModelStatus model_status_ = HgModelStatus::kNotset;
    EkkSimplex ekk_instance_;                               // simplex state between solves
    int max_threads_ = 0;                                   // workers of the thread's task scheduler
    bool called_return_from_run = true;                     // false only inside a run
    bool written_log_header_ = false;                       // start-up banner logged
    // An undecided LP is settled through auxiliary solves (not in the private LP solvers of a MIP search).
    bool settle_undecided_lp_by_auxiliary_solves_ = true;
    PresolveComponent presolve_;                            // presolve results and postsolve data
    ICrashInfo icrash_info_;                                // result of the last successful ICrash run
    std::atomic<bool> stop_requested_{false};               // requestStop since clearStopRequest
    const std::atomic<bool>* stop_source_ = &stop_requested_;  // the request this solver answers
};
