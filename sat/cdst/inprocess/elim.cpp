// Bounded variable elimination with resolution on occurrence lists, eager
// unit propagation, on-the-fly strengthening and backward subsumption.
#include "sat/cdst/inprocess/elim.h"

#include <algorithm>
#include <climits>

#include "sat/cdst/external.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {


namespace {
inline std::int8_t sign_of(int lit) { return lit < 0 ? -1 : 1; }
}  // namespace

// ------------------------------------------------------------ engine entry

bool InternalState::elim_due() const {
    return opts.elim_use && opts.inprocessing && stats.conflicts > estats.conflict_limit &&
           (estats.last_fixed < stats.fixed || estats.last_marks < estats.marks);
}

void InternalState::note_removed_irredundant(cref r) {
    const Clause* c = cl(r);
    for (std::uint32_t k = 0; k < c->size; k++) note_removed_literal(c->lits()[k]);
}

void InternalState::note_removed_literal(int lit) {
    std::vector<std::uint8_t>& bc = estats.block_cand;
    const unsigned nl = vlit(-lit);
    if (nl < bc.size()) bc[nl] = 1;
    const std::size_t v = std::size_t(std::abs(lit));
    if (v < elim_cand.size() && !elim_cand[v] && active(int(v))) {
        elim_cand[v] = 1;
        estats.marks++;
    }
}

void InternalState::reactivate_variable(int v) {
    const std::uint8_t st = status[std::size_t(v)];
    if (st != k_status_eliminated && st != k_status_pure && st != k_status_substituted) return;
    set_status(v, var_status::active);
    if (st == k_status_eliminated) estats.eliminated_current--;
    else if (st == k_status_pure) estats.pure_current--;
    else simp.stats.substituted_current--;
    estats.reactivated++;
    if (std::size_t(v) < elim_cand.size() && !elim_cand[std::size_t(v)]) {
        elim_cand[std::size_t(v)] = 1;
        estats.marks++;
    }
}

// One elimination phase. Pre: any level. Post: level 0, watches connected,
// the root trail propagated (or `unsat`).
void InternalState::elim_round(bool update_limits) {
    if (unsat) return;
    if (level() > 0) backtrack(0);
    if (!propagate()) {
        learn_empty_clause();
        return;
    }
    estats.phases++;
    // Without a subsumption phase since the last round, one runs first.
    if (simp.stats.subsume_phases == estats.last_subsume_phases) subsume_round(update_limits);
    if (unsat) return;
    for (auto& w : watches) w.clear();
    bool complete = false;
    std::int64_t round = 1;
    while (!unsat) {
        if (terminated_asynchronously(1)) break;
        bool completed = false;
        {
            ElimWorkspace ws(*this);
            ws.elim_pass(completed);
        }
        if (!completed) break;
        if (round >= opts.elim_rounds) break;
        round++;
        // a subsumption round over the clauses the elimination touched; like
        // the elimination rounds it works without watches, and the units found
        // meanwhile wait for the propagation at the end of the phase (or the
        // one of covered clause elimination)
        {
            const bool shortened = subsume_clauses(false);
            if (unsat) break;
            if (shortened) continue;
        }
        if (block_round()) continue;
        if (!opts.cover_use || unsat || terminated_asynchronously(1) || stats.irredundant_current == 0 ||
            opts.restore_flush) {
            complete = true;
            break;
        }
        if (cover_pass() > 0) continue;
        complete = true;
        break;
    }
    if (complete) estats.completed++;
    // Every live clause, learned ones too, is watched again; the clauses
    // retired meanwhile stay in the clause list until the next collection.
    connect_watches();
    if (!unsat && propagated < trail.size() && !propagate()) learn_empty_clause();
    if (complete && estats.bound < opts.elim_bound_max) {
        estats.bound = estats.bound < 0 ? 0 : (estats.bound == 0 ? 1 : 2 * estats.bound);
        if (estats.bound > opts.elim_bound_max) estats.bound = opts.elim_bound_max;
        if (elim_cand.size() < std::size_t(max_var) + 1) elim_cand.resize(std::size_t(max_var) + 1, 1);
        for (int v = 1; v <= max_var; v++)
            if (active(v) && !elim_cand[std::size_t(v)]) {
                elim_cand[std::size_t(v)] = 1;
                estats.marks++;
            }
        report('^');
    }
    if (update_limits) {
        estats.conflict_limit =
            stats.conflicts + std::int64_t(std::max(1.0, density() * double(opts.elim_interval * (estats.phases + 1))));
        estats.last_fixed = stats.fixed;
    }
}

// -------------------------------------------------------------- workspace

ElimWorkspace::ElimWorkspace(InternalState& s) : in(s), score_prod(s.opts.elim_prod), score_sum(s.opts.elim_sum) {}

ElimWorkspace::~ElimWorkspace() {
    for (cref r : backward) set_enqueued(in.cl(r), false);
    for (cref r : gates) set_gate(in.cl(r), false);
}

void ElimWorkspace::schedule_push(int v) {
    if (std::size_t(v) >= keys.size()) keys.resize(std::size_t(v) + 1, 0);
    keys[std::size_t(v)] = score(v);
    schedule_.push(v);
}

int ElimWorkspace::schedule_pop() { return schedule_.pop_top(); }

// Every count change is followed by its update, so the schedule is in order
// apart from v.
void ElimWorkspace::schedule_update(int v) {
    if (!schedule_.contains(v)) return;
    keys[std::size_t(v)] = score(v);
    schedule_.changed(v);
}

void ElimWorkspace::note_added_clause(cref r) {
    const Clause* c = in.cl(r);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        const int v = std::abs(l);
        if (!active(v)) continue;
        occs[vlit(l)].push_back(r);
        if (frozen(v)) continue;
        counts[vlit(l)]++;
        schedule_update(v);
    }
}

void ElimWorkspace::note_removed_literal(int lit) {
    const int v = std::abs(lit);
    if (!active(v) || frozen(v)) return;
    counts[vlit(lit)]--;
    if (in_schedule(v)) schedule_update(v);
    else schedule_push(v);
}

void ElimWorkspace::note_removed_clause(cref r, int except) {
    const Clause* c = in.cl(r);
    for (std::uint32_t k = 0; k < c->size; k++)
        if (c->lits()[k] != except) note_removed_literal(c->lits()[k]);
}

void ElimWorkspace::enqueue_backward(cref r) {
    if (!in.opts.elim_backward) return;
    Clause* c = in.cl(r);
    if (is_enqueued(c)) return;
    set_enqueued(c, true);
    backward.push_back(r);
}

void ElimWorkspace::assign_unit(int lit) { in.search_assign(lit, 0, k_no_reason); }

// ------------------------------------------------------------------ round

std::int64_t ElimWorkspace::elim_pass(bool& completed) {
    InternalState& s = in;
    elim_statistics& st = s.estats;
    s.start_simplifier(pm_elim, mode_bit::elim);
    st.rounds++;
    st.last_marks = st.marks;
    const std::size_t nv = std::size_t(s.max_var) + 1;
    if (s.elim_cand.size() < nv) s.elim_cand.resize(nv, 1);

    std::int64_t active_vars = 0;
    for (int v = 1; v <= s.max_var; v++) active_vars += active(v);
    std::int64_t limit = INT32_MAX;
    if (s.opts.elim_limited) {
        std::int64_t delta = (s.opts.elim_rel_eff / 1000) * s.stats.propagations;
        delta = std::clamp(delta, s.opts.elim_min_eff, std::max(s.opts.elim_min_eff, s.opts.elim_max_eff));
        delta = std::max(delta, 2 * active_vars);
        limit = st.resolutions + delta;
    }

    counts.assign(2 * nv, 0);
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        bool sat = false, has_false = false;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int v = s.vals[c->lits()[k]];
            sat |= v > 0;
            has_false |= v < 0;
        }
        if (sat) {
            s.mark_garbage(r);
            continue;
        }
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            const int v = std::abs(l);
            if (!active(v)) continue;
            if (has_false && !s.elim_cand[std::size_t(v)]) {
                s.elim_cand[std::size_t(v)] = 1;
                st.marks++;
            }
            counts[vlit(l)]++;
        }
    }
    occs.assign(2 * nv, {});
    schedule_.clear();
    for (int v = 1; v <= s.max_var; v++) {
        if (!active(v) || frozen(v) || !s.elim_cand[std::size_t(v)]) continue;
        s.elim_cand[std::size_t(v)] = 0;
        schedule_push(v);
    }
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (active(std::abs(l))) occs[vlit(l)].push_back(r);
        }
    }

    // Garbage is collected inside the round once it outweighs two thirds of
    // the irredundant literals (as the round found them) plus 2^20.
    const std::int64_t garbage_limit = (2 * s.stats.irredundant_literals) / 3 + (std::int64_t(1) << 20);
    while (!s.unsat && !s.terminated_asynchronously(1) && st.resolutions <= limit && !schedule_.empty()) {
        const int v = schedule_pop();
        s.elim_cand[std::size_t(v)] = 0;
        try_eliminate_variable(v);
        if (s.stats.garbage_literals <= garbage_limit) continue;
        drop_redundant_with_removed_vars();
        if (s.unsat) break;
        collect_garbage();
    }
    completed = schedule_.empty();
    st.last_subsume_phases = s.simp.stats.subsume_phases;
    schedule_.clear();
    if (!s.unsat && !s.terminated_asynchronously(1) && s.opts.instantiate) gather_instantiation_candidates();
    occs.clear();
    occs.shrink_to_fit();
    counts.clear();
    counts.shrink_to_fit();
    if (!s.unsat) drop_redundant_with_removed_vars();
    s.report('e');
    s.stop_simplifier(pm_elim, mode_bit::elim);
    if (!s.unsat && !s.terminated_asynchronously(1) && !instances.empty()) run_instantiation();
    return eliminated_here;
}

// Retires every learned clause with an eliminated or pure variable.
void ElimWorkspace::drop_redundant_with_removed_vars() {
    InternalState& s = in;
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage() || !c->redundant()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const std::uint8_t vs = s.status[std::size_t(std::abs(c->lits()[k]))];
            if (vs == k_status_eliminated || vs == k_status_pure) {
                s.mark_garbage(r);
                break;
            }
        }
    }
}

// A garbage collection inside the round, the occurrence lists kept in place:
// afterwards they hold, in their order, the new references of their live
// clauses and nothing else. Pre: level 0, no gate, no instantiation candidate.
void ElimWorkspace::collect_garbage() {
    InternalState& s = in;
    // The root sweep of the collection would retire satisfied irredundant
    // clauses behind the counts' back, and strip root-false literals under
    // new clause ids: both are done first, the satisfied irredundant clauses
    // leaving the counts; the collection then finds nothing to sweep.
    if (std::size_t(s.stats.fixed) != s.fixed_at_last_collect) {
        for (cref r : s.clauses) {
            Clause* c = s.cl(r);
            if (c->garbage() || c->redundant()) continue;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int l = c->lits()[k];
                if (s.vals[l] <= 0) continue;
                note_removed_clause(r, l);
                s.mark_garbage(r);
                break;
            }
        }
        s.mark_satisfied_clauses();
    }
    // Every live clause gets a dense index, kept for the moment in its `pos`
    // (the watches are off, nothing reads it), and the lists hold the indices
    // of their live clauses. Clause ids survive the copy and lead from the new
    // records back to the indices.
    std::vector<std::pair<std::int32_t, cref>> ids;  // (id, index)
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage()) continue;
        c->pos = cref(ids.size());
        ids.emplace_back(c->id, c->pos);
    }
    const auto to_indices = [&](auto& list) {
        std::size_t j = 0;
        for (cref r : list) {
            const Clause* c = s.cl(r);
            if (!c->garbage()) list[j++] = c->pos;
        }
        list.resize(j);
    };
    for (std::vector<cref>& o : occs) to_indices(o);
    to_indices(backward);
    s.estats.collections++;
    s.garbage_collection(true);  // watches are empty: flushed, not rebuilt
    std::sort(ids.begin(), ids.end());
    std::vector<cref> moved(ids.size(), k_no_reason);  // index -> new reference
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage()) continue;
        const auto it = std::lower_bound(ids.begin(), ids.end(), std::make_pair(c->id, cref(0)));
        if (it != ids.end() && it->first == c->id) moved[it->second] = r;
        c->pos = 2;
    }
    const auto to_references = [&](auto& list) {
        std::size_t j = 0;
        for (cref i : list)
            if (moved[i] != k_no_reason) list[j++] = moved[i];
        list.resize(j);
    };
    for (std::vector<cref>& o : occs) {
        to_references(o);
        o.shrink_to_fit();
    }
    to_references(backward);
}

// Tries to eliminate v. Pre: level 0, no gate marked. Post: v eliminated
// (its clauses on the extension stack, resolvents added) or unchanged.
void ElimWorkspace::try_eliminate_variable(int v) {
    InternalState& s = in;
    if (!active(v)) return;
    auto flush = [&](int lit) {
        auto& o = occs[vlit(lit)];
        o.erase(std::remove_if(o.begin(), o.end(), [&](cref r) { return s.cl(r)->garbage(); }), o.end());
        return o.size();
    };
    const std::size_t pos = flush(v), neg = flush(-v);
    const int pivot = pos <= neg ? v : -v;
    const std::size_t small = std::min(pos, neg), large = std::max(pos, neg);
    if (small && large > std::size_t(s.opts.elim_occur_limit)) return;
    auto by_size = [&](cref a, cref b) { return s.cl(a)->size < s.cl(b)->size; };
    std::stable_sort(occs[vlit(v)].begin(), occs[vlit(v)].end(), by_size);
    std::stable_sort(occs[vlit(-v)].begin(), occs[vlit(-v)].end(), by_size);
    if (pos && neg && s.opts.elim_substitut && !s.unsat && !s.vals[pivot]) {
        detect_equivalence_gate(pivot);
        detect_and_gate(pivot);
        detect_and_gate(-pivot);
        detect_ite_gate(pivot);
        detect_xor_gate(pivot);
    }
    if (!s.unsat && !s.vals[pivot] && resolvents_within_bound(pivot)) {
        const bool substitute = !gates.empty();
        add_all_resolvents(pivot);
        if (!s.unsat) remove_pivot_clauses(pivot);
        if (active(v)) {
            s.set_status(v, k_status_eliminated);
            s.estats.eliminated++;
            s.estats.eliminated_current++;
            s.estats.substituted += substitute;
            eliminated_here++;
        }
    }
    for (cref r : gates) set_gate(s.cl(r), false);
    gates.clear();
    if (s.opts.elim_backward) {
        profile_scope timing(pm_backward, s.profiles);
        while (!s.unsat && !backward.empty()) {
            const cref r = backward.front();
            backward.pop_front();
            set_enqueued(s.cl(r), false);
            backward_check_clause(r);
        }
    }
}

bool ElimWorkspace::resolvents_within_bound(int pivot) {
    InternalState& s = in;
    s.estats.tried++;
    const bool substitute = !gates.empty();
    const auto& P = occs[vlit(pivot)];
    const auto& N = occs[vlit(-pivot)];
    if (P.empty() || N.empty()) return s.estats.bound >= 0;
    const std::int64_t bound = std::int64_t(P.size() + N.size()) + s.estats.bound;
    std::int64_t resolvents = 0;
    for (std::size_t i = 0; i < occs[vlit(pivot)].size(); i++) {
        const cref c = occs[vlit(pivot)][i];
        if (s.cl(c)->garbage()) continue;
        for (std::size_t j = 0; j < occs[vlit(-pivot)].size(); j++) {
            const cref d = occs[vlit(-pivot)][j];
            if (s.cl(d)->garbage()) continue;
            if (substitute && is_gate(s.cl(c)) == is_gate(s.cl(d))) continue;
            s.estats.pairs++;
            if (resolve_pair(c, pivot, d, true)) {
                resolvents++;
                const std::size_t size = buf.size();
                buf.clear();
                if (size > std::size_t(s.opts.elim_clause_limit) || resolvents > bound) return false;
            } else if (s.unsat || s.vals[pivot]) {
                return false;
            }
        }
    }
    return true;
}

void ElimWorkspace::add_all_resolvents(int pivot) {
    InternalState& s = in;
    const bool substitute = !gates.empty();
    for (std::size_t i = 0; i < occs[vlit(pivot)].size() && !s.unsat; i++) {
        const cref c = occs[vlit(pivot)][i];
        if (s.cl(c)->garbage()) continue;
        for (std::size_t j = 0; j < occs[vlit(-pivot)].size() && !s.unsat; j++) {
            const cref d = occs[vlit(-pivot)][j];
            if (s.cl(d)->garbage()) continue;
            if (substitute && is_gate(s.cl(c)) == is_gate(s.cl(d))) continue;
            if (!resolve_pair(c, pivot, d, false)) continue;
            s.check_learned_against_solution(buf.data(), buf.size());
            const cref r = s.new_clause(buf, false, 0);
            buf.clear();
            Clause* rc = s.cl(r);
            rc->pad = 0;
            if (s.proof) s.emit(1, rc->id, rc->lits(), rc->size);
            s.estats.resolvents++;
            note_added_clause(r);
            enqueue_backward(r);
        }
    }
}

void ElimWorkspace::remove_pivot_clauses(int pivot) {
    InternalState& s = in;
    External* ext = s.external;
    for (int lit : {pivot, -pivot}) {
        auto& o = occs[vlit(lit)];
        for (std::size_t i = 0; i < o.size(); i++) {
            const cref r = o[i];
            Clause* c = s.cl(r);
            if (c->garbage()) continue;
            s.mark_garbage(r);
            if (ext && (gates.empty() || is_gate(c))) {
                ext->extension_stack.push_back(0);
                ext->push_witness_literal(lit);
                tmp.assign(c->lits(), c->lits() + c->size);
                ext->push_clause_on_extension_stack(tmp);
            }
            note_removed_clause(r, lit);
        }
        o.clear();
        o.shrink_to_fit();
    }
}

// --------------------------------------------------------- clause operations

bool ElimWorkspace::resolve_pair(cref c, int pivot, cref d, bool counting) {
    InternalState& st = in;
    st.estats.resolutions++;
    Clause* C = st.cl(c);
    Clause* D = st.cl(d);
    if (C->garbage() || D->garbage()) return false;
    cref s = c, t = d;
    int p = pivot;
    if (D->size < C->size) {
        s = d;
        t = c;
        p = -pivot;
    }
    Clause* S = st.cl(s);
    Clause* T = st.cl(t);
    buf.clear();
    std::size_t ks = 1, kt = 1;
    auto unmark_s = [&]() {
        for (std::uint32_t k = 0; k < S->size; k++) st.marks[std::size_t(std::abs(S->lits()[k]))] = 0;
    };
    for (std::uint32_t k = 0; k < S->size; k++) {
        const int l = S->lits()[k];
        if (l == p) continue;
        const int val = st.vals[l];
        if (val > 0) {
            unmark_s();
            buf.clear();
            note_removed_clause(s, l);
            st.mark_garbage(s);
            return false;
        }
        if (val < 0) continue;
        st.marks[std::size_t(std::abs(l))] = sign_of(l);
        buf.push_back(l);
        ks++;
    }
    int satisfied = 0;
    bool tautology = false;
    for (std::uint32_t k = 0; k < T->size; k++) {
        const int l = T->lits()[k];
        if (l == -p) continue;
        const int val = st.vals[l];
        if (val > 0) {
            satisfied = l;
            break;
        }
        if (val < 0) continue;
        kt++;
        const std::int8_t m = st.marks[std::size_t(std::abs(l))];
        if (m == -sign_of(l)) {
            tautology = true;
            break;
        }
        if (m == sign_of(l)) continue;
        buf.push_back(l);
    }
    unmark_s();
    if (satisfied) {
        buf.clear();
        note_removed_clause(t, satisfied);
        st.mark_garbage(t);
        return false;
    }
    if (tautology) {
        buf.clear();
        return false;
    }
    const std::size_t r = buf.size();
    // the resolvent's chain: s gives p, t clashes
    if (st.lrat_proof && (r < 2 || !counting)) st.chain_resolution(s, t);
    if (r == 0) {
        st.learn_empty_clause();
        return false;
    }
    if (r == 1) {
        const int u = buf[0];
        buf.clear();
        assign_unit(u);
        st.lrat_chain.clear();
        if (counting) elim_unit_propagate(u);
        return false;
    }
    if (ks > r && kt > r) {
        st.lrat_chain.clear();
        buf.clear();
        strengthen_by_pivot(s, p, t);
        st.estats.double_subsumed++;
        st.stats.subsumed++;
        note_removed_clause(t, -p);
        st.mark_garbage(t);
        return false;
    }
    if (ks > r) {
        st.lrat_chain.clear();
        buf.clear();
        strengthen_by_pivot(s, p, t);
        return false;
    }
    if (kt > r) {
        st.lrat_chain.clear();
        buf.clear();
        strengthen_by_pivot(t, -p, s);
        return false;
    }
    return true;
}

// Replaces clause r by a copy without `lit` and without its false literals;
// `by` holds -lit and otherwise only literals of r or false ones.
void ElimWorkspace::strengthen_by_pivot(cref r, int lit, cref by) {
    InternalState& s = in;
    s.estats.strengthened++;
    s.stats.strengthened++;
    if (s.lrat_proof) s.chain_resolution(by, r);  // by makes lit false, r clashes
    tmp.clear();
    {
        const Clause* c = s.cl(r);
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (l != lit && s.vals[l] >= 0) tmp.push_back(l);
        }
    }
    // The copy is derived while the original still stands, then the original goes.
    if (tmp.empty()) {
        s.learn_empty_clause();
    } else if (tmp.size() == 1) {
        if (s.vals[tmp[0]] == 0) assign_unit(tmp[0]);
        s.lrat_chain.clear();
    } else {
        s.check_learned_against_solution(tmp.data(), tmp.size());
        const cref n = s.new_clause(tmp, false, 0);
        Clause* nc = s.cl(n);
        nc->pad = 0;
        if (s.proof) s.emit(1, nc->id, nc->lits(), nc->size);
        note_added_clause(n);
    }
    note_removed_clause(r, lit);
    s.mark_garbage(r);
    if (tmp.size() == 1 && !s.unsat) elim_unit_propagate(tmp[0]);
}

// Propagates the true literal `root` over the occurrence lists.
void ElimWorkspace::elim_unit_propagate(int root) {
    InternalState& s = in;
    work.clear();
    work.push_back(root);
    for (std::size_t w = 0; w < work.size() && !s.unsat; w++) {
        const int l = work[w];
        auto& neg = occs[vlit(-l)];
        for (std::size_t i = 0; i < neg.size() && !s.unsat; i++) {
            const cref r = neg[i];
            const Clause* c = s.cl(r);
            if (c->garbage()) continue;
            int unassigned = 0, unit = 0, satisfied = 0;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int x = c->lits()[k];
                const int val = s.vals[x];
                if (val > 0) {
                    satisfied = x;
                    break;
                }
                if (val == 0) {
                    unassigned++;
                    unit = x;
                }
            }
            if (satisfied) {
                note_removed_clause(r, satisfied);
                s.mark_garbage(r);
            } else if (unassigned == 0) {
                if (s.lrat_proof) s.chain_root_conflict(r);
                s.learn_empty_clause();
            } else if (unassigned == 1) {
                if (s.lrat_proof) s.unit_reason = r;
                assign_unit(unit);
                s.unit_reason = k_no_reason;
                work.push_back(unit);
            }
        }
        if (s.unsat) break;
        auto& pos = occs[vlit(l)];
        for (std::size_t i = 0; i < pos.size(); i++) {
            const cref r = pos[i];
            if (s.cl(r)->garbage()) continue;
            note_removed_clause(r, l);
            s.mark_garbage(r);
        }
    }
}

// Removes the clauses that r subsumes and strengthens those that r
// self-subsumes, scanning the shortest occurrence list among r's literals.
void ElimWorkspace::backward_check_clause(cref r) {
    InternalState& s = in;
    const Clause* c = s.cl(r);
    if (c->garbage()) return;
    std::uint32_t k = 0;
    int best = 0;
    for (std::uint32_t i = 0; i < c->size; i++) {
        const int l = c->lits()[i];
        const int val = s.vals[l];
        if (val > 0) {
            for (std::uint32_t j = 0; j < i; j++) s.marks[std::size_t(std::abs(c->lits()[j]))] = 0;
            note_removed_clause(r, 0);
            s.mark_garbage(r);
            return;
        }
        if (val < 0) continue;
        s.marks[std::size_t(std::abs(l))] = sign_of(l);
        k++;
        if (!best || occs[vlit(l)].size() < occs[vlit(best)].size()) best = l;
    }
    auto unmark = [&]() {
        const Clause* cc = s.cl(r);
        for (std::uint32_t i = 0; i < cc->size; i++) s.marks[std::size_t(std::abs(cc->lits()[i]))] = 0;
    };
    if (!best || occs[vlit(best)].size() > std::size_t(s.opts.elim_occur_limit)) {
        unmark();
        return;
    }
    for (std::size_t i = 0; i < occs[vlit(best)].size() && !s.unsat; i++) {
        const cref dr = occs[vlit(best)][i];
        if (dr == r) continue;
        const Clause* d = s.cl(dr);
        if (d->garbage() || d->size < k) continue;
        std::uint32_t found = 0;
        int opposite = 0, satisfied = 0;
        bool two_opposite = false;
        for (std::uint32_t j = 0; j < d->size; j++) {
            const int l = d->lits()[j];
            const int val = s.vals[l];
            if (val > 0) {
                satisfied = l;
                break;
            }
            if (val < 0) continue;
            const std::int8_t m = s.marks[std::size_t(std::abs(l))];
            if (!m) continue;
            if (m != sign_of(l)) {
                if (opposite) {
                    two_opposite = true;
                    break;
                }
                opposite = l;
            }
            if (++found == k) break;
        }
        if (satisfied) {
            note_removed_clause(dr, satisfied);
            s.mark_garbage(dr);
            continue;
        }
        if (two_opposite) {
            k = UINT32_MAX;
            continue;
        }
        if (found != k) continue;
        if (!opposite) {
            note_removed_clause(dr, 0);
            s.mark_garbage(dr);
            s.stats.subsumed++;
            s.estats.backward_subsumed++;
            continue;
        }
        int remaining = 0, unit = 0;
        satisfied = 0;
        for (std::uint32_t j = 0; j < d->size; j++) {
            const int l = d->lits()[j];
            if (l == opposite) continue;
            const int val = s.vals[l];
            if (val > 0) {
                satisfied = l;
                break;
            }
            if (val == 0) {
                remaining++;
                unit = l;
            }
        }
        if (satisfied) {
            note_removed_clause(dr, satisfied);
            s.mark_garbage(dr);
            continue;
        }
        if (remaining <= 1) {
            // r makes opposite false: the unit u, or with no literal left
            // (r and d both reduced to units by units not yet propagated
            // over the lists) the empty clause; the chain lists the units of
            // d's false literals before those of r, then d and r
            if (s.lrat_proof) s.chain_resolution(dr, r);
            if (!remaining) {
                s.learn_empty_clause();
                break;
            }
            assign_unit(unit);
            s.lrat_chain.clear();
            elim_unit_propagate(unit);
            break;
        }
        auto& other = occs[vlit(opposite)];
        if (other.size() > std::size_t(s.opts.elim_occur_limit)) continue;
        // d loses `opposite` in place: its other literals keep their lists,
        // counts and marks; only the removed one is scheduled again
        if (s.lrat_proof) backward_strengthen_chain(r, dr);
        s.strengthen_by_literal(dr, opposite);
        s.lrat_chain.clear();
        const auto at = std::find(other.begin(), other.end(), dr);
        if (at != other.end()) other.erase(at);
        note_removed_literal(opposite);
        s.estats.backward_strengthened++;
        enqueue_backward(dr);
    }
    unmark();
}

// The chain of d without the literal whose negation c holds (c's other
// literals occur in d or are false): the root units of c's false literals
// that d lacks, then d (which becomes unit) and c (which clashes).
void ElimWorkspace::backward_strengthen_chain(cref c, cref d) {
    InternalState& s = in;
    s.lrat_chain.clear();
    const Clause* dc = s.cl(d);
    const Clause* cc = s.cl(c);
    s.chain_root_false_literals(dc, false);
    const bool ok = s.chain_root_false_literals(cc, true);
    s.clear_chain_marks();
    if (!ok) {
        s.lrat_chain.clear();  // the chain builder finds it
        return;
    }
    s.lrat_chain.push_back(unsigned(dc->id));
    s.lrat_chain.push_back(unsigned(cc->id));
}

}  // namespace cdst
