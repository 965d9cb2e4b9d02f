#pragma once
// sum w(i) x(i) <= rhs by a generalized totalizer: a balanced binary tree in
// which every node has one output per distinct partial sum of its subtree
// (sums above the node bound merged into the bound's output). Output w of a
// node is true whenever the weighted sum of its true inputs is at least w.
#include <map>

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
    bool encodeLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                   std::map<std::uint64_t, glcs::Lit>& outputs);
    bool countLeq(std::uint64_t k, const std::vector<wlitt>& wlits, std::size_t first, std::size_t count,
                  std::map<std::uint64_t, glcs::Lit>& outputs);

private:
    std::uint64_t current_bound_ = 0;              // rhs last encoded or updated
    std::map<std::uint64_t, glcs::Lit> outputs_;   // root outputs by weight
    std::int32_t prediction_count_ = 0;            // clauses counted by predict (accumulates)
    std::int32_t prediction_var_ = 0;              // next dummy variable of predict
    std::vector<wlitt> wlits_;                     // sorted kept inputs of the current call
};

}  // namespace omsat
