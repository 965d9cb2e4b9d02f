#pragma once
// How much of a dive's domain is fixed: the share of the integral columns
// that were free when the tracker was made and are fixed by the changes on
// the domain's stack since then. The stack is scanned incrementally; a reset
// after a backtrack starts the scan again from the recorded start.
#include <cstddef>

#include "tarvos/base/hg_numerics.h"

class HgMipSolver;
class HgDomain;

class HgFixingRateTracker {
public:
    HgFixingRateTracker(const HgMipSolver& mipsolver, const HgDomain& domain);

    double fixingRate();
    void reset();

    int fixedAtStart() const { return fixed_at_start; }
    int unfixedTotal() const { return unfixed_total; }

private:
    const HgMipSolver& mipsolver_;
    const HgDomain& domain;
    int fixed_at_start = 0;
    HgOpenHashTable<int> fixed_columns;
    std::size_t start_position = 0;
    std::size_t checked_position = 0;
    int unfixed_total = 0;
};
