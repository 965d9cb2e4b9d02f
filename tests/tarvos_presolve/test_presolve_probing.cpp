// Probing and lifting in MIP presolve with the MIP working data: on small
// random models the reduced model has the optimum of the original (both
// enumerated) and every postsolved optimum is feasible there; lifting's rules
// on hand-made records; on miplib3 cbc finds the same optimum for the model
// reduced with probing as the known one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "presolve_test_support.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/mip/cuts/hg_mip_presolve_link.h"
#include "tarvos/mip/domain/hg_objective_function.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

// A MIP presolve engine on `model` with a MIP solver's working data linked.
struct ProbingPresolve {
    // The members must stay where they are once constructed, because the solver, the link and
    // `mip` are given references or addresses of them. Destruction runs in reverse order of
    // declaration, so the engine goes first, then the link, then the solver, and the options and
    // models they were built on go last.
    HgOptions options;
    HgCallback callback;
    HgSolution start;
    // `original` keeps the model as given, while `model` is the copy that presolve shrinks and the
    // tests inspect afterwards.
    HgLp original;
    HgLp model;
    HgTimer timer;
    HgPostsolveStack stack;
    presolve::HgMipPresolveData mip;
    std::unique_ptr<HgMipSolver> solver;
    std::unique_ptr<HgMipPresolveLink> link;
    HPresolve p;
    // `lifting` goes straight into the option mip_lifting_for_probing. The tests use -1, 0 and 1,
    // and only a value above 0 lets lifting create new nonzeros.
    ProbingPresolve(const HgLp& lp, int lifting) : original(lp), model(lp) {
        options.output_flag = false;
        options.mip_lifting_for_probing = lifting;
        solver = std::make_unique<HgMipSolver>(callback, options, original, start, Tarvos::makeLpSolver);
        solver->origModel = &original;
        // The link needs both the finished solver and the model under reduction, so it comes after
        // the solver and before its address is stored in `mip`.
        link = std::make_unique<HgMipPresolveLink>(*solver, model);
        mip.options = &options;
        mip.orig_model_num_row = lp.num_row_;
        mip.link = link.get();
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        p.setMipData(&mip);
    }
    // Has to succeed before run() or any single presolve step is called. It is separate from run()
    // so that a test can plant probing records or call runProbing and liftingForProbing alone.
    bool load() { return p.okSetInput(model, options, -1, &timer); }
    HgModelStatus run() { return p.run(stack); }
};

// Builds a column-wise model from rows written out in full. The entries of `integer` act as flags,
// nonzero meaning an integer column. Offset and sense keep their defaults.
HgLp denseLp(const std::vector<double>& cost, const std::vector<double>& lower, const std::vector<double>& upper,
             const std::vector<std::vector<double>>& rows, const std::vector<double>& rowLower,
             const std::vector<double>& rowUpper, const std::vector<int>& integer) {
    HgLp lp;
    const int n = static_cast<int>(cost.size()), m = static_cast<int>(rows.size());
    lp.num_col_ = n;
    lp.num_row_ = m;
    lp.col_cost_ = cost;
    lp.col_lower_ = lower;
    lp.col_upper_ = upper;
    lp.row_lower_ = rowLower;
    lp.row_upper_ = rowUpper;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = n;
    lp.a_matrix_.num_row_ = m;
    // The start array ends with n + 1 entries, column j occupying start[j] up to start[j + 1].
    // Rows {1,0,1} and {0,1,1} give starts 0, 1, 2, 4 and row indices 0, 1, 0, 1; zeros are not
    // stored.
    lp.a_matrix_.start_.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            if (rows[i][j] != 0) {
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back(rows[i][j]);
            }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    lp.integrality_.resize(n);
    for (int j = 0; j < n; ++j) lp.integrality_[j] = integer[j] ? HgVarType::kInteger : HgVarType::kContinuous;
    return lp;
}

// Best objective (with offset) of a bounded model whose columns are all
// integral but at most one continuous column; the continuous column takes the
// best end of its feasible interval for each integer point. False when none
// is feasible or the model cannot be enumerated so.
bool enumerateOptimum(const HgLp& lp, double& best, std::vector<double>* arg = nullptr) {
    const int n = lp.num_col_;
    int cont = -1;
    std::vector<double> x(n, 0.0);
    for (int j = 0; j < n; ++j) {
        // An unbounded column cannot be enumerated. The result is the same false as for an
        // infeasible model, so a caller that cares has to tell the two apart itself.
        if (!std::isfinite(lp.col_lower_[j]) || !std::isfinite(lp.col_upper_[j])) return false;
        if (lp.integrality_[j] == HgVarType::kContinuous) {
            if (cont != -1) return false;
            cont = j;
            continue;
        }
        // Integer columns start at their smallest integral value. The 1e-9 absorbs rounding noise:
        // a lower bound of 2.0000000003 still starts at 2 instead of 3.
        x[j] = std::ceil(lp.col_lower_[j] - 1e-9);
    }
    // The continuous column is spread over all rows, so its coefficient can be looked up by row
    // while its interval is computed.
    std::vector<double> contCoef(lp.num_row_, 0.0);
    if (cont != -1)
        for (int p = lp.a_matrix_.start_[cont]; p < lp.a_matrix_.start_[cont + 1]; ++p)
            contCoef[lp.a_matrix_.index_[p]] = lp.a_matrix_.value_[p];
    bool found = false;
    std::vector<double> act;
    // Each turn tests one integer point, first finding a value for the continuous column if there
    // is one. A model without columns gets exactly one turn, which checks the rows at activity
    // zero.
    for (;;) {
        bool ok = true;
        if (cont != -1) {
            // With the continuous column at 0, `act` holds the share of the integer columns alone,
            // and what is left of each row side bounds the continuous value.
            x[cont] = 0;
            rowValues(lp, x, act);
            double lo = lp.col_lower_[cont], up = lp.col_upper_[cont];
            for (int i = 0; i < lp.num_row_ && lo <= up; ++i) {
                const double a = contCoef[i];
                if (a == 0) continue;
                // Dividing by a negative coefficient swaps the two ends. For -2y + 1 <= 3 without
                // a lower side, l is +infinity and u is (3 - 1) / -2 = -1, so y >= -1 follows and
                // the upper end stays.
                const double l = (lp.row_lower_[i] - act[i]) / a, u = (lp.row_upper_[i] - act[i]) / a;
                lo = std::max(lo, a > 0 ? l : u);
                up = std::min(up, a > 0 ? u : l);
            }
            ok = lo <= up + 1e-9;
            // Under minimisation a nonnegative cost wants the low end and a negative cost the high
            // end. The max keeps the value at lo when lo exceeds up by no more than the tolerance
            // accepted above.
            if (ok) x[cont] = lp.col_cost_[cont] >= 0 ? lo : std::max(lo, up);
        }
        if (ok) {
            // The activities are recomputed with the continuous value in place. This also covers
            // the rows without that column, which the interval computation skipped.
            rowValues(lp, x, act);
            for (int i = 0; i < lp.num_row_ && ok; ++i)
                ok = act[i] >= lp.row_lower_[i] - 1e-7 && act[i] <= lp.row_upper_[i] + 1e-7;
        }
        if (ok) {
            const double obj = objective(lp, x);
            // Only a strictly better point replaces the incumbent, so among ties the first point
            // found is the one returned in `arg`.
            if (!found || obj < best) {
                best = obj;
                if (arg) *arg = x;
            }
            found = true;
        }
        // Advances the integer columns like an odometer with column 0 fastest: a column at its
        // upper bound returns to its start and carries into the next, and the continuous column is
        // passed over. Two binaries run through (0,0), (1,0), (0,1), (1,1), after which j reaches
        // n and the enumeration ends.
        int j = 0;
        while (j < n && (j == cont || x[j] + 1 > std::floor(lp.col_upper_[j] + 1e-9))) {
            if (j != cont) x[j] = std::ceil(lp.col_lower_[j] - 1e-9);
            ++j;
        }
        if (j == n) break;
        x[j] += 1;
    }
    return found;
}

// Builds a small model that depends only on the seed. All choices draw from one generator, so
// adding, removing or reordering a pick changes every model, and with it the counts the test below
// expects. The standard leaves the distribution's algorithm open, so another standard library may
// produce other models.
HgLp randomBinaryLp(std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const int n = pick(4, 8), m = pick(2, 6);
    std::vector<double> cost, lower, upper;
    std::vector<int> integer;
    // every other model has one continuous column, so that lifting runs
    const int continuous = seed % 2 ? pick(0, n - 1) : -1;
    for (int j = 0; j < n; ++j) {
        // Three columns in four get the bounds [0, 1]. The others start between -2 and 1 and span
        // one to three units, which keeps the enumeration small.
        const bool bin = pick(0, 3) != 0;
        const int lo = bin ? 0 : pick(-2, 1);
        lower.push_back(lo);
        upper.push_back(bin ? 1 : lo + pick(1, 3));
        cost.push_back(pick(-5, 5));
        integer.push_back(j != continuous);
    }
    std::vector<int> point(n);
    // A point inside the column bounds is drawn first and the row sides are then placed around its
    // activity, so every generated model has at least this feasible point.
    for (int j = 0; j < n; ++j) point[j] = pick(static_cast<int>(lower[j]), static_cast<int>(upper[j]));
    std::vector<std::vector<double>> rows;
    std::vector<double> rl, ru;
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n);
        double act = 0;
        for (int j = 0; j < n; ++j) {
            row[j] = pick(0, 1) ? pick(-4, 4) : 0;
            act += row[j] * point[j];
        }
        rows.push_back(row);
        // Kinds 0 to 2 give a row with only an upper side, 3 and 4 one with only a lower side, 5 a
        // row with both sides and 6 an equation. With activity 4, kind 6 yields 4 = row = 4, and
        // kind 5 might yield 2 <= row <= 5.
        const int kind = pick(0, 6);
        rl.push_back(kind <= 2 ? -kInf : kind == 6 ? act : act - pick(0, 3));
        ru.push_back(kind >= 3 && kind <= 4 ? kInf : kind == 6 ? act : act + pick(0, 3));
    }
    return denseLp(cost, lower, upper, rows, rl, ru, integer);
}

}  // namespace

TEST(PresolveProbing, ReducedModelsKeepTheOptimumAndPostsolveStaysFeasible) {
    int probedModels = 0, reducedByProbing = 0, compared = 0;
    for (std::uint32_t seed = 1; seed <= 1200; ++seed) {
        SCOPED_TRACE(seed);
        const HgLp lp = randomBinaryLp(seed);
        double best = 0;
        const bool feasible = enumerateOptimum(lp, best);
        // Each model runs once with the lifting option at -1 and once at 1, on a fresh engine each
        // time, so one run cannot influence the other.
        for (int lifting : {-1, 1}) {
            ProbingPresolve pp(lp, lifting);
            ASSERT_TRUE(pp.load());
            const HgModelStatus status = pp.run();
            if (pp.p.numProbed > 0) ++probedModels;
            if (pp.p.probingRemovedCols > 0) ++reducedByProbing;
            if (status == HgModelStatus::kInfeasible) {
                EXPECT_FALSE(feasible) << "presolve called a feasible model infeasible";
                continue;
            }
            if (!feasible) continue;
            const HgLp& red = pp.model;
            std::vector<double> x;
            double redBest = 0;
            // Presolve has solved the model completely: no column is left, the objective consists
            // of the offset alone, and `x` stays empty as the input for postsolve.
            if (status == HgModelStatus::kOptimal) {
                ASSERT_EQ(red.num_col_, 0);
                redBest = red.offset_;
            } else {
                if (!enumerateOptimum(red, redBest, &x)) {
                    // every reduced model of a feasible model is feasible
                    bool enumerable = true;
                    // enumerateOptimum also returns false for models it cannot enumerate. The
                    // failure is therefore raised only when every remaining column is integer with
                    // finite bounds, where false can only mean that no feasible point was found.
                    for (int j = 0; j < red.num_col_; ++j)
                        enumerable = enumerable && red.integrality_[j] != HgVarType::kContinuous &&
                                     std::isfinite(red.col_lower_[j]) && std::isfinite(red.col_upper_[j]);
                    EXPECT_FALSE(enumerable) << "reduced model lost every feasible point";
                    continue;
                }
            }
            ++compared;
            // The values can be compared directly because the objective includes the offset, which
            // carries the cost of columns presolve has already fixed.
            EXPECT_NEAR(redBest, best, 1e-6) << "lifting " << lifting;
            HgSolution s;
            // The solution enters postsolve in the dimensions of the reduced model and must leave
            // it with one value per original column. The row values are zero placeholders, as the
            // checks compute the activities afresh.
            s.col_value = x;
            s.row_value.assign(red.num_row_, 0.0);
            ASSERT_TRUE(pp.stack.undoReductions(pp.options, s));
            ASSERT_EQ(static_cast<int>(s.col_value.size()), lp.num_col_);
            std::vector<double> act;
            rowValues(lp, s.col_value, act);
            for (int i = 0; i < lp.num_row_; ++i) {
                EXPECT_GE(act[i], lp.row_lower_[i] - 1e-6);
                EXPECT_LE(act[i], lp.row_upper_[i] + 1e-6);
            }
            for (int j = 0; j < lp.num_col_; ++j) {
                EXPECT_GE(s.col_value[j], lp.col_lower_[j] - 1e-6);
                EXPECT_LE(s.col_value[j], lp.col_upper_[j] + 1e-6);
                if (lp.integrality_[j] != HgVarType::kContinuous) {
                    EXPECT_NEAR(s.col_value[j], std::round(s.col_value[j]), 1e-6);
                }
            }
            // Feasibility alone would accept a worse point, so the postsolved point must also
            // reach the enumerated optimum in the original costs.
            EXPECT_NEAR(objective(lp, s.col_value), best, 1e-6);
        }
    }
    std::printf("%d runs probed, %d removed columns by probing, %d optima compared\n", probedModels,
                reducedByProbing, compared);
    // These minimums keep the test from passing without testing much: out of at most 2400 runs,
    // enough must really probe, remove columns by probing and reach the comparison of optima.
    EXPECT_GT(probedModels, 300);
    EXPECT_GT(reducedByProbing, 60);
    EXPECT_GT(compared, 1000);
}

// Both columns are integer in [0, 5], so there is no binary to probe. The step must still return
// kOk and leave neither a probe count nor a row record behind.
TEST(PresolveProbing, AModelWithoutBinariesIsNotProbed) {
    const HgLp lp = denseLp({1, 1}, {0, 0}, {5, 5}, {{1, 2}}, {1}, {kInf}, {1, 1});
    ProbingPresolve pp(lp, 1);
    ASSERT_TRUE(pp.load());
    EXPECT_EQ(pp.p.runProbing(pp.stack), HPresolve::Result::kOk);
    EXPECT_EQ(pp.p.numProbed, 0);
    EXPECT_TRUE(pp.p.probingRowRecords.empty());
}

TEST(PresolveProbing, ProbingFixesAndSubstitutesColumns) {
    // x, y integer in [0, 3], c binary: x >= 2c, y >= 2c, x + y <= 3 makes
    // c = 1 infeasible; w integer in [0, 9] with w - 3d = 2 is 2 + 3d
    const HgLp lp = denseLp({1, 1, -1, 1, 1}, {0, 0, 0, 0, 0}, {3, 3, 1, 9, 1},
                            {{1, 0, -2, 0, 0}, {0, 1, -2, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 1, -3}},
                            {0, 0, -kInf, 2}, {kInf, kInf, 3, 2}, {1, 1, 1, 1, 1});
    // For c = 1 the first two rows force x >= 2 and y >= 2, so x + y is at least 4 and breaks the
    // limit of 3. Probing has to conclude c = 0.
    ProbingPresolve pp(lp, -1);
    ASSERT_TRUE(pp.load());
    ASSERT_EQ(pp.p.runProbing(pp.stack), HPresolve::Result::kOk);
    EXPECT_GT(pp.p.numProbed, 0);
    EXPECT_TRUE(pp.p.colRemoved[2]) << "c fixed to 0 leaves the model";
    // Only the probing step has run here, so the model still has its original column numbers and
    // column 2 can be looked up although it is marked as removed.
    EXPECT_EQ(pp.model.col_upper_[2], 0.0);
}

TEST(PresolveProbing, ALiteralCountsOneImplicationPerPairCliqueAndMorePerLargerClique) {
    // rows: x0 + x1 <= 1, x0 + x2 + x3 <= 1, x4 + x5 + x6 + x7 = 1 (all binary).
    // The probing order ranks a literal by its implications: one per clique it
    // is in, and for a clique of size s beyond two (s - 1)(1 + equation) - 1 more.
    std::vector<std::vector<double>> rows = {{1, 1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 0, 0, 0},
                                             {0, 0, 0, 0, 1, 1, 1, 1}};
    const HgLp lp = denseLp(std::vector<double>(8, 1.0), std::vector<double>(8, 0.0), std::vector<double>(8, 1.0), rows,
                            {-kInf, -kInf, 1}, {1, 1, 1}, std::vector<int>(8, 1));
    ProbingPresolve pp(lp, -1);
    ASSERT_TRUE(pp.load());
    // The cliques are extracted directly through the link, without a presolve run, so the counts
    // refer to the rows exactly as written above.
    pp.link->prepareDomainPropagation();
    pp.link->extractCliques(true);
    ASSERT_FALSE(pp.link->infeasible());
    struct Case {
        int col;
        int val;
        int implications;
    };
    // Column 0 is in two cliques, which gives 2, and the clique of three adds (3 - 1) * 1 - 1 = 1.
    // Column 4 is in one clique of four from an equation, so 1 plus (4 - 1) * 2 - 1 = 5 makes 6.
    // Column 3 is asked at value 0, which none of the cliques contains.
    const Case cases[] = {
        {1, 1, 1},          // the pair clique only
        {0, 1, 2 + 1},      // the pair and the clique of three
        {2, 1, 1 + 1},      // the clique of three
        {4, 1, 1 + 5},      // the equation of four
        {3, 0, 0},          // in no clique
    };
    for (const Case& c : cases)
        EXPECT_EQ(pp.link->literalImplicationCount(c.col, c.val), c.implications) << c.col << "=" << c.val;
}

namespace {

// x0, x1 binary, x2 integer in [0, 4]; row 0: x0 + x2 >= 3; row 1: x1 + x2 <= 4
HgLp liftingModel() {
    return denseLp({1, 1, 1}, {0, 0, 0}, {1, 1, 4}, {{1, 0, 1}, {0, 1, 1}}, {3, -kInf}, {kInf, 4}, {1, 1, 1});
}

}  // namespace

// Row 0 is 2 x0 + 2 x1 >= 3 (x0 continuous in [0, 3], x1 integer in [0, 3]);
// rows 1 and 2 give x2 = 0 => x0 >= 2 and x2 = 1 => x0 = 0. Probing x2 finds
// row 0 strict for both values (min activity 4 each time), but for x2 = 1
// only through its own rounding x1 >= 2: the row must stay, and whatever is
// lifted into it keeps the feasible points (0, 2, 1) and (2, 0, 0).
TEST(PresolveProbing, LiftingKeepsRowsStrictForBothValuesOfAColumn) {
    const HgLp lp = denseLp({0.5, 2, -5}, {0, 0, 0}, {3, 3, 1}, {{2, 2, 0}, {1, 0, 2}, {1, 0, 3}},
                            {3, 2, -kInf}, {kInf, kInf, 3}, {0, 1, 1});
    // With option 0 the column x2, which is not in row 0, may not be added to it. With option 1 it
    // may, so both paths are covered.
    for (int lifting : {0, 1}) {
        ProbingPresolve pp(lp, lifting);
        ASSERT_TRUE(pp.load());
        // The key holds the column in the low bits and the probed value in the top bit, so these
        // two records belong to x2 = 0 and x2 = 1. The magnitude 1 is the minimum activity 4 less
        // the row's lower side 3. Lifting the second alone would give 2 x0 + 2 x1 - x2 >= 3, which
        // (0, 2, 1) meets exactly.
        pp.p.probingRowRecords[0][2u] = 1.0;
        pp.p.probingRowRecords[0][2u | (1u << 31)] = -1.0;
        ASSERT_EQ(pp.p.liftingForProbing(pp.stack), HPresolve::Result::kOk);
        ASSERT_FALSE(pp.p.rowRemoved[0]) << lifting;
        for (const std::vector<double>& x : {std::vector<double>{0, 2, 1}, std::vector<double>{2, 0, 0}}) {
            double activity = 0;
            // The activity is summed over the engine's current entries, so a coefficient that
            // lifting changed or added is included. Column indices are still the original ones, as
            // nothing has been compacted.
            pp.p.forEachRowEntry(0, [&](int j, double a) { activity += a * x[j]; });
            EXPECT_GE(activity, pp.model.row_lower_[0]) << lifting << " x0 = " << x[0];
            EXPECT_LE(activity, pp.model.row_upper_[0]) << lifting << " x0 = " << x[0];
        }
    }
}

// The records are made up to test the arithmetic and need not follow from the model. In the first
// case x0 + x2 >= 3 becomes 3 x0 + x2 >= 5, which is unchanged at x0 = 1 (x2 >= 2) but tighter by
// 2 at x0 = 0. In the second it becomes x2 >= 3, unchanged at x0 = 0 and tighter by 1 at x0 = 1.
TEST(PresolveProbing, LiftingAddsDeltaToTheCoefficientAndForValueZeroToTheSides) {
    struct Case {
        int lifting, row, col, val;
        double delta;
        double coefAfter, lowerAfter, upperAfter;
    };
    const Case cases[] = {
        // value 0 on an existing entry: coefficient and lower side move by 2
        {1, 0, 0, 0, 2.0, 3.0, 5.0, kInf},
        // value 1 changes only the coefficient
        {1, 0, 0, 1, -1.0, 0.0, 3.0, kInf},
        // a new nonzero only with the option above 0
        {1, 1, 0, 1, 2.0, 2.0, -kInf, 4.0},
        {0, 1, 0, 1, 2.0, 0.0, -kInf, 4.0},
    };
    for (const Case& c : cases) {
        // Lifting changes the model, so each case starts from a new engine and carries a single
        // record.
        ProbingPresolve pp(liftingModel(), c.lifting);
        ASSERT_TRUE(pp.load());
        // The casts to unsigned come before the shift because the value lands in bit 31, the sign
        // bit of an int. Column 0 at value 1 becomes 0x80000000.
        pp.p.probingRowRecords[c.row][static_cast<std::uint32_t>(c.col) | (static_cast<std::uint32_t>(c.val) << 31)] =
            c.delta;
        ASSERT_EQ(pp.p.liftingForProbing(pp.stack), HPresolve::Result::kOk);
        // A slot of -1 means the row has no such entry and counts as coefficient 0. When 1 - 1
        // cancels, the test thus accepts both a deleted entry and a stored zero.
        const int slot = pp.p.locateEntry(c.row, c.col);
        EXPECT_EQ(slot == -1 ? 0.0 : pp.p.entryValue[slot], c.coefAfter) << c.lifting << " " << c.row;
        EXPECT_EQ(pp.model.row_lower_[c.row], c.lowerAfter);
        EXPECT_EQ(pp.model.row_upper_[c.row], c.upperAfter);
    }
}

namespace {

// The shell lookup exits with 0 exactly when a cbc command can be found, so nothing is solved
// here.
bool haveCbc() { return std::system("command -v cbc > /dev/null 2>&1") == 0; }

// Has cbc solve the MPS file and reads the solution file it writes next to it. False covers a
// nonzero exit code, a first line without "Optimal" and a solution file that is too short or does
// not parse. Both files are left for the caller to delete.
bool solveWithCbc(const std::string& mps, int numRow, int numCol, std::vector<double>& x) {
    const std::string out = mps + ".sol";
    // The option "printingOptions all" makes cbc list every row and column, also those at zero.
    // The loop below relies on getting exactly numRow + numCol lines.
    const std::string cmd = "cbc " + mps + " -solve -printingOptions all -solu " + out + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(out);
    std::string line;
    if (!std::getline(in, line) || line.find("Optimal") == std::string::npos) return false;
    x.assign(numCol, 0.0);
    // The rows are listed before the columns, so the first numRow lines are read only to get past
    // them. The values are stored under the index printed on the line, not under the position in
    // the file.
    for (int k = 0; k < numRow + numCol; ++k) {
        if (!std::getline(in, line)) return false;
        std::istringstream ls(line);
        int index;
        std::string name;
        double value, dual;
        if (!(ls >> index >> name >> value >> dual)) return false;
        if (k >= numRow) x[index] = value;
    }
    return true;
}

}  // namespace

TEST(PresolveProbing, CbcFindsTheOptimumOfMiplibModelsReducedWithProbing) {
    // A missing external solver skips the test instead of failing it.
    if (!haveCbc()) GTEST_SKIP() << "cbc not installed";
    const auto optima = readOptima(dataDir() + "/mip/miplib3-optima.csv");
    for (const auto& [name, optimum] : optima) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/mip/miplib3/" + name + ".mps", lp));
        // The matrix is brought into column-wise form before the engine takes its copies of the
        // model.
        lp.a_matrix_.ensureColwise();
        ProbingPresolve pp(lp, 1);
        ASSERT_TRUE(pp.load());
        const HgModelStatus status = pp.run();
        // kNotset means that a reduced model is left to solve and kOptimal that presolve finished
        // alone. Infeasible is ruled out, since each of these models has a known optimum.
        ASSERT_TRUE(status == HgModelStatus::kNotset || status == HgModelStatus::kOptimal);
        std::vector<double> x;
        // If presolve removed every column there is nothing to hand to cbc, and postsolve starts
        // from an empty `x`.
        if (pp.model.num_col_ > 0) {
            Tarvos t;
            t.setOptionValue("output_flag", false);
            ASSERT_EQ(t.passModel(pp.model), HgStatus::kOk);
            // Model name and process id in the file name keep test processes running at the same
            // time from overwriting each other's files.
            const std::string file = (std::filesystem::temp_directory_path() /
                                      ("palvex_probe_" + name + "_" + std::to_string(::getpid()) + ".mps"))
                                         .string();
            ASSERT_EQ(t.writeModel(file), HgStatus::kOk);
            ASSERT_TRUE(solveWithCbc(file, pp.model.num_row_, pp.model.num_col_, x));
            std::remove(file.c_str());
            std::remove((file + ".sol").c_str());
        }
        HgSolution s;
        s.col_value = x;
        s.row_value.assign(pp.model.num_row_, 0.0);
        ASSERT_TRUE(pp.stack.undoReductions(pp.options, s));
        ASSERT_EQ(static_cast<int>(s.col_value.size()), lp.num_col_);
        EXPECT_NEAR(objective(lp, s.col_value), optimum, 1e-6 * (1 + std::fabs(optimum)));
        std::vector<double> act;
        rowValues(lp, s.col_value, act);
        // Holds the largest row violation. It starts at 0, so satisfied rows do not lower it, and
        // an infinite side contributes -infinity and never wins the maximum.
        double viol = 0;
        for (int i = 0; i < lp.num_row_; ++i)
            viol = std::max({viol, lp.row_lower_[i] - act[i], act[i] - lp.row_upper_[i]});
        EXPECT_LE(viol, 1e-6);
        std::printf("%-10s %5d %5d -> %5d %5d, %d probed, %d removed by probing\n", name.c_str(), lp.num_row_,
                    lp.num_col_, pp.model.num_row_, pp.model.num_col_, pp.p.numProbed, pp.p.probingRemovedCols);
    }
}

TEST(PresolveProbing, CompactionRebuildsTheObjectiveRecordAndClearsTheRowMatrix) {
    // column 0 is fixed and leaves; the knapsack rows over the binaries 1 to 5
    // stay, so the compaction renumbers the rest
    const HgLp lp = denseLp({1, -5, -4, -3, -6, -2}, {2, 0, 0, 0, 0, 0}, {2, 1, 1, 1, 1, 1},
                            {{1, 3, 4, 2, 5, 1}, {0, 4, 2, 5, 3, 3}}, {-kInf, -kInf}, {9, 9}, {1, 1, 1, 1, 1, 1});
    // The fixed column takes 2 of the first row's 9, leaving 7 for binaries whose coefficients sum
    // to 15; in the second row they sum to 17 against 9. Neither row is redundant, so a smaller
    // model remains after the column is gone.
    ProbingPresolve pp(lp, -1);
    HgMipSolverData& d = *pp.solver->mipdata_;
    // records of the model as given, as a set-up leaves them
    d.buildRowMatrix(pp.model);
    // The row matrix and the objective record have to exist before the run, because the test is
    // about what compaction does to records that are already there.
    d.objective = std::make_unique<HgObjectiveFunction>(*pp.solver);
    ASSERT_TRUE(d.rowMatrixReady);
    ASSERT_EQ(d.objective->costColumns.size(), 6u);
    ASSERT_TRUE(pp.load());
    pp.run();
    // At least one column must have gone, or no renumbering took place, and at least one must be
    // left, or the comparison of the records would be empty.
    ASSERT_LT(pp.model.num_col_, 6);
    ASSERT_GT(pp.model.num_col_, 0);
    EXPECT_FALSE(d.rowMatrixReady);
    ASSERT_NE(d.objective, nullptr);
    // Built after the run from the same solver, this is the reference for the reduced model. An
    // objective record still using the old column numbers would differ from it.
    const HgObjectiveFunction fresh(*pp.solver);
    EXPECT_EQ(d.objective->model, &pp.model);
    EXPECT_EQ(d.objective->costColumns, fresh.costColumns);
    EXPECT_EQ(d.objective->costValues, fresh.costValues);
    EXPECT_EQ(d.objective->binaryCount, fresh.binaryCount);
    // The position array needs one entry per remaining column; the old length of 6 would show that
    // it was not rebuilt.
    EXPECT_EQ(d.objective->partitionPosition.size(), static_cast<std::size_t>(pp.model.num_col_));
}
