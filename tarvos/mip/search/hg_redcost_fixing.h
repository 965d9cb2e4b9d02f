#pragma once
// Reduced-cost fixing. An LP solution of objective z with reduced cost d_j > 0
// of a column at its lower bound l_j proves that every point with x_j >= l_j + k
// has an objective of at least z + k d_j (mirror for d_j < 0 at the upper
// bound). With a cutoff U below that value the bound can be tightened.
//
// At the root the reduced costs are turned into lurking bounds: per column and
// direction an ordered multimap from the cutoff a bound needs (key) to the
// bound (value). Entry (k, u) of lurkingUpperBounds[j] says x_j <= u holds once
// the upper limit is at most k; entry (k, l) of lurkingLowerBounds[j] says
// x_j >= l holds then. A stored entry never is weaker than one with a larger
// key, so along the keys the values of an upper-bound map grow strictly and
// those of a lower-bound map fall strictly. applyStoredBounds moves the bounds that the current
// upper limit made valid into the global domain. At a node the node LP's
// reduced costs tighten the local domain directly.
#include <cstdint>
#include <map>
#include <vector>

class HgMipSolver;
class HgDomain;
class HgLpRelaxation;

class HgReducedCostFixing {
public:
    std::vector<std::multimap<double, std::int32_t>> lurkingUpperBounds;
    std::vector<std::multimap<double, std::int32_t>> lurkingLowerBounds;

    // Empties both lists (a new setup).
    void clear() {
        lurkingUpperBounds.clear();
        lurkingLowerBounds.clear();
    }
    // Records the lurking bounds of the integral columns from the root LP's
    // reduced costs d (first completed with the duals of degenerate basic
    // columns) at LP objective z.
    void storeRootReducedCosts(const HgMipSolver& mipsolver, const std::vector<double>& d, double z);
    // Applies to the global domain every lurking bound valid at the current
    // upper limit (reason -2) and propagates; drops entries whose cutoff is
    // at or below the global lower bound.
    void applyStoredBounds(const HgMipSolver& mipsolver);
    // Tightens the local domain from the LP's current reduced costs; changes
    // of 0-1 columns go through a dual proof and conflict analysis first
    // when the LP yields a proof.
    static void propagateAtNode(const HgMipSolver& mipsolver, HgDomain& localdom, const HgLpRelaxation& lp);
};
