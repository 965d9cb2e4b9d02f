#pragma once
// Normalisation and classification of a constraint before any encoder sees it.
//
// Post of pre_encode: terms have positive weights, each at most leq, merged per
// variable and sorted by descending weight; comparator LEQ or BOTH; trivial,
// infeasible and single-clause cases are settled by clauses of their own (type DONTCARE).
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/clause_database.h"
#include "pb/inc_pb_constraint.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"

class PreEncoder {
public:
    PreEncoder(std::shared_ptr<PBConfigClass> cfg, statistic* stats);
    PreEncoder(const PreEncoder&) = delete;
    PreEncoder& operator=(const PreEncoder&) = delete;
    virtual ~PreEncoder();

    SimplePBConstraint pre_encode(const PBL::PBConstraint& constraint, ClauseDatabase& db);
    // Null (and the constraint left without a part) when the constraint was refused.
    std::shared_ptr<IncSimplePBConstraint> pre_encode_inc(IncPBConstraint& constraint, ClauseDatabase& db);
    // True when the last call refused the constraint because its merged weights sum beyond
    // 2^63 - 1 (an incremental one also when its offset leaves 64 bits);
    // nothing was written to the database then.
    bool overflow_detected() const { return overflow_; }

private:
    bool normalize(const std::vector<PBL::WeightedLit>& in_terms, PBL::Comparator comp, std::int64_t in_leq,
                   std::int64_t in_geq, ClauseDatabase& db, bool offset_kept);
    void remove_term(std::size_t pos);
    void detect_trivial(ClauseDatabase& db);
    void add_unit(ClauseDatabase& db, std::int32_t lit);
    void mark_overflow();
    void classify_and_sort();

    std::int64_t current_weight_ = 0;        // scratch weight
    std::vector<PBL::WeightedLit> terms_;    // constraint being normalised; first count_ entries live
    std::vector<std::int32_t> clause_buffer_;  // clause under construction
    std::int64_t max_weight_ = 0;            // largest remaining weight
    std::int64_t sum_ = 0;                   // sum of the remaining weights
    std::int64_t offset_ = 0;                // constant moved to the bounds
    bool offset_fits_ = true;                // the offset is a 64-bit number (else offset_ is 0)
    std::vector<__int128> weights_;          // scratch: the weights during normalisation
    PBTYPE type_ = PB;                       // classification
    bool all_ones_ = false;                  // every remaining weight is 1
    std::int64_t count_ = 0;                 // remaining terms
    std::int64_t leq_ = 0;                   // upper bound
    std::int64_t geq_ = 0;                   // lower bound
    bool lower_fails_ = false;               // a lower bound above the sum of all weights
    PBL::Comparator comparator_ = PBL::LEQ;
    std::shared_ptr<PBConfigClass> config_;
    statistic* stats_;                       // counters; owned when owns_stats_
    bool owns_stats_ = false;
    bool overflow_ = false;                  // 64-bit overflow met by the last call
};
