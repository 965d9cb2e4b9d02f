#pragma once
// Whole soft weights kept as doubles, the weighted storage's weight type.
#include <cmath>
#include <cstdint>
#include <limits>

namespace zk {

// The value the double of a weight holds; the weight must be at most 2^63 - 1
// (its double is then at most 2^63, which an unsigned 64-bit value holds).
// A weight that differs from it would be stored rounded.
inline std::uint64_t weight_as_stored(std::uint64_t weight) {
    return static_cast<std::uint64_t>(static_cast<double>(weight));
}

// The least double not below a whole limit: every weight below the limit
// stays below it (2^53 + 1 would become 2^53 and make the weight 2^53 hard).
inline double least_double_not_below(std::uint64_t limit) {
    const double d = static_cast<double>(limit);
    if (d < 9223372036854775808.0 && static_cast<std::uint64_t>(d) < limit)
        return std::nextafter(d, std::numeric_limits<double>::infinity());
    return d;
}

}  // namespace zk
