// The solver object: models in (records, arrays, MPS files) and refused
// models, options and files round trips, and the run before any solver exists.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "tarvos/api/tarvos.h"
#include "tarvos/io/hg_filereader.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

// Stands for a missing bound in the models below and for the default time limit that a reset
// restores.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads in binary mode so that two files can be compared byte for byte. A file that cannot be
// opened gives an empty string, so the status of the write has to be checked before the text means
// anything.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An empty part is found in every text. The refused-model table relies on this: a case with the
// message "" checks only the status and the emptied model.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// x0 + 2 x1 in [1, 4], x1 - x2 in [-inf, 3]; columns [0, 4], [-1, 2], [0, inf].
struct SmallLp {
    std::vector<double> cost{1, -2, 0.5}, col_lower{0, -1, 0}, col_upper{4, 2, kInf};
    std::vector<double> row_lower{1, -kInf}, row_upper{4, 3};
    // Column-wise storage with one start per column and no closing entry: column 0 owns entry 0,
    // column 1 entries 1 and 2, column 2 entry 3. The array form of passModel takes the end of the
    // last column from num_nz, whereas lp() has to add the fourth start, 4, itself.
    std::vector<int> start{0, 1, 3}, index{0, 0, 1, 1};
    std::vector<double> value{1, 2, 1, -1};
    // Builds a fresh record on each call, so a test can spoil its copy without touching the
    // fixture. Sense and offset stay at the defaults of HgLp; a test that compares with passArrays
    // has to set them.
    HgLp lp() const {
        HgLp lp;
        lp.num_col_ = 3;
        lp.num_row_ = 2;
        lp.col_cost_ = cost;
        lp.col_lower_ = col_lower;
        lp.col_upper_ = col_upper;
        lp.row_lower_ = row_lower;
        lp.row_upper_ = row_upper;
        lp.a_matrix_.num_col_ = 3;
        lp.a_matrix_.num_row_ = 2;
        lp.a_matrix_.start_ = {0, 1, 3, 4};
        lp.a_matrix_.index_ = index;
        lp.a_matrix_.value_ = value;
        return lp;
    }
    // Passes the same LP as lp(), but with sense -1 (maximise) and offset 7. The pointers refer to
    // the members of this object, so it must outlive the call. The integrality argument is left
    // null for a plain LP.
    HgStatus passArrays(Tarvos& t, int num_nz = 4, const int* integrality = nullptr) const {
        return t.passModel(3, 2, num_nz, 0, 1, 1, -1, 7.0, cost.data(), col_lower.data(), col_upper.data(),
                           row_lower.data(), row_upper.data(), start.data(), index.data(), value.data(), nullptr,
                           nullptr, nullptr, integrality);
    }
};

// The ASSERT lines return from this helper only, not from the calling test, which carries on after
// a dimension mismatch. Numbers are compared exactly, without a tolerance. Model, column and row
// names are not compared; tests that care about them check them separately.
void expectSameLp(const HgLp& a, const HgLp& b) {
    ASSERT_EQ(a.num_col_, b.num_col_);
    ASSERT_EQ(a.num_row_, b.num_row_);
    EXPECT_EQ(a.col_cost_, b.col_cost_);
    EXPECT_EQ(a.col_lower_, b.col_lower_);
    EXPECT_EQ(a.col_upper_, b.col_upper_);
    EXPECT_EQ(a.row_lower_, b.row_lower_);
    EXPECT_EQ(a.row_upper_, b.row_upper_);
    // Compared in dense form, so the order of entries within a column and the way the matrix is
    // stored do not matter, only the coefficients.
    EXPECT_EQ(tarvos_test::dense(a.a_matrix_), tarvos_test::dense(b.a_matrix_));
    EXPECT_EQ(a.sense_, b.sense_);
    EXPECT_EQ(a.offset_, b.offset_);
}

TEST(TarvosModel, RecordsAndArraysGiveTheSameStoredLp) {
    TrvsLog log;
    SmallLp small;
    Tarvos from_record, from_arrays;
    HgLp lp = small.lp();
    // These two settings match the -1 and 7.0 that passArrays hands over; without them the two
    // stored LPs would differ in sense and offset.
    lp.sense_ = ObjSense::kMaximize;
    lp.offset_ = 7;
    ASSERT_EQ(from_record.passModel(lp), HgStatus::kOk);
    ASSERT_EQ(small.passArrays(from_arrays), HgStatus::kOk);
    expectSameLp(from_record.getLp(), from_arrays.getLp());
    // Ties the stored LP to the input as well, so the two routes cannot agree merely by making the
    // same change to the model.
    expectSameLp(from_record.getLp(), lp);
    EXPECT_TRUE(from_arrays.getLp().a_matrix_.isColwise());
    // A row-wise matrix is stored column-wise, and sense 0 means minimise.
    Tarvos rowwise;
    // The matrix of SmallLp by rows: row 0 owns entries 0 and 1 (columns 0 and 1, values 1 and 2),
    // row 1 owns entries 2 and 3 (columns 1 and 2, values 1 and -1).
    const std::vector<int> row_start{0, 2}, row_index{0, 1, 1, 2};
    const std::vector<double> row_value{1, 2, 1, -1};
    // The fifth argument is the matrix format, here 2 for row-wise where passArrays gives 1 for
    // column-wise. The seventh is the sense, here 0.
    ASSERT_EQ(rowwise.passModel(3, 2, 4, 0, 2, 1, 0, 0.0, small.cost.data(), small.col_lower.data(),
                                small.col_upper.data(), small.row_lower.data(), small.row_upper.data(),
                                row_start.data(), row_index.data(), row_value.data(), nullptr, nullptr, nullptr),
              HgStatus::kOk);
    EXPECT_TRUE(rowwise.getLp().a_matrix_.isColwise());
    EXPECT_EQ(tarvos_test::dense(rowwise.getLp().a_matrix_), tarvos_test::dense(lp.a_matrix_));
    EXPECT_EQ(rowwise.getLp().sense_, ObjSense::kMinimize);
    // Columns without rows: the matrix data are ignored, with the line.
    log.take();
    // Four nonzeros are announced for a model with zero rows. The call still succeeds and the
    // stored count has to be 0, not 4.
    Tarvos no_rows;
    ASSERT_EQ(no_rows.passModel(3, 0, 4, 0, 1, 1, 1, 0.0, small.cost.data(), small.col_lower.data(),
                                small.col_upper.data(), nullptr, nullptr, small.start.data(), small.index.data(),
                                small.value.data(), nullptr, nullptr, nullptr),
              HgStatus::kOk);
    EXPECT_EQ(no_rows.getNumNz(), 0);
    EXPECT_TRUE(contains(log.all(), "Model has either no columns or no rows"));
}

// Each case first loads a good model, so an empty model afterwards shows that the refused call
// cleared it. This differs from readModel, where a failed read keeps the model in hand.
TEST(TarvosModel, RefusedModelsGiveTheirMessageAndLeaveAnEmptyModel) {
    TrvsLog log;
    SmallLp small;
    struct Case {
        const char* name;
        // Edits a fresh copy of the good LP in one place, so the refusal can only come from that
        // one change.
        std::function<void(HgLp&)> spoil;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry breaks one rule. Row index 5 lies outside the rows 0 and 1; setting index_[2] to
    // 0 gives column 1 the rows 0 and 0; the starts {0, 3, 1, 4} make column 1 run from 3 back to
    // 1. Where the message is empty, the wording is left open and only the refusal counts.
    const std::vector<Case> cases = {
        {"cost vector short", [](HgLp& lp) { lp.col_cost_.pop_back(); }, "LP dimension validation (passModel)"},
        {"row index out of range", [](HgLp& lp) { lp.a_matrix_.index_[0] = 5; }, "index"},
        {"repeated row index", [](HgLp& lp) { lp.a_matrix_.index_[2] = 0; }, "duplicate"},
        {"decreasing starts", [](HgLp& lp) { lp.a_matrix_.start_ = {0, 3, 1, 4}; }, ""},
        {"NaN cost", [nan](HgLp& lp) { lp.col_cost_[1] = nan; }, "has cost that is not a number"},
        {"NaN bound", [nan](HgLp& lp) { lp.row_upper_[0] = nan; }, "has a bound that is not a number"},
        {"NaN matrix value", [nan](HgLp& lp) { lp.a_matrix_.value_[3] = nan; }, "NaN"},
        {"huge matrix value", [](HgLp& lp) { lp.a_matrix_.value_[1] = 1e300; }, ""},
        {"negative count", [](HgLp& lp) { lp.num_col_ = -1; }, ""},
    };
    for (const Case& c : cases) {
        Tarvos t;
        ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
        HgLp lp = small.lp();
        c.spoil(lp);
        // Drops what the good model logged, so the text examined below comes from the refused call
        // alone.
        log.take();
        EXPECT_EQ(t.passModel(lp), HgStatus::kError) << c.name;
        const std::string text = log.all();
        EXPECT_TRUE(contains(text, c.message)) << c.name << ": " << text;
        EXPECT_EQ(t.getNumCol(), 0) << c.name;
        EXPECT_EQ(t.getNumRow(), 0) << c.name;
    }
    // Integrality codes beyond 3 are refused (on the developer log).
    Tarvos t;
    // Code 4 for column 1 is the first value past the accepted range; its neighbours 0 and 1 are
    // valid, so that single entry causes the refusal.
    const int integrality[] = {0, 4, 1};
    EXPECT_EQ(small.passArrays(t, 4, integrality), HgStatus::kError);
    EXPECT_EQ(t.getNumCol(), 0);
    const int bad_format[] = {0};
    (void)bad_format;
    log.take();
    // Same arrays as before, but matrix format 3, where 1 is column-wise and 2 is row-wise. The
    // message must quote the offending number.
    EXPECT_EQ(t.passModel(3, 2, 4, 0, 3, 1, 1, 0.0, small.cost.data(), small.col_lower.data(), small.col_upper.data(),
                          small.row_lower.data(), small.row_upper.data(), small.start.data(), small.index.data(),
                          small.value.data(), nullptr, nullptr, nullptr),
              HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "Non-empty Constraint matrix has illegal format = 3"));
}

TEST(TarvosModel, ReadModelOfNetlibFilesGivesTheReaderLp) {
    TrvsLog log;
    for (const char* name : {"afiro", "adlittle", "blend", "sc50a", "share2b"}) {
        const std::string file = tarvos_test::dataDir() + "/lp/netlib/" + name + ".mps";
        // Default options, used to call the file reader directly. The LP it yields is the
        // reference for what readModel has to store.
        HgOptions options;
        HgModel direct;
        auto reader = Filereader::createForFile(options.log_options, file);
        // The reader is chosen from the file name; a null result has to stop the test before the
        // pointer is used.
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->readModelFromFile(options, file, direct), FilereaderRetcode::kOk) << name;
        Tarvos t;
        ASSERT_EQ(t.readModel(file), HgStatus::kOk) << name;
        // The solver stores its matrix column-wise, so the reference is brought into the same form
        // before the comparison.
        direct.lp_.a_matrix_.ensureColwise();
        expectSameLp(t.getLp(), direct.lp_);
        // The model name equals the file name without directory and extension.
        EXPECT_EQ(t.getLp().model_name_, name);
        EXPECT_EQ(t.getLp().col_names_, direct.lp_.col_names_);
    }
    Tarvos t;
    ASSERT_EQ(t.readModel(tarvos_test::dataDir() + "/lp/netlib/afiro.mps"), HgStatus::kOk);
    // Remembered before the failing reads, to show that the afiro model survives them.
    const int num_col = t.getNumCol();
    log.take();
    EXPECT_EQ(t.readModel("/nonexistent/none.mps"), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "File /nonexistent/none.mps not found"));
    EXPECT_EQ(t.getNumCol(), num_col);  // a failed read keeps the model
    // Here the extension is the trouble: no reader handles xyz, and the message says so instead of
    // reporting a missing file.
    EXPECT_EQ(t.readModel("model.xyz"), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "Model file model.xyz not supported"));
}

// The order of steps matters: the Hessian has to be in place for the first addLinearObjective to
// be refused, and passing the LP again removes it so that the later ones can be accepted.
TEST(TarvosModel, NamesHessianAndLinearObjectives) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    EXPECT_EQ(t.passColName(0, "x"), HgStatus::kOk);
    EXPECT_EQ(t.passColName(1, "x"), HgStatus::kOk);
    // Two columns may share a name, and both calls succeed. The name map then holds -1 in place of
    // a column index, since "x" no longer identifies one column.
    EXPECT_EQ(t.getLp().col_name_map_.at("x"), -1);  // duplicate
    // Three columns have the indices 0 to 2, so index 3 is one past the end.
    EXPECT_EQ(t.passColName(3, "y"), HgStatus::kError);
    // The index is valid here; the empty name is what gets refused.
    EXPECT_EQ(t.passRowName(0, ""), HgStatus::kError);
    // A Hessian of dimension 2 for 3 columns is extended; dimension mismatch of the raw form is refused.
    const int q_start[] = {0, 1};
    const int q_index[] = {0, 1};
    const double q_value[] = {2, 3};
    // The raw form must state the dimension of the model exactly: 2 against 3 columns is an error,
    // although the record form below accepts the same matrix.
    EXPECT_EQ(t.passHessian(2, 2, 1, q_start, q_index, q_value), HgStatus::kError);
    HgHessian q;
    q.dim_ = 2;
    q.start_ = {0, 1, 2};
    q.index_ = {0, 1};
    q.value_ = {2, 3};
    ASSERT_EQ(t.passHessian(q), HgStatus::kOk);
    EXPECT_EQ(t.getModel().hessian_.dim_, 3);
    HgLinearObjective objective;
    // One coefficient per column, so that the first refusal is not caused by the length of the
    // vector.
    objective.coefficients = {1, 1, 1};
    EXPECT_EQ(t.addLinearObjective(objective), HgStatus::kError);  // not for a QP
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    // With blending off the objectives are taken in order of priority, so two of them may not
    // share one. Priorities 1 and 2 are accepted and the second 2 is refused.
    ASSERT_EQ(t.setOptionValue("blend_multi_objectives", false), HgStatus::kOk);
    objective.priority = 1;
    EXPECT_EQ(t.addLinearObjective(objective), HgStatus::kOk);
    objective.priority = 2;
    EXPECT_EQ(t.addLinearObjective(objective), HgStatus::kOk);
    EXPECT_EQ(t.addLinearObjective(objective), HgStatus::kError);
    objective.coefficients.pop_back();
    EXPECT_EQ(t.addLinearObjective(objective), HgStatus::kError);
    // Refused objectives leave no trace: only those with priorities 1 and 2 are held.
    EXPECT_EQ(t.getLinearObjectives().size(), 2u);
}

TEST(TarvosOptions, SettersTypesAndResets) {
    TrvsLog log;
    Tarvos t;
    EXPECT_EQ(t.setOptionValue("time_limit", 5.0), HgStatus::kOk);
    // time_limit is a double option, so a bool is refused and the value 5 set before stays, as the
    // next check shows.
    EXPECT_EQ(t.setOptionValue("time_limit", true), HgStatus::kError);
    EXPECT_EQ(t.getOptions().time_limit, 5.0);
    // Option names are case sensitive.
    EXPECT_EQ(t.setOptionValue("Time_limit", 6.0), HgStatus::kError);
    EXPECT_EQ(t.setOptionValue("threads", -1), HgStatus::kError);
    // Text options accept only listed words: "off" is refused while "false" is taken.
    EXPECT_EQ(t.setOptionValue("presolve", "off"), HgStatus::kError);
    EXPECT_EQ(t.setOptionValue("presolve", "false"), HgStatus::kOk);
    // A value given as text is converted to the type of the option, here the integer 4.
    EXPECT_EQ(t.setOptionValue("simplex_strategy", "4"), HgStatus::kOk);
    EXPECT_EQ(t.getOptions().simplex_strategy, 4);
    // An empty file name gives only a warning, while a named file that cannot be found is an
    // error.
    EXPECT_EQ(t.readOptions(""), HgStatus::kWarning);
    EXPECT_EQ(t.readOptions("/nonexistent/options.txt"), HgStatus::kError);
    EXPECT_EQ(t.resetOptions(), HgStatus::kOk);
    EXPECT_EQ(t.getOptions().time_limit, kInf);
    EXPECT_EQ(t.getOptions().presolve, "auto");
    HgOptions given;
    given.mip_rel_gap = 0.25;
    EXPECT_EQ(t.passOptions(given), HgStatus::kOk);
    EXPECT_EQ(t.getOptions().mip_rel_gap, 0.25);
    // Passing a whole record applies the same range checks as single setters: a negative thread
    // count refuses it.
    given.threads = -5;
    EXPECT_EQ(t.passOptions(given), HgStatus::kError);
}

TEST(TarvosOptions, UserBoundScaleMovesBoundsAndIsRevertedWhenItOverflows) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    // The option is an exponent of two: 3 multiplies bounds by 8, so the column upper bound 4
    // becomes 32 and the row lower bound 1 becomes 8.
    ASSERT_EQ(t.setOptionValue("user_bound_scale", 3), HgStatus::kOk);
    EXPECT_EQ(t.getLp().col_upper_[0], 32);
    EXPECT_EQ(t.getLp().row_lower_[0], 8);
    // Going back to 0 divides by the same 8, and a power of two keeps the result exact: 32 is 4
    // again.
    ASSERT_EQ(t.setOptionValue("user_bound_scale", 0), HgStatus::kOk);
    EXPECT_EQ(t.getLp().col_upper_[0], 4);
    HgLp lp = small.lp();
    // 1e19 still counts as a finite bound, but exponent 4 would make it 16 times as large, 1.6e20,
    // which counts as infinite.
    lp.col_upper_[0] = 1e19;
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    log.take();
    EXPECT_EQ(t.setOptionValue("user_bound_scale", 4), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "New user bound scaling yields infinite bound: reverting user bound scaling to 0"));
    // Both halves have to be undone, the option value and the bounds of the stored LP; otherwise
    // the two would no longer agree on the scale in force.
    EXPECT_EQ(t.getOptions().user_bound_scale, 0);
    EXPECT_EQ(t.getLp().col_upper_[0], 1e19);
}

// Owns a scratch directory for the life of the object. The process id in the name keeps test
// processes running at the same time apart. Two objects in one process would share the directory,
// and the first one destroyed would remove it for both.
struct TempDir {
    std::filesystem::path path;
    TempDir() : path(std::filesystem::temp_directory_path() / ("tarvos_api_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which matters because
        // an exception leaving a destructor ends the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

TEST(TarvosFiles, OptionsInfoBasisAndSolutionRoundTrip) {
    TrvsLog log;
    TempDir dir;
    Tarvos t;
    // 0.1 + 0.2 and 1/3 have no short decimal form. The exact comparisons after reading therefore
    // hold only if the file carries enough digits to restore each double bit for bit.
    ASSERT_EQ(t.setOptionValue("time_limit", 0.1 + 0.2), HgStatus::kOk);
    ASSERT_EQ(t.setOptionValue("mip_rel_gap", 1.0 / 3.0), HgStatus::kOk);
    ASSERT_EQ(t.setOptionValue("solver", "ipm"), HgStatus::kOk);
    ASSERT_EQ(t.setOptionValue("output_flag", true), HgStatus::kOk);
    ASSERT_EQ(t.writeOptions(dir.file("options.txt")), HgStatus::kOk);
    Tarvos u;
    ASSERT_EQ(u.readOptions(dir.file("options.txt")), HgStatus::kOk);
    EXPECT_EQ(u.getOptions().time_limit, 0.1 + 0.2);
    EXPECT_EQ(u.getOptions().mip_rel_gap, 1.0 / 3.0);
    EXPECT_EQ(u.getOptions().solver, "ipm");
    ASSERT_EQ(u.writeOptions(dir.file("again.txt")), HgStatus::kOk);
    // Writing what was read must reproduce the file byte for byte, which covers every option in it
    // and not just the three checked above.
    EXPECT_EQ(slurp(dir.file("options.txt")), slurp(dir.file("again.txt")));
    // Info: nothing for an invalid record unless markdown.
    EXPECT_EQ(t.writeInfo(dir.file("info.txt")), HgStatus::kWarning);
    EXPECT_EQ(t.writeInfo(dir.file("info.md")), HgStatus::kOk);
    // Underscores are escaped in the markdown output so that they are not taken as emphasis; in
    // this literal each backslash is doubled.
    EXPECT_TRUE(contains(slurp(dir.file("info.md")), "## objective\\_function\\_value"));

    SmallLp small;
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    HgBasis basis;
    basis.alien = false;
    // A basis needs as many basic variables as there are rows. Here these are column 0 and row 1,
    // two for two rows; the others rest on a finite bound, such as column 1 on its upper bound 2.
    basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kUpper, HgBasisStatus::kLower};
    basis.row_status = {HgBasisStatus::kLower, HgBasisStatus::kBasic};
    ASSERT_EQ(t.setBasis(basis), HgStatus::kOk);
    ASSERT_EQ(t.writeBasis(dir.file("basis.bas")), HgStatus::kOk);
    // The reading solver needs the same model first, since the statuses only make sense for its
    // columns and rows.
    ASSERT_EQ(u.passModel(small.lp()), HgStatus::kOk);
    ASSERT_EQ(u.readBasis(dir.file("basis.bas")), HgStatus::kOk);
    EXPECT_TRUE(u.getBasis().valid);
    EXPECT_EQ(u.getBasis().col_status, basis.col_status);
    EXPECT_EQ(u.getBasis().row_status, basis.row_status);
    // A basis file holding "None" keeps the statuses in hand: they are
    // installed when they form a basis of the model, refused otherwise with
    // the basis left as it was.
    Tarvos none;
    ASSERT_EQ(none.passModel(small.lp()), HgStatus::kOk);
    ASSERT_EQ(none.writeBasis(dir.file("none.bas")), HgStatus::kOk);
    EXPECT_TRUE(contains(slurp(dir.file("none.bas")), "None"));
    // This solver never had a basis, so there are no statuses to fall back on and the read fails.
    // The solver u below still holds fitting ones and accepts the same file.
    EXPECT_EQ(none.readBasis(dir.file("none.bas")), HgStatus::kError);
    EXPECT_FALSE(none.getBasis().valid);
    EXPECT_EQ(u.readBasis(dir.file("none.bas")), HgStatus::kOk);
    EXPECT_TRUE(u.getBasis().valid);
    EXPECT_EQ(u.getBasis().col_status, basis.col_status);
    EXPECT_EQ(u.getBasis().row_status, basis.row_status);
    // Wrong basic count: refused, basis unchanged.
    ASSERT_EQ(u.setBasis(basis), HgStatus::kOk);
    // Row 1 leaves the basis, so column 0 is the only basic variable for two rows.
    basis.row_status[1] = HgBasisStatus::kUpper;
    ASSERT_EQ(t.setBasis(basis), HgStatus::kError);

    HgSolution solution;
    // Only column values and row duals are given. The solver works out the row values from the
    // matrix: row 0 is 0.1 + 2 * (1/3), about 0.767.
    solution.col_value = {0.1, 1.0 / 3.0, 2.5e-7};
    solution.row_dual = {0.5, -1.0 / 7.0};
    ASSERT_EQ(t.setSolution(solution), HgStatus::kOk);
    EXPECT_TRUE(t.getSolution().value_valid);
    EXPECT_TRUE(t.getSolution().dual_valid);
    EXPECT_DOUBLE_EQ(t.getSolution().row_value[0], 0.1 + 2.0 / 3.0);
    // Without a presolve reduction, postsolve measures the point itself (an
    // explicit presolve reduces whatever the option presolve says).
    EXPECT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kNotPresolved);
    // setSolution accepted a record without column duals; for postsolve the record is completed
    // with zero column duals and marked as dual valid by hand.
    solution.col_dual = {0, 0, 0};
    solution.dual_valid = true;
    ASSERT_EQ(t.postsolve(solution), HgStatus::kOk);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kUnknown);  // the point is not dual feasible
    // Row 0 has the value 0.767 worked out above, under its lower bound 1, so the point is primal
    // infeasible as well.
    EXPECT_EQ(t.getInfo().primal_solution_status, kSolutionStatusInfeasible);  // row 0 is below 1
    ASSERT_EQ(t.writeSolution(dir.file("solution.sol"), 0), HgStatus::kOk);
    ASSERT_EQ(u.readSolution(dir.file("solution.sol"), 0), HgStatus::kOk);
    // Exact equality again: 1/3, 2.5e-7 and -1/7 must come back from the text unchanged.
    EXPECT_EQ(u.getSolution().col_value, t.getSolution().col_value);
    EXPECT_EQ(u.getSolution().row_dual, t.getSolution().row_dual);
}

// Covers two kinds of failure: the file cannot be opened, and the file opens but its data cannot
// be stored. Each writer has to report both, so a write error found late may not be lost.
TEST(TarvosFiles, UnwritablePathsGiveError) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    // Below a plain file no file can be opened; a file that cannot grow fails as on a full disk.
    zk::test::temp_dir dir("trvs_unwritable");
    const std::string plain = (dir / "plain").string();
    std::ofstream(plain) << "x\n";
    // The parent of this path is a regular file, so opening anything beneath it fails whatever the
    // rights of the user are.
    const std::string below = plain + "/dir";
    const std::string full = (dir / "full.txt").string();
    for (const std::string& path : {below + "/file.txt", full}) {
        // Empty for the first path. For the second the guard is created in place and lives until
        // the end of the iteration, so the limit on file growth does not reach the checks after
        // the loop.
        std::optional<zk::test::no_room_for_files> no_room;
        if (path == full) no_room.emplace();
        EXPECT_EQ(t.writeOptions(path), HgStatus::kError) << path;
        EXPECT_EQ(t.writeBasis(path), HgStatus::kError) << path;
        EXPECT_EQ(t.writeSolution(path, 1), HgStatus::kError) << path;
    }
    // The .md extension is needed: with no solve the info record is invalid, and the test of the
    // .txt form shows that this gives a warning rather than an error.
    EXPECT_EQ(t.writeInfo(below + "/info.md"), HgStatus::kError);
    log.take();
    EXPECT_EQ(t.writeBasis(below + "/b.bas"), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "Cannot open writable file \"" + below + "/b.bas\" in writebasis"));
}

}  // namespace

// The name the run gives the LP in its simplex instance.
class TarvosInternals {
public:
    // The class sits at global scope, outside the unnamed namespace: a class in there is local to
    // this source file and could not be named by a header. It reads the LP name straight from the
    // simplex instance.
    static const std::string& simplexLpName(const Tarvos& t) { return t.ekk_instance_.model_name_; }
    // Calls the closing step of a run on its own, with a status picked by the test, so that a
    // mismatch can be produced without a solve that goes wrong.
    static HgStatus returnFromRun(Tarvos& t, HgStatus status) { return t.returnFromRun(status, false); }
};

namespace {

// A run status that differs from the one the model status stands for is
// written to standard output; the model status decides the result.
TEST(TarvosRun, ReturnStatusMismatchIsWrittenToStandardOutput) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    // A real solve is needed first: returnFromRun judges the status it is given against the model
    // status, here kOptimal, which stands for kOk.
    ASSERT_EQ(t.run(), HgStatus::kOk);
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    testing::internal::CaptureStdout();
    // The given status and the model status agree, so nothing is written and the status passes
    // through.
    const HgStatus same = TarvosInternals::returnFromRun(t, HgStatus::kOk);
    const std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(same, HgStatus::kOk);
    EXPECT_EQ(quiet, "");
    t.setOptionValue("output_flag", true);     // with the log on, the line stays out of it
    log.take();
    testing::internal::CaptureStdout();
    // kWarning has the value 1 and kOk the value 0, which gives the "0 != 1" in the expected line.
    // The result is kOk, so the warning passed in is overruled.
    const HgStatus differing = TarvosInternals::returnFromRun(t, HgStatus::kWarning);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(differing, HgStatus::kOk);
    EXPECT_EQ(said, "Tarvos::returnFromRun: return_status = 0 != 1 = run_return_status For model_status_ = Optimal\n");
    // The line goes to standard output alone, even though logging is on.
    EXPECT_EQ(log.all().find("returnFromRun"), std::string::npos) << log.all();
}

// The name left in the simplex instance tells which way the run took: simplex on the LP as given,
// simplex after an interior point solve, or the clean-up after postsolve.
TEST(TarvosRun, EachLpPathNamesItsSimplexLp) {
    TrvsLog log;
    SmallLp small;
    struct Case {
        const char* solver;
        const char* presolve;
        // The LP name expected in the simplex instance after the run, not the name of the model.
        const char* name;
    };
    const Case cases[] = {
        {"simplex", "false", "LP without presolve, or with basis, or unconstrained"},
        {"ipm", "false", "Original LP"},
        {"simplex", "true", "Postsolve LP"},
    };
    for (const Case& c : cases) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        HgLp lp = small.lp();
        // A name of its own, so the check shows that the run replaces it in the simplex instance.
        lp.model_name_ = "small";
        ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
        ASSERT_EQ(t.setOptionValue("solver", std::string(c.solver)), HgStatus::kOk);
        ASSERT_EQ(t.setOptionValue("presolve", std::string(c.presolve)), HgStatus::kOk);
        ASSERT_EQ(t.run(), HgStatus::kOk) << c.solver << " " << c.presolve;
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_EQ(TarvosInternals::simplexLpName(t), c.name) << c.solver << " " << c.presolve;
    }
}

TEST(TarvosRun, InfeasibilityFoundByPresolveIsSaidAndEndsTheRun) {
    TrvsLog log;
    SmallLp small;
    HgLp lp = small.lp();
    lp.row_lower_[0] = 20;  // x0 + 2 x1 is at most 8 within the column bounds
    // Raised together with the lower bound. With the old upper bound 4 the pair [20, 4] would
    // cross, and the model would be infeasible for that reason rather than through the column
    // bounds.
    lp.row_upper_[0] = 40;
    Tarvos t;
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    ASSERT_EQ(t.setOptionValue("presolve", std::string("true")), HgStatus::kOk);
    log.take();
    // Infeasibility is an answer and not a failure, so the run returns kOk and the model status
    // carries the result.
    EXPECT_EQ(t.run(), HgStatus::kOk);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kInfeasible);
    EXPECT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kInfeasible);
    EXPECT_TRUE(contains(log.all(), "Problem status detected on presolve: Infeasible"));
    EXPECT_FALSE(t.getSolution().value_valid);
    // The temporary changes a run makes to the LP have to be undone on this early exit too.
    EXPECT_TRUE(t.getLp().mods_.isClear());
}

// Follows the path of a user who solves the reduced LP elsewhere: one solver presolves, a second
// one solves the presolved LP, and the first maps solution and basis back to the original model.
TEST(TarvosPresolve, PostsolveWithABasisNamesItsOrigin) {
    TrvsLog log;
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_EQ(t.readModel(tarvos_test::dataDir() + "/lp/netlib/afiro.mps"), HgStatus::kOk);
    ASSERT_EQ(t.presolve(), HgStatus::kOk);
    // Has to be a real reduction; otherwise the steps below would not exercise a separate reduced
    // LP.
    ASSERT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kReduced);
    Tarvos reduced;
    reduced.setOptionValue("output_flag", false);
    ASSERT_EQ(reduced.passModel(t.getPresolvedLp()), HgStatus::kOk);
    ASSERT_EQ(reduced.run(), HgStatus::kOk);
    ASSERT_EQ(reduced.getModelStatus(), HgModelStatus::kOptimal);
    // A copy, so that the origin name can be set before the basis is handed to the other solver.
    HgBasis basis = reduced.getBasis();
    basis.debug_origin_name = "reduced optimum";
    ASSERT_EQ(t.postsolve(reduced.getSolution(), basis), HgStatus::kOk);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    // rfind with position 0 can only match at the start, so this tests for a prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(t.getBasis().debug_origin_name.rfind("reduced optimum: after postsolve", 0), 0u)
        << t.getBasis().debug_origin_name;
}

TEST(TarvosRun, SmallLpSolvesThenEmptyAndInfeasibleModels) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    ASSERT_EQ(t.passModel(small.lp()), HgStatus::kOk);
    HgSolution solution;
    // At the zero point row 0 has the value 0, under its lower bound 1. The run must cope with an
    // infeasible starting solution.
    solution.col_value = {0, 0, 0};
    ASSERT_EQ(t.setSolution(solution), HgStatus::kOk);
    // The first pass starts from the given solution, the second from the state the first solve
    // left behind; both must end with the same valid, optimal results.
    for (int pass = 0; pass < 2; ++pass) {
        log.take();
        EXPECT_EQ(t.run(), HgStatus::kOk);
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_FALSE(contains(log.all(), "no LP solver in this build yet"));
        EXPECT_TRUE(t.getSolution().value_valid);
        EXPECT_TRUE(t.getBasis().valid);
        EXPECT_TRUE(t.getInfo().valid);
        EXPECT_EQ(t.getInfo().num_primal_infeasibilities, 0);
        EXPECT_EQ(t.getInfo().num_dual_infeasibilities, 0);
    }
    // Infinite costs are fixed for the run and back afterwards.
    HgLp lp = small.lp();
    lp.col_cost_[0] = kInf;
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    EXPECT_EQ(t.run(), HgStatus::kOk);
    // Cost, upper bound and modification record are checked together, because restoring only one
    // of them would leave the model changed for the next run.
    EXPECT_EQ(t.getLp().col_cost_[0], kInf);
    EXPECT_EQ(t.getLp().col_upper_[0], 4);
    EXPECT_TRUE(t.getLp().mods_.isClear());

    Tarvos empty;
    ASSERT_EQ(empty.passModel(HgLp()), HgStatus::kOk);
    EXPECT_EQ(empty.run(), HgStatus::kOk);
    EXPECT_EQ(empty.getModelStatus(), HgModelStatus::kModelEmpty);
    EXPECT_FALSE(empty.getInfo().valid);  // an empty model leaves no info
    EXPECT_FALSE(empty.getSolution().value_valid);

    lp = small.lp();
    lp.col_lower_[1] = 3;  // [3, 2] crosses clearly
    Tarvos crossing;
    // Crossing bounds do not refuse the model: passModel accepts it with a warning, and the run
    // reports the infeasibility.
    ASSERT_EQ(crossing.passModel(lp), HgStatus::kWarning);
    EXPECT_EQ(crossing.run(), HgStatus::kOk);
    EXPECT_EQ(crossing.getModelStatus(), HgModelStatus::kInfeasible);
    HgIis iis;
    EXPECT_EQ(crossing.getIis(iis), HgStatus::kOk);
    ASSERT_TRUE(iis.valid);
    // The crossing pair of column 1 is a conflict by itself, so the set holds this one column,
    // with both of its bounds involved (boxed), and no row.
    EXPECT_EQ(iis.col_index, std::vector<int>{1});
    EXPECT_EQ(iis.col_bound, std::vector<int>{kIisBoundStatusBoxed});
    EXPECT_TRUE(iis.row_index.empty());
    EXPECT_TRUE(iis.info.empty());
    // Row priority finds a crossing row before a crossing column.
    lp.row_lower_[1] = 5;
    lp.row_upper_[1] = 4;
    ASSERT_EQ(crossing.passModel(lp), HgStatus::kWarning);
    EXPECT_EQ(crossing.getIis(iis), HgStatus::kOk);
    EXPECT_EQ(iis.row_index, std::vector<int>{1});
    ASSERT_EQ(crossing.setOptionValue("iis_strategy", 1), HgStatus::kOk);
    EXPECT_EQ(crossing.getIis(iis), HgStatus::kOk);
    EXPECT_EQ(iis.col_index, std::vector<int>{1});
    // A bound pair crossing by less than the tolerance is rectified.
    lp = small.lp();
    // The pair crosses by 5e-8. The lower bound is moved down to the upper bound 1, and the run
    // goes on instead of calling the model infeasible.
    lp.col_lower_[0] = 1.00000005;
    lp.col_upper_[0] = 1;
    Tarvos slight;
    ASSERT_EQ(slight.passModel(lp), HgStatus::kWarning);
    EXPECT_EQ(slight.run(), HgStatus::kOk);
    EXPECT_EQ(slight.getLp().col_lower_[0], 1);
}

TEST(TarvosRun, ReSolvingQueriesRestoreModelAndOptions) {
    TrvsLog log;
    SmallLp small;
    Tarvos t;
    HgLp lp = small.lp();
    lp.col_names_ = {"a", "b", "c"};
    lp.row_names_ = {"r0", "r1"};
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    // A copy and not a reference, since a reference would follow the very changes this test looks
    // for.
    const HgOptions options_before = t.getOptions();
    // Called after each query. These queries solve altered versions of the LP with altered
    // options, so both have to match what was there before. Names are checked here because
    // expectSameLp leaves them out.
    auto expectRestored = [&](const char* what) {
        expectSameLp(t.getLp(), lp);
        EXPECT_EQ(t.getLp().col_names_, lp.col_names_) << what;
        EXPECT_EQ(t.getLp().row_names_, lp.row_names_) << what;
        EXPECT_EQ(t.getOptions().presolve, options_before.presolve) << what;
        EXPECT_EQ(t.getOptions().solve_relaxation, options_before.solve_relaxation) << what;
        EXPECT_EQ(t.getOptions().allow_unbounded_or_infeasible, options_before.allow_unbounded_or_infeasible)
            << what;
    };
    // Starts as true, so the false after the first query must have been written by the call.
    bool has_ray = true;
    // Three entries hold either kind of ray: a dual ray has one entry per row (2), a primal ray
    // one per column (3).
    std::vector<double> ray(3);
    // The LP is feasible and bounded: the re-solves find no ray.
    EXPECT_EQ(t.getDualRay(has_ray, ray.data()), HgStatus::kOk);
    EXPECT_FALSE(has_ray);
    expectRestored("dual ray");
    EXPECT_EQ(t.getPrimalRay(has_ray, ray.data()), HgStatus::kOk);
    EXPECT_FALSE(has_ray);
    expectRestored("primal ray");
    EXPECT_EQ(t.feasibilityRelaxation(1, 1, 1), HgStatus::kOk);
    expectRestored("feasibility relaxation");
    HgIis iis;
    EXPECT_EQ(t.getIis(iis), HgStatus::kOk);
    // For a feasible LP the answer is valid but empty: the search was completed and there is no
    // conflict to report.
    EXPECT_TRUE(iis.valid);
    EXPECT_TRUE(iis.col_index.empty());
    EXPECT_TRUE(iis.row_index.empty());
    expectRestored("iis");
    // Lexicographic objectives: the added objective rows are gone again.
    ASSERT_EQ(t.setOptionValue("blend_multi_objectives", false), HgStatus::kOk);
    HgLinearObjective o;
    o.weight = 1;
    o.coefficients = {1, 0, 0};
    o.priority = 2;
    ASSERT_EQ(t.addLinearObjective(o), HgStatus::kOk);
    o.coefficients = {0, 1, 0};
    o.priority = 1;
    ASSERT_EQ(t.addLinearObjective(o), HgStatus::kOk);
    EXPECT_EQ(t.run(), HgStatus::kOk);
    // Back to the two rows of SmallLp, while the solution of the last solve stays available.
    EXPECT_EQ(t.getNumRow(), 2);
    EXPECT_TRUE(t.getSolution().value_valid);
}

// The saved simplex iterate: child LPs with tightened column bounds started
// from it give the optimum of a fresh solve, and the node LP restored from
// it is optimal at once. An iterate that no longer fits the LP is refused.
TEST(TarvosIterate, ChildLpsFromTheSavedIterateMatchFreshSolves) {
    TrvsLog log;
    for (const char* name : {"sc105", "scagr7", "share2b"}) {
        SCOPED_TRACE(name);
        const std::string file = tarvos_test::dataDir() + "/lp/netlib/" + name + ".mps";
        Tarvos node;
        ASSERT_EQ(node.setOptionValue("output_flag", false), HgStatus::kOk);
        // Without presolve the simplex solver works on the LP as read, so the saved iterate
        // belongs to that LP. The fresh solver keeps the default option.
        ASSERT_EQ(node.setOptionValue("presolve", std::string("false")), HgStatus::kOk);
        ASSERT_EQ(node.readModel(file), HgStatus::kOk);
        EXPECT_EQ(node.getIterate(), HgStatus::kError);  // nothing solved, nothing saved
        ASSERT_EQ(node.run(), HgStatus::kOk);
        ASSERT_EQ(node.getModelStatus(), HgModelStatus::kOptimal);
        const double node_obj = node.getInfo().objective_function_value;
        // LP and solution are copied because the child runs overwrite both in the node solver.
        // Branching values and original bounds must come from the node.
        const HgLp lp = node.getLp();
        const std::vector<double> x = node.getSolution().col_value;
        // Has to come right after the node solve, before a child run changes the simplex state.
        ASSERT_EQ(node.putIterate(), HgStatus::kOk);
        int children = 0;
        for (int j = 0; j < lp.num_col_ && children < 20; ++j) {
            // A child: the column pushed off its optimal value by one unit.
            const double v = x[j];
            double lo = lp.col_lower_[j], up = lp.col_upper_[j];
            // With v = 5 in [0, inf) the upper bound becomes 4. With v = 0 in [0, 3] there is no
            // room below, so the lower bound becomes 1. With v = 0 in [0, inf) neither side
            // qualifies and the column is skipped.
            if (v - 1 >= lo && std::isfinite(lo)) up = v - 1;
            else if (v + 1 <= up && std::isfinite(up)) lo = v + 1;
            else continue;
            ++children;
            ASSERT_EQ(node.changeColBounds(j, lo, up), HgStatus::kOk);
            // The first child starts from the state the node solve left. From the second on, the
            // saved iterate is put back, since the run before it moved the simplex state. The
            // bounds are changed first, so the iterate must fit an LP with other bounds.
            if (children > 1) { ASSERT_EQ(node.getIterate(), HgStatus::kOk); }
            ASSERT_EQ(node.run(), HgStatus::kOk);
            Tarvos fresh;
            ASSERT_EQ(fresh.setOptionValue("output_flag", false), HgStatus::kOk);
            ASSERT_EQ(fresh.readModel(file), HgStatus::kOk);
            ASSERT_EQ(fresh.changeColBounds(j, lo, up), HgStatus::kOk);
            ASSERT_EQ(fresh.run(), HgStatus::kOk);
            // A child may well be infeasible. Then only the statuses have to agree, and the
            // objective is compared just for optimal children.
            ASSERT_EQ(node.getModelStatus(), fresh.getModelStatus()) << "column " << j;
            if (fresh.getModelStatus() == HgModelStatus::kOptimal) {
                const double a = node.getInfo().objective_function_value;
                const double b = fresh.getInfo().objective_function_value;
                // The tolerance grows with the objective, and the added 1 keeps it from vanishing
                // near zero: for b = -50 it is 51 * 1e-7, or 5.1e-6.
                EXPECT_NEAR(a, b, 1e-7 * (1 + std::fabs(b))) << "column " << j;
            }
            // Puts the bounds of the node back, so that each child differs from it in one column
            // only.
            ASSERT_EQ(node.changeColBounds(j, lp.col_lower_[j], lp.col_upper_[j]), HgStatus::kOk);
        }
        // Guards against a loop that skips nearly all columns and so passes without testing much.
        EXPECT_GE(children, 3);
        // Back at the node: its own factored basis is optimal without a pivot.
        ASSERT_EQ(node.getIterate(), HgStatus::kOk);
        ASSERT_EQ(node.run(), HgStatus::kOk);
        ASSERT_EQ(node.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_EQ(node.getInfo().simplex_iteration_count, 0);
        EXPECT_NEAR(node.getInfo().objective_function_value, node_obj, 1e-9 * (1 + std::fabs(node_obj)));
        // A row more: the saved iterate no longer fits and is refused.
        const double row_lower[1] = {-kInf}, row_upper[1] = {kInf}, val[1] = {1.0};
        const int starts[1] = {0}, idx[1] = {0};
        ASSERT_EQ(node.addRows(1, row_lower, row_upper, 1, starts, idx, val), HgStatus::kOk);
        EXPECT_EQ(node.getIterate(), HgStatus::kError);
        // The refusal must leave the solver usable: the enlarged LP still solves to optimality.
        ASSERT_EQ(node.run(), HgStatus::kOk);
        EXPECT_EQ(node.getModelStatus(), HgModelStatus::kOptimal);
    }
    Tarvos empty;
    ASSERT_EQ(empty.setOptionValue("output_flag", false), HgStatus::kOk);
    EXPECT_EQ(empty.putIterate(), HgStatus::kError);
}

TEST(TarvosCallback, AThrowingCallbackIsKeptAndAsksForAStop) {
    TrvsLog log;
    Tarvos t;
    // With no callback set, starting one is an error while stopping one is only a warning.
    EXPECT_EQ(t.startCallback(kCallbackSimplexInterrupt), HgStatus::kError);
    EXPECT_EQ(t.stopCallback(kCallbackSimplexInterrupt), HgStatus::kWarning);
    // Shared by both lambdas below through the reference capture, so it shows whether either was
    // called.
    int calls = 0;
    ASSERT_EQ(t.setCallback(
                  [&](int, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*, void*) {
                      ++calls;
                      throw std::runtime_error("user failure");
                  },
                  nullptr),
              HgStatus::kOk);
    // Types outside the known range are refused on both ends, even though a callback is now set.
    EXPECT_EQ(t.startCallback(10), HgStatus::kError);
    EXPECT_EQ(t.startCallback(-1), HgStatus::kError);
    // Used directly, without a solver, so that each call of invoke and its effect can be checked
    // step by step.
    HgCallback holder;
    holder.user_callback = [&](int, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*, void*) {
        ++calls;
        throw std::runtime_error("user failure");
    };
    EXPECT_FALSE(holder.invoke(kCallbackSimplexInterrupt, "Simplex interrupt"));  // inactive: not called
    EXPECT_EQ(calls, 0);
    holder.active[kCallbackSimplexInterrupt] = true;
    bool interrupt = false;
    // The exception must not leave invoke, which would unwind through the solver. It is stored,
    // and the result true asks for a stop.
    EXPECT_NO_THROW(interrupt = holder.invoke(kCallbackSimplexInterrupt, "Simplex interrupt"));
    EXPECT_TRUE(interrupt);
    EXPECT_EQ(holder.data_in.user_interrupt, 1);
    // While an exception is kept, invoke goes on answering true without entering user code; the
    // count below stays at 1.
    EXPECT_TRUE(holder.invoke(kCallbackSimplexInterrupt, "again"));  // not called a second time
    EXPECT_EQ(calls, 1);
    // Hands the exception over and empties the holder, so that it can be rethrown once to the user
    // after the solver has stopped.
    std::exception_ptr kept = holder.takeKeptException();
    ASSERT_TRUE(kept);
    EXPECT_THROW(std::rethrow_exception(kept), std::runtime_error);
    EXPECT_FALSE(holder.hasKeptException());
    // Clearing drops the user function and also resets the interrupt flag; a flag left at 1 would
    // ask for a stop in the next use.
    holder.clear();
    EXPECT_FALSE(holder.user_callback);
    EXPECT_EQ(holder.data_in.user_interrupt, 0);
}

}  // namespace
