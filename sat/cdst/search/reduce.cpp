// Learned-clause reduction and garbage collection of the clause arena.
#include <algorithm>

#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {

void InternalState::protect_reasons(bool on) {
    for (int lit : trail) {
        const Var& x = vtab[std::abs(lit)];
        if (x.level == 0 || x.reason == k_decision || x.reason == k_no_reason) continue;
        cl(x.reason)->set_reason(on);
    }
}

// Root-level sweep, only when new root units exist since the last one:
// satisfied clauses are retired; at the root, root-false literals are
// stripped from the others (above the root their watches could not be kept).
// Returns true when some clause lost literals (its watches need rebuilding).
bool InternalState::mark_satisfied_clauses() {
    if (std::size_t(stats.fixed) == fixed_at_last_collect) return false;
    fixed_at_last_collect = std::size_t(stats.fixed);
    const bool strip = level() == 0;
    bool stripped = false;
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage() || c->reason()) continue;
        bool sat = false, falsified = false;
        for (std::uint32_t k = 0; k < c->size && !sat; k++) {
            const int l = c->lits()[k];
            if (vtab[std::abs(l)].level != 0 || !vals[l]) continue;
            if (vals[l] > 0) sat = true;
            else falsified = true;
        }
        if (sat) mark_garbage(r);
        else if (falsified && strip) stripped |= remove_falsified_literals(r);
    }
    return stripped;
}

bool InternalState::remove_falsified_literals(cref r) {
    Clause* c = cl(r);
    int* lits = c->lits();
    std::uint32_t open = 0;
    for (std::uint32_t k = 0; k < c->size && open < 2; k++)
        if (!(vals[lits[k]] < 0 && vtab[std::abs(lits[k])].level == 0)) open++;
    if (open < 2) return false;
    if (proof) proof_flush_clause(*this, c);
    std::uint32_t j = 0;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = lits[k];
        if (!(vals[l] < 0 && vtab[std::abs(l)].level == 0)) {
            lits[j++] = l;
        } else if (!c->redundant() && std::size_t(std::abs(l)) < elim_cand.size()) {
            elim_cand[std::size_t(std::abs(l))] = 1;
        }
    }
    if (!c->redundant()) stats.irredundant_literals -= std::int64_t(c->size) - std::int64_t(j);
    c->size = j;
    if (c->pos >= j) c->pos = 2;
    // a shorter learned clause may move up a tier, as when its glue is recounted
    if (c->redundant() && j > 0) improve_glue(c, std::min<unsigned>(c->glue, j - 1));
    check_shrunken_against_solution(r);
    if (likely_to_stay(c)) mark_subsume_candidates(c);
    return true;
}

// Compacts the arena. The first collection keeps the clause order; later
// ones (with arena_use) copy the clauses of the old arena first (arena_compact),
// then by arena_type: 1 in clause-list order, 2 watched by the likely-false
// and then the likely-true literal of every variable, 3 as 2 but along the
// bump queue from its most recent end; every other live clause follows. A
// reason-protected garbage clause is live. With flush_watches (callers
// whose watch lists are complete) the watch lists are flushed in place:
// live entries in their order, binary ones first, blocking literal = the
// other watched literal; otherwise, or when the sweep stripped literals,
// they are rebuilt from the clause list.
void InternalState::garbage_collection(bool flush_watches) {
    profile_scope timing(pm_collect, profiles);
    if (unsat) return;
    stats.collections++;
    report('G');
    protect_reasons(true);
    const bool rebuild = mark_satisfied_clauses() || !flush_watches;
    std::vector<cref>& order = gc_order;
    order.clear();
    order.reserve(clauses.size());
    const auto take = [&](cref r) {
        Clause* c = cl(r);
        if ((c->garbage() && !c->reason()) || c->moved()) return;
        c->set_moved(true);
        order.push_back(r);
    };
    const bool ordered = opts.arena_use && stats.collections > 1;
    if (ordered) {
        if (opts.arena_compact)
            for (cref r : clauses)
                if (std::size_t(r) < arena_copied_words) take(r);
        if (opts.arena_type >= 2 && !watches.empty()) {
            for (int s = -1; s <= 1; s += 2) {
                const auto by_var = [&](int v) {
                    int p = 0;
                    if (force_saved_phase) p = saved_phases[v];
                    if (!p) p = forced_phases[v];
                    if (!p && opts.force_phase) p = initial_phase();
                    if (!p) p = saved_phases[v];
                    if (!p) p = initial_phase();
                    const int lit = s * (p < 0 ? -v : v);
                    for (const Watch& w : watches[vlit(lit)]) take(w.clause());
                };
                if (opts.arena_type == 2)
                    for (int v = 1; v <= max_var; v++) by_var(v);
                else
                    for (int v = queue_last; v; v = qprev[v]) by_var(v);
            }
        }
    }
    for (cref r : clauses) take(r);
    // The copy goes into the arena the previous collection left behind: its
    // pages are mapped already (a new block of this size is faulted in and
    // zeroed page by page), and its room lets the arena grow again without
    // moving. One much larger than needed is given back.
    clause_arena& fresh = gc_spare_arena;
    std::size_t words = 0;
    for (cref r : order) words += k_header_words + cl(r)->size;
    fresh.clear();
    if (fresh.capacity() / 4 > words) clause_arena().swap(fresh);
    fresh.reserve(words);
    for (cref r : order) {
        Clause* c = cl(r);
        const cref nr = cref(fresh.size());
        fresh.append(arena.begin() + r, arena.begin() + r + k_header_words + c->size);
        c->pos = nr;  // forwarding address while the old arena lives
    }
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->moved()) continue;  // dropped: no longer counted as garbage
        if (proof && c->size == 2) emit(2, c->id, c->lits(), c->size);
        stats.garbage_clauses--;
        stats.garbage_bytes -= std::int64_t(clause_bytes(c->size));
        stats.garbage_literals -= c->size;
    }
    if (ordered && opts.arena_sort) {
        clauses.resize(order.size());
        for (std::size_t k = 0; k < order.size(); k++) clauses[k] = cl(order[k])->pos;
    } else {
        std::size_t j = 0;
        for (cref r : clauses) {
            Clause* c = cl(r);
            if (c->moved()) clauses[j++] = c->pos;
        }
        clauses.resize(j);
    }
    for (int lit : trail) {
        Var& x = vtab[std::abs(lit)];
        if (x.level == 0 || x.reason == k_decision || x.reason == k_no_reason) continue;
        x.reason = cl(x.reason)->pos;
    }
    if (!rebuild) {
        // flush every watch list in place: live entries only, binary entries first
        watch_list& longer = gc_watch_scratch;
        for (int v = 1; v <= max_var; v++)
            for (int lit = v; lit >= -v; lit -= 2 * v) {
                watch_list& ws = watches[vlit(lit)];
                std::size_t j = 0;
                longer.clear();
                for (const Watch& w : ws) {
                    Clause* c = cl(w.clause());
                    if (!c->moved()) continue;  // dropped
                    // the old record holds the same literals as its copy and
                    // shares the cache line just read for the mark
                    const cref nr = c->pos;
                    const int* l = c->lits();
                    const int other = l[0] == lit ? l[1] : l[0];
                    if (c->size == 2) ws[j++] = Watch{other, nr | 0x80000000u};
                    else longer.push_back(Watch{other, nr});
                }
                ws.resize(j);
                ws.insert(ws.end(), longer.begin(), longer.end());
            }
    }
    arena.swap(fresh);
    arena_copied_words = arena.size();
    for (cref r : clauses) {
        Clause* c = cl(r);
        c->set_moved(false);
        if (c->pos < 2 || c->pos >= c->size) c->pos = 2;
    }
    protect_reasons(false);
    if (rebuild) connect_watches();
    report('C');
}

// Watches every live clause (only the irredundant ones with
// irredundant_only), the binary ones first. At the root a longer clause with
// no true watched literal but a false one makes the next propagation start
// again at that literal, so that its unit or conflict is not missed.
void InternalState::connect_watches(bool irredundant_only) {
    for (int v = 1; v <= max_var; v++) {
        watches[vlit(v)].clear();
        watches[vlit(-v)].clear();
    }
    const bool root = level() == 0;
    for (int pass = 0; pass < 2; pass++)
        for (cref r : clauses) {
            Clause* c = cl(r);
            if (c->garbage() || (irredundant_only && c->redundant())) continue;
            if ((c->size == 2) != (pass == 0)) continue;
            watch_clause(r);
            if (!root || pass == 0) continue;
            const int a = c->lits()[0], b = c->lits()[1];
            if (vals[a] > 0 || vals[b] > 0) continue;
            for (const int l : {a, b})
                if (vals[l] < 0 && std::size_t(vtab[std::abs(l)].trail) < propagated)
                    propagated = std::size_t(vtab[std::abs(l)].trail);
        }
}

// Retires the least useful learned clauses. Pre/post: no conflict pending.
void InternalState::reduce() {
    profile_scope timing(pm_reduce, profiles);
    stats.reductions++;
    report('.');
    const bool flush = opts.flush_use && stats.conflicts >= flush_limit;
    if (flush) stats.flushes++;
    if (level() > 0) {
        // root units left above the root part by chronological backtracking
        for (std::size_t p = std::size_t(control[1].trail); p < trail.size(); p++)
            if (vtab[std::abs(trail[p])].level == 0) {
                backtrack(0);
                if (!propagate()) {
                    learn_empty_clause();
                    report(flush ? 'f' : '-');
                    return;
                }
                break;
            }
    }
    protect_reasons(true);
    if (mark_satisfied_clauses()) connect_watches();
    std::vector<cref> cands;
    cands.reserve(std::size_t(stats.redundant_current));
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (!c->redundant() || c->garbage() || c->reason()) continue;
        const std::uint8_t used = c->used;
        if (used) c->used--;
        if (flush) {
            if (!used) {
                mark_garbage(r);
                if (c->hyper()) stats.flushed_hyper++;
                else stats.flushed_learned++;
            }
            continue;
        }
        if (c->hyper()) {
            if (!used) mark_garbage(r);
            continue;
        }
        if (!used && !c->keep()) cands.push_back(r);
    }
    if (!flush) {
        std::stable_sort(cands.begin(), cands.end(), [&](cref a, cref b) {
            const Clause* x = cl(a);
            const Clause* y = cl(b);
            if (x->glue != y->glue) return x->glue > y->glue;
            return x->size > y->size;
        });
        std::size_t target = cands.size() * std::size_t(live->reduce_target) / 100;
        if (target > cands.size()) target = cands.size();
        for (std::size_t k = 0; k < target; k++) {
            mark_garbage(cands[k]);
            stats.reduced++;
        }
        kept_size = kept_glue = 0;
        for (std::size_t k = target; k < cands.size(); k++) {
            kept_size = std::max<std::int64_t>(kept_size, cl(cands[k])->size);
            kept_glue = std::max<std::int64_t>(kept_glue, cl(cands[k])->glue);
        }
    }
    garbage_collection(true);
    std::int64_t delta = live->reduce_interval * (stats.reductions + 1);
    if (stats.irredundant_current > 100000) {
        const std::int64_t f = std::int64_t(std::log(double(stats.irredundant_current) / 10000.0) / std::log(10.0));
        if (f > 1) delta *= f;
    }
    if (delta < 1) delta = 1;
    reduce_limit = stats.conflicts + delta;
    if (flush) {
        flush_increment *= live->flush_factor;
        flush_limit = stats.conflicts + flush_increment;
    }
    last_reduce = stats.conflicts;
    report(flush ? 'f' : '-');
}

}  // namespace cdst
