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
#include "python/module/module_parts.h"

namespace zk::py {

namespace {

// generate_cnf: the generation runs on a worker thread with the interpreter
// lock released, while the calling thread looks at pending signals every
// 50 ms. A signal handler that raises (Ctrl-C's KeyboardInterrupt) turns
// into a stop request, and the exception is raised once the generation has
// returned (it then fails and leaves no storage; the encoder can generate
// again).
bool generate_interruptible(enc::formula_encoder& e) {
    bool result = false;
    std::exception_ptr failure;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread worker([&] {
            try {
                result = e.generate_cnf();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
            }
            if (!interrupted) {
                py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) interrupted = true;
            }
            if (interrupted) e.request_stop();
        }
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace

void init_formula_encoder(py::module_& m) {
    using E = enc::formula_encoder;
    py::class_<E, std::shared_ptr<E>>(m, "formula_encoder")
        .def(py::init<>())
        .def("run_print", [](E& e, const std::string& file) { return e.run_print(file); })
        .def("reset", [](E& e) { e.reset(); })
        .def("create_variables",
             [](E& e, const std::string& name, const std::vector<int>& dims) {
                 if (const std::string reason = enc::dimension_refusal(name, dims); !reason.empty())
                     throw py::value_error(reason);
                 e.create_variables(name, dims);
             })
        .def("add_constraint", [](E& e, const std::string& text, const std::string& foralls) { e.add_constraint(text, foralls); })
        .def("add_soft_constraint",
             [](E& e, const std::string& text, const std::string& foralls, std::uint64_t weight, bool min) {
                 e.add_soft_constraint(text, foralls, weight, min);
             })
        .def("add_target", [](E& e, const std::string& text) { e.add_target(text); })
        .def("generate_cnf", [](E& e) { return generate_interruptible(e); })
        .def("append_hard_constraint_str_to_file",
             [](const E& e, const std::string& text, const std::string& foralls) {
                 e.append_hard_constraint_str_to_file(text, foralls);
             })
        .def("append_soft_constraint_str_to_file",
             [](const E& e, const std::string& text, const std::string& foralls, std::uint64_t weight, bool min) {
                 e.append_soft_constraint_str_to_file(text, foralls, weight, min);
             })
        .def("get_cnf_storage", [](const E& e) { return e.get_cnf_storage(); })
        .def("set_witness", [](E& e, const std::vector<std::int32_t>& values) { e.set_witness(values); })
        .def("set_another_witness", [](E& e, const std::vector<std::int32_t>& values) { e.set_another_witness(values); })
        .def("check_another_witness", [](const E& e) { return e.check_another_witness(); })
        .def("save_metrics_json", [](const E& e, const std::string& file) { e.save_metrics_json(file); })
        .def("save_metrics_csv", [](const E& e, const std::string& file) { e.save_metrics_csv(file); })
        .def("get_var_mapping", [](const E& e) { return e.get_var_mapping(); });
}

}  // namespace zk::py
