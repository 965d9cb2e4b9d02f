// Small LPs built to trigger each reduction: the record appears, and the
// postsolved solution of the reduced LP is a KKT-clean optimum of the
// original with a consistent basis. Also the store, the stack and the undo
// on their own.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;
using Kind = HgPostsolveStack::ReductionKind;

namespace {

// Column-wise LP from dense rows.
HgLp denseLp(const std::vector<std::vector<double>>& a, std::vector<double> rl, std::vector<double> ru,
             std::vector<double> cost, std::vector<double> cl, std::vector<double> cu) {
    HgLp lp;
    lp.num_row_ = static_cast<int>(a.size());
    lp.num_col_ = static_cast<int>(cost.size());
    lp.col_cost_ = cost;
    lp.col_lower_ = cl;
    lp.col_upper_ = cu;
    lp.row_lower_ = rl;
    lp.row_upper_ = ru;
    auto& A = lp.a_matrix_;
    A.format_ = MatrixFormat::kColwise;
    A.num_col_ = lp.num_col_;
    A.num_row_ = lp.num_row_;
    A.start_.assign(1, 0);
    A.index_.clear();
    A.value_.clear();
    for (int j = 0; j < lp.num_col_; ++j) {
        for (int i = 0; i < lp.num_row_; ++i)
            if (a[i][j] != 0) {
                A.index_.push_back(i);
                A.value_.push_back(a[i][j]);
            }
        A.start_.push_back(static_cast<int>(A.index_.size()));
    }
    return lp;
}

struct Case {
    const char* name;
    HgLp lp;
    Kind expected;
    int ruleOff = 0;
    bool removeSlacks = false;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // x0 + x1 >= 2 (x0, x1 in [0, 10]), empty row 0 <= 0x <= 1, cost x0 + 2 x1
    c.push_back({"empty row",
                 denseLp({{1, 1}, {0, 0}}, {2, 0}, {kInf, 1}, {1, 2}, {0, 0}, {10, 10}), Kind::kRedundantRow});
    // singleton row 2 x0 <= 3 tightens x0; x0 + x1 >= 1; max x0 (min -x0)
    c.push_back({"singleton row",
                 denseLp({{2, 0, 0}, {1, 1, 1}, {1, -1, 2}}, {-kInf, 1, -4}, {3, kInf, 8}, {-1, 1, 1}, {0, 0, 0},
                         {10, 10, 10}),
                 Kind::kSingletonRow});
    // forcing row: x0 + x1 <= 0 with x >= 0 forces both to 0
    c.push_back({"forcing row",
                 denseLp({{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {-kInf, 1, 0}, {0, kInf, 5}, {1, 1, 1}, {0, 0, 0},
                         {4, 4, 4}),
                 Kind::kForcingRow});
    // doubleton equation x0 - 2 x1 = 1 with x1 in three rows
    c.push_back({"doubleton equation",
                 denseLp({{1, -2, 0}, {0, 1, 1}, {1, 1, 1}, {0, 3, -1}}, {1, 1, -kInf, -2}, {1, kInf, 9, 4},
                         {1, 1, 2}, {0, 0, 0}, {8, 5, 6}),
                 Kind::kDoubletonEquation});
    // fixed column x2 in [2, 2]
    c.push_back({"fixed column",
                 denseLp({{1, 1, 1}, {1, -1, 1}}, {3, -1}, {kInf, 6}, {1, 2, 3}, {0, 0, 2}, {5, 5, 2}),
                 Kind::kFixedCol});
    // free column singleton x2 in row 0 (equation), substituted out
    c.push_back({"free column substitution",
                 denseLp({{1, 1, 1}, {1, -1, 0}, {1, 2, 0}}, {4, -2, 1}, {4, 3, 8}, {1, 2, -1}, {0, 0, -kInf},
                         {5, 5, kInf}),
                 Kind::kFreeColSubstitution});
    // dominated column: x2 with positive cost and only >= rows where it helps nothing
    c.push_back({"dominated column",
                 denseLp({{1, 1, -1}, {1, 2, -1}}, {1, 2}, {kInf, kInf}, {1, 1, 1}, {0, 0, 0}, {9, 9, 9}),
                 Kind::kFixedCol});
    // parallel rows: row 1 = 2 * row 0
    c.push_back({"parallel rows",
                 denseLp({{1, 2, 1}, {2, 4, 2}, {1, -1, 3}, {3, 1, 1}}, {1, 0, -5, 1}, {6, 8, 5, 9}, {1, -1, 1},
                         {0, 0, 0}, {4, 4, 4}),
                 Kind::kParallelRow});
    // parallel columns: x1 = 2 * x0 column-wise, same cost ratio
    c.push_back({"parallel columns",
                 denseLp({{1, 2, 1}, {1, 2, -1}, {2, 4, 1}}, {1, -3, 2}, {7, 4, 12}, {1, 2, 1}, {0, 0, 0},
                         {3, 2, 5}),
                 Kind::kParallelCol});
    // dependent equations: row 2 = row 0 + row 1 (right-hand sides too)
    c.push_back({"dependent equations",
                 denseLp({{1, 1, 1, 0}, {0, 1, -1, 1}, {1, 2, 0, 1}, {1, 0, 1, 1}}, {4, 1, 5, 0}, {4, 1, 5, 7},
                         {1, 2, 3, 1}, {0, 0, 0, 0}, {5, 5, 5, 5}),
                 Kind::kRedundantRow, (1 << kPresolveRuleDoubletonEquation) | (1 << kPresolveRuleAggregator) |
                                          (1 << kPresolveRuleParallelRowsAndCols)});
    // slack column of an equation (presolve_remove_slacks)
    c.push_back({"slack substitution",
                 denseLp({{1, 1, 1, 2}, {1, -1, 2, 0}, {2, 1, 1, 0}}, {3, -2, 1}, {3, 5, 7}, {1, 1, 2, 3},
                         {0, 0, 0, 0}, {5, 5, 5, 1}),
                 Kind::kSlackSubstitution, 0x3fff & ~0x3f, true});
    // weakly dominated column at an infinite bound: forcing column
    c.push_back({"forcing column",
                 denseLp({{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}, {-kInf, -kInf, 1}, {4, 3, 6}, {0, 1, 1},
                         {-kInf, 0, 0}, {0, 5, 5}),
                 Kind::kForcingCol});
    return c;
}

HgOptions quiet() {
    HgOptions o;
    o.output_flag = false;
    return o;
}

}  // namespace

TEST(PresolveReductions, EachReductionPostsolvesToTheOriginalOptimum) {
    for (Case& c : cases()) {
        SCOPED_TRACE(c.name);
        HgSolution os;
        HgBasis ob;
        ASSERT_TRUE(solveLp(c.lp, os, ob));
        const double optimum = objective(c.lp, os.col_value);
        HgOptions options = quiet();
        options.presolve_rule_off = c.ruleOff;
        options.presolve_remove_slacks = c.removeSlacks;
        HgLp reduced = c.lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(c.lp.num_row_, c.lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(reduced, options, -1, &timer));
        p.run(stack);
        ASSERT_TRUE(p.presolveStatus == HgPresolveStatus::kReduced ||
                    p.presolveStatus == HgPresolveStatus::kReducedToEmpty);
        EXPECT_TRUE(stack.hasReductionOfKind(c.expected));
        HgSolution s;
        HgBasis b;
        ASSERT_TRUE(solveLp(reduced, s, b));
        ASSERT_TRUE(stack.undoReductions(options, s, b));
        rowValues(c.lp, s.col_value, s.row_value);
        EXPECT_NEAR(objective(c.lp, s.col_value), optimum, 1e-7 * (1 + std::fabs(optimum)));
        const KktResult k = kkt(c.lp, s, &b);
        EXPECT_LE(k.maxPrimal, 1e-8);
        EXPECT_LE(k.maxDual, 1e-8);
        EXPECT_LE(k.maxResidual, 1e-8);
        EXPECT_LE(k.gap, 1e-8);
        EXPECT_EQ(k.basicCount, c.lp.num_row_);
        EXPECT_EQ(k.badStatus, 0);
    }
}

TEST(PresolveReductions, InfeasibleAndUnboundedModelsAreFound) {
    const HgOptions options = quiet();
    struct Bad {
        const char* name;
        HgLp lp;
        HgPresolveStatus status;
        HgModelStatus model;
    };
    std::vector<Bad> bad;
    // empty row 0 <= 0 with lower side 1
    bad.push_back({"empty row", denseLp({{1, 1}, {0, 0}}, {0, 1}, {5, 2}, {1, 1}, {0, 0}, {1, 1}),
                   HgPresolveStatus::kInfeasible, HgModelStatus::kInfeasible});
    // singleton rows crossing: x0 >= 3 and x0 <= 1
    bad.push_back({"crossing singletons", denseLp({{1, 1}, {1, 0}, {1, 0}}, {0, 3, -kInf}, {9, kInf, 1}, {1, 1},
                                                  {0, 0}, {5, 5}),
                   HgPresolveStatus::kInfeasible, HgModelStatus::kInfeasible});
    // an empty column with negative cost and no upper bound
    bad.push_back({"unbounded column", denseLp({{1, 0}}, {0}, {1}, {1, -1}, {0, 0}, {1, kInf}),
                   HgPresolveStatus::kUnboundedOrInfeasible, HgModelStatus::kUnboundedOrInfeasible});
    for (Bad& c : bad) {
        SCOPED_TRACE(c.name);
        HgLp lp = c.lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
        EXPECT_EQ(p.run(stack), c.model);
        EXPECT_EQ(p.presolveStatus, c.status);
    }
}

TEST(PresolveReductions, LimitsStopPresolveAndTheReductionsSoFarStand) {
    HgLp lp;
    ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/scorpion.mps", lp));
    for (int limit : {0, 1, 25}) {
        SCOPED_TRACE(limit);
        HgOptions options = quiet();
        HgLp reduced = lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(reduced, options, limit, &timer));
        p.run(stack);
        // the step that reached the limit may finish its own records
        EXPECT_LE(stack.numReductions(), static_cast<std::size_t>(limit) + 8);
        EXPECT_TRUE(p.presolveStatus == HgPresolveStatus::kReduced ||
                    p.presolveStatus == HgPresolveStatus::kNotReduced);
        HgSolution s;
        HgBasis b;
        ASSERT_TRUE(solveLp(reduced, s, b));
        ASSERT_TRUE(stack.undoReductions(options, s, b));
        rowValues(lp, s.col_value, s.row_value);
        EXPECT_NEAR(objective(lp, s.col_value), 1878.124823, 1e-6 * 1878.12);
        EXPECT_LE(kkt(lp, s, &b).maxPrimal, 1e-7);
    }
    // a time limit already reached stops presolve at the first clock reading; the model is still compacted
    {
        HgOptions options = quiet();
        options.time_limit = 0;
        HgLp reduced = lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(reduced, options, -1, &timer));
        EXPECT_EQ(p.run(stack), HgModelStatus::kNotset);
        EXPECT_TRUE(p.presolveStatus == HgPresolveStatus::kReduced ||
                    p.presolveStatus == HgPresolveStatus::kNotReduced);
        // the clock is read when the number of reductions is a multiple of 1024
        EXPECT_LE(stack.numReductions(), 1024u);
        EXPECT_EQ(reduced.a_matrix_.start_.size(), static_cast<std::size_t>(reduced.num_col_ + 1));
    }
    // presolve switched off: no reduction, maximisation still negated
    HgOptions off = quiet();
    off.presolve = "false";
    HgLp reduced = lp;
    reduced.sense_ = ObjSense::kMaximize;
    HgPostsolveStack stack;
    stack.initIndexMaps(lp.num_row_, lp.num_col_);
    HgTimer timer;
    HPresolve p;
    ASSERT_TRUE(p.okSetInput(reduced, off, -1, &timer));
    p.run(stack);
    EXPECT_EQ(p.presolveStatus, HgPresolveStatus::kNotReduced);
    EXPECT_EQ(reduced.sense_, ObjSense::kMinimize);
    EXPECT_EQ(reduced.col_cost_[0], -lp.col_cost_[0]);
    EXPECT_EQ(reduced.num_row_, lp.num_row_);
}

TEST(PresolveReductions, SparsifyCancelsEntriesWithAnEquation) {
    // x + y + z = 1 and 2x + 2y + 2z + u <= 5: scale -2 leaves u <= 3
    HgLp lp = denseLp({{1, 1, 1, 0}, {2, 2, 2, 1}}, {1, -kInf}, {1, 5}, {1, 1, 1, -1}, {0, 0, 0, 0},
                      {1, 1, 1, 9});
    HgOptions options = quiet();
    HgTimer timer;
    HPresolve p;
    HgPostsolveStack stack;
    stack.initIndexMaps(2, 4);
    ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
    ASSERT_EQ(p.sparsify(stack), HPresolve::Result::kOk);
    EXPECT_TRUE(stack.hasReductionOfKind(Kind::kEqualityRowAdditions));
    // the row is left as u <= 3, which the singleton sweep turns into a bound
    EXPECT_TRUE(p.rowRemoved[1]);
    EXPECT_DOUBLE_EQ(p.model->col_upper_[3], 3.0);
}

TEST(PresolveStore, EntriesCancelFreeSlotsAndTraversalOrders) {
    HgLp lp = denseLp({{1, 2, 3}, {4, 0, 5}}, {-kInf, -kInf}, {10, 10}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1});
    HgOptions options = quiet();
    HgTimer timer;
    HPresolve p;
    ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
    EXPECT_EQ(p.numLiveNonzeros(), 5);
    // sorted row traversal is ascending in the column
    p.storeRow(0);
    ASSERT_EQ(p.storedRowSlots.size(), 3u);
    EXPECT_EQ(p.entryCol[p.storedRowSlots[0]], 0);
    EXPECT_EQ(p.entryCol[p.storedRowSlots[2]], 2);
    // column traversal: most recently linked first
    std::vector<int> rows;
    for (int s = p.colFirst[0]; s != -1; s = p.colNextEntry[s]) rows.push_back(p.entryRow[s]);
    EXPECT_EQ(rows, (std::vector<int>{1, 0}));
    // cancelling an entry frees its slot; the next new entry reuses it
    const int slot = p.locateEntry(1, 2);
    ASSERT_GE(slot, 0);
    p.addToEntry(1, 2, -5.0);
    EXPECT_EQ(p.locateEntry(1, 2), -1);
    EXPECT_EQ(p.rowLength[1], 1);
    EXPECT_EQ(p.entryValue[slot], 0.0);
    EXPECT_EQ(p.singletonRowQueue.back(), 1);
    p.addToEntry(1, 1, 7.0);
    EXPECT_EQ(p.locateEntry(1, 1), slot);
    EXPECT_EQ(p.rowLength[1], 2);
    // activities follow: row 1 max = 4*1 + 7*1
    EXPECT_DOUBLE_EQ(p.rowActivity.maxActivity(1), 11.0);
    EXPECT_DOUBLE_EQ(p.rowActivity.minActivity(1), 0.0);
    // residual with one unbounded column
    p.setColUpper(0, kInf);
    EXPECT_EQ(p.rowActivity.maxActivity(1), kInf);
    EXPECT_DOUBLE_EQ(p.rowActivity.residualMaxActivity(1, 0, 4.0), 7.0);
}

TEST(PresolveStore, ExplicitZerosAreNotLinked) {
    HgLp lp = denseLp({{1, 2}, {3, 4}}, {-kInf, -kInf}, {10, 10}, {1, 1}, {0, 0}, {1, 1});
    lp.a_matrix_.value_[1] = 0.0;  // column 0, row 1
    HgOptions options = quiet();
    HgTimer timer;
    HPresolve p;
    ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
    EXPECT_EQ(p.numLiveNonzeros(), 3);
    EXPECT_EQ(p.colLength[0], 1);
    EXPECT_EQ(p.locateEntry(1, 0), -1);
    std::vector<double> value;
    std::vector<int> index, start;
    p.toCSC(value, index, start);
    EXPECT_EQ(start, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(value, (std::vector<double>{1, 2, 4}));
}

TEST(PostsolveStack, IndexMapsUnknownKindsAndMergeChecks) {
    HgPostsolveStack stack;
    stack.initIndexMaps(5, 3);
    std::vector<int> newRow{0, -1, 1, -1, 2}, newCol{0, 1, 2};
    stack.compressIndexMaps(newRow, newCol);
    EXPECT_EQ(stack.getOrigRowIndex(2), 4);
    EXPECT_EQ(stack.getOrigRowIndex(1), 2);
    // parallel column merge checks
    EXPECT_FALSE(stack.pushParallelCol(0.0, 0, 1, 0, 1, 0, 1, false, false, 1e-6));
    EXPECT_FALSE(stack.pushParallelCol(2.5, 0, 5, 0, 5, 0, 1, true, true, 1e-6));
    EXPECT_FALSE(stack.pushParallelCol(3.0, 0, 1, 0, 1, 0, 1, true, true, 1e-6));
    EXPECT_TRUE(stack.pushParallelCol(2.0, 0, 1, 0, 1, 0, 1, true, true, 1e-6));
    EXPECT_EQ(stack.numReductions(), 1u);
    EXPECT_FALSE(stack.isColTransformable(0));
    // a column transform maps values back and forth
    stack.pushColTransform(2, 2.0, 1.0);
    const std::vector<double> red = stack.reducedColValues({1.0, 1.0, 5.0});
    EXPECT_DOUBLE_EQ(red[2], 2.0);
    EXPECT_DOUBLE_EQ(red[0], 3.0);  // x0 + 2 x1
    HgOptions options = quiet();
    HgSolution s;
    s.col_value = {3.0, 0.0, 2.0};
    s.row_value = {0, 0, 0};
    HgBasis b;
    ASSERT_TRUE(stack.undoReductions(options, s));
    EXPECT_DOUBLE_EQ(s.col_value[2], 5.0);
    EXPECT_NEAR(s.col_value[0] + 2 * s.col_value[1], 3.0, 1e-12);
    // a record of an unknown kind ends the undo with failure
    stack.pushRawKindForTesting(200);
    HgSolution t;
    t.col_value = {3.0, 0.0, 2.0};
    t.row_value = {0, 0, 0};
    EXPECT_FALSE(stack.undoReductions(options, t));
}

namespace {

// The same LP with its matrix stored row by row.
HgLp rowwise(const HgLp& colwise) {
    HgLp lp = colwise;
    auto& A = lp.a_matrix_;
    const auto& C = colwise.a_matrix_;
    A.format_ = MatrixFormat::kRowwise;
    A.start_.assign(lp.num_row_ + 1, 0);
    for (int p = 0; p < C.start_[lp.num_col_]; ++p) ++A.start_[C.index_[p] + 1];
    for (int i = 0; i < lp.num_row_; ++i) A.start_[i + 1] += A.start_[i];
    A.index_.assign(C.index_.size(), 0);
    A.value_.assign(C.value_.size(), 0.0);
    std::vector<int> pos(A.start_.begin(), A.start_.end() - 1);
    for (int j = 0; j < lp.num_col_; ++j)
        for (int p = C.start_[j]; p < C.start_[j + 1]; ++p) {
            const int q = pos[C.index_[p]]++;
            A.index_[q] = j;
            A.value_[q] = C.value_[p];
        }
    return lp;
}

}  // namespace

// A model loaded into a presolve with an empty postsolve stack beside it
// (the presolve keeps pointers to the model and the options: not movable).
struct Loaded {
    HgLp lp;
    HgOptions options;
    HgTimer timer;
    HPresolve p;
    HgPostsolveStack stack;
    Loaded(HgLp model, HgOptions o = quiet(), int limit = -1) : lp(std::move(model)), options(std::move(o)) {
        loaded = p.okSetInput(lp, options, limit, &timer);
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    bool loaded = false;
};

TEST(PresolveStore, RowWiseInputFillsSlotsRowByRow) {
    Loaded f(rowwise(denseLp({{1, 2, 3}, {4, 0, 5}}, {-kInf, -kInf}, {10, 10}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1})));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.p.entryRow, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(f.p.entryCol, (std::vector<int>{0, 1, 2, 0, 2}));
    // column 0 links slot 0 (row 0), then slot 3 (row 1): the newer comes first
    std::vector<int> rows;
    for (int s = f.p.colFirst[0]; s != -1; s = f.p.colNextEntry[s]) rows.push_back(f.p.entryRow[s]);
    EXPECT_EQ(rows, (std::vector<int>{1, 0}));
}

TEST(PresolveStore, EditsOfARowEmptyItsLiftingRecords) {
    Loaded f(denseLp({{1, 2, 3}, {4, 0, 5}}, {-kInf, -kInf}, {10, 10}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(f.loaded);
    HPresolve& p = f.p;
    p.probingRowRecords[0][1u] = 0.5;
    p.probingRowRecords[1][2u] = 0.25;
    // removing a nonzero of row 0 empties row 0's records and leaves row 1's
    p.unlinkEntry(p.locateEntry(0, 1));
    ASSERT_EQ(p.probingRowRecords.count(0), 1u);
    EXPECT_TRUE(p.probingRowRecords[0].empty());
    EXPECT_EQ(p.probingRowRecords[1].size(), 1u);
    // changing a coefficient of row 1 empties row 1's records; the key stays
    p.addToEntry(1, 0, 1.0);
    ASSERT_EQ(p.probingRowRecords.count(1), 1u);
    EXPECT_TRUE(p.probingRowRecords[1].empty());
}

TEST(PresolveStore, ContinuousBoundSetToItsValueQueuesTheRows) {
    Loaded f(denseLp({{1, 2}, {4, 5}}, {-kInf, -kInf}, {10, 10}, {1, 1}, {0, 0}, {3, 3}));
    ASSERT_TRUE(f.loaded);
    HPresolve& p = f.p;
    auto unqueue = [&] {
        p.changedRows.clear();
        p.rowChanged.assign(2, 0);
    };
    unqueue();
    p.setColUpper(0, 3.0);
    EXPECT_EQ(p.changedRows, (std::vector<int>{1, 0}));
    unqueue();
    p.setColLower(0, 0.0);
    EXPECT_EQ(p.changedRows, (std::vector<int>{1, 0}));
    // an integer bound that rounds to its value is no change
    f.lp.integrality_[1] = HgVarType::kInteger;
    unqueue();
    p.setColUpper(1, 3.0 + 1e-9);
    EXPECT_TRUE(p.changedRows.empty());
    EXPECT_EQ(f.lp.col_upper_[1], 3.0);
}

TEST(PresolveStore, RowGivingUpItsDualSignWithdrawsTheDualBoundsItsColumnsImplied) {
    // min -x0, x0 >= 0, in x0 + x1 >= 1 (dual >= 0) and x0 + x2 <= 4 (dual <= 0):
    // the dual constraint of x0, y0 + y1 <= -1, with y0 >= 0 gives y1 <= -1
    Loaded f(denseLp({{1, 1, 0}, {1, 0, 1}}, {1, -kInf}, {kInf, 4}, {-1, 0, 0}, {0, 0, 0}, {kInf, 3, 3}));
    ASSERT_TRUE(f.loaded);
    HPresolve& p = f.p;
    p.deriveRowDualBounds(1, 0, 1.0);
    ASSERT_EQ(p.impliedRowDualUpper[1], -1.0);
    ASSERT_EQ(p.impliedRowDualUpperCol[1], 0);
    // a tighter own bound leaves the derivation standing
    p.setRowDualLower(0, 0.5);
    EXPECT_EQ(p.impliedRowDualUpper[1], -1.0);
    // row 0 held as an equation: y0 is free and y1 <= -1 no longer follows
    p.setRowDualLower(0, -kInf);
    EXPECT_EQ(p.impliedRowDualUpper[1], kInf);
    EXPECT_EQ(p.impliedRowDualUpperCol[1], -1);
    EXPECT_TRUE(p.rowsDualImpliedByCol[0].empty());
}

TEST(PresolveReductions, ForcingColumnSwitchedOffLeavesANonzeroDualActivityAlone) {
    // x0 free below, in an equation (dual free) and a <= row: its own dual
    // activity maximum is infinite, so it is no forcing column; every
    // reduction is over the limit of 0
    Loaded f(denseLp({{1, 1}, {1, 0}}, {2, -kInf}, {2, 5}, {0, 1}, {-kInf, 0}, {4, 4}), quiet(), 0);
    ASSERT_TRUE(f.loaded);
    f.p.ruleLogger.allowRule[kPresolveRuleForcingCol] = false;
    EXPECT_EQ(f.p.weaklyDominatedCol(f.stack, 0, 0.0, -kInf, 4, 1, false), HPresolve::Result::kOk);
    EXPECT_FALSE(f.p.colRemoved[0]);
    EXPECT_EQ(f.stack.numReductions(), 0u);
}

TEST(PresolveReductions, EquationAdditionShiftsSidesWithTheExactProduct) {
    // target 0.3 <= x0 + x1 + x2 <= 10; equation x0 + x1 = 3 added with scale 0.1
    Loaded f(denseLp({{1, 1, 1}, {1, 1, 0}}, {0.3, 3}, {10, 3}, {1, 1, 1}, {0, 0, 0}, {5, 5, 5}));
    ASSERT_TRUE(f.loaded);
    const HgDoubleDouble exact = HgDoubleDouble(-0.1) * 3.0 + 0.3;
    f.p.equalityRowAddition(f.stack, 1, 0, -0.1, {{0, 1.0}, {1, 1.0}});
    EXPECT_EQ(f.lp.row_lower_[0], exact.value());
    EXPECT_NE(f.lp.row_lower_[0], 0.3 + -0.1 * 3.0);
}

namespace {

// Developer-log options that print to the console, and a count of a text.
HgOptions devLogToConsole() {
    HgOptions options;
    options.output_flag = true;
    options.log_to_console = true;
    options.log_dev_level = 1;
    return options;
}
int occurrences(const std::string& out, const std::string& text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PresolveReductions, InfeasibleSingletonAfterAReductionIsLoggedOncePerCall) {
    struct Fixture {
        const char* name;
        HgLp lp;
        bool forcing;  // a forcing row 0 (upper side), else a doubleton equation 0
    };
    const std::vector<Fixture> fixtures{
        // x + y = 1 and 2x + y >= 5 over [0, 1]: substituting one column
        // leaves an infeasible singleton row
        {"doubleton equation", denseLp({{1, 1}, {2, 1}}, {1, 5}, {1, kInf}, {1, 1}, {0, 0}, {1, 1}), false},
        // x + y <= 0 forces x = y = 0; then x + z >= 5 is z >= 5 over [0, 1]
        {"forcing row", denseLp({{1, 1, 0}, {1, 0, 1}}, {-kInf, 5}, {0, kInf}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}),
         true},
    };
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.name);
        Loaded f(fx.lp, devLogToConsole());
        ASSERT_TRUE(f.loaded);
        testing::internal::CaptureStdout();
        const HPresolve::Result r =
            fx.forcing ? f.p.checkForcingRow(f.stack, 0, -1, f.lp.row_upper_[0], HgPostsolveStack::RowType::kLeq)
                       : f.p.doubletonEquation(f.stack, 0, HgPostsolveStack::RowType::kEq);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, HPresolve::Result::kPrimalInfeasible);
        EXPECT_EQ(occurrences(out, "rowPresolve(postsolve_stack, row) returns - kPrimalInfeasible!"), 1) << out;
        EXPECT_EQ(occurrences(out, "removeRowSingletons(postsolve_stack) returns - kPrimalInfeasible!"), 1) << out;
    }
}

// Rows of badly scaled LPs whose sides carry the rounding noise of earlier
// substitutions: a gap that is small against the row's terms, or small in
// the row's own units while large in a column's, proves no infeasibility.
TEST(PresolveReductions, RoundingNoiseOfScaledRowsIsNotInfeasibility) {
    const HgOptions options = quiet();
    struct Noisy {
        const char* name;
        HgLp lp;
        bool infeasible;
    };
    std::vector<Noisy> cases;
    // -6.3242055e-6 x0 = -6.3242781e-6 asks x0 = 1.0000115 > 1; at x0 = 1 the
    // row is off by 7e-11
    cases.push_back({"singleton row with a tiny coefficient",
                     denseLp({{-6.3242055248618785e-06, 0}, {1, 1}}, {-6.3242780594663373e-06, 0.5},
                             {-6.3242780594663373e-06, kInf}, {1, 1}, {0, 0}, {1, 1}),
                     false});
    // -37.23 x0 - 0.01371 x1 = -34.87824 + 5e-8 with x0 in [0, 0.9], x1 >= 2544:
    // the row meets its side within 5e-8, yet x1 <= 2544 - 3.6e-6 follows
    cases.push_back({"doubleton equation whose kept column crosses",
                     denseLp({{-37.23, -0.01371, 0}, {0, 1, 1}}, {-34.87824 + 5e-8, -kInf},
                             {-34.87824 + 5e-8, 20000}, {1, 1, -1}, {0, 2544, 0}, {0.9, 10000, 10}),
                     false});
    // x0 + x1 + 73.25 x2 = 7328 with x0, x1 in [0, 1], x2 in [0, 100]: a gap of 1
    // against terms of 7325 stays infeasible
    cases.push_back({"row gap large against its terms",
                     denseLp({{1, 1, 73.25}, {1, -1, 1}}, {7328, -kInf}, {7328, 50}, {1, 1, 1}, {0, 0, 0},
                             {1, 1, 100}),
                     true});
    for (Noisy& c : cases) {
        SCOPED_TRACE(c.name);
        HgLp lp = c.lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
        const HgModelStatus status = p.run(stack);
        EXPECT_EQ(status == HgModelStatus::kInfeasible, c.infeasible);
    }
}

// A row emptied by fixed columns keeps in its sides the rounding error of the
// terms moved into them, which is as large as those terms allow: only a side
// beyond the tolerance relative to that size proves the row infeasible.
TEST(PresolveReductions, EmptiedRowIsJudgedAgainstTheTermsMovedIntoIt) {
    const double big = std::ldexp(1.0, 33), small = std::ldexp(1.0, -21);
    struct Emptied {
        const char* name;
        HgLp lp;
        std::vector<int> fixOrder;
        HPresolve::Result expected;
    };
    std::vector<Emptied> cases;
    // x0 - x1 + x2 - x3 = 0 at x0 = x1 = 2^33, x2 = x3 = 2^-21 holds exactly;
    // fixing x2, x0, x1, x3 in turn leaves 2^-21 (4.8e-7) in the sides, since
    // 2^33 + 2^-21 rounds to 2^33
    cases.push_back({"rounding leftover", denseLp({{1, -1, 1, -1}}, {0}, {0}, {0, 0, 0, 0},
                                                  {big, big, small, small}, {big, big, small, small}),
                     {2, 0, 1, 3}, HPresolve::Result::kOk});
    // x0 - x1 = 1e-3 at x0 = x1 = 5 is off by 1e-3, far beyond 1e-7 * 5
    cases.push_back({"real gap", denseLp({{1, -1}}, {1e-3}, {1e-3}, {0, 0}, {5, 5}, {5, 5}), {0, 1},
                     HPresolve::Result::kPrimalInfeasible});
    for (Emptied& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(c.lp);
        ASSERT_TRUE(f.loaded);
        for (int col : c.fixOrder) EXPECT_FALSE(f.p.fixColAtLower(f.stack, col));
        ASSERT_EQ(f.p.rowLength[0], 0);
        // both leftovers are beyond the absolute tolerance
        EXPECT_GT(f.lp.row_lower_[0], 4 * f.options.primal_feasibility_tolerance);
        EXPECT_EQ(f.p.rowPresolve(f.stack, 0), c.expected);
        if (c.expected == HPresolve::Result::kOk) {
            EXPECT_TRUE(f.p.rowRemoved[0]);
        }
    }
}

// The index sets of implied bounds: set semantics, increasing order, and the
// renumbering of a shrink that drops removed indices.
TEST(PresolveStore, SortedIndexSetKeepsSetOrderAndRenumbers) {
    presolve::SortedIndexSet set;
    for (int i : {7, 3, 9, 3, 0, 7}) set.insert(i);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0, 3, 7, 9}));
    set.erase(5);  // not a member: nothing changes
    set.erase(3);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0, 7, 9}));
    // 0 -> 0, 7 removed, 9 past the map's range
    set.insert(4);
    set.remap({0, -1, -1, -1, 1, -1, -1, -1});
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0, 1}));
    EXPECT_EQ(set.size(), 2u);
    set.clear();
    EXPECT_TRUE(set.empty());
}

// A set that outgrows the members kept inside it, and copies and moves of
// sets held inside and outside: each keeps its own members in order.
TEST(PresolveStore, SortedIndexSetKeepsItsMembersWhenGrownCopiedAndMoved) {
    auto members = [](const presolve::SortedIndexSet& s) { return std::vector<int>(s.begin(), s.end()); };
    presolve::SortedIndexSet big;
    for (int i = 20; i > 0; i -= 2) big.insert(i);
    big.insert(5);
    EXPECT_EQ(members(big), (std::vector<int>{2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20}));
    for (int i : {2, 20, 11, 10}) big.erase(i);
    EXPECT_EQ(members(big), (std::vector<int>{4, 5, 6, 8, 12, 14, 16, 18}));
    presolve::SortedIndexSet small;
    small.insert(3);
    small.insert(1);

    presolve::SortedIndexSet bigCopy(big), smallCopy(small);
    big.insert(0);
    small.insert(2);
    EXPECT_EQ(members(bigCopy), (std::vector<int>{4, 5, 6, 8, 12, 14, 16, 18}));
    EXPECT_EQ(members(smallCopy), (std::vector<int>{1, 3}));
    smallCopy = bigCopy;  // grows past its inside members
    EXPECT_EQ(members(smallCopy), members(bigCopy));
    bigCopy = small;
    EXPECT_EQ(members(bigCopy), (std::vector<int>{1, 2, 3}));

    presolve::SortedIndexSet movedBig(std::move(big)), movedSmall(std::move(small));
    EXPECT_EQ(members(movedBig), (std::vector<int>{0, 4, 5, 6, 8, 12, 14, 16, 18}));
    EXPECT_EQ(members(movedSmall), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(big.empty());  // NOLINT: a moved-from set is empty and usable
    big.insert(9);
    EXPECT_EQ(members(big), (std::vector<int>{9}));
    movedSmall = std::move(movedBig);
    EXPECT_EQ(members(movedSmall), (std::vector<int>{0, 4, 5, 6, 8, 12, 14, 16, 18}));

    // a vector of sets grown and compacted as a shrink does
    std::vector<presolve::SortedIndexSet> sets(3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= 3 * k; ++i) sets[k].insert(i);
    sets.resize(40);
    sets[0] = std::move(sets[2]);
    sets.resize(2);
    EXPECT_EQ(members(sets[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(members(sets[1]), (std::vector<int>{0, 1, 2, 3}));
}

// Sets that grow to thousands of members (the columns one long row implies
// bounds for) and shrink again, under random insertions and erasures with
// runs of neighbouring indices (which share table slots), checked against
// std::set after every step of a few kinds: the members in increasing order,
// the count, copies and moves taken on the way, a renumbering, and a clear.
TEST(PresolveStore, SortedIndexSetMatchesStdSetWhenLargeAndChurned) {
    auto members = [](const presolve::SortedIndexSet& s) { return std::vector<int>(s.begin(), s.end()); };
    auto plainMembers = [](const std::set<int>& s) { return std::vector<int>(s.begin(), s.end()); };
    struct Case {
        int range;    // indices drawn from [0, range)
        int steps;
        int eraseIn;  // an erasure once in so many steps
    };
    const Case cases[] = {{100, 4000, 3}, {5000, 20000, 4}, {200000, 30000, 2}, {70, 3000, 2}};
    std::uint64_t state = 12345;
    auto draw = [&](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        presolve::SortedIndexSet set;
        std::set<int> plain;
        for (int step = 0; step < c.steps; ++step) {
            const int base = draw(c.range);
            const int run = 1 + draw(8);
            const bool erase = draw(c.eraseIn) == 0;
            for (int i = base; i < std::min(c.range, base + run); ++i) {
                if (erase) {
                    set.erase(i);
                    plain.erase(i);
                } else {
                    set.insert(i);
                    plain.insert(i);
                }
            }
            ASSERT_EQ(set.size(), plain.size());
            if (step % 997 == 0) {
                ASSERT_EQ(members(set), plainMembers(plain));
                presolve::SortedIndexSet copy(set);
                presolve::SortedIndexSet assigned;
                assigned.insert(c.range + 1);
                assigned = copy;
                presolve::SortedIndexSet moved(std::move(copy));
                EXPECT_EQ(members(moved), plainMembers(plain));
                EXPECT_EQ(members(assigned), plainMembers(plain));
                moved.insert(c.range + 2);  // the original keeps its members
                EXPECT_EQ(members(set), plainMembers(plain));
            }
        }
        EXPECT_EQ(members(set), plainMembers(plain));
        // erase most members again, walking a sorted copy as the bound drops do
        const std::vector<int> all = members(set);
        for (std::size_t k = 0; k < all.size(); ++k)
            if (k % 10 != 0) {
                set.erase(all[k]);
                plain.erase(all[k]);
            }
        EXPECT_EQ(members(set), plainMembers(plain));
        // renumber: every third index goes, the rest close up
        std::vector<int> newIndex(c.range, -1);
        int kept = 0;
        for (int i = 0; i < c.range; ++i)
            if (i % 3 != 0) newIndex[i] = kept++;
        set.remap(newIndex);
        std::set<int> renumbered;
        for (int i : plain)
            if (newIndex[i] != -1) renumbered.insert(newIndex[i]);
        EXPECT_EQ(members(set), plainMembers(renumbered));
        EXPECT_EQ(set.size(), renumbered.size());
        set.clear();
        EXPECT_TRUE(set.empty());
        EXPECT_TRUE(members(set).empty());
        set.insert(3);
        EXPECT_EQ(members(set), (std::vector<int>{3}));
    }
}

// A set whose nodes come from a pool: erased nodes are handed out again,
// and the set orders and finds its members as a plain set does.
TEST(PresolveStore, NodePoolRecyclesTheNodesOfASet) {
    presolve::NodePool pool;
    using Set = std::set<std::pair<int, int>, std::less<std::pair<int, int>>,
                         presolve::NodePoolAllocator<std::pair<int, int>>>;
    Set set{presolve::NodePoolAllocator<std::pair<int, int>>(&pool)};
    std::set<std::pair<int, int>> plain;
    for (int i = 0; i < 300; ++i) {
        const std::pair<int, int> p((i * 37) % 11, i);
        set.insert(p);
        plain.insert(p);
    }
    const std::pair<int, int>* first = &*set.begin();
    set.erase(set.begin());
    plain.erase(plain.begin());
    set.insert({-1, 0});  // takes the node just freed
    plain.insert({-1, 0});
    EXPECT_EQ(&*set.begin(), first);
    const std::pair<int, int> member((14 * 37) % 11, 14);
    auto node = set.extract(member);
    ASSERT_FALSE(node.empty());
    node.value().first = 12;
    set.insert(std::move(node));
    plain.erase(member);
    plain.insert({12, 14});
    EXPECT_TRUE(std::equal(set.begin(), set.end(), plain.begin(), plain.end()));
    set.clear();
    EXPECT_TRUE(set.empty());
}

// The order of the equations against an ordered set of (key, row) under
// random filing, removal and refiling: the short-key walk (first, next after
// a row) and the full order agree with the set's order, for row counts on
// both sides of the bitsets' word and summary boundaries.
TEST(PresolveStore, EquationOrderKeepsTheOrderOfKeyAndRow) {
    for (int numRow : {1, 63, 64, 65, 700, 4096, 4097, 9000}) {
        SCOPED_TRACE(numRow);
        presolve::EquationOrder order;
        order.reset(numRow);
        std::set<std::pair<int, int>> plain;
        std::vector<int> key(numRow, -1);
        std::uint64_t state = 12345 + numRow;
        auto draw = [&state](int n) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
        };
        auto shortWalk = [&]() {
            std::vector<int> rows;
            for (int r = order.firstShort(); r != -1; r = order.nextShort(r)) rows.push_back(r);
            return rows;
        };
        auto plainShort = [&]() {
            std::vector<int> rows;
            for (const auto& p : plain)
                if (p.first <= presolve::EquationOrder::kShortKey) rows.push_back(p.second);
            return rows;
        };
        for (int step = 0; step < 4 * numRow + 50; ++step) {
            const int r = draw(numRow);
            const int k = draw(7);  // keys 0..6: short and long ones
            if (key[r] < 0) {
                order.insert(k, r);
                plain.insert({k, r});
                key[r] = k;
            } else if (draw(3) == 0) {
                order.erase(r);
                plain.erase({key[r], r});
                key[r] = -1;
            } else {
                order.rekey(r, k);
                plain.erase({key[r], r});
                plain.insert({k, r});
                key[r] = k;
            }
            if (step % 97 == 0 || step + 1 == 4 * numRow + 50) {
                ASSERT_EQ(order.size(), static_cast<int>(plain.size()));
                ASSERT_EQ(order.empty(), plain.empty());
                ASSERT_EQ(shortWalk(), plainShort());
                std::vector<int> all, expect;
                order.inOrder(all);
                for (const auto& p : plain) expect.push_back(p.second);
                ASSERT_EQ(all, expect);
                // the row after each member, as the set's successor gives it
                for (auto it = plain.begin(); it != plain.end(); ++it) {
                    auto next = std::next(it);
                    const int want = next != plain.end() && it->first <= presolve::EquationOrder::kShortKey &&
                                             next->first <= presolve::EquationOrder::kShortKey
                                         ? next->second
                                         : -1;
                    ASSERT_EQ(order.nextShort(it->second), want) << "row " << it->second;
                    ASSERT_EQ(order.key(it->second), it->first);
                }
            }
        }
    }
}

TEST(PresolveReductions, WeaklyDominatedColumnIsFixedOnlyWhenTheCostItMayLoseIsWithinTolerance) {
    // min c x0 + x1 + x2 with x0 + x1 >= 1 and x0 + x2 >= 0.5, x0 in [0, U]:
    // the rows push x0 up, its reduced cost is at most c. Fixing x0 at U
    // loses up to c U against the optimum (x0 = 1, objective c).
    struct Case {
        const char* name;
        double cost, upper;
        bool fixedAtUpper;
    };
    const std::vector<Case> table{
        {"reduced cost within tolerance over a huge range", 1e-8, 2e8, false},
        {"same reduced cost over a unit range", 1e-8, 1, true},
        {"zero reduced cost bound", 0, 2e8, true},
        {"negative reduced cost", -1, 2e8, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Loaded f(denseLp({{1, 1, 0}, {1, 0, 1}}, {1, 0.5}, {kInf, kInf}, {c.cost, 1, 1}, {0, 0, 0}, {c.upper, 10, 10}));
        ASSERT_TRUE(f.loaded);
        EXPECT_EQ(f.p.detectDominatedCol(f.stack, 0, false), HPresolve::Result::kOk);
        EXPECT_EQ(f.p.colRemoved[0] != 0, c.fixedAtUpper);
        if (c.fixedAtUpper) {
            ASSERT_EQ(f.stack.numReductions(), 1u);
            EXPECT_EQ(f.stack.reductionKind(0), Kind::kFixedCol);
            EXPECT_EQ(f.lp.offset_, c.cost * c.upper);
        } else {
            EXPECT_EQ(f.stack.numReductions(), 0u);
        }
    }
}

namespace {

// The activity sums of a loaded store against sums made term by term, in
// slot order, through addTerm: equal bit for bit (double-double parts and
// infinity counts).
void expectSumsOfTerms(const HPresolve& p, const HgLp& lp) {
    HgActivityBounds rows, cols;
    rows.bind(&lp.col_lower_, &lp.col_upper_, &p.impliedColLower, &p.impliedColUpper, &p.impliedColLowerRow,
              &p.impliedColUpperRow);
    cols.bind(&p.rowDualLower, &p.rowDualUpper, &p.impliedRowDualLower, &p.impliedRowDualUpper,
              &p.impliedRowDualLowerCol, &p.impliedRowDualUpperCol);
    rows.resizeSums(lp.num_row_);
    cols.resizeSums(lp.num_col_);
    for (std::size_t s = 0; s < p.entryValue.size(); ++s) {
        if (p.entryValue[s] == 0) continue;
        rows.addTerm(p.entryRow[s], p.entryCol[s], p.entryValue[s]);
        cols.addTerm(p.entryCol[s], p.entryRow[s], p.entryValue[s]);
    }
    auto same = [](const std::vector<HgDoubleDouble>& a, const std::vector<HgDoubleDouble>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i].hi, &b[i].hi, sizeof(double)) != 0 ||
                std::memcmp(&a[i].lo, &b[i].lo, sizeof(double)) != 0)
                return false;
        return true;
    };
    for (const auto& [got, want] : {std::pair{&p.rowActivity, &rows}, std::pair{&p.colDualActivity, &cols}}) {
        EXPECT_TRUE(same(got->minSum, want->minSum));
        EXPECT_TRUE(same(got->maxSum, want->maxSum));
        EXPECT_TRUE(same(got->ownMinSum, want->ownMinSum));
        EXPECT_TRUE(same(got->ownMaxSum, want->ownMaxSum));
        EXPECT_EQ(got->minInfCount, want->minInfCount);
        EXPECT_EQ(got->maxInfCount, want->maxInfCount);
        EXPECT_EQ(got->ownMinInfCount, want->ownMinInfCount);
        EXPECT_EQ(got->ownMaxInfCount, want->ownMaxInfCount);
    }
}

}  // namespace

// A load without implied bounds fills the tight sums from the own ones; a
// reload with implied bounds adds every term to all four sums. Both give
// the sums of the terms one by one.
TEST(PresolveStore, LoadedActivitySumsAreTheSumsOfTheirTerms) {
    HgOptions options;
    options.output_flag = false;
    for (const char* name : {"afiro", "bore3d", "e226", "scorpion"}) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp));
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
        ASSERT_TRUE(p.rowActivity.noImpliedBounds());
        expectSumsOfTerms(p, lp);
        // An implied bound on a column met by several rows and on a row dual.
        p.impliedColLower[0] = 0.5 * lp.col_lower_[0] - 1.0;
        p.impliedColLowerRow[0] = lp.a_matrix_.index_[lp.a_matrix_.start_[0]];
        p.impliedColUpper[1] = 3.0;
        p.impliedColUpperRow[1] = -1;
        p.impliedRowDualUpper[0] = 2.0;
        p.impliedRowDualUpperCol[0] = 0;
        ASSERT_FALSE(p.rowActivity.noImpliedBounds());
        ASSERT_FALSE(p.colDualActivity.noImpliedBounds());
        ASSERT_TRUE(p.okFromCSC(lp.a_matrix_.value_, lp.a_matrix_.index_, lp.a_matrix_.start_));
        expectSumsOfTerms(p, lp);
    }
}

// Terms at bounds of 0 beside sums that overflow (a bound near the top of
// the double range, a huge coefficient) and sums of opposite terms that
// cancel to 0: the load still gives the sums of the terms one by one.
TEST(PresolveStore, LoadedActivitySumsAreTheSumsOfTheirTermsAlsoWhenTheyOverflow) {
    const double big = 1e300;
    Loaded f(denseLp({{1e10, -1, 0, 1}, {-2, 2, 3, 0}, {0, 5, -5, 1}}, {-kInf, 0, 0}, {0, kInf, 0},
                     {1, -1, 0, 0}, {0, -big, 0, -kInf}, {big, 0, 0, 0}));
    ASSERT_TRUE(f.loaded);
    expectSumsOfTerms(f.p, f.lp);
    EXPECT_FALSE(std::isfinite(f.p.rowActivity.maxActivity(0)));
}
