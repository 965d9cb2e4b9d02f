// Model changes: random sequences of adds, changes and deletions by interval,
// set and mask, mirrored on a dense copy; the index-set refusals; the basis
// kept in step with the model.
#include <algorithm>
#include <limits>
#include <random>

#include "tarvos/api/tarvos.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The model as plain vectors: a[row][col].
struct Dense {
    std::vector<double> cost, col_lower, col_upper, row_lower, row_upper;
    std::vector<std::vector<double>> a;
    // Both counts are read from a single vector, so each edit must keep the vectors of one
    // dimension at equal length and each row of a as long as cost.
    int numCol() const { return static_cast<int>(cost.size()); }
    int numRow() const { return static_cast<int>(row_lower.size()); }
    void eraseCol(int j) {
        cost.erase(cost.begin() + j);
        col_lower.erase(col_lower.begin() + j);
        col_upper.erase(col_upper.begin() + j);
        for (auto& row : a) row.erase(row.begin() + j);
    }
    void eraseRow(int i) {
        row_lower.erase(row_lower.begin() + i);
        row_upper.erase(row_upper.begin() + i);
        a.erase(a.begin() + i);
    }
};

// The sizes are asserted first, since the later checks mean little once they differ. A failed
// ASSERT leaves just this helper, so the caller has to test for it. The doubles are compared
// exactly, which works because the test data are small whole numbers, zeros and infinities.
void expectMirror(const Tarvos& t, const Dense& d, int step) {
    const HgLp& lp = t.getLp();
    ASSERT_EQ(lp.num_col_, d.numCol()) << step;
    ASSERT_EQ(lp.num_row_, d.numRow()) << step;
    EXPECT_EQ(lp.col_cost_, d.cost) << step;
    EXPECT_EQ(lp.col_lower_, d.col_lower) << step;
    EXPECT_EQ(lp.col_upper_, d.col_upper) << step;
    EXPECT_EQ(lp.row_lower_, d.row_lower) << step;
    EXPECT_EQ(lp.row_upper_, d.row_upper) << step;
    EXPECT_EQ(tarvos_test::dense(lp.a_matrix_), d.a) << step;
    const HgBasis& b = t.getBasis();
    EXPECT_EQ(static_cast<int>(b.col_status.size()), lp.num_col_) << step;
    EXPECT_EQ(static_cast<int>(b.row_status.size()), lp.num_row_) << step;
    // Validity is not demanded here, because some deletions lose it. While the basis claims to be
    // valid, though, it must hold exactly one basic entry per row: a model with 4 rows needs 4
    // basic entries among its columns and rows together.
    if (b.valid) {
        int basic = 0;
        for (auto s : b.col_status) basic += s == HgBasisStatus::kBasic;
        for (auto s : b.row_status) basic += s == HgBasisStatus::kBasic;
        EXPECT_EQ(basic, lp.num_row_) << step;
    }
}

// A sorted set of distinct indices out of n, in shuffled order when asked.
std::vector<int> randomSet(std::mt19937& rng, int n, bool shuffled) {
    std::vector<int> all(n);
    for (int k = 0; k < n; ++k) all[k] = k;
    // Shuffling the full index list before cutting it makes the chosen entries both random and
    // distinct.
    std::shuffle(all.begin(), all.end(), rng);
    // The size lies between 1 and n / 2, but is at least 1: n = 5 gives one or two entries, n = 1
    // gives one. n must be positive, since for n = 0 the resize would append index 0 to an empty
    // list. The callers check for that.
    all.resize(std::uniform_int_distribution<int>(1, std::max(1, n / 2))(rng));
    if (!shuffled) std::sort(all.begin(), all.end());
    return all;
}

TEST(TarvosModify, RandomSequencesMatchTheDenseMirror) {
    TrvsLog log;
    // The fixed seed makes a failing sequence repeat from run to run with the same standard
    // library.
    std::mt19937 rng(17);
    // Draws whole numbers but returns doubles, so the model and its mirror can be compared without
    // a tolerance.
    auto small_int = [&](int lo, int hi) { return static_cast<double>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    for (int trial = 0; trial < 6; ++trial) {
        Tarvos t;
        ASSERT_EQ(t.setOptionValue("output_flag", false), HgStatus::kOk);
        Dense d;
        // Start from a slack basis so the basis bookkeeping is exercised.
        int step = 0;
        for (; step < 60; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 10)(rng);
            // Both counts are taken before the operation, so n + c below addresses the c-th new
            // column even after the mirror has begun to grow.
            const int n = d.numCol(), m = d.numRow();
            // An empty model gets columns whatever op was drawn, so the branches below may rely on
            // n being at least 1. A draw whose own guard fails, such as op 5 without rows, changes
            // nothing and just repeats the mirror check.
            if (op == 0 || n == 0) {  // add columns with entries
                const int k = std::uniform_int_distribution<int>(1, 3)(rng);
                std::vector<double> cost, lo, up, value;
                std::vector<int> start, index;
                for (int c = 0; c < k; ++c) {
                    cost.push_back(small_int(-5, 5));
                    lo.push_back(small_int(-3, 0));
                    // The upper bound is built from the lower one, so the bounds cannot cross; a
                    // draw of 0 gives a fixed column.
                    up.push_back(lo.back() + small_int(0, 4));
                    // Each column records the entry count so far as its start. There is no closing
                    // start: the last column ends at the total entry count passed to the call.
                    start.push_back(static_cast<int>(index.size()));
                    for (int r = 0; r < m; ++r)
                        if (rng() % 3 == 0) {
                            index.push_back(r);
                            // Entries are drawn from 1 to 9, never 0, so the nonzero count at the
                            // end of the trial can be compared with the dense copy.
                            value.push_back(small_int(1, 9));
                        }
                }
                ASSERT_NE(t.addCols(k, cost.data(), lo.data(), up.data(), static_cast<int>(index.size()),
                                    start.data(), index.data(), value.data()),
                          HgStatus::kError);
                for (int c = 0; c < k; ++c) {
                    d.cost.push_back(cost[c]);
                    d.col_lower.push_back(lo[c]);
                    d.col_upper.push_back(up[c]);
                    // Each mirror row is widened with a zero first, because the entry loop then
                    // writes into position n + c.
                    for (auto& row : d.a) row.push_back(0);
                    // With three columns, starts {0, 2, 2} and 5 entries, the first takes entries
                    // 0 and 1, the second none, and the last takes 2 to 4, using the total as its
                    // end.
                    const int end = c + 1 < k ? start[c + 1] : static_cast<int>(index.size());
                    for (int el = start[c]; el < end; ++el) d.a[index[el]][n + c] = value[el];
                }
            } else if (op == 1) {  // add rows
                const int k = std::uniform_int_distribution<int>(1, 2)(rng);
                std::vector<double> lo, up, value;
                std::vector<int> start, index;
                for (int r = 0; r < k; ++r) {
                    // About one row in four has no lower limit. The upper side starts at 1 and the
                    // finite lower side stops at 0, so the sides cannot cross.
                    lo.push_back(rng() % 4 == 0 ? -kInf : small_int(-4, 0));
                    up.push_back(small_int(1, 6));
                    start.push_back(static_cast<int>(index.size()));
                    // The mirror row is created before its entries are drawn, so that d.a.back()
                    // below refers to it.
                    d.a.emplace_back(n, 0.0);
                    for (int c = 0; c < n; ++c)
                        if (rng() % 3 == 0) {
                            index.push_back(c);
                            value.push_back(small_int(-9, -1));
                            d.a.back()[c] = value.back();
                        }
                    d.row_lower.push_back(lo.back());
                    d.row_upper.push_back(up.back());
                }
                ASSERT_NE(t.addRows(k, lo.data(), up.data(), static_cast<int>(index.size()), start.data(),
                                    index.data(), value.data()),
                          HgStatus::kError);
                // This runs after the first rows arrive, and again whenever a deletion has cost
                // the basis its validity, so later steps return to testing the bookkeeping. The
                // mirror already holds the new rows here, so its counts fit the model.
                if (!t.getBasis().valid) {
                    // A valid basis from here on: every row slack basic.
                    HgBasis basis;
                    basis.alien = false;
                    basis.col_status.assign(d.numCol(), HgBasisStatus::kLower);
                    basis.row_status.assign(d.numRow(), HgBasisStatus::kBasic);
                    ASSERT_EQ(t.setBasis(basis), HgStatus::kOk);
                }
            } else if (op == 2) {  // costs by set, shuffled
                const std::vector<int> set = randomSet(rng, n, true);
                std::vector<double> cost;
                for (int j : set) {
                    // Costs are packed in the order of the set: cost[k] belongs to column set[k],
                    // not to column k. The shuffled set shows whether the two stay paired.
                    cost.push_back(small_int(-7, 7));
                    d.cost[j] = cost.back();
                }
                ASSERT_EQ(t.changeColsCost(static_cast<int>(set.size()), set.data(), cost.data()), HgStatus::kOk);
            } else if (op == 3) {  // costs by mask
                std::vector<int> mask(n);
                // With a mask the data have full length and are indexed by column. Unmasked
                // columns get a cost too, which must be ignored; the mirror copies the masked ones
                // alone.
                std::vector<double> cost(n);
                for (int j = 0; j < n; ++j) {
                    mask[j] = rng() % 2;
                    cost[j] = small_int(-3, 3);
                    if (mask[j]) d.cost[j] = cost[j];
                }
                ASSERT_EQ(t.changeColsCost(mask.data(), cost.data()), HgStatus::kOk);
            } else if (op == 4) {  // column bounds by interval
                const int from = std::uniform_int_distribution<int>(0, n - 1)(rng);
                const int to = std::uniform_int_distribution<int>(from, n - 1)(rng);
                std::vector<double> lo, up;
                for (int j = from; j <= to; ++j) {
                    // Finite lower bounds end at 1 and finite upper bounds begin at 2, so a
                    // changed column never has crossing or equal bounds. The packed arrays start
                    // at column from, not at column 0.
                    lo.push_back(rng() % 5 == 0 ? -kInf : small_int(-2, 1));
                    up.push_back(rng() % 5 == 0 ? kInf : small_int(2, 5));
                    d.col_lower[j] = lo.back();
                    d.col_upper[j] = up.back();
                }
                ASSERT_EQ(t.changeColsBounds(from, to, lo.data(), up.data()), HgStatus::kOk);
            } else if (op == 5 && m > 0) {  // row bounds by set
                const std::vector<int> set = randomSet(rng, m, true);
                std::vector<double> lo, up;
                for (int i : set) {
                    lo.push_back(small_int(-5, 0));
                    // Both sides can be drawn as 0, which makes the row an equality.
                    up.push_back(small_int(0, 5));
                    d.row_lower[i] = lo.back();
                    d.row_upper[i] = up.back();
                }
                ASSERT_EQ(t.changeRowsBounds(static_cast<int>(set.size()), set.data(), lo.data(), up.data()),
                          HgStatus::kOk);
            } else if (op == 6 && m > 0) {  // one coefficient, sometimes removed
                const int i = std::uniform_int_distribution<int>(0, m - 1)(rng);
                const int j = std::uniform_int_distribution<int>(0, n - 1)(rng);
                // A third of the draws set the coefficient to zero. The dense comparison cannot
                // tell a stored zero from an absent entry; the num_nz comparison at the end of the
                // trial can.
                const double v = rng() % 3 == 0 ? 0.0 : small_int(1, 9);
                ASSERT_EQ(t.changeCoeff(i, j, v), HgStatus::kOk);
                d.a[i][j] = v;
            } else if (op == 7 && n > 1) {  // delete columns by set
                // deleteCols takes its set in increasing order, so this set is not shuffled. It
                // holds at most half of the columns, so at least one column remains.
                const std::vector<int> set = randomSet(rng, n, false);
                ASSERT_EQ(t.deleteCols(static_cast<int>(set.size()), set.data()), HgStatus::kOk);
                // Erasing from the highest index down keeps the remaining indices right: for {1,
                // 3}, erasing 1 first would move column 3 to position 2.
                for (auto it = set.rbegin(); it != set.rend(); ++it) d.eraseCol(*it);
            } else if (op == 8 && m > 0) {  // delete rows by mask; the mask comes back renumbered
                std::vector<int> mask(m);
                for (int i = 0; i < m; ++i) mask[i] = rng() % 3 == 0;
                std::vector<int> expected(m);
                int kept = 0;
                // Deleted rows become -1 and kept rows get their new index: mask {0, 1, 0} turns
                // into {0, -1, 1}.
                for (int i = 0; i < m; ++i) expected[i] = mask[i] ? -1 : kept++;
                const bool any = kept < m;
                ASSERT_EQ(t.deleteRows(mask.data()), HgStatus::kOk);
                // The renumbering is compared just when some row was masked; the test makes no
                // claim about the mask handed back when nothing is deleted.
                if (any) {
                    EXPECT_EQ(mask, expected);
                }
                for (int i = m - 1; i >= 0; --i) {
                    // The decision is read from expected rather than from mask, since the call has
                    // overwritten mask by now.
                    if (expected[i] < 0) d.eraseRow(i);
                }
            } else if (op == 10) {  // column bounds by set, in increasing or in any order
                const std::vector<int> set = randomSet(rng, n, rng() % 2 == 0);
                std::vector<double> lo, up;
                for (int j : set) {
                    // The bounds are packed in set order, so lo[k] and up[k] must follow set[k]
                    // when the library sorts a shuffled set.
                    lo.push_back(rng() % 5 == 0 ? -kInf : small_int(-2, 1));
                    up.push_back(rng() % 5 == 0 ? kInf : small_int(2, 5));
                    d.col_lower[j] = lo.back();
                    d.col_upper[j] = up.back();
                }
                ASSERT_EQ(t.changeColsBounds(static_cast<int>(set.size()), set.data(), lo.data(), up.data()),
                          HgStatus::kOk);
            } else if (op == 9 && m > 1) {  // delete rows by interval
                // The interval includes both ends and may cover the whole range, so this branch
                // can leave the model without rows.
                const int from = std::uniform_int_distribution<int>(0, m - 1)(rng);
                const int to = std::uniform_int_distribution<int>(from, m - 1)(rng);
                ASSERT_EQ(t.deleteRows(from, to), HgStatus::kOk);
                for (int i = to; i >= from; --i) d.eraseRow(i);
            }
            expectMirror(t, d, step * 10 + op);
            // A fatal failure inside expectMirror returns to this loop, not out of the test. Going
            // on with a mirror of the wrong size would index out of range.
            if (HasFatalFailure()) return;
        }
        // getCols and getRows hand back what the mirror holds.
        const int n = d.numCol(), m = d.numRow();
        if (n == 0) continue;
        int num_col = 0, num_nz = 0;
        // Room for a completely full matrix; the max keeps the arrays from being empty when there
        // are no rows.
        std::vector<double> cost(n), lo(n), up(n), value(n * std::max(m, 1));
        std::vector<int> start(n + 1), index(n * std::max(m, 1));
        ASSERT_EQ(t.getCols(0, n - 1, num_col, cost.data(), lo.data(), up.data(), num_nz, start.data(), index.data(),
                            value.data()),
                  HgStatus::kOk);
        EXPECT_EQ(cost, d.cost);
        int dense_nz = 0;
        // Counting nonzeros in the mirror gives the number of entries the model should report,
        // whether it is read by columns or by rows.
        for (auto& row : d.a)
            for (double v : row) dense_nz += v != 0;
        EXPECT_EQ(num_nz, dense_nz);
        if (m > 0) {
            int num_row = 0;
            std::vector<double> rlo(m), rup(m);
            // Null matrix arrays are passed here, yet the entry count is still expected back in
            // num_nz.
            ASSERT_EQ(t.getRows(0, m - 1, num_row, rlo.data(), rup.data(), num_nz, nullptr, nullptr, nullptr),
                      HgStatus::kOk);
            EXPECT_EQ(rlo, d.row_lower);
            EXPECT_EQ(num_nz, dense_nz);
        }
    }
}

TEST(TarvosModify, IndexSetRefusalsNameTheMethodAndChangeNothing) {
    TrvsLog log;
    Tarvos t;
    const double cost[] = {1, 2, 3}, lo[] = {0, 0, 0}, up[] = {1, 1, 1};
    // Three columns and no rows: the [0, 3) in the expected column messages comes from this.
    ASSERT_EQ(t.addVars(3, lo, up), HgStatus::kOk);
    struct Case {
        // The lambdas capture locals by reference, so they must run while those locals exist, as
        // the loop below does.
        std::function<HgStatus()> call;
        const char* message;
    };
    // The values differ in whether they lie inside the three columns: dup is in range but
    // repeated, while both entries of big_dup are out of range as well as repeated. The big_ sets
    // show which complaint comes first.
    const int dup[] = {2, 2}, unordered[] = {4, 1}, out[] = {7}, big_dup[] = {5, 5}, big_unordered[] = {5, 2};
    int num_col = 0, num_nz = 0;
    // Order and duplicates are reported before range where both apply, as for deleteCols with {5,
    // 2} and changeColsCost with {5, 5}. changeColsBounds accepts any order and numbers entries
    // after sorting: {5, 2} becomes {2, 5}, so the 5 is entry 1. The single-column changeColCost
    // is reported under the name changeColsCost.
    const std::vector<Case> cases = {
        {[&] { return t.changeColsCost(2, dup, cost); }, "Set supplied to Tarvos::changeColsCost contains duplicate entries"},
        {[&] { return t.deleteCols(2, unordered); }, "Set supplied to Tarvos::deleteCols not ordered"},
        {[&] { return t.getCols(2, unordered, num_col, nullptr, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr); },
         "Set supplied to Tarvos::getCols not ordered"},
        {[&] { return t.changeColCost(7, 1.0); }, "Set supplied to Tarvos::changeColsCost has entry 0 of 7 out of range [0, 3)"},
        {[&] { return t.changeColsBounds(1, out, lo, up); }, "changeColsBounds has entry 0 of 7 out of range [0, 3)"},
        {[&] { return t.deleteCols(2, big_unordered); }, "Set supplied to Tarvos::deleteCols not ordered"},
        {[&] { return t.changeColsCost(2, big_dup, cost); }, "changeColsCost contains duplicate entries"},
        {[&] { return t.changeColsCost(-1, dup, cost); }, "Set supplied to Tarvos::changeColsCost has illegal size of -1"},
        {[&] { return t.deleteCols(-1, 0); }, "Interval [-1, 0] supplied to Tarvos::deleteCols is out of range [0, 3)"},
        {[&] { return t.changeColsBounds(1, dup, lo, nullptr); }, "User-supplied column upper bounds are NULL"},
        {[&] { return t.changeColsBounds(2, dup, lo, up); }, "Set supplied to Tarvos::changeColsBounds contains duplicate entries"},
        {[&] { return t.changeColsBounds(2, big_unordered, lo, up); }, "changeColsBounds has entry 1 of 5 out of range [0, 3)"},
        {[&] { return t.changeCoeff(-1, 0, 1.0); }, "Row -1 supplied to Tarvos::changeCoeff is not in the range [0, 0]"},
    };
    // This is a copy, not a reference; a reference would follow the model and hide a change.
    const HgLp before = t.getLp();
    for (const Case& c : cases) {
        // Emptying the log before each call means a message from an earlier case cannot satisfy
        // the check.
        log.take();
        EXPECT_EQ(c.call(), HgStatus::kError) << c.message;
        EXPECT_TRUE(contains(log.all(), c.message)) << c.message;
        EXPECT_EQ(t.getLp().col_cost_, before.col_cost_);
        EXPECT_EQ(t.getLp().col_upper_, before.col_upper_);
        EXPECT_EQ(t.getNumCol(), 3);
    }
    // Sets in any order with distinct entries are taken; an empty interval is no change.
    const int set[] = {2, 0};
    const double two[] = {9, 8};
    EXPECT_EQ(t.changeColsCost(2, set, two), HgStatus::kOk);
    // Column 2 takes 9 and column 0 takes 8, following the order of the set; column 1 keeps its
    // cost of 0.
    EXPECT_EQ(t.getLp().col_cost_, (std::vector<double>{8, 0, 9}));
    // An interval whose first index exceeds its last is empty and is accepted, even though 3 is
    // past the last column.
    EXPECT_EQ(t.getCols(3, 1, num_col, nullptr, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr), HgStatus::kOk);
    EXPECT_EQ(num_col, 0);
    EXPECT_EQ(t.deleteCols(2, 1), HgStatus::kOk);
    EXPECT_EQ(t.getNumCol(), 3);
    // A negative count of new columns means nothing to add, unlike the negative set size refused
    // above.
    EXPECT_EQ(t.addVars(-2, lo, up), HgStatus::kOk);
    EXPECT_EQ(t.getNumCol(), 3);
    // Entries for a model without rows are refused without a change.
    const int start[] = {0};
    const int index[] = {0};
    const double value[] = {1};
    EXPECT_EQ(t.addCols(1, cost, lo, up, 1, start, index, value), HgStatus::kError);
    EXPECT_EQ(t.getNumCol(), 3);
}

TEST(TarvosModify, BasisStatusesFollowTheChanges) {
    TrvsLog log;
    Tarvos t;
    const double lo[] = {0, 0}, up[] = {4, 4};
    ASSERT_EQ(t.addVars(2, lo, up), HgStatus::kOk);
    const double rlo[] = {1}, rup[] = {3};
    const int start[] = {0};
    const int index[] = {0, 1};
    const double value[] = {1, 1};
    ASSERT_EQ(t.addRows(1, rlo, rup, 2, start, index, value), HgStatus::kOk);
    log.take();
    // The refusal must come before the matrix is touched, so the old coefficient of 1 is still
    // there afterwards.
    EXPECT_EQ(t.changeCoeff(0, 0, std::numeric_limits<double>::quiet_NaN()), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "Value supplied to Tarvos::changeCoeff is NaN"));
    EXPECT_EQ(tarvos_test::dense(t.getLp().a_matrix_)[0][0], 1.0);
    HgBasis basis;
    basis.alien = false;
    // One row calls for one basic entry. Column 0 takes that place, so column 1 and the row are
    // nonbasic.
    basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kUpper};
    basis.row_status = {HgBasisStatus::kLower};
    ASSERT_EQ(t.setBasis(basis), HgStatus::kOk);
    // New columns get statuses from their bounds; the basis stays valid.
    const double clo[] = {-kInf, 2, -3, -3}, cup[] = {5, 2, 3, 4}, cost[] = {0, 0, 0, 0};
    ASSERT_EQ(t.addCols(4, cost, clo, cup, 0, nullptr, nullptr, nullptr), HgStatus::kOk);
    const auto& cs = t.getBasis().col_status;
    ASSERT_EQ(cs.size(), 6u);
    EXPECT_EQ(cs[2], HgBasisStatus::kUpper);
    EXPECT_EQ(cs[3], HgBasisStatus::kLower);
    EXPECT_EQ(cs[4], HgBasisStatus::kUpper);
    EXPECT_EQ(cs[5], HgBasisStatus::kLower);
    EXPECT_TRUE(t.getBasis().valid);
    // A column at its upper bound made free becomes zero.
    ASSERT_EQ(t.changeColBounds(1, -kInf, kInf), HgStatus::kOk);
    EXPECT_EQ(t.getBasis().col_status[1], HgBasisStatus::kZero);
    // Deleting a nonbasic column keeps the basis; deleting the basic one does not.
    ASSERT_EQ(t.deleteCols(5, 5), HgStatus::kOk);
    EXPECT_TRUE(t.getBasis().valid);
    ASSERT_EQ(t.deleteCols(0, 0), HgStatus::kOk);
    // With column 0 gone, no basic entry is left for the single row.
    EXPECT_FALSE(t.getBasis().valid);
    // The status vector still shrinks with the model when validity is lost: six columns less two
    // deleted leaves four.
    EXPECT_EQ(t.getBasis().col_status.size(), 4u);
}

}  // namespace

// The solver object's simplex instance, model and basis derivation, for the
// checks of what the modification layer keeps in step with them.
class TarvosInternals {
public:
    static const EkkSimplex& ekk(const Tarvos& t) { return t.ekk_instance_; }
    // Both this and solution() return writable references to the solver's live state, so a test
    // can plant values there without going through the public calls.
    static HgLp& lp(Tarvos& t) { return t.model_.lp_; }
    static HgSolution& solution(Tarvos& t) { return t.solution_; }
    static HgStatus basisForSolution(Tarvos& t) { return t.basisForSolution(); }
};

namespace {

// min -x0 - x1 + x2, x0, x1 in [0, 4], x2 in [0, 3]; r0: x0 + x1 + x2 in [1, 6],
// r1: x0 - x1 in [-2, 2]. The optimum has nonbasic columns and rows.
void solvedSmallLp(Tarvos& t) {
    t.setOptionValue("output_flag", false);
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    lp.col_cost_ = {-1, -1, 1};
    lp.col_lower_ = {0, 0, 0};
    lp.col_upper_ = {4, 4, 3};
    lp.row_lower_ = {1, -2};
    lp.row_upper_ = {6, 2};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 2;
    // Column j owns the entries from start_[j] up to but not including start_[j + 1]: column 1 has
    // entries 2 and 3, which are +1 in r0 and -1 in r1.
    lp.a_matrix_.start_ = {0, 2, 4, 5};
    lp.a_matrix_.index_ = {0, 1, 0, 1, 0};
    lp.a_matrix_.value_ = {1, 1, 1, -1, 1};
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    // The optimal value is -6, with r0 at its upper side. Several points reach it, such as (4, 2,
    // 0) and (2, 4, 0), so callers should not assume which entries are basic. A failed ASSERT here
    // ends this helper, not the calling test.
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
}

// The move a nonbasic column takes at status s between bounds l and u; a
// row's is the opposite.
int expectedColumnMove(HgBasisStatus s, double l, double u) {
    // Equal bounds are tested before the status, because a fixed column keeps kLower or kUpper but
    // has no direction to move in.
    if (l == u) return 0;
    if (s == HgBasisStatus::kLower) return 1;
    if (s == HgBasisStatus::kUpper) return -1;
    return l <= -kInf && u >= kInf ? 0 : -1;
}

TEST(TarvosModify, BoundChangesRewriteTheKeptSimplexBasis) {
    TrvsLog log;
    struct Case {
        double lower, upper;
        HgBasisStatus from_lower, from_upper;  // new status of an entry at kLower / kUpper
    };
    // Without finite bounds the entry goes to zero; with one finite bound it goes to that bound,
    // whichever side it was on; with two it keeps its side, also when they are equal.
    const Case cases[] = {
        {-kInf, kInf, HgBasisStatus::kZero, HgBasisStatus::kZero},
        {-kInf, 5, HgBasisStatus::kUpper, HgBasisStatus::kUpper},
        {-2, kInf, HgBasisStatus::kLower, HgBasisStatus::kLower},
        {1, 1, HgBasisStatus::kLower, HgBasisStatus::kUpper},
        {-3, 3, HgBasisStatus::kLower, HgBasisStatus::kUpper},
    };
    // The solve decides which entries are nonbasic, so these counters make sure that the main
    // checks ran for at least one column and one row.
    int checked_cols = 0, checked_rows = 0;
    for (const Case& k : cases) {
        for (int columns = 0; columns < 2; ++columns) {
            for (int j = 0; j < (columns ? 3 : 2); ++j) {
                // Each combination starts from a fresh solve, since the bound change rewrites the
                // basis that the next one would start from.
                Tarvos t;
                solvedSmallLp(t);
                const EkkSimplex& ekk = TarvosInternals::ekk(t);
                ASSERT_TRUE(ekk.status_.has_basis);
                const HgBasisStatus before = columns ? t.getBasis().col_status[j] : t.getBasis().row_status[j];
                // The simplex arrays hold the 3 columns first and then the rows, so row 1 is at
                // position 4.
                const std::size_t var = static_cast<std::size_t>(columns ? j : 3 + j);
                // The flag and move are copied by value, because ekk is a reference and shows the
                // new state after the bound change.
                const std::int8_t flag_before = ekk.basis_.nonbasicFlag_[var];
                const std::int8_t move_before = ekk.basis_.nonbasicMove_[var];
                ASSERT_EQ(columns ? t.changeColBounds(j, k.lower, k.upper) : t.changeRowBounds(j, k.lower, k.upper),
                          HgStatus::kOk);
                ASSERT_TRUE(t.getBasis().valid);
                const HgBasisStatus after = columns ? t.getBasis().col_status[j] : t.getBasis().row_status[j];
                // A basic entry has no bound to sit at, so changing its bounds must leave its
                // status, flag and move as they were.
                if (before == HgBasisStatus::kBasic) {
                    EXPECT_EQ(after, HgBasisStatus::kBasic);
                    EXPECT_EQ(ekk.basis_.nonbasicFlag_[var], flag_before);
                    EXPECT_EQ(ekk.basis_.nonbasicMove_[var], move_before);
                    continue;
                }
                ASSERT_TRUE(before == HgBasisStatus::kLower || before == HgBasisStatus::kUpper);
                EXPECT_EQ(after, before == HgBasisStatus::kLower ? k.from_lower : k.from_upper)
                    << k.lower << " " << k.upper << " " << columns << " " << j;
                const int move = expectedColumnMove(after, k.lower, k.upper);
                EXPECT_EQ(ekk.basis_.nonbasicFlag_[var], 1);
                // For bounds [-3, 3] and status kLower, a column is expected to have move 1 and a
                // row -1.
                EXPECT_EQ(ekk.basis_.nonbasicMove_[var], columns ? move : -move)
                    << k.lower << " " << k.upper << " " << columns << " " << j;
                (columns ? checked_cols : checked_rows)++;
            }
        }
    }
    EXPECT_GT(checked_cols, 0);
    EXPECT_GT(checked_rows, 0);
}

TEST(TarvosModify, NewColumnScaleFactorsAndCheckWarnings) {
    TrvsLog log;
    Tarvos t;
    solvedSmallLp(t);
    ASSERT_EQ(t.setOptionValue("allowed_matrix_scale_factor", 2), HgStatus::kOk);
    HgLp& lp = TarvosInternals::lp(t);
    // Scaling is planted by hand so that the row factors 2 and 0.5 are known, whatever the solve
    // chose. The counts must agree with the 3 by 2 model.
    lp.scale_.has_scaling = true;
    lp.scale_.num_col = 3;
    lp.scale_.num_row = 2;
    lp.scale_.col = {1, 1, 1};
    lp.scale_.row = {2, 0.5};
    // Largest scratch entries 1000 (500 x 2), 0.75 (1.5 x 0.5) and none.
    const double cost[] = {0, 0, 0}, lo[] = {0, 0, 0}, up[] = {1, 1, 1};
    const int start[] = {0, 1, 2};
    const int index[] = {0, 1};
    const double value[] = {500, 1.5};
    ASSERT_EQ(t.addCols(3, cost, lo, up, 2, start, index, value), HgStatus::kOk);
    EXPECT_EQ(lp.scale_.num_col, 6);
    // A largest entry of 1000 asks for a far smaller factor, but the option value 2 stops it at
    // 2^-2 = 0.25. For 0.75 the inverse is about 1.33, and the expected factor is 1. The column
    // without entries also gets 1, and the three old factors stay.
    EXPECT_EQ(lp.scale_.col, (std::vector<double>{1, 1, 1, 0.25, 1, 1}));
    // A column whose bounds cross warns: adding returns the warning, changing does not.
    const double lo2[] = {2}, up2[] = {1}, cost2[] = {0};
    EXPECT_EQ(t.addCols(1, cost2, lo2, up2, 0, nullptr, nullptr, nullptr), HgStatus::kWarning);
    EXPECT_EQ(t.changeColBounds(0, 3, 1), HgStatus::kOk);
    // Columns with entries but no rows to hold them: refused without a message.
    Tarvos empty;
    empty.setOptionValue("output_flag", false);
    // Clears the messages of the calls above, so the emptiness check below covers the refused call
    // alone.
    log.take();
    const int start3[] = {0, 2};
    const int index3[] = {0, 0, 0};
    const double value3[] = {1, 1, 1};
    EXPECT_EQ(empty.addCols(2, cost, lo, up, 3, start3, index3, value3), HgStatus::kError);
    EXPECT_EQ(empty.getNumCol(), 0);
    EXPECT_TRUE(log.take().empty());
    // The same two columns are accepted once they bring no entries, so it was the entries that
    // caused the refusal.
    EXPECT_EQ(empty.addCols(2, cost, lo, up, 0, nullptr, nullptr, nullptr), HgStatus::kOk);
    EXPECT_EQ(empty.getNumCol(), 2);
}

TEST(TarvosModify, BasisForSolutionTakesStatusesFromThePoint) {
    TrvsLog log;
    Tarvos t;
    solvedSmallLp(t);
    ASSERT_EQ(t.setOptionValue("primal_feasibility_tolerance", 1e-7), HgStatus::kOk);
    // x0 within 1e-7 of its lower bound, x1 strictly inside, x2 at its upper
    // bound; r0 between its sides, r1 on its upper side (x1 and r0 basic).
    HgSolution& sol = TarvosInternals::solution(t);
    sol.value_valid = true;
    // x0 lies exactly at the tolerance from its bound 0 and still counts as being on it.
    sol.col_value = {1e-7, 2.5, 3};
    // The row activities are set by hand and need not match the columns: x0 - x1 would be about
    // -2.5, while r1 is given as 2. The expected kUpper for r1 shows that the stored row value is
    // what counts.
    sol.row_value = {5.5, 2};
    log.take();
    ASSERT_EQ(TarvosInternals::basisForSolution(t), HgStatus::kOk);
    // One column and one row come out basic, which matches the two rows of the model.
    EXPECT_EQ(t.getBasis().col_status,
              (std::vector<HgBasisStatus>{HgBasisStatus::kLower, HgBasisStatus::kBasic, HgBasisStatus::kUpper}));
    EXPECT_EQ(t.getBasis().row_status, (std::vector<HgBasisStatus>{HgBasisStatus::kBasic, HgBasisStatus::kUpper}));
}

}  // namespace
