// The solver object: construction, initialisation, release, literal import,
// value queries, clause dereference, parameter copy and configuration.
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "cnf/cnf_parser.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/param_store.h"
#include "framework/util/time_utils.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Holds the life of a solver object and its outside view of literals, clauses and parameters.
// ksat_init() loads the parameters through apply_params(), which copies those of the hot paths
// into opt, and then sets up the search structures; ksat_release() gives them back. Literals from
// outside pass through ksat_import_literal(), which numbers variables in order of first use and
// records both directions in internals and exports. ksat_value() follows the same table back after
// a search and runs extend() for eliminated variables when needed.
constexpr category_type kCat = category_type::ksat;

const char* status_text(int status) { return zk::result_status_short_name(status); }

// Adding half a unit before the shift rounds to the nearest unit: 1536 bytes become (1536 + 512)
// >> 10 = 2 KB.
const char* format_bytes(std::uint64_t b) {
    if (b < 1024) return zk::ring_format("%zu bytes", b).c_str();
    if (b < (1ull << 20)) return zk::ring_format("%zu bytes (%zu KB)", b, (b + 512) >> 10).c_str();
    if (b < (1ull << 30)) return zk::ring_format("%zu bytes (%zu MB)", b, (b + (1ull << 19)) >> 20).c_str();
    if (b < (1ull << 40)) return zk::ring_format("%zu bytes (%zu GB)", b, (b + (1ull << 29)) >> 30).c_str();
    return zk::ring_format("%zu bytes (%zu TB)", b, (b + (1ull << 39)) >> 40).c_str();
}

// A request for 0 bytes returns null without a log line, so null means failure only for a non-zero
// size. The memory comes from malloc and belongs to the caller.
void* ksat_malloc_bytes(std::uint64_t bytes) {
    void* p = bytes ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    if (bytes && p == nullptr)
        ZK_LOG(level_type::critical, kCat, "kis::ksat_malloc", "out-of-memory allocating %zu bytes", bytes);
    return p;
}

namespace {
// A drawn value moved into the row's range.
double clamp_to_row(double v, const zk::store::param_desc& d) {
    // The table keeps its bounds as text. With a row from 1 to 100, a drawn 250 becomes 100.
    const double lo = std::atof(d.min_val.c_str()), hi = std::atof(d.max_val.c_str());
    return v < lo ? lo : (v > hi ? hi : v);
}

bool framework_checking() {
    zk::holder_ptr h = zk::global_manager_holder();
    return h && h->get_param_manager().is_debug_mode();
}
}  // namespace

ksat_solver::ksat_solver() : stats(this, false) {
    watch_store_.stack_data.reserve(4096);
    watch_store_.stack_data.push_back(make_unit(0));
    reluctant_u = reluctant_v = 1;
    terminate.store(0);
    // A first value until apply_params() combines this check with the debug parameter.
    debug = framework_checking();
}

ksat_solver::~ksat_solver() {
    // Runs before the proof and the checker go, because it ends a running thread and calls
    // release_checker().
    ksat_release();
    proof.reset();
    checker.reset();
}

// ---- parameters ------------------------------------------------------------

bool ksat_solver::p_bool(zk::store::param id) const {
    // The readers give a neutral value when there is no store or the id is not held with this
    // type: false, 0, 0.0 or an empty text. A missing switch thus reads as off, and a missing
    // search time limit as no limit.
    if (!params || !params->contains(id, zk::store::value_type::boolean)) return false;
    return params->get_bool(id);
}
int ksat_solver::p_int(zk::store::param id) const {
    if (!params || !params->contains(id, zk::store::value_type::integer)) return 0;
    return params->get_int(id);
}
double ksat_solver::p_double(zk::store::param id) const {
    if (!params || !params->contains(id, zk::store::value_type::real)) return 0.0;
    return params->get_double(id);
}
std::string ksat_solver::p_string(zk::store::param id) const {
    if (!params || !params->contains(id, zk::store::value_type::string)) return std::string();
    return params->get_string(id);
}

bool ksat_solver::set_params_from_configuration() {
    // A mode chosen beforehand wins; the configuration text is read only when none is set. The
    // profile is then written over the values already in params, and parameters it does not name
    // keep theirs.
    if (mode == configuration_mode::none) mode = parse_configuration_mode(p_string(pid::configuration));
    ZK_LOG(level_type::info, kCat, "kis::ksat_solver::set_params_from_configuration",
           "Setting parameters from configuration mode(%d) = <%s>\t [id = %d]", static_cast<int>(mode),
           configuration_mode_name(mode), id);
    // The cast makes a negative mode a large number, so one comparison refuses both ends of the
    // range.
    if (static_cast<unsigned>(mode) > 6) return false;
    if (!params) params = std::make_shared<zk::store::param_store>();
    zk::store::param_store& s = *params;
    // Shared by basic and plain. A stable_mode of 0 keeps the search focused, as it neither starts
    // stable nor switches.
    auto plain = [&s]() {
        for (zk::store::param p : {pid::bump_reasons_use, pid::chrono_use, pid::compact_gc_use,
                                   pid::on_fly_strengthen_use, pid::rephase_use, pid::simplify_use, pid::tumble_use})
            s.put_bool(p, false);
        s.put_int(pid::stable_mode, 0);
    };
    switch (mode) {
        case configuration_mode::none: break;
        case configuration_mode::def:
            s.put_int(pid::target_mode, 1);
            s.put_int(pid::restart_interval, 1);
            s.put_int(pid::stable_mode, 1);
            break;
        case configuration_mode::basic:
            plain();
            s.put_bool(pid::restart_use, false);
            s.put_bool(pid::reduce_use, false);
            s.put_bool(pid::minimize_use, false);
            break;
        case configuration_mode::plain: plain(); break;
        case configuration_mode::sat:
            s.put_int(pid::target_mode, 2);
            s.put_int(pid::restart_interval, 50);
            s.put_int(pid::stable_mode, 1);
            break;
        case configuration_mode::unsat:
            s.put_int(pid::target_mode, 1);
            s.put_int(pid::restart_interval, 1);
            s.put_int(pid::stable_mode, 0);
            break;
        case configuration_mode::user: {
            // Drawn values are clamped into the table's ranges; unknown ids are
            // refused and boolean rows take booleans.
            const auto& table = param_table();
            for (const zk::result_unit& u : parameter_set) {
                auto it = table.find(u.param);
                if (it == table.end()) {
                    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::set_params_from_configuration",
                           "Unknown parameter id <%d> in parameter set refused [id = %d]",
                           static_cast<int>(u.param), id);
                    continue;
                }
                const zk::store::param_desc& d = it->second;
                // The row's type decides how the value is stored: non-zero means true for a
                // boolean, and an integer is clamped before its fraction is dropped.
                if (d.type == zk::store::value_type::boolean) {
                    s.put_bool(u.param, u.value != 0);
                } else if (d.type == zk::store::value_type::integer) {
                    s.put_int(u.param, static_cast<int>(clamp_to_row(static_cast<double>(u.value), d)));
                } else if (d.type == zk::store::value_type::real) {
                    s.put_double(u.param, clamp_to_row(static_cast<double>(u.value), d));
                } else {
                    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::set_params_from_configuration",
                           "Text parameter <%s> cannot take a drawn value [id = %d]", d.key, id);
                }
            }
            break;
        }
    }
    return true;
}

// Takes the smaller of the two limits, where 0 means no limit. A search limit of 0 with an
// application limit of 60 gives 60; 30 with 60 stays 30.
void ksat_solver::set_search_time_limit() {
    time_limit = p_double(pid::search_time_limit);
    if (application_time_limit > 0 && (time_limit == 0 || application_time_limit < time_limit)) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::set_search_time_limit",
               "Search time limit %.1f seconds lowered to the application's time limit of %.1f seconds", time_limit,
               application_time_limit);
        time_limit = application_time_limit;
    }
}

bool ksat_solver::apply_params() {
    zk::holder_ptr h = zk::global_manager_holder();
    if (h) {
        // The unsigned difference keeps ids in the range of count values from first on; an id
        // below first wraps to a large number and fails the same test.
        params = h->get_param_manager().create_param_store(
            [](zk::store::param p) { return static_cast<std::uint32_t>(p - pid::first) < pid::count; });
    } else {
        // Without a manager the table's defaults stand in for the framework's values.
        params = std::make_shared<zk::store::param_store>();
        for (const auto& [p, d] : param_table()) {
            switch (d.type) {
                case zk::store::value_type::boolean: params->put_bool(p, d.default_val == "true"); break;
                case zk::store::value_type::integer: params->put_int(p, std::atoi(d.default_val.c_str())); break;
                case zk::store::value_type::real: params->put_double(p, std::atof(d.default_val.c_str())); break;
                default: params->put_string(p, d.default_val); break;
            }
        }
    }
    // The profile is applied before anything is read back, so the fields and opt below see its
    // changes. A refused mode returns here and leaves them as they were.
    if (!set_params_from_configuration()) return false;
    const std::string show = p_string(pid::statistics_show_type);
    stats.set_show_type_flag(stat_type::counter, show.find("counter") != std::string::npos);
    stats.set_show_type_flag(stat_type::statistic, show.find("statistic") != std::string::npos);
    stats.set_show_type_flag(stat_type::metric, show.find("metric") != std::string::npos);
    debug = p_bool(pid::debug_mode_use) || framework_checking();
    quiet = p_bool(pid::quiet_mode_use);
    metrics = p_bool(pid::metrics_use);
    proof_use = p_bool(pid::proof_use);
    checker_on = p_int(pid::check_level) > 0;
    minimize = p_bool(pid::minimize_use);
    shrink_mode = p_int(pid::shrink);
    // Conflicting settings are reported, not corrected.
    if (quiet) {
        constexpr const char* fn = "kis::ksat_solver::apply_params";
        if (p_bool(pid::statistics_use))
            ZK_LOG(level_type::warning, kCat, fn,
                   "Cannot use <quiet_mode_use = true> and <statistics_use = true> at the same time!");
        if (p_int(pid::log_level) > 0)
            ZK_LOG(level_type::warning, kCat, fn,
                   "Cannot use `quiet_mode_use = true` and `verbose_level > 0` at the same time!");
    }
    set_search_time_limit();
    input_lits_counter = p_int(pid::input_lits_counter);
    tick_log_interval = p_int(pid::glob_search_tick_counter);

    // Values of the hot paths, read once from the copy.
    opt.bump = p_bool(pid::bump_use);
    opt.bump_reasons = p_bool(pid::bump_reasons_use);
    opt.chrono = p_bool(pid::chrono_use);
    opt.minimize = minimize;
    opt.phase = p_bool(pid::phase_use);
    opt.phase_saving = p_bool(pid::phase_saving_use);
    opt.force_phase = p_bool(pid::force_phase_use);
    opt.on_fly = p_bool(pid::on_fly_strengthen_use);
    opt.reduce = p_bool(pid::reduce_use);
    opt.restart = p_bool(pid::restart_use);
    opt.rephase = p_bool(pid::rephase_use);
    opt.reluctant = p_bool(pid::reluctant_use);
    opt.compact_gc = p_bool(pid::compact_gc_use);
    opt.promote = p_bool(pid::promote_use);
    opt.metrics = metrics;
    opt.check_vectors = p_bool(pid::check_vectors_use);
    opt.tumble = p_bool(pid::tumble_use);
    opt.shrink = shrink_mode;
    opt.target_mode = p_int(pid::target_mode);
    opt.stable_mode = p_int(pid::stable_mode);
    opt.restart_margin = p_int(pid::restart_margin);
    opt.restart_interval = p_int(pid::restart_interval);
    opt.tier1 = p_int(pid::tier1);
    opt.tier2 = p_int(pid::tier2);
    opt.chrono_levels = p_int(pid::chrono_levels);
    opt.decay = p_int(pid::decay);
    opt.minimize_depth = p_int(pid::minimize_depth);
    opt.minimize_ticks = p_int(pid::minimize_ticks);
    opt.bump_reasons_limit = p_int(pid::bump_reasons_limit);
    opt.bump_reasons_rate = p_int(pid::bump_reasons_rate);
    opt.reduce_fraction = p_int(pid::reduce_fraction);
    opt.compact_lim = p_int(pid::compact_lim);
    opt.check_level = p_int(pid::check_level);
    opt.log_level = p_int(pid::log_level);
    opt.verbose_level = p_int(pid::verbose_level);
    opt.ema_fast = p_int(pid::ema_fast);
    opt.ema_slow = p_int(pid::ema_slow);
    opt.mode_init = p_int(pid::mode_init);
    opt.reluctant_interval = p_int(pid::reluctant_interval);
    opt.reluctant_limit = p_int(pid::reluctant_limit);
    opt.defrag_lim = p_int(pid::defrag_lim);
    opt.defrag_size = p_int(pid::defrag_size);
    return true;
}

// ---- lifecycle ---------------------------------------------------------------

bool ksat_solver::ksat_init() {
    witness = std::make_shared<zk::wit::witness_data>();
    settings.value1 = 0;
    settings.value2 = -1;
    settings.value3 = -1;
    stats.init_statistics();
    // Comes before the log depth, the profile and the heap, which take values from the parameters.
    apply_params();
    if (zk::holder_ptr h = zk::global_manager_holder())
        h->get_log_manager().set_debug_depth(kCat, params ? p_int(pid::verbose_level) : 0);
    profile.configure(param_int(pid::profile_level));
    profile.start_profiling_data(kis_profile_module::total);
    // Variable indices start at 0, so -1 stands for an empty queue.
    queue.first = queue.last = queue.search = -1;
    frames.clear();
    // The root level gets a frame of its own, so level 0 has an entry before the first decision.
    frames.push_back(frame_t{0, -1, static_cast<std::uint32_t>(trail.size()), 0, 0});
    watching = true;
    conflict.header.size = 2;
    conflict.header.flags = clause::keep_bit;
    score_increment = 1.0;
    // Until a valid reference is stored in first_reducible, ksat_reduce() without compaction has
    // nothing to do.
    first_reducible = last_irredundant = invalid_ref;
    init_checker();
    heap = std::make_shared<heap_t>();
    heap->check_level = params ? p_int(pid::check_level) : 0;
    return true;
}

void ksat_solver::ksat_release() {
    // The thread is waited for before the tables it may use are freed. The flag is cleared, so the
    // second call from the destructor does not wait again.
    if (thread_started && !thread_name.empty()) {
        if (zk::holder_ptr h = zk::global_manager_holder())
            h->get_thread_manager().waiting_thread_end(thread_name, true);
        thread_started = false;
    }
    if (heap) {
        heap->release();
        heap.reset();
    }
    // clear() alone keeps the capacity, so shrink_to_fit() asks for the memory back.
    auto drop = [](auto& v) {
        v.clear();
        v.shrink_to_fit();
    };
    drop(exports);
    drop(units);
    drop(extension_stack);
    drop(eliminated_values);
    drop(extended_slots);
    drop(assigned);
    drop(flags);
    drop(internals);
    drop(links);
    drop(saved);
    drop(target);
    drop(best);
    drop(frames);
    drop(trail);
    drop(delayed);
    drop(analyzed);
    drop(levels);
    drop(clause_lits);
    drop(resolvent);
    drop(adding);
    drop(arena);
    drop(watches);
    drop(original);
    marks.clear();
    values.clear();
    watch_store_.stack_data.clear();
    watch_store_.usable = 0;
    release_checker();
}

// ---- literals ----------------------------------------------------------------

bool ksat_solver::ksat_require_valid_external_internal(std::int32_t lit) {
    // 0 names no variable, and INT32_MIN has no positive counterpart in 32 bits, so the later
    // negation of a literal would overflow.
    if (lit == 0 || lit == INT32_MIN) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_require_valid_external_internal",
               "Invalid literal <%d> (zeror or INT_MIN)", lit);
        return false;
    }
    return true;
}

// Maps an outside literal to an internal one and creates the variable on first use. In an entry
// bit 31 means eliminated, bit 30 imported, and the low 30 bits hold the positive literal. With
// vars = 3 a new literal -7 gets index 3 and entry 0x40000006, and the result is 6 ^ 1 = 7. An
// eliminated variable or a full table gives invalid_lit.
std::uint32_t ksat_solver::ksat_import_literal(std::int32_t lit) {
    const std::uint32_t m = lit < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(lit))
                                    : static_cast<std::uint32_t>(lit);
    if (internals.size() < static_cast<std::size_t>(m) + 1) internals.resize(static_cast<std::size_t>(m) + 1, 0);
    std::uint32_t entry = internals[m];
    if (entry & 0x80000000u) return invalid_lit;
    if (!(entry & 0x40000000u)) {
        const std::uint32_t index = vars;
        if (index >= max_variables) return invalid_lit;
        if (static_cast<std::uint64_t>(vars) + 1 > size) {
            std::uint64_t n;
            if (size == 0) {
                n = static_cast<std::uint64_t>(vars) + 1;
            } else {
                // A power of two is doubled, 8 to 16. Another size, as left by
                // shrink_variable_tables(), starts from 2 and doubles until it fits: with vars =
                // 100 the result is 128.
                n = (size & (size - 1)) == 0 ? 2ull * size : 2;
                while (n < static_cast<std::uint64_t>(vars) + 1) n *= 2;
            }
            if (n > max_variables) n = max_variables;
            // On failure the entry is still 0 and vars unchanged, so a later call can try the same
            // literal again.
            if (!ksat_increase_size(static_cast<std::uint32_t>(n))) return invalid_lit;
        }
        if (vars != 0xFFFFFFFFu) ++vars;
        entry = 0x40000000u | (2u * index);
        internals[m] = entry;
        if (exports.size() < static_cast<std::size_t>(index) + 1) exports.resize(static_cast<std::size_t>(index) + 1, 0);
        exports[index] = m;
    }
    std::uint32_t ilit = entry & 0x3FFFFFFFu;
    if (lit < 0) ilit ^= 1u;
    return ilit;
}

std::uint32_t ksat_solver::literal_level(std::uint32_t lit) const {
    const std::uint32_t v = lit >> 1;
    // The bound is checked here, but not whether the variable has a value.
    if (v >= assigned.size()) throw std::out_of_range("invalid vector subscript");
    return assigned[v].level;
}

// Returns the value only if it was assigned at level 0, where no backtracking can take it back; a
// value that rests on a decision gives 0.
std::int8_t ksat_solver::ksat_fixed(std::uint32_t lit) const {
    if (lit >= values.size() || (lit >> 1) >= assigned.size()) throw std::out_of_range("invalid vector subscript");
    const std::int8_t v = values[lit];
    return (v != 0 && assigned[lit >> 1].level == 0) ? v : 0;
}

// Returns the literal that is true for the variable, or 0 if it has no value or was not imported.
// If variable 5 is false, both 5 and -5 give -5: the sign of lit turns v once and the result once.
std::int32_t ksat_solver::ksat_value(std::int32_t lit) {
    if (!ksat_require_valid_external_internal(lit)) return 0;
    const std::uint32_t m = lit < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(lit))
                                    : static_cast<std::uint32_t>(lit);
    if (m >= internals.size()) return 0;
    const std::uint32_t entry = internals[m];
    if (!(entry & 0x40000000u)) return 0;
    int v;
    if (entry & 0x80000000u) {
        // Extension is put off until an eliminated variable is asked for, and the flag keeps
        // further queries from repeating it.
        if (!extended && !extension_stack.empty()) extend();
        const std::uint32_t slot = entry & 0x3FFFFFFFu;
        if (slot >= eliminated_values.size()) throw std::out_of_range("invalid vector subscript");
        v = eliminated_values[slot];
    } else {
        const std::uint32_t ilit = entry & 0x3FFFFFFFu;
        if (ilit >= values.size()) throw std::out_of_range("invalid vector subscript");
        v = values[ilit];
    }
    if (v == 0) return 0;
    if (lit < 0) v = -v;
    return v > 0 ? lit : -lit;
}

clause* ksat_solver::dereference_out_of_arena(std::uint32_t ref) {
    ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_unchecked_dereference_clause",
           "Clause reference (%d) >= arena size [%zu]. (returned null)", static_cast<int>(ref), arena.size());
    return nullptr;
}

// The result may be null, so callers have to test it. The checks of alignment and extent run in
// debug mode alone.
clause* ksat_solver::ksat_dereference_clause(std::uint32_t ref) {
    constexpr const char* fn = "kis::ksat_solver::ksat_dereference_clause";
    if (ref == invalid_ref) {
        ZK_LOG(level_type::error, kCat, fn, "Invalid reference in dereference clause: ref = <%d>",
               static_cast<int>(ref));
        return nullptr;
    }
    clause* c = ksat_unchecked_dereference_clause(ref);
    if (!debug) return c;
    bool ok = c != nullptr;
    if (ok) {
        const auto addr = reinterpret_cast<std::uintptr_t>(c);
        const auto start = reinterpret_cast<std::uintptr_t>(arena.data());
        const auto end = reinterpret_cast<std::uintptr_t>(arena.data() + arena.size());
        // The start is tested before the size is read, so a pointer outside the lower bound or off
        // the 8-byte grid is not followed. The whole clause must fit, counted in units of 16
        // bytes.
        ok = (addr % 8) == 0 && addr >= start && addr + clause_words(c->size) * 16 <= end;
    }
    if (!ok) {
        ZK_LOG(level_type::error, kCat, fn, "Error: clause is not in arena: ref = <%d> (returned null)",
               static_cast<int>(ref));
        return nullptr;
    }
    return c;
}

// ---- phases --------------------------------------------------------------------

void ksat_solver::ksat_phase(const char* phase, stat_id sid, const char* text) {
    if (quiet) return;
    if (!params || (opt.log_level <= 0 && opt.verbose_level < 1)) return;
    std::uint64_t n = stats.get(sid);
    // A counter with all bits set is printed as 0.
    if (n == ~0ull) n = 0;
    ZK_LOG(level_type::info, kCat, "kis::ksat_solver::ksat_phase", "phase [%10s_%zd] : %s", phase, n, text);
}

bool ksat_solver::stop_simplifying(kis_profile_module m) {
    // With profiling off there is no timer to change, and the answer is false.
    if (!profile.enabled()) return false;
    profile.stop_profiling_data(m);
    const double now = zk::get_run_time_sec();
    double spent = 0;
    profile_record& s = profile.record(kis_profile_module::simplify);
    if (s.active && profile.is_timed(kis_profile_module::simplify)) {
        // The time so far is booked here and start moves to now, so the stop below adds just the
        // remainder and nothing is counted twice.
        spent = now - s.start;
        s.total += spent;
        s.start = now;
    }
    profile.stop_profiling_data(kis_profile_module::simplify);
    // The search timer and the timer of the current mode run again from here, the outer one first.
    profile.start_profiling_data(kis_profile_module::search);
    profile.start_profiling_data(stable ? kis_profile_module::stable : kis_profile_module::focused);
    return spent > 0;
}

}  // namespace kis
