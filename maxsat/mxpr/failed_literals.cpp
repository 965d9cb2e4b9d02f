// Failed literals, forced values, equivalences and redundant binary clauses
// from the implied lists of x and ~x (letters U and R).
#include <set>

#include "maxsat/mxpr/pass_frame.h"
#include "sat/glcs/solver_wrapper.h"

namespace mxpr {

namespace {
bool has(const std::vector<int>& sorted, int x) { return std::binary_search(sorted.begin(), sorted.end(), x); }
void insertSorted(std::vector<int>& v, int x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it == v.end() || *it != x) v.insert(it, x);
}
// Is some literal of the clause other than k1 and k2 in the sorted list? The
// shorter of the two is walked, each element searched in the other (the
// clause's literals are sorted too).
bool intersectsExcept(const std::vector<int>& list, const std::vector<int>& clause, int k1, int k2) {
    const bool walkList = list.size() < clause.size();
    const std::vector<int>& walk = walkList ? list : clause;
    const std::vector<int>& other = walkList ? clause : list;
    for (int l : walk)
        if (l != k1 && l != k2 && has(other, l)) return true;
    return false;
}
}  // namespace

// Does every clause holding `lit` hold a literal of `list` other than k1 and k2?
static bool every_clause_intersects(const Instance& in, int lit, const std::vector<int>& list, int k1, int k2) {
    for (int c : in.occurrences[static_cast<std::size_t>(lit)])
        if (!intersectsExcept(list, in.clauses[static_cast<std::size_t>(c)].lits, k1, k2)) return false;
    return true;
}

// True means d's variable was fixed and `out` is of no use. Otherwise `out` is sorted, includes d
// and names only variables in use, as the searches and walks in probeVariable need.
bool Preprocessor::probeLiteral(int d, std::vector<int>& out, bool rle) {
    if (!satSolver->propagate_implied({d}, out, 2)) {
        satSolver->add_unit(lit_neg(d));
        setVariable(lit_var(d), is_negative(d));
        return true;
    }
    for (std::size_t i = 0; i < out.size();) {
        const int v = lit_var(out[i]);
        if (v >= instance.variables || instance.isVariableUnused(v)) {
            out[i] = out.back();
            out.pop_back();
        } else {
            ++i;
        }
    }
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    std::sort(out.begin(), out.end());
    // If d is true, so is the rest of `out`; when every clause of d holds such a literal, d can be
    // flipped to false. With (d, y) and (~d, y), d implies y, y covers the only clause of d, and d
    // is fixed false. A soft d is left out because the flip would cost its weight; -1 matches no
    // literal.
    if (rle && !isSoftLiteral(d) && every_clause_intersects(instance, d, out, d, -1)) {
        satSolver->add_unit(lit_neg(d));
        setVariable(lit_var(d), is_negative(d));
        return true;
    }
    return false;
}

// Decides whether the clause (a, b) may be added without losing satisfiability. Ia and Ib hold
// what ~a and ~b imply; an empty Ib just proves less. From a model with a and b both false, it
// seeks a repair that breaks no clause: flip a, flip b, or flip both.
bool Preprocessor::fprCheck(int a, int b, const std::vector<int>& Ia, const std::vector<int>& Ib, bool strong) {
    if (has(Ia, b) || has(Ib, a)) return true;
    const int na = lit_neg(a), nb = lit_neg(b);
    if (instance.occurrences[static_cast<std::size_t>(na)].empty()) return true;
    // f2 rules out flipping a alone, f4 flipping both, f3 flipping b alone. f1 means that a can't
    // be flipped in either way, which leaves only b alone.
    bool f1 = false, f2 = false, f3 = false, f4 = false;
    // Covered means that another literal of the clause is true whenever a and b are both false, so
    // no flip breaks it.
    auto covered = [&](int K, int keep, int other_var_lit_neg, int other_var) {
        const auto& lits = instance.clauses[static_cast<std::size_t>(K)].lits;
        for (int l : lits)
            if (l != na && l != nb && (has(Ib, l) || has(Ia, l))) return true;
        if (!strong) return false;
        // Assume ~a, ~b and the negation of the other literals: a conflict shows that one of those
        // others must hold. had_other avoids entering the second variable twice.
        std::vector<int> test{keep};
        bool had_other = false;
        for (int l : lits) {
            if (l == keep) continue;
            if (lit_var(l) == other_var) {
                test.push_back(other_var_lit_neg);
                had_other = true;
            } else {
                test.push_back(lit_neg(l));
            }
        }
        if (!had_other) test.push_back(other_var_lit_neg);
        return !satSolver->propagate_check(test, 0);
    };
    for (int K : instance.occurrences[static_cast<std::size_t>(na)]) {
        if (covered(K, na, nb, lit_var(b))) continue;
        const Clause& cl = instance.clauses[static_cast<std::size_t>(K)];
        // (~a, b) breaks if only a is flipped, but holds if b goes with it; (~a, ~b) is the
        // reverse. A clause without b's variable breaks both ways.
        if (cl.contains(b)) {
            f2 = true;
            if (f4) f1 = true;
        } else if (cl.contains(nb)) {
            f4 = true;
            if (f2) f1 = true;
        } else {
            f1 = true;
        }
    }
    if (!f1 && !f2) return true;
    for (int K : instance.occurrences[static_cast<std::size_t>(nb)]) {
        if (covered(K, nb, na, lit_var(a))) continue;
        const Clause& cl = instance.clauses[static_cast<std::size_t>(K)];
        if (cl.contains(a)) {
            if (f1) return false;
            f3 = true;
        } else if (cl.contains(na) && f2) {
            if (f3) return false;
            f1 = true;
        } else if (!cl.contains(na)) {
            if (f1 || f2) return false;
        }
    }
    return true;
}

bool Preprocessor::isBinaryRedundant(int a, int b, std::vector<int>& I, const std::vector<int>& E, int flags) {
    if (every_clause_intersects(instance, lit_neg(b), I, lit_neg(b), -1)) return true;
    if (flags == 0) return false;
    if (flags & 1) {
        std::vector<int> c;
        if (flags & 2) {
            // ~b fails, so b is fixed true and the pair clause has no use left. Callers must check
            // again whether b's variable is still in use.
            if (!satSolver->propagate_implied({lit_neg(b)}, c, 0)) {
                satSolver->add_unit(b);
                setVariable(lit_var(b), !is_negative(b));
                return false;
            }
            std::sort(c.begin(), c.end());
        }
        if (fprCheck(a, b, I, c, (flags & 4) != 0)) return true;
    }
    if ((flags & 8) && log.requestTime(23)) {
        std::vector<int> clause{std::min(a, b), std::max(a, b)};
        if (checkExtendedReduct(clause, {}, E)) return true;
    }
    return false;
}

void Preprocessor::replaceEverywhere(int from, int to) {
    // A copy, since the edits below shrink and reorder the list itself.
    const std::vector<int> occ = instance.occurrences[static_cast<std::size_t>(from)];
    for (int c : occ) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        Clause& C = instance.clauses[static_cast<std::size_t>(c)];
        if (C.isHard()) {
            // The two literals have equal values, so a clause with `from` and ~`to` is a
            // tautology, and one with both needs only `to`.
            if (C.contains(lit_neg(to))) instance.removeClause(c);
            else if (C.contains(to)) instance.removeLiteral(from, c);
            else instance.replaceLiteral(from, to, c);
            continue;
        }
        const int tv = lit_var(to);
        // New occurrences land at the back, but updateLabelMask and labelWeight read the soft unit
        // at the front, so swap before refreshing the mask.
        auto swap_front_back = [&] {
            auto& o = instance.occurrences[static_cast<std::size_t>(to)];
            if (!o.empty()) std::swap(o.front(), o.back());
        };
        if (C.lits.size() > 1) {
            // A longer soft clause (only before labelling) is no soft unit of
            // `from`: its weight stays with it, and `to`'s soft unit, if any,
            // keeps the front of the occurrence list.
            if (C.contains(lit_neg(to))) instance.removeClause(c);  // satisfied in every model
            else if (C.contains(to)) instance.removeLiteral(from, c);
            else instance.replaceLiteral(from, to, c);
            instance.labelMask[static_cast<std::size_t>(lit_var(from))] = 0;
            continue;
        }
        if (instance.labelMask[static_cast<std::size_t>(tv)] != 0) {
            if (isSoftLiteral(lit_neg(to)) && !instance.occurrences[static_cast<std::size_t>(lit_neg(to))].empty()) {
                const int D = instance.occurrences[static_cast<std::size_t>(lit_neg(to))].front();
                // One of `to` and ~`to` is false in every model, so their common weight is paid
                // anyway. With 5 on D and 3 on c, the trace gets 3, D keeps 2 and c is left with
                // zero and removed.
                trace.addRemovedWeight(instance.takeCommonWeights(D, c));
                const auto& dw = instance.clauses[static_cast<std::size_t>(D)].weights;
                const bool d_zero =
                    !dw.empty() && std::all_of(dw.begin(), dw.end(), [](std::uint64_t x) { return x == 0; });
                if (d_zero) {
                    const auto& cw = instance.clauses[static_cast<std::size_t>(c)].weights;
                    const bool c_nonzero = std::any_of(cw.begin(), cw.end(), [](std::uint64_t x) { return x != 0; });
                    if (!isSoftLiteral(to) && c_nonzero) {
                        instance.replaceLiteral(lit_neg(to), to, D);
                        swap_front_back();
                        instance.updateLabelMask(tv);
                    } else {
                        instance.removeClause(D);
                    }
                }
            }
            const auto& cw = instance.clauses[static_cast<std::size_t>(c)].weights;
            if (std::all_of(cw.begin(), cw.end(), [](std::uint64_t x) { return x == 0; })) {
                instance.updateLabelMask(tv);
                instance.removeClause(c);
            } else {
                if (!isSoftLiteral(to)) {
                    // This can reallocate the clause vector, so C and cw must not be used
                    // afterwards.
                    instance.addClause({to}, {0});
                    swap_front_back();
                }
                instance.moveWeights(c, instance.occurrences[static_cast<std::size_t>(to)].front());
                instance.updateLabelMask(tv);
                instance.removeClause(c);
            }
        } else {
            instance.replaceLiteral(from, to, c);
            swap_front_back();
            instance.updateLabelMask(tv);
        }
        instance.labelMask[static_cast<std::size_t>(lit_var(from))] = 0;
    }
}

// E must not be empty. The member whose variable occurs most becomes the representative, which
// leaves the longest lists unrewritten. Both polarities are replaced, as d = r also means ~d = ~r.
void Preprocessor::mergeEquivalent(std::vector<int>& E) {
    std::size_t rep = 0;
    for (std::size_t i = 1; i < E.size(); ++i)
        if (instance.occurrenceCount(lit_var(E[i])) > instance.occurrenceCount(lit_var(E[rep]))) rep = i;
    const int r = E[rep];
    E[rep] = E.back();
    E.pop_back();
    for (int d : E) {
        replaceEverywhere(d, r);
        replaceEverywhere(lit_neg(d), lit_neg(r));
        trace.pushEquivalence(r, d);
    }
}

// True means something was fixed, merged or added. A literal in both P and N holds whatever x is
// and is forced; one in P whose negation is in N equals x. With P = {x, y, z} and N = {~x, ~y, z},
// E gets x and y, and z is forced.
bool Preprocessor::probeVariable(int v, bool rle, bool redEq, bool redForced, int mode) {
    const int x = pos_lit(v);
    std::vector<int> P, N;
    if (probeLiteral(x, P, rle) || probeLiteral(lit_neg(x), N, rle)) return true;
    std::set<int> H;
    std::vector<int> E;  // literals equivalent to x; x itself joins in the walk
    int removed = 0;
    auto force = [&](int R) {
        satSolver->add_unit(R);
        removed += setVariable(lit_var(R), !is_negative(R));
        H.insert(lit_var(R));
    };
    {
        const bool walk_p = P.size() < N.size();
        const std::vector<int> walk = walk_p ? P : N;
        const std::vector<int>& other = walk_p ? N : P;
        for (int R : walk) {
            if (has(other, lit_neg(R))) {
                E.push_back(walk_p ? R : lit_neg(R));
                H.insert(lit_var(R));
                if (walk_p) continue;
            }
            if (has(other, R) && !instance.isVariableUnused(lit_var(R))) force(R);
        }
    }
    // The tests below justify a clause by flipping variables, which could change the cost of a
    // label, so x and V must both be unlabelled.
    if ((redEq || redForced) && instance.labelMask[static_cast<std::size_t>(v)] == 0) {
        const std::vector<int> Pc = P;
        for (int V : Pc) {
            const int var = lit_var(V);
            if (V == x || H.count(var) || instance.labelMask[static_cast<std::size_t>(var)] != 0 ||
                instance.isVariableUnused(var))
                continue;
            // x implies V already; if (x, V) may be added, ~x implies it too, and V holds either
            // way.
            if (redForced && isBinaryRedundant(x, V, N, E, mode)) {
                force(V);
            } else if (!instance.isVariableUnused(var) && redEq && isBinaryRedundant(x, lit_neg(V), N, E, mode)) {
                // With x implying V, this clause makes V equal to x. N gains ~V so that later
                // tests can use it, and H keeps the variable from being tested again. The unused
                // check is needed because the test of (x, V) may itself have fixed V.
                satSolver->add_binary(x, lit_neg(V));
                instance.addClause({std::min(x, lit_neg(V)), std::max(x, lit_neg(V))}, {});
                insertSorted(N, lit_neg(V));
                H.insert(var);
                E.push_back(V);
            }
        }
        const std::vector<int> Nc = N;
        for (int V : Nc) {
            const int var = lit_var(V);
            if (V == lit_neg(x) || H.count(var) || instance.labelMask[static_cast<std::size_t>(var)] != 0 ||
                instance.isVariableUnused(var))
                continue;
            if (redForced && isBinaryRedundant(lit_neg(x), V, P, E, mode)) {
                force(V);
            } else if (!instance.isVariableUnused(var) && redEq && every_clause_intersects(instance, V, P, x, -1)) {
                E.push_back(lit_neg(V));
                H.insert(var);
            }
        }
    }
    bool result = removed != 0;
    // Drop members fixed meanwhile: a fixed variable has no occurrences left.
    E.erase(std::remove_if(E.begin(), E.end(), [&](int l) { return instance.isVariableUnused(lit_var(l)); }),
            E.end());
    if (E.size() > 1 && !instance.isVariableUnused(v)) {
        mergeEquivalent(E);
        result = true;
    }
    if (mode > 15 && !instance.isVariableUnused(v)) {
        // The low four bits steered the tests above, the rest steer this search: mode 53 = 3 * 16
        // + 5 uses 5 above and 3 here.
        const int m = mode >> 4;
        for (int side = 0; side < 2; ++side) {
            std::vector<int>& own = side == 0 ? P : N;
            const int probe = side == 0 ? lit_neg(x) : x;
            std::set<int> S;
            std::set<int> own_vars;
            for (int l : own) own_vars.insert(lit_var(l));
            for (int r : std::vector<int>(own)) {
                const int rv = lit_var(r);
                if (instance.isVariableUnused(rv)) continue;
                if (side == 1 && instance.labelMask[static_cast<std::size_t>(rv)] != 0) continue;
                for (int c : instance.occurrences[static_cast<std::size_t>(r)]) {
                    const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
                    if (side == 1 && !cl.isHard()) continue;
                    for (int l : cl.lits)
                        if (side == 1 || instance.labelMask[static_cast<std::size_t>(lit_var(l))] == 0) S.insert(lit_var(l));
                }
            }
            // S holds variables that share a clause with a literal of `own`; a pair accepted here
            // extends `own`, so later candidates are tested against the longer list.
            for (int y : S) {
                if (own_vars.count(y) || y == v) continue;
                if (!log.requestTime(23)) break;
                for (int yl : {neg_lit(y), pos_lit(y)}) {
                    if (yl == pos_lit(y) && instance.isVariableUnused(y)) continue;
                    if (isBinaryRedundant(probe, yl, own, E, m)) {
                        satSolver->add_binary(probe, yl);
                        instance.addClause({std::min(probe, yl), std::max(probe, yl)}, {});
                        insertSorted(own, yl);
                        result = true;
                    }
                }
            }
        }
    }
    return result;
}

int Preprocessor::doFLE(bool rle, bool redEq, bool redForced, int modeMask) {
    if (!beginPass(23)) return 0;
    // Adds missing mask bits from the lowest up until fleModeGrowth bits are on. With mask 7,
    // growth 2 and mode 1, the lowest differing bit is 2, the mode becomes 3 and the loop ends. A
    // differing bit outside the mask stops it, as bits are never cleared here.
    while (fleMode != modeMask && params.fleModeGrowth > __builtin_popcount(static_cast<unsigned>(fleMode))) {
        const int diff = fleMode ^ modeMask;
        const int low = diff & -diff;
        if (!(low & modeMask)) break;
        fleMode |= low;
    }
    prepareSatSolver();
    std::vector<int> T = instance.changes.allTouchedVariables("FLE");
    std::sort(T.begin(), T.end());
    const int n = instance.variables;
    int done = 0;
    std::vector<int> deferred;
    bool out_of_time = false;
    for (int j = 0; j < n && !out_of_time; ++j) {
        // Starts where the last run ran out of time and wraps around: n = 5 with a stop at 3 gives
        // 3, 4, 0, 1, 2. Untouched variables wait for the second loop.
        const int u = (j + fleStopVariable) % n;
        if (instance.isVariableUnused(u)) continue;
        if (!std::binary_search(T.begin(), T.end(), u)) {
            deferred.push_back(u);
            continue;
        }
        if (!log.requestTime(23)) {
            fleStopVariable = u;
            out_of_time = true;
            break;
        }
        done += probeVariable(u, rle, redEq, redForced, fleMode);
    }
    for (int u : deferred) {
        if (out_of_time) break;
        if (instance.isVariableUnused(u)) continue;
        if (!log.requestTime(23)) {
            fleStopVariable = u;
            break;
        }
        done += probeVariable(u, rle, redEq, redForced, fleMode);
    }
    log.end(23);
    return done;
}

}  // namespace mxpr
