#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <stdexcept>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "cnf/witness_interpreter.h"
#include "encoder/pipeline/formula_encoder.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/factory/base_factory.h"
#include "python/module/busy_guard.h"
#include "python/module/interruptible.h"
#include "python/module/module_parts.h"

namespace zk::py {
namespace {

using F = base_factory;

// manager.run: the run goes on a worker thread with the interpreter lock
// released, while the calling thread waits for it and looks at pending
// signals every 50 ms. A signal handler that raises (Ctrl-C's
// KeyboardInterrupt) turns into a stop request; once the algorithms have
// returned, the exception is raised. The manager and its storage are busy
// for the whole call.
int run_manager(F& f) {
    std::shared_ptr<cnf_storage> storage = f.get_cnf_storage();
    busy_scope busy(&f, storage.get(), "manager.run");
    return run_interruptibly<int>([&] { return f.start_and_run(); }, [&] { f.request_stop(); });
}

// One manager at a time owns the process-wide state that the solvers read
// (parameters, log). A manager claims it in init and run; while another live
// manager holds it the call raises RuntimeError. A manager that nobody
// references any more but that waits in a reference cycle is collected first,
// so that only a manager the program can still reach blocks.
void claim_or_raise(F& f, const char* method) {
    if (f.claim_process()) return;
    py::module_::import("gc").attr("collect")();
    if (f.claim_process()) return;
    throw std::runtime_error(std::string(method) +
                             ": another manager is live in this process (one manager per process is supported); "
                             "call stop() on it, or drop it, before using this one");
}

// A formula encoder copies its settings from the process's parameters and
// logs through the process's log: made by a manager while another one holds
// the process, it would take that manager's settings. Such a call raises as
// init and run do; it claims nothing, so an encoder made before init stays
// possible.
void refuse_while_another_owns(F& f, const char* method) {
    const i_application* owner = process_owner();
    if (!owner || owner == &f) return;
    py::module_::import("gc").attr("collect")();
    owner = process_owner();
    if (!owner || owner == &f) return;
    throw std::runtime_error(std::string(method) +
                             ": another manager is live in this process (one manager per process is supported); "
                             "call stop() on it, or drop it, before using this one");
}

bool init_manager_call(F& f, const std::map<std::string, std::string>& arguments) {
    ensure_idle(&f, "manager.init");
    claim_or_raise(f, "manager.init");
    if (f.is_initialised() && !arguments.empty()) {
        // init of an initialised manager returns at once: the map would be dropped without a word
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::fctr, "zk::base_factory::init",
               "The manager is initialised already: the %zd entries of the argument map are not applied (parameters "
               "are changed with set_params)",
               static_cast<std::int64_t>(arguments.size()));
    }
    const bool ok = f.init(arguments);
    if (!ok) release_process(&f);  // an uninitialised manager leaves the process to others
    return ok;
}

int run_manager_call(F& f) {
    claim_or_raise(f, "manager.run");
    return run_manager(f);
}

}  // namespace

void init_manager(py::module_& m) {
    py::class_<F>(m, "manager")
        .def(py::init<>())
        .def("init", &init_manager_call)
        .def("set_params", idle_checked<F>("manager.set_params", &F::set_params))
        .def("set_params_from_json", idle_checked<F>("manager.set_params_from_json", &F::set_params_from_json))
        .def("save_config_file", idle_checked<F>("manager.save_config_file", &F::save_config_file))
        .def("set_cnf_file",
             [](F& f, const std::string& path) {
                 ensure_idle(&f, "manager.set_cnf_file");
                 f.set_cnf_file(path);
             })
        .def("get_cnf_storage",
             [](F& f) {
                 ensure_idle(&f, "manager.get_cnf_storage");
                 return f.get_cnf_storage();
             })
        .def("set_cnf_storage",
             [](F& f, std::shared_ptr<cnf_storage> s) {
                 ensure_idle(&f, "manager.set_cnf_storage");
                 f.set_cnf_storage(std::move(s));
             })
        .def("run", &run_manager_call)
        .def("get_witness_data", idle_checked<F>("manager.get_witness_data", &F::get_witness_data))
        .def("get_witness_interpreter",
             idle_checked<F>("manager.get_witness_interpreter", &F::get_witness_interpreter))
        .def("set_witness_interpreter",
             idle_checked<F>("manager.set_witness_interpreter", &F::set_witness_interpreter))
        .def("get_formula_encoder", idle_checked<F>("manager.get_formula_encoder", &F::get_formula_encoder))
        .def("create_formula_encoder",
             [](F& f, const std::string& name) {
                 ensure_idle(&f, "manager.create_formula_encoder");
                 refuse_while_another_owns(f, "manager.create_formula_encoder");
                 return f.create_formula_encoder(name);
             })
        .def("stop", [](F& f) {
            ensure_idle(&f, "manager.stop");
            f.stop();
        });
}

}  // namespace zk::py
