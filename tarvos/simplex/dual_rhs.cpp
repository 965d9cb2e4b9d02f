/*
 * Measures how far basic values lie outside their bounds and picks the leaving row, the one with
 * the largest measure divided by its dual edge weight. setUp sizes the per-row arrays,
 * computeInfeasibilities fills the measures, and buildList gathers the infeasible rows that the
 * choosers scan. After a basis change, updateBasicValues refreshes values and measures,
 * setPivotRowValue overwrites one row, and extendList adds rows that have become infeasible.
 * listCount also carries the mode: a positive count is the length of listIndex, a negative one
 * means the rows are scanned directly.
 */
#include "tarvos/simplex/dual_rhs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tarvos/simplex/ekk_simplex.h"

// The dense update of the basic values has a variant for processors with
// AVX2, chosen per update.
#if defined(__GNUC__) && defined(__x86_64__)
#define HG_DUAL_RHS_AVX2 1
#include <immintrin.h>
#endif

namespace {
bool notZero(double x) { return x != 0 || std::isnan(x); }
}  // namespace

void DualRhs::setUp() {
    const int num_row = ekk_instance.lp_.num_row_;
    inList.resize(num_row);
    listIndex.resize(num_row);
    rowInfeasibility.resize(num_row);
    analysis = &ekk_instance.analysis_;
}

namespace {
// The infeasibility measure with the tolerance and its form read once by the caller.
inline double measure(double value, double lower, double upper, double tol, bool squared) {
    double violation = 0;
    // The tolerance decides whether a value counts as infeasible, but the violation is taken from
    // the bound itself. With lower 0 and tol 1e-7, a value of -5e-8 gives 0, while -0.5 gives 0.5,
    // or 0.25 when squared.
    if (value < lower - tol)
        violation = lower - value;
    else if (value > upper + tol)
        violation = value - upper;
    return squared ? violation * violation : std::fabs(violation);
}
}  // namespace

namespace {
#if defined(HG_DUAL_RHS_AVX2)
// The update of every row, four rows a step with the operations of measure()
// per lane; returns the rows whose value reaches 1e25 in magnitude. Rows
// from the last multiple of four on are left to the caller.
__attribute__((target("avx2"))) int updateAllBasicValuesAvx2(double* value, const double* lower, const double* upper,
                                                            const double* array, double* infeasibility, int num_row,
                                                            double theta, double tol, bool squared) {
    const __m256d vtheta = _mm256_set1_pd(theta);
    const __m256d vtol = _mm256_set1_pd(tol);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d excessive = _mm256_set1_pd(1e25);
    int num_excessive = 0;
    for (int i = 0; i + 3 < num_row; i += 4) {
        const __m256d v = _mm256_sub_pd(_mm256_loadu_pd(value + i), _mm256_mul_pd(vtheta, _mm256_loadu_pd(array + i)));
        _mm256_storeu_pd(value + i, v);
        const __m256d lo = _mm256_loadu_pd(lower + i);
        const __m256d up = _mm256_loadu_pd(upper + i);
        const __m256d below = _mm256_cmp_pd(v, _mm256_sub_pd(lo, vtol), _CMP_LT_OQ);
        const __m256d above = _mm256_andnot_pd(below, _mm256_cmp_pd(v, _mm256_add_pd(up, vtol), _CMP_GT_OQ));
        const __m256d violation = _mm256_or_pd(_mm256_and_pd(below, _mm256_sub_pd(lo, v)),
                                               _mm256_and_pd(above, _mm256_sub_pd(v, up)));
        const __m256d measured =
            squared ? _mm256_mul_pd(violation, violation) : _mm256_andnot_pd(sign, violation);
        _mm256_storeu_pd(infeasibility + i, measured);
        const __m256d large = _mm256_cmp_pd(_mm256_andnot_pd(sign, v), excessive, _CMP_GE_OQ);
        num_excessive += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(large)));
    }
    return num_excessive;
}

// CHUZR over the rows [from, to), four a step: a step whose four rows all
// fail the scalar test against the best merit so far is passed over, any
// other is scanned row by row as the scalar loop does. Returns the first row
// left to the caller.
__attribute__((target("avx2"))) int scanRowsAvx2(const double* row_infeasibility, const double* weight, int from,
                                                int to, double& best_merit, int& best_row) {
    const __m256d least = _mm256_set1_pd(1e-50);
    int n = from;
    for (; n + 3 < to; n += 4) {
        const __m256d x = _mm256_loadu_pd(row_infeasibility + n);
        // The bar is fixed for the four rows, while best_merit may rise inside the row loop, so a
        // lane that passes here is tested again before it is accepted. Multiplying instead of
        // dividing relies on positive weights.
        const __m256d bar = _mm256_mul_pd(_mm256_set1_pd(best_merit), _mm256_loadu_pd(weight + n));
        const __m256d pass = _mm256_and_pd(_mm256_cmp_pd(x, least, _CMP_GT_OQ), _mm256_cmp_pd(x, bar, _CMP_GT_OQ));
        if (!_mm256_movemask_pd(pass)) continue;
        for (int i = n; i < n + 4; i++) {
            const double infeasibility = row_infeasibility[i];
            if ((infeasibility > 1e-50) & (infeasibility > best_merit * weight[i])) {
                best_merit = infeasibility / weight[i];
                best_row = i;
            }
        }
    }
    return n;
}

bool useAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
}  // namespace

double DualRhs::infeasibilityMeasure(double value, double lower, double upper) const {
    return measure(value, lower, upper, ekk_instance.options_->primal_feasibility_tolerance,
                   ekk_instance.info_.store_squared_primal_infeasibility);
}

void DualRhs::computeInfeasibilities() {
    const SimplexWorkData& info = ekk_instance.info_;
    const int num_row = ekk_instance.lp_.num_row_;
    const double tol = ekk_instance.options_->primal_feasibility_tolerance;
    const bool squared = info.store_squared_primal_infeasibility;
    for (int i = 0; i < num_row; i++)
        rowInfeasibility[i] = measure(info.baseValue_[i], info.baseLower_[i], info.baseUpper_[i], tol, squared);
}

void DualRhs::buildList(double column_density) {
    const int num_row = ekk_instance.lp_.num_row_;
    const double* weight = ekk_instance.dual_edge_weight_.data();
    std::fill(inList.begin(), inList.end(), 0);
    listCount = 0;
    listCutoff = 0;
    for (int i = 0; i < num_row; i++) {
        if (notZero(rowInfeasibility[i])) {
            listIndex[listCount++] = i;
            inList[i] = 1;
        }
    }
    if (listCount > std::max(500.0, 0.01 * num_row) && column_density < 0.05) {
        // k is the target length and stays below listCount, so scratch[k] exists. With 100000 rows
        // and 20000 infeasible ones, the list exceeds the threshold of 1000 and k is max(500, 20)
        // = 500.
        const int k = static_cast<int>(std::max(500.0, 0.001 * listCount));
        std::vector<double>& scratch = ekk_instance.scattered_dual_edge_weight_;
        if (static_cast<int>(scratch.size()) < listCount) scratch.resize(listCount);
        double max_merit = 0;
        for (int n = 0; n < listCount; n++) {
            const int i = listIndex[n];
            const double merit = rowInfeasibility[i] / weight[i];
            // Merits are negated because nth_element orders upwards: afterwards the k largest
            // merits come first and -scratch[k] is the next largest. The scratch vector belongs to
            // the simplex instance, and its former contents are overwritten.
            scratch[n] = -merit;
            max_merit = std::max(max_merit, merit);
        }
        std::nth_element(scratch.begin(), scratch.begin() + k, scratch.begin() + listCount);
        const double cutoff_merit = -scratch[k];
        // The second bound keeps the list from coming out empty when merits tie. If they are all
        // 4, 1.00001 * 4 would exclude every row, but 0.99999 * 4 = 3.99996 admits them.
        listCutoff = std::min(1.00001 * cutoff_merit, 0.99999 * max_merit);
        std::fill(inList.begin(), inList.end(), 0);
        listCount = 0;
        for (int i = 0; i < num_row; i++) {
            if (rowInfeasibility[i] >= weight[i] * listCutoff) {
                listIndex[listCount++] = i;
                inList[i] = 1;
            }
        }
        // Ties near the cutoff can admit far more than k rows. The first k stay, later ones only
        // if strictly above cutoff_merit; inList is cleared for the dropped rows so that
        // extendList can take them back.
        if (listCount > 1.5 * k) {
            int kept = k;
            for (int n = k; n < listCount; n++) {
                const int i = listIndex[n];
                if (rowInfeasibility[i] > weight[i] * cutoff_merit) {
                    listIndex[kept++] = i;
                } else {
                    inList[i] = 0;
                }
            }
            listCount = kept;
        }
    }
    // A list this long saves little against a straight scan. With 10 rows and 3 infeasible, 3 > 2
    // sets listCount to -10, whose magnitude is the number of rows to scan.
    if (listCount > 0.2 * num_row) {
        listCount = -num_row;
        listCutoff = 0;
    }
}

int DualRhs::drawStart(int num_candidate) {
    if (num_candidate < 2) return 0;
    ekk_instance.ensureRandomVectors();
    return ekk_instance.random_.drawInt(num_candidate);
}

void DualRhs::chooseBestRow(int* chosen_row) {
    if (listCount == 0) {
        *chosen_row = -1;
        return;
    }
    // The method can call itself after a rebuild; clockRunning_ leaves starting and stopping the
    // clock to the outermost call.
    const bool start_clock = !clockRunning_;
    if (start_clock) {
        analysis->simplexTimerStart(ChuzrDualClock);
        clockRunning_ = true;
    }
    const double* weight = ekk_instance.dual_edge_weight_.data();
    const bool dense = listCount < 0;
    const int m = dense ? -listCount : listCount;
    const int start = drawStart(m);
    int best_row = -1;
    double best_merit = 0;
    const double* row_infeasibility = rowInfeasibility.data();
    auto scan = [&](int from, int to, auto row_of) {
        for (int n = from; n < to; n++) {
            const int i = row_of(n);
            const double infeasibility = row_infeasibility[i];
            // One branch on the rarely true conjunction: which rows are
            // infeasible at all varies from row to row without pattern.
            if ((infeasibility > 1e-50) & (infeasibility > best_merit * weight[i])) {
                best_merit = infeasibility / weight[i];
                best_row = i;
            }
        }
    };
    const int* list_index = listIndex.data();
    if (dense) {
        auto scanDense = [&](int from, int to) {
#if defined(HG_DUAL_RHS_AVX2)
            if (useAvx2()) from = scanRowsAvx2(row_infeasibility, weight, from, to, best_merit, best_row);
#endif
            scan(from, to, [](int n) { return n; });
        };
        // Two sections wrap the scan around the random start: with m = 10 and start = 6, rows 6 to
        // 9 come first, then 0 to 5. As the test is strict, the first row met keeps a tie, so the
        // start varies which one wins.
        scanDense(start, m);
        scanDense(0, start);
    } else {
        scan(start, m, [list_index](int n) { return list_index[n]; });
        scan(0, start, [list_index](int n) { return list_index[n]; });
    }
    int result = best_row;
    // Rows left off the list may have merits up to about listCutoff, so a best merit clearly below
    // it does not show that they are worse. With a cutoff of 2, a best of 1.9 is under 1.98 and
    // forces a rebuild, while 1.99 is accepted. Density 0 lets the new list be shortened again.
    if (!dense && ((best_row < 0 && listCutoff > 0) || (best_row >= 0 && best_merit <= 0.99 * listCutoff))) {
        buildList(0);
        chooseBestRow(&result);
    }
    *chosen_row = result;
    if (start_clock) {
        analysis->simplexTimerStop(ChuzrDualClock);
        clockRunning_ = false;
    }
}

// Fills chosen_rows in order of falling merit, with -1 in the unused slots. limit must be at least
// 1, because a trim reads best.back(). Unlike chooseBestRow, this takes the list as it stands and
// never rebuilds it.
void DualRhs::chooseBestRows(int* chosen_rows, int* chosen_count, int limit) {
    analysis->simplexTimerStart(ChuzrDualClock);
    for (int k = 0; k < limit; k++) chosen_rows[k] = -1;
    const double* weight = ekk_instance.dual_edge_weight_.data();
    std::vector<std::pair<double, int>>& best = best_rows_;
    best.clear();
    best.reserve(2 * static_cast<size_t>(limit));
    double cutoff_merit = 0;
    const bool dense = listCount < 0;
    const int m = dense ? -listCount : listCount;
    if (m > 0) {
        const int start = drawStart(m);
        for (int section = 0; section < 2; section++) {
            const int from = section == 0 ? start : 0;
            const int to = section == 0 ? m : start;
            for (int n = from; n < to; n++) {
                const int i = dense ? n : listIndex[n];
                const double infeasibility = rowInfeasibility[i];
                if (infeasibility > 1e-50 && infeasibility > weight[i] * cutoff_merit) {
                    best.emplace_back(-infeasibility / weight[i], i);
                    // Sorting is put off until twice limit entries have gathered; the worst kept
                    // merit then becomes the bar. With limit 2 and merits 5, 1, 3, 4, the trim
                    // keeps 5 and 4, so a later 3.5 is skipped.
                    if (static_cast<int>(best.size()) >= 2 * limit) {
                        std::sort(best.begin(), best.end());
                        best.resize(limit);
                        cutoff_merit = -best.back().first;
                    }
                }
            }
        }
    }
    std::sort(best.begin(), best.end());
    if (static_cast<int>(best.size()) > limit) best.resize(limit);
    const int count = static_cast<int>(best.size());
    for (int k = 0; k < count; k++) chosen_rows[k] = best[k].second;
    *chosen_count = count;
    analysis->simplexTimerStop(ChuzrDualClock);
}


// Returns false when an updated value reaches 1e25 in magnitude; values and measures have been
// overwritten by then. The row list is untouched, so newly infeasible rows stay unlisted until
// extendList or buildList runs.
bool DualRhs::updateBasicValues(const HVector& column, double theta) {
    analysis->simplexTimerStart(UpdatePrimalClock);
    SimplexWorkData& info = ekk_instance.info_;
    const int num_row = ekk_instance.lp_.num_row_;
    double* value = info.baseValue_.data();
    const double* lower = info.baseLower_.data();
    const double* upper = info.baseUpper_.data();
    const double* array = column.array.data();
    double* infeasibility = rowInfeasibility.data();
    const double tol = ekk_instance.options_->primal_feasibility_tolerance;
    const bool squared = info.store_squared_primal_infeasibility;
    int num_excessive = 0;
    auto update = [&](int i) {
        value[i] -= theta * array[i];
        infeasibility[i] = measure(value[i], lower[i], upper[i], tol, squared);
        num_excessive += std::fabs(value[i]) >= 1e25;  // false for a NaN, as the two tests
    };
    if (column.count < 0 || column.count > 0.4 * num_row) {
        int i = 0;
#if defined(HG_DUAL_RHS_AVX2)
        if (useAvx2()) {
            num_excessive = updateAllBasicValuesAvx2(value, lower, upper, array, infeasibility, num_row, theta, tol,
                                                     squared);
            // For 10 rows the vector routine covers 0 to 7, and the loop below handles rows 8 and
            // 9, adding to the same num_excessive.
            i = num_row - num_row % 4;
        }
#endif
        for (; i < num_row; i++) update(i);
    } else {
        for (int k = 0; k < column.count; k++) update(column.index[k]);
    }
    analysis->simplexTimerStop(UpdatePrimalClock);
    return num_excessive == 0;
}

// Rows are added here but never removed; one that has become feasible stays until the next
// buildList and is passed over by the choosers' 1e-50 test. inList bars duplicates, which keeps
// listCount within the num_row entries of listIndex.
void DualRhs::extendList(const HVector& column) {
    if (listCount < 0) return;
    analysis->simplexTimerStart(UpdatePrimalClock);
    const double* weight = ekk_instance.dual_edge_weight_.data();
    // A dense column has no index list: every row is looked at.
    const int count = column.count < 0 ? static_cast<int>(rowInfeasibility.size()) : column.count;
    for (int k = 0; k < count; k++) {
        const int i = column.count < 0 ? k : column.index[k];
        if (inList[i]) continue;
        const double infeasibility = rowInfeasibility[i];
        const bool qualifies = listCutoff <= 0 ? notZero(infeasibility) : infeasibility > weight[i] * listCutoff;
        if (qualifies) {
            listIndex[listCount++] = i;
            inList[i] = 1;
        }
    }
    analysis->simplexTimerStop(UpdatePrimalClock);
}

// The bounds are read as they stand, so those of the variable now basic in this row must be in
// place before the call.
void DualRhs::setPivotRowValue(int row, double value) {
    SimplexWorkData& info = ekk_instance.info_;
    info.baseValue_[row] = value;
    rowInfeasibility[row] = infeasibilityMeasure(value, info.baseLower_[row], info.baseUpper_[row]);
}
