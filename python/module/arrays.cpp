/*
 * Binds one C++ array template to Python once per element type, giving four classes with the same
 * methods. Single elements can be addressed with a full nine-entry index, unpacked into a C array
 * before the call. Whole arrays leave as NumPy copies: numpy_shape picks the dimensions and
 * get_ndarray fills a new buffer, so later changes on either side do not reach the other.
 */
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "cnf/mdn_array.h"
#include "python/module/module_parts.h"

namespace zk::py {

using math::mdn_shape;
using nine = std::array<std::uint32_t, mdn_shape::max_dimension>;

// NumPy shape of an array: its sizes up to the last one that is not 1, so a
// 1 x 6 array stays (1, 6) and every element is covered; nine sizes of 1
// give a zero-dimensional array.
std::vector<py::ssize_t> numpy_shape(const mdn_shape& shape) {
    // Sizes 3, 1, 4, 1, ... set used to 1 at i = 0 and to 3 at i = 2, giving (3, 1, 4); the inner
    // 1 stays so that later axes keep their position.
    std::size_t used = 0;
    for (std::size_t i = 0; i < mdn_shape::max_dimension; ++i)
        if (shape.get_dim(i) != 1) used = i + 1;
    std::vector<py::ssize_t> out;
    for (std::size_t i = 0; i < used; ++i) out.push_back(static_cast<py::ssize_t>(shape.get_dim(i)));
    return out;
}

template <typename T>
void bind_array(py::module_& m, const char* suffix) {
    using A = math::mdn_array_t<T, void>;
    // pybind11 converts a sequence to nine only when its length is exactly max_dimension, so a
    // shorter index raises TypeError and this loop fills every entry of out.
    auto idx = [](const nine& n, std::uint32_t (&out)[mdn_shape::max_dimension]) {
        for (std::size_t i = 0; i < n.size(); ++i) out[i] = n[i];
    };
    py::class_<A, std::shared_ptr<A>>(m, (std::string("mdn_array_") + suffix).c_str())
        .def(py::init<const mdn_shape&>())
        .def("__len__", &A::get_item_count)
        .def("__str__", [](const A& a) { return std::string(a.to_string()); })
        .def("to_string", [](const A& a) { return std::string(a.to_string()); })
        .def("get_shape", [](const A& a) { return std::make_shared<mdn_shape>(a.get_shape()); })
        .def("get_data", &A::get_data)
        .def("get_dimension", &A::get_dimension)
        .def("get_item_size", [](const A&) { return static_cast<std::uint64_t>(A::get_item_size()); })
        .def("get_item_count", &A::get_item_count)
        .def("get_full_size", &A::get_full_size)
        .def("clear", &A::clear)
        .def("set_all", &A::set_all)
        .def("set",
             [idx](A& a, T value, const nine& index) {
                 std::uint32_t i[mdn_shape::max_dimension];
                 idx(index, i);
                 return a.set(value, i);
             })
        .def("set_by_index", &A::set_by_index)
        .def("set_by_pos", &A::set_by_pos)
        .def("get",
             [idx](const A& a, const nine& index) {
                 std::uint32_t i[mdn_shape::max_dimension];
                 idx(index, i);
                 return a.get(i);
             })
        .def("get_by_index", &A::get_by_index)
        .def("get_by_pos", &A::get_by_pos)
        .def("is_equal", &A::is_equal)
        .def("swap", &A::swap)
        .def("copy_from", &A::copy_from)
        .def("add", &A::add)
        .def("sub", &A::sub)
        .def("mul", &A::mul)
        .def("get_ndarray", [](const A& a) {
            py::array_t<T> out(numpy_shape(a.get_shape()));
            const std::vector<T>& data = a.get_data();
            // The smaller count keeps memcpy inside both buffers. Elements go over in storage
            // order into a row-major array, so indices agree on both sides only while the storage
            // runs the last index fastest.
            const std::size_t n = std::min(data.size(), static_cast<std::size_t>(out.size()));
            if (n != 0) std::memcpy(out.mutable_data(), data.data(), n * sizeof(T));
            return out;
        });
}

void init_arrays(py::module_& m) {
    // signed char, unlike char, is a number to pybind11, so these elements are Python ints and not
    // one-character strings.
    bind_array<signed char>(m, "s8");
    bind_array<int>(m, "int");
    bind_array<float>(m, "float");
    bind_array<double>(m, "double");
}

}  // namespace zk::py
