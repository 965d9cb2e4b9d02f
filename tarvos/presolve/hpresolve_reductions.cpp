// Row and column reductions, doubleton equations and the column substitution.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// A row holds within the tolerance, which through a coefficient below this
// magnitude is worth far more than the tolerance in the column's own units.
}

#define PRESOLVE_CALL(call, text)                                 \
    do {                                                          \
        const Result r_ = logged((call), text);                   \
        if (r_ != Result::kOk) return r_;                         \
    } while (0)

HPresolve::Result HPresolve::logged(Result r, const char* text) {
    if (r == Result::kPrimalInfeasible)
        hgDevLog(options->log_options, HgLogType::kWarning, "%s returns - kPrimalInfeasible! \n", text);
    return r;
}

HPresolve::Result HPresolve::checkLimits(HgPostsolveStack& ps) {
    const std::size_t n = ps.numReductions();
    if ((n & 1023u) == 0 && runTimeReached())
        return Result::kStopped;
    return n >= reductionLimit ? Result::kStopped : Result::kOk;
}

// ------------------------------------------------------------------ rows

void HPresolve::deleteRow(int row) {
    markRowRemoved(row);
    storeRow(row);
    rowDeleteScratch = storedRowSlots;
    for (int s : rowDeleteScratch) unlinkEntry(s);
}

HPresolve::Result HPresolve::rowPresolve(HgPostsolveStack& ps, int row) {
    const double tol = primalFeasTol;
    const double dualTol = options->dual_feasibility_tolerance;
    HgLp& lp = *model;
    const int n = rowLength[row];
    if (n == 0) {
        if (lp.row_upper_[row] < -tol || lp.row_lower_[row] > tol) {
            // What is left in the sides of an empty row is the rounding error
            // of the terms moved into them, which grows with their size: only
            // a side beyond the row's miss tolerance proves the row
            // infeasible. A smaller one is no proof either way; the row goes,
            // and the solve of the full LP from the postsolved basis settles
            // it (the reduced LP may now have points the LP lacks).
            const double tolRow = rowMissTolerance(row);
            if (lp.row_upper_[row] < -tolRow || lp.row_lower_[row] > tolRow) return Result::kPrimalInfeasible;
            noteFeasiblePointsMayBeAdded();
        }
        RuleScope scope(*this, kPresolveRuleEmptyRow);
        ps.pushRedundantRow(row);
        markRowRemoved(row);
        return checkLimits(ps);
    }
    if (n == 1) return singletonRow(ps, row);
    // The sides and activity bounds of a row carry rounding errors of the size
    // of the row's largest term (substitutions shift the sides by multiples of
    // eliminated columns' bounds and cancel), so a gap counts as infeasible
    // only beyond the row's miss tolerance. A smaller gap is no proof either
    // way: the row is left as it is for the solver to judge. Sets `gap` when
    // the activity range misses a side.
    auto sidesMissed = [&](double L, double U, bool& gap) {
        gap = lp.row_upper_[row] + tol < L || U < lp.row_lower_[row] - tol;
        if (!gap) return false;
        const double tolRow = rowMissTolerance(row);
        return lp.row_upper_[row] + tolRow < L || U < lp.row_lower_[row] - tolRow;
    };
    {
        const double U = rowActivity.maxActivity(row), L = rowActivity.minActivity(row);
        bool gap;
        if (sidesMissed(L, U, gap)) return Result::kPrimalInfeasible;
        if (gap) return checkLimits(ps);
        if (L >= lp.row_lower_[row] - tol && U <= lp.row_upper_[row] + tol) {
            RuleScope scope(*this, kPresolveRuleRedundantRow);
            ps.pushRedundantRow(row);
            deleteRow(row);
            return checkLimits(ps);
        }
    }
    const double lower0 = lp.row_lower_[row], upper0 = lp.row_upper_[row];
    if (lower0 != upper0) {
        auto relaxSingletonColBound = [&](int col) {
            if (col < 0 || colLength[col] != 1) return;
            if (lp.col_cost_[col] > 0) {
                if (lp.col_lower_[col] > impliedColLower[col] - tol) setColLower(col, -kInf);
            } else {
                if (lp.col_upper_[col] < impliedColUpper[col] + tol) setColUpper(col, kInf);
            }
        };
        if (impliedRowDualLower[row] > dualTol) {
            noteFeasiblePointsMayBeCut(true);
            lp.row_upper_[row] = lp.row_lower_[row];
            const int c = impliedRowDualLowerCol[row];
            setRowDualLower(row, -kInf);
            if (!mipsolver) relaxSingletonColBound(c);
        } else if (impliedRowDualUpper[row] < -dualTol) {
            noteFeasiblePointsMayBeCut(true);
            lp.row_lower_[row] = lp.row_upper_[row];
            const int c = impliedRowDualUpperCol[row];
            setRowDualUpper(row, kInf);
            if (!mipsolver) relaxSingletonColBound(c);
        }
        if (isEquation(row) && !eqHasIter[row]) {
            equationSet.insert(rowLength[row], row);
            eqHasIter[row] = 1;
        }
    }
    if (rowLength[row] == 2 && isEquation(row) && allowed(kPresolveRuleDoubletonEquation)) {
        const RowType t = lower0 == upper0 ? RowType::kEq : (upper0 != kInf ? RowType::kLeq : RowType::kGeq);
        return doubletonEquation(ps, row, t);
    }
    if (mipsolver && (rowIntegerCount[row] != 0 || rowImplIntCount[row] != 0)) {
        double U = rowActivity.maxActivity(row), L = rowActivity.minActivity(row);
        PRESOLVE_CALL(integerRowReductions(ps, row, U, L), "integerRowReductions(postsolve_stack, row)");
        if (rowRemoved[row]) return Result::kOk;
        // Scaling a column to its lattice of values rounds its bounds inward:
        // the row's activity range may now miss its sides, and the forcing-row
        // test below would fix the columns at their bounds and drop the row.
        bool gap;
        if (sidesMissed(L, U, gap)) return Result::kPrimalInfeasible;
        if (gap) return checkLimits(ps);
    }
    if (allowed(kPresolveRuleForcingRow)) {
        const double Uo = rowActivity.ownMaxActivity(row), Lo = rowActivity.ownMinActivity(row);
        Result r = Result::kOk;
        bool called = false;
        if (Uo <= lp.row_lower_[row] + tol) {
            called = true;
            r = logged(checkForcingRow(ps, row, 1, lp.row_lower_[row], RowType::kGeq),
                       "checkForcingRow(row, HgInt{1}, model->row_lower_[row], HgPostsolveStack::RowType::kGeq)");
        } else if (Lo >= lp.row_upper_[row] - tol) {
            called = true;
            r = logged(checkForcingRow(ps, row, -1, lp.row_upper_[row], RowType::kLeq),
                       "checkForcingRow(row, HgInt{-1}, model->row_upper_[row], HgPostsolveStack::RowType::kLeq)");
        }
        if (called) {
            if (r != Result::kOk) return r;
            if (rowRemoved[row]) return Result::kOk;
        }
    }
    const bool upperUsable = (lp.row_upper_[row] != kInf || impliedRowDualLower[row] > dualTol) &&
                             rowActivity.ownMinInfCount[row] < 2;
    const bool lowerUsable = (lp.row_lower_[row] != -kInf || impliedRowDualUpper[row] < -dualTol) &&
                             rowActivity.ownMaxInfCount[row] < 2;
    if (upperUsable || lowerUsable) {
        rowSlotsPreorder(row, rowBoundScratch);
        for (int s : rowBoundScratch) {
            if (entryValue[s] == 0 || entryRow[s] != row) continue;
            deriveColBounds(row, entryCol[s], entryValue[s]);
        }
    }
    return checkLimits(ps);
}

void HPresolve::noteRowSideTerm(int row, double term) {
    const HgLp& lp = *model;
    double scale = std::max(rowSideScale[row], std::fabs(term));
    if (std::isfinite(lp.row_lower_[row])) scale = std::max(scale, std::fabs(lp.row_lower_[row]));
    if (std::isfinite(lp.row_upper_[row])) scale = std::max(scale, std::fabs(lp.row_upper_[row]));
    rowSideScale[row] = scale;
}

void HPresolve::shiftRowSides(int row, double delta) {
    HgLp& lp = *model;
    noteRowSideTerm(row, delta);
    if (!sidesRounded)
        for (double side : {lp.row_lower_[row], lp.row_upper_[row]})
            if (std::isfinite(side) && std::fabs(hg_detail::twoSumError(side, delta)) > 0.1 * primalFeasTol)
                noteRoundedSide();
    if (lp.row_lower_[row] != -kInf) lp.row_lower_[row] += delta;
    if (lp.row_upper_[row] != kInf) lp.row_upper_[row] += delta;
}

double HPresolve::rowTermScale(int row) const {
    const HgLp& lp = *model;
    double scale = std::max(1.0, rowSideScale[row]);
    if (std::isfinite(lp.row_lower_[row])) scale = std::max(scale, std::fabs(lp.row_lower_[row]));
    if (std::isfinite(lp.row_upper_[row])) scale = std::max(scale, std::fabs(lp.row_upper_[row]));
    // only reached when a row looks infeasible: a local slot list keeps the
    // shared scratch of a caller's row walk intact
    std::vector<int> slots;
    rowSlotsPreorder(row, slots);
    for (int s : slots) {
        const int col = entryCol[s];
        const double a = entryValue[s];
        for (double bound : {lp.col_lower_[col], lp.col_upper_[col], rowActivity.tightLower(row, col),
                             rowActivity.tightUpper(row, col)})
            if (std::isfinite(bound)) scale = std::max(scale, std::fabs(a * bound));
    }
    return scale;
}

double HPresolve::rowMissTolerance(int row) const {
    // The LP holds a row to tol after scaling, and a reduced LP that looks
    // infeasible is settled on the full LP: tol relative to the row's size.
    // The MIP holds every row to tol in its own units and has no such second
    // look, so a row it drops must be met within tol: only the rounding noise
    // of the row's terms (1e-12 of their size) is taken on top. Removing
    // 1000 <= x0 <= 1000 from x0 + x1 >= 1000.0001 leaves 0 >= 1e-4, a miss
    // of 1e-4 that tol times the size 1000 would have passed as noise.
    const double scale = rowTermScale(row);
    return mipsolver ? std::max(primalFeasTol, 1e-12 * scale) : primalFeasTol * scale;
}

bool HPresolve::tinyEntryIsNegligible(int col, double a) const {
    if (mipsolver) return true;
    // Dropped, the entry moves its row by a x: 1e-6 x5 - 1e-6 x5 + 3.1e-13 x5
    // over x5 >= 0 left 3.1e-13 x5 the one term that lets the row reach its
    // side 0.003 (at x5 = 1e10), and without it the row had no point.
    const double reach = std::max(std::fabs(model->col_lower_[col]), std::fabs(model->col_upper_[col]));
    return std::fabs(a) * reach <= primalFeasTol;
}

HPresolve::Result HPresolve::singletonRow(HgPostsolveStack& ps, int row) {
    HgLp& lp = *model;
    const double tol = primalFeasTol;
    RuleScope scope(*this, kPresolveRuleSingletonRow);
    const int slot = rowTreeRoot[row];
    const int col = entryCol[slot];
    const double a = entryValue[slot];
    markRowRemoved(row);
    unlinkEntry(slot);

    const double cl = lp.col_lower_[col], cu = lp.col_upper_[col];
    const double rl = lp.row_lower_[row], ru = lp.row_upper_[row];
    bool redundant;
    if (a > 0)
        redundant = ru + tol >= a * cu && rl - tol <= a * cl;
    else
        redundant = ru + tol >= a * cl && rl - tol <= a * cu;
    if (redundant) {
        ps.pushRedundantRow(row);
        return checkLimits(ps);
    }
    // For the MIP, through a tiny coefficient the bound is taken from the
    // sides moved by half the tolerance (the smaller of the MIP's and the LP
    // solver's): 1.5e-9 x >= 0 holds at x = -1 within it, and the bound
    // x >= 0 would cut that point off.
    const double slack = tinyCoefficientSlack(a);
    double implLower, implUpper;
    if (a > 0) {
        implUpper = ru == kInf ? kInf : (ru + slack) / a;
        implLower = rl == -kInf ? -kInf : (rl - slack) / a;
    } else {
        implLower = ru == kInf ? -kInf : (ru + slack) / a;
        implUpper = rl == -kInf ? kInf : (rl - slack) / a;
    }
    const double t = tol / std::max(std::fabs(a), 1.0);
    bool lowerTightened = implLower > cl + t;
    bool upperTightened = implUpper < cu - t;
    double newLower = cl, newUpper = cu;
    const bool integral = isIntegral(col);
    // An integer column's implied bounds are rounded to integers: beside t
    // they keep the rounding of the side (64 last places of its size, the
    // MIP checks' row allowance), or a side near 6.7e11 that holds x = 1e12 -
    // 4 to 1e-4 only (t being 1e-6) rounds the column's one value away.
    double roundTol = t;
    if (integral && mipsolver)
        roundTol = std::max(t, 64 * DBL_EPSILON *
                                   std::max({1.0, rowSideScale[row], std::isfinite(rl) ? std::fabs(rl) : 0.0,
                                             std::isfinite(ru) ? std::fabs(ru) : 0.0}) /
                                   std::fabs(a));
    if (lowerTightened) newLower = integral ? std::max(cl, std::ceil(implLower - roundTol)) : implLower;
    if (upperTightened) newUpper = integral ? std::min(cu, std::floor(implUpper + roundTol)) : implUpper;
    if (integral) {
        lowerTightened = newLower > cl;
        upperTightened = newUpper < cu;
    }
    if (newUpper <= newLower + tol) {
        // Crossed bounds are infeasible only when the row itself is violated at
        // the column's best bound by more than tol relative to the row's size
        // (its side and |a| times the column's bounds, as in rowPresolve): a
        // smaller crossing is rounding noise of earlier substitutions, and the
        // merge below keeps the column at its own bound.
        double crossTol = tol;
        if (!integral) {
            double scale = std::max({1.0, rowSideScale[row], std::isfinite(rl) ? std::fabs(rl) : 0.0,
                                     std::isfinite(ru) ? std::fabs(ru) : 0.0});
            // The column's term counts at the bound the merge leaves it on, not
            // at its far bound: against a far bound of 4e3 and |a| = 1e5 a row
            // missed by 3 passed as noise.
            if (!upperTightened && std::isfinite(cu)) scale = std::max(scale, std::fabs(a * cu));
            if (!lowerTightened && std::isfinite(cl)) scale = std::max(scale, std::fabs(a * cl));
            // The MIP holds rows to tol in their own units, and the merge
            // leaves the row missed by |a| times the crossing: beyond tol and
            // beyond the rounding noise of the row's terms (1e-12 of its
            // size) no point of the column's bounds meets it. A crossing
            // within tol through a large |a| is no noise (1e5 x = -0.003 on
            // x >= 0 is crossed by 3e-8 and missed by 0.003), nor is one of
            // tol times the row's size (-75000 x >= 150000.001 on x >= -2,
            // missed by 0.001 at -2).
            if (mipsolver)
                crossTol = std::max(tol, 1e-12 * scale) / std::fabs(a);
            else
                crossTol = std::max(tol, tol * scale / std::fabs(a));
        }
        if (newUpper < newLower - crossTol) return Result::kPrimalInfeasible;
        if (newUpper < newLower - tol) noteFeasiblePointsMayBeAdded();
        const bool merge = newLower > newUpper ||
                           (newLower < newUpper &&
                            std::max(colMaxAbsCoef(col), std::fabs(a)) * (newUpper - newLower) <= tol);
        if (merge) {
            // For the MIP a column fixed between a side the row implies and
            // its own bound within the tolerance takes the row's value: the
            // row holds exactly there, and the other rows of the column are
            // not moved by up to the tolerance on top of their own (5 x = 25
            // on x <= 5.0000001 fixed x at 5.0000001, and -7 x - 0.25 y >=
            // -36.75 then rounded the integer y's bound from 7 to 6).
            const bool rowValue = mipsolver && newLower < newUpper && lowerTightened != upperTightened;
            if (lowerTightened && upperTightened) {
                const double m = (newLower + newUpper) * 0.5;
                newLower = newUpper = m;
                lowerTightened = m > cl;
                upperTightened = m < cu;
            } else if (rowValue && lowerTightened) {
                newUpper = newLower;
                upperTightened = newLower < cu;
            } else if (rowValue) {
                newLower = newUpper;
                lowerTightened = newUpper > cl;
            } else if (lowerTightened) {
                newLower = newUpper;
                lowerTightened = newUpper > cl;
            } else {
                newUpper = newLower;
                upperTightened = cu > newLower;
            }
        }
    }
    ps.pushSingletonRow(row, col, a, lowerTightened, upperTightened);
    // the row's slack becomes the column's, divided by |a|, and reaches the
    // column's other rows once it is fixed
    if (lowerTightened || upperTightened) noteToleranceAmplification(std::max(1.0, colMaxAbsCoef(col)) / std::fabs(a));
    if (lowerTightened) setColLower(col, newLower);
    if (newLower == newUpper) {
        ps.pushFixedCol(col, newLower, lp.col_cost_[col], HgBasisStatus::kNonbasic, colVec(col));
        deleteFixedCol(col);
    } else if (upperTightened) {
        setColUpper(col, newUpper);
    }
    if (!colRemoved[col] && colLength[col] == 0) return removeEmptyCol(ps, col);
    return checkLimits(ps);
}

HPresolve::Result HPresolve::checkForcingRow(HgPostsolveStack& ps, int row, int d, double side, RowType rowType) {
    HgLp& lp = *model;
    storeRow(row);
    int count = 0;
    for (int s : storedRowSlots) {
        const int col = entryCol[s];
        const double a = entryValue[s];
        if ((d * a > 0 && impliedColUpper[col] >= lp.col_upper_[col]) ||
            (d * a <= 0 && lp.col_lower_[col] >= impliedColLower[col]))
            ++count;
    }
    if (count != rowLength[row]) return Result::kOk;
    const double room = d > 0 ? rowActivity.ownMaxActivity(row) - side : side - rowActivity.ownMinActivity(row);
    if (!mipsolver && room < 0) {
        // A row its bounds miss (within the tolerance) does not force a
        // column whose range, below the tolerance, moves it by less than what
        // the tolerance leaves and moves the column's other rows by more:
        // 0.1366 x74 in a row missed by 7.8e-11 at its bounds, over 0 <= x74
        // <= 7.55e-9 (a bound left by rounding), meets the row within the
        // tolerance at x74 = 0 as well, the one value another row (81.46 x74
        // + ... <= 0) allows; fixed at 7.55e-9, x74 left that row 6.2e-7 off.
        for (int s : storedRowSlots) {
            const int col = entryCol[s];
            if (isIntegral(col)) continue;
            const double width = lp.col_upper_[col] - lp.col_lower_[col];
            if (width > 0 && width <= primalFeasTol && std::fabs(entryValue[s]) * width <= room + primalFeasTol &&
                colMaxAbsCoef(col) * width > primalFeasTol)
                return Result::kOk;
        }
    }
    if (mipsolver || room >= 0) {
        // The row forces within the tolerance only: a column whose unit step
        // off its bound keeps the row within it is not forced (its other
        // values may be the only ones the remaining rows allow). A continuous
        // column counts when its domain holds that step: in a row of tiny
        // coefficients it may sit anywhere in a wide range. In an LP this
        // holds where the row is met exactly at the bounds: 1.5e-9 (x0 + x1)
        // >= 0 over x0 <= 0, x1 <= 4 meets its side within the tolerance at
        // every x1, and fixing x1 = 4 left 2 x0 = x1 no point. A row missed
        // by less than the tolerance at its bounds is met only there, and
        // forces them.
        // In an LP, a column that the room itself lets leave its bound by
        // more than the tolerance is no more forced: 5e-6 x0 + 1.17e-5 x1 <= 0
        // with x1 = -1e-5 leaves x0 >= 0 a room of 1.17e-10, x0 <= 2.33e-5,
        // where another row needs x0 >= 2.33e-5.
        for (int s : storedRowSlots) {
            const int col = entryCol[s];
            const double width = lp.col_upper_[col] - lp.col_lower_[col];
            const double a = std::fabs(entryValue[s]);
            if (width >= (isIntegral(col) ? 0.5 : 1.0) && a <= std::max(room, 0.0) + primalFeasTol)
                return Result::kOk;
            if (!mipsolver && room > 0 && room / a > primalFeasTol && width > primalFeasTol) return Result::kOk;
        }
    }
    RuleScope scope(*this, kPresolveRuleForcingRow);
    ps.pushForcingRow(row, side, rowType, getStoredRow());
    for (int s : storedRowSlots)
        noteToleranceAmplification(std::max(1.0, colMaxAbsCoef(entryCol[s])) / std::fabs(entryValue[s]));
    markRowRemoved(row);
    const std::vector<int> slots = storedRowSlots;
    const double mipTol = mipsolver && mipsolver->options ? mipsolver->options->mip_feasibility_tolerance
                                                          : options->mip_feasibility_tolerance;
    for (int s : slots) {
        const int col = entryCol[s];
        const double a = entryValue[s];
        if (d * a > 0) {
            const double ub = lp.col_upper_[col];
            if (isIntegral(col) && std::fabs(ub - std::round(ub)) > mipTol) return Result::kPrimalInfeasible;
            ps.pushFixedCol(col, ub, lp.col_cost_[col], HgBasisStatus::kUpper, colVec(col));
            if (ub > lp.col_lower_[col]) setColLower(col, ub);
        } else {
            const double lb = lp.col_lower_[col];
            if (isIntegral(col) && std::fabs(lb - std::round(lb)) > mipTol) return Result::kPrimalInfeasible;
            ps.pushFixedCol(col, lb, lp.col_cost_[col], HgBasisStatus::kLower, colVec(col));
            if (lb < lp.col_upper_[col]) setColUpper(col, lb);
        }
        deleteFixedCol(col);
    }
    ps.pushRedundantRow(row);
    // the sweep names the failing row presolve itself
    PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
    return checkLimits(ps);
}

HPresolve::Result HPresolve::removeRowSingletons(HgPostsolveStack& ps) {
    for (std::size_t i = 0; i < singletonRowQueue.size(); ++i) {
        const int row = singletonRowQueue[i];
        if (rowRemoved[row] || rowLength[row] > 1) continue;
        PRESOLVE_CALL(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
    }
    singletonRowQueue.clear();
    return Result::kOk;
}

HPresolve::Result HPresolve::presolveChangedRows(HgPostsolveStack& ps) {
    // the queue's two buffers change places, so neither is allocated anew
    std::vector<int>& local = changedRowsWork;
    local.clear();
    local.swap(changedRows);
    changedRows.reserve(model->num_row_ - numDeletedRows);
    for (int row : local) {
        if (rowRemoved[row]) continue;
        PRESOLVE_CALL(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
        rowChanged[row] = rowRemoved[row];
    }
    return Result::kOk;
}

// ------------------------------------------------------------------ columns

void HPresolve::deleteFixedCol(int col) {
    HgLp& lp = *model;
    const double v = lp.col_lower_[col];
    markColRemoved(col);
    for (int s = colFirst[col], nextSlot; s != -1; s = nextSlot) {
        nextSlot = colNextEntry[s];
        const int r2 = entryRow[s];
        const double a = entryValue[s];
        shiftRowSides(r2, -a * v);
        unlinkEntry(s);
        refreshEquationEntry(r2);
    }
    lp.offset_ += v * lp.col_cost_[col];
    lp.col_cost_[col] = 0;
}

bool HPresolve::fixColAtLower(HgPostsolveStack& ps, int col) {
    RuleScope scope(*this, kPresolveRuleFixedCol);
    const double v = model->col_lower_[col];
    if (v == -kInf) return true;
    ps.pushFixedCol(col, v, model->col_cost_[col], HgBasisStatus::kLower, colVec(col));
    deleteFixedCol(col);
    return false;
}

bool HPresolve::fixColAtUpper(HgPostsolveStack& ps, int col) {
    RuleScope scope(*this, kPresolveRuleFixedCol);
    HgLp& lp = *model;
    const double v = lp.col_upper_[col];
    if (v == kInf) return true;
    ps.pushFixedCol(col, v, lp.col_cost_[col], HgBasisStatus::kUpper, colVec(col));
    markColRemoved(col);
    for (int s = colFirst[col], nextSlot; s != -1; s = nextSlot) {
        nextSlot = colNextEntry[s];
        const int r2 = entryRow[s];
        const double a = entryValue[s];
        shiftRowSides(r2, -a * v);
        unlinkEntry(s);
        refreshEquationEntry(r2);
    }
    lp.offset_ += v * lp.col_cost_[col];
    lp.col_cost_[col] = 0;
    return false;
}

void HPresolve::fixColAtZero(HgPostsolveStack& ps, int col) {
    RuleScope scope(*this, kPresolveRuleFixedCol);
    ps.pushFixedCol(col, 0.0, model->col_cost_[col], HgBasisStatus::kZero, colVec(col));
    markColRemoved(col);
    for (int s = colFirst[col], nextSlot; s != -1; s = nextSlot) {
        nextSlot = colNextEntry[s];
        const int r2 = entryRow[s];
        unlinkEntry(s);
        refreshEquationEntry(r2);
    }
    model->col_cost_[col] = 0;
}

HPresolve::Result HPresolve::removeEmptyCol(HgPostsolveStack& ps, int col) {
    HgLp& lp = *model;
    RuleScope scope(*this, kPresolveRuleEmptyCol);
    // An integer column can reach this point before its bounds were rounded
    // (a singleton row rounds only the side it tightens): fixed at 2.5 it
    // would leave an integer column at a fractional value.
    if (lp.integrality_[col] != HgVarType::kContinuous) {
        setColLower(col, lp.col_lower_[col]);
        setColUpper(col, lp.col_upper_[col]);
        if (lp.col_upper_[col] < lp.col_lower_[col]) return Result::kPrimalInfeasible;
    }
    // A cost within the dual tolerance that pushes the column to an infinite
    // bound is taken as 0 to choose the bound it is fixed at; the column
    // keeps its cost, so that its reduced cost after postsolve (the cost
    // itself: it has no entries) and the objective count it. An LP's answer
    // meets that cost within its dual tolerance; a MIP's optimum has no such
    // tolerance (a moved cost of 8e-8 on a column free to +inf leaves the
    // MIP unbounded), so there any nonzero cost stands.
    double cost = lp.col_cost_[col];
    const double lower = lp.col_lower_[col], upper = lp.col_upper_[col];
    if ((cost > 0 && lower == -kInf) || (cost < 0 && upper == kInf)) {
        if (!mipsolver && std::fabs(cost) <= options->dual_feasibility_tolerance)
            cost = 0;
        else
            return Result::kDualInfeasible;
    }
    bool unbounded = false;
    if (cost > 0)
        unbounded = fixColAtLower(ps, col);
    else if (cost < 0 || std::fabs(lower) > std::fabs(upper))
        unbounded = fixColAtUpper(ps, col);
    else if (lower == -kInf)
        fixColAtZero(ps, col);
    else
        unbounded = fixColAtLower(ps, col);
    if (unbounded) presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
    return checkLimits(ps);
}

HPresolve::Result HPresolve::colPresolve(HgPostsolveStack& ps, int col) {
    HgLp& lp = *model;
    const double tol = primalFeasTol;
    const double w = lp.col_upper_[col] - lp.col_lower_[col];
    // A narrow column is fixed at its lower bound only when that costs the
    // objective no more than the tolerance as well: a doubleton equation with
    // a tiny coefficient hands its kept column the other column's cost times
    // 1 / coefficient (-6e8 over a width of 2.5e-8), and fixing it at the
    // wrong end would give up 15 in the objective.
    if (w <= tol && (w <= options->small_matrix_value || colMaxAbsCoef(col) * w <= tol) &&
        std::fabs(lp.col_cost_[col]) * w <= tol) {
        if (w < -tol) return Result::kPrimalInfeasible;
        RuleScope scope(*this, kPresolveRuleFixedCol);
        ps.pushFixedCol(col, lp.col_lower_[col], lp.col_cost_[col], HgBasisStatus::kNonbasic, colVec(col));
        deleteFixedCol(col);
        return checkLimits(ps);
    }
    if (colLength[col] == 0) return removeEmptyCol(ps, col);
    if (colLength[col] == 1) return columnSingleton(ps, col);
    PRESOLVE_CALL(detectDominatedCol(ps, col, true), "detectDominatedCol(postsolve_stack, col)");
    if (colRemoved[col]) return Result::kOk;
    const bool upperFree = lp.col_upper_[col] == kInf || impliedColUpper[col] <= lp.col_upper_[col] + tol;
    const bool lowerFree = lp.col_lower_[col] == -kInf || impliedColLower[col] >= lp.col_lower_[col] - tol;
    if (mipsolver) {
        auto integralityAllows = [&](int srow, double a) {
            return !isInteger(col) || (rowIntegerCount[srow] == rowLength[srow] && rowScalesToIntegers(srow, 1.0 / a));
        };
        const int lowRow = impliedColLowerRow[col];
        if (lowerFree && lowRow != -1 && colDualActivity.ownMaxInfCount[col] == 1 && lp.col_cost_[col] >= 0 &&
            (lp.row_lower_[lowRow] == -kInf || lp.row_upper_[lowRow] == kInf)) {
            const int pos = locateEntry(lowRow, col);
            if (pos != -1 && integralityAllows(lowRow, entryValue[pos])) {
                if (entryValue[pos] > 0)
                    setImpliedRowDualLower(lowRow, 0, col);
                else
                    setImpliedRowDualUpper(lowRow, 0, col);
            }
        }
        const int upRow = impliedColUpperRow[col];
        if (upperFree && upRow != -1 && colDualActivity.ownMinInfCount[col] == 1 && lp.col_cost_[col] <= 0 &&
            (lp.row_lower_[upRow] == -kInf || lp.row_upper_[upRow] == kInf)) {
            const int pos = locateEntry(upRow, col);
            if (pos != -1 && integralityAllows(upRow, entryValue[pos])) {
                if (entryValue[pos] > 0)
                    setImpliedRowDualUpper(upRow, 0, col);
                else
                    setImpliedRowDualLower(upRow, 0, col);
            }
        }
        makeImplicitInteger(col, -1, false);
        if (isIntegral(col) && lp.col_lower_[col] != 0 &&
            !(std::isinf(lp.col_lower_[col]) && std::isinf(lp.col_upper_[col])) &&
            lp.col_upper_[col] - lp.col_lower_[col] > 0.5) {
            const double lo = lp.col_lower_[col], up = lp.col_upper_[col];
            if (std::fabs(up) > std::fabs(lo) && std::fabs(lo) < 1000.5) {
                if (columnShiftKeepsSides(col, lo)) shiftAndScaleColumn(ps, col, 1, lo);
            } else if (std::fabs(up) <= std::fabs(lo) && std::fabs(up) < 1000.5) {
                if (columnShiftKeepsSides(col, up)) shiftAndScaleColumn(ps, col, -1, up);
            }
        }
        if (isInteger(col)) return Result::kOk;
    }
    if ((!lowerFree || colDualActivity.maxInfCount[col] >= 2) &&
        (!upperFree || colDualActivity.minInfCount[col] >= 2))
        return Result::kOk;
    // the dual bounds derived here change no entry of the column
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) deriveRowDualBounds(entryRow[s], col, entryValue[s]);
    return Result::kOk;
}

HPresolve::Result HPresolve::presolveChangedCols(HgPostsolveStack& ps) {
    std::vector<int>& local = changedColsWork;
    local.clear();
    local.swap(changedCols);
    changedCols.reserve(model->num_col_ - numDeletedCols);
    for (int col : local) {
        if (colRemoved[col]) continue;
        PRESOLVE_CALL(colPresolve(ps, col), "colPresolve(postsolve_stack, col)");
        colChanged[col] = colRemoved[col];
    }
    return Result::kOk;
}

HPresolve::Result HPresolve::columnSingleton(HgPostsolveStack& ps, int col) {
    const int slot = colFirst[col];
    const int row = entryRow[slot];
    const double a = entryValue[slot];
    if (rowLength[row] == 1) {
        PRESOLVE_CALL(singletonRow(ps, row), "singletonRow(postsolve_stack, row);");
        if (colRemoved[col]) return Result::kOk;
        return removeEmptyCol(ps, col);
    }
    PRESOLVE_CALL(detectDominatedCol(ps, col, false), "detectDominatedCol(postsolve_stack, col, false)");
    if (colRemoved[col]) return Result::kOk;
    if (mipsolver) makeImplicitInteger(col, row, false);
    deriveColBounds(row, col, a);
    if (!isInteger(col)) deriveRowDualBounds(row, col, a);
    if (!rowIsDualImpliedFree(row) || !colIsImpliedFree(col) || !allowed(kPresolveRuleFreeColSubstitution))
        return Result::kOk;
    // an integer column is substituted only when its rows imply its integrality
    if (isInteger(col) && !colImpliedIntegral(col)) return Result::kOk;
    RuleScope scope(*this, kPresolveRuleFreeColSubstitution);
    storeRow(row);
    freeColSubstitution(ps, row, col, false);
    return checkLimits(ps);
}

double HPresolve::freeColSubstitutionSide(int row) const {
    const HgLp& lp = *model;
    if (isEquation(row)) return lp.row_upper_[row];
    if (lp.row_upper_[row] != kInf && impliedRowDualUpper[row] <= dualImpliedFreeTolerance()) return lp.row_upper_[row];
    return lp.row_lower_[row];
}

void HPresolve::freeColSubstitution(HgPostsolveStack& ps, int row, int col, bool relaxDualBounds) {
    HgLp& lp = *model;
    RowType t;
    double rhs;
    if (isEquation(row)) {
        t = RowType::kEq;
        rhs = lp.row_upper_[row];
    } else if (lp.row_upper_[row] != kInf && impliedRowDualUpper[row] <= dualImpliedFreeTolerance()) {
        // the inequality is taken as tight: only an optimum is sure to sit there
        noteFeasiblePointsMayBeCut();
        t = RowType::kLeq;
        rhs = lp.row_upper_[row];
        if (relaxDualBounds) setRowDualUpper(row, kInf);
    } else {
        noteFeasiblePointsMayBeCut();
        t = RowType::kGeq;
        rhs = lp.row_lower_[row];
        if (relaxDualBounds) setRowDualLower(row, -kInf);
    }
    // storedRowVec and colVec share one scratch: the row is copied out first
    const std::vector<Entry>& rowVec = getStoredRow();
    freeColRowVec.assign(rowVec.begin(), rowVec.end());
    const std::vector<Entry>& cv = colVec(col);
    ps.pushFreeColSubstitution(row, col, rhs, lp.col_cost_[col], t, freeColRowVec, cv);
    eliminateFreeCol(row, col, rhs);
}

void HPresolve::eliminateFreeCol(int row, int col, double rhs) {
    HgLp& lp = *model;
    const int pos = locateEntry(row, col);
    const double a = entryValue[pos];
    markRowRemoved(row);
    markColRemoved(col);
    const double f = -1.0 / a;
    // kept buffers: nothing called below eliminates a column or stores a row
    std::vector<int>& rowSlots = freeColRowSlots;
    std::vector<int>& colSlots = freeColColSlots;
    rowSlots.assign(storedRowSlots.begin(), storedRowSlots.end());
    colSlots.clear();
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s])
        if (s != pos) colSlots.push_back(s);
    for (int s : colSlots) noteToleranceAmplification(std::fabs(entryValue[s] * f));
    for (int s : colSlots) {
        const int r2 = entryRow[s];
        const double c = entryValue[s];
        unlinkEntry(s);
        const double m = c * f;
        shiftRowSides(r2, m * rhs);
        for (int rs : rowSlots) {
            const int j = entryCol[rs];
            if (j == col) continue;
            addToEntry(r2, j, m * entryValue[rs]);
        }
        refreshEquationEntry(r2);
    }
    if (lp.col_cost_[col] != 0) {
        const double k = lp.col_cost_[col] * f;
        HgDoubleDouble off(lp.offset_);
        off -= HgDoubleDouble(k) * rhs;
        lp.offset_ = off.value();
        for (int rs : rowSlots) {
            const int j = entryCol[rs];
            HgDoubleDouble cj(lp.col_cost_[j]);
            cj += HgDoubleDouble(entryValue[rs]) * k;
            lp.col_cost_[j] = cj.value();
            if (std::fabs(lp.col_cost_[j]) <= options->small_matrix_value) lp.col_cost_[j] = 0;
        }
        lp.col_cost_[col] = 0;
    }
    for (int rs : rowSlots) unlinkEntry(rs);
}

HPresolve::Result HPresolve::detectDominatedCol(HgPostsolveStack& ps, int col, bool handleSingletonRows) {
    HgLp& lp = *model;
    const double dualTol = options->dual_feasibility_tolerance;
    const double cost = lp.col_cost_[col];
    double colDualLower, colDualUpper;
    {
        const double maxA = colDualActivity.maxActivity(col), minA = colDualActivity.minActivity(col);
        if (maxA == kInf) {
            colDualLower = -kInf;
        } else {
            HgDoubleDouble v(cost);
            v -= colDualActivity.maxSum[col];
            colDualLower = v.value();
        }
        if (minA == -kInf) {
            colDualUpper = kInf;
        } else {
            HgDoubleDouble v(cost);
            v -= colDualActivity.minSum[col];
            colDualUpper = v.value();
        }
    }
    auto afterFix = [&](const char* text) -> Result {
        Result r;
        if (handleSingletonRows) {
            r = logged(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
            if (r == Result::kOk) r = checkLimits(ps);
        } else {
            r = checkLimits(ps);
        }
        return logged(r, text);
    };
    if (colDualLower > dualTol) {
        if (lp.col_lower_[col] == -kInf) return Result::kDualInfeasible;
        {
            RuleScope scope(*this, kPresolveRuleDominatedCol);
            if (fixColAtLower(ps, col)) presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
        }
        const Result r = afterFix("dominatedCol(col, colDualLower, model->col_lower_[col], HgInt{1})");
        if (r != Result::kOk) return r;
    }
    if (colRemoved[col]) return Result::kOk;
    if (colDualUpper < -dualTol) {
        if (lp.col_upper_[col] == kInf) return Result::kDualInfeasible;
        {
            RuleScope scope(*this, kPresolveRuleDominatedCol);
            if (fixColAtUpper(ps, col)) presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
        }
        const Result r = afterFix("dominatedCol(col, colDualUpper, model->col_upper_[col], HgInt{-1})");
        if (r != Result::kOk) return r;
    }
    if (colRemoved[col]) return Result::kOk;
    Result r = logged(
        weaklyDominatedCol(ps, col, colDualLower, lp.col_lower_[col], lp.col_upper_[col], 1, handleSingletonRows),
        "weaklyDominatedCol(col, colDualLower, model->col_lower_[col], model->col_upper_[col], HgInt{1})");
    if (r != Result::kOk || colRemoved[col]) return r;
    return logged(
        weaklyDominatedCol(ps, col, colDualUpper, lp.col_upper_[col], lp.col_lower_[col], -1, handleSingletonRows),
        "weaklyDominatedCol(col, colDualUpper, model->col_upper_[col], model->col_lower_[col], HgInt{-1})");
}

HPresolve::Result HPresolve::weaklyDominatedCol(HgPostsolveStack& ps, int col, double dualBound, double bound,
                                                double otherBound, int d, bool handleSingletonRows) {
    HgLp& lp = *model;
    const double dualTol = options->dual_feasibility_tolerance;
    if (d * dualBound < -dualTol) return Result::kOk;
    if (d * bound != -kInf) {
        // A dual bound inside the tolerance but on the wrong side of zero
        // leaves a reduced cost of that size in favour of the other bound:
        // the fix may lose it on every unit of the column's range, which is
        // unbounded against an infinite other bound. Only a loss within the
        // tolerance is accepted.
        const double against = -d * dualBound;
        if (against > 0 && !(against * std::fabs(otherBound - bound) <= dualTol)) return Result::kOk;
        {
            RuleScope scope(*this, kPresolveRuleDominatedCol);
            const bool unb = d == 1 ? fixColAtLower(ps, col) : fixColAtUpper(ps, col);
            if (unb) presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
        }
        if (handleSingletonRows)
            PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
        return checkLimits(ps);
    }
    const double v = d == 1 ? colDualActivity.ownMaxActivity(col) : colDualActivity.ownMinActivity(col);
    if (v != 0) return Result::kOk;
    if (!allowed(kPresolveRuleForcingCol)) return checkLimits(ps);
    // The rows leave with the column, so their duals are taken as zero: the
    // column's own cost must then allow it to move towards its infinite bound.
    // A cost against that direction is paid for by those rows' duals and the
    // rows cannot go.
    if (d * lp.col_cost_[col] < -options->dual_feasibility_tolerance) return Result::kOk;
    {
        RuleScope scope(*this, kPresolveRuleForcingCol);
        const std::vector<Entry> cv = colVec(col);
        ps.pushForcingCol(col, lp.col_cost_[col], otherBound, d < 0, isInteger(col), cv);
        markColRemoved(col);
        for (const Entry& e : cv) {
            const int r2 = e.index;
            const double side = d * e.value > 0 ? lp.row_upper_[r2] : lp.row_lower_[r2];
            ps.pushForcingColRemovedRow(col, r2, side, getRowVector(r2));
            deleteRow(r2);
        }
    }
    return checkLimits(ps);
}

// ------------------------------------------------------------------ doubleton equations

void HPresolve::replaceColumn(int col, int stay, double offset, double scale) {
    HgLp& lp = *model;
    std::vector<int> slots;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) slots.push_back(s);
    for (int s : slots) {
        const int r = entryRow[s];
        const double a = entryValue[s];
        unlinkEntry(s);
        shiftRowSides(r, -a * offset);
        addToEntry(r, stay, a * scale);
        refreshEquationEntry(r);
    }
    const double c = lp.col_cost_[col];
    if (c != 0) {
        lp.offset_ += c * offset;
        lp.col_cost_[stay] += scale * c;
        if (std::fabs(lp.col_cost_[stay]) <= options->small_matrix_value) lp.col_cost_[stay] = 0;
        lp.col_cost_[col] = 0;
    }
}

bool HPresolve::columnReplacementKeepsRows(int row, int col, int stay, double a, double b, double rhs) const {
    // replaceColumn moves each other row r of the column (entry c there) by
    // -c (rhs / a) on its sides and c (-b / a) on stay's entry. The rounding
    // of those sums is checked against the exact ones (a side of 3e12 holds
    // steps of 2^-11: an offset of 0.1027 there rounds by 1.2e-4, and with
    // the other rows so moved the MIP's points no longer met them to the
    // tolerance), the entry's at the largest finite bound of stay. The MIP
    // holds its rows to the tolerance in their own units.
    if (!mipsolver) return true;
    const HgLp& lp = *model;
    const double offset = rhs / a, scale = -b / a;
    double reach = 1;
    for (double v : {lp.col_lower_[stay], lp.col_upper_[stay], impliedColLower[stay], impliedColUpper[stay]})
        if (std::isfinite(v)) reach = std::max(reach, std::fabs(v));
    // stay's entries by row, set for this check only (found along stay's
    // column: a lookup in a row's tree would splay it)
    if (stayEntryByRow.size() < static_cast<std::size_t>(lp.num_row_)) stayEntryByRow.resize(lp.num_row_, 0.0);
    for (int k = colFirst[stay]; k != -1; k = colNextEntry[k]) stayEntryByRow[entryRow[k]] = entryValue[k];
    bool keeps = true;
    for (int s = colFirst[col]; s != -1 && keeps; s = colNextEntry[s]) {
        const int r = entryRow[s];
        if (r == row) continue;
        const double c = entryValue[s];
        HgDoubleDouble exactShift(rhs);
        exactShift /= a;
        exactShift = exactShift * (-c);
        const double shift = -c * offset;
        double err = 0;
        for (double side : {lp.row_lower_[r], lp.row_upper_[r]}) {
            if (!std::isfinite(side)) continue;
            const HgDoubleDouble exact = exactShift + side;
            err = std::max(err, std::fabs((exact - (side + shift)).value()));
        }
        const double t = stayEntryByRow[r];
        HgDoubleDouble exactEntry(b);
        exactEntry /= a;
        exactEntry = exactEntry * (-c);
        exactEntry += t;
        err += reach * std::fabs((exactEntry - (t + c * scale)).value());
        keeps = !(err > 0.1 * primalFeasTol);
    }
    for (int k = colFirst[stay]; k != -1; k = colNextEntry[k]) stayEntryByRow[entryRow[k]] = 0.0;
    return keeps;
}

HPresolve::Result HPresolve::doubletonEquation(HgPostsolveStack& ps, int row, RowType rowType) {
    HgLp& lp = *model;
    const double tol = primalFeasTol, eps = options->small_matrix_value;
    const int s1 = rowTreeRoot[row];
    const int s2 = rowTreeRight[s1] != -1 ? rowTreeRight[s1] : rowTreeLeft[s1];
    const int c1 = entryCol[s1], c2 = entryCol[s2];
    const double a1 = entryValue[s1], a2 = entryValue[s2];
    int col, stay;
    const bool i1 = isInteger(c1), i2 = isInteger(c2);
    if (i1 && !i2) {
        col = c2;
    } else if (!i1 && i2) {
        col = c1;
    } else if (i1 && i2) {
        if (std::fabs(a2) - eps > std::fabs(a1))
            col = c1;
        else if (std::fabs(a1) - eps > std::fabs(a2))
            col = c2;
        else
            col = colLength[c1] < colLength[c2] ? c1 : c2;
    } else {
        if (colLength[c1] == 1)
            col = c1;
        else if (colLength[c2] == 1)
            col = c2;
        else if (colLength[c1] == colLength[c2] ||
                 2 * std::min(std::fabs(a1), std::fabs(a2)) < std::max(std::fabs(a1), std::fabs(a2)))
            col = std::fabs(a1) > std::fabs(a2) ? c1 : c2;
        else
            col = colLength[c1] < colLength[c2] ? c1 : c2;
    }
    stay = col == c1 ? c2 : c1;
    const double a = col == c1 ? a1 : a2;
    double b = col == c1 ? a2 : a1;
    double rhs = lp.row_upper_[row];
    if (i1 && i2) {
        // b must be a multiple of a: rounding it there may move it by eps in
        // the row's units, but by no more than eps relative to a small a
        // (-5e-9 x + 1.5e-9 y = -1 would become -4.5e-9 x + 1.5e-9 y = -1,
        // and x = 2e8 would no longer meet it).
        if (std::fabs(std::round(b / a) * a - b) > eps * std::min(1.0, std::fabs(a))) return Result::kOk;
        if (std::fabs(rhs - std::round(rhs / a) * a) > tol) return Result::kPrimalInfeasible;
        b = std::round(b / a) * a;
        rhs = std::round(rhs / a) * a;
    }
    const double lo = lp.col_lower_[col], up = lp.col_upper_[col];
    auto bnd = [&](double x) {
        HgDoubleDouble num(rhs);
        num -= HgDoubleDouble(a) * x;
        num /= b;
        return num.value();
    };
    double newLower, newUpper;
    if (std::signbit(a) == std::signbit(b)) {
        newLower = up == kInf ? -kInf : bnd(up);
        newUpper = lo == -kInf ? kInf : bnd(lo);
    } else {
        newLower = lo == -kInf ? -kInf : bnd(lo);
        newUpper = up == kInf ? kInf : bnd(up);
    }
    // An integral kept column's bounds are rounded here, with a tolerance that
    // keeps the eliminated column (which moves by |b / a| per unit of the kept
    // one) within tol of its own bounds: the usual rounding with tol would let
    // it miss them by tol |b / a|. From -1e-8 x0 - x1 = 3 with x0 <= -1, x1 >=
    // -2.99999999 became x1 >= -3, and x1 = -3 gave x0 = 0. The rounding noise
    // of the bound itself (1e-12 of its size, at most tol) is allowed, but
    // never half a unit of an integral eliminated column: x2 = -2999979 +
    // 5e-9 x1 with x1 <= -3 asks x2 <= -2999979.000000015, and the noise
    // allowance of 1e-6 let x2 = -2999979, which gave x1 = 0.
    //
    // The eliminated column cannot meet a bound x of its own closer than the
    // last places of x: at x = 2e10 (steps of 3.8e-6) the tolerance of 1e-6
    // in its units is below its resolution. -0.05 x0 + 2 x1 = -999999990 with
    // x0 >= 19999999920 asks x1 >= 3.00000003 (0.05 is not exact in binary),
    // and the rounding with tol |a / b| = 2.5e-8 gave x1 >= 4, which cut off
    // x1 = 3, x0 = 19999999920 (the row off by 5.5e-8): the eliminated
    // column's allowance is tol or half a last place of x (a value that
    // close rounds to x), whichever is larger, and still never more than tol
    // in the kept column's units.
    if (lp.integrality_[stay] != HgVarType::kContinuous) {
        const double colUnit = isIntegral(col) ? 0.5 * std::fabs(a / b) : kInf;
        auto roundTol = [&](double v, double x) {
            const double colTol = std::max(tol, 0.5 * (std::nextafter(std::fabs(x), kInf) - std::fabs(x)));
            const double stayTol = std::min({tol, colTol * std::fabs(a / b), colUnit});
            return std::max(stayTol, std::min({tol, 1e-12 * std::fabs(v), colUnit}));
        };
        const bool sameSign = std::signbit(a) == std::signbit(b);
        if (newLower != -kInf) newLower = std::ceil(newLower - roundTol(newLower, sameSign ? up : lo));
        if (newUpper != kInf) newUpper = std::floor(newUpper + roundTol(newUpper, sameSign ? lo : up));
        // no integer value of the kept column puts the eliminated one within
        // its bounds (x = 3 - 1e-8 y with -50 <= y <= -1 asks 3 < x < 4)
        if (newLower > newUpper) return Result::kPrimalInfeasible;
    }
    // The row passed the activity test of rowPresolve (its activity range
    // meets its side within tol in the row's units), so a bound of the kept
    // column that crosses the column's other bound by more than tol (a small
    // coefficient b magnifies the row's gap) may be rounding noise: it is
    // clamped to that bound. A crossing within tol stays for the bound
    // resolution after presolve. The clamp hands the row's gap to the
    // eliminated column, which postsolve computes from the row: it then misses
    // its own bound by the crossing times |b / a|. Beyond tol (a row of tiny
    // coefficients that meets its side only within the tolerance, not in its
    // columns' units) that point would be off the column's bounds. No point
    // of the two columns' bounds meets the equation then: a MIP presolve calls
    // the model infeasible once the gap, |b| times the crossing, is beyond the
    // rounding noise of the row's terms; otherwise the row is left for the
    // solver.
    const double crossing = std::max(lp.col_lower_[stay] - newUpper, newLower - lp.col_upper_[stay]);
    if (crossing > tol && crossing * std::fabs(b / a) > tol) {
        if (mipsolver && crossing * std::fabs(b) > 1e-12 * rowTermScale(row)) return Result::kPrimalInfeasible;
        return Result::kOk;
    }
    // the column's other entries move to the kept column multiplied by b / a
    // (half the LP solver's infinite size leaves room for the entries they join)
    if (!entriesStayFinite(colMaxAbsCoef(col) * std::fabs(b / a), 2.0)) return Result::kOk;
    if (!columnReplacementKeepsRows(row, col, stay, a, b, rhs)) return Result::kOk;
    RuleScope scope(*this, kPresolveRuleDoubletonEquation);
    if (newUpper < lp.col_lower_[stay] - tol) newUpper = lp.col_lower_[stay];
    if (newLower > lp.col_upper_[stay] + tol) newLower = lp.col_upper_[stay];
    // A continuous kept column takes a bound only when it lies beyond its own
    // by more than the eliminated column's tolerance seen through the row:
    // left at its own bound, the kept column puts the eliminated one off its
    // bound by the gap times |b / a|, which stays within tol up to a gap of
    // tol |a / b|. In the LP such a point meets the model within the
    // tolerance and must stay: 0.01166 x + 0.4223 y = -11.2377 with a side
    // off by 2.6e-9 (within the row's tolerance) bounded x >= -999.99999978
    // from y's bound, and cut off x = -1000 that every other row needed.
    const double tightenTol =
        !mipsolver && lp.integrality_[stay] == HgVarType::kContinuous ? tol * std::max(1.0, std::fabs(a / b)) : tol;
    const bool lowerTightened = newLower > lp.col_lower_[stay] + tightenTol;
    if (lowerTightened) setColLower(stay, newLower);
    const bool upperTightened = newUpper < lp.col_upper_[stay] - tightenTol;
    if (upperTightened) setColUpper(stay, newUpper);
    ps.pushDoubletonEquation(row, col, stay, a, b, rhs, lo, up, lp.col_cost_[col], lowerTightened, upperTightened,
                             rowType, colVec(col));
    markColRemoved(col);
    deleteRow(row);
    // the row's slack reaches the column's other rows multiplied by their
    // coefficient over a, and the kept column's bounds by b over a
    noteToleranceAmplification(colMaxAbsCoef(col) / std::fabs(a));
    if (lowerTightened || upperTightened) noteToleranceAmplification(std::fabs(a / b));
    replaceColumn(col, stay, rhs / a, -b / a);
    // the sweep names the failing row presolve itself
    PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
    return checkLimits(ps);
}

HPresolve::Result HPresolve::removeDoubletonEquations(HgPostsolveStack& ps) {
    int eqrow = equationSet.firstShort();
    while (eqrow != -1) {
        PRESOLVE_CALL(rowPresolve(ps, eqrow), "rowPresolve(postsolve_stack, eqrow)");
        eqrow = rowRemoved[eqrow] || !eqHasIter[eqrow] ? equationSet.firstShort() : equationSet.nextShort(eqrow);
    }
    return Result::kOk;
}

HPresolve::Result HPresolve::equalityRowAddition(HgPostsolveStack& ps, int eqRow, int target, double scale,
                                                 const std::vector<std::pair<int, double>>& eqEntries) {
    HgLp& lp = *model;
    std::vector<Entry> ev;
    for (const auto& e : eqEntries) ev.push_back({e.first, e.second});
    ps.pushEqualityRowAddition(target, eqRow, scale, ev);
    noteToleranceAmplification(1.0 + std::fabs(scale));
    for (const auto& e : eqEntries) {
        const int pos = locateEntry(target, e.first);
        if (pos != -1)
            unlinkEntry(pos);
        else
            addToEntry(target, e.first, scale * e.second);
    }
    const HgDoubleDouble shift = HgDoubleDouble(scale) * lp.row_upper_[eqRow];
    noteRowSideTerm(target, shift.value());
    if (lp.row_lower_[target] != -kInf) lp.row_lower_[target] = (shift + lp.row_lower_[target]).value();
    if (lp.row_upper_[target] != kInf) lp.row_upper_[target] = (shift + lp.row_upper_[target]).value();
    refreshEquationEntry(target);
    return logged(rowPresolve(ps, target), "rowPresolve(postsolve_stack, removerow)");
}

}  // namespace presolve
