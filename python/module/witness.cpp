/*
 * Registers three classes of the witness code with a Python module: the witness record, an index
 * node and the interpreter. Each is held by std::shared_ptr, so Python and C++ can share ownership
 * of an instance. Methods are mostly bound by member pointer; small lambdas stand in where Python
 * should receive a value of its own. The standard containers in the signatures are converted by
 * pybind11/stl.h.
 */
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "cnf/witness_data.h"
#include "cnf/witness_interpreter.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_witness(py::module_& m) {
    using wit::witness_data;
    // get_witness goes through a lambda whose plain return type drops any reference, so the result
    // is a value separate from the record.
    py::class_<witness_data, std::shared_ptr<witness_data>>(m, "witness_data")
        .def(py::init<>())
        .def("get_res_status", &witness_data::get_res_status)
        .def("get_variable_count", &witness_data::get_variable_count)
        .def("get_optimum_value", &witness_data::get_optimum_value)
        .def("get_witness", [](const witness_data& w) { return w.get_witness(); })
        .def("is_empty", &witness_data::is_empty)
        .def("check_witness", &witness_data::check_witness)
        .def("get_algorithm_name", &witness_data::get_algorithm_name)
        .def("get_input_file_name", &witness_data::get_input_file_name)
        .def("reset_data", &witness_data::reset_data);

    using wit::index_node;
    // Both attributes are read-only: Python sets them through the two-argument constructor and
    // cannot assign them later.
    py::class_<index_node, std::shared_ptr<index_node>>(m, "witness_index_node")
        .def(py::init<>())
        .def(py::init([](const std::vector<std::int32_t>& indexes, std::int32_t number) {
            // The vector was built from the caller's Python sequence for this call, so later edits
            // to that sequence do not reach the node.
            return std::make_shared<index_node>(indexes, number);
        }))
        .def("is_empty", &index_node::is_empty)
        .def("to_string", [](const index_node& n) { return std::string(n.to_string()); })
        .def_readonly("indexes", &index_node::indexes)
        .def_readonly("name_number", &index_node::name_number);

    using wit::witness_interpreter;
    py::class_<witness_interpreter, std::shared_ptr<witness_interpreter>>(m, "witness_interpreter")
        .def(py::init<>())
        .def("reset_data", &witness_interpreter::reset_data)
        .def("clear_maps", &witness_interpreter::clear_maps)
        .def("get_var_mapping", &witness_interpreter::get_var_mapping)
        .def("set_var_mapping", &witness_interpreter::set_var_mapping)
        .def("set_auxiliary_vars", &witness_interpreter::set_auxiliary_vars)
        .def("check_auxiliary_var_name", &witness_interpreter::check_auxiliary_var_name)
        .def("build_mapping_tables", &witness_interpreter::build_mapping_tables)
        .def("apply_witness", &witness_interpreter::apply_witness)
        .def("get_var_values", &witness_interpreter::get_var_values);
}

}  // namespace zk::py
