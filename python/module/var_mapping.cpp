/*
 * Binds var_mapping, which relates variable names to indices, for Python. Only add_var has a check
 * of its own, against mapping a name twice; the other methods go straight to the class.
 */
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "cnf/var_mapping.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_var_mapping(py::module_& m) {
    py::class_<var_mapping, std::shared_ptr<var_mapping>>(m, "var_mapping")
        .def(py::init<>())
        // A name stands for one variable: mapping it again would silently
        // move the name to another variable.
        .def("add_var",
             [](var_mapping& v, const std::string& name, std::uint64_t index) {
                 // find_var fills this in when the name exists, for the message. After
                 // add_var("x", 1), add_var("x", 2) raises, names index 1 and leaves the mapping
                 // as it was; repeating index 1 raises too. Only the name is tested here, not the
                 // index.
                 std::uint64_t mapped = 0;
                 if (v.find_var(name, mapped))
                     throw py::value_error("var_mapping.add_var: the name '" + name +
                                           "' is already mapped (to index " + std::to_string(mapped) +
                                           "); clear_data or set_var_map replaces the mapping");
                 v.add_var(name, index);
             })
        .def("get_var_map", &var_mapping::get_var_map)
        .def("set_var_map", [](var_mapping& v, const var_mapping::map_type& map) { v.set_var_map(map); })
        .def("get_inverse_map", &var_mapping::get_inverse_map)
        .def("clear_data", &var_mapping::clear_data)
        .def("build_inverse_map", &var_mapping::build_inverse_map);
}

}  // namespace zk::py
