/*
 * Scales an LP by powers of two so that its matrix entries lie closer to 1, and undoes the change
 * when the gain is too small. decideLpScaling picks between dropping old factors, computing new
 * ones and putting existing ones back. computeLpScaling restores the unscaled LP, hands the matrix
 * to equilibrateMatrix or scaleByMaxValues, and scales costs and bounds only after either reports
 * success. Both workers leave their factors in lp.scale_ and change the matrix values in place, so
 * a rejected attempt has to divide the factors out before they are cleared.
 */
#include "tarvos/model/hg_lp_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarvos/model/hg_lp_reports.h"

namespace {

// A matrix whose magnitudes all lie between these two limits, ends included, is left unscaled by
// computeLpScaling.
constexpr double kNoScalingMin = 0.2;
constexpr double kNoScalingMax = 5.0;
// Costs take part in the column factors when the smallest nonzero cost magnitude is below this.
constexpr double kIncludeCostThreshold = 0.1;
// Starting points for a running minimum and maximum, extreme enough that ordinary entries replace
// both. Their product is about 1, so a column or row without entries gets 1 / sqrt(1), a neutral
// factor of 1, instead of a division by zero.
constexpr double kMinStart = 1e200;
constexpr double kMaxStart = 1e-200;

void reportFactors(const HgLogOptions& log, double min_col, double max_col, double min_row, double max_row) {
    hgDevLog(log, HgLogType::kInfo, "Scaling: Factors are in [%0.4g, %0.4g] for columns and in [%0.4g, %0.4g] for rows\n",
             min_col, max_col, min_row, max_row);
}

void reportMatrixValues(const HgLogOptions& log, double scaled_min, double scaled_max, double original_min,
                        double original_max, double improvement) {
    hgDevLog(log, HgLogType::kInfo,
             "Scaling: Yields [min, max, ratio] matrix values of [%0.4g, %0.4g, %0.4g]; Originally [%0.4g, %0.4g, %0.4g]: "
             "Improvement of %0.4g\n",
             scaled_min, scaled_max, scaled_max / scaled_min, original_min, original_max, original_max / original_min,
             improvement);
}

// 2^floor(log2(x) + 1/2). The exponent is read from the binary form of x; only
// a mantissa within rounding distance of sqrt(2), where the two logarithms of
// the formula decide the rounding, takes the formula itself.
// A normal x is read and the power written as bits; a subnormal one goes
// through frexp and ldexp, which give the same values.
__attribute__((noinline)) double nearestPowerOfTwoAnyCase(double x) {
    constexpr double kSqrt2 = 1.4142135623730951;
    // Zero, negative, infinite and NaN arguments skip the bit reading and take the formula at the
    // end, which gives 0 for 0 and +infinity for +infinity.
    if (x > 0 && std::isfinite(x)) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const int biased = static_cast<int>(bits >> 52);  // the sign bit is 0
        if (biased != 0) {
            // x = twice_mantissa * 2^(biased - 1023) with twice_mantissa in [1, 2)
            const std::uint64_t mantissa_bits = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
            double twice_mantissa;
            std::memcpy(&twice_mantissa, &mantissa_bits, sizeof twice_mantissa);
            if (std::fabs(twice_mantissa - kSqrt2) > 1e-9) {
                // A mantissa below sqrt(2) rounds down, one above it rounds up. For x = 5 = 1.25 *
                // 2^2, biased is 1025 and the power is 2, giving 4; for x = 6 = 1.5 * 2^2 the
                // power is 1025 - 1022 = 3, giving 8.
                const int power = twice_mantissa < kSqrt2 ? biased - 1023 : biased - 1022;
                if (power > 1023) return std::ldexp(1.0, power);  // +infinity, as ldexp gives it
                const std::uint64_t power_bits = static_cast<std::uint64_t>(power + 1023) << 52;
                double result;
                std::memcpy(&result, &power_bits, sizeof result);
                return result;
            }
        } else {
            int e = 0;
            // frexp returns a mantissa in [0.5, 1), so doubling it lowers the matching exponent by
            // one: rounding down gives e - 1 and rounding up gives e.
            const double twice_mantissa = 2 * std::frexp(x, &e);  // in [1, 2)
            if (std::fabs(twice_mantissa - kSqrt2) > 1e-9) return std::ldexp(1.0, twice_mantissa < kSqrt2 ? e - 1 : e);
        }
    }
    return std::pow(2.0, std::floor(std::log(x) / std::log(2.0) + 0.5));
}

// nearestPowerOfTwoAnyCase with its common case, a normal x whose mantissa is
// clear of sqrt(2) and whose power is finite, taken inline.
inline double nearestPowerOfTwo(double x) {
    constexpr double kSqrt2 = 1.4142135623730951;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);  // with the sign bit: a negative x is no common case
    // One range test sorts out the special cases: zero and subnormals read as 0, infinity and NaN
    // as 2047, and a set sign bit adds 2048.
    if (biased > 0 && biased < 2047) {
        const std::uint64_t mantissa_bits = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
        double twice_mantissa;
        std::memcpy(&twice_mantissa, &mantissa_bits, sizeof twice_mantissa);
        if (std::fabs(twice_mantissa - kSqrt2) > 1e-9) {
            const int power = twice_mantissa < kSqrt2 ? biased - 1023 : biased - 1022;
            if (power <= 1023) {
                const std::uint64_t power_bits = static_cast<std::uint64_t>(power + 1023) << 52;
                double result;
                std::memcpy(&result, &power_bits, sizeof result);
                return result;
            }
        }
    }
    return nearestPowerOfTwoAnyCase(x);
}

// Folds magnitude[k] x factor[index[k]], k in [begin, end), into the
// running minimum lo and maximum hi. With SSE2 two entries of a longer
// column or row are folded per step (the same products; a minimum and a
// maximum of values that are never NaN do not depend on the order in which
// they are folded); below six entries the set-up and the final fold of the
// two lanes cost more than they save.
inline void foldScaledExtremes(const double* magnitude, const int* index, const double* factor, int begin, int end,
                               double& lo, double& hi) {
    int k = begin;
#if defined(__SSE2__)
    // Both lanes start from the caller's lo and hi, so extremes folded earlier, such as a column's
    // cost, are kept.
    if (end - begin >= 6) {
        __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
        // Stops while a pair is still complete; an odd last entry is left to the scalar loop
        // below.
        for (; k + 1 < end; k += 2) {
            // The two factors are not adjacent in memory, so they are loaded one by one into the
            // low and high lane, while the magnitudes are contiguous and load together.
            const __m128d f = _mm_loadh_pd(_mm_load_sd(factor + index[k]), factor + index[k + 1]);
            const __m128d v = _mm_mul_pd(_mm_loadu_pd(magnitude + k), f);
            vlo = _mm_min_pd(vlo, v);
            vhi = _mm_max_pd(vhi, v);
        }
        lo = std::min(_mm_cvtsd_f64(vlo), _mm_cvtsd_f64(_mm_unpackhi_pd(vlo, vlo)));
        hi = std::max(_mm_cvtsd_f64(vhi), _mm_cvtsd_f64(_mm_unpackhi_pd(vhi, vhi)));
    }
#endif
    // (lo < v ? lo : v) is std::min(lo, v) for these values, never NaN and
    // never -0, and maps onto one minimum instruction keeping lo in place.
    for (; k < end; ++k) {
        const double v = magnitude[k] * factor[index[k]];
        lo = lo < v ? lo : v;
        hi = hi > v ? hi : v;
    }
}

// Whether hgDevLog writes anything with these options.
bool devLogWrites(const HgLogOptions& log) {
    // The level pointer is tested before it is read, so a null pointer counts as no developer
    // output.
    return hgUserLogEnabled(log) && log.log_dev_level && *log.log_dev_level != 0;
}

// Takes both factors out of the matrix values and touches neither costs nor bounds, because the
// workers call it before computeLpScaling has scaled those. lp.scale_ must still hold the factors
// that were applied. As these are powers of two, the division restores the old values exactly
// unless a product overflowed or underflowed.
void unscaleMatrix(HgLp& lp) {
    HgSparseMatrix& a = lp.a_matrix_;
    for (int c = 0; c < lp.num_col_; ++c)
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el)
            a.value_[el] /= (lp.scale_.row[a.index_[el]] * lp.scale_.col[c]);
}

// The arrays of the equilibration passes.
struct EquilibrationData {
    // The struct owns nothing: its pointers refer to work arrays of equilibrateMatrix and to the
    // factor vectors in lp.scale_, which must outlive the passes and not be resized meanwhile.
    int n, m;
    const int* a_start;
    const int* a_index;
    const double* magnitude;      // |a| by columns
    const int* row_start;         // m + 1
    const int* row_col;           // columns by rows
    const double* row_magnitude;  // |a| by rows
    // These hold kMinStart and kMaxStart, or the magnitude of the column's cost in both when costs
    // are included. The cost then acts like one more entry in a row whose factor stays 1.
    const double* col_first;      // per column: the extremes a pass starts from
    const double* col_last;
    // Carries minimum times maximum from the first column loop of a pass to the second, which
    // turns it into the factor.
    double* col_product;          // per column: work
    double* col_factor;           // n
    double* row_factor;           // m
    double smallest_factor, factor_limit;
};

// An infinite x, which arises from 1 / sqrt(0) when a column or row stores an explicit zero, ends
// up at limit.
__attribute__((always_inline)) inline double clampFactor(double x, double smallest, double limit) {
    return std::min(std::max(x, smallest), limit);
}

// Six passes: each takes the column factors from the row factors of the
// pass before, then the row factors from the new column factors.
void equilibrationPasses(const EquilibrationData& d) {
    // The first pass reads row_factor before anything here has written it, so the caller must set
    // it to ones. Column factors need no start value, since a pass writes them before reading
    // them.
    for (int pass = 0; pass < 6; ++pass) {
        for (int c = 0; c < d.n; ++c) {
            double cmin = d.col_first[c], cmax = d.col_last[c];
            foldScaledExtremes(d.magnitude, d.a_index, d.row_factor, d.a_start[c], d.a_start[c + 1], cmin, cmax);
            d.col_product[c] = cmin * cmax;
        }
        // Dividing by the geometric mean of the extremes centres them on 1. Magnitudes 4 and 100
        // under row factors of 1 give the product 400 and the factor 1/20, so the scaled extremes
        // are 0.2 and 5.
        for (int c = 0; c < d.n; ++c)
            d.col_factor[c] = clampFactor(1 / std::sqrt(d.col_product[c]), d.smallest_factor, d.factor_limit);
        for (int r = 0; r < d.m; ++r) {
            double rmin = kMinStart, rmax = kMaxStart;
            foldScaledExtremes(d.row_magnitude, d.row_col, d.col_factor, d.row_start[r], d.row_start[r + 1], rmin,
                               rmax);
            d.row_factor[r] = clampFactor(1 / std::sqrt(rmin * rmax), d.smallest_factor, d.factor_limit);
        }
    }
}


}  // namespace

// Returns true when existing factors were dropped, the value of is_scaled_ after a new
// computation, and false when factors are just put back or there is nothing to do.
bool decideLpScaling(const HgOptions& options, HgLp& lp) {
    // Strategy 0 turns scaling off, and an LP without columns has nothing to scale.
    const bool allow = lp.num_col_ > 0 && options.simplex_scale_strategy != 0;
    if (lp.scale_.has_scaling && !allow) {
        lp.unapplyScale();  // sound: never drop factors that are still applied
        lp.scale_.clear();
        return true;
    }
    // Strategy 1 accepts whatever strategy is stored. It has to be exempt, because
    // computeLpScaling stores 3 for it and a plain comparison of 1 with 3 would recompute the
    // factors on each call. With 3 stored, option 4 recomputes while option 1 does not.
    const bool new_strategy =
        options.simplex_scale_strategy != lp.scale_.scale_strategy && options.simplex_scale_strategy != 1;
    // A nonzero stored strategy also records an attempt that ended without scaling, so the same
    // strategy is not tried again on later calls.
    if (allow && (lp.scale_.scale_strategy == 0 || new_strategy)) {
        // The factors come off first so that the analysis below sees the unscaled values.
        lp.unapplyScale();
        const bool analyse = options.analysis_level & 1;
        if (analyse) analyseLpData(options.log_options, lp);
        computeLpScaling(options, lp);
        if (analyse && lp.is_scaled_) analyseLpData(options.log_options, lp);
        return lp.is_scaled_;
    }
    // The stored factors still suit the chosen strategy, so they are put back without being
    // computed again.
    if (lp.scale_.has_scaling) lp.applyScale();
    return false;
}

// On return the strategy used is stored on each path, whether or not scaling was applied;
// has_scaling and is_scaled_ are set here only when the factors are kept.
void computeLpScaling(const HgOptions& options, HgLp& lp) {
    // The order matters: the old factors are needed to undo the old scaling, so they can be
    // cleared only afterwards.
    lp.unapplyScale();
    lp.scale_.clear();
    const int strategy = options.simplex_scale_strategy == 1 ? 3 : options.simplex_scale_strategy;
    const HgSparseMatrix& a = lp.a_matrix_;
    // start_ holds one more element than there are columns, and its last element is the number of
    // stored entries.
    const int num_nz = a.start_[lp.num_col_];
    double min_value = kHgInf, max_value = 0;
    for (int el = 0; el < num_nz; ++el) {
        min_value = std::min(min_value, std::fabs(a.value_[el]));
        max_value = std::max(max_value, std::fabs(a.value_[el]));
    }
    // One entry outside the range is enough to go on: magnitudes in [0.5, 4] stop here, but adding
    // a single 0.1 leads to scaling. A stored zero counts as an entry and makes the minimum 0.
    if (num_nz == 0 || (min_value >= kNoScalingMin && max_value <= kNoScalingMax)) {
        if (options.analysis_level)
            hgDevLog(options.log_options, HgLogType::kInfo,
                     "Scaling: Matrix has [min, max] values of [%g, %g] within [%g, %g] so no scaling performed\n",
                     min_value, max_value, kNoScalingMin, kNoScalingMax);
        lp.scale_.scale_strategy = strategy;
        return;
    }
    // Ones are needed as the start of the first equilibration pass, and they remain the factors of
    // rows and columns that scaleByMaxValues skips.
    lp.scale_.col.assign(lp.num_col_, 1.0);
    lp.scale_.row.assign(lp.num_row_, 1.0);
    // Strategies other than 2 and 3 go to scaleByMaxValues. Either worker has already scaled the
    // matrix values when it returns true and has restored them when it returns false.
    bool keep = (strategy == 2 || strategy == 3) ? equilibrateMatrix(options, lp, strategy) : scaleByMaxValues(options, lp);
    if (keep) {
        // The scaled variable is x / col, so its bounds are divided while its cost is multiplied,
        // which leaves the objective unchanged. With a factor of 4, cost 3 and upper bound 8
        // become 12 and 2, and both products are 24. The factors are positive, so lower and upper
        // bounds keep their roles and infinite bounds stay infinite.
        for (int c = 0; c < lp.num_col_; ++c) {
            lp.col_lower_[c] /= lp.scale_.col[c];
            lp.col_upper_[c] /= lp.scale_.col[c];
            lp.col_cost_[c] *= lp.scale_.col[c];
        }
        // Multiplying a row's entries by its factor multiplies the row's activity too, so its
        // bounds must follow.
        for (int r = 0; r < lp.num_row_; ++r) {
            lp.row_lower_[r] *= lp.scale_.row[r];
            lp.row_upper_[r] *= lp.scale_.row[r];
        }
        lp.scale_.num_col = lp.num_col_;
        lp.scale_.num_row = lp.num_row_;
        lp.scale_.cost = 1.0;
        lp.scale_.has_scaling = true;
        lp.scale_.scale_strategy = strategy;
        // Set only now that matrix, costs and bounds all carry the factors; until this point the
        // LP is partly scaled.
        lp.is_scaled_ = true;
    } else {
        lp.scale_.clear();
        // Stored after clear() so that it stands whatever clear() resets, and decideLpScaling can
        // see that this strategy was tried.
        lp.scale_.scale_strategy = strategy;
    }
}

bool equilibrateMatrix(const HgOptions& options, HgLp& lp, int use_scale_strategy) {
    const HgLogOptions& log = options.log_options;
    const int n = lp.num_col_, m = lp.num_row_;
    // The limits are powers of two themselves, so rounding a clamped factor cannot push it outside
    // them. An allowed exponent of 10 gives the range [1/1024, 1024].
    const double factor_limit = std::ldexp(1.0, options.allowed_matrix_scale_factor);
    const double smallest_factor = 1.0 / factor_limit;
    HgSparseMatrix& a = lp.a_matrix_;
    std::vector<double>& col = lp.scale_.col;
    std::vector<double>& row = lp.scale_.row;
    double min_cost = kHgInf;
    for (int c = 0; c < n; ++c)
        if (lp.col_cost_[c]) min_cost = std::min(min_cost, std::fabs(lp.col_cost_[c]));
    // Zero costs are ignored, and if all are zero min_cost stays at kHgInf and costs are left out.
    const bool include_cost = min_cost < kIncludeCostThreshold;
    // Each pass takes the column factors from the row factors of the pass
    // before, then the row factors from the new column factors. The row
    // extremes are folded row by row over a row-wise copy of the magnitudes
    // (a minimum and a maximum do not depend on the order of what they fold,
    // and each product is the same |a(i,j)| x col[j]), so each pass reads the
    // entries twice and writes only the factors.
    const int* a_start = a.start_.data();
    const int* a_index = a.index_.data();
    const int num_nz = a.start_[n];
    // Work arrays that every entry overwrites are left uninitialised.
    std::unique_ptr<double[]> magnitude(new double[num_nz]);
    for (int el = 0; el < num_nz; ++el) magnitude[el] = std::fabs(a.value_[el]);
    std::unique_ptr<int[]> row_start(new int[m + 1]);
    std::fill(row_start.get(), row_start.get() + m + 1, 0);
    // Counts are stored one place late so that the running sum turns them into start positions.
    // Rows with 2, 0 and 3 entries give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (int el = 0; el < num_nz; ++el) ++row_start[a_index[el] + 1];
    for (int r = 0; r < m; ++r) row_start[r + 1] += row_start[r];
    std::unique_ptr<int[]> row_col(new int[num_nz]);
    std::unique_ptr<double[]> row_magnitude(new double[num_nz]);
    {
        // A separate cursor per row marks its next free slot, because row_start itself must stay
        // intact for the passes.
        std::unique_ptr<int[]> fill(new int[m]);
        std::copy(row_start.get(), row_start.get() + m, fill.get());
        for (int c = 0; c < n; ++c)
            for (int el = a_start[c]; el < a_start[c + 1]; ++el) {
                const int k = fill[a_index[el]]++;
                row_col[k] = c;
                row_magnitude[k] = magnitude[el];
            }
    }
    std::unique_ptr<double[]> col_first(new double[n]), col_last(new double[n]), col_product(new double[n]);
    for (int c = 0; c < n; ++c) {
        col_first[c] = kMinStart;
        col_last[c] = kMaxStart;
        if (include_cost && lp.col_cost_[c]) {
            col_first[c] = std::min(std::fabs(lp.col_cost_[c]), kMinStart);
            col_last[c] = std::max(std::fabs(lp.col_cost_[c]), kMaxStart);
        }
    }
    const EquilibrationData data{n,
                                 m,
                                 a_start,
                                 a_index,
                                 magnitude.get(),
                                 row_start.get(),
                                 row_col.get(),
                                 row_magnitude.get(),
                                 col_first.get(),
                                 col_last.get(),
                                 col_product.get(),
                                 col.data(),
                                 row.data(),
                                 smallest_factor,
                                 factor_limit};
    // The passes gather the factors with plain loads: on the processors
    // measured, AVX2 gathers of four factors took longer than the loads.
    equilibrationPasses(data);
    // Rounding waits until the passes are over, so they work with unrounded factors. Powers of two
    // change only the exponent of a value, which keeps scaling free of rounding error within the
    // normal range.
    double min_col = kMinStart, max_col = kMaxStart, min_row = kMinStart, max_row = kMaxStart;
    for (double& x : col) {
        x = nearestPowerOfTwo(x);
        min_col = std::min(min_col, x);
        max_col = std::max(max_col, x);
    }
    for (double& x : row) {
        x = nearestPowerOfTwo(x);
        min_row = std::min(min_row, x);
        max_row = std::max(max_row, x);
    }
    // This shortcut writes the same matrix values as the measuring loop further down, so the
    // presence of a developer log does not change the scaled LP.
    if (use_scale_strategy == 3 && !devLogWrites(log)) {
        // Forced equilibration keeps the factors whatever the measures of its
        // improvement say, and without a developer log nothing reads them.
        for (int c = 0; c < n; ++c)
            for (int el = a.start_[c]; el < a.start_[c + 1]; ++el)
                a.value_[el] = row[a.index_[el]] * col[c] * a.value_[el];
        return true;
    }
    // The measures of the improvement: the extreme values before scaling,
    // then, scaling in place, the equilibration of columns and rows before and after.
    double original_min = kHgInf, original_max = 0;
    for (int el = 0; el < a.start_[n]; ++el) {
        original_min = std::min(original_min, magnitude[el]);
        original_max = std::max(original_max, magnitude[el]);
    }
    std::vector<double> orig_row_min(m, kMinStart), orig_row_max(m, kMaxStart), new_row_min(m, kMinStart),
        new_row_max(m, kMaxStart);
    double scaled_min = kMinStart, scaled_max = 0;
    double orig_col_eq_min = kHgInf, orig_col_eq_max = 0, orig_col_eq_log = 0;
    double new_col_eq_min = kHgInf, new_col_eq_max = 0, new_col_eq_log = 0;
    // Each old magnitude must be read before its value is overwritten, since one sweep collects
    // the extremes of both states. Costs are not part of these measures, even when they influenced
    // the factors.
    for (int c = 0; c < n; ++c) {
        double ocmin = kMinStart, ocmax = kMaxStart, ncmin = kMinStart, ncmax = kMaxStart;
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el) {
            int r = a.index_[el];
            double ov = std::fabs(a.value_[el]);
            ocmin = std::min(ocmin, ov);
            ocmax = std::max(ocmax, ov);
            orig_row_min[r] = std::min(orig_row_min[r], ov);
            orig_row_max[r] = std::max(orig_row_max[r], ov);
            a.value_[el] = row[r] * col[c] * a.value_[el];
            double nv = std::fabs(a.value_[el]);
            ncmin = std::min(ncmin, nv);
            ncmax = std::max(ncmax, nv);
            new_row_min[r] = std::min(new_row_min[r], nv);
            new_row_max[r] = std::max(new_row_max[r], nv);
            scaled_min = std::min(scaled_min, nv);
            scaled_max = std::max(scaled_max, nv);
        }
        // The measure is 1 when the extremes balance around 1, as with 0.25 and 4, and an empty
        // column gives about 1. Summing logarithms yields the geometric mean later without a long
        // product that could overflow.
        double oe = 1 / std::sqrt(ocmin * ocmax), ne = 1 / std::sqrt(ncmin * ncmax);
        orig_col_eq_min = std::min(orig_col_eq_min, oe);
        orig_col_eq_max = std::max(orig_col_eq_max, oe);
        orig_col_eq_log += std::log(oe);
        new_col_eq_min = std::min(new_col_eq_min, ne);
        new_col_eq_max = std::max(new_col_eq_max, ne);
        new_col_eq_log += std::log(ne);
    }
    double orig_row_eq_min = kHgInf, orig_row_eq_max = 0, orig_row_eq_log = 0;
    double new_row_eq_min = kHgInf, new_row_eq_max = 0, new_row_eq_log = 0;
    for (int r = 0; r < m; ++r) {
        double oe = 1 / std::sqrt(orig_row_min[r] * orig_row_max[r]);
        double ne = 1 / std::sqrt(new_row_min[r] * new_row_max[r]);
        orig_row_eq_min = std::min(orig_row_eq_min, oe);
        orig_row_eq_max = std::max(orig_row_eq_max, oe);
        orig_row_eq_log += std::log(oe);
        new_row_eq_min = std::min(new_row_eq_min, ne);
        new_row_eq_max = std::max(new_row_eq_max, ne);
        new_row_eq_log += std::log(ne);
    }
    const double orig_col_mean = std::exp(orig_col_eq_log / n), new_col_mean = std::exp(new_col_eq_log / n);
    // Without rows the mean is taken as 1 to avoid dividing by 0. The division by n needs no such
    // test when called through computeLpScaling, which returns early if there are no entries.
    const double orig_row_mean = m ? std::exp(orig_row_eq_log / m) : 1.0;
    const double new_row_mean = m ? std::exp(new_row_eq_log / m) : 1.0;
    hgDevLog(log, HgLogType::kInfo,
             "Scaling: Original equilibration: min = %.4f;  mean = %.4f;  max = %.4f (cols);   min = %.4f;  mean = %.4f;  "
             "max = %.4f (rows)\n",
             orig_col_eq_min, orig_col_mean, orig_col_eq_max, orig_row_eq_min, orig_row_mean, orig_row_eq_max);
    hgDevLog(log, HgLogType::kInfo,
             "Scaling:    Final equilibration: min = %.4f;  mean = %.4f;  max = %.4f (cols);   min = %.4f;  mean = %.4f;  "
             "max = %.4f (rows)\n",
             new_col_eq_min, new_col_mean, new_col_eq_max, new_row_eq_min, new_row_mean, new_row_eq_max);
    // Measures the distance from 1 in either direction, so means of 0.25 and 4 both count as 4.
    auto d = [](double mu) { return std::max(mu, 1 / mu); };
    const double mean_num = d(orig_col_mean) * d(orig_row_mean), mean_den = d(new_col_mean) * d(new_row_mean);
    // Values above 1 mean the averages moved closer to 1. Distances of 4 and 9 before and 1 and 1
    // after give sqrt(36 / 1) = 6.
    const double mean_improvement = std::sqrt(mean_num / mean_den);
    const double orig_col_ratio = orig_col_eq_max / orig_col_eq_min, orig_row_ratio = orig_row_eq_max / orig_row_eq_min;
    const double new_col_ratio = new_col_eq_max / new_col_eq_min, new_row_ratio = new_row_eq_max / new_row_eq_min;
    // Compares how widely the measure spreads over columns and over rows, before against after.
    const double extreme_improvement = (orig_col_ratio + orig_row_ratio) / (new_col_ratio + new_row_ratio);
    // Magnitudes in [0.01, 100] that become [0.1, 10] shrink the ratio from 10000 to 100, an
    // improvement of 100.
    const double matrix_improvement = (original_max / original_min) / (scaled_max / scaled_min);
    hgDevLog(log, HgLogType::kInfo,
             "Scaling: Extreme equilibration improvement = ( %.4f + %.4f) / ( %.4f + %.4f) = %.4f / %.4f = %.4f\n",
             orig_col_ratio, orig_row_ratio, new_col_ratio, new_row_ratio, orig_col_ratio + orig_row_ratio,
             new_col_ratio + new_row_ratio, extreme_improvement);
    hgDevLog(log, HgLogType::kInfo,
             "Scaling:    Mean equilibration improvement = sqrt(( %.4f * %.4f) / ( %.4f * %.4f)) = sqrt(%.4f / %.4f) = "
             "%.4f\n",
             d(orig_col_mean), d(orig_row_mean), d(new_col_mean), d(new_row_mean), mean_num, mean_den, mean_improvement);
    reportMatrixValues(log, scaled_min, scaled_max, original_min, original_max, matrix_improvement);
    hgDevLog(log, HgLogType::kInfo, "Scaling:    Improves mean equilibration by factor = %0.4g\n", mean_improvement);
    hgDevLog(log, HgLogType::kInfo, "Scaling: Improves extreme equilibration by factor = %0.4g\n", extreme_improvement);
    hgDevLog(log, HgLogType::kInfo, "Scaling: Improves max/min matrix values by factor = %0.4g\n", matrix_improvement);
    // The three gains are multiplied, so a loss in one can be made up by the others: 0.5 * 2 * 3 =
    // 3 still passes.
    const double improvement = extreme_improvement * mean_improvement * matrix_improvement;
    // Strategy 3 keeps its factors even here; for others the values were already scaled in place
    // and must be restored before returning.
    if (use_scale_strategy != 3 && improvement < 1.0) {
        unscaleMatrix(lp);
        hgDevLog(log, HgLogType::kInfo, "Scaling: Improvement factor %0.4g < %0.4g required, so no scaling applied\n",
                 improvement, 1.0);
        return false;
    }
    reportFactors(log, min_col, max_col, min_row, max_row);
    hgDevLog(log, HgLogType::kInfo, "Scaling: Improvement factor is (%0.4f >= %0.4f) so scale LP\n", improvement, 1.0);
    // The warnings from here on only report a weak gain; the factors are kept regardless.
    if (extreme_improvement < 1.0)
        hgDevLog(log, HgLogType::kWarning, "Scaling: Applying scaling with extreme improvement of %0.4g\n",
                 extreme_improvement);
    if (mean_improvement < 1.0)
        hgDevLog(log, HgLogType::kWarning, "Scaling: Applying scaling with mean improvement of %0.4g (1.0)\n",
                 mean_improvement);
    if (matrix_improvement < 1.0)
        hgDevLog(log, HgLogType::kWarning, "Scaling: Applying scaling with matrix value ratio improvement of %0.4g\n",
                 matrix_improvement);
    if (improvement < 10)
        hgDevLog(log, HgLogType::kWarning, "Scaling: Applying scaling with improvement factor %0.4g < 10*(%0.4g) improvement\n",
                 improvement, 1.0);
    return true;
}

// Scales rows first and then columns by the reciprocal of their largest magnitude, with the column
// maxima taken after row scaling. As in equilibrateMatrix, a false result leaves restored values
// and stale factors behind.
bool scaleByMaxValues(const HgOptions& options, HgLp& lp) {
    const HgLogOptions& log = options.log_options;
    const int n = lp.num_col_, m = lp.num_row_;
    const double factor_limit = std::ldexp(1.0, options.allowed_matrix_scale_factor);
    const double smallest_factor = 1.0 / factor_limit;
    auto clamp = [&](double x) { return std::min(std::max(x, smallest_factor), factor_limit); };
    HgSparseMatrix& a = lp.a_matrix_;
    std::vector<double>& col = lp.scale_.col;
    std::vector<double>& row = lp.scale_.row;
    std::vector<double> row_max(m, 0.0);
    double original_min = kHgInf, original_max = 0;
    for (int c = 0; c < n; ++c)
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el) {
            double v = std::fabs(a.value_[el]);
            row_max[a.index_[el]] = std::max(row_max[a.index_[el]], v);
            original_min = std::min(original_min, v);
            original_max = std::max(original_max, v);
        }
    double min_row = kHgInf, max_row = 0, min_col = kHgInf, max_col = 0;
    for (int r = 0; r < m; ++r) {
        // A row that is empty or holds only zeros has no usable reciprocal and keeps its factor of
        // 1.
        if (row_max[r] == 0) continue;
        // Unless clamped, the largest entry lands between about 0.71 and 1.41. For a maximum of
        // 12, 1/12 rounds to 1/16 and the entry becomes 0.75.
        row[r] = clamp(nearestPowerOfTwo(1 / row_max[r]));
        min_row = std::min(min_row, row[r]);
        max_row = std::max(max_row, row[r]);
    }
    double scaled_min = kHgInf, scaled_max = 0;
    for (int c = 0; c < n; ++c) {
        if (a.start_[c] == a.start_[c + 1]) continue;
        double largest = 0;
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el) {
            // The row factor goes in before the maximum is taken, so the column factor corrects
            // only what row scaling left over.
            a.value_[el] *= row[a.index_[el]];
            largest = std::max(largest, std::fabs(a.value_[el]));
        }
        // Stored zeros alone leave the column factor at 1 and stay out of scaled_min and
        // scaled_max.
        if (largest == 0) continue;
        col[c] = clamp(nearestPowerOfTwo(1 / largest));
        min_col = std::min(min_col, col[c]);
        max_col = std::max(max_col, col[c]);
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el) {
            a.value_[el] *= col[c];
            scaled_min = std::min(scaled_min, std::fabs(a.value_[el]));
            scaled_max = std::max(scaled_max, std::fabs(a.value_[el]));
        }
    }
    const double improvement = (original_max / original_min) / (scaled_max / scaled_min);
    // Written as a negation so that a NaN, such as 0 / 0 from a matrix of stored zeros, is
    // rejected too. An improvement of exactly 1 is also rejected here, whereas equilibrateMatrix
    // accepts it.
    if (!(improvement > 1.0)) {
        unscaleMatrix(lp);
        hgDevLog(log, HgLogType::kInfo, "Scaling: Improvement factor %0.4g < %0.4g required, so no scaling applied\n",
                 improvement, 1.0);
        return false;
    }
    // The reported ranges cover the factors computed above; skipped rows and columns that kept 1
    // are not included.
    reportFactors(log, min_col, max_col, min_row, max_row);
    reportMatrixValues(log, scaled_min, scaled_max, original_min, original_max, improvement);
    return true;
}
