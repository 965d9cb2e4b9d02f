// The equality, implication and if-then-else classes.
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// Classes under NegativeOperator inherit to_binop and to_latop from its binding, so this list
// leaves them out; those directly under Operator need all five.
constexpr std::initializer_list<const char*> negative_forms = {"to_cnf", "to_dnf", "to_posop"};
constexpr std::initializer_list<const char*> positive_forms = {"to_binop", "to_cnf", "to_dnf", "to_latop", "to_posop"};

template <typename T, typename Base>
void list_relation(py::module_& sub, const char* name, std::initializer_list<const char*> forms) {
    node_class<T, Base> cls(sub, name);
    cls.def(py::init([](bool simple, const exprs_t& args) { return std::make_shared<T>(simple, args); }));
    def_conversions(cls, forms);
}

// `Implies`, `NotIfThenElse` and `IfThenElse` bind their normal forms a second
// time (a second overload of each, same operation).
template <typename T, typename Base, typename... Operands>
void fixed_relation(py::module_& sub, const char* name, std::initializer_list<const char*> forms, bool twice) {
    node_class<T, Base> cls(sub, name);
    // Operands is spelled out by the caller and fixes the arity: with two expr_t the Python
    // constructor takes (simple, a, b), with three (simple, a, b, c), and another count of
    // arguments raises TypeError.
    cls.def(py::init([](bool simple, const Operands&... xs) { return std::make_shared<T>(simple, xs...); }));
    def_conversions(cls, forms);
    // pybind11 tries overloads in the order they were added, so the first one answers.
    if (twice) def_conversions(cls, forms);
}

}  // namespace

// Operator and NegativeOperator are the bases here and must be registered already, so this runs
// after init_bxpr_operators.
void init_bxpr_relations(py::module_& sub) {
    list_relation<Unequal, NegativeOperator>(sub, "Unequal", negative_forms);
    list_relation<Equal, Operator>(sub, "Equal", positive_forms);
    fixed_relation<NotImplies, NegativeOperator, expr_t, expr_t>(sub, "NotImplies", negative_forms, false);
    fixed_relation<Implies, Operator, expr_t, expr_t>(sub, "Implies", positive_forms, true);
    fixed_relation<NotIfThenElse, NegativeOperator, expr_t, expr_t, expr_t>(sub, "NotIfThenElse", negative_forms, true);
    fixed_relation<IfThenElse, Operator, expr_t, expr_t, expr_t>(sub, "IfThenElse", positive_forms, true);
}

}  // namespace zk::py::bxpr_binding
