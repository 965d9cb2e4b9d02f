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
