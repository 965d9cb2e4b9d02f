// The module functions: constants, n-ary builders with their negated and
// simplifying forms, implication and if-then-else, one-hot constraints and the
// positive literal; then the version.
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// Single source for both the __version__ attribute and get_version, so the two cannot disagree.
constexpr const char* version = "2.7.2";

template <typename T>
std::shared_ptr<const T> as_class(const const_t& c) {
    // The cast checks nothing at run time: T must be the node's real class, or using the result is
    // undefined behaviour. The returned pointer shares ownership with c.
    return std::static_pointer_cast<const T>(c);
}

// A simplifying builder over a list: the simplification walks every element.
template <expr_t (*fn)(const exprs_t&)>
expr_t simplifying(const exprs_t& xs) {
    // Must come before fn, whose recursion cannot be stopped once the stack runs out. The heavy
    // cost is 1024 bytes per level, so an element nested 1000 deep needs about 1 MB of stack left,
    // beyond the reserve; otherwise RecursionError is raised.
    check_walk(xs, walk::heavy, "simplification");
    return fn(xs);
}

template <expr_t (*fn)(const expr_t&, const expr_t&)>
expr_t simplifying_pair(const expr_t& p, const expr_t& q) {
    // The operands are checked one by one, each against the whole remaining stack; their depths
    // are not added together.
    check_walk(p, walk::heavy, "simplification");
    check_walk(q, walk::heavy, "simplification");
    return fn(p, q);
}

template <expr_t (*fn)(const expr_t&, const expr_t&, const expr_t&)>
expr_t simplifying_triple(const expr_t& s, const expr_t& d1, const expr_t& d0) {
    // All three checks finish before the builder starts, so a refused operand leaves no partly
    // built result.
    check_walk(s, walk::heavy, "simplification");
    check_walk(d1, walk::heavy, "simplification");
    check_walk(d0, walk::heavy, "simplification");
    return fn(s, d1, d0);
}

}  // namespace

void init_bxpr_functions(py::module_& sub) {
    // These four lambdas narrow the library's general constant pointer to its own class, so the
    // matching node caster from bxpr_parts.h handles the return value.
    sub.def("zero", []() { return as_class<Zero>(zero()); });
    sub.def("one", []() { return as_class<One>(one()); });
    sub.def("logical", []() { return as_class<Logical>(logical()); });
    sub.def("illogical", []() { return as_class<Illogical>(illogical()); });

    // Bound by address, with no check_walk in front of the call.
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
    // The library function is a template argument, so its signature must match the wrapper's
    // exactly: two operands for the pair form, three for the triple. A mismatch fails to compile.
    sub.def("nimpl_s", &simplifying_pair<&nimpl_s>);
    sub.def("impl_s", &simplifying_pair<&impl_s>);
    sub.def("nite_s", &simplifying_triple<&nite_s>);
    sub.def("ite_s", &simplifying_triple<&ite_s>);

    sub.def("onehot0", &onehot0);
    sub.def("onehot0b", &onehot0b);
    sub.def("onehot", &onehot);
    sub.def("onehot2", &onehot2);

    // The list builders go through the wrapper that checks every element's depth first, so a list
    // with one over-deep element is refused as a whole.
    sub.def("or_s", &simplifying<&or_s>);
    sub.def("or_s2", &or_s2);
    sub.def("nor_s", &simplifying<&nor_s>);
    sub.def("nor_s2", &nor_s2);
    sub.def("and_s", &simplifying<&and_s>);
    sub.def("and_s2", &and_s2);
    sub.def("nand_s", &simplifying<&nand_s>);
    sub.def("nand_s2", &nand_s2);
    sub.def("xor_s", &simplifying<&xor_s>);
    sub.def("xor_s2", &xor_s2);
    sub.def("xnor_s", &simplifying<&xnor_s>);
    sub.def("xnor_s2", &xnor_s2);
    sub.def("eq_s", &simplifying<&eq_s>);
    sub.def("eq_s2", &eq_s2);
    sub.def("neq_s", &simplifying<&neq_s>);
    sub.def("neq_s2", &neq_s2);
    sub.def("abs_", &abs_);

    sub.attr("__version__") = version;
    sub.def("get_version", []() { return std::string(version); });
}

}  // namespace zk::py::bxpr_binding
