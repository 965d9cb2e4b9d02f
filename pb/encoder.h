#pragma once
// The encoder interface and the incremental state an encoding leaves behind.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"

class IncSimplePBConstraint;

namespace PBL {
// Size (clauses or auxiliary variables) above which an encoding is not built: an explicitly
// chosen encoder whose estimate passes it refuses the constraint, and a candidate of a choice
// by estimate reports it cannot encode it. max_clauses_per_constraint raises it.
constexpr std::int64_t kEncodingSizeLimit = 10000000;
inline std::int64_t encoding_size_limit(const PBConfigClass& cfg) {
    return cfg.max_clauses_per_constraint > kEncodingSizeLimit ? cfg.max_clauses_per_constraint : kEncodingSizeLimit;
}
}  // namespace PBL

// Override lists shared by the encoders and their incremental states.
#define PB_INCREMENTAL_DATA_OVERRIDES                                                     \
    void encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars, \
                        std::vector<std::int32_t> conditionals) override;                \
    void encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars, \
                        std::vector<std::int32_t> conditionals) override;
#define PB_ENCODER_OVERRIDES                                                                        \
    void encode(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) override; \
    std::int64_t estimate_clauses(const SimplePBConstraint& constraint) override;
#define PB_INCREMENTAL_ENCODER_OVERRIDES                                                          \
    void encode_inc(const std::shared_ptr<IncSimplePBConstraint>& constraint, ClauseDatabase& db, \
                    AuxVarManager& aux_vars) override;                                            \
    PB_ENCODER_OVERRIDES                                                                          \
    std::int64_t estimate_clauses_inc(const SimplePBConstraint& constraint) override;

// State kept by an incremental encoding so that tighter bounds can be added later.
class IncrementalData {
public:
    virtual ~IncrementalData() = default;
    // Make the encoded sum at least bound / at most bound, under the given conditionals.
    virtual void encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars,
                                std::vector<std::int32_t> conditionals) = 0;
    virtual void encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars,
                                std::vector<std::int32_t> conditionals) = 0;
};

class Encoder {
public:
    explicit Encoder(std::shared_ptr<PBConfigClass> cfg) : config(std::move(cfg)) {}
    virtual ~Encoder() = default;

    // Pre: constraint in the pre-encoder's normal form (positive weights, each <= leq,
    // descending weights, comparator LEQ or BOTH). Post: the clauses state it under its conditionals.
    virtual void encode_inc(const std::shared_ptr<IncSimplePBConstraint>& constraint, ClauseDatabase& db,
                            AuxVarManager& aux_vars);
    virtual void encode(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars) = 0;
    // Expected clause count; negative when this encoder cannot encode the constraint.
    virtual std::int64_t estimate_clauses_inc(const SimplePBConstraint& constraint);
    virtual std::int64_t estimate_clauses(const SimplePBConstraint& constraint) = 0;

protected:
    std::shared_ptr<PBConfigClass> config;  // shared with the driver
};

class AMOIncrementalData : public IncrementalData {
public:
    std::vector<std::int32_t> literals;  // the constraint's literals in constraint order

    explicit AMOIncrementalData(std::vector<std::int32_t> lits) : literals(std::move(lits)) {}
    PB_INCREMENTAL_DATA_OVERRIDES
};

class IncrementalDontCare : public IncrementalData {
public:
    PB_INCREMENTAL_DATA_OVERRIDES
};
