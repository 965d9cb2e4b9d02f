#include "framework/core/types.h"
#include "framework/logs/log_types.h"
#include "python/module/module_parts.h"

namespace zk::py {

namespace {

// A scoped enumeration compares only with its own members, even when bound
// as arithmetic; these comparisons also take an int (the member's number).
// Any other operand is left to Python (NotImplemented: unequal, unordered).
template <typename E>
void compare_with_numbers(py::enum_<E>& e) {
    const auto define = [&](const char* name, int op) {
        e.attr(name) = py::cpp_function(
            [op](const py::object& self, const py::object& other) -> py::object {
                const bool same_enum = Py_TYPE(other.ptr()) == Py_TYPE(self.ptr());
                if (!PyLong_Check(other.ptr()) && !same_enum)
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                const int r = PyObject_RichCompareBool(py::int_(self).ptr(), py::int_(other).ptr(), op);
                if (r < 0) throw py::error_already_set();
                return py::bool_(r != 0);
            },
            py::name(name), py::is_method(e), py::arg("other"));
    };
    define("__eq__", Py_EQ);
    define("__ne__", Py_NE);
    define("__lt__", Py_LT);
    define("__le__", Py_LE);
    define("__gt__", Py_GT);
    define("__ge__", Py_GE);
}

}  // namespace

void init_enums(py::module_& m) {
    // run() answers a plain int: the status enum compares with its number
    // (result_status.sat == 10) and converts both ways.
    py::enum_<result_status> status(m, "result_status", py::arithmetic());
    status.value("unknown", result_status::unknown)
        .value("sat", result_status::sat)
        .value("unsat", result_status::unsat)
        .value("unsat_core", result_status::unsat_core)
        .value("optimum", result_status::optimum)
        .value("error", result_status::error)
        .value("timeout", result_status::timeout)
        .value("abort", result_status::abort);
    compare_with_numbers(status);
    using logs::level_type;
    py::enum_<level_type>(m, "log_level_type")
        .value("unknown", level_type::unknown)
        .value("alert", level_type::alert)
        .value("critical", level_type::critical)
        .value("error", level_type::error)
        .value("warning", level_type::warning)
        .value("notice", level_type::notice)
        .value("info", level_type::info)
        .value("debug", level_type::debug)
        .value("trace", level_type::trace)
        .value("console_only", level_type::console_only)
        .value("file_only", level_type::file_only);
    py::enum_<input_data_format>(m, "input_data_format")
        .value("cnf", input_data_format::cnf)
        .value("wcnf", input_data_format::wcnf);
    py::enum_<algorithm_type>(m, "algorithm_type")
        .value("cdst", algorithm_type::cdst)
        .value("glcs", algorithm_type::glcs)
        .value("ksat", algorithm_type::ksat)
        .value("msat", algorithm_type::msat);
}

}  // namespace zk::py
