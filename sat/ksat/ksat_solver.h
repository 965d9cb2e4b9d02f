#pragma once
// One instance of the ksat CDCL SAT solver: every piece of solver state in one
// record, held by shared ownership, run on a thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cnf/one_plus_one_generator.h"
#include "framework/core/types.h"
#include "framework/params/param_desc.h"
#include "framework/util/time_utils.h"
#include "sat/ksat/checker.h"
#include "sat/ksat/heap.h"
#include "sat/ksat/params.h"
#include "sat/ksat/profile.h"
#include "sat/ksat/proof.h"
#include "sat/ksat/statistics.h"
#include "sat/ksat/tinysat.h"
#include "sat/ksat/types.h"

namespace zk {
class cnf_parser;
namespace wit {
class witness_data;
}
namespace store {
class param_store;
}
}  // namespace zk

namespace kis {

struct sweeper_t;

class tinysat;
class ksat_solver;

// A redundant binary clause taken out of the watch lists, with its flags.
struct saved_binary {
    std::uint32_t a = 0, b = 0;
    std::uint16_t flags = 0;
};

// The state of one local-search walk.
struct walker {
    struct counter {
        std::int32_t count = 0;      // true literals of the clause
        std::uint32_t position = 0;  // index in unsatisfied while count is 0
    };
    ksat_solver* solver = nullptr;  // the owner
    std::uint32_t best_trail = 0;  // 0xFFFFFFFF: tracking through the trail suspended
    std::uint32_t clause_capacity = 0, unsat_count = 0, table_size = 0, initial_unsat = 0, minimum = 0;
    std::uint64_t random = 0;
    std::vector<counter> counters;
    std::vector<std::uint32_t> binaries;       // literal pairs
    std::vector<std::int8_t> saved_values;     // the solver's values at setup
    std::vector<std::uint32_t> clause_refs;    // bit 31: index into binaries, else arena reference
    std::vector<double> table, scores;
    std::vector<std::uint32_t> unsatisfied, flipped_trail, scratch;
    double average_size = 0, epsilon = 0;
    std::uint64_t step_limit = 0, flips = 0;
};

// Percentage a / b, 0 when b is 0.
double percent(std::uint64_t a, std::uint64_t b);

// Byte count with its binary unit ("%zu bytes (%zu KB)" ...), rotating slot.
const char* format_bytes(std::uint64_t bytes);

// Allocation of scratch arrays; null (critical log) on failure.
void* ksat_malloc_bytes(std::uint64_t bytes);
template <typename T>
T* ksat_malloc(std::uint64_t bytes) {
    return static_cast<T*>(ksat_malloc_bytes(bytes));
}

// Run settings copied by the adapter into each instance.
struct run_settings {
    std::int32_t proof_encoding = 0;   // >= 0 binary proof lines, < 0 text
    std::uint8_t spare = 0;
    std::int32_t value1 = 0, value2 = -1, value3 = -1;
    std::uint8_t partial_witness = 0;  // unassigned variables reported as 0 (else positive)
};

// Values read once from the instance's parameter copy for the hot paths.
struct search_options {
    bool bump = true, bump_reasons = true, chrono = true, minimize = true, phase = true, phase_saving = true,
         force_phase = false, on_fly = true, reduce = true, restart = true, rephase = true, reluctant = true,
         compact_gc = true, promote = true, metrics = false, check_vectors = false, tumble = true;
    std::int32_t shrink = 3, target_mode = 1, stable_mode = 1, restart_margin = 10, restart_interval = 1,
                 tier1 = 2, tier2 = 6, chrono_levels = 100, decay = 50, minimize_depth = 1000,
                 minimize_ticks = 1, bump_reasons_limit = 10, bump_reasons_rate = 10, reduce_fraction = 75,
                 compact_lim = 10, check_level = 0, log_level = 1, verbose_level = 0, ema_fast = 33,
                 ema_slow = 100000, mode_init = 1000, reluctant_interval = 1024, reluctant_limit = 1048576,
                 defrag_lim = 75, defrag_size = 262144;
};

struct mode_block {
    bool averages_initialised = false;
    std::uint64_t last_decisions = 0;
    moving_average fast_glue, slow_glue, level, size, trail, decision_rate;
};

class ksat_solver : public std::enable_shared_from_this<ksat_solver> {
public:
    ksat_solver();
    ~ksat_solver();
    ksat_solver(const ksat_solver&) = delete;
    ksat_solver& operator=(const ksat_solver&) = delete;

    // ---- identity and settings set by the adapter -------------------------
    std::uint32_t id = 0;                           // 1-based instance number
    std::string proof_file_name;                    // empty: no proof file
    run_settings settings;                          // copied before the thread starts
    configuration_mode mode = configuration_mode::none;  // applied by set_params_from_configuration
    std::vector<zk::result_unit> parameter_set;     // units of mode user
    std::shared_ptr<zk::cnf_parser> parser;         // the adapter's reader (shared, read only)
    std::shared_ptr<zk::wit::witness_data> witness; // created by ksat_init, filled by print_witness
    std::string thread_name;                        // name of the solving thread
    std::atomic<std::uint8_t> result_status{0};     // written once at the end of the run
    std::atomic<std::uint8_t> abort{0};             // set by the adapter or the time limit
    std::atomic<std::uint8_t> terminate{0};         // outside stop request
    std::shared_ptr<zk::store::param_store> params; // the instance's copy of the ksat parameters

    // ---- flags -------------------------------------------------------------
    bool extended = false, inconsistent = false, probing = false, iterating = false, stable = false,
         watching = true, compacting = false, clause_satisfied = false, clause_shrink = false,
         clause_trivial = false, backbone_running = false, vivifying = false;
    bool debug = false, quiet = false, metrics = false, proof_use = false, checker_on = false, minimize = true;
    std::int32_t shrink_mode = 3, input_lits_counter = 0, tick_log_interval = 0;
    bool thread_started = false;  // the thread manager created the solving thread

    // ---- variables ---------------------------------------------------------
    std::uint32_t vars = 0, size = 0, active = 0;
    std::vector<std::uint32_t> exports;            // per internal variable: external variable
    std::vector<std::int32_t> units;               // external literal of every root assignment
    std::vector<std::uint32_t> extension_stack;    // bit 31 starts a block; low 31 bits a signed literal
    std::vector<std::int8_t> eliminated_values;    // per eliminated slot
    std::vector<std::uint32_t> extended_slots;     // slots set by the last extension
    std::vector<assigned_t> assigned;              // per internal variable
    std::vector<std::uint8_t> flags;               // per internal variable (vflag bits)
    std::vector<std::int8_t> marks;                // per internal literal
    std::vector<std::uint32_t> internals;          // per external variable: bit 31 elim, bit 30 imported
    std::vector<std::int8_t> values;               // per internal literal
    std::vector<links_t> links;                    // per internal variable
    std::vector<std::int8_t> saved, target, best;  // phases per internal variable
    queue_t queue;                                 // focused-mode decision queue
    std::shared_ptr<heap_t> heap;                  // stable-mode score heap
    double score_increment = 1.0;

    // ---- assignment --------------------------------------------------------
    std::uint32_t level = 0;
    std::vector<frame_t> frames;
    std::uint32_t unassigned = 0, new_units = 0, best_assigned = 0, target_assigned = 0;
    std::vector<std::uint32_t> trail;
    std::uint64_t propagated = 0;
    std::uint64_t propagation_ticks = 0;

    // ---- analysis ----------------------------------------------------------
    std::vector<watch_unit> delayed;
    std::vector<std::uint32_t> analyzed, levels, clause_lits, resolvent, removable_vars, poisoned_vars,
        shrinkable_vars, minimize_stack, glue_levels, sorted_scratch;
    std::vector<data_rank> ranks, rank_scratch;         // focused bumping and its sort buffer
    std::vector<std::uint32_t> level_scratch;           // sort buffer of levels
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sort_ranges;  // range stack of the comparison sort
    std::uint32_t resolvent_size = 0, antecedent_size = 0;
    embedded_clause conflict;
    std::vector<std::uint32_t> adding;             // clause being added (internal literals)

    // ---- clauses -----------------------------------------------------------
    std::vector<arena_word> arena;
    watch_store watch_store_;
    std::vector<watch_block> watches;              // per internal literal
    std::uint32_t first_reducible = invalid_ref, last_irredundant = invalid_ref;

    // ---- search control ----------------------------------------------------
    mode_block modes[2];                           // focused 0, stable 1
    std::uint64_t reluctant_period = 0, reluctant_wait = 0, reluctant_u = 1, reluctant_v = 1,
                  reluctant_limit = 0;
    bool reluctant_limited = false, reluctant_trigger = false;
    std::uint64_t restart_limit = 0, rephase_limit = 0, reduce_limit = 0, eliminate_limit = 0, probe_limit = 0,
                  mode_conflicts_limit = 0, mode_ticks_limit = 0, mode_ticks = 0, mode_start_ticks = 0,
                  mode_start_conflicts = 0, mode_start_propagations = 0, eliminate_after_reductions = 0,
                  probe_after_reductions = 0, max_bound_added = 0, max_bound_removed = 0,
                  last_eliminate_ticks = 0, last_probe_ticks = 0;
    bool eliminate_enabled = false, probe_enabled = false;
    zk::stopwatch mode_watch{};
    std::uint32_t bump_reasons_delay = 0, bump_reasons_interval = 0;
    std::uint64_t seed = 0;

    // ---- original clauses (checker and proof) ------------------------------
    std::vector<std::int32_t> original;            // external literals, 0 after each clause
    std::uint64_t original_offset = 0;             // start of the last original clause
    // Proof bookkeeping literal buffers; the first is definition
    // extraction's lemma store (records: length n, then n literals).
    std::vector<std::uint32_t> proof_literals[2];

    // ---- services ----------------------------------------------------------
    profile_system profile;
    statistic_store stats;
    std::shared_ptr<checker_t> checker;
    std::shared_ptr<proof_t> proof;
    double time_limit = 0;                 // seconds of search allowed, 0 = no limit
    double application_time_limit = 0;     // limit of the running application in seconds, 0 = none
    std::uint32_t solve_start = 0;         // whole seconds of the run clock at the solve start
    std::int64_t last_tick_coarse = -1;    // coarse clock (ms) at the last full time check
    search_options opt;

    // ---- parameters -----------------------------------------------
    bool set_params_from_configuration();
    bool apply_params();
    // time_limit = ksat.search_time_limit, lowered with a warning to the
    // application's limit when that is set and smaller.
    void set_search_time_limit();
    bool p_bool(zk::store::param id) const;
    int p_int(zk::store::param id) const;
    double p_double(zk::store::param id) const;
    std::string p_string(zk::store::param id) const;

    // ---- object ---------------------------------------------------
    bool ksat_init();
    void ksat_release();
    static bool ksat_require_valid_external_internal(std::int32_t lit);
    std::uint32_t ksat_import_literal(std::int32_t lit);
    std::uint32_t literal_level(std::uint32_t lit) const;
    std::int8_t ksat_fixed(std::uint32_t lit) const;
    std::int32_t ksat_value(std::int32_t lit);
    clause* ksat_unchecked_dereference_clause(std::uint32_t ref) {
        if (ref < arena.size()) return reinterpret_cast<clause*>(arena.data() + ref);
        return dereference_out_of_arena(ref);
    }
    clause* dereference_out_of_arena(std::uint32_t ref);
    clause* ksat_dereference_clause(std::uint32_t ref);
    std::uint32_t ref_of(const clause* c) const {
        return static_cast<std::uint32_t>(
            (reinterpret_cast<const char*>(c) - reinterpret_cast<const char*>(arena.data())) / 16);
    }
    clause* conflict_clause() { return &conflict.header; }
    std::int32_t export_literal(std::uint32_t lit) const {
        const std::int32_t e = static_cast<std::int32_t>(exports[lit >> 1]);
        return (lit & 1) ? -e : e;
    }

    // ---- run ------------------------------------------------------
    bool application_start();
    bool run_application();
    bool write_proof();
    bool init_input();
    bool ksat_reserve(std::uint32_t count);
    bool ksat_add(std::int32_t lit);
    zk::result_status ksat_solve();
    void ksat_print_statistics();
    void print_section(const std::string& name) const;
    bool print_witness(zk::result_status status, std::int32_t count);

    // ---- watch store --------------------------------------
    bool ksat_enlarge_vector(watch_block& block);
    bool ksat_resize_vector(watch_block& block, std::uint64_t new_size);
    bool ksat_remove_from_vector(watch_block& block, const watch_unit& unit);
    void ksat_defrag_vectors(std::uint64_t count);
    bool ksat_check_vector(watch_block& block);
    bool ksat_check_vectors();
    bool ksat_push_vectors(watch_block& block, const watch_unit& unit);
    bool push_vectors_full_stack(watch_block& block, const watch_unit& unit);
    bool ksat_push_blocking_watch(watch_block& block, std::uint32_t blocking, std::uint32_t ref);
    // Appends a large watch into the two free units behind a placed block;
    // false (nothing changed) when they are not both free.
    bool push_large_in_place(watch_block& block, std::uint32_t blocking, std::uint32_t ref) {
        std::vector<watch_unit>& st = watch_store_.stack_data;
        return push_large_in_place(st.data(), st.size(), block, blocking, ref);
    }
    // The same on the store's units as a caller holds them (data, count).
    bool push_large_in_place(watch_unit* data, std::uint64_t units, watch_block& block, std::uint32_t blocking,
                             std::uint32_t ref) {
        const std::uint64_t end = block.begin + block.size;
        if (block.begin == 0 || end + 1 >= units) return false;
        watch_unit* d = data + end;
        if (!d[0].is_free() || !d[1].is_free()) return false;
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "watch units are written as little-endian words");
        // The two units as one 8-byte and one 4-byte store: the blocking
        // literal, no flags and the low half of the reference, then its high
        // half and no flags.
        const std::uint64_t head = blocking | (static_cast<std::uint64_t>(ref & 0xFFFFu) << 48);
        const std::uint32_t tail = ref >> 16;
        std::memcpy(static_cast<void*>(d), &head, 8);
        std::memcpy(reinterpret_cast<char*>(d) + 8, &tail, 4);
        block.size += 2;
        if (block.size > block.capacity) block.capacity = block.size;
        watch_store_.usable -= 2;
        return true;
    }
    bool ksat_watch_blocking(std::uint32_t lit, std::uint32_t blocking, std::uint32_t ref);
    void ksat_watch_large_delayed();
    bool ksat_remove_blocking_watch(watch_block& block, std::uint32_t ref);
    bool ksat_unwatch_blocking(std::uint32_t lit, std::uint32_t ref);
    bool ksat_substitute_large_watch(watch_block& block, const watch_unit& src, const watch_unit& dst);
    void ksat_flush_large_watches();
    void remove_large_watches();
    // Propagates the whole trail again from its start (with watches just
    // rebuilt), by the probing propagation inside a probing run.
    void propagate_from_start();
    // Chooses the two watches of a large clause and connects them; false on a bad clause.
    bool watch_large_clause(clause* c);
    void watch_all_large_clauses();
    void connect_occurrences();
    std::int8_t move_smallest_literal_to_front(bool satisfied_enough, std::uint32_t start, std::uint32_t size,
                                               unaligned_u32* lits);
    std::uint32_t new_clause(bool from_input, bool redundant, std::uint32_t glue, std::uint32_t size,
                             const std::uint32_t* lits);
    std::uint32_t new_binary_clause(bool from_input, bool redundant, std::uint32_t a, std::uint32_t b);
    std::uint32_t new_large_clause(bool from_input, bool redundant, std::uint32_t glue, std::uint32_t size,
                                   const std::uint32_t* lits);
    void delete_clause(clause* c);
    void delete_binary(bool redundant, std::uint32_t a, std::uint32_t b);
    void mark_eliminate(std::uint32_t v);
    void mark_subsume(std::uint32_t v);

    // ---- proof ----------------------------------------------------
    bool proof_active() const { return proof && proof->active(); }
    void proof_import_literal(std::uint32_t lit);
    void proof_import_literals(std::size_t n, const unaligned_u32* lits);
    void proof_add_line();
    void proof_delete_line();
    void proof_write_binary_line();
    void proof_write_ascii_line();
    void proof_add_clause(std::size_t n, const unaligned_u32* lits);
    void proof_add_unit(std::uint32_t lit);
    void proof_add_empty();
    void proof_delete_clause(std::size_t n, const unaligned_u32* lits);
    void proof_shrink_clause(const clause* c, std::uint32_t drop, std::uint32_t keep);
    void proof_delete_external_clause(std::size_t n, const std::int32_t* lits);
    void print_proof_statistics(bool verbose);
    bool release_proof();

    // ---- checker --------------------------------------------------
    bool checking_active() const { return checker != nullptr && debug && opt.check_level > 0; }
    void init_checker();
    void release_checker();
    bool checker_add_empty_clause();
    bool checker_add_unit(std::uint32_t lit);
    bool checker_add_binary(std::uint32_t a, std::uint32_t b);
    bool checker_add_clause(std::size_t n, const unaligned_u32* lits);
    // A clause derived by a sub-solver: checked like checker_add_clause when
    // `check`, else inserted unchecked (so later checks can use it).
    bool checker_add_derived(bool check, std::size_t n, const unaligned_u32* lits);
    bool checker_add_shrunken_clause(const clause* c, std::uint32_t drop, std::uint32_t keep);
    bool checker_remove_clause(const clause* c);
    bool checker_remove_literals(std::size_t n, const unaligned_u32* lits);
    bool checker_remove_external_clause(std::size_t n, const std::int32_t* lits);
    void checker_take_original(std::size_t n, const std::int32_t* lits);
    void import_external_literals(std::uint64_t n, const std::int32_t* lits);
    void import_internal_literals(std::size_t n, const unaligned_u32* lits);
    void import_internal_binary(std::uint32_t a, std::uint32_t b);
    bool check_line();
    void sort_checker_line();
    std::int32_t hash_checker_line() const;
    bool simplify_checker_line();
    void insert_checker_line(std::int32_t hash);
    bool bucket_redundant(std::uint64_t n);
    bool remove_line(std::uint64_t n);
    void unwatch_checker_literal(const bucket_ptr& line, std::uint32_t code);
    bucket_ptr find_line(std::uint64_t n);
    bool checker_propagate();
    void checker_resize_variables(std::uint32_t n);
    bool checker_add_imported();
    bool checker_remove_imported();
    void print_checker_statistics(bool verbose);
    bool ksat_check_satisfying_assignment();

    // ---- dump -----------------------------------------------------
    void dump_solver();
    const char* literal_to_string(std::uint32_t lit) const;
    const char* binary_to_string(std::uint32_t a, std::uint32_t b) const;
    std::string clause_to_string(const clause* c);
    std::string reference_to_string(std::uint32_t ref);
    void dump_import();
    void dump_map();
    void dump_extend();
    void dump_trail();
    void dump_values();
    void dump_binaries();

    // ---- phases ---------------------------------------------------
    void ksat_phase(const char* phase, stat_id id, const char* text);
    bool stop_simplifying(kis_profile_module m);

    // ---- assignment and propagation -------------------------------
    void assign_literal(bool probing_flag, std::uint32_t lvl, bool binary, bool redundant, std::uint32_t lit,
                        std::uint32_t reason);
    void assign_unit_with_proof(std::uint32_t lit);
    void assign_binary_implied(bool redundant, std::uint32_t lit, std::uint32_t other) {
        assign_literal(probing, assigned[other >> 1].level, true, redundant, lit, other);
    }
    void assign_large_implied(std::uint32_t lit, std::uint32_t ref, const clause* c) {
        assign_literal(probing, ksat_assignment_level(lit, c), false, false, lit, ref);
    }
    std::uint32_t ksat_assignment_level(std::uint32_t lit, const clause* c);
    clause* propagate_literal_full(const clause* ignore, std::uint32_t lit, int type);
    template <int type>
    clause* propagate_block(const clause* ignore, std::uint32_t lit);
    // Propagates the pending trail literals; n receives their count.
    clause* propagate_trail(const clause* ignore, int type, std::uint64_t& n);
    clause* search_propagate();
    clause* probing_propagate(const clause* ignore, bool flush_units);
    void backtrack(std::uint32_t new_level);
    bool backtrack_unassign(std::uint32_t lit);
    void update_target_and_best();
    bool is_valid_index(std::uint32_t lit) const {
        return static_cast<std::uint64_t>(lit) < variables_literals() || invalid_index(lit);
    }
    // The error of is_valid_index, out of line; always false.
    [[gnu::cold, gnu::noinline]] bool invalid_index(std::uint32_t lit) const;
    const char* literal_to_text(std::uint32_t lit) const;

    // ---- queue, heap, decisions -----------------------------------
    bool activate_literal(std::uint32_t lit);
    void deactivate_variable(std::uint32_t v);
    void mark_variable_eliminated(std::uint32_t v);
    std::uint32_t last_enqueued_unassigned_variable();
    void decide();
    void enqueue_variable(std::uint32_t v);
    void dequeue_variable(std::uint32_t v);
    void restamp_queue();

    // ---- arena ----------------------------------------------------
    std::uint32_t ksat_allocate_clause(std::uint64_t size);
    void shrink_clause_arena();
    // Cuts the arena to new_size words; a negative size or one beyond the
    // occupied words is logged as an error under fn and changes nothing.
    bool set_arena_end(std::int64_t new_size, const char* fn);
    void log_arena_change(const char* message, const void* old_start, std::size_t old_capacity);
    std::size_t clause_footprint(const clause* c) const;
    std::size_t clause_rounded(const clause* c) const { return (clause_footprint(c) + 15) & ~std::size_t{15}; }
    clause* next_clause(clause* c) {
        return reinterpret_cast<clause*>(reinterpret_cast<char*>(c) + clause_rounded(c));
    }
    clause* arena_begin() { return reinterpret_cast<clause*>(arena.data()); }
    clause* arena_end() { return reinterpret_cast<clause*>(arena.data() + arena.size()); }
    std::size_t reclaim_garbage_clause(clause* c);
    void mark_reason_clauses(std::uint32_t start);
    const char* clause_to_text(const clause* c);

    // ---- search loop --------------------------------------
    zk::result_status ksat_search();
    void start_search();
    void stop_search(int status);
    bool check_terminate(int mode);
    // Sets inconsistent once, with the empty clause to the checker and the proof.
    void derive_empty_clause();
    bool search_tick();
    bool ksat_increase_size(std::uint32_t n);
    void shrink_variable_tables();
    void resize_phases(std::uint32_t n);
    void extend();
    void report();
    // "name = value" texts of the report, in this file's text ring.
    static const char* format_named_real(const char* format, const char* name, double value);
    static const char* format_named_count(const char* name, std::uint64_t count);
    void report_if_verbose(bool verbose_only);
    int report_level() const;
    std::uint64_t statistic(stat_id id) const { return stats.get(id); }

    // ---- conflict analysis ----------------------------------------
    int analyze_conflict(clause* conflict_ptr);
    bool one_literal_on_conflict_level(clause* c, std::uint32_t& conflict_level);
    void learn_level_one_units(clause* c);
    clause* ksat_deduce_first_uip_clause(clause* c, int& status);
    [[gnu::always_inline]] inline bool analyze_literal(std::uint32_t lit);
    bool remove_resolvent_stack(std::vector<std::uint32_t>& stack, std::uint32_t lit);
    std::uint32_t recompute_glue(const clause* c, std::uint32_t limit);
    void analyze_clause_used(clause* c);
    clause* on_the_fly_strengthen(clause* c, std::uint32_t lit);
    void sort_deduced_clause();
    void learn_clause();
    void learn_binary_clause(std::uint32_t a);
    void learn_large_clause(std::uint32_t a, std::uint32_t glue);
    void count_learned_clause(std::uint32_t glue, std::uint32_t n);
    bool ksat_promote_clause(clause* c, std::uint32_t glue);
    clause* replace_ternary_by_binary(clause* c, std::uint32_t lit);
    void apply_on_the_fly_subsumption(clause* kept, clause* subsumed);
    void clear_analysis_levels();

    // ---- minimize and shrink --------------------------------------
    void ksat_minimize_clause();
    bool minimize_literal(bool strict, std::uint32_t lit, std::uint32_t depth);
    int check_minimizable(bool strict, std::uint32_t lit, std::uint32_t depth);
    bool minimize_along_large(bool strict, std::uint32_t ref, std::uint32_t lit, std::uint32_t depth);
    bool minimize_along_binaries(bool strict, std::uint32_t lit, std::uint32_t depth);
    void mark_poisoned(std::uint32_t v);
    void mark_removable(std::uint32_t v);
    void shrink_clause();
    std::size_t minimize_and_shrink_block(std::size_t begin, std::size_t end, std::uint32_t& removed,
                                          std::uint32_t& minimized);
    std::size_t next_block(std::size_t begin, std::size_t end, std::uint32_t& lvl, std::uint32_t& max_trail);
    std::uint32_t shrink_block(std::size_t begin, std::size_t end, std::uint32_t lvl, std::uint32_t max_trail);
    std::uint32_t shrink_literal(std::uint32_t lvl, std::uint32_t lit, bool large, bool& failed);
    std::uint32_t shrink_along_large(std::uint32_t lvl, std::uint32_t lit, std::uint32_t ref, bool& failed);
    std::uint32_t shrink_block_to_uip(std::size_t begin, std::size_t end, std::uint32_t uip);

    // ---- bumping and sorting --------------------------------------
    void bump_analyzed();
    void bump_focused();
    void rescale_scores();
    void fill_score_heap();
    void bump_reasons();
    void bump_reason_side_literals(std::uint64_t limit, std::uint32_t lit);
    void sort_ranks();
    void sort_levels();

    // ---- restarts, modes, rephasing, limits -----------------------
    void init_mode_averages(mode_block& m);
    void init_reluctant();
    void reluctant_countdown();
    void new_restart_limit();
    void init_limits();
    void init_mode();
    bool switching_search_mode();
    void switch_to_focused_mode();
    void switch_to_stable_mode();
    void new_mode_limit();
    void restart_mode_timer();
    char reset_phases();
    char apply_rephase(unsigned kind);
    void update_limit(zk::store::param interval, stat_id count, double (*growth)(double), bool scaled,
                      std::uint64_t& out);
    std::uint64_t scale_limit(std::uint64_t value) const;
    static double log_power_scale(std::uint64_t value, int power);
    std::uint64_t compute_effort_limit(zk::store::param effort, stat_id ticks, std::uint64_t base);
    mode_block& current_mode() { return modes[stable ? 1 : 0]; }

    // ---- reduction and collection -------------------------
    int ksat_reduce();
    bool collect_reducibles(std::vector<reducible>& v, std::uint32_t start);
    void mark_less_useful_clauses(std::vector<reducible>& v);
    void collect_garbage(bool compact, std::uint32_t start);
    void collect_garbage_dense();
    void flush_literal_watches(std::uint32_t lit, bool compact, std::uint32_t start);
    std::uint32_t sparse_sweep_garbage_clauses(bool compact, std::uint32_t start);
    void dense_sweep_garbage_clauses();
    void update_large_reason(std::uint32_t lit, clause* c);
    void move_redundant_clauses(std::uint32_t offset);
    void rewatch_clauses(std::uint32_t start);

    // ---- inprocessing -------------------------------------------------------
    std::vector<std::uint32_t> resolvent_literals;  // resolvents, each ended by 0xFFFFFFFF
    std::vector<watch_unit> gate_lists[2], other_lists[2];
    bool gates_need_resolving = false, binaries_first = false;
    int gate_kind = 0;  // gate of the last attempt: 1 equivalence, 2 and, 3 if-then-else, 4 definition
    std::uint32_t elimination_bound = 0;
    std::uint64_t max_bound_completions = 0;
    std::shared_ptr<tinysat> tiny;                  // sub-solver of a definition or sweeping phase
    std::vector<std::uint32_t> sweep_schedule;      // variables still to sweep
    // Limits of the elimination phase, read once when it starts.
    struct elimination_limits {
        std::uint64_t clause_limit = 100, occur_limit = 2000, subsume_occur_limit = 1000;
        bool equivalences = true, ands = true, ites = true, extract = true, incremental = false;
    } elim;
    void read_elimination_limits();

    bool phase_messages() const;
    void begin_simplifying(kis_profile_module m);
    void end_simplifying(kis_profile_module m);
    bool return_to_root();
    void assign_root_unit(std::uint32_t lit);
    std::uint32_t encode_extension(std::uint32_t lit) const;
    void push_extension_clause(std::uint32_t witness, const clause* c);
    void push_extension_binary(std::uint32_t witness, std::uint32_t other);
    void push_extension_unit(std::uint32_t witness);
    void ksat_disconnect_binary(std::uint32_t lit, std::uint32_t other);
    void separate_binary_watches(std::vector<std::uint32_t>* pairs, std::vector<saved_binary>* saved_out);
    void reconnect_saved_binaries(const std::vector<saved_binary>& saved_list);
    void rewatch_large_clauses();
    bool dense_propagate_literal(std::uint32_t t);
    bool dense_propagate();
    void flush_new_units();
    void resolvent_empty_or_unit_failed();
    // elimination
    void ksat_eliminate();
    void run_elimination_rounds();
    bool attempt_variable_elimination(std::uint32_t v, std::uint32_t& pivot);
    std::uint32_t count_occurrences(std::uint32_t lit);
    bool resolve_clause_sets(std::uint32_t l, const std::vector<watch_unit>& A, const std::vector<watch_unit>& B,
                             std::uint64_t& count, std::uint64_t limit);
    void commit_resolvents();
    void remove_variable_clauses(std::uint32_t pivot);
    void update_elimination_bound(bool complete);
    // gates and definitions
    std::uint32_t mark_binary_partners(std::uint32_t lit);
    void unmark_binary_partners(std::uint32_t lit);
    bool detect_equivalence(std::uint32_t lit);
    bool detect_and_gate(std::uint32_t lit, int side);
    bool detect_ite_gate(std::uint32_t lit, int side);
    std::uint64_t search_ite_partner(std::uint64_t& steps, std::uint32_t m, std::uint32_t x, std::uint32_t y);
    void split_off_gate_lists(std::uint32_t lit, int side);
    bool find_definition(std::uint32_t lit);
    // forward subsumption
    std::uint64_t dedupe_literal_binaries(std::uint32_t l);
    void remove_duplicate_binaries();
    void schedule_forward_candidates(std::vector<std::uint32_t>& schedule);
    void sort_by_size(std::vector<std::uint32_t>& schedule);
    bool check_occurrence_list(std::uint32_t l, bool with_binaries, std::uint32_t& d, std::uint64_t limit);
    bool forward_check_clause(clause* c, bool& strengthened, std::vector<std::uint32_t>& new_binaries);
    bool forward_subsume_round();
    // probing, substitution, backbones, vivification, sweeping
    void ksat_probe();
    void run_substitution();
    bool substitute_round(std::uint32_t round);
    void find_equivalent_literals(std::vector<std::uint32_t>& repr);
    void assign_found_units(std::vector<std::uint32_t>& list);
    void substitute_binaries(const std::vector<std::uint32_t>& repr);
    void substitute_large_clauses(const std::vector<std::uint32_t>& repr);
    void equivalence_binaries(bool add, std::uint32_t l, std::uint32_t r);
    void ksat_backbone_phase();
    std::uint64_t compute_backbone();
    void backbone_assign_literal(std::uint32_t lit, bool redundant, std::uint32_t reason);
    clause* backbone_propagate_trail();
    clause* backbone_propagate_literal(bool first, std::uint32_t lit);
    std::uint32_t backbone_analyze(clause* conflict_clause);
    void backbone_undo(std::uint64_t size, std::uint32_t lvl);
    std::uint64_t backbone_ticks_pending = 0;  // ticks of one backbone_propagate_trail
    void vivify_phase();
    void vivify_tier(int tier, std::uint64_t effort, double share);
    void schedule_vivify_candidates(const char* name, std::vector<std::uint32_t>& schedule,
                                    std::vector<std::uint32_t>& occ, int tier);
    bool simplify_vivification_candidate(clause* const c);
    void sort_vivify_schedule(std::vector<std::uint32_t>& schedule, const std::vector<std::uint32_t>& occ);
    void sort_by_occurrences(std::size_t n, unaligned_u32* lits, const std::vector<std::uint32_t>& occ);
    bool vivify_candidate(clause* c, std::vector<std::uint32_t>& buffer, const std::vector<std::uint32_t>& occ);
    bool vivify_analyze_conflict(clause* c, clause* conflict_clause, bool& irredundant);
    bool vivify_apply_learned(clause* c, std::uint32_t n, bool irredundant);
    void ksat_sweep();
    bool init_sweeper(sweeper_t& sweeper);
    // local search and warm-up
    void warm_up();
    void ksat_local_search();
    void run_walk();
    void load_walk_assignment();
    void setup_walker(walker& w, std::vector<std::uint32_t>& binaries);
    std::uint32_t attach_walk_binaries(walker& w);
    void attach_walk_large_clauses(walker& w, std::uint32_t first);
    void rewatch_walk_pairs(const std::vector<std::uint32_t>& pairs);
    void rewatch_walk_saved_binaries(const std::vector<saved_binary>& saved_list);
    void fit_break_table(walker& w);
    std::uint32_t walk_clause_literals(const walker& w, std::uint32_t idx, std::vector<std::uint32_t>& out);
    std::uint32_t pick_literal(walker& w);
    void walk_make_update(walker& w, std::uint32_t lit);
    void walk_break_update(walker& w, std::uint32_t lit);
    void flush_walk_trail(walker& w, bool keep);
    void record_walk_minimum(walker& w);
    void walking_loop(walker& w);
    void store_walk_phases(walker& w);
    void release_walker(walker& w);
    // compaction
    std::vector<std::uint32_t> compaction_map;  // per old variable: new literal of its positive literal
    std::uint32_t compute_compaction_map(std::vector<std::uint32_t>& map, std::uint32_t& fixed_lit);
    void compact_variables(std::uint32_t n, const std::vector<std::uint32_t>& map);
    // The literal that stands for lit after the renumbering (invalid when none).
    std::uint32_t compacted_literal(std::uint32_t lit) const { return renamed_literal(compaction_map, lit); }

    // The root value of a literal: its value when fixed at level 0, else 0.
    std::int8_t root_value(std::uint32_t lit) const {
        const std::int8_t v = values[lit];
        return (v != 0 && assigned[lit >> 1].level == 0) ? v : 0;
    }
    std::uint64_t variables_literals() const { return 2ull * vars; }
};

void sort_reducibles(std::vector<reducible>& v);

// The two occurrence lists of a pivot during definition extraction; the ids
// of tinysat's core clauses are offsets into them (side 0 first).
struct definition_extractor {
    std::uint32_t literal = 0;      // the pivot literal
    ksat_solver* solver = nullptr;
    watch_block watches[2];         // copies of the blocks of the pivot (0) and of its negation (1)
    watch_block& get_watch(unsigned i);
    // Appends the watch that tinysat's clause id stands for to its side's gate list.
    void add_core_id(std::uint32_t id);
};

// Replays the learned clauses of a core, each extended by `unit`, in the
// proof and the checker, keeping them in the solver's first proof
// bookkeeping buffer; the empty clause that ends the core fixes the unit
// and retires the replayed clauses.
struct lemma_extractor : i_lemma_extractor {
    ksat_solver* solver = nullptr;
    std::uint32_t lemmas = 0;          // on_lemma calls received
    std::uint32_t unit = invalid_lit;  // the definition's unit literal
    void on_lemma(bool learned, std::uint64_t size, const std::uint32_t* lits) override;
};

// SAT sweeping: the clauses around one variable (its environment) go to
// tinysat, whose models propose backbone literals and equivalent literals
// and whose cores, replayed in the solver, prove them.
// A new sweeping candidate, sorted by its occurrence count.
struct sweep_candidate {
    std::uint32_t occurrences, variable;
};

struct sweeper_t : i_lemma_extractor {
    static constexpr std::uint32_t none = 0xFFFFFFFFu;  // unlinked, empty, end of a class or saved clause
    ksat_solver* solver = nullptr;
    std::shared_ptr<kis::tinysat> tinysat;
    bool check_derived = false;
    std::vector<std::uint32_t> depths;      // per variable: 0 outside the environment, else entry depth + 1
    std::vector<std::uint32_t> reprs;       // per literal: representative (symmetric union-find)
    std::vector<std::uint32_t> prev, next;  // schedule links per variable
    std::uint32_t first = none, last = none;
    std::uint32_t encoded = 0;              // clauses given to tinysat for this environment
    std::uint32_t save_index = 0;           // core buffer filled by on_lemma
    std::vector<std::uint32_t> vars, clause_refs, clause_buffer, backbone, partition;
    std::vector<std::uint32_t> cores[2];    // saved core clauses, each ended by none
    std::uint64_t ticks_limit = 0;          // limit on the solver's tinysat ticks
    std::uint32_t clause_limit = 0, depth_limit = 0, variable_limit = 0;
    std::vector<std::uint32_t> scratch;     // the refined partition

    ~sweeper_t() override { release(); }
    void init(ksat_solver& s);
    std::uint32_t release();
    std::uint32_t schedule();
    std::uint32_t collect_candidates();
    void unschedule(std::uint32_t swept, std::uint32_t scheduled);
    void sweep_variable(std::uint32_t v);
    void add_variable(std::uint32_t depth, std::uint32_t lit);
    void add_binary(std::uint32_t depth, std::uint32_t lit, std::uint32_t other);
    void add_large_clause(std::uint32_t depth, std::uint32_t ref);
    void encode_clause(std::uint32_t depth);
    int sweep_solve();
    void set_tinysat_ticks_limit();
    void reset_environment();
    void on_lemma(bool learned, std::uint64_t size, const std::uint32_t* lits) override;
    void add_core(unsigned k);
    void delete_core(unsigned k);
    void refine_backbone();
    void refine_partition();
    void flip_backbone();
    void flip_partition();
    void sweep_equivalence(std::uint32_t a, std::uint32_t b);
    void substitute_literal(std::uint32_t x, std::uint32_t r);
    void remove_from_partition(std::uint32_t x);
    // helpers
    std::uint32_t representative(std::uint32_t lit);
    bool try_flip(std::uint32_t lit);
    void add_assumption(std::uint32_t lit);
    void save_core(unsigned k);
    void checker_derived(std::size_t n, const std::uint32_t* lits);
    std::uint64_t ticks() const;
    bool listed(std::uint32_t v) const { return v == last || next[v] != none; }
    void push_back(std::uint32_t v);
    void push_front(std::uint32_t v);
    void unlink(std::uint32_t v);
};

// Status text of a result code: "UNKNOWN", "SAT", ... "wrong_status".
const char* status_text(int status);

}  // namespace kis
