#pragma once
// Nested at-most-one: halves joined by one fresh variable, pairwise below five literals.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class AMO_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    void encode_nested(std::vector<std::int32_t> lits, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::vector<std::int32_t> literals_;  // term literals of the current call
};
