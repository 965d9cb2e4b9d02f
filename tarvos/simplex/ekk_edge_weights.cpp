// Dual edge weights of the simplex instance: exact dual steepest-edge
// weights, their update after a basis change for steepest edge and Devex,
// and the switch from steepest edge to Devex when it becomes too costly or
// too inaccurate.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

// The update of the weights of every row in the scaled space has a variant
// for processors with AVX2, chosen per update.
#if defined(__GNUC__) && defined(__x86_64__)
#define HG_EDGE_WEIGHTS_AVX2 1
#include <immintrin.h>
#endif

namespace {
#if defined(HG_EDGE_WEIGHTS_AVX2)
// The weights of the rows [0, n), four a step with the operations of the
// scalar update per lane; a row whose column entry is zero keeps its weight.
// Returns the first row left to the caller.
__attribute__((target("avx2"))) int updateScaledDseWeightsAvx2(double* weight, const double* column,
                                                              const double* dse, int n, double new_pivotal_edge_weight,
                                                              double Kai) {
    // The row-independent factors are spread over all four lanes once, before the loop.
    const __m256d w_new = _mm256_set1_pd(new_pivotal_edge_weight);
    const __m256d kai = _mm256_set1_pd(Kai);
    const __m256d least = _mm256_set1_pd(kMinDualSteepestEdgeWeight);
    const __m256d zero = _mm256_setzero_pd();
    int k = 0;
    // Only full groups of four are handled. For n = 10 the loop stops at k = 8, and the scalar
    // loop of the caller does rows 8 and 9.
    for (; k + 3 < n; k += 4) {
        const __m256d a = _mm256_loadu_pd(column + k);
        const __m256d t = _mm256_loadu_pd(dse + k);
        const __m256d w = _mm256_loadu_pd(weight + k);
        // Products and sums are kept separate and in the scalar order, without a fused
        // multiply-add, so that a row gets the same weight whichever loop handles it.
        const __m256d change = _mm256_mul_pd(a, _mm256_add_pd(_mm256_mul_pd(w_new, a), _mm256_mul_pd(kai, t)));
        // std::max(least, x): x when least < x, else least (a NaN gives least).
        const __m256d updated = _mm256_max_pd(_mm256_add_pd(w, change), least);
        // The comparison is false for a NaN and true for both signed zeros, just like the scalar
        // test a == 0.
        _mm256_storeu_pd(weight + k, _mm256_blendv_pd(updated, w, _mm256_cmp_pd(a, zero, _CMP_EQ_OQ)));
    }
    return k;
}

// The processor is asked once, at the first call, and the answer is kept for the rest of the
// process.
bool useAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
}  // namespace

// Computes every weight from scratch with one BTRAN per row, so it costs num_row solves with the
// current factor. One work vector serves all rows.
void EkkSimplex::computeDualSteepestEdgeWeights(bool report) {
    analysis_.simplexTimerStart(SimplexIzDseWtClock);
    analysis_.simplexTimerStart(DseIzClock);
    const int num_row = lp_.num_row_;
    HVector work;
    work.setup(num_row);
    dual_edge_weight_.resize(num_row);
    for (int i = 0; i < num_row; i++) dual_edge_weight_[i] = computeDualSteepestEdgeWeight(i, work);
    analysis_.simplexTimerStop(DseIzClock);
    analysis_.simplexTimerStop(SimplexIzDseWtClock);
    if (analysis_.analyse_simplex_clocks && report)
        hgDevLog(options_->log_options, HgLogType::kDetailed, "Computed %d initial DSE weights in %gs\n", num_row,
                 analysis_.simplexTimerRead(SimplexIzDseWtClock));
}

// The weight of a row is the squared length of that row of the basis inverse. It is found by
// solving with the transposed basis for a unit vector and summing the squares of the result. The
// work vector must have been set up for num_row entries.
double EkkSimplex::computeDualSteepestEdgeWeight(int row, HVector& work) {
    work.clear();
    work.count = 1;
    work.index[0] = row;
    work.array[row] = 1;
    work.synthetic_tick = 0;
    work.pack_flag = false;
    simplex_nla_.factor_.btran(work, info_.row_ep_density, analysis_.getThreadFactorTimerClockPointer());
    const int num_row = lp_.num_row_;
    // The running density takes 5 percent from the new result: 20 nonzeros in 100 rows after a
    // density of 0.1 give 0.01 + 0.095 = 0.105. A negative count enters as zero, and the divisor
    // is at least one.
    info_.row_ep_density = 0.05 * static_cast<double>(std::max(work.count, 0)) / std::max(1, num_row) +
                           0.95 * info_.row_ep_density;
    double sum = 0;
    // A negative count means that the index list is not usable, so the whole array is summed.
    if (work.count < 0) {
        for (int i = 0; i < num_row; i++) sum += work.array[i] * work.array[i];
    } else {
        for (int k = 0; k < work.count; k++) sum += work.array[work.index[k]] * work.array[work.index[k]];
    }
    return sum;
}

// Adds alpha * (new_pivotal_edge_weight * alpha + Kai * t) to the weight of each row with a
// nonzero column entry. It reads the leaving variable from basicIndex_[row_out], so it has to run
// before variable_in takes that place in the basis.
void EkkSimplex::updateDualSteepestEdgeWeights(int row_out, int variable_in, const HVector* column,
                                               double new_pivotal_edge_weight, double Kai, const double* dse) {
    analysis_.simplexTimerStart(DseUpdateWeightClock);
    const int num_row = lp_.num_row_;
    if (static_cast<int>(dual_edge_weight_.size()) < num_row) {
        printf("updateDualSteepestEdgeWeights solve %d: dual_edge_weight_.size() = %d < %d\n",
               debug_solve_call_num_, static_cast<int>(dual_edge_weight_.size()), num_row);
        fflush(stdout);
        // Existing weights are kept, and the rows that had none start from 1.
        dual_edge_weight_.resize(num_row, 1.0);
    }
    const HgScale* scale = simplex_nla_.scale_;
    // The weights belong to the scaled space. Values from an unscaled solve are converted row by
    // row, and without a scale there is nothing to convert.
    const bool convert = !simplex_in_scaled_space_ && scale;
    const int num_col = lp_.num_col_;
    // A logical scales by the reciprocal of its row factor. The scale is dereferenced here, so
    // this may be called only when convert holds.
    auto scaleOf = [&](int var) { return var < num_col ? scale->col[var] : 1.0 / scale->row[var - num_col]; };
    double e = 1, d = 1;
    if (convert) {
        e = scaleOf(variable_in);
        d = scaleOf(basis_.basicIndex_[row_out]);
    }
    // The index list pays off only for a sparse column. With 1000 rows, 300 entries are visited
    // through the list, while 500 entries lead to a scan of all rows.
    const bool listed = column->count >= 0 && column->count < 0.4 * num_row;
    const int n = listed ? column->count : num_row;
    int k = 0;
#if defined(HG_EDGE_WEIGHTS_AVX2)
    // The vector variant reads consecutive rows and knows no scaling, so it takes full scans in
    // the scaled space only. The loop below continues from the k it returns.
    if (!convert && !listed && useAvx2())
        k = updateScaledDseWeightsAvx2(dual_edge_weight_.data(), column->array.data(), dse, n,
                                       new_pivotal_edge_weight, Kai);
#endif
    for (; k < n; k++) {
        const int i = listed ? column->index[k] : k;
        const double a = column->array[i];
        if (a == 0) continue;
        double alpha = a;
        double t = dse[i];
        if (convert) {
            // An entry 2 in a row whose basic variable has scale 4, with an entering scale of 2,
            // becomes 2 / 4 * 2 = 1.
            alpha = a / scaleOf(basis_.basicIndex_[i]) * e;
            t = dse[i] / d;
        }
        // With weight 1.5, alpha 2, pivotal weight 0.5, Kai -1 and t 1 the sum is 1.5 + 2 * (1 -
        // 1) = 1.5. Cancellation can push it far down, hence the lower limit.
        dual_edge_weight_[i] = std::max(kMinDualSteepestEdgeWeight,
                                        dual_edge_weight_[i] + alpha * (new_pivotal_edge_weight * alpha + Kai * t));
    }
    analysis_.simplexTimerStop(DseUpdateWeightClock);
}

// Devex only raises weights: a row keeps its own or takes the pivotal weight times its squared
// entry, whichever is larger. With weight 3 and pivotal weight 0.5, an entry 4 gives 8, while an
// entry 2 gives 2 and leaves 3.
void EkkSimplex::updateDualDevexWeights(const HVector* column, double new_pivotal_edge_weight) {
    analysis_.simplexTimerStart(DevexUpdateWeightClock);
    const int num_row = lp_.num_row_;
    if (static_cast<int>(dual_edge_weight_.size()) < num_row) {
        printf("updateDualDevexWeights solve %d: dual_edge_weight_.size() = %d < %d\n", debug_solve_call_num_,
               static_cast<int>(dual_edge_weight_.size()), num_row);
        fflush(stdout);
        dual_edge_weight_.resize(num_row, 1.0);
    }
    const bool listed = column->count >= 0 && column->count < 0.4 * num_row;
    const int n = listed ? column->count : num_row;
    for (int k = 0; k < n; k++) {
        const int i = listed ? column->index[k] : k;
        const double a = column->array[i];
        dual_edge_weight_[i] = std::max(dual_edge_weight_[i], new_pivotal_edge_weight * a * a);
    }
    analysis_.simplexTimerStop(DevexUpdateWeightClock);
}

// Tells whether to give up steepest edge, for cost or for inaccurate weights, and updates the cost
// statistics on the way. The switch itself is left to the caller.
bool EkkSimplex::considerDseToDevexSwitch() {
    const double max_density = std::max({info_.col_aq_density, info_.row_ep_density, info_.row_ap_density});
    // The measure is the squared ratio of the DSE density to the largest other density, so a limit
    // of 1000 means a ratio of about 32. Densities of 0.4 and 0.01 give 1600, which is costly. If
    // the others are all zero, the measure is zero.
    info_.costly_DSE_measure = max_density > 0 ? std::pow(info_.row_DSE_density / max_density, 2) : 0;
    const bool costly = info_.costly_DSE_measure > 1000 && info_.row_DSE_density > 0.01;
    const bool allowed = info_.allow_dual_steepest_edge_to_devex_switch;
    const HgLogOptions& log = options_->log_options;
    if (costly) {
        info_.num_costly_DSE_iteration++;
        info_.costly_DSE_frequency = 0.95 * info_.costly_DSE_frequency + 0.05;
        const int local_iterations = iteration_count_ - info_.control_iteration_count0;
        // One costly iteration is not enough. With 1000 variables in total, 101 iterations and 6
        // costly ones qualify, as 6 > 5.05 and 101 > 100.
        if (allowed && info_.num_costly_DSE_iteration > 0.05 * local_iterations &&
            local_iterations > 0.1 * numTot()) {
            hgDevLog(log, HgLogType::kInfo,
                     "Switch from DSE to Devex after %d costly DSE iterations of %d with densities C_Aq = %11.4g; "
                     "R_Ep = %11.4g; R_Ap = %11.4g; DSE = %11.4g\n",
                     info_.num_costly_DSE_iteration, local_iterations, info_.col_aq_density, info_.row_ep_density,
                     info_.row_ap_density, info_.row_DSE_density);
            return true;
        }
    } else {
        info_.costly_DSE_frequency *= 0.95;
    }
    // This test is independent of the cost, and is also reached when an iteration was costly but
    // the counts above did not yet suffice.
    const double log_error = info_.average_log_low_DSE_weight_error + info_.average_log_high_DSE_weight_error;
    if (allowed && info_.dual_steepest_edge_weight_log_error_threshold < log_error) {
        hgDevLog(log, HgLogType::kInfo, "Switch from DSE to Devex with log error measure of %g > %g = threshold\n",
                 log_error, info_.dual_steepest_edge_weight_log_error_threshold);
        return true;
    }
    return false;
}
