#pragma once
// Hash multipliers and bucket folding shared by the proof observers' clause
// tables (tables hold 0 or a power of two of buckets, keyed by clause id).
#include <cstdint>
#include <random>

namespace cdst {

// Four odd multipliers in 1..2^31-1 drawn from MT19937 seeded with 42.
inline void draw_proof_nonces(std::uint64_t (&nonces)[4]) {
    std::mt19937 gen(42);
    for (auto& n : nonces) {
        std::uint64_t p = std::uint64_t(gen()) * 2147483647u;
        while (std::uint32_t(p) < 2) p = std::uint64_t(gen()) * 2147483647u;
        n = (p >> 32) + 1;
        if (!(n & 1)) n++;
    }
}

// Bucket of hash h in a table of n buckets (n a power of two, n > 0).
inline std::uint64_t fold_bucket(std::uint64_t h, std::uint64_t n) {
    if (n < (std::uint64_t(1) << 32)) {
        h ^= h >> 32;
        for (unsigned s = 16; s >= 1; s /= 2)
            if ((std::uint64_t(1) << s) > n) h ^= h >> s;
    }
    return h & (n - 1);
}

// Literal l to table index 2·(|l|−1) + (1 if l < 0).
inline std::uint64_t proof_lit_index(int l) {
    return l < 0 ? 2 * (std::uint64_t(-std::int64_t(l)) - 1) + 1 : 2 * (std::uint64_t(l) - 1);
}

}  // namespace cdst
