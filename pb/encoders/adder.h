#pragma once
// Binary adder network over the weight bits, compared with the bound's digits.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

class AdderEncoding : public Encoder {
public:
    class AdderIncData : public IncrementalData {
    public:
        std::vector<std::int32_t> tmp;      // scratch 0/1 digits
        std::vector<std::int32_t> outputs;  // sum bits, least significant first; 0 = constant false

        explicit AdderIncData(std::vector<std::int32_t> outs) : outputs(std::move(outs)) {}
        PB_INCREMENTAL_DATA_OVERRIDES
    };

    explicit AdderEncoding(std::shared_ptr<PBConfigClass> cfg) : Encoder(std::move(cfg)) {}

    PB_INCREMENTAL_ENCODER_OVERRIDES

    // Clauses forcing the number X to be at most the number K (both least significant first).
    static void lex_leq_clauses(const std::vector<std::int32_t>& X, const std::vector<std::int32_t>& K,
                                ClauseDatabase& db);
    // The m binary digits of v, least significant first.
    static void number_to_bits(std::vector<std::int32_t>& bits, std::int64_t v, std::size_t m);

private:
    std::int32_t half_adder_sum(std::int32_t a, std::int32_t b);
    std::int32_t half_adder_carry(std::int32_t a, std::int32_t b);
    std::int32_t full_adder_carry(std::int32_t a, std::int32_t b, std::int32_t c);
    void full_adder_extra(std::int32_t c, std::int32_t s, std::int32_t x, std::int32_t y, std::int32_t z);
    void adder_tree(std::vector<std::vector<std::int32_t>>& buckets, std::vector<std::int32_t>& outputs);

    bool incremental_mode_ = false;           // set while encode_inc runs
    std::vector<std::int32_t> outputs_;       // sum bits of the current call
    std::vector<std::int32_t> digits_;        // bound digits scratch
    std::vector<std::int32_t> clause_;        // clause scratch
    ClauseDatabase* db_ = nullptr;            // database of the current call
    AuxVarManager* aux_ = nullptr;            // allocator of the current call
};
