// AuxVarManager: the source of fresh auxiliary variable numbers.
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <memory>

#include "pb/aux_var_manager.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

// Sends the numbers handed out from now on to the given list. Flushing first delivers what is
// still recorded to the previous list, before target_ changes.
void PyAuxVarManager::start_remembering(py::list target) {
    flush();
    // Checked before target_ is replaced, so a rejected list leaves the previous target in force.
    // An empty list passes.
    for (const auto& item : target)
        if (!py::isinstance<py::int_>(item))
            throw py::type_error("AuxVarManager.start_remember_returned_variables: the list must hold ints only");
    target_ = std::move(target);
    // The manager writes to record_, a plain C++ vector, and flush() later carries the numbers
    // over to Python.
    start_remember_returned_variables(&record_);
}

// The flush has to come before target_ becomes None, because flush() drops recorded numbers when
// there is no list.
void PyAuxVarManager::stop_remembering() {
    flush();
    stop_rememer_returned_variables();
    target_ = py::none();
}

// Moves the recorded numbers to the caller's list. With record_ {7, 8} and a list [5], the list
// becomes [5, 7, 8]; a second call finds record_ empty and returns.
void PyAuxVarManager::flush() {
    if (record_.empty()) return;
    if (target_ && !target_.is_none()) {
        // Borrowing refers to the same Python list instead of copying it, so the appends are
        // visible to the caller.
        py::list l = py::reinterpret_borrow<py::list>(target_);
        for (auto v : record_) l.append(v);
    }
    record_.clear();
}

void init_aux_vars(py::module_& m) {
    using A = AuxVarManager;
    // The cast is unchecked. It relies on init_alias, which builds a PyAuxVarManager even when
    // Python instantiates AuxVarManager directly.
    auto own = [](A& a) -> PyAuxVarManager& { return static_cast<PyAuxVarManager&>(a); };
    py::class_<A, PyAuxVarManager, std::shared_ptr<A>>(m, "AuxVarManager")
        .def(py::init_alias<std::int32_t>())
        .def("get_variable",
             [own](A& a) {
                 // The number is taken first and flushed before returning, so a remembering list
                 // already holds it when Python sees the result.
                 const std::int32_t v = a.get_variable();
                 own(a).flush();
                 return v;
             })
        .def("free_variable", &A::free_variable)
        .def("free_variables", &A::free_variables)
        .def("free_variables2", &A::free_variables2)
        .def("get_biggest_returned_aux_var", &A::get_biggest_returned_aux_var)
        // The numbers handed out from now on (here and by the encoders) are appended to this list.
        .def("start_remember_returned_variables",
             [own](A& a, py::typing::List<int> target) { own(a).start_remembering(std::move(target)); })
        .def("stop_rememer_returned_variables", [own](A& a) { own(a).stop_remembering(); })
        .def("reset_aux_vars_to", &A::reset_aux_vars_to);
}

}  // namespace zk::py::pbct
