// Vivification: shortening clauses by propagating the negations of their
// literals one after the other.
#include <algorithm>

#include "sat/cdst/internal.h"

namespace cdst {

// One round over the irredundant (against irredundant clauses only) or the
// redundant clauses (against all). For clause C the negations of its literals
// are decided in order of their occurrence counts, C itself excluded from
// propagation: a conflict, a literal of C made true or made false shortens C
// to the literals that were really needed.
// Pre: level 0, propagated. Post: level 0, every clause watched again.
void InternalState::vivify_clauses(bool redundant_pass, std::int64_t budget) {
    simplifier_scope bracket(*this, pm_vivify, mode_bit::vivify);
    report(redundant_pass ? 'w' : 'v');
    if (unsat || budget <= 0 || terminated_asynchronously(1)) return;
    simp.stats.vivify_rounds++;
    std::vector<cref> cands;
    std::vector<std::int64_t>& cnt = simp.occ_counts;
    cnt.assign(2 * vsize, 0);
    // with vivify_once 1 redundant clauses are tried once, with 2 irredundant ones too
    const std::int64_t once = opts.vivify_once;
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage() || c->size < 3 || c->redundant() != redundant_pass) continue;
        if (c->vivified() && (c->redundant() ? once >= 1 : once >= 2)) continue;
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size && !sat; k++) sat = vals[c->lits()[k]] > 0;
        if (sat) {
            mark_garbage(r);
            continue;
        }
        for (std::uint32_t k = 0; k < c->size; k++) cnt[vlit(c->lits()[k])]++;
        cands.push_back(r);
    }
    if (redundant_pass)
        std::stable_sort(cands.begin(), cands.end(), [&](cref a, cref b) { return cl(a)->glue < cl(b)->glue; });
    // Watch only the clauses this round may propagate with.
    for (int v = 1; v <= max_var; v++) {
        watches[vlit(v)].clear();
        watches[vlit(-v)].clear();
    }
    for (int pass = 0; pass < 2; pass++)
        for (cref r : clauses) {
            const Clause* c = cl(r);
            if (c->garbage() || (!redundant_pass && c->redundant())) continue;
            if ((c->size == 2) == (pass == 0)) watch_clause(r);
        }
    const std::int64_t saved_conflicts = stats.conflicts;
    const bool saved_lucky = lucky_running;
    lucky_running = true;  // no phase saving, no search statistics
    std::vector<int>& sorted = simp.work;
    std::vector<int> decided;
    std::int64_t props = 0;
    for (cref r : cands) {
        if (unsat || props >= budget) break;
        if (terminated_asynchronously(1)) break;
        Clause* c = cl(r);
        if (c->garbage()) continue;
        sorted.clear();
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (vals[l] > 0) sat = true;
            else if (!vals[l]) sorted.push_back(l);
        }
        if (sat) {
            mark_garbage(r);
            continue;
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return cnt[vlit(a)] > cnt[vlit(b)]; });
        simp.stats.vivify_checked++;
        c->set_vivified(true);
        c->set_garbage(true);  // excluded from propagation while it is vivified (its watches stay)
        ignored_clause = r;
        decided.clear();
        // decided: the literals whose negations were needed (plus one made true)
        bool settled = false;  // a literal of C became true or the decisions conflict
        for (int l : sorted) {
            const int val = vals[l];
            if (val < 0) continue;  // implied false: not needed
            decided.push_back(l);
            if (val > 0) {
                settled = true;  // implied true by the earlier decisions
                break;
            }
            const std::size_t before = trail.size();
            assign_decision(-l);
            const bool ok = propagate();
            props += std::int64_t(trail.size() - before);
            if (!ok) {
                settled = true;  // the decisions so far refute the clause's negation
                break;
            }
        }
        // Instantiation: with the others false, the last decided literal u set
        // true conflicting means the others alone imply the clause without u.
        if (opts.vivify_instant && !settled && !decided.empty() && decided.back() == sorted.back() && level() > 0 &&
            control.back().decision == -decided.back()) {
            const int u = decided.back();
            backtrack(level() - 1);
            const std::size_t before = trail.size();
            assign_decision(u);
            const bool ok = propagate();
            props += std::int64_t(trail.size() - before);
            if (!ok) {
                simp.stats.vivify_instantiated++;
                decided.pop_back();
            }
            conflict = k_no_reason;
        }
        if (level() > 0) backtrack(0);
        conflict = k_no_reason;
        c = cl(r);
        c->set_garbage(false);
        ignored_clause = k_no_reason;
        if (decided.size() < c->size) {
            simp.stats.vivified++;
            if (decided.size() == 1) simp.stats.vivify_units++;
            replace_clause(r, decided);
        }
    }
    lucky_running = saved_lucky;
    stats.conflicts = saved_conflicts;
    simp.stats.vivify_propagations += props;
    cnt.clear();
    if (!unsat) {
        // root units learned meanwhile must meet every clause again
        connect_watches();
        propagated = 0;
        if (!propagate()) learn_empty_clause();
    }
}

}  // namespace cdst
