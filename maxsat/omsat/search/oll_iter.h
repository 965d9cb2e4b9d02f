#pragma once
// Iterative OLL: soft clauses are represented by their first literal; a core
// lowers the weight of each member by the core's weight at once, and the
// totalizers over all pending cores are built at the next satisfiable
// answer. Items whose weight exceeds the gap between the bounds are hardened.
#include <unordered_set>

#include "maxsat/omsat/search/oll.h"

namespace omsat {

struct lit_hash {
    std::size_t operator()(glcs::Lit l) const { return std::hash<std::int32_t>()(lit_to_dimacs(l)); }
};
using lit_set = std::unordered_set<glcs::Lit, lit_hash>;

class OLL_ITER : public MaxSAT {
public:
    bool init() override;
    void printConfiguration() override { print_Card_configuration(cardinalityEncoding); }
    zk::result_status search() override;
    bool rebuildSolver();

protected:
    // Weight levels of the stratification (the next lower weight; the level by diversity).
    std::uint64_t nextLowerWeight(std::uint64_t w) const;
    std::uint64_t nextDiverseWeight(std::uint64_t w) const;

private:
    zk::result_status setupSearch();
    zk::result_status iterativeSearch();
    std::uint64_t collectAssumptions(lits_t& assumptions) const;
    std::uint64_t coreMinWeight(const lits_t& core) const;
    void reduceCoreWeights(const lits_t& core, std::uint64_t u);
    bool relaxPendingCores();
    void relaxOneCore(const lits_t& core, std::uint64_t u);
    void advanceOutput(glcs::Lit c, std::uint64_t u);
    void hardenByGap();
    bool updateModel(const std::vector<glcs::lbool>& model);
    std::shared_ptr<Encoder> newEncoder();

    std::map<glcs::Lit, output_entry> outputMap;  // weight 0: out of play
    std::uint64_t weightLevel = 1;
    std::int32_t removedCount = 0;                // items whose weight reached 0
    std::uint64_t pendingCount = 0;               // cores found and not relaxed
    std::vector<lits_t> pendingCores;
    std::vector<std::uint64_t> pendingWeights;
    std::uint64_t hardenThreshold = 0;            // hardening runs while the gap is below this
    bool reconstructCosts = false;
    lit_set liveLiterals;                         // hardening candidates
    lit_set outputSet;                            // cardinality outputs in play
    std::vector<std::shared_ptr<Encoder>> encoders;
};

}  // namespace omsat
