#pragma once
// Candidates for subsumption within one occurrence list: the clauses that
// another clause of the same list subsumes. Lists of more than 700 clauses
// are renumbered (rarest literal first) before the prefix and subset passes.
#include <cstdint>
#include <utility>
#include <vector>

namespace mxpr {

class Instance;

class SubsumptionIndex {
public:
    explicit SubsumptionIndex(const Instance* instance) : instance_(instance) {}

    // Clauses of `list` subsumed by another clause of `list` (of two equal
    // clauses one). The second argument is unused.
    std::vector<int> findSubsumed(const std::vector<int>& list, long total_length);
    // Candidates for self-subsuming resolution on v: (clauses of positives,
    // clauses of negatives).
    std::pair<std::vector<int>, std::vector<int>> findStrengthenable(const std::vector<int>& positives,
                                                                     const std::vector<int>& negatives, int v);

private:
    // Sorted literal lists with their ids; returns positions (into `sets`)
    // of the subsumed ones.
    static std::vector<std::size_t> subsumedPositions(std::vector<std::pair<std::vector<int>, int>>& sets);
    // Renumbers the literals of `sets` by increasing occurrence count and
    // sorts each list by the new numbers.
    void renumber(std::vector<std::pair<std::vector<int>, int>>& sets);

    std::vector<int> seen_;       // per literal code: generation of last sight
    std::vector<int> number_;     // per literal code: new number
    std::vector<int> count_;      // per new number: occurrences
    int generation_ = 0;
    const Instance* instance_;
};

}  // namespace mxpr
