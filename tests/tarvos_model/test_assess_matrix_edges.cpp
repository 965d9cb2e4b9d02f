// The matrix and dimension checks at their edges: which entries are dropped,
// which are refused, the exact lines and statuses, and the packed matrix left
// behind; the whole-LP check's closing developer line and shortened vectors.
#include <cmath>
#include <string>
#include <vector>

#include "tarvos/base/hg_matrix_assess.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

struct Packed {
    std::vector<int> start, index;
    std::vector<double> value;
};

struct MatrixCase {
    const char* name;
    int vec_dim;
    Packed in;
    HgStatus status;
    std::vector<std::string> lines;  // exact texts, in order
    Packed out;                      // start, and the kept prefix of index and value
};

std::vector<std::string> texts(TrvsLog& log) {
    std::vector<std::string> out;
    for (const auto& l : log.take()) out.push_back(l.text);
    return out;
}

}  // namespace

TEST(TarvosAssessEdges, PackedMatrixEntriesAreKeptDroppedOrRefused) {
    const std::vector<MatrixCase> cases = {
        {"a zero and a tiny value in one column are both dropped, with one line",
         4,
         {{0, 3}, {0, 1, 2}, {0.0, 5e-10, 3}},
         HgStatus::kWarning,
         {"M matrix packed vector contains 2 |values| in [0, 5e-10] less than or equal to 1e-09: ignored"},
         {{0, 1}, {2}, {3}}},
        {"dropped exact zeros only: no line, no warning",
         4,
         {{0, 2, 3}, {0, 1, 3}, {0.0, 2, 0.0}},
         HgStatus::kOk,
         {},
         {{0, 1, 1}, {1}, {2}}},
        {"a dropped entry does not make a later one of the same index a duplicate",
         4,
         {{0, 2}, {3, 3}, {1e-12, 2}},
         HgStatus::kWarning,
         {"M matrix packed vector contains 1 |values| in [1e-12, 1e-12] less than or equal to 1e-09: ignored"},
         {{0, 1}, {3}, {2}}},
        {"a kept index repeated is refused",
         4,
         {{0, 2}, {3, 3}, {1, 2}},
         HgStatus::kError,
         {"M matrix packed vector 0, entry 1, is duplicate index 3"},
         {}},
        {"a value of exactly the large threshold is refused but kept",
         4,
         {{0, 2}, {0, 1}, {1e15, -1}},
         HgStatus::kError,
         {"M matrix packed vector contains 1 |values| in [1e+15, 1e+15] greater than 1e+15"},
         {{0, 2}, {0, 1}, {1e15, -1}}},
        {"an index at the vector dimension",
         2,
         {{0, 1, 2}, {0, 2}, {1, 1}},
         HgStatus::kError,
         {"M matrix packed vector 1, entry 1, is illegal index            2 >= 2 = vector dimension"},
         {}},
        {"a negative index",
         2,
         {{0, 1}, {-1}, {1}},
         HgStatus::kError,
         {"M matrix packed vector 0, entry 0, is illegal index -1"},
         {}},
        {"starts that do not begin at 0",
         2,
         {{1, 1}, {0}, {1}},
         HgStatus::kError,
         {"M matrix start vector begins with 1 rather than 0"},
         {}},
        {"a start that goes back",
         2,
         {{0, 2, 1, 3}, {0, 1, 0}, {1, 1, 1}},
         HgStatus::kError,
         {"M matrix packed vector 2 has illegal start of 1 < 2 = previous start"},
         {}},
        {"too few indices for the starts",
         2,
         {{0, 3}, {0, 1}, {1, 1, 1}},
         HgStatus::kError,
         {"Matrix dimension validation fails on index size = 2 < 3 = number of nonzeros"},
         {}},
    };
    TrvsLog log;
    HgOptions options;
    const HgLogOptions& log_options = options.log_options;
    for (const MatrixCase& c : cases) {
        Packed m = c.in;
        const int num_vec = static_cast<int>(m.start.size()) - 1;
        log.take();
        EXPECT_EQ(assessMatrix(log_options, "M", c.vec_dim, num_vec, m.start, m.index, m.value, 1e-9, 1e15), c.status)
            << c.name;
        EXPECT_EQ(texts(log), c.lines) << c.name;
        if (c.status == HgStatus::kError && c.out.start.empty()) continue;
        EXPECT_EQ(m.start, c.out.start) << c.name;
        // index and value keep their length; the kept entries come first
        ASSERT_EQ(m.index.size(), c.in.index.size()) << c.name;
        const std::size_t kept = c.out.index.size();
        EXPECT_EQ(std::vector<int>(m.index.begin(), m.index.begin() + kept), c.out.index) << c.name;
        EXPECT_EQ(std::vector<double>(m.value.begin(), m.value.begin() + kept), c.out.value) << c.name;
    }
}

TEST(TarvosAssessEdges, LpDimensionsAndTheClosingLines) {
    TrvsLog log;
    HgOptions options;
    // Both counts negative: one line each, nothing further and no closing line.
    HgLp negative;
    negative.num_col_ = -1;
    negative.num_row_ = -2;
    log.take();
    EXPECT_FALSE(assessLpDimensions("caller", negative, options.log_options));
    EXPECT_EQ(texts(log), (std::vector<std::string>{"LP dimension validation (caller) fails on num_col = -1 >= 0",
                                                   "LP dimension validation (caller) fails on num_row = -2 >= 0"}));
    // Two faults: both lines in order, then the closing line.
    HgLp short_rows;
    short_rows.num_col_ = 0;
    short_rows.num_row_ = 2;
    short_rows.a_matrix_.num_row_ = 2;
    short_rows.row_lower_ = {0};
    short_rows.row_upper_ = {1};
    log.take();
    EXPECT_FALSE(assessLpDimensions("caller", short_rows, options.log_options));
    EXPECT_EQ(texts(log),
              (std::vector<std::string>{"LP dimension validation (caller) fails on row_lower.size() = 1 < 2 = num_row",
                                        "LP dimension validation (caller) fails on row_upper.size() = 1 < 2 = num_row",
                                        "LP dimension validation (caller) fails"}));

    // A whole LP with one tiny entry: a warning, the developer line naming
    // it, and the index and value vectors cut to the entries kept.
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 1;
    lp.col_cost_ = {1, 1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {1, 1};
    lp.row_lower_ = {0};
    lp.row_upper_ = {1};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 1;
    lp.a_matrix_.start_ = {0, 1, 2};
    lp.a_matrix_.index_ = {0, 0};
    lp.a_matrix_.value_ = {1e-10, 3};
    options.log_dev_level = 1;
    log.take();
    EXPECT_EQ(assessLp(lp, options), HgStatus::kWarning);
    const std::vector<std::string> lines = texts(log);
    bool closing = false;
    for (const auto& t : lines) closing |= t == "assessLp returns HgStatus = Warning";
    EXPECT_TRUE(closing);
    EXPECT_EQ(lp.a_matrix_.start_, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(lp.a_matrix_.index_, (std::vector<int>{0}));
    EXPECT_EQ(lp.a_matrix_.value_, (std::vector<double>{3}));
    // A bound of exactly +1e20 as an upper bound becomes +inf; as a lower bound it is refused.
    HgLp bounds = lp;
    bounds.a_matrix_.value_ = {2};
    bounds.col_upper_[0] = 1e20;
    EXPECT_EQ(assessLp(bounds, options), HgStatus::kOk);
    EXPECT_EQ(bounds.col_upper_[0], kHgInf);
    // The scaled-bounds check: exactly at the limit is within it.
    EXPECT_TRUE(scaledBoundsWithinLimit({-kHgInf}, {5e19}, 1, 1e20));
    EXPECT_FALSE(scaledBoundsWithinLimit({-5e19 - 1e5}, {0}, 1, 1e20));
}
