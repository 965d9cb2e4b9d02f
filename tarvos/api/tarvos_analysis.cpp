// Questions about an LP that re-solve it under a temporary change: rays,
// ranging, the irreducible infeasible subsystem, the feasibility relaxation
// (elasticity filter) and the run over several linear objectives. Every path
// puts the model and options back, also after a failed solve.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_checks.h"
#include "tarvos/simplex/lp_solve.h"

namespace {
// Stands for "no bound" throughout: the tests below compare a bound with plus or minus infinity to
// decide whether that side exists, so a large finite number counts as a real bound.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Reads the ray record the last simplex solve left behind: an index and a sign, with the values
// filled in on demand. With no record or no factor, the LP is solved again as a pure feasibility
// problem and the record is read once more. The caller's array must hold one entry per row.
HgStatus Tarvos::getDualRay(bool& has_dual_ray, double* dual_ray_value) {
    const HgLogOptions& log = options_.log_options;
    const int num_row = model_.lp_.num_row_;
    if (num_row == 0) return HgStatus::kOk;
    has_dual_ray = ekk_instance_.dual_ray_record_.index != -1;
    bool has_invert = ekk_instance_.status_.has_invert;
    // Without an array the call is a plain query: it reports whether a ray is on record and starts
    // no solve.
    if (!dual_ray_value) return HgStatus::kOk;
    HgStatus status = HgStatus::kOk;
    const bool resolve = !has_dual_ray || !has_invert;
    std::vector<double> saved_cost;
    HgHessian saved_hessian;
    std::string saved_presolve;
    bool saved_solve_relaxation = false;
    if (resolve) {
        // An optimum has a feasible point, so no combination of rows can prove infeasibility and a
        // re-solve would find nothing. This return comes before the saves, so there is nothing to
        // restore.
        if (model_status_ == HgModelStatus::kOptimal) {
            hgUserLog(log, HgLogType::kInfo, "Model status is optimal, so no dual ray is available\n");
            return HgStatus::kOk;
        }
        hgUserLog(log, HgLogType::kInfo, "Solving LP to try to compute dual ray\n");
        saved_cost = model_.lp_.col_cost_;
        saved_hessian = model_.hessian_;
        saved_presolve = options_.presolve;
        saved_solve_relaxation = options_.solve_relaxation;
        // Copied before the cost change and written back right after it, so that the record of
        // unboundedness keeps its value across that call.
        const SimplexRayRecord primal_ray = ekk_instance_.primal_ray_record_;
        if (model_.lp_.num_col_ > 0) {
            // With zero costs the LP cannot be unbounded: it is either feasible, hence optimal, or
            // infeasible. A dual ray then comes from infeasibility alone, which does not depend on
            // the costs set aside here.
            std::vector<double> zero(model_.lp_.num_col_, 0.0);
            changeColsCost(0, model_.lp_.num_col_ - 1, zero.data());
        }
        ekk_instance_.primal_ray_record_ = primal_ray;
        // A Hessian would bring an objective back in, so it is replaced by an empty one for the
        // same reason as the costs. Dimension 0 means that the model has none.
        if (saved_hessian.dim_ != 0) {
            HgHessian empty;
            empty.clear();
            passHessian(std::move(empty));
        }
        // Presolve is off so that the ray and the factor refer to the model's own rows and not to
        // those of a reduced LP. Integrality is relaxed because a dual ray is a property of the
        // LP.
        setOptionValue("presolve", std::string("false"));
        setOptionValue("solve_relaxation", true);
        status = runAsRunDoes();
        has_dual_ray = ekk_instance_.dual_ray_record_.index != -1;
        has_invert = ekk_instance_.status_.has_invert;
    }
    if (has_dual_ray) {
        if (!ekk_instance_.dual_ray_record_.value.empty()) {
            hgUserLog(log, HgLogType::kInfo, "Copying known dual ray\n");
            std::copy_n(ekk_instance_.dual_ray_record_.value.begin(), num_row, dual_ray_value);
        } else if (has_invert) {
            hgUserLog(log, HgLogType::kInfo, "Solving linear system to compute dual ray\n");
            // Solves B'y = sign * e_r, with r the recorded index, so y is the row r of the basis
            // inverse times the sign. With index 2 and sign -1, for example, the right-hand side
            // is (0, 0, -1, 0, ...) and y is minus row 2 of the inverse.
            std::vector<double> rhs(num_row, 0.0);
            rhs[ekk_instance_.dual_ray_record_.index] = ekk_instance_.dual_ray_record_.sign;
            status = getBasisTransposeSolve(rhs.data(), dual_ray_value);
            // The values are kept in the record, so a later call that finds both the record and a
            // factor copies them without solving the system again. A failed solve leaves the
            // record without values.
            if (status == HgStatus::kOk)
                ekk_instance_.dual_ray_record_.value.assign(dual_ray_value, dual_ray_value + num_row);
        } else {
            hgUserLog(log, HgLogType::kError, "No LP invertible representation to compute dual ray\n");
            status = HgStatus::kError;
        }
    } else {
        hgUserLog(log, HgLogType::kInfo, "No dual ray found\n");
        // Finding no ray is a valid answer, so a warning from the re-solve becomes kOk; an error
        // is passed on.
        if (status != HgStatus::kError) status = HgStatus::kOk;
    }
    if (resolve) {
        // Cost and Hessian are assigned directly, not through changeColsCost and passHessian, so
        // that putting them back leaves the simplex state and the ray just found untouched.
        model_.lp_.col_cost_ = saved_cost;
        model_.hessian_ = saved_hessian;
        setOptionValue("presolve", saved_presolve);
        setOptionValue("solve_relaxation", saved_solve_relaxation);
        // The duals and the objective value came from the zero-cost LP and mean nothing for the
        // restored costs, so they are marked as unknown with -1 and infinity. The primal entries
        // of the info record stay, as the rows and bounds did not change.
        info_.dual_solution_status = kSolutionStatusNone;
        info_.objective_function_value = 0;
        info_.num_dual_infeasibilities = -1;
        info_.max_dual_infeasibility = kInf;
        info_.sum_dual_infeasibilities = kInf;
        info_.max_complementarity_violation = kInf;
        info_.sum_complementarity_violations = kInf;
        // When a ray was found the status of the re-solve stands, since infeasibility holds for
        // whatever costs. Without one the status was reached with zero costs and would be wrong
        // for the model, so it is reset.
        if (!has_dual_ray) model_status_ = HgModelStatus::kNotset;
    }
    return status;
}

// The counterpart of getDualRay for an unbounded LP: a direction in the space of the columns along
// which the objective improves without limit. The re-solve keeps the model's costs, since
// unboundedness depends on them, so options are the one thing to put back. The caller's array must
// hold one entry per column.
HgStatus Tarvos::getPrimalRay(bool& has_primal_ray, double* primal_ray_value) {
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    if (lp.num_row_ == 0) return HgStatus::kOk;
    if (model_.hessian_.dim_ != 0) {
        hgUserLog(log, HgLogType::kInfo, "Cannot find primal ray for unbounded QP\n");
        return HgStatus::kError;
    }
    has_primal_ray = ekk_instance_.primal_ray_record_.index != -1;
    bool has_invert = ekk_instance_.status_.has_invert;
    if (!primal_ray_value) return HgStatus::kOk;
    HgStatus status = HgStatus::kOk;
    // A ray kept with its values (the proof of a scaled solve that a later
    // solve of the unscaled LP could not decide; the basis it came from is
    // gone) needs no basis: a re-solve would only lose it.
    const bool resolve = !has_primal_ray || (!has_invert && ekk_instance_.primal_ray_record_.value.empty());
    std::string saved_presolve;
    bool saved_solve_relaxation = false, saved_allow = false;
    if (resolve) {
        // A finite optimum excludes a direction of unbounded improvement, so the question is
        // answered without a solve.
        if (model_status_ == HgModelStatus::kOptimal) {
            hgUserLog(log, HgLogType::kInfo, "Model status is optimal, so no primal ray is available\n");
            return HgStatus::kOk;
        }
        hgUserLog(log, HgLogType::kInfo, "Solving LP to try to compute primal ray\n");
        saved_presolve = options_.presolve;
        saved_solve_relaxation = options_.solve_relaxation;
        saved_allow = options_.allow_unbounded_or_infeasible;
        setOptionValue("presolve", std::string("false"));
        setOptionValue("solve_relaxation", true);
        // The combined verdict "unbounded or infeasible" carries no ray. Switching it off makes
        // the run decide between the two, and only the unbounded outcome helps here.
        setOptionValue("allow_unbounded_or_infeasible", false);
        status = run();
        has_primal_ray = ekk_instance_.primal_ray_record_.index != -1;
        has_invert = ekk_instance_.status_.has_invert;
    }
    if (has_primal_ray) {
        if (!ekk_instance_.primal_ray_record_.value.empty()) {
            hgUserLog(log, HgLogType::kInfo, "Copying known primal ray\n");
            std::copy_n(ekk_instance_.primal_ray_record_.value.begin(), lp.num_col_, primal_ray_value);
        } else if (has_invert) {
            // The entering variable moves against the ray's sign and the basic
            // variables follow its column through the basis: x_B changes by
            // sign * B^{-1} a_q.
            hgUserLog(log, HgLogType::kInfo, "Solving linear system to compute primal ray\n");
            // The loop below reads the entering column through start_ by column index, which needs
            // column-wise storage.
            ensureColwise();
            const int col = ekk_instance_.primal_ray_record_.index;
            const double sign = ekk_instance_.primal_ray_record_.sign;
            const int num_row = lp.num_row_;
            std::vector<double> rhs(num_row, 0.0), column(num_row, 0.0);
            // Indices from num_col_ on stand for rows, whose column in the basis system is a unit
            // vector. With 5 columns, index 7 is row 2 and the right-hand side is sign * e_2;
            // index 3 is a structural column and its matrix entries are scattered instead.
            if (col < lp.num_col_) {
                for (int el = lp.a_matrix_.start_[col]; el < lp.a_matrix_.start_[col + 1]; el++)
                    rhs[lp.a_matrix_.index_[el]] = sign * lp.a_matrix_.value_[el];
            } else {
                rhs[col - lp.num_col_] = sign;
            }
            status = getBasisSolve(rhs.data(), column.data());
            if (status == HgStatus::kOk) {
                std::vector<int> basic(num_row);
                getBasicVariables(basic.data());
                std::fill_n(primal_ray_value, lp.num_col_, 0.0);
                // A negative entry in the list of basic variables stands for a row, which has no
                // place in a ray over the columns, so its component is dropped. Nonbasic columns
                // other than the entering one keep the zero set before.
                for (int i = 0; i < num_row; i++)
                    if (basic[i] >= 0) primal_ray_value[basic[i]] = column[i];
                // The entering column is nonbasic, so the loop above did not set it. Its step of
                // -sign offsets the change sign * B^{-1} a_q of the basic variables, and the row
                // equations stay satisfied. An entering row variable has no entry to set.
                if (col < lp.num_col_) primal_ray_value[col] = -sign;
                ekk_instance_.primal_ray_record_.value.assign(primal_ray_value, primal_ray_value + lp.num_col_);
            }
        } else {
            status = reportNoInvertibleRepresentation("getPrimalRay");
        }
    } else {
        hgUserLog(log, HgLogType::kInfo, "No primal ray found\n");
    }
    // Put back after a failed run as well; the status returned is still that of the run or of the
    // linear solve.
    if (resolve) {
        setOptionValue("presolve", saved_presolve);
        setOptionValue("solve_relaxation", saved_solve_relaxation);
        setOptionValue("allow_unbounded_or_infeasible", saved_allow);
    }
    return status;
}

// Forms A'y from the dual ray y, one value per column. It inherits the re-solve of getDualRay, so
// a call with an array may run the simplex solver, while a call without one asks just whether a
// ray is on record.
HgStatus Tarvos::getDualUnboundednessDirection(bool& has_direction, double* direction) {
    if (!direction) {
        has_direction = false;
        return getDualRay(has_direction, nullptr);
    }
    const HgLp& lp = model_.lp_;
    std::vector<double> ray(lp.num_row_, 0.0);
    has_direction = false;
    const HgStatus status = getDualRay(has_direction, ray.data());
    // Stricter than getDualRay: a warning or a missing ray also gives kError, and the direction
    // array is then left as it was.
    if (status != HgStatus::kOk || !has_direction) return HgStatus::kError;
    std::vector<double> product(lp.num_col_, 0.0);
    model_.lp_.a_matrix_.productTranspose(product, ray);
    std::copy_n(product.begin(), lp.num_col_, direction);
    return HgStatus::kOk;
}

// The solver's members are handed to computeRanging through a solve context. The model status is
// not one of the constructor's arguments, so it is set separately before the call. The member
// ranging_ changes on kOk alone; after a warning or an error it still holds the earlier result.
HgStatus Tarvos::getRanging(HgRanging& ranging) {
    LpSolveContext context(model_.lp_, basis_, solution_, info_, ekk_instance_, callback_, options_, timer_);
    context.model_status_ = model_status_;
    const HgStatus status = computeRanging(ranging, context);
    if (status == HgStatus::kOk) ranging_ = ranging;
    return status;
}

// ---------------------------------------------------------------- IIS

bool findTrivialIis(HgIis& iis, const HgLp& lp, const HgOptions& options) {
    invalidateIis(iis);
    const double tol = options.primal_feasibility_tolerance;
    const bool col_priority = options.iis_strategy == kIisStrategyFromLpColPriority;
    // Stops at the first crossing pair, as one pair is already an irreducible conflict: both its
    // bounds are needed, hence the status boxed, and no other row or column is.
    auto scan = [&](bool columns) {
        const int n = columns ? lp.num_col_ : lp.num_row_;
        const std::vector<double>& lower = columns ? lp.col_lower_ : lp.row_lower_;
        const std::vector<double>& upper = columns ? lp.col_upper_ : lp.row_upper_;
        for (int k = 0; k < n; ++k) {
            // A value may miss either bound by the tolerance, so a crossing of up to twice the
            // tolerance can still be met from the middle. With tolerance 1e-7, bounds [1, 1 -
            // 1e-7] cross by 1e-7 and are not reported, while [1, 0.9] are.
            if (lower[k] - upper[k] > 2 * tol) {
                (columns ? iis.col_index : iis.row_index).push_back(k);
                (columns ? iis.col_bound : iis.row_bound).push_back(kIisBoundStatusBoxed);
                return true;
            }
        }
        return false;
    };
    // The strategy decides which kind is searched first. The second scan runs when the first finds
    // nothing, so at most one index is recorded.
    const bool found = col_priority ? (scan(true) || scan(false)) : (scan(false) || scan(true));
    if (found) {
        iis.valid = true;
        iis.strategy = options.iis_strategy;
        return true;
    }
    // Counts stored entries per row for either storage order: column-wise storage has row numbers
    // in index_, row-wise storage gives the count as a difference of starts. A stored entry with
    // value zero still counts, so such a row is not treated as empty.
    std::vector<int> row_count(lp.num_row_, 0);
    const HgSparseMatrix& a = lp.a_matrix_;
    if (a.isColwise()) {
        for (int el = 0; el < a.numNonzeros(); ++el) ++row_count[a.index_[el]];
    } else {
        for (int i = 0; i < lp.num_row_; ++i) row_count[i] = a.start_[i + 1] - a.start_[i];
    }
    for (int i = 0; i < lp.num_row_; ++i) {
        if (row_count[i] != 0) continue;
        // An empty row has activity 0 whatever the columns do, so it conflicts by itself when 0 is
        // outside its bounds by more than the tolerance. Bounds [2, 5] give status lower, [-5, -2]
        // give upper, and [-1, 1] leave the row unreported.
        int bound = kIisBoundStatusNull;
        if (lp.row_lower_[i] > tol) bound = kIisBoundStatusLower;
        else if (lp.row_upper_[i] < -tol) bound = kIisBoundStatusUpper;
        if (bound == kIisBoundStatusNull) continue;
        iis.row_index.push_back(i);
        iis.row_bound.push_back(bound);
        iis.valid = true;
        iis.strategy = options.iis_strategy;
        return true;
    }
    return false;
}

HgStatus Tarvos::getIis(HgIis& iis) {
    const HgLogOptions& log = options_.log_options;
    // Both statuses imply a feasible point, so the answer is an empty subsystem that is marked
    // valid: "valid and empty" means that there is no conflict, not that the computation failed.
    if (model_status_ == HgModelStatus::kOptimal || model_status_ == HgModelStatus::kUnbounded) {
        hgUserLog(log, HgLogType::kInfo, "Calling Tarvos::getIis for a model that is known to be feasible\n");
        invalidateIis(iis);
        iis.valid = true;
        return HgStatus::kOk;
    }
    HgStatus status = HgStatus::kOk;
    if (model_status_ != HgModelStatus::kNotset && model_status_ != HgModelStatus::kInfeasible) {
        hgUserLog(log, HgLogType::kWarning, "Calling Tarvos::getIis for a model with status %s\n",
                  hgModelStatusToString(model_status_).c_str());
        status = HgStatus::kWarning;
    }
    status = hgMergeCallStatus(log, getIisInterface(), status, "getIisInterface");
    iis = iis_;
    return status;
}

// Works from cheap to costly: a kept result, a conflict visible without a solve, the elasticity
// filter that narrows the model to a set of rows, and the deletion filter on that set. The valid
// flag of iis_ is the cache test, so a change of the model has to reset it.
HgStatus Tarvos::getIisInterface() {
    if (iis_.valid) return HgStatus::kOk;
    invalidateIis(iis_);
    HgLp& lp = model_.lp_;
    if (findTrivialIis(iis_, lp, options_)) return HgStatus::kOk;
    // With no rows and no crossing column bounds the model is feasible, so an empty valid result
    // is returned without a solve.
    if (lp.num_row_ == 0) {
        iis_.valid = true;
        return HgStatus::kOk;
    }
    invalidateSolverData();
    std::vector<int> subset;
    // Penalties of -1 keep the column bounds hard and the penalty of 1 makes each finite row bound
    // elastic, so the conflict is expressed as a set of rows. The columns join later, in
    // computeIisOnRowSubset.
    HgStatus status = runElasticityFilter(-1, -1, 1, nullptr, nullptr, nullptr, true, subset);
    if (status != HgStatus::kOk) return status;
    // No row had to be enforced: the first elastic solve met the rows without violation, so the
    // model is feasible and the subsystem empty.
    if (subset.empty()) {
        iis_.valid = true;
        return HgStatus::kOk;
    }
    status = computeIisOnRowSubset(subset);
    // The filter puts the model status back to not set on its way out. A non-empty subsystem
    // proves infeasibility, so the status can be set here without another solve of the model.
    if (status == HgStatus::kOk && (!iis_.col_index.empty() || !iis_.row_index.empty()))
        model_status_ = HgModelStatus::kInfeasible;
    int min_it = 0, max_it = 0;
    double sum_it = 0, min_t = 0, max_t = 0, sum_t = 0;
    const int num_lp = static_cast<int>(iis_.info.size());
    // The minima are seeded by the first record, since a start at 0 would hide them. There may be
    // no records at all, which is why the averages below test num_lp before dividing.
    for (int k = 0; k < num_lp; ++k) {
        const HgIisInfo& r = iis_.info[k];
        min_it = k == 0 ? r.simplex_iterations : std::min(min_it, r.simplex_iterations);
        max_it = std::max(max_it, r.simplex_iterations);
        min_t = k == 0 ? r.simplex_time : std::min(min_t, r.simplex_time);
        max_t = std::max(max_t, r.simplex_time);
        sum_it += r.simplex_iterations;
        sum_t += r.simplex_time;
    }
    hgUserLog(options_.log_options, HgLogType::kInfo,
              " %d cols, %d rows, %d LPs solved (min / average / max) iteration count (%6d / %6.2g / % 6d) and time "
              "(%6.2f / %6.2f / % 6.2f) \n",
              static_cast<int>(iis_.col_index.size()), static_cast<int>(iis_.row_index.size()), num_lp, min_it,
              num_lp ? sum_it / num_lp : 0.0, max_it, min_t, num_lp ? sum_t / num_lp : 0.0, max_t);
    return status;
}

// Builds an LP from the chosen rows and the columns with an entry in them, has computeIis filter
// it, and translates the positions in iis_ back to the model's indices. The rows must be distinct,
// since a repeated one would overwrite its position in the map.
HgStatus Tarvos::computeIisOnRowSubset(const std::vector<int>& rows) {
    const HgLp& lp = model_.lp_;
    model_.lp_.a_matrix_.ensureColwise();
    // Maps a row of the model to its position in the sub-LP, -1 for a row left out. For rows {4,
    // 7}, row_position[7] is 1, and on the way back position 1 in the result becomes rows[1] = 7.
    std::vector<int> row_position(lp.num_row_, -1);
    for (std::size_t k = 0; k < rows.size(); ++k) row_position[rows[k]] = static_cast<int>(k);
    HgLp sub;
    std::vector<int> sub_col;
    const HgSparseMatrix& a = lp.a_matrix_;
    sub.a_matrix_.start_.assign(1, 0);
    for (int j = 0; j < lp.num_col_; ++j) {
        // A column without an entry in the chosen rows cannot take part in their conflict, so it
        // is left out. Costs are zero because the sub-LP is solved for feasibility alone.
        bool used = false;
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) used = used || row_position[a.index_[el]] >= 0;
        if (!used) continue;
        sub_col.push_back(j);
        sub.col_cost_.push_back(0);
        sub.col_lower_.push_back(lp.col_lower_[j]);
        sub.col_upper_.push_back(lp.col_upper_[j]);
        if (!lp.col_names_.empty()) sub.col_names_.push_back(lp.col_names_[j]);
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) {
            if (row_position[a.index_[el]] < 0) continue;
            sub.a_matrix_.index_.push_back(row_position[a.index_[el]]);
            sub.a_matrix_.value_.push_back(a.value_[el]);
        }
        sub.a_matrix_.start_.push_back(static_cast<int>(sub.a_matrix_.index_.size()));
    }
    for (int i : rows) {
        sub.row_lower_.push_back(lp.row_lower_[i]);
        sub.row_upper_.push_back(lp.row_upper_[i]);
        if (!lp.row_names_.empty()) sub.row_names_.push_back(lp.row_names_[i]);
    }
    sub.num_col_ = static_cast<int>(sub_col.size());
    sub.num_row_ = static_cast<int>(rows.size());
    sub.a_matrix_.num_col_ = sub.num_col_;
    sub.a_matrix_.num_row_ = sub.num_row_;
    // On success the indices in iis_ still count within the sub-LP, so they must be translated
    // before iis_ is used. Any other outcome, a warning included, is reported as kError.
    if (computeIis(sub) != HgStatus::kOk) return HgStatus::kError;
    for (int& j : iis_.col_index) j = sub_col[j];
    for (int& i : iis_.row_index) i = rows[i];
    return HgStatus::kOk;
}

// A deletion filter: each finite bound is relaxed in turn and the LP solved. If the LP becomes
// feasible the bound is needed and comes back; if it stays infeasible the bound goes for good.
// What is left is a conflict from which no bound can be removed. The result goes to iis_ with
// indices of the sub-LP.
HgStatus Tarvos::computeIis(const HgLp& sub) {
    HgIis& iis = iis_;
    invalidateIis(iis);
    // The filter starts with the whole sub-LP as candidate. The status null marks a row or column
    // that has not been tested yet.
    for (int j = 0; j < sub.num_col_; ++j) {
        iis.col_index.push_back(j);
        iis.col_bound.push_back(kIisBoundStatusNull);
    }
    for (int i = 0; i < sub.num_row_; ++i) {
        iis.row_index.push_back(i);
        iis.row_bound.push_back(kIisBoundStatusNull);
    }
    // A separate solver object does the solves, so this object's model, basis and results are not
    // disturbed. It keeps its own basis between solves, which differ by one bound change, and it
    // logs nothing.
    auto solver = std::make_unique<Tarvos>();
    solver->setOptionValue("output_flag", false);
    solver->setOptionValue("presolve", std::string("false"));
    solver->passModel(sub);
    auto solve = [&]() {
        const double time0 = solver->timer_.read(0);
        int it0 = solver->info_.simplex_iteration_count;
        HgStatus s = solver->runAsRunDoes();
        if (s == HgStatus::kWarning && solver->model_status_ == HgModelStatus::kUnknown) {
            // The warm start left the LP undecided: a solve afresh may decide
            // it (its record counts the iterations of that solve).
            solver->clearSolver();
            it0 = solver->info_.simplex_iteration_count;
            s = solver->runAsRunDoes();
        }
        if (s == HgStatus::kWarning && solver->model_status_ == HgModelStatus::kUnknown) {
            // Still undecided (a point whose rows, recomputed from its column
            // values, miss their bounds on a badly scaled sub-LP): presolve,
            // which removes the singleton rows and fixes such columns exactly,
            // has one more try before the filter gives up.
            solver->clearSolver();
            solver->setOptionValue("presolve", std::string("true"));
            it0 = solver->info_.simplex_iteration_count;
            s = solver->runAsRunDoes();
            solver->setOptionValue("presolve", std::string("false"));
        }
        // A record is made for a successful solve only, so the number of records is the number of
        // LPs solved that the summary reports. The repeats inside solve add no records of their
        // own: the time covers them, the iterations restart with the last attempt.
        if (s == HgStatus::kOk)
            iis.info.push_back({solver->timer_.read(0) - time0, solver->info_.simplex_iteration_count - it0});
        return s;
    };
    HgStatus status = solve();
    if (status != HgStatus::kOk) {
        invalidateIis(iis);
        return status;
    }
    const bool row_priority = options_.iis_strategy == kIisStrategyFromLpRowPriority;
    for (int pass = 0; pass < 2; ++pass) {
        // With row priority pass 0 tests rows and pass 1 columns; with column priority it is the
        // other way round. The kind tested first is tried while the bounds of the other kind are
        // still in place, so it tends to lose more of its members.
        const bool rows = (pass == 0) == row_priority;
        const int n = rows ? sub.num_row_ : sub.num_col_;
        std::vector<int>& bound = rows ? iis.row_bound : iis.col_bound;
        for (int k = 0; k < n; ++k) {
            // A column dropped after the row pass already has free bounds in the solver, and
            // testing it again would overwrite its status.
            if (bound[k] == kIisBoundStatusDropped || bound[k] == kIisBoundStatusFree) continue;
            double l = rows ? sub.row_lower_[k] : sub.col_lower_[k];
            double u = rows ? sub.row_upper_[k] : sub.col_upper_[k];
            auto set_bounds = [&](double lo, double up) {
                if (rows) solver->changeRowBounds(k, lo, up);
                else solver->changeColBounds(k, lo, up);
            };
            if (l > -kInf) {
                set_bounds(-kInf, u);
                status = solve();
                if (status != HgStatus::kOk) {
                    invalidateIis(iis);
                    return status;
                }
                if (solver->model_status_ == HgModelStatus::kOptimal) {
                    set_bounds(l, u);
                    // Needs no solve. The LP was feasible without the lower bound, so every
                    // conflict left contains it, and an irreducible conflict does not use both
                    // sides of one row or column unless they cross. For 2 <= x + y <= 5 with the
                    // lower side needed, the upper side goes at once and the status is lower.
                    if (u < kInf) {
                        set_bounds(l, kInf);
                        u = kInf;
                    }
                } else {
                    l = -kInf;
                }
            }
            // Reached with a finite upper bound only when the lower side is absent or has just
            // been dropped, so this test frees the row or column completely.
            if (u < kInf) {
                set_bounds(l, kInf);
                status = solve();
                if (status != HgStatus::kOk) {
                    invalidateIis(iis);
                    return status;
                }
                // Feasible without the upper bound means that it is needed and is put back.
                // Otherwise the solver keeps the relaxed bound, and later tests build on the
                // smaller system.
                if (solver->model_status_ == HgModelStatus::kOptimal) set_bounds(l, u);
                else u = kInf;
            }
            // A row with no bound left says nothing and is dropped, but a column with none is kept
            // as free: its entries still link the rows of the conflict. The local l and u match
            // the bounds now set in the solver.
            int s;
            if (l > -kInf && u < kInf) s = kIisBoundStatusBoxed;
            else if (l > -kInf) s = kIisBoundStatusLower;
            else if (u < kInf) s = kIisBoundStatusUpper;
            else s = rows ? kIisBoundStatusDropped : kIisBoundStatusFree;
            bound[k] = s;
            // The number logged is the position in the sub-LP; the model's own index is restored
            // after this method returns.
            hgUserLog(options_.log_options, HgLogType::kInfo, "%s %d has status %s\n", rows ? "Row" : "Col", k,
                      iisBoundStatusToString(s).c_str());
        }
        // When rows went first, a column may be left with entries in dropped rows alone. It no
        // longer affects the conflict, so it is dropped and freed here, which saves the solves its
        // bounds would cost in the second pass.
        if (pass == 0 && rows) {
            const HgSparseMatrix& a = sub.a_matrix_;
            for (int j = 0; j < sub.num_col_; ++j) {
                bool live = false;
                for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
                    live = live || iis.row_bound[a.index_[el]] != kIisBoundStatusDropped;
                if (live) continue;
                hgUserLog(options_.log_options, HgLogType::kInfo, "Col %d has status Dropped: Empty\n", j);
                iis.col_bound[j] = kIisBoundStatusDropped;
                solver->changeColBounds(j, -kInf, kInf);
            }
        }
    }
    // Removes the dropped entries from both arrays in place and in order, so that entry k of one
    // still belongs to entry k of the other. Indices {0, 1, 2} with statuses {dropped, lower,
    // free} become {1, 2} with {lower, free}.
    auto compact = [](std::vector<int>& index, std::vector<int>& bound) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < index.size(); ++k) {
            if (bound[k] == kIisBoundStatusDropped) continue;
            index[kept] = index[k];
            bound[kept] = bound[k];
            ++kept;
        }
        index.resize(kept);
        bound.resize(kept);
    };
    compact(iis.col_index, iis.col_bound);
    compact(iis.row_index, iis.row_bound);
    iis.valid = true;
    iis.strategy = options_.iis_strategy;
    return HgStatus::kOk;
}

// ---------------------------------------------------------------- elasticity filter

HgStatus Tarvos::feasibilityRelaxation(double global_lower_penalty, double global_upper_penalty,
                                       double global_rhs_penalty, const double* local_lower_penalty,
                                       const double* local_upper_penalty, const double* local_rhs_penalty) {
    // The row subset matters to the IIS computation alone; here it is a placeholder. With the flag
    // false the filter stops after one elastic solve and leaves the point of least violation in
    // the solution. A negative penalty keeps a bound hard, and a local array takes the place of
    // its global value.
    std::vector<int> subset;
    return runElasticityFilter(global_lower_penalty, global_upper_penalty, global_rhs_penalty, local_lower_penalty,
                               local_upper_penalty, local_rhs_penalty, false, subset);
}

HgStatus Tarvos::runElasticityFilter(double global_lower_penalty, double global_upper_penalty,
                                     double global_rhs_penalty, const double* local_lower_penalty,
                                     const double* local_upper_penalty, const double* local_rhs_penalty,
                                     bool get_infeasible_row, std::vector<int>& infeasible_row_subset) {
    // Turns the model itself into an elastic LP by appending columns and rows, solves it, and
    // undoes the changes through restore. The reference follows the member, so lp.num_col_ and
    // lp.num_row_ grow below; the original counts are what separates the model from the elastic
    // part.
    HgLp& lp = model_.lp_;
    // The elastic LP is solved with its own objective, the penalised violation:
    // the linear objectives stored for the model's runs (sized to its columns)
    // stay out of its solves, which are single-objective runs, and are back
    // with the model on every way out.
    struct LinearObjectivesAside {
        std::vector<HgLinearObjective>& slot;
        std::vector<HgLinearObjective> kept;
        explicit LinearObjectivesAside(std::vector<HgLinearObjective>& s) : slot(s), kept(std::move(s)) {
            slot.clear();
        }
        ~LinearObjectivesAside() { slot = std::move(kept); }
        // A copy would write the kept objectives back a second time from its own destructor, so
        // copying is ruled out.
        LinearObjectivesAside(const LinearObjectivesAside&) = delete;
        LinearObjectivesAside& operator=(const LinearObjectivesAside&) = delete;
    } objectives_aside(multi_linear_objective_);
    const int original_num_col = lp.num_col_, original_num_row = lp.num_row_;
    const std::vector<double> saved_cost = lp.col_cost_, saved_lower = lp.col_lower_, saved_upper = lp.col_upper_;
    const std::vector<HgVarType> saved_integrality = lp.integrality_;
    // Naming the elastic columns (rows) gives a model without column (row)
    // names a list of empty names, which the deletions below shorten but do
    // not drop: the names are put back as they were.
    const std::vector<std::string> saved_col_names = lp.col_names_, saved_row_names = lp.row_names_;
    if (original_num_col > 0) {
        std::vector<double> zero(original_num_col, 0.0);
        changeColsCost(0, original_num_col - 1, zero.data());
    }
    // The elastic LP minimises the penalised violation whatever the model's
    // sense: maximising it would be unbounded.
    const ObjSense saved_sense = lp.sense_;
    lp.sense_ = ObjSense::kMinimize;
    // Nor may a quadratic objective take part: it would trade violation for
    // its own value, and the point found would not be one of least violation.
    HgHessian saved_hessian;
    if (model_.hessian_.dim_ != 0) {
        saved_hessian = model_.hessian_;
        HgHessian empty;
        empty.clear();
        passHessian(std::move(empty));
    }
    // The search for a conflict works on the LP relaxation. A feasibility relaxation keeps the
    // integrality, so that its point is one of the model's own variable types.
    if (get_infeasible_row && !lp.integrality_.empty()) {
        std::vector<HgVarType> continuous(original_num_col, HgVarType::kContinuous);
        changeColsIntegrality(0, original_num_col - 1, continuous.data());
    }
    const bool has_col_penalty =
        local_lower_penalty || local_upper_penalty || global_lower_penalty >= 0 || global_upper_penalty >= 0;
    const bool has_row_penalty = local_rhs_penalty || global_rhs_penalty >= 0;
    const bool has_col_names = !lp.col_names_.empty(), has_row_names = !lp.row_names_.empty();

    std::vector<int> erow_start, erow_index;
    std::vector<double> erow_value, erow_lower, erow_upper, ecol_cost;
    std::vector<std::string> ecol_names, erow_names;
    const int num_col_ecol_before = original_num_col;
    if (has_col_penalty) {
        // New bounds are collected in copies and applied in one call after the loop, so the loop
        // reads the original bounds. An elastic column x with bounds [1, 4] and penalties 1
        // becomes free and gets the row 1 <= x + e0 - e1 <= 4 with e0, e1 >= 0. The point x = 0
        // then needs e0 = 1, at a cost of 1.
        std::vector<double> new_lower = lp.col_lower_, new_upper = lp.col_upper_;
        for (int j = 0; j < original_num_col; ++j) {
            const double l = lp.col_lower_[j], u = lp.col_upper_[j];
            const double pl = local_lower_penalty ? local_lower_penalty[j] : global_lower_penalty;
            const double pu = local_upper_penalty ? local_upper_penalty[j] : global_upper_penalty;
            // A one-sided bound gets a row only if its penalty is not negative. A column with two
            // finite bounds gets a row whatever the penalties: a side with a negative penalty
            // receives no e-column and stays hard, both in the row and in the column's own bound.
            const bool erow = (l > -kInf || u < kInf) && (pl >= 0 || u < kInf) && (l > -kInf || pu >= 0);
            if (!erow) continue;
            // Position among the new columns, -1 when the lower side is not elastic. The index in
            // the model adds the original column count: with 10 columns, the third e-column is 12.
            const int ecol_lower = l > -kInf && pl >= 0 ? static_cast<int>(ecol_cost.size()) : -1;
            const std::string base =
                has_col_names ? "col_" + std::to_string(j) + "_" + lp.col_names_[j] : std::string();
            erow_start.push_back(static_cast<int>(erow_index.size()));
            erow_index.push_back(j);
            erow_value.push_back(1.0);
            if (ecol_lower >= 0) {
                ecol_cost.push_back(pl);
                ecol_names.push_back(base + "_lower");
                erow_index.push_back(num_col_ecol_before + ecol_lower);
                erow_value.push_back(1.0);
                // The limit now lives in the new row, where the e-column can loosen it. A finite
                // column bound left in place would still hold and make the e-column useless.
                new_lower[j] = -kInf;
            }
            if (u < kInf && pu >= 0) {
                erow_index.push_back(num_col_ecol_before + static_cast<int>(ecol_cost.size()));
                erow_value.push_back(-1.0);
                ecol_cost.push_back(pu);
                ecol_names.push_back(base + "_upper");
                new_upper[j] = kInf;
            }
            erow_lower.push_back(l);
            erow_upper.push_back(u);
            erow_names.push_back(has_col_names ? "row_" + std::to_string(j) + "_" + lp.col_names_[j] + "_erow" : "");
        }
        if (original_num_col > 0) changeColsBounds(0, original_num_col - 1, new_lower.data(), new_upper.data());
        const int num_ecol = static_cast<int>(ecol_cost.size());
        std::vector<double> lo(num_ecol, 0.0), up(num_ecol, kInf);
        // The e-columns go in empty and before the rows, because the rows carry the entries and
        // refer to these columns by their final index.
        addCols(num_ecol, ecol_cost.data(), lo.data(), up.data(), 0, nullptr, nullptr, nullptr);
        addRows(static_cast<int>(erow_lower.size()), erow_lower.data(), erow_upper.data(),
                static_cast<int>(erow_index.size()), erow_start.data(), erow_index.data(), erow_value.data());
        if (has_col_names) {
            for (int k = 0; k < num_ecol; ++k) passColName(num_col_ecol_before + k, ecol_names[k]);
            for (std::size_t k = 0; k < erow_names.size(); ++k)
                passRowName(original_num_row + static_cast<int>(k), erow_names[k]);
        }
    }
    // Splits the appended columns: from original_num_col up to here they loosen column bounds,
    // from here on they loosen rows. The evaluation after the loop relies on this order.
    const int row_ecol_first = lp.num_col_;
    // The model row behind each row e-column, in the order in which the columns are appended.
    std::vector<int> row_ecol_row;
    if (has_row_penalty) {
        std::vector<double> cost;
        std::vector<int> start, index;
        std::vector<double> value;
        std::vector<std::string> names;
        for (int i = 0; i < original_num_row; ++i) {
            // A row needs no helper row: its e-columns enter the row itself, +1 for the lower side
            // and -1 for the upper. So x + y >= 5 becomes x + y + e >= 5 at cost p * e, and x = y
            // = 2 needs e = 1. A negative penalty leaves the row hard.
            const double p = local_rhs_penalty ? local_rhs_penalty[i] : global_rhs_penalty;
            if (p < 0) continue;
            const std::string base = has_row_names ? "row_" + std::to_string(i) + "_" + lp.row_names_[i] : "";
            if (lp.row_lower_[i] > -kInf) {
                start.push_back(static_cast<int>(index.size()));
                index.push_back(i);
                value.push_back(1.0);
                cost.push_back(p);
                names.push_back(base + "_lower");
                row_ecol_row.push_back(i);
            }
            if (lp.row_upper_[i] < kInf) {
                start.push_back(static_cast<int>(index.size()));
                index.push_back(i);
                value.push_back(-1.0);
                cost.push_back(p);
                names.push_back(base + "_upper");
                row_ecol_row.push_back(i);
            }
        }
        const int n = static_cast<int>(cost.size());
        std::vector<double> lo(n, 0.0), up(n, kInf);
        addCols(n, cost.data(), lo.data(), up.data(), static_cast<int>(index.size()), start.data(), index.data(),
                value.data());
        if (has_row_names)
            for (int k = 0; k < n; ++k) passColName(row_ecol_first + k, names[k]);
    }

    auto restore = [&](HgStatus s) {
        // Objective and column values are copied first, since the deletions and invalidations
        // below may discard them.
        const double objective = info_.objective_function_value;
        const std::vector<double> col_value = solution_.col_value;
        if (lp.num_row_ > original_num_row) deleteRows(original_num_row, lp.num_row_ - 1);
        if (lp.num_col_ > original_num_col) deleteCols(original_num_col, lp.num_col_ - 1);
        lp.col_names_ = saved_col_names;
        lp.row_names_ = saved_row_names;
        // The maps lead from names to indices and may know the elastic names; emptied, they are
        // formed again on the next lookup.
        lp.col_name_map_.clear();
        lp.row_name_map_.clear();
        lp.col_cost_ = saved_cost;
        lp.col_lower_ = saved_lower;
        lp.col_upper_ = saved_upper;
        lp.sense_ = saved_sense;
        if (saved_hessian.dim_ != 0) model_.hessian_ = saved_hessian;
        if (!saved_integrality.empty()) lp.integrality_ = saved_integrality;
        clearPresolve();
        invalidateSolverData();
        if (s == HgStatus::kOk) {
            // Keeps the model's own columns and cuts off the e-columns; a shorter vector is padded
            // with zeros. The row values are computed afresh from the matrix, because those of the
            // elastic LP include the share of the e-columns and would hide the violation.
            solution_.col_value.assign(col_value.begin(), col_value.begin() + std::min<std::size_t>(
                                                                                   col_value.size(), original_num_col));
            solution_.col_value.resize(original_num_col, 0.0);
            solution_.row_value.assign(original_num_row, 0.0);
            lp.a_matrix_.ensureColwise();
            lp.a_matrix_.product(solution_.row_value, solution_.col_value);
            solution_.value_valid = true;
            // The value handed back is the penalised violation of the elastic LP, not the model's
            // own objective at this point.
            info_.objective_function_value = objective;
            getKktFailures(options_, model_, solution_, basis_, info_);
            info_.valid = true;
        }
        // The solves were of the elastic LP, so their status says nothing about the model.
        model_status_ = HgModelStatus::kNotset;
        returnFromHg(s);
        return s;
    };

    HgStatus status = runAsRunDoes();
    if (status != HgStatus::kOk) return restore(status);
    if (!get_infeasible_row) {
        // Only an optimum of the elastic LP is a point of least violation; any other end
        // (the bounds and rows kept hard contradict each other, or a limit was reached) leaves
        // a solver point that means nothing for the model.
        if (model_status_ != HgModelStatus::kOptimal) {
            hgUserLog(options_.log_options, HgLogType::kError,
                      "Elastic LP of the feasibility relaxation ends with model status %s: no point is returned\n",
                      hgModelStatusToString(model_status_).c_str());
            return restore(HgStatus::kError);
        }
        return restore(HgStatus::kOk);
    }
    int pass = 0;
    // Each round forces the e-columns in use to zero, which enforces the bounds they were
    // loosening, and solves again. It ends when the enforced bounds cannot hold together, which
    // makes them a superset of a conflict, or when no violation is left. If the first point has
    // none, nothing is fixed and the subset stays empty.
    for (;;) {
        bool fixed = false;
        for (int j = original_num_col; j < lp.num_col_; ++j) {
            if (solution_.col_value[j] > options_.primal_feasibility_tolerance) {
                changeColBounds(j, 0, 0);
                fixed = true;
            }
        }
        if (!fixed) break;
        status = runAsRunDoes();
        if (status != HgStatus::kOk) return restore(status);
        if (model_status_ == HgModelStatus::kInfeasible) break;
        ++pass;
    }
    infeasible_row_subset.clear();
    int num_fixed_col = 0, num_fixed_row = 0;
    // The e-columns are created with an infinite upper bound, so an upper bound of 0 identifies
    // those fixed in the loop.
    for (int j = original_num_col; j < row_ecol_first; ++j) num_fixed_col += lp.col_upper_[j] == 0;
    // A row with two finite bounds has two e-columns, which may both have been fixed: the row
    // enters the subset (and the count) once. Its e-columns are adjacent, so a repeat is always
    // the row last appended.
    for (std::size_t k = 0; k < row_ecol_row.size(); ++k) {
        if (lp.col_upper_[row_ecol_first + static_cast<int>(k)] != 0) continue;
        if (!infeasible_row_subset.empty() && infeasible_row_subset.back() == row_ecol_row[k]) continue;
        ++num_fixed_row;
        infeasible_row_subset.push_back(row_ecol_row[k]);
    }
    hgUserLog(options_.log_options, HgLogType::kInfo,
              "Elasticity filter after %d passes enforces bounds on %d cols and %d rows\n", pass, num_fixed_col,
              num_fixed_row);
    return restore(HgStatus::kOk);
}

// ---------------------------------------------------------------- several objectives

HgStatus Tarvos::solveMultipleObjectives() {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    const int num_objective = static_cast<int>(multi_linear_objective_.size());
    // Checked before the model's objective or the earlier results are touched, so this error
    // leaves them as they were. The later steps index the coefficients by column and rely on it.
    for (int k = 0; k < num_objective; ++k) {
        if (static_cast<int>(multi_linear_objective_[k].coefficients.size()) != lp.num_col_) {
            hgUserLog(log, HgLogType::kError,
                      "Multiple linear objective coefficient vector %d has size incompatible with model\n", k);
            return HgStatus::kError;
        }
    }
    const bool blend = options_.blend_multi_objectives;
    hgUserLog(log, HgLogType::kInfo, "Solving with %d multiple linear objectives, %s\n", num_objective,
              blend ? "blending objectives by weight" : "using lexicographic optimization by priority");
    const bool small = lp.num_col_ < 10;
    hgUserLog(log, HgLogType::kInfo, "Ix      weight      offset     abs_tol     rel_tol    priority%s\n",
              small ? "   coefficients" : "");
    for (int k = 0; k < num_objective; ++k) {
        const HgLinearObjective& o = multi_linear_objective_[k];
        std::string line = hgFormatString("%2d %11.6g %11.6g %11.6g %11.6g %11d  ", k, o.weight, o.offset,
                                          o.abs_tolerance, o.rel_tolerance, o.priority);
        if (small)
            for (int j = 0; j < lp.num_col_; ++j)
                line += hgFormatString("%s c_{%1d} = %g", j == 0 ? "" : ",", j, o.coefficients[j]);
        line += "\n";
        hgUserLog(log, HgLogType::kInfo, "%s", line.c_str());
    }
    // Results of an earlier run belong to another objective, so they are dropped before the costs
    // are overwritten.
    clearPresolve();
    invalidateSolverData();
    returnFromHg(HgStatus::kOk);
    auto objective_line = [&](std::string line) {
        if (small) {
            line += hgFormatString(": %s %g", lp.sense_ == ObjSense::kMinimize ? "min" : "max", lp.offset_);
            for (int j = 0; j < lp.num_col_; ++j) line += hgFormatString(" + (%g) x[%d]", lp.col_cost_[j], j);
        }
        line += "\n";
        hgUserLog(log, HgLogType::kInfo, "%s", line.c_str());
    };
    // Blending sums weight times coefficients and minimises the sum, so a negative weight
    // maximises its objective. Weights 1 and 0.5 with coefficients (2, 0) and (0, 4) give the cost
    // (2, 2). Priorities and tolerances have no effect on this path.
    if (blend) {
        lp.offset_ = 0;
        std::fill(lp.col_cost_.begin(), lp.col_cost_.end(), 0.0);
        for (const HgLinearObjective& o : multi_linear_objective_) {
            lp.offset_ += o.weight * o.offset;
            for (int j = 0; j < lp.num_col_; ++j) lp.col_cost_[j] += o.weight * o.coefficients[j];
        }
        lp.sense_ = ObjSense::kMinimize;
        objective_line("Solving with blended objective");
        return runSingleObjective();
    }
    // A single objective adds no constraint and can be solved with a Hessian. From two on, the
    // quadratic term would be part of the optimum that has to be held, and a linear row cannot
    // express it.
    if (model_.hessian_.dim_ != 0 && num_objective >= 2) {
        hgUserLog(log, HgLogType::kError, "Cannot perform non-trivial lexicographic optimization for QP\n");
        return HgStatus::kError;
    }
    std::vector<std::pair<int, int>> order;
    for (int k = 0; k < num_objective; ++k) order.push_back({multi_linear_objective_[k].priority, k});
    // The highest priority number is solved first. The comparison ignores the objective's index,
    // so equal priorities would leave the order open; after the sort they are neighbours, and the
    // next loop finds them by comparing adjacent pairs.
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a.first > b.first; });
    for (std::size_t k = 1; k < order.size(); ++k)
        if (order[k].first == order[k - 1].first) {
            hgUserLog(log, HgLogType::kError, "Repeated priorities for lexicographic optimization is illegal\n");
            return HgStatus::kError;
        }
    lp.offset_ = 0;
    std::fill(lp.col_cost_.begin(), lp.col_cost_.end(), 0.0);
    // Rows from this index on are the objective constraints added below; the finishing step
    // deletes them by this count.
    const int original_num_row = lp.num_row_;
    HgSolution saved;
    HgStatus status = HgStatus::kOk;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const HgLinearObjective& o = multi_linear_objective_[order[k].second];
        lp.offset_ = o.offset;
        lp.col_cost_ = o.coefficients;
        // Only the sign of the weight counts here, as scaling one objective does not move its
        // optimum. A weight of -2 maximises the unscaled coefficients, and so does a weight of 0.
        lp.sense_ = o.weight > 0 ? ObjSense::kMinimize : ObjSense::kMaximize;
        // The previous optimum also satisfies the constraint added for it, so it is a feasible
        // start for the next MIP. If the check finds otherwise the run goes on with a warning,
        // since the start is a help and not a condition.
        if (lp.isMip() && saved.value_valid) {
            if (setSolution(saved) == HgStatus::kError) {
                hgUserLog(log, HgLogType::kError,
                          "Failure to use one MIP to provide an integer feasible solution of the next\n");
                status = HgStatus::kError;
                break;
            }
            bool valid = false, integral = false, feasible = false;
            assessPrimalSolution("", options_, lp, solution_, valid, integral, feasible);
            if (!(valid && integral && feasible))
                hgUserLog(log, HgLogType::kWarning,
                          "Failure to use one MIP to provide an integer feasible solution of the next: status is "
                          "valid = %s, integral = %s, feasible = %s\n",
                          valid ? "true" : "false", integral ? "true" : "false", feasible ? "true" : "false");
        }
        objective_line(hgFormatString("Solving with objective %d", order[k].second));
        if (runSingleObjective() == HgStatus::kError) {
            status = HgStatus::kError;
            break;
        }
        // Without an optimum there is no value to hold the next objective to, so the sequence
        // stops. The break still leads to the finishing step, which removes the rows added so far.
        if (model_status_ != HgModelStatus::kOptimal) {
            hgUserLog(log, HgLogType::kWarning, "After priority %d solve, model status is %s\n", o.priority,
                      hgModelStatusToString(model_status_).c_str());
            status = HgStatus::kWarning;
            break;
        }
        if (k + 1 == order.size()) break;
        if (lp.isMip()) {
            saved.col_value = solution_.col_value;
            saved.value_valid = true;
        }
        // The next objectives may worsen this one by the tighter of the two tolerances; a negative
        // tolerance is switched off. Minimising with value 100, absolute 5 and relative 0.01 gives
        // min(105, 101) = 101. The row holds the cost terms without the offset, so an offset of 10
        // makes its upper bound 91.
        const double objective = info_.objective_function_value;
        const double a = o.abs_tolerance, r = o.rel_tolerance, offset = lp.offset_;
        double row_lower = -kInf, row_upper = kInf;
        if (lp.sense_ == ObjSense::kMinimize) {
            double bound = a >= 0 ? objective + a : kInf;
            // The sign decides the factor so that the bound lies on the worse side: for a minimum
            // of -100 with 0.01 it is 0.99 * -100 = -99, where 1.01 would demand -101 and cut off
            // the optimum.
            if (r >= 0) bound = std::min(bound, objective >= 0 ? (1 + r) * objective : (1 - r) * objective);
            row_upper = bound - offset;
        } else {
            double bound = a >= 0 ? objective - a : -kInf;
            // Mirrors the minimising case: the larger bound is the tighter one. A maximum of 100
            // with absolute 5 and relative 0.01 gives max(95, 99) = 99 as the lower limit.
            if (r >= 0) bound = std::max(bound, objective >= 0 ? (1 - r) * objective : (1 + r) * objective);
            row_lower = bound - offset;
        }
        if (row_lower <= -kInf && row_upper >= kInf)
            hgUserLog(log, HgLogType::kWarning,
                      "After priority %d solve, no objective constraint due to absolute tolerance being %g < 0, and "
                      "relative tolerance being %g < 0\n",
                      o.priority, a, r);
        std::vector<int> index;
        std::vector<double> value;
        // The row takes the nonzero costs only. With both tolerances negative it is still added,
        // but with infinite bounds it restricts nothing.
        for (int j = 0; j < lp.num_col_; ++j)
            if (lp.col_cost_[j] != 0) {
                index.push_back(j);
                value.push_back(lp.col_cost_[j]);
            }
        std::string line = hgFormatString("Add constraint for objective %d: ", order[k].second);
        if (index.size() > 9) {
            line += hgFormatString("Bounds [%g, %g]\n", row_lower, row_upper);
        } else {
            line += hgFormatString("%g <= ", row_lower);
            for (std::size_t e = 0; e < index.size(); ++e)
                line += hgFormatString("%s(%g) x[%d]", e == 0 ? "" : " + ", value[e], index[e]);
            line += hgFormatString(" <= %g\n", row_upper);
        }
        hgUserLog(log, HgLogType::kInfo, "%s", line.c_str());
        const int start = 0;
        addRows(1, &row_lower, &row_upper, static_cast<int>(index.size()), &start, index.data(), value.data());
    }
    return finishLexicographicOptimization(status, original_num_row);
}

HgStatus Tarvos::finishLexicographicOptimization(HgStatus status, int original_num_row) {
    // A single objective adds no rows, so its duals, basis and objective value are valid as they
    // stand and the cost is kept.
    if (multi_linear_objective_.size() < 2) return status;
    HgLp& lp = model_.lp_;
    // Status, info and column values are copied before the added rows are deleted, because a model
    // change may invalidate them, and are written back afterwards.
    const HgModelStatus model_status = model_status_;
    const HgInfoStruct info = info_;
    const std::vector<double> col_value = solution_.col_value;
    // A failed last solve leaves no column values to report.
    const bool values_valid = solution_.value_valid;
    if (lp.num_row_ > original_num_row) deleteRows(original_num_row, lp.num_row_ - 1);
    model_status_ = model_status;
    static_cast<HgInfoStruct&>(info_) = info;
    // No single objective value describes the whole sequence, so it is reported as 0. The duals
    // and the basis belong to an LP with the extra rows and the last objective, so they are marked
    // as absent; the column values remain the result.
    info_.objective_function_value = 0;
    info_.dual_solution_status = kSolutionStatusNone;
    info_.basis_validity = kBasisValidityInvalid;
    info_.num_dual_infeasibilities = -1;
    info_.max_dual_infeasibility = kInf;
    info_.sum_dual_infeasibilities = kInf;
    info_.max_complementarity_violation = kInf;
    info_.sum_complementarity_violations = kInf;
    solution_.col_value = col_value;
    solution_.col_value.resize(lp.num_col_, 0.0);
    solution_.value_valid = values_valid;
    // The cost of the last objective is cleared, which agrees with the objective value of 0
    // reported above.
    std::fill(lp.col_cost_.begin(), lp.col_cost_.end(), 0.0);
    return status;
}
