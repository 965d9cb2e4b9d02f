#include "tarvos/mip/cuts/hg_lp_aggregator.h"

#include <cmath>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"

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
    hgQuadSumPrune(vectorsum, [n, drop](int pos, double v) { return pos < n && std::fabs(v) <= drop; });
    inds = vectorsum.nonzero_index;
    const int len = static_cast<int>(inds.size());
    vals.resize(len);
    for (int k = 0; k < len; ++k) {
        const HgDoubleDouble& v = vectorsum.values[inds[k]];
        vals[k] = negate ? -(v.lo + v.hi) : v.lo + v.hi;
    }
}

void HgLpAggregator::clear() { hgQuadSumClear(vectorsum); }
