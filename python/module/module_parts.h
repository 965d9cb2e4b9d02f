#pragma once
// Registration steps of the engine module's top level, one per file, in the
// order the module body calls them.
#include <pybind11/pybind11.h>

#include <string>

namespace zk::py {

namespace py = pybind11;

void init_enums(py::module_& m);        // result_status, log_level_type, input_data_format, algorithm_type
void init_shape(py::module_& m);        // mdn_shape, create_shape
void init_arrays(py::module_& m);       // mdn_array_s8, _int, _float, _double
void init_clauses(py::module_& m);      // soft_clause, cnf_storage, wcnf_storage
void init_var_mapping(py::module_& m);  // var_mapping
void init_witness(py::module_& m);      // witness_data, witness_index_node, witness_interpreter
void init_manager(py::module_& m);      // manager
void init_log(py::module_& m);          // log, logl, log_encoder
void init_formula_encoder(py::module_& m);  // formula_encoder

// The submodules, each filled by its own binding folder.
void init_bxpr_submodule(py::module_& sub);    // python/bxpr
void init_pbct_submodule(py::module_& sub);    // python/pbct
void init_tarvos_submodule(py::module_& sub);  // python/tarvos

// All of the above in registration order.
void init_top_level(py::module_& m);

// Empty when the interpreter version text `running` belongs to the version
// `required` ("3.11"): it starts with it and the next character is not a
// digit. Otherwise the ImportError message naming both.
std::string interpreter_mismatch(const char* required, const char* running);

}  // namespace zk::py
