#pragma once
// Texts of weights and of the build tool.
#include <concepts>
#include <cstdint>

#include "framework/text/static_string.h"

namespace zk {

using weight_text_t = static_string_t<27>;

// 2^63-1 "hard_weight", 2^64-1 "weight_max", otherwise the value as a signed
// 64-bit number.
weight_text_t weight_to_string_u64(std::uint64_t weight);

// 2^63 "hard_weight", 2^64 "weight_max", a fractional value "%f", otherwise
// its integer.
weight_text_t weight_to_string(double weight);

template <std::integral T>
weight_text_t weight_to_string(T weight) {
    return weight_to_string_u64(static_cast<std::uint64_t>(weight));
}

// Compiler name and "major.minor.build (language level)"; fills the three numbers.
const char* get_compiler_version(int& major, int& minor, int& build);

}  // namespace zk
