#pragma once
// The MaxSAT parameters (ids 4001..4042) and their typed reads by id.
#include <string>

#include "framework/params/param_desc.h"

namespace omsat {

namespace pid {
enum : zk::store::param {
    algorithm_enable = 4001, quiet_mode = 4002, profile_status = 4003, linear_search_bmo = 4004,
    core_g_reinit_solver = 4005, core_g_var_resolution = 4006, core_g_var_resolution_cg = 4007,
    core_g_relax_stratific = 4008, core_g_inc_var_resolut = 4009, prefatory_use = 4010, preprocess_use = 4011,
    preprocess_reconstruct = 4012, preprocess_minimize = 4013, print_soft = 4014, reset_timer_init_search = 4015,
    univ_wcnf_parser_use = 4016, use_c_solver = 4017, wbo_symmetry = 4018, witness_output = 4019,
    witness_in_file = 4020, witness_in_result_file = 4021, witness_binary_format = 4022,
    witness_hard_in_file = 4023, verbose_level = 4024, msat_algorithm_type = 4025, partition_strategy = 4026,
    graph_type = 4027, cardinality_encoding = 4028, amo_encoding = 4029, pb_encoding = 4030,
    wbo_formula_type = 4031, wbo_weight_strategy = 4032, wbo_symmetry_limit = 4033,
    core_g_linear_strategy = 4034, preprocess_min_strategy = 4035, weight_scale_level = 4036,
    core_g_phase_limit = 4037, global_time_limit = 4038, preprocess_build_time = 4039,
    iter_exp_time_factor = 4040, preprocess_techniques = 4041, print_unsat_soft_file = 4042,
};
}  // namespace pid

// The 42 rows, ordered by id.
const zk::store::param_table& param_table();

// Typed reads by id from the live manager; without a manager, or for a row
// it does not hold with that type, the row's default.
bool param_bool(zk::store::param id);
int param_int(zk::store::param id);
double param_double(zk::store::param id);
std::string param_string(zk::store::param id);

}  // namespace omsat
