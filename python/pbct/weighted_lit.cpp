// WeightedLit: one term of a constraint, compared by literal.
#include <pybind11/operators.h>

#include <memory>
#include <string>

#include "pb/pb_constraint.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

void init_weighted_lit(py::module_& m) {
    using W = PBL::WeightedLit;
    py::class_<W, std::shared_ptr<W>>(m, "WeightedLit")
        .def(py::init<>())
        .def(py::init<std::int32_t, std::int64_t>())
        .def(py::init<const W&>())
        .def_readwrite("lit", &W::lit)
        .def_readwrite("weight", &W::weight)
        .def(py::self < py::self)
        .def(py::self > py::self)
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def_static("comp_variable_asc", &W::comp_variable_asc)
        .def_static("comp_variable_des", &W::comp_variable_des)
        .def_static("comp_variable_des_var", &W::comp_variable_des_var)
        .def("__repr__", &text_of<W, &W::to_string>)
        .def("__str__", &text_of<W, &W::to_string>)
        .def("to_string", &append_to_copy<W, &W::to_string>);
}

}  // namespace zk::py::pbct
