/*
 * Measures how well a solution meets the optimality conditions of a linear or quadratic model, and
 * checks results claimed elsewhere against those measurements. The getKktFailures overloads funnel
 * into one worker that walks columns then rows, filling an HgInfo with infeasibilities and an
 * HgKktErrors with residuals and basis errors. A count of -1 with an infinite maximum marks a
 * quantity that could not be assessed, and the reporting code relies on that to skip it. The debug
 * functions recompute a fresh HgInfo, compare it with the given one and return the worst severity
 * found: 0 agrees, 2 large, 4 excessive, 6 error, and -1 when debug_level is below 1.
 */
#include "tarvos/base/hg_solution.h"

#include <algorithm>
#include <cmath>

// All four vectors must match, the duals included, so a primal-only solution with empty dual
// vectors fails here for any LP that has columns or rows.
bool solutionSizesMatchLp(const HgSolution& solution, const HgLp& lp) {
    return static_cast<int>(solution.col_value.size()) == lp.num_col_ &&
           static_cast<int>(solution.col_dual.size()) == lp.num_col_ &&
           static_cast<int>(solution.row_value.size()) == lp.num_row_ &&
           static_cast<int>(solution.row_dual.size()) == lp.num_row_;
}

// Gradient of the objective at col_value: the Hessian product plus the linear costs. With no
// Hessian it reduces to the costs. The loop below adds into the first num_col_ entries, so product
// must leave at least that many.
std::vector<double> modelGradient(const HgModel& model, const std::vector<double>& col_value) {
    const HgLp& lp = model.lp_;
    std::vector<double> gradient;
    if (model.hessian_.dim_ > 0)
        model.hessian_.product(col_value, gradient);
    else
        gradient.assign(lp.num_col_, 0.0);
    for (int c = 0; c < lp.num_col_; ++c) gradient[c] += lp.col_cost_[c];
    return gradient;
}

// For callers that want just the info record: the error record is a throwaway and residuals are
// not requested, which spares the matrix pass.
void getKktFailures(const HgOptions& options, const HgModel& model, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info) {
    HgKktErrors errors;
    getKktFailures(options, model, solution, basis, info, errors, false);
}

void getKktFailures(const HgOptions& options, const HgModel& model, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info, HgKktErrors& errors, bool get_residuals) {
    std::vector<double> gradient;
    // The quadratic term needs a point to be evaluated at. Without valid values of sufficient
    // length the plain costs stand in, and the worker then returns early if value_valid is false.
    if (solution.value_valid && static_cast<int>(solution.col_value.size()) >= model.lp_.num_col_)
        gradient = modelGradient(model, solution.col_value);
    else
        gradient = model.lp_.col_cost_;
    getKktFailures(options, model.lp_, gradient, solution, basis, info, errors, get_residuals);
}

// For a pure LP the gradient is the cost vector at any point, so no values are needed to form it.
void getKktFailures(const HgOptions& options, const HgLp& lp, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info) {
    HgKktErrors errors;
    getKktFailures(options, lp, lp.col_cost_, solution, basis, info, errors, false);
}

namespace {

// Splits a sum into two non-negative totals, so that the true sum is positive - negative and
// positive + negative gives the scale of its terms. Adding -3 raises negative by 3 and leaves
// positive alone.
inline void addSigned(double v, double& positive, double& negative) {
    if (v > 0)
        positive += v;
    else
        negative -= v;
}

}  // namespace

// The worker behind the other overloads. Vectors are indexed without size checks: if value_valid
// is set the primal vectors must cover all columns and rows, likewise the duals if dual_valid is
// set and the status vectors if basis.valid is set. gradient needs num_col_ entries when residuals
// are requested.
void getKktFailures(const HgOptions& options, const HgLp& lp, const std::vector<double>& gradient,
                    const HgSolution& solution, const HgBasis& basis, HgInfo& info, HgKktErrors& errors,
                    bool get_residuals) {
    const double tp = options.primal_feasibility_tolerance;
    const double td = options.dual_feasibility_tolerance;
    const bool have_primal = solution.value_valid;
    // Duals are judged by which bound the value is near, so they cannot be assessed without primal
    // values even when dual_valid is set.
    const bool have_dual = solution.value_valid && solution.dual_valid;
    const bool have_basis = basis.valid;

    // Everything starts as not assessed and is reset to zero below once its inputs are known to
    // exist. This must come before the early return so that no stale result from an earlier call
    // survives in info or errors.
    info.num_primal_infeasibilities = -1;
    info.max_primal_infeasibility = kHgInf;
    info.sum_primal_infeasibilities = kHgInf;
    info.primal_solution_status = 0;
    info.num_dual_infeasibilities = -1;
    info.max_dual_infeasibility = kHgInf;
    info.sum_dual_infeasibilities = kHgInf;
    info.dual_solution_status = 0;
    info.max_complementarity_violation = kHgInf;
    info.sum_complementarity_violations = kHgInf;
    errors.primal_infeas_max = kHgInf;
    errors.primal_infeas_max_at = -1;
    errors.primal_infeas_rel_max = kHgInf;
    errors.primal_infeas_rel_max_at = -1;
    errors.dual_infeas_max = kHgInf;
    errors.dual_infeas_max_at = -1;
    errors.dual_infeas_rel_max = kHgInf;
    errors.dual_infeas_rel_max_at = -1;
    // Zero is the neutral start for the running sums and maxima in the loop; left at infinity, no
    // violation could ever exceed the maximum.
    if (have_primal) {
        info.num_primal_infeasibilities = 0;
        info.max_primal_infeasibility = 0;
        info.sum_primal_infeasibilities = 0;
        errors.primal_infeas_max = 0;
        errors.primal_infeas_rel_max = 0;
        if (have_dual) {
            info.num_dual_infeasibilities = 0;
            info.max_dual_infeasibility = 0;
            info.sum_dual_infeasibilities = 0;
            errors.dual_infeas_max = 0;
            errors.dual_infeas_rel_max = 0;
        }
    }
    // Residuals cost a pass over the matrix, so they are opt-in. Otherwise the count stays -1,
    // which makes reportPrimalDualErrors leave the section out.
    const bool primal_residuals = have_primal && get_residuals;
    const bool dual_residuals = have_dual && get_residuals;
    errors.primal_residual_count = primal_residuals ? 0 : -1;
    errors.primal_residual_sum = primal_residuals ? 0 : kHgInf;
    errors.primal_residual_max = primal_residuals ? 0 : kHgInf;
    errors.primal_residual_max_at = primal_residuals ? 0 : -1;
    errors.primal_residual_rel_max = primal_residuals ? 0 : kHgInf;
    errors.primal_residual_rel_max_at = primal_residuals ? 0 : -1;
    errors.dual_residual_count = dual_residuals ? 0 : -1;
    errors.dual_residual_sum = dual_residuals ? 0 : kHgInf;
    errors.dual_residual_max = dual_residuals ? 0 : kHgInf;
    errors.dual_residual_max_at = dual_residuals ? 0 : -1;
    errors.dual_residual_rel_max = dual_residuals ? 0 : kHgInf;
    errors.dual_residual_rel_max_at = dual_residuals ? 0 : -1;
    errors.basic_dual_count = have_basis ? 0 : -1;
    errors.large_basic_dual_count = have_basis ? 0 : -1;
    errors.basic_dual_max = have_basis ? 0 : kHgInf;
    errors.basic_dual_sum = have_basis ? 0 : kHgInf;
    errors.off_bound_count = have_basis ? 0 : -1;
    errors.off_bound_max = have_basis ? 0 : kHgInf;
    errors.off_bound_sum = have_basis ? 0 : kHgInf;
    if (!have_primal) return;

    const int num_col = lp.num_col_;
    const int num_row = lp.num_row_;
    const HgLogOptions& log = options.log_options;
    const HgSparseMatrix* matrix = &lp.a_matrix_;
    HgSparseMatrix colwise_copy;
    // The residual sums walk the matrix one column at a time through start_, so a row-wise matrix
    // is converted first. The conversion is done on a local copy because lp is const; matrix then
    // points at that copy, which lives until the function ends.
    if (get_residuals && !matrix->isColwise()) {
        colwise_copy = *matrix;
        colwise_copy.ensureColwise();
        matrix = &colwise_copy;
    }
    std::vector<double> row_positive, row_negative, col_positive, col_negative;
    if (get_residuals) {
        row_positive.assign(num_row, 0.0);
        row_negative.assign(num_row, 0.0);
        if (have_dual) {
            col_positive.assign(num_col, 0.0);
            col_negative.assign(num_col, 0.0);
        }
    }
    const bool have_integrality = !lp.integrality_.empty();
    // Multiplying a dual by the numeric value of the sense lets the sign tests below be written
    // once, in the minimisation form.
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    double max_relative_primal = 0;
    // The complementarity fields leave infinity here and not with the fields above, as they are
    // accumulated directly in info by the loop.
    if (have_dual) {
        info.max_complementarity_violation = 0;
        info.sum_complementarity_violations = 0;
    }

    // Columns and rows share one numbering, columns first, and the infeasibility positions stored
    // in errors use it. With 3 columns, var 4 is row 1.
    for (int var = 0; var < num_col + num_row; ++var) {
        const bool is_col = var < num_col;
        const int i = is_col ? var : var - num_col;
        double lower = is_col ? lp.col_lower_[i] : lp.row_lower_[i];
        double upper = is_col ? lp.col_upper_[i] : lp.row_upper_[i];
        double value = is_col ? solution.col_value[i] : solution.row_value[i];
        // A missing dual is read as 0, which makes q come out as 0 and keeps the basis section
        // below free of dual errors.
        double dual = have_dual ? (is_col ? solution.col_dual[i] : solution.row_dual[i]) : 0.0;
        HgBasisStatus status = HgBasisStatus::kNonbasic;
        if (have_basis) status = is_col ? basis.col_status[i] : basis.row_status[i];
        HgVarType type = (is_col && have_integrality) ? lp.integrality_[i] : HgVarType::kContinuous;

        // p is the distance to the violated bound, or 0 within the tolerance; pr scales it by the
        // size of that bound. With lower 1 and value 0.5, p is 0.5 and pr is 0.5 / (1 + 1) = 0.25.
        // The +1 keeps the division valid for a bound of zero.
        double p = 0, pr = 0;
        if (value < lower - tp) {
            p = lower - value;
            pr = p / (std::fabs(lower) + 1);
        } else if (value > upper + tp) {
            p = value - upper;
            pr = p / (std::fabs(upper) + 1);
        }
        // Semi-continuous and semi-integer columns may be zero although zero lies outside their
        // bounds, so a value near zero is no violation.
        if ((type == HgVarType::kSemiContinuous || type == HgVarType::kSemiInteger) && std::fabs(value) < tp)
            p = pr = 0;

        // Distance to the nearer bound, from either side; infinite for a free variable. A value
        // more than the tolerance outside its bounds is therefore not at a bound either, and a
        // basic variable is never treated as being at one.
        double d = std::min(std::fabs(value - upper), std::fabs(lower - value));
        bool at_bound = d <= tp && (!have_basis || status != HgBasisStatus::kBasic);

        if (have_basis) {
            bool bad = false;
            if (status == HgBasisStatus::kLower && std::fabs(lower) / tp < 1e-16)
                bad = value < lower - tp || value > lower + tp;
            else if (status == HgBasisStatus::kUpper && std::fabs(upper) / tp < 1e-16)
                bad = value < upper - tp || value > upper + tp;
            if (bad)
                hgUserLog(log, HgLogType::kError,
                          "getKktFailures: %s %d status-value error: [%23.18g; %23.18g; %23.18g] has residual %f\n",
                          is_col ? "Column" : "Row   ", i, lower, value, upper, d);
        }

        // Dual infeasibility of this variable. Away from a bound any nonzero dual counts in full.
        // At a bound the midpoint tells which one: near the lower the dual must not be negative,
        // near the upper not positive. In [0, 10] at value 0 with sense 1, a dual of -2 gives q =
        // 2 and a dual of 2 gives 0. With equal bounds either sign is allowed, so q stays 0.
        double q = 0;
        double sense_dual = dual * sense;
        if (!at_bound) {
            q = std::fabs(sense_dual);
        } else if (upper > lower) {
            q = value < (lower + upper) / 2 ? std::max(0.0, -sense_dual) : std::max(0.0, sense_dual);
        }

        if (p > tp) ++info.num_primal_infeasibilities;
        if (p > info.max_primal_infeasibility) {
            info.max_primal_infeasibility = p;
            errors.primal_infeas_max_at = var;
        }
        if (pr > max_relative_primal) {
            max_relative_primal = pr;
            errors.primal_infeas_rel_max = pr;
            errors.primal_infeas_rel_max_at = var;
        }
        // The sum takes p itself, which is already 0 for deviations inside the tolerance.
        info.sum_primal_infeasibilities += p;
        if (have_dual) {
            if (q > td) ++info.num_dual_infeasibilities;
            if (q > info.max_dual_infeasibility) {
                info.max_dual_infeasibility = q;
                errors.dual_infeas_max_at = var;
            }
            info.sum_dual_infeasibilities += q;
        }

        if (have_basis) {
            if (status != HgBasisStatus::kBasic) {
                // A nonbasic free variable rests at zero, not at a bound: its
                // distance to infinite bounds would count a sound point as off.
                const double off = status == HgBasisStatus::kZero ? std::fabs(value) : d;
                if (off > 0) ++errors.off_bound_count;
                errors.off_bound_sum += off;
                errors.off_bound_max = std::max(errors.off_bound_max, off);
            } else if (q > 0) {
                ++errors.basic_dual_count;
                if (q > td) ++errors.large_basic_dual_count;
                errors.basic_dual_max = std::max(errors.basic_dual_max, q);
                errors.basic_dual_sum += q;
            }
        }

        if (is_col && get_residuals) {
            // Starts the dual residual of column i, gradient - A'y - col_dual. The matrix loop
            // subtracts the A'y part and the closing pass subtracts col_dual.
            if (have_dual) addSigned(gradient[i], col_positive[i], col_negative[i]);
            for (int el = matrix->start_[i]; el < matrix->start_[i + 1]; ++el) {
                int r = matrix->index_[el];
                double a = matrix->value_[el];
                // Builds the activity of row r from the column values. A row is complete only
                // after all columns have been visited, which is why the residuals are taken after
                // the main loop.
                addSigned(a * value, row_positive[r], row_negative[r]);
                if (have_dual) addSigned(-solution.row_dual[r] * a, col_positive[i], col_negative[i]);
            }
        }

        if (have_dual) {
            double t;
            // A free variable has no bound to measure a distance from, so its whole dual counts as
            // the violation.
            if (std::isinf(lower) && std::isinf(upper) && lower < 0 && upper > 0)
                t = 1.0;
            else
                t = value < (lower + upper) / 2 ? std::fabs(lower - value) : std::fabs(upper - value);
            // Product of dual and distance, with no tolerance applied: in [0, 10] a value of 4
            // with a dual of 0.5 gives 4 * 0.5 = 2.
            double violation = std::fabs(dual) * t;
            info.sum_complementarity_violations += violation;
            info.max_complementarity_violation = std::max(info.max_complementarity_violation, violation);
        }
    }

    if (get_residuals) {
        // One residual |positive - negative| into its count, maxima (absolute and
        // relative, with where) and sum.
        auto record = [](double positive, double negative, int at, int& count, double& max, int& max_at,
                         double& rel_max, int& rel_max_at, double& sum) {
            double residual = std::fabs(positive - negative);
            // Relative to the size of the summed terms, so cancellation between large terms is not
            // overstated. Totals of 5 and 4 give a residual of 1 and a relative one of 1 / 10 =
            // 0.1.
            double relative = residual / (positive + 1 + negative);
            if (residual > 1e-12) ++count;
            if (residual > max) {
                max = residual;
                max_at = at;
            }
            if (relative > rel_max) {
                rel_max = relative;
                rel_max_at = at;
            }
            sum += residual;
        };
        for (int r = 0; r < num_row; ++r) {
            // Subtracts the reported row value from the computed activity; what remains is the
            // primal residual of the row. Positions recorded here are plain row indices, not the
            // combined numbering of the main loop.
            addSigned(-solution.row_value[r], row_positive[r], row_negative[r]);
            record(row_positive[r], row_negative[r], r, errors.primal_residual_count, errors.primal_residual_max,
                   errors.primal_residual_max_at, errors.primal_residual_rel_max, errors.primal_residual_rel_max_at,
                   errors.primal_residual_sum);
        }
        if (have_dual) {
            for (int c = 0; c < num_col; ++c) {
                // Last term of the dual residual. With gradient 3, one matrix entry 1, row dual 2
                // and column dual 1, the totals are 3 and 2 + 1, so the residual is 0.
                addSigned(-solution.col_dual[c], col_positive[c], col_negative[c]);
                record(col_positive[c], col_negative[c], c, errors.dual_residual_count, errors.dual_residual_max,
                       errors.dual_residual_max_at, errors.dual_residual_rel_max, errors.dual_residual_rel_max_at,
                       errors.dual_residual_sum);
            }
        }
    }

    // 2 means values present and no infeasibility, 1 values present with some; the 0 set at the
    // start remains when there was nothing to judge.
    info.primal_solution_status = info.num_primal_infeasibilities == 0 ? 2 : 1;
    if (have_dual) info.dual_solution_status = info.num_dual_infeasibilities == 0 ? 2 : 1;
    errors.primal_infeas_max = info.max_primal_infeasibility;
    if (have_dual) {
        errors.dual_infeas_max = info.max_dual_infeasibility;
        errors.dual_infeas_rel_max = info.max_dual_infeasibility;
        errors.dual_infeas_rel_max_at = errors.dual_infeas_max_at;
    }
}

// Replaces the unspecific kNonbasic by a definite resting place. Entries with another status are
// left alone, and the loops stop at the shorter of the LP and the status vector, so a basis that
// is too short is not overrun.
void HgLp::setNonbasicStatusFromBounds(const HgSolution& solution, HgBasis& basis) const {
    auto decide = [&](double lower, double upper, bool have_value, double value) {
        // The order of the tests matters: the later ones assume that the bounds differ and, once
        // the infinite cases are gone, that both are finite so their midpoint is usable.
        if (lower == upper) return HgBasisStatus::kLower;
        bool lower_finite = !std::isinf(lower), upper_finite = !std::isinf(upper);
        if (!lower_finite && !upper_finite) return HgBasisStatus::kZero;
        if (!lower_finite) return HgBasisStatus::kUpper;
        if (!upper_finite) return HgBasisStatus::kLower;
        // With a value, the side of the midpoint decides, and a tie or a NaN goes to the upper
        // bound. Without one, the bound of smaller magnitude wins, ties again to the upper: [-1,
        // 5] gives kLower and [-5, 1] gives kUpper.
        if (have_value)
            return (value >= (lower + upper) / 2 || std::isnan(value)) ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
        return std::fabs(upper) <= std::fabs(lower) ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
    };
    const bool have_value = solution.value_valid;
    for (int c = 0; c < num_col_ && c < static_cast<int>(basis.col_status.size()); ++c)
        if (basis.col_status[c] == HgBasisStatus::kNonbasic)
            basis.col_status[c] = decide(col_lower_[c], col_upper_[c], have_value,
                                         have_value ? solution.col_value[c] : 0.0);
    for (int r = 0; r < num_row_ && r < static_cast<int>(basis.row_status.size()); ++r)
        if (basis.row_status[r] == HgBasisStatus::kNonbasic)
            basis.row_status[r] = decide(row_lower_[r], row_upper_[r], have_value,
                                         have_value ? solution.row_value[r] : 0.0);
}

int compareInfoDouble(const std::string& name, const HgOptions& options, double given, double fresh) {
    // Besides being the quick way out, this makes two equal infinities agree, such as two
    // unassessed maxima; their difference would be NaN.
    if (given == fresh) return 0;
    // The scale is at least 1, so tiny values are compared absolutely. For given 100.001 and fresh
    // 100 the result is about 0.001 / 100 = 1e-5, which is above 1e-6 and returns 4.
    double difference = std::fabs(given - fresh) / std::max(std::max(1.0, fresh), given);
    const char* adjective;
    HgLogType type;
    int status;
    if (difference > 1e-6) {
        adjective = "Excessive";
        type = HgLogType::kError;
        status = 4;
    } else if (difference > 1e-12) {
        adjective = "Large";
        type = HgLogType::kDetailed;
        status = 2;
    } else {
        adjective = "OK";
        type = HgLogType::kVerbose;
        status = 0;
    }
    hgDevLog(options.log_options, type, "SolutionPar:  %-9s relative difference of %9.4g for %s\n", adjective,
             difference, name.c_str());
    return status;
}

// Counts and status codes must match exactly. Any difference returns 6, above the worst that
// compareInfoDouble can give, so it dominates when results are combined with max.
int compareInfoInteger(const std::string& name, const HgOptions& options, int given, int fresh) {
    if (given == fresh) return 0;
    hgDevLog(options.log_options, HgLogType::kError, "SolutionPar:  difference of %d for %s\n", fresh - given,
             name.c_str());
    return 6;
}

// All six fields are compared even after a mismatch, so each difference is logged, and max keeps
// the most severe status.
int compareInfeasibilityInfo(const HgOptions& options, const HgInfo& given, const HgInfo& fresh) {
    int status = 0;
    status = std::max(status, compareInfoInteger("num_primal_infeasibility", options, given.num_primal_infeasibilities,
                                                 fresh.num_primal_infeasibilities));
    status = std::max(status, compareInfoDouble("sum_primal_infeasibility", options, given.sum_primal_infeasibilities,
                                                fresh.sum_primal_infeasibilities));
    status = std::max(status, compareInfoDouble("max_primal_infeasibility", options, given.max_primal_infeasibility,
                                                fresh.max_primal_infeasibility));
    status = std::max(status, compareInfoInteger("num_dual_infeasibility", options, given.num_dual_infeasibilities,
                                                 fresh.num_dual_infeasibilities));
    status = std::max(status, compareInfoDouble("sum_dual_infeasibility", options, given.sum_dual_infeasibilities,
                                                fresh.sum_dual_infeasibilities));
    status = std::max(status, compareInfoDouble("max_dual_infeasibility", options, given.max_dual_infeasibility,
                                                fresh.max_dual_infeasibility));
    return status;
}

void reportSolutionSummary(const HgOptions& options, const std::string& message, HgModelStatus model_status,
                           const HgInfo& info) {
    const HgLogOptions& log = options.log_options;
    hgDevLog(log, HgLogType::kInfo, "Tarvos solution: %s\n", message.c_str());
    // A negative count means not assessed, so that half is left out and its infinite maximum and
    // sum are not printed.
    if (info.num_primal_infeasibilities >= 0 || info.num_dual_infeasibilities >= 0) {
        hgDevLog(log, HgLogType::kInfo, "Infeas:                ");
        if (info.num_primal_infeasibilities >= 0)
            hgDevLog(log, HgLogType::kInfo, "Prim %d(Max %.4g, Sum %.4g); ", info.num_primal_infeasibilities,
                     info.max_primal_infeasibility, info.sum_primal_infeasibilities);
        if (info.num_dual_infeasibilities >= 0)
            hgDevLog(log, HgLogType::kInfo, "Dual %d(Max %.4g, Sum %.4g); ", info.num_dual_infeasibilities,
                     info.max_dual_infeasibility, info.sum_dual_infeasibilities);
    }
    hgDevLog(log, HgLogType::kInfo, "Status: %s\n", hgModelStatusToString(model_status).c_str());
}

int reportPrimalDualErrors(const HgOptions& options, const HgKktErrors& errors) {
    const HgLogOptions& log = options.log_options;
    // At this debug level each section is logged as information whatever its outcome. The returned
    // status is not affected.
    const bool force_info = options.debug_level >= 2;
    int status = 0;
    // For quantities where a single occurrence is already an error: any count above zero gives 6.
    auto countSection = [&](const char* format, int count, double max, double sum) {
        if (count < 0) return;
        const bool bad = count > 0;
        HgLogType type = force_info ? HgLogType::kInfo : (bad ? HgLogType::kError : HgLogType::kVerbose);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format arrives as a parameter, so the compiler cannot check it against the
        // arguments. Each one passed in must take a string, an int and two doubles in this order.
        hgDevLog(log, type, format, bad ? "Error" : "", count, max, sum);
#pragma GCC diagnostic pop
        status = std::max(status, bad ? 6 : 0);
    };
    // Residuals are graded by their maximum, not their count, since rounding alone leaves small
    // ones: above 1e-6 gives 4, above 1e-12 gives 2, otherwise 0.
    auto residualSection = [&](const char* format, int count, double max, double sum) {
        if (count < 0) return;
        const char* adjective = "";
        HgLogType type = HgLogType::kVerbose;
        int section = 0;
        if (max > 1e-6) {
            adjective = "Excessive";
            type = HgLogType::kError;
            section = 4;
        } else if (max > 1e-12) {
            adjective = "Large";
            type = HgLogType::kDetailed;
            section = 2;
        }
        if (force_info) type = HgLogType::kInfo;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        hgDevLog(log, type, format, adjective, count, max, sum);
#pragma GCC diagnostic pop
        status = std::max(status, section);
    };
    countSection("PrDuErrors : %-9s Nonzero basic duals:       num = %7d; max = %9.4g; sum = %9.4g\n",
                 errors.basic_dual_count, errors.basic_dual_max, errors.basic_dual_sum);
    countSection("PrDuErrors : %-9s Off-bound nonbasic values: num = %7d; max = %9.4g; sum = %9.4g\n",
                 errors.off_bound_count, errors.off_bound_max, errors.off_bound_sum);
    residualSection("PrDuErrors : %-9s Primal residual:           num = %7d; max = %9.4g; sum = %9.4g\n",
                    errors.primal_residual_count, errors.primal_residual_max, errors.primal_residual_sum);
    residualSection("PrDuErrors : %-9s Dual residual:             num = %7d; max = %9.4g; sum = %9.4g\n",
                    errors.dual_residual_count, errors.dual_residual_max, errors.dual_residual_sum);
    return status;
}

// Recomputes the measures from the solution, compares them with info if asked, then reports. A
// disagreement returns before the summary and the residual report, so those appear when the given
// info has been confirmed or was not to be checked.
int debugHgLpSolution(const std::string& message, const HgOptions& options, const HgLp& lp,
                      const HgHessian& hessian, const HgSolution& solution, const HgBasis& basis,
                      HgModelStatus model_status, const HgInfo& info, bool check_model_status_and_info) {
    if (options.debug_level < 1) return -1;
    HgInfo fresh;
    // getKktFailures does not set the objective, so it is computed here, and just when there is a
    // given value to compare with.
    if (check_model_status_and_info)
        fresh.objective_function_value =
            solution.value_valid ? hessian.objectiveValue(solution.col_value) + lp.objectiveValue(solution.col_value)
                                 : 0.0;
    std::vector<double> gradient;
    if (solution.value_valid && hessian.dim_ > 0) {
        hessian.product(solution.col_value, gradient);
    } else {
        gradient.assign(lp.num_col_, 0.0);
    }
    for (int c = 0; c < lp.num_col_; ++c) gradient[c] += lp.col_cost_[c];
    HgKktErrors errors;
    getKktFailures(options, lp, gradient, solution, basis, fresh, errors, true);
    HgModelStatus status_used = model_status;
    if (!check_model_status_and_info) {
        // With no claimed status to go by, one is derived. Both counts must be exactly 0, so a
        // solution without duals, whose dual count is -1, ends as kNotset.
        status_used = (fresh.num_primal_infeasibilities == 0 && fresh.num_dual_infeasibilities == 0)
                          ? HgModelStatus::kOptimal
                          : HgModelStatus::kNotset;
    } else {
        int status = 0;
        status = std::max(status, compareInfoDouble("objective_function_value", options, info.objective_function_value,
                                                    fresh.objective_function_value));
        status = std::max(status, compareInfoInteger("primal_status", options, info.primal_solution_status,
                                                     fresh.primal_solution_status));
        status = std::max(status, compareInfoInteger("dual_status", options, info.dual_solution_status,
                                                     fresh.dual_solution_status));
        status = std::max(status, compareInfeasibilityInfo(options, info, fresh));
        if (status != 0) return status;
        // The given info can agree with the fresh one and still contradict the model status. Both
        // kinds of infeasibility are logged before returning.
        if (model_status == HgModelStatus::kOptimal) {
            bool logged = false;
            if (fresh.num_primal_infeasibilities > 0) {
                hgDevLog(options.log_options, HgLogType::kError,
                         "debugHgLpSolution: %d primal infeasibilities but model status is %s\n",
                         fresh.num_primal_infeasibilities, hgModelStatusToString(model_status).c_str());
                logged = true;
            }
            if (fresh.num_dual_infeasibilities > 0) {
                hgDevLog(options.log_options, HgLogType::kError,
                         "debugHgLpSolution: %d dual infeasibilities but model status is %s\n",
                         fresh.num_dual_infeasibilities, hgModelStatusToString(model_status).c_str());
                logged = true;
            }
            if (logged) return 6;
        }
    }
    reportSolutionSummary(options, message, status_used, fresh);
    return reportPrimalDualErrors(options, errors);
}

int debugHgSolution(const std::string& message, const HgOptions& options, const HgModel& model,
                    const HgSolution& solution, const HgBasis& basis) {
    // The info record (and its option-like records) is only built when the check runs.
    if (options.debug_level < 1) return -1;
    // A blank record that merely fills the parameter: the final false argument keeps it from being
    // read.
    HgInfo info;
    return debugHgLpSolution(message, options, model.lp_, model.hessian_, solution, basis, HgModelStatus::kNotset,
                             info, false);
}

int debugHgSolution(const std::string& message, const HgOptions& options, const HgModel& model,
                    const HgSolution& solution, const HgBasis& basis, HgModelStatus model_status,
                    const HgInfo& info) {
    if (options.debug_level < 1) return -1;
    HgInfo copy;
    // Assigns just the HgInfoStruct part, which holds the plain values; whatever else HgInfo
    // contains stays as its constructor left it in the copy.
    static_cast<HgInfoStruct&>(copy) = static_cast<const HgInfoStruct&>(info);
    return debugHgLpSolution(message, options, model.lp_, model.hessian_, solution, basis, model_status, copy, true);
}

// A basis not marked valid makes no claim and passes with 0. A valid one must have matching sizes
// and exactly as many basic variables as rows: 3 columns and 2 rows need 2 basic entries among the
// 5.
int debugCheckBasis(const HgOptions& options, const HgLp& lp, const HgBasis& basis) {
    if (options.debug_level < 1) return -1;
    if (!basis.valid) return 0;
    bool ok = static_cast<int>(basis.col_status.size()) == lp.num_col_ &&
              static_cast<int>(basis.row_status.size()) == lp.num_row_;
    if (ok) {
        int num_basic = 0;
        for (HgBasisStatus s : basis.col_status) num_basic += s == HgBasisStatus::kBasic;
        for (HgBasisStatus s : basis.row_status) num_basic += s == HgBasisStatus::kBasic;
        ok = num_basic == lp.num_row_;
    }
    if (ok) return 0;
    hgUserLog(options.log_options, HgLogType::kError, "Tarvos basis inconsistency\n");
    return 6;
}
