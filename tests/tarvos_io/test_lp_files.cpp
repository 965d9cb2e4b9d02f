// LP files: the reader's grammar and model setup as a table of cases, and
// models written as LP text reading back to the same model.
#include <functional>
#include <set>

#include "tests/tarvos_io/model_file_support.h"

using namespace model_files;

namespace {

// The model an LP file of lp holds: ranged rows as their two sides, free rows
// dropped, columns in the order of the given names.
HgLp expectedLpRead(const HgLp& lp, const std::vector<std::string>& col_order) {
    HgLp out;
    // LP text lists a model row by row, so a copy of the matrix is turned rowwise and lp stays as
    // it is. The copy takes its dimensions from lp, so the conversion does not rely on the matrix
    // having them set.
    HgSparseMatrix rows = lp.a_matrix_;
    rows.num_col_ = lp.num_col_;
    rows.num_row_ = lp.num_row_;
    rows.ensureRowwise();
    std::map<std::string, int> position;
    // Column names must be distinct, since a repeated name would keep just its last position and
    // two columns would share one slot.
    for (int j = 0; j < static_cast<int>(col_order.size()); ++j) position[col_order[j]] = j;
    std::vector<int> new_of(lp.num_col_);
    // new_of maps an old column to its place in col_order: for columns x, y, z and the order x, z,
    // y it is {0, 2, 1}. A name that is not in col_order makes at() throw.
    for (int j = 0; j < lp.num_col_; ++j) new_of[j] = position.at(lp.col_names_[j]);
    out.num_col_ = lp.num_col_;
    out.col_cost_.resize(lp.num_col_);
    out.col_lower_.resize(lp.num_col_);
    out.col_upper_.resize(lp.num_col_);
    out.col_names_ = col_order;
    for (int j = 0; j < lp.num_col_; ++j) {
        out.col_cost_[new_of[j]] = lp.col_cost_[j];
        out.col_lower_[new_of[j]] = lp.col_lower_[j];
        out.col_upper_[new_of[j]] = lp.col_upper_[j];
    }
    // An empty integrality_ stays empty, because the comparison tells an empty vector from one
    // filled with kContinuous.
    if (!lp.integrality_.empty()) {
        out.integrality_.resize(lp.num_col_);
        for (int j = 0; j < lp.num_col_; ++j) out.integrality_[new_of[j]] = lp.integrality_[j];
    }
    // Entries are gathered by new column while the rows are walked in order, so the row indices in
    // each column rise. expectSameLp compares the stored order, and a different walk would fail it
    // even for an equal matrix.
    std::vector<std::vector<std::pair<int, double>>> cols(lp.num_col_);
    auto addRow = [&](int r, double lo, double up) {
        // out.num_row_ is the number of the row being added, so it may go up only after its
        // entries are stored.
        for (int el = rows.start_[r]; el < rows.start_[r + 1]; ++el)
            cols[new_of[rows.index_[el]]].emplace_back(out.num_row_, rows.value_[el]);
        out.row_lower_.push_back(lo);
        out.row_upper_.push_back(up);
        ++out.num_row_;
    };
    for (int r = 0; r < lp.num_row_; ++r) {
        const double lo = lp.row_lower_[r], up = lp.row_upper_[r];
        // An equality stays one row; without this case it would be split in two like a range.
        if (lo == up) {
            addRow(r, lo, up);
            continue;
        }
        // A range from 2 to 5 becomes a row with lower side 2, then a row with upper side 5, each
        // with a full copy of the entries. A one-sided row passes one of the tests and a free row
        // neither, which drops it. The lower side must come first to match the row order of the
        // text.
        if (lo > -kHgInf) addRow(r, lo, kHgInf);
        if (up < kHgInf) addRow(r, -kHgInf, up);
    }
    // Column starts need a leading 0 and then one end for each column: columns with 2, 0 and 1
    // entries give {0, 2, 2, 3}.
    out.a_matrix_.start_.assign(1, 0);
    out.a_matrix_.index_.clear();
    out.a_matrix_.value_.clear();
    for (auto& col : cols) {
        for (auto& [r, v] : col) {
            out.a_matrix_.index_.push_back(r);
            out.a_matrix_.value_.push_back(v);
        }
        out.a_matrix_.start_.push_back(static_cast<int>(out.a_matrix_.index_.size()));
    }
    out.offset_ = lp.offset_;
    out.sense_ = lp.sense_;
    return out;
}

}  // namespace

TEST(TarvosLpFiles, NetlibModelsReadBackFromLpText) {
    zk::test::temp_dir dir("trvs_lp");
    int files = 0;
    for (const char* folder : {"netlib", "infeasible"})
        for (const auto& entry : std::filesystem::directory_iterator(tarvos_test::dataDir() + "/lp/" + folder)) {
            if (entry.path().extension() != ".mps") continue;
            HgModel model;
            ASSERT_TRUE(readOk(readFile(entry.path().string(), model)));
            const std::string path = (dir.path() / (entry.path().stem().string() + ".lp")).string();
            const HgStatus written = writeFile(path, model);
            ASSERT_NE(written, HgStatus::kError) << path;
            HgModel back;
            // A plain kOk is asked for even if the writer warned: what it could not express is
            // left out or renamed, and the text itself has to read without complaint.
            ASSERT_EQ(readFile(path, back), FilereaderRetcode::kOk) << path;
            expectConsistent(back, path);
            // Every column comes back, in the order the reader first meets it.
            ASSERT_EQ(back.lp_.num_col_, model.lp_.num_col_) << path;
            // Names LP files cannot hold are written as x1, x2, ...
            std::set<std::string> given(model.lp_.col_names_.begin(), model.lp_.col_names_.end());
            // The first column read back decides for the whole model, because the writer replaces
            // all column names or none. If the model does not know that name, the others are taken
            // as replaced too.
            if (!given.count(back.lp_.col_names_[0])) {
                EXPECT_EQ(written, HgStatus::kWarning);
                // The numbers follow the model's own column order, not the order in which the
                // reader meets the columns. With the same names put into the model, expectedLpRead
                // can look up each column.
                for (int j = 0; j < model.lp_.num_col_; ++j) model.lp_.col_names_[j] = "x" + std::to_string(j + 1);
            }
            // Names are left out of the comparison because expectedLpRead fills no row names,
            // while the file gives its rows some.
            expectSameLp(expectedLpRead(model.lp_, back.lp_.col_names_), back.lp_, path, false);
            ++files;
        }
    // Guards against a data folder that is short of files, which would otherwise pass with fewer
    // models tested.
    EXPECT_EQ(files, 33);
}

TEST(TarvosLpFiles, ReaderAndSetupCases) {
    zk::test::temp_dir dir("trvs_lp_cases");
    tarvos_test::TrvsLog log;
    const double inf = kHgInf;
    using Check = std::function<void(const HgModel&)>;
    struct Case {
        const char* name;
        // A std::string and not a plain pointer, so that a text can hold a NUL. That case passes
        // its length of 13 explicitly, as a conversion from the bare literal would stop after the
        // x.
        std::string text;
        FilereaderRetcode status;
        // Empty for the rejected cases, which have no model to look at; the loop tests it before
        // the call.
        Check check;
    };
    // Takes the costs in the order the reader meets the columns. The vector is captured by value,
    // because the check runs long after this call has returned.
    auto costs = [](std::vector<double> c) {
        return Check([c](const HgModel& m) { EXPECT_EQ(m.lp_.col_cost_, c); });
    };
    const std::vector<Case> cases = {
        {"a column named in several objective terms keeps the last coefficient", "min\n obj: 2 x + 3 x\nend\n",
         FilereaderRetcode::kOk, costs({3})},
        {"a name twice in a row gives two entries (the model check refuses them); the constant moves right",
         "min\n x\nst\n c1: x + 2 + x + y >= 5\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) {
             // Both x terms are stored, two entries in column 0, and y adds one in column 1, all
             // in row 0. They are not summed to a single 2.
             EXPECT_EQ(m.lp_.a_matrix_.index_, (std::vector<int>{0, 0, 0}));
             EXPECT_EQ(m.lp_.a_matrix_.value_, (std::vector<double>{1, 1, 1}));
             // The constant 2 on the left is taken from the right side: 5 - 2 = 3.
             EXPECT_EQ(m.lp_.row_lower_, (std::vector<double>{3}));
         }},
        {"keywords in any case, split over lines", "MINIMIZE\n x\nSubject\nTo\n c: x >= 1\nBOUNDS\n x <= 4\nEnd\n",
         FilereaderRetcode::kOk, [](const HgModel& m) { EXPECT_EQ(m.lp_.col_upper_[0], 4); }},
        {"semi - continuous with blanks", "min\n x\nst\n c: x >= 1\nsemi - continuous\n x\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_EQ(m.lp_.integrality_, (std::vector<HgVarType>{HgVarType::kSemiContinuous})); }},
        {"min: is a rejection", "min:\n x\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"strict comparison", "min\n x\nst\n c: x < 5\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"=< is a rejection", "min\n x\nst\n c: x =< 5\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"> = reads as >=", "min\n x\nst\n c: x > = 5\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_EQ(m.lp_.row_lower_[0], 5); }},
        {"two signs multiply", "min\n - - 3 x\nend\n", FilereaderRetcode::kOk, costs({3})},
        {"three signs", "min\n - - - 3 x\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"block comment", "min\n x /* a\n y + z\n */ + 2 w\nend\n", FilereaderRetcode::kOk, costs({1, 2})},
        {"no end after content", "min\n x\nst\n c: x >= 1\n", FilereaderRetcode::kParserError, nullptr},
        {"last keyword empty", "min\n x\nst\n", FilereaderRetcode::kOk, costs({1})},
        {"tokens before the first keyword", "junk 3 x\nmin\n x\nend\n", FilereaderRetcode::kOk, costs({1})},
        {"binary gets upper 1", "min\n x + y\nbin\n x\nend\n", FilereaderRetcode::kOk,
         [=](const HgModel& m) {
             // x gets its upper bound from the binary section, while y keeps the default of no
             // upper bound and stays continuous.
             EXPECT_EQ(m.lp_.col_upper_, (std::vector<double>{1, inf}));
             EXPECT_EQ(m.lp_.integrality_, (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kContinuous}));
         }},
        {"general and semi give semi-integer", "min\n x\ngen\n x\nsemi\n x\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_EQ(m.lp_.integrality_, (std::vector<HgVarType>{HgVarType::kSemiInteger})); }},
        {"bounds set only their side", "min\n x\nbounds\n x <= -5\n -inf <= y <= 2\n z free\nend\n",
         FilereaderRetcode::kOk,
         [=](const HgModel& m) {
             // x <= -5 leaves the default lower bound 0 alone, so x ends with crossed bounds 0 and
             // -5, and the reader accepts that. An upper bound below zero does not open the lower
             // side.
             EXPECT_EQ(m.lp_.col_lower_, (std::vector<double>{0, -inf, -inf}));
             EXPECT_EQ(m.lp_.col_upper_, (std::vector<double>{-5, 2, inf}));
         }},
        {"quadratic objective", "min\n obj: [ 2 x ^ 2 + 4 x * y ]/2\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) {
             // The bracket over 2 stands for half of x'Qx. The term 2 x ^ 2 gives the diagonal
             // entry 2, and 4 x * y is shared between (x, y) and (y, x) as 2 each. So column x
             // holds rows 0 and 1, column y holds row 0, and the starts are {0, 2, 3}.
             EXPECT_EQ(m.hessian_.dim_, 2);
             EXPECT_EQ(m.hessian_.format_, HessianFormat::kSquare);
             EXPECT_EQ(m.hessian_.start_, (std::vector<int>{0, 2, 3}));
             EXPECT_EQ(m.hessian_.index_, (std::vector<int>{0, 1, 0}));
             EXPECT_EQ(m.hessian_.value_, (std::vector<double>{2, 2, 2}));
         }},
        {"zero quadratic block", "min\n obj: [ 0 x ^ 2 ]/2\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_EQ(m.hessian_.dim_, 0); }},
        {"quadratic constraint", "min\n x\nst\n c: [ x ^ 2 ] <= 1\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"SOS", "min\n x\nst\n c: x >= 1\nsos\n s1: S1:: x:1 y:2\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"indicator", "min\n x\nst\n c: b = 1 -> x >= 1\nend\n", FilereaderRetcode::kParserError, nullptr},
        {"generated row names", "min\n x\nst\n c1: x >= 1\n x >= 2\n x >= 3\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) {
             // A row with its own name keeps it, and only the two unnamed rows get generated ones.
             EXPECT_EQ(m.lp_.row_names_, (std::vector<std::string>{"c1", "Tarvos_R1", "Tarvos_R2"}));
         }},
        {"clash with the generated prefix", "min\n x\nst\n Tarvos_R7: x >= 1\n x >= 2\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_TRUE(m.lp_.row_names_.empty()); }},
        {"maximise", "max\n x\nbounds\n x <= 1\nend\n", FilereaderRetcode::kOk,
         [](const HgModel& m) { EXPECT_EQ(m.lp_.sense_, ObjSense::kMaximize); }},
        {"a number splits a name", "min\n 3x\nend\n", FilereaderRetcode::kOk, costs({3})},
        {"NUL byte", std::string("min\n x\0y\nend\n", 13), FilereaderRetcode::kParserError, nullptr},
        {"a section twice", "min\n x\nst\n c: x >= 1\nbounds\n x <= 3\nst\n d: x >= 0\nend\n",
         FilereaderRetcode::kParserError, nullptr},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = writeText(dir.path(), "case" + std::to_string(k++) + ".lp", c.text);
        HgModel model;
        EXPECT_EQ(readFile(path, model), c.status) << c.name;
        if (c.check && readOk(c.status)) {
            expectConsistent(model, c.name);
            c.check(model);
        }
    }
    // Files other LP readers refuse are models here: a constant is the objective offset, and
    // contradicting infinite bounds are left to the model checks.
    const std::string error_dir = tarvos_test::dataDir() + "/lp/formats/lp/error/";
    HgModel with_constant, neg_inf, pos_inf;
    ASSERT_EQ(readFile(error_dir + "const_in_obj.lp", with_constant), FilereaderRetcode::kOk);
    EXPECT_EQ(with_constant.lp_.offset_, 2.5);
    ASSERT_EQ(readFile(error_dir + "inconsistent-bound-neg-inf.lp", neg_inf), FilereaderRetcode::kOk);
    EXPECT_EQ(neg_inf.lp_.col_upper_[0], -inf);
    ASSERT_EQ(readFile(error_dir + "inconsistent-bound-pos-inf.lp", pos_inf), FilereaderRetcode::kOk);
    EXPECT_EQ(pos_inf.lp_.col_lower_[0], inf);
    HgModel missing;
    // The handler is found although the file does not exist, so the status comes from the read
    // itself and not from the kNotImplemented of readFile.
    EXPECT_EQ(readFile((dir.path() / "missing.lp").string(), missing), FilereaderRetcode::kFileNotFound);
}

TEST(TarvosLpFiles, WriterCases) {
    zk::test::temp_dir dir("trvs_lp_writer");
    tarvos_test::TrvsLog log;
    const double inf = kHgInf;
    HgModel model;
    HgLp& lp = model.lp_;
    lp.num_col_ = 5;
    lp.num_row_ = 3;
    // Columns 3 and 5 cost nothing and so have no objective term, which makes the reader meet them
    // later than column 4. The order checks below rest on this.
    lp.col_cost_ = {1, 0.1, 0, -2, 0};
    lp.col_lower_ = {0, -inf, 2, 0, 0};
    lp.col_upper_ = {1, 5, 9, inf, inf};
    lp.integrality_ = {HgVarType::kInteger, HgVarType::kContinuous, HgVarType::kSemiInteger,
                       HgVarType::kImplicitInteger, HgVarType::kContinuous};
    // One row of each sort the writer treats differently: a range from 2 to 5, a free row, and a
    // row with just an upper side.
    lp.row_lower_ = {2, -inf, -inf};
    lp.row_upper_ = {5, inf, 3};
    // Column 1 has entries in rows 0 and 1, column 2 the tiny 1e-20 in row 0 and column 3 the 3 in
    // row 2. The last two columns are empty, so column 5 can reach the file through its bounds
    // alone.
    lp.a_matrix_.start_ = {0, 2, 3, 4, 4, 4};
    lp.a_matrix_.index_ = {0, 1, 0, 2};
    lp.a_matrix_.value_ = {1, 1, 1e-20, 3};
    lp.offset_ = -1.5;
    // Names LP text cannot hold: a blank, an operator, a leading digit, a keyword.
    for (std::vector<std::string> names : {std::vector<std::string>{"a b", "y", "z", "w", "v"},
                                           {"x-1", "y", "z", "w", "v"}, {"2x", "y", "z", "w", "v"},
                                           {"st", "y", "z", "w", "v"}, {"inf1", "y", "z", "w", "v"}}) {
        lp.col_names_ = names;
        const std::string path = (dir.path() / "names.lp").string();
        EXPECT_EQ(writeFile(path, model), HgStatus::kWarning) << names[0];
        HgModel back;
        ASSERT_EQ(readFile(path, back), FilereaderRetcode::kOk) << names[0];
        EXPECT_EQ(back.lp_.num_col_, 5) << names[0];
        // This is what shows the replacement. The free row causes a warning by itself, so the
        // status above would be the same with good names.
        EXPECT_EQ(back.lp_.col_names_[0], "x1") << names[0];
    }
    // With no names at all the writer numbers the columns in the same way.
    lp.col_names_.clear();
    const std::string path = (dir.path() / "m.lp").string();
    // The free row cannot be written: a warning.
    ASSERT_EQ(writeFile(path, model), HgStatus::kWarning);
    HgModel back;
    ASSERT_EQ(readFile(path, back), FilereaderRetcode::kOk);
    // The ranged row gives con1lo and con1up; the free row is dropped.
    EXPECT_EQ(back.lp_.row_names_, (std::vector<std::string>{"con1lo", "con1up", "con3"}));
    EXPECT_EQ(back.lp_.row_lower_, (std::vector<double>{2, -inf, -inf}));
    // The range 2 to 5 has become two one-sided rows, so its upper side 5 is now in the second
    // row.
    EXPECT_EQ(back.lp_.row_upper_, (std::vector<double>{inf, 5, 3}));
    EXPECT_EQ(back.lp_.offset_, -1.5);
    // Columns: objective order x1 x2 x4, then x3 (constraints), x5 (bounds only).
    EXPECT_EQ(back.lp_.col_names_, (std::vector<std::string>{"x1", "x2", "x4", "x3", "x5"}));
    // The costs {1, 0.1, 0, -2, 0} moved into the new column order: -2 belongs to x4, which now
    // comes before x3.
    EXPECT_EQ(back.lp_.col_cost_, (std::vector<double>{1, 0.1, -2, 0, 0}));
    EXPECT_EQ(back.lp_.col_lower_, (std::vector<double>{0, -inf, 0, 2, 0}));
    EXPECT_EQ(back.lp_.col_upper_, (std::vector<double>{1, 5, inf, 9, inf}));
    // Semi-integer stays semi-integer; implicit integer (solved as integer) is written integer.
    EXPECT_EQ(back.lp_.integrality_, (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kContinuous,
                                                             HgVarType::kInteger, HgVarType::kSemiInteger,
                                                             HgVarType::kContinuous}));
    // x1 and x2 are both in the ranged row, so their entries 1 and 1e-20 appear twice. The second
    // entry of x1 went with the free row, x4 has none and x3 keeps its 3. The tiny value must not
    // be rounded away.
    EXPECT_EQ(back.lp_.a_matrix_.value_, (std::vector<double>{1, 1, 1e-20, 1e-20, 3}));
    // A long row is broken before it reaches 560 characters.
    HgModel wide;
    wide.lp_.num_col_ = 300;
    // 1/7 takes some 17 digits to write exactly, so 300 such terms make an objective of several
    // thousand characters that has to be broken many times.
    wide.lp_.col_cost_.assign(300, 1.0 / 7);
    wide.lp_.col_lower_.assign(300, 0);
    wide.lp_.col_upper_.assign(300, inf);
    wide.lp_.a_matrix_.start_.assign(301, 0);
    // Missing names alone cause no warning, so the one for the small model above comes from its
    // free row.
    ASSERT_EQ(writeFile(path, wide), HgStatus::kOk);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) EXPECT_LT(line.size(), 560u);
    HgModel wide_back;
    ASSERT_EQ(readFile(path, wide_back), FilereaderRetcode::kOk);
    // No term may be lost, doubled or cut in two at a line break, and each cost must read back as
    // the same double.
    EXPECT_EQ(wide_back.lp_.col_cost_, wide.lp_.col_cost_);
}
