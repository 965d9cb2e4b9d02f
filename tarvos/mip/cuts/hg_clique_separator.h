#pragma once
// Clique cuts in a separation round: the clique table searches its conflict
// graph, restricted to the literals of positive LP weight, for cliques of LP
// weight above 1 (x_j for a literal at 1, 1 - x_j at 0), and each clique C
// found becomes the integral cut
//     sum_{(j,1) in C} x_j - sum_{(j,0) in C} x_j <= 1 - |{(j,0) in C}|
// in the cut pool. The search is bounded by a query budget that grows with
// the LP iterations of the solve.
#include <cstdint>
#include <vector>

class HgMipSolver;
class HgCutPool;

// The query budget of the clique search after `lpIterations` LP iterations
// on a model of `numNonzeros` nonzeros.
std::int64_t hgCliqueQueryBudget(std::int64_t lpIterations, std::int64_t numNonzeros);

// Separates the LP solution `sol` (by column) with the MIP's clique table and
// adds the cuts to `cutpool`; returns the number of cuts the pool took.
int hgSeparateCliques(HgMipSolver& mipsolver, const std::vector<double>& sol, HgCutPool& cutpool, double feastol);
