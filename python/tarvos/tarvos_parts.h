#pragma once
// Registration steps of the tarvos submodule, one per file, and the helpers
// the LinearSolver method groups share.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

class Tarvos;

namespace zk::py::tarvos {

namespace py = pybind11;

template <typename T>
using array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// True when every entry of src reads as a T without change: a T array, a
// bool array, an integer array whose values fit, or a float array of whole
// finite values that fit. A forced cast took 0.7 as index 0, 2^33 as index 0
// and the integrality code 256 as 0, so an entry went to another row or
// column, or a column changed its type, without a word.
// src as a NumPy array (itself when it is one); an empty handle when NumPy cannot read it.
inline py::array as_numpy_array(py::handle src) {
    if (py::isinstance<py::array>(src)) return py::reinterpret_borrow<py::array>(src);
    try {
        return py::module_::import("numpy").attr("asarray")(src);
    } catch (py::error_already_set&) {
        return py::array();
    }
}

template <typename T>
bool exact_int_entries(py::handle src) {
    static_assert(std::is_integral_v<T>);
    if (py::array_t<T>::check_(src)) return true;
    const py::array a = as_numpy_array(src);
    if (!a) return false;
    const char kind = a.dtype().kind();
    if (kind == 'b') return true;
    if (kind != 'i' && kind != 'u' && kind != 'f') return false;  // objects, complex numbers, texts
    if (a.size() == 0) return true;
    constexpr long long lo_t = static_cast<long long>(std::numeric_limits<T>::min());
    constexpr long long hi_t = static_cast<long long>(std::numeric_limits<T>::max());
    // Read in a type that holds every value of the array's own type exactly, then compared in C++.
    if (kind == 'f') {
        const auto d = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
        if (!d) return false;
        const double* v = d.data();
        for (py::ssize_t k = 0; k < d.size(); ++k)
            if (!(v[k] >= static_cast<double>(lo_t) && v[k] <= static_cast<double>(hi_t)) || v[k] != std::floor(v[k]))
                return false;  // NaN fails the range test
        return true;
    }
    if (kind == 'u') {
        const auto d = py::array_t<unsigned long long, py::array::c_style | py::array::forcecast>::ensure(a);
        if (!d) return false;
        const unsigned long long* v = d.data();
        for (py::ssize_t k = 0; k < d.size(); ++k)
            if (v[k] > static_cast<unsigned long long>(hi_t)) return false;
        return true;
    }
    const auto d = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!d) return false;
    const long long* v = d.data();
    for (py::ssize_t k = 0; k < d.size(); ++k)
        if (v[k] < lo_t || v[k] > hi_t) return false;
    return true;
}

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

// `checked` for the methods whose engine operation refuses a negative count
// itself, before it reads anything: such a count goes on to the engine.
template <typename T>
const T* counted(const array<T>& a, long long count, const char* method, const char* what) {
    return count < 0 ? a.data() : checked(a, count, method, what);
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

// True when src reads as numbers: a float64 array, or anything NumPy reads as
// a bool, integer or float array. A forced cast read the text "1.5" as 1.5
// and dropped the imaginary part of a complex number.
inline bool real_entries(py::handle src) {
    if (py::array_t<double>::check_(src)) return true;
    const py::array a = as_numpy_array(src);
    if (!a) return false;
    const char kind = a.dtype().kind();
    return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

}  // namespace zk::py::tarvos

namespace pybind11::detail {

// Index, count and code arrays of the LinearSolver methods: converted as
// pybind11 converts them, after exact_int_entries; an array with an entry
// that would change does not convert (TypeError for incompatible arguments).
template <typename T>
struct exact_int_array_caster {
    using type = array_t<T, array::c_style | array::forcecast>;

    bool load(handle src, bool convert) {
        if (!convert && !type::check_(src)) return false;
        if (!zk::py::tarvos::exact_int_entries<T>(src)) return false;
        value = type::ensure(src);
        return static_cast<bool>(value);
    }

    static handle cast(const handle& src, return_value_policy, handle) { return src.inc_ref(); }
    PYBIND11_TYPE_CASTER(type, handle_type_name<type>::name);
};

// Value arrays (costs, bounds, coefficients): numbers only.
template <>
struct pyobject_caster<array_t<double, array::c_style | array::forcecast>> {
    using type = array_t<double, array::c_style | array::forcecast>;

    bool load(handle src, bool convert) {
        if (!convert && !type::check_(src)) return false;
        if (!zk::py::tarvos::real_entries(src)) return false;
        value = type::ensure(src);
        return static_cast<bool>(value);
    }

    static handle cast(const handle& src, return_value_policy, handle) { return src.inc_ref(); }
    PYBIND11_TYPE_CASTER(type, handle_type_name<type>::name);
};

template <>
struct pyobject_caster<array_t<int, array::c_style | array::forcecast>> : exact_int_array_caster<int> {};
template <>
struct pyobject_caster<array_t<std::uint8_t, array::c_style | array::forcecast>>
    : exact_int_array_caster<std::uint8_t> {};

}  // namespace pybind11::detail
