// MIP presolve with empty MIP working data on miplib3: cbc solves the
// written reduced model, and the postsolved solution is feasible and
// integral in the original model and reaches its known optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "presolve_test_support.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/presolve/hpresolve.h"
#include "tarvos/presolve/hpresolve_mip_link.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

bool haveCbc() { return std::system("command -v cbc > /dev/null 2>&1") == 0; }

bool solveWithCbc(const std::string& mps, int numRow, int numCol, std::vector<double>& x) {
    HgSolution s;
    if (!presolve_test::solveWithPeer("cbc", mps, numRow, numCol, s, nullptr)) return false;
    x = s.col_value;
    return true;
}

}  // namespace

TEST(PresolveMip, CbcOnTheReducedModelReachesTheOriginalOptimum) {
    if (!haveCbc()) GTEST_SKIP() << "cbc not installed";
    const auto optima = readOptima(dataDir() + "/mip/miplib3-optima.csv");
    HgOptions options;
    options.output_flag = false;
    for (const auto& [name, optimum] : optima) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/mip/miplib3/" + name + ".mps", lp));
        ASSERT_TRUE(lp.isMip());
        HgLp reduced = lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        presolve::HgMipPresolveData mip;
        mip.options = &options;
        mip.orig_model_num_row = lp.num_row_;
        HPresolve p;
        p.setMipData(&mip);
        ASSERT_TRUE(p.okSetInput(reduced, options, -1, &timer));
        p.run(stack);
        ASSERT_TRUE(p.presolveStatus == HgPresolveStatus::kReduced ||
                    p.presolveStatus == HgPresolveStatus::kNotReduced ||
                    p.presolveStatus == HgPresolveStatus::kReducedToEmpty);
        std::vector<double> x;
        if (reduced.num_col_ > 0) {
            Tarvos t;
            t.setOptionValue("output_flag", false);
            ASSERT_EQ(t.passModel(reduced), HgStatus::kOk);
            const std::string file = (std::filesystem::temp_directory_path() /
                                      ("palvex_mip_" + name + "_" + std::to_string(::getpid()) + ".mps"))
                                         .string();
            ASSERT_EQ(t.writeModel(file), HgStatus::kOk);
            ASSERT_TRUE(solveWithCbc(file, reduced.num_row_, reduced.num_col_, x));
            std::remove(file.c_str());
            std::remove((file + ".sol").c_str());
        }
        HgSolution s;
        s.col_value = x;
        s.row_value.assign(reduced.num_row_, 0.0);
        ASSERT_TRUE(stack.undoReductions(options, s));
        ASSERT_EQ(static_cast<int>(s.col_value.size()), lp.num_col_);
        EXPECT_NEAR(objective(lp, s.col_value), optimum, 1e-6 * (1 + std::fabs(optimum)));
        HgSolution check = s;
        check.col_dual.assign(lp.num_col_, 0.0);
        check.row_dual.assign(lp.num_row_, 0.0);
        EXPECT_LE(kkt(lp, check, nullptr).maxPrimal, 1e-6);
        int fractional = 0;
        for (int j = 0; j < lp.num_col_; ++j)
            if (lp.integrality_[j] == HgVarType::kInteger &&
                std::fabs(s.col_value[j] - std::round(s.col_value[j])) > 1e-6)
                ++fractional;
        EXPECT_EQ(fractional, 0);
        printf("%-10s %5d %5d -> %5d %5d\n", name.c_str(), lp.num_row_, lp.num_col_, reduced.num_row_,
               reduced.num_col_);
    }
}

namespace {

// One-row MIP loaded into a MIP presolve engine (no reductions run).
struct MipFixture {
    HgLp lp;
    HgOptions options;
    HgTimer timer;
    presolve::HgMipPresolveData mip;
    HgPostsolveStack stack;
    HPresolve p;
    MipFixture(std::vector<double> coefs, double lower, double upper, std::vector<HgVarType> types,
               std::vector<double> cl, std::vector<double> cu) {
        options.output_flag = false;
        const int n = static_cast<int>(coefs.size());
        lp.num_col_ = n;
        lp.num_row_ = 1;
        lp.col_cost_.assign(n, 1.0);
        lp.col_lower_ = cl;
        lp.col_upper_ = cu;
        lp.row_lower_ = {lower};
        lp.row_upper_ = {upper};
        lp.integrality_ = types;
        lp.a_matrix_.format_ = MatrixFormat::kColwise;
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = 1;
        lp.a_matrix_.start_.assign(1, 0);
        for (int j = 0; j < n; ++j) {
            lp.a_matrix_.index_.push_back(0);
            lp.a_matrix_.value_.push_back(coefs[j]);
            lp.a_matrix_.start_.push_back(j + 1);
        }
        mip.options = &options;
        mip.orig_model_num_row = 1;
        p.setMipData(&mip);
        stack.initIndexMaps(1, n);
        p.okSetInput(lp, options, -1, &timer);
    }
    double coef(int col) {
        const int s = p.locateEntry(0, col);
        return s == -1 ? 0.0 : p.entryValue[s];
    }
};

const HgVarType kInt = HgVarType::kInteger, kCont = HgVarType::kContinuous;

}  // namespace

TEST(PresolveMipPasses, InequalityStrengthening) {
    {
        MipFixture f({1, 1}, -kInf, 1.5, {kInt, kInt}, {0, 0}, {1, 1});
        int n = 0;
        ASSERT_EQ(f.p.strengthenInequalities(f.stack, n), HPresolve::Result::kOk);
        EXPECT_EQ(n, 2);
        EXPECT_DOUBLE_EQ(f.coef(0), 0.5);
        EXPECT_DOUBLE_EQ(f.coef(1), 0.5);
        EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 0.5);
    }
    {
        MipFixture f({3, 1}, -kInf, 2, {kInt, kInt}, {0, 0}, {1, 1});
        int n = 0;
        ASSERT_EQ(f.p.strengthenInequalities(f.stack, n), HPresolve::Result::kOk);
        EXPECT_DOUBLE_EQ(f.coef(0), 2.0);
        EXPECT_EQ(f.coef(1), 0.0);
        EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 0.0);
    }
    {
        // an unbounded column leaves the row alone
        MipFixture f({3, 1}, -kInf, 2, {kInt, kInt}, {0, 0}, {1, kInf});
        int n = 0;
        ASSERT_EQ(f.p.strengthenInequalities(f.stack, n), HPresolve::Result::kOk);
        EXPECT_EQ(n, 0);
        EXPECT_DOUBLE_EQ(f.coef(0), 3.0);
    }
}

TEST(PresolveMipPasses, ImplicitIntegersAndColumnTransforms) {
    {
        // x - 2y - 3z = 4 with y, z integer: x becomes implicit integer
        MipFixture f({1, -2, -3}, 4, 4, {kCont, kInt, kInt}, {0.3, 0, 0}, {4.7, 5, 5});
        EXPECT_TRUE(f.p.colCanBeImplicitInteger(0));
        EXPECT_EQ(f.p.findImplicitIntegers(), 1);
        EXPECT_EQ(f.lp.integrality_[0], HgVarType::kImplicitInteger);
        EXPECT_EQ(f.lp.col_lower_[0], 1.0);
        EXPECT_EQ(f.lp.col_upper_[0], 4.0);
    }
    {
        // 2x - y = 1 with y integer: x is not converted
        MipFixture f({2, -1}, 1, 1, {kCont, kInt}, {0, 0}, {5, 5});
        EXPECT_FALSE(f.p.colCanBeImplicitInteger(0));
    }
    // -2x + 2y <= side with y integer, held at its upper side by a negative
    // row dual: x is integral exactly when side / -2 is an integer
    for (const auto& [side, integral] : {std::pair{31.0, false}, std::pair{30.0, true}}) {
        MipFixture f({-2, 2}, -kInf, side, {kCont, kInt}, {-kInf, 0}, {9, 6});
        f.p.setImpliedRowDualUpper(0, -1.0, 0);
        EXPECT_EQ(f.p.colCanBeImplicitInteger(0), integral) << side;
    }
    {
        // x = 2x' + 3: bounds, coefficient, side and the postsolve transform
        MipFixture f({1, 1}, -kInf, 10, {kCont, kCont}, {3, 0}, {9, 5});
        f.p.shiftAndScaleColumn(f.stack, 0, 2.0, 3.0);
        EXPECT_DOUBLE_EQ(f.lp.col_lower_[0], 0.0);
        EXPECT_DOUBLE_EQ(f.lp.col_upper_[0], 3.0);
        EXPECT_DOUBLE_EQ(f.coef(0), 2.0);
        EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 7.0);
        EXPECT_DOUBLE_EQ(f.p.rowActivity.maxActivity(0), 11.0);
        HgSolution s;
        s.col_value = {1.5, 0};
        s.row_value = {0};
        ASSERT_TRUE(f.stack.undoReductions(f.options, s));
        EXPECT_DOUBLE_EQ(s.col_value[0], 6.0);
    }
}

// x = s x' + c: the bounds become (bound - c) times 1 / s (x / 3 and
// x * (1 / 3) differ in the last place for 5, 7 and 10), and the column's
// row is queued only when an integer column's rounded lower bound changes.
TEST(PresolveMipPasses, ColumnTransformBoundsAndQueuedRows) {
    struct Case {
        const char* name;
        HgVarType type;
        double s, c, lower, upper;
        double newLower, newUpper;
        bool rowQueued;
    };
    const std::vector<Case> cases = {
        {"continuous, scaled", kCont, 3, 0, 5, 10, 5 * (1.0 / 3), 10 * (1.0 / 3), false},
        {"continuous, shifted and scaled", kCont, 3, -2, 5, 8, 7 * (1.0 / 3), 10 * (1.0 / 3), false},
        {"continuous, negative scale", kCont, -3, 0, 5, 7, 7 * (1.0 / -3), 5 * (1.0 / -3), false},
        {"integer, lower rounded", kInt, 3, 0, 5, 10, 2, 3, true},
        {"integer, bounds on the lattice", kInt, 2, 0, 4, 10, 2, 5, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        MipFixture f({1, 1}, -kInf, 20, {cs.type, kCont}, {cs.lower, 0}, {cs.upper, 5});
        f.p.rowChanged[0] = 0;
        f.p.changedRows.clear();
        f.p.shiftAndScaleColumn(f.stack, 0, cs.s, cs.c);
        EXPECT_EQ(f.lp.col_lower_[0], cs.newLower);
        EXPECT_EQ(f.lp.col_upper_[0], cs.newUpper);
        EXPECT_EQ(!f.p.changedRows.empty(), cs.rowQueued);
        EXPECT_EQ(f.p.rowChanged[0] != 0, cs.rowQueued);
    }
    // a row multiplied by a scale is not queued (its coefficients stay above the zero tolerance)
    MipFixture f({0.5, 1.5}, -kInf, 2.5, {kInt, kInt}, {0, 0}, {3, 3});
    f.p.rowChanged[0] = 0;
    f.p.changedRows.clear();
    f.p.storeRow(0);
    f.p.multiplyRow(0, 2.0, true);
    EXPECT_DOUBLE_EQ(f.coef(0), 1.0);
    EXPECT_DOUBLE_EQ(f.coef(1), 3.0);
    EXPECT_EQ(f.lp.row_upper_[0], 5.0);
    EXPECT_TRUE(f.p.changedRows.empty());
    EXPECT_EQ(f.p.rowChanged[0], 0);
}

TEST(PresolveMipPasses, DominatedColumns) {
    // identical continuous columns, finite lower and infinite upper bounds: the later one is fixed
    // at its lower bound (the row then is a singleton and goes too)
    MipFixture f({1, 1}, -kInf, 5, {kCont, kCont}, {0, 0}, {kInf, kInf});
    ASSERT_EQ(f.p.dominatedColumns(f.stack), HPresolve::Result::kOk);
    EXPECT_TRUE(f.p.colRemoved[1]);
    ASSERT_GE(f.stack.numReductions(), 1u);
    EXPECT_EQ(f.stack.reductionKind(0), HgPostsolveStack::ReductionKind::kFixedCol);
    HgSolution s;
    s.col_value.clear();
    s.row_value.clear();
    f.p.shrinkProblem(f.stack);
    s.col_value.assign(f.lp.num_col_, 0.0);
    s.row_value.assign(f.lp.num_row_, 0.0);
    ASSERT_TRUE(f.stack.undoReductions(f.options, s));
    EXPECT_EQ(s.col_value[1], 0.0);
    // an integer column never dominates a continuous one: the continuous one stays first
    MipFixture g({1, 1}, -kInf, 5, {kInt, kCont}, {0, 0}, {kInf, kInf});
    ASSERT_EQ(g.p.dominatedColumns(g.stack), HPresolve::Result::kOk);
    EXPECT_TRUE(g.p.colRemoved[0]);
}

// The binary pre-passes fix the examined binary x0 at a bound through a
// column x1 that dominates it; the exchange behind the fixing moves x1 the
// other way, so x1's own bound on that side must not hold it. Two binaries,
// costs -1 (both wanted at 1), one row, nothing implied yet:
// - -x0 - 2 x1 <= 0: -x0 dominates -x1 in the row, and x0 at 0 would need x1
//   to rise past 1; the optimum is x0 = x1 = 1, so x0 must not be fixed at 0;
// - x0 + 2 x1 <= 0.5: x0 dominates x1, and x0 at 1 would need x1 to fall
//   below 0; the only point is x0 = x1 = 0, so x0 must not be fixed at 1.
TEST(PresolveMipPasses, DominatedBinaryIsNotFixedThroughAColumnAtItsBound) {
    struct Case {
        const char* name;
        std::vector<double> coefs;
        double upper;
        double optimum;  // of both columns
    };
    for (const Case& c : {Case{"fix_at_lower", {-1, -2}, 0, 1.0}, Case{"fix_at_upper", {1, 2}, 0.5, 0.0}}) {
        MipFixture f(c.coefs, -kInf, c.upper, {kInt, kInt}, {0, 0}, {1, 1});
        f.lp.col_cost_ = {-1, -1};
        ASSERT_EQ(f.p.dominatedColumns(f.stack), HPresolve::Result::kOk) << c.name;
        EXPECT_FALSE(f.p.colRemoved[0]) << c.name;
        // what was fixed (x1, at the optimum) maps back to the optimum
        f.p.shrinkProblem(f.stack);
        HgSolution s;
        s.col_value.assign(f.lp.num_col_, c.optimum);
        s.row_value.assign(f.lp.num_row_, 0.0);
        ASSERT_TRUE(f.stack.undoReductions(f.options, s)) << c.name;
        ASSERT_EQ(s.col_value.size(), 2u) << c.name;
        EXPECT_EQ(s.col_value[0], c.optimum) << c.name;
        EXPECT_EQ(s.col_value[1], c.optimum) << c.name;
    }
}

namespace {

// A link whose clique table holds the given cliques of literals
// (column, value) and nothing else.
class CliqueOnlyLink : public presolve::HgPresolveMipLink {
public:
    explicit CliqueOnlyLink(std::vector<std::vector<std::pair<int, int>>> cliques) : cliques_(std::move(cliques)) {}
    void rebuildForModel(const std::vector<int>&, const std::vector<std::uint8_t>&) override {}
    void transformColumn(int, double, double) override {}
    void prepareDomainPropagation() override {}
    void propagate() override {}
    bool infeasible() const override { return false; }
    const std::vector<double>& colLower() const override { return empty_; }
    const std::vector<double>& colUpper() const override { return empty_; }
    const std::vector<int>& changedColumns() const override { return none_; }
    bool isSubMip() const override { return false; }
    void probingClock(bool) override {}
    bool& cliquesExtracted() override { return extracted_; }
    void setCliquePresolveMode(bool) override {}
    void setCliqueEntryLimit(int) override {}
    int cliqueEntries() const override { return 0; }
    int cliqueEntryLimit() const override { return 0; }
    int numCliques() const override { return static_cast<int>(cliques_.size()); }
    std::int64_t cliqueQueries() const override { return 0; }
    int numCliqueSubstitutions() const override { return 0; }
    bool cliqueSubstituted(int) const override { return false; }
    void extractCliques(bool) override {}
    void extractCliquesFromObjective(double) override {}
    void removeFixedColumns() override {}
    void mergeCliques() override {}
    int literalImplicationCount(int, int) const override { return 0; }
    int literalCliqueCount(int col, int val) const override {
        int n = 0;
        for (const auto& c : cliques_)
            n += std::count(c.begin(), c.end(), std::make_pair(col, val)) > 0;
        return n;
    }
    bool literalsShareClique(int colA, int valA, int colB, int valB) override {
        for (const auto& c : cliques_)
            if (std::count(c.begin(), c.end(), std::make_pair(colA, valA)) &&
                std::count(c.begin(), c.end(), std::make_pair(colB, valB)))
                return true;
        return false;
    }
    void takeCliqueRowChanges(std::vector<int>&, std::vector<std::pair<int, std::pair<int, int>>>&) override {}
    std::vector<std::vector<int>> findCliquesAmongLiterals(const std::vector<std::pair<int, int>>&, double) override {
        return {};
    }
    bool probeColumn(int, int&) override { return false; }
    std::int64_t numImplications() const override { return 0; }
    int numImplicationSubstitutions() const override { return 0; }
    void setLiftingCallback(std::function<void(int, int, int, double)>) override {}
    void takeSubstitutions(presolve::HgMipPresolveData&) override {}

private:
    std::vector<std::vector<std::pair<int, int>>> cliques_;
    std::vector<double> empty_;
    std::vector<int> none_;
    bool extracted_ = false;
};

}  // namespace

// min -3 x0 - 2 x1 - x2 over binaries with 2 x0 + 2 x1 + x2 <= 3. The row
// does not imply x0 <= 1, so without cliques nothing is fixed; x0 = 1 and
// x1 = 1 together break the row, and with that clique known x0 dominates
// x1: x1 is fixed at 0. By enumeration the optimum (1, 0, 1), objective -4,
// has x1 = 0.
TEST(PresolveMipPasses, DominatedBinaryColumnsThroughACommonClique) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, int>>> cliques;
        bool fixed;
    };
    for (const Case& c : {Case{"no_clique", {}, false}, Case{"x0_x1_clique", {{{0, 1}, {1, 1}}}, true},
                          Case{"other_clique", {{{0, 1}, {2, 1}}}, false}}) {
        MipFixture f({2, 2, 1}, -kInf, 3, {kInt, kInt, kInt}, {0, 0, 0}, {1, 1, 1});
        f.lp.col_cost_ = {-3, -2, -1};
        CliqueOnlyLink link(c.cliques);
        f.mip.link = &link;
        ASSERT_EQ(f.p.dominatedColumns(f.stack), HPresolve::Result::kOk) << c.name;
        EXPECT_EQ(f.p.colRemoved[1], c.fixed) << c.name;
        EXPECT_FALSE(f.p.colRemoved[0]) << c.name;
        if (!c.fixed) continue;
        // postsolve puts x1 at 0
        f.p.shrinkProblem(f.stack);
        HgSolution s;
        s.col_value.assign(f.lp.num_col_, 1.0);
        s.row_value.assign(f.lp.num_row_, 0.0);
        ASSERT_TRUE(f.stack.undoReductions(f.options, s)) << c.name;
        ASSERT_EQ(s.col_value.size(), 3u) << c.name;
        EXPECT_EQ(s.col_value[1], 0.0) << c.name;
    }
}

TEST(PresolveMipPasses, IntegerEquationReductions) {
    {
        // 2x + 4y + 3z = 7: z = 2z' + 1, then the row halves to x + 2y + 3z' = 2
        MipFixture f({2, 4, 3}, 7, 7, {kInt, kInt, kInt}, {0, 0, 0}, {10, 10, 10});
        double U = f.p.rowActivity.maxActivity(0), L = f.p.rowActivity.minActivity(0);
        ASSERT_EQ(f.p.integerRowReductions(f.stack, 0, U, L), HPresolve::Result::kOk);
        EXPECT_DOUBLE_EQ(f.coef(0), 1.0);
        EXPECT_DOUBLE_EQ(f.coef(1), 2.0);
        EXPECT_DOUBLE_EQ(f.coef(2), 3.0);
        EXPECT_DOUBLE_EQ(f.lp.row_lower_[0], 2.0);
        EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 2.0);
        EXPECT_DOUBLE_EQ(f.lp.col_upper_[2], 4.0);
        // z' = 0 maps back to z = 1
        f.p.shrinkProblem(f.stack);
        HgSolution s;
        s.col_value = {0, 0, 0};
        s.row_value = {0};
        ASSERT_TRUE(f.stack.undoReductions(f.options, s));
        EXPECT_DOUBLE_EQ(s.col_value[2], 1.0);
    }
    {
        // 0.5x + 0.5y = 0.75 over integers has no solution
        MipFixture f({0.5, 0.5}, 0.75, 0.75, {kInt, kInt}, {0, 0}, {10, 10});
        double U = f.p.rowActivity.maxActivity(0), L = f.p.rowActivity.minActivity(0);
        EXPECT_EQ(f.p.integerRowReductions(f.stack, 0, U, L), HPresolve::Result::kPrimalInfeasible);
    }
    {
        // x1 + 5 x2 <= 4 on binaries: the coefficient 5 drops to 2 and the side to 1
        MipFixture f({1, 5}, -kInf, 4, {kInt, kInt}, {0, 0}, {1, 1});
        double U = f.p.rowActivity.maxActivity(0), L = f.p.rowActivity.minActivity(0);
        ASSERT_EQ(f.p.integerRowReductions(f.stack, 0, U, L), HPresolve::Result::kOk);
        EXPECT_DOUBLE_EQ(f.coef(1), 2.0);
        EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 1.0);
    }
}

TEST(PresolveMipPasses, ConflictGraphSubstitutions) {
    // x0 = 1 - x1 from the clique table, x2 = 2 x1 + 1 from the implications; x3 was already removed
    MipFixture f({1, 1, 1, 1}, -kInf, 9, {kInt, kInt, kInt, kInt}, {0, 0, 0, 0}, {1, 1, 3, 1});
    f.mip.clique_substitutions.push_back({0, 1, false});
    f.mip.implication_substitutions.push_back({2, 1, 2.0, 1.0});
    f.mip.implication_substitutions.push_back({3, 1, 1.0, 0.0});
    f.p.fixColAtLower(f.stack, 3);
    ASSERT_EQ(f.p.applyConflictGraphSubstitutions(f.stack), HPresolve::Result::kOk);
    EXPECT_TRUE(f.mip.clique_substitutions.empty());
    EXPECT_TRUE(f.mip.implication_substitutions.empty());
    EXPECT_EQ(f.p.probingRemovedCols, 2);
    // row: x0 + x1 + x2 = (1 - x1) + x1 + (2 x1 + 1) = 2 x1 + 2 over the kept column
    EXPECT_DOUBLE_EQ(f.coef(1), 2.0);
    EXPECT_DOUBLE_EQ(f.lp.row_upper_[0], 7.0);
    f.p.shrinkProblem(f.stack);
    HgSolution s;
    s.col_value.assign(f.lp.num_col_, 0.0);
    s.col_value[0] = 1.0;  // x1 = 1, the only column left
    s.row_value.assign(f.lp.num_row_, 0.0);
    ASSERT_TRUE(f.stack.undoReductions(f.options, s));
    EXPECT_DOUBLE_EQ(s.col_value[0], 0.0);
    EXPECT_DOUBLE_EQ(s.col_value[2], 3.0);
}

namespace {

// The clique link above, counting the pair queries it answers.
class CountingCliqueLink : public CliqueOnlyLink {
public:
    using CliqueOnlyLink::CliqueOnlyLink;
    bool literalsShareClique(int colA, int valA, int colB, int valB) override {
        ++queries;
        return CliqueOnlyLink::literalsShareClique(colA, valA, colB, valB);
    }
    int queries = 0;
};

}  // namespace

// Candidates that the column signatures rule out are still put to the clique
// table when the examined binary has no implied bound: its queries are work
// it counts against its own budget, so a faster scan must ask the same
// ones. min -x0 + x1 + 2 x2 over binaries, x0 + x1 + x2 <= 1 and
// x1 + 2 x2 >= 1: x0 (cost below 0, bound not implied, x0 = 1 in a clique
// with x1 = 1) scans row 0, where x1 and x2 also sit in row 1, which x0
// lacks, so neither can be dominated; each asks the table twice (for its
// literal at 1, then at 0). Neither of x1, x2 dominates the other.
TEST(PresolveMipPasses, DominatedColumnsAskTheCliqueTableForEveryCandidate) {
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    lp.col_cost_ = {-1, 1, 2};
    lp.col_lower_ = {0, 0, 0};
    lp.col_upper_ = {1, 1, 1};
    lp.row_lower_ = {-kInf, 1};
    lp.row_upper_ = {1, kInf};
    lp.integrality_ = {kInt, kInt, kInt};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 1, 3, 5};
    lp.a_matrix_.index_ = {0, 0, 1, 0, 1};
    lp.a_matrix_.value_ = {1, 1, 1, 1, 2};
    HgOptions options;
    options.output_flag = false;
    HgTimer timer;
    presolve::HgMipPresolveData mip;
    mip.options = &options;
    mip.orig_model_num_row = 2;
    CountingCliqueLink link({{{0, 1}, {1, 1}}});
    mip.link = &link;
    HgPostsolveStack stack;
    stack.initIndexMaps(2, 3);
    HPresolve p;
    p.setMipData(&mip);
    ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
    ASSERT_EQ(p.dominatedColumns(stack), HPresolve::Result::kOk);
    EXPECT_FALSE(p.colRemoved[0]);
    EXPECT_FALSE(p.colRemoved[1]);
    EXPECT_FALSE(p.colRemoved[2]);
    EXPECT_EQ(link.queries, 4);
}

// The scan of a long row for the columns a column may dominate passes over
// the entries that the row signatures rule out several at a time: the one
// candidate must be found wherever it sits in the row (inside a block, on a
// block's first or last entry, in the tail). Continuous columns at [0, inf),
// two rows of upper sides, costs 1 unless said:
// - row 0 holds x0 .. x(n-1), x_k with coefficient k + 1 and cost n - k (no
//   two of them dominate each other: the smaller coefficient has the higher
//   cost), x0 with coefficient 1 and cost 0.5;
// - row 1, longer than row 0, holds x0 and the one candidate xK (both 1) and
//   n more columns of row 1 only (coefficients 2, 3, ... and falling costs).
// x0 scans row 0 and dominates xK alone (xK holds both its rows); every
// other entry of row 0 lacks row 1. The pass fixes xK at 0 and nothing else.
TEST(PresolveMipPasses, DominatedColumnsFindTheCandidateAnywhereInALongRow) {
    for (const int n : {9, 20, 41}) {
        for (int K = 1; K < n; ++K) {
            SCOPED_TRACE("n " + std::to_string(n) + " K " + std::to_string(K));
            const int m = n;  // columns of row 1 only
            HgLp lp;
            lp.num_col_ = n + m;
            lp.num_row_ = 2;
            lp.row_lower_ = {-kInf, -kInf};
            lp.row_upper_ = {1000, 1000};
            lp.col_lower_.assign(n + m, 0);
            lp.col_upper_.assign(n + m, kInf);
            lp.integrality_.assign(n + m, kCont);
            lp.a_matrix_.format_ = MatrixFormat::kColwise;
            lp.a_matrix_.num_col_ = n + m;
            lp.a_matrix_.num_row_ = 2;
            lp.a_matrix_.start_ = {0};
            auto entry = [&](int row, double value) {
                lp.a_matrix_.index_.push_back(row);
                lp.a_matrix_.value_.push_back(value);
            };
            for (int k = 0; k < n; ++k) {
                lp.col_cost_.push_back(k == 0 ? 0.5 : n - k);
                entry(0, k == 0 ? 1.0 : k + 1.0);
                if (k == 0 || k == K) entry(1, 1.0);
                lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
            }
            for (int e = 0; e < m; ++e) {
                lp.col_cost_.push_back(2.0 * (m - e) + n);
                entry(1, e + 2.0);
                lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
            }
            HgOptions options;
            options.output_flag = false;
            HgTimer timer;
            presolve::HgMipPresolveData mip;
            mip.options = &options;
            mip.orig_model_num_row = 2;
            HgPostsolveStack stack;
            stack.initIndexMaps(2, n + m);
            HPresolve p;
            p.setMipData(&mip);
            ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
            ASSERT_EQ(p.dominatedColumns(stack), HPresolve::Result::kOk);
            for (int j = 0; j < n + m; ++j) EXPECT_EQ(static_cast<bool>(p.colRemoved[j]), j == K) << "column " << j;
        }
    }
}

// One long row scanned again for every examined column, while the columns
// fixed by earlier scans leave it: each later scan must still see exactly
// the row's remaining columns, however many have left by then. Continuous
// columns at [0, inf) in one row with an upper side: x_j dominates x_k
// exactly when a_j <= a_k and c_j <= c_k (coefficient, cost). Two layouts:
// - groups of g columns sharing the coefficient 1 + group, the group's first
//   column the cheapest (costs rise by 0.5 inside a group and fall by 10
//   from group to group): the first column of a group fixes the rest of it;
// - chains D_t, x_t, y_t for t = 0, 1, ...: D_t at (t + 1, -t), x_t at
//   (t + 1.1, -t + 0.1), y_t at (t + 2.05, -t - 0.85) (costs plus 1000), so
//   that D_t dominates x_t and y_(t-1) and nothing else: the scan of D_t
//   fixes y_(t-1), which sits right before it, and x_t, right after it, and
//   y_t is left to the next scan.
// Each column is fixed at its lower bound 0, in index order of the examined
// columns, and no other column goes.
TEST(PresolveMipPasses, DominatedColumnsRescanALongRowThatLosesItsFixedColumns) {
    struct Layout {
        std::vector<double> coef, cost;
        std::vector<bool> fixed;
        std::string name;
    };
    std::vector<Layout> layouts;
    for (const int g : {2, 3, 5}) {
        for (const int groups : {4, 9, 30}) {
            Layout l;
            l.name = "groups of " + std::to_string(g) + " x " + std::to_string(groups);
            for (int k = 0; k < g * groups; ++k) {
                l.coef.push_back(1.0 + k / g);
                l.cost.push_back(1000.0 - 10.0 * (k / g) + 0.5 * (k % g));
                l.fixed.push_back(k % g != 0);
            }
            layouts.push_back(l);
        }
    }
    for (const int chains : {3, 8, 40}) {
        Layout l;
        l.name = std::to_string(chains) + " chains";
        for (int t = 0; t < chains; ++t) {
            const double at[3][2] = {{t + 1.0, -1.0 * t}, {t + 1.1, -t + 0.1}, {t + 2.05, -t - 0.85}};
            for (int q = 0; q < 3; ++q) {
                l.coef.push_back(at[q][0]);
                l.cost.push_back(1000.0 + at[q][1]);
                // the last y has no D after it
                l.fixed.push_back(q == 1 || (q == 2 && t + 1 < chains));
            }
        }
        layouts.push_back(l);
    }
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const int n = static_cast<int>(l.coef.size());
        HgLp lp;
        lp.num_col_ = n;
        lp.num_row_ = 1;
        lp.row_lower_ = {-kInf};
        lp.row_upper_ = {1e6};
        lp.col_lower_.assign(n, 0);
        lp.col_upper_.assign(n, kInf);
        lp.integrality_.assign(n, kCont);
        lp.col_cost_ = l.cost;
        lp.a_matrix_.format_ = MatrixFormat::kColwise;
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = 1;
        lp.a_matrix_.start_ = {0};
        for (int k = 0; k < n; ++k) {
            lp.a_matrix_.index_.push_back(0);
            lp.a_matrix_.value_.push_back(l.coef[k]);
            lp.a_matrix_.start_.push_back(k + 1);
        }
        HgOptions options;
        options.output_flag = false;
        HgTimer timer;
        presolve::HgMipPresolveData mip;
        mip.options = &options;
        mip.orig_model_num_row = 1;
        HgPostsolveStack stack;
        stack.initIndexMaps(1, n);
        HPresolve p;
        p.setMipData(&mip);
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer));
        ASSERT_EQ(p.dominatedColumns(stack), HPresolve::Result::kOk);
        int numFixed = 0;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(static_cast<bool>(p.colRemoved[k]), l.fixed[k]) << "column " << k;
            numFixed += l.fixed[k];
        }
        ASSERT_EQ(static_cast<int>(stack.numReductions()), numFixed);
        for (int r = 0; r < numFixed; ++r)
            EXPECT_EQ(stack.reductionKind(r), HgPostsolveStack::ReductionKind::kFixedCol);
        p.shrinkProblem(stack);
        HgSolution s;
        s.col_value.assign(lp.num_col_, 0.0);
        s.row_value.assign(lp.num_row_, 0.0);
        ASSERT_TRUE(stack.undoReductions(options, s));
        for (int k = 0; k < n; ++k) {
            if (l.fixed[k]) {
                EXPECT_EQ(s.col_value[k], 0.0) << "column " << k;
            }
        }
    }
}
