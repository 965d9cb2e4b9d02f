#pragma once
// Arithmetic arguments of the constraint language: range bounds and
// elements, element indexes and compared constants. Integer arithmetic is
// 32-bit; a sum, difference, product or quotient that leaves the 32-bit range,
// and a division by zero, log an error and give an empty result.
#include <cstdint>
#include <memory>
#include <string>

#include "encoder/ast/expression.h"

namespace antlr4::tree {
class ParseTree;
}

namespace zk::enc {

class mission;

enum class math_operation : std::uint8_t { none = 0, plus = 1, minus = 2, multiply = 3, div = 4 };

// "none", "plus", "minus", "multiply", "div"; "" for other values.
std::string math_operation_text(math_operation op);

class base_math_arg : public base_expression, public std::enable_shared_from_this<base_math_arg> {
public:
    base_math_arg(bformula_type t, const mission* m) : base_expression(t), owner(m) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;

    const mission* owner;  // constraint being parsed; not owned, outlives the argument
};

class math_var : public base_math_arg {
public:
    math_var(const mission* m, const std::string& n) : base_math_arg(bformula_type::mathem_var, m), name(n) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "math_var"; }
    std::shared_ptr<base_math_arg> calculate() const override;
    math_var* as_math_var() override { return this; }

    static_string_t<120> name;  // range counter or other named value (cut to 120 characters)
};

class math_number : public base_math_arg {
public:
    math_number(const mission* m, std::int32_t v) : base_math_arg(bformula_type::mathem_number, m), value(v) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "math_number"; }
    std::shared_ptr<base_math_arg> calculate() const override;
    math_number* as_math_number() override { return this; }

    std::int32_t value;
};

class math_expr : public base_math_arg {
public:
    explicit math_expr(const mission* m) : base_math_arg(bformula_type::mathem_expr, m) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "math_expr"; }
    // One operand: the operand's value (a name stays itself); otherwise the
    // operation over the operands' values when all are numbers, the node
    // itself when some is not, empty for an unknown operation or a fault.
    std::shared_ptr<base_math_arg> calculate() const override;
    math_expr* as_math_expr() override { return this; }

    // Fills this node from a context of rule expr; false only when e is null
    // or has no children.
    bool parse(antlr4::tree::ParseTree* e);
    std::string get_operation_name() const { return math_operation_text(operation); }

    math_operation operation = math_operation::none;  // operands are the expressions, in source order
};

// Reads a DECIMAL_INTEGER literal; a value beyond 2147483647 logs an error
// and gives false (such a literal is never read as 0 or wrapped).
bool read_decimal_literal(const std::string& text, std::int32_t& out);

// Reads the integer of an atom that is a decimal literal, with the sign when
// the atom is MINUS number (-5, -2147483648); false for any other atom and
// for a value outside the 32-bit range (logged).
bool read_signed_literal(antlr4::tree::ParseTree* atom, std::int32_t& out);

}  // namespace zk::enc
