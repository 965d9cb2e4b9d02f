/*
 * Reads integer arithmetic from the parse tree and folds it. math_expr::parse turns an expr
 * context into a tree whose leaves are names and numbers, and calculate then folds that tree from
 * the leaves up into one math_number, or hands back an existing node where a name prevents it.
 * Sums are accumulated in 64 bits and tested against the 32-bit range after each step, so an
 * overflow is noticed instead of wrapping. An empty pointer is a possible result, so callers must
 * test for it. A node must be held by a shared_ptr before calculate is called, because it uses
 * shared_from_this.
 */
#include "encoder/ast/math_arg.h"

#include <limits>

#include "TParser2.h"
#include "framework/logs/log.h"

namespace zk::enc {

using antlr_pp::TParser2;
using logs::category_type;
using logs::level_type;

namespace {

constexpr const char* kCalculate = "zk::enc::math_expr::calculate";

// Both factors of a step fit in 32 bits, so the 64-bit result is at most 2^62 in size and cannot
// itself overflow before it gets here.
bool fits(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Reading stops at the first character that is not a digit, so "12L" gives 12 and a text with no
// leading digit gives 0 and true. On failure out keeps its old value.
bool read_decimal_literal(const std::string& text, std::int32_t& out) {
    std::int64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        v = v * 10 + (ch - '0');
        // Testing after each digit bounds v at 21474836479 before it is rejected, so a literal of
        // any length cannot overflow the 64-bit accumulator.
        if (v > std::numeric_limits<std::int32_t>::max()) {
            ZK_LOG(level_type::error, category_type::encd, "zk::enc::read_decimal_literal",
                   "Integer literal out of range: %s", text);
            return false;
        }
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// Takes the tree node and not the text because the sign is a separate token of the atom and shifts
// the permitted limit. out is written only on success.
bool read_signed_literal(antlr4::tree::ParseTree* tree, std::int32_t& out) {
    auto* atom = dynamic_cast<TParser2::AtomContext*>(tree);
    if (!atom) return false;
    TParser2::NumberContext* number = atom->number();
    TParser2::IntegerContext* integer = number ? number->integer() : nullptr;
    if (!integer || !integer->DECIMAL_INTEGER()) return false;
    const std::string text = integer->DECIMAL_INTEGER()->getText();
    const bool negative = atom->MINUS() != nullptr;
    std::int64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        v = v * 10 + (ch - '0');
        // The negative side reaches one further: 2147483648 is accepted after a minus and becomes
        // -2147483648, but is rejected without one. The negation below is done in 64 bits for the
        // same reason.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0)) {
            ZK_LOG(level_type::error, category_type::encd, "zk::enc::read_signed_literal",
                   "Integer literal out of range: %s%s", negative ? "-" : "", text);
            return false;
        }
    }
    out = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

std::string math_operation_text(math_operation op) {
    switch (op) {
        case math_operation::none: return "none";
        case math_operation::plus: return "plus";
        case math_operation::minus: return "minus";
        case math_operation::multiply: return "multiply";
        case math_operation::div: return "div";
    }
    return "";
}

void base_math_arg::fill_json(json_box& box) const { box.set_string("base_math_arg", bformula_type_text(type)); }

// The qualified call bypasses virtual dispatch, so a class that overrides only fill_json still
// gets the base form here.
void base_math_arg::fill_json_short(json_box& box) const { base_math_arg::fill_json(box); }

void math_var::fill_json(json_box& box) const { box.set_string("variable", name.str()); }

void math_var::fill_json_short(json_box& box) const { box.set_string("math_var", name.str()); }

// A name has no number to offer, so it evaluates to itself. The result is this very node and not a
// copy; changing it changes the tree.
std::shared_ptr<base_math_arg> math_var::calculate() const {
    return std::const_pointer_cast<base_math_arg>(shared_from_this());
}

void math_number::fill_json(json_box& box) const {
    box.set_int("const_value", value);
    json_box base;
    base_math_arg::fill_json(base);
    box.add_child("base_math_arg", base);
}

void math_number::fill_json_short(json_box& box) const { box.set_int("math_number", value); }

std::shared_ptr<base_math_arg> math_number::calculate() const {
    return std::const_pointer_cast<base_math_arg>(shared_from_this());
}

namespace {
// Array of the operands' full or short forms (null when there is none).
json_box operand_forms(const expr_list& operands, bool full) {
    json_box args;
    for (const auto& e : operands) {
        json_box item;
        if (e) {
            if (full) {
                e->fill_json(item);
            } else {
                e->fill_json_short(item);
            }
        }
        // A null operand still pushes its untouched item, so positions in the array match
        // positions in the operand list.
        args.push_back(item);
    }
    return args;
}
}  // namespace

void math_expr::fill_json(json_box& box) const {
    box.set_string("operation", get_operation_name());
    box.add_child("args", operand_forms(expressions, true));
}

// Without operands the box is left untouched, whereas fill_json still writes the operation and an
// args array. The operation becomes part of the key, as in "math_plus".
void math_expr::fill_json_short(json_box& box) const {
    if (expressions.empty()) return;
    json_box args = operand_forms(expressions, false);
    static_string_t<120> key(ring_format("math_%s", get_operation_name()).view());
    box.add_child(key.str(), args);
}

std::shared_ptr<base_math_arg> math_expr::calculate() const {
    if (expressions.size() == 1) {
        const auto& only = expressions[0];
        if (!only) return {};
        if (operation == math_operation::minus || operation == math_operation::plus) {
            // a sign before one operand: a number keeps or flips its sign; anything
            // else stays as written (it is never read as the operand without its sign)
            auto inner = only->as_math_expr() ? only->as_math_expr()->calculate()
                                              : std::static_pointer_cast<base_math_arg>(only);
            // A nested node was folded first: -(2 + 3) has 5 here and ends as -5. For -(i + 1) the
            // inner result is still a math_expr, n is null and the whole signed node is returned.
            math_number* n = inner ? inner->as_math_number() : nullptr;
            if (!n) return std::const_pointer_cast<base_math_arg>(shared_from_this());
            if (operation == math_operation::plus) return inner;
            // The negation of -2147483648 is 2147483648, which has no 32-bit form; computing it in
            // std::int32_t would be undefined behaviour.
            if (n->value == std::numeric_limits<std::int32_t>::min()) {
                ZK_LOG(level_type::error, category_type::encd, kCalculate, "Integer overflow in a negated constant");
                return {};
            }
            return std::make_shared<math_number>(owner, -n->value);
        }
        if (math_var* v = only->as_math_var()) return v->calculate();
        if (only->as_math_number()) return std::static_pointer_cast<math_number>(only);
        return {};
    }
    std::vector<std::shared_ptr<base_math_arg>> kept;
    kept.reserve(expressions.size());
    bool all_numbers = true;
    for (const auto& e : expressions) {
        if (!e) continue;
        auto r = e->calculate();
        if (!r) continue;
        if (!r->as_math_number()) all_numbers = false;
        kept.push_back(std::move(r));
    }
    auto self = std::const_pointer_cast<base_math_arg>(shared_from_this());
    // Folding is all or nothing: i + (2 + 3) returns the node as parsed, with its inner sum still
    // unfolded.
    if (kept.empty() || !all_numbers) return self;

    // Valid only after the all_numbers test above, since as_math_number is dereferenced without a
    // check.
    auto value_of = [&](std::size_t i) -> std::int64_t { return kept[i]->as_math_number()->value; };
    std::int64_t acc = 0;
    switch (operation) {
        case math_operation::plus:
            // Partial sums count too: 2147483647, 1, -1 fails at the second operand although the
            // total would fit.
            for (std::size_t i = 0; i < kept.size(); ++i) {
                acc += value_of(i);
                if (!fits(acc)) {
                    ZK_LOG(level_type::error, category_type::encd, kCalculate, "Integer overflow in a sum of constants");
                    return {};
                }
            }
            break;
        case math_operation::minus:
            acc = value_of(0);
            for (std::size_t i = 1; i < kept.size(); ++i) {
                acc -= value_of(i);
                if (!fits(acc)) {
                    ZK_LOG(level_type::error, category_type::encd, kCalculate,
                           "Integer overflow in a difference of constants");
                    return {};
                }
            }
            break;
        case math_operation::multiply:
            acc = 1;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                acc *= value_of(i);
                if (!fits(acc)) {
                    ZK_LOG(level_type::error, category_type::encd, kCalculate,
                           "Integer overflow in a product of constants");
                    return {};
                }
            }
            break;
        case math_operation::div:
            // Operands apply from left to right, so 100, 7, 2 goes 100, 14, 7; reordering them
            // would change the truncated result.
            acc = value_of(0);
            for (std::size_t i = 1; i < kept.size(); ++i) {
                const std::int64_t d = value_of(i);
                // Must come before the division, because integer division by zero is undefined
                // behaviour.
                if (d == 0) {
                    ZK_LOG(level_type::error, category_type::encd, kCalculate, "Division by zero in a constant: %lld / 0",
                           static_cast<long long>(acc));
                    return {};
                }
                acc /= d;  // 64-bit: truncates toward zero; -2^31 / -1 is caught below
                if (!fits(acc)) {
                    ZK_LOG(level_type::error, category_type::encd, kCalculate,
                           "Integer overflow in a quotient of constants");
                    return {};
                }
            }
            break;
        default:
            return {};
    }
    return std::make_shared<math_number>(owner, static_cast<std::int32_t>(acc));
}

// True does not mean that a value was found: an unsupported atom or an out-of-range literal leaves
// expressions empty. A one-child context fills this node directly, while an operator gives one
// nested math_expr per operand, so 2 + i becomes a plus over two nodes holding 2 and i.
bool math_expr::parse(antlr4::tree::ParseTree* tree) {
    auto* e = dynamic_cast<TParser2::ExprContext*>(tree);
    if (!e || e->children.empty()) return false;
    if (e->children.size() == 1) {
        TParser2::AtomContext* atom = e->atom();
        if (!atom || atom->children.empty()) return true;
        antlr4::tree::ParseTree* first = atom->children[0];
        if (auto* name = dynamic_cast<TParser2::NameContext*>(first)) {
            if (name->NAME()) add_expression(std::make_shared<math_var>(owner, name->NAME()->getText()));
            return true;
        }
        // In a signed literal the first child is the MINUS token and not the number, so both tests
        // are needed.
        if (dynamic_cast<TParser2::NumberContext*>(first) || atom->MINUS()) {
            // a decimal literal, with its sign when the atom is MINUS number
            std::int32_t value = 0;
            if (read_signed_literal(atom, value)) add_expression(std::make_shared<math_number>(owner, value));
            return true;
        }
        bool has_paren = false;
        for (auto* child : atom->children) {
            auto* t = dynamic_cast<antlr4::tree::TerminalNode*>(child);
            if (t && t->getSymbol()->getType() == TParser2::OPEN_PAREN) {
                has_paren = true;
                break;
            }
        }
        if (has_paren) {
            TParser2::Testlist_compContext* list = atom->testlist_comp();
            if (list && !list->children.empty()) {
                auto* test = dynamic_cast<TParser2::TestContext*>(list->children[0]);
                if (test && !test->logical_test().empty()) {
                    TParser2::ComparisonContext* cmp = test->logical_test(0)->comparison();
                    // Parentheses create no node of their own: the recursion fills this same
                    // object, so (2 + 3) makes it the plus.
                    if (cmp && cmp->expr()) parse(cmp->expr());
                }
            }
        }
        return true;
    }
    // A sign and a two-sided operator share these branches; calculate tells -a from a - b by the
    // number of operands.
    if (e->ADD()) {
        operation = math_operation::plus;
    } else if (e->MINUS()) {
        operation = math_operation::minus;
    } else if (e->STAR()) {
        operation = math_operation::multiply;
    } else if (e->DIV()) {
        operation = math_operation::div;
    } else {
        operation = math_operation::none;
    }
    for (auto* child : e->children) {
        if (auto* sub = dynamic_cast<TParser2::ExprContext*>(child)) {
            auto operand = std::make_shared<math_expr>(owner);
            // The operand is added even when its parse finds nothing. For 2 + x[0] the second node
            // stays empty and evaluates to itself, which keeps the sum from being folded to 2.
            operand->parse(sub);
            add_expression(operand);
        }
    }
    return true;
}

}  // namespace zk::enc
