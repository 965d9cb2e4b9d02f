// Text and Graphviz output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "bxpr_test_util.h"

using namespace bxpr;
using namespace bxpr_test;

namespace {

// Checks the two text forms of an expression: the prefix notation of to_repr and to_string, and
// the Graphviz graph that to_dot writes. Small hand-built expressions are compared with exact
// strings, while random ones go to the dot program, whose exit status decides. to_string appends
// to the caller's string, and the graph tests clear theirs before each reuse.
TEST(Text, AtomsOperatorsAndAppending) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b"), c = ctx.get_var("c");
    const std::vector<std::pair<expr_t, const char*>> cases = {
        {zero(), "0"},
        {one(), "1"},
        {logical(), "X"},
        {illogical(), "?"},
        {a, "a"},
        {~b, "~b"},
        {a | ~b, "Or(a, ~b)"},
        {(a | b) & ~c, "And(Or(a, b), ~c)"},
        {std::make_shared<const Xor>(false, exprs_t{a}), "Xor(a)"},
        {nite(a, b, c), "NotIfThenElse(a, b, c)"},
        {nimpl(a, b), "NotImplies(a, b)"},
        {neq2({a, b}), "Unequal(a, b)"},
        {xnor2({a, b}), "Xnor(a, b)"},
    };
    for (const auto& [e, text] : cases) EXPECT_EQ(e->to_repr(), text);
    std::string s = "pre ";
    EXPECT_TRUE((a & b)->to_string(s));
    EXPECT_EQ(s, "pre And(a, b)");
}

TEST(Dot, ExactGraphs) {
    Context ctx;
    expr_t a = ctx.get_var("a"), b = ctx.get_var("b");
    std::string g;
    EXPECT_TRUE(a->to_dot(g));
    EXPECT_EQ(g, "graph { rankdir=BT; \"na\" [label=\"a\",shape=box]; }");
    g.clear();
    (a | ~b)->to_dot(g);
    // A node's identifier is "n" plus its text. Operands are declared before their operator, then
    // comes one edge per operand, pointing up to the operator.
    EXPECT_EQ(g,
              "graph { rankdir=BT; \"na\" [label=\"a\",shape=box]; \"n~b\" [label=\"~b\",shape=box];"
              " \"nOr(a, ~b)\" [label=\"or\",shape=circle]; \"na\" -- \"nOr(a, ~b)\"; \"n~b\" -- \"nOr(a, ~b)\"; }");
    g.clear();
    (a | a)->to_dot(g);
    // The shared operand is declared once but still gets an edge for each use.
    EXPECT_EQ(g,
              "graph { rankdir=BT; \"na\" [label=\"a\",shape=box]; \"nOr(a, a)\" [label=\"or\",shape=circle];"
              " \"na\" -- \"nOr(a, a)\"; \"na\" -- \"nOr(a, a)\"; }");
    g.clear();
    nite(a, zero(), logical())->to_dot(g);
    EXPECT_NE(g.find("[label=\"~ite\",shape=circle]"), std::string::npos);
    EXPECT_NE(g.find("\"n0\" [label=\"0\",shape=box]"), std::string::npos);
    EXPECT_NE(g.find("\"nX\" [label=\"X\",shape=box]"), std::string::npos);
    // Two distinct but equal sub-expressions: two node statements, one identifier.
    g.clear();
    ((a | b) & (a | b))->to_dot(g);
    std::size_t count = 0;
    // The " [label" suffix keeps edge statements out of the count, and p + 1 moves past the last
    // hit.
    for (std::size_t p = g.find("\"nOr(a, b)\" [label"); p != std::string::npos; p = g.find("\"nOr(a, b)\" [label", p + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST(Dot, AcceptedByGraphviz) {
    if (access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "graphviz not installed";
    Fixture fx(5);
    Gen gen(fx.vars, 77);
    for (int round = 0; round < 12; ++round) {
        expr_t e = gen.expr(4);
        std::string g;
        e->to_dot(g);
        // mkstemp overwrites the X characters in place, so this has to be a writable array, fresh
        // in each round.
        char name[] = "/tmp/bxpr_dot_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        { std::ofstream(name) << g << "\n"; }
        // The canon format makes dot parse and reprint the graph without computing a layout.
        const std::string cmd = std::string("/usr/bin/dot -Tcanon ") + name + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        std::remove(name);
        EXPECT_EQ(rc, 0) << g;
    }
}

}  // namespace
