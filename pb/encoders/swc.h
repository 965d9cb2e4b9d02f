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

private:
    void encode_counter(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars, bool both_directions);
    std::vector<std::int32_t> outputs_;  // last counter row, filled during encode_inc
    bool incremental_mode_ = false;      // set while encode_inc runs
};
