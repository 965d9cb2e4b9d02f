// The run of the solver object: the main run with its model preparations,
// the choice of the LP, QP or MIP path, presolve, the solve calls and the
// closing step that sets the final status and undoes the run's changes; the
// presolve and postsolve API; the multiple-objective run.
//
// LPs are solved by the LP solve dispatch, after presolve when it reduces
// them: runPresolve reduces the model into the presolve component,
// undoPresolve maps a reduced solution and basis back and the full LP is
// finished from that basis. Crossover from a given point runs the
// interior-point solver's crossover.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <thread>

#include "tarvos/api/tarvos.h"
#include "tarvos/ipm/ipk_entry.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_option_access.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tarvos/model/hg_lp_checks.h"
#include "tarvos/model/hg_lp_reports.h"
#include "tarvos/model/hg_semi_variables.h"
#include "tarvos/presolve/hpresolve.h"
#include "tarvos/simplex/lp_solve.h"
#include "tarvos/simplex/primal_ray.h"
#include "tarvos/simplex/primal_simplex.h"
#include "tarvos/api/hg_mip_call.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_presolve_entry.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// A component of a ray against a bound of its column, per unit of the ray's
// largest component, is left out up to this size (the ray without it is
// checked).
constexpr double kCheckedRayDroppedMovement = 1e-12;

// Nested settling runs on the auxiliary LPs are not settled again.
thread_local int settle_by_auxiliary_solve_depth = 0;

// Held while a settling runs its auxiliary LPs.
struct AuxiliarySolveDepth {
    AuxiliarySolveDepth() { settle_by_auxiliary_solve_depth++; }
    ~AuxiliarySolveDepth() { settle_by_auxiliary_solve_depth--; }
};

// How a direction d over the columns of lp (column-wise) is held, in exact
// arithmetic on the LP's own doubles. Its gain is -sense c'd; a row moves by
// r_i = (A d)_i, wrongly when towards a finite side (any movement of a row
// with two finite sides). Against a dual solution (y, z) of the LP, exact in
// its signs, c'd = y'A d + z'd >= -sum over the wrong rows |y_i| |r_i|: a gain
// beyond kLargestProofValue times the sum of the wrong |r_i| leaves no dual
// solution with multipliers up to kLargestProofValue, the largest value a
// proof may carry (with a point of the LP: unbounded). An exact ray moves no
// row wrongly at all. Components towards a column bound must be 0.
enum class RayHold { kNone, kUpToLargestProofValue, kExact };

// The direction is d, or d + low (componentwise, both doubles) when low is
// given: a direction held to twice the precision of a double.
RayHold rayHoldOfLp(const HgLp& lp, const std::vector<double>& d, std::vector<HgExactSum>& row_move,
                    const std::vector<double>* low = nullptr) {
    const int n = lp.num_col_;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    row_move.resize(lp.num_row_);
    for (HgExactSum& r : row_move) r.clear();
    const HgSparseMatrix& a = lp.a_matrix_;
    HgExactSum margin;
    bool holds = true;
    for (int j = 0; j < n; ++j) {
        const double lo = low ? (*low)[j] : 0.0;
        if (d[j] == 0 && lo == 0) continue;
        if (!std::isfinite(d[j]) || !std::isfinite(lo) || !std::isfinite(lp.col_cost_[j])) return RayHold::kNone;
        // the sign of d + lo is that of its rounded sum
        const double v = d[j] + lo;
        if ((lp.col_lower_[j] > -kInf && v < 0) || (lp.col_upper_[j] < kInf && v > 0)) holds = false;
        for (const double part : {d[j], lo}) {
            if (part == 0) continue;
            margin.addProduct(-sense * lp.col_cost_[j], part);
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
                row_move[a.index_[el]].addProduct(a.value_[el], part);
        }
    }
    if (!holds || !(margin.sign() > 0)) return RayHold::kNone;
    bool wrong = false;
    for (int i = 0; i < lp.num_row_; ++i) {
        const HgExactSum& r = row_move[i];
        if (!r.exact()) return RayHold::kNone;
        const int s = r.sign();
        if ((s < 0 && lp.row_lower_[i] > -kInf) || (s > 0 && lp.row_upper_[i] < kInf)) {
            wrong = true;
            margin.addScaled(-s * kLargestProofValue, r);
        }
    }
    if (!margin.exact() || !(margin.sign() > 0)) return RayHold::kNone;
    return wrong ? RayHold::kUpToLargestProofValue : RayHold::kExact;
}



// A ray of doubles misses rows that are parallel but for the rounding of
// their entries by that rounding, which 1e12 times may exceed its gain, while
// a ray of the cone lies within about 1e-6 of it. The few rows it moves
// wrongly (kRefineMostRows) are driven towards 0 by a correction over as many
// columns that meet them and are not boxed, the direction held as d + low (a
// double-double), the residuals exact and the correction solved in extended
// precision, a few rounds for each choice of columns (up to kRefineMostTries
// choices in lexicographic order, within kRefineMostWork). True with d and low the refined direction
// when rayHoldOfLp passes it.
constexpr int kRefineMostRows = 3;
constexpr int kRefineMostColumns = 12;
constexpr int kRefineMostTries = 300;
constexpr int kRefineRounds = 3;
// Entries visited by the checks of one refinement at most (each check visits
// the matrix once): fewer choices of columns on a large LP.
constexpr double kRefineMostWork = 5e7;

bool refinedRayOfLp(const HgLp& lp, std::vector<double>& d, std::vector<double>& low,
                    const std::vector<HgExactSum>& row_move) {
    const int n = lp.num_col_;
    std::vector<int> rows;
    for (int i = 0; i < lp.num_row_; ++i) {
        const int s = row_move[i].sign();
        if ((s < 0 && lp.row_lower_[i] > -kInf) || (s > 0 && lp.row_upper_[i] < kInf)) {
            if (static_cast<int>(rows.size()) == kRefineMostRows) return false;
            rows.push_back(i);
        }
    }
    const int w = static_cast<int>(rows.size());
    if (w == 0) return false;
    std::vector<int> row_position(lp.num_row_, -1);
    for (int k = 0; k < w; ++k) row_position[rows[k]] = k;
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<int> cols;
    std::vector<double> entry;  // w entries per listed column
    std::vector<double> e(w);
    for (int j = 0; j < n && static_cast<int>(cols.size()) < kRefineMostColumns; ++j) {
        if (lp.col_lower_[j] > -kInf && lp.col_upper_[j] < kInf) continue;
        std::fill(e.begin(), e.end(), 0.0);
        bool meets = false;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const int k = row_position[a.index_[el]];
            if (k < 0 || a.value_[el] == 0) continue;
            e[k] = a.value_[el];
            meets = true;
        }
        if (!meets) continue;
        cols.push_back(j);
        entry.insert(entry.end(), e.begin(), e.end());
    }
    const int c = static_cast<int>(cols.size());
    if (c < w) return false;
    std::vector<int> pick(w);
    for (int k = 0; k < w; ++k) pick[k] = k;
    const int stride = w + 1;
    std::vector<long double> m(w * stride), delta(w);
    std::vector<double> hi, lo;
    std::vector<HgExactSum> move;
    const double check_work = kRefineRounds * (static_cast<double>(a.numNonzeros()) + n + lp.num_row_);
    const int most_tries = static_cast<int>(std::min<double>(kRefineMostTries, std::max(1.0, kRefineMostWork / check_work)));
    for (int tries = 0; tries < most_tries; ++tries) {
        hi = d;
        lo.assign(n, 0.0);
        move = row_move;
        for (int round = 0; round < kRefineRounds; ++round) {
            // [A_pick | -r] by Gaussian elimination with partial pivoting.
            for (int r = 0; r < w; ++r) {
                for (int k = 0; k < w; ++k) m[r * stride + k] = entry[pick[k] * w + r];
                m[r * stride + w] = -static_cast<long double>(move[rows[r]].value());
            }
            bool singular = false;
            for (int k = 0; k < w && !singular; ++k) {
                int best = k;
                for (int r = k + 1; r < w; ++r)
                    if (std::fabs(m[r * stride + k]) > std::fabs(m[best * stride + k])) best = r;
                if (m[best * stride + k] == 0) {
                    singular = true;
                    break;
                }
                if (best != k)
                    for (int q = 0; q <= w; ++q) std::swap(m[k * stride + q], m[best * stride + q]);
                for (int r = k + 1; r < w; ++r) {
                    const long double f = m[r * stride + k] / m[k * stride + k];
                    for (int q = k; q <= w; ++q) m[r * stride + q] -= f * m[k * stride + q];
                }
            }
            if (singular) break;
            for (int k = w - 1; k >= 0; --k) {
                long double v = m[k * stride + w];
                for (int q = k + 1; q < w; ++q) v -= m[k * stride + q] * delta[q];
                delta[k] = v / m[k * stride + k];
            }
            for (int k = 0; k < w; ++k) {
                const int j = cols[pick[k]];
                HgDoubleDouble v(hi[j], lo[j]);
                v += static_cast<double>(delta[k]);
                v += static_cast<double>(delta[k] - static_cast<long double>(static_cast<double>(delta[k])));
                hi[j] = v.hi;
                lo[j] = v.lo;
            }
            if (rayHoldOfLp(lp, hi, move, &lo) != RayHold::kNone) {
                d = std::move(hi);
                low = std::move(lo);
                return true;
            }
        }
        // The next choice of w columns out of c.
        int k = w - 1;
        while (k >= 0 && pick[k] == c - w + k) --k;
        if (k < 0) break;
        pick[k]++;
        for (int q = k + 1; q < w; ++q) pick[q] = pick[q - 1] + 1;
    }
    return false;
}

// Whether d (over the columns of lp, column-wise) is a ray of lp up to
// kLargestProofValue (rayHoldOfLp), normalised to a largest magnitude of 1
// with the components against a column bound up to kCheckedRayDroppedMovement
// left out; when it is not, whether a ray near it with the ratios of its
// components snapped to small fractions (snappedMultiplierCandidates), the
// rows that it leaves moving mended through columns free in both directions
// that have an entry in that row only, is an exact ray; when none is, whether
// d refined in double-double passes (refinedRayOfLp; d is then the double
// nearest the checked ray). d is the checked ray on success.
std::vector<std::vector<double>> snappedMultiplierCandidates(const std::vector<double>& y);

bool checkedRayOfLp(const HgLp& lp, std::vector<double>& d) {
    const int n = lp.num_col_;
    if (static_cast<int>(d.size()) != n) return false;
    double norm = 0;
    for (double v : d) {
        if (!std::isfinite(v)) return false;
        norm = std::max(norm, std::fabs(v));
    }
    if (!(norm > 0)) return false;
    for (int j = 0; j < n; ++j) {
        d[j] /= norm;
        if ((lp.col_lower_[j] > -kInf && d[j] < 0) || (lp.col_upper_[j] < kInf && d[j] > 0)) {
            if (std::fabs(d[j]) > kCheckedRayDroppedMovement) return false;
            d[j] = 0;
        }
    }
    std::vector<HgExactSum> row_move;
    if (rayHoldOfLp(lp, d, row_move) != RayHold::kNone) return true;
    // The columns that can mend one row alone: free, with one entry.
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<int> mender(lp.num_row_, -1);
    std::vector<double> mender_entry(lp.num_row_, 0.0);
    for (int j = 0; j < n; ++j) {
        if (lp.col_lower_[j] > -kInf || lp.col_upper_[j] < kInf || a.start_[j + 1] - a.start_[j] != 1) continue;
        const int i = a.index_[a.start_[j]];
        if (mender[i] < 0 && a.value_[a.start_[j]] != 0) {
            mender[i] = j;
            mender_entry[i] = a.value_[a.start_[j]];
        }
    }
    for (std::vector<double>& candidate : snappedMultiplierCandidates(d)) {
        for (int j = 0; j < n; ++j) {
            const bool towards_bound = (lp.col_lower_[j] > -kInf && candidate[j] < 0) ||
                                       (lp.col_upper_[j] < kInf && candidate[j] > 0);
            if (towards_bound) candidate[j] = 0;
        }
        RayHold hold = rayHoldOfLp(lp, candidate, row_move);
        if (hold != RayHold::kExact) {
            // A row left moving by the rounding of its entries against the
            // snapped ratios: its free singleton column takes the movement
            // back (exactly when the quotient is a double; checked again).
            bool mended = false;
            for (int i = 0; i < lp.num_row_; ++i) {
                if (mender[i] < 0) continue;
                const double r = row_move[i].value();
                if (r == 0 || !std::isfinite(r)) continue;
                candidate[mender[i]] -= r / mender_entry[i];
                mended = true;
            }
            if (mended) hold = rayHoldOfLp(lp, candidate, row_move);
        }
        if (hold != RayHold::kExact) continue;
        d = std::move(candidate);
        return true;
    }
    rayHoldOfLp(lp, d, row_move);
    std::vector<double> refined = d, low;
    if (!refinedRayOfLp(lp, refined, low, row_move)) return false;
    // the ray recorded is the double nearest the checked one
    for (int j = 0; j < n; ++j) d[j] = refined[j] + low[j];
    return true;
}

// The gap that multipliers y of the rows of lp (column-wise) prove, by the
// values of the LP itself: the least y'r over the row sides less the largest
// y'A x over the column bounds, both held exactly (rounded once at the end;
// -infinity when exactness is lost). Columns
// without the bound that their entry of y'A needs are open: such an entry
// beyond the rounding of its terms (1e-12 of sum |y_i a_ij|) spoils the
// proof (-infinity), the rest are summed into open_sum, and the magnitudes
// that tolerances act on (sum |y_i| + sum |(y'A)_j|) into scale.
double proofGapOfMultipliers(const HgLp& lp, const std::vector<double>& y, double& open_sum, double& scale) {
    constexpr double kOpenRounding = 1e-12;
    open_sum = 0;
    scale = 0;
    HgExactSum gap;
    for (int i = 0; i < lp.num_row_; ++i) {
        if (y[i] == 0) continue;
        const double side = y[i] > 0 ? lp.row_lower_[i] : lp.row_upper_[i];
        if (!std::isfinite(side) || !std::isfinite(y[i])) return -kInf;
        gap.addProduct(y[i], side);
        scale += std::fabs(y[i]);
    }
    const HgSparseMatrix& a = lp.a_matrix_;
    HgExactSum g;
    for (int j = 0; j < lp.num_col_; ++j) {
        g.clear();
        double magnitude = 0;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            const double v = y[a.index_[el]];
            if (v == 0) continue;
            g.addProduct(a.value_[el], v);
            magnitude += std::fabs(a.value_[el] * v);
        }
        if (!g.exact()) return -kInf;
        const int sign = g.sign();
        if (sign == 0) continue;
        const double gj = g.value();
        const double bound = sign > 0 ? lp.col_upper_[j] : lp.col_lower_[j];
        scale += std::fabs(gj);
        if (std::isfinite(bound)) {
            gap.addScaled(-bound, g);
        } else {
            if (std::fabs(gj) > kOpenRounding * magnitude) return -kInf;
            open_sum += std::fabs(gj);
        }
    }
    return gap.exact() ? gap.value() : -kInf;
}

// The most columns and rows a correction of multipliers (below) works on.
constexpr int kMostCorrectedColumns = 64;
constexpr int kMostCorrectedRows = 2000;
// The largest correction of a multiplier, relative to it.
constexpr double kLargestMultiplierCorrection = 1e-6;

// Multipliers y of the rows whose y'A leaves only the rounding of its terms
// on the columns without the bound the proof needs (the open ones) are the
// double nearest to exact multipliers that leave nothing there, when the
// LP's entries are not short fractions (23333.333333333336 beside
// 0.2857142857142857): y + delta, with delta on the rows of y's support
// solving M'delta = -(y'A) on the open columns by least norm (M the support
// rows' entries in those columns), is held in two doubles per row. Returns
// the gap of y + delta as proofGapOfMultipliers does, summed exactly from
// both parts, with open_sum and scale; -infinity when no such correction
// is found.
double proofGapOfCorrectedMultipliers(const HgLp& lp, const std::vector<double>& y, std::vector<double>& delta,
                                      double& open_sum, double& scale) {
    constexpr double kOpenRounding = 1e-12;
    constexpr int kCorrectionRounds = 4;
    const int m = lp.num_row_, n = lp.num_col_;
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<int> support, row_pos(m, -1);
    for (int i = 0; i < m; ++i)
        if (y[i] != 0) {
            if (!std::isfinite(y[i])) return -kInf;
            row_pos[i] = static_cast<int>(support.size());
            support.push_back(i);
        }
    const int r = static_cast<int>(support.size());
    if (r == 0 || r > kMostCorrectedRows) return -kInf;
    delta.assign(m, 0.0);
    // (y + delta)'A on column j, exactly, with the magnitude of its terms
    HgExactSum g;
    auto columnSum = [&](int j, double& magnitude) {
        g.clear();
        magnitude = 0;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            g.addProduct(a.value_[el], y[a.index_[el]]);
            g.addProduct(a.value_[el], delta[a.index_[el]]);
            magnitude += std::fabs(a.value_[el] * y[a.index_[el]]);
        }
        return g.exact();
    };
    auto meetsSupport = [&](int j) {
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            if (row_pos[a.index_[el]] >= 0) return true;
        return false;
    };
    // The columns held: those where y'A, within the rounding of its terms,
    // needs an infinite bound; a correction that moves another column
    // towards an infinite bound adds it, and the correction is made again.
    std::vector<int> held;
    std::vector<char> is_held(n, 0);
    for (int round = 0; round <= kCorrectionRounds; ++round) {
        bool added = false;
        for (int j = 0; j < n; ++j) {
            if (is_held[j]) continue;
            double magnitude;
            if (!columnSum(j, magnitude)) return -kInf;
            const int sign = g.sign();
            if (sign == 0 || std::isfinite(sign > 0 ? lp.col_upper_[j] : lp.col_lower_[j])) continue;
            if (std::fabs(g.value()) > kOpenRounding * magnitude || !meetsSupport(j)) return -kInf;
            is_held[j] = 1;
            held.push_back(j);
            added = true;
        }
        if (!added) break;
        if (round == kCorrectionRounds) return -kInf;
        const int k = static_cast<int>(held.size());
        if (k > kMostCorrectedColumns) return -kInf;
        // M (r x k) of the support rows in the held columns; the least-norm
        // delta = M z with (M'M) z = -(y'A) on them, by elimination with
        // partial pivoting in long double
        std::vector<long double> mat(static_cast<size_t>(r) * k, 0.0L), rhs(k, 0.0L);
        for (int c = 0; c < k; ++c) {
            const int j = held[c];
            HgExactSum plain;
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
                plain.addProduct(a.value_[el], y[a.index_[el]]);
                const int pos = row_pos[a.index_[el]];
                if (pos >= 0) mat[static_cast<size_t>(pos) * k + c] = a.value_[el];
            }
            rhs[c] = -static_cast<long double>(plain.value());
        }
        const int w = k + 1;
        std::vector<long double> normal(static_cast<size_t>(k) * w, 0.0L);
        for (int c = 0; c < k; ++c) {
            for (int d = 0; d < k; ++d) {
                long double sum = 0;
                for (int p = 0; p < r; ++p)
                    sum += mat[static_cast<size_t>(p) * k + c] * mat[static_cast<size_t>(p) * k + d];
                normal[static_cast<size_t>(c) * w + d] = sum;
            }
            normal[static_cast<size_t>(c) * w + k] = rhs[c];
        }
        auto at = [&](int row, int col) -> long double& { return normal[static_cast<size_t>(row) * w + col]; };
        for (int c = 0; c < k; ++c) {
            int pivot = c;
            for (int d = c + 1; d < k; ++d)
                if (std::fabs(at(d, c)) > std::fabs(at(pivot, c))) pivot = d;
            if (!(at(pivot, c) != 0)) return -kInf;
            for (int e = 0; e < w; ++e) std::swap(at(c, e), at(pivot, e));
            for (int d = 0; d < k; ++d) {
                if (d == c || at(d, c) == 0) continue;
                const long double f = at(d, c) / at(c, c);
                for (int e = c; e < w; ++e) at(d, e) -= f * at(c, e);
            }
        }
        for (int p = 0; p < r; ++p) {
            long double sum = 0;
            for (int c = 0; c < k; ++c) sum += mat[static_cast<size_t>(p) * k + c] * at(c, k) / at(c, c);
            const double d = static_cast<double>(sum);
            const int i = support[p];
            if (!std::isfinite(d) || !(std::fabs(d) <= kLargestMultiplierCorrection * std::fabs(y[i]))) return -kInf;
            delta[i] = d;
        }
    }
    // the gap of y + delta, exactly
    open_sum = 0;
    scale = 0;
    HgExactSum gap;
    for (int i : support) {
        const double side = y[i] > 0 ? lp.row_lower_[i] : lp.row_upper_[i];
        if (!std::isfinite(side)) return -kInf;
        gap.addProduct(y[i], side);
        gap.addProduct(delta[i], side);
        scale += std::fabs(y[i]);
    }
    for (int j = 0; j < n; ++j) {
        double magnitude;
        if (!columnSum(j, magnitude)) return -kInf;
        const int sign = g.sign();
        if (sign == 0) continue;
        const double gj = g.value();
        const double bound = sign > 0 ? lp.col_upper_[j] : lp.col_lower_[j];
        scale += std::fabs(gj);
        if (std::isfinite(bound))
            gap.addScaled(-bound, g);
        else
            open_sum += std::fabs(gj);
    }
    return gap.exact() ? gap.value() : -kInf;
}

// Snapping of multipliers: a ratio to the base multiplier is taken as a
// fraction p/q with q up to kSnapDenominator when it lies within a relative
// kSnapTolerance of it; multipliers below kSnapNegligible of the largest are
// dropped, and integer multipliers (the fractions times the least common
// multiple of their denominators) are formed while that multiple stays up to
// kSnapCommonMultiple and their magnitudes below 2^53.
constexpr double kSnapTolerance = 1e-9;
constexpr long long kSnapDenominator = 1000;
constexpr long long kSnapCommonMultiple = 1000000;
constexpr double kSnapNegligible = 1e-12;
constexpr double kSnapSmall = 1e-6;
constexpr double kSnapLargestInteger = 9007199254740992.0;

// The fraction p/q nearest r among the convergents of its continued fraction,
// the first within kSnapTolerance of r with q up to kSnapDenominator; false
// when there is none.
bool snapRatio(double r, double& p, long long& q) {
    if (!std::isfinite(r)) return false;
    const double target = std::fabs(r);
    double x = target;
    double h_prev = 1, h_prev2 = 0;
    long long k_prev = 0, k_prev2 = 1;
    for (int term = 0; term < 64; ++term) {
        const double a = std::floor(x);
        if (a > kSnapLargestInteger) return false;
        const double h = a * h_prev + h_prev2;
        const double k_real = a * static_cast<double>(k_prev) + static_cast<double>(k_prev2);
        if (k_real > static_cast<double>(kSnapDenominator) || h > kSnapLargestInteger) return false;
        const long long k = static_cast<long long>(k_real);
        if (std::fabs(h / static_cast<double>(k) - target) <= kSnapTolerance * target) {
            p = r < 0 ? -h : h;
            q = k;
            return true;
        }
        const double fraction = x - a;
        if (!(fraction > 0)) return false;
        x = 1 / fraction;
        h_prev2 = h_prev;
        h_prev = h;
        k_prev2 = k_prev;
        k_prev = k;
    }
    return false;
}

// Multipliers near y whose ratios are small-denominator fractions exactly:
// for the base of the least, of the least beyond kSnapSmall of the largest
// and of the largest retained |y_i|, the ratios y_i / |base| snapped (left as
// they are where they do not snap) and, when they all snap, also those
// fractions as integers over their least common multiple. Rows whose entries
// cancel in exact fractions then cancel exactly where the float multipliers
// leave the rounding of their ratio. Distinct candidates unlike y, at most six.
std::vector<std::vector<double>> snappedMultiplierCandidates(const std::vector<double>& y) {
    std::vector<std::vector<double>> candidates;
    double largest = 0;
    for (double v : y) {
        if (!std::isfinite(v)) return candidates;
        largest = std::max(largest, std::fabs(v));
    }
    if (!(largest > 0)) return candidates;
    // The least multiplier, and the least of those beyond kSnapSmall of the
    // largest (the least may be the noise of the solve).
    double least = largest, least_large = largest;
    for (double v : y) {
        if (std::fabs(v) > kSnapNegligible * largest) least = std::min(least, std::fabs(v));
        if (std::fabs(v) > kSnapSmall * largest) least_large = std::min(least_large, std::fabs(v));
    }
    const int m = static_cast<int>(y.size());
    std::vector<double> numerator(m), fraction(m);
    std::vector<long long> denominator(m);
    auto add = [&](std::vector<double>&& c) {
        if (c != y && std::find(candidates.begin(), candidates.end(), c) == candidates.end())
            candidates.push_back(std::move(c));
    };
    for (const double base : {least, least_large, largest}) {
        bool all_snap = true;
        long long common = 1;
        for (int i = 0; i < m; ++i) {
            const double r = std::fabs(y[i]) > kSnapNegligible * largest ? y[i] / base : 0.0;
            numerator[i] = 0;
            denominator[i] = 1;
            fraction[i] = r;
            if (r == 0) continue;
            if (!snapRatio(r, numerator[i], denominator[i])) {
                all_snap = false;
                continue;
            }
            fraction[i] = numerator[i] / static_cast<double>(denominator[i]);
            if (common <= kSnapCommonMultiple) {
                long long a = common, b = denominator[i];
                while (b) {
                    const long long t = a % b;
                    a = b;
                    b = t;
                }
                common = common / a * denominator[i];
            }
        }
        add(std::vector<double>(fraction));
        if (!all_snap || common > kSnapCommonMultiple) continue;
        std::vector<double> integral(m, 0.0);
        bool representable = true;
        for (int i = 0; i < m && representable; ++i) {
            integral[i] = numerator[i] * static_cast<double>(common / denominator[i]);
            representable = std::fabs(integral[i]) < kSnapLargestInteger;
        }
        if (representable) add(std::move(integral));
    }
    return candidates;
}
}  // namespace

bool Tarvos::settleUndecidedLp() {
    return settleUndecidedLpByRayColumns() || settleUndecidedLpByCheckedRay() || settleUndecidedLpByCheckedProof();
}

double Tarvos::auxiliarySettleTimeLeft() {
    const HgLp& lp = model_.lp_;
    if (model_status_ != HgModelStatus::kUnknown || model_.hessian_.dim_ != 0 || lp.num_col_ <= 0 ||
        lp.num_row_ <= 0 || settle_by_auxiliary_solve_depth > 0 || !settle_undecided_lp_by_auxiliary_solves_)
        return 0;
    if (std::any_of(lp.integrality_.begin(), lp.integrality_.end(),
                    [](HgVarType t) { return t != HgVarType::kContinuous; }))
        return 0;
    const double time_left = options_.time_limit - timer_.read(0);
    return time_left > 0 ? time_left : 0;
}

bool Tarvos::settleUndecidedLpByCheckedProof() {
    const double time_left = auxiliarySettleTimeLeft();
    if (!(time_left > 0)) return false;
    HgLp& lp = model_.lp_;
    const HgLogOptions& log = options_.log_options;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    AuxiliarySolveDepth guard;

    // Multipliers p - q of the rows (p on finite lower sides, q on finite
    // upper ones, together at most 1) and the split s - t of y'A (s on finite
    // upper bounds, t on finite lower ones): the largest gap
    // p'L - q'U - s'u + t'l with y'A = s - t.
    const int m = lp.num_row_, n = lp.num_col_;
    HgLp gap;
    gap.sense_ = ObjSense::kMaximize;
    HgSparseMatrix& ga = gap.a_matrix_;
    ga.format_ = MatrixFormat::kColwise;
    ga.start_.assign(1, 0);
    HgSparseMatrix rows;
    rows.createRowwise(a);
    std::vector<int> p_col(m, -1), q_col(m, -1);
    // A column of the gap LP: entries count of (index, value) times sign, and
    // with normalised set the entry 1 in the normalising row n.
    auto addColumn = [&](double cost, const int* index, const double* value, int count, double sign,
                         bool normalised) {
        gap.col_cost_.push_back(cost);
        gap.col_lower_.push_back(0.0);
        gap.col_upper_.push_back(kInf);
        for (int k = 0; k < count; ++k) {
            ga.index_.push_back(index[k]);
            ga.value_.push_back(sign * value[k]);
        }
        if (normalised) {
            ga.index_.push_back(n);
            ga.value_.push_back(1.0);
        }
        ga.start_.push_back(static_cast<int>(ga.index_.size()));
        return gap.num_col_++;
    };
    for (int i = 0; i < m; ++i) {
        const int from = rows.start_[i], count = rows.start_[i + 1] - from;
        const int* index = rows.index_.data() + from;
        const double* value = rows.value_.data() + from;
        if (lp.row_lower_[i] > -kInf) p_col[i] = addColumn(lp.row_lower_[i], index, value, count, 1.0, true);
        if (lp.row_upper_[i] < kInf) q_col[i] = addColumn(-lp.row_upper_[i], index, value, count, -1.0, true);
    }
    const double one = 1.0;
    for (int j = 0; j < n; ++j) {
        if (lp.col_upper_[j] < kInf) addColumn(-lp.col_upper_[j], &j, &one, 1, -1.0, false);
        if (lp.col_lower_[j] > -kInf) addColumn(lp.col_lower_[j], &j, &one, 1, 1.0, false);
    }
    gap.num_row_ = n + 1;
    gap.row_lower_.assign(n, 0.0);
    gap.row_upper_.assign(n, 0.0);
    gap.row_lower_.push_back(-kInf);
    gap.row_upper_.push_back(1.0);
    ga.num_col_ = gap.num_col_;
    ga.num_row_ = gap.num_row_;
    std::vector<double> value;
    if (solveQuietAuxiliaryLp(std::move(gap), time_left, value) != HgModelStatus::kOptimal) return false;
    std::vector<double> y(m, 0.0);
    for (int i = 0; i < m; ++i) {
        if (p_col[i] >= 0) y[i] += value[p_col[i]];
        if (q_col[i] >= 0) y[i] -= value[q_col[i]];
    }
    // No point within the tolerances of the bounds and rows, with columns up
    // to kLargestProofValue, closes the gap: such a point has y'A x at least
    // the least y'r less tol sum |y_i|, and at most the largest over the
    // bounds plus tol sum |(y'A)_j| plus kLargestProofValue times the open
    // sum. The bound is summed in doubles, whose rounding the margin covers.
    constexpr double kProofBoundRounding = 1e-12;
    const double tol = std::max(options_.primal_feasibility_tolerance, 0.0);
    double proved = 0;
    auto proves = [&](const std::vector<double>& multiplier) {
        double open_sum = 0, scale = 0;
        proved = proofGapOfMultipliers(lp, multiplier, open_sum, scale);
        return proved > (tol * scale + open_sum * kLargestProofValue) * (1 + kProofBoundRounding) && proved > tol;
    };
    if (!proves(y)) {
        // Where the rows cancel in exact fractions, the float multipliers
        // leave the rounding of their ratios on columns without the bound the
        // proof needs: the same multipliers with those ratios snapped to
        // fractions may cancel them exactly. They must pass the check on their
        // own, and be an exact certificate: nothing at all left on a column
        // without the bound its entry needs (exact signs), the gap beyond the
        // rounding of every term.
        bool snapped = false;
        for (std::vector<double>& candidate : snappedMultiplierCandidates(y)) {
            std::vector<double> exact = candidate;
            if (!proves(candidate) || !multipliersProveInfeasibility(lp, exact, tol)) continue;
            hgDevLog(log, HgLogType::kInfo,
                     "LP undecided: multipliers of its rows fail the check, their ratios snapped to fractions "
                     "pass it\n");
            y = std::move(candidate);
            snapped = true;
            break;
        }
        if (!snapped) {
            // the multipliers corrected towards exact ones that leave
            // nothing on the open columns
            std::vector<double> delta;
            double open_sum = 0, scale = 0;
            proved = proofGapOfCorrectedMultipliers(lp, y, delta, open_sum, scale);
            if (!(proved > (tol * scale + open_sum * kLargestProofValue) * (1 + kProofBoundRounding) && proved > tol))
                return false;
            hgDevLog(log, HgLogType::kInfo,
                     "LP undecided: multipliers of its rows fail the check by the rounding of their own values; "
                     "corrected by at most %g of each, held in two doubles, they pass it\n",
                     kLargestMultiplierCorrection);
            for (int i = 0; i < m; ++i) y[i] += delta[i];
        }
    }
    hgUserLog(log, HgLogType::kInfo,
              "LP undecided: multipliers of its rows, checked against it, prove it infeasible by a gap of %g\n",
              proved);
    setStatusWithoutSolution(HgModelStatus::kInfeasible);
    SimplexRayRecord& ray = ekk_instance_.dual_ray_record_;
    ray.clear();
    int largest = 0;
    for (int i = 1; i < m; ++i)
        if (std::fabs(y[i]) > std::fabs(y[largest])) largest = i;
    ray.index = largest;
    ray.sign = 1;
    ray.value = y;
    return true;
}

bool Tarvos::settleUndecidedLpByCheckedRay() {
    const double time_left = auxiliarySettleTimeLeft();
    if (!(time_left > 0)) return false;
    HgLp& lp = model_.lp_;
    const HgLogOptions& log = options_.log_options;
    if (std::none_of(lp.col_cost_.begin(), lp.col_cost_.end(), [](double c) { return c != 0; })) return false;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    const double tol = options_.primal_feasibility_tolerance;
    AuxiliarySolveDepth guard;

    // The ray: min c'd over the recession cone of the bounds and rows, with c'd >= -1.
    HgLp cone;
    cone.num_col_ = lp.num_col_;
    cone.num_row_ = lp.num_row_ + 1;
    cone.sense_ = ObjSense::kMinimize;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    for (int j = 0; j < lp.num_col_; ++j) {
        cone.col_cost_.push_back(sense * lp.col_cost_[j]);
        cone.col_lower_.push_back(lp.col_lower_[j] > -kInf ? 0.0 : -kInf);
        cone.col_upper_.push_back(lp.col_upper_[j] < kInf ? 0.0 : kInf);
    }
    for (int i = 0; i < lp.num_row_; ++i) {
        cone.row_lower_.push_back(lp.row_lower_[i] > -kInf ? 0.0 : -kInf);
        cone.row_upper_.push_back(lp.row_upper_[i] < kInf ? 0.0 : kInf);
    }
    cone.row_lower_.push_back(-1.0);
    cone.row_upper_.push_back(kInf);
    HgSparseMatrix& ca = cone.a_matrix_;
    ca.format_ = MatrixFormat::kColwise;
    ca.num_col_ = cone.num_col_;
    ca.num_row_ = cone.num_row_;
    ca.start_.assign(1, 0);
    for (int j = 0; j < lp.num_col_; ++j) {
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            ca.index_.push_back(a.index_[el]);
            ca.value_.push_back(a.value_[el]);
        }
        if (lp.col_cost_[j] != 0) {
            ca.index_.push_back(lp.num_row_);
            ca.value_.push_back(sense * lp.col_cost_[j]);
        }
        ca.start_.push_back(static_cast<int>(ca.index_.size()));
    }
    std::vector<double> d;
    if (solveQuietAuxiliaryLp(std::move(cone), time_left, d) != HgModelStatus::kOptimal || !checkedRayOfLp(lp, d))
        return false;

    // A point: the LP's own last one when it meets the LP, else one of its rows and bounds without costs.
    std::vector<double> x;
    if (solution_.value_valid && valuesMeetLp(lp, solution_.col_value, tol)) {
        x = solution_.col_value;
    } else {
        HgLp rows = lp;
        rows.col_cost_.assign(lp.num_col_, 0.0);
        rows.offset_ = 0;
        rows.sense_ = ObjSense::kMinimize;
        rows.integrality_.clear();
        const double time_now = options_.time_limit - timer_.read(0);
        if (!(time_now > 0) || solveQuietAuxiliaryLp(std::move(rows), time_now, x) != HgModelStatus::kOptimal ||
            !valuesMeetLp(lp, x, tol))
            return false;
    }
    hgUserLog(log, HgLogType::kInfo,
              "LP undecided: a point of its rows and a ray of its recession cone, both checked against it, prove "
              "it unbounded\n");
    setStatusWithoutSolution(HgModelStatus::kUnbounded);
    SimplexRayRecord& ray = ekk_instance_.primal_ray_record_;
    ray.clear();
    int largest = 0;
    for (int j = 1; j < lp.num_col_; ++j)
        if (std::fabs(d[j]) > std::fabs(d[largest])) largest = j;
    ray.index = largest;
    ray.sign = d[largest] > 0 ? -1 : 1;
    ray.value = d;
    installPointOfUnboundedLp(lp, std::move(x), true);
    return true;
}

HgStatus Tarvos::callSolveLp(HgLp& lp, const std::string& message) {
    // A stop request that has already arrived is honoured before any work.
    if (stopRequested()) {
        model_status_ = HgModelStatus::kInterrupt;
        return HgStatus::kWarning;
    }
    // The simplex instance's LP name is the caller's (each path of the run names its LP).
    ekk_instance_.stop_request_ = stop_source_;
    LpSolveContext context(lp, basis_, solution_, info_, ekk_instance_, callback_, options_, timer_);
    HgStatus status;
    try {
        status = dispatchLpSolve(context, message);
    } catch (...) {
        // The LP may be inside the simplex instance: give it back unscaled before the run reports the failure.
        if (lp.is_moved_) {
            lp = std::move(ekk_instance_.lp_);
            lp.unapplyScale();
            lp.is_moved_ = false;
        }
        ekk_instance_.clearData();
        ekk_instance_.stop_request_ = nullptr;
        throw;
    }
    ekk_instance_.stop_request_ = nullptr;
    model_status_ = context.model_status_;
    // A solver that fails without naming an outcome leaves the run with a
    // failed solve, not with a status that was never set.
    if (status == HgStatus::kError && model_status_ == HgModelStatus::kNotset)
        model_status_ = HgModelStatus::kSolveError;
    if (model_status_ == HgModelStatus::kOptimal) return checkClaimedOptimality("LP");
    return status;
}

HgStatus Tarvos::callSolveMip() {
    if (solution_.value_valid) {
        std::vector<double> col_value = solution_.col_value, row_value = solution_.row_value;
        invalidateSolverData();
        solution_.col_value = std::move(col_value);
        solution_.row_value = std::move(row_value);
        solution_.value_valid = true;
    }
    if (stopRequested()) {
        model_status_ = HgModelStatus::kInterrupt;
        return HgStatus::kWarning;
    }
    const int log_dev_level = options_.log_dev_level;
    // The search leaves in the info record its solution's objective, the
    // primal-dual integral, its own largest bound or row violation and its
    // integrality violation.
    HgStatus status = solveMipWithBranchAndBound(*this);
    options_.log_dev_level = log_dev_level;
    const double mip_max_violation = info_.max_primal_infeasibility;
    const double mip_integrality_violation = info_.max_integrality_violation;
    const double primal_feasibility_tolerance = options_.primal_feasibility_tolerance;
    options_.primal_feasibility_tolerance = options_.mip_feasibility_tolerance;
    getKktFailures(options_, model_, solution_, basis_, info_);
    recountMipPrimalInfeasibilities(model_.lp_, solution_, options_.mip_feasibility_tolerance, info_);
    info_.valid = true;
    if (model_status_ == HgModelStatus::kOptimal) status = checkClaimedOptimality("MIP");
    Tarvos ray_solver;
    if (model_status_ == HgModelStatus::kOptimal &&
        mipRelaxationHasImprovingRay(model_.lp_, options_, options_.time_limit - timer_.read(0), ray_solver)) {
        hgUserLog(options_.log_options, HgLogType::kInfo,
                  "MIP has a feasible solution and its relaxation an improving ray: the MIP is unbounded\n");
        model_status_ = HgModelStatus::kUnbounded;
    }
    if (solution_.value_valid) {
        const double difference = std::fabs(mip_max_violation - info_.max_primal_infeasibility);
        if (difference > 1e-12)
            hgDevLog(options_.log_options, HgLogType::kWarning,
                     "Inconsistent max bound violation: MIP solver (%10.4g); LP (%10.4g); Difference of %10.4g\n",
                     mip_max_violation, info_.max_primal_infeasibility, difference);
        info_.max_integrality_violation = mip_integrality_violation;
        if (mip_integrality_violation > options_.mip_feasibility_tolerance)
            info_.primal_solution_status = kSolutionStatusInfeasible;
    }
    options_.primal_feasibility_tolerance = primal_feasibility_tolerance;
    return status;
}

HgPresolveStatus Tarvos::runPresolve(bool force_lp_presolve, bool force_presolve) {
    presolve_.clear();
    HgLp& lp = model_.lp_;
    const HgLogOptions& log = options_.log_options;
    if (options_.presolve == "false" && !force_presolve) return HgPresolveStatus::kNotPresolved;
    if (lp.num_col_ == 0 && lp.num_row_ == 0) return HgPresolveStatus::kNotReduced;
    lp.a_matrix_.ensureColwise();
    if (!timer_.isRunning(0)) timer_.start(0);
    const double elapsed = timer_.read(0);
    const bool limited = options_.time_limit > 0 && options_.time_limit < kInf;
    if (limited) {
        const double left = options_.time_limit - elapsed;
        if (left <= 0) {
            hgDevLog(log, HgLogType::kError, "Time limit reached while reading in matrix\n");
            presolve_.presolve_status = static_cast<int>(HgPresolveStatus::kTimeout);
            return HgPresolveStatus::kTimeout;
        }
        hgDevLog(log, HgLogType::kVerbose, "Time limit set: reading matrix took %.2g, presolve time left: %.2g\n",
                 elapsed, left);
    }
    PresolveComponentData& data = presolve_.data;
    HgPresolveStatus status;
    const double start_time = timer_.read(0);
    // A forced presolve reduces the model whatever the option says.
    const std::string presolve_option = options_.presolve;
    if (force_presolve && options_.presolve == "false") options_.presolve = "true";
    if (lp.isMip() && !force_lp_presolve) {
        // The MIP solver's presolve, with its clique table, implications and probing.
        status = presolveMipModel(callback_, options_, lp, solution_, Tarvos::makeLpSolver, data.reduced_lp_,
                                  data.postsolve_stack_);
    } else {
        data.postsolve_stack_.initIndexMaps(lp.num_row_, lp.num_col_);
        data.reduced_lp_ = lp;
        presolve_.options = &options_;
        presolve_.timer = &timer_;
        if (limited) {
            const double copy_time = timer_.read(0) - elapsed;
            const double left = options_.time_limit - copy_time;
            if (left <= 0) {
                hgDevLog(log, HgLogType::kError, "Time limit reached while copying matrix into presolve.\n");
                options_.presolve = presolve_option;
                presolve_.presolve_status = static_cast<int>(HgPresolveStatus::kTimeout);
                return HgPresolveStatus::kTimeout;
            }
            hgDevLog(log, HgLogType::kVerbose,
                     "Time limit set: copying matrix took %.2g, presolve time left: %.2g\n", copy_time, left);
        }
        presolve::HPresolve engine;
        if (!engine.okSetInput(data.reduced_lp_, options_, options_.presolve_reduction_limit, &timer_)) {
            status = HgPresolveStatus::kOutOfMemory;
        } else {
            engine.run(data.postsolve_stack_);
            data.presolve_log_ = engine.ruleLogger.ruleRecords;
            status = engine.presolveStatus;
        }
    }
    options_.presolve = presolve_option;
    presolve_.info.presolve_time = timer_.read(0) - start_time;
    presolve_.presolve_status = static_cast<int>(status);
    hgDevLog(log, HgLogType::kVerbose, "presolve_.run() returns status: %s\n",
             hgPresolveStatusToString(status).c_str());
    if (status == HgPresolveStatus::kReduced) {
        presolve_.info.n_rows_removed = lp.num_row_ - data.reduced_lp_.num_row_;
        presolve_.info.n_cols_removed = lp.num_col_ - data.reduced_lp_.num_col_;
        presolve_.info.n_nnz_removed = lp.a_matrix_.numNonzeros() - data.reduced_lp_.a_matrix_.numNonzeros();
        data.reduced_lp_.scale_.clear();
        data.reduced_lp_.is_scaled_ = false;
        data.is_valid = true;
    } else if (status == HgPresolveStatus::kReducedToEmpty) {
        presolve_.info.n_rows_removed = lp.num_row_;
        presolve_.info.n_cols_removed = lp.num_col_;
        presolve_.info.n_nnz_removed = lp.a_matrix_.numNonzeros();
        data.is_valid = true;
    }
    if (!lp.isMip()) data.reduced_lp_.integrality_.clear();
    return status;
}

bool Tarvos::setUpThreads() {
    const HgLogOptions& log = options_.log_options;
    // The processor count is asked only when a scheduler is to be made: the
    // MIP runs this for every LP it solves.
    if (!HgTaskScheduler::hasScheduler()) {
        int wanted = options_.threads;
        if (wanted == 0) wanted = tarvo::parallel::default_threads();
        HgTaskScheduler::initScheduler(wanted);
    }
    max_threads_ = tarvo::parallel::max_threads();
    if (options_.threads != 0 && options_.threads != max_threads_) {
        hgUserLog(log, HgLogType::kError,
                  "Option 'threads' is set to %d but global scheduler has already been initialized to use %d "
                  "threads. The previous scheduler instance can be destroyed by calling "
                  "Tarvos::resetGlobalScheduler().\n",
                  options_.threads, max_threads_);
        return false;
    }
    if (max_threads_ < 1) hgDevLog(log, HgLogType::kWarning, "WARNING: max_threads() returns %d\n", max_threads_);
    hgDevLog(log, HgLogType::kDetailed, "Running with %d thread(s)\n", max_threads_);
    return true;
}

HgStatus Tarvos::cleanUpSolveAfterPostsolve(double pivot_threshold, double& solve_time, int& postsolve_iterations) {
    HgLp& lp = model_.lp_;
    const std::string solver = options_.solver;
    const int strategy = options_.simplex_strategy;
    const int min_concurrency = options_.simplex_min_concurrency;
    const int max_concurrency = options_.simplex_max_concurrency;
    const double threshold = options_.factor_pivot_threshold;
    if (options_.solver == "ipm") options_.solver = "simplex";
    options_.simplex_strategy = 0;
    options_.simplex_min_concurrency = 1;
    options_.simplex_max_concurrency = 1;
    if (pivot_threshold > 0) options_.factor_pivot_threshold = pivot_threshold;
    lp.setNonbasicStatusFromBounds(solution_, basis_);
    {
        // A postsolved basis whose count of basic variables is not the row
        // count cannot be installed: the clean-up then starts without it.
        bool fits = static_cast<int>(basis_.col_status.size()) == lp.num_col_ &&
                    static_cast<int>(basis_.row_status.size()) == lp.num_row_;
        int num_basic = 0;
        if (fits) {
            for (HgBasisStatus s : basis_.col_status) num_basic += s == HgBasisStatus::kBasic;
            for (HgBasisStatus s : basis_.row_status) num_basic += s == HgBasisStatus::kBasic;
            fits = num_basic == lp.num_row_;
        }
        if (basis_.valid && !fits) {
            hgDevLog(options_.log_options, HgLogType::kWarning,
                     "Basis after postsolve has %d basic variables for %d rows: solving without it\n", num_basic,
                     lp.num_row_);
            basis_.invalidate();
        }
    }
    ekk_instance_.clearData();
    ekk_instance_.model_name_ = "Postsolve LP";
    const int iterations_before = info_.simplex_iteration_count;
    const double start = timer_.read(0);
    timer_.start(solve_clock);
    const HgStatus status =
        hgMergeCallStatus(options_.log_options,
                          callSolveLp(lp, "Solving the original LP from the solution after postsolve"), HgStatus::kOk,
                          "callSolveLp");
    timer_.stop(solve_clock);
    solve_time = timer_.read(0) - start;
    postsolve_iterations = info_.simplex_iteration_count - iterations_before;
    options_.solver = solver;
    options_.simplex_strategy = strategy;
    options_.simplex_min_concurrency = min_concurrency;
    options_.simplex_max_concurrency = max_concurrency;
    options_.factor_pivot_threshold = threshold;
    return status;
}

bool Tarvos::undoPresolve(HgSolution& solution, HgBasis& basis) {
    const HgLp& lp = model_.lp_;
    const double start_time = timer_.read(0);
    if (!presolve_.data.postsolve_stack_.undoReductions(options_, solution, basis)) return false;
    // The presolved model always minimises: every dual takes the model's own sign.
    if (lp.sense_ == ObjSense::kMaximize && solution.dual_valid) {
        for (double& d : solution.col_dual) d = -d;
        for (double& d : solution.row_dual) d = -d;
    }
    solution.row_value.assign(lp.num_row_, 0.0);
    lp.a_matrix_.product(solution.row_value, solution.col_value);
    presolve_.info.postsolve_time = timer_.read(0) - start_time;
    return true;
}

HgStatus Tarvos::presolve() {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    bool semi = false;
    for (HgVarType t : lp.integrality_)
        semi = semi || t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger;
    if (lp.has_infinite_cost_ || semi) {
        hgUserLog(log, HgLogType::kError,
                  "Model contains infinite costs or semi-variables, so cannot be presolved independently\n");
        return HgStatus::kError;
    }
    logModelReport();
    clearPresolve();
    HgStatus status = HgStatus::kOk;
    if (lp.num_col_ == 0 && lp.num_row_ == 0) {
        model_presolve_status_ = HgPresolveStatus::kNotReduced;
        presolved_model_ = model_;
    } else {
        if (!setUpThreads()) return HgStatus::kError;
        // The reductions see the linear part only: a reduced model without
        // the Hessian would be another problem, so a QP is not presolved here.
        const bool quadratic = model_.hessian_.dim_ > 0;
        timer_.start(presolve_clock);
        model_presolve_status_ = quadratic ? HgPresolveStatus::kNotPresolved : runPresolve(false, true);
        timer_.stop(presolve_clock);
        switch (model_presolve_status_) {
            case HgPresolveStatus::kNotReduced:
                presolved_model_ = model_;
                break;
            case HgPresolveStatus::kInfeasible:
                setStatusWithoutSolution(HgModelStatus::kInfeasible);
                break;
            case HgPresolveStatus::kUnboundedOrInfeasible:
                // Undecided: the verdict is the presolve status alone; only a
                // run settles the model status.
                break;
            case HgPresolveStatus::kReduced:
            case HgPresolveStatus::kReducedToEmpty:
            case HgPresolveStatus::kTimeout:
                // A presolve that ran out of time leaves the reductions made so far.
                presolved_model_.lp_ = presolve_.data.reduced_lp_;
                presolved_model_.lp_.a_matrix_.num_col_ = presolved_model_.lp_.num_col_;
                presolved_model_.lp_.a_matrix_.num_row_ = presolved_model_.lp_.num_row_;
                presolved_model_.hessian_.clear();
                if (model_presolve_status_ == HgPresolveStatus::kTimeout) status = HgStatus::kWarning;
                break;
            case HgPresolveStatus::kNotPresolved:
                if (quadratic) hgUserLog(log, HgLogType::kError, "Presolve does not reduce a model with a Hessian\n");
                status = HgStatus::kError;
                break;
            default:
                hgUserLog(log, HgLogType::kError, "Presolve fails due to memory allocation error\n");
                setStatusWithoutSolution(HgModelStatus::kPresolveError);
                status = HgStatus::kError;
                break;
        }
    }
    hgUserLog(log, HgLogType::kInfo, "Presolve status: %s\n",
              hgPresolveStatusToString(model_presolve_status_).c_str());
    return returnFromHg(status);
}

HgStatus Tarvos::postsolve(const HgSolution& solution) {
    HgBasis basis;
    basis.invalidate();
    return postsolve(solution, basis);
}

HgStatus Tarvos::postsolve(const HgSolution& solution, const HgBasis& basis) {
    const HgLogOptions& log = options_.log_options;
    const HgPresolveStatus s = model_presolve_status_;
    if (s != HgPresolveStatus::kNotPresolved && s != HgPresolveStatus::kNotReduced &&
        s != HgPresolveStatus::kReduced && s != HgPresolveStatus::kReducedToEmpty &&
        s != HgPresolveStatus::kTimeout && s != HgPresolveStatus::kOutOfMemory) {
        hgUserLog(log, HgLogType::kWarning, "Cannot run postsolve with presolve status: %s\n",
                  hgPresolveStatusToString(s).c_str());
        return HgStatus::kWarning;
    }
    if (s == HgPresolveStatus::kReduced || s == HgPresolveStatus::kReducedToEmpty) {
        const HgLp& reduced = presolve_.data.reduced_lp_;
        if (static_cast<int>(solution.col_value.size()) != reduced.num_col_) {
            hgUserLog(log, HgLogType::kError, "Primal solution provided to postsolve is incorrect size\n");
            return returnFromHg(HgStatus::kError);
        }
        const bool basis_given = basis.valid || !basis.col_status.empty() || !basis.row_status.empty();
        if (basis_given && !basisFitsModel(basis, reduced.num_col_, reduced.num_row_)) {
            hgUserLog(log, HgLogType::kError, "Basis provided to postsolve is incorrect size or inconsistent\n");
            return returnFromHg(HgStatus::kError);
        }
        const bool has_duals = solution.dual_valid || !solution.col_dual.empty() || !solution.row_dual.empty();
        if (has_duals && (static_cast<int>(solution.col_dual.size()) != reduced.num_col_ ||
                          static_cast<int>(solution.row_dual.size()) != reduced.num_row_)) {
            hgUserLog(log, HgLogType::kError, "Dual solution provided to postsolve is incorrect size\n");
            return returnFromHg(HgStatus::kError);
        }
        HgSolution restored = solution;
        restored.value_valid = true;
        restored.dual_valid = has_duals;
        // A MIP presolve keeps values only: duals and basis are not mapped back.
        const bool mip = model_.lp_.isMip();
        if (mip) {
            restored.dual_valid = false;
            restored.col_dual.clear();
            restored.row_dual.clear();
        }
        if (static_cast<int>(restored.row_value.size()) != reduced.num_row_) {
            restored.row_value.assign(reduced.num_row_, 0.0);
            reduced.a_matrix_.product(restored.row_value, restored.col_value);
        }
        HgBasis restored_basis = basis;
        restored_basis.valid = basis_given && !mip;
        timer_.start(postsolve_clock);
        const bool ok = undoPresolve(restored, restored_basis);
        timer_.stop(postsolve_clock);
        if (!ok) {
            hgUserLog(log, HgLogType::kError, "Postsolve failed: the reduction records cannot be undone\n");
            setStatusWithoutSolution(HgModelStatus::kPostsolveError);
            return returnFromHg(HgStatus::kError);
        }
        presolve_.data.postsolve_solution_ = restored;
        presolve_.data.postsolve_basis_ = restored_basis;
        presolve_.postsolve_status = 1;
        if (!mip) hgDevLog(log, HgLogType::kVerbose, "Postsolve finished\n");
        solution_ = restored;
        if (mip) return reportMipPostsolveValues();
        if (!restored.dual_valid) {
            solution_.col_dual.assign(model_.lp_.num_col_, 0.0);
            solution_.row_dual.assign(model_.lp_.num_row_, 0.0);
        }
        if (basis_given && !mip) {
            basis_ = restored_basis;
            basis_.valid = true;
            basis_.alien = false;
            basis_.debug_origin_name += ": after postsolve";
            // Cleaning up from the restored basis is a serial simplex solve of the model.
            double solve_time = 0;
            int iterations = 0;
            const HgStatus status = cleanUpSolveAfterPostsolve(-1.0, solve_time, iterations);
            if (status == HgStatus::kError) return returnFromRun(HgStatus::kError, false);
            return returnFromHg(hgMergeCallStatus(log, hgStatusFromHgModelStatus(model_status_), status,
                                                  "hgStatusFromHgModelStatus"));
        }
        basis_.clear();
        info_.objective_function_value = model_.lp_.objectiveValue(solution_.col_value);
        getKktFailures(options_, model_, solution_, basis_, info_);
        // Duals that miss c - A'y - z against the costs are no optimal answer
        // either, whatever their signs.
        int worst_col = -1;
        double worst_residual = 0;
        model_status_ = info_.num_primal_infeasibilities == 0 && info_.num_dual_infeasibilities == 0 &&
                                postsolvedDualResidualOk(model_.lp_, worst_col, worst_residual)
                            ? HgModelStatus::kOptimal
                            : HgModelStatus::kUnknown;
        hgUserLog(log, HgLogType::kInfo,
                  "Pure postsolve yields primal %ssolution, but no basis: model status is %s\n",
                  restored.dual_valid ? "and dual " : "", hgModelStatusToString(model_status_).c_str());
        return returnFromHg(HgStatus::kOk);
    }
    // Nothing was reduced: the given point is a point of the model itself.
    const HgLp& lp = model_.lp_;
    if (static_cast<int>(solution.col_value.size()) != lp.num_col_) {
        hgUserLog(log, HgLogType::kError, "Primal solution provided to postsolve is incorrect size\n");
        return returnFromHg(HgStatus::kError);
    }
    const bool basis_given = basis.valid || !basis.col_status.empty() || !basis.row_status.empty();
    if (basis_given) {
        if (!basisFitsModel(basis, lp.num_col_, lp.num_row_)) {
            hgUserLog(log, HgLogType::kError, "Basis provided to postsolve is incorrect size or inconsistent\n");
            return returnFromHg(HgStatus::kError);
        }
    }
    const bool has_duals = solution.dual_valid || !solution.col_dual.empty() || !solution.row_dual.empty();
    if (has_duals && (static_cast<int>(solution.col_dual.size()) != lp.num_col_ ||
                      static_cast<int>(solution.row_dual.size()) != lp.num_row_)) {
        hgUserLog(log, HgLogType::kError, "Dual solution provided to postsolve is incorrect size\n");
        return returnFromHg(HgStatus::kError);
    }
    solution_ = solution;
    solution_.value_valid = true;
    solution_.dual_valid = has_duals;
    solution_.row_value.assign(lp.num_row_, 0.0);
    model_.lp_.a_matrix_.product(solution_.row_value, solution_.col_value);
    // Neither an LP solve from a basis nor the LP's optimality conditions
    // settle a MIP: as after a reducing presolve, its values are reported.
    if (lp.isMip()) {
        solution_.dual_valid = false;
        solution_.col_dual.clear();
        solution_.row_dual.clear();
        return reportMipPostsolveValues();
    }
    if (!has_duals) {
        solution_.col_dual.assign(lp.num_col_, 0.0);
        solution_.row_dual.assign(lp.num_row_, 0.0);
    }
    const bool quadratic = model_.hessian_.dim_ != 0;
    if (basis_given) {
        basis_ = basis;
        basis_.valid = true;
        basis_.debug_origin_name += ": after postsolve";
        // Cleaning up from a basis is a serial simplex solve; an LP solve
        // would drop the Hessian, so a QP is finished by the QP solver, which
        // starts from the given point and basis.
        HgStatus status;
        if (quadratic) {
            status = hgMergeCallStatus(log, callSolveQp(), HgStatus::kOk, "callSolveQp");
        } else {
            double solve_time = 0;
            int iterations = 0;
            status = cleanUpSolveAfterPostsolve(-1.0, solve_time, iterations);
        }
        if (status == HgStatus::kError) return returnFromRun(HgStatus::kError, false);
        return returnFromHg(hgMergeCallStatus(log, hgStatusFromHgModelStatus(model_status_), status,
                                              "hgStatusFromHgModelStatus"));
    }
    basis_.clear();
    info_.objective_function_value = lp.objectiveValue(solution_.col_value);
    if (quadratic) info_.objective_function_value += model_.hessian_.objectiveValue(solution_.col_value);
    getKktFailures(options_, model_, solution_, basis_, info_);
    model_status_ = info_.num_primal_infeasibilities == 0 && info_.num_dual_infeasibilities == 0
                        ? HgModelStatus::kOptimal
                        : HgModelStatus::kUnknown;
    hgUserLog(log, HgLogType::kInfo, "Pure postsolve yields primal %ssolution, but no basis: model status is %s\n",
              has_duals ? "and dual " : "", hgModelStatusToString(model_status_).c_str());
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::reportMipPostsolveValues() {
    // Values of a MIP without a basis: feasibility and integrality can be
    // measured, optimality cannot.
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    basis_.invalidate();
    model_status_ = HgModelStatus::kUnknown;
    invalidateInfo();
    double objective = lp.offset_;
    for (int j = 0; j < lp.num_col_; ++j) objective += lp.col_cost_[j] * solution_.col_value[j];
    if (model_.hessian_.dim_ != 0) objective += model_.hessian_.objectiveValue(solution_.col_value);
    info_.objective_function_value = objective;
    getKktFailures(options_, model_, solution_, basis_, info_);
    double integrality_violation = 0;
    for (int j = 0; j < lp.num_col_; ++j) {
        if (lp.integrality_[j] != HgVarType::kInteger) continue;
        const double v = solution_.col_value[j];
        integrality_violation = std::max(integrality_violation, std::fabs(v - std::round(v)));
    }
    info_.max_integrality_violation = integrality_violation;
    info_.valid = true;
    hgUserLog(log, HgLogType::kWarning, "Postsolve performed for MIP, but model status cannot be known\n");
    return returnFromHg(hgMergeCallStatus(log, hgStatusFromHgModelStatus(model_status_), HgStatus::kOk,
                                          "hgStatusFromHgModelStatus"));
}

HgStatus Tarvos::crossover(const HgSolution& solution) {
    const HgLogOptions& log = options_.log_options;
    if (model_.lp_.isMip()) {
        hgUserLog(log, HgLogType::kError, "Cannot apply crossover to solve MIP\n");
        return returnFromHg(HgStatus::kError);
    }
    if (model_.hessian_.dim_ != 0) {
        hgUserLog(log, HgLogType::kError, "Cannot apply crossover to solve QP\n");
        return returnFromHg(HgStatus::kError);
    }
    clearPresolve();
    invalidateSolverData();
    returnFromHg(HgStatus::kOk);
    solution_ = solution;
    HgLp& lp = model_.lp_;
    lp.a_matrix_.ensureColwise();
    if (info_.crossover_iteration_count < 0) info_.crossover_iteration_count = 0;
    // The crossover factorisation works on the rows that bound something;
    // without any, the basic optimum does not depend on the start point and
    // the simplex solve forms it directly.
    bool every_row_free = true;
    for (int i = 0; i < lp.num_row_ && every_row_free; ++i)
        every_row_free = lp.row_lower_[i] == -kHgInf && lp.row_upper_[i] == kHgInf;
    HgStatus status;
    if (lp.num_row_ == 0) {
        status = solveUnconstrainedLp(options_, lp, model_status_, info_, solution_, basis_);
    } else if (every_row_free) {
        const std::string solver = options_.solver;
        options_.solver = "simplex";
        status = callSolveLp(lp, "Crossover: every row is free, solving the LP with the simplex method");
        options_.solver = solver;
    } else {
        status = runIpkCrossover(options_, lp, basis_, solution_, model_status_, info_, &callback_);
    }
    if (status == HgStatus::kError) return HgStatus::kError;
    info_.objective_function_value = lp.objectiveValue(solution_.col_value);
    getKktFailures(options_, model_, solution_, basis_, info_);
    return returnFromHg(status);
}

// ---------------------------------------------------------------- the run

HgStatus Tarvos::run() {
    const HgStatus status = runAsRunDoes();
    return status;
}

HgStatus Tarvos::runAsRunDoes() {
    if (!options_.use_warm_start) {
        clearPresolve();
        invalidateSolverData();
        returnFromHg(HgStatus::kOk);
    }
    logModelReport();
    if (!multi_linear_objective_.empty()) return solveMultipleObjectives();
    return runSingleObjective();
}

HgStatus Tarvos::runSingleObjective() {
    bool undo_mods = false;
    try {
        return runBody(undo_mods);
    } catch (...) {
        // Nothing may leave the engine by exception: a failure inside a solve
        // is reported as a failed run, with the run's model changes undone.
        HgModelStatus failure = HgModelStatus::kSolveError;
        std::string what = "unknown exception";
        try {
            throw;
        } catch (const std::bad_alloc&) {
            failure = HgModelStatus::kMemoryLimit;
            what = "memory allocation failure";
        } catch (const HgTask::Interrupt&) {
            what = "task interrupt";
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        hgUserLog(options_.log_options, HgLogType::kError, "Tarvos::run() failed: %s\n", what.c_str());
        if (undo_mods || !model_.lp_.mods_.isClear()) {
            HgStatus ignored = HgStatus::kError;
            unfixColumnsWithInfiniteCost(ignored);
            model_.lp_.undoMods();
        }
        setStatusWithoutSolution(failure);
        called_return_from_run = true;
        return returnFromHg(HgStatus::kError);
    }
}

// Timings of the LP path in seconds, -1 when not measured.
struct Tarvos::LpRunTimes {
    double initial_time = -1;          // run clock when the LP path starts
    double presolve_time = -1;         // presolve clock across presolve
    double presolved_solve_time = -1;  // solve of the reduced LP
    double postsolve_time = -1;        // mapping the reduced solution back
    double solve_time = -1;            // last solve of the full LP
    int postsolve_iterations = -1;     // simplex iterations of the clean-up solve
};

HgStatus Tarvos::runBody(bool& undo_mods) {
    HgLp& lp = model_.lp_;
    HgStatus return_status = HgStatus::kOk;
    if (std::optional<HgStatus> exit = startRun(undo_mods)) return *exit;
    if (std::optional<HgStatus> exit = checkModelForRun(return_status, undo_mods)) return *exit;
    const bool is_mip = lp.isMip();
    if (std::optional<HgStatus> exit = runQpOrMipPath(is_mip, return_status, undo_mods)) return *exit;
    if (is_mip) logLpRelaxationNotice(undo_mods);
    // Only a solver other than "auto" brings a quadratic objective here: the
    // answer is that of the linear terms alone, and the log says so.
    if (model_.hessian_.dim_ != 0)
        hgUserLog(options_.log_options, HgLogType::kWarning,
                  "Solving the LP without its Hessian since solver = %s: the quadratic terms are ignored and the "
                  "objective value is that of the linear terms only\n",
                  options_.solver.c_str());
    if (std::optional<HgStatus> exit = prepareLpStart(return_status, undo_mods)) return *exit;
    LpRunTimes times;
    times.initial_time = timer_.read(0);
    const bool warm_capable = options_.solver == "simplex" || options_.solver == "auto";
    const int num_nz = lp.a_matrix_.numNonzeros();
    if (warm_capable && (basis_.usable || options_.presolve == "false" || num_nz == 0)) {
        if (std::optional<HgStatus> exit = solveLpWithoutPresolve(return_status, undo_mods, times)) return *exit;
    } else {
        if (std::optional<HgStatus> exit = solveLpWithPresolve(return_status, undo_mods, times)) return *exit;
    }
    if (settleUndecidedLp()) return_status = HgStatus::kOk;
    info_.valid = true;
    logLpTimings(lp.model_name_, timer_.read(0) - times.initial_time, times.presolve_time, times.presolved_solve_time,
                 times.postsolve_time, times.solve_time, times.postsolve_iterations);
    return_status = hgMergeCallStatus(options_.log_options, hgStatusFromHgModelStatus(model_status_), return_status,
                                      "hgStatusFromHgModelStatus");
    return returnFromRun(return_status, undo_mods);
}

std::optional<HgStatus> Tarvos::startRun(bool& undo_mods) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (options_.debug_level < 0) options_.debug_level = 0;

    if (!setUpThreads()) return HgStatus::kError;

    if (!called_return_from_run) {
        hgDevLog(log, HgLogType::kError, "Tarvos::run() called with called_return_from_run false\n");
        return HgStatus::kError;
    }
    logCoefficientRanges(log, lp);
    if (lp.has_infinite_cost_) {
        if (fixColumnsWithInfiniteCost() == HgStatus::kError) {
            setStatusWithoutSolution(HgModelStatus::kUnknown);
            return returnFromHg(HgStatus::kError);
        }
        undo_mods = true;
    }
    lp.resizeStorage();
    model_.hessian_.resizeStorage();
    if (model_.hessian_.dim_ == 0) model_.hessian_.clear();
    if (lp.isMip() && solution_.value_valid && completeUserSolution() == HgStatus::kError) return HgStatus::kError;

    called_return_from_run = false;
    model_status_ = HgModelStatus::kNotset;
    invalidateInfo();
    info_.simplex_iteration_count = 0;
    info_.ipm_iteration_count = 0;
    info_.crossover_iteration_count = 0;
    info_.pdhg_iteration_count = 0;
    info_.qp_iteration_count = 0;
    timer_.start(0);
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::checkModelForRun(HgStatus& return_status, bool& undo_mods) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (lp.num_col_ == 0) {
        // Without columns every row's activity is 0: a row whose sides leave
        // out 0 (beyond the feasibility tolerance) makes the model infeasible,
        // not empty.
        const double tol = options_.primal_feasibility_tolerance;
        for (int r = 0; r < lp.num_row_; ++r) {
            if (lp.row_lower_[r] > tol || lp.row_upper_[r] < -tol) {
                setStatusWithoutSolution(HgModelStatus::kInfeasible);
                return returnFromRun(HgStatus::kOk, undo_mods);
            }
        }
        setStatusWithoutSolution(HgModelStatus::kModelEmpty);
        return returnFromRun(HgStatus::kOk, undo_mods);
    }
    if (!rectifyInconsistentBounds()) {
        setStatusWithoutSolution(HgModelStatus::kInfeasible);
        return returnFromRun(HgStatus::kOk, undo_mods);
    }
    lp.a_matrix_.ensureColwise();
    {
        // The largest magnitude, in four independent maxima (a NaN entry is
        // passed over, as the comparison with the limit passes it over).
        const double* value = lp.a_matrix_.value_.data();
        const int num_nz = lp.a_matrix_.numNonzeros();
        double largest[4] = {0, 0, 0, 0};
        int el = 0;
        for (; el + 4 <= num_nz; el += 4)
            for (int k = 0; k < 4; ++k) largest[k] = std::max(largest[k], std::fabs(value[el + k]));
        for (; el < num_nz; ++el) largest[0] = std::max(largest[0], std::fabs(value[el]));
        if (num_nz > 0 && std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3])) >=
                              options_.large_matrix_value) {
            hgUserLog(log, HgLogType::kError, "Cannot solve a model with a |value| exceeding %g in constraint matrix\n",
                      options_.large_matrix_value);
            return returnFromRun(HgStatus::kError, undo_mods);
        }
    }
    if (options_.debug_level > 0) {
        return_status = hgMergeCallStatus(log, assessLp(lp, options_), return_status, "assessLp");
        if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
        if (checkOptions(log, options_.records) != HgOptionStatus::kOk)
            return returnFromRun(HgStatus::kError, undo_mods);
    }
    if (!lp.model_name_.empty())
        hgDevLog(log, HgLogType::kVerbose, "Solving model: <%s>; rows = %d; cols = %d \n", lp.model_name_.c_str(),
                 lp.num_row_, lp.num_col_);
    if (!options_.solve_relaxation) {
        bool made_mods = false;
        const HgStatus semi_status = assessSemiVariableBounds(lp, options_, made_mods);
        undo_mods = undo_mods || made_mods;
        if (semi_status == HgStatus::kError) {
            setStatusWithoutSolution(HgModelStatus::kSolveError);
            return returnFromRun(HgStatus::kError, undo_mods);
        }
    }
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::runQpOrMipPath(bool is_mip, HgStatus& return_status, bool& undo_mods) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (options_.solver == "auto") {
        if (model_.hessian_.dim_ != 0) {
            if (is_mip && !options_.solve_relaxation) {
                hgUserLog(log, HgLogType::kError, "Cannot solve MIQP problems with Tarvos\n");
                return returnFromRun(HgStatus::kError, undo_mods);
            }
            if (is_mip) {
                bool made_mods = false;
                relaxSemiVariableLowerBounds(lp, made_mods);
                undo_mods = undo_mods || made_mods;
            }
            if (!checkHessianDiagonal(options_, model_.hessian_, lp.sense_)) {
                hgUserLog(log, HgLogType::kError, "Cannot solve non-convex QP problems with Tarvos\n");
                model_status_ = HgModelStatus::kSolveError;
                return returnFromRun(HgStatus::kError, undo_mods);
            }
            return_status = hgMergeCallStatus(log, callSolveQp(), return_status, "callSolveQp");
            return returnFromRun(return_status, undo_mods);
        }
        if (is_mip && !options_.solve_relaxation) {
            return_status = hgMergeCallStatus(log, callSolveMip(), return_status, "callSolveMip");
            return returnFromRun(return_status, undo_mods);
        }
    }
    return std::nullopt;
}

void Tarvos::logLpRelaxationNotice(bool& undo_mods) {
    bool made_mods = false;
    relaxSemiVariableLowerBounds(model_.lp_, made_mods);
    undo_mods = undo_mods || made_mods;
    const bool relax = options_.solve_relaxation;
    const bool not_auto = options_.solver != "auto";
    hgUserLog(options_.log_options, HgLogType::kInfo, "Solving LP relaxation since%s%s%s\n",
              relax ? " solve_relaxation is true" : "", relax && not_auto ? " and" : "",
              not_auto ? (" solver = " + options_.solver).c_str() : "");
}

std::optional<HgStatus> Tarvos::prepareLpStart(HgStatus& return_status, bool undo_mods) {
    const HgLogOptions& log = options_.log_options;
    if (options_.icrash) {
        return_status = hgMergeCallStatus(log, runICrashThenCrossover(), return_status, "runICrashThenCrossover");
        if (return_status == HgStatus::kError) {
            if (model_status_ == HgModelStatus::kNotset) model_status_ = HgModelStatus::kSolveError;
            return returnFromRun(HgStatus::kError, undo_mods);
        }
    }
    if (basis_.valid) {
        // The QP solver leaves its active set as the basis: its free directions
        // are basic too, so after a QP run (the model solved now as its LP part,
        // or its Hessian taken away) the count of basic variables need not be
        // the row count, and the simplex cannot install it. The LP then starts
        // from the kept point instead.
        const HgLp& lp = model_.lp_;
        int num_basic = 0;
        for (HgBasisStatus s : basis_.col_status) num_basic += s == HgBasisStatus::kBasic;
        for (HgBasisStatus s : basis_.row_status) num_basic += s == HgBasisStatus::kBasic;
        if (static_cast<int>(basis_.col_status.size()) != lp.num_col_ ||
            static_cast<int>(basis_.row_status.size()) != lp.num_row_ || num_basic != lp.num_row_) {
            hgDevLog(log, HgLogType::kWarning,
                     "Basis has %d basic variables for %d rows: the LP is solved without it\n", num_basic,
                     lp.num_row_);
            basis_.invalidate();
        }
    }
    if (!basis_.valid && solution_.value_valid) {
        return_status = hgMergeCallStatus(log, basisForSolution(), return_status, "basisForSolution");
        if (return_status == HgStatus::kError) {
            // The basis could not be formed: the solve step failed.
            model_status_ = HgModelStatus::kSolveError;
            return returnFromRun(HgStatus::kError, undo_mods);
        }
    }
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::solveLpWithoutPresolve(HgStatus& return_status, bool undo_mods, LpRunTimes& times) {
    HgLp& lp = model_.lp_;
    ekk_instance_.model_name_ = "LP without presolve, or with basis, or unconstrained";
    if (basis_.usable) lp.setNonbasicStatusFromBounds(solution_, basis_);
    timer_.start(solve_clock);
    return_status = hgMergeCallStatus(options_.log_options,
                                      callSolveLp(lp, "Solving LP without presolve, or with basis, or unconstrained"),
                                      return_status, "callSolveLp");
    timer_.stop(solve_clock);
    times.solve_time = timer_.read(0) - times.initial_time;
    if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::solveLpWithPresolve(HgStatus& return_status, bool undo_mods, LpRunTimes& times) {
    const HgLogOptions& log = options_.log_options;
    runLpPresolve(times);
    switch (model_presolve_status_) {
        case HgPresolveStatus::kNotPresolved:
        case HgPresolveStatus::kNotReduced: return solveUnreducedLp(return_status, undo_mods, times);
        case HgPresolveStatus::kReduced:
        case HgPresolveStatus::kReducedToEmpty: return solveReducedLp(return_status, undo_mods, times);
        case HgPresolveStatus::kTimeout:
            setStatusWithoutSolution(HgModelStatus::kTimeLimit);
            hgDevLog(log, HgLogType::kWarning, "Presolve reached timeout\n");
            return returnFromRun(HgStatus::kWarning, undo_mods);
        case HgPresolveStatus::kInfeasible: {
            // Presolve proves infeasibility on the model it has reduced so
            // far: after reductions that carry a row's slack into other rows
            // multiplied by large ratios (a substitution through a nearly
            // singular pair of rows), a model feasible within the tolerances
            // may look infeasible there, and after reductions that may cut
            // feasible points the verdict is open. The model then decides.
            const presolve::HgPostsolveStack& stack = presolve_.data.postsolve_stack_;
            if (stack.reducedInfeasibilityIsAmplified() || stack.reducedInfeasibilityIsUndecided()) {
                hgUserLog(log, HgLogType::kInfo,
                          "Presolve finds the LP infeasible after reductions that amplify the tolerances %g-fold%s: "
                          "solving the original LP\n",
                          stack.toleranceAmplificationRatio(),
                          stack.reducedInfeasibilityIsUndecided() ? " or may cut feasible points" : "");
                return solveOriginalLpForReducedVerdict(HgModelStatus::kInfeasible, return_status, undo_mods);
            }
            // Its other verdicts are held to multipliers of the LP's own rows
            // (settleUndecidedLpByCheckedProof): the parallel-row and column
            // tests on what four rows with entries of 1e-9 beside 2.5e7 and
            // 1e10 reduced to found a conflict in an LP with the feasible
            // point x0 = -1e12, x2 = 2.5e9. Where no such proof is found,
            // the original LP decides.
            model_status_ = HgModelStatus::kUnknown;
            if (auxiliarySettleTimeLeft() > 0) {
                if (!settleUndecidedLpByCheckedProof()) {
                    hgUserLog(log, HgLogType::kInfo,
                              "Presolve finds the LP infeasible, but no multipliers of its rows prove it: solving "
                              "the original LP\n");
                    return solveOriginalLpForReducedVerdict(HgModelStatus::kInfeasible, return_status, undo_mods);
                }
            } else {
                setStatusWithoutSolution(HgModelStatus::kInfeasible);
            }
            hgUserLog(log, HgLogType::kInfo, "Problem status detected on presolve: %s\n",
                      modelStatusToString(HgModelStatus::kInfeasible).c_str());
            return returnFromRun(return_status, undo_mods);
        }
        case HgPresolveStatus::kUnboundedOrInfeasible: {
            hgUserLog(log, HgLogType::kInfo, "Problem status detected on presolve: %s\n",
                      modelStatusToString(HgModelStatus::kUnboundedOrInfeasible).c_str());
            return settleUnboundedOrInfeasible(return_status, undo_mods);
        }
        case HgPresolveStatus::kOutOfMemory:
            setStatusWithoutSolution(HgModelStatus::kMemoryLimit);
            hgUserLog(log, HgLogType::kError, "Presolve fails due to memory allocation error\n");
            return returnFromRun(HgStatus::kError, undo_mods);
        default:
            setStatusWithoutSolution(HgModelStatus::kPresolveError);
            hgDevLog(log, HgLogType::kError, "Presolve returned status %d\n", static_cast<int>(model_presolve_status_));
            return returnFromRun(HgStatus::kError, undo_mods);
    }
}

void Tarvos::runLpPresolve(LpRunTimes& times) {
    const bool requires_basis_postsolve = options_.lp_presolve_requires_basis_postsolve;
    if (options_.solver == "ipm" && options_.run_crossover == "false")
        options_.lp_presolve_requires_basis_postsolve = false;
    timer_.start(presolve_clock);
    const double presolve_start = timer_.read(presolve_clock);
    model_presolve_status_ = runPresolve(true, false);
    timer_.stop(presolve_clock);
    times.presolve_time = timer_.read(presolve_clock) - presolve_start;
    presolve_.info.presolve_time = times.presolve_time;
    options_.lp_presolve_requires_basis_postsolve = requires_basis_postsolve;
}

HgStatus Tarvos::settleUnboundedOrInfeasible(HgStatus return_status, bool undo_mods, bool may_be_feasible) {
    if (options_.allow_unbounded_or_infeasible && !may_be_feasible) {
        setStatusWithoutSolution(HgModelStatus::kUnboundedOrInfeasible);
        return returnFromRun(return_status, undo_mods);
    }
    ekk_instance_.clearData();
    solveOriginalLpWithPrimalSimplex("Solving the original LP with primal simplex to determine infeasible or unbounded");
    settleUndecidedLp();
    if (return_status != HgStatus::kError) info_.valid = true;
    return returnFromRun(return_status, undo_mods);
}

// One primal simplex solve of the model itself (solver and strategy as the
// caller had them afterwards).
void Tarvos::solveOriginalLpWithPrimalSimplex(const char* message) {
    const std::string solver = options_.solver;
    const int strategy = options_.simplex_strategy;
    options_.solver = "simplex";
    options_.simplex_strategy = 4;
    timer_.start(solve_clock);
    callSolveLp(model_.lp_, message);
    timer_.stop(solve_clock);
    options_.solver = solver;
    options_.simplex_strategy = strategy;
}

HgStatus Tarvos::solveOriginalLpForReducedVerdict(HgModelStatus reduced_verdict, HgStatus return_status,
                                                   bool undo_mods) {
    // The model's own solve gives the point and the ray, and the verdict
    // where it can only be the sounder one: a feasible point of the model
    // against an infeasibility found through amplified tolerances. When it
    // ends undecided, or contradicts an unboundedness of the presolved
    // model (whose reductions kept every feasible point: its own phase 1
    // may fail on rows parallel but for their last bits), the unboundedness
    // stands, without a solution. An infeasibility found through amplified
    // tolerances or reductions that may cut feasible points proves nothing
    // on its own: the model's solve ending on a time or iteration limit (or
    // an interrupt) keeps that status, any other undecided end is Unknown.
    ekk_instance_.clearData();
    setStatusWithoutSolution(HgModelStatus::kNotset);
    solveOriginalLpWithPrimalSimplex("Solving the original LP with primal simplex for its own verdict, point and ray");
    settleUndecidedLp();
    const bool decided = reduced_verdict == HgModelStatus::kUnbounded
                             ? model_status_ == HgModelStatus::kUnbounded
                             : model_status_ == HgModelStatus::kOptimal || model_status_ == HgModelStatus::kInfeasible ||
                                   model_status_ == HgModelStatus::kUnbounded;
    if (!decided && reduced_verdict == HgModelStatus::kUnbounded) {
        hgUserLog(options_.log_options, HgLogType::kInfo,
                  "The original LP ends %s: the presolved model's verdict %s stands\n",
                  modelStatusToString(model_status_).c_str(), modelStatusToString(reduced_verdict).c_str());
        ekk_instance_.clearData();
        setStatusWithoutSolution(reduced_verdict);
    } else if (!decided) {
        const bool on_limit = model_status_ == HgModelStatus::kTimeLimit ||
                              model_status_ == HgModelStatus::kIterationLimit ||
                              model_status_ == HgModelStatus::kInterrupt;
        const HgModelStatus ends = model_status_;
        if (!on_limit) {
            ekk_instance_.clearData();
            setStatusWithoutSolution(HgModelStatus::kUnknown);
        }
        hgUserLog(options_.log_options, HgLogType::kInfo,
                  "The original LP ends %s: the presolved model's verdict %s is unproven, the model status is %s\n",
                  modelStatusToString(ends).c_str(), modelStatusToString(reduced_verdict).c_str(),
                  modelStatusToString(model_status_).c_str());
        if (return_status != HgStatus::kError) return_status = HgStatus::kWarning;
    }
    if (return_status != HgStatus::kError) info_.valid = true;
    return returnFromRun(return_status, undo_mods);
}

std::optional<HgStatus> Tarvos::solveUnreducedLp(HgStatus& return_status, bool undo_mods, LpRunTimes& times) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    const bool not_presolved = model_presolve_status_ == HgPresolveStatus::kNotPresolved;
    ekk_instance_.model_name_ = not_presolved ? "Original LP" : "Unreduced LP";
    if (!not_presolved) logPresolveReductions(log, lp, false);
    const double start = timer_.read(0);
    timer_.start(solve_clock);
    return_status = hgMergeCallStatus(log,
                                      callSolveLp(lp, model_presolve_status_ == HgPresolveStatus::kNotPresolved
                                                          ? "Not presolved: solving the LP"
                                                          : "Problem not reduced by presolve: solving the LP"),
                                      return_status, "callSolveLp");
    timer_.stop(solve_clock);
    times.solve_time = timer_.read(0) - start;
    if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::solveReducedLp(HgStatus& return_status, bool undo_mods, LpRunTimes& times) {
    // Solve the presolved LP (an empty one is solved by its postsolve alone),
    // map its solution and basis back, and finish the model from that basis.
    double pivot_threshold = -1.0;
    if (model_presolve_status_ == HgPresolveStatus::kReducedToEmpty) {
        takeEmptyReducedSolution();
    } else if (std::optional<HgStatus> exit = solvePresolvedLp(return_status, undo_mods, pivot_threshold, times)) {
        return exit;
    }
    if (std::optional<HgStatus> exit = settleOpenReducedVerdict(return_status, undo_mods)) return exit;
    if (model_status_ == HgModelStatus::kUnbounded) {
        // The reduced LP's point and ray are over the reduced LP only: the
        // removed columns are missing (a fixed column would read 0) and its
        // objective is the reduced one. The model itself is solved for a
        // point and a ray of its own, and for its own verdict (a presolve
        // that merged rows within tolerances may have made it feasible).
        hgUserLog(options_.log_options, HgLogType::kInfo,
                  "Presolved LP is %s: solving the original LP for a point and a ray of its own\n",
                  modelStatusToString(model_status_).c_str());
        return solveOriginalLpForReducedVerdict(HgModelStatus::kUnbounded, return_status, undo_mods);
    }
    adoptReducedLpStatus();
    return postsolveReducedLp(return_status, undo_mods, pivot_threshold, times);
}

void Tarvos::takeEmptyReducedSolution() {
    logPresolveReductions(options_.log_options, model_.lp_, true);
    solution_.clear();
    basis_.clear();
    basis_.debug_origin_name = "Presolve to empty";
    basis_.valid = true;
    basis_.alien = false;
    basis_.usable = true;
    basis_.was_alien = false;
    solution_.value_valid = true;
    solution_.dual_valid = true;
}

std::optional<HgStatus> Tarvos::solvePresolvedLp(HgStatus& return_status, bool undo_mods, double& pivot_threshold,
                                                 LpRunTimes& times) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    HgLp& reduced = presolve_.data.reduced_lp_;
    reduced.a_matrix_.num_col_ = reduced.num_col_;
    reduced.a_matrix_.num_row_ = reduced.num_row_;
    double min_matrix_value = kInf;
    for (double v : reduced.a_matrix_.value_) min_matrix_value = std::min(min_matrix_value, std::fabs(v));
    if (min_matrix_value <= options_.small_matrix_value && options_.log_dev_level)
        reportValueDistribution(&log, "Small values in matrix", reduced.a_matrix_.numNonzeros(),
                                reduced.a_matrix_.value_, false, reduced.model_name_);
    return_status = hgMergeCallStatus(log, cleanBounds(options_, reduced), return_status, "cleanBounds");
    if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
    const int full_nz = lp.a_matrix_.numNonzeros(), reduced_nz = reduced.a_matrix_.numNonzeros();
    hgUserLog(log, HgLogType::kInfo,
              "Presolving finished. Reductions: rows %d(-%d); columns %d(-%d); elements %d(%c%d)\n", reduced.num_row_,
              lp.num_row_ - reduced.num_row_, reduced.num_col_, lp.num_col_ - reduced.num_col_, reduced_nz,
              full_nz >= reduced_nz ? '-' : '+', std::abs(full_nz - reduced_nz));
    // The simplex instance holds the data of the LP it solved last: the
    // presolved LP starts afresh, and so does the original after postsolve
    // (from the restored basis).
    ekk_instance_.clearData();
    ekk_instance_.model_name_ = "Presolved LP";
    const double objective_bound = options_.objective_bound;
    options_.objective_bound = kInf;
    double start = timer_.read(0);
    timer_.start(solve_clock);
    return_status = hgMergeCallStatus(log, callSolveLp(reduced, "Solving presolved LP"), return_status, "callSolveLp");
    timer_.stop(solve_clock);
    times.presolved_solve_time = timer_.read(0) - start;
    options_.objective_bound = objective_bound;
    pivot_threshold = ekk_instance_.status_.initialised_for_solve ? ekk_instance_.info_.factor_pivot_threshold : -1.0;
    if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::settleOpenReducedVerdict(HgStatus return_status, bool undo_mods) {
    // Reductions that only keep an optimum may have cut every feasible point
    // of an unbounded model, or dropped what made a model infeasible: then
    // the reduced LP's verdict is open.
    const presolve::HgPostsolveStack& stack = presolve_.data.postsolve_stack_;
    const bool open = (model_status_ == HgModelStatus::kInfeasible && stack.reducedInfeasibilityIsUndecided()) ||
                      (model_status_ == HgModelStatus::kUnbounded && stack.reducedUnboundednessIsUndecided());
    // An infeasibility found within tolerances that presolve made stricter
    // is not one of the LP's.
    // So is one of a reduced LP whose sides took sums their doubles could
    // not hold (sides near 1e12 move in steps of 2^-12).
    const bool amplified = model_status_ == HgModelStatus::kInfeasible &&
                           (stack.reducedInfeasibilityIsAmplified() || stack.reducedSidesRounded());
    if (!open && !amplified) return std::nullopt;
    hgUserLog(options_.log_options, HgLogType::kInfo, "Presolved LP is %s, which for the LP means: %s\n",
              modelStatusToString(model_status_).c_str(),
              amplified ? "nothing sure" : modelStatusToString(HgModelStatus::kUnboundedOrInfeasible).c_str());
    // the solution and basis belong to the reduced LP
    ekk_instance_.clearData();
    setStatusWithoutSolution(HgModelStatus::kNotset);
    return settleUnboundedOrInfeasible(return_status, undo_mods, amplified);
}

void Tarvos::adoptReducedLpStatus() {
    switch (model_status_) {
        case HgModelStatus::kInfeasible:
        case HgModelStatus::kUnboundedOrInfeasible:
        case HgModelStatus::kUnbounded:
        case HgModelStatus::kTimeLimit:
        case HgModelStatus::kIterationLimit:
        case HgModelStatus::kInterrupt: {
            // The reduced LP's answer holds for the model; its
            // solution and basis belong to the reduced LP only.
            const HgModelStatus reduced_status = model_status_;
            ekk_instance_.clearData();
            setStatusWithoutSolution(reduced_status);
            break;
        }
        default: break;
    }
}

std::optional<HgStatus> Tarvos::postsolveReducedLp(HgStatus& return_status, bool undo_mods, double pivot_threshold,
                                                   LpRunTimes& times) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    const bool postsolve = model_presolve_status_ == HgPresolveStatus::kReducedToEmpty ||
                           model_status_ == HgModelStatus::kOptimal || model_status_ == HgModelStatus::kUnknown;
    if (!postsolve) return std::nullopt;
    if (model_status_ == HgModelStatus::kUnknown)
        hgUserLog(log, HgLogType::kWarning, "Running postsolve on non-optimal solution of reduced LP\n");
    HgSolution restored = solution_;
    HgBasis restored_basis = basis_;
    if (!undoPresolve(restored, restored_basis)) {
        hgUserLog(log, HgLogType::kError, "Postsolve return status is %d\n", 0);
        setStatusWithoutSolution(HgModelStatus::kPostsolveError);
        return returnFromRun(HgStatus::kError, undo_mods);
    }
    times.postsolve_time = presolve_.info.postsolve_time;
    hgDevLog(log, HgLogType::kVerbose, "Postsolve finished\n");
    solution_ = restored;
    solution_.value_valid = true;
    solution_.dual_valid = true;
    if (!restored_basis.valid) {
        // No clean-up solve follows (an interior point without crossover):
        // the objective so far is the presolved LP's, which minimises and
        // lacks the removed columns.
        basis_.invalidate();
        info_.objective_function_value = lp.objectiveValue(solution_.col_value);
        const bool beyond_rounding = checkPostsolvedPointWithoutBasis(lp);
        // A postsolved interior point that is optimal only beyond the
        // rounding of its terms is kept for when the unreduced LP ends no
        // better: the interior point on that LP often meets its rows within
        // the tolerance itself, and then its answer is taken.
        const bool ipm_point = options_.solver == "ipm" && !options_.run_centring;
        std::optional<std::pair<HgSolution, HgInfo>> kept;
        if (ipm_point && beyond_rounding) {
            hgUserLog(log, HgLogType::kInfo,
                      "Postsolved interior point is optimal only beyond the rounding of its terms\n");
            kept.emplace(solution_, info_);
            model_status_ = HgModelStatus::kUnknown;
        }
        if (std::optional<HgStatus> exit = solveOriginalLpAfterUnknownPostsolve(return_status, undo_mods, times))
            return exit;
        if (kept && model_status_ == HgModelStatus::kUnknown) {
            hgUserLog(log, HgLogType::kInfo,
                      "Original LP ended unknown: the postsolved interior point is taken as optimal\n");
            const int ipm_iterations = info_.ipm_iteration_count;
            const int crossover_iterations = info_.crossover_iteration_count;
            const int simplex_iterations = info_.simplex_iteration_count;
            solution_ = std::move(kept->first);
            info_ = kept->second;
            info_.ipm_iteration_count = ipm_iterations;
            info_.crossover_iteration_count = crossover_iterations;
            info_.simplex_iteration_count = simplex_iterations;
            basis_.invalidate();
            model_status_ = HgModelStatus::kOptimal;
            return_status = HgStatus::kOk;
        }
    } else {
        basis_ = restored_basis;
        basis_.valid = true;
        basis_.usable = true;
        basis_.debug_origin_name += ": after postsolve";
        // The postsolved point carries the rounding of the undone reductions
        // (nonbasic values a few ulps off their bounds); the clean-up solve
        // below puts them back, and the check on return judges the final point.
        debugHgSolution("After returning from postsolve", options_, model_, solution_, basis_);
        // Clean-up: the full LP is finished by the serial simplex from the
        // postsolved basis.
        return_status = cleanUpSolveAfterPostsolve(pivot_threshold, times.solve_time, times.postsolve_iterations);
        if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
        if (times.postsolve_iterations > 0)
            hgUserLog(log, HgLogType::kInfo, "Required %d simplex iterations after postsolve\n",
                      times.postsolve_iterations);
    }
    return std::nullopt;
}

std::optional<HgStatus> Tarvos::solveOriginalLpAfterUnknownPostsolve(HgStatus& return_status, bool undo_mods,
                                                                      LpRunTimes& times) {
    // Without a basis nothing finishes the model from the postsolved point:
    // an interior point whose postsolved point misses the model's tolerances
    // (undoing the reductions multiplies the reduced LP's rounding by their
    // entries) or whose reduced LP ended unknown is not the model's answer
    // yet. The interior point then solves the model itself, unreduced.
    if (model_status_ != HgModelStatus::kUnknown || options_.solver != "ipm" || options_.run_centring)
        return std::nullopt;
    HgLp& lp = model_.lp_;
    hgUserLog(options_.log_options, HgLogType::kInfo,
              "Postsolved interior point is not optimal: solving the original LP without presolve\n");
    ekk_instance_.clearData();
    ekk_instance_.model_name_ = "Original LP";
    const double start = timer_.read(0);
    timer_.start(solve_clock);
    return_status = hgMergeCallStatus(options_.log_options, callSolveLp(lp, "Solving the original LP without presolve"),
                                      HgStatus::kOk, "callSolveLp");
    timer_.stop(solve_clock);
    times.solve_time = timer_.read(0) - start;
    if (return_status == HgStatus::kError) return returnFromRun(HgStatus::kError, undo_mods);
    return std::nullopt;
}

namespace {
// The objective gap that the duals of a point leave, each item's dual paired
// with its nearest finite bound: the sum over columns and rows of |dual|
// times the distance of the value from that bound (from 0 for an item
// without a finite bound), and over columns of |c - A'y - z| times the
// value. It bounds the difference between the point's objective and the
// dual objective of those pairings (the matrix column-wise).
double postsolvedObjectiveGap(const HgLp& lp, const HgSolution& solution) {
    if (static_cast<int>(solution.col_dual.size()) != lp.num_col_ ||
        static_cast<int>(solution.row_dual.size()) != lp.num_row_ ||
        static_cast<int>(solution.row_value.size()) != lp.num_row_)
        return kInf;
    double gap = 0;
    auto add = [&](double lower, double upper, double value, double dual) {
        if (dual == 0) return;
        double distance = kInf;
        if (lower > -kInf) distance = std::fabs(value - lower);
        if (upper < kInf) distance = std::min(distance, std::fabs(upper - value));
        if (!(distance < kInf)) distance = std::fabs(value);
        gap += std::fabs(dual) * distance;
    };
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; ++j) {
        add(lp.col_lower_[j], lp.col_upper_[j], solution.col_value[j], solution.col_dual[j]);
        // the part of the reduced cost c - A'y that the column dual lacks
        // adds its product with the value
        double residual = lp.col_cost_[j] - solution.col_dual[j];
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            residual -= a.value_[el] * solution.row_dual[a.index_[el]];
        gap += std::fabs(residual * solution.col_value[j]);
    }
    for (int i = 0; i < lp.num_row_; ++i)
        add(lp.row_lower_[i], lp.row_upper_[i], solution.row_value[i], solution.row_dual[i]);
    return gap;
}
}  // namespace

bool Tarvos::checkPostsolvedPointWithoutBasis(HgLp& lp) {
    // The reduced LP's optimality says nothing of the rounding that undoing
    // the reductions adds: the postsolved point is judged on the model itself,
    // with its row activities recomputed from the column values. True when
    // the point stays optimal only through the rounding of its terms.
    const HgLogOptions& log = options_.log_options;
    if (static_cast<int>(solution_.col_value.size()) != lp.num_col_) return false;
    lp.a_matrix_.ensureColwise();
    solution_.row_value.assign(lp.num_row_, 0.0);
    lp.a_matrix_.product(solution_.row_value, solution_.col_value);
    getKktFailures(options_, lp, solution_, basis_, info_);
    const bool plain_failures = info_.num_primal_infeasibilities != 0 || info_.num_dual_infeasibilities != 0;
    // An interior point is judged beyond the rounding of the sums that make
    // up its row activities and reduced costs, as the LP dispatch judges it
    // when no presolve came first: beside terms of 6.6e9 a row whose exact
    // activity is its bound computes one ulp (9.5e-7) off it, and its row
    // dual of 7.8e-5 then counted as a dual infeasibility.
    if (options_.solver == "ipm" || options_.run_centring)
        recountInfeasibilitiesBeyondRounding(lp, solution_, options_.primal_feasibility_tolerance,
                                             options_.dual_feasibility_tolerance, info_);
    if (model_status_ != HgModelStatus::kOptimal) return false;
    if (info_.num_primal_infeasibilities != 0 || info_.num_dual_infeasibilities != 0) {
        hgUserLog(log, HgLogType::kWarning,
                  "Postsolved solution has num/max %d / %g primal and %d / %g dual infeasibilities: model status "
                  "is unknown\n",
                  info_.num_primal_infeasibilities, info_.max_primal_infeasibility,
                  info_.num_dual_infeasibilities, info_.max_dual_infeasibility);
        model_status_ = HgModelStatus::kUnknown;
        return false;
    }
    // A point that passes only through the rounding of its terms is
    // optimal when its duals also close the objective gap. Beside terms of
    // 1e16 a row missed by 0.05 is at no bound, and every dual within the
    // tolerance passes: a column at 1e18 with a reduced cost of -5e-10
    // left the objective 1e-4 (4e4) short of the optimum.
    if (plain_failures) {
        const double gap = postsolvedObjectiveGap(lp, solution_);
        if (!(gap <= options_.ipm_optimality_tolerance * (1 + std::fabs(info_.objective_function_value)))) {
            hgUserLog(log, HgLogType::kWarning,
                      "Postsolved interior point leaves an objective gap of %g: model status is unknown\n", gap);
            model_status_ = HgModelStatus::kUnknown;
            return false;
        }
    }
    // The dual infeasibilities only test the signs of the column duals. Each
    // undone reduction keeps c - A'y - z exact only to the rounding of its
    // terms, and it divides duals by the entries it pivots on: reduced-LP
    // duals far out on a degenerate dual face come back orders of magnitude
    // larger, and their residual, small against those terms, is large against
    // the costs. Such duals are no dual solution of the model.
    int worst_col = -1;
    double worst_residual = 0;
    if (!postsolvedDualResidualOk(lp, worst_col, worst_residual)) {
        hgUserLog(log, HgLogType::kWarning,
                  "Postsolved duals miss the reduced cost of column %d by %g: model status is unknown\n", worst_col,
                  worst_residual);
        model_status_ = HgModelStatus::kUnknown;
        return false;
    }
    return plain_failures;
}

bool Tarvos::postsolvedDualResidualOk(HgLp& lp, int& worst_col, double& worst_residual) const {
    return dualResidualOk(lp, solution_, options_.dual_residual_tolerance, worst_col, worst_residual);
}

void Tarvos::logLpTimings(const std::string& model_name, double run_time, double presolve_time,
                          double presolved_solve_time, double postsolve_time, double solve_time,
                          int postsolve_iterations) const {
    const HgLogOptions& log = options_.log_options;
    if (postsolve_iterations < 0)
        hgDevLog(log, HgLogType::kInfo, "Postsolve: \n");
    else
        hgDevLog(log, HgLogType::kInfo, "Postsolve iterations = %d\n", postsolve_iterations);
    if (run_time > 0) hgUserLog(log, HgLogType::kInfo, "Time all (sec)       = %.3f\n", run_time);
    if (presolve_time > 0) hgUserLog(log, HgLogType::kInfo, "Time Presolve        = %.3f\n", presolve_time);
    if (presolved_solve_time > 0)
        hgUserLog(log, HgLogType::kInfo, "Time Presolve LP     = %.3f\n", presolved_solve_time);
    if (solve_time > 0) hgUserLog(log, HgLogType::kInfo, "Time Postsolve LP    = %.3f\n", solve_time);
    if (run_time <= 0) return;
    hgDevLog(log, HgLogType::kInfo, "For LP model         = <%s>", model_name.c_str());
    double sum = 0;
    const std::pair<const char*, double> parts[] = {{"| Presolve time      = %.3f (%d%%)", presolve_time},
                                                    {"| Solve presolved LP = %.3f (%d%%)", presolved_solve_time},
                                                    {"| Postsolve          = %.3f (%d%%)", postsolve_time},
                                                    {"| Solve original LP  = %.3f (%d%%)", solve_time}};
    for (const auto& [format, value] : parts) {
        if (value <= 0) continue;
        sum += value;
        hgDevLog(log, HgLogType::kInfo, format, value, static_cast<int>(100 * value / run_time));
    }
    if (std::fabs(sum - run_time) / run_time > 0.1)
        hgDevLog(log, HgLogType::kInfo, "Strange: Solve time = %g; Sum times = %g: relative difference = %g\n",
                 run_time, sum, std::fabs(sum - run_time) / run_time);
}

HgStatus Tarvos::returnFromRun(HgStatus run_return_status, bool undo_mods) {
    withdrawUnboundedVerdictOffLp(run_return_status);
    withdrawOptimalVerdictOffLp(run_return_status);
    HgStatus return_status = hgStatusFromHgModelStatus(model_status_);
    if (return_status != run_return_status) {
        // The line goes to standard output only (not to the log), flushed at
        // once so that it never splits a line the caller writes there.
        std::printf("Tarvos::returnFromRun: return_status = %d != %d = run_return_status For model_status_ = %s\n",
                    static_cast<int>(return_status), static_cast<int>(run_return_status),
                    hgModelStatusToString(model_status_).c_str());
        std::fflush(stdout);
    }
    const int ms = static_cast<int>(model_status_);
    if (ms <= static_cast<int>(HgModelStatus::kPostsolveError) || model_status_ == HgModelStatus::kMemoryLimit ||
        model_status_ == HgModelStatus::kModelEmpty) {
        invalidateInfo();
        solution_.value_valid = false;
        solution_.dual_valid = false;
        basis_.invalidate();
    } else if (model_status_ == HgModelStatus::kUnboundedOrInfeasible) {
        const bool permitted = options_.allow_unbounded_or_infeasible ||
                               (options_.solver == "ipm" && options_.run_crossover == "true") ||
                               options_.solver == "pdhg" || model_.lp_.isMip();
        if (!permitted) {
            hgUserLog(options_.log_options, HgLogType::kError,
                      "returnFromHg: HgModelStatus::kUnboundedOrInfeasible is not permitted\n");
            return_status = HgStatus::kError;
        }
    }
    if (options_.debug_level >= 1) {
        const HgLp& lp = model_.lp_;
        if (solution_.value_valid && (static_cast<int>(solution_.col_value.size()) != lp.num_col_ ||
                                      static_cast<int>(solution_.row_value.size()) != lp.num_row_)) {
            hgUserLog(options_.log_options, HgLogType::kError, "Tarvos primal solution size error\n");
            return_status = HgStatus::kError;
        }
        if (solution_.dual_valid && (static_cast<int>(solution_.col_dual.size()) != lp.num_col_ ||
                                     static_cast<int>(solution_.row_dual.size()) != lp.num_row_)) {
            hgUserLog(options_.log_options, HgLogType::kError, "Tarvos dual solution size error\n");
            return_status = HgStatus::kError;
        }
        if (basis_.valid && (static_cast<int>(basis_.col_status.size()) != lp.num_col_ ||
                             static_cast<int>(basis_.row_status.size()) != lp.num_row_)) {
            hgUserLog(options_.log_options, HgLogType::kError, "Tarvos basis size error\n");
            return_status = HgStatus::kError;
        }
    }
    if (solution_.value_valid) {
        const int solution_check =
            debugHgSolution("Return from run()", options_, model_, solution_, basis_, model_status_, info_);
        const int info_check = debugCheckInfo(options_, solution_, info_, model_status_);
        if (solution_check == 6 || info_check == 6) return_status = HgStatus::kError;
    }
    called_return_from_run = true;
    if (undo_mods) {
        unfixColumnsWithInfiniteCost(return_status);
        model_.lp_.undoMods();
    }
    const bool mip_as_mip =
        options_.solver == "auto" && !model_.lp_.integrality_.empty() && !options_.solve_relaxation;
    if (!mip_as_mip) logRunSummary();
    return returnFromHg(return_status);
}

HgStatus Tarvos::completeUserSolution() {
    HgLp& lp = model_.lp_;
    const HgLogOptions& log = options_.log_options;
    bool complete = true;
    for (int j = 0; j < lp.num_col_; ++j) complete = complete && solution_.col_value[j] < kInf;
    if (complete) {
        bool valid = false, integral = false, feasible = false;
        assessPrimalSolution("", options_, lp, solution_, valid, integral, feasible);
        if (valid && integral && feasible) return HgStatus::kOk;
    }
    const std::vector<double> lower = lp.col_lower_, upper = lp.col_upper_;
    const std::vector<HgVarType> integrality = lp.integrality_;
    const double tol = options_.primal_feasibility_tolerance, mip_tol = options_.mip_feasibility_tolerance;
    int num_discrete = 0, num_fixed = 0, num_continuous = 0;
    for (int j = 0; j < lp.num_col_; ++j) {
        const double v = solution_.col_value[j];
        solution_.col_value[j] = lp.col_lower_[j];
        const HgVarType type = lp.integrality_[j];
        if (type == HgVarType::kContinuous) {
            ++num_continuous;
            continue;
        }
        ++num_discrete;
        if (v >= kInf) continue;
        double bound_violation = 0;
        if (v < lp.col_lower_[j] - tol) bound_violation = lp.col_lower_[j] - v;
        else if (v > lp.col_upper_[j] + tol) bound_violation = v - lp.col_upper_[j];
        const double integrality_violation =
            type == HgVarType::kInteger || type == HgVarType::kSemiInteger ? std::fabs(v - std::nearbyint(v)) : 0;
        double violation = integrality_violation;
        if ((type == HgVarType::kSemiContinuous || type == HgVarType::kSemiInteger) && bound_violation > 0 &&
            std::fabs(v) > mip_tol && v < lp.col_upper_[j])
            violation = std::max(bound_violation, integrality_violation);
        if (violation > mip_tol) continue;
        lp.col_lower_[j] = v;
        lp.col_upper_[j] = v;
        lp.integrality_[j] = HgVarType::kContinuous;
        ++num_fixed;
    }
    bool solve = true;
    if (num_fixed < num_discrete) {
        if (10 * num_fixed >= num_discrete)
            hgUserLog(log, HgLogType::kInfo,
                      "Attempting to find feasible solution by solving MIP for user-supplied values of %d / %d "
                      "discrete variables\n",
                      num_fixed, num_discrete);
        else
            hgUserLog(log, HgLogType::kWarning,
                      "User-supplied values fix only %d / %d discrete variables, so attempt to complete a feasible "
                      "solution may be expensive\n",
                      num_fixed, num_discrete);
    } else if (num_continuous == 0) {
        hgUserLog(log, HgLogType::kInfo, "User-supplied values of discrete variables cannot yield feasible solution\n");
        solve = false;
    } else {
        lp.integrality_.clear();
        hgUserLog(log, HgLogType::kInfo,
                  "Attempting to find feasible solution by solving LP for user-supplied values of discrete "
                  "variables\n");
    }
    solution_.clear();
    HgStatus status = HgStatus::kOk;
    if (solve) {
        const int max_nodes = options_.mip_max_nodes;
        options_.mip_max_nodes = options_.mip_max_start_nodes;
        basis_.clear();
        status = run();
        options_.mip_max_nodes = max_nodes;
    }
    lp.col_lower_ = lower;
    lp.col_upper_ = upper;
    lp.integrality_ = integrality;
    if (status == HgStatus::kError) {
        hgUserLog(log, HgLogType::kError, "Tarvos::run() error trying to find feasible solution\n");
        return HgStatus::kError;
    }
    return HgStatus::kOk;
}

void Tarvos::logModelReport() {
    if (!options_.output_flag) return;
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    int num_integer = 0, num_binary = 0, num_semi_continuous = 0, num_semi_integer = 0;
    for (int j = 0; j < static_cast<int>(lp.integrality_.size()) && j < lp.num_col_; ++j) {
        switch (lp.integrality_[j]) {
            case HgVarType::kInteger:
                ++num_integer;
                num_binary += lp.col_lower_[j] == 0 && lp.col_upper_[j] == 1;
                break;
            case HgVarType::kSemiContinuous: ++num_semi_continuous; break;
            case HgVarType::kSemiInteger: ++num_semi_integer; break;
            default: break;
        }
    }
    const bool discrete = num_integer + num_semi_continuous + num_semi_integer > 0;
    const int hessian_nz = model_.hessian_.dim_ > 0 ? model_.hessian_.numNz() : 0;
    const char* type = model_.hessian_.dim_ > 0 ? (discrete ? "MIQP" : "  QP") : (discrete ? " MIP" : "  LP");
    const int num_nz = getNumNz();
    if (*log.log_dev_level != 0) {
        hgUserLog(log, HgLogType::kInfo, "%s model = %s\n", type, lp.model_name_.c_str());
        hgUserLog(log, HgLogType::kInfo, "Rows       = %d\n", lp.num_row_);
        hgUserLog(log, HgLogType::kInfo, "Cols       = %d\n", lp.num_col_);
        if (hessian_nz) {
            hgDevLog(log, HgLogType::kInfo, "Matrix Nz  = %d\n", num_nz);
            hgDevLog(log, HgLogType::kInfo, "Hessian Nz = %d\n", hessian_nz);
        } else {
            hgUserLog(log, HgLogType::kInfo, "Non-zeros  = %d\n", num_nz);
        }
        if (num_integer) hgDevLog(log, HgLogType::kInfo, "Integer    = %d (%d binary)\n", num_integer, num_binary);
        if (num_semi_continuous) hgDevLog(log, HgLogType::kInfo, "SemiConts  = %d\n", num_semi_continuous);
        if (num_semi_integer) hgDevLog(log, HgLogType::kInfo, "SemiInt    = %d\n", num_semi_integer);
        return;
    }
    std::string line = type;
    if (!lp.model_name_.empty()) line += " <" + lp.model_name_;
    line += "> has " + std::to_string(lp.num_row_) + " rows; " + std::to_string(lp.num_col_) + " cols";
    if (hessian_nz)
        line += "; " + std::to_string(num_nz) + " matrix nonzeros; " + std::to_string(hessian_nz) +
                " Hessian nonzeros";
    else
        line += "; " + std::to_string(num_nz) + " nonzeros";
    if (num_integer)
        line += "; " + std::to_string(num_integer) + " integer variables (" + std::to_string(num_binary) +
                " binary)";
    if (num_semi_continuous) line += "; " + std::to_string(num_semi_continuous) + " semi-continuous variables";
    if (num_semi_integer) line += "; " + std::to_string(num_semi_integer) + " semi-integer variables";
    hgUserLog(log, HgLogType::kInfo, "%s\n", line.c_str());
}

void Tarvos::logRunSummary() {
    if (!options_.output_flag) return;
    const HgLogOptions& log = options_.log_options;
    if (!model_.lp_.model_name_.empty())
        hgUserLog(log, HgLogType::kInfo, "Model name           = %s\n", model_.lp_.model_name_.c_str());
    hgUserLog(log, HgLogType::kInfo, "Model status         = %s\n", hgModelStatusToString(model_status_).c_str());
    if (info_.valid) {
        if (info_.simplex_iteration_count)
            hgUserLog(log, HgLogType::kInfo, "Simplex iterations   = %d\n", info_.simplex_iteration_count);
        if (info_.ipm_iteration_count)
            hgUserLog(log, HgLogType::kInfo, "IPM iterations       = %d\n", info_.ipm_iteration_count);
        if (info_.crossover_iteration_count)
            hgUserLog(log, HgLogType::kInfo, "Crossover iterations = %d\n", info_.crossover_iteration_count);
        if (info_.pdhg_iteration_count)
            hgUserLog(log, HgLogType::kInfo, "PDHG iterations      = %d\n", info_.pdhg_iteration_count);
        if (info_.qp_iteration_count)
            hgUserLog(log, HgLogType::kInfo, "QP ASM iterations    = %d\n", info_.qp_iteration_count);
        hgUserLog(log, HgLogType::kInfo, "Objective value      = %f\n", info_.objective_function_value);
    }
    if (solution_.dual_valid && model_.hessian_.dim_ == 0) {
        double dual_objective = 0;
        if (getDualObjectiveValue(dual_objective) == HgStatus::kOk) {
            const double gap = std::fabs(info_.objective_function_value - dual_objective) /
                               std::max(std::fabs(info_.objective_function_value), 1.0);
            hgDevLog(log, HgLogType::kVerbose, "Relative P-D gap     = %f\n", gap);
        }
    }
    if (!options_.timeless_log) {
        const double run_time = timer_.read(0);
        const int seconds = static_cast<int>(run_time);
        hgUserLog(log, HgLogType::kInfo, "Tarvos run time   = %d sec %d ms\n", seconds,
                  static_cast<int>((run_time - seconds) * 1000));
    }
}
