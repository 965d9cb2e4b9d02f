#include "tarvos/simplex/dual_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

// The candidates of the dual ratio test have a variant for processors with AVX2.
#if defined(__GNUC__) && defined(__x86_64__)
#define HG_DUAL_ROW_AVX2 1
#include <immintrin.h>
#endif

namespace {
#if defined(HG_DUAL_ROW_AVX2)
// The candidates among entries [0, count), four a step: the lanes' alphas
// formed and tested at once, then the candidates of the step taken in order
// as the scalar loop takes them (their dual tightness and the step test, which
// stays sequential). Returns the first entry left to the caller; n and
// min_step go on.
__attribute__((target("avx2"))) int collectCandidatesAvx2(const int* entry_index, const double* entry_value,
                                                         int count, const int8_t* moves, const double* work_dual,
                                                         double direction, double Ta, double Td,
                                                         std::pair<int, double>* work_data, int& n,
                                                         double& min_step) {
    const __m256d vdirection = _mm256_set1_pd(direction);
    const __m256d vTa = _mm256_set1_pd(Ta);
    alignas(32) double alpha_lane[4];
    int i = 0;
    for (; i + 3 < count; i += 4) {
        const int* j = entry_index + i;
        const __m128i move32 = _mm_setr_epi32(moves[j[0]], moves[j[1]], moves[j[2]], moves[j[3]]);
        const __m256d move = _mm256_cvtepi32_pd(move32);
        const __m256d alpha = _mm256_mul_pd(_mm256_mul_pd(vdirection, _mm256_loadu_pd(entry_value + i)), move);
        const int candidates = _mm256_movemask_pd(_mm256_cmp_pd(alpha, vTa, _CMP_GT_OQ));
        if (!candidates) continue;
        _mm256_store_pd(alpha_lane, alpha);
        for (int l = 0; l < 4; l++) {
            if (!(candidates >> l & 1)) continue;
            const double a = alpha_lane[l];
            work_data[n++] = std::make_pair(j[l], a);
            const double tight = static_cast<double>(moves[j[l]]) * work_dual[j[l]] + Td;
            if (a * min_step > tight) min_step = tight / a;
        }
    }
    return i;
}

// The entries [0, count) of packRow, four a step; returns the largest
// magnitude of them and of largest. std::max(largest, |v|) keeps largest
// unless |v| is greater, as _mm256_max_pd(|v|, largest) does lane by lane,
// and the lanes' maxima, none of them a NaN, meet in any order.
__attribute__((target("avx2"))) double packEntriesAvx2(const int* index, const double* array, int count, int offset,
                                                      int* entry_index, double* entry_value, double largest) {
    int k = 0;
    if (count >= 4) {
        const __m128i shift = _mm_set1_epi32(offset);
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        __m256d lanes = _mm256_set1_pd(largest);
        for (; k + 3 < count; k += 4) {
            const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry_index + k), _mm_add_epi32(rows, shift));
            const __m256d v = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), array, rows, all, 8);
            _mm256_storeu_pd(entry_value + k, v);
            lanes = _mm256_max_pd(_mm256_andnot_pd(sign, v), lanes);
        }
        alignas(32) double lane[4];
        _mm256_store_pd(lane, lanes);
        largest = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
    }
    for (; k < count; k++) {
        const int i = index[k];
        const double value = array[i];
        entry_index[k] = i + offset;
        entry_value[k] = value;
        largest = std::max(largest, std::fabs(value));
    }
    return largest;
}

// The loop of updateDual, four entries a step (the packed row's variables
// are distinct, so the four stores never meet): each dual gets the update of
// the plain loop, and the objective changes of the lanes, formed as there,
// are added one by one in entry order. Returns the first entry left.
__attribute__((target("avx2"))) int updateDualAvx2(const int* entry_index, const double* entry_value, int count,
                                                  const int8_t* flag, double* dual, const double* value, double theta,
                                                  double& change) {
    const __m256d vtheta = _mm256_set1_pd(theta);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    double sum = change;
    int i = 0;
    for (; i + 3 < count; i += 4) {
        const int* j = entry_index + i;
        const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j));
        const __m256d ev = _mm256_loadu_pd(entry_value + i);
        const __m256d d = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), dual, rows, all, 8);
        const __m256d updated = _mm256_sub_pd(d, _mm256_mul_pd(vtheta, ev));
        const __m128d low = _mm256_castpd256_pd128(updated);
        const __m128d high = _mm256_extractf128_pd(updated, 1);
        _mm_storel_pd(dual + j[0], low);
        _mm_storeh_pd(dual + j[1], low);
        _mm_storel_pd(dual + j[2], high);
        _mm_storeh_pd(dual + j[3], high);
        const __m256d v = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), value, rows, all, 8);
        const __m256d product = _mm256_mul_pd(_mm256_mul_pd(_mm256_xor_pd(v, sign), vtheta), ev);
        const __m256d f = _mm256_cvtepi32_pd(_mm_setr_epi32(flag[j[0]], flag[j[1]], flag[j[2]], flag[j[3]]));
        const __m256d term = _mm256_mul_pd(f, product);
        const __m128d term_low = _mm256_castpd256_pd128(term);
        const __m128d term_high = _mm256_extractf128_pd(term, 1);
        sum += _mm_cvtsd_f64(term_low);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(term_low, term_low));
        sum += _mm_cvtsd_f64(term_high);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(term_high, term_high));
    }
    change = sum;
    return i;
}

bool useAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
}  // namespace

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

void DualRow::packRow(const HVector& row, int offset) {
    const int count = row.count;
    const int* index = row.index.data();
    const double* array = row.array.data();
    int n = entryCount;
    // The largest magnitude goes along, so the row scale needs no pass of its own.
    double largest = n == 0 ? 0 : packedMagnitude;
#if defined(HG_DUAL_ROW_AVX2)
    if (useAvx2() && count > 0) {
        packedMagnitude = packEntriesAvx2(index, array, count, offset, entryIndex.data() + n, entryValue.data() + n,
                                          largest);
        entryCount = n + count;
        return;
    }
#endif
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
    int first = 0;
#if defined(HG_DUAL_ROW_AVX2)
    if (useAvx2())
        first = collectCandidatesAvx2(entryIndex.data(), entryValue.data(), entryCount, moves, workDual, direction, Ta,
                                      Td, workData.data(), n, min_step);
#endif
    // Every entry is written at the next free position and only a candidate
    // advances it (positions past workCount are stale), and the step test is
    // one branch on a rarely true conjunction: which entries are candidates
    // follows no pattern a branch predictor could learn.
    for (int i = first; i < entryCount; i++) {
        const int j = entryIndex[i];
        const double move = moves[j];
        const double alpha = direction * entryValue[i] * move;
        const bool candidate = alpha > Ta;
        workData[n] = std::make_pair(j, alpha);
        n += candidate;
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
                std::swap(workData[workCount++], workData[i]);
                total_change += value * ranges[j];
            } else if (d + Td < remain_theta * value) {
                remain_theta = (d + Td) / value;
            }
        }
        groupStart.push_back(workCount);
        select_theta = remain_theta;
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
        step = moves[j] * workDual[j] > 0 ? workDual[j] / pivotValue : 0;
    }
    {
        SimplexClockScope step_clock(*analysis, Chuzc4dClock);
        const int flip_count = groupStart[break_group];
        for (int i = 0; i < flip_count; i++) {
            const int jf = workData[i].first;
            workData[i] = std::make_pair(jf, moves[jf] * ranges[jf]);
        }
        workCount = step == 0 ? 0 : flip_count;
    }
    {
        SimplexClockScope step_clock(*analysis, Chuzc4eClock);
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
    int first = 0;
#if defined(HG_DUAL_ROW_AVX2)
    if (useAvx2())
        first = updateDualAvx2(entryIndex.data(), entryValue.data(), entryCount, flag, dual, value, theta,
                               dual_objective_change);
#endif
    for (int i = first; i < entryCount; i++) {
        const int j = entryIndex[i];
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
