#pragma once
// Registration steps of the tarvos submodule, one per file, and the helpers
// the LinearSolver method groups share.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <vector>

class Tarvos;

namespace zk::py::tarvos {

namespace py = pybind11;

template <typename T>
using array = py::array_t<T, py::array::c_style | py::array::forcecast>;

void init_enums(py::module_& m);                // the 16 top-level enumerations
void init_simplex_constants(py::module_& sub);  // the 9 simplex enumerations
void init_callback_enum(py::module_& cb);       // TarvosCallbackType
void init_model_records(py::module_& m);        // TarvosSparseMatrix .. TarvosModel
void init_option_records(py::module_& m);       // TarvosInfo, TarvosOptions
void init_linear_solver(py::module_& m);        // LinearSolver
void init_result_records(py::module_& m);       // TarvosIis .. TarvosLinearObjective
void init_callback_records(py::module_& m, py::module_& cb);  // readonly_ptr_wrapper_double, data records

// Raises ValueError naming `what` when `a` holds fewer than `count` entries
// or `count` is negative, so that the engine never reads past its end.
template <typename T>
const T* checked(const array<T>& a, long long count, const char* method, const char* what) {
    if (count < 0) throw py::value_error(std::string(method) + ": " + what + " count " + std::to_string(count) + " is negative");
    if (a.size() < count)
        throw py::value_error(std::string(method) + ": " + what + " has " + std::to_string(a.size()) +
                              " entries, fewer than " + std::to_string(count));
    return a.data();
}

// Raises ValueError naming the method, `what` and the position of a NaN
// among `count` numbers (infinite values are legal: they are bounds or costs
// the engine takes as infinite). A NaN would otherwise turn a model into
// another one, or be refused deep inside with a status the caller may miss.
inline void refuse_nan(const double* v, long long count, const char* method, const char* what) {
    for (long long k = 0; k < count; ++k)
        if (std::isnan(v[k]))
            throw py::value_error(std::string(method) + ": " + what + "[" + std::to_string(k) + "] is NaN");
}
inline void refuse_nan(double v, const char* method, const char* what) {
    if (std::isnan(v)) throw py::value_error(std::string(method) + ": " + what + " is NaN");
}
inline void refuse_nan(const std::vector<double>& v, const char* method, const char* what) {
    refuse_nan(v.data(), static_cast<long long>(v.size()), method, what);
}

// `checked`, and no NaN among the `count` numbers.
inline const double* checked_numbers(const array<double>& a, long long count, const char* method, const char* what) {
    const double* v = checked(a, count, method, what);
    refuse_nan(v, count, method, what);
    return v;
}

}  // namespace zk::py::tarvos
