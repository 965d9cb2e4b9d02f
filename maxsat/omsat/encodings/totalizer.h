#pragma once
// At most k of n literals by a totalizer: a binary tree whose node outputs
// are unary counters (output i true when at least i + 1 inputs below are
// true), cut at k + 1. Supports new literals under a new root, bound changes
// by units, a blocking literal, assumptions, or (iterative) by completing
// every recorded node up to the new bound.
#include <vector>

#include "maxsat/omsat/encodings/encodings.h"

namespace omsat {

class Totalizer : public Encodings {
public:
    void reset() override;

    bool build(const lits_t& lits, std::int64_t k);
    bool update(std::int64_t k, const lits_t& lits, lits_t& assumptions);
    bool update(std::int64_t k);
    bool appendLiterals(const lits_t& lits, std::int64_t k);
    void mergeWith(const Totalizer& other, std::int64_t k);

    void setStrategy(int s) { strategy_ = s; }
    int strategy() const { return strategy_; }
    const lits_t& inputs() const { return input_list_; }
    const lits_t& outputs() const { return outputs_; }
    std::int64_t current_bound() const { return current_bound_; }

private:
    void encodeTree(lits_t& out);
    void mergeNode(const lits_t& a, const lits_t& b, const lits_t& out);
    void addNodeClause(const lits_t& a, const lits_t& b, const lits_t& out, std::size_t i, std::size_t j);
    void raiseNodeBounds(std::int64_t k);

    std::vector<lits_t> node_left_;       // iterative strategy: left outputs per recorded node
    std::vector<lits_t> node_right_;      // right outputs per recorded node
    std::vector<lits_t> node_out_;        // outputs per recorded node
    std::vector<std::int64_t> node_bound_;// bound up to which the node's clauses exist
    glcs::Lit blocking_ = lit_undef;      // appended to every node clause (strategy 1)
    lits_t input_list_;                   // literals counted
    lits_t pending_;                      // leaves still to place during build (taken from the end)
    lits_t outputs_;                      // root outputs
    int strategy_ = 0;                    // 0 none, 1 blocking, 2 assumptions, 3 iterative
    std::int64_t current_bound_ = -1;     // k of the last build
    lits_t retired_;                      // earlier blocking literals (strategy 1)
    bool joined_ = false;                 // a tree was built once
};

}  // namespace omsat
