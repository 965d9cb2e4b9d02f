// Registration of the bxpr submodule of the engine module, in the fixed order
// of its classes and functions.
#include "python/bxpr/bxpr_parts.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_bxpr_submodule(py::module_& sub) {
    using namespace bxpr_binding;
    init_bxpr_kind(sub);
    init_bxpr_context(sub);
    init_bxpr_base(sub);
    init_bxpr_atoms(sub);
    init_bxpr_operators(sub);
    init_bxpr_relations(sub);
    init_bxpr_array(sub);
    init_bxpr_iterators(sub);
    init_bxpr_functions(sub);
}

}  // namespace zk::py
