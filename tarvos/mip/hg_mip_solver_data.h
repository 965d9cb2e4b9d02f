#pragma once
// The working data of one MIP run: the presolved model and its row-wise
// copy, the global domain, the node queue, the LP relaxation, pseudocosts,
// reduced-cost data, the pools and the counters, bounds and limits of the
// solve. Objective values inside are minimised values of the presolved model
// without its offset.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/model/hg_model_texts.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/cuts/hg_implications.h"
#include "tarvos/mip/cuts/hg_separation.h"
#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/domain/hg_objective_function.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/heuristics/hg_primal_heuristics.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tarvos/mip/search/hg_node_queue.h"
#include "tarvos/mip/search/hg_redcost_fixing.h"
#include "tarvos/presolve/hg_postsolve_stack.h"

class HgMipSolver;

// How far the root separation has moved the LP point away from the first LP
// point of the pass: the running mean of the unit directions of the moves
// (one per round), and the length of the current move along that mean.
struct HgRootSeparationProgress {
    std::vector<double> direction;
    // first: the first LP point; x: the LP point after round `round` (1, 2,
    // ...). Returns the length of the move x - first along the mean
    // direction, 0 while there is none.
    double update(const std::vector<double>& first, const std::vector<double>& x, int round);
};

// The restart test's estimate of the nodes the whole tree needs: the nodes
// since the last check, scaled by the open share of the tree over the share
// closed since then, plus the nodes of this run up to the last check. Both
// differences of tree weights are taken from their compensated parts and
// rounded once; the closed share since the last check is at least epsilon.
double hgEstimatedTreeNodes(const HgDoubleDouble& weight, const HgDoubleDouble& lastCheckWeight,
                            std::int64_t nodes, std::int64_t lastCheckNodes, std::int64_t nodesBeforeRun,
                            double epsilon);

class HgMipSolverData {
public:
    explicit HgMipSolverData(HgMipSolver& solver);

    HgMipSolver& mipsolver;                                           // the solver this data belongs to
    HgLp presolvedModel;                                              // the model the search runs on
    HgPresolveStatus presolveStatus = HgPresolveStatus::kNotPresolved;  // outcome of the last presolve
    // Reductions of every presolve of this solve and the maps from the
    // presolved model to the model the solve was given.
    presolve::HgPostsolveStack postsolveStack;
    // Rows of the original model: the postsolve stack counts the cuts that
    // restarts carried into the model as original rows beyond these.
    int origModelNumRow = 0;
    // The cut pool was rebuilt for the presolved model by its presolve (and
    // may hold the cut rows of an earlier restart): the setup keeps it.
    bool cutPoolFromPresolve = false;
    // The row-wise copy of the matrix (rowStart, rowIndex, rowValue,
    // rowMaxAbsCoef) is that of the current model: set when the set-up or
    // the probing preparation builds it, cleared by presolve's compaction,
    // which renumbers rows and columns.
    bool rowMatrixReady = false;

    HgDomain domain;                          // the global domain: bounds valid for every node
    HgNodeQueue nodeQueue;                    // the open nodes
    std::unique_ptr<HgLpRelaxation> lpRelaxation;       // the LP relaxation of the presolved model with the cuts
    HgPseudocost pseudocost;                  // branching pseudocosts, per column of the presolved model
    HgReducedCostFixing redcostFixing;        // reduced-cost fixings found at the root and the nodes
    HgCutPool cutPool;                        // the global cuts
    HgConflictPool conflictPool;              // the conflicts found by conflict analysis
    HgCliqueTable cliqueTable;                // cliques of binary literals
    HgImplications implications{mipsolver};   // implications and variable bounds found by probing
    bool cliquesExtracted = false;  // set by presolve's first probing, never cleared
    HgPrimalHeuristics primalHeuristics;            // the primal heuristics and their statistics
    HgSymmetryResult symmetries;              // symmetries of the presolved model
    // Orbits of the symmetries that stabilise the root's global domain.
    std::shared_ptr<const StabilizerOrbits> globalOrbits;
    std::unique_ptr<HgObjectiveFunction> objective;  // the objective as a propagatable row

    std::vector<int> rowStart, rowIndex;     // row-wise copy of the model: num_row + 1 starts, column indices
    std::vector<double> rowValue;            // its values, paired with rowIndex
    std::vector<double> rowMaxAbsCoef;       // num_row: largest absolute coefficient of each row
    std::vector<int> upLocks, downLocks;     // num_col: rows that an increase (decrease) of the column may violate
    std::vector<std::uint8_t> rowIntegral;   // num_row: integer coefficients on integer columns only
    // column lists, 0-based: integer, continuous, integer and implied integer, implied integer
    std::vector<int> integerColumns, continuousColumns, integralColumns, impliedIntegerColumns;
    int integerColumnCount = 0;              // size of integerColumns
    int binaryCount = 0;                     // integer columns with bounds [0, 1]
    // Sum over the unfixed integer columns at setup of ceil(log2(min(1 + u - l,
    // 1024))) with the model's bounds: the root separation round limit.
    int treeSizeLog2 = 0;
    double objIntegralScale = 0;             // scale that makes every objective value integral, 0 when none

    double feastol = 1e-6;                   // MIP feasibility tolerance
    double epsilon = 1e-9;                   // tolerance of coefficient comparisons
    double lowerBound = -kHgInf;             // global dual bound
    double upperBound = kHgInf;              // objective of the incumbent
    double upperLimit = kHgInf;              // nodes at or above it are pruned (incumbent or objective bound)
    double optimalityLimit = kHgInf;         // upper limit shrunk by the gap tolerances
    // Smallest bound of the nodes closed because they cannot improve the
    // incumbent by more than the gap tolerances (kept for the dual bound).
    double gapClosedLowerBound = kHgInf;
    std::vector<double> incumbent;           // num_col: the best solution, empty while none
    int incumbentSource = -1;  // source of the last improving solution
    HgDoubleDouble prunedTreeWeight;         // share of the search tree closed, in [0, 1]

    // counters of the solve, and their values when the current run (restart) began
    std::int64_t nodeCount = 0;
    std::int64_t leafCount = 0;
    std::int64_t lpIterations = 0;
    std::int64_t heuristicLpIterations = 0;
    std::int64_t separationLpIterations = 0;
    std::int64_t strongBranchingLpIterations = 0;
    std::int64_t nodeCountBeforeRun = 0;
    std::int64_t leafCountBeforeRun = 0;
    std::int64_t lpIterationsBeforeRun = 0;
    std::int64_t heuristicLpIterationsBeforeRun = 0;
    std::int64_t separationLpIterationsBeforeRun = 0;
    std::int64_t strongBranchingLpIterationsBeforeRun = 0;
    std::uint64_t repairLpCount = 0;
    std::uint64_t repairLpFeasibleCount = 0;
    std::uint64_t repairLpIterations = 0;
    // The last point that acceptSolution mapped to the original model broke
    // it (beyond the feasibility tolerance, after the repair LP).
    bool lastPointBrokeModel = false;
    int improvingSolutionCount = 0;
    int restartCount = 0;
    // clique table entries after the last presolve and after the first one
    int cliqueEntriesAfterPresolve = 0;
    int cliqueEntriesAfterFirstPresolve = 0;
    int rootRestartCount = 0;
    // separation rounds allowed per root pass; only shrinks over the passes of
    // one root evaluation
    int maxSeparationRounds = 2147483647;
    // LP bounds (original objective sense and offset) before and after the
    // separation loop of the first root pass
    double firstSeparationBoundBefore = -kHgInf;
    double firstSeparationBoundAfter = -kHgInf;
    // a root restart removed no column: no further restart at the root
    bool rootRestartStalled = false;

    double rootLpObjective = -kHgInf;        // objective of the latest root LP solve
    HgBasis rootLpBasis;                     // its basis
    std::vector<double> rootLpSolution;      // num_col: its solution
    std::vector<double> firstLpSolution;     // num_col: solution of the first root LP, before cuts
    double firstLpObjective = -kHgInf;       // its objective
    std::vector<double> analyticCenter;      // num_col: analytic center of the LP relaxation, when computed
    HgModelStatus analyticCenterStatus = HgModelStatus::kNotset;  // outcome of its computation
    bool analyticCenterReady = false;        // the analytic center is computed
    // Symmetry detection is wanted: the option, kept only while the model
    // has binary columns and while each detection finds some generator.
    bool detectSymmetry = false;
    double heuristicEffort = 0;              // effort of the primal heuristics (option mip_heuristic_effort)
    std::int64_t firstRootLpIterations = 0;  // iterations of the first root LP
    double avgRootLpIterations = 0;          // average iterations of the root LP solves

    double displayTime = 0;                  // time of the progress line being printed
    double lastDisplayTime = -kHgInf;        // time of the last progress line
    std::int64_t displayLineCount = 0;       // progress lines printed
    std::int64_t displayInterval = 0;        // held for the progress display; no line reads it

    // primal-dual integral: its value, and the bounds, gap and time it was last advanced with
    double pdIntegral = -kHgInf;
    double pdDualBound = -kHgInf;
    double pdPrimalBound = kHgInf;
    double pdGap = kHgInf;
    double pdLastTime = 0;

    // setup, presolve, restart
    void init();
    void runPresolve(int reduction_limit);
    void runSetup();
    void restartSearch();
    void transferRootBasis();
    void buildRowMatrix(const HgLp& model);
    void prepareProbingDomain();
    double newUpperLimit(double upper_bound, double abs_gap, double rel_gap) const;
    void setInfeasibleEnd();
    void dropFixedColumns();
    // After the search handed nodes to the queue or closed one: propagates
    // the global domain, then drops the queued nodes that contradict it and
    // makes global the bounds that every queued node imposes; the closed
    // tree weight is added to prunedTreeWeight. A clock of -1 is not timed.
    void propagateAndPruneQueue(int propagateClock = -1, int pruneClock = -1);
    // Stops whichever of the three root-evaluation section clocks runs.
    void clockOff();
    // Percentage of the integer columns of the last setup that are fixed or
    // substituted since.
    double inactiveIntegerColumnShare() const;
    void fixColumnsAtAnalyticCenter();

    // root node and search support
    void evaluateRootNode();
    // One pass of the root evaluation; true when the root asks to restart.
    bool evaluateRootPass();
    // The root LP after propagating the global domain, solved again while
    // columns change; kInfeasible also when the root is closed (by a bound
    // or an integral optimum), with the root counted as a node and a leaf.
    HgLpRelaxation::Status evaluateRootLp();
    // Iteration limit of the root LP solves inside separation and heuristics.
    int rootReSolveIterationLimit() const;
    bool rootRestartWanted();
    bool earlyRootRestartWanted();
    void keepRootReducedCosts(HgLpRelaxation::Status status);
    // Whether the heuristics' share of the LP iterations leaves room for more
    // heuristic work (always some room early in the search).
    bool heuristicBudgetLeft() const;
    bool moreHeuristicsAllowed() const { return false; }

    // incumbent and solutions
    bool checkAndAddSolution(const std::vector<double>& point, int source);
    // The point satisfies the bounds, integrality and rows of the presolved
    // model within feastol.
    bool pointIsFeasible(const std::vector<double>& point) const;
    bool acceptSolution(const std::vector<double>& point, double objective, int source, bool user_solution);
    // With store set, a feasible point replaces the stored solution only when
    // its internal objective is not above store_below (or none feasible is stored).
    double transformToOriginalSpace(const std::vector<double>& point, bool store, double store_below = kHgInf);
    HgModelStatus tryTrivialSolutions();
    bool rowsFeasible(const std::vector<double>& point) const;
    void reportImprovingSolution(double new_upper_limit);
    void fillCallbackProgress(double objective);
    bool callbackWithProgress(int callback_type, double objective, std::string message);
    void queryUserSolution(double objective, int origin);
    void advancePdIntegral(double from_lb, double to_lb, double from_ub, double to_ub);
    void updateLowerBound(double new_lower_bound);
    // The global dual bound from the queue and the gap-closed nodes.
    double openLowerBound() const { return std::min(nodeQueue.bestLowerBound(), gapClosedLowerBound); }

    // progress display and limits
    void printProgressHeader();
    void printProgressLine(int source);
    bool checkLimits(std::int64_t node_offset = 0);
};

std::string formatObjectiveText(double value, const char* suffix = "");
std::string formatCountText(std::int64_t count);

// The MIP presolve entry points. The MIP data runs the engine's presolve
// (presolve::HPresolve in MIP mode) on its presolved model and keeps the
// reductions on its postsolve stack; undoMipPresolve maps a presolved point
// back to the model the solve was given and reduceMipSolution an original
// point into the presolved space. A presolve function set here replaces the
// engine (tests use it to make presolve decide a model).
struct HgMipPresolveHooks {
    HgModelStatus (*presolve)(HgMipSolver& solver, HgLp& model, int reduction_limit,
                              HgPresolveStatus& presolve_status) = nullptr;
};
void setMipPresolveHooks(const HgMipPresolveHooks& hooks);
using HgMipPresolveFunction = decltype(HgMipPresolveHooks::presolve);
void setMipPresolveFunction(HgMipPresolveFunction function);
void undoMipPresolve(const HgMipSolver& solver, std::vector<double>& col_value);
std::vector<double> reduceMipSolution(const HgMipSolver& solver, const std::vector<double>& col_value);
