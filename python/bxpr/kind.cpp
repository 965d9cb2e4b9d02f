// The node-kind enumeration Kind.
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

// The operator constructors that take a kind can convert that argument only once this type is
// registered, and a plain Python int is not accepted in its place. There is no export_values call,
// so a value is reached as Kind.AND, not as a bare name of the module.
void init_bxpr_kind(py::module_& sub) {
    py::enum_<BaseExpr::Kind>(sub, "Kind")
        .value("ZERO", BaseExpr::ZERO)
        .value("ONE", BaseExpr::ONE)
        .value("LOG", BaseExpr::LOG)
        .value("ILL", BaseExpr::ILL)
        .value("COMP", BaseExpr::COMP)
        .value("VAR", BaseExpr::VAR)
        .value("NOR", BaseExpr::NOR)
        .value("OR", BaseExpr::OR)
        .value("NAND", BaseExpr::NAND)
        .value("AND", BaseExpr::AND)
        .value("XNOR", BaseExpr::XNOR)
        .value("XOR", BaseExpr::XOR)
        .value("NEQ", BaseExpr::NEQ)
        .value("EQ", BaseExpr::EQ)
        .value("NIMPL", BaseExpr::NIMPL)
        .value("IMPL", BaseExpr::IMPL)
        .value("NITE", BaseExpr::NITE)
        .value("ITE", BaseExpr::ITE);
}

}  // namespace zk::py::bxpr_binding
