// Simplex LP scaling on netlib models: powers of two within the allowed range,
// scaling then unscaling restores the LP bit for bit, and the decision rules.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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

namespace {

// Forced equilibration written out plainly: six passes of column factors
// 1/sqrt(min * max) of |a(i,j)| r(i) (with |c(j)| when the smallest nonzero
// cost is below 0.1), then row factors 1/sqrt(min * max) of |a(i,j)| c(j),
// each clamped to [2^-k, 2^k], then rounded to 2^floor(log2(x) + 1/2).
void referenceEquilibration(const HgLp& lp, int k, std::vector<double>& col, std::vector<double>& row) {
    const int n = lp.num_col_, m = lp.num_row_;
    const HgSparseMatrix& a = lp.a_matrix_;
    const double limit = std::ldexp(1.0, k);
    auto clamp = [&](double x) { return std::min(std::max(x, 1 / limit), limit); };
    double min_cost = INFINITY;
    for (double c : lp.col_cost_)
        if (c) min_cost = std::min(min_cost, std::fabs(c));
    const bool with_cost = min_cost < 0.1;
    col.assign(n, 1.0);
    row.assign(m, 1.0);
    for (int pass = 0; pass < 6; ++pass) {
        for (int j = 0; j < n; ++j) {
            double lo = 1e200, hi = 1e-200;
            if (with_cost && lp.col_cost_[j]) {
                lo = std::min(lo, std::fabs(lp.col_cost_[j]));
                hi = std::max(hi, std::fabs(lp.col_cost_[j]));
            }
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
                const double v = std::fabs(a.value_[el]) * row[a.index_[el]];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            col[j] = clamp(1 / std::sqrt(lo * hi));
        }
        std::vector<double> lo(m, 1e200), hi(m, 1e-200);
        for (int j = 0; j < n; ++j)
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
                const double v = std::fabs(a.value_[el]) * col[j];
                lo[a.index_[el]] = std::min(lo[a.index_[el]], v);
                hi[a.index_[el]] = std::max(hi[a.index_[el]], v);
            }
        for (int i = 0; i < m; ++i) row[i] = clamp(1 / std::sqrt(lo[i] * hi[i]));
    }
    for (double& x : col) x = std::pow(2.0, std::floor(std::log(x) / std::log(2.0) + 0.5));
    for (double& x : row) x = std::pow(2.0, std::floor(std::log(x) / std::log(2.0) + 0.5));
}

}  // namespace

// The equilibration factors are those of the plain passes, on netlib models
// and on random LPs whose columns and rows are long and short alike (the
// passes fold several entries a step where a column or row allows).
TEST(TarvosScaling, EquilibrationFactorsAreThoseOfThePlainPasses) {
    std::vector<HgLp> lps;
    for (const char* name : {"afiro", "bandm", "e226", "israel", "scagr7", "agg"}) lps.push_back(readNetlib(name));
    HgRandomGenerator rng(11);
    for (int size : {3, 9, 17, 40}) {
        HgLp lp = tarvos_test::randomLp(rng, size, size + 5);
        // magnitudes spread over many orders so that the factors differ
        for (double& v : lp.a_matrix_.value_) v *= std::ldexp(1.0, rng.drawInt(30) - 15);
        lps.push_back(lp);
    }
    int compared = 0;
    for (std::size_t t = 0; t < lps.size(); ++t) {
        HgOptions options;
        options.simplex_scale_strategy = 3;
        HgLp lp = lps[t];
        if (lp.a_matrix_.start_.back() == 0) continue;
        std::vector<double> col, row;
        referenceEquilibration(lp, options.allowed_matrix_scale_factor, col, row);
        decideLpScaling(options, lp);
        if (!lp.is_scaled_) continue;  // within the range that needs no scaling
        EXPECT_EQ(lp.scale_.col, col) << t;
        EXPECT_EQ(lp.scale_.row, row) << t;
        ++compared;
    }
    EXPECT_GE(compared, 8);
}
