// FTRAN and BTRAN: plain triangular loops or hyper-sparse solves (depth-first
// reach from the right-hand side's nonzeros), the row etas of the updates,
// the packed copy for the next update and the synthetic work measure.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "tarvos/base/hg_vector_kernels.h"
#include "tarvos/factor/hfactor.h"

namespace {
constexpr double kTiny = 1e-14;
constexpr double kPlaceholder = 1e-50;
constexpr double kHyperFtranL = 0.15;
constexpr double kHyperBtranU = 0.15;
constexpr double kHyperFtranU = 0.1;
constexpr double kHyperBtranL = 0.1;
constexpr double kHyperCancel = 0.05;


struct ClockScope {
    TimerClocks* clocks;
    int slot;
    ClockScope(TimerClocks* c, int s) : clocks(c), slot(s) {
        if (clocks) clocks->timer_pointer_->start(clocks->clock_[slot]);
    }
    ~ClockScope() {
        if (clocks) clocks->timer_pointer_->stop(clocks->clock_[slot]);
    }
};

bool usePlainLoop(const HVector& rhs, double reciprocal_num_row, double expected_density, double limit) {
    const double current = rhs.count * reciprocal_num_row;
    return rhs.count < 0 || current > kHyperCancel || expected_density > limit;
}

// HVector::dropTiny, the listed case through the vector kernel.
inline void dropTinyOf(HVector& rhs) {
    if (rhs.count < 0) {
        rhs.dropTiny();
        return;
    }
    rhs.count = hgDropTinyListed(rhs.array.data(), rhs.index.data(), rhs.count, kTiny);
}

void packIfAsked(HVector& rhs) {
    if (!rhs.pack_flag) return;
    rhs.pack_flag = false;
    rhs.pack_count = 0;
    if (rhs.count < 0) return;
    for (int k = 0; k < rhs.count; k++) {
        const int r = rhs.index[k];
        rhs.pack_index[rhs.pack_count] = r;
        rhs.pack_value[rhs.pack_count] = rhs.array[r];
        rhs.pack_count++;
    }
}

// True for +0.0 only: such an entry is neither listed nor rewritten, so the
// plain loops skip it without the magnitude test and without a store. Any
// other value (-0.0 included) takes the full test, which stores +0.0 for it.
inline bool isPositiveZero(double x) { return std::bit_cast<std::uint64_t>(x) == 0; }


// One position of the plain L solve: row r with the column entries [begin, finish).
inline void plainLowerStepAt(double* array, int* list, int& count, int r, int begin, int finish, const int* index,
                             const double* value) {
    const double x = array[r];
    if (isPositiveZero(x)) return;
    if (std::fabs(x) > kTiny) {
        list[count++] = r;
        for (int k = begin; k < finish; k++) array[index[k]] -= x * value[k];
    } else {
        array[r] = 0;
    }
}

inline void plainLowerStep(double* array, int* list, int& count, int i, const int* pivot_row, const int* start,
                           const int* index, const double* value) {
    plainLowerStepAt(array, list, count, pivot_row[i], start[i], start[i + 1], index, value);
}


// Plain lower solve over positions in the given order and direction.
void plainLower(HVector& rhs, int num_row, const int* pivot_row, const int* start, const int* index,
                const double* value, bool reverse) {
    double* array = rhs.array.data();
    int* list = rhs.index.data();
    int count = 0;
    if (reverse) {
        for (int i = num_row - 1; i >= 0; i--) plainLowerStep(array, list, count, i, pivot_row, start, index, value);
    } else {
        for (int i = 0; i < num_row; i++) plainLowerStep(array, list, count, i, pivot_row, start, index, value);
    }
    rhs.count = count;
}

// The L positions (through lookup, row to position) of a vector's listed rows
// below `prefix`, set as bits (bit p % 32 of word p / 32) in `seen`, which
// holds (prefix + 31) / 32 words and is cleared first when asked. Returns the
// number of words.
int markListedPrefix(const HVector& rhs, int prefix, const int* lookup, unsigned* seen, bool clear) {
    const int words = (prefix + 31) >> 5;
    if (clear) std::fill(seen, seen + words, 0u);
    const int* listed = rhs.index.data();
    for (int n = 0; n < rhs.count; n++) {
        const int p = lookup[listed[n]];
        if (p < prefix) seen[p >> 5] |= 1u << (p & 31);
    }
    return words;
}

// Whether the forward plain L solve takes the prefix positions from the
// vector's list: a valid list that is short beside the prefix.
inline bool takePrefixFromList(const HVector& rhs, int prefix) {
    return rhs.count >= 0 && prefix >= 32 && rhs.count <= prefix / 2;
}

// The plain lower solve in forward order (FTRAN) for an L whose positions
// below `prefix` have no entry in their column or row. Such a position comes
// first in the forward order and is never written, so it still holds the
// vector's own value when the loop comes to it, and its step only lists that
// value or zeroes it: of them only those the vector lists can hold anything
// but +0.0, and they are taken in increasing order from a bit set. The same
// steps on the same values in the same order as plainLower.
void plainLowerForward(HVector& rhs, int num_row, int prefix, const int* lookup, const int* pivot_row,
                       const int* start, const int* index, const double* value) {
    if (!takePrefixFromList(rhs, prefix)) {
        plainLower(rhs, num_row, pivot_row, start, index, value, false);
        return;
    }
    rhs.hyperSparseWork();
    // int and unsigned int may alias: the bit set lives in the integer work.
    unsigned* seen = reinterpret_cast<unsigned*>(rhs.int_work.data());
    const int words = markListedPrefix(rhs, prefix, lookup, seen, true);
    double* array = rhs.array.data();
    int* list = rhs.index.data();
    int count = 0;
    for (int w = 0; w < words; w++) {
        unsigned b = seen[w];
        while (b) {
            const int i = (w << 5) + __builtin_ctz(b);
            b &= b - 1;
            plainLowerStepAt(array, list, count, pivot_row[i], start[i], start[i + 1], index, value);
        }
    }
    for (int i = prefix; i < num_row; i++) plainLowerStep(array, list, count, i, pivot_row, start, index, value);
    rhs.count = count;
}

// The plain lower solve in reverse order (BTRAN) for an L whose positions
// below `prefix` have no entry in their column or row. Such a position is
// never written, and its step only lists its value or zeroes it: of them
// only those the vector lists can hold anything but +0.0, so they are marked
// in a bit set and taken from the highest down. The positions above the
// highest listed one hold +0.0 when the loop comes to them (a write comes
// from a position the loop takes later), so the loop starts there. The same
// steps on the same values in the same order as plainLower.
void plainLowerReverse(HVector& rhs, int num_row, int prefix, const int* lookup, const int* pivot_row,
                       const int* start, const int* index, const double* value) {
    if (rhs.count < 0 || prefix < 64) {
        plainLower(rhs, num_row, pivot_row, start, index, value, true);
        return;
    }
    rhs.hyperSparseWork();
    const int words = (prefix + 31) >> 5;
    // int and unsigned int may alias: the bit set lives in the integer work.
    unsigned* seen = reinterpret_cast<unsigned*>(rhs.int_work.data());
    std::fill(seen, seen + words, 0u);
    int top = -1;
    const int* listed = rhs.index.data();
    for (int n = 0; n < rhs.count; n++) {
        const int p = lookup[listed[n]];
        if (p < prefix) seen[p >> 5] |= 1u << (p & 31);
        top = std::max(top, p);
    }
    double* array = rhs.array.data();
    int* list = rhs.index.data();
    int count = 0;
    for (int i = std::min(top, num_row - 1); i >= prefix; i--)
        plainLowerStep(array, list, count, i, pivot_row, start, index, value);
    for (int w = words - 1; w >= 0; w--) {
        unsigned b = seen[w];
        while (b) {
            const int t = 31 - __builtin_clz(b);
            b &= ~(1u << t);
            const int i = (w << 5) + t;
            plainLowerStepAt(array, list, count, pivot_row[i], start[i], start[i + 1], index, value);
        }
    }
    rhs.count = count;
}

// One of two vectors under plain triangular solves made together: its values
// and the list that the solve builds anew.
struct PlainTarget {
    explicit PlainTarget(HVector& v) : vector(v), array(v.array.data()), list(v.index.data()) {}
    void finish() { vector.count = count; }
    HVector& vector;
    double* array;
    int* list;
    int count = 0;
};

// One position of a plain triangular solve of two distinct vectors with
// their values x_a and x_b in row r: each vector gets exactly the operations
// of its own solve (a +0.0 is skipped, a tiny value becomes +0.0, any other
// one is divided by the pivot when the solve has pivots (U), stored, listed
// and eliminates with the column [begin, finish)), and a column both vectors
// use is read once for both. Returns which vectors used the column (bit 0:
// a, bit 1: b).
template <bool kDivide>
inline int pairStep(PlainTarget& ta, PlainTarget& tb, int r, double x_a, double x_b, double pivot, int begin,
                    int finish, const int* index, const double* value) {
    // The pivot row's own entry: whether the vector goes on, and its value.
    auto head = [r, pivot](PlainTarget& t, double& x) {
        if (isPositiveZero(x)) return false;
        if (!(std::fabs(x) > kTiny)) {
            t.array[r] = 0;
            return false;
        }
        if (kDivide) {
            x /= pivot;
            t.array[r] = x;
        }
        t.list[t.count++] = r;
        return true;
    };
    const bool use_a = head(ta, x_a);
    const bool use_b = head(tb, x_b);
    double* array_a = ta.array;
    double* array_b = tb.array;
    // The loops take two entries a step, one after the other (each entry is
    // read, updated and stored before the next one is read).
    if (use_a && use_b) {
        // Both vectors in the two lanes of one register: each lane makes the
        // multiplication and subtraction of its own vector's loop.
        const __m128d x = _mm_set_pd(x_b, x_a);
        auto entry = [x, array_a, array_b, index, value](int k) {
            const int i = index[k];
            const __m128d product = _mm_mul_pd(x, _mm_load1_pd(value + k));
            const __m128d old = _mm_loadh_pd(_mm_load_sd(array_a + i), array_b + i);
            const __m128d updated = _mm_sub_pd(old, product);
            _mm_storel_pd(array_a + i, updated);
            _mm_storeh_pd(array_b + i, updated);
        };
        int k = begin;
        for (; k + 1 < finish; k += 2) {
            entry(k);
            entry(k + 1);
        }
        if (k < finish) entry(k);
    } else if (use_a || use_b) {
        double* array = use_a ? array_a : array_b;
        const double x = use_a ? x_a : x_b;
        int k = begin;
        for (; k + 1 < finish; k += 2) {
            array[index[k]] -= x * value[k];
            array[index[k + 1]] -= x * value[k + 1];
        }
        if (k < finish) array[index[k]] -= x * value[k];
    }
    return (use_a ? 1 : 0) | (use_b ? 2 : 0);
}


// The plain lower solves of two vectors in one pass over the positions (the
// forward order of FTRAN): each vector sees the operations of its own solve.
void plainLowerPair(HVector& a, HVector& b, int num_row, int prefix, const int* lookup, const int* pivot_row,
                    const int* start, const int* index, const double* value) {
    int first = 0;
    unsigned* seen = nullptr;
    int words = 0;
    // The positions below the empty prefix from the two lists, as in
    // plainLowerForward: only those either vector lists can hold anything
    // but +0.0 in either vector, and their steps come first, in increasing order.
    if (a.count >= 0 && b.count >= 0 && prefix >= 32 && a.count + b.count <= prefix / 2) {
        a.hyperSparseWork();
        seen = reinterpret_cast<unsigned*>(a.int_work.data());
        words = markListedPrefix(a, prefix, lookup, seen, true);
        markListedPrefix(b, prefix, lookup, seen, false);
        first = prefix;
    }
    PlainTarget ta(a), tb(b);
    for (int w = 0; w < words; w++) {
        unsigned bits = seen[w];
        while (bits) {
            const int i = (w << 5) + __builtin_ctz(bits);
            bits &= bits - 1;
            const int r = pivot_row[i];
            const double x_a = ta.array[r];
            const double x_b = tb.array[r];
            if (isPositiveZero(x_a) && isPositiveZero(x_b)) continue;
            pairStep<false>(ta, tb, r, x_a, x_b, 1.0, start[i], start[i + 1], index, value);
        }
    }
    for (int i = first; i < num_row; i++) {
        const int r = pivot_row[i];
        const double x_a = ta.array[r];
        const double x_b = tb.array[r];
        if (isPositiveZero(x_a) && isPositiveZero(x_b)) continue;
        pairStep<false>(ta, tb, r, x_a, x_b, 1.0, start[i], start[i + 1], index, value);
    }
    ta.finish();
    tb.finish();
}


}  // namespace

void HFactor::hyperSparseSolve(HVector& rhs, const int* lookup, const int* pivot_row, const double* pivot_value,
                               const int* start, const int* end, const int* entry_index,
                               const double* entry_value) const {
    const int S = num_row;
    rhs.hyperSparseWork();
    int8_t* mark = rhs.char_work.data();
    int* list = rhs.int_work.data();
    int* stack = rhs.int_work.data() + S;
    int list_count = 0;
    double pivot_count = 0;
    double entry_count = 0;
    for (int n = 0; n < rhs.count; n++) {
        int i = lookup[rhs.index[n]];
        if (mark[i]) continue;
        mark[i] = 1;
        int k = start[i];
        int depth = 0;
        for (;;) {
            if (k < end[i]) {
                const int p = lookup[entry_index[k]];
                k++;
                if (!mark[p]) {
                    mark[p] = 1;
                    stack[2 * depth] = i;
                    stack[2 * depth + 1] = k;
                    depth++;
                    i = p;
                    k = start[p];
                    if (p >= S) {
                        pivot_count++;
                        entry_count += end[p] - start[p];
                    }
                }
                continue;
            }
            list[list_count++] = i;
            if (depth == 0) break;
            depth--;
            i = stack[2 * depth];
            k = stack[2 * depth + 1];
        }
    }
    rhs.synthetic_tick += 20.0 * pivot_count + 10.0 * entry_count;

    double* array = rhs.array.data();
    int* out = rhs.index.data();
    int count = 0;
    for (int n = list_count - 1; n >= 0; n--) {
        const int i = list[n];
        mark[i] = 0;
        const int r = pivot_row[i];
        double x = array[r];
        if (std::fabs(x) > kTiny) {
            if (pivot_value) {
                x /= pivot_value[i];
                array[r] = x;
            }
            out[count++] = r;
            for (int k = start[i]; k < end[i]; k++) array[entry_index[k]] -= x * entry_value[k];
        } else {
            array[r] = 0;
        }
    }
    rhs.count = count;
}

void HFactor::ftranLower(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorFtranLower);
    if (usePlainLoop(rhs, reciprocal_num_row, expected_density, kHyperFtranL)) {
        ClockScope sub(clocks, FactorFtranLowerSps);
        plainLowerForward(rhs, num_row, lower_empty_prefix, lower_position_of_row.data(), lower_pivot_row.data(),
                          lower_start.data(), lower_index.data(), lower_value.data());
    } else {
        ClockScope sub(clocks, FactorFtranLowerHyper);
        hyperSparseSolve(rhs, lower_position_of_row.data(), lower_pivot_row.data(), nullptr, lower_start.data(),
                         lower_start.data() + 1, lower_index.data(), lower_value.data());
    }
}

void HFactor::btranLower(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorBtranLower);
    if (usePlainLoop(rhs, reciprocal_num_row, expected_density, kHyperBtranL)) {
        ClockScope sub(clocks, FactorBtranLowerSps);
        plainLowerReverse(rhs, num_row, lower_empty_prefix, lower_position_of_row.data(), lower_pivot_row.data(),
                          lower_row_start.data(), lower_row_index.data(), lower_row_value.data());
    } else {
        ClockScope sub(clocks, FactorBtranLowerHyper);
        hyperSparseSolve(rhs, lower_position_of_row.data(), lower_pivot_row.data(), nullptr,
                         lower_row_start.data(), lower_row_start.data() + 1, lower_row_index.data(),
                         lower_row_value.data());
    }
}


void HFactor::ftranRowEtas(HVector& rhs) const {
    const int num_eta = static_cast<int>(eta_pivot_row.size());
    double* array = rhs.array.data();
    for (int j = 0; j < num_eta; j++) {
        const int r = eta_pivot_row[j];
        const double b = array[r];
        double c = b;
        for (int k = eta_start[j]; k < eta_start[j + 1]; k++) c -= array[eta_index[k]] * eta_value[k];
        if (b == 0 && c == 0) continue;
        array[r] = std::fabs(c) < kTiny ? kPlaceholder : c;
        if (b == 0 && rhs.count >= 0) rhs.index[rhs.count++] = r;
    }
    const int num_el = eta_start[num_eta];
    rhs.synthetic_tick += 5.0 * (4.0 * num_eta + num_el);
    if (num_el / (num_eta + 1) < 5) rhs.synthetic_tick += 5.0 * num_el;
}

namespace {

// The end of one row eta on one vector: b before, c after the eta's entries.
inline void finishRowEta(HVector& rhs, double* array, int r, double b, double c) {
    if (b == 0 && c == 0) return;
    array[r] = std::fabs(c) < kTiny ? kPlaceholder : c;
    if (b == 0 && rhs.count >= 0) rhs.index[rhs.count++] = r;
}

}  // namespace

// ftranRowEtas of two vectors in one pass over the etas: the two sums of an
// eta are independent chains, each taken in the order of its own solve.
void HFactor::ftranRowEtasPair(HVector& a, HVector& b) const {
    const int num_eta = static_cast<int>(eta_pivot_row.size());
    double* array_a = a.array.data();
    double* array_b = b.array.data();
    for (int j = 0; j < num_eta; j++) {
        const int r = eta_pivot_row[j];
        const double b_a = array_a[r];
        const double b_b = array_b[r];
        double c_a = b_a;
        double c_b = b_b;
        for (int k = eta_start[j]; k < eta_start[j + 1]; k++) {
            const int i = eta_index[k];
            const double v = eta_value[k];
            c_a -= array_a[i] * v;
            c_b -= array_b[i] * v;
        }
        finishRowEta(a, array_a, r, b_a, c_a);
        finishRowEta(b, array_b, r, b_b, c_b);
    }
    const int num_el = eta_start[num_eta];
    for (HVector* rhs : {&a, &b}) {
        rhs->synthetic_tick += 5.0 * (4.0 * num_eta + num_el);
        if (num_el / (num_eta + 1) < 5) rhs->synthetic_tick += 5.0 * num_el;
    }
}

void HFactor::btranRowEtas(HVector& rhs) const {
    const int num_eta = static_cast<int>(eta_pivot_row.size());
    double* array = rhs.array.data();
    // The list and its count in locals: a vector without a valid list (count
    // -1) keeps it that way, so the listing test is made once.
    const bool listed = rhs.count >= 0;
    int* list = rhs.index.data();
    int count = rhs.count;
    const int* pivot_row = eta_pivot_row.data();
    const int* start = eta_start.data();
    const int* entry_index = eta_index.data();
    const double* entry_value = eta_value.data();
    double sum = 0;
    for (int j = num_eta - 1; j >= 0; j--) {
        const double c = array[pivot_row[j]];
        if (c == 0) continue;
        const int begin = start[j];
        const int finish = start[j + 1];
        if (listed) {
            for (int k = begin; k < finish; k++) {
                const int i = entry_index[k];
                const double w = array[i];
                if (w == 0) list[count++] = i;
                const double x = w - c * entry_value[k];
                array[i] = std::fabs(x) < kTiny ? kPlaceholder : x;
            }
        } else {
            for (int k = begin; k < finish; k++) {
                const int i = entry_index[k];
                const double x = array[i] - c * entry_value[k];
                array[i] = std::fabs(x) < kTiny ? kPlaceholder : x;
            }
        }
        sum += finish - begin;
    }
    rhs.count = count;
    rhs.synthetic_tick += 10.0 * num_eta + 15.0 * sum;
}

namespace {
// One position of the plain U solve; returns the entries of its column or row
// when the value is nonzero (for the work measure), else 0.
inline int plainUpperStep(double* array, int* list, int& count, int r, double pivot, int begin, int finish,
                          const int* entry_index, const double* entry_value) {
    double x = array[r];
    if (isPositiveZero(x)) return 0;
    if (std::fabs(x) > kTiny) {
        x /= pivot;
        array[r] = x;
        list[count++] = r;
        for (int l = begin; l < finish; l++) array[entry_index[l]] -= x * entry_value[l];
        return finish - begin;
    }
    array[r] = 0;
    return 0;
}
}  // namespace


// Plain U solve over all positions (backwards for FTRAN by columns, forwards
// for BTRAN by rows), skipping retired positions; ticks for the update positions.
// The update positions (num_row and beyond) are a separate loop so that only
// they count entries for the work measure.
void HFactor::plainUpper(HVector& rhs, const int* start, const int* end, const int* entry_index,
                         const double* entry_value, bool backwards) const {
    const int num_pos = static_cast<int>(upper_pivot_row.size());
    const int num_base = std::min(num_row, num_pos);
    const int* pivot_row = upper_pivot_row.data();
    const double* pivot_value = upper_pivot_value.data();
    double* array = rhs.array.data();
    int* list = rhs.index.data();
    // Until the loop meets a value other than +0.0 its steps do nothing, and
    // every such value is listed: with a valid list the loop starts at the
    // first listed position in its order (found when the list is short
    // beside the positions, where the skip pays for the pass over it).
    int first = 0, last = num_pos - 1;
    if (rhs.count >= 0 && num_pos >= 64 && rhs.count <= num_pos / 16) {
        const int* position = upper_position_of_row.data();
        first = num_pos;
        last = -1;
        for (int n = 0; n < rhs.count; n++) {
            const int k = position[list[n]];
            first = std::min(first, k);
            last = std::max(last, k);
        }
    }
    int count = 0;
    double h = 0;
    if (backwards) {
        for (int k = last; k >= num_base; k--) {
            const int r = pivot_row[k];
            if (r < 0) continue;
            h += plainUpperStep(array, list, count, r, pivot_value[k], start[k], end[k], entry_index, entry_value);
        }
        for (int k = std::min(last, num_base - 1); k >= 0; k--) {
            const int r = pivot_row[k];
            if (r < 0) continue;
            plainUpperStep(array, list, count, r, pivot_value[k], start[k], end[k], entry_index, entry_value);
        }
    } else {
        for (int k = first; k < num_base; k++) {
            const int r = pivot_row[k];
            if (r < 0) continue;
            plainUpperStep(array, list, count, r, pivot_value[k], start[k], end[k], entry_index, entry_value);
        }
        for (int k = std::max(first, num_base); k < num_pos; k++) {
            const int r = pivot_row[k];
            if (r < 0) continue;
            h += plainUpperStep(array, list, count, r, pivot_value[k], start[k], end[k], entry_index, entry_value);
        }
    }
    rhs.count = count;
    rhs.synthetic_tick += 10.0 * (num_pos - num_row) + 15.0 * h;
}

namespace {
// Whether no listed value is +-0.0.
bool listsNoZero(const HVector& rhs) {
    const double* array = rhs.array.data();
    const int* list = rhs.index.data();
    for (int k = 0; k < rhs.count; k++)
        if ((std::bit_cast<std::uint64_t>(array[list[k]]) << 1) == 0) return false;
    return true;
}
}  // namespace

// The backward plain U solves (FTRAN by columns) of two vectors in one pass
// over the positions, each vector with the operations and ticks of its own.
bool HFactor::plainUpperPair(HVector& a, HVector& b) const {
    const int num_pos = static_cast<int>(upper_pivot_row.size());
    const int num_base = std::min(num_row, num_pos);
    const int* pivot_row = upper_pivot_row.data();
    const double* pivot_value = upper_pivot_value.data();
    const int* start = upper_start.data();
    const int* end = upper_end.data();
    const int* entry_index = upper_index.data();
    const double* entry_value = upper_value.data();
    PlainTarget ta(a), tb(b);
    double h_a = 0;
    double h_b = 0;
    for (int k = num_pos - 1; k >= num_base; k--) {
        const int r = pivot_row[k];
        if (r < 0) continue;
        const double x_a = ta.array[r];
        const double x_b = tb.array[r];
        if (isPositiveZero(x_a) && isPositiveZero(x_b)) continue;
        const double pivot = pivot_value[k];
        const int used =
            pairStep<true>(ta, tb, r, x_a, x_b, pivot, start[k], end[k], entry_index, entry_value);
        const int length = end[k] - start[k];
        if (used & 1) h_a += length;
        if (used & 2) h_b += length;
    }
    for (int k = num_base - 1; k >= 0; k--) {
        const int r = pivot_row[k];
        if (r < 0) continue;
        const double x_a = ta.array[r];
        const double x_b = tb.array[r];
        if (isPositiveZero(x_a) && isPositiveZero(x_b)) continue;
        const double pivot = pivot_value[k];
        pairStep<true>(ta, tb, r, x_a, x_b, pivot, start[k], end[k], entry_index, entry_value);
    }
    ta.finish();
    tb.finish();
    a.synthetic_tick += 10.0 * (num_pos - num_row) + 15.0 * h_a;
    b.synthetic_tick += 10.0 * (num_pos - num_row) + 15.0 * h_b;
    // A listed value is a quotient x / pivot with |x| above tiny, which is
    // not +-0.0 unless the pivot is huge.
    return upper_pivot_huge && !listsNoZero(b);
}

void HFactor::ftranUpper(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorFtranUpper);
    {
        ClockScope sub(clocks, FactorFtranUpperFT);
        ftranUpperEtas(rhs);
    }
    ftranUpperSolve(rhs, expected_density, clocks);
}

void HFactor::ftranUpperEtas(HVector& rhs) const {
    ftranRowEtas(rhs);
    dropTinyOf(rhs);
    packIfAsked(rhs);
}

void HFactor::ftranUpperSolve(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    const double current = rhs.count * reciprocal_num_row;
    if (usePlainLoop(rhs, reciprocal_num_row, expected_density, kHyperFtranU)) {
        const int slot = current < 0.1 ? FactorFtranUpperSps2 : current < 0.5 ? FactorFtranUpperSps1
                                                                               : FactorFtranUpperSps0;
        ClockScope sub(clocks, slot);
        plainUpper(rhs, upper_start.data(), upper_end.data(), upper_index.data(), upper_value.data(), true);
    } else {
        const int slot = current < 5e-6   ? FactorFtranUpperHyper5
                         : current < 1e-5 ? FactorFtranUpperHyper4
                         : current < 1e-4 ? FactorFtranUpperHyper3
                         : current < 1e-3 ? FactorFtranUpperHyper2
                         : current < 0.01 ? FactorFtranUpperHyper1
                                          : FactorFtranUpperHyper0;
        ClockScope sub(clocks, slot);
        hyperSparseSolve(rhs, upper_position_of_row.data(), upper_pivot_row.data(), upper_pivot_value.data(),
                         upper_start.data(), upper_end.data(), upper_index.data(), upper_value.data());
    }
}

void HFactor::btranUpper(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorBtranUpper);
    if (usePlainLoop(rhs, reciprocal_num_row, expected_density, kHyperBtranU)) {
        ClockScope sub(clocks, FactorBtranUpperSps);
        plainUpper(rhs, upper_row_start.data(), upper_row_end.data(), upper_row_index.data(),
                   upper_row_value.data(), false);
    } else {
        ClockScope sub(clocks, FactorBtranUpperHyper);
        hyperSparseSolve(rhs, upper_position_of_row.data(), upper_pivot_row.data(), upper_pivot_value.data(),
                         upper_row_start.data(), upper_row_end.data(), upper_row_index.data(),
                         upper_row_value.data());
    }
    ClockScope sub(clocks, FactorBtranUpperFT);
    dropTinyOf(rhs);
    packIfAsked(rhs);
    btranRowEtas(rhs);
    dropTinyOf(rhs);
}

namespace {

void reIndexAfterSolve(HVector& rhs, bool was_sparse) {
    if (was_sparse && (rhs.count < 0 || rhs.count > 0.1 * rhs.size)) rhs.reIndex();
}
}  // namespace

void HFactor::ftran(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorFtran);
    const bool was_sparse = rhs.count >= 0;
    ftranLower(rhs, expected_density, clocks);
    ftranUpper(rhs, expected_density, clocks);
    reIndexAfterSolve(rhs, was_sparse);
}

void HFactor::ftranPair(HVector& a, double density_a, HVector& b, double density_b, bool b_in_row_order) const {
    const bool was_sparse_a = a.count >= 0;
    const bool was_sparse_b = b.count >= 0;
    if (usePlainLoop(a, reciprocal_num_row, density_a, kHyperFtranL) &&
        usePlainLoop(b, reciprocal_num_row, density_b, kHyperFtranL)) {
            plainLowerPair(a, b, num_row, lower_empty_prefix, lower_position_of_row.data(), lower_pivot_row.data(),
                           lower_start.data(), lower_index.data(), lower_value.data());
    } else {
        ftranLower(a, density_a);
        ftranLower(b, density_b);
    }
    ftranRowEtasPair(a, b);
    for (HVector* rhs : {&a, &b}) {
        dropTinyOf(*rhs);
        packIfAsked(*rhs);
    }
    bool b_plain = false;
    bool b_listed_zero = false;
    if (usePlainLoop(a, reciprocal_num_row, density_a, kHyperFtranU) &&
        usePlainLoop(b, reciprocal_num_row, density_b, kHyperFtranU)) {
        b_listed_zero = plainUpperPair(a, b);
        b_plain = true;
    } else {
        ftranUpperSolve(a, density_a, nullptr);
        ftranUpperSolve(b, density_b, nullptr);
    }
    reIndexAfterSolve(a, was_sparse_a);
    // The plain U loop visits every row (each has one active position) and
    // lists each whose value it leaves nonzero, so its list holds exactly the
    // positions the re-index would list, in another order, unless a division
    // by an infinite pivot left a listed zero. A caller that never reads b's
    // order is spared the scan over all positions.
    if (!b_in_row_order && b_plain && !b_listed_zero) return;
    reIndexAfterSolve(b, was_sparse_b);
}

void HFactor::btran(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    ClockScope clock(clocks, FactorBtran);
    const bool was_sparse = rhs.count >= 0;
    btranUpper(rhs, expected_density, clocks);
    btranLower(rhs, expected_density, clocks);
    reIndexAfterSolve(rhs, was_sparse);
}
