#pragma once
// Stable least-significant-digit radix sort on 64-bit keys, 8-bit digits;
// digits equal in every element are skipped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cdst {

// Sorts v by ascending key(element), keeping the order of equal keys.
// tmp is scratch storage (kept by the caller to avoid allocation).
template <typename T, typename KeyFn>
void radix_sort_by_key(std::vector<T>& v, std::vector<T>& tmp, KeyFn key) {
    const std::size_t n = v.size();
    if (n < 2) return;
    std::uint64_t lo_and = ~std::uint64_t(0), hi_or = 0;
    for (const T& x : v) {
        const std::uint64_t k = key(x);
        lo_and &= k;
        hi_or |= k;
    }
    const std::uint64_t varying = lo_and ^ hi_or;  // bits that differ somewhere
    tmp.resize(n);
    std::vector<T>* src = &v;
    std::vector<T>* dst = &tmp;
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xFF) == 0) continue;
        std::size_t count[257] = {0};
        for (const T& x : *src) count[((key(x) >> shift) & 0xFF) + 1]++;
        for (int b = 0; b < 256; b++) count[b + 1] += count[b];
        for (const T& x : *src) (*dst)[count[(key(x) >> shift) & 0xFF]++] = x;
        std::swap(src, dst);
    }
    if (src != &v) v.swap(tmp);
}

// Sorts distinct keys ascending: by radix sort when `radix`, else by a
// comparison sort (the same order, the keys being distinct). tmp is scratch
// storage.
inline void sort_distinct_keys(std::vector<std::uint64_t>& v, std::vector<std::uint64_t>& tmp, bool radix) {
    if (radix) radix_sort_by_key(v, tmp, [](std::uint64_t x) { return x; });
    else std::sort(v.begin(), v.end());
}

}  // namespace cdst
