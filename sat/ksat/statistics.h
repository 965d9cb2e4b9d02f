/*
 * Keeps a solver's counters in a fixed table indexed directly by the numeric value of a stat_id,
 * so counting is a checked array access with no search. The inline calls inc, add, get, set_value
 * and desc reach their row through at(), which throws when the id is out of range or has no row.
 * inc and add then test the enabled flag and, with the overflow guard on, how close the value is
 * to the 64-bit limit. Reading and set_value skip both of those tests.
 */
#pragma once
// Event counters of one ksat solver: 152 named unsigned 64-bit values by id,
// each with a display type, verbosity level and a relation printed beside it.
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace kis {

class ksat_solver;

// The numbers are positions in table_ and registered_, so they must stay unique and below
// stat_id_count. An id added past the present end needs the count raised with it, or at() will
// reject it.
enum class stat_id : std::uint32_t {
    common = 0,
    allocated_collected = 1,
    ands_eliminated = 2,
    ands_extracted = 3,
    arena_enlarged = 4,
    arena_garbage = 5,
    arena_resized = 6,
    arena_shrunken = 7,
    backbone_computations = 8,
    backbone_implied = 9,
    backbone_probes = 10,
    backbone_propagations = 11,
    backbone_rounds = 12,
    backbone_ticks = 13,
    backbone_units = 14,
    best_saved = 15,
    chronological = 16,
    clauses_added = 17,
    clauses_deleted = 18,
    clauses_improved = 19,
    clauses_irredundant = 20,
    clauses_kept2 = 21,
    clauses_kept3 = 22,
    clauses_learned = 23,
    clauses_original = 24,
    clauses_promoted1 = 25,
    clauses_promoted2 = 26,
    clauses_reduced = 27,
    clauses_redundant = 28,
    compacted = 29,
    conflicts = 30,
    decisions = 31,
    definitions_checked = 32,
    definits_eliminated = 33,
    definits_extracted = 34,
    definition_units = 35,
    defragmentations = 36,
    dense_garbage_colls = 37,
    dense_propagations = 38,
    dense_ticks = 39,
    duplicated = 40,
    eliminated = 41,
    eliminations = 42,
    eliminate_attempted = 43,
    eliminate_resolutions = 44,
    eliminate_units = 45,
    equivals_eliminated = 46,
    equivals_extracted = 47,
    extensions = 48,
    flipped = 49,
    flushed = 50,
    focused_decisions = 51,
    focused_modes = 52,
    focused_propagations = 53,
    focused_restarts = 54,
    focused_ticks = 55,
    forward_checks = 56,
    forward_steps = 57,
    forward_strengthened = 58,
    forward_subsumed = 59,
    forward_subsumptions = 60,
    garbage_collections = 61,
    gates_checked = 62,
    gates_eliminated = 63,
    gates_extracted = 64,
    if_else_eliminated = 65,
    initial_decisions = 67,
    tinysat_conflicts = 68,
    tinysat_decisions = 69,
    tinysat_flip = 70,
    tinysat_flipped = 71,
    tinysat_propagations = 72,
    tinysat_sat = 73,
    tinysat_solved = 74,
    tinysat_ticks = 75,
    tinysat_unknown = 76,
    tinysat_unsat = 77,
    learned_units = 78,
    literals_bumped = 79,
    literals_deduced = 80,
    literals_learned = 81,
    literals_minimized = 82,
    literals_min_shrunken = 83,
    literals_shrunken = 84,
    moved = 85,
    on_fly_strengthened = 86,
    on_fly_subsumed = 87,
    probing_propagations = 88,
    probings = 89,
    probing_ticks = 90,
    propagations = 91,
    reductions = 92,
    rephased = 93,
    rephased_best = 94,
    rephased_inverted = 95,
    rephased_original = 96,
    rephased_walking = 97,
    rescaled = 98,
    restarts = 99,
    saved_decisions = 100,
    searches = 101,
    search_propagations = 102,
    search_ticks = 103,
    sparse_garbage_colls = 104,
    stable_decisions = 105,
    stable_modes = 106,
    stable_propagations = 107,
    stable_restarts = 108,
    stable_ticks = 109,
    strengthened = 110,
    substituted = 111,
    substitute_ticks = 112,
    subsumption_checks = 113,
    substitute_units = 114,
    substitutions = 115,
    subsumed = 116,
    sweep = 117,
    sweep_completed = 118,
    sweep_equivalences = 119,
    sweep_sat = 120,
    sweep_solved = 121,
    sweep_units = 122,
    sweep_unsat = 123,
    sweep_variables = 124,
    switched_modes = 125,
    target_decisions = 126,
    target_saved = 127,
    ticks = 128,
    units = 129,
    variables_activated = 130,
    variables_added = 131,
    variables_removed = 132,
    vectors_defrags_needed = 133,
    vectors_enlarged = 134,
    vivifications = 135,
    vivified = 136,
    vivify_checks = 137,
    vivify_implied = 138,
    vivify_probes = 139,
    vivify_propagations = 140,
    vivify_reused = 141,
    vivify_strengthened = 142,
    vivify_subsumed = 143,
    vivify_ticks = 144,
    vivify_units = 145,
    walk_decisions = 146,
    walk_improved = 147,
    walk_previous = 148,
    walks = 149,
    walk_steps = 150,
    warmups = 151,
    weakened = 152,
};
// One more than the highest id, which is not the number of statistics: 153 slots hold 152 rows
// because slot 66 stays empty.
constexpr std::uint32_t stat_id_count = 153;  // ids 0..152; 66 is not registered

enum class stat_type : std::uint8_t { counter = 0, statistic = 1, metric = 2 };
// "counter", "statistic", "metric"; empty for any other value.
const char* stat_type_name(stat_type t);

enum class relation_kind : std::uint8_t {
    pct_stat, ratio_stat, conflicts_per, sweeps_per, per_second, pct_memory, pct_vars, ratio_vars, zero_figure,
    per_base
};

// One row of the table. name, unit and text are bare pointers that the row does not own, so they
// must refer to storage that outlives it, such as string literals.
struct stat_desc {
    std::uint64_t value = 0;
    const char* name = "";
    stat_id id = stat_id::common;
    stat_type type = stat_type::counter;
    std::int32_t level = 0;
    const char* unit = "";
    const char* text = "";
    stat_id rel = stat_id::common;
    relation_kind relation = relation_kind::zero_figure;
    double base = 0;  // divisor of per_base rows (figures outside the table)
};

class statistic_store {
public:
    explicit statistic_store(ksat_solver* solver, bool overflow_guard);

    // Show flags of the three types cleared; the table rebuilt with zero values.
    void init_statistics();

    // Counting; an unregistered id throws std::out_of_range.
    void inc(stat_id id) {
        // The lookup comes before the enabled test, so a bad id throws even while counting is
        // switched off.
        stat_desc& d = at(id);
        if (!enabled_) return;
        // With the guard on, the step that would land on 2^64 - 1 is diverted. From
        // 18446744073709551614 the sum equals the limit and overflow_inc takes over; from
        // 18446744073709551613 the plain increment below still runs.
        if (guard_ && d.value + 1 >= 18446744073709551607ull) {
            overflow_inc(d);
            return;
        }
        ++d.value;
    }
    void add(stat_id id, std::uint64_t n) {
        stat_desc& d = at(id);
        if (!enabled_) return;
        if (guard_ && d.value + n >= 18446744073709551607ull) {
            overflow_add(d, n);
            return;
        }
        // Unsigned arithmetic: with the guard off, a sum past the limit wraps modulo 2^64 without
        // any signal.
        d.value += n;
    }
    void sub(stat_id id, std::uint64_t n);
    void dec(stat_id id);
    // Returns a copy, so a caller can keep it and subtract it from a later reading;
    // run_substitution measures the ticks of a round this way.
    std::uint64_t get(stat_id id) const { return at(id).value; }
    // Test hook: the value as it stands.
    void set_value(stat_id id, std::uint64_t v) { at(id).value = v; }
    // The reference points into the table, so it shows later counting too and is valid only as
    // long as the store itself.
    const stat_desc& desc(stat_id id) const { return at(id); }
    // Takes a raw number and answers false where at() would throw. The range test must stay first,
    // since registered_ has no element for 153 and above.
    bool is_registered(std::uint32_t id) const { return id < stat_id_count && registered_[id]; }

    bool set_show_type_flag(stat_type type, bool show);
    bool get_show_type_flag(stat_type type) const;
    void print_statistics(bool all) const;
    void print_stat_param(const stat_desc& d) const;
    void print_stat_param(const char* name, std::uint64_t value, std::uint64_t base, const char* unit,
                          const char* text) const;
    // The figure printed beside a statistic.
    double relation_value(const stat_desc& d) const;
    bool check_statistics() const;

private:
    stat_desc& at(stat_id id) {
        const auto i = static_cast<std::uint32_t>(id);
        // The short-circuit keeps registered_ from being indexed out of bounds. throw_unregistered
        // does not return, so the table access below is reached only with a valid id.
        if (i >= stat_id_count || !registered_[i]) throw_unregistered(i);
        return table_[i];
    }
    const stat_desc& at(stat_id id) const {
        const auto i = static_cast<std::uint32_t>(id);
        if (i >= stat_id_count || !registered_[i]) throw_unregistered(i);
        return table_[i];
    }
    [[noreturn]] static void throw_unregistered(std::uint32_t id);
    void overflow_inc(stat_desc& d);
    void overflow_add(stat_desc& d, std::uint64_t n);

    // A bare back pointer, so the solver has to outlive any use the store makes of it.
    ksat_solver* solver_;                          // owner, not owned
    std::array<stat_desc, stat_id_count> table_;   // by id
    std::array<bool, stat_id_count> registered_{}; // id present in the table
    // Counting is on from construction. Clearing the flag freezes inc and add, while get and desc
    // go on reading the last values.
    bool enabled_ = true;                          // counting acts only while set
    bool guard_ = false;                           // overflow guard, the owner's debug flag at construction
    std::map<stat_type, bool> show_;               // show flags per type
};

}  // namespace kis
