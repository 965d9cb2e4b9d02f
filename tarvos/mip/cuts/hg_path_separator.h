#pragma once
// Path aggregation: cuts from chains of LP rows that are tight at the LP
// solution.  A path starts at one tight row (or equation) and grows, one row
// at a time and at most to six rows, by a row that eliminates the continuous
// column farthest from its bounds in the current aggregation; equations with
// a single such column substitute it first.  After each step the aggregated
// row and its negation go to cut generation; a path ends at its first cut.
// From the sequence of aggregations of one path a combined cut is also
// tried: with lambda = -1/scale and the transformed rows
//     sum_j a_qj x'_j <= b_q,  q = 0..m'-1,  b_0 ~ 0 > b_1 > ... ,
// the cut takes for continuous x'_j the largest lambda a_qj, and for
// integral x'_j a superadditive combination of the floors of lambda a_qj
// weighted by the right-hand side steps.
#include <cstdint>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/cuts/hg_separator.h"

class HgPathSeparator : public HgSeparator {
public:
    enum RowType : std::int8_t {
        kUnusable = -2,
        kTightLower = -1,
        kEquation = 0,
        kTightUpper = 1,
    };

    explicit HgPathSeparator(HgMipSolver& mipsolver);
    void run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
             HgCutPool& cutpool) override;

private:
    HgMipSolver& mipsolver_;
    HgRandomGenerator random;  // advanced only by row picks among two or more candidates
};
