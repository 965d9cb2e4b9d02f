#pragma once
// Bimander at-most-one: pairwise inside m groups, groups distinguished by binary codes.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class Bimander_amo_encoding : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    std::int64_t group_count(std::int64_t n) const;  // m, or 0 when the configuration is out of range
    std::vector<std::int32_t> literals_;             // term literals of the current call
    std::vector<std::vector<std::int32_t>> groups_;  // m groups of literals
    std::vector<std::int32_t> bits_;                 // bit variables
    std::int32_t b_ = 0;                             // bit count
    std::int32_t P_ = 0;                             // code count
    std::int32_t D_ = 0;                             // double-coded span
    std::int32_t m_ = 0;                             // group count
};
