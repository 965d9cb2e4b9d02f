#pragma once
// One weighted clause and the literal order used by prefatory-value sets.
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zk {

// 2^63: the weight that marks a clause hard.
inline constexpr double hard_weight = 9223372036854775808.0;
// 2^64: the largest weight; also "no top weight given".
inline constexpr double max_weight = 18446744073709551616.0;

struct soft_clause {
    double weight = 0.0;               // > 0 once accepted by a storage
    std::vector<std::int32_t> lits;    // literals, no closing 0

    soft_clause() = default;
    soft_clause(std::vector<std::int32_t> l, double w) : weight(w), lits(std::move(l)) {}
};

// Orders literals by absolute value (a set keyed by it holds one literal per variable).
struct abs_less {
    bool operator()(std::int32_t a, std::int32_t b) const {
        return std::llabs(static_cast<long long>(a)) < std::llabs(static_cast<long long>(b));
    }
};

}  // namespace zk
