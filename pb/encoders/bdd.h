#pragma once
// Decision diagram over the terms (largest weight first); each open node gets
// a variable implying its function, and the root is asserted.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "pb/encoder.h"

class BDD_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

    // Builds the diagram; a counting run (real = false) stops once more than `budget`
    // node clauses were added and reports it through aborted().
    void build(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars, bool real,
               std::int64_t budget);
    bool aborted() const { return aborted_; }

private:
    struct Frame {
        std::int64_t remaining = -1;  // weight of the undecided terms
        std::int64_t sum = -1;        // weight of the true terms decided so far
        std::int32_t result = 0;      // node literal, 0 = not computed
        std::int32_t false_result = 0;
        std::int32_t true_result = 0;
        std::int32_t phase = 0;       // 0 fresh, 1 true child done, 2 both children done
    };

    // Literal of a decided node at (depth, sum, remaining), or 0 when it must be expanded.
    std::int32_t evaluate(std::size_t depth, std::int64_t sum, std::int64_t remaining) const;
    std::int32_t combine(std::size_t depth, std::int64_t sum, std::int32_t hi, std::int32_t lo);
    std::int32_t build_recursive(std::size_t depth, std::int64_t sum, std::int64_t remaining);
    std::int32_t build_iterative(bool real);
    void node_clause(std::initializer_list<std::int32_t> lits);

    bool aborted_ = false;                                        // budget exceeded in a counting run
    std::vector<Frame> frames_;                                   // one per depth 0..n
    std::map<std::pair<std::int32_t, std::int64_t>, std::int32_t> result_cache_;  // (term literal, sum) -> node
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> node_table_;  // (x, hi, lo) -> node
    std::int64_t bound_ = 0;                                      // leq + 1
    std::int64_t lower_ = 0;                                      // geq for BOTH, else 0
    bool both_ = false;                                           // comparator BOTH
    std::int32_t true_lit_ = 0;                                   // variable fixed true for this build
    std::vector<PBL::WeightedLit> terms_;                         // terms by descending weight
    std::int64_t budget_ = 0;                                     // node clauses still allowed
    ClauseDatabase* db_ = nullptr;                                // database of the current build
    AuxVarManager* aux_ = nullptr;                                // allocator of the current build
};
