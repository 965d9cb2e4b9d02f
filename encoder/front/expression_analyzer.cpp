/*
 * Turns nodes of the constraint's parse tree into expression objects. parse_expression removes
 * enclosing parentheses, asks get_expression_type for the kind and passes the node to the matching
 * builder, which calls parse_expression again for its operands. The classification is an ordered
 * series of tests in which the first match wins, and the builders rely on what the winning test
 * established, so the two must be changed together. A builder that cannot read its node returns an
 * empty pointer; operators, calls, lists and bx functions then go on without that operand and
 * count it in the mission through note_dropped.
 */
#include "encoder/ast/math_arg.h"
#include "encoder/front/analyzers.h"
#include "encoder/front/tree_nav.h"
#include "framework/logs/log.h"

namespace zk::enc {

using antlr_pp::TParser2;
using logs::category_type;
using logs::level_type;
using namespace nav;

namespace {

// The test of a node that stands as an argument: the tests of an
// ArgumentContext, or the content of a pair of parentheses, which stands for
// the argument (or statement, or list item) that the parentheses fill.
std::vector<TParser2::TestContext*> argument_tests(ParseTree* node) {
    if (auto* arg = dynamic_cast<TParser2::ArgumentContext*>(node)) return arg->test();
    auto* test = dynamic_cast<TParser2::TestContext*>(node);
    // A TestContext qualifies only as the content of parentheses. For other nodes the result is
    // empty, which switches off the argument rules of get_expression_type.
    if (test && is_group_content(test)) return {test};
    return {};
}

// What a node stands for when it is one parenthesised test and nothing else:
// an argument «(x[0] & x[1])», a list item or the whole statement. Null for
// anything else.
TParser2::TestContext* grouped_test(ParseTree* node) {
    TParser2::TestContext* outer = nullptr;
    if (auto* arg = dynamic_cast<TParser2::ArgumentContext*>(node)) {
        // A keyword argument such as name=(...) has more than one child; taking its group alone
        // would lose the name.
        if (arg->children.size() == 1) outer = arg->test(0);
    } else if (auto* test = dynamic_cast<TParser2::TestContext*>(node)) {
        outer = test;
    } else if (auto* stmt = dynamic_cast<TParser2::StmtContext*>(node)) {
        // Each level down to the test must hold a single item and no assignment. Otherwise a
        // statement with several parts would be reduced to one parenthesised piece of it.
        TParser2::Simple_stmtContext* simple = stmt->simple_stmt();
        auto* expr_stmt = simple && simple->small_stmt().size() == 1
                              ? dynamic_cast<TParser2::Expr_stmtContext*>(simple->small_stmt(0))
                              : nullptr;
        auto* tse = expr_stmt && !expr_stmt->assign_part() ? expr_stmt->testlist_star_expr() : nullptr;
        auto* list = tse && tse->children.size() == 1 ? dynamic_cast<TParser2::TestlistContext*>(tse->children[0])
                                                       : nullptr;
        if (list && list->children.size() == 1) outer = list->test(0);
    }
    return group_inside(outer);
}

// The single atom expression of an argument: an ArgumentContext with exactly
// one test whose first logical_test's first child's first child is an expr
// with exactly one child.
TParser2::ExprContext* single_atom_expr(ParseTree* node) {
    const std::vector<TParser2::TestContext*> tests = argument_tests(node);
    if (tests.size() != 1) return nullptr;
    TParser2::TestContext* test = tests[0];
    if (test->logical_test().empty()) return nullptr;
    ParseTree* lt = test->logical_test(0);
    if (lt->children.empty() || lt->children[0]->children.empty()) return nullptr;
    // The path goes by position. In x <= 3 the node at this place is a nested comparison and not
    // an expr, so the cast gives null and the argument is left to the inequality rule.
    auto* e = dynamic_cast<TParser2::ExprContext*>(lt->children[0]->children[0]);
    // x[0] has an atom and a trailer, and a + b has three children, so only a bare atom passes.
    return e && e->children.size() == 1 ? e : nullptr;
}

bool is_empty_list_atom(TParser2::AtomContext* atom) {
    // The atom prints "(atom [ ])": an OPEN_BRACKET and a CLOSE_BRACKET alone.
    if (!atom || atom->children.size() != 2) return false;
    auto* a = dynamic_cast<TerminalNode*>(atom->children[0]);
    auto* b = dynamic_cast<TerminalNode*>(atom->children[1]);
    return a && b && a->getSymbol()->getType() == TParser2::OPEN_BRACKET &&
           b->getSymbol()->getType() == TParser2::CLOSE_BRACKET;
}

// The name of an expr's atom, when the atom has a NameContext child.
TParser2::NameContext* atom_name(TParser2::ExprContext* e) {
    return e && e->atom() ? child_of<TParser2::NameContext>(e->atom()) : nullptr;
}

}  // namespace

// The count is raised before the position is looked up, so a part without a start token is still
// counted though it is not logged. Without an owner nothing is recorded.
void expression_analyzer::note_dropped(ParseTree* part) {
    if (!owner) return;
    ++owner->dropped_parts;
    auto* ctx = dynamic_cast<antlr4::ParserRuleContext*>(part);
    if (!ctx || !ctx->getStart()) return;
    std::string text = ctx->getText();
    // 77 characters and three dots make exactly 80, so the logged text never exceeds that length.
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    ZK_LOG(level_type::warning, category_type::encd, "zk::enc::expression_analyzer::parse_expression",
           "line %zu:%zu part of the constraint not understood, left out: %s", ctx->getStart()->getLine(),
           ctx->getStart()->getCharPositionInLine(), text);
}

// Only names the kind and builds nothing that outlives the call. Narrow forms are tested before
// the general ones that would also accept them, so a new rule has to be placed with regard to
// those after it.
bformula_type expression_analyzer::get_expression_type(ParseTree* node) {
    using T = bformula_type;
    if (!node) return T::none;
    auto* argument = dynamic_cast<TParser2::ArgumentContext*>(node);
    auto* as_expr = dynamic_cast<TParser2::ExprContext*>(node);
    const std::vector<TParser2::TestContext*> tests = argument_tests(node);

    // 1: an argument that is an empty list.
    if (!tests.empty()) {
        TParser2::ExprContext* e = test_expr(tests[0]);
        // Needs a kind of its own because callers skip an empty list silently, while other
        // arguments that give no operand are reported as dropped.
        if (e && is_empty_list_atom(e->atom())) return T::test_empty_atom;
    }
    // 2, 3: names.
    if (dynamic_cast<TParser2::NameContext*>(node)) return T::var_stmt;
    // The limit of one child keeps x[0] out: its atom also has a name, but the trailer makes it an
    // element or a call further down.
    if (node->children.size() < 2 && as_expr && atom_name(as_expr)) return T::var_stmt;
    // 4, 5: a lone atom as an argument.
    if (TParser2::ExprContext* single = single_atom_expr(node)) {
        auto* number = child_of<TParser2::NumberContext>(single->atom());
        if (number && number->integer()) return T::const_in_arg;
        if (child_of<TParser2::NameContext>(single->atom())) return T::var_in_arg;
    }
    // 6: a comparison with an operator.
    std::vector<ParseTree*> direct(node->children.begin(), node->children.end());
    // The children of a parenthesised test are not tests themselves, so the loop below would find
    // nothing; putting the test itself in the list lets one loop serve both forms.
    if (!argument && !tests.empty()) direct.assign(1, tests[0]);  // parenthesised: the test itself
    for (ParseTree* child : direct) {
        auto* test = dynamic_cast<TParser2::TestContext*>(child);
        if (!test || test->children.empty()) continue;
        auto* lt = dynamic_cast<TParser2::Logical_testContext*>(test->children[0]);
        if (!lt || lt->children.empty()) continue;
        auto* cmp = dynamic_cast<TParser2::ComparisonContext*>(lt->children[0]);
        if (!cmp || cmp->children.empty()) continue;
        // A comparison with an operator has a comparison as its left side, as in x[0] + x[1] <= 1.
        // Without an operator its first child is the plain expr.
        if (dynamic_cast<TParser2::ComparisonContext*>(cmp->children[0])) return T::inequality;
        // The first test that reaches a comparison decides; later tests of the node are not
        // examined.
        break;
    }
    // The rules on operators, calls, subscripts and bx look at this expr, and their builders find
    // it again with the same first_of call. Searching differently in one place would classify one
    // node and build another.
    TParser2::ExprContext* first = first_of<TParser2::ExprContext>(node);
    if (first) {
        // 7: bx.<function>(...)
        if (first->children.size() == 2 && dynamic_cast<TParser2::AtomContext*>(first->children[0]) &&
            dynamic_cast<TParser2::TrailerContext*>(first->children[1])) {
            // Has to precede the call rules: the trailer of bx.and_s(...) also carries arguments
            // in round brackets, so it would otherwise count as a call of a function named bx.
            TParser2::NameContext* n = atom_name(first);
            if (n && n->getText() == "bx") return T::bx_expression;
        }
        // 8 to 11: calls and subscripts of a name.
        TParser2::NameContext* n = atom_name(first);
        if (n && !first->trailer().empty()) {
            TParser2::ArgumentsContext* args = first->trailer(0)->arguments();
            if (args && has_token(args, TParser2::OPEN_PAREN)) {
                const std::string text = n->getText();
                // A declared name wins over the function meanings, so x(0) is an element when x is
                // declared and a call when it is not. This holds even for a variable named
                // FormulaPB.
                if (owner && owner->is_declared(text)) return T::element_array_with_parent;
                if (text == "FormulaPB") return T::pb_inequality;
                return T::function;
            }
            if (args && has_token(args, TParser2::OPEN_BRACKET)) return T::element_array;
        }
        // 12: operators.
        static const std::size_t logic_tokens[] = {TParser2::AND_OP, TParser2::OR_OP, TParser2::NOT_OP, TParser2::ADD,
                                                   TParser2::MINUS,  TParser2::STAR,  TParser2::DIV,    TParser2::POWER};
        // These are the eight tokens that build_logic maps to operations. One added only here
        // would reach build_logic and leave the operation at its default.
        for (std::size_t t : logic_tokens) {
            if (has_token(first, t)) return T::logic;
        }
    }
    // 13, 14
    if (as_expr && as_expr->children.size() == 1 && dynamic_cast<TParser2::ExprContext*>(as_expr->children[0]))
        return T::next_expr;
    if (as_expr && as_expr->atom() && as_expr->atom()->testlist_comp()) {
        auto* list = as_expr->atom()->testlist_comp();
        // Covers a parenthesised operand, as in (x[0] | x[1]) & x[2]; parse_expression continues
        // with the expr inside.
        if (!list->test().empty() && test_expr(list->test(0))) return T::parent_expr;
    }
    // 15, 16: bracketed lists and comprehensions.
    if (first) {
        auto* atom = first_of<TParser2::AtomContext>(first);
        // The comp_for separates [x[i] for i in range(4)], one body repeated over ranges, from
        // [x[0], x[1]], a list of written items.
        if (atom && atom->OPEN_BRACKET() && atom->testlist_comp() && !atom->testlist_comp()->test().empty())
            return atom->testlist_comp()->comp_for() ? T::for_formula : T::extract;
    }
    // 17, 18
    if (dynamic_cast<TParser2::Comp_forContext*>(node)) return T::for_args;
    // parse_expression has no case for if_op, so a filtered part ends as an empty pointer.
    if (auto* iter = first_of<TParser2::Comp_iterContext>(node); iter && iter->IF()) return T::if_op;
    // 19: keyword argument whose value is a call of range.
    if (argument && argument->children.size() == 3) {
        // Child 2 is the value after the name and the equals sign, as in i=range(4). This kind is
        // handled by build_call, not by parse_expression.
        auto* n = first_of<TParser2::NameContext>(argument->children[2]);
        if (n && name_token_text(n) == "range") return T::range;
    }
    // 20: a lone atom.
    {
        // The probe lives on the stack, so only parse may be called on it; calculate needs a node
        // owned by a shared_ptr. An out-of-range literal adds no operand to it and therefore does
        // not count as a constant.
        math_expr probe(owner);
        probe.parse(down_first<TParser2::ExprContext>(node));
        if (probe.expressions.size() == 1 && probe.expressions[0]) return T::constant;
    }
    // 21
    if (as_expr) {
        auto* atom = first_of<TParser2::AtomContext>(as_expr);
        if (atom && first_inside<TParser2::ExprContext>(atom)) return T::next_child;
    }
    return T::none;
}

expr_ptr expression_analyzer::parse_expression(ParseTree* node) {
    using T = bformula_type;
    // Parentheses around a whole argument, list item or statement group and
    // add nothing: «bx.and_s((x[0] & x[1]))» is «bx.and_s(x[0] & x[1])».
    if (TParser2::TestContext* inner = grouped_test(node)) return parse_expression(inner);
    switch (get_expression_type(node)) {
        // build_constant accepts only an ExprContext, so the argument is narrowed to its expr
        // first. The kind already guarantees that this expr exists.
        case T::const_in_arg: return build_constant(single_atom_expr(node));
        case T::var_in_arg: {
            TParser2::ExprContext* single = single_atom_expr(node);
            std::string text = name_token_text(child_of<TParser2::NameContext>(single->atom()));
            if (text.empty()) return {};
            auto v = std::make_shared<var_stmt>();
            v->name = text;
            return v;
        }
        case T::next_child: {
            auto* atom = first_of<TParser2::AtomContext>(node);
            return parse_expression(first_inside<TParser2::ExprContext>(atom));
        }
        case T::inequality:
            return inequality_formula_analyzer(owner).parse_inequality(first_of<TParser2::ComparisonContext>(node));
        case T::pb_inequality: return inequality_formula_analyzer(owner).parse_pb_inequality(node);
        case T::bx_expression: return parse_bx_expr(node);
        case T::var_stmt: return build_var(node);
        case T::logic: return build_logic(node);
        case T::function: return build_call(node);
        case T::element_array: return build_element(node);
        case T::element_array_with_parent: {
            // An element written with round brackets has the syntax of a call, so it is read as
            // one and then repacked: x(0, 1) gives the array name x and the two operands as
            // indexes.
            expr_ptr call = build_call(node);
            operation_expr* op = call ? call->as_operation_expr() : nullptr;
            if (!op) return {};
            auto element = std::make_shared<elem_array_expr>();
            element->name_arr = op->operation_name;
            element->expressions = op->expressions;
            return element;
        }
        case T::for_formula: return parse_for_expression(node);
        case T::for_args: return parse_for_args(node);
        case T::next_expr: {
            auto* e = dynamic_cast<TParser2::ExprContext*>(node);
            return e && !e->expr().empty() ? parse_expression(e->expr(0)) : expr_ptr{};
        }
        case T::constant: return build_constant(node);
        case T::extract: return build_list(node);
        case T::parent_expr: {
            auto* e = dynamic_cast<TParser2::ExprContext*>(node);
            // No null tests are needed: parent_expr is given only to an expr whose atom has a
            // testlist_comp with at least one test.
            auto* list = e->atom()->testlist_comp();
            return parse_expression(first_of<TParser2::ExprContext>(list->test(0)));
        }
        // Kinds without a case, such as none, test_empty_atom, range and if_op, all give an empty
        // pointer. A caller that must tell them apart asks get_expression_type itself.
        default: return {};
    }
}

// A constant is a var_stmt with a value and no name set. A literal that is not decimal or does not
// fit in 32 bits gives an empty pointer, so it is never taken for 0.
expr_ptr expression_analyzer::build_constant(ParseTree* node) {
    auto* e = dynamic_cast<TParser2::ExprContext*>(node);
    if (!e || !e->atom()) return {};
    std::int32_t value = 0;
    if (!read_signed_literal(e->atom(), value)) return {};
    auto v = std::make_shared<var_stmt>();
    v->value = value;
    return v;
}

// The result type depends on the node: a NameContext gives a math_var, a name wrapped in an expr
// gives a var_stmt. Code that inspects the result must expect both.
expr_ptr expression_analyzer::build_var(ParseTree* node) {
    if (auto* n = dynamic_cast<TParser2::NameContext*>(node)) return std::make_shared<math_var>(owner, n->getText());
    auto* e = dynamic_cast<TParser2::ExprContext*>(node);
    if (!e || e->children.size() >= 2) return {};
    std::string text = name_token_text(atom_name(e));
    if (text.empty()) return {};
    auto v = std::make_shared<var_stmt>();
    v->name = text;
    return v;
}

// Builds one node for one operator level. Operands with operators of their own are separate exprs
// and are built by recursion, so precedence comes from the shape of the parse tree and not from
// the table below.
expr_ptr expression_analyzer::build_logic(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    if (!e) return {};
    auto logic = std::make_shared<logic_expr>();
    static const std::pair<std::size_t, logic_operation> priority[] = {
        {TParser2::AND_OP, logic_operation::and_}, {TParser2::OR_OP, logic_operation::or_},
        {TParser2::NOT_OP, logic_operation::neg},  {TParser2::MINUS, logic_operation::minus},
        {TParser2::ADD, logic_operation::plus},    {TParser2::DIV, logic_operation::div},
        {TParser2::STAR, logic_operation::multi},  {TParser2::POWER, logic_operation::power}};
    for (const auto& [token, op] : priority) {
        if (has_token(e, token)) {
            logic->operation = op;
            break;
        }
    }
    for (ParseTree* child : e->children) {
        auto* operand_expr = dynamic_cast<TParser2::ExprContext*>(child);
        // The operator tokens are children as well and are passed over here without being counted
        // as dropped.
        if (!operand_expr) continue;
        // A list, tuple or generator is no operand of an operator: x[0] | [x[1]]
        // or x[0] | (x[1], x[2]) would be read as if the brackets were not there.
        if (TParser2::AtomContext* atom = operand_expr->atom(); atom && operand_expr->trailer().empty()) {
            TParser2::Testlist_compContext* items = atom->testlist_comp();
            // (x[0]) has one test and no comma, so it is a plain group and remains an operand.
            // (x[0],) has a comma and (x[i] for i in range(4)) a comp_for, so both count as
            // tuples.
            const bool tuple = atom->OPEN_PAREN() && items &&
                               (items->test().size() != 1 || !items->COMMA().empty() || items->comp_for());
            if (atom->OPEN_BRACKET() || tuple) {
                note_dropped(child);
                continue;
            }
        }
        if (expr_ptr operand = parse_expression(child)) {
            logic->add_expression(std::move(operand));
        } else {
            note_dropped(child);
        }
    }
    // Returned even when operands are missing: x[0] | [x[1]] gives an or_ with one operand. Only
    // the mission's dropped_parts shows that something was left out.
    return logic;
}

// An argument that cannot be read costs only that argument, but a trailer without a usable
// argument list makes the whole call empty.
expr_ptr expression_analyzer::build_call(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    if (!e) return {};
    const std::string function = atom_name(e) ? atom_name(e)->getText() : std::string();
    std::vector<TParser2::TrailerContext*> trailers = e->trailer();
    if (function.empty() || trailers.empty()) return {};
    auto call = std::make_shared<operation_expr>();
    call->set_operation_name(function);
    for (TParser2::TrailerContext* trailer : trailers) {
        if (trailer->DOT()) {
            const std::string name = trailer->name() ? trailer->name()->getText() : std::string();
            if (!name.empty()) {
                auto next = std::make_shared<operation_expr>();
                next->set_operation_name(name);
                call->set_another_call(next);
            }
            continue;
        }
        auto* args = trailer->children.empty() ? nullptr : dynamic_cast<TParser2::ArgumentsContext*>(trailer->children[0]);
        TParser2::ArglistContext* list = args ? child_of<TParser2::ArglistContext>(args) : nullptr;
        // name() with nothing between the brackets: the element of a scalar
        // (or a call without arguments).
        if (!list && args && has_token(args, TParser2::OPEN_PAREN)) continue;
        // A subscript after a call, as in f(a)[0], holds no argument list and ends here; reading
        // on would treat it as f(a).
        if (!list || list->argument().empty()) return {};
        for (TParser2::ArgumentContext* argument : list->argument()) {
            // Tested before classification, which goes by the first expr of the argument and would
            // take x[i] for i in range(4) for the single element x[i].
            if (argument->comp_for()) {
                if (expr_ptr operand = parse_generator_argument(argument)) {
                    call->add_expression(std::move(operand));
                } else {
                    note_dropped(argument);
                }
                continue;
            }
            const bformula_type kind = get_expression_type(argument);
            if (kind == bformula_type::test_empty_atom) continue;
            // Ranges are kept apart from operands: Sum(x[i], i=range(4)) gives one operand and one
            // range.
            if (kind == bformula_type::range) {
                if (range_ptr r = parse_range_argument(owner, argument)) call->ranges.push_back(std::move(r));
                continue;
            }
            if (expr_ptr operand = parse_expression(argument)) {
                call->add_expression(std::move(operand));
            } else {
                note_dropped(argument);
            }
        }
    }
    return call;
}

// Either every subscript is read or no element is built, because leaving out one index would name
// a different element.
expr_ptr expression_analyzer::build_element(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    if (!e) return {};
    const std::string array = atom_name(e) ? atom_name(e)->getText() : std::string();
    // One subscript: x[0][1] or x[0].y read as x[0] would lose the rest.
    if (array.empty() || e->trailer().size() != 1) return {};
    auto* args = child_of<TParser2::ArgumentsContext>(e->trailer(0));
    auto* subscripts = args ? child_of<TParser2::SubscriptlistContext>(args) : nullptr;
    if (!subscripts || subscripts->subscript().empty()) return {};
    auto element = std::make_shared<elem_array_expr>();
    element->name_arr = array;
    for (TParser2::SubscriptContext* s : subscripts->subscript()) {
        // a slice (x[1:3]) or an ellipsis names no single element
        if (s->COLON() || s->ELLIPSIS() || s->test().size() != 1) return {};
        auto index = std::make_shared<math_expr>(owner);
        // Each index is wrapped in a math_expr, even a plain 0, so all indexes can be evaluated in
        // the same way. In x[i + 1] the index is a plus over i and 1 and stays symbolic until i
        // has a value.
        index->parse(down_first<TParser2::ExprContext>(s));
        element->add_expression(std::move(index));
    }
    return element;
}

expr_ptr expression_analyzer::build_list(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    auto* atom = e ? first_of<TParser2::AtomContext>(e) : nullptr;
    if (!atom || !atom->OPEN_BRACKET() || !atom->testlist_comp()) return {};
    auto list = std::make_shared<extract_array>();
    for (TParser2::TestContext* test : atom->testlist_comp()->test()) {
        // Items keep their written order, but a dropped one leaves no gap: if the second of three
        // items is unreadable, the third moves up to position 1.
        if (expr_ptr item = parse_expression(test)) {
            list->add_expression(std::move(item));
        } else {
            note_dropped(test);
        }
    }
    return list;
}

expr_ptr expression_analyzer::parse_bx_expr(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    if (!e || e->children.size() != 2) return {};
    auto* trailer = dynamic_cast<TParser2::TrailerContext*>(e->children[1]);
    if (!trailer || !trailer->name()) return {};
    std::string function = trailer->name()->getText();
    // Makes the function name independent of case, so bx.AND_S matches "and_s" in the table, whose
    // entries must therefore be in lower case.
    for (char& c : function) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto bx = std::make_shared<bx_expr>();
    static const std::pair<const char*, bx_function> names[] = {
        {"impl_s", bx_function::impl_s}, {"or_s", bx_function::or_s}, {"xor_s", bx_function::xor_s},
        {"and_s", bx_function::and_s},   {"eq_s", bx_function::eq_s}, {"ite_s", bx_function::ite_s},
        {"one", bx_function::one},       {"zero", bx_function::zero}};
    bool known = false;
    for (const auto& [text, f] : names) {
        if (function == text) {
            bx->bx_fun = f;
            known = true;
            break;
        }
    }
    // An unknown function still yields a node with its arguments, marked bx_function::none, so
    // code using the result has to check bx_fun.
    if (!known) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::expression_analyzer::parse_bx_expr",
               "Unknown bx_expression!   %s", function);
        bx->bx_fun = bx_function::none;
    }
    TParser2::ArgumentsContext* args = trailer->arguments();
    TParser2::ArglistContext* list = args ? args->arglist() : nullptr;
    // bx.one() and bx.zero() have no argument list; a node without operands is a complete result
    // for them.
    if (!list) return bx;
    const auto arguments = list->argument();
    for (TParser2::ArgumentContext* argument : arguments) {
        if (argument->comp_for()) {
            if (expr_ptr operand = parse_generator_argument(argument)) {
                bx->add_expression(std::move(operand));
            } else {
                note_dropped(argument);
            }
            continue;
        }
        // The kind is asked for only after parsing gave nothing, to tell an empty list, which is
        // skipped quietly, from an argument that was not understood.
        if (expr_ptr operand = parse_expression(argument)) {
            bx->add_expression(std::move(operand));
        } else if (get_expression_type(argument) != bformula_type::test_empty_atom) {
            note_dropped(argument);
        }
    }
    // Arguments were written but none gave an operand, as in bx.or_s([]). The empty pointer keeps
    // this apart from a function called without arguments, which is returned above.
    if (!arguments.empty() && bx->expressions.empty()) return {};
    return bx;
}

// Reads [x[i] for i in range(4)] as a ranged operation holding the body once and the ranges beside
// it. Nothing is expanded here: i stays a name in the body and is tied to its range by that name.
expr_ptr expression_analyzer::parse_for_expression(ParseTree* node) {
    TParser2::ExprContext* e = first_of<TParser2::ExprContext>(node);
    auto* atom = e ? first_of<TParser2::AtomContext>(e) : nullptr;
    if (!atom || !atom->OPEN_BRACKET() || !atom->testlist_comp()) return {};
    TParser2::Testlist_compContext* list = atom->testlist_comp();
    const auto tests = list->test();
    if (tests.size() != 1) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::expression_analyzer::parse_for_expression",
               "Unknown operation! (%zd)", static_cast<std::ptrdiff_t>(tests.size()));
        return {};
    }
    expr_ptr body = parse_expression(first_of<TParser2::ExprContext>(tests[0]));
    // The clause is classified as for_args and so reaches parse_for_args, whose result carries the
    // ranges in its expressions, outermost loop first.
    expr_ptr clause = parse_expression(list->comp_for());
    if (!body || !clause) return {};
    auto op = std::make_shared<operation_expr>();
    op->op_type = operation_type::ranged;
    op->add_expression(std::move(body));
    for (const expr_ptr& r : clause->expressions) {
        if (range_ptr rr = get_range(r)) op->ranges.push_back(std::move(rr));
    }
    return op;
}

// An argument written as a generator, Sum(x[i] for i in range(4)), is the
// list [x[i] for i in range(4)]: read as its first part alone, the element
// x[i] with i unbound, the sum lost its terms.
expr_ptr expression_analyzer::parse_generator_argument(ParseTree* node) {
    auto* argument = dynamic_cast<TParser2::ArgumentContext*>(node);
    if (!argument || !argument->comp_for() || argument->test().size() != 1) return {};
    expr_ptr body = parse_expression(first_of<TParser2::ExprContext>(argument->test(0)));
    expr_ptr clause = parse_expression(argument->comp_for());
    if (!body || !clause || clause->expressions.empty()) return {};
    auto op = std::make_shared<operation_expr>();
    // The same shape as parse_for_expression gives, so Sum(x[i] for i in range(4)) and Sum([x[i]
    // for i in range(4)]) have equal operands.
    op->op_type = operation_type::ranged;
    op->add_expression(std::move(body));
    for (const expr_ptr& r : clause->expressions) {
        range_ptr rr = get_range(r);
        // A lost range would leave its loop name in the body with no values to take, so the whole
        // argument is given up and the caller counts it as dropped.
        if (!rr) return {};
        op->ranges.push_back(std::move(rr));
    }
    return op;
}

// The result is a bare container of type range and not a range itself: its expressions are the
// named ranges of this for clause and of those nested in it.
expr_ptr expression_analyzer::parse_for_args(ParseTree* node) {
    auto* comp = dynamic_cast<TParser2::Comp_forContext*>(node);
    if (!comp || comp->children.empty() || !comp->exprlist() || !comp->logical_test()) return {};
    auto* variable = first_of<TParser2::NameContext>(comp->exprlist());
    if (!variable) return {};
    range_ptr r = parse_iterable_range(owner, first_of<TParser2::ExprContext>(comp->logical_test()));
    if (!r) return {};
    const std::string name = name_token_text(variable);
    if (name.empty()) return {};
    // parse_iterable_range returns the range without a name. The loop name is set here, since the
    // body refers to the range by it.
    r->name = name;
    auto result = std::make_shared<base_expression>(bformula_type::range);
    result->add_expression(r);
    if (auto* iter = child_of<TParser2::Comp_iterContext>(comp)) {
        if (iter->comp_for()) {
            if (expr_ptr nested = parse_for_args(iter->comp_for())) {
                // Nested ranges go behind this one, so for i in range(2) for j in range(3) gives
                // i, then j.
                for (const expr_ptr& x : nested->expressions) result->add_expression(x);
            }
        } else if (iter->IF()) {
            ZK_LOG(level_type::error, category_type::encd, "zk::enc::expression_analyzer::parse_for_args",
                   "unknown situation!");
            // Ignoring the condition would let the loop run over values it excludes, so the clause
            // is rejected, and with it the comprehension it belongs to.
            return {};
        }
    }
    return result;
}

}  // namespace zk::enc
