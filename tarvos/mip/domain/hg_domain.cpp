#include "tarvos/mip/domain/hg_domain.h"

#include <algorithm>
#include <cmath>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/clique/hg_mip_clique_hooks.h"

HgDomain::HgDomain(HgMipSolver& solver) : mipsolver(&solver) {
    const HgLp& lp = *solver.model;
    col_lower_ = lp.col_lower_;
    col_upper_ = lp.col_upper_;
    changed_flag_.assign(lp.num_col_, 0);
    prop_flag_.assign(lp.num_row_, 0);
}

bool HgDomain::isBinary(int col) const {
    const HgLp& lp = *mipsolver->model;
    return lp.integrality_[col] != HgVarType::kContinuous && col_lower_[col] == 0 && col_upper_[col] == 1;
}

void HgDomain::markColumnRows(int col) {
    const HgSparseMatrix& a = mipsolver->model->a_matrix_;
    for (int el = a.start_[col]; el < a.start_[col + 1]; ++el) {
        const int row = a.index_[el];
        if (!prop_flag_[row]) {
            prop_flag_[row] = 1;
            prop_rows_.push_back(row);
        }
    }
    if (!changed_flag_[col]) {
        changed_flag_[col] = 1;
        changed_cols_.push_back(col);
    }
}

void HgDomain::markAllRowsForPropagation() {
    const int num_row = mipsolver->model->num_row_;
    prop_flag_.assign(num_row, 0);
    prop_rows_.clear();
    for (int i = 0; i < num_row; ++i) {
        prop_flag_[i] = 1;
        prop_rows_.push_back(i);
    }
}

void HgDomain::changeBound(const HgBoundChange& change, int reason) {
    const int col = change.column;
    double value = change.boundval;
    const double feastol = mipsolver->feastol();
    if (change.boundtype == HgBoundType::kLower) {
        if (value <= col_lower_[col]) return;
        if (value > col_upper_[col]) {
            if (value > col_upper_[col] + feastol) infeasible_ = true;
            else value = col_upper_[col];
            if (value <= col_lower_[col]) return;
        }
        previous_.push_back(col_lower_[col]);
        col_lower_[col] = value;
    } else {
        if (value >= col_upper_[col]) return;
        if (value < col_lower_[col]) {
            if (value < col_lower_[col] - feastol) infeasible_ = true;
            else value = col_lower_[col];
            if (value >= col_upper_[col]) return;
        }
        previous_.push_back(col_upper_[col]);
        col_upper_[col] = value;
    }
    if (reason == kHgReasonBranching) branch_positions_.push_back(static_cast<int>(changes_.size()));
    changes_.push_back(HgBoundChange{value, col, change.boundtype});
    reasons_.push_back(reason);
    if (!infeasible_) markColumnRows(col);
    if (!infeasible_) hgCliqueFixingsAfterChange(*this, col, previous_.back(), change.boundtype);
}

void HgDomain::fixColumnAt(int col, double value, int reason) {
    if (col_lower_[col] < value) {
        changeBound(HgBoundType::kLower, col, value, reason);
        if (!infeasible_) propagate();
    }
    if (!infeasible_ && col_upper_[col] > value) changeBound(HgBoundType::kUpper, col, value, reason);
}

void HgDomain::rowActivity(int row, double& min_act, int& ninf_min, double& max_act, int& ninf_max) const {
    const HgMipSolverData& d = *mipsolver->mipdata_;
    HgDoubleDouble mn, mx;
    ninf_min = ninf_max = 0;
    for (int k = d.rowStart[row]; k < d.rowStart[row + 1]; ++k) {
        const int j = d.rowIndex[k];
        const double a = d.rowValue[k];
        const double lo = a > 0 ? col_lower_[j] : col_upper_[j];
        const double up = a > 0 ? col_upper_[j] : col_lower_[j];
        if (std::isinf(lo)) ++ninf_min;
        else mn += a * lo;
        if (std::isinf(up)) ++ninf_max;
        else mx += a * up;
    }
    min_act = mn.value();
    max_act = mx.value();
}

// One pass over a row: tightens the bounds of its columns from the row's
// bounds; false when the row cannot be satisfied.
bool HgDomain::propagateRow(int row) {
    const HgMipSolverData& d = *mipsolver->mipdata_;
    const HgLp& lp = *mipsolver->model;
    const double feastol = d.feastol;
    const double rlo = lp.row_lower_[row], rup = lp.row_upper_[row];
    double min_act, max_act;
    int ninf_min, ninf_max;
    rowActivity(row, min_act, ninf_min, max_act, ninf_max);
    if ((ninf_min == 0 && min_act > rup + feastol) || (ninf_max == 0 && max_act < rlo - feastol)) {
        infeasible_row_ = row;
        return false;
    }
    const bool use_up = rup < kHgInf && ninf_min <= 1;
    const bool use_lo = rlo > -kHgInf && ninf_max <= 1;
    if (!use_up && !use_lo) return true;
    for (int k = d.rowStart[row]; k < d.rowStart[row + 1]; ++k) {
        const int j = d.rowIndex[k];
        const double a = d.rowValue[k];
        const bool integral = lp.integrality_[j] != HgVarType::kContinuous;
        for (int side = 0; side < 2; ++side) {
            // side 0: the row's upper bound over the minimal activity of the
            // others; side 1: the lower bound over the maximal activity.
            if (side == 0 && !use_up) continue;
            if (side == 1 && !use_lo) continue;
            const double lo_j = a > 0 ? col_lower_[j] : col_upper_[j];
            const double up_j = a > 0 ? col_upper_[j] : col_lower_[j];
            const double own = side == 0 ? lo_j : up_j;
            const int ninf = side == 0 ? ninf_min : ninf_max;
            double residual;
            if (std::isinf(own)) {
                if (ninf != 1) continue;
                residual = side == 0 ? min_act : max_act;
            } else {
                if (ninf != 0) continue;
                residual = (side == 0 ? min_act : max_act) - a * own;
            }
            // a x_j <= rup - residual (side 0) or a x_j >= rlo - residual (side 1)
            const double rhs = side == 0 ? rup - residual : rlo - residual;
            double bound = rhs / a;
            const bool is_upper = (side == 0) == (a > 0);
            if (is_upper) {
                if (integral) bound = std::floor(bound + feastol);
                else if (std::fabs(bound) > 1e12) continue;
                const double cur = col_upper_[j];
                if (bound >= cur) continue;
                if (!integral && cur - bound < 1e3 * feastol * std::max(1.0, std::fabs(bound))) continue;
                changeBound(HgBoundType::kUpper, j, bound, row);
            } else {
                if (integral) bound = std::ceil(bound - feastol);
                else if (std::fabs(bound) > 1e12) continue;
                const double cur = col_lower_[j];
                if (bound <= cur) continue;
                if (!integral && bound - cur < 1e3 * feastol * std::max(1.0, std::fabs(bound))) continue;
                changeBound(HgBoundType::kLower, j, bound, row);
            }
            if (infeasible_) return false;
            // The activities moved: recompute them before going on.
            rowActivity(row, min_act, ninf_min, max_act, ninf_max);
        }
    }
    return true;
}

void HgDomain::propagate() {
    if (infeasible_) return;
    std::size_t head = 0;
    int passes = 0;
    const std::size_t max_steps = 20 * (prop_flag_.size() + 100);
    while (head < prop_rows_.size()) {
        const int row = prop_rows_[head++];
        prop_flag_[row] = 0;
        if (!propagateRow(row)) {
            infeasible_ = true;
            break;
        }
        if (++passes > static_cast<int>(max_steps)) break;
        if (head > 4096 && head * 2 > prop_rows_.size()) {
            prop_rows_.erase(prop_rows_.begin(), prop_rows_.begin() + static_cast<long>(head));
            head = 0;
        }
    }
    for (std::size_t i = head; i < prop_rows_.size(); ++i) prop_flag_[prop_rows_[i]] = 0;
    prop_rows_.clear();
    objective_propagator_.propagate();
}

void HgDomain::undoTop() {
    const HgBoundChange& c = changes_.back();
    if (c.boundtype == HgBoundType::kLower) col_lower_[c.column] = previous_.back();
    else col_upper_[c.column] = previous_.back();
    if (!branch_positions_.empty() && branch_positions_.back() == static_cast<int>(changes_.size()) - 1)
        branch_positions_.pop_back();
    changes_.pop_back();
    reasons_.pop_back();
    previous_.pop_back();
}

void HgDomain::backtrackToPosition(int position) {
    while (static_cast<int>(changes_.size()) > position) undoTop();
    infeasible_ = false;
    infeasible_row_ = -1;
    for (int row : prop_rows_) prop_flag_[row] = 0;
    prop_rows_.clear();
}

void HgDomain::backtrack() {
    const int position = branch_positions_.empty() ? 0 : branch_positions_.back();
    backtrackToPosition(position);
}

void HgDomain::resetToChangeStack(const std::vector<HgBoundChange>& changes) {
    changes_.clear();
    reasons_.clear();
    previous_.clear();
    branch_positions_.clear();
    for (const HgBoundChange& c : changes) changeBound(c, kHgReasonUnknown);
}

void HgDomain::setChangeStack(const HgDomain& global, const std::vector<HgBoundChange>& changes,
                              const std::vector<int>& branching_positions) {
    col_lower_ = global.col_lower_;
    col_upper_ = global.col_upper_;
    changes_.clear();
    reasons_.clear();
    previous_.clear();
    branch_positions_.clear();
    infeasible_ = false;
    infeasible_row_ = -1;
    for (int row : prop_rows_) prop_flag_[row] = 0;
    prop_rows_.clear();
    std::size_t next_branch = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const bool is_branch = next_branch < branching_positions.size() &&
                               branching_positions[next_branch] == static_cast<int>(i);
        if (is_branch) ++next_branch;
        changeBound(changes[i], is_branch ? kHgReasonBranching : kHgReasonUnknown);
        if (infeasible_) return;
        propagate();
        if (infeasible_) return;
    }
}

void HgDomain::forgetChangedColumns() {
    for (int col : changed_cols_) changed_flag_[col] = 0;
    changed_cols_.clear();
}

void HgDomain::truncateChangedColumns(int count) {
    for (std::size_t i = count; i < changed_cols_.size(); ++i) changed_flag_[changed_cols_[i]] = 0;
    changed_cols_.resize(count);
}
