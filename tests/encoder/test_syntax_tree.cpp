// Syntax-tree nodes (labels, casts, JSON forms, range texts) and the
// arithmetic arguments with their evaluation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "encoder/ast/math_arg.h"
#include "encoder_test_util.h"
#include "tests/framework/log_capture.h"

using namespace zk::enc;
using nlohmann::ordered_json;

namespace {

// The box is local, so its tree is copied out before it dies. A node that writes nothing leaves no
// root, and the caller then gets a JSON null instead of a null dereference.
ordered_json full(const base_expression& e) {
    zk::json_box box;
    e.fill_json(box);
    return box.root() ? *box.root() : ordered_json();
}

// Same as full(), but through the short form, so a test can check on one node which fields the
// short form leaves out.
ordered_json brief(const base_expression& e) {
    zk::json_box box;
    e.fill_json_short(box);
    return box.root() ? *box.root() : ordered_json();
}

std::shared_ptr<var_stmt> int_stmt(int v) {
    auto s = std::make_shared<var_stmt>();
    s->value = v;
    return s;
}

TEST(syntax_tree, extract_array_and_var_stmt_forms) {
    auto array = std::make_shared<extract_array>();
    // With no expression added, base is written as null. The first added expression turns it into
    // an object, and further ones go into the same "expressions" list, so two elements still give
    // one key.
    EXPECT_EQ(full(*array), ordered_json::parse(R"({"base": null, "type": "extract"})"));
    array->add_expression(std::make_shared<elem_array_expr>());
    array->add_expression(std::make_shared<elem_array_expr>());
    const auto f = full(*array);
    ASSERT_TRUE(f["base"].is_object());
    EXPECT_EQ(f["base"].size(), 1u);
    EXPECT_EQ(f["base"]["expressions"].size(), 2u);

    auto w = std::make_shared<var_stmt>();
    w->name = "w";
    w->value = std::vector<std::vector<int>>{{1, 2}, {3}};
    // Each int of a nested list is wrapped in an object with an empty key, and the rows may differ
    // in length. A plain int, as set next, is written bare.
    EXPECT_EQ(full(*w), ordered_json::parse(R"({"name": "w", "value": [[{"": 1}, {"": 2}], [{"": 3}]]})"));
    w->value = 5;
    EXPECT_EQ(full(*w), ordered_json::parse(R"({"name": "w", "value": 5})"));
    EXPECT_EQ(brief(*w), ordered_json::parse(R"({"value": 5})"));
}

TEST(syntax_tree, ranges_and_their_texts) {
    mission m;
    auto i = std::make_shared<range>(range_interval);
    i->name = "i";
    // Two slots with a null second one mean a range over a single variable. It prints as
    // array_values instead of begin and end, and gives no range data, because there are no numbers
    // to put in it.
    i->elements = {std::make_shared<math_var>(&m, "n"), nullptr};
    EXPECT_EQ(full(*i), ordered_json::parse(R"({"type": "for", "name": "i", "array_values": {"variable": "n"}})"));
    range_data data;
    EXPECT_FALSE(i->fill_range_data(data));

    // Both slots are now numbers, so begin and end appear. The end is printed as given: 0 and 9
    // give "range(0, 9)".
    i->elements = {std::make_shared<math_number>(&m, 0), std::make_shared<math_number>(&m, 9)};
    const auto f = full(*i);
    EXPECT_TRUE(f.contains("begin") && f.contains("end"));
    ASSERT_TRUE(i->fill_range_data(data));
    std::string text;
    data.append_text(text);
    EXPECT_EQ(text, "i=range(0, 9)");

    // A missing second slot is not the same as a null one: with a single element even array_values
    // is left out.
    i->elements.resize(1);
    EXPECT_EQ(full(*i).size(), 2u);  // only "type" and "name"
    i->elements.clear();
    EXPECT_FALSE(i->fill_range_data(data));

    auto k = std::make_shared<range>(range_list);
    k->name = "k";
    for (int v : {1, 4, 7}) k->elements.push_back(std::make_shared<math_number>(&m, v));
    // data was filled from the interval i before. The expected text holds nothing of i, so reusing
    // the object must not mix two ranges.
    ASSERT_TRUE(k->fill_range_data(data));
    // append_text adds to the string, so the text of the earlier range has to be cleared first.
    text.clear();
    data.append_text(text);
    EXPECT_EQ(text, "k=range[1, 4, 7]");
    EXPECT_EQ(full(*k)["arr_range_el"].size(), 3u);

    // The short form of a range appends to the box; into an object it is a type error.
    zk::json_box box;
    k->fill_json_short(box);
    k->fill_json_short(box);
    EXPECT_EQ(box.root()->size(), 2u);
    zk::json_box object;
    object.set_int("a", 1);
    EXPECT_THROW(k->fill_json_short(object), std::exception);
}

TEST(syntax_tree, element_text_labels_and_casts) {
    auto x = std::make_shared<elem_array_expr>();
    x->name_arr = "x";
    x->add_expression(int_stmt(3));
    // An index without a value and an index that is not a var_stmt both print as nothing, but
    // their commas stay. The indices 3, no_value and a logic_expr therefore give "x[3,,]", and the
    // number of positions can still be read.
    x->add_expression(int_stmt(no_value));
    x->add_expression(std::make_shared<logic_expr>());
    EXPECT_EQ(brief(*x), ordered_json::parse(R"({"elem_array": "x[3,,]"})"));

    operation_expr op;
    EXPECT_EQ(brief(op), ordered_json::parse(R"({"": null})"));

    logic_expr bad;
    // Values outside the enumeration must still give a printable label. Here and for inequality
    // the label carries the number, while bformula_type_text falls back to a plain "none" for 30.
    bad.operation = static_cast<logic_operation>(9);
    EXPECT_STREQ(bad.get_name(), "unknow[9]");
    inequality ineq;
    ineq.type_ineq = static_cast<ineq_type>(7);
    EXPECT_STREQ(ineq.get_name(), "enquality_unknown[7]");
    // The same object is reused to show that the label follows the current field and not an
    // earlier lookup.
    ineq.type_ineq = ineq_type::leq;
    EXPECT_STREQ(ineq.get_name(), "enquality_leq");
    base_expression odd(static_cast<bformula_type>(30));
    EXPECT_STREQ(bformula_type_text(odd.type), "none");
    EXPECT_STREQ(bformula_type_text(bformula_type::parent_expr), "parent_expr");

    // The as_ functions give null when the node is of another kind, so callers can test the result
    // instead of the type field.
    expr_ptr r = std::make_shared<range>(range_list);
    EXPECT_NE(r->as_range(), nullptr);
    EXPECT_EQ(r->as_var_stmt(), nullptr);
    expr_ptr l = std::make_shared<logic_expr>();
    EXPECT_EQ(l->as_range(), nullptr);
    EXPECT_NE(l->as_logic_expr(), nullptr);
    // get_range returns a shared pointer, so both outcomes are checked for ownership: a failed
    // cast must leave the count as it was, and a successful one must hold its share only while the
    // result lives.
    const long before = l.use_count();
    EXPECT_EQ(get_range(l), nullptr);
    EXPECT_EQ(l.use_count(), before);
    EXPECT_EQ(get_range(r).get(), r.get());
    EXPECT_EQ(r.use_count(), 1);  // the temporary released its share

    mission m;
    math_number seven(&m, 7);
    EXPECT_EQ(full(seven), ordered_json::parse(R"({"const_value": 7, "base_math_arg": {"base_math_arg": "mathem_number"}})"));
    auto plus = std::make_shared<math_expr>(&m);
    plus->operation = math_operation::plus;
    plus->add_expression(std::make_shared<math_number>(&m, 1));
    plus->add_expression(std::make_shared<math_number>(&m, 2));
    // The key comes from the operation and the operands keep their order, which matters for
    // operations such as minus.
    EXPECT_EQ(brief(*plus), ordered_json::parse(R"({"math_plus": [{"math_number": 1}, {"math_number": 2}]})"));
}

// --- evaluation ---------------------------------------------------------------

struct evaluation {
    const char* text;
    const char* result;  // a number, "self", "var" or "empty"
};

// Parses the text, calculates it and sorts the outcome into a word or a number. The lexer, token
// stream and parser stay alive until the end because the parse tree refers to them. The null test
// must come first, and the identity test must precede the casts: "self" means that calculate()
// handed back the node unchanged, not a reduced value.
std::string evaluate(const std::string& text) {
    antlr4::ANTLRInputStream input(text);
    antlr_pp::TLexer2 lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    antlr_pp::TParser2 parser(&tokens);
    auto* e = parser.expr();
    mission m;
    auto node = std::make_shared<math_expr>(&m);
    node->parse(e);
    auto r = node->calculate();
    if (!r) return "empty";
    if (r.get() == node.get()) return "self";
    if (r->as_math_var()) return "var";
    if (auto* n = r->as_math_number()) return std::to_string(n->value);
    return "other";
}

class evaluation_table : public ::testing::TestWithParam<evaluation> {};

TEST_P(evaluation_table, calculate) {
    zk::test::log_capture capture("math_eval");
    EXPECT_EQ(evaluate(GetParam().text), GetParam().result) << GetParam().text;
}

// Subtraction groups to the left, so 10 - 3 - 2 is 7 - 2 = 5, and division truncates toward zero,
// so -7 / 2 is -3. Watch the two failure results: 65536 * 65536 is 4294967296, too large for an
// int, and gives "empty", while a literal that does not fit, such as 99999999999, is never turned
// into a number and leaves the node as "self".
INSTANTIATE_TEST_SUITE_P(
    table, evaluation_table,
    ::testing::Values(evaluation{"2 + 3 * 4", "14"}, evaluation{"(2 + 3) * 4", "20"}, evaluation{"10 - 3 - 2", "5"},
                      evaluation{"7 / 2", "3"}, evaluation{"(0 - 7) / 2", "-3"}, evaluation{"3 * 4 * 2", "24"},
                      evaluation{"i + 1", "self"}, evaluation{"i", "var"}, evaluation{"0x10", "self"},
                      evaluation{"2 ** 3", "empty"}, evaluation{"7 % 2", "empty"}, evaluation{"1 << 2", "empty"},
                      evaluation{"-i", "self"}, evaluation{"-5", "-5"}, evaluation{"- 5", "-5"},
                      evaluation{"-(2 + 3)", "-5"}, evaluation{"+7", "7"}, evaluation{"2 - -3", "5"},
                      evaluation{"-2147483648", "-2147483648"}, evaluation{"-2147483649", "self"},
                      evaluation{"2147483646 + 1", "2147483647"},
                      // Faults: a logged error and no value, never a wrapped or undefined result.
                      evaluation{"2147483647 + 1", "empty"}, evaluation{"65536 * 65536", "empty"},
                      evaluation{"0 - 2147483647 - 2", "empty"}, evaluation{"5 / 0", "empty"},
                      evaluation{"5 / (3 - 3)", "empty"}, evaluation{"(0 - 2147483647 - 1) / (0 - 1)", "empty"},
                      evaluation{"99999999999", "self"}));

// The third text returns "self" like any unresolved expression, so the log line is the only sign
// that its literal was out of range.
TEST(evaluation, faults_are_logged) {
    zk::test::log_capture capture("math_faults");
    EXPECT_EQ(evaluate("5 / 0"), "empty");
    EXPECT_EQ(evaluate("2147483647 + 1"), "empty");
    EXPECT_EQ(evaluate("4294967296"), "self");
    const std::string log = capture.take();
    EXPECT_NE(log.find("Division by zero"), std::string::npos) << log;
    EXPECT_NE(log.find("Integer overflow in a sum"), std::string::npos) << log;
    EXPECT_NE(log.find("Integer literal out of range: 4294967296"), std::string::npos) << log;
}

}  // namespace
