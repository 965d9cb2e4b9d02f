#pragma once
// Pairwise at-most-one: (not x_i or not x_j) for all i < j.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class Naive_amo_encoder : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
};
