#include "tarvos/mip/search/hg_redcost_fixing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
// Bounds this far from 0 do not fit the int32 values of the lurking maps
// (with room for the 1024 bounds tried past an infinite side).
constexpr double kMaxLurkingMagnitude = 1e9;

bool fitsLurking(double v) { return std::fabs(v) <= kMaxLurkingMagnitude; }

// The integer value of a global bound of an integral column. A bound that is
// not integral within the tolerance has no such value: truncating it would
// shift every required cutoff of the column by the fraction, so that column
// stores nothing.
bool integerBound(double v, double tol, std::int32_t& out) {
    const double r = std::round(v);
    if (std::fabs(v - r) > tol) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

// Ceiling of a double-double: below magnitude 1 it is 1 for a positive
// value and 0 otherwise; else the ceiling of the rounded value corrected
// by the ceiling of the error-free remainder.
HgDoubleDouble ceilDd(const HgDoubleDouble& x) {
    const double c = x.hi + x.lo;
    if (std::fabs(c) < 1.0) return HgDoubleDouble(c > 0 ? 1.0 : 0.0, 0.0);
    const double c1 = std::ceil(c);
    HgDoubleDouble rest = x;
    rest -= c1;
    const double c2 = std::ceil(rest.hi + rest.lo);
    HgDoubleDouble r(c1, 0.0);
    r += c2;
    return r;
}

bool isGlobalBinary(const HgMipSolver& mipsolver, const HgDomain& global, int j) {
    const HgLp& model = *mipsolver.model;
    if (model.integrality_.empty() || model.integrality_[j] != HgVarType::kInteger) return false;
    return global.col_lower_[j] == 0.0 && global.col_upper_[j] == 1.0;
}
}  // namespace

void HgReducedCostFixing::storeRootReducedCosts(const HgMipSolver& mipsolver, const std::vector<double>& d,
                                                double z) {
    HgMipSolverData& data = *mipsolver.mipdata_;
    const std::size_t ncol = static_cast<std::size_t>(mipsolver.model->num_col_);
    lurkingUpperBounds.resize(ncol);
    lurkingLowerBounds.resize(ncol);
    const double F = data.feastol;
    // Basic integral columns sitting at a bound get the reduced cost they
    // would have as nonbasic ones (written into the LP's duals, which d may
    // refer to).
    if (data.lpRelaxation) data.lpRelaxation->assignDegenerateDuals(F, nullptr);
    if (d.size() < ncol) return;
    const HgDomain& global = data.domain;

    for (int j : data.integralColumns) {
        const double dj = d[j];
        const double glb = global.col_lower_[j], gub = global.col_upper_[j];
        std::multimap<double, std::int32_t>& ubs = lurkingUpperBounds[j];
        std::multimap<double, std::int32_t>& lbs = lurkingLowerBounds[j];
        if (dj > F) {
            std::int32_t lb;
            if (!fitsLurking(glb) || !integerBound(glb, F, lb)) continue;
            if (dj == kHgInf) {
                ubs.clear();
                lbs.clear();
                ubs.emplace(-kHgInf, lb);
                continue;
            }
            std::int32_t maxub;
            if (gub < kHgInf) {
                if (!fitsLurking(gub)) continue;
                maxub = static_cast<std::int32_t>(std::floor(gub - 0.5));
            } else {
                maxub = lb + 1024;
            }
            const std::int32_t step = maxub - lb > 1024 ? (maxub - lb + 1023) >> 10 : 1;
            for (std::int32_t u = lb; u <= maxub; u += step) {
                const double k = (static_cast<double>(u - lb) + 1 - 10 * F) * dj + z;
                if (k < data.lowerBound) continue;
                // The values of an upper-bound map grow with the key, so the
                // entry at the first key >= k has the smallest value of
                // those keys, and the entries before the new one that it
                // makes redundant sit right in front of it.
                auto pos = ubs.lower_bound(k);
                if (pos != ubs.end() && pos->second < u + step) continue;
                auto added = ubs.emplace_hint(pos, k, u);
                auto first = added;
                while (first != ubs.begin() && std::prev(first)->second >= u) --first;
                ubs.erase(first, added);
            }
        } else if (dj < -F) {
            std::int32_t ub;
            if (!fitsLurking(gub) || !integerBound(gub, F, ub)) continue;
            if (dj == -kHgInf) {
                ubs.clear();
                lbs.clear();
                lbs.emplace(-kHgInf, ub);
                continue;
            }
            std::int32_t minlb;
            if (glb > -kHgInf) {
                if (!fitsLurking(glb)) continue;
                // truncation toward zero: a lower bound of -3 starts at -1
                minlb = static_cast<std::int32_t>(glb + 1.5);
            } else {
                minlb = ub - 1024;
            }
            const std::int32_t step = ub - minlb > 1024 ? (ub - minlb + 1023) >> 10 : 1;
            for (std::int32_t l = minlb; l <= ub; l += step) {
                const double k = (static_cast<double>(l - ub) - 1 + 10 * F) * dj + z - F;
                if (k < data.lowerBound) continue;
                // Mirrored: the values of a lower-bound map fall as the key
                // grows.
                auto pos = lbs.lower_bound(k);
                if (pos != lbs.end() && pos->second > l - step) continue;
                auto added = lbs.emplace_hint(pos, k, l);
                auto first = added;
                while (first != lbs.begin() && std::prev(first)->second <= l) --first;
                lbs.erase(first, added);
            }
        }
    }
}

void HgReducedCostFixing::applyStoredBounds(const HgMipSolver& mipsolver) {
    if (lurkingLowerBounds.empty()) return;
    HgMipSolverData& data = *mipsolver.mipdata_;
    HgDomain& global = data.domain;
    const double lowerBound = data.lowerBound;
    const double upperLimit = data.upperLimit;
    const std::size_t n = std::min(lurkingLowerBounds.size(), lurkingUpperBounds.size());
    // Maps sized for another column count were stored for another model.
    if (n != global.col_lower_.size()) return;
    for (int j : data.integralColumns) {
        if (static_cast<std::size_t>(j) >= n) continue;
        std::multimap<double, std::int32_t>& lbs = lurkingLowerBounds[j];
        std::multimap<double, std::int32_t>& ubs = lurkingUpperBounds[j];
        lbs.erase(lbs.begin(), lbs.upper_bound(lowerBound));
        ubs.erase(ubs.begin(), ubs.upper_bound(lowerBound));
        // Along the keys the lower bounds fall and the upper bounds grow:
        // once an entry does not tighten the bound, no later one does.
        for (auto it = lbs.lower_bound(upperLimit); it != lbs.end(); ++it) {
            if (it->second <= global.col_lower_[j]) break;
            global.changeBound(HgBoundType::kLower, j, it->second, HgDomain::Reason::unspecified());
            if (global.infeasible()) return;
        }
        for (auto it = ubs.lower_bound(upperLimit); it != ubs.end(); ++it) {
            if (it->second >= global.col_upper_[j]) break;
            global.changeBound(HgBoundType::kUpper, j, it->second, HgDomain::Reason::unspecified());
            if (global.infeasible()) return;
        }
    }
    global.propagate();
}

void HgReducedCostFixing::propagateAtNode(const HgMipSolver& mipsolver, HgDomain& localdom,
                                          const HgLpRelaxation& lp) {
    HgMipSolverData& data = *mipsolver.mipdata_;
    const double F = data.feastol;
    const std::vector<double>& r = lp.solution().col_dual;
    if (r.size() < localdom.col_lower_.size()) return;
    // The gap to the cutoff, keeping the rounding error of the subtraction.
    HgDoubleDouble gap(data.upperLimit);
    gap -= lp.objective();
    const double g = gap.hi + gap.lo;
    if (!std::isfinite(g)) return;
    const double tol = std::max(g * data.epsilon, 10 * F);
    const HgDomain& global = data.domain;

    std::vector<HgBoundChange> pending;
    pending.reserve(data.integralColumns.size());
    for (int j : data.integralColumns) {
        const double lo = localdom.col_lower_[j], up = localdom.col_upper_[j];
        if (lo == up) continue;
        const double rj = r[j];
        if (std::fabs(rj) <= tol) continue;
        const double v = (up - lo) * rj;
        if (v > g) {
            if (!std::isfinite(lo)) continue;
            HgDoubleDouble b = gap;
            b /= rj;
            b += lo;
            b += F;
            const double newub = floor(b).value();
            if (newub < up) {
                if (isGlobalBinary(mipsolver, global, j)) {
                    pending.push_back(HgBoundChange{newub, j, HgBoundType::kUpper});
                } else {
                    localdom.changeBound(HgBoundType::kUpper, j, newub, HgDomain::Reason::unspecified());
                    if (localdom.infeasible()) return;
                }
            }
        } else if (v < -g) {
            if (!std::isfinite(up)) continue;
            HgDoubleDouble b = gap;
            b /= rj;
            b += up;
            b -= F;
            const double newlb = ceilDd(b).value();
            if (newlb > lo) {
                if (isGlobalBinary(mipsolver, global, j)) {
                    pending.push_back(HgBoundChange{newlb, j, HgBoundType::kLower});
                } else {
                    localdom.changeBound(HgBoundType::kLower, j, newlb, HgDomain::Reason::unspecified());
                    if (localdom.infeasible()) return;
                }
            }
        }
    }
    if (pending.empty()) return;

    const auto implied = [&localdom](const HgBoundChange& c) {
        return c.boundtype == HgBoundType::kLower ? c.boundval <= localdom.col_lower_[c.column]
                                                  : c.boundval >= localdom.col_upper_[c.column];
    };
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs = 0;
    if (pending.size() <= 100 && lp.buildDualProof(mipsolver.mipdata_->domain, data.upperLimit, inds, vals, rhs, false)) {
        const int before = data.conflictPool.numConflicts();
        HgDomain::ProofActivity proofActivity;
        for (const HgBoundChange& c : pending) {
            if (implied(c)) continue;
            localdom.analyzeProofConflictGivenActivity(c, inds.data(), vals.data(), static_cast<int>(inds.size()),
                                                       rhs, data.conflictPool, &proofActivity);
        }
        if (data.conflictPool.numConflicts() != before) {
            localdom.propagate();
            if (localdom.infeasible()) return;
            pending.erase(std::remove_if(pending.begin(), pending.end(), implied), pending.end());
        }
    }
    for (const HgBoundChange& c : pending) {
        localdom.changeBound(c, HgDomain::Reason::unspecified());
        if (localdom.infeasible()) return;
    }
    localdom.propagate();
}
