// Compaction of the variable range at the root: inactive variables
// (eliminated, substituted, fixed, never used) leave the internal tables,
// all fixed variables collapse onto one, and every table is renumbered.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

bool ksat_solver::compaction_due() const {
    if (!opt.compact_gc || level != 0 || inconsistent || vars == 0) return false;
    if (propagated < trail.size()) return false;
    const std::uint64_t inactive = vars - active;
    return inactive > 0 && inactive * 100 > static_cast<std::uint64_t>(opt.compact_lim) * vars;
}

// Root-false literals leave every clause and root-satisfied clauses go, so
// that no clause mentions a fixed variable; the watches are dropped. The
// binary clauses are returned (literal, literal, flags).
void ksat_solver::strip_root_literals(std::vector<saved_binary>& bins) {
    const std::uint64_t n = variables_literals();
    for (std::uint64_t l = 0; l < n; ++l) {
        watch_block& b = watches[l];
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const watch_unit& u = watch_store_.stack_data[b.begin + i];
            if (!u.binary()) {
                ++i;
                continue;
            }
            const std::uint32_t a = static_cast<std::uint32_t>(l), x = u.value;
            if (a > x) continue;
            if (values[a] != 0 || values[x] != 0)
                delete_binary(u.redundant(), a, x);
            else
                bins.push_back(saved_binary{a, x, static_cast<std::uint16_t>(u.flags & watch_unit::flag_mask)});
        }
        ksat_resize_vector(b, 0);
    }
    std::vector<std::uint32_t>& cl = clause_lits;
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (c->garbage()) continue;
        c->set_flag(clause::reason_bit, false);
        unaligned_u32* lits = c->lits();
        cl.clear();
        bool sat = false, gone = false;
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t x = lits[i];
            if (values[x] > 0) sat = true;
            if (values[x] == 0) cl.push_back(x);
            if (flags[x >> 1] & vflag::eliminated) gone = true;
        }
        if (sat || gone || (cl.size() < 2 && c->redundant())) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        if (cl.size() == c->size) continue;
        if (cl.size() < 2) {
            // A propagated formula has no such clause; keep it as it is.
            ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::strip_root_literals",
                   "clause with %zu open literals at the root", cl.size());
            continue;
        }
        if (checking_active()) checker_add_clause(cl.size(), reinterpret_cast<const unaligned_u32*>(cl.data()));
        if (proof_active()) proof_add_clause(cl.size(), reinterpret_cast<const unaligned_u32*>(cl.data()));
        if (cl.size() == 2) {
            stats.inc(c->redundant() ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
            stats.inc(stat_id::clauses_added);
            bins.push_back(saved_binary{cl[0], cl[1],
                                        static_cast<std::uint16_t>(watch_unit::binary_bit |
                                                                   (c->redundant() ? watch_unit::redundant_bit : 0))});
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        if (checking_active()) checker_remove_clause(c);
        if (proof_active()) proof_delete_clause(c->size, lits);
        const std::uint32_t old_size = c->size;
        for (std::size_t i = 0; i < cl.size(); ++i) lits[i] = cl[i];
        if (!c->shrunken()) {
            lits[old_size - 1] = 0xFFFFFFFFu;
            c->set_flag(clause::shrunken_bit, true);
        }
        c->size = static_cast<std::uint32_t>(cl.size());
        c->searched = 2;
    }
    cl.clear();
}

std::uint32_t ksat_solver::compute_compaction_map(std::vector<std::uint32_t>& map, std::uint32_t& fixed_lit) {
    stats.inc(stat_id::compacted);
    if (phase_messages())
        ksat_phase("compact", stat_id::compacted,
                   zk::ring_format("compacting garbage collection (%u inactive variables %.2f%%)", vars - active,
                                   percent(vars - active, vars))
                       .c_str());
    compacting = true;
    map.assign(vars, invalid_lit);
    // The new literal of each old variable's positive literal: its own new
    // index, or for later fixed variables the one fixed literal (negated
    // when false); none for eliminated and unused variables.
    std::vector<std::uint32_t> renamed(vars, invalid_lit);
    fixed_lit = invalid_lit;
    std::uint32_t n = 0;
    for (std::uint32_t v = 0; v < vars; ++v) {
        const std::uint8_t f = flags[v];
        if (f & vflag::eliminated) continue;
        if (f & vflag::fixed) {
            if (fixed_lit == invalid_lit) {
                const std::uint32_t h = 2 * n++;
                fixed_lit = values[2 * v] > 0 ? h : h + 1;
                map[v] = renamed[v] = h;
            } else {
                renamed[v] = values[2 * v] > 0 ? fixed_lit : (fixed_lit ^ 1u);
            }
        } else if (!(f & vflag::active)) {
            exports[v] = 0;
        } else {
            map[v] = renamed[v] = 2 * n++;
        }
    }
    // Every imported external variable follows its internal literal (also
    // those collapsed onto the fixed literal by an earlier compaction).
    for (std::size_t e = 1; e < internals.size(); ++e) {
        std::uint32_t& entry = internals[e];
        if (!(entry & 0x40000000u) || (entry & 0x80000000u)) continue;
        const std::uint32_t ilit = entry & 0x3FFFFFFFu;
        if ((ilit >> 1) >= vars) continue;
        const std::uint32_t h = renamed[ilit >> 1];
        if (h == invalid_lit)
            entry &= ~0x40000000u;
        else
            entry = (entry & 0xC0000000u) | ((h ^ (ilit & 1u)) & 0x3FFFFFFFu);
    }
    return n;
}

void ksat_solver::compact_variables(std::uint32_t n, const std::vector<std::uint32_t>& map) {
    const std::uint32_t old = vars;
    // Queue order of the kept variables.
    std::vector<std::uint32_t> order;
    for (std::int32_t v = queue.first; v >= 0; v = links[static_cast<std::uint32_t>(v)].next)
        if (map[static_cast<std::uint32_t>(v)] != invalid_lit) order.push_back(static_cast<std::uint32_t>(v));
    std::vector<std::uint32_t> heap_order;
    if (heap)
        for (std::uint32_t v : heap->heap)
            if (v < old && map[v] != invalid_lit) heap_order.push_back(v);
    // Per-variable tables, moving down in increasing order (new <= old).
    for (std::uint32_t v = 0; v < old; ++v) {
        if (map[v] == invalid_lit) continue;
        const std::uint32_t j = map[v] >> 1;
        if (j == v) continue;
        assigned[j] = assigned[v];
        flags[j] = flags[v];
        saved[j] = saved[v];
        target[j] = target[v];
        best[j] = best[v];
        values[2 * j] = values[2 * v];
        values[2 * j + 1] = values[2 * v + 1];
        exports[j] = exports[v];
    }
    for (std::uint32_t j = n; j < old; ++j) {
        values[2 * j] = values[2 * j + 1] = 0;
        flags[j] = 0;
    }
    // Queue rebuilt in the old order.
    queue = queue_t{};
    for (std::uint32_t j = 0; j < n; ++j) links[j] = links_t{};
    for (std::uint32_t v : order) enqueue_variable(map[v] >> 1);
    queue.search = queue.last;
    queue.search_stamp = queue.last >= 0 ? links[static_cast<std::uint32_t>(queue.last)].stamp : 0;
    // Score heap rebuilt with the old scores.
    if (heap) {
        auto h = std::make_shared<heap_t>();
        h->check_level = opt.check_level;
        h->enlarge(n);
        if (heap->has_scores) {
            for (std::uint32_t v = 0; v < old; ++v)
                if (map[v] != invalid_lit) {
                    h->scores[map[v] >> 1] = heap->score(v);
                }
            h->has_scores = true;
        }
        for (std::uint32_t v : heap_order) h->push(map[v] >> 1);
        heap = h;
    }
    {
        std::vector<std::uint32_t> s;
        for (std::uint32_t v : sweep_schedule)
            if (v < old && map[v] != invalid_lit && (flags[map[v] >> 1] & vflag::active)) s.push_back(map[v] >> 1);
        sweep_schedule.swap(s);
    }
    target_assigned = best_assigned = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        if (!(flags[j] & vflag::active)) continue;
        if (target[j] != 0) ++target_assigned;
        if (best[j] != 0) ++best_assigned;
    }
    vars = n;
    exports.resize(n);
    unassigned = 0;
    for (std::uint32_t j = 0; j < n; ++j)
        if (values[2 * j] == 0) ++unassigned;
    shrink_variable_tables();
    if (heap) heap->resize_scores(n);
    compacting = false;
}

void ksat_solver::ksat_compact() {
    if (!compaction_due()) return;
    compact_clauses_and_variables();
}

// The compacting collection: root literals leave the clauses, garbage goes,
// the variables are renumbered densely and all watches are rebuilt.
void ksat_solver::compact_clauses_and_variables() {
    if (!trail.empty()) {
        trail.clear();
        propagated = 0;
        new_units = 0;
    }
    std::vector<saved_binary> bins;
    strip_root_literals(bins);
    collect_garbage_dense();
    std::vector<std::uint32_t> map;
    std::uint32_t fixed_lit = invalid_lit;
    const std::uint32_t n = compute_compaction_map(map, fixed_lit);
    auto tr = [&](std::uint32_t lit) { return map[lit >> 1] ^ (lit & 1u); };
    if (n != vars) {
        for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
            unaligned_u32* lits = c->lits();
            for (std::uint32_t i = 0; i < c->size; ++i) lits[i] = tr(lits[i]);
        }
        for (saved_binary& b : bins) {
            b.a = tr(b.a);
            b.b = tr(b.b);
        }
        for (std::uint32_t& l : trail) l = tr(l);
        compact_variables(n, map);
    } else {
        compacting = false;
    }
    for (const saved_binary& b : bins) {
        watch_unit u;
        u.flags = b.flags;
        u.value = b.b;
        ksat_push_vectors(watches[b.a], u);
        u.value = b.a;
        ksat_push_vectors(watches[b.b], u);
    }
    watch_all_large_clauses();
    binaries_first = true;
    if (debug && opt.check_vectors) ksat_check_vectors();
}

}  // namespace kis
