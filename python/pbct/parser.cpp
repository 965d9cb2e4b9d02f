// PBParser: OPB-style problem files into constraints and an objective.
#include <pybind11/stl.h>

#include <cerrno>
#include <memory>
#include <string>

#include "pb/pb_parser.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

void init_parser(py::module_& m) {
    using P = PBParser;
    py::class_<P, std::shared_ptr<P>>(m, "PBParser")
        .def(py::init<>())
        // A file that cannot be opened or read raises OSError (FileNotFoundError, IsADirectoryError, ...);
        // a text that cannot be read as a problem gives [] with is_ok() False and the reason logged.
        .def("parse_file",
             [](P& p, const std::string& name) {
                 auto result = p.parse_file(name);
                 if (!p.is_ok() && p.get_file_errno() != 0) {
                     errno = p.get_file_errno();
                     PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
                     throw py::error_already_set();
                 }
                 return result;
             })
        .def("get_max_var_id", &P::get_max_var_id)
        .def("get_obj_constraint", &P::get_obj_constraint)
        .def("has_objective_function", &P::has_objective_function)
        .def("is_ok", &P::is_ok);
}

}  // namespace zk::py::pbct
