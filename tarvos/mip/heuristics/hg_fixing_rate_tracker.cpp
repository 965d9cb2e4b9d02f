/*
 * Scans the domain's change stack from where the last call stopped and collects integral columns
 * whose bounds have met. A collected column stays in the set even if its change is undone, so the
 * caller must reset after a backtrack.
 */
#include "tarvos/mip/heuristics/hg_fixing_rate_tracker.h"

#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgFixingRateTracker::HgFixingRateTracker(const HgMipSolver& mipsolver, const HgDomain& dom)
    : mipsolver_(mipsolver), domain(dom) {
    const HgMipSolverData& d = *mipsolver.mipdata_;
    for (int c : d.integralColumns)
        if (domain.col_lower_[c] == domain.col_upper_[c]) ++fixed_at_start;
    unfixed_total = static_cast<int>(d.integralColumns.size()) - fixed_at_start;
    start_position = checked_position = static_cast<std::size_t>(domain.stackSize());
}

double HgFixingRateTracker::fixingRate() {
    const std::vector<HgBoundChange>& stack = domain.changeStack();
    const HgLp& model = *mipsolver_.model;
    // A backtrack below the start shortens the stack: nothing to scan there.
    if (checked_position > stack.size()) checked_position = stack.size();
    for (; checked_position < stack.size(); ++checked_position) {
        const int c = stack[checked_position].column;
        if (model.integrality_[c] == HgVarType::kContinuous) continue;
        // Being a set, it counts a column once however many changes it has; 2 fixed of 8 initially
        // free give 0.25.
        if (domain.col_lower_[c] == domain.col_upper_[c]) fixed_columns.insert(c);
    }
    // With no free column at the start, the division would be by zero.
    if (unfixed_total == 0) return 0.0;
    return static_cast<double>(fixed_columns.size()) / unfixed_total;
}

void HgFixingRateTracker::reset() {
    checked_position = start_position;
    if (fixed_columns.size() != 0) fixed_columns.clear();
}
