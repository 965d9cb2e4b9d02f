// The OPB reader, and encoded problems solved by minisat against minisat+ on the same files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pb/pb2cnf.h"
#include "pb/pb_parser.h"
#include "pb_test_util.h"

namespace {

namespace fs = std::filesystem;

// Exercises the OPB reader on text and files, then compares whole encoded problems with a
// reference solver. The text tests call parse_text and inspect the returned constraints, the
// highest variable and the objective, or the error line and message for malformed input. The last
// test writes a random problem into a TempDir, asks minisat+ for the verdict, encodes the parsed
// constraints into one CNF file for minisat and compares the answers. A satisfying model is also
// checked against the parsed constraints. TempDir owns its directory and deletes it with its
// contents on destruction, so paths it returned must not be used after that.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a string literal.
        char tmpl[] = "/tmp/pb_parser_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name, const std::string& content) const {
        const std::string p = path_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. A second call with the same name overwrites the
        // file.
        std::ofstream(p) << content;
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(Parser, ReadsStatementsRelationsAndHeader) {
    PBParser p;
    auto r = p.parse_text("* #variable= 2 #constraint= 1\n+1 x1 +2 ~x2 >= 2 ;\n");
    ASSERT_TRUE(p.is_ok());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].comparator, PBL::GEQ);
    EXPECT_EQ(r[0].geq, 2);
    EXPECT_EQ(r[0].weighted_literals[0].lit, 1);
    EXPECT_EQ(r[0].weighted_literals[1].lit, -2);
    EXPECT_EQ(r[0].weighted_literals[1].weight, 2);
    EXPECT_EQ(p.get_max_var_id(), 2);
    EXPECT_FALSE(p.has_objective_function());

    // This input mixes CRLF line ends, a comment line and a semicolon with no space before it. An
    // equality becomes BOTH with equal bounds, and the B relation gives the upper bound first, so
    // "B 5 2" means at most 5 and at least 2.
    r = p.parse_text("* #variable= 3 #constraint= 3\r\n* comment\r\n+1 x1 +1 x2 = 1 ;\r\n+1 x1 +1 x3 B 5 2 ;\r\n-2 x1 +1 x3 <= 0;\r\n");
    ASSERT_TRUE(p.is_ok());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].comparator, PBL::BOTH);
    EXPECT_EQ(r[0].leq, 1);
    EXPECT_EQ(r[0].geq, 1);
    EXPECT_EQ(r[1].leq, 5);
    EXPECT_EQ(r[1].geq, 2);
    EXPECT_EQ(r[2].comparator, PBL::LEQ);
    EXPECT_EQ(r[2].weighted_literals[0].weight, -2);

    // The header promises three constraints and two follow, which is still a successful read.
    r = p.parse_text("* #variable= 2 #constraint= 3\n+1 x1 >= 1 ;\n+1 x2 >= 1 ;\n");
    EXPECT_TRUE(p.is_ok());
    EXPECT_EQ(r.size(), 2u);
    // A variable above the declared count is reported and kept.
    r = p.parse_text("* #variable= 2 #constraint= 1\n+1 x5 >= 1 ;\n");
    EXPECT_TRUE(p.is_ok());
    EXPECT_EQ(r.at(0).weighted_literals.at(0).lit, 5);
    EXPECT_EQ(p.get_max_var_id(), 5);
    p.parse_text("* #variable= 2 #constraint= 0 #product= 1 sizeproduct= 2\n");
    EXPECT_TRUE(p.is_ok());
    // Two declared variables plus one declared product give 3, although no statement uses a
    // product.
    EXPECT_EQ(p.get_max_var_id(), 3);
}

TEST(Parser, ProductsBecomeDefinedVariables) {
    PBParser p;
    auto r = p.parse_text("* #variable= 2 #constraint= 2\nmin: +4 ~x1 ;\n+3 x1 x2 >= 1 ;\n+1 x2 x1 +1 x1 >= 1 ;\n");
    ASSERT_TRUE(p.is_ok());
    ASSERT_TRUE(p.has_objective_function());
    const std::int32_t neg1 = p.get_obj_constraint().weighted_literals.at(0).lit;
    EXPECT_EQ(neg1, 3);  // product variable of the single literal ~x1, made first
    // A product of k literals is defined by k + 1 clauses, one forcing the product variable and
    // one per literal. The two constraints are followed by 2 definitions for ~x1 and 3 for x1 x2.
    ASSERT_EQ(r.size(), 2u + 2u + 3u);
    EXPECT_EQ(r[0].weighted_literals[0].lit, 4);
    // "x2 x1" gets the same variable as "x1 x2", so the order of the factors does not matter.
    EXPECT_EQ(r[1].weighted_literals[0].lit, 4);
    EXPECT_EQ(p.get_max_var_id(), 4);
    // Definitions in clause form, ascending literal lists: (-1) then (1, 2).
    auto clause_of = [](const PBL::PBConstraint& c) {
        // A clause arrives as a constraint on its negated literals: "a or b" is "not a plus not b
        // is at most 1". Negating each literal restores the clause, and the bound must be one less
        // than its length.
        std::vector<std::int32_t> cl;
        for (const auto& t : c.weighted_literals) cl.push_back(-t.lit);
        EXPECT_EQ(c.leq, static_cast<std::int64_t>(cl.size()) - 1);
        return cl;
    };
    EXPECT_EQ(clause_of(r[2]), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(clause_of(r[3]), (std::vector<std::int32_t>{-3, -1}));
    // This clause makes variable 4 true when x1 and x2 both are; the two after it give the
    // reverse, from 4 to each factor.
    EXPECT_EQ(clause_of(r[4]), (std::vector<std::int32_t>{4, -1, -2}));
    EXPECT_EQ(clause_of(r[5]), (std::vector<std::int32_t>{-4, 1}));
    EXPECT_EQ(clause_of(r[6]), (std::vector<std::int32_t>{-4, 2}));
}

TEST(Parser, FormatExamples) {
    const std::string linear =
        "* #variable= 5 #constraint= 4\n*\n* this is a dummy instance\n*\nmin: 1 x2 -1 x3 ;\n"
        "1 x1 +4 x2 -2 x5 >= 2;\n-1 x1 +4 x2 -2 x5 >= +3;\n1234567890 x4 +4 x3 >= 10;\n"
        "* an equality constraint\n2 x2 +3 x4 +2 x1 +3 x5 = 5;\n";
    const std::string nonlinear =
        "* #variable= 5 #constraint= 4 #product= 5 sizeproduct= 13\n*\n* this is a dummy instance\n*\n"
        "min: 1 x2 x3 -1 x3 ;\n1 x1 +4 x1 ~x2 -2 x5 >= 2;\n-1 x1 +4 x2 -2 x5 >= 3;\n"
        "1234567890 x4 +4 x3 >= 10;\n* an equality constraint\n"
        "2 x2 x3 +3 x4 ~x5 +2 ~x1 x2 +3 ~x1 x2 x3 ~x4 ~x5 >= 5 ;\n";
    PBParser p;
    auto a = p.parse_text(linear);
    ASSERT_TRUE(p.is_ok()) << p.get_error_message();
    EXPECT_EQ(a.size(), 4u);
    // The right side was written as "+3", so an explicit plus sign is accepted there as well.
    EXPECT_EQ(a[1].geq, 3);
    EXPECT_EQ(a[2].weighted_literals[0].weight, 1234567890);
    EXPECT_EQ(p.get_obj_constraint().weighted_literals.size(), 2u);
    auto b = p.parse_text(nonlinear);
    ASSERT_TRUE(p.is_ok()) << p.get_error_message();
    // Products (2,3), (1,-2), (4,-5), (-1,2), (-1,2,3,-4,-5): four constraints, then 5 + 13 definitions.
    EXPECT_EQ(b.size(), 4u + 5u + 13u);
    // Five declared variables and five distinct products give 10.
    EXPECT_EQ(p.get_max_var_id(), 10);
    // The format's own example coefficient needs more than 64 bits: refused with its line.
    std::string big = linear;
    big.replace(big.find("1234567890"), 10, "12345678901234567890");
    EXPECT_TRUE(p.parse_text(big).empty());
    EXPECT_FALSE(p.is_ok());
    EXPECT_EQ(p.get_error_line(), 8);
}

TEST(Parser, MalformedInputFailsCleanlyWithItsLine) {
    struct Case {
        const char* name;
        const char* text;
        std::int64_t line;
    };
    const Case cases[] = {
        {"unknown relation", "* #variable= 2 #constraint= 1\n+1 x1 +1 x2 > 1 ;\n", 2},
        {"strict less", "* #variable= 2 #constraint= 2\n+1 x1 >= 1 ;\n+1 x1 +1 x2 < 1 ;\n", 3},
        {"no literal", "* #variable= 2 #constraint= 1\n+3 >= 1 ;\n", 2},
        {"missing semicolon", "* #variable= 2 #constraint= 2\n+1 x1 >= 1\n+1 x2 >= 1 ;\n", 3},
        {"end inside constraint", "* #variable= 2 #constraint= 1\n+1 x1 +1 x2", 2},
        {"missing right side", "* #variable= 2 #constraint= 1\n+1 x1 >= ;\n", 2},
        {"bad header", "* #variable= two #constraint= 1\n+1 x1 >= 1 ;\n", 1},
        {"no header", "+1 x1 >= 1 ;\n", 1},
        {"garbage", "* #variable= 2 #constraint= 1\n+1 x1 ? x2 >= 1 ;\n", 2},
        {"bad min", "* #variable= 2 #constraint= 1\nmax: +1 x1 ;\n", 2},
        {"x without index", "* #variable= 2 #constraint= 1\n+1 x >= 1 ;\n", 2},
        {"undeclared variable meets products", "* #variable= 2 #constraint= 2\n+1 x1 x2 >= 1 ;\n+1 x3 >= 1 ;\n", 3},
    };
    for (const auto& k : cases) {
        PBParser p;
        // A successful read comes first, so the checks below can tell retained fields from freshly
        // reset ones.
        p.parse_text("* #variable= 4 #constraint= 1\nmin: +1 x4 ;\n+1 x1 >= 1 ;\n");
        ASSERT_TRUE(p.is_ok());
        EXPECT_TRUE(p.parse_text(k.text).empty()) << k.name;
        EXPECT_FALSE(p.is_ok()) << k.name;
        EXPECT_EQ(p.get_error_line(), k.line) << k.name;
        EXPECT_FALSE(p.get_error_message().empty()) << k.name;
        // The fields of the previous successful read stay.
        EXPECT_EQ(p.get_max_var_id(), 4) << k.name;
        EXPECT_TRUE(p.has_objective_function()) << k.name;
    }
    PBParser p;
    EXPECT_TRUE(p.parse_file("/nonexistent/dir/problem.opb").empty());
    EXPECT_FALSE(p.is_ok());
    TempDir dir;
    // The same parser object reads a valid file right after a failure, so the error state must not
    // stick.
    auto r = p.parse_file(dir.file("ok.opb", "* #variable= 1 #constraint= 1\n+1 x1 >= 1 ;\n"));
    EXPECT_TRUE(p.is_ok());
    EXPECT_EQ(r.size(), 1u);
}

// --- minisat against minisat+ -------------------------------------------------

int run(const std::string& cmd) {
    // system returns a wait status, not the exit code, so it is unpacked here. A command that did
    // not exit normally gives -1, which matches neither verdict code of minisat.
    const int st = std::system((cmd + " > /dev/null 2>&1").c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string capture(const std::string& cmd) {
    std::string out;
    FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r");
    // A failed start yields an empty string; the caller then finds neither verdict in it and its
    // assertion fails.
    if (!f) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
    return out;
}

// The reference reader takes no "~": negative literals come from the coefficient signs.
std::string random_opb(pbtest::Generator& g, int nvars, int ncons) {
    std::ostringstream s;
    s << "* #variable= " << nvars << " #constraint= " << ncons << "\n";
    for (int i = 0; i < ncons; ++i) {
        const int terms = g.uniform(2, 5);
        int sum = 0;
        for (int t = 0; t < terms; ++t) {
            const int w = g.uniform(-6, 6);
            // The absolute weights set the scale for the right side, which keeps it near the
            // reachable sums. Weights 5 and -3 on different variables give sum = 8 and a right
            // side from -4 to 4, while the left side ranges from -3 to 5.
            sum += std::abs(w);
            s << (w >= 0 ? "+" : "") << w << " x" << g.uniform(1, nvars) << " ";
        }
        s << (g.uniform(0, 3) == 0 ? "= " : ">= ") << g.uniform(-sum / 2, sum / 2) << " ;\n";
    }
    return s.str();
}

TEST(Parser, EncodedProblemsAgreeWithTheReferenceSolver) {
    if (access("/usr/bin/minisat", X_OK) != 0 || access("/usr/bin/minisat+", X_OK) != 0)
        GTEST_SKIP() << "minisat or minisat+ not installed";
    TempDir dir;
    pbtest::Generator gen(77);
    const PB2CNF_PB_Encoder encoders[] = {PB2CNF_PB_Encoder::ADDER, PB2CNF_PB_Encoder::BEST,
                                          PB2CNF_PB_Encoder::SORTINGNETWORKS, PB2CNF_PB_Encoder::BDD,
                                          PB2CNF_PB_Encoder::BINARY_MERGE, PB2CNF_PB_Encoder::SWC};
    int sat = 0, unsat = 0;
    for (int round = 0; round < 24; ++round) {
        const int nvars = gen.uniform(4, 10);
        const std::string opb = dir.file("p.opb", random_opb(gen, nvars, gen.uniform(2, 7)));
        const std::string ref = capture("/usr/bin/minisat+ " + opb);
        // The leading "s " matters: "SATISFIABLE" alone would also match inside "UNSATISFIABLE".
        const bool ref_sat = ref.find("s SATISFIABLE") != std::string::npos;
        ASSERT_TRUE(ref_sat || ref.find("s UNSATISFIABLE") != std::string::npos) << ref;
        ref_sat ? ++sat : ++unsat;
        PBParser parser;
        const auto constraints = parser.parse_file(opb);
        ASSERT_TRUE(parser.is_ok());
        // Twenty-four rounds over six encoders give each encoder four problems.
        const auto& enc = encoders[round % std::size(encoders)];
        auto cfg = std::make_shared<PBConfigClass>();
        cfg->pb_encoder = enc;
        PB2CNF driver(cfg);
        VectorClauseDatabase db(cfg);
        // Auxiliary variables start above the parser's highest variable. The constraints of a
        // problem share this manager and the database, so their auxiliary variables stay distinct
        // in the joint formula.
        AuxVarManager aux(static_cast<std::int32_t>(parser.get_max_var_id()) + 1);
        for (const auto& c : constraints) ASSERT_TRUE(driver.encode2(c, db, aux));
        std::ostringstream cnf;
        // next_var is the first unused number, so the highest one in use is next_var - 1.
        cnf << "p cnf " << std::max(aux.next_var - 1, nvars) << " " << db.get_clauses()->size() << "\n";
        for (const auto& cl : *db.get_clauses()) {
            for (auto l : cl) cnf << l << " ";
            cnf << "0\n";
        }
        const std::string cnf_file = dir.file("p.cnf", cnf.str()), out_file = dir.path() + "/out.txt";
        const int rc = run("/usr/bin/minisat " + cnf_file + " " + out_file);
        // minisat exits with 10 for satisfiable and 20 for unsatisfiable.
        ASSERT_EQ(rc, ref_sat ? 10 : 20) << "round " << round << "\n" << opb;
        if (!ref_sat) continue;
        // The model satisfies every constraint of the file.
        std::ifstream in(out_file);
        std::string word;
        in >> word;
        std::vector<std::int8_t> a(static_cast<std::size_t>(aux.next_var) + 1, 0);
        // The first word of the result file is the verdict, read above; the signed literals of the
        // model follow, ended by 0. Each is stored under its variable number, 1 for true and 0 for
        // false.
        for (std::int32_t l; in >> l && l != 0;) a[static_cast<std::size_t>(std::abs(l))] = l > 0;
        for (const auto& c : constraints) EXPECT_TRUE(pbtest::holds(c, a)) << c.print_text();
    }
    // Both verdicts have to occur, otherwise the agreement would say nothing about one of them.
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

}  // namespace
