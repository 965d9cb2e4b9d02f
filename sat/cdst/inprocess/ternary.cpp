// Hyper-ternary resolution: resolvents of two three-literal clauses that
// have at most three literals.
#include <algorithm>

#include "sat/cdst/internal.h"

namespace cdst {

// Pre: level 0, propagated, watches connected. The watches are released for
// the call: only occurrence lists exist while it runs, and at its end every
// clause is watched again and the root propagated. A binary resolvent is
// added (irredundant when an antecedent is) and subsumes both antecedents; a
// ternary one is added as redundant. Every redundant resolvent carries
// `hyper`. Resolvents already present or subsumed by a present clause of the
// occurrence lists are not added. Only variables marked since they were last
// a pivot are resolved on, and a call does nothing when no mark was set since
// a call that left marks behind. Answers true when binary resolvents were
// added.
bool InternalState::ternary_round() {
    if (!opts.ternary_mode || unsat || terminated_asynchronously(1) || marked_ternary == ternary_marks_stored)
        return false;
    simplifier_scope bracket(*this, pm_ternary, mode_bit::ternary);
    simp.stats.ternary_calls++;
    for (watch_list& ws : watches) watch_list().swap(ws);
    std::vector<std::vector<cref>>& occs = simp.occs;
    occs.resize(2 * vsize);
    std::int64_t steps = effort_budget(0, opts.ternary_rel_eff, opts.ternary_min_eff, opts.ternary_max_eff);
    std::int64_t resolvents = opts.ternary_max_add * (stats.irredundant_current + stats.redundant_current) / 100;
    const std::size_t occ_limit = std::size_t(opts.ternary_occur_limit);
    std::vector<int>& res = simp.lits;
    // True when some clause of the searched list consists only of literals
    // of res (a list too long to search counts as holding it). The list is
    // that of the second literal unless the first one's is shorter, then that
    // of the third literal if its list is shorter still.
    auto present = [&]() {
        const auto length = [&](int l) { return occs[vlit(l)].size(); };
        int best = length(res[0]) < length(res[1]) ? res[0] : res[1];
        if (res.size() == 3 && length(res[2]) < length(best)) best = res[2];
        if (occs[vlit(best)].size() > occ_limit) return true;
        for (int l : res) marks[std::size_t(std::abs(l))] = l < 0 ? -1 : 1;
        bool found = false;
        for (cref dr : occs[vlit(best)]) {
            const Clause* d = cl(dr);
            bool all = true;
            for (std::uint32_t k = 0; k < d->size && all; k++) {
                const int x = d->lits()[k];
                all = marks[std::size_t(std::abs(x))] == (x < 0 ? -1 : 1);
            }
            if (all) {
                found = true;
                break;
            }
        }
        for (int l : res) marks[std::size_t(std::abs(l))] = 0;
        return found;
    };
    bool binaries = false, marks_left = false;
    for (std::int64_t round = 0; round < opts.ternary_rounds && steps >= 0 && resolvents >= 0; round++) {
        if (terminated_asynchronously(1)) break;
        if (round > 0) simp.stats.ternary_calls++;
        // binary clauses, and the short clauses with a marked variable
        for (cref r : clauses) {
            const Clause* c = cl(r);
            if (c->garbage() || c->size > 3) continue;
            bool assigned = false, marked = c->size == 2;
            for (std::uint32_t k = 0; k < c->size && !assigned; k++) {
                assigned = vals[c->lits()[k]] != 0;
                marked = marked || ternary_cand[std::size_t(std::abs(c->lits()[k]))];
            }
            if (!assigned && marked)
                for (std::uint32_t k = 0; k < c->size; k++) occs[vlit(c->lits()[k])].push_back(r);
        }
        const std::int64_t ternaries_before = simp.stats.ternary_ternary;
        for (int v = 1; v <= max_var; v++) {
            if (terminated_asynchronously(1) || steps < 0 || resolvents < 0) break;
            const bool candidate = active(v) && ternary_cand[std::size_t(v)];
            ternary_cand[std::size_t(v)] = 0;
            if (!candidate || vals[v]) continue;
            const std::size_t np = occs[vlit(v)].size(), nn = occs[vlit(-v)].size();
            if (!np || !nn || np > occ_limit || nn > occ_limit) continue;
            const int p = nn < np ? -v : v;
            for (std::size_t i = 0; i < occs[vlit(p)].size() && resolvents >= 0; i++) {
                const cref cr = occs[vlit(p)][i];
                if (cl(cr)->garbage() || cl(cr)->size != 3) continue;
                if (--steps < 0) break;
                for (std::size_t j = 0; j < occs[vlit(-p)].size() && resolvents >= 0; j++) {
                    const cref dr = occs[vlit(-p)][j];
                    const Clause* c = cl(cr);
                    const Clause* d = cl(dr);
                    if (d->garbage() || d->size != 3) continue;
                    resolvents--;
                    simp.stats.ternary_attempts++;
                    res.clear();
                    for (std::uint32_t k = 0; k < 3; k++)
                        if (c->lits()[k] != p) res.push_back(c->lits()[k]);
                    bool taut = false;
                    for (std::uint32_t k = 0; k < 3 && !taut; k++) {
                        const int x = d->lits()[k];
                        if (x == -p || x == res[0] || x == res[1]) continue;
                        if (x == -res[0] || x == -res[1]) taut = true;
                        else res.push_back(x);
                    }
                    if (taut || res.size() > 3 || present()) continue;
                    const bool red = res.size() == 3 || (c->redundant() && d->redundant());
                    if (lrat_proof) lrat_chain.assign({unsigned(c->id), unsigned(d->id)});  // c gives p, d clashes
                    check_learned_against_solution(res.data(), res.size());
                    const cref nr = new_clause(res, red, unsigned(res.size()));
                    Clause* n = cl(nr);
                    if (red) n->set_hyper(true);
                    if (proof) emit(1, n->id, n->lits(), n->size);
                    for (int l : res) occs[vlit(l)].push_back(nr);
                    if (res.size() == 2) {
                        simp.stats.ternary_binary++;
                        binaries = true;
                        mark_garbage(cr);
                        mark_garbage(dr);
                        break;
                    }
                    simp.stats.ternary_ternary++;
                }
            }
        }
        for (auto& o : occs) o.clear();
        marks_left = false;
        for (int v = 1; v <= max_var && !marks_left; v++) marks_left = active(v) && ternary_cand[std::size_t(v)];
        report('3');
        if (simp.stats.ternary_ternary == ternaries_before) break;
    }
    for (auto& o : occs) o.shrink_to_fit();
    connect_watches();
    if (propagated < trail.size() && !propagate()) learn_empty_clause();
    if (marks_left) ternary_marks_stored = marked_ternary;
    return binaries;
}

}  // namespace cdst
