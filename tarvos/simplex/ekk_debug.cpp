// Consistency checks of the simplex instance, switched by the option
// debug_level: they recompute what the solver keeps incrementally and
// compare it with the stored state, report through the developer log and
// return a DebugCheckResult; they never throw.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

namespace {
// Stands for an absent bound. In debugSimplex it also marks a recorded maximum or sum of
// infeasibilities that is not currently known, which switches off the comparison with the
// recomputed one.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Largest values reported so far by debugSimplex (process-wide).
double max_max_basic_dual = 0;
// Each of these marks moves only when a value more than twice as large is logged. From 0 the first
// positive value is reported, and after 3e-9 the next has to exceed 6e-9. They are shared by all
// instances, so a solve that should report afresh has to call debugSimplex with initialise set.
double max_max_primal_residual = 0;
double max_max_dual_residual = 0;

// Keeps the word, result and log type of one grade together, so that the printed text cannot
// disagree with the returned result.
struct Severity {
    const char* text;
    DebugCheckResult result;
    HgLogType type;
};
// Both limits are strict, so a value of exactly 1e-6 is still graded "Large". A value that is
// small enough gives back otherwise, which lets a caller pass in the result it has so far. The two
// higher grades ignore otherwise, so the caller has to combine them with its own result.
Severity classify(double value, DebugCheckResult otherwise) {
    if (value > 1e-6) return {"Excessive", kCheckError, HgLogType::kInfo};
    if (value > 1e-12) return {"Large", kCheckWarning, HgLogType::kDetailed};
    return {"OK", otherwise, HgLogType::kVerbose};
}
}  // namespace

// Works in layers: flags, nonbasic variables, basic variables, recorded infeasibility totals,
// feasibility demanded by algorithm and phase, and at the costly level residuals against the
// matrix. A broken rule returns kCheckLogicalError at once, so later layers can rely on earlier
// ones. Numerical drift is graded and does not stop the checks.
DebugCheckResult EkkSimplex::debugSimplex(const char* message, int algorithm, int phase, bool initialise) {
    if (options_->debug_level < kHgDebugLevelCheap) return kCheckNotChecked;
    // Has to come before the primal phase 1 cost test below, which reads info_.totRandomValue_.
    ensureRandomVectors();
    // A call with initialise set resets the reporting marks and examines nothing, so its kCheckOk
    // says nothing about the stored state.
    if (initialise) {
        max_max_basic_dual = 0;
        max_max_primal_residual = 0;
        max_max_dual_residual = 0;
        return kCheckOk;
    }
    const HgLogOptions& log = options_->log_options;
    const char* msg = message;
    const int it = iteration_count_;
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    // The flags are tested first because the loops below read them in different ways: the nonbasic
    // loop takes any nonzero flag as nonbasic, while the basic loop rejects only the value 1. A
    // flag of -1 would otherwise count as both.
    for (int v = 0; v < num_tot; v++) {
        const int flag = basis_.nonbasicFlag_[v];
        if (flag != 0 && flag != 1) {
            hgDevLog(log, HgLogType::kError, "debugSimplex - %s: Iteration %d Variable %d has nonbasic flag = %d\n",
                     msg, it, v, flag);
            return kCheckLogicalError;
        }
    }
    const double tol_d = options_->dual_feasibility_tolerance;
    const double tol_p = options_->primal_feasibility_tolerance;
    int num_dual = 0, num_primal = 0;
    double max_dual = 0, sum_dual = 0, max_primal = 0, sum_primal = 0;
    for (int v = 0; v < num_tot; v++) {
        if (!basis_.nonbasicFlag_[v]) continue;
        const double lower = info_.workLower_[v];
        const double upper = info_.workUpper_[v];
        const double value = info_.workValue_[v];
        const double dual = info_.workDual_[v];
        double primal_error = 0, dual_infeasibility = 0;
        int expected_move;
        // Equal bounds have to be caught before the test for the lower bound, which would also
        // match and expect an upward move. A fixed variable cannot move, so a dual of either sign
        // is acceptable and no dual infeasibility is recorded.
        if (lower == upper) {
            primal_error = std::fabs(lower - value);
            expected_move = kNonbasicMoveZe;
        } else if (value == lower) {
            expected_move = kNonbasicMoveUp;
            // At its lower bound a variable can only increase, which improves a minimisation when
            // the dual is negative. A dual of -0.3 therefore gives an infeasibility of 0.3, and a
            // dual of 0.3 gives none. At the upper bound the signs are reversed.
            dual_infeasibility = std::max(0.0, -dual);
        } else if (value == upper) {
            expected_move = kNonbasicMoveDn;
            dual_infeasibility = std::max(0.0, dual);
        } else {
            // Away from both bounds the expected resting place is zero, as for a free variable, so
            // the value itself is the error: bounds [0, 5] with value 2 give 2. A free variable
            // could move either way, so a dual of either sign is infeasible by its full size.
            primal_error = std::fabs(value);
            expected_move = kNonbasicMoveZe;
            dual_infeasibility = std::fabs(dual);
        }
        if (dual_infeasibility > 0) {
            // The tolerance limits only the count. The maximum and sum also take in smaller
            // amounts, so with a tolerance of 1e-7 an infeasibility of 1e-9 leaves num_dual alone
            // but still enters max_dual and sum_dual.
            if (dual_infeasibility > tol_d) num_dual++;
            max_dual = std::max(max_dual, dual_infeasibility);
            sum_dual += dual_infeasibility;
        }
        // There is no tolerance here, because a nonbasic value is expected to be an exact copy of
        // its bound and not the result of arithmetic.
        if (primal_error) {
            hgDevLog(log, HgLogType::kError,
                     "debugSimplex - %s: Iteration %d Nonbasic variable %d has primal error = %g for [%g, %g, %g]\n",
                     msg, it, v, primal_error, lower, value, upper);
            return kCheckLogicalError;
        }
        // The stored move has to agree with where the variable sits, since it gives the direction
        // in which the variable may enter: up from the lower bound, down from the upper bound,
        // zero when fixed or free.
        if (expected_move != basis_.nonbasicMove_[v]) {
            hgDevLog(log, HgLogType::kError,
                     "debugSimplex - %s: Iteration %d Nonbasic variable %d has move error [%d <> %d] for [%g, %g, "
                     "%g]\n",
                     msg, it, v, expected_move, static_cast<int>(basis_.nonbasicMove_[v]), lower, value, upper);
            return kCheckLogicalError;
        }
    }
    // The reduced cost of a basic variable is zero in exact arithmetic, so the largest one stored
    // measures accumulated drift. It is graded after the loop and is not treated as a logical
    // error.
    double max_basic_dual = 0;
    for (int i = 0; i < num_row; i++) {
        const int v = basis_.basicIndex_[i];
        // basicIndex_ lists the basic variables by row and nonbasicFlag_ marks them by variable.
        // Here the two descriptions of the same basis are compared.
        if (basis_.nonbasicFlag_[v] == 1) {
            hgDevLog(log, HgLogType::kError, "debugSimplex - %s: Iteration %d Basic variable %d has nonbasicFlag = %d\n",
                     msg, it, v, 1);
            return kCheckLogicalError;
        }
        // A basic variable has no bound to move away from, so its move has to be zero. A value
        // left behind by a basis change shows up here.
        if (basis_.nonbasicMove_[v]) {
            hgDevLog(log, HgLogType::kError, "debugSimplex - %s: Iteration %d Basic variable %d has nonbasicMove = %d\n",
                     msg, it, v, static_cast<int>(basis_.nonbasicMove_[v]));
            return kCheckLogicalError;
        }
        const double lower = info_.baseLower_[i];
        const double upper = info_.baseUpper_[i];
        const double value = info_.baseValue_[i];
        // The base arrays repeat the bounds of the basic variables in row order. They have to
        // equal the work arrays exactly, so code that changes the work bounds of a basic variable
        // has to update both.
        if (lower != info_.workLower_[v] || upper != info_.workUpper_[v]) {
            hgDevLog(log, HgLogType::kError,
                     "debugSimplex - %s: Iteration %d Basic variable %d (in row %d) has baseBound [%g, %g] and "
                     "workBound [%g, %g]\n",
                     msg, it, v, i, lower, upper, info_.workLower_[v], info_.workUpper_[v]);
            return kCheckLogicalError;
        }
        max_basic_dual = std::max(max_basic_dual, std::fabs(info_.workDual_[v]));
        // The direction is -1 below the lower bound, 1 above the upper bound and 0 within the
        // tolerance. It serves both as the phase 1 cost and as the sign of the violation.
        int direction = 0;
        if (value < lower - tol_p) direction = -1;
        else if (value > upper + tol_p) direction = 1;
        // Primal phase 1 minimises the sum of infeasibilities, so the cost of a basic variable is
        // the slope of its own violation: -1, 0 or 1. The costs therefore have to be refreshed
        // whenever a basic variable crosses a bound.
        if (algorithm == kSimplexAlgorithmPrimal && phase == kSolvePhase1) {
            double expected_cost = direction;
            // The perturbation is relative, so a feasible variable keeps a cost of exactly zero.
            // With multiplier 1 and random value 0.5, a cost of 1 becomes 1 + 2.5e-7. The random
            // value is taken by row i and not by variable v. The comparison that follows is exact,
            // so this formula has to match the one that sets the costs, down to the order of
            // operations.
            if (info_.primal_simplex_phase1_cost_perturbation_multiplier)
                expected_cost *= 1 + info_.primal_simplex_phase1_cost_perturbation_multiplier * 5e-7 *
                                         info_.totRandomValue_[i];
            if (info_.workCost_[v] != expected_cost) {
                hgDevLog(log, HgLogType::kError,
                         "debugSimplex - %s: Iteration %d Basic variable %d (in row %d) has primal phase 1 cost %g "
                         "for [%g, %g, %g]\n",
                         msg, it, v, i, info_.workCost_[v], lower, value, upper);
                return kCheckLogicalError;
            }
        }
        // Unlike the dual totals above, the primal maximum and sum leave out violations within the
        // tolerance, because direction is zero for them.
        if (direction) {
            const double violation = direction < 0 ? lower - value : value - upper;
            if (violation > tol_p) num_primal++;
            max_primal = std::max(max_primal, violation);
            sum_primal += violation;
        }
    }
    const Severity basic = classify(max_basic_dual, kCheckOk);
    DebugCheckResult result = basic.result;
    // The mark limits only what is logged. The grade has already gone into result, so a repeated
    // large value is still returned when nothing is printed.
    if (max_basic_dual > 2 * max_max_basic_dual) {
        hgDevLog(log, basic.type, "debugSimplex - %s: Iteration %d %-9s max   basic dual = %9.4g\n", msg, it,
                 basic.text, max_basic_dual);
        max_max_basic_dual = max_basic_dual;
    }
    auto countError = [&](const char* kind, int computed, int recorded) {
        hgDevLog(log, HgLogType::kError, "debugSimplex - %s: Iteration %d Should have %d not %d %s infeasibilities\n",
                 msg, it, computed, recorded, kind);
    };
    auto valueError = [&](const char* what, double computed, double recorded) {
        hgDevLog(log, HgLogType::kError, "debugSimplex - %s: Iteration %d Should have %g not %g %s\n", msg, it,
                 computed, recorded, what);
    };
    // A negative recorded count means that no count is held, and the comparison is skipped. A
    // count that is held has to match exactly.
    if (info_.num_primal_infeasibilities >= 0 && info_.num_primal_infeasibilities != num_primal) {
        countError("primal", num_primal, info_.num_primal_infeasibilities);
        return kCheckLogicalError;
    }
    // Maxima and sums are compared with an absolute margin of 1e-3, since updated and recomputed
    // values differ by rounding. Against a recorded 0.5, a computed 0.5004 passes and 0.502 is an
    // error. A recorded infinity means that the value is unknown.
    if (info_.max_primal_infeasibility < kInf && std::fabs(info_.max_primal_infeasibility - max_primal) > 1e-3) {
        valueError("max primal infeasibility", max_primal, info_.max_primal_infeasibility);
        return kCheckLogicalError;
    }
    if (info_.sum_primal_infeasibilities < kInf && std::fabs(info_.sum_primal_infeasibilities - sum_primal) > 1e-3) {
        valueError("sum primal infeasibilities", sum_primal, info_.sum_primal_infeasibilities);
        return kCheckLogicalError;
    }
    if (info_.num_dual_infeasibilities >= 0 && info_.num_dual_infeasibilities != num_dual) {
        countError("dual", num_dual, info_.num_dual_infeasibilities);
        return kCheckLogicalError;
    }
    if (info_.max_dual_infeasibility < kInf && std::fabs(info_.max_dual_infeasibility - max_dual) > 1e-3) {
        valueError("max dual infeasibility", max_dual, info_.max_dual_infeasibility);
        return kCheckLogicalError;
    }
    if (info_.sum_dual_infeasibilities < kInf && std::fabs(info_.sum_dual_infeasibilities - sum_dual) > 1e-3) {
        valueError("sum dual infeasibilities", sum_dual, info_.sum_dual_infeasibilities);
        return kCheckLogicalError;
    }
    const bool optimal = phase == kSolvePhaseOptimal;
    // The primal algorithm keeps primal feasibility throughout phase 2. The dual algorithm is
    // still removing primal infeasibilities in its phases, so it has to be primal feasible only at
    // the optimum.
    const bool need_primal_feasible =
        (algorithm == kSimplexAlgorithmPrimal && (phase == kSolvePhase2 || optimal)) ||
        (algorithm == kSimplexAlgorithmDual && optimal);
    if (need_primal_feasible && num_primal) {
        hgDevLog(log, HgLogType::kError,
                 "debugSimplex - %s: Iteration %d Should be primal feasible, but num / max / sum primal "
                 "infeasibility is %d / %g / %g\n",
                 msg, it, num_primal, max_primal, sum_primal);
        return kCheckLogicalError;
    }
    // An optimum has to be dual feasible whichever algorithm reached it. Within phases 1 and 2 of
    // the dual algorithm this is demanded only straight after a rebuild and while costs may be
    // perturbed. At other times dual infeasibilities are tolerated here.
    const bool need_dual_feasible =
        optimal || (algorithm == kSimplexAlgorithmDual && (phase == kSolvePhase1 || phase == kSolvePhase2) &&
                    status_.has_fresh_rebuild && info_.allow_cost_perturbation);
    if (need_dual_feasible && num_dual) {
        hgDevLog(log, HgLogType::kError,
                 "debugSimplex - %s: Iteration %d Should be dual feasible, but num / max / sum dual infeasibility "
                 "is %d / %g / %g; Phase = %d; status = %s\n",
                 msg, it, num_dual, max_dual, sum_dual, phase, hgModelStatusToString(model_status_).c_str());
        return kCheckLogicalError;
    }
    // What follows passes over every matrix nonzero and allocates vectors of full length, so the
    // cheap level stops here with the grade of the basic duals.
    if (options_->debug_level < kHgDebugLevelCostly) return result;
    std::vector<double> primal_value(num_tot), dual_value(num_tot);
    for (int v = 0; v < num_tot; v++) {
        primal_value[v] = info_.workValue_[v];
        dual_value[v] = info_.workDual_[v];
    }
    for (int i = 0; i < num_row; i++) {
        const int v = basis_.basicIndex_[i];
        // The current value of a basic variable is held by row in baseValue_, so it replaces the
        // entry copied from workValue_.
        primal_value[v] = info_.baseValue_[i];
        // The entries for rows act as negated row multipliers. The column of a row variable is a
        // unit vector, so a reduced cost of zero makes its multiplier equal to its cost, and the
        // negated multiplier is -workCost_. For a nonbasic row variable with zero cost, the stored
        // dual already has this value.
        dual_value[v] = -info_.workCost_[v];
    }
    std::vector<double> activity(num_row, 0.0);
    double max_dual_residual = 0;
    const HgSparseMatrix& a = lp_.a_matrix_;
    for (int j = 0; j < num_col; j++) {
        // Rebuilds the reduced cost of column j as its cost plus its entries times the negated row
        // multipliers, and compares it with workDual_. The same pass over the column adds its
        // share to the row activities.
        double c = info_.workCost_[j];
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
            const int r = a.index_[el];
            activity[r] += a.value_[el] * primal_value[j];
            c += a.value_[el] * dual_value[num_col + r];
        }
        max_dual_residual = std::max(max_dual_residual, std::fabs(c - info_.workDual_[j]));
    }
    double max_primal_residual = 0;
    // Each row variable equals minus the activity of its row, so the two add up to zero. A row
    // with activity 3 has a row variable of -3. This is also why the bounds of a row are negated
    // and swapped wherever they become variable bounds.
    for (int r = 0; r < num_row; r++)
        max_primal_residual = std::max(max_primal_residual, std::fabs(activity[r] + primal_value[num_col + r]));
    const Severity primal_severity = classify(max_primal_residual, result);
    // The maximum keeps the worst grade so far. If the basic duals gave kCheckError and this
    // residual is 1e-9, classify returns kCheckWarning, which must not replace the error. This
    // relies on the enumerators being ordered by severity.
    result = std::max(result, primal_severity.result);
    if (max_primal_residual > 2 * max_max_primal_residual) {
        hgDevLog(log, primal_severity.type, "debugSimplex - %s: Iteration %d %-9s max primal residual = %9.4g\n", msg,
                 it, primal_severity.text, max_primal_residual);
        max_max_primal_residual = max_primal_residual;
    }
    const Severity dual_severity = classify(max_dual_residual, result);
    result = std::max(result, dual_severity.result);
    if (max_dual_residual > 2 * max_max_dual_residual) {
        hgDevLog(log, dual_severity.type, "debugSimplex - %s: Iteration %d %-9s max   dual residual = %9.4g\n", msg, it,
                 dual_severity.text, max_dual_residual);
        max_max_dual_residual = max_dual_residual;
    }
    return result;
}

// Compares two computations of the same pivot, one from the column and one from the row. It only
// writes to the log: measure, tolerance and the decision to reinvert all come from the caller.
void EkkSimplex::reportPivotNumerics(const char* message, double measure, double alpha_from_col,
                                     double alpha_from_row, double tolerance, bool reinvert) {
    if (options_->debug_level < kHgDebugLevelCheap) return;
    // A product of zero counts as a wrong sign, so a pivot that vanishes in either computation is
    // reported however small measure is.
    const bool wrong_sign = alpha_from_col * alpha_from_row <= 0;
    // Reporting starts at a tenth of the tolerance, to show trouble building up. With a tolerance
    // of 1e-7, a measure of 2e-8 is logged as "almost exceeds", while 5e-9 is silent unless the
    // signs disagree.
    if (!(10 * measure > tolerance) && !wrong_sign) return;
    // The last wording can appear only together with a wrong sign, since the test above has
    // already returned for a small measure with matching signs.
    const char* word = measure > tolerance ? "       exceeds" : (10 * measure > tolerance ? "almost exceeds" : "clearly satisfies");
    const HgLogOptions& log = options_->log_options;
    // Magnitudes are compared here, so that the difference shows the numerical error alone. A
    // disagreement in sign gets its own line below.
    const double abs_col = std::fabs(alpha_from_col);
    const double abs_row = std::fabs(alpha_from_row);
    hgDevLog(log, HgLogType::kWarning,
             "%s (%s) [Iter %d; Update %d] Col: %11.4g; Row: %11.4g; Diff = %11.4g: Measure %11.4g %s %11.4g\n",
             message, lp_.model_name_.c_str(), iteration_count_, info_.update_count, abs_col, abs_row,
             std::fabs(abs_col - abs_row), measure, word, tolerance);
    if (wrong_sign)
        hgDevLog(log, HgLogType::kWarning, "   Incompatible signs for Col: %11.4g and Row: %11.4g\n", alpha_from_col,
                 alpha_from_row);
    if ((measure > tolerance || wrong_sign) && !reinvert)
        hgDevLog(log, HgLogType::kWarning, "   Numerical trouble or wrong sign and not reinverting\n");
}

// Grades a dual value kept by updates against one computed afresh. Either the absolute or the
// relative error is enough to raise the grade, and a sign error overrides both.
DebugCheckResult EkkSimplex::UpdatedDual(double updated_dual, double computed_dual) const {
    if (options_->debug_level < kHgDebugLevelCheap) return kCheckNotChecked;
    const bool sign_error = updated_dual * computed_dual <= 0;
    const double absolute = std::fabs(updated_dual - computed_dual);
    // The divisor is at least 1, so a tiny computed dual does not inflate the relative error. For
    // 1000.01 against 1000 the errors are 0.01 and 1e-5, which is "Large". For 0.0010001 against
    // 0.001 both errors are about 1e-7, which is "Small".
    const double relative = absolute / std::max(1.0, std::fabs(computed_dual));
    if (!sign_error && !(relative > 1e-12) && !(absolute > 1e-6)) return kCheckOk;
    const char* text;
    DebugCheckResult result;
    HgLogType type;
    if (relative > 1e-6 || absolute > 1e-3) {
        text = "Large";
        result = kCheckLargeError;
        type = HgLogType::kInfo;
    } else if (relative > 1e-12 || absolute > 1e-6) {
        text = "Small";
        result = kCheckSmallError;
        type = HgLogType::kDetailed;
    } else {
        text = "OK";
        result = kCheckOk;
        type = HgLogType::kVerbose;
    }
    // The result is raised to a large error even when the two values are close, because the sign
    // decides whether a dual is feasible. The text keeps describing the size of the difference, so
    // a line can read "OK" and go on to name the sign error.
    if (sign_error) {
        type = HgLogType::kInfo;
        result = kCheckLargeError;
    }
    const HgLogOptions& log = options_->log_options;
    // This message has no line end. One of the two calls below completes it, so no other log
    // output may come between them.
    hgDevLog(log, type, "UpdatedDual:  %-9s absolute (%9.4g) or relative (%9.4g) error in updated dual value", text,
             absolute, relative);
    if (sign_error) hgDevLog(log, type, ": Also sign error with (%9.4g, %9.4g)\n", updated_dual, computed_dual);
    else hgDevLog(log, type, "\n");
    return result;
}

// Checks whether the basis and inverse kept from earlier work still fit the given LP. Each part is
// examined only if status_ claims that it exists.
DebugCheckResult EkkSimplex::debugRetainedDataOk(const HgLp& lp) {
    // The options pointer is tested before it is read, so the order of these conditions matters.
    if (!status_.initialised_for_lp || !options_ || options_->debug_level < kHgDebugLevelCostly)
        return kCheckNotChecked;
    const HgLogOptions& log = options_->log_options;
    DebugCheckResult result = kCheckOk;
    if (status_.has_basis) {
        // The outcome is held back so that the move check runs as well, and one call can log both
        // kinds of error.
        const bool structure_error = checkBasisStructure() == kCheckLogicalError;
        if (structure_error)
            hgDevLog(log, HgLogType::kError, "Supposed to be a Simplex basis, but not consistent\n");
        if (checkNonbasicMovesAgainstLp(&lp) == kCheckLogicalError) {
            hgDevLog(log, HgLogType::kError, "Supposed to be a Simplex basis, but nonbasicMove is incorrect\n");
            hgDevLog(log, HgLogType::kError, "Supposed to be a Simplex basis, but incorrect\n");
            result = kCheckLogicalError;
        } else if (structure_error) {
            hgDevLog(log, HgLogType::kError, "Supposed to be a Simplex basis, but incorrect\n");
            result = kCheckLogicalError;
        }
    }
    if (status_.has_invert) {
        // The pointers have to be set before the inverse is checked: debugCheckInvert returns
        // kCheckNotChecked while the LP or options pointer is null, and that would pass here as no
        // error.
        setNlaPointers(lp);
        // The level -1 selects the debug level from the options. The comparison by order also
        // catches results more severe than kCheckError. An inverse that is too inaccurate is
        // returned as a logical error.
        if (debugCheckInvert("debugRetainedDataOk", -1) >= kCheckError) {
            hgDevLog(log, HgLogType::kError, "Supposed to be a simplex basis inverse, but too inaccurate\n");
            return kCheckLogicalError;
        }
    }
    return result;
}

// Verifies that nonbasicFlag_ and basicIndex_ describe one and the same basis, with num_row
// distinct basic variables. It goes on after most errors so that the log shows as much of the
// damage as possible.
DebugCheckResult EkkSimplex::checkBasisStructure() const {
    if (options_->debug_level < kHgDebugLevelCheap) return kCheckNotChecked;
    const HgLogOptions& log = options_->log_options;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    DebugCheckResult result = kCheckOk;
    const bool flag_size_ok = static_cast<int>(basis_.nonbasicFlag_.size()) == num_tot;
    if (!flag_size_ok) {
        hgDevLog(log, HgLogType::kError, "nonbasicFlag size error\n");
        result = kCheckLogicalError;
    }
    int num_basic = 0;
    for (std::int8_t flag : basis_.nonbasicFlag_)
        if (flag == 0) num_basic++;
    // A basis has one basic variable for each row, so the number of zero flags has to equal
    // num_row whatever the number of columns.
    if (num_basic != num_row) {
        hgDevLog(log, HgLogType::kError, "nonbasicFlag has %d, not %d basic variables\n", num_basic, num_row);
        hgDevLog(log, HgLogType::kError, "nonbasicFlag inconsistent\n");
        result = kCheckLogicalError;
    } else if (!flag_size_ok) {
        hgDevLog(log, HgLogType::kError, "nonbasicFlag inconsistent\n");
    }
    // This size error ends the check at once, because the loop below reads one entry of
    // basicIndex_ for each row.
    if (static_cast<int>(basis_.basicIndex_.size()) != num_row) {
        hgDevLog(log, HgLogType::kError, "basicIndex size error\n");
        return kCheckLogicalError;
    }
    // Works on a copy, so that variables already met can be marked with -1. With basicIndex_ = {2,
    // 2} the first entry turns flag[2] from 0 to -1 and the second finds -1, which exposes the
    // duplicate.
    std::vector<int> flag(basis_.nonbasicFlag_.begin(), basis_.nonbasicFlag_.end());
    for (int i = 0; i < num_row; i++) {
        const int v = basis_.basicIndex_[i];
        // The limit is the real length of the flags and not num_tot, because a wrong flag size has
        // been logged above without stopping the check.
        if (v < 0 || v >= static_cast<int>(flag.size())) {
            hgDevLog(log, HgLogType::kError, "Entry basicIndex_[%d] = %d is not basic\n", i, v);
            result = kCheckLogicalError;
            continue;
        }
        if (flag[v] == 1) {
            hgDevLog(log, HgLogType::kError, "Entry basicIndex_[%d] = %d is not basic\n", i, v);
            result = kCheckLogicalError;
        } else if (flag[v] == -1) {
            hgDevLog(log, HgLogType::kError, "Entry basicIndex_[%d] = %d is already basic\n", i, v);
            result = kCheckLogicalError;
        }
        flag[v] = -1;
    }
    return result;
}

// Tests the moves against the bounds of the LP itself and not the working bounds, which may be
// perturbed or replaced during a solve. A null pointer selects the LP held by this instance.
// Errors are counted by kind of bound and reported in one line.
DebugCheckResult EkkSimplex::checkNonbasicMovesAgainstLp(const HgLp* lp_given) const {
    if (options_->debug_level < kHgDebugLevelCostly) return kCheckNotChecked;
    const HgLp& lp = lp_given ? *lp_given : lp_;
    const HgLogOptions& log = options_->log_options;
    const int num_col = lp.num_col_;
    const int num_tot = num_col + lp.num_row_;
    // The sizes are compared with the LP that was passed in, which may differ from lp_. The loop
    // below indexes both vectors up to that size.
    if (static_cast<int>(basis_.nonbasicMove_.size()) != num_tot ||
        static_cast<int>(basis_.nonbasicFlag_.size()) != num_tot) {
        hgDevLog(log, HgLogType::kError, "nonbasicMove size error\n");
        return kCheckLogicalError;
    }
    int num_free = 0, num_lower = 0, num_upper = 0, num_boxed = 0, num_fixed = 0;
    for (int v = 0; v < num_tot; v++) {
        if (!basis_.nonbasicFlag_[v]) continue;
        double lower, upper;
        if (v < num_col) {
            lower = lp.col_lower_[v];
            upper = lp.col_upper_[v];
        } else {
            // A row variable is minus the row activity, so the bounds change sign and places: a
            // row in [2, 7] gives the variable the bounds [-7, -2].
            lower = -lp.row_upper_[v - num_col];
            upper = -lp.row_lower_[v - num_col];
        }
        const int move = basis_.nonbasicMove_[v];
        // The free case has to come first. After it, an infinite bound on one side implies that
        // the other side has a finite bound, and the later cases rely on this.
        if (lower == -kInf && upper == kInf) {
            if (move != 0) num_free++;
        } else if (upper == kInf) {
            if (move != kNonbasicMoveUp) num_lower++;
        } else if (lower == -kInf) {
            if (move != kNonbasicMoveDn) num_upper++;
        } else if (lower != upper) {
            // A boxed variable may rest at either bound, so both directions are accepted and only
            // a zero move is an error.
            if (move == 0) num_boxed++;
        } else {
            if (move != 0) num_fixed++;
        }
    }
    const int num_errors = num_free + num_lower + num_upper + num_boxed + num_fixed;
    if (num_errors) {
        hgDevLog(log, HgLogType::kError,
                 "There are %d nonbasicMove errors: %d free; %d lower; %d upper; %d boxed; %d fixed\n", num_errors,
                 num_free, num_lower, num_upper, num_boxed, num_fixed);
        return kCheckLogicalError;
    }
    return kCheckOk;
}

// This overload hands the level on without testing it, so deciding whether to check is left to
// CheckINVERT.
DebugCheckResult EkkSimplex::debugCheckInvert(const std::string& message, int alternative_debug_level) const {
    if (!simplex_nla_.lp_ || !simplex_nla_.options_) return kCheckNotChecked;
    return simplex_nla_.CheckINVERT(message, alternative_debug_level);
}

// A string literal selects this overload. It tests the level first, so the std::string is built
// only when a check is going to be requested.
DebugCheckResult EkkSimplex::debugCheckInvert(const char* message, int alternative_debug_level) const {
    if (!simplex_nla_.lp_ || !simplex_nla_.options_) return kCheckNotChecked;
    // A level of zero or more replaces the one in the options. A negative level, such as the -1
    // passed by debugRetainedDataOk, means that the options decide.
    const int level = alternative_debug_level >= 0 ? alternative_debug_level : simplex_nla_.options_->debug_level;
    if (level < kHgDebugLevelCostly) return kCheckNotChecked;
    return simplex_nla_.CheckINVERT(std::string(message), alternative_debug_level);
}

DebugCheckResult EkkSimplex::checkReadyToSolve(int algorithm, int phase) {
    if (options_->debug_level < kHgDebugLevelCheap) return kCheckNotChecked;
    const HgLogOptions& log = options_->log_options;
    if (!status_.has_basis || !status_.has_ar_matrix || !status_.has_nla || !status_.has_invert) {
        if (!status_.has_basis) hgDevLog(log, HgLogType::kError, "Not OK to solve since status.has_basis = %d\n", 0);
        if (!status_.has_ar_matrix)
            hgDevLog(log, HgLogType::kError, "Not OK to solve since status.has_ar_matrix = %d\n", 0);
        if (!status_.has_nla) hgDevLog(log, HgLogType::kError, "Not OK to solve since status.has_nla = %d\n", 0);
        if (!status_.has_dual_steepest_edge_weights)
            hgDevLog(log, HgLogType::kError, "Not OK to solve since status.has_dual_steepest_edge_weights = %d\n", 0);
        if (!status_.has_invert) hgDevLog(log, HgLogType::kError, "Not OK to solve since status.has_invert = %d\n", 0);
    }
    // The cheap level looks no further than the status flags. The contents of the basis and work
    // arrays are examined only from the costly level on.
    if (options_->debug_level < kHgDebugLevelCostly) return kCheckOk;
    // The structure comes first because it confirms the size of nonbasicFlag_, which the loop
    // below indexes for every variable. The work arrays come next, since checkNonbasicVariable
    // judges each variable by its working bounds.
    if (checkBasisStructure() == kCheckLogicalError) return kCheckLogicalError;
    if (!checkWorkArrays(algorithm, phase)) return kCheckLogicalError;
    const int num_tot = numTot();
    for (int v = 0; v < num_tot; v++)
        if (basis_.nonbasicFlag_[v] && !checkNonbasicVariable(v)) return kCheckLogicalError;
    return kCheckOk;
}

// Compares the working bounds, ranges and costs with the values derived from the LP, and stops at
// the first mismatch. Each half is skipped where the solver replaces or perturbs those values on
// purpose.
bool EkkSimplex::checkWorkArrays(int algorithm, int phase) const {
    const HgLogOptions& log = options_->log_options;
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    // Dual phase 1 works with bounds of its own, and perturbed bounds differ from the LP by
    // design, so equality can be demanded only outside these two situations.
    if (!(algorithm == kSimplexAlgorithmDual && phase == kSolvePhase1) && !info_.bounds_perturbed) {
        for (int j = 0; j < num_col; j++) {
            // A finite working bound has to equal the LP bound exactly. An infinite one is not
            // compared.
            if (info_.workLower_[j] > -kInf && info_.workLower_[j] != lp_.col_lower_[j]) {
                hgDevLog(log, HgLogType::kError, "For col %d, info.workLower_ should be %g but is %g\n", j,
                         lp_.col_lower_[j], info_.workLower_[j]);
                return false;
            }
            if (info_.workUpper_[j] < kInf && info_.workUpper_[j] != lp_.col_upper_[j]) {
                hgDevLog(log, HgLogType::kError, "For col %d, info.workUpper_ should be %g but is %g\n", j,
                         lp_.col_upper_[j], info_.workUpper_[j]);
                return false;
            }
        }
        for (int i = 0; i < num_row; i++) {
            const int v = num_col + i;
            if (info_.workLower_[v] > -kInf && info_.workLower_[v] != -lp_.row_upper_[i]) {
                hgDevLog(log, HgLogType::kError, "For row %d, info.workLower_ should be %g but is %g\n", i,
                         -lp_.row_upper_[i], info_.workLower_[v]);
                return false;
            }
            if (info_.workUpper_[v] < kInf && info_.workUpper_[v] != -lp_.row_lower_[i]) {
                hgDevLog(log, HgLogType::kError, "For row %d, info.workUpper_ should be %g but is %g\n", i,
                         -lp_.row_lower_[i], info_.workUpper_[v]);
                return false;
            }
        }
        for (int v = 0; v < num_tot; v++) {
            // The range is stored separately and has to follow every change of a bound. Two equal
            // infinities subtract to NaN, which is unequal even to itself, so a pair of NaN values
            // has to be accepted explicitly.
            const double range = info_.workUpper_[v] - info_.workLower_[v];
            if (info_.workRange_[v] != range && !(std::isnan(range) && std::isnan(info_.workRange_[v]))) {
                hgDevLog(log, HgLogType::kError, "For variable %d, info.workRange_ should be %g = %g - %g but is %g\n",
                         v, range, info_.workUpper_[v], info_.workLower_[v], info_.workRange_[v]);
                return false;
            }
        }
    }
    // In primal phase 1 the costs are slopes of the infeasibilities and have nothing to do with
    // the objective. Perturbed or shifted costs also differ from the LP, and so may the costs left
    // after an infeasible outcome.
    if (!(algorithm == kSimplexAlgorithmPrimal && phase == kSolvePhase1) &&
        model_status_ != HgModelStatus::kInfeasible && !info_.costs_perturbed && !info_.costs_shifted) {
        // The working costs carry the power-of-two factor of cost_scale_factor: compare with it applied.
        const double sense = static_cast<double>(static_cast<int>(lp_.sense_));
        // With cost_scale_factor 3 the factor is 8, so a cost of 2.5 with sense -1 is expected as
        // -20. Scaling by a power of two changes only the exponent, barring overflow or underflow,
        // so the exact comparison below is possible.
        const double cost_factor = std::ldexp(1.0, options_->cost_scale_factor);
        for (int j = 0; j < num_col; j++) {
            const double expected = sense * cost_factor * lp_.col_cost_[j];
            if (info_.workCost_[j] != expected) {
                hgDevLog(log, HgLogType::kError, "For col %d, info.workCost_ should be %g but is %g\n", j, expected,
                         info_.workCost_[j]);
                return false;
            }
        }
        // Row variables have no cost in the LP, so outside the situations excluded above their
        // working cost has to be exactly zero.
        for (int i = 0; i < num_row; i++) {
            if (info_.workCost_[num_col + i] != 0) {
                hgDevLog(log, HgLogType::kError, "For row %d, info.workCost_ should be zero but is %g\n", i,
                         info_.workCost_[num_col + i]);
                return false;
            }
        }
    }
    return true;
}

// Checks that move and value of one variable fit its working bounds. The cases run from free
// through one-sided and boxed to fixed, and each relies on the earlier ones having been excluded.
// A basic variable passes at once, as it need not sit at a bound.
bool EkkSimplex::checkNonbasicVariable(int v) const {
    if (!basis_.nonbasicFlag_[v]) return true;
    const HgLogOptions& log = options_->log_options;
    const int num_col = lp_.num_col_;
    const double lower = info_.workLower_[v];
    const double upper = info_.workUpper_[v];
    const double value = info_.workValue_[v];
    const int move = basis_.nonbasicMove_[v];
    if (lower == -kInf && upper == kInf) {
        if (move != kNonbasicMoveZe) {
            hgDevLog(log, HgLogType::kError,
                     "Free variable %d (lp.num_col_ = %d) [%11g, %11g, %11g] so nonbasic move should be zero but is  "
                     "%d\n",
                     v, num_col, lower, value, upper, move);
            return false;
        }
        // A free variable has no bound to rest on, so zero is the agreed nonbasic value.
        if (value != 0) {
            hgDevLog(log, HgLogType::kError,
                     "Free variable %d (lp.num_col_ = %d) so work value should be zero but is %g\n", v, num_col, value);
            return false;
        }
    } else if (lower == -kInf) {
        if (move != kNonbasicMoveDn) {
            hgDevLog(log, HgLogType::kError,
                     "Finite upper bound and infinite lower bound variable %d (lp.num_col_ = %d) [%11g, %11g, %11g] "
                     "so nonbasic move should be down but is  %d\n",
                     v, num_col, lower, value, upper, move);
            return false;
        }
        if (value != upper) {
            hgDevLog(log, HgLogType::kError,
                     "Finite upper bound and infinite lower bound variable %d (lp.num_col_ = %d) so work value "
                     "should be %g but is %g\n",
                     v, num_col, upper, value);
            return false;
        }
    } else if (upper == kInf) {
        if (move != kNonbasicMoveUp) {
            hgDevLog(log, HgLogType::kError,
                     "Finite lower bound and infinite upper bound variable %d (lp.num_col_ = %d) [%11g, %11g, %11g] "
                     "so nonbasic move should be up=%2d but is  %d\n",
                     v, num_col, lower, value, upper, 1, move);
            return false;
        }
        if (value != lower) {
            hgDevLog(log, HgLogType::kError,
                     "Finite lower bound and infinite upper bound variable %d (lp.num_col_ = %d) so work value "
                     "should be %g but is %g\n",
                     v, num_col, lower, value);
            return false;
        }
    } else if (lower != upper) {
        // With two different finite bounds the move is what tells at which one the variable rests,
        // so it may not be zero. The two tests below then tie the value to the bound that the move
        // names.
        if (move == kNonbasicMoveZe) {
            hgDevLog(log, HgLogType::kError,
                     "Boxed variable %d (lp.num_col_ = %d) [%11g, %11g, %11g] range %g so nonbasic move should be "
                     "up/down but is  %d\n",
                     v, num_col, lower, value, upper, upper - lower, move);
            return false;
        }
        if (move == kNonbasicMoveUp && value != lower) {
            hgDevLog(log, HgLogType::kError,
                     "Boxed variable %d (lp.num_col_ = %d) with kNonbasicMoveUp so work value should be %g but is "
                     "%g\n",
                     v, num_col, lower, value);
            return false;
        }
        if (move == kNonbasicMoveDn && value != upper) {
            hgDevLog(log, HgLogType::kError,
                     "Boxed variable %d (lp.num_col_ = %d) with kNonbasicMoveDn so work value should be %g but is "
                     "%g\n",
                     v, num_col, upper, value);
            return false;
        }
    } else {
        if (move != kNonbasicMoveZe) {
            hgDevLog(log, HgLogType::kError,
                     "Fixed variable %d (lp.num_col_ = %d) [%11g, %11g, %11g] so nonbasic move should be zero but is "
                     "%d\n",
                     v, num_col, lower, value, upper, move);
            return false;
        }
        // The bounds are equal here, so comparing with the lower one covers both.
        if (value != lower) {
            hgDevLog(log, HgLogType::kError,
                     "Fixed variable %d (lp.num_col_ = %d) so info.work value should be %g but is %g\n", v, num_col,
                     lower, value);
            return false;
        }
    }
    return true;
}

// Compares the caller's count and set of free variables with the working bounds and flags. The
// tests build on each other: total count, soundness of the set, its size, then its members.
DebugCheckResult EkkSimplex::NonbasicFreeColumnData(int num_free_col, HSet nonbasic_free_col_set) const {
    if (options_->debug_level < kHgDebugLevelCheap) return kCheckNotChecked;
    const HgLogOptions& log = options_->log_options;
    const int num_tot = numTot();
    int num_free = 0;
    // This count covers basic and nonbasic variables alike, and row variables as well as columns,
    // so num_free_col has to be counted in the same way.
    for (int v = 0; v < num_tot; v++)
        if (info_.workLower_[v] == -kInf && info_.workUpper_[v] == kInf) num_free++;
    if (num_free != num_free_col) {
        hgDevLog(log, HgLogType::kInfo, "NonbasicFreeColumnData: Number of free columns should be %d, not %d\n",
                 num_free, num_free_col);
        return kCheckLogicalError;
    }
    // Without free variables the set is not looked at, so its state does not matter in that case.
    if (!num_free) return kCheckOk;
    if (!nonbasic_free_col_set.debugCheck()) {
        hgDevLog(log, HgLogType::kInfo, "NonbasicFreeColumnData: HSet error\n");
        return kCheckLogicalError;
    }
    int num_nonbasic_free = 0;
    for (int v = 0; v < num_tot; v++)
        if (basis_.nonbasicFlag_[v] && info_.workLower_[v] == -kInf && info_.workUpper_[v] == kInf)
            num_nonbasic_free++;
    // Equal size together with the test of each member below shows that the set holds exactly the
    // nonbasic free variables. The size alone would miss a wrong member standing in for a right
    // one.
    if (num_nonbasic_free != nonbasic_free_col_set.count()) {
        hgDevLog(log, HgLogType::kInfo, "NonbasicFreeColumnData: Set should have %d entries, not %d\n",
                 num_nonbasic_free, nonbasic_free_col_set.count());
        return kCheckLogicalError;
    }
    const std::vector<int>& entry = nonbasic_free_col_set.entry();
    // The loop is limited by count() and not by the length of the entry vector, because count()
    // gives the number of current members.
    for (int k = 0; k < nonbasic_free_col_set.count(); k++) {
        const int v = entry[k];
        if (!basis_.nonbasicFlag_[v] || info_.workLower_[v] != -kInf || info_.workUpper_[v] != kInf) {
            hgDevLog(log, HgLogType::kInfo,
                     "NonbasicFreeColumnData: Variable %d in nonbasic free set has nonbasicFlag = %d and bounds "
                     "[%g, %g]\n",
                     v, static_cast<int>(basis_.nonbasicFlag_[v]), info_.workLower_[v], info_.workUpper_[v]);
            return kCheckLogicalError;
        }
    }
    return kCheckOk;
}

DebugCheckResult EkkSimplex::debugDseWeightsCheck(const char*) { return debugDualSteepestEdgeWeights(); }

// Measures how far the updated dual steepest edge weights have drifted from freshly computed ones.
// Below the expensive level it samples a few rows, and from that level on it recomputes all of
// them.
DebugCheckResult EkkSimplex::debugDualSteepestEdgeWeights() {
    if (options_->debug_level < kHgDebugLevelCostly) return kCheckNotChecked;
    const int num_row = lp_.num_row_;
    // Without rows, or with fewer weights than rows, there is nothing to compare, and the indexing
    // below would run past the end.
    if (num_row == 0 || static_cast<int>(dual_edge_weight_.size()) < num_row) return kCheckNotChecked;
    double norm = 0, error = 0;
    int num_checked = 0;
    if (options_->debug_level < kHgDebugLevelExpensive) {
        // The norm covers all rows although the error covers only the sampled ones, so the
        // relative error of a sample tends to be smaller than that of a full check.
        for (int i = 0; i < num_row; i++) norm += std::fabs(dual_edge_weight_[i]);
        // A tenth of the rows is sampled, but at least 1 and at most 10: 7 rows give 1, 55 give 5
        // and 500 give 10.
        num_checked = std::max(1, std::min(10, num_row / 10));
        HVector work;
        work.setup(num_row);
        ensureRandomVectors();
        for (int k = 0; k < num_checked; k++) {
            const int row = num_row == 1 ? 0 : random_.drawInt(num_row);
            error += std::fabs(dual_edge_weight_[row] - computeDualSteepestEdgeWeight(row, work));
        }
    } else {
        // The recomputation writes into dual_edge_weight_ itself, so the updated weights are
        // copied first to have something to compare with.
        const std::vector<double> kept = dual_edge_weight_;
        computeDualSteepestEdgeWeights();
        for (int i = 0; i < num_row; i++) {
            norm += std::fabs(dual_edge_weight_[i]);
            error += std::fabs(kept[i] - dual_edge_weight_[i]);
        }
        num_checked = num_row;
        // The updated weights are put back, so that switching on this check does not change the
        // weights with which the solver continues.
        dual_edge_weight_ = kept;
    }
    // A norm of zero would make the division meaningless, so the relative error is then taken as
    // zero.
    const double relative = norm > 0 ? error / norm : 0;
    // An error is reported only when it exceeds ten times the last one reported: after 1e-5 the
    // next has to be above 1e-4. This keeps a slow drift from filling the log.
    if (relative > 10 * debug_max_relative_dual_steepest_edge_weight_error) {
        const HgLogOptions& log = options_->log_options;
        hgDevLog(log, HgLogType::kInfo, "Call %2d; Tick %8d: ", debug_solve_call_num_,
                 debug_initial_build_synthetic_tick_);
        hgDevLog(log, HgLogType::kInfo,
                 "debugDualSteepestEdgeWeights   Iteration %5d: Checked %2d weights: error = %10.4g; norm = %10.4g; "
                 "relative error = %10.4g\n",
                 iteration_count_, num_checked, error, norm, relative);
        fflush(stdout);
        debug_max_relative_dual_steepest_edge_weight_error = relative;
        // A new maximum has been logged by now whatever its size. Only a relative error above 1e-3
        // is also returned as a large error.
        return relative > 1e-3 ? kCheckLargeError : kCheckOk;
    }
    return kCheckOk;
}
