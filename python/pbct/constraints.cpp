// PBConstraint and SimplePBConstraint: weighted sums against one or two bounds,
// optionally under conditional literals.
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "pb/pb_constraint.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

// The PBConstraint registration must come first, since pybind11 refuses to register a class whose
// named base is still unknown.
void init_constraints(py::module_& m) {
    using C = PBL::PBConstraint;
    using Lits = std::vector<PBL::WeightedLit>;
    // The value constructors differ in argument count: three arguments give one bound, four give
    // two. The copying constructor always makes a plain PBConstraint, so passing a
    // SimplePBConstraint keeps only its base part. The getters for conditionals and weighted
    // literals return copies; appending to such a list does not change the constraint, so use
    // add_conditional for that.
    py::class_<C, std::shared_ptr<C>>(m, "PBConstraint")
        .def(py::init<>())
        .def(py::init([](const C& other) { return std::make_shared<C>(other); }))
        .def(py::init<Lits, PBL::Comparator, std::int64_t>())
        .def(py::init<Lits, PBL::Comparator, std::int64_t, std::int64_t>())
        .def("add_conditional", &C::add_conditional)
        .def("add_conditionals", &C::add_conditionals)
        .def("clear_conditionals", &C::clear_conditionals)
        .def("get_conditionals", [](const C& c) { return c.get_conditionals(); })
        .def("weighted_literals", [](const C& c) { return c.get_weighted_literals(); })
        .def("get_weighted_literals", [](const C& c) { return c.get_weighted_literals(); })
        .def("get_leq", &C::get_leq)
        .def("get_geq", &C::get_geq)
        .def("set_leq", &C::set_leq)
        .def("set_geq", &C::set_geq)
        .def("get_comparator", &C::get_comparator)
        .def("set_comparator", &C::set_comparator)
        .def("get_leq_constraint", &C::get_leq_constraint)
        .def("get_geq_constraint", &C::get_geq_constraint)
        .def("get_min_sum", &C::get_min_sum)
        .def("get_max_sum", &C::get_max_sum)
        .def("get_n", &C::get_n)
        .def("print_geq", &C::print_geq)
        .def("print", &C::print)
        .def("print_nonl", &C::print_nonl)
        .def("to_string", &append_to_copy<C, &C::to_string>)
        .def("to_string2", &append_to_copy<C, &C::to_string2>)
        .def("__str__", &text_of<C, &C::to_string>)
        .def("__repr__", &text_of<C, &C::to_string2>);

    using S = SimplePBConstraint;
    // With C as base, an instance is accepted wherever a PBConstraint is expected, for example by
    // pb2cnf.encode2. The printing and maximum-sum methods are bound again so that Python finds
    // the versions of S first. to_string2 is not, so it stays the inherited one, while __repr__
    // here uses to_string.
    py::class_<S, C, std::shared_ptr<S>>(m, "SimplePBConstraint")
        .def(py::init<>())
        .def(py::init<const S&>())
        .def(py::init<std::int64_t, std::int64_t, PBTYPE, Lits, PBL::Comparator, std::int64_t>())
        .def(py::init<std::int64_t, std::int64_t, PBTYPE, Lits, PBL::Comparator, std::int64_t, std::int64_t>())
        .def("get_type", &S::get_type)
        .def("get_max_weight", &S::get_max_weight)
        .def("get_max_sum", &S::get_max_sum)
        .def("print", &S::print)
        .def("print_nonl", &S::print_nonl)
        .def("to_string", &append_to_copy<S, &S::to_string>)
        .def("__str__", &text_of<S, &S::to_string>)
        .def("__repr__", &text_of<S, &S::to_string>);
}

}  // namespace zk::py::pbct
