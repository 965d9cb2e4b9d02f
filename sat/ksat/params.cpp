/*
 * Describes every solver parameter in one constant table and converts configuration modes between
 * text and enum values. The table is built on first use; registration hands it to the parameter
 * manager, and the typed reads pass it along with an id so that the framework can fall back on the
 * row's default. Nothing here stores a current value, so the table can stay constant while
 * settings change. The mode functions are independent of the table and share one array of names
 * whose order must follow the enum.
 */
#include "sat/ksat/params.h"

#include <charconv>

#include "framework/app/manager_holder.h"
#include "framework/params/param_access.h"
#include "framework/logs/log.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
using zk::store::value_type;

namespace {
// Appears only in the warning texts. The parser accepts two more names, none and user, so this
// list does not define what is valid.
constexpr const char* kValidModes = "<default>, <basic>, <plain>, <sat>, <unsat>";
// The position of each name is the numeric value of its configuration_mode: index 3 holds plain,
// and configuration_mode::plain is 3. Both conversions depend on this, so a new mode needs its
// name at the matching index and a higher bound of 7 in both functions. Names must stay lower
// case, because the parser lowers its input before it compares.
const char* const kModeNames[] = {"none", "default", "basic", "plain", "sat", "unsat", "user"};
}  // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* configuration_mode_name(configuration_mode mode) {
    // An unsigned index needs only the upper bound check below.
    const auto i = static_cast<unsigned>(mode);
    // A value cast from a bad number, such as 7, gets the fallback text instead of reading past
    // the end of the array.
    return i < 7 ? kModeNames[i] : "wrong_mode";
}

// Matches the whole text, without trimming: SAT gives configuration_mode::sat, while the same word
// with a leading space is unknown. A result of none has three possible causes, namely the word
// none, an empty text and an unknown word, and only the last two write a warning. A caller that
// must tell them apart has to look at the text itself.
configuration_mode parse_configuration_mode(const std::string& text) {
    constexpr const char* fn = "kis::parse_configuration_mode";
    // An empty text would match no name anyway; testing it first gives it a warning of its own
    // rather than one that quotes nothing.
    if (text.empty()) {
        ZK_LOG(level_type::warning, category_type::ksat, fn, "Empty configuration mode! Valid values: { %s }",
               kValidModes);
        return configuration_mode::none;
    }
    // Lowering works on a copy, so that the warning further down can quote the text as the user
    // spelled it.
    std::string lower = text;
    // Only the letters A to Z change, whatever the locale; digits, underscores and the bytes of
    // non-ASCII characters pass through. For S the offset from A is 18, which added to a gives s.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The loop index doubles as the enum value: unsat fails against sat at index 4, since whole
    // strings are compared, and matches at index 5, which is configuration_mode::unsat. Index 0 is
    // included, so the word none is accepted without a warning.
    for (unsigned i = 0; i < 7; ++i)
        if (lower == kModeNames[i]) return static_cast<configuration_mode>(i);
    ZK_LOG(level_type::warning, category_type::ksat, fn, "Unknown configuration mode <%s>. Valid values: { %s }",
           text, kValidModes);
    // An unknown word is not treated as an error: the caller gets the same value as for no
    // configuration at all and carries on.
    return configuration_mode::none;
}

// Each row maps an id to a name, default, lower bound, upper bound, value type and description.
// Defaults and bounds are texts even for numbers and booleans, and the string rows leave both
// bounds empty. Ids run without a gap from 2001 to 2115 and must agree with the enumerators in
// pid; for example, 2079 is ksat.shrink here and pid::shrink there. A new row therefore also needs
// an enumerator and a higher pid::count.
const zk::store::param_table& param_table() {
    // A function-local static is built once, on the first call, and C++ makes that safe even when
    // several threads arrive together. It also means that code running during static
    // initialization in another source file can read parameters without depending on the order in
    // which files are initialized.
    static const zk::store::param_table table = {
        {2001, {"ksat.algorithm_enable", "false", "false", "true", value_type::boolean, "Enable/disable Ksat algorithm"}},
        {2002, {"ksat.instance", "1", "1", "32", value_type::integer, "SAT solver instance amount"}},
        {2003, {"ksat.one_plus_one_use", "false", "false", "true", value_type::boolean, "using one_plus_one method"}},
        {2004, {"ksat.and_gates_use", "true", "false", "true", value_type::boolean, "extract and eliminate and gates"}},
        {2005, {"ksat.backbone", "1", "0", "2", value_type::integer, "binary clause backbone (2=eager)"}},
        {2006, {"ksat.backbone_effort", "20", "0", "100000", value_type::integer, "effort in per mille"}},
        {2007, {"ksat.backbone_max_rounds", "1000", "1", "2123456789", value_type::integer, "maximum backbone rounds"}},
        {2008, {"ksat.backbone_rounds", "100", "1", "2123456789", value_type::integer, "backbone rounds limit"}},
        {2009, {"ksat.bump_use", "true", "false", "true", value_type::boolean, "enable variable bumping"}},
        {2010, {"ksat.bump_reasons_use", "true", "false", "true", value_type::boolean, "bump reason side literals too"}},
        {2011, {"ksat.bump_reasons_limit", "10", "1", "2123456789", value_type::integer, "relative reason literals limit"}},
        {2012, {"ksat.bump_reasons_rate", "10", "1", "2123456789", value_type::integer, "decision rate limit"}},
        {2013, {"ksat.check_level", "0", "0", "2", value_type::integer, "check level (1) and derived clauses (2)"}},
        {2014, {"ksat.check_vectors_use", "false", "false", "true", value_type::boolean, "checking vectors (watch_block) content"}},
        {2015, {"ksat.chrono_use", "true", "false", "true", value_type::boolean, "allow chronological backtracking"}},
        {2016, {"ksat.chrono_levels", "100", "0", "2123456789", value_type::integer, "maximum jumped over levels"}},
        {2017, {"ksat.compact_gc_use", "true", "false", "true", value_type::boolean, "enable compacting garbage collection"}},
        {2018, {"ksat.compact_lim", "10", "0", "100", value_type::integer, "compact inactive limit (in percent)"}},
        {2019, {"ksat.configuration", "none", "", "", value_type::string, "target solver configuration mode (default, basic, plain, sat, unsat)"}},
        {2020, {"ksat.debug_mode_use", "false", "false", "true", value_type::boolean, "force enable debug mode"}},
        {2021, {"ksat.decay", "50", "1", "200", value_type::integer, "per mille scores decay"}},
        {2022, {"ksat.definition_cores", "2", "1", "100", value_type::integer, "how many cores"}},
        {2023, {"ksat.definitions_use", "true", "false", "true", value_type::boolean, "extract general definitions"}},
        {2024, {"ksat.definition_ticks", "1000000", "0", "2123456789", value_type::integer, "tinysat ticks limits"}},
        {2025, {"ksat.defrag_lim", "75", "50", "100", value_type::integer, "usable defragmentation limit in percent"}},
        {2026, {"ksat.defrag_size", "262144", "10", "2123456789", value_type::integer, "size defragmentation limit"}},
        {2027, {"ksat.eliminate_use", "true", "false", "true", value_type::boolean, "bounded variable elimination (BVE)"}},
        {2028, {"ksat.eliminate_bound", "16", "0", "8192", value_type::integer, "maximum elimination bound"}},
        {2029, {"ksat.eliminate_clause_limit", "100", "1", "2123456789", value_type::integer, "elimination clause size limit"}},
        {2030, {"ksat.eliminate_effort", "100", "0", "2000", value_type::integer, "effort in per mille"}},
        {2031, {"ksat.eliminate_init_interval", "500", "0", "2123456789", value_type::integer, "initial elimination interval"}},
        {2032, {"ksat.eliminate_interval", "500", "10", "2123456789", value_type::integer, "base elimination interval"}},
        {2033, {"ksat.eliminate_occur_limit", "2000", "0", "2123456789", value_type::integer, "elimination occurrence limit"}},
        {2034, {"ksat.eliminate_rounds", "2", "1", "10000", value_type::integer, "elimination rounds limit"}},
        {2035, {"ksat.ema_fast", "33", "10", "1000000", value_type::integer, "fast exponential moving average window"}},
        {2036, {"ksat.ema_slow", "100000", "100", "1000000", value_type::integer, "slow exponential moving average window"}},
        {2037, {"ksat.embedded_use", "true", "false", "true", value_type::boolean, "parse and apply embedded options"}},
        {2038, {"ksat.equivalence_gates_use", "true", "false", "true", value_type::boolean, "extract and eliminate equivalence gates"}},
        {2039, {"ksat.extract_use", "true", "false", "true", value_type::boolean, "extract gates in variable elimination"}},
        {2040, {"ksat.force_phase_use", "false", "false", "true", value_type::boolean, "force initial phase"}},
        {2041, {"ksat.forward_bve_use", "true", "false", "true", value_type::boolean, "forward subsumption in BVE"}},
        {2042, {"ksat.forward_effort", "100", "0", "1000000", value_type::integer, "effort in per mille"}},
        {2043, {"ksat.glob_search_tick_counter", "100000", "0", "10000000", value_type::integer, "global search tick counter"}},
        {2044, {"ksat.if_then_else_gates_use", "true", "false", "true", value_type::boolean, "extract and eliminate if-then-else gates"}},
        {2045, {"ksat.incremental_solv_use", "false", "false", "true", value_type::boolean, "enable incremental solving"}},
        {2046, {"ksat.input_lits_counter", "1000000", "0", "100000000", value_type::integer, "counters of input lits in output (0 = hide)"}},
        {2047, {"ksat.log_level", "1", "0", "5", value_type::integer, "logging level (1=on,2=more,3=check,4/5=mem)"}},
        {2048, {"ksat.metrics_use", "false", "false", "true", value_type::boolean, "Usign metrics for statistics"}},
        {2049, {"ksat.min_effort", "10", "0", "2123456789", value_type::integer, "minimum absolute effort in millions"}},
        {2050, {"ksat.minimize_use", "true", "false", "true", value_type::boolean, "learned clause minimization"}},
        {2051, {"ksat.minimize_depth", "1000", "1", "1000000", value_type::integer, "minimization depth"}},
        {2052, {"ksat.minimize_ticks", "1", "0", "1", value_type::integer, "count ticks in minimize and shrink"}},
        {2053, {"ksat.mode_init", "1000", "10", "100000000", value_type::integer, "initial focused conflicts limit"}},
        {2054, {"ksat.on_fly_strengthen_use", "true", "false", "true", value_type::boolean, "on-the-fly strengthening"}},
        {2055, {"ksat.phase_use", "true", "false", "true", value_type::boolean, "initial decision phase"}},
        {2056, {"ksat.phase_saving_use", "true", "false", "true", value_type::boolean, "enable phase saving"}},
        {2057, {"ksat.probing_use", "true", "false", "true", value_type::boolean, "enable probing"}},
        {2058, {"ksat.probe_init_interval", "100", "0", "2123456789", value_type::integer, "initial probing interval"}},
        {2059, {"ksat.probe_interval", "100", "2", "2123456789", value_type::integer, "probing interval"}},
        {2060, {"ksat.profile_level", "0", "0", "4", value_type::integer, "profile level"}},
        {2061, {"ksat.promote_use", "true", "false", "true", value_type::boolean, "promote clauses"}},
        {2062, {"ksat.proof_use", "false", "false", "true", value_type::boolean, "enable proof (write to file)"}},
        {2063, {"ksat.quiet_mode_use", "false", "false", "true", value_type::boolean, "disable all messages"}},
        {2064, {"ksat.reduce_use", "true", "false", "true", value_type::boolean, "learned clause reduction"}},
        {2065, {"ksat.reduce_fraction", "75", "10", "100", value_type::integer, "reduce fraction in percent"}},
        {2066, {"ksat.reduce_init_interval", "1000", "2", "100000", value_type::integer, "initial reduce interval"}},
        {2067, {"ksat.reduce_interval", "1000", "2", "100000", value_type::integer, "base reduce interval"}},
        {2068, {"ksat.reluctant_use", "true", "false", "true", value_type::boolean, "stable reluctant doubling restarting"}},
        {2069, {"ksat.reluctant_interval", "1024", "2", "32768", value_type::integer, "reluctant interval"}},
        {2070, {"ksat.reluctant_limit", "1048576", "0", "1073741824", value_type::integer, "reluctant limit (0=unlimited)"}},
        {2071, {"ksat.rephase_use", "true", "false", "true", value_type::boolean, "reinitialization of decision phases"}},
        {2072, {"ksat.rephase_init_interval", "1000", "10", "100000", value_type::integer, "initial rephase interval"}},
        {2073, {"ksat.rephase_interval", "1000", "10", "100000", value_type::integer, "base rephase interval"}},
        {2074, {"ksat.restart_use", "true", "false", "true", value_type::boolean, "enable restarts"}},
        {2075, {"ksat.restart_interval", "1", "1", "10000", value_type::integer, "base restart interval"}},
        {2076, {"ksat.restart_margin", "10", "0", "25", value_type::integer, "fast/slow margin in percent"}},
        {2077, {"ksat.search_time_limit", "86400", "1.0", "1000000.0", value_type::real, "limit time for interrupting Solver algorithm (in seconds)"}},
        {2078, {"ksat.seed", "0", "0", "2123456789", value_type::integer, "random seed"}},
        {2079, {"ksat.shrink", "3", "0", "3", value_type::integer, "learned clauses (1=bin, 2=lrg, 3=rec)"}},
        {2080, {"ksat.simplify_use", "true", "false", "true", value_type::boolean, "enable probing and elimination"}},
        {2081, {"ksat.stable_mode", "1", "0", "2", value_type::integer, "enable stable search mode"}},
        {2082, {"ksat.statistics_use", "false", "false", "true", value_type::boolean, "print complete statistics"}},
        {2083, {"ksat.statistics_show_type", "", "", "", value_type::string, "Sets types of statistics to be displayed"}},
        {2084, {"ksat.substitute_use", "true", "false", "true", value_type::boolean, "equivalent literal substitution"}},
        {2085, {"ksat.substitute_effort", "10", "1", "1000", value_type::integer, "effort in per mille"}},
        {2086, {"ksat.substitute_rounds", "2", "1", "100", value_type::integer, "maximum substitution rounds"}},
        {2087, {"ksat.subsume_clause_limit", "1000", "1", "2123456789", value_type::integer, "subsumption clause size limit"}},
        {2088, {"ksat.subsume_occur_limit", "1000", "0", "2123456789", value_type::integer, "subsumption occurrence limit"}},
        {2089, {"ksat.sweep_use", "true", "false", "true", value_type::boolean, "enable SAT sweeping"}},
        {2090, {"ksat.sweep_clauses", "1024", "0", "2123456789", value_type::integer, "environment clauses"}},
        {2091, {"ksat.sweep_depth", "1", "0", "2123456789", value_type::integer, "environment depth"}},
        {2092, {"ksat.sweep_effort", "10", "0", "10000", value_type::integer, "effort in per mille"}},
        {2093, {"ksat.sweep_flip_rounds", "1", "0", "2123456789", value_type::integer, "flipping rounds"}},
        {2094, {"ksat.sweep_max_clauses", "4096", "2", "2123456789", value_type::integer, "maximum environment clauses"}},
        {2095, {"ksat.sweep_max_depth", "2", "1", "2123456789", value_type::integer, "maximum environment depth"}},
        {2096, {"ksat.sweep_max_vars", "128", "2", "2123456789", value_type::integer, "maximum environment variables"}},
        {2097, {"ksat.sweep_vars", "128", "0", "2123456789", value_type::integer, "environment variables"}},
        {2098, {"ksat.target_mode", "1", "0", "2", value_type::integer, "target phases (1=stable, 2=focused)"}},
        {2099, {"ksat.tier1", "2", "1", "100", value_type::integer, "learned clause tier one glue limit"}},
        {2100, {"ksat.tier2", "6", "1", "1000", value_type::integer, "learned clause tier two glue limit"}},
        {2101, {"ksat.tumble_use", "true", "false", "true", value_type::boolean, "tumbled external indices order"}},
        {2102, {"ksat.univ_cnf_parser_use", "true", "false", "true", value_type::boolean, "Use universal CNF parser"}},
        {2103, {"ksat.verbose_level", "0", "0", "3", value_type::integer, "verbosity level"}},
        {2104, {"ksat.vivify_use", "true", "false", "true", value_type::boolean, "vivify clauses"}},
        {2105, {"ksat.vivify_effort", "100", "0", "1000", value_type::integer, "effort in per mille"}},
        {2106, {"ksat.vivify_irred", "1", "1", "100", value_type::integer, "relative irredundant effort"}},
        {2107, {"ksat.vivify_tier1", "3", "1", "100", value_type::integer, "relative tier1 effort"}},
        {2108, {"ksat.vivify_tier2", "6", "1", "100", value_type::integer, "relative tier2 effort"}},
        {2109, {"ksat.walk_effort", "50", "0", "1000000", value_type::integer, "effort in per mille"}},
        {2110, {"ksat.walk_initially_use", "false", "false", "true", value_type::boolean, "initial local search"}},
        {2111, {"ksat.warm_up_use", "true", "false", "true", value_type::boolean, "initialize phases by unit propagation"}},
        {2112, {"ksat.witness_output", "false", "false", "true", value_type::boolean, "witness (answer) output"}},
        {2113, {"ksat.witness_in_file", "false", "false", "true", value_type::boolean, "witness (answer) is written to file (*.w)"}},
        {2114, {"ksat.witness_binary_format", "false", "false", "true", value_type::boolean, "witness (answer) in binary format [01]"}},
        {2115, {"ksat.proof_file", "", "", "", value_type::string, "proof file name (instance k > 1 appends .k)"}},
    };
    // Callers share this one object by reference, so a read does not copy 115 rows. The reference
    // stays good until static objects are destroyed at exit.
    return table;
}

// The result is whatever merge_map reports, and it is passed on without a message, so the caller
// has to check it. Registration may come before or after the first read, because either one builds
// the table.
bool register_parameters(zk::store::param_manager& manager) { return manager.merge_map(param_table()); }

// Meant for the rows of type boolean, such as pid::and_gates_use, whose default text is true. Like
// the other three reads it keeps no copy, so code that needs one stable setting during a run
// should read it once and hold on to it.
bool param_bool(zk::store::param id) { return zk::store::get_bool_or_default(param_table(), id); }
// The largest upper bound among the integer rows is 2123456789, below the 2147483647 that a 32-bit
// int can hold; a new row should stay within that limit. No clamping to the row's bounds happens
// at this point.
int param_int(zk::store::param id) { return zk::store::get_int_or_default(param_table(), id); }
// Serves pid::search_time_limit, the only row of type real. Its default is written as 86400,
// without a decimal point, while its bounds are written as 1.0 and 1000000.0.
double param_double(zk::store::param id) { return zk::store::get_double_or_default(param_table(), id); }
// Returns a string of its own, which the caller may keep or change without touching the table. The
// three string rows are configuration, statistics_show_type and proof_file; the last two default
// to an empty text, so callers must be ready for one. The default of configuration is the word
// none, which parse_configuration_mode accepts silently, whereas an empty text would make it warn.
std::string param_string(zk::store::param id) { return zk::store::get_string_or_default(param_table(), id); }

}  // namespace kis
