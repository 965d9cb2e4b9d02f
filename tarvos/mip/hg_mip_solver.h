#pragma once
// The MIP solver: one mixed-integer programme solved by LP-based branch and
// bound with the options and callback of the solver object that asked for it.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/mip/hg_mip_timer.h"
#include "tarvos/simplex/hg_lp_solver.h"

// The part of a row activity that double arithmetic cannot resolve: a few
// units in the last place of the sum of the magnitudes of the row's terms
// (activities of 1e11 that cancel to a right-hand side of 1 carry errors of
// 1e-5 in any representation of the point). Row checks of MIP solutions
// allow this on top of the feasibility tolerance.
constexpr double kMipRowRoundingUlps = 64;
inline double mipRowRoundingAllowance(double term_magnitude) {
    return kMipRowRoundingUlps * std::numeric_limits<double>::epsilon() * term_magnitude;
}
// Per row of a column-wise LP, the sum of the magnitudes of its terms at the
// column values x (zeros when the matrix is not column-wise).
std::vector<double> mipRowTermMagnitudes(const HgLp& lp, const std::vector<double>& x);
// The violation of a row activity: 0 within its bounds widened by tol and
// its rounding allowance, else its distance from the nearer bound less the
// allowance (+inf for NaN).
double mipRowViolation(double activity, double lower, double upper, double tol, double term_magnitude);

// Sets each integer column of x within tol of an integer to that integer:
// a user reads integer columns as integers, so solutions are checked,
// stored and handed out that way.
void mipRoundNearIntegers(const HgLp& lp, double tol, std::vector<double>& x);

class HgMipSolverData;
class HgSearch;
class HgSeparationDriver;
struct HgBasis;

inline double senseOf(const HgLp& lp) { return static_cast<double>(static_cast<int>(lp.sense_)); }
class HgCliqueTable;
class HgImplications;
struct HgPseudocostSeed;

// Where a MIP solution came from.
enum HgMipSolutionSource : int {
    kSolutionSourceNone = -1,
    kSolutionSourceBranching = 0,
    kSolutionSourceCentralRounding = 1,
    kSolutionSourceFeasibilityPump = 2,
    kSolutionSourceHeuristic = 3,
    kSolutionSourceSubMip = 4,
    kSolutionSourceEmptyMip = 5,
    kSolutionSourceRandomizedRounding = 6,
    kSolutionSourceSolveLp = 7,
    kSolutionSourceEvaluateNode = 8,
    kSolutionSourceUnbounded = 9,
    kSolutionSourceTrivialZero = 10,
    kSolutionSourceTrivialLower = 11,
    kSolutionSourceTrivialUpper = 12,
    kSolutionSourceTrivialPoint = 13,
    kSolutionSourceUserSolution = 14,
    kSolutionSourceCount = 15,
};

std::string solutionSourceToString(int source, bool letter);

struct HgSavedSolution {
    double objective = 0;
    std::vector<double> col_value;
};

class HgMipSolver {
public:
    HgCallback* callback = nullptr;
    const HgOptions* options = nullptr;
    const HgLp* model = nullptr;
    const HgLp* origModel = nullptr;
    HgModelStatus modelStatus = HgModelStatus::kNotset;
    std::vector<double> solution;
    double solutionObjective;
    double boundViolation = 0;
    double integralityViolation = 0;
    double rowViolation = 0;
    double dualBound = 0;
    double primalBound = 0;
    double gap = 0;
    std::int64_t nodeCount = 0;
    std::int64_t totalLpIterations = 0;
    double primalDualIntegral = 0;
    FILE* improvingSolutionFile = nullptr;
    std::vector<HgSavedSolution> savedSolutions;
    // Nodes after which a search that holds no feasible point stops with kSolutionLimit
    // (-1: never), for a caller that has another way to a point; stoppedWithoutPoint tells
    // that this limit ended the search.
    std::int64_t nodeLimitWithoutPoint = -1;
    bool stoppedWithoutPoint = false;
    bool submip = false;
    int submipLevel = 0;
    int maxSubmipLevel = 0;
    const HgBasis* rootBasis = nullptr;
    const HgPseudocostSeed* pseudocostSeed = nullptr;
    HgCliqueTable* cliqueTableSeed = nullptr;
    HgImplications* implicationsSeed = nullptr;
    std::unique_ptr<HgMipSolverData> mipdata_;
    MipTimer mipTimer;
    HgTimer timer;
    int presolveClock = 0;
    int solveClock = 0;
    int postsolveClock = 0;

    HgLpSolverMaker lpSolverMaker = nullptr;  // creates the search's LP solvers
    HgMipSolver(HgCallback& callback, const HgOptions& options, const HgLp& lp, const HgSolution& start,
                HgLpSolverMaker lp_solver_maker, bool submip = false, int submip_level = 0);
    ~HgMipSolver();
    HgMipSolver(const HgMipSolver&) = delete;
    HgMipSolver& operator=(const HgMipSolver&) = delete;

    void run();
    void finishRun();

    // State of the node selection over one search: stall count, number of
    // picks, the pick of the last best-bound node, and the start basis of
    // the node installed last (shared with the LP relaxation).
    struct NodeSelection {
        std::int64_t stallCount = 0;
        std::int64_t selectionCount = 0;
        std::int64_t lastBestBoundPick = 0;
        std::shared_ptr<const HgBasis> nodeBasis;
    };
    // Picks nodes from the queue until one is open after evaluation and
    // separation, and leaves it installed in the search with its start
    // basis; closed nodes count as leaves and nodes. True when a limit
    // stopped the selection (the stall limit sets kSolutionLimit).
    bool selectNode(HgSearch& search, HgSeparationDriver& sepa, NodeSelection& state);
    // The start basis of a node taken from the queue: the LP's stored
    // basis when it fits the LP, else the root LP basis with its row
    // statuses cut or extended (basic) to the LP's rows, which then becomes
    // the LP's stored basis.
    std::shared_ptr<const HgBasis> nodeStartBasis();
    // Violations and objective of a point of a model; true when the point
    // is feasible within the MIP feasibility tolerance. A row's violation is
    // what exceeds its rounding allowance (mipRowRoundingAllowance).
    bool checkSolutionFeasibility(const HgLp& lp, const std::vector<double>& col_value,
                                  const std::vector<double>* row_value, double& bound_violation,
                                  double& row_violation, double& integrality_violation, double& objective) const;
    void reportCutPool() const;
    // Whether the stored solution meets the model within the MIP feasibility
    // tolerance. A point that stayed infeasible after its repair is stored
    // while no feasible one is, so a stored point alone is no solution.
    bool solutionFeasible() const;

    double feastol() const { return options->mip_feasibility_tolerance; }
    const HgLogOptions& logOptions() const { return options->log_options; }
};
