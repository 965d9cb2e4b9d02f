#pragma once
// Decision diagram over the terms (largest weight first); each open node gets
// a variable implying its function, and the root is asserted.
#include <cstdint>
#include <memory>
#include <vector>

#include "pb/encoder.h"
#include "pb/encoders/flat_hash.h"

class BDD_Encoder : public Encoder {
public:
    using Encoder::Encoder;
    PB_ENCODER_OVERRIDES

    // Builds the diagram; a counting run (real = false) stops once more than `budget`
    // node clauses were added, or more than work_limit(budget) nodes were visited, and
    // reports it through aborted().
    void build(const SimplePBConstraint& constraint, ClauseDatabase& db, AuxVarManager& aux_vars, bool real,
               std::int64_t budget);
    bool aborted() const { return aborted_; }
    // Nodes the last build visited.
    std::int64_t visited() const { return visits_; }
    // Node visits a counting run with this clause budget may make: a node costs at most
    // three visits (itself and its two resumptions), so any diagram whose clauses fit the
    // budget is counted to the end, and the run's time stays proportional to the budget.
    static std::int64_t work_limit(std::int64_t budget) { return 4 * budget + 1024; }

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
    struct SumKey {
        std::int32_t lit;
        std::int64_t sum;
        bool operator==(const SumKey& o) const { return lit == o.lit && sum == o.sum; }
    };
    struct SumKeyHash {
        std::size_t operator()(const SumKey& k) const {
            return PBL::mix64(static_cast<std::uint64_t>(k.sum) * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint32_t>(k.lit));
        }
    };
    struct NodeKey {
        std::int32_t x, hi, lo;
        bool operator==(const NodeKey& o) const { return x == o.x && hi == o.hi && lo == o.lo; }
    };
    struct NodeKeyHash {
        std::size_t operator()(const NodeKey& k) const {
            return PBL::mix64((static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.x)) << 32 ^
                               static_cast<std::uint32_t>(k.hi)) * 0x9e3779b97f4a7c15ULL ^
                              static_cast<std::uint32_t>(k.lo));
        }
    };

    PBL::FlatHashMap<SumKey, SumKeyHash> result_cache_;  // (term literal, sum) -> node
    PBL::FlatHashMap<NodeKey, NodeKeyHash> node_table_;  // (x, hi, lo) -> node
    std::int64_t bound_ = 0;                                      // leq + 1
    std::int64_t lower_ = 0;                                      // geq for BOTH, else 0
    bool both_ = false;                                           // comparator BOTH
    std::int32_t true_lit_ = 0;                                   // variable fixed true for this build
    std::vector<PBL::WeightedLit> terms_;                         // terms by descending weight
    std::int64_t budget_ = 0;                                     // node clauses still allowed
    std::int64_t work_ = 0;                                       // node visits still allowed (counting runs)
    std::int64_t visits_ = 0;                                     // node visits of the current build
    ClauseDatabase* db_ = nullptr;                                // database of the current build
    AuxVarManager* aux_ = nullptr;                                // allocator of the current build
};
