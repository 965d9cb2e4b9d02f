#pragma once
// Operations of the sparse double-double accumulator used by the cut code:
// pruning by a predicate on (position, value) and the clearing rule that
// resets only the listed entries while they are fewer than 3/10 of the
// dimension. The accumulator itself is the engine's HgSparseQuadSum.
#include <algorithm>
#include <utility>

#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_sparse_matrix.h"

// A term c*x of magnitude |c| <= drop on a column with bounds [lb, ub]
// may be left out of a row without relaxing its right-hand side only
// when it moves the row by at most drop at every point of the bounds:
// a tiny coefficient on a column with a huge range (a column scaled up
// by presolve) is no negligible term. A term on a column without a finite
// bound is judged by its coefficient alone.
inline bool hgNegligibleTerm(double c, double lb, double ub, double drop) {
    const double a = c < 0 ? -c : c;
    if (a > drop) return false;
    double range = 0;
    if (lb > -kHgInf) range = lb < 0 ? -lb : lb;
    if (ub < kHgInf) range = std::max(range, ub < 0 ? -ub : ub);
    return a * range <= drop;
}

// The same test when the row's sense is known: leaving out c*x from
// sum + c*x <= rhs costs at most c*lb (c > 0) or c*ub (c < 0) below zero.
// Without that bound the cost has no limit: a term 6.8e-10 x of a cut's
// slack substitution, left out on an integer column unbounded below, made
// the cut 0.26 y <= -0.068 (x = -1e8 at the optimum pays the 0.068), and a
// feasible MIP was answered Infeasible.
inline bool hgNegligibleTermOfRow(double c, double lb, double ub, double drop) {
    const double a = c < 0 ? -c : c;
    if (a > drop) return false;
    const double bound = c > 0 ? lb : ub;
    if (bound == kHgInf || bound == -kHgInf) return false;
    return -c * bound <= drop;
}

// Walks the listed positions from the last to the first; an entry for
// which pred(position, value) holds is reset to (0, 0) and its position is
// swapped behind the kept ones; the list is cut to the kept count.
template <class Pred>
inline void hgQuadSumPrune(HgSparseQuadSum& sum, Pred&& pred) {
    int kept = static_cast<int>(sum.nonzero_index.size());
    for (int i = kept - 1; i >= 0; --i) {
        const int pos = sum.nonzero_index[i];
        const HgDoubleDouble& v = sum.values[pos];
        if (pred(pos, v.lo + v.hi)) {
            sum.values[pos] = HgDoubleDouble(0.0, 0.0);
            --kept;
            std::swap(sum.nonzero_index[i], sum.nonzero_index[kept]);
        }
    }
    sum.nonzero_index.resize(kept);
}

// Empties the accumulator: entry by entry when 10 x listed < 3 x dimension,
// else by resetting the whole array.
inline void hgQuadSumClear(HgSparseQuadSum& sum) {
    const std::size_t dim = sum.values.size();
    if (10 * sum.nonzero_index.size() < 3 * dim) {
        for (int pos : sum.nonzero_index) sum.values[pos] = HgDoubleDouble(0.0, 0.0);
    } else {
        std::fill(sum.values.begin(), sum.values.end(), HgDoubleDouble(0.0, 0.0));
    }
    sum.nonzero_index.clear();
}

// Adds scale x value[k] at position index[k] for k < length, in that order.
// A row's positions scatter over the accumulator, so the entry of a
// position a few steps ahead is fetched while the current one is added.
inline void hgQuadSumAddRow(HgSparseQuadSum& sum, const int* index, const double* value, int length, double scale) {
    constexpr int kAhead = 8;
    HgDoubleDouble* values = sum.values.data();
    for (int k = 0; k < length && k < kAhead; ++k) __builtin_prefetch(values + index[k]);
    for (int k = 0; k < length; ++k) {
        if (k + kAhead < length) __builtin_prefetch(values + index[k + kAhead]);
        sum.add(index[k], scale * value[k]);
    }
}
