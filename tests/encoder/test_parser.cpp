// Parse trees of the constraint-language parser: precedence, associativity,
// comparison chains, trailers, statements, the version logic and the
// log-and-return-null error policy.
#include <gtest/gtest.h>

#include "encoder_test_util.h"
#include "tests/framework/log_capture.h"

using antlr_pp::TParser2;

namespace {

// Compact shape of an expression parse tree: "(l op r)" for an infix
// application, "(op x)" for a prefix one, the text of a primary expression.
std::string shape(antlr4::tree::ParseTree* t) {
    // A null pointer fails every cast here and reaches the last return. The branch for the
    // condition comes first in the text but is logical_test(1); what follows `else` is a nested
    // test, so `a if b else c if d else e` groups to the right. A test without a logical_test is
    // shown as its plain text.
    if (auto* test = dynamic_cast<TParser2::TestContext*>(t)) {
        if (test->IF()) return "(" + shape(test->logical_test(0)) + " if " + shape(test->logical_test(1)) + " else " +
                               shape(test->test()) + ")";
        return test->logical_test().empty() ? test->getText() : shape(test->logical_test(0));
    }
    // `op` is set for the infix forms, so it is checked before NOT; a node with neither just wraps
    // a comparison and adds no brackets.
    if (auto* lt = dynamic_cast<TParser2::Logical_testContext*>(t)) {
        if (lt->op) return "(" + shape(lt->logical_test(0)) + " " + lt->op->getText() + " " + shape(lt->logical_test(1)) + ")";
        if (lt->NOT()) return "(not " + shape(lt->logical_test(0)) + ")";
        return shape(lt->comparison());
    }
    // The operator is rebuilt from the terminals directly under this node, because `not in` and
    // `is not` are two tokens each. The operands' tokens sit deeper in the tree and are not picked
    // up: `x not in y` collects "not", then "not in".
    if (auto* c = dynamic_cast<TParser2::ComparisonContext*>(t)) {
        if (c->expr()) return shape(c->expr());
        std::string op;
        for (auto* child : c->children) {
            if (auto* term = dynamic_cast<antlr4::tree::TerminalNode*>(child)) op += (op.empty() ? "" : " ") + term->getText();
        }
        return "(" + shape(c->comparison(0)) + " " + op + " " + shape(c->comparison(1)) + ")";
    }
    // Without `op` the node is an atom with its trailers, printed whole. One operand means a
    // prefix operator, so `-x ** 2` gives "(- (x ** 2))", with the power as the operand of the
    // minus.
    if (auto* e = dynamic_cast<TParser2::ExprContext*>(t)) {
        if (!e->op) return e->getText();
        if (e->expr().size() == 1) return "(" + e->op->getText() + " " + shape(e->expr(0)) + ")";
        return "(" + shape(e->expr(0)) + " " + e->op->getText() + " " + shape(e->expr(1)) + ")";
    }
    return t ? t->getText() : "null";
}

// The members must stay in this order: each one is built with a pointer to the one before it, and
// destruction runs the other way. Parse trees belong to the parser, so a context taken from a run
// must not be used after the run is gone.
struct parser_run {
    antlr4::ANTLRInputStream input;
    antlr_pp::TLexer2 lexer;
    antlr4::CommonTokenStream tokens;
    antlr_pp::TParser2 parser;
    // Removing the listeners silences the console output; getNumberOfSyntaxErrors() still counts.
    explicit parser_run(const std::string& text) : input(text), lexer(&input), tokens(&lexer), parser(&tokens) {
        lexer.removeErrorListeners();
        parser.removeErrorListeners();
    }
};

struct shape_case {
    const char* text;
    const char* shape;
};

class expression_shapes : public ::testing::TestWithParam<shape_case> {};

// The test rule does not require EOF, so zero errors alone would not show that the whole text was
// read. Comparing the shape does, since a parse that stopped early would lack the later operands.
TEST_P(expression_shapes, precedence_and_associativity) {
    parser_run run(GetParam().text);
    TParser2::TestContext* test = run.parser.test();
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(run.parser.getNumberOfSyntaxErrors(), 0u);
    EXPECT_EQ(shape(test), GetParam().shape) << GetParam().text;
}

// Comparisons group to the left as ordinary binary operators: `a < b == c` is "((a < b) == c)",
// and nothing in the tree marks a chain. `//`, `%` and `@` share one level, while `**` binds
// tighter than a prefix minus on its left and accepts one on its right.
INSTANTIATE_TEST_SUITE_P(
    table, expression_shapes,
    ::testing::Values(shape_case{"1 - 2 - 3", "((1 - 2) - 3)"}, shape_case{"2 ** 3 ** 2", "(2 ** (3 ** 2))"},
                      shape_case{"-x ** 2", "(- (x ** 2))"}, shape_case{"-x * y", "((- x) * y)"},
                      shape_case{"a ** -b", "(a ** (- b))"}, shape_case{"a + b * c", "(a + (b * c))"},
                      shape_case{"a | b ^ c & d", "(a | (b ^ (c & d)))"},
                      shape_case{"a << b + c", "(a << (b + c))"}, shape_case{"a // b % c @ d", "(((a // b) % c) @ d)"},
                      shape_case{"~a & b", "((~ a) & b)"}, shape_case{"not a and b", "((not a) and b)"},
                      shape_case{"a or b and c", "(a or (b and c))"}, shape_case{"not not a", "(not (not a))"},
                      shape_case{"a < b == c", "((a < b) == c)"}, shape_case{"x not in y", "(x not in y)"},
                      shape_case{"x is not y", "(x is not y)"}, shape_case{"a + b < c * d", "((a + b) < (c * d))"},
                      shape_case{"a if b else c if d else e", "(a if b else (c if d else e))"},
                      shape_case{"x.y.z(1)[2]", "x.y.z(1)[2]"}));

TEST(parser, trailers_subscripts_and_labels) {
    {
        // There are three trailers, not four: `.y`, `.z(1)` and `[2]`. A call directly after an
        // attribute name belongs to that name's trailer, which is why trailer(1) has both DOT and
        // arguments.
        parser_run run("x.y.z(1)[2]");
        auto* e = run.parser.expr();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->expr().empty());
        EXPECT_EQ(e->op, nullptr);
        ASSERT_EQ(e->trailer().size(), 3u);
        EXPECT_NE(e->trailer(1)->DOT(), nullptr);
        EXPECT_NE(e->trailer(1)->arguments(), nullptr);
        EXPECT_EQ(e->trailer(2)->getText(), "[2]");
    }
    {
        // The bounds 1 and 2 are the subscript's own tests; the step 3 hangs under sliceop, so it
        // is not counted among them.
        parser_run run("v[1:2:3]");
        auto* s = run.parser.expr()->trailer(0)->arguments()->subscriptlist()->subscript(0);
        EXPECT_EQ(s->test().size(), 2u);
        EXPECT_NE(s->COLON(), nullptr);
        ASSERT_NE(s->sliceop(), nullptr);
        EXPECT_NE(s->sliceop()->test(), nullptr);
    }
    {
        parser_run run("x not in y");
        auto* c = run.parser.comparison();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->negation, nullptr);
        EXPECT_EQ(c->negation->getText(), "not");
    }
    {
        parser_run run("x is y");
        EXPECT_EQ(run.parser.comparison()->negation, nullptr);
    }
    {
        // `x=1` is one argument holding two tests, name and value. The unpacking forms are told
        // apart by their token, and `**` is the same POWER token as the exponent operator.
        parser_run run("f(x=1, *a, **k)");
        auto args = run.parser.expr()->trailer(0)->arguments()->arglist()->argument();
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0]->test().size(), 2u);
        EXPECT_NE(args[1]->STAR(), nullptr);
        EXPECT_NE(args[2]->POWER(), nullptr);
    }
    {
        // Adjacent literals stay separate tokens of one atom; joining them is left to whoever
        // reads the tree.
        parser_run run("'a' 'b'");
        EXPECT_EQ(run.parser.atom()->STRING().size(), 2u);
    }
}

// Returns a string because the tree dies with the local run. `errors` is overwritten on each call,
// so counts do not add up across calls.
std::string file_tree(const std::string& text, std::size_t* errors = nullptr) {
    parser_run run(text);
    auto* tree = run.parser.file_input();
    if (errors) *errors = run.parser.getNumberOfSyntaxErrors();
    return tree->toStringTree(&run.parser);
}

TEST(parser, statements) {
    std::size_t errors = 0;
    // With no line end after the statement, EOF is consumed inside simple_stmt and is not a direct
    // child of file_input.
    EXPECT_EQ(file_tree("x = 1", &errors),
              "(file_input (stmt (simple_stmt (small_stmt (testlist_star_expr (testlist (test (logical_test (comparison "
              "(expr (atom (name x)))))))) (assign_part = (testlist_star_expr (testlist (test (logical_test (comparison "
              "(expr (atom (number (integer 1))))))))))) <EOF>)))");
    EXPECT_EQ(errors, 0u);
    // Annotated assignment (version 3) and the Foralls line it carries.
    file_tree("x: int = 3", &errors);
    EXPECT_EQ(errors, 0u);
    file_tree("Foralls: {i: range(0, 3)}", &errors);
    EXPECT_EQ(errors, 0u);
    file_tree("nonlocal a, b", &errors);
    EXPECT_EQ(errors, 0u);
    file_tree("try:\n    a\nexcept E as e:\n    b\n", &errors);
    EXPECT_EQ(errors, 0u);
    // Version 2 forms are syntax errors.
    for (const char* bad : {"print x", "exec code", "try:\n    a\nexcept E, e:\n    b\n"}) {
        file_tree(bad, &errors);
        EXPECT_GT(errors, 0u) << bad;
    }
    // The bare word still lexes as PRINT but is accepted as a statement; it is the operand in
    // `print x` that fails.
    file_tree("print", &errors);
    EXPECT_EQ(errors, 0u);
    // Blank lines add no LINE_BREAK of their own, so two line ends leave a single one, which
    // file_input takes without making a statement.
    parser_run blank("\n\n");
    auto* only_breaks = blank.parser.file_input();
    EXPECT_EQ(only_breaks->LINE_BREAK().size(), 1u);
    EXPECT_TRUE(only_breaks->stmt().empty());
    // The trailing semicolon is kept as a token but opens no third small_stmt.
    parser_run semi("a; b;");
    auto* simple = semi.parser.file_input()->stmt(0)->simple_stmt();
    EXPECT_EQ(simple->small_stmt().size(), 2u);
    EXPECT_EQ(simple->SEMI_COLON().size(), 2u);
    parser_run aug("x += 1");
    // The alternatives of small_stmt have their own context classes, so a cast is needed to reach
    // assign_part(). The printed tree above shows just the rule name.
    auto* expr_stmt = dynamic_cast<TParser2::Expr_stmtContext*>(aug.parser.file_input()->stmt(0)->simple_stmt()->small_stmt(0));
    ASSERT_NE(expr_stmt, nullptr);
    ASSERT_NE(expr_stmt->assign_part()->op, nullptr);
    EXPECT_EQ(expr_stmt->assign_part()->op->getType(), TParser2::ADD_ASSIGN);
    parser_run cond("if a:\n    b\n");
    auto* if_stmt = dynamic_cast<TParser2::If_stmtContext*>(cond.parser.file_input()->stmt(0)->compound_stmt());
    ASSERT_NE(if_stmt, nullptr);
    ASSERT_NE(if_stmt->condition, nullptr);
    EXPECT_EQ(if_stmt->condition->getText(), "a");
}

// The lexer yields EOF alone here. The result is a non-null tree even though an error is counted,
// so a caller has to look at the count and not at the pointer.
TEST(parser, empty_text_returns_an_empty_file_input) {
    parser_run run("");
    auto* tree = run.parser.file_input();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->stmt().empty());
    EXPECT_GT(run.parser.getNumberOfSyntaxErrors(), 0u);
}

// After `a`, the token `b` fits no alternative of testlist_comp. That rule fails, while atom()
// carries on and returns its own context. Function names are switched on because the log is
// searched for the name of the failing rule.
TEST(parser, no_viable_alternative_is_logged_and_returns_null) {
    zk::test::log_capture capture("parser_policy");
    capture.log().show_function_name(true);
    parser_run run("(a b)");
    auto* atom = run.parser.atom();
    ASSERT_NE(atom, nullptr);
    EXPECT_NE(atom->testlist_comp(), nullptr);  // the stopped context stays in the tree
    EXPECT_EQ(run.parser.policy_failures(), 1u);
    const std::string log = capture.take();
    EXPECT_NE(log.find("antlr_pp::TParser2::testlist_comp"), std::string::npos) << log;
    EXPECT_NE(log.find("NoViableAltException: "), std::string::npos) << log;
    // The runtime still reports the missing ')'.
    EXPECT_GT(run.parser.getNumberOfSyntaxErrors(), 0u);
}

// The operand after `+` is missing. This counts as a syntax error but leaves policy_failures() at
// 0 and logs no exception name, so the two counters must be read separately.
TEST(parser, mismatch_takes_the_runtime_path) {
    zk::test::log_capture capture("parser_mismatch");
    parser_run run("a +");
    run.parser.test();
    EXPECT_EQ(run.parser.policy_failures(), 0u);
    EXPECT_GT(run.parser.getNumberOfSyntaxErrors(), 0u);
    EXPECT_EQ(capture.take().find("NoViableAltException"), std::string::npos);
}

// Recognizers alive at the same time never share their tables and caches; a
// parser made after another was destroyed starts with a warm DFA cache, and
// the trees do not depend on which record parsed them.
std::size_t dfa_states(TParser2& parser) {
    // There is one DFA per decision, and its states are added as predictions are made, so a sum of
    // 0 means a cold cache.
    std::size_t n = 0;
    for (const auto& dfa : parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA) n += dfa.states.size();
    return n;
}

TEST(parser, records_are_exclusive_while_alive_and_reused_after_release) {
    const std::string text = "FormulaPB(Sum(x[r, c], c=range(5)), pb.BOTH, 1)\nForalls: {r: range(5)}";
    std::string tree;
    {
        // The inner block ends both runs before `again` is built; the tree is kept as a string so
        // that it outlives them.
        parser_run first(text);
        tree = first.parser.file_input()->toStringTree(&first.parser);
        EXPECT_GT(dfa_states(first.parser), 0u);
        // `first` is still alive, so `second` has to get other tables. The addresses are compared,
        // as the contents would be equal.
        parser_run second(text);
        EXPECT_NE(&second.lexer.getATN(), &first.lexer.getATN());
        EXPECT_NE(&second.parser.getATN(), &first.parser.getATN());
        EXPECT_NE(&second.parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA,
                  &first.parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA);
        EXPECT_EQ(second.parser.file_input()->toStringTree(&second.parser), tree);
    }
    parser_run again(text);
    // Read before `again` parses anything, so states found here can only come from an earlier run.
    EXPECT_GT(dfa_states(again.parser), 0u) << "a released record is taken with its cache";
    EXPECT_EQ(again.parser.file_input()->toStringTree(&again.parser), tree);
    EXPECT_EQ(again.parser.getNumberOfSyntaxErrors(), 0u);
}

}  // namespace
