/*
 * Stores cutting planes of the form row <= rhs, rejects near-parallel repeats, picks violated ones
 * for the LP and walks the cuts of a column when its bound changes. A new cut is sorted, hashed,
 * checked for duplicates, placed in the arena and announced to the propagators. From then on its
 * age decides its fate: 0 and up while it waits in the pool, -1 while it is in the LP or once it
 * is deleted. The age array, the age histogram, the age-ordered set of propagated cuts and the LP
 * counter describe the same state, so each method that changes an age updates those that apply.
 */
#include "tarvos/mip/domain/hg_cut_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// hashing

namespace HgHashing {

// Both halves of x are offset by constants before multiplying, so a zero half does not wipe out
// the other. The arithmetic wraps modulo 2^64, and only the upper half of the first product is
// mixed in.
std::uint64_t hash64(std::uint64_t x) {
    const std::uint64_t lo = x & 0xffffffffull, hi = x >> 32;
    return (((lo - 0x37b682d5bff26aafull) * (hi - 0x7f3769c41c1b3d0dull)) >> 32) ^
           ((lo + 0x042d8680e260ae5bull) * (hi + 0x8a183895eeac1536ull));
}

std::uint64_t hashWords(const std::uint32_t* words, int count) {
    // Chunks of 64 words (256 bytes); each pair of words (one 8-byte word,
    // the last one zero-padded) gives a product with its own constants.
    std::uint64_t h = 0;
    int chunk = 0;
    for (int start = 0; start < count; start += 64, ++chunk) {
        const int n = std::min(64, count - start);
        std::uint64_t A = 0, B = 0;
        const int npairs = (n + 1) / 2;
        for (int p = 0; p < npairs; ++p) {
            const std::uint64_t lo = words[start + 2 * p];
            // With an odd number of words the last pair has no second word, and zero stands in for
            // it.
            const std::uint64_t hi = 2 * p + 1 < n ? words[start + 2 * p + 1] : 0;
            const std::uint64_t prod =
                (lo + hg_detail::kHashConstants[(2 * p) & 63]) * (hi + hg_detail::kHashConstants[(2 * p + 1) & 63]);
            // The last pair of a chunk goes into B and all earlier ones into A, so a chunk of one
            // or two words leaves A at zero.
            if (p == npairs - 1) B += prod;
            else A += prod;
        }
        const std::uint64_t val = ((A >> 3) ^ (B >> 32)) & kM61;
        // Only a full chunk multiplies the running hash, which makes the order of full chunks
        // count; a shorter final chunk is just added. The | 1 keeps the multiplier from being
        // zero.
        if (n == 64 && h != 0) h = multModM61(h, (hg_detail::kHashConstants[chunk & 63] & kM61) | 1);
        h += val;
        // The masked val is at most kM61, so with h below kM61 before the addition a single
        // subtraction brings it back into range.
        if (h >= kM61) h -= kM61;
    }
    // Multiplying by an odd constant is reversible modulo 2^64, so this spreads the bits without
    // adding collisions.
    return h * 0x9e3779b97f4a7c15ull;
}

}  // namespace HgHashing

// nnz is the total over all rows, including those already in the set. Existing rows keep their
// contents; only new rows get the infinite lower bound, and the callers fill in the rest.
void allocateRows(HgCutSet& cutset, int nnz) {
    const std::size_t n = cutset.cutindices.size();
    cutset.lower_.resize(n, -kInf);
    cutset.upper_.resize(n);
    cutset.ARstart.resize(n + 1);
    cutset.ARindex.resize(nnz);
    cutset.ARvalue.resize(nnz);
}

// ---------------------------------------------------------------------------
// storage

void CutRowStorage::linkEntry(int pos) {
    // The entry becomes the head of its column's list, so walks meet the newest cuts first. The
    // sign of the value selects the list, here and in unlinkEntry, so the value must not change
    // sign while the entry is linked.
    const int c = entryColumns[pos];
    if (entryValues[pos] > 0) {
        prevPositive[pos] = -1;
        nextPositive[pos] = positiveHead[c];
        if (positiveHead[c] != -1) prevPositive[positiveHead[c]] = pos;
        positiveHead[c] = pos;
    } else {
        prevNegative[pos] = -1;
        nextNegative[pos] = negativeHead[c];
        if (negativeHead[c] != -1) prevNegative[negativeHead[c]] = pos;
        negativeHead[c] = pos;
    }
}

void CutRowStorage::unlinkEntry(int pos) {
    const int c = entryColumns[pos];
    if (entryValues[pos] > 0) {
        const int n = nextPositive[pos], q = prevPositive[pos];
        if (n != -1) prevPositive[n] = q;
        // No predecessor means that the entry is the head, and the head then moves on to the next
        // entry.
        if (q == -1) positiveHead[c] = n;
        else nextPositive[q] = n;
    } else {
        const int n = nextNegative[pos], q = prevNegative[pos];
        if (n != -1) prevNegative[n] = q;
        if (q == -1) negativeHead[c] = n;
        else nextNegative[q] = n;
    }
}

HgCutPool::HgCutPool(int ncols, int agelimit, int softlimit) { reset(ncols, agelimit, softlimit); }

HgCutPool::~HgCutPool() {
    // Clearing the back pointer keeps a propagator that outlives the pool from holding a dangling
    // one.
    for (HgDomain::CutPoolPropagator* p : propagationDomains) p->cutpool = nullptr;
}

void HgCutPool::reset(int ncols, int agelimit, int softlimit) {
    rows = CutRowStorage();
    rows.positiveHead.assign(ncols, -1);
    rows.negativeHead.assign(ncols, -1);
    cutRhs.clear();
    cutAge.clear();
    cutInverseNorm.clear();
    cutMaxAbsCoef.clear();
    cutIntegral.clear();
    duplicateIndex.clear();
    propagatedByAge.clear();
    bestObservedScore = 0;
    minScoreFactor = 0.9;
    minPropagatedRowLength = 0.1 * ncols;
    // Ages are stored in 16 bits; the cap of 32000 leaves room for the increment in an ageing
    // pass.
    ageLimit = std::max(0, std::min(agelimit, 32000));
    softLimit = softlimit;
    numLpCuts = 0;
    propagatedNonzeros = 0;
    numPropagated = 0;
    // Ages 0 to ageLimit, and at least age 1: a cut that leaves the LP
    // starts at age 1 whatever the limit (an age limit of 0 would otherwise
    // count it outside the array).
    ageDistribution.assign(std::max(ageLimit + 1, 2), 0);
    sortBuffer.clear();
    // Row numbers start again at 0, so what the propagators hold per cut would otherwise be
    // applied to unrelated new cuts.
    for (HgDomain::CutPoolPropagator* p : propagationDomains) {
        p->activitycuts_.clear();
        p->activitycutsinf_.clear();
        p->propagatecutflags_.clear();
        p->propagatecutinds_.clear();
        p->capacityThreshold_.clear();
    }
}

void HgCutPool::removePropagationDomain(HgDomain::CutPoolPropagator* p) {
    for (std::size_t i = propagationDomains.size(); i-- > 0;)
        if (propagationDomains[i] == p) {
            propagationDomains.erase(propagationDomains.begin() + static_cast<long>(i));
            return;
        }
}

int HgCutPool::insertMatrixRow(const int* inds, const double* vals, int len, bool linkColumns) {
    int start;
    // Free ranges are ordered by length, then start, and -1 lies below any start, so this finds
    // the shortest range that fits, the lowest start first. For len = 4 with free ranges (3, 0)
    // and (6, 20) it takes 20 to 23 and gives back (2, 24).
    auto it = rows.freeRanges.lower_bound(std::make_pair(len, -1));
    if (it == rows.freeRanges.end()) {
        start = static_cast<int>(rows.entryColumns.size());
        const std::size_t n = rows.entryColumns.size() + static_cast<std::size_t>(len);
        rows.entryColumns.resize(n, 0);
        rows.entryValues.resize(n, 0.0);
        rows.entryRows.resize(n, 0);
        rows.nextPositive.resize(n, -1);
        rows.prevPositive.resize(n, -1);
        rows.nextNegative.resize(n, -1);
        rows.prevNegative.resize(n, -1);
    } else {
        const int length = it->first;
        start = it->second;
        rows.freeRanges.erase(it);
        if (length > len) rows.freeRanges.emplace(length - len, start + len);
    }
    int row;
    if (rows.freeRows.empty()) {
        row = static_cast<int>(rows.rowRanges.size());
        rows.rowRanges.emplace_back(start, start + len);
        rows.rowLinked.push_back(linkColumns ? 1 : 0);
    } else {
        // Reusing a row number keeps the per-row arrays short, but it also means that a number
        // remembered from before a deletion may now name another cut.
        row = rows.freeRows.back();
        rows.freeRows.pop_back();
        rows.rowRanges[row] = {start, start + len};
        rows.rowLinked[row] = linkColumns ? 1 : 0;
    }
    for (int k = 0; k < len; ++k) {
        rows.entryColumns[start + k] = inds[k];
        rows.entryValues[start + k] = vals[k];
        rows.entryRows[start + k] = row;
    }
    // Linking reads the column and value of each entry, so it has to follow the copy above.
    if (linkColumns)
        for (int p = start; p < start + len; ++p) rows.linkEntry(p);
    return row;
}

void HgCutPool::deleteMatrixRow(int row) {
    const int start = rows.rowRanges[row].first, end = rows.rowRanges[row].second;
    // Entries must leave the column lists before the range is given back, or a later cut written
    // there would be reached through the old links.
    if (rows.rowLinked[row])
        for (int p = start; p < end; ++p) rows.unlinkEntry(p);
    rows.freeRows.push_back(row);
    rows.freeRanges.emplace(end - start, start);
    rows.rowRanges[row] = {-1, -1};
}

// ---------------------------------------------------------------------------
// cuts

std::uint64_t HgCutPool::hashCut(const int* inds, const double* vals, double maxabscoef, int len) const {
    // Hashes the columns and the scaled coefficients separately. Dividing by the largest magnitude
    // makes 2x + 4y and x + 2y hash alike. Word order counts, so the columns must be sorted, and
    // maxabscoef must be positive.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(len));
    for (int k = 0; k < len; ++k) words[k] = static_cast<std::uint32_t>(inds[k]);
    const std::uint64_t h1 = HgHashing::hashWords(words.data(), len);
    const double scale = 1.0 / maxabscoef;
    for (int k = 0; k < len; ++k) {
        int e;
        // Each coefficient is reduced to its exponent and the leading 15 bits of its mantissa. The
        // largest coefficient, if positive, scales to 1 and then to about 0.618, which has
        // exponent 0 and gives the word 20251.
        const double m = std::frexp(scale * vals[k] * 0.6180339887498948, &e);
        const std::uint32_t hi = static_cast<std::uint32_t>(static_cast<std::uint16_t>(e)) << 16;
        const std::uint32_t lo = static_cast<std::uint16_t>(static_cast<std::int32_t>(m * 32768.0));
        words[k] = hi | lo;
    }
    const std::uint64_t h2 = HgHashing::hashWords(words.data(), len);
    return h1 ^ (h2 >> 32);
}

bool HgCutPool::isDuplicateCut(std::uint64_t hash, double inverseNorm, const int* inds, const double* vals,
                               int len) const {
    auto range = duplicateIndex.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const int r = it->second;
        // ageCuts deletes rows without removing their index entries, so an entry can name a
        // deleted row or one reused by another cut. The row's present contents are therefore
        // compared, not just the hash.
        if (r >= getNumRows() || isDeleted(r) || rowLength(r) != len) continue;
        const int* rinds = rowColumns(r);
        if (!std::equal(rinds, rinds + len, inds)) continue;
        const double* rvals = rowValues(r);
        double dot = 0;
        for (int k = 0; k < len; ++k) dot += rvals[k] * vals[k];
        // This is the cosine of the angle between the two rows, which is 1 for positive multiples
        // of each other. The right-hand side takes no part in the test.
        if (dot * cutInverseNorm[r] * inverseNorm >= 0.999999) return true;
    }
    return false;
}

// Lowers the age limit for one pass, class by class, until the cuts outside the LP would fit the
// soft limit or floorLimit is reached. With limit 30, soft limit 100, 120 such cuts and 25 of them
// at age 30, the result is 29. Nothing is deleted here.
int HgCutPool::effectiveLimit(int floorLimit) const {
    int L = ageLimit;
    if (L > floorLimit) {
        int c = getNumRows() - static_cast<int>(rows.freeRows.size()) - numLpCuts;
        while (c > softLimit && L > floorLimit) {
            c -= ageDistribution[L];
            --L;
        }
    }
    return L;
}

// The caller must already have taken the row out of ageDistribution and, if it is linked, out of
// propagatedByAge; this method handles neither.
void HgCutPool::deleteCut(int row, bool eraseDuplicateEntry) {
    for (HgDomain::CutPoolPropagator* p : propagationDomains) p->markCutDeleted(row);
    if (rows.rowLinked[row]) {
        --numPropagated;
        propagatedNonzeros -= rowLength(row);
    }
    if (eraseDuplicateEntry) {
        // The hash is not stored, so it is computed again from the row, which must happen before
        // deleteMatrixRow clears its range.
        const std::uint64_t h = hashCut(rowColumns(row), rowValues(row), cutMaxAbsCoef[row], rowLength(row));
        auto range = duplicateIndex.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == row) {
                duplicateIndex.erase(it);
                break;
            }
    }
    deleteMatrixRow(row);
    cutAge[row] = -1;
    // collectAllCuts still exports deleted rows, and the infinite right-hand side makes them rows
    // without any restriction.
    cutRhs[row] = kInf;
}

// Returns the row of the new cut, or -1 when it is empty, has a norm that is not finite, or
// repeats a stored one. The caller's inds and vals come back sorted by column.
int HgCutPool::addCut(HgMipSolver& mipsolver, int* inds, double* vals, int len, double rhs, bool integral,
                      bool propagate, bool extractCliques, bool isConflict) {
    sortBuffer.resize(static_cast<std::size_t>(std::max(len, 0)));
    double normSqr = 0, maxAbs = 0;
    for (int k = 0; k < len; ++k) {
        sortBuffer[k] = {inds[k], vals[k]};
        normSqr += vals[k] * vals[k];
        maxAbs = std::max(maxAbs, std::fabs(vals[k]));
    }
    // Sorted columns are what the hash, the comparison in isDuplicateCut and the merge in
    // selectViolatedCuts rely on.
    std::sort(sortBuffer.begin(), sortBuffer.end(),
              [](const std::pair<int, double>& a, const std::pair<int, double>& b) { return a.first < b.first; });
    for (int k = 0; k < len; ++k) {
        inds[k] = sortBuffer[k].first;
        vals[k] = sortBuffer[k].second;
    }
    // an empty (or all-zero) row says nothing about the columns
    if (len <= 0 || !(maxAbs > 0) || !std::isfinite(normSqr)) return -1;
    const std::uint64_t h = hashCut(inds, vals, maxAbs, len);
    const double inverseNorm = 1.0 / std::sqrt(normSqr);
    if (isDuplicateCut(h, inverseNorm, inds, vals, len)) return -1;

    const HgLp& model = *mipsolver.model;
    const double modelNnz = model.a_matrix_.start_.empty() ? 0.0 : static_cast<double>(model.a_matrix_.start_.back());
    if (propagate) {
        // With 100 rows and 1000 nonzeros this is 20, twice the average row length; in a model of
        // 500 columns the other bound, a tenth of the columns, is 50 and wins.
        const double avgRow = model.num_row_ > 0 ? 2.0 * modelNnz / model.num_row_ : 0.0;
        const double admission = std::max(minPropagatedRowLength, avgRow);
        bool admit;
        // A conflict is judged by the average length of propagated cuts after adding it, so a long
        // one can pass while the average is low. Other cuts are judged by their own length alone.
        if (isConflict)
            admit = static_cast<double>(propagatedNonzeros + len) / (numPropagated + 1) <= admission;
        else
            admit = len < admission;
        if (admit) {
            ++numPropagated;
            propagatedNonzeros += len;
        } else {
            propagate = false;
        }
    }
    // Propagated cuts may hold twice as many nonzeros as the model. The new cut is already counted
    // but not yet in propagatedByAge, so it can push out others and never itself.
    double excess = propagatedNonzeros - 2.0 * modelNnz;
    if (excess > 0) {
        const HgDomain* global = mipsolver.mipdata_ ? &mipsolver.mipdata_->domain : nullptr;
        auto it = propagatedByAge.end();
        // Walks back from the highest age, so the oldest cuts stop being propagated first and cuts
        // in the LP, keyed with -1, come last. They remain in the pool as cuts.
        while (excess > 0 && it != propagatedByAge.begin()) {
            --it;
            const int r = it->second;
            const int rlen = rowLength(r);
            propagatedNonzeros -= rlen;
            excess -= rlen;
            --numPropagated;
            if (rows.rowLinked[r]) {
                rows.rowLinked[r] = 0;
                for (int p = rowStart(r); p < rowEnd(r); ++p) rows.unlinkEntry(p);
            }
            // Only propagators of domains other than the global one are told to drop the cut.
            for (HgDomain::CutPoolPropagator* p : propagationDomains)
                if (p->domain != global) p->markCutDeleted(r);
        }
        propagatedByAge.erase(it, propagatedByAge.end());
    }

    const int row = insertMatrixRow(inds, vals, len, propagate);
    duplicateIndex.emplace(h, row);
    // A fresh row number is always one past the end of these arrays; a reused one overwrites the
    // values of the deleted cut.
    if (row == static_cast<int>(cutRhs.size())) {
        cutRhs.resize(row + 1);
        cutAge.resize(row + 1);
        cutInverseNorm.resize(row + 1);
        cutMaxAbsCoef.resize(row + 1);
        cutIntegral.resize(row + 1);
    }
    cutRhs[row] = rhs;
    // A new cut starts near the end of its life. With limit 30 it begins at 25 and, unless the
    // soft limit bites or its age is reset, survives five calls of ageCuts and goes in the sixth.
    const int age = ageLimit - 5 > 0 ? ageLimit - 5 : 0;
    cutAge[row] = static_cast<std::int16_t>(age);
    ++ageDistribution[age];
    cutIntegral[row] = integral ? 1 : 0;
    if (propagate) propagatedByAge.emplace(age, row);
    cutInverseNorm[row] = inverseNorm;
    cutMaxAbsCoef[row] = maxAbs;
    // propagators may register while we call them: iterate by index
    for (std::size_t i = 0; i < propagationDomains.size(); ++i) propagationDomains[i]->initCut(row, propagate);
    // Cliques are drawn only from cuts of the solver's main pool with at most 100 entries, and not
    // once the global domain is infeasible.
    if (extractCliques && mipsolver.mipdata_ && &mipsolver.mipdata_->cutPool == this && len <= 100) {
        HgMipSolverData& d = *mipsolver.mipdata_;
        if (!d.domain.infeasible())
            d.cliqueTable.extractCliquesFromRow(d.domain, model, inds, vals, len, rhs, d.feastol);
    }
    return row;
}

// A propagated row changes its age: its entry in the age order is re-keyed
// in place (no allocation), as erasing and inserting it would.
void HgCutPool::moveAgeEntry(int row, int from, int to) {
    auto node = propagatedByAge.extract(std::make_pair(from, row));
    // A row with no entry under its old age simply gets a new one.
    if (node.empty()) {
        propagatedByAge.emplace(to, row);
        return;
    }
    node.value() = std::make_pair(to, row);
    propagatedByAge.insert(std::move(node));
}

int HgCutPool::ageCuts() {
    const int L = effectiveLimit(5);
    const int n = getNumRows();
    int deleted = 0;
    for (int r = 0; r < n; ++r) {
        const int a = cutAge[r];
        // Cuts in the LP and deleted rows both have age -1 and do not grow older.
        if (a < 0) continue;
        const bool linked = rows.rowLinked[r] != 0;
        --ageDistribution[a];
        const int age = a + 1;
        if (age > L) {
            if (linked) propagatedByAge.erase(std::make_pair(a, r));
            // The entry in duplicateIndex stays behind, which spares computing the hash;
            // isDuplicateCut copes with such leftovers.
            deleteCut(r, false);
            ++deleted;
        } else {
            cutAge[r] = static_cast<std::int16_t>(age);
            if (linked) moveAgeEntry(r, a, age);
            ++ageDistribution[age];
        }
    }
    return deleted;
}

void HgCutPool::resetAge(int row) {
    const int a = cutAge[row];
    // Besides age 0 this leaves out cuts in the LP, whose -1 must survive until noteCutLeftLp.
    if (a <= 0) return;
    --ageDistribution[a];
    ++ageDistribution[0];
    if (rows.rowLinked[row]) moveAgeEntry(row, a, 0);
    cutAge[row] = 0;
}

void HgCutPool::noteCutLeftLp(int row) {
    // Acts only on a live cut that is marked as being in the LP, so a second call for the same row
    // changes nothing and numLpCuts is not lowered twice.
    if (row < 0 || row >= getNumRows() || isDeleted(row) || cutAge[row] != -1) return;
    if (rows.rowLinked[row]) moveAgeEntry(row, -1, 1);
    cutAge[row] = 1;
    --numLpCuts;
    ++ageDistribution[1];
}

// Scores the violated cuts, ages the others, and moves the best ones that are not too parallel
// into the cut set. Chosen cuts are appended, so rows already in the set are kept.
void HgCutPool::selectViolatedCuts(const std::vector<double>& sol, const HgDomain& domain, HgCutSet& cutset,
                                   double feastol) {
    const int L = effectiveLimit(1);
    const int n = getNumRows();
    std::vector<std::pair<double, int>> cands;
    for (int r = 0; r < n; ++r) {
        const int a = cutAge[r];
        if (a < 0) continue;
        const int start = rowStart(r), end = rowEnd(r);
        double viol = -cutRhs[r];
        for (int k = start; k < end; ++k) viol += sol[rows.entryColumns[k]] * rows.entryValues[k];
        // The cut leaves its age class here; each path below either counts it in a new class or
        // deletes it.
        --ageDistribution[a];
        const bool linked = rows.rowLinked[r] != 0;
        if (viol <= feastol) {
            const int age = a + 1;
            // Stricter than ageCuts: with L = 30 a cut that reaches 30 is deleted here, while
            // ageCuts still keeps it.
            if (age < L) {
                if (linked) moveAgeEntry(r, a, age);
                ++ageDistribution[age];
                cutAge[r] = static_cast<std::int16_t>(age);
            } else {
                if (linked) propagatedByAge.erase(std::make_pair(a, r));
                deleteCut(r, true);
            }
            continue;
        }
        int count = 0;
        HgDoubleDouble sqr(0.0);
        for (int k = start; k < end; ++k) {
            const int j = rows.entryColumns[k];
            const double v = rows.entryValues[k];
            // Counts only columns whose solution value lies off the bound that gives the row its
            // smallest activity, since the others add nothing to the violation.
            if (v > 0 ? sol[j] > domain.col_lower_[j] + feastol : sol[j] < domain.col_upper_[j] - feastol) {
                ++count;
                sqr += v * v;
            }
        }
        // A violation of 2 with counted coefficients 3 and 4 scores 2 / (5 * 2) = 0.2. If no
        // column counts, the division by zero gives infinity, which is why the code below tests
        // for finite scores.
        const double score = viol / (std::sqrt(sqr.value()) * count);
        cutAge[r] = 0;
        ++ageDistribution[0];
        if (linked) moveAgeEntry(r, a, 0);
        cands.emplace_back(score, r);
    }
    if (cands.empty()) return;
    const std::uint64_t ncand = cands.size();
    std::sort(cands.begin(), cands.end(), [&](const std::pair<double, int>& x, const std::pair<double, int>& y) {
        if (x.first != y.first) return x.first > y.first;
        // Equal scores are ordered by a hash that depends on the number of candidates, which
        // avoids a standing preference for low or high rows yet stays reproducible.
        const std::uint64_t hx = HgHashing::hash64((static_cast<std::uint64_t>(x.second) << 32) + ncand);
        const std::uint64_t hy = HgHashing::hash64((static_cast<std::uint64_t>(y.second) << 32) + ncand);
        if (hx != hy) return hx > hy;
        return x.second > y.second;
    });
    if (std::isfinite(cands[0].first)) bestObservedScore = std::max(bestObservedScore, cands[0].first);
    const double threshold = bestObservedScore * minScoreFactor;
    std::size_t keep = 0;
    while (keep < cands.size() && cands[keep].first >= threshold) ++keep;
    // If at most one in twenty passes, half of the candidates are kept and the factor is set to
    // the score of the last one kept, relative to the best seen. Of 100 candidates with 3 passing,
    // 50 are kept. When all pass, the factor moves up to the weakest score.
    if (keep <= cands.size() / 20) {
        keep = std::max<std::size_t>(1, cands.size() / 2);
        if (bestObservedScore > 0 && std::isfinite(cands[keep - 1].first))
            minScoreFactor = cands[keep - 1].first / bestObservedScore;
    } else if (keep == cands.size()) {
        if (bestObservedScore > 0 && std::isfinite(cands[keep - 1].first))
            minScoreFactor = cands[keep - 1].first / bestObservedScore;
    }
    int nnz = 0;
    const std::size_t firstNew = cutset.cutindices.size();
    for (std::size_t i = 0; i < keep; ++i) {
        const int r = cands[i].second;
        const int* ri = rowColumns(r);
        const double* rv = rowValues(r);
        const int rl = rowLength(r);
        bool parallel = false;
        for (std::size_t s = firstNew; s < cutset.cutindices.size() && !parallel; ++s) {
            const int q = cutset.cutindices[s];
            const int* qi = rowColumns(q);
            const double* qv = rowValues(q);
            const int ql = rowLength(q);
            double dot = 0;
            // Merges the two sorted column lists and multiplies only where both rows have an
            // entry.
            for (int a = 0, b = 0; a < rl && b < ql;) {
                if (ri[a] < qi[b]) ++a;
                else if (qi[b] < ri[a]) ++b;
                else dot += rv[a++] * qv[b++];
            }
            // Candidates come in descending score, so of two cuts with a cosine above 0.1 the
            // better one stays. The rejected cut remains in the pool at age 0.
            parallel = dot * cutInverseNorm[r] * cutInverseNorm[q] > 0.1;
        }
        if (parallel) continue;
        --ageDistribution[cutAge[r]];
        ++numLpCuts;
        if (rows.rowLinked[r]) {
            moveAgeEntry(r, cutAge[r], -1);
        }
        cutAge[r] = -1;
        cutset.cutindices.push_back(r);
        nnz += rl;
    }
    // New rows continue where the existing ones end; an empty set may have no ARstart to read.
    int offset = firstNew == 0 ? 0 : cutset.ARstart[firstNew];
    allocateRows(cutset, offset + nnz);
    for (std::size_t s = firstNew; s < cutset.cutindices.size(); ++s) {
        const int r = cutset.cutindices[s];
        cutset.ARstart[s] = offset;
        cutset.upper_[s] = cutRhs[r];
        cutset.lower_[s] = -kInf;
        const int rl = rowLength(r);
        std::copy(rowColumns(r), rowColumns(r) + rl, cutset.ARindex.begin() + offset);
        std::copy(rowValues(r), rowValues(r) + rl, cutset.ARvalue.begin() + offset);
        offset += rl;
    }
    cutset.ARstart[cutset.cutindices.size()] = offset;
}

// Row i of the result is row i of the pool, so deleted rows are kept as empty ones to preserve the
// numbering. Every live cut is marked as being in the LP.
void HgCutPool::collectAllCuts(HgCutSet& cutset) {
    const int n = getNumRows();
    cutset.cutindices.resize(n);
    for (int r = 0; r < n; ++r) cutset.cutindices[r] = r;
    // The arena size, gaps included, is an upper bound for the nonzeros; the arrays are cut to the
    // true count at the end.
    allocateRows(cutset, static_cast<int>(rows.entryColumns.size()));
    int offset = 0;
    for (int r = 0; r < n; ++r) {
        if (cutAge[r] != -1) {
            --ageDistribution[cutAge[r]];
            ++numLpCuts;
            if (rows.rowLinked[r]) {
                moveAgeEntry(r, cutAge[r], -1);
            }
            cutAge[r] = -1;
        }
        cutset.ARstart[r] = offset;
        cutset.upper_[r] = cutRhs[r];
        cutset.lower_[r] = -kInf;
        if (isDeleted(r)) continue;
        const int rl = rowLength(r);
        std::copy(rowColumns(r), rowColumns(r) + rl, cutset.ARindex.begin() + offset);
        std::copy(rowValues(r), rowValues(r) + rl, cutset.ARvalue.begin() + offset);
        offset += rl;
    }
    cutset.ARstart[n] = offset;
    cutset.ARindex.resize(offset);
    cutset.ARvalue.resize(offset);
}

// ---------------------------------------------------------------------------
// propagation walks

void HgCutPool::lowerBoundChanged(int column, const ColumnBoundChange& change) {
    // A raised lower bound increases the smallest activity only through positive coefficients:
    // with coefficient 2, going from 1 to 3 adds 4. The walk ends early when the propagator
    // returns true.
    for (int e = rows.positiveHead[column]; e != -1; e = rows.nextPositive[e])
        if (change.propagator->updateActivityLbChange(rows.entryRows[e], column, rows.entryValues[e], change.oldbound,
                                                      change.newbound))
            break;
}

void HgCutPool::upperBoundChanged(int column, const ColumnBoundChange& change) {
    // With coefficient -2, an upper bound going from 5 to 3 lifts the smallest activity from -10
    // to -6, so only the negative list matters.
    for (int e = rows.negativeHead[column]; e != -1; e = rows.nextNegative[e])
        if (change.propagator->updateActivityUbChange(rows.entryRows[e], column, rows.entryValues[e], change.oldbound,
                                                      change.newbound))
            break;
}

void HgCutPool::revertLowerBoundChange(const ColumnBoundChange& change, int lastCut) {
    // Retraces the walk of lowerBoundChanged in the same order and stops after lastCut, so that
    // cuts the first walk never reached are not reverted. This needs the column's list to be in
    // the same order as then.
    for (int e = rows.positiveHead[change.column]; e != -1; e = rows.nextPositive[e]) {
        change.propagator->revertActivityChange(rows.entryRows[e], rows.entryValues[e], change.oldbound,
                                                change.newbound, -kInf);
        if (rows.entryRows[e] == lastCut) break;
    }
}

void HgCutPool::revertUpperBoundChange(const ColumnBoundChange& change, int lastCut) {
    for (int e = rows.negativeHead[change.column]; e != -1; e = rows.nextNegative[e]) {
        change.propagator->revertActivityChange(rows.entryRows[e], rows.entryValues[e], change.oldbound,
                                                change.newbound, kInf);
        // The test follows the revert because lastCut itself was updated and has to be undone too.
        if (rows.entryRows[e] == lastCut) break;
    }
}
