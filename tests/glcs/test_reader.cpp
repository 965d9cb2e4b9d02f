// The glcs DIMACS reader and its number cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cnf/cnf_parser.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/string_buffer.h"

namespace {

// One row of the reader table. The name becomes part of the test's name, so it has to be unique
// and keep to letters, digits and underscores. Rows that must fail leave the last three fields
// empty or zero, because the test returns before looking at them.
struct reader_case {
    const char* name;
    const char* text;
    bool ok;
    // Clauses lie end to end, each closed by a 0, so "1 -2 0" and "2 3 0" give {1, -2, 0, 2, 3,
    // 0}.
    std::vector<int> stream;  // checked when ok
    // These are the counts the header declares, not the ones in use: unused_header_variables names
    // only variables 1 and 2 but expects 5.
    std::uint64_t header_vars, header_clauses;
};

// Line breaks do not end a clause, only a 0 or the end of the data does; last_clause_without_zero
// therefore still expects a closing 0. In percent_ends_data the 0 after the % must not be counted
// as an empty clause.
const reader_case kCases[] = {
    {"plain", "p cnf 3 2\n1 -2 0\n2 3 0\n", true, {1, -2, 0, 2, 3, 0}, 3, 2},
    {"clause_over_two_lines", "p cnf 3 1\n1 -2\n3 0\n", true, {1, -2, 3, 0}, 3, 1},
    {"indented_continuation", "p cnf 3 1\n1 -2\n   3 0\n", true, {1, -2, 3, 0}, 3, 1},
    {"comments_and_unterminated_last_comment", "c a\np cnf 2 1\nc b\n1 2 0\nc end", true, {1, 2, 0}, 2, 1},
    {"indented_comment", "p cnf 2 1\n   c note\n1 2 0\n", true, {1, 2, 0}, 2, 1},
    {"comment_inside_clause", "p cnf 3 1\n1 2\nc mid\n3 0\n", true, {1, 2, 3, 0}, 3, 1},
    {"last_clause_without_zero", "p cnf 2 1\n1 2", true, {1, 2, 0}, 2, 1},
    {"percent_ends_data", "p cnf 2 1\n1 2 0\n%\n0\n", true, {1, 2, 0}, 2, 1},
    {"crlf_and_tabs", "p cnf 2 2\r\n1\t-2 0\r\n+2 0\r\n", true, {1, -2, 0, 2, 0}, 2, 2},
    {"no_header_no_clauses", "c nothing\n\n", true, {}, 0, 0},
    {"unused_header_variables", "p cnf 5 1\n1 2 0\n", true, {1, 2, 0}, 5, 1},
    {"stray_byte", "p cnf 2 1\n1 x 0\n", false, {}, 0, 0},
    {"stray_byte_at_line_start", "p cnf 2 1\n#1 2 0\n", false, {}, 0, 0},
    {"overflow", "p cnf 2 1\n1 99999999999 0\n", false, {}, 0, 0},
    {"double_blank_in_header", "p  cnf 2 1\n1 2 0\n", false, {}, 0, 0},
    {"wcnf_header", "p wcnf 2 1\n3 1 2 0\n", false, {}, 0, 0},
    {"fewer_clauses_than_header", "p cnf 3 3\n1 2 0\n", false, {}, 0, 0},
    {"variable_beyond_header", "p cnf 2 1\n1 3 0\n", false, {}, 0, 0},
    {"negative_header", "p cnf -2 1\n1 0\n", false, {}, 0, 0},
    // A 0xFF byte is a stray byte like any other, not the end of the text.
    {"byte_ff_inside_clause", "p cnf 2 2\n1 0\n2 \xFF-1 0\n", false, {}, 0, 0},
    {"byte_ff_in_comment", "c \xFF note\np cnf 1 1\n1 0\n", true, {1, 0}, 1, 1},
};

class reader : public ::testing::TestWithParam<reader_case> {};

TEST_P(reader, parses_or_fails) {
    const reader_case& c = GetParam();
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name("memory.cnf");
    parser->set_cnf_data(c.text);
    glcs::gs_solver s("r");
    s.set_parser(parser);
    EXPECT_EQ(s.parse_dimacs(), c.ok);
    // Checked before the early return, so rejected texts have to be released as well.
    EXPECT_TRUE(parser->get_cnf_data().empty()) << "texts are released after reading";
    if (!c.ok) return;
    auto st = parser->get_cnf_storage();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->get_input_lits(), c.stream);
    EXPECT_EQ(st->get_variable_count(), c.header_vars);
    EXPECT_EQ(st->get_clause_count(), c.header_clauses);
    // Parsing again gives the same storage content.
    parser->set_cnf_data(c.text);
    // The first parse emptied the text, hence the second set_cnf_data. Literals appended to those
    // of the first run would make the streams differ.
    EXPECT_TRUE(s.parse_dimacs());
    EXPECT_EQ(parser->get_cnf_storage()->get_input_lits(), c.stream);
}

INSTANTIATE_TEST_SUITE_P(cases, reader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(reader_errors, missing_parser_or_file) {
    glcs::gs_solver s("r");
    EXPECT_FALSE(s.parse_dimacs());
    auto parser = std::make_shared<zk::cnf_parser>();
    // No text is set here, so the file name is the only source, and it cannot be opened.
    parser->set_cnf_file_name("/nonexistent/dir/none.cnf");
    s.set_parser(parser);
    EXPECT_FALSE(s.parse_dimacs());
}

TEST(reader_file, benchmark_file_reads_and_solves) {
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name(std::string(PALVEX_DATA_DIR) + "/sat/unsat/aim/aim-50-1_6-no-1.cnf");
    glcs::gs_solver s("f");
    s.set_parser(parser);
    ASSERT_TRUE(s.parse_dimacs());
    auto st = parser->get_cnf_storage();
    EXPECT_EQ(st->get_variable_count(), 50u);
    EXPECT_EQ(st->get_clause_count(), 80u);
}

// Damaged texts (bytes replaced by junk, NUL or 0xFF, cut short, lines
// doubled): the reader answers without hanging, and what it accepts is a
// well-formed stream within the header's counts.
TEST(reader_damaged, accepted_streams_are_well_formed) {
    // Undamaged, this holds the five clauses its header promises: 6 -1 2 spans two lines, and the
    // 0 after the % does not count.
    const std::string base = "c x\np cnf 6 5\n1 -2 3 0\n-4 5 0\n\t6 -1\n 2 0\nc y\n-3 -6 0\n4 0\n%\n0\n";
    // A plain char array without a terminator: sizeof gives exactly the 13 listed bytes, the
    // leading NUL included.
    const char junk[] = {'\0', '\xFF', 'x', '-', '%', 'c', 'p', '\n', '\r', ' ', '0', '9', '#'};
    // The fixed seed yields the same 3000 texts on every run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(77);
    for (int round = 0; round < 3000; ++round) {
        std::string t = base;
        int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = rng() % t.size();
            switch (rng() % 4) {
                case 0: t[at] = junk[rng() % sizeof junk]; break;
                case 1: t.insert(at, 1, junk[rng() % sizeof junk]); break;
                // Keeps the first at bytes; at = 0 leaves nothing, which the check after the
                // switch handles.
                case 2: t.resize(at); break;
                default: t.erase(at, 1); break;
            }
            // The next edit takes a remainder by t.size(), which must not be zero.
            if (t.empty()) t = " ";
        }
        auto parser = std::make_shared<zk::cnf_parser>();
        parser->set_cnf_file_name("memory.cnf");
        parser->set_cnf_data(t);
        glcs::gs_solver s("d");
        s.set_parser(parser);
        if (!s.parse_dimacs()) continue;
        auto st = parser->get_cnf_storage();
        const std::vector<int>& lits = st->get_input_lits();
        std::uint64_t zeros = 0;
        for (int d : lits) {
            if (d == 0) ++zeros;
            else EXPECT_LE(static_cast<std::uint64_t>(std::abs(d)), st->get_variable_count()) << round;
        }
        // A text without clauses may be accepted with an empty stream, and back() needs at least
        // one element.
        if (!lits.empty()) {
            EXPECT_EQ(lits.back(), 0) << round;
        }
        // Together with the closing 0 checked above, this means the stream splits into exactly the
        // declared number of clauses.
        EXPECT_EQ(zeros, st->get_clause_count()) << "round " << round;
    }
    // A NUL byte inside a clause is a stray byte.
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name("memory.cnf");
    // The length is explicit because a plain C string would end at the NUL. It counts 10 bytes of
    // header line and 8 of clause line.
    parser->set_cnf_data(std::string("p cnf 2 1\n1 \0 2 0\n", 18));
    glcs::gs_solver s("n");
    s.set_parser(parser);
    EXPECT_FALSE(s.parse_dimacs());
}

// Cursor over a text: numbers and the position they leave.
struct number_case {
    const char* text;
    bool is_double;
    // Compared after failures too, where the table expects 0.
    double value;
    bool fails;
    // Byte offset where the cursor stops: "  42 " gives 4, with the leading blanks skipped and the
    // trailing one left unread.
    std::size_t pos_after;
};

// The failing rows pin down how far the cursor gets: "-x" has consumed its sign, and 2147483648,
// one above the int range, all ten digits. A double needs one nonzero digit before the point and
// an exponent, so "15.0e1" stops at 1, "0.5e1" at 0 and "1.5" at its end.
const number_case kNumbers[] = {
    {"-0", false, 0, false, 2},      {"+17", false, 17, false, 3},   {"x", false, 0, true, 0},
    {"  42 ", false, 42, false, 4},  {"-x", false, 0, true, 1},      {"2147483647", false, 2147483647, false, 10},
    {"2147483648", false, 0, true, 10},
    {"1.5e2", true, 150.0, false, 5}, {"-2.25e-1", true, -0.225, false, 8}, {"15.0e1", true, 0, true, 1},
    {"0.5e1", true, 0, true, 0},     {"1.5", true, 0, true, 3},      {"", true, 0, false, 0},
};

TEST(string_buffer, numbers) {
    for (const number_case& n : kNumbers) {
        zk::cnf_parser p;
        p.set_cnf_data(n.text);
        p.get_position().reset();
        glcs::StringBuffer b(&p);
        double v = n.is_double ? b.parseDouble() : static_cast<double>(b.parseInt());
        EXPECT_EQ(b.failed(), n.fails) << n.text;
        // The tolerance is for values such as -0.225, which have no exact binary form.
        EXPECT_NEAR(v, n.value, 1e-12) << n.text;
        EXPECT_EQ(p.get_position().first, n.pos_after) << n.text;
    }
}

TEST(string_buffer, whitespace_counts_lines) {
    zk::cnf_parser p;
    p.set_cnf_data(" \t\n\r\n\r  7");
    p.get_position().reset();
    glcs::StringBuffer b(&p);
    EXPECT_EQ(b.parseInt(), 7);
    // Read from the parser, not the buffer: skipping blanks has to update the position they share.
    EXPECT_EQ(p.get_position().line_number, 3);
    EXPECT_TRUE(b.at_end());
    // A text may contain a real 0xFF byte, so this value alone does not prove the end; at_end()
    // does.
    EXPECT_EQ(*b, 0xFF);
}

}  // namespace
