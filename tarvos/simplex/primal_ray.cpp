// Primal rays: the check of one direction through the basis and the search of
// an optimal basis for a ray hidden by the dual feasibility tolerance.
#include "tarvos/simplex/primal_ray.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/ekk_simplex.h"

namespace {
// Largest movement of a column towards one of its finite bounds, per unit of
// the largest column movement, that a primal ray may show: such a movement
// is taken for the rounding of the solve and left out of the direction, which
// must then pass the row and cost tests without it.
constexpr double kRayColumnTolerance = 1e-10;
// Largest movement of a row activity towards a finite side along a primal
// ray, relative to the sum of the magnitudes of its terms (the rounding of
// terms that cancel), whatever the step at which the side would be met; nor
// may it exceed kRayRowMovement per unit of the largest column movement.
constexpr double kRayRowTolerance = 1e-9;
constexpr double kRayRowMovement = 1e-8;
// Smallest decrease of the objective along a primal ray relative to the sum of
// the magnitudes of its cost terms.
constexpr double kRayCostTolerance = 1e-9;
// A ray hidden by the dual tolerance improves the objective slowly, so it must
// pass firmer tests: per unit of the largest column movement the objective
// falls by more than this times the largest cost, and a row activity moves
// towards a finite side by no more than this times the sum of the magnitudes
// of its terms (the rounding of terms that cancel).
constexpr double kHiddenRayCostTolerance = 1e-9;
constexpr double kHiddenRayRowRounding = 1e-11;
// Directions tested after one solve, those of the largest improving reduced
// costs first.
constexpr int kMaxHiddenRayCandidates = 16;

// The row activities of the unscaled direction d over the columns, in the
// LP's (scaled) rows, with the sums of the magnitudes of their terms.
void rowActivities(const HgLp& lp, const std::vector<double>& d, std::vector<HgDoubleDouble>& activity,
                   std::vector<double>& magnitude) {
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    activity.assign(lp.num_row_, HgDoubleDouble());
    magnitude.assign(lp.num_row_, 0.0);
    for (int j = 0; j < lp.num_col_; j++) {
        if (d[j] == 0) continue;
        const double v = scaled ? d[j] / lp.scale_.col[j] : d[j];
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++) {
            const int i = lp.a_matrix_.index_[el];
            activity[i] += lp.a_matrix_.value_[el] * v;
            magnitude[i] += std::fabs(lp.a_matrix_.value_[el] * v);
        }
    }
}
}  // namespace

bool primalDirectionIsRay(const EkkSimplex& ekk, int variable, int move, const HVector& column,
                          std::vector<double>& d, std::vector<double>& x) {
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    // The direction over the columns of the LP, unscaled: the variable moves
    // by move and the basic variable of row i by -move * column[i].
    d.assign(num_col, 0.0);
    x.assign(ekk.info_.workValue_.begin(), ekk.info_.workValue_.begin() + num_col);
    if (variable < num_col) d[variable] = move;
    for (int i = 0; i < num_row; i++) {
        const int j = ekk.basis_.basicIndex_[i];
        if (j < num_col) x[j] = ekk.info_.baseValue_[i];
    }
    const bool listed = column.count >= 0;
    const int count = listed ? column.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? column.index[k] : k;
        const int j = ekk.basis_.basicIndex_[i];
        if (j < num_col) d[j] = -move * column.array[i];
    }
    double norm = 0;
    for (int j = 0; j < num_col; j++) {
        if (scaled) {
            d[j] *= lp.scale_.col[j];
            x[j] *= lp.scale_.col[j];
        }
        norm = std::max(norm, std::fabs(d[j]));
    }
    if (!(norm > 0) || !std::isfinite(norm)) return false;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    HgDoubleDouble cost;
    double cost_terms = 0;
    for (int j = 0; j < num_col; j++) {
        d[j] /= norm;
        const bool towards_bound =
            (lp.col_lower_[j] > -kHgInf && d[j] < 0) || (lp.col_upper_[j] < kHgInf && d[j] > 0);
        if (towards_bound) {
            if (std::fabs(d[j]) > kRayColumnTolerance) return false;
            d[j] = 0;
        }
        const double term = sense * (scaled ? lp.col_cost_[j] / lp.scale_.col[j] : lp.col_cost_[j]) * d[j];
        cost += term;
        cost_terms += std::fabs(term);
    }
    if (!(cost.value() < -kRayCostTolerance * cost_terms)) return false;
    // The row activities of d, from the matrix itself; row scaling multiplies
    // an activity and the magnitude of its terms alike, and the bound on the
    // movement holds in the unscaled row.
    std::vector<HgDoubleDouble> activity;
    std::vector<double> magnitude;
    rowActivities(lp, d, activity, magnitude);
    for (int i = 0; i < num_row; i++) {
        const double a = activity[i].value();
        const double row_scale = scaled ? lp.scale_.row[i] : 1.0;
        const double rounding = std::min(kRayRowTolerance * magnitude[i], kRayRowMovement * row_scale);
        if (lp.row_lower_[i] > -kHgInf && !(a >= -rounding)) return false;
        if (lp.row_upper_[i] < kHgInf && !(a <= rounding)) return false;
    }
    return true;
}

namespace {
// The firmer tests of a hidden ray on the unscaled, normalised direction d
// over the columns (primalDirectionIsRay passed).
bool hiddenRayHolds(const HgLp& lp, const std::vector<double>& d) {
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    HgDoubleDouble cost;
    double max_cost = 0;
    for (int j = 0; j < num_col; j++) {
        const double c = sense * (scaled ? lp.col_cost_[j] / lp.scale_.col[j] : lp.col_cost_[j]);
        max_cost = std::max(max_cost, std::fabs(c));
        cost += c * d[j];
    }
    if (!(cost.value() < -kHiddenRayCostTolerance * max_cost)) return false;
    std::vector<HgDoubleDouble> activity;
    std::vector<double> magnitude;
    rowActivities(lp, d, activity, magnitude);
    // Row scaling multiplies a row's activity and its magnitude alike.
    for (int i = 0; i < num_row; i++) {
        const double a = activity[i].value();
        const double rounding = kHiddenRayRowRounding * magnitude[i];
        if (lp.row_lower_[i] > -kHgInf && a < -rounding) return false;
        if (lp.row_upper_[i] < kHgInf && a > rounding) return false;
    }
    return true;
}
}  // namespace

bool recordHiddenPrimalRay(EkkSimplex& ekk) {
    if (ekk.model_status_ != HgModelStatus::kOptimal || ekk.status_.is_dualised || !ekk.status_.has_invert)
        return false;
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const int num_tot = num_col + num_row;
    const SimplexBasis& basis = ekk.basis_;
    const std::vector<double>& dual = ekk.info_.workDual_;
    // Nonbasic variables whose reduced cost improves the objective as they move
    // in a direction without a bound of their own: (improvement rate, move x
    // (variable + 1)).
    std::vector<std::pair<double, int>> candidates;
    for (int var = 0; var < num_tot; var++) {
        if (!basis.nonbasicFlag_[var]) continue;
        const double dj = dual[var];
        if (dj == 0 || !std::isfinite(dj)) continue;
        const int move = dj < 0 ? 1 : -1;
        double bound;
        if (var < num_col)
            bound = move > 0 ? lp.col_upper_[var] : lp.col_lower_[var];
        else  // the logical's bounds are the negated row bounds
            bound = move > 0 ? -lp.row_lower_[var - num_col] : -lp.row_upper_[var - num_col];
        if (std::fabs(bound) < kHgInf) continue;
        candidates.emplace_back(std::fabs(dj), move * (var + 1));
    }
    if (candidates.empty()) return false;
    // Along the direction of a column the objective changes by its reduced
    // cost per unit of the column, which moves at least as far as any other
    // once normalised: a reduced cost far below the firmer cost test cannot
    // pass it (the margin allows for the rounding of the two).
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    double max_cost = 0;
    for (int j = 0; j < num_col; j++)
        max_cost = std::max(max_cost, std::fabs(scaled ? lp.col_cost_[j] / lp.scale_.col[j] : lp.col_cost_[j]));
    const double least_rate = 0.5 * kHiddenRayCostTolerance * max_cost;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::pair<double, int>& c) {
                                        const int var = std::abs(c.second) - 1;
                                        return var < num_col &&
                                               c.first <= least_rate * (scaled ? lp.scale_.col[var] : 1.0);
                                    }),
                     candidates.end());
    if (candidates.empty()) return false;
    const int num_test = std::min<int>(static_cast<int>(candidates.size()), kMaxHiddenRayCandidates);
    std::partial_sort(candidates.begin(), candidates.begin() + num_test, candidates.end(),
                      [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                          return a.first > b.first || (a.first == b.first && std::abs(a.second) < std::abs(b.second));
                      });
    HVector column;
    column.setup(num_row);
    std::vector<double> direction, value;
    for (int k = 0; k < num_test; k++) {
        const int move = candidates[k].second > 0 ? 1 : -1;
        const int var = std::abs(candidates[k].second) - 1;
        // Most directions meet a finite bound at once: the plain solve shows
        // that, and only a direction that passes is judged on a refined one.
        ekk.ftranPivotColumn(var, column);
        if (!primalDirectionIsRay(ekk, var, move, column, direction, value)) continue;
        ekk.refinePivotColumn(var, column);
        if (!primalDirectionIsRay(ekk, var, move, column, direction, value) || !hiddenRayHolds(lp, direction))
            continue;
        hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
                 "Optimal basis: nonbasic variable %d with reduced cost %g moves along a primal ray: LP is "
                 "unbounded\n",
                 var, dual[var]);
        ekk.primal_ray_record_.clear();
        ekk.primal_ray_record_.index = var;
        ekk.primal_ray_record_.sign = -move;
        ekk.model_status_ = HgModelStatus::kUnbounded;
        return true;
    }
    return false;
}

bool basisMayHidePrimalRay(const HgLp& lp, const HgSolution& solution, const HgBasis& basis) {
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    if (!solution.dual_valid || static_cast<int>(basis.col_status.size()) != num_col ||
        static_cast<int>(basis.row_status.size()) != num_row ||
        static_cast<int>(solution.col_dual.size()) != num_col || static_cast<int>(solution.row_dual.size()) != num_row)
        return false;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    double max_cost = 0;
    for (int j = 0; j < num_col; j++) max_cost = std::max(max_cost, std::fabs(lp.col_cost_[j]));
    const double least_rate = 0.5 * kHiddenRayCostTolerance * max_cost;
    // A value (column or row activity) rising improves the objective when
    // sense x dual < 0, falling when it is > 0.
    auto improves_freely = [](double d, double lower, double upper) {
        return (d < 0 && upper >= kHgInf) || (d > 0 && lower <= -kHgInf);
    };
    for (int j = 0; j < num_col; j++) {
        if (basis.col_status[j] == HgBasisStatus::kBasic) continue;
        const double d = sense * solution.col_dual[j];
        if (std::fabs(d) > least_rate && improves_freely(d, lp.col_lower_[j], lp.col_upper_[j])) return true;
    }
    for (int i = 0; i < num_row; i++) {
        if (basis.row_status[i] == HgBasisStatus::kBasic) continue;
        const double d = sense * solution.row_dual[i];
        if (d != 0 && improves_freely(d, lp.row_lower_[i], lp.row_upper_[i])) return true;
    }
    return false;
}
