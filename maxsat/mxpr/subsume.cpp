// Subsumption and duplicate elimination (letter s) and self-subsuming
// resolution (letter r), literal by literal over occurrence lists.
#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {
// A quick filter: false rules out that the literals of a lie within b, while true may come from
// literals sharing a bit. The exact comparison of literals must therefore follow.
bool sig_subset(std::uint64_t a, std::uint64_t b) { return (a & ~b) == 0; }
// std::includes needs both literal lists sorted in ascending order.
bool lits_subset(const std::vector<int>& small, const std::vector<int>& big) {
    return std::includes(big.begin(), big.end(), small.begin(), small.end());
}
}  // namespace

// The pair rule on (outer R, inner C); marks go to `removal`.
static void subsume_pair(Instance& in, int R, int C, std::vector<int>& removal) {
    Clause& r = in.clauses[static_cast<std::size_t>(R)];
    Clause& c = in.clauses[static_cast<std::size_t>(C)];
    if (!sig_subset(c.signature, r.signature) && !sig_subset(r.signature, c.signature)) return;
    // Called when a soft clause equals a hard one. If it is a unit, its literal stops being a
    // label in that polarity only: a negative unit turns the mask 0x00010001 into 0x00000001.
    auto clear_label_half = [&](const Clause& unit) {
        if (unit.lits.size() != 1) return;
        const int l = unit.lits[0];
        std::uint32_t& m = in.labelMask[static_cast<std::size_t>(lit_var(l))];
        m &= is_negative(l) ? 0x0000FFFFu : 0xFFFF0000u;
    };
    if (r.lits.size() == c.lits.size() && r.signature == c.signature && r.lits == c.lits) {
        // Equal clauses are settled only when the outer index is the larger one. subsumeWithIndex
        // may present a pair in both orders, and without this both copies could be marked or the
        // weights moved twice.
        if (C >= R) return;
        const bool rh = r.isHard(), ch = c.isHard();
        if (rh && ch) {
            removal.push_back(C);
        } else if (rh) {
            removal.push_back(C);
            clear_label_half(c);
        } else if (ch) {
            removal.push_back(R);
            clear_label_half(r);
        } else {
            // Of two equal soft clauses one survives and takes over the other's weight, so the
            // cost of falsifying them stays the same.
            in.moveWeights(C, R);
            removal.push_back(C);
        }
        return;
    }
    // Only a hard clause may remove a longer one. A soft clause can be falsified at a price and so
    // does not guarantee the clauses that contain it.
    if (c.lits.size() < r.lits.size() && sig_subset(c.signature, r.signature) && c.isHard() &&
        lits_subset(c.lits, r.lits)) {
        removal.push_back(R);
    } else if (r.lits.size() < c.lits.size() && sig_subset(r.signature, c.signature) && r.isHard() &&
               lits_subset(r.lits, c.lits)) {
        removal.push_back(C);
    }
}

void Preprocessor::subsumeInList(const std::vector<int>& list, std::vector<int>& removal) {
    for (int R : list)
        for (int C : list)
            if (C < R) subsume_pair(instance, R, C, removal);
}

// The index narrows only the outer clause. The inner loop runs over the whole list because
// subsume_pair works in both directions and the partner may have a lower or a higher number.
void Preprocessor::subsumeWithIndex(const std::vector<int>& list, std::vector<int>& removal, long totalLength) {
    for (int R : subsumptionIndex.findSubsumed(list, totalLength))
        for (int C : list)
            if (C != R) subsume_pair(instance, R, C, removal);
}

int Preprocessor::doSE() {
    if (!beginPass(4)) return 0;
    std::vector<int> cands = instance.changes.touchedLiterals("SE");
    // Under a time limit the shortest occurrence lists come first, so that many cheap literals are
    // done before time runs out.
    if (!log.isUnlimited())
        std::sort(cands.begin(), cands.end(), [&](int a, int b) {
            return instance.occurrences[static_cast<std::size_t>(a)].size() <
                   instance.occurrences[static_cast<std::size_t>(b)].size();
        });
    std::vector<int> removal;
    runPass({4, true, false}, std::move(cands), [&](int l) {
        const std::size_t before = removal.size();
        const std::vector<int> list = instance.occurrences[static_cast<std::size_t>(l)];
        const std::size_t n = list.size();
        if (n <= static_cast<std::size_t>(params.seSmallList)) {
            subsumeInList(list, removal);
        } else {
            long total = 0;
            for (int c : list) total += static_cast<long>(instance.clauses[static_cast<std::size_t>(c)].lits.size());
            // Long lists, of short clauses too, go through the index: no
            // subsumption is missed and the work stays near-linear in the list.
            subsumeWithIndex(list, removal, total);
        }
        return static_cast<int>(removal.size() - before);
    });
    // Clauses are only marked during the pass and removed here, which keeps the clause indices and
    // lists steady while pairs are compared. A clause marked under several literals is removed and
    // counted once.
    int removed = 0;
    for (int c : removal) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        instance.removeClause(c);
        ++removed;
    }
    log.end(4);
    return removed;
}

// Resolves c, which contains v, with d, which contains -v, when the result shortens one of them:
// (v a b) with (-v a) loses v and becomes (a b). If both directions fit, as for (v a) and (-v a),
// c becomes (a) and d is removed. Returns 1 on a change, else 0.
int Preprocessor::strengthenPair(int c, int d, int v) {
    if (instance.removed[static_cast<std::size_t>(c)] || instance.removed[static_cast<std::size_t>(d)]) return 0;
    const Clause& C = instance.clauses[static_cast<std::size_t>(c)];
    const Clause& D = instance.clauses[static_cast<std::size_t>(d)];
    auto others_in = [&](const Clause& a, int skip, const Clause& b) {
        for (int x : a.lits)
            if (x != skip && !b.contains(x)) return false;
        return true;
    };
    // The exclusive or clears the bit of the literal resolved on, so both clauses must really
    // contain theirs. Another literal sharing that bit only makes the filter more lenient, and
    // others_in decides.
    const bool d_in_c = sig_subset(D.signature ^ lit_bit(neg_lit(v)), C.signature) && D.lits.size() <= C.lits.size() &&
                        others_in(D, neg_lit(v), C);
    const bool c_in_d = sig_subset(C.signature ^ lit_bit(pos_lit(v)), D.signature) && others_in(C, pos_lit(v), D);
    if (d_in_c && c_in_d) {
        instance.removeLiteral(pos_lit(v), c);
        instance.removeClause(d);
    } else if (d_in_c) {
        instance.removeLiteral(pos_lit(v), c);
    } else if (c_in_d) {
        instance.removeLiteral(neg_lit(v), d);
    } else {
        return 0;
    }
    return 1;
}

int Preprocessor::ssrWithIndex(int v) {
    // Copies, because strengthening a pair changes the live occurrence lists while the loops below
    // run.
    const std::vector<int> P = instance.occurrences[static_cast<std::size_t>(pos_lit(v))];
    const std::vector<int> N = instance.occurrences[static_cast<std::size_t>(neg_lit(v))];
    const auto [A, B] = subsumptionIndex.findStrengthenable(P, N, v);
    int count = 0;
    // The index answered for the state before the first change. An earlier pair may since have
    // removed a clause or taken v out of it, so both are checked again.
    auto pair_step = [&](int c, int d) {
        if (instance.removed[static_cast<std::size_t>(c)] || instance.removed[static_cast<std::size_t>(d)]) return;
        if (!instance.clauses[static_cast<std::size_t>(c)].contains(pos_lit(v)) ||
            !instance.clauses[static_cast<std::size_t>(d)].contains(neg_lit(v)))
            return;
        count += strengthenPair(c, d, v);
    };
    for (int c : A)
        for (int d : N) pair_step(c, d);
    for (int c : P)
        for (int d : B) pair_step(c, d);
    return count;
}

// Returns right after setVariable, since fixing v may change the list being walked.
int Preprocessor::ssrUnitPath(int v) {
    for (int c : instance.occurrences[static_cast<std::size_t>(pos_lit(v))])
        if (instance.clauses[static_cast<std::size_t>(c)].lits.size() == 1) return setVariable(v, true);
    for (int c : instance.occurrences[static_cast<std::size_t>(neg_lit(v))])
        if (instance.clauses[static_cast<std::size_t>(c)].lits.size() == 1) return setVariable(v, false);
    return 0;
}

int Preprocessor::trySSR(int v) {
    if (instance.labelMask[static_cast<std::size_t>(v)] != 0) return 0;
    const auto& P = instance.occurrences[static_cast<std::size_t>(pos_lit(v))];
    const auto& N = instance.occurrences[static_cast<std::size_t>(neg_lit(v))];
    if (P.empty() || N.empty()) return 0;
    // The product is formed in 64 bits: two lists of 100000 clauses give 10000000000 pairs, more
    // than 32 bits hold.
    if (static_cast<std::int64_t>(P.size()) * static_cast<std::int64_t>(N.size()) > params.ssrPairLimit) {
        long total = 0;
        for (const auto* list : {&P, &N})
            for (int c : *list) total += static_cast<long>(instance.clauses[static_cast<std::size_t>(c)].lits.size());
        const long n = static_cast<long>(P.size() + N.size());
        const long mean = total / n;
        if (mean <= params.ssrShortMean || (mean < params.ssrMediumMean && n * mean <= params.ssrWorkLimit)) {
            // A unit clause on v settles it; otherwise the index still finds
            // the pairs among the short clauses.
            const int fixed = ssrUnitPath(v);
            if (fixed > 0) return fixed;
        }
        return ssrWithIndex(v);
    }
    int count = 0;
    // P and N follow the live lists, while Pc and Nc are copies for one sweep. Each success
    // changes a clause, so the sweep restarts on fresh copies; it ends because every success
    // removes at least one literal or clause.
    for (bool again = true; again;) {
        again = false;
        const std::vector<int> Pc = P, Nc = N;
        for (std::size_t i = 0; i < Pc.size() && !again; ++i)
            for (std::size_t k = 0; k < Nc.size() && !again; ++k) {
                const Clause& C = instance.clauses[static_cast<std::size_t>(Pc[i])];
                const Clause& D = instance.clauses[static_cast<std::size_t>(Nc[k])];
                if (sig_subset(C.signature ^ lit_bit(pos_lit(v)), D.signature) ||
                    sig_subset(D.signature ^ lit_bit(neg_lit(v)), C.signature)) {
                    if (strengthenPair(Pc[i], Nc[k], v)) {
                        ++count;
                        again = true;
                    }
                }
            }
        if (P.empty() || N.empty()) break;
    }
    return count;
}

int Preprocessor::doSSR() {
    if (!beginPass(5)) return 0;
    // Works by variable where doSE works by literal, because a resolution step needs the clauses
    // of both polarities.
    std::vector<int> cands = instance.changes.touchedVariables("SSR");
    sortByOccurrences(instance, log, cands);
    const int done = runPass({5, true, false}, std::move(cands), [&](int v) { return trySSR(v); });
    log.end(5);
    return done;
}

}  // namespace mxpr
