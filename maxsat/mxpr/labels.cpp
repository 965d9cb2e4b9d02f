// Preparation and clean-up around the script: labels for every soft weight,
// opposite soft units cancelled, empty soft clauses paid, duplicates merged;
// unit propagation (letter u) and label matching.
#include <algorithm>
#include <map>

#include "maxsat/mxpr/preprocessor.h"

namespace mxpr {

namespace {
// Also true for an empty list, which elsewhere marks a hard clause, so it is meant for the weights
// of soft clauses.
bool all_zero(const std::vector<std::uint64_t>& w) {
    return std::all_of(w.begin(), w.end(), [](std::uint64_t x) { return x == 0; });
}
}  // namespace

// An empty clause cannot be satisfied, so its weight is charged before it is removed. Empty hard
// clauses stay, as they mean that the formula has no model.
int Preprocessor::removeEmptySoftClauses() {
    std::vector<int> empty;
    for (std::size_t c = 0; c < instance.clauses.size(); ++c)
        if (!instance.removed[c] && instance.clauses[c].lits.empty() && instance.clauses[c].isSoft())
            empty.push_back(static_cast<int>(c));
    for (int c : empty) {
        trace.addRemovedWeight(instance.clauses[static_cast<std::size_t>(c)].weights);
        instance.removeClause(c);
    }
    return static_cast<int>(empty.size());
}

// Leaves at most one soft unit per literal and records its sign in labelMask. Soft units on the
// same literal are merged into the one moved to occ[0]; then weight shared with units on the
// opposite literal is cancelled, because one of the two is violated in any model. With weight 5 on
// a and 3 on ~a, 3 is charged, a keeps 2 and the other unit goes. Removals wait in a list until
// the walks over the occurrence lists are done.
void Preprocessor::identifyLabels() {
    const auto soft_unit = [&](int c) {
        const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
        return cl.lits.size() == 1 && cl.isSoft();
    };
    for (int a = 0; a < 2 * instance.variables; ++a) {
        std::vector<int>& occ = instance.occurrences[static_cast<std::size_t>(a)];
        std::vector<int> removal;
        bool has_label = false;
        for (std::size_t i = 0; i < occ.size(); ++i) {
            if (!soft_unit(occ[i])) continue;
            if (!has_label) {
                std::swap(occ[0], occ[i]);
                has_label = true;
            } else {
                instance.moveWeights(occ[i], occ[0]);
                removal.push_back(occ[i]);
            }
        }
        if (has_label) {
            const int label = occ[0];
            for (int d : instance.occurrences[static_cast<std::size_t>(lit_neg(a))]) {
                if (!soft_unit(d)) continue;
                trace.addRemovedWeight(instance.takeCommonWeights(d, label));
                if (all_zero(instance.clauses[static_cast<std::size_t>(d)].weights)) removal.push_back(d);
                // Once the label's weight is used up there is nothing left to cancel, and the
                // literal gets no mark.
                if (all_zero(instance.clauses[static_cast<std::size_t>(label)].weights)) {
                    removal.push_back(label);
                    has_label = false;
                    break;
                }
            }
        }
        // The index is read before the removals, which may alter occ.
        const int label = has_label ? occ[0] : -1;
        for (int c : removal)
            if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeClause(c);
        if (label < 0 || instance.removed[static_cast<std::size_t>(label)]) continue;
        const auto& w = instance.clauses[static_cast<std::size_t>(label)].weights;
        std::uint32_t& mask = instance.labelMask[static_cast<std::size_t>(lit_var(a))];
        for (std::size_t j = 0; j < w.size() && j < 16; ++j) {
            if (w[j] == 0) continue;
            // Both sign bits of objective j are cleared first, so that a variable is a label with
            // one sign per objective. A negative literal with weight in objective 2 sets bit 18.
            // Signs may differ between objectives; those from 16 on have no bit.
            mask &= ~((std::uint32_t{1} << j) | (std::uint32_t{1} << (16 + j)));
            mask |= std::uint32_t{1} << (is_negative(a) ? 16 + j : j);
        }
    }
}

// Turns each soft clause that is not already a label unit into a hard one with a fresh label. (x |
// y) of weight 4 becomes the hard clause (x | y | b) and the soft unit (~b) of weight 4, so b true
// means that the weight is paid. The loop also reaches the units it appends, and the mask set here
// marks them as labels.
void Preprocessor::labelSoftClauses() {
    for (std::size_t i = 0; i < instance.clauses.size(); ++i) {
        if (instance.removed[i] || instance.clauses[i].isHard()) continue;
        if (isOwnLabelUnit(static_cast<int>(i))) continue;
        const int b = instance.newVariable();
        instance.addLiteral(pos_lit(b), static_cast<int>(i));
        // A copy, since addClause can grow the clause vector and leave a reference dangling, and
        // the weights are cleared below.
        const std::vector<std::uint64_t> w = instance.clauses[i].weights;
        instance.addClause({neg_lit(b)}, w);
        std::uint32_t& mask = instance.labelMask[static_cast<std::size_t>(b)];
        for (std::size_t j = 0; j < w.size() && j < 16; ++j) {
            if (w[j] == 0) continue;
            mask &= ~((std::uint32_t{1} << j) | (std::uint32_t{1} << (16 + j)));
            mask |= std::uint32_t{1} << (16 + j);
        }
        instance.clauses[i].weights.clear();
    }
}

// Merges clauses with equal literals: soft twins add up, and a soft clause that repeats a hard one
// is dropped at no cost, as the hard one satisfies it. When many literals were touched all clauses
// are scanned at once, otherwise just the occurrence lists of the touched literals, since twins
// share every list. Returns the removals counted here plus those setVariable reports.
int Preprocessor::removeDuplicateClauses() {
    const std::vector<int> touched = instance.changes.touchedLiterals("DPCLRM");
    const bool global = static_cast<double>(touched.size()) > instance.variables / 2.0;
    int count = 0;
    std::vector<int> removal;
    std::vector<int> hard_twin;  // removed clauses that repeat a hard clause
    auto key_of = [&](int c) {
        std::uint64_t key = 0;
        // Literals are sorted, so equal clauses get equal keys. Adding 1 lets code 0 count:
        // without it {0, 4} and {4} would share a key. Unsigned overflow wraps and does no harm,
        // as equal keys are confirmed by comparing literals.
        for (int l : instance.clauses[static_cast<std::size_t>(c)].lits)
            key = key * 1000000007ull + static_cast<std::uint64_t>(l + 1);
        return key;
    };
    auto scan = [&](const std::vector<int>& scope) {
        std::vector<std::pair<std::uint64_t, int>> keys;
        for (int c : scope)
            if (!instance.clauses[static_cast<std::size_t>(c)].lits.empty()) keys.emplace_back(key_of(c), c);
        std::sort(keys.begin(), keys.end());
        // True once the current run of twins contains a hard clause; every later twin is then
        // redundant. For soft 3 and 5 and hard 8, the weight of 3 moves to 5, then 5 is dropped
        // because 8 is hard.
        bool flag = false;
        for (std::size_t k = 1; k < keys.size(); ++k) {
            const int e = keys[k - 1].second, l = keys[k].second;
            const bool dup = keys[k - 1].first == keys[k].first &&
                             instance.clauses[static_cast<std::size_t>(e)].lits ==
                                 instance.clauses[static_cast<std::size_t>(l)].lits;
            if (!dup) {
                flag = false;
                continue;
            }
            if (flag) {
                removal.push_back(l);
                hard_twin.push_back(l);
            } else if (instance.clauses[static_cast<std::size_t>(e)].isSoft()) {
                if (instance.clauses[static_cast<std::size_t>(l)].isSoft()) {
                    instance.moveWeights(e, l);
                    removal.push_back(e);
                } else {
                    removal.push_back(e);
                    hard_twin.push_back(e);
                    flag = true;
                }
            } else {
                removal.push_back(l);
                hard_twin.push_back(l);
                flag = true;
            }
        }
    };
    if (global) {
        std::vector<int> scope;
        for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
            if (instance.removed[c]) continue;
            // Empty clauses have no key and appear in no occurrence list, so only this full scan
            // can pay for the soft ones.
            if (instance.clauses[c].lits.empty()) {
                if (instance.clauses[c].isSoft()) {
                    trace.addRemovedWeight(instance.clauses[c].weights);
                    instance.removeClause(static_cast<int>(c));
                    ++count;
                }
                continue;
            }
            scope.push_back(static_cast<int>(c));
        }
        scan(scope);
    } else {
        for (int lit : touched) {
            const std::vector<int> scope = instance.occurrences[static_cast<std::size_t>(lit)];
            scan(scope);
        }
    }
    std::sort(removal.begin(), removal.end());
    // The same twin can be found through several touched literals, so repeats are dropped. The
    // other list is sorted for the binary search below.
    removal.erase(std::unique(removal.begin(), removal.end()), removal.end());
    std::sort(hard_twin.begin(), hard_twin.end());
    for (int c : removal) {
        // Fixing a variable for an earlier entry may already have removed this one.
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        // A label unit that repeats a hard unit holds in every model; one
        // whose weight went to a soft twin is only dropped (its label keeps
        // the twin as its soft clause).
        if (isOwnLabelUnit(c) && std::binary_search(hard_twin.begin(), hard_twin.end(), c)) {
            const int l = instance.clauses[static_cast<std::size_t>(c)].lits[0];
            count += setVariable(lit_var(l), !is_negative(l));
        } else {
            instance.removeClause(c);
            ++count;
        }
    }
    return count;
}

// Makes lit true if a hard unit demands it. It returns at once after setVariable, which may change
// the list being walked.
int Preprocessor::propagateUnit(int lit) {
    for (int c : instance.occurrences[static_cast<std::size_t>(lit)])
        if (isHardUnit(c)) return setVariable(lit_var(lit), !is_negative(lit));
    return 0;
}

int Preprocessor::doUP() {
    if (!beginPass(2)) return 0;
    const std::vector<int> cands = instance.changes.allTouchedLiterals("UP");
    int done = 0;
    // With more touched literals than variables, that is over half of all literals, one scan over
    // the clauses replaces the walks over the occurrence lists.
    if (static_cast<int>(cands.size()) > instance.variables) {
        for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
            if (instance.removed[c] || !isHardUnit(static_cast<int>(c))) continue;
            const int l = instance.clauses[c].lits[0];
            done += setVariable(lit_var(l), !is_negative(l));
            if (!log.requestTime(2)) break;
        }
    } else {
        for (int l : cands) {
            if (!log.requestTime(2)) break;
            done += propagateUnit(l);
        }
    }
    log.end(2);
    return done;
}

// Lets one label serve two hard clauses that cannot both need it. If C = (~L | x | y) and E = (~F
// | ~x | z) have labels of equal weight, x satisfies one clause or the other, so at most one
// weight is ever due. E then takes ~L in place of ~F, and the soft clause of F goes. Each
// objective is handled by itself, up to the 16 that the mask can hold.
int Preprocessor::matchLabels() {
    int matches = 0;
    for (int j = 0; j < instance.objectives && j < 16; ++j) {
        const std::uint32_t bit = std::uint32_t{1} << j;
        std::vector<char> used(static_cast<std::size_t>(instance.variables), 0);
        std::map<std::pair<std::uint64_t, int>, std::vector<int>> table;
        std::vector<int> cands;
        // Joins the bits of both signs; equality with bit then means that the variable is a label
        // in objective j and in no other.
        auto folded = [&](int v) {
            const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
            return (m & 0xFFFFu) | (m >> 16);
        };
        auto label_literal = [&](int v) {
            const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
            return ((m & bit) && !(m & (bit << 16))) ? pos_lit(v) : neg_lit(v);
        };
        auto label_clause = [&](int L) { return instance.occurrences[static_cast<std::size_t>(lit_neg(L))].front(); };
        for (int g = 0; g < instance.variables; ++g) {
            if (folded(g) != bit) continue;
            // One occurrence per sign leaves one clause on the paying side, so front() in
            // label_clause is unambiguous.
            if (instance.occurrences[static_cast<std::size_t>(pos_lit(g))].size() != 1 ||
                instance.occurrences[static_cast<std::size_t>(neg_lit(g))].size() != 1)
                continue;
            const int L = label_literal(g);
            const int C = label_clause(L);
            if (!instance.clauses[static_cast<std::size_t>(C)].isHard()) continue;
            const std::uint64_t w = instance.labelWeight(g, j);
            // Maps a weight and a literal to the labels whose clause holds that literal, so a
            // partner for K is found by looking up ~K under the same weight.
            for (int K : instance.clauses[static_cast<std::size_t>(C)].lits) table[{w, K}].push_back(L);
            cands.push_back(L);
        }
        auto match = [&](int L, int F, int E, int I) {
            ++matches;
            // Both are spent for this objective: ~L now occurs in two clauses, and F has lost its
            // own.
            used[static_cast<std::size_t>(lit_var(L))] = used[static_cast<std::size_t>(lit_var(F))] = 1;
            instance.removeLiteral(lit_neg(F), E);
            instance.addLiteral(lit_neg(L), E);
            const std::vector<int> soft = instance.occurrences[static_cast<std::size_t>(F)];
            for (int s : soft)
                if (!instance.removed[static_cast<std::size_t>(s)]) instance.removeClause(s);
            trace.pushLabelMatch(L, F, I);
            // F counts as satisfied, so the recorded value makes the literal F true.
            trace.pushAssignment(lit_var(F), is_negative(F) ? 0 : 1);
            instance.labelMask[static_cast<std::size_t>(lit_var(F))] &= ~(bit | (bit << 16));
        };
        // Ternary matches: (~L | x | y) with (~t | ~x | ~y).
        for (int L : cands) {
            if (used[static_cast<std::size_t>(lit_var(L))]) continue;
            const int C = label_clause(L);
            const auto& cl = instance.clauses[static_cast<std::size_t>(C)].lits;
            if (cl.size() != 3) continue;
            std::vector<int> plain;
            for (int l : cl)
                if (instance.labelMask[static_cast<std::size_t>(lit_var(l))] == 0) plain.push_back(l);
            if (plain.size() != 2) continue;
            // The partner must hold both negated literals, so walking the shorter of their two
            // occurrence lists misses none.
            std::vector<int> X{lit_neg(plain[0]), lit_neg(plain[1])};
            std::sort(X.begin(), X.end());
            const auto& ox = instance.occurrences[static_cast<std::size_t>(lit_neg(plain[0]))];
            const auto& oy = instance.occurrences[static_cast<std::size_t>(lit_neg(plain[1]))];
            const std::vector<int> walk = oy.size() < ox.size() ? oy : ox;
            for (int D : walk) {
                const auto& dl = instance.clauses[static_cast<std::size_t>(D)].lits;
                if (dl.size() != 3) continue;
                int t = -1;
                std::vector<int> O;
                bool stopped = false;
                for (int l : dl) {
                    if (instance.labelMask[static_cast<std::size_t>(lit_var(l))] != 0) {
                        if (folded(lit_var(l)) != bit) {
                            stopped = true;
                            break;
                        }
                        // Taken as the negation because a label clause holds the negated soft
                        // literal, while L and t name the soft literal itself.
                        t = lit_neg(l);
                    } else {
                        O.push_back(l);
                    }
                }
                if (stopped || O.size() != 2 || t < 0 || t == L || used[static_cast<std::size_t>(lit_var(t))]) continue;
                if (instance.labelWeight(lit_var(L), j) != instance.labelWeight(lit_var(t), j)) continue;
                if (instance.occurrences[static_cast<std::size_t>(lit_neg(t))].size() > 1) continue;
                std::sort(O.begin(), O.end());
                if (O != X) continue;
                match(L, t, D, O[0]);
                break;
            }
        }
        // General matches: K in the label clause of L, ~K in that of F.
        for (int L : cands) {
            if (used[static_cast<std::size_t>(lit_var(L))]) continue;
            const int C = label_clause(L);
            const std::vector<int> cl = instance.clauses[static_cast<std::size_t>(C)].lits;
            bool done = false;
            for (int K : cl) {
                if (K == lit_neg(L) || done) continue;
                auto it = table.find({instance.labelWeight(lit_var(L), j), lit_neg(K)});
                if (it == table.end()) continue;
                for (int F : it->second) {
                    if (used[static_cast<std::size_t>(lit_var(F))] || used[static_cast<std::size_t>(lit_var(L))]) continue;
                    // Checked again because earlier matches have changed clauses and occurrence
                    // lists since the table was built.
                    const auto& focc = instance.occurrences[static_cast<std::size_t>(lit_neg(F))];
                    if (focc.size() != 1) continue;
                    const int E = focc.front();
                    int I = -1;
                    for (int l : instance.clauses[static_cast<std::size_t>(E)].lits)
                        if (instance.clauses[static_cast<std::size_t>(C)].contains(lit_neg(l))) {
                            I = l;
                            break;
                        }
                    if (I < 0) continue;
                    match(L, F, E, I);
                    done = true;
                    break;
                }
            }
        }
    }
    return matches;
}

}  // namespace mxpr
