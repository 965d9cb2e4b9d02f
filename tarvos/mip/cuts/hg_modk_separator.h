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
#include <cstdint>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/mip/cuts/hg_separator.h"

class HgModkSeparator : public HgSeparator {
public:
    explicit HgModkSeparator(HgMipSolver& mipsolver);
    void run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
             HgCutPool& cutpool) override;

private:
    HgMipSolver& mipsolver_;
};

// Tolerances and limits of the integer form of a tight row.
struct HgModkRowScaling {
    double feastol;
    double epsilon;
    int maxRowLength;  // longer rows need at most this many integer entries away from their bounds
    int rhsIndex;      // the index under which the right-hand side is appended (the LP column count)
};

// The integer form of one transformed tight row sum vals x' <= rhs (LP
// values solval of the distance variables): an integral row is rounded, any
// other is scaled to integers over its integer entries and right-hand side
// (scale at most 1e6); entries at their bound (solval <= feastol), and the
// continuous columns of non-integral rows, are left out. Appends the
// entries (column, integer coefficient) and then (rhsIndex, integer rhs) to
// values/index and returns true; false, with nothing appended, when the row
// is left out. Rounding is to the nearest integer, halves away from zero.
bool hgModkIntegerRow(const HgModkRowScaling& param, const std::vector<HgVarType>& integrality,
                      const std::vector<int>& inds, const std::vector<double>& vals, const std::vector<double>& solval,
                      double rhs, bool integral, std::vector<double>& scratch, std::vector<std::int64_t>& values,
                      std::vector<int>& index, std::int64_t& intRhs, double& scale);
