/*
 * Binds mdn_shape and create_shape. The lambdas stand between Python's lists and the plain arrays
 * of mdn_shape: they copy sizes and positions element by element and test a dimension index before
 * using it.
 */
#include <pybind11/stl.h>

#include <array>
#include <memory>

#include "cnf/mdn_array.h"
#include "python/module/module_parts.h"

namespace zk::py {

using math::mdn_shape;
using nine = std::array<std::uint32_t, mdn_shape::max_dimension>;

void init_shape(py::module_& m) {
    py::class_<mdn_shape, std::shared_ptr<mdn_shape>>(m, "mdn_shape")
        .def(py::init([](const nine& sizes) {
            // The conversion to nine demands exactly max_dimension items; a shorter or longer list
            // raises TypeError.
            std::uint32_t s[mdn_shape::max_dimension];
            for (std::size_t i = 0; i < sizes.size(); ++i) s[i] = sizes[i];
            return std::make_shared<mdn_shape>(s);
        }))
        .def("is_equal", &mdn_shape::is_equal)
        .def("get_dimension", &mdn_shape::get_dimension)
        .def("get_max_dimension",
             [](const mdn_shape&) { return static_cast<std::uint64_t>(mdn_shape::get_max_dimension()); })
        .def("get_item_count", &mdn_shape::get_item_count)
        .def("get_dim",
             [](const mdn_shape& s, std::uint64_t i) {
                 // An index past the last dimension answers 0 instead of reaching the shape.
                 return i < mdn_shape::max_dimension ? static_cast<std::uint64_t>(s.get_dim(i)) : 0;
             })
        .def("check_dim",
             [](const mdn_shape& s, std::uint64_t i, std::uint64_t value) {
                 // With a dimension of size 4, value 3 passes and 4 fails; the index is tested
                 // first, so a bad one gives false.
                 return i < mdn_shape::max_dimension && value < s.get_dim(static_cast<std::size_t>(i));
             })
        .def("get_pos",
             [](const mdn_shape& s, std::uint64_t pos, const nine& index) {
                 std::uint32_t idx[mdn_shape::max_dimension];
                 for (std::size_t i = 0; i < index.size(); ++i) idx[i] = index[i];
                 // Python sees only the returned value, not p.
                 std::uint64_t p = pos;
                 return s.get_pos(p, idx);
             })
        .def("get_shape_info", &mdn_shape::get_shape_info);
    m.def("create_shape", [](const std::vector<std::int32_t>& sizes, std::uint32_t fill) {
        std::vector<std::uint32_t> v = mdn_shape::create_shape(sizes, fill);
        nine out;
        // Filling first covers a short v: {2, 3} becomes 2, 3, fill and so on, while extra items
        // are dropped.
        out.fill(fill);
        for (std::size_t i = 0; i < out.size() && i < v.size(); ++i) out[i] = v[i];
        return out;
    });
}

}  // namespace zk::py
