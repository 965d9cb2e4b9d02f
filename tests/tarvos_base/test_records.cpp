// LP and model records, info records, timers and the KKT measurement with its
// debug checks on hand-built LPs with known primal-dual optima.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_timer.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::dense;
using tarvos_test::randomLp;
using tarvos_test::TrvsLog;

namespace {

// min -2 x0 - x1 + x2  s.t.  x0 + x1 + x2 <= 4,  x0 - x1 <= 2,  x >= 0, x2 <= 5.
// Optimum x = (3, 1, 0), row duals (-1.5, -0.5), reduced costs (0, 0, 2.5), objective -7.
struct KnownLp {
    HgLp lp;
    HgSolution solution;
    HgBasis basis;
    KnownLp() {
        lp.num_col_ = 3;
        lp.num_row_ = 2;
        lp.col_cost_ = {-2, -1, 1};
        lp.col_lower_ = {0, 0, 0};
        lp.col_upper_ = {kHgInf, kHgInf, 5};
        lp.row_lower_ = {-kHgInf, -kHgInf};
        lp.row_upper_ = {4, 2};
        lp.a_matrix_.num_col_ = 3;
        lp.a_matrix_.num_row_ = 2;
        // Stored by columns: column k owns the entries from start_[k] up to start_[k + 1]. Column
        // 1 has entries 2 and 3, which are 1 in row 0 and -1 in row 1.
        lp.a_matrix_.start_ = {0, 2, 4, 5};
        lp.a_matrix_.index_ = {0, 1, 0, 1, 0};
        lp.a_matrix_.value_ = {1, 1, 1, -1, 1};
        // Both flags must be set by hand. Without value_valid the KKT measurement gives up, as the
        // empty solution further down shows.
        solution.value_valid = solution.dual_valid = true;
        solution.col_value = {3, 1, 0};
        solution.row_value = {4, 2};
        // Each reduced cost is the cost minus the column times the row duals. Column 0: -2 - (-1.5
        // - 0.5) = 0; column 1: -1 - (-1.5 + 0.5) = 0; column 2: 1 - (-1.5) = 2.5. All numbers are
        // exact in binary, so the tests can compare with ==.
        solution.col_dual = {0, 0, 2.5};
        solution.row_dual = {-1.5, -0.5};
        basis.valid = true;
        // The number of basic variables must equal the number of rows, here two columns for two
        // rows. Both rows are nonbasic at their upper bounds, 4 and 2.
        basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic, HgBasisStatus::kLower};
        basis.row_status = {HgBasisStatus::kUpper, HgBasisStatus::kUpper};
    }
};

}  // namespace

TEST(TarvosRecords, LpDefaultsScalingAndObjective) {
    HgLp lp;
    EXPECT_EQ(lp.sense_, ObjSense::kMinimize);
    EXPECT_EQ(lp.cost_row_location_, -1);
    EXPECT_TRUE(lp.a_matrix_.isColwise());
    // Even an empty matrix has one start entry, the end of the last column. Code that builds a
    // matrix by push_back has to clear it first.
    EXPECT_EQ(lp.a_matrix_.start_, std::vector<int>{0});
    lp.offset_ = 2.5;
    // With no columns the sum is empty and the offset is the whole objective.
    EXPECT_EQ(lp.objectiveValue({}), 2.5);

    HgRandomGenerator rng(8);
    for (int trial = 0; trial < 20; ++trial) {
        HgLp a = randomLp(rng, 1 + rng.drawInt(8), 1 + rng.drawInt(8));
        // Infinite bounds stay infinite under this factor, while finite values fill their last
        // digits, so a rounding during scaling would be noticed.
        for (auto* v : {&a.col_cost_, &a.col_lower_, &a.col_upper_, &a.row_lower_, &a.row_upper_, &a.a_matrix_.value_})
            for (double& x : *v) x *= 1 + rng.drawFraction();  // full-precision values
        const HgLp original = a;
        a.applyScale();  // no factors: nothing happens
        EXPECT_FALSE(a.is_scaled_);
        a.scale_.has_scaling = true;
        a.scale_.num_col = a.num_col_;
        a.scale_.num_row = a.num_row_;
        // Powers of two change only the exponent of values of ordinary size, so scaling and its
        // undoing are exact. That is what allows the == comparisons with the original below.
        for (int c = 0; c < a.num_col_; ++c) a.scale_.col.push_back(std::ldexp(1.0, rng.drawInt(21) - 10));
        for (int r = 0; r < a.num_row_; ++r) a.scale_.row.push_back(std::ldexp(1.0, rng.drawInt(21) - 10));
        a.applyScale();
        HgLp once = a;
        a.applyScale();
        EXPECT_EQ(a.col_cost_, once.col_cost_);  // scaled once only
        auto ds = dense(a.a_matrix_), d0 = dense(original.a_matrix_);
        // The exact comparison does not depend on the order in which the row and column factors
        // are applied, again because both are powers of two.
        for (int r = 0; r < a.num_row_; ++r)
            for (int c = 0; c < a.num_col_; ++c)
                EXPECT_EQ(ds[r][c], d0[r][c] * a.scale_.row[r] * a.scale_.col[c]);
        a.unapplyScale();
        EXPECT_FALSE(a.is_scaled_);
        EXPECT_EQ(a.col_cost_, original.col_cost_);
        EXPECT_EQ(a.col_lower_, original.col_lower_);
        EXPECT_EQ(a.col_upper_, original.col_upper_);
        EXPECT_EQ(a.row_lower_, original.row_lower_);
        EXPECT_EQ(a.row_upper_, original.row_upper_);
        EXPECT_EQ(a.a_matrix_.value_, original.a_matrix_.value_);
    }
}

TEST(TarvosRecords, ScalingBoundsAndCostsDividesByEveryKindOfFactor) {
    // Factors: powers of two within and beyond 2^+-500, the largest and a
    // subnormal power, and factors that are no powers of two.
    const std::vector<double> factors = {1,
                                         0.5,
                                         std::ldexp(1.0, 20),
                                         std::ldexp(1.0, -500),
                                         std::ldexp(1.0, 500),
                                         std::ldexp(1.0, -501),
                                         std::ldexp(1.0, 501),
                                         std::ldexp(1.0, 1023),
                                         std::ldexp(1.0, -1060),
                                         3,
                                         0.7,
                                         1.0 + std::ldexp(1.0, -52)};
    // Values: zeros of both signs, infinities, the smallest subnormal, the
    // largest double and ordinary ones.
    const std::vector<double> values = {0.0, -0.0, kHgInf, -kHgInf, std::ldexp(1.0, -1074),
                                        std::numeric_limits<double>::max(), -1.5, 1e-300, 123456.789, -7e250};
    const int n = static_cast<int>(values.size());
    for (double factor : factors) {
        HgLp lp;
        lp.num_col_ = n;
        lp.num_row_ = n;
        lp.col_lower_ = values;
        lp.col_upper_ = values;
        lp.col_cost_ = values;
        lp.row_lower_ = values;
        lp.row_upper_ = values;
        // Reversing pairs each lower bound with a different upper value, so mixing up the two
        // vectors would be noticed. Some lower values then exceed the upper ones; that is harmless
        // because the LP is scaled and never solved.
        std::reverse(lp.col_upper_.begin(), lp.col_upper_.end());
        std::reverse(lp.row_upper_.begin(), lp.row_upper_.end());
        // the matrix: a diagonal of the finite non-zero values (1 elsewhere)
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = n;
        // A new matrix already holds one start entry of 0; left in place, it would shift the
        // starts pushed below by one.
        lp.a_matrix_.start_.clear();
        for (int k = 0; k < n; k++) {
            lp.a_matrix_.start_.push_back(k);
            lp.a_matrix_.index_.push_back(k);
            lp.a_matrix_.value_.push_back(std::isfinite(values[k]) && values[k] != 0 ? values[k] : 1.0);
        }
        // The closing entry makes n + 1 starts, so the last column has an end as well.
        lp.a_matrix_.start_.push_back(n);
        lp.scale_.has_scaling = true;
        lp.scale_.num_col = n;
        lp.scale_.num_row = n;
        lp.scale_.cost = 1;
        lp.scale_.col.assign(n, factor);
        lp.scale_.row.assign(n, factor);
        const HgLp original = lp;
        // Compares bits instead of values: 0.0 and -0.0 count as different, and a NaN equals a NaN
        // with the same bits. The == operator would decide both the other way.
        auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        lp.applyScale();
        for (int k = 0; k < n; k++) {
            // A column factor divides the bounds of its variable and multiplies the cost, which
            // leaves cost times value unchanged. Row bounds are multiplied, as the row's entries
            // are.
            EXPECT_TRUE(same(lp.col_lower_[k], original.col_lower_[k] / factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.col_upper_[k], original.col_upper_[k] / factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.col_cost_[k], original.col_cost_[k] * factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.row_lower_[k], original.row_lower_[k] * factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.row_upper_[k], original.row_upper_[k] * factor)) << factor << " " << k;
            // The two factors are multiplied first and the product is then applied. For 2^1023 the
            // product overflows to infinity and for 2^-1060 it underflows to 0; the result has to
            // follow even there. Applying the factors one after the other would give different
            // bits.
            EXPECT_TRUE(same(lp.a_matrix_.value_[k], original.a_matrix_.value_[k] * (factor * factor)))
                << factor << " " << k;
        }
        // Undoing is checked against the scaled values and not the original ones, because the way
        // back is not exact for these factors: the largest double times 2^20 is infinity, and
        // dividing does not bring it back.
        const HgLp scaled = lp;
        lp.unapplyScale();
        for (int k = 0; k < n; k++) {
            EXPECT_TRUE(same(lp.col_lower_[k], scaled.col_lower_[k] * factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.col_upper_[k], scaled.col_upper_[k] * factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.col_cost_[k], scaled.col_cost_[k] / factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.row_lower_[k], scaled.row_lower_[k] / factor)) << factor << " " << k;
            EXPECT_TRUE(same(lp.row_upper_[k], scaled.row_upper_[k] / factor)) << factor << " " << k;
            // Where the product was infinite or zero, this divides infinity by infinity or 0 by 0.
            // Both sides are then NaN, which only the comparison of bits can accept.
            EXPECT_TRUE(same(lp.a_matrix_.value_[k], scaled.a_matrix_.value_[k] / (factor * factor)))
                << factor << " " << k;
        }
    }
}

TEST(TarvosRecords, NamesAndVectorDeletion) {
    HgLp lp;
    lp.num_col_ = 2;
    lp.col_names_ = {"a", "b"};
    // New names are appended to the existing ones, and the running number starts at 0.
    lp.addDefaultColNames(2);
    EXPECT_EQ(lp.col_names_, (std::vector<std::string>{"a", "b", "col_k_0", "col_k_1"}));
    EXPECT_EQ(lp.next_col_name_number_, 2);
    HgLp clash;
    clash.num_col_ = 1;
    // The name already present is the first one the generator would produce. No name is added, the
    // number moves on to 1 and the name map is left empty.
    clash.col_names_ = {"col_k_0"};
    clash.addDefaultColNames(1);
    EXPECT_EQ(clash.next_col_name_number_, 1);
    EXPECT_EQ(clash.col_names_.size(), 1u);
    EXPECT_TRUE(clash.col_name_map_.empty());
    HgLp unnamed;
    unnamed.num_row_ = 3;
    unnamed.addDefaultRowNames(2);
    // An LP without row names stays without them. Two default names next to three unnamed rows
    // would no longer match the rows by position.
    EXPECT_TRUE(unnamed.row_names_.empty());
    HgNameMap map;
    // A name that occurs twice is mapped to -1 instead of one of its positions, so a lookup cannot
    // silently pick the wrong one.
    hgFormNameMap({"x", "y", "x"}, map);
    EXPECT_EQ(map.at("x"), -1);
    EXPECT_EQ(map.at("y"), 1);

    HgLp d;
    d.num_col_ = 4;
    d.col_cost_ = {0, 1, 2, 3};
    d.col_lower_ = {0, -1, -2, -3};
    d.col_upper_ = {10, 11, 12, 13};
    d.col_names_ = {"c0", "c1", "c2", "c3"};
    d.integrality_ = {HgVarType::kInteger, HgVarType::kContinuous, HgVarType::kSemiContinuous, HgVarType::kInteger};
    HgIndexCollection m;
    m.dimension_ = 4;
    m.is_mask_ = true;
    // A 1 marks a column for deletion. Columns 1 and 3 go, and 0 and 2 stay in their order in all
    // the vectors.
    m.mask_ = {0, 1, 0, 1};
    // Set by the call to the number of columns that remain; -1 cannot be a valid count.
    int new_num = -1;
    d.deleteColsFromVectors(new_num, m);
    EXPECT_EQ(new_num, 2);
    EXPECT_EQ(d.col_cost_, (std::vector<double>{0, 2}));
    EXPECT_EQ(d.col_names_, (std::vector<std::string>{"c0", "c2"}));
    EXPECT_EQ(d.integrality_, (std::vector<HgVarType>{HgVarType::kInteger, HgVarType::kSemiContinuous}));
}

TEST(TarvosRecords, UndoModsAndMoves) {
    HgLp lp;
    lp.num_col_ = 3;
    lp.col_lower_ = {0, 0, 0};
    lp.col_upper_ = {1, 1, 1};
    lp.integrality_ = {HgVarType::kInteger, HgVarType::kContinuous, HgVarType::kContinuous};
    // The undo derives the type from the present one: integer column 0 becomes semi-integer, and
    // continuous column 1 becomes semi-continuous.
    lp.mods_.semi_plain_index = {0, 1};
    lp.mods_.semi_upper_index = {2};
    // Runs parallel to semi_upper_index, so column 2 gets its upper bound 7 back in place of 1.
    lp.mods_.semi_upper_value = {7};
    lp.mods_.inf_cost_index = {2};
    lp.undoMods();
    EXPECT_EQ(lp.integrality_[0], HgVarType::kSemiInteger);
    EXPECT_EQ(lp.integrality_[1], HgVarType::kSemiContinuous);
    EXPECT_EQ(lp.col_upper_[2], 7);
    EXPECT_TRUE(lp.mods_.isClear());
    // Moving an object onto itself must change nothing. A plain member-wise move could empty the
    // vectors, since the standard library leaves a vector in an unspecified state after a
    // self-move.
    HgLp& self = lp;
    lp = std::move(self);
    EXPECT_EQ(lp.col_upper_.size(), 3u);
    HgBasis b;
    b.col_status = {HgBasisStatus::kBasic};
    HgBasis& bself = b;
    b = std::move(bself);
    EXPECT_EQ(b.col_status.size(), 1u);
}

TEST(TarvosRecords, NonbasicStatusFromBounds) {
    HgLp lp;
    lp.num_col_ = 5;
    // The columns cover the kinds of bounds: boxed, fixed, free, upper only and lower only.
    // Without a solution they become lower, lower, zero, upper and lower.
    lp.col_lower_ = {-2, 3, -kHgInf, -kHgInf, 1};
    lp.col_upper_ = {4, 3, kHgInf, 2, kHgInf};
    HgBasis basis;
    basis.col_status.assign(5, HgBasisStatus::kNonbasic);
    HgSolution none;
    lp.setNonbasicStatusFromBounds(none, basis);
    EXPECT_EQ(basis.col_status, (std::vector<HgBasisStatus>{HgBasisStatus::kLower, HgBasisStatus::kLower,
                                                           HgBasisStatus::kZero, HgBasisStatus::kUpper,
                                                           HgBasisStatus::kLower}));
    HgSolution at_mid;
    at_mid.value_valid = true;
    // Column 0 lies in [-2, 4] and the value 1 is its midpoint, 3 away from either bound. The tie
    // goes to the upper bound, where the call without values chose the lower.
    at_mid.col_value = {1, 3, 0, 0, 1};
    // The first call has replaced the kNonbasic marks, so they are put back before the second.
    basis.col_status.assign(5, HgBasisStatus::kNonbasic);
    lp.setNonbasicStatusFromBounds(at_mid, basis);
    EXPECT_EQ(basis.col_status[0], HgBasisStatus::kUpper);
}

TEST(TarvosRecords, KktOfKnownOptimumAndPerturbations) {
    TrvsLog log;
    HgOptions options;
    KnownLp k;
    HgModel model;
    model.lp_ = k.lp;
    HgInfo info;
    HgKktErrors errors;
    getKktFailures(options, model, k.solution, k.basis, info, errors, true);
    EXPECT_EQ(info.num_primal_infeasibilities, 0);
    EXPECT_EQ(info.num_dual_infeasibilities, 0);
    EXPECT_EQ(info.max_complementarity_violation, 0);
    // The status numbers seen in this test are 2 for a point without infeasibilities, 1 for a
    // point with some and 0 when there are no values.
    EXPECT_EQ(info.primal_solution_status, 2);
    EXPECT_EQ(info.dual_solution_status, 2);
    EXPECT_EQ(errors.primal_residual_count, 0);
    EXPECT_EQ(errors.dual_residual_count, 0);
    EXPECT_EQ(errors.off_bound_count, 0);
    EXPECT_EQ(errors.basic_dual_count, 0);
    options.debug_level = 1;
    EXPECT_EQ(debugHgSolution("known", options, model, k.solution, k.basis), 0);
    // This overload also compares the given info with a fresh measurement, so the objective must
    // hold the true value: -2 * 3 - 1 + 0 = -7.
    info.objective_function_value = -7;
    EXPECT_EQ(debugHgSolution("known", options, model, k.solution, k.basis, HgModelStatus::kOptimal, info), 0);
    EXPECT_EQ(debugCheckBasis(options, k.lp, k.basis), 0);

    // Row 0 activity above its upper bound by 0.25.
    KnownLp p = k;
    // Only the stored activity changes; the columns still give 3 + 1 + 0 = 4. The same 0.25
    // therefore appears as an infeasibility, as a residual and as a distance from the bound at
    // which the row is nonbasic.
    p.solution.row_value[0] = 4.25;
    getKktFailures(options, model, p.solution, p.basis, info, errors, true);
    EXPECT_EQ(info.num_primal_infeasibilities, 1);
    EXPECT_EQ(info.max_primal_infeasibility, 0.25);
    EXPECT_EQ(info.sum_primal_infeasibilities, 0.25);
    EXPECT_EQ(info.primal_solution_status, 1);
    EXPECT_EQ(errors.primal_infeas_max_at, 3);  // variable index: columns first
    // The relative figure divides by 1 + |bound|, here 1 + 4.
    EXPECT_EQ(errors.primal_infeas_rel_max, 0.25 / 5);
    EXPECT_EQ(errors.primal_residual_count, 1);
    EXPECT_EQ(errors.primal_residual_max, 0.25);
    // Residuals are numbered by row alone, so row 0 is 0 here although it is 3 in the combined
    // numbering above.
    EXPECT_EQ(errors.primal_residual_max_at, 0);
    EXPECT_EQ(errors.off_bound_count, 1);
    EXPECT_EQ(errors.off_bound_sum, 0.25);
    // Complementarity: dual 1.5 times distance 0.25 to the bound.
    EXPECT_EQ(info.max_complementarity_violation, 0.375);

    // A wrong-signed reduced cost at the lower bound and a nonzero basic dual.
    KnownLp q = k;
    // Column 2 sits at its lower bound, where minimising needs a dual of at least 0, so -1 is
    // infeasible by 1. Column 0 is basic and strictly between its bounds, so its dual 0.5 is
    // infeasible by 0.5. Together they make the sum of 1.5.
    q.solution.col_dual[2] = -1;
    q.solution.col_dual[0] = 0.5;
    getKktFailures(options, model, q.solution, q.basis, info, errors, true);
    EXPECT_EQ(info.num_dual_infeasibilities, 2);
    EXPECT_EQ(info.max_dual_infeasibility, 1);
    EXPECT_EQ(info.sum_dual_infeasibilities, 1.5);
    EXPECT_EQ(errors.dual_infeas_max_at, 2);
    EXPECT_EQ(errors.basic_dual_count, 1);
    EXPECT_EQ(errors.large_basic_dual_count, 1);
    EXPECT_EQ(errors.basic_dual_max, 0.5);
    EXPECT_EQ(errors.dual_residual_count, 2);
    EXPECT_EQ(errors.dual_residual_max, 3.5);  // |1 + 1.5 - (-1)|
    EXPECT_EQ(errors.dual_residual_max_at, 2);
    // Column 0 is off by 0.5 and column 2 by 3.5.
    EXPECT_EQ(errors.dual_residual_sum, 4.0);
    log.take();
    info.objective_function_value = -7;
    // The count is falsified on purpose: 0 is given and 2 is measured, which is the difference of
    // 2 expected in the log.
    info.num_dual_infeasibilities = 0;
    options.log_dev_level = 1;
    EXPECT_EQ(debugHgSolution("perturbed", options, model, q.solution, q.basis, HgModelStatus::kOptimal, info), 6);
    EXPECT_NE(log.all().find("SolutionPar:  difference of 2 for num_dual_infeasibility"), std::string::npos);
    // Without an info to compare with, the same result 6 must come from the measured errors
    // themselves.
    EXPECT_EQ(debugHgSolution("perturbed", options, model, q.solution, q.basis), 6);
    std::string report = log.all();
    EXPECT_NE(report.find("PrDuErrors : Error     Nonzero basic duals:       num =       1"), std::string::npos);
    EXPECT_NE(report.find("PrDuErrors : Excessive Dual residual:"), std::string::npos);

    // Maximising the negated objective: the negated duals are optimal, the original ones are not.
    HgModel max_model = model;
    max_model.lp_.sense_ = ObjSense::kMaximize;
    // Negating the costs and both kinds of duals keeps the reduced cost equation true, so the
    // residuals stay zero while the sign rule turns round with the sense.
    for (double& c : max_model.lp_.col_cost_) c = -c;
    KnownLp m = k;
    for (double& y : m.solution.col_dual) y = -y;
    for (double& y : m.solution.row_dual) y = -y;
    getKktFailures(options, max_model, m.solution, m.basis, info, errors, true);
    EXPECT_EQ(info.num_dual_infeasibilities, 0);
    EXPECT_EQ(errors.dual_residual_count, 0);
    getKktFailures(options, max_model, k.solution, k.basis, info, errors, false);
    // The three nonzero duals, 2.5 for column 2 and -1.5 and -0.5 for the rows, now have the wrong
    // sign. The two zero duals fit either sense.
    EXPECT_EQ(info.num_dual_infeasibilities, 3);

    // No primal values: nothing is measured.
    HgSolution empty;
    getKktFailures(options, model, empty, k.basis, info);
    // The unknown markers are -1 for a count and infinity for a maximum; zeros would look like a
    // perfect solution.
    EXPECT_EQ(info.num_primal_infeasibilities, -1);
    EXPECT_EQ(info.max_primal_infeasibility, kHgInf);
    EXPECT_EQ(info.primal_solution_status, 0);

    HgBasis extra = k.basis;
    // A third basic variable with only two rows.
    extra.col_status[2] = HgBasisStatus::kBasic;
    log.take();
    EXPECT_EQ(debugCheckBasis(options, k.lp, extra), 6);
    EXPECT_NE(log.all().find("Tarvos basis inconsistency"), std::string::npos);
}

TEST(TarvosRecords, KktBoundCasesAndQuadraticGradient) {
    HgOptions options;
    HgLp lp;
    lp.num_col_ = 2;
    lp.col_cost_ = {0, 0};
    lp.col_lower_ = {0, 1};
    lp.col_upper_ = {1, 4};
    // A semi-continuous column may be 0 or lie in [1, 4], so the value 0 is no violation although
    // it is below the lower bound.
    lp.integrality_ = {HgVarType::kContinuous, HgVarType::kSemiContinuous};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.start_ = {0, 0, 0};
    HgSolution s;
    s.value_valid = s.dual_valid = true;
    s.col_value = {1, 0};  // the semi-continuous column at 0 is feasible
    s.col_dual = {-2, 0};
    // It carries no statuses, so the bound at which a column sits has to be found from its value.
    HgBasis no_basis;
    HgInfo info;
    getKktFailures(options, lp, s, no_basis, info);
    EXPECT_EQ(info.num_primal_infeasibilities, 0);
    EXPECT_EQ(info.num_dual_infeasibilities, 0);  // at its upper bound a negative dual is right
    // Now at the lower bound 0, the same dual of -2 has the wrong sign, which gives the
    // infeasibility of 2.
    s.col_value[0] = 0;
    getKktFailures(options, lp, s, no_basis, info);
    EXPECT_EQ(info.max_dual_infeasibility, 2);

    // Quadratic objective 1/2 x0^2 with x0 = 3: gradient 3 balances the dual 3.
    HgModel model;
    model.lp_.num_col_ = 1;
    model.lp_.col_cost_ = {0};
    model.lp_.col_lower_ = {-kHgInf};
    model.lp_.col_upper_ = {kHgInf};
    model.lp_.a_matrix_.num_col_ = 1;
    model.lp_.a_matrix_.start_ = {0, 0};
    model.hessian_.dim_ = 1;
    model.hessian_.start_ = {0, 1};
    model.hessian_.index_ = {0};
    // A single entry of 1 at x0 = 3 gives an objective of 0.5 * 3 * 3 = 4.5 and a gradient of 3.
    model.hessian_.value_ = {1};
    EXPECT_EQ(model.hessian_.objectiveValue({3}), 4.5);
    HgSolution qs;
    qs.value_valid = qs.dual_valid = true;
    qs.col_value = {3};
    qs.col_dual = {3};
    HgKktErrors errors;
    getKktFailures(options, model, qs, no_basis, info, errors, true);
    EXPECT_EQ(errors.dual_residual_count, 0);
    EXPECT_EQ(info.num_dual_infeasibilities, 1);  // a free variable with a nonzero dual
}

// The relative difference divides by max(1, fresh, given); the status and the
// adjective of the developer line follow its size.
TEST(TarvosRecords, InfoComparisonGrades) {
    TrvsLog log;
    HgOptions options;
    options.log_dev_level = 1;
    struct Case {
        double given, fresh;
        int status;
        const char* line;  // the logged line at kError, or null
    };
    // First row: 0.5 / max(1, 100.5, 100) = 0.004975, graded 4. In the second the divisor is 1 and
    // the difference 1e-13 counts as equal. In the third 1e-9 / 2 = 5e-10 is graded 2, so it is
    // noticed but not called excessive.
    const Case cases[] = {
        {100, 100.5, 4, "SolutionPar:  Excessive relative difference of  0.004975 for x"},
        {1e-13, 0, 0, nullptr},
        {2, 2 + 1e-9, 2, nullptr},
        {-3, -3, 0, nullptr},
    };
    for (const Case& c : cases) {
        log.take();
        EXPECT_EQ(compareInfoDouble("x", options, c.given, c.fresh), c.status) << c.given << " vs " << c.fresh;
        const std::string text = log.all();
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Excessive"), std::string::npos) << text;
    }
    log.take();
    // Integers are compared exactly. The logged difference is the fresh value minus the given one,
    // 1 - 3 = -2.
    EXPECT_EQ(compareInfoInteger("n", options, 3, 1), 6);
    EXPECT_NE(log.all().find("SolutionPar:  difference of -2 for n"), std::string::npos);
    EXPECT_EQ(compareInfoInteger("n", options, 1, 1), 0);

    // A nonbasic column at a zero lower bound must sit within the primal
    // tolerance of it; a value off it is logged and changes no count.
    HgLp lp;
    lp.num_col_ = 1;
    lp.col_cost_ = {1};
    lp.col_lower_ = {0};
    lp.col_upper_ = {10};
    lp.a_matrix_.num_col_ = 1;
    lp.a_matrix_.start_ = {0, 0};
    HgSolution s;
    s.value_valid = s.dual_valid = true;
    // Within [0, 10] and so primal feasible, but away from the lower bound that the status claims.
    s.col_value = {0.5};
    s.col_dual = {1};
    HgBasis basis;
    basis.valid = true;
    basis.col_status = {HgBasisStatus::kLower};
    HgInfo info;
    log.take();
    getKktFailures(options, lp, s, basis, info);
    const std::string logged = log.all();
    EXPECT_NE(logged.find("getKktFailures: Column 0 status-value error:"), std::string::npos) << logged;
    EXPECT_EQ(info.num_primal_infeasibilities, 0);
    EXPECT_EQ(info.num_dual_infeasibilities, 1);  // off its bound, the dual 1 is infeasible
    log.take();
    // Within the primal tolerance of the lower bound, so the status fits and a dual of 1 is right
    // there when minimising.
    s.col_value = {1e-8};
    getKktFailures(options, lp, s, basis, info);
    EXPECT_EQ(log.all().find("status-value error"), std::string::npos);
    EXPECT_EQ(info.num_dual_infeasibilities, 0);
}

TEST(TarvosRecords, InfoLookupWritingAndChecks) {
    TrvsLog log;
    HgOptions options;
    HgInfo info;
    EXPECT_EQ(info.records.size(), 22u);
    EXPECT_EQ(info.num_primal_infeasibilities, -1);
    EXPECT_EQ(info.simplex_iteration_count, 0);
    int i = 0;
    std::int64_t n = 0;
    // The results are 0 for found, 1 for an unknown name, 2 for a wrong type and 3 when the info
    // is not valid. Names are case-sensitive, so the capital S makes this one unknown.
    EXPECT_EQ(getInfoValue(options.log_options, "Simplex_iteration_count", true, info.records, i), 1);
    EXPECT_EQ(getInfoValue(options.log_options, "mip_node_count", true, info.records, i), 2);
    EXPECT_EQ(getInfoValue(options.log_options, "mip_node_count", true, info.records, n), 0);
    EXPECT_EQ(getInfoValue(options.log_options, "mip_node_count", false, info.records, n), 3);
    std::string all = log.all();
    EXPECT_NE(all.find("getInfoIndex: Info \"Simplex_iteration_count\" is unknown"), std::string::npos);
    EXPECT_NE(all.find("getInfoValue: Info \"mip_node_count\" requires value of type int64_t, not HgInt"),
              std::string::npos);

    zk::test::temp_dir dir("trvs_info");
    std::string path = (dir.path() / "info.txt").string();
    EXPECT_EQ(writeInfoToFile(path, options.log_options, false, info.records, 1), HgStatus::kWarning);
    // The file exists although nothing was written, so it is opened even when the info is not
    // valid.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The Markdown form succeeds even though the info is marked as not valid.
    EXPECT_EQ(writeInfoToFile(path, options.log_options, false, info.records, 4), HgStatus::kOk);
    std::ifstream md(path);
    std::string text((std::istreambuf_iterator<char>(md)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("## simplex\\_iteration\\_count\n"), std::string::npos);
    // This sum is not the double nearest to 0.3 and needs 17 significant digits to be written
    // exactly.
    info.objective_function_value = 0.1 + 0.2;
    EXPECT_EQ(writeInfoToFile(path, options.log_options, true, info.records, 2), HgStatus::kOk);
    std::ifstream brief(path);
    text.assign((std::istreambuf_iterator<char>(brief)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("objective_function_value       = 0.30000000000000004\n"), std::string::npos);
    EXPECT_EQ(writeInfoToFile("/nonexistent_dir/info.txt", options.log_options, true, info.records, 1),
              HgStatus::kError);

    HgInfo none;
    none.invalidate();
    EXPECT_EQ(debugNoInfo(none), 0);
    // Zero is a real gap and not the unknown marker, so a single field with a value is enough to
    // fail the check.
    none.mip_gap = 0;
    EXPECT_EQ(debugNoInfo(none), 6);
    options.debug_level = 1;
    options.log_dev_level = 1;
    HgSolution primal;
    primal.value_valid = true;
    HgInfo bad;
    bad.num_primal_infeasibilities = 0;
    // Contradicts the zero count above, because status 1 belongs to a point that has
    // infeasibilities.
    bad.primal_solution_status = 1;
    log.take();
    EXPECT_EQ(debugCheckInfo(options, primal, bad, HgModelStatus::kOptimal), 6);
    EXPECT_NE(log.all().find("Have primal solution and no infeasibilities but primal status = 1"), std::string::npos);
    // At level 0 the check is not carried out and returns -1, even for the same contradictory
    // info.
    options.debug_level = 0;
    EXPECT_EQ(debugCheckInfo(options, primal, bad, HgModelStatus::kOptimal), -1);
}

TEST(TarvosRecords, Timers) {
    HgTimer timer;
    int run = timer.defineClock("Run Tarvos");
    int c = timer.defineClock("Solve");
    EXPECT_EQ(run, 0);
    EXPECT_EQ(timer.read(c), 0.0);
    EXPECT_FALSE(timer.isRunning(c));
    // The clock reports and warnings go to stdout and are searched at the end. GoogleTest allows
    // one capture at a time, so it must be closed again by GetCapturedStdout.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(timer.reportClocks("T", {c}));  // never stopped
    timer.start(run);
    timer.start(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Reading a running clock includes the time since its start. The sleep lasts at least 2 ms,
    // and the limit of 1.5 ms leaves room for differences between clocks.
    double running = timer.read(c);
    EXPECT_GT(running, 0.0015);
    EXPECT_TRUE(timer.isRunning(c));
    timer.stop(c);
    EXPECT_EQ(timer.clock_num_call[c], 1);
    timer.start(c);
    timer.stop(c);
    EXPECT_EQ(timer.clock_num_call[c], 2);
    // A second run adds to the time already recorded and does not replace it.
    EXPECT_GE(timer.read(c), running);
    // Stopping a stopped clock and starting a running one are tolerated: each prints a message,
    // checked below, and the test goes on.
    timer.stop(c);  // not running
    timer.start(run);  // still running
    // A lone clock has a local share of 100.0%, as the last check shows, so a limit of 101 leaves
    // it out and a limit of 0 lets it in.
    EXPECT_FALSE(timer.reportClocks("T", {c}, 0, 101));
    EXPECT_TRUE(timer.reportClocks("T", {c}, 1.0, 0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Clock 1 - Solve - not running"), std::string::npos);
    EXPECT_NE(out.find("Clock 0 - Run Tarvos - still running"), std::string::npos);
    EXPECT_NE(out.find("T-time  Operation                       :    Time     ( Total;  Ideal;  Local):"),
              std::string::npos);
    EXPECT_NE(out.find("; 100.0%)\nT-time  TOTAL"), std::string::npos);
}
