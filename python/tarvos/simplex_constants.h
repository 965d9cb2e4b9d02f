#pragma once
// Named codes of the simplex solver and the debug levels, offered to Python
// as constants.
#include "tarvos/simplex/ekk_simplex.h"

// The debug levels and the strategy, phase, edge-weight, price, operation and
// edge-weight-mode codes are the simplex solver's own (ekk_simplex.h).

enum SimplexPivotalRowRefinementStrategy : int {
    kSimplexInfeasibilityProofRefinementMin = 0,
    kSimplexInfeasibilityProofRefinementNo = 0,
    kSimplexInfeasibilityProofRefinementUnscaledLp = 1,
    kSimplexInfeasibilityProofRefinementAlsoScaledLp = 2,
    kSimplexInfeasibilityProofRefinementMax = 2,
};

enum SimplexPrimalCorrectionStrategy : int {
    kSimplexPrimalCorrectionStrategyNone = 0,
    kSimplexPrimalCorrectionStrategyInRebuild = 1,
    kSimplexPrimalCorrectionStrategyAlways = 2,
};
