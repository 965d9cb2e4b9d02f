// LP listings, value distributions, matrix sparsity, the presolve summary, the
// LiDSE test and the simplex analysis histograms.
#include "tarvos/model/hg_lp_reports.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {
// Builds a column-wise LP in which each inner list holds the row indices of one column and every
// nonzero has the same value. Columns get cost 1 and bounds [0, 1], rows get [0, inf). Row indices
// are not checked, so the caller must keep them below num_row.
HgLp columnsLp(const std::vector<std::vector<int>>& rows_of_columns, double value, int num_row) {
    HgLp lp;
    lp.num_col_ = static_cast<int>(rows_of_columns.size());
    lp.num_row_ = num_row;
    lp.col_cost_.assign(lp.num_col_, 1);
    lp.col_lower_.assign(lp.num_col_, 0);
    lp.col_upper_.assign(lp.num_col_, 1);
    lp.row_lower_.assign(num_row, 0);
    lp.row_upper_.assign(num_row, kHgInf);
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_.assign(1, 0);
    for (const auto& rows : rows_of_columns) {
        for (int r : rows) {
            lp.a_matrix_.index_.push_back(r);
            lp.a_matrix_.value_.push_back(value);
        }
        // Closing each column with the running count gives one more start than there are columns.
        // The lists {0} and {0, 1} give starts 0, 1, 3 and indices 0, 0, 1.
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    return lp;
}
}  // namespace

TEST(TarvosReports, LpListingAndBoundTypes) {
    TrvsLog log;
    HgOptions options;
    HgLp empty;
    logLpReport(options.log_options, empty);
    std::string all = log.all();
    EXPECT_NE(all.find("LP has 0 columns, 0 rows"), std::string::npos);
    EXPECT_NE(all.find(" and 0 nonzeros"), std::string::npos);
    // An LP without columns must not print the column listing, not even its heading.
    EXPECT_EQ(all.find("Column"), std::string::npos);
    HgLp lp = columnsLp({{0}, {0, 1}}, 2, 2);
    // Both columns are integer, but the first keeps bounds [0, 1] and is listed as binary. Raising
    // this upper bound to 2 makes the second a general integer, so both type texts appear.
    lp.col_upper_[1] = 2;
    lp.integrality_ = {HgVarType::kInteger, HgVarType::kInteger};
    logLpReport(options.log_options, lp);
    all = log.all();
    EXPECT_NE(all.find(", 3 nonzeros and 2 integer columns"), std::string::npos);
    EXPECT_NE(all.find("  Binary"), std::string::npos);
    EXPECT_NE(all.find("  Integer"), std::string::npos);
    EXPECT_NE(all.find("             Start            3"), std::string::npos);
    EXPECT_EQ(boundTypeText(2, 2), "FX");
    // A lower bound above the upper one is still reported as fixed, the same as equal bounds.
    EXPECT_EQ(boundTypeText(3, 2), "FX");
    EXPECT_EQ(boundTypeText(-kHgInf, 5), "UB");
    EXPECT_EQ(boundTypeText(-kHgInf, kHgInf), "FR");
    logPresolveReductions(options.log_options, lp, true);
    // The LP has 2 rows, 2 columns and 3 nonzeros. Reduced to empty, each count is shown as 0 with
    // the whole original count as the amount removed.
    EXPECT_NE(log.all().find("rows 0(-2); columns 0(-2); elements 0(-3) - Reduced to empty"), std::string::npos);
}

TEST(TarvosReports, ValueDistributionsAndSparsity) {
    TrvsLog log;
    HgOptions options;
    options.log_dev_level = 1;
    // With no values, nothing at all may be logged.
    reportValueDistribution(&options.log_options, "V", 0, {}, true, "m");
    EXPECT_TRUE(log.take().empty());
    // The intervals are powers of ten with the lower end included, so 100 counts in 10^2 to 10^3.
    // The last interval is open-ended and takes 1e25, which lies above 10^20.
    reportValueDistribution(&options.log_options, "V", 6, {1, 10, 100, 1000, 1e25, 0.05}, false, "m");
    std::string all = log.all();
    EXPECT_NE(all.find("V of dimension 6 with 6 nonzeros (100%) in [       0.05,       1e+25]"), std::string::npos);
    EXPECT_NE(all.find("           1 values satisfy 10^( 20) <= v < Inf"), std::string::npos);
    EXPECT_NE(all.find("           1 values satisfy 10^(  2) <= v < 10^(  3)"), std::string::npos);
    EXPECT_NE(all.find("           1 values satisfy 10^( -1) <= v < 10^(  0)"), std::string::npos);
    EXPECT_NE(all.find("           1 values satisfy 10^( -2) <= v < 10^( -1)"), std::string::npos);
    std::vector<double> twelve;
    // The values 2 to 13 are twelve different ones, enough to pass the limit of 10 that the report
    // tracks separately.
    for (int i = 0; i < 12; ++i) twelve.push_back(i + 2);
    reportValueDistribution(&options.log_options, "W", 12, twelve, true, "m");
    all = log.all();
    EXPECT_NE(all.find(" More than 10 different values"), std::string::npos);
    // Each piece of the machine-readable line is one log call.
    EXPECT_NE(all.find("grep_value_distrib,m,10\n,\n!\n,1\n,-1\n,2\n"), std::string::npos) << all;

    std::vector<std::vector<int>> cols(2);
    // The two column lengths fall in different count ranges: 300 lies in 256 to 511, and 600 goes
    // in the last, unbounded range. Each is one column of two, hence 50%.
    for (int r = 0; r < 300; ++r) cols[0].push_back(r);
    for (int r = 0; r < 600; ++r) cols[1].push_back(r);
    HgLp big = columnsLp(cols, 1, 600);
    reportMatrixSparsity(options.log_options, 2, 600, big.a_matrix_.start_, big.a_matrix_.index_);
    all = log.all();
    EXPECT_NE(all.find("           1 (50%) columns of count in [256, 511]"), std::string::npos);
    EXPECT_NE(all.find("           1 (50%) columns of count in [512, inf]"), std::string::npos);
    EXPECT_NE(all.find("Max count is 600 / 600"), std::string::npos);
}

TEST(TarvosReports, LiDseAndHistograms) {
    TrvsLog log;
    HgOptions options;
    options.log_dev_level = 1;
    std::vector<std::vector<int>> six(2, std::vector<int>{0, 1, 2, 3, 4, 5});
    std::string all;
    EXPECT_TRUE(checkLiDseCandidate(options.log_options, columnsLp(six, -1, 6)));
    std::vector<std::vector<int>> long_col(1);
    // A column of 25 entries is just one above the limit of 24. The LP must be refused without a
    // line, so the log is emptied first.
    for (int r = 0; r < 25; ++r) long_col[0].push_back(r);
    log.take();
    EXPECT_FALSE(checkLiDseCandidate(options.log_options, columnsLp(long_col, 1, 25)));
    EXPECT_TRUE(log.take().empty());
    // Without columns the maximum count stays at -1. This refusal is logged, and the expected text
    // stops before the average, as there are no columns to average over.
    EXPECT_FALSE(checkLiDseCandidate(options.log_options, HgLp()));
    all = log.all();
    EXPECT_NE(all.find("max column count = -1 (limit 24); average column count = "), std::string::npos);
    EXPECT_NE(all.find("LP is is not a candidate for LiDSE"), std::string::npos);

    HgValueDistribution d;
    EXPECT_TRUE(setUpValueDistribution("t", "", 1e-8, 1, 10, d));
    // Steps of 10 from 1e-8 up to 1 give nine limits, both ends included. Equal ends, as in the
    // case with 2 and 2, give a single limit.
    EXPECT_EQ(d.num_limits_, 9);
    EXPECT_TRUE(setUpValueDistribution("t", "", 1e-8, 1e16, 10, d));
    EXPECT_EQ(d.num_limits_, 24);
    EXPECT_TRUE(setUpValueDistribution("t", "", 2, 2, 10, d));
    EXPECT_EQ(d.num_limits_, 1);
    // A lower limit of 0 is refused, since multiplying by 10 would never move off it.
    EXPECT_FALSE(setUpValueDistribution("t", "", 0, 1, 10, d));
    HgValueDistribution h;
    setUpValueDistribution("Pivots", "pivot ", 1e-8, 1, 10, h);
    // The counts are filled in by hand and must agree with each other: 2 + 1 in the intervals and
    // 1 exact one make the total of 4.
    h.num_values_ = 4;
    h.num_ones_ = 1;
    h.counts_[3] = 2;
    // Slot i counts values from limit i - 1 up to limit i, so slot 8 is [0.1, 1). Its one value
    // out of 4 is the 25% expected below.
    h.counts_[8] = 1;
    log.take();
    EXPECT_TRUE(logValueDistribution(options.log_options, h, 0));
    all = log.all();
    EXPECT_NE(all.find("           1 pivot values (25%) in [       0.1,          1)"), std::string::npos);
    // Exact ones have their own line, and it must come after the interval that ends at 1.
    EXPECT_LT(all.find("in [       0.1,          1)"), all.find("are                      1"));
    EXPECT_NE(all.find("           4 pivot values"), std::string::npos);
    EXPECT_EQ(all.find("ERROR"), std::string::npos);
}
