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
        void encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars,
                            std::vector<std::int32_t> conditionals) override;
        void encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars,
                            std::vector<std::int32_t> conditionals) override;
    };

    using Encoder::Encoder;
    void encode_inc(const std::shared_ptr<IncSimplePBConstraint>& constraint, ClauseDatabase& db,
                    AuxVarManager& aux_vars) override;
    void encode(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses_inc(const SimplePBConstraint& constraint) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& constraint) override;
};
