// DIMACS and solution reader messages, output files, the main-state guards
// and the parameter table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cnf_oracle.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/search/radix_sort.h"
#include "tests/cnf/alloc_failure.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

// Streams the file's buffer into a string in one go. A file that cannot be opened also gives an
// empty string, so the check against "" below means something only because the writer's return
// value was asserted first.
std::string read_all(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One input text with the expected verdict and message. The message is compared whole, not
// searched for. The DIMACS test reads it only for refused texts. The solution test also checks it
// for accepted ones, where a reader may leave a note behind.
struct parse_case {
    const char* text;
    bool ok;
    const char* error;
};

}  // namespace

TEST(CdstParser, DimacsMessages) {
    // The accepted texts mark the tolerant spots: tabs around the header words, line feeds between
    // the two header numbers, and a comment that starts right after a literal ("2c trailing") with
    // the closing 0 on the next line. The refused ones stop the reader at successive points of the
    // header, then inside the clauses, then at the clause count.
    const parse_case cases[] = {
        {"p cnf 3 2\n1 -2 0\n2 3 0\n", true, ""},
        {"c comment\np \t cnf 3 1\n1 2 3 0\n", true, ""},
        {"p cnf 3\n\n2\n1 2 0\n-3 0\n", true, ""},
        {"p cnf 3 1\n1 2c trailing\n 0\n", true, ""},
        {"c only", false, "unexpected end-of-file in header comment"},
        {"x cnf 1 1\n", false, "expected <c> or <p>"},
        {"pcnf 1 1\n", false, "expected white space after 'p'"},
        {"p dnf 1 1\n", false, "expected 'c' after 'p '"},
        {"p cxf 1 1\n", false, "expected 'n' after 'p c'"},
        {"p cnx 1 1\n", false, "expected 'f' after 'p cn'"},
        {"p cnf1 1\n", false, "expected space after 'p cnf'"},
        {"p cnf x 1\n", false, "expected digit after 'p cnf '"},
        {"p cnf 3x 1\n", false, "expected space after 'p cnf 3'"},
        {"p cnf 3 x\n", false, "expected digit after 'p cnf 3 '"},
        {"p cnf 3 2", false, "expected new-line after 'p cnf 3 2'"},
        {"p cnf 3 2 x\n", false, "expected new-line after 'p cnf 3 2'"},
        {"p cnf 99999999999 1\n", false, "{9} - too large <<max-var>> in header"},
        {"p cnf 3 1\n4 0\n", false, "literal <4> exceeds maximum variable <3>"},
        {"p cnf 3 1\n1 -2x 0\n", false, "expected white space after <-2>. Symbol: <x>"},
        {"p cnf 3 1\n1 - 2 0\n", false, "{ } - expected digit after '-'"},
        {"p cnf 3 1\n1 y 0\n", false, "{y} - expected digit or '-'"},
        {"p cnf 3 1\na 0\n", false, "expected not 'a'"},
        {"p cnf 3 1\n99999999999 0\n", false, "{9} - literal too large (999999999)"},
        {"p cnf 3 1\n1 2", false, "last clause without terminating '0'"},
        {"p cnf 3 2\n1 2 0\n", false, "clause missing"},
        {"p cnf 3 1\n1 0\n2 0\n", false, "too many clauses (parsed = 2)"},
        {"p cnf 3 1\n1 0c", false, "unexpected end-of-file in comment"},
    };
    // Solver, reader and parser are built anew for each text, because the error and the literals
    // are kept in the reader and would carry over to the next case.
    for (const parse_case& c : cases) {
        cdst::cd_solver s;
        s.init();
        auto reader = std::make_shared<cdst::text_reader>();
        cdst::Parser p(&s, reader);
        const bool ok = p.parse_cnf_text(c.text);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(reader->error, c.error) << c.text;
        }
    }
    // the first case's content
    cdst::cd_solver s;
    s.init();
    auto reader = std::make_shared<cdst::text_reader>();
    cdst::Parser p(&s, reader);
    ASSERT_TRUE(p.parse_cnf_text("p cnf 3 2\n1 -2 0\n2 3 0\n"));
    // The reader keeps one flat list in which each clause ends with its 0, so the two clauses give
    // six entries. The header numbers are kept apart from it.
    EXPECT_EQ(reader->literals, (std::vector<int>{1, -2, 0, 2, 3, 0}));
    EXPECT_EQ(reader->header_vars, 3);
    EXPECT_EQ(reader->header_clauses, 2);
}

TEST(CdstParser, SolutionMessages) {
    // Accepted texts need no closing 0 after the values: "v 3" followed by an empty value line is
    // enough. Unlike in DIMACS text, a comment directly after a value ("1c") is refused.
    const parse_case cases[] = {
        {"s SATISFIABLE\nv 1 -2 3 0\n", true, ""},
        {"c x\ns OPTIMUM_FOUND\nv 1\nv -2 3 0\n", true, ""},
        {"s SATISFIABLE\nv 1 -2\nv 3\nv\n", true, "expected ' ' after 'v'"},  // the line feed after the last 'v'
        {"s SATISFIABLE\nv 1 -2\nv 3\nv \n", true, ""},
        {"s UNKNOWN\nv 1 0\n", false, ""},
        {"", false, "missing 's' line"},
        {"c x", false, "unexpected end-of-file in comment"},
        {"\ns SATISFIABLE\n", false, "expected 'c' or 's'"},
        {"s SATISFIABLE\nv 1\n\nv 2 0\n", false, "expected 'v' at start-of-line"},
        {"s SATISFIABLE\nv 1c\n", false, "unexpected comment"},
        {"s SATISFIABLE\nv 1 1 0\n", false, "variable <1> occurs twice"},
        // a stray character after the status word is noted and consumed, and the
        // value lines start right after it
        {"s SATISFIABLE \t\nv 1 -2 3 0\n", true, ""},
        {"s SATISFIABLE xv 1 -2 3 0\n", true, "expected new line after 's SATISFIABLE'"},
        {"s SATISFIABLE x\nv 1 -2 3 0\n", false, "expected 'v' at start-of-line"},
        {"s SATISFIABLE\nvx1 -2 3 0\n", true, "expected ' ' after 'v'"},
    };
    for (const parse_case& c : cases) {
        cdst::cd_solver s;
        s.init();
        // The values run up to variable 3, and no clause is added here that would make the solver
        // know these variables.
        s.reserve(3);
        auto reader = std::make_shared<cdst::text_reader>();
        cdst::Parser p(&s, reader);
        EXPECT_EQ(p.parse_solution_text(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(reader->error, c.error) << c.text;
        }
        if (c.ok) {
            // The solution is indexed by variable and slot 0 stays 0, so "1 -2 3" is stored as {0,
            // 1, -1, 1}.
            EXPECT_EQ(s.external->solution, (std::vector<std::int8_t>{0, 1, -1, 1})) << c.text;
            EXPECT_EQ(reader->error, c.error) << c.text;  // the note a readable file leaves, if any
        }
    }
}

TEST(CdstParser, ReadDimacsAndSolutionFiles) {
    const std::string cnf = tmp_path("in.cnf"), sol = tmp_path("in.sol"), bad = tmp_path("bad.sol");
    {
        // Each stream is a temporary that is destroyed at the end of its statement, which flushes
        // and closes the file before anything reads it.
        std::ofstream(cnf) << "p cnf 3 2\n1 -2 0\n2 3 0\n";
        std::ofstream(sol) << "s SATISFIABLE\nv 1 2 -3 0\n";
        std::ofstream(bad) << "s SATISFIABLE\nv -1 -2 -3 0\n";
    }
    cdst::options o = cdst::options::defaults();
    o.check_internal = true;
    cdst::cd_solver s(o);
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    EXPECT_FALSE(s.read_dimacs());  // no file name
    s.text_parser->cnf_file_name = cnf;
    ASSERT_TRUE(s.read_dimacs());
    EXPECT_TRUE(s.read_dimacs());  // still configuring
    // Reading only fills the reader; the clauses reach the solver through this loop. The first
    // literal added ends the configuring state, which is why the next read is refused.
    for (int l : s.text_parser->literals) s.add(l);
    EXPECT_FALSE(s.read_dimacs());  // clauses were added
    // The values 1, 2, -3 satisfy (1 ∨ ¬2) through 1 and (2 ∨ 3) through 2, hence 10.
    EXPECT_EQ(s.read_solution(sol), 10);
    EXPECT_EQ(s.read_solution(bad), 101);  // values already loaded: "occurs twice"
    // A second solver is needed to judge the bad file by its values, since the first one already
    // holds a solution and stops at the repeated variable.
    cdst::cd_solver t(o);
    t.init();
    t.text_parser = std::make_shared<cdst::text_reader>();
    t.add(1);
    t.add(-2);
    t.add(0);
    t.add(2);
    t.add(3);
    t.add(0);
    // With 1, 2 and 3 all false, (1 ∨ ¬2) holds through ¬2 but (2 ∨ 3) is false, so the answer is
    // 20. A file that cannot be read gives 101 instead, as the next check shows.
    EXPECT_EQ(t.read_solution(bad), 20);
    EXPECT_EQ(t.read_solution(tmp_path("missing.sol")), 101);
    for (const auto& p : {cnf, sol, bad}) std::remove(p.c_str());
}

// A failed read is logged with the file name and the position record: line
// number, position in the line and in the file, the line's text and the error.
TEST(CdstParser, ParseErrorsLogThePositionRecord) {
    zk::test::log_capture cap("cdst_parse_position");
    const std::string cnf = tmp_path("pos.cnf"), sol = tmp_path("pos.sol");
    std::ofstream(cnf) << "p cnf 3 2\n1 -2 0\n2 -5 0\n";
    std::ofstream(sol) << "s SATISFIABLE\nv 1 x 0\n";
    cdst::cd_solver s(cdst::options::defaults());
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    s.text_parser->cnf_file_name = cnf;
    // Drops what was logged during set-up, so that the text taken after the read belongs to the
    // read alone.
    cap.take();
    EXPECT_FALSE(s.read_dimacs());
    const std::string cnf_log = cap.take();
    // "2 -5" is read up to the blank after 5: offset 5 of line 3, which starts at 17
    EXPECT_NE(cnf_log.find("Parsing error in file: <" + cnf +
                           "> __ Info: {Line number <3>; pos in line <5>; file global pos <22>; line data \"2 -5 0\"; "
                           "err desc <literal <-5> exceeds maximum variable <3>> }"),
              std::string::npos)
        << cnf_log;
    s.reserve(3);
    EXPECT_EQ(s.read_solution(sol), 101);
    const std::string sol_log = cap.take();
    // The first line takes 14 characters with its line feed. In "v 1 x 0" the x is at offset 4 and
    // has been consumed when the error is raised, so the position is 5 in the line and 14 + 5 = 19
    // in the file.
    EXPECT_NE(sol_log.find("Parsing solution error in file: <" + sol +
                           "> __ Info: {Line number <2>; pos in line <5>; file global pos <19>; line data \"v 1 x 0\"; "
                           "err desc <{x} - expected digit or '-'> }"),
              std::string::npos)
        << sol_log;
    for (const auto& p : {cnf, sol}) std::remove(p.c_str());
}

// A folder named as the input is refused like a missing file (its reported
// size made the reader ask for an impossible buffer: std::bad_alloc).
TEST(CdstParser, FolderAsInputIsRefused) {
    const std::string dir = tmp_path("folder_as_input");
    std::filesystem::create_directories(dir);
    cdst::text_reader r;
    r.cnf_file_name = dir;
    // Starts as true so that the check below can pass only if the call returned and stored false;
    // after an exception it would still be true. The 0 in `sol` further down serves the same end,
    // as 101 is expected there.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = r.load_cnf_data());
    EXPECT_FALSE(loaded);
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    s.text_parser->cnf_file_name = dir;
    EXPECT_FALSE(s.read_dimacs());
    int sol = 0;
    EXPECT_NO_THROW(sol = s.read_solution(dir));
    EXPECT_EQ(sol, 101);
    std::filesystem::remove_all(dir);
}

TEST(CdstOutput, WriteDimacsIsEquisatisfiable) {
    for (int i = 0; i < 12; i++) {
        // About 4.2 clauses per variable is close to the point where random 3-literal formulas
        // turn from mostly satisfiable to mostly unsatisfiable, so both answers can come up over
        // the rounds.
        formula f = random_ksat(40, 168, 3, 7000 + i);
        f.clauses.push_back({5});  // root unit: simplified away in the output
        cdst::cd_solver s;
        s.init();
        load(s, f);
        const std::string path = tmp_path("out.cnf");
        ASSERT_TRUE(s.write_dimacs(path, 0));
        const std::string text = read_all(path);
        cdst::cd_solver r;
        r.init();
        auto reader = std::make_shared<cdst::text_reader>();
        cdst::Parser p(&r, reader);
        ASSERT_TRUE(p.parse_cnf_text(text)) << reader->error;
        formula g{int(reader->header_vars), {}};
        std::vector<int> cur;
        // Rebuilds the clauses from the flat list: literals gather in `cur` until a 0 closes the
        // clause.
        for (int l : reader->literals) {
            if (l) {
                cur.push_back(l);
                // With 5 fixed to true, clauses that contain 5 are satisfied and ¬5 drops out of
                // the others, so neither sign may appear in the written file.
                EXPECT_NE(std::abs(l), 5);
            } else {
                // A lone 0 pushes an empty clause. This must be kept, because it is how the writer
                // states that the formula is already contradictory.
                g.clauses.push_back(cur);
                cur.clear();
            }
        }
        // The header may name 0 variables, as in "p cnf 0 1"; the oracle is given at least one.
        g.vars = std::max(g.vars, 1);
        // Only the answers are compared. The written formula has lost variable 5 and may differ in
        // its models, so equal satisfiability is what can be asked for.
        EXPECT_EQ(minisat_status(g), minisat_status(f)) << i;
        std::remove(path.c_str());
    }
}

TEST(CdstOutput, DimacsHeaderAndExtensionFile) {
    const std::string path = tmp_path("h.cnf"), ext = tmp_path("h.ext");
    {
        cdst::cd_solver s;
        s.init();
        ASSERT_TRUE(s.write_dimacs(path, 0));
        EXPECT_EQ(read_all(path), "p cnf 0 0\n");
        // The second argument raises the variable count in the header: the solver has no
        // variables, yet 9 are announced.
        ASSERT_TRUE(s.write_dimacs(path, 9));
        EXPECT_EQ(read_all(path), "p cnf 9 0\n");
        EXPECT_FALSE(s.write_dimacs("", 0));
        ASSERT_TRUE(s.write_extension(ext));
        EXPECT_EQ(read_all(ext), "");
    }
    {
        cdst::cd_solver s;
        s.init();
        s.add(-5);
        s.add(0);
        s.add(1);
        s.add(2);
        s.add(0);
        ASSERT_TRUE(s.write_dimacs(path, 0));
        // The unit ¬5 is left out of the formula, so the header counts 2 variables and 1 clause
        // although variable 5 was used. What was left out goes to the extension file instead.
        EXPECT_EQ(read_all(path), "p cnf 2 1\n1 2 0\n");
        ASSERT_TRUE(s.write_extension(ext));
        // An entry is a clause and then its witness, each closed by 0. For a unit both are the
        // same literal, which gives "-5 0 -5 0".
        EXPECT_EQ(read_all(ext), "-5 0 -5 0\n");
        s.add(-1);
        s.add(0);
        s.add(-2);
        s.add(0);
        ASSERT_TRUE(s.write_dimacs(path, 0));
        // ¬1 and ¬2 together falsify (1 ∨ 2). The output shrinks to one empty clause, written as a
        // line with only 0, over no variables.
        EXPECT_EQ(read_all(path), "p cnf 0 1\n0\n");
    }
    std::remove(path.c_str());
    std::remove(ext.c_str());
}

TEST(CdstOutput, ExtensionStackReplay) {
    // x1 removed with witness 1 for clause (1 2); x3 for clause (3 -2)
    cdst::cd_solver s;
    s.init();
    s.reserve(3);
    cdst::External& e = *s.external;
    // The unit ¬2 fixes variable 2 to false, and the solve brings the solver to a satisfied state
    // before the stack is replaced by hand.
    s.add(-2);
    s.add(0);
    ASSERT_EQ(s.solve(), 10);
    // Newest entry first: (3 -2) is true through -2; (1 2) needs x1.
    e.extension_stack = {0, 1, 0, 1, 2, 0, 3, 0, 3, -2};
    // One slot per variable plus the unused slot 0, each starting as false. A stack entry is
    // stored as 0, witness, 0, clause, so the ten numbers above hold two entries.
    e.vals.assign(4, false);
    e.extend();
    EXPECT_GT(e.model_value(1), 0);
    EXPECT_LT(e.model_value(2), 0);
    EXPECT_LT(e.model_value(3), 0);
    std::string text;
    cdst::WitnessStringWriter w(&text);
    // The walk goes from the newest entry to the oldest and hands over the clause before the
    // witness, the reverse of how the stack stores them.
    ASSERT_TRUE(e.traverse_witnesses_backward(w));
    EXPECT_EQ(text, "3 -2 0 3 0\n1 2 0 1 0\n");
}

TEST(CdstState, GuardsAndTransitions) {
    cdst::cd_solver s;
    EXPECT_EQ(s.state(), 0u);
    EXPECT_FALSE(s.add(1));  // before init
    // Reserving variables works before `init`, unlike adding literals, and already moves the state
    // from 0 to UNKNOWN.
    EXPECT_TRUE(s.reserve(3));
    EXPECT_EQ(s.state(), cdst::UNKNOWN);
    s.init();
    EXPECT_EQ(s.state(), cdst::CONFIGURING);
    EXPECT_TRUE(s.add(5));
    EXPECT_TRUE(s.add(-7));
    EXPECT_EQ(s.state(), cdst::ADDING);
    // The clause (5 ∨ ¬7) is still open here. Only the closing 0 makes the solver ready again and
    // takes the state from ADDING back to UNKNOWN.
    EXPECT_FALSE(s.require_ready_state());
    EXPECT_TRUE(s.add(0));
    EXPECT_EQ(s.state(), cdst::UNKNOWN);
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be negated or turned into a
    // variable index. In the next check, 0 is refused because it ends clauses and is no literal.
    EXPECT_FALSE(s.add(INT32_MIN));
    EXPECT_FALSE(s.assume(0));
    EXPECT_FALSE(s.set_state(6));
    EXPECT_FALSE(s.set_state(0));
    // A refused state change must leave the current state untouched.
    EXPECT_EQ(s.state(), cdst::UNKNOWN);
    EXPECT_STREQ(cdst::main_state_name(0), "wrong_main_state");
    EXPECT_STREQ(cdst::main_state_name(0x6e), "VALID");
    EXPECT_STREQ(cdst::status_short_name(102), "TIMEOUT");
    EXPECT_STREQ(cdst::status_short_name(7), "wrong_status");
    s.assume(3);
    s.assume(3);
    // The repeated assumption is kept twice on the outside, as the caller gave it, but only once
    // in the engine.
    EXPECT_EQ(s.external->assumptions.size(), 2u);
    EXPECT_EQ(s.internal->assumptions.size(), 1u);
    EXPECT_EQ(s.solve(), 10);
    EXPECT_EQ(s.state(), cdst::SATISFIED);
    s.add(-3);
    s.add(0);
    // Adding a clause after a solve drops the assumptions. If 3 were still assumed, the new unit
    // ¬3 would contradict it and the next solve could not return 10.
    EXPECT_TRUE(s.internal->assumptions.empty());
    EXPECT_EQ(s.solve(), 10);
    EXPECT_LT(s.val(3), 0);
}

TEST(CdstState, WitnessRecord) {
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    s.add(1);
    s.add(-2);
    s.add(0);
    s.add(-1);
    s.add(0);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_FALSE(s.print_witness(zk::result_status::sat));  // output switches off
    // The units force the model: ¬1 is given, and (1 ∨ ¬2) then needs ¬2. The record is filled
    // even though nothing is printed.
    EXPECT_EQ(s.witness->literals, (std::vector<int>{-1, -2}));
    EXPECT_EQ(s.witness->status, 10);
    EXPECT_EQ(s.witness->algorithm_name, "cdst");
    // The switch is read at the next call of `print_witness`, so it can be changed on a solver
    // that has already answered.
    s.opts.witness_output = true;
    {
        // the framework's witness record prints the lines; its answer tells
        // whether a witness file was written (none asked for here)
        zk::test::log_capture cap("cdst_witness_lines");
        EXPECT_FALSE(s.print_witness(zk::result_status::sat));
        const std::string text = cap.take();
        EXPECT_NE(text.find("s SATISFIABLE"), std::string::npos) << text;
        EXPECT_NE(text.find("v -1 -2 0"), std::string::npos) << text;
    }
    EXPECT_EQ(s.witness->lines(), (std::vector<std::string>{"s SATISFIABLE", "v -1 -2 0"}));
    // The unit 1 contradicts the earlier ¬1, which turns the same solver's answer from 10 to 20.
    s.add(1);
    s.add(0);
    ASSERT_EQ(s.solve(), 20);
    s.print_witness(zk::result_status::unsat);
    EXPECT_EQ(s.witness->status, 20);
    EXPECT_EQ(s.witness->literals, (std::vector<int>{1, 2}));  // not satisfied: all positive
}

TEST(CdstParams, TableRowsAndOptionDefaults) {
    const zk::store::param_table t = cdst::make_param_table();
    // The first and last entries bound the ids, and the loop then checks the rows between them.
    ASSERT_EQ(t.begin()->first, 1001u);
    ASSERT_EQ(t.rbegin()->first, 1184u);
    std::set<std::string> keys;
    for (const auto& [id, row] : t) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // `rfind` with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(row.key.rfind("cdst.", 0), 0u);
        EXPECT_LE(row.key.size(), 27u) << row.key;
        // The ids are grouped by type: 1001 to 1087 are booleans, 1088 to 1182 integers, 1183 is a
        // real and 1184 a string. A row inserted into the wrong group shifts its neighbours and
        // fails here.
        const auto expected = id <= 1087 ? zk::store::value_type::boolean
                              : id <= 1182 ? zk::store::value_type::integer
                              : id <= 1183 ? zk::store::value_type::real
                                           : zk::store::value_type::string;
        EXPECT_EQ(row.type, expected) << row.key;
    }
    EXPECT_EQ(t.at(1088).key, "cdst.verbose_level");
    EXPECT_EQ(t.at(1146).default_val, "1048576");
    EXPECT_EQ(t.at(1183).default_val, "86400");
    EXPECT_EQ(t.at(1183).min_val, "1.0");
    const cdst::options d = cdst::options::defaults();
    EXPECT_FALSE(d.algorithm_enable);
    // The defaults exist twice, as text in the table and as members of the options; 1048576 and
    // 86400 are checked on both sides.
    EXPECT_EQ(d.reluctant_max, 1048576);
    EXPECT_EQ(d.search_time_limit, 86400.0);
    cdst::options o = d;
    EXPECT_TRUE(o.set("cdst.verbose_level", "5"));
    // A number beyond the range is accepted but cut to the limit: 5 is stored as 3 and `set` still
    // returns true. An unknown key or a value that is not a number is refused.
    EXPECT_EQ(o.verbose_level, 3);
    EXPECT_FALSE(o.set("cdst.nothing", "1"));
    EXPECT_FALSE(o.set("cdst.seed", "x"));
}

TEST(CdstRadixSort, MatchesStableSort) {
    std::mt19937 g(3);
    for (int round = 0; round < 20; round++) {
        const std::size_t n = 1 + g() % 3000;
        std::vector<std::pair<std::uint64_t, int>> v;
        // The masks vary which key bytes differ: only the lowest byte, only bytes 2 and 3, or all
        // eight. With 0xFF there are just 256 possible keys, so a round with up to 3000 entries
        // can have many ties.
        const std::uint64_t mask = round % 3 == 0 ? 0xFF : round % 3 == 1 ? 0xFFFF0000ull : ~0ull;
        // The second member is the original position. It is not part of the key, but the final
        // comparison includes it, so equal keys that swap places are noticed.
        for (std::size_t i = 0; i < n; i++) v.push_back({(std::uint64_t(g()) << 32 | g()) & mask, int(i)});
        auto expected = v;
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::uint64_t, int>> tmp;
        cdst::radix_sort_by_key(v, tmp, [](const auto& x) { return x.first; });
        EXPECT_EQ(v, expected) << "round " << round;
    }
}

namespace {
// Empties both heaps: they hand out the same variables, in the order of
// falling score, smaller index first.
void expect_same_pops_in_score_order(cdst::score_heap& a, cdst::score_heap& b, const std::vector<double>& scores,
                                     int n) {
    // The expected order is collected first, because the loop below empties the heaps and
    // `contains` would then find nothing.
    std::vector<int> expected, popped;
    for (int v = 1; v <= n; v++)
        if (a.contains(v)) expected.push_back(v);
    // `std::sort` does not keep equal elements in place, but the order breaks score ties by index,
    // so no two variables compare equal and the result is unique.
    std::sort(expected.begin(), expected.end(), cdst::score_order{&scores});
    while (!a.empty()) {
        const int v = a.pop_top();
        ASSERT_EQ(v, b.pop_top());
        popped.push_back(v);
    }
    EXPECT_EQ(popped, expected);
}
}  // namespace

// Raising keys with `increased` must move variables exactly as a full
// `update` does, also after all keys changed at once and broke the order;
// the ordered heap hands out variables by falling score, smaller index first.
TEST(CdstScoreHeap, IncreasedMatchesUpdate) {
    std::mt19937 g(11);
    const int n = 300;
    std::vector<double> scores(n + 1, 0.0);
    // Both heaps read the same score array. A key must therefore be written once and then reported
    // to both heaps before they are used again.
    cdst::score_heap a{cdst::score_order{&scores}}, b{cdst::score_order{&scores}};
    for (int v = 1; v <= n; v++) {
        // With 50 possible scores for 300 variables, ties are certain, which exercises the order
        // by index.
        scores[std::size_t(v)] = double(g() % 50);
        a.push(v);
        b.push(v);
    }
    EXPECT_TRUE(a.ordered());
    // copies of both heaps hand out the same sequence
    auto same_order = [&](int step) {
        // Popping works on copies, so the comparison covers the whole content without disturbing
        // the heaps under test.
        cdst::score_heap ca = a, cb = b;
        ASSERT_EQ(ca.size(), cb.size()) << step;
        while (!ca.empty()) ASSERT_EQ(ca.pop_top(), cb.pop_top()) << step;
    };
    // The three phases run the same random steps on different ground: a heap in order, a heap
    // whose order was broken by changing the keys, and one emptied and filled again.
    for (int phase = 0; phase < 3; phase++) {
        for (int step = 0; step < 3000; step++) {
            const int v = 1 + int(g() % n);
            if (g() % 8 == 0) {
                if (!a.empty()) {
                    ASSERT_EQ(a.pop_top(), b.pop_top());
                }
            } else if (g() % 4 == 0) {
                // The variable is drawn at random, so it may be in the heap already; the same
                // holds for the raise below, which may hit a variable that was popped. Both heaps
                // must treat these cases alike.
                a.push(v);
                b.push(v);
            } else {
                scores[std::size_t(v)] += double(g() % 3);  // 0 keeps the key
                a.increased(v);
                b.update(v);
            }
            // The label tells the phase and the step apart: step 42 of phase 1 is reported as
            // 10042.
            same_order(phase * 10000 + step);
        }
        if (phase == 0) {
            // all keys collapse to a few values: ties now go by index, against
            // the order the heap was built in
            for (double& s : scores) s = std::floor(s / 1000.0);
            // The keys were changed behind the heap's back, so it has to be told to look at its
            // order again. From here on the heaps agree only if `increased` and `update` move the
            // same slots, since neither pops by score any more.
            a.recheck_order();
            EXPECT_FALSE(a.ordered());
        }
        if (phase == 1) {
            // the two heaps hold the same slots: they hand out the same order
            while (!a.empty()) ASSERT_EQ(a.pop_top(), b.pop_top());
            ASSERT_TRUE(b.empty());
            // An empty heap counts as ordered again, and the pushes that follow rebuild it
            // properly under the current scores.
            EXPECT_TRUE(a.ordered());
            for (int v = 1; v <= n; v++) {
                a.push(v);
                b.push(v);
            }
        }
    }
    // The final comparison is against a sorted list, which can match only if the heap is in order.
    ASSERT_TRUE(a.ordered());
    expect_same_pops_in_score_order(a, b, scores, n);
}

// One key at a time raised or lowered: `changed` keeps the heap exactly as a
// full `update` does, and both hand out the keys in order.
TEST(CdstScoreHeap, ChangedMatchesUpdate) {
    std::mt19937 g(5);
    const int n = 200;
    std::vector<double> scores(n + 1, 0.0);
    cdst::score_heap a{cdst::score_order{&scores}}, b{cdst::score_order{&scores}};
    for (int v = 1; v <= n; v++) {
        scores[std::size_t(v)] = double(g() % 40);
        a.push(v);
        b.push(v);
    }
    for (int step = 0; step < 5000; step++) {
        const int v = 1 + int(g() % n);
        // Roughly one step in ten pops and one in six of the rest pushes; the others change a key.
        if (g() % 10 == 0) {
            if (!a.empty()) {
                ASSERT_EQ(a.pop_top(), b.pop_top()) << step;
            }
            continue;
        }
        if (g() % 6 == 0) {
            a.push(v);
            b.push(v);
            continue;
        }
        // The remainder is turned into an int before 3 is subtracted. The generator's type is
        // unsigned, so 0 - 3 would otherwise wrap to a huge value instead of -3.
        scores[std::size_t(v)] += double(int(g() % 7) - 3);  // up, down or unchanged
        a.changed(v);
        b.update(v);
        // Pops compare only the top in between; the full content is compared now and then, when a
        // key change falls on a multiple of 500.
        if (step % 500 == 0) {
            cdst::score_heap ca = a, cb = b;
            while (!ca.empty()) ASSERT_EQ(ca.pop_top(), cb.pop_top()) << step;
        }
    }
    expect_same_pops_in_score_order(a, b, scores, n);
}

// A solver whose engine, literal layer or answer record cannot be allocated
// logs which one and refuses every operation without crashing.
TEST(CdstSolver, MemoryThatCannotBeAllocated) {
    zk::test::log_capture cap("cdst_memory");
    const cdst::options o = cdst::options::defaults();
    const long before = alloc_failure::seen.load();
    { cdst::cd_solver probe(o); }
    // Building one solver without any failure measures how many allocations the constructor makes,
    // so the loop below can fail each of them in turn.
    const long per_solver = alloc_failure::seen.load() - before;
    ASSERT_GT(per_solver, 3);
    std::set<std::string> seen;
    const char* const messages[] = {"Memory allocation error for InternalState!", "Memory allocation error for External!",
                                    "Memory allocation error for witness data!"};
    // The extra round past the measured count lets the constructor finish with no failed
    // allocation.
    for (long k = 1; k <= per_solver + 1; k++) {
        cap.take();
        alloc_failure::fail_in(k);
        bool failed = false;
        {
            cdst::cd_solver s(o);
            // Switched off as soon as the constructor is done, so that neither the log capture nor
            // the calls below hit the planned failure.
            alloc_failure::off();
            const std::string text = cap.take();
            for (const char* m : messages)
                if (text.find(m) != std::string::npos) seen.insert(m), failed = true;
            // Not each failed allocation costs the solver one of its parts. Only a logged message
            // marks it as unusable; without one it must still initialise and solve.
            if (failed) {
                EXPECT_FALSE(s.init()) << k;
                EXPECT_FALSE(s.reserve(3)) << k;
                EXPECT_FALSE(s.add(1)) << k;
                EXPECT_EQ(s.solve(), 101) << k;
                // Has no result to check: the call, and the destructor at the end of the block,
                // just have to get through with a part absent.
                s.terminate();
            } else {
                ASSERT_TRUE(s.init()) << k;
                s.add(1), s.add(0);
                EXPECT_EQ(s.solve(), 10) << k;
            }
        }
        alloc_failure::off();
    }
    // Each of the messages must have come up in some round, otherwise a part's failure was never
    // reached.
    EXPECT_EQ(seen.size(), 3u);
}

// Reading a solution file is timed in the "parse" profiling module.
TEST(CdstParser, SolutionReadingIsTimedAsParsing) {
    // Large enough for the reading to take measurable time, as the total must strictly grow.
    const int n = 20000;
    const std::string sol = tmp_path("timed.sol");
    {
        std::ofstream out(sol);
        out << "s SATISFIABLE\n";
        // Ten values per line: "v " comes before 1, 11, 21 and so on, and the line ends after 10,
        // 20, 30. Multiples of 3 are negative. 20000 fills its line, so the closing "v 0" starts a
        // new one.
        for (int v = 1; v <= n; v++) out << (v % 10 == 1 ? "v " : "") << (v % 3 ? v : -v) << (v % 10 == 0 ? "\n" : " ");
        out << "v 0\n";
    }
    cdst::options o = cdst::options::defaults();
    o.profile_status = true;
    cdst::cd_solver s(o);
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    s.reserve(n);
    // Each clause joins two neighbours (v ∨ v+1). Of two neighbours at most one is a multiple of
    // 3, so the other is true in the file and the solution is accepted with 10.
    for (int v = 1; v < n; v++) s.add(v), s.add(v + 1), s.add(0);
    const double before = s.internal->profiles.modules[cdst::pm_parse].total;
    EXPECT_EQ(s.read_solution(sol), 10);
    EXPECT_GT(s.internal->profiles.modules[cdst::pm_parse].total, before);
    EXPECT_FALSE(s.internal->profiles.modules[cdst::pm_parse].active);
    std::remove(sol.c_str());
}

// A solver used directly gets its witness file next to the log file, through
// the framework's witness record.
TEST(CdstState, WitnessFileOfADirectSolver) {
    zk::test::log_capture cap("cdst_witness_file");
    cdst::options o = cdst::options::defaults();
    o.witness_in_file = true;
    cdst::cd_solver s(o);
    s.init();
    for (int l : {1, -2, 0, -1, 0}) s.add(l);
    ASSERT_EQ(s.solve(), 10);
    // True because a witness file was written; with console output alone the same call returns
    // false.
    EXPECT_TRUE(s.print_witness(zk::result_status::sat));
    std::string found;
    // The test does not know the file's name, so it looks for the extension in the folder of the
    // log.
    for (const auto& e : std::filesystem::directory_iterator(cap.dir()))
        if (e.path().extension() == ".wd") found = e.path().string();
    ASSERT_FALSE(found.empty()) << cap.take();
    std::ifstream in(found);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("s SATISFIABLE"), std::string::npos) << text;
    EXPECT_NE(text.find("-1 -2"), std::string::npos) << text;
}

// Both writers go through the framework's file system (missing folders are
// made); write_dimacs reports its restore step ('+' and 'r') or that none
// was needed ('*'); an empty extension gives an empty file.
TEST(CdstState, WritersThroughTheFileSystem) {
    const std::string dir = tmp_path("cdst_writers");
    // Clears what an earlier run may have left, so that the folders are really missing when the
    // writers need them.
    std::filesystem::remove_all(dir);
    for (const std::int64_t restore_all : {0, 2}) {
        cdst::options o = cdst::options::defaults();
        o.report = true;
        o.restore_all = restore_all;
        cdst::cd_solver s(o);
        s.init();
        for (int l : {1, -2, 0, 2, 3, 0}) s.add(l);
        const std::string path = dir + "/sub" + std::to_string(restore_all) + "/f.cnf";
        ASSERT_TRUE(s.write_dimacs(path, 0));
        // The counters are indexed by the event's character. The solver is new in each round, so
        // the counts come from this one write.
        const auto& ev = s.internal->report_events;
        EXPECT_EQ(ev[std::size_t('*')], restore_all > 1 ? 0 : 1);
        EXPECT_EQ(ev[std::size_t('+')], restore_all > 1 ? 1 : 0);
        EXPECT_EQ(ev[std::size_t('r')], restore_all > 1 ? 1 : 0);
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The clauses come out in both settings with the same header; only the reported events
        // differ.
        EXPECT_EQ(text.rfind("p cnf 3 2\n", 0), 0u) << text;
        const std::string ext = dir + "/ext" + std::to_string(restore_all) + "/e.txt";
        ASSERT_TRUE(s.write_extension(ext));
        // Checked before the size, since `file_size` throws for a file that does not exist.
        EXPECT_TRUE(std::filesystem::exists(ext));
        EXPECT_EQ(std::filesystem::file_size(ext), 0u);
    }
    std::filesystem::remove_all(dir);
}
