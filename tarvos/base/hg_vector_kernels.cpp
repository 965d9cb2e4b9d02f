#include "tarvos/base/hg_vector_kernels.h"

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#define HG_VECTOR_AVX2 1
#include <immintrin.h>
#endif

namespace {

int listNonzerosPlain(const double* values, int dimension, int* list) {
    int n = 0;
    for (int i = 0; i < dimension; i++) {
        list[n] = i;
        // Nonzero bits past the sign: every value but +-0.0 (a NaN too).
        n += (std::bit_cast<std::uint64_t>(values[i]) << 1) != 0;
    }
    return n;
}

int zeroTinyAndListPlain(double* values, int dimension, int* list, double tiny) {
    int count = 0;
    for (int i = 0; i < dimension; i++) {
        const double v = values[i];
        const bool keep = !(std::fabs(v) < tiny);  // a NaN is kept
        values[i] = keep ? v : 0.0;
        list[count] = i;
        count += keep;
    }
    return count;
}

int dropTinyListedPlain(double* values, int* list, int count, double tiny) {
    int kept = 0;
    for (int k = 0; k < count; k++) {
        const int i = list[k];
        if (std::fabs(values[i]) < tiny) {
            values[i] = 0.0;
        } else {
            list[kept++] = i;
        }
    }
    return kept;
}

#if defined(HG_VECTOR_AVX2)
// For each 4-bit mask, the lanes whose bit is set, in increasing order.
alignas(16) constexpr std::int32_t kCompress[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};

// Four lanes at a time: a mask of the lanes that stay, and the list entries
// of those lanes written at the next free position (the mask's lanes in
// order, the indices of the lanes given in lanes).
__attribute__((target("avx2"), always_inline)) inline int appendLanes(int* list, int n, __m128i lanes, int mask) {
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress[mask]));
    const __m128i picked = _mm_castps_si128(
        _mm_permutevar_ps(_mm_castsi128_ps(lanes), order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + n), picked);
    return n + std::popcount(static_cast<unsigned>(mask));
}

__attribute__((target("avx2"))) int listNonzerosAvx2(const double* values, int dimension, int* list) {
    int n = 0;
    int i = 0;
    const __m256d zero = _mm256_setzero_pd();
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    for (; i + 3 < dimension; i += 4) {
        // Unordered not-equal: true for a NaN, false for +-0.0.
        const __m256d nonzero = _mm256_cmp_pd(_mm256_loadu_pd(values + i), zero, _CMP_NEQ_UQ);
        const int mask = _mm256_movemask_pd(nonzero);
        n = appendLanes(list, n, _mm_add_epi32(_mm_set1_epi32(i), step), mask);
    }
    for (; i < dimension; i++) {
        list[n] = i;
        n += (std::bit_cast<std::uint64_t>(values[i]) << 1) != 0;
    }
    return n;
}

__attribute__((target("avx2"))) int zeroTinyAndListAvx2(double* values, int dimension, int* list, double tiny) {
    int count = 0;
    int i = 0;
    const __m256d limit = _mm256_set1_pd(tiny);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    for (; i + 3 < dimension; i += 4) {
        const __m256d v = _mm256_loadu_pd(values + i);
        const __m256d small = _mm256_cmp_pd(_mm256_andnot_pd(sign, v), limit, _CMP_LT_OQ);
        _mm256_storeu_pd(values + i, _mm256_andnot_pd(small, v));
        const int keep_mask = ~_mm256_movemask_pd(small) & 15;
        count = appendLanes(list, count, _mm_add_epi32(_mm_set1_epi32(i), step), keep_mask);
    }
    for (; i < dimension; i++) {
        const double v = values[i];
        const bool keep = !(std::fabs(v) < tiny);
        values[i] = keep ? v : 0.0;
        list[count] = i;
        count += keep;
    }
    return count;
}

__attribute__((target("avx2"))) void zeroFillAvx2(double* values, std::size_t n) {
    std::size_t i = 0;
    const __m256d zero = _mm256_setzero_pd();
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_pd(values + i, zero);
        _mm256_storeu_pd(values + i + 4, zero);
    }
    for (; i < n; i++) values[i] = 0;
}

bool useAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

}  // namespace

int hgListNonzeros(const double* values, int dimension, int* list) {
#if defined(HG_VECTOR_AVX2)
    if (useAvx2()) return listNonzerosAvx2(values, dimension, list);
#endif
    return listNonzerosPlain(values, dimension, list);
}

int hgZeroTinyAndList(double* values, int dimension, int* list, double tiny) {
#if defined(HG_VECTOR_AVX2)
    if (useAvx2()) return zeroTinyAndListAvx2(values, dimension, list, tiny);
#endif
    return zeroTinyAndListPlain(values, dimension, list, tiny);
}

int hgDropTinyListed(double* values, int* list, int count, double tiny) {
    // Plain loads: on the processors measured, AVX2 gathers of four listed
    // values took longer than the loads they replace.
    return dropTinyListedPlain(values, list, count, tiny);
}

void hgZeroFill(double* values, std::size_t n) {
#if defined(HG_VECTOR_AVX2)
    // glibc's memset, which a plain loop becomes, clears large blocks with
    // "rep stosb"; the vector stores are as fast there and count as the
    // stores they are under instruction counters.
    if (useAvx2()) return zeroFillAvx2(values, n);
#endif
    for (std::size_t i = 0; i < n; i++) values[i] = 0;
}
