/*
 * Defines the MaxSAT parameters as one table and reads them by id. The table maps each numeric id
 * to a row of name, default, lower and upper limit, value type and description. The msat_algorithm
 * constructor merges it into the live parameter manager, and the four readers hand the same table
 * to the framework's lookup, so a read without a manager still finds a default.
 */
#include "maxsat/omsat/params.h"

#include <charconv>

#include "framework/app/manager_holder.h"
#include "framework/params/param_access.h"

namespace omsat {

using zk::store::param_desc;
using zk::store::value_type;

// The static local is built once, on the first call, and C++ makes that step thread-safe. Other
// static initialisers may therefore call this function whatever the order in which source files
// are initialised. A new parameter needs a row here and an entry with the same number in pid; the
// compiler does not compare the two, and a differing number makes a read look up another row or
// none.
const zk::store::param_table& param_table() {
    constexpr value_type B = value_type::boolean;
    constexpr value_type I = value_type::integer;
    constexpr value_type D = value_type::real;
    constexpr value_type S = value_type::string;
    // Defaults and limits are text whatever the type. In the verbose_level row "1", "0", "2" mean
    // default 1 and range 0 to 2; in core_g_phase_limit the lower limit -1 is a setting of its
    // own, meaning unlimited.
    static const zk::store::param_table table = {
        {4001, {"msat.algorithm_enable", "false", "false", "true", B, "Enable/disable Msat algorithm"}},
        {4002, {"msat.quiet_mode", "false", "false", "true", B, "Disable all messages"}},
        {4003, {"msat.profile_status", "false", "false", "true", B, "Enable/disable global profiling"}},
        {4004, {"msat.linear_search_bmo", "true", "false", "true", B, "BMO search"}},
        {4005, {"msat.core_g_reinit_solver", "true", "false", "true", B, "Reinitialise the SAT solver between core guided and linear phase"}},
        {4006, {"msat.core_g_var_resolution", "true", "false", "true", B, "Do varying resolution"}},
        {4007, {"msat.core_g_var_resolution_cg", "false", "false", "true", B, "Do varying resolution during core-guided search"}},
        {4008, {"msat.core_g_relax_stratific", "false", "false", "true", B, "Relax cores before lowering the stratification bound"}},
        {4009, {"msat.core_g_inc_var_resolut", "false", "false", "true", B, "Do varying resolution incrementally, without reinitialising the SAT solver"}},
        {4010, {"msat.prefatory_use", "false", "false", "true", B, "Using prefatory values of variables (warm variables)"}},
        {4011, {"msat.preprocess_use", "false", "false", "true", B, "Preprocess the instance prior to search"}},
        {4012, {"msat.preprocess_reconstruct", "false", "false", "true", B, "Reconstruct solutions before computing their costs (only applicable when preprocessing)"}},
        {4013, {"msat.preprocess_minimize", "true", "false", "true", B, "Minimize solutions locally after preprocessing"}},
        {4014, {"msat.print_soft", "false", "false", "true", B, "Controls if the unsatified soft clauses are printed at the end"}},
        {4015, {"msat.reset_timer_init_search", "false", "false", "true", B, "Restart global timer after initial search phase has completed"}},
        {4016, {"msat.univ_wcnf_parser_use", "true", "false", "true", B, "Use universal WCNF parser"}},
        {4017, {"msat.use_c_solver", "true", "false", "true", B, "Using CDST SAT solver"}},
        {4018, {"msat.wbo_symmetry", "true", "false", "true", B, "Symmetry breaking"}},
        {4019, {"msat.witness_output", "false", "false", "true", B, "Witness (answer) output. Print the found solution (printmodel)"}},
        {4020, {"msat.witness_in_file", "false", "false", "true", B, "Witness (answer) is written to file (logs/*.wd)"}},
        {4021, {"msat.witness_in_result_file", "false", "false", "true", B, "Witness (answer) is written to result file: <msat_result.w>"}},
        {4022, {"msat.witness_binary_format", "true", "false", "true", B, "Witness (answer) in binary format [01]"}},
        {4023, {"msat.witness_hard_in_file", "false", "false", "true", B, "Witness (answer) after hard part unsat check is written to file (logs/*.wd)"}},
        {4024, {"msat.verbose_level", "1", "0", "2", I, "Verbose level for log messages(0=minimal, 1=more, 2=yet more)"}},
        {4025, {"msat.msat_algorithm_type", "1", "0", "7", I, "Search algorithm (0=wbo, 1=CBLIN, 2=linear-su, 3=msu3, 4=part-msu3, 5=oll, 6=oll_iter, 7=best)"}},
        {4026, {"msat.partition_strategy", "2", "0", "2", I, "Partition strategy (0=sequential, 1=sequential-sorted, 2=binary) (only for unsat-based partition algorithms)"}},
        {4027, {"msat.graph_type", "2", "0", "2", I, "Graph type (0=vig, 1=cvig, 2=res) (only for unsat-based partition algorithms)"}},
        {4028, {"msat.cardinality_encoding", "1", "0", "2", I, "Cardinality encoding (0=cardinality networks, 1=totalizer, 2=modulo totalizer)"}},
        {4029, {"msat.amo_encoding", "0", "0", "1", I, "AMO encoding (0=Ladder, 1=)"}},
        {4030, {"msat.pb_encoding", "1", "0", "2", I, "PB encoding (0=SWC, 1=GTE, 2=Adder)"}},
        {4031, {"msat.wbo_formula_type", "0", "0", "1", I, "Type of formula (0=WCNF, 1=OPB)"}},
        {4032, {"msat.wbo_weight_strategy", "2", "0", "2", I, "Weight strategy (0=none, 1=weight-based, 2=diversity-based)"}},
        {4033, {"msat.wbo_symmetry_limit", "500000", "0", "2000000000", I, "Limit on the number of symmetry breaking clauses"}},
        {4034, {"msat.core_g_linear_strategy", "2", "0", "3", I, "Run sat-unsat search in conjunction with core-guided search (core-boosted search): (0=not at all, 1=first cores then sat-unsat search 2=only sat-unsat)"}},
        {4035, {"msat.preprocess_min_strategy", "0", "0", "2", I, "Strategy for solution minimization: 1=agressive (all solutions), 2=only the two first in each resolution: (0=only the best after each resolution)"}},
        {4036, {"msat.weight_scale_level", "6", "1", "10", I, "Base power multiplier (level) for fractional weights of clauses in WCNF"}},
        {4037, {"msat.core_g_phase_limit", "2.0", "-1", "2000000000", D, "Time limit for core guided phase (sec): (-1=unlimited)"}},
        {4038, {"msat.global_time_limit", "18005.0", "1.0", "864000.0", D, "Global time limit (sec)."}},
        {4039, {"msat.preprocess_build_time", "34.0", "0.1", "6000.0", D, "Build time (time limit) for preprocessing (sec)"}},
        {4040, {"msat.iter_exp_time_factor", "0.0", "0.0", "25.0", D, "Iteration exponent time limit factor (0.0 .. 25.0)"}},
        {4041, {"msat.preprocess_techniques", "[u]#[uvsrgVGc]", "", "", S, "Preprocess techniques used (see documentation)"}},
        {4042, {"msat.print_unsat_soft_file", "", "", "", S, "Print unsatisfied soft claueses in the solution found (optimal assignment)"}},
    };
    // Each call returns the same object, which lives until static destruction, so callers may keep
    // the reference.
    return table;
}

// For example, prefatory_use looks up id 4010, whose default is "false"; with that value app_main
// calls warn_unused_prefatory for a handed-over storage.
bool param_bool(zk::store::param id) { return zk::store::get_bool_or_default(param_table(), id); }
// Choices are coded as numbers that the caller interprets: with the default "1" of
// msat_algorithm_type, create_maxsat_algorithm passes 1 to make_search.
int param_int(zk::store::param id) { return zk::store::get_int_or_default(param_table(), id); }
// Meant for the D rows, ids 4037 to 4040. All ids share one type, so the compiler also accepts the
// id of an integer row here.
double param_double(zk::store::param id) { return zk::store::get_double_or_default(param_table(), id); }
// Serves the S rows, ids 4041 and 4042. The text is returned by value, so the caller's string
// stays as it was when the parameter changes later.
std::string param_string(zk::store::param id) { return zk::store::get_string_or_default(param_table(), id); }

}  // namespace omsat
