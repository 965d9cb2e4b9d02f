// Parallel rows and columns: candidates by order-independent hashes of the
// normalised coefficient vectors, verified entry by entry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {

// True when slot pos exists (is not -1) and holds scale * value to within
// eps, the difference taken in double-double arithmetic.
bool holdsScaled(const std::vector<double>& entryValue, int pos, double scale, double value, double eps) {
    if (pos == -1) return false;
    HgDoubleDouble diff(entryValue[pos]);
    diff -= HgDoubleDouble(scale) * value;
    return !(std::fabs(diff.value()) > eps);
}
constexpr double kInf = std::numeric_limits<double>::infinity();
// Units in the last place of the largest side that two parallel rows' sides
// may cross by as rounding of the sums they were formed from.
constexpr double kSideRoundingUlps = 16.0;

// Rounding half away from zero without a library call: the bucket scan
// below tests every pair of singleton columns of a row.
inline double roundHalfAway(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // integral already (or NaN)
    return static_cast<double>(static_cast<std::int64_t>(x + (x >= 0 ? 0.5 : -0.5)));
}

// frexp without the library call for normal numbers (the other cases go
// to the library): the same fraction and exponent.
inline double splitExponent(double y, int* e) {
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return std::frexp(y, e);
    *e = biased - 1022;
    bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52);
    double f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t coefHashCode(double x) {
    const double y = x * 0.6180339887498948;
    int e;
    const double f = splitExponent(y, &e);
    const std::int32_t q = static_cast<std::int32_t>(f * 32768.0);
    return (static_cast<std::uint32_t>(e & 0xffff) << 16) | (static_cast<std::uint32_t>(q) & 0xffffu);
}


constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

// The hash power of one index: the factor combine() multiplies a coefficient
// code with; it depends on the index only, so a pass computes it once per
// row and column instead of once per entry.
std::uint64_t indexPower(int index) {
    const std::uint64_t base = hg_detail::kHashConstants[index & 63] & (~std::uint64_t{0} >> 3);
    return HgHashing::powModM61(base % HgHashing::kM61, static_cast<std::uint64_t>(index / 64) + 1);
}

// h and p are below M and so is 2 * code + 1: one conditional subtraction
// reduces the sum.
inline std::uint64_t combineWithPower(std::uint64_t h, std::uint64_t p, std::uint32_t code) {
    const std::uint64_t M = HgHashing::kM61;
    const std::uint64_t w = 2 * static_cast<std::uint64_t>(code) + 1;
    const std::uint64_t sum = h + HgHashing::multModM61(w, p);
    return sum >= M ? sum - M : sum;
}

inline std::uint64_t slotOf(std::uint64_t key) {
    std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}
}  // namespace

void HPresolve::ParallelBuckets::reset(const std::vector<std::uint64_t>& hashes, int n) {
    std::size_t cap = 16;
    while (cap < 2 * static_cast<std::size_t>(n)) cap <<= 1;
    mask = cap - 1;
    keys.assign(cap, kNoKey);
    listOf.resize(cap);
    bucketOf.resize(n);
    start.clear();
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = hashes[i];
        std::uint64_t pos = slotOf(key) & mask;
        while (keys[pos] != key) {
            if (keys[pos] == kNoKey) {
                keys[pos] = key;
                listOf[pos] = static_cast<int>(start.size());
                start.push_back(0);
                break;
            }
            pos = (pos + 1) & mask;
        }
        bucketOf[i] = listOf[pos];
        ++start[listOf[pos]];
    }
    // counts to offsets
    int offset = 0;
    for (int& s : start) {
        const int count = s;
        s = offset;
        offset += count;
    }
    length.assign(start.size(), 0);
    members.resize(n);
}

void HPresolve::ParallelBuckets::eraseAt(int list, int position) {
    int* const m = listMembers(list);
    const int len = length[list];
    for (int p = position + 1; p < len; ++p) m[p - 1] = m[p];
    length[list] = len - 1;
}

#define PRESOLVE_CALL(call, text)                 \
    do {                                          \
        const Result r_ = logged((call), text);   \
        if (r_ != Result::kOk) return r_;         \
    } while (0)

HPresolve::Result HPresolve::detectParallelRowsAndCols(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    const double eps = options->small_matrix_value;
    const double dualTol = options->dual_feasibility_tolerance;
    const int nr = lp.num_row_, nc = lp.num_col_;
    RuleScope scope(*this, kPresolveRuleParallelRowsAndCols);

    auto& rowMax = parallelRowMax;
    auto& colMax = parallelColMax;
    auto& rowHashes = parallelRowHashes;
    auto& colHashes = parallelColHashes;
    auto& singletonColsInRow = parallelSingletons;
    rowMax.assign(nr, {0.0, 0});
    colMax.assign(nc, {0.0, 0});
    rowHashes.resize(nr);
    colHashes.resize(nc);
    singletonColsInRow.assign(nr, 0);
    const int nslots = static_cast<int>(entryValue.size());
    for (int s = 0; s < nslots; ++s) {
        if (entryValue[s] == 0) continue;
        const int r = entryRow[s], c = entryCol[s];
        const double a = entryValue[s];
        if (colLength[c] == 1) {
            colMax[c].first = a;
            ++singletonColsInRow[r];
            continue;
        }
        double m = std::fabs(rowMax[r].first);
        if (std::fabs(a) >= m - eps && (std::fabs(a) > m + eps || c < rowMax[r].second)) rowMax[r] = {a, c};
        m = std::fabs(colMax[c].first);
        if (std::fabs(a) >= m - eps && (std::fabs(a) > m + eps || r < colMax[c].second)) colMax[c] = {a, r};
    }
    // a row index enters the column hashes and a column index the row hashes;
    // a power depends on the index alone, so earlier passes' powers are kept
    auto& rowPow = parallelRowPow;
    auto& colPow = parallelColPow;
    for (int i = static_cast<int>(rowPow.size()); i < nr; ++i) rowPow.push_back(indexPower(i));
    for (int j = static_cast<int>(colPow.size()); j < nc; ++j) colPow.push_back(indexPower(j));
    for (int i = 0; i < nr; ++i) rowHashes[i] = rowLength[i] - singletonColsInRow[i];
    for (int j = 0; j < nc; ++j) colHashes[j] = colLength[j];
    for (int s = 0; s < nslots; ++s) {
        if (entryValue[s] == 0) continue;
        const int r = entryRow[s], c = entryCol[s];
        const double a = entryValue[s];
        if (colLength[c] == 1) {
            colHashes[c] = r;
            continue;
        }
        rowHashes[r] = combineWithPower(rowHashes[r], colPow[c], coefHashCode(a / rowMax[r].first));
        colHashes[c] = combineWithPower(colHashes[c], rowPow[r], coefHashCode(a / colMax[c].first));
    }

    // A bound counts as free when the rows imply it. In a MIP the implied
    // bound may only pass the column's own by rounding: a column whose rows
    // leave it 1.3e-8 beyond its bound cannot absorb its duplicate's move
    // there (the reduced model keeps the bound), and the fixing then drops
    // the points on which the integer columns of those rows take their best
    // values (x2 = 1e-8 kept x4 = 0 in -75000 x0 + 1e5 x2 + 2 x4 = 0.001).
    auto roundingSlack = [](double bound) { return 1e-12 * std::max(1.0, std::fabs(bound)); };
    auto upperFree = [&](int j) {
        if (lp.col_upper_[j] == kInf) return true;
        return mipsolver ? impliedColUpper[j] <= lp.col_upper_[j] + roundingSlack(lp.col_upper_[j])
                         : impliedColUpper[j] < lp.col_upper_[j] - primalFeasTol;
    };
    auto lowerFree = [&](int j) {
        if (lp.col_lower_[j] == -kInf) return true;
        return mipsolver ? impliedColLower[j] >= lp.col_lower_[j] - roundingSlack(lp.col_lower_[j])
                         : impliedColLower[j] > lp.col_lower_[j] + primalFeasTol;
    };

    ParallelBuckets& buckets = parallelBuckets;
    auto prefetchColumnTests = [&](int j) {
        __builtin_prefetch(&colRemoved[j]);
        __builtin_prefetch(&colLength[j]);
        if (!lp.integrality_.empty()) __builtin_prefetch(&lp.integrality_[j]);
        __builtin_prefetch(&colMax[j]);
        __builtin_prefetch(&lp.col_cost_[j]);
        __builtin_prefetch(&lp.col_lower_[j]);
        __builtin_prefetch(&lp.col_upper_[j]);
        __builtin_prefetch(&impliedColLower[j]);
        __builtin_prefetch(&impliedColUpper[j]);
    };
    // ---------------- columns
    // the members' column data are asked for this many places ahead of the walk
    constexpr int kAhead = 4;
    buckets.reset(colHashes, nc);
    for (int i = 0; i < nc; ++i) {
        if (colRemoved[i]) continue;
        if (colLength[i] == 0) {
            PRESOLVE_CALL(colPresolve(ps, i), "colPresolve(postsolve_stack, i)");
            continue;
        }
        const int bucket = buckets.bucketOf[i];
        const int* const members = buckets.listMembers(bucket);
        const int numMembers = buckets.length[bucket];
        for (int p = 0; p < std::min(kAhead, numMembers); ++p) prefetchColumnTests(members[p]);
        int removedCol = -1;
        int visited = -1;
        for (int p = 0; p < numMembers; ++p) {
            const int cand = members[p];
            visited = p;
            if (p + kAhead < numMembers) prefetchColumnTests(members[p + kAhead]);
            if (colRemoved[cand] || colLength[cand] != colLength[i]) continue;
            int col, dup;
            double colScale;
            bool checkColBounds = true, checkDuplicateBounds = true;
            const bool ii = isInteger(i), ci = isInteger(cand);
            if (!ii) {
                col = cand;
                dup = i;
                colScale = colMax[i].first / colMax[cand].first;
                checkColBounds = !ci;
            } else if (!ci) {
                col = i;
                dup = cand;
                colScale = colMax[cand].first / colMax[i].first;
                checkColBounds = false;
            } else {
                if (std::fabs(colMax[i].first) < std::fabs(colMax[cand].first)) {
                    col = i;
                    dup = cand;
                } else {
                    col = cand;
                    dup = i;
                }
                const double s = colMax[dup].first / colMax[col].first;
                const double rounded = roundHalfAway(s);
                if (std::fabs(s - rounded) > eps) continue;
                colScale = rounded;
                checkDuplicateBounds = colScale == 1.0;
            }
            // Most pairs of a long list come to no outcome: the four bound
            // tests (a few loads each) are made only where an outcome asks.
            auto colUpFree = [&] { return checkColBounds && (colScale > 0 ? upperFree(col) : lowerFree(col)); };
            auto colDownFree = [&] { return checkColBounds && (colScale > 0 ? lowerFree(col) : upperFree(col)); };
            auto dupUpFree = [&] { return checkDuplicateBounds && upperFree(dup); };
            auto dupDownFree = [&] { return checkDuplicateBounds && lowerFree(dup); };
            HgDoubleDouble dd = HgDoubleDouble(colScale) * lp.col_cost_[col];
            dd -= lp.col_cost_[dup];
            const double d = dd.value();
            // Costs count as proportional when their difference is within the
            // dual tolerance per unit of the duplicate and, over the way the
            // pair can move, changes the objective by no more than that
            // tolerance. A column scaled by a large factor earlier in presolve
            // has a tiny cost per unit and a wide range: a difference of 6e-8
            // per unit over 1e8 units is an objective change of 6, and fixing
            // or merging the pair as if the costs were equal loses it.
            bool tie = std::fabs(d) <= dualTol;
            if (tie && d != 0) {
                const double dupWidth = lp.col_upper_[dup] - lp.col_lower_[dup];
                const double colWidth = (lp.col_upper_[col] - lp.col_lower_[col]) / std::fabs(colScale);
                tie = std::fabs(d) * std::max(dupWidth, colWidth) <= dualTol;
            }
            // outcome: 0 none, 1 fix dup at lower, 2 fix dup at upper, 3 fix col at lower, 4 fix col at upper, 5 merge
            int outcome = 0;
            auto colAtUpperIfPos = [&](bool upperWhenPos) {
                const bool atUpper = colScale > 0 ? upperWhenPos : !upperWhenPos;
                const double b = atUpper ? lp.col_upper_[col] : lp.col_lower_[col];
                if (std::isinf(b)) return 0;
                return atUpper ? 4 : 3;
            };
            if (!tie && d < 0) {
                if (colUpFree() && lp.col_lower_[dup] > -kInf)
                    outcome = 1;
                else if (dupDownFree())
                    outcome = colAtUpperIfPos(true);
            } else if (!tie) {
                if (colDownFree() && lp.col_upper_[dup] < kInf)
                    outcome = 2;
                else if (dupUpFree())
                    outcome = colAtUpperIfPos(false);
            } else {
                if (colUpFree() && lp.col_lower_[dup] > -kInf)
                    outcome = 1;
                else if (colDownFree() && lp.col_upper_[dup] < kInf)
                    outcome = 2;
                if (outcome == 0 && dupUpFree()) outcome = colAtUpperIfPos(false);
                if (outcome == 0 && dupDownFree()) outcome = colAtUpperIfPos(true);
                if (outcome == 0) {
                    bool ok = true;
                    if (isInteger(col)) {
                        if (isInteger(dup))
                            ok = std::fabs(colScale) <= lp.col_upper_[col] - lp.col_lower_[col] + 1 + primalFeasTol;
                        else
                            ok = std::fabs(colScale * (lp.col_upper_[dup] - lp.col_lower_[dup])) >= 1 - primalFeasTol;
                    }
                    if (ok) outcome = 5;
                }
            }
            if (outcome == 0) continue;
            bool parallel = true;
            for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
                if (!holdsScaled(entryValue, locateEntry(entryRow[s], dup), colScale, entryValue[s], eps)) {
                    parallel = false;
                    break;
                }
            }
            if (!parallel) continue;
            if (outcome <= 4) {
                const int fixCol = outcome <= 2 ? dup : col;
                if (colLength[fixCol] == 1) --singletonColsInRow[entryRow[colFirst[fixCol]]];
                if (outcome == 1 || outcome == 3)
                    fixColAtLower(ps, fixCol);
                else
                    fixColAtUpper(ps, fixCol);
                removedCol = fixCol;
                break;
            }
            const double mipTol = options->mip_feasibility_tolerance;
            if (!ps.pushParallelCol(colScale, lp.col_lower_[col], lp.col_upper_[col], lp.col_lower_[dup],
                                    lp.col_upper_[dup], col, dup, isInteger(col), isInteger(dup), mipTol))
                continue;
            bool madeContinuous = false;
            if (isInteger(col) && !isInteger(dup)) {
                lp.integrality_[col] = HgVarType::kContinuous;
                madeContinuous = true;
                for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) --rowIntegerCount[entryRow[s]];
            }
            queueChangedCol(col);
            if (colLength[dup] == 1) --singletonColsInRow[entryRow[colFirst[dup]]];
            double newLower, newUpper;
            if (colScale > 0) {
                newLower = lp.col_lower_[col] + colScale * lp.col_lower_[dup];
                newUpper = lp.col_upper_[col] + colScale * lp.col_upper_[dup];
            } else {
                newLower = lp.col_lower_[col] + colScale * lp.col_upper_[dup];
                newUpper = lp.col_upper_[col] + colScale * lp.col_lower_[dup];
            }
            if (std::isnan(newLower)) newLower = -kInf;
            if (std::isnan(newUpper)) newUpper = kInf;
            // merge the duplicate away first, then widen the kept column's bounds
            markColRemoved(dup);
            for (int s = colFirst[dup]; s != -1;) {
                const int r = entryRow[s];
                const int nextSlot = colNextEntry[s];
                unlinkEntry(s);
                refreshEquationEntry(r);
                s = nextSlot;
            }
            lp.col_cost_[dup] = 0;
            if (newLower != lp.col_lower_[col]) setColLower(col, newLower);
            if (newUpper != lp.col_upper_[col]) setColUpper(col, newUpper);
            dropColImpliedBounds(col, -1);
            if (madeContinuous && lp.integrality_[dup] == HgVarType::kImplicitInteger && colCanBeImplicitInteger(col))
                makeImplicitInteger(col, -1, true);
            removedCol = dup;
            break;
        }
        if (removedCol != -1) {
            if (removedCol != i && visited != -1) buckets.eraseAt(bucket, visited);
            PRESOLVE_CALL(checkLimits(ps), "checkLimits(postsolve_stack)");
            PRESOLVE_CALL(removeRowSingletons(ps), "removeRowSingletons(postsolve_stack)");
        } else {
            buckets.append(bucket, i);
        }
    }

    // ---------------- rows
    buckets.reset(rowHashes, nr);
    for (int i = 0; i < nr; ++i) {
        if (rowRemoved[i]) continue;
        if (rowLength[i] <= 1 || (rowLength[i] == 2 && isEquation(i))) {
            PRESOLVE_CALL(rowPresolve(ps, i), "rowPresolve(postsolve_stack, i)");
            continue;
        }
        const int ni = singletonColsInRow[i];
        if (!mipsolver && options->lp_presolve_requires_basis_postsolve && ni > 0) continue;
        const int bucket = buckets.bucketOf[i];
        const int* const members = buckets.listMembers(bucket);
        const int numMembers = buckets.length[bucket];
        int dropRow = -1;
        int visited = -1;
        if (numMembers != 0) {
            storeRow(i);
            for (int p = 0; p < numMembers; ++p) {
                const int cand = members[p];
                visited = p;
                if (rowRemoved[cand]) continue;
                const int nc2 = singletonColsInRow[cand];
                if (!mipsolver && options->lp_presolve_requires_basis_postsolve && nc2 > 0) continue;
                if (rowLength[i] - ni != rowLength[cand] - nc2) continue;
                if (ni > 1 || nc2 > 1) {
                    if ((ni == 0 && !isEquation(i)) || (nc2 == 0 && !isEquation(cand))) continue;
                } else if (ni != nc2 && !isEquation(i) && !isEquation(cand)) {
                    continue;
                }
                // rows made of singleton columns only have no scale to compare
                if (rowMax[i].first == 0 || rowMax[cand].first == 0) continue;
                const double rowScale = rowMax[cand].first / rowMax[i].first;
                bool parallel = true;
                for (int s : storedRowSlots) {
                    if (colLength[entryCol[s]] == 1) continue;
                    if (!holdsScaled(entryValue, locateEntry(cand, entryCol[s]), rowScale, entryValue[s], eps)) {
                        parallel = false;
                        break;
                    }
                }
                if (!parallel) continue;
                if (ni != 0 || nc2 != 0) {
                    if (isEquation(i)) {
                        std::vector<std::pair<int, double>> ev;
                        for (int s : storedRowSlots) ev.emplace_back(entryCol[s], entryValue[s]);
                        PRESOLVE_CALL(equalityRowAddition(ps, i, cand, -rowScale, ev),
                                      "equalityRowAddition( postsolve_stack, i, parallelRowCand, -rowScale, "
                                      "getStoredRow())");
                        dropRow = cand;
                        storeRow(i);
                    } else if (isEquation(cand)) {
                        std::vector<std::pair<int, double>> ev;
                        forEachRowEntry(cand, [&](int c, double v) { ev.emplace_back(c, v); });
                        PRESOLVE_CALL(equalityRowAddition(ps, cand, i, -rowMax[i].first / rowMax[cand].first, ev),
                                      "equalityRowAddition( postsolve_stack, parallelRowCand, i, -rowMax[i].first / "
                                      "rowMax[parallelRowCand].first, getRowVector(parallelRowCand))");
                        dropRow = i;
                        if (rowRemoved[i]) break;
                        storeRow(i);
                    }
                    continue;
                }
                // merge row i into cand
                double U, L;
                if (rowScale > 0) {
                    U = rowScale * lp.row_upper_[i];
                    L = rowScale * lp.row_lower_[i];
                } else {
                    U = rowScale * lp.row_lower_[i];
                    L = rowScale * lp.row_upper_[i];
                }
                // Sides that cross are rounding noise only within the
                // tolerance of both rows: a tiny row (1e-8 x + 1e-8 y >= 0)
                // meets its side within it far away from where an ordinary
                // parallel row (-3 x - 3 y >= 2) does, and taking the tiny
                // row's side would leave the other row missed by 2. The rows
                // are infeasible when the crossing is beyond both tolerances,
                // and are left as they are when it is beyond one only.
                // Sides made of large terms (a column fixed at -1e4 in a row
                // with entries 7.5e4) carry the rounding of their last bits, a
                // few units in the last place of sides near 7.5e8 and so more
                // than the tolerance: a crossing within that rounding is none.
                double sideNoise = 0;
                for (double v : {U, L, lp.row_lower_[cand], lp.row_upper_[cand]})
                    if (std::isfinite(v)) sideNoise = std::max(sideNoise, std::fabs(v));
                sideNoise *= kSideRoundingUlps * std::numeric_limits<double>::epsilon();
                {
                    const double gapU = lp.row_lower_[cand] - U, gapL = L - lp.row_upper_[cand];
                    const double gap = std::max(gapU, gapL) - sideNoise;
                    if (gap > 0) {
                        const bool beyondCand = gap > primalFeasTol;
                        const bool beyondI = gap / std::fabs(rowScale) > primalFeasTol;
                        if (beyondCand && beyondI) return Result::kPrimalInfeasible;
                        if (beyondCand || beyondI) continue;
                    }
                }
                // Sides closer than the tolerance become one (an equation).
                // In a row with entries below 1 that moves a column by up to
                // the tolerance over its entry: 0 <= 1.5e-9 x - 2e-8 y <= 2e-8
                // taken as an equation would tie x to y, where the row leaves
                // x a range of 13 (in an LP as in a MIP). The sides stay apart
                // there unless they are within the tolerance times the entry.
                double closeTol = primalFeasTol;
                {
                    double smallest = 1.0;
                    for (int s : storedRowSlots) smallest = std::min(smallest, std::fabs(entryValue[s] * rowScale));
                    closeTol *= smallest;
                }
                bool upperTightened = false, lowerTightened = false;
                if (U < lp.row_upper_[cand]) {
                    if (U < lp.row_lower_[cand] - primalFeasTol - sideNoise) return Result::kPrimalInfeasible;
                    if (U <= lp.row_lower_[cand] + closeTol) U = lp.row_lower_[cand];
                    if (U < lp.row_upper_[cand]) {
                        upperTightened = true;
                        const double mine = rowScale > 0 ? rowDualLower[i] : rowDualUpper[i];
                        const double toCand = mine / rowScale, toI = rowDualLower[cand] * rowScale;
                        if (rowScale > 0)
                            setRowDualLower(i, toI);
                        else
                            setRowDualUpper(i, toI);
                        setRowDualLower(cand, toCand);
                        lp.row_upper_[cand] = U;
                    }
                }
                if (L > lp.row_lower_[cand]) {
                    if (L > lp.row_upper_[cand] + primalFeasTol + sideNoise) return Result::kPrimalInfeasible;
                    if (L >= lp.row_upper_[cand] - closeTol) L = lp.row_upper_[cand];
                    if (L > lp.row_lower_[cand]) {
                        lowerTightened = true;
                        const double mine = rowScale > 0 ? rowDualUpper[i] : rowDualLower[i];
                        const double toCand = mine / rowScale, toI = rowDualUpper[cand] * rowScale;
                        if (rowScale > 0)
                            setRowDualUpper(i, toI);
                        else
                            setRowDualLower(i, toI);
                        setRowDualUpper(cand, toCand);
                        lp.row_lower_[cand] = L;
                    }
                }
                if (isEquation(cand) && !eqHasIter[cand]) {
                    equationSet.insert(rowLength[cand], cand);
                    eqHasIter[cand] = 1;
                }
                setImpliedRowDualLower(cand, -kInf, -1);
                setImpliedRowDualUpper(cand, kInf, -1);
                ps.pushParallelRow(i, cand, rowScale, lowerTightened, upperTightened);
                markRowRemoved(i);
                parallelSlots = storedRowSlots;
                for (int s : parallelSlots) unlinkEntry(s);
                dropRow = i;
                break;
            }
        }
        if (dropRow != -1) {
            if (dropRow != i && visited != -1) buckets.eraseAt(bucket, visited);
            if (ps.numReductions() >= reductionLimit) return Result::kStopped;
            const std::size_t n = ps.numReductions();
            if ((n & 1023u) == 0 && runTimeReached())
                return Result::kStopped;
        } else {
            buckets.append(bucket, i);
        }
    }
    return Result::kOk;
}

}  // namespace presolve
