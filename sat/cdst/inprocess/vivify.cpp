// Vivification: shortening or removing clauses by propagating the negations
// of their literals one after the other.
#include <algorithm>
#include <climits>

#include "sat/cdst/internal.h"

namespace cdst {

namespace {

// Literal order of a round: the larger occurrence weight first, then the
// smaller variable, then the positive literal.
struct vivify_literal_order {
    const std::int64_t* counts;
    bool operator()(int a, int b) const {
        const std::int64_t ca = counts[vlit(a)], cb = counts[vlit(b)];
        if (ca != cb) return ca > cb;
        const int va = std::abs(a), vb = std::abs(b);
        if (va != vb) return va < vb;
        return a > b;
    }
};

// Marks the conflict of a clause walk in place of an implied literal.
constexpr int k_conflict_marker = INT_MIN;

}  // namespace

// Assignment at the current level; at level 0 the literal is a learned unit.
inline void InternalState::vivify_assign(int lit, cref reason) {
    const int v = std::abs(lit);
    const int lvl = level();
    vtab[std::size_t(v)] = Var{lvl, std::int32_t(trail.size()), lvl ? reason : k_no_reason};
    vals[lit] = 1;
    vals[-lit] = -1;
    trail.push_back(lit);
    if (!lvl) {
        // a root implication: the units of the reason's other literals, then the reason
        if (lrat_proof && reason != k_no_reason && reason != k_decision) chain_root_unit(lit, reason);
        learn_unit_clause(lit);
    }
}

void InternalState::vivify_backtrack(int new_level) {
    backtrack(new_level);
    if (simp.binary_propagated > trail.size()) simp.binary_propagated = trail.size();
}

// Binary clauses of every trail literal before any long clause (binary
// watches lead every list while a round runs); the long
// watches of the ignored clause (flagged garbage while it is tried) are
// passed over but kept. No phases, no search statistics.
// Post: true without conflict, else `conflict` holds a falsified clause.
bool InternalState::vivify_propagate() {
    std::size_t& bin = simp.binary_propagated;
    std::int8_t* const v = vals;
    std::uint32_t* const mem = arena.data();
    const cref ignored = ignored_clause;
    std::int64_t passed = 0;
    while (conflict == k_no_reason) {
        if (bin < trail.size()) {
            const int lit = -trail[bin++];
            passed++;
            for (const Watch& w : watches[vlit(lit)]) {
                if (!w.binary()) break;  // binary watches lead every list during a round
                const int b = w.blit;
                const std::int8_t bv = v[b];
                if (bv > 0) continue;
                if (bv < 0) {
                    conflict = w.clause();
                    break;
                }
                vivify_assign(b, w.clause());
            }
            continue;
        }
        if (propagated == trail.size()) break;
        const int lit = -trail[propagated++];
        watch_list& ws = watches[vlit(lit)];
        Watch* i = ws.data();
        Watch* j = i;
        Watch* const end = i + ws.size();
        while (i != end) {
            const Watch w = *j++ = *i++;
            if (w.binary()) continue;
            const int b = w.blit;
            if (v[b] > 0) continue;
            Clause* c = reinterpret_cast<Clause*>(mem + w.clause());
            if (c->garbage()) {
                if (w.clause() != ignored) j--;
                continue;
            }
            int* lits = c->lits();
            const int other = lits[0] ^ lits[1] ^ lit;
            const std::int8_t ov = v[other];
            if (ov > 0) {
                j[-1].blit = other;
                continue;
            }
            const std::uint32_t size = c->size;
            int r = 0;
            std::int8_t rv = -1;
            std::uint32_t k;
            const std::uint32_t pos = c->pos < size ? c->pos : 2;
            for (k = pos; k < size; k++) {
                r = lits[k];
                rv = v[r];
                if (rv >= 0) break;
            }
            if (rv < 0)
                for (k = 2; k < pos; k++) {
                    r = lits[k];
                    rv = v[r];
                    if (rv >= 0) break;
                }
            if (rv >= 0) c->pos = k;
            if (rv > 0) {
                j[-1].blit = r;
            } else if (rv == 0) {
                lits[0] = other;
                lits[1] = r;
                lits[k] = lit;
                watches[vlit(r)].push_back(Watch{lit, w.ref});
                j--;
            } else if (ov == 0) {
                vivify_assign(other, w.clause());
            } else {
                conflict = w.clause();
                break;
            }
        }
        if (j != i) {
            while (i != end) *j++ = *i++;
            ws.resize(std::size_t(j - ws.data()));
        }
    }
    simp.stats.vivify_propagations += passed;
    return conflict == k_no_reason;
}

// Sorts the schedule by literal sequences (a proper prefix after the longer
// clause) and drops every clause that repeats the last kept one.
void InternalState::flush_vivify_schedule(std::vector<cref>& schedule) {
    std::stable_sort(schedule.begin(), schedule.end(), [&](cref a, cref b) {
        const Clause* x = cl(a);
        const Clause* y = cl(b);
        const std::uint32_t n = std::min(x->size, y->size);
        for (std::uint32_t k = 0; k < n; k++)
            if (x->lits()[k] != y->lits()[k]) return x->lits()[k] < y->lits()[k];
        return x->size > y->size;
    });
    std::size_t j = 0;
    const Clause* kept = nullptr;
    for (cref r : schedule) {
        Clause* c = cl(r);
        if (kept && c->size >= kept->size && std::equal(kept->lits(), kept->lits() + kept->size, c->lits())) {
            simp.stats.vivify_subsumed++;
            mark_garbage(r);
            continue;
        }
        schedule[j++] = r;
        kept = c;
    }
    schedule.resize(j);
    schedule.shrink_to_fit();
}

// Marks the implication graph below `start`: every literal above level 0
// met through the reasons gets the seen bit and goes to `analyzed`.
void InternalState::vivify_analyze(vivifier& vv, cref start, bool& only_binary) {
    only_binary = true;
    std::vector<cref>& stack = vv.analysis_stack;
    stack.push_back(start);
    while (!stack.empty()) {
        const Clause* s = cl(stack.back());
        stack.pop_back();
        if (s->size > 2) only_binary = false;
        for (std::uint32_t k = 0; k < s->size; k++) {
            const int lit = s->lits()[k];
            const std::size_t v = std::size_t(std::abs(lit));
            const Var& a = vtab[v];
            if (a.level == 0 || (flags[v] & var_flag::seen)) continue;
            flags[v] |= var_flag::seen;
            analyzed.push_back(lit);
            if (a.reason != k_decision && a.reason != k_no_reason) stack.push_back(a.reason);
        }
    }
}

// Appends to lrat_chain the justification of the implication graph below
// clause r: for each literal other than key whose variable is not seen yet
// (it gets the seen bit and goes to `analyzed`), the chain of its reason
// first when it is implied above the root, or its root unit when it is false
// at the root; then r itself. Decisions add nothing: they are the negated
// literals of the clause being derived. Iterative, in the order of a
// depth-first recursion. False (chain emptied) when a root literal has no unit.
bool InternalState::vivify_chain(int key, cref r) {
    chain_stack.clear();
    chain_stack.push_back(chain_frame{r, key, 0});
    while (!chain_stack.empty()) {
        chain_frame& f = chain_stack.back();
        const Clause* c = cl(f.clause);
        bool descended = false;
        while (f.next < c->size) {
            const int a = c->lits()[f.next++];
            if (a == f.implied) continue;
            const std::size_t v = std::size_t(std::abs(a));
            if (flags[v] & var_flag::seen) continue;
            flags[v] |= var_flag::seen;
            analyzed.push_back(a);
            const Var& x = vtab[v];
            if (x.level == 0) {
                const std::int32_t id = unit_ids[vlit(-a)];
                if (!id) {
                    chain_stack.clear();
                    lrat_chain.clear();
                    return false;
                }
                lrat_chain.push_back(unsigned(id));
            } else if (x.reason != k_decision && x.reason != k_no_reason) {
                chain_stack.push_back(chain_frame{x.reason, -a, 0});  // f is not used after this
                descended = true;
                break;
            }
        }
        if (descended) continue;
        lrat_chain.push_back(unsigned(c->id));
        chain_stack.pop_back();
    }
    return true;
}

// The shortened clause in `clause_buf`: key (if a literal of C) and the
// decisions the analysis met; empty when that would be C itself.
void InternalState::vivify_collect(cref r, int key) {
    const Clause* c = cl(r);
    clause_buf.clear();
    const auto needed_false = [&](int lit) {
        if (vals[lit] >= 0) return false;
        const std::size_t v = std::size_t(std::abs(lit));
        return vtab[v].level == 0 || (vtab[v].reason == k_decision && (flags[v] & var_flag::seen));
    };
    bool shorter = false;
    for (std::uint32_t k = 0; k < c->size && !shorter; k++) {
        const int lit = c->lits()[k];
        shorter = lit != key && !needed_false(lit);
    }
    if (!shorter) return;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int lit = c->lits()[k];
        if (lit == key) {
            clause_buf.push_back(lit);
            continue;
        }
        if (vals[lit] >= 0) continue;
        const std::size_t v = std::size_t(std::abs(lit));
        if (vtab[v].level > 0 && vtab[v].reason == k_decision && (flags[v] & var_flag::seen)) clause_buf.push_back(lit);
    }
}

// Replaces C by `clause_buf`: a unit becomes a root assignment; a longer
// clause is watched after backtracking far enough for its first two literals.
void InternalState::vivify_replace(cref r) {
    simp.stats.vivify_strengthened++;
    simp.stats.vivified++;
    std::vector<int>& buf = clause_buf;
    if (buf.empty()) {
        vivify_backtrack(0);
        learn_empty_clause();
    } else if (buf.size() == 1) {
        const int lit = buf[0];
        vivify_backtrack(0);
        simp.stats.vivify_units++;
        if (vals[lit] < 0) {
            // lit false at the root: its unit and the chain of lit refute
            if (!lrat_chain.empty()) {
                const std::int32_t id = unit_ids[vlit(-lit)];
                if (id) lrat_chain.insert(lrat_chain.begin(), unsigned(id));
                else lrat_chain.clear();
            }
            learn_empty_clause();
        } else if (!vals[lit]) {
            search_assign(lit, 0, k_no_reason);
            if (!vivify_propagate()) learn_empty_clause();
        }
    } else {
        // not false before false, the later assignment first (unassigned first of all)
        const auto rank = [&](int lit) -> std::int64_t {
            if (!vals[lit]) return INT64_MAX;
            const std::int64_t t = vtab[std::size_t(std::abs(lit))].trail;
            return vals[lit] > 0 ? t + (std::int64_t(1) << 32) : t;
        };
        std::sort(buf.begin(), buf.end(), [&](int a, int b) { return rank(a) > rank(b); });
        const int f = buf[0], s = buf[1];
        const int lf = vals[f] ? vtab[std::size_t(std::abs(f))].level : 0;
        const int ls = vals[s] ? vtab[std::size_t(std::abs(s))].level : 0;
        int b = level();
        if (vals[f] < 0) b = lf - 1;
        if (vals[s] < 0 && (vals[f] <= 0 || lf > ls)) b = ls - 1;
        if (b < level()) vivify_backtrack(b);
        check_learned_against_solution(buf.data(), buf.size());
        const bool red = cl(r)->redundant();
        const unsigned glue = cl(r)->glue;
        const cref n = new_clause(buf, red, glue);
        if (proof) emit(1, cl(n)->id, cl(n)->lits(), cl(n)->size);
        watch_clause(n);
        if (buf.size() == 2)
            for (int k = 0; k < 2; k++) {
                // keep the binary watches in front: swap the new one to the first long watch
                watch_list& ws = watches[vlit(buf[std::size_t(k)])];
                const std::size_t last = ws.size() - 1;
                std::size_t p = 0;
                while (p < last && ws[p].binary()) p++;
                std::swap(ws[p], ws[last]);
            }
    }
    buf.clear();
    mark_garbage(r);
    lrat_chain.clear();
}

// Tries one clause: reuses the decisions it shares with the trail, decides
// the negations of its other literals in the round's literal order, and
// shortens or removes it by what propagation finds.
void InternalState::vivify_clause(vivifier& vv, cref r) {
    Clause* c = cl(r);
    c->set_vivify_pending(false);
    c->set_vivified(true);
    if (c->garbage()) return;
    std::vector<int>& sorted = vv.sorted;
    sorted.clear();
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int lit = c->lits()[k];
        if (vals[lit] && vtab[std::size_t(std::abs(lit))].level == 0) {
            if (vals[lit] > 0) {
                mark_garbage(r);
                return;
            }
            continue;
        }
        sorted.push_back(lit);
    }
    if (sorted.empty()) {  // falsified at the root
        vivify_backtrack(0);
        if (lrat_proof) chain_root_conflict(r);
        learn_empty_clause();
        return;
    }
    std::sort(sorted.begin(), sorted.end(), vivify_literal_order{simp.occ_counts.data()});
    simp.stats.vivify_checked++;

    // Keep the levels whose decisions are the negations of the first sorted
    // literals; a level where C itself is a reason cannot be kept.
    if (level() > 0 && !vivify_reuse_trail) vivify_backtrack(0);
    if (level() > 0) {
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int lit = c->lits()[k];
            const int val = vals[lit];
            if (val < 0) continue;
            if (val > 0) {
                const Var& a = vtab[std::size_t(std::abs(lit))];
                if (a.reason == r) vivify_backtrack(a.level - 1);
            }
            break;
        }
    }
    if (level() > 0) {
        const int top = level();
        std::size_t p = 0;
        for (int i = 1;; i++) {
            while (p < sorted.size() && vals[sorted[p]] && vtab[std::size_t(std::abs(sorted[p]))].level == 0) p++;
            if (p == sorted.size() || control[std::size_t(i)].decision != -sorted[p]) {
                vivify_backtrack(i - 1);
                break;
            }
            simp.stats.vivify_reused++;
            p++;
            if (i == top) break;
        }
    }

    const bool red_mode = vv.redundant_mode;
    c->set_garbage(true);  // skipped by propagation while it is tried; its watches stay
    ignored_clause = r;
    int subsume = 0, remove = 0;
    bool only_binary = false, conflicted = false, instantiated = false;
    const auto clear_seen = [&] {
        for (int lit : analyzed) flags[std::size_t(std::abs(lit))] &= std::uint8_t(~var_flag::seen);
        analyzed.clear();
    };
    for (int lit : sorted) {
        const int val = vals[lit];
        if (!val) {
            simp.stats.vivify_decisions++;
            control.push_back(Level{-lit, std::int32_t(trail.size()), 0, INT_MAX});
            vivify_assign(-lit, k_decision);
            if (!vivify_propagate()) {
                conflicted = true;
                break;
            }
            continue;
        }
        const Var& a = vtab[std::size_t(std::abs(lit))];
        if (a.level == 0 || a.reason == k_decision) continue;
        if (val < 0) {
            remove = lit;
            continue;
        }
        subsume = lit;
        if (red_mode) {
            flags[std::size_t(std::abs(lit))] |= var_flag::seen;
            analyzed.push_back(-lit);
            vivify_analyze(vv, a.reason, only_binary);
            if (!only_binary) {
                vivify_collect(r, lit);
                if (!clause_buf.empty()) simp.stats.vivify_implied++;
            }
            clear_seen();
            // the shortened clause: lit and the decisions below its reason
            if (lrat_proof && !only_binary && !clause_buf.empty()) {
                vivify_chain(lit, a.reason);
                clear_seen();
            }
            vivify_backtrack(level() - 1);
        }
        break;
    }
    if (conflicted) {
        subsume = k_conflict_marker;
        if (red_mode) {
            vivify_analyze(vv, conflict, only_binary);
            if (!only_binary) {
                vivify_collect(r, k_conflict_marker);
                if (!clause_buf.empty()) simp.stats.vivify_conflicted++;
            }
            clear_seen();
            // the shortened clause: the decisions below the conflict
            if (lrat_proof && !only_binary && !clause_buf.empty()) {
                vivify_chain(0, conflict);
                clear_seen();
            }
        }
        vivify_backtrack(level() - 1);
        conflict = k_no_reason;
    }

    // With the others false, the last literal u itself true conflicting
    // means the others alone imply the negation of u, so C holds without u.
    if (opts.vivify_instant && !subsume) {
        const int u = sorted.back();
        if (u != remove && level() > 0 && control.back().decision == -u) {
            vivify_backtrack(level() - 1);
            simp.stats.vivify_decisions++;
            control.push_back(Level{u, std::int32_t(trail.size()), 0, INT_MAX});
            vivify_assign(u, k_decision);
            if (!vivify_propagate()) {
                simp.stats.vivify_instantiated++;
                // C gives u from the other literals, which then conflicts
                if (lrat_proof) {
                    lrat_chain.clear();
                    if (vivify_chain(0, r)) vivify_chain(0, conflict);
                    clear_seen();
                    instantiated = true;
                }
                vivify_backtrack(level() - 1);
                conflict = k_no_reason;
                remove = u;
            }
        }
    }
    c = cl(r);
    c->set_garbage(false);
    ignored_clause = k_no_reason;

    if (subsume) {
        if (!red_mode || only_binary) {
            simp.stats.vivify_subsumed++;
            simp.stats.vivified++;
            clause_buf.clear();
            mark_garbage(r);
        } else if (!clause_buf.empty()) {
            vivify_replace(r);
        } else if (!c->redundant()) {
            c->set_vivify_pending(true);
        }
        lrat_chain.clear();
        return;
    }
    if (remove) {
        clause_buf.clear();
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int lit = c->lits()[k];
            if (lit == remove || !vals[lit]) continue;
            const Var& a = vtab[std::size_t(std::abs(lit))];
            if (a.level > 0 && a.reason == k_decision) clause_buf.push_back(lit);
        }
        if (red_mode) simp.stats.vivify_strengthened_red++;
        else simp.stats.vivify_strengthened_irr++;
        // C itself falsified: the reasons of its implied literals, its root units, C
        if (lrat_proof && !instantiated && lrat_chain.empty()) {
            vivify_chain(0, r);
            clear_seen();
        }
        vivify_replace(r);
    }
    lrat_chain.clear();
}

// One round over the irredundant clauses (propagating over irredundant
// clauses only) or the redundant ones (over all clauses), budget in
// vivification propagations.
// Runs inside the subsumption phase's vivification bracket.
// Pre: level 0. Post: level 0, every clause watched, the trail propagated.
void InternalState::vivify_round(bool redundant_mode, std::int64_t budget) {
    if (unsat || terminated_asynchronously(1)) return;
    if (level() > 0) vivify_backtrack(0);
    simp.stats.vivify_rounds++;
    const std::int64_t subsumed_before = simp.stats.vivify_subsumed;
    const std::int64_t strengthened_before = simp.stats.vivify_strengthened;
    for (int v = 1; v <= max_var; v++) {
        watches[vlit(v)].clear();
        watches[vlit(-v)].clear();
    }
    vivifier vv;
    vv.redundant_mode = redundant_mode;
    std::vector<cref>& schedule = vv.vivify_schedule;

    // Occurrence weights (short clauses weigh exponentially more) and the schedule.
    std::vector<std::int64_t>& cnt = simp.occ_counts;
    cnt.assign(2 * vsize, 0);
    const std::int64_t once = opts.vivify_once;
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->garbage() || c->redundant() != redundant_mode) continue;
        if (c->vivified() && (c->redundant() ? once >= 1 : once >= 2)) continue;
        if (c->redundant() && !c->keep() && (std::int64_t(c->glue) > kept_glue || std::int64_t(c->size) > kept_size))
            continue;
        const std::int64_t w = c->size < 12 ? std::int64_t(1) << (12 - c->size) : 1;
        for (std::uint32_t k = 0; k < c->size; k++) cnt[vlit(c->lits()[k])] += w;
        if (c->size > 2) schedule.push_back(r);
    }
    const vivify_literal_order order{cnt.data()};
    for (cref r : schedule) {
        Clause* c = cl(r);
        std::sort(c->lits(), c->lits() + c->size, order);
    }
    flush_vivify_schedule(schedule);
    // taken from the back: pending clauses, then small glue, small size and
    // frequent literals come first
    std::stable_sort(schedule.begin(), schedule.end(), [&](cref x, cref y) {
        const Clause* a = cl(x);
        const Clause* b = cl(y);
        if (a->vivify_pending() != b->vivify_pending()) return b->vivify_pending();
        if (a->redundant() && a->glue != b->glue) return a->glue > b->glue;
        if (a->size != b->size) return a->size > b->size;
        for (std::uint32_t k = 0; k < a->size; k++)
            if (a->lits()[k] != b->lits()[k]) return order(b->lits()[k], a->lits()[k]);
        return false;
    });
    simp.stats.vivify_scheduled += std::int64_t(schedule.size());

    // The round's budget includes its first propagation.
    const std::int64_t limit = simp.stats.vivify_propagations + budget;
    // Watch the clauses this round propagates with. A clause watched by a
    // root-false literal and no true one lowers the propagation point to it,
    // so the opening propagation visits only the trail from there on; both
    // indices start at that point.
    connect_watches(!redundant_mode);
    simp.binary_propagated = propagated;
    if (!vivify_propagate()) learn_empty_clause();

    while (!unsat && !schedule.empty() && simp.stats.vivify_propagations < limit) {
        if (terminated_asynchronously(1)) break;
        const cref r = schedule.back();
        schedule.pop_back();
        vivify_clause(vv, r);
    }
    if (level() > 0) vivify_backtrack(0);
    if (!unsat) {
        cnt.clear();
        cnt.shrink_to_fit();
        bool pending = false;
        for (cref r : schedule) pending |= cl(r)->vivify_pending();
        if (!pending)
            for (cref r : schedule) cl(r)->set_vivify_pending(true);
    }

    connect_watches();
    if (!unsat) {
        propagated = 0;
        simp.binary_propagated = 0;
        if (!propagate()) learn_empty_clause();
    }
    stats.subsumed += simp.stats.vivify_subsumed - subsumed_before;
    stats.strengthened += simp.stats.vivify_strengthened - strengthened_before;
    simp.last_vivify_props = stats.propagations;
    report(redundant_mode ? 'w' : 'v');
}

}  // namespace cdst
