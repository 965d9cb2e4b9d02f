// The iterator classes. They keep the library's begin/end form: an iterator
// made without arguments is the end marker, `next` steps in place and returns
// the iterator itself, and `get_value` copies out the current value.
#include <cstdint>

#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// Equality and stepping shared by every class; `Eq` decides equality.
template <typename T, typename Eq>
void def_steps(py::class_<T>& cls, Eq eq) {
    cls.def("__eq__", [eq](const T& a, const T& b) { return eq(a, b); }, py::is_operator())
        .def("__ne__", [eq](const T& a, const T& b) { return !eq(a, b); }, py::is_operator())
        .def("get_value", &T::get_value)
        .def(
            "next",
            [](T& it) -> T& {
                it.next();
                return it;
            },
            py::return_value_policy::reference);
}

template <typename T>
bool same_end_state(const T& a, const T& b) {
    return a == b;
}

// Two walks are at the same position when both are finished, or when they are
// the same walk.
bool same_walk_position(const dfs_iter& a, const dfs_iter& b) {
    return &a == &b || (!a.get_value() && !b.get_value());
}

}  // namespace

void init_bxpr_iterators(py::module_& sub) {
    py::class_<dfs_iter> dfs(sub, "dfs_iter");
    dfs.def(py::init<>()).def(py::init<const expr_t&>());
    def_steps(dfs, same_walk_position);

    // The solution search looks at pending signals: Ctrl-C during a long
    // step raises KeyboardInterrupt and leaves the iterator where it was.
    py::class_<sat_iter> sat(sub, "sat_iter");
    sat.def(py::init<>()).def(py::init([](const expr_t& e) {
        check_walk(e, walk::heavy, "sat_iter");
        signal_scope scope;
        auto it = std::make_unique<sat_iter>(e);
        signal_scope::finish();
        return it;
    }));
    sat.def("__eq__", [](const sat_iter& a, const sat_iter& b) { return a == b; }, py::is_operator())
        .def("__ne__", [](const sat_iter& a, const sat_iter& b) { return a != b; }, py::is_operator())
        .def("get_value", &sat_iter::get_value)
        .def(
            "next",
            [](sat_iter& it) -> sat_iter& {
                signal_scope scope;
                it.next();
                signal_scope::finish();
                return it;
            },
            py::return_value_policy::reference);

    py::class_<space_iter> space(sub, "space_iter");
    space.def(py::init<>()).def(py::init<std::uint64_t>());
    def_steps(space, same_end_state<space_iter>);
    space.def("parity", &space_iter::parity);

    py::class_<points_iter> points(sub, "points_iter");
    points.def(py::init<>()).def(py::init<const vars_t&>());
    def_steps(points, same_end_state<points_iter>);

    py::class_<terms_iter> terms(sub, "terms_iter");
    terms.def(py::init<>()).def(py::init<const vars_t&>()).def(py::init<const exprs_t&>());
    def_steps(terms, same_end_state<terms_iter>);

    py::class_<domain_iter> domain(sub, "domain_iter");
    domain.def(py::init<>()).def(py::init<const expr_t&>());
    def_steps(domain, same_end_state<domain_iter>);

    py::class_<cf_iter> cf(sub, "cf_iter");
    cf.def(py::init<>()).def(py::init([](const expr_t& e, const vars_t& vs) {
        check_walk(e, walk::heavy, "cf_iter");
        return std::make_unique<cf_iter>(e, vs);
    }));
    cf.def("__eq__", [](const cf_iter& a, const cf_iter& b) { return a == b; }, py::is_operator())
        .def("__ne__", [](const cf_iter& a, const cf_iter& b) { return a != b; }, py::is_operator())
        .def("get_value", &cf_iter::get_value)
        .def(
            "next",
            [](cf_iter& it) -> cf_iter& {
                check_walk(it.function(), walk::heavy, "cf_iter.next");
                it.next();
                return it;
            },
            py::return_value_policy::reference);
}

}  // namespace zk::py::bxpr_binding
