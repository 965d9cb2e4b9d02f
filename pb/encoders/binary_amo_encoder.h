#pragma once
// Binary at-most-one: every literal implies a Gray code over ceil(log2 n) bit variables.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class Binary_AMO_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
    std::vector<std::int32_t> bits_;      // bit variables B_0 .. B_{b-1}
    std::int32_t b_ = 0;                  // bit count
    std::int32_t P_ = 0;                  // code count 2^b
    std::int32_t D_ = 0;                  // double-coded span 2 (P - n)
};
