// The model-file readers on small texts: what each one stores, and the
// malformed inputs each one refuses with a failed read.
#include <gtest/gtest.h>

#include <functional>
#include <zlib.h>

#include "framework/params/framework_params.h"
#include "linear/ibm_lp_parser.h"
#include "linear/linear_algorithm.h"
#include "linear/mps_parser.h"
#include "linear/mpsc_parser.h"
#include "linear/mtx_parser.h"
#include "linear/zklp_parser.h"
#include "tests/framework/log_capture.h"
#include "tests/linear/lp_test_util.h"

namespace {

using zk::lp::infinity;
using zk::lp::lp_storage;
using zk::linear::parser_type;

// One input with its expected result. The text is a borrowed pointer, so a string behind it has to
// live until run() returns; a check is called with the storage after the read.
struct reader_case {
    const char* label;
    const char* text;
    bool ok;
    std::function<void(const lp_storage&)> check;  // may be empty
};

// Each test gets its own fixture and so its own directory, which is why the file names made in
// run() need to be unique only within one test.
class readers : public ::testing::Test {
protected:
    lp_test::quiet_scope quiet;
    zk::test::temp_dir dir{"linr_readers"};

    // Writes each text to a numbered file, m0, m1 and so on, and reads it with a fresh parser, so
    // nothing carries over from one case to the next. A failed expectation does not stop the loop,
    // and the trace label tells which case it came from.
    void run(parser_type type, const char* ext, const std::vector<reader_case>& cases) {
        int k = 0;
        for (const reader_case& c : cases) {
            SCOPED_TRACE(c.label);
            auto p = zk::linear::make_parser(type);
            const std::string path = lp_test::write_file(dir, "m" + std::to_string(k++) + "." + ext, c.text);
            EXPECT_EQ(p->parse_file_data(path), c.ok);
            // The check depends on there being a storage and not on a successful read. A refused
            // case can therefore still look at what was stored, as the one with an empty named
            // objective does.
            if (c.check && p->get_storage()) c.check(*p->get_storage());
        }
    }
};

// The common start of most MPS texts. Row c1 gets index 0 and c2 index 1, column x gets 0 and y
// gets 1; the checks rely on these positions. The text stops inside COLUMNS, so a tail may go on
// with more column lines or open the next section, and it has to bring its own ENDATA.
const char* const kMpsHead =
    "NAME test\nROWS\n N obj\n L c1\n G c2\nCOLUMNS\n    x obj 1 c1 2\n    x c2 1\n    y obj -1 c1 1\n";

std::string mps(const std::string& tail) { return std::string(kMpsHead) + tail; }

// The texts are named locals and not temporaries because the cases keep only their c_str()
// pointers. Most of them change one thing against the complete model, so a failure points at one
// rule of the reader.
TEST_F(readers, mps_texts) {
    const std::string ok_tail = "RHS\n    rhs c1 4 c2 1\nBOUNDS\n UP bnd y 3\nENDATA\n";
    const std::string t_ok = mps(ok_tail);
    // A conversion that stops at the first character it can't use would take 4.0 and go on; the
    // whole field has to be a number.
    const std::string t_num = mps("RHS\n    rhs c1 4.0.1\nENDATA\n");
    const std::string t_num2 = mps("RHS\n    rhs c1 1e30\nENDATA\n");
    // The name has 21 characters, a to u, and is new to the model, so it becomes the third column
    // and keeps a to s.
    const std::string t_long = std::string(kMpsHead) + "    abcdefghijklmnopqrstu c1 1\nENDATA\n";
    // Two columns that agree in their first 19 characters: cutting the names
    // would merge them into one column without any count going wrong; the
    // same with a name of exactly those 19 characters.
    const std::string t_collide = std::string(kMpsHead) +
                                  "    abcdefghijklmnopqrsA obj 1 c1 1\n    abcdefghijklmnopqrsB c2 1\nENDATA\n";
    // Here the first name fits whole and only the second one is too long, so comparing cut names
    // just with other cut names would not find the clash.
    const std::string t_collide19 = std::string(kMpsHead) +
                                    "    abcdefghijklmnopqrs obj 1 c1 1\n    abcdefghijklmnopqrsB c2 1\nENDATA\n";
    // one long name used twice, for a column and for a row: each is cut and stays one name
    const std::string t_long_rows =
        "NAME l\nROWS\n N obj\n L row_with_a_rather_long_name\nCOLUMNS\n    column_with_a_long_name obj 1\n"
        "    column_with_a_long_name row_with_a_rather_long_name 2\nRHS\n    rhs row_with_a_rather_long_name 4\n"
        "BOUNDS\n UP bnd column_with_a_long_name 3\nENDATA\n";
    const std::string t_bound = mps("BOUNDS\n XX bnd y 3\nENDATA\n");
    // The upper bound of 7 comes first on purpose: BV has to replace it with 1 and not merely set
    // the kind.
    const std::string t_bv = mps("BOUNDS\n UP bnd y 7\n BV bnd y\nENDATA\n");
    // Without a set name the RHS line has four fields, two whole pairs, where t_ok has five. The
    // bound lines are one field shorter as well: FR then has just the column, and LO the column
    // and its value.
    const std::string t_noset = mps("RHS\n    c1 4 c2 1\nBOUNDS\n FR y\n LO x -2\nENDATA\n");
    // A set name followed by a trailing word, and a valued bound written
    // without its value: both keep their set names (the pair count alone
    // would take the set name for a row or column).
    const std::string t_set_trailing = mps("RHS\n    rhs c1 4 *note\nBOUNDS\n UP bnd y\nENDATA\n");
    // The head ends within COLUMNS, so this line is read as an entry of a new column z in row c9,
    // which ROWS does not declare.
    const std::string t_norow = mps("    z c9 1\nENDATA\n");
    const std::string t_quad = mps("QUADOBJ\n    x x 1\nENDATA\n");
    // A right-hand side moves to the other side of the objective with its sign changed, so 2.5 is
    // stored as a constant of -2.5.
    const std::string t_obj_rhs = mps("RHS\n    rhs obj 2.5\nENDATA\n");
    // All three right-hand sides are 4 and each range has size 3. The E row with -3 reaches down
    // from 4 to [1, 4], the L row gets the lower limit 4 - 3 = 1, and the G row the upper limit 4
    // + 3 = 7.
    const std::string t_ranges = "NAME r\nROWS\n N obj\n E e\n L l\n G g\nCOLUMNS\n    x obj 1 e 1\n    x l 1 g 1\n"
                                 "RHS\n    rhs e 4 l 4\n    rhs g 4\nRANGES\n    rng e -3 l 3\n    rng g 3\nENDATA\n";
    // The end marker is written in parentheses where the start marker has quotes, and both have to
    // work. The last column line goes back to i after the markers have closed, and i has to stay
    // integer. That line names c2x, which is no declared row, with the value 0; the read still
    // succeeds, unlike the entry of 1 in t_norow.
    const std::string t_marker = "NAME m\nROWS\n N obj\n L c\nCOLUMNS\n    M1 'MARKER' 'INTORG'\n    i obj 1 c 1\n"
                                 "    M2 'MARKER' (INTEND)\n    x obj 1 c 1\n    i c2x 0\nRHS\n    rhs c 3\nENDATA\n";
    const std::string t_sense = "NAME s\nOBJSENSE\n    MAX\nROWS\n N obj\n L c\nCOLUMNS\n    x obj 1 c 1\nRHS\n    r c 2\nENDATA\n";
    // The sense also stands on the OBJSENSE line itself and in lower case (free-MPS
    // writers do both); reading either as a minimisation would answer the wrong problem.
    const std::string t_sense_header =
        "NAME s\nOBJSENSE MAXIMIZE\nROWS\n N obj\n L c\nCOLUMNS\n    x obj 1 c 1\nRHS\n    r c 2\nENDATA\n";
    const std::string t_sense_lower =
        "NAME s\nOBJSENSE\n    max\nROWS\n N obj\n L c\nCOLUMNS\n    x obj 1 c 1\nRHS\n    r c 2\nENDATA\n";
    // OBJNAME with its one word names the objective among several N rows: taking the
    // first N row instead would drop the named objective's entries, or (second text)
    // solve the first row's costs when the named objective is empty.
    const std::string t_objname = "NAME o\nOBJNAME\n    profit\nROWS\n N cost\n N profit\n L c\nCOLUMNS\n"
                                  "    x profit 3 c 1\nRHS\n    r c 2\nENDATA\n";
    const std::string t_objname_empty = "NAME o\nOBJNAME\n    none\nROWS\n N cost\n N none\n L c\nCOLUMNS\n"
                                        "    x cost 3 c 1\nRHS\n    r c 2\nENDATA\n";
    // The only entry of z is a zero in the objective, so nothing but the column itself shows that
    // the line was read.
    const std::string t_zero = mps("    z obj 0\nENDATA\n");
    const std::string t_dup = "NAME d\nROWS\n N obj\n L c\n L c\nCOLUMNS\n    x obj 1 c 1\nENDATA\n";
    std::string t_nul = t_ok;
    t_nul.insert(t_nul.find("BOUNDS"), std::string(1, '\0'));
    run(parser_type::mps, "mps",
        {
            {"complete model", t_ok.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.model_name, "test");
                 EXPECT_EQ(s.rows.size(), 2u);
                 // The head has five coefficients, but the two of the objective are kept in its
                 // own list, so three are left as cells.
                 EXPECT_EQ(s.cells.size(), 3u);
                 EXPECT_EQ(s.rows[0].upper, 4);
                 EXPECT_EQ(s.rows[1].lower, 1);
                 EXPECT_EQ(s.columns[1].upper, 3);
             }},
            {"malformed number fails the read", t_num.c_str(), false, nullptr},
            {"exponent without a point", t_num2.c_str(), true,
             [](const lp_storage& s) { EXPECT_EQ(s.rows[0].upper, 1e30); }},
            {"over-long name is cut to 19 characters", t_long.c_str(), true,
             [](const lp_storage& s) {
                 ASSERT_EQ(s.columns.size(), 3u);
                 EXPECT_EQ(s.columns[2].name.view(), "abcdefghijklmnopqrs");
             }},
            {"cut names keep their rows and columns", t_long_rows.c_str(), true,
             [](const lp_storage& s) {
                 ASSERT_EQ(s.rows.size(), 1u);
                 ASSERT_EQ(s.columns.size(), 1u);
                 EXPECT_EQ(s.rows[0].name.view(), "row_with_a_rather_l");
                 EXPECT_EQ(s.rows[0].upper, 4);
                 EXPECT_EQ(s.columns[0].upper, 3);
                 EXPECT_EQ(s.cells.size(), 1u);
             }},
            {"names equal in 19 characters are refused, not merged", t_collide.c_str(), false, nullptr},
            {"a 19-character name and a longer one are refused, not merged", t_collide19.c_str(), false, nullptr},
            {"unknown bound type is an error", t_bound.c_str(), false, nullptr},
            {"BV gives [0, 1] binary", t_bv.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.columns[1].lower, 0);
                 EXPECT_EQ(s.columns[1].upper, 1);
                 EXPECT_EQ(s.columns[1].kind, zk::lp::column_kind::binary);
             }},
            {"set names left out", t_noset.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows[0].upper, 4);
                 EXPECT_EQ(s.rows[1].lower, 1);
                 EXPECT_EQ(s.columns[1].lower, -infinity);
                 EXPECT_EQ(s.columns[0].lower, -2);
             }},
            {"set names kept before a trailing word or a missing value", t_set_trailing.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows[0].upper, 4);
                 // The bound without a value counts as an upper bound of 0 on y. Had bnd been
                 // taken for the column, y would not have received it.
                 EXPECT_EQ(s.columns[1].upper, 0);
             }},
            {"entry for a missing row", t_norow.c_str(), false, nullptr},
            {"quadratic section is refused", t_quad.c_str(), false, nullptr},
            {"objective right-hand side is the negated constant", t_obj_rhs.c_str(), true,
             [](const lp_storage& s) { EXPECT_EQ(s.objective_constant, -2.5); }},
            {"ranges by row kind", t_ranges.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows[0].lower, 1);
                 EXPECT_EQ(s.rows[0].upper, 4);
                 EXPECT_EQ(s.rows[1].lower, 1);
                 EXPECT_EQ(s.rows[1].upper, 4);
                 EXPECT_EQ(s.rows[2].lower, 4);
                 EXPECT_EQ(s.rows[2].upper, 7);
             }},
            {"integer markers", t_marker.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.columns[0].kind, zk::lp::column_kind::integer);
                 EXPECT_EQ(s.columns[1].kind, zk::lp::column_kind::continuous);
             }},
            {"sense on a data line", t_sense.c_str(), true, [](const lp_storage& s) { EXPECT_TRUE(s.maximize); }},
            {"sense on the header line", t_sense_header.c_str(), true,
             [](const lp_storage& s) { EXPECT_TRUE(s.maximize); }},
            {"sense in lower case", t_sense_lower.c_str(), true, [](const lp_storage& s) { EXPECT_TRUE(s.maximize); }},
            {"OBJNAME word names a later N row", t_objname.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.objective_name, "profit");
                 ASSERT_EQ(s.objective.entries.size(), 1u);
                 EXPECT_EQ(s.objective.entries[0].value, 3);
             }},
            {"OBJNAME word names an empty N row", t_objname_empty.c_str(), false,
             [](const lp_storage& s) { EXPECT_EQ(s.objective_name, "none"); }},
            {"explicit zero creates the column only", t_zero.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.columns.size(), 3u);
                 EXPECT_EQ(s.cells.size(), 3u);
             }},
            {"duplicated row keeps the first", t_dup.c_str(), true,
             [](const lp_storage& s) { EXPECT_EQ(s.rows.size(), 1u); }},
            {"a NUL ends the text", t_nul.c_str(), true,
             [](const lp_storage& s) { EXPECT_EQ(s.columns[1].upper, infinity); }},
        });
}

// Special ordered sets have no place in the LP storage: their lines are
// skipped, and the log says so once (dropping them unannounced would hand
// the solver another model than the file states).
TEST(mps_reader, special_ordered_sets_are_reported_once_and_skipped) {
    // This test stands outside the fixture because it needs to read the log, so it sets up its own
    // capture, parameters and directory.
    zk::test::log_capture capture("linr_sos");
    capture.params().merge_map(zk::linear::param_table());
    zk::test::temp_dir dir{"linr_sos"};
    const std::string path = lp_test::write_file(
        dir, "sos.mps", mps("RHS\n    rhs c1 4\nSOS\n S1 SOS\n    s1 x 1\n    s1 y 2\nENDATA\n"));
    // Empties the capture, so that the text taken after the read holds only what was logged since
    // this point.
    capture.take();
    auto p = zk::linear::make_parser(parser_type::mps);
    ASSERT_TRUE(p->parse_file_data(path));
    const std::string text = capture.take();
    const std::string warning = "MPS format: special ordered sets are not supported; their lines are ignored.";
    const std::size_t first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    // The section has three lines to skip; a second hit would mean that the warning is given per
    // line and not per file.
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
    const lp_storage& s = *p->get_storage();
    EXPECT_EQ(s.rows[0].upper, 4);
    // The members s1 x 1 and s1 y 2 look much like column entries. The count stays at the three
    // cells of the head, so they were not stored as such.
    EXPECT_EQ(s.cells.size(), 3u);
}

// The first case puts many rules into one text, and the later ones mostly break a single rule.
// This reader is stricter than the MPS one in two places: a row name used twice and a name of 21
// characters are refused here, where MPS keeps the first row and cuts the name. A constant is
// accepted in the objective but not in a constraint.
TEST_F(readers, lp_texts) {
    run(parser_type::lp, "lp",
        {
            {"objective, constraints over lines, bounds, lists",
             "\\ comment\nMaximize\n obj: 2 x + 3.5e-1 y\n - 1e+2 z + 4\nSubject To\n c1: x + y\n  <= 10\n x - z >= -5\n"
             "Bounds\n -inf <= x <= 8\n y free\n z >= -3\n 1 <= w <= 2\nGenerals\n x\nBinaries\n z\nEnd\n",
             true,
             [](const lp_storage& s) {
                 EXPECT_TRUE(s.maximize);
                 EXPECT_EQ(s.objective_name, "obj");
                 EXPECT_EQ(s.objective_constant, 4);
                 ASSERT_EQ(s.objective.entries.size(), 3u);
                 EXPECT_EQ(s.objective.entries[1].value, 0.35);
                 // The minus sign stands on a new line and apart from its number, and the exponent
                 // has a plus sign of its own: - 1e+2 z has to give -100.
                 EXPECT_EQ(s.objective.entries[2].value, -100);
                 ASSERT_EQ(s.rows.size(), 2u);
                 EXPECT_EQ(s.rows[0].upper, 10);
                 // The second constraint has no label, so its name is made from its position
                 // counted from 0.
                 EXPECT_EQ(s.rows[1].name.str(), "r_1");
                 EXPECT_EQ(s.rows[1].lower, -5);
                 EXPECT_EQ(s.columns[0].lower, -infinity);
                 EXPECT_EQ(s.columns[0].upper, 8);
                 EXPECT_EQ(s.columns[0].kind, zk::lp::column_kind::integer);
                 EXPECT_EQ(s.columns[1].lower, -infinity);
                 // Being listed under Binaries sets the kind of z but leaves the lower bound of -3
                 // from the Bounds section, whereas BV in MPS sets the bounds too.
                 EXPECT_EQ(s.columns[2].lower, -3);
                 EXPECT_EQ(s.columns[2].kind, zk::lp::column_kind::binary);
             }},
            {"ranged row and a plus sign on the right",
             "min\n x + y\nst\n r: 2 <= x + y <= 8\n q: x - y >= +1\nend\n", true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows[0].lower, 2);
                 EXPECT_EQ(s.rows[0].upper, 8);
                 EXPECT_EQ(s.rows[1].lower, 1);
             }},
            {"constant in a constraint", "min\n x\nst\n c: x + 3 >= 1\nend\n", false, nullptr},
            {"variable on the right", "min\n x\nst\n c: x >= y\nend\n", false, nullptr},
            {"bad sense", "min\n x\nst\n c: x <> 1\nend\n", false, nullptr},
            {"duplicated row", "min\n x\nst\n c: x >= 1\n c: x <= 4\nend\n", false, nullptr},
            {"quadratic objective", "min\n obj: x + [ x ^ 2 ] / 2\nst\n c: x >= 1\nend\n", false, nullptr},
            {"+inf as a lower bound", "min\n x\nst\n c: x >= 1\nbounds\n +inf <= x <= 4\nend\n", false, nullptr},
            {"malformed coefficient", "min\n 1.2.3 x\nst\n c: x >= 1\nend\n", false, nullptr},
            {"over-long name", "min\n abcdefghijklmnopqrstu\nst\n c: abcdefghijklmnopqrstu >= 1\nend\n", false, nullptr},
            {"no constraints", "min\n x\nend\n", false, nullptr},
            {"unknown variable in a list is skipped", "min\n x\nst\n c: x >= 1\ngenerals\n q x\nend\n", true,
             [](const lp_storage& s) { EXPECT_EQ(s.columns[0].kind, zk::lp::column_kind::continuous); }},
        });
}

TEST_F(readers, zklp_texts) {
    // The p lines form the header, and its counts have to agree with what follows: two r lines,
    // two c lines, three a lines and one t line. Indices start at 0. An r line gives the lower
    // limit, the kind and the upper limit; a c line may add bounds in brackets, with a trailing i
    // for an integer column. The refused cases below break these rules one at a time, such as
    // cells=2 with a single a line.
    const char* const good =
        "p name=m one \np objective_name=cost \np rows=2  columns=2  cells=3  objectives=1  rhs=2  bounds=1  c0=1.5  extremum=MAX \n"
        "r 0 -inf L 4 \t\"c1\" \nr 1 1 G +inf \t\"c2\" \nc 0 \t\"x\" \nc 1 \t\"y\" [-2.5 1e3]i \n"
        "t 0 2 \na 0 0 1 \na 0 1 1 # comment\na 1 0 3 \n";
    run(parser_type::zklp, "zklp",
        {
            {"complete model", good, true,
             [](const lp_storage& s) {
                 // The value runs to the end of the line, so the blank inside the name stays while
                 // the one after it is dropped.
                 EXPECT_EQ(s.model_name, "m one");
                 EXPECT_TRUE(s.maximize);
                 EXPECT_EQ(s.objective_constant, 1.5);
                 EXPECT_EQ(s.columns[1].lower, -2.5);
                 EXPECT_EQ(s.columns[1].upper, 1000);
                 EXPECT_EQ(s.columns[1].kind, zk::lp::column_kind::integer);
                 EXPECT_EQ(s.rows[1].kind, zk::lp::G);
             }},
            {"header count differs", "p rows=1 columns=1 cells=2 objectives=1 \nr 0 0 L 1 \"r\" \nc 0 \"x\" \nt 0 1 \na 0 0 1 \n",
             false, nullptr},
            {"malformed number", "p rows=1 columns=1 cells=1 objectives=1 \nr 0 0 L 1x \"r\" \nc 0 \"x\" \nt 0 1 \na 0 0 1 \n",
             false, nullptr},
            {"cell before the header", "a 0 0 1 \np rows=1 columns=1 cells=1 objectives=0 \n", false, nullptr},
            {"unnamed column", "p rows=1 columns=2 cells=1 objectives=1 \nr 0 0 L 1 \"r\" \nc 0 \"x\" \nt 0 1 \na 0 0 1 \n",
             false, nullptr},
            {"header count beyond the file", "p rows=2000000000 columns=1 \n", false, nullptr},
            {"column index beyond the columns",
             "p rows=1 columns=1 cells=1 objectives=1 rhs=1 \nr 0 0 L 1 \"r\" \nc 0 \"x\" \nc 5 \"y\" \nt 0 1 \na 0 0 1 \n", true,
             [](const lp_storage& s) { EXPECT_EQ(s.columns.size(), 1u); }},
        });
}

// Row and column numbers start at 1 in the file and at 0 in the storage. The entry 3 4 -1 thus
// lands in row 2 and column 3, and the names are made from the shifted numbers. This is why row
// number 0 and row 3 of a matrix with two rows are both refused.
TEST_F(readers, mtx_texts) {
    run(parser_type::mtx, "mtx",
        {
            {"coordinate matrix", "%%MatrixMarket matrix coordinate real general\n% name: demo\n3 4 3\n1 1 2.5\n3 4 -1\n2 3\n",
             true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows.size(), 3u);
                 EXPECT_EQ(s.columns[3].name.str(), "x_3");
                 EXPECT_EQ(s.rows[2].name.str(), "row_2");
                 ASSERT_EQ(s.cells.size(), 3u);
                 // The entry 2 3 has no third field, and its value is then taken as 1.
                 EXPECT_EQ(s.cells[2].value, 1.0);
             }},
            {"size line with two numbers", "3 4\n1 1 1\n", false, nullptr},
            {"size with a point", "3.0 4 1\n1 1 1\n", false, nullptr},
            {"fewer entries than announced", "3 4 3\n1 1 1\n", false, nullptr},
            {"row number 0", "2 2 1\n0 1 1\n", false, nullptr},
            {"row beyond the size", "2 2 1\n3 1 1\n", false, nullptr},
            {"malformed value", "2 2 1\n1 1 1..5\n", false, nullptr},
            {"comments only", "% nothing\n%% here\n", false, nullptr},
        });
    // The parser here has read nothing, and its save has to answer false.
    EXPECT_FALSE(zk::linear::mtx_parser().save_data_to_file((dir / "x").string()));
}

// Compressed MPS written by the rules of the format, for the reader tests.
class mpsc_writer {
public:
    // The first character tells how long an index is. Positions 23 to 45 stand for 0 to 22 and end
    // it; positions 0 to 22 are a leading digit, followed by one from 46 to 91. For example, 80 =
    // 1 * 46 + 34 is written as a(1) and a(80). With q at most 22 this reaches k = 22 * 46 + 45 =
    // 1057.
    std::string idx(int k) {  // k <= 22 in one character, else base 46
        if (k <= 22) return std::string(1, a(k + 23));
        std::string s;
        int q = k / 46, r = k % 46;
        s += a(q);  // q <= 22 for these tests
        s += a(r + 46);
        return s;
    }
    // Decimal literal D * 10^E with D < 92^2.
    std::string num(long long d, int e, bool negative = false) {
        // Short form for the whole numbers 0 to 5, in one character: positions 63 to 68 when
        // positive and 86 to 91 when negative. They lie above the positions 46, 47, 69 and 70 that
        // open the long form, so the two can't be confused.
        if (e == 0 && d <= 5) return std::string(1, a((negative ? 69 : 46) + 17 + static_cast<int>(d)));
        // v says whether a second base-92 digit follows. After the opening character comes the
        // exponent, moved up by 50, then the digits. So 2.5, given as d = 25 and e = -1, becomes
        // a(46), a(49), a(25), while d = 100 needs the two digits 1 and 8. The sign comes from the
        // flag alone, so d must not be negative.
        const int v = d >= 92 ? 1 : 0;
        std::string s(1, a((negative ? 69 : 46) + v));
        s += a(e + 50);
        if (v) {
            s += a(static_cast<int>(d / 92));
            s += a(static_cast<int>(d % 92));
        } else {
            s += a(static_cast<int>(d));
        }
        return s;
    }
    // There is no range check, so callers have to keep i between 0 and 91.
    char a(int i) const { return alphabet[static_cast<std::size_t>(i)]; }
    // A character's position is its digit value, so the order matters. These are the 92 printable
    // ASCII characters after the blank without the colon and the backslash.
    std::string alphabet = "!\"#$%&'()*+,-./0123456789;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
};

// Name and statistics lines, then data lines with a check line after each
// 71 of them and after the last.
std::string mpsc_file(const std::vector<std::string>& stats, const std::vector<std::string>& data,
                      const zk::linear::mpsc_parser& p) {
    std::string out = "NAME tiny\n" + stats[0] + "\n" + stats[1] + "\n";
    // A check line opens with a blank and then has one character per data line, so it is full at
    // 72 characters, that is, after 71 data lines.
    std::string check = " ";
    for (const std::string& l : data) {
        out += l + "\n";
        // The character comes from the parser's own function, so these files show that reading
        // agrees with check_char, not that check_char itself follows the format.
        check += p.check_char(l);
        if (check.size() == 72) {
            out += check + "\n";
            check = " ";
        }
    }
    // When the last data line has just filled a block, only the opening blank is left, and no
    // further check line is written.
    if (check.size() > 1) out += check + "\n";
    return out;
}

// A line that starts with idx(0) opens a column or a named set, and the lines after it hold pairs
// of row index and value. A value may also be an index into the number table: y has idx(1) as its
// value in row 2 and so gets 2.5. The two can be told apart because idx starts below position 46
// and num at 46 or above. The bound line gives the type, column 2 and the value 3, which becomes
// the upper bound of y.
std::vector<std::string> tiny_data(mpsc_writer& w) {
    // Rows 1 obj, 2 c1 (L), 3 c2 (G); columns x, y; the table holds 2.5.
    return {w.num(25, -1),
            "Nobj", "Lc1", "Gc2",
            w.idx(0) + "x", w.idx(1) + w.num(1, 0) + w.idx(2) + w.num(2, 0), w.idx(3) + w.num(1, 0),
            w.idx(0) + "y", w.idx(1) + w.num(1, 0, true) + w.idx(2) + w.idx(1),
            w.idx(0) + "RHS", w.idx(2) + w.num(4, 0) + w.idx(3) + w.num(1, 0),
            w.idx(0) + "BND", w.idx(1) + w.idx(2) + w.num(3, 0)};
}

TEST_F(readers, mpsc_files) {
    mpsc_writer w;
    // This parser only supplies check characters; run() makes its own parsers for the reading.
    zk::linear::mpsc_parser p;
    const std::vector<std::string> stats = {"3 2 2 5 0 2 0 0", "0 1 1"};
    auto data = tiny_data(w);
    const std::string good = mpsc_file(stats, data, p);
    auto check_tiny = [](const lp_storage& s) {
        EXPECT_EQ(s.model_name, "tiny");
        ASSERT_EQ(s.rows.size(), 2u);
        ASSERT_EQ(s.columns.size(), 2u);
        EXPECT_EQ(s.columns[1].name.str(), "y");
        ASSERT_EQ(s.objective.entries.size(), 2u);
        EXPECT_EQ(s.objective.entries[1].value, -1);
        ASSERT_EQ(s.cells.size(), 3u);
        EXPECT_EQ(s.cells[2].value, 2.5);  // through the number table
        EXPECT_EQ(s.rows[0].upper, 4);
        EXPECT_EQ(s.rows[1].lower, 1);
        EXPECT_EQ(s.columns[1].upper, 3);
    };
    // Turning L into G leaves a well-formed row line, so the check character is what gives the
    // change away.
    std::string damaged = good;
    damaged[damaged.find("Lc1")] = 'G';
    // data[9] is the line that opens RHS, so the text stops after the columns. A line added
    // earlier in tiny_data would move this index. With fewer than 71 data lines the sole check
    // line stood at the end and is cut off too.
    std::string truncated = good.substr(0, good.find(data[9]));
    // The first statistics line has seven numbers instead of eight, and no data follows, so the
    // read has to fail on the header.
    std::string bad_stats = "NAME tiny\n3 2 2 5 0 2 0\n0 1 1\n";
    // A long model: 80 rows need two check blocks.
    std::vector<std::string> many = {w.num(25, -1)};
    // The table line and the first 70 rows fill the first block, so a check line falls in the
    // middle of the row section and must not be taken for a row.
    for (int i = 1; i <= 80; ++i) many.push_back("L" + std::string("r") + std::to_string(i));
    many.push_back(w.idx(0) + "x");
    // Rows 1 to 22 use the one-character index and rows 23 to 80 the two-character one, so both
    // forms are read within one column.
    for (int i = 1; i <= 80; ++i) many.push_back(w.idx(i) + w.num(1, 0));
    many.push_back(w.idx(0) + "RHS");
    many.push_back(w.idx(1) + w.num(2, 0));
    const std::string longer = mpsc_file({"80 1 0 80 0 1 0 0", "0 0 1"}, many, p);
    run(parser_type::mpsc, "mpsc",
        {
            {"tiny model", good.c_str(), true, check_tiny},
            {"check-sum mismatch", damaged.c_str(), false, nullptr},
            {"truncated section", truncated.c_str(), false, nullptr},
            {"bad first statistics line", bad_stats.c_str(), false, nullptr},
            {"two check blocks", longer.c_str(), true,
             [](const lp_storage& s) {
                 EXPECT_EQ(s.rows.size(), 80u);
                 EXPECT_EQ(s.cells.size(), 80u);
                 EXPECT_EQ(s.rows[0].upper, 2);
             }},
        });
    // The same file gzip-compressed, with the expanded MPS text written beside the log.
    quiet.scope().params().set_bool(zk::store::fw::mpsc_out_mps_file_saving, true);
    // This comes before q reads the file, so that the expanded text lands in the directory of this
    // test.
    quiet.scope().log().set_log_file((dir / "run").string());
    // compressBound is meant for the zlib wrapper; the 64 bytes on top leave room for the longer
    // gzip header and trailer.
    std::string gz(compressBound(good.size()) + 64, '\0');
    {
        z_stream zs{};
        // Adding 16 to the window size of 15 bits asks zlib for a gzip wrapper. The file is still
        // named tiny.mpsc, so its name does not show that it is compressed.
        ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(good.data()));
        zs.avail_in = static_cast<uInt>(good.size());
        zs.next_out = reinterpret_cast<Bytef*>(gz.data());
        zs.avail_out = static_cast<uInt>(gz.size());
        // Z_STREAM_END means that the one call wrote everything; a buffer that was too small would
        // return another code.
        ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        // Drops the unused rest of the buffer, which would otherwise end up in the file as zero
        // bytes after the gzip data.
        gz.resize(zs.total_out);
        deflateEnd(&zs);
    }
    zk::linear::mpsc_parser q;
    ASSERT_TRUE(q.parse_file_data(lp_test::write_file(dir, "tiny.mpsc", gz)));
    check_tiny(*q.get_storage());
    ASSERT_FALSE(q.get_saved_file_name().empty());
    zk::linear::mps_parser back;
    ASSERT_TRUE(back.parse_file_data(q.get_saved_file_name()));
    // Closes the circle: the MPS text written from the compressed model has to give the same model
    // through the other reader.
    lp_test::expect_same_model(*q.get_storage(), *back.get_storage());
}

TEST_F(readers, shared_format_samples_read_or_fail_cleanly) {
    struct sample {
        const char* file;
        bool ok;
    };
    // The flag says only whether the read succeeds; the content of these files is not checked. A
    // file in the error folder may well be readable, as const_in_obj.lp is, so the folder does not
    // decide the flag.
    const sample samples[] = {
        {"lp/test.lp", true},          {"lp/conti.lp", true},           {"lp/Sudoku.lp", true},
        {"lp/empty_obj_1.lp", true},   {"lp/test-semiint.lp", true},    {"lp/error/const_in_obj.lp", true},
        {"lp/test-qp.lp", false},      {"lp/test-qcp.lp", false},       {"lp/test-indicator.lp", false},
        {"lp/factor35.lp", false},     {"lp/error/inconsistent-bound-neg-inf.lp", false},
        {"lp/error/inconsistent-bound-pos-inf.lp", false},
        {"mps/example2.mps", true},    {"mps/ranges.mps", true},        {"mps/sc.mps", true},
        {"mps/intvar1.mps", true},     {"mps/sos.mps", true},           {"mps/quadobj1.mps", false},
        {"mps/quadobj2.mps", false},   {"mps/test-qcp.mps", false},     {"mps/ind1.mps", false},
    };
    for (const sample& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string path = lp_test::data_dir() + "/lp/formats/" + s.file;
        // The test looks for .lp with its dot, so the folder name lp/ does not count and the
        // file's extension picks the reader.
        auto p = zk::linear::make_parser(std::string(s.file).find(".lp") != std::string::npos ? parser_type::lp
                                                                                              : parser_type::mps);
        EXPECT_EQ(p->parse_file_data(path), s.ok);
    }
}

}  // namespace
