// SAT sweeping: the irredundant clauses around one variable go to tinysat,
// whose models propose backbone literals and equivalences and whose
// unsatisfiable calls under assumptions prove them.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"

namespace kis {

double percent(std::uint64_t a, std::uint64_t b);

void sweeper_t::on_lemma(bool learned, std::uint32_t n, const std::uint32_t* lits) {
    if (!learned || n == 0) return;  // originals are the solver's clauses; the end is handled by the caller
    ksat_solver& s = *solver;
    if (!s.checking_active() && !s.proof_active()) return;
    if (s.checking_active()) s.checker_add_clause(n, reinterpret_cast<const unaligned_u32*>(lits));
    if (s.proof_active()) s.proof_add_clause(n, reinterpret_cast<const unaligned_u32*>(lits));
    lemmas.push_back(n);
    lemmas.insert(lemmas.end(), lits, lits + n);
}

void sweeper_t::retire() {
    ksat_solver& s = *solver;
    for (std::size_t i = 0; i < lemmas.size();) {
        const std::uint32_t n = lemmas[i];
        const unaligned_u32* l = reinterpret_cast<const unaligned_u32*>(lemmas.data() + i + 1);
        if (s.checking_active()) s.checker_remove_literals(n, l);
        if (s.proof_active()) s.proof_delete_clause(n, l);
        i += 1 + n;
    }
    lemmas.clear();
}

void sweeper_t::build_occurrences() {
    ksat_solver& s = *solver;
    const std::uint64_t nl = s.variables_literals();
    occurs.assign(nl, {});
    refs.clear();
    for (std::uint64_t l = 0; l < nl; ++l) {
        const watch_block& b = s.watches[l];
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const watch_unit& w = s.watch_store_.stack_data[b.begin + i];
            if (!w.binary()) {
                ++i;
                continue;
            }
            if (w.redundant() || l > w.value) continue;
            const std::uint32_t id = static_cast<std::uint32_t>(refs.size());
            refs.push_back({static_cast<std::uint32_t>(l), w.value, true});
            occurs[l].push_back(id);
            occurs[w.value].push_back(id);
        }
    }
    for (clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c)) {
        if (c->garbage() || c->redundant()) continue;
        const std::uint32_t id = static_cast<std::uint32_t>(refs.size());
        refs.push_back({s.ref_of(c), 0, false});
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i) occurs[lits[i]].push_back(id);
    }
}

// Loads the environment of v into tinysat; false when it is empty.
bool sweeper_t::load_environment(std::uint32_t v) {
    ksat_solver& s = *solver;
    tinysat& t = *s.tiny;
    t.clear();
    t.enable_antecedents(s.checking_active() || s.proof_active());
    env_vars.clear();
    env_clauses.clear();
    for (std::uint32_t x : var_stamp_list) var_mark[x] = 0;
    var_stamp_list.clear();
    for (std::uint32_t x : clause_mark_list) clause_mark[x] = 0;
    clause_mark_list.clear();
    if (clause_mark.size() < refs.size()) clause_mark.resize(refs.size(), 0);
    if (var_mark.size() < s.vars) var_mark.resize(s.vars, 0);
    env_vars.push_back(v);
    var_mark[v] = 1;
    var_stamp_list.push_back(v);
    std::size_t frontier_begin = 0;
    std::vector<std::uint32_t> ls;
    for (std::uint32_t d = 0; d <= depth && frontier_begin < env_vars.size(); ++d) {
        const std::size_t frontier_end = env_vars.size();
        for (std::size_t k = frontier_begin; k < frontier_end; ++k) {
            const std::uint32_t x = env_vars[k];
            for (int sign = 0; sign < 2; ++sign) {
                for (std::uint32_t id : occurs[2 * x + static_cast<std::uint32_t>(sign)]) {
                    if (clause_mark[id]) continue;
                    if (env_clauses.size() >= max_clauses) break;
                    const ref_entry& e = refs[id];
                    ls.clear();
                    bool sat = false;
                    if (e.binary) {
                        ls.push_back(e.a);
                        ls.push_back(e.b);
                    } else {
                        const clause* c = s.ksat_unchecked_dereference_clause(e.a);
                        if (c->garbage()) continue;
                        ls.assign(c->lits(), c->lits() + c->size);
                    }
                    std::size_t w = 0;
                    for (std::uint32_t y : ls) {
                        if (s.values[y] > 0) sat = true;
                        if (s.values[y] == 0) ls[w++] = y;
                    }
                    ls.resize(w);
                    if (sat) continue;
                    // New variables only while the budget allows (last layer: none).
                    bool fits = true;
                    std::uint32_t fresh = 0;
                    for (std::uint32_t y : ls)
                        if (!var_mark[y >> 1]) ++fresh;
                    if (fresh > 0 && (d == depth || env_vars.size() + fresh > max_vars)) fits = false;
                    if (!fits) continue;
                    clause_mark[id] = 1;
                    clause_mark_list.push_back(id);
                    env_clauses.push_back(id);
                    for (std::uint32_t y : ls)
                        if (!var_mark[y >> 1]) {
                            var_mark[y >> 1] = 1;
                            var_stamp_list.push_back(y >> 1);
                            env_vars.push_back(y >> 1);
                        }
                    t.add_clause(id, static_cast<std::uint32_t>(ls.size()), ls.data());
                }
            }
        }
        frontier_begin = frontier_end;
    }
    return !env_clauses.empty();
}

int sweeper_t::solve(std::uint64_t budget) {
    tinysat& t = *solver->tiny;
    const std::uint64_t before = t.ticks, c0 = t.conflicts, d0 = t.decisions, p0 = t.propagations;
    t.ticks_limit = before + budget;
    const int r = t.solve();
    ksat_solver& s = *solver;
    s.stats.add(stat_id::tinysat_conflicts, t.conflicts - c0);
    s.stats.add(stat_id::tinysat_decisions, t.decisions - d0);
    s.stats.add(stat_id::tinysat_propagations, t.propagations - p0);
    s.stats.inc(stat_id::sweep_solved);
    s.stats.inc(stat_id::tinysat_solved);
    s.stats.add(stat_id::tinysat_ticks, t.ticks - before);
    if (r == tinysat::sat) {
        s.stats.inc(stat_id::sweep_sat);
        s.stats.inc(stat_id::tinysat_sat);
    } else if (r == tinysat::unsat) {
        s.stats.inc(stat_id::sweep_unsat);
        s.stats.inc(stat_id::tinysat_unsat);
        if (s.checking_active() || s.proof_active()) {
            t.extract_core();
            t.visit_core_clauses(*this);
        }
    } else {
        s.stats.inc(stat_id::tinysat_unknown);
    }
    return r;
}

void ksat_solver::ksat_sweep() {
    if (inconsistent || !p_bool(pid::sweep_use)) return;
    if (stats.get(stat_id::clauses_irredundant) == 0) return;
    profile_scope scope(profile, kis_profile_module::sweep);
    stats.inc(stat_id::sweep);
    tiny = std::make_shared<tinysat>();
    tiny->terminate = &terminate;
    sweeper_t sw;
    sw.solver = this;
    sw.depth = static_cast<std::uint32_t>(std::min(p_int(pid::sweep_depth), p_int(pid::sweep_max_depth)));
    sw.max_vars = static_cast<std::uint32_t>(std::min(p_int(pid::sweep_vars), p_int(pid::sweep_max_vars)));
    sw.max_clauses = static_cast<std::uint32_t>(std::min(p_int(pid::sweep_clauses), p_int(pid::sweep_max_clauses)));
    const int flip_rounds = p_int(pid::sweep_flip_rounds);
    sw.build_occurrences();
    const std::uint64_t limit = compute_effort_limit(pid::sweep_effort, stat_id::tinysat_ticks, 0);
    const std::uint64_t per_call = static_cast<std::uint64_t>(p_int(pid::definition_ticks)) / 10 + 1000;
    std::uint64_t units = 0, equivalences = 0, swept = 0;
    // Variables not swept yet come first; the schedule carries over.
    if (sweep_schedule.empty())
        for (std::uint32_t v = 0; v < vars; ++v)
            if (flags[v] & vflag::active) sweep_schedule.push_back(v);
    std::vector<std::uint32_t> next_schedule;
    std::size_t pos = 0;
    for (; pos < sweep_schedule.size() && !inconsistent; ++pos) {
        if (stats.get(stat_id::tinysat_ticks) > limit) break;
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(20);
            break;
        }
        const std::uint32_t v = sweep_schedule[pos];
        if (!(flags[v] & vflag::active) || values[2 * v] != 0) continue;
        flags[v] |= vflag::sweep;
        ++swept;
        stats.inc(stat_id::sweep_variables);
        if (!sw.load_environment(v)) continue;
        tinysat& t = *tiny;
        int r = sw.solve(per_call);
        if (r == tinysat::unsat) {
            derive_empty_clause();
            sw.retire();
            break;
        }
        if (r != tinysat::sat) continue;
        // Models seen so far: the value of every environment literal.
        std::vector<std::vector<std::int8_t>> models;
        auto snapshot = [&]() {
            std::vector<std::int8_t> m(sw.env_vars.size());
            for (std::size_t k = 0; k < sw.env_vars.size(); ++k)
                m[k] = static_cast<std::int8_t>(t.value(2 * sw.env_vars[k]));
            models.push_back(std::move(m));
        };
        snapshot();
        const std::uint32_t b = models[0][0] > 0 ? 2 * v : 2 * v + 1;
        bool backbone = true;
        for (int fr = 0; fr < flip_rounds && backbone; ++fr) {
            stats.inc(stat_id::tinysat_flip);
            if (t.flip(b)) {
                backbone = false;
                stats.inc(stat_id::tinysat_flipped);
                snapshot();
            }
        }
        if (backbone) {
            t.assume(b ^ 1u);
            r = sw.solve(per_call);
            if (r == tinysat::unsat) {
                assign_root_unit(b);
                sw.retire();
                stats.inc(stat_id::sweep_units);
                ++units;
                if (!inconsistent) probing_propagate(nullptr, true);
                continue;
            }
            sw.retire();
            if (r != tinysat::sat) continue;
            snapshot();
        }
        // Equivalence candidates: literals agreeing with v in every model.
        const std::size_t n = sw.env_vars.size();
        int tries = 0;
        for (std::size_t k = 1; k < n && tries < 8 && !inconsistent; ++k) {
            const std::uint32_t u = sw.env_vars[k];
            if (u == v || !(flags[u] & vflag::active) || values[2 * u] != 0) continue;
            bool same = true, opposite = true;
            for (const auto& m : models) {
                if (m[k] == 0 || m[0] == 0) {
                    same = opposite = false;
                    break;
                }
                if (m[k] != m[0]) same = false;
                if (m[k] == m[0]) opposite = false;
            }
            if (!same && !opposite) continue;
            const std::uint32_t e = same ? 2 * u : 2 * u + 1;  // candidate: v == e
            if (r == tinysat::sat) {
                // A model in which e can change alone refutes the candidate.
                stats.inc(stat_id::tinysat_flip);
                if (t.flip(e)) {
                    stats.inc(stat_id::tinysat_flipped);
                    snapshot();
                    continue;
                }
            }
            ++tries;
            t.assume(2 * v);
            t.assume(e ^ 1u);
            r = sw.solve(per_call);
            if (r != tinysat::unsat) {
                sw.retire();
                if (r == tinysat::sat) snapshot();
                continue;
            }
            t.assume(2 * v + 1);
            t.assume(e);
            const int r2 = sw.solve(per_call);
            r = r2;
            if (r2 != tinysat::unsat) {
                sw.retire();
                if (r2 == tinysat::sat) snapshot();
                continue;
            }
            new_binary_clause(false, false, 2 * v + 1, e);
            new_binary_clause(false, false, 2 * v, e ^ 1u);
            sw.retire();
            stats.inc(stat_id::sweep_equivalences);
            ++equivalences;
            break;
        }
        (void)next_schedule;
    }
    if (pos >= sweep_schedule.size()) {
        sweep_schedule.clear();
        stats.inc(stat_id::sweep_completed);
        for (std::uint32_t v = 0; v < vars; ++v) flags[v] &= static_cast<std::uint8_t>(~vflag::sweep);
    } else {
        sweep_schedule.erase(sweep_schedule.begin(), sweep_schedule.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    tiny.reset();
    if (phase_messages())
        ksat_phase("sweep", stat_id::sweep,
                   zk::ring_format("swept %zu variables: %zu units, %zu equivalences", swept, units, equivalences)
                       .c_str());
    if (!quiet && ((report_level() >= 0 && units + equivalences > 0) || report_level() > 1)) report();
}

}  // namespace kis
