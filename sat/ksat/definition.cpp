// Definition extraction: the clauses of a pivot's two literals, the pivot
// left out, go to tinysat; an unsatisfiable core names the gate clauses.
#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

std::uint64_t watch_block::get_index(std::uint64_t offset) const {
    if (offset < size) return begin + offset;
    ZK_LOG(level_type::error, kCat, "kis::watch_block::get_index",
           "Invalid offset <%zd> - it is larger than watch_block size <%zd>.", offset, size);
    return 0;
}

watch_block& definition_extractor::get_watch(unsigned i) {
    static watch_block empty_block;
    if (i < 2) return watches[i];
    ZK_LOG(level_type::error, kCat, "kis::definition_extractor::get_watch",
           "Invalid index <%d> for watches in definition_extractor. (Valid = {0, 1})", static_cast<int>(i));
    empty_block = watch_block{};
    return empty_block;
}

void definition_extractor::on_core_id(std::uint32_t f) {
    const std::uint64_t n0 = watches[0].size;
    const int side = f < n0 ? 0 : 1;
    const std::uint64_t index = side == 0 ? get_watch(0).get_index(f) : get_watch(1).get_index(f - n0);
    solver->gate_lists[side].push_back(solver->watch_store_.get(index));
}

void lemma_extractor::on_lemma(bool learned, std::uint32_t n, const std::uint32_t* lits) {
    if (!learned) return;  // the solver's own clauses
    ksat_solver& s = *solver;
    if (n > 0) {
        std::vector<std::uint32_t> record;
        if (unit != invalid_lit) record.push_back(unit);
        record.insert(record.end(), lits, lits + n);
        if (s.checking_active()) s.checker_add_clause(record.size(), record.data());
        if (s.proof_active()) s.proof_add_clause(record.size(), record.data());
        lemmas.push_back(static_cast<std::uint32_t>(record.size()));
        lemmas.insert(lemmas.end(), record.begin(), record.end());
    } else {
        if (unit != invalid_lit) s.assign_root_unit(unit);
        retire();
    }
    ++count;
}

void lemma_extractor::retire() {
    ksat_solver& s = *solver;
    for (std::size_t i = 0; i < lemmas.size();) {
        const std::uint32_t n = lemmas[i];
        const std::uint32_t* l = lemmas.data() + i + 1;
        if (s.checking_active()) s.checker_remove_literals(n, l);
        if (s.proof_active()) s.proof_delete_clause(n, l);
        i += 1 + n;
    }
    lemmas.clear();
}

bool ksat_solver::find_definition(std::uint32_t p) {
    if (!params || !p_bool(pid::definitions_use) || !tiny) return false;
    profile_scope scope(profile, kis_profile_module::definition);
    tinysat& t = *tiny;
    t.clear();
    definition_extractor ex;
    ex.solver = this;
    ex.pivot = p;
    ex.watches[0] = watches[p];
    ex.watches[1] = watches[p ^ 1u];
    t.enable_antecedents(true);
    std::uint32_t id = 0;
    for (int side = 0; side < 2; ++side) {
        const std::uint32_t lit = side == 0 ? p : (p ^ 1u);
        const watch_block& b = ex.watches[side];
        for (std::uint64_t i = 0; i < b.size; ++i, ++id) {
            const watch_unit u = watch_store_.stack_data[b.begin + i];
            if (u.binary()) {
                const std::uint32_t o = u.value;
                t.add_clause(id, 1, &o);
                continue;
            }
            clause* c = ksat_dereference_clause(u.value);
            if (c == nullptr) continue;
            std::vector<std::uint32_t> ls(c->lits(), c->lits() + c->size);
            t.add_clause(id, c->size, ls.data(), lit);
        }
    }
    stats.inc(stat_id::definitions_checked);
    const std::uint64_t dt = static_cast<std::uint64_t>(p_int(pid::definition_ticks));
    auto limit_from = [&](std::uint64_t d) {
        const std::uint64_t base = t.ticks;
        return base + d < base ? ~0ull : base + d;
    };
    t.ticks_limit = limit_from(dt);
    const std::uint64_t before = t.ticks, c0 = t.conflicts, d0 = t.decisions, p0 = t.propagations;
    auto count_work = [&]() {
        stats.add(stat_id::tinysat_conflicts, t.conflicts - c0);
        stats.add(stat_id::tinysat_decisions, t.decisions - d0);
        stats.add(stat_id::tinysat_propagations, t.propagations - p0);
    };
    int r = t.solve();
    stats.inc(stat_id::tinysat_solved);
    if (r != tinysat::unsat) {
        stats.add(stat_id::tinysat_ticks, t.ticks - before);
        stats.inc(r == tinysat::sat ? stat_id::tinysat_sat : stat_id::tinysat_unknown);
        count_work();
        analyzed.clear();
        return false;
    }
    stats.inc(stat_id::tinysat_unsat);
    t.extract_core();
    const int cores = p_int(pid::definition_cores);
    for (int j = 2; j <= cores; ++j) {
        t.reduce_to_core();
        t.shuffle(static_cast<std::uint64_t>(j) + stats.get(stat_id::definitions_checked));
        t.ticks_limit = limit_from(dt > (~0ull) / 10 ? ~0ull : 10 * dt);
        r = t.solve();
        stats.inc(stat_id::tinysat_solved);
        if (r != tinysat::unsat) {
            stats.add(stat_id::tinysat_ticks, t.ticks - before);
            count_work();
            analyzed.clear();
            return false;
        }
        t.extract_core();
    }
    stats.add(stat_id::tinysat_ticks, t.ticks - before);
    count_work();
    stats.inc(stat_id::definits_extracted);
    t.visit_core_ids(ex);
    if (gate_lists[0].empty() || gate_lists[1].empty()) {
        const std::uint32_t unit = gate_lists[0].empty() ? (p ^ 1u) : p;
        stats.inc(stat_id::definition_units);
        if (checking_active() || proof_active()) {
            lemma_extractor le;
            le.solver = this;
            le.unit = unit;
            t.visit_core_clauses(le);
        } else {
            assign_root_unit(unit);
        }
    }
    gates_need_resolving = true;
    analyzed.clear();
    return true;
}

}  // namespace kis
