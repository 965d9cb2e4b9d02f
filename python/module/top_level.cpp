/*
 * Fills the module's top level by running its nine registration steps in sequence, enums first.
 */
#include "python/module/module_parts.h"

namespace zk::py {

void init_top_level(py::module_& m) {
    init_enums(m);
    init_shape(m);
    init_arrays(m);
    init_clauses(m);
    init_var_mapping(m);
    init_witness(m);
    init_manager(m);
    init_log(m);
    init_formula_encoder(m);
}

}  // namespace zk::py
