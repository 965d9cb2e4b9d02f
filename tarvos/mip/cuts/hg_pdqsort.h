#pragma once
// Pattern-defeating quicksort: the one unstable sort of the MIP code.
//
// Ranges below 24 elements are insertion-sorted. The pivot is the median
// of three (first, middle, last) and, above 128 elements, the ninther
// (median of the medians of three triples). After a partition that moved
// no element, a bounded insertion sort (at most 8 element moves in total)
// is tried on both sides and finishes them when it succeeds. Unbalanced
// partitions (a side smaller than 1/8 of the range) shuffle a few elements
// and count down a budget of log2(n) such partitions; when it is exhausted
// the range is heap-sorted. The order of elements the comparator calls
// equal is unspecified: callers give comparators that order totally where
// the order matters.
//
// pdqsort(first, last, less) sorts [first, last) by the strict weak order
// less; pdqsort(first, last) uses operator<.
#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>

namespace hg_pdq {

inline constexpr std::ptrdiff_t kInsertionSortThreshold = 24;
inline constexpr std::ptrdiff_t kNintherThreshold = 128;
inline constexpr std::ptrdiff_t kPartialInsertionSortLimit = 8;

template <class Iter, class Compare>
inline void insertionSort(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    if (begin == end) return;
    for (Iter cur = begin + 1; cur != end; ++cur) {
        Iter sift = cur;
        Iter sift_1 = cur - 1;
        if (comp(*sift, *sift_1)) {
            T tmp = std::move(*sift);
            do {
                *sift-- = std::move(*sift_1);
            } while (sift != begin && comp(tmp, *--sift_1));
            *sift = std::move(tmp);
        }
    }
}

// Insertion sort of [begin, end) where *(begin - 1) is no greater than any
// element of the range, so the inner loop needs no bound test.
template <class Iter, class Compare>
inline void unguardedInsertionSort(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    if (begin == end) return;
    for (Iter cur = begin + 1; cur != end; ++cur) {
        Iter sift = cur;
        Iter sift_1 = cur - 1;
        if (comp(*sift, *sift_1)) {
            T tmp = std::move(*sift);
            do {
                *sift-- = std::move(*sift_1);
            } while (comp(tmp, *--sift_1));
            *sift = std::move(tmp);
        }
    }
}

// Insertion sort that gives up after kPartialInsertionSortLimit element
// moves; true when the range ended sorted.
template <class Iter, class Compare>
inline bool partialInsertionSort(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    if (begin == end) return true;
    std::ptrdiff_t limit = 0;
    for (Iter cur = begin + 1; cur != end; ++cur) {
        Iter sift = cur;
        Iter sift_1 = cur - 1;
        if (comp(*sift, *sift_1)) {
            T tmp = std::move(*sift);
            do {
                *sift-- = std::move(*sift_1);
            } while (sift != begin && comp(tmp, *--sift_1));
            *sift = std::move(tmp);
            limit += cur - sift;
        }
        if (limit > kPartialInsertionSortLimit) return false;
    }
    return true;
}

template <class Iter, class Compare>
inline void sort2(Iter a, Iter b, Compare& comp) {
    if (comp(*b, *a)) std::iter_swap(a, b);
}

// Leaves the median of *a, *b, *c in *b.
template <class Iter, class Compare>
inline void sort3(Iter a, Iter b, Iter c, Compare& comp) {
    sort2(a, b, comp);
    sort2(b, c, comp);
    sort2(a, b, comp);
}

template <class Iter, class Compare>
inline void heapSort(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    const std::ptrdiff_t n = end - begin;
    auto siftDown = [&](std::ptrdiff_t hole, std::ptrdiff_t len) {
        T tmp = std::move(begin[hole]);
        for (;;) {
            std::ptrdiff_t child = 2 * hole + 1;
            if (child >= len) break;
            if (child + 1 < len && comp(begin[child], begin[child + 1])) ++child;
            if (!comp(tmp, begin[child])) break;
            begin[hole] = std::move(begin[child]);
            hole = child;
        }
        begin[hole] = std::move(tmp);
    };
    for (std::ptrdiff_t i = n / 2 - 1; i >= 0; --i) siftDown(i, n);
    for (std::ptrdiff_t len = n - 1; len > 0; --len) {
        std::swap(begin[0], begin[len]);
        siftDown(0, len);
    }
}

// Partitions [begin, end) around the pivot *begin: elements less than the
// pivot go left, the others right. Returns the pivot's final place and
// whether the range was already partitioned (no element moved).
template <class Iter, class Compare>
inline std::pair<Iter, bool> partitionRight(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    T pivot(std::move(*begin));
    Iter first = begin;
    Iter last = end;
    // The median-of-three step guarantees an element >= pivot at the end
    // and the pivot itself at the front, so the scans stay in range.
    while (comp(*++first, pivot)) {
    }
    if (first - 1 == begin)
        while (first < last && !comp(*--last, pivot)) {
        }
    else
        while (!comp(*--last, pivot)) {
        }
    const bool already_partitioned = first >= last;
    while (first < last) {
        std::iter_swap(first, last);
        while (comp(*++first, pivot)) {
        }
        while (!comp(*--last, pivot)) {
        }
    }
    Iter pivot_pos = first - 1;
    *begin = std::move(*pivot_pos);
    *pivot_pos = std::move(pivot);
    return {pivot_pos, already_partitioned};
}

// Partitions around *begin with elements equal to the pivot going left;
// used when the pivot equals the element before the range, so that runs
// of equal keys are consumed at once. Returns the pivot's final place.
template <class Iter, class Compare>
inline Iter partitionLeft(Iter begin, Iter end, Compare& comp) {
    using T = typename std::iterator_traits<Iter>::value_type;
    T pivot(std::move(*begin));
    Iter first = begin;
    Iter last = end;
    while (comp(pivot, *--last)) {
    }
    if (last + 1 == end)
        while (first < last && !comp(pivot, *++first)) {
        }
    else
        while (!comp(pivot, *++first)) {
        }
    while (first < last) {
        std::iter_swap(first, last);
        while (comp(pivot, *--last)) {
        }
        while (!comp(pivot, *++first)) {
        }
    }
    Iter pivot_pos = last;
    *begin = std::move(*pivot_pos);
    *pivot_pos = std::move(pivot);
    return pivot_pos;
}

template <class Iter, class Compare>
inline void sortLoop(Iter begin, Iter end, Compare& comp, int bad_allowed, bool leftmost) {
    for (;;) {
        const std::ptrdiff_t size = end - begin;
        if (size < kInsertionSortThreshold) {
            if (leftmost)
                insertionSort(begin, end, comp);
            else
                unguardedInsertionSort(begin, end, comp);
            return;
        }
        // Pivot to the front: median of three, or the ninther.
        const std::ptrdiff_t s2 = size / 2;
        if (size > kNintherThreshold) {
            sort3(begin, begin + s2, end - 1, comp);
            sort3(begin + 1, begin + (s2 - 1), end - 2, comp);
            sort3(begin + 2, begin + (s2 + 1), end - 3, comp);
            sort3(begin + (s2 - 1), begin + s2, begin + (s2 + 1), comp);
            std::iter_swap(begin, begin + s2);
        } else {
            sort3(begin + s2, begin, end - 1, comp);
        }
        // A pivot equal to the element before the range: everything equal
        // to it goes left and is done.
        if (!leftmost && !comp(*(begin - 1), *begin)) {
            begin = partitionLeft(begin, end, comp) + 1;
            continue;
        }
        std::pair<Iter, bool> part = partitionRight(begin, end, comp);
        Iter pivot_pos = part.first;
        const bool already_partitioned = part.second;
        const std::ptrdiff_t l_size = pivot_pos - begin;
        const std::ptrdiff_t r_size = end - (pivot_pos + 1);
        const bool highly_unbalanced = l_size < size / 8 || r_size < size / 8;
        if (highly_unbalanced) {
            if (--bad_allowed == 0) {
                heapSort(begin, end, comp);
                return;
            }
            // Break patterns that produce bad pivots.
            if (l_size >= kInsertionSortThreshold) {
                std::iter_swap(begin, begin + l_size / 4);
                std::iter_swap(pivot_pos - 1, pivot_pos - l_size / 4);
                if (l_size > kNintherThreshold) {
                    std::iter_swap(begin + 1, begin + (l_size / 4 + 1));
                    std::iter_swap(begin + 2, begin + (l_size / 4 + 2));
                    std::iter_swap(pivot_pos - 2, pivot_pos - (l_size / 4 + 1));
                    std::iter_swap(pivot_pos - 3, pivot_pos - (l_size / 4 + 2));
                }
            }
            if (r_size >= kInsertionSortThreshold) {
                std::iter_swap(pivot_pos + 1, pivot_pos + (1 + r_size / 4));
                std::iter_swap(end - 1, end - r_size / 4);
                if (r_size > kNintherThreshold) {
                    std::iter_swap(pivot_pos + 2, pivot_pos + (2 + r_size / 4));
                    std::iter_swap(pivot_pos + 3, pivot_pos + (3 + r_size / 4));
                    std::iter_swap(end - 2, end - (1 + r_size / 4));
                    std::iter_swap(end - 3, end - (2 + r_size / 4));
                }
            }
        } else if (already_partitioned && partialInsertionSort(begin, pivot_pos, comp) &&
                   partialInsertionSort(pivot_pos + 1, end, comp)) {
            return;
        }
        // Recurse into the left side, loop on the right side.
        sortLoop(begin, pivot_pos, comp, bad_allowed, leftmost);
        begin = pivot_pos + 1;
        leftmost = false;
    }
}

inline int log2Floor(std::ptrdiff_t n) {
    int log = 0;
    while (n >>= 1) ++log;
    return log;
}

}  // namespace hg_pdq

template <class Iter, class Compare>
inline void pdqsort(Iter begin, Iter end, Compare comp) {
    if (end - begin < 2) return;
    hg_pdq::sortLoop(begin, end, comp, hg_pdq::log2Floor(end - begin), true);
}

template <class Iter>
inline void pdqsort(Iter begin, Iter end) {
    pdqsort(begin, end, std::less<typename std::iterator_traits<Iter>::value_type>());
}
