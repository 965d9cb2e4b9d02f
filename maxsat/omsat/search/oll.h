#pragma once
// Core-guided OLL: soft clauses are assumed satisfied; a core is relaxed by a
// totalizer over its members whose outputs become new soft items (output k:
// at least k + 1 members falsified); an output in a later core is replaced by
// the next one. The weighted search splits members heavier than the core's
// weight and brings items in by weight levels (stratification).
#include <map>
#include <set>

#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

struct output_entry {
    std::int32_t encoderIndex = 0;  // position of the totalizer in the search's encoder list
    std::uint64_t bound = 0;        // position of the output in that totalizer's output list
    std::uint64_t weight = 0;       // weight of the item
};

// Largest weight strictly below w among the soft clauses and the outputs in play; 1 when none.
template <typename OutputSet>
std::uint64_t next_lower_weight(const std::vector<Soft>& softs, const OutputSet& outputs,
                                const std::map<glcs::Lit, output_entry>& outputMap, std::uint64_t w) {
    std::uint64_t result = 1;
    for (const Soft& s : softs)
        if (s.weight > result && s.weight < w) result = s.weight;
    for (glcs::Lit o : outputs) {
        const std::uint64_t x = outputMap.at(o).weight;
        if (x > result && x < w) result = x;
    }
    return result;
}

// Items (soft clauses and outputs in play) of weight >= w, and their distinct weights.
template <typename OutputSet>
void items_at_or_above(const std::vector<Soft>& softs, const OutputSet& outputs,
                       const std::map<glcs::Lit, output_entry>& outputMap, std::uint64_t w, std::uint64_t& count,
                       std::uint64_t& distinct) {
    std::set<std::uint64_t> weights;
    count = 0;
    for (const Soft& s : softs) {
        if (s.weight < w) continue;
        ++count;
        weights.insert(s.weight);
    }
    for (glcs::Lit o : outputs) {
        const std::uint64_t x = outputMap.at(o).weight;
        if (x < w) continue;
        ++count;
        weights.insert(x);
    }
    distinct = weights.size();
}

class OLL : public MaxSAT {
public:
    bool init() override;
    void printConfiguration() override { print_Card_configuration(cardinalityEncoding); }
    zk::result_status search() override;
    bool rebuildSolver();

protected:
    // Weight levels of the stratification (the next lower weight; the level by diversity).
    std::uint64_t nextLowerWeight(std::uint64_t w, const std::set<glcs::Lit>& outputs) const;
    std::uint64_t nextDiverseWeight(std::uint64_t w, const std::set<glcs::Lit>& outputs) const;

private:
    void addSoftAssumptions();
    zk::result_status unweightedSearch();
    zk::result_status weightedSearch();
    std::shared_ptr<Encoder> newEncoder();
    // Extends the totalizer of e to the next bound and brings its next output in.
    void advanceOutput(const output_entry& e, std::uint64_t weight, std::set<glcs::Lit>& outputs);
    void reportModel(std::uint64_t cost);
    bool relaxCollected(const lits_t& softRelax, const lits_t& outputRelax, std::uint64_t w,
                        std::set<glcs::Lit>& outputSet);

    std::map<glcs::Lit, output_entry> outputMap;      // cardinality outputs in use
    std::vector<bool> relaxedSoft;                   // soft clause no longer assumed
    std::uint64_t weightLevel = 1;
    std::vector<std::shared_ptr<Encoder>> encoders;  // one per totalizer
};

}  // namespace omsat
