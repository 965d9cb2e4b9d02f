#pragma once
// Sequential at-most-one: a chain of n - 1 variables, "some literal up to here is true".
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class BDD_Seq_Amo : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
    std::vector<std::int32_t> chain_;     // chain variables s_0 .. s_{n-2}
};
