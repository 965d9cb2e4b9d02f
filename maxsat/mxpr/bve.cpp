// Bounded variable elimination (letter v): a non-label variable is resolved
// away when that does not add clauses; with a gate definition only
// definition clauses are resolved against the others.
#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {
// Resolvent of two sorted clauses on variable v; false when it is a tautology.
bool resolve(const std::vector<int>& a, const std::vector<int>& b, int v, std::vector<int>& out) {
    out.clear();
    std::size_t i = 0, k = 0;
    while (i < a.size() || k < b.size()) {
        int x;
        // Takes the smaller head, or the head of whichever clause still has literals, so out stays
        // sorted.
        if (k >= b.size() || (i < a.size() && a[i] < b[k])) x = a[i++];
        else if (i >= a.size() || b[k] < a[i]) x = b[k++];
        else {
            // A literal present in both clauses is written once.
            x = a[i++];
            ++k;
        }
        if (lit_var(x) == v) continue;
        // A literal and its negation have neighbouring codes (2v and 2v+1), so in a sorted merge
        // they come out one after the other. Looking at the last literal is enough: after 4, a 5
        // makes a tautology.
        if (!out.empty() && out.back() == lit_neg(x)) return false;
        out.push_back(x);
    }
    return true;
}
}  // namespace

int Preprocessor::eliminateVariable(int v) {
    // Copies, because the clauses are removed further down while these lists are walked.
    const std::vector<int> P = instance.occurrences[static_cast<std::size_t>(pos_lit(v))];
    const std::vector<int> N = instance.occurrences[static_cast<std::size_t>(neg_lit(v))];
    // The budget: elimination may create at most as many clauses as it removes.
    const std::size_t B = P.size() + N.size();
    std::vector<int> definition;
    bool def_mode = false;
    std::vector<char> pm(P.size(), 0), nm(N.size(), 0);
    if (params.bveFindDefinitions && findDefinition(v, definition) && !definition.empty()) {
        def_mode = true;
        std::sort(definition.begin(), definition.end());
        for (std::size_t i = 0; i < P.size(); ++i) pm[i] = std::binary_search(definition.begin(), definition.end(), P[i]);
        for (std::size_t i = 0; i < N.size(); ++i) nm[i] = std::binary_search(definition.begin(), definition.end(), N[i]);
    }
    if (static_cast<long>(B) >= params.bveSignatureCheckMin) {
        std::vector<std::uint64_t> ps(P.size(), 0), ns(N.size(), 0);
        for (std::size_t i = 0; i < P.size(); ++i)
            for (int x : instance.clauses[static_cast<std::size_t>(P[i])].lits)
                if (lit_var(x) != v) ps[i] |= std::uint64_t{1} << (x % 64);
        // The negative side stores the bit of the negated literal, so 6 on one side and 7 on the
        // other both set bit 6. No common bit proves that the resolvent is not a tautology. A
        // shared bit may be a collision (70 also sets bit 6), so such pairs go uncounted and the
        // count never runs too high.
        for (std::size_t i = 0; i < N.size(); ++i)
            for (int x : instance.clauses[static_cast<std::size_t>(N[i])].lits)
                if (lit_var(x) != v) ns[i] |= std::uint64_t{1} << ((x ^ 1) % 64);
        std::size_t count = 0;
        for (std::size_t i = 0; i < P.size(); ++i)
            for (std::size_t k = 0; k < N.size(); ++k) {
                if (def_mode && pm[i] == nm[k]) continue;
                if ((ps[i] & ns[k]) == 0 && ++count > B) return 0;
            }
    }
    std::vector<std::vector<int>> resolvents;
    std::vector<int> r;
    for (std::size_t i = 0; i < P.size(); ++i)
        for (std::size_t k = 0; k < N.size(); ++k) {
            // Pairs inside the definition or wholly outside it are skipped; just definition
            // clauses against the rest are resolved.
            if (def_mode && pm[i] == nm[k]) continue;
            if (!resolve(instance.clauses[static_cast<std::size_t>(P[i])].lits,
                         instance.clauses[static_cast<std::size_t>(N[k])].lits, v, r))
                continue;
            // Exactly B resolvents are accepted and one more gives up. Nothing has been changed
            // yet, so returning here leaves the instance as it was.
            if (resolvents.size() >= B) return 0;
            resolvents.push_back(r);
        }
    std::vector<std::vector<int>> negatives;
    // The literals must be saved before the removal, as the trace entry for v is built from them.
    for (int c : N) negatives.push_back(instance.clauses[static_cast<std::size_t>(c)].lits);
    for (int c : P) instance.removeClause(c);
    for (int c : N) instance.removeClause(c);
    for (const auto& res : resolvents) instance.addClause(res, {});
    trace.pushElimination(v, negatives);
    return 1;
}

int Preprocessor::doBVE() {
    if (!beginPass(3)) return 0;
    std::vector<int> cands = instance.changes.allTouchedVariables("BVE");
    sortByOccurrences(instance, log, cands);
    // Replaces the order set by sortByOccurrences, putting the variables with most occurrences
    // first.
    if (params.bveSortDescending)
        std::sort(cands.begin(), cands.end(),
                  [&](int a, int b) { return instance.occurrenceCount(a) > instance.occurrenceCount(b); });
    const int done = runPass({3, true, false}, std::move(cands), [&](int v) {
        if (instance.labelMask[static_cast<std::size_t>(v)] != 0) return 0;
        return eliminateVariable(v);
    });
    log.end(3);
    return done;
}

}  // namespace mxpr
