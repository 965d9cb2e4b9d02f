// Registration of the tarvos submodule of the engine module.
#include <limits>

#include "python/module/module_parts.h"
#include "python/tarvos/tarvos_parts.h"
#include "tarvos/api/tarvos.h"

namespace zk::py {

void init_tarvos_submodule(py::module_& sub) {
    tarvos::init_enums(sub);
    tarvos::init_model_records(sub);
    tarvos::init_option_records(sub);
    tarvos::init_linear_solver(sub);
    tarvos::init_result_records(sub);
    sub.attr("kTarvosInf") = std::numeric_limits<double>::infinity();
    sub.attr("kTarvosIInf") = std::numeric_limits<int>::max();
    sub.attr("__version__") = Tarvos::version();
    sub.def("get_version", [] { return std::string(Tarvos::version()); });
    py::module_ simplex_constants = sub.def_submodule("simplex_constants", "Submodule for simplex constants");
    tarvos::init_simplex_constants(simplex_constants);
    py::module_ cb = sub.def_submodule("cb", "Callback interface submodule");
    tarvos::init_callback_enum(cb);
    tarvos::init_callback_records(sub, cb);
}

}  // namespace zk::py
