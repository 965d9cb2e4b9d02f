// Binary-clause deduplication with hyper-unary resolution.
#include "sat/cdst/internal.h"

namespace cdst {

// Deletes repeated binary clauses (an irredundant copy is kept over a
// redundant one) and learns l from (l ∨ x), (l ∨ ¬x).
// Pre: level 0, watches connected. Post: same; garbage records may remain in
// the other literal's list until the next collection.
void InternalState::deduplicate_binaries() {
    if (!opts.deduplicate_use || unsat || terminated_asynchronously(1)) return;
    {
        simplifier_scope bracket(*this, pm_deduplicate, mode_bit::deduplicate);
        simp.stats.dedup_calls++;
        deduplicate_lists();
    }
    report('2');
}

void InternalState::deduplicate_lists() {
    std::vector<int>& seen_lits = simp.work;
    for (int v = 1; v <= max_var && !unsat; v++) {
        if (!active(v) || vals[v]) continue;
        for (int l : {-v, v}) {
            if (unsat || vals[l]) break;
            watch_list& ws = watches[vlit(l)];
            seen_lits.clear();
            int unit = 0;
            std::size_t j = 0;
            for (std::size_t i = 0; i < ws.size() && !unit; i++) {
                const Watch w = ws[j++] = ws[i];
                if (!w.binary()) continue;
                const int x = w.blit;
                Clause* c = cl(w.clause());
                const int xv = std::abs(x);
                const int m = marks[std::size_t(xv)] * (x < 0 ? -1 : 1);
                if (m > 0) {
                    j--;
                    if (c->garbage()) continue;
                    cref victim = w.clause();
                    if (!c->redundant()) {
                        // an earlier live copy goes; this irredundant one takes its slot
                        for (std::size_t k = 0; k < j; k++) {
                            if (!ws[k].binary() || ws[k].blit != x || cl(ws[k].clause())->garbage()) continue;
                            victim = ws[k].clause();
                            ws[k] = w;
                            break;
                        }
                    }
                    stats.subsumed++;
                    simp.stats.deduplicated++;
                    mark_garbage(victim);
                } else if (m < 0) {
                    if (!c->garbage()) unit = l;
                    if (unit && lrat_proof) {
                        // (l ∨ x) gives x under ¬l, the earlier (l ∨ ¬x) clashes
                        lrat_chain.clear();
                        for (std::size_t k = 0; k + 1 < j; k++)
                            if (ws[k].binary() && ws[k].blit == -x && !cl(ws[k].clause())->garbage()) {
                                lrat_chain.assign({unsigned(c->id), unsigned(cl(ws[k].clause())->id)});
                                break;
                            }
                    }
                } else if (!c->garbage()) {
                    marks[std::size_t(xv)] = x < 0 ? -1 : 1;
                    seen_lits.push_back(x);
                }
            }
            for (int x : seen_lits) marks[std::size_t(std::abs(x))] = 0;
            if (unit) {
                // every clause watched here contains the new unit
                watch_list().swap(ws);
                simp.stats.failed++;
                simp.stats.hyper_unary++;
                learn_root_unit_chained(unit);
                break;
            }
            if (j) ws.resize(j);
            else watch_list().swap(ws);
        }
    }
}

}  // namespace cdst
