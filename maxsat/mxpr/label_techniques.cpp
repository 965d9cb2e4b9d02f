// Techniques on labels: subsumed label elimination (letter l) and binary
// core removal (letter c).
#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {
bool subset_of(const std::vector<int>& a, const std::vector<int>& b) {
    for (int x : a)
        if (std::find(b.begin(), b.end(), x) == b.end()) return false;
    return true;
}
}  // namespace

// Fixes one of two labels when the other can do its work at no higher cost. Falsifying a's soft
// literal satisfies the clauses in Ca; if Cb holds all of them and b costs no more in each
// objective, paying for b instead is never worse, so a's soft literal can be true. With Ca = {4},
// Cb = {4, 7}, wa = {5} and wb = {3}, a is fixed. The second test is the mirror case; false means
// nothing was changed.
bool Preprocessor::tryLabelSubsumption(int a, int b) {
    const int sa = softLiteral(a), sb = softLiteral(b);
    const auto& softa = instance.occurrences[static_cast<std::size_t>(sa)];
    const auto& softb = instance.occurrences[static_cast<std::size_t>(sb)];
    if (softa.size() != 1 || softb.size() != 1) return false;
    const std::vector<int> Ca = instance.occurrences[static_cast<std::size_t>(lit_neg(sa))];
    const std::vector<int> Cb = instance.occurrences[static_cast<std::size_t>(lit_neg(sb))];
    const auto wa = instance.clauses[static_cast<std::size_t>(softa.front())].weights;
    const auto wb = instance.clauses[static_cast<std::size_t>(softb.front())].weights;
    // Entries missing from x count as 0, so weight lists of different lengths can be compared.
    auto dominates = [](const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y) {
        for (std::size_t j = 0; j < y.size(); ++j)
            if ((j < x.size() ? x[j] : 0) < y[j]) return false;
        return true;
    };
    if (subset_of(Ca, Cb) && dominates(wa, wb)) {
        setVariable(a, !is_negative(sa));
        return true;
    }
    if (subset_of(Cb, Ca) && dominates(wb, wa)) {
        setVariable(b, !is_negative(sb));
        return true;
    }
    return false;
}

int Preprocessor::doSLE() {
    if (!beginPass(6)) return 0;
    std::vector<int> cands = instance.changes.allTouchedVariables("SLE");
    sortByOccurrences(instance, log, cands);
    const int done = runPass({6, false, true}, std::move(cands), [&](int b) {
        if (!isOneSidedLabel(b) || instance.isVariableUnused(b)) return 0;
        if (!log.requestTime(6)) return end_of_pass;
        // No clause holds the negated literal, so b = true satisfies every clause left on b and
        // falsifies none. The next test is the same for the other polarity.
        if (instance.occurrences[static_cast<std::size_t>(neg_lit(b))].empty()) {
            setVariable(b, true);
            return 1;
        }
        if (instance.occurrences[static_cast<std::size_t>(pos_lit(b))].empty()) {
            setVariable(b, false);
            return 1;
        }
        int count = 0;
        // A success fixes a variable, which can outdate the snapshot and the literals copied from
        // it, so the walk restarts until a full round finds no partner.
        for (bool again = true; again;) {
            again = false;
            if (!isOneSidedLabel(b)) break;
            const int hard = lit_neg(softLiteral(b));
            const std::vector<int> snapshot = instance.occurrences[static_cast<std::size_t>(hard)];
            // Walking only the clauses with b's hard literal is enough: a non-empty occurrence
            // list can be a subset of another only if the two labels share a clause.
            for (int c : snapshot) {
                if (instance.removed[static_cast<std::size_t>(c)]) continue;
                const std::vector<int> lits = instance.clauses[static_cast<std::size_t>(c)].lits;
                for (int m : lits) {
                    const int cv = lit_var(m);
                    if (cv == b || !isOneSidedLabel(cv) || objectiveSet(cv) != objectiveSet(b)) continue;
                    // The partner must occur as the negation of its soft literal, the form in
                    // which paying for it satisfies the clause.
                    if (m != lit_neg(softLiteral(cv))) continue;
                    if (tryLabelSubsumption(b, cv)) {
                        ++count;
                        again = true;
                        break;
                    }
                }
                if (again) break;
            }
            if (instance.isVariableUnused(b)) break;
        }
        return count;
    });
    log.end(6);
    return done;
}

// Removes the hard clause k = (e | d), where the caller has checked that both labels have equal
// weights. One of them must be paid in any model, so that weight is charged once and d is reused
// to mean that both are paid. Clauses (C | e) and (D | d) become (C | D | d), for each pair.
// Nothing changes before the size check has passed, so false leaves the instance as it was.
bool Preprocessor::tryBCR(int k, int e) {
    const auto& kl = instance.clauses[static_cast<std::size_t>(k)].lits;
    const int d = kl[0] == e ? kl[1] : kl[0];
    const auto& oe = instance.occurrences[static_cast<std::size_t>(e)];
    const auto& od = instance.occurrences[static_cast<std::size_t>(d)];
    if (oe.size() < 2 || od.size() < 2) return false;
    if (instance.occurrences[static_cast<std::size_t>(lit_neg(e))].size() != 1 ||
        instance.occurrences[static_cast<std::size_t>(lit_neg(d))].size() != 1)
        return false;
    for (int c : oe)
        if (c != k && instance.clauses[static_cast<std::size_t>(c)].contains(d)) return false;
    // At most as many new clauses as e and d occur in. With 3 and 2 occurrences the cap is 5 and 2
    // * 1 = 2 pairs fit; with 5 and 5 the cap is 10, and an 11th non-tautological clause out of 16
    // pairs gives up.
    const std::size_t B = oe.size() + od.size();
    std::vector<std::vector<int>> combined;
    for (int c : oe) {
        if (c == k) continue;
        for (int dd : od) {
            if (dd == k) continue;
            std::vector<int> lits;
            for (int x : instance.clauses[static_cast<std::size_t>(c)].lits)
                if (x != e) lits.push_back(x);
            for (int x : instance.clauses[static_cast<std::size_t>(dd)].lits)
                if (x != e) lits.push_back(x);
            std::sort(lits.begin(), lits.end());
            lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
            bool taut = false;
            // Complementary codes are 2v and 2v + 1, so after sorting they are neighbours and one
            // pass finds a tautology.
            for (std::size_t i = 1; i < lits.size() && !taut; ++i) taut = (lits[i] ^ 1) == lits[i - 1];
            if (taut) continue;
            if (combined.size() >= B) return false;
            combined.push_back(std::move(lits));
        }
    }
    const int soft_e = instance.occurrences[static_cast<std::size_t>(lit_neg(e))].front();
    const int soft_d = instance.occurrences[static_cast<std::size_t>(lit_neg(d))].front();
    // Only the soft clause of e goes; that of d stays and prices the case where both are paid.
    instance.removeClause(soft_e);
    std::vector<std::vector<int>> copies;
    // Copied because the loop removes the very clauses that oe lists.
    const std::vector<int> eclauses = oe;
    for (int c : eclauses) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        if (c != k) copies.push_back(instance.clauses[static_cast<std::size_t>(c)].lits);
        instance.removeClause(c);
    }
    const std::vector<int> dclauses = od;
    for (int c : dclauses)
        if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeClause(c);
    for (const auto& lits : combined) instance.addClause(lits, {});
    trace.addRemovedWeight(instance.clauses[static_cast<std::size_t>(soft_d)].weights);
    // The trace gets the former clauses of e, still with e in them but without k, since the
    // instance no longer holds them as active clauses.
    trace.pushBCR(e, d, copies);
    return true;
}

int Preprocessor::doBCR() {
    if (!beginPass(7)) return 0;
    std::vector<int> cands = instance.changes.allTouchedVariables("BCR");
    sortByOccurrences(instance, log, cands);
    // Shorter lists are padded with 0, so {4} equals {4, 0}. Both front() calls need a non-empty
    // list, which the caller's test guarantees by checking emptiness first.
    auto same_weights = [&](int x, int y) {
        const auto& a = instance.clauses[static_cast<std::size_t>(instance.occurrences[static_cast<std::size_t>(x ^ 1)].front())].weights;
        const auto& b = instance.clauses[static_cast<std::size_t>(instance.occurrences[static_cast<std::size_t>(y ^ 1)].front())].weights;
        for (std::size_t j = 0; j < std::max(a.size(), b.size()); ++j)
            if ((j < a.size() ? a[j] : 0) != (j < b.size() ? b[j] : 0)) return false;
        return true;
    };
    const int done = runPass({7, false, true}, std::move(cands), [&](int b) {
        if (!isOneSidedLabel(b) || instance.isVariableUnused(b)) return 0;
        if (!log.requestTime(7)) return end_of_pass;
        const int s = softLiteral(b), h = lit_neg(s);
        if (instance.occurrences[static_cast<std::size_t>(s)].size() > 1) return 0;
        const std::vector<int> walk = instance.occurrences[static_cast<std::size_t>(h)];
        for (int k : walk) {
            if (instance.removed[static_cast<std::size_t>(k)]) continue;
            const auto& kl = instance.clauses[static_cast<std::size_t>(k)].lits;
            if (kl.size() != 2 || !instance.clauses[static_cast<std::size_t>(k)].isHard()) continue;
            const int x = kl[0], y = kl[1];
            const int xv = lit_var(x), yv = lit_var(y);
            if (!isOneSidedLabel(xv) || !isOneSidedLabel(yv) || objectiveSet(xv) != objectiveSet(yv)) continue;
            // Both literals must be the paying side of their labels; otherwise k does not force a
            // payment.
            if (x != lit_neg(softLiteral(xv)) || y != lit_neg(softLiteral(yv))) continue;
            if (instance.occurrences[static_cast<std::size_t>(x ^ 1)].empty() ||
                instance.occurrences[static_cast<std::size_t>(y ^ 1)].empty() || !same_weights(x, y))
                continue;
            if (tryBCR(k, h)) return 1;
        }
        return 0;
    });
    log.end(7);
    return done;
}

// Sets q true and p false if that falsifies no clause: each clause with ~q must hold ~p, and each
// clause with p must hold q. A soft unit on ~q or p fails these tests, so no weight is lost.
// Returns 0 when a test fails.
int Preprocessor::fixLiteralPair(int q, int p) {
    for (int c : instance.occurrences[static_cast<std::size_t>(lit_neg(q))])
        if (!instance.clauses[static_cast<std::size_t>(c)].contains(lit_neg(p))) return 0;
    for (int c : instance.occurrences[static_cast<std::size_t>(p)])
        if (!instance.clauses[static_cast<std::size_t>(c)].contains(q)) return 0;
    int removed = setVariable(lit_var(q), !is_negative(q));
    removed += setVariable(lit_var(p), is_negative(p));
    return removed;
}

// Looks for a q that lets p be set false through fixLiteralPair. Such a q must occur in every
// clause of p, so the candidates come from the intersection of its two shortest clauses.
int Preprocessor::trySIE(int p) {
    const int v = lit_var(p);
    if (instance.isVariableUnused(v)) return 0;
    const std::vector<int> Lp = instance.occurrences[static_cast<std::size_t>(p)];
    if (Lp.empty()) return setVariable(v, is_negative(p));
    if (Lp.size() == 1) {
        const std::vector<int> lits = instance.clauses[static_cast<std::size_t>(Lp[0])].lits;
        for (int q : lits) {
            if (q == p) continue;
            const int r = fixLiteralPair(q, p);
            if (r > 0) return r;
        }
        return 0;
    }
    // One pass finds the two shortest clauses: lengths 5, 3, 4 give s1 = 3 with s2 = 5 first, then
    // s2 = 4.
    int s1 = -1, s2 = -1;
    auto len = [&](int c) { return instance.clauses[static_cast<std::size_t>(c)].lits.size(); };
    for (int c : Lp) {
        if (s1 < 0 || len(c) < len(s1)) {
            s2 = s1;
            s1 = c;
        } else if (s2 < 0 || len(c) < len(s2)) {
            s2 = c;
        }
    }
    std::vector<int> I;
    const auto& a = instance.clauses[static_cast<std::size_t>(s1)].lits;
    const auto& b = instance.clauses[static_cast<std::size_t>(s2)].lits;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(I));
    I.erase(std::remove(I.begin(), I.end(), p), I.end());
    std::vector<int> kept;
    for (int t : I) {
        // Cheap filter: one clause with ~t but without ~p already rules t out, before the full
        // test walks all of them.
        const auto& nt = instance.occurrences[static_cast<std::size_t>(lit_neg(t))];
        if (nt.empty() || instance.clauses[static_cast<std::size_t>(nt.back())].contains(lit_neg(p))) kept.push_back(t);
    }
    I.swap(kept);
    for (int c : Lp) {
        // With fewer than two candidates further narrowing saves nothing, as fixLiteralPair checks
        // every clause of p itself.
        if (I.size() < 2) break;
        std::vector<int> in;
        for (int t : I)
            if (instance.clauses[static_cast<std::size_t>(c)].contains(t)) in.push_back(t);
        I.swap(in);
    }
    for (int q : I) {
        const int r = fixLiteralPair(q, p);
        if (r > 0) return r;
    }
    return 0;
}

}  // namespace mxpr
