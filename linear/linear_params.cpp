/*
 * Holds the linr parameter rows and reads single values by id, from the live parameter manager if
 * there is one and otherwise from the default column of the table.
 */
#include "linear/linear_params.h"

#include "framework/app/manager_holder.h"
#include "framework/util/text_utils.h"

namespace zk::linear {

using store::param_desc;
using store::value_type;

// The table is built on the first call, so a static initialiser elsewhere can already use it. The
// keys have to match the pid numbers, because the typed reads find their row by them.
const store::param_table& param_table() {
    static const store::param_table table = {
        {301, {"linr.algorithm_enable", "false", "false", "true", value_type::boolean, "Enable/disable ZK linear solver"}},
        {302, {"linr.show_basis", "false", "false", "true", value_type::boolean, "Show basis in simplex method"}},
        {303, {"linr.show_input_data", "true", "false", "true", value_type::boolean, "Show input data in simplex method"}},
        {304, {"linr.show_solving", "false", "false", "true", value_type::boolean, "Show solving in simplex method"}},
        {305, {"linr.solution_verify", "false", "false", "true", value_type::boolean, "Verify (check) solution after solving"}},
        {306, {"linr.show_result_stat", "false", "false", "true", value_type::boolean, "Show resulting statistics and solution of simplex method"}},
        {307, {"linr.iteration_limit", "10000000", "1", "100000000", value_type::integer, "iterations "}},
        {308, {"linr.show_solving_frequency", "1000", "1", "1000000", value_type::integer, "Frequency of displaying solution iterations (1 = every iteration)"}},
        {309, {"linr.simplex_mode", "1", "0", "10", value_type::integer, "Simplex algorithm mode: 0 = prime; 1 = big-M "}},
        {310, {"linr.verbose_level", "0", "0", "3", value_type::integer, "Verbose level for log messages"}},
    };
    return table;
}

namespace {
const param_desc* row(store::param id) {
    const auto& t = param_table();
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}
}  // namespace

// A manager's answer is final and the table is not consulted. Without one, an id that has no row
// reads as false.
bool param_bool(store::param id) {
    holder_ptr h = global_manager_holder();
    if (h) return h->get_param_manager().get_bool(id);
    const param_desc* r = row(id);
    return r && util::string_to_bool(r->default_val);
}

// Without a manager iteration_limit reads as 10000000, the number in its default text, and an id
// that has no row gives 0.
int param_int(store::param id) {
    holder_ptr h = global_manager_holder();
    if (h) return h->get_param_manager().get_int(id);
    const param_desc* r = row(id);
    return r ? util::to_int(r->default_val) : 0;
}

}  // namespace zk::linear
