// The simplex linear-algebra layer: solves with the unscaled basis matrix
// through a factor of the scaled one, update scalings and the checks.
#include <gtest/gtest.h>

#include <random>

#include "tarvos/factor/simplex_nla.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_factor/factor_test_support.h"

namespace {

// Tests check the linear-algebra layer against dense solves, its own consistency checks and exact
// printed text, and this fixture gives most of them a ready basis and factor. The factor is built
// on the scaled or the unscaled matrix, while the layer gets the unscaled LP plus the scale, so
// callers load and read vectors in unscaled terms. Factor and layer work through raw pointers into
// these members, so the LPs and the basis vector must outlive the solves and must not be
// reallocated. A test that changes the basis writes into the existing vector.
struct ScaledSetup {
    HgLp lp;         // unscaled
    HgLp scaled;     // the factor's matrix
    std::vector<int> basic;
    HgOptions options;
    SimplexNla nla;
    // A constructor cannot use the ASSERT macros, so a failed model read is recorded and
    // construction goes on.
    ScaledSetup(const std::string& model, bool with_scale, int debug_level) {
        EXPECT_TRUE(factor_test::readModel(tarvos_test::dataDir() + "/lp/netlib/" + model + ".mps", lp));
        // The fixed seed makes every run draw the same scale factors. They are all positive, so
        // dividing by them is well defined.
        std::mt19937 gen(4);
        std::uniform_real_distribution<double> f(0.25, 4.0);
        lp.scale_.has_scaling = with_scale;
        lp.scale_.num_col = lp.num_col_;
        lp.scale_.num_row = lp.num_row_;
        lp.scale_.cost = 1;
        lp.scale_.col.resize(lp.num_col_);
        lp.scale_.row.resize(lp.num_row_);
        for (double& c : lp.scale_.col) c = f(gen);
        for (double& r : lp.scale_.row) r = f(gen);
        scaled = lp;
        scaled.applyScale();
        // Logicals in even rows, structurals taken greedily elsewhere; the factor repairs any deficiency.
        for (int i = 0; i < lp.num_row_; i++) basic.push_back(lp.num_col_ + i);
        // Odd rows get columns 0, 3, 6 and so on: row 1 takes 0, row 3 takes 3, row 5 takes 6. If
        // the columns run out first, the remaining odd rows keep their logicals. No variable is
        // entered twice.
        for (int i = 1, j = 0; i < lp.num_row_ && j < lp.num_col_; i += 2, j += 3) basic[i] = j;
        options.debug_level = debug_level;
        const HgLp& matrix_lp = with_scale ? scaled : lp;
        nla.factor_.configure(lp.num_col_, lp.num_row_, lp.num_row_, matrix_lp.a_matrix_.start_.data(),
                              matrix_lp.a_matrix_.index_.data(), matrix_lp.a_matrix_.value_.data(), basic.data(),
                              0.1, 1e-10, 0, nullptr);
        nla.factor_.invert();
        // A null scale tells the layer that the factor's matrix is the LP's own.
        nla.setPointers(&lp, with_scale ? &lp.scale_ : nullptr, basic.data(), &options);
    }
};

TEST(SimplexNla, ScaledSolvesAreSolvesWithTheUnscaledBasis) {
    for (bool with_scale : {false, true}) {
        ScaledSetup s("sc50a", with_scale, 0);
        const int m = s.lp.num_row_;
        // The reference is built from the unscaled LP even when the factor is scaled, so a missing
        // or doubled scale factor shows up as a wrong solution.
        factor_test::DenseLu dense(factor_test::denseBasis(s.lp, s.basic), m);
        ASSERT_FALSE(dense.singular);
        for (int i = 0; i < m; i += 5) {
            std::vector<double> b(m, 0.0);
            b[i] = 1;
            // For i = 5 the second entry lands in row 38 % m. Should both fall in one row, -2
            // replaces 1, and the scan below still lists that row once.
            b[(i * 7 + 3) % m] = -2;
            for (int transposed = 0; transposed < 2; transposed++) {
                HVector v;
                v.allocate(m);
                for (int r = 0; r < m; r++)
                    if (b[r] != 0) {
                        v.array[r] = b[r];
                        v.index[v.count++] = r;
                    }
                if (transposed) {
                    s.nla.btran(v, 0.0);
                } else {
                    s.nla.ftran(v, 0.0);
                }
                const std::vector<double> x = transposed ? dense.solveTranspose(b) : dense.solve(b);
                // The tolerance is absolute up to magnitude 1 and relative above it: a reference
                // value of 200 allows a difference of 2e-7.
                for (int r = 0; r < m; r++) EXPECT_NEAR(v.array[r], x[r], 1e-9 * std::max(1.0, std::fabs(x[r])));
            }
        }
    }
}

TEST(SimplexNla, ScaledUpdateKeepsSolvesExact) {
    ScaledSetup s("sc50a", true, 0);
    const int m = s.lp.num_row_;
    // Enter structural column 1 (not basic) and leave the row of largest pivot.
    int var = -1;
    // Takes the first nonbasic column with at least two nonzeros.
    for (int j = 0; j < s.lp.num_col_ && var < 0; j++)
        if (std::find(s.basic.begin(), s.basic.end(), j) == s.basic.end() &&
            s.lp.a_matrix_.start_[j + 1] - s.lp.a_matrix_.start_[j] > 1)
            var = j;
    ASSERT_GE(var, 0);
    HVector aq, ep;
    aq.allocate(m);
    ep.allocate(m);
    // The entering column is loaded with unscaled values, as ftran expects here.
    for (int el = s.lp.a_matrix_.start_[var]; el < s.lp.a_matrix_.start_[var + 1]; el++) {
        aq.array[s.lp.a_matrix_.index_[el]] = s.lp.a_matrix_.value_[el];
        aq.index[aq.count++] = s.lp.a_matrix_.index_[el];
    }
    aq.pack_flag = true;
    s.nla.ftran(aq, 0.0);
    int row = aq.index[0];
    for (int k = 0; k < aq.count; k++)
        if (std::fabs(aq.array[aq.index[k]]) > std::fabs(aq.array[row])) row = aq.index[k];
    // Solving the transposed system with a unit vector in the leaving row gives that row of the
    // basis inverse, which the update needs beside the entering column.
    ep.array[row] = 1;
    ep.index[ep.count++] = row;
    ep.pack_flag = true;
    s.nla.btran(ep, 0.0);
    // Must be computed before the transform, which rewrites both vectors in the factor's scaled
    // terms. The transformed pivot entry then has to equal it.
    const double scaled_pivot = s.nla.scaledPivotValue(aq, var, row);
    s.nla.transformForUpdate(aq, ep, var, row);
    EXPECT_DOUBLE_EQ(aq.array[row], scaled_pivot);
    int hint = 0;
    s.nla.factor_.update(&aq, &ep, &row, &hint);
    // The layer reads the basis through the pointer it was given, so this write is enough for the
    // check to compare the updated factor with the new basis.
    s.basic[row] = var;
    EXPECT_EQ(s.nla.CheckINVERT("after update", 3), kCheckOk);
}

TEST(SimplexNla, ChecksReportByLevel) {
    ScaledSetup s("afiro", true, 1);
    // Level -1 falls back on the debug level in the options: 1 is too low to run this check, 3
    // runs it. An explicit 3 overrides the options.
    EXPECT_EQ(s.nla.CheckINVERT("cheap", -1), kCheckNotChecked);
    EXPECT_EQ(s.nla.CheckINVERT("forced", 3), kCheckOk);
    EXPECT_EQ(s.nla.CheckNlaData("scaled"), kCheckOk);
    ScaledSetup u("afiro", false, 3);
    EXPECT_EQ(u.nla.CheckINVERT("unscaled", -1), kCheckOk);
    EXPECT_EQ(u.nla.CheckNlaData("own arrays"), kCheckOk);
    // A factor on a copy of the matrix is a pointer error without scaling.
    u.nla.setPointers(&u.scaled, nullptr, u.basic.data(), &u.options);
    EXPECT_EQ(u.nla.CheckNlaData("copy"), kCheckLogicalError);
    // A wrong basic index gives a large residual.
    std::swap(u.basic[0], u.basic[1]);
    // Restoring the LP pointer leaves the basis order as the only mismatch. The swap keeps the
    // same set of variables, but the factor still solves for the old row assignment.
    u.nla.setPointers(&u.lp, nullptr, u.basic.data(), &u.options);
    EXPECT_EQ(u.nla.CheckINVERT("wrong basis", -1), kCheckError);
}

TEST(SimplexNla, ReportsListSparseVectorsInOrder) {
    ScaledSetup s("afiro", false, 0);
    HVector v;
    v.allocate(s.lp.num_row_);
    // Indices go in unsorted, yet the report lists them ascending. The number in brackets is the
    // index plus the offset 100.
    for (int i : {9, 2, 5}) {
        v.array[i] = i + 0.5;
        v.index[v.count++] = i;
    }
    testing::internal::CaptureStdout();
    s.nla.reportVector("aq", 100, v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "aq\n[   2 ( 102)        2.5] [   5 ( 105)        5.5] [   9 ( 109)        9.5] \n");
}

// The developer prints of vectors and the pointer details of the data check
// are written to standard output, also while the engine log is in use (the
// log gets the check's own error line only).
TEST(SimplexNla, DeveloperPrintsGoToStandardOutput) {
    tarvos_test::TrvsLog log;
    // A 12-row LP of logicals: reportArray lists every value, breaking before position 10.
    HgLp small;
    small.num_row_ = 12;
    small.num_col_ = 1;
    small.a_matrix_.num_row_ = 12;
    small.a_matrix_.num_col_ = 1;
    small.a_matrix_.start_ = {0, 1};
    small.a_matrix_.index_ = {3};
    small.a_matrix_.value_ = {2.0};
    std::vector<int> basic;
    // With one structural column, variables 1 to 12 are the logicals of rows 0 to 11.
    for (int i = 0; i < 12; i++) basic.push_back(1 + i);
    HgOptions options;
    SimplexNla nla;
    nla.factor_.configure(1, 12, 12, small.a_matrix_.start_.data(), small.a_matrix_.index_.data(),
                          small.a_matrix_.value_.data(), basic.data(), 0.1, 1e-10, 0, nullptr);
    ASSERT_EQ(nla.factor_.invert(), 0);
    nla.setPointers(&small, nullptr, basic.data(), &options);
    HVector v;
    v.allocate(12);
    std::string want = "x";
    for (int i = 0; i < 12; i++) {
        v.array[i] = i + 0.5;
        v.index[v.count++] = i;
        // The continuation line is indented by 33 spaces. With twelve entries this break occurs
        // once.
        if (i == 10) want += "\n" + std::string(33, ' ');
        want += hgFormatString("%11.4g ", i + 0.5);
    }
    want += "\n";
    testing::internal::CaptureStdout();
    nla.reportArray("x", 0, v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);

    ScaledSetup u("afiro", false, 0);
    HVector w;
    w.allocate(u.lp.num_row_);
    for (int i : {9, 2, 5}) {
        w.array[i] = i + 0.5;
        w.index[w.count++] = i;
    }
    testing::internal::CaptureStdout();
    u.nla.reportVector("aq", 100, w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "aq\n[   2 ( 102)        2.5] [   5 ( 105)        5.5] [   9 ( 109)        9.5] \n");

    u.nla.setPointers(&u.scaled, nullptr, u.basic.data(), &u.options);
    testing::internal::CaptureStdout();
    // The pointer comparison runs even at debug level 0.
    EXPECT_EQ(u.nla.CheckNlaData("copy"), kCheckLogicalError);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 tests for a prefix. The printed addresses vary between
    // runs, so only the text around them is compared.
    EXPECT_EQ(out.rfind("a_matrix_.start_ pointer error: ", 0), 0u) << out;
    EXPECT_NE(out.find(" vs "), std::string::npos) << out;
    EXPECT_NE(out.find("\na_matrix_.index pointer error\na_matrix_.value pointer error\n"), std::string::npos) << out;
    bool check_line = false;
    // One logged line must match the summary exactly, and no line may carry text from the pointer
    // details or the vector report.
    for (const auto& line : log.take()) {
        check_line |= line.text == "CheckNlaData: (copy) scale_ is NULL lp_ - factor_ matrix pointer errors";
        EXPECT_EQ(line.text.find("a_matrix_."), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("aq"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(check_line);
}

}  // namespace
