#pragma once
// The formula encoder's parameters: 21 "encd." keys with ids 201 to 221.
#include "framework/params/param_desc.h"

namespace zk::store {
class i_param_manager;
}

namespace zk::enc {

namespace prm {
constexpr store::param encoder_enable = 201;
constexpr store::param result_to_file = 202;
constexpr store::param var_indexes_to_file = 203;
constexpr store::param constraint_ids_to_file = 204;
constexpr store::param hard_constr_to_file = 205;
constexpr store::param soft_constr_to_file = 206;
constexpr store::param enable_simplification = 207;
constexpr store::param enable_tseytin = 208;
constexpr store::param debug_mode_use = 209;
constexpr store::param show_expression = 210;
constexpr store::param clear_compiles_after_generat = 211;
constexpr store::param multithreading_auto = 212;
constexpr store::param create_aux_var_names = 213;
constexpr store::param metrics_to_log = 214;
constexpr store::param metrics_to_file = 215;
constexpr store::param metrics_log_level = 216;
constexpr store::param generate_ast_threads = 217;
constexpr store::param checking_ast_threads = 218;
constexpr store::param generate_forall_threads = 219;
constexpr store::param generate_template_threads = 220;
constexpr store::param generate_constraint_threads = 221;
}  // namespace prm

// The 21 rows in id order.
store::param_table encoder_param_table();

// Registers the table; ids already known are skipped by the manager with its warning.
void init_encoder_params(store::i_param_manager& manager);

}  // namespace zk::enc
