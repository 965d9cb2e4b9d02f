// Integrality in MIP presolve: implicit integers, column shifts and scales,
// row multiplication, power-of-two scaling and the integer row reductions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

bool HPresolve::rowScalesToIntegers(int row, double scale) const {
    const double eps = options->small_matrix_value;
    bool ok = true;
    forEachRowEntry(row, [&](int, double a) {
        const double v = scale * a;
        if (std::fabs(v - std::round(v)) > eps) ok = false;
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
            const double q = lp.row_lower_[r] / a;
            if (!(std::fabs(q - std::round(q)) > primalFeasTol) && rowScalesToIntegers(r, 1.0 / a)) return true;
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

void HPresolve::shiftAndScaleColumn(HgPostsolveStack& ps, int col, double s, double c) {
    HgLp& lp = *model;
    ps.pushColTransform(col, s, c);
    std::vector<int> slots;
    for (int k = colFirst[col]; k != -1; k = colNextEntry[k]) slots.push_back(k);
    // Take the column's terms out of both sums, transform, and put them back.
    for (int k : slots) {
        rowActivity.removeTerm(entryRow[k], col, entryValue[k]);
        colDualActivity.removeTerm(col, entryRow[k], entryValue[k]);
    }
    auto transform = [&](double v) { return std::isinf(v) ? v : (v - c) / s; };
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
    impliedColLowerRow[col] = loRow;
    impliedColUpperRow[col] = upRow;
    lp.offset_ += c * lp.col_cost_[col];
    lp.col_cost_[col] *= s;
    for (int k : slots) {
        const int r = entryRow[k];
        const double a = entryValue[k];
        if (c != 0) {
            if (lp.row_lower_[r] != -kInf) lp.row_lower_[r] -= c * a;
            if (lp.row_upper_[r] != kInf) lp.row_upper_[r] -= c * a;
        }
        entryValue[k] = a * s;
        rowActivity.addTerm(r, col, entryValue[k]);
        colDualActivity.addTerm(col, r, entryValue[k]);
        queueChangedRow(r);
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
    for (int k : storedRowSlots)
        if (entryValue[k] != 0 && entryRow[k] == row) entryValue[k] *= s;
    rowActivity.rescaleSum(row, s);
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
    if (std::isinf(lo)) lo = -kInf;
    if (std::isinf(up)) up = kInf;
    const bool wasEquation = isEquation(row);
    lp.row_lower_[row] = lo;
    lp.row_upper_[row] = up;
    if (wasEquation != isEquation(row) && eqHasIter[row]) {
        equationSet.erase(eqiters[row]);
        eqHasIter[row] = 0;
    }
    for (int k : storedRowSlots)
        if (entryRow[k] == row && entryValue[k] != 0 && std::fabs(entryValue[k]) <= eps) unlinkEntry(k);
    refreshEquationEntry(row);
    queueChangedRow(row);
}

void HPresolve::scaleMipRowsAndColumns(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    for (int i = 0; i < lp.num_row_; ++i) {
        if (rowRemoved[i] || rowLength[i] < 1 || rowLength[i] == rowIntegerCount[i] + rowImplIntCount[i]) continue;
        storeRow(i);
        double m = 0;
        for (int k : storedRowSlots)
            if (lp.integrality_[entryCol[k]] == HgVarType::kContinuous) m = std::max(m, std::fabs(entryValue[k]));
        if (m == 0) continue;
        double s = std::exp2(std::round(-std::log2(m)));
        if (s == 1) continue;
        if (lp.row_upper_[i] == kInf) s = -s;
        multiplyRow(i, s, false);
    }
    for (int j = 0; j < lp.num_col_; ++j) {
        if (colRemoved[j] || colLength[j] == 0 || lp.integrality_[j] != HgVarType::kContinuous) continue;
        const double m = colMaxAbsCoef(j);
        if (m == 0) continue;
        const double s = std::exp2(std::round(-std::log2(m)));
        if (s != 1) shiftAndScaleColumn(ps, j, s, 0.0);
    }
}

void HPresolve::tightenIntegerCoefs(int row, HgDoubleDouble& side, int dir, double m) {
    HgLp& lp = *model;
    const std::vector<int> slots = storedRowSlots;
    for (int k : slots) {
        if (entryValue[k] == 0 || entryRow[k] != row) continue;
        const int j = entryCol[k];
        if (!isIntegral(j)) continue;
        const double a = entryValue[k];
        double delta, bound;
        if (dir * a > m + primalFeasTol) {
            delta = dir * m - a;
            bound = lp.col_upper_[j];
        } else if (dir * a < -m - primalFeasTol) {
            delta = -dir * m - a;
            bound = lp.col_lower_[j];
        } else {
            continue;
        }
        if (!std::isfinite(bound)) continue;
        addToEntry(row, j, delta);
        side += HgDoubleDouble(delta) * bound;
    }
}

HPresolve::Result HPresolve::integerRowReductions(HgPostsolveStack& ps, int row, double& U, double& L) {
    (void)ps;
    HgLp& lp = *model;
    if (isEquation(row)) return Result::kOk;
    // Coefficient tightening of one-sided rows.
    if (lp.row_lower_[row] == -kInf && U != kInf && U > lp.row_upper_[row] + primalFeasTol) {
        storeRow(row);
        HgDoubleDouble side(lp.row_upper_[row]);
        tightenIntegerCoefs(row, side, 1, U - lp.row_upper_[row]);
        lp.row_upper_[row] = side.value();
        U = rowActivity.maxActivity(row);
        L = rowActivity.minActivity(row);
    } else if (lp.row_upper_[row] == kInf && L != -kInf && L < lp.row_lower_[row] - primalFeasTol) {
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
            }
        }
        if (((row & 100) == 0 || rowLength[row] * 10 > lengthBound) && std::isfinite(options->time_limit) && timer &&
            timer->read(0) >= options->time_limit)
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
