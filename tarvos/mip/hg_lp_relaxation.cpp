#include "tarvos/mip/hg_lp_relaxation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_sparse_matrix.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/symmetry/hg_symmetry.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"

HgLpRelaxation::HgLpRelaxation(HgMipSolver& solver)
    : mipsolver_(solver), lpsolverOwner_(solver.lpSolverMaker()), lpsolver_(*lpsolverOwner_) {
    lpsolver_.followStopRequest(solver.callback ? solver.callback->stop_request : nullptr);
}

HgLpRelaxation::HgLpRelaxation(const HgLpRelaxation& other)
    : mipsolver_(other.mipsolver_), lpsolverOwner_(mipsolver_.lpSolverMaker()), lpsolver_(*lpsolverOwner_) {
    lpsolver_.followStopRequest(mipsolver_.callback ? mipsolver_.callback->stop_request : nullptr);
    lpsolver_.passOptions(other.lpsolver_.getOptions());
    lpsolver_.passModel(other.lpsolver_.getLp());
    const HgBasis& basis = other.lpsolver_.getBasis();
    if (basis.valid) lpsolver_.setBasis(basis, "");
    // The copy starts unsolved; it shares the stored basis, which its
    // solver holds exactly when the source's does.
    objective_ = -kHgInf;
    cur_lower_ = other.cur_lower_;
    cur_upper_ = other.cur_upper_;
    rowRecords_ = other.rowRecords_;
    fractional_ = other.fractional_;
    stored_basis_ = other.stored_basis_;
    basis_stored_ = other.basis_stored_;
    adjustSymmetricBranching_ = other.adjustSymmetricBranching_;
}

void HgLpRelaxation::buildFromModel() {
    HgLp lp = *mipsolver_.model;
    lp.integrality_.clear();
    // The relaxation works without the objective offset, like every bound
    // and limit of the MIP.
    lp.offset_ = 0;
    lpsolver_.setOptionValue("output_flag", false);
    lpsolver_.setOptionValue("presolve", std::string("false"));
    lpsolver_.setOptionValue("primal_feasibility_tolerance", mipsolver_.options->mip_feasibility_tolerance);
    lpsolver_.setOptionValue("dual_feasibility_tolerance", 0.1 * mipsolver_.options->mip_feasibility_tolerance);
    lpsolver_.setOptionValue("random_seed", mipsolver_.options->random_seed);
    // A cutoff of an earlier model (before a restart) has another offset.
    lpsolver_.setOptionValue("objective_bound", kHgInf);
    rowRecords_.clear();
    rowRecords_.reserve(lp.num_row_);
    for (int i = 0; i < lp.num_row_; ++i) rowRecords_.push_back({kModelRow, i, 0});
    const int cols = lp.num_col_, rows = lp.num_row_;
    // A refused model leaves the solver with an empty LP, whose solves then
    // answer nothing about this one.
    if (lpsolver_.passModel(std::move(lp)) == HgStatus::kError)
        hgUserLog(mipsolver_.logOptions(), HgLogType::kWarning,
                  "The LP solver refused the LP relaxation (%d columns, %d rows)\n", cols, rows);
    cur_lower_ = mipsolver_.model->col_lower_;
    cur_upper_ = mipsolver_.model->col_upper_;
    status_ = Status::kUnsolved;
    stored_basis_.reset();
    basis_stored_ = false;
}

void HgLpRelaxation::setSimplexIterationLimit(int limit) {
    if (lpsolver_.getOptions().simplex_iteration_limit != limit)
        lpsolver_.setOptionValue("simplex_iteration_limit", limit);
}

void HgLpRelaxation::setObjectiveLimit(double limit) {
    // The LP may stop once its objective passes the cutoff by a margin that
    // keeps rounding from cutting off an equally good point.
    const double scale = mipsolver_.mipdata_->objIntegralScale;
    const double margin =
        scale != 0 ? 0.5 / scale : std::max(1e-14 * std::fabs(limit), 1000 * mipsolver_.mipdata_->feastol);
    const double value = limit == kHgInf ? kHgInf : limit + margin;
    if (lpsolver_.getOptions().objective_bound != value) lpsolver_.setOptionValue("objective_bound", value);
}

void HgLpRelaxation::setBounds(const std::vector<double>& lower, const std::vector<double>& upper) {
    // Only the columns whose bounds differ from the LP's are passed on; the
    // buffers persist, so a node's bound changes allocate nothing.
    const int n = std::min<int>(static_cast<int>(lower.size()), static_cast<int>(cur_lower_.size()));
    changedCols_.clear();
    changedLower_.clear();
    changedUpper_.clear();
    for (int j = 0; j < n; ++j) {
        if (lower[j] == cur_lower_[j] && upper[j] == cur_upper_[j]) continue;
        cur_lower_[j] = lower[j];
        cur_upper_[j] = upper[j];
        changedCols_.push_back(j);
        changedLower_.push_back(lower[j]);
        changedUpper_.push_back(upper[j]);
    }
    if (changedCols_.empty()) return;
    basis_stored_ = false;
    lpsolver_.changeColsBounds(static_cast<int>(changedCols_.size()), changedCols_.data(), changedLower_.data(),
                               changedUpper_.data());
}

void HgLpRelaxation::syncColumnBounds(const HgDomain& domain) {
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgLp& model = *mipsolver_.model;
    // The domain's list of changed columns is not the source here: the
    // search truncates it when it undoes trial bounds that an LP may have
    // seen, so the bounds are compared column by column.
    const int n = std::min<int>(static_cast<int>(domain.col_lower_.size()), static_cast<int>(cur_lower_.size()));
    const bool local = !domain.isGlobal() && &domain != &d.domain &&
                       static_cast<int>(d.domain.col_lower_.size()) >= n &&
                       static_cast<int>(model.integrality_.size()) >= n;
    changedCols_.clear();
    changedLower_.clear();
    changedUpper_.clear();
    for (int j = 0; j < n; ++j) {
        const bool continuous = local && model.integrality_[j] == HgVarType::kContinuous;
        const double lower = continuous ? d.domain.col_lower_[j] : domain.col_lower_[j];
        const double upper = continuous ? d.domain.col_upper_[j] : domain.col_upper_[j];
        if (lower == cur_lower_[j] && upper == cur_upper_[j]) continue;
        cur_lower_[j] = lower;
        cur_upper_[j] = upper;
        changedCols_.push_back(j);
        changedLower_.push_back(lower);
        changedUpper_.push_back(upper);
    }
    if (changedCols_.empty()) return;
    basis_stored_ = false;
    lpsolver_.changeColsBounds(static_cast<int>(changedCols_.size()), changedCols_.data(), changedLower_.data(),
                               changedUpper_.data());
}

void HgLpRelaxation::setStoredBasis(std::shared_ptr<const HgBasis> basis) {
    if (!basis) return;
    const HgBasis& b = *basis;
    if (static_cast<int>(b.col_status.size()) != numCols() || static_cast<int>(b.row_status.size()) != numRows())
        return;
    lpsolver_.setBasis(b, "node basis");
}

void HgLpRelaxation::recoverBasis() {
    if (!stored_basis_) return;
    const HgBasis& b = *stored_basis_;
    if (static_cast<int>(b.col_status.size()) != numCols() || static_cast<int>(b.row_status.size()) != numRows())
        return;
    lpsolver_.setBasis(b, "HgLpRelaxation::recoverBasis");
    basis_stored_ = true;
}

void HgLpRelaxation::keepBasisCopy() {
    if (basis_stored_) return;
    const HgBasis& b = lpsolver_.getBasis();
    if (!b.valid) return;
    stored_basis_ = std::make_shared<const HgBasis>(b);
    basis_stored_ = true;
}

HgLpRelaxation::Status HgLpRelaxation::run(bool resolveOnError) {
    const HgMipSolver& m = mipsolver_;
    HgMipSolverData& d = *mipsolver_.mipdata_;
    // The private solver's time limit is read against its own run clock,
    // which accumulates over all solves.
    if (m.options->time_limit < kHgInf) {
        const double limit = std::max(0.0, lpsolver_.getRunTime() + m.options->time_limit - m.timer.read(0));
        if (lpsolver_.getOptions().time_limit != limit) lpsolver_.setOptionValue("time_limit", limit);
    }
    const bool hadBasis = lpsolver_.getBasis().valid;
    MipTimer& timer = mipsolver_.mipTimer;
    const int clock = hadBasis ? kMipClockSimplexBasisSolveLp : kMipClockSimplexNoBasisSolveLp;
    timer.start(clock);
    const HgStatus callStatus = lpsolver_.run();
    timer.stop(clock);
    if (!hadBasis && timer.active && timer.numCalls(kMipClockSimplexNoBasisSolveLp) == 1)
        hgUserLog(m.logOptions(), HgLogType::kInfo, "MIP-Timing: %11.2g - return from first root LP solve\n",
                  m.timer.read(0));
    const int iterations = std::max(lpsolver_.getInfo().simplex_iteration_count, 0);
    // Each caller books these iterations where they belong (node, root,
    // separation, strong branching or heuristic work).
    lp_iterations_ += iterations;
    basis_stored_ = false;
    if (callStatus == HgStatus::kError) {
        lpsolver_.clearSolver();
        if (resolveOnError) {
            // Once more with the other simplex variant, through presolve.
            lpsolver_.setOptionValue("simplex_strategy", 1);
            lpsolver_.setOptionValue("presolve", std::string("true"));
            const Status retried = run(false);
            lpsolver_.setOptionValue("presolve", std::string("false"));
            return retried;
        }
        recoverBasis();
        return Status::kError;
    }
    const HgInfo& info = lpsolver_.getInfo();
    auto counted = [&]() {
        ++num_solves_;
        avg_solve_iterations_ += (iterations - avg_solve_iterations_) / static_cast<double>(num_solves_);
    };
    // An optimal LP is split by its largest primal and dual infeasibility.
    auto byInfeasibilities = [&](bool bothAboveIsError) {
        const bool primal = info.max_primal_infeasibility <= d.feastol;
        const bool dual = info.max_dual_infeasibility <= d.feastol;
        if (primal && dual) return Status::kOptimal;
        if (primal) return Status::kPrimalFeasibleOnly;
        if (dual) return Status::kDualFeasibleOnly;
        return bothAboveIsError ? Status::kError : Status::kOptimalWithViolations;
    };
    switch (lpsolver_.getModelStatus()) {
        case HgModelStatus::kOptimal:
            counted();
            return byInfeasibilities(false);
        case HgModelStatus::kUnknown:
            if (info.basis_validity == 0) return Status::kError;
            counted();
            return byInfeasibilities(true);
        case HgModelStatus::kInfeasible:
            counted();
            storeDualRayProof();
            // A ray whose proof was given up for its magnitude still proved
            // the LP infeasible: the node is closed without the proof.
            if (!proofStored_ && !rayProofBeyondPrecision_ && resolveOnError) {
                // The ray proves nothing: at rows of 1e15 the warm dual
                // simplex answered Infeasible (primal infeasibility 0.09) on
                // a node LP that has points, and the node was pruned with the
                // MIP's optimum. A solve from scratch by the other simplex
                // variant, through presolve, has the last word.
                const int strategy = lpsolver_.getOptions().simplex_strategy;
                lpsolver_.clearSolver();
                lpsolver_.setOptionValue("simplex_strategy", 1);
                lpsolver_.setOptionValue("presolve", std::string("true"));
                const Status retried = run(false);
                lpsolver_.setOptionValue("presolve", std::string("false"));
                lpsolver_.setOptionValue("simplex_strategy", strategy);
                return retried;
            }
            return Status::kInfeasible;
        case HgModelStatus::kObjectiveBound: {
            counted();
            // The LP stopped at the cutoff: its duals prove that no point of
            // the node beats the incumbent.
            proofIndices_.clear();
            proofValues_.clear();
            proofStored_ = false;
            if (lpsolver_.getSolution().dual_valid)
                proofStored_ = buildDualProof(d.domain, d.upperLimit, proofIndices_, proofValues_, proofRhs_, true);
            if (!proofStored_) proofRhs_ = kHgInf;
            return Status::kInfeasible;
        }
        case HgModelStatus::kUnbounded:
        case HgModelStatus::kUnboundedOrInfeasible:
            if (info.basis_validity == 0)
                hgUserLog(m.logOptions(), HgLogType::kWarning,
                          "HgLpRelaxation::run LP is unbounded with no basis, but not returning Status::kError\n");
            // The feasible point the solver ends with is a candidate
            // solution of the MIP (checked before it is taken).
            if (info.primal_solution_status == kSolutionStatusFeasible)
                d.checkAndAddSolution(lpsolver_.getSolution().col_value, kSolutionSourceUnbounded);
            return Status::kUnbounded;
        case HgModelStatus::kTimeLimit: return Status::kError;
        case HgModelStatus::kIterationLimit:
            if (!resolveOnError || mipsolver_.submip) return Status::kError;
            return interiorPointFallback(iterations);
        default:
            hgUserLog(m.logOptions(), HgLogType::kWarning, "LP solved to unexpected status: %s\n",
                      hgModelStatusToString(lpsolver_.getModelStatus()).c_str());
            return Status::kError;
    }
}

HgLpRelaxation::Status HgLpRelaxation::resolveForDomain(HgDomain* domain, bool resolveOnError) {
    fractional_.clear();
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgLp& model = *mipsolver_.model;
    const double feastol = d.feastol;
    const HgCliqueTable& cliques = d.cliqueTable;
    const bool substitutions = cliques.numSubstitutions() != 0 && cliques.numCols() == model.num_col_;
    const bool locksFit = static_cast<int>(d.upLocks.size()) == model.num_col_ &&
                          static_cast<int>(d.downLocks.size()) == model.num_col_;
    bool roundable = locksFit;
    for (;;) {
        if (domain) syncColumnBounds(*domain);
        status_ = run(resolveOnError);
        if (status_ == Status::kInfeasible) {
            objective_ = kHgInf;
            return status_;
        }
        if (!scaledOptimal(status_)) {
            // Nothing of this solve is known about the objective.
            objective_ = -kHgInf;
            return status_;
        }
        const HgLp& lp = lpsolver_.getLp();
        const HgSolution& sol = lpsolver_.getSolution();
        const std::vector<double>& x = sol.col_value;
        const HgBasis& basis = lpsolver_.getBasis();
        const bool basisFits = basis.valid && static_cast<int>(basis.col_status.size()) == lp.num_col_ &&
                               static_cast<int>(sol.row_value.size()) == lp.num_row_;
        const int modelRows = numModelRows();
        // Fractional values per column, summed with their counts when
        // substitutions map several columns onto one.
        if (static_cast<int>(fracSlot_.size()) < lp.num_col_) fracSlot_.resize(lp.num_col_, -1);
        fracKeys_.clear();
        fracSum_.clear();
        fracCount_.clear();
        roundable = locksFit;
        const int stackBefore = domain ? domain->stackSize() : 0;
        for (const int col : d.integralColumns) {
            double v = std::max(std::min(x[col], lp.col_upper_[col]), lp.col_lower_[col]);
            if (std::fabs(v - std::round(v)) > feastol) {
                if (locksFit && d.upLocks[col] != 0 && d.downLocks[col] != 0) roundable = false;
                int c = col;
                while (substitutions) {
                    const HgCliqueTable::CliqueVar* sub = cliques.substitution(c);
                    if (!sub) break;
                    const int r = static_cast<int>(sub->col);
                    if (lp.col_lower_[r] == lp.col_upper_[r]) {
                        if (!domain) break;
                        // The replacing column is fixed: so is c.
                        const double fixed = sub->val == 1 ? lp.col_lower_[r] : 1 - lp.col_lower_[r];
                        if (fixed > domain->col_lower_[c]) {
                            domain->changeBound(HgBoundType::kLower, c, fixed, HgDomain::Reason::unspecified());
                            if (!domain->infeasible()) domain->propagate();
                        }
                        if (!domain->infeasible() && fixed < domain->col_upper_[c]) {
                            domain->changeBound(HgBoundType::kUpper, c, fixed, HgDomain::Reason::unspecified());
                            if (!domain->infeasible()) domain->propagate();
                        }
                        if (domain->infeasible()) {
                            for (const int k : fracKeys_) fracSlot_[k] = -1;
                            objective_ = kHgInf;
                            status_ = Status::kInfeasible;
                            return status_;
                        }
                    }
                    c = r;
                    if (sub->val == 0) v = 1 - v;
                }
                if (adjustSymmetricBranching_) c = firstFreeInOrbitopeRow(c, lp);
                if (fracSlot_[c] < 0) {
                    fracSlot_[c] = static_cast<int>(fracKeys_.size());
                    fracKeys_.push_back(c);
                    fracSum_.push_back(0.0);
                    fracCount_.push_back(0);
                }
                fracSum_[fracSlot_[c]] += v;
                ++fracCount_[fracSlot_[c]];
            } else if (basisFits && basis.col_status[col] != HgBasisStatus::kBasic &&
                       v > d.domain.col_lower_[col] + feastol && v < d.domain.col_upper_[col] - feastol) {
                // The column sits at a local bound: cut rows tight next to
                // it are binding for this node.
                const HgSparseMatrix& a = lp.a_matrix_;
                for (int el = a.start_[col]; el < a.start_[col + 1]; ++el) {
                    const int row = a.index_[el];
                    if (row < modelRows || row >= static_cast<int>(rowRecords_.size())) continue;
                    LpRowRecord& rec = rowRecords_[row];
                    if (rec.age != 0 && sol.row_value[row] >= lp.row_upper_[row] - feastol) rec.age = 0;
                }
            }
        }
        for (const int k : fracKeys_) fracSlot_[k] = -1;
        largestFractionalCount_ = std::max(largestFractionalCount_, static_cast<int>(fracKeys_.size()));
        // Fixings implied by substitutions: solve again with them.
        if (!domain || domain->stackSize() == stackBefore) break;
    }
    for (std::size_t k = 0; k < fracKeys_.size(); ++k)
        fractional_.emplace_back(fracKeys_[k], fracSum_[k] / fracCount_[k]);
    if (fractional_.empty() && (status_ == Status::kOptimal || status_ == Status::kPrimalFeasibleOnly))
        keepNearIntegersThatHoldRows();

    const HgLp& lp = lpsolver_.getLp();
    const std::vector<double>& x = lpsolver_.getSolution().col_value;
    if (roundable && offerRoundedPoints_ && !fractional_.empty()) roundByLocks(lp);

    HgDoubleDouble obj;
    for (int j = 0; j < model.num_col_; ++j) obj += model.col_cost_[j] * x[j];
    objective_ = obj.value();

    if (fractional_.empty() && (status_ == Status::kDualFeasibleOnly || status_ == Status::kOptimalWithViolations)) {
        // An integral point with small violations: snapped into its bounds
        // and rounded, it may be feasible.
        std::vector<double> point = x;
        for (int j = 0; j < lp.num_col_; ++j) {
            if (point[j] < lp.col_lower_[j]) point[j] = lp.col_lower_[j];
            else if (point[j] > lp.col_upper_[j]) point[j] = lp.col_upper_[j];
            else if (model.integrality_[j] != HgVarType::kContinuous) point[j] = std::round(point[j]);
        }
        if (d.pointIsFeasible(point)) {
            // The solver object owns its solution as a modifiable member.
            const_cast<HgSolution&>(lpsolver_.getSolution()).col_value = std::move(point);
            status_ = status_ == Status::kDualFeasibleOnly ? Status::kOptimal : Status::kPrimalFeasibleOnly;
        }
    }
    return status_;
}

void HgLpRelaxation::keepNearIntegersThatHoldRows() {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgLp& model = *mipsolver_.model;
    const HgLp& lp = lpsolver_.getLp();
    const std::vector<double>& x = lpsolver_.getSolution().col_value;
    std::vector<double>& point = roundedPoint_;
    point.assign(x.begin(), x.begin() + model.num_col_);
    bool moved = false;
    for (const int col : d.integerColumns) {
        const double v = std::max(std::min(x[col], lp.col_upper_[col]), lp.col_lower_[col]);
        const double r = std::round(v);
        moved = moved || r != x[col];
        point[col] = r;
    }
    if (!moved || d.pointIsFeasible(point)) return;
    // The integral point these columns round to breaks a row: the LP point
    // holds only thanks to their remainders. They are branched on like
    // fractional columns (at v, floor(v) and ceil(v) both cut the point off).
    for (const int col : d.integerColumns) {
        const double v = std::max(std::min(x[col], lp.col_upper_[col]), lp.col_lower_[col]);
        if (v != std::round(v)) fractional_.emplace_back(col, v);
    }
}

int HgLpRelaxation::firstFreeInOrbitopeRow(int c, const HgLp& lp) const {
    const HgSymmetryResult& sym = mipsolver_.mipdata_->symmetries;
    if (sym.orbitopes.empty()) return c;
    auto o = sym.orbitopeOfColumn.find(c);
    if (o == sym.orbitopeOfColumn.end() || o->second < 0 || o->second >= static_cast<int>(sym.orbitopes.size()))
        return c;
    const HgOrbitope& orbitope = sym.orbitopes[o->second];
    if (orbitope.classifiedRows == 0) return c;
    auto r = orbitope.rowOfColumn.find(c);
    if (r == orbitope.rowOfColumn.end()) return c;
    const int row = r->second;
    if (row < 0 || row >= static_cast<int>(orbitope.rowKind.size())) return c;
    if (orbitope.rowKind[row] != 1 && orbitope.rowKind[row] != 2) return c;
    for (int k = 0; k < orbitope.columnCount; ++k) {
        const int col = orbitope.entry(k, row);
        if (col == c) break;
        if (col >= 0 && col < lp.num_col_ && lp.col_lower_[col] != lp.col_upper_[col]) return col;
    }
    return c;
}

void HgLpRelaxation::roundByLocks(const HgLp& lp) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgLp& model = *mipsolver_.model;
    const double feastol = d.feastol;
    std::vector<double> point = lpsolver_.getSolution().col_value;
    for (const auto& [c, v] : fractional_) {
        if (d.upLocks[c] == 0 && (model.col_cost_[c] < 0 || d.downLocks[c] != 0)) {
            const double cap = lp.col_upper_[c] == kHgInf ? kHgInf : std::floor(lp.col_upper_[c] + feastol);
            point[c] = std::min(cap, std::ceil(v - feastol));
        } else {
            const double cap = lp.col_lower_[c] == -kHgInf ? -kHgInf : std::ceil(lp.col_lower_[c] - feastol);
            point[c] = std::max(cap, std::floor(v + feastol));
        }
    }
    // Columns the clique table substituted follow their replacement.
    if (d.cliqueTable.numCols() == model.num_col_) {
        const auto& replacements = d.cliqueTable.columnReplacements();
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
            const double r = point[it->literal.col];
            point[it->column] = it->literal.val == 1 ? r : 1 - r;
        }
    }
    HgDoubleDouble obj;
    for (int j = 0; j < model.num_col_; ++j) obj += model.col_cost_[j] * point[j];
    // The rounded point is checked against the model before it is offered:
    // the LP point it comes from may carry primal infeasibilities.
    if (d.pointIsFeasible(point)) d.acceptSolution(point, obj.value(), kSolutionSourceSolveLp, false);
}

HgLpRelaxation::Status HgLpRelaxation::interiorPointFallback(int iterations) {
    MipTimer& timer = mipsolver_.mipTimer;
    const std::unique_ptr<HgLpSolver> ipm_solver = mipsolver_.lpSolverMaker();
    HgLpSolver& ipm = *ipm_solver;
    ipm.setOptionValue("output_flag", false);
    ipm.setOptionValue("solver", std::string("ipm"));
    ipm.setOptionValue("ipm_iteration_limit", 200);
    if (mipsolver_.options->mip_root_presolve_only) ipm.setOptionValue("presolve", std::string("false"));
    const double time_left = mipsolver_.options->time_limit - mipsolver_.timer.read(0);
    if (mipsolver_.options->time_limit < kHgInf) ipm.setOptionValue("time_limit", std::max(time_left, 0.01));
    ipm.passModel(lpsolver_.getLp());
    ipm.setOptionValue("simplex_iteration_limit", std::max(iterations, 0));
    timer.start(kMipClockIpmSolveLp);
    ipm.run();
    timer.stop(kMipClockIpmSolveLp);
    const HgBasis& basis = ipm.getBasis();
    if (basis.valid && static_cast<int>(basis.col_status.size()) == numCols() &&
        static_cast<int>(basis.row_status.size()) == numRows())
        lpsolver_.setBasis(basis, "HgLpRelaxation::run IPM basis");
    return run(false);
}

int HgLpRelaxation::numModelRows() const { return mipsolver_.model->num_row_; }

void HgLpRelaxation::addCutRows(HgCutSet& cutset) {
    const int count = cutset.numCuts();
    if (count == 0) return;
    status_ = Status::kUnsolved;
    basis_stored_ = false;
    stored_basis_.reset();
    for (int k = 0; k < count; ++k) rowRecords_.push_back({kCutRow, cutset.cutindices[k], 0});
    lpsolver_.addRows(count, cutset.lower_.data(), cutset.upper_.data(), static_cast<int>(cutset.ARindex.size()),
                      cutset.ARstart.data(), cutset.ARindex.data(), cutset.ARvalue.data());
    cutset.cutindices.clear();
    cutset.upper_.clear();
    cutset.ARstart.clear();
    cutset.ARindex.clear();
    cutset.ARvalue.clear();
}

void HgLpRelaxation::removeCuts(int count, std::vector<int>& deleteMask) {
    if (count < 1) return;
    HgBasis basis = lpsolver_.getBasis();
    const int old_rows = numRows();
    const int model_rows = numModelRows();
    lpsolver_.deleteRows(deleteMask.data());
    for (int i = model_rows; i < old_rows; ++i) {
        const int k = deleteMask[i];
        if (k < 0) continue;
        rowRecords_[k] = rowRecords_[i];
        if (basis.valid && i < static_cast<int>(basis.row_status.size())) basis.row_status[k] = basis.row_status[i];
    }
    rowRecords_.resize(old_rows - count);
    if (basis.valid) {
        basis.row_status.resize(old_rows - count);
        basis.debug_origin_name = "HgLpRelaxation::removeCuts";
        lpsolver_.setBasis(basis, "HgLpRelaxation::removeCuts");
        mipsolver_.mipTimer.start(kMipClockSimplexBasisSolveLp);
        lpsolver_.run();
        mipsolver_.mipTimer.stop(kMipClockSimplexBasisSolveLp);
    }
}

void HgLpRelaxation::removeNonbindingCuts(bool notifyPool) {
    const HgBasis& basis = lpsolver_.getBasis();
    if (!basis.valid) return;
    const int rows = numRows(), model_rows = numModelRows();
    std::vector<int> mask;
    int count = 0;
    for (int i = model_rows; i < rows; ++i) {
        if (basis.row_status[i] != HgBasisStatus::kBasic) continue;
        if (mask.empty()) mask.assign(rows, 0);
        mask[i] = 1;
        ++count;
        if (notifyPool) mipsolver_.mipdata_->cutPool.noteCutLeftLp(rowRecords_[i].index);
    }
    removeCuts(count, mask);
}

void HgLpRelaxation::ageLpCuts(bool newEpoch) {
    const HgInfo& info = lpsolver_.getInfo();
    const HgSolution& solution = lpsolver_.getSolution();
    const HgBasis& basis = lpsolver_.getBasis();
    if (info.basis_validity == 0 || info.max_dual_infeasibility > mipsolver_.mipdata_->feastol || !solution.dual_valid)
        return;
    const int rows = numRows(), model_rows = numModelRows();
    if (!basis.valid || static_cast<int>(basis.row_status.size()) != rows) return;
    int limit = 2147483647;
    if (newEpoch) {
        ++agingEpochs_;
        const int ageLimit = mipsolver_.options->mip_lp_age_limit;
        const int period = std::max(2, ageLimit / 2);
        if (agingEpochs_ % period == 0) limit = static_cast<int>(std::min<std::int64_t>(agingEpochs_, ageLimit));
    } else if (lp_iterations_ == lastAgingLpIterations_) {
        return;
    }
    lastAgingLpIterations_ = lp_iterations_;
    const double dualTol = lpsolver_.getOptions().dual_feasibility_tolerance;
    int count = 0;
    for (int i = model_rows; i < rows; ++i) {
        LpRowRecord& record = rowRecords_[i];
        if (basis.row_status[i] == HgBasisStatus::kBasic) {
            if (newEpoch || record.age != 0) ++record.age;
            if (record.age > limit) {
                if (count == 0) ageDeleteMask_.assign(rows, 0);
                ageDeleteMask_[i] = 1;
                ++count;
                mipsolver_.mipdata_->cutPool.noteCutLeftLp(record.index);
            }
        } else if (std::fabs(solution.row_dual[i]) > dualTol) {
            record.age = 0;
        }
    }
    removeCuts(count, ageDeleteMask_);
}

namespace {
// A proof term v x_j with |v| at most the small value is dropped without
// touching the right-hand side only while |v x_j| stays as small: dropping
// it moves the right-hand side by v times the bound that relaxes it (x_j >=
// lower for v > 0), and for a column near 7e8 that is a cut-off of the
// optimum. The scale of x_j is that bound, or where it is infinite the
// column's LP value (at least 1). A term that is not negligible goes on to
// be relaxed by its bound like any term within feastol (an infinite one
// leaves no proof).
inline bool negligibleProofTerm(double v, double bound, double lpValue, double small) {
    if (std::fabs(v) > small) return false;
    const double scale = std::isinf(bound) ? std::max(1.0, std::fabs(lpValue)) : std::fabs(bound);
    return std::fabs(v) * scale <= small;
}

// Whether a proof stays below the magnitude past which doubles lie more than
// the feasibility tolerance apart (its terms taken over the global bounds).
bool proofWithinDoublePrecision(const HgDomain& global, const std::vector<int>& inds, const std::vector<double>& vals,
                                double rhs, double feastol) {
    return global.termsWithinDoublePrecision(inds.data(), vals.data(), static_cast<int>(inds.size()), rhs, feastol);
}
}  // namespace

// The proofs below sum their terms as exact products (double-double): a
// multiplier times a side or bound near 5e15 rounds by up to 0.5, and a
// proof whose right-hand side moved so cuts off the points on its boundary.
bool HgLpRelaxation::buildDualProof(HgDomain& domain, double upperBound, std::vector<int>& inds,
                                    std::vector<double>& vals, double& rhs, bool extractCliques) const {
    if (!std::isfinite(upperBound)) return false;
    const HgLp& lp = lpsolver_.getLp();
    const HgSolution& sol = lpsolver_.getSolution();
    if (!sol.dual_valid || static_cast<int>(sol.row_dual.size()) != lp.num_row_) return false;
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const double feastol = d.feastol;
    const double small = mipsolver_.options->small_matrix_value;
    std::vector<double> y = sol.row_dual;
    HgDoubleDouble acc(upperBound);
    for (int i = 0; i < lp.num_row_; ++i) {
        if (y[i] == 0) continue;
        const double bound = y[i] > 0 ? lp.row_lower_[i] : lp.row_upper_[i];
        if (!std::isfinite(bound)) {
            y[i] = 0;
            continue;
        }
        acc += HgDoubleDouble(-y[i]) * bound;
    }
    inds.clear();
    vals.clear();
    inds.reserve(lp.num_col_);
    vals.reserve(lp.num_col_);
    const HgSparseMatrix& a = lp.a_matrix_;
    const HgLp& model = *mipsolver_.model;
    for (int j = 0; j < lp.num_col_; ++j) {
        HgDoubleDouble r(lp.col_cost_[j]);
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            if (y[a.index_[el]] != 0) r += HgDoubleDouble(-y[a.index_[el]]) * a.value_[el];
        const double rj = r.value();
        const double bound = rj < 0 ? domain.col_upper_[j] : domain.col_lower_[j];
        if (negligibleProofTerm(rj, bound, sol.col_value[j], small)) continue;
        const bool continuous = model.integrality_.empty() || model.integrality_[j] == HgVarType::kContinuous;
        const bool at_bound = std::fabs(sol.col_value[j] - bound) <= feastol;
        if (std::fabs(rj) <= feastol || ((domain.col_lower_[j] == domain.col_upper_[j] || continuous) && at_bound)) {
            if (!std::isfinite(bound)) return false;
            acc += HgDoubleDouble(-rj) * bound;
            continue;
        }
        inds.push_back(j);
        vals.push_back(rj);
    }
    rhs = acc.value();
    const int len = static_cast<int>(inds.size());
    // Given up where its terms reach magnitudes at which doubles lie more
    // than the feasibility tolerance apart: the reduced costs and the
    // right-hand side, rounded to doubles, miss the aggregated rows there by
    // up to half a unit in the last place, and with the objective bound
    // tight at an improving point (an integral objective near 5e14) the
    // rounded proof cut that point off by 0.04, as a conflict of the node
    // and, tightened, as cliques for the whole search.
    if (!proofWithinDoublePrecision(domain, inds, vals, rhs, feastol)) return false;
    domain.tightenRowCoefficients(inds.data(), vals.data(), len, rhs);
    if (extractCliques && !domain.infeasible())
        mipsolver_.mipdata_->cliqueTable.extractCliquesFromRow(domain, model, inds.data(), vals.data(), len, rhs,
                                                               feastol);
    return true;
}

void HgLpRelaxation::storeDualRayProof() {
    proofStored_ = false;
    rayProofBeyondPrecision_ = false;
    if (!lpsolver_.getInfo().basis_validity) return;
    const HgLp& lp = lpsolver_.getLp();
    bool has_ray = false;
    std::vector<double> ray(lp.num_row_, 0.0);
    // Asked without a buffer first: with one, a solver holding no ray would
    // solve the LP again to find one.
    lpsolver_.getDualRay(has_ray, nullptr);
    if (!has_ray || lpsolver_.getDualRay(has_ray, ray.data()) == HgStatus::kError || !has_ray) {
        hgDevLog(mipsolver_.logOptions(), HgLogType::kVerbose, "no dual ray stored\n");
        return;
    }
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const double feastol = d.feastol, epsilon = d.epsilon;
    HgDomain& global = d.domain;
    const HgSparseMatrix& a = lp.a_matrix_;
    // A row whose multiplier times its largest coefficient is at most
    // epsilon adds nothing to the proof.
    auto rowMaxAbs = [&](int i) {
        if (i >= static_cast<int>(rowRecords_.size())) return 1.0;
        const LpRowRecord& rec = rowRecords_[i];
        if (rec.origin == kCutRow)
            return rec.index < static_cast<int>(d.cutPool.cutMaxAbsCoef.size()) ? d.cutPool.cutMaxAbsCoef[rec.index]
                                                                               : 1.0;
        return rec.index < static_cast<int>(d.rowMaxAbsCoef.size()) ? d.rowMaxAbsCoef[rec.index] : 1.0;
    };
    // Every multiplier vector aggregates the rows into a valid inequality;
    // the ray proves infeasibility with one of its two signs, whichever
    // leaves the LP's bounds no room.
    std::vector<int> best_inds, inds;
    std::vector<double> best_vals, vals;
    double best_rhs = kHgInf, best_violation = feastol;
    for (const double sign : {-1.0, 1.0}) {
        HgDoubleDouble rhs;
        std::vector<double> m(lp.num_row_, 0.0);
        bool usable = true;
        for (int i = 0; i < lp.num_row_ && usable; ++i) {
            const double mi = sign * ray[i];
            if (std::fabs(mi) * rowMaxAbs(i) <= epsilon) continue;
            const double bound = mi > 0 ? lp.row_upper_[i] : lp.row_lower_[i];
            if (!std::isfinite(bound)) continue;
            m[i] = mi;
            rhs += HgDoubleDouble(mi) * bound;
        }
        inds.clear();
        vals.clear();
        HgDoubleDouble min_activity;
        const std::vector<double>& x = lpsolver_.getSolution().col_value;
        for (int j = 0; j < lp.num_col_ && usable; ++j) {
            HgDoubleDouble v;
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
                if (m[a.index_[el]] != 0) v += HgDoubleDouble(m[a.index_[el]]) * a.value_[el];
            const double vj = v.value();
            const double gbound = vj < 0 ? global.col_upper_[j] : global.col_lower_[j];
            if (negligibleProofTerm(vj, gbound, j < static_cast<int>(x.size()) ? x[j] : 0.0, epsilon)) continue;
            const double lbound = vj < 0 ? lp.col_upper_[j] : lp.col_lower_[j];
            const bool continuous =
                mipsolver_.model->integrality_.empty() || mipsolver_.model->integrality_[j] == HgVarType::kContinuous;
            const bool relax = std::fabs(vj) <= feastol ||
                               ((global.col_lower_[j] == global.col_upper_[j] || continuous) &&
                                std::fabs(lbound - gbound) <= feastol);
            if (relax) {
                if (!std::isfinite(gbound)) {
                    usable = false;
                    break;
                }
                rhs += HgDoubleDouble(-vj) * gbound;
                continue;
            }
            if (!std::isfinite(lbound)) {
                min_activity = HgDoubleDouble(-kHgInf);
            } else if (std::isfinite(min_activity.value())) {
                min_activity += HgDoubleDouble(vj) * lbound;
            }
            inds.push_back(j);
            vals.push_back(vj);
        }
        if (!usable) continue;
        const double violation = min_activity.value() - rhs.value();
        if (violation > best_violation) {
            best_violation = violation;
            best_inds.swap(inds);
            best_vals.swap(vals);
            best_rhs = rhs.value();
        }
    }
    if (best_rhs == kHgInf) return;
    // Given up where its terms reach magnitudes at which doubles lie more
    // than the feasibility tolerance apart: there the coefficients and the
    // right-hand side, rounded to doubles, miss the aggregated rows by up to
    // half a unit in the last place (at 1e15 a coefficient of 1.7 so moves
    // the activity by 0.1), and the rounded proof no longer holds at every
    // point of the model: tightened, its cliques ended a search at a point
    // missing its rows, and as the conflict of the node it cuts points off
    // just as the rounded objective-bound proof did. The node itself is
    // still closed by its infeasible LP, as it was with the proof.
    if (!proofWithinDoublePrecision(global, best_inds, best_vals, best_rhs, feastol)) {
        rayProofBeyondPrecision_ = true;
        return;
    }
    proofIndices_ = std::move(best_inds);
    proofValues_ = std::move(best_vals);
    proofRhs_ = best_rhs;
    proofStored_ = true;
    const int len = static_cast<int>(proofIndices_.size());
    global.tightenRowCoefficients(proofIndices_.data(), proofValues_.data(), len, proofRhs_);
    if (!global.infeasible())
        d.cliqueTable.extractCliquesFromRow(global, *mipsolver_.model, proofIndices_.data(), proofValues_.data(), len,
                                            proofRhs_, feastol);
}

void HgLpRelaxation::exportCutPool(int& numCol, int& numCut, std::vector<double>& lower, std::vector<double>& upper,
                                   HgSparseMatrix& rows) const {
    const HgLp& lp = lpsolver_.getLp();
    const int model_rows = numModelRows();
    numCol = lp.num_col_;
    numCut = std::max(0, lp.num_row_ - model_rows);
    lower.assign(lp.row_lower_.begin() + std::min(model_rows, lp.num_row_), lp.row_lower_.end());
    upper.assign(lp.row_upper_.begin() + std::min(model_rows, lp.num_row_), lp.row_upper_.end());
    rows.format_ = MatrixFormat::kRowwise;
    rows.num_col_ = numCol;
    rows.num_row_ = numCut;
    rows.start_.assign(numCut + 1, 0);
    const HgSparseMatrix& a = lp.a_matrix_;
    if (!a.isColwise() || numCut == 0) {
        rows.index_.clear();
        rows.value_.clear();
        return;
    }
    for (int j = 0; j < numCol; ++j)
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            if (a.index_[el] >= model_rows) ++rows.start_[a.index_[el] - model_rows + 1];
    for (int k = 0; k < numCut; ++k) rows.start_[k + 1] += rows.start_[k];
    rows.index_.resize(rows.start_[numCut]);
    rows.value_.resize(rows.start_[numCut]);
    std::vector<int> fill(rows.start_.begin(), rows.start_.end() - 1);
    for (int j = 0; j < numCol; ++j)
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            if (a.index_[el] < model_rows) continue;
            const int pos = fill[a.index_[el] - model_rows]++;
            rows.index_[pos] = j;
            rows.value_[pos] = a.value_[el];
        }
}

double HgLpRelaxation::rowActivityLowerBound(int row) const {
    const HgLp& lp = lpsolver_.getLp();
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const int model_rows = numModelRows();
    if (row < model_rows) {
        if (lp.row_lower_[row] != -kHgInf) return lp.row_lower_[row];
        if (d.domain.getNumInfMin(row) != 0) return -kHgInf;
        const HgDoubleDouble& a = d.domain.getMinActivity(row);
        return a.hi + a.lo;
    }
    if (row >= static_cast<int>(rowRecords_.size())) return -kHgInf;
    return d.domain.getCutMinActivity(d.cutPool, rowRecords_[row].index);
}

double HgLpRelaxation::pseudocostEstimate(const HgPseudocost& pseudocost) const {
    if (fractional_.empty()) return objective_;
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const double offset =
        std::max(1.0, std::fabs(objective_)) * d.feastol / std::max<double>(1.0, d.integralColumns.size());
    HgDoubleDouble estimate(objective_);
    // (weighted unit cost + offset) x distance to the rounded value
    for (const auto& [col, v] : fractional_)
        estimate += std::min(pseudocost.blendedUpBranchCost(col, v, offset),
                             pseudocost.blendedDownBranchCost(col, v, offset));
    return estimate.value();
}

void HgLpRelaxation::assignDegenerateDuals(double threshold, HgDomain* localdom) {
    const EkkSimplex& ekk = lpsolver_.simplexState();
    if (!ekk.status_.has_invert) return;
    const HgLp& lp = lpsolver_.getLp();
    const int numCol = lp.num_col_, numRow = lp.num_row_;
    // The duals are written into the private solver's solution, which the
    // solver object owns as a modifiable member.
    HgSolution& sol = const_cast<HgSolution&>(lpsolver_.getSolution());
    const std::vector<int>& basicIndex = ekk.basis_.basicIndex_;
    if (static_cast<int>(basicIndex.size()) != numRow ||
        static_cast<int>(ekk.basis_.nonbasicFlag_.size()) < numCol ||
        static_cast<int>(sol.col_value.size()) != numCol || static_cast<int>(sol.col_dual.size()) != numCol ||
        static_cast<int>(sol.row_value.size()) != numRow || static_cast<int>(sol.row_dual.size()) != numRow ||
        static_cast<int>(rowRecords_.size()) != numRow)
        return;
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const double feastol = d.feastol, epsilon = d.epsilon;
    if (static_cast<int>(degenerateMark_.size()) < numCol) degenerateMark_.assign(numCol, 0);
    int n = 0;
    for (const int c : d.integralColumns) {
        if (c >= numCol || ekk.basis_.nonbasicFlag_[c] != 0) continue;
        const double lo = lp.col_lower_[c], up = lp.col_upper_[c];
        if (up - lo < feastol) continue;
        const double v = sol.col_value[c];
        if (v - lo < up - v) {
            if (v - lo > feastol) continue;
            sol.col_dual[c] = 1.0;
        } else {
            if (up - v > feastol) continue;
            sol.col_dual[c] = -1.0;
        }
        degenerateMark_[c] = 1;
        ++n;
    }
    if (n == 0) return;
    if (degenerateRow_.size != numRow) degenerateRow_.setup(numRow);
    if (static_cast<int>(tableauValues_.size()) != numCol) {
        tableauValues_.assign(numCol, 0.0);
        tableauList_.clear();
    }
    const HgCutPool& pool = d.cutPool;
    for (int p = 0; p < numRow && n > 0; ++p) {
        const int c = basicIndex[p];
        if (c >= numCol || !degenerateMark_[c]) continue;
        degenerateMark_[c] = 0;
        --n;
        const double s = sol.col_dual[c];
        sol.col_dual[c] = 0;
        if (lpsolver_.getBasisInverseRowHVector(p, degenerateRow_) != HgStatus::kOk) continue;
        HVector& ep = degenerateRow_;
        if (ep.count < 0) {
            ep.count = 0;
            for (int i = 0; i < numRow; ++i)
                if (ep.array[i] != 0.0) ep.index[ep.count++] = i;
        }
        // Dual ratio test over the rows with room in the direction the
        // tableau row moves them.
        double a = kHgInf;
        for (int k = 0; k < ep.count && a >= threshold; ++k) {
            const int i = ep.index[k];
            const double e = ep.array[i];
            if (e == 0.0 || lp.row_lower_[i] == lp.row_upper_[i]) continue;
            const double alpha = -s * e;
            const double room = alpha > 0 ? sol.row_value[i] - lp.row_lower_[i] : lp.row_upper_[i] - sol.row_value[i];
            if (room > feastol) a = std::min(a, -sol.row_dual[i] / alpha);
        }
        if (a < threshold) continue;
        // The tableau row over the columns.
        if (10 * tableauList_.size() < 3 * static_cast<std::size_t>(numCol)) {
            for (const int j : tableauList_)
                if (j < numCol) tableauValues_[j] = 0.0;
        } else {
            std::fill(tableauValues_.begin(), tableauValues_.begin() + numCol, 0.0);
        }
        tableauList_.clear();
        for (int k = 0; k < ep.count; ++k) {
            const int i = ep.index[k];
            const double e = ep.array[i];
            if (e == 0.0) continue;
            const int* idx;
            const double* val;
            int len;
            const LpRowRecord& rec = rowRecords_[i];
            if (rec.origin == kCutRow) {
                idx = pool.rowColumns(rec.index);
                val = pool.rowValues(rec.index);
                len = pool.rowLength(rec.index);
            } else {
                const int start = d.rowStart[rec.index];
                idx = d.rowIndex.data() + start;
                val = d.rowValue.data() + start;
                len = d.rowStart[rec.index + 1] - start;
            }
            for (int el = 0; el < len; ++el) {
                const int j = idx[el];
                if (tableauValues_[j] == 0.0) tableauList_.push_back(j);
                tableauValues_[j] += e * val[el];
                // A sum that cancels to zero keeps its list entry.
                if (tableauValues_[j] == 0.0) tableauValues_[j] = std::numeric_limits<double>::min();
            }
        }
        std::size_t kept = 0;
        for (const int j : tableauList_) {
            if (std::fabs(tableauValues_[j]) <= epsilon) {
                tableauValues_[j] = 0.0;
                continue;
            }
            tableauList_[kept++] = j;
        }
        tableauList_.resize(kept);
        for (std::size_t k = 0; k < tableauList_.size() && a >= threshold; ++k) {
            const int j = tableauList_[k];
            if (j == c || lp.col_lower_[j] == lp.col_upper_[j]) continue;
            const double beta = s * tableauValues_[j];
            double room;
            if (beta > epsilon) room = sol.col_value[j] - lp.col_lower_[j];
            else if (beta < -epsilon) room = lp.col_upper_[j] - sol.col_value[j];
            else continue;
            if (room > feastol) a = std::min(a, -sol.col_dual[j] / beta);
        }
        if (a < threshold) continue;
        if (std::isfinite(a) || !localdom) {
            sol.col_dual[c] = a * s;
            continue;
        }
        // No variable can move against c: the tableau row proves that c
        // stays at its bound in the local domain.
        HgDoubleDouble rhs;
        for (int k = 0; k < ep.count; ++k) {
            const int i = ep.index[k];
            const double beta = s * ep.array[i];
            if (beta == 0.0) continue;
            double bound;
            if (lp.row_lower_[i] == lp.row_upper_[i] || beta > epsilon) bound = lp.row_upper_[i];
            else if (beta < -epsilon) bound = lp.row_lower_[i];
            else bound = sol.row_value[i];
            rhs += HgDoubleDouble(beta) * bound;
        }
        if (!std::isfinite(rhs.value())) continue;
        proofScratchInds_.clear();
        proofScratchVals_.clear();
        for (const int j : tableauList_) {
            proofScratchInds_.push_back(j);
            proofScratchVals_.push_back(s * tableauValues_[j]);
        }
        HgBoundChange implied;
        implied.column = c;
        if (s > 0) {
            implied.boundtype = HgBoundType::kUpper;
            implied.boundval = lp.col_lower_[c];
        } else {
            implied.boundtype = HgBoundType::kLower;
            implied.boundval = lp.col_upper_[c];
        }
        localdom->analyzeProofConflictGivenActivity(implied, proofScratchInds_.data(), proofScratchVals_.data(),
                                                    static_cast<int>(proofScratchInds_.size()), rhs.value(),
                                                    d.conflictPool);
    }
    // Marks of columns whose basic position was not met (a basis that does
    // not match the list) are taken back.
    if (n > 0) {
        for (const int c : d.integralColumns) {
            if (c < numCol && degenerateMark_[c]) {
                degenerateMark_[c] = 0;
                sol.col_dual[c] = 0;
            }
        }
    }
}

double HgLpRelaxation::degeneracyFactor(const HgDomain& domain) const {
    const HgSolution& sol = lpsolver_.getSolution();
    const HgBasis& basis = lpsolver_.getBasis();
    if (!sol.dual_valid || !basis.valid) return 1.0;
    const HgLp& lp = lpsolver_.getLp();
    const int numCol = lp.num_col_, numRow = lp.num_row_;
    if (static_cast<int>(basis.col_status.size()) != numCol || static_cast<int>(basis.row_status.size()) != numRow ||
        static_cast<int>(sol.col_dual.size()) != numCol || static_cast<int>(sol.row_dual.size()) != numRow)
        return 1.0;
    const double t = lpsolver_.getInfo().max_dual_infeasibility;
    int q = 0, zr = 0, e = 0;
    for (int i = 0; i < numRow; ++i) {
        const bool basic = basis.row_status[i] == HgBasisStatus::kBasic;
        if (lp.row_lower_[i] != lp.row_upper_[i]) {
            ++q;
            if (!basic && std::fabs(sol.row_dual[i]) > t) ++zr;
        } else if (basic) {
            ++e;
        }
    }
    int zc = 0, f = 0;
    for (int j = 0; j < numCol; ++j) {
        if (basis.col_status[j] == HgBasisStatus::kBasic) continue;
        if (std::fabs(sol.col_dual[j]) > t) ++zc;
        else if (j < static_cast<int>(domain.col_lower_.size()) && domain.col_lower_[j] == domain.col_upper_[j])
            ++f;
    }
    const double k = double(numCol) + e + q - numRow - f;
    const double share = k > 0 ? 1.0 - (zr + zc) / k : 0.0;
    const double ratio = numRow > 0 ? (double(numCol) + e + q - zc - f - zr) / numRow : 1.0;
    return (share < 0.8 ? 1.0 : std::pow(10.0, 10.0 * (share - 0.7))) * (ratio < 2 ? 1.0 : 10.0 * ratio);
}

// Whether the LP relaxation of a MIP has a direction of recession that
// improves the objective. Presolve's dual reductions and the search may drop
// such a ray: they only have to keep an optimum. A feasible MIP with rational
// data and such a ray is unbounded. The direction d is sought in the box
// [-1, 1]: every finite column bound or row side makes d (or A d) keep its
// sign there, so that LP always has an optimum; its direction is checked
// against the model before it is believed.
bool mipRelaxationHasImprovingRay(const HgLp& model, const HgOptions& options, double time_left,
                                   HgLpSolver& solver) {
    bool has_unbounded_col = false;
    double max_cost = 0;
    for (int j = 0; j < model.num_col_; ++j) {
        if (std::isinf(model.col_lower_[j]) || std::isinf(model.col_upper_[j])) has_unbounded_col = true;
        max_cost = std::max(max_cost, std::fabs(model.col_cost_[j]));
    }
    if (!has_unbounded_col || max_cost == 0 || time_left <= 0) return false;
    HgLp cone = model;
    cone.integrality_.clear();
    cone.offset_ = 0;
    cone.a_matrix_.ensureColwise();
    for (int j = 0; j < cone.num_col_; ++j) {
        cone.col_lower_[j] = std::isinf(model.col_lower_[j]) ? -1.0 : 0.0;
        cone.col_upper_[j] = std::isinf(model.col_upper_[j]) ? 1.0 : 0.0;
    }
    for (int i = 0; i < cone.num_row_; ++i) {
        cone.row_lower_[i] = std::isinf(model.row_lower_[i]) ? -kHgInf : 0.0;
        cone.row_upper_[i] = std::isinf(model.row_upper_[i]) ? kHgInf : 0.0;
    }
    solver.setOptionValue("output_flag", false);
    solver.setOptionValue("time_limit", time_left);
    solver.setOptionValue("primal_feasibility_tolerance", options.primal_feasibility_tolerance);
    if (solver.passModel(std::move(cone)) != HgStatus::kOk || solver.run() == HgStatus::kError) return false;
    if (solver.getModelStatus() != HgModelStatus::kOptimal) return false;
    // The direction must keep every finite bound and side up to rounding. A
    // component that crosses its bound by less than the tolerance is put onto
    // it before the rows are checked: left in, a crossing of 3e-13 times a
    // row entry of 1e5 balanced a term that the bound forbids to balance.
    std::vector<double> d = solver.getSolution().col_value;
    const double tol = 1e-9;
    for (int j = 0; j < model.num_col_; ++j) {
        if (std::isfinite(model.col_lower_[j]) && d[j] < 0) {
            if (d[j] < -tol) return false;
            d[j] = 0;
        }
        if (std::isfinite(model.col_upper_[j]) && d[j] > 0) {
            if (d[j] > tol) return false;
            d[j] = 0;
        }
    }
    const double sign = model.sense_ == ObjSense::kMinimize ? 1.0 : -1.0;
    double gain = 0, scale = 0;
    for (int j = 0; j < model.num_col_; ++j) {
        gain -= sign * model.col_cost_[j] * d[j];
        scale += std::fabs(model.col_cost_[j] * d[j]);
    }
    if (gain <= 1e-6 * std::max(max_cost, scale)) return false;
    HgSparseMatrix a = model.a_matrix_;
    a.ensureColwise();
    std::vector<double> activity(model.num_row_, 0.0), magnitude(model.num_row_, 0.0);
    for (int j = 0; j < model.num_col_; ++j)
        for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) {
            activity[a.index_[k]] += a.value_[k] * d[j];
            magnitude[a.index_[k]] += std::fabs(a.value_[k] * d[j]);
        }
    // A row of a ray keeps its side exactly: what the direction leaves of its
    // terms may be their rounding, not a part of their size (a row whose one
    // term of 1e-11 passed an absolute test made a bounded MIP unbounded).
    for (int i = 0; i < model.num_row_; ++i) {
        const double t = tol * magnitude[i];
        if (std::isfinite(model.row_lower_[i]) && activity[i] < -t) return false;
        if (std::isfinite(model.row_upper_[i]) && activity[i] > t) return false;
    }
    return true;
}
