#pragma once
// Commander at-most-one: groups of k under one commander variable, level by level.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class commander_encoding : public Encoder {
public:
    explicit commander_encoding(std::shared_ptr<PBConfigClass> cfg);
    PB_ENCODER_OVERRIDES

private:
    void encode_levels(bool exactly_one, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::int32_t k_;                          // group size, copied at construction
    std::vector<std::int32_t> group_;         // members of the group being closed
    std::vector<std::int32_t> next_level_;    // commander literals of the next level
    std::vector<std::int32_t> current_level_; // literals of the level being grouped
};
