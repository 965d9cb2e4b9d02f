/*
 * Builds the table of encoder settings and merges it into the parameter manager. Two small helpers
 * give switches and thread counts a uniform type and range, and the table stores each row under
 * its numeric id. The encoder later reads the values by these ids, while the "encd." key is the
 * textual name of the same setting.
 */
#include "encoder/pipeline/encoder_params.h"

#include "framework/params/param_manager.h"

namespace zk::enc {

using store::param_desc;
using store::value_type;

namespace {

param_desc flag(const char* key, const char* def, const char* description) {
    return param_desc(key, def, "false", "true", value_type::boolean, description);
}

// A thread count defaults to 1 and ranges from 1 to 64, the same for each stage that uses this
// helper.
param_desc threads(const char* key, const char* description) {
    return param_desc(key, "1", "1", "64", value_type::integer, description);
}

}  // namespace

// The defaults for expression display, clearing, automatic threading and thread counts equal the
// member initialisers of formula_encoder_impl, which remain in force when there is no global
// manager holder. Change both together, or an encoder behaves differently with and without a
// holder.
store::param_table encoder_param_table() {
    store::param_table t;
    t[prm::encoder_enable] = flag("encd.encoder_enable", "true", "Enable/disable ZK encoder");
    t[prm::result_to_file] = flag("encd.result_to_file", "false", "Saving W/CNF result to file (in <logs> folder)");
    t[prm::var_indexes_to_file] =
        flag("encd.var_indexes_to_file", "false", "Saving indexes of variables to file (in <logs> folder)");
    t[prm::constraint_ids_to_file] =
        flag("encd.constraint_ids_to_file", "false", "Saving constraint identifiers to file (in <logs> folder)");
    // This switch and the next are read in formula_encoder_impl::init_params, which fixes the file
    // names; switching them on later gives an existing encoder no file until init_params runs
    // again.
    t[prm::hard_constr_to_file] = flag("encd.hard_constr_to_file", "false", "Saving hard constraints to file (in <logs> folder)");
    t[prm::soft_constr_to_file] = flag("encd.soft_constr_to_file", "false", "Saving soft constraints to file (in <logs> folder)");
    t[prm::enable_simplification] = flag("encd.enable_simplification", "false", "Enable/disable formula simplification");
    t[prm::enable_tseytin] = flag("encd.enable_tseytin", "true", "Enable/disable Tseytin transformation for formula");
    t[prm::debug_mode_use] = flag("encd.debug_mode_use", "false", "Force use of debug mode");
    t[prm::show_expression] = flag("encd.show_expression", "false", "Show in log all input expression and foralls");
    t[prm::clear_compiles_after_generat] =
        flag("encd.clear_compiles_after_generat", "true", "Clear compiles data after CNF generation");
    t[prm::multithreading_auto] = flag("encd.multithreading_auto", "true", "Multithreading in automatic mode");
    t[prm::create_aux_var_names] =
        flag("encd.create_aux_var_names", "false", "Creation auxiliary variable names (bx, pb) in CNF comments");
    t[prm::metrics_to_log] = flag("encd.metrics_to_log", "false", "Output all metrics to common log");
    t[prm::metrics_to_file] = flag("encd.metrics_to_file", "false", "Saving all metrics to metrics file (in <logs> folder)");
    // The level is free text with empty bounds, so a misspelt name shows up only when init_params
    // parses it; it then warns and creates no metrics store.
    t[prm::metrics_log_level] = param_desc(
        "encd.metrics_log_level", "none", "", "", value_type::string,
        "Logging level for ZK encoder metrics (none, generation_info, generation_detail, generation_deep, debug, deep_debug)");
    t[prm::generate_ast_threads] = threads("encd.generate_ast_threads", "Number of threads generating AST");
    t[prm::checking_ast_threads] = threads("encd.checking_ast_threads", "Number of threads checking AST");
    t[prm::generate_forall_threads] = threads("encd.generate_forall_threads", "Number of threads generating foralls");
    t[prm::generate_template_threads] = threads("encd.generate_template_threads", "Number of threads generating templates");
    t[prm::generate_constraint_threads] =
        threads("encd.generate_constraint_threads", "Number of threads generating constraints");
    return t;
}

// formula_encoder_impl::init_params reads these ids from the manager, so the table belongs there
// before the first encoder is initialised.
void init_encoder_params(store::i_param_manager& manager) { manager.merge_map(encoder_param_table()); }

}  // namespace zk::enc
