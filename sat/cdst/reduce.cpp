// Learned-clause reduction and garbage collection of the clause arena.
#include <algorithm>

#include "sat/cdst/internal.h"

namespace cdst {

// Sets or clears the reason flag on the clause behind each propagated trail literal above the
// root, so the same trail and reasons must be in place for both calls. Root variables are skipped
// here and in the remapping of garbage_collection, so their stored reason can be stale after a
// collection and must not be followed.
void InternalState::protect_reasons(bool on) {
    for (int lit : trail) {
        const Var& x = vtab[std::abs(lit)];
        if (x.level == 0 || x.reason == k_decision || x.reason == k_no_reason) continue;
        cl(x.reason)->set_reason(on);
    }
}

void InternalState::mark_satisfied_clauses() {
    // Clauses become satisfied at the root only through new fixed variables, so an unchanged count
    // saves the whole scan.
    if (std::size_t(stats.fixed) == fixed_at_last_collect) return;
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage() || c->reason()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (vals[l] > 0 && vtab[std::abs(l)].level == 0) {
                mark_garbage(r);
                break;
            }
        }
    }
    fixed_at_last_collect = std::size_t(stats.fixed);
}

// Compacts the arena: copies every live (or reason-protected) record, remaps
// reasons and rebuilds the watch lists with binary watches first.
// Pre: protect_reasons(true) was called. Post: no garbage record remains
// except those still serving as reasons.
void InternalState::garbage_collection() {
    stats.collections++;
    protect_reasons(true);
    std::vector<std::uint32_t> fresh;
    fresh.reserve(arena.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < clauses.size(); i++) {
        const cref r = clauses[i];
        Clause* c = cl(r);
        if (c->garbage() && !c->reason()) continue;
        const cref nr = cref(fresh.size());
        // The copy is taken before the old record is changed, so it keeps its own pos and not the
        // forwarding address.
        fresh.insert(fresh.end(), arena.begin() + r, arena.begin() + r + k_header_words + c->size);
        c->flags2 |= 0x02;
        c->pos = nr;  // forwarding address while the old arena lives
        clauses[j++] = nr;
    }
    clauses.resize(j);
    for (int lit : trail) {
        Var& x = vtab[std::abs(lit)];
        if (x.level == 0 || x.reason == k_decision || x.reason == k_no_reason) continue;
        // Reads the old record, so this must run before the swap; the reason flag guarantees that
        // the clause was copied and has a forwarding address.
        x.reason = cl(x.reason)->pos;
    }
    arena.swap(fresh);
    for (cref r : clauses) {
        Clause* c = cl(r);
        c->flags2 &= std::uint8_t(~0x02);
        if (c->pos < 2 || c->pos >= c->size) c->pos = 2;
    }
    // Works on the remapped references in the new arena, hence after the swap.
    protect_reasons(false);
    connect_watches();
}

void InternalState::connect_watches() {
    for (int v = 1; v <= max_var; v++) {
        watches[vlit(v)].clear();
        watches[vlit(-v)].clear();
    }
    for (int pass = 0; pass < 2; pass++)
        for (cref r : clauses) {
            Clause* c = cl(r);
            // A garbage clause kept as a reason stays in the arena but is no longer watched.
            if (c->garbage()) continue;
            if ((c->size == 2) == (pass == 0)) watch_clause(r);
        }
}

// Retires the least useful learned clauses. Pre/post: no conflict pending.
void InternalState::reduce() {
    stats.reductions++;
    const bool flush = opts.flush_use && stats.conflicts >= flush_limit;
    if (flush) stats.flushes++;
    if (level() > 0) {
        // root units left above the root part by chronological backtracking
        for (std::size_t p = std::size_t(control[1].trail); p < trail.size(); p++)
            if (vtab[std::abs(trail[p])].level == 0) {
                // Such a unit would be undone and its consequences lost at the wrong level, so the
                // search returns to the root and propagates; a conflict there proves
                // unsatisfiability.
                backtrack(0);
                if (!propagate()) {
                    learn_empty_clause();
                    return;
                }
                break;
            }
    }
    // Must precede the marking below, which skips flagged clauses.
    protect_reasons(true);
    mark_satisfied_clauses();
    std::vector<cref> cands;
    const unsigned tier2 = unsigned(opts.reduce_tier2_glue);
    (void)tier2;
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (!c->redundant() || c->garbage() || c->reason()) continue;
        // The value before the decrement decides: a clause with used 2 survives two reductions and
        // can be dropped in the third, unless analysis renews it.
        const std::uint8_t used = c->used;
        if (used) c->used--;
        if (flush) {
            // A flush ignores keep, glue and size: lack of recent use is enough.
            if (!used) mark_garbage(r);
            continue;
        }
        if (c->hyper()) {
            if (!used) mark_garbage(r);
            continue;
        }
        if (!used && !c->keep()) cands.push_back(r);
    }
    if (!flush) {
        // Worst first: glue 7 with size 10 goes before glue 5 with size 30, and size only breaks
        // glue ties.
        std::stable_sort(cands.begin(), cands.end(), [&](cref a, cref b) {
            const Clause* x = cl(a);
            const Clause* y = cl(b);
            if (x->glue != y->glue) return x->glue > y->glue;
            return x->size > y->size;
        });
        // Rounds down: 50 candidates at 75 percent give 37.
        std::size_t target = cands.size() * std::size_t(opts.reduce_target) / 100;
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
    garbage_collection();
    // The gap grows linearly: with an interval of 300, the first reduction waits 600 conflicts,
    // the second 900.
    std::int64_t delta = opts.reduce_interval * (stats.reductions + 1);
    if (stats.irredundant_current > 100000) {
        // Decimal logarithm, cut to an integer: 2000000 irredundant clauses give 2 and double the
        // gap, 200000 give 1 and change nothing.
        const std::int64_t f = std::int64_t(std::log(double(stats.irredundant_current) / 10000.0) / std::log(10.0));
        if (f > 1) delta *= f;
    }
    if (delta < 1) delta = 1;
    reduce_limit = stats.conflicts + delta;
    if (flush) {
        flush_increment *= opts.flush_factor;
        flush_limit = stats.conflicts + flush_increment;
    }
    last_reduce = stats.conflicts;
}

}  // namespace cdst
