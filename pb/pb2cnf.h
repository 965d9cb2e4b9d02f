#pragma once
// The encoding driver: pre-encodes a constraint, chooses an encoder by the
// configuration or by the smallest clause estimate, and writes the clauses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/encoders/adder.h"
#include "pb/encoders/amo_encoders.h"
#include "pb/encoders/bdd.h"
#include "pb/encoders/binary_merge.h"
#include "pb/encoders/card.h"
#include "pb/encoders/sorting_networks.h"
#include "pb/encoders/swc.h"
#include "pb/inc_pb_constraint.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"
#include "pb/pre_encoder.h"

// A solver that takes clauses, at-most-k and pseudo-Boolean constraints natively.
class PBSATSolver {
public:
    virtual ~PBSATSolver() = default;
    virtual void add_clause(const std::vector<std::int32_t>& clause) = 0;
    virtual void add_at_most_k(const std::vector<std::int32_t>& literals, std::int32_t k) = 0;
    virtual void add_pb_constraint(const std::vector<std::int32_t>& literals, const std::vector<std::int64_t>& weights,
                                   std::int64_t bound, std::int32_t mode) = 0;
};

class PB2CNF {
public:
    using Clauses = std::vector<std::vector<std::int32_t>>;

    explicit PB2CNF(std::shared_ptr<PBConfigClass> cfg, statistic* stats = nullptr);
    PB2CNF();
    PB2CNF(const PB2CNF&) = delete;
    PB2CNF& operator=(const PB2CNF&) = delete;
    virtual ~PB2CNF();

    // Every entry point reports a constraint it refuses (a literal 0 or -2^31, a first
    // auxiliary variable of 0 or below, weights whose
    // sums leave 64 bits, an explicitly chosen encoder whose size passes the limit of
    // PBL::encoding_size_limit): the reason is logged and nothing of the constraint is written.

    // General path; false when the constraint was refused, or when the manager ran out
    // of variables below 2^31 (the clauses written are then no encoding of it).
    bool encode2(const PBL::PBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars);

    // Fixed forms: `formula` receives the clauses (its old content first); the
    // result is the last auxiliary variable used, 0 on mismatched sizes, -1 when the
    // constraint was refused (formula unchanged).
    std::int32_t encode_leq(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                            std::int64_t leq, Clauses& formula, std::int32_t first_aux_var);
    std::int32_t encode_geq(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                            std::int64_t geq, Clauses& formula, std::int32_t first_aux_var);
    std::int32_t encode_both(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                             std::int64_t leq, std::int64_t geq, Clauses& formula, std::int32_t first_aux_var);
    std::int32_t encode_at_most_k(const std::vector<std::int32_t>& literals, std::int64_t k, Clauses& formula,
                                  std::int32_t first_aux_var);
    std::int32_t encode_at_least_K(const std::vector<std::int32_t>& literals, std::int64_t k, Clauses& formula,
                                   std::int32_t first_aux_var);

    // False when refused or out of variables below 2^31; the constraint then has no part,
    // so tightening it reports an error.
    bool encode_inc_inital(IncPBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars);
    // Native path: cheap parts as clauses, the rest handed to the solver; false when refused
    // or out of variables below 2^31.
    bool encode(const PBL::PBConstraint& constraint, PBSATSolver& solver, AuxVarManager& aux_vars,
                std::int32_t clause_threshold);

    statistic& get_statistic() { return *stats; }
    // Why the last refused constraint was refused (the first error line logged for it);
    // empty before any refusal.
    const std::string& get_last_error() const { return last_error; }

private:
    bool encode_amo(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_amk(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_pb(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_with_binary_merge(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_with_best(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                          const std::vector<Encoder*>& candidates);
    bool encode_classified(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool try_encode_in_clauses(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                               std::int32_t clause_threshold);
    void report_unencoded(const SimplePBConstraint& c);
    // False (the reason logged and kept) for a literal 0 or -2^31, or an auxiliary
    // manager whose next variable is 0 or below.
    bool inputs_valid(const std::vector<PBL::WeightedLit>& terms, const std::vector<std::int32_t>& conditionals,
                      const AuxVarManager& aux_vars);
    void report_refused(const PBL::PBConstraint& c);
    // True (and logged) when the manager ran out of variables below 2^31.
    bool report_exhausted(const AuxVarManager& aux_vars);
    bool encode_inc_first(IncPBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_native(const PBL::PBConstraint& constraint, PBSATSolver& solver, AuxVarManager& aux_vars,
                       std::int32_t clause_threshold);
    // True (and logged) when an explicitly chosen encoding of `size` clauses passes the limit.
    bool refuse_oversized(const char* name, std::int64_t size, const SimplePBConstraint& c);
    // Clauses of the BDD encoding, counted by a trial bounded by the size limit; the largest
    // int64 when the trial gave up.
    std::int64_t bdd_size(const SimplePBConstraint& c);
    std::int32_t encode_fixed(const PBL::PBConstraint& c, Clauses& formula, std::int32_t first_aux_var);
    std::int32_t encode_fixed_checked(const std::vector<std::int64_t>& weights, const std::vector<std::int32_t>& literals,
                                      PBL::Comparator comp, std::int64_t leq, std::int64_t geq, Clauses& formula,
                                      std::int32_t first_aux_var);

    void note_error(const std::string& reason);

    std::string last_error;                         // reason of the last refusal
    std::shared_ptr<PBConfigClass> default_config;  // defaults, the active configuration when none is given
    std::shared_ptr<PBConfigClass> config;          // active configuration, shared with the caller
    VectorClauseDatabase scratch_database;          // trial encodings of the native path
    std::vector<std::int32_t> trial_aux_vars;       // variables handed out during a trial
    statistic* stats;                               // counters; owned when owns_stats
    bool owns_stats;
    PreEncoder pre_encoder;
    BDD_Encoder bdd_encoder;
    AdderEncoding adder_encoder;
    AMO_Encoder amo_encoder;
    Binary_AMO_Encoder binary_amo_encoder;
    k_Product k_product_encoder;
    commander_encoding commander_encoder;
    Naive_amo_encoder naive_amo_encoder;
    Bimander_amo_encoding bimander_amo_encoder;
    BDD_Seq_Amo bdd_seq_amo_encoder;
    CardEncoding card_encoder;
    SortingNetworks sorting_networks_encoder;
    BinaryMerge binary_merge_encoder;
    SWC_Encoder swc_encoder;
};
