/*
 * Keeps a table of cliques, sets of binary literals of which at most one can be true, and uses it
 * to fix columns, answer conflict queries, separate cuts and merge set-packing rows. Literals sit
 * in ranges of one shared pool; records hold the ranges, and trees per literal lead back to the
 * records. Rows pass through the extraction methods into registerClique, which looks for implied
 * fixings and complementary columns before storing. Literals found false wait in pendingFalse
 * until settlePendingFalse fixes them, drops spent cliques and propagates. Code that queues
 * literals therefore has to settle them before relying on the table.
 */
#include "tarvos/mip/clique/hg_clique_table.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
// The reason given for fixings made by makeTrue and makeFalse and for bounds tightened from rows.
// Only fixImpliedByOneLiteral passes a reason that names a literal.
constexpr int kReasonFixing = kHgReasonUnknown;

// An empty integrality vector means no column is integer; testing it first also keeps the index
// from reaching into an empty vector.
bool isIntegerCol(const HgLp& lp, int col) {
    return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous;
}

// A value below the double-double quotient of which `approx` is the plain
// double estimate (both within a few rounding errors of the exact quotient,
// far inside the margin); minus infinity when the estimate is not finite or
// near overflow.
// Tests monotone in the quotient use it to skip the exact division where its
// outcome is already settled.
double quotientFloor(double approx) {
    // Written as a negated comparison so that NaN fails it too. The result of minus infinity makes
    // the skipping tests inconclusive, and the exact division then decides.
    if (!(std::fabs(approx) <= 1e300)) return -kHgInf;
    // The margin is relative with an absolute part of 1e-9, so it also works near zero: an
    // estimate of 3 gives 3 - 4e-9, an estimate of 0 gives -1e-9.
    return approx - 1e-9 * (std::fabs(approx) + 1.0);
}
}  // namespace

// Tree and count arrays have two slots per column, one for each literal, addressed by
// CliqueVar::index(). A replacementOfCol entry of 0 means the column has not been replaced.
HgCliqueTable::HgCliqueTable(int ncols)
    : largeCliqueTrees(2 * ncols),
      pairCliqueTrees(2 * ncols),
      literalCliqueCount(2 * ncols, 0),
      replacementOfCol(ncols, 0),
      colRetired(ncols, 0),
      rng(0) {}

void HgCliqueTable::reset(int ncols) {
    memberPool.clear();
    // Cleared before resizing: a plain resize would keep the old trees of the columns that remain,
    // and their ids would point into the emptied cliqueRecords.
    largeCliqueTrees.clear();
    largeCliqueTrees.resize(2 * static_cast<std::size_t>(ncols));
    pairCliqueTrees.clear();
    pairCliqueTrees.resize(2 * static_cast<std::size_t>(ncols));
    pairCliqueIndex.clear();
    freeRanges.clear();
    freeIds.clear();
    cliqueRecords.clear();
    literalCliqueCount.assign(2 * static_cast<std::size_t>(ncols), 0);
    pendingFalse.clear();
    replacementOfCol.assign(ncols, 0);
    replacements.clear();
    removedOrigins.clear();
    mergeAdditions.clear();
    literalMarks.clear();
    colRetired.assign(ncols, 0);
    hitCounter.clear();
    hitList.clear();
    rng = HgRandomGenerator(0);
    fixCount = 0;
    totalMembers = 0;
    memberLimit = INT_MAX;
    setupMemberCount = 0;
    parallelThreshold = INT_MAX;
    presolveActive = false;
    queryCount = 0;
    inImpliedFixing = false;
    impliedQueue.clear();
}

// ---------------------------------------------------------------- storage

int HgCliqueTable::sharedClique(std::int64_t& counter, CliqueVar a, CliqueVar b) const {
    // Returns the id of a clique holding both literals, or -1. The query is counted before the
    // literals are checked, so callers with a query budget are also charged for literals the table
    // does not hold.
    ++counter;
    if (!holdsLiteral(a) || !holdsLiteral(b)) return -1;
    // A pair clique can only exist when both literals have one, so the hash lookup is spared
    // otherwise. A miss in the index still leaves the larger cliques, where a common entry of the
    // two trees is searched.
    if (!pairCliqueTrees[a.index()].empty() && !pairCliqueTrees[b.index()].empty()) {
        auto it = pairCliqueIndex.find(pairKey(a, b));
        if (it != pairCliqueIndex.end()) return it->second;
    }
    const CliqueSet* e = HgHashTree<CliqueSet>::findCommonEntry(largeCliqueTrees[a.index()], largeCliqueTrees[b.index()]);
    return e ? e->key : -1;
}

HgCliqueTable::CliqueVar HgCliqueTable::followReplacement(CliqueVar v) const {
    // The loop ends because checkNewEdge replaces the column with the larger number by a literal
    // of the smaller one, so column numbers fall strictly along a chain.
    while (replacementOfCol[v.col] != 0) {
        // replacementOfCol holds the position in replacements plus one, which leaves 0 free to
        // mean no replacement.
        CliqueVar r = replacements[replacementOfCol[v.col] - 1].literal;
        // The stored literal stands for the column being 1, so a literal with value 0 maps to its
        // complement. If column 7 was replaced by (3,0), then (7,1) becomes (3,0) and (7,0)
        // becomes (3,1).
        v = v.val ? r : r.complement();
    }
    return v;
}

// The clique's current size selects the tree to erase from, so the record must still have the
// range it had when the member was attached. Changing endPos first could send the erase to the
// wrong tree.
void HgCliqueTable::detachMember(int pos, int id) {
    CliqueVar v = memberPool[pos];
    --literalCliqueCount[v.index()];
    if (cliqueRecords[id].size() == 2)
        pairCliqueTrees[v.index()].erase(id);
    else
        largeCliqueTrees[v.index()].erase(id);
}

// Counterpart of detachMember, choosing the tree by the same size test. Entries for larger cliques
// carry the pool position, which lets moveLiteral rewrite the member without a search; pair
// entries carry only the id.
void HgCliqueTable::attachMember(int pos, int id) {
    CliqueVar v = memberPool[pos];
    ++literalCliqueCount[v.index()];
    if (cliqueRecords[id].size() == 2)
        pairCliqueTrees[v.index()].insert(SizeTwoCliqueSet{id});
    else
        largeCliqueTrees[v.index()].insert(CliqueSet{id, pos});
}

// Only marks the record dead (firstPos of -1) and offers its id for reuse. The caller has to have
// cleared the trees and counts and given back the pool range already.
void HgCliqueTable::freeRecord(int id) {
    cliqueRecords[id].firstPos = -1;
    cliqueRecords[id].endPos = -1;
    freeIds.push_back(id);
}

// Stores the literals after mapping them through the replacements. A repeated literal and a
// literal beside its complement are resolved here by queueing literals in pendingFalse, so the
// caller has to settle afterwards. If fewer than two literals remain, nothing is stored.
void HgCliqueTable::insertCliqueRecord(const CliqueVar* lits, int n, bool equality, int sourceRow) {
    int id;
    if (!freeIds.empty()) {
        id = freeIds.back();
        freeIds.pop_back();
    } else {
        id = static_cast<int>(cliqueRecords.size());
        cliqueRecords.emplace_back();
    }
    CliqueRecord& rec0 = cliqueRecords[id];
    rec0.isEquality = equality;
    rec0.sourceRow = sourceRow;
    int start, reservedEnd;
    // Free ranges are ordered by length and then start, so this finds the shortest range that
    // holds n literals. With n = 3 and free ranges of lengths 2 and 5, the one of length 5 is
    // taken and its unused tail given back below.
    auto it = freeRanges.lower_bound({n, -1});
    if (it != freeRanges.end()) {
        start = it->second;
        reservedEnd = start + it->first;
        freeRanges.erase(it);
    } else {
        start = static_cast<int>(memberPool.size());
        memberPool.resize(memberPool.size() + n);
        reservedEnd = static_cast<int>(memberPool.size());
    }
    rec0.firstPos = start;
    // Provisional end based on the input count; it is lowered below when literals drop out. Until
    // then n, not the number stored so far, decides which kind of tree the entries go into.
    rec0.endPos = start + n;
    rec0.falseCount = 0;
    int w = start;
    bool sink = false;
    for (int i = 0; i < n; ++i) {
        CliqueVar v = followReplacement(lits[i]);
        // Set once a literal and its complement have both been seen. One of those two is true in
        // any case, so literals read after that point are queued as false.
        if (sink) {
            pendingFalse.push_back(v);
            continue;
        }
        CliqueVar neg = v.complement();
        // The trees double as the membership test: finding this id in the complement's tree means
        // the complement was stored earlier in this same loop.
        bool negIn = n == 2 ? pairCliqueTrees[neg.index()].find(id) != nullptr
                            : largeCliqueTrees[neg.index()].find(id) != nullptr;
        if (negIn) {
            // The members stored so far are taken out again, and those on other columns are queued
            // as false. For {a, b, not a}, b has to be false because a or its complement already
            // uses up the single true literal.
            for (int k = start; k < w; ++k) {
                if (memberPool[k].col != v.col) pendingFalse.push_back(memberPool[k]);
                // membership index follows the input count while building
                --literalCliqueCount[memberPool[k].index()];
                if (n == 2)
                    pairCliqueTrees[memberPool[k].index()].erase(id);
                else
                    largeCliqueTrees[memberPool[k].index()].erase(id);
            }
            // Moving the write position back to the start leaves zero stored literals, which sends
            // the record to the freeing branch below.
            w = start;
            sink = true;
            continue;
        }
        // An insert that adds nothing means the literal came twice. Being true would count two
        // against a limit of one, so it is queued as false, while its first copy stays in the
        // clique.
        bool added = n == 2 ? pairCliqueTrees[v.index()].insert(SizeTwoCliqueSet{id}).second
                            : largeCliqueTrees[v.index()].insert(CliqueSet{id, w}).second;
        if (added) {
            memberPool[w] = v;
            ++literalCliqueCount[v.index()];
            ++w;
        } else {
            pendingFalse.push_back(v);
        }
    }
    CliqueRecord& rec = cliqueRecords[id];
    // Unused slots go back: the pool shrinks if they lie at its end, otherwise they become a free
    // range. Three literals placed in a range of five starting at 40 leave a free range of length
    // 2 at 43.
    if (w < reservedEnd) {
        if (reservedEnd == static_cast<int>(memberPool.size()))
            memberPool.resize(w);
        else
            freeRanges.insert({reservedEnd - w, w});
        if (w < rec.endPos) {
            int stored = w - start;
            // The whole range was already returned just above, since w equals start here, so only
            // the record remains to be freed.
            if (stored == 0) {
                freeRecord(id);
                return;
            }
            // One literal alone excludes nothing, so its count and tree entry are undone and the
            // clique is not kept. totalMembers has not been raised yet and needs no correction.
            if (stored == 1) {
                // the single member sits in the tree chosen by the input count
                CliqueVar v = memberPool[start];
                --literalCliqueCount[v.index()];
                if (n == 2)
                    pairCliqueTrees[v.index()].erase(id);
                else
                    largeCliqueTrees[v.index()].erase(id);
                if (reservedEnd != static_cast<int>(memberPool.size()) || w != static_cast<int>(memberPool.size()))
                    freeRanges.insert({1, start});
                else
                    memberPool.resize(start);
                freeRecord(id);
                return;
            }
            // The entries were made in the trees for larger cliques, but a clique of two is looked
            // for in the pair trees. They are erased first, then endPos is lowered, and only then
            // attached again, because attachMember reads the size from the record.
            if (stored == 2 && n > 2) {
                for (int k = start; k < w; ++k) {
                    --literalCliqueCount[memberPool[k].index()];
                    largeCliqueTrees[memberPool[k].index()].erase(id);
                }
                rec.endPos = w;
                for (int k = start; k < w; ++k) attachMember(k, id);
            } else {
                rec.endPos = w;
            }
        }
    }
    totalMembers += rec.size();
    // Entered only now, when the two literals are final: the key is built from them, so an earlier
    // entry could name a literal that was dropped again.
    if (rec.size() == 2) pairCliqueIndex[pairKey(memberPool[rec.firstPos], memberPool[rec.firstPos + 1])] = id;
}

// Removes a clique completely. The index key and the tree choice are read from the record and the
// pool, so both must be intact until the loop is done. Afterwards the range may be overwritten by
// the next insertion, and callers that still need the members copy them first.
void HgCliqueTable::dropClique(int id) {
    CliqueRecord& rec = cliqueRecords[id];
    // A clique that stands for a model row reports the row as removed. The marks -1 and INT_MAX
    // mean there is no such row; callers set INT_MAX beforehand to drop a clique without reporting
    // it.
    if (rec.sourceRow != -1 && rec.sourceRow != INT_MAX) removedOrigins.push_back(rec.sourceRow);
    int size = rec.size();
    if (size == 2) pairCliqueIndex.erase(pairKey(memberPool[rec.firstPos], memberPool[rec.firstPos + 1]));
    for (int k = rec.firstPos; k < rec.endPos; ++k) detachMember(k, id);
    freeIds.push_back(id);
    freeRanges.insert({size, rec.firstPos});
    rec.firstPos = -1;
    rec.endPos = -1;
    totalMembers -= size;
}

// ---------------------------------------------------------------- queries

void HgCliqueTable::queryNeighbourhood(std::vector<int>& neighbours, std::int64_t& counter, CliqueVar v,
                                       const CliqueVar* list, int n) const {
    // Fills neighbours with the positions in list of literals that share a clique with v, in
    // ascending order. Callers depend on the order: they swap position nb[k] with position k to
    // gather the neighbours in front, which is right only if nb[k] is never below k and later hits
    // are still in place.
    neighbours.clear();
    if (cliqueCount(v) == 0) return;
    if (n > 10 && queryByMarks(neighbours, counter, v, list, n)) return;
    // Roughly the number of members in cliques of more than two literals, as each pair in the
    // index accounts for two. Pair lookups are single hash probes, so only the larger cliques
    // count towards going parallel.
    std::int64_t work = static_cast<std::int64_t>(totalMembers) - 2 * static_cast<std::int64_t>(pairCliqueIndex.size());
    int workers = HgTaskScheduler::hasScheduler() ? HgTaskScheduler::getNumWorkers() : 1;
    if (work < parallelThreshold || workers < 2 || n <= 10) {
        for (int i = 0; i < n; ++i) {
            if (list[i].col == v.col) continue;
            if (sharedClique(counter, v, list[i]) != -1) neighbours.push_back(i);
        }
        return;
    }
    // Aligned to 64 bytes so that two workers updating their counters and hit lists do not share a
    // cache line.
    struct alignas(64) WorkerQuerySlot {
        bool used = false;
        std::int64_t queries = 0;
        std::vector<int> hits;
    };
    std::unique_ptr<WorkerQuerySlot[]> slots(new WorkerQuerySlot[workers]);
    // Each worker writes only to the slot of its own id and passes its own query counter, so the
    // loop needs no locks. A thread without a deque uses slot 0.
    auto body = [&](int lo, int hi) {
        HgSplitDeque* deque = HgTaskScheduler::getThisWorkerDeque();
        WorkerQuerySlot& s = slots[deque ? deque->getOwnerId() : 0];
        if (!s.used) {
            s.used = true;
            s.hits.reserve(n);
        }
        for (int i = lo; i < hi; ++i) {
            if (list[i].col == v.col) continue;
            if (sharedClique(s.queries, v, list[i]) != -1) s.hits.push_back(i);
        }
    };
    tarvo::parallel::for_each(0, n, body, 10);
    for (int b = 0; b < workers; ++b) {
        if (!slots[b].used) continue;
        neighbours.insert(neighbours.end(), slots[b].hits.begin(), slots[b].hits.end());
        counter += slots[b].queries;
    }
    // The slots are joined in worker order, not in list order, so the positions are sorted to
    // restore the ascending order that callers need.
    std::sort(neighbours.begin(), neighbours.end());
}

// The neighbourhood query of a long list answered from the members of the
// literal's cliques: every literal that sits in one of its larger cliques is
// stamped, and so is every partner of one of its pair cliques that the pair
// index holds together with it (the index lists only pairs of live cliques,
// so these are the pairs sharedClique finds through it). A list entry is a
// neighbour when it is stamped and counts as one query, as in sharedClique.
// Taken only when stamping costs less than the list's pairwise tests.
bool HgCliqueTable::queryByMarks(std::vector<int>& neighbours, std::int64_t& counter, CliqueVar v,
                                 const CliqueVar* list, int n) const {
    const HgHashTree<CliqueSet>& large = largeCliqueTrees[v.index()];
    std::int64_t stamping = 0;
    int numLarge = 0;
    large.forEachEntry([&](const CliqueSet& e) {
        stamping += cliqueRecords[e.key].size();
        ++numLarge;
    });
    // pair lookups: one per pair clique of v here, one per list entry with
    // pair cliques in sharedClique
    stamping += 4 * std::max(0, literalCliqueCount[v.index()] - numLarge);
    // Declining leaves neighbours and counter untouched, so the caller simply goes on with
    // pairwise tests. For n = 20 the limit is 960: three cliques of 300 members and 10 pair
    // cliques cost 940 and are stamped, while 20 pair cliques raise the cost to 980 and are not.
    if (stamping > 48 * static_cast<std::int64_t>(n)) return false;
    const std::size_t numLiterals = 2 * static_cast<std::size_t>(numCols());
    // The stamps belong to the table although this method is const, so two such queries on one
    // table must not run at the same time. The array only grows, and new slots start at 0, which
    // is never a current epoch.
    if (literalStamp_.size() < numLiterals) literalStamp_.resize(numLiterals, 0);
    // Raising the epoch invalidates all older stamps without touching the array. When the counter
    // wraps to 0, the array is cleared once, as stamps from the previous cycle could otherwise
    // match again.
    if (++stampEpoch_ == 0) {
        std::fill(literalStamp_.begin(), literalStamp_.end(), 0u);
        stampEpoch_ = 1;
    }
    const std::uint32_t epoch = stampEpoch_;
    std::uint32_t* stamp = literalStamp_.data();
    large.forEachEntry([&](const CliqueSet& e) {
        const CliqueRecord& rec = cliqueRecords[e.key];
        for (int k = rec.firstPos; k < rec.endPos; ++k) stamp[memberPool[k].index()] = epoch;
    });
    pairCliqueTrees[v.index()].forEachEntry([&](const SizeTwoCliqueSet& e) {
        const CliqueRecord& rec = cliqueRecords[e.key];
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            const CliqueVar u = memberPool[k];
            // A literal that already has the stamp is known to be a neighbour, which spares the
            // hash lookup.
            if (u.col == v.col || stamp[u.index()] == epoch) continue;
            if (pairCliqueIndex.find(pairKey(v, u)) != pairCliqueIndex.end()) stamp[u.index()] = epoch;
        }
    });
    std::int64_t queries = 0;
    for (int i = 0; i < n; ++i) {
        const CliqueVar u = list[i];
        if (u.col == v.col) continue;
        // Counted just as sharedClique would, so a query uses the same amount of budget whichever
        // way it is answered.
        ++queries;
        if (holdsLiteral(u) && stamp[u.index()] == epoch) neighbours.push_back(i);
    }
    counter += queries;
    return true;
}

void HgCliqueTable::accumulateNumImplications(CliqueVar v, int& counter) const {
    if (!holdsLiteral(v)) return;
    largeCliqueTrees[v.index()].forEachEntry([&](const CliqueSet& e) {
        const CliqueRecord& r = cliqueRecords[e.key];
        // A clique of 4 adds 3 - 1 = 2, and one marked as an equality adds 6 - 1 = 5, its other
        // members counting twice. Pair cliques add nothing here.
        counter += (r.size() - 1) * (1 + static_cast<int>(r.isEquality)) - 1;
    });
}

void HgCliqueTable::partitionIntoCliques(const std::vector<double>& costs, std::vector<CliqueVar>& literals,
                                         std::vector<int>& partitionStart) {
    int n = static_cast<int>(literals.size());
    // Shuffled before sorting so that literals with equal keys do not keep the order they were
    // passed in.
    rng.shuffleArray(literals.data(), n);
    // The literal's gain in cost terms: the cost itself for value 1 and its negative for value 0.
    // A column with cost -3 gives its value-0 literal the key 3.
    auto key = [&](CliqueVar v) { return (2.0 * v.val - 1.0) * costs[v.col]; };
    auto cmp = [&](CliqueVar a, CliqueVar b) { return key(a) > key(b); };
    std::sort(literals.begin(), literals.end(), cmp);
    partitionStart.clear();
    partitionStart.reserve(n + 1);
    partitionStart.push_back(0);
    // Literals from i + 1 up to extensionEnd are neighbours of all members the current clique has
    // so far. maxSwapIndex is the furthest position the swaps have reached since the clique began.
    int extensionEnd = n, maxSwapIndex = 0;
    std::vector<int> nb;
    for (int i = 0; i < n; ++i) {
        // No literal is left that fits the current clique, so a new one starts at i with all
        // remaining literals open again.
        if (i == extensionEnd) {
            partitionStart.push_back(i);
            extensionEnd = n;
            // The swaps disturbed the sorted order only up to maxSwapIndex, so only that stretch
            // is sorted again.
            if (maxSwapIndex >= i) std::sort(literals.begin() + i, literals.begin() + maxSwapIndex + 1, cmp);
            maxSwapIndex = 0;
        }
        queryNeighbourhood(nb, queryCount, literals[i], literals.data() + i + 1, extensionEnd - i - 1);
        for (int k = 0; k < static_cast<int>(nb.size()); ++k) std::swap(literals[i + 1 + k], literals[i + 1 + nb[k]]);
        if (!nb.empty()) maxSwapIndex = std::max(maxSwapIndex, i + 1 + nb.back());
        extensionEnd = i + 1 + static_cast<int>(nb.size());
    }
    // The closing entry makes partition k run from partitionStart[k] up to partitionStart[k + 1].
    // An empty list therefore yields {0, 0}.
    partitionStart.push_back(n);
}

// ---------------------------------------------------------------- fixings

bool HgCliqueTable::makeTrue(HgDomain& domain, CliqueVar v) {
    domain.fixColumnAt(v.col, v.val, kReasonFixing);
    return !domain.infeasible();
}

bool HgCliqueTable::makeFalse(HgDomain& domain, CliqueVar v) {
    domain.fixColumnAt(v.col, 1 - static_cast<int>(v.val), kReasonFixing);
    return !domain.infeasible();
}

// Fixes a literal false; a change of a free column is counted and queued.
bool HgCliqueTable::fixFalseCounted(HgDomain& domain, CliqueVar v) {
    // Read before the fixing, since afterwards the column is fixed in either case and a new fixing
    // could not be told from an old one.
    bool wasFixed = domain.isFixed(v.col);
    if (!makeFalse(domain, v)) return false;
    if (!wasFixed) {
        ++fixCount;
        pendingFalse.push_back(v);
    }
    return true;
}

// Works through the queue until it is empty or the domain is infeasible. For each false literal
// the complement is fixed true; cliques with the true literal are satisfied and dropped after
// their other members are fixed false, while cliques with the false literal only get shorter.
// Members fixed on the way are queued again, so one call follows the whole chain.
void HgCliqueTable::settlePendingFalse(HgDomain& domain) {
    std::vector<int> ids;
    std::vector<CliqueVar> copy;
    while (!pendingFalse.empty() && !domain.infeasible()) {
        CliqueVar c = pendingFalse.back();
        pendingFalse.pop_back();
        CliqueVar t = followReplacement(c.complement());
        bool wasFixed = domain.isFixed(t.col);
        if (!makeTrue(domain, t)) return;
        if (!wasFixed) ++fixCount;
        // A retired column has had its trees detached and its cliques handled once, so further
        // queue entries for it have nothing left to do.
        if (colRetired[t.col]) continue;
        colRetired[t.col] = 1;
        // The trees of the true literal leave their roots before their
        // cliques are walked, so that dropping those cliques does not change
        // a tree while it is walked; the detached trees are freed here.
        {
            const HgHashTree<CliqueSet> large = largeCliqueTrees[t.index()].detach();
            const HgHashTree<SizeTwoCliqueSet> pair = pairCliqueTrees[t.index()].detach();
            // The ids are collected before anything is dropped, because dropping changes trees and
            // records while the loop runs.
            ids.clear();
            large.forEachEntry([&](const CliqueSet& e) { ids.push_back(e.key); });
            pair.forEachEntry([&](const SizeTwoCliqueSet& e) { ids.push_back(e.key); });
            for (int id : ids) {
                const CliqueRecord rec = cliqueRecords[id];
                if (rec.firstPos == -1) continue;
                for (int k = rec.firstPos; k < rec.endPos; ++k) {
                    CliqueVar u = memberPool[k];
                    if (u.col == t.col) continue;
                    if (!fixFalseCounted(domain, u)) return;
                }
                if (cliqueRecords[id].firstPos != -1) dropClique(id);
            }
        }
        // The false literal's trees leave their roots as well: its cliques
        // that stay stored no longer list it (while presolve works, its pair
        // cliques stay stored and are reached only through their other member).
        CliqueVar f = t.complement();
        const HgHashTree<CliqueSet> fLarge = largeCliqueTrees[f.index()].detach();
        const HgHashTree<SizeTwoCliqueSet> fPair = pairCliqueTrees[f.index()].detach();
        ids.clear();
        fPair.forEachEntry([&](const SizeTwoCliqueSet& e) { ids.push_back(e.key); });
        if (!presolveActive) {
            for (int id : ids)
                if (cliqueRecords[id].firstPos != -1) dropClique(id);
        }
        ids.clear();
        fLarge.forEachEntry([&](const CliqueSet& e) { ids.push_back(e.key); });
        for (int id : ids) {
            CliqueRecord& rec = cliqueRecords[id];
            if (rec.firstPos == -1) continue;
            // False members stay in the pool and are only counted. A clique with at most one
            // member not known false excludes nothing: a clique of 4 goes when its third member
            // turns false.
            ++rec.falseCount;
            int size = rec.size();
            if (size - rec.falseCount <= 1) {
                dropClique(id);
            } else if (!presolveActive && rec.falseCount >= std::max(size / 2, 10)) {
                copy.assign(memberPool.begin() + rec.firstPos, memberPool.begin() + rec.endPos);
                dropClique(id);
                copy.erase(std::remove_if(copy.begin(), copy.end(),
                                          [&](CliqueVar u) {
                                              // True for a literal fixed false: a literal with
                                              // value 1 whose column sits at 0, or one with value
                                              // 0 whose column sits at 1.
                                              return domain.isFixed(u.col) && domain.col_lower_[u.col] == 1.0 - u.val;
                                          }),
                           copy.end());
                if (copy.size() >= 2) insertCliqueRecord(copy.data(), static_cast<int>(copy.size()), false, INT_MAX);
            }
        }
    }
    // Run only when the queue is empty, so propagation does not start from half-settled cliques.
    // It may fix more literals and come back here through markLiteralFalse.
    if (!domain.infeasible()) propagateAndSweep(domain);
}

void HgCliqueTable::markLiteralFalse(HgDomain& domain, int col, int val) {
    CliqueVar v(col, val);
    // Unlike fixFalseCounted, this queues the literal even if its column was fixed before.
    // propagateAndSweep and removeFixedColumns pass columns the domain has already fixed but whose
    // cliques are still stored; without queueing, those cliques would stay.
    bool wasFixed = domain.isFixed(col);
    if (!makeFalse(domain, v)) return;
    if (!wasFixed) ++fixCount;
    pendingFalse.push_back(v);
    settlePendingFalse(domain);
}

// Alternates between domain propagation and clearing newly fixed columns from the table until
// propagation leaves the change stack at the same size. Only the changes added by the latest
// propagation are looked at.
void HgCliqueTable::propagateAndSweep(HgDomain& domain) {
    for (;;) {
        int before = domain.stackSize();
        domain.propagate();
        if (domain.infeasible() || domain.stackSize() == before) return;
        int after = domain.stackSize();
        for (int k = before; k < after && k < domain.stackSize(); ++k) {
            int j = domain.changeStack()[k].column;
            if (j < 0 || j >= numCols() || !domain.isFixed(j)) continue;
            double v = domain.col_lower_[j];
            // Only the values 0 and 1 correspond to a literal; an integer column fixed at 3, say,
            // has none.
            if (v != 0.0 && v != 1.0) continue;
            int falseVal = 1 - static_cast<int>(v);
            if (literalCliqueCount[CliqueVar(j, falseVal).index()] > 0) {
                markLiteralFalse(domain, j, falseVal);
                if (domain.infeasible()) return;
            }
        }
    }
}

void HgCliqueTable::fixImpliedByLiteral(HgDomain& domain, int col, int val) {
    // The bound changes made here call back into this method for the columns
    // they fix; those calls are queued and run by the outermost call, so the
    // stack stays flat on long chains of implications.
    if (inImpliedFixing) {
        impliedQueue.push_back(CliqueVar(col, val));
        return;
    }
    inImpliedFixing = true;
    impliedQueue.clear();
    impliedQueue.push_back(CliqueVar(col, val));
    // Indexed instead of using iterators, because nested calls append to the queue during the loop
    // and may move its storage.
    for (std::size_t q = 0; q < impliedQueue.size() && !domain.infeasible(); ++q)
        fixImpliedByOneLiteral(domain, impliedQueue[q].col, impliedQueue[q].val);
    impliedQueue.clear();
    inImpliedFixing = false;
}

// Applies what one true literal implies by changing bounds only: no clique is dropped and no count
// changes. The trees can therefore be walked directly, without the detaching that
// settlePendingFalse needs.
void HgCliqueTable::fixImpliedByOneLiteral(HgDomain& domain, int col, int val) {
    CliqueVar t(col, val);
    // Every fixing of this call names the literal it was called for, also
    // those along the replacement chain and those of the chain's end (the
    // fixings of a replacement column reach this method again with their own
    // literal).
    const HgDomain::Reason implied = HgDomain::Reason::cliqueTable(col, val);
    // Each replacement column on the way is set to the value the literal forces on it, and the
    // cliques are then read at the end of the chain, where moveLiteral has put them. Bounds
    // already in place are skipped so that no empty change is recorded.
    while (replacementOfCol[t.col] != 0) {
        CliqueVar r = replacements[replacementOfCol[t.col] - 1].literal;
        t = t.val ? r : r.complement();
        if (t.val && domain.col_lower_[t.col] != 1.0)
            domain.changeBound(HgBoundType::kLower, t.col, 1.0, implied);
        else if (!t.val && domain.col_upper_[t.col] != 0.0)
            domain.changeBound(HgBoundType::kUpper, t.col, 0.0, implied);
        if (domain.infeasible()) return;
    }
    // Sets every member on another column to false: a literal with value 1 gets upper bound 0, one
    // with value 0 gets lower bound 1. Returning true on infeasibility stops the tree walk and
    // also skips the pair cliques.
    auto fixMembers = [&](int id) {
        const CliqueRecord& rec = cliqueRecords[id];
        const int end = rec.endPos;
        for (int k = rec.firstPos; k < end; ++k) {
            // Long cliques fix columns scattered over the model: their
            // matrix data is fetched a few members ahead.
            if (k + 8 < end) domain.prefetchColumnStart(memberPool[k + 8].col);
            if (k + 4 < end) domain.prefetchColumnEntries(memberPool[k + 4].col);
            CliqueVar u = memberPool[k];
            if (u.col == t.col) continue;
            if (u.val && domain.col_upper_[u.col] != 0.0)
                domain.changeBound(HgBoundType::kUpper, u.col, 0.0, implied);
            else if (!u.val && domain.col_lower_[u.col] != 1.0)
                domain.changeBound(HgBoundType::kLower, u.col, 1.0, implied);
            if (domain.infeasible()) return true;
        }
        return false;
    };
    if (largeCliqueTrees[t.index()].forEachEntryUntil([&](const CliqueSet& e) { return fixMembers(e.key); })) return;
    pairCliqueTrees[t.index()].forEachEntryUntil([&](const SizeTwoCliqueSet& e) { return fixMembers(e.key); });
}

void HgCliqueTable::removeFixedColumns(HgDomain& domain) {
    // The table and the domain may differ in their number of columns, so only those present in
    // both are visited.
    int n = std::min(numCols(), static_cast<int>(domain.col_lower_.size()));
    int before = fixCount;
    for (int j = 0; j < n; ++j) {
        if (colRetired[j] || !domain.isFixed(j)) continue;
        double v = domain.col_lower_[j];
        if (v != 0.0 && v != 1.0) continue;
        markLiteralFalse(domain, j, 1 - static_cast<int>(v));
        if (domain.infeasible()) return;
    }
    if (fixCount != before) propagateAndSweep(domain);
}

// ---------------------------------------------------------------- adding

void HgCliqueTable::registerClique(HgDomain& domain, CliqueVar* L, int n, bool equality, int sourceRow) {
    // Entry point for a newly found clique. L is working storage: it is overwritten with the
    // mapped literals and compacted, so the caller must not expect its contents back. The domain
    // may be infeasible on return.
    for (int i = 0; i < n; ++i) {
        L[i] = followReplacement(L[i]);
        // A literal that is already true settles the clique at once: all others are false, and
        // nothing needs storing.
        if (domain.isFixed(L[i].col) && domain.col_lower_[L[i].col] == static_cast<double>(L[i].val)) {
            // the literals after i are fixed as they were given (settling
            // follows their replacements)
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                if (!fixFalseCounted(domain, L[j])) break;
            }
            settlePendingFalse(domain);
            return;
        }
    }
    // The check compares all pairs, so its cost grows with the square of n; longer cliques are
    // stored without it.
    if (n <= 100) {
        bool newEdge = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (domain.isFixed(L[i].col)) continue;
            // Neither this literal nor its complement is in any clique, so no stored clique can
            // say anything about its pairs. They are all new, and the inner loop is spared.
            if (literalCliqueCount[L[i].index()] == 0 && literalCliqueCount[L[i].complement().index()] == 0) {
                newEdge = true;
                continue;
            }
            for (int k = i + 1; k < n; ++k) {
                if (domain.isFixed(L[k].col)) continue;
                if (L[i].col != L[k].col && sharedClique(queryCount, L[i], L[k]) != -1) continue;
                newEdge = true;
                bool complementary = checkNewEdge(domain, L[i], L[k]);
                if (domain.infeasible()) return;
                // Exactly one of the two literals is true, so the rest of the clique is false and
                // the clique itself need not be stored.
                if (complementary) {
                    // the literals as the first step mapped them: a literal
                    // of the column just replaced fixes that column, and
                    // settling fixes its replacement
                    for (int l = 0; l < n; ++l) {
                        if (l == i || l == k) continue;
                        if (!fixFalseCounted(domain, L[l])) break;
                    }
                    settlePendingFalse(domain);
                    return;
                }
            }
        }
        // Every pair is already covered by stored cliques. A clique that comes from a row is
        // stored even so, because its record ties the row to the merging step.
        if (!newEdge && sourceRow == INT_MAX) return;
    }
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (!domain.isFixed(L[i].col)) L[m++] = L[i];
    if (m < 2) return;
    // The insertion may queue literals that came up twice or beside their complement, hence the
    // settling right after it.
    insertCliqueRecord(L, m, equality, sourceRow);
    settlePendingFalse(domain);
}

// Returns false on every path, so checkNewEdge can pass the result on as not complementary.
// Whether the fixing made the domain infeasible is read by the caller from the domain.
bool HgCliqueTable::handleFalseLiteral(HgDomain& domain, CliqueVar v) {
    bool wasFixed = domain.isFixed(v.col);
    if (!makeFalse(domain, v)) return false;
    if (wasFixed) return false;
    ++fixCount;
    pendingFalse.push_back(v);
    settlePendingFalse(domain);
    return false;
}

// Draws conclusions from the new fact that a and b cannot both be true. Returns true when exactly
// one of them holds, or when fixing failed, so the caller checks the domain for infeasibility
// before using the answer.
bool HgCliqueTable::checkNewEdge(HgDomain& domain, CliqueVar a, CliqueVar b) {
    if (a.col == b.col) {
        if (a.val != b.val) return true;
        // The same literal twice in one clique can only be false.
        return handleFalseLiteral(domain, a);
    }
    // If b were true, the new pair would make a false, while the stored clique with the complement
    // of a would make a true. So b is false; the next line is the same with the roles exchanged.
    if (sharedClique(queryCount, a.complement(), b) != -1) return handleFalseLiteral(domain, b);
    if (sharedClique(queryCount, b.complement(), a) != -1) return handleFalseLiteral(domain, a);
    if (sharedClique(queryCount, a.complement(), b.complement()) == -1) return false;
    // The stored clique says at least one of a and b is true; with the new pair it is exactly one.
    // One of the two complements is then true, so all other members are false and the clique has
    // no more to say. Each round drops one clique, which ends the loop.
    for (;;) {
        int id = sharedClique(queryCount, a.complement(), b.complement());
        if (id == -1) break;
        const CliqueRecord rec = cliqueRecords[id];
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            CliqueVar u = memberPool[k];
            if (u == a.complement() || u == b.complement()) continue;
            if (!fixFalseCounted(domain, u)) return true;
        }
        dropClique(id);
    }
    settlePendingFalse(domain);
    if (domain.infeasible()) return false;
    // Cliques holding both a and b are used up the same way. After both loops no clique contains a
    // literal of each column, so the move below cannot bring a literal together with itself or its
    // complement in one clique.
    for (;;) {
        int id = sharedClique(queryCount, a, b);
        if (id == -1) break;
        const CliqueRecord rec = cliqueRecords[id];
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            CliqueVar u = memberPool[k];
            if (u == a || u == b) continue;
            if (!fixFalseCounted(domain, u)) return true;
        }
        dropClique(id);
    }
    settlePendingFalse(domain);
    // The settling may already have fixed one of the columns, and the other with it, so no
    // replacement is needed.
    if (domain.isFixed(a.col) || domain.isFixed(b.col) || domain.infeasible()) return true;
    int column;
    CliqueVar lit;
    // The larger column number is replaced by the smaller, which keeps the chains in
    // followReplacement finite. The literal stored is the one equal to the column being 1: for a =
    // (7,1) and b = (3,1), column 7 becomes (3,0), meaning x7 = 1 - x3.
    if (b.col < a.col) {
        column = a.col;
        lit = a.val ? b.complement() : b;
    } else {
        column = b.col;
        lit = b.val ? a.complement() : a;
    }
    replacements.push_back({column, lit});
    replacementOfCol[column] = static_cast<int>(replacements.size());
    moveLiteral(CliqueVar(column, 1), lit);
    moveLiteral(CliqueVar(column, 0), lit.complement());
    return true;
}

// Renames a literal in all its cliques. Adding the two counts is right only because no clique
// holds both literals, which checkNewEdge ensures beforehand.
void HgCliqueTable::moveLiteral(CliqueVar from, CliqueVar to) {
    literalCliqueCount[to.index()] += literalCliqueCount[from.index()];
    literalCliqueCount[from.index()] = 0;
    largeCliqueTrees[from.index()].forEachEntry([&](const CliqueSet& e) {
        largeCliqueTrees[to.index()].insert(e);
        memberPool[e.pos] = to;
    });
    largeCliqueTrees[from.index()].clear();
    pairCliqueTrees[from.index()].forEachEntry([&](const SizeTwoCliqueSet& e) {
        pairCliqueTrees[to.index()].insert(e);
        CliqueRecord& rec = cliqueRecords[e.key];
        // Pair entries do not store a position, so the slot is found by comparing the first of the
        // two members.
        int pos = memberPool[rec.firstPos] == from ? rec.firstPos : rec.firstPos + 1;
        CliqueVar other = memberPool[pos == rec.firstPos ? rec.firstPos + 1 : rec.firstPos];
        // The index key is made from the literals, so the old key has to go and a new one be
        // entered; otherwise sharedClique would miss the pair under its new name.
        pairCliqueIndex.erase(pairKey(other, from));
        memberPool[pos] = to;
        pairCliqueIndex[pairKey(other, to)] = e.key;
    });
    pairCliqueTrees[from.index()].clear();
}

// ---------------------------------------------------------------- extraction

void HgCliqueTable::knapsackScan(HgDomain& domain, std::vector<std::pair<double, CliqueVar>>& bins, double capacity,
                                 double feastol, std::int64_t limit, bool respectLimit) {
    // Takes bins sorted by descending value whose true literals must fit into capacity, and
    // registers groups in which any two exceed it. The descending order is what makes the early
    // exit and the binary search right.
    int b = static_cast<int>(bins.size());
    if (b < 2) return;
    // If even the two largest values fit together, no pair conflicts.
    if (capacity + feastol >= bins[0].first + bins[1].first) return;
    std::vector<CliqueVar>& clique = scanClique;
    for (int k = b - 1; k >= 1; --k) {
        if (respectLimit && totalMembers >= limit) return;
        // What is left beside entry k; the entries before it that exceed this conflict with k and,
        // being no smaller than it, with one another. For capacity 10 and values 8, 6, 5, 3, the
        // value 3 leaves 7 and gives {8, 3}, then 5 leaves 5 and gives {8, 6, 5}.
        double thr = capacity + feastol - bins[k].first;
        // number of leading binaries with value above thr (values descend)
        int lo = 0, hi = k;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (bins[mid].first > thr)
                lo = mid + 1;
            else
                hi = mid;
        }
        int s = lo;
        if (s == 0) continue;
        clique.clear();
        for (int i = 0; i < s; ++i) clique.push_back(bins[i].second);
        clique.push_back(bins[k].second);
        registerClique(domain, clique.data(), static_cast<int>(clique.size()), false, INT_MAX);
        if (domain.infeasible()) return;
        // All entries before k are in this clique, so cliques from smaller k would be subsets of
        // it.
        if (s == k) return;
    }
}

// Reads a row of the form sum of vals times columns <= rhs. It tightens integer columns, records
// bounds that depend on binaries, and finally looks for cliques among the binaries.
void HgCliqueTable::extractCliquesFromRow(HgDomain& domain, const HgLp& model, const int* inds, const double* vals,
                                          int len, double rhs, double feastol, int setupMembers) {
    if (totalMembers >= memberLimit) return;
    // A negative argument stands for the count remembered in the table.
    if (setupMembers < 0) setupMembers = setupMemberCount;
    HgDoubleDouble minact = 0.0;
    int nbin = 0;
    for (int k = 0; k < len; ++k) {
        int c = inds[k];
        // The smallest activity uses the lower bound for positive and the upper bound for other
        // coefficients. If one of these is infinite, the row has no finite slack and tells
        // nothing.
        double bnd = vals[k] > 0 ? domain.col_lower_[c] : domain.col_upper_[c];
        if (std::isinf(bnd)) return;
        if (vals[k] != 0) minact += HgDoubleDouble(vals[k]) * bnd;
        if (isIntegerCol(model, c) && domain.col_lower_[c] == 0.0 && domain.col_upper_[c] == 1.0) ++nbin;
    }
    HgDoubleDouble slack = HgDoubleDouble(rhs) - minact;
    // A proposed bound that does not tighten changes nothing; the plain
    // double estimate of the quotient settles that for most entries (the
    // proposal is monotone in the quotient) before the exact division.
    const double slackApprox = static_cast<double>(slack);
    for (int k = 0; k < len; ++k) {
        int c = inds[k];
        if (vals[k] == 0 || !isIntegerCol(model, c)) continue;
        if (vals[k] > 0) {
            // With slack 7, coefficient 2 and lower bound 0 the exact quotient is 3.5 and the new
            // upper bound 3. If even the estimate from below reaches the present upper bound, the
            // exact value cannot tighten it and the division is skipped.
            if (std::floor(quotientFloor(slackApprox / vals[k]) + domain.col_lower_[c] + feastol) >= domain.col_upper_[c])
                continue;
            double q = static_cast<double>(slack / vals[k]);
            double ub = std::floor(q + domain.col_lower_[c] + feastol);
            domain.changeBound(HgBoundType::kUpper, c, ub, kReasonFixing);
        } else {
            // the quotient is negative here: estimated from above through
            // the negated division
            if (std::ceil(-quotientFloor(slackApprox / -vals[k]) + domain.col_upper_[c] - feastol) <= domain.col_lower_[c])
                continue;
            double q = static_cast<double>(slack / vals[k]);
            double lb = std::ceil(q + domain.col_upper_[c] - feastol);
            domain.changeBound(HgBoundType::kLower, c, lb, kReasonFixing);
        }
        if (domain.infeasible()) return;
    }
    // with fewer than two binaries the row gives neither cliques nor
    // variable bounds
    if (nbin < 2) return;
    std::vector<std::pair<double, CliqueVar>>& sorted = rowBinaries;
    std::vector<int>& binPos = rowBinaryPos;
    std::vector<int>& otherPos = rowOtherPos;
    sorted.clear();
    binPos.clear();
    otherPos.clear();
    // The binaries are determined again because the loop above may have fixed some of those
    // counted in nbin.
    for (int k = 0; k < len; ++k) {
        int c = inds[k];
        if (vals[k] == 0) continue;
        if (isIntegerCol(model, c) && domain.col_lower_[c] == 0.0 && domain.col_upper_[c] == 1.0)
            binPos.push_back(k);
        else
            otherPos.push_back(k);
    }
    if (binPos.empty()) return;
    // variable bounds implied by the binaries go to the implication store.
    // The bound J an entry gets grows with w when its value is positive and
    // falls with w when negative (every rounding step is monotone), and it
    // only counts when below the upper respectively above the lower bound:
    // an entry that the smallest w, that of the largest binary value, does
    // not bound is bounded by no binary and is left out once per row.
    {
        double largest = 0;
        for (int m : binPos) largest = std::max(largest, std::fabs(vals[m]));
        const double w = static_cast<double>(slack) - largest;
        std::size_t kept = 0;
        for (int l : otherPos) {
            int c = inds[l];
            if (domain.isFixed(c)) continue;
            double a = vals[l], lo = domain.col_lower_[c], up = domain.col_upper_[c];
            bool may;
            if (a > 0) {
                double J = (w + a * lo) / a;
                if (isIntegerCol(model, c)) J = std::floor(J + feastol);
                may = J < up - feastol;
            } else {
                double J = (w + a * up) / a;
                if (isIntegerCol(model, c)) J = std::ceil(J - feastol);
                may = J > lo + feastol;
            }
            if (may) otherPos[kept++] = l;
        }
        otherPos.resize(kept);
    }
    // w is the slack left when the binary is at its costly value, 1 for a positive and 0 for a
    // negative coefficient; J is the bound on the other column in that state.
    for (int m : binPos) {
        double w = static_cast<double>(slack) - std::fabs(vals[m]);
        for (int l : otherPos) {
            int c = inds[l];
            double a = vals[l], lo = domain.col_lower_[c], up = domain.col_upper_[c];
            if (a > 0) {
                double J = (w + a * lo) / a;
                if (isIntegerCol(model, c)) J = std::floor(J + feastol);
                // The bound is written as a line through both states of the binary. With w = 6, a
                // = 2, lo = 0 and up = 8, J is 3: for a positive binary the coefficient is 3 - 8 =
                // -5 and the constant 8, so x = 1 gives 3 and x = 0 gives 8. That form needs a
                // finite up.
                if (J < up - feastol) {
                    if (vals[m] < 0)
                        recordVarUpperBound(domain, c, inds[m], up - J, J);
                    else if (!std::isinf(up))
                        recordVarUpperBound(domain, c, inds[m], J - up, up);
                }
            } else {
                double J = (w + a * up) / a;
                if (isIntegerCol(model, c)) J = std::ceil(J - feastol);
                if (J > lo + feastol) {
                    if (vals[m] < 0)
                        recordVarLowerBound(domain, c, inds[m], lo - J, J);
                    else if (!std::isinf(lo))
                        recordVarLowerBound(domain, c, inds[m], J - lo, lo);
                }
            }
        }
    }
    if (binPos.size() < 2) return;
    // by |value| descending, ties the later entry first (binPos ascends)
    std::sort(binPos.begin(), binPos.end(), [&](int x, int y) {
        if (std::fabs(vals[x]) != std::fabs(vals[y])) return std::fabs(vals[x]) > std::fabs(vals[y]);
        return x > y;
    });
    // The literal is the state in which the entry uses slack: value 1 for a positive coefficient,
    // value 0 for a negative one.
    for (int k : binPos) sorted.push_back({std::fabs(vals[k]), CliqueVar(inds[k], vals[k] > 0 ? 1 : 0)});
    double s = static_cast<double>(slack);
    if (s + feastol >= sorted[0].first + sorted[1].first) return;
    std::int64_t nnz = model.a_matrix_.start_.empty() ? 0 : model.a_matrix_.start_.back();
    // Bounds the growth from one row by the smaller of two limits. With 5000 members stored and 30
    // binaries the first gives 5300; with 1000 setup members and 20000 nonzeros the second gives
    // 181000, so the scan stops at 5300.
    std::int64_t limit = std::min<std::int64_t>(totalMembers + 10 * static_cast<std::int64_t>(sorted.size()),
                                                setupMembers + 4 * nnz + 100000);
    knapsackScan(domain, sorted, s, feastol, limit, true);
}

void HgCliqueTable::cliquesFromNormalizedRow(HgDomain& domain, const HgLp& model, const std::vector<int>& inds,
                                             const std::vector<double>& vals, const std::vector<std::uint8_t>& orientation,
                                             double rhs, std::vector<int>& order,
                                             std::vector<std::pair<double, CliqueVar>>& cliqueBuffer, double feastol) {
    // Expects a row with positive values in which each entry is the distance of its column from
    // one bound: the lower bound for orientation 1, the upper bound otherwise. rhs has to be
    // shifted accordingly, as extractCliquesFromModel does.
    const int n = static_cast<int>(inds.size());
    auto isBinary = [&](int c) {
        return isIntegerCol(model, c) && domain.col_lower_[c] == 0.0 && domain.col_upper_[c] == 1.0;
    };
    order.resize(n);
    for (int k = 0; k < n; ++k) order[k] = k;
    // Binaries are moved to the front of order, so positions below b are binaries and the rest are
    // candidates for variable bounds.
    const int b = static_cast<int>(
        std::partition(order.begin(), order.end(), [&](int k) { return isBinary(inds[k]); }) - order.begin());
    // Variable bounds: the slack a true binary leaves bounds every other
    // entry y_i <= w / vals[i], y_i its distance from the bound it stands for.
    // The bound only counts when it is below the entry's range, a test
    // monotone in the bound; the bound grows with w, which is smallest for
    // the largest binary value. Entries that even this smallest bound
    // (estimated from below) does not beat are left out once per row, and
    // per pair the exact division only runs when the estimate passes.
    if (b > 0 && b < n) {
        double largest = vals[order[0]];
        for (int p = 1; p < b; ++p) largest = std::max(largest, vals[order[p]]);
        auto mayBound = [feastol](const BoundTarget& t, double approx) {
            double h = quotientFloor(approx);
            if (t.integer) h = std::floor(h + feastol);
            return t.range - feastol > h;
        };
        boundTargets.clear();
        for (int q = b; q < n; ++q) {
            const int i = order[q];
            const int c = inds[i];
            if (domain.isFixed(c)) continue;
            BoundTarget t;
            t.col = c;
            t.val = vals[i];
            t.lower = domain.col_lower_[c];
            t.upper = domain.col_upper_[c];
            t.range = t.upper - t.lower;
            t.integer = isIntegerCol(model, c);
            t.upperSide = orientation[i] == 1;
            if (mayBound(t, (rhs - largest) / t.val)) boundTargets.push_back(t);
        }
        for (int p = 0; p < b && !boundTargets.empty(); ++p) {
            const int j = order[p];
            const HgDoubleDouble w = HgDoubleDouble(rhs) - vals[j];
            const double wApprox = rhs - vals[j];
            for (const BoundTarget& t : boundTargets) {
                if (!mayBound(t, wApprox / t.val)) continue;
                double h = static_cast<double>(w / t.val);
                if (t.integer) h = std::floor(h + feastol);
                if (!(t.range - feastol > h)) continue;
                // y_i <= constant + coef * x_j
                const double coef = orientation[j] == 1 ? h - t.range : t.range - h;
                const double constant = orientation[j] == 1 ? t.range : h;
                // Translates the distance back to the column: measured from below, column = lower
                // + y and the bound is an upper one; measured from above, column = upper - y, so
                // the sign of the coefficient turns and it becomes a lower bound.
                if (t.upperSide)
                    recordVarUpperBound(domain, t.col, inds[j], coef, t.lower + constant);
                else
                    recordVarLowerBound(domain, t.col, inds[j], -coef, t.upper - constant);
            }
        }
    }
    if (b < 2) return;
    std::sort(order.begin(), order.begin() + b, [&](int x, int y) {
        if (vals[x] != vals[y]) return vals[x] > vals[y];
        return x > y;
    });
    cliqueBuffer.clear();
    for (int p = 0; p < b; ++p) {
        const int k = order[p];
        cliqueBuffer.push_back({vals[k], CliqueVar(inds[k], orientation[k] == 1 ? 1 : 0)});
    }
    if (rhs + feastol >= cliqueBuffer[0].first + cliqueBuffer[1].first) return;
    // Twice the smallest value is the least that any pair can add up to. With values 6, 6, 6 and
    // rhs 10 all pairs conflict, so one clique of all binaries replaces the scan.
    if (2 * cliqueBuffer[b - 1].first - feastol > rhs) {
        // every pair conflicts
        std::vector<CliqueVar>& all = scanClique;
        all.clear();
        for (const auto& e : cliqueBuffer) all.push_back(e.second);
        registerClique(domain, all.data(), b, false, INT_MAX);
        return;
    }
    knapsackScan(domain, cliqueBuffer, rhs, feastol, 0, false);
}

void HgCliqueTable::extractCliquesFromModel(HgDomain& domain, const HgLp& model, const std::vector<int>& rowStart,
                                            const std::vector<int>& rowIndex, const std::vector<double>& rowValue,
                                            double feastol, bool transformRows) {
    if (model.integrality_.empty()) return;
    const HgMipSolverData* d = domain.mipsolver ? domain.mipsolver->mipdata_.get() : nullptr;
    const double smallCoefTol = d ? d->epsilon : 1e-9;
    // Rows that a restart took over from the LP's cuts come after the model
    // rows; the extraction ends at the first of them.
    int rowEnd = model.num_row_;
    // The row map is only consulted when it describes as many rows as the model has; otherwise all
    // rows are read.
    if (d && d->postsolveStack.numReducedRows() == model.num_row_)
        for (int i = 0; i < model.num_row_; ++i)
            if (d->postsolveStack.getOrigRowIndex(i) >= d->origModelNumRow) {
                rowEnd = i;
                break;
            }
    std::vector<CliqueVar> lits;
    // the row over the final columns of the replacement chains
    HgOpenHashTable<HgHashMapEntry> accumulated;
    std::vector<double> coefs;
    std::vector<int> inds, order;
    std::vector<double> vals;
    std::vector<std::uint8_t> orientation;
    std::vector<std::pair<double, CliqueVar>> cliqueBuffer;
    auto isBinary = [&](int c) {
        return isIntegerCol(model, c) && domain.col_lower_[c] == 0.0 && domain.col_upper_[c] == 1.0;
    };
    for (int i = 0; i < rowEnd; ++i) {
        if (domain.infeasible()) return;
        const int start = rowStart[i], end = rowStart[i + 1];
        // set-packing and set-partitioning rows: every entry not fixed at 0
        // a binary with coefficient 1
        if (model.row_upper_[i] == 1.0) {
            bool packing = true;
            lits.clear();
            for (int k = start; k < end && packing; ++k) {
                const int c = rowIndex[k];
                // A column fixed at 0 contributes nothing to the row and does not spoil the
                // set-packing form, so it is left out.
                if (domain.col_lower_[c] == 0.0 && domain.col_upper_[c] == 0.0) continue;
                packing = rowValue[k] == 1.0 && isBinary(c);
                lits.push_back(CliqueVar(c, 1));
            }
            if (packing) {
                // A lower side of 1 as well means exactly one literal is true, which is stored as
                // an equality. The row index is kept as the source so that merging can report on
                // the row later.
                if (lits.size() >= 2)
                    registerClique(domain, lits.data(), static_cast<int>(lits.size()), model.row_lower_[i] == 1.0, i);
                continue;
            }
        }
        if (!transformRows || totalMembers >= memberLimit) continue;
        double offset = 0;
        coefs.clear();
        for (int k = start; k < end; ++k) {
            int j = rowIndex[k];
            double a = rowValue[k];
            // Columns beyond the table's own have no replacement entry, hence the range test. With
            // x5 = 1 - x2, the term 3 x5 becomes 3 - 3 x2: the offset gains 3 and column 2 gets
            // -3.
            while (j < numCols() && replacementOfCol[j] != 0) {
                const CliqueVar r = replacements[replacementOfCol[j] - 1].literal;
                if (r.val == 0) {
                    // x_j = 1 - x_r
                    offset += a;
                    a = -a;
                }
                j = static_cast<int>(r.col);
            }
            // Two columns of the row may end at the same final column; their coefficients are
            // added up so that it appears once.
            if (HgHashMapEntry* e = accumulated.find(j)) {
                coefs[e->value] += a;
            } else {
                accumulated.insert(HgHashMapEntry{j, static_cast<int>(coefs.size())});
                coefs.push_back(a);
            }
        }
        // The lower side is handled as an upper side with all signs turned: a row >= 2 is read as
        // minus the row <= -2. The accumulated coefficients serve both sides and are cleared only
        // after the second.
        for (int side = 0; side < 2; ++side) {
            const double bound = side == 0 ? model.row_upper_[i] : model.row_lower_[i];
            if (std::isinf(bound)) continue;
            const double sign = side == 0 ? 1.0 : -1.0;
            double rhs = sign * (bound - offset);
            inds.clear();
            vals.clear();
            orientation.clear();
            int binaryCount = 0;
            bool abandoned = false;
            accumulated.forEach([&](const HgHashMapEntry& e) {
                if (abandoned) return;
                const int c = e.key;
                const double a = sign * coefs[e.value];
                if (std::fabs(a) < smallCoefTol) return;
                binaryCount += isBinary(c);
                if (a < 0) {
                    // With an infinite bound on this side the row's smallest activity is
                    // unbounded, so this side is given up. The return leaves only the current
                    // entry; the flag makes the remaining entries do nothing.
                    if (std::isinf(domain.col_upper_[c])) {
                        abandoned = true;
                        return;
                    }
                    inds.push_back(c);
                    vals.push_back(-a);
                    orientation.push_back(255);
                    // Substituting the distance from the upper bound moves a constant to the
                    // right. For -2x <= 3 with x <= 1 and y = 1 - x this gives 2y <= 5.
                    rhs -= a * domain.col_upper_[c];
                } else {
                    if (std::isinf(domain.col_lower_[c])) {
                        abandoned = true;
                        return;
                    }
                    inds.push_back(c);
                    vals.push_back(a);
                    orientation.push_back(1);
                    rhs -= a * domain.col_lower_[c];
                }
            });
            if (abandoned || binaryCount == 0) continue;
            cliquesFromNormalizedRow(domain, model, inds, vals, orientation, rhs, order, cliqueBuffer, feastol);
            if (domain.infeasible()) return;
        }
        accumulated.clear();
    }
}

void HgCliqueTable::extractCliquesFromModel(HgMipSolver& mipsolver) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    extractCliquesFromModel(d.domain, *mipsolver.model, d.rowStart, d.rowIndex, d.rowValue, d.feastol);
}

void HgCliqueTable::extractCliquesFromObjective(HgMipSolver& mipsolver) {
    HgMipSolverData* d = mipsolver.mipdata_.get();
    if (d == nullptr || d->objective == nullptr) return;
    HgDomain& domain = d->domain;
    if (domain.infeasible()) return;
    // the binary front of the objective record needs two columns, and the
    // cutoff must bound the objective from below under the current bounds
    const int numBinary = d->objective->numBinaryColumns();
    if (numBinary < 2) return;
    HgDomain::ObjectivePropagator& objprop = domain.objectivePropagator();
    if (!objprop.isActive() || std::isinf(domain.propagatedObjectiveBound())) return;
    const int* inds = nullptr;
    const double* vals = nullptr;
    int len = 0;
    double rhs = kHgInf;
    objprop.objectiveRow(domain.stackSize() - 1, -1, inds, vals, len, rhs);
    // Without a finite right-hand side or with fewer than two entries no two literals can be shown
    // to conflict.
    if (std::isinf(rhs) || len < 2) return;
    extractCliquesFromCutoffRow(domain, *mipsolver.model, inds, vals, len, numBinary, rhs, d->feastol);
}

void HgCliqueTable::extractCliquesFromCutoffRow(HgDomain& domain, const HgLp&, const int* inds, const double* vals,
                                                int len, int numBinary, double rhs, double feastol) {
    if (domain.infeasible() || std::isinf(rhs)) return;
    std::vector<int> pos;
    // Only the first numBinary entries may become literals, and fixed ones are left out. The
    // activity below still runs over the full row, because the other columns use up slack too.
    for (int k = 0; k < numBinary && k < len; ++k)
        if (vals[k] != 0 && !domain.isFixed(inds[k])) pos.push_back(k);
    if (pos.size() < 2) return;
    std::sort(pos.begin(), pos.end(), [&](int x, int y) {
        if (std::fabs(vals[x]) != std::fabs(vals[y])) return std::fabs(vals[x]) > std::fabs(vals[y]);
        return x > y;
    });
    HgDoubleDouble minact = 0.0;
    int ninf = 0;
    domain.rowMinActivity(0, len, inds, vals, ninf, minact);
    // An infinite contribution leaves no finite slack to compare the binaries with.
    if (ninf != 0) return;
    const double slack = static_cast<double>(HgDoubleDouble(rhs) - minact);
    std::vector<std::pair<double, CliqueVar>> bins;
    bins.reserve(pos.size());
    for (int k : pos) bins.push_back({std::fabs(vals[k]), CliqueVar(inds[k], vals[k] > 0 ? 1 : 0)});
    if (slack + feastol >= bins[0].first + bins[1].first) return;
    knapsackScan(domain, bins, slack, feastol, 0, false);
}

// ---------------------------------------------------------------- separation

void HgCliqueTable::searchCliques(CliqueSearchData& data, int p, CliqueVar* X, int x) {
    // Recursive search for maximal cliques of large weight. The first p candidates can still
    // extend data.current; X holds literals that fit too but whose cliques were explored before.
    // Candidates are permuted in place, so a call may reorder only its first p entries.
    const std::vector<double>& s = *data.solution;
    CliqueVar* P = data.candidates.data();
    double w = data.currentWeight;
    // The weight of the clique plus all remaining candidates is the most this branch can reach;
    // below the required weight it is cut off.
    for (int i = 0; i < p; ++i) w += P[i].weight(s);
    if (w < data.minWeight - data.feastol) return;
    // Nothing can be added, and no explored literal fits either, so the clique is maximal and new.
    // With p of 0 but x above 0 it would be part of a clique already seen.
    if (p == 0 && x == 0) {
        if (w > data.minWeight + data.feastol) {
            // A clearly heavier clique replaces all found before. Their number is taken off
            // maxCliques so that discarded cliques still count towards the limit, and the raised
            // minWeight prunes the rest of the search.
            data.maxCliques -= static_cast<int>(data.found.size());
            data.found.clear();
            data.minWeight = w;
        }
        data.found.push_back(data.current);
        return;
    }
    ++data.calls;
    auto limitReached = [&]() {
        return data.calls >= data.maxCalls || static_cast<int>(data.found.size()) >= data.maxCliques ||
               data.queryCounter > data.maxQueries;
    };
    if (limitReached()) return;
    CliqueVar u;
    // The pivot is the heaviest literal of X and the candidates; one with weight of practically 1
    // is taken at once.
    double best = -1;
    bool chosen = false;
    for (int i = 0; i < x && !chosen; ++i) {
        double wi = X[i].weight(s);
        if (wi > best) {
            best = wi;
            u = X[i];
        }
        if (wi >= 1 - data.feastol) chosen = true;
    }
    for (int i = 0; i < p && !chosen; ++i) {
        double wi = P[i].weight(s);
        if (wi > best) {
            best = wi;
            u = P[i];
        }
        if (wi >= 1 - data.feastol) chosen = true;
    }
    std::vector<int> nb;
    queryNeighbourhood(nb, data.queryCounter, u, P, p);
    // Branching is needed only on candidates that are not neighbours of the pivot: a maximal
    // clique without any of them could be extended by the pivot. nb is ascending, so one pass
    // separates them.
    std::vector<CliqueVar> V;
    {
        std::size_t k = 0;
        for (int i = 0; i < p; ++i) {
            if (k < nb.size() && nb[k] == i) {
                ++k;
                continue;
            }
            V.push_back(P[i]);
        }
    }
    std::sort(V.begin(), V.end(), [&](CliqueVar a, CliqueVar b) {
        double wa = a.weight(s), wb = b.weight(s);
        if (wa != wb) return wa > wb;
        // Ties are broken by index, so the branching order does not depend on how earlier swaps
        // arranged the candidates.
        return a.index() > b.index();
    });
    std::vector<CliqueVar> Xl(X, X + x);
    for (CliqueVar v : V) {
        P = data.candidates.data();
        int vpos = -1;
        for (int i = 0; i < p; ++i)
            if (P[i] == v) vpos = i;
        if (vpos < 0) continue;
        queryNeighbourhood(nb, data.queryCounter, v, P, p);
        int pp = static_cast<int>(nb.size());
        // The neighbours of v come to the front, so the recursive call can use the first pp
        // entries without copying. The set of the first p entries stays the same, only its order
        // changes, which is why v was looked up by value.
        for (int k = 0; k < pp; ++k) std::swap(P[k], P[nb[k]]);
        queryNeighbourhood(nb, data.queryCounter, v, Xl.data(), static_cast<int>(Xl.size()));
        int xx = static_cast<int>(nb.size());
        for (int k = 0; k < xx; ++k) std::swap(Xl[k], Xl[nb[k]]);
        data.current.push_back(v);
        data.currentWeight += v.weight(s);
        std::vector<CliqueVar> Xsub(Xl.begin(), Xl.begin() + xx);
        searchCliques(data, pp, Xsub.data(), xx);
        P = data.candidates.data();
        // Read before the clique and its weight are restored, so both are back in their former
        // state even when the search stops here.
        bool stop = limitReached();
        data.current.pop_back();
        data.currentWeight -= v.weight(s);
        // All cliques with v in this branch are done, so its weight no longer counts towards what
        // the remaining candidates can reach.
        w -= v.weight(s);
        if (stop || data.minWeight > w) break;
        for (int i = 0; i < p; ++i)
            if (P[i] == v) {
                std::swap(P[i], P[p - 1]);
                --p;
                break;
            }
        // From here on v is an explored literal: later branches that v could extend are not
        // reported as maximal.
        Xl.push_back(v);
    }
}

int HgCliqueTable::subsumeCliques(HgDomain& domain, std::vector<CliqueVar>& C) {
    (void)domain;
    if (C.size() == 2) return 0;
    // Entries of hitCounter are zero between uses; the loop over hitList resets the ones it
    // touched, so resizing only has to fill new ids.
    hitCounter.resize(cliqueRecords.size(), 0);
    C.erase(std::remove_if(C.begin(), C.end(), [&](CliqueVar v) { return colRetired[v.col] != 0; }), C.end());
    for (CliqueVar v : C) {
        auto hit = [&](int id) {
            if (hitCounter[id] == 0) hitList.push_back(id);
            ++hitCounter[id];
        };
        largeCliqueTrees[v.index()].forEachEntry([&](const CliqueSet& e) { hit(e.key); });
        pairCliqueTrees[v.index()].forEachEntry([&](const SizeTwoCliqueSet& e) { hit(e.key); });
    }
    int removed = 0;
    bool contained = false;
    for (int id : hitList) {
        int h = hitCounter[id];
        hitCounter[id] = 0;
        CliqueRecord& rec = cliqueRecords[id];
        if (rec.firstPos == -1) continue;
        // a stored clique that holds all of C makes C redundant and stays
        if (h == static_cast<int>(C.size())) {
            contained = true;
            continue;
        }
        // All members not counted as false lie in C, so the stored clique is covered. An equality
        // stays, since one of its members must be true, and that makes the rest of C false: with
        // x1 + x2 = 1 stored and C = {x1, x2, x3}, x3 is queued.
        if (h == rec.size() - rec.falseCount) {
            if (!rec.isEquality) {
                // Keeps dropClique from reporting the source row as removed, as here only the
                // stored clique is superseded.
                rec.sourceRow = INT_MAX;
                dropClique(id);
                ++removed;
            } else {
                for (CliqueVar v : C) {
                    bool inside = false;
                    for (int k = rec.firstPos; k < rec.endPos; ++k)
                        if (memberPool[k] == v) inside = true;
                    if (!inside) pendingFalse.push_back(v);
                }
            }
        }
    }
    hitList.clear();
    // An empty C tells the caller that there is nothing left to store.
    if (contained) C.clear();
    if (!pendingFalse.empty())
        C.erase(std::remove_if(C.begin(), C.end(), [&](CliqueVar v) { return domain.isFixed(v.col); }), C.end());
    return removed;
}

void HgCliqueTable::separateCliqueCuts(HgDomain& domain, const std::vector<double>& sol, std::vector<CliqueCut>& cuts,
                                       double feastol, std::int64_t queryBudget) {
    if (queryCount > queryBudget) return;
    CliqueSearchData data;
    data.solution = &sol;
    data.feastol = feastol;
    // The search counts its own queries from 0, so it gets what is left of the budget; INT64_MAX
    // stands for no limit and is passed on unchanged.
    data.maxQueries = queryBudget == INT64_MAX ? INT64_MAX : queryBudget - queryCount;
    int n = std::min(numCols(), static_cast<int>(sol.size()));
    for (int j = 0; j < n; ++j) {
        if (domain.isFixed(j) || replacementOfCol[j] != 0 || colRetired[j]) continue;
        for (int val = 0; val < 2; ++val) {
            CliqueVar v(j, val);
            if (literalCliqueCount[v.index()] == 0) continue;
            // Literals with practically no weight cannot make a cut more violated. They are kept
            // out of the search, where they would only add branches, and used afterwards to
            // lengthen the cliques found.
            if (v.weight(sol) > feastol)
                data.candidates.push_back(v);
            else
                data.zeroWeight.push_back(v);
        }
    }
    searchCliques(data, static_cast<int>(data.candidates.size()), nullptr, 0);
    std::vector<int> nb;
    for (auto& C : data.found) {
        std::vector<CliqueVar> pool = data.zeroWeight;
        int len = static_cast<int>(pool.size());
        // After each member the neighbours are moved to the front and len shrinks to them, so in
        // the end the first len literals fit every member of the clique.
        for (CliqueVar c : C) {
            if (len == 0) break;
            queryNeighbourhood(nb, data.queryCounter, c, pool.data(), len);
            for (int k = 0; k < static_cast<int>(nb.size()); ++k) std::swap(pool[k], pool[nb[k]]);
            len = static_cast<int>(nb.size());
        }
        if (len > 1) {
            // The remaining literals fit the clique but not necessarily one another. In random
            // order each one accepted cuts the rest down to its neighbours, which leaves a set
            // that can be added as a whole.
            rng.shuffleArray(pool.data(), len);
            for (int j = 0; j < len; ++j) {
                queryNeighbourhood(nb, data.queryCounter, pool[j], pool.data() + j + 1, len - j - 1);
                for (int k = 0; k < static_cast<int>(nb.size()); ++k) std::swap(pool[j + 1 + k], pool[j + 1 + nb[k]]);
                len = j + 1 + static_cast<int>(nb.size());
            }
        }
        C.insert(C.end(), pool.begin(), pool.begin() + len);
        CliqueCut cut;
        int zeros = 0;
        for (CliqueVar v : C) {
            cut.inds.push_back(static_cast<int>(v.col));
            cut.vals.push_back(v.val ? 1.0 : -1.0);
            if (!v.val) ++zeros;
        }
        // A literal with value 0 stands for 1 - x, and its constant moves to the right. {x1, not
        // x2, not x3} gives x1 - x2 - x3 <= -1.
        cut.rhs = 1.0 - zeros;
        cuts.push_back(std::move(cut));
    }
    queryCount += data.queryCounter;
    if (!data.found.empty() && cliqueRecords.size() > 2) {
        hitCounter.resize(cliqueRecords.size(), 0);
        for (auto& C : data.found) {
            // The cuts are already built, so shortening C here does not affect them. A clique is
            // stored only if it replaced at least one stored clique; the source -1 marks it for
            // the second pass of mergeCliques.
            if (subsumeCliques(domain, C) != 0 && !C.empty())
                insertCliqueRecord(C.data(), static_cast<int>(C.size()), false, -1);
        }
    }
}

std::vector<std::vector<HgCliqueTable::CliqueVar>> HgCliqueTable::findMaximumCliques(const std::vector<CliqueVar>& L,
                                                                                  double feastol) {
    if (L.empty()) return {};
    int maxcol = 0;
    for (CliqueVar v : L) maxcol = std::max(maxcol, static_cast<int>(v.col));
    std::vector<double> s(maxcol + 1, 0.0);
    // Builds a point in which each column takes the value of its literal in L, so that searching
    // by weight favours the cliques with the most literals of L.
    for (CliqueVar v : L) s[v.col] = v.val;
    CliqueSearchData data;
    data.solution = &s;
    data.feastol = feastol;
    for (CliqueVar v : L)
        if (replacementOfCol[v.col] == 0 && !colRetired[v.col] && literalCliqueCount[v.index()] > 0)
            data.candidates.push_back(v);
    searchCliques(data, static_cast<int>(data.candidates.size()), nullptr, 0);
    queryCount += data.queryCounter;
    return data.found;
}

// ---------------------------------------------------------------- merging

void HgCliqueTable::gatherCandidates(HgDomain& domain, const std::vector<CliqueVar>& K, CliqueVar r,
                                     std::vector<CliqueVar>& cands) {
    // A literal that fits all of K shares a clique with r in particular, so looking through r's
    // cliques is enough. The marks keep out members of K and repeated literals.
    literalMarks.resize(2 * numCols(), 0);
    for (CliqueVar v : K) literalMarks[v.index()] = 1;
    auto take = [&](int id) {
        const CliqueRecord& rec = cliqueRecords[id];
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            CliqueVar u = memberPool[k];
            if (literalMarks[u.index()] || domain.isFixed(u.col)) continue;
            literalMarks[u.index()] = 1;
            cands.push_back(u);
        }
    };
    largeCliqueTrees[r.index()].forEachEntry([&](const CliqueSet& e) { take(e.key); });
    pairCliqueTrees[r.index()].forEachEntry([&](const SizeTwoCliqueSet& e) { take(e.key); });
    // Only the marks that were set are cleared, which leaves the array at zero for the next call
    // without a pass over all literals.
    for (CliqueVar v : K) literalMarks[v.index()] = 0;
    for (CliqueVar v : cands) literalMarks[v.index()] = 0;
}

void HgCliqueTable::filterAndComplete(const std::vector<CliqueVar>& K, CliqueVar r, std::vector<CliqueVar>& cands) {
    std::vector<int> nb;
    int len = static_cast<int>(cands.size());
    for (CliqueVar v : K) {
        // The candidates were taken from cliques of r, so they need no test against it.
        if (v == r) continue;
        if (len == 0) break;
        queryNeighbourhood(nb, queryCount, v, cands.data(), len);
        for (int k = 0; k < static_cast<int>(nb.size()); ++k) std::swap(cands[k], cands[nb[k]]);
        len = static_cast<int>(nb.size());
    }
    if (len > 0) {
        rng.shuffleArray(cands.data(), len);
        for (int j = 0; j < len; ++j) {
            queryNeighbourhood(nb, queryCount, cands[j], cands.data() + j + 1, len - j - 1);
            for (int k = 0; k < static_cast<int>(nb.size()); ++k) std::swap(cands[j + 1 + k], cands[j + 1 + nb[k]]);
            // Entries up to j are accepted, and behind them stay only the neighbours of entry j,
            // so what remains at the end is pairwise in conflict.
            len = j + 1 + static_cast<int>(nb.size());
        }
    }
    cands.resize(len);
}

void HgCliqueTable::extendClique(HgDomain& domain, std::vector<CliqueVar>& K) {
    literalMarks.resize(2 * numCols(), 0);
    int best = -1;
    for (int i = 0; i < static_cast<int>(K.size()); ++i) {
        if (domain.isFixed(K[i].col)) continue;
        // The literal in the fewest cliques tends to give the fewest candidates to look through.
        // If all columns are fixed there is nothing to extend, and K comes back empty.
        if (best < 0 || literalCliqueCount[K[i].index()] < literalCliqueCount[K[best].index()]) best = i;
    }
    if (best < 0) {
        K.clear();
        return;
    }
    CliqueVar r = K[best];
    std::vector<CliqueVar> cands;
    gatherCandidates(domain, K, r, cands);
    filterAndComplete(K, r, cands);
    K.insert(K.end(), cands.begin(), cands.end());
    // The stored form of K has to be dropped before this call, as mergeCliques does; otherwise a K
    // longer than two that gains no literal would be found contained in its own record and be
    // emptied.
    subsumeCliques(domain, K);
    K.erase(std::remove_if(K.begin(), K.end(),
                           [&](CliqueVar v) { return domain.isFixed(v.col) && domain.col_lower_[v.col] == 1.0 - v.val; }),
            K.end());
    settlePendingFalse(domain);
}

void HgCliqueTable::mergeCliques(HgDomain& domain, int nonzeros) {
    // Lets the table grow by at most about the given number of nonzeros before the first pass
    // stops.
    std::int64_t limit = static_cast<std::int64_t>(nonzeros) + totalMembers;
    int U = static_cast<int>(cliqueRecords.size());
    bool second = false;
    std::vector<CliqueVar> K, cands, L;
    for (int id = 0; id < U && !domain.infeasible(); ++id) {
        if (totalMembers >= limit) break;
        CliqueRecord rec = cliqueRecords[id];
        if (rec.firstPos == -1) continue;
        // Cliques without a row, such as those stored by separateCliqueCuts, wait for the second
        // pass, after the row cliques have been extended.
        if (rec.sourceRow == -1) {
            second = true;
            continue;
        }
        if (rec.sourceRow == INT_MAX && !rec.isEquality) continue;
        K.assign(memberPool.begin() + rec.firstPos, memberPool.begin() + rec.endPos);
        if (K.empty()) continue;
        int best = 0;
        for (int i = 1; i < static_cast<int>(K.size()); ++i)
            if (literalCliqueCount[K[i].index()] < literalCliqueCount[K[best].index()]) best = i;
        CliqueVar r = K[best];
        cands.clear();
        gatherCandidates(domain, K, r, cands);
        filterAndComplete(K, r, cands);
        // Without candidates a clique is still dropped and stored again: the
        // stored cliques it covers go, and so do its false literals.
        if (rec.isEquality) {
            for (CliqueVar c : cands) {
                markLiteralFalse(domain, c.col, c.val);
                if (domain.infeasible()) return;
            }
            continue;
        }
        int R = rec.sourceRow;
        // Dropping the record must not report the row as removed, since it usually lives on in the
        // extended clique. R keeps the row for the decision below.
        cliqueRecords[id].sourceRow = INT_MAX;
        L = cands;
        for (CliqueVar v : K)
            if (!colRetired[v.col]) L.push_back(v);
        dropClique(id);
        hitCounter.resize(cliqueRecords.size(), 0);
        for (CliqueVar v : L) {
            auto hit = [&](int cid) {
                if (hitCounter[cid] == 0) hitList.push_back(cid);
                ++hitCounter[cid];
            };
            largeCliqueTrees[v.index()].forEachEntry([&](const CliqueSet& e) { hit(e.key); });
            pairCliqueTrees[v.index()].forEachEntry([&](const SizeTwoCliqueSet& e) { hit(e.key); });
        }
        bool redundant = false, containedWithRow = false;
        for (int cid : hitList) {
            int h = hitCounter[cid];
            hitCounter[cid] = 0;
            CliqueRecord& c = cliqueRecords[cid];
            if (c.firstPos == -1) continue;
            // A stored clique holds all of L. Whether that clique belongs to a row itself decides
            // below what happens to row R.
            if (h == static_cast<int>(L.size())) {
                redundant = true;
                if (c.sourceRow != INT_MAX && c.sourceRow != -1) containedWithRow = true;
                continue;
            }
            if (h == c.size() - c.falseCount) {
                if (!c.isEquality) {
                    // Here the source row is left in place, so dropClique reports a covered row as
                    // removed, unlike in subsumeCliques.
                    dropClique(cid);
                } else {
                    for (CliqueVar v : L) {
                        bool inside = false;
                        for (int k = c.firstPos; k < c.endPos; ++k)
                            if (memberPool[k] == v) inside = true;
                        if (!inside) pendingFalse.push_back(v);
                    }
                }
            }
        }
        hitList.clear();
        // Row R is reported as removed only when another row's clique covers it. If the cover has
        // no row, R has to stay, and the literals it gained are still noted in mergeAdditions
        // while the clique is not stored a second time.
        if (redundant && containedWithRow) {
            if (R != INT_MAX && R != -1) removedOrigins.push_back(R);
        } else {
            for (CliqueVar c : cands) mergeAdditions.push_back({R, c});
            if (!redundant) {
                L.erase(std::remove_if(L.begin(), L.end(),
                                       [&](CliqueVar v) {
                                           return domain.isFixed(v.col) && domain.col_lower_[v.col] == 1.0 - v.val;
                                       }),
                        L.end());
                if (L.size() >= 2) insertCliqueRecord(L.data(), static_cast<int>(L.size()), false, R);
            }
        }
        settlePendingFalse(domain);
    }
    if (!second) return;
    for (int id = 0; id < U && !domain.infeasible(); ++id) {
        const CliqueRecord& rec = cliqueRecords[id];
        if (rec.firstPos == -1 || rec.sourceRow != -1) continue;
        K.assign(memberPool.begin() + rec.firstPos, memberPool.begin() + rec.endPos);
        // Dropped before extending, so that the clique does not meet its own record when stored
        // cliques are compared with it.
        dropClique(id);
        extendClique(domain, K);
        if (K.size() >= 2) insertCliqueRecord(K.data(), static_cast<int>(K.size()), false, INT_MAX);
    }
}

// ---------------------------------------------------------------- rebuilding

void HgCliqueTable::takeOver(HgCliqueTable& o) {
    memberPool = std::move(o.memberPool);
    largeCliqueTrees = std::move(o.largeCliqueTrees);
    pairCliqueTrees = std::move(o.pairCliqueTrees);
    pairCliqueIndex = std::move(o.pairCliqueIndex);
    freeRanges = std::move(o.freeRanges);
    freeIds = std::move(o.freeIds);
    cliqueRecords = std::move(o.cliqueRecords);
    literalCliqueCount = std::move(o.literalCliqueCount);
    pendingFalse = std::move(o.pendingFalse);
    replacementOfCol = std::move(o.replacementOfCol);
    replacements = std::move(o.replacements);
    removedOrigins = std::move(o.removedOrigins);
    mergeAdditions = std::move(o.mergeAdditions);
    literalMarks = std::move(o.literalMarks);
    colRetired = std::move(o.colRetired);
    hitCounter = std::move(o.hitCounter);
    hitList = std::move(o.hitList);
    rng = o.rng;
    fixCount = o.fixCount;
    totalMembers = o.totalMembers;
    memberLimit = o.memberLimit;
    setupMemberCount = o.setupMemberCount;
    parallelThreshold = o.parallelThreshold;
    presolveActive = o.presolveActive;
    queryCount = o.queryCount;
    // Moved-from containers are in an unspecified state, so the source is reset to a valid empty
    // table. The stamp array is not moved, as queryByMarks enlarges its own when needed.
    o.reset(0);
}

void HgCliqueTable::rebuildForColumns(int ncols, const std::vector<std::uint8_t>& keep, const HgDomain& domain,
                                      const std::vector<int>& colMap) {
    // Built beside the old table because the old records are read while new ones are inserted. The
    // replacement chains are not carried over; stored members were already renamed by moveLiteral.
    HgCliqueTable fresh(ncols);
    fresh.presolveActive = presolveActive;
    fresh.parallelThreshold = parallelThreshold;
    const HgLp* lp = domain.mipsolver ? domain.mipsolver->model : nullptr;
    std::vector<CliqueVar> lits;
    for (const CliqueRecord& rec : cliqueRecords) {
        if (rec.firstPos == -1) continue;
        lits.clear();
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            CliqueVar v = memberPool[k];
            int nc = v.col < colMap.size() ? colMap[v.col] : -1;
            // Members without a new column, or whose new column is no free binary to be kept, are
            // left out. Any part of a clique is still a clique, so the rest stays valid, but an
            // equality does not, as the true member may be gone; hence false below. Bounds and
            // keep are read by the new column number.
            if (nc < 0 || nc >= ncols) continue;
            if (lp && !isIntegerCol(*lp, nc)) continue;
            if (domain.col_lower_[nc] != 0.0 || domain.col_upper_[nc] != 1.0) continue;
            if (nc >= static_cast<int>(keep.size()) || !keep[nc]) continue;
            lits.push_back(CliqueVar(nc, static_cast<int>(v.val)));
        }
        if (lits.size() >= 2)
            fresh.insertCliqueRecord(lits.data(), static_cast<int>(lits.size()), false,
                                     rec.sourceRow == INT_MAX ? INT_MAX : -1);
    }
    takeOver(fresh);
    memberLimit = INT_MAX;
    // The domain is read-only here, so literals queued during the insertions cannot be fixed and
    // are discarded.
    pendingFalse.clear();
}

void HgCliqueTable::buildFromTable(const HgLp& model, const HgCliqueTable& src) {
    HgCliqueTable fresh(src.numCols());
    fresh.presolveActive = presolveActive;
    fresh.parallelThreshold = parallelThreshold;
    std::vector<CliqueVar> lits;
    for (const CliqueRecord& rec : src.cliqueRecords) {
        // Dead records, and cliques with at most one member not known false, have nothing to pass
        // on.
        if (rec.firstPos == -1 || rec.size() - rec.falseCount <= 1) continue;
        lits.clear();
        for (int k = rec.firstPos; k < rec.endPos; ++k) {
            CliqueVar v = src.memberPool[k];
            if (model.col_lower_[v.col] == 0.0 && model.col_upper_[v.col] == 1.0) lits.push_back(v);
        }
        if (lits.size() >= 2)
            fresh.insertCliqueRecord(lits.data(), static_cast<int>(lits.size()), false,
                                     rec.sourceRow == INT_MAX ? INT_MAX : -1);
    }
    // Copied after the insertions, so the literals are stored as they were read from the source
    // table instead of being mapped again.
    fresh.replacementOfCol = src.replacementOfCol;
    fresh.replacements = src.replacements;
    takeOver(fresh);
}
