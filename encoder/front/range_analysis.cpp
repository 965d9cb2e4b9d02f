/*
 * Turns parse-tree nodes for ranges and comparisons into syntax-tree nodes. The range parsers
 * share read_bounds, which evaluates the bounds of a range call to numbers, while list items other
 * than plain literals stay unevaluated arithmetic. The two inequality parsers hand the left side
 * to expression_analyzer and fold the right side to one value, after quotients_are_whole has
 * looked for a division that would lose its remainder. A null result means that the node has
 * another shape or that its bound has no value, so it has to be tested before use.
 */
#include "encoder/ast/math_arg.h"
#include "encoder/front/analyzers.h"
#include "encoder/front/tree_nav.h"
#include "framework/logs/log.h"

namespace zk::enc {

using antlr_pp::TParser2;
using namespace nav;

namespace {

// Evaluates an arithmetic expression, or takes a plain number as it is. The 0 returned for null or
// for a value that is no number looks like a real 0, so known has to be read before the result is
// used.
std::int64_t constant_of(base_expression* e, bool& known) {
    known = false;
    if (!e) return 0;
    std::shared_ptr<base_math_arg> v;
    if (math_expr* m = e->as_math_expr()) v = m->calculate();
    math_number* n = v ? v->as_math_number() : e->as_math_number();
    if (!n) return 0;
    known = true;
    return n->value;
}

// "/" divides as Python does: 3 / 2 is 1.5, which no integer stands for. The
// evaluation truncates a quotient, so a comparison whose bound holds one that
// is not whole would change its meaning (x[0] + x[1] == 3 / 2, never true,
// would read == 1): such a bound is refused with the quotient named.
bool quotients_are_whole(base_expression* e, const char* function) {
    math_expr* m = e ? e->as_math_expr() : nullptr;
    if (!m) return true;
    // Operands are searched first, so in (3 / 2) * 4 the inner quotient is found although the
    // outer operation is no division.
    for (const auto& operand : m->expressions)
        if (!quotients_are_whole(operand.get(), function)) return false;
    if (m->operation != math_operation::div || m->expressions.size() < 2) return true;
    bool known = false;
    std::int64_t acc = constant_of(m->expressions[0].get(), known);
    // An operand without a numeric value cannot be checked here and is let through; the calculate
    // call that follows in the inequality parsers decides on it.
    if (!known) return true;
    // Divides from left to right: 12 / 2 / 3 takes acc from 12 to 6 to 2 and passes, while 12 / 8
    // / 3 stops at once because 12 % 8 is 4.
    for (std::size_t i = 1; i < m->expressions.size(); ++i) {
        const std::int64_t d = constant_of(m->expressions[i].get(), known);
        if (!known || d == 0) return true;  // the evaluation reports these itself
        if (acc % d != 0) {
            ZK_LOG(logs::level_type::error, logs::category_type::encd, function,
                   "The bound of a comparison holds the quotient %lld / %lld, which is no integer",
                   static_cast<long long>(acc), static_cast<long long>(d));
            return false;
        }
        acc /= d;
    }
    return true;
}

// Value of the arithmetic expression found down the first children of node.
std::shared_ptr<base_math_arg> bound_value(mission* m, ParseTree* node) {
    auto e = std::make_shared<math_expr>(m);
    e->parse(down_first<TParser2::ExprContext>(node));
    return e->calculate();
}

// Bounds of a range call from its trailer: one argument n gives 0 and n, two
// give a and b; anything else (a step, a trailing comma, no argument) gives
// nothing. A bound whose evaluation failed leaves the range without elements.
void read_bounds(mission* m, TParser2::TrailerContext* trailer, range& r) {
    if (!trailer || trailer->children.empty()) return;
    ParseTree* args = trailer->children[0];
    if (args->children.size() < 2) return;
    auto* list = dynamic_cast<TParser2::ArglistContext*>(args->children[1]);
    if (!list) return;
    // Commas are children too: range(5) has one child and gives 0 and 5, range(2, 7) has three and
    // gives 2 and 7 from children 0 and 2. range(5,) has two and range(0, 9, 2) has five, so
    // neither gives bounds.
    if (list->children.size() == 1) {
        auto end = bound_value(m, list->children[0]);
        if (!end) return;
        r.elements.push_back(std::make_shared<math_number>(m, 0));
        r.elements.push_back(std::move(end));
    } else if (list->children.size() == 3) {
        auto begin = bound_value(m, list->children[0]);
        auto end = bound_value(m, list->children[2]);
        // Both ends are evaluated before either is stored, so elements receives two bounds or
        // none, not a single one.
        if (!begin || !end) return;
        r.elements.push_back(std::move(begin));
        r.elements.push_back(std::move(end));
    }
}

}  // namespace

// Appends one named range per key, in dictionary order. For {i: range(3), j: [1, 4]} i becomes an
// interval with 0 and 3 and j a list of two items. What foralls already holds is kept, a repeated
// key gives a second entry, and the result is true on every path.
bool parse_foralls_dict(mission* m, ParseTree* node, std::vector<range_ptr>& foralls) {
    auto* dict = dynamic_cast<TParser2::DictorsetmakerContext*>(node);
    if (!dict) return true;
    const auto tests = dict->test();
    // Keys and values alternate in tests, so i steps by two; the bound i + 1 leaves out a last key
    // that has no value.
    for (std::size_t i = 0; i + 1 < tests.size(); i += 2) {
        TParser2::ExprContext* key = test_expr(tests[i]);
        TParser2::AtomContext* key_atom = key ? key->atom() : nullptr;
        if (!key_atom) continue;
        range_ptr r;
        TParser2::TestContext* value = tests[i + 1];
        TParser2::ExprContext* e = nullptr;
        if (!value->logical_test().empty() && !value->logical_test(0)->children.empty()) {
            auto* cmp = dynamic_cast<TParser2::ComparisonContext*>(value->logical_test(0)->children[0]);
            e = cmp ? cmp->expr() : nullptr;
        }
        // A trailer is enough to make the value an interval; the name before it is not compared
        // with range.
        if (e && child_of<TParser2::TrailerContext>(e)) {
            r = std::make_shared<range>(range_interval);
            read_bounds(m, e->trailer(0), *r);
        } else if (e && e->atom() && e->atom()->testlist_comp()) {
            r = std::make_shared<range>(range_list);
            for (TParser2::TestContext* item : e->atom()->testlist_comp()->test()) {
                // Items are stored as expressions without being calculated, so a failing item
                // shows only when the range is used.
                auto element = std::make_shared<math_expr>(m);
                element->parse(down_first<TParser2::ExprContext>(item));
                r->elements.push_back(std::move(element));
            }
        }
        // A value of any other form still puts its key into foralls, with an interval that has no
        // elements.
        if (!r) r = std::make_shared<range>(range_interval);
        r->name = key_atom->getText();
        foralls.push_back(std::move(r));
    }
    return true;
}

// Chooses by the atom of the expression: range(...) gives an interval with bounds, another name an
// interval around that variable, anything else a list. Null comes back only for range without a
// trailer; a node that is no expression gives an empty list.
range_ptr parse_iterable_range(mission* m, ParseTree* node) {
    auto* e = dynamic_cast<TParser2::ExprContext*>(node);
    TParser2::AtomContext* atom = e ? child_of<TParser2::AtomContext>(e) : nullptr;
    TParser2::NameContext* name = atom ? atom->name() : nullptr;
    if (name) {
        const std::string text = name->getText();
        if (text == "range") {
            if (e->trailer().empty()) return {};
            auto r = std::make_shared<range>(range_interval);
            read_bounds(m, e->trailer(0), *r);
            return r;
        }
        if (!text.empty()) {
            auto r = std::make_shared<range>(range_interval);
            r->elements.push_back(std::make_shared<math_var>(m, text));
            // The second bound of a bare name is null, so code that reads the elements of an
            // interval has to test each one.
            r->elements.push_back(nullptr);
            return r;
        }
    }
    auto r = std::make_shared<range>(range_list);
    if (!atom || !atom->testlist_comp()) return r;
    for (TParser2::TestContext* item : atom->testlist_comp()->test()) {
        // a literal as its number, any other value as arithmetic (one that is no
        // number fails the range instead of being left out)
        TParser2::ExprContext* x = test_expr(item);
        std::int32_t value = 0;
        // The child count makes sure that the literal is the whole expression; otherwise the item
        // goes on as arithmetic and nothing after the literal is lost.
        if (read_signed_literal(x ? x->atom() : nullptr, value) && x->children.size() == 1) {
            r->elements.push_back(std::make_shared<math_number>(m, value));
            continue;
        }
        auto element = std::make_shared<math_expr>(m);
        element->parse(down_first<TParser2::ExprContext>(item));
        r->elements.push_back(std::move(element));
    }
    return r;
}

// Reads an argument of three children: the first gives the name, the third the value. Null means
// another shape or no name. A value that is no range call still gives a named interval, only
// without elements.
range_ptr parse_range_argument(mission* m, ParseTree* node) {
    if (!node || node->children.size() != 3) return {};
    auto r = std::make_shared<range>(range_interval);
    const std::string name = name_token_text(down_first<TParser2::NameContext>(node->children[0]));
    if (name.empty()) return {};
    r->name = name;
    TParser2::ExprContext* e = down_first<TParser2::ExprContext>(node->children[2]);
    if (e && e->children.size() >= 2) {
        auto* atom = dynamic_cast<TParser2::AtomContext*>(e->children[0]);
        auto* n = atom && !atom->children.empty() ? dynamic_cast<TParser2::NameContext*>(atom->children[0]) : nullptr;
        if (name_token_text(n) == "range") read_bounds(m, dynamic_cast<TParser2::TrailerContext*>(e->children[1]), *r);
    }
    return r;
}

// Builds an inequality from a plain comparison. Of the relations only ==, > and < are taken; <=,
// >= and != give null. For x[0] + x[1] == 6 / 2 the left side stays an expression and the value
// becomes 3.
expr_ptr inequality_formula_analyzer::parse_inequality(ParseTree* node) {
    auto* cmp = dynamic_cast<TParser2::ComparisonContext*>(node);
    if (!cmp) return {};
    ineq_type relation = ineq_type::none;
    if (has_token(cmp, TParser2::EQUALS)) {
        relation = ineq_type::equal;
    } else if (has_token(cmp, TParser2::GREATER_THAN)) {
        relation = ineq_type::great;
    } else if (has_token(cmp, TParser2::LESS_THAN)) {
        relation = ineq_type::less;
    } else {
        return {};
    }
    const auto sides = cmp->comparison();
    // In a chain such as a < b < c one side is itself a comparison without an expression of its
    // own, so the chain ends here.
    if (sides.size() != 2 || !sides[0]->expr() || !sides[1]->expr()) return {};
    expr_ptr left = expression_analyzer(owner).parse_expression(sides[0]->expr());
    if (!left) return {};
    auto right = std::make_shared<math_expr>(owner);
    right->parse(sides[1]->expr());
    // This has to come before calculate: once the bound is a single number, a lost remainder no
    // longer shows.
    if (!quotients_are_whole(right.get(), "zk::enc::inequality_formula_analyzer::parse_inequality")) return {};
    auto value = right->calculate();
    if (!value) return {};
    auto result = std::make_shared<inequality>();
    result->type_ineq = relation;
    result->add_expression(std::move(left));
    result->value = std::move(value);
    return result;
}

// Builds an inequality from a call with exactly three arguments: left side, comparator and bound.
// The arguments (x[0] + x[1], pb.LEQ, 2) give the relation leq and the value 2.
expr_ptr inequality_formula_analyzer::parse_pb_inequality(ParseTree* node) {
    auto result = std::make_shared<inequality>();
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    if (!e) return {};
    const auto trailers = e->trailer();
    if (trailers.empty()) return {};
    TParser2::TrailerContext* last = trailers.back();
    // The name after the last dot is stored in the result as an operation; without such a name the
    // inequality is built all the same.
    if (last->DOT() && last->name() && !last->name()->getText().empty()) {
        auto op = std::make_shared<operation_expr>();
        op->set_operation_name(last->name()->getText());
        result->set_another_call(std::move(op));
    }
    TParser2::ArgumentsContext* args = trailers[0]->arguments();
    TParser2::ArglistContext* list = args ? args->arglist() : nullptr;
    if (!list) return {};
    const auto arguments = list->argument();
    if (arguments.size() != 3) return {};
    expr_ptr left = expression_analyzer(owner).parse_expression(arguments[0]);
    auto right_expr = std::make_shared<math_expr>(owner);
    right_expr->parse(down_first<TParser2::ExprContext>(arguments[2]));
    if (!quotients_are_whole(right_expr.get(), "zk::enc::inequality_formula_analyzer::parse_pb_inequality"))
        return {};
    auto right = right_expr->calculate();
    const std::uint8_t kind = get_pb_comparator(arguments[1]);
    // A kind of 0 means that no comparator was recognised, so the cast below sees only equal, leq
    // or geq.
    if (kind == 0 || !left || !right) return {};
    result->type_ineq = static_cast<ineq_type>(kind);
    result->add_expression(std::move(left));
    result->value = std::move(right);
    return result;
}

// Maps pb.BOTH, pb.LEQ and pb.GEQ to the numeric value of their ineq_type and everything else to
// 0. The three relations therefore have to keep values other than 0.
std::uint8_t inequality_formula_analyzer::get_pb_comparator(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    TParser2::AtomContext* atom = e ? first_of<TParser2::AtomContext>(e) : nullptr;
    if (!atom) return 0;
    const auto trailers = e->trailer();
    if (trailers.empty() || !trailers.back()->DOT()) return 0;
    if (atom->children.empty() || trailers.back()->children.empty()) return 0;
    expression_analyzer analyzer(owner);
    expr_ptr first = analyzer.parse_expression(atom->children[0]);
    // For pb.LEQ the atom yields the variable pb and the last child of the last trailer yields
    // LEQ; if either side is no variable, the result is 0.
    expr_ptr second = analyzer.parse_expression(trailers.back()->children.back());
    math_var* a = first ? first->as_math_var() : nullptr;
    math_var* b = second ? second->as_math_var() : nullptr;
    if (!a || !b || a->name.view() != "pb") return 0;
    if (b->name.view() == "BOTH") return static_cast<std::uint8_t>(ineq_type::equal);
    if (b->name.view() == "LEQ") return static_cast<std::uint8_t>(ineq_type::leq);
    if (b->name.view() == "GEQ") return static_cast<std::uint8_t>(ineq_type::geq);
    return 0;
}

}  // namespace zk::enc
