#pragma once
// Cuts from rows of the simplex tableau.
//
// For a basic integral variable (integer column or slack of an integral row)
// with fractional LP value, row i of B^-1 gives the multipliers of the LP
// rows whose aggregation is the tableau row
//     x_B(i) + sum_{j nonbasic} (B^-1 A)_ij x_j = (B^-1 b)_i
// in the space of columns and slacks; it and its negation go to cut
// generation (mixed-integer rounding, lifted covers).  The rows examined are
// budgeted over the solve and chosen by fractionality f, dual steepest-edge
// weight w and the norm of the scaled multipliers: f(1-f)/w for the choice,
// f(1-f)/|scaled multipliers|^2 for the order.
#include <cstdint>

#include "tarvos/mip/cuts/hg_separator.h"

class HgTableauSeparator : public HgSeparator {
public:
    std::int64_t numTries = 0;  // basis rows examined by all runs

    explicit HgTableauSeparator(HgMipSolver& mipsolver);
    void run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
             HgCutPool& cutpool) override;

private:
    HgMipSolver& mipsolver_;
};
