#pragma once
// The separation driver of the MIP: one separation round at a domain (the
// global one at the root, a node's local domain in the search) runs
// implied-bound separation, clique separation and the LP separators, each
// followed by propagation and, where bounds changed, a resolve of the LP;
// then the cut pool selects the violated cuts that enter the LP and the LP
// is solved again. Separators only add to the pool.
#include <memory>
#include <vector>

#include "tarvos/mip/cuts/hg_implications.h"
#include "tarvos/mip/cuts/hg_separator.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"

class HgMipSolver;
class HgDomain;

class HgSeparationDriver {
public:
    int implBoundClock = -1;  // clock "Implbound sepa"
    int cliqueClock = -1;     // clock "Clique sepa"
    std::vector<std::unique_ptr<HgSeparator>> separators;  // run order: tableau, path, mod-k
    HgCutSet cutset;          // the pool's selection of a round, emptied into the LP
    HgLpRelaxation* lp = nullptr;  // set by the owner before the first round; not owned

    explicit HgSeparationDriver(HgMipSolver& mipsolver);
    void setLpRelaxation(HgLpRelaxation* lprelaxation) { lp = lprelaxation; }

    // One round at `domain`; the result counts the column bound changes
    // and the pool cuts moved into the LP (0 after infeasibility or an LP
    // failure). `status` holds the last LP status the round produced.
    int separationRound(HgDomain& domain, HgLpRelaxation::Status& status);

private:
    // Propagates, removes fixed columns from the clique table and resolves
    // the LP while the domain has changed columns; the number of changed
    // columns after propagation, or -1 after infeasibility or a failed
    // resolve (status set).
    int settleDomain(HgDomain& domain, HgLpRelaxation::Status& status);

    HgMipSolver& mipsolver_;
};

// Appends the LP separators of the round (tableau, path, mod-k, in this
// order) to `separators`; each defines its own clock.
void hgCreateLpSeparators(HgMipSolver& mipsolver, std::vector<std::unique_ptr<HgSeparator>>& separators);
