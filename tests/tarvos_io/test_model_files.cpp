// MPS and EMS files: netlib models through both MPS readers and every writer,
// glpsol solving what we write, and a table of fixed-format cases.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tarvos/io/hg_mps_writer.h"
#include "tests/tarvos_io/model_file_support.h"

using namespace model_files;

namespace {

std::vector<std::filesystem::path> modelFiles(const char* folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(tarvos_test::dataDir() + "/lp/" + folder))
        if (entry.path().extension() == ".mps") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes the runs and their failures come in
    // the same order everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

std::map<std::string, double> netlibOptima() {
    std::map<std::string, double> optima;
    std::ifstream in(tarvos_test::dataDir() + "/lp/netlib-optima.csv");
    std::string line;
    // The first line is the header and is dropped. The others must be a name, a comma and a
    // number, as stod throws where no number starts.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::size_t comma = line.find(',');
        optima[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return optima;
}

// The shell reports a nonzero status when the program is not found, so this works without
// searching the path.
bool haveGlpsol() { return std::system("glpsol --version > /dev/null 2>&1") == 0; }

// glpsol's optimal objective value for the file, NaN when it finds none.
double glpsolObjective(const std::string& format, const std::string& path) {
    // The quotes keep a path with blanks as one argument, and 2>&1 joins error output to the text
    // that is searched below.
    std::string cmd = "glpsol " + format + " '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return NAN;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    // The printed text decides, not the exit status. A NaN result fails the EXPECT_NEAR of the
    // caller, as no comparison with NaN holds, so a file that glpsol refuses cannot pass
    // unnoticed.
    if (out.find("OPTIMAL LP SOLUTION FOUND") == std::string::npos) return NAN;
    // Progress lines print the objective as the solver goes on, so the last match is the final
    // value.
    std::size_t at = out.rfind("obj = ");
    if (at == std::string::npos) at = out.rfind("Obj = ");
    if (at == std::string::npos) return NAN;
    // Both spellings searched above are 6 characters long, which is the offset to the number.
    return std::strtod(out.c_str() + at + 6, nullptr);
}

}  // namespace

TEST(TarvosModelFiles, NetlibThroughBothReadersAndMpsEmsWriters) {
    zk::test::temp_dir dir("trvs_files");
    int files = 0;
    for (const char* folder : {"netlib", "infeasible"})
        for (const auto& file : modelFiles(folder)) {
            const std::string name = file.stem().string();
            HgModel original, fixed;
            ASSERT_TRUE(readOk(readFile(file.string(), original))) << name;
            // The same file goes through the other parser, and both must give the same model down
            // to the names and the stored order of the matrix.
            ASSERT_TRUE(readOk(readFile(file.string(), fixed, false))) << name;
            expectSameLp(original.lp_, fixed.lp_, name + " fixed reader");
            EXPECT_EQ(original.lp_.objective_name_, fixed.lp_.objective_name_) << name;
            for (bool free_layout : {false, true}) {
                // The suffix tells which layout was asked for, not which one came out: a number
                // too long for a fixed field makes the writer use the free layout anyway.
                const std::string path = (dir.path() / (name + (free_layout ? "_free.mps" : "_fixed.mps"))).string();
                ASSERT_EQ(writeFile(path, original, free_layout), HgStatus::kOk) << path;
                // Two layouts times two readers make four reads for each model. Each is compared
                // with the original and not with another copy, so equal errors in two reads would
                // still show.
                for (bool free_reader : {true, false}) {
                    HgModel back;
                    ASSERT_EQ(readFile(path, back, free_reader), FilereaderRetcode::kOk) << path;
                    expectSameLp(original.lp_, back.lp_, path + (free_reader ? " free" : " fixed"));
                }
            }
            const std::string ems = (dir.path() / (name + ".ems")).string();
            // kOk and not just "no error": a replaced name would give a warning and then fail the
            // comparison of names.
            ASSERT_EQ(writeFile(ems, original), HgStatus::kOk);
            HgModel back;
            ASSERT_EQ(readFile(ems, back), FilereaderRetcode::kOk) << ems;
            expectSameLp(original.lp_, back.lp_, ems);
            ++files;
        }
    EXPECT_EQ(files, 33);
}

TEST(TarvosModelFiles, GlpsolSolvesWrittenFilesToNetlibOptima) {
    if (!haveGlpsol()) GTEST_SKIP() << "glpsol not installed";
    zk::test::temp_dir dir("trvs_glpsol");
    const auto optima = netlibOptima();
    int solved = 0;
    for (const auto& file : modelFiles("netlib")) {
        const std::string name = file.stem().string();
        // Checked first because at() below throws for a model that has no line in the table.
        ASSERT_TRUE(optima.count(name)) << name;
        HgModel model;
        ASSERT_TRUE(readOk(readFile(file.string(), model)));
        // The netlib figure of e226 leaves out the objective constant (see the data README).
        if (name == "e226") model.lp_.offset_ = 0;
        const double expected = optima.at(name);
        // Relative for large values, with a floor for small ones: an optimum of 1000 allows about
        // 1e-5, and one of 0.5 about 1.1e-8.
        const double tolerance = 1e-8 * std::max(1.0, std::fabs(expected)) + 1e-9;
        const std::string mps = (dir.path() / (name + ".mps")).string();
        const std::string lp = (dir.path() / (name + ".lp")).string();
        // The fixed layout is requested but the writer may switch to the free one, so glpsol is
        // told --freemps below. Fields separated by blanks can be read that way in both layouts as
        // long as no name holds a blank.
        ASSERT_EQ(writeFile(mps, model, false), HgStatus::kOk);
        // A warning is accepted, since LP text can make the writer replace names or drop free rows
        // without changing the optimum.
        ASSERT_NE(writeFile(lp, model), HgStatus::kError);
        EXPECT_NEAR(glpsolObjective("--freemps", mps), expected, tolerance) << mps;
        EXPECT_NEAR(glpsolObjective("--lp", lp), expected, tolerance) << lp;
        // glpsol's own LP text, read by us and written as MPS.
        const std::string glp = (dir.path() / (name + "_glpk.lp")).string();
        // With --check glpsol reads the model and writes it out without solving, so a nonzero exit
        // here means that it refused the file.
        const std::string cmd = "glpsol --freemps '" + mps + "' --check --wlp '" + glp + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        HgModel from_glpk;
        ASSERT_EQ(readFile(glp, from_glpk), FilereaderRetcode::kOk) << glp;
        const std::string again = (dir.path() / (name + "_glpk.mps")).string();
        ASSERT_TRUE(writeFile(again, from_glpk) != HgStatus::kError);
        // The longest chain: our MPS, glpsol's LP text, our LP reader, our MPS again. The optimum
        // must survive all of it.
        EXPECT_NEAR(glpsolObjective("--freemps", again), expected, tolerance) << again;
        ++solved;
    }
    EXPECT_EQ(solved, 25);
}

namespace {

// One fixed-format data line: type in columns 2-3, names at 5 and 15, value at 25.
std::string rec(const std::string& type, const std::string& name1, const std::string& name2 = "",
                const std::string& value = "") {
    // snprintf cuts a record that would not fit, so the buffer cannot overflow.
    char line[128];
    // Short fields are padded to their width, which keeps the later ones in their columns.
    // rec("L", "MY ROW") gives " L  MY ROW" once the trailing blanks are gone.
    std::snprintf(line, sizeof(line), " %-2s %-8s  %-8s  %s", type.c_str(), name1.c_str(), name2.c_str(),
                  value.c_str());
    std::string s(line);
    // Without a value the padding would leave trailing blanks. If the whole line is blank, npos +
    // 1 wraps to 0 and everything is erased, leaving a bare newline.
    s.erase(s.find_last_not_of(' ') + 1);
    return s + "\n";
}

}  // namespace

TEST(TarvosModelFiles, FixedFormatCases) {
    zk::test::temp_dir dir("trvs_fixed");
    tarvos_test::TrvsLog log;
    const double inf = kHgInf;
    // MY ROW holds a blank, so splitting at blanks would break it in two. It can be read by column
    // position alone, which is why the cases run with the fixed reader.
    const std::string rows = "NAME          T\nROWS\n" + rec("N", "COST") + rec("L", "MY ROW") + rec("E", "R2");
    // 1.5D+03 uses the Fortran exponent letter and has to read as 1500.
    const std::string cols = "COLUMNS\n" + rec("", "X", "COST", "1") + rec("", "X", "MY ROW", "2") +
                             rec("", "Y", "R2", "1.5D+03");
    // A right side on the objective row is the negative of the constant, so the 5 for COST becomes
    // the offset -5.
    const std::string rhs = "RHS\n" + rec("", "RHS", "MY ROW", "4") + rec("", "RHS", "R2", "10") +
                            rec("", "RHS", "COST", "5");
    // X and Y stand between the two markers and are integer; Z comes after INTEND and is
    // continuous.
    const std::string marked = "COLUMNS\n    M1        'MARKER'                 'INTORG'\n" + rec("", "X", "MY ROW", "1") +
                               rec("", "Y", "R2", "1") + "    M2        'MARKER'                 'INTEND'\n" +
                               rec("", "Z", "R2", "1");
    struct Case {
        const char* name;
        std::string text;
        FilereaderRetcode status;
        std::function<void(const HgLp&)> check;
    };
    // In the ranges case R2 is an E row with right side 10 and the range -3. A negative range
    // reaches downwards, so the row runs from 7 to 10. Without an RHS section the right sides stay
    // 0, which the case after it checks on MY ROW.
    const std::vector<Case> cases = {
        {"names with blanks, D exponent, offset", rows + cols + rhs + "ENDATA\n", FilereaderRetcode::kOk,
         [&](const HgLp& lp) {
             // The objective row COST is kept apart and is not among the rows, nor is its
             // coefficient 1 in the matrix.
             EXPECT_EQ(lp.row_names_, (std::vector<std::string>{"MY ROW", "R2"}));
             EXPECT_EQ(lp.a_matrix_.value_, (std::vector<double>{2, 1500}));
             EXPECT_EQ(lp.offset_, -5);
             EXPECT_EQ(lp.row_upper_[0], 4);
             EXPECT_EQ(lp.row_lower_[1], 10);
         }},
        {"ranges on E rows", rows + cols + rhs + "RANGES\n" + rec("", "RNG", "R2", "-3") + "ENDATA\n",
         FilereaderRetcode::kOk, [&](const HgLp& lp) { EXPECT_EQ(lp.row_lower_[1], 7); EXPECT_EQ(lp.row_upper_[1], 10); }},
        {"no RHS header keeps the bounds", rows + cols + "BOUNDS\n" + rec("UP", "BND", "X", "3") + "ENDATA\n",
         FilereaderRetcode::kOk, [&](const HgLp& lp) { EXPECT_EQ(lp.col_upper_[0], 3); EXPECT_EQ(lp.row_upper_[0], 0); }},
        {"ROWS first keeps every row", "ROWS\n" + rows.substr(rows.find("ROWS\n") + 5) + cols + "ENDATA\n",
         FilereaderRetcode::kOk, [&](const HgLp& lp) { EXPECT_EQ(lp.num_row_, 2); }},
        {"two-letter bound codes",
         rows + cols + "BOUNDS\n" + rec("UI", "BND", "X", "7") + rec("LI", "BND", "Y", "-2") + rec("MI", "BND", "X") +
             "ENDATA\n",
         FilereaderRetcode::kOk,
         [&](const HgLp& lp) {
             // UI and LI set one side and make the column integer. MI comes after UI for X and
             // opens the lower side without touching the upper bound 7.
             EXPECT_EQ(lp.col_lower_, (std::vector<double>{-inf, -2}));
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{7, inf}));
             EXPECT_EQ(lp.integrality_, (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kInteger}));
         }},
        {"BV and SC", rows + cols + "BOUNDS\n" + rec("BV", "BND", "X") + rec("SC", "BND", "Y", "9") + "ENDATA\n",
         FilereaderRetcode::kOk,
         [&](const HgLp& lp) {
             // BV needs no value and gives X the range 0 to 1. For SC the value 9 is the upper
             // bound of Y.
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{1, 9}));
             EXPECT_EQ(lp.integrality_, (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kSemiContinuous}));
         }},
        {"unknown bound code", rows + cols + "BOUNDS\n" + rec("XX", "BND", "X", "1") + "ENDATA\n",
         FilereaderRetcode::kParserError, nullptr},
        {"integer markers and the [0, 1] default",
         rows + marked + "BOUNDS\n" + rec("PL", "BND", "Y") + "ENDATA\n", FilereaderRetcode::kOk,
         [&](const HgLp& lp) {
             EXPECT_EQ(lp.integrality_,
                       (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kInteger, HgVarType::kContinuous}));
             // An integer column from the markers gets upper bound 1 if no bound names it, as X
             // shows. The PL line for Y is enough to lift that default, and the continuous Z never
             // had it.
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{1, inf, inf}));
         }},
        {"bad marker", rows + "COLUMNS\n    M1        'MARKER'                 'INTXXX'\nENDATA\n",
         FilereaderRetcode::kParserError, nullptr},
        {"OBJSENSE MAX", "NAME\nOBJSENSE\n    MAX\n" + rows.substr(rows.find("ROWS")) + cols + "ENDATA\n",
         FilereaderRetcode::kOk, [&](const HgLp& lp) { EXPECT_EQ(lp.sense_, ObjSense::kMaximize); }},
        {"quadratic constraint section refused", rows + cols + "QCMATRIX   R2\n" + rec("", "X", "X", "1") + "ENDATA\n",
         FilereaderRetcode::kParserError, nullptr},
        {"garbled value", rows + "COLUMNS\n" + rec("", "X", "R2", "abc") + "ENDATA\n", FilereaderRetcode::kParserError,
         nullptr},
        {"truncated before ENDATA", rows + cols, FilereaderRetcode::kParserError, nullptr},
        {"column split by another", rows + cols + rec("", "X", "R2", "1") + "ENDATA\n", FilereaderRetcode::kParserError,
         nullptr},
        {"only comments: an empty model", "* nothing\n\n", FilereaderRetcode::kOk,
         [&](const HgLp& lp) { EXPECT_EQ(lp.num_col_, 0); }},
        {"unknown row in COLUMNS is an error", rows + "COLUMNS\n" + rec("", "X", "NOPE", "1") + "ENDATA\n",
         FilereaderRetcode::kParserError, nullptr},
        {"unknown row in COLUMNS is an error with a zero value", rows + "COLUMNS\n" + rec("", "X", "NOPE", "0") + "ENDATA\n",
         FilereaderRetcode::kParserError, nullptr},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = writeText(dir.path(), "case" + std::to_string(k++) + ".mps", c.text);
        HgModel model;
        // The collected log is part of the message, so a wrong status shows what the reader
        // complained about.
        EXPECT_EQ(readFile(path, model, false), c.status) << c.name << "\n" << log.all();
        if (c.check && readOk(c.status)) {
            expectConsistent(model, c.name);
            c.check(model.lp_);
        }
    }
    HgModel missing;
    EXPECT_EQ(readFile((dir.path() / "missing.mps").string(), missing, false), FilereaderRetcode::kFileNotFound);
}

namespace {

// A small MIP with every bound and integrality kind, names, offset and a ranged row.
HgModel mixedModel(ObjSense sense) {
    HgModel m;
    HgLp& lp = m.lp_;
    const double inf = kHgInf;
    lp.num_col_ = 6;
    lp.num_row_ = 3;
    // 1/3 and 1e-300 have to come back as the same doubles. 1/3 does not fit a fixed field, so
    // this model needs the free layout whichever one is requested.
    lp.col_cost_ = {1, -2.5, 1.0 / 3, 0, 1e-300, 7};
    // The bounds of d cross, with lower 0 and upper -1, and must be carried as they are and not
    // repaired or refused.
    lp.col_lower_ = {0, -inf, -3, 0, -inf, 1};
    lp.col_upper_ = {1, 7, inf, -1, inf, 8};
    lp.integrality_ = {HgVarType::kInteger, HgVarType::kInteger, HgVarType::kContinuous,
                       HgVarType::kContinuous, HgVarType::kInteger, HgVarType::kContinuous};
    lp.row_lower_ = {-inf, 2, 0.1};
    lp.row_upper_ = {4, 5, 0.1};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    // The repeated 5 makes d an empty column. Its cost is 0 as well, so a writer that lists just
    // nonzero entries could lose it.
    lp.a_matrix_.start_ = {0, 2, 3, 5, 5, 6, 7};
    lp.a_matrix_.index_ = {0, 2, 1, 0, 1, 2, 0};
    lp.a_matrix_.value_ = {1, -1, 2, 0.7, 3e10, -1e-7, 4};
    lp.col_names_ = {"a", "b", "c", "d", "e", "f"};
    lp.row_names_ = {"r1", "r2", "r3"};
    lp.offset_ = 2.25;
    lp.sense_ = sense;
    return m;
}

}  // namespace

TEST(TarvosModelFiles, MixedModelRoundTripsAndEmsMaximisation) {
    zk::test::temp_dir dir("trvs_mixed");
    const HgModel model = mixedModel(ObjSense::kMinimize);
    for (const char* ext : {".mps", ".ems"})
        for (bool free_layout : {false, true}) {
            const std::string path = (dir.path() / (std::string("m") + (free_layout ? "f" : "x") + ext)).string();
            // The name tells the requested layout, f for free and x for fixed, so the four files
            // do not overwrite each other.
            ASSERT_EQ(writeFile(path, model, free_layout), HgStatus::kOk) << path;
            for (bool free_reader : {true, false}) {
                HgModel back;
                ASSERT_EQ(readFile(path, back, free_reader), FilereaderRetcode::kOk) << path;
                expectSameLp(model.lp_, back.lp_, path);
            }
        }
    // A maximisation reads back as itself through both layouts and both readers.
    const HgModel maximised = mixedModel(ObjSense::kMaximize);
    for (bool free_layout : {false, true}) {
        const std::string path = (dir.path() / (std::string("max") + (free_layout ? "f" : "x") + ".mps")).string();
        ASSERT_EQ(writeFile(path, maximised, free_layout), HgStatus::kOk) << path;
        for (bool free_reader : {true, false}) {
            HgModel back;
            ASSERT_EQ(readFile(path, back, free_reader), FilereaderRetcode::kOk) << path;
            // The file holds the negated objective and a comment that says so. The reader has to
            // turn it back, because both the sense and the original signs of the costs are
            // compared.
            expectSameLp(maximised.lp_, back.lp_, path);
        }
    }
    // A square Hessian is written as its lower triangle; column 0 has no diagonal entry.
    for (ObjSense sense : {ObjSense::kMinimize, ObjSense::kMaximize}) {
    HgModel qp = mixedModel(sense);
    qp.hessian_.dim_ = 6;
    qp.hessian_.format_ = HessianFormat::kSquare;
    // Column 0 holds (1, 0.5), column 1 holds (0, 0.5) and (1, 2), and column 2 holds (2, 3). Only
    // the 0.5 in row 0 of column 1 lies above the diagonal, so three of the four entries remain
    // after the round trip.
    qp.hessian_.start_ = {0, 1, 3, 4, 4, 4, 4};
    qp.hessian_.index_ = {1, 0, 1, 2};
    qp.hessian_.value_ = {0.5, 0.5, 2, 3};
    const std::string qp_path = (dir.path() / "qp.mps").string();
    ASSERT_EQ(writeFile(qp_path, qp, false), HgStatus::kOk);
    for (bool free_reader : {true, false}) {
        HgModel back;
        ASSERT_TRUE(readOk(readFile(qp_path, back, free_reader))) << free_reader;
        expectSameLp(qp.lp_, back.lp_, qp_path);
        EXPECT_EQ(back.hessian_.dim_, 6);
        EXPECT_EQ(back.hessian_.start_, (std::vector<int>{0, 1, 2, 3, 3, 3, 3})) << free_reader;
        EXPECT_EQ(back.hessian_.index_, (std::vector<int>{1, 1, 2})) << free_reader;
        // The values are the same for both senses, so for a maximisation the signs of the Hessian
        // are restored along with the costs.
        EXPECT_EQ(back.hessian_.value_, (std::vector<double>{0.5, 2, 3})) << free_reader;
    }
    }
    // EMS keeps a maximisation as the negated minimisation.
    HgModel max_model = mixedModel(ObjSense::kMaximize);
    const std::string path = (dir.path() / "max.ems").string();
    ASSERT_EQ(writeFile(path, max_model), HgStatus::kOk);
    HgModel back;
    ASSERT_EQ(readFile(path, back), FilereaderRetcode::kOk);
    HgLp expected = max_model.lp_;
    expected.sense_ = ObjSense::kMinimize;
    // A cost of 0 turns into -0 here, which compares equal to 0, so the sign of a zero does not
    // matter. The cost -2.5 becomes 2.5 and the offset 2.25 becomes -2.25.
    for (double& c : expected.col_cost_) c = -c;
    expected.offset_ = -expected.offset_;
    expectSameLp(expected, back.lp_, path);
}

TEST(TarvosModelFiles, MpsWriterLinesAndEmsErrors) {
    zk::test::temp_dir dir("trvs_writer");
    tarvos_test::TrvsLog log;
    HgModel model = mixedModel(ObjSense::kMaximize);
    // Without names the writer makes up c0, r0 and so on and warns about it, which is why
    // written() expects kWarning for both layouts.
    model.lp_.col_names_.clear();
    model.lp_.row_names_.clear();
    const std::string path = (dir.path() / "n.mps").string();
    // Sets the cost of column 2, writes to the same path each time and returns the text. The file
    // on disk is thus the one from the latest call.
    auto written = [&](double cost2) {
        model.lp_.col_cost_[2] = cost2;
        EXPECT_EQ(writeFile(path, model, false), HgStatus::kWarning);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The maximisation is written as the minimisation of its negation, marked by a comment.
        EXPECT_EQ(text.str().find("OBJSENSE"), std::string::npos) << text.str();
        return text.str();
    };
    // Every number fits in 12 characters: the fixed layout.
    const std::string fixed = written(0.25);
    // The model is a maximisation, so the cost 0.25 is written as -.25 and -2.5 as 2.5. The offset
    // 2.25 is negated once for the sense and once more as the right side of the objective, which
    // gives 2.25 again. Row r1 runs from 2 to 5, hence the range 3. The LO line of c3 matters
    // because some MPS readers take a negative UP alone as opening the lower side.
    for (const char* line : {"* Fixed MPS: every name and number in its field\nNAME        \n"
                             "* Maximisation: the objective row holds the negated objective; minimise it\nROWS\n",
                             " N  Obj     \n", " L  r0      \n", "    c2        Obj       -.25\n",
                             "    c1        Obj       2.5\n",
                             "    MARK0000  'MARKER'                 'INTORG'\n", " BV BOUND     c0      \n",
                             " MI BOUND     c1      \n UI BOUND     c1        7\n", " LO BOUND     c3        0\n UP BOUND     c3        -1\n",
                             "    RANGE     r1        3\n", "    RHS_V     Obj       2.25\n"})
        EXPECT_NE(fixed.find(line), std::string::npos) << line << "\n" << fixed;
    EXPECT_EQ(fixed.find(" FREE\n"), std::string::npos) << fixed;
    // 1/3 needs 17 characters to read back exactly: the free layout, marked on the NAME line.
    const std::string free = written(1.0 / 3);
    // The newlines around the text tie each match to a whole line, so a padded or longer line does
    // not count.
    for (const char* line : {"* Free MPS: fields separated by blanks\nNAME n FREE\n"
                             "* Maximisation: the objective row holds the negated objective; minimise it\nROWS\n",
                             "\n N Obj\n", "\n L r0\n", "\n c2 Obj -0.3333333333333333\n", "\n c1 Obj 2.5\n",
                             "\n MARK0000 'MARKER' 'INTORG'\n", "\n BV BOUND c0\n", "\n MI BOUND c1\n UI BOUND c1 7\n",
                             "\n LO BOUND c3 0\n UP BOUND c3 -1\n", "\n RANGE r1 3\n", "\n RHS_V Obj 2.25\n"})
        EXPECT_NE(free.find(line), std::string::npos) << line << "\n" << free;
    // The path now holds the free file, and the fixed reader must follow its mark instead of
    // cutting it at columns.
    for (bool free_reader : {true, false}) {
        HgModel back;
        ASSERT_TRUE(readOk(readFile(path, back, free_reader))) << free_reader;
        EXPECT_EQ(back.lp_.col_cost_[2], 1.0 / 3) << free_reader;
    }
    // Twelve-character names are replaced in the fixed layout and written whole in the free one.
    model.lp_.col_names_ = {"a_long_name_", "b", "c", "d", "e", "f"};
    EXPECT_EQ(writeFile(path, model, false), HgStatus::kWarning);
    EXPECT_NE(log.all().find("There are empty or excessively-long column names"), std::string::npos);
    // With row names in place and the free layout requested, nothing is left to warn about, so kOk
    // is required.
    model.lp_.row_names_ = {"r1", "r2", "r3"};
    EXPECT_EQ(writeFile(path, model, true), HgStatus::kOk);
    HgModel long_back;
    ASSERT_EQ(readFile(path, long_back), FilereaderRetcode::kOk);
    EXPECT_EQ(long_back.lp_.col_names_[0], "a_long_name_");
    model.lp_.col_names_[0] = "a long name with blanks";
    // This name fits neither layout: it is longer than a fixed field of 8, and its blanks would
    // split it in the free one. That is an error here and not a replacement.
    EXPECT_EQ(writeFile(path, model, true), HgStatus::kError);
    // Short names with blanks fit only the fixed layout: with 1/3 in the model they are replaced.
    model.lp_.col_names_[0] = "my col";
    log.take();
    EXPECT_EQ(writeFile(path, model, true), HgStatus::kWarning);
    EXPECT_NE(log.all().find("Names with blanks cannot be written in free format"), std::string::npos);
    HgModel blank_back;
    ASSERT_EQ(readFile(path, blank_back), FilereaderRetcode::kOk);
    // Names are replaced so that the number keeps its full precision: c0 takes the place of "my
    // col", and 1/3 reads back exactly.
    EXPECT_EQ(blank_back.lp_.col_names_[0], "c0");
    EXPECT_EQ(blank_back.lp_.col_cost_[2], 1.0 / 3);
    // With 0.25 every number fits its field again. The writer can then use the fixed layout
    // although the free one was requested, and the name with the blank survives.
    model.lp_.col_cost_[2] = 0.25;
    EXPECT_EQ(writeFile(path, model, true), HgStatus::kOk);
    ASSERT_EQ(readFile(path, blank_back), FilereaderRetcode::kOk);
    EXPECT_EQ(blank_back.lp_.col_names_[0], "my col");
    // An objective name longer than 8 characters needs the free layout as well.
    model.lp_.col_names_[0] = "a";
    model.lp_.objective_name_ = "objective";
    EXPECT_EQ(writeFile(path, model, true), HgStatus::kOk);
    ASSERT_EQ(readFile(path, blank_back), FilereaderRetcode::kOk);
    EXPECT_EQ(blank_back.lp_.objective_name_, "objective");
    // rfind with position 0 tests the start of the text: the comment that marks the free layout
    // has to open the file.
    EXPECT_EQ(zk::test::read_file(path).rfind(kMpsFreeLayoutComment, 0), 0u);

    struct Case {
        const char* name;
        std::string text;
        FilereaderRetcode status;
    };
    // One row and two columns with one entry each: the starts 0 1 2, the row indices 0 0 and the
    // values 1 1.
    const std::string head = "n_rows\n1\nn_columns\n2\nn_matrix_elements\n2\nmatrix\n0 1 2\n0 0\n1 1\n";
    // The lower bounds of both columns come first and then the upper ones, so column 0 runs from 0
    // to inf and column 1 from -inf to 5. The row has no lower side and the upper side 4.
    const std::string tail = "column_bounds\n0 -inf\ninf 5\nrow_bounds\n-inf\n4\ncolumn_costs\n1 1\n";
    // The integer index 2 appears in two cases. With starts from 0 the two columns are 0 and 1, so
    // 2 is refused; with starts 1 2 3 everything counts from 1, and 2 is the last column.
    const std::vector<Case> cases = {
        {"infinite bounds and no names", head + tail, FilereaderRetcode::kOk},
        {"row index out of range", "n_rows\n1\nn_columns\n2\nn_matrix_elements\n2\nmatrix\n0 1 2\n0 1\n1 1\n" + tail,
         FilereaderRetcode::kParserError},
        {"starts not ending at the count", "n_rows\n1\nn_columns\n2\nn_matrix_elements\n2\nmatrix\n0 1 1\n0 0\n1 1\n" + tail,
         FilereaderRetcode::kParserError},
        {"negative count", "n_rows\n-1\n", FilereaderRetcode::kParserError},
        {"integer index out of range", head + tail + "integer_columns\n1\n2\nend_linear\n", FilereaderRetcode::kParserError},
        {"counted from 1", "\nn_rows\n1\nn_columns\n2\nn_matrix_elements\n2\nmatrix\n1 2 3\n1 1\n1 1\n" + tail +
                               "integer_columns\n1\n2\nend_linear\n",
         FilereaderRetcode::kOk},
        {"truncated", head, FilereaderRetcode::kParserError},
        {"stray line", head + tail + "junk\n", FilereaderRetcode::kParserError},
        {"names and shift", head + tail + "names\ncolumns\nx 1\ny\nrows\nc\nshift\n-2\n", FilereaderRetcode::kOk},
    };
    int k = 0;
    for (const Case& c : cases) {
        HgModel m;
        EXPECT_EQ(readFile(writeText(dir.path(), "e" + std::to_string(k++) + ".ems", c.text), m), c.status) << c.name;
        if (readOk(c.status)) expectConsistent(m, c.name);
    }
    HgModel m;
    ASSERT_EQ(readFile(writeText(dir.path(), "named.ems", head + tail + "names\ncolumns\n x 1 \ny\nrows\nc\nshift\n-2\n"), m),
              FilereaderRetcode::kOk);
    // Blanks around a name are cut and the one inside it is kept.
    EXPECT_EQ(m.lp_.col_names_, (std::vector<std::string>{"x 1", "y"}));
    EXPECT_EQ(m.lp_.offset_, -2);
    EXPECT_EQ(m.lp_.col_lower_[1], -kHgInf);
}

TEST(TarvosModelFiles, WritersReportUnwritableFiles) {
    const HgModel model = mixedModel(ObjSense::kMinimize);
    HgOptions options;
    FilereaderMps mps;
    FilereaderLp lp;
    FilereaderEms ems;
    zk::test::temp_dir dir("trvs_unwritable");
    // The handlers are called directly, because the names used here have no extension to pick one
    // by.
    for (Filereader* writer : std::vector<Filereader*>{&mps, &lp, &ems}) {
        // The folder does not exist, so the file cannot even be opened.
        EXPECT_EQ(writer->writeModelToFile(options, (dir / "missing" / "x").string(), model), HgStatus::kError);
        // A file that cannot grow, as on a full disk.
        zk::test::no_room_for_files no_room;
        // Here the failure comes while the text is written, so a writer that checks just the
        // opening would report success. The limit object lives until the end of the loop body, so
        // the next writer starts without it.
        EXPECT_EQ(writer->writeModelToFile(options, (dir / "full").string(), model), HgStatus::kError);
    }
}
