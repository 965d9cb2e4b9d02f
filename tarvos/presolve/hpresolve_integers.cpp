// Integrality in MIP presolve: implicit integers, column shifts and scales,
// row multiplication, power-of-two scaling and the integer row reductions.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// The MIP scaling scales a row up only as long as its largest entry stays
// within this magnitude.
constexpr double kMaxScaledRowEntry = 1048576.0;  // 2^20
}

bool HPresolve::rowScalesToIntegers(int row, double scale) const {
    const double eps = options->small_matrix_value;
    const HgLp& lp = *model;
    bool ok = true;
    forEachRowEntry(row, [&](int col, double a) {
        const double v = scale * a;
        const double err = std::fabs(v - std::round(v));
        if (err > eps) {
            ok = false;
            return;
        }
        // What is rounded away moves the row by err times the column's value:
        // beyond the rounding noise of the scaling it must stay within the
        // tolerance over the column's bounds. In 2 x3 + 1.5e-9 x1 + 2e-9 x4
        // = -14 the terms 7.5e-10 x1 and 1e-9 x4 (x4 near -7.5e9) are no
        // zeros, and x3 = -7 - 7.5e-10 x1 - 1e-9 x4 need not be integral.
        if (err > 1e-14 * std::max(1.0, std::fabs(v))) {
            const double size = std::max(std::fabs(lp.col_lower_[col]), std::fabs(lp.col_upper_[col]));
            if (!(err * size <= primalFeasTol)) ok = false;
        }
    });
    return ok;
}

bool HPresolve::colCanBeImplicitInteger(int col) const {
    const HgLp& lp = *model;
    const double d = options->dual_feasibility_tolerance, eps = options->small_matrix_value;
    auto effLower = [&](int r) { return impliedRowDualUpper[r] < -d ? lp.row_upper_[r] : lp.row_lower_[r]; };
    auto effUpper = [&](int r) { return impliedRowDualLower[r] > d ? lp.row_lower_[r] : lp.row_upper_[r]; };
    bool ok = true;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int r = entryRow[s];
        const double a = entryValue[s];
        if (rowLength[r] < 2 || rowIntegerCount[r] + rowImplIntCount[r] < rowLength[r] - 1) {
            ok = false;
        } else if (effLower(r) == effUpper(r)) {
            ok = false;
            // The side the row is held at certifies integrality only when it
            // is finite and an integral multiple of the column's coefficient.
            const double q = effLower(r) / a;
            if (std::isfinite(q) && std::fabs(q - std::round(q)) <= primalFeasTol && rowScalesToIntegers(r, 1.0 / a))
                return true;
        }
    }
    if (!ok) return false;
    for (double b : {lp.col_lower_[col], lp.col_upper_[col]})
        if (std::isfinite(b) && std::fabs(b - std::round(b)) > eps) return false;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int r = entryRow[s];
        const double a = entryValue[s];
        for (double b : {lp.row_lower_[r], lp.row_upper_[r]}) {
            if (!std::isfinite(b)) continue;
            const double q = b / a;
            if (std::fabs(q - std::round(q)) > primalFeasTol) return false;
        }
        if (!rowScalesToIntegers(r, 1.0 / a)) return false;
    }
    return true;
}

bool HPresolve::colImpliedIntegral(int col) {
    HgLp& lp = *model;
    const double d = options->dual_feasibility_tolerance, eps = options->small_matrix_value;
    auto equationLike = [&](int r) {
        const double lo = impliedRowDualUpper[r] < -d ? lp.row_upper_[r] : lp.row_lower_[r];
        const double up = impliedRowDualLower[r] > d ? lp.row_lower_[r] : lp.row_upper_[r];
        return lo == up;
    };
    bool ok = true;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int r = entryRow[s];
        if (rowLength[r] < 2 || rowIntegerCount[r] < rowLength[r]) {
            ok = false;
        } else if (equationLike(r)) {
            if (rowScalesToIntegers(r, 1.0 / entryValue[s])) return true;
            ok = false;
        }
    }
    if (!ok) return false;
    std::vector<std::pair<int, double>> entries;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) entries.emplace_back(entryRow[s], entryValue[s]);
    for (const auto& [r, a] : entries) {
        const double b = 1.0 / a;
        if (!rowScalesToIntegers(r, b)) return false;
        if (std::isfinite(lp.row_upper_[r])) {
            const double v = std::floor(std::fabs(b) * lp.row_upper_[r] + primalFeasTol) * std::fabs(a);
            if (std::fabs(lp.row_upper_[r] - v) > eps) {
                lp.row_upper_[r] = v;
                queueChangedRow(r);
            }
        }
        if (std::isfinite(lp.row_lower_[r])) {
            const double v = std::ceil(std::fabs(b) * lp.row_lower_[r] - primalFeasTol) * std::fabs(a);
            if (std::fabs(lp.row_lower_[r] - v) > eps) {
                lp.row_lower_[r] = v;
                queueChangedRow(r);
            }
        }
    }
    return true;
}

bool HPresolve::makeImplicitInteger(int col, int row, bool skipChecks) {
    if (colRemoved[col]) return false;
    if (!skipChecks && (model->integrality_[col] != HgVarType::kContinuous || !colCanBeImplicitInteger(col)))
        return false;
    model->integrality_[col] = HgVarType::kImplicitInteger;
    if (row == -1) {
        for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) ++rowImplIntCount[entryRow[s]];
    } else {
        ++rowImplIntCount[row];
    }
    // Rounds the bounds now that the column is integral; the setters skip equal values.
    const double lo = model->col_lower_[col], up = model->col_upper_[col];
    setColLower(col, lo);
    setColUpper(col, up);
    return true;
}

int HPresolve::findImplicitIntegers() {
    int count = 0;
    for (int col = 0; col < model->num_col_; ++col) {
        if (colRemoved[col] || model->integrality_[col] != HgVarType::kContinuous) continue;
        if (colCanBeImplicitInteger(col) && makeImplicitInteger(col, -1, true)) ++count;
    }
    return count;
}

bool HPresolve::columnShiftKeepsSides(int col, double c) const {
    if (c == 0) return true;
    // A side near 2^53 holds no half: x = 2 x' + 1 under 0.5 x in a row of
    // side 9007199254740987 moved it to ...986.5, stored as ...986, and the
    // row lost its integer points. The decimals of ordinary rows (0.1 x
    // shifted by 3) round far below the threshold, a tenth of the tolerance as
    // for the row additions.
    const HgLp& lp = *model;
    const double limit = 0.1 * primalFeasTol;
    for (int k = colFirst[col]; k != -1; k = colNextEntry[k]) {
        const int r = entryRow[k];
        const double d = -c * entryValue[k];
        const double productErr = std::fabs(hg_detail::twoProductError(c, entryValue[k]));
        for (double side : {lp.row_lower_[r], lp.row_upper_[r]})
            if (std::isfinite(side) && productErr + std::fabs(hg_detail::twoSumError(side, d)) > limit) return false;
    }
    return true;
}

void HPresolve::shiftAndScaleColumn(HgPostsolveStack& ps, int col, double s, double c) {
    HgLp& lp = *model;
    ps.pushColTransform(col, s, c);
    if (mipsolver && mipsolver->link) mipsolver->link->transformColumn(col, s, c);
    std::vector<int> slots;
    for (int k = colFirst[col]; k != -1; k = colNextEntry[k]) slots.push_back(k);
    // Take the column's terms out of both sums, transform, and put them back.
    for (int k : slots) {
        rowActivity.removeTerm(entryRow[k], col, entryValue[k]);
        colDualActivity.removeTerm(col, entryRow[k], entryValue[k]);
    }
    // x' = (x - c) * (1 / s)
    const double inverse = 1.0 / s;
    auto transform = [&](double v) { return std::isinf(v) ? v : (v - c) * inverse; };
    double lo = transform(lp.col_lower_[col]), up = transform(lp.col_upper_[col]);
    double ilo = transform(impliedColLower[col]), iup = transform(impliedColUpper[col]);
    int loRow = impliedColLowerRow[col], upRow = impliedColUpperRow[col];
    if (s < 0) {
        std::swap(lo, up);
        std::swap(ilo, iup);
        std::swap(loRow, upRow);
        if (std::isinf(lo)) lo = -kInf;
        if (std::isinf(up)) up = kInf;
        if (std::isinf(ilo)) ilo = -kInf;
        if (std::isinf(iup)) iup = kInf;
    }
    lp.col_lower_[col] = lo;
    lp.col_upper_[col] = up;
    impliedColLower[col] = ilo;
    impliedColUpper[col] = iup;
    ++colBoundStamp;
    impliedColLowerRow[col] = loRow;
    impliedColUpperRow[col] = upRow;
    lp.offset_ += c * lp.col_cost_[col];
    lp.col_cost_[col] *= s;
    for (int k : slots) {
        const int r = entryRow[k];
        const double a = entryValue[k];
        if (c != 0) shiftRowSides(r, -c * a);
        entryValue[k] = a * s;
        ++rowEntryStamp[r];
        rowActivity.addTerm(r, col, entryValue[k]);
        colDualActivity.addTerm(col, r, entryValue[k]);
    }
    if (isIntegral(col)) {
        const double nl = std::ceil(lp.col_lower_[col] - primalFeasTol);
        if (nl != lp.col_lower_[col]) setColLower(col, nl);
        setColUpper(col, lp.col_upper_[col]);
    }
    queueChangedCol(col);
}

void HPresolve::multiplyRow(int row, double s, bool roundSides) {
    HgLp& lp = *model;
    const double eps = options->small_matrix_value;
    double lo = lp.row_lower_[row] * s, up = lp.row_upper_[row] * s;
    if (roundSides) {
        if (std::isfinite(lo)) lo = std::round(lo);
        if (std::isfinite(up)) up = std::round(up);
    }
    // row duals scale by 1/s, a negative factor exchanges lower and upper
    auto div = [&](double v) { return v == 0 ? 0.0 : v / s; };
    double idl = div(impliedRowDualLower[row]), idu = div(impliedRowDualUpper[row]);
    double rdl = div(rowDualLower[row]), rdu = div(rowDualUpper[row]);
    // Scaling the sums by s is exact only for a power of two: otherwise the
    // terms taken at bounds near 1e15 keep the rounding of s (8/3 left a row
    // of small integers with the least activity 105.111 for 105 once its
    // bounds had shrunk), so the row's terms are taken out and put back.
    int exponent;
    const bool dyadic = std::fabs(std::frexp(s, &exponent)) == 0.5;
    if (dyadic) {
        for (int k : storedRowSlots)
            if (entryValue[k] != 0 && entryRow[k] == row) entryValue[k] *= s;
        rowActivity.rescaleSum(row, s);
    } else {
        for (int k : storedRowSlots) {
            if (entryValue[k] == 0 || entryRow[k] != row) continue;
            rowActivity.removeTerm(row, entryCol[k], entryValue[k]);
            entryValue[k] *= s;
            rowActivity.addTerm(row, entryCol[k], entryValue[k]);
        }
    }
    ++rowEntryStamp[row];
    if (s < 0) {
        std::swap(lo, up);
        std::swap(idl, idu);
        std::swap(rdl, rdu);
        std::swap(impliedRowDualLowerCol[row], impliedRowDualUpperCol[row]);
    }
    impliedRowDualLower[row] = idl;
    impliedRowDualUpper[row] = idu;
    rowDualLower[row] = rdl;
    rowDualUpper[row] = rdu;
    // the size of the terms moved into the sides is in the row's units
    rowSideScale[row] *= std::fabs(s);
    if (std::isinf(lo)) lo = -kInf;
    if (std::isinf(up)) up = kInf;
    const bool wasEquation = isEquation(row);
    lp.row_lower_[row] = lo;
    lp.row_upper_[row] = up;
    if (wasEquation != isEquation(row) && eqHasIter[row]) {
        equationSet.erase(row);
        eqHasIter[row] = 0;
    }
    for (int k : storedRowSlots)
        if (entryRow[k] == row && entryValue[k] != 0 && std::fabs(entryValue[k]) <= eps) unlinkEntry(k);
    refreshEquationEntry(row);
}

void HPresolve::scaleMipRowsAndColumns(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    for (int i = 0; i < lp.num_row_; ++i) {
        if (rowRemoved[i] || rowLength[i] < 1 || rowLength[i] == rowIntegerCount[i] + rowImplIntCount[i]) continue;
        storeRow(i);
        double m = 0, largest = 0, smallest = kInf;
        for (int k : storedRowSlots) {
            if (entryValue[k] == 0 || entryRow[k] != i) continue;
            largest = std::max(largest, std::fabs(entryValue[k]));
            smallest = std::min(smallest, std::fabs(entryValue[k]));
            if (lp.integrality_[entryCol[k]] == HgVarType::kContinuous) m = std::max(m, std::fabs(entryValue[k]));
        }
        if (m == 0) continue;
        double s = std::exp2(std::round(-std::log2(m)));
        // Scaling down must not take an entry to the size that counts as
        // zero: multiplyRow would drop it, and with it a term that can be
        // large (2e-9 x beside 3 y, scaled by 1/4, lost 2e-9 x at x = 1.2e9).
        while (s < 1 && s * smallest <= options->small_matrix_value) s *= 2;
        // The row's tolerance shrinks by the scale: a tiny continuous entry
        // beside ordinary integer ones (3 x - 1e-8 y - 5 z = 0) would turn
        // points that meet the row within the tolerance into ones that miss
        // it 1e8 times over. A scale that takes the largest entry beyond
        // kMaxScaledRowEntry is cut back to bring that entry to 1.
        if (s > 1 && s * largest > kMaxScaledRowEntry)
            s = std::max(1.0, std::exp2(std::round(-std::log2(largest))));
        // A row scaled down is held to the tolerance in its scaled units,
        // that is to tol / s in its own, where the solutions are checked. A
        // side the scale takes below the tolerance can no longer be told from
        // 0 (1e5 x <= -0.002 becomes 0.76 x <= -1.5e-8, met by x = 6.7e-8
        // that misses the row by 0.0087): the search then meets only points
        // that the check refuses, and along a column without a bound never
        // ends. Such a row keeps its size.
        if (s < 1) {
            for (const double side : {lp.row_lower_[i], lp.row_upper_[i]})
                if (std::isfinite(side) && side != 0 && std::fabs(side) * s < primalFeasTol) s = 1;
        }
        if (s == 1) continue;
        if (lp.row_upper_[i] == kInf) s = -s;
        multiplyRow(i, s, false);
    }
    for (int j = 0; j < lp.num_col_; ++j) {
        if (colRemoved[j] || colLength[j] == 0 || lp.integrality_[j] != HgVarType::kContinuous) continue;
        const double m = colMaxAbsCoef(j);
        if (m == 0) continue;
        double s = std::exp2(std::round(-std::log2(m)));
        // A boxed column is not scaled up past its own width: its bounds would
        // end closer than the feasibility tolerance can tell apart (a second
        // presolve, at a restart, meets entries the first one scaled down).
        const double width = lp.col_upper_[j] - lp.col_lower_[j];
        if (s > 1 && std::isfinite(width) && s > width) s = std::max(1.0, std::exp2(std::floor(std::log2(width))));
        if (s != 1) shiftAndScaleColumn(ps, j, s, 0.0);
    }
}

void HPresolve::tightenIntegerCoefs(int row, HgDoubleDouble& side, int dir, double m) {
    const std::vector<int> slots = storedRowSlots;
    for (int k : slots) {
        if (entryValue[k] == 0 || entryRow[k] != row) continue;
        const int j = entryCol[k];
        if (!isIntegral(j)) continue;
        const double a = entryValue[k];
        // The side moves by the change of the coefficient times the bound the
        // row's activity bound m was made of: the tight bound as this row sees
        // it (an implied bound from another row included), rounded to the
        // integer it allows. With the own bound instead, a tight bound above
        // it would cut integer points off (the row would end tighter than
        // the original at the column's least feasible value).
        double delta, bound;
        if (dir * a > m + primalFeasTol) {
            delta = dir * m - a;
            bound = std::floor(rowActivity.tightUpper(row, j) + primalFeasTol);
        } else if (dir * a < -m - primalFeasTol) {
            delta = -dir * m - a;
            bound = std::ceil(rowActivity.tightLower(row, j) - primalFeasTol);
        } else {
            continue;
        }
        if (!std::isfinite(bound)) continue;
        addToEntry(row, j, delta);
        side += HgDoubleDouble(delta) * bound;
    }
}

void HPresolve::substituteByBinary(HgPostsolveStack& ps, int col, int b, int sign) {
    HgLp& lp = *model;
    const double lo = lp.col_lower_[col], up = lp.col_upper_[col], lb = lp.col_lower_[b];
    const double d = (lo - up) * sign;
    const double e = (sign > 0 ? up : lo) - d * lb;
    ps.pushDoubletonEquation(col, b, 1.0, -d, e, lo, up, 0.0);
    markColRemoved(col);
    replaceColumn(col, b, e, d);
}

namespace {
long long gcdLL(long long a, long long b) {
    while (b != 0) {
        const long long t = a % b;
        a = b;
        b = t;
    }
    return a < 0 ? -a : a;
}
// k with k * a = 1 (mod m) for gcd(a, m) = 1, by the extended Euclidean algorithm
long long modInverse(long long a, long long m) {
    if (m == 1) return 0;
    if (a == 1) return 1;
    long long r0 = m, r1 = a, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const long long q = r0 / r1;
        long long tmp = r0 - q * r1;
        r0 = r1;
        r1 = tmp;
        tmp = t0 - q * t1;
        t0 = t1;
        t1 = tmp;
    }
    return t0;
}
}  // namespace

HPresolve::Result HPresolve::integerRowReductions(HgPostsolveStack& ps, int row, double& U, double& L) {
    HgLp& lp = *model;
    const double tol = primalFeasTol, eps = options->small_matrix_value;
    if (isEquation(row)) {
        const double rhs = lp.row_upper_[row];
        // A: an equation whose side lies in the middle of its range, with a binary column of half the range
        if (L != -kInf && U != kInf && std::fabs(L + U - 2 * rhs) <= eps) {
            storeRow(row);
            int binSlot = -1;
            bool unboundedCol = false;
            for (int k : storedRowSlots) {
                const int c = entryCol[k];
                if (std::isinf(lp.col_lower_[c]) || std::isinf(lp.col_upper_[c])) unboundedCol = true;
                if (binSlot == -1 && isInteger(c) &&
                    std::fabs(lp.col_upper_[c] - lp.col_lower_[c] - 1) <= tol &&
                    std::fabs(std::fabs(entryValue[k]) - std::fabs(U - rhs)) <= eps)
                    binSlot = k;
            }
            if (binSlot != -1 && !unboundedCol) {
                const int b = entryCol[binSlot];
                const double ab = entryValue[binSlot];
                std::vector<std::pair<int, double>> others;
                for (int k : storedRowSlots)
                    if (k != binSlot) others.emplace_back(entryCol[k], entryValue[k]);
                for (const auto& [c, a] : others) {
                    if (colRemoved[c]) continue;
                    if (lp.col_lower_[c] == lp.col_upper_[c]) {
                        ps.pushFixedCol(c, lp.col_lower_[c], 0.0, HgBasisStatus::kNonbasic, {});
                        deleteFixedCol(c);
                    } else {
                        substituteByBinary(ps, c, b, std::signbit(a) == std::signbit(ab) ? 1 : -1);
                    }
                }
                ps.pushRedundantRow(row);
                deleteRow(row);
                const Result r = logged(checkLimits(ps), "checkLimits(postsolve_stack)");
                if (r != Result::kOk) return r;
                return removeRowSingletons(ps);
            }
        }
        // B: an equation with at most one continuous column
        if (rowIntegerCount[row] + rowImplIntCount[row] >= rowLength[row] - 1) {
            storeRow(row);
            std::vector<double> coefs;
            int contCol = -1;
            double contCoef = 0;
            for (int k : storedRowSlots) {
                if (isIntegral(entryCol[k])) {
                    coefs.push_back(entryValue[k]);
                } else {
                    contCol = entryCol[k];
                    contCoef = entryValue[k];
                }
            }
            // The row is scaled to integers and its side placed on the lattice of
            // the columns' values: a scaled side that no double holds (3e17 has
            // last places of 64) or whose rounding from earlier substitutions
            // could reach a quarter cannot place it (x2 moved onto the wrong
            // residue left a feasible row without an integer point). The row
            // then stays as it is.
            const auto sideImprecise = [&](double scale) {
                return std::fabs(hg_detail::twoProductError(rhs, scale)) > eps ||
                       64 * DBL_EPSILON * scale * std::max(std::fabs(rhs), rowSideScale[row]) > 0.25;
            };
            if (contCol == -1) {
                double intScale = findIntegralScale(coefs.data(), static_cast<int>(coefs.size()), eps, eps);
                if (intScale != 0 && intScale <= 1000 && !sideImprecise(intScale)) {
                    const double sr = intScale * rhs;
                    if (std::fabs(sr - std::round(sr)) > tol) {
                        // The side carries the rounding of the terms moved into
                        // it (substitutions through columns near 1e12 leave
                        // 0.02): only a miss beyond the row's miss tolerance
                        // proves that no integer point meets it. A smaller one
                        // is no proof either way; the row stays as it is.
                        if (std::fabs(sr - std::round(sr)) > intScale * rowMissTolerance(row))
                            return Result::kPrimalInfeasible;
                        return Result::kOk;
                    }
                    const double rhsInt = std::round(sr);
                    // The row ends multiplied by intScale and the skipped column's
                    // other entries by d: a product the LP solver would take as
                    // an infinite entry leaves that scaling out.
                    double rowMax = 0;
                    for (int k : storedRowSlots) rowMax = std::max(rowMax, std::fabs(entryValue[k]));
                    if (!entriesStayFinite(rowMax, intScale)) return Result::kOk;
                    long long g = 0;
                    int skip = -1;
                    bool walkStopped = false;
                    for (std::size_t i = 0; i < storedRowSlots.size(); ++i) {
                        const long long c = std::llabs(std::llround(intScale * entryValue[storedRowSlots[i]]));
                        const long long n = g == 0 ? c : gcdLL(c, g);
                        if (n != 1) {
                            g = n;
                        } else if (skip == -1) {
                            skip = static_cast<int>(i);
                        } else {
                            walkStopped = true;
                            break;
                        }
                    }
                    if (!walkStopped && skip != -1 && g > 1) {
                        const int sl = storedRowSlots[skip];
                        const int col = entryCol[sl];
                        const double d = static_cast<double>(g);
                        const double q = rhsInt / d;
                        // The column can only take values off + d*k: when its bounds hold no
                        // such value the row has no integer point (a scaled domain that
                        // rounds to lower > upper would otherwise reach the next steps).
                        auto noValueInDomain = [&](double off) {
                            return std::ceil((lp.col_lower_[col] - off) / d - tol) >
                                   std::floor((lp.col_upper_[col] - off) / d + tol);
                        };
                        const bool scalable = entriesStayFinite(colMaxAbsCoef(col), d);
                        bool reduced = true;
                        if (std::fabs(q - std::round(q)) <= eps) {
                            if (noValueInDomain(0.0)) return Result::kPrimalInfeasible;
                            if (scalable)
                                shiftAndScaleColumn(ps, col, d, 0.0);
                            else
                                reduced = false;
                        } else {
                            const long long a = std::llround(intScale * entryValue[sl]);
                            const long long res = ((a % g) + g) % g;
                            const long long k = modInverse(res, g);
                            double off = std::fmod(static_cast<double>(k) * rhsInt, d);
                            if (off < 0) off += d;
                            if (noValueInDomain(off)) return Result::kPrimalInfeasible;
                            const double newLow = std::ceil((lp.col_lower_[col] - off) / d - tol);
                            const double newUp = std::floor((lp.col_upper_[col] - off) / d + tol);
                            if (newLow == newUp) {
                                const double v = d * newLow + off;
                                if (lp.col_lower_[col] < v) setColLower(col, v);
                                if (lp.col_upper_[col] > v) setColUpper(col, v);
                                const bool inf = std::fabs(lp.col_lower_[col] - v) > tol ? fixColAtUpper(ps, col)
                                                                                          : fixColAtLower(ps, col);
                                if (inf) {
                                    presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
                                    return Result::kDualInfeasible;
                                }
                                storedRowSlots.erase(storedRowSlots.begin() + skip);
                            } else if (scalable && columnShiftKeepsSides(col, off)) {
                                shiftAndScaleColumn(ps, col, d, off);
                            } else {
                                reduced = false;
                            }
                        }
                        if (reduced) intScale /= d;
                    }
                    if (rowRemoved[row]) return Result::kOk;
                    if (intScale != 1) {
                        storeRow(row);
                        multiplyRow(row, intScale, true);
                    }
                }
            } else {
                coefs.push_back(rhs);
                const double intScale = findIntegralScale(coefs.data(), static_cast<int>(coefs.size()), eps, eps);
                if (intScale != 0 && intScale <= 1000 && !sideImprecise(intScale)) {
                    const double v = 1.0 / std::fabs(intScale * contCoef);
                    double otherMax = 0;
                    for (int k : storedRowSlots)
                        if (entryCol[k] != contCol) otherMax = std::max(otherMax, std::fabs(entryValue[k]));
                    if (v != 1 && entriesStayFinite(colMaxAbsCoef(contCol), v) &&
                        entriesStayFinite(otherMax, intScale)) {
                        shiftAndScaleColumn(ps, contCol, v, 0.0);
                        makeImplicitInteger(contCol, -1, true);
                        // The scaled column takes integer values only: bounds that
                        // hold none (a fixed value off the lattice) round past each
                        // other, and the row has no point.
                        if (lp.col_lower_[contCol] > lp.col_upper_[contCol]) return Result::kPrimalInfeasible;
                        if (intScale != 1) {
                            storeRow(row);
                            multiplyRow(row, intScale, true);
                        }
                    }
                }
            }
            U = rowActivity.maxActivity(row);
            L = rowActivity.minActivity(row);
        }
        return Result::kOk;
    }
    // C: an inequality over integer columns: scale, round the coefficients and the sides
    if (rowIntegerCount[row] + rowImplIntCount[row] == rowLength[row]) {
        storeRow(row);
        std::vector<double> coefs;
        std::vector<int> cols;
        for (int k : storedRowSlots) {
            coefs.push_back(entryValue[k]);
            cols.push_back(entryCol[k]);
        }
        const double deltaDown = lp.row_lower_[row] == -kInf ? tol : eps;
        const double deltaUp = lp.row_upper_[row] == kInf ? tol : eps;
        const double intScale = findIntegralScale(coefs.data(), static_cast<int>(coefs.size()), deltaDown, deltaUp);
        if (intScale != 0) {
            const bool hasLower = lp.row_lower_[row] != -kInf, hasUpper = lp.row_upper_[row] != kInf;
            HgDoubleDouble lowerS = hasLower ? HgDoubleDouble(lp.row_lower_[row]) * intScale : HgDoubleDouble(0.0);
            HgDoubleDouble upperS = hasUpper ? HgDoubleDouble(lp.row_upper_[row]) * intScale : HgDoubleDouble(0.0);
            double maxUpErr = 0, maxDownErr = 0, maxCoef = 0;
            bool valid = true;
            for (std::size_t i = 0; i < coefs.size(); ++i) {
                const HgDoubleDouble q = HgDoubleDouble(coefs[i]) * intScale;
                const double ra = std::floor(q.value() + 0.5);
                coefs[i] = ra;
                maxCoef = std::max(maxCoef, std::fabs(ra));
                const double err = (HgDoubleDouble(ra) - q).value();
                const int j = cols[i];
                // The rounded row must follow from the row at every point of
                // the bounds: the error term err x_j is taken at the bound that
                // makes it largest (upper side) or smallest (lower side). At the
                // lower bound that is 0 for a column from 0 up; a column below 0
                // moves the side by err times its lower bound, and one without a
                // lower bound leaves the row as it is (-x0 - x1 + 3e-8 x5 <= -2.5
                // over a free x5 became x0 + x1 >= 3).
                const double lo = lp.col_lower_[j];
                if (err < -eps) {
                    if (hasLower) {
                        if (lp.col_upper_[j] == kInf) {
                            valid = false;
                            break;
                        }
                        lowerS += HgDoubleDouble(err) * lp.col_upper_[j];
                    }
                    if (hasUpper && lo < 0) {
                        if (lo == -kInf) {
                            valid = false;
                            break;
                        }
                        upperS += HgDoubleDouble(err) * lo;
                    }
                    maxDownErr = std::max(maxDownErr, -err);
                }
                if (err > eps) {
                    if (hasUpper) {
                        if (lp.col_upper_[j] == kInf) {
                            valid = false;
                            break;
                        }
                        upperS += HgDoubleDouble(err) * lp.col_upper_[j];
                    }
                    if (hasLower && lo < 0) {
                        if (lo == -kInf) {
                            valid = false;
                            break;
                        }
                        lowerS += HgDoubleDouble(err) * lo;
                    }
                    maxUpErr = std::max(maxUpErr, err);
                }
            }
            if (valid) {
                auto roundSide = [&](const HgDoubleDouble& side, int dir, double maxErr, HgDoubleDouble& slack,
                                     bool& ok) {
                    HgDoubleDouble v = HgDoubleDouble(dir) * side.value();
                    v += tol;
                    const double fl = std::floor(v.value());
                    const double rounded = dir * fl;
                    slack = (side - rounded) * static_cast<double>(dir);
                    ok = slack.value() >= maxErr - eps;
                    return rounded;
                };
                double roundedLower = -kInf, roundedUpper = kInf;
                HgDoubleDouble lowerSlack = 0.0, upperSlack = 0.0;
                bool lowerOk = false, upperOk = false;
                if (hasLower) roundedLower = roundSide(lowerS, -1, maxUpErr, lowerSlack, lowerOk);
                if (hasUpper) roundedUpper = roundSide(upperS, 1, maxDownErr, upperSlack, upperOk);
                if (hasLower && hasUpper && roundedLower - 0.5 > roundedUpper) return Result::kPrimalInfeasible;
                if ((lowerOk && upperOk) || (lowerOk && !hasUpper) || (upperOk && !hasLower)) {
                    auto applyRoundedRow = [&](double lo, double up, double divisor, bool dropSmall) {
                        if (std::isfinite(lo)) lp.row_lower_[row] = lo / divisor;
                        if (std::isfinite(up)) lp.row_upper_[row] = up / divisor;
                        // the row is now in units intScale / divisor times the old
                        rowSideScale[row] *= intScale / divisor;
                        for (std::size_t i = 0; i < coefs.size(); ++i) {
                            const int pos = locateEntry(row, cols[i]);
                            const double cur = pos == -1 ? 0.0 : entryValue[pos];
                            const double delta = coefs[i] / divisor - cur;
                            if (delta != 0 && (!dropSmall || std::fabs(delta) > eps)) addToEntry(row, cols[i], delta);
                        }
                    };
                    if (!entriesStayFinite(maxCoef, 1.0)) {
                        // rounded coefficients the LP solver would take as infinite
                    } else if (maxCoef <= 1000 || intScale <= 100) {
                        applyRoundedRow(roundedLower, roundedUpper, 1.0, false);
                    } else if (lowerOk && upperOk) {
                        if (hasUpper && roundedUpper / intScale < lp.row_upper_[row] - tol)
                            lp.row_upper_[row] = roundedUpper / intScale;
                        if (hasLower && roundedLower / intScale > lp.row_lower_[row] + tol)
                            lp.row_lower_[row] = roundedLower / intScale;
                    } else if ((upperOk && maxDownErr - tol > upperSlack.value()) ||
                               (lowerOk && maxUpErr - tol > lowerSlack.value())) {
                        applyRoundedRow(roundedLower, roundedUpper, intScale, true);
                    }
                }
            }
        }
        U = rowActivity.maxActivity(row);
        L = rowActivity.minActivity(row);
    }
    // D: coefficient tightening of one-sided rows
    if (lp.row_lower_[row] == -kInf && U != kInf && U > lp.row_upper_[row] + tol) {
        storeRow(row);
        HgDoubleDouble side(lp.row_upper_[row]);
        tightenIntegerCoefs(row, side, 1, U - lp.row_upper_[row]);
        lp.row_upper_[row] = side.value();
        U = rowActivity.maxActivity(row);
        L = rowActivity.minActivity(row);
    } else if (lp.row_upper_[row] == kInf && L != -kInf && L < lp.row_lower_[row] - tol) {
        storeRow(row);
        HgDoubleDouble side(lp.row_lower_[row]);
        tightenIntegerCoefs(row, side, -1, lp.row_lower_[row] - L);
        lp.row_lower_[row] = side.value();
        U = rowActivity.maxActivity(row);
        L = rowActivity.minActivity(row);
    }
    return Result::kOk;
}

}  // namespace presolve

namespace presolve {

HPresolve::Result HPresolve::strengthenInequalities(HgPostsolveStack& ps, int& numStrengthened) {
    HgLp& lp = *model;
    numStrengthened = 0;
    const int lengthBound = std::max(1000, (lp.num_col_ - numDeletedCols) / 20);
    std::vector<double> weight, range;
    std::vector<signed char> sign;
    std::vector<int> termSlot, termList, candidates;
    std::vector<double> multiplier;
    std::vector<int> slots;
    for (int row = 0; row < lp.num_row_; ++row) {
        if (rowRemoved[row] || rowLength[row] <= 1) continue;
        if (lp.row_lower_[row] != -kInf && lp.row_upper_[row] != kInf) continue;
        if (rowLength[row] > lengthBound) continue;
        const double sigma = lp.row_lower_[row] == -kInf ? 1.0 : -1.0;
        HgDoubleDouble excess = sigma > 0 ? HgDoubleDouble(-lp.row_upper_[row]) : HgDoubleDouble(lp.row_lower_[row]);
        HgDoubleDouble continuousRange = 0.0;
        weight.clear();
        range.clear();
        sign.clear();
        termSlot.clear();
        termList.clear();
        bool unbounded = false;
        rowSlotsPreorder(row, slots);
        for (int k : slots) {
            const int c = entryCol[k];
            if (std::isinf(lp.col_lower_[c]) || std::isinf(lp.col_upper_[c])) {
                unbounded = true;
                break;
            }
            double s = sigma * entryValue[k];
            const double rg = lp.col_upper_[c] - lp.col_lower_[c];
            signed char sg;
            if (s > 0) {
                excess += s * lp.col_upper_[c];
                sg = 1;
            } else {
                excess += s * lp.col_lower_[c];
                sg = -1;
                s = -s;
            }
            if (rg > primalFeasTol && s > primalFeasTol) {
                if (lp.integrality_[c] != HgVarType::kContinuous) {
                    termList.push_back(static_cast<int>(weight.size()));
                    weight.push_back(s);
                    sign.push_back(sg);
                    range.push_back(rg);
                    termSlot.push_back(k);
                } else {
                    continuousRange += s * rg;
                }
            } else if (rg > 0 && s > 0) {
                // An entry too small to take part still moves the activity over its range: it is
                // held like a continuous column's and never covered by the integer terms (counted
                // in the excess alone, the aggregation covered it with the integer terms and cut
                // integer points off)
                continuousRange += s * rg;
            }
        }
        if (((row & 100) == 0 || rowLength[row] * 10 > lengthBound) && runTimeReached())
            return Result::kStopped;
        if (unbounded) continue;
        if (excess.value() <= primalFeasTol) {
            const Result r = logged(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
            if (r != Result::kOk) return r;
            continue;
        }
        const double T = std::max(excess.value() * primalFeasTol, 100 * primalFeasTol);
        auto remaining = [&]() { return (excess - continuousRange).value(); };
        if (remaining() > T) {
            for (;;) {
                if (termList.empty()) break;
                std::sort(termList.begin(), termList.end(), [&](int a, int b) {
                    if (weight[a] != weight[b]) return weight[a] > weight[b];
                    return a > b;
                });
                HgDoubleDouble rest = excess - continuousRange;
                candidates.clear();
                for (auto it = termList.rbegin(); it != termList.rend(); ++it) {
                    const int t = *it;
                    const double wr = weight[t] * range[t];
                    if (range[t] <= 1000 && weight[t] > T && (rest - wr).value() <= T)
                        candidates.push_back(t);
                    else
                        rest -= wr;
                }
                if (candidates.empty() || rest.value() <= T) break;
                double delta = weight[candidates[0]];
                for (std::size_t i = 1; i < candidates.size(); ++i) {
                    const double w = weight[candidates[i]];
                    if ((w > 0.001 && delta > 0.001 && w < delta) || ((w <= 0.001 || delta <= 0.001) && w > delta))
                        delta = w;
                }
                HgDoubleDouble q = rest;
                q /= delta;
                const double m = std::max(1.0, std::ceil(q.value() - primalFeasTol));
                multiplier.assign(candidates.size(), 0.0);
                double rangeSum = 0, P = kInf;
                for (std::size_t i = 0; i < candidates.size(); ++i) {
                    const int cnd = candidates[i];
                    multiplier[i] =
                        std::ceil(std::min(rest.value(), weight[cnd]) / delta - options->small_matrix_value);
                    rangeSum += multiplier[i] * range[cnd];
                    P = std::min(P, weight[cnd] / multiplier[i]);
                }
                HgDoubleDouble em = excess;
                em /= m;
                const double newWeight = std::min(em.value(), P);
                excess -= HgDoubleDouble(newWeight) * m;
                const int agg = static_cast<int>(weight.size());
                weight.push_back(newWeight);
                range.push_back(rangeSum - m);
                sign.push_back(1);
                termSlot.push_back(-1);
                for (std::size_t i = 0; i < candidates.size(); ++i)
                    weight[candidates[i]] -= newWeight * multiplier[i];
                std::size_t kk = 0;
                for (int t : termList)
                    if (weight[t] > primalFeasTol) termList[kk++] = t;
                termList.resize(kk);
                termList.push_back(agg);
                if (remaining() <= T) break;
            }
        }
        const double ex = excess.value();
        std::size_t kk = 0;
        for (int t : termList)
            if (termSlot[t] >= 0 && std::fabs(weight[t]) > ex + primalFeasTol) termList[kk++] = t;
        termList.resize(kk);
        if (termList.empty()) continue;
        HgDoubleDouble bound = sigma > 0 ? HgDoubleDouble(lp.row_upper_[row]) : HgDoubleDouble(lp.row_lower_[row]);
        // columns and coefficients first: addToEntry may free the slots
        std::vector<std::pair<int, double>> changes;
        for (int t : termList) {
            const int c = entryCol[termSlot[t]];
            const double f = (weight[t] - ex) * sigma;
            if (sign[t] == -1) {
                bound += HgDoubleDouble(f) * lp.col_lower_[c];
                changes.emplace_back(c, f);
            } else {
                bound -= HgDoubleDouble(f) * lp.col_upper_[c];
                changes.emplace_back(c, -f);
            }
        }
        for (const auto& ch : changes) addToEntry(row, ch.first, ch.second);
        if (sigma > 0)
            lp.row_upper_[row] = bound.value();
        else
            lp.row_lower_[row] = bound.value();
        numStrengthened += static_cast<int>(changes.size());
    }
    return Result::kOk;
}

}  // namespace presolve
