// Techniques that ask the SAT oracle about the hard clauses: at-most-one
// detection over soft literals (letters m G S Q), never-true literals (T V),
// label-clause strengthening (p) and label extension (t).
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "maxsat/mxpr/pass_frame.h"
#include "sat/glcs/solver_wrapper.h"

namespace mxpr {

// Finds sets of soft literals of objective j of which at most one can be true, and moves the loss
// they share into a constant. For weights 3 and 5 at least 3 is lost. With the minimum as cut, 3
// goes to the constant, 0 and 2 remain, and a new variable b costs 3 when both are false: 3 + 2 +
// 3 = 8, as before. Clauses added are subtracted from the result, so it can be negative.
int Preprocessor::findAtMostOnes(const std::vector<int>& L, int j, bool stratified, bool maxVariant) {
    const std::uint32_t bit = std::uint32_t{1} << j;
    std::unordered_map<int, std::set<int>> graph;
    int result = 0;
    std::uint64_t largest = 0;
    auto weight_of = [&](int s) {
        // Read through the variable's present label bits: the literal may have been flipped.
        const int v = lit_var(s);
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
        const int soft = (m & bit) ? pos_lit(v) : (m & (bit << 16)) ? neg_lit(v) : -1;
        if (soft != s) return std::uint64_t{0};
        return instance.labelWeight(v, j);
    };
    for (int s : L) {
        largest = std::max(largest, instance.labelWeight(lit_var(s), j));
        std::vector<int> implied;
        // If assuming s propagates to the complement of a soft u, then s and u exclude each other,
        // which is recorded in both directions. A failed propagation means that s itself cannot be
        // true.
        if (satSolver->propagate_implied({s}, implied, 2)) {
            for (int v : implied) {
                if (v > s || instance.isVariableUnused(lit_var(v))) continue;
                const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(lit_var(v))];
                const bool hard = is_negative(v) ? (m & bit) != 0 : (m & (bit << 16)) != 0;
                if (!hard) continue;
                const int u = lit_neg(v);
                if (u == s) continue;
                graph[s].insert(u);
                graph[u].insert(s);
            }
        } else {
            // The solver and the instance have to learn the same fact, or later answers would
            // concern a different formula.
            satSolver->add_unit(lit_neg(s));
            result += setVariable(lit_var(s), is_negative(s));
            graph[s].clear();
        }
    }
    // Stratified rounds take heavy labels first and halve the bound each time: a largest weight of
    // 20 gives 10, 5, 2 and 1. Otherwise there is one round with bound 1.
    std::uint64_t t = stratified ? largest / 2 : 1;
    for (; t >= 1; t /= 2) {
        for (int r : L) {
            auto it = graph.find(r);
            if (it == graph.end() || it->second.empty()) continue;
            const std::uint64_t wr = weight_of(r);
            if (wr < t || wr == 0) continue;
            std::vector<int> C{r};
            std::uint64_t mx = wr, mn = wr;
            const std::set<int> neighbours = it->second;
            for (int u : neighbours) {
                auto gu = graph.find(u);
                // An empty neighbour set takes a literal out of further cliques, even where it
                // still stands in the sets of others.
                if (gu == graph.end() || gu->second.empty()) continue;
                const std::uint64_t wu = weight_of(u);
                if (wu < t || wu == 0) continue;
                bool all = true;
                for (std::size_t k = 1; k < C.size() && all; ++k) all = gu->second.count(C[k]) != 0;
                if (!all) continue;
                C.push_back(u);
                mx = std::max(mx, wu);
                mn = std::min(mn, wu);
            }
            if (C.size() < 2) continue;
            std::uint64_t sum = 0;
            for (int s : C) sum += weight_of(s);
            const std::uint64_t cut = maxVariant ? mx : mn;
            for (int s : C) {
                // The label's own soft clause is expected at the front of its occurrence list.
                const int R = instance.occurrences[static_cast<std::size_t>(s)].front();
                std::vector<std::uint64_t>& w = instance.clauses[static_cast<std::size_t>(R)].weights;
                if (w.size() <= static_cast<std::size_t>(j)) w.resize(static_cast<std::size_t>(j) + 1, 0);
                const std::uint64_t old = w[static_cast<std::size_t>(j)];
                std::uint32_t& mask = instance.labelMask[static_cast<std::size_t>(lit_var(s))];
                auto all_zero = [&] { return std::all_of(w.begin(), w.end(), [](std::uint64_t x) { return x == 0; }); };
                if (old >= cut) {
                    w[static_cast<std::size_t>(j)] = old - cut;
                    if (old == cut) {
                        graph[s].clear();
                        mask &= ~(bit | (bit << 16));
                        if (all_zero()) {
                            instance.removeClause(R);
                            ++result;
                        }
                    }
                    continue;
                }
                // maxVariant: the label moves to the complement with the difference.
                graph[s].clear();
                // A literal lighter than the cut ends up costing the difference when it is true.
                // With weights 3 and 5 and cut 5, the constant is 8 - 5 = 3, b costs 5 and the
                // complement of the lighter literal gets 2, so making that literal true costs 3 +
                // 2 = 5, as before.
                const std::uint64_t d = cut - old;
                const int ns = lit_neg(s);
                auto& nocc = instance.occurrences[static_cast<std::size_t>(ns)];
                bool merged = false;
                if (!nocc.empty()) {
                    Clause& first = instance.clauses[static_cast<std::size_t>(nocc.front())];
                    if (first.lits.size() == 1 && first.isSoft() && isSoftLiteral(ns)) {
                        if (first.weights.size() <= static_cast<std::size_t>(j)) first.weights.resize(static_cast<std::size_t>(j) + 1, 0);
                        first.weights[static_cast<std::size_t>(j)] += d;
                        merged = true;
                    }
                }
                if (!merged) {
                    std::vector<std::uint64_t> nw(static_cast<std::size_t>(j) + 1, 0);
                    nw[static_cast<std::size_t>(j)] = d;
                    instance.addClause({ns}, nw);
                    auto& occ = instance.occurrences[static_cast<std::size_t>(ns)];
                    // Brings the new clause, added last, to the front, where this method and
                    // hardenLabels look for a label's soft clause.
                    std::swap(occ.front(), occ.back());
                    --result;
                }
                mask &= ~(bit | (bit << 16));
                mask |= is_negative(s) ? bit : (bit << 16);
                // Fetched again because addClause may have moved the clause storage and left w
                // dangling.
                std::vector<std::uint64_t>& rw = instance.clauses[static_cast<std::size_t>(R)].weights;
                rw[static_cast<std::size_t>(j)] = 0;
                if (std::all_of(rw.begin(), rw.end(), [](std::uint64_t x) { return x == 0; })) {
                    instance.removeClause(R);
                    ++result;
                }
            }
            const std::uint64_t cost = maxVariant ? sum - mx : mn * (C.size() - 1);
            if (trace.removedWeight.size() <= static_cast<std::size_t>(j)) trace.removedWeight.resize(static_cast<std::size_t>(j) + 1, 0);
            trace.removedWeight[static_cast<std::size_t>(j)] += cost;
            std::sort(C.begin(), C.end());
            const int b = instance.newVariable();
            std::vector<int> clause = C;
            // b has to be true when all of C is false, and its soft complement then costs the cut.
            // The solver gets the same clause, so later queries know b.
            clause.push_back(pos_lit(b));
            std::sort(clause.begin(), clause.end());
            instance.addClause(clause, {});
            std::vector<std::uint64_t> bw(static_cast<std::size_t>(j) + 1, 0);
            bw[static_cast<std::size_t>(j)] = cut;
            instance.addClause({neg_lit(b)}, bw);
            instance.labelMask[static_cast<std::size_t>(b)] = bit << 16;
            satSolver->add_clause(clause);
            result -= 2;
        }
        if (t == 1) break;
    }
    return result;
}

int Preprocessor::doAM1(bool stratified, bool maxVariant) {
    log.begin(15);
    if (!log.isUnlimited() && !log.requestTime(15)) {
        log.end(15);
        return 0;
    }
    prepareSatSolver();
    int sum = 0;
    // A label mask has 16 bits per polarity, so objectives beyond the first 16 are not looked at.
    for (int i = 0; i < instance.objectives && i < 16; ++i) {
        const std::uint32_t bit = std::uint32_t{1} << i;
        std::vector<int> L;
        for (int x = 0; x < instance.variables; ++x) {
            const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
            if (!(m & (bit | (bit << 16))) || instance.isVariableUnused(x)) continue;
            L.push_back(((m & bit) && !(m & (bit << 16))) ? pos_lit(x) : neg_lit(x));
        }
        if (!log.isUnlimited() && !log.requestTime(15)) continue;
        sum += findAtMostOnes(L, i, stratified, maxVariant);
    }
    log.end(15);
    return sum;
}

// Fixes to false those literals of L that no model of the hard clauses makes true. Each query asks
// for a model with a true literal in each of k groups. A model takes its true literals out of L,
// at least one per group. A failure with several groups says nothing about a single literal; with
// one group it shows that all of L is false in each model.
int Preprocessor::findNeverTrueLiterals(std::vector<int> L) {
    if (L.empty()) return 0;
    L.erase(std::remove_if(L.begin(), L.end(), [&](int l) { return satisfiableLiterals.count(l) != 0; }), L.end());
    double f = 0.5;
    while (!L.empty()) {
        if (!log.requestTime(log.current)) return 0;
        const double r = timeLeft();
        const std::size_t n = L.size();
        std::size_t k = 1;
        if (n > 2) {
            const double q = std::sqrt(static_cast<double>(n));
            const auto T = static_cast<std::size_t>(2 * q);
            const auto g = static_cast<std::size_t>((static_cast<double>(T) - 1) * f) + 1;
            // f steers the group size. With n = 100 and f = 0.5, T = 20 and g = 10, so k = 10. A
            // failure raises f to 0.75, which gives g = 15 and k = 5; a success lowers f, which
            // makes for smaller groups.
            k = q > static_cast<double>(g) ? n / g : T - g;
            if (k == 0) k = 1;
        }
        std::vector<std::vector<int>> groups(k);
        for (std::size_t i = 0; i < n; ++i) groups[i % k].push_back(L[i]);
        std::vector<int> selectors, assumptions;
        for (auto& g : groups) {
            // The selector switches its group on and off: the clause binds while the selector is
            // assumed false, and a unit added after the query satisfies it for good. Taking the
            // number from the instance keeps it from clashing with another variable.
            const int s = pos_lit(instance.newVariable());
            selectors.push_back(s);
            g.push_back(s);
            satSolver->add_clause(g);
            assumptions.push_back(lit_neg(s));
        }
        const zk::result_status res = satSolver->solve_with_time_budget(assumptions, r);
        // An undecided query proves nothing, and up to here no literal has been proved either, so
        // none is fixed.
        if (res != zk::result_status::sat && res != zk::result_status::unsat) return 0;
        if (res == zk::result_status::sat) {
            const std::vector<bool> m = solverModel();
            evaluateModel(m);
            // One model settles one literal of each variable, so later calls can skip these
            // without a query.
            for (std::size_t v = 0; v < m.size(); ++v) satisfiableLiterals.insert(m[v] ? pos_lit(static_cast<int>(v)) : neg_lit(static_cast<int>(v)));
            L.erase(std::remove_if(L.begin(), L.end(),
                                   [&](int l) {
                                       const auto v = static_cast<std::size_t>(lit_var(l));
                                       return v < m.size() && m[v] != is_negative(l);
                                   }),
                    L.end());
            f /= 2;
            for (int s : selectors) satSolver->add_unit(s);
            continue;
        }
        for (int s : selectors) satSolver->add_unit(s);
        if (k == 1) break;
        f += (1 - f) / 2;
    }
    for (int l : L) setVariable(lit_var(l), is_negative(l));
    return static_cast<int>(L.size());
}

int Preprocessor::doTMS() {
    log.begin(16);
    if (!log.isUnlimited() && !log.requestTime(16)) {
        log.end(16);
        return 0;
    }
    prepareSatSolver();
    std::vector<int> cands;
    for (int x = 0; x < instance.variables; ++x) {
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
        if (m == 0 || instance.isVariableUnused(x)) continue;
        const bool low = (m & 0xFFFFu) != 0, high = (m >> 16) != 0;
        int l = low && !high ? pos_lit(x) : neg_lit(x);
        // A variable that is soft in both polarities tries the negative literal, unless a model
        // has already made that one true.
        if (low && high && satisfiableLiterals.count(l)) l = pos_lit(x);
        if (!satisfiableLiterals.count(l)) cands.push_back(l);
    }
    int done = 0;
    if (log.isUnlimited() || log.requestTime(16)) done = findNeverTrueLiterals(cands);
    log.end(16);
    return done;
}

int Preprocessor::doBBTMS(int cap) {
    log.begin(17);
    if (!log.isUnlimited() && !log.requestTime(17)) {
        log.end(17);
        return 0;
    }
    prepareSatSolver();
    std::vector<std::pair<long, int>> pairs;
    for (int x = 0; x < instance.variables; ++x) {
        const long m = static_cast<long>(instance.occurrenceCount(x));
        if (m == 0) continue;
        if (satisfiableLiterals.count(pos_lit(x)) && satisfiableLiterals.count(neg_lit(x))) continue;
        // The negated count sorts variables with many occurrences first, so these are the ones a
        // cap keeps.
        pairs.push_back({-m, x});
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> pos, neg;
    const std::size_t limit = cap < 0 ? ~std::size_t{0} : static_cast<std::size_t>(cap);
    for (const auto& [m, x] : pairs) {
        if (pos.size() >= limit && neg.size() >= limit) break;
        if (pos.size() < limit && !satisfiableLiterals.count(pos_lit(x))) pos.push_back(pos_lit(x));
        if (neg.size() < limit && !satisfiableLiterals.count(neg_lit(x))) neg.push_back(neg_lit(x));
    }
    int done = 0;
    if (log.isUnlimited() || log.requestTime(17)) done += findNeverTrueLiterals(pos);
    // Models found by the first call may have settled entries of neg; the callee drops these
    // before its first query.
    if (log.isUnlimited() || log.requestTime(17)) done += findNeverTrueLiterals(neg);
    log.end(17);
    return done;
}

// Tests whether the label literals L of clause c already form an implied clause: if setting all of
// them false propagates to a conflict, the other literals are not needed. (x, y, a) with labels x
// and y then becomes (x, y). With a single label the literal is fixed true instead.
int Preprocessor::tryStrengthenToLabels(const std::vector<int>& L, int c) {
    bool filter = false;
    for (int l : L)
        for (int d : instance.occurrences[static_cast<std::size_t>(l)])
            if (instance.clauses[static_cast<std::size_t>(d)].lits.size() <= 2) filter = true;
    if (!filter) return 0;
    std::vector<int> complements;
    for (int l : L) complements.push_back(lit_neg(l));
    if (satSolver->propagate_check(complements, 2)) return 0;
    if (L.size() == 1) {
        setVariable(lit_var(L[0]), !is_negative(L[0]));
    } else {
        // A copy, since removeLiteral changes the clause being walked.
        const std::vector<int> lits = instance.clauses[static_cast<std::size_t>(c)].lits;
        for (int l : lits)
            if (std::find(L.begin(), L.end(), l) == L.end()) instance.removeLiteral(l, c);
    }
    return 1;
}

int Preprocessor::doLabelStrengthening() {
    log.begin(12);
    if (!log.isUnlimited() && !log.requestTime(12)) {
        log.end(12);
        return 0;
    }
    prepareSatSolver();
    int done = 0;
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        if (!log.isUnlimited() && !log.requestTime(12)) break;
        if (instance.removed[c] || !instance.clauses[c].isHard()) continue;
        std::vector<int> hard, other;
        for (int l : instance.clauses[c].lits) (isHardLabelLiteral(l) ? hard : other).push_back(l);
        if (!hard.empty() && !other.empty()) done += tryStrengthenToLabels(hard, static_cast<int>(c));
    }
    log.end(12);
    return done;
}

// Adds the complement hl of label s to further clauses, so that they bind only while s is true. R
// starts with the clauses that hold hl, and a clause joins when it is blocked on some literal z
// with respect to the clauses outside R. If (hl, y) is in R and y occurs nowhere else, (not y, q)
// is blocked on not y and becomes (not y, q, hl).
int Preprocessor::extendLabel(int s) {
    const int hl = lit_neg(s);
    const std::vector<int>& start = instance.occurrences[static_cast<std::size_t>(hl)];
    if (start.empty()) return 0;
    std::unordered_set<int> R(start.begin(), start.end());
    std::set<int> W;
    for (int c : start)
        for (int l : instance.clauses[static_cast<std::size_t>(c)].lits) W.insert(lit_var(l));
    std::vector<std::pair<int, int>> taken;
    auto collect = [&](int z) {
        for (int d : instance.occurrences[static_cast<std::size_t>(z)]) {
            if (R.count(d)) continue;
            const Clause& D = instance.clauses[static_cast<std::size_t>(d)];
            bool blocked = true;
            for (int e : instance.occurrences[static_cast<std::size_t>(lit_neg(z))]) {
                if (R.count(e)) continue;
                const Clause& E = instance.clauses[static_cast<std::size_t>(e)];
                bool taut = false;
                for (int g : D.lits)
                    if (g != z && E.contains(lit_neg(g))) {
                        taut = true;
                        break;
                    }
                if (!taut) {
                    blocked = false;
                    break;
                }
            }
            if (!blocked) continue;
            R.insert(d);
            taken.push_back({d, z});
            // A larger R can make clauses blocked that were not before, so the variables of d are
            // queued again.
            for (int l : D.lits) W.insert(lit_var(l));
        }
    };
    while (!W.empty()) {
        const int y = *W.begin();
        W.erase(W.begin());
        // Label variables are not used as pivots, because their values carry cost and a pivot may
        // have to be flipped when a solution is rebuilt.
        if (instance.labelMask[static_cast<std::size_t>(y)] != 0) continue;
        collect(pos_lit(y));
        collect(neg_lit(y));
    }
    // Changes wait until the search is over, as collect walks the occurrence lists and tests the
    // clauses as they stand. The literals are recorded before hl joins them, so the trace gets the
    // clause in its earlier form.
    for (const auto& [d, z] : taken) {
        trace.pushConditional(hl, z, instance.clauses[static_cast<std::size_t>(d)].lits);
        instance.addLiteral(hl, d);
    }
    return static_cast<int>(taken.size());
}

int Preprocessor::doLabelExtension() {
    // Repeats until a round reports no change, so the clauses that extendLabel walks are settled
    // first.
    while (doBCE() != 0) {
    }
    log.begin(14);
    if (!log.isUnlimited() && !log.requestTime(14)) {
        log.end(14);
        return 0;
    }
    int done = 0;
    for (int x : instance.changes.allTouchedVariables("LS")) {
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(x)];
        if (m == 0 || instance.isVariableUnused(x)) continue;
        if (!log.isUnlimited() && !log.requestTime(14)) break;
        if (m & 0xFFFFu) done += extendLabel(pos_lit(x));
        if (m >> 16) done += extendLabel(neg_lit(x));
    }
    log.end(14);
    return done;
}

}  // namespace mxpr
