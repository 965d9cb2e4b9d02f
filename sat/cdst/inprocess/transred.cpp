// Transitive reduction of the binary implication graph.
#include <algorithm>
#include <climits>

#include "sat/cdst/internal.h"

namespace cdst {

// Deletes a binary clause (a ∨ b) when b is reached from ¬a through other
// binary clauses (only irredundant ones for an irredundant clause); a search
// that reaches some x and ¬x makes its start literal a failed one.
// Pre: level 0, watches connected. Post: same, garbage left for collection.
void InternalState::transitive_reduction() {
    if (unsat || terminated_asynchronously(1) || clauses.empty()) return;
    {
        simplifier_scope bracket(*this, pm_transred, mode_bit::transred);
        simp.stats.transred_calls++;
        transitive_reduction_walk();
    }
    report('t');
}

void InternalState::transitive_reduction_walk() {
    const std::int64_t limit = effort_budget(simp.last_transred_props, opts.trans_reduct_rel_eff,
                                             opts.trans_reduct_min_eff, opts.trans_reduct_max_eff);
    auto candidate = [&](const Clause* c) { return !c->garbage() && c->size == 2 && !(c->redundant() && c->hyper()); };
    std::size_t start = 0;
    while (start < clauses.size() && !(candidate(cl(clauses[start])) && !cl(clauses[start])->transred_checked()))
        start++;
    if (start == clauses.size()) {
        for (cref r : clauses) cl(r)->set_transred_checked(false);
        start = 0;
    }
    for (int v = 1; v <= max_var; v++)
        for (int l : {v, -v}) {
            watch_list& ws = watches[vlit(l)];
            std::stable_partition(ws.begin(), ws.end(), [](const Watch& w) { return w.binary(); });
        }
    std::vector<int>& work = simp.work;
    std::int64_t props = 0;
    for (std::size_t i = start; i < clauses.size() && !unsat && props < limit; i++) {
        const cref r = clauses[i];
        Clause* c = cl(r);
        if (!candidate(c) || c->transred_checked()) continue;
        if (terminated_asynchronously(1)) break;
        c->set_transred_checked(true);
        int src = -c->lits()[0], dst = c->lits()[1];
        if (vals[src] || vals[dst]) continue;
        if (watches[vlit(-src)].size() < watches[vlit(dst)].size()) {
            src = -c->lits()[1];
            dst = c->lits()[0];
        }
        const bool irr = !c->redundant();
        work.clear();
        work.push_back(src);
        // with engine chains: per work entry the binary clause that reached it
        // and the entry it was reached from
        const bool chains = lrat_proof != nullptr;
        if (chains) chain_stack.assign(1, chain_frame{k_no_reason, -1, 0});
        cref closing = k_no_reason;
        std::size_t closing_from = 0;
        marks[std::size_t(std::abs(src))] = src < 0 ? -1 : 1;
        bool transitive = false, failed = false;
        for (std::size_t k = 0; k < work.size() && !transitive && !failed; k++) {
            const int x = work[k];
            props++;
            for (const Watch& w : watches[vlit(-x)]) {
                if (!w.binary()) break;
                if (w.clause() == r) continue;
                const Clause* d = cl(w.clause());
                if (d->garbage() || (irr && d->redundant())) continue;
                const int y = w.blit;
                if (y == dst) {
                    transitive = true;
                    break;
                }
                const int m = marks[std::size_t(std::abs(y))] * (y < 0 ? -1 : 1);
                if (m > 0) continue;
                if (m < 0) {
                    failed = true;
                    closing = w.clause();
                    closing_from = k;
                    break;
                }
                marks[std::size_t(std::abs(y))] = y < 0 ? -1 : 1;
                work.push_back(y);
                if (chains) chain_stack.push_back(chain_frame{w.clause(), int(k), 0});
            }
        }
        for (int x : work) marks[std::size_t(std::abs(x))] = 0;
        if (transitive) {
            simp.stats.transitive++;
            mark_garbage(r);
        } else if (failed) {
            simp.stats.failed++;
            simp.stats.transred_units++;
            if (chains) {
                // src reaches both some x with (¬x ∨ y) and ¬y: the two tree
                // paths from src, each clause once, then the closing clause
                const int y = cl(closing)->lits()[0] == -work[closing_from] ? cl(closing)->lits()[1]
                                                                             : cl(closing)->lits()[0];
                std::size_t other = 0;
                while (other < work.size() && work[other] != -y) other++;
                lrat_chain.clear();
                if (other < work.size()) {
                    // the entries on either path, each once, in the order
                    // they were reached
                    std::vector<int>& path = simp.lits;
                    path.clear();
                    for (std::size_t end : {other, closing_from})
                        for (int at = int(end); at > 0; at = chain_stack[std::size_t(at)].implied)
                            if (!chain_stack[std::size_t(at)].next) {
                                chain_stack[std::size_t(at)].next = 1;
                                path.push_back(at);
                            }
                    std::sort(path.begin(), path.end());
                    for (int at : path) lrat_chain.push_back(unsigned(cl(chain_stack[std::size_t(at)].clause)->id));
                    lrat_chain.push_back(unsigned(cl(closing)->id));
                }
            }
            learn_root_unit_chained(-src);
        }
        if (chains) chain_stack.clear();
    }
    simp.stats.transred_propagations += props;
    simp.last_transred_props = stats.propagations;
    work.clear();
}

}  // namespace cdst
