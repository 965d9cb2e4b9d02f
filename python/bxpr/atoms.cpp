// The atom classes: constants and literals.
#include <cstdint>
#include <limits>

#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// Literal ids are numbered in 32 signed bits and a complement's variable has
// the next id, so the largest id the library can take is 2^31 - 2.
std::int32_t literal_id(const char* function, std::uint32_t id) {
    // The comparison runs while id is still unsigned, so 4294967295 is refused here and never
    // reaches the cast below, where it would turn into -1. 2147483646 passes; 2147483647 throws
    // ValueError with the calling constructor's name in front.
    if (id >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw py::value_error(std::string(function) + ": literal id " + std::to_string(id) +
                              " out of range (at most 2147483646)");
    return static_cast<std::int32_t>(id);
}

}  // namespace

// A class must come after its base here, because pybind11 raises an error for a base type it does
// not know yet. Atom names BaseExpr, so init_bxpr_base has to run first.
void init_bxpr_atoms(py::module_& sub) {
    node_class<Atom, BaseExpr> atom(sub, "Atom");
    atom.def(py::init([](BaseExpr::Kind k) { return std::make_shared<Atom>(k); }));
    def_virtual(atom, "depth", &BaseExpr::depth);
    def_virtual(atom, "size", &BaseExpr::size);
    def_virtual(atom, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(atom, "is_dnf", &BaseExpr::is_dnf);
    // The registered lambdas keep these name pointers for later error messages, so pass string
    // literals, not temporary strings. A name that conversion_named does not list throws
    // logic_error during registration. "invert" is not in this list, so Python finds it on
    // BaseExpr.
    def_conversions(atom, {"simplify", "to_binop", "to_cnf", "to_dnf", "to_latop", "to_posop"});
    def_tseytin(atom);

    node_class<Constant, Atom> constant(sub, "Constant");
    constant.def(py::init([](BaseExpr::Kind k) { return std::make_shared<Constant>(k); }));
    def_substitutions(constant);

    node_class<Known, Constant>(sub, "Known").def(
        py::init([](BaseExpr::Kind k, bool value) { return std::make_shared<Known>(k, value); }));

    node_class<Zero, Known> zero_cls(sub, "Zero");
    zero_cls.def(py::init<>());
    // Only is_dnf is registered again at this level; Python finds is_cnf on Atom. Both routes
    // dispatch on the node's run-time class.
    def_virtual(zero_cls, "is_dnf", &BaseExpr::is_dnf);
    node_class<One, Known> one_cls(sub, "One");
    one_cls.def(py::init<>());
    def_virtual(one_cls, "is_cnf", &BaseExpr::is_cnf);

    node_class<Unknown, Constant>(sub, "Unknown").def(
        py::init([](BaseExpr::Kind k) { return std::make_shared<Unknown>(k); }));
    node_class<Logical, Unknown>(sub, "Logical").def(py::init<>());
    node_class<Illogical, Unknown>(sub, "Illogical").def(py::init<>());

    node_class<Literal, Atom> literal(sub, "Literal");
    literal
        .def(py::init([](BaseExpr::Kind k, Context& ctx, std::uint32_t id) {
            // The reference parameter makes pybind11 refuse None before this body runs, so &ctx is
            // never null.
            return std::make_shared<Literal>(k, &ctx, literal_id("Literal.__init__", id));
        }))
        .def("__abs__", &Literal::abs);
    def_virtual(literal, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(literal, "is_dnf", &BaseExpr::is_dnf);
    literal.def("get_ctx", [](const Literal& l) { return l.owner; }).def("get_id", &Literal::get_id);

    node_class<Complement, Literal> complement(sub, "Complement");
    complement.def(py::init([](Context& ctx, std::uint32_t id) {
        return std::make_shared<Complement>(&ctx, literal_id("Complement.__init__", id));
    }));
    // Registered on Complement and Variable separately, not on Literal, so self must be of the
    // exact branch: Variable's compose does not accept a Complement.
    def_substitutions(complement);
    node_class<Variable, Literal> variable(sub, "Variable");
    variable.def(py::init([](Context& ctx, std::uint32_t id) {
        return std::make_shared<Variable>(&ctx, literal_id("Variable.__init__", id));
    }));
    def_substitutions(variable);
}

}  // namespace zk::py::bxpr_binding
