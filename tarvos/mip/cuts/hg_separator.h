#pragma once
// The abstract separator of the MIP: one run looks at the current LP
// solution of a separation round and adds the cuts it finds to the cut
// pool. Cuts reach the LP only through the pool's selection at the end of
// the round. The separation driver owns its separators, counts their runs
// and the pool rows each run added, and times every run with the
// separator's own clock.
#include <string>

class HgMipSolver;
class HgLpRelaxation;
class HgLpAggregator;
class HgTransformedLp;
class HgCutPool;

class HgSeparator {
public:
    int numCutsFound = 0;  // pool cuts added over all runs
    int numCalls = 0;      // number of runs
    int clockIndex = -1;   // the separator's clock in the MIP solver's timer

    // Defines the clock `name` in the solver's timer.
    HgSeparator(HgMipSolver& mipsolver, const char* name);
    virtual ~HgSeparator() = default;
    HgSeparator(const HgSeparator&) = delete;
    HgSeparator& operator=(const HgSeparator&) = delete;

    // Separates the LP solution of `lp`; the aggregator is empty on entry
    // and must be left empty, the transformed LP describes the round's LP
    // point. The effect is the cuts added to `cutpool`.
    virtual void run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
                     HgCutPool& cutpool) = 0;
};
