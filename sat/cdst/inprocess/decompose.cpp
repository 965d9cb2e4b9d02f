// Equivalent-literal decomposition: strongly connected components of the
// binary implication graph, substitution by one representative per component,
// and the equivalences recorded on the extension stack.
#include <algorithm>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {
constexpr std::uint32_t k_finished = 0xFFFFFFFFu;
struct dfs_entry {
    std::uint32_t index = 0;  // visit number, 0 = not visited
    std::uint32_t low = 0;    // lowest visit number reachable, k_finished once closed
};
}  // namespace

// One round. Answers true when the formula became unsatisfiable, or when a
// substitution produced a new unit or binary clause.
// Pre: level 0, propagated, watches connected. Post: same, substituted
// variables occur in no clause.
bool InternalState::decompose_round() {
    simplifier_scope bracket(*this, pm_decompose, mode_bit::decompose);
    report('d');
    // Without the literal layer there is no extension stack to complete models.
    if (!opts.decompose_use || unsat || !external || terminated_asynchronously(1)) return false;
    simp.stats.decompositions++;
    const std::size_t codes = 2 * std::size_t(max_var) + 2;
    std::vector<dfs_entry> dfs(codes);
    std::vector<int> repr(codes, 0);
    std::vector<int>& work = simp.work;
    std::vector<int> comp;
    work.clear();
    std::uint32_t visits = 0;
    std::int64_t substituted = 0;
    auto open = [&](int l) { return active(std::abs(l)) && !vals[l]; };
    for (int v = 1; v <= max_var && !unsat; v++) {
        if (!open(v)) continue;
        for (int root : {-v, v}) {
            if (unsat || dfs[vlit(root)].low == k_finished) continue;
            work.push_back(root);
            while (!work.empty() && !unsat) {
                const int p = work.back();
                dfs_entry& e = dfs[vlit(p)];
                if (e.low == k_finished) {
                    work.pop_back();
                } else if (e.index) {
                    work.pop_back();
                    std::uint32_t m = e.low;
                    for (const Watch& w : watches[vlit(-p)]) {
                        if (!w.binary() || !open(w.blit)) continue;
                        m = std::min(m, dfs[vlit(w.blit)].low);
                    }
                    if (m != e.index) {
                        e.low = m;
                        continue;
                    }
                    // p roots a component: the component stack down to p.
                    int rep = p;
                    std::size_t bottom = comp.size();
                    while (comp[bottom - 1] != p) bottom--;
                    bottom--;
                    for (std::size_t k = comp.size(); k > bottom; k--) {
                        const int x = comp[k - 1];
                        if (x == -p) {
                            // x and ¬x in one component: both follow from each other.
                            learn_root_unit(p);
                            if (!unsat) learn_root_unit(-p);
                            break;
                        }
                        if (std::abs(x) < std::abs(rep)) rep = x;
                    }
                    if (unsat) break;
                    for (std::size_t k = comp.size(); k > bottom; k--) {
                        const int x = comp[k - 1];
                        dfs[vlit(x)].low = k_finished;
                        const bool is_frozen = frozen(std::abs(x));
                        repr[vlit(x)] = is_frozen ? x : rep;
                        if (!is_frozen && x != rep) substituted++;
                    }
                    comp.resize(bottom);
                } else {
                    e.index = e.low = ++visits;
                    comp.push_back(p);
                    for (const Watch& w : watches[vlit(-p)]) {
                        if (!w.binary() || !open(w.blit)) continue;
                        if (!dfs[vlit(w.blit)].index) work.push_back(w.blit);
                    }
                }
            }
            work.clear();
            comp.clear();
        }
    }
    bool changed = false;
    if (substituted > 0 && !unsat) {
        auto rep_of = [&](int l) {
            const int r = repr[vlit(l)];
            return r ? r : l;
        };
        std::vector<int>& buf = simp.lits;
        std::vector<cref> remove;
        const std::size_t n = clauses.size();
        for (std::size_t i = 0; i < n && !unsat; i++) {
            const cref r = clauses[i];
            Clause* c = cl(r);
            if (c->garbage()) continue;
            bool all_own = true;
            for (std::uint32_t k = 0; k < c->size && all_own; k++) all_own = rep_of(c->lits()[k]) == c->lits()[k];
            if (all_own) continue;
            buf.clear();
            bool drop = false;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int l = c->lits()[k];
                const int s = rep_of(l);
                if (vals[l] > 0 || vals[s] > 0) {
                    drop = true;
                    break;
                }
                if (vals[l] < 0 || vals[s] < 0) continue;
                const int sv = std::abs(s);
                const std::int8_t sign = s < 0 ? -1 : 1;
                if (marks[std::size_t(sv)] == sign) continue;
                if (marks[std::size_t(sv)] == -sign) {
                    drop = true;
                    break;
                }
                marks[std::size_t(sv)] = sign;
                buf.push_back(s);
            }
            for (int l : buf) marks[std::size_t(std::abs(l))] = 0;
            if (drop) {
                remove.push_back(r);
                continue;
            }
            if (buf.size() <= 2) changed = true;
            replace_clause(r, buf);
        }
        if (!unsat)
            for (cref r : remove) mark_garbage(r);
        if (!unsat && propagated < trail.size() && !propagate()) learn_empty_clause();
        for (int v = 1; v <= max_var && !unsat; v++) {
            if (!active(v)) continue;
            const int r = repr[vlit(v)];
            if (!r || r == v) continue;
            set_status(v, k_status_substituted);
            simp.stats.substituted++;
            simp.stats.substituted_current++;
            external->push_binary_on_extension_stack(-v, r);
            external->push_binary_on_extension_stack(v, -r);
        }
        if (!unsat) garbage_collection();
    }
    return unsat || changed;
}

}  // namespace cdst
