// Option record filled from the parameter table's texts.
#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "sat/cdst/params.h"

#include <cstdio>

#include "framework/app/manager_holder.h"
#include "framework/params/param_access.h"

namespace cdst {
namespace {

// Works as a tagged pointer to one member of `options`: the slot that is not null tells the type
// of the option. Entries built in `field_index` fill exactly one slot, and the readers rely on
// this. `set` tests `s`, `b` and `i` and then uses `d` without a test, so an entry with four null
// slots would dereference a null member pointer there.
struct field_ref {
    bool options::*b = nullptr;
    std::int64_t options::*i = nullptr;
    double options::*d = nullptr;
    std::string options::*s = nullptr;
};

// Maps the full key text to the member that holds the option. The map is built by the lambda on
// the first call and then shared read-only, so callers may keep references into it. A new option
// needs an entry here as well as a row in the parameter table, because `set` refuses a key that is
// missing from either.
const std::unordered_map<std::string, field_ref>& field_index() {
    static const std::unordered_map<std::string, field_ref> index = [] {
        std::unordered_map<std::string, field_ref> m;
        // `m[k]` creates an entry with all slots null and then fills one. The parameter type ties
        // the helper to the member type, so passing an integer member to `B` does not compile. The
        // key text has no such check: a misspelled key compiles and just never matches a row.
        auto B = [&](const char* k, bool options::*p) { m[k].b = p; };
        auto I = [&](const char* k, std::int64_t options::*p) { m[k].i = p; };
        B("cdst.algorithm_enable", &options::algorithm_enable);
        B("cdst.quiet_mode", &options::quiet_mode);
        B("cdst.solver_api_tracing", &options::solver_api_tracing);
        B("cdst.log1", &options::log1);
        B("cdst.log_sort", &options::log_sort);
        B("cdst.profile_status", &options::profile_status);
        B("cdst.check_constraint", &options::check_constraint);
        B("cdst.report_all", &options::report_all);
        B("cdst.report_solve", &options::report_solve);
        B("cdst.report", &options::report);
        B("cdst.stats", &options::stats);
        I("cdst.profile_level", &options::profile_level);
        I("cdst.terminate_interval", &options::terminate_interval);
        B("cdst.bump_use", &options::bump_use);
        B("cdst.bump_reason", &options::bump_reason);
        B("cdst.check_internal", &options::check_internal);
        B("cdst.check_assign_all_cls", &options::check_assign_all_cls);
        B("cdst.check_assumptions", &options::check_assumptions);
        B("cdst.check_failed", &options::check_failed);
        B("cdst.check_frozen", &options::check_frozen);
        B("cdst.check_proof", &options::check_proof);
        B("cdst.check_proof_lrat", &options::check_proof_lrat);
        B("cdst.binary_mode", &options::binary_mode);
        B("cdst.arena_use", &options::arena_use);
        B("cdst.arena_compact", &options::arena_compact);
        B("cdst.arena_sort", &options::arena_sort);
        B("cdst.lrat_use", &options::lrat_use);
        B("cdst.lrat_external_use", &options::lrat_external_use);
        B("cdst.lrat_frat", &options::lrat_frat);
        B("cdst.lrat_veri_pb", &options::lrat_veri_pb);
        // The one text option, assigned directly because the two helpers cover only booleans and
        // integers.
        m["cdst.proof_file"].s = &options::proof_file;
        B("cdst.check_witness", &options::check_witness);
        B("cdst.chrono_use", &options::chrono_use);
        B("cdst.chrono_always", &options::chrono_always);
        B("cdst.chrono_reuse_trail", &options::chrono_reuse_trail);
        B("cdst.condition_use", &options::condition_use);
        B("cdst.eager_subsume", &options::eager_subsume);
        B("cdst.elim_use", &options::elim_use);
        B("cdst.flush_use", &options::flush_use);
        B("cdst.inprocessing", &options::inprocessing);
        B("cdst.lucky", &options::lucky);
        B("cdst.minimize", &options::minimize);
        B("cdst.otfs_use", &options::otfs_use);
        B("cdst.shrink_reap", &options::shrink_reap);
        B("cdst.phase_use", &options::phase_use);
        B("cdst.force_phase", &options::force_phase);
        B("cdst.probe_use", &options::probe_use);
        B("cdst.reducing", &options::reducing);
        B("cdst.rephasing", &options::rephasing);
        B("cdst.restart", &options::restart);
        B("cdst.restart_reuse_trail", &options::restart_reuse_trail);
        B("cdst.reverse", &options::reverse);
        B("cdst.prefatory_use", &options::prefatory_use);
        B("cdst.score", &options::score);
        B("cdst.shuffle", &options::shuffle);
        B("cdst.shuffle_queue", &options::shuffle_queue);
        B("cdst.shuffle_random", &options::shuffle_random);
        B("cdst.shuffle_scores", &options::shuffle_scores);
        B("cdst.univ_cnf_parser_use", &options::univ_cnf_parser_use);
        B("cdst.stabilize", &options::stabilize);
        B("cdst.stabilize_only", &options::stabilize_only);
        B("cdst.subsume", &options::subsume);
        B("cdst.vivify", &options::vivify);
        B("cdst.walk_use", &options::walk_use);
        B("cdst.walk_non_stable", &options::walk_non_stable);
        B("cdst.walk_redundant", &options::walk_redundant);
        B("cdst.witness_output", &options::witness_output);
        B("cdst.witness_in_file", &options::witness_in_file);
        B("cdst.witness_binary_format", &options::witness_binary_format);
        I("cdst.verbose_level", &options::verbose_level);
        I("cdst.bump_reason_depth", &options::bump_reason_depth);
        I("cdst.chrono_level_limit", &options::chrono_level_limit);
        I("cdst.eager_subsume_limit", &options::eager_subsume_limit);
        B("cdst.decompose_use", &options::decompose_use);
        B("cdst.deduplicate_use", &options::deduplicate_use);
        B("cdst.probe_hbr", &options::probe_hbr);
        B("cdst.subsume_limited", &options::subsume_limited);
        B("cdst.subsume_strengthen", &options::subsume_strengthen);
        B("cdst.ternary_mode", &options::ternary_mode);
        B("cdst.trans_reduct_mode", &options::trans_reduct_mode);
        B("cdst.vivify_instant", &options::vivify_instant);
        I("cdst.decompose_rounds", &options::decompose_rounds);
        I("cdst.probe_interval", &options::probe_interval);
        I("cdst.probe_max_eff", &options::probe_max_eff);
        I("cdst.probe_min_eff", &options::probe_min_eff);
        I("cdst.probe_rel_eff", &options::probe_rel_eff);
        I("cdst.probe_rounds", &options::probe_rounds);
        I("cdst.subsume_bin_limit", &options::subsume_bin_limit);
        I("cdst.subsume_clause_limit", &options::subsume_clause_limit);
        I("cdst.subsume_interval", &options::subsume_interval);
        I("cdst.subsume_min_eff", &options::subsume_min_eff);
        I("cdst.subsume_max_eff", &options::subsume_max_eff);
        I("cdst.subsume_rel_eff", &options::subsume_rel_eff);
        I("cdst.subsume_occur_limit", &options::subsume_occur_limit);
        I("cdst.ternary_max_add", &options::ternary_max_add);
        I("cdst.ternary_min_eff", &options::ternary_min_eff);
        I("cdst.ternary_max_eff", &options::ternary_max_eff);
        I("cdst.ternary_rel_eff", &options::ternary_rel_eff);
        I("cdst.ternary_occur_limit", &options::ternary_occur_limit);
        I("cdst.ternary_rounds", &options::ternary_rounds);
        I("cdst.trans_reduct_min_eff", &options::trans_reduct_min_eff);
        I("cdst.trans_reduct_max_eff", &options::trans_reduct_max_eff);
        I("cdst.trans_reduct_rel_eff", &options::trans_reduct_rel_eff);
        I("cdst.vivify_min_eff", &options::vivify_min_eff);
        I("cdst.vivify_max_eff", &options::vivify_max_eff);
        I("cdst.vivify_rel_eff", &options::vivify_rel_eff);
        // Registered as an integer, unlike `cdst.instantiate_once` below, which is a boolean. The
        // kind decides which texts `set` takes: "1" works for both, while "true" is refused here
        // because it does not parse as a number.
        I("cdst.vivify_once", &options::vivify_once);
        I("cdst.vivify_redundant_eff", &options::vivify_redundant_eff);
        I("cdst.ema_jump", &options::ema_jump);
        I("cdst.ema_level", &options::ema_level);
        I("cdst.ema_size", &options::ema_size);
        I("cdst.ema_glue_slow", &options::ema_glue_slow);
        I("cdst.ema_glue_fast", &options::ema_glue_fast);
        I("cdst.ema_trail_slow", &options::ema_trail_slow);
        I("cdst.ema_trail_fast", &options::ema_trail_fast);
        I("cdst.flush_factor", &options::flush_factor);
        I("cdst.flush_init", &options::flush_init);
        I("cdst.minimize_depth", &options::minimize_depth);
        I("cdst.arena_type", &options::arena_type);
        I("cdst.radix_sort_limit", &options::radix_sort_limit);
        I("cdst.reduce_interval", &options::reduce_interval);
        I("cdst.reduce_target", &options::reduce_target);
        I("cdst.reduce_tier1_glue", &options::reduce_tier1_glue);
        I("cdst.reduce_tier2_glue", &options::reduce_tier2_glue);
        I("cdst.reluctant_period", &options::reluctant_period);
        I("cdst.reluctant_max", &options::reluctant_max);
        I("cdst.rephase_interval", &options::rephase_interval);
        I("cdst.restart_interval", &options::restart_interval);
        I("cdst.restart_margin", &options::restart_margin);
        I("cdst.restore_all", &options::restore_all);
        I("cdst.score_factor", &options::score_factor);
        I("cdst.seed", &options::seed);
        I("cdst.shrink_count", &options::shrink_count);
        I("cdst.stabilize_factor", &options::stabilize_factor);
        I("cdst.stabilize_interval", &options::stabilize_interval);
        I("cdst.stabilize_max_int", &options::stabilize_max_int);
        I("cdst.target_mode", &options::target_mode);
        I("cdst.walk_min_eff", &options::walk_min_eff);
        I("cdst.walk_max_eff", &options::walk_max_eff);
        I("cdst.walk_rel_eff", &options::walk_rel_eff);
        B("cdst.elim_and_gates", &options::elim_and_gates);
        B("cdst.elim_equiv_gates", &options::elim_equiv_gates);
        B("cdst.elim_if_then_gates", &options::elim_if_then_gates);
        B("cdst.elim_xor_gates", &options::elim_xor_gates);
        B("cdst.elim_backward", &options::elim_backward);
        B("cdst.elim_limited", &options::elim_limited);
        B("cdst.elim_substitut", &options::elim_substitut);
        B("cdst.restore_flush", &options::restore_flush);
        B("cdst.block_use", &options::block_use);
        B("cdst.cover_use", &options::cover_use);
        B("cdst.instantiate", &options::instantiate);
        B("cdst.compact_use", &options::compact_use);
        I("cdst.compact_int", &options::compact_int);
        I("cdst.compact_limit", &options::compact_limit);
        I("cdst.compact_min", &options::compact_min);
        I("cdst.condition_interval", &options::condition_interval);
        I("cdst.condition_min_eff", &options::condition_min_eff);
        I("cdst.condition_max_eff", &options::condition_max_eff);
        I("cdst.condition_rel_eff", &options::condition_rel_eff);
        I("cdst.condition_max_ratio", &options::condition_max_ratio);
        B("cdst.instantiate_once", &options::instantiate_once);
        I("cdst.instant_clause_limit", &options::instant_clause_limit);
        I("cdst.instant_occur_limit", &options::instant_occur_limit);
        I("cdst.cover_min_eff", &options::cover_min_eff);
        I("cdst.cover_max_eff", &options::cover_max_eff);
        I("cdst.cover_rel_eff", &options::cover_rel_eff);
        I("cdst.cover_min_clause_limit", &options::cover_min_clause_limit);
        I("cdst.cover_max_clause_limit", &options::cover_max_clause_limit);
        I("cdst.block_min_clause_limit", &options::block_min_clause_limit);
        I("cdst.block_max_clause_limit", &options::block_max_clause_limit);
        I("cdst.block_occur_limit", &options::block_occur_limit);
        I("cdst.elim_min_eff", &options::elim_min_eff);
        I("cdst.elim_max_eff", &options::elim_max_eff);
        I("cdst.elim_rel_eff", &options::elim_rel_eff);
        I("cdst.elim_bound_min", &options::elim_bound_min);
        I("cdst.elim_bound_max", &options::elim_bound_max);
        I("cdst.elim_clause_limit", &options::elim_clause_limit);
        I("cdst.elim_occur_limit", &options::elim_occur_limit);
        I("cdst.elim_xor_limit", &options::elim_xor_limit);
        I("cdst.elim_interval", &options::elim_interval);
        I("cdst.elim_rounds", &options::elim_rounds);
        I("cdst.elim_prod", &options::elim_prod);
        I("cdst.elim_sum", &options::elim_sum);
        // The one floating-point option. It is what the last branch of `set` and the `dlo`/`dhi`
        // bounds further down exist for.
        m["cdst.search_time_limit"].d = &options::search_time_limit;
        return m;
    }();
    return index;
}

// Rows by key, with their ids.
struct keyed_row {
    // The id is kept beside the row so that `at_use_table` can later ask the store by id instead
    // of by key text.
    zk::store::param id;
    // Not owned: points into the static table inside `rows_by_key`, which is never changed after
    // it is built, so the pointer stays good.
    const zk::store::param_desc* row;
};

// Indexes the parameter table by key text, once, on the first call. `find_row` uses it for single
// lookups and `at_use_table` uses it to resolve its whole list.
const std::unordered_map<std::string, keyed_row>& rows_by_key() {
    // Has to be static and declared before `by_key`: the map stores addresses of rows inside this
    // table. With a plain local the pointers would dangle as soon as the function returned, and
    // with the order swapped the lambda would read a table not yet built.
    static const zk::store::param_table table = make_param_table();
    static const std::unordered_map<std::string, keyed_row> by_key = [] {
        std::unordered_map<std::string, keyed_row> m;
        // `emplace` does not overwrite, so if two rows carried the same key the first one visited
        // would stay and the later one would be ignored.
        for (const auto& [id, row] : table) m.emplace(row.key, keyed_row{id, &row});
        return m;
    }();
    return by_key;
}

// Returns null for an unknown key, which `set` turns into a plain refusal.
const zk::store::param_desc* find_row(const std::string& key) {
    auto it = rows_by_key().find(key);
    return it == rows_by_key().end() ? nullptr : it->second.row;
}

// Succeeds only if the whole text is one decimal number that fits in 64 bits. `from_chars` stops
// at the first character it cannot use, so "12x" yields 12 with `r.ptr` short of `e`, and the
// result is false. A leading blank or plus sign fails too, as does an empty text. In the "12x"
// case `out` has already been written, so callers must look at the result before using it.
bool parse_int(const std::string& s, std::int64_t& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

// Same whole-text rule as `parse_int`, independent of the locale: the decimal separator is always
// a point. Fixed and exponent notation are both accepted, so "0.5" and "5e-1" give the same value.
bool parse_double(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

}  // namespace

// Looks the key up twice, once for the row with its range and once for the member to write, then
// converts the text by the kind of member. Each path that returns false does so before writing, so
// a refused call leaves the record as it was. A number outside the range is not a refusal: it is
// clamped, and the call returns true.
bool options::set(const std::string& key, const std::string& value) {
    const zk::store::param_desc* row = find_row(key);
    if (!row) return false;
    auto it = field_index().find(key);
    if (it == field_index().end()) return false;
    const field_ref& f = it->second;
    // Text goes in unchanged; the row's minimum and maximum are not looked at for this kind.
    if (f.s) {
        this->*f.s = value;
        return true;
    }
    if (f.b) {
        // Exactly these four spellings are known, and case matters: "True", "yes" or "2" return
        // false and keep the old value.
        if (value == "true" || value == "1") this->*f.b = true;
        else if (value == "false" || value == "0") this->*f.b = false;
        else return false;
        return true;
    }
    if (f.i) {
        // The bounds are texts in the row and are parsed on each call. If either does not parse,
        // even a good value is refused. With bounds "1" and "100", a value of "250" is stored as
        // 100, "-3" as 1 and "42" as 42.
        std::int64_t v = 0, lo = 0, hi = 0;
        if (!parse_int(value, v) || !parse_int(row->min_val, lo) || !parse_int(row->max_val, hi)) return false;
        this->*f.i = v < lo ? lo : (v > hi ? hi : v);
        return true;
    }
    // Reached when the other three slots are null, so `d` must be the one that is set. The clamp
    // works as for integers: with bounds "0" and "1.5", the text "2" is stored as 1.5.
    double v = 0, lo = 0, hi = 0;
    if (!parse_double(value, v) || !parse_double(row->min_val, lo) || !parse_double(row->max_val, hi)) return false;
    this->*f.d = v < lo ? lo : (v > hi ? hi : v);
    return true;
}

// Feeds each row's default text through `set`, so defaults are parsed and clamped like any other
// value. The result of `set` is ignored on purpose of the loop: a row without a member in
// `field_index` is skipped, and a member whose default is refused keeps what `options o` gave it.
options options::defaults() {
    options o;
    for (const auto& [id, row] : make_param_table()) o.set(row.key, row.default_val);
    return o;
}

// Lists the options that `take_at_use` and `refresh_at_use_from_store` touch; the rest of the
// record is left alone by both. Each name must exist in `field_index` and in the parameter table,
// since `at_use_table` looks it up with `at`, which throws `std::out_of_range` on a miss. A wrong
// name therefore compiles and shows up only when that table is first built.
const std::vector<std::string>& options::at_use_keys() {
    static const std::vector<std::string> keys = [] {
        const char* names[] = {
            // decisions, restarts, rephasing, shuffling, reduction
            "restart_interval", "restart_margin", "rephase_interval", "walk_non_stable", "seed", "shuffle",
            "shuffle_queue", "shuffle_random", "shuffle_scores", "reduce_interval", "reduce_target", "flush_factor",
            // profiling and garbage collection
            "profile_level", "arena_use", "arena_compact", "arena_sort", "arena_type",
            // probing, decomposition, subsumption, vivification, ternary resolution, deduplication
            "probe_use", "probe_interval", "probe_max_eff", "probe_min_eff", "probe_rel_eff", "probe_rounds",
            "decompose_use", "decompose_rounds", "subsume_bin_limit", "subsume_clause_limit", "subsume_limited",
            "subsume_max_eff", "subsume_min_eff", "subsume_occur_limit", "subsume_rel_eff", "subsume_strengthen",
            "trans_reduct_mode", "vivify_once", "ternary_mode", "ternary_occur_limit", "deduplicate_use",
            // gates, instantiation, covered clauses, compaction, conditioning, restoring
            "elim_equiv_gates", "elim_and_gates", "elim_if_then_gates", "elim_xor_gates", "elim_xor_limit",
            "instantiate_once", "instant_clause_limit", "instant_occur_limit", "cover_min_eff", "cover_max_eff",
            "cover_rel_eff", "cover_min_clause_limit", "cover_max_clause_limit", "compact_min", "compact_limit",
            "compact_int", "ema_trail_slow", "condition_max_ratio", "restore_all", "restore_flush"};
        std::vector<std::string> k;
        // The names above leave out the common prefix, so "seed" becomes "cdst.seed", the form
        // both maps use as key.
        for (const char* n : names) k.push_back(std::string("cdst.") + n);
        return k;
    }();
    return keys;
}

namespace {
// The options read at their use, resolved once: field, parameter id and
// type, and the numeric range (the row's texts, parsed as `set` parses them).
struct at_use_entry {
    field_ref f;
    zk::store::param id = 0;
    zk::store::value_type type = zk::store::value_type::string;
    // Set only for numeric entries whose two bounds both parsed. It stays false for booleans and
    // texts, where it is not consulted. The bounds below mean something only when it is true.
    bool range_ok = false;
    std::int64_t ilo = 0, ihi = 0;
    double dlo = 0, dhi = 0;
};

// Does the key lookups and the parsing of bounds once, so that a refresh at every solve needs
// neither. Entries follow the order of `at_use_keys`. If a lookup throws while the table is being
// built, the static stays uninitialised and the next call tries again.
const std::vector<at_use_entry>& at_use_table() {
    static const std::vector<at_use_entry> table = [] {
        std::vector<at_use_entry> t;
        for (const std::string& key : options::at_use_keys()) {
            const keyed_row& r = rows_by_key().at(key);
            at_use_entry e;
            e.f = field_index().at(key);
            e.id = r.id;
            e.type = r.row->type;
            // A bound that does not parse does not stop the build: the entry is still added with
            // `range_ok` false, and the refresh then leaves that field as it is.
            if (e.f.i) e.range_ok = parse_int(r.row->min_val, e.ilo) && parse_int(r.row->max_val, e.ihi);
            else if (e.f.d) e.range_ok = parse_double(r.row->min_val, e.dlo) && parse_double(r.row->max_val, e.dhi);
            t.push_back(e);
        }
        return t;
    }();
    return table;
}
}  // namespace

// Copies just the listed options from another record and keeps the others. Values are taken as
// they are, with no parsing or clamping, so they are in range only if `src` already holds them in
// range.
void options::take_at_use(const options& src) {
    for (const at_use_entry& e : at_use_table()) {
        const field_ref& f = e.f;
        if (f.b) this->*f.b = src.*f.b;
        else if (f.i) this->*f.i = src.*f.i;
        else if (f.d) this->*f.d = src.*f.d;
        else if (f.s) this->*f.s = src.*f.s;
    }
}

// Called at every solve: the store's values go in clamped to the rows'
// ranges as `set` would take their texts, without the texts.
bool options::refresh_at_use_from_store() {
    zk::holder_ptr h = zk::global_manager_holder();
    // Without a manager holder nothing is written, and the record keeps its present values.
    if (!h) return false;
    const zk::store::param_manager& pm = h->get_param_manager();
    bool any = false;
    for (const at_use_entry& e : at_use_table()) {
        // An entry the store has no value for under this id and type is skipped. Its field keeps
        // whatever it held before, which may come from an earlier refresh; it does not fall back
        // to the default.
        if (!pm.has_value(e.id, e.type)) continue;
        const field_ref& f = e.f;
        if (f.b) {
            this->*f.b = zk::store::get_bool(e.id);
        } else if (f.i) {
            if (e.range_ok) {
                const std::int64_t v = zk::store::get_int(e.id);
                // With bounds 0 and 10, a stored 15 arrives as 10 and a stored -1 as 0.
                this->*f.i = v < e.ilo ? e.ilo : (v > e.ihi ? e.ihi : v);
            }
        } else if (f.d) {
            if (e.range_ok) {
                const double v = zk::store::get_double(e.id);
                this->*f.d = v < e.dlo ? e.dlo : (v > e.dhi ? e.dhi : v);
            }
        } else if (f.s) {
            this->*f.s = zk::store::get_string(e.id);
        }
        // Counts an entry as soon as the store has a value for it, whether or not the field ends
        // up different. The result thus says that values were found, not that the options changed.
        any = true;
    }
    return any;
}

}  // namespace cdst
