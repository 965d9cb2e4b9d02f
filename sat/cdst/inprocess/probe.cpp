// Failed-literal probing with hyper-binary resolution, and the probing phase
// that also runs decomposition, ternary resolution and deduplication.
#include <algorithm>
#include <climits>

#include "sat/cdst/internal.h"

namespace cdst {

// Pre: at any level. Post: level 0, watches connected; retired clauses wait
// for the next collection. Each technique of the phase brackets (and
// reports) its own work.
void InternalState::probe_round(bool update_limits) {
    if (unsat) return;
    if (level() > 0) backtrack(0);
    if (!propagate()) {
        learn_empty_clause();
        return;
    }
    simp.stats.probe_phases++;
    const std::int64_t before = active_variables();
    auto decompose_series = [&] {
        for (std::int64_t k = 0; k < opts.decompose_rounds && !unsat; k++)
            if (!decompose_round()) break;
    };
    decompose_series();
    if (!unsat && ternary_round()) decompose_series();
    if (!unsat) deduplicate_binaries();
    for (std::int64_t k = 0; k < opts.probe_rounds && !unsat; k++)
        if (!probe_pass()) break;
    decompose_series();
    simp.last_probe_props = stats.propagations;
    if (!update_limits) return;
    if (active_variables() != before) simp.stats.probe_success++;
    simp.probe_limit = stats.conflicts + live->probe_interval * (simp.stats.probe_phases + 1);
    simp.last_probe_reductions = stats.reductions;
}

// Fills (or with `refilter` re-filters) the candidate list: literals whose
// negation occurs in clauses acting as binary ones while the literal itself
// does not, ordered so that the one with most such occurrences comes last.
void InternalState::collect_probe_candidates(bool refilter) {
    std::vector<std::int64_t>& cnt = simp.occ_counts;
    cnt.assign(2 * vsize, 0);
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->garbage()) continue;
        int a = 0, b = 0, n = 0;
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size && n < 3; k++) {
            const int l = c->lits()[k];
            const int val = vals[l];
            if (val > 0) {
                sat = true;
                break;
            }
            if (val < 0) continue;
            if (n == 0) a = l;
            else if (n == 1) b = l;
            n++;
        }
        if (sat || n != 2) continue;
        cnt[vlit(a)]++;
        cnt[vlit(b)]++;
    }
    const std::int64_t fixed_total = stats.fixed;
    std::vector<int>& cands = simp.probe_candidates;
    auto pick = [&](int v) {
        const bool p = cnt[vlit(v)] > 0, n = cnt[vlit(-v)] > 0;
        if (p == n) return 0;
        const int c = n ? v : -v;  // the negation carries the count
        return simp.probe_stamps[vlit(c)] < fixed_total ? c : 0;
    };
    if (refilter) {
        std::size_t j = 0;
        for (int c : cands) {
            const int v = std::abs(c);
            if (!active(v)) continue;
            const int k = pick(v);
            if (k) cands[j++] = k;
        }
        cands.resize(j);
    } else {
        cands.clear();
        for (int v = 1; v <= max_var; v++)
            if (active(v) && !vals[v])
                if (const int k = pick(v)) cands.push_back(k);
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [&](int x, int y) { return cnt[vlit(-x)] < cnt[vlit(-y)]; });
    cnt.clear();
    cnt.shrink_to_fit();
    cands.shrink_to_fit();
}

// At the root the literal becomes a learned unit (with the chain the caller
// left in lrat_chain); above it, it is stamped with the current fixed count.
void InternalState::assign_probe_literal(int lit, int parent) {
    const int v = std::abs(lit);
    const int lvl = level();
    vtab[std::size_t(v)] = Var{lvl, std::int32_t(trail.size()), lvl ? simp.probe_reason : k_no_reason};
    if (!lvl) unit_reason = simp.probe_reason;
    simp.probe_reason = k_no_reason;
    simp.probe_parents[std::size_t(v)] = lit < 0 ? -parent : parent;
    vals[lit] = 1;
    vals[-lit] = -1;
    trail.push_back(lit);
    if (lvl) simp.probe_stamps[vlit(lit)] = stats.fixed;
    else learn_unit_clause(lit);
}

bool InternalState::collect_probe_chain(int root, cref clause) {
    if (!lrat_proof || !root) return false;
    mark_chain_kept(&root, 1);
    const Clause* c = cl(clause);
    for (std::uint32_t k = 0; k < c->size; k++)
        if (vals[c->lits()[k]] >= 0) mark_chain_kept(&c->lits()[k], 1);  // the implied literal
    return chain_implied_by(clause);
}

void InternalState::collect_root_unit_chain(int except) {
    if (!lrat_proof || level() != 0 || simp.probe_reason == k_no_reason) return;
    const Clause* c = cl(simp.probe_reason);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        if (x == except || !vals[x]) continue;
        const std::int32_t id = unit_ids[vlit(vals[x] > 0 ? x : -x)];
        if (id) lrat_chain.push_back(unsigned(id));
    }
    lrat_chain.push_back(unsigned(c->id));
}

void InternalState::init_hyper_binary_chains() {
    if (!lrat_proof || opts.probe_hbr) return;
    hyper_binary_chains.clear();
    hyper_binary_chains.reserve(std::size_t(2 * max_var + 2));
}

// Binary clauses of every trail literal not yet binary-propagated; a false
// other literal records the conflict (the scan goes on).
void InternalState::propagate_probe_binary() {
    while (simp.binary_propagated < trail.size()) {
        const int lit = trail[simp.binary_propagated++];
        const watch_list& ws = watches[vlit(-lit)];
        for (const Watch& w : ws) {
            if (!w.binary()) continue;
            const int b = w.blit;
            const int bv = vals[b];
            if (bv > 0) continue;
            if (bv < 0) {
                if (conflict == k_no_reason) conflict = w.clause();
                continue;
            }
            simp.probe_reason = w.clause();
            if (!level()) collect_root_unit_chain(b);
            assign_probe_literal(b, lit);
            lrat_chain.clear();
        }
    }
}

// Propagation at probe level 1: binary clauses before any long clause; a
// long clause that becomes unit is turned into a hyper-binary implication of
// the dominator of its false literals.
// Pre: level 1, the root fully propagated. Post: true without conflict, else
// `conflict` holds a falsified clause.
bool InternalState::propagate_probe() {
    const std::size_t start = simp.binary_propagated = propagated;
    std::int8_t* const v = vals;
    while (conflict == k_no_reason) {
        if (simp.binary_propagated < trail.size()) {
            propagate_probe_binary();
            continue;
        }
        if (propagated == trail.size()) break;
        const int lit = -trail[propagated++];
        watch_list& ws = watches[vlit(lit)];
        std::size_t i = 0, j = 0;
        const std::size_t end = ws.size();
        while (i < end) {
            const Watch w = ws[j++] = ws[i++];
            if (w.binary()) continue;
            if (v[w.blit] > 0) continue;
            if (conflict != k_no_reason) continue;
            Clause* c = cl(w.clause());
            if (c->garbage()) {
                j--;
                continue;
            }
            int* lits = c->lits();
            const int other = lits[0] ^ lits[1] ^ lit;
            const int ov = v[other];
            if (ov > 0) {
                ws[j - 1].blit = other;
                continue;
            }
            const std::uint32_t size = c->size;
            const std::uint32_t pos = c->pos < size ? c->pos : 2;
            std::uint32_t k = pos;
            int r = 0, rv = -1;
            for (; k < size; k++) {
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
                ws[j - 1].blit = r;
            } else if (rv == 0) {
                lits[0] = other;
                lits[1] = r;
                lits[k] = lit;
                watches[vlit(r)].push_back(Watch{lit, w.ref});
                j--;
            } else if (ov < 0) {
                conflict = w.clause();
            } else if (level() == 1) {
                lits[0] = other;
                lits[1] = lit;
                const int dom = derive_hyper_binary(w.clause());
                assign_probe_literal(other, dom);
                propagate_probe_binary();
            } else {
                simp.probe_reason = w.clause();
                collect_root_unit_chain(other);
                assign_probe_literal(other, 0);
                lrat_chain.clear();
                propagate_probe_binary();
            }
        }
        while (i < ws.size()) ws[j++] = ws[i++];  // watches appended meanwhile
        ws.resize(j);
        for (const auto& pw : simp.pending_watches) {
            const Clause* c = cl(pw.first);
            const int l = pw.second;
            const int o = c->lits()[0] == l ? c->lits()[1] : c->lits()[0];
            watches[vlit(l)].push_back(Watch{o, pw.first | 0x80000000u});
        }
        simp.pending_watches.clear();
    }
    simp.stats.probe_propagations += std::int64_t(simp.binary_propagated - start);
    return conflict == k_no_reason;
}

// The latest literal of the probe's implication tree through which both a and
// b were implied. Pre: a and b true at level 1.
int InternalState::find_probe_dominator(int a, int b) {
    int l = a, k = b;
    while (l != k) {
        if (vtab[std::size_t(std::abs(l))].trail > vtab[std::size_t(std::abs(k))].trail) std::swap(l, k);
        if (!probe_parent(l)) return l;
        k = probe_parent(k);
        if (!k) return l;
    }
    return l;
}

// Pre: lits[0] of `reason` is the implied literal, lits[1] the falsified
// watched one, the rest false. Answers the dominator; with hyper-binary
// resolution on and a long chain, learns (¬dominator ∨ lits[0]) as reason.
int InternalState::derive_hyper_binary(cref reason) {
    Clause* c = cl(reason);
    simp.stats.hyper_binary++;
    simp.stats.hyper_binary_size += std::int64_t(c->size);
    int dom = -c->lits()[1];
    int non_root = 0;
    for (std::uint32_t k = 2; k < c->size; k++) {
        const int x = c->lits()[k];
        if (vtab[std::size_t(std::abs(x))].level == 0) continue;
        non_root++;
        if (-x != dom) dom = find_probe_dominator(dom, -x);
    }
    simp.probe_reason = reason;
    if (!non_root) return dom;
    if (!opts.probe_hbr) {
        // the implication dom -> lits[0] stays unlearned: keep its chain for
        // the units a failed probe derives along the implication tree
        if (lrat_proof) {
            lrat_chain.clear();
            collect_probe_chain(dom, reason);
            clear_chain_marks();
            std::vector<unsigned>& kept = hyper_binary_chains[chain_key(dom, c->lits()[0])];
            kept.swap(lrat_chain);
            lrat_chain.clear();
        }
        return dom;
    }
    bool contained = false;
    for (std::uint32_t k = 1; k < c->size && !contained; k++) contained = c->lits()[k] == -dom;
    const bool red = !contained || c->redundant();
    if (red) simp.stats.hyper_binary_redundant++;
    std::vector<int>& buf = simp.lits;
    buf.assign({-dom, c->lits()[0]});
    if (lrat_proof) {
        // the false literals of the reason lead back to dom in the implication tree
        lrat_chain.clear();
        collect_probe_chain(dom, reason);
        clear_chain_marks();
    }
    check_learned_against_solution(buf.data(), buf.size());
    const cref r = new_clause(buf, red, 2);
    Clause* h = cl(r);
    if (red) h->set_hyper(true);
    if (proof) emit(1, h->id, h->lits(), h->size);
    simp.pending_watches.emplace_back(r, buf[0]);
    simp.pending_watches.emplace_back(r, buf[1]);
    simp.probe_reason = r;
    if (contained) {
        simp.stats.hyper_subsuming++;
        mark_garbage(reason);
    }
    return dom;
}

// Learns the negation of the conflict's dominator and of every literal on the
// tree path from it to the probe, each a root unit propagated at once (the
// root propagation gives the chains of the units it implies).
// Pre: level 1 with `conflict` set. Post: level 0.
void InternalState::analyze_failed_probe(int probe) {
    profile_scope timing(pm_analyze, profiles);
    simp.stats.failed++;
    simp.stats.probe_failed++;
    int uip = 0;
    const Clause* c = cl(conflict);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        if (vtab[std::size_t(std::abs(x))].level == 0) continue;
        uip = uip ? find_probe_dominator(uip, -x) : -x;
    }
    lrat_chain.clear();
    if (lrat_proof) {
        // -uip: the conflict's false literals lead back to uip
        collect_probe_chain(uip, conflict);
        clear_chain_marks();
    }
    std::vector<int>& path = simp.work;
    path.clear();
    for (int p = uip; p && p != probe;) {
        p = probe_parent(p);
        if (p) path.push_back(p);
    }
    backtrack(0);
    conflict = k_no_reason;
    assign_probe_literal(-uip, 0);
    lrat_chain.clear();
    if (!propagate_probe()) learn_empty_clause();
    const bool kept_chains = lrat_proof && !opts.probe_hbr;
    int prev = uip;
    for (const int p : path) {
        if (unsat) break;
        if (vals[p] < 0) {
            prev = p;
            continue;
        }
        // the implication p -> prev kept by the probe, then the unit -prev
        lrat_chain.clear();
        if (kept_chains) {
            const auto at = hyper_binary_chains.find(chain_key(p, prev));
            const std::int32_t unit = unit_ids[vlit(-prev)];
            if (at != hyper_binary_chains.end() && !at->second.empty() && unit) {
                lrat_chain = at->second;
                lrat_chain.push_back(unsigned(unit));
            }
        }
        if (vals[p] > 0) {
            // p is a root unit already: its unit starts the refutation
            if (!lrat_chain.empty()) {
                const std::int32_t id = unit_ids[vlit(p)];
                if (id) lrat_chain.insert(lrat_chain.begin(), unsigned(id));
                else lrat_chain.clear();
            }
            learn_empty_clause();
            break;
        }
        assign_probe_literal(-p, 0);
        lrat_chain.clear();
        if (!propagate_probe()) learn_empty_clause();
        prev = p;
    }
}

// Reorders every watch list so that its binary watches come first, each
// group in its previous order.
static void sort_watches(InternalState& s) {
    watch_list& longer = s.gc_watch_scratch;
    for (int v = 1; v <= s.max_var; v++)
        for (const int lit : {-v, v}) {
            watch_list& ws = s.watches[vlit(lit)];
            longer.clear();
            std::size_t j = 0;
            for (const Watch& w : ws) {
                if (w.binary()) ws[j++] = w;
                else longer.push_back(w);
            }
            std::copy(longer.begin(), longer.end(), ws.begin() + std::ptrdiff_t(j));
        }
    longer.clear();
}

// One probing pass in its own bracket, reported when it ends. Answers true
// when it found a failed literal.
bool InternalState::probe_pass() {
    if (unsat || terminated_asynchronously(1)) return false;
    start_simplifier(pm_probe, mode_bit::probe);
    simp.stats.probe_passes++;
    const std::int64_t delta =
        effort_budget(simp.last_probe_props, opts.probe_rel_eff, opts.probe_min_eff, opts.probe_max_eff);
    const std::int64_t limit = simp.stats.probe_propagations + delta + 2 * active_variables();
    const std::int64_t failed_before = simp.stats.failed;
    // The left-over candidates are re-filtered against the stamps of the
    // previous pass: a literal implied by a probe since the last new root
    // unit is dropped. Only then do the stamps start afresh.
    if (simp.probe_stamps.size() < 2 * vsize) simp.probe_stamps.resize(2 * vsize, -1);
    if (!simp.probe_candidates.empty()) collect_probe_candidates(true);
    simp.probe_parents.assign(vsize, 0);
    simp.probe_stamps.assign(2 * vsize, -1);
    simp.binary_propagated = trail.size();
    init_hyper_binary_chains();
    while (!unsat) {
        if (terminated_asynchronously(1) || simp.stats.probe_propagations >= limit) break;
        int probe = 0;
        bool refilled = false;
        for (;;) {
            std::vector<int>& cands = simp.probe_candidates;
            while (!cands.empty()) {
                const int l = cands.back();
                cands.pop_back();
                if (active(std::abs(l)) && !vals[l] && simp.probe_stamps[vlit(l)] < stats.fixed) {
                    probe = l;
                    break;
                }
            }
            if (probe || refilled) break;
            collect_probe_candidates(false);
            refilled = true;
        }
        if (!probe) break;
        simp.stats.probed++;
        control.push_back(Level{probe, std::int32_t(trail.size()), 0, INT_MAX});
        assign_probe_literal(probe, 0);
        if (propagate_probe()) backtrack(0);
        else analyze_failed_probe(probe);
        if (lrat_proof && !opts.probe_hbr) hyper_binary_chains.clear();
    }
    if (!unsat && propagated < trail.size()) {
        if (!propagate()) learn_empty_clause();
        else sort_watches(*this);
    }
    stop_simplifier(pm_probe, mode_bit::probe);
    report('p');
    return !unsat && simp.stats.failed != failed_before;
}

}  // namespace cdst
