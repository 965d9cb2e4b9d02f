#pragma once
// The framework's own parameters (ids 1..26, keys without prefix).
#include "framework/params/param_desc.h"

namespace zk::store {
class i_param_manager;

namespace fw {
constexpr param log_file_enable = 1;
constexpr param log_vs_enable = 2;
constexpr param log_console_enable = 3;
constexpr param log_stdout_dumped = 4;
constexpr param log_debug_info = 5;
constexpr param log_func_name = 6;
constexpr param log_thread_id = 7;
constexpr param log_time = 8;
constexpr param log_os_ext_folder = 9;
constexpr param log_console_output_level = 10;
constexpr param log_file_output_level = 11;
constexpr param log_syslog_output_level = 12;
constexpr param log_file_folder = 13;
constexpr param syslog_server = 15;
constexpr param show_parameters = 16;
constexpr param show_parameters_help = 17;
constexpr param input_cnf_file = 18;
constexpr param input_lp_file = 19;
constexpr param input_pcs_file = 20;
constexpr param input_solut_file = 21;
constexpr param cnf_storage_clean_clauses = 22;
constexpr param show_var_mapping = 23;
constexpr param py_module_mode = 24;
constexpr param witness_interpreter_use = 25;
constexpr param mpsc_out_mps_file_saving = 26;
}  // namespace fw

// The framework table (ids 1..26).
param_table framework_param_table();

// Registers the framework table into the manager through merge_map.
void register_framework_params(i_param_manager& manager);

}  // namespace zk::store
