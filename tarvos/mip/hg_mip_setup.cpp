// Setup of the MIP working data: presolve entry, the column classes, the
// row-wise matrix, locks, integral rows, the objective scale and the MIP
// start; and the restart from the root.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/clique/hg_mip_clique_hooks.h"
#include "tarvos/mip/cuts/hg_mip_presolve_link.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/presolve/hpresolve.h"

namespace {
HgMipPresolveHooks g_mip_presolve;
}

void setMipPresolveHooks(const HgMipPresolveHooks& hooks) { g_mip_presolve = hooks; }

void setMipPresolveFunction(HgMipPresolveFunction function) { g_mip_presolve.presolve = function; }

void undoMipPresolve(const HgMipSolver& solver, std::vector<double>& col_value) {
    if (!solver.mipdata_) return;
    HgMipSolverData& d = *solver.mipdata_;
    presolve::HgPostsolveStack& stack = d.postsolveStack;
    if (stack.origNumCol < 0 || static_cast<int>(col_value.size()) != stack.numReducedCols()) return;
    HgSolution s;
    s.value_valid = true;
    s.col_value = col_value;
    s.row_value.assign(stack.numReducedRows(), 0.0);
    const HgLp& reduced = d.presolvedModel;
    if (reduced.num_row_ == stack.numReducedRows() && reduced.num_col_ == stack.numReducedCols() &&
        reduced.num_row_ > 0)
        calculateRowValuesQuad(reduced, s.col_value, s.row_value);
    if (!stack.undoReductions(*solver.options, s)) {
        // A stack that cannot be undone gives no point of the original model.
        col_value.assign(solver.origModel->num_col_, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    col_value = std::move(s.col_value);
    col_value.resize(solver.origModel->num_col_);
}

std::vector<double> reduceMipSolution(const HgMipSolver& solver, const std::vector<double>& col_value) {
    if (!solver.mipdata_) return col_value;
    const presolve::HgPostsolveStack& stack = solver.mipdata_->postsolveStack;
    if (stack.origNumCol < 0 || static_cast<int>(col_value.size()) != stack.origNumCol) return col_value;
    return stack.reducedColValues(col_value);
}

HgMipSolverData::HgMipSolverData(HgMipSolver& solver)
    : mipsolver(solver),
      domain(solver),
      cutPool(solver.model->num_col_, solver.options->mip_pool_age_limit, solver.options->mip_pool_soft_limit),
      conflictPool(5 * solver.options->mip_pool_age_limit, solver.options->mip_pool_soft_limit),
      primalHeuristics(solver) {
    domain.registerCutPool(cutPool);
    domain.registerConflictPool(conflictPool);
}

void HgMipSolverData::init() {
    const HgOptions& o = *mipsolver.options;
    postsolveStack.initIndexMaps(mipsolver.model->num_row_, mipsolver.model->num_col_);
    mipsolver.origModel = mipsolver.model;
    origModelNumRow = mipsolver.model->num_row_;
    restartCount = rootRestartCount = 0;
    cliqueEntriesAfterPresolve = cliqueEntriesAfterFirstPresolve = 0;
    treeSizeLog2 = 0;
    rootRestartStalled = false;
    nodeCount = leafCount = lpIterations = heuristicLpIterations = separationLpIterations = 0;
    strongBranchingLpIterations = nodeCountBeforeRun = leafCountBeforeRun = 0;
    improvingSolutionCount = 0;
    displayLineCount = 0;
    heuristicEffort = o.mip_heuristic_effort;
    detectSymmetry = o.mip_detect_symmetry;
    analyticCenterReady = false;
    analyticCenterStatus = HgModelStatus::kNotset;
    feastol = o.mip_feasibility_tolerance;
    epsilon = o.small_matrix_value;
    const HgLp& orig = *mipsolver.origModel;
    // A sub-MIP starts from its parent's cliques (same columns), so that its
    // presolve and probing already use them.
    if (mipsolver.cliqueTableSeed && mipsolver.cliqueTableSeed->numCols() == orig.num_col_)
        cliqueTable.buildFromTable(orig, *mipsolver.cliqueTableSeed);
    const int workers = HgTaskScheduler::hasScheduler() ? HgTaskScheduler::getNumWorkers() : 1;
    cliqueTable.setParallelThreshold(workers < 2 ? 2147483647 : o.mip_min_cliquetable_entries_for_parallelism);
    upperLimit = o.objective_bound < kHgInf ? senseOf(orig) * o.objective_bound : kHgInf;
    optimalityLimit = upperLimit;
    upperBound = kHgInf;
    lowerBound = -kHgInf;
    pdIntegral = -kHgInf;
}

double HgMipSolverData::newUpperLimit(double upper_bound, double abs_gap, double rel_gap) const {
    const double u = upper_bound;
    const double offset = presolvedModel.offset_;
    double limit;
    if (objIntegralScale != 0) {
        // An integral objective: the next better value is a whole step 1/s below.
        const double s = objIntegralScale;
        limit = std::floor(s * u - 0.5) / s;
        if (rel_gap != 0) limit = std::min(limit, u - std::ceil(std::fabs(u + offset) * rel_gap * s - epsilon) / s);
        if (abs_gap != 0) limit = std::min(limit, u - std::ceil(s * abs_gap - epsilon) / s);
        return limit + feastol;
    }
    limit = std::min(std::nextafter(u, -kHgInf), u - feastol);
    if (rel_gap != 0) limit = std::min(limit, u - std::fabs(u + offset) * rel_gap);
    if (abs_gap != 0) limit = std::min(limit, u - abs_gap);
    return limit;
}

void HgMipSolverData::runPresolve(int reduction_limit) {
    mipsolver.timer.start(mipsolver.presolveClock);
    if (mipsolver.model != &presolvedModel) {
        presolvedModel = *mipsolver.model;
        // Inside the MIP every model is minimised.
        if (presolvedModel.sense_ == ObjSense::kMaximize) {
            for (double& c : presolvedModel.col_cost_) c = -c;
            presolvedModel.offset_ = -presolvedModel.offset_;
            presolvedModel.sense_ = ObjSense::kMinimize;
        }
        if (presolvedModel.integrality_.empty())
            presolvedModel.integrality_.assign(presolvedModel.num_col_, HgVarType::kContinuous);
        mipsolver.model = &presolvedModel;
    } else {
        presolvedModel.col_lower_ = domain.col_lower_;
        presolvedModel.col_upper_ = domain.col_upper_;
    }
    HgModelStatus status = HgModelStatus::kNotset;
    try {
        if (g_mip_presolve.presolve) {
            status = g_mip_presolve.presolve(mipsolver, presolvedModel, reduction_limit, presolveStatus);
        } else if (mipsolver.options->presolve == "off") {
            // Not a value the option setter takes; a record set directly to
            // it gets the model as given, without even the scaling.
            presolveStatus = HgPresolveStatus::kNotPresolved;
        } else {
            presolve::HgMipPresolveData data;
            data.options = mipsolver.options;
            data.upper_limit = upperLimit;
            data.lower_bound = lowerBound;
            data.num_restarts = restartCount;
            data.orig_model_num_row = origModelNumRow;
            // probing in presolve works on this solver's domain, clique table and implications
            HgMipPresolveLink link(mipsolver, presolvedModel);
            data.link = &link;
            // The clique table's column substitutions of the running model
            // are applied by the presolve of a restart.
            if (restartCount > 0 && cliqueTable.numCols() == presolvedModel.num_col_)
                for (const HgCliqueTable::ColumnReplacement& r : cliqueTable.columnReplacements())
                    data.clique_substitutions.push_back(
                        {r.column, static_cast<int>(r.literal.col), r.literal.val != 0});
            presolve::HPresolve engine;
            engine.setMipData(&data);
            presolvedModel.a_matrix_.ensureColwise();
            if (!engine.okSetInput(presolvedModel, *mipsolver.options, reduction_limit, &mipsolver.timer)) {
                status = HgModelStatus::kMemoryLimit;
                presolveStatus = HgPresolveStatus::kOutOfMemory;
            } else {
                status = engine.run(postsolveStack);
                presolveStatus = engine.presolveStatus;
            }
        }
    } catch (const std::bad_alloc&) {
        status = HgModelStatus::kMemoryLimit;
        presolveStatus = HgPresolveStatus::kOutOfMemory;
    }
    if (presolvedModel.integrality_.size() != static_cast<std::size_t>(presolvedModel.num_col_))
        presolvedModel.integrality_.resize(presolvedModel.num_col_, HgVarType::kContinuous);
    mipsolver.modelStatus = status;
    mipsolver.timer.stop(mipsolver.presolveClock);
}

void HgMipSolverData::setInfeasibleEnd() {
    mipsolver.modelStatus = HgModelStatus::kInfeasible;
    const double old = lowerBound;
    lowerBound = kHgInf;
    if (!mipsolver.submip && old != kHgInf) advancePdIntegral(old, kHgInf, upperBound, upperBound);
    prunedTreeWeight = HgDoubleDouble(1.0, 0.0);
}

void HgMipSolverData::runSetup() {
    const HgLogOptions& log = mipsolver.logOptions();
    const HgOptions& o = *mipsolver.options;
    HgLp& model = presolvedModel;
    model.a_matrix_.ensureColwise();
    lastDisplayTime = -kHgInf;
    displayTime = 0;
    upperLimit -= model.offset_;
    optimalityLimit -= model.offset_;
    lowerBound -= model.offset_;
    upperBound -= model.offset_;

    // The global domain starts from the model's bounds, integer bounds rounded.
    // Pools start empty for this model's columns; the new domain registers them.
    domain = HgDomain(mipsolver);
    const bool keepCuts =
        cutPoolFromPresolve && static_cast<int>(cutPool.rows.positiveHead.size()) == model.num_col_;
    cutPoolFromPresolve = false;
    if (!keepCuts) cutPool.reset(model.num_col_, o.mip_pool_age_limit, o.mip_pool_soft_limit);
    conflictPool.reset(5 * o.mip_pool_age_limit, o.mip_pool_soft_limit);
    domain.registerCutPool(cutPool);
    domain.registerConflictPool(conflictPool);
    // the kept cuts take their activities in the new domain
    if (keepCuts)
        for (int r = 0; r < cutPool.getNumRows(); ++r)
            if (!cutPool.isDeleted(r)) domain.cutpoolprop_.back().initCut(r, cutPool.rows.rowLinked[r] != 0);
    for (int j = 0; j < model.num_col_; ++j) {
        if (model.integrality_[j] == HgVarType::kInteger) {
            domain.col_lower_[j] = std::ceil(domain.col_lower_[j] - feastol);
            domain.col_upper_[j] = std::floor(domain.col_upper_[j] + feastol);
        }
    }

    if (mipsolver.solutionObjective < kHgInf) {
        incumbent = reduceMipSolution(mipsolver, mipsolver.solution);
        const double obj = senseOf(*mipsolver.origModel) * mipsolver.solutionObjective - model.offset_;
        const bool feasible = mipsolver.solutionFeasible();
        if (restartCount == 0)
            hgUserLog(log, HgLogType::kInfo, "MIP start solution is %s, objective value is %.12g\n",
                      feasible ? "feasible" : "infeasible", mipsolver.solutionObjective);
        if (!feasible) incumbent.clear();
        if (feasible && obj < upperBound) {
            const double old = upperBound;
            upperBound = obj;
            if (!mipsolver.submip) advancePdIntegral(lowerBound, lowerBound, old, upperBound);
            const double limit = newUpperLimit(obj, 0, 0);
            reportImprovingSolution(limit);
            if (limit < upperLimit) {
                upperLimit = limit;
                optimalityLimit = newUpperLimit(obj, o.mip_abs_gap, o.mip_rel_gap);
                nodeQueue.setOptimalityLimit(optimalityLimit);
            }
        }
        if (!mipsolver.submip && feasible && mipsolver.callback->user_callback &&
            mipsolver.callback->active[kCallbackMipSolution]) {
            mipsolver.callback->clearDataOut();
            mipsolver.callback->data_out.mip_solution = mipsolver.solution.data();
            mipsolver.callback->data_out.mip_solution_size = static_cast<int>(mipsolver.solution.size());
            callbackWithProgress(kCallbackMipSolution, mipsolver.solutionObjective, "Feasible solution");
        }
    }
    // The stored reduced-cost bounds belong to the columns of the last round:
    // drop them before a solution of the new model can apply them.
    redcostFixing.clear();
    if (model.num_col_ == 0) acceptSolution({}, 0, kSolutionSourceEmptyMip, false);
    // A seed (from a restart or from the parent of a sub-MIP) is indexed by
    // the columns of the model before presolve: mapped through the stack
    // whether or not presolve removed columns.
    pseudocost = HgPseudocost(model.num_col_, o.mip_pscost_minreliable, mipsolver.pseudocostSeed, postsolveStack);
    nodeQueue.setColumnCount(model.num_col_);
    nodeQueue.setOptimalityLimit(optimalityLimit);
    continuousColumns.clear();
    integerColumns.clear();
    impliedIntegerColumns.clear();
    integralColumns.clear();

    const int m = model.num_row_, n = model.num_col_;
    const HgSparseMatrix& a = model.a_matrix_;
    buildRowMatrix(model);
    upLocks.assign(n, 0);
    downLocks.assign(n, 0);
    for (int j = 0; j < n; ++j)
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const int r = a.index_[el];
            const double v = a.value_[el];
            if (model.row_lower_[r] != -kHgInf) (v < 0 ? upLocks[j] : downLocks[j]) += 1;
            if (model.row_upper_[r] != kHgInf) (v < 0 ? downLocks[j] : upLocks[j]) += 1;
        }
    rowIntegral.assign(m, 0);
    for (int i = 0; i < m; ++i) {
        bool integral = true;
        for (int k = rowStart[i]; k < rowStart[i + 1] && integral; ++k) {
            const int j = rowIndex[k];
            const double v = rowValue[k];
            if (model.integrality_[j] == HgVarType::kContinuous || std::fabs(v - std::round(v)) > epsilon)
                integral = false;
        }
        if (integral) {
            if (model.row_lower_[i] != -kHgInf) model.row_lower_[i] = std::ceil(model.row_lower_[i] - feastol);
            if (model.row_upper_[i] != kHgInf) model.row_upper_[i] = std::floor(model.row_upper_[i] + feastol);
        }
        rowIntegral[i] = integral;
    }

    // Objective integrality.
    std::vector<double> cost_values;
    bool all_integral = true;
    for (int j = 0; j < n; ++j) {
        if (model.col_cost_[j] == 0) continue;
        cost_values.push_back(model.col_cost_[j]);
        all_integral = all_integral && model.integrality_[j] != HgVarType::kContinuous;
    }
    objIntegralScale = 0;
    if (all_integral) {
        objIntegralScale = cost_values.empty() ? 1.0 : findIntegralScale(cost_values.data(), static_cast<int>(cost_values.size()), epsilon, epsilon);
        if (objIntegralScale * 1e-14 > epsilon) objIntegralScale = 0;
    }
    if (upperBound < kHgInf) {
        // Re-derive the limits with the objective scale now known.
        const double limit = newUpperLimit(upperBound, 0, 0);
        if (limit < upperLimit) {
            upperLimit = limit;
            optimalityLimit = newUpperLimit(upperBound, o.mip_abs_gap, o.mip_rel_gap);
            nodeQueue.setOptimalityLimit(optimalityLimit);
        }
    }

    objective = std::make_unique<HgObjectiveFunction>(mipsolver);
    objective->integralScale = objIntegralScale;
    domain.setupObjectivePropagator();
    domain.recomputeActivities();
    domain.propagate();
    if (domain.infeasible()) {
        setInfeasibleEnd();
        return;
    }
    if (n == 0) {
        mipsolver.modelStatus = HgModelStatus::kOptimal;
        return;
    }
    if (checkLimits(0)) return;
    for (int col : domain.changedColumns()) implications.pruneVarBounds(col);
    domain.forgetChangedColumns();
    domain.resetToChangeStack({});
    // The scale was needed by the objective's propagation above; it is
    // reported only for a model that goes on to the search.
    if (objIntegralScale != 0 && restartCount == 0)
        hgUserLog(log, HgLogType::kInfo, "Objective function is integral with scale %g\n", objIntegralScale);

    binaryCount = 0;
    for (int j = 0; j < n; ++j) {
        const bool fixed = domain.col_lower_[j] == domain.col_upper_[j];
        switch (model.integrality_[j]) {
            case HgVarType::kContinuous:
                if (!fixed) continuousColumns.push_back(j);
                break;
            case HgVarType::kInteger:
                if (fixed) {
                    if (std::fabs(domain.col_lower_[j] - std::round(domain.col_lower_[j])) > feastol) {
                        setInfeasibleEnd();
                        return;
                    }
                    break;
                }
                integerColumns.push_back(j);
                integralColumns.push_back(j);
                treeSizeLog2 += static_cast<int>(
                    std::ceil(std::log2(std::min(1.0 + model.col_upper_[j] - model.col_lower_[j], 1024.0))));
                binaryCount += model.col_lower_[j] == 0 && model.col_upper_[j] == 1;
                break;
            case HgVarType::kImplicitInteger:
                if (!fixed) {
                    impliedIntegerColumns.push_back(j);
                    integralColumns.push_back(j);
                }
                break;
            case HgVarType::kSemiContinuous:
            case HgVarType::kSemiInteger:
                hgUserLog(log, HgLogType::kError,
                          "Semicontinuous or semiinteger variables should have been reformulated away before "
                          "HgMipSolverData::runSetup() is called.");
                throw std::logic_error("Unexpected variable type");
            default: break;
        }
    }
    integerColumnCount = static_cast<int>(integerColumns.size());
    detectSymmetry = detectSymmetry && binaryCount > 0;
    const int nnz = a.start_[n];
    cliqueEntriesAfterPresolve = cliqueTable.numEntries();
    if (restartCount == 0) {
        cliqueEntriesAfterFirstPresolve = cliqueEntriesAfterPresolve;
        // the implication store's merge budget is bounded by it
        implications.cliqueEntriesAtFirstSetup = cliqueEntriesAfterFirstPresolve;
    }
    if (restartCount == 0)
        hgUserLog(log, HgLogType::kInfo,
                  "Solving MIP model with:    %d rows;    %d cols (%d binary, %d integer, %d implied int., %d "
                  "continuous);    %d nonzeros; ",
                  m, n, binaryCount, integerColumnCount - binaryCount, static_cast<int>(impliedIntegerColumns.size()),
                  static_cast<int>(continuousColumns.size()), nnz);
    else
        hgUserLog(log, HgLogType::kInfo,
                  "Model after restart has %d rows, %d cols (%d bin., %d int., %d impl., %d cont.), and %d "
                  "nonzeros\n",
                  m, n, binaryCount, integerColumnCount - binaryCount, static_cast<int>(impliedIntegerColumns.size()),
                  static_cast<int>(continuousColumns.size()), nnz);
    transferRootBasis();
    if (upperLimit == kHgInf) analyticCenterReady = false;
    analyticCenterStatus = HgModelStatus::kNotset;
    analyticCenter.clear();
    rootLpSolution.clear();
    firstLpSolution.clear();
    symmetries.clear();
    hgMipSetupCliques(*this);
    // The heuristics' column order uses the clique table's implication counts.
    primalHeuristics.orderIntegerColumns();
    // The objective's clique partitions strengthen objective propagation.
    if (objective && !domain.infeasible()) {
        objective->buildCliquePartition(cliqueTable);
        domain.setupObjectivePropagator();
        // a limit known already (a restart) gives the cutoff row's cliques
        if (!domain.infeasible()) cliqueTable.extractCliquesFromObjective(mipsolver);
    }
    cliqueTable.markSetupMembers();

    // The LP relaxation on the model with the global bounds.
    if (!lpRelaxation) lpRelaxation = std::make_unique<HgLpRelaxation>(mipsolver);
    lpRelaxation->buildFromModel();
    // The relaxation's solver neither presolves nor checks the condition of
    // the bases it starts from.
    lpRelaxation->lpSolver().setOptionValue("presolve", std::string("false"));
    lpRelaxation->lpSolver().setOptionValue("simplex_initial_condition_check", false);
    lpRelaxation->setBounds(domain.col_lower_, domain.col_upper_);
}

void HgMipSolverData::buildRowMatrix(const HgLp& model) {
    // Row-wise copy of the column-wise matrix, columns in increasing order
    // within a row, and the largest absolute coefficient of each row.
    const HgSparseMatrix& a = model.a_matrix_;
    sliceMatrixForMip(model.num_row_, model.num_col_, a.start_, a.index_, a.value_, rowStart, rowIndex, rowValue);
    rowMaxAbsCoef.assign(model.num_row_, 0.0);
    for (int i = 0; i < model.num_row_; ++i)
        for (int k = rowStart[i]; k < rowStart[i + 1]; ++k)
            rowMaxAbsCoef[i] = std::max(rowMaxAbsCoef[i], std::fabs(rowValue[k]));
    rowMatrixReady = true;
}

void HgMipSolverData::prepareProbingDomain() {
    // The presolve's probing works on the model being presolved: its rows,
    // fresh pseudocosts and a fresh global domain with its activities. The
    // presolve's bounds are at least as tight as any the old domain learnt,
    // and its columns may have been shifted or scaled since. The pools keep
    // their entries and propagate in the new domain.
    const HgLp& model = *mipsolver.model;
    if (model.a_matrix_.isColwise()) {
        buildRowMatrix(model);
    } else {
        HgLp colwise = model;
        colwise.a_matrix_.ensureColwise();
        buildRowMatrix(colwise);
    }
    pseudocost = HgPseudocost(model.num_col_, mipsolver.options->mip_pscost_minreliable);
    domain = HgDomain(mipsolver);
    domain.registerCutPool(cutPool);
    domain.registerConflictPool(conflictPool);
    domain.recomputeActivities();
}

void HgMipSolverData::transferRootBasis() {
    const HgBasis* root = mipsolver.rootBasis;
    if (!root) return;
    const HgLp& model = presolvedModel;
    const presolve::HgPostsolveStack& stack = postsolveStack;
    if (stack.numReducedCols() != model.num_col_ || stack.numReducedRows() != model.num_row_) return;
    for (int j = 0; j < model.num_col_; ++j)
        if (stack.getOrigColIndex(j) >= static_cast<int>(root->col_status.size())) return;
    for (int i = 0; i < model.num_row_; ++i)
        if (stack.getOrigRowIndex(i) >= static_cast<int>(root->row_status.size())) return;
    rootLpBasis.col_status.assign(model.num_col_, HgBasisStatus::kNonbasic);
    rootLpBasis.row_status.assign(model.num_row_, HgBasisStatus::kNonbasic);
    rootLpBasis.valid = rootLpBasis.alien = rootLpBasis.usable = true;
    for (int i = 0; i < model.num_row_; ++i) rootLpBasis.row_status[i] = root->row_status[stack.getOrigRowIndex(i)];
    for (int j = 0; j < model.num_col_; ++j) rootLpBasis.col_status[j] = root->col_status[stack.getOrigColIndex(j)];
}

void HgMipSolverData::restartSearch() {
    HgMipSolver& m = mipsolver;
    const HgOptions& o = *m.options;
    // 1-2: the root basis and the pseudocosts of this round, in the space of
    // the model the solve was given.
    HgBasis root;
    root.valid = false;
    root.alien = true;
    root.usable = false;
    root.was_alien = true;
    root.debug_id = -1;
    root.debug_update_count = -1;
    root.debug_origin_name = "None";
    HgPseudocostSeed seed(pseudocost, o.mip_pscost_minreliable, postsolveStack);
    m.pseudocostSeed = &seed;
    // 3
    ++restartCount;
    leafCountBeforeRun = leafCount;
    nodeCountBeforeRun = nodeCount;
    lpIterationsBeforeRun = lpIterations;
    heuristicLpIterationsBeforeRun = heuristicLpIterations;
    separationLpIterationsBeforeRun = separationLpIterations;
    strongBranchingLpIterationsBeforeRun = strongBranchingLpIterations;
    // 4-5: the LP relaxation with its cuts becomes the model of the new
    // round; the cuts enter the postsolve stack as rows of the original model.
    int cuts = 0;
    if (lpRelaxation && lpRelaxation->numCols() == presolvedModel.num_col_) {
        const HgLp& current = lpRelaxation->lpSolver().getLp();
        cuts = current.num_row_ - presolvedModel.num_row_;
        if (cuts > 0) postsolveStack.appendOriginalRows(cuts);
        std::vector<HgVarType> integrality = std::move(presolvedModel.integrality_);
        const double offset = presolvedModel.offset_;
        const std::string name = presolvedModel.model_name_;
        presolvedModel = current;
        presolvedModel.integrality_ = std::move(integrality);
        presolvedModel.offset_ = offset;
        presolvedModel.model_name_ = name;
        presolvedModel.a_matrix_.ensureColwise();
    }
    presolvedModel.col_lower_ = domain.col_lower_;
    presolvedModel.col_upper_ = domain.col_upper_;
    // 6
    if (rootLpBasis.valid && lpRelaxation && static_cast<int>(rootLpBasis.col_status.size()) == presolvedModel.num_col_ &&
        static_cast<int>(rootLpBasis.row_status.size()) <= presolvedModel.num_row_) {
        root.col_status.assign(postsolveStack.origNumCol, HgBasisStatus::kLower);
        root.row_status.assign(postsolveStack.origNumRow, HgBasisStatus::kBasic);
        root.valid = root.usable = true;
        for (int j = 0; j < presolvedModel.num_col_; ++j)
            root.col_status[postsolveStack.getOrigColIndex(j)] = rootLpBasis.col_status[j];
        for (int i = 0; i < static_cast<int>(rootLpBasis.row_status.size()); ++i)
            root.row_status[postsolveStack.getOrigRowIndex(i)] = rootLpBasis.row_status[i];
        m.rootBasis = &root;
    }
    // 7-8
    const double offset = presolvedModel.offset_;
    upperLimit += offset;
    optimalityLimit += offset;
    upperBound += offset;
    lowerBound += offset;
    incumbent.clear();
    prunedTreeWeight = HgDoubleDouble();
    nodeQueue.clear();
    gapClosedLowerBound = kHgInf;
    symmetries.clear();
    // Pool entries name columns of the model being replaced: the presolve
    // rebuilds the pools for the new model and returns the cut rows to the
    // cut pool.
    // 9
    const int limit_option = o.restart_presolve_reduction_limit;
    const int limit = limit_option >= 0 ? limit_option + static_cast<int>(postsolveStack.numReductions()) : -1;
    runPresolve(limit);
    auto release = [&]() {
        if (m.rootBasis == &root) m.rootBasis = nullptr;
        m.pseudocostSeed = nullptr;
    };
    if (m.modelStatus != HgModelStatus::kNotset) {
        // 10: presolve decided the model.
        upperLimit -= presolvedModel.offset_;
        optimalityLimit -= presolvedModel.offset_;
        if (m.modelStatus == HgModelStatus::kOptimal) {
            upperBound = 0;
            transformToOriginalSpace({}, true);
        } else {
            upperBound -= presolvedModel.offset_;
        }
        const double previous = lowerBound - presolvedModel.offset_;
        lowerBound = upperBound;
        if (!m.submip && upperBound != previous) advancePdIntegral(previous, upperBound, upperBound, upperBound);
        // Presolve's infeasibility stands unless a feasible solution is
        // stored: an infeasible stored start proves nothing.
        if (m.solutionFeasible() && m.modelStatus == HgModelStatus::kInfeasible) m.modelStatus = HgModelStatus::kOptimal;
        release();
        return;
    }
    // 11: the best solution stays with the solver and bounds the new round;
    // it is not offered again as a MIP start. The stack keeps counting the
    // cut rows as original rows, since the reductions of this presolve may
    // name them; postsolved points are cut back to the model's rows.
    const double saved_objective = m.solutionObjective;
    m.solutionObjective = kHgInf;
    const double ub = upperBound;
    upperBound = kHgInf;
    runSetup();
    m.solutionObjective = saved_objective;
    if (ub - presolvedModel.offset_ < upperBound) upperBound = ub - presolvedModel.offset_;
    release();
}
