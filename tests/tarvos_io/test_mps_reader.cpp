// Free-format MPS reading: netlib models against glpsol's free-MPS rewrite of
// the same files, and a table of section, marker, bound and error cases.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tarvos/io/hg_filereader.h"
#include "tarvos/io/hg_mps_free_reader.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

// Chooses the reader from the path alone and fills model in place, so callers pass a fresh HgModel
// for each read. A path that gets no reader comes back as kNotImplemented, a status the caller's
// check reports, where using the null pointer would crash the test run.
FilereaderRetcode readMps(const std::string& path, HgModel& model, const HgOptions& options = HgOptions()) {
    auto reader = Filereader::createForFile(options.log_options, path);
    if (!reader) return FilereaderRetcode::kNotImplemented;
    return reader->readModelFromFile(options, path, model);
}

// Column c as a sorted map row -> value.
std::map<int, double> column(const HgLp& lp, int c) {
    // The map makes comparison independent of the order in which a column's entries are stored.
    // Rows are the keys, so two entries for one row would collapse into the later one; cases about
    // duplicates look at value_ directly instead.
    std::map<int, double> m;
    // The entries of column c fill the half-open range from start_[c] to start_[c + 1], so start_
    // needs one element more than there are columns, and an empty column gives an empty map.
    for (int el = lp.a_matrix_.start_[c]; el < lp.a_matrix_.start_[c + 1]; ++el)
        m[lp.a_matrix_.index_[el]] = lp.a_matrix_.value_[el];
    return m;
}

// Values are compared exactly, with no tolerance, and row and column names are not compared. A
// failing ASSERT here leaves only this helper; the calling test goes on to its next statement.
void expectSameModel(const HgLp& a, const HgLp& b, const std::string& what) {
    // The sizes must agree before anything else is looked at, because the loop at the end indexes
    // b with the column numbers of a.
    ASSERT_EQ(a.num_col_, b.num_col_) << what;
    ASSERT_EQ(a.num_row_, b.num_row_) << what;
    EXPECT_EQ(a.col_cost_, b.col_cost_) << what;
    EXPECT_EQ(a.col_lower_, b.col_lower_) << what;
    EXPECT_EQ(a.col_upper_, b.col_upper_) << what;
    EXPECT_EQ(a.row_lower_, b.row_lower_) << what;
    EXPECT_EQ(a.row_upper_, b.row_upper_) << what;
    EXPECT_EQ(a.offset_, b.offset_) << what;
    EXPECT_EQ(a.sense_, b.sense_) << what;
    EXPECT_EQ(a.integrality_, b.integrality_) << what;
    for (int c = 0; c < a.num_col_; ++c) EXPECT_EQ(column(a, c), column(b, c)) << what << " column " << c;
}

// Gives every call in the process its own file name through the static counter, so cases sharing a
// folder never overwrite each other. The .mps ending matters: readMps picks the reader by it.
std::string writeTemp(const std::filesystem::path& dir, const std::string& text) {
    static int counter = 0;
    std::string path = (dir / ("case" + std::to_string(counter++) + ".mps")).string();
    // Binary mode keeps '\r' and '\n' as the case wrote them, which the line-end cases depend on.
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// Reads each model twice, once from the original file and once from the free-format file glpsol
// writes for it, and expects the same LP from both. The independent program serves as the
// reference for how the file is to be understood.
TEST(TarvosMpsReader, NetlibModelsEqualGlpsolRewrites) {
    // The shell returns a nonzero status when the program cannot be found, so machines without it
    // skip the test and do not fail it.
    if (std::system("glpsol --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glpsol not installed";
    zk::test::temp_dir dir("trvs_mps");
    int files = 0;
    for (const char* folder : {"netlib", "infeasible"}) {
        for (const auto& entry : std::filesystem::directory_iterator(tarvos_test::dataDir() + "/lp/" + folder)) {
            if (entry.path().extension() != ".mps") continue;
            const std::string original = entry.path().string();
            const std::string rewrite = (dir.path() / entry.path().filename()).string();
            // Single quotes keep the shell from splitting paths that contain spaces. The output
            // goes to the temporary folder, so the data folder is not written to.
            std::string cmd = "glpsol --mps '" + original + "' --check --wfreemps '" + rewrite + "' > /dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            HgModel a, b;
            FilereaderRetcode ra = readMps(original, a);
            // An original may be read with a warning, while the rewrite below has to be read with
            // none.
            EXPECT_TRUE(ra == FilereaderRetcode::kOk || ra == FilereaderRetcode::kWarning) << original;
            EXPECT_EQ(readMps(rewrite, b), FilereaderRetcode::kOk) << rewrite;
            expectSameModel(a.lp_, b.lp_, entry.path().filename().string());
            // The reader must give exactly one name per column; expectSameModel does not look at
            // names.
            EXPECT_EQ(static_cast<int>(a.lp_.col_names_.size()), a.lp_.num_col_);
            ++files;
        }
    }
    // Guards against passing on nothing: with empty or incomplete folders the loop would run fewer
    // comparisons and still succeed. The number covers both folders together and has to change
    // when a model is added or removed.
    EXPECT_EQ(files, 33);
}

// Runs a table of small files through the reader, each with its expected status, log text and
// resulting LP, then checks the Hessian and a missing file separately.
TEST(TarvosMpsReader, SectionCases) {
    zk::test::temp_dir dir("trvs_mps_cases");
    TrvsLog log;
    const double inf = kHgInf;
    struct Case {
        const char* name;
        std::string text;
        FilereaderRetcode status;
        // A part of the text expected in the log, not the whole of it; an empty one means the log
        // is not searched.
        const char* message;
        // Looks at the LP after a read that is expected to succeed; refused cases hold nullptr
        // here.
        std::function<void(const HgLp&)> check;
    };
    const std::string rows = "NAME test\nROWS\n N obj\n L r1\n G r2\n E r3\n";
    const std::vector<Case> cases = {
        {"crlf and lower-case keywords", "name t\r\nrows\r\n N obj\r\n L r1\r\ncolumns\r\n x obj 1 r1 2\r\nrhs\r\n rhs r1 4\r\nendata\r\n",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             EXPECT_EQ(lp.num_col_, 1);
             EXPECT_EQ(lp.row_upper_[0], 4);
             EXPECT_EQ(lp.col_cost_[0], 1);
         }},
        // A lone '\r' ends a line as '\n' and "\r\n" do, so "\r\r\n" leaves an
        // empty line; the last line needs no end.
        {"lone cr, cr cr lf, lf cr and no final line end",
         "NAME t\rROWS\r\r\n N obj\n\r L r1\rCOLUMNS\r\n x obj 1 r1 2\rRHS\n rhs r1 4\rENDATA",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             EXPECT_EQ(lp.num_col_, 1);
             EXPECT_EQ(lp.row_upper_[0], 4);
             EXPECT_EQ(lp.col_cost_[0], 1);
             // Only the r1 coefficient is in the matrix; the objective coefficient of x goes to
             // col_cost_.
             EXPECT_EQ(lp.a_matrix_.value_, (std::vector<double>{2}));
         }},
        {"lines ended by lone cr are counted in messages",
         "NAME t\rROWS\r\r\n N obj\r L r1\rCOLUMNS\r x r1 1.0x\rENDATA\r", FilereaderRetcode::kParserError,
         "readMPS: Line 7: field \"1.0x\" is not a number", nullptr},
        {"markers, BV, LI, UI, SC, SI",
         rows + "COLUMNS\n M1 'MARKER' 'INTORG'\n a r1 1\n b r1 1\n M2 'MARKER' 'INTEND'\n c r1 1\n d r2 1\n e r2 1\n f r2 1\n g r3 1\n"
                "BOUNDS\n UP BND b 5\n BV BND c\n LI BND d 2\n UI BND e 7\n SC BND f 3\n SI BND g 4\nENDATA\n",
         FilereaderRetcode::kOk, "Number of BV entries in BOUNDS section is 1",
         [inf](const HgLp& lp) {
             using T = HgVarType;
             // a and b are integer because they stand between the markers, c, d and e because of
             // their bound codes BV, LI and UI. SC and SI make f semi-continuous and g
             // semi-integer.
             EXPECT_EQ(lp.integrality_, (std::vector<T>{T::kInteger, T::kInteger, T::kInteger, T::kInteger, T::kInteger,
                                                        T::kSemiContinuous, T::kSemiInteger}));
             EXPECT_EQ(lp.col_lower_, (std::vector<double>{0, 0, 0, 2, 0, 0, 0}));
             // An integer column from the markers with no bound line gets upper bound 1, as a
             // does. d became integer through LI, outside the markers, and keeps an infinite upper
             // bound.
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{1, 5, 1, inf, 7, 3, 4}));
         }},
        {"ranges per row type and objective rhs",
         rows + "COLUMNS\n x obj 1 r1 1\n x r2 1 r3 1\nRHS\n rhs r1 10 r2 2\n rhs r3 5 obj 3.5\nRANGES\n rng r1 4 r2 -3\n rng r3 -2\nENDATA\n",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             // The row type decides which side a range moves. r1 is L with 10 and range 4, giving
             // [6, 10]. r2 is G with 2 and range -3, where the sign is ignored, giving [2, 5]. r3
             // is E with 5 and range -2, where the sign picks the lower side, giving [3, 5].
             EXPECT_EQ(lp.row_lower_, (std::vector<double>{6, 2, 3}));
             EXPECT_EQ(lp.row_upper_, (std::vector<double>{10, 5, 5}));
             // A right-hand side on the objective row enters the offset with its sign turned: 3.5
             // becomes -3.5.
             EXPECT_EQ(lp.offset_, -3.5);
         }},
        {"range before rhs uses the bound that stood",
         rows + "COLUMNS\n x r1 1\nRANGES\n rng r1 4\nRHS\n rhs r1 10\nENDATA\n", FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             // When the range is read, r1 still has its default upper bound 0, so the lower bound
             // becomes 0 - 4 = -4. The later right-hand side moves only the upper bound to 10; the
             // lower one is not worked out again.
             EXPECT_EQ(lp.row_lower_[0], -4);
             EXPECT_EQ(lp.row_upper_[0], 10);
         }},
        {"free, minus-infinity and fixed bounds, Fortran exponent",
         rows + "COLUMNS\n x r1 1.5D+01\n y r1 1\n z r1 1\nBOUNDS\n FR BND x\n MI BND y\n UP BND y 3\n FX BND z 2\nENDATA\n",
         FilereaderRetcode::kOk, "",
         [inf](const HgLp& lp) {
             // The Fortran letter D is an exponent mark, so 1.5D+01 is 15.
             EXPECT_EQ(lp.a_matrix_.value_[0], 15);
             EXPECT_EQ(lp.col_lower_, (std::vector<double>{-inf, -inf, 2}));
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{inf, 3, 2}));
         }},
        {"negative upper bound on a default lower bound",
         rows + "COLUMNS\n x r1 1\n y r1 1\nBOUNDS\n UP BND x -5\n LO BND y 0\n UP BND y -5\nENDATA\n",
         FilereaderRetcode::kWarning, "Column \"x\" has upper bound -5 < 0 and lower bound 0: lower bound set to -inf",
         [inf](const HgLp& lp) {
             // Only a default lower bound is opened to -inf. x has none of its own, so UP -5
             // changes it; y was given LO 0 explicitly and keeps it, even though its bounds then
             // cross.
             EXPECT_EQ(lp.col_lower_, (std::vector<double>{-inf, 0}));
             EXPECT_EQ(lp.col_upper_, (std::vector<double>{-5, -5}));
         }},
        {"duplicates keep the first value",
         rows + "COLUMNS\n x r1 1 r1 2\n x obj 3 obj 4\nRHS\n rhs r1 1\n rhs r1 2\nBOUNDS\n UP BND x 4\n FX BND x 1\nENDATA\n",
         FilereaderRetcode::kWarning, "has duplicate lower bound definition: ignored",
         [](const HgLp& lp) {
             // The first value stands in every section: 1 for the matrix entry, 3 for the cost and
             // 1 for the right-hand side.
             EXPECT_EQ(lp.a_matrix_.value_, std::vector<double>{1});
             EXPECT_EQ(lp.col_cost_[0], 3);
             EXPECT_EQ(lp.row_upper_[0], 1);
             // UP set 4 first, so the later FX 1 does not change the upper bound.
             EXPECT_EQ(lp.col_upper_[0], 4);
         }},
        {"second N row dropped",
         "NAME\nROWS\n N obj\n N other\n L r1\nCOLUMNS\n x obj 1 other 5\n x r1 1\nENDATA\n",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             EXPECT_EQ(lp.num_row_, 1);
             // The entry of x in the dropped row "other" disappears without an error, leaving just
             // the one in r1. A row that was never declared is an error instead, as the next case
             // shows.
             EXPECT_EQ(lp.a_matrix_.numNonzeros(), 1);
         }},
        {"an entry for an undefined row is refused",
         "NAME\nROWS\n N obj\n L r1\nCOLUMNS\n x obj 1 r1 1\n x nowhere 3\nENDATA\n",
         FilereaderRetcode::kParserError, "row name \"nowhere\" in COLUMNS section is not defined",
         nullptr},
        {"objective sense and bounds on an unknown column",
         "NAME\nOBJSENSE\n    MAXIMIZE\nROWS\n N obj\n L r1\nCOLUMNS\n x obj 1 r1 1\nBOUNDS\n UP BND newcol 2\nENDATA\n",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) {
             EXPECT_EQ(lp.sense_, ObjSense::kMaximize);
             // A column that only BOUNDS names is added after the existing ones, so newcol has
             // index 1, with cost 0 and no matrix entries.
             EXPECT_EQ(lp.num_col_, 2);
             EXPECT_EQ(lp.col_upper_[1], 2);
             EXPECT_EQ(lp.col_cost_[1], 0);
         }},
        {"quadratic objective", rows + "COLUMNS\n x obj 1 r1 1\n y r1 1\nQMATRIX\n x x 2 y 1\n y x 1 y 4\nENDATA\n",
         FilereaderRetcode::kOk, "",
         [](const HgLp& lp) { EXPECT_EQ(lp.num_col_, 2); }},
        {"no ENDATA", rows + "COLUMNS\n x r1 1\n", FilereaderRetcode::kParserError, "", nullptr},
        {"pair without its value", rows + "COLUMNS\n x r1 1 r2\nENDATA\n", FilereaderRetcode::kParserError,
         "No coefficient given for column \"x\"", nullptr},
        {"first pair without its value", rows + "COLUMNS\n xlongname9 r1\nENDATA\n", FilereaderRetcode::kParserError,
         "No coefficient given for column \"xlongname9\"", nullptr},
        {"RHS pair without its value", rows + "COLUMNS\n x r1 1\nRHS\n rhs r1 1 r2\nENDATA\n",
         FilereaderRetcode::kParserError, "No bound given for row \"r2\"", nullptr},
        {"value that is not a number", rows + "COLUMNS\n x r1 1.0x\nENDATA\n", FilereaderRetcode::kParserError,
         "readMPS: Line 8: field \"1.0x\" is not a number", nullptr},
        {"NaN value", rows + "COLUMNS\n x r1 1\nRHS\n rhs r1 nan\nENDATA\n", FilereaderRetcode::kParserError,
         "field \"nan\" is not a number", nullptr},
        {"unknown bound code", rows + "COLUMNS\n x r1 1\nBOUNDS\n XX BND x 1\nENDATA\n", FilereaderRetcode::kParserError,
         "Entry in BOUNDS section of MPS file is of type \"XX\"", nullptr},
        {"bound without value", rows + "COLUMNS\n x r1 1\nBOUNDS\n UP BND x\nENDATA\n", FilereaderRetcode::kParserError,
         "No bound given for UP row \"x\"", nullptr},
        {"column named again after another", rows + "COLUMNS\n x r1 1\n y r1 1\n x r2 1\nENDATA\n",
         FilereaderRetcode::kParserError, "Column \"x\" in COLUMNS section of MPS file appears again after other columns",
         nullptr},
        {"marker error", rows + "COLUMNS\n M 'MARKER' 'INTEND'\nENDATA\n", FilereaderRetcode::kParserError,
         "Integrality marker error in COLUMNS section of MPS file", nullptr},
        {"refused section", rows + "COLUMNS\n x r1 1\nINDICATORS\nENDATA\n", FilereaderRetcode::kParserError,
         "MPS file reader cannot parse INDICATORS section", nullptr},
        {"SOS refused", rows + "COLUMNS\n x r1 1\nSOS\n S1 s\n x 1\nENDATA\n", FilereaderRetcode::kParserError,
         "SOS not supported by Tarvos", nullptr},
        {"quadratic row refused", rows + "COLUMNS\n x r1 1\nQCMATRIX r1\n x x 1\nENDATA\n",
         FilereaderRetcode::kParserError, "Quadratic rows not supported by Tarvos", nullptr},
        {"unidentified row type", "NAME\nROWS\n N obj\n g r1\nENDATA\n", FilereaderRetcode::kParserError,
         "Entry \"g r1\" in ROWS section of MPS file is unidentified", nullptr},
        {"names with spaces need the fixed reader", "NAME\nROWS\n N obj\n GE R1\nENDATA\n",
         FilereaderRetcode::kOk, "switching to fixed format parser", [](const HgLp& lp) { EXPECT_EQ(lp.num_row_, 1); }},
        {"no objective row", "NAME\nROWS\n L r1\nCOLUMNS\n x r1 1\nENDATA\n", FilereaderRetcode::kOk, "No objective row found",
         [](const HgLp& lp) { EXPECT_EQ(lp.num_row_, 1); }},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp(dir.path(), c.text);
        HgModel model;
        // Comes before the read so that the search below sees the messages of this case and not
        // those of an earlier one.
        log.take();
        EXPECT_EQ(readMps(path, model), c.status) << c.name;
        std::string all = log.all();
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << c.name << "\n" << all;
        }
        // The test of c.check comes first because calling an empty std::function throws.
        if (c.check && (c.status == FilereaderRetcode::kOk || c.status == FilereaderRetcode::kWarning)) c.check(model.lp_);
    }
    // The quadratic case keeps the lower triangle of the full matrix, diagonal first.
    HgModel q;
    // Read again outside the table because check receives only the HgLp, while the Hessian belongs
    // to the HgModel.
    std::string path = writeTemp(dir.path(), rows + "COLUMNS\n x obj 1 r1 1\n y r1 1\nQMATRIX\n x x 2 y 1\n y x 1 y 4\nENDATA\n");
    ASSERT_EQ(readMps(path, q), FilereaderRetcode::kOk);
    EXPECT_EQ(q.hessian_.dim_, 2);
    // Column x holds the entries 2 and 1, column y holds only 4, hence the starts 0, 2, 3. QMATRIX
    // lists the off-diagonal 1 twice, once from each side, and it is stored once.
    EXPECT_EQ(q.hessian_.start_, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(q.hessian_.index_, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(q.hessian_.value_, (std::vector<double>{2, 1, 4}));
    HgModel missing;
    // The path ends in .mps, so a reader is found and the status comes from the read itself, not
    // from the kNotImplemented branch of readMps.
    EXPECT_EQ(readMps((dir.path() / "missing.mps").string(), missing), FilereaderRetcode::kFileNotFound);
}

// Covers the choice of reader by file extension and the model name derived from a path. None of
// these files exist: only the names matter here.
TEST(TarvosMpsReader, HandlerChoiceAndModelNames) {
    TrvsLog log;
    HgLogOptions lo = HgOptions().log_options;
    HgOptions options;
    // The extension is matched without regard to case.
    EXPECT_NE(Filereader::createForFile(options.log_options, "model.MPS"), nullptr);
    EXPECT_EQ(Filereader::createForFile(options.log_options, "model"), nullptr);
    // The dot belongs to the folder name, so this path has no extension.
    EXPECT_EQ(Filereader::createForFile(options.log_options, "data.old/model"), nullptr);
    EXPECT_EQ(Filereader::createForFile(options.log_options, "model.GZ"), nullptr);
    // Must stay ahead of the "model.mps.gz" call, which does log the zlib message. It shows that
    // "model.GZ", with no format extension before the ending, is turned down without it.
    EXPECT_EQ(log.all().find("zlib"), std::string::npos);
    EXPECT_EQ(Filereader::createForFile(options.log_options, "model.mps.gz"), nullptr);
    EXPECT_NE(log.all().find("Tarvos build without zlib support. Cannot read .gz file."), std::string::npos);
    // The folder, the .gz ending and then the format extension are all removed.
    EXPECT_EQ(extractModelName("/data/afiro.mps.gz"), "afiro");
    // A backslash separates folders as a slash does, whatever platform the test runs on.
    EXPECT_EQ(extractModelName("C:\\models\\x.lp"), "x");
    // Only the last extension is cut; earlier dots stay in the name.
    EXPECT_EQ(extractModelName("a.b.lp"), "a.b");
    EXPECT_EQ(extractModelName("noext"), "noext");
    // A file name that is nothing but an extension leaves an empty model name.
    EXPECT_EQ(extractModelName("dir/.lp"), "");
    // The cast checks which reader was chosen, not merely that there is one. The temporary pointer
    // lives until the end of the statement, so get() stays valid during the cast.
    EXPECT_NE(dynamic_cast<FilereaderLp*>(Filereader::createForFile(options.log_options, "model.Lp").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilereaderEms*>(Filereader::createForFile(options.log_options, "model.EMS").get()), nullptr);
}

// Coefficient texts read as the C library reads them (Fortran exponent
// letter D taken as E), whether or not they are plain integers: signs,
// leading zeros, 15 and 16 digits, decimal forms; a zero is no entry. Texts
// that are not a whole number are refused with the line and the field.
TEST(TarvosMpsReader, CoefficientTextsReadAsTheCLibraryReadsThem) {
    zk::test::temp_dir dir("trvs_mps_numbers");
    // Some texts have no exact double and test the rounding: 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and reads as 9007199254740992. The hexadecimal forms are accepted as
    // well: 0x1p3 is 8 and -0X1.8P1 is -3.
    const std::vector<std::string> texts = {"+5", "-0", "007", "123456789012345", "1234567890123456",
                                            "-999999999999999", "-000000000000007", "00000000000000000001",
                                            "1.5D2", "-3d-1", ".5", "1.", "+0", "0.1", "3.0000000000000004",
                                            "-2.5E+1", "99999999999999999999",
                                            "3.14159265358979323846264338327950288419716939937510",
                                            "9007199254740993", "0.30000000000000001665", "123.456e-7", "1e+0",
                                            "-.5e-0", "5.e3", "0x1p3", "-0X1.8P1", "1.0000000000000002220446"};
    std::string text = "NAME t\nROWS\n N obj\n L r1\nCOLUMNS\n";
    // Each text is used as a cost and as a matrix coefficient of its own column, so both uses are
    // tested and column k belongs to texts[k].
    for (std::size_t k = 0; k < texts.size(); ++k)
        text += " x" + std::to_string(k) + " obj " + texts[k] + " r1 " + texts[k] + "\n";
    text += "RHS\n rhs r1 1\nENDATA\n";
    HgModel model;
    ASSERT_EQ(readMps(writeTemp(dir.path(), text), model), FilereaderRetcode::kOk);
    const HgLp& lp = model.lp_;
    ASSERT_EQ(lp.num_col_, static_cast<int>(texts.size()));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        std::string c = texts[k];
        // strtod does not know the letter D: it would stop there and read 1.5D2 as 1.5, not 150.
        // The change is made on a copy so that failure messages show the text as written. No
        // hexadecimal text in the list has D as a digit.
        for (char& ch : c)
            if (ch == 'D' || ch == 'd') ch = 'E';
        const double expected = std::strtod(c.c_str(), nullptr);
        EXPECT_EQ(lp.col_cost_[k], expected) << texts[k];
        const std::map<int, double> col = column(lp, static_cast<int>(k));
        // Also true for -0, since negative zero compares equal to 0. The cost is still checked
        // above; only the matrix must have no entry.
        if (expected == 0) {
            EXPECT_TRUE(col.empty()) << texts[k];
        } else {
            // Has to be an ASSERT, because at(0) throws when the entry is missing. The key is 0
            // since r1 is the only row.
            ASSERT_EQ(col.size(), 1u) << texts[k];
            EXPECT_EQ(col.at(0), expected) << texts[k];
        }
    }
    // Costs at the edges of rounding and of the range of a double (matrix
    // entries that small would be dropped as tiny).
    const std::vector<std::string> edges = {"2.2250738585072011e-308", "2.2250738585072014E-308", "4.9e-324",
                                            "-2.4703282292062328e-324", "1e-400", "-1e-400",
                                            "1.7976931348623157e308", "-1.7976931348623157E+308",
                                            "1.7976931348623158e308", "2.4703282292062327e-324"};
    std::string edge_text = "NAME t\nROWS\n N obj\n L r1\nCOLUMNS\n";
    for (std::size_t k = 0; k < edges.size(); ++k)
        edge_text += " x" + std::to_string(k) + " obj " + edges[k] + " r1 1\n";
    edge_text += "RHS\n rhs r1 1\nENDATA\n";
    HgModel edge_model;
    ASSERT_EQ(readMps(writeTemp(dir.path(), edge_text), edge_model), FilereaderRetcode::kOk);
    ASSERT_EQ(edge_model.lp_.num_col_, static_cast<int>(edges.size()));
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const double expected = std::strtod(edges[k].c_str(), nullptr);
        // Equality treats 0 and -0 alike, so the sign of a cost that underflows, such as -1e-400,
        // is not tested.
        EXPECT_EQ(edge_model.lp_.col_cost_[k], expected) << edges[k];
    }
    TrvsLog log;
    // Each text begins like a number or a sign but is not one as a whole. For 0x, strtod would
    // take the 0 and stop at the x, so the reader has to check that the field was used up.
    for (const char* bad : {"5x", "1-", "-", "+", "--1", "0x"}) {
        log.take();
        HgModel refused;
        const std::string path =
            writeTemp(dir.path(), "NAME t\nROWS\n N obj\n L r1\nCOLUMNS\n x obj 1 r1 " + std::string(bad) + "\nENDATA\n");
        EXPECT_EQ(readMps(path, refused), FilereaderRetcode::kParserError) << bad;
        EXPECT_NE(log.all().find("readMPS: Line 6: field \"" + std::string(bad) + "\" is not a number"),
                  std::string::npos)
            << bad << "\n"
            << log.all();
    }
}

// Bound lines in any column order, with or without a bound set name, with a
// set name that is no column until a later line adds a column of that name,
// and for columns that only BOUNDS names.
TEST(TarvosMpsReader, BoundLinesFindTheirColumns) {
    zk::test::temp_dir dir("trvs_mps_bounds");
    const double inf = kHgInf;
    // Ends inside BOUNDS, so each case adds only its bound lines and ENDATA. The columns x, y and
    // z have indices 0, 1 and 2.
    const std::string head = "NAME t\nROWS\n N obj\n L r1\nCOLUMNS\n x obj 1 r1 1\n y obj 1 r1 1\n z obj 1 r1 1\n"
                             "RHS\n rhs r1 4\nBOUNDS\n";
    struct Case {
        const char* name;
        std::string bounds;
        // Expected bounds of all columns, including those BOUNDS adds, so the vector lengths also
        // check how many columns were made.
        std::vector<double> lower, upper;
    };
    // In the last case bnd is no column at first, so it is taken as the set name and w is added as
    // column 3 with upper bound 4. The next line adds bnd itself as column 4 with upper bound 3.
    // From then on " LO bnd 1" names that column and sets its lower bound to 1.
    const std::vector<Case> cases = {
        {"in order", " UP bnd x 4\n UP bnd y 3\n LO bnd z 1\n UP bnd z 2\n", {0, 0, 1}, {4, 3, 2}},
        {"reversed", " UP bnd z 4\n UP bnd y 3\n LO bnd x 1\n", {1, 0, 0}, {inf, 3, 4}},
        {"no set name", " UP x 4\n UP y 3\n UP z 1\n", {0, 0, 0}, {4, 3, 1}},
        {"set name becomes a column", " UP bnd w 4\n UP bnd bnd 3\n LO bnd 1\n", {0, 0, 0, 0, 1},
         {inf, inf, inf, 4, 3}},
    };
    for (const Case& c : cases) {
        HgModel model;
        const FilereaderRetcode r = readMps(writeTemp(dir.path(), head + c.bounds + "ENDATA\n"), model);
        ASSERT_TRUE(r == FilereaderRetcode::kOk || r == FilereaderRetcode::kWarning) << c.name;
        EXPECT_EQ(model.lp_.col_lower_, c.lower) << c.name;
        EXPECT_EQ(model.lp_.col_upper_, c.upper) << c.name;
    }
    // a column name in the set name's place is the column: the next word is its value
    TrvsLog log;
    HgModel refused;
    // The first bound line is accepted with bnd as set name. In the second, y is already a column,
    // so x is read as its bound value and refused, although x is a column too.
    EXPECT_EQ(readMps(writeTemp(dir.path(), head + " UP bnd z 2\n UP y x 4\nENDATA\n"), refused),
              FilereaderRetcode::kParserError);
    EXPECT_NE(log.all().find("field \"x\" is not a number"), std::string::npos) << log.all();
}
