// The MIP run: presolve, setup, trivial heuristics, root node, then plunges
// and node selection from the queue until the tree is closed or a limit
// stops the search; and the finishing step with the "Solving report".
#include "tarvos/mip/hg_mip_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_sparse_matrix.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/mip/hg_mip_root_tasks.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/search/hg_search.h"
#include "tarvos/mip/clique/hg_mip_clique_hooks.h"

HgMipSolver::HgMipSolver(HgCallback& cb, const HgOptions& opts, const HgLp& lp, const HgSolution& start,
                         HgLpSolverMaker lp_solver_maker, bool is_submip, int submip_level)
    : callback(&cb),
      options(&opts),
      model(&lp),
      origModel(&lp),
      solutionObjective(kHgInf),
      submip(is_submip),
      submipLevel(submip_level),
      lpSolverMaker(lp_solver_maker) {
    timer.defineClock("Run Tarvos");
    presolveClock = timer.defineClock("Presolve");
    solveClock = timer.defineClock("Solve");
    postsolveClock = timer.defineClock("Postsolve");
    if (start.value_valid) {
        double bound_violation = 0, row_violation = 0, integrality_violation = 0, obj = 0;
        const bool use_rows = static_cast<int>(start.row_value.size()) == lp.num_row_;
        if (static_cast<int>(start.col_value.size()) == lp.num_col_) {
            solution = start.col_value;
            mipRoundNearIntegers(lp, opts.mip_feasibility_tolerance, solution);
            // Row values the caller gave belong to the unrounded point.
            const bool rounded = solution != start.col_value;
            checkSolutionFeasibility(lp, solution, use_rows && !rounded ? &start.row_value : nullptr,
                                     bound_violation, row_violation, integrality_violation, obj);
            solutionObjective = obj;
            boundViolation = bound_violation;
            rowViolation = row_violation;
            integralityViolation = integrality_violation;
        }
    }
}

HgMipSolver::~HgMipSolver() {
    if (improvingSolutionFile) std::fclose(improvingSolutionFile);
}

bool HgMipSolver::checkSolutionFeasibility(const HgLp& lp, const std::vector<double>& x,
                                           const std::vector<double>* row_value, double& bound_violation,
                                           double& row_violation, double& integrality_violation,
                                           double& objective) const {
    const double tol = options->mip_feasibility_tolerance;
    bound_violation = row_violation = integrality_violation = 0;
    HgDoubleDouble obj(lp.offset_);
    for (int j = 0; j < lp.num_col_; ++j) {
        const double v = x[j];
        obj += lp.col_cost_[j] * v;
        if (std::isnan(v)) {
            bound_violation = kHgInf;
            continue;
        }
        if (!lp.integrality_.empty() && lp.integrality_[j] == HgVarType::kInteger)
            integrality_violation = std::max(integrality_violation, std::fabs(v - std::round(v)));
        if (v < lp.col_lower_[j] - tol) bound_violation = std::max(bound_violation, lp.col_lower_[j] - v);
        else if (v > lp.col_upper_[j] + tol) bound_violation = std::max(bound_violation, v - lp.col_upper_[j]);
    }
    if (lp.num_row_ > 0) {
        std::vector<double> computed;
        const std::vector<double>* rows = row_value;
        if (rows == nullptr) {
            computed.assign(lp.num_row_, 0);
            calculateRowValuesQuad(lp, x, computed);
            rows = &computed;
        }
        const std::vector<double> magnitude = mipRowTermMagnitudes(lp, x);
        for (int i = 0; i < lp.num_row_; ++i)
            row_violation = std::max(
                row_violation, mipRowViolation((*rows)[i], lp.row_lower_[i], lp.row_upper_[i], tol, magnitude[i]));
    }
    objective = obj.value();
    return tol >= bound_violation && tol >= row_violation && tol >= integrality_violation;
}

bool HgMipSolver::solutionFeasible() const {
    const double tol = options->mip_feasibility_tolerance;
    return solutionObjective < kHgInf && tol >= boundViolation && tol >= integralityViolation && tol >= rowViolation;
}

void mipRoundNearIntegers(const HgLp& lp, double tol, std::vector<double>& x) {
    if (lp.integrality_.empty()) return;
    for (int j = 0; j < lp.num_col_ && j < static_cast<int>(x.size()); ++j) {
        if (lp.integrality_[j] != HgVarType::kInteger) continue;
        const double r = std::round(x[j]);
        if (std::fabs(x[j] - r) <= tol) x[j] = r + 0.0;  // + 0.0: no negative zero
    }
}

std::vector<double> mipRowTermMagnitudes(const HgLp& lp, const std::vector<double>& x) {
    std::vector<double> magnitude(lp.num_row_, 0.0);
    if (!lp.a_matrix_.isColwise() || static_cast<int>(x.size()) < lp.num_col_) return magnitude;
    for (int j = 0; j < lp.num_col_; ++j)
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el)
            magnitude[lp.a_matrix_.index_[el]] += std::fabs(lp.a_matrix_.value_[el] * x[j]);
    return magnitude;
}

double mipRowViolation(double activity, double lower, double upper, double tol, double term_magnitude) {
    const double allowance = mipRowRoundingAllowance(term_magnitude);
    if (std::isnan(activity) || std::isnan(allowance)) return kHgInf;
    if (activity < lower - tol - allowance) return lower - activity - allowance;
    if (activity > upper + tol + allowance) return activity - upper - allowance;
    return 0;
}

double hgEstimatedTreeNodes(const HgDoubleDouble& weight, const HgDoubleDouble& lastCheckWeight,
                            std::int64_t nodes, std::int64_t lastCheckNodes, std::int64_t nodesBeforeRun,
                            double epsilon) {
    const double open = (HgDoubleDouble(1.0) - weight).value();
    const double closedSince = (weight - lastCheckWeight).value();
    return open * static_cast<double>(nodes - lastCheckNodes) / std::max(epsilon, closedSince) +
           static_cast<double>(lastCheckNodes - nodesBeforeRun);
}

void HgMipSolver::reportCutPool() const {
    if (!callback->user_callback) return;
    HgCallbackDataOut& out = callback->data_out;
    int num_col = model->num_col_, num_cut = 0;
    std::vector<double> lower, upper;
    HgSparseMatrix rows;
    rows.start_.assign(1, 0);
    if (mipdata_ && mipdata_->lpRelaxation) mipdata_->lpRelaxation->exportCutPool(num_col, num_cut, lower, upper, rows);
    out.cut_pool_num_col = num_col;
    out.cut_pool_num_cut = num_cut;
    out.cut_pool_num_nz = rows.start_[num_cut];
    out.cut_pool_start = rows.start_.data();
    out.cut_pool_index = rows.index_.data();
    out.cut_pool_value = rows.value_.data();
    out.cut_pool_lower = lower.data();
    out.cut_pool_upper = upper.data();
    callback->invoke(kCallbackMipGetCutPool, "MIP cut pool");
    out.cut_pool_start = nullptr;
    out.cut_pool_index = nullptr;
    out.cut_pool_value = nullptr;
    out.cut_pool_lower = nullptr;
    out.cut_pool_upper = nullptr;
}

namespace {

// One separation round at the root: the round, the root LP evaluated again
// and, in a sub-MIP or while there is no incumbent, randomized rounding of
// the new LP point. Returns the status of the root LP (kInfeasible: the root
// is done); the round's count of bound changes and cuts goes to ncuts.
HgLpRelaxation::Status separateRootRound(HgMipSolverData& d, HgSeparationDriver& sepa,
                                         HgLpRelaxation::Status status, int* ncuts = nullptr) {
    HgLpRelaxation& lp = *d.lpRelaxation;
    const std::int64_t iterationsBefore = lp.numLpIterations();
    const int found = sepa.separationRound(d.domain, status);
    if (ncuts) *ncuts = found;
    d.separationLpIterations += lp.numLpIterations() - iterationsBefore;
    d.lpIterations += lp.numLpIterations() - iterationsBefore;
    d.avgRootLpIterations = lp.avgSolveIterations();
    status = d.evaluateRootLp();
    if (status == HgLpRelaxation::Status::kInfeasible) return status;
    if (!d.mipsolver.submip && !d.incumbent.empty()) return status;
    d.primalHeuristics.randomizedRounding(lp.colValues());
    d.primalHeuristics.flushStatistics();
    return d.evaluateRootLp();
}

// The root separation loop: rounds at the global domain while the LP has
// fractional columns, until a round adds no cut, the round limit is
// reached, or three rounds in a row moved the LP point and the objective
// too little. Returns the status of the last root LP; abandon is set when
// a limit stopped the root or a round closed it.
HgLpRelaxation::Status separateRoot(HgMipSolverData& d, HgSeparationDriver& sepa, HgAnalyticCenterTask& centre,
                                    HgLpRelaxation::Status status, int& rounds, bool& restartRequested,
                                    bool& abandon) {
    HgMipSolver& m = d.mipsolver;
    HgLpRelaxation& lp = *d.lpRelaxation;
    const int maxRounds = d.maxSeparationRounds;
    restartRequested = false;
    abandon = false;
    // Progress is measured from the pass's first LP point and objective.
    const std::vector<double>& firstSolution = d.firstLpSolution;
    const double firstObjective = d.firstLpObjective;
    const double startObjective = lp.objective();
    HgRootSeparationProgress measure;
    int stall = 0;
    double progressBefore = 0;
    rounds = 0;
    if (m.mipTimer.active) {
        hgUserLog(m.logOptions(), HgLogType::kInfo, "MIP-Timing: %11.2g - starting  separation\n", m.timer.read(0));
        std::fflush(stdout);
    }
    m.mipTimer.start(kMipClockRootSeparation);
    while (HgLpRelaxation::scaledOptimal(status)) {
        if (lp.fractionalColumns().empty() || stall >= 3) break;
        d.printProgressLine(kSolutionSourceNone);
        if (d.checkLimits(0)) {
            abandon = true;
            break;
        }
        if (rounds == maxRounds) break;
        // Enough integer columns fixed for a restart: the root ends the
        // separation and its final test restarts.
        d.dropFixedColumns();
        if (!m.submip && m.options->presolve != "false" && d.inactiveIntegerColumnShare() >= 10) {
            restartRequested = true;
            break;
        }
        m.mipTimer.start(kMipClockSeparation);
        int ncuts = 0;
        status = separateRootRound(d, sepa, status, &ncuts);
        m.mipTimer.stop(kMipClockSeparation);
        if (status == HgLpRelaxation::Status::kInfeasible) {
            abandon = true;
            break;
        }
        ++rounds;
        if (!HgLpRelaxation::scaledOptimal(status)) break;
        // From the fifth round on, the analytic centre is waited for inside
        // the loop: its fixings and central rounding may close the gap
        // before further rounds are spent.
        if (rounds >= 5 && !m.submip && !d.analyticCenterReady) {
            if (d.checkLimits(0)) {
                abandon = true;
                break;
            }
            m.mipTimer.start(kMipClockFinishAnalyticCentreComputation1);
            centre.finish();
            m.mipTimer.stop(kMipClockFinishAnalyticCentreComputation1);
            m.mipTimer.start(kMipClockCentralRounding);
            d.primalHeuristics.centralRounding();
            d.primalHeuristics.flushStatistics();
            m.mipTimer.stop(kMipClockCentralRounding);
            if (d.checkLimits(0)) {
                abandon = true;
                break;
            }
            m.mipTimer.start(kMipClockEvaluateRootLp1);
            status = d.evaluateRootLp();
            m.mipTimer.stop(kMipClockEvaluateRootLp1);
            if (status == HgLpRelaxation::Status::kInfeasible) {
                abandon = true;
                break;
            }
            if (!HgLpRelaxation::scaledOptimal(status)) break;
        }
        // Progress: the move away from the first LP point, measured along
        // the mean direction of the moves so far.
        double progress = measure.update(firstSolution, lp.colValues(), rounds);
        const double objective = lp.objective();
        if (rounds != 1) {
            progress = progress / 3 + 2 * progressBefore / 3;
            if (1.01 * progressBefore > progress &&
                1.001 * (d.rootLpObjective - firstObjective) >= objective - firstObjective)
                ++stall;
            else
                stall = 0;
        }
        d.rootLpObjective = objective;
        lp.setSimplexIterationLimit(d.rootReSolveIterationLimit());
        if (ncuts == 0) break;
        if (!m.submip) d.queryUserSolution(m.solutionObjective, 3);
        progressBefore = progress;
    }
    m.mipTimer.stop(kMipClockRootSeparation);
    if (m.mipTimer.active) {
        hgUserLog(m.logOptions(), HgLogType::kInfo, "MIP-Timing: %11.2g - completed separation\n", m.timer.read(0));
        std::fflush(stdout);
    }
    // One developer-log line for the record: the LP bound before and after,
    // in the original objective, the separation LP work and the cuts per
    // separator.
    const double sense = senseOf(*m.origModel);
    const double offset = d.presolvedModel.offset_;
    std::string found;
    for (const std::unique_ptr<HgSeparator>& separator : sepa.separators) {
        found += found.empty() ? "" : ", ";
        found += m.timer.clock_names[separator->clockIndex] + " " + std::to_string(separator->numCutsFound);
    }
    const double lastObjective = HgLpRelaxation::scaledOptimal(status) ? lp.objective() : d.rootLpObjective;
    if (d.restartCount == 0) {
        d.firstSeparationBoundBefore = sense * (startObjective + offset);
        d.firstSeparationBoundAfter = sense * (lastObjective + offset);
    }
    hgDevLog(m.logOptions(), HgLogType::kInfo,
             "Root separation: %d rounds, LP bound %.10g -> %.10g, %lld separation LP iterations, pool cuts %d "
             "(%s)\n",
             rounds, sense * (startObjective + offset), sense * (lastObjective + offset),
             static_cast<long long>(d.separationLpIterations), d.cutPool.numCuts(), found.c_str());
    return status;
}


// Separation rounds at a node taken from the queue, while the LP improves
// enough and stays below the optimality limit; without a solved LP with
// fractional columns the LP's cut rows and the pool age instead. Returns the
// number of cuts added.
int separateNode(HgMipSolverData& d, HgSeparationDriver& sepa, HgDomain& localdom) {
    HgLpRelaxation& lp = *d.lpRelaxation;
    HgLpRelaxation::Status status = lp.status();
    if (!HgLpRelaxation::scaledOptimal(status) || lp.fractionalColumns().empty()) {
        lp.ageLpCuts(true);
        d.cutPool.ageCuts();
        return 0;
    }
    int total = 0;
    while (d.optimalityLimit > lp.objective()) {
        const double before = lp.objective();
        const std::int64_t iterationsBefore = lp.numLpIterations();
        const int ncuts = sepa.separationRound(localdom, status);
        d.separationLpIterations += lp.numLpIterations() - iterationsBefore;
        d.lpIterations += lp.numLpIterations() - iterationsBefore;
        total += ncuts;
        if (ncuts == 0 || localdom.infeasible()) break;
        if (!HgLpRelaxation::scaledOptimal(status) || lp.fractionalColumns().empty()) break;
        const double after = lp.objective();
        if (std::max(d.feastol, before - d.rootLpObjective) * 1.01 >= after - d.rootLpObjective) break;
        if (after >= d.optimalityLimit) break;
    }
    return total;
}

// A root LP without a solved status and without a limit behind it (the LP
// solver gave up, failed, or could not take the model) bounds nothing, and
// every node LP of the search would meet the same LP: branching on its
// columns would go on for ever on unbounded integer columns. The run ends
// here with a solve error instead of running into a limit. Returns true when
// the root is not to be queued: the run stops, on this error or on a limit
// that checkLimits has set. An LP stopped by the time limit or a stop
// request queues the root, and the search's limit test reports it.
bool rootLpUndecided(HgMipSolverData& d, HgLpRelaxation::Status status) {
    if (status != HgLpRelaxation::Status::kError) return false;
    if (d.checkLimits(0)) return true;
    const HgModelStatus lpStatus = d.lpRelaxation->lpSolver().getModelStatus();
    if (lpStatus == HgModelStatus::kTimeLimit || lpStatus == HgModelStatus::kInterrupt) return false;
    HgMipSolver& m = d.mipsolver;
    hgUserLog(m.logOptions(), HgLogType::kWarning,
              "The LP solver gave no answer for the root LP relaxation (LP model status: %s): the MIP solve stops\n",
              hgModelStatusToString(lpStatus).c_str());
    if (m.modelStatus == HgModelStatus::kNotset) m.modelStatus = HgModelStatus::kSolveError;
    return true;
}

// Makes the global domain's new bounds the base of the search: clique
// table and implications drop what the fixings settle, the LP and the
// search's local domain take the global bounds, and the changed-column
// marks are cleared.
void applyGlobalChanges(HgMipSolverData& d, HgSearch& search, const HgLogOptions& log) {
    hgDevLog(log, HgLogType::kInfo, "added %d global bound changes\n",
             static_cast<int>(d.domain.changedColumns().size()));
    d.cliqueTable.removeFixedColumns(d.domain);
    for (int col : d.domain.changedColumns()) d.implications.pruneVarBounds(col);
    d.domain.resetToChangeStack({});
    d.lpRelaxation->setBounds(d.domain.col_lower_, d.domain.col_upper_);
    search.resetLocalDomain();
    d.domain.forgetChangedColumns();
    d.dropFixedColumns();
}

}  // namespace

void HgMipSolverData::evaluateRootNode() {
    maxSeparationRounds = mipsolver.submip ? 5 : 2147483647;
    if (restartCount == 0)
        maxSeparationRounds =
            std::min(maxSeparationRounds, static_cast<int>(2 * std::sqrt(static_cast<double>(treeSizeLog2))));
    for (;;) {
        // One pass per model: a restart at the root presolves the model
        // again and evaluates the smaller root from the start.
        if (!evaluateRootPass()) return;
        const double p = inactiveIntegerColumnShare();
        hgUserLog(mipsolver.logOptions(), HgLogType::kInfo, "%.1f%% inactive integer columns, restarting\n", p);
        mipsolver.mipTimer.start(kMipClockPerformRestart);
        const int columns_before = presolvedModel.num_col_;
        restartSearch();
        mipsolver.mipTimer.stop(kMipClockPerformRestart);
        ++rootRestartCount;
        // A restart whose presolve removed no column would find the same
        // inactive columns again: the root does not restart once more.
        if (presolvedModel.num_col_ >= columns_before) rootRestartStalled = true;
        if (mipsolver.modelStatus != HgModelStatus::kNotset) return;
    }
}

// The reduced costs of a dual feasible root LP bound the columns against
// every later incumbent; with a cutoff known already they fix columns now.
void HgMipSolverData::keepRootReducedCosts(HgLpRelaxation::Status status) {
    if (status != HgLpRelaxation::Status::kOptimal && status != HgLpRelaxation::Status::kDualFeasibleOnly) return;
    const HgSolution& s = lpRelaxation->solution();
    if (!s.dual_valid) return;
    redcostFixing.storeRootReducedCosts(mipsolver, s.col_dual, lpRelaxation->objective());
    if (upperLimit < kHgInf) redcostFixing.applyStoredBounds(mipsolver);
}

// Before any separation round: a tenth of the integer columns already
// inactive makes a smaller model at once. Unlike the test at the end of the
// root, this one holds in a sub-MIP too.
bool HgMipSolverData::earlyRootRestartWanted() {
    const HgMipSolver& m = mipsolver;
    if (rootRestartStalled || !m.options->mip_allow_restart || m.options->presolve == "false" ||
        m.options->presolve == "off")
        return false;
    return inactiveIntegerColumnShare() >= 10;
}

bool HgMipSolverData::rootRestartWanted() {
    const HgMipSolver& m = mipsolver;
    if (m.submip || rootRestartStalled || !m.options->mip_allow_restart || m.options->presolve == "false" ||
        m.options->presolve == "off")
        return false;
    dropFixedColumns();
    const double p = inactiveIntegerColumnShare();
    return p >= 2.5 || (p > 0 && restartCount == 0);
}

int HgMipSolverData::rootReSolveIterationLimit() const {
    const double limit = std::max(10000.0, 10.0 * avgRootLpIterations);
    return static_cast<int>(std::min(limit, 2147483647.0));
}

namespace {
// Whether a root LP that the LP solver left undecided with dual
// infeasibilities (rows scaled over many orders of magnitude can keep the
// simplex from proving a ray it is near) has an improving ray all the same:
// the search would otherwise find ever better solutions until a limit.
bool rootLpUndecidedRay(HgMipSolverData& d, HgLpRelaxation::Status status) {
    if (status != HgLpRelaxation::Status::kPrimalFeasibleOnly && status != HgLpRelaxation::Status::kError)
        return false;
    if (d.lpRelaxation->lpSolver().getModelStatus() != HgModelStatus::kUnknown) return false;
    const HgMipSolver& m = d.mipsolver;
    const std::unique_ptr<HgLpSolver> solver = m.lpSolverMaker();
    if (!mipRelaxationHasImprovingRay(*m.model, *m.options, m.options->time_limit - m.timer.read(0), *solver))
        return false;
    hgUserLog(m.logOptions(), HgLogType::kInfo,
              "The root LP ended undecided, and the LP relaxation has an improving ray: it is unbounded\n");
    // As from an unbounded LP, its feasible point is a candidate solution.
    if (status == HgLpRelaxation::Status::kPrimalFeasibleOnly)
        d.checkAndAddSolution(d.lpRelaxation->lpSolver().getSolution().col_value, kSolutionSourceUnbounded);
    return true;
}
}  // namespace

// Propagates the global domain and solves the root LP again while columns
// change. The root's own endings are made here: an infeasible domain or LP
// closes the root with lowerBound = upperBound, an integral optimal LP that
// becomes the incumbent closes it optimal, and a bound above the optimality
// limit closes it with the bound kept; each counts the root as one node and
// one leaf and returns kInfeasible. An unbounded LP sets the model status.
HgLpRelaxation::Status HgMipSolverData::evaluateRootLp() {
    HgMipSolver& m = mipsolver;
    HgLpRelaxation::Status status = lpRelaxation->status();
    for (;;) {
        domain.propagate();
        if (globalOrbits && !domain.infeasible()) globalOrbits->fixOrbits(domain);
        if (domain.infeasible()) {
            updateLowerBound(upperBound);
            break;
        }
        bool solved = false;
        const bool lastStatusKnown = lpRelaxation->lpSolver().getModelStatus() != HgModelStatus::kNotset &&
                                     lpRelaxation->status() != HgLpRelaxation::Status::kUnsolved;
        if (!domain.changedColumns().empty() || !lastStatusKnown) {
            if (!domain.changedColumns().empty()) {
                dropFixedColumns();
                domain.forgetChangedColumns();
                lpRelaxation->syncColumnBounds(domain);
            }
            const std::int64_t iterationsBefore = lpRelaxation->numLpIterations();
            status = lpRelaxation->resolveForDomain(&domain);
            lpIterations += lpRelaxation->numLpIterations() - iterationsBefore;
            avgRootLpIterations = lpRelaxation->avgSolveIterations();
            solved = true;
            if (status == HgLpRelaxation::Status::kUnbounded || rootLpUndecidedRay(*this, status)) {
                // Unbounded needs a feasible point beside the ray: a stored
                // point that breaks the model leaves the question open.
                m.modelStatus =
                    m.solutionFeasible() ? HgModelStatus::kUnbounded : HgModelStatus::kUnboundedOrInfeasible;
                prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
                ++nodeCount;
                ++leafCount;
                return HgLpRelaxation::Status::kUnbounded;
            }
            if (status == HgLpRelaxation::Status::kOptimal && lpRelaxation->fractionalColumns().empty() &&
                acceptSolution(lpRelaxation->colValues(), lpRelaxation->objective(), kSolutionSourceEvaluateNode, false)) {
                m.modelStatus = HgModelStatus::kOptimal;
                updateLowerBound(upperBound);
                prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
                ++nodeCount;
                ++leafCount;
                return HgLpRelaxation::Status::kInfeasible;
            }
        } else {
            status = lpRelaxation->status();
        }
        if (status == HgLpRelaxation::Status::kInfeasible) {
            updateLowerBound(upperBound);
            break;
        }
        if (lpRelaxation->status() == HgLpRelaxation::Status::kOptimal ||
            lpRelaxation->status() == HgLpRelaxation::Status::kDualFeasibleOnly) {
            updateLowerBound(std::max(lowerBound, lpRelaxation->objective()));
            if (solved) keepRootReducedCosts(lpRelaxation->status());
        }
        if (lowerBound > optimalityLimit) break;
        if (domain.changedColumns().empty()) return status;
    }
    prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
    ++nodeCount;
    ++leafCount;
    return HgLpRelaxation::Status::kInfeasible;
}

bool HgMipSolverData::evaluateRootPass() {
    HgMipSolver& m = mipsolver;
    using Status = HgLpRelaxation::Status;
    m.mipTimer.start(kMipClockEvaluateRootNode0);
    // The background tasks are waited for (the symmetry detection last) when
    // this scope ends; a restart is made only after that.
    // A detection that finds no generator (or has no column to search)
    // is not run again for the rest of the solve, restarts included.
    struct SymmetryOutcome {
        HgMipSolverData& d;
        bool ran = false;
        ~SymmetryOutcome() {
            if (ran && d.symmetries.numFoundGenerators == 0) d.detectSymmetry = false;
        }
    } symmetryOutcome{*this};
    std::optional<HgSymmetryRootTask> symmetryDetection;
    if (detectSymmetry) {
        m.mipTimer.start(kMipClockStartSymmetryDetection);
        symmetryDetection.emplace(*this);
        symmetryOutcome.ran = true;
        m.mipTimer.stop(kMipClockStartSymmetryDetection);
    }
    HgAnalyticCenterTask analyticCenterTask(*this);
    // Whichever section clock still runs stops on every way out, before
    // the tasks are waited for.
    struct SectionClocksOff {
        HgMipSolverData& d;
        ~SectionClocksOff() { d.clockOff(); }
    } sectionClocksOff{*this};
    lpRelaxation->setSimplexIterationLimit(2147483647);
    lpRelaxation->setBounds(domain.col_lower_, domain.col_upper_);
    domain.forgetChangedColumns();
    lpRelaxation->setObjectiveLimit(upperLimit);
    updateLowerBound(std::max(lowerBound, domain.propagatedObjectiveBound()));
    printProgressLine(kSolutionSourceNone);
    // A solution the user has before the first LP bounds it already.
    if (!m.submip) queryUserSolution(m.solutionObjective, 2);
    const int m_rows = presolvedModel.num_row_, n_cols = presolvedModel.num_col_;
    if (rootLpBasis.valid && static_cast<int>(rootLpBasis.col_status.size()) == n_cols &&
        static_cast<int>(rootLpBasis.row_status.size()) == m_rows) {
        lpRelaxation->setStoredBasis(std::make_shared<const HgBasis>(rootLpBasis));
    } else if (m.rootBasis && static_cast<int>(m.rootBasis->col_status.size()) == n_cols &&
               static_cast<int>(m.rootBasis->row_status.size()) == m_rows) {
        lpRelaxation->setStoredBasis(std::make_shared<const HgBasis>(*m.rootBasis));
    } else {
        // Without a basis the first root LP may go through the LP presolve.
        lpRelaxation->lpSolver().setOptionValue("presolve", std::string(m.options->mip_root_presolve_only ? "false" : "true"));
    }
    if (m.options->debug_level != 0) lpRelaxation->lpSolver().setOptionValue("output_flag", m.options->output_flag);
    m.mipTimer.start(kMipClockEvaluateRootLp);
    Status status = evaluateRootLp();
    m.mipTimer.stop(kMipClockEvaluateRootLp);
    if (restartCount == 0) firstRootLpIterations = lpIterations;
    lpRelaxation->lpSolver().setOptionValue("output_flag", false);
    lpRelaxation->lpSolver().setOptionValue("presolve", std::string("false"));
    lpRelaxation->lpSolver().setOptionValue("parallel", std::string("false"));
    if (status == Status::kInfeasible || status == Status::kUnbounded) return false;
    if (rootLpUndecided(*this, status)) return false;
    if (!HgLpRelaxation::scaledOptimal(status)) {
        // Without a root bound the search starts from the root anyway.
        nodeQueue.addNode({}, {}, lowerBound, lowerBound, 1);
        return false;
    }
    rootLpObjective = firstLpObjective = lpRelaxation->objective();
    firstLpSolution = lpRelaxation->colValues();
    {
        // The basis of the model rows warm-starts a later pass; without one
        // the later pass starts from the slack basis.
        const HgBasis& basis = lpRelaxation->lpSolver().getBasis();
        if (basis.valid && lpRelaxation->numRows() == m_rows) {
            rootLpBasis = basis;
        } else {
            rootLpBasis.col_status.assign(n_cols, HgBasisStatus::kNonbasic);
            rootLpBasis.row_status.assign(m_rows, HgBasisStatus::kBasic);
            rootLpBasis.valid = true;
        }
    }
    rootLpSolution = lpRelaxation->colValues();
    // The pool's cuts (after a restart: the cut rows of the rounds before)
    // enter the LP once; those not binding at its optimum leave it again.
    // A pool with deleted slots keeps its cuts for the separation rounds.
    if (cutPool.numCuts() > 0 && cutPool.numCuts() == cutPool.getNumRows()) {
        m.mipTimer.start(kMipClockSeparateLpCuts);
        HgCutSet cutset;
        cutPool.takeAllCuts(cutset);
        lpRelaxation->addCutRows(cutset);
        m.mipTimer.stop(kMipClockSeparateLpCuts);
        m.mipTimer.start(kMipClockEvaluateRootLp);
        status = evaluateRootLp();
        m.mipTimer.stop(kMipClockEvaluateRootLp);
        if (lpRelaxation->lpSolver().getBasis().valid) lpRelaxation->removeNonbindingCuts(true);
        if (status == Status::kInfeasible || rootLpUndecided(*this, status)) return false;
        if (!HgLpRelaxation::scaledOptimal(status)) {
            nodeQueue.addNode({}, {}, lowerBound, lowerBound, 1);
            return false;
        }
        rootLpObjective = lpRelaxation->objective();
        rootLpSolution = lpRelaxation->colValues();
    }
    lpRelaxation->setSimplexIterationLimit(rootReSolveIterationLimit());
    lastDisplayTime = -kHgInf;
    displayTime = 0;
    m.mipTimer.start(kMipClockRandomizedRounding);
    primalHeuristics.randomizedRounding(firstLpSolution);
    primalHeuristics.flushStatistics();
    m.mipTimer.stop(kMipClockRandomizedRounding);
    HgSeparationDriver sepa(m);
    sepa.setLpRelaxation(lpRelaxation.get());
    int rounds = 0;                 // separation rounds of this pass
    bool restartRequested = false;  // the separation loop stopped for a restart
    // After a root heuristic: the LP again and, when the heuristic changed
    // the global domain and the LP is solved, one more separation round.
    // False when the root is done (closed or infeasible).
    auto roundAfterHeuristic = [&](int clock) {
        const bool changed = !domain.changedColumns().empty();
        m.mipTimer.start(kMipClockEvaluateRootLp);
        status = evaluateRootLp();
        m.mipTimer.stop(kMipClockEvaluateRootLp);
        if (status == Status::kInfeasible) return false;
        if (!changed || !HgLpRelaxation::scaledOptimal(status)) return true;
        m.mipTimer.start(clock);
        status = separateRootRound(*this, sepa, status);
        m.mipTimer.stop(clock);
        if (status == Status::kInfeasible) return false;
        printProgressLine(kSolutionSourceNone);
        ++rounds;
        return true;
    };
    // The root LP once more after the rounding (an incumbent fixes columns
    // by the root reduced costs), then the early restart test.
    m.mipTimer.start(kMipClockEvaluateRootLp);
    status = evaluateRootLp();
    m.mipTimer.stop(kMipClockEvaluateRootLp);
    if (status == Status::kInfeasible) return false;
    rootLpObjective = firstLpObjective;
    dropFixedColumns();
    if (earlyRootRestartWanted()) return true;
    bool abandon = false;
    status = separateRoot(*this, sepa, analyticCenterTask, status, rounds, restartRequested, abandon);
    if (abandon || status == Status::kInfeasible) return false;
    lpRelaxation->setSimplexIterationLimit(2147483647);
    m.mipTimer.start(kMipClockEvaluateRootLp);
    status = evaluateRootLp();
    m.mipTimer.stop(kMipClockEvaluateRootLp);
    if (status == Status::kInfeasible) return false;
    rootLpSolution = lpRelaxation->colValues();
    rootLpObjective = lpRelaxation->objective();
    lpRelaxation->setSimplexIterationLimit(rootReSolveIterationLimit());
    // The analytic centre: columns sitting at a bound there are fixed, and
    // central rounding walks from the root LP point towards the centre.
    if (!analyticCenterReady) {
        if (checkLimits(0)) return false;
        m.mipTimer.start(kMipClockFinishAnalyticCentreComputation);
        analyticCenterTask.finish();
        m.mipTimer.stop(kMipClockFinishAnalyticCentreComputation);
        if (static_cast<int>(analyticCenter.size()) == presolvedModel.num_col_) {
            m.mipTimer.start(kMipClockRootCentralRounding);
            primalHeuristics.centralRounding();
            primalHeuristics.flushStatistics();
            m.mipTimer.stop(kMipClockRootCentralRounding);
        }
        if (checkLimits(0)) return false;
        if (!roundAfterHeuristic(kMipClockRootSeparationRound0)) return false;
    }
    printProgressLine(kSolutionSourceNone);
    if (!m.submip) queryUserSolution(m.solutionObjective, 4);
    if (!m.submip && m.callback->user_callback && m.callback->active[kCallbackMipGetCutPool]) m.reportCutPool();
    if (checkLimits(0)) return false;
    m.mipTimer.stop(kMipClockEvaluateRootNode0);
    m.mipTimer.start(kMipClockEvaluateRootNode1);
    if (!rootLpSolution.empty() && (upperLimit == kHgInf || heuristicBudgetLeft())) {
        m.mipTimer.start(kMipClockRootHeuristicsReducedCost);
        primalHeuristics.reducedCostSubMip();
        primalHeuristics.flushStatistics();
        m.mipTimer.stop(kMipClockRootHeuristicsReducedCost);
        if (checkLimits(0)) return false;
        if (!roundAfterHeuristic(kMipClockRootSeparationRound1)) return false;
        if (upperLimit == kHgInf || heuristicBudgetLeft()) {
            if (checkLimits(0)) return false;
            m.mipTimer.start(kMipClockRootHeuristicsRens);
            primalHeuristics.RENS();
            primalHeuristics.flushStatistics();
            m.mipTimer.stop(kMipClockRootHeuristicsRens);
            if (checkLimits(0)) return false;
            if (!roundAfterHeuristic(kMipClockRootSeparationRound2)) return false;
            if (!m.submip) queryUserSolution(m.solutionObjective, 5);
            if (upperLimit == kHgInf && !m.submip) {
                if (checkLimits(0)) return false;
                m.mipTimer.start(kMipClockRootFeasibilityPump);
                primalHeuristics.feasibilityPump();
                primalHeuristics.flushStatistics();
                m.mipTimer.stop(kMipClockRootFeasibilityPump);
                if (checkLimits(0)) return false;
                m.mipTimer.start(kMipClockEvaluateRootLp);
                status = evaluateRootLp();
                m.mipTimer.stop(kMipClockEvaluateRootLp);
                if (status == Status::kInfeasible) return false;
            }
        }
    }
    m.mipTimer.stop(kMipClockEvaluateRootNode1);
    m.mipTimer.start(kMipClockEvaluateRootNode2);
    if (lowerBound > upperLimit) {
        // No solution can beat the incumbent by the objective's resolution.
        // Without a feasible solution (a limit from the objective bound) the
        // run finds the model infeasible instead.
        if (m.solutionFeasible()) m.modelStatus = HgModelStatus::kOptimal;
        prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
        ++nodeCount;
        ++leafCount;
        return false;
    }
    if (!roundAfterHeuristic(kMipClockRootSeparationRound3)) return false;
    // The search starts without the cut rows that are not binding at the
    // root; they stay in the pool.
    if (!m.submip) queryUserSolution(m.solutionObjective, 6);
    dropFixedColumns();
    if (lpRelaxation->lpSolver().getBasis().valid) lpRelaxation->removeNonbindingCuts(true);
    rootLpObjective = lpRelaxation->objective();
    printProgressLine(kSolutionSourceNone);
    if (!(upperLimit >= lowerBound)) return false;
    if (rootRestartWanted()) {
        // A pass that restarts for other reasons than the separation's own
        // request leaves the next pass no more rounds than it took.
        if (!restartRequested) maxSeparationRounds = std::min(maxSeparationRounds, rounds);
        return true;
    }
    nodeQueue.addNode({}, {}, lowerBound, lpRelaxation->pseudocostEstimate(pseudocost), 1);
    return false;
}

void HgMipSolverData::propagateAndPruneQueue(int propagateClock, int pruneClock) {
    MipTimer& clocks = mipsolver.mipTimer;
    if (propagateClock >= 0) clocks.start(propagateClock);
    domain.propagate();
    if (propagateClock >= 0) clocks.stop(propagateClock);
    // Also when no global bound changed since the last time: the nodes just
    // queued may all impose a bound that the global domain does not have.
    if (pruneClock >= 0) clocks.start(pruneClock);
    prunedTreeWeight += nodeQueue.pruneAgainstGlobalDomain(domain, feastol);
    if (pruneClock >= 0) clocks.stop(pruneClock);
}

namespace {
void setLowerBound(HgMipSolverData& d, double value) { d.updateLowerBound(value); }

// The global domain is infeasible: nothing is left open.
void globallyInfeasible(HgMipSolverData& d) {
    d.nodeQueue.clear();
    d.prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
    setLowerBound(d, std::min(d.upperBound, kHgInf));
}
}  // namespace

std::shared_ptr<const HgBasis> HgMipSolver::nodeStartBasis() {
    HgMipSolverData& d = *mipdata_;
    HgLpRelaxation& lp = *d.lpRelaxation;
    if (lp.status() != HgLpRelaxation::Status::kUnsolved && lp.status() != HgLpRelaxation::Status::kError)
        lp.keepBasisCopy();
    std::shared_ptr<const HgBasis> basis = lp.storedBasis();
    const int ncols = lp.numCols(), nrows = lp.numRows();
    bool fits = basis && static_cast<int>(basis->col_status.size()) == ncols &&
                static_cast<int>(basis->row_status.size()) == nrows;
    if (fits) {
        int basic = 0;
        for (HgBasisStatus st : basis->col_status) basic += st == HgBasisStatus::kBasic;
        for (HgBasisStatus st : basis->row_status) basic += st == HgBasisStatus::kBasic;
        fits = basic == nrows;
    }
    if (fits) return basis;
    auto rebuilt = std::make_shared<HgBasis>(d.rootLpBasis);
    rebuilt->row_status.resize(nrows, HgBasisStatus::kBasic);
    basis = std::move(rebuilt);
    lp.replaceStoredBasis(basis);
    return basis;
}

bool HgMipSolver::selectNode(HgSearch& search, HgSeparationDriver& sepa, NodeSelection& state) {
    HgMipSolverData& d = *mipdata_;
    const HgLogOptions& log = logOptions();
    while (d.nodeQueue.activeNodeCount() > 0) {
        // At most ten best-estimate picks in a row before a best-bound one.
        HgNodeQueue::QueuedNode node;
        if (state.selectionCount >= state.lastBestBoundPick + 10) {
            node = d.nodeQueue.takeBestBoundNode();
            state.lastBestBoundPick = state.selectionCount;
        } else {
            const double best_lb = d.nodeQueue.bestLowerBound();
            const int best_count = d.nodeQueue.bestBoundDomainChangeCount();
            node = d.nodeQueue.takeBestEstimateNode();
            if (node.lowerBound == best_lb && static_cast<int>(node.domainChanges.size()) == best_count)
                state.lastBestBoundPick = state.selectionCount;
        }
        const double estimate = node.estimate;
        search.startFromQueuedNode(std::move(node));
        ++state.selectionCount;
        if (estimate >= d.upperLimit) {
            ++state.stallCount;
            if (options->mip_max_stall_nodes != 2147483647 && state.stallCount >= options->mip_max_stall_nodes) {
                if (modelStatus == HgModelStatus::kNotset) modelStatus = HgModelStatus::kSolutionLimit;
                return true;
            }
        } else {
            state.stallCount = 0;
        }
        mipTimer.start(kMipClockEvaluateNode1);
        const HgSearch::NodeOutcome result = search.evaluateNode();
        mipTimer.stop(kMipClockEvaluateNode1);
        if (result == HgSearch::NodeOutcome::AboveOptimalityLimit) {
            mipTimer.start(kMipClockNodeToQueue);
            search.queueCurrentNode();
            mipTimer.stop(kMipClockNodeToQueue);
        }
        if (search.currentNode().openChildren == 0) {
            mipTimer.start(kMipClockPrunedLoopSearch);
            search.backtrack(true);
            ++d.leafCount;
            ++d.nodeCount;
            search.flushCounters();
            d.propagateAndPruneQueue();
            mipTimer.stop(kMipClockPrunedLoopSearch);
            if (d.domain.infeasible()) {
                globallyInfeasible(d);
                return false;
            }
            if (d.checkLimits(0)) return true;
            setLowerBound(d, std::min(d.openLowerBound(), d.upperBound));
            d.printProgressLine(kSolutionSourceNone);
            if (!d.domain.changedColumns().empty()) applyGlobalChanges(d, search, log);
            continue;
        }
        mipTimer.start(kMipClockNodeSearchSeparation);
        separateNode(d, sepa, search.localdom);
        mipTimer.stop(kMipClockNodeSearchSeparation);
        if (d.domain.infeasible()) {
            search.currentNode().openChildren = 0;
            mipTimer.start(kMipClockOpenNodesToQueue1);
            search.queueOpenNodes();
            mipTimer.stop(kMipClockOpenNodesToQueue1);
            globallyInfeasible(d);
            return false;
        }
        mipTimer.start(kMipClockStoreBasis);
        state.nodeBasis = nodeStartBasis();
        mipTimer.stop(kMipClockStoreBasis);
        return false;
    }
    return false;
}

void HgMipSolver::run() {
    modelStatus = HgModelStatus::kNotset;
    mipTimer.activate(&timer, origModel->model_name_, options->analysis_level, submip);
    const HgLogOptions& log = logOptions();
    auto timing_line = [&](const char* what) {
        if (mipTimer.active && !submip)
            hgUserLog(log, HgLogType::kInfo, "MIP-Timing: %11.2g - %s\n", timer.read(0), what);
    };
    timer.start(0);
    if (!submip && !options->mip_improving_solution_file.empty()) {
        improvingSolutionFile = std::fopen(options->mip_improving_solution_file.c_str(), "w");
        if (!improvingSolutionFile)
            hgUserLog(log, HgLogType::kWarning, "Cannot open improving solution file \"%s\": solutions not written\n",
                      options->mip_improving_solution_file.c_str());
    }
    mipdata_ = std::make_unique<HgMipSolverData>(*this);
    mipTimer.start(kMipClockPresolve);
    mipTimer.start(kMipClockInit);
    mipdata_->init();
    mipTimer.stop(kMipClockInit);
    mipTimer.start(kMipClockRunPresolve);
    mipdata_->runPresolve(options->presolve_reduction_limit);
    mipTimer.stop(kMipClockRunPresolve);
    mipTimer.stop(kMipClockPresolve);
    timing_line("completed presolve");
    HgMipSolverData& d = *mipdata_;
    if (modelStatus == HgModelStatus::kNotset && timer.read(0) >= options->time_limit)
        modelStatus = HgModelStatus::kTimeLimit;
    if (modelStatus != HgModelStatus::kNotset) {
        hgUserLog(log, HgLogType::kInfo, "Presolve: %s\n", hgModelStatusToString(modelStatus).c_str());
        if (modelStatus == HgModelStatus::kOptimal) {
            d.lowerBound = 0;
            d.upperBound = 0;
            d.transformToOriginalSpace({}, true);
            d.reportImprovingSolution(-kHgInf);
        }
        finishRun();
        return;
    }
    mipTimer.start(kMipClockSolve);
    timing_line("starting  setup");
    mipTimer.start(kMipClockRunSetup);
    d.runSetup();
    mipTimer.stop(kMipClockRunSetup);
    timing_line("completed setup");

    for (;;) {
        // The restart loop.
        if (modelStatus == HgModelStatus::kNotset) {
            if (d.checkLimits(0)) {
                finishRun();
                return;
            }
            if (!submip && callback->user_callback && callback->active[kCallbackMipUserSolution])
                d.queryUserSolution(solutionObjective, 0);
            mipTimer.start(kMipClockTrivialHeuristics);
            const HgModelStatus trivial = d.tryTrivialSolutions();
            mipTimer.stop(kMipClockTrivialHeuristics);
            if (modelStatus == HgModelStatus::kNotset && trivial == HgModelStatus::kInfeasible) {
                modelStatus = HgModelStatus::kInfeasible;
                finishRun();
                return;
            }
            timing_line("starting evaluate root node");
            mipTimer.start(kMipClockEvaluateRootNode);
            d.evaluateRootNode();
            mipTimer.stop(kMipClockEvaluateRootNode);
            if (mipTimer.running(kMipClockIpmSolveLp)) mipTimer.stop(kMipClockIpmSolveLp);
            timing_line("completed evaluate root node");
            mipTimer.start(kMipClockPerformAging0);
            for (int k = 0; k < 5; ++k) d.cutPool.ageCuts();
            mipTimer.stop(kMipClockPerformAging0);
        }
        if (modelStatus != HgModelStatus::kNotset || d.nodeQueue.activeNodeCount() == 0 || d.checkLimits(0)) {
            finishRun();
            return;
        }
        // Queued nodes whose branchings keep the root's symmetries start
        // from its orbits.
        d.globalOrbits = d.symmetries.numKeptGenerators > 0 ? d.symmetries.stabilizerOrbitsAt(d.domain) : nullptr;
        HgSearch search(*this, d.pseudocost);
        HgSeparationDriver sepa(*this);
        search.setLpRelaxation(d.lpRelaxation.get());
        sepa.setLpRelaxation(d.lpRelaxation.get());
        setLowerBound(d, d.openLowerBound());
        d.printProgressLine(kSolutionSourceNone);
        {
            HgNodeQueue::QueuedNode node = d.nodeQueue.takeBestBoundNode();
            search.startFromQueuedNode(std::move(node));
        }
        NodeSelection selection;
        std::int64_t next_restart_check = d.nodeCount, last_check_nodes = d.nodeCount;
        HgDoubleDouble last_check_weight(0.0);
        double last_check_limit = d.upperLimit, last_check_lower = d.lowerBound;
        int stalled_checks = 0;
        mipTimer.start(kMipClockSearch);
        bool restart = false;
        bool finished = false;
        while (!finished) {
            if (!search.hasNode()) break;
            if (!submip && callback->user_callback && callback->active[kCallbackMipUserSolution])
                d.queryUserSolution(solutionObjective, 1);
            mipTimer.start(kMipClockPerformAging1);
            d.conflictPool.ageConflicts();
            mipTimer.stop(kMipClockPerformAging1);
            {
                const double avg = std::max(d.avgRootLpIterations, d.lpRelaxation->avgSolveIterations());
                const std::int64_t limit = std::max<std::int64_t>(
                    {10000, static_cast<std::int64_t>(10 * avg), (3 * d.firstRootLpIterations) / 2});
                d.lpRelaxation->setSimplexIterationLimit(static_cast<int>(std::min<std::int64_t>(limit, 2147483647)));
            }
            // The plunge.
            mipTimer.start(kMipClockDive);
            const std::int64_t plunge_start = d.nodeCount;
            search.limitReached = false;
            bool limit_flag = false;
            bool plunge_over = false;
            if (d.heuristicBudgetLeft()) {
                mipTimer.start(kMipClockEvaluateNode);
                const HgSearch::NodeOutcome result = search.evaluateNode();
                mipTimer.stop(kMipClockEvaluateNode);
                if (result == HgSearch::NodeOutcome::AboveOptimalityLimit) {
                    plunge_over = true;
                } else if (search.currentNode().openChildren != 0) {
                    mipTimer.start(kMipClockPrimalHeuristics);
                    if (d.incumbent.empty()) {
                        mipTimer.start(kMipClockDiveRandomizedRounding);
                        d.primalHeuristics.randomizedRounding(d.lpRelaxation->colValues());
                        mipTimer.stop(kMipClockDiveRandomizedRounding);
                    }
                    if (d.incumbent.empty()) {
                        mipTimer.start(kMipClockDiveRens);
                        d.primalHeuristics.RENS();
                        mipTimer.stop(kMipClockDiveRens);
                    } else {
                        mipTimer.start(kMipClockDiveRins);
                        d.primalHeuristics.RINS(d.lpRelaxation->colValues());
                        mipTimer.stop(kMipClockDiveRins);
                    }
                    d.primalHeuristics.flushStatistics();
                    mipTimer.stop(kMipClockPrimalHeuristics);
                } else {
                    ++d.leafCount;
                    search.flushCounters();
                }
            }
            while (!plunge_over && !d.domain.infeasible() && search.hasNode()) {
                if (search.currentNode().openChildren != 0) {
                    // A dive along an integer column without a bound can go on
                    // without end (each branching pushes the column one unit
                    // further along a ray of the LP): there the dive, too,
                    // ends at the plunge's 100 nodes, and the open node goes
                    // to the queue with the rest.
                    std::int64_t budget = -1;
                    if (search.unboundedIntegerColumn())
                        budget = std::max<std::int64_t>(
                            1, 100 - static_cast<std::int32_t>(d.nodeCount + search.nodesEvaluated - plunge_start));
                    mipTimer.start(kMipClockTheDive);
                    const HgSearch::NodeOutcome result = search.dive(budget);
                    mipTimer.stop(kMipClockTheDive);
                    if (result == HgSearch::NodeOutcome::AboveOptimalityLimit) break;
                    if (search.diveOutOfNodes) {
                        search.flushCounters();
                        break;
                    }
                    ++d.leafCount;
                    search.flushCounters();
                }
                if (d.checkLimits(0)) {
                    limit_flag = true;
                    break;
                }
                if (static_cast<std::int32_t>(d.nodeCount - plunge_start) >= 100) break;
                mipTimer.start(kMipClockBacktrackPlunge);
                const bool more = search.backtrackInPlunge(d.nodeQueue);
                mipTimer.stop(kMipClockBacktrackPlunge);
                if (!more) break;
                if (d.conflictPool.numConflicts() > options->mip_pool_soft_limit) {
                    mipTimer.start(kMipClockPerformAging2);
                    d.conflictPool.ageConflicts();
                    mipTimer.stop(kMipClockPerformAging2);
                }
                search.flushCounters();
                d.printProgressLine(kSolutionSourceNone);
            }
            mipTimer.stop(kMipClockDive);
            mipTimer.start(kMipClockOpenNodesToQueue0);
            search.queueOpenNodes();
            mipTimer.stop(kMipClockOpenNodesToQueue0);
            search.flushCounters();
            if (limit_flag) {
                setLowerBound(d, std::min(d.openLowerBound(), d.upperBound));
                d.printProgressLine(kSolutionSourceNone);
                break;
            }
            d.propagateAndPruneQueue(kMipClockDomainPropagate, kMipClockPruneInfeasibleNodes);
            if (d.domain.infeasible()) {
                globallyInfeasible(d);
                d.printProgressLine(kSolutionSourceNone);
                break;
            }
            setLowerBound(d, std::min(d.openLowerBound(), d.upperBound));
            d.printProgressLine(kSolutionSourceNone);
            if (d.nodeQueue.activeNodeCount() == 0) break;
            if (!d.domain.changedColumns().empty()) {
                mipTimer.start(kMipClockUpdateLocalDomain);
                applyGlobalChanges(d, search, log);
                mipTimer.stop(kMipClockUpdateLocalDomain);
            }
            // The restart test.
            if (!submip && d.nodeCount >= next_restart_check) {
                const double estimate = hgEstimatedTreeNodes(d.prunedTreeWeight, last_check_weight, d.nodeCount,
                                                             last_check_nodes, d.nodeCountBeforeRun, d.epsilon);
                const double active =
                    static_cast<double>(d.integerColumns.size()) - d.cliqueTable.numSubstitutions();
                const double p = 100.0 * (1.0 - active / std::max(1, d.integerColumnCount));
                const double f = 1.0 - p / 100.0;
                const double wf = f * f;
                const double r = d.upperLimit == kHgInf
                                     ? 1.0
                                     : (last_check_limit - last_check_lower) / (d.upperLimit - d.lowerBound);
                if (r < 1 + 0.05 / wf && estimate >= 20 * wf * static_cast<double>(d.nodeCount - d.nodeCountBeforeRun)) {
                    next_restart_check = d.nodeCount + 100;
                    ++stalled_checks;
                } else {
                    stalled_checks = 0;
                    last_check_weight = d.prunedTreeWeight;
                    last_check_nodes = d.nodeCount;
                    last_check_limit = d.upperLimit;
                    last_check_lower = d.lowerBound;
                }
                if (options->mip_allow_restart) {
                    const int k = d.restartCount - d.rootRestartCount;
                    const double t = std::round(std::pow(1.5, k) *
                                                static_cast<double>((d.leafCount - d.leafCountBeforeRun) / 1000 + 10) * wf);
                    if (stalled_checks >= t) restart = true;
                }
            }
            if (restart) {
                hgUserLog(log, HgLogType::kInfo, "Restarting search from the root node\n");
                d.restartSearch();
                break;
            }
            // Node selection.
            mipTimer.start(kMipClockNodeSearch);
            limit_flag = selectNode(search, sepa, selection);
            mipTimer.stop(kMipClockNodeSearch);
            if (limit_flag) {
                search.queueOpenNodes();
                search.flushCounters();
                setLowerBound(d, std::min(d.openLowerBound(), d.upperBound));
                break;
            }
        }
        mipTimer.stop(kMipClockSearch);
        if (restart && modelStatus == HgModelStatus::kNotset) continue;
        finished = true;
        break;
    }
    finishRun();
}

void HgMipSolver::finishRun() {
    HgMipSolverData& d = *mipdata_;
    d.printProgressLine(kSolutionSourceCount);
    mipTimer.stop(kMipClockSolve);
    d.advancePdIntegral(d.lowerBound, d.lowerBound, d.upperBound, d.upperBound);
    mipTimer.start(kMipClockPostsolve);
    const bool has_solution = solutionObjective < kHgInf;
    const bool feasible = solutionFeasible();
    dualBound = d.lowerBound;
    if (d.objIntegralScale != 0 && std::isfinite(d.lowerBound)) {
        const double s = d.objIntegralScale;
        dualBound = std::max(dualBound, std::ceil(s * d.lowerBound - d.feastol) / s);
    }
    dualBound += model->offset_;
    primalBound = d.upperBound + model->offset_;
    nodeCount = d.nodeCount;
    totalLpIterations = d.lpIterations;
    if (dualBound > primalBound) dualBound = primalBound;
    // Nor may it pass the objective of the point handed out, taken on the model
    // as given: presolve's objective offset at terms of 1e12 put the presolved
    // incumbent's value 3057 above the point's 2000005374990.625.
    if (has_solution && feasible) dualBound = std::min(dualBound, senseOf(*origModel) * solutionObjective);
    primalDualIntegral = d.pdIntegral;
    if (senseOf(*origModel) < 0) {
        dualBound = -dualBound;
        primalBound = -primalBound;
    }
    // With a caller's objective bound the search prunes every node whose bound
    // does not beat it. An incumbent that does not beat it either is feasible
    // but unproven (nodes between the bound and the incumbent were cut off
    // unexplored), and the bound is all that is known on the optimum.
    const double sense = senseOf(*origModel);
    const double bound = options->objective_bound;
    const bool cut_short_by_bound =
        !submip && has_solution && bound < kHgInf && sense * solutionObjective > sense * bound;
    if (cut_short_by_bound) dualBound = sense > 0 ? std::min(dualBound, bound) : std::max(dualBound, bound);
    // After a stop request, node LPs may have ended early: the search proved nothing.
    if ((modelStatus == HgModelStatus::kNotset || modelStatus == HgModelStatus::kInfeasible) && callback &&
        callback->stopRequested())
        modelStatus = HgModelStatus::kInterrupt;
    if (modelStatus == HgModelStatus::kNotset || modelStatus == HgModelStatus::kInfeasible)
        modelStatus = feasible ? HgModelStatus::kOptimal : HgModelStatus::kInfeasible;
    if (modelStatus == HgModelStatus::kOptimal && cut_short_by_bound) modelStatus = HgModelStatus::kObjectiveBound;
    // An optimum whose point breaks the model (presolve solved a model whose
    // postsolved point fails the check, and the repair LP found none) proves
    // nothing about the model as given.
    if (!submip && modelStatus == HgModelStatus::kOptimal && has_solution && !feasible) {
        hgUserLog(logOptions(), HgLogType::kWarning,
                  "The optimal point breaks the model (bound = %.4g; integrality = %.4g; row = %.4g): the status is "
                  "Unknown\n",
                  boundViolation, integralityViolation, rowViolation);
        modelStatus = HgModelStatus::kUnknown;
    }
    mipTimer.stop(kMipClockPostsolve);
    timer.stop(0);
    const char* solution_status = !has_solution ? "-" : feasible ? "feasible" : "infeasible";
    if (primalBound == 0) gap = dualBound == 0 ? 0 : kHgInf;
    else if (std::isinf(primalBound)) gap = kHgInf;
    else gap = std::fabs(primalBound - dualBound) / std::fabs(primalBound);
    char gap_text[128];
    if (gap == kHgInf) {
        std::snprintf(gap_text, sizeof gap_text, "inf");
    } else {
        const auto g = hgValueToString(100 * gap, std::max(1e-6, std::min(0.1 * gap, 0.01)));
        double t = options->mip_rel_gap;
        if (options->mip_abs_gap > options->mip_feasibility_tolerance)
            t = primalBound == 0 ? kHgInf : std::max(t, options->mip_abs_gap / std::fabs(primalBound));
        if (t == 0) std::snprintf(gap_text, sizeof gap_text, "%s%%", g.data());
        else if (t == kHgInf) std::snprintf(gap_text, sizeof gap_text, "%s%% (tolerance: inf)", g.data());
        else {
            const auto tt = hgValueToString(100 * t, std::max(1e-6, std::min(0.1 * t, 0.01)));
            std::snprintf(gap_text, sizeof gap_text, "%s%% (tolerance: %s%%)", g.data(), tt.data());
        }
    }
    const HgLogOptions& log = logOptions();
    hgUserLog(log, HgLogType::kInfo, "Solving report\n");
    if (!origModel->model_name_.empty())
        hgUserLog(log, HgLogType::kInfo, "  Model = %s\n", origModel->model_name_.c_str());
    hgUserLog(log, HgLogType::kInfo, "  Status = %s;\n", hgModelStatusToString(modelStatus).c_str());
    hgUserLog(log, HgLogType::kInfo, "  Primal bound = %.12g; Dual bound = %.12g; Gap = %s;\n", primalBound,
              dualBound, gap_text);
    if (!options->timeless_log)
        hgUserLog(log, HgLogType::kInfo, "  P-D integral = %.12g\n", primalDualIntegral);
    hgUserLog(log, HgLogType::kInfo, "  Solution status = %s\n", solution_status);
    if (has_solution)
        hgUserLog(log, HgLogType::kInfo,
                  "objective value = %.12g;  bound violation = %.12g;  integrality violation = %.12g;  row "
                  "violation = %.12g;\n",
                  solutionObjective, boundViolation, integralityViolation, rowViolation);
    if (!options->timeless_log)
        hgUserLog(log, HgLogType::kInfo,
                  "  Total time = %.3f; presolve time = %.3f; solve time = %.3f; postsolve time = %.3f;\n",
                  timer.read(0), mipTimer.read(kMipClockPresolve), mipTimer.read(kMipClockSolve),
                  mipTimer.read(kMipClockPostsolve));
    hgUserLog(log, HgLogType::kInfo,
              "  Max sub-MIP depth = %d;  Nodes = %llu;  Repair LPs = %llu (%llu feasible; %llu iterations);  LP "
              "total iterations = %llu; strong br. iter = %llu; separation iter = %llu; heuristics iter = %llu;\n",
              maxSubmipLevel, static_cast<unsigned long long>(d.nodeCount),
              static_cast<unsigned long long>(d.repairLpCount), static_cast<unsigned long long>(d.repairLpFeasibleCount),
              static_cast<unsigned long long>(d.repairLpIterations), static_cast<unsigned long long>(d.lpIterations),
              static_cast<unsigned long long>(d.strongBranchingLpIterations),
              static_cast<unsigned long long>(d.separationLpIterations),
              static_cast<unsigned long long>(d.heuristicLpIterations));
    if (!options->timeless_log && mipTimer.active) mipTimer.reportFinal();
}
