/*
 * Performs the dual simplex ratio test: it picks the entering variable for a leaving row and lets
 * variables whose breakpoints are passed move to their opposite bound. After setUp, packRow
 * gathers the row, collectCandidates filters it and limits the step, and chooseFinal settles
 * pivotVariable, pivotValue and step. applyFlips and updateDual then carry the result into the
 * simplex instance. workData changes meaning on the way: it holds candidate magnitudes until
 * chooseFinal has made its choice, and bound changes afterwards. rowDelta, whose sign gives the
 * direction, must be set before collectCandidates.
 */
#include "tarvos/simplex/dual_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

// Raw pointers are taken into the instance's vectors, so if one of those is reallocated, setUp has
// to run again. size limits the entries packRow may collect in total, as it writes without a
// bounds check.
void DualRow::setUp(int size) {
    capacity = size;
    moves = ekk_instance.basis_.nonbasicMove_.data();
    workDual = ekk_instance.info_.workDual_.data();
    ranges = ekk_instance.info_.workRange_.data();
    devexFlags = ekk_instance.info_.devexIndex_.data();
    analysis = &ekk_instance.analysis_;
    entryCount = 0;
    workCount = 0;
    entryIndex.resize(size);
    entryValue.resize(size);
    workData.resize(size);
}

// Appends to what is already packed, so the row can be added in pieces; offset shifts a piece into
// the numbering of the variables. With offset 100, index 7 becomes variable 107.
void DualRow::packRow(const HVector& row, int offset) {
    const int count = row.count;
    const int* index = row.index.data();
    const double* array = row.array.data();
    int n = entryCount;
    // The largest magnitude goes along, so the row scale needs no pass of its own.
    double largest = n == 0 ? 0 : packedMagnitude;
    for (int k = 0; k < count; k++) {
        const int i = index[k];
        const double value = array[i];
        entryIndex[n] = i + offset;
        entryValue[n] = value;
        largest = std::max(largest, std::fabs(value));
        n++;
    }
    entryCount = n;
    packedMagnitude = largest;
}

double DualRow::pivotTolerance() const {
    const int update_count = ekk_instance.info_.update_count;
    if (update_count < 10) return 1e-9;
    if (update_count < 20) return 3e-8;
    return 1e-6;
}

void DualRow::collectCandidates() {
    const double Ta = pivotTolerance();
    const double Td = ekk_instance.options_->dual_feasibility_tolerance;
    const double direction = rowDelta < 0 ? -1 : 1;
    double min_step = kHgInf;
    int n = 0;
    // Every entry is written at the next free position and only a candidate
    // advances it (positions past workCount are stale), and the step test is
    // one branch on a rarely true conjunction: which entries are candidates
    // follows no pattern a branch predictor could learn.
    for (int i = 0; i < entryCount; i++) {
        const int j = entryIndex[i];
        const double move = moves[j];
        // The signs combine so that a positive alpha means move * dual falls as the step grows. A
        // zero move gives alpha 0 and no candidate, which is why free variables need setFreeMoves
        // first.
        const double alpha = direction * entryValue[i] * move;
        const bool candidate = alpha > Ta;
        workData[n] = std::make_pair(j, alpha);
        n += candidate;
        // The dual tolerance relaxes the ratio: with alpha 2, move * dual 1 and Td 1e-7, the limit
        // is 0.50000005. step ends as the smallest such limit among the candidates.
        const double tight = move * workDual[j] + Td;
        if (candidate & (alpha * min_step > tight)) min_step = tight / alpha;
    }
    workCount = n;
    step = min_step;
}

void DualRow::reportNorms(const char* first, double select_theta, double remain_theta, bool with_remain) const {
    const HgLogOptions& log = ekk_instance.options_->log_options;
    hgDevLog(log, HgLogType::kInfo, "%s", first);
    if (with_remain)
        hgDevLog(log, HgLogType::kInfo, "DualChuzC:     workCount = %d; selectTheta=%g; remainTheta=%g\n", workCount,
                 select_theta, remain_theta);
    else
        hgDevLog(log, HgLogType::kInfo, "DualChuzC:     workCount = %d; selectTheta=%g\n", workCount, select_theta);
    double work_data_norm = 0;
    for (int i = 0; i < workCount; i++) work_data_norm += workData[i].second * workData[i].second;
    double work_dual_norm = 0;
    const int num_tot = ekk_instance.lp_.num_col_ + ekk_instance.lp_.num_row_;
    for (int j = 0; j < num_tot; j++) work_dual_norm += workDual[j] * workDual[j];
    hgDevLog(log, HgLogType::kInfo, "DualChuzC:     workDataNorm = %g; workDualNorm = %g\n", std::sqrt(work_data_norm),
             std::sqrt(work_dual_norm));
}

// Moves candidates to the front of workData in groups of rising step, group g running from
// groupStart[g] up to groupStart[g + 1]. Take |rowDelta| 6.5, moves of 1, and two candidates with
// alpha, dual and range 2, 1, 3 and 1, 2, 1. The first pass takes one and totals 6; the second
// takes the other at a step of about 2 and totals 7, which ends the search.
bool DualRow::groupSearch() {
    const double Td = ekk_instance.options_->dual_feasibility_tolerance;
    const int full_count = workCount;
    workCount = 0;
    double total_change = 1e-12;
    double select_theta = step;
    const double total_delta = std::fabs(rowDelta);
    groupStart.clear();
    groupStart.push_back(0);
    int prev_count = 0;
    double prev_remain = 1e100;
    double prev_select = select_theta;
    while (select_theta < 1e18) {
        double remain_theta = 1e100;
        for (int i = workCount; i < full_count; i++) {
            const int j = workData[i].first;
            const double value = workData[i].second;
            const double d = moves[j] * workDual[j];
            if (d <= select_theta * value) {
                // j and value were copied beforehand because the swap replaces entry i. What lands
                // there has already been examined in this pass, so no candidate is missed.
                std::swap(workData[workCount++], workData[i]);
                total_change += value * ranges[j];
            } else if (d + Td < remain_theta * value) {
                remain_theta = (d + Td) / value;
            }
        }
        groupStart.push_back(workCount);
        select_theta = remain_theta;
        // A pass that takes no candidate and proposes the same step again would repeat without
        // end, so it is reported as a failure.
        if (workCount == prev_count && prev_select == select_theta && prev_remain == remain_theta) {
            reportNorms("DualChuzC:     No change in loop 2 so return error\n", select_theta, remain_theta, true);
            return false;
        }
        prev_count = workCount;
        prev_remain = remain_theta;
        prev_select = remain_theta;
        if (total_change >= total_delta || workCount == full_count) break;
    }
    if (groupStart.size() < 2) {
        reportNorms("DualChuzC:     No group identified in quad search so return error\n", select_theta, 0, false);
        return false;
    }
    return true;
}

void DualRow::chooseInGroups(int& break_index, int& break_group) const {
    double largest = 0;
    for (int i = 0; i < workCount; i++) largest = std::max(largest, workData[i].second);
    // Groups are tried from the last one back, since a later group allows a longer step, but the
    // pivot must exceed a tenth of the largest alpha, capped at 1. A largest alpha of 4 asks for
    // more than 0.4, one of 20 for more than 1.
    const double final_compare = std::min(0.1 * largest, 1.0);
    break_index = -1;
    break_group = -1;
    const int num_group = static_cast<int>(groupStart.size()) - 1;
    for (int group = num_group - 1; group >= 0; group--) {
        double best_alpha = 0;
        int best_index = -1;
        for (int i = groupStart[group]; i < groupStart[group + 1]; i++) {
            const double alpha = workData[i].second;
            if (best_index < 0 || alpha > best_alpha ||
                (alpha == best_alpha && workPermutation != nullptr &&
                 workPermutation[workData[i].first] < workPermutation[workData[best_index].first])) {
                best_alpha = alpha;
                best_index = i;
            }
        }
        if (best_index >= 0 && best_alpha > final_compare) {
            break_index = best_index;
            break_group = group;
            return;
        }
    }
}

int DualRow::chooseFinal() {
    {
        // Reduce the candidates to those a large step could reach.
        SimplexClockScope clock(*analysis, Chuzc3Clock);
        const int full_count = workCount;
        workCount = 0;
        double total_change = 0;
        const double total_delta = std::fabs(rowDelta);
        // The added 1e-7 keeps the reach positive when step is 0. It grows tenfold a pass until
        // the ranges taken can absorb |rowDelta| or no candidate is left; those not reached stay
        // beyond workCount, outside the group search.
        double select_theta = 10 * step + 1e-7;
        for (;;) {
            for (int i = workCount; i < full_count; i++) {
                const int j = workData[i].first;
                const double alpha = workData[i].second;
                if (alpha * select_theta >= moves[j] * workDual[j]) {
                    std::swap(workData[i], workData[workCount++]);
                    total_change += alpha * ranges[j];
                }
            }
            select_theta *= 10;
            if (total_change >= total_delta || workCount == full_count) break;
        }
    }
    analysis->num_quad_chuzc++;
    analysis->sum_quad_chuzc_size += workCount;
    analysis->max_quad_chuzc_size = std::max(analysis->max_quad_chuzc_size, workCount);

    SimplexClockScope clock(*analysis, Chuzc4Clock);
    bool found;
    {
        SimplexClockScope step_clock(*analysis, Chuzc4a0Clock);
        found = groupSearch();
    }
    if (!found) return -1;
    int break_index;
    int break_group;
    {
        SimplexClockScope step_clock(*analysis, Chuzc4bClock);
        chooseInGroups(break_index, break_group);
    }
    // Only when the candidate values are not positive numbers.
    if (break_index < 0) return -1;

    {
        SimplexClockScope step_clock(*analysis, Chuzc4cClock);
        const int j = workData[break_index].first;
        const double alpha = workData[break_index].second;
        const double direction = rowDelta < 0 ? -1 : 1;
        pivotVariable = j;
        pivotValue = direction * alpha * moves[j];
        // Dividing by the signed pivot gives a signed step: with direction -1, move 1, dual 3 and
        // alpha 2, the pivot is -2 and the step -1.5. A dual already at zero, or past it, gives
        // step 0.
        step = moves[j] * workDual[j] > 0 ? workDual[j] / pivotValue : 0;
    }
    {
        SimplexClockScope step_clock(*analysis, Chuzc4dClock);
        // The step passes the groups ahead of the chosen one, so their variables flip; those
        // sharing the chosen group do not. Their entries turn into signed bound changes: move -1
        // with range 4 gives -4.
        const int flip_count = groupStart[break_group];
        for (int i = 0; i < flip_count; i++) {
            const int jf = workData[i].first;
            workData[i] = std::make_pair(jf, moves[jf] * ranges[jf]);
        }
        workCount = step == 0 ? 0 : flip_count;
    }
    {
        SimplexClockScope step_clock(*analysis, Chuzc4eClock);
        // The swaps leave an order that depends on the search; sorting by variable makes
        // applyFlips accumulate in index order.
        std::sort(workData.begin(), workData.begin() + workCount,
                  [](const std::pair<int, double>& a, const std::pair<int, double>& b) { return a.first < b.first; });
    }
    return 0;
}

void DualRow::applyFlips(HVector& flip_column) {
    flip_column.clear();
    SimplexWorkData& info = ekk_instance.info_;
    std::vector<int8_t>& move = ekk_instance.basis_.nonbasicMove_;
    const HgSparseMatrix& a_matrix = ekk_instance.lp_.a_matrix_;
    double dual_objective_change = 0;
    for (int i = 0; i < workCount; i++) {
        const int j = workData[i].first;
        const double change = workData[i].second;
        // This term and the one in updateDual add up to the change in value times dual. A value
        // going from 0 to 4 at dual 3 adds 12; if updateDual then takes the dual to 1, it adds 4 *
        // (1 - 3) = -8, and 4 remains.
        dual_objective_change += change * info.workDual_[j] * ekk_instance.cost_scale_;
        move[j] = static_cast<int8_t>(-move[j]);
        info.workValue_[j] = move[j] == 1 ? info.workLower_[j] : info.workUpper_[j];
        a_matrix.collectColumn(flip_column, j, change);
    }
    info.updated_dual_objective_value += dual_objective_change;
}

void DualRow::updateDual(double theta) {
    SimplexClockScope clock(*analysis, UpdateDualClock);
    SimplexWorkData& info = ekk_instance.info_;
    const int8_t* flag = ekk_instance.basis_.nonbasicFlag_.data();
    double* dual = info.workDual_.data();
    const double* value = info.workValue_.data();
    double dual_objective_change = 0;
    for (int i = 0; i < entryCount; i++) {
        const int j = entryIndex[i];
        // With theta equal to step and step not zero, the pivot variable's dual lands on zero,
        // apart from rounding. A variable with flag 0 has its dual updated too but adds nothing to
        // the objective.
        dual[j] -= theta * entryValue[i];
        dual_objective_change += flag[j] * (-value[j] * theta * entryValue[i]);
    }
    info.updated_dual_objective_value += dual_objective_change * ekk_instance.cost_scale_;
}

void DualRow::buildFreeList() {
    freeVariables.clear();
    const SimplexWorkData& info = ekk_instance.info_;
    const int num_tot = ekk_instance.lp_.num_col_ + ekk_instance.lp_.num_row_;
    for (int j = 0; j < num_tot; j++) {
        if (ekk_instance.basis_.nonbasicFlag_[j] && info.workLower_[j] == -kHgInf && info.workUpper_[j] == kHgInf)
            freeVariables.insert(j);
    }
}

void DualRow::setFreeMoves(const HVector& row_ep) {
    if (freeVariables.empty()) return;
    const double Ta = pivotTolerance();
    const double direction = rowDelta < 0 ? -1 : 1;
    const HgSparseMatrix& a_matrix = ekk_instance.lp_.a_matrix_;
    const int num_col = ekk_instance.lp_.num_col_;
    std::vector<int8_t>& move = ekk_instance.basis_.nonbasicMove_;
    for (const int j : freeVariables) {
        double alpha;
        if (j < num_col) {
            alpha = 0;
            for (int el = a_matrix.start_[j]; el < a_matrix.start_[j + 1]; el++)
                alpha += row_ep.array[a_matrix.index_[el]] * a_matrix.value_[el];
        } else {
            alpha = row_ep.array[j - num_col];
        }
        // Picks the move that makes direction * alpha * move positive, so that collectCandidates
        // can accept the free variable: direction -1 and alpha 2 give move -1. An alpha within the
        // tolerance leaves the former move in place.
        if (std::fabs(alpha) > Ta) move[j] = direction * alpha > 0 ? 1 : -1;
    }
}

double DualRow::computeDevexNorm() const {
    const int8_t* flag = ekk_instance.basis_.nonbasicFlag_.data();
    double norm = 0;
    for (int i = 0; i < entryCount; i++) {
        const int j = entryIndex[i];
        if (!flag[j]) continue;
        const double product = devexFlags[j] * entryValue[i];
        if (product != 0) norm += product * product;
    }
    return norm;
}

// Has to run before updateDual, as it subtracts step * value from workDual itself, without storing
// the result. Below debug level 1 it returns 0 without looking.
int DualRow::debugCountNewDualInfeasibilities() const {
    if (ekk_instance.options_->debug_level < 1) return 0;
    const double Td = ekk_instance.options_->dual_feasibility_tolerance;
    const int num_tot = ekk_instance.lp_.num_col_ + ekk_instance.lp_.num_row_;
    std::vector<double> value(num_tot, 0.0);
    for (int i = 0; i < entryCount; i++) value[entryIndex[i]] = entryValue[i];
    int count = 0;
    for (int i = 0; i < workCount; i++) {
        const int j = workData[i].first;
        const double delta = step * value[j];
        const double new_dual = workDual[j] - delta;
        const double infeasibility = -moves[j] * new_dual;
        if (infeasibility < -Td) {
            printf("%3d: iCol = %4d; dual = %11.4g; value = %11.4g; move = %2d; delta = %11.4g; new_dual = %11.4g; "
                   "infeasibility = %11.4g: %d\n",
                   i, j, workDual[j], value[j], moves[j], std::fabs(delta), new_dual, infeasibility, 1);
            count++;
        }
    }
    return count;
}
