/*
 * Exposes the logging calls of base_factory to Python as the module's log functions.
 */
#include "framework/factory/base_factory.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_log(py::module_& m) {
    m.def("log", &base_factory::log);
    m.def("logl", &base_factory::logl);
    m.def("log_encoder", &base_factory::log_py_encoder);
}

}  // namespace zk::py
