#pragma once
// The linr parameters (ids 301..310).
#include "framework/params/param_desc.h"

namespace zk::linear {

namespace pid {
enum : store::param {
    algorithm_enable = 301, show_basis = 302, show_input_data = 303, show_solving = 304, solution_verify = 305,
    show_result_stat = 306, iteration_limit = 307, show_solving_frequency = 308, simplex_mode = 309,
    verbose_level = 310,
};
}  // namespace pid

// The ten rows, keyed by id.
const store::param_table& param_table();

// Typed reads from the live parameter manager; the row's default without one.
bool param_bool(store::param id);
int param_int(store::param id);

}  // namespace zk::linear
