#include <pybind11/stl.h>

#include <memory>

#include "cnf/var_mapping.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_var_mapping(py::module_& m) {
    py::class_<var_mapping, std::shared_ptr<var_mapping>>(m, "var_mapping")
        .def(py::init<>())
        .def("add_var", &var_mapping::add_var)
        .def("get_var_map", &var_mapping::get_var_map)
        .def("set_var_map", [](var_mapping& v, const var_mapping::map_type& map) { v.set_var_map(map); })
        .def("get_inverse_map", &var_mapping::get_inverse_map)
        .def("clear_data", &var_mapping::clear_data)
        .def("build_inverse_map", &var_mapping::build_inverse_map);
}

}  // namespace zk::py
