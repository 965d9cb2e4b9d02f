#pragma once
// The ksat parameters (ids 2001..2115), the configuration modes and the typed
// reads of the framework's current values.
#include <cstdint>
#include <string>

#include "framework/params/param_desc.h"

namespace zk::store {
class param_manager;
class param_store;
}  // namespace zk::store

namespace kis {

// Parameter ids of the ksat table.
namespace pid {
enum : zk::store::param {
    algorithm_enable = 2001,
    instance = 2002,
    one_plus_one_use = 2003,
    and_gates_use = 2004,
    backbone = 2005,
    backbone_effort = 2006,
    backbone_max_rounds = 2007,
    backbone_rounds = 2008,
    bump_use = 2009,
    bump_reasons_use = 2010,
    bump_reasons_limit = 2011,
    bump_reasons_rate = 2012,
    check_level = 2013,
    check_vectors_use = 2014,
    chrono_use = 2015,
    chrono_levels = 2016,
    compact_gc_use = 2017,
    compact_lim = 2018,
    configuration = 2019,
    debug_mode_use = 2020,
    decay = 2021,
    definition_cores = 2022,
    definitions_use = 2023,
    definition_ticks = 2024,
    defrag_lim = 2025,
    defrag_size = 2026,
    eliminate_use = 2027,
    eliminate_bound = 2028,
    eliminate_clause_limit = 2029,
    eliminate_effort = 2030,
    eliminate_init_interval = 2031,
    eliminate_interval = 2032,
    eliminate_occur_limit = 2033,
    eliminate_rounds = 2034,
    ema_fast = 2035,
    ema_slow = 2036,
    embedded_use = 2037,
    equivalence_gates_use = 2038,
    extract_use = 2039,
    force_phase_use = 2040,
    forward_bve_use = 2041,
    forward_effort = 2042,
    glob_search_tick_counter = 2043,
    if_then_else_gates_use = 2044,
    incremental_solv_use = 2045,
    input_lits_counter = 2046,
    log_level = 2047,
    metrics_use = 2048,
    min_effort = 2049,
    minimize_use = 2050,
    minimize_depth = 2051,
    minimize_ticks = 2052,
    mode_init = 2053,
    on_fly_strengthen_use = 2054,
    phase_use = 2055,
    phase_saving_use = 2056,
    probing_use = 2057,
    probe_init_interval = 2058,
    probe_interval = 2059,
    profile_level = 2060,
    promote_use = 2061,
    proof_use = 2062,
    quiet_mode_use = 2063,
    reduce_use = 2064,
    reduce_fraction = 2065,
    reduce_init_interval = 2066,
    reduce_interval = 2067,
    reluctant_use = 2068,
    reluctant_interval = 2069,
    reluctant_limit = 2070,
    rephase_use = 2071,
    rephase_init_interval = 2072,
    rephase_interval = 2073,
    restart_use = 2074,
    restart_interval = 2075,
    restart_margin = 2076,
    search_time_limit = 2077,
    seed = 2078,
    shrink = 2079,
    simplify_use = 2080,
    stable_mode = 2081,
    statistics_use = 2082,
    statistics_show_type = 2083,
    substitute_use = 2084,
    substitute_effort = 2085,
    substitute_rounds = 2086,
    subsume_clause_limit = 2087,
    subsume_occur_limit = 2088,
    sweep_use = 2089,
    sweep_clauses = 2090,
    sweep_depth = 2091,
    sweep_effort = 2092,
    sweep_flip_rounds = 2093,
    sweep_max_clauses = 2094,
    sweep_max_depth = 2095,
    sweep_max_vars = 2096,
    sweep_vars = 2097,
    target_mode = 2098,
    tier1 = 2099,
    tier2 = 2100,
    tumble_use = 2101,
    univ_cnf_parser_use = 2102,
    verbose_level = 2103,
    vivify_use = 2104,
    vivify_effort = 2105,
    vivify_irred = 2106,
    vivify_tier1 = 2107,
    vivify_tier2 = 2108,
    walk_effort = 2109,
    walk_initially_use = 2110,
    warm_up_use = 2111,
    witness_output = 2112,
    witness_in_file = 2113,
    witness_binary_format = 2114,
    proof_file = 2115,
};
constexpr zk::store::param first = 2001;  // lowest id of the table
constexpr unsigned count = 115;            // rows of the table
}  // namespace pid

// Solver configuration applied over an instance's parameter copy.
enum class configuration_mode : std::uint8_t { none = 0, def = 1, basic = 2, plain = 3, sat = 4, unsat = 5, user = 6 };

// "none", "default", ..., "user"; "wrong_mode" for any other value.
const char* configuration_mode_name(configuration_mode mode);

// Case-insensitive (ASCII) parse; empty or unknown texts warn and give none.
configuration_mode parse_configuration_mode(const std::string& text);

// The 115 rows, ordered by id.
const zk::store::param_table& param_table();

// Hands the table to the parameter manager (merge_map).
bool register_parameters(zk::store::param_manager& manager);

// Typed reads of the framework's current value (the row's default without a
// manager or value).
bool param_bool(zk::store::param id);
int param_int(zk::store::param id);
double param_double(zk::store::param id);
std::string param_string(zk::store::param id);

}  // namespace kis
