#pragma once
// The at-most-one family: pairwise, nested, commander, binary, k-product,
// sequential (BDD chain) and bimander encodings of  sum x_i <= 1.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"

// (not x_i or not x_j) for all i < j.
void pairwise_amo(const std::vector<std::int32_t>& literals, ClauseDatabase& db);

class Naive_amo_encoder : public Encoder {
public:
    using Encoder::Encoder;
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
};

class AMO_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    void encode_nested(std::vector<std::int32_t> lits, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::vector<std::int32_t> literals_;  // term literals of the current call
};

class commander_encoding : public Encoder {
public:
    explicit commander_encoding(std::shared_ptr<PBConfigClass> cfg);
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    void encode_levels(bool exactly_one, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::int32_t k_;                          // group size, copied at construction
    std::vector<std::int32_t> group_;         // members of the group being closed
    std::vector<std::int32_t> next_level_;    // commander literals of the next level
    std::vector<std::int32_t> current_level_; // literals of the level being grouped
};

class Binary_AMO_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
    std::vector<std::int32_t> bits_;      // bit variables B_0 .. B_{b-1}
    std::int32_t b_ = 0;                  // bit count
    std::int32_t P_ = 0;                  // code count 2^b
    std::int32_t D_ = 0;                  // double-coded span 2 (P - n)
};

class k_Product : public Encoder {
public:
    explicit k_Product(std::shared_ptr<PBConfigClass> cfg);
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    void encode_product(const std::vector<std::int32_t>& lits, ClauseDatabase& db, AuxVarManager& aux_vars);
    std::int32_t minimum_lit_count_;      // below it the product is pairwise, copied at construction
    std::int32_t k_;                      // dimensions, copied at construction
    std::vector<std::int32_t> literals_;  // term literals of the current call
};

class BDD_Seq_Amo : public Encoder {
public:
    using Encoder::Encoder;
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    std::vector<std::int32_t> literals_;  // term literals of the current call
    std::vector<std::int32_t> chain_;     // chain variables s_0 .. s_{n-2}
};

class Bimander_amo_encoding : public Encoder {
public:
    using Encoder::Encoder;
    void encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) override;
    std::int64_t estimate_clauses(const SimplePBConstraint& c) override;

private:
    std::int64_t group_count(std::int64_t n) const;  // m, or 0 when the configuration is out of range
    std::vector<std::int32_t> literals_;             // term literals of the current call
    std::vector<std::vector<std::int32_t>> groups_;  // m groups of literals
    std::vector<std::int32_t> bits_;                 // bit variables
    std::int32_t b_ = 0;                             // bit count
    std::int32_t P_ = 0;                             // code count
    std::int32_t D_ = 0;                             // double-coded span
    std::int32_t m_ = 0;                             // group count
};
