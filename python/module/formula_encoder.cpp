/*
 * Binds enc::formula_encoder to Python: a script declares variables, adds constraints and targets,
 * generates the CNF and then reads the storage, mapping or metrics. Generation runs on a worker
 * thread with the interpreter lock released, so other Python threads can reach the same encoder
 * meanwhile. For that reason generate_cnf holds a busy_scope on the encoder, and every other
 * method calls ensure_idle with its own Python name before it touches the object. Refused
 * dimensions, variables and weights are raised here as ValueError.
 */
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cnf/cnf_storage.h"
#include "cnf/var_mapping.h"
#include "encoder/pipeline/formula_encoder.h"
#include "encoder/pipeline/var_dictionary.h"
#include "python/module/busy_guard.h"
#include "python/module/interruptible.h"
#include "python/module/module_parts.h"
#include "python/module/soft_weight.h"

namespace zk::py {

namespace {

// generate_cnf: the generation runs on a worker thread with the interpreter
// lock released, while the calling thread looks at pending signals every
// 50 ms. A signal handler that raises (Ctrl-C's KeyboardInterrupt) turns
// into a stop request, and the exception is raised once the generation has
// returned (it then fails and leaves no storage; the encoder can generate
// again).
bool generate_interruptible(enc::formula_encoder& e) {
    // The encoder is busy for the whole generation: a call from another
    // thread raises instead of running the stages on the same state.
    busy_scope busy(&e, nullptr, "formula_encoder.generate_cnf");
    // The busy mark is set before the worker starts and dropped only after run_interruptibly has
    // joined it, also when an exception leaves. The same join makes it valid for both lambdas to
    // hold e by reference. request_stop is called from the waiting thread while generate_cnf is
    // still running on the worker, possibly many times.
    return run_interruptibly<bool>([&] { return e.generate_cnf(); }, [&] { e.request_stop(); });
}

}  // namespace

// init_top_level calls this last: pybind11 writes type names into signatures at registration, so
// the classes these methods use should be known by then.
void init_formula_encoder(py::module_& m) {
    using E = enc::formula_encoder;
    // The shared_ptr holder lets Python and C++ own one encoder together.
    py::class_<E, std::shared_ptr<E>>(m, "formula_encoder")
        .def(py::init<>())
        .def("run_print",
             [](E& e, const std::string& file) {
                 // Unlike generate_cnf, this call does not release the interpreter lock here, and
                 // it has no stop request.
                 ensure_idle(&e, "formula_encoder.run_print");
                 return e.run_print(file);
             })
        .def("reset",
             [](E& e) {
                 ensure_idle(&e, "formula_encoder.reset");
                 e.reset();
             })
        .def("create_variables",
             [](E& e, const std::string& name, const std::vector<int>& dims) {
                 ensure_idle(&e, "formula_encoder.create_variables");
                 // An empty reason means the dimensions are accepted. The test runs before the
                 // encoder is called, so a refusal leaves it unchanged. In the later message a
                 // name of 41 characters or more is cut to 40 plus dots.
                 if (const std::string reason = enc::dimension_refusal(name, dims); !reason.empty())
                     throw py::value_error(reason);
                 // The caller must not go on with a model that lacks the variable.
                 if (!e.create_variables(name, dims))
                     throw py::value_error("formula_encoder.create_variables: variable <" +
                                           (name.size() > 40 ? name.substr(0, 40) + "..." : name) +
                                           "> was not declared: " + e.variable_refusal());
             })
        .def("add_constraint",
             [](E& e, const std::string& text, const std::string& foralls) {
                 ensure_idle(&e, "formula_encoder.add_constraint");
                 e.add_constraint(text, foralls);
             })
        .def("add_soft_constraint",
             [](E& e, const std::string& text, const std::string& foralls, std::uint64_t weight, bool min) {
                 ensure_idle(&e, "formula_encoder.add_soft_constraint");
                 // Checked before the encoder sees the constraint, so a refused weight adds
                 // nothing. For example 9007199254740993 (2^53 + 1) would be stored as
                 // 9007199254740992 and raises. The last argument is a fragment that completes the
                 // message after "a hard".
                 check_soft_weight(weight, "formula_encoder.add_soft_constraint", "constraint is added with add_constraint");
                 e.add_soft_constraint(text, foralls, weight, min);
             })
        .def("add_target",
             [](E& e, const std::string& text) {
                 ensure_idle(&e, "formula_encoder.add_target");
                 e.add_target(text);
             })
        .def("generate_cnf",
             [](E& e) {
                 // No ensure_idle here, because the busy_scope in generate_interruptible covers
                 // this call.
                 return generate_interruptible(e);
             })
        .def("append_hard_constraint_str_to_file",
             [](const E& e, const std::string& text, const std::string& foralls) {
                 ensure_idle(&e, "formula_encoder.append_hard_constraint_str_to_file");
                 e.append_hard_constraint_str_to_file(text, foralls);
             })
        .def("append_soft_constraint_str_to_file",
             [](const E& e, const std::string& text, const std::string& foralls, std::uint64_t weight, bool min) {
                 ensure_idle(&e, "formula_encoder.append_soft_constraint_str_to_file");
                 e.append_soft_constraint_str_to_file(text, foralls, weight, min);
             })
        .def("get_cnf_storage",
             [](const E& e) {
                 // Const reads need the check too: the worker may still be writing the state they
                 // would return.
                 ensure_idle(&e, "formula_encoder.get_cnf_storage");
                 return e.get_cnf_storage();
             })
        .def("set_witness",
             [](E& e, const std::vector<std::int32_t>& values) {
                 // pybind11 converts the Python sequence into a temporary vector, so later changes
                 // to the list do not reach the encoder; an item outside 32 signed bits raises
                 // TypeError.
                 ensure_idle(&e, "formula_encoder.set_witness");
                 e.set_witness(values);
             })
        .def("set_another_witness",
             [](E& e, const std::vector<std::int32_t>& values) {
                 ensure_idle(&e, "formula_encoder.set_another_witness");
                 e.set_another_witness(values);
             })
        .def("check_another_witness",
             [](const E& e) {
                 ensure_idle(&e, "formula_encoder.check_another_witness");
                 return e.check_another_witness();
             })
        .def("save_metrics_json",
             [](const E& e, const std::string& file) {
                 ensure_idle(&e, "formula_encoder.save_metrics_json");
                 e.save_metrics_json(file);
             })
        .def("save_metrics_csv",
             [](const E& e, const std::string& file) {
                 ensure_idle(&e, "formula_encoder.save_metrics_csv");
                 e.save_metrics_csv(file);
             })
        .def("get_var_mapping",
             [](const E& e) {
                 ensure_idle(&e, "formula_encoder.get_var_mapping");
                 return e.get_var_mapping();
             });
}

}  // namespace zk::py
