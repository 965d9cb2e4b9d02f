#pragma once
// Mod-k cuts (k = 2, 3, 5, 7) from the LP rows tight at the LP solution.
//
// Every tight row a x <= b (a row tight at its lower side is taken negated)
// that holds no continuous column away from its bounds is brought into the
// bound-substituted space and scaled to integers, keeping only the entries
// away from their bounds.  Combinations u (u_i in 0..k-1) of these rows with
//     sum_i u_i a_i == 0 (mod k),   sum_i u_i b_i != 0 (mod k)
// come from GF(k) elimination; each is aggregated with weights
// ((k - u_i) mod k)/k and with u_i/k (negated), and the two rows go to cut
// generation, which rounds them.  The moduli are tried in increasing order
// until one of them added a cut to the pool.
#include "tarvos/mip/cuts/hg_separator.h"

class HgModkSeparator : public HgSeparator {
public:
    explicit HgModkSeparator(HgMipSolver& mipsolver);
    void run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
             HgCutPool& cutpool) override;

private:
    HgMipSolver& mipsolver_;
};
