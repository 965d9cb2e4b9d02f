#include "tarvos/mip/search/hg_redcost_fixing.h"

#include <cmath>

#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
// Tightens the bounds of the integer columns from reduced costs: moving
// column j by t from the bound it sits at raises the LP bound by |d_j| t.
void fixFromRedcost(const HgMipSolver& solver, HgDomain& domain, const std::vector<double>& redcost,
                    const std::vector<double>& value, double lp_objective, double upper_limit, int reason) {
    const HgMipSolverData& d = *solver.mipdata_;
    const double gap = upper_limit - lp_objective;
    if (!(gap >= 0) || std::isinf(gap)) return;
    const double tol = d.feastol;
    for (int j : d.integerColumns) {
        const double rc = redcost[j];
        if (std::fabs(rc) <= tol) continue;
        const double lo = domain.col_lower_[j], up = domain.col_upper_[j];
        if (lo == up) continue;
        if (rc > 0 && std::isfinite(lo) && std::fabs(value[j] - lo) <= tol) {
            const double bound = std::floor(lo + gap / rc + tol);
            if (bound < up) domain.changeBound(HgBoundType::kUpper, j, bound, reason);
        } else if (rc < 0 && std::isfinite(up) && std::fabs(value[j] - up) <= tol) {
            const double bound = std::ceil(up + gap / rc - tol);
            if (bound > lo) domain.changeBound(HgBoundType::kLower, j, bound, reason);
        }
        if (domain.infeasible()) return;
    }
}
}  // namespace

void HgRedcostFixing::propagateRedCost(const HgMipSolver& solver, HgDomain& domain, const HgLpRelaxation& lp,
                                       double upper_limit) {
    const HgSolution& s = lp.solution();
    if (!s.dual_valid || s.col_dual.size() != s.col_value.size()) return;
    fixFromRedcost(solver, domain, s.col_dual, s.col_value, lp.objective(), upper_limit, kHgReasonUnknown);
}

void HgRedcostFixing::addRootRedcost(const HgMipSolver&, const std::vector<double>& redcost,
                                     const std::vector<double>& value, double lp_objective) {
    root_redcost_ = redcost;
    root_value_ = value;
    root_objective_ = lp_objective;
}

void HgRedcostFixing::propagateRootRedcost(const HgMipSolver& solver, double upper_limit) {
    if (root_redcost_.empty()) return;
    HgDomain& global = solver.mipdata_->domain;
    if (root_redcost_.size() != global.col_lower_.size()) return;
    fixFromRedcost(solver, global, root_redcost_, root_value_, root_objective_, upper_limit, kHgReasonUnknown);
    if (!global.infeasible()) global.propagate();
}
