#pragma once
// Sequential weight counter: s(i, j) = "the weighted sum of the first i terms is at least j".
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class SWC_Encoder : public Encoder {
public:
    class SWCIncData : public IncrementalData {
    public:
        std::vector<std::int32_t> outputs;  // outputs[j-1] = s(n, j)

        explicit SWCIncData(std::vector<std::int32_t> outs) : outputs(std::move(outs)) {}
        PB_INCREMENTAL_DATA_OVERRIDES
    };

    using Encoder::Encoder;
    PB_INCREMENTAL_ENCODER_OVERRIDES

private:
    void encode_counter(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars, bool both_directions);
    std::vector<std::int32_t> outputs_;  // last counter row, filled during encode_inc
    bool incremental_mode_ = false;      // set while encode_inc runs
};
