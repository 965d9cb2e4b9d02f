// DIMACS reader: accepted forms, every message, bad input, and the public
// benchmark files cross-checked with minisat.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "cnf/cnf_parser.h"
#include "alloc_failure.h"
#include "cnf_test_support.h"

using zk::cnf_parser;
using zk::wcnf_storage;
using level = zk::logs::level_type;

namespace {

// What a test keeps of one parse after the parser and its scratch directory are gone. The storage
// is shared, so it outlives the parser that made it, and it is set even when ok is false, so that
// tests can check what was read before a refusal.
struct parsed {
    bool ok = false;
    std::shared_ptr<zk::cnf_storage> storage;
    // Null both when there is no storage and when the storage is a plain CNF one, so the tests
    // assert the result before using it.
    std::shared_ptr<wcnf_storage> weighted() const { return std::dynamic_pointer_cast<wcnf_storage>(storage); }
    std::string error_desc;
};

// Parses `text` as the content of a file named `name`.
parsed parse_text(const std::string& text, const std::string& name = "t.cnf") {
    // Declared before the parser, so the directory and the file in it are removed after the parser
    // is destroyed. Nothing in the returned value refers to the file.
    cnf_test::scratch_dir dir;
    cnf_parser p;
    p.set_cnf_file_name(dir.write(name, text));
    parsed r;
    r.ok = p.parse_cnf_data();
    r.storage = p.get_cnf_storage();
    // The description is taken out of the parser's position as a copy, because the position goes
    // away with the parser on return.
    r.error_desc = p.get_position().error_desc;
    return r;
}

// The hard clauses as one flat list with a 0 after each closed clause. A missing storage gives the
// same empty list as a storage without hard clauses, so a refused text can be compared like an
// accepted one.
std::vector<std::int32_t> stream(const parsed& r) {
    return r.storage ? r.storage->get_input_lits() : std::vector<std::int32_t>{};
}

}  // namespace

// Each row gives a text, the verdict and the exact hard stream. The stream is compared for refused
// texts too, which fixes how far the reader gets: "1 --2 0" leaves {1}, the literal before the bad
// token, with no closing 0.
TEST(CnfParser, AcceptedForms) {
    struct form_case {
        const char* what;
        const char* name;
        const char* text;
        bool ok;
        std::vector<std::int32_t> lits;  // hard stream afterwards
    };
    // The header decides what a line holding just 0 means. With "p cnf 2 2", the lines "1 2 0" and
    // "0" give {1, 2, 0, 0}, two clauses, the second empty. With "p cnf 2 1" the same lines give
    // {1, 2, 0}, since the count is already met and the last 0 is dropped. Before the header, "0"
    // and "-1" leave nothing in the stream.
    const form_case cases[] = {
        {"plain", "a.cnf", "p cnf 3 2\n1 -2 0\n2 3 0\n", true, {1, -2, 0, 2, 3, 0}},
        {"split clause", "a.cnf", "p cnf 3 1\n1 2\n3 0\n", true, {1, 2, 3, 0}},
        {"crlf and blanks", "a.cnf", "c x\r\n\r\n  p cnf 2 2\r\n\t1 -2 0\r\n 2 0 \r\n", true, {1, -2, 0, 2, 0}},
        {"cr only", "a.cnf", "p cnf 2 1\r1 2 0\r", true, {1, 2, 0}},
        {"short lines before the header", "a.cnf", "0\n-1\np cnf 2 1\n1 2 0\n", true, {1, 2, 0}},
        {"zero line before a clause is an empty clause", "a.cnf", "p cnf 2 2\n0\nc\n1 2 0\n0\n", true, {0, 1, 2, 0}},
        {"zero line between clauses", "a.cnf", "p cnf 2 3\n1 0\n0\n2 0\n", true, {1, 0, 0, 2, 0}},
        {"zero line counted by the header", "a.cnf", "p cnf 2 2\n1 2 0\n 0 \n", true, {1, 2, 0, 0}},
        {"zero line against a header one short", "a.cnf", "p cnf 2 2\n1 0\n0\n2 0\n", false, {1, 0, 0, 2, 0}},
        {"short clause lines", "a.cnf", "p cnf 3 2\n -2 1\n 0\n 3\n 0\n", true, {-2, 1, 0, 3, 0}},
        {"comments", "a.cnf", "c p cnf 1 1\n# hash\n// slashes\np cnf 2 1\n1 2 0 # tail\nc end\n", true, {1, 2, 0}},
        {"prefix before keyword", "a.cnf", "xx p cnf 2 1\n1 2 0\n", true, {1, 2, 0}},
        {"trailing stray zero line", "a.cnf", "p cnf 2 1\n1 2 0\n0\n", true, {1, 2, 0}},
        {"percent ends the data", "a.cnf", "p cnf 2 1\n1 2 0\n%\n0\n", true, {1, 2, 0}},
        {"percent with text", "a.cnf", "p cnf 2 1\n1 2 0\n% end of data\n9 9 junk\n", true, {1, 2, 0}},
        // A '-' inside a token or alone is no literal: "12-3" read as -3, "--2" as -2, "-" as a clause end.
        {"minus inside a token", "a.cnf", "p cnf 3 1\n12-3 2 0\n", false, {}},
        {"double minus", "a.cnf", "p cnf 3 1\n1 --2 0\n", false, {1}},
        {"lone minus", "a.cnf", "p cnf 3 2\n1 - 2 0\n3 0\n", false, {1}},
        {"trailing minus", "a.cnf", "p cnf 3 1\n1 2- 0\n", false, {1}},
        {"hard prefix in cnf", "a.cnf", "p cnf 2 1\nh 1 2 0\n", true, {1, 2, 0}},
        // The prefix needs its blank: "h1 2 0" lost its 1.
        {"hard prefix without its blank", "a.wcnf", "p wcnf 2 1\nh1 2 0\n", false, {}},
        {"hard prefix with a tab", "a.wcnf", "p wcnf 2 1\nh\t1 2 0\n", true, {1, 2, 0}},
        {"no blank after the keyword", "a.cnf", "p cnf2 1\n1 -2 0\n", true, {1, -2, 0}},
        {"extreme literals", "a.cnf", "p cnf 2147483647 1\n-2147483648 2147483647 0\n", false,
         {INT32_MIN, INT32_MAX, 0}},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it; the
    // row's name in the output tells which one failed.
    for (const auto& c : cases) {
        const parsed r = parse_text(c.text, c.name);
        EXPECT_EQ(r.ok, c.ok) << c.what << " " << r.error_desc;
        EXPECT_EQ(stream(r), c.lits) << c.what;
    }
}

TEST(CnfParser, NulBytesNeverHang) {
    // The length must be passed, as a string built from the bare literal would end at the first
    // NUL. The literal has 26 written characters (10 in the header line, 5, 3 NULs, 8); 27 takes
    // in its terminator as well, so the text also ends in a NUL.
    const std::string text("p cnf 2 1\n1 2 0\0\0\0-1 -2 0\n", 27);
    const parsed r = parse_text(text);
    // The NUL bytes separate tokens as blanks do: the 0 before them closes the first clause, and
    // -1 after them opens a second one on the same line.
    EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 2, 0, -1, -2, 0}));
    EXPECT_FALSE(r.ok);  // two clauses against a header of one
}

TEST(CnfParser, WeightedForms) {
    {
        // Three ways to state a clause under top 10: weight 10 reaches the top and is hard, 9.5
        // lies below it and is soft, and the prefix h makes a line hard without a weight. Hard
        // clauses go to the stream, the soft one to its own list without a closing 0.
        const parsed r = parse_text("p wcnf 3 3 10\n10 1 2 0\n9.5 -1 0\nh 3 0\n", "a.wcnf");
        EXPECT_TRUE(r.ok);
        auto w = r.weighted();
        ASSERT_TRUE(w);
        EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 2, 0, 3, 0}));
        ASSERT_EQ(w->get_soft_clauses_count(), 1u);
        EXPECT_EQ(w->get_soft_clauses()[0].lits, (std::vector<std::int32_t>{-1}));
        // One fractional weight (all weights equal) is scaled to an integer, the top with it.
        EXPECT_EQ(w->get_soft_clauses()[0].weight, 95.0);
        // Top and weight are multiplied by the same 10 (10 to 100, 9.5 to 95). If just the weight
        // were scaled, a soft clause could come to lie at or above the limit.
        EXPECT_EQ(w->get_weight_limit(), 100.0);
        EXPECT_EQ(w->get_model_name(), "a");
    }
    {
        cnf_test::log_capture log;
        // Line by line: "5 1 0 2 0" is one soft clause {1, 2}, the inner 0 not ending it; weights
        // 0 and -2 are not positive, so their lines are skipped with a warning each; "7 -1 0 0" is
        // kept as a soft clause, and its double zero gives the message about an empty one.
        const parsed r = parse_text("p wcnf 2 3\n5 1 0 2 0\n0 1 0\n-2 1 0\n7 -1 0 0\n", "b.wcnf");
        auto w = r.weighted();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->get_weight_limit(), zk::max_weight);  // no top: every positive weight is soft
        ASSERT_EQ(w->get_soft_clauses_count(), 2u);
        EXPECT_EQ(w->get_soft_clauses()[0].lits, (std::vector<std::int32_t>{1, 2}));
        EXPECT_EQ(w->get_soft_clauses()[0].weight, 5.0);
        EXPECT_EQ(log.count("Parsing WCNF warning: weight("), 2u);
        EXPECT_EQ(log.count("Empty soft clause (two zeros in row: 0 0)."), 1u);
        EXPECT_FALSE(r.ok);  // the two skipped lines leave 2 of 3 clauses
    }
    {
        // A soft line without literals is a soft clause every model falsifies:
        // it is kept (the file was refused as one clause short).
        const parsed r = parse_text("p wcnf 1 2 10\n7 0\n1 1 0\n", "e.wcnf");
        EXPECT_TRUE(r.ok);
        auto w = r.weighted();
        ASSERT_TRUE(w);
        // Both lines are below the top of 10 and so both are soft, which meets the header's count
        // of 2. The count is asserted first because the next lines index into the list.
        ASSERT_EQ(w->get_soft_clauses_count(), 2u);
        EXPECT_TRUE(w->get_soft_clauses()[0].lits.empty());
        EXPECT_EQ(w->get_soft_clauses()[0].weight, 7.0);
    }
    {
        // Header-less WCNF by extension (any case); counts come from the data.
        const parsed r = parse_text("c no header\n4 1 -2 0\n2 3 0\n", "n.WCNF");
        EXPECT_TRUE(r.ok);
        ASSERT_TRUE(r.weighted());
        // The highest variable is 3, in the second line. The leading 4 is a weight: taken for a
        // literal it would make this count 4.
        EXPECT_EQ(r.storage->get_variable_count(), 3u);
        EXPECT_EQ(r.storage->get_clause_count(), 2u);
    }
    {
        // Weights beyond 32 bits, a 64-bit top and a whole weight beyond 64
        // bits, which lies above every top: its line is a hard clause (it was
        // skipped with a warning, and without a header its clause was lost).
        cnf_test::log_capture log;
        // Against the top 2^64 - 1, the first weight equals it and is hard, 3000000000 is soft,
        // the twenty-nines weight lies above it and is hard, and 4611686018427387904 (2^62) is
        // soft. Hence two clauses in the stream and two in the soft list, four in all as the
        // header says.
        const parsed r = parse_text(
            "p wcnf 2 4 18446744073709551615\n18446744073709551615 1 0\n3000000000 -1 2 0\n"
            "99999999999999999999 2 0\n4611686018427387904 -2 0\n",
            "big.wcnf");
        auto w = r.weighted();
        ASSERT_TRUE(w);
        // The comparison is made in double, where this constant is rounded to 2^64, as 2^64 - 1
        // needs more bits than a double has. The 2^62 weight below is a power of two and is held
        // exactly.
        EXPECT_EQ(w->get_weight_limit(), 18446744073709551615.0);
        EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 0, 2, 0}));
        ASSERT_EQ(w->get_soft_clauses_count(), 2u);
        EXPECT_EQ(w->get_soft_clauses()[0].weight, 3000000000.0);
        EXPECT_EQ(w->get_soft_clauses()[1].weight, 4611686018427387904.0);
        EXPECT_EQ(log.count("Parsing WCNF warning: weight("), 0u);
        EXPECT_TRUE(r.ok);
    }
    {
        // The same without a header or a top: the weight beyond 64 bits is at
        // or above 2^64, where a weight is hard.
        const parsed r = parse_text("3 -1 0\n99999999999999999999 1 2 0\n", "nohead.wcnf");
        auto w = r.weighted();
        ASSERT_TRUE(w);
        EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 2, 0}));
        // The line of weight 3 stays soft, so its -1 must be missing from the hard stream above.
        EXPECT_EQ(w->get_soft_clauses_count(), 1u);
        EXPECT_TRUE(r.ok);
    }
    {
        // Fractional weights are normalised after reading.
        cnf_test::scratch_dir dir;
        // This case drives a parser of its own because parse_text gives no chance to set the
        // number of weight digits, which has to be known before the parse that scales the weights.
        cnf_parser p;
        p.set_weight_digits(6);
        p.set_cnf_file_name(dir.write("f.wcnf", "p wcnf 1 2\n0.5 1 0\n2.25 -1 0\n"));
        EXPECT_TRUE(p.parse_cnf_data());
        auto w = std::dynamic_pointer_cast<wcnf_storage>(p.get_cnf_storage());
        ASSERT_TRUE(w);
        // Without a top in the header the limit remains max_weight; unlike a top that was given,
        // it is not scaled with the weights.
        EXPECT_EQ(w->get_weight_limit(), zk::max_weight);
        ASSERT_EQ(w->get_soft_clauses_count(), 2u);
        // Both weights are multiplied by 100000, so their ratio of 4.5 is kept, and the larger one
        // comes out with the six digits asked for: 2.25 becomes 225000.
        EXPECT_DOUBLE_EQ(w->get_soft_clauses()[0].weight, 50000.0);
        EXPECT_DOUBLE_EQ(w->get_soft_clauses()[1].weight, 225000.0);
    }
    {
        // A top that is not a number fails the read: taken as no top, a line
        // weighted at the top the writer meant would be a soft clause.
        cnf_test::log_capture log;
        const parsed r = parse_text("p wcnf 1 2 x\n0.5 1 0\n2.25 -1 0\n", "f.wcnf");
        // The weights on the lines are all readable here, so the refusal can come from the top x
        // alone.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(log.count("DIMACS format parsing error: after header <p wcnf> the top weight is incorrect!"), 1u);
    }
    {
        // A top and weights in exponent form are decimal numbers.
        const parsed r = parse_text("p wcnf 1 2 1e3\n1000 1 0\n3e0 -1 0\n", "f.wcnf");
        EXPECT_TRUE(r.ok);
        auto w = std::dynamic_pointer_cast<wcnf_storage>(r.storage);
        ASSERT_TRUE(w);
        // 1e3 is read as 1000, so the line of weight 1000 reaches the top and is hard, while 3e0
        // is 3 and soft. Reading just the digits before the e would give a top of 1 and make both
        // lines hard.
        EXPECT_EQ(w->get_weight_limit(), 1000.0);
        EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 0}));
        ASSERT_EQ(w->get_soft_clauses_count(), 1u);
        EXPECT_EQ(w->get_soft_clauses()[0].weight, 3.0);
    }
}

TEST(CnfParser, PrefatoryLines) {
    cnf_test::log_capture log;
    // The first line keeps 3, refuses -3 because variable 3 is already there whatever its sign,
    // and refuses 0. "c pf" alone adds nothing. In "c pf -2 x 1" the -2 is kept and the token x
    // ends the line, so 1 is not taken. The first line stands before the header, when the file is
    // not yet known to be weighted.
    const parsed r = parse_text("c pf 3 -3 0\np wcnf 3 1\nc pf\nc pf -2 x 1\n1 1 2 3 0\n", "p.wcnf");
    ASSERT_TRUE(r.storage);
    // The values come back in sorted order, not in the order of the file, where 3 was read before
    // -2.
    EXPECT_EQ(r.storage->get_prefatory_values(), (std::vector<std::int32_t>{-2, 3}));  // carried into WCNF
    EXPECT_EQ(log.count("Prefatory value is zero. __ Info: {Line number <1>;"), 1u);
    EXPECT_EQ(log.count("Prefatory value (-3) is duplicated. __ Info: "), 1u);
    EXPECT_EQ(log.count("Added prefatory values (count = 1) to W/CNF storage"), 1u);
    EXPECT_EQ(log.count("Added prefatory values"), 1u);  // the line with a bad token logs no count
    EXPECT_TRUE(r.ok);
}

// A value with no variable behind it is refused on the line it stands on and
// the rest of the line is still read.
TEST(CnfParser, PrefatoryValuesWithoutAVariableAreRefused) {
    // A null warning means that no message is expected to be checked; kept is the full list after
    // the parse, in sorted order.
    struct pf_case {
        const char* text;
        std::vector<std::int32_t> kept;
        const char* warning;
    };
    // The smallest 32-bit integer has no positive counterpart in 32 bits, so there is no variable
    // it could be the negation of. The largest one, 2147483647, is a valid variable and is
    // accepted in the last row.
    const char* kBeyond = "Prefatory value (-2147483648) is beyond the variable range.";
    const pf_case cases[] = {
        {"c pf -2147483648 2\np cnf 2 1\n1 2 0\n", {2}, kBeyond},
        {"p cnf 2 1\nc pf -1 -2147483648\n1 2 0\n", {-1}, kBeyond},
        {"c pf 0 -2\np cnf 2 1\n1 2 0\n", {-2}, "Prefatory value is zero."},
        {"c pf 2147483647 -1\np cnf 2 1\n1 2 0\n", {-1, 2147483647}, nullptr},
    };
    for (const pf_case& c : cases) {
        cnf_test::log_capture log;
        const parsed r = parse_text(c.text);
        ASSERT_TRUE(r.storage) << c.text;
        // Refused values do not fail the parse. The last row also shows that prefatory values are
        // not held against the header: variable 2147483647 passes under a header of 2 variables.
        EXPECT_TRUE(r.ok) << c.text;
        EXPECT_EQ(r.storage->get_prefatory_values(), c.kept) << c.text;
        if (c.warning) {
            EXPECT_EQ(log.count(c.warning), 1u) << c.text;
        }
    }
}

// Every message of the reader and of its input files, with its outcome.
TEST(CnfParser, MessagesTable) {
    // One row is one file and one expected message, so a text that gives several messages, such as
    // the missing file, has a row for each.
    struct message_case {
        const char* what;
        const char* name;  // file name; "" = no file at all
        const char* text;
        bool ok;
        // Used together with message; rows with an empty message put unknown here and the level is
        // not looked at.
        level lv;
        const char* message;
        const char* error_desc;  // expected position error description, "" = not checked
    };
    // Some rows turn on small counts. Nine clauses need at least nine zeros and eight separators,
    // 17 bytes, so "p cnf 2 9" in a file of 16 bytes is refused, while eight empty clauses and "1
    // 0" do fill a count of 9. In "weight not positive" the skipped line is not counted, so the
    // one left matches the header. In "last clause not closed" the "0 0" line makes up the count
    // of 2, so the open 3 at the end is what fails it.
    const message_case cases[] = {
        {"missing file", "", "", false, level::error, "Unable to read (W)CNF data from file: <", ""},
        {"missing file warns", "", "", false, level::warning, "Unable to open and read CNF file: <", ""},
        {"empty file", "e.cnf", "", false, level::warning, "Unable to open and read CNF file: <", ""},
        {"opened", "o.cnf", "p cnf 1 1\n1 0\n", true, level::notice, "CNF file opened successfully: <", ""},
        {"begin data", "o.cnf", "p cnf 1 1\n1 0\n", true, level::info,
         "File size = 14 bytes. Begin data:\np cnf 1 1\n1 0\n", ""},
        {"summary", "o.cnf", "p cnf 1 1\n1 0\n", true, level::notice,
         "Universal CNF parser: parsed <1> clauses (data size = 14). Parsing duration = ", ""},
        {"no header", "h.cnf", "1 2 0\n", false, level::error,
         "DIMACS format parsing error: header <p cnf> or <p wcnf> not found! __ Info: {Line number <1>; pos in line "
         "<0>; file global pos <0>; line data \"1 2 0\"; err desc <> }",
         ""},
        {"junk bytes", "j.cnf", "\x7f\x01\xfe\xff junk\n", false, level::error, "header <p cnf> or <p wcnf> not found",
         ""},
        {"vars missing", "v.cnf", "p cnf # 2 1\n", false, level::error,
         "after header <p cnf> number of variables is incorrect! __ Info: ", ""},
        {"vars bad", "v.cnf", "p cnf x 1\n", false, level::error, "number of variables is incorrect",
         "Integer parsing error"},
        {"vars negative", "v.cnf", "p cnf -3 1\n-1 0\n", false, level::error, "number of variables is incorrect",
         "Negative count"},
        {"vars too large", "v.cnf", "p cnf 4294967297 1\n1 0\n", false, level::error,
         "integer out of 32-bit range", "Integer out of 32-bit range"},
        {"clauses missing", "c.wcnf", "p wcnf 3\n", false, level::error,
         "after header <p wcnf> number of clauses is incorrect! __ Info: ", ""},
        {"clauses negative", "c.cnf", "p cnf 3 -1\n", false, level::error, "number of clauses is incorrect",
         "Negative count"},
        {"clauses beyond the text", "c.cnf", "p cnf 2 9\n1 2 0\n", false, level::error,
         "number of clauses is incorrect", "Clause count exceeds what the text can hold"},
        {"clauses filling the text", "c.cnf", "p cnf 1 9\n0\n0\n0\n0\n0\n0\n0\n0\n1 0", true, level::unknown, "", ""},
        {"bad literal", "b.cnf", "p cnf 2 1\n1 +2 0\n", false, level::unknown, "", "Integer parsing error"},
        {"bad soft literal", "b.wcnf", "p wcnf 2 1\n3 1x 0\n", false, level::unknown, "", "Integer parsing error"},
        {"literal out of range", "r.cnf", "p cnf 2 1\n1 2147483648 0\n", false, level::error,
         "DIMACS format parsing error: integer out of 32-bit range! __ Info: {Line number <2>; pos in line <2>;",
         "Integer out of 32-bit range"},
        {"literal far out of range", "r.cnf", "p cnf 2 1\n-000099999999999999 0\n", false, level::error,
         "integer out of 32-bit range", "Integer out of 32-bit range"},
        {"two zeros", "z.cnf", "p cnf 2 2\n1 2 0\n0 0\n", true, level::warning,
         "Empty clause (two zeros in row: 0 0). __ Info: {Line number <3>; pos in line <2>;", ""},
        {"weight not positive", "w.wcnf", "p wcnf 1 1\n-2 1 0\n3 1 0\n", true, level::warning,
         "Parsing WCNF warning: weight(-2.000000) is incorrect! __ Info: ", ""},
        {"weight bad", "w.wcnf", "p wcnf 1 1\nx1 1 0\n3 1 0\n", true, level::warning,
         "Parsing WCNF warning: weight(", ""},
        {"header count mismatch", "m.cnf", "p cnf 5 3\n1 0\n2 0\n", false, level::warning,
         "DIMACS format parsing warning: wrong number of clauses: clauses from header(3) != received clause count(2).",
         "wrong number of clauses"},
        {"fewer header vars", "m.cnf", "p cnf 2 1\n1 3 0\n", false, level::warning,
         "DIMACS format parsing warning: wrong number of variables: vars from header(2) != received variable count(3).",
         ""},
        {"more header vars", "m.cnf", "p cnf 5 2\n1 -2 0\n3 0\n", true, level::warning,
         "vars from header(5) > received variable count(3)", ""},
        {"only comments", "k.cnf", "c a\nc b\n", false, level::unknown, "", ""},
        {"header only", "k.cnf", "p cnf 0 0\n", false, level::unknown, "", ""},
        {"truncated header", "t.cnf", "p cn", false, level::error, "header <p cnf> or <p wcnf> not found", ""},
        {"truncated clause", "t.cnf", "p cnf 3 2\n1 -2 0\n3", false, level::warning,
         "wrong number of clauses: clauses from header(2) != received clause count(1).", ""},
        {"last clause not closed", "t.cnf", "p cnf 3 2\n1 -2 0\n0 0\n3", false, level::warning,
         "DIMACS format parsing warning: Last clause is not closed by 0 (last value 3).",
         "Last clause is not closed by 0"},
        {"second header in cnf", "s.cnf", "p cnf 1 1\np cnf 1 1\n1 0\n", false, level::unknown, "",
         "Integer parsing error"},
        // A top that is not a number fails the read; one that is not positive
        // leaves every clause soft: named, not silent.
        {"top not a number", "t.wcnf", "p wcnf 2 2 nan\n1 1 0\n3 2 0\n", false, level::error,
         "DIMACS format parsing error: after header <p wcnf> the top weight is incorrect!", "Top weight parsing error"},
        {"top infinite", "t.wcnf", "p wcnf 2 2 1.0e400\n1 1 0\n3 2 0\n", false, level::error,
         "DIMACS format parsing error: after header <p wcnf> the top weight is incorrect!", "Top weight parsing error"},
        {"top negative", "t.wcnf", "p wcnf 2 2 -10\n1 1 0\n3 2 0\n", true, level::warning,
         "DIMACS format parsing warning: the top weight of header <p wcnf> is not a positive number: every positive "
         "weight is soft! __ Info: ",
         ""},
        {"top zero", "t.wcnf", "p wcnf 2 2 0\n1 1 0\n3 2 0\n", true, level::warning,
         "the top weight of header <p wcnf> is not a positive number", ""},
    };
    // Directory, log and parser are new for each row; a log shared between rows could satisfy a
    // row with a message left by an earlier one.
    for (const auto& c : cases) {
        cnf_test::scratch_dir dir;
        cnf_test::log_capture log;
        cnf_parser p;
        // An empty name chooses a path in the fresh directory that was not written, so opening it
        // must fail.
        p.set_cnf_file_name(*c.name ? dir.write(c.name, c.text) : dir.file("absent.cnf"));
        EXPECT_EQ(p.parse_cnf_data(), c.ok) << c.what << "\n" << log.all();
        if (*c.message) {
            // The expected text is searched for as a part of each message at the given level, so
            // rows can leave out the parts that vary, such as the path or the duration.
            EXPECT_TRUE(log.has_level(c.message, c.lv)) << c.what << "\n" << log.all();
        }
        if (*c.error_desc) {
            // This is the description left in the parser's position, which callers can read
            // without the log; it is also matched by a part of it.
            EXPECT_NE(p.get_position().error_desc.find(c.error_desc), std::string::npos)
                << c.what << ": " << p.get_position().error_desc;
        }
    }
}

// The counterpart of the rows on bad tops: a whole top, a fractional one and none at all must pass
// in silence. The search text occurs in the warning for a top that is not positive; a top that
// cannot be read would fail the parse check instead.
TEST(CnfParser, OnlyATopThatCannotBeUsedIsNamed) {
    for (const char* header : {"p wcnf 2 2 10", "p wcnf 2 2 10.5", "p wcnf 2 2"}) {
        cnf_test::scratch_dir dir;
        cnf_test::log_capture log;
        cnf_parser p;
        p.set_cnf_file_name(dir.write("t.wcnf", std::string(header) + "\n10 1 0\n3 2 0\n"));
        EXPECT_TRUE(p.parse_cnf_data()) << header;
        EXPECT_FALSE(log.has("top weight of header")) << header << "\n" << log.all();
    }
}

TEST(CnfParser, ReservationIsBoundedByTheText) {
    // 40 clauses announced, 40 possible in the text, 2 present: room for at most 21 integers.
    std::string text = "p cnf 2 40\n1 2 0\n-1 0\n";
    // The two clauses and the header take 22 characters; 58 blanks bring the text to 80. At two
    // characters for the shortest clause, a 0 and a separator, 40 clauses are just possible, so
    // the header passes the check on its count and the reservation is reached.
    text += std::string(80 - text.size(), ' ');
    const parsed r = parse_text(text);
    ASSERT_TRUE(r.storage);
    // The parse still fails in the end, since 2 clauses were received against 40 in the header.
    EXPECT_FALSE(r.ok);
    // The capacity is tested, not the size, because a reservation that is too large does not show
    // in the size. An integer needs a digit and a separator, so 80 characters hold at most 40 of
    // them.
    EXPECT_LE(r.storage->get_input_lits().capacity(), 40u);
    EXPECT_EQ(stream(r), (std::vector<std::int32_t>{1, 2, 0, -1, 0}));
}

TEST(CnfParser, BufferAndPathRules) {
    cnf_test::scratch_dir dir;
    cnf_test::log_capture log;
    cnf_parser p;
    // Parsing without a path fails in silence, while the direct read two lines below reports the
    // empty path as an error. The log must be checked between the two calls.
    EXPECT_FALSE(p.parse_cnf_data());  // no path: nothing happens
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(p.read_cnf_data_from_file());
    EXPECT_TRUE(log.has_level("Input CNF path is empty.", level::error));

    // A text already in the buffer is parsed instead of the file.
    p.set_cnf_file_name(dir.write("buf.cnf", "p cnf 1 1\n1 0\n"));
    // Set after the file name, with a formula unlike the one in the file, so the literals tell
    // which of the two sources was parsed.
    p.set_cnf_data("p cnf 2 1\n-2 1 0\n");
    EXPECT_TRUE(p.parse_cnf_data());
    EXPECT_EQ(p.get_cnf_storage()->get_input_lits(), (std::vector<std::int32_t>{-2, 1, 0}));
    EXPECT_TRUE(p.get_cnf_data().empty());  // released after the parse
    // The position stands at the end of the text: 10 characters of header line and 7 of "-2 1 0"
    // with its newline.
    EXPECT_EQ(p.get_position().first, 17u);
    // The next parse reads the file again into a new storage.
    auto first = p.get_cnf_storage();
    // The buffer was emptied by the first parse, so this call goes to the file. The pointer kept
    // above shows that a new parse makes a new storage and leaves an earlier result as it was for
    // whoever still holds it.
    EXPECT_TRUE(p.parse_cnf_data());
    EXPECT_NE(p.get_cnf_storage(), first);
    EXPECT_EQ(p.get_cnf_storage()->get_input_lits(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(first->get_input_lits(), (std::vector<std::int32_t>{-2, 1, 0}));
    // The model name is the file name without directory and extension.
    EXPECT_EQ(p.get_cnf_storage()->get_model_name(), "buf");
    EXPECT_TRUE(p.final_check());
    EXPECT_TRUE(log.has("After reading, checking and cleaning CNF storage: <buf>{vars=1; cls=1;"));
    EXPECT_TRUE(log.has("Number of bytes that were read from file <" + dir.file("buf.cnf") + "> = 14"));
    EXPECT_EQ(p.get_strictness(), 2);

    // A parser that has parsed nothing has no storage: the final check has nothing to check, and
    // the conversion to WCNF has no CNF storage to fill from. Both must report an error and return
    // false or null.
    cnf_parser empty;
    EXPECT_FALSE(empty.final_check());
    EXPECT_TRUE(log.has_level("CNF storage is null when final check.", level::error));
    EXPECT_FALSE(empty.create_wcnf_storage());
    EXPECT_TRUE(log.has_level("Unable to create WCNF storage.", level::error));

    // The guard releases the texts on every exit.
    auto shared = std::make_shared<cnf_parser>();
    // No parse runs here, so the text can be released by the guard alone, at the end of its
    // one-line block.
    shared->set_cnf_data("p cnf 1 1\n1 0\n");
    { zk::cnf_parser_guard guard(shared); }
    EXPECT_TRUE(shared->get_cnf_data().empty());
}

// The check compares the format of the storage already read with the one a solver asks for. False
// covers two different outcomes: a weighted file for a CNF solver, which is refused, and a plain
// file where WCNF is asked, where the warning announces a conversion.
TEST(CnfParser, InputFormatCheck) {
    struct format_case {
        const char* name;
        const char* text;
        zk::input_data_format asked;
        bool ok;
        const char* message;
    };
    // The last row asks for a format by the bare number 7 and expects a refusal although the file
    // itself is a readable CNF; no message is checked for it.
    const format_case cases[] = {
        {"a.wcnf", "p wcnf 1 1\n1 1 0\n", zk::input_data_format::cnf, false,
         "GLCS solver only solves CNF files! But input WCNF file: <"},
        {"a.wcnf", "p wcnf 1 1\n1 1 0\n", zk::input_data_format::wcnf, true, ""},
        {"a.cnf", "p cnf 1 1\n1 0\n", zk::input_data_format::cnf, true, ""},
        {"a.cnf", "p cnf 1 1\n1 0\n", zk::input_data_format::wcnf, false,
         "WCNF storage will be created (it will fill from CNF storage) {vars=1; cls=1}."},
        {"a.cnf", "p cnf 1 1\n1 0\n", static_cast<zk::input_data_format>(7), false, ""},
    };
    for (const auto& c : cases) {
        cnf_test::scratch_dir dir;
        cnf_test::log_capture log;
        cnf_parser p;
        p.set_cnf_file_name(dir.write(c.name, c.text));
        // Asserted, because the check below needs the storage that a successful parse leaves
        // behind.
        ASSERT_TRUE(p.parse_cnf_data());
        EXPECT_EQ(p.check_input_data_format(c.asked, "GLCS"), c.ok) << c.name;
        if (*c.message) {
            EXPECT_TRUE(log.has_level(c.message, level::warning)) << log.all();
        }
    }
    // A CNF result becomes a weighted storage on request.
    cnf_test::scratch_dir dir;
    cnf_parser p;
    // Set on the parser before there is any weighted storage; the last line of the test expects
    // the number to be handed on to the storage made by the conversion.
    p.set_weight_digits(3);
    p.set_cnf_file_name(dir.write("x.cnf", "p cnf 2 1\n1 2 0\n"));
    ASSERT_TRUE(p.parse_cnf_data());
    auto w = p.create_wcnf_storage();
    ASSERT_TRUE(w);
    // The conversion also replaces the storage held by the parser: later calls see the weighted
    // one, with the hard clauses taken over unchanged.
    EXPECT_EQ(p.get_cnf_storage(), w);
    EXPECT_EQ(w->get_input_lits(), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(w->get_weight_digits(), 3);
}

// Loading only brings in the text: a witness that says UNSATISFIABLE loads as well as one with a
// model. An empty file counts as unreadable, like a missing one.
TEST(CnfParser, SolutionText) {
    cnf_test::scratch_dir dir;
    struct slt_case {
        std::string path;
        bool ok;
        const char* message;
    };
    // The files are written while this table is built, so they exist before the loop starts;
    // "none.wd" is only a path and is not written.
    const slt_case cases[] = {
        {"", false, ""},
        {dir.file("none.wd"), false, "Unable to read Solution (witness) data from file: <"},
        {dir.write("e.wd", ""), false, "Unable to open and read solution file: <"},
        {dir.write("s.wd", "c name a.cnf \nc vars 2\ns SATISFIABLE\nv 1 -2 0"), true,
         "Reading Witness data from file: <"},
        {dir.write("t.wd", "s UNSATISFIABLE\n"), true, "Solution file opened successfully: <"},
    };
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        cnf_parser p;
        p.set_solution_file_name(c.path);
        EXPECT_EQ(p.load_slt_data(), c.ok) << c.path;
        if (*c.message) {
            EXPECT_TRUE(log.has(c.message)) << log.all();
        }
    }
    cnf_test::log_capture log;
    cnf_parser p;
    // As with the CNF path, the direct read names the empty path as an error; the first row of the
    // table gets false from load_slt_data and no message is checked there.
    EXPECT_FALSE(p.read_solution_from_file());
    EXPECT_TRUE(log.has_level("Input Solution path is empty.", level::error));
}

// Public benchmark files: the reader's formula, written back, gets the
// family's known answer from minisat.
TEST(CnfParser, BenchmarkFilesAgreeWithMinisat) {
    namespace fs = std::filesystem;
    const std::string root = cnf_test::data_dir() + "/sat";
    // The flag is the known answer of the formula, compared below with the exit code of minisat,
    // 10 for satisfiable and 20 for unsatisfiable.
    const struct {
        const char* file;
        bool sat;
    } files[] = {
        {"sat/aim/aim-50-1_6-yes1-1.cnf", true},     {"sat/jnh/jnh1.cnf", true},
        {"unsat/aim/aim-50-1_6-no-1.cnf", false},    {"unsat/pigeon-hole/hole6.cnf", false},
        {"unsat/pret/pret60_25.cnf", false},         {"unsat/dubois/dubois20.cnf", false},
        {"sat/parity/par8-1-c.cnf", true},           {"unsat/jnh/jnh10.cnf", false},
    };
    cnf_test::scratch_dir dir;
    int checked = 0;
    for (const auto& f : files) {
        const std::string path = root + "/" + f.file;
        // A file that is not installed is passed over; the count after the loop fails the test if
        // none was found, so it cannot pass without having checked anything.
        if (!fs::exists(path)) continue;
        cnf_parser p;
        p.set_cnf_file_name(path);
        ASSERT_TRUE(p.parse_cnf_data()) << f.file << " " << p.get_position().error_desc;
        auto s = p.get_cnf_storage();
        // The name is built without an extension: saving adds ".cnf", as the path given to minisat
        // on the next lines shows.
        const std::string out = dir.file(fs::path(path).stem().string());
        ASSERT_TRUE(s->save_to_file(out, zk::input_data_format::cnf, nullptr)) << f.file;
        // The solver reads the formula written back from the storage, so a clause lost or changed
        // in reading or writing can show as a different answer. The second run further down uses
        // another result path and leaves this one alone.
        const auto a = cnf_test::run_minisat(out + ".cnf", out + ".res");
        EXPECT_EQ(a.exit_code, f.sat ? 10 : 20) << f.file;
        // Only a satisfiable answer comes with a model. It is checked against the clauses in the
        // storage, not against the file minisat was given, so a difference between the two can
        // show here.
        if (a.exit_code == 10) {
            EXPECT_TRUE(cnf_test::satisfies(cnf_test::split_stream(s->get_input_lits()), a.model));
        }
        // The original file gives minisat the same answer.
        EXPECT_EQ(cnf_test::run_minisat(path, out + ".orig").exit_code, a.exit_code) << f.file;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no benchmark file found under " << root;
}

TEST(CnfParser, ClauseLinesWithoutZeroJoin) {
    // dubois100 has clause lines without their closing 0: lines join into
    // longer clauses and the header's clause count no longer matches.
    const std::string path = cnf_test::data_dir() + "/sat/unsat/dubois/dubois100.cnf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path;
    cnf_test::log_capture log;
    cnf_parser p;
    p.set_cnf_file_name(path);
    EXPECT_FALSE(p.parse_cnf_data());
    // The expected text stops before the received count, so the test depends on the mismatch with
    // 800 and not on how many clauses the joined lines make.
    EXPECT_TRUE(log.has("wrong number of clauses: clauses from header(800) != received clause count("));
}

namespace {

// Token-based reading of a DIMACS CNF text, written independently of the
// reader: comment lines dropped, every token after the header is an integer,
// 0 ends a clause, '%' ends the data. Empty clauses are left out.
bool reference_clauses(const std::string& text, cnf_test::clause_list& out, long& vars, long& clauses) {
    std::istringstream in(text);
    std::string line;
    bool header = false;
    std::vector<int> cur;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string first;
        // Blank lines are skipped here, before the tests below look at the first character of the
        // token.
        if (!(ls >> first)) continue;
        if (first[0] == '%') break;
        if (first[0] == 'c') continue;
        if (first == "p") {
            std::string kind;
            ls >> kind >> vars >> clauses;
            header = true;
            continue;
        }
        if (!header) return false;
        // The line is read a second time from its start, because the first token, taken above to
        // classify the line, is also its first literal.
        std::istringstream ts(line);
        long v;
        // Stops at the end of the line or at the first token that is not an integer, so a remark
        // after the clause is ignored.
        while (ts >> v) {
            if (v == 0) {
                if (!cur.empty()) out.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(static_cast<int>(v));
            }
        }
    }
    return header;
}

}  // namespace

// Every public benchmark file: the reader's clauses equal the reference
// reading, and its verdict agrees with the header counts.
TEST(CnfParser, EveryBenchmarkFileMatchesAReferenceReading) {
    namespace fs = std::filesystem;
    const std::string root = cnf_test::data_dir() + "/sat";
    // A missing directory skips the test, but one that holds too few files fails it at the end.
    if (!fs::exists(root)) GTEST_SKIP() << root;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cnf") continue;
        const std::string path = entry.path().string();
        cnf_test::clause_list expected;
        long vars = -1, clauses = -1;
        ASSERT_TRUE(reference_clauses(cnf_test::read_file(path), expected, vars, clauses)) << path;
        cnf_parser p;
        p.set_cnf_file_name(path);
        // Not asserted, since some public files disagree with their own header; the verdict is
        // compared below with what the data say.
        const bool ok = p.parse_cnf_data();
        auto s = p.get_cnf_storage();
        ASSERT_TRUE(s) << path;
        // split_stream keeps empty clauses and the reference leaves them out, so the two lists can
        // agree only for a file without empty clauses.
        const auto got = cnf_test::split_stream(s->get_input_lits());
        EXPECT_EQ(got, expected) << path;
        // The variable and clause counts of the storage are expected to be the header's, even
        // where the data differ; the received numbers are the size of got and the highest
        // variable.
        EXPECT_EQ(static_cast<long>(s->get_variable_count()), vars) << path;
        EXPECT_EQ(static_cast<long>(s->get_clause_count()), clauses) << path;
        // The rule for acceptance: the clause count must match exactly, but the header may
        // announce more variables than occur. Highest variable 3 under a header of 5 passes, and
        // under a header of 2 it is refused.
        EXPECT_EQ(ok, static_cast<long>(got.size()) == clauses && static_cast<long>(s->get_max_variable()) <= vars)
            << path;
        ++files;
    }
    EXPECT_GT(files, 50);
}

// Damaged texts (cut, bytes replaced, junk inserted) never crash the reader;
// whatever it accepts is a consistent storage.
TEST(CnfParser, DamagedTextsGiveConsistentResults) {
    // The weighted text mixes the forms the reader knows: a weight at the top, whole and
    // fractional soft weights, the h prefix and a prefatory line after the header. The plain one
    // has a clause split over two lines.
    const std::string base =
        "c sample\np wcnf 4 5 20\n20 1 -2 0\n3 -1 0\n2.5 3 4 0\nh -3 -4 0\nc pf 2 -1\n7 2 4 0\n";
    const std::string plain = "p cnf 4 3\n1 -2 0\n-1 3\n4 0\n-4 0\n";
    // The fixed seed, used with plain remainders and no library distribution, gives the same 400
    // texts on each run, so a failing round can be repeated.
    std::mt19937 rng(2024);
    // The list holds a NUL, so its length has to come from sizeof and not from a string function;
    // the - 1 below leaves out just the closing terminator.
    const char alphabet[] = "0123456789- \t\n\r#cph%.,x\0\xff";
    for (int round = 0; round < 400; ++round) {
        std::string text = round % 2 ? base : plain;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            // The position may be one past the last character: there an insertion appends and a
            // cut changes nothing, while a replacement has no character to act on and is guarded
            // by the test in its branch.
            const std::size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
                case 0: text.resize(at); break;
                case 1:
                    if (at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                default: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
            }
        }
        // The text changes with a period of 2 and the extension with a period of 3, so each text
        // is read under both names; in round 3 the weighted text is in a file named d.cnf.
        const parsed r = parse_text(text, round % 3 ? "d.wcnf" : "d.cnf");
        // A refused text has only to get this far without crashing; the rules below bind just the
        // accepted ones.
        if (!r.ok) continue;
        ASSERT_TRUE(r.storage);
        std::string message;
        EXPECT_TRUE(r.storage->check_counters(message)) << message;
        EXPECT_FALSE(r.storage->is_empty());
        const auto& lits = r.storage->get_input_lits();
        if (!lits.empty()) {
            // The stream of an accepted text ends with a closed clause. It may be empty, when all
            // the clauses are soft.
            EXPECT_EQ(lits.back(), 0);
        }
        if (auto w = r.weighted()) {
            for (const auto& c : w->get_soft_clauses()) {
                EXPECT_GT(c.weight, 0.0);  // a soft clause may have no literals: it costs its weight
                // Soft clauses are stored without a closing 0, unlike the hard stream, so a 0 here
                // would be a terminator taken for a literal.
                for (int v : c.lits) EXPECT_NE(v, 0);
            }
        }
    }
}

// The test allocator also serves the nothrow forms (std::stable_sort's
// temporary buffer uses them): counted, failing with nullptr under the
// countdown, and freed by the allocator's own delete.
TEST(CnfParser, AllocFailureHelperServesNothrowNew) {
    const long before = alloc_failure::seen.load();
    // The operator is called as a function, not through a new expression, because a compiler may
    // leave out the allocation of a new expression but has to make this call.
    void* p = ::operator new(64, std::nothrow);
    ASSERT_NE(p, nullptr);
    // Exactly one more: the nothrow form does not count by itself but calls the throwing form,
    // which does. A rise of 0 would mean that another nothrow operator was in use.
    EXPECT_EQ(alloc_failure::seen.load(), before + 1);
    ::operator delete(p);
    // With a countdown of 1 the next allocation throws. The array form passes the call to the
    // single nothrow form, which catches the bad_alloc and returns nullptr.
    alloc_failure::fail_in(1);
    void* none = ::operator new[](64, std::nothrow);
    // Switched off before the check, so that an allocation made by the test framework for its
    // failure text cannot be the one that fails.
    alloc_failure::off();
    EXPECT_EQ(none, nullptr);
    p = ::operator new[](64, std::nothrow);
    ASSERT_NE(p, nullptr);
    ::operator delete[](p);
}

// A storage that cannot be allocated: the reader logs it and holds none.
TEST(CnfParser, StorageThatCannotBeCreated) {
    cnf_test::log_capture log;
    zk::cnf_parser p;
    // The path is set before the countdown starts, as storing it may allocate and would use up the
    // failure. No such file is needed: creating a storage takes just the model name from the path.
    p.set_cnf_file_name("/some/where/model.cnf");
    alloc_failure::fail_in(1);
    // Only the first allocation inside the call fails. The countdown is then at 0, which means
    // off, so the allocations needed to log the error go through.
    const std::shared_ptr<zk::cnf_storage> none = p.create_cnf_storage();
    alloc_failure::off();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(p.get_cnf_storage(), nullptr);
    EXPECT_TRUE(log.has_level("Unable to create CNF storage.", zk::logs::level_type::error));
    // The same parser succeeds once memory is available, so the failed attempt leaves nothing
    // behind that blocks a later one.
    const std::shared_ptr<zk::cnf_storage> made = p.create_cnf_storage();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_model_name(), "model");
}
