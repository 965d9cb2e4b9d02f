/*
 * Turns the index expressions of an array reference into text, folding whatever the counter values
 * already fix. element_text calls index_text once per index, and that walks the expression tree
 * through evaluate and evaluate_operation, which call each other. A result travels upwards as an
 * operand, either a number or a text still to be computed. With i = 3 the reference x(i+1) becomes
 * "x(4)"; without a value for i it stays "x(i+1)". A failure at any depth makes the whole text
 * fail.
 */
#include "encoder/pipeline/element_text.h"

#include <limits>
#include <optional>
#include <vector>

#include "encoder/ast/math_arg.h"

namespace zk::enc {

namespace {

// Readers test value first: text counts only while value is empty, and it may also hold a composed
// arithmetic text such as "3*b".
struct operand {
    std::optional<std::int64_t> value;  // known value
    std::string text;                   // counter name when the value is unknown
};

// Arithmetic runs in 64 bits and each result must fit 32 bits, so 2147483647 + 1 is refused rather
// than wrapped.
bool fits(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// 0 none, '+', '-', '*', '/'; -1 for an unsupported operation.
int op_char(const base_expression* node) {
    // Indexes can arrive as arithmetic nodes or as logic nodes, so both enums are mapped to the
    // same characters; evaluate_operation then needs only one set of rules.
    if (const auto* m = const_cast<base_expression*>(node)->as_math_expr()) {
        switch (m->operation) {
            case math_operation::none: return 0;
            case math_operation::plus: return '+';
            case math_operation::minus: return '-';
            case math_operation::multiply: return '*';
            case math_operation::div: return '/';
        }
        return -1;
    }
    if (const auto* l = const_cast<base_expression*>(node)->as_logic_expr()) {
        switch (l->operation) {
            case logic_operation::plus: return '+';
            case logic_operation::minus: return '-';
            case logic_operation::multi: return '*';
            case logic_operation::div: return '/';
            default: return -1;
        }
    }
    return -1;
}

bool evaluate(const base_expression* node, const counter_values& counters, operand& out, int depth);

bool evaluate_operation(const base_expression* node, const counter_values& counters, operand& out, int depth) {
    const int op = op_char(node);
    const auto& args = node->expressions;
    if (op < 0 || args.empty()) return false;
    // A node without an operation is a mere wrapper: it passes its single argument through, and
    // any other argument count is refused.
    if (op == 0) return args.size() == 1 && evaluate(args[0].get(), counters, out, depth + 1);
    std::vector<operand> parts(args.size());
    bool all_known = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!evaluate(args[i].get(), counters, parts[i], depth + 1)) return false;
        all_known = all_known && parts[i].value.has_value();
    }
    // A leading plus changes nothing, a leading minus negates a known value, and * or / with a
    // single operand is refused. Negating -2147483648 fails the range check.
    if (parts.size() == 1) {  // a sign before one operand
        if (op == '+') {
            out = parts[0];
            return true;
        }
        if (op != '-') return false;
        if (parts[0].value) {
            out.value = -*parts[0].value;
            return fits(*out.value);
        }
        // An unknown operand is negated by subtracting it from zero, so -i is written "0-i" and
        // the text needs only binary operators.
        parts.insert(parts.begin(), operand{std::int64_t{0}, {}});
        all_known = false;
    }
    if (all_known) {
        std::int64_t acc = *parts[0].value;
        // Operands are folded from left to right and the range is checked after each step, so an
        // intermediate overflow fails even if later operands would bring the result back. Division
        // drops the fraction towards zero: 7/2 gives 3 and -7/2 gives -3.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::int64_t v = *parts[i].value;
            if (op == '+') acc += v;
            if (op == '-') acc -= v;
            if (op == '*') acc *= v;
            if (op == '/') {
                if (v == 0) return false;
                acc /= v;
            }
            if (!fits(acc)) return false;
        }
        out.value = acc;
        return true;
    }
    // Arithmetic over counters and numbers, evaluated per iteration; compound
    // operands and negative numbers are parenthesised.
    std::string text;
    // One unknown operand is enough to keep the whole node as text, but known subtrees were folded
    // before. For (1+2)*b+j with b and j unknown, the inner sum becomes 3, the product "3*b" and
    // the result "(3*b)+j". The parentheses keep the tree's grouping.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += static_cast<char>(op);
        if (parts[i].value) {
            const std::string number = std::to_string(*parts[i].value);
            text += *parts[i].value < 0 ? "(" + number + ")" : number;
        } else if (parts[i].text.find_first_of("+-*/") != std::string::npos) {
            text += "(" + parts[i].text + ")";
        } else {
            text += parts[i].text;
        }
    }
    out.value.reset();
    out.text = text;
    return true;
}

bool evaluate(const base_expression* node, const counter_values& counters, operand& out, int depth) {
    // The depth limit bounds the recursion: the root has depth 0, and a node more than 64 levels
    // below it is refused.
    if (!node || depth > 64) return false;
    auto* n = const_cast<base_expression*>(node);
    // A name without a counter value is not an error here; it stays in the text for later
    // evaluation.
    auto named = [&](const std::string& name) {
        auto it = counters.find(static_string_t<120>(name));
        if (it != counters.end()) {
            out.value = it->second;
        } else {
            out.value.reset();
            out.text = name;
        }
        return true;
    };
    if (auto* v = n->as_var_stmt()) {
        // The name takes precedence over the stored value; a nameless statement counts only if it
        // holds a 32-bit integer other than no_value.
        if (!v->name.empty()) return named(v->name.str());
        const auto* i = std::get_if<std::int32_t>(&v->value);
        if (!i || *i == no_value) return false;
        out.value = *i;
        return true;
    }
    if (auto* num = n->as_math_number()) {
        out.value = num->value;
        return true;
    }
    if (auto* var = n->as_math_var()) return named(var->name.str());
    if (n->as_math_expr() || n->as_logic_expr()) return evaluate_operation(node, counters, out, depth);
    return false;
}

}  // namespace

bool index_text(const base_expression* index, const counter_values& counters, std::string& out) {
    operand o;
    if (!evaluate(index, counters, o, 0)) return false;
    out = o.value ? std::to_string(*o.value) : o.text;
    // An empty text is refused, so a nameless variable cannot leave a gap between the commas.
    return !out.empty();
}

bool element_text(const elem_array_expr& element, const counter_values& counters, std::string& out) {
    // A scalar is written without indexes: name().
    if (element.name_arr.empty()) return false;
    out = element.name_arr;
    out += "(";
    // An empty index list skips the loop and gives "x()". When an index fails, out already holds a
    // partial text, so callers must use it only after true.
    for (std::size_t i = 0; i < element.expressions.size(); ++i) {
        std::string piece;
        if (!index_text(element.expressions[i].get(), counters, piece)) return false;
        if (i) out += ",";
        out += piece;
    }
    out += ")";
    return true;
}

}  // namespace zk::enc
