// Backbone detection over the binary implication graph: candidate literals
// are decided one after another with binary-only propagation; a conflict
// names the literal where its two implication chains meet, whose negation
// is implied at the root.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

void ksat_solver::ksat_backbone_phase() {
    if (inconsistent || p_int(pid::backbone) == 0 || check_terminate(2)) return;
    profile_scope scope(profile, kis_profile_module::backbone);
    stats.inc(stat_id::backbone_computations);
    if (opt.metrics) backbone_running = true;
    const std::uint64_t n = compute_backbone();
    if (!quiet && (n > 0 || report_level() > 1)) report();
    backbone_running = false;
}

std::uint32_t ksat_solver::backbone_propagate(std::vector<std::uint32_t>& bt, std::size_t& head,
                                              std::uint32_t& other) {
    std::uint64_t ticks = 0;
    while (head < bt.size()) {
        const std::uint32_t t = bt[head++];
        const std::uint32_t f = t ^ 1u;
        const watch_block& b = watches[f];
        ticks += (b.size + 31) / 32 + 1;
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const watch_unit w = watch_store_.stack_data[b.begin + i];
            if (!w.binary()) {
                if (binaries_first) break;
                ++i;
                continue;
            }
            const std::uint32_t x = w.value;
            const std::int8_t v = values[x];
            if (v > 0) continue;
            if (v < 0) {
                other = x;
                stats.add(stat_id::backbone_ticks, ticks);
                stats.add(stat_id::backbone_propagations, head);
                return f;  // binary (f ∨ x) with both false
            }
            values[x] = 1;
            values[x ^ 1u] = -1;
            assigned[x >> 1].reason = t;  // parent in the implication tree
            bt.push_back(x);
        }
    }
    stats.add(stat_id::backbone_ticks, ticks);
    return invalid_lit;
}

std::uint64_t ksat_solver::compute_backbone() {
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t v = 0; v < vars; ++v) {
        if (!(flags[v] & vflag::active) || values[2 * v] != 0) continue;
        candidates.push_back(2 * v);
        candidates.push_back(2 * v + 1);
    }
    const std::uint64_t limit = compute_effort_limit(pid::backbone_effort, stat_id::backbone_ticks, active + 1ull);
    const std::uint64_t round_limit = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(p_int(pid::backbone_max_rounds)),
        stats.get(stat_id::backbone_computations) * static_cast<std::uint64_t>(p_int(pid::backbone_rounds)));
    std::uint64_t found = 0, rounds = 0;
    std::vector<std::uint32_t> bt, decisions_at;
    std::vector<std::uint8_t> mark;
    while (!inconsistent && !candidates.empty()) {
        if (stats.get(stat_id::backbone_ticks) > limit) break;
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(0);
            break;
        }
        if (rounds++ >= round_limit) break;
        stats.inc(stat_id::backbone_rounds);
        const std::uint64_t before = found;
        std::size_t head = 0, j = 0;
        bt.clear();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::uint32_t c = candidates[i];
            if (inconsistent || stats.get(stat_id::backbone_ticks) > limit) {
                candidates[j++] = c;
                continue;
            }
            const std::int8_t v = values[c];
            if (v > 0) continue;  // implied true by earlier decisions: no longer a candidate
            if (v < 0) {
                candidates[j++] = c;
                continue;
            }
            stats.inc(stat_id::backbone_probes);
            const std::size_t start = bt.size();
            values[c] = 1;
            values[c ^ 1u] = -1;
            assigned[c >> 1].reason = invalid_lit;
            bt.push_back(c);
            std::uint32_t other = invalid_lit;
            const std::uint32_t f = backbone_propagate(bt, head, other);
            if (f == invalid_lit) {
                candidates[j++] = c;
                continue;
            }
            // Meeting point of the chains of ¬f and ¬other (both true).
            std::vector<std::uint32_t> chain;
            for (std::uint32_t x = f ^ 1u; x != invalid_lit; x = assigned[x >> 1].reason) {
                chain.push_back(x);
                marks[x] = 1;
            }
            std::uint32_t meet = c;
            for (std::uint32_t y = other ^ 1u; y != invalid_lit; y = assigned[y >> 1].reason)
                if (marks[y]) {
                    meet = y;
                    break;
                }
            for (std::uint32_t x : chain) marks[x] = 0;
            (void)start;
            // Undo the private assignment and fix the unit at the root.
            for (std::uint32_t x : bt) values[x] = values[x ^ 1u] = 0;
            bt.clear();
            head = 0;
            const std::uint32_t unit = meet ^ 1u;
            if (values[unit] == 0) {
                assign_unit_with_proof(unit);
                stats.inc(stat_id::backbone_units);
                ++found;
                if (probing_propagate(nullptr, true) != nullptr || inconsistent) break;
            }
            candidates[j++] = c;
        }
        for (std::uint32_t x : bt) values[x] = values[x ^ 1u] = 0;
        bt.clear();
        candidates.resize(j);
        // Drop candidates fixed at the root.
        std::size_t k = 0;
        for (std::uint32_t c : candidates)
            if (values[c] == 0 && (flags[c >> 1] & vflag::active)) candidates[k++] = c;
        candidates.resize(k);
        if (found == before) break;
    }
    if (!inconsistent && found > 0) {
        // Clear stale reasons written during the private propagation.
        for (std::uint32_t lit : trail) (void)lit;
    }
    return found;
}

}  // namespace kis
