#pragma once
// Row reads of the LP separators: the entries and integral flag of LP row r
// (from its origin, a model row or a pool cut), its largest absolute
// coefficient, and the rounding to the nearest integer the separators use.
#include <algorithm>
#include <cmath>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

struct HgLpRowView {
    const int* inds = nullptr;
    const double* vals = nullptr;
    int len = 0;
    bool integral = false;
};

inline HgLpRowView hgLpRowView(const HgLpRelaxation& lp, int row) {
    HgLpRowView view;
    hg_cut_access::lpRowEntries(lp, row, view.inds, view.vals, view.len);
    view.integral = hg_cut_access::lpRowIntegral(lp, row);
    return view;
}

inline bool hgLpRowIntegral(const HgLpRelaxation& lp, int row) { return hg_cut_access::lpRowIntegral(lp, row); }

inline double hgLpRowMaxAbsCoef(const HgLpRelaxation& lp, int row) {
    const HgLpRowView view = hgLpRowView(lp, row);
    double maxAbs = 0.0;
    for (int k = 0; k < view.len; ++k) maxAbs = std::max(maxAbs, std::fabs(view.vals[k]));
    return maxAbs;
}

// Nearest integer of x, halves away from zero.
inline long long hgRoundToInt64(double x) { return static_cast<long long>(x + std::copysign(0.5, x)); }
