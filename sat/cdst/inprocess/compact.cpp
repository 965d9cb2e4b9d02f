// Variable compaction: renumbers the internal variables densely so that
// eliminated, substituted, pure and unused variables lose their slots.
// Active and root-fixed variables keep a slot, in their old order; every
// per-variable and per-literal table, the clauses, the trail, the queue, the
// score heap and the external-to-internal map are rewritten. External
// variables whose internal variable is dropped map to 0 and get a fresh
// internal variable when used again; their model values come from the
// extension stack.
#include <algorithm>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {

// Moves entry i of a per-variable table to table[i] and cuts it to `slots`.
template <class T>
void move_vars(std::vector<T>& t, const std::vector<int>& map, std::size_t slots, const T& fill) {
    const std::size_t n = std::min(t.size(), map.size());
    for (std::size_t i = 1; i < n; i++)
        if (map[i]) t[std::size_t(map[i])] = t[i];
    t.resize(slots, fill);
    t.shrink_to_fit();
}

// Moves the entries of both literals of variable i to those of table[i].
template <class T>
void move_lits(std::vector<T>& t, const std::vector<int>& map, std::size_t slots, const T& fill) {
    const std::size_t n = std::min(t.size() / 2, map.size());
    for (std::size_t i = 1; i < n; i++)
        if (map[i]) {
            t[2 * std::size_t(map[i])] = t[2 * i];
            t[2 * std::size_t(map[i]) + 1] = t[2 * i + 1];
        }
    t.resize(2 * slots, fill);
    t.shrink_to_fit();
}

}  // namespace

// Unused and removed variables.
std::int64_t InternalState::inactive_variables() const { return std::int64_t(max_var) - active_count - fixed_count; }

bool InternalState::should_compact() {
    if (level() != 0 || !opts.compact_use || stats.conflicts < estats.compact_limit) return false;
    // root-fixed variables count as inactive: compaction keeps only one of them
    const std::int64_t inactive = std::int64_t(max_var) - active_count;
    // The per-mille factor is divided first: every value below 1000 makes the last test pass.
    return inactive != 0 && inactive >= opts.compact_min && inactive >= (opts.compact_limit / 1000) * max_var;
}

// Pre: level 0, not unsatisfiable. Post: max_var = kept variables (the active
// ones and one representative of the root-fixed ones). After the full
// collection no live clause holds a removed variable or a root-fixed literal.
void InternalState::compact_variables() {
    if (unsat || level() != 0) return;
    profile_scope timing(pm_compact, profiles);
    if (propagated < trail.size() && !propagate()) {
        learn_empty_clause();
        return;
    }
    estats.compactions++;
    // The collection strips every root-satisfied clause and root-false
    // literal, also those of clauses added since the last new unit: the
    // proof names clauses by their literals, so no clause may come out of the
    // renumbering holding the representative in place of another fixed literal.
    fixed_at_last_collect = std::size_t(-1);
    garbage_collection();

    // All root-fixed variables become one representative, the first of them.
    std::vector<int> map(std::size_t(max_var) + 1, 0);
    int new_max = 0, first_fixed = 0;
    for (int v = 1; v <= max_var; v++) {
        if (active(v)) {
            map[std::size_t(v)] = ++new_max;
        } else if (status[std::size_t(v)] == var_status::fixed && !first_fixed) {
            first_fixed = v;
            map[std::size_t(v)] = ++new_max;
        }
    }
    const int map_first_fixed = first_fixed ? map[std::size_t(first_fixed)] : 0;
    const std::int8_t first_fixed_value = first_fixed ? vals[first_fixed] : 0;
    const int representative = first_fixed;  // the one fixed variable left, 0 if none
    // dropped variables map to 0 (table based: clauses, trail, probes)
    auto map_lit = [&](int l) {
        const int m = map[std::size_t(std::abs(l))];
        return l < 0 ? -m : m;
    };
    // every fixed literal becomes the representative literal of the same value
    auto map_literal = [&](int l) {
        if (const int m = map_lit(l)) return m;
        if (first_fixed && status[std::size_t(std::abs(l))] == 2 && vtab[std::abs(l)].level == 0 && vals[l])
            return vals[l] == first_fixed_value ? map_first_fixed : -map_first_fixed;
        return 0;
    };
    const std::size_t slots = std::size_t(new_max) + 1;
    // the variables of the score heap, best first, in the new numbering
    std::vector<int> heap_order;
    while (!heap.empty()) {
        const int v = heap.pop_top();
        if (map[std::size_t(v)] && v != first_fixed) heap_order.push_back(map[std::size_t(v)]);
    }

    // The unit clauses of the merged fixed variables leave the proof: from
    // now on their variables are named by the representative, and no table
    // holds their ids for the final clauses of the proof any more.
    if (proof && representative)
        for (int v = 1; v <= max_var; v++) {
            if (map[std::size_t(v)] || status[std::size_t(v)] != 2) continue;
            for (int lit : {v, -v})
                if (const std::int32_t id = unit_ids[vlit(lit)]) emit(2, id, &lit, 1);
        }

    if (!assumptions.empty()) reset_assumptions();
    // the frozen counts of all fixed variables add into the representative's
    // (old numbering: the representative is the first fixed variable)
    if (representative)
        for (int v = 1; v <= max_var; v++) {
            if (v == representative || status[std::size_t(v)] != var_status::fixed) continue;
            std::uint32_t& to = frozen_counts[std::size_t(representative)];
            std::uint32_t& from = frozen_counts[std::size_t(v)];
            to = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(to) + from, k_frozen_for_good));
            from = 0;
        }
    // external map (signed: a fixed variable maps to the representative literal)
    if (external)
        for (std::size_t e = 1; e < external->e2i.size(); e++) {
            const int iv = external->e2i[e];
            external->e2i[e] = iv && std::abs(iv) <= max_var ? map_literal(iv) : 0;
        }
    for (cref r : clauses) {
        Clause* c = cl(r);
        for (std::uint32_t k = 0; k < c->size; k++) c->lits()[k] = map_literal(c->lits()[k]);
    }
    {
        std::size_t j = 0;
        for (int l : trail)
            if (const int m = map_lit(l)) trail[j++] = m;
        trail.resize(j);
    }
    // probes still to try: kept variables only, in their order
    {
        std::vector<int>& cands = simp.probe_candidates;
        std::size_t j = 0;
        for (int l : cands)
            if (const int m = map_lit(l)) cands[j++] = m;
        cands.resize(j);
        cands.shrink_to_fit();
    }

    // queue: kept variables in queue order, without the representative
    {
        int prev = 0, first = 0;
        for (int v = queue_first; v; v = qnext[std::size_t(v)]) {
            const int m = map[std::size_t(v)];
            if (!m || v == representative) continue;
            if (prev) qnext[std::size_t(prev)] = v;
            else first = v;
            qprev[std::size_t(v)] = prev;
            prev = v;
        }
        if (prev) qnext[std::size_t(prev)] = 0;
        // links still hold old indices: translate them after the move below
        queue_first = first ? map[std::size_t(first)] : 0;
        queue_last = prev ? map[std::size_t(prev)] : 0;
        for (int v = 1; v <= max_var; v++) {
            if (!map[std::size_t(v)]) continue;
            qprev[std::size_t(v)] = qprev[std::size_t(v)] ? map[std::size_t(qprev[std::size_t(v)])] : 0;
            qnext[std::size_t(v)] = qnext[std::size_t(v)] ? map[std::size_t(qnext[std::size_t(v)])] : 0;
        }
        if (representative) qprev[std::size_t(representative)] = qnext[std::size_t(representative)] = 0;
        queue_unassigned = queue_last;
        queue_stamp = queue_last ? stamps[std::size_t(prev)] : 0;
    }

    // values (centred table)
    {
        std::vector<std::int8_t> nv(2 * slots, 0);
        std::int8_t* centre = nv.data() + slots;
        for (int v = 1; v <= max_var; v++) {
            const int m = map[std::size_t(v)];
            if (!m) continue;
            centre[m] = vals[v];
            centre[-m] = vals[-v];
        }
        vals_mem.swap(nv);
        vals = vals_mem.data() + slots;
    }
    move_vars(vtab, map, slots, Var{0, 0, k_no_reason});
    move_vars(saved_phases, map, slots, std::int8_t(opts.phase_use ? 1 : -1));
    move_vars(target_phases, map, slots, std::int8_t(0));
    move_vars(best_phases, map, slots, std::int8_t(0));
    move_vars(forced_phases, map, slots, std::int8_t(0));
    move_vars(minimum_phases, map, slots, std::int8_t(0));
    move_vars(previous_phases, map, slots, std::int8_t(0));
    move_vars(flags, map, slots, std::uint8_t(0));
    move_vars(status, map, slots, std::uint8_t(0));
    active_count = fixed_count = 0;
    for (std::size_t v = 1; v < slots; v++) {
        active_count += status[v] == var_status::active;
        fixed_count += status[v] == var_status::fixed;
    }
    move_vars(amarks, map, slots, std::uint8_t(0));
    move_vars(frozen_counts, map, slots, std::uint32_t(0));
    // the assumptions again, from the literal layer's in the new numbering
    if (external)
        for (int e : external->assumptions) {
            const std::size_t ev = std::size_t(std::abs(e));
            const int i = ev < external->e2i.size() ? external->e2i[ev] : 0;
            const int t = e < 0 ? -i : i;
            if (!t) continue;
            std::uint8_t& m = amarks[std::size_t(std::abs(t))];
            if (m & assume_mark::assumed_bit(t)) continue;
            m |= assume_mark::assumed_bit(t);
            assumptions.push_back(t);
            freeze(std::abs(t));
        }
    move_vars(marks, map, slots, std::int8_t(0));
    move_vars(subsume_cand, map, slots, std::uint8_t(1));
    move_vars(ternary_cand, map, slots, std::uint8_t(1));
    move_vars(scores, map, slots, 0.0);
    move_vars(qprev, map, slots, 0);
    move_vars(qnext, map, slots, 0);
    move_vars(stamps, map, slots, std::int64_t(0));
    if (!elim_cand.empty()) move_vars(elim_cand, map, slots, std::uint8_t(1));
    if (!simp.probe_parents.empty()) {
        for (int& p : simp.probe_parents) p = p ? map_lit(p) : 0;
        move_vars(simp.probe_parents, map, slots, 0);
    }
    if (!simp.probe_stamps.empty()) move_lits(simp.probe_stamps, map, slots, std::int64_t(-1));
    {
        std::vector<int> ni(slots, 0);
        for (int v = 1; v <= max_var; v++)
            if (map[std::size_t(v)]) ni[std::size_t(map[std::size_t(v)])] = i2e[std::size_t(v)];
        i2e.swap(ni);
    }
    move_lits(unit_ids, map, slots, std::int32_t(0));
    if (!estats.block_cand.empty()) move_lits(estats.block_cand, map, slots, std::uint8_t(1));
    level_stamps.resize(slots + 1, 0);
    for (std::size_t i = 0; i < trail.size(); i++) vtab[std::size_t(std::abs(trail[i]))].trail = std::int32_t(i);

    max_var = new_max;
    vsize = slots;
    watches.assign(2 * slots, {});
    watches.shrink_to_fit();
    connect_watches();
    // the score heap again, in the order it gave its variables
    heap.clear();
    for (int v : heap_order)
        if (v != map_first_fixed) heap.push(v);
    propagated = trail.size();
    // the target and best trail sizes restart from the phases the kept
    // variables carry
    target_trail_size = best_trail_size = 0;
    for (std::size_t v = 1; v < slots; v++) {
        target_trail_size += target_phases[v] != 0;
        best_trail_size += best_phases[v] != 0;
    }
    conflict_free_trail = 0;
    averages.current.trail_slow.set_window(opts.ema_trail_slow);
    averages.current.trail_fast.set_window(opts.ema_trail_fast);
    estats.compact_limit = stats.conflicts + (estats.compactions + 1) * opts.compact_int;
    estats.eliminated_current = 0;
    estats.pure_current = 0;
    simp.stats.substituted_current = 0;
}

}  // namespace cdst
