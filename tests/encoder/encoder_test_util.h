/*
 * Turns constraint text into plain strings and lists that a test can compare directly. token_names
 * shows what the lexer makes of a text, and split_names turns an expected stream written as one
 * string into the same form. parse_constraint fills a fresh mission and returns it together with
 * the parse result; describe then walks the tree from parsed::expression() recursively, and
 * describe_ranges does this for a foralls statement. The declared names must be in the mission
 * before the parse starts.
 */
#pragma once
// Helpers of the constraint-language tests: token streams as name lists,
// parses into a mission with a set of declared arrays.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TLexer2.h"
#include "TParser2.h"
#include "encoder/front/mission.h"
#include "encoder/front/text_parser.h"

namespace zk_test {

// Symbolic names of every token of text, hidden channel included, EOF last.
inline std::vector<std::string> token_names(const std::string& text) {
    // Stream, lexer and token list each keep a pointer to the one before, so all three have to
    // live until the names are copied out.
    antlr4::ANTLRInputStream input(text);
    antlr_pp::TLexer2 lexer(&input);
    lexer.removeErrorListeners();
    antlr4::CommonTokenStream tokens(&lexer);
    // The stream reads lazily; without fill the token list would still be empty.
    tokens.fill();
    std::vector<std::string> names;
    for (antlr4::Token* t : tokens.getTokens()) {
        names.push_back(t->getType() == antlr4::Token::EOF ? std::string("EOF")
                                                           : lexer.getVocabulary().getSymbolicName(t->getType()));
    }
    return names;
}

// Only the space character separates, and several in a row give no empty names: "A  B" becomes A,
// B.
inline std::vector<std::string> split_names(const std::string& spaced) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : spaced) {
        if (c == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last name has no blank behind it, so it is added here.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

class name_set : public zk::enc::name_registry {
public:
    explicit name_set(std::set<std::string> names) : names_(std::move(names)) {}
    // The copy is needed because a std::set<std::string> with the default order cannot be searched
    // by string_view.
    bool has_name(std::string_view name) const override { return names_.count(std::string(name)) != 0; }

private:
    std::set<std::string> names_;
};

struct parsed {
    std::shared_ptr<zk::enc::mission> m = std::make_shared<zk::enc::mission>();
    zk::enc::text_parse_result result;
    // Null when the mission has no formulas; describe prints that as "null", so a test can compare
    // without checking first.
    zk::enc::expr_ptr expression() const { return m->formulas ? m->formulas->expression : nullptr; }
};

// Parses expression + "\n" + foralls as the compiler joins them; x, y and z are declared arrays.
inline parsed parse_constraint(const std::string& expression, const std::string& foralls = "",
                               std::set<std::string> declared = {"x", "y", "z"}) {
    parsed p;
    p.m->dictionary = std::make_shared<name_set>(std::move(declared));
    p.result = zk::enc::parse_constraint_text(expression + "\n" + foralls, *p.m);
    return p;
}

}  // namespace zk_test

#include "encoder/ast/math_arg.h"

namespace zk_test {

// A compact text of a syntax tree: bx.and_s(...), [items], x[0, i], (op a b),
// Sum(args; i=range(0, 3)), (leq lhs 2), names and numbers of var_stmt.
inline std::string describe(const zk::enc::expr_ptr& e) {
    using namespace zk::enc;
    // Also covers missing children, such as an inequality without a value.
    if (!e) return "null";
    auto join = [](const expr_list& list) {
        std::string s;
        for (std::size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + describe(list[i]);
        return s;
    };
    // The first cast that yields a pointer decides the form of the node.
    if (auto* m = e->as_math_number()) return std::to_string(m->value);
    if (auto* v = e->as_math_var()) return v->name.str();
    if (auto* m = e->as_math_expr()) {
        // A wrapper without an operation around one child leaves no trace in the text.
        if (m->operation == math_operation::none && m->expressions.size() == 1) return describe(m->expressions[0]);
        return "(" + m->get_operation_name() + (m->expressions.empty() ? "" : " ") + join(m->expressions) + ")";
    }
    if (auto* v = e->as_var_stmt()) {
        if (!v->name.empty()) return v->name.str();
        const auto* i = std::get_if<std::int32_t>(&v->value);
        // A value that is not an integer is shown only as "lists", without its content.
        return i ? std::to_string(*i) : "lists";
    }
    if (auto* r = e->as_range()) {
        std::string s = r->name.str() + "=";
        if (r->range_kind == range_list) return s + "[" + join(r->elements) + "]";
        return s + "range(" + join(r->elements) + ")";
    }
    if (auto* b = e->as_bx_expr()) return std::string("bx.") + b->get_name() + "(" + join(b->expressions) + ")";
    if (auto* x = e->as_elem_array_expr()) return x->name_arr + "[" + join(x->expressions) + "]";
    if (auto* l = e->as_logic_expr()) return std::string("(") + l->get_name() + " " + join(l->expressions) + ")";
    if (auto* o = e->as_operation_expr()) {
        // One semicolon precedes all ranges, which are separated by blanks: "; i=range(0, 3)
        // j=range(0, 2)".
        std::string s = o->operation_name + "<" + o->get_name() + ">(" + join(o->expressions);
        if (!o->ranges.empty()) {
            s += ";";
            for (const auto& r : o->ranges) s += " " + describe(r);
        }
        s += ")";
        // A chained call follows after a dot, and the recursion carries on to the end of the
        // chain.
        if (o->another_call) s += "." + describe(o->another_call);
        return s;
    }
    if (auto* q = e->as_inequality()) {
        std::string s = "(" + std::string(ineq_type_text(q->type_ineq)) + " " + join(q->expressions) + " " +
                        describe(q->value) + ")";
        if (q->another_call) s += "." + describe(q->another_call);
        return s;
    }
    // This kind is recognised by its type value, not by a cast.
    if (e->type == bformula_type::extract) return "[" + join(e->expressions) + "]";
    // Other kinds show their type in angle brackets, so an unexpected node is visible in a failed
    // comparison.
    return std::string("<") + bformula_type_text(e->type) + ">(" + join(e->expressions) + ")";
}

// "none" means there is no statement at all; a statement without ranges gives an empty string.
inline std::string describe_ranges(const std::shared_ptr<zk::enc::foralls_stmt>& f) {
    if (!f) return "none";
    std::string s;
    for (const auto& r : f->foralls) s += (s.empty() ? "" : "; ") + describe(r);
    return s;
}

}  // namespace zk_test
