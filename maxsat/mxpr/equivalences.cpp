// Equivalent literals on the binary implication graph (letters e and h):
// strongly connected components of the hard two-literal clauses are
// replaced by their smallest literal; with timestamping (h) the first
// qualifying component is also searched for forced and droppable literals.
#include <random>

#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

namespace {
bool is_hard_binary(const Instance& in, int c) {
    const Clause& cl = in.clauses[static_cast<std::size_t>(c)];
    return cl.lits.size() == 2 && cl.isHard();
}
// Expects a two-literal clause that contains x.
int other_of(const Clause& cl, int x) { return cl.lits[0] == x ? cl.lits[1] : cl.lits[0]; }
}  // namespace

// Breadth-first walk from a over implications in both directions, so it gathers everything
// connected to a and not just what a implies. Literals are stamped when taken from the queue, so
// one may be queued several times but enters comp once. Literals stamped earlier in the same pass
// are left out, and so are label variables; the caller makes sure a is not a label.
std::vector<int> Preprocessor::collectComponent(int a) {
    std::vector<int> comp;
    std::vector<int> queue{a};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        if (literalStamp[static_cast<std::size_t>(x)] == markStamp) continue;
        literalStamp[static_cast<std::size_t>(x)] = markStamp;
        comp.push_back(x);
        for (int c : instance.occurrences[static_cast<std::size_t>(x)]) {
            if (!is_hard_binary(instance, c)) continue;
            const int y = other_of(instance.clauses[static_cast<std::size_t>(c)], x);
            // The clause (x or y) says that not y implies x, so not y is a predecessor of x.
            if (instance.labelMask[static_cast<std::size_t>(lit_var(y))] == 0) queue.push_back(lit_neg(y));
        }
        for (int c : instance.occurrences[static_cast<std::size_t>(lit_neg(x))]) {
            if (!is_hard_binary(instance, c)) continue;
            const int z = other_of(instance.clauses[static_cast<std::size_t>(c)], lit_neg(x));
            // The clause (not x or z) says that x implies z, so z is a successor.
            if (instance.labelMask[static_cast<std::size_t>(lit_var(z))] == 0) queue.push_back(z);
        }
    }
    return comp;
}

// Puts r in place of x and the negation of r in place of the negation of x. All old occurrences
// are taken out first, then each clause gets its new literal unless that would repeat one or make
// the clause always true. With x = 6 and r = 2, {6, 9} becomes {2, 9}, {7, 9} becomes {3, 9}, and
// {3, 6} is removed. r must belong to another variable than x.
void Preprocessor::replaceLiteralEverywhere(int x, int r) {
    // These are copies because removing literals changes the occurrence lists while the loops run.
    const std::vector<int> A = instance.occurrences[static_cast<std::size_t>(x)];
    const std::vector<int> B = instance.occurrences[static_cast<std::size_t>(lit_neg(x))];
    for (int c : A) instance.removeLiteral(x, c);
    for (int c : B) instance.removeLiteral(lit_neg(x), c);
    for (int c : A) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
        // A unit clause {x} is empty at this moment and must get r back, or it would stay an empty
        // clause.
        if (cl.lits.empty()) instance.addLiteral(r, c);
        else if (cl.contains(lit_neg(r))) instance.removeClause(c);
        else if (!cl.contains(r)) instance.addLiteral(r, c);
    }
    for (int c : B) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
        // The clause held not x and still holds r, so with x equal to r it is always true. The
        // binary clauses that made the two equivalent vanish this way.
        if (!cl.lits.empty() && cl.contains(r)) instance.removeClause(c);
        else if (!cl.lits.empty() && cl.contains(lit_neg(r))) continue;
        else instance.addLiteral(lit_neg(r), c);
    }
}

// Collects the component of a, builds its implication graph and merges each group of equivalent
// literals into the smallest one. If no group has two members, the component may go to the
// timestamping search instead. Returns literals replaced or dropped plus variables fixed.
int Preprocessor::processComponent(int a, bool timestamping) {
    std::vector<int> comp = collectComponent(a);
    const int n = static_cast<int>(comp.size());
    for (int i = 0; i < n; ++i) {
        localIndex[static_cast<std::size_t>(comp[static_cast<std::size_t>(i)])] = i;
        // Stepping the stamps back leaves markStamp only on components handled earlier in this
        // pass. Edges to those are skipped below, because their localIndex points into another
        // component's list.
        literalStamp[static_cast<std::size_t>(comp[static_cast<std::size_t>(i)])] = markStamp - 1;
    }
    auto visited = [&](int l) { return literalStamp[static_cast<std::size_t>(l)] == markStamp; };
    std::vector<std::vector<int>> succ(static_cast<std::size_t>(n)), pred(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int X = comp[static_cast<std::size_t>(i)];
        for (int c : instance.occurrences[static_cast<std::size_t>(lit_neg(X))]) {
            if (!is_hard_binary(instance, c)) continue;
            const int Y = other_of(instance.clauses[static_cast<std::size_t>(c)], lit_neg(X));
            if (instance.labelMask[static_cast<std::size_t>(lit_var(Y))] == 0 && !visited(Y))
                succ[static_cast<std::size_t>(i)].push_back(localIndex[static_cast<std::size_t>(Y)]);
        }
        for (int c : instance.occurrences[static_cast<std::size_t>(X)]) {
            if (!is_hard_binary(instance, c)) continue;
            const int Z = other_of(instance.clauses[static_cast<std::size_t>(c)], X);
            if (instance.labelMask[static_cast<std::size_t>(lit_var(Z))] == 0 && !visited(lit_neg(Z)))
                pred[static_cast<std::size_t>(i)].push_back(localIndex[static_cast<std::size_t>(lit_neg(Z))]);
        }
    }
    // Restored so that doBIG and later components treat these literals as done.
    for (int l : comp) literalStamp[static_cast<std::size_t>(l)] = markStamp;
    // Strongly connected components: finish order over successors, then
    // searches over predecessors from the last finished.
    std::vector<int> finish;
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (int s = 0; s < n; ++s) {
        if (seen[static_cast<std::size_t>(s)]) continue;
        std::vector<std::pair<int, std::size_t>> stack{{s, 0}};
        seen[static_cast<std::size_t>(s)] = 1;
        while (!stack.empty()) {
            // u and k refer into the top of the stack. k is advanced before push_back, which may
            // move the storage, and neither is used afterwards.
            auto& [u, k] = stack.back();
            if (k < succ[static_cast<std::size_t>(u)].size()) {
                const int w = succ[static_cast<std::size_t>(u)][k++];
                if (!seen[static_cast<std::size_t>(w)]) {
                    seen[static_cast<std::size_t>(w)] = 1;
                    stack.push_back({w, 0});
                }
            } else {
                finish.push_back(u);
                stack.pop_back();
            }
        }
    }
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<int>> sccs;
    // Going back from the last finished, a search over predecessors cannot leave the current
    // strongly connected component except into ones already placed.
    for (std::size_t f = finish.size(); f-- > 0;) {
        const int s = finish[f];
        if (placed[static_cast<std::size_t>(s)]) continue;
        std::vector<int> scc;
        std::vector<int> stack{s};
        placed[static_cast<std::size_t>(s)] = 1;
        while (!stack.empty()) {
            const int u = stack.back();
            stack.pop_back();
            scc.push_back(comp[static_cast<std::size_t>(u)]);
            for (int w : pred[static_cast<std::size_t>(u)])
                if (!placed[static_cast<std::size_t>(w)]) {
                    placed[static_cast<std::size_t>(w)] = 1;
                    stack.push_back(w);
                }
        }
        sccs.push_back(std::move(scc));
    }
    int result = 0;
    bool any = false;
    std::vector<char> replaced_var;
    auto is_replaced = [&](int v) {
        return static_cast<std::size_t>(v) < replaced_var.size() && replaced_var[static_cast<std::size_t>(v)];
    };
    for (auto& scc : sccs) {
        if (scc.size() < 2) continue;
        // Set even for a group that is then skipped, since the timestamping below needs a graph
        // without cycles.
        any = true;
        // Each group has a mirror made of the negated literals, which may lie in the same
        // component. Replacing one also replaces the other, and both have the same variables, so
        // testing one literal is enough.
        if (is_replaced(lit_var(scc[0]))) continue;
        // Sorting puts the representative first and makes complementary literals neighbours for
        // the next test.
        std::sort(scc.begin(), scc.end());
        const int r = scc[0];
        bool contradiction = false;
        for (std::size_t i = 1; i < scc.size(); ++i)
            if ((scc[i] ^ 1) == scc[i - 1]) contradiction = true;
        // A literal equivalent to its own negation makes the formula unsatisfiable. The clauses on
        // these variables are replaced by the units r and not r, which state the conflict
        // directly.
        if (contradiction) {
            for (int y : scc)
                for (int lit : {y, lit_neg(y)}) {
                    const std::vector<int> occ = instance.occurrences[static_cast<std::size_t>(lit)];
                    for (int c : occ)
                        if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeClause(c);
                }
            instance.addClause({r}, {});
            instance.addClause({lit_neg(r)}, {});
            continue;
        }
        for (int y : scc) {
            if (replaced_var.size() <= static_cast<std::size_t>(lit_var(y)))
                replaced_var.resize(static_cast<std::size_t>(lit_var(y)) + 1, 0);
            replaced_var[static_cast<std::size_t>(lit_var(y))] = 1;
        }
        for (std::size_t i = 1; i < scc.size(); ++i) {
            replaceLiteralEverywhere(scc[i], r);
            trace.pushEquivalence(r, scc[i]);
        }
        // A group of three literals counts as two replacements.
        result += static_cast<int>(scc.size()) - 1;
    }
    // With cycles, two literals of a clause could imply each other and both be dropped. Without
    // them at least one stays, so the search is limited to components with no merged group.
    if (!any && n >= 2 && timestamping && !timestampingDone) {
        timestampingDone = true;
        // Stops the clock of slot 9 so that the search is charged to slot 13; slot 9 is started
        // again at the end because doBIG closes it.
        log.stopwatches[9].stop();
        log.begin(13);
        // Complementary pairs inside the component.
        std::vector<std::pair<int, int>> by_lit;
        for (int i = 0; i < n; ++i) by_lit.push_back({comp[static_cast<std::size_t>(i)], i});
        std::sort(by_lit.begin(), by_lit.end());
        std::vector<std::pair<int, int>> pairs;
        // Each pair holds positions in comp, the even literal first and its negation second.
        for (std::size_t i = 1; i < by_lit.size(); ++i)
            if ((by_lit[i - 1].first & 1) == 0 && by_lit[i].first == by_lit[i - 1].first + 1)
                pairs.push_back({by_lit[i - 1].second, by_lit[i].second});
        std::random_device device;
        std::mt19937 gen(device());
        std::vector<int> disc(static_cast<std::size_t>(n)), fin(static_cast<std::size_t>(n)),
            up(static_cast<std::size_t>(n)), down(static_cast<std::size_t>(n));
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
        int counter = 1;
        std::vector<int> forced;
        std::vector<std::pair<int, int>> droppable;  // (literal, clause)
        std::vector<int> drop_clauses;
        // One sweep sees only implications that lie along its search tree, so several are made in
        // random order and their findings are pooled. Successors go first for type 0, predecessors
        // first for type 1, and type 2 mixes them. Seeds come from random_device, so findings can
        // differ between runs.
        for (int k = 0; k < params.timestampSweeps; ++k) {
            std::shuffle(order.begin(), order.end(), gen);
            std::vector<char> mark(static_cast<std::size_t>(n), 0);
            const int type = k % 3;
            // Depth-first timestamping with an explicit stack.
            struct frame {
                int a;
                std::vector<std::pair<int, bool>> next;  // (position, is successor)
                std::size_t k;
            };
            // Edges are followed both ways and the component is connected, so the first start
            // reaches every literal and the others are skipped.
            for (int y : order) {
                if (mark[static_cast<std::size_t>(y)]) continue;
                std::vector<frame> stack;
                // Positions lead from up[a] down to a by predecessor steps only, so a implies
                // up[a] and everything between. From down[a] they lead by successor steps only, so
                // down[a] and everything between implies a. disc and fin number the entry and the
                // exit.
                auto enter = [&](int a, int u, int d) {
                    mark[static_cast<std::size_t>(a)] = 1;
                    up[static_cast<std::size_t>(a)] = u;
                    down[static_cast<std::size_t>(a)] = d;
                    disc[static_cast<std::size_t>(a)] = counter++;
                    std::vector<std::pair<int, bool>> s, p;
                    for (int w : succ[static_cast<std::size_t>(a)]) s.push_back({w, true});
                    for (int w : pred[static_cast<std::size_t>(a)]) p.push_back({w, false});
                    std::random_device dev;
                    std::mt19937 g(dev());
                    std::vector<std::pair<int, bool>> all;
                    if (type == 2) {
                        all = s;
                        all.insert(all.end(), p.begin(), p.end());
                        std::shuffle(all.begin(), all.end(), g);
                    } else {
                        std::shuffle(s.begin(), s.end(), g);
                        std::shuffle(p.begin(), p.end(), g);
                        if (type == 1) {
                            all = p;
                            all.insert(all.end(), s.begin(), s.end());
                        } else {
                            all = s;
                            all.insert(all.end(), p.begin(), p.end());
                        }
                    }
                    stack.push_back({a, std::move(all), 0});
                };
                enter(y, y, y);
                while (!stack.empty()) {
                    frame& f = stack.back();
                    if (f.k < f.next.size()) {
                        const auto [c, is_succ] = f.next[f.k++];
                        if (mark[static_cast<std::size_t>(c)]) continue;
                        // Copied before enter runs, because enter pushes onto the stack and may
                        // leave f dangling.
                        const int u = up[static_cast<std::size_t>(f.a)], d = down[static_cast<std::size_t>(f.a)];
                        // A successor step starts a new up chain at c and continues the down
                        // chain; a predecessor step does the reverse.
                        if (is_succ) enter(c, c, d);
                        else enter(c, u, c);
                    } else {
                        fin[static_cast<std::size_t>(f.a)] = counter++;
                        stack.pop_back();
                    }
                }
            }
            // True when y2 is x itself or an ancestor of x in the search tree, as the interval of
            // x then lies within that of y2.
            auto anc = [&](int x, int y2) {
                return disc[static_cast<std::size_t>(y2)] <= disc[static_cast<std::size_t>(x)] &&
                       fin[static_cast<std::size_t>(x)] <= fin[static_cast<std::size_t>(y2)];
            };
            for (const auto& [P, N] : pairs) {
                // Both tests together show that N implies P through their lowest common ancestor.
                // If the search starts at L, enters N as a predecessor and P as a successor, then
                // up[N] = L and down[P] = L, giving N, L, P. A literal implied by its own negation
                // must be true, so P is forced.
                if (anc(P, up[static_cast<std::size_t>(N)]) && anc(N, down[static_cast<std::size_t>(P)]))
                    forced.push_back(comp[static_cast<std::size_t>(P)]);
                else if (anc(N, up[static_cast<std::size_t>(P)]) && anc(P, down[static_cast<std::size_t>(N)]))
                    forced.push_back(comp[static_cast<std::size_t>(N)]);
            }
            // The stamp alone is not enough, as earlier components of this pass carry it too and
            // their localIndex belongs to another list. Reading comp back at that position settles
            // it.
            auto in_comp = [&](int l) {
                return literalStamp[static_cast<std::size_t>(l)] == markStamp &&
                       static_cast<std::size_t>(localIndex[static_cast<std::size_t>(l)]) < comp.size() &&
                       comp[static_cast<std::size_t>(localIndex[static_cast<std::size_t>(l)])] == l;
            };
            for (int X = 0; X < n; ++X) {
                const int x = comp[static_cast<std::size_t>(X)];
                for (int c : instance.occurrences[static_cast<std::size_t>(x)]) {
                    const auto& lits = instance.clauses[static_cast<std::size_t>(c)].lits;
                    for (int y2 : lits) {
                        if (y2 == x) continue;
                        if (in_comp(y2)) {
                            const int Y = localIndex[static_cast<std::size_t>(y2)];
                            // Here x implies y2 and both are in the clause, so x adds nothing and
                            // can go.
                            if (anc(Y, up[static_cast<std::size_t>(X)]) && anc(X, down[static_cast<std::size_t>(Y)]))
                                droppable.push_back({x, c});
                        }
                        // The negation of y2 implies x, so the binary clauses already guarantee x
                        // or y2 and the longer clause is redundant. Two-literal clauses are left
                        // out, since such a clause would be justified by its own edge.
                        if (lits.size() >= 3 && in_comp(lit_neg(y2))) {
                            const int Z = localIndex[static_cast<std::size_t>(lit_neg(y2))];
                            if (anc(X, up[static_cast<std::size_t>(Z)]) && anc(Z, down[static_cast<std::size_t>(X)]))
                                drop_clauses.push_back(c);
                        }
                    }
                }
            }
        }
        auto unique_sort = [](auto& v) {
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        };
        // Sweeps often find the same fact again; without this a forced literal would be set and
        // counted more than once.
        unique_sort(forced);
        unique_sort(droppable);
        unique_sort(drop_clauses);
        for (const auto& [x, c] : droppable) {
            // Checked at the time of use, because earlier steps of this loop may already have
            // changed or removed the clause.
            if (instance.removed[static_cast<std::size_t>(c)] || !instance.clauses[static_cast<std::size_t>(c)].contains(x))
                continue;
            instance.removeLiteral(x, c);
            ++result;
        }
        for (int c : drop_clauses)
            if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeClause(c);
        for (int l : forced) {
            setVariable(lit_var(l), !is_negative(l));
            ++result;
        }
        log.end(13);
        log.begin(9);
    }
    return result;
}

// Goes through the touched binary literals and processes each connected component once, adding up
// the changes. It stops early when no more time is granted and keeps what was done so far.
int Preprocessor::doBIG(bool timestamping) {
    if (!beginPass(9)) return 0;
    // A new stamp value outdates all older marks without clearing the array.
    ++markStamp;
    // Two slots per variable, one for each sign; the arrays only grow.
    const std::size_t n = static_cast<std::size_t>(2 * instance.variables);
    if (literalStamp.size() < n) literalStamp.resize(n, 0);
    if (searchMark.size() < n) searchMark.resize(n, 0);
    if (localIndex.size() < n) localIndex.resize(n, 0);
    int done = 0;
    for (int b : instance.changes.touchedBinaryLiterals("BIG")) {
        if (!log.requestTime(9)) break;
        // Already covered by the component of an earlier literal.
        if (literalStamp[static_cast<std::size_t>(b)] == markStamp) continue;
        if (instance.labelMask[static_cast<std::size_t>(lit_var(b))] != 0) continue;
        done += processComponent(b, timestamping);
    }
    log.end(9);
    return done;
}

}  // namespace mxpr
