// An LP the simplex left undecided, settled through its ray columns: a column
// whose cost improves without bound in one direction and that loosens every
// row it meets in that direction. Such a column can meet each of its rows
// alone, far enough out, so the LP is feasible exactly when the rows without
// any ray column are, over the other columns; a feasible LP with a ray column
// is unbounded. The question left is well scaled even where the LP's own
// feasible points lie near 1e15 (there the simplex sees only rounding).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_term_rounding.h"
#include "tarvos/simplex/primal_ray.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The simplex iterations an auxiliary LP of a settling may take: a base and
// a number per column and row (far above what an LP of that size needs).
constexpr double kAuxiliaryIterationsBase = 10000;
constexpr double kAuxiliaryIterationsPerItem = 100;

// +1 or -1: the direction in which column j improves the objective without
// bound and loosens every row it has an entry in; 0 when it is no ray column.
int rayColumnDirection(const HgLp& lp, int j) {
    const double cost = static_cast<int>(lp.sense_) * lp.col_cost_[j];
    if (!(cost != 0) || !std::isfinite(cost)) return 0;
    const int d = cost > 0 ? -1 : 1;
    if ((d < 0 && lp.col_lower_[j] > -kInf) || (d > 0 && lp.col_upper_[j] < kInf)) return 0;
    if (!(lp.col_lower_[j] <= lp.col_upper_[j])) return 0;
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) {
        const double move = d * a.value_[k];
        if (move == 0 || !std::isfinite(move)) return 0;
        const int i = a.index_[k];
        if (lp.row_upper_[i] < kInf && move > 0) return 0;
        if (lp.row_lower_[i] > -kInf && move < 0) return 0;
    }
    return d;
}

}  // namespace

HgModelStatus Tarvos::solveQuietAuxiliaryLp(HgLp&& aux, double time_left, std::vector<double>& value) {
    // An auxiliary LP is a check, not the run's own solve: the simplex may
    // cycle on one (the cone of a 4-row LP with entries of 1e-8 beside 1e10,
    // presolved and scaled, took 2e5 iterations a second), and the run is not
    // to spend its time there. The bound is one of iterations, so that the
    // settling is the same on every machine; past it the LP is solved once
    // more without presolve, and past that it stays undecided.
    const double most_iterations = kAuxiliaryIterationsBase + kAuxiliaryIterationsPerItem *
                                                                  (static_cast<double>(aux.num_col_) + aux.num_row_);
    const int iteration_limit = static_cast<int>(std::min<double>(most_iterations, std::numeric_limits<int>::max()));
    const HgLp kept = aux;
    HgModelStatus status = HgModelStatus::kUnknown;
    for (const bool presolve : {true, false}) {
        Tarvos sub;
        sub.setOptionValue("output_flag", false);
        sub.setOptionValue("time_limit", options_.time_limit - timer_.read(0) < time_left
                                             ? std::max(options_.time_limit - timer_.read(0), 0.0)
                                             : time_left);
        sub.setOptionValue("simplex_iteration_limit", iteration_limit);
        if (!presolve) sub.setOptionValue("presolve", std::string("false"));
        sub.setOptionValue("primal_feasibility_tolerance", options_.primal_feasibility_tolerance);
        sub.setOptionValue("dual_feasibility_tolerance", options_.dual_feasibility_tolerance);
        sub.followStopRequest(stop_source_);
        if (sub.passModel(presolve ? std::move(aux) : HgLp(kept)) != HgStatus::kOk || sub.run() == HgStatus::kError)
            return HgModelStatus::kUnknown;
        status = sub.getModelStatus();
        if (status == HgModelStatus::kIterationLimit) continue;
        if (status != HgModelStatus::kOptimal) return status;
        if (!sub.getSolution().value_valid) return HgModelStatus::kUnknown;
        value = sub.getSolution().col_value;
        return status;
    }
    return status;
}

bool Tarvos::settleUndecidedLpByRayColumns() {
    HgLp& lp = model_.lp_;
    const HgLogOptions& log = options_.log_options;
    if (model_status_ != HgModelStatus::kUnknown || model_.hessian_.dim_ != 0 || lp.num_col_ <= 0) return false;
    if (std::any_of(lp.integrality_.begin(), lp.integrality_.end(),
                    [](HgVarType t) { return t != HgVarType::kContinuous; }))
        return false;
    const double time_left = options_.time_limit - timer_.read(0);
    if (!(time_left > 0)) return false;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    std::vector<int> direction(lp.num_col_, 0);
    std::vector<char> row_met(lp.num_row_, 0);
    int num_ray = 0;
    for (int j = 0; j < lp.num_col_; ++j) {
        direction[j] = rayColumnDirection(lp, j);
        if (!direction[j]) continue;
        num_ray++;
        for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) row_met[a.index_[k]] = 1;
    }
    if (!num_ray) return false;

    // The feasibility question: the other columns, the rows no ray column meets, no objective.
    std::vector<int> new_col(lp.num_col_, -1), new_row(lp.num_row_, -1);
    HgLp rest;
    rest.sense_ = ObjSense::kMinimize;
    for (int i = 0; i < lp.num_row_; ++i)
        if (!row_met[i]) {
            new_row[i] = rest.num_row_++;
            rest.row_lower_.push_back(lp.row_lower_[i]);
            rest.row_upper_.push_back(lp.row_upper_[i]);
        }
    HgSparseMatrix& ra = rest.a_matrix_;
    ra.format_ = MatrixFormat::kColwise;
    ra.start_.assign(1, 0);
    ra.index_.clear();
    ra.value_.clear();
    for (int j = 0; j < lp.num_col_; ++j) {
        if (direction[j]) continue;
        new_col[j] = rest.num_col_++;
        rest.col_cost_.push_back(0.0);
        rest.col_lower_.push_back(lp.col_lower_[j]);
        rest.col_upper_.push_back(lp.col_upper_[j]);
        for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) {
            if (new_row[a.index_[k]] < 0) continue;
            ra.index_.push_back(new_row[a.index_[k]]);
            ra.value_.push_back(a.value_[k]);
        }
        ra.start_.push_back(static_cast<int>(ra.index_.size()));
    }
    ra.num_col_ = rest.num_col_;
    ra.num_row_ = rest.num_row_;
    hgUserLog(log, HgLogType::kInfo,
              "LP undecided: %d column(s) improve the objective without bound and loosen every row they meet; "
              "solving the feasibility of the other %d rows over %d columns\n",
              num_ray, rest.num_row_, rest.num_col_);

    HgModelStatus verdict = HgModelStatus::kUnknown;
    std::vector<double> x(lp.num_col_, 0.0);
    if (rest.num_col_ == 0) {
        // no other column: the rows left have no entries, so each must hold at zero activity
        bool feasible = true;
        for (int i = 0; i < rest.num_row_; ++i)
            feasible = feasible && rest.row_lower_[i] <= options_.primal_feasibility_tolerance &&
                       rest.row_upper_[i] >= -options_.primal_feasibility_tolerance;
        verdict = feasible ? HgModelStatus::kOptimal : HgModelStatus::kInfeasible;
    } else {
        std::vector<double> v;
        verdict = solveQuietAuxiliaryLp(std::move(rest), time_left, v);
        if (verdict == HgModelStatus::kOptimal)
            for (int j = 0; j < lp.num_col_; ++j)
                if (new_col[j] >= 0) x[j] = v[new_col[j]];
    }
    if (verdict == HgModelStatus::kInfeasible) {
        hgUserLog(log, HgLogType::kInfo, "Those rows have no feasible point: the LP is infeasible\n");
        setStatusWithoutSolution(HgModelStatus::kInfeasible);
        return true;
    }
    if (verdict != HgModelStatus::kOptimal) return false;

    // A feasible point of the LP: the ray columns from their finite bound (or 0)
    // moved together by one step t that meets every row they meet, with room.
    for (int j = 0; j < lp.num_col_; ++j)
        if (direction[j]) x[j] = direction[j] < 0 ? (lp.col_upper_[j] < kInf ? lp.col_upper_[j] : 0.0)
                                                  : (lp.col_lower_[j] > -kInf ? lp.col_lower_[j] : 0.0);
    std::vector<double> activity(lp.num_row_, 0.0), rate(lp.num_row_, 0.0);
    for (int j = 0; j < lp.num_col_; ++j)
        for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) {
            activity[a.index_[k]] += a.value_[k] * x[j];
            if (direction[j]) rate[a.index_[k]] += std::fabs(a.value_[k]);
        }
    double step = 0;
    for (int i = 0; i < lp.num_row_; ++i) {
        if (!row_met[i]) continue;
        // the ray columns move this row away from its finite side at the rate
        const double need = lp.row_upper_[i] < kInf ? activity[i] - lp.row_upper_[i]
                                                      : lp.row_lower_[i] > -kInf ? lp.row_lower_[i] - activity[i] : 0;
        step = std::max(step, need / rate[i]);
    }
    step = 2 * step + 1;
    if (!std::isfinite(step)) return false;
    for (int j = 0; j < lp.num_col_; ++j)
        if (direction[j]) x[j] += direction[j] * step;
    hgUserLog(log, HgLogType::kInfo,
              "Those rows have a feasible point, and the LP one with its ray columns moved by %g: the LP is "
              "unbounded\n",
              step);
    setStatusWithoutSolution(HgModelStatus::kUnbounded);
    // The ray columns moved together are a primal ray of the LP, over its own
    // columns whatever LP the simplex instance held last.
    SimplexRayRecord& ray = ekk_instance_.primal_ray_record_;
    ray.clear();
    ray.value.assign(lp.num_col_, 0.0);
    for (int j = lp.num_col_ - 1; j >= 0; --j) {
        if (!direction[j]) continue;
        ray.index = j;
        ray.sign = -direction[j];
        ray.value[j] = direction[j];
    }
    installPointOfUnboundedLp(lp, std::move(x), false);
    return true;
}

void Tarvos::installPointOfUnboundedLp(const HgLp& lp, std::vector<double> x, bool x_meets_lp) {
    lp.a_matrix_.product(solution_.row_value, x);
    solution_.value_valid = true;
    solution_.dual_valid = false;
    info_.objective_function_value = lp.objectiveValue(x);
    // the point's own infeasibilities, as the info record counts them
    const double tol = options_.primal_feasibility_tolerance;
    int count = 0;
    double largest = 0, sum = 0;
    auto note = [&](double v, double lower, double upper) {
        const double off = std::max(lower - v, v - upper);
        if (!(off > 0)) return;
        largest = std::max(largest, off);
        sum += off;
        if (off > tol && !x_meets_lp) count++;
    };
    for (int j = 0; j < lp.num_col_; ++j) note(x[j], lp.col_lower_[j], lp.col_upper_[j]);
    for (int i = 0; i < lp.num_row_; ++i) note(solution_.row_value[i], lp.row_lower_[i], lp.row_upper_[i]);
    solution_.col_value = std::move(x);
    info_.num_primal_infeasibilities = count;
    info_.max_primal_infeasibility = largest;
    info_.sum_primal_infeasibilities = sum;
    info_.primal_solution_status = count ? kSolutionStatusInfeasible : kSolutionStatusFeasible;
}

namespace {
// Whether the point handed out with an Unbounded verdict is a point of lp:
// its bounds within tolerance, its rows within tolerance plus the rounding of
// their terms (beside a column at 2.5e21 no double meets a row closer).
bool unboundedPointMeetsLp(const HgLp& lp, const HgSolution& solution, double tolerance) {
    if (static_cast<int>(solution.col_value.size()) != lp.num_col_) return false;
    return valuesMeetLp(lp, solution.col_value, std::max(tolerance, 0.0), kRoundingUlps);
}
}  // namespace

// The rounding a row's terms explain in the check of an optimal point: as
// many units in the last place of their magnitude sum as the run's
// answer checks allow a point through huge terms that cancel.
constexpr double kOptimalPointRoundingUlps = 64.0;

void Tarvos::withdrawOptimalVerdictOffLp(HgStatus& run_return_status) {
    HgLp& lp = model_.lp_;
    if (model_status_ != HgModelStatus::kOptimal || !solution_.value_valid || model_.hessian_.dim_ != 0 ||
        lp.isMip() || lp.num_col_ <= 0 || static_cast<int>(solution_.col_value.size()) != lp.num_col_)
        return;
    lp.a_matrix_.ensureColwise();
    const double tol = std::max(options_.primal_feasibility_tolerance, 0.0);
    if (valuesMeetLp(lp, solution_.col_value, tol, kOptimalPointRoundingUlps)) return;
    // The simplex method's basic values met every row, while the column
    // values, multiplied out, missed two nearly parallel equations (entries
    // 1 and 1.000000002 on a column at -1.4e12) by 3e4 beside terms of
    // 2.4e16, and their objective by 1.6e-4 of the optimum: such a point
    // proves no optimum.
    hgUserLog(options_.log_options, HgLogType::kWarning,
              "LP optimal at a point whose column values miss its rows or bounds beyond the tolerance and the "
              "rounding of their terms: model status is unknown\n");
    model_status_ = HgModelStatus::kUnknown;
    info_.primal_solution_status = kSolutionStatusInfeasible;
    run_return_status = hgStatusFromHgModelStatus(model_status_);
}

void Tarvos::withdrawUnboundedVerdictOffLp(HgStatus& run_return_status) {
    HgLp& lp = model_.lp_;
    if (model_status_ != HgModelStatus::kUnbounded || !solution_.value_valid || model_.hessian_.dim_ != 0 ||
        lp.isMip() || lp.num_col_ <= 0)
        return;
    lp.a_matrix_.ensureColwise();
    const double tol = options_.primal_feasibility_tolerance;
    if (unboundedPointMeetsLp(lp, solution_, tol)) return;
    // A warm re-solve after a row side moved to 3e12 ended unbounded at a
    // point 4.7e4 short of that side, and a cold one at x1 = 0.99902 against
    // x1 >= 1 beside x0 = -2.5e21: neither point is one of the LP, so the
    // verdict is not proved by what the solver hands out.
    auto withdraw = [&]() {
        model_status_ = HgModelStatus::kUnknown;
        info_.primal_solution_status = kSolutionStatusInfeasible;
        ekk_instance_.primal_ray_record_.clear();
    };
    hgUserLog(options_.log_options, HgLogType::kInfo,
              "LP unbounded at a point that misses its rows or bounds beyond the tolerance and the rounding of "
              "its terms: model status is unknown\n");
    withdraw();
    settleUndecidedLp();
    // the settling's own point must pass as well, or nothing is proved
    if (model_status_ == HgModelStatus::kUnbounded && solution_.value_valid &&
        !unboundedPointMeetsLp(lp, solution_, tol))
        withdraw();
    run_return_status = hgStatusFromHgModelStatus(model_status_);
}
