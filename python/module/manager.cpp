#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <string>

#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "cnf/witness_interpreter.h"
#include "encoder/pipeline/formula_encoder.h"
#include "framework/factory/base_factory.h"
#include "python/module/module_parts.h"

namespace zk::py {

void init_manager(py::module_& m) {
    using F = base_factory;
    py::class_<F>(m, "manager")
        .def(py::init<>())
        .def("init", &F::init)
        .def("set_params", &F::set_params)
        .def("set_params_from_json", &F::set_params_from_json)
        .def("save_config_file", &F::save_config_file)
        .def("set_cnf_file", [](F& f, const std::string& path) { f.set_cnf_file(path); })
        .def("get_cnf_storage", [](F& f) { return f.get_cnf_storage(); })
        .def("set_cnf_storage", [](F& f, std::shared_ptr<cnf_storage> s) { f.set_cnf_storage(std::move(s)); })
        .def("run", &F::start_and_run)
        .def("get_witness_data", &F::get_witness_data)
        .def("get_witness_interpreter", &F::get_witness_interpreter)
        .def("set_witness_interpreter", &F::set_witness_interpreter)
        .def("stop", [](F& f) { f.stop(); })
        .def("get_formula_encoder", &F::get_formula_encoder)
        .def("create_formula_encoder", &F::create_formula_encoder);
}

}  // namespace zk::py
