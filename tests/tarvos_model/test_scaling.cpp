// Simplex LP scaling on netlib models: powers of two within the allowed range,
// scaling then unscaling restores the LP bit for bit, and the decision rules.
#include <cmath>
#include <filesystem>
#include <string>

#include "tarvos/io/hg_filereader.h"
#include "tarvos/model/hg_lp_scaling.h"
#include "tests/tarvos/tarvos_test_support.h"

namespace {

HgLp readNetlib(const std::string& name) {
    HgOptions options;
    HgModel model;
    std::string path = tarvos_test::dataDir() + "/lp/netlib/" + name + ".mps";
    FilereaderMps().readModelFromFile(options, path, model);
    return model.lp_;
}

bool isPowerOfTwoWithin(double x, int k) {
    int e;
    double m = std::frexp(x, &e);
    return m == 0.5 && e - 1 >= -k && e - 1 <= k;
}

void expectSameData(const HgLp& a, const HgLp& b) {
    EXPECT_EQ(a.col_cost_, b.col_cost_);
    EXPECT_EQ(a.col_lower_, b.col_lower_);
    EXPECT_EQ(a.col_upper_, b.col_upper_);
    EXPECT_EQ(a.row_lower_, b.row_lower_);
    EXPECT_EQ(a.row_upper_, b.row_upper_);
    EXPECT_EQ(a.a_matrix_.value_, b.a_matrix_.value_);
}

}  // namespace

TEST(TarvosScaling, NetlibScalingRoundTripsExactly) {
    int scaled = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tarvos_test::dataDir() + "/lp/netlib")) {
        const HgLp original = readNetlib(entry.path().stem().string());
        for (int strategy : {1, 2, 4}) {
            HgOptions options;
            options.simplex_scale_strategy = strategy;
            HgLp lp = original;
            bool changed = decideLpScaling(options, lp);
            EXPECT_EQ(changed, lp.is_scaled_);
            if (lp.is_scaled_) {
                ++scaled;
                for (double f : lp.scale_.col) EXPECT_TRUE(isPowerOfTwoWithin(f, 20)) << f;
                for (double f : lp.scale_.row) EXPECT_TRUE(isPowerOfTwoWithin(f, 20)) << f;
                // The scaled matrix entries are the products of the factors with the originals.
                for (int c = 0; c < lp.num_col_; ++c)
                    for (int el = lp.a_matrix_.start_[c]; el < lp.a_matrix_.start_[c + 1]; ++el)
                        EXPECT_EQ(lp.a_matrix_.value_[el],
                                  original.a_matrix_.value_[el] * lp.scale_.row[lp.a_matrix_.index_[el]] * lp.scale_.col[c]);
                // Asked again with the same option, the recorded factors are reused.
                EXPECT_FALSE(decideLpScaling(options, lp));
                EXPECT_TRUE(lp.is_scaled_);
            }
            lp.unapplyScale();
            expectSameData(lp, original);
        }
    }
    EXPECT_GT(scaled, 25);
}

TEST(TarvosScaling, DecisionRules) {
    HgLp lp = readNetlib("afiro");
    HgOptions off;
    off.simplex_scale_strategy = 0;
    HgLp a = lp;
    EXPECT_FALSE(decideLpScaling(off, a));
    EXPECT_FALSE(a.is_scaled_);
    HgOptions on;
    decideLpScaling(on, a);
    ASSERT_TRUE(a.scale_.has_scaling);
    EXPECT_EQ(a.scale_.scale_strategy, 3);
    a.unapplyScale();
    EXPECT_TRUE(decideLpScaling(off, a));  // recorded factors removed
    EXPECT_FALSE(a.scale_.has_scaling);

    // Strategies 4 and 5 give the same factors.
    HgOptions four, five;
    four.simplex_scale_strategy = 4;
    five.simplex_scale_strategy = 5;
    HgLp b = lp, c = lp;
    decideLpScaling(four, b);
    decideLpScaling(five, c);
    EXPECT_EQ(b.scale_.col, c.scale_.col);
    EXPECT_EQ(b.scale_.row, c.scale_.row);

    // A matrix within [0.2, 5] is left alone but the decision is recorded.
    HgRandomGenerator rng(1);
    HgLp small = tarvos_test::randomLp(rng, 4, 4);
    for (double& v : small.a_matrix_.value_) v = v > 0 ? 1 : -1;
    EXPECT_FALSE(decideLpScaling(on, small));
    EXPECT_EQ(small.scale_.scale_strategy, 3);
    EXPECT_FALSE(small.scale_.has_scaling);

    // With no factor allowed, equilibration records unit factors, the max-value method does not scale.
    HgOptions unit = on;
    unit.allowed_matrix_scale_factor = 0;
    HgLp d = lp;
    decideLpScaling(unit, d);
    EXPECT_TRUE(d.is_scaled_);
    for (double f : d.scale_.col) EXPECT_EQ(f, 1.0);
    unit.simplex_scale_strategy = 4;
    HgLp e = lp;
    decideLpScaling(unit, e);
    EXPECT_FALSE(e.is_scaled_);
}

// Forced equilibration reports its measures only to the developer log; with
// that log on or off the factors and the scaled LP are the same.
TEST(TarvosScaling, ForcedEquilibrationIsTheSameWithTheDeveloperLogOnOrOff) {
    for (const char* name : {"afiro", "bandm", "e226", "israel", "scagr7"}) {
        const HgLp original = readNetlib(name);
        HgOptions quiet;
        HgLp a = original;
        testing::internal::CaptureStdout();
        decideLpScaling(quiet, a);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        HgOptions developer;
        developer.log_dev_level = 1;
        HgLp b = original;
        testing::internal::CaptureStdout();
        decideLpScaling(developer, b);
        const std::string text = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(a.is_scaled_) << name;
        ASSERT_TRUE(b.is_scaled_) << name;
        EXPECT_NE(text.find("Scaling: Original equilibration"), std::string::npos) << name;
        EXPECT_NE(text.find("Scaling: Improvement factor is"), std::string::npos) << name;
        EXPECT_EQ(a.scale_.col, b.scale_.col) << name;
        EXPECT_EQ(a.scale_.row, b.scale_.row) << name;
        expectSameData(a, b);
    }
}

// The factors are the powers of two nearest the equilibrating values on a
// logarithmic scale; values just either side of 2^k * sqrt(2) round apart.
TEST(TarvosScaling, FactorsRoundToTheNearestPowerOfTwo) {
    HgRandomGenerator rng(7);
    HgLp lp = tarvos_test::randomLp(rng, 2, 1);
    lp.a_matrix_.start_ = {0, 1, 2};
    lp.a_matrix_.index_ = {0, 0};
    // One row with entries v and 1/v: the column factors equilibrate to
    // 1/v and v times the row factor, whose rounding decides the outcome.
    for (double v : {std::sqrt(2.0) * 1.0001 * 1024, std::sqrt(2.0) * 0.9999 * 1024, 40.0, 1 / 40.0, 1e6}) {
        HgLp x = lp;
        x.a_matrix_.value_ = {v, 1 / v};
        HgOptions options;
        decideLpScaling(options, x);
        ASSERT_TRUE(x.is_scaled_) << v;
        for (double f : x.scale_.col) {
            EXPECT_TRUE(isPowerOfTwoWithin(f, 20)) << f;
        }
        for (int c = 0; c < 2; ++c) {
            const double scaled = std::fabs(x.a_matrix_.value_[c]);
            EXPECT_LE(scaled, std::sqrt(2.0) * (1 + 1e-12)) << v;
            EXPECT_GE(scaled, 1 / std::sqrt(2.0) * (1 - 1e-12)) << v;
        }
    }
}
