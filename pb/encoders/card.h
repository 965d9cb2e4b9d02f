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
        std::vector<std::int32_t> inputs;   // the constraint's literals, for a later lower-bound network
        std::vector<std::int32_t> lower_outputs;  // downward sorter over inputs, built at the first lower bound

        CardIncData(std::vector<std::int32_t> outs, bool both_directions, std::vector<std::int32_t> lits)
            : outputs(std::move(outs)), bidirectional(both_directions), inputs(std::move(lits)) {}
        PB_INCREMENTAL_DATA_OVERRIDES
    };

    using Encoder::Encoder;
    PB_INCREMENTAL_ENCODER_OVERRIDES
};
