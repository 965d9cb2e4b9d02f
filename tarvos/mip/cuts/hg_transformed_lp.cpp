/*
 * Rewrites a row over LP columns and slacks in terms of distances to bounds, the form in which
 * cuts are derived, and maps a finished cut back to the columns. Construction measures how far the
 * LP solution lies from the bounds and picks at most one variable upper and one variable lower
 * bound per column. transform records the bound it uses for an entry in boundTypes, and
 * untransform reads these records, so it has to follow the transform of the same row. Both
 * accumulate in vectorsum, which must be empty on entry and is empty again on exit. Slack r has
 * index num_col_ + r.
 */
#include "tarvos/mip/cuts/hg_transformed_lp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_quad_sum.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

// Distances, slack bounds and variable bounds are copied here and belong to the LP and solution of
// this moment. Column bounds are not copied: transform and untransform read them from the global
// domain when they are called.
HgTransformedLp::HgTransformedLp(const HgLpRelaxation& lp, HgImplications& implications)
    : lprelaxation(&lp), mipsolver_(hg_cut_access::mipsolverOf(lp)) {
    HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgDomain& global = d.domain;
    num_col_ = lp.numCols();
    num_row_ = lp.numRows();
    feastol_ = d.feastol;
    epsilon_ = d.epsilon;
    small_matrix_value_ = mipsolver_.options->small_matrix_value;
    const int nm = num_col_ + num_row_;
    boundDist.assign(nm, 0);
    dist_.assign(nm, Distances());
    bestVlb.assign(nm, VarBoundChoice(-1, HgImplications::VarBound{0, 0}));
    bestVub.assign(nm, VarBoundChoice(-1, HgImplications::VarBound{0, 0}));
    boundTypes.assign(nm, kSimpleUpper);
    vectorsum.setup(nm);
    row_lower_.resize(num_row_);
    row_upper_.resize(num_row_);
    flags_.assign(nm, 0);
    const HgVarType* colType = mipsolver_.model->integrality_.data();
    for (int c = 0; c < num_col_; ++c)
        if (colType[c] != HgVarType::kContinuous) flags_[c] = kIntegralIndex;
    for (int r = 0; r < num_row_; ++r) {
        row_lower_[r] = hg_cut_access::lpRowActivityLowerBound(lp, r);
        row_upper_[r] = hg_cut_access::lpRowSlackUpper(lp, r);
        if (hg_cut_access::lpRowIntegral(lp, r)) flags_[num_col_ + r] = kIntegralIndex;
    }

    const std::vector<double>& x = lp.colValues();
    // A point within the tolerance of a bound, or beyond it, counts as lying on it. The
    // comparisons with an exact 0 here and in transform depend on this.
    auto clip = [this](double v) { return v <= feastol_ ? 0.0 : v; };
    // Without a solution of the LP's current dimensions there is no point
    // to measure distances at: every distance stays 0.
    if (static_cast<int>(x.size()) != num_col_ ||
        static_cast<int>(lp.solution().row_value.size()) != num_row_)
        return;

    for (int c : d.continuousColumns) {
        implications.pruneVarBounds(c);
        // Columns not reached before this exit keep distance 0 and have no variable bound.
        if (global.infeasible()) return;
        const double lb = global.col_lower_[c], ub = global.col_upper_[c];
        // A fixed column can keep distance 0, since transform moves it into the right-hand side
        // before looking at distances.
        if (lb == ub) continue;
        double bestUb, bestLb;
        Distances& dc = dist_[c];
        dc.simpleUb = clip(ub - x[c]);
        selectBestVub(c, lb, ub, implications, bestUb);
        dc.simpleLb = clip(x[c] - lb);
        selectBestVlb(c, lb, ub, implications, bestLb);
        dc.lb = clip(x[c] - bestLb);
        dc.ub = clip(bestUb - x[c]);
        boundDist[c] = dc.ub < dc.lb ? dc.ub : dc.lb;
    }

    for (int c : d.integralColumns) {
        const double lb = global.col_lower_[c], ub = global.col_upper_[c];
        implications.pruneVarBounds(c);
        if (global.infeasible()) return;
        Distances& dc = dist_[c];
        dc.simpleUb = clip(ub - x[c]);
        dc.simpleLb = clip(x[c] - lb);
        const double dist = std::min(dc.simpleUb, dc.simpleLb);
        const double rounded = std::trunc(x[c] + std::copysign(0.5, x[c]));
        // Variable bounds matter for an integral column only if its value is integral and away
        // from both simple bounds, such as 3 in [0, 10]. A variable bound that is tight there
        // gives distance 0 where the simple bounds give 3.
        if (dist > 0 && std::fabs(rounded - x[c]) < feastol_) {
            double bestUb, bestLb;
            selectBestVub(c, lb, ub, implications, bestUb);
            selectBestVlb(c, lb, ub, implications, bestLb);
            dc.lb = clip(x[c] - bestLb);
            dc.ub = clip(bestUb - x[c]);
            boundDist[c] = std::min(dc.lb, dc.ub);
            // The selected variable bounds may be weaker at this point than the simple ones. Both
            // choices are then withdrawn, and the flags with them, because transform goes by the
            // flags.
            if (boundDist[c] > dist + feastol_) {
                dc.lb = dc.simpleLb;
                dc.ub = dc.simpleUb;
                boundDist[c] = dist;
                bestVub[c].first = -1;
                bestVlb[c].first = -1;
                flags_[c] &= static_cast<std::uint8_t>(~(kHasVub | kHasVlb));
            }
        } else {
            dc.lb = dc.simpleLb;
            dc.ub = dc.simpleUb;
            boundDist[c] = dist;
        }
    }

    const double* activity = hg_cut_access::lpRowValues(lp);
    for (int r = 0; r < num_row_; ++r) {
        const int j = num_col_ + r;
        const double L = row_lower_[r], U = row_upper_[r];
        if (L == U) continue;
        Distances& dj = dist_[j];
        // Slacks have no variable bounds, so the simple and the best distances coincide.
        dj.lb = dj.simpleLb = clip(activity[r] - L);
        dj.ub = dj.simpleUb = clip(U - activity[r]);
        boundDist[j] = dj.lb > dj.ub ? dj.ub : dj.lb;
    }
}

// Picks, among the bounds x[col] <= coef * y + constant, the one closest to the LP solution. Near
// ties go to the larger node count, then to the smaller minimum value, then to the larger ratio of
// dual to coefficient. bestUb receives the chosen bound's value at the solution, or ub if no bound
// passes the filters. That value can exceed ub, because the first bound to pass is accepted
// without a comparison with ub.
void HgTransformedLp::selectBestVub(int col, double lb, double ub, HgImplications& implications, double& bestUb) {
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgDomain& global = d.domain;
    const std::vector<double>& x = lprelaxation->colValues();
    const std::vector<double>& dual = lprelaxation->colDuals();
    VarBoundChoice best(-1, HgImplications::VarBound{0, kHgInf});
    double bestDist = kHgInf;
    int bestNodes = 0;
    bestUb = ub;
    double minBestUb = ub;
    // Makes distances relative to the column's range, so that feastol below is a fraction of it.
    // With an infinite range they stay absolute.
    const double scale = std::isfinite(ub - lb) ? 1.0 / (ub - lb) : 1.0;
    const double feastol = feastol_;
    implications.forEachVarUpperBound(col, [&](int y, HgImplications::VarBound& vb) {
        if (vb.coef == kHgInf) return;
        if (global.col_lower_[y] == global.col_upper_[y]) return;
        const double vubval = x[y] * vb.coef + vb.constant;
        double dist = std::max(vubval - x[col], 0.0);
        // Distance of y from the end of [0, 1] where the bound is weakest. The point must be no
        // farther from the plane x = coef * y + constant than from that end. For x <= 10y with y =
        // 0.9 and x = 2, dist is 7 and 49 > 101 * 0.01, so the bound is skipped; with x = 8.5,
        // dist is 0.5 and 0.25 passes.
        const double ydist = feastol + (vb.coef > 0 ? 1 - x[y] : x[y]);
        if (dist * dist > (vb.coef * vb.coef + 1) * ydist * ydist) return;
        dist *= scale;
        if (dist > bestDist + feastol) return;
        const int nodes = hg_cut_access::openNodesWithChange(mipsolver_, y, vb.coef <= 0);
        const double minval = vb.minValue();
        bool better;
        // bestDist starts at infinity, so the first bound that gets here wins by this test.
        if (dist < bestDist - feastol) better = true;
        else if (nodes > bestNodes) better = true;
        else if (nodes < bestNodes) better = false;
        else if (minval < minBestUb - feastol) better = true;
        else if (minval > minBestUb + feastol) better = false;
        else
            better = best.first >= 0 &&
                     dual[y] / vb.coef - dual[best.first] / best.second.coef > feastol;
        if (!better) return;
        bestUb = vubval;
        minBestUb = minval;
        best = VarBoundChoice(y, vb);
        bestNodes = nodes;
        bestDist = dist;
    });
    bestVub[col] = best;
    if (best.first != -1) flags_[col] |= kHasVub;
}

// Mirror image of selectBestVub for x[col] >= coef * y + constant: the larger maximum value is the
// tighter one, and the comparison of the duals changes its sign.
void HgTransformedLp::selectBestVlb(int col, double lb, double ub, HgImplications& implications, double& bestLb) {
    const HgMipSolverData& d = *mipsolver_.mipdata_;
    const HgDomain& global = d.domain;
    const std::vector<double>& x = lprelaxation->colValues();
    const std::vector<double>& dual = lprelaxation->colDuals();
    VarBoundChoice best(-1, HgImplications::VarBound{0, -kHgInf});
    double bestDist = kHgInf;
    int bestNodes = 0;
    bestLb = lb;
    double maxBestLb = lb;
    const double scale = std::isfinite(ub - lb) ? 1.0 / (ub - lb) : 1.0;
    const double feastol = feastol_;
    implications.forEachVarLowerBound(col, [&](int y, HgImplications::VarBound& vb) {
        if (vb.coef == -kHgInf) return;
        if (global.col_lower_[y] == global.col_upper_[y]) return;
        const double vlbval = x[y] * vb.coef + vb.constant;
        double dist = std::max(x[col] - vlbval, 0.0);
        // With a positive coefficient this bound is weakest at y = 0, hence the distance x[y]. For
        // x >= 6y with y = 0.5 and x = 4, dist is 1 and 1 <= 37 * 0.25, so the bound stays in the
        // choice.
        const double ydist = feastol + (vb.coef > 0 ? x[y] : 1 - x[y]);
        if (dist * dist > (vb.coef * vb.coef + 1) * ydist * ydist) return;
        dist *= scale;
        if (dist > bestDist + feastol) return;
        const int nodes = hg_cut_access::openNodesWithChange(mipsolver_, y, vb.coef > 0);
        const double maxval = vb.maxValue();
        bool better;
        if (dist < bestDist - feastol) better = true;
        else if (nodes > bestNodes) better = true;
        else if (nodes < bestNodes) better = false;
        else if (maxval > maxBestLb + feastol) better = true;
        else if (maxval < maxBestLb - feastol) better = false;
        else
            better = best.first >= 0 &&
                     dual[y] / vb.coef - dual[best.first] / best.second.coef < -feastol;
        if (!better) return;
        bestLb = vlbval;
        maxBestLb = maxval;
        best = VarBoundChoice(y, vb);
        bestNodes = nodes;
        bestDist = dist;
    });
    bestVlb[col] = best;
    if (best.first != -1) flags_[col] |= kHasVlb;
}

// For a column this is the current global bound, for a slack the value copied at construction.
double HgTransformedLp::indexLower(int j) const {
    if (j < num_col_) return mipsolver_.mipdata_->domain.col_lower_[j];
    return row_lower_[j - num_col_];
}

double HgTransformedLp::indexUpper(int j) const {
    if (j < num_col_) return mipsolver_.mipdata_->domain.col_upper_[j];
    return row_upper_[j - num_col_];
}


// Reads the row as sum vals * x <= rhs and expresses it in variables x' that measure the distance
// to a bound. The first loop settles continuous entries and variable bounds, the last one the
// simple bounds that remain. On success upper holds the range of each x' and solval its value at
// the LP solution. integersPositive asks for positive integral coefficients on entry and is
// cleared if one is not positive. After false, vals and inds may be partly rewritten and have to
// be discarded.
bool HgTransformedLp::transform(std::vector<double>& vals, std::vector<double>& upper, std::vector<double>& solval,
                                std::vector<int>& inds, double& rhs, bool& integersPositive, bool preferVbds) {
    // indexLower / indexUpper, with the arrays fetched once for the whole
    // row; an entry's distances and flags are read from one place.
    const double* colLower = mipsolver_.mipdata_->domain.col_lower_.data();
    const double* colUpper = mipsolver_.mipdata_->domain.col_upper_.data();
    const int n = num_col_;
    const auto indexLower = [&](int j) { return j < n ? colLower[j] : row_lower_[j - n]; };
    const auto indexUpper = [&](int j) { return j < n ? colUpper[j] : row_upper_[j - n]; };
    const std::uint8_t* flags = flags_.data();
    const Distances* dist = dist_.data();
    HgDoubleDouble tmpRhs(rhs);
    const double feastol = feastol_;
    const double eps = epsilon_;
    int numNz = static_cast<int>(inds.size());
    // A substituted bound b enters the right-hand side as v * b, and the
    // right-hand side leaves as a double: of magnitude M, it holds M *
    // DBL_EPSILON at best. A bound whose term passes feastol times the row's
    // largest coefficient in last places (a column bounded by 1e15) is not
    // substituted, a range as large is passed on as infinite, and a row
    // whose terms together pass it is not transformed: its cut would be off
    // by more than the tolerance.
    double rowMax = 0;
    for (int i = 0; i < numNz; ++i) rowMax = std::max(rowMax, std::fabs(vals[i]));
    // With feastol 1e-6 and a largest coefficient of 1 the limit is about 4.5e9: at coefficient 1
    // a bound of 1e9 can be substituted, one of 1e10 cannot.
    const double termLimit = feastol * rowMax / DBL_EPSILON;
    const auto usable = [&](double v, double b) { return std::fabs(b) < kHgInf && std::fabs(v * b) <= termLimit; };
    // Absolute values are summed, because large terms that cancel in the right-hand side still
    // leave their rounding error behind.
    double magnitude = std::fabs(rhs);
    const auto subtract = [&](double term) {
        tmpRhs -= term;
        magnitude += std::fabs(term);
    };

    // Fills the gap with the last entry, so the caller must work on position i again instead of
    // advancing.
    auto removeEntry = [&](int i) {
        --numNz;
        vals[i] = vals[numNz];
        inds[i] = inds[numNz];
        vals[numNz] = 0;
        inds[numNz] = 0;
    };

    // The entries of a long row scatter over the index range: the data of
    // an entry a few positions ahead is fetched while this one is worked.
    constexpr int kAhead = 8;
    const auto prefetch = [&](int j) {
        __builtin_prefetch(dist + j);
        if (j < n) {
            __builtin_prefetch(colLower + j);
            __builtin_prefetch(colUpper + j);
        }
    };
    for (int i = 0; i < std::min(numNz, kAhead); ++i) prefetch(inds[i]);
    for (int i = 0; i < numNz;) {
        if (i + kAhead < numNz) prefetch(inds[i + kAhead]);
        const int j = inds[i];
        const double lb = indexLower(j), ub = indexUpper(j);
        const double v = vals[i];
        // A column that is fixed up to the tolerance contributes a constant. Taking the minimum
        // also covers bounds that cross slightly.
        if (ub - lb < small_matrix_value_) {
            subtract(v * std::min(lb, ub));
            removeEntry(i);
            continue;
        }
        // Without a finite simple bound the row is given up. Earlier entries may already have
        // added terms to vectorsum, hence the clear.
        if (lb == -kHgInf && ub == kHgInf) {
            hgQuadSumClear(vectorsum);
            return false;
        }
        const std::uint8_t f = flags[j];
        const bool hasVub = (f & kHasVub) != 0, hasVlb = (f & kHasVlb) != 0;
        // Variable bounds tightened against the simple bounds (local copies).
        if (hasVub) {
            HgImplications::VarBound& vb = bestVub[j].second;
            const double maxval = vb.maxValue();
            if (maxval > ub + feastol) {
                const double minval = vb.minValue();
                // Caps the bound at ub where it is largest and keeps its other end. With ub = 10,
                // x <= 15y becomes x <= 10y, and x <= 15 - 12y becomes x <= 10 - 7y, still 3 at y
                // = 1. The change stays in bestVub, so untransform works with the same
                // coefficients.
                if (minval < ub - feastol && maxval > ub + eps) {
                    if (vb.coef > 0) {
                        vb.coef = (HgDoubleDouble(ub) - vb.constant).value();
                    } else {
                        vb.constant = ub;
                        vb.coef = (HgDoubleDouble(minval) - ub).value();
                    }
                }
            }
        }
        if (hasVlb) {
            HgImplications::VarBound& vb = bestVlb[j].second;
            const double minval = vb.minValue();
            if (minval < lb - feastol) {
                const double maxval = vb.maxValue();
                // The same at the lower end: with lb = 0, x >= -3 + 8y becomes x >= 5y, and x >= 5
                // - 8y becomes x >= 5 - 5y. A bound whose maximum does not exceed lb is left
                // alone.
                if (maxval > lb + feastol && minval < lb - eps) {
                    if (vb.coef < 0) {
                        vb.coef = (HgDoubleDouble(lb) - maxval).value();
                    } else {
                        vb.constant = lb;
                        vb.coef = (HgDoubleDouble(maxval) - lb).value();
                    }
                }
            }
        }

        BoundType type;
        const Distances& dj = dist[j];
        if (f & kIntegralIndex) {
            // An integral entry takes a variable bound only where that bound is tight and neither
            // simple bound is. As boundDist is 0, a variable upper bound must exist whenever the
            // lower one is turned down. The range test keeps 0/1 columns on their simple bounds.
            if (ub - lb > 1.5 && boundDist[j] == 0.0 && dj.simpleLb != 0 && dj.simpleUb != 0) {
                if (hasVlb && dj.lb <= dj.ub + feastol && (!hasVub || dj.lb < dj.ub - feastol || v <= 0))
                    type = kVariableLower;
                else
                    type = kVariableUpper;
            } else {
                // Provisional, and the entry stays unsubstituted: a variable bound of another
                // entry may still add to this column's coefficient. The last loop makes the final
                // choice.
                if (dj.simpleLb < dj.simpleUb - feastol) boundTypes[j] = kSimpleLower;
                else if (dj.simpleUb < dj.simpleLb - feastol) boundTypes[j] = kSimpleUpper;
                else boundTypes[j] = v > 0 ? kSimpleLower : kSimpleUpper;
                ++i;
                continue;
            }
        } else if (dj.lb < dj.ub - feastol) {
            // The lower side is nearer. Its variable bound is used on request, if it is nearer
            // than the simple bound, or if v > 0, where the entry drops out after the
            // substitution.
            type = hasVlb && (preferVbds || v > 0 || dj.simpleLb > dj.lb + feastol) ? kVariableLower : kSimpleLower;
        } else if (dj.ub < dj.lb - feastol) {
            type = hasVub && (preferVbds || v < 0 || dj.simpleUb > dj.ub + feastol) ? kVariableUpper : kSimpleUpper;
        } else if (v > 0) {
            // At equal distances the sign decides: a lower bound for v > 0 and an upper bound for
            // v < 0 give x' a positive coefficient, and such a term can be dropped.
            if (hasVlb) type = kVariableLower;
            else if (preferVbds && hasVub) type = kVariableUpper;
            else type = kSimpleLower;
        } else {
            if (hasVub) type = kVariableUpper;
            else if (preferVbds && hasVlb) type = kVariableLower;
            else type = kSimpleUpper;
        }

        // a simple bound too large to substitute gives way to the other one
        if (type == kSimpleUpper && !usable(v, ub)) type = kSimpleLower;
        else if (type == kSimpleLower && !usable(v, lb)) type = kSimpleUpper;
        if ((type == kSimpleUpper && !usable(v, ub)) || (type == kSimpleLower && !usable(v, lb))) {
            hgQuadSumClear(vectorsum);
            return false;
        }
        switch (type) {
            case kSimpleUpper:
                // A non-negative term may be left out of a <= row. With v = -2 and ub = 5, -2x
                // equals -10 + 2x', so the right-hand side grows by 10 and the entry goes. For
                // other signs the entry stays unchanged and the last loop substitutes the bound.
                if (v < 0) {
                    subtract(v * ub);
                    removeEntry(i);
                    continue;
                }
                break;
            case kSimpleLower:
                if (v > 0) {
                    subtract(v * lb);
                    removeEntry(i);
                    continue;
                }
                break;
            // Substitutes x = coef * y + constant - x'. The y term goes to vectorsum because y may
            // have an entry of its own in the row, or be shared by several variable bounds.
            case kVariableUpper: {
                const HgImplications::VarBound& vb = bestVub[j].second;
                subtract(v * vb.constant);
                vectorsum.add(bestVub[j].first, v * vb.coef);
                vals[i] = -v;
                if (-v > 0) {
                    removeEntry(i);
                    continue;
                }
                break;
            }
            // Here x = coef * y + constant + x', so x' keeps the coefficient v.
            case kVariableLower: {
                const HgImplications::VarBound& vb = bestVlb[j].second;
                subtract(v * vb.constant);
                vectorsum.add(bestVlb[j].first, v * vb.coef);
                if (v > 0) {
                    removeEntry(i);
                    continue;
                }
                break;
            }
        }
        boundTypes[j] = type;
        ++i;
    }

    // Without a variable bound no coefficients have to be merged, and cutting the arrays to length
    // is enough.
    if (vectorsum.nonzero_index.empty()) {
        vals.resize(numNz);
        inds.resize(numNz);
    } else {
        // Adds the kept entries to the y terms, so that a column occurring in both ends up with
        // one summed coefficient.
        for (int i = 0; i < numNz; ++i)
            if (vals[i] != 0) vectorsum.add(inds[i], vals[i]);
        const double drop = small_matrix_value_;
        // A tiny entry is left out as it is only when that costs the row at
        // most drop; otherwise the finite bound that makes the term smallest
        // is moved into the right-hand side, and without one (the term then
        // has no limit) the row gives no cut.
        bool open = false;
        hgQuadSumPrune(vectorsum, [&](int j, double value) {
            // An entry above drop is kept by both tests below: its bounds
            // are not read.
            if (std::fabs(value) > drop) return false;
            const double lb = indexLower(j), ub = indexUpper(j);
            if (hgNegligibleTermOfRow(value, lb, ub, drop)) return true;
            const double bound = value > 0 ? lb : ub;
            // The callback cannot leave transform itself, so it sets a flag that is checked after
            // the pruning.
            if (bound == kHgInf || bound == -kHgInf) open = true;
            else subtract(value * bound);
            return true;
        });
        if (open) {
            hgQuadSumClear(vectorsum);
            return false;
        }
        inds = vectorsum.nonzero_index;
        numNz = static_cast<int>(inds.size());
        vals.resize(numNz);
        for (int i = 0; i < numNz; ++i) {
            const HgDoubleDouble& s = vectorsum.values[inds[i]];
            vals[i] = s.lo + s.hi;
        }
        hgQuadSumClear(vectorsum);
    }

    upper.resize(numNz);
    solval.resize(numNz);
    // With all entries gone the row reads 0 <= rhs. It is passed on only as a contradiction, such
    // as rhs = -0.5, and only if the terms summed are small enough for rhs to be accurate.
    // Otherwise there is nothing to cut with.
    if (numNz == 0) {
        rhs = tmpRhs.value();
        return rhs < -feastol && magnitude * DBL_EPSILON <= feastol * rowMax;
    }
    // One pass: an integral entry's simple bound is chosen (by the entry's
    // value and the sign rule in force on entry) and then substituted. The
    // positions are distinct, so choosing all before substituting any gives
    // the same.
    const bool intsPositiveIn = integersPositive;
    for (int i = 0; i < numNz; ++i) {
        const int j = inds[i];
        const double lb = indexLower(j), ub = indexUpper(j);
        const bool integral = (flags[j] & kIntegralIndex) != 0;
        if (integral && boundTypes[j] != kVariableUpper && boundTypes[j] != kVariableLower) {
            const bool lbOk = usable(vals[i], lb), ubOk = usable(vals[i], ub);
            BoundType type;
            // On request the bound follows the sign: -3x with ub = 4 becomes -12 + 3x', while 3x
            // uses its lower bound and keeps its sign. Without the request the nearer bound is
            // taken. In both cases a bound that is not usable gives way to the other.
            if (intsPositiveIn)
                type = ((lbOk && vals[i] > 0) || !ubOk) ? kSimpleLower : kSimpleUpper;
            else
                type = dist[j].lb < dist[j].ub ? (lbOk ? kSimpleLower : kSimpleUpper)
                                               : (ubOk ? kSimpleUpper : kSimpleLower);
            if (!(type == kSimpleLower ? lbOk : ubOk)) return false;
            boundTypes[j] = type;
        }
        upper[i] = ub - lb;
        // Simple bounds are substituted here. For variable bounds the first loop has already moved
        // the terms and set the sign, so only range and value are left to fill in.
        switch (boundTypes[j]) {
            case kSimpleUpper:
                subtract(vals[i] * ub);
                vals[i] = -vals[i];
                solval[i] = dist[j].ub;
                break;
            case kSimpleLower:
                subtract(vals[i] * lb);
                solval[i] = dist[j].lb;
                break;
            case kVariableUpper:
                // x' = coef*y + constant - x stays below maxval - lb, which
                // exceeds the simple range when the variable bound never
                // binds within the column's bounds (a bound kept from before
                // the global domain shrank): the simple range would cut off
                // feasible points there.
                upper[i] = std::max(upper[i], bestVub[j].second.maxValue() - lb);
                solval[i] = dist[j].ub;
                break;
            case kVariableLower:
                // Mirror case, where x' can reach ub - minval. For x in [0, 10] and x >= -8 + 5y,
                // a bound that the first loop leaves as it is, the range is max(10, 10 + 8) = 18.
                upper[i] = std::max(upper[i], ub - bestVlb[j].second.minValue());
                solval[i] = dist[j].lb;
                break;
        }
        if (!usable(vals[i], upper[i])) upper[i] = kHgInf;
        if (integral) integersPositive = integersPositive && vals[i] > 0;
    }
    if (magnitude * DBL_EPSILON > feastol * rowMax) return false;
    rhs = tmpRhs.value();
    return true;
}

// Replaces a slack by the activity it stands for: scale times the slack becomes scale times the
// row's column entries, so the cut ends up over columns alone.
void HgTransformedLp::addSlackRow(int row, double scale) {
    const int* index;
    const double* value;
    int length;
    hg_cut_access::lpRowEntries(*lprelaxation, row, index, value, length);
    hgQuadSumAddRow(vectorsum, index, value, length, scale);
}

// Replaces each x' of a cut by its definition from the preceding transform, and slacks by their
// rows. The constants cancel those of transform only while the global column bounds are the same
// in both calls. On false, rhs and inds keep their values from entry.
bool HgTransformedLp::untransform(std::vector<double>& vals, std::vector<int>& inds, double& rhs) {
    HgDoubleDouble tmpRhs(rhs);
    // as in transform: the bounds added back must leave the double
    // right-hand side within feastol of the row's largest coefficient
    double rowMax = 0, magnitude = std::fabs(rhs);
    for (double v : vals) rowMax = std::max(rowMax, std::fabs(v));
    const auto add = [&](double term) {
        tmpRhs += term;
        magnitude += std::fabs(term);
    };
    const HgDomain& global = mipsolver_.mipdata_->domain;
    const int numNz = static_cast<int>(inds.size());
    constexpr int kAhead = 8;
    const HgDoubleDouble* sums = vectorsum.values.data();
    for (int i = 0; i < numNz && i < kAhead; ++i) __builtin_prefetch(sums + inds[i]);
    for (int i = 0; i < numNz; ++i) {
        if (i + kAhead < numNz) __builtin_prefetch(sums + inds[i + kAhead]);
        const double v = vals[i];
        if (v == 0) continue;
        const int j = inds[i];
        switch (boundTypes[j]) {
            // v * x' equals v * ub - v * x. With v = 2 and ub = 5, 2x' <= 4 becomes -2x <= 4 - 10
            // = -6, which is x >= 3.
            case kSimpleUpper:
                if (j < num_col_) {
                    add(-(v * global.col_upper_[j]));
                    vectorsum.add(j, -v);
                } else {
                    const int r = j - num_col_;
                    add(-(v * row_upper_[r]));
                    vals[i] = -v;
                    addSlackRow(r, -v);
                }
                break;
            case kSimpleLower:
                if (j < num_col_) {
                    add(v * global.col_lower_[j]);
                    vectorsum.add(j, v);
                } else {
                    const int r = j - num_col_;
                    add(v * row_lower_[r]);
                    addSlackRow(r, v);
                }
                break;
            // Expands v * (coef * y + constant - x). Construction selects variable bounds for
            // columns only, so j is not a slack here.
            case kVariableUpper: {
                const VarBoundChoice& vb = bestVub[j];
                add(-(v * vb.second.constant));
                vectorsum.add(vb.first, v * vb.second.coef);
                vectorsum.add(j, -v);
                break;
            }
            case kVariableLower: {
                const VarBoundChoice& vb = bestVlb[j];
                add(v * vb.second.constant);
                vectorsum.add(vb.first, -v * vb.second.coef);
                vectorsum.add(j, v);
                break;
            }
        }
    }

    bool abort = false;
    const double drop = small_matrix_value_;
    const double feastol = feastol_;
    hgQuadSumPrune(vectorsum, [&](int col, double b) {
        if (hgNegligibleTermOfRow(b, global.col_lower_[col], global.col_upper_[col], drop)) return true;
        // A small coefficient that is not negligible is replaced by the least value its term can
        // take, which weakens the cut but cuts off no further points: 5e-7 * x with lb = 2 lowers
        // the right-hand side by 1e-6.
        if (std::fabs(b) > std::max(feastol, drop)) return false;
        if (b > 0) {
            const double lb = global.col_lower_[col];
            // Without a finite bound on this side the term has no least value, and the cut is
            // given up after the pruning.
            if (lb == -kHgInf) abort = true;
            else add(-(b * lb));
        } else {
            const double ub = global.col_upper_[col];
            if (ub == kHgInf) abort = true;
            else add(-(b * ub));
        }
        return true;
    });
    if (abort || magnitude * DBL_EPSILON > feastol * rowMax) {
        hgQuadSumClear(vectorsum);
        return false;
    }
    rhs = tmpRhs.value();
    // Indices and sums have to be read out before the clear below, which the next call needs
    // because it adds onto vectorsum.
    inds = vectorsum.nonzero_index;
    const int len = static_cast<int>(inds.size());
    vals.resize(len);
    for (int i = 0; i < len; ++i) {
        const HgDoubleDouble& s = vectorsum.values[inds[i]];
        vals[i] = s.lo + s.hi;
    }
    hgQuadSumClear(vectorsum);
    return true;
}
