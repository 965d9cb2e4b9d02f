// The records a Python callback receives, and the read-only view of the
// engine's solution values. The view keeps the length of the values behind
// it (not shown to Python): reading beyond it, or through a null view, raises
// IndexError.
#include <cstring>
#include <memory>
#include <type_traits>

#include "python/tarvos/tarvos_parts.h"
#include "tarvos/base/hg_callback.h"

namespace zk::py::tarvos {

// A non-owning view of `size` doubles, or an owned single value.
template <typename T>
struct readonly_ptr_wrapper {
    const T* ptr = nullptr;
    std::size_t size = 0;
    std::shared_ptr<T> owned;  // the value of a wrapper made from a number

    readonly_ptr_wrapper() = default;
    readonly_ptr_wrapper(const T* p, std::size_t n) : ptr(p), size(p ? n : 0) {}
    explicit readonly_ptr_wrapper(T value) : owned(std::make_shared<T>(value)) {
        ptr = owned.get();
        size = 1;
    }
    T at(std::size_t index) const {
        if (!ptr) throw py::index_error("readonly_ptr_wrapper_double: null pointer");
        if (index >= size)
            throw py::index_error("readonly_ptr_wrapper_double: index " + std::to_string(index) +
                                  " out of range for length " + std::to_string(size));
        return ptr[index];
    }
};

static std::size_t mipSolutionLength(const HgCallbackDataOut& out) {
    return out.mip_solution ? static_cast<std::size_t>(std::max(out.mip_solution_size, 0)) : 0;
}

// A record made from Python reads 0 in every number and holds no pointer; the
// engine's own record starts at its reset values instead.
static HgCallbackDataOut* zeroedDataOut() {
    static_assert(std::is_trivially_copyable_v<HgCallbackDataOut>, "the record is zeroed byte by byte");
    auto* out = new HgCallbackDataOut;
    std::memset(static_cast<void*>(out), 0, sizeof(HgCallbackDataOut));
    return out;
}

void init_callback_records(py::module_& m, py::module_& cb) {
    using wrapper = readonly_ptr_wrapper<double>;
    py::class_<wrapper>(m, "readonly_ptr_wrapper_double", py::module_local())
        .def(py::init<double>())
        .def("__getitem__", [](const wrapper& w, std::size_t index) { return w.at(index); })
        .def("__bool__", [](const wrapper& w) { return w.ptr != nullptr; })
        .def("to_array", [](const wrapper& w, std::size_t n) {
            if (n > w.size)
                throw py::index_error("readonly_ptr_wrapper_double.to_array: " + std::to_string(n) +
                                      " values asked, length " + std::to_string(w.size));
            py::array_t<double> a(static_cast<py::ssize_t>(n));
            if (n) std::copy(w.ptr, w.ptr + n, a.mutable_data());
            return a;
        });
    py::class_<HgCallbackDataOut>(cb, "TarvosCallbackDataOut", py::module_local())
        .def(py::init(&zeroedDataOut))
        .def_readwrite("log_type", &HgCallbackDataOut::log_type)
        .def_readwrite("running_time", &HgCallbackDataOut::running_time)
        .def_readwrite("simplex_iteration_count", &HgCallbackDataOut::simplex_iteration_count)
        .def_readwrite("ipm_iteration_count", &HgCallbackDataOut::ipm_iteration_count)
        .def_readwrite("pdhg_iteration_count", &HgCallbackDataOut::pdhg_iteration_count)
        .def_readwrite("objective_function_value", &HgCallbackDataOut::objective_function_value)
        .def_readwrite("mip_node_count", &HgCallbackDataOut::mip_node_count)
        .def_readwrite("mip_primal_bound", &HgCallbackDataOut::mip_primal_bound)
        .def_readwrite("mip_dual_bound", &HgCallbackDataOut::mip_dual_bound)
        .def_readwrite("mip_gap", &HgCallbackDataOut::mip_gap)
        .def_property_readonly("mip_solution", [](const HgCallbackDataOut& out) {
            return wrapper(out.mip_solution, mipSolutionLength(out));
        });
    py::class_<HgCallbackDataIn>(cb, "TarvosCallbackDataIn", py::module_local())
        .def(py::init<>())
        .def_readwrite("user_interrupt", &HgCallbackDataIn::user_interrupt);
}

}  // namespace zk::py::tarvos
