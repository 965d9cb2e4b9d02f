// Syntax-tree building: the statement analysis, the classification and
// builders of the expression analyzer, the Foralls ranges, for clauses,
// keyword ranges and inequalities.
#include <gtest/gtest.h>

#include "encoder_test_util.h"
#include "tests/framework/log_capture.h"

using zk_test::describe;
using zk_test::describe_ranges;
using zk_test::parse_constraint;

namespace {

// Each test parses a text with parse_constraint, has describe() or describe_ranges() turn the
// result back into one line, and compares that line with an expected string. Two test bodies are
// driven by tables: analysis_case rows hold a single expression, and foralls_case rows hold a
// range line that is parsed beside the fixed constraint x[i]. The plain tests cover what such a
// string does not show: which statement survives, the nodes behind a list range, and the log.
// Tests that read the log create their log_capture before the first parse, so that its messages
// are caught.
struct analysis_case {
    const char* expression;
    const char* tree;  // describe() of the formulas expression; "absent" when no constraint statement
};

class analysis_table : public ::testing::TestWithParam<analysis_case> {};

// Runs once for each row of constructs, edge_cases and parentheses. Parsing has to report success
// even for the rows that expect "absent" or "null": an expression the analysis cannot use is not a
// parse failure at this level.
TEST_P(analysis_table, tree) {
    zk::test::log_capture capture("analysis");
    auto p = parse_constraint(GetParam().expression);
    ASSERT_TRUE(p.result.ok) << GetParam().expression;
    // "absent" and "null" are different outcomes. For "x[0] & x[1]" formulas stays null and
    // describe() is not called; for "5" a formulas statement exists, and "null" is what describe()
    // prints for its expression.
    const std::string got = p.m->formulas ? describe(p.expression()) : "absent";
    EXPECT_EQ(got, GetParam().tree) << GetParam().expression;
}

// The expected texts show what the analysis normalises. range(4) becomes range(0, 4), the call
// form x(i, 1) becomes x[i, 1], and constant arithmetic is folded, so 2 + 3 * 2 appears as 8 while
// i + 1 stays (plus i, 1). Equality in FormulaPB is spelled pb.BOTH; pb.EQ, a capital PB or a
// missing bound each give null for the whole expression.
INSTANTIATE_TEST_SUITE_P(
    constructs, analysis_table,
    ::testing::Values(
        analysis_case{"x[2, i + 1]", "x[2, (plus i, 1)]"},
        analysis_case{"~x[0]", "(neg x[0])"},
        analysis_case{"bx.and_s([x[0], x[1] & ~x[2]])", "bx.and_s([x[0], (and x[1], (neg x[2]))])"},
        analysis_case{"bx.or_s(x[0], bx.zero())", "bx.or_s(x[0], bx.ZERO())"},
        analysis_case{"bx.impl_s(x[0], x[1])", "bx.impl_s(x[0], x[1])"},
        analysis_case{"bx.ite_s(x[0], x[1], x[2])", "bx.ite_s(x[0], x[1], x[2])"},
        analysis_case{"bx.or_s(x[0], y, 1)", "bx.or_s(x[0], y, 1)"},
        analysis_case{"bx.or_s([x[i] for i in range(4)])", "bx.or_s(<ranged>(x[i]; i=range(0, 4)))"},
        analysis_case{"AndIt(x[i, j], i=range(0, 3), j=range(2))",
                      "AndIt<and_it>(x[i, j]; i=range(0, 3) j=range(0, 2))"},
        analysis_case{"Sum(x[i], i=range(1, 5))", "Sum<sum>(x[i]; i=range(1, 5))"},
        analysis_case{"x(i, 1)", "x[i, 1]"},
        analysis_case{"bx.and_s(x[0] + x[1] == 1)", "bx.and_s((equal (plus x[0], x[1]) 1))"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.LEQ, 2)", "(leq Sum<sum>(x[i]; i=range(0, 4)) 2)"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.GEQ, 2)", "(geq Sum<sum>(x[i]; i=range(0, 4)) 2)"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.BOTH, 2)", "(equal Sum<sum>(x[i]; i=range(0, 4)) 2)"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.EQ, 2)", "null"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), PB.LEQ, 2)", "null"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.LEQ)", "null"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.LEQ, 2).w",
                      "(leq Sum<sum>(x[i]; i=range(0, 4)) 2).w<op_no_set>()"},
        analysis_case{"FormulaPB(Sum(x[i], i=range(4)), pb.LEQ, 2 + 3 * 2)", "(leq Sum<sum>(x[i]; i=range(0, 4)) 8)"}));

// The rows differ in how much is lost. Sometimes only one part goes: the list [x[0], y, 1] keeps
// x[0] alone, although y and 1 survive as direct arguments of bx.or_s, and x[0] ^ x[1] vanishes
// while its neighbour x[2] stays. In other rows the whole tree goes, as with an if in a
// comprehension or a chained comparison. A bare range without a call gives null in a
// comprehension, but an empty range() as a keyword argument of AndIt.
INSTANTIATE_TEST_SUITE_P(
    edge_cases, analysis_table,
    ::testing::Values(
        // Top-level operations and comparisons have no left atom: ignored.
        analysis_case{"x[0] & x[1]", "absent"}, analysis_case{"x[0] == 1", "absent"},
        analysis_case{"bx.and_s(x[0] & x[1])", "bx.and_s((and x[0], x[1]))"},
        analysis_case{"'text'", "absent"}, analysis_case{"None", "absent"}, analysis_case{"5", "null"},
        analysis_case{"bx.AND_S(x[0])", "bx.and_s(x[0])"}, analysis_case{"bx.nand_s(x[0])", "bx.none(x[0])"},
        analysis_case{"bx.and_s([x[0], y, 1])", "bx.and_s([x[0]])"},
        analysis_case{"bx.and_s(x[0] & y)", "bx.and_s((and x[0], y))"}, analysis_case{"bx.one()", "bx.ONE()"},
        analysis_case{"bx.and_s([])", "null"},
        analysis_case{"bx.or_s([x[i] for i in range(2) for j in range(3)])",
                      "bx.or_s(<ranged>(x[i]; i=range(0, 2) j=range(0, 3)))"},
        analysis_case{"bx.or_s([x[i] for i in range(2) if i])", "null"},
        analysis_case{"bx.or_s([x[i] for i in range(1, 3)])", "bx.or_s(<ranged>(x[i]; i=range(1, 3)))"},
        analysis_case{"bx.or_s([x[i] for i in [0, 2, 5]])", "bx.or_s(<ranged>(x[i]; i=[0, 2, 5]))"},
        analysis_case{"bx.or_s([x[i] for i in n])", "bx.or_s(<ranged>(x[i]; i=range(n, null)))"},
        analysis_case{"bx.or_s([x[i] for i in range])", "null"},
        analysis_case{"AndIt(x[i], i=range(2, 4))", "AndIt<and_it>(x[i]; i=range(2, 4))"},
        analysis_case{"AndIt(x[i], i=[1, 2])", "AndIt<and_it>(x[i])"},
        analysis_case{"AndIt(x[i], i=range)", "AndIt<and_it>(x[i]; i=range())"},
        analysis_case{"andit(x[i], i=range(3))", "andit<op_no_set>(x[i]; i=range(0, 3))"},
        analysis_case{"AndIt(x[i], i=range(3)).Sum", "AndIt<and_it>(x[i]; i=range(0, 3)).Sum<sum>()"},
        // A second subscript or a slice names no single element: read as x[1]
        // they would lose the rest, so they give nothing.
        analysis_case{"w(i, 2)", "w<op_no_set>(i, 2)"}, analysis_case{"x[1][2]", "null"},
        analysis_case{"x[1:3]", "null"}, analysis_case{"x[1, 2:]", "null"}, analysis_case{"x[...]", "null"},
        analysis_case{"bx.and_s(x[0] + x[1] <= 1)", "null"},
        analysis_case{"bx.and_s(x[0] < x[1] < 2)", "null"},
        analysis_case{"bx.and_s(x[0] ^ x[1], x[2])", "bx.and_s(x[2])"},
        analysis_case{"bx.and_s((x[0] | x[1]) & x[2])", "bx.and_s((and (or x[0], x[1]), x[2]))"},
        analysis_case{"bx.and_s(x[0] > 1 + 1)", "bx.and_s((great x[0] 2))"}));

// Parentheses group and add nothing, also around a whole argument, list item
// or statement: each text gives the tree of the same text without them.
INSTANTIATE_TEST_SUITE_P(
    parentheses, analysis_table,
    ::testing::Values(
        analysis_case{"(x[0])", "x[0]"}, analysis_case{"((~x[0]))", "(neg x[0])"},
        analysis_case{"(bx.or_s(x[0], x[1]))", "bx.or_s(x[0], x[1])"},
        analysis_case{"bx.and_s((x[0] & x[1]))", "bx.and_s((and x[0], x[1]))"},
        analysis_case{"bx.or_s((x[0]), ((x[1])))", "bx.or_s(x[0], x[1])"},
        analysis_case{"bx.or_s((y), (1))", "bx.or_s(y, 1)"},
        analysis_case{"bx.and_s([(x[0] | x[1]), x[2]])", "bx.and_s([(or x[0], x[1]), x[2]])"},
        analysis_case{"bx.and_s(([x[0], x[1]]))", "bx.and_s([x[0], x[1]])"},
        analysis_case{"bx.and_s((x[0] + x[1] == 1))", "bx.and_s((equal (plus x[0], x[1]) 1))"},
        analysis_case{"FormulaPB((Sum(x[i], i=range(4))), pb.LEQ, (2))", "(leq Sum<sum>(x[i]; i=range(0, 4)) 2)"},
        analysis_case{"Sum((x[0]), x[1])", "Sum<sum>(x[0], x[1])"},
        // As without the parentheses: a top-level operation is ignored, a tuple is no group.
        analysis_case{"(x[0] & x[1])", "absent"}, analysis_case{"bx.or_s((x[0], x[1]))", "null"}));

// The first word of a line decides its kind, and the spelling is exact: Foralls opens the ranges
// statement, while foralls is read as one more constraint.
TEST(analysis, statements_and_foralls) {
    auto p = parse_constraint("bx.and_s([x[0], x[1]])", "Foralls: {}");
    ASSERT_TRUE(p.result.ok);
    EXPECT_EQ(describe(p.expression()), "bx.and_s([x[0], x[1]])");
    // An empty dictionary still gives a foralls object, only without ranges. A null test on
    // foralls therefore tells whether the line was recognised, not whether there is something to
    // iterate over.
    ASSERT_NE(p.m->foralls, nullptr);
    EXPECT_TRUE(p.m->foralls->foralls.empty());
    EXPECT_EQ(p.m->foralls->expression, nullptr);
    EXPECT_TRUE(p.m->formulas->foralls.empty());

    // With "=" the line is the Foralls statement but has no ranges.
    p = parse_constraint("x[0]", "Foralls = {i: range(3)}");
    ASSERT_NE(p.m->foralls, nullptr);
    EXPECT_TRUE(p.m->foralls->foralls.empty());
    // Lower case: a constraint statement whose tree is empty replaces the first.
    p = parse_constraint("x[0]", "foralls: {i: range(3)}");
    EXPECT_EQ(p.m->foralls, nullptr);
    ASSERT_NE(p.m->formulas, nullptr);
    EXPECT_EQ(p.expression(), nullptr);
    // Two constraint lines: the last counts; nested statements count too.
    p = parse_constraint("x[0]\nx[1]");
    EXPECT_EQ(describe(p.expression()), "x[1]");
    p = parse_constraint("if a:\n    x[3]\n");
    // The tree is that of the nested statement alone; the condition a is not part of it.
    EXPECT_EQ(describe(p.expression()), "x[3]");
}

// Only the last constraint statement of a text counts: a line break lets a
// later statement replace an earlier one, and the warning names the one lost;
// statements separated by ';' would lose all but the first, so the text is
// refused with the reason.
TEST(analysis, several_statements_are_named_or_refused) {
    zk::test::log_capture capture("analysis_statements");
    auto p = parse_constraint("x[0]\n~x[1]", "Foralls: {}");
    ASSERT_TRUE(p.result.ok);
    EXPECT_EQ(describe(p.expression()), "(neg x[1])");
    std::string log = capture.take();
    EXPECT_NE(log.find("{WARNG} |[encd] Constraint statement <x[0]> is dropped: the later statement <~x[1]> "
                       "replaces it"),
              std::string::npos)
        << log;
    // Replacement works per kind of statement. Here two Foralls lines compete, and the later one
    // supplies the only range, j=[1], while i is gone with the first.
    p = parse_constraint("x[0]", "Foralls: {i: range(2)}\nForalls: {j: [1]}");
    ASSERT_TRUE(p.result.ok);
    EXPECT_EQ(describe_ranges(p.m->foralls), "j=[1]");
    // This take() has to come before the next parse. The check after it expects no "is dropped" in
    // the log, which holds only because the earlier warnings have already been taken out.
    log = capture.take();
    EXPECT_NE(log.find("Foralls statement <Foralls: {i: range(2)}> is dropped"), std::string::npos) << log;
    p = parse_constraint("x[0]", "Foralls: {}");  // one statement of each kind: no warning
    EXPECT_EQ(capture.take().find("is dropped"), std::string::npos);

    // The refusal does not depend on what the statements are or where they stand: two constraints,
    // a pair with a further ';' at its end, a Foralls with a constraint, and a pair nested under
    // an if are all refused.
    for (const char* text : {"x[0]; ~x[0]", "x[0] ;bx.or_s(x[1], x[2]);", "Foralls: {}; x[0]", "if a:\n    x[0]; x[1]\n"}) {
        p = parse_constraint(text, "Foralls: {}");
        EXPECT_FALSE(p.result.ok) << text;
        // A refused text leaves no partial result: formulas is null, although x[0] on its own
        // would have given a tree.
        EXPECT_TRUE(p.m->formulas == nullptr) << text;
        log = capture.take();
        EXPECT_NE(log.find("statements separated by ';'"), std::string::npos) << text << log;
    }
    p = parse_constraint("x[0]; ~x[0]");
    // The message quotes each statement without the blank that follows the ';', and counts both of
    // them.
    EXPECT_NE(capture.take().find("2 statements separated by ';' (<x[0]>, <~x[0]>)"), std::string::npos);
    p = parse_constraint("x[0];", "Foralls: {}");  // a closing ';' ends the one statement
    EXPECT_TRUE(p.result.ok);
    EXPECT_EQ(describe(p.expression()), "x[0]");
}

// ranges lists the entries in the order written, joined by "; ". An entry whose range cannot be
// read prints as range(), and a line without entries gives an empty string.
struct foralls_case {
    const char* line;
    const char* ranges;
};

class foralls_table : public ::testing::TestWithParam<foralls_case> {};

// The constraint x[i] is the same for each row and its tree is not looked at, so the result
// depends on the Foralls line. Parsing succeeds even where a range is unreadable, as in {i: 5}.
TEST_P(foralls_table, ranges) {
    auto p = parse_constraint("x[i]", GetParam().line);
    ASSERT_TRUE(p.result.ok) << GetParam().line;
    EXPECT_EQ(describe_ranges(p.m->foralls), GetParam().ranges) << GetParam().line;
}

// An entry can end in three ways. It is read, with constants folded: 2 * 3 + 1 gives range(0, 7).
// It keeps its key but gets an empty range, as with a step argument, a plain number or a division
// by zero. Or it is dropped, as with the key i + 1, which leaves only k. The called name makes no
// difference in f(1, 4), which gives range(1, 4).
INSTANTIATE_TEST_SUITE_P(
    table, foralls_table,
    ::testing::Values(foralls_case{"Foralls: {i: range(0, 3), j: [1, 2, 4]}", "i=range(0, 3); j=[1, 2, 4]"},
                      foralls_case{"Foralls: {i: range(5)}", "i=range(0, 5)"},
                      foralls_case{"Foralls: {i: range(0, 10, 2)}", "i=range()"},
                      foralls_case{"Foralls: {i: 5}", "i=range()"},
                      foralls_case{"Foralls: {'i': range(3)}", "'i'=range(0, 3)"},
                      foralls_case{"Foralls: {i: f(1, 4)}", "i=range(1, 4)"},
                      foralls_case{"Foralls: {i: range(n - 1)}", "i=range(0, (minus n, 1))"},
                      foralls_case{"Foralls: {i: range(2 * 3 + 1), j: range(1, 4 / 0)}", "i=range(0, 7); j=range()"},
                      foralls_case{"Foralls: {i + 1: range(3), k: range(2)}", "k=range(0, 2)"},
                      foralls_case{"Foralls: {}", ""}));

TEST(analysis, foralls_list_elements_are_expressions) {
    auto p = parse_constraint("x[i]", "Foralls: {j: [1, 2, 4]}");
    ASSERT_NE(p.m->foralls, nullptr);
    // This must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(p.m->foralls->foralls.size(), 1u);
    const auto& j = p.m->foralls->foralls[0];
    EXPECT_EQ(j->range_kind, zk::enc::range_list);
    ASSERT_EQ(j->elements.size(), 3u);
    // List items are kept as expression nodes, not as integers. The numbers appear only when
    // fill_range_data evaluates the nodes, in the order of the list.
    for (const auto& e : j->elements) EXPECT_NE(e->as_math_expr(), nullptr);
    zk::enc::range_data data;
    ASSERT_TRUE(j->fill_range_data(data));
    EXPECT_EQ(data.values, (std::vector<int>{1, 2, 4}));
}

TEST(analysis, errors_are_logged_and_dropped_parts_counted) {
    zk::test::log_capture capture("analysis_errors");
    auto p = parse_constraint("bx.nand_s(x[0])");
    auto r = parse_constraint("bx.or_s([x[i] for i in range(2) if i])");
    auto s = parse_constraint("bx.and_s(x[0] | x[1] ^ x[2])");
    // In Python ^ binds tighter than |, so the argument reads x[0] | (x[1] ^ x[2]). The right
    // operand is left out as a whole, and the or node stays with the single operand x[0].
    EXPECT_EQ(describe(s.expression()), "bx.and_s((or x[0]))");
    // One part is counted for the whole of x[1] ^ x[2], not one for each of its atoms.
    EXPECT_EQ(s.m->dropped_parts, 1u);
    // An unknown bx function is logged but not counted as a dropped part, because its call stays
    // in the tree as bx.none with the argument kept.
    EXPECT_EQ(p.m->dropped_parts, 0u);
    const std::string log = capture.take();
    EXPECT_NE(log.find("Unknown bx_expression!   nand_s"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown situation!"), std::string::npos) << log;
    EXPECT_NE(log.find("part of the constraint not understood, left out: x[1]^x[2]"), std::string::npos) << log;
}

}  // namespace
