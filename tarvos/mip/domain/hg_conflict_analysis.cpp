#include "tarvos/mip/domain/hg_conflict_analysis.h"

#include <cmath>

#include <algorithm>
#include <queue>
#include <vector>

#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {

// Conflicts longer than this are not worth storing: they rarely propagate.
int maxConflictSize(const HgMipSolver& m) {
    return std::max(8, static_cast<int>(m.mipdata_->integralColumns.size()) / 5 + 5);
}

struct StackIndex {
    // For each stack position the previous position changing the same bound
    // of the same column (-1 none); per column and bound type the last one.
    std::vector<int> prev, last_lower, last_upper;
    explicit StackIndex(const HgDomain& d, int ncol) : last_lower(ncol, -1), last_upper(ncol, -1) {
        const std::vector<HgBoundChange>& st = d.changeStack();
        prev.resize(st.size());
        for (int q = 0; q < static_cast<int>(st.size()); ++q) {
            std::vector<int>& last = st[q].boundtype == HgBoundType::kLower ? last_lower : last_upper;
            prev[q] = last[st[q].column];
            last[st[q].column] = q;
        }
    }
    // The position of the change that set the bound in force before
    // position `before` (-1: the domain's starting bound).
    int positionBefore(int col, HgBoundType type, int before) const {
        int q = type == HgBoundType::kLower ? last_lower[col] : last_upper[col];
        while (q >= before) q = prev[q];
        return q;
    }
};

}  // namespace

bool simpleConflictAnalysis(HgDomain& domain, HgConflictPool& pool) {
    if (!domain.infeasible() || !domain.mipsolver || !domain.mipsolver->mipdata_) return false;
    const HgMipSolver& m = *domain.mipsolver;
    const HgMipSolverData& d = *m.mipdata_;
    const HgDomain& global = d.domain;
    if (&global == &domain || global.infeasible()) return false;
    const HgLp& model = *m.model;
    const int ncol = model.num_col_;
    const std::vector<HgBoundChange>& st = domain.changeStack();
    const std::vector<HgDomain::Reason>& reasons = domain.reasons();
    const int top = static_cast<int>(st.size());
    if (top == 0) return false;
    const StackIndex index(domain, ncol);

    // Positions still to explain, latest first; each once.
    std::priority_queue<int> open;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(top), 0);
    auto require = [&](int col, HgBoundType type, int before) {
        const int q = index.positionBefore(col, type, before);
        if (q < 0 || seen[q]) return;
        seen[q] = 1;
        open.push(q);
    };
    // The bounds of the row's columns that give its minimal (side 0) or
    // maximal (side 1) activity, except column `skip`, as of position `before`.
    auto requireRow = [&](int row, int side, int skip, int before) {
        for (int k = d.rowStart[row]; k < d.rowStart[row + 1]; ++k) {
            const int j = d.rowIndex[k];
            if (j == skip) continue;
            const bool lower = (d.rowValue[k] > 0) == (side == 0);
            require(j, lower ? HgBoundType::kLower : HgBoundType::kUpper, before);
        }
    };

    const int row = domain.infeasibleReason().type == kHgReasonModelRowUpper ||
                            domain.infeasibleReason().type == kHgReasonModelRowLower
                        ? domain.infeasibleReason().index
                        : -1;
    const HgBoundChange& last = st[top - 1];
    if (domain.col_lower_[last.column] > domain.col_upper_[last.column]) {
        // The last change crossed the opposite bound of its column.
        seen[top - 1] = 1;
        open.push(top - 1);
        require(last.column, last.boundtype == HgBoundType::kLower ? HgBoundType::kUpper : HgBoundType::kLower,
                top - 1);
    } else if (row >= 0 && row < model.num_row_) {
        if (domain.infeasibleReason().type == kHgReasonModelRowUpper) requireRow(row, 0, -1, top);
        else requireRow(row, 1, -1, top);
    } else {
        return false;  // infeasible for a reason that is not recorded
    }

    std::vector<HgDomain::PositionedChange> conflict;
    const int max_size = maxConflictSize(m);
    while (!open.empty()) {
        const int q = open.top();
        open.pop();
        const HgBoundChange& c = st[q];
        // Implied by the global bounds: holds for every point considered.
        if (c.boundtype == HgBoundType::kLower ? global.col_lower_[c.column] >= c.boundval
                                               : global.col_upper_[c.column] <= c.boundval)
            continue;
        const int reason = reasons[q].type == kHgReasonModelRowUpper || reasons[q].type == kHgReasonModelRowLower
                               ? reasons[q].index
                               : -1;
        if (reason >= 0 && reason < model.num_row_) {
            // Derived from a row: an upper bound of a column with a positive
            // coefficient (or a lower bound with a negative one) used the
            // row's upper side and the others' minimal activity.
            int side = -1;
            for (int k = d.rowStart[reason]; k < d.rowStart[reason + 1]; ++k)
                if (d.rowIndex[k] == c.column) {
                    side = ((d.rowValue[k] > 0) == (c.boundtype == HgBoundType::kUpper)) ? 0 : 1;
                    break;
                }
            if (side >= 0) {
                requireRow(reason, side, c.column, q);
                continue;
            }
        }
        conflict.push_back({q, c});
        if (static_cast<int>(conflict.size()) > max_size) return false;
    }
    if (conflict.empty()) return false;
    std::sort(conflict.begin(), conflict.end(),
              [](const HgDomain::PositionedChange& a, const HgDomain::PositionedChange& b) {
                  return a.position < b.position;
              });
    pool.addConflictCut(domain, conflict);
    return true;
}

void HgDomain::analyzeConflict(HgConflictPool& pool) { simpleConflictAnalysis(*this, pool); }
void HgDomain::analyzeProofConflict(const int*, const double*, int, double, HgConflictPool&) {}
void HgDomain::analyzeProofConflictGivenActivity(const HgBoundChange&, const int*, const double*, int, double,
                                                 HgConflictPool&) {}
void HgDomain::tightenRowCoefficients(int*, double*, int, double&) const {}
