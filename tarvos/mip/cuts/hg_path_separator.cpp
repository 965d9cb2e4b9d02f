/*
 * Searches for cuts by adding LP rows along a path. From one tight row, run() repeatedly picks a
 * continuous column away from its bounds in the current aggregation and adds a multiple of another
 * tight row that cancels it. Each aggregation goes to the cut generator in both signs, and the
 * negated forms are stored; a path that stored at least two ends with combineStoredRows, which
 * mixes them into one further cut. The lambdas share the locals of run(), above all path, pathLen,
 * stored and numStored. transLp must already hold the bound distances when run() is called.
 */
#include "tarvos/mip/cuts/hg_path_separator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_lp_rows.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"

namespace {

// Counts the start row but not rows added by substitution. At most one aggregation is stored per
// length below this limit, so the same number of slots in stored is enough.
constexpr int kMaxPathLength = 6;

struct RowEntry {
    int row;
    double coef;  // the column's coefficient in that row
};

// Half-open slice of negRows or posRows belonging to one column. The default 0, 0 is empty, and
// substituted columns keep it.
struct ColumnRange {
    int start = 0;
    int end = 0;
    int size() const { return end - start; }
};

// Best column of one sign so far; while col is -1 the other two fields mean nothing.
struct PathCandidate {
    int col = -1;
    double value = 0;  // the column's coefficient in the aggregation
    double dist = 0;   // its bound distance
};

// One stored aggregation of a path (reused between paths).
struct StoredRow {
    // In LP space when stored; combineStoredRows transforms inds and vals in place, so a slot
    // serves one combination and is refilled for the next path.
    std::vector<int> inds;
    std::vector<double> vals;
    double rhs = 0;
};

bool pathHolds(const int* path, int pathLen, int row) {
    for (int k = 0; k < pathLen; ++k)
        if (path[k] == row) return true;
    return false;
}

}  // namespace

HgPathSeparator::HgPathSeparator(HgMipSolver& mipsolver)
    : HgSeparator(mipsolver, "PathAggr sepa"), mipsolver_(mipsolver), random(0) {
    random.reseed(static_cast<std::uint32_t>(mipsolver.options->random_seed));
}

void HgPathSeparator::run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
                          HgCutPool& cutpool) {
    const HgMipSolverData& mipdata = *mipsolver_.mipdata_;
    // Has to precede the reads of matrix below, which walk start_ and index_ by column.
    lp.lpSolver().ensureColwise();
    const HgLp& lpModel = lp.lpSolver().getLp();
    const int numLpCols = lp.numCols();
    const int numLpRows = lp.numRows();
    const double feastol = mipdata.feastol;
    const double epsilon = mipdata.epsilon;
    const HgSolution& lpSolution = lp.lpSolver().getSolution();
    const std::vector<double>& rowActivity = lpSolution.row_value;
    const std::vector<double>& rowDual = lpSolution.row_dual;
    const std::vector<HgVarType>& integrality = mipsolver_.model->integrality_;
    const HgSparseMatrix& matrix = lpModel.a_matrix_;
    if (static_cast<int>(rowActivity.size()) != numLpRows || !matrix.isColwise()) return;
    // Weights are limited to [feastol, 1/feastol], so with feastol 1e-6 a row is scaled by 1e-6 to
    // 1e6 at most.
    const double maxWeight = 1.0 / feastol;
    const double minWeight = feastol;

    // An empty integrality vector makes every column continuous.
    auto isIntegerColumn = [&](int j) {
        return !integrality.empty() && integrality[j] != HgVarType::kContinuous;
    };

    // Row types: tight side, equation or unusable. A row whose entries cannot
    // be read is never aggregated.
    std::vector<std::int8_t> rowType(numLpRows);
    for (int i = 0; i < numLpRows; ++i) {
        if (hgLpRowView(lp, i).len == 0) {
            rowType[i] = kUnusable;
            continue;
        }
        const double l = lpModel.row_lower_[i];
        const double u = lpModel.row_upper_[i];
        if (l == u) {
            rowType[i] = kEquation;
            continue;
        }
        const double a = rowActivity[i];
        const double lowerSlack = l != -kHgInf ? a - l : kHgInf;
        const double upperSlack = u != kHgInf ? u - a : kHgInf;
        // A missing side has infinite slack, so a row without sides is unusable. A violated side
        // has negative slack and counts as tight, and equal slacks go to the upper side. For 2 <=
        // a x <= 10 with activity 10 the slacks are 8 and 0, which gives kTightUpper.
        if (lowerSlack > feastol && upperSlack > feastol)
            rowType[i] = kUnusable;
        else
            rowType[i] = upperSlack > lowerSlack ? kTightLower : kTightUpper;
    }

    // Continuous counts over the candidate columns.
    std::vector<int> candidateCols;
    candidateCols.reserve(mipdata.continuousColumns.size());
    std::vector<int> contCount(numLpRows, 0);
    int totalNonzeros = 0;
    for (int col : mipdata.continuousColumns) {
        // A column at its bound need not be cancelled, so it neither counts here nor extends a
        // path.
        if (mipdata.domain.isFixed(col) || transLp.boundDist[col] == 0.0) continue;
        candidateCols.push_back(col);
        for (int p = matrix.start_[col]; p < matrix.start_[col + 1]; ++p) ++contCount[matrix.index_[p]];
        totalNonzeros += matrix.start_[col + 1] - matrix.start_[col];
    }

    // Substitution rows: equations with a single candidate column.
    std::vector<std::pair<int, double>> substitution(numLpCols, {-1, 0.0});
    // Has to run before the candidate lists are filled: a row claimed here becomes kUnusable and
    // must neither start nor extend a path.
    for (int i = 0; i < numLpRows; ++i) {
        if (rowType[i] != kEquation || contCount[i] != 1) continue;
        const HgLpRowView row = hgLpRowView(lp, i);
        for (int k = 0; k < row.len; ++k) {
            const int j = row.inds[k];
            if (isIntegerColumn(j) || transLp.boundDist[j] == 0.0) continue;
            // The first such equation wins. A later one for the same column stays kEquation and
            // can still start a path.
            if (substitution[j].first == -1) {
                substitution[j] = {i, row.vals[k]};
                rowType[i] = kUnusable;
            }
            break;
        }
    }

    // Candidate rows per column: rows where the column's coefficient, read
    // with the sign of the tight side, is negative (negRows) or not (posRows).
    std::vector<RowEntry> negRows, posRows;
    // An equation's entry goes into both lists, so each list gets room for all entries.
    negRows.reserve(totalNonzeros);
    posRows.reserve(totalNonzeros);
    std::vector<ColumnRange> negRange(numLpCols), posRange(numLpCols);
    for (int j : candidateCols) {
        if (substitution[j].first != -1) continue;
        negRange[j].start = static_cast<int>(negRows.size());
        posRange[j].start = static_cast<int>(posRows.size());
        for (int p = matrix.start_[j]; p < matrix.start_[j + 1]; ++p) {
            const int i = matrix.index_[p];
            const double a = matrix.value_[p];
            switch (rowType[i]) {
                case kUnusable:
                    break;
                case kEquation:
                    negRows.push_back({i, a});
                    posRows.push_back({i, a});
                    break;
                case kTightUpper:
                    (a < 0 ? negRows : posRows).push_back({i, a});
                    break;
                // Coefficient 3 in a x >= b reads as -3 and goes to negRows, but the entry keeps
                // the value 3, because weights apply to the row as it stands in the LP.
                case kTightLower:
                    (a > 0 ? negRows : posRows).push_back({i, a});
                    break;
            }
        }
        negRange[j].end = static_cast<int>(negRows.size());
        posRange[j].end = static_cast<int>(posRows.size());
    }

    // A row of the column's range that eliminates it with an acceptable
    // weight, from a random start in the range.
    int path[kMaxPathLength];
    int pathLen = 0;
    // Scans the range circularly, so each row is looked at no more than once: start 10, end 14 and
    // offset 3 give positions 13, 10, 11, 12. row and weight are written only on success.
    auto pickPathRow = [&](const PathCandidate& cand, const ColumnRange& range, const std::vector<RowEntry>& list,
                           int& row, double& weight) {
        const int k = range.size();
        const int offset = k > 1 ? random.drawInt(k) : 0;
        for (int t = 0; t < k; ++t) {
            int pos = range.start + offset + t;
            if (pos >= range.end) pos -= k;
            const RowEntry& e = list[pos];
            if (pathHolds(path, pathLen, e.row)) continue;
            // Adding w times the row cancels the column: value 6 against coefficient 3 gives w =
            // -2, and 6 - 2 * 3 = 0.
            const double w = -cand.value / e.coef;
            if (maxWeight >= std::fabs(w) && std::fabs(w) >= minWeight) {
                row = e.row;
                weight = w;
                return true;
            }
        }
        return false;
    };
    auto rangeLeavesPath = [&](const ColumnRange& range, const std::vector<RowEntry>& list) {
        // The rows of a range are distinct, so a range with more rows than the path must hold one
        // outside it, and no search is needed.
        if (range.size() > pathLen) return true;
        for (int pos = range.start; pos < range.end; ++pos)
            if (!pathHolds(path, pathLen, list[pos].row)) return true;
        return false;
    };

    HgCutGenerator cutGen(lp, cutpool);
    std::vector<int> inds;
    std::vector<double> vals;
    std::vector<StoredRow> stored(kMaxPathLength);
    int numStored = 0;

    // Work data of the combination of a path's aggregations; positionOf maps a
    // transformed index to its 1-based position (0: not listed) and is reset
    // through posIndex after each combination.
    std::vector<int> positionOf(static_cast<std::size_t>(numLpCols) + numLpRows, 0);
    std::vector<int> posIndex;
    std::vector<double> posValue;
    std::vector<std::uint8_t> posIntegral;
    std::vector<std::uint8_t> posBoundType;
    std::vector<double> coef, maxFrac;
    std::vector<HgDoubleDouble> sumA, sumB;
    std::vector<double> scratchUpper, scratchSolval;
    std::vector<int> cutInds;
    std::vector<double> cutVals;

    // Indices from numLpCols on stand for rows, shifted by the column count.
    auto indexIntegral = [&](int j) {
        if (j < numLpCols) return isIntegerColumn(j);
        return hgLpRowIntegral(lp, j - numLpCols);
    };

    // Mixes the longest usable prefix of the stored aggregations. Negated and divided by scale,
    // row q reads sum c x' >= beta_q with 0 <= beta_0 < beta_1 < ... < 1. The prefix ends at the
    // first aggregation that cannot be transformed, does not lower the right-hand side, or changes
    // a bound substitution.
    auto combineStoredRows = [&]() {
        const int m = numStored;
        // Clears the marks of the previous call, also when that call returned early, without
        // touching the whole array.
        for (int j : posIndex) positionOf[j] = 0;
        posIndex.clear();
        posValue.clear();
        posIntegral.clear();
        posBoundType.clear();
        double maxAbs = 1.0;
        int mUsed = m;
        for (int q = 0; q < m; ++q) {
            StoredRow& sr = stored[q];
            sr.rhs = 0;
            bool integersPositive = false;
            if (!transLp.transform(sr.vals, scratchUpper, scratchSolval, sr.inds, sr.rhs, integersPositive, false)) {
                mUsed = q;
                break;
            }
            if (q == 0) {
                // A positive right-hand side would make the first beta negative, so the path gets
                // no combination. A value within feastol of zero becomes exactly 0.
                if (sr.rhs > 1e-14) return;
                if (sr.rhs >= -feastol) sr.rhs = 0;
            } else if (sr.rhs >= stored[q - 1].rhs - feastol) {
                // The betas must grow, so each right-hand side has to fall by more than feastol:
                // 0, -0.5, -1.2 is used whole, while 0, -0.5, -0.3 stops after two rows.
                mUsed = q;
                break;
            }
            // Every index must keep the bound substitution it was listed with,
            // so that one back transformation serves the whole combination.
            bool consistent = true;
            for (int k = 0; k < static_cast<int>(sr.inds.size()) && consistent; ++k) {
                const int p = positionOf[sr.inds[k]];
                if (p != 0 && posBoundType[p - 1] != transLp.boundTypes[sr.inds[k]]) consistent = false;
            }
            // The rejected row has already been through transform, which may have changed
            // boundTypes; posBoundType keeps the values to restore before the back transformation.
            if (!consistent) {
                mUsed = q;
                break;
            }
            // Reached only by rows that stay in the prefix, so a rejected one affects neither the
            // scale nor the position lists.
            maxAbs = std::max(maxAbs, std::fabs(sr.rhs));
            for (int k = 0; k < static_cast<int>(sr.inds.size()); ++k) {
                const int j = sr.inds[k];
                const bool integral = indexIntegral(j);
                if (positionOf[j] == 0) {
                    posIndex.push_back(j);
                    posValue.push_back(scratchSolval[k]);
                    posIntegral.push_back(integral ? 1 : 0);
                    posBoundType.push_back(transLp.boundTypes[j]);
                    positionOf[j] = static_cast<int>(posIndex.size());
                }
                // Continuous coefficients do not enter the scale, since they are never rounded.
                if (integral) maxAbs = std::max(maxAbs, std::fabs(sr.vals[k]));
            }
        }
        if (mUsed <= 1) return;

        const int numPos = static_cast<int>(posIndex.size());
        // The smallest power of two not below maxAbs + 1; maxAbs 5 gives 8. Every beta is then
        // below 1, and scaled integer coefficients lie strictly between -1 and 1, so their floors
        // are -1 or 0. Scaling by a power of two also avoids rounding error.
        const double scale = std::exp2(std::ceil(std::log2(maxAbs + 1.0)));
        const double lambda = -1.0 / scale;
        coef.assign(numPos, 0.0);
        maxFrac.assign(numPos, 0.0);
        sumA.assign(numPos, HgDoubleDouble());
        sumB.assign(numPos, HgDoubleDouble());
        HgDoubleDouble S;
        double betaPrev = 0.0;
        bool violated = false;
        for (int q = 0; q < mUsed && !violated; ++q) {
            const StoredRow& sr = stored[q];
            const double beta = lambda * sr.rhs;
            // The steps telescope, so S equals the current beta after each row.
            const HgDoubleDouble delta = HgDoubleDouble(beta) - HgDoubleDouble(betaPrev);
            S += delta;
            for (int k = 0; k < static_cast<int>(sr.inds.size()); ++k) {
                const int p = positionOf[sr.inds[k]] - 1;
                const double c = lambda * sr.vals[k];
                if (!posIntegral[p]) {
                    // coef starts at 0, so a continuous index gets its largest scaled coefficient
                    // so far, but never a negative one.
                    coef[p] = std::max(c, coef[p]);
                } else {
                    const double f = std::floor(c);
                    maxFrac[p] = std::max(c - f, maxFrac[p]);
                    // The coefficient is the delta-weighted sum of floors plus min(sumB, maxFrac).
                    // Take c = -0.3 with delta 0.25, then c = 0.4 with delta 0.5: sumA stays
                    // -0.25, sumB reaches 0.75 and maxFrac is 0.7, so coef goes from 0 to 0.45.
                    // Rows that do not list the index add nothing to sumB.
                    sumA[p] += delta * f;
                    sumB[p] += delta;
                    HgDoubleDouble total = sumA[p];
                    if (maxFrac[p] > static_cast<double>(sumB[p]))
                        total += sumB[p];
                    else
                        total += maxFrac[p];
                    coef[p] = static_cast<double>(total);
                }
            }
            // Each prefix of two or more rows is tested, and the loop stops at the first violated
            // one, while coef and S still belong to exactly these rows.
            if (q >= 1) {
                double activity = 0.0;
                for (int p = 0; p < numPos; ++p) activity += coef[p] * posValue[p];
                const double violation = static_cast<double>(S) - activity;
                // Multiplying by scale measures the violation in the units of the unscaled rows.
                if (violation * scale > 10 * feastol) violated = true;
            }
            betaPrev = beta;
        }
        if (!violated) return;

        // Turns sum coef x' >= S back into a <= row and undoes the scaling.
        double cutRhs = -scale * static_cast<double>(S);
        cutInds.assign(posIndex.begin(), posIndex.end());
        cutVals.resize(numPos);
        for (int p = 0; p < numPos; ++p) cutVals[p] = -scale * coef[p];
        int kept = numPos;
        // Going downwards, the entry moved into a hole from the end has already been checked.
        // Indices that occur only in rows after the violated prefix still have coefficient 0 and
        // drop out here.
        for (int p = numPos - 1; p >= 0; --p) {
            if (std::fabs(cutVals[p]) <= epsilon) {
                --kept;
                cutVals[p] = cutVals[kept];
                cutInds[p] = cutInds[kept];
            }
        }
        cutVals.resize(kept);
        cutInds.resize(kept);
        // The back transformation reads the substitutions the combination used.
        for (int p = 0; p < numPos; ++p)
            transLp.boundTypes[posIndex[p]] = static_cast<HgTransformedLp::BoundType>(posBoundType[p]);
        if (transLp.untransform(cutVals, cutInds, cutRhs)) cutGen.submitCut(cutInds, cutVals, cutRhs);
    };

    // Paths from every usable start row, with the start row's sign and, when
    // worthwhile, the other one.
    for (int i = 0; i < numLpRows; ++i) {
        if (rowType[i] == kUnusable) continue;
        double weights[2];
        // An equation has no tight side, so its dual decides which sign goes first; without one
        // dual per row, +1 does.
        if (rowType[i] == kTightUpper ||
            (rowType[i] == kEquation && (rowDual.size() != static_cast<size_t>(numLpRows) || rowDual[i] <= epsilon))) {
            weights[0] = 1.0;
            weights[1] = -1.0;
        } else {
            weights[0] = -1.0;
            weights[1] = 1.0;
        }
        bool tryOtherSign = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The second sign is tried only if the first attempt found a reason for it while its
            // path was just the start row.
            if (attempt == 1 && !tryOtherSign) break;
            lpAggregator.addRow(i, weights[attempt]);
            path[0] = i;
            pathLen = 1;
            tryOtherSign = false;
            numStored = 0;
            while (pathLen < kMaxPathLength) {
                lpAggregator.getAggregatedRow(inds, vals, false);
                bool substituted = false;
                PathCandidate candN, candP;
                for (std::size_t k = 0; k < inds.size(); ++k) {
                    const int j = inds[k];
                    const double v = vals[k];
                    if (j >= numLpCols || transLp.boundDist[j] == 0.0 || isIntegerColumn(j)) continue;
                    if (substitution[j].first != -1) {
                        // Cancels column j with its own equation, which brings in no other
                        // candidate column. The scan goes on, so one pass handles all
                        // substitutable columns.
                        lpAggregator.addRow(substitution[j].first, -v / substitution[j].second);
                        substituted = true;
                        continue;
                    }
                    // After a substitution the coefficients in vals are outdated, so no candidate
                    // is chosen; the loop fetches the new aggregation with pathLen unchanged.
                    if (substituted) continue;
                    const bool negative = v < 0;
                    const ColumnRange& same = negative ? negRange[j] : posRange[j];
                    const ColumnRange& other = negative ? posRange[j] : negRange[j];
                    const std::vector<RowEntry>& sameList = negative ? negRows : posRows;
                    const std::vector<RowEntry>& otherList = negative ? posRows : negRows;
                    // Negating the start row swaps the roles of the two lists, so the other sign
                    // is worthwhile only if the opposite list offers a row besides i.
                    if (pathLen == 1 && !tryOtherSign &&
                        (other.size() > 1 || (other.size() == 1 && otherList[other.start].row != i)))
                        tryOtherSign = true;
                    if (same.size() > 0 && rangeLeavesPath(same, sameList)) {
                        PathCandidate& cand = negative ? candN : candP;
                        const double dist = transLp.boundDist[j];
                        if (cand.col == -1 || dist > cand.dist) cand = PathCandidate{j, v, dist};
                    }
                }
                if (substituted) continue;

                double rhs = 0;
                const bool found1 = cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, false);
                lpAggregator.getAggregatedRow(inds, vals, true);
                // A start row that cannot be extended will have no partner to mix with and is not
                // stored. Later aggregations are stored even where the path ends.
                if (!(numStored == 0 && candN.col == -1 && candP.col == -1)) {
                    StoredRow& sr = stored[numStored++];
                    sr.inds.assign(inds.begin(), inds.end());
                    sr.vals.assign(vals.begin(), vals.end());
                }
                rhs = 0;
                const bool found2 = cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, false);
                // A cut in either sign ends the path, but the stored aggregations are still
                // combined below.
                if (found1 || found2) break;
                if (candN.col == -1 && candP.col == -1) break;

                int row = -1;
                double weight = 0;
                // At least one candidate exists here, so candN is valid whenever candP is missing.
                // Distances within feastol of each other favour the negative column.
                if (candP.col == -1 || (candN.col != -1 && candN.dist >= candP.dist - feastol)) {
                    if (!pickPathRow(candN, negRange[candN.col], negRows, row, weight)) {
                        if (candP.col == -1) break;
                        if (!pickPathRow(candP, posRange[candP.col], posRows, row, weight)) break;
                    }
                } else {
                    if (!pickPathRow(candP, posRange[candP.col], posRows, row, weight)) break;
                }
                path[pathLen++] = row;
                lpAggregator.addRow(row, weight);
            }
            if (numStored >= 2) combineStoredRows();
            // The next attempt or start row adds to the same aggregator, which must be empty by
            // then.
            lpAggregator.clear();
        }
    }
}
