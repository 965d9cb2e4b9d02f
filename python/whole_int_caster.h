#pragma once
// Integer arguments from Python, for every binding source of the engine
// module (the build puts this header in front of each of them, so that every
// source sees the same casters).
//
// The conversions are pybind11's own with one difference. pybind11 takes an
// int, an object with __index__ (numpy integers), and, in its converting
// pass, any other number through int(): a Python float is refused, but a
// numpy.float32 of 2.7, a Fraction of 27/10 or a Decimal of 2.7 passed as 2,
// so a literal, an index, a count or a bound changed without a word. Here such
// a number is taken only when it is a whole number (int(x) == x); otherwise
// the argument does not convert and the call raises pybind11's TypeError for
// incompatible arguments, as for a float.
#include <pybind11/pybind11.h>

#include <limits>
#include <type_traits>

namespace zk::py::detail {

template <typename T>
class whole_int_caster {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);

public:
    bool load(pybind11::handle src, bool convert) {
        if (!src) return false;
        PyObject* o = src.ptr();
        if (PyFloat_Check(o)) return false;
        if (PyLong_Check(o)) return take(o);
        pybind11::object as_int;
        if (PyIndex_Check(o)) {
            as_int = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Index(o));
        } else {
            if (!convert || PyNumber_Check(o) == 0) return false;
            as_int = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Long(o));
            if (as_int && PyObject_RichCompareBool(as_int.ptr(), o, Py_EQ) != 1) {
                PyErr_Clear();
                return false;
            }
        }
        if (!as_int) {
            PyErr_Clear();
            return false;
        }
        return take(as_int.ptr());
    }

    static pybind11::handle cast(T src, pybind11::return_value_policy, pybind11::handle) {
        if constexpr (std::is_signed_v<T>) return PyLong_FromLongLong(static_cast<long long>(src));
        else return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(src));
    }

    PYBIND11_TYPE_CASTER(T, pybind11::detail::const_name("int"));

private:
    // value := the Python int i when it fits T.
    bool take(PyObject* i) {
        if constexpr (std::is_signed_v<T>) {
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(i, &overflow);
            if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
                PyErr_Clear();
                return false;
            }
            if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
                v > static_cast<long long>(std::numeric_limits<T>::max()))
                return false;
            value = static_cast<T>(v);
        } else {
            const unsigned long long v = PyLong_AsUnsignedLongLong(i);
            if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                PyErr_Clear();   // negative or from 2^64 on
                return false;
            }
            if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max())) return false;
            value = static_cast<T>(v);
        }
        return true;
    }
};

}  // namespace zk::py::detail

namespace pybind11::detail {

template <> struct type_caster<signed char> : public zk::py::detail::whole_int_caster<signed char> {};
template <> struct type_caster<unsigned char> : public zk::py::detail::whole_int_caster<unsigned char> {};
template <> struct type_caster<short> : public zk::py::detail::whole_int_caster<short> {};
template <> struct type_caster<unsigned short> : public zk::py::detail::whole_int_caster<unsigned short> {};
template <> struct type_caster<int> : public zk::py::detail::whole_int_caster<int> {};
template <> struct type_caster<unsigned int> : public zk::py::detail::whole_int_caster<unsigned int> {};
template <> struct type_caster<long> : public zk::py::detail::whole_int_caster<long> {};
template <> struct type_caster<unsigned long> : public zk::py::detail::whole_int_caster<unsigned long> {};
template <> struct type_caster<long long> : public zk::py::detail::whole_int_caster<long long> {};
template <> struct type_caster<unsigned long long> : public zk::py::detail::whole_int_caster<unsigned long long> {};

}  // namespace pybind11::detail
