// Primal rays: the check of one direction through the basis and the search of
// an optimal basis for a ray hidden by the dual feasibility tolerance.
#include "tarvos/simplex/primal_ray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_simplex.h"

namespace {
// Largest movement of a column, per unit of the largest column movement, that
// may be the rounding of the solve: such movements of columns free in their
// direction are left out when the direction fails with them.
constexpr double kRayColumnTolerance = 1e-10;
// Largest movement of a column towards a finite bound, per unit of the
// largest column movement, that is left out of the direction, which must then
// pass the row and cost tests without it; a larger one refutes the ray. Such a
// movement may be rounding, or exact: the basis holds a row at its side that
// the column's entry leaves, away from that side, once the column stops (a
// tiny pivot that would change the basis only far out). The direction without
// it is judged on the rows and the cost of its own, so it passes only when it
// keeps every row's side.
constexpr double kRayDroppedColumnMovement = 1e-6;
// Largest movement of a row activity towards a finite side along a primal
// ray, relative to the sum of the magnitudes of its terms (the rounding of
// terms that cancel), whatever the step at which the side would be met; nor
// may it exceed kRayRowMovement per unit of the largest column movement.
constexpr double kRayRowTolerance = 1e-9;
constexpr double kRayRowMovement = 1e-8;
// The rounding of a direction's row activity, relative to the sum of the
// magnitudes of its terms: about a hundred units in the last place. A row
// whose entries are as large as 1e12 has rounding far above kRayRowMovement
// per unit of column movement, so that bound never goes below this.
constexpr double kRayRowRounding = 1e-14;
// Smallest decrease of the objective along a primal ray relative to the sum of
// the magnitudes of its cost terms.
constexpr double kRayCostTolerance = 1e-9;
// A ray hidden by the dual tolerance improves the objective slowly, so it must
// pass firmer tests: per unit of the largest column movement the objective
// falls by more than this times the largest cost of the columns it moves (a
// large cost of a column the direction leaves alone is no rounding of it),
// and a row activity moves
// towards a finite side by no more than this times the sum of the magnitudes
// of its terms (the rounding of terms that cancel).
constexpr double kHiddenRayCostTolerance = 1e-9;
constexpr double kHiddenRayRowRounding = 1e-11;
// Directions tested after one solve, those of the largest improving reduced
// costs first.
constexpr int kMaxHiddenRayCandidates = 16;
// A reduced cost inside the dual feasibility tolerance is an optimum's
// rounding as long as the objective it could still gain, over the step its
// direction can take, stays below this times max(1, |objective|): a tenth of
// the relative accuracy 1e-6 that an optimal objective is held to, and well
// above the relative rounding (about 1e-12) of the objective of a basic
// solution, so that rounding noise never sets off the primal clean-up.
constexpr double kHiddenGainTolerance = 1e-7;
// Reduced costs below this are rounding, not a direction to follow: the
// clean-up lowers the dual feasibility tolerance no further.
constexpr double kHiddenGainLeastDual = 1e-12;
// Iterations the primal clean-up may make: this plus the number of rows.
constexpr int kHiddenGainIterations = 100;
// Clean-ups after one solve at most.
constexpr int kHiddenGainRounds = 4;
// The exact edge of a basis (its column solve refined twice, the first
// correction kept apart): the second correction must be below this fraction
// of the first, and a row's movement beyond kExactEdgeMargin times it and
// kExactEdgeRounding times the magnitude of the row's terms (the rounding of
// the double-double residuals) is exact.
constexpr double kExactEdgeConvergence = 1e-3;
constexpr double kExactEdgeMargin = 8;
constexpr double kExactEdgeRounding = 1e-20;

// The cost of column j in the unscaled space (a column scale divides it).
double unscaledCost(const HgLp& lp, int j) {
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    return scaled ? lp.col_cost_[j] / lp.scale_.col[j] : lp.col_cost_[j];
}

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

// Whether every row with a finite side keeps it along d: its activity moves
// towards the side by no more than rounding(row, magnitude of its terms).
template <typename Rounding>
bool rowsKeepTheirSides(const HgLp& lp, const std::vector<double>& d, Rounding rounding) {
    std::vector<HgDoubleDouble> activity;
    std::vector<double> magnitude;
    rowActivities(lp, d, activity, magnitude);
    for (int i = 0; i < lp.num_row_; i++) {
        const double a = activity[i].value();
        const double r = rounding(i, magnitude[i]);
        if (lp.row_lower_[i] > -kHgInf && !(a >= -r)) return false;
        if (lp.row_upper_[i] < kHgInf && !(a <= r)) return false;
    }
    return true;
}

// Moves the candidates (|reduced cost|, move x (variable + 1)) with the
// largest reduced costs to the front, in that order (ties by variable), and
// returns how many of them are tested.
int leadingCandidates(std::vector<std::pair<double, int>>& candidates) {
    const int num_test = std::min<int>(static_cast<int>(candidates.size()), kMaxHiddenRayCandidates);
    std::partial_sort(candidates.begin(), candidates.begin() + num_test, candidates.end(),
                      [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                          return a.first > b.first || (a.first == b.first && std::abs(a.second) < std::abs(b.second));
                      });
    return num_test;
}
}  // namespace

double rayRowAllowance(double magnitude, double row_scale) {
    return std::min(kRayRowTolerance * magnitude, std::max(kRayRowMovement * row_scale, kRayRowRounding * magnitude));
}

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
    bool tiny_free_movement = false;
    for (int j = 0; j < num_col; j++) {
        d[j] /= norm;
        const bool towards_bound =
            (lp.col_lower_[j] > -kHgInf && d[j] < 0) || (lp.col_upper_[j] < kHgInf && d[j] > 0);
        if (towards_bound) {
            // No ray moves a column towards a finite bound: a small movement
            // is left out, and the rows and the cost judge the rest.
            if (std::fabs(d[j]) > kRayDroppedColumnMovement) return false;
            d[j] = 0;
        } else if (d[j] != 0 && std::fabs(d[j]) <= kRayColumnTolerance) {
            tiny_free_movement = true;
        }
    }
    auto costAndRowsHold = [&]() {
        HgDoubleDouble cost;
        double cost_terms = 0;
        for (int j = 0; j < num_col; j++) {
            const double term = sense * unscaledCost(lp, j) * d[j];
            cost += term;
            cost_terms += std::fabs(term);
        }
        if (!(cost.value() < -kRayCostTolerance * cost_terms)) return false;
        // Row scaling multiplies an activity and the magnitude of its terms
        // alike, and the bound on the movement holds in the unscaled row.
        return rowsKeepTheirSides(lp, d, [&](int i, double magnitude) {
            return rayRowAllowance(magnitude, scaled ? lp.scale_.row[i] : 1.0);
        });
    };
    if (costAndRowsHold()) return true;
    if (!tiny_free_movement) return false;
    // Movements of columns free in their direction that are as small as the
    // rounding of the solve may be all that breaks a row: the direction
    // without them is judged once more (and is a ray in its own right when
    // it passes).
    for (int j = 0; j < num_col; j++)
        if (std::fabs(d[j]) <= kRayColumnTolerance) d[j] = 0;
    return costAndRowsHold();
}

namespace {
// The firmer tests of a hidden ray on the unscaled, normalised direction d
// over the columns (primalDirectionIsRay passed).
bool hiddenRayHolds(const HgLp& lp, const std::vector<double>& d) {
    const int num_col = lp.num_col_;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    HgDoubleDouble cost;
    double max_cost = 0;
    for (int j = 0; j < num_col; j++) {
        if (d[j] == 0) continue;
        const double c = sense * unscaledCost(lp, j);
        max_cost = std::max(max_cost, std::fabs(c));
        cost += c * d[j];
    }
    if (!(cost.value() < -kHiddenRayCostTolerance * max_cost)) return false;
    // Row scaling multiplies a row's activity and its magnitude alike.
    return rowsKeepTheirSides(lp, d, [](int, double magnitude) { return kHiddenRayRowRounding * magnitude; });
}
// The reduced costs of the nonbasic variables of ekk (0 for the basic ones)
// from duals refined against the basis: B^T y = c_B solved, one step of
// refinement with the residual in double-double, and each reduced cost formed
// in double-double. Through an ill-conditioned basis the plain duals can lose
// a reduced cost far below the rounding of the terms they are made of (rows
// parallel but for 1e-9 of their entries take multipliers of 1e16 that
// cancel on a column, leaving 0 where the exact reduced cost is -1.7e-9).
// The running density of the full BTRAN is kept as it was, so that the
// solves after this one are unchanged.
bool refinedReducedCosts(EkkSimplex& ekk, std::vector<double>& reduced, bool basic_too = false) {
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const SimplexWorkData& info = ekk.info_;
    std::vector<double> basic_cost(num_row);
    HVector y;
    y.setup(num_row);
    y.clear();
    for (int i = 0; i < num_row; i++) {
        const int var = ekk.basis_.basicIndex_[i];
        basic_cost[i] = info.workCost_[var] + info.workShift_[var];
        if (basic_cost[i] == 0) continue;
        y.array[i] = basic_cost[i];
        y.index[y.count++] = i;
    }
    reduced.assign(num_col + num_row, 0.0);
    const double density = ekk.info_.dual_col_density;
    if (y.count) {
        ekk.btranFullVector(y);
        ekk.refineFullBtran(basic_cost, y);
    }
    ekk.info_.dual_col_density = density;
    for (int j = 0; j < num_col; j++) {
        if (!basic_too && !ekk.basis_.nonbasicFlag_[j]) continue;
        HgDoubleDouble d(info.workCost_[j] + info.workShift_[j]);
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
            d.addProduct(-y.array[lp.a_matrix_.index_[el]], lp.a_matrix_.value_[el]);
        reduced[j] = d.value();
    }
    for (int i = 0; i < num_row; i++) {
        const int var = num_col + i;
        if (!basic_too && !ekk.basis_.nonbasicFlag_[var]) continue;
        reduced[var] = (HgDoubleDouble(info.workCost_[var] + info.workShift_[var]) + (-y.array[i])).value();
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
    auto free_in = [&](int var, int move) {
        double bound;
        if (var < num_col)
            bound = move > 0 ? lp.col_upper_[var] : lp.col_lower_[var];
        else  // the logical's bounds are the negated row bounds
            bound = move > 0 ? -lp.row_lower_[var - num_col] : -lp.row_upper_[var - num_col];
        return !(std::fabs(bound) < kHgInf);
    };
    // whether some nonbasic variable could move without bound in a direction
    // whose reduced cost is within the dual tolerance of improving
    const double dual_tolerance = ekk.options_->dual_feasibility_tolerance;
    bool near_free_direction = false;
    for (int var = 0; var < num_tot; var++) {
        if (!basis.nonbasicFlag_[var]) continue;
        const double dj = dual[var];
        if (!std::isfinite(dj)) continue;
        if (std::fabs(dj) <= dual_tolerance && (free_in(var, 1) || free_in(var, -1))) near_free_direction = true;
        if (dj == 0) continue;
        const int move = dj < 0 ? 1 : -1;
        if (!free_in(var, move)) continue;
        candidates.emplace_back(std::fabs(dj), move * (var + 1));
    }
    // Those directions, by the signs of refined reduced costs, are tested as
    // well: the ray tests below decide whether they are rays.
    std::vector<double> reduced;
    if (near_free_direction && refinedReducedCosts(ekk, reduced)) {
        for (int var = 0; var < num_tot; var++) {
            if (!basis.nonbasicFlag_[var]) continue;
            const double dj = reduced[var];
            if (dj == 0 || !std::isfinite(dj) || !(std::fabs(dual[var]) <= dual_tolerance)) continue;
            const int move = dj < 0 ? 1 : -1;
            if (!free_in(var, move)) continue;
            const int code = move * (var + 1);
            if (std::any_of(candidates.begin(), candidates.end(),
                            [code](const std::pair<double, int>& c) { return c.second == code; }))
                continue;
            candidates.emplace_back(std::fabs(dj), code);
        }
    }
    if (candidates.empty()) return false;
    // Along the direction of a column the objective changes by its reduced
    // cost per unit of the column, which moves at least as far as any other
    // once normalised: a reduced cost far below the firmer cost test cannot
    // pass it (the margin allows for the rounding of the two).
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    double max_cost = 0;
    for (int j = 0; j < num_col; j++) max_cost = std::max(max_cost, std::fabs(unscaledCost(lp, j)));
    const double least_rate = 0.5 * kHiddenRayCostTolerance * max_cost;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::pair<double, int>& c) {
                                        const int var = std::abs(c.second) - 1;
                                        return var < num_col &&
                                               c.first <= least_rate * (scaled ? lp.scale_.col[var] : 1.0);
                                    }),
                     candidates.end());
    if (candidates.empty()) return false;
    const int num_test = leadingCandidates(candidates);
    HVector column;
    column.setup(num_row);
    std::vector<double> direction, value;
    for (int k = 0; k < num_test; k++) {
        const int move = candidates[k].second > 0 ? 1 : -1;
        const int var = std::abs(candidates[k].second) - 1;
        // The direction is judged on a refined solve: the plain one drops
        // results of 1e-14 and below, and with them the movement of a column
        // whose entry of 1e-8 meets one of 1e-7 (a basic column moving by
        // 2e-7 came out unmoved, and the direction seemed to gain nothing).
        ekk.ftranPivotColumn(var, column);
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
        // the verified direction, over the unscaled columns, is the ray's
        // value (a plain basis solve of it may drop its smallest movements)
        ekk.primal_ray_record_.value = direction;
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

namespace {
// The step that nonbasic variable var of ekk can take in direction move
// (+1 up, -1 down) before its own bound or that of a basic variable stops it:
// column is its FTRAN. The basic variables' gaps and rates are compared
// unscaled, each gap widened by the primal feasibility tolerance as the
// primal ratio test does; the step is in the units of var in ekk's LP.
double hiddenGainStep(const EkkSimplex& ekk, int var, int move, const HVector& column) {
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const SimplexWorkData& info = ekk.info_;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    double step = move > 0 ? info.workUpper_[var] - info.workValue_[var] : info.workValue_[var] - info.workLower_[var];
    if (!(step > 0)) return 0;
    const bool listed = column.count >= 0;
    const int count = listed ? column.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? column.index[k] : k;
        const double alpha = column.array[i];
        if (alpha == 0 || !std::isfinite(alpha)) continue;
        const int basic = ekk.basis_.basicIndex_[i];
        // A basic value changes by -move * alpha per unit of var.
        const double unscale =
            !scaled ? 1.0 : basic < num_col ? lp.scale_.col[basic] : 1.0 / lp.scale_.row[basic - num_col];
        const double change = -move * alpha;
        const double bound = change > 0 ? info.baseUpper_[i] : info.baseLower_[i];
        if (std::fabs(bound) >= kHgInf) continue;
        const double signed_gap = (change > 0 ? bound - info.baseValue_[i] : info.baseValue_[i] - bound) * unscale;
        const double ratio = std::max(0.0, signed_gap + tolerance) / (std::fabs(change) * unscale);
        step = std::min(step, ratio);
    }
    return step;
}

// What a rejected clean-up gives back: the optimum the solve ended with.
struct HiddenGainSnapshot {
    SimplexBasis basis;
    SimplexWorkData info;
    SimplexStatus status;
    HgModelStatus model_status;
    int return_primal_solution_status, return_dual_solution_status, exit_algorithm;
    bool called_return_from_solve;
    std::vector<double> dual_edge_weight, scattered_dual_edge_weight;
    SimplexRayRecord primal_ray_record, dual_ray_record;

    explicit HiddenGainSnapshot(const EkkSimplex& ekk)
        : basis(ekk.basis_), info(ekk.info_), status(ekk.status_), model_status(ekk.model_status_),
          return_primal_solution_status(ekk.return_primal_solution_status_),
          return_dual_solution_status(ekk.return_dual_solution_status_), exit_algorithm(ekk.exit_algorithm_),
          called_return_from_solve(ekk.called_return_from_solve_), dual_edge_weight(ekk.dual_edge_weight_),
          scattered_dual_edge_weight(ekk.scattered_dual_edge_weight_), primal_ray_record(ekk.primal_ray_record_),
          dual_ray_record(ekk.dual_ray_record_) {}

    void restore(EkkSimplex& ekk) const {
        ekk.basis_ = basis;
        // The clean-up's iterations were done and stay counted: the phase
        // counters go on adding up to the iteration count.
        SimplexWorkData& now = ekk.info_;
        const int counts[5] = {now.dual_phase1_iteration_count, now.dual_phase2_iteration_count,
                               now.primal_phase1_iteration_count, now.primal_phase2_iteration_count,
                               now.primal_bound_swap};
        ekk.info_ = info;
        now.dual_phase1_iteration_count = counts[0];
        now.dual_phase2_iteration_count = counts[1];
        now.primal_phase1_iteration_count = counts[2];
        now.primal_phase2_iteration_count = counts[3];
        now.primal_bound_swap = counts[4];
        ekk.status_ = status;
        ekk.model_status_ = model_status;
        ekk.return_primal_solution_status_ = return_primal_solution_status;
        ekk.return_dual_solution_status_ = return_dual_solution_status;
        ekk.exit_algorithm_ = exit_algorithm;
        ekk.called_return_from_solve_ = called_return_from_solve;
        ekk.solve_bailout_ = false;
        ekk.dual_edge_weight_ = dual_edge_weight;
        ekk.scattered_dual_edge_weight_ = scattered_dual_edge_weight;
        ekk.primal_ray_record_ = primal_ray_record;
        ekk.dual_ray_record_ = dual_ray_record;
        // The factor must see the restored basis, afresh. Building it may
        // reorder the basic variables over the rows: the basic values and
        // bounds and the dual edge weights, kept by row, follow their
        // variables.
        ekk.simplex_nla_.base_index_ = ekk.basis_.basicIndex_.data();
        ekk.simplex_nla_.factor_.basic_index = ekk.basis_.basicIndex_.data();
        ekk.status_.has_fresh_invert = false;
        const int num_row = ekk.lp_.num_row_;
        const int num_tot = ekk.lp_.num_col_ + num_row;
        std::vector<double> base_value(num_tot), base_lower(num_tot), base_upper(num_tot);
        const bool by_row = static_cast<int>(now.baseValue_.size()) >= num_row &&
                            static_cast<int>(now.baseLower_.size()) >= num_row &&
                            static_cast<int>(now.baseUpper_.size()) >= num_row;
        if (by_row) {
            for (int i = 0; i < num_row; i++) {
                const int var = ekk.basis_.basicIndex_[i];
                base_value[var] = now.baseValue_[i];
                base_lower[var] = now.baseLower_[i];
                base_upper[var] = now.baseUpper_[i];
            }
        }
        ekk.scatterDualEdgeWeights();
        const bool inverted = ekk.computeFactor() == 0;
        if (by_row) {
            for (int i = 0; i < num_row; i++) {
                const int var = ekk.basis_.basicIndex_[i];
                now.baseValue_[i] = base_value[var];
                now.baseLower_[i] = base_lower[var];
                now.baseUpper_[i] = base_upper[var];
            }
        }
        ekk.gatherDualEdgeWeights();
        ekk.status_.has_invert = ekk.status_.has_fresh_invert = inverted;
        ekk.visited_basis_.clear();
        ekk.visited_basis_.insert(ekk.basis_.hash);
    }
};
}  // namespace

namespace {
// Whether the primal ray that a clean-up recorded passes the tests of a ray
// hidden by the dual feasibility tolerance, on a refined column.
bool cleanUpRayHolds(EkkSimplex& ekk) {
    const SimplexRayRecord& record = ekk.primal_ray_record_;
    if (record.index < 0 || !ekk.status_.has_invert || ekk.status_.is_dualised) return false;
    HVector column;
    column.setup(ekk.lp_.num_row_);
    ekk.ftranPivotColumn(record.index, column);
    ekk.refinePivotColumn(record.index, column);
    std::vector<double> direction, value;
    return primalDirectionIsRay(ekk, record.index, -record.sign, column, direction, value) &&
           hiddenRayHolds(ekk.lp_, direction);
}

// One round of cleanUpHiddenObjectiveGain: returns whether the optimum changed.
bool cleanUpHiddenObjectiveGainOnce(EkkSimplex& ekk) {
    if (ekk.model_status_ != HgModelStatus::kOptimal || ekk.status_.is_dualised || !ekk.status_.has_invert)
        return false;
    SimplexWorkData& info = ekk.info_;
    if (info.costs_shifted || info.costs_perturbed || info.bounds_perturbed) return false;
    const HgLp& lp = ekk.lp_;
    const int num_row = lp.num_row_;
    const int num_tot = lp.num_col_ + num_row;
    if (num_row <= 0) return false;
    const SimplexBasis& basis = ekk.basis_;
    // How far a nonbasic variable can move (+1 up, -1 down) before its own bound.
    auto room = [&](int var, int move) {
        return move > 0 ? info.workUpper_[var] - info.workValue_[var] : info.workValue_[var] - info.workLower_[var];
    };
    // Nonbasic variables free to move in the direction their reduced cost
    // improves: (|reduced cost|, move x (variable + 1)).
    std::vector<std::pair<double, int>> candidates;
    for (int var = 0; var < num_tot; var++) {
        if (!basis.nonbasicFlag_[var]) continue;
        const double dj = info.workDual_[var];
        if (!(std::fabs(dj) >= 2 * kHiddenGainLeastDual) || !std::isfinite(dj)) continue;
        const int move = dj < 0 ? 1 : -1;
        if (!(room(var, move) > 0)) continue;
        candidates.emplace_back(std::fabs(dj), move * (var + 1));
    }
    if (candidates.empty()) return false;
    ekk.computePrimalObjectiveValue();
    const double objective = info.primal_objective_value;
    const double least_gain = kHiddenGainTolerance * std::max(1.0, std::fabs(objective));
    // A variable's own bound caps its step: one that cannot gain enough even
    // up to that bound needs no solve.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::pair<double, int>& c) {
                                        const int var = std::abs(c.second) - 1;
                                        return c.first * room(var, c.second > 0 ? 1 : -1) * ekk.cost_scale_ <=
                                               least_gain;
                                    }),
                     candidates.end());
    if (candidates.empty()) return false;
    const int num_test = leadingCandidates(candidates);
    HVector column;
    column.setup(num_row);
    double least_dual = kHgInf, largest_gain = 0;
    for (int k = 0; k < num_test; k++) {
        const int move = candidates[k].second > 0 ? 1 : -1;
        const int var = std::abs(candidates[k].second) - 1;
        ekk.ftranPivotColumn(var, column);
        const double gain = candidates[k].first * hiddenGainStep(ekk, var, move, column) * ekk.cost_scale_;
        if (!(gain > least_gain)) continue;
        least_dual = std::min(least_dual, candidates[k].first);
        largest_gain = std::max(largest_gain, gain);
    }
    if (!(least_dual < kHgInf)) return false;
    hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
             "Optimal basis: reduced costs down to %g inside the dual feasibility tolerance could gain up to %g: "
             "primal simplex clean-up\n",
             least_dual, largest_gain);
    ekk.ensureRandomVectors();
    ekk.ensureRowwiseMatrix();
    const HiddenGainSnapshot snapshot(ekk);
    HgOptions& options = *ekk.options_;
    const double dual_tolerance = options.dual_feasibility_tolerance;
    const int iteration_limit = options.simplex_iteration_limit;
    options.dual_feasibility_tolerance = std::max(kHiddenGainLeastDual, 0.5 * least_dual);
    if (ekk.iteration_count_ < iteration_limit - (kHiddenGainIterations + num_row))
        options.simplex_iteration_limit = ekk.iteration_count_ + kHiddenGainIterations + num_row;
    HgStatus status;
    {
        PrimalSimplex primal(ekk);
        status = primal.solve(true);
    }
    options.dual_feasibility_tolerance = dual_tolerance;
    options.simplex_iteration_limit = iteration_limit;
    // A clean-up that ends on a primal ray has found the LP unbounded: the
    // gain it followed has no end. The ray must pass the firmer tests of a
    // ray hidden by the tolerance, as it improves the objective as slowly.
    if (status != HgStatus::kError && ekk.model_status_ == HgModelStatus::kUnbounded && !ekk.solve_bailout_ &&
        cleanUpRayHolds(ekk)) {
        hgDevLog(options.log_options, HgLogType::kInfo,
                 "Primal simplex clean-up: nonbasic variable %d moves along a primal ray: LP is unbounded\n",
                 ekk.primal_ray_record_.index);
        return true;
    }
    bool accept = status != HgStatus::kError && ekk.model_status_ == HgModelStatus::kOptimal && !ekk.solve_bailout_ &&
                  !info.costs_shifted && !info.costs_perturbed && !info.bounds_perturbed;
    if (accept) {
        ekk.computePrimalInfeasibilities();
        ekk.computeDualInfeasibilities();
        ekk.computePrimalObjectiveValue();
        const double sense = static_cast<double>(static_cast<int>(lp.sense_));
        accept = info.num_primal_infeasibilities == 0 && info.num_dual_infeasibilities == 0 &&
                 sense * (info.primal_objective_value - objective) <= 1e-12 * std::max(1.0, std::fabs(objective));
    }
    // A clean-up that ends undecided (its entering directions neither lead to
    // a pivot nor prove a ray) leaves the gain it was run for unrefuted: when
    // that gain is one of a step to a blocking bound (finite), the optimum
    // misses the LP's by more than the tolerance for all that is known, and is
    // not claimed. A gain without a blocking bound is that of a ray, which the
    // ray checks before have already refuted.
    const bool undecided = status != HgStatus::kError && ekk.model_status_ == HgModelStatus::kUnknown &&
                           !ekk.solve_bailout_ && std::isfinite(largest_gain);
    if (!accept) {
        snapshot.restore(ekk);
        if (undecided) {
            hgDevLog(options.log_options, HgLogType::kInfo,
                     "Primal simplex clean-up undecided: a gain of up to %g is not ruled out: model status is "
                     "unknown\n",
                     largest_gain);
            ekk.model_status_ = HgModelStatus::kUnknown;
            return false;
        }
        hgDevLog(options.log_options, HgLogType::kInfo, "Primal simplex clean-up rejected: optimum kept\n");
        return false;
    }
    ekk.computeDualObjectiveValue(kSolvePhase2);
    ekk.return_primal_solution_status_ = kSolutionStatusFeasible;
    ekk.return_dual_solution_status_ = kSolutionStatusFeasible;
    hgDevLog(options.log_options, HgLogType::kInfo, "Primal simplex clean-up: objective %.12g instead of %.12g\n",
             info.primal_objective_value, objective);
    return true;
}
}  // namespace

bool cleanUpHiddenObjectiveGain(EkkSimplex& ekk) {
    // The reduced costs a clean-up ends with may again hide a gain beneath its
    // lowered tolerance: a few rounds follow them down.
    int round = 0;
    while (round < kHiddenGainRounds && cleanUpHiddenObjectiveGainOnce(ekk)) round++;
    return round > 0;
}

namespace {
// Rounds of residual correction of the basic values at most.
constexpr int kPrimalRefinementRounds = 3;

// The values of all variables of ekk: the nonbasic ones at their work values,
// the basic ones at their base values.
void gatherPrimalValues(const EkkSimplex& ekk, std::vector<double>& value) {
    const int num_row = ekk.lp_.num_row_;
    value.assign(ekk.info_.workValue_.begin(), ekk.info_.workValue_.begin() + ekk.lp_.num_col_ + num_row);
    for (int i = 0; i < num_row; i++) value[ekk.basis_.basicIndex_[i]] = ekk.info_.baseValue_[i];
}

// The row activities of the column values of ekk's LP (as it is held), in
// double-double.
void columnActivities(const HgLp& lp, const std::vector<double>& value, std::vector<HgDoubleDouble>& activity) {
    activity.assign(lp.num_row_, HgDoubleDouble());
    for (int j = 0; j < lp.num_col_; j++) {
        if (value[j] == 0) continue;
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
            activity[lp.a_matrix_.index_[el]] += HgDoubleDouble(lp.a_matrix_.value_[el]) * value[j];
    }
}

// How far the row activities of the column values leave the row bounds in the
// unscaled LP beyond the primal feasibility tolerance (0 when they do not):
// the check the user makes on the columns' values. Row scaling multiplies an
// activity and its bounds alike.
double columnActivityExcess(const EkkSimplex& ekk, const std::vector<HgDoubleDouble>& activity) {
    const HgLp& lp = ekk.lp_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    double excess = 0;
    for (int i = 0; i < lp.num_row_; i++) {
        const double a = activity[i].value();
        const double outside = std::max(lp.row_lower_[i] - a, a - lp.row_upper_[i]);
        const double unscaled = scaled ? outside / lp.scale_.row[i] : outside;
        if (!(unscaled <= tolerance)) excess = std::max(excess, std::isnan(unscaled) ? kHgInf : unscaled - tolerance);
    }
    return excess;
}

// As columnActivityExcess, with each row also allowed the rounding of its
// terms (kRoundingUlps of the sum of their magnitudes): the measure of the
// row check of an answer's point, where rows of terms near 1e11 miss their
// sides by 1e-6 through rounding alone while a row of terms near 7e3 beside
// them must be met.
double columnActivityExcessBeyondRounding(const EkkSimplex& ekk, const std::vector<double>& value) {
    const HgLp& lp = ekk.lp_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    std::vector<HgDoubleDouble> activity(lp.num_row_);
    std::vector<double> magnitude(lp.num_row_, 0.0);
    for (int j = 0; j < lp.num_col_; j++) {
        if (value[j] == 0) continue;
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++) {
            activity[lp.a_matrix_.index_[el]].addProduct(lp.a_matrix_.value_[el], value[j]);
            magnitude[lp.a_matrix_.index_[el]] += std::fabs(lp.a_matrix_.value_[el] * value[j]);
        }
    }
    double excess = 0;
    for (int i = 0; i < lp.num_row_; i++) {
        const double a = activity[i].value();
        const double outside = std::max(lp.row_lower_[i] - a, a - lp.row_upper_[i]) - termRounding(magnitude[i]);
        const double unscaled = scaled ? outside / lp.scale_.row[i] : outside;
        if (!(unscaled <= tolerance)) excess = std::max(excess, std::isnan(unscaled) ? kHgInf : unscaled - tolerance);
    }
    return excess;
}
}  // namespace

double rowActivityExcess(const EkkSimplex& ekk, const std::vector<double>& value) {
    std::vector<HgDoubleDouble> activity;
    columnActivities(ekk.lp_, value, activity);
    return columnActivityExcess(ekk, activity);
}

bool valuesMeetLp(const HgLp& lp, const std::vector<double>& value, double tolerance, double rounding_ulps,
                  double most_rounding, std::vector<double>* row_activity) {
    const int n = lp.num_col_, m = lp.num_row_;
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<HgDoubleDouble> activity(m);
    std::vector<double> magnitude(m, 0.0);
    for (int j = 0; j < n; ++j) {
        const double x = value[j];
        if (!(x >= lp.col_lower_[j] - tolerance && x <= lp.col_upper_[j] + tolerance)) return false;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            activity[a.index_[el]].addProduct(a.value_[el], x);
            magnitude[a.index_[el]] += std::fabs(a.value_[el] * x);
        }
    }
    for (int i = 0; i < m; ++i) {
        const double v = activity[i].value();
        const double rounding = termRounding(magnitude[i], rounding_ulps);
        if (!(rounding <= most_rounding)) return false;
        const double t = tolerance + rounding;
        if (!(v >= lp.row_lower_[i] - t && v <= lp.row_upper_[i] + t)) return false;
    }
    if (row_activity) {
        row_activity->resize(m);
        for (int i = 0; i < m; ++i) (*row_activity)[i] = activity[i].value();
    }
    return true;
}

void recountInfeasibilitiesBeyondRounding(const HgLp& lp, const HgSolution& solution, double primal_tolerance,
                                          double dual_tolerance, HgInfo& info) {
    const int n = lp.num_col_, m = lp.num_row_;
    if (!solution.value_valid || !solution.dual_valid || !lp.a_matrix_.isColwise() ||
        static_cast<int>(solution.col_value.size()) != n || static_cast<int>(solution.row_value.size()) != m ||
        static_cast<int>(solution.col_dual.size()) != n || static_cast<int>(solution.row_dual.size()) != m)
        return;
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<double> row_terms(m, 0.0);
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    int num_primal = 0, num_dual = 0;
    double max_primal = 0, sum_primal = 0, max_dual = 0, sum_dual = 0;
    // An item is at a bound through the rounding of its terms only while
    // that rounding is at most kMostRoundingOverTolerance times the
    // tolerance (its primal excess is judged beyond any rounding): beside
    // terms of 3e13 a row 6e-4 off its bound, a rounding of 2.6e-2 away, was
    // taken as at it with a row dual of 1000.
    const double most_value_rounding = kMostRoundingOverTolerance * primal_tolerance;
    // One item: its primal infeasibility beyond value_rounding, and its dual
    // one beyond dual_rounding (with the item at a bound when within the
    // tolerance and value_rounding of it), counted, summed and taken into the
    // maxima alike.
    auto judge = [&](double lower, double upper, double value, double dual, double value_rounding,
                     double dual_rounding) {
        const double p = std::max({lower - value, value - upper, 0.0}) - value_rounding;
        // (a value that is not a number counts, as getKktFailures counts it)
        if (!(p <= primal_tolerance)) ++num_primal;
        const double primal = p > primal_tolerance ? p : 0.0;
        max_primal = std::max(max_primal, primal);
        sum_primal += primal;
        const double d = std::min(std::fabs(value - upper), std::fabs(lower - value));
        const bool at_bound =
            d <= primal_tolerance + (value_rounding <= most_value_rounding ? value_rounding : 0.0);
        const double sense_dual = dual * sense;
        double q = 0;
        if (!at_bound)
            q = std::fabs(sense_dual);
        else if (upper > lower)
            q = value < (lower + upper) / 2 ? std::max(0.0, -sense_dual) : std::max(0.0, sense_dual);
        if (!(q - dual_rounding <= dual_tolerance)) ++num_dual;
        const double dual_excess = std::max(0.0, q - dual_rounding);
        max_dual = std::max(max_dual, dual_excess);
        sum_dual += dual_excess;
    };
    for (int j = 0; j < n; ++j) {
        const double x = solution.col_value[j];
        double dual_terms = 0.0;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            row_terms[a.index_[el]] += std::fabs(a.value_[el] * x);
            dual_terms += std::fabs(a.value_[el] * solution.row_dual[a.index_[el]]);
        }
        judge(lp.col_lower_[j], lp.col_upper_[j], x, solution.col_dual[j], 0.0,
              termRounding(dual_terms));
    }
    for (int i = 0; i < m; ++i)
        judge(lp.row_lower_[i], lp.row_upper_[i], solution.row_value[i], solution.row_dual[i],
              termRounding(row_terms[i]), 0.0);
    info.num_primal_infeasibilities = num_primal;
    info.max_primal_infeasibility = max_primal;
    info.sum_primal_infeasibilities = sum_primal;
    info.num_dual_infeasibilities = num_dual;
    info.max_dual_infeasibility = max_dual;
    info.sum_dual_infeasibilities = sum_dual;
    info.primal_solution_status = num_primal == 0 ? 2 : 1;
    info.dual_solution_status = num_dual == 0 ? 2 : 1;
}

bool pointMeetsLpBeyondRounding(const EkkSimplex& ekk) {
    const HgLp& lp = ekk.lp_;
    if (ekk.status_.is_dualised || !lp.a_matrix_.isColwise()) return false;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    std::vector<double> value;
    gatherPrimalValues(ekk, value);
    // Terms so large that their rounding exceeds the tolerance 1e5-fold
    // (values near 1e16) leave no point to judge.
    return valuesMeetLp(lp, value, tolerance, kRoundingUlps, kMostRoundingOverTolerance * tolerance);
}

bool rowActivitiesClearlyWithinBounds(const EkkSimplex& ekk, const std::vector<double>& value) {
    const HgLp& lp = ekk.lp_;
    const int num_row = lp.num_row_;
    if (!(ekk.options_->primal_feasibility_tolerance > 0)) return false;
    // Checked after every optimal solve: the arrays keep their capacity
    // between the calls of a thread. (The counts of terms are kept as
    // doubles, exact for any row, beside the sums they scale.)
    thread_local std::vector<double> activity_work, magnitude_work, terms_work;
    activity_work.assign(num_row, 0.0);
    magnitude_work.assign(num_row, 0.0);
    terms_work.assign(num_row, 0.0);
    double* activity = activity_work.data();
    double* magnitude = magnitude_work.data();
    double* terms = terms_work.data();
    const int* start = lp.a_matrix_.start_.data();
    const int* index = lp.a_matrix_.index_.data();
    const double* entry = lp.a_matrix_.value_.data();
    for (int j = 0; j < lp.num_col_; j++) {
        const double x = value[j];
        if (x == 0) continue;
        for (int el = start[j]; el < start[j + 1]; el++) {
            const int i = index[el];
            const double t = entry[el] * x;
            activity[i] += t;
            magnitude[i] += std::fabs(t);
            terms[i] += 1;
        }
    }
    // The rounding of a plain sum of k products is below (k + 1) u times the
    // sum of their magnitudes (u = 2^-53), that of the double-double sum and
    // of the test's own subtractions below u times the activity and the
    // bounds; eight times their total leaves every excess the exact test
    // could find at most half the tolerance away.
    constexpr double kUnit = 1.1102230246251565e-16;
    constexpr double kMarginFactor = 8 * kUnit;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const double half_tolerance = 0.5 * ekk.options_->primal_feasibility_tolerance;
    const double* row_scale = scaled ? lp.scale_.row.data() : nullptr;
    const double* row_lower = lp.row_lower_.data();
    const double* row_upper = lp.row_upper_.data();
    int i = 0;
#if defined(__SSE2__)
    // Two rows at a time, with the same operations in the same order.
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d infinity = _mm_set1_pd(std::numeric_limits<double>::infinity());
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d margin_factor = _mm_set1_pd(kMarginFactor);
    const __m128d half = _mm_set1_pd(half_tolerance);
    for (; i + 2 <= num_row; i += 2) {
        const __m128d a = _mm_loadu_pd(activity + i);
        const __m128d lower = _mm_loadu_pd(row_lower + i);
        const __m128d upper = _mm_loadu_pd(row_upper + i);
        const __m128d room = row_scale ? _mm_mul_pd(half, _mm_loadu_pd(row_scale + i)) : half;
        const __m128d lower_size = _mm_andnot_pd(sign, lower);
        const __m128d upper_size = _mm_andnot_pd(sign, upper);
        // a finite bound counts with its magnitude, an infinite one (or a NaN) with 0
        const __m128d bound_size = _mm_add_pd(_mm_and_pd(_mm_cmplt_pd(lower_size, infinity), lower_size),
                                              _mm_and_pd(_mm_cmplt_pd(upper_size, infinity), upper_size));
        const __m128d terms_size =
            _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(terms + i), two), _mm_loadu_pd(magnitude + i));
        const __m128d margin =
            _mm_mul_pd(margin_factor, _mm_add_pd(_mm_add_pd(terms_size, _mm_andnot_pd(sign, a)), bound_size));
        const __m128d below_ok = _mm_cmple_pd(_mm_add_pd(_mm_sub_pd(lower, a), margin), room);
        const __m128d above_ok = _mm_cmple_pd(_mm_add_pd(_mm_sub_pd(a, upper), margin), room);
        if (_mm_movemask_pd(_mm_and_pd(below_ok, above_ok)) != 3) return false;
    }
#endif
    for (; i < num_row; i++) {
        const double a = activity[i], lower = row_lower[i], upper = row_upper[i];
        const double room = half_tolerance * (scaled ? row_scale[i] : 1.0);
        const double bound_size = (std::isfinite(lower) ? std::fabs(lower) : 0.0) +
                                  (std::isfinite(upper) ? std::fabs(upper) : 0.0);
        const double margin = kMarginFactor * ((terms[i] + 2) * magnitude[i] + std::fabs(a) + bound_size);
        if (!(lower - a + margin <= room) || !(a - upper + margin <= room)) return false;
    }
    return true;
}

namespace {
// Steps of one unit in the last place tried on each basic column value, each way.
constexpr int kPolishUlps = 3;
// Passes of the last-place polish at most.
constexpr int kPolishPasses = 3;

// How far the (scaled) activity a of row i leaves its bounds in the unscaled
// LP beyond the primal feasibility tolerance (0 when it does not).
double rowExcess(const EkkSimplex& ekk, int i, double a) {
    const HgLp& lp = ekk.lp_;
    const bool scaled = lp.is_scaled_ && lp.scale_.has_scaling;
    const double outside = std::max(lp.row_lower_[i] - a, a - lp.row_upper_[i]);
    const double unscaled = scaled ? outside / lp.scale_.row[i] : outside;
    const double excess = unscaled - ekk.options_->primal_feasibility_tolerance;
    return excess > 0 ? excess : 0.0;
}

// Entries visited by the pair search at most, over all its rows.
constexpr long kPolishPairWork = 400000;

// Where no single basic column's last places meet a row (a row of two terms
// of 1e9, each unit of either column moving it by several times the
// tolerance), two of its basic columns moved together by a few units each
// may: the pair and steps that most reduce the excess of the rows they meet,
// none of them going beyond the tolerance it met.
void polishBasicColumnPairs(EkkSimplex& ekk, std::vector<double>& value, std::vector<HgDoubleDouble>& activity) {
    const HgLp& lp = ekk.lp_;
    const HgSparseMatrix& a = lp.a_matrix_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    std::vector<int> row_of_col(num_col, -1);
    for (int r = 0; r < num_row; r++)
        if (ekk.basis_.basicIndex_[r] < num_col) row_of_col[ekk.basis_.basicIndex_[r]] = r;
    std::vector<HgDoubleDouble> trial(num_row);
    std::vector<int> touched;
    long work = 0;
    for (int i = 0; i < num_row && work < kPolishPairWork; i++) {
        if (!(rowExcess(ekk, i, activity[i].value()) > 0)) continue;
        // the basic columns of row i
        std::vector<int> cols;
        for (int j = 0; j < num_col; j++) {
            if (row_of_col[j] < 0) continue;
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++)
                if (a.index_[el] == i) cols.push_back(j);
        }
        work += a.numNonzeros();
        double best = 0;
        int best_j1 = -1, best_j2 = -1;
        double best_v1 = 0, best_v2 = 0;
        for (size_t p = 0; p < cols.size() && work < kPolishPairWork; p++)
            for (size_t q = p + 1; q < cols.size() && work < kPolishPairWork; q++) {
                const int j1 = cols[p], j2 = cols[q];
                const int r1 = row_of_col[j1], r2 = row_of_col[j2];
                // rows the pair meets, and their excess now
                touched.clear();
                for (const int j : {j1, j2})
                    for (int el = a.start_[j]; el < a.start_[j + 1]; el++) touched.push_back(a.index_[el]);
                std::sort(touched.begin(), touched.end());
                touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
                double now = 0;
                for (const int t : touched) now += rowExcess(ekk, t, activity[t].value());
                double steps1[2 * kPolishUlps + 1], steps2[2 * kPolishUlps + 1];
                int n1 = 0, n2 = 0;
                for (int dir = -1; dir <= 1; dir += 2) {
                    double c1 = value[j1], c2 = value[j2];
                    for (int k = 0; k < kPolishUlps; k++) {
                        c1 = std::nextafter(c1, dir * kHgInf);
                        c2 = std::nextafter(c2, dir * kHgInf);
                        if (c1 >= ekk.info_.baseLower_[r1] - tolerance && c1 <= ekk.info_.baseUpper_[r1] + tolerance)
                            steps1[n1++] = c1;
                        if (c2 >= ekk.info_.baseLower_[r2] - tolerance && c2 <= ekk.info_.baseUpper_[r2] + tolerance)
                            steps2[n2++] = c2;
                    }
                }
                steps1[n1++] = value[j1];
                steps2[n2++] = value[j2];
                for (int u = 0; u < n1; u++)
                    for (int w = 0; w < n2; w++) {
                        const double v1 = steps1[u], v2 = steps2[w];
                        if (v1 == value[j1] && v2 == value[j2]) continue;
                        for (const int t : touched) trial[t] = activity[t];
                        for (int el = a.start_[j1]; el < a.start_[j1 + 1]; el++) {
                            trial[a.index_[el]].addProduct(a.value_[el], v1);
                            trial[a.index_[el]].addProduct(-a.value_[el], value[j1]);
                        }
                        for (int el = a.start_[j2]; el < a.start_[j2 + 1]; el++) {
                            trial[a.index_[el]].addProduct(a.value_[el], v2);
                            trial[a.index_[el]].addProduct(-a.value_[el], value[j2]);
                        }
                        work += a.start_[j1 + 1] - a.start_[j1] + a.start_[j2 + 1] - a.start_[j2];
                        double sum = 0;
                        bool worse = false;
                        for (const int t : touched) {
                            const double after = rowExcess(ekk, t, trial[t].value());
                            worse = worse || (after > 0 && rowExcess(ekk, t, activity[t].value()) == 0);
                            sum += after;
                        }
                        if (!worse && now - sum > best) {
                            best = now - sum;
                            best_j1 = j1;
                            best_j2 = j2;
                            best_v1 = v1;
                            best_v2 = v2;
                        }
                    }
            }
        if (best_j1 < 0) continue;
        for (const auto& [j, v] : {std::pair<int, double>(best_j1, best_v1), std::pair<int, double>(best_j2, best_v2)}) {
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
                activity[a.index_[el]].addProduct(a.value_[el], v);
                activity[a.index_[el]].addProduct(-a.value_[el], value[j]);
            }
            value[j] = v;
            ekk.info_.baseValue_[row_of_col[j]] = v;
        }
    }
}

// The refined basic values are the nearest doubles to a solution of the
// rows, and beside terms of 1e9 one unit in the last place of a column moves
// its row by more than the tolerance: the nearest doubles can leave a row
// beyond it where a few units in the last place of its basic columns, taken
// together, meet it. Each basic column's value moves by the step that most
// reduces the excess of the rows it meets, without any of them going beyond
// the tolerance it met; value and activity follow.
void polishBasicColumnValues(EkkSimplex& ekk, std::vector<double>& value, std::vector<HgDoubleDouble>& activity) {
    const HgLp& lp = ekk.lp_;
    const HgSparseMatrix& a = lp.a_matrix_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const double tolerance = ekk.options_->primal_feasibility_tolerance;
    for (int pass = 0; pass < kPolishPasses; pass++) {
        bool any_excess = false;
        for (int i = 0; i < num_row && !any_excess; i++) any_excess = rowExcess(ekk, i, activity[i].value()) > 0;
        if (!any_excess) return;
        bool moved = false;
        for (int r = 0; r < num_row; r++) {
            const int j = ekk.basis_.basicIndex_[r];
            if (j >= num_col) continue;
            double now = 0;
            bool meets_excess = false;
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
                const double e = rowExcess(ekk, a.index_[el], activity[a.index_[el]].value());
                now += e;
                meets_excess = meets_excess || e > 0;
            }
            if (!meets_excess) continue;
            const double v = value[j];
            double best_value = v, best = now;
            for (int dir = -1; dir <= 1; dir += 2) {
                double candidate = v;
                for (int k = 0; k < kPolishUlps; k++) {
                    candidate = std::nextafter(candidate, dir * kHgInf);
                    if (candidate < ekk.info_.baseLower_[r] - tolerance || candidate > ekk.info_.baseUpper_[r] + tolerance)
                        break;
                    double sum = 0;
                    bool worse = false;
                    for (int el = a.start_[j]; el < a.start_[j + 1] && !worse; el++) {
                        const int i = a.index_[el];
                        HgDoubleDouble moved_activity = activity[i];
                        moved_activity.addProduct(a.value_[el], candidate);
                        moved_activity.addProduct(-a.value_[el], v);
                        const double before = rowExcess(ekk, i, activity[i].value());
                        const double after = rowExcess(ekk, i, moved_activity.value());
                        worse = before == 0 && after > 0;
                        sum += after;
                    }
                    if (!worse && sum < best) {
                        best = sum;
                        best_value = candidate;
                    }
                }
            }
            if (best_value == v) continue;
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
                activity[a.index_[el]].addProduct(a.value_[el], best_value);
                activity[a.index_[el]].addProduct(-a.value_[el], v);
            }
            value[j] = best_value;
            ekk.info_.baseValue_[r] = best_value;
            moved = true;
        }
        if (!moved) break;
    }
    polishBasicColumnPairs(ekk, value, activity);
}
}  // namespace

bool refineOptimalPrimalValues(EkkSimplex& ekk) {
    if (ekk.model_status_ != HgModelStatus::kOptimal || ekk.status_.is_dualised || !ekk.status_.has_invert ||
        ekk.info_.bounds_perturbed)
        return false;
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    if (num_row <= 0) return false;
    // Mostly the activities lie well within their bounds: a plain sum shows
    // it. Its values keep their capacity between the calls of a thread; the
    // rare refinement below works on its own copy.
    thread_local std::vector<double> first_value;
    gatherPrimalValues(ekk, first_value);
    if (rowActivitiesClearlyWithinBounds(ekk, first_value)) return false;
    std::vector<double> value = first_value;
    std::vector<HgDoubleDouble> activity;
    columnActivities(lp, value, activity);
    const double excess = columnActivityExcess(ekk, activity);
    if (!(excess > 0)) return false;
    std::vector<double> base_value = ekk.info_.baseValue_;
    for (int round = 0; round < kPrimalRefinementRounds; round++) {
        // The basic values solve B x_B = -N x_N: the residual of the rows
        // A x + s = 0 (s the logicals), formed in double-double, corrects them.
        std::vector<HgDoubleDouble> residual(num_row);
        for (int i = 0; i < num_row; i++) residual[i] = -(activity[i] + value[num_col + i]);
        HVector correction;
        double scale;
        if (!ekk.solveResidual(residual, false, correction, scale)) break;
        for (int i = 0; i < num_row; i++) ekk.info_.baseValue_[i] += correction.array[i] / scale;
        gatherPrimalValues(ekk, value);
        columnActivities(lp, value, activity);
    }
    if (columnActivityExcess(ekk, activity) > 0) {
        polishBasicColumnValues(ekk, value, activity);
        // The basic logicals follow the rows they measure.
        for (int r = 0; r < num_row; r++) {
            const int v = ekk.basis_.basicIndex_[r];
            if (v >= num_col) ekk.info_.baseValue_[r] = -activity[v - num_col].value();
        }
    }
    const double refined_excess = columnActivityExcess(ekk, activity);
    ekk.computePrimalInfeasibilities();
    // Refined values that miss the rows by more in all, but only where the
    // rounding of huge terms explains it, are kept when they meet a row that
    // the first ones miss beyond that rounding.
    bool accept = refined_excess < excess && ekk.info_.num_primal_infeasibilities == 0;
    if (!accept && columnActivityExcessBeyondRounding(ekk, first_value) > 0 &&
        columnActivityExcessBeyondRounding(ekk, value) == 0) {
        // A basic logical of such a row stands off its bound by the rounding
        // of the row's terms: it is put on the bound, which the row meets as
        // closely as its terms allow.
        const double tolerance = ekk.options_->primal_feasibility_tolerance;
        for (int r = 0; r < num_row; r++) {
            if (ekk.basis_.basicIndex_[r] < num_col) continue;
            double& v = ekk.info_.baseValue_[r];
            const double lower = ekk.info_.baseLower_[r], upper = ekk.info_.baseUpper_[r];
            if (v < lower - tolerance) v = lower;
            if (v > upper + tolerance) v = upper;
        }
        ekk.computePrimalInfeasibilities();
        accept = ekk.info_.num_primal_infeasibilities == 0;
    }
    hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
             "Optimal basis: row activities of the column values outside their bounds by %g; refined basic values "
             "give %g: %s\n",
             excess, refined_excess, accept ? "kept" : "rejected");
    if (!accept) {
        ekk.info_.baseValue_ = std::move(base_value);
        ekk.computePrimalInfeasibilities();
        return false;
    }
    ekk.computePrimalObjectiveValue();
    return true;
}

namespace {
// A basic variable whose reduced cost exceeds this times the sum of the
// magnitudes of its terms (c_j and a_ij y_i) has duals beyond the rounding
// of a solve: they are refined.
constexpr double kBasicDualResidualRefined = 1e-9;

// The largest reduced cost of a basic variable of ekk relative to the sum of
// the magnitudes of its terms, for the duals whose reduced costs are dual.
double basicDualMiss(const EkkSimplex& ekk, const std::vector<double>& dual) {
    const HgLp& lp = ekk.lp_;
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    const SimplexWorkData& info = ekk.info_;
    const HgSparseMatrix& a = lp.a_matrix_;
    auto row_dual = [&](int i) {
        const int var = num_col + i;
        return info.workCost_[var] + info.workShift_[var] - dual[var];
    };
    double worst = 0;
    for (int r = 0; r < num_row; r++) {
        const int var = ekk.basis_.basicIndex_[r];
        const double residual = std::fabs(dual[var]);
        if (residual == 0) continue;
        double magnitude = std::fabs(info.workCost_[var] + info.workShift_[var]);
        if (var < num_col) {
            for (int el = a.start_[var]; el < a.start_[var + 1]; el++)
                magnitude += std::fabs(a.value_[el] * row_dual(a.index_[el]));
        } else {
            magnitude += std::fabs(row_dual(var - num_col));
        }
        worst = std::max(worst, magnitude > 0 ? residual / magnitude : kHgInf);
    }
    return worst;
}

// The duals of an optimum, refined where a basic variable keeps a reduced
// cost beyond the rounding of its terms: a BTRAN drops results of 1e-14 and
// below, so a row dual of 1e-17 whose row has an entry of 1e10 went, and
// the reduced cost of the basic column it balances stayed at its cost of
// 1e-7. The refined duals are kept when they leave less on the basic
// variables and no more dual infeasibilities. Only the solve of an unscaled
// LP refines them: its duals are the answer's, while those of a scaled solve
// are checked on the unscaled LP and solved again there when they miss it.
void refineOptimalDuals(EkkSimplex& ekk) {
    if (ekk.model_status_ != HgModelStatus::kOptimal || ekk.status_.is_dualised || !ekk.status_.has_invert ||
        (ekk.lp_.is_scaled_ && ekk.lp_.scale_.has_scaling))
        return;
    SimplexWorkData& info = ekk.info_;
    if (info.costs_shifted || info.costs_perturbed || !ekk.lp_.a_matrix_.isColwise()) return;
    const int num_tot = ekk.lp_.num_col_ + ekk.lp_.num_row_;
    if (static_cast<int>(info.workDual_.size()) < num_tot) return;
    const double miss = basicDualMiss(ekk, info.workDual_);
    if (!(miss > kBasicDualResidualRefined)) return;
    std::vector<double> reduced;
    if (!refinedReducedCosts(ekk, reduced, true)) return;
    if (!(basicDualMiss(ekk, reduced) < miss)) return;
    std::vector<double> kept(info.workDual_.begin(), info.workDual_.begin() + num_tot);
    ekk.computeDualInfeasibilities();
    const int num_before = info.num_dual_infeasibilities;
    const double max_before = info.max_dual_infeasibility;
    std::copy(reduced.begin(), reduced.end(), info.workDual_.begin());
    ekk.computeDualInfeasibilities();
    const bool keep = info.num_dual_infeasibilities <= num_before &&
                      !(info.max_dual_infeasibility > std::max(max_before, ekk.options_->dual_feasibility_tolerance));
    hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
             "Optimal basis: basic reduced costs up to %g of their terms; refined duals leave %g: %s\n", miss,
             basicDualMiss(ekk, reduced), keep ? "kept" : "rejected");
    if (keep) return;
    std::copy(kept.begin(), kept.end(), info.workDual_.begin());
    ekk.computeDualInfeasibilities();
}
}  // namespace

void settleOptimumWithinTolerance(EkkSimplex& ekk) {
    refineOptimalDuals(ekk);
    refineOptimalPrimalValues(ekk);
    if (!recordHiddenPrimalRay(ekk) && cleanUpHiddenObjectiveGain(ekk)) refineOptimalPrimalValues(ekk);
}

namespace {
// residual += a_variable - B v over the basic positions of v (double-double)
void subtractBasisProduct(const EkkSimplex& ekk, const std::vector<double>& v, std::vector<HgDoubleDouble>& residual) {
    const HgLp& lp = ekk.lp_;
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int p = 0; p < lp.num_row_; p++) {
        if (v[p] == 0) continue;
        const int j = ekk.basis_.basicIndex_[p];
        if (j < lp.num_col_) {
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++) residual[a.index_[el]] -= HgDoubleDouble(a.value_[el]) * v[p];
        } else {
            residual[j - lp.num_col_] -= v[p];
        }
    }
}
}  // namespace

bool exactEdgeLeavesARowSide(EkkSimplex& ekk, int variable, int move) {
    const HgLp& lp = ekk.lp_;
    const int num_row = lp.num_row_, num_col = lp.num_col_;
    if (variable < 0 || variable >= num_col + num_row || move == 0 || !ekk.status_.has_invert ||
        !lp.a_matrix_.isColwise())
        return false;
    // the solves below leave the running density of the column solves as it was
    const double saved_density = ekk.info_.col_aq_density;
    HVector column;
    column.setup(num_row);
    ekk.ftranPivotColumn(variable, column);
    ekk.refinePivotColumn(variable, column);
    std::vector<double> alpha(column.array.begin(), column.array.begin() + num_row);
    const HgSparseMatrix& a = lp.a_matrix_;
    auto residualOf = [&](const std::vector<double>& v, const std::vector<double>* w) {
        std::vector<HgDoubleDouble> residual(num_row);
        if (variable < num_col) {
            for (int el = a.start_[variable]; el < a.start_[variable + 1]; el++) residual[a.index_[el]] += a.value_[el];
        } else {
            residual[variable - num_col] += 1.0;
        }
        subtractBasisProduct(ekk, v, residual);
        if (w) subtractBasisProduct(ekk, *w, residual);
        return residual;
    };
    // delta: the correction of alpha, kept apart from it; delta2 the next one
    std::vector<double> delta(num_row, 0.0), delta2(num_row, 0.0);
    HVector correction;
    double scale = 1;
    if (ekk.solveResidual(residualOf(alpha, nullptr), false, correction, scale)) {
        for (int p = 0; p < num_row; p++) delta[p] = correction.array[p] / scale;
        if (ekk.solveResidual(residualOf(alpha, &delta), false, correction, scale))
            for (int p = 0; p < num_row; p++) delta2[p] = correction.array[p] / scale;
    }
    ekk.info_.col_aq_density = saved_density;
    double most_delta = 0, most_delta2 = 0;
    for (int p = 0; p < num_row; p++) {
        if (!std::isfinite(alpha[p]) || !std::isfinite(delta[p]) || !std::isfinite(delta2[p])) return false;
        most_delta = std::max(most_delta, std::fabs(delta[p]));
        most_delta2 = std::max(most_delta2, std::fabs(delta2[p]));
    }
    // the refinement must settle for alpha + delta to stand for the exact edge
    if (!(most_delta2 <= kExactEdgeConvergence * most_delta)) return false;
    // the magnitudes of the rows' terms along the edge
    std::vector<double> magnitude(num_row, 0.0);
    for (int p = 0; p < num_row; p++) {
        const int j = ekk.basis_.basicIndex_[p];
        if (j >= num_col || alpha[p] == 0) continue;
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++)
            magnitude[a.index_[el]] += std::fabs(a.value_[el] * alpha[p]);
    }
    if (variable < num_col)
        for (int el = a.start_[variable]; el < a.start_[variable + 1]; el++)
            magnitude[a.index_[el]] += std::fabs(a.value_[el]);
    for (int p = 0; p < num_row; p++) {
        const int j = ekk.basis_.basicIndex_[p];
        if (j < num_col) continue;
        const int i = j - num_col;
        // the logical moves by -move (alpha + delta), the row's activity by its negative
        HgExactSum movement;
        movement.add(alpha[p]);
        movement.add(delta[p]);
        const double m = move * movement.value();
        const double uncertainty = kExactEdgeMargin * std::fabs(delta2[p]) + kExactEdgeRounding * magnitude[i];
        if (!(std::fabs(m) > uncertainty)) continue;
        if ((m < 0 && lp.row_lower_[i] > -kHgInf) || (m > 0 && lp.row_upper_[i] < kHgInf)) return true;
    }
    return false;
}
