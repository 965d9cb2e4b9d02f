// Redundancy by filtered positive reducts: a clause whose falsifying
// assignment alpha leaves the reduct of the hard clauses satisfiable may be
// added to (or dropped from) the hard clauses without changing the optimum.
// Letters D (long clauses), L (units), d (labels by clause clusters) and M
// (model cutting) use the test.
#include <random>
#include <set>

#include "maxsat/mxpr/pass_frame.h"
#include "sat/glcs/solver_wrapper.h"

namespace mxpr {

namespace {
bool contains_sorted(const std::vector<int>& v, int x) { return std::binary_search(v.begin(), v.end(), x); }
}  // namespace

// True when C is shown redundant. alpha makes every literal of C false; the solver red receives,
// from the hard clauses that alpha satisfies, their parts over alpha's variables, and then C
// itself. A model of red is a witness: it repairs C by changing only variables that alpha assigns,
// while those hard clauses still hold. satSolver must exist on entry, since it decides which
// clauses can be left out.
bool Preprocessor::checkFilteredPositiveReduct(const std::vector<int>& C, const std::vector<int>& E,
                                               const std::vector<int>& Q) {
    std::shared_ptr<glcs::solver_wrapper> red = makeRedSolver();
    std::vector<int> alpha;
    for (int l : C) alpha.push_back(lit_neg(l));
    std::sort(alpha.begin(), alpha.end());
    auto assigned = [&](int l) { return contains_sorted(alpha, l) || contains_sorted(alpha, lit_neg(l)); };
    // T lists the live hard clauses with at least one literal true under alpha. Only these can
    // lose their support when the witness changes alpha. It is sorted and freed of duplicates
    // because a clause turns up once per true literal, and the lambda below searches it by
    // bisection.
    std::vector<int> T;
    for (int a : alpha)
        for (int d : instance.occurrences[static_cast<std::size_t>(a)])
            if (!instance.removed[static_cast<std::size_t>(d)] && instance.clauses[static_cast<std::size_t>(d)].isHard())
                T.push_back(d);
    std::sort(T.begin(), T.end());
    T.erase(std::unique(T.begin(), T.end()), T.end());
    std::vector<int> U;
    // The answer is not looked at: when alpha fails to propagate, every
    // extension of it fails too, so the propagation test below leaves every
    // clause out, whatever U holds.
    satSolver->propagate_implied(alpha, U, 0);
    std::sort(U.begin(), U.end());
    // F: literals the witness may set true beside alpha, each a label's soft
    // literal (its soft clause then holds); a clause holding one is left out.
    std::vector<int> F;
    auto in_hard_clause_outside_T = [&](int lit) {
        for (int d : instance.occurrences[static_cast<std::size_t>(lit)])
            if (!instance.removed[static_cast<std::size_t>(d)] && instance.clauses[static_cast<std::size_t>(d)].isHard() &&
                !std::binary_search(T.begin(), T.end(), d))
                return true;
        return false;
    };
    for (int h : E) {
        if (std::find(C.begin(), C.end(), h) != C.end()) continue;
        // A hard literal h is left out when its complement occurs in a hard
        // clause alpha does not satisfy. A soft literal h in a hard clause
        // (a label on an original variable) is left out when h's complement
        // does: the witness that sets h would falsify that clause. Likewise
        // a hard literal h that the witness sets false is left out when h
        // itself occurs in a hard clause alpha does not satisfy: with x a
        // label of (-x) on an original variable and the hard unit (x), the
        // witness set x false, broke (x), and a soft clause (x v y v z) was
        // taken as satisfied although only x satisfied it in the optimum.
        const bool soft = isSoftLiteral(h);
        if (soft || isHardLabelLiteral(h)) {
            if (in_hard_clause_outside_T(lit_neg(h))) continue;
            if (!soft && in_hard_clause_outside_T(h)) continue;
        }
        F.push_back(soft ? h : lit_neg(h));
    }
    std::sort(F.begin(), F.end());
    std::set<int> units;
    for (int d : T) {
        std::vector<int> e, A = alpha;
        bool skip = false;
        for (int i : instance.clauses[static_cast<std::size_t>(d)].lits) {
            if (!assigned(i)) {
                if (contains_sorted(U, i)) skip = true;
                else A.push_back(lit_neg(i));
            } else {
                // units holds the one-literal clauses added so far. After (a) went in, a later
                // clause with a already holds and is skipped, while -a is dropped from the others.
                // If that leaves e empty, red has no model and the loop can stop.
                if (units.count(i)) skip = true;
                else if (!units.count(lit_neg(i))) e.push_back(i);
            }
            if (contains_sorted(F, i)) skip = true;
            if (skip) break;
        }
        // A is alpha plus the clause's unassigned literals made false. If that propagates to a
        // conflict, the formula under alpha already forces one of those literals, so the clause
        // asks nothing of the witness and stays out of red.
        if (skip || !satSolver->propagate_check(A, 0)) continue;
        red->add_clause(e);
        if (e.size() == 1) units.insert(e[0]);
        if (e.empty()) break;
    }
    // Keeps the first literal x of Q equal to each later one in the witness. With x and y both in
    // C, the clauses (-x v y) and (-y v x) go in, so the two change together. If only one of the
    // pair is assigned, a unit holds it at its value under alpha.
    if (Q.size() >= 2) {
        const int x = Q[0];
        auto in_c = [&](int l) { return std::find(C.begin(), C.end(), l) != C.end(); };
        for (std::size_t k = 1; k < Q.size(); ++k) {
            const int y = Q[k];
            if (in_c(x)) {
                std::vector<int> c{lit_neg(x)};
                if (assigned(y)) c.push_back(y);
                red->add_clause(c);
            } else if (in_c(lit_neg(y))) {
                std::vector<int> c{y};
                if (in_c(lit_neg(x))) c.push_back(lit_neg(x));
                red->add_clause(c);
            }
            if (in_c(lit_neg(x))) {
                std::vector<int> c{x};
                if (assigned(y)) c.push_back(lit_neg(y));
                red->add_clause(c);
            } else if (in_c(y)) {
                std::vector<int> c{lit_neg(y)};
                if (in_c(x)) c.push_back(x);
                red->add_clause(c);
            }
        }
    }
    red->add_clause(C);
    const zk::result_status r = red->solve_with_time_budget({}, timeLeft());
    // Running out of time counts like an unsatisfiable reduct: without a witness the clause is not
    // treated as redundant.
    return r == zk::result_status::sat;
}

// Tests a longer clause in place of C, which gives the witness more variables to change. If the
// negation of C propagates b, then -b goes into the tested clause: for C = (a) the formula already
// yields (a v b), so having (a v -b) amounts to having (a). Labels, unused variables and variables
// beyond the instance are left out of the extension.
bool Preprocessor::checkExtendedReduct(const std::vector<int>& C, const std::vector<int>& extra,
                                       const std::vector<int>& equivalences) {
    std::vector<int> assumptions;
    for (int l : C) assumptions.push_back(lit_neg(l));
    std::vector<int> implied;
    // A conflict means the formula already implies C, so no reduct is needed.
    if (!satSolver->propagate_implied(assumptions, implied, 0)) return true;
    std::vector<int> extended;
    for (int l : implied) {
        const int v = lit_var(l);
        if (v >= instance.variables || instance.labelMask[static_cast<std::size_t>(v)] != 0 || instance.isVariableUnused(v))
            continue;
        extended.push_back(lit_neg(l));
    }
    std::sort(extended.begin(), extended.end());
    extended.erase(std::unique(extended.begin(), extended.end()), extended.end());
    return checkFilteredPositiveReduct(extended, extra, equivalences);
}

// Shortens C without changing what it says under the formula. If making c false also makes another
// literal of C false, that other literal adds nothing: when -a propagates -b, (a v b) shrinks to
// (a). On return C is either the shorter clause, sorted, or empty because one literal was fixed as
// a unit, so callers must test for empty before adding it.
int Preprocessor::trimReductClause(std::vector<int>& C) {
    std::sort(C.begin(), C.end());
    std::set<int> drop;
    for (int c : C) {
        // A dropped literal gets no turn of its own. If a and b are equivalent, testing a drops b,
        // and without this skip b would then drop a and lose both.
        if (drop.count(c)) continue;
        std::vector<int> implied;
        // When -c alone leads to a conflict, c must hold. The unit settles the whole clause, and
        // both the oracle and the instance are told so that they stay in step.
        if (!satSolver->propagate_implied({lit_neg(c)}, implied, 0)) {
            C.clear();
            satSolver->add_unit(c);
            return setVariable(lit_var(c), !is_negative(c));
        }
        for (int q : implied)
            if (lit_neg(q) != c && std::binary_search(C.begin(), C.end(), lit_neg(q))) drop.insert(lit_neg(q));
    }
    C.erase(std::remove_if(C.begin(), C.end(), [&](int l) { return drop.count(l) != 0; }), C.end());
    return 0;
}

bool Preprocessor::tryRemoveRedundantClause(int c) {
    std::vector<int> C;
    for (int l : instance.clauses[static_cast<std::size_t>(c)].lits)
        if (instance.labelMask[static_cast<std::size_t>(lit_var(l))] == 0) C.push_back(l);
    // Whether c follows from the other clauses is asked of an oracle without
    // c: in one holding it every assignment that falsifies c propagates to a
    // conflict, the propagation test then keeps every clause out of the
    // reduct, and any long clause would pass as redundant. The oracle of the
    // run stays as it was for the techniques that follow.
    const std::shared_ptr<glcs::solver_wrapper> kept = satSolver;
    const std::size_t at = static_cast<std::size_t>(c);
    const int was = instance.removed[at];
    // The flag is raised only while prepareSatSolver builds the oracle and goes back to its old
    // value before the test, because the clause is really removed only by removeClause, once the
    // answer is known.
    instance.removed[at] = 1;
    prepareSatSolver();
    instance.removed[at] = was;
    const bool redundant = checkFilteredPositiveReduct(C, {}, {});
    satSolver = kept;
    if (!redundant) return false;
    instance.removeClause(c);
    return true;
}

int Preprocessor::doClauseRED() {
    log.begin(19);
    // Without an oracle from an earlier technique of this run, build one.
    if (!satSolver) prepareSatSolver();
    int removed = 0;
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        if (!log.isUnlimited() && !log.requestTime(19)) break;
        // The length of 20 counts label literals as well, although tryRemoveRedundantClause leaves
        // them out of the clause it tests.
        if (instance.removed[c] || instance.clauses[c].lits.size() < 20) continue;
        removed += tryRemoveRedundantClause(static_cast<int>(c));
    }
    log.end(19);
    return removed;
}

bool Preprocessor::tryAddRedundantUnit(int a) {
    if (isHardLabelLiteral(a) || instance.isVariableUnused(lit_var(a))) return false;
    if (!checkExtendedReduct({a}, {}, {})) return false;
    // Oracle and instance both receive the unit, so the next candidates of the same pass are
    // tested against a formula that contains it.
    satSolver->add_unit(a);
    setVariable(lit_var(a), !is_negative(a));
    return true;
}

int Preprocessor::doUnitRED() {
    log.begin(21);
    if (!log.isUnlimited() && !log.requestTime(21)) {
        log.end(21);
        return 0;
    }
    prepareSatSolver();
    std::vector<std::pair<long, int>> pairs;
    for (int v = 0; v < instance.variables; ++v) {
        const long m = static_cast<long>(instance.occurrenceCount(v));
        // The count is negated so that an ascending sort puts the most frequent variables first,
        // which matters when time runs out midway. Counts of 5 for variable 3 and 2 for variable 1
        // give (-5, 3) before (-2, 1); equal counts go by variable index.
        if (m > 0) pairs.push_back({-m, v});
    }
    std::sort(pairs.begin(), pairs.end());
    int done = 0;
    for (const auto& [m, v] : pairs) {
        if (log.isUnlimited() || log.requestTime(21)) done += tryAddRedundantUnit(pos_lit(v));
        if (log.isUnlimited() || log.requestTime(21)) done += tryAddRedundantUnit(neg_lit(v));
    }
    log.end(21);
    return done;
}

namespace {
// Adds the two lowest weights: 9, 0 and 3 give 3. With fewer than two entries it returns
// hard_weight, which buildLabelCandidates reads as unusable.
std::uint64_t two_smallest(const std::vector<std::pair<std::uint64_t, int>>& e) {
    if (e.size() < 2) return hard_weight;
    std::uint64_t a = hard_weight, b = hard_weight;
    for (const auto& [w, l] : e) {
        if (w < a) {
            b = a;
            a = w;
        } else if (w < b) {
            b = w;
        }
    }
    return a + b;
}
}  // namespace

// Splits the clauses containing the negation of s into k clusters and records for each the
// literals common to all its clauses, with 0 as the weight of a non-label. Returns 0 when some
// cluster keeps fewer than two entries or the estimate exceeds W, 2 when the estimate is zero, so
// that each record has two entries of weight 0, and 1 otherwise.
int Preprocessor::buildLabelCandidates(int s, std::size_t k, std::vector<LabelCandidate>& records, std::uint64_t W) {
    const int hl = lit_neg(s);
    auto label_weight_of = [&](int o) {
        const int v = lit_var(o);
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
        const int src = (m & 1u) ? pos_lit(v) : (m & (1u << 16)) ? neg_lit(v) : -1;
        if (src < 0 || instance.occurrences[static_cast<std::size_t>(src)].empty()) return std::uint64_t{0};
        const auto& w = instance.clauses[static_cast<std::size_t>(instance.occurrences[static_cast<std::size_t>(src)].front())].weights;
        return w.empty() ? std::uint64_t{0} : w.front();
    };
    records.clear();
    std::vector<int> L = instance.occurrences[static_cast<std::size_t>(hl)];
    if (L.size() >= k) {
        auto shared = [&](int a, int b) {
            const auto& x = instance.clauses[static_cast<std::size_t>(a)].lits;
            const auto& y = instance.clauses[static_cast<std::size_t>(b)].lits;
            std::vector<int> out;
            std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
            return out.size();
        };
        // Picks the k seed clauses to be as unlike each other as possible: each new seed is the
        // clause whose largest overlap with the earlier seeds is smallest. With k equal to the
        // list size every clause is its own seed and there is nothing to choose.
        if (k < L.size())
            for (std::size_t e = 1; e < k; ++e) {
                std::size_t best_pos = e, best_sim = ~std::size_t{0};
                for (std::size_t p = e; p < L.size(); ++p) {
                    std::size_t sim = 0;
                    for (std::size_t q = 0; q < e; ++q) sim = std::max(sim, shared(L[p], L[q]));
                    if (sim < best_sim) {
                        best_sim = sim;
                        best_pos = p;
                    }
                }
                std::swap(L[e], L[best_pos]);
            }
        std::uint64_t estimate = 0;
        bool ok = true;
        records.resize(k);
        for (std::size_t e = 0; e < k && ok; ++e) {
            for (int o : instance.clauses[static_cast<std::size_t>(L[e])].lits) {
                if (o == hl) continue;
                if (instance.labelMask[static_cast<std::size_t>(lit_var(o))] != 0) {
                    const std::uint64_t wo = label_weight_of(o);
                    // A label dearer than W cannot fit the budget and is no entry, yet it stays in
                    // labels, which tryLabelRED passes to the reduct test as extra literals.
                    if (wo <= W) records[e].entries.push_back({wo, o});
                    records[e].labels.push_back(o);
                } else {
                    records[e].entries.push_back({0, o});
                }
            }
            const std::uint64_t t = two_smallest(records[e].entries);
            if (t == hard_weight || estimate + t > W) ok = false;
            else estimate += t;
        }
        // Each remaining clause joins the cluster whose seed shares the most literals with it, the
        // lowest index winning a tie. The record then shrinks to the intersection: entries a, b, x
        // met by a clause with a, b, y leave a and b.
        for (std::size_t i = k; i < L.size() && ok; ++i) {
            const int cl = L[i];
            std::size_t best = 0, best_shared = 0;
            for (std::size_t e = 0; e < k; ++e) {
                const std::size_t sh = shared(cl, L[e]);
                if (e == 0 || sh > best_shared) {
                    best_shared = sh;
                    best = e;
                }
            }
            LabelCandidate& rec = records[best];
            const Clause& c = instance.clauses[static_cast<std::size_t>(cl)];
            const std::uint64_t before = two_smallest(rec.entries);
            if (rec.entries.empty()) {
                ok = false;
                break;
            }
            std::vector<std::pair<std::uint64_t, int>> kept;
            for (const auto& e : rec.entries)
                if (c.contains(e.second)) kept.push_back(e);
            std::vector<int> kept_labels;
            for (int l : rec.labels)
                if (c.contains(l)) kept_labels.push_back(l);
            if (kept.size() < 2) {
                ok = false;
                break;
            }
            rec.entries.swap(kept);
            rec.labels.swap(kept_labels);
            // Replaces this record's share of the estimate. Records hold at least two entries
            // whenever this point is reached, so before is a real sum already contained in
            // estimate, not the hard_weight marker.
            estimate = estimate - before + two_smallest(rec.entries);
            if (estimate > W) ok = false;
        }
        if (ok) {
            std::sort(records.begin(), records.end(),
                      [](const auto& a, const auto& b) { return a.entries.size() < b.entries.size(); });
            return estimate == 0 ? 2 : 1;
        }
    }
    return 0;
}

// Tries to fix the soft literal s true. Returns k when every cluster got a redundant clause of its
// own, -k when a single cluster was covered within the weight W, and 0 when nothing was fixed;
// doLabelRED only looks at whether the result is zero.
int Preprocessor::tryLabelRED(int s) {
    const int hl = lit_neg(s);
    const std::size_t n = instance.occurrences[static_cast<std::size_t>(hl)].size();
    if (n == 0 || params.redLimit == 0) return 0;
    const std::uint64_t W = instance.labelWeight(lit_var(s), 0);
    // Counts failed reduct tests over all cluster sizes together: with redLimit 3, three failures
    // are tolerated and the fourth ends the attempt.
    int tries = params.redLimit;
    std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(params.redStartSize, 1)), n);
    for (;;) {
        std::vector<LabelCandidate> records;
        const int built = buildLabelCandidates(s, k, records, W);
        if (built != 0) {
            std::uint64_t cost = 0;
            std::vector<int> paid;
            bool failed = false;
            // First way: each record offers the clause f of its zero-weight literals. Every clause
            // of the cluster contains those literals, so once f is a hard clause the cluster holds
            // whatever s is.
            if (built == 2) {
                std::vector<char> done(records.size(), 0);
                // Literals fixed true by the trimming of an earlier record: the
                // records were built before, so their literals are filtered
                // through these fixes (a clause added over a fixed variable
                // would let later steps fix that variable again the other way).
                std::vector<int> fixedTrue;
                for (std::size_t r = 0; r < records.size(); ++r) {
                    if (!log.isUnlimited() && !log.requestTime(log.current)) return 0;
                    std::vector<int> f;
                    std::uint64_t R = 0;
                    int q = -1;
                    bool satisfied = false;
                    for (const auto& [w, l] : records[r].entries) {
                        if (w == 0) {
                            if (std::find(fixedTrue.begin(), fixedTrue.end(), l) != fixedTrue.end()) satisfied = true;
                            else if (std::find(fixedTrue.begin(), fixedTrue.end(), lit_neg(l)) == fixedTrue.end())
                                f.push_back(l);
                        } else if (q < 0) {
                            R = w;
                            q = l;
                        }
                    }
                    if (satisfied) {
                        done[r] = 1;
                        continue;
                    }
                    if (checkExtendedReduct(f, records[r].labels, {})) {
                        const std::size_t traced = trace.kinds.size();
                        trimReductClause(f);
                        // trimReductClause reports its fixes only through the trace, so the
                        // entries it appended are read back here for the records still to come.
                        for (std::size_t t = traced; t < trace.kinds.size(); ++t)
                            if (trace.kinds[t] == Trace::assignment)
                                fixedTrue.push_back(trace.data[t][1] ? pos_lit(trace.data[t][0]) : neg_lit(trace.data[t][0]));
                        if (!f.empty()) {
                            instance.addClause(f, {});
                            satSolver->add_clause(f);
                        }
                        done[r] = 1;
                    } else {
                        if (--tries < 0) return 0;
                        cost += R;
                        if (q >= 0) paid.push_back(q);
                        if (cost > W) break;
                    }
                }
                std::vector<LabelCandidate> left;
                for (std::size_t r = 0; r < records.size(); ++r)
                    if (!done[r]) left.push_back(records[r]);
                records.swap(left);
                if (records.empty()) {
                    // The list is copied, so removeClause may change the occurrence lists during
                    // the walk. With all clusters covered by added clauses, these clauses are no
                    // longer needed and s can be set.
                    const std::vector<int> occ = instance.occurrences[static_cast<std::size_t>(hl)];
                    for (int c : occ)
                        if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeClause(c);
                    satSolver->add_unit(s);
                    setVariable(lit_var(s), !is_negative(s));
                    return static_cast<int>(k);
                }
            }
            if (cost > W) failed = true;
            // The clauses of this phase are not added, so each is shown
            // redundant against the formula without the others: a witness
            // for one may falsify another. Only a single cluster is safe.
            if (records.size() > 1) failed = true;
            if (!failed) {
                // Second way: the clause v grows entry by entry and is tested after each weighted
                // label. With W = 5 and entries a (0), p (2), q (4), the test of (a v p) costs 2;
                // if it fails, adding q would bring the cost to 6 and the record is given up.
                std::sort(paid.begin(), paid.end());
                for (const auto& rec : records) {
                    if (rec.entries.empty()) {
                        failed = true;
                        break;
                    }
                    std::vector<int> v;
                    bool rec_done = false;
                    for (const auto& [R, l] : rec.entries) {
                        if (!log.isUnlimited() && !log.requestTime(log.current)) return 0;
                        if (R != 0) {
                            // A label charged in the first way is already part of cost and must
                            // not be counted twice.
                            if (!std::binary_search(paid.begin(), paid.end(), l)) {
                                cost += R;
                                if (cost > W) break;
                            }
                            v.push_back(l);
                            if (checkExtendedReduct(v, rec.labels, {})) {
                                rec_done = true;
                                break;
                            }
                            if (--tries < 0) return 0;
                        } else {
                            v.push_back(l);
                        }
                    }
                    if (!rec_done) {
                        failed = true;
                        break;
                    }
                }
                if (!failed) {
                    satSolver->add_unit(s);
                    setVariable(lit_var(s), !is_negative(s));
                    return -static_cast<int>(k);
                }
            }
        }
        // Doubles the number of clusters and ends with one clause per cluster: from k = 3 with n =
        // 10 the sizes are 3, 6, 10. More clusters mean fewer clauses to intersect, so longer
        // common parts.
        if (2 * k < n) k *= 2;
        else if (k < n) k = n;
        else return 0;
    }
}

int Preprocessor::doLabelRED() {
    log.begin(18);
    prepareSatSolver();
    int fixed = 0;
    // Walks literals, not variables, so a variable that is a label in both polarities gets a try
    // for each.
    for (int i = 0; i < 2 * instance.variables; ++i) {
        if (!log.isUnlimited() && !log.requestTime(18)) break;
        if (static_cast<std::size_t>(lit_var(i)) >= instance.labelMask.size() || !isSoftLiteral(i)) continue;
        if (tryLabelRED(i) != 0) ++fixed;
    }
    log.end(18);
    return fixed;
}

// Looks for redundant clauses that the found model falsifies, so that each one added cuts this
// model off. Sizes double and stay below mcMaxSize: a start of 5 with a maximum of 40 tries 5, 10
// and 20. The first size that adds something ends the search.
int Preprocessor::tryModelCuttingRED() {
    std::vector<bool> M;
    findModel(M, params.mcAsearchLevel, params.mcAsearchTime, params.mcLocalSearchRuns, params.mcLocalSearchTime);
    if (M.empty()) return 0;
    std::random_device device;
    std::mt19937 gen(device());
    const int max_size = params.mcMaxSize;
    for (int size = std::max(params.mcStartSize, 1); size < max_size; size *= 2) {
        std::vector<int> cands;
        for (int v = 0; v < instance.variables; ++v) {
            if (instance.isVariableUnused(v) || instance.labelMask[static_cast<std::size_t>(v)] != 0) continue;
            const bool value = static_cast<std::size_t>(v) < M.size() && M[static_cast<std::size_t>(v)];
            // Takes the literal that is false in the model; a variable past the end of M counts as
            // false there and gives its positive literal.
            cands.push_back(value ? neg_lit(v) : pos_lit(v));
        }
        std::vector<int> clause, A, I;
        auto cut = [&](int b, bool given) {
            if (given) {
                // If the negations of the literals gathered so far already propagate -b, adding b
                // would not change what the clause says, so b is passed over.
                if (params.mcUsePropagation && std::binary_search(I.begin(), I.end(), lit_neg(b))) return 0;
                clause.push_back(b);
                if (static_cast<int>(clause.size()) != size) {
                    if (!params.mcUsePropagation) return 0;
                    A.push_back(lit_neg(b));
                    // On a failed propagation I holds what the walk reached; the clause
                    // built with it is still checked by the reduct test.
                    satSolver->propagate_implied(A, I, 0);
                    std::sort(I.begin(), I.end());
                    return 0;
                }
            }
            int added = 0;
            if (checkExtendedReduct(clause, {}, {})) {
                trimReductClause(clause);
                if (!clause.empty()) {
                    std::sort(clause.begin(), clause.end());
                    instance.addClause(clause, {});
                    satSolver->add_clause(clause);
                }
                added = 1;
            }
            clause.clear();
            A.clear();
            I.clear();
            return added;
        };
        auto pass = [&](int& added) {
            for (int b : cands) {
                if (!log.isUnlimited() && !log.requestTime(20)) return false;
                added += cut(b, true);
            }
            // The last literals may be too few to reach the full size; they are tested as a
            // shorter clause instead of being lost.
            if (!clause.empty()) added += cut(-1, false);
            return true;
        };
        int added = 0;
        // With rounds, the candidates are reshuffled until a round adds something; without them
        // there is one pass in variable order. The random seed means that two runs may add
        // different clauses.
        if (params.mcRounds > 0) {
            for (int round = 0; round < params.mcRounds && added == 0; ++round) {
                if (!log.isUnlimited() && !log.requestTime(20)) return 0;
                clause.clear();
                A.clear();
                I.clear();
                std::shuffle(cands.begin(), cands.end(), gen);
                if (!pass(added)) return added;
            }
        } else if (!pass(added)) {
            return added;
        }
        if (added > 0) return added;
    }
    return 0;
}

}  // namespace mxpr
