/*
 * Holds the glcs parameter table and answers typed reads by id. A read first asks the parameter
 * manager of the global holder, and if that has no value of the requested type, it parses the
 * default text of the table row. The table is the only state kept here; it is built once and never
 * changed, so the fallback works before a manager exists. Reads report no errors: an unknown id
 * simply yields false or zero.
 */
#include "sat/glcs/params.h"

#include "framework/app/manager_holder.h"

#include <charconv>
#include <cstdlib>

namespace glcs {

using zk::store::param_desc;
using zk::store::value_type;

// The table is a function-local static, so it is built on the first call, and C++ guarantees that
// this happens once even when several threads arrive together. Building it on demand also lets
// initializers in other source files call this without depending on static initialization order.
const zk::store::param_table& param_table() {
    // Each row is keyed by its id and holds the name, default, lower bound, upper bound, value
    // type and description. Numbers and booleans are all stored as text, so a typing slip in a
    // default is not caught by the compiler. The ids must agree with the constants in pid, since
    // reads go by id and never by name. When adding or editing a row, keep the default inside its
    // bounds and within the range of int for integer rows: the largest bound used here,
    // 2000000000, still fits a 32-bit int.
    static const zk::store::param_table table = {
        {3001, {"glcs.algorithm_enable", "false", "false", "true", value_type::boolean, "Enable/disable Glcs algorithm"}},
        {3002, {"glcs.quiet_mode", "false", "false", "true", value_type::boolean, "Disable all messages"}},
        {3003, {"glcs.profile_status", "false", "false", "true", value_type::boolean, "Enable/disable global profiling"}},
        {3004, {"glcs.verbose_level", "0", "0", "2", value_type::integer, "Verbose level for log messages"}},
        {3005, {"glcs.adapt", "true", "false", "true", value_type::boolean, "Adapt dynamically stategies after conflicts_threshold (1000.000) conflicts"}},
        {3006, {"glcs.permanent_tier_use", "false", "false", "true", value_type::boolean, "Use permanent-tier strategy for LBD (keep all LBD<=co and remove half of firstreduceDB other learnt clauses [reduce]"}},
        {3007, {"glcs.fix_rand_phase_restart", "false", "false", "true", value_type::boolean, "Fixes the first 7 levels at random phase"}},
        {3008, {"glcs.force_unsat", "true", "false", "true", value_type::boolean, "Force the phase for UNSAT"}},
        {3009, {"glcs.glu_reduction", "true", "false", "true", value_type::boolean, "Strategy to fire clause database reduction (must be false to fire Permanent-tier strategy)"}},
        {3010, {"glcs.lcm", "true", "false", "true", value_type::boolean, "Use inprocessing vivify"}},
        {3011, {"glcs.lcm_update_lbd", "false", "false", "true", value_type::boolean, "Updates LBD when doing LCM"}},
        {3012, {"glcs.luby_restart", "false", "false", "true", value_type::boolean, "Use the Luby restart sequence"}},
        {3013, {"glcs.no_reused_clauses", "false", "false", "true", value_type::boolean, "Dont export directly reused clauses [parallel,unstable]"}},
        {3014, {"glcs.flood_sharing", "false", "false", "true", value_type::boolean, "Flooding strategy for sharing clauses (exploratory feature) [parallel,unstable]"}},
        {3015, {"glcs.remove_older", "false", "false", "true", value_type::boolean, "When the FIFO for exchanging clauses between threads is full, remove older clauses [parallel]"}},
        {3016, {"glcs.rnd_init_act", "false", "false", "true", value_type::boolean, "Randomize the initial activity"}},
        {3017, {"glcs.show_statistics", "true", "false", "true", value_type::boolean, "Show solutions statistics"}},
        {3018, {"glcs.univ_cnf_parser_use", "true", "false", "true", value_type::boolean, "Use universal CNF parser"}},
        {3019, {"glcs.use_asymm", "false", "false", "true", value_type::boolean, "Shrink clauses by asymmetric branching. [Simp]"}},
        {3020, {"glcs.use_elim", "false", "false", "true", value_type::boolean, "Perform variable elimination. [Simp]"}},
        {3021, {"glcs.use_rchecks", "true", "false", "true", value_type::boolean, "Check if a clause is already implied. (costly) [Simp]"}},
        {3022, {"glcs.witness_output", "false", "false", "true", value_type::boolean, "Witness (answer) output"}},
        {3023, {"glcs.witness_in_file", "false", "false", "true", value_type::boolean, "Witness (answer) is written to file (*.w)"}},
        {3024, {"glcs.witness_binary_format", "false", "false", "true", value_type::boolean, "Witness (answer) in binary format [01]"}},
        {3025, {"glcs.ccmin_mode", "2", "0", "2", value_type::integer, "Controls conflict clause minimization (0=none, 1=basic, 2=deep)"}},
        {3026, {"glcs.permanent_tier_limit", "5", "2", "2000000000", value_type::integer, "permanent-tier: all learnt clauses with LBD<=co are permanent [reduce]"}},
        {3027, {"glcs.clause_lim", "20", "-1", "2000000000", value_type::integer, "Variables are not eliminated if it produces a resolvent with a length above this limit. -1 means no limit [Simp]"}},
        {3028, {"glcs.fifo_size_core", "100000", "10", "2000000000", value_type::integer, "Size of the FIFO structure for exchanging clauses between threads, by threads [parallel]"}},
        {3029, {"glcs.first_reduce_db", "2000", "0", "2000000000", value_type::integer, "The number of conflicts before the first reduce DB ,or the size of leernts if permanent_tier is used) [reduce]"}},
        {3030, {"glcs.grow_clauses", "0", "0", "2000000000", value_type::integer, "Allow a variable elimination step to grow by a number of clauses. [Simp]"}},
        {3031, {"glcs.inc_reduce_db", "300", "0", "2000000000", value_type::integer, "Increment for reduce DB [reduce]"}},
        {3032, {"glcs.lbd_frozen_clause", "30", "0", "2000000000", value_type::integer, "Protect clauses if their LBD decrease and is lower than (for one turn) [reduce]"}},
        {3033, {"glcs.lbd_minim_clause", "6", "3", "2000000000", value_type::integer, "The min LBD required to minimize clause"}},
        {3034, {"glcs.luby_restart_factor", "100", "1", "2000000000", value_type::integer, "Luby restart factor [reduce]"}},
        {3035, {"glcs.max_memory", "20000", "0", "2000000000", value_type::integer, "Maximum memory to use (in Mb, 0 for no software limit) [parallel]"}},
        {3036, {"glcs.max_solvers", "4", "0", "48", value_type::integer, "Maximum number of core threads to ask for (when nbthreads=0) [parallel]"}},
        {3037, {"glcs.phase_saving", "2", "0", "2", value_type::integer, "Controls the level of phase saving (0=none, 1=limited, 2=full)"}},
        {3038, {"glcs.rand_phase_restart", "0", "0", "3", value_type::integer, "The amount of randomization for the phase at each restart (0=none, 1=first branch, 2=first branch (no bad clauses), 3=first branch (only initial clauses)"}},
        {3039, {"glcs.rand_seed", "91648253", "0", "2000000000", value_type::integer, "Used by the random variable selection"}},
        {3040, {"glcs.restart_inc", "2", "1", "2000000000", value_type::integer, "Restart interval increase factor"}},
        {3041, {"glcs.size_lbd_queue", "50", "10", "2000000000", value_type::integer, "The size of moving average for LBD [restart]"}},
        {3042, {"glcs.size_minim_clause", "30", "3", "2000000000", value_type::integer, "The min size required to minimize clause"}},
        {3043, {"glcs.size_trail_queue", "5000", "10", "2000000000", value_type::integer, "The size of moving average for trail [restart]"}},
        {3044, {"glcs.solver_multithreads", "0", "0", "48", value_type::integer, "Number of core threads for the parallel solver (0 for automatic) [parallel]"}},
        {3045, {"glcs.spec_inc_reduce_db", "1000", "0", "2000000000", value_type::integer, "Special increment for reduce DB [reduce]"}},
        {3046, {"glcs.stats_interval", "5", "0", "10000", value_type::integer, "Seconds (real time) between two stats reports [parallel]"}},
        {3047, {"glcs.subsump_lim", "1000", "-1", "2000000000", value_type::integer, "Do not check if subsumption against a clause larger than this. -1 means no limit. [Simp]"}},
        {3048, {"glcs.clause_decay", "0.999", "0.0", "1.0", value_type::real, "The clause activity decay factor"}},
        {3049, {"glcs.garbage_frac", "0.2", "0.0", "2000000000.0", value_type::real, "The fraction of wasted memory allowed before a garbage collection is triggered"}},
        {3050, {"glcs.k_restart", "0.8", "0.0", "1.0", value_type::real, "The constant used to force restart"}},
        {3051, {"glcs.max_var_decay", "0.95", "0.0", "1.0", value_type::real, "The variable activity decay factor"}},
        {3052, {"glcs.r_restart", "1.4", "1.0", "5.0", value_type::real, "The constant used to block restart"}},
        {3053, {"glcs.rand_var_freq", "0.0", "0.0", "1.0", value_type::real, "The frequency with which the decision heuristic tries to choose a random variable"}},
        {3054, {"glcs.search_time_limit", "3600.0", "1.0", "864000.0", value_type::real, "Time limit for single search (sec) [reduce]"}},
        {3055, {"glcs.simp_garbage_frac", "0.5", "0.0", "2000000000.0", value_type::real, "The fraction of wasted memory allowed before a garbage collection is triggered during simplification. [Simp]"}},
        {3056, {"glcs.var_decay", "0.8", "0.0", "1.0", value_type::real, "The variable activity decay factor (starting point)"}},
    };
    // The reference stays valid until static objects are destroyed at program exit, so callers may
    // keep pointers to rows.
    return table;
}

namespace {
// Looks up one row and gives null for an id outside the table. The default readers below depend on
// that null to fall back to false or zero instead of dereferencing the end iterator.
const param_desc* row(zk::store::param id) {
    const auto& t = param_table();
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}

// Only the exact text "true" counts as true. "True", "1" or an unknown id all give false, so a
// misspelled default in a boolean row would silently turn the option off.
bool default_bool(zk::store::param id) {
    const param_desc* d = row(id);
    return d != nullptr && d->default_val == "true";
}
// Zero is the answer for an unknown id or unparsable text, and it can't be told apart from a row
// whose default really is 0, such as glcs.grow_clauses.
int default_int(zk::store::param id) {
    const param_desc* d = row(id);
    int v = 0;
    // from_chars leaves v untouched when the text is no number or doesn't fit, so the 0 set above
    // survives. It accepts a leading minus but stops at the first character that doesn't belong:
    // "-1" gives -1, while the real default "1.4" read as an integer gives 1.
    if (d != nullptr) std::from_chars(d->default_val.data(), d->default_val.data() + d->default_val.size(), v);
    return v;
}
// Works like the integer reader, with 0.0 as the fallback. An integer row also parses here, so "2"
// becomes 2.0.
double default_double(zk::store::param id) {
    const param_desc* d = row(id);
    double v = 0.0;
    // from_chars ignores the locale, so "0.95" is read with a decimal point even where the
    // program's locale uses a comma. It takes an explicit end pointer and throws nothing on bad
    // text.
    if (d != nullptr) std::from_chars(d->default_val.data(), d->default_val.data() + d->default_val.size(), v);
    return v;
}
}  // namespace

// The row's bounds play no part in this read; whatever the manager returns is passed on unchanged.
// The same holds for the integer and real versions.
bool param_bool(zk::store::param id) {
    zk::holder_ptr h = zk::global_manager_holder();
    // The holder is tested first because the && stops there when it is null. has_value is asked
    // with the type as well as the id, so get_bool is reached only after the manager has confirmed
    // a boolean value for this id.
    if (h && h->get_param_manager().has_value(id, value_type::boolean)) return h->get_param_manager().get_bool(id);
    return default_bool(id);
}
// The requested type must match the row's type. Without a manager, asking for a boolean row such
// as 3017 parses "true" as a number, which fails and gives 0 rather than 1.
int param_int(zk::store::param id) {
    zk::holder_ptr h = zk::global_manager_holder();
    // The holder is kept in a local, so the check and the read go through the same one even if the
    // global holder is replaced between them.
    if (h && h->get_param_manager().has_value(id, value_type::integer)) return h->get_param_manager().get_int(id);
    return default_int(id);
}
// Reads go through the manager on each call and nothing is cached here, so a changed value is seen
// by the next call. Code that needs one steady value during a long loop should read it once
// beforehand.
double param_double(zk::store::param id) {
    zk::holder_ptr h = zk::global_manager_holder();
    // An id the manager doesn't hold as a real falls through to the table: for 3052 that gives
    // 1.4.
    if (h && h->get_param_manager().has_value(id, value_type::real)) return h->get_param_manager().get_double(id);
    return default_double(id);
}

}  // namespace glcs
