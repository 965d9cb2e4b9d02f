#include "framework/params/framework_params.h"

#include "framework/params/param_manager.h"

namespace zk::store {
namespace {

param_desc flag(const char* key, const char* def, const char* description) {
    return param_desc(key, def, "false", "true", value_type::boolean, description, false);
}

param_desc text(const char* key, const char* def, const char* description) {
    return param_desc(key, def, "", "", value_type::string, description, false);
}

}  // namespace

param_table framework_param_table() {
    using namespace fw;
    param_table t;
    t.emplace(log_file_enable, flag("log_file_enable", "true", "Enable/disable logging to file"));
    t.emplace(log_vs_enable,
              flag("log_vs_enable", "false", "Enable/disable logging to MS Visual Studio debug output"));
    t.emplace(log_console_enable, flag("log_console_enable", "true", "Enable/disable logging to console (terminal)"));
    t.emplace(log_stdout_dumped, flag("log_stdout_dumped", "false", "Enable/disable stdout dump to log file"));
    t.emplace(log_debug_info, flag("log_debug_info", "false", "Enable/disable log debug mode"));
    t.emplace(log_func_name, flag("log_func_name", "false", "Enable/disable showing function name in log file"));
    t.emplace(log_thread_id, flag("log_thread_id", "false", "Enable/disable showing thread ID in log file"));
    t.emplace(log_time, flag("log_time", "true", "Enable/disable showing log time in log file"));
    t.emplace(log_os_ext_folder, flag("log_os_ext_folder", "false", "Use extra OS folder"));
    t.emplace(log_console_output_level,
              text("log_console_output_level", "info",
                   "Log level for console output (trace, debug, info, notice, warning..)"));
    t.emplace(log_file_output_level,
              text("log_file_output_level", "info", "Log level for file output (trace, debug, info, notice, warning..)"));
    t.emplace(log_syslog_output_level,
              text("log_syslog_output_level", "info", "Log level for syslog (trace, debug, info, notice, warning..)"));
    t.emplace(log_file_folder, text("log_file_folder", "logs", "Relative path to log folder"));
    t.emplace(syslog_server, text("syslog_server", "", "IP address or hostname of linux syslog server"));
    t.emplace(show_parameters, flag("show_parameters", "false", "Show all parameters"));
    t.emplace(show_parameters_help,
              flag("show_parameters_help", "false", "Show help (description) for all parameters"));
    t.emplace(input_cnf_file,
              text("input_cnf_file", "", "Input CNF (or WCNF) file for all (max)SAT algorithms"));
    t.emplace(input_lp_file,
              text("input_lp_file", "", "Input LP (lp, mps, zklp) file for all LP algorithms (Linear programming)"));
    t.emplace(input_pcs_file, text("input_pcs_file", "", "Input PCS file for parameters in <1+1> algorithm"));
    t.emplace(input_solut_file, text("input_solut_file", "", "Input solution file of CNF file for verification"));
    t.emplace(cnf_storage_clean_clauses,
              flag("cnf_storage_clean_clauses", "false", "Clauses into CNF storage will be cleared"));
    t.emplace(show_var_mapping,
              flag("show_var_mapping", "false", "Show variables mapping (index - name) when saving CNF file"));
    t.emplace(py_module_mode,
              flag("py_module_mode", "false", "Python module mode (*.PYD, *.SO): <import zelkor_engine>"));
    t.emplace(witness_interpreter_use,
              flag("witness_interpreter_use", "false", "Enable/disable using witness interpreter"));
    t.emplace(mpsc_out_mps_file_saving,
              flag("mpsc_out_mps_file_saving", "false", "Enable saving MPS output file from MPSC file"));
    return t;
}

void register_framework_params(i_param_manager& manager) { manager.merge_map(framework_param_table()); }

}  // namespace zk::store
