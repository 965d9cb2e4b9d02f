// LP and Hessian assessment: messages and statuses of malformed models, the
// normalisations they make, and the Hessian normal form.
#include <cmath>

#include "tarvos/model/hg_lp_assess.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;
using Dense = std::vector<std::vector<double>>;

namespace {

// min x0 + x1, 0 <= x <= 4, 1 <= x0 + 2 x1 <= 5.
HgLp smallLp() {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 1;
    lp.col_cost_ = {1, 1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {4, 4};
    lp.row_lower_ = {1};
    lp.row_upper_ = {5};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 1;
    // Offsets 0, 1, 2 give each column one entry, and both entries lie in row 0.
    lp.a_matrix_.start_ = {0, 1, 2};
    lp.a_matrix_.index_ = {0, 0};
    lp.a_matrix_.value_ = {1, 2};
    return lp;
}

// Nothing is checked here, so malformed shapes such as a start array that is too short reach
// assessHessian as given.
HgHessian hessian(int dim, HessianFormat format, std::vector<int> start, std::vector<int> index,
                  std::vector<double> value) {
    HgHessian h;
    h.dim_ = dim;
    h.format_ = format;
    h.start_ = std::move(start);
    h.index_ = std::move(index);
    h.value_ = std::move(value);
    return h;
}

}  // namespace

// Every case edits a fresh copy of smallLp and states the status and a piece of the log that
// assessLp must produce for it.
TEST(TarvosAssess, MalformedLps) {
    const double nan = std::nan("");
    // The edit works in place. The message is searched as a substring, so it may begin in the
    // middle of a log line.
    struct Case {
        const char* name;
        std::function<void(HgLp&)> change;
        HgStatus status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"well formed", [](HgLp&) {}, HgStatus::kOk, ""},
        {"negative dimensions", [](HgLp& lp) { lp.num_col_ = -1; lp.num_row_ = -2; }, HgStatus::kError,
         "LP dimension validation (assessLp) fails on num_row = -2 >= 0"},
        {"short cost vector", [](HgLp& lp) { lp.col_cost_.pop_back(); }, HgStatus::kError,
         "LP dimension validation (assessLp) fails on col_cost.size() = 1 < 2 = num_col"},
        {"matrix column count", [](HgLp& lp) { lp.a_matrix_.num_col_ = 3; }, HgStatus::kError,
         "fails on a_matrix.num_col_ = 3 != 2 = num_col"},
        {"partitioned matrix", [](HgLp& lp) { lp.a_matrix_.format_ = MatrixFormat::kRowwisePartitioned; },
         HgStatus::kError, "fails on a_matrix_.format"},
        {"scale without factors", [](HgLp& lp) { lp.scale_.has_scaling = true; }, HgStatus::kError,
         "fails on scale_.num_col = 0 != 2"},
        {"infinite cost", [](HgLp& lp) { lp.col_cost_[0] = 1e20; }, HgStatus::kOk,
         "1 |cost| values greater than or equal to        1e+20 are treated as Infinity"},
        {"NaN cost", [nan](HgLp& lp) { lp.col_cost_[1] = nan; }, HgStatus::kError,
         "Col             1 has cost that is not a number"},
        {"NaN bound", [nan](HgLp& lp) { lp.row_upper_[0] = nan; }, HgStatus::kError,
         "Row             0 has a bound that is not a number"},
        {"crossing bounds", [](HgLp& lp) { lp.col_lower_[1] = 5; }, HgStatus::kWarning,
         "Col             1 has inconsistent bounds [           5,            4]"},
        {"crossing bounds of a semi-continuous column",
         [](HgLp& lp) {
             // Bounds [5, 4] cross just as in the previous case, but the semi-continuous type lets
             // them pass with kOk. The type list needs an entry per column, so column 0 is named
             // too.
             lp.col_lower_[1] = 5;
             lp.integrality_ = {HgVarType::kContinuous, HgVarType::kSemiContinuous};
         },
         HgStatus::kOk, ""},
        {"lower bound at infinity", [](HgLp& lp) { lp.col_lower_[0] = 1e20; lp.col_upper_[0] = 1e21; }, HgStatus::kError,
         "Col             0 has lower bound of        1e+20 >=        1e+20"},
        {"bound treated as infinite", [](HgLp& lp) { lp.row_lower_[0] = -1e20; }, HgStatus::kOk,
         "Rows:           1 lower bounds    less than or equal to       -1e+20 are treated as -Infinity"},
        {"duplicate matrix index",
         [](HgLp& lp) {
             // A second row comes first so that index 1 is in range and the repeat is the only
             // fault. Starts {0, 2, 2} put both entries in column 0 and leave column 1 empty.
             lp.num_row_ = lp.a_matrix_.num_row_ = 2;
             lp.row_lower_.push_back(0);
             lp.row_upper_.push_back(1);
             lp.a_matrix_.start_ = {0, 2, 2};
             lp.a_matrix_.index_ = {1, 1};
         },
         HgStatus::kError, "LP matrix packed vector 0, entry 1, is duplicate index 1"},
        {"NaN matrix value", [nan](HgLp& lp) { lp.a_matrix_.value_[1] = nan; }, HgStatus::kError,
         "LP matrix packed vector 1, entry 1, has value NaN"},
        {"small matrix value dropped", [](HgLp& lp) { lp.a_matrix_.value_[0] = 1e-10; }, HgStatus::kWarning,
         "LP matrix packed vector contains 1 |values| in [1e-10, 1e-10] less than or equal to 1e-09: ignored"},
        {"rows only: crossing rows pass",
         [](HgLp& lp) {
             // Without columns, the row bounds [7, 5] are still logged as inconsistent but do not
             // change the status. The old index and value entries stay in place beyond the final
             // start of 0.
             lp.num_col_ = lp.a_matrix_.num_col_ = 0;
             lp.a_matrix_.start_ = {0};
             lp.row_lower_[0] = 7;
         },
         HgStatus::kOk, "Row             0 has inconsistent bounds"},
    };
    TrvsLog log;
    HgOptions options;
    for (const Case& c : cases) {
        HgLp lp = smallLp();
        c.change(lp);
        // Messages left by the previous case are dropped, so the search below sees this model's
        // lines alone.
        log.take();
        EXPECT_EQ(assessLp(lp, options), c.status) << c.name;
        std::string all = log.all();
        // An empty string is found in any text, so a case without a message has nothing to search
        // for.
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << c.name << "\n" << all;
        }
        // Accepting the model is not enough here: the cost of 1e20 must be replaced by kHgInf and
        // the flag set.
        if (std::string(c.name) == "infinite cost") {
            EXPECT_EQ(lp.col_cost_[0], kHgInf);
            EXPECT_TRUE(lp.has_infinite_cost_);
        }
        // The dropped entry was the one in column 0, so starts {0, 1, 2} become {0, 0, 1} and the
        // entry of column 1 moves to the front.
        if (std::string(c.name) == "small matrix value dropped") {
            EXPECT_EQ(lp.a_matrix_.start_, (std::vector<int>{0, 0, 1}));
            EXPECT_EQ(lp.a_matrix_.index_.size(), 1u);
        }
    }
    // With a scale argument of 0 even a bound of 1e25 passes. The finite bound 5e19 passes with 1
    // and fails with 2 against the limit 1e20, while the infinite lower bound beside it does not
    // count.
    EXPECT_TRUE(scaledBoundsWithinLimit({1e25}, {kHgInf}, 0, 1e20));
    EXPECT_TRUE(scaledBoundsWithinLimit({-kHgInf}, {5e19}, 1, 1e20));
    EXPECT_FALSE(scaledBoundsWithinLimit({-kHgInf}, {5e19}, 2, 1e20));
    log.take();
    // True reports that a null pointer was found; it does not mean that the data passed.
    EXPECT_TRUE(checkUserColDataNotNull(options.log_options, nullptr, nullptr, nullptr));
    EXPECT_NE(log.all().find("User-supplied column upper bounds are NULL"), std::string::npos);
}

// The normal form is a lower triangle stored by columns, with the diagonal entry first in its
// column even when it is zero. Models a to e each need a different step to reach it; the rest
// covers rejected input, diagonal signs, extension and expansion.
TEST(TarvosAssess, HessianNormalForm) {
    TrvsLog log;
    HgOptions options;
    using F = HessianFormat;
    // Triangular with an upper-triangle entry: dropped with a warning.
    HgHessian a = hessian(2, F::kTriangular, {0, 1, 3}, {0, 0, 1}, {2, 1, 3});
    // Losing an entry does not change the status. The 1 in row 0 of column 1 lies above the
    // diagonal, so column 1 keeps just its 3.
    EXPECT_EQ(assessHessian(a, options), HgStatus::kOk);
    EXPECT_NE(log.all().find("Ignored 1 entries of Hessian in opposite triangle"), std::string::npos);
    EXPECT_EQ(a.start_, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a.index_, (std::vector<int>{0, 1}));
    EXPECT_EQ(a.value_, (std::vector<double>{2, 3}));
    // Square [[2, 1], [3, 4]] becomes the triangle of [[2, 2], [2, 4]].
    HgHessian b = hessian(2, F::kSquare, {0, 2, 4}, {0, 1, 0, 1}, {2, 3, 1, 4});
    EXPECT_EQ(assessHessian(b, options), HgStatus::kOk);
    EXPECT_EQ(b.format_, F::kTriangular);
    EXPECT_EQ(b.index_, (std::vector<int>{0, 1, 1}));
    // The pair 3 and 1 is replaced by its mean, 2, which keeps the quadratic form because 3 + 1 =
    // 2 + 2.
    EXPECT_EQ(b.value_, (std::vector<double>{2, 2, 4}));
    // Square [[0, 1], [-1, 0]] cancels completely.
    HgHessian c = hessian(2, F::kSquare, {0, 1, 2}, {1, 0}, {-1, 1});
    log.take();
    EXPECT_EQ(assessHessian(c, options), HgStatus::kOk);
    // Both off-diagonal places hold (1 - 1) / 2 = 0, and both are counted as ignored.
    EXPECT_NE(log.all().find("Normalised Hessian contains 2 |values| in [0, 0] less than 0: ignored"), std::string::npos);
    // The dimension survives although no entry does, so a Hessian that cancels completely gets no
    // explicit zero diagonal.
    EXPECT_EQ(c.dim_, 2);
    EXPECT_EQ(c.numNz(), 0);
    // Missing diagonals get explicit zeros.
    HgHessian d = hessian(3, F::kTriangular, {0, 1, 1, 1}, {2}, {5});
    EXPECT_EQ(assessHessian(d, options), HgStatus::kOk);
    // Column 0 grows from one entry to two and the empty columns 1 and 2 get one each, which moves
    // the starts to 0, 2 and 3 with the end at 4.
    EXPECT_EQ(d.start_, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(d.index_, (std::vector<int>{0, 2, 1, 2}));
    EXPECT_EQ(d.value_, (std::vector<double>{0, 5, 0, 0}));
    // Diagonal not first in its column: swapped to the front.
    HgHessian e = hessian(2, F::kTriangular, {0, 2, 3}, {1, 0, 1}, {7, 1, 2});
    EXPECT_EQ(assessHessian(e, options), HgStatus::kOk);
    // Index and value must move as a pair: column 0 goes from rows {1, 0} with values {7, 1} to
    // rows {0, 1} with values {1, 7}.
    EXPECT_EQ(e.index_, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(e.value_, (std::vector<double>{1, 7, 2}));

    // Holds a Hessian that must be rejected and a piece of the message that tells why. The loop
    // passes the member itself to assessHessian, which may change it, so the entries are not
    // const.
    struct Bad {
        HgHessian h;
        const char* message;
    };
    const double nan = std::nan("");
    std::vector<Bad> bad;
    // The starts must begin at 0; here the first is 1, which would leave entry 0 in no column.
    bad.push_back({hessian(2, F::kTriangular, {1, 1, 2}, {0, 1}, {1, 1}), "Hessian has nonzero value (1) for the start of column 0"});
    bad.push_back({hessian(2, F::kTriangular, {0, 2, 2}, {0, 0}, {1, 1}), "Hessian matrix packed vector 0, entry 1, is duplicate index 0"});
    // Row 5 does not exist in dimension 2, where the largest legal index is 1.
    bad.push_back({hessian(2, F::kTriangular, {0, 1, 2}, {0, 5}, {1, 1}), "is illegal index            5 >= 2 = vector dimension"});
    bad.push_back({hessian(2, F::kTriangular, {0, 1, 2}, {0, 1}, {1, nan}), "Hessian matrix packed vector 1, entry 1, has value NaN"});
    bad.push_back({hessian(2, F::kTriangular, {0, 1, 2}, {0, 1}, {1, kHgInf}), "greater than inf"});
    // Two columns need three starts, the last one marking the end of column 1, which {0, 1} does
    // not give.
    bad.push_back({hessian(2, F::kTriangular, {0, 1}, {0}, {1}), "start size = 2 < 3 = num vectors + 1"});
    for (Bad& x : bad) {
        log.take();
        EXPECT_EQ(assessHessian(x.h, options), HgStatus::kError) << x.message;
        EXPECT_NE(log.all().find(x.message), std::string::npos) << x.message;
    }

    HgHessian diag = hessian(3, F::kTriangular, {0, 1, 2, 3}, {0, 1, 2}, {1, -2, -3});
    log.take();
    // A negative diagonal entry alone rules out positive semidefiniteness, so no factorisation is
    // needed to refuse this matrix. The entries -2 and -3 count, the 1 does not.
    EXPECT_FALSE(checkHessianDiagonal(options, diag, ObjSense::kMinimize));
    EXPECT_NE(log.all().find("Hessian has 2 diagonal entries in [-3, 0) so is not positive semidefinite"), std::string::npos);
    HgHessian diag2 = hessian(2, F::kTriangular, {0, 1, 2}, {0, 1}, {1, 4});
    // For maximisation the test is mirrored, so the positive entries 1 and 4 are now the ones that
    // count.
    EXPECT_FALSE(checkHessianDiagonal(options, diag2, ObjSense::kMaximize));
    EXPECT_NE(log.all().find("Hessian has 2 diagonal entries in (0, 4] so is not negative semidefinite"), std::string::npos);

    // Extending keeps the objective; expanding gives the full symmetric matrix.
    HgHessian q = hessian(2, F::kTriangular, {0, 2, 3}, {0, 1, 1}, {2, 1, 4});
    const double before = q.objectiveValue({1, 2});
    // The off-diagonal 1 stands for two equal entries of the full matrix, so its term carries no
    // factor of one half: 1 + 2 + 8 = 11.
    EXPECT_EQ(before, 0.5 * 2 + 1 * 1 * 2 + 0.5 * 4 * 4);
    extendHessianDimension(4, q);
    EXPECT_EQ(q.dim_, 4);
    // The added columns have no curvature, so their values 3 and 4 add nothing.
    EXPECT_EQ(q.objectiveValue({1, 2, 3, 4}), before);
    std::vector<int> start, index;
    std::vector<double> value;
    expandHessianToSquare(q, start, index, value);
    // Columns 0 and 1 have two entries each because the off-diagonal 1 is mirrored into row 0 of
    // column 1. Columns 2 and 3 hold the explicit zeros that the extension put on the diagonal.
    EXPECT_EQ(start, (std::vector<int>{0, 2, 4, 5, 6}));
    EXPECT_EQ(index, (std::vector<int>{0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(value, (std::vector<double>{2, 1, 1, 4, 0, 0}));
    // A value equal to the lower limit 1e-9 is refused when the scale argument is 0.
    EXPECT_FALSE(hessianScaledValuesWithinLimits(hessian(1, F::kTriangular, {0, 1}, {0}, {1e-9}), 0, 1e-9, 1e15));
}

#include "tarvos/model/hg_lp_checks.h"

TEST(TarvosAssess, PrimalSolutionAssessment) {
    TrvsLog log;
    HgOptions options;
    HgLp lp = smallLp();
    HgSolution s;
    // These are outputs and start uninitialised, so the first call must write them even though it
    // returns an error.
    bool valid, integral, feasible;
    EXPECT_EQ(assessPrimalSolution("", options, lp, s, valid, integral, feasible), HgStatus::kError);
    EXPECT_FALSE(valid || integral || feasible);
    s.value_valid = true;
    s.col_value = {1, 1};
    // The activity is 1 * 1 + 2 * 1 = 3, which agrees with this value and lies inside the row
    // bounds [1, 5].
    s.row_value = {3};
    EXPECT_EQ(assessPrimalSolution("", options, lp, s, valid, integral, feasible), HgStatus::kOk);
    EXPECT_TRUE(valid && integral && feasible);
    // A row value that is not the activity makes the solution invalid.
    s.row_value = {3.5};
    // The value 3.5 is still inside [1, 5], so feasible turns false because of the residual 3.5 -
    // 3 = 0.5 and not because of a bound.
    EXPECT_EQ(assessPrimalSolution("", options, lp, s, valid, integral, feasible), HgStatus::kWarning);
    EXPECT_FALSE(valid || feasible);
    EXPECT_NE(log.all().find("Row      0 has         residual      of 0.5000"), std::string::npos);
    // Violations 1, 1.5, 3.5, 2: warnings for the first and third, count 4.
    HgLp wide;
    wide.num_col_ = 4;
    wide.col_cost_.assign(4, 0);
    wide.col_lower_.assign(4, 0);
    wide.col_upper_.assign(4, 1);
    wide.a_matrix_.num_col_ = 4;
    // Zero starts for four columns describe an empty matrix, so with no rows the column bounds are
    // all that can be violated.
    wide.a_matrix_.start_.assign(5, 0);
    HgSolution w;
    w.value_valid = true;
    w.col_value = {2, 2.5, 4.5, 3};
    log.take();
    EXPECT_EQ(assessPrimalSolution("", options, wide, w, valid, integral, feasible), HgStatus::kWarning);
    std::string all = log.all();
    EXPECT_NE(all.find("Col      0 has         infeasibility of 1.0000"), std::string::npos);
    EXPECT_EQ(all.find("Col      1 has"), std::string::npos);
    EXPECT_NE(all.find("Col      2 has         infeasibility of 3.5000"), std::string::npos);
    // The figures are the count, the largest violation and the sum 1 + 1.5 + 3.5 + 2 = 8. Column 1
    // is included although it has no line of its own.
    EXPECT_NE(all.find("Col     infeasibilities      4  3.5000  8.0000"), std::string::npos);
    // Semi-continuous: off at 0, infeasible and fractional at half its lower bound.
    wide.col_lower_[0] = 2;
    wide.col_upper_[0] = 4;
    wide.integrality_ = {HgVarType::kSemiContinuous, HgVarType::kInteger, HgVarType::kContinuous,
                         HgVarType::kContinuous};
    w.col_value = {0, 1, 0, 0};
    EXPECT_EQ(assessPrimalSolution("", options, wide, w, valid, integral, feasible), HgStatus::kOk);
    // The semi-continuous 1 is at distance 1 from both 0 and its lower bound 2, and the integer
    // column is 0.5 from a whole number. That gives count 2, largest 1 and sum 1.5.
    w.col_value = {1, 0.5, 0, 0};
    log.take();
    EXPECT_EQ(assessPrimalSolution("", options, wide, w, valid, integral, feasible), HgStatus::kWarning);
    EXPECT_NE(log.all().find("Integer infeasibilities      2  1.0000  1.5000"), std::string::npos);
}

TEST(TarvosAssess, NamesAndBounds) {
    TrvsLog log;
    HgOptions options;
    options.log_dev_level = 1;
    std::vector<std::string> names(100, "x");
    // The list now has a blank name besides 99 equal ones. The whole list is replaced by numbered
    // names, not just the blank entry.
    names[5] = "";
    int max_length = 8;
    EXPECT_EQ(sanitiseNames(options.log_options, "column", 100, names, max_length), HgStatus::kWarning);
    EXPECT_EQ(names[99], "c99");
    // The length is both a limit on entry and a result on return: the longest new names, c10 to
    // c99, have 3 characters.
    EXPECT_EQ(max_length, 3);
    std::vector<std::string> blank8 = {"ab cdefg", "x"};
    max_length = 8;
    EXPECT_EQ(sanitiseNames(options.log_options, "row", 2, blank8, max_length), HgStatus::kOk);
    // A name with a space passes with 8 characters above and fails with 9 here, although
    // max_length has been raised to 20. The caller's limit is therefore not what decides.
    std::vector<std::string> blank9 = {"ab cdefgh", "x"};
    max_length = 20;
    EXPECT_EQ(sanitiseNames(options.log_options, "row", 2, blank9, max_length), HgStatus::kError);
    log.take();
    EXPECT_TRUE(namesContainSpaces(options.log_options, 3, {"a b", "c d", "e f"}));
    std::string all = log.all();
    // Positions count from 0. The first name with a space is printed, while "c d" enters only the
    // total of 3.
    EXPECT_NE(all.find("Name |a b| contains a space character in position 1"), std::string::npos);
    EXPECT_EQ(all.find("Name |c d|"), std::string::npos);
    EXPECT_NE(all.find("There are 3 names with spaces"), std::string::npos);
    // The columns are bounded above only, fixed at 2, crossing as [3, 2], and bounded below only.
    // The one-sided columns give a count of 1 each, and the crossing one is counted together with
    // the fixed one in the final 2.
    analyseVectorBounds(options.log_options, "Column", 4, {-kHgInf, 2, 3, 0}, {5, 2, 2, kHgInf});
    EXPECT_NE(log.all().find("grep_CharMl,4,0,1,1,0,2"), std::string::npos);
}

#include "tarvos/model/hg_semi_variables.h"

TEST(TarvosAssess, SemiVariables) {
    TrvsLog log;
    HgOptions options;
    // The number of types sets the column count, so both bound lists must have the same length.
    // Costs are zero and the matrix is empty, which leaves types and bounds as the only things to
    // assess.
    auto lpWith = [](std::vector<HgVarType> types, std::vector<double> lower, std::vector<double> upper) {
        HgLp lp;
        lp.num_col_ = static_cast<int>(types.size());
        lp.col_cost_.assign(lp.num_col_, 0);
        lp.col_lower_ = lower;
        lp.col_upper_ = upper;
        lp.integrality_ = types;
        lp.a_matrix_.num_col_ = lp.num_col_;
        lp.a_matrix_.start_.assign(lp.num_col_ + 1, 0);
        return lp;
    };
    using T = HgVarType;
    bool mods;
    // [0, 7] semi-continuous: made continuous, undone; the only one: no integer column left.
    HgLp a = lpWith({T::kSemiContinuous}, {0}, {7});
    // A lower bound of 0 leaves no gap between off and on, so the column behaves as an ordinary
    // continuous one.
    EXPECT_EQ(assessSemiVariableBounds(a, options, mods), HgStatus::kWarning);
    EXPECT_TRUE(mods);
    EXPECT_EQ(a.integrality_[0], T::kContinuous);
    std::string all = log.all();
    EXPECT_NE(all.find("1 semi-continuous/integer variable(s) have zero lower bound so are continuous/integer"),
              std::string::npos);
    EXPECT_NE(all.find("No semi-integer/integer variables in model with non-empty integrality"), std::string::npos);
    a.undoMods();
    EXPECT_EQ(a.integrality_[0], T::kSemiContinuous);
    HgLp b = lpWith({T::kSemiInteger}, {0}, {7});
    assessSemiVariableBounds(b, options, mods);
    EXPECT_EQ(b.integrality_[0], T::kInteger);
    // A semi-integer column turns into an integer one, so the model still has an integer column
    // and the message must be absent. The first case logged the same words, so this relies on the
    // earlier call to all() having emptied the capture.
    EXPECT_EQ(log.all().find("No semi-integer"), std::string::npos);
    // Crossing bounds: fixed at zero, restored by undo.
    HgLp c = lpWith({T::kSemiContinuous, T::kInteger}, {3, 0}, {1, 1});
    // Bounds [3, 1] leave 0 as the only possible value. The change is recorded in the model,
    // because undoMods must bring back the bounds and the type.
    EXPECT_EQ(assessSemiVariableBounds(c, options, mods), HgStatus::kWarning);
    EXPECT_EQ(c.col_upper_[0], 0);
    c.undoMods();
    EXPECT_EQ(c.col_lower_[0], 3);
    EXPECT_EQ(c.integrality_[0], T::kSemiContinuous);
    // Tightening, and the error cases that change nothing.
    HgLp d = lpWith({T::kSemiContinuous}, {2}, {1e6});
    EXPECT_EQ(assessSemiVariableBounds(d, options, mods), HgStatus::kWarning);
    EXPECT_EQ(d.col_upper_[0], 1e5);
    // A solution value of 50 does not touch the reduced bound 1e5, whereas the value 1e5 in the
    // next call does. True thus signals that the reduction may have limited the solution.
    EXPECT_FALSE(countActiveModifiedUpperBounds(options, d, {50}));
    EXPECT_TRUE(countActiveModifiedUpperBounds(options, d, {1e5}));
    d.undoMods();
    EXPECT_EQ(d.col_upper_[0], 1e6);
    HgLp e = lpWith({T::kSemiContinuous, T::kSemiContinuous}, {2, -1}, {1e6, 5});
    log.take();
    EXPECT_EQ(assessSemiVariableBounds(e, options, mods), HgStatus::kError);
    // Column 0 could have been tightened as in the case before, but the negative lower bound of
    // column 1 fails the whole call, and its upper bound must then stay at 1e6.
    EXPECT_EQ(e.col_upper_[0], 1e6);
    EXPECT_NE(log.all().find("1 semi-continuous/integer variable(s) have negative lower bounds"), std::string::npos);
    // The upper bound is that of the tightened column d, but a lower bound of 2e4 in place of 2
    // turns the warning into an error.
    HgLp f = lpWith({T::kSemiContinuous}, {2e4}, {1e6});
    EXPECT_EQ(assessSemiVariableBounds(f, options, mods), HgStatus::kError);
    // Relaxation of lower bounds.
    HgLp g = lpWith({T::kSemiContinuous, T::kInteger}, {2, 1}, {5, 5});
    relaxSemiVariableLowerBounds(g, mods);
    EXPECT_TRUE(mods);
    // Only the semi-continuous column drops to 0; the integer column keeps its lower bound of 1.
    EXPECT_EQ(g.col_lower_, (std::vector<double>{0, 1}));
    g.undoMods();
    EXPECT_EQ(g.col_lower_[0], 2);
    // Midpoints of slightly crossing bounds.
    HgLp h = lpWith({T::kContinuous}, {1.00000001}, {1.0});
    EXPECT_EQ(cleanBounds(options, h), HgStatus::kWarning);
    EXPECT_EQ(h.col_lower_[0], h.col_upper_[0]);
    // A crossing of 1e-8 was closed above by making the bounds equal, but one of 1e-3 is too wide
    // to repair and is an error.
    HgLp k = lpWith({T::kContinuous}, {1.001}, {1.0});
    EXPECT_EQ(cleanBounds(options, k), HgStatus::kError);

    // Reformulation of one semi-continuous column [2, 8] in an LP with 3 rows and names.
    HgLp r = lpWith({T::kContinuous, T::kSemiContinuous}, {0, 2}, {1, 8});
    r.num_row_ = r.a_matrix_.num_row_ = 3;
    r.row_lower_.assign(3, 0);
    r.row_upper_.assign(3, 1);
    // Column 0 meets row 0, and the semi-continuous column meets rows 1 and 2 with coefficients 2
    // and 3.
    r.a_matrix_.start_ = {0, 1, 3};
    r.a_matrix_.index_ = {0, 1, 2};
    r.a_matrix_.value_ = {1, 2, 3};
    r.col_names_ = {"x", "s"};
    r.row_names_ = {"r0", "r1", "r2"};
    HgSolution sol;
    sol.value_valid = true;
    // The value 1e-9 is below the tolerance 1e-7 passed to the call, so the column counts as off:
    // it is set to exactly 0 and its new binary to 0.
    sol.col_value = {0.5, 1e-9};
    sol.row_value = {0.5, 2e-9, 3e-9};
    HgLp m = reformulateSemiVariables(r, sol, 1e-7);
    EXPECT_EQ(m.num_col_, 3);
    EXPECT_EQ(m.num_row_, 5);
    EXPECT_EQ(m.col_names_[2], "semi_binary_0");
    EXPECT_EQ(m.row_names_[3], "semi_lb_0");
    EXPECT_EQ(m.row_names_[4], "semi_ub_0");
    EXPECT_EQ(sol.col_value, (std::vector<double>{0.5, 0, 0}));
    EXPECT_EQ(sol.row_value[3], 0);
    EXPECT_EQ(sol.row_value[4], 0);
    // Row 1 must follow the column down to 0, losing 2 * 1e-9. Subtracting in floating point can
    // leave a tiny remainder, so the comparison is not exact.
    EXPECT_NEAR(sol.row_value[1], 0, 1e-20);
    Dense dm = tarvos_test::dense(m.a_matrix_);
    // The coefficients of the new binary are the old bounds with their sign changed. With the
    // binary at 1 the two rows can hold the column in [2, 8], and with it at 0 they can pin the
    // column to 0.
    EXPECT_EQ(dm[3], (std::vector<double>{0, 1, -2}));
    EXPECT_EQ(dm[4], (std::vector<double>{0, 1, -8}));
    EXPECT_EQ(m.integrality_, (std::vector<T>{T::kContinuous, T::kContinuous, T::kInteger}));
    // The column must still be able to reach its off value, so its own lower bound becomes 0 and
    // the row semi_lb_0 takes over the 2.
    EXPECT_EQ(m.col_lower_[1], 0);
    EXPECT_EQ(r.num_col_, 2);  // the given LP is untouched
}

TEST(TarvosAssess, HessianColumnDeletion) {
    // Columns 0, 1, 2 of the triangle [[2], [1, 3], [0, 4, 5]]; deleting column 1 keeps rows 0 and 2.
    HgHessian h = hessian(3, HessianFormat::kTriangular, {0, 2, 4, 5}, {0, 1, 1, 2, 2}, {2, 1, 3, 4, 5});
    HgIndexCollection c = intervalCollection(3, 1, 1);
    h.deleteCols(c);
    EXPECT_EQ(h.dim_, 2);
    // The 1 in row 1 of column 0 goes as well, because its row is deleted along with the column.
    // Old index 2 is renumbered to 1, so the 5 becomes the diagonal of the new second column.
    EXPECT_EQ(h.start_, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(h.index_, (std::vector<int>{0, 1}));
    EXPECT_EQ(h.value_, (std::vector<double>{2, 5}));
    // Keeping only columns whose entries are all zero leaves no Hessian.
    HgHessian z = hessian(2, HessianFormat::kTriangular, {0, 1, 2}, {0, 1}, {3, 0});
    z.deleteCols(intervalCollection(2, 0, 0));
    // The dimension itself falls to 0 here, unlike in assessHessian, which keeps it for a matrix
    // that cancels. The start array still holds its leading 0.
    EXPECT_EQ(z.dim_, 0);
    EXPECT_EQ(z.start_, std::vector<int>{0});
    HgHessian& self = h;
    // Moving a standard vector onto itself leaves its contents unspecified, so the assignment must
    // handle this case for the Hessian to survive.
    h = std::move(self);
    EXPECT_EQ(h.dim_, 2);
    EXPECT_EQ(h.index_.size(), 2u);
}
