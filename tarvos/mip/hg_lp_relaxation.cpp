#include "tarvos/mip/hg_lp_relaxation.h"

#include <cmath>

#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgLpRelaxation::HgLpRelaxation(HgMipSolver& solver) : mipsolver_(solver) {}

void HgLpRelaxation::loadModel() {
    HgLp lp = *mipsolver_.model;
    lp.integrality_.clear();
    lpsolver_.setOptionValue("output_flag", false);
    lpsolver_.setOptionValue("presolve", std::string("false"));
    lpsolver_.setOptionValue("primal_feasibility_tolerance", mipsolver_.options->primal_feasibility_tolerance);
    lpsolver_.setOptionValue("dual_feasibility_tolerance", mipsolver_.options->dual_feasibility_tolerance);
    lpsolver_.setOptionValue("random_seed", mipsolver_.options->random_seed);
    lpsolver_.passModel(std::move(lp));
    cur_lower_ = mipsolver_.model->col_lower_;
    cur_upper_ = mipsolver_.model->col_upper_;
    status_ = Status::kUnsolved;
    stored_basis_.reset();
    basis_stored_ = false;
    const int m = mipsolver_.model->num_row_;
    row_records_.assign(m, LpRowRecord());
    for (int i = 0; i < m; ++i) row_records_[i].index = i;
}

void HgLpRelaxation::setSimplexIterationLimit(int limit) {
    if (lpsolver_.getOptions().simplex_iteration_limit != limit)
        lpsolver_.setOptionValue("simplex_iteration_limit", limit);
}

void HgLpRelaxation::setObjectiveLimit(double) {}

void HgLpRelaxation::setBounds(const std::vector<double>& lower, const std::vector<double>& upper) {
    const int n = static_cast<int>(lower.size());
    bool changed = false;
    for (int j = 0; j < n && !changed; ++j) changed = lower[j] != cur_lower_[j] || upper[j] != cur_upper_[j];
    if (!changed) return;
    cur_lower_ = lower;
    cur_upper_ = upper;
    lpsolver_.changeColsBounds(0, n - 1, lower.data(), upper.data());
}

void HgLpRelaxation::setStoredBasis(std::shared_ptr<const HgBasis> basis) {
    if (!basis) return;
    const HgBasis& b = *basis;
    if (static_cast<int>(b.col_status.size()) != numCols() || static_cast<int>(b.row_status.size()) != numRows())
        return;
    lpsolver_.setBasis(b, "node basis");
}

void HgLpRelaxation::keepBasisCopy() {
    if (basis_stored_) return;
    const HgBasis& b = lpsolver_.getBasis();
    if (!b.valid) return;
    stored_basis_ = std::make_shared<const HgBasis>(b);
    basis_stored_ = true;
}

HgLpRelaxation::Status HgLpRelaxation::run() {
    const HgMipSolver& m = mipsolver_;
    const double time_left = m.options->time_limit - m.timer.read(0);
    if (m.options->time_limit < kHgInf) lpsolver_.setOptionValue("time_limit", std::max(time_left, 0.01));
    const int iterations_before = lpsolver_.getInfo().simplex_iteration_count;
    (void)iterations_before;
    lpsolver_.run();
    const int iterations = std::max(lpsolver_.getInfo().simplex_iteration_count, 0);
    lp_iterations_ += iterations;
    ++num_solves_;
    mipsolver_.mipdata_->lpIterations += iterations;
    basis_stored_ = false;
    switch (lpsolver_.getModelStatus()) {
        case HgModelStatus::kOptimal: return Status::kOptimal;
        case HgModelStatus::kInfeasible: return Status::kInfeasible;
        case HgModelStatus::kUnbounded:
        case HgModelStatus::kUnboundedOrInfeasible: return Status::kUnbounded;
        case HgModelStatus::kObjectiveBound: return Status::kInfeasible;
        case HgModelStatus::kIterationLimit:
        case HgModelStatus::kTimeLimit:
        case HgModelStatus::kUnknown:
        case HgModelStatus::kInterrupt: {
            const HgInfo& info = lpsolver_.getInfo();
            if (info.dual_solution_status == kSolutionStatusFeasible) return Status::kDualFeasibleOnly;
            if (info.primal_solution_status == kSolutionStatusFeasible) return Status::kPrimalFeasibleOnly;
            return Status::kError;
        }
        default: return Status::kError;
    }
}

HgLpRelaxation::Status HgLpRelaxation::resolveLp(HgDomain* domain) {
    if (domain) setBounds(domain->col_lower_, domain->col_upper_);
    status_ = run();
    if (status_ == Status::kError) {
        // A failed warm start is retried once from a fresh basis.
        lpsolver_.invalidateBasis();
        status_ = run();
    }
    fractional_.clear();
    objective_ = kHgInf;
    if (status_ == Status::kInfeasible) return status_;
    if (!scaledOptimal(status_)) return status_;
    const HgLp& model = *mipsolver_.model;
    const std::vector<double>& x = lpsolver_.getSolution().col_value;
    HgDoubleDouble obj;
    for (int j = 0; j < model.num_col_; ++j) obj += model.col_cost_[j] * x[j];
    objective_ = obj.value();
    if (status_ == Status::kPrimalFeasibleOnly) objective_ = -kHgInf;
    const double feastol = mipsolver_.feastol();
    for (int j : mipsolver_.mipdata_->integerColumns) {
        const double v = x[j];
        if (std::fabs(v - std::nearbyint(v)) > feastol) fractional_.emplace_back(j, v);
    }
    return status_;
}

void HgLpRelaxation::addCutRows(HgCutSet& cutset) {
    const int count = cutset.numCuts();
    if (count == 0) return;
    status_ = Status::kUnsolved;
    basis_stored_ = false;
    stored_basis_.reset();
    for (int k = 0; k < count; ++k) row_records_.push_back(LpRowRecord{kCutRow, cutset.cutindices[k], 0});
    lpsolver_.addRows(count, cutset.lower_.data(), cutset.upper_.data(), cutset.ARstart[count], cutset.ARstart.data(),
                      cutset.ARindex.data(), cutset.ARvalue.data());
    cutset.cutindices.clear();
    cutset.upper_.clear();
    cutset.ARstart.clear();
    cutset.ARindex.clear();
    cutset.ARvalue.clear();
}

void HgLpRelaxation::removeCuts(int count, std::vector<int>& deleteMask) {
    if (count < 1) return;
    HgBasis basis = lpsolver_.getBasis();
    const int oldRows = numRows();
    const int modelRows = mipsolver_.model->num_row_;
    lpsolver_.deleteRows(deleteMask.data());
    for (int i = modelRows; i < oldRows; ++i) {
        const int k = deleteMask[i];
        if (k < 0) continue;
        row_records_[k] = row_records_[i];
        if (basis.valid && static_cast<int>(basis.row_status.size()) == oldRows) basis.row_status[k] = basis.row_status[i];
    }
    row_records_.resize(oldRows - count);
    if (basis.valid && static_cast<int>(basis.row_status.size()) == oldRows) {
        basis.row_status.resize(oldRows - count);
        lpsolver_.setBasis(basis, "HgLpRelaxation::removeCuts");
    }
    lpsolver_.run();
}

void HgLpRelaxation::removeNonbindingCuts(bool notifyPool) {
    const HgBasis& basis = lpsolver_.getBasis();
    const int m = numRows();
    const int modelRows = mipsolver_.model->num_row_;
    if (!basis.valid || static_cast<int>(basis.row_status.size()) != m) return;
    int count = 0;
    for (int i = modelRows; i < m; ++i) {
        if (basis.row_status[i] != HgBasisStatus::kBasic) continue;
        if (count == 0) delete_mask_.assign(m, 0);
        delete_mask_[i] = 1;
        ++count;
        if (notifyPool) mipsolver_.mipdata_->cutpool.noteCutLeftLp(row_records_[i].index);
    }
    removeCuts(count, delete_mask_);
}

void HgLpRelaxation::ageLpCuts(bool newEpoch) {
    const HgInfo& info = lpsolver_.getInfo();
    const HgSolution& solution = lpsolver_.getSolution();
    const HgBasis& basis = lpsolver_.getBasis();
    const double feastol = mipsolver_.mipdata_->feastol;
    if (info.basis_validity == 0 || info.max_dual_infeasibility > feastol || !solution.dual_valid) return;
    const int m = numRows();
    const int modelRows = mipsolver_.model->num_row_;
    if (!basis.valid || static_cast<int>(basis.row_status.size()) != m) return;
    int limit = 2147483647;
    if (newEpoch) {
        ++aging_epochs_;
        const int ageLimit = mipsolver_.options->mip_lp_age_limit;
        const int period = std::max(2, ageLimit / 2);
        if (aging_epochs_ % period == 0) limit = static_cast<int>(std::min<std::int64_t>(aging_epochs_, ageLimit));
    } else if (lp_iterations_ == last_aging_iterations_) {
        return;
    }
    last_aging_iterations_ = lp_iterations_;
    const double dualTol = lpsolver_.getOptions().dual_feasibility_tolerance;
    int count = 0;
    for (int i = modelRows; i < m; ++i) {
        LpRowRecord& record = row_records_[i];
        if (basis.row_status[i] == HgBasisStatus::kBasic) {
            if (newEpoch || record.age != 0) ++record.age;
            if (record.age > limit) {
                if (count == 0) delete_mask_.assign(m, 0);
                delete_mask_[i] = 1;
                ++count;
                mipsolver_.mipdata_->cutpool.noteCutLeftLp(record.index);
            }
        } else if (std::fabs(solution.row_dual[i]) > dualTol) {
            record.age = 0;
        }
    }
    removeCuts(count, delete_mask_);
}
