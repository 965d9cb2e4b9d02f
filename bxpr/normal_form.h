#pragma once
// Set algebra behind the exact conjunctive and disjunctive normal forms.
#include <set>
#include <vector>

#include "bxpr/expr.h"

namespace bxpr {

// Orders literals by owning context address, then by id.
struct lit_order {
    bool operator()(const lit_t& a, const lit_t& b) const;
};
using lit_set_t = std::set<lit_t, lit_order>;
using set_list_t = std::vector<lit_set_t>;

// One literal set per argument of an operator node, in argument order.
set_list_t literal_sets(const Operator& op);
// Bit 0: a is a subset of b; bit 1: b is a subset of a.
unsigned compare_sets(const lit_set_t& a, const lit_set_t& b);
// The list without every set that contains another set of the list.
set_list_t absorb(const set_list_t& sets);
// Distribution: one literal from each set, complementary choices skipped.
set_list_t product(const set_list_t& sets);

}  // namespace bxpr
