// The solve of one LP held by the solver object: the dispatch between the
// direct solution of an LP without matrix entries, the interior-point and
// first-order solvers and the simplex method; the simplex entry that moves
// the LP into the simplex instance, scales and possibly dualises it, solves,
// unscales and cleans up; the factorisation of a given basis without a solve.
#include "tarvos/simplex/lp_solve.h"

#include <limits>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_hessian.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tarvos/model/hg_lp_scaling.h"
#include "tarvos/simplex/lp_other_solvers.h"
#include "tarvos/simplex/primal_ray.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

bool matrixHasNoEntries(const HgLp& lp) {
    const HgSparseMatrix& a = lp.a_matrix_;
    const int num_vec = a.isColwise() ? lp.num_col_ : lp.num_row_;
    if (static_cast<int>(a.start_.size()) <= num_vec) return true;
    return a.start_[num_vec] == 0;
}

// The interior-point solver drops free rows and needs at least one row left.
bool everyRowIsFree(const HgLp& lp) {
    for (int i = 0; i < lp.num_row_; ++i)
        if (lp.row_lower_[i] > -kInf || lp.row_upper_[i] < kInf) return false;
    return true;
}

// A free column with a cost and no entries in a row that binds makes the LP
// unbounded when it is feasible; the interior-point solver drops the free
// rows, so an entry in a free row does not count, and the iteration never
// settles on such a column.
bool hasEmptyFreeCostedColumn(const HgLp& lp) {
    const HgSparseMatrix& a = lp.a_matrix_;
    auto binds = [&](int i) {
        return i >= 0 && i < lp.num_row_ && (lp.row_lower_[i] > -kInf || lp.row_upper_[i] < kInf);
    };
    std::vector<char> used(static_cast<std::size_t>(lp.num_col_), 0);
    if (a.isColwise()) {
        for (int j = 0; j < lp.num_col_ && j + 1 < static_cast<int>(a.start_.size()); ++j)
            for (int k = a.start_[j]; k < a.start_[j + 1] && k < static_cast<int>(a.index_.size()); ++k)
                if (binds(a.index_[static_cast<std::size_t>(k)])) {
                    used[static_cast<std::size_t>(j)] = 1;
                    break;
                }
    } else {
        for (int i = 0; i < lp.num_row_ && i + 1 < static_cast<int>(a.start_.size()); ++i) {
            if (!binds(i)) continue;
            for (int k = a.start_[i]; k < a.start_[i + 1] && k < static_cast<int>(a.index_.size()); ++k) {
                const int j = a.index_[static_cast<std::size_t>(k)];
                if (j >= 0 && j < lp.num_col_) used[static_cast<std::size_t>(j)] = 1;
            }
        }
    }
    for (int j = 0; j < lp.num_col_; ++j)
        if (!used[static_cast<std::size_t>(j)] && lp.col_lower_[j] == -kInf && lp.col_upper_[j] == kInf &&
            lp.col_cost_[j] != 0)
            return true;
    return false;
}

HgStatus statusOfModelStatus(HgModelStatus s) {
    const int v = static_cast<int>(s);
    if (v >= static_cast<int>(HgModelStatus::kModelEmpty) && v <= static_cast<int>(HgModelStatus::kObjectiveTarget))
        return HgStatus::kOk;
    if (v >= static_cast<int>(HgModelStatus::kTimeLimit) && v <= static_cast<int>(HgModelStatus::kInterrupt))
        return HgStatus::kWarning;
    return HgStatus::kError;
}

// Checks on the unscaled LP that the instance holds the infeasibility that the
// solve of the scaled LP proved: its dual ray, else the multipliers of the
// primal simplex's phase-1 proof, taken back to the unscaled rows.
bool confirmInfeasibilityProof(EkkSimplex& ekk) {
    if (ekk.dual_ray_record_.index != -1) return ekk.proofOfPrimalInfeasibility();
    const std::vector<double>& scaled = ekk.infeasibility_proof_multiplier_;
    const int num_row = ekk.lp_.num_row_;
    if (static_cast<int>(scaled.size()) != num_row) return false;
    const HgScale& scale = ekk.lp_.scale_;
    const bool has_row_scale = scale.has_scaling && static_cast<int>(scale.row.size()) == num_row;
    HVector multiplier;
    multiplier.setup(num_row);
    for (int i = 0; i < num_row; i++) {
        if (scaled[i] == 0) continue;
        multiplier.array[i] = has_row_scale ? scaled[i] * scale.row[i] : scaled[i];
        multiplier.index[multiplier.count++] = i;
    }
    return ekk.proofOfPrimalInfeasibility(multiplier, 1);
}

// An infeasibility that the primal simplex proved in phase 1 leaves no dual
// ray record, only its multipliers. When they (taken back to the unscaled rows
// where they came from the scaled LP) prove the infeasibility of the LP the
// instance holds, they become the dual ray: its values, with the row of the
// largest multiplier as the record's row and sign +1.
void recordPhase1DualRay(EkkSimplex& ekk) {
    if (ekk.dual_ray_record_.index != -1) return;
    const std::vector<double>& found = ekk.infeasibility_proof_multiplier_;
    const int num_row = ekk.lp_.num_row_;
    if (num_row <= 0 || static_cast<int>(found.size()) != num_row) return;
    const HgScale& scale = ekk.lp_.scale_;
    const bool has_row_scale = scale.has_scaling && static_cast<int>(scale.row.size()) == num_row;
    ekk.setNlaPointers(ekk.lp_);
    // The multipliers belong to the scaled LP when a scaled solve proved the
    // infeasibility, else to the LP as it is: the proof decides.
    for (int unscale = has_row_scale ? 1 : 0; unscale >= 0; unscale--) {
        HVector multiplier;
        multiplier.setup(num_row);
        std::vector<double> ray(num_row, 0.0);
        int largest = -1;
        for (int i = 0; i < num_row; i++) {
            if (found[i] == 0) continue;
            ray[i] = unscale ? found[i] * scale.row[i] : found[i];
            multiplier.array[i] = ray[i];
            multiplier.index[multiplier.count++] = i;
            if (largest < 0 || std::fabs(ray[i]) > std::fabs(ray[largest])) largest = i;
        }
        if (largest < 0) return;
        if (!ekk.proofOfPrimalInfeasibility(multiplier, 1)) continue;
        ekk.dual_ray_record_.index = largest;
        ekk.dual_ray_record_.sign = 1;
        ekk.dual_ray_record_.value = std::move(ray);
        return;
    }
}

// Moves the LP held by the simplex instance back to the solver object.
void moveLpBack(LpSolveContext& context) {
    context.lp_ = std::move(context.ekk_instance_.lp_);
    context.lp_.is_moved_ = false;
}
}  // namespace

void invalidateLpSolveInfo(HgInfo& info) {
    info.objective_function_value = 0;
    info.primal_solution_status = kSolutionStatusNone;
    info.dual_solution_status = kSolutionStatusNone;
    info.num_primal_infeasibilities = -1;
    info.max_primal_infeasibility = kInf;
    info.sum_primal_infeasibilities = kInf;
    info.num_dual_infeasibilities = -1;
    info.max_dual_infeasibility = kInf;
    info.sum_dual_infeasibilities = kInf;
}

HgStatus dispatchLpSolve(LpSolveContext& context, const std::string& message) {
    HgOptions& options = context.options_;
    const HgLogOptions& log = options.log_options;
    HgLp& lp = context.lp_;
    context.model_status_ = HgModelStatus::kNotset;
    invalidateLpSolveInfo(context.info_);
    hgUserLog(log, HgLogType::kInfo, "%s\n", message.c_str());
    HgStatus status = HgStatus::kOk;
    if (options.debug_level >= 1) {
        status = hgMergeCallStatus(log, assessLp(lp, options), status, "assessLp");
        if (status == HgStatus::kError) return status;
    }
    bool simplex_result = false;
    if (lp.num_row_ == 0 || matrixHasNoEntries(lp)) {
        status = hgMergeCallStatus(log,
                                   solveUnconstrainedLp(options, lp, context.model_status_, context.info_,
                                                        context.solution_, context.basis_),
                                   status, "solveUnconstrainedLp");
        if (status == HgStatus::kError) return status;
    } else {
        bool ipm = options.solver == "ipm" || options.run_centring;
        if (ipm && everyRowIsFree(lp)) {
            hgUserLog(log, HgLogType::kInfo, "Every row is free: solving the LP with the simplex method\n");
            ipm = false;
        }
        if (ipm && hasEmptyFreeCostedColumn(lp)) {
            hgUserLog(log, HgLogType::kInfo,
                      "A free column without entries in a bounded row has a cost: solving the LP with the simplex method\n");
            ipm = false;
        }
        const bool pdhg = !ipm && options.solver == "pdhg";
        if (!ipm && !pdhg) {
            status = hgMergeCallStatus(log, solveLpSimplex(context), status, "solveLpSimplex");
            simplex_result = true;
        } else {
            HgStatus call_status;
            const char* label = ipm ? "solveLpIpk" : "solveLpPdhg";
            try {
                call_status = ipm ? solveLpIpk(options, context.timer_, lp, context.basis_, context.solution_,
                                               context.model_status_, context.info_, &context.callback_)
                                  : solveLpPdhg(options, context.timer_, lp, context.basis_, context.solution_,
                                                context.model_status_, context.info_);
            } catch (const std::exception& e) {
                hgUserLog(log, HgLogType::kError, ipm ? "Exception %s in solveLpIpk\n" : "Exception %s in solveLpPdhg\n",
                          e.what());
                call_status = HgStatus::kError;
            }
            if (ipm && call_status == HgStatus::kError && !options.run_centring) {
                // The interior-point solver failed (a breakdown of its linear
                // algebra, a model it cannot load): the LP still has an
                // answer, and the simplex method gives it.
                hgUserLog(log, HgLogType::kWarning, "IPK failed: solving the LP with the simplex method\n");
                context.model_status_ = HgModelStatus::kNotset;
                status = hgMergeCallStatus(log, solveLpSimplex(context), status, "solveLpSimplex");
                simplex_result = true;
            } else {
                status = hgMergeCallStatus(log, call_status, status, label);
                if (status == HgStatus::kError) return status;
                correctSolutionResiduals(context);
                HgInfo& info = context.info_;
                info.objective_function_value = lp.objectiveValue(context.solution_.col_value);
                getKktFailures(options, lp, context.solution_, context.basis_, info);
                // An interior point that no clean-up solve follows is judged
                // beyond the rounding of the sums that make up its row
                // activities and reduced costs, as the simplex method's
                // points are.
                if (ipm && !context.basis_.valid && (options.run_crossover == "false" || options.run_centring))
                    recountInfeasibilitiesBeyondRounding(lp, context.solution_, options.primal_feasibility_tolerance,
                                                         options.dual_feasibility_tolerance, info);
                if (context.model_status_ == HgModelStatus::kOptimal) {
                    if (pdhg) {
                        bool warned = false;
                        if (info.num_primal_infeasibilities != 0) {
                            hgUserLog(log, HgLogType::kWarning,
                                      "PDHG claims optimality, but with num/max/sum %d / %9.4g / %9.4g primal "
                                      "infeasibilities\n",
                                      info.num_primal_infeasibilities, info.max_primal_infeasibility,
                                      info.sum_primal_infeasibilities);
                            warned = true;
                        } else if (info.num_dual_infeasibilities != 0) {
                            hgUserLog(log, HgLogType::kWarning,
                                      "PDHG claims optimality, but with num/max/sum %d / %9.4g / %9.4g dual "
                                      "infeasibilities\n",
                                      info.num_dual_infeasibilities, info.max_dual_infeasibility,
                                      info.sum_dual_infeasibilities);
                            warned = true;
                        }
                        if (warned) {
                            hgUserLog(log, HgLogType::kWarning,
                                      "                        and          max/sum     %9.4g / %9.4g complementarity "
                                      "violations\n",
                                      info.max_complementarity_violation, info.sum_complementarity_violations);
                            hgUserLog(log, HgLogType::kWarning,
                                      "                        so set model status to \"unknown\"\n");
                        }
                    }
                    if (info.num_primal_infeasibilities > 0 || info.num_dual_infeasibilities != 0)
                        context.model_status_ = HgModelStatus::kUnknown;
                }
                // The dual infeasibilities test only the signs of the column
                // duals. An interior point far out on an unbounded optimal dual
                // face carries row duals of 1e10 and more: without a basis that
                // the simplex method could finish from, its answer is optimal
                // only when its column duals, as corrected above, meet the
                // exact reduced costs of its row duals.
                if (ipm && context.model_status_ == HgModelStatus::kOptimal && !context.basis_.valid) {
                    int worst_col = -1;
                    double worst_residual = 0;
                    if (!dualResidualOk(lp, context.solution_, options.dual_residual_tolerance, worst_col,
                                        worst_residual)) {
                        hgUserLog(log, HgLogType::kWarning,
                                  "Interior-point duals miss the reduced cost of column %d by %g: model status is "
                                  "unknown\n",
                                  worst_col, worst_residual);
                        context.model_status_ = HgModelStatus::kUnknown;
                    }
                }
                if (pdhg) {
                    if (context.model_status_ == HgModelStatus::kUnboundedOrInfeasible &&
                        info.num_primal_infeasibilities == 0)
                        context.model_status_ = HgModelStatus::kUnbounded;
                } else {
                    // The interior-point solver judges infeasibility by diverging
                    // objectives, which a ray of an unbounded LP can mimic; its
                    // verdict is settled by the simplex method like an unknown one.
                    const bool unwelcome = context.model_status_ == HgModelStatus::kUnknown ||
                                           context.model_status_ == HgModelStatus::kInfeasible ||
                                           (context.model_status_ == HgModelStatus::kUnboundedOrInfeasible &&
                                            !options.allow_unbounded_or_infeasible);
                    // An optimal crossover basis whose duals improve the
                    // objective inside the tolerance, in a direction without
                    // bound, may hide a primal ray: the simplex method, from
                    // that basis, tests it.
                    const bool may_hide_ray = context.model_status_ == HgModelStatus::kOptimal &&
                                              context.basis_.valid &&
                                              basisMayHidePrimalRay(lp, context.solution_, context.basis_);
                    if (may_hide_ray) {
                        hgUserLog(log, HgLogType::kInfo,
                                  "IPK basis has duals of the improving sign in directions without bound: checked by "
                                  "simplex\n");
                        status = hgMergeCallStatus(log, solveLpSimplex(context), HgStatus::kOk, "solveLpSimplex");
                        simplex_result = true;
                    } else if (unwelcome) {
                        const std::string crossover = options.run_centring ? "false" : options.run_crossover;
                        hgUserLog(log, HgLogType::kWarning,
                                  "Unwelcome IPK status of %s: basis is %svalid; solution is %svalid; run_crossover is "
                                  "\"%s\"\n",
                                  hgModelStatusToString(context.model_status_).c_str(),
                                  context.basis_.valid ? "" : "not ", context.solution_.value_valid ? "" : "not ",
                                  crossover.c_str());
                        // Without crossover an unknown point is the user's answer, but a
                        // verdict of infeasibility is a claim about the LP: it is settled
                        // by the simplex method all the same.
                        const bool verdict = context.model_status_ != HgModelStatus::kUnknown;
                        if ((options.run_crossover != "false" || verdict) && !options.run_centring) {
                            hgUserLog(log, HgLogType::kWarning, "IPK solution is imprecise, so clean up with simplex\n");
                            status = hgMergeCallStatus(log, solveLpSimplex(context), HgStatus::kOk, "solveLpSimplex");
                            simplex_result = true;
                        }
                    }
                }
            }
        }
    }
    if (simplex_result) {
        if (status == HgStatus::kError) return status;
        if (!solutionSizesMatchLp(context.solution_, lp)) {
            hgUserLog(log, HgLogType::kError, "Inconsistent solution returned from solver\n");
            return HgStatus::kError;
        }
        // Values computed through an ill-conditioned basis can leave the row
        // activities of the columns' values outside the row bounds although
        // the basic row values that optimality was judged by are within them:
        // such a point is no optimal answer.
        if (context.model_status_ == HgModelStatus::kOptimal) {
            const double residual = rowActivityViolation(lp, context.solution_, options.primal_feasibility_tolerance);
            if (residual > 0) {
                hgUserLog(log, HgLogType::kWarning,
                          "Simplex solution: the row activities of its column values leave the row bounds by up to "
                          "%g: model status is unknown\n",
                          residual);
                context.model_status_ = HgModelStatus::kUnknown;
                status = hgMergeCallStatus(log, HgStatus::kWarning, status, "solveLpSimplex");
            }
        }
    }
    HgHessian no_hessian;
    no_hessian.clear();
    if (debugHgLpSolution(message, options, lp, no_hessian, context.solution_, context.basis_, context.model_status_,
                          context.info_, true) == kCheckLogicalError)
        return HgStatus::kError;
    return status;
}

HgStatus solveUnconstrainedLp(const HgOptions& options, const HgLp& lp, HgModelStatus& model_status, HgInfo& info,
                              HgSolution& solution, HgBasis& basis) {
    model_status = HgModelStatus::kNotset;
    invalidateLpSolveInfo(info);
    if (lp.num_row_ > 0 && !matrixHasNoEntries(lp)) return HgStatus::kError;
    hgUserLog(options.log_options, HgLogType::kInfo, "Solving an unconstrained LP with %d columns\n", lp.num_col_);
    const int num_col = lp.num_col_;
    const int num_row = lp.num_row_;
    solution.col_value.assign(num_col, 0);
    solution.col_dual.assign(num_col, 0);
    basis.col_status.assign(num_col, HgBasisStatus::kNonbasic);
    solution.row_value.clear();
    solution.row_dual.clear();
    basis.row_status.clear();
    info.num_primal_infeasibilities = 0;
    info.max_primal_infeasibility = 0;
    info.sum_primal_infeasibilities = 0;
    info.num_dual_infeasibilities = 0;
    info.max_dual_infeasibility = 0;
    info.sum_dual_infeasibilities = 0;
    const double primal_tolerance = options.primal_feasibility_tolerance;
    const double dual_tolerance = options.dual_feasibility_tolerance;
    double objective = lp.offset_;
    auto addPrimal = [&](double p) {
        if (p > primal_tolerance) info.num_primal_infeasibilities++;
        info.sum_primal_infeasibilities += p;
        info.max_primal_infeasibility = std::max(info.max_primal_infeasibility, p);
    };
    auto addDual = [&](double q) {
        if (q > dual_tolerance) info.num_dual_infeasibilities++;
        info.sum_dual_infeasibilities += q;
        info.max_dual_infeasibility = std::max(info.max_dual_infeasibility, q);
    };
    for (int i = 0; i < num_row; i++) {
        solution.row_value.push_back(0);
        solution.row_dual.push_back(0);
        basis.row_status.push_back(HgBasisStatus::kBasic);
        double p = 0;
        if (lp.row_lower_[i] > primal_tolerance) p = lp.row_lower_[i];
        else if (lp.row_upper_[i] < -primal_tolerance) p = -lp.row_upper_[i];
        addPrimal(p);
    }
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    for (int j = 0; j < num_col; j++) {
        const double c = lp.col_cost_[j];
        const double d = sense * c;
        const double l = lp.col_lower_[j];
        const double u = lp.col_upper_[j];
        double p = 0, q = 0, value;
        HgBasisStatus status;
        if (l > u) {
            if (l < kInf) {
                value = l;
                status = HgBasisStatus::kLower;
                p = l - u;
                q = std::max(0.0, -d);
            } else if (u > -kInf) {
                value = u;
                status = HgBasisStatus::kUpper;
                p = l - u;
                q = std::max(0.0, d);
            } else {
                value = 0;
                status = HgBasisStatus::kZero;
                p = kInf;
                q = std::fabs(d);
            }
        } else if (l == -kInf && u == kInf) {
            value = 0;
            status = HgBasisStatus::kZero;
            q = std::fabs(d);
        } else if (d >= dual_tolerance) {
            if (l > -kInf) {
                value = l;
                status = HgBasisStatus::kLower;
            } else {
                value = u;
                status = HgBasisStatus::kUpper;
                q = d;
            }
        } else if (d <= -dual_tolerance) {
            if (u < kInf) {
                value = u;
                status = HgBasisStatus::kUpper;
            } else {
                value = l;
                status = HgBasisStatus::kLower;
                q = -d;
            }
        } else {
            if (l > -kInf) {
                value = l;
                status = HgBasisStatus::kLower;
            } else {
                value = u;
                status = HgBasisStatus::kUpper;
            }
            q = std::fabs(d);
        }
        solution.col_value[j] = value;
        solution.col_dual[j] = sense * d;
        basis.col_status[j] = status;
        if (value != 0) objective += value * c;
        addPrimal(p);
        addDual(q);
    }
    info.objective_function_value = objective;
    solution.value_valid = true;
    solution.dual_valid = true;
    basis.valid = true;
    basis.usable = true;
    info.basis_validity = kBasisValidityValid;
    info.primal_solution_status = solutionStatusFromCount(info.num_primal_infeasibilities);
    info.dual_solution_status = solutionStatusFromCount(info.num_dual_infeasibilities);
    if (info.num_primal_infeasibilities) model_status = HgModelStatus::kInfeasible;
    else if (info.num_dual_infeasibilities) model_status = HgModelStatus::kUnbounded;
    else model_status = HgModelStatus::kOptimal;
    return HgStatus::kOk;
}

namespace {
// The row activities of a point's column values and the sums of the
// magnitudes of their terms, summed column by column. Checked after every
// optimal simplex solve: the arrays keep their capacity between the calls of
// a thread.
struct RowActivitySums {
    std::vector<double> activity, size;
    void reset(int num_row) {
        activity.assign(num_row, 0.0);
        size.assign(num_row, 0.0);
    }
    // A column at zero adds a zero to every sum (the entries are finite).
    void addColumn(const HgSparseMatrix& a, int j, double x) {
        double* activity_data = activity.data();
        double* size_data = size.data();
        for (int k = a.start_[j]; k < a.start_[j + 1]; k++) {
            const double term = a.value_[k] * x;
            activity_data[a.index_[k]] += term;
            size_data[a.index_[k]] += std::fabs(term);
        }
    }
    // The basic values meet the tolerance in the scaled LP; unscaling and the
    // rounding of large terms widen that, so a violation counts only beyond
    // ten times the tolerance relative to the row's terms.
    double excess(const HgLp& lp, double tolerance) const {
        const int num_row = lp.num_row_;
        const double* row_activity = activity.data();
        const double* row_size = size.data();
        const double* row_lower = lp.row_lower_.data();
        const double* row_upper = lp.row_upper_.data();
        const double ten_tolerance = 10 * tolerance;
        double most = 0;
        int i = 0;
#if defined(__SSE2__)
        // Two rows at a time. Each lane keeps the largest excess of its rows
        // (a NaN replaces nothing, as in std::max(most, excess)) and starts
        // from +0, which only a larger value replaces: the largest of the
        // lanes is the largest of all.
        const __m128d ten = _mm_set1_pd(ten_tolerance);
        const __m128d one = _mm_set1_pd(1.0);
        __m128d lanes = _mm_setzero_pd();
        for (; i + 2 <= num_row; i += 2) {
            const __m128d a = _mm_loadu_pd(row_activity + i);
            const __m128d allowed = _mm_mul_pd(ten, _mm_add_pd(one, _mm_loadu_pd(row_size + i)));
            const __m128d below = _mm_sub_pd(_mm_loadu_pd(row_lower + i), a);
            const __m128d above = _mm_sub_pd(a, _mm_loadu_pd(row_upper + i));
            // std::max(below, above) and std::max(lanes, outside - allowed)
            const __m128d outside = _mm_max_pd(above, below);
            lanes = _mm_max_pd(_mm_sub_pd(outside, allowed), lanes);
        }
        double lane[2];
        _mm_storeu_pd(lane, lanes);
        most = std::max(most, lane[0]);
        most = std::max(most, lane[1]);
#endif
        for (; i < num_row; i++) {
            const double allowed = ten_tolerance * (1 + row_size[i]);
            const double outside = std::max(row_lower[i] - row_activity[i], row_activity[i] - row_upper[i]);
            most = std::max(most, outside - allowed);
        }
        return most;
    }
};

RowActivitySums& rowActivitySums() {
    thread_local RowActivitySums sums;
    return sums;
}

bool pointSizesMatchLp(const HgLp& lp, const HgSolution& solution) {
    return static_cast<int>(solution.col_value.size()) == lp.num_col_ &&
           static_cast<int>(solution.row_value.size()) == lp.num_row_;
}

}  // namespace

double rowActivityViolation(HgLp& lp, const HgSolution& solution, double tolerance) {
    if (!pointSizesMatchLp(lp, solution)) return 0;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    RowActivitySums& sums = rowActivitySums();
    sums.reset(lp.num_row_);
    for (int j = 0; j < lp.num_col_; j++) {
        const double x = solution.col_value[j];
        if (x != 0) sums.addColumn(a, j, x);
    }
    return sums.excess(lp, tolerance);
}

namespace {
// c_j - (A'y)_j of a column-wise matrix, the products exact and the sum compensated.
HgDoubleDouble exactReducedCost(const HgLp& lp, const std::vector<double>& row_dual, int j) {
    const HgSparseMatrix& a = lp.a_matrix_;
    HgDoubleDouble reduced(lp.col_cost_[j]);
    for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
        reduced -= HgDoubleDouble(a.value_[el]) * row_dual[a.index_[el]];
    return reduced;
}

// c_j - (A'y)_j - z_j summed in plain double, the sum of the magnitudes of
// its terms (1 + |c_j| + sum |a_ij y_i|, in entry order) and a bound on how
// far the exact value of c_j - (A'y)_j - z_j, and the compensated sum of
// exactReducedCost less z_j, may lie from the plain sum. A plain sum of k
// rounded terms misses the exact one by at most (k u / (1 - k u)) times the
// sum of the terms' magnitudes (u the unit round-off, 2^-53), each rounded
// product by u of itself and, where it underflows, by 2^-1075; the
// compensated sum lies far closer still. The bound takes eight times the
// first and adds the second per term, so that the rounding of the bound's
// own arithmetic is covered too.
struct PlainReducedCost {
    double value;      // the plain sum
    double magnitude;  // 1 + |c_j| + sum |a_ij y_i|
    double slack;      // the bound on the distance
};

PlainReducedCost plainReducedCost(const HgSparseMatrix& a, const HgLp& lp, const std::vector<double>& row_dual,
                                  double col_dual, int j) {
    constexpr double kEpsilon = 2.220446049250313e-16;  // 2u
    constexpr double kUnderflow = 1e-300;
    const double cost = lp.col_cost_[j];
    double value = cost;
    double magnitude = 1 + std::fabs(cost);
    const int start = a.start_[j];
    const int end = a.start_[j + 1];
    for (int el = start; el < end; ++el) {
        const double term = a.value_[el] * row_dual[a.index_[el]];
        value -= term;
        magnitude += std::fabs(term);
    }
    value -= col_dual;
    const double terms = end - start + 4;
    const double slack = 4 * terms * kEpsilon * (magnitude + std::fabs(col_dual)) + terms * kUnderflow;
    return {value, magnitude, slack};
}

// Whether the compensated |c_j - (A'y)_j - z_j| is certainly at most limit,
// judged from the plain sum alone (false for a NaN or an undecided case).
// Terms near the top of the double range are left to the compensated sum,
// whose split of a factor beyond 2^995 overflows to a NaN.
bool certainlyWithin(const PlainReducedCost& plain, double limit) {
    return plain.magnitude < 1e290 && (std::fabs(plain.value) + plain.slack) * (1 + 1e-12) <= limit;
}

// Whether some column dual misses c_j - (A'y)_j by more than the tolerance
// times the magnitude of the sum's terms. The plain sum settles all but the
// columns that come close to that limit; those take the compensated sum.
bool dualsMissTheirTerms(HgLp& lp, const HgSolution& solution, double tolerance) {
    if (!solution.dual_valid || static_cast<int>(solution.col_dual.size()) != lp.num_col_ ||
        static_cast<int>(solution.row_dual.size()) != lp.num_row_)
        return false;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; ++j) {
        const PlainReducedCost plain = plainReducedCost(a, lp, solution.row_dual, solution.col_dual[j], j);
        const double limit = tolerance * plain.magnitude;
        if (certainlyWithin(plain, limit)) continue;
        HgDoubleDouble r = exactReducedCost(lp, solution.row_dual, j);
        r -= solution.col_dual[j];
        if (std::fabs(r.value()) > limit) return true;
    }
    return false;
}
}  // namespace

bool dualResidualOk(HgLp& lp, const HgSolution& solution, double tolerance, int& worst_col, double& worst_residual) {
    worst_col = -1;
    worst_residual = 0;
    if (!solution.dual_valid || static_cast<int>(solution.col_dual.size()) != lp.num_col_ ||
        static_cast<int>(solution.row_dual.size()) != lp.num_row_)
        return true;
    lp.a_matrix_.ensureColwise();
    const HgSparseMatrix& a = lp.a_matrix_;
    bool ok = true;
    double worst_ratio = 0;
    for (int j = 0; j < lp.num_col_; ++j) {
        // A reduced cost of 1e10 (entries of 1e5 beside duals of 1e5) has
        // last places of 1e-6 whatever is done: no stored dual comes closer
        // to it than half of its own last place, which is not held against it.
        const double z = std::fabs(solution.col_dual[j]);
        const double allowed =
            tolerance * (1 + std::fabs(lp.col_cost_[j])) + 0.5 * (std::nextafter(z, kInf) - z);
        // A column whose residual is certainly within what is allowed and
        // certainly no worse, relative to it, than the worst so far changes
        // nothing below: the plain sum settles it.
        const PlainReducedCost plain = plainReducedCost(a, lp, solution.row_dual, solution.col_dual[j], j);
        if (certainlyWithin(plain, allowed) && certainlyWithin(plain, worst_ratio * allowed * (1 - 1e-12)))
            continue;
        HgDoubleDouble r = exactReducedCost(lp, solution.row_dual, j);
        r -= solution.col_dual[j];
        const double residual = std::fabs(r.value());
        // a NaN residual fails as well
        if (!(residual <= allowed)) ok = false;
        const double ratio = residual / allowed;
        if (!(ratio <= worst_ratio)) {
            worst_ratio = ratio;
            worst_col = j;
            worst_residual = residual;
        }
    }
    return ok;
}

void computeUnscaledInfeasibilities(const HgOptions& options, const HgScale& scale, const SimplexBasis& basis,
                                    const SimplexWorkData& info, HgInfo& out) {
    out.num_primal_infeasibilities = 0;
    out.max_primal_infeasibility = 0;
    out.sum_primal_infeasibilities = 0;
    out.num_dual_infeasibilities = 0;
    out.max_dual_infeasibility = 0;
    out.sum_dual_infeasibilities = 0;
    const int num_col = scale.num_col;
    const int num_row = scale.num_row;
    const int num_tot = num_col + num_row;
    const double dual_tolerance = options.dual_feasibility_tolerance;
    const double primal_tolerance = options.primal_feasibility_tolerance;
    for (int v = 0; v < num_tot; v++) {
        if (!basis.nonbasicFlag_[v]) continue;
        const double lower = info.workLower_[v];
        const double upper = info.workUpper_[v];
        if (lower == upper) continue;
        const double factor = v < num_col ? scale.cost / scale.col[v] : scale.row[v - num_col] * scale.cost;
        const double dual = factor * info.workDual_[v];
        const double infeasibility =
            (lower == -kInf && upper == kInf) ? std::fabs(dual) : -basis.nonbasicMove_[v] * dual;
        if (infeasibility > 0) {
            if (infeasibility >= dual_tolerance) out.num_dual_infeasibilities++;
            out.max_dual_infeasibility = std::max(out.max_dual_infeasibility, infeasibility);
            out.sum_dual_infeasibilities += infeasibility;
        }
    }
    for (int i = 0; i < num_row; i++) {
        const int v = basis.basicIndex_[i];
        const double factor = v < num_col ? scale.col[v] : 1.0 / scale.row[v - num_col];
        const double value = factor * info.baseValue_[i];
        const double lower = factor * info.baseLower_[i];
        const double upper = factor * info.baseUpper_[i];
        double infeasibility = 0;
        if (lower - primal_tolerance > value) infeasibility = lower - value;
        else if (value > upper + primal_tolerance) infeasibility = value - upper;
        if (infeasibility > 0) {
            out.num_primal_infeasibilities++;
            out.max_primal_infeasibility = std::max(out.max_primal_infeasibility, infeasibility);
            out.sum_primal_infeasibilities += infeasibility;
        }
    }
    out.primal_solution_status =
        out.num_primal_infeasibilities == 0 ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
    out.dual_solution_status = out.num_dual_infeasibilities == 0 ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
}

HgStatus returnFromSolveLpSimplex(LpSolveContext& context, HgStatus return_status) {
    EkkSimplex& ekk = context.ekk_instance_;
    context.info_.simplex_iteration_count = ekk.iteration_count_;
    if (return_status == HgStatus::kError) {
        ekk.clearData();
        return HgStatus::kError;
    }
    ekk.setNlaPointers(context.lp_);
    if (ekk.debugCheckInvert("HApp: returnFromSolveLpSimplex", -1) == kCheckError) {
        hgUserLog(context.options_.log_options, HgLogType::kError,
                  "Error in basis matrix inverse after solving the LP\n");
        return_status = HgStatus::kError;
    }
    if (context.model_status_ == HgModelStatus::kOptimal) {
        context.info_.max_complementarity_violation = 0;
        context.info_.sum_complementarity_violations = 0;
    }
    return return_status;
}

// Common end of an error inside the simplex entry: the instance is cleared.
static HgStatus simplexErrorExit(LpSolveContext& context) {
    EkkSimplex& ekk = context.ekk_instance_;
    context.info_.simplex_iteration_count = ekk.iteration_count_;
    if (context.lp_.is_moved_) {
        moveLpBack(context);
        context.lp_.unapplyScale();
    }
    ekk.clearData();
    return HgStatus::kError;
}

namespace {

// Statuses with which a solve ends without deciding the LP.
bool modelStatusIsUndecided(HgModelStatus status) {
    switch (status) {
        case HgModelStatus::kNotset:
        case HgModelStatus::kSolveError:
        case HgModelStatus::kUnboundedOrInfeasible:
        case HgModelStatus::kTimeLimit:
        case HgModelStatus::kIterationLimit:
        case HgModelStatus::kUnknown: return true;
        default: return false;
    }
}

// The primal ray that the instance records after a solve ending unbounded,
// computed through its factorisation and checked over the unscaled columns:
// the record with its values, when the check holds.
bool unscaledPrimalRay(EkkSimplex& ekk, SimplexRayRecord& ray) {
    const SimplexRayRecord& record = ekk.primal_ray_record_;
    if (record.index < 0 || !ekk.status_.has_invert) return false;
    const int move = -record.sign;
    HVector column;
    column.setup(ekk.lp_.num_row_);
    ekk.ftranPivotColumn(record.index, column);
    ekk.refinePivotColumn(record.index, column);
    std::vector<double> direction, value;
    if (!primalDirectionIsRay(ekk, record.index, move, column, direction, value)) return false;
    if (exactEdgeLeavesARowSide(ekk, record.index, move)) return false;
    ray = record;
    ray.value = std::move(direction);
    return true;
}

// Whether the direction d over the columns of lp (unscaled, column-wise)
// gains along the objective more than kLargestProofValue times the movement
// it leaves on rows towards a finite side, the sums held exactly. A dual
// solution (y, z) of the LP has c'd = y'A d + z'd >= -max |y_i| times that
// movement, so only such a ray refutes an optimum of the LP's own solve:
// one that moves a row by 5e-9 per unit of gain 1 (rows 7 x0 + 7 x1 and
// 7 x0 + 7.000000005 x1 held at 0) meets the tolerance and no more.
bool rayRefutesOptimum(const HgLp& lp, const std::vector<double>& d) {
    if (static_cast<int>(d.size()) != lp.num_col_) return false;
    const HgSparseMatrix& a = lp.a_matrix_;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    HgExactSum margin;
    std::vector<HgExactSum> row_move(lp.num_row_);
    for (int j = 0; j < lp.num_col_; ++j) {
        if (d[j] == 0) continue;
        if ((lp.col_lower_[j] > -kHgInf && d[j] < 0) || (lp.col_upper_[j] < kHgInf && d[j] > 0)) return false;
        margin.addProduct(-sense * lp.col_cost_[j], d[j]);
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) row_move[a.index_[el]].addProduct(a.value_[el], d[j]);
    }
    for (int i = 0; i < lp.num_row_; ++i) {
        const HgExactSum& r = row_move[i];
        if (!r.exact()) return false;
        const int s = r.sign();
        if ((s < 0 && lp.row_lower_[i] > -kHgInf) || (s > 0 && lp.row_upper_[i] < kHgInf))
            margin.addScaled(-s * kLargestProofValue, r);
    }
    return margin.exact() && margin.sign() > 0;
}

// Whether the column values of a solution meet the bounds and rows of the LP
// within the tolerance, the activities summed exactly from the values (and
// handed out in row_activity when it is given). A row may be met within the
// tolerance beyond the rounding of the values themselves, rounding_ulps units
// in the last place of its terms: beside a column at 2e12 no double meets the
// row 0.5 x0 + x1 = 1 closer than 1.2e-4.
// With rounding_ulps 0 the rows are held to the tolerance alone; rows whose
// rounding exceeds most_rounding are not judged (false).
bool pointMeetsLp(const HgLp& lp, const HgSolution& solution, double tolerance,
                  std::vector<double>* row_activity = nullptr, double rounding_ulps = 0.0,
                  double most_rounding = kHgInf) {
    if (!solution.value_valid || static_cast<int>(solution.col_value.size()) != lp.num_col_ ||
        !lp.a_matrix_.isColwise())
        return false;
    return valuesMeetLp(lp, solution.col_value, tolerance, rounding_ulps, most_rounding, row_activity);
}

}  // namespace

HgStatus solveLpSimplex(LpSolveContext& context) {
    EkkSimplex& ekk = context.ekk_instance_;
    HgOptions& options = context.options_;
    const HgLogOptions& log = options.log_options;
    HgLp& lp = context.lp_;
    HgInfo& info = context.info_;
    if (ekk.debugRetainedDataOk(lp) == kCheckLogicalError)
        hgUserLog(log, HgLogType::kError, "solveLpSimplex: Retained Ekk data not OK on entry\n");
    ekk.iteration_count_ = info.simplex_iteration_count;
    context.model_status_ = HgModelStatus::kNotset;
    invalidateLpSolveInfo(info);
    ekk.clearSolveStats();
    ekk.solve_stats_iteration_count = -ekk.iteration_count_;
    if (lp.num_row_ <= 0) {
        hgUserLog(log, HgLogType::kError,
                  "solveLpSimplex called for LP with non-positive (%d) number of constraints\n", lp.num_row_);
        return simplexErrorExit(context);
    }
    lp.a_matrix_.ensureColwise();
    decideLpScaling(options, lp);
    if (!ekk.status_.has_basis && !context.basis_.valid && context.basis_.usable) {
        if (formSimplexLpBasisAndFactor(context, false) != HgStatus::kOk) return simplexErrorExit(context);
        decideLpScaling(options, lp);
        lp.setNonbasicStatusFromBounds(context.solution_, context.basis_);
        context.basis_.valid = true;
    }
    ekk.moveLpAndInitialise(context);
    bool dualized = false;
    if (!ekk.status_.has_basis) {
        if (context.basis_.valid) {
            if (ekk.setBasis(context.basis_) == HgStatus::kError) {
                moveLpBack(context);
                lp.unapplyScale();
                return returnFromSolveLpSimplex(context, HgStatus::kError);
            }
        } else {
            const int strategy = options.simplex_dualize_strategy;
            dualized = strategy == 1 || (strategy == 0 && ekk.lp_.num_row_ >= 10 * ekk.lp_.num_col_);
            if (dualized) ekk.dualize();
        }
    }
    const bool scaled = ekk.lp_.scale_.has_scaling;
    HgStatus r = HgStatus::kOk;
    HgModelStatus scaled_model_status = HgModelStatus::kNotset;
    bool last_solve_on_context_lp = false;
    auto reportCostScale = [&]() {
        hgDevLog(log, HgLogType::kInfo, "Objective = %11.4g\n",
                 std::ldexp(1.0, -options.cost_scale_factor) * ekk.info_.dual_objective_value);
        ekk.model_status_ = HgModelStatus::kNotset;
    };
    bool proof_confirmed = false;
    // The result of a scaled solve that proved the LP unbounded, with its ray
    // over the unscaled columns: it stands when the second solve on the
    // unscaled LP ends without an answer.
    struct {
        bool valid = false;
        bool point_feasible = true;  // the scaled solve's point, on the unscaled LP
        SimplexRayRecord ray;
        HgSolution solution;
        HgBasis basis;
        HgInfoStruct info;  // the values alone: HgInfo's assignment copies no more
    } unbounded_proof;
    bool unbounded_proof_kept = false;
    if (!scaled) {
        r = ekk.solve(false);
        ekk.undualize();
        if (options.cost_scale_factor) {
            reportCostScale();
            r = HgStatus::kError;
        }
        last_solve_on_context_lp = true;
    } else {
        const int unscaled_strategy = options.simplex_unscaled_solution_strategy;
        bool second_solve = false;
        bool force = true;
        const int saved_strategy = options.simplex_strategy;
        const double saved_multiplier = options.dual_simplex_cost_perturbation_multiplier;
        int saved_edge_weight_strategy = ekk.info_.dual_edge_weight_strategy;
        if (unscaled_strategy == kSimplexUnscaledSolutionStrategyDirect) {
            moveLpBack(context);
            lp.unapplyScale();
            ekk.moveLpAndInitialise(context);
            scaled_model_status = HgModelStatus::kUnknown;
            saved_edge_weight_strategy = ekk.info_.dual_edge_weight_strategy;
            if ((ekk.status_.has_basis || context.basis_.valid) && !ekk.status_.has_dual_steepest_edge_weights)
                ekk.info_.dual_edge_weight_strategy = kSimplexEdgeWeightStrategyDevex;
            second_solve = true;
            force = false;
        } else {
            r = ekk.solve(false);
            ekk.undualize();
            if (options.cost_scale_factor) {
                reportCostScale();
                r = HgStatus::kError;
            }
            if (r == HgStatus::kError) {
                moveLpBack(context);
                lp.unapplyScale();
                return returnFromSolveLpSimplex(context, HgStatus::kError);
            }
            scaled_model_status = ekk.model_status_;
            if (scaled_model_status == HgModelStatus::kUnbounded && !dualized)
                unbounded_proof.valid = unscaledPrimalRay(ekk, unbounded_proof.ray);
            info.objective_function_value = ekk.info_.primal_objective_value;
            info.simplex_iteration_count = ekk.iteration_count_;
            ekk.getSolution(context.solution_);
            ekk.toHgBasis(ekk.lp_, context.basis_);
            info.basis_validity = kBasisValidityValid;
            moveLpBack(context);
            lp.unapplyScale();
            ekk.setNlaPointers(lp);
            const HgScale& scale = lp.scale_;
            HgSolution& solution = context.solution_;
            for (int j = 0; j < lp.num_col_; j++) {
                solution.col_value[j] *= scale.col[j];
                solution.col_dual[j] /= scale.col[j] / scale.cost;
            }
            for (int i = 0; i < lp.num_row_; i++) {
                solution.row_value[i] /= scale.row[i];
                solution.row_dual[i] = scale.cost * scale.row[i] * solution.row_dual[i];
            }
            computeUnscaledInfeasibilities(options, scale, ekk.basis_, ekk.info_, info);
            const int P = info.num_primal_infeasibilities;
            const int D = info.num_dual_infeasibilities;
            // The point is held to the unscaled rows through activities summed
            // from its column values, not through the basic values the solve
            // kept: P counts those, and after updates from a kept basis they
            // may stand inside their bounds while A x misses a side (by 0.027
            // on a row with a term 2.5e7 x4 beside columns near 5e14).
            // (Basic values whose misses are the rounding of the terms beside
            // them, at 1.8e9 an ulp of 2.4e-7, are feasible all the same.)
            // Where the basic values miss the unscaled LP, terms so large that
            // their rounding exceeds the tolerance 1e5-fold (values near 1e16)
            // leave no point to prove with; where they meet it, the activities
            // are held to their rounding at any size.
            const bool point_meets_lp =
                !unbounded_proof.valid ||
                pointMeetsLp(lp, context.solution_, options.primal_feasibility_tolerance, nullptr, kRoundingUlps,
                             P == 0 ? kHgInf : kMostRoundingOverTolerance * options.primal_feasibility_tolerance);
            const bool attention = (scaled_model_status == HgModelStatus::kOptimal && (P || D)) ||
                                   (scaled_model_status == HgModelStatus::kObjectiveTarget && P > 0) ||
                                   (scaled_model_status == HgModelStatus::kObjectiveBound && D > 0);
            if (attention)
                hgDevLog(log, HgLogType::kInfo,
                         "After unscaling with status %s, have num/max/sum primal (%d/%g/%g) and dual (%d/%g/%g) "
                         "unscaled infeasibilities\n",
                         hgModelStatusToString(scaled_model_status).c_str(), P, info.max_primal_infeasibility,
                         info.sum_primal_infeasibilities, D, info.max_dual_infeasibility,
                         info.sum_dual_infeasibilities);
            // Duals updated past what the kept factorisation still holds (a
            // basis carried over from an earlier solve) miss c - A'y beyond
            // the rounding of its terms, though their signs pass: the solve
            // of the unscaled LP computes them afresh from a new factorisation.
            const bool stale_duals = scaled_model_status == HgModelStatus::kOptimal && !attention &&
                                     dualsMissTheirTerms(lp, context.solution_, options.dual_residual_tolerance);
            if (stale_duals)
                hgDevLog(log, HgLogType::kInfo,
                         "After unscaling with status Optimal, the duals miss c - A'y beyond the tolerance of its "
                         "terms\n");
            if (unscaled_strategy == kSimplexUnscaledSolutionStrategyRefine) {
                second_solve = attention || stale_duals || scaled_model_status == HgModelStatus::kInfeasible ||
                               scaled_model_status == HgModelStatus::kUnboundedOrInfeasible ||
                               scaled_model_status == HgModelStatus::kUnbounded ||
                               scaled_model_status == HgModelStatus::kUnknown;
            }
            if (second_solve) {
                ekk.moveLpAndInitialise(context);
                if (stale_duals) {
                    // the same basis, factorised afresh
                    ekk.status_.has_invert = false;
                    ekk.status_.has_fresh_invert = false;
                }
                if (scaled_model_status == HgModelStatus::kInfeasible &&
                    (ekk.dual_ray_record_.index != -1 || !ekk.infeasibility_proof_multiplier_.empty())) {
                    ekk.setNlaPointers(ekk.lp_);
                    if (confirmInfeasibilityProof(ekk)) {
                        second_solve = false;
                        proof_confirmed = true;
                    }
                }
            }
            // The proof needs the point to be feasible on the unscaled LP too.
            if (!point_meets_lp) unbounded_proof.point_feasible = false;
            if (second_solve && unbounded_proof.valid && unbounded_proof.point_feasible) {
                unbounded_proof.solution = context.solution_;
                unbounded_proof.basis = context.basis_;
                unbounded_proof.info = info;
            }
            if (second_solve) {
                saved_edge_weight_strategy = ekk.info_.dual_edge_weight_strategy;
                if (P != 0 && scaled_model_status != HgModelStatus::kObjectiveTarget) {
                    if ((ekk.status_.has_basis || context.basis_.valid) &&
                        !ekk.status_.has_dual_steepest_edge_weights)
                        ekk.info_.dual_edge_weight_strategy = kSimplexEdgeWeightStrategyDevex;
                } else {
                    options.simplex_strategy = kSimplexStrategyPrimal;
                    if (scaled_model_status == HgModelStatus::kObjectiveTarget)
                        hgDevLog(log, HgLogType::kInfo,
                                 "solveLpSimplex: Calling primal simplex after scaled_model_status == "
                                 "HgModelStatus::kObjectiveTarget: solve = %d; tick = %d; iter = %d\n",
                                 ekk.debug_solve_call_num_, ekk.debug_initial_build_synthetic_tick_,
                                 ekk.iteration_count_);
                }
                // A basis that the scaled solve left primal infeasible is no
                // start for a forced phase 2: the bound shifts that would make
                // it feasible are as large as its infeasibilities.
                force = scaled_model_status != HgModelStatus::kObjectiveTarget &&
                        scaled_model_status != HgModelStatus::kInfeasible;
            }
        }
        if (second_solve) {
            r = ekk.solve(force);
            if (scaled_model_status != HgModelStatus::kObjectiveBound &&
                ekk.model_status_ == HgModelStatus::kObjectiveBound && ekk.info_.num_dual_infeasibilities > 0) {
                options.simplex_strategy = kSimplexStrategyPrimal;
                r = ekk.solve(force);
            }
            options.simplex_strategy = saved_strategy;
            options.dual_simplex_cost_perturbation_multiplier = saved_multiplier;
            ekk.info_.dual_edge_weight_strategy = saved_edge_weight_strategy;
            last_solve_on_context_lp = true;
            // A second solve that ends optimal meets the ray only through its tolerances.
            HgSolution second_point;
            if (unbounded_proof.valid && unbounded_proof.point_feasible &&
                (r == HgStatus::kError || modelStatusIsUndecided(ekk.model_status_) ||
                 (ekk.model_status_ == HgModelStatus::kOptimal &&
                  rayRefutesOptimum(ekk.lp_, unbounded_proof.ray.value)))) {
                // The ray is a proof on the unscaled LP; the second solve's basis is not the
                // one it came from, so the instance keeps the ray alone.
                hgUserLog(log, HgLogType::kInfo,
                          "Solve of the unscaled LP ended with status %s: the primal ray of the scaled solve "
                          "proves the LP unbounded\n",
                          hgModelStatusToString(ekk.model_status_).c_str());
                ekk.invalidateBasisStatus();
                ekk.primal_ray_record_ = unbounded_proof.ray;
                ekk.model_status_ = HgModelStatus::kUnbounded;
                context.solution_ = unbounded_proof.solution;
                context.basis_ = unbounded_proof.basis;
                static_cast<HgInfoStruct&>(info) = unbounded_proof.info;
                r = HgStatus::kOk;
                unbounded_proof_kept = true;
            } else if (unbounded_proof.valid && r != HgStatus::kError && modelStatusIsUndecided(ekk.model_status_) &&
                       (ekk.getSolution(second_point),
                        pointMeetsLp(ekk.lp_, second_point, options.primal_feasibility_tolerance))) {
                // The scaled solve's point misses the unscaled LP, but the
                // second solve's point meets it: with the ray, checked over
                // the unscaled columns, that point proves the LP unbounded.
                hgUserLog(log, HgLogType::kInfo,
                          "Solve of the unscaled LP ended with status %s at a feasible point: with the primal ray "
                          "of the scaled solve it proves the LP unbounded\n",
                          hgModelStatusToString(ekk.model_status_).c_str());
                info.objective_function_value = ekk.info_.primal_objective_value;
                info.simplex_iteration_count = ekk.iteration_count_;
                context.solution_ = std::move(second_point);
                ekk.toHgBasis(ekk.lp_, context.basis_);
                info.basis_validity = kBasisValidityValid;
                info.num_primal_infeasibilities = 0;
                info.max_primal_infeasibility = 0;
                info.sum_primal_infeasibilities = 0;
                info.num_dual_infeasibilities = ekk.info_.num_dual_infeasibilities;
                info.max_dual_infeasibility = ekk.info_.max_dual_infeasibility;
                info.sum_dual_infeasibilities = ekk.info_.sum_dual_infeasibilities;
                info.primal_solution_status = kSolutionStatusFeasible;
                info.dual_solution_status = solutionStatusFromCount(info.num_dual_infeasibilities);
                ekk.invalidateBasisStatus();
                ekk.primal_ray_record_ = unbounded_proof.ray;
                ekk.model_status_ = HgModelStatus::kUnbounded;
                unbounded_proof_kept = true;
            }
        } else if (!proof_confirmed) {
            // The scaled solve stands: model status, solution and basis are already in place.
            context.model_status_ = scaled_model_status;
            return returnFromSolveLpSimplex(context, statusOfModelStatus(scaled_model_status));
        }
    }
    HgModelStatus S;
    if (proof_confirmed || unbounded_proof_kept) {
        S = scaled_model_status;
    } else {
        // An unbounded end whose ray is an edge of the basis that, held
        // exactly, leaves a row side is undecided: the ray proves nothing.
        if (r != HgStatus::kError && ekk.model_status_ == HgModelStatus::kUnbounded &&
            ekk.primal_ray_record_.index >= 0 &&
            exactEdgeLeavesARowSide(ekk, ekk.primal_ray_record_.index, -ekk.primal_ray_record_.sign)) {
            hgUserLog(log, HgLogType::kInfo,
                      "The primal ray of the unbounded end is an edge that, held exactly, meets a row side at a "
                      "finite step: model status is unknown\n");
            ekk.model_status_ = HgModelStatus::kUnknown;
            ekk.primal_ray_record_.clear();
        }
        S = ekk.model_status_;
        info.objective_function_value = ekk.info_.primal_objective_value;
        info.simplex_iteration_count = ekk.iteration_count_;
        ekk.getSolution(context.solution_);
        ekk.toHgBasis(ekk.lp_, context.basis_);
        info.basis_validity = kBasisValidityValid;
    }
    if (S == HgModelStatus::kInfeasible && r != HgStatus::kError) recordPhase1DualRay(ekk);
    moveLpBack(context);
    ekk.setNlaPointers(lp);
    if (r == HgStatus::kError) {
        context.model_status_ = S;
        context.info_.simplex_iteration_count = ekk.iteration_count_;
        ekk.clearData();
        return HgStatus::kError;
    }
    if (last_solve_on_context_lp && !proof_confirmed && !unbounded_proof_kept) {
        info.num_primal_infeasibilities = ekk.info_.num_primal_infeasibilities;
        info.max_primal_infeasibility = ekk.info_.max_primal_infeasibility;
        info.sum_primal_infeasibilities = ekk.info_.sum_primal_infeasibilities;
        info.num_dual_infeasibilities = ekk.info_.num_dual_infeasibilities;
        info.max_dual_infeasibility = ekk.info_.max_dual_infeasibility;
        info.sum_dual_infeasibilities = ekk.info_.sum_dual_infeasibilities;
        info.primal_solution_status = solutionStatusFromCount(info.num_primal_infeasibilities);
        info.dual_solution_status = solutionStatusFromCount(info.num_dual_infeasibilities);
        // An undecided end whose column values meet every bound and row, the
        // activities summed exactly, and whose duals are those of the LP's
        // costs (c - A'y within the rounding of its terms) and meet their
        // signs, is an optimum: only the rounding of basic values beside large
        // terms (an ulp of 2e9 exceeds the tolerance of 1e-7) counted
        // infeasibilities. The rows are met within the tolerance beyond the
        // rounding of the values themselves: beside terms of 3e9 no point of
        // doubles meets a row closer than 2.4e-7.
        std::vector<double> activity;
        if (S == HgModelStatus::kUnknown && info.num_primal_infeasibilities > 0 &&
            context.solution_.dual_valid &&
            static_cast<int>(context.solution_.row_value.size()) == lp.num_row_ &&
            pointMeetsLp(lp, context.solution_, options.primal_feasibility_tolerance, &activity, kRoundingUlps,
                         kMostRoundingOverTolerance * options.primal_feasibility_tolerance)) {
            // (The duals are judged with the row values of the basis, at
            // the bounds of the nonbasic rows.)
            HgInfo check;
            getKktFailures(options, lp, context.solution_, context.basis_, check);
            if (check.num_dual_infeasibilities == 0 &&
                !dualsMissTheirTerms(lp, context.solution_, options.dual_residual_tolerance)) {
                hgDevLog(log, HgLogType::kInfo,
                         "Solve ended undecided with %d primal infeasibilities of the basic values, but its point "
                         "meets the LP and its duals their signs: optimal\n",
                         info.num_primal_infeasibilities);
                context.solution_.row_value = std::move(activity);
                info.num_primal_infeasibilities = 0;
                info.max_primal_infeasibility = 0;
                info.sum_primal_infeasibilities = 0;
                info.primal_solution_status = kSolutionStatusFeasible;
                info.num_dual_infeasibilities = 0;
                info.max_dual_infeasibility = check.max_dual_infeasibility;
                info.sum_dual_infeasibilities = check.sum_dual_infeasibilities;
                info.dual_solution_status = kSolutionStatusFeasible;
                S = HgModelStatus::kOptimal;
                ekk.model_status_ = S;
            }
        }
    }
    // The simplex methods take a variable to enter only when its dual
    // infeasibility exceeds the tolerance, while the counts take those of at
    // least the tolerance: an optimum whose counted dual infeasibilities are
    // all exactly the tolerance (a cost of 1e-7 on a free column) is dual
    // feasible within it, not an optimality claim to refuse.
    if (S == HgModelStatus::kOptimal && info.num_dual_infeasibilities > 0 &&
        info.max_dual_infeasibility <= options.dual_feasibility_tolerance) {
        hgDevLog(log, HgLogType::kInfo,
                 "Optimal with %d dual infeasibilities of at most the tolerance %g: dual feasible\n",
                 info.num_dual_infeasibilities, options.dual_feasibility_tolerance);
        info.num_dual_infeasibilities = 0;
        info.dual_solution_status = kSolutionStatusFeasible;
    }
    // A simplex that found no variable to enter although a dual misses the
    // tolerance (its dual computed afresh from the costs had the other sign,
    // as duals of a nearly singular basis may) has no optimum to claim: the
    // solve ends undecided, with its point, rather than failing.
    if (S == HgModelStatus::kOptimal && info.num_dual_infeasibilities > 0) {
        hgDevLog(log, HgLogType::kInfo,
                 "Simplex ends optimal with %d dual infeasibilities (max %g): model status is unknown\n",
                 info.num_dual_infeasibilities, info.max_dual_infeasibility);
        S = HgModelStatus::kUnknown;
        ekk.model_status_ = S;
    }
    // The dual infeasibilities test only the signs of the column duals. A
    // basis that is singular but for the rounding of its entries (two equal
    // rows, both tight, beside entries of 1e-8 and 1e10) gives row duals of
    // 1e17 whose reduced costs miss the column duals by 1e9, all of their
    // terms: such duals are no dual solution of the LP, and the optimum they
    // claimed was 1e6 times short of the LP's. (The miss is held against the
    // terms of c - A'y: beside duals of 1e10 no doubles meet it closer than
    // their rounding.)
    if (S == HgModelStatus::kOptimal &&
        dualsMissTheirTerms(lp, context.solution_, options.dual_residual_tolerance)) {
        hgDevLog(log, HgLogType::kInfo,
                 "Simplex ends optimal with duals that miss c - A'y beyond the rounding of its terms: model status "
                 "is unknown\n");
        S = HgModelStatus::kUnknown;
        ekk.model_status_ = S;
    }
    context.model_status_ = S;
    return returnFromSolveLpSimplex(context, statusOfModelStatus(S));
}

HgStatus formSimplexLpBasisAndFactor(LpSolveContext& context, bool only_from_known_basis) {
    EkkSimplex& ekk = context.ekk_instance_;
    HgLp& lp = context.lp_;
    HgBasis& basis = context.basis_;
    const HgLogOptions& log = context.options_.log_options;
    lp.a_matrix_.ensureColwise();
    decideLpScaling(context.options_, lp);
    if (basis.alien || (!basis.valid && basis.usable)) {
        basis.alien = true;
        completeAlienBasis(context);
        basis.alien = false;
        lp.unapplyScale();
        return HgStatus::kOk;
    }
    ekk.moveLpAndInitialise(context);
    auto moveBack = [&]() {
        if (lp.is_moved_) {
            moveLpBack(context);
            lp.unapplyScale();
        }
    };
    if (!ekk.status_.has_basis) {
        const HgStatus status = hgMergeCallStatus(log, ekk.setBasis(basis), HgStatus::kOk, "setBasis");
        if (status == HgStatus::kError) {
            moveBack();
            return HgStatus::kError;
        }
    }
    const HgStatus status = ekk.initialiseSimplexLpBasisAndFactor(only_from_known_basis);
    moveBack();
    if (status != HgStatus::kOk) return HgStatus::kError;
    ekk.setNlaPointers(lp);
    return HgStatus::kOk;
}

void completeAlienBasis(LpSolveContext& context) {
    HgLp& lp = context.lp_;
    HgBasis& basis = context.basis_;
    const int num_col = lp.num_col_;
    const int num_row = lp.num_row_;
    basis.col_status.resize(num_col, HgBasisStatus::kNonbasic);
    basis.row_status.resize(num_row, HgBasisStatus::kBasic);
    std::vector<int> basic_index;
    for (int j = 0; j < num_col; j++)
        if (basis.col_status[j] == HgBasisStatus::kBasic) basic_index.push_back(j);
    for (int i = 0; i < num_row; i++)
        if (basis.row_status[i] == HgBasisStatus::kBasic) basic_index.push_back(num_col + i);
    const int num_basic = static_cast<int>(basic_index.size());
    lp.a_matrix_.ensureColwise();
    int rank_deficiency = 0;
    std::vector<int> row_with_no_pivot;
    if (num_basic > 0) {
        HFactor factor;
        factor.configure(num_col, num_row, num_basic, lp.a_matrix_.start_.data(), lp.a_matrix_.index_.data(),
                         lp.a_matrix_.value_.data(), basic_index.data(), 0.1, 1e-10, 0,
                         &context.options_.log_options);
        rank_deficiency = factor.invert();
        row_with_no_pivot = factor.row_with_no_pivot;
    }
    for (HgBasisStatus& s : basis.col_status)
        if (s == HgBasisStatus::kBasic) s = HgBasisStatus::kNonbasic;
    for (HgBasisStatus& s : basis.row_status)
        if (s == HgBasisStatus::kBasic) s = HgBasisStatus::kNonbasic;
    const int num_kept = std::min(num_basic, num_row);
    for (int k = 0; k < num_kept; k++) {
        const int var = basic_index[k];
        if (var < num_col) basis.col_status[var] = HgBasisStatus::kBasic;
        else basis.row_status[var - num_col] = HgBasisStatus::kBasic;
    }
    if (num_basic < num_row) {
        if (num_basic == 0) {
            for (int i = 0; i < num_row; i++) basis.row_status[i] = HgBasisStatus::kBasic;
        } else {
            for (int k = 0; k < num_row - num_basic; k++) {
                const int index = rank_deficiency + k;
                if (index < static_cast<int>(row_with_no_pivot.size()))
                    basis.row_status[row_with_no_pivot[index]] = HgBasisStatus::kBasic;
            }
        }
    }
}

void correctSolutionResiduals(LpSolveContext& context) {
    HgLp& lp = context.lp_;
    HgSolution& solution = context.solution_;
    const HgOptions& options = context.options_;
    if (static_cast<int>(solution.col_value.size()) != lp.num_col_) return;
    lp.a_matrix_.ensureColwise();
    std::vector<double> activity(lp.num_row_, 0.0);
    lp.a_matrix_.product(activity, solution.col_value);
    const bool duals = solution.dual_valid && static_cast<int>(solution.row_dual.size()) == lp.num_row_ &&
                       static_cast<int>(solution.col_dual.size()) == lp.num_col_;
    solution.row_value.resize(lp.num_row_, 0.0);
    int num_primal = 0, num_dual = 0;
    double max_primal = 0, sum_primal = 0, max_dual = 0, sum_dual = 0;
    double primal_residual = 0, dual_residual = 0;
    for (int i = 0; i < lp.num_row_; i++) {
        const double r = std::fabs(activity[i] - solution.row_value[i]);
        primal_residual = std::max(primal_residual, r);
        if (r > options.primal_residual_tolerance) {
            solution.row_value[i] = activity[i];
            num_primal++;
            max_primal = std::max(max_primal, r);
            sum_primal += r;
        }
    }
    if (duals) {
        // Summed in double, c - A'y misses the exact reduced cost by rounding
        // units of its largest term: with row duals of 6e10 beside entries of
        // 64 by 1e-5, so that the corrected duals missed c - A'y - z beyond
        // the tolerance. Measured and corrected with compensated sums, a
        // corrected dual is the reduced cost of the row duals to its own last
        // place.
        for (int j = 0; j < lp.num_col_; j++) {
            const HgDoubleDouble reduced = exactReducedCost(lp, solution.row_dual, j);
            HgDoubleDouble miss = reduced;
            miss -= solution.col_dual[j];
            const double r = std::fabs(miss.value());
            dual_residual = std::max(dual_residual, r);
            if (r > options.dual_residual_tolerance) {
                solution.col_dual[j] = reduced.value();
                num_dual++;
                max_dual = std::max(max_dual, r);
                sum_dual += r;
            }
        }
    }
    if (num_primal || num_dual)
        hgUserLog(options.log_options, HgLogType::kWarning,
                  "LP solver residuals: primal = %f; dual = %f yield num/max/sum primal (%d/%f/%f) and dual "
                  "(%d/%f/%f) corrections\n",
                  primal_residual, dual_residual, num_primal, max_primal, sum_primal, num_dual, max_dual, sum_dual);
}

void logCoefficientRanges(HgLogOptions log_options, const HgLp& lp) {
    // Everything below is log output: nothing to do while output is off.
    if (!log_options.output_flag || !*log_options.output_flag) return;
    auto range_of = [](const double* begin, const double* end, double& min_value, double& max_value) {
        for (const double* p = begin; p != end; ++p) {
            const double a = std::fabs(*p);
            if (a == 0 || a == kInf) continue;
            min_value = std::min(min_value, a);
            max_value = std::max(max_value, a);
        }
    };
    auto range = [&](const std::vector<double>& values, double& min_value, double& max_value) {
        range_of(values.data(), values.data() + values.size(), min_value, max_value);
    };
    double min_cost = kInf, max_cost = 0, min_bound = kInf, max_bound = 0, min_rhs = kInf, max_rhs = 0;
    double min_matrix = kInf, max_matrix = 0;
    range(lp.col_cost_, min_cost, max_cost);
    range(lp.col_lower_, min_bound, max_bound);
    range(lp.col_upper_, min_bound, max_bound);
    range(lp.row_lower_, min_rhs, max_rhs);
    range(lp.row_upper_, min_rhs, max_rhs);
    const int num_nz = lp.a_matrix_.start_.empty() ? 0 : lp.a_matrix_.numNonzeros();
    range_of(lp.a_matrix_.value_.data(), lp.a_matrix_.value_.data() + num_nz, min_matrix, max_matrix);
    auto fix = [](double& mn, double& mx) {
        if (mx == 0) mn = 0;
    };
    fix(min_cost, max_cost);
    fix(min_bound, max_bound);
    fix(min_rhs, max_rhs);
    fix(min_matrix, max_matrix);
    hgDevLog(log_options, HgLogType::kVerbose, "Coefficient ranges:\n");
    if (num_nz) hgDevLog(log_options, HgLogType::kVerbose, "  Matrix [%5.0f, %5.0f]\n", min_matrix, max_matrix);
    if (lp.num_col_) {
        hgDevLog(log_options, HgLogType::kVerbose, "  Cost   [%5.0f, %5.0f]\n", min_cost, max_cost);
        hgDevLog(log_options, HgLogType::kVerbose, "  Bound  [%5.0f, %5.0f]\n", min_bound, max_bound);
    }
    if (lp.num_row_) hgDevLog(log_options, HgLogType::kVerbose, "  RHS    [%5.0f, %5.0f]\n", min_rhs, max_rhs);
    bool has_integer = false;
    for (HgVarType t : lp.integrality_) has_integer = has_integer || t != HgVarType::kContinuous;
    const char* cost_name = lp.user_cost_scale_ ? "User-scaled problem" : "Problem";
    const char* bound_name = lp.user_bound_scale_ ? "User-scaled problem" : "Problem";
    // The warning for a largest value m over 1e10 (large) or under 1e-4 (small,
    // zero aside), at the user scale w: the power of ten and of two that brings
    // it within range.
    auto warn = [&](double m, int w, bool cost, bool large) {
        if (large ? !(m > 1e10) : !(m > 0 && m < 1e-4)) return;
        const double q = (large ? 1e10 : 1e-4) / (m / std::ldexp(1.0, w));
        const int e = static_cast<int>(large ? std::floor(std::log10(q)) : std::ceil(std::log10(q)));
        const int s = static_cast<int>(large ? std::floor(std::log2(q)) : std::ceil(std::log2(q)));
        const char* size = large ? "large" : "small";
        const char* side = large ? "less" : "more";
        if (cost) {
            hgUserLog(log_options, HgLogType::kWarning,
                      "%s has excessively %s costs: consider scaling the costs %sby 1e%+1d or %s, or setting "
                      "option user_cost_scale to %d or %s\n",
                      cost_name, size, large ? "" : "up ", e, side, s, side);
        } else if (has_integer) {
            hgUserLog(log_options, HgLogType::kWarning,
                      "%s has excessively %s bounds: consider scaling the bounds by 1e%+1d or %s\n", bound_name, size,
                      e, side);
        } else {
            hgUserLog(log_options, HgLogType::kWarning,
                      "%s has excessively %s bounds: consider scaling the bounds by 1e%+1d or %s, or setting "
                      "option user_bound_scale to %d or %s\n",
                      bound_name, size, e, side, s, side);
        }
    };
    for (const bool large : {true, false}) {
        warn(max_cost, lp.user_cost_scale_, true, large);
        warn(max_bound, lp.user_bound_scale_, false, large);
        warn(max_rhs, lp.user_bound_scale_, false, large);
    }
}
