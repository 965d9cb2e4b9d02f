// Forcing rows: a row whose side equals the extreme activity its columns'
// bounds allow admits a single point, so every column sits at the bound that
// attains the extreme. The cases state that point by hand; the records come
// in the order postsolve undoes them (the forcing row, the fixings, then the
// row as redundant).
#include <vector>

#include <gtest/gtest.h>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;
using Kind = HgPostsolveStack::ReductionKind;
using RowType = HgPostsolveStack::RowType;

namespace {

HgLp oneRowLp(std::vector<double> a, double lower, double upper, std::vector<double> cl, std::vector<double> cu) {
    HgLp lp;
    lp.num_row_ = 1;
    lp.num_col_ = static_cast<int>(a.size());
    lp.col_cost_.assign(a.size(), 1.0);
    lp.col_lower_ = cl;
    lp.col_upper_ = cu;
    lp.row_lower_ = {lower};
    lp.row_upper_ = {upper};
    auto& A = lp.a_matrix_;
    A.format_ = MatrixFormat::kColwise;
    A.num_col_ = lp.num_col_;
    A.num_row_ = 1;
    A.start_.assign(1, 0);
    for (double v : a) {
        if (v != 0) {
            A.index_.push_back(0);
            A.value_.push_back(v);
        }
        A.start_.push_back(static_cast<int>(A.index_.size()));
    }
    return lp;
}

struct ForcingCase {
    const char* name;
    HgLp lp;
    int direction;                  // +1: the lower side meets the maximum activity, -1: the upper the minimum
    std::vector<HgVarType> types;   // empty: all continuous
    int tightenImpliedUpperOf;      // -1: none; else that column gets an implied upper bound inside its box
    HPresolve::Result result;
    std::vector<double> point;      // empty: the row is left alone (or the model is infeasible)
};

}  // namespace

TEST(PresolveForcingRow, SidesAtTheExtremeActivityFixEveryColumn) {
    const std::vector<ForcingCase> cases{
        // x0 + x1 >= 2 over [0, 1]^2 holds at (1, 1) alone
        {"greater-equal row at its maximum", oneRowLp({1, 1}, 2, kInf, {0, 0}, {1, 1}), +1, {}, -1,
         HPresolve::Result::kOk, {1, 1}},
        // x0 - x1 <= -1 over [0, 1]^2 holds at (0, 1) alone: one column goes to
        // its lower bound, the other (negative coefficient) to its upper
        {"less-equal row at its minimum", oneRowLp({1, -1}, -kInf, -1, {0, 0}, {1, 1}), -1, {}, -1,
         HPresolve::Result::kOk, {0, 1}},
        // 2 x0 + 3 x1 = 13 over [-1, 2] x [0, 3]: the maximum 4 + 9 attained at (2, 3)
        {"equation at its maximum", oneRowLp({2, 3}, 13, 13, {-1, 0}, {2, 3}), +1, {}, -1, HPresolve::Result::kOk,
         {2, 3}},
        // an implied upper bound of x0 below its own: the row's maximum is no
        // longer reached through the column's own bound, so nothing is forced
        {"implied bound tighter than the column's own", oneRowLp({1, 1}, 2, kInf, {0, 0}, {1, 1}), +1, {}, 0,
         HPresolve::Result::kOk, {}},
        // x0 integer in [0, 1.5], x0 + x1 >= 2.5: x0 = 1.5 is no integer point
        {"integer column forced to a fractional bound", oneRowLp({1, 1}, 2.5, kInf, {0, 0}, {1.5, 1}), +1,
         {HgVarType::kInteger, HgVarType::kContinuous}, -1, HPresolve::Result::kPrimalInfeasible, {}},
    };
    for (const ForcingCase& c : cases) {
        SCOPED_TRACE(c.name);
        HgLp lp = c.lp;
        HgOptions options;
        options.output_flag = false;
        HgTimer timer;
        HPresolve p;
        HgPostsolveStack stack;
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        // the load keeps integrality for a MIP presolve only; the forcing
        // test reads the column types from the model it works on
        if (!c.types.empty()) lp.integrality_ = c.types;
        if (c.tightenImpliedUpperOf >= 0) p.impliedColUpper[c.tightenImpliedUpperOf] = 0.5;
        const double side = c.direction > 0 ? lp.row_lower_[0] : lp.row_upper_[0];
        const HPresolve::Result r =
            p.checkForcingRow(stack, 0, c.direction, side, c.direction > 0 ? RowType::kGeq : RowType::kLeq);
        EXPECT_EQ(r, c.result);
        if (c.result != HPresolve::Result::kOk) continue;
        if (c.point.empty()) {
            EXPECT_EQ(stack.numReductions(), 0u);
            EXPECT_FALSE(p.rowRemoved[0]);
            continue;
        }
        EXPECT_TRUE(p.rowRemoved[0]);
        std::vector<Kind> kinds;
        for (std::size_t i = 0; i < stack.numReductions(); ++i) kinds.push_back(stack.reductionKind(i));
        std::vector<Kind> expected{Kind::kForcingRow};
        expected.insert(expected.end(), c.point.size(), Kind::kFixedCol);
        expected.push_back(Kind::kRedundantRow);
        EXPECT_EQ(kinds, expected);
        for (std::size_t j = 0; j < c.point.size(); ++j) {
            EXPECT_TRUE(p.colRemoved[j]) << j;
            EXPECT_EQ(lp.col_lower_[j], c.point[j]) << j;
            EXPECT_EQ(lp.col_upper_[j], c.point[j]) << j;
        }
    }
}
