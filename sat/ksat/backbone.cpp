// Backbone detection over the binary implication graph: candidate literals
// are decided one after another, each on a new decision level, with
// binary-only propagation in the solver's own assignment; a conflict names
// the literal where its two implication chains meet, whose negation is
// implied at the root.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
constexpr category_type kCat = category_type::ksat;
// Maps a literal to its candidate flag. Literals are coded as 2 * variable + sign, so 6 is
// variable 3 positive and selects backbone0, while 7 selects backbone1.
constexpr std::uint8_t candidate_mark(std::uint32_t lit) {
    return (lit & 1u) ? vflag::backbone1 : vflag::backbone0;
}
}  // namespace

void ksat_solver::ksat_backbone_phase() {
    if (inconsistent || p_int(pid::backbone) == 0 || check_terminate(2)) return;
    profile_scope scope(profile, kis_profile_module::backbone);
    // Counted before the computation because compute_backbone multiplies this counter by the
    // backbone_rounds option; the first phase thus has a factor of at least 1.
    stats.inc(stat_id::backbone_computations);
    if (opt.metrics) backbone_running = true;
    const std::uint64_t n = compute_backbone();
    if (!quiet && (n > 0 || report_level() > 1)) report();
    if (opt.metrics) backbone_running = false;
}

// The caller must pass an unassigned literal, as nothing is checked here. For an implied literal
// the reason is the trail literal that forced it, not a clause, which lets backbone_analyze follow
// a chain from literal to literal.
void ksat_solver::backbone_assign_literal(std::uint32_t lit, bool redundant, std::uint32_t reason) {
    values[lit] = 1;
    values[lit ^ 1u] = -1;
    assigned_t& a = assigned[lit >> 1];
    a.level = level;
    a.reason = reason;
    // Only the redundant bit changes; other bits of the record, such as the analyzed mark, keep
    // their state.
    a.bits = static_cast<std::uint16_t>(redundant ? (a.bits | assigned_t::redundant_bit)
                                                  : (a.bits & ~assigned_t::redundant_bit));
    trail.push_back(lit);
}

// Takes back the trail entries from index size upward. The assigned records keep their old level
// and reason, so they mean something only while the literal has a value. Setting propagated to
// size treats everything below it as already propagated.
void ksat_solver::backbone_undo(std::uint64_t size, std::uint32_t lvl) {
    for (std::uint64_t i = size; i < trail.size(); ++i) {
        const std::uint32_t lit = trail[i];
        values[lit] = 0;
        values[lit ^ 1u] = 0;
    }
    trail.resize(size);
    propagated = size;
    level = lvl;
}

// Visits the watches of the negation of lit, which has just become false. Returns null when no
// conflict arises, a clause of size 2 on a conflict, and a clause of size 0 for an invalid
// literal; callers must test the size before analyzing.
clause* ksat_solver::backbone_propagate_literal(bool first, std::uint32_t lit) {
    clause* c = conflict_clause();
    const std::uint64_t nlits = variables_literals();
    if (lit >= nlits) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::backbone_propagate_literal",
               "Invalid literal <%d>, literal count = <%d>", static_cast<int>(lit), static_cast<int>(nlits));
        c->set_flag(clause::redundant_bit, false);
        c->size = 0;
        return c;
    }
    const std::uint32_t not_lit = lit ^ 1u;
    const watch_block& b = watches[not_lit];
    const std::uint64_t end = b.begin + b.size;
    std::uint64_t i = b.begin;
    clause* res = nullptr;
    while (i < end) {
        const watch_unit w = watch_store_.stack_data[i];
        if (!w.binary()) {
            // With binary watches stored first, the first large watch ends the useful part of the
            // block. Otherwise the large watch is stepped over, and it takes two units where a
            // binary one takes one.
            if (first) {
                if (debug)
                    for (std::uint64_t k = i; k < end; ++k) (void)watch_store_.get(k);
                break;
            }
            i += 2;
            continue;
        }
        ++i;
        const std::uint32_t o = w.value;
        const std::int8_t v = values[o];
        if (v > 0) continue;
        // Both literals of the binary clause are false. Assignments made earlier in this loop stay
        // on the trail, since the analysis needs them and the caller undoes them afterwards.
        if (v < 0) {
            c->set_flag(clause::redundant_bit, w.redundant());
            c->size = 2;
            c->lits()[0] = not_lit;
            c->lits()[1] = o;
            res = c;
            break;
        }
        backbone_assign_literal(o, w.redundant(), lit);
    }
    // The cost is one tick plus one for each started group of 32 units walked: 0 units cost 1, 32
    // cost 2 and 33 cost 3.
    const std::uint64_t k = std::min(i, end) - b.begin;
    backbone_ticks_pending += 1 + (k + 31) / 32;
    return res;
}

// Works through the trail in order until it is exhausted or a conflict appears. The literal that
// hit the conflict is already counted in propagated, so the caller has to undo before propagating
// again. The ticks gathered here feed the counter that compute_backbone holds against its effort
// limit.
clause* ksat_solver::backbone_propagate_trail() {
    const std::uint64_t start = propagated;
    backbone_ticks_pending = 0;
    clause* res = nullptr;
    while (res == nullptr && propagated < trail.size()) res = backbone_propagate_literal(binaries_first, trail[propagated++]);
    const std::uint64_t n = propagated - start;
    stats.add(stat_id::backbone_propagations, n);
    stats.add(stat_id::probing_propagations, n);
    stats.add(stat_id::propagations, n);
    stats.add(stat_id::backbone_ticks, backbone_ticks_pending);
    stats.add(stat_id::probing_ticks, backbone_ticks_pending);
    stats.add(stat_id::ticks, backbone_ticks_pending);
    return res;
}

// The meeting literal of the two implication chains of the conflict; none
// (invalid_lit) after an error, since literal 0 is a literal too.
std::uint32_t ksat_solver::backbone_analyze(clause* c) {
    constexpr const char* fn = "kis::ksat_solver::backbone_analyze";
    const std::uint64_t nlits = variables_literals();
    const unaligned_u32* cl = c->lits();
    // Marks the variables of both conflict literals, then walks the trail backwards and replaces
    // each marked literal by its reason. Reasons stand earlier on the trail, so one pass is
    // enough. Example: deciding 2 implies 4 and 6, and clause (5 7) conflicts. From 6 the reason 2
    // gets marked; from 4 the reason 2 is found marked, so 2 is the result.
    analyzed.clear();
    for (int k = 0; k < 2; ++k) {
        const std::uint32_t v = cl[k] >> 1;
        if (assigned[v].bits & assigned_t::analyzed_bit) continue;
        assigned[v].bits |= assigned_t::analyzed_bit;
        analyzed.push_back(v);
    }
    std::uint32_t result = invalid_lit;
    std::uint64_t i = trail.size();
    for (;;) {
        if (i == 0) {
            ZK_LOG(level_type::error, kCat, fn, "Invalid lit value in trail: lit = <%d>, lit count = <%d>",
                   static_cast<int>(invalid_lit), static_cast<int>(nlits));
            break;
        }
        const std::uint32_t t = trail[--i];
        if (t >= nlits) {
            ZK_LOG(level_type::error, kCat, fn, "Invalid lit value in trail: lit = <%d>, lit count = <%d>",
                   static_cast<int>(t), static_cast<int>(nlits));
            break;
        }
        const assigned_t& a = assigned[t >> 1];
        if (!(a.bits & assigned_t::analyzed_bit)) continue;
        const std::uint32_t r = a.reason;
        // A decision or learned unit has no predecessor, so the chains cannot meet below it;
        // result stays invalid_lit.
        if (r == decision_reason || r == unit_reason) {
            ZK_LOG(level_type::error, kCat, fn, "Invalid reason in assigned values: lit = <%d>, lit index = <%d>",
                   static_cast<int>(t), static_cast<int>(t >> 1));
            break;
        }
        assigned_t& ar = assigned[r >> 1];
        // The reason was marked from the other chain, or is itself a conflict literal, so both
        // chains pass through it.
        if (ar.bits & assigned_t::analyzed_bit) {
            result = r;
            break;
        }
        ar.bits |= assigned_t::analyzed_bit;
        analyzed.push_back(r >> 1);
    }
    // The exits of the loop above all lead here. A mark left behind would look like a meeting
    // point to the next analysis.
    for (std::uint32_t v : analyzed) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
    analyzed.clear();
    return result;
}

// Each round probes the candidates on stacked levels, then returns to the root and assigns the
// learned units there for real. The return value is the number of units collected.
std::uint64_t ksat_solver::compute_backbone() {
    constexpr const char* fn = "kis::ksat_solver::compute_backbone";
    if (debug && binaries_first)
        for (std::uint64_t l = 0; l < variables_literals(); ++l) {
            const watch_block& b = watches[l];
            for (std::uint64_t k = b.begin; k < b.begin + b.size; ++k) (void)watch_store_.get(k);
        }
    std::vector<std::uint32_t> candidates, units;
    bool unmarked = false;
    // Literals flagged by an earlier phase go first so that they are probed before the effort runs
    // out. If variable 3 carries only backbone0, 6 enters in this pass and 7 in the next one.
    for (std::uint32_t v = 0; v < vars; ++v) {
        if (!(flags[v] & vflag::active)) continue;
        if (flags[v] & vflag::backbone0)
            candidates.push_back(2 * v);
        else
            unmarked = true;
        if (flags[v] & vflag::backbone1)
            candidates.push_back(2 * v + 1);
        else
            unmarked = true;
    }
    if (unmarked)
        for (std::uint32_t v = 0; v < vars; ++v) {
            if (!(flags[v] & vflag::active)) continue;
            if (!(flags[v] & vflag::backbone0)) candidates.push_back(2 * v);
            if (!(flags[v] & vflag::backbone1)) candidates.push_back(2 * v + 1);
        }
    const std::uint64_t limit = compute_effort_limit(pid::backbone_effort, stat_id::backbone_ticks, active + 1ull);
    // The allowance grows with the number of computations up to a fixed cap. With backbone_rounds
    // at 100 and backbone_max_rounds at 1000, the third computation may run 300 rounds and the
    // twelfth 1000.
    const std::uint64_t round_limit = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(p_int(pid::backbone_max_rounds)),
        stats.get(stat_id::backbone_computations) * static_cast<std::uint64_t>(p_int(pid::backbone_rounds)));
    const bool closing_message = opt.metrics && !quiet;
    const std::uint64_t implied_before = closing_message ? stats.get(stat_id::backbone_implied) : 0;
    // The root trail (normally flushed, so empty) stays below everything
    // assigned here; root propagation may flush it between rounds.
    std::uint64_t root_trail = trail.size();
    const std::uint32_t root_level = level;
    std::uint64_t rounds = 0;
    for (;;) {
        if (stats.get(stat_id::backbone_ticks) > limit) break;
        if (check_terminate(0)) break;
        stats.inc(stat_id::backbone_rounds);
        ++rounds;
        root_trail = trail.size();
        const std::uint32_t active_before = active;
        const std::size_t units_before = units.size();
        std::uint32_t failed = invalid_lit;
        // The list is compacted in place: i reads, j writes, and j never passes i.
        std::size_t i = 0, j = 0;
        for (; i < candidates.size(); ++i) {
            const std::uint32_t lit = candidates[i];
            const std::int8_t v = values[lit];
            // The literal already holds under probes that propagated without conflict, so probing
            // it would bring nothing new. It leaves the list and loses its flag.
            if (v > 0) {
                flags[lit >> 1] &= static_cast<std::uint8_t>(~candidate_mark(lit));
                continue;
            }
            if (v < 0) {
                // False only because of the current probes means it may still be tested in a later
                // round, so it stays. False at level 0 is final, so it is dropped.
                if (assigned[lit >> 1].level != 0) candidates[j++] = lit;
                continue;
            }
            if (stats.get(stat_id::backbone_ticks) > limit || check_terminate(1)) break;
            const std::uint64_t before_trail = trail.size();
            const std::uint32_t before_level = level;
            // After a probe without conflict, level and assignments stay in place. Later probes
            // build on them, and candidates they imply need no probe of their own.
            ++level;
            stats.inc(stat_id::backbone_probes);
            backbone_assign_literal(lit, false, decision_reason);
            clause* conflict_found = backbone_propagate_trail();
            if (conflict_found == nullptr) {
                candidates[j++] = lit;
                continue;
            }
            if (conflict_found->size == 0) {
                ZK_LOG(level_type::error, kCat, fn, "Unable to backbone propagate. Failed count = %zd",
                       static_cast<std::size_t>(units.size()));
                backbone_undo(root_trail, root_level);
                return units.size();
            }
            stats.inc(stat_id::backbone_units);
            // Must run before the undo, because it reads the trail and the reasons of the failed
            // probe.
            const std::uint32_t meet = backbone_analyze(conflict_found);
            backbone_undo(before_trail, before_level);
            if (meet == invalid_lit) {
                // Nothing is learned from a failed analysis; the candidate
                // stays for the next round.
                candidates[j++] = lit;
                continue;
            }
            // The meeting literal need not be the probed one. If 2 implies 4, and 4 implies both 6
            // and 7, the meeting literal is 4 and the unit is 5; propagating 5 then makes 2 false
            // through the clause (3 4).
            const std::uint32_t unit = meet ^ 1u;
            units.push_back(unit);
            // A provisional assignment on the level of the surviving probes, so that the rest of
            // the round profits from it. It is undone with them and repeated at the root below.
            backbone_assign_literal(unit, false, unit_reason);
            if (backbone_propagate_trail() != nullptr) {
                failed = unit;
                ++i;
                break;
            }
        }
        // Carries over the candidates not reached when the loop stopped early, so they remain for
        // the next round.
        for (; i < candidates.size(); ++i) candidates[j++] = candidates[i];
        candidates.resize(j);
        // Probes that succeeded are still true here and leave the list, together with candidates
        // that became true after they were visited. This has to happen before the undo erases the
        // values.
        if (failed == invalid_lit) {
            std::size_t k = 0;
            for (std::uint32_t lit : candidates) {
                if (values[lit] > 0) {
                    flags[lit >> 1] &= static_cast<std::uint8_t>(~candidate_mark(lit));
                    continue;
                }
                candidates[k++] = lit;
            }
            candidates.resize(k);
        }
        if (trail.size() > root_trail) backbone_undo(root_trail, root_level);
        if (failed == invalid_lit) {
            bool any = false;
            // Only units learned in this round are assigned; those of earlier rounds are already
            // at the root.
            for (std::size_t k = units_before; k < units.size(); ++k) {
                assign_root_unit(units[k]);
                any = true;
                if (inconsistent) break;
            }
            if (any && !inconsistent) probing_propagate(nullptr, true);
        }
        if (active_before > active) stats.add(stat_id::backbone_implied, active_before - active);
        if (inconsistent) break;
        // Propagating this unit met a conflict of its own. It is assigned at the root and
        // propagated there with probing_propagate, and no further round follows.
        if (failed != invalid_lit) {
            assign_root_unit(failed);
            if (!inconsistent) probing_propagate(nullptr, true);
            break;
        }
        if (candidates.empty() || rounds >= round_limit) break;
    }
    if (inconsistent) {
        ksat_phase("backbone", stat_id::backbone_computations, "inconsistent binary clauses");
    } else {
        bool remaining = false, marked = false;
        for (std::uint32_t lit : candidates) {
            if (!(flags[lit >> 1] & vflag::active)) continue;
            remaining = true;
            if (flags[lit >> 1] & candidate_mark(lit)) marked = true;
        }
        // When none of the leftover candidates carries its flag, they all get it and go first in
        // the next phase. Leftovers 6 and 9 set backbone0 on variable 3 and backbone1 on variable
        // 4. If at least one is flagged already, the flags stay as they are.
        if (remaining && !marked)
            for (std::uint32_t lit : candidates)
                if (flags[lit >> 1] & vflag::active) flags[lit >> 1] |= candidate_mark(lit);
    }
    if (closing_message)
        ksat_phase("backbone", stat_id::backbone_computations,
                   zk::ring_format("found %zu backbone literals %zu implied in %zu rounds",
                                   static_cast<std::size_t>(units.size()),
                                   static_cast<std::size_t>(stats.get(stat_id::backbone_implied) - implied_before),
                                   static_cast<std::size_t>(rounds))
                       .c_str());
    return units.size();
}

}  // namespace kis
