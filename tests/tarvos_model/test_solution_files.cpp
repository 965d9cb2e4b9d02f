// Solution and basis files: exact round trips of the raw, sparse and basis
// files, glpsol-style files read back by glpsol, and malformed files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "tarvos/io/hg_filereader.h"
#include "tarvos/model/hg_solution_files.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::randomLp;
using tarvos_test::TrvsLog;

namespace {

// Opened in binary so that the text can be compared byte for byte with what was written. A file
// that cannot be opened gives an empty string, since both iterators are then at the end at once.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces whatever the path held, so one path can serve case after case. The temporary stream
// closes at the end of the statement, so the text is in the file before the next call reads it.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The parts that writeSolutionFile takes together. A default one serves as the empty model; tests
// then set just the flags and vectors that their case needs.
struct Fixture {
    HgModel model;
    HgSolution solution;
    HgBasis basis;
    HgInfo info;
};

// A random LP with full-precision values, names and a valid-looking basis.
Fixture randomFixture(HgRandomGenerator& rng, bool names) {
    Fixture f;
    // Adding 1 keeps both dimensions above zero; the empty model has its own case in the round
    // trip test.
    f.model.lp_ = randomLp(rng, 1 + rng.drawInt(12), 1 + rng.drawInt(12));
    HgLp& lp = f.model.lp_;
    lp.model_name_ = "random";
    // Without names the writer has to make up its own, such as the C1 seen in WrittenLayouts, and
    // the file must still read back.
    if (names) {
        for (int c = 0; c < lp.num_col_; ++c) lp.col_names_.push_back("x" + std::to_string(c));
        for (int r = 0; r < lp.num_row_; ++r) lp.row_names_.push_back("c" + std::to_string(r));
    }
    f.solution.value_valid = f.solution.dual_valid = true;
    for (int c = 0; c < lp.num_col_; ++c) {
        // Some values are exactly zero, so the sparse form has entries to leave out. The others
        // are scaled by 2^-40 up to 2^39, so text with a fixed number of decimals would lose
        // digits; a fraction of 0.75 with exponent 3 gives 0.25 * 8 = 2.
        double v = rng.drawInt(3) == 0 ? 0.0 : (rng.drawFraction() - 0.5) * std::ldexp(1.0, rng.drawInt(80) - 40);
        f.solution.col_value.push_back(v);
        // So small that a fixed-point format would print zero; the round trip holds only if the
        // exponent is written.
        f.solution.col_dual.push_back(rng.drawFraction() * 1e-20);
        // Drawn without regard to the values or bounds, so the basis is fit for file tests but not
        // for a solver. The five codes are the 0..4 that the readers accept.
        f.basis.col_status.push_back(static_cast<HgBasisStatus>(rng.drawInt(5)));
    }
    // Computed rather than drawn, and only once col_value is complete, so that the row values
    // agree with the columns.
    lp.a_matrix_.product(f.solution.row_value, f.solution.col_value);
    for (int r = 0; r < lp.num_row_; ++r) {
        // Dividing by 3 tends to give values with no short decimal form, so the written text needs
        // full precision to read back equal.
        f.solution.row_dual.push_back(-rng.drawFraction() / 3);
        f.basis.row_status.push_back(static_cast<HgBasisStatus>(rng.drawInt(5)));
    }
    f.basis.valid = true;
    f.info.valid = true;
    f.info.primal_solution_status = f.info.dual_solution_status = 2;
    return f;
}

// glpsol's raw solution file: "s bas m n p d obj", "i k st prim dual", "j k st prim dual".
bool readGlpsolRaw(const std::string& path, const HgLp& lp, HgSolution& solution, HgBasis& basis, double& objective) {
    std::istringstream in(slurp(path));
    std::string line;
    solution.value_valid = solution.dual_valid = true;
    // Sized and zeroed up front so that the lines below can store by index in whatever order they
    // come. A row or column with no line keeps value 0, dual 0 and status kLower.
    solution.col_value.assign(lp.num_col_, 0);
    solution.col_dual.assign(lp.num_col_, 0);
    solution.row_value.assign(lp.num_row_, 0);
    solution.row_dual.assign(lp.num_row_, 0);
    basis.valid = true;
    basis.col_status.assign(lp.num_col_, HgBasisStatus::kLower);
    basis.row_status.assign(lp.num_row_, HgBasisStatus::kLower);
    // Letters other than b, u and f fall through to kLower, so an unknown letter is not reported.
    auto status = [](const std::string& s) {
        if (s == "b") return HgBasisStatus::kBasic;
        if (s == "u") return HgBasisStatus::kUpper;
        if (s == "f") return HgBasisStatus::kZero;
        return HgBasisStatus::kLower;  // l, s
    };
    bool header = false;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        // A blank line leaves the tag empty and is passed over, as are lines with a tag other than
        // s, i or j.
        w >> tag;
        if (tag == "s") {
            std::string kind, p, d;
            int m, n;
            // The file gives rows before columns. The words p and d are read only to get past them
            // to the objective.
            w >> kind >> m >> n >> p >> d >> objective;
            // Stops at a size mismatch, before later lines index vectors that were sized for
            // another model. What was filled in so far stays, so callers must go by the return
            // value.
            if (m != lp.num_row_ || n != lp.num_col_) return false;
            header = true;
        } else if (tag == "i" || tag == "j") {
            int k;
            std::string st;
            double value, dual;
            // k counts from 1, hence the k - 1 below: "j 3 b 2.5 0" puts 2.5 in col_value[2] and
            // marks that column basic.
            w >> k >> st >> value >> dual;
            if (tag == "i") {
                solution.row_value[k - 1] = value;
                solution.row_dual[k - 1] = dual;
                basis.row_status[k - 1] = status(st);
            } else {
                solution.col_value[k - 1] = value;
                solution.col_dual[k - 1] = dual;
                basis.col_status[k - 1] = status(st);
            }
        }
    }
    // False when no "s" line was met, which covers a file that is empty or could not be opened, as
    // slurp gives an empty string for both.
    return header;
}

}  // namespace

// Writes a random fixture in three forms per trial and compares the vectors with ==, not within a
// tolerance, so a single lost digit fails. The fixed seed makes a failing trial repeatable.
TEST(TarvosSolutionFiles, RawSparseAndBasisFilesRoundTripExactly) {
    zk::test::temp_dir dir("trvs_sol");
    HgRandomGenerator rng(77);
    HgOptions options;
    for (int trial = 0; trial < 20; ++trial) {
        // Even trials carry names and odd ones do not.
        Fixture f = randomFixture(rng, trial % 2 == 0);
        const std::string raw = (dir.path() / "raw.sol").string();
        ASSERT_EQ(writeSolutionFile(raw, options, f.model, f.basis, f.solution, f.info, HgModelStatus::kOptimal, 0),
                  HgStatus::kOk);
        HgSolution read;
        HgBasis read_basis;
        ASSERT_EQ(readSolutionFile(raw, options, f.model.lp_, read_basis, read, 0), HgStatus::kOk) << slurp(raw);
        EXPECT_EQ(read.col_value, f.solution.col_value);
        EXPECT_EQ(read.row_value, f.solution.row_value);
        EXPECT_EQ(read.col_dual, f.solution.col_dual);  // read, though not marked valid
        EXPECT_EQ(read.row_dual, f.solution.row_dual);
        EXPECT_TRUE(read.value_valid);
        // The fixture had valid duals and a valid basis, yet a raw read vouches only for the
        // primal values. A caller must not take the duals as valid because the vectors are filled.
        EXPECT_FALSE(read.dual_valid);
        EXPECT_FALSE(read_basis.valid);

        const std::string sparse = (dir.path() / "sparse.sol").string();
        ASSERT_EQ(writeSolutionFile(sparse, options, f.model, f.basis, f.solution, f.info, HgModelStatus::kOptimal, 4),
                  HgStatus::kOk);
        HgSolution read_sparse;
        ASSERT_EQ(readSolutionFile(sparse, options, f.model.lp_, read_basis, read_sparse, 4), HgStatus::kOk);
        EXPECT_EQ(read_sparse.col_value, f.solution.col_value);
        // The sparse file lists nonzero columns and no rows, so the reader has to compute the row
        // values. The same product function is used here, which is why exact equality can be asked
        // for.
        std::vector<double> rows;
        f.model.lp_.a_matrix_.product(rows, f.solution.col_value);
        EXPECT_EQ(read_sparse.row_value, rows);

        const std::string basis_file = (dir.path() / "basis.bas").string();
        ASSERT_EQ(writeBasisFile(options.log_options, f.basis, basis_file), HgStatus::kOk);
        HgBasis b;
        // readBasisFile gets no LP: the sizes of these vectors tell it how many statuses to
        // expect, so they must be set before the call. Filling them with one status lets the
        // comparison show that the read replaced them.
        b.col_status.assign(f.basis.col_status.size(), HgBasisStatus::kBasic);
        b.row_status.assign(f.basis.row_status.size(), HgBasisStatus::kBasic);
        ASSERT_EQ(readBasisFile(options.log_options, b, basis_file), HgStatus::kOk) << slurp(basis_file);
        EXPECT_EQ(b.col_status, f.basis.col_status);
        EXPECT_EQ(b.row_status, f.basis.row_status);
    }
    // An empty model and the "None" parts.
    Fixture empty;
    // Zero columns with valid values is still a solution, so this file must read back as kOk.
    empty.solution.value_valid = true;
    empty.info.valid = true;
    empty.info.primal_solution_status = 2;
    const std::string path = (dir.path() / "empty.sol").string();
    ASSERT_EQ(writeSolutionFile(path, options, empty.model, empty.basis, empty.solution, empty.info,
                                HgModelStatus::kOptimal, 0),
              HgStatus::kOk);
    HgSolution s;
    HgBasis b;
    EXPECT_EQ(readSolutionFile(path, options, empty.model.lp_, b, s, 0), HgStatus::kOk);
    // With the values marked invalid the same path is rewritten with "None" in place of the
    // section. Reading that is a warning rather than an error: the file is well formed but holds
    // no values.
    empty.solution.value_valid = false;
    ASSERT_EQ(writeSolutionFile(path, options, empty.model, empty.basis, empty.solution, empty.info,
                                HgModelStatus::kOptimal, 0),
              HgStatus::kOk);
    EXPECT_NE(slurp(path).find("# Primal solution values\nNone\n"), std::string::npos);
    EXPECT_EQ(readSolutionFile(path, options, empty.model.lp_, b, s, 0), HgStatus::kWarning);
}

// Pins the written text itself, which a round trip cannot do, since writer and reader could change
// together and still agree.
TEST(TarvosSolutionFiles, WrittenLayouts) {
    zk::test::temp_dir dir("trvs_layout");
    HgOptions options;
    Fixture f;
    HgLp& lp = f.model.lp_;
    lp.num_col_ = 2;
    lp.num_row_ = 1;
    lp.col_cost_ = {1, 2};
    lp.col_lower_ = {0, 1};
    // Column 1 has equal bounds 1 and 1. The readable form therefore shows it as FX, although its
    // status below is set to kUpper.
    lp.col_upper_ = {4, 1};
    lp.row_lower_ = {-kHgInf};
    lp.row_upper_ = {3};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 1;
    lp.a_matrix_.start_ = {0, 1, 2};
    lp.a_matrix_.index_ = {0, 0};
    lp.a_matrix_.value_ = {1, 1};
    lp.model_name_ = "tiny";
    // Makes the objective depend on the offset: 1 * 0 + 2 * 1 + 0.1 = 2.1, the number expected in
    // the file.
    lp.offset_ = 0.1;
    f.solution.value_valid = true;
    f.solution.col_value = {0.0, 1.0};
    f.solution.row_value = {1.0};
    f.info.valid = true;
    f.info.primal_solution_status = 2;
    const std::string path = (dir.path() / "s.sol").string();
    ASSERT_EQ(writeSolutionFile(path, options, f.model, f.basis, f.solution, f.info, HgModelStatus::kOptimal, 4),
              HgStatus::kOk);
    // The negative count marks the sparse form, its size being the number of entries. Column 0 is
    // zero and left out; column 1 is written as name, value and index.
    EXPECT_EQ(slurp(path),
              "Model_name = tiny\nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 2.1\n"
              "# Columns -1\nC1 1 1\n");
    f.basis.valid = true;
    f.basis.col_status = {HgBasisStatus::kLower, HgBasisStatus::kUpper};
    f.basis.row_status = {HgBasisStatus::kBasic};
    ASSERT_EQ(writeSolutionFile(path, options, f.model, f.basis, f.solution, f.info, HgModelStatus::kOptimal, 1),
              HgStatus::kOk);
    std::string pretty = slurp(path);
    EXPECT_NE(pretty.find("        1     FX            1            1            1"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("\nModel_status: Optimal\n"), std::string::npos);
    EXPECT_EQ(basisStatusCode(HgBasisStatus::kLower, 0, 1), "LB");
    // The trailing blanks belong to the result: the text is padded, so a trimmed string would not
    // compare equal.
    EXPECT_EQ(varTypeText(HgVarType::kSemiInteger), "Semi-int  ");
    // The old raw form writes nothing without values, duals or basis.
    Fixture none;
    ASSERT_EQ(writeSolutionFile(path, options, none.model, none.basis, none.solution, none.info, HgModelStatus::kNotset,
                                -1),
              HgStatus::kOk);
    EXPECT_EQ(slurp(path), "");
}

TEST(TarvosSolutionFiles, WriteFailures) {
    TrvsLog log;
    HgOptions options;
    Fixture f;
    zk::test::temp_dir dir("trvs_solution_write");
    // This directory is never created, so opening a file below it has to fail.
    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(writeSolutionFile(missing + "/s.sol", options, f.model, f.basis, f.solution, f.info,
                                HgModelStatus::kNotset, 0),
              HgStatus::kError);
    EXPECT_NE(log.all().find("writeSolutionFile: Cannot open file \"" + missing + "/s.sol\""), std::string::npos);
    EXPECT_EQ(writeBasisFile(options.log_options, f.basis, missing + "/b.bas"), HgStatus::kError);
    // Files that cannot grow, as on a full disk.
    zk::test::no_room_for_files no_room;
    // The empty model gives little text, which a stream may hold in its buffer. The failure may
    // then show only on flushing or closing, so a writer that checks just the open would wrongly
    // return kOk.
    EXPECT_EQ(writeSolutionFile((dir / "s.sol").string(), options, f.model, f.basis, f.solution, f.info,
                                HgModelStatus::kNotset, 0),
              HgStatus::kError);
    EXPECT_EQ(writeBasisFile(options.log_options, f.basis, (dir / "b.bas").string()), HgStatus::kError);
}

TEST(TarvosSolutionFiles, MalformedFilesLeaveRecordsUnchanged) {
    zk::test::temp_dir dir("trvs_bad");
    TrvsLog log;
    HgOptions options;
    HgRandomGenerator rng(3);
    Fixture f = randomFixture(rng, true);
    HgLp& lp = f.model.lp_;
    lp.num_col_ = 2;  // a fixed small model
    // Replaces the model through the reference, while f.solution and f.basis keep the sizes of the
    // earlier random LP. That does no harm here, since they serve only to show that a failed read
    // changes nothing.
    lp = randomLp(rng, 2, 1);
    lp.col_names_ = {"a", "b"};
    // A well-formed start shared by the raw cases, so that what a case appends is the reason for
    // its failure.
    const std::string head = "Model_name = m\nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 1\n";
    // The message is a part of the expected log text. It ties a failure to its cause, as nearly
    // the same kError comes from quite different faults in the file.
    struct Case {
        const char* name;
        std::string text;
        int style;
        HgStatus status;
        const char* message;
    };
    // Positions in the messages count from 0: in "1 7" the bad status 7 is that of column 1. The
    // files starting with =obj= are passed as style 0 too, so the reader tells them apart by
    // content.
    const Case cases[] = {
        {"truncated columns", head + "# Columns 2\na 1\n", 0, HgStatus::kError, "ends early"},
        {"wrong column count", head + "# Columns 3\na 1\nb 2\nc 3\n", 0, HgStatus::kError,
         "Solution file is for 3 columns, not 2"},
        {"value not a number", head + "# Columns 2\na 1\nb x2\n", 0, HgStatus::kError, "Value \"x2\" is not a number"},
        {"sparse index out of range", head + "# Columns -1\nb 2 5\n", 4, HgStatus::kError,
         "Column index \"5\" is out of range"},
        {"dual section too long",
         head + "# Columns 2\na 1\nb 2\n# Rows 1\nr 3\n\n# Dual solution values\nFeasible\n# Columns 3\na 1\nb 1\nc 1\n", 0,
         HgStatus::kError, "Dual section holds 3 column values"},
        {"embedded basis with a bad status",
         head + "# Columns 2\na 1\nb 2\n# Rows 1\nr 3\n\n# Dual solution values\nNone\n\nTarvos_1.1.102\nValid\n"
                "# Columns 2\n1 7 \n# Rows 1\n0 \n",
         0, HgStatus::kError, "Status 7 of columns 1 is not in 0..4"},
        {"MIPLIB unknown name", "=obj= 5\na 1\nzz 2\n", 0, HgStatus::kError, "readSolutionFile: name zz is not found"},
        {"MIPLIB non-numeric value", "=obj= 5\na 1\nb two\n", 0, HgStatus::kError, "Value \"two\" is not a number"},
        {"MIPLIB pair without value", "=obj= 5\na 1\nb\n", 0, HgStatus::kError, "ends early"},
        {"style not readable", head, 1, HgStatus::kError, "readSolutionFile: Cannot read file of style 1"},
        {"empty file", "", 0, HgStatus::kError, "ends early"},
        // A section head that is there but holds no count must not end the read as a success.
        {"column count not a number", head + "# Columns two\na 1\nb 2\n", 0, HgStatus::kError,
         "Number of columns \"two\" is not an integer"},
        {"row count not a number", head + "# Columns 2\na 1\nb 2\n# Rows 1.5\nr 3\n", 0, HgStatus::kError,
         "Number of rows \"1.5\" is not an integer"},
        {"row count negative", head + "# Columns 2\na 1\nb 2\n# Rows -1\nr 3\n", 0, HgStatus::kError,
         "Number of rows \"-1\" is not an integer"},
        {"dual column count not a number",
         head + "# Columns 2\na 1\nb 2\n# Rows 1\nr 3\n\n# Dual solution values\nFeasible\n# Columns x\na 1\n", 0,
         HgStatus::kError, "Number of dual column values \"x\" is not an integer"},
        {"dual row count not a number",
         head + "# Columns 2\na 1\nb 2\n# Rows 1\nr 3\n\n# Dual solution values\nFeasible\n# Columns 2\na 1\nb 1\n"
                "# Rows one\nr 1\n",
         0, HgStatus::kError, "Number of dual row values \"one\" is not an integer"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "bad.sol").string();
        spit(path, c.text);
        // Fresh copies with contents, so that a reader storing values before it has checked the
        // whole file is caught by the comparisons below.
        HgSolution solution = f.solution;
        HgBasis basis = f.basis;
        // Taken before the read so that a message logged by an earlier case cannot satisfy the
        // search for this one.
        log.take();
        // Under a timeout: a malformed file must not make the reader loop.
        auto future = std::async(std::launch::async, [&]() {
            // The task works on the locals by reference, so solution and basis are compared only
            // after the future is ready. The async policy is needed: a deferred task would never
            // report ready to wait_for.
            return readSolutionFile(path, options, lp, basis, solution, c.style);
        });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
        EXPECT_EQ(future.get(), c.status) << c.name;
        EXPECT_NE(log.all().find(c.message), std::string::npos) << c.name;
        EXPECT_EQ(solution.col_value, f.solution.col_value) << c.name;
        EXPECT_EQ(basis.col_status, f.basis.col_status) << c.name;
    }
    // A good MIPLIB file sets the named columns.
    const std::string path = (dir.path() / "good.sol").string();
    spit(path, "=obj= 5\nb 2.5\n");
    HgSolution solution;
    HgBasis basis;
    EXPECT_EQ(readSolutionFile(path, options, lp, basis, solution, 0), HgStatus::kOk);
    // The solution started empty, so the reader sized it to the model's two columns; a is not
    // named in the file and gets 0.
    EXPECT_EQ(solution.col_value, (std::vector<double>{0, 2.5}));

    struct BasisCase {
        const char* text;
        const char* message;
    };
    // These are read into a basis of two columns and one row, the sizes that the messages compare
    // with. A missing status is reported like a bad one, as the empty text "" in the rows case
    // shows.
    const BasisCase basis_cases[] = {
        {"Tarvos_1.1.102\nValid\n# Columns 3\n0 1 2\n# Rows 1\n1\n", "Basis file is for 3 columns, not 2"},
        {"Tarvos_1.1.102\nValid\n# Columns 2\n0 1\n# Rows 2\n1 1\n", "Basis file is for 2 rows, not 1"},
        {"Tarvos_1.1.102\nValid\n# Columns 2\n0 5\n# Rows 1\n1\n", "Status 5 of columns 1 is not in 0..4"},
        {"Tarvos_1.1.102\nValid\n# Columns 2\n0 x\n# Rows 1\n1\n", "Status \"x\" of columns 1 is not a number"},
        {"Tarvos_1.1.102\nValid\n# Columns 2\n0 1\n# Rows 1\n", "Status \"\" of rows 0 is not a number"},
        {"Other v2\nValid\n", "Cannot read basis file for Tarvos10 v2"},
        {"", "Basis file holds no version line"},
        {" \n\n", "Basis file holds no version line"},
        {"Tarvos_1.1.102\nValid\n# Columns two\n0 1\n# Rows 1\n1\n", "Cannot read the number of columns"},
    };
    for (const BasisCase& c : basis_cases) {
        const std::string bpath = (dir.path() / "bad.bas").string();
        spit(bpath, c.text);
        HgBasis b;
        b.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic};
        b.row_status = {HgBasisStatus::kUpper};
        HgBasis before = b;
        log.take();
        EXPECT_EQ(readBasisFile(options.log_options, b, bpath), HgStatus::kError) << c.text;
        EXPECT_NE(log.all().find(c.message), std::string::npos) << c.text;
        // The columns must survive even when the fault lies in the rows. Codes 0 and 1 cannot both
        // be kBasic, so a reader that stored the columns before checking the rows would fail here.
        EXPECT_EQ(b.col_status, before.col_status);
        EXPECT_EQ(b.row_status, before.row_status);
    }
    const std::string bpath = (dir.path() / "v1.bas").string();
    spit(bpath, "Tarvos v1\nNone\n");
    HgBasis b;
    // Set to true first, so that the false below can only come from the reader. "None" is a
    // successful read of a file without a basis, not an error.
    b.valid = true;
    EXPECT_EQ(readBasisFile(options.log_options, b, bpath), HgStatus::kOk);
    EXPECT_FALSE(b.valid);
}

// Values of a raw file are taken by position: a file whose names are not the
// model's there (reordered, or of another model) still reads, and says so.
TEST(TarvosSolutionFiles, NamesThatAreNotTheModelsAreSaid) {
    zk::test::temp_dir dir("trvs_names");
    TrvsLog log;
    HgOptions options;
    HgRandomGenerator rng(5);
    HgLp lp = randomLp(rng, 2, 1);
    // Only the columns are named. The rows go by the default name R0, which the cases below use as
    // the model's row name.
    lp.col_names_ = {"a", "b"};
    const std::string head = "Model_name = m\nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 1\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // nullptr: no name warning
    };
    // The count covers each differing position, so swapping a and b gives 2, while the text quotes
    // just the first. A sparse entry is name, value, index: "x 2 1" gives 2 to column 1 and has
    // its name compared with b.
    const Case cases[] = {
        {"names as written", head + "# Columns 2\na 1\nb 2\n# Rows 1\nR0 3\n", nullptr},
        {"columns reordered", head + "# Columns 2\nb 1\na 2\n",
         "2 column names differ from the model's (column 0 is b in the file and a in the model): values are taken by "
         "position"},
        {"row of another model", head + "# Columns 2\na 1\nb 2\n# Rows 1\nbalance 3\n",
         "1 row names differ from the model's (row 0 is balance in the file and R0 in the model)"},
        {"sparse entry of another name", head + "# Columns -1\nx 2 1\n",
         "1 column names differ from the model's (column 1 is x in the file and b in the model): values are taken by "
         "index"},
        {"dual columns reordered",
         head + "# Columns 2\na 1\nb 2\n# Rows 1\nR0 3\n\n# Dual solution values\nFeasible\n# Columns 2\nb 0\na 0\n"
                "# Rows 1\nR0 0\n",
         "2 column names differ from the model's (column 0 is b in the file and a in the model)"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "named.sol").string();
        spit(path, c.text);
        HgSolution solution;
        HgBasis basis;
        log.take();
        ASSERT_EQ(readSolutionFile(path, options, lp, basis, solution, 0), HgStatus::kOk) << c.name;
        const std::string said = log.all();
        // A file with matching names must stay silent, so the other branch looks for the words
        // shared by the warnings, not for one full message.
        if (c.message)
            EXPECT_NE(said.find(c.message), std::string::npos) << c.name << "\n" << said;
        else
            EXPECT_EQ(said.find("names differ"), std::string::npos) << c.name << "\n" << said;
        EXPECT_TRUE(solution.value_valid) << c.name;
    }
}

TEST(TarvosSolutionFiles, GlpsolReadsStyleTwoOfNetlibOptima) {
    // The shell returns a nonzero status when the program is not found; the test is then skipped,
    // not failed.
    if (std::system("glpsol --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glpsol not installed";
    zk::test::temp_dir dir("trvs_glpsol");
    HgOptions options;
    options.glpsol_cost_row_location = -1;
    int models = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tarvos_test::dataDir() + "/lp/netlib")) {
        const std::string mps = entry.path().string();
        const std::string stem = entry.path().stem().string();
        const std::string glpsol_raw = (dir.path() / (stem + ".glpsol")).string();
        // Solves the model with glpsol and has it write its raw solution with -w. The quotes keep
        // paths with blanks in one piece.
        std::string cmd = "glpsol --mps '" + mps + "' -w '" + glpsol_raw + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        HgModel model;
        auto reader = Filereader::createForFile(options.log_options, mps);
        FilereaderRetcode rc = reader->readModelFromFile(options, mps, model);
        ASSERT_TRUE(rc == FilereaderRetcode::kOk || rc == FilereaderRetcode::kWarning) << mps;
        model.lp_.model_name_ = stem;
        HgSolution solution;
        HgBasis basis;
        double objective = 0;
        // Also checks that glpsol and the reader agree on the number of rows and columns, without
        // which the values could not be matched by index.
        ASSERT_TRUE(readGlpsolRaw(glpsol_raw, model.lp_, solution, basis, objective)) << stem;
        HgInfo info;
        info.valid = true;
        info.objective_function_value = objective;
        // glpsol's values give its objective back; glpsol takes the objective row's RHS v
        // as the constant +v where the reader takes -v.
        const double offset = model.lp_.offset_;
        // Both sides come down to the plain cost sum. With an RHS of 10 and a cost sum of 50, the
        // reader's offset is -10 and its objective 40, so 40 + 10 = 50; glpsol reports 60, and 60
        // - 10 = 50. The 1 in the tolerance keeps it above zero for a zero objective.
        EXPECT_NEAR(model.lp_.objectiveValue(solution.col_value) - offset, objective + offset,
                    1e-9 * (1 + std::fabs(objective)))
            << stem;
        getKktFailures(options, model, solution, basis, info);
        const std::string ours = (dir.path() / (stem + ".ours")).string();
        ASSERT_EQ(writeSolutionFile(ours, options, model, basis, solution, info, HgModelStatus::kOptimal, 2),
                  HgStatus::kOk);
        const std::string report = (dir.path() / (stem + ".report")).string();
        // With -r glpsol takes the solution from our file instead of solving, and -o writes its
        // report, including its own check of the optimality conditions.
        cmd = "glpsol --mps '" + mps + "' -r '" + ours + "' -o '" + report + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string text = slurp(report);
        // "Objective:  NAME = value (MINimum)"
        std::size_t at = text.find("Objective:");
        ASSERT_NE(at, std::string::npos) << stem;
        // The search starts at the label so that an earlier "= " is not taken. Skipping two
        // characters puts strtod on the number, and it stops at the blank: "= -12.5 (MINimum)"
        // gives -12.5.
        std::size_t eq = text.find("= ", at);
        double reported = std::strtod(text.c_str() + eq + 2, nullptr);
        EXPECT_NEAR(reported, objective, 1e-9 * (1 + std::fabs(objective))) << stem;
        // Shows that the report holds the error section at all; without it, the absence of the two
        // verdicts below would prove nothing.
        EXPECT_NE(text.find("KKT.PE: max.abs.err"), std::string::npos) << stem;
        EXPECT_EQ(text.find("SOLUTION IS WRONG"), std::string::npos) << stem << "\n" << text.substr(text.find("Karush"));
        EXPECT_EQ(text.find("SOLUTION IS INFEASIBLE"), std::string::npos) << stem;
        ++models;
    }
    // Keeps an empty or incomplete directory from passing unnoticed. The number has to change when
    // a model is added to or removed from the netlib directory.
    EXPECT_EQ(models, 25);
}
