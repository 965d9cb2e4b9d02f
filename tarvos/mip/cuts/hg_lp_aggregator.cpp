#include "tarvos/mip/cuts/hg_lp_aggregator.h"

#include <cmath>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

HgLpAggregator::HgLpAggregator(const HgLpRelaxation& lp) : lprelaxation(&lp) {
    num_col_ = lp.numCols();
    vectorsum.setup(lp.numCols() + lp.numRows());
    small_matrix_value_ = hg_cut_access::mipsolverOf(lp).options->small_matrix_value;
}

void HgLpAggregator::addRow(int row, double weight) {
    const int* index;
    const double* value;
    int length;
    hg_cut_access::lpRowEntries(*lprelaxation, row, index, value, length);
    hgQuadSumAddRow(vectorsum, index, value, length, weight);
    vectorsum.add(num_col_ + row, -weight);
}

void HgLpAggregator::getAggregatedRow(std::vector<int>& inds, std::vector<double>& vals, bool negate) {
    const int n = num_col_;
    const double drop = small_matrix_value_;
    const HgDomain& global = hg_cut_access::mipsolverOf(*lprelaxation).mipdata_->domain;
    const double* lower = global.col_lower_.data();
    const double* upper = global.col_upper_.data();
    // The combination is an identity that callers read in either sense, so
    // a column entry is dropped only when it is negligible over the whole
    // global range of its column; the others stay for the bound
    // substitution to absorb.
    hgQuadSumPrune(vectorsum, [&](int pos, double v) {
        return pos < n && hgNegligibleTerm(v, lower[pos], upper[pos], drop);
    });
    inds = vectorsum.nonzero_index;
    const int len = static_cast<int>(inds.size());
    vals.resize(len);
    for (int k = 0; k < len; ++k) {
        const HgDoubleDouble& v = vectorsum.values[inds[k]];
        vals[k] = negate ? -(v.lo + v.hi) : v.lo + v.hi;
    }
}

void HgLpAggregator::clear() { hgQuadSumClear(vectorsum); }
