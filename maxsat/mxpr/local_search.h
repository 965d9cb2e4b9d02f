#pragma once
// Stochastic local search with dynamic clause weights over the current
// weighted instance: one variable flipped per step, weights of clauses that
// stay falsified raised, the best feasible assignment kept.
#include <vector>

namespace mxpr {

class Instance;

// start: bit i = variable i (empty = random start); out: the best feasible
// assignment when the result is true.
bool runLocalSearch(const Instance& instance, const std::vector<bool>& start, std::vector<bool>& out,
                    double timeLimit);

}  // namespace mxpr
