#pragma once
// Values of the range counters of one constraint iteration: counter name ->
// value. Names are fixed 120-character texts hashed with 64-bit FNV-1a.
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "framework/text/static_string.h"

namespace zk::enc {

struct static_name_hash {
    std::size_t operator()(const static_string_t<120>& s) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (std::uint32_t i = 0; i < s.length; ++i) {
            h ^= static_cast<unsigned char>(s.text[i]);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

struct static_name_equal {
    bool operator()(const static_string_t<120>& a, const static_string_t<120>& b) const noexcept {
        return std::strcmp(a.text, b.text) == 0;
    }
};

using counter_values = std::unordered_map<static_string_t<120>, int, static_name_hash, static_name_equal>;

}  // namespace zk::enc
