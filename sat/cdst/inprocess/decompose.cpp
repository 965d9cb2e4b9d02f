// Equivalent-literal decomposition: strongly connected components of the
// binary implication graph, substitution by one representative per component,
// and the equivalences recorded on the extension stack.
#include <algorithm>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {

namespace {
constexpr std::uint32_t k_finished = 0xFFFFFFFFu;
struct dfs_entry {
    std::uint32_t index = 0;  // visit number, 0 = not visited
    std::uint32_t low = 0;    // lowest visit number reachable, k_finished once closed
};

// Drops the watches of retired clauses and puts the binary watches of every
// list first; each blocking literal becomes the other watched literal (the
// rewritten clauses may have lost theirs, or shrunk to two literals).
void flush_watches(InternalState& s) {
    watch_list& longer = s.gc_watch_scratch;
    for (int v = 1; v <= s.max_var; v++)
        for (const int lit : {v, -v}) {
            watch_list& ws = s.watches[vlit(lit)];
            std::size_t j = 0;
            longer.clear();
            for (const Watch w : ws) {
                const Clause* c = s.cl(w.clause());
                if (c->garbage()) continue;
                const int* l = c->lits();
                const int other = l[0] == lit ? l[1] : l[0];
                if (c->size == 2) ws[j++] = Watch{other, w.clause() | 0x80000000u};
                else longer.push_back(Watch{other, w.clause()});
            }
            ws.resize(j);
            ws.insert(ws.end(), longer.begin(), longer.end());
        }
}
}  // namespace

// One round. Answers true when the formula became unsatisfiable, or when a
// substitution produced a new unit or binary clause.
// Pre: level 0, propagated, watches connected. Post: same, substituted
// variables occur in no live clause, no watch refers to a retired clause and
// every watch list holds its binary watches first; the retired clauses stay
// in the clause list until the next collection.
bool InternalState::decompose_round() {
    // Without the literal layer there is no extension stack to complete models.
    if (!opts.decompose_use || unsat || !external || terminated_asynchronously(1)) return false;
    bool result;
    {
        simplifier_scope bracket(*this, pm_decompose, mode_bit::decompose);
        simp.stats.decompositions++;
        result = decompose_components();
        report('d');
    }
    return result;
}

bool InternalState::decompose_components() {
    const std::size_t codes = 2 * std::size_t(max_var) + 2;
    std::vector<dfs_entry> dfs(codes);
    std::vector<int> repr(codes, 0);
    std::vector<int>& work = simp.work;
    std::vector<int> comp;
    work.clear();
    std::uint32_t visits = 0;
    std::int64_t substituted = 0;
    auto open = [&](int l) { return active(std::abs(l)) && !vals[l]; };
    // With engine chains: per literal of a component the binary clause that
    // leads from it towards a chosen member (its tree towards that member).
    const bool chains = lrat_proof != nullptr;
    std::vector<unsigned> tree_id(chains ? codes : 0, 0);
    std::vector<int> tree_next(chains ? codes : 0, 0), bfs, members;
    // Marks the literals of the component above bottom with their signs; a
    // component holding some x and ¬x holds both signs of every variable in
    // it (implications come in contrapositive pairs), marked 2.
    constexpr std::int8_t k_both_signs = 2;
    auto mark_members = [&](std::size_t bottom, bool on, bool both_signs = false) {
        for (std::size_t k = bottom; k < comp.size(); k++) {
            const int x = comp[k];
            marks[std::size_t(std::abs(x))] = !on ? 0 : both_signs ? k_both_signs : std::int8_t(x < 0 ? -1 : 1);
        }
    };
    // Breadth first over the implications y → z (binary clauses (¬y ∨ z))
    // backwards from target, within the marked members.
    auto build_tree = [&](int target, int both) {
        bfs.assign(1, target);
        tree_id[vlit(target)] = 0;
        tree_next[vlit(target)] = 0;
        for (std::size_t q = 0; q < bfs.size(); q++) {
            const int z = bfs[q];
            for (const Watch& w : watches[vlit(z)]) {
                if (!w.binary()) continue;
                const int y = -w.blit;
                const std::int8_t mark = marks[std::size_t(std::abs(y))];
                const bool member = mark == (y < 0 ? -1 : 1) || mark == k_both_signs || std::abs(y) == both;
                if (y == target || !member || tree_id[vlit(y)]) continue;
                const Clause* b = cl(w.clause());
                // a retired binary clause still implies (the search of the
                // components walks it too) and is still in the proof
                if (!b->in_proof()) continue;
                tree_id[vlit(y)] = unsigned(b->id);
                tree_next[vlit(y)] = z;
                bfs.push_back(y);
            }
        }
    };
    // Appends the clauses that make x false once target is false, nearest to
    // the target first; literals already made false (marked) end the walk.
    std::vector<std::uint8_t> made_false(chains ? codes : 0, 0);
    std::vector<int> made_false_list;
    std::vector<unsigned> segment;
    auto append_path = [&](int x, int target) -> bool {
        segment.clear();
        int y = x;
        while (y != target && !made_false[vlit(y)]) {
            if (!tree_id[vlit(y)]) return false;
            segment.push_back(tree_id[vlit(y)]);
            made_false[vlit(y)] = 1;
            made_false_list.push_back(y);
            y = tree_next[vlit(y)];
        }
        for (std::size_t k = segment.size(); k-- > 0;) lrat_chain.push_back(segment[k]);
        return true;
    };
    auto clear_made_false = [&]() {
        for (int y : made_false_list) made_false[vlit(y)] = 0;
        made_false_list.clear();
    };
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
                            if (chains) {
                                mark_members(bottom, true, true);
                                for (std::size_t m = bottom; m < comp.size(); m++) tree_id[vlit(comp[m])] = 0;
                                build_tree(p, std::abs(p));  // ¬p leads to p (both signs are members)
                                lrat_chain.clear();
                                if (tree_id[vlit(-p)]) {
                                    int y = -p;
                                    segment.clear();
                                    while (y != p && tree_id[vlit(y)]) {
                                        segment.push_back(tree_id[vlit(y)]);
                                        y = tree_next[vlit(y)];
                                    }
                                    if (y == p) lrat_chain = segment;  // forwards: ¬p assumed, p reached
                                }
                                mark_members(bottom, false);
                            }
                            learn_root_unit_chained(p);
                            if (!unsat && chains) {
                                mark_members(bottom, true, true);
                                for (std::size_t m = bottom; m < comp.size(); m++) tree_id[vlit(comp[m])] = 0;
                                build_tree(-p, std::abs(p));  // p leads to ¬p
                                lrat_chain.clear();
                                int y = p;
                                segment.clear();
                                while (y != -p && tree_id[vlit(y)]) {
                                    segment.push_back(tree_id[vlit(y)]);
                                    y = tree_next[vlit(y)];
                                }
                                if (y == -p) lrat_chain = segment;
                                mark_members(bottom, false);
                            }
                            if (!unsat) learn_root_unit_chained(-p);
                            break;
                        }
                        if (std::abs(x) < std::abs(rep)) rep = x;
                    }
                    if (unsat) break;
                    if (chains && comp.size() - bottom > 1) {
                        mark_members(bottom, true);
                        build_tree(rep, 0);
                        mark_members(bottom, false);
                    }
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
            bool chained = chains;
            if (chains) lrat_chain.clear();
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int l = c->lits()[k];
                const int s = rep_of(l);
                if (vals[l] > 0 || vals[s] > 0) {
                    drop = true;
                    break;
                }
                if (chained) {
                    // l false at the root, or s false (assumed, or at the root)
                    // and the path from l to s
                    const int root_false = vals[l] < 0 ? l : vals[s] < 0 ? s : 0;
                    if (root_false && !made_false[vlit(root_false)]) {
                        const std::int32_t id = unit_ids[vlit(-root_false)];
                        if (id) lrat_chain.push_back(unsigned(id));
                        else chained = false;
                        made_false[vlit(root_false)] = 1;
                        made_false_list.push_back(root_false);
                    }
                    if (chained && root_false != l && l != s && !append_path(l, s)) chained = false;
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
            if (chains) clear_made_false();
            if (drop) {
                lrat_chain.clear();
                remove.push_back(r);
                continue;
            }
            if (buf.size() <= 2) changed = true;
            if (chains) {
                if (chained) lrat_chain.push_back(unsigned(c->id));
                else lrat_chain.clear();
            }
            // the rewritten clause replaces c, which retires at once (the
            // deletion of a binary one reaches the proof only when it is
            // collected, so later chains may still cite it)
            if (buf.empty()) {
                learn_empty_clause();
            } else if (buf.size() == 1) {
                // a root unit, propagated once every clause is rewritten
                search_assign(buf[0], 0, k_no_reason);
                lrat_chain.clear();
                mark_garbage(r);
            } else if (buf[0] == c->lits()[0] && buf[1] == c->lits()[1]) {
                // the watched literals stay: rewrite the record where it is,
                // so that its watches (and place in memory) are kept
                if (!c->redundant()) note_removed_irredundant(r);
                check_learned_against_solution(buf.data(), buf.size());
                // derived under a new id from the old form, which then goes
                if (proof) proof_replace_clause(*this, c, buf.data(), buf.size());
                int* lits = c->lits();
                const std::uint32_t size = std::uint32_t(buf.size());
                for (std::uint32_t k = 2; k < size; k++) lits[k] = buf[k];
                if (size < c->size) {
                    if (c->pos >= size) c->pos = 2;
                    if (!c->redundant()) stats.irredundant_literals -= std::int64_t(c->size - size);
                    c->size = size;
                    if (c->redundant()) improve_glue(c, std::min<unsigned>(c->glue, size - 1));
                    if (size == 2)
                        for (int k = 0; k < 2; k++)
                            for (Watch& w : watches[vlit(lits[k])])
                                if (w.clause() == r) w = Watch{lits[1 - k], r | 0x80000000u};
                }
                if (likely_to_stay(c)) mark_subsume_candidates(c);
            } else {
                check_learned_against_solution(buf.data(), buf.size());
                const bool red = c->redundant(), keep = c->keep();
                const unsigned glue = c->glue;
                const cref nr = new_clause(buf, red, glue ? glue : unsigned(buf.size()));
                Clause* n = cl(nr);
                if (red && keep) n->set_keep(true);
                if (proof) emit(1, n->id, n->lits(), n->size);
                watch_clause(nr);
                // the new clause takes c's place in the list, c the new one's
                clauses[i] = nr;
                clauses.back() = r;
                mark_garbage(r);
            }
            lrat_chain.clear();
        }
        if (!unsat)
            for (cref r : remove) mark_garbage(r);
        if (!unsat && propagated < trail.size() && !propagate()) learn_empty_clause();
        for (int v = 1; v <= max_var && !unsat; v++) {
            if (!active(v)) continue;
            const int r = repr[vlit(v)];
            if (!r || r == v) continue;
            if (status[std::size_t(std::abs(r))] != var_status::fixed) {
                set_status(v, k_status_substituted);
                simp.stats.substituted++;
                simp.stats.substituted_current++;
            }
            external->push_binary_on_extension_stack(-v, r);
            external->push_binary_on_extension_stack(v, -r);
        }
    }
    if (!unsat) flush_watches(*this);
    return unsat || changed;
}

}  // namespace cdst
