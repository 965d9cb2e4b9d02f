#pragma once
// Semi-variables (0, or within [lower, upper], integral for semi-integer):
// bound assessment and normalisation recorded in the LP's mods_, relaxation of
// their lower bounds, the check of tightened upper bounds, the midpoint repair
// of slightly crossing bounds and the indicator reformulation for the MIP:
//   x - l y >= 0,  x - u y <= 0,  y in {0, 1},  x >= 0.
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

inline constexpr double kHgSemiVariableUpperBoundLimit = 1e5;
inline constexpr double kHgSemiVariableLowerBoundRatio = 10;

HgStatus assessSemiVariableBounds(HgLp& lp, const HgOptions& options, bool& made_semi_variable_mods);
void relaxSemiVariableLowerBounds(HgLp& lp, bool& made_semi_variable_mods);
bool countActiveModifiedUpperBounds(const HgOptions& options, const HgLp& lp, std::vector<double> col_value);
HgStatus cleanBounds(const HgOptions& options, HgLp& lp);
HgLp reformulateSemiVariables(const HgLp& lp, HgSolution& solution, double tolerance);
// The part of the model beyond the k-th tightened upper bound: that column plain, at or above the
// tightened bound and up to its own bound; the other tightened ones plain between 0 and their own
// bounds (a superset of their values); every other semi-variable as it is.
HgLp semiVariablesBeyondTightenedBound(const HgLp& lp, int k);
// Whether each tightened semi-variable of x is 0 or at least its lower bound (within the tolerance).
bool tightenedSemiVariablesHold(const HgLp& lp, const std::vector<double>& x, double tolerance);
