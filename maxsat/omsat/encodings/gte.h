#pragma once
// sum w(i) x(i) <= rhs by a generalized totalizer: a balanced binary tree in
// which every node has one output per distinct partial sum of its subtree
// (sums above the node bound merged into the bound's output). Output w of a
// node is true whenever the weighted sum of its true inputs is at least w.
#include <map>
#include <vector>

#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

struct wlitt {
    glcs::Lit lit;
    std::uint64_t weight;
};

class GTE : public Encodings {
public:
    void reset() override;

    bool encode(lits_t& lits, weights_t& coeffs, std::uint64_t rhs);
    bool update(std::uint64_t rhs);
    bool updateAssumps(lits_t& assumptions, std::uint64_t rhs);
    // Clauses encode would add (the tree walk stops counting at prediction_cap).
    std::int32_t predict(lits_t& lits, weights_t& coeffs, std::uint64_t rhs);

    static constexpr std::int32_t prediction_cap = 3000000;
    std::uint64_t current_bound() const { return current_bound_; }
    const std::map<std::uint64_t, glcs::Lit>& outputs() const { return outputs_; }

protected:
    // Node outputs: (literal, weight) records ascending by weight.
    using node_outputs = std::vector<wlitt>;
    bool encodeLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                   node_outputs& outputs);
    bool countLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                  node_outputs& outputs);

private:
    // The distinct output weights of a node over the children's outputs, ascending, into node_weights_.
    void nodeWeights(const node_outputs& left, const node_outputs& right, std::uint64_t k);

    std::uint64_t current_bound_ = 0;              // rhs last encoded or updated
    std::map<std::uint64_t, glcs::Lit> outputs_;   // root outputs by weight
    std::int32_t prediction_count_ = 0;            // clauses counted by predict (accumulates)
    std::int32_t prediction_var_ = 0;              // next dummy variable of predict
    std::vector<wlitt> wlits_;                     // sorted kept inputs of the current call
    std::vector<std::uint64_t> node_weights_;      // scratch of nodeWeights: the result
    std::vector<std::uint64_t> seen_;              // scratch of nodeWeights: one bit per weight of a range
};

}  // namespace omsat
