// Bounded variable addition (letter a): clauses r | m for every r in R and m
// in M are replaced by (m | y) and (r | ~y) over a new variable y.
#include <unordered_map>

#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {
// Replaces groups of clauses that differ in one literal by fewer clauses over a new variable.
// doBVA counts hashes of touched clauses with one literal left out, then runs tryBVA on each
// touched literal that has two or more clauses. tryBVA grows the set M and the list of matched
// clauses greedily while the estimated saving rises, and only then edits the instance. The hash
// counts are shared state that lives beyond one call, so tryBVA also hashes the clauses it adds or
// shortens. Clause literals must be sorted, both for the hashes and for the binary searches.
std::uint64_t clause_hash(const std::vector<int>& lits, std::size_t skip) {
    std::uint64_t h = 0;
    bool started = false;
    for (std::size_t i = 0; i < lits.size(); ++i) {
        if (i == skip) continue;
        const auto s = static_cast<std::uint64_t>(static_cast<std::int64_t>(lits[i]));
        h = started ? h * 1000000007ull + s : s;
        started = true;
    }
    return h;
}
std::uint64_t hash_without(const std::vector<int>& lits, int lit) {
    const auto it = std::find(lits.begin(), lits.end(), lit);
    return clause_hash(lits, static_cast<std::size_t>(it - lits.begin()));
}
}  // namespace

void Preprocessor::bvaHashClause(int c) {
    const auto& lits = instance.clauses[static_cast<std::size_t>(c)].lits;
    if (lits.size() < 2) return;
    // Clauses that differ in one literal meet in the same bucket: (2,4,8) without 8 and (2,4,10)
    // without 10 both count under the hash of (2,4).
    for (std::size_t i = 0; i < lits.size(); ++i) ++bvaHashCounts[clause_hash(lits, i)];
}

int Preprocessor::singleDifference(int c, int d, int lit) const {
    const auto& C = instance.clauses[static_cast<std::size_t>(c)].lits;
    const auto& D = instance.clauses[static_cast<std::size_t>(d)].lits;
    // Returns the literal that d has in place of lit, or -1. With c = (2,4,8), d = (2,4,10) and
    // lit 8 the result is 10. Literals are non-negative, so -1 cannot be mistaken for one.
    if (C.size() != D.size() || c == d) return -1;
    int missing_c = -1, x = -1;
    int misses = 0;
    for (int l : C)
        if (!std::binary_search(D.begin(), D.end(), l)) {
            missing_c = l;
            if (++misses > 1) return -1;
        }
    if (missing_c != lit) return -1;
    misses = 0;
    for (int l : D)
        if (!std::binary_search(C.begin(), C.end(), l)) {
            x = l;
            if (++misses > 1) return -1;
        }
    return misses == 1 ? x : -1;
}

int Preprocessor::tryBVA(int l) {
    removeDuplicateClauses();
    std::vector<int> M{l};
    // Copied after duplicates are gone, so that two equal clauses do not count as two different
    // rests.
    std::vector<int> matched = instance.occurrences[static_cast<std::size_t>(l)];
    int best = 0, penalty = 0;
    auto rarest_other = [&](int c, int skip) {
        const auto& lits = instance.clauses[static_cast<std::size_t>(c)].lits;
        int m = -1;
        for (int x : lits) {
            if (x == skip) continue;
            if (m < 0 || instance.occurrences[static_cast<std::size_t>(x)].size() <
                             instance.occurrences[static_cast<std::size_t>(m)].size())
                m = x;
        }
        return m;
    };
    for (;;) {
        std::vector<std::pair<int, int>> pairs;
        for (int c : matched) {
            const auto& lits = instance.clauses[static_cast<std::size_t>(c)].lits;
            // A unit clause has no other literal, and rarest_other would give -1, which cannot be
            // used as an index below.
            if (lits.size() <= 1) continue;
            if (!bvaHashCounts.empty()) {
                auto it = bvaHashCounts.find(hash_without(lits, l));
                // A count of 1 means only this clause has that rest, so no partner exists. A count
                // of 0 means the rest was not hashed, and the full search still runs. Hash
                // collisions only raise a count and cost a needless search, as singleDifference
                // makes the real decision.
                if ((it == bvaHashCounts.end() ? 0 : it->second) == 1) continue;
            }
            // A partner shares all of c except l, so it must be listed under every other literal
            // of c. Scanning the shortest of those lists finds them all.
            const int m = rarest_other(c, l);
            for (int d : instance.occurrences[static_cast<std::size_t>(m)]) {
                const int x = singleDifference(c, d, l);
                if (x >= 0) pairs.push_back({x, c});
            }
        }
        if (pairs.empty()) break;
        // Sorting puts equal x next to each other, and the group scans below rely on that.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        for (const auto& [x, c] : pairs) {
            if (x != lit_neg(l)) continue;
            // (l | rest) and (~l | rest): strengthen to (rest).
            std::vector<int> twin = instance.clauses[static_cast<std::size_t>(c)].lits;
            std::replace(twin.begin(), twin.end(), l, lit_neg(l));
            std::sort(twin.begin(), twin.end());
            for (int d : instance.occurrences[static_cast<std::size_t>(lit_neg(l))])
                if (instance.clauses[static_cast<std::size_t>(d)].lits == twin) {
                    instance.removeClause(d);
                    break;
                }
            instance.removeLiteral(l, c);
            if (!bvaHashCounts.empty()) bvaHashClause(c);
            // Stops at once because pairs and matched describe the clauses as they were before
            // this edit. The result 1 is the one clause saved.
            return 1;
        }
        std::sort(M.begin(), M.end());
        int x = -1, c_best = 0;
        for (std::size_t i = 0; i < pairs.size();) {
            std::size_t e = i;
            while (e < pairs.size() && pairs[e].first == pairs[i].first) ++e;
            const int count = static_cast<int>(e - i);
            if (!std::binary_search(M.begin(), M.end(), pairs[i].first) && count > c_best) {
                c_best = count;
                x = pairs[i].first;
            }
            i = e;
        }
        if (x < 0) break;
        // With m literals in M and c_best clauses left, (m+1)*c_best clauses become (m+1)+c_best,
        // which saves m*(c_best-1)-1. For m = 1, two clauses save 0 and three save 1 (6 become 5).
        // The penalty takes off partners that do not exist.
        const int u = (c_best - 1) * static_cast<int>(M.size()) - penalty - 1;
        if (u > best) {
            best = u;
            M.push_back(x);
            std::vector<int> next;
            for (const auto& [y, c] : pairs)
                if (y == x) next.push_back(c);
            matched.swap(next);
            continue;
        }
        // A literal that helps with the complements already in the matched clauses.
        int best_score = best, ystar = -1, kstar = 0;
        for (std::size_t i = 0; i < pairs.size();) {
            std::size_t e = i;
            while (e < pairs.size() && pairs[e].first == pairs[i].first) ++e;
            const int y = pairs[i].first;
            if (!std::binary_search(M.begin(), M.end(), y)) {
                int k = 0;
                // For a matched clause containing ~y, the partner with y in place of l would be a
                // tautology. It need not exist, but it is also not there to be removed.
                for (int c : matched)
                    if (instance.clauses[static_cast<std::size_t>(c)].contains(lit_neg(y))) ++k;
                for (std::size_t t = 0; t < e - i; ++t) {
                    // Here t+1 partners are real and k are missing. With two literals in M, k = 1,
                    // t = 1 and no penalty, K = 2*2-1-1 = 2: a 3 by 3 grid lacks one clause, so 8
                    // become 6.
                    const int K = static_cast<int>(M.size()) * (k + static_cast<int>(t)) - k - penalty - 1;
                    if (K > best_score) {
                        best_score = K;
                        ystar = y;
                        kstar = k;
                    }
                }
            }
            i = e;
        }
        if (ystar < 0) break;
        best = best_score;
        M.push_back(ystar);
        std::vector<int> next;
        for (int c : matched)
            if (instance.clauses[static_cast<std::size_t>(c)].contains(lit_neg(ystar))) next.push_back(c);
        for (const auto& [y, c] : pairs)
            if (y == ystar) next.push_back(c);
        matched.swap(next);
        // The missing partners keep lowering the estimates of later rounds.
        penalty += kstar;
    }
    // Up to here the main search has only read clauses, so giving up needs no undo.
    if (best == 0) return 0;
    std::sort(M.begin(), M.end());
    std::vector<int> removal;
    for (int c : matched) {
        removal.push_back(c);
        const int m = rarest_other(c, l);
        if (m < 0) continue;
        for (int d : instance.occurrences[static_cast<std::size_t>(m)]) {
            const int x = singleDifference(c, d, l);
            // Only partners whose differing literal made it into M are replaced; other near
            // matches stay.
            if (x >= 0 && std::binary_search(M.begin(), M.end(), x)) removal.push_back(d);
        }
    }
    std::sort(removal.begin(), removal.end());
    // A clause can be reached from more than one matched clause, so the list is made unique.
    removal.erase(std::unique(removal.begin(), removal.end()), removal.end());
    const int y = instance.newVariable();
    const int Y = pos_lit(y);
    // Net number of clauses saved: each addition lowers it and each removal raises it. Two
    // literals and three rests give -5+6 = 1.
    int count = 0;
    for (int m : M) {
        std::vector<int> lits{m, Y};
        std::sort(lits.begin(), lits.end());
        const int c = instance.addClause(lits, {});
        if (!bvaHashCounts.empty()) bvaHashClause(c);
        --count;
    }
    for (int c : matched) {
        std::vector<int> lits;
        // What remains of c without the literals of M is the shared rest r.
        for (int x : instance.clauses[static_cast<std::size_t>(c)].lits)
            if (!std::binary_search(M.begin(), M.end(), x)) lits.push_back(x);
        lits.push_back(lit_neg(Y));
        std::sort(lits.begin(), lits.end());
        const int n = instance.addClause(lits, {});
        if (!bvaHashCounts.empty()) bvaHashClause(n);
        --count;
    }
    // Removal comes last because the loop above still reads the matched clauses.
    for (int c : removal) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        instance.removeClause(c);
        ++count;
    }
    return count;
}

int Preprocessor::doBVA() {
    if (!beginPass(10)) return 0;
    std::vector<int> cands = instance.changes.allTouchedLiterals("BVA");
    for (int c : instance.changes.touchedClauses("BVAhash")) {
        if (!log.requestTime(10)) break;
        if (!instance.removed[static_cast<std::size_t>(c)]) bvaHashClause(c);
    }
    // Under a time limit the literals with the most clauses go first, as they offer the largest
    // possible savings.
    if (!log.isUnlimited())
        std::sort(cands.begin(), cands.end(), [&](int a, int b) {
            return instance.occurrences[static_cast<std::size_t>(a)].size() >
                   instance.occurrences[static_cast<std::size_t>(b)].size();
        });
    int done = 0;
    for (int l : cands) {
        if (!log.requestTime(10)) break;
        // The size is read at visit time, since earlier replacements change the lists. With a
        // single clause the saving formula cannot rise above zero.
        if (instance.occurrences[static_cast<std::size_t>(l)].size() >= 2) done += tryBVA(l);
    }
    // tryBVA has already hashed its own new clauses, so these changes are marked read to keep them
    // from being counted again in the next pass.
    instance.changes.markRead("BVAhash");
    log.end(10);
    return done;
}

}  // namespace mxpr
