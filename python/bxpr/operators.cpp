// The operator classes: the abstract levels and the n-ary operators.
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// The Python caller passes the kind itself here, while nary_operator leaves the kind to the
// constructor of T. The class object is returned so that the caller can bind more methods to it.
template <typename T, typename Base>
node_class<T, Base> general_operator(py::module_& sub, const char* name) {
    node_class<T, Base> cls(sub, name);
    cls.def(py::init([](BaseExpr::Kind k, bool simple, const exprs_t& args) {
        return std::make_shared<T>(k, simple, args);
    }));
    return cls;
}

template <typename T, typename Base>
node_class<T, Base> nary_operator(py::module_& sub, const char* name) {
    node_class<T, Base> cls(sub, name);
    cls.def(py::init([](bool simple, const exprs_t& args) { return std::make_shared<T>(simple, args); }));
    return cls;
}

}  // namespace

// pybind11 needs a base class registered before a class that names it, so the order runs from
// Operator through NegativeOperator and LatticeOperator to the concrete classes, and BaseExpr has
// to be bound before this call.
void init_bxpr_operators(py::module_& sub) {
    auto op = general_operator<Operator, BaseExpr>(sub, "Operator");
    op.def("get_simple", &Operator::get_simple).def("get_args", &Operator::get_args);
    def_virtual(op, "depth", &BaseExpr::depth);
    def_virtual(op, "size", &BaseExpr::size);
    def_virtual(op, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(op, "is_dnf", &BaseExpr::is_dnf);
    def_conversions(op, {"simplify"});
    def_tseytin(op);
    def_substitutions(op);
    op.def("is_clause", &Operator::is_clause);

    // Conversions bound here are inherited in Python: Nor, Nand and Xnor get to_binop and to_latop
    // from this class and simplify from Operator, so each adds just the three forms that remain.
    auto negative = general_operator<NegativeOperator, Operator>(sub, "NegativeOperator");
    def_conversions(negative, {"to_binop", "to_latop"});
    auto lattice = general_operator<LatticeOperator, Operator>(sub, "LatticeOperator");
    def_conversions(lattice, {"to_latop"});

    auto nor = nary_operator<Nor, NegativeOperator>(sub, "Nor");
    def_conversions(nor, {"to_cnf", "to_dnf", "to_posop"});
    auto nand = nary_operator<Nand, NegativeOperator>(sub, "Nand");
    def_conversions(nand, {"to_cnf", "to_dnf", "to_posop"});
    auto xnor = nary_operator<Xnor, NegativeOperator>(sub, "Xnor");
    def_conversions(xnor, {"to_cnf", "to_dnf", "to_posop"});

    auto or_cls = nary_operator<Or, LatticeOperator>(sub, "Or");
    def_virtual(or_cls, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(or_cls, "is_dnf", &BaseExpr::is_dnf);
    def_conversions(or_cls, {"to_binop", "to_cnf", "to_dnf", "to_posop"});
    or_cls.def_static("identity", &Or::identity).def_static("dominator", &Or::dominator);
    auto and_cls = nary_operator<And, LatticeOperator>(sub, "And");
    def_virtual(and_cls, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(and_cls, "is_dnf", &BaseExpr::is_dnf);
    def_conversions(and_cls, {"to_binop", "to_cnf", "to_dnf", "to_posop"});
    and_cls.def_static("identity", &And::identity).def_static("dominator", &And::dominator);

    // Xor sits directly under Operator, which passes only simplify to def_conversions, so all five
    // forms are listed here. It has an identity but no dominator, since no single operand value
    // fixes the result of an exclusive or.
    auto xor_cls = nary_operator<Xor, Operator>(sub, "Xor");
    def_conversions(xor_cls, {"to_binop", "to_cnf", "to_dnf", "to_latop", "to_posop"});
    xor_cls.def_static("identity", &Xor::identity);
}

}  // namespace zk::py::bxpr_binding
