#pragma once
// cdst::InternalState: the CDCL engine of the cdst solver.
//
// Internal literals are signed 32-bit integers; variables are 1..max_var.
// Per-literal tables are indexed by vlit(l), the value table by l itself
// (storage centred on 0), per-variable tables by |l|. Clauses of two or more
// literals live in one arena of 32-bit words addressed by cref; unit clauses
// are root assignments and the empty clause is the `unsat` flag.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/types.h"
#include "sat/cdst/search/indexed_heap.h"
#include "sat/cdst/search/profile.h"
#include "sat/cdst/search/random.h"
#include "sat/cdst/params.h"
#include "sat/cdst/search/reap.h"
#include "sat/cdst/inprocess/elim_stats.h"
#include "sat/cdst/search/types.h"
#include "sat/cdst/inprocess/simplify.h"

namespace cdst {

class External;
class ClauseIterator;

// Bits of the per-variable analysis flags (`flags`).
namespace var_flag {
constexpr std::uint8_t seen = 1, poison = 2, removable = 4, shrinkable = 16;
// Chain building: a literal of the clause being justified, and a variable
// whose justification is already in the chain.
constexpr std::uint8_t kept = 32, chained = 64;
}
// Bits of the per-variable assumption marks (`amarks`).
namespace assume_mark {
constexpr std::uint8_t assumed_pos = 1, assumed_neg = 2, assumed = 3, failed_pos = 4, failed_neg = 8;
inline std::uint8_t assumed_bit(int lit) { return lit > 0 ? assumed_pos : assumed_neg; }
inline std::uint8_t failed_bit(int lit) { return lit > 0 ? failed_pos : failed_neg; }
}  // namespace assume_mark
// Values of the per-variable status byte (`status`); 3 to 5 are the removed kinds.
namespace var_status {
constexpr std::uint8_t unused = 0, active = 1, fixed = 2;
}
class proof_hook;
class Proof;

// Scratch of one vivification round, destroyed at its end.
struct vivifier {
    std::vector<int> sorted;              // literals of the clause in the order they are decided
    bool redundant_mode = false;          // the round over redundant clauses
    std::vector<cref> vivify_schedule;    // clauses still to try, next one at the back
    std::vector<cref> analysis_stack;     // clauses of the implication graph still to mark
};

// View of an application-wide timer the solver consults at every solve.
struct global_timer_view {
    bool exists = false;          // false: no timer of that name
    bool running = false;         // a timer that is not running is ignored
    double elapsed_seconds = 0;   // accumulated time plus the current run
    double limit_seconds = 0;     // 0 = no limit
};
using global_timer_probe = std::function<global_timer_view()>;

// Binary max-heap of variables ordered by score (ties: smaller index first).
// Stable-mode decision order: higher score first, the smaller variable on ties.
struct score_order {
    const std::vector<double>* scores;  // the engine's score table
    bool operator()(int a, int b) const {
        const double sa = (*scores)[std::size_t(a)], sb = (*scores)[std::size_t(b)];
        return sa > sb || (sa == sb && a < b);
    }
};
using score_heap = indexed_heap<score_order>;

// Counters of the engine (all 64-bit).
struct statistics {
    std::int64_t conflicts = 0, stable_conflicts = 0, decisions = 0, propagations = 0, restarts = 0, reused = 0;
    std::int64_t learned_clauses = 0, learned_literals = 0, learned_units = 0, learned_binaries = 0;
    std::int64_t minimized = 0, shrunken = 0, reductions = 0, reduced = 0, flushes = 0, collections = 0;
    std::int64_t rephased = 0, walk_rounds = 0, walk_flips = 0, walk_propagations = 0, lucky_tried = 0, lucky_succeeded = 0;
    std::int64_t walk_broken_sum = 0;
    std::int64_t lucky_all_true = 0, lucky_all_false = 0, lucky_forward_true = 0, lucky_forward_false = 0;
    std::int64_t lucky_backward_true = 0, lucky_backward_false = 0, lucky_positive_first = 0, lucky_negative_first = 0;
    std::int64_t stable_phases = 0, chrono_backtracks = 0, eager_subsumed = 0, solves = 0, sections = 0;
    std::int64_t preprocessings = 0;  // preprocessing rounds run by the solve driver
    std::int64_t clauses_current = 0, redundant_current = 0, irredundant_current = 0, fixed = 0;
    std::int64_t stacked_clauses = 0, stacked_literals = 0;  // put on the extension stack
    std::int64_t extensions = 0, flipped = 0, searched = 0, backtracks = 0, shuffled = 0, rephased_random = 0;
    std::int64_t restart_levels = 0, stable_restarts = 0, reused_levels = 0, reused_stable = 0;
    std::int64_t rephased_best = 0, rephased_flipped = 0, rephased_inverted = 0, rephased_original = 0, rephased_walk = 0;
    std::int64_t otfs_strengthened = 0, otfs_subsumed = 0, strengthened = 0, subsumed = 0;
    std::int64_t glue_improved = 0, promoted_tier1 = 0, promoted_tier2 = 0;
    std::int64_t clauses_added = 0, redundant_added = 0, irredundant_added = 0, irredundant_literals = 0;
    std::int64_t garbage_clauses = 0, garbage_bytes = 0, garbage_literals = 0, original_units = 0;
    std::int64_t flushed_learned = 0, flushed_hyper = 0, eager_tried = 0, rescored = 0;
};

// State of one local search round (walk.cpp): the break-value scores, the
// falsified clauses and the work done, in propagation units.
struct walk_state {
    std::shared_ptr<random_generator_impl> generator;
    std::int64_t propagations = 0;
    std::int64_t limit = 0;
    std::vector<cref> broken;    // clauses all of whose literals are false
    std::vector<std::uint64_t> signatures;  // per broken clause: the bits of its literals
    double epsilon = 0;          // smallest positive entry of the table
    std::vector<double> table;   // score of break value k: base^k
    std::vector<double> scores;  // scratch: the scores of one clause's literals
    // seed: the generator's seed; odd rounds take the base from the size
    walk_state(double average_size, std::int64_t limit, std::int64_t round, std::uint32_t seed);
    ~walk_state();
};

class InternalState {
public:
    explicit InternalState(const options& opts);
    ~InternalState();
    InternalState(const InternalState&) = delete;
    InternalState& operator=(const InternalState&) = delete;

    // ---- formula input (from External) ----
    void reserve_vars(int new_max);
    void add_input_literal(int ilit);
    // Originals take ids 1..n; derived clauses (even while reading) start above.
    void set_original_count(std::int32_t n) {
        original_announced = n;
        last_clause_id = n;
        if (clause_id < n) clause_id = n;
    }

    // ---- assumptions ----
    void assume(int ilit);
    void reset_assumptions();
    void analyze_failing_assumptions();
    bool failed(int ilit);

    // ---- solving ----
    zk::result_status solve();
    bool limit(const std::string& name, int value);
    // Asked at every decision of the search and the lucky tries: while the
    // clock is read often within one coarse tick, the reads are spaced out
    // (see time_check_skip_); the flag and the countdown are seen on every call.
    bool terminated_asynchronously(unsigned factor) {
        if (time_check_skip_ != 0 && terminate_countdown == 0 && !termination_flag.load()) {
            --time_check_skip_;
            return false;
        }
        return check_termination(factor);
    }
    bool check_termination(unsigned factor);
    void reset_per_solve_settings();
    void stop_solve_watch() { solve_running_ = false; solve_stop_ = clock::now(); }
    // End of a solve with a proof: the checkers see every live clause as final.
    void finalize();

    // ---- queries ----
    int value(int ilit) const { return vals[ilit]; }
    int fixed_value(int ilit) const { return vtab[std::abs(ilit)].level == 0 ? vals[ilit] : 0; }
    bool is_unsat() const { return unsat; }
    int max_var_index() const { return max_var; }
    bool traverse_clauses(ClauseIterator& it);
    void set_user_phase(int ilit) { forced_phases[std::abs(ilit)] = ilit < 0 ? -1 : 1; }
    std::int64_t count_clauses() const { return stats.clauses_current + stats.fixed; }
    void set_global_timer(global_timer_probe p) { global_timer = std::move(p); }
    // Attaches (or with null detaches) the receiver of clause events.
    void set_proof_hook(std::shared_ptr<proof_hook> h) {
        proof = std::move(h);
        lrat_proof = nullptr;
    }
    void print_resource_usage();
    // Every counter of the search, the simplifiers and elimination, one log line each.
    void print_statistics();
    // The same counters as "c" lines on a stream (the benchmark driver).
    void print_statistics(std::FILE* out) const;

    // ---- settings, counters and the literal layer ----
    options opts;                   // copy of the settings taken at construction
    // The owner's live settings, for the options read at every use (the
    // reduction, restart, rephase and probing intervals, the reduction
    // target, the transitive-reduction switch): a change between solves
    // takes effect where the value is next used.
    const options* live = &opts;
    statistics stats;               // counters
    External* external = nullptr;   // the literal layer that owns the external numbering
    std::vector<int> i2e;           // internal to external variable, size max_var + 1, [0] = 0
    std::string prefix = "c ";      // report-line prefix
    double search_time_limit;       // seconds

    // ---- profiling modules, phase word and progress events ----
    profile_system profiles{&opts.profile_level};  // clocks of the profiling modules
    std::uint32_t mode = mode_bit::search;  // phase word: one bit per running phase
    bool preprocessing = false;     // the solve driver runs its preprocessing rounds
    int simplifier_depth = 0;       // simplifier brackets open (a round inside another)
    // Brackets of every simplifier: the clocks move from the search modules to
    // "simplify" and the technique's module, and `mode` gets its bits.
    bool start_simplifier(profile_module m, std::uint32_t bits);
    bool stop_simplifier(profile_module m, std::uint32_t bits);
    void start_search_clocks();
    void stop_search_clocks();
    // One progress event (flushes the log file when reporting is on).
    void report(char event);
    std::array<std::int64_t, 128> report_events{};  // events seen while reporting is on, per code
    double report_seconds = 0;      // time value of the last event seen
    // Progress lines: a header before the first and then before every
    // twentieth; solve clears both fields, so its first line has a header and
    // the switches of the lines are read again.
    int report_countdown = 0;
    bool report_settings_read = false;
    bool report_lines = false;      // lines shown (not quiet, verbose level above 0)
    bool report_solve_time = false; // the time column is the solving time
    double report_mb = 0;           // memory column of the last line
    void report_line(char event);

    // ---- checks against a known solution ----
    const std::vector<std::int8_t>* known_solution = nullptr;  // the literal layer's loaded solution
    // True while a known solution is loaded: derived facts are checked against it.
    bool checking_solution() const { return known_solution && !known_solution->empty(); }
    // One branch on the search's paths while no solution is loaded.
    // id: the id the clause holds at the check (0 before it gets one)
    void check_learned_against_solution(const int* lits, std::size_t n, std::int32_t id = 0) {
        if (checking_solution()) check_learned_clause_on_solution(lits, n, id);
    }
    void check_shrunken_against_solution(cref r) {
        if (checking_solution()) check_shrunken_clause_on_solution(r);
    }
    void check_learned_clause_on_solution(const int* lits, std::size_t n, std::int32_t id);
    void check_shrunken_clause_on_solution(cref r);

    // ---- clause store, trail and assignment (public for the phase files) ----
    using clock = std::chrono::steady_clock;

    int max_var = 0;                        // largest internal variable
    std::size_t vsize = 0;                  // capacity in variable slots
    std::vector<std::int8_t> vals_mem;      // value storage, size 2·vsize
    std::int8_t* vals = nullptr;            // centred: vals[l] for -vsize < l < vsize
    std::vector<Var> vtab;                  // per variable assignment record
    std::vector<watch_list, big_table_allocator<watch_list>> watches;  // per literal (vlit), binary watches first after rebuild
    clause_arena arena;                     // clause records
    std::vector<cref> clauses;              // every clause record in creation order
    std::vector<int> trail;                 // assigned literals in order
    std::vector<Level> control;             // level frames, [0] = root
    std::size_t propagated = 0;             // trail position propagation has reached
    std::size_t conflict_free_trail = 0;    // trail prefix known free of conflicts
    cref conflict = k_no_reason;            // clause found falsified, k_no_reason if none
    cref ignored_clause = k_no_reason;      // flagged garbage for a moment: propagation skips it, keeps its watches
    bool unsat = false;                     // the empty clause was derived
    bool iterating = false;                 // a unit was learned since the loop looked
    bool stable = false;                    // stable (scores) or unstable (queue) mode
    bool lucky_running = false;             // lucky tries: no phase saving, no statistics
    bool force_saved_phase = false;         // decisions follow the saved phases first
    std::int32_t clause_id = 0;             // last clause id drawn
    std::int32_t original_announced = 0;    // N original clauses announced by the input
    std::int32_t original_numbered = 0;     // original clauses numbered so far
    std::int32_t last_clause_id = 0;        // last original id handed out
    std::vector<std::int32_t> unit_ids;     // per literal (vlit) id of its root unit, 0 = none

    // ---- per-variable tables: phases, flags, status, marks, scores, bump queue ----
    std::vector<std::int8_t> saved_phases, target_phases, best_phases, forced_phases, minimum_phases;
    std::vector<std::int8_t> previous_phases;  // the walk's starting phases: the saved phases after the last round
    std::vector<std::uint8_t> flags;        // analysis bits (var_flag)
    std::vector<std::uint8_t> status;       // var_status, or a removed kind (eliminated, substituted, pure)
    std::vector<std::uint8_t> amarks;       // assumption and failed marks per sign (assume_mark)
    bool active(int v) const { return status[std::size_t(v)] == var_status::active; }
    std::int64_t active_count = 0;          // variables with status active
    std::int64_t fixed_count = 0;           // variables with status fixed
    // Every status change goes through here so the counts stay exact.
    void set_status(int v, std::uint8_t s) {
        std::uint8_t& t = status[std::size_t(v)];
        active_count -= t == var_status::active;
        fixed_count -= t == var_status::fixed;
        t = s;
        active_count += s == var_status::active;
        fixed_count += s == var_status::fixed;
    }
    // Per variable: how often it was frozen and not yet melted; the largest
    // value means frozen for good. Simplifiers may not remove a frozen variable.
    std::vector<std::uint32_t> frozen_counts;
    static constexpr std::uint32_t k_frozen_for_good = 4294967295u;
    bool frozen(int v) const { return frozen_counts[std::size_t(v)] != 0; }
    void freeze(int v) {
        std::uint32_t& c = frozen_counts[std::size_t(v)];
        if (c != k_frozen_for_good) c++;
    }
    void melt(int v) {
        std::uint32_t& c = frozen_counts[std::size_t(v)];
        if (c != k_frozen_for_good && c != 0) c--;
    }
    bool seen(int v) const { return flags[std::size_t(v)] & var_flag::seen; }
    std::vector<std::int8_t> marks;         // clause-adding scratch: sign of the literal that marked it
    std::vector<std::uint8_t> subsume_cand; // per variable: in a clause added or changed since the last full subsumption round
    std::vector<std::uint8_t> ternary_cand; // per variable: in a three-literal clause added or changed since it was last a ternary pivot
    std::int64_t marked_ternary = 0;        // how often a ternary_cand bit was set
    std::int64_t ternary_marks_stored = -1; // marked_ternary when a ternary call last left marked variables
    // Irredundant, kept, or within the limits of the last reduction.
    bool likely_to_stay(const Clause* c) const {
        return !c->redundant() || c->keep() || (std::int64_t(c->glue) <= kept_glue && std::int64_t(c->size) <= kept_size);
    }
    void mark_subsume_candidates(const Clause* c) {
        for (std::uint32_t k = 0; k < c->size; k++) subsume_cand[std::size_t(std::abs(c->lits()[k]))] = 1;
        if (!c->redundant()) {
            // a new irredundant clause may be blocked on one of its literals
            std::vector<std::uint8_t>& bc = estats.block_cand;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const unsigned code = vlit(c->lits()[k]);
                if (code < bc.size()) bc[code] = 1;
            }
        }
        if (c->size != 3) return;
        for (std::uint32_t k = 0; k < 3; k++) {
            std::uint8_t& bit = ternary_cand[std::size_t(std::abs(c->lits()[k]))];
            if (!bit) {
                bit = 1;
                marked_ternary++;
            }
        }
    }
    std::vector<double> scores;             // EVSIDS scores
    double score_inc = 1.0;                 // current score increment
    score_heap heap{score_order{&scores}};  // stable-mode order
    std::vector<int> qprev, qnext;          // bump queue links, 0 = none
    std::vector<std::int64_t> stamps;       // bump stamps, increasing along the queue
    int queue_first = 0, queue_last = 0, queue_unassigned = 0;  // queue ends and search pointer
    // The bump queue's relinking, written once: v after queue_last / before
    // queue_first, and v taken out of the queue.
    void queue_append(int v) {
        qprev[std::size_t(v)] = queue_last;
        qnext[std::size_t(v)] = 0;
        if (queue_last) qnext[std::size_t(queue_last)] = v;
        else queue_first = v;
        queue_last = v;
    }
    void queue_prepend(int v) {
        qnext[std::size_t(v)] = queue_first;
        qprev[std::size_t(v)] = 0;
        if (queue_first) qprev[std::size_t(queue_first)] = v;
        else queue_last = v;
        queue_first = v;
    }
    void queue_unlink(int v) {
        const int p = qprev[std::size_t(v)], n = qnext[std::size_t(v)];
        if (p) qnext[std::size_t(p)] = n;
        else queue_first = n;
        if (n) qprev[std::size_t(n)] = p;
        else queue_last = p;
    }
    std::int64_t queue_stamp = 0;           // stamp of queue_unassigned
    std::int64_t bumped = 0;                // stamps handed out

    // ---- assumption list and failed marks state ----
    std::vector<int> assumptions;           // internal assumption literals
    bool failed_analyzed = true;            // failed marks are up to date

    // ---- conflict analysis scratch (kept between conflicts) ----
    std::vector<int> clause_buf, analyzed, levels_seen, minimize_stack, original, shrinkable;
    std::vector<std::int64_t> level_stamps;
    std::int64_t glue_stamp = 0;
    std::vector<std::uint64_t> sort_keys, sort_keys_scratch;  // keys of literals being sorted

    // ---- search control: restart, reduce, rephase and mode limits, averages ----
    std::int64_t restart_limit = 0, reduce_limit = 0, rephase_limit = 0, stabilize_limit = 0;
    std::int64_t stabilize_increment = 0, flush_limit = 0, flush_increment = 0, last_reduce = -1;
    std::int64_t rephase_count[2] = {0, 0};
    std::int64_t target_trail_size = 0, best_trail_size = 0, last_rephase_conflicts = 0;
    char rephased = 0;
    std::int64_t luby_u = 1, luby_v = 1, reluctant_period = 0, reluctant_countdown = 0, reluctant_limit = 0;
    bool reluctant_trigger = false, reluctant_limited = false;
    bool limits_initialised = false;
    std::int64_t kept_size = 0, kept_glue = 0;
    std::size_t fixed_at_last_collect = 0;
    std::size_t arena_copied_words = 0;     // arena words filled by the last collection
    std::vector<cref> gc_order;             // collection scratch: copy order
    clause_arena gc_spare_arena;            // the arena before the last collection, reused by the next
    watch_list gc_watch_scratch;    // collection scratch: long watches of one list
    search_averages averages;               // current mode's averages and the other mode's
    std::int64_t walk_minimum = 2147483647;  // fewest broken clauses any walk reached

    // ---- solve limits, termination, global timer and proof hook ----
    std::int32_t terminate_countdown = 0;
    std::int64_t conflicts_setting = -1, decisions_setting = -1, preprocessing_setting = 0, localsearch_setting = 0;
    std::int64_t conflict_limit = -1, decision_limit = -1, localsearch_rounds = 0;
    std::int64_t last_progress_conflicts = 0;
    std::atomic<bool> termination_flag{false};
    global_timer_probe global_timer;
    global_timer_view timer_view;           // the application timer as read at solve start
    clock::time_point timer_read_at;        // when it was read
    std::shared_ptr<proof_hook> proof;      // clause-event receiver, null when none
    void emit(int kind, std::int32_t id, const int* lits, std::size_t n);  // 0 original, 1 derived, 2 deleted

    // ---- LRAT chains built by the engine ----
    // Set while the engine supplies chains (cdst.lrat_use on, cdst.lrat_external_use
    // off): an emitter fills lrat_chain before a derived-clause event, and the
    // event consumes it. An event without a chain gets one from the chain builder.
    Proof* lrat_proof = nullptr;
    bool lrat_chains() const { return lrat_proof != nullptr; }
    std::vector<unsigned> lrat_chain;       // chain of the next derived clause
    cref unit_reason = k_no_reason;         // reason of the root unit about to be learned, if known
    cref chain_start = k_no_reason;         // analysis: the clause the resolvent was derived from
    std::vector<int> chained_vars;          // variables marked kept / chained while a chain is built
    struct chain_frame {
        cref clause;                        // clause whose false literals are being justified
        int implied;                        // its true literal (0 for the starting clause)
        std::uint32_t next;                 // next literal position
    };
    std::vector<chain_frame> chain_stack;   // depth-first justification stack
    // Probing with internal chains and hyper-binary resolution off: for each
    // implication a -> b of the running probe found through a long reason,
    // the chain that proves it, keyed by (vlit(a) << 32) | vlit(b); emptied
    // after every probe.
    std::unordered_map<std::uint64_t, std::vector<unsigned>> hyper_binary_chains;
    static std::uint64_t chain_key(int a, int b) { return (std::uint64_t(vlit(a)) << 32) | vlit(b); }
    // Appends to lrat_chain the justification of every false literal of `from`
    // not marked kept: its root unit, or recursively its reason, each
    // antecedent before the clause that needs it; then from's id. False (chain
    // emptied) when a literal has neither, or `from` has a literal not false.
    bool chain_implied_by(cref from);
    // Marks the literals of a clause about to be justified (and clears them).
    void mark_chain_kept(const int* lits, std::size_t n);
    void clear_chain_marks();
    // Marks the variables of c's root-false literals not marked yet; with
    // `append` also appends the unit ids of their negations to lrat_chain.
    // False when such a unit has no id.
    bool chain_root_false_literals(const Clause* c, bool append);
    // lrat_chain for root unit lit from its reason r (r's other literals root-false).
    bool chain_root_unit(int lit, cref r);
    // lrat_chain for the empty clause from a clause falsified at the root.
    bool chain_root_conflict(cref r);
    // Appends the root units of the false literals of lits (each variable once).
    bool chain_root_literals(const int* lits, std::size_t n);
    // lrat_chain for a resolvent of two clauses, or a clause strengthened by
    // another: the root units of their false literals (each variable once),
    // then `first` (which becomes unit) and `second` (which clashes).
    bool chain_resolution(cref first, cref second);
    // A reason of root unit lit among its watches (other literals root-false).
    cref find_root_reason(int lit);
    // learn_root_unit with the chain in lrat_chain; a lit already false turns
    // it into the chain of the empty clause.
    void learn_root_unit_chained(int lit);
    clock::time_point created_, solve_start_, solve_stop_;
    std::int64_t last_time_check_ms = -1;  // coarse clock at the last time-limit check that read the clock
    // Timed calls left to answer without reading the coarse clock, and the
    // current spacing: it doubles (up to 31) while consecutive reads fall into
    // the same coarse tick, and drops to 0 once the tick has moved on, so that
    // a limit is seen at most 31 calls after the tick that reaches it.
    std::uint32_t time_check_skip_ = 0, time_check_stride_ = 0;
    bool solve_running_ = false;

    // ---- engine operations ----
    Clause* cl(cref r) { return reinterpret_cast<Clause*>(&arena[r]); }
    int level() const { return int(control.size()) - 1; }
    cref new_clause(const std::vector<int>& lits, bool redundant, unsigned glue);
    // lowers the glue of a learned clause, promoting it between tiers
    void improve_glue(Clause* c, unsigned new_glue);
    void watch_clause(cref r);
    void mark_garbage(cref r);
    void add_original_clause(std::int32_t id);
    void assign_root_unit(std::int32_t id, int lit);
    void learn_empty_clause();
    void learn_unit_clause(int lit);
    void mark_fixed(int lit);
    void search_assign(int lit, int lvl, cref reason);
    void assign_decision(int lit);
    bool propagate();
    // The walk of `propagate`; with Prefetch it fetches clause records ahead,
    // with Deep (the lucky tries over large clause memory) also several trail
    // literals ahead.
    template <bool Prefetch, bool Deep = false>
    void propagate_walk(cref& confl, std::int64_t& visited, std::int64_t& opened);
    // Clause records are fetched ahead while the walks open a large share of
    // the entries they visit; recent counts of both, halved as they grow.
    std::int64_t walk_visited = 0, walk_opened = 0;
    bool walk_prefetch = true;
    // The lucky tries take the deep walk (off: the walk of the search; the
    // tests compare the two).
    bool deep_walk = true;
    void backtrack(int new_level);
    void analyze();
    int conflict_level(int& forced);
    cref strengthen_reason(cref reason, int uip);
    std::vector<int> otfs_old;              // literals of the reason before on-the-fly strengthening
    int choose_backjump_level(int jump);
    void minimize_clause();
    void shrink_and_minimize_clause();
    void sort_learned_literals();
    void shrink_block(std::size_t begin, std::size_t end, int block_level);
    int shrink_literal(int lit, int block_level, std::uint32_t max_trail);
    [[gnu::cold, gnu::noinline]] void log_missing_shrink_reason(int uip) const;
    Reap shrink_reap;                       // shrinkable literals of a block by trail distance
    bool minimize_literal(int lit, int depth);
    void bump_variables();
    void bump_score(int v);
    void bump_queue(int v);
    void rescale_scores();
    void eager_subsume(cref c);
    zk::result_status decide();
    int next_decision_variable();
    int initial_phase() const { return opts.phase_use ? 1 : -1; }
    bool restart_due();
    void restart();
    int reusable_levels();
    void rephase();
    void save_target_and_best_phases();
    void shuffle_scores();
    void shuffle_queue();
    void reduce();
    void protect_reasons(bool on);
    bool mark_satisfied_clauses();
    bool remove_falsified_literals(cref r);
    void garbage_collection(bool flush_watches = false);
    void connect_watches(bool irredundant_only = false);
    void init_averages();
    void swap_averages();
    void tick_reluctant();
    bool search_limits_hit();
    zk::result_status already_solved();
    zk::result_status restore_if_needed();
    // The search's steps for an external propagator, run after every
    // conflict-free propagation and on a complete assignment. None is ever
    // attached, so propagation succeeds exactly when no conflict is pending
    // and every model is accepted; neither changes any state.
    bool external_propagate() const { return conflict == k_no_reason; }
    bool external_check_model() const { return true; }
    zk::result_status run_search();
    zk::result_status local_search();
    zk::result_status walk_round(std::int64_t limit, bool use_previous);
    int walk_pick_literal(walk_state& state, cref clause);
    void walk_flip_literal(walk_state& state, int lit);
    zk::result_status search_lucky_phases();
    int lucky_try(int kind);
    int lucky_decide_all(bool forward, bool positive, unsigned factor);
    void produce_failed_assumptions();
    void set_limits();
    void enqueue_new_variables(int old_max, int new_max);
    double density() const;
    bool all_assigned() const { return trail.size() == std::size_t(max_var) && propagated == trail.size(); }

    // ---- root-level simplifiers (probe.cpp, decompose.cpp, ternary.cpp, deduplicate.cpp,
    //      subsume.cpp, vivify.cpp, transred.cpp) ----
    simplifier_state simp;                  // their state and counters
    bool probe_due();
    bool subsume_due();
    void probe_round(bool update_limits);
    bool probe_pass();
    void collect_probe_candidates(bool refilter);
    void assign_probe_literal(int lit, int parent);
    bool propagate_probe();
    void propagate_probe_binary();
    int probe_parent(int lit) const { return lit < 0 ? -simp.probe_parents[std::size_t(-lit)] : simp.probe_parents[std::size_t(lit)]; }
    int find_probe_dominator(int a, int b);
    int derive_hyper_binary(cref reason);
    void analyze_failed_probe(int probe);
    // Chain builders of probing (internal chains only): the chain of `clause`
    // down to the root units and to `root` (whose literal is taken as given),
    // into lrat_chain, the caller clearing the marks; the chain of a root unit
    // implied by `probe_reason` (all its literals but `except` assigned).
    bool collect_probe_chain(int root, cref clause);
    void collect_root_unit_chain(int except);
    void init_hyper_binary_chains();
    bool decompose_round();
    bool decompose_components();  // the work of one round inside its bracket
    bool ternary_round();
    void deduplicate_binaries();
    void deduplicate_lists();  // the scan of every watch list, inside the bracket
    void subsume_round(bool update_limits);
    bool subsume_clauses(bool reconnect = true);
    // 1: c subsumed (garbage); -1: c lost a literal and was appended to
    // `strengthened`; 0: neither.
    int check_subsumption(cref c, std::vector<cref>& strengthened);
    // Removes lit from c in place (proof events included; a caller that
    // builds chains fills lrat_chain first); answers the known-solution check.
    void strengthen_by_literal(cref c, int lit);
    // vivification (vivify.cpp)
    void vivify_round(bool redundant_mode, std::int64_t budget);
    void vivify_clause(vivifier& vv, cref c);
    void vivify_assign(int lit, cref reason);
    bool vivify_propagate();
    void vivify_backtrack(int new_level);  // backtrack keeping the binary index within the trail
    void vivify_analyze(vivifier& vv, cref start, bool& only_binary);
    void vivify_collect(cref c, int key);
    void vivify_replace(cref c);
    bool vivify_chain(int key, cref c);  // appends the LRAT chain of the implication graph below c
    void flush_vivify_schedule(std::vector<cref>& schedule);
    bool vivify_reuse_trail = true;         // false: every clause starts from the root (for comparisons)
    void transitive_reduction();
    void transitive_reduction_walk();  // the budgeted walk over the candidates, inside the bracket
    cref replace_clause(cref old, const std::vector<int>& lits);
    void learn_root_unit(int lit);
    void make_irredundant(cref r);
    std::int64_t active_variables() const { return active_count; }
    std::int64_t effort_budget(std::int64_t since, std::int64_t rel, std::int64_t lo, std::int64_t hi) const;

    // ---- variable elimination and restoring (elim.cpp, gates.cpp, restore.cpp) ----
    std::vector<std::uint8_t> elim_cand;    // per variable: 1 candidate of the next elimination round; grows with 1
    elim_statistics estats;                 // elimination counters and limits
    void elim_round(bool update_limits);
    bool elim_due() const;
    void reactivate_variable(int v);
    void note_removed_irredundant(cref r);
    // The marks of one literal removed from an irredundant clause.
    void note_removed_literal(int lit);
    bool block_round();
    std::int64_t cover_pass();
    std::int64_t inactive_variables() const;
    bool should_compact();
    void compact_variables();

    // ---- globally blocked clause conditioning (condition.cpp) ----
    bool conditioning_due() const;
    void condition(bool update_limits);
    std::int64_t condition_clauses(std::int64_t delta);
};

// Holds one simplifier bracket for the length of a scope.
class simplifier_scope {
public:
    simplifier_scope(InternalState& s, profile_module m, std::uint32_t bits) : s_(s), m_(m), bits_(bits) {
        s.start_simplifier(m, bits);
    }
    ~simplifier_scope() { s_.stop_simplifier(m_, bits_); }
    simplifier_scope(const simplifier_scope&) = delete;
    simplifier_scope& operator=(const simplifier_scope&) = delete;

private:
    InternalState& s_;
    profile_module m_;
    std::uint32_t bits_;
};

}  // namespace cdst
