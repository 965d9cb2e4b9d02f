#pragma once
// Binary merge: literals in one bucket per set weight bit, each bucket sorted
// into unary outputs and merged with every second output of the bit below;
// at bit i the count may not reach J / 2^i (J the bound raised to a multiple of
// the top bit value, the difference added as constant-true inputs).
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class BinaryMerge : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

private:
    struct Core {
        const std::vector<PBL::WeightedLit>* terms;      // terms of the (reduced) constraint
        std::int64_t k;                                  // bound
        std::int64_t largest;                            // largest weight considered
        const std::vector<std::int32_t>* conditionals;   // conditionals of the full constraint
    };
    void encode_core(const Core& c, ClauseDatabase& db, AuxVarManager& aux_vars, std::int32_t extra);
    void totalizer_sort(const std::vector<std::int32_t>& in, std::vector<std::int32_t>& out, ClauseDatabase& db,
                        AuxVarManager& aux_vars);
    void totalizer_merge(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
                         std::vector<std::int32_t>& out, ClauseDatabase& db, AuxVarManager& aux_vars);
    void add_conditional_clause(ClauseDatabase& db, const std::vector<std::int32_t>& conds,
                                std::initializer_list<std::int32_t> lits, std::int32_t extra);

    std::int32_t true_var = 0;  // variable the latest encode_core fixed true
};
