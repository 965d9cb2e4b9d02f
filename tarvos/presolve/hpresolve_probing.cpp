// Probing in MIP presolve: binary columns are tentatively fixed at 0 and at 1
// through the MIP working data (domain, clique table, implications), and
// what the two fixings prove becomes global reductions. Rows that a fixing
// makes redundant are recorded and strengthened afterwards by lifting.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

// Turns what the MIP working data learns from trial fixings into bound changes, fixings, row
// deletions and larger coefficients in presolve's model. Control enters at runProbing, which times
// probeBinaries; that method brings the model and the link's domain into step, ranks the binaries,
// probes them under several budgets and then copies the results back. While probing runs, a
// callback fills probingRowRecords, which liftingForProbing reads at the end if the model's rows
// and columns are still as they were probed. Probe counts and the probing budget are members and
// carry over between calls, whereas the row records are emptied before each return that follows
// probing. Infeasibility is asked for after each step that can prove it.
#define PROBING_CALL(call, text)                 \
    do {                                         \
        const Result r_ = logged((call), text);  \
        if (r_ != Result::kOk) return r_;        \
    } while (0)

namespace {

// Packs a literal into 32 bits: the column in the low 31, the value in the top bit. Column 5 at
// value 1 becomes 0x80000005, at value 0 plain 5. liftingForProbing unpacks keys with the same
// mask and shift, so the layouts must change together.
std::uint32_t literalKey(int col, int val) {
    return static_cast<std::uint32_t>(col) | (static_cast<std::uint32_t>(val != 0) << 31);
}

}  // namespace

// The clock is stopped here and not in probeBinaries, because that method returns from many places
// and each of them must end the timing. Without a MIP link there is nothing to probe and presolve
// goes on with kOk.
HPresolve::Result HPresolve::runProbing(HgPostsolveStack& ps) {
    if (!mipsolver || !mipsolver->link) return Result::kOk;
    HgPresolveMipLink& mip = *mipsolver->link;
    mip.probingClock(true);
    const Result result = probeBinaries(ps);
    mip.probingClock(false);
    return result;
}

// Works in a fixed order: compact the model, take over implied bounds, propagate, probe, then
// apply deletions, extensions, bounds and substitutions. Rows and columns are addressed by the
// same index in the model and in the link throughout, so the model must not be renumbered between
// prepareDomainPropagation and the last use of the link.
HPresolve::Result HPresolve::probeBinaries(HgPostsolveStack& ps) {
    HgPresolveMipLink& mip = *mipsolver->link;
    HgLp& lp = *model;
    probingStoppedEarly = false;
    if (numDeletedRows + numDeletedCols != 0) shrinkProblem(ps);
    {
        // Writes the current entries column-wise into the model's own matrix, with its dimensions,
        // before the link prepares propagation. The same arrays then go to okFromCSC; if that
        // reports false, the call ends as stopped before any probing.
        auto& A = lp.a_matrix_;
        toCSC(A.value_, A.index_, A.start_);
        A.format_ = MatrixFormat::kColwise;
        A.num_col_ = lp.num_col_;
        A.num_row_ = lp.num_row_;
        if (!okFromCSC(A.value_, A.index_, A.start_)) return Result::kStopped;
    }
    // Counts belong to column positions, so a changed number of columns makes them meaningless and
    // they start again at zero.
    if (static_cast<int>(probeCount.size()) != lp.num_col_) probeCount.assign(lp.num_col_, 0);
    const int nnz = numLiveNonzeros();
    // The limit is computed in 64 bits and capped before the cast to int. With 1000 nonzeros it is
    // 10 * 201000 = 2010000 entries.
    mip.setCliqueEntryLimit(static_cast<int>(std::min<long long>(10LL * (nnz + 200000LL), INT_MAX)));

    // bounds that the rows imply
    const double hugeBound = primalFeasTol / 1e-14;
    // An implied bound is taken over only if it is tighter than the column's own and no larger in
    // magnitude than hugeBound, which is 1e8 for a tolerance of 1e-6. Infinite implied bounds fail
    // the same magnitude test.
    for (int j = 0; j < lp.num_col_; ++j) {
        if (lp.col_lower_[j] >= impliedColLower[j] && impliedColUpper[j] >= lp.col_upper_[j]) continue;
        if (std::fabs(impliedColLower[j]) <= hugeBound && impliedColLower[j] > lp.col_lower_[j])
            setColLower(j, impliedColLower[j]);
        if (std::fabs(impliedColUpper[j]) <= hugeBound && impliedColUpper[j] < lp.col_upper_[j])
            setColUpper(j, impliedColUpper[j]);
    }

    const int numProbedAtStart = numProbed;
    // the domain starts from presolve's current bounds
    mip.prepareDomainPropagation();
    mip.propagate();
    if (mip.infeasible()) return Result::kPrimalInfeasible;
    // The first call takes cliques from all rows before it probes. Later calls skip that and
    // extract only from set-packing rows, after probing.
    const bool firstCall = !mip.cliquesExtracted();
    if (firstCall) {
        mip.cliquesExtracted() = true;
        mip.extractCliques(true);
        if (mip.infeasible()) return Result::kPrimalInfeasible;
        if (mipsolver->upper_limit != kHgInf) {
            // The offset is a constant outside the column costs, so it is taken off the limit
            // before the limit is compared with the cost terms alone.
            mip.extractCliquesFromObjective(mipsolver->upper_limit - lp.offset_);
            if (mip.infeasible()) return Result::kPrimalInfeasible;
        }
        mip.propagate();
        if (mip.infeasible()) return Result::kPrimalInfeasible;
    }
    mip.removeFixedColumns();
    if (mip.infeasible()) return Result::kPrimalInfeasible;

    // Reads the link's domain and not the model's bounds, so a column that an earlier probe fixed
    // stops counting as binary at once.
    auto isBinary = [&](int j) {
        return lp.integrality_[j] != HgVarType::kContinuous && mip.colLower()[j] == 0.0 && mip.colUpper()[j] == 1.0;
    };
    // columns with many implications on both sides first
    std::vector<std::tuple<std::int64_t, int, int, int>> list;
    // A clique table already at its limit leaves the list empty, which skips the whole probing
    // block below, including the copying back of bounds.
    if (mip.cliqueEntries() < mip.cliqueEntryLimit()) {
        HgRandomGenerator rng(static_cast<std::uint32_t>(options->random_seed));
        for (int j = 0; j < lp.num_col_; ++j) {
            if (colRemoved[j] || !isBinary(j)) continue;
            // Scores are negative so that an ascending sort puts the most promising column first.
            // With 10 and 20 implications and one earlier probe, the score is -200 / 2 = -100 and
            // the second key is -30. The product favours columns with implications at both values,
            // and the division by past probes lets other columns have their turn. Remaining ties
            // go to a seeded random draw, then to the column index, so a given seed gives the same
            // order.
            const std::int64_t u = mip.literalImplicationCount(j, 1), d = mip.literalImplicationCount(j, 0);
            const std::int64_t score = -std::min<std::int64_t>(5000, u * d) / (1 + probeCount[j]);
            const int term = -static_cast<int>(std::min<std::int64_t>(100, u + d));
            list.emplace_back(score, term, rng.drawInt(INT_MAX), j);
        }
        std::sort(list.begin(), list.end());
    }
    int liftedNonzeros = 0;
    if (!list.empty()) {
        std::size_t changedPos = 0;
        // changedPos survives between calls, so each entry of the link's change list is looked at
        // once, however often this runs.
        auto countFixedChanged = [&]() {
            const std::vector<int>& changed = mip.changedColumns();
            for (; changedPos < changed.size(); ++changedPos) {
                const int j = changed[changedPos];
                if (mip.colLower()[j] == mip.colUpper()[j]) ++probingRemovedCols;
            }
        };
        countFixedChanged();
        const int cliquesAtStart = mip.numCliques();
        const std::int64_t implicationsAtStart = mip.numImplications();
        const int removedColsAtStart = probingRemovedCols;
        int removedCount = mip.numImplicationSubstitutions() + mip.numCliqueSubstitutions();
        int failCount = 0;
        // An absolute level of the clique table's query counter, not an amount: it starts from the
        // current count. Successful probes raise it and failures lower it.
        std::int64_t splayBudget =
            mip.cliqueQueries() + std::max<std::int64_t>(mip.isSubMip() ? 0 : 100000, 10LL * nnz);

        // lifting records, collected while probing
        int numRecords = 0;
        int recordLimit = 0;
        bool callbackInstalled = false;
        if (mipsolver->options && mipsolver->options->mip_lifting_for_probing != -1) {
            int active = 0, continuous = 0;
            for (int j = 0; j < lp.num_col_; ++j) {
                if (colRemoved[j]) continue;
                ++active;
                continuous += lp.integrality_[j] == HgVarType::kContinuous;
            }
            // Records are collected only when at least 2 percent of the remaining columns are
            // continuous, for example 20 of 1000.
            if (active == 0 || 100 * continuous >= 2 * active) {
                recordLimit = std::max(100000, 10 * lp.num_row_);
                // The callback holds a reference to the local numRecords, so it has to be removed
                // from the link before this block is left, on the infeasible return as well.
                mip.setLiftingCallback([this, &numRecords](int row, int col, int val, double delta) {
                    ++numRecords;
                    probingRowRecords[row].emplace(literalKey(col, val), delta);
                });
                callbackInstalled = true;
            }
        }

        const long long growthLimit = std::max<long long>(1000000, 2LL * nnz);
        for (const auto& entry : list) {
            const int c = std::get<3>(entry);
            // The list was built before probing began, and earlier probes may since have
            // substituted or fixed this column.
            if (mip.cliqueSubstituted(c) || !isBinary(c)) continue;
            // Enough reductions make it worthwhile to leave probing: more than 1000, or 5 percent
            // of rows plus columns if that is larger (1500 for 30000). Only this exit sets
            // probingStoppedEarly; the budget exits below leave it false.
            probingStoppedEarly = removedCount > std::max(1000, (lp.num_row_ + lp.num_col_) / 20);
            if (probingStoppedEarly) break;
            if (mip.cliqueEntries() >= mip.cliqueEntryLimit()) break;
            if (mip.numCliques() - cliquesAtStart > growthLimit) break;
            if (mip.numImplications() - implicationsAtStart > growthLimit) break;
            if (mip.cliqueQueries() > splayBudget) break;
            if (probingBudget - numProbed < 0) break;
            const int cliquesBefore = mip.numCliques();
            int boundChanges = 0;
            // A column for which the link reports false costs no budget and is not counted as
            // probed.
            if (!mip.probeColumn(c, boundChanges)) continue;
            probingBudget += boundChanges;
            const int newCliques = std::max(0, mip.numCliques() - cliquesBefore);
            countFixedChanged();
            const int newRemoved = probingRemovedCols - removedColsAtStart + mip.numImplicationSubstitutions() +
                                   mip.numCliqueSubstitutions();
            if (newRemoved > removedCount) {
                probingBudget += removedCount;
                if (!mip.isSubMip()) splayBudget += 100LL * (newRemoved + removedColsAtStart) + 1000LL * newCliques;
                removedCount = newRemoved;
                failCount = 0;
            } else if (!mip.isSubMip() && newCliques > 0) {
                splayBudget += 1000LL * newCliques;
                failCount = 0;
            } else {
                // The penalty grows with each failure in a row: 0, 100, 200 and so on, so ten of
                // them take 4500 queries off the budget. A success resets the count.
                splayBudget -= 100LL * failCount;
                ++failCount;
            }
            ++numProbed;
            if (probeCount[c] < 65535) ++probeCount[c];
            // Reaching the limit ends only the recording. Probing goes on, and the records
            // gathered so far remain usable.
            if (callbackInstalled && numRecords >= recordLimit) {
                mip.setLiftingCallback(nullptr);
                callbackInstalled = false;
            }
            if (mip.infeasible()) {
                mip.setLiftingCallback(nullptr);
                probingRowRecords.clear();
                return Result::kPrimalInfeasible;
            }
        }
        mip.setLiftingCallback(nullptr);

        mip.removeFixedColumns();
        if (mip.infeasible()) {
            probingRowRecords.clear();
            return Result::kPrimalInfeasible;
        }
        if (!firstCall) mip.extractCliques(false);
        if (mip.infeasible()) {
            probingRowRecords.clear();
            return Result::kPrimalInfeasible;
        }
        mip.mergeCliques();
        if (mip.infeasible()) {
            probingRowRecords.clear();
            return Result::kPrimalInfeasible;
        }

        // rows whose clique is covered by another row's, and literals that
        // merging added to set-packing rows
        std::vector<int> deletedRows;
        std::vector<std::pair<int, std::pair<int, int>>> extensions;
        mip.takeCliqueRowChanges(deletedRows, extensions);
        // Tests the row as it stands now, since the clique table's lists describe rows as they
        // were when their cliques were extracted. An empty row does not qualify, nor does an
        // equation with side 1.
        auto isPackingRow = [&](int row) {
            if (lp.row_upper_[row] != 1.0 || lp.row_lower_[row] == 1.0) return false;
            bool packing = rowLength[row] > 0;
            forEachRowEntry(row, [&](int j, double v) {
                if (v != 1.0 || lp.integrality_[j] == HgVarType::kContinuous || lp.col_lower_[j] < 0.0 ||
                    lp.col_upper_[j] > 1.0)
                    packing = false;
            });
            return packing;
        };
        for (int row : deletedRows) {
            if (row < 0 || row >= lp.num_row_ || rowRemoved[row] || !isPackingRow(row)) continue;
            // The postsolve entry is pushed while the row still exists, then the row is deleted.
            ps.pushRedundantRow(row);
            deleteRow(row);
        }
        for (const auto& ext : extensions) {
            const int row = ext.first, col = ext.second.first, val = ext.second.second;
            if (row < 0 || row >= lp.num_row_ || rowRemoved[row] || col < 0 || col >= lp.num_col_ || colRemoved[col])
                continue;
            if (!isPackingRow(row) || locateEntry(row, col) != -1) continue;
            if (val == 1) {
                addToEntry(row, col, 1.0);
            } else {
                // A literal at value 0 stands for 1 - x. Adding it to sum <= 1 gives sum + 1 - x
                // <= 1, that is sum - x <= 0, hence the entry -1 and the sides moved by -1. The
                // row then fails isPackingRow, so further extensions of it are skipped.
                shiftRowSides(row, -1.0);
                addToEntry(row, col, -1.0);
            }
            ++liftedNonzeros;
        }

        // what probing fixed and tightened
        for (int j = 0; j < lp.num_col_; ++j) {
            if (colRemoved[j]) continue;
            if (mip.colLower()[j] > lp.col_lower_[j]) setColLower(j, mip.colLower()[j]);
            if (lp.col_upper_[j] > mip.colUpper()[j]) setColUpper(j, mip.colUpper()[j]);
            // Both the domain and the model must agree that the column is fixed: the setters above
            // may already have changed or removed it, and the value recorded for postsolve is the
            // model's.
            if (mip.colLower()[j] == mip.colUpper()[j] && lp.col_lower_[j] == lp.col_upper_[j]) {
                ps.pushFixedCol(j, lp.col_lower_[j], 0.0, HgBasisStatus::kNonbasic, {});
                deleteFixedCol(j);
            }
            if (checkLimits(ps) == Result::kStopped) {
                probingRowRecords.clear();
                return Result::kStopped;
            }
        }
        mip.takeSubstitutions(*mipsolver);
        PROBING_CALL(applyConflictGraphSubstitutions(ps), "applyConflictGraphSubstitutions(postsolve_stack)");
        hgDevLog(options->log_options, HgLogType::kInfo,
                 "%d probing evaluations: %d deleted rows, %d deleted columns, %d lifted nonzeros\n",
                 numProbed - numProbedAtStart, numDeletedRows, numDeletedCols, liftedNonzeros);
        if (mipsolver->options && mipsolver->options->mip_lifting_for_probing != -1) {
            // A record's delta was measured on the row as it was during probing. Once rows or
            // columns are gone or merging has added entries, the records may no longer fit, so
            // lifting is left out.
            if (numDeletedRows == 0 && numDeletedCols == 0 && liftedNonzeros == 0) {
                const Result r = logged(liftingForProbing(ps), "liftingForProbing(postsolve_stack)");
                if (r != Result::kOk) {
                    probingRowRecords.clear();
                    return r;
                }
            }
        }
        probingRowRecords.clear();
    }
    return checkLimits(ps);
}

// Picks for each recorded row one set of literals to lift, either a single literal or a clique,
// then ranks the rows and applies the sets until the budget for new nonzeros is used up. Slots are
// looked up only for scoring; the changes themselves go by row and column, so entries added on the
// way cannot invalidate them.
HPresolve::Result HPresolve::liftingForProbing(HgPostsolveStack& /*ps*/) {
    HgLp& lp = *model;
    HgPresolveMipLink* mip = mipsolver ? mipsolver->link : nullptr;
    const int liftingOption = mipsolver && mipsolver->options ? mipsolver->options->mip_lifting_for_probing : -1;
    struct Change {
        double delta;
        int slot;
    };
    // The lift chosen for one row: its literals with their deltas, how many of them need a new
    // nonzero, and the summed weight used for ranking.
    struct Candidate {
        int numNew = 0;
        double score = 0;
        std::vector<std::pair<std::uint32_t, double>> entries;
        int row = -1;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(probingRowRecords.size());
    double bestScore = -kHgInf;
    const int removedRows = 0;  // no row is removed here (see below)
    int modifiedRows = 0, newNonzeros = 0, modifiedNonzeros = 0;
    // rows in index order, so that the result does not depend on the map
    std::vector<int> rows;
    rows.reserve(probingRowRecords.size());
    for (const auto& kv : probingRowRecords) rows.push_back(kv.first);
    std::sort(rows.begin(), rows.end());
    // Moves the value bit from the top to the bottom, so both literals of a column sort next to
    // each other: column 5 gives 10 for value 0 and 11 for value 1.
    auto keyOrder = [](std::uint32_t key) {
        return (static_cast<std::uint64_t>(key & 0x7fffffffu) << 1) | (key >> 31);
    };
    for (int r : rows) {
        if (r < 0 || r >= lp.num_row_ || rowRemoved[r]) continue;
        const auto& records = probingRowRecords[r];
        const bool rowTooLong = rowLength[r] > std::max(1000, (lp.num_col_ - numDeletedCols) / 20);
        // A record says that the row, with every other row, holds strictly
        // once the column is fixed at its value. The propagation behind it may
        // have used this very row (a bound that the row rounds to an integer
        // makes the row itself strict), so records for both values of one
        // column do not show that the other rows imply it: such a row is kept
        // and lifted like any other, which stays valid for each record alone.
        std::map<std::uint64_t, std::pair<std::uint32_t, Change>> ordered;
        for (const auto& rec : records) {
            const int c = static_cast<int>(rec.first & 0x7fffffffu);
            if (c < 0 || c >= lp.num_col_) continue;
            const int slot = colRemoved[c] ? -1 : locateEntry(r, c);
            // With an option of 0 only existing entries may change; a positive option also allows
            // new nonzeros. A row longer than rowTooLong permits loses all its records here and
            // drops out below.
            if (rowTooLong || (liftingOption <= 0 && slot == -1) || colRemoved[c]) continue;
            if (mip && mip->colLower()[c] == mip->colUpper()[c]) continue;
            if (lp.col_lower_[c] == lp.col_upper_[c]) continue;
            ordered.emplace(keyOrder(rec.first), std::make_pair(rec.first, Change{rec.second, slot}));
        }
        if (ordered.empty()) continue;
        auto weight = [&](const Change& ch) {
            const double a = ch.slot == -1 ? 0.0 : entryValue[ch.slot];
            return std::fabs(ch.delta - a);
        };
        Candidate cand;
        cand.row = r;
        {
            // The heaviest single literal is the fallback. Weights are never negative, so starting
            // from -1 guarantees a choice, and on equal weights the first in key order stays.
            const std::pair<std::uint32_t, Change>* best = nullptr;
            double bestWeight = -1;
            for (const auto& kv : ordered) {
                const double w = weight(kv.second.second);
                if (w > bestWeight) {
                    bestWeight = w;
                    best = &kv.second;
                }
            }
            cand.entries.push_back({best->first, best->second.delta});
            cand.numNew = best->second.slot == -1 ? 1 : 0;
            cand.score = bestWeight;
        }
        // Each record is valid only by itself. Within a clique at most one literal can be true, so
        // at most one of the lifts acts at any point and their sum remains valid. Literals that
        // could be true together must not be combined this way.
        if (ordered.size() >= 2 && mip) {
            std::vector<std::pair<int, int>> literals;
            std::vector<const std::pair<std::uint32_t, Change>*> byPos;
            for (const auto& kv : ordered) {
                literals.push_back({static_cast<int>(kv.second.first & 0x7fffffffu),
                                    static_cast<int>(kv.second.first >> 31)});
                byPos.push_back(&kv.second);
            }
            for (const std::vector<int>& clique : mip->findCliquesAmongLiterals(literals, primalFeasTol)) {
                HgDoubleDouble score;
                int numNew = 0;
                for (int pos : clique) {
                    score += weight(byPos[pos]->second);
                    numNew += byPos[pos]->second.slot == -1;
                }
                if (score.value() > cand.score) {
                    cand.entries.clear();
                    for (int pos : clique) cand.entries.push_back({byPos[pos]->first, byPos[pos]->second.delta});
                    cand.numNew = numNew;
                    cand.score = score.value();
                }
            }
        }
        bestScore = std::max(bestScore, cand.score);
        candidates.push_back(std::move(cand));
    }
    // Half of the key is the share of entries that need no new nonzero, half the score relative to
    // the best row. Four entries with one new, and score 6 against a best of 8, give 0.375 + 0.375
    // = 0.75. The test on bestScore avoids dividing by zero.
    auto key = [&](const Candidate& c) {
        const double n = static_cast<double>(c.entries.size());
        return 0.5 * (n - c.numNew) / n + (bestScore > 0 ? 0.5 * c.score / bestScore : 0.0);
    };
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        const double ka = key(a), kb = key(b);
        if (ka != kb) return ka > kb;
        // Each row has at most one candidate, so the row index settles every tie and the order is
        // reproducible.
        return a.row < b.row;
    });
    const int budget = std::max(10 * static_cast<int>(candidates.size()), numLiveNonzeros() / 100);
    int added = 0;
    for (const Candidate& c : candidates) {
        // Stops at the first candidate that does not fit, even if a lower-ranked one with fewer
        // new nonzeros still would.
        if (added + c.numNew > budget) break;
        added += c.numNew;
        newNonzeros += c.numNew;
        modifiedNonzeros += static_cast<int>(c.entries.size()) - c.numNew;
        HgDoubleDouble shift;
        for (const auto& e : c.entries) {
            const int col = static_cast<int>(e.first & 0x7fffffffu);
            addToEntry(c.row, col, e.second);
            // For value 0 the lift must vanish at x = 1, so the side moves together with the
            // entry. With delta -2 and an upper side of 5, the row becomes row - 2x <= 3: still
            // row <= 5 at x = 1, but row <= 3 at x = 0. The moves are summed in double-double and
            // applied once per row.
            if ((e.first >> 31) == 0) shift += e.second;
        }
        shiftRowSides(c.row, shift.value());
        ++modifiedRows;
    }
    hgDevLog(options->log_options, HgLogType::kInfo,
             "Lifting for probing removed %d and modified %d row(s), added %d new and modified %d existing "
             "nonzero(s)\n",
             removedRows, modifiedRows, newNonzeros, modifiedNonzeros);
    return Result::kOk;
}

}  // namespace presolve
