#pragma once
// k-product at-most-one: literals placed on a k-dimensional grid, one at-most-one per dimension.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class k_Product : public Encoder {
public:
    explicit k_Product(std::shared_ptr<PBConfigClass> cfg);
    PB_ENCODER_OVERRIDES

private:
    void encode_product(const std::vector<std::int32_t>& lits, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::int32_t minimum_lit_count_;      // below it the product is pairwise, copied at construction
    std::int32_t k_;                      // dimensions, copied at construction
    std::vector<std::int32_t> literals_;  // term literals of the current call
};
