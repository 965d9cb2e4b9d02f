#pragma once
// At-most-k (optionally at-least-g) through the cardinality networks.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class CardEncoding : public Encoder {
public:
    class CardIncData : public IncrementalData {
    public:
        std::vector<std::int32_t> outputs;  // sorter outputs y_1..y_m, y_i = "at least i true"
        bool bidirectional;                 // outputs also force inputs (needed for lower bounds)

        CardIncData(std::vector<std::int32_t> outs, bool both_directions)
            : outputs(std::move(outs)), bidirectional(both_directions) {}
        PB_INCREMENTAL_DATA_OVERRIDES
    };

    using Encoder::Encoder;
    PB_INCREMENTAL_ENCODER_OVERRIDES
};
