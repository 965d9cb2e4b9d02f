#pragma once
// The glcs parameters (ids 3001..3056) and their typed reads by id.
#include <cstdint>

#include "framework/params/param_desc.h"

namespace glcs {

// Parameter ids of the glcs table.
namespace pid {
enum : zk::store::param {
    algorithm_enable = 3001, quiet_mode = 3002, profile_status = 3003, verbose_level = 3004, adapt = 3005,
    permanent_tier_use = 3006, fix_rand_phase_restart = 3007, force_unsat = 3008, glu_reduction = 3009,
    lcm = 3010, lcm_update_lbd = 3011, luby_restart = 3012, no_reused_clauses = 3013, flood_sharing = 3014,
    remove_older = 3015, rnd_init_act = 3016, show_statistics = 3017, univ_cnf_parser_use = 3018,
    use_asymm = 3019, use_elim = 3020, use_rchecks = 3021, witness_output = 3022, witness_in_file = 3023,
    witness_binary_format = 3024, ccmin_mode = 3025, permanent_tier_limit = 3026, clause_lim = 3027,
    fifo_size_core = 3028, first_reduce_db = 3029, grow_clauses = 3030, inc_reduce_db = 3031,
    lbd_frozen_clause = 3032, lbd_minim_clause = 3033, luby_restart_factor = 3034, max_memory = 3035,
    max_solvers = 3036, phase_saving = 3037, rand_phase_restart = 3038, rand_seed = 3039, restart_inc = 3040,
    size_lbd_queue = 3041, size_minim_clause = 3042, size_trail_queue = 3043, solver_multithreads = 3044,
    spec_inc_reduce_db = 3045, stats_interval = 3046, subsump_lim = 3047, clause_decay = 3048,
    garbage_frac = 3049, k_restart = 3050, max_var_decay = 3051, r_restart = 3052, rand_var_freq = 3053,
    search_time_limit = 3054, simp_garbage_frac = 3055, var_decay = 3056,
};
}  // namespace pid

// The 56 rows, ordered by id.
const zk::store::param_table& param_table();

// Typed reads by id from the live manager's parameter manager; without a
// manager, or for a row it does not hold, the row's default.
bool param_bool(zk::store::param id);
int param_int(zk::store::param id);
double param_double(zk::store::param id);

}  // namespace glcs
