// The text front end: refused inputs with their logged positions, the
// prediction-failure policy, and parsing on several threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "encoder_test_util.h"
#include "tests/framework/log_capture.h"

using zk_test::describe;
using zk_test::describe_ranges;
using zk_test::parse_constraint;

namespace {

// One refused text and a fragment of the log it must produce. The fragment is searched for, so
// other log lines around it do not matter.
struct refused_case {
    std::string text;
    const char* message;  // expected in the log, with its position
};

TEST(text_parser, bad_input_is_refused_with_its_position) {
    // Lines count from 1 and columns from 0, and a tab is one column: in "bx.and_s(x[0] $ x[1])"
    // the '$' follows 14 characters and is reported at 1:14. The length row holds 1048577 letters
    // but reports 1048578 bytes, so the count includes one byte more than the text passed in.
    const refused_case cases[] = {
        {"bx.and_s(x[0], x[1]", "line 2:0 "},                       // unterminated bracket
        {"if a:\n\tx[0]\n        x[1]\n", "line 3:8 inconsistent use of tabs and spaces in indentation"},
        {"if a:\n        x[0]\n\tx[1]\n", "line 3:1 inconsistent use of tabs and spaces in indentation"},
        {"bx.and_s(x[0] $ x[1])", "line 1:14 token recognition error at: '$'"},
        {"", "line 1:0 constraint text is empty"},
        {" \n\t\n", "line 1:0 constraint text is empty"},
        {std::string(zk::enc::max_text_bytes + 1, 'a'), "line 1:0 constraint text too long (1048578 bytes, at most 1048576)"},
        {"x[0]\nbx.and_s(\xff)", "line 2:9 constraint text is not valid UTF-8"},
        {"x[0] # \xc3\x28", "line 1:7 constraint text is not valid UTF-8"},
        {"x[\xed\xa0\x80]", "line 1:2 constraint text is not valid UTF-8"},   // encoded surrogate
        {"x[\xc0\xaf]", "line 1:2 constraint text is not valid UTF-8"},       // overlong
        {"print x[0]", "line 1:0 no viable alternative at input 'print'"},    // a version-2 statement
        {std::string(150, '(') + "x" + std::string(150, ')'), "more than 100 open brackets"},
        {"bx.and_s(" + std::string(200, '~') + "x[0])", "more than 100 prefix operators"},
        {"bx.and_s(x[0]" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += " & x[0]"; return s; }() + ")",
         "parse tree deeper than 2000"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps a message logged for an earlier row from satisfying a
        // later one.
        zk::test::log_capture capture("text_refused");
        auto p = parse_constraint(c.text);
        EXPECT_FALSE(p.result.ok) << c.text.substr(0, 60);
        // Refusal is all or nothing: no partly built formulas may be left in the mission.
        EXPECT_EQ(p.m->formulas, nullptr) << c.text.substr(0, 60);
        const std::string log = capture.take();
        // Text and log are cut in the failure output because one row is over a megabyte long.
        EXPECT_NE(log.find(c.message), std::string::npos) << c.text.substr(0, 60) << "\n" << log.substr(0, 2000);
    }
}

TEST(text_parser, accepted_texts_keep_working) {
    // Tabs alone, and a long flat sum, are fine; so is non-ASCII text in a comment.
    for (const std::string& text : {std::string("if a:\n\tx[0]\n\tx[1]\n"), std::string("x[0] # \xc3\xa9t\xc3\xa9"),
                                   std::string("Sum(x[i], i=range(0, 100000))")}) {
        auto p = parse_constraint(text);
        EXPECT_TRUE(p.result.ok) << text;
        // The error count is checked besides ok, so a text that parsed only after error recovery
        // would not pass as accepted.
        EXPECT_EQ(p.result.syntax_errors, 0u);
    }
}

TEST(text_parser, prediction_failure_gives_no_tree) {
    zk::test::log_capture capture("text_policy");
    // The annotated assignment reaches testlist_comp without a prediction
    // over the whole text, so the rule's own no-viable-alternative point logs.
    auto p = parse_constraint("x[0]", "Foralls: (a b)");
    // The expression "x[0]" is fine by itself. The fault is in the Foralls text, and it must
    // refuse the whole constraint, so formulas stays null too.
    EXPECT_FALSE(p.result.ok);
    EXPECT_EQ(p.m->formulas, nullptr);
    const std::string log = capture.take();
    EXPECT_NE(log.find("NoViableAltException"), std::string::npos) << log;
    EXPECT_NE(log.find("constraint text refused"), std::string::npos) << log;
}

// Each text is first parsed on one thread to get a reference, then 8 threads parse 25 times each
// and compare. State shared between parsers would show up as a different description or a failed
// parse.
TEST(text_parser, eight_threads_parse_at_once) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"bx.and_s([x[0], x[1] & ~x[2]])", "Foralls: {i: range(0, 3), j: [1, 2, 4]}"},
        {"FormulaPB(Sum(x[i, j], i=range(4)), pb.LEQ, 2)", "Foralls: {j: range(5)}"},
        {"bx.or_s([x[i] for i in range(1, 3) for j in [0, 2]])", ""},
        {"AndIt(x(i, j + 1), i=range(0, 3), j=range(2)).Sum", "Foralls: {k: range(2 * 3)}"},
    };
    std::vector<std::string> expected;
    for (const auto& [e, f] : texts) {
        auto p = parse_constraint(e, f);
        // Stops the test here, because expected must have one entry for every text; the threads
        // index it by the same k.
        ASSERT_TRUE(p.result.ok) << e;
        expected.push_back(describe(p.expression()) + " | " + describe_ranges(p.m->foralls));
    }
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads are starting. The rest
        // is captured by reference, which holds only because all threads are joined before those
        // locals go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Shifts the choice by thread number, so neighbouring threads work on different
                // texts: thread 5 in round 2 takes 7 % 4 = 3, thread 6 takes 0.
                const std::size_t k = static_cast<std::size_t>(t + round) % texts.size();
                auto p = parse_constraint(texts[k].first, texts[k].second);
                if (!p.result.ok || describe(p.expression()) + " | " + describe_ranges(p.m->foralls) != expected[k])
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // The counters may be read only after the joins.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
