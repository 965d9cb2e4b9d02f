#pragma once
// What turns a model of the preprocessed formula back into a model of the
// original one: one record per simplification that changed the set of
// models, replayed newest first, and the weight proven lost in every
// solution.
#include <cstdint>
#include <vector>

namespace mxpr {

class Trace {
public:
    enum Kind : int { assignment = 1, elimination = 2, blocked = 3, bcr = 4, equivalence = 5, conditional = 6,
                      label_match = 7 };

    void pushAssignment(int var, std::uint8_t value);
    // The clauses of the eliminated variable's negative literal, without it.
    void pushElimination(int var, const std::vector<std::vector<int>>& clauses);
    void pushBlockedClause(int lit, const std::vector<int>& clause);
    void pushBCR(int a, int d, const std::vector<std::vector<int>>& clauses);
    void pushEquivalence(int a, int b);
    void pushConditional(int a, int b, const std::vector<int>& clause);
    void pushLabelMatch(int a, int b, int c);
    void addRemovedWeight(const std::vector<std::uint64_t>& weights);

    // model: signed DIMACS literals over 1..variables; result gets one
    // literal per variable 1..original_variables. True when result is not empty.
    bool reconstruct(const std::vector<int>& model, bool ignored, int variables, int original_variables,
                     std::uint64_t& weight_out, std::vector<int>& result) const;

    std::vector<std::uint64_t> removedWeight;  // per objective: lost in every solution
    std::vector<int> kinds;                    // record kind per record
    std::vector<std::vector<int>> data;        // record data; -1 separates clauses
};

}  // namespace mxpr
