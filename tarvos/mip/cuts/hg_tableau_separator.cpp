/*
 * Turns tableau rows of fractional integral basic variables into cuts for the pool. A run collects
 * the fractional basis positions, keeps as many as a budget shared by all runs permits, computes
 * their basis-inverse rows and ranks them by score. The surviving multipliers sit in one flat
 * array that the candidates index, so the solves with the basis are finished before the first row
 * is aggregated. An aggregated row goes to the cut generator as it is and then negated, and the
 * aggregator has to be empty before the next candidate adds its rows.
 */
#include "tarvos/mip/cuts/hg_tableau_separator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tarvos/base/hg_vector.h"
#include "tarvos/mip/cuts/hg_cut_access.h"
#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_lp_rows.h"
#include "tarvos/mip/cuts/hg_pdqsort.h"
#include "tarvos/mip/cuts/hg_tableau_density.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/domain/hg_cut_pool.h"

namespace {

// Apart from its use in the preselection, score stays at -1 until the basis-inverse row has passed
// its tests, so a candidate skipped on the way is erased together with the low scores.
struct TableauCandidate {
    double fractionality;
    double rowEpNorm2;
    double score;
    int basisPosition;
    int epStart;  // kept entries (LP row, multiplier) of the basis-inverse row:
    int epCount;  // epEntries[epStart .. epStart + epCount)
};

}  // namespace

HgTableauSeparator::HgTableauSeparator(HgMipSolver& mipsolver)
    : HgSeparator(mipsolver, "Tableau sepa"), mipsolver_(mipsolver) {}

void HgTableauSeparator::run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
                             HgCutPool& cutpool) {
    const HgMipSolverData& mipdata = *mipsolver_.mipdata_;
    HgLpSolver& lpsolver = lp.lpSolver();
    const EkkSimplex& ekk = lpsolver.simplexState();
    if (!ekk.status_.has_invert) return;
    const int numLpCols = lp.numCols();
    const int numLpRows = lp.numRows();
    // Pool cuts that are not LP rows.
    if (hg_cut_access::poolNumCuts(cutpool) - cutpool.getNumLpCuts() > mipsolver_.options->mip_pool_soft_limit)
        return;
    const double feastol = mipdata.feastol;
    const HgSolution& sol = lpsolver.getSolution();
    const std::vector<int>& basicIndex = ekk.basis_.basicIndex_;
    const std::vector<HgVarType>& integrality = mipsolver_.model->integrality_;
    // Basis and solution are indexed below without further checks, so their sizes must match the
    // LP's current dimensions.
    if (static_cast<int>(basicIndex.size()) != numLpRows || static_cast<int>(sol.col_value.size()) != numLpCols ||
        static_cast<int>(sol.row_value.size()) != numLpRows)
        return;

    HgCutGenerator cutGen(lp, cutpool);
    std::vector<TableauCandidate> candidates;
    candidates.reserve(numLpRows);
    for (int i = 0; i < numLpRows; ++i) {
        // A basic index below numLpCols is a column, any other is the slack of row b - numLpCols,
        // whose value is the row activity. With 10 columns, index 12 is the slack of row 2.
        const int b = basicIndex[i];
        double v;
        if (b < numLpCols) {
            if (integrality.empty() || integrality[b] == HgVarType::kContinuous) continue;
            v = sol.col_value[b];
        } else {
            const int r = b - numLpCols;
            if (!hgLpRowIntegral(lp, r)) continue;
            v = sol.row_value[r];
        }
        // Distance to the nearest integer: 2.3 and 2.7 both give 0.3. As f stays within [0, 0.5],
        // f * (1 - f) grows with f.
        const double f = std::fabs(v - static_cast<double>(hgRoundToInt64(v)));
        if (f < 1000 * feastol) continue;
        candidates.push_back(TableauCandidate{f, 0.0, -1.0, i, 0, 0});
    }
    if (candidates.empty()) return;

    // The budget grows with the calls and with the LP iterations spent outside heuristics: a call
    // count of 0 and 20000 such iterations allow 50 * 100 + 2000 = 7000 tries over all runs.
    const std::int64_t maxTries = 50 * (static_cast<std::int64_t>(numCalls) + 100) +
                                  (mipdata.lpIterations - mipdata.heuristicLpIterations) / 10;
    if (numTries >= maxTries) return;
    const int numIntegral = static_cast<int>(mipdata.integralColumns.size());
    // With 3000 integral columns and 500 rows, one run takes at most 200 + 50 = 250 candidates, or
    // what is left of the budget if that is less.
    const std::int64_t limit =
        std::min<std::int64_t>(maxTries - numTries, 200 + static_cast<std::int64_t>(0.1 * std::min(numIntegral, numLpRows)));

    if (static_cast<std::int64_t>(candidates.size()) > limit) {
        const bool useWeights = ekk.status_.has_dual_steepest_edge_weights &&
                                static_cast<int>(ekk.dual_edge_weight_.size()) >= numLpRows;
        for (TableauCandidate& c : candidates) {
            const double f = c.fractionality;
            c.score = useWeights ? f * (1 - f) / ekk.dual_edge_weight_[c.basisPosition] : f;
        }
        // Copied before numTries grows. Equal scores are ordered by a hash shifted by this running
        // total, so the choice among them can change from run to run.
        const std::int64_t tries = numTries;
        pdqsort(candidates.begin(), candidates.end(), [tries](const TableauCandidate& a, const TableauCandidate& b) {
            if (a.score != b.score) return a.score > b.score;
            return HgHashing::hash64(static_cast<std::uint64_t>(tries + a.basisPosition)) >
                   HgHashing::hash64(static_cast<std::uint64_t>(tries + b.basisPosition));
        });
        candidates.resize(static_cast<std::size_t>(limit));
        // The preselection scores must not survive: a candidate skipped in the next loop would
        // otherwise look as if it had passed.
        for (TableauCandidate& c : candidates) c.score = -1.0;
    }
    // Tries are charged here, whether or not a row leads to a cut.
    numTries += static_cast<std::int64_t>(candidates.size());

    // Largest absolute coefficient per LP row, filled on first use.
    std::vector<double> rowScale(numLpRows, -1.0);
    std::vector<std::pair<int, double>> epEntries;
    HVector rowEp;
    rowEp.setup(numLpRows);
    for (TableauCandidate& c : candidates) {
        if (lpsolver.getBasisInverseRowHVector(c.basisPosition, rowEp) != HgStatus::kOk) continue;
        // With a negative count the index list is not usable and is rebuilt from the dense array.
        if (rowEp.count < 0) {
            rowEp.count = 0;
            for (int r = 0; r < numLpRows; ++r)
                if (rowEp.array[r] != 0.0) rowEp.index[rowEp.count++] = r;
        }
        // A single multiplier only rescales one LP row, so there is nothing to aggregate.
        if (rowEp.count == 1) continue;
        c.epStart = static_cast<int>(epEntries.size());
        double norm2 = 0.0;
        double minEntry = kHgInf;
        double maxEntry = 0.0;
        for (int k = 0; k < rowEp.count; ++k) {
            const int r = rowEp.index[k];
            const double a = rowEp.array[r];
            if (a == 0.0) continue;
            if (rowScale[r] < 0) rowScale[r] = hgLpRowMaxAbsCoef(lp, r);
            // Scaling makes multipliers of differently scaled rows comparable: 0.01 on a row with
            // largest coefficient 300 counts as 3. The entry stored below is the unscaled one.
            const double scaled = std::fabs(a) * rowScale[r];
            if (scaled <= feastol) continue;
            norm2 += scaled * scaled;
            minEntry = std::min(minEntry, scaled);
            maxEntry = std::max(maxEntry, scaled);
            epEntries.emplace_back(r, a);
        }
        c.epCount = static_cast<int>(epEntries.size()) - c.epStart;
        c.rowEpNorm2 = norm2;
        if (c.epCount <= 1) continue;
        // minEntry exceeds feastol here, so the quotient is well defined.
        if (maxEntry / minEntry > 1e4) continue;
        const double f = c.fractionality;
        // With f = 0.5 and scaled multipliers 1 and 2 the score is 0.25 / 5 = 0.05.
        c.score = f * (1 - f) / norm2;
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [feastol](const TableauCandidate& c) { return c.score <= feastol; }),
                     candidates.end());
    pdqsort(candidates.begin(), candidates.end(),
            [](const TableauCandidate& a, const TableauCandidate& b) { return a.score > b.score; });

    const int cutsBefore = hg_cut_access::poolNumCuts(cutpool);
    double bestScore = -1.0;
    std::vector<int> inds;
    std::vector<double> vals;
    const HgDomain& globaldom = mipdata.domain;
    HgTableauDensityTest densityTest(numLpCols, numLpRows, mipsolver_.options->small_matrix_value,
                                     [&lp](int r, const int*& index, const double*& value, int& length) {
                                         hg_cut_access::lpRowEntries(lp, r, index, value, length);
                                     });
    // At most this many column entries beyond the slacks: 10 x entries <= n + 10000.
    const std::int64_t maxColumnEntries = (static_cast<std::int64_t>(numLpCols) + 10000) / 10;
    for (const TableauCandidate& c : candidates) {
        const int newCuts = hg_cut_access::poolNumCuts(cutpool) - cutsBefore;
        if (newCuts >= 1000) break;
        // While bestScore is -1 this test cannot fire, as the remaining scores are positive. With
        // bestScore 0.05 the loop ends at a score below 0.000125 while there are fewer than 50 new
        // cuts, and below 0.0005 after that; later candidates score no higher.
        if (bestScore * (newCuts < 50 ? 0.0025 : 0.01) > c.score) break;
        if (densityTest.tooDense(epEntries, c.epStart, c.epStart + c.epCount, maxColumnEntries)) continue;
        for (int k = c.epStart; k < c.epStart + c.epCount; ++k)
            lpAggregator.addRow(epEntries[k].first, epEntries[k].second);
        lpAggregator.getAggregatedRow(inds, vals, false);
        const int numEp = c.epCount;
        const int len = static_cast<int>(inds.size());
        // The exact form of the limit that densityTest checked before the aggregation. With 5000
        // columns, up to 1500 entries beyond the numEp slacks are accepted.
        if (10 * static_cast<std::int64_t>(len - numEp) > static_cast<std::int64_t>(numLpCols) + 10000) {
            lpAggregator.clear();
            continue;
        }
        if (len > numEp) {
            double maxAbs = 0.0;
            double minAbs = kHgInf;
            for (int k = 0; k < len; ++k) {
                if (inds[k] >= numLpCols) continue;
                const double a = std::fabs(vals[k]);
                maxAbs = std::max(maxAbs, a);
                minAbs = std::min(minAbs, a);
            }
            if (minAbs < kHgInf && maxAbs / minAbs > 1e6) {
                lpAggregator.clear();
                continue;
            }
        }
        // A slack stands for the activity of its row, so the aggregated row is an equation with
        // right-hand side 0.
        double rhs = 0;
        cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, false);
        if (globaldom.infeasible()) break;
        // Fetched again from the aggregator instead of negated in place, so the result does not
        // depend on what the first call left in inds and vals.
        lpAggregator.getAggregatedRow(inds, vals, true);
        rhs = 0;
        cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, false);
        if (globaldom.infeasible()) break;
        lpAggregator.clear();
        // Set once, by the first candidate that changes the pool's count. Because of the sort no
        // later candidate has a higher score.
        if (bestScore == -1.0 && hg_cut_access::poolNumCuts(cutpool) != cutsBefore) bestScore = c.score;
    }
    // The exits on infeasibility leave the loop with a row still in the aggregator.
    lpAggregator.clear();
}
