#pragma once
// Set algebra behind the exact conjunctive and disjunctive normal forms.
#include <cstddef>
#include <set>
#include <stdexcept>
#include <vector>

#include "bxpr/expr.h"

namespace bxpr {

// Normal forms can take time exponential in the input. A caller may install,
// for its thread, a poll that the conversions ask now and then (every few
// thousand steps) whether to give up; when it answers true the conversion
// throws `interrupted`. No poll is installed by default.
extern thread_local bool (*conversion_poll)();
struct interrupted : std::runtime_error {
    interrupted() : std::runtime_error("bxpr: normal form conversion interrupted") {}
};
// Counts `work` steps of a conversion and asks the poll once enough have passed.
void conversion_step(std::size_t work = 1);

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
