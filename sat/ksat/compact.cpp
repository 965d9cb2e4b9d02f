// Compaction of the variable range inside a garbage collection: inactive
// variables (eliminated, substituted, fixed, never used) leave the internal
// tables, all fixed variables collapse onto one, and every table is
// renumbered. The collection sweeps clauses and watches with the new
// literals between computing the map and renumbering the tables.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

std::uint32_t ksat_solver::compute_compaction_map(std::vector<std::uint32_t>& map, std::uint32_t& fixed_lit) {
    stats.inc(stat_id::compacted);
    if (phase_messages())
        ksat_phase("compact", stat_id::compacted,
                   zk::ring_format("compacting garbage collection (%u inactive variables %.2f%%)", vars - active,
                                   percent(vars - active, vars))
                       .c_str());
    compacting = true;
    // The new literal of each old variable's positive literal: its own new
    // index, or for later fixed variables the one fixed literal (negated
    // when false); none for eliminated and unused variables.
    map.assign(vars, invalid_lit);
    fixed_lit = invalid_lit;
    std::uint32_t n = 0;
    for (std::uint32_t v = 0; v < vars; ++v) {
        const std::uint8_t f = flags[v];
        if (f & vflag::eliminated) continue;
        if (f & vflag::fixed) {
            if (fixed_lit == invalid_lit) {
                const std::uint32_t h = 2 * n++;
                fixed_lit = values[2 * v] > 0 ? h : h + 1;
                map[v] = h;
            } else {
                map[v] = values[2 * v] > 0 ? fixed_lit : (fixed_lit ^ 1u);
            }
        } else if (f & vflag::active) {
            map[v] = 2 * n++;
        }
    }
    // Every imported external variable follows its internal literal (also
    // those collapsed onto the fixed literal by an earlier compaction).
    for (std::size_t e = 1; e < internals.size(); ++e) {
        std::uint32_t& entry = internals[e];
        if (!(entry & 0x40000000u) || (entry & 0x80000000u)) continue;
        const std::uint32_t ilit = entry & 0x3FFFFFFFu;
        if ((ilit >> 1) >= vars) continue;
        const std::uint32_t h = map[ilit >> 1];
        if (h == invalid_lit)
            entry &= ~0x40000000u;
        else
            entry = (entry & 0xC0000000u) | ((h ^ (ilit & 1u)) & 0x3FFFFFFFu);
    }
    return n;
}

void ksat_solver::compact_variables(std::uint32_t n, const std::vector<std::uint32_t>& map) {
    const std::uint32_t old = vars;
    if (n == old) {
        compacting = false;
        return;
    }
    auto renamed = [&map](std::uint32_t lit) { return renamed_literal(map, lit); };
    // The variables that own a new index: the active ones and the first
    // fixed one get consecutive indices in increasing order; later fixed
    // variables only share the fixed literal.
    std::vector<std::uint32_t> index(old, invalid_lit);
    {
        std::uint32_t next = 0;
        for (std::uint32_t v = 0; v < old; ++v)
            if (map[v] != invalid_lit && (map[v] >> 1) == next) index[v] = next++;
    }
    for (std::uint32_t v = 0; v < old; ++v)
        if (index[v] == invalid_lit && !(flags[v] & vflag::active)) exports[v] = 0;

    // Trail: literals without an index of their own (collapsed fixed
    // variables) leave the root part; level heights follow.
    std::vector<std::uint32_t> kept_before(trail.size() + 1, 0);
    {
        std::size_t w = 0;
        for (std::size_t i = 0; i < trail.size(); ++i) {
            kept_before[i] = static_cast<std::uint32_t>(w);
            const std::uint32_t lit = trail[i];
            if (index[lit >> 1] == invalid_lit) continue;
            trail[w++] = renamed(lit);
        }
        kept_before[trail.size()] = static_cast<std::uint32_t>(w);
        const std::size_t old_size = trail.size();
        propagated = kept_before[std::min<std::uint64_t>(propagated, old_size)];
        for (frame_t& fr : frames) fr.trail = kept_before[std::min<std::size_t>(fr.trail, old_size)];
        trail.resize(w);
    }
    // Binary reasons of assigned variables (records of unassigned ones are
    // stale and may name literals of an earlier numbering).
    for (std::uint32_t v = 0; v < old; ++v) {
        if (index[v] == invalid_lit || values[2 * v] == 0) continue;
        assigned_t& a = assigned[v];
        if (a.binary() && a.reason < 2 * old) a.reason = renamed(a.reason);
    }

    // Queue order and heap order of the kept variables, in old numbering.
    std::vector<std::uint32_t> order;
    std::int32_t search_new = -1;
    for (std::int32_t v = queue.first; v >= 0; v = links[static_cast<std::uint32_t>(v)].next) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        if (index[u] != invalid_lit) order.push_back(u);
        // A dropped search variable leaves the search at the kept one before it.
        if (v == queue.search) search_new = order.empty() ? -1 : static_cast<std::int32_t>(order.size() - 1);
    }
    std::vector<std::uint32_t> heap_order;
    if (heap)
        for (std::uint32_t v : heap->heap)
            if (v < old && index[v] != invalid_lit) heap_order.push_back(v);

    // Per-variable tables move down (new index <= old index).
    for (std::uint32_t v = 0; v < old; ++v) {
        const std::uint32_t j = index[v];
        if (j == invalid_lit || j == v) continue;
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
        assigned[j] = assigned_t{};
        ksat_resize_vector(watches[2 * j], 0);
        ksat_resize_vector(watches[2 * j + 1], 0);
    }
    for (std::size_t i = 0; i < trail.size(); ++i) assigned[trail[i] >> 1].trail = static_cast<std::uint32_t>(i);

    // Queue links in the old order with fresh stamps.
    queue = queue_t{};
    for (std::uint32_t j = 0; j < n; ++j) links[j] = links_t{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int32_t j = static_cast<std::int32_t>(index[order[i]]);
        links_t& l = links[static_cast<std::uint32_t>(j)];
        l.prev = queue.last;
        l.next = -1;
        l.stamp = ++queue.stamp;
        if (queue.last >= 0)
            links[static_cast<std::uint32_t>(queue.last)].next = j;
        else
            queue.first = j;
        queue.last = j;
        if (static_cast<std::int32_t>(i) == search_new) {
            queue.search = j;
            queue.search_stamp = l.stamp;
        }
    }
    if (queue.search < 0 && queue.last >= 0) {
        queue.search = queue.last;
        queue.search_stamp = links[static_cast<std::uint32_t>(queue.last)].stamp;
    }

    {
        std::vector<std::uint32_t> s;
        for (std::uint32_t v : sweep_schedule)
            if (v < old && index[v] != invalid_lit) s.push_back(index[v]);
        sweep_schedule.swap(s);
    }

    // Score heap rebuilt with the old scores, pushed in the old heap order.
    if (heap) {
        auto h = std::make_shared<heap_t>();
        h->check_level = opt.check_level;
        h->enlarge(n);
        if (heap->has_scores) {
            for (std::uint32_t v = 0; v < old; ++v)
                if (index[v] != invalid_lit) h->scores[index[v]] = heap->score(v);
            h->has_scores = true;
        }
        for (std::uint32_t v : heap_order) h->push(index[v]);
        heap = h;
    }

    for (std::size_t l = 1; l < frames.size(); ++l) {
        frame_t& fr = frames[l];
        if (fr.decision < 0) continue;
        const std::uint32_t d = renamed(static_cast<std::uint32_t>(fr.decision));
        fr.decision = d == invalid_lit ? -1 : static_cast<std::int32_t>(d);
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
    compacting = false;
    shrink_variable_tables();
    if (heap) heap->resize_scores(n);
}

}  // namespace kis
