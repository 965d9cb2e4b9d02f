// The module functions: constants, n-ary builders with their negated and
// simplifying forms, implication and if-then-else, one-hot constraints and the
// positive literal; then the version.
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

constexpr const char* version = "2.7.2";

template <typename T>
std::shared_ptr<const T> as_class(const const_t& c) {
    return std::static_pointer_cast<const T>(c);
}

}  // namespace

void init_bxpr_functions(py::module_& sub) {
    sub.def("zero", []() { return as_class<Zero>(zero()); });
    sub.def("one", []() { return as_class<One>(one()); });
    sub.def("logical", []() { return as_class<Logical>(logical()); });
    sub.def("illogical", []() { return as_class<Illogical>(illogical()); });

    sub.def("or_", &or_);
    sub.def("or2", &or2);
    sub.def("nor", &nor);
    sub.def("nor2", &nor2);
    sub.def("and_", &and_);
    sub.def("and2", &and2);
    sub.def("nand", &nand);
    sub.def("nand2", &nand2);
    sub.def("xor_", &xor_);
    sub.def("xor2", &xor2);
    sub.def("xnor", &xnor);
    sub.def("xnor2", &xnor2);
    sub.def("eq", &eq);
    sub.def("eq2", &eq2);
    sub.def("neq", &neq);
    sub.def("neq2", &neq2);
    sub.def("not_", &not_);

    sub.def("nimpl", &nimpl);
    sub.def("impl", &impl);
    sub.def("nite", &nite);
    sub.def("ite", &ite);
    sub.def("nimpl_s", &nimpl_s);
    sub.def("impl_s", &impl_s);
    sub.def("nite_s", &nite_s);
    sub.def("ite_s", &ite_s);

    sub.def("onehot0", &onehot0);
    sub.def("onehot0b", &onehot0b);
    sub.def("onehot", &onehot);
    sub.def("onehot2", &onehot2);

    sub.def("or_s", &or_s);
    sub.def("or_s2", &or_s2);
    sub.def("nor_s", &nor_s);
    sub.def("nor_s2", &nor_s2);
    sub.def("and_s", &and_s);
    sub.def("and_s2", &and_s2);
    sub.def("nand_s", &nand_s);
    sub.def("nand_s2", &nand_s2);
    sub.def("xor_s", &xor_s);
    sub.def("xor_s2", &xor_s2);
    sub.def("xnor_s", &xnor_s);
    sub.def("xnor_s2", &xnor_s2);
    sub.def("eq_s", &eq_s);
    sub.def("eq_s2", &eq_s2);
    sub.def("neq_s", &neq_s);
    sub.def("neq_s2", &neq_s2);
    sub.def("abs_", &abs_);

    sub.attr("__version__") = version;
    sub.def("get_version", []() { return std::string(version); });
}

}  // namespace zk::py::bxpr_binding
