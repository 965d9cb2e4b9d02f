// HFactor against dense solves: random sparse bases, rank-deficient bases,
// netlib models on glpsol's optimal bases, updates, replay and batch updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <string>

#include "tarvos/factor/hfactor.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_factor/factor_test_support.h"

using factor_test::DenseLu;

namespace {

// Random sparse LP matrix: each column has 1..4 entries, some unit columns and singletons.
HgLp randomLp(int num_row, int num_col, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    HgLp lp;
    lp.num_row_ = num_row;
    lp.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.start_.assign(1, 0);
    for (int j = 0; j < num_col; j++) {
        int len = 1 + static_cast<int>(gen() % 4);
        std::vector<int> rows;
        while (static_cast<int>(rows.size()) < len) {
            int r = static_cast<int>(gen() % num_row);
            if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
        }
        for (int r : rows) {
            lp.a_matrix_.index_.push_back(r);
            double v = (j % 7 == 0 && len == 1) ? 1.0 : value(gen);
            lp.a_matrix_.value_.push_back(v);
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    return lp;
}

// A factor on an LP's matrix with its own basic index array.
struct Factored {
    HgLp lp;
    std::vector<int> basic;
    HFactor factor;
    int rank_deficiency = 0;
    Factored(HgLp lp_, std::vector<int> basic_, double threshold = 0.1, const HgLogOptions* log = nullptr,
             int debug_level = 0)
        : lp(std::move(lp_)), basic(std::move(basic_)) {
        factor.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(),
                         lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(), basic.data(), threshold, 1e-10,
                         debug_level, log);
        rank_deficiency = factor.invert();
    }
};

double relativeError(const std::vector<double>& a, const HVector& x) {
    double scale = 1, err = 0;
    for (size_t i = 0; i < a.size(); i++) {
        scale = std::max(scale, std::fabs(a[i]));
        err = std::max(err, std::fabs(a[i] - x.array[i]));
    }
    return err / scale;
}

// Every listed position appears once and every nonzero is listed.
void expectIndexValid(const HVector& v) {
    ASSERT_GE(v.count, 0);
    std::vector<char> seen(v.size, 0);
    for (int k = 0; k < v.count; k++) {
        ASSERT_FALSE(seen[v.index[k]]);
        seen[v.index[k]] = 1;
    }
    for (int i = 0; i < v.size; i++)
        if (v.array[i] != 0) {
            ASSERT_TRUE(seen[i]) << "unlisted nonzero at " << i;
        }
}

// FTRAN and BTRAN of rhs (dense values, sparse list) checked against the dense LU of the current basis.
void checkSolves(const HFactor& factor, const HgLp& lp, const std::vector<int>& basic, const std::vector<double>& b,
                 double density, const char* what) {
    DenseLu dense(factor_test::denseBasis(lp, basic), lp.num_row_);
    ASSERT_FALSE(dense.singular) << what;
    const int m = lp.num_row_;
    for (int transposed = 0; transposed < 2; transposed++) {
        HVector x;
        x.allocate(m);
        for (int i = 0; i < m; i++)
            if (b[i] != 0) {
                x.array[i] = b[i];
                x.index[x.count++] = i;
            }
        if (transposed) {
            factor.btran(x, density);
        } else {
            factor.ftran(x, density);
        }
        expectIndexValid(x);
        const std::vector<double> expect = transposed ? dense.solveTranspose(b) : dense.solve(b);
        EXPECT_LT(relativeError(expect, x), 1e-9) << what << (transposed ? " btran" : " ftran");
        // Marks of the hyper-sparse solve are clear again.
        for (int8_t c : x.char_work) ASSERT_EQ(c, 0);
    }
}

std::vector<double> unitVector(int m, int i) {
    std::vector<double> b(m, 0.0);
    b[i] = 1;
    return b;
}

std::vector<double> randomRhs(int m, unsigned seed, int nnz) {
    std::mt19937 gen(seed);
    std::vector<double> b(m, 0.0);
    for (int k = 0; k < nnz; k++) b[gen() % m] = 1.0 + (gen() % 100) / 10.0;
    return b;
}

std::vector<int> randomBasis(const HgLp& lp, unsigned seed, double structural_share) {
    std::mt19937 gen(seed);
    std::vector<int> vars(lp.num_col_);
    for (int j = 0; j < lp.num_col_; j++) vars[j] = j;
    std::shuffle(vars.begin(), vars.end(), gen);
    std::vector<int> basic;
    const int num_struct = std::min(lp.num_col_, static_cast<int>(structural_share * lp.num_row_));
    for (int k = 0; k < num_struct; k++) basic.push_back(vars[k]);
    std::vector<int> rows(lp.num_row_);
    for (int i = 0; i < lp.num_row_; i++) rows[i] = i;
    std::shuffle(rows.begin(), rows.end(), gen);
    for (int k = 0; static_cast<int>(basic.size()) < lp.num_row_; k++) basic.push_back(lp.num_col_ + rows[k]);
    std::shuffle(basic.begin(), basic.end(), gen);
    return basic;
}

// The basis is a permutation-free set of distinct variables of full rank.
void expectFullRank(const HgLp& lp, const std::vector<int>& basic) {
    DenseLu dense(factor_test::denseBasis(lp, basic), lp.num_row_);
    EXPECT_FALSE(dense.singular);
}

TEST(FactorBuild, RandomSparseBasesMatchDenseSolves) {
    for (unsigned seed = 1; seed <= 12; seed++) {
        const int m = 20 + static_cast<int>(seed) * 7;
        HgLp lp = randomLp(m, 2 * m, seed);
        Factored f(lp, randomBasis(lp, seed, 0.3 + 0.05 * seed));
        const int deficiency = f.rank_deficiency;
        if (deficiency > 0) {
            EXPECT_EQ(static_cast<int>(f.factor.var_with_no_pivot.size()), deficiency);
        }
        expectFullRank(f.lp, f.basic);
        for (int i = 0; i < m; i += std::max(1, m / 5)) {
            checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, "unit hyper");
            checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 1.0, "unit dense");
        }
        checkSolves(f.factor, f.lp, f.basic, randomRhs(m, seed, m / 2), 0.0, "random");
    }
}

// A build whose kernel is projected to take longer than its time limit stops
// with -1; the same factor object then builds normally without the limit.
TEST(FactorBuild, KernelStopsOnItsBuildTimeLimit) {
    const int m = 300;
    HgLp lp = randomLp(m, 2 * m, 5);
    std::vector<int> basic = randomBasis(lp, 5, 0.9);
    HFactor factor;
    factor.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(),
                     lp.a_matrix_.value_.data(), basic.data(), 0.1, 1e-10, 0, nullptr);
    EXPECT_EQ(factor.build_time_limit, std::numeric_limits<double>::infinity());
    factor.build_time_limit = 1e-12;
    EXPECT_EQ(factor.invert(), -1);
    std::vector<int> fresh = randomBasis(lp, 5, 0.9);
    HFactor unlimited;
    unlimited.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(),
                        lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(), fresh.data(), 0.1, 1e-10, 0, nullptr);
    unlimited.build_time_limit = 1e6;
    const int deficiency = unlimited.invert();
    EXPECT_GE(deficiency, 0);
    expectFullRank(lp, fresh);
    checkSolves(unlimited, lp, fresh, randomRhs(m, 5, m / 2), 0.0, "limited build");
}

TEST(FactorBuild, LogicalBasisIsTrivial) {
    const int m = 30;
    std::vector<int> basic(m);
    for (int i = 0; i < m; i++) basic[i] = 60 + (m - 1 - i);
    Factored f(randomLp(m, 60, 3), basic);
    EXPECT_EQ(f.rank_deficiency, 0);
    EXPECT_EQ(f.factor.kernel_dim, 0);
    EXPECT_TRUE(f.factor.lower_index.empty());
    EXPECT_TRUE(f.factor.upper_index.empty());
    EXPECT_DOUBLE_EQ(f.factor.build_synthetic_tick, 200.0 * m);
    for (int r = 0; r < m; r++) EXPECT_EQ(f.basic[r], 60 + r);
}

TEST(FactorBuild, ConfigureClampsPivotSettings) {
    HgLp lp = randomLp(5, 5, 1);
    std::vector<int> basic = {5, 6, 7, 8, 9};
    HFactor factor;
    struct Case {
        double threshold, tolerance, stored_threshold, stored_tolerance;
    } cases[] = {{0.9, 2.0, 0.5, 1.0}, {1e-5, -1.0, 8e-4, 0.0}, {0.1, 1e-10, 0.1, 1e-10}};
    for (const Case& c : cases) {
        factor.configure(5, 5, 5, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(),
                         basic.data(), c.threshold, c.tolerance, 0, nullptr);
        EXPECT_EQ(factor.pivot_threshold, c.stored_threshold);
        EXPECT_EQ(factor.pivot_tolerance, c.stored_tolerance);
    }
    // Without log options nothing is said; a moved factor keeps log settings of its own.
    EXPECT_FALSE(*factor.log_options.output_flag);
    EXPECT_TRUE(*factor.log_options.log_to_console);
    HFactor moved = std::move(factor);
    EXPECT_EQ(moved.log_options.output_flag, &moved.log_options.own_output_flag);
    EXPECT_EQ(moved.invert(), 0);
    EXPECT_EQ(moved.kernel_dim, 0);
}

// Log options that let developer messages through.
struct DevLogOptions {
    bool output_flag = true;
    bool to_console = true;
    int dev_level = 1;
    HgLogOptions options;
    DevLogOptions() {
        options.output_flag = &output_flag;
        options.log_to_console = &to_console;
        options.log_dev_level = &dev_level;
    }
};

// Small matrix with explicit columns.
HgLp denseColumnsLp(int m, const std::vector<std::vector<double>>& cols) {
    HgLp lp;
    lp.num_row_ = m;
    lp.num_col_ = static_cast<int>(cols.size());
    lp.a_matrix_.num_row_ = m;
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.start_.assign(1, 0);
    for (const auto& c : cols) {
        for (int i = 0; i < m; i++)
            if (c[i] != 0) {
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back(c[i]);
            }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    return lp;
}

TEST(FactorBuild, RankDeficientBasesAreRepairedWithLogicals) {
    tarvos_test::TrvsLog log;
    DevLogOptions dev;
    const HgLogOptions& log_options = dev.options;
    // Columns 0 and 1 parallel, column 2 duplicated, logical of row 0 twice.
    const int m = 4;
    HgLp lp = denseColumnsLp(m, {{1, 2, 0, 3}, {2, 4, 0, 6}, {0, 1, 5, 0}, {4, 0, 1, 1}});
    struct Case {
        std::vector<int> basic;
        int deficiency;
        std::vector<int> replaced;  // variables of which one is replaced
    } cases[] = {
        {{0, 1, 3, 4 + 2}, 1, {0, 1}},    // parallel columns
        {{2, 2, 3, 4 + 1}, 1, {2}},       // the same column twice
        {{4 + 0, 4 + 0, 0, 2}, 1, {4}},   // the same logical twice
        {{0, 1, 2, 2}, 2, {}},            // two dependencies
    };
    for (const Case& c : cases) {
        Factored f(lp, c.basic, 0.1, &log_options, 1);
        EXPECT_EQ(f.rank_deficiency, c.deficiency);
        EXPECT_EQ(static_cast<int>(f.factor.row_with_no_pivot.size()), c.deficiency);
        for (int j = 0; j < c.deficiency; j++) {
            const int r = f.factor.row_with_no_pivot[j];
            EXPECT_EQ(f.basic[r], f.lp.num_col_ + r) << "logical of the uncovered row stands in its row";
        }
        if (!c.replaced.empty()) {
            ASSERT_EQ(f.factor.var_with_no_pivot.size(), 1u);
            EXPECT_NE(std::find(c.replaced.begin(), c.replaced.end(), f.factor.var_with_no_pivot[0]),
                      c.replaced.end());
        }
        EXPECT_FALSE(f.factor.refactor_info.use);
        EXPECT_TRUE(f.factor.refactor_info.pivot_row.empty());
        expectFullRank(f.lp, f.basic);
        for (int i = 0; i < m; i++) checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, "repaired");
        const std::string text = log.all();
        EXPECT_NE(text.find("Rank deficiency of " + std::to_string(c.deficiency) + " identified in basis matrix"),
                  std::string::npos);
        EXPECT_NE(text.find("buildRankDeficiency1:"), std::string::npos);
    }
}

// The repair's debug reports give every fragment its own developer message:
// each title, each printed number and each line end. The records of a build
// are read back as tokens: "#" for a printed number, "row|" for the row head
// of the submatrix, every other text as it stands (the "Setting ASM" lines
// are left out). The numbers of the uncovered rows and positions are checked
// as printed.
TEST(FactorBuild, RankDeficiencyReportsOneMessagePerFragment) {
    const int m = 4;
    HgLp lp = denseColumnsLp(m, {{1, 2, 0, 3}, {2, 4, 0, 6}, {0, 1, 5, 0}, {4, 0, 1, 1}});
    const std::vector<std::vector<int>> bases = {{0, 1, 3, 4 + 2}, {2, 2, 3, 4 + 1}, {4 + 0, 4 + 0, 0, 2}, {0, 1, 2, 2}};
    for (const std::vector<int>& basic : bases) {
        tarvos_test::TrvsLog log;
        DevLogOptions dev;
        Factored f(lp, basic, 0.1, &dev.options, 1);
        const int d = f.rank_deficiency;
        ASSERT_GT(d, 0);
        std::vector<std::string> got, raw;
        bool inside = false;
        for (const auto& line : log.take()) {
            const std::string& t = line.text;
            if (t == "buildRankDeficiency0:") inside = true;
            if (!inside) continue;
            if (t.rfind("Rank deficiency ", 0) == 0) break;
            if (t.rfind("Setting ASM", 0) == 0) continue;
            static const std::regex number(R"(^ +[-+0-9.e]+$)"), row_head(R"(^ +[0-9]+ +[0-9]+\|$)");
            got.push_back(std::regex_match(t, row_head) ? "row|" : std::regex_match(t, number) ? "#" : t);
            raw.push_back(t);
        }
        std::vector<std::string> want;
        std::vector<std::pair<size_t, std::string>> exact;  // numbers known in advance, by record
        auto numbers = [&](int n) { want.insert(want.end(), n, "#"); };
        auto printed = [&](const std::vector<int>& v) {
            for (int x : v) {
                exact.push_back({want.size(), hgFormatString(" %2d", x)});
                want.push_back("#");
            }
        };
        std::vector<int> index(d);
        for (int j = 0; j < d; j++) index[j] = j;
        want = {"buildRankDeficiency0:", "\nIndex  "};
        numbers(m);
        for (const char* title : {"\nPerm   ", "\nIwork  ", "\nBaseI  "}) {
            want.push_back(title);
            numbers(m);
        }
        want.insert(want.end(), {"", "buildRankDeficiency1:", "\nIndex  "});
        printed(index);
        want.push_back("\nrow_with_no_pivot  ");
        printed(f.factor.row_with_no_pivot);
        want.push_back("\ncol_with_no_pivot  ");
        printed(f.factor.col_with_no_pivot);
        want.insert(want.end(), {"", "Index  "});
        numbers(m);
        want.push_back("\nIwork  ");
        numbers(m);
        want.insert(want.end(), {"", "buildRankDeficiency2:", "\nIndex  "});
        numbers(m);
        want.push_back("\nPerm   ");
        numbers(m);
        want.insert(want.end(), {"", "ASM:                    "});
        numbers(d);
        want.push_back("\n                        ");
        numbers(d);
        want.push_back("\n                        ");
        want.insert(want.end(), d, "------------");
        want.push_back("");
        for (int i = 0; i < d; i++) {
            want.push_back("row|");
            numbers(d);
            want.push_back("");
        }
        want.insert(want.end(), {"\nMarkSingC1", "\nIndex  "});
        numbers(m);
        want.push_back("\niwork  ");
        numbers(m);
        want.push_back("\nBaseI  ");
        numbers(m);
        want.insert(want.end(), {"\nMarkSingC2", "\nIndex  "});
        numbers(m);
        want.push_back("\nNwBaseI");
        numbers(m);
        want.push_back("");
        EXPECT_EQ(got, want) << "deficiency " << d;
        for (const auto& [at, text] : exact) {
            ASSERT_LT(at, raw.size());
            EXPECT_EQ(raw[at], text) << "record " << at << ", deficiency " << d;
        }
    }
}

// One factor object reused across builds of different shapes (a logical
// basis with no kernel, then bases with a kernel, on a smaller and a larger
// LP, a rank-deficient one among them) builds every basis exactly as a fresh
// object does: same factor entries, kernel size, deficiency and tick, and
// solves that match the dense LU.
TEST(FactorBuild, ReusedObjectBuildsLikeAFreshOne) {
    const HgLp small_lp = randomLp(25, 50, 21);
    const HgLp large_lp = randomLp(60, 120, 22);
    std::vector<int> small_logical(25), large_logical(60);
    for (int i = 0; i < 25; i++) small_logical[i] = 50 + i;
    for (int i = 0; i < 60; i++) large_logical[i] = 120 + i;
    // Columns 0 and 1 copied into a third column make a dependent basis.
    HgLp dependent_lp = small_lp;
    {
        HgSparseMatrix& a = dependent_lp.a_matrix_;
        for (int el = a.start_[0]; el < a.start_[1]; el++) {
            a.index_.push_back(a.index_[el]);
            a.value_.push_back(2 * a.value_[el]);
        }
        a.start_.push_back(static_cast<int>(a.index_.size()));
        dependent_lp.num_col_ = a.num_col_ = 51;
    }
    std::vector<int> dependent_basis = randomBasis(small_lp, 23, 0.6);
    for (int& v : dependent_basis) v = v >= 50 ? v + 1 : v;
    dependent_basis[0] = 0;
    dependent_basis[1] = 50;
    // A random basis as a build repairs it (dependent columns replaced by
    // logicals): of full rank, with the random basis' kernel.
    // The first seed from seed on whose repaired basis has a kernel is taken.
    auto fullRankBasis = [](const HgLp& lp, unsigned seed, double share) {
        std::vector<int> basic;
        for (int tries = 0; tries < 50; tries++, seed++) {
            basic = randomBasis(lp, seed, share);
            HFactor scratch;
            scratch.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(),
                              lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(), basic.data(), 0.1, 1e-10, 0,
                              nullptr);
            scratch.invert();
            if (scratch.kernel_dim > 0) break;
        }
        expectFullRank(lp, basic);
        return basic;
    };
    struct Step {
        const HgLp* lp;
        std::vector<int> basic;
    } steps[] = {
        {&small_lp, small_logical},
        {&small_lp, fullRankBasis(small_lp, 24, 0.8)},
        {&large_lp, large_logical},
        {&large_lp, fullRankBasis(large_lp, 25, 0.8)},
        {&small_lp, small_logical},
        {&dependent_lp, dependent_basis},
        {&large_lp, fullRankBasis(large_lp, 26, 0.9)},
    };
    tarvos_test::TrvsLog log;
    DevLogOptions dev;
    HFactor reused;
    int kernels = 0, deficient = 0;
    for (size_t k = 0; k < std::size(steps); k++) {
        const HgLp& lp = *steps[k].lp;
        std::vector<int> basic_reused = steps[k].basic;
        std::vector<int> basic_fresh = steps[k].basic;
        reused.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(),
                         lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(), basic_reused.data(), 0.1, 1e-10, 1,
                         &dev.options);
        const int deficiency = reused.invert();
        HFactor fresh;
        fresh.configure(lp.num_col_, lp.num_row_, lp.num_row_, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(),
                        lp.a_matrix_.value_.data(), basic_fresh.data(), 0.1, 1e-10, 1, &dev.options);
        const std::string what = "step " + std::to_string(k);
        EXPECT_EQ(deficiency, fresh.invert()) << what;
        EXPECT_EQ(basic_reused, basic_fresh) << what;
        EXPECT_EQ(reused.kernel_dim, fresh.kernel_dim) << what;
        EXPECT_EQ(reused.build_synthetic_tick, fresh.build_synthetic_tick) << what;
        EXPECT_EQ(reused.lower_index, fresh.lower_index) << what;
        EXPECT_EQ(reused.lower_value, fresh.lower_value) << what;
        EXPECT_EQ(reused.upper_index, fresh.upper_index) << what;
        EXPECT_EQ(reused.upper_value, fresh.upper_value) << what;
        EXPECT_EQ(reused.upper_pivot_row, fresh.upper_pivot_row) << what;
        kernels += reused.kernel_dim > 0;
        deficient += deficiency > 0;
        for (int i = 0; i < lp.num_row_; i += 7)
            checkSolves(reused, lp, basic_reused, unitVector(lp.num_row_, i), 0.0, what.c_str());
        checkSolves(reused, lp, basic_reused, randomRhs(lp.num_row_, 27 + k, lp.num_row_ / 2), 1.0, what.c_str());
    }
    // The sequence holds builds with and without a kernel, and a repair.
    EXPECT_GE(kernels, 3);
    EXPECT_EQ(deficient, 1);
}

TEST(FactorBuild, SingleEntryColumnsPivotBySingletons) {
    // Column 0: unit 1.0 in row 0 (unit pivot); column 1: 2.0 alone in row 1; column 2 shares row 2 with column 3.
    HgLp lp = denseColumnsLp(4, {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 1, 4}});
    Factored f(lp, {2, 1, 3, 0});
    ASSERT_EQ(f.rank_deficiency, 0);
    const HgRefactorInfo& info = f.factor.refactor_info;
    auto typeOf = [&](int var) {
        for (size_t p = 0; p < info.pivot_var.size(); p++)
            if (info.pivot_var[p] == var) return static_cast<int>(info.pivot_type[p]);
        return -1;
    };
    EXPECT_EQ(typeOf(0), 3);
    EXPECT_EQ(info.pivot_type[0], 3) << "the unit column pivots in the first pass";
    EXPECT_EQ(typeOf(1), 2) << "2.0 alone in its row: row singleton";
    EXPECT_EQ(typeOf(2), 3) << "2.0 in a row shared with another work column: column singleton";
    for (int i = 0; i < 4; i++) checkSolves(f.factor, f.lp, f.basic, unitVector(4, i), 1.0, "singletons");
}

TEST(FactorBuild, KernelDefersTinyPivotAndCancellations) {
    tarvos_test::TrvsLog log;
    // A 3x3 dense kernel where column 2 = 2 * column 1: cancellation leaves one position without pivot.
    HgLp lp = denseColumnsLp(3, {{1, 2, 3}, {2, 1, 1}, {4, 2, 2}});
    DevLogOptions dev;
    const HgLogOptions& log_options = dev.options;
    Factored f(lp, {0, 1, 2}, 0.1, &log_options);
    EXPECT_EQ(f.rank_deficiency, 1);
    EXPECT_NE(log.all().find("Factorization identifies rank deficiency of 1"), std::string::npos);
    expectFullRank(f.lp, f.basic);
    // Elimination leaves a kernel column singleton of 1e-12, below the pivot tolerance: deferred.
    HgLp tiny = denseColumnsLp(2, {{1, 1}, {1, 1 + 1e-12}});
    Factored g(tiny, {0, 1}, 0.1, &log_options);
    EXPECT_EQ(g.rank_deficiency, 1);
    EXPECT_NE(log.all().find("Defer singular pivot ="), std::string::npos);
    expectFullRank(g.lp, g.basic);
}

// Sparse kernels without singletons whose diagonal entries (about 1) dominate
// off-diagonal entries of 1e-3: elimination keeps every column's largest
// active entry on its diagonal, so the threshold test (0.1) accepts nothing
// else and each kernel pivot is a diagonal entry. Fill and the entries moved
// inside columns by the eliminations make the row search look up entries
// that are no longer where they were first stored.
TEST(FactorBuild, MarkowitzSearchKeepsToTheThreshold) {
    for (unsigned seed = 1; seed <= 8; seed++) {
        std::mt19937 gen(seed);
        const int m = 30 + 10 * static_cast<int>(seed);
        std::vector<std::vector<double>> cols(m, std::vector<double>(m, 0.0));
        for (int j = 0; j < m; j++) {
            cols[j][j] = (gen() % 2 ? 1.0 : -1.0) * (1.0 + (gen() % 100) / 100.0);
            // every row and column gets at least one off-diagonal entry
            cols[j][(j + 1) % m] = (gen() % 2 ? 1e-3 : -1e-3);
            for (int k = 0; k < 2; k++) {
                const int r = static_cast<int>(gen() % m);
                if (r != j) cols[j][r] = (gen() % 2 ? 1e-3 : -1e-3) * (1.0 + (gen() % 10) / 10.0);
            }
        }
        HgLp lp = denseColumnsLp(m, cols);
        std::vector<int> basic(m);
        for (int j = 0; j < m; j++) basic[j] = j;
        Factored f(lp, basic);
        ASSERT_EQ(f.rank_deficiency, 0) << "seed " << seed;
        ASSERT_EQ(f.factor.kernel_dim, m) << "seed " << seed;
        int kernel_pivots = 0;
        for (size_t k = 0; k < f.factor.refactor_info.pivot_type.size(); k++) {
            if (f.factor.refactor_info.pivot_type[k] != 4) continue;
            kernel_pivots++;
            EXPECT_EQ(f.factor.refactor_info.pivot_row[k], f.factor.refactor_info.pivot_var[k])
                << "seed " << seed << ": off-diagonal kernel pivot";
        }
        EXPECT_EQ(kernel_pivots, m) << "seed " << seed;
        for (double p : f.factor.upper_pivot_value) EXPECT_GT(std::fabs(p), 0.9) << "seed " << seed;
        checkSolves(f.factor, f.lp, f.basic, randomRhs(m, seed, m / 3), 1.0, "diagonally dominant kernel");
    }
}

TEST(FactorBuild, PartialBasisReportsUncoveredRows) {
    HgLp lp = denseColumnsLp(4, {{1, 2, 0, 0}, {0, 1, 3, 0}});
    std::vector<int> basic = {0, 1};
    HFactor factor;
    factor.configure(2, 4, 2, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(), lp.a_matrix_.value_.data(),
                     basic.data(), 0.1, 1e-10, 0, nullptr);
    EXPECT_EQ(factor.invert(), 0);
    EXPECT_EQ(factor.rank_deficiency, 2);
    EXPECT_EQ(factor.row_with_no_pivot.size(), 2u);
    EXPECT_EQ(factor.row_with_no_pivot.back(), 3);
}

// Basis changes: entering variable chosen at random, leaving row with a large pivot.
struct Change {
    int row;
    int var;
};


// Prepare aq and ep for one change; false when no stable leaving row exists.
bool prepareChange(const Factored& f, int var, int preferred, HVector& aq, HVector& ep, int& row) {
    factor_test::loadColumn(f.lp, var, aq);
    aq.pack_flag = true;
    f.factor.ftran(aq, 0.0);
    row = -1;
    double best = 0;
    double max_abs = 0;
    for (int k = 0; k < aq.count; k++) max_abs = std::max(max_abs, std::fabs(aq.array[aq.index[k]]));
    for (int k = 0; k < aq.count; k++) {
        const int r = aq.index[k];
        const double a = std::fabs(aq.array[r]);
        if (a < 0.1 * max_abs) continue;
        const double score = a + (r == preferred ? 1e9 : 0) + (r * 7919 % 13);
        if (score > best) {
            best = score;
            row = r;
        }
    }
    if (row < 0) return false;
    ep.clear();
    ep.array[row] = 1;
    ep.index[ep.count++] = row;
    ep.pack_flag = true;
    f.factor.btran(ep, 0.0);
    return true;
}

// Changes of the basis by random entering variables (at most `attempts`
// tries) until `wanted` are made; after_each(made) follows every change.
template <typename AfterEach>
int randomUpdates(Factored& f, std::mt19937& gen, int attempts, int wanted, AfterEach after_each) {
    const int m = f.lp.num_row_;
    HVector aq, ep;
    aq.allocate(m);
    ep.allocate(m);
    int made = 0;
    for (int attempt = 0; attempt < attempts && made < wanted; attempt++) {
        const int var = static_cast<int>(gen() % (f.lp.num_col_ + m));
        if (std::find(f.basic.begin(), f.basic.end(), var) != f.basic.end()) continue;
        int row;
        if (!prepareChange(f, var, -1, aq, ep, row)) continue;
        int hint = 0;
        f.factor.update(&aq, &ep, &row, &hint);
        f.basic[row] = var;
        made++;
        after_each(made);
    }
    return made;
}

TEST(FactorUpdate, SolvesMatchDenseAfterUpdates) {
    for (unsigned seed = 1; seed <= 4; seed++) {
        const int m = 40 + 10 * static_cast<int>(seed);
        HgLp lp = randomLp(m, 3 * m, 100 + seed);
        Factored f(lp, randomBasis(lp, seed, 0.5));
        std::mt19937 gen(seed);
        const int updates = randomUpdates(f, gen, 400, 60, [&](int made) {
            if (made % 15 != 0) return;
            checkSolves(f.factor, f.lp, f.basic, unitVector(m, static_cast<int>(gen() % m)), 0.0, "updated");
            checkSolves(f.factor, f.lp, f.basic, randomRhs(m, seed + made, m / 3), 1.0, "updated dense");
        });
        ASSERT_EQ(updates, 60);
        EXPECT_EQ(static_cast<int>(f.factor.upper_pivot_row.size()), m + updates);
        EXPECT_EQ(std::count(f.factor.upper_pivot_row.begin(), f.factor.upper_pivot_row.end(), -1), updates);
        EXPECT_FALSE(f.factor.refactor_info.use);
        EXPECT_TRUE(f.factor.refactor_info.pivot_row.empty());
    }
}

// BTRAN through many row etas (rows of every length, so the etas are taken
// four entries at a time and the rest one by one). Without a list (the plain
// solves) and with one, expected sparse (the hyper-sparse L solve starts from
// the list the etas leave, so a row missing there loses its value), the
// values agree, and the list holds each nonzero once and nothing else.
TEST(FactorSolve, BtranThroughRowEtasListsEveryNonzeroOnce) {
    const int m = 120;
    HgLp lp = randomLp(m, 3 * m, 47);
    Factored f(lp, randomBasis(lp, 9, 0.5));
    std::mt19937 gen(11);
    ASSERT_EQ(randomUpdates(f, gen, 400, 60, [](int) {}), 60);
    int long_etas = 0;
    for (std::size_t j = 0; j + 1 < f.factor.eta_start.size(); j++)
        long_etas += f.factor.eta_start[j + 1] - f.factor.eta_start[j] >= 5;
    ASSERT_GT(long_etas, 5);
    int sparse_results = 0;
    for (int trial = 0; trial < 40; trial++) {
        const std::vector<double> b = unitVector(m, (7 * trial) % m);
        HVector listed, unlisted;
        listed.allocate(m);
        unlisted.allocate(m);
        for (HVector* v : {&listed, &unlisted}) {
            v->clear();
            for (int i = 0; i < m; i++)
                if (b[i] != 0) {
                    v->array[i] = b[i];
                    v->index[v->count++] = i;
                }
        }
        unlisted.count = -1;
        f.factor.btran(listed, 0.0);
        f.factor.btran(unlisted, 1.0);
        std::vector<int> nonzero;
        for (int i = 0; i < m; i++) {
            ASSERT_NEAR(listed.array[i], unlisted.array[i], 1e-9 * (1 + std::fabs(unlisted.array[i])))
                << trial << " " << i;
            if (listed.array[i] != 0) nonzero.push_back(i);
        }
        ASSERT_GE(listed.count, 0);
        sparse_results += listed.count <= m / 10;
        std::vector<int> list(listed.index.begin(), listed.index.begin() + listed.count);
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, nonzero) << trial;
    }
    EXPECT_GT(sparse_results, 10);
}

// The plain BTRAN through L visits only the positions that can hold a
// value: the listed ones below the empty prefix of L (logicals pivoted first)
// and the positions from the highest listed one down to the prefix. It must
// make the very operations of the loop over every position: the values bit
// for bit and the list in the same order, for unit vectors (the edge
// weights) and for vectors with several entries, tiny ones among them.
TEST(FactorSolve, PlainBtranLowerEqualsTheLoopOverEveryPosition) {
    const int m = 400;
    HgLp lp = randomLp(m, 3 * m, 53);
    Factored f(lp, randomBasis(lp, 13, 0.3));
    const HFactor& F = f.factor;
    ASSERT_GE(F.lower_empty_prefix, 64);
    ASSERT_LT(F.lower_empty_prefix, m);
    ASSERT_FALSE(F.lower_index.empty());
    auto reference = [&](HVector& v) {
        int count = 0;
        for (int i = m - 1; i >= 0; i--) {
            const int r = F.lower_pivot_row[i];
            const double x = v.array[r];
            if (std::bit_cast<std::uint64_t>(x) == 0) continue;
            if (std::fabs(x) > 1e-14) {
                v.index[count++] = r;
                for (int k = F.lower_row_start[i]; k < F.lower_row_start[i + 1]; k++)
                    v.array[F.lower_row_index[k]] -= x * F.lower_row_value[k];
            } else {
                v.array[r] = 0;
            }
        }
        v.count = count;
    };
    std::mt19937 gen(29);
    int below_prefix = 0, above_prefix = 0;
    for (int trial = 0; trial < 3 * m; trial++) {
        HVector got, want;
        got.allocate(m);
        want.allocate(m);
        const int entries = trial < m ? 1 : 1 + static_cast<int>(gen() % 6);
        for (int e = 0; e < entries; e++) {
            const int r = trial < m ? trial : static_cast<int>(gen() % m);
            if (got.array[r] != 0) continue;
            const double x = e == 2 ? 1e-15 : 1.0 + (gen() % 100) / 7.0;
            for (HVector* v : {&got, &want}) {
                v->array[r] = x;
                v->index[v->count++] = r;
            }
            (F.lower_position_of_row[r] < F.lower_empty_prefix ? below_prefix : above_prefix)++;
        }
        F.btranLower(got, 1.0);
        reference(want);
        ASSERT_EQ(got.count, want.count) << trial;
        for (int k = 0; k < want.count; k++) ASSERT_EQ(got.index[k], want.index[k]) << trial;
        for (int i = 0; i < m; i++)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got.array[i]), std::bit_cast<std::uint64_t>(want.array[i]))
                << trial << " " << i;
    }
    EXPECT_GT(below_prefix, 50);
    EXPECT_GT(above_prefix, 50);
}

// The plain FTRAN through L takes the positions below the empty prefix of L
// from the vector's list (when it is short beside the prefix), alone and
// paired: the values bit for bit and the list in the same order as the loop
// over every position (a vector without a list takes that loop), for unit
// vectors, vectors of a few entries with tiny ones and -0.0 among them, and
// through the whole paired FTRAN after updates (the list order there decides
// the packed copy and the row etas' appends).
TEST(FactorSolve, PlainFtranLowerFromTheListEqualsTheLoopOverEveryPosition) {
    const int m = 400;
    HgLp lp = randomLp(m, 3 * m, 53);
    for (const int updates : {0, 30}) {
        SCOPED_TRACE(updates);
        Factored f(lp, randomBasis(lp, 13, 0.3));
        const HFactor& F = f.factor;
        ASSERT_GE(F.lower_empty_prefix, 64);
        ASSERT_LT(F.lower_empty_prefix, m);
        ASSERT_FALSE(F.lower_index.empty());
        std::mt19937 gen(37);
        ASSERT_EQ(randomUpdates(f, gen, 400, updates, [](int) {}), updates);
        int below_prefix = 0, above_prefix = 0;
        auto load = [&](HVector& listed, HVector& unlisted, int trial) {
            const int entries = trial < m ? 1 : 1 + static_cast<int>(gen() % 8);
            for (int e = 0; e < entries; e++) {
                const int r = trial < m ? trial : static_cast<int>(gen() % m);
                if (listed.array[r] != 0 || std::signbit(listed.array[r])) continue;
                const double x = e == 2 ? 1e-15 : e == 4 ? -0.0 : 1.0 + (gen() % 100) / 7.0;
                listed.array[r] = unlisted.array[r] = x;
                listed.index[listed.count++] = r;
                (F.lower_position_of_row[r] < F.lower_empty_prefix ? below_prefix : above_prefix)++;
            }
            unlisted.count = -1;
        };
        auto same = [&](const HVector& x, const HVector& y, int trial) {
            ASSERT_EQ(x.count, y.count) << trial;
            for (int k = 0; k < x.count; k++) ASSERT_EQ(x.index[k], y.index[k]) << trial;
            for (int i = 0; i < m; i++)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x.array[i]), std::bit_cast<std::uint64_t>(y.array[i]))
                    << trial << " " << i;
            ASSERT_EQ(x.pack_count, y.pack_count) << trial;
            for (int k = 0; k < x.pack_count; k++) {
                ASSERT_EQ(x.pack_index[k], y.pack_index[k]) << trial;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x.pack_value[k]), std::bit_cast<std::uint64_t>(y.pack_value[k]))
                    << trial;
            }
            ASSERT_EQ(x.synthetic_tick, y.synthetic_tick) << trial;
        };
        for (int trial = 0; trial < 2 * m; trial++) {
            HVector got, want;
            got.allocate(m);
            want.allocate(m);
            load(got, want, trial);
            F.ftranLower(got, 1.0);
            F.ftranLower(want, 1.0);
            same(got, want, trial);
            // Paired, each with a list short beside the prefix, against the pair without lists.
            HVector a, b, a0, b0;
            for (HVector* v : {&a, &b, &a0, &b0}) v->allocate(m);
            load(a, a0, trial + 2 * m);
            load(b, b0, trial + 2 * m);
            a.pack_flag = a0.pack_flag = true;
            F.ftranPair(a, 1.0, b, 1.0);
            F.ftranPair(a0, 1.0, b0, 1.0);
            same(a, a0, trial);
            same(b, b0, trial);
        }
        EXPECT_GT(below_prefix, 50);
        EXPECT_GT(above_prefix, 50);
    }
}

// The plain solves start at the first listed position in their order: a
// vector solved with its list (expected dense, so the plain loops run) ends
// bit for bit as the same vector solved without a list, whose loops visit
// every position, after updates too (the U positions beyond the rows), and
// its list holds every nonzero.
TEST(FactorSolve, PlainSolvesWithAListEqualThoseWithout) {
    const int m = 300;
    HgLp lp = randomLp(m, 3 * m, 61);
    for (int updates : {0, 30}) {
        Factored f(lp, randomBasis(lp, 17, 0.4));
        std::mt19937 gen(7);
        ASSERT_EQ(randomUpdates(f, gen, 400, updates, [](int) {}), updates);
        for (int trial = 0; trial < 2 * m; trial++) {
            HVector listed, dense;
            listed.allocate(m);
            dense.allocate(m);
            const int entries = trial < m ? 1 : 1 + static_cast<int>(gen() % 5);
            for (int e = 0; e < entries; e++) {
                const int r = trial < m ? trial : static_cast<int>(gen() % m);
                if (listed.array[r] != 0) continue;
                listed.array[r] = dense.array[r] = 1.0 + (gen() % 50) / 3.0;
                listed.index[listed.count++] = r;
            }
            dense.count = -1;
            if (trial % 2) {
                f.factor.btran(listed, 1.0);
                f.factor.btran(dense, 1.0);
            } else {
                f.factor.ftran(listed, 1.0);
                f.factor.ftran(dense, 1.0);
            }
            expectIndexValid(listed);
            for (int i = 0; i < m; i++)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(listed.array[i]), std::bit_cast<std::uint64_t>(dense.array[i]))
                    << updates << " " << trial << " " << i;
        }
    }
}

// Two vectors solved together end exactly as each solved alone: values, list,
// packed copy and ticks, whichever paths (plain or hyper-sparse) the two take.
TEST(FactorSolve, PairedFtranEqualsTwoFtrans) {
    const int m = 120;
    HgLp lp = randomLp(m, 3 * m, 31);
    Factored f(lp, randomBasis(lp, 5, 0.5));
    std::mt19937 gen(3);
    ASSERT_EQ(randomUpdates(f, gen, 300, 25, [](int) {}), 25);
    auto load = [&](HVector& v, int kind, unsigned seed) {
        v.clear();
        if (kind == 0) {
            v.array[seed % m] = 1.5;
            v.index[v.count++] = static_cast<int>(seed % m);
            return;
        }
        const std::vector<double> b = randomRhs(m, seed, kind == 1 ? 4 : m / 2);
        for (int i = 0; i < m; i++)
            if (b[i] != 0) {
                v.array[i] = b[i];
                v.index[v.count++] = i;
            }
        if (kind == 3) v.count = -1;
        if (kind == 4) {
            // Values the solves must drop: tiny ones and -0.0, listed beside normal ones.
            for (int k = 0; k < v.count; k += 3) v.array[v.index[k]] = k % 2 ? -1e-15 : 1e-20;
            for (int k = 1; k < v.count; k += 5) v.array[v.index[k]] = -0.0;
        }
    };
    auto same = [&](const HVector& x, const HVector& y, const char* what) {
        ASSERT_EQ(x.count, y.count) << what;
        for (int i = 0; i < m; i++) ASSERT_EQ(std::bit_cast<std::uint64_t>(x.array[i]),
                                              std::bit_cast<std::uint64_t>(y.array[i])) << what << " " << i;
        for (int k = 0; k < x.count; k++) ASSERT_EQ(x.index[k], y.index[k]) << what;
        ASSERT_EQ(x.synthetic_tick, y.synthetic_tick) << what;
        ASSERT_EQ(x.pack_flag, y.pack_flag) << what;
        ASSERT_EQ(x.pack_count, y.pack_count) << what;
        for (int k = 0; k < x.pack_count; k++) {
            ASSERT_EQ(x.pack_index[k], y.pack_index[k]) << what;
            ASSERT_EQ(x.pack_value[k], y.pack_value[k]) << what;
        }
    };
    auto sameUnordered = [&](const HVector& x, const HVector& y, const char* what) {
        ASSERT_EQ(x.count, y.count) << what;
        for (int i = 0; i < m; i++) ASSERT_EQ(std::bit_cast<std::uint64_t>(x.array[i]),
                                              std::bit_cast<std::uint64_t>(y.array[i])) << what << " " << i;
        if (x.count >= 0) {
            std::vector<int> xs(x.index.begin(), x.index.begin() + x.count);
            std::vector<int> ys(y.index.begin(), y.index.begin() + y.count);
            std::sort(xs.begin(), xs.end());
            std::sort(ys.begin(), ys.end());
            ASSERT_EQ(xs, ys) << what;
        }
        ASSERT_EQ(x.synthetic_tick, y.synthetic_tick) << what;
        ASSERT_EQ(x.pack_count, y.pack_count) << what;
    };
    // kinds: a unit vector, a few entries, half the rows, a dense vector
    // without a list, half the rows with tiny values and -0.0 among them
    const double densities[] = {0.0, 0.05, 1.0};
    int cases = 0;
    for (int kind_a = 0; kind_a < 5; kind_a++)
        for (int kind_b = 0; kind_b < 5; kind_b++)
            for (double density_a : densities)
                for (double density_b : densities) {
                    HVector a, b, a1, b1;
                    for (HVector* v : {&a, &b, &a1, &b1}) v->allocate(m);
                    const unsigned seed = static_cast<unsigned>(7 * cases + 1);
                    load(a, kind_a, seed);
                    load(b, kind_b, seed + 1);
                    load(a1, kind_a, seed);
                    load(b1, kind_b, seed + 1);
                    a.pack_flag = a1.pack_flag = true;
                    f.factor.ftranPair(a, density_a, b, density_b);
                    f.factor.ftran(a1, density_a);
                    f.factor.ftran(b1, density_b);
                    same(a, a1, "first");
                    same(b, b1, "second");
                    for (int8_t c : a.char_work) ASSERT_EQ(c, 0);
                    for (int8_t c : b.char_work) ASSERT_EQ(c, 0);
                    // Asked not to keep b in row order: the same values, count
                    // and positions, in any order; a exactly as before.
                    HVector a2, b2;
                    a2.allocate(m);
                    b2.allocate(m);
                    load(a2, kind_a, seed);
                    load(b2, kind_b, seed + 1);
                    a2.pack_flag = true;
                    f.factor.ftranPair(a2, density_a, b2, density_b, false);
                    same(a2, a1, "first, b unordered");
                    sameUnordered(b2, b1, "second, unordered");
                    cases++;
                }
    EXPECT_EQ(cases, 225);
}

// A listed value that a division by an infinite pivot made zero is no
// nonzero: the paired FTRAN that may leave b unordered lists b as ftran does.
TEST(FactorSolve, PairedFtranListsNoZeroFromAnInfinitePivot) {
    const int m = 60;
    HgLp lp = randomLp(m, 3 * m, 41);
    const std::vector<int> basic = randomBasis(lp, 2, 0.5);
    const std::vector<double> rhs = randomRhs(m, 9, m);
    // b listed on entry (so the solve re-indexes a dense result).
    auto load = [&](HVector& v) {
        v.allocate(m);
        for (int i = 0; i < m; i++)
            if (rhs[i] != 0) {
                v.array[i] = rhs[i];
                v.index[v.count++] = i;
            }
    };
    int infinite_row = -1;
    for (const bool infinite : {false, true}) {
        SCOPED_TRACE(infinite);
        Factored f(lp, basic);
        HFactor& factor = f.factor;
        // A row that ends nonzero: divided by an infinite pivot it becomes 0.
        // The pivot comes in through a saved representation, as the factor
        // learns of its pivots when it is built, updated or set.
        if (infinite) {
            HgInvertibleRepresentation rep = factor.getInvert();
            rep.upper_pivot_value[rep.upper_position_of_row[infinite_row]] = kHgInf;
            factor.setInvert(rep);
        }
        HVector a, b, b1;
        a.allocate(m);
        a.array[0] = 1;
        a.index[a.count++] = 0;
        load(b);
        load(b1);
        factor.ftranPair(a, 1.0, b, 1.0, false);
        factor.ftran(b1, 1.0);
        ASSERT_GT(b1.count, m / 10);
        ASSERT_EQ(b.count, b1.count);
        for (int k = 0; k < b.count; k++) ASSERT_NE(b.array[b.index[k]], 0.0) << k;
        if (!infinite) {
            infinite_row = b1.index[b1.count / 2];
        } else {
            ASSERT_EQ(b1.array[infinite_row], 0.0);
            // Listed as the re-index lists: increasing positions.
            for (int k = 0; k < b.count; k++) ASSERT_EQ(b.index[k], b1.index[k]) << k;
        }
    }
}

TEST(FactorUpdate, BatchEqualsSingleUpdates) {
    const int m = 60;
    HgLp lp = randomLp(m, 3 * m, 77);
    std::vector<int> basic0 = randomBasis(lp, 5, 0.5);
    Factored single(lp, basic0);
    Factored batch(lp, basic0);
    ASSERT_EQ(single.basic, batch.basic);
    // Choose 4 changes on the single factor, apply them one by one there.
    std::mt19937 gen(9);
    std::vector<HVector> aqs(4), eps(4);
    std::vector<int> rows;
    std::vector<int> vars;
    HVector aq, ep;
    aq.allocate(m);
    ep.allocate(m);
    while (rows.size() < 4) {
        const int var = static_cast<int>(gen() % lp.num_col_);
        if (std::find(single.basic.begin(), single.basic.end(), var) != single.basic.end()) continue;
        int row;
        if (!prepareChange(single, var, -1, aq, ep, row)) continue;
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        int hint = 0;
        single.factor.update(&aq, &ep, &row, &hint);
        single.basic[row] = var;
        rows.push_back(row);
        vars.push_back(var);
    }
    // The batch factor gets the same changes with columns and rows of the batch basis.
    for (int t = 0; t < 4; t++) {
        aqs[t].allocate(m);
        eps[t].allocate(m);
        factor_test::loadColumn(lp, vars[t], aqs[t]);
        aqs[t].pack_flag = true;
        batch.factor.ftran(aqs[t], 0.0);
        eps[t].array[rows[t]] = 1;
        eps[t].index[eps[t].count++] = rows[t];
        eps[t].pack_flag = true;
        batch.factor.btran(eps[t], 0.0);
    }
    for (int t = 0; t + 1 < 4; t++) {
        aqs[t].next = &aqs[t + 1];
        eps[t].next = &eps[t + 1];
    }
    int hint = 0;
    batch.factor.update(&aqs[0], &eps[0], rows.data(), &hint);
    for (int t = 0; t < 4; t++) batch.basic[rows[t]] = vars[t];
    ASSERT_EQ(single.basic, batch.basic);
    for (int i = 0; i < m; i += 7) {
        checkSolves(batch.factor, batch.lp, batch.basic, unitVector(m, i), 0.0, "batch");
        HVector a, b;
        a.allocate(m);
        b.allocate(m);
        a.array[i] = b.array[i] = 1;
        a.index[a.count++] = i;
        b.index[b.count++] = i;
        single.factor.ftran(a, 0.0);
        batch.factor.ftran(b, 0.0);
        for (int r = 0; r < m; r++) EXPECT_NEAR(a.array[r], b.array[r], 1e-9 * std::max(1.0, std::fabs(a.array[r])));
    }
    // Both forms leave the saved representation as the updates define it:
    // one retired and one new U position and one row eta per change, each
    // row with one active position, and the eta pivot values as the build
    // left them (empty: the updates write only rows, starts and entries).
    for (Factored* f : {&single, &batch}) {
        const HgInvertibleRepresentation rep = f->factor.getInvert();
        ASSERT_EQ(rep.upper_pivot_row.size(), static_cast<size_t>(m + 4));
        EXPECT_EQ(std::count(rep.upper_pivot_row.begin(), rep.upper_pivot_row.end(), -1), 4);
        for (int r = 0; r < m; r++) {
            EXPECT_EQ(std::count(rep.upper_pivot_row.begin(), rep.upper_pivot_row.end(), r), 1) << r;
            EXPECT_EQ(rep.upper_pivot_row[rep.upper_position_of_row[r]], r);
        }
        EXPECT_EQ(rep.eta_pivot_row, rows);
        ASSERT_EQ(rep.eta_start.size(), 5u);
        EXPECT_EQ(rep.eta_start[0], 0);
        EXPECT_TRUE(rep.eta_pivot_value.empty()) << rep.eta_pivot_value.size();
    }
}

TEST(FactorUpdate, ReinvertReproducesTheFactor) {
    const int m = 80;
    HgLp lp = randomLp(m, 3 * m, 11);
    Factored repaired(lp, randomBasis(lp, 3, 0.7));
    Factored f(lp, repaired.basic);
    ASSERT_EQ(f.rank_deficiency, 0);
    const HgInvertibleRepresentation built = f.factor.getInvert();
    const std::vector<int> basic_built = f.basic;
    const double tick = f.factor.build_synthetic_tick;
    HgRefactorInfo saved = f.factor.refactor_info;
    // Scramble the basis order, then replay.
    std::reverse(f.basic.begin(), f.basic.end());
    saved.use = true;
    f.factor.refactor_info = saved;
    EXPECT_EQ(f.factor.invert(), 0);
    EXPECT_EQ(f.basic, basic_built);
    EXPECT_DOUBLE_EQ(f.factor.build_synthetic_tick, tick);
    const HgInvertibleRepresentation replayed = f.factor.getInvert();
    EXPECT_EQ(replayed.upper_pivot_row, built.upper_pivot_row);
    EXPECT_EQ(replayed.lower_start, built.lower_start);
    for (size_t k = 0; k < built.upper_pivot_value.size(); k++)
        EXPECT_NEAR(replayed.upper_pivot_value[k], built.upper_pivot_value[k], 1e-12);
    for (int i = 0; i < m; i += 9) checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, "replayed");

    // A replay whose pivot became tiny falls back to a full build.
    HgLp changed = lp;
    const int var = f.factor.refactor_info.pivot_var.back();
    const int row = f.factor.refactor_info.pivot_row.back();
    saved = f.factor.refactor_info;
    if (var < lp.num_col_) {
        for (int el = changed.a_matrix_.start_[var]; el < changed.a_matrix_.start_[var + 1]; el++)
            changed.a_matrix_.value_[el] *= 1e-12;
        Factored g(changed, f.basic);
        Factored h(changed, f.basic);
        h.factor.refactor_info = saved;
        h.factor.refactor_info.use = true;
        h.basic = f.basic;
        EXPECT_EQ(h.factor.invert(), g.rank_deficiency);
        (void)row;
    }
}

TEST(FactorUpdate, SetInvertRestoresSavedFactor) {
    const int m = 50;
    HgLp lp = randomLp(m, 2 * m, 21);
    Factored f(lp, randomBasis(lp, 2, 0.6));
    const std::vector<int> basic_saved = f.basic;
    HgInvertibleRepresentation saved = f.factor.getInvert();
    HVector aq, ep;
    aq.allocate(m);
    ep.allocate(m);
    std::mt19937 gen(1);
    for (int n = 0; n < 10;) {
        const int var = static_cast<int>(gen() % lp.num_col_);
        if (std::find(f.basic.begin(), f.basic.end(), var) != f.basic.end()) continue;
        int row, hint = 0;
        if (!prepareChange(f, var, -1, aq, ep, row)) continue;
        f.factor.update(&aq, &ep, &row, &hint);
        f.basic[row] = var;
        n++;
    }
    HgInvertibleRepresentation moved = std::move(saved);
    moved = std::move(moved);
    f.factor.setInvert(moved);
    f.basic = basic_saved;
    for (int i = 0; i < m; i += 5) checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, "restored");
}

TEST(FactorSolve, PathChoiceAndTicks) {
    const int m = 200;
    HgLp lp = randomLp(m, 2 * m, 5);
    Factored f(lp, randomBasis(lp, 8, 0.5));
    HVector x;
    x.allocate(m);
    // Empty rhs by the hyper-sparse path stays empty, no tick.
    f.factor.ftran(x, 0.0);
    EXPECT_EQ(x.count, 0);
    EXPECT_EQ(x.synthetic_tick, 0);
    // Right after a build the plain U loop adds nothing.
    x.array[3] = 1;
    x.count = -1;
    f.factor.ftran(x, 1.0);
    EXPECT_EQ(x.synthetic_tick, 0);
    EXPECT_GE(x.count, 0);
    // A value of exactly 1e-14 at a pivot row is dropped.
    x.clear();
    x.array[5] = 1e-14;
    x.index[x.count++] = 5;
    f.factor.ftran(x, 1.0);
    EXPECT_EQ(x.array[5], 0.0);
    // The plain loops skip a positive zero untouched, but a negative zero is a
    // value like any other: it comes back as +0.0 and unlisted, both ways.
    for (const bool forward : {true, false}) {
        x.clear();
        x.array[5] = -0.0;
        x.index[x.count++] = 5;
        if (forward)
            f.factor.ftran(x, 1.0);
        else
            f.factor.btran(x, 1.0);
        EXPECT_EQ(x.count, 0) << forward;
        EXPECT_FALSE(std::signbit(x.array[5])) << forward;
    }
    // A sparse column whose result lists more than 10% of the rows is re-indexed in increasing order.
    bool dense_result = false;
    for (int j = 0; j < lp.num_col_ && !dense_result; j++) {
        factor_test::loadColumn(lp, j, x);
        f.factor.ftran(x, 0.0);
        if (x.count <= 0.1 * m) continue;
        EXPECT_TRUE(std::is_sorted(x.index.begin(), x.index.begin() + x.count));
        dense_result = true;
    }
    EXPECT_TRUE(dense_result);
    // The pack happens once and only when asked.
    x.clear();
    x.array[7] = 2;
    x.index[x.count++] = 7;
    x.pack_flag = true;
    f.factor.ftran(x, 0.0);
    EXPECT_FALSE(x.pack_flag);
    EXPECT_GE(x.pack_count, 1);
}

TEST(FactorSolve, ClocksStartedAreStopped) {
    const int m = 100;
    HgLp lp = randomLp(m, 2 * m, 31);
    Factored f(lp, randomBasis(lp, 4, 0.5));
    HgTimer timer;
    TimerClocks clocks;
    clocks.timer_pointer_ = &timer;
    for (int c = 0; c < FactorNumClock; c++)
        clocks.clock_.push_back(timer.defineClock(("factor " + std::to_string(c)).c_str()));
    f.factor.invert(&clocks);
    HVector x;
    x.allocate(m);
    x.array[1] = 1;
    x.index[x.count++] = 1;
    f.factor.ftran(x, 0.0, &clocks);
    f.factor.btran(x, 1.0, &clocks);
    for (int c = 0; c < FactorNumClock; c++) EXPECT_FALSE(timer.isRunning(clocks.clock_[c])) << c;
    for (int c : {FactorInvert, FactorInvertSimple, FactorInvertKernel, FactorInvertFinish, FactorFtran, FactorBtran,
                  FactorFtranLowerHyper, FactorBtranUpperSps})
        EXPECT_EQ(timer.clock_num_call[clocks.clock_[c]], 1) << c;
}

TEST(FactorNetlib, GlpsolOptimalBasesMatchDenseSolves) {
    const char* models[] = {"afiro", "sc50a", "sc50b", "adlittle", "blend", "share2b", "sc105", "scagr7",
                            "stocfor1", "recipe", "kb2", "lotfi", "israel", "brandy", "bandm", "e226"};
    int checked = 0;
    for (const char* name : models) {
        const std::string path = tarvos_test::dataDir() + "/lp/netlib/" + name + ".mps";
        HgLp lp;
        ASSERT_TRUE(factor_test::readModel(path, lp)) << name;
        std::vector<int> basic = factor_test::glpsolBasis(path, lp, name);
        if (basic.empty()) continue;
        const int m = lp.num_row_;
        for (int variant = 0; variant < 2; variant++) {
            std::vector<int> b = variant == 0 ? basic : randomBasis(lp, 17, 0.6);
            Factored f(lp, b);
            if (variant == 0) {
                EXPECT_EQ(f.rank_deficiency, 0) << name;
            }
            expectFullRank(f.lp, f.basic);
            for (int i = 0; i < m; i += std::max(1, m / 6)) {
                checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, name);
                checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 1.0, name);
            }
            checkSolves(f.factor, f.lp, f.basic, randomRhs(m, 3, m), 0.0, name);
            if (variant == 1) continue;
            // Basis changes up to an update limit of 50, then solves of the current basis.
            HVector aq, ep;
            aq.allocate(m);
            ep.allocate(m);
            std::mt19937 gen(7);
            int updates = 0;
            for (int attempt = 0; attempt < 1000 && updates < 50; attempt++) {
                const int var = static_cast<int>(gen() % (lp.num_col_ + m));
                if (std::find(f.basic.begin(), f.basic.end(), var) != f.basic.end()) continue;
                int row, hint = 0;
                if (!prepareChange(f, var, -1, aq, ep, row)) continue;
                f.factor.update(&aq, &ep, &row, &hint);
                f.basic[row] = var;
                updates++;
            }
            for (int i = 0; i < m; i += std::max(1, m / 4))
                checkSolves(f.factor, f.lp, f.basic, unitVector(m, i), 0.0, name);
        }
        checked++;
    }
    if (checked == 0) GTEST_SKIP() << "glpsol not available";
    EXPECT_GE(checked, 10);
}

TEST(WorkVector, ClearSaxpyDropTinyCopy) {
    HVector v;
    v.allocate(10);
    for (int i : {1, 4, 7}) {
        v.array[i] = i;
        v.index[v.count++] = i;
    }
    HVector p;
    p.allocate(10);
    p.array[4] = 4;
    p.array[2] = 1;
    p.index[p.count++] = 4;
    p.index[p.count++] = 2;
    v.saxpy(-1.0, p);
    EXPECT_EQ(v.count, 4);
    EXPECT_EQ(v.array[4], 1e-50);
    EXPECT_EQ(v.array[2], -1.0);
    v.dropTiny();
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.array[4], 0.0);
    HVector c;
    c.allocate(10);
    v.synthetic_tick = 5;
    c.copyFrom(v);
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.synthetic_tick, 5);
    EXPECT_EQ(c.array[7], 7.0);
    // A rebuilt list holds the nonzero positions in increasing order: a NaN,
    // an infinity, the least subnormal and a kept tiny value count, a negative zero does not.
    v.count = -1;
    v.array.assign(10, 0.0);
    v.array[0] = std::nan("");
    v.array[1] = -std::numeric_limits<double>::infinity();
    v.array[2] = std::numeric_limits<double>::denorm_min();
    v.array[3] = -0.0;
    v.array[5] = 1e-50;
    v.array[6] = -2.0;
    v.array[9] = 3.0;
    v.reIndex();
    ASSERT_EQ(v.count, 6);
    EXPECT_EQ(std::vector<int>(v.index.begin(), v.index.begin() + 6), (std::vector<int>{0, 1, 2, 5, 6, 9}));
    v.count = -1;
    v.clear();
    EXPECT_EQ(v.count, 0);
    for (double x : v.array) EXPECT_EQ(x, 0.0);
}

TEST(WorkVector, HSetAddRemove) {
    HSet set;
    EXPECT_FALSE(set.add(-1));
    EXPECT_TRUE(set.add(3));
    EXPECT_FALSE(set.add(3));
    EXPECT_TRUE(set.add(10));
    EXPECT_TRUE(set.add(5));
    EXPECT_TRUE(set.remove(3));
    EXPECT_EQ(set.entry()[0], 5);
    EXPECT_TRUE(set.in(10));
    EXPECT_FALSE(set.in(3));
    EXPECT_FALSE(set.remove(3));
    EXPECT_EQ(set.count(), 2);
    EXPECT_TRUE(set.debugCheck());
}

}  // namespace
