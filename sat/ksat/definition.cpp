// Definition extraction: the clauses of a pivot's two literals, the pivot
// left out, go to tinysat; an unsatisfiable core names the gate clauses.
#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

// Turns a position inside the block into an index of the shared watch store. A position at or past
// size is logged and answered with 0, so callers must stay below size.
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
    // Reset on each bad index, because the returned reference lets a caller write into this shared
    // static block.
    empty_block = watch_block{};
    return empty_block;
}

// Maps a core id back to its watch entry. find_definition numbers the entries of both blocks in
// one run, side 0 first: with three entries on side 0, id 4 is entry 1 of side 1.
void definition_extractor::add_core_id(std::uint32_t f) {
    const std::uint64_t n0 = watches[0].size;
    const unsigned side = f < n0 ? 0u : 1u;
    const std::uint64_t index = side == 0 ? get_watch(0).get_index(f) : get_watch(1).get_index(f - n0);
    solver->gate_lists[side].push_back(solver->watch_store_.get(index));
}

bool ksat_solver::checker_add_derived(bool check, std::size_t n, const unaligned_u32* lits) {
    if (!checking_active()) return true;
    if (check) return checker_add_clause(n, lits);
    // An unchecked clause is counted and goes straight into the checker's table, under the hash of
    // its sorted line, unless simplification reports that it need not be stored.
    ++checker->unchecked;
    import_internal_literals(n, lits);
    sort_checker_line();
    const std::int32_t h = hash_checker_line();
    if (!simplify_checker_line()) insert_checker_line(h);
    return true;
}

// Learned core clauses, each extended by the unit, are recorded in the lemma
// store and given to the checker and the proof; the empty clause that ends
// the core fixes the unit and retires them. Only with debug mode and proofs
// on; the solver's own clauses (the originals) are skipped.
void lemma_extractor::on_lemma(bool learned, std::uint64_t size, const std::uint32_t* lits) {
    ksat_solver& s = *solver;
    if (!learned && size != 0) return;
    if (s.debug && s.proof_use) {
        std::vector<std::uint32_t>& store = s.proof_literals[0];
        if (size > 0) {
            const std::size_t at = store.size();
            // A record is a length, the unit, then the lemma: {a, b} is stored as 3, unit, a, b,
            // and the loop below steps over it by 1 + 3.
            store.push_back(static_cast<std::uint32_t>(size + 1));
            store.push_back(unit);
            store.insert(store.end(), lits, lits + size);
            // Taken after the insertions, since growing the vector may move its data.
            const unaligned_u32* clause = store.data() + at + 1;
            s.checker_add_derived(s.opt.check_level > 1, size + 1, clause);
            if (s.proof_active()) s.proof_add_clause(size + 1, clause);
        } else {
            // The unit follows from the stored lemmas, so it is assigned before they are deleted
            // from the checker and the proof.
            s.assign_root_unit(unit);
            for (std::size_t i = 0; i < store.size();) {
                const std::uint32_t n = store[i];
                const unaligned_u32* clause = store.data() + i + 1;
                if (s.checking_active()) s.checker_remove_literals(n, clause);
                if (s.proof_active()) s.proof_delete_clause(n, clause);
                i += 1 + static_cast<std::size_t>(n);
            }
            store.clear();
        }
    }
    ++lemmas;
}

namespace {
// Unsigned overflow shows as a sum below a; it is clamped to the largest value, which acts as no
// limit.
std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }
}  // namespace

bool ksat_solver::find_definition(std::uint32_t p) {
    if (!params || !p_bool(pid::definitions_use) || !tiny) return false;
    profile_scope scope(profile, kis_profile_module::definition);
    tinysat& t = *tiny;
    t.clear();
    definition_extractor ex;
    ex.literal = p;
    ex.solver = this;
    ex.watches[0] = watches[p];
    ex.watches[1] = watches[p ^ 1u];
    t.enable_antecedent_tracking();
    std::uint32_t id = 0;
    for (unsigned side = 0; side < 2; ++side) {
        const std::uint32_t lit = side == 0 ? p : (p ^ 1u);
        const watch_block& b = ex.get_watch(side);
        for (std::uint64_t i = 0; i < b.size; ++i, ++id) {
            const watch_unit u = watch_store_.get(b.begin + i);
            if (u.binary()) {
                const std::uint32_t o = u.value;
                t.add_original_clause(id, 1, &o);
                continue;
            }
            const clause* c = ksat_dereference_clause(u.value);
            // The skipped entry still uses up its id, as the loop header advances it; add_core_id
            // needs ids to match block positions.
            if (c == nullptr) continue;
            adding.assign(c->lits(), c->lits() + c->size);
            t.add_original_clause(id, adding.size(), adding.data(), lit);
        }
    }
    adding.clear();
    stats.inc(stat_id::definitions_checked);
    const std::uint64_t ticks = static_cast<std::uint64_t>(p_int(pid::definition_ticks));
    // The limit is absolute: 5000 ticks already counted and an allowance of 100 give 5100.
    t.ticks_limit = saturated_sum(stats.get(stat_id::tinysat_ticks), ticks);
    if (t.solve() != zk::result_status::unsat) {
        analyzed.clear();
        return false;
    }
    t.extract_core();
    // The first core is already extracted, so the count starts at 2. Each further pass solves only
    // the last core in a new order, hoping for a smaller one, with ten times the allowance; a pass
    // that does not end in unsat gives up the definition.
    const int cores = p_int(pid::definition_cores);
    for (int j = 2; j <= cores; ++j) {
        t.reduce_to_core();
        t.shuffle();
        t.ticks_limit = saturated_sum(stats.get(stat_id::tinysat_ticks), ticks > ~0ull / 10 ? ~0ull : 10 * ticks);
        if (t.solve() != zk::result_status::unsat) {
            analyzed.clear();
            return false;
        }
        t.extract_core();
    }
    t.visit_core_ids(ex);
    if (gate_lists[0].empty() && gate_lists[1].empty()) {
        analyzed.clear();  // a core without clauses of the pivot names no definition
        return false;
    }
    stats.inc(stat_id::definits_extracted);
    // A core from one side alone means those clauses contradict each other once their pivot
    // literal is left out, so that literal must be true. With (p or a) and (p or not a) the unit
    // is p.
    if (gate_lists[0].empty() || gate_lists[1].empty()) {
        const std::uint32_t unit = gate_lists[0].empty() ? (p ^ 1u) : p;
        stats.inc(stat_id::definition_units);
        if (debug || opt.check_level > 1 || (proof_use && proof_active())) {
            lemma_extractor le;
            le.solver = this;
            le.unit = unit;
            t.visit_core_clauses(le);
        } else {
            assign_root_unit(unit);
        }
    }
    // Makes attempt_variable_elimination also resolve the two gate lists against each other.
    gates_need_resolving = true;
    analyzed.clear();
    return true;
}

}  // namespace kis
