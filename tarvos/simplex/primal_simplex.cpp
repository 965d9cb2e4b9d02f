#include "tarvos/simplex/primal_simplex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_ray.h"

namespace {
constexpr int kPrimalAlgorithm = kSimplexAlgorithmPrimal;
// Smallest dual tolerance to which phase 1 goes on when its duals fail to
// prove infeasibility.
constexpr double kMinPhase1DualTolerance = 1e-15;
// Pivot tolerance of the ratio tests once a direction without leaving row
// turned out to be no primal ray.
constexpr double kSmallPivotTolerance = 1e-14;
// Starts of a phase from one basis, in one state of the ratio tests and one
// phase-1 dual tolerance, after which the solve is taken to repeat itself
// between the phases.
constexpr int kPhaseRepeatLimit = 3;
// Rebuilds in a row between which the phase loop changed no basis but only
// flipped nonbasic variables between their bounds: beyond this the loop is
// going round (a boxed variable flipped back and forth, each flip reported
// possibly optimal, rebuilt and flipped again) and the solve is undecided.
constexpr int kFlipOnlyRebuildLimit = 1000;
// Bound flips since the last rebuild, beyond the number of variables, after
// which the inner loop rebuilds: flips set no rebuild reason, and a boxed
// variable flipped back and forth by its phase-1 dual (each flip changing the
// infeasibilities that price it) kept the loop going without end (3.4 million
// flips in 2 s on an LP of 7 columns and 8 rows). The rebuild hands the loop
// to the limit above.
constexpr int kFlipsWithoutRebuildLimit = 1000;
// Entering variables of one basis whose directions may be refuted as primal
// rays before the solve ends undecided.
constexpr int kMaxRefutedEntering = 8;
// A pivot no larger than this fraction of the largest entry of its column is
// trusted only from a fresh factorisation: after updates it is as likely the
// rounding of an exact zero (as the dual simplex trusts a pivot small beside
// its row only once the row is refined).
constexpr double kPivotGrowthTolerance = 1e-9;
// A pivot below this fraction of the product of the norms of its column, its
// tableau row and the matrix entries gives a basis whose condition exceeds
// the inverse of the double's rounding unit.
constexpr double kSingularPivotRatio = 0x1p-52;
// Bound on the rounding of a double-double sum of n exact products whose
// absolute values sum to magnitude: its low part, never renormalised, takes a
// rounding of 2^-53 of at most n 2^-53 magnitude per addition.
double quadSumRounding(int n, double magnitude) { return (n + 2.0) * (n + 2.0) * 0x1p-104 * magnitude; }
// Products beyond which the error-free products of exactSumSign may under-
// or overflow.
constexpr double kSmallestExactTerm = 0x1p-900;
constexpr double kLargestExactTerm = 0x1p900;
// A (y^T A)_j within this fraction of sum |y_i a_ij| is the rounding of terms
// that cancel.
constexpr double kRoundingOfTerms = 1e-12;
// Terms y_i a_ij whose sum lies below this fraction of the largest of all
// (the rounding unit of double) are the noise of the solve; column values up
// to kNoiseProofValue must not close the proof's gap through them.
constexpr double kNoiseOfTerms = 0x1p-52;
constexpr double kNoiseProofValue = 1e20;
// Longest sum whose sign is settled exactly when its double-double value lies
// within its own rounding.
constexpr int kLongestExactSum = 64;
// Fractions of the largest weighted multiplier below which a trimmed
// certificate leaves a row out, the most trimmed first.
constexpr double kProofTrimThresholds[] = {1e-3, 1e-6, 1e-9, 1e-12};

// Sign of the exact sum of the products terms[k].first * terms[k].second: the
// products as error-free pairs grown into a nonoverlapping expansion, whose
// largest nonzero component has the sum's sign. 2 when a product is too small
// or too large to be split exactly.
int exactSumSign(const std::vector<std::pair<double, double>>& terms, std::vector<double>& expansion) {
    expansion.clear();
    for (const auto& [y, a] : terms) {
        const double p = y * a;
        if (!(std::fabs(p) >= kSmallestExactTerm && std::fabs(p) <= kLargestExactTerm)) return 2;
        for (const double part : {hg_detail::twoProductError(y, a), p}) {
            double q = part;
            for (double& e : expansion) {
                const double sum = q + e;
                e = hg_detail::twoSumError(q, e);
                q = sum;
            }
            expansion.push_back(q);
        }
    }
    for (auto it = expansion.rbegin(); it != expansion.rend(); ++it)
        if (*it != 0) return *it > 0 ? 1 : -1;
    return 0;
}

// (y^T A)_j for column j of the column-wise matrix a as a double-double sum of
// exact products; magnitude := sum of |y_i a_ij|; the nonzero terms go to
// terms. Returns the number of terms.
int columnProduct(const HgSparseMatrix& a, int j, const double* y, HgDoubleDouble& g, double& magnitude,
                  std::vector<std::pair<double, double>>& terms) {
    g = HgDoubleDouble();
    magnitude = 0;
    terms.clear();
    for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
        const double v = y[a.index_[el]];
        if (v == 0) continue;
        g += HgDoubleDouble(v) * a.value_[el];
        magnitude += std::fabs(v * a.value_[el]);
        terms.emplace_back(v, a.value_[el]);
    }
    return static_cast<int>(terms.size());
}
}  // namespace

PrimalSimplex::PrimalSimplex(EkkSimplex& simplex) : ekk_instance(simplex), random(0) {
    simplex.ensureRandomVectors();
    simplex.ensureRowwiseMatrix();
    analysis = &simplex.analysis_;
    primal_correction_strategy = kSimplexPrimalCorrectionStrategyAlways;
    max_pse_relative_error = 0;
    setUp();
}

void PrimalSimplex::setUp() {
    EkkSimplex& ekk = ekk_instance;
    num_col = ekk.lp_.num_col_;
    num_row = ekk.lp_.num_row_;
    num_tot = num_col + num_row;
    row_ep.setup(num_row);
    row_ap.setup(num_col);
    col_aq.setup(num_row);
    col_basic_feasibility_change.setup(num_row);
    row_basic_feasibility_change.setup(num_col);
    col_steepest_edge.setup(num_row);
    pse_check_work_.setup(num_row);
    num_free_col = 0;
    for (int j = 0; j < num_tot; j++)
        if (ekk.info_.workLower_[j] == -kHgInf && ekk.info_.workUpper_[j] == kHgInf) num_free_col++;
    if (num_free_col) {
        hgDevLog(ekk.options_->log_options, HgLogType::kInfo, "Primal: LP has %d free columns\n", num_free_col);
        nonbasic_free_col_set.setup(num_free_col, num_tot, ekk.options_->output_flag,
                                    ekk.options_->log_options.log_stream, ekk.options_->debug_level > 1);
    }
}

HgStatus PrimalSimplex::errorExit() {
    ekk_instance.called_return_from_solve_ = true;
    ekk_instance.info_.valid_backtracking_basis_ = false;
    ekk_instance.return_primal_solution_status_ = 0;
    ekk_instance.return_dual_solution_status_ = 0;
    return HgStatus::kError;
}

HgStatus PrimalSimplex::solve(bool pass_force_phase2) {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgOptions& options = *ekk.options_;
    const HgLogOptions& log = options.log_options;
    prepareSolve();
    if (num_row <= 0) {
        hgDevLog(log, HgLogType::kError,
                 "Dual::solve called for LP with non-positive (%d) number of constraints\n", num_row);
        return errorExit();
    }
    if (!ekk.status_.has_invert) {
        hgDevLog(log, HgLogType::kError, "Primal: solve called without INVERT\n");
        return errorExit();
    }
    if (debugCheckPrimal("Initialise", true) == kCheckLogicalError) return errorExit();
    if (num_free_col > 0) {
        nonbasic_free_col_set.clear();
        for (int j = 0; j < num_tot; j++)
            if (ekk.basis_.nonbasicFlag_[j] && info.workLower_[j] <= -kHgInf && info.workUpper_[j] >= kHgInf)
                nonbasic_free_col_set.add(j);
    }
    const bool force_phase2 =
        pass_force_phase2 || info.max_primal_infeasibility * info.max_primal_infeasibility < primal_feasibility_tolerance;
    const bool near_optimal = (info.num_primal_infeasibilities == 0 || force_phase2) &&
                              info.num_dual_infeasibilities < 1000 && info.max_dual_infeasibility < 1e-3;
    if (near_optimal) {
        hgDevLog(log, HgLogType::kDetailed,
                 "Primal feasible and num / max / sum dual infeasibilities of %d / %g / %g, so near-optimal\n",
                 info.num_dual_infeasibilities, info.max_dual_infeasibility, info.sum_dual_infeasibilities);
        hgDevLog(log, HgLogType::kDetailed, "Near-optimal, so don't use bound perturbation\n");
    } else if (info.primal_simplex_bound_perturbation_multiplier != 0) {
        ekk.initialiseBounds(kPrimalAlgorithm, kSolvePhaseUnknown, true);
        ekk.setNonbasicValuesAndMoves();
        ekk.computePrimalValues();
        ekk.computePrimalInfeasibilities();
    }
    if (ekk.checkBailout()) return ekk.finishSolve(HgStatus::kWarning);
    solve_phase = (info.num_primal_infeasibilities <= 0 || force_phase2) ? kSolvePhase2 : kSolvePhase1;
    if (ekk.checkReadyToSolve(kPrimalAlgorithm, solve_phase) == kCheckLogicalError) return errorExit();
    info.backtracking_basis_edge_weight_.resize(num_tot);
    max_logged_primal_correction = 0;

    int run_phase = solve_phase;
    while (solve_phase != kSolvePhaseOptimal) {
        const int it0 = ekk.iteration_count_;
        ekk.status_.has_primal_objective_value = false;
        const bool backtracked = solve_phase == kSolvePhaseUnknown;
        if (backtracked) {
            ekk.computePrimalInfeasibilities();
            solve_phase = info.num_primal_infeasibilities <= 0 ? kSolvePhase2 : kSolvePhase1;
            if (info.backtracking_) {
                ekk.initialiseCosts(kPrimalAlgorithm, kSolvePhaseUnknown, false);
                ekk.setNonbasicValuesAndMoves();
                info.backtracking_ = false;
            }
        }
        // Phases 1 and 2 minimise different objectives: a basis passed in one
        // may come back in the other without any cycling. (After backtracking
        // the memory holds the basis that proved singular and stays.)
        if (solve_phase != run_phase && !backtracked) ekk.restartCyclingMemory();
        if (solve_phase != kSolvePhase2) refuted_in_.clear();
        run_phase = solve_phase;
        // Each phase's own cycling memory forgets the bases of the other:
        // a return to the same phase start again and again, as a basis change
        // that spoils feasibility leads from phase 2 to phase 1 and phase 1
        // back to the basis before it, would go on until a limit stops it.
        if (phaseStartRepeats()) {
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: phase %d has started %d times from the same basis: solve undecided\n", solve_phase,
                     kPhaseRepeatLimit);
            ekk.model_status_ = HgModelStatus::kUnknown;
            return ekk.finishSolve(HgStatus::kWarning);
        }
        if (solve_phase == kSolvePhase1) {
            solvePhase1();
            info.primal_phase1_iteration_count += ekk.iteration_count_ - it0;
        } else if (solve_phase == kSolvePhase2) {
            solvePhase2();
            info.primal_phase2_iteration_count += ekk.iteration_count_ - it0;
        } else {
            ekk.model_status_ = HgModelStatus::kSolveError;
            return ekk.finishSolve(HgStatus::kError);
        }
        if (ekk.solve_bailout_) return ekk.finishSolve(HgStatus::kWarning);
        if (solve_phase == kSolvePhaseTabooBasis) {
            hgDevLog(log, HgLogType::kInfo, "Primal: solve Only basis change is taboo\n");
            ekk.model_status_ = HgModelStatus::kUnknown;
            return ekk.finishSolve(HgStatus::kWarning);
        }
        if (solve_phase == kSolvePhaseError) {
            ekk.model_status_ = HgModelStatus::kSolveError;
            return ekk.finishSolve(HgStatus::kError);
        }
        if (solve_phase == kSolvePhaseExit || solve_phase == kSolvePhaseOptimalCleanup) break;
        if (solve_phase == kSolvePhaseOptimal) {
            ekk.model_status_ = HgModelStatus::kOptimal;
            break;
        }
    }
    if (solve_phase == kSolvePhaseOptimalCleanup) {
        hgDevLog(log, HgLogType::kInfo,
                 "Primal: Using dual simplex to try to clean up num / max / sum = %d / %g / %g primal "
                 "infeasibilities\n",
                 info.num_primal_infeasibilities, info.max_primal_infeasibility, info.sum_primal_infeasibilities);
        ekk.computePrimalObjectiveValue();
        analysis->simplexTimerStart(SimplexDualPhase2Clock);
        const double saved_multiplier = info.dual_simplex_cost_perturbation_multiplier;
        const int saved_strategy = info.simplex_strategy;
        info.dual_simplex_cost_perturbation_multiplier = 0;
        info.simplex_strategy = kSimplexStrategyDual;
        HgStatus dual_status;
        {
            DualSimplexDataK dual(ekk);
            dual_status = dual.solve(true);
        }
        info.dual_simplex_cost_perturbation_multiplier = saved_multiplier;
        info.simplex_strategy = saved_strategy;
        analysis->simplexTimerStop(SimplexDualPhase2Clock);
        const HgStatus status = hgMergeCallStatus(log, dual_status, HgStatus::kOk, "Dual:solve");
        ekk.called_return_from_solve_ = false;
        if (status == HgStatus::kError && ekk.status_.has_invert && !ekk.solve_bailout_) {
            // The clean-up failed (its ratio test met duals too large to
            // compare, the primal having followed a nearly blocked direction
            // to values of 1e16): the primal point stands, undecided, rather
            // than the solve failing.
            hgDevLog(log, HgLogType::kInfo, "Primal: dual simplex clean-up failed: model status is unknown\n");
            ekk.model_status_ = HgModelStatus::kUnknown;
            return ekk.finishSolve(HgStatus::kWarning);
        }
        if (status != HgStatus::kOk) return ekk.finishSolve(status);
        if (ekk.model_status_ == HgModelStatus::kOptimal &&
            (info.num_primal_infeasibilities > 0 || info.num_dual_infeasibilities > 0))
            hgDevLog(log, HgLogType::kWarning,
                     "Primal: Dual simplex clean up yields  optimality, but with %d (max %g) primal "
                     "infeasibilities and %d (max %g) dual infeasibilities\n",
                     info.num_primal_infeasibilities, info.max_primal_infeasibility, info.num_dual_infeasibilities,
                     info.max_dual_infeasibility);
    }
    if (ekk.checkReadyToSolve(kPrimalAlgorithm, solve_phase) == kCheckLogicalError) return errorExit();
    return ekk.finishSolve(HgStatus::kOk);
}

void PrimalSimplex::prepareSolve() {
    EkkSimplex& ekk = ekk_instance;
    const HgOptions& options = *ekk.options_;
    primal_feasibility_tolerance = options.primal_feasibility_tolerance;
    dual_feasibility_tolerance = options.dual_feasibility_tolerance;
    ekk.status_.has_primal_objective_value = false;
    ekk.status_.has_dual_objective_value = false;
    ekk.model_status_ = HgModelStatus::kNotset;
    ekk.solve_bailout_ = false;
    ekk.called_return_from_solve_ = false;
    ekk.exit_algorithm_ = kPrimalAlgorithm;
    ekk.restartCyclingMemory();
    rebuild_reason = kRebuildReasonNo;
    if (!ekk.status_.has_dual_steepest_edge_weights) {
        ekk.dual_edge_weight_.assign(num_row, 1.0);
        ekk.scattered_dual_edge_weight_.resize(num_tot);
    }
    const int strategy = options.simplex_primal_edge_weight_strategy;
    if (strategy == kSimplexEdgeWeightStrategyChoose || strategy == kSimplexEdgeWeightStrategyDevex) {
        edge_weight_mode = EdgeWeightMode::kDevex;
        initialiseDevexFramework();
    } else if (strategy == kSimplexEdgeWeightStrategyDantzig) {
        edge_weight_mode = EdgeWeightMode::kDantzig;
        edge_weight.assign(num_tot, 1.0);
    } else {
        edge_weight_mode = EdgeWeightMode::kSteepestEdge;
        computePrimalSteepestEdgeWeights();
    }
}

bool PrimalSimplex::runPhaseLoop(int other_phase, const char* start_message, const char* end_check) {
    EkkSimplex& ekk = ekk_instance;
    ekk.status_.has_dual_objective_value = false;
    ekk.status_.has_primal_objective_value = false;
    if (ekk.checkBailout()) return false;
    hgDevLog(ekk.options_->log_options, HgLogType::kDetailed, "%s", start_message);
    if (!ekk.info_.valid_backtracking_basis_) ekk.saveBacktrackingBasis();
    int flip_only_rebuilds = 0;
    for (;;) {
        rebuild();
        if (solve_phase == kSolvePhaseError || solve_phase == kSolvePhaseUnknown) return false;
        if (ekk.checkBailout()) return false;
        if (solve_phase == other_phase) break;
        const int iteration_before = ekk.iteration_count_;
        for (;;) {
            iterate();
            if (ekk.checkBailout()) return false;
            // An iteration that settled the model status ends the phase there.
            if (solve_phase == kSolvePhaseError || solve_phase == kSolvePhaseExit) return false;
            if (rebuild_reason) break;
            if (num_flip_since_rebuild > std::max(kFlipsWithoutRebuildLimit, num_tot)) {
                rebuild_reason = kRebuildReasonPossiblyOptimal;
                break;
            }
        }
        flip_only_rebuilds = ekk.iteration_count_ == iteration_before && num_flip_since_rebuild > 0
                                 ? flip_only_rebuilds + 1
                                 : 0;
        if (flip_only_rebuilds > kFlipOnlyRebuildLimit) {
            hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
                     "Primal: %d rebuilds in a row with bound flips only: solve undecided\n", flip_only_rebuilds);
            ekk.model_status_ = HgModelStatus::kUnknown;
            solve_phase = kSolvePhaseExit;
            return false;
        }
        if (ekk.status_.has_fresh_rebuild && num_flip_since_rebuild == 0 && !refactorNeeded()) {
            if (ekk.tabooBadBasisChange()) {
                solve_phase = kSolvePhaseTabooBasis;
                return false;
            }
            break;
        }
    }
    if (debugCheckPrimal(end_check, false) == kCheckLogicalError) {
        solve_phase = kSolvePhaseError;
        return false;
    }
    return true;
}

void PrimalSimplex::solvePhase1() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    if (!runPhaseLoop(kSolvePhase2, "primal-phase1-start\n", "End of solvePhase1")) return;
    if (solve_phase == kSolvePhase1 && variable_in < 0) {
        if (info.bounds_perturbed) {
            cleanupShift();
        } else if (proveInfeasibility()) {
            ekk.model_status_ = HgModelStatus::kInfeasible;
            solve_phase = kSolvePhaseExit;
        } else if (dual_feasibility_tolerance > kMinPhase1DualTolerance) {
            // No dual above the tolerance leads on, yet the phase-1 duals
            // prove nothing: some variable with a dual below the tolerance
            // still reduces the infeasibilities over a long enough step (with
            // large matrix entries such steps are the rule), so go on with a
            // smaller tolerance.
            dual_feasibility_tolerance = std::max(dual_feasibility_tolerance * 1e-2, kMinPhase1DualTolerance);
            hgDevLog(log, HgLogType::kInfo,
                     "Primal phase 1: phase-1 duals do not prove infeasibility: continue with dual tolerance %g\n",
                     dual_feasibility_tolerance);
        } else {
            // Not even a dual of the smallest tolerance leads on: infeasible
            // when the duals prove it but for rounding, else undecided.
            const bool proved = proveInfeasibility();
            hgDevLog(log, HgLogType::kInfo,
                     "Primal phase 1: no dual above %g leads on, and the phase-1 duals %s infeasibility\n",
                     dual_feasibility_tolerance, proved ? "prove (but for rounding)" : "do not prove");
            ekk.model_status_ = proved ? HgModelStatus::kInfeasible : HgModelStatus::kUnknown;
            solve_phase = kSolvePhaseExit;
        }
    }
    if (solve_phase != kSolvePhase1) dual_feasibility_tolerance = ekk.options_->dual_feasibility_tolerance;
    if (solve_phase == kSolvePhase2 && !info.allow_bound_perturbation)
        hgDevLog(log, HgLogType::kWarning, "Moving to phase 2, but not allowing bound perturbation\n");
}

void PrimalSimplex::solvePhase2() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    if (!runPhaseLoop(kSolvePhase1, "primal-phase2-start\n", "End of solvePhase2")) return;
    if (solve_phase == kSolvePhase1) {
        hgDevLog(log, HgLogType::kDetailed, "primal-return-phase1\n");
    } else if (variable_in == -1 && !refuted_in_.empty()) {
        // Only entering variables whose directions proved nothing are left:
        // the basis is not optimal, and unbounded is not proved.
        solve_phase = kSolvePhaseExit;
        hgDevLog(log, HgLogType::kInfo,
                 "Primal: no entering variable left but %d whose directions are no primal ray: unbounded not "
                 "proved\n",
                 static_cast<int>(refuted_in_.size()));
        ekk.model_status_ = HgModelStatus::kUnknown;
    } else if (variable_in == -1) {
        hgDevLog(log, HgLogType::kDetailed, "primal-phase-2-optimal\n");
        cleanupShift();
        if (info.num_primal_infeasibilities > 0) {
            solve_phase = kSolvePhaseOptimalCleanup;
        } else {
            solve_phase = kSolvePhaseOptimal;
            hgDevLog(log, HgLogType::kDetailed, "problem-optimal\n");
            ekk.model_status_ = HgModelStatus::kOptimal;
            ekk.computeDualObjectiveValue(kSolvePhase2);
        }
    } else {
        const bool output = ekk.options_->output_flag;
        if (row_out == -2) {
            if (output) {
                printf("Primal: solvePhase2 row_out = %d solve %d\n", row_out, ekk.debug_solve_call_num_);
                fflush(stdout);
            }
            return;
        }
        if (row_out >= 0 && output) {
            printf("Primal: solvePhase2 row_out = %d solve %d\n", row_out, ekk.debug_solve_call_num_);
            fflush(stdout);
        }
        hgDevLog(log, HgLogType::kInfo, "primal-phase-2-unbounded\n");
        // The entries that left no leaving row may be the rounding of the
        // solve: the direction is judged on a refined column.
        if (!info.bounds_perturbed) ekk.refinePivotColumn(variable_in, col_aq);
        bool rounding_only = false;
        const bool was_perturbed = info.bounds_perturbed;
        if (was_perturbed) {
            cleanupShift();
            // Without the shifts the basic values may miss their bounds by
            // no more than their own rounding (values of 2e12 beside a row
            // 0.5 x0 + x1 = 1 miss it by 1.2e-4): phase 1 cannot move them,
            // and the point is feasible, so the direction is judged here.
            if (info.num_primal_infeasibilities > 0) {
                rounding_only = pointMeetsLpBeyondRounding(ekk);
                if (rounding_only) {
                    hgDevLog(log, HgLogType::kInfo,
                             "Primal: %d basic values miss their bounds by their rounding only: the direction "
                             "is judged at this point\n",
                             info.num_primal_infeasibilities);
                    ekk.refinePivotColumn(variable_in, col_aq);
                } else {
                    solve_phase = kSolvePhase1;
                }
            }
        }
        if (was_perturbed && !rounding_only) {
            // back to the phase loop on the bounds without shifts
        } else if (rounding_only && !primalRayIsVerified()) {
            // No proof at a point that only the rounding makes infeasible.
            solve_phase = kSolvePhase1;
        } else if (!primalRayIsVerified() && !small_pivots_) {
            // Some variable that the ratio test passed over still meets one
            // of its finite bounds along the direction: go on with a ratio
            // test that reads entries down to a smaller pivot tolerance.
            small_pivots_ = true;
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: direction of entering variable %d is not a primal ray: continue with pivot tolerance "
                     "%g\n",
                     variable_in, kSmallPivotTolerance);
        } else if (!primalRayIsVerified() && !any_pivots_) {
            // A variable that blocks the direction only far out moves so
            // slowly that even the smaller tolerance passes over it, though
            // the refined column, from which the direction was refuted, holds
            // its entry: go on with a ratio test that reads every entry.
            any_pivots_ = true;
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: direction of entering variable %d is not a primal ray: continue with any nonzero pivot\n",
                     variable_in);
        } else if (!primalRayIsVerified() && static_cast<int>(refuted_in_.size()) + 1 < kMaxRefutedEntering) {
            // Even so the direction proves nothing (or does not lower the
            // objective); another entering variable of this basis may still
            // show a ray (or lead on): set this one aside until the basis
            // changes, and start again from the usual pivot tolerance.
            refuted_in_.push_back(variable_in);
            small_pivots_ = false;
            any_pivots_ = false;
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: direction of entering variable %d is not a primal ray: try another entering variable\n",
                     variable_in);
        } else if (!primalRayIsVerified()) {
            // No direction proves anything: undecided.
            solve_phase = kSolvePhaseExit;
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: direction of entering variable %d is not a primal ray: unbounded not proved\n",
                     variable_in);
            ekk.model_status_ = HgModelStatus::kUnknown;
        } else {
            solve_phase = kSolvePhaseExit;
            ekk.primal_ray_record_.clear();
            ekk.primal_ray_record_.index = variable_in;
            ekk.primal_ray_record_.sign = -move_in;
            // The verified direction is the ray over the columns: it may leave
            // out tiny movements towards bounds that the basis direction has.
            if (!ekk.status_.is_dualised) ekk.primal_ray_record_.value = ray_direction_;
            hgDevLog(log, HgLogType::kInfo, "problem-primal-unbounded\n");
            ekk.model_status_ = HgModelStatus::kUnbounded;
        }
    }
}

bool PrimalSimplex::phaseStartRepeats() {
    const std::uint64_t hash = ekk_instance.basis_.hash;
    const int pivots = (any_pivots_ ? 2 : small_pivots_ ? 1 : 0) + 3 * static_cast<int>(refuted_in_.size());
    for (PhaseStart& start : phase_starts_)
        if (start.hash == hash && start.phase == solve_phase && start.pivots == pivots &&
            start.dual_tolerance == dual_feasibility_tolerance)
            return ++start.visits >= kPhaseRepeatLimit;
    phase_starts_.push_back({hash, solve_phase, pivots, dual_feasibility_tolerance, 1});
    return false;
}

bool PrimalSimplex::refactorNeeded() const {
    const EkkSimplex& ekk = ekk_instance;
    if (ekk.info_.update_count == 0) return false;
    // Updates through pivots below the usual tolerance leave solves that
    // only a fresh factorisation makes trustworthy again.
    if (small_pivots_) return true;
    return const_cast<EkkSimplex&>(ekk).rebuildRefactorNeeded(rebuild_reason);
}

void PrimalSimplex::rebuild() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    ekk.clearBadBasisChangeTabooFlag();
    const bool refactor = refactorNeeded();
    const int reason_for_rebuild = rebuild_reason;
    rebuild_reason = kRebuildReasonNo;
    if (refactor) {
        if (!ekk.getNonsingularInverse(solve_phase)) {
            solve_phase = kSolvePhaseError;
            return;
        }
        ekk.build_synthetic_tick_ = ekk.simplex_nla_.factor_.build_synthetic_tick;
        ekk.total_synthetic_tick_ = 0;
    }
    if (!ekk.status_.has_ar_matrix) {
        analysis->simplexTimerStart(matrixSetupClock);
        ekk.setUpRowwiseMatrix();
        analysis->simplexTimerStop(matrixSetupClock);
    }
    if (info.backtracking_) {
        solve_phase = kSolvePhaseUnknown;
        return;
    }
    ekk.computePrimalValues();
    if (solve_phase == kSolvePhase2) correctPrimal();
    analysis->simplexTimerStart(ComputePrIfsClock);
    int num = 0;
    double max_inf = 0;
    double sum_inf = 0;
    for (int i = 0; i < num_row; i++) {
        const double value = info.baseValue_[i];
        double violation = 0;
        if (value < info.baseLower_[i] - primal_feasibility_tolerance)
            violation = info.baseLower_[i] - value;
        else if (value > info.baseUpper_[i] + primal_feasibility_tolerance)
            violation = value - info.baseUpper_[i];
        if (violation > 0) {
            num++;
            max_inf = std::max(max_inf, violation);
            sum_inf += violation;
        }
    }
    info.num_primal_infeasibilities = num;
    info.max_primal_infeasibility = max_inf;
    info.sum_primal_infeasibilities = sum_inf;
    analysis->simplexTimerStop(ComputePrIfsClock);
    if (info.num_primal_infeasibilities > 0) {
        if (solve_phase == kSolvePhase2) {
            hgDevLog(log, HgLogType::kWarning, "Primal: rebuild switching back to phase 1 from phase 2\n");
            solve_phase = kSolvePhase1;
        }
        computePhase1Duals();
    } else {
        if (solve_phase == kSolvePhase1) {
            ekk.initialiseCosts(kPrimalAlgorithm, kSolvePhaseUnknown, false);
            solve_phase = kSolvePhase2;
        }
        ekk.computeDualValues();
    }
    ekk.computeDualInfeasibilities();
    ekk.computePrimalObjectiveValue();
    info.updated_primal_objective_value = info.primal_objective_value;
    reportRebuild(reason_for_rebuild);
    ekk.build_synthetic_tick_ = ekk.simplex_nla_.factor_.build_synthetic_tick;
    ekk.total_synthetic_tick_ = 0;
    num_flip_since_rebuild = 0;
    ekk.status_.has_fresh_rebuild = true;
}

void PrimalSimplex::iterate() {
    EkkSimplex& ekk = ekk_instance;
    const HgLogOptions& log = ekk.options_->log_options;
    if (debugCheckPrimal("Before iteration", false) == kCheckLogicalError) {
        solve_phase = kSolvePhaseError;
        return;
    }
    row_out = -2;
    chooseColumn();
    if (variable_in == -1) {
        rebuild_reason = kRebuildReasonPossiblyOptimal;
        return;
    }
    if (!checkEnteringDual()) return;
    if (solve_phase == kSolvePhase1) {
        phase1ChooseRow();
        if (row_out < 0 && dual_feasibility_tolerance < ekk.options_->dual_feasibility_tolerance &&
            !small_pivots_) {
            // A dual below the usual tolerance is the sum of the column's
            // entries in the infeasible rows, so those entries are as small:
            // with large matrix entries they are no rounding. Read the refined
            // column down to the smaller pivot tolerance before giving up.
            small_pivots_ = true;
            hgDevLog(log, HgLogType::kInfo,
                     "Primal phase 1: entering variable %d moves no infeasible row: continue with pivot tolerance "
                     "%g\n",
                     variable_in, kSmallPivotTolerance);
            ekk.refinePivotColumn(variable_in, col_aq);
            phase1ChooseRow();
        }
        if (row_out < 0 && dual_feasibility_tolerance < ekk.options_->dual_feasibility_tolerance) {
            // A dual below the usual tolerance that moves no infeasible basic
            // variable is rounding: phase 1 has nothing left to try.
            dual_feasibility_tolerance = kMinPhase1DualTolerance;
            variable_in = -1;
            rebuild_reason = kRebuildReasonPossiblyOptimal;
            return;
        }
        if (row_out < 0) {
            // No row limits a step that should reduce the infeasibilities: the
            // values have lost touch with the basis. That decides nothing about
            // the LP, so the solve ends undecided rather than failing.
            hgDevLog(log, HgLogType::kWarning, "Primal phase 1 choose row failed\n");
            ekk.model_status_ = HgModelStatus::kUnknown;
            solve_phase = kSolvePhaseExit;
            return;
        }
    } else {
        chooseRow();
    }
    checkBoundFlip();
    if (rebuild_reason == kRebuildReasonPossiblyPrimalUnbounded) return;
    if (row_out >= 0 && ekk.info_.update_count > 0 && pivotSmallInColumn()) {
        // A step through such a pivot may carry the values out by its inverse
        // (to 1e16 from the rounding of a zero, breaking an equation): choose
        // again on a fresh factorisation.
        hgDevLog(log, HgLogType::kInfo,
                 "Primal: pivot %g of entering variable %d in row %d is small beside its column after %d updates: "
                 "refactorise and choose again\n",
                 col_aq.array[row_out], variable_in, row_out, ekk.info_.update_count);
        rebuild_reason = kRebuildReasonPossiblySingularBasis;
        return;
    }
    if (row_out >= 0) {
        alpha_col = col_aq.array[row_out];
        variable_out = ekk.basis_.basicIndex_[row_out];
        ekk.btranUnitRow(row_out, row_ep);
        ekk.priceTableauRow(false, row_ep, row_ap);
        numericalCheck();
        if (rebuild_reason) return;
        // (The doubt is settled before the refinement: a refined row whose
        // entry is no longer an exact zero but still far from the pivot does
        // not confirm it.)
        // (In phase 1 only pivots below the usual tolerance are in doubt: a
        // tiny pivot there whose row holds an exact zero left a singular
        // factorisation and a failed solve.)
        // (In phase 2 any pivot that the row of a fresh factorisation does
        // not match is in doubt: the update through it can leave a basis that
        // the next factorisation finds singular, with no basis before it to
        // go back to.)
        const bool doubtful = (solve_phase == kSolvePhase2 || (solve_phase == kSolvePhase1 && small_pivots_)) &&
                              ekk.info_.update_count == 0 && numerical_trouble > kNumericalTroubleTolerance;
        if (doubtful) confirmPivotByRefinedRow();
        if (doubtful && numerical_trouble > kNumericalTroubleTolerance) {
            // A pivot below the usual tolerance that the tableau row of a
            // fresh factorisation does not confirm is the rounding of the
            // solve, and so is any pivot where that row holds an exact zero
            // (the cancelling entries of nearly parallel rows): the direction
            // it would block was no primal ray, so the entering variable is
            // set aside as for a refuted direction.
            hgDevLog(log, HgLogType::kInfo,
                     "Primal: pivot %g of entering variable %d is not confirmed by its row: try another entering "
                     "variable\n",
                     alpha_col, variable_in);
            refuted_in_.push_back(variable_in);
            small_pivots_ = false;
            any_pivots_ = false;
            return;
        }
    }
    if (variable_in != -1 && row_out != -1) {
        std::uint64_t new_hash = ekk.basis_.hash;
        EkkSimplex::removeFromBasisHash(new_hash, variable_out);
        EkkSimplex::addToBasisHash(new_hash, variable_in);
        if (ekk.visited_basis_.find(new_hash)) {
            if (ekk.iteration_count_ == ekk.previous_iteration_cycling_detected + 1) {
                analysis->num_primal_cycling_detections++;
                hgDevLog(log, HgLogType::kWarning, " basis change (%d out; %d in) is bad\n", variable_out,
                         variable_in);
                ekk.recordBadBasisChange(row_out, variable_out, variable_in, kBadBasisChangeReasonCycling);
                return;
            }
            ekk.previous_iteration_cycling_detected = ekk.iteration_count_;
        }
        for (BadBasisChange& record : ekk.bad_basis_change_) {
            if (record.variable_out == variable_out && record.variable_in == variable_in &&
                record.row_out == row_out) {
                record.taboo = true;
                return;
            }
        }
    }
    update();
    if (ekk.info_.num_primal_infeasibilities == 0 && solve_phase == kSolvePhase1)
        rebuild_reason = kRebuildReasonPossiblyPhase1Feasible;
    if (ekk.options_->output_flag && rebuild_reason && rebuild_reason != kRebuildReasonUpdateLimitReached &&
        rebuild_reason != kRebuildReasonSyntheticClockSaysInvert &&
        rebuild_reason != kRebuildReasonPossiblyPhase1Feasible &&
        rebuild_reason != kRebuildReasonPrimalInfeasibleInPrimalSimplex) {
        printf("Primal: rebuild Solve %d; Iter %d: rebuild_reason = %d\n", ekk.debug_solve_call_num_,
               ekk.iteration_count_, rebuild_reason);
        fflush(stdout);
    }
}

void PrimalSimplex::chooseColumn() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(ChuzcPrimalClock);
    std::vector<BadBasisChange>& bad = ekk.bad_basis_change_;
    for (BadBasisChange& record : bad) {
        if (!record.taboo) continue;
        record.save_value = info.workDual_[record.variable_in];
        info.workDual_[record.variable_in] = 0;
    }
    refuted_dual_.clear();
    for (const int j : refuted_in_) {
        refuted_dual_.push_back(info.workDual_[j]);
        info.workDual_[j] = 0;
    }
    variable_in = -1;
    double best = 0;
    const double* dual = info.workDual_.data();
    const double* weight = edge_weight.data();
    if (num_free_col) {
        const std::vector<int>& entry = nonbasic_free_col_set.entry();
        for (int k = 0; k < nonbasic_free_col_set.count(); k++) {
            const int j = entry[k];
            const double infeasibility = std::fabs(dual[j]);
            if (infeasibility > dual_feasibility_tolerance && infeasibility * infeasibility > best * weight[j]) {
                variable_in = j;
                best = infeasibility * infeasibility / weight[j];
            }
        }
    }
    const int8_t* move = ekk.basis_.nonbasicMove_.data();
    for (int j = 0; j < num_tot; j++) {
        const double infeasibility = -move[j] * dual[j];
        if (infeasibility > dual_feasibility_tolerance && infeasibility * infeasibility > best * weight[j]) {
            variable_in = j;
            best = infeasibility * infeasibility / weight[j];
        }
    }
    for (int k = static_cast<int>(refuted_in_.size()) - 1; k >= 0; k--)
        info.workDual_[refuted_in_[k]] = refuted_dual_[k];
    for (auto it = bad.rbegin(); it != bad.rend(); ++it)
        if (it->taboo) info.workDual_[it->variable_in] = it->save_value;
    analysis->simplexTimerStop(ChuzcPrimalClock);
}

bool PrimalSimplex::checkEnteringDual() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const double updated = info.workDual_[variable_in];
    move_in = updated > 0 ? -1 : 1;
    ekk.ftranPivotColumn(variable_in, col_aq);
    // once a direction turned out to be no ray, its small entries matter
    if (small_pivots_) ekk.refinePivotColumn(variable_in, col_aq);
    double computed = info.workCost_[variable_in];
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        computed -= info.workCost_[ekk.basis_.basicIndex_[i]] * col_aq.array[i];
    }
    ekk.UpdatedDual(updated, computed);
    info.workDual_[variable_in] = computed;
    theta_dual = computed;
    const bool too_small = std::fabs(computed) <= dual_feasibility_tolerance;
    const bool sign_error = computed * updated <= 0;
    if (!too_small && !sign_error) return true;
    if (too_small) info.num_dual_infeasibilities--;
    hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
             "Chosen entering variable %d (Iter = %d; Update = %d) has computed (updated) dual of %10.4g (%10.4g) "
             "so don't use it%s%s\n",
             variable_in, ekk.iteration_count_, info.update_count, computed, updated, too_small ? "; too small" : "",
             sign_error ? "; sign error" : "");
    if (!too_small && info.update_count > 0) rebuild_reason = kRebuildReasonPossiblySingularBasis;
    return false;
}

double PrimalSimplex::pivotTolerance() const {
    if (any_pivots_) return 0.0;
    if (small_pivots_) return kSmallPivotTolerance;
    const int update_count = ekk_instance.info_.update_count;
    if (update_count < 10) return 1e-9;
    if (update_count < 20) return 1e-8;
    return 1e-7;
}

void PrimalSimplex::chooseRow() {
    const SimplexWorkData& info = ekk_instance.info_;
    const double alpha_tol = pivotTolerance();
    const double tol = primal_feasibility_tolerance;
    const double* value = info.baseValue_.data();
    const double* lower = info.baseLower_.data();
    const double* upper = info.baseUpper_.data();
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    row_out = -1;
    analysis->simplexTimerStart(Chuzr1Clock);
    double relax = 1e100;
    int relax_row = -1;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        const double alpha = move_in * col_aq.array[i];
        if (alpha > alpha_tol) {
            const double space = value[i] - lower[i] + tol;
            if (alpha * relax > space) {
                relax = space / alpha;
                relax_row = i;
            }
        } else if (alpha < -alpha_tol) {
            const double space = value[i] - upper[i] - tol;
            if (space > alpha * relax) {
                relax = space / alpha;
                relax_row = i;
            }
        }
    }
    analysis->simplexTimerStop(Chuzr1Clock);
    analysis->simplexTimerStart(Chuzr2Clock);
    double best = 0;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        const double alpha = move_in * col_aq.array[i];
        // The row that set the relaxed step qualifies itself although
        // rounding may have swallowed the tolerance in its space (large
        // values) and the product of its pivot and the quotient it set may
        // fall short of that space: hence "at least" rather than "beyond",
        // and that row by name.
        if (alpha > alpha_tol) {
            if ((i == relax_row || alpha * relax >= value[i] - lower[i]) && alpha > best) {
                best = alpha;
                row_out = i;
            }
        } else if (alpha < -alpha_tol) {
            if ((i == relax_row || value[i] - upper[i] >= alpha * relax) && -alpha > best) {
                best = -alpha;
                row_out = i;
            }
        }
    }
    analysis->simplexTimerStop(Chuzr2Clock);
}

void PrimalSimplex::phase1ChooseRow() {
    const SimplexWorkData& info = ekk_instance.info_;
    const double alpha_tol = pivotTolerance();
    const double tol = primal_feasibility_tolerance;
    const double* base_value = info.baseValue_.data();
    const double* base_lower = info.baseLower_.data();
    const double* base_upper = info.baseUpper_.data();
    analysis->simplexTimerStart(Chuzr1Clock);
    phase1_ratio_breakpoints.clear();
    phase1_step_breakpoints.clear();
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        const double alpha = move_in * col_aq.array[i];
        const double value = base_value[i];
        const double lower = base_lower[i];
        const double upper = base_upper[i];
        if (alpha > alpha_tol) {
            if (value > upper + tol) {
                const double ratio = (value - upper - tol) / alpha;
                phase1_ratio_breakpoints.emplace_back(ratio, i);
                phase1_step_breakpoints.emplace_back(ratio, i);
            }
            if (value > lower - tol && lower > -kHgInf) {
                phase1_ratio_breakpoints.emplace_back(((value - lower) + tol) / alpha, i - num_row);
                phase1_step_breakpoints.emplace_back((value - lower) / alpha, i - num_row);
            }
        } else if (alpha < -alpha_tol) {
            if (value < lower - tol) {
                const double ratio = (value - lower + tol) / alpha;
                phase1_ratio_breakpoints.emplace_back(ratio, i - num_row);
                phase1_step_breakpoints.emplace_back(ratio, i - num_row);
            }
            if (value < upper + tol && upper < kHgInf) {
                phase1_ratio_breakpoints.emplace_back((value - upper - tol) / alpha, i);
                phase1_step_breakpoints.emplace_back((value - upper) / alpha, i);
            }
        }
    }
    analysis->simplexTimerStop(Chuzr1Clock);
    if (phase1_ratio_breakpoints.empty()) {
        row_out = -1;
        variable_out = -1;
        return;
    }
    analysis->simplexTimerStart(Chuzr2Clock);
    auto row_of = [this](int index) { return index < 0 ? index + num_row : index; };
    std::sort(phase1_ratio_breakpoints.begin(), phase1_ratio_breakpoints.end());
    double max_theta = phase1_ratio_breakpoints[0].first;
    double gradient = std::fabs(theta_dual);
    for (const auto& breakpoint : phase1_ratio_breakpoints) {
        gradient -= std::fabs(col_aq.array[row_of(breakpoint.second)]);
        if (gradient <= 0) break;
        max_theta = breakpoint.first;
    }
    std::sort(phase1_step_breakpoints.begin(), phase1_step_breakpoints.end());
    double max_alpha = 0;
    int walked = 0;
    for (const auto& breakpoint : phase1_step_breakpoints) {
        if (breakpoint.first > max_theta) break;
        max_alpha = std::max(max_alpha, std::fabs(col_aq.array[row_of(breakpoint.second)]));
        walked++;
    }
    row_out = -1;
    move_out = 0;
    variable_out = -1;
    for (int k = walked - 1; k >= 0; k--) {
        const int index = phase1_step_breakpoints[k].second;
        const int i = row_of(index);
        if (std::fabs(col_aq.array[i]) > 0.1 * max_alpha) {
            row_out = i;
            move_out = index < 0 ? -1 : 1;
            break;
        }
    }
    analysis->simplexTimerStop(Chuzr2Clock);
}

void PrimalSimplex::checkBoundFlip() {
    const SimplexWorkData& info = ekk_instance.info_;
    if (row_out < 0) {
        move_out = 0;
        theta_primal = move_in * kHgInf;
    } else {
        alpha_col = col_aq.array[row_out];
        if (solve_phase == kSolvePhase2) move_out = move_in * alpha_col > 0 ? -1 : 1;
        const double bound = move_out == 1 ? info.baseUpper_[row_out] : info.baseLower_[row_out];
        theta_primal = (info.baseValue_[row_out] - bound) / alpha_col;
    }
    const double lower = info.workLower_[variable_in];
    const double upper = info.workUpper_[variable_in];
    value_in = info.workValue_[variable_in] + theta_primal;
    bool flipped = false;
    if (move_in == -1 && value_in < lower - primal_feasibility_tolerance) {
        value_in = lower;
        row_out = -1;
        theta_primal = lower - upper;
        flipped = true;
    } else if (move_in == 1 && value_in > upper + primal_feasibility_tolerance) {
        value_in = upper;
        row_out = -1;
        theta_primal = upper - lower;
        flipped = true;
    }
    if (solve_phase == kSolvePhase2 && row_out < 0 && !flipped)
        rebuild_reason = kRebuildReasonPossiblyPrimalUnbounded;
}

void PrimalSimplex::numericalCheck() {
    EkkSimplex& ekk = ekk_instance;
    const bool is_column = variable_in < num_col;
    alpha_row = is_column ? row_ap.array[variable_in] : row_ep.array[variable_in - num_col];
    const double abs_col = std::fabs(alpha_col);
    const double abs_row = std::fabs(alpha_row);
    const double difference = std::fabs(abs_col - abs_row);
    numerical_trouble = difference / std::min(abs_col, abs_row);
    if (numerical_trouble > kNumericalTroubleTolerance) {
        hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
                 "Numerical check: Iter %4d: alpha_col = %12g, (From %3s alpha_row = %12g), aDiff = %12g: measure "
                 "= %12g\n",
                 ekk.iteration_count_, alpha_col, is_column ? "Col" : "Row", alpha_row, difference,
                 numerical_trouble);
        if (ekk.info_.update_count > 0) rebuild_reason = kRebuildReasonPossiblySingularBasis;
    }
}

void PrimalSimplex::update() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    const bool flip = row_out < 0;
    if (flip) {
        variable_out = variable_in;
        alpha_col = 0;
        numerical_trouble = 0;
        info.workValue_[variable_in] = value_in;
        ekk.basis_.nonbasicMove_[variable_in] = static_cast<int8_t>(-move_in);
    } else if (info.bounds_perturbed) {
        double lp_lower;
        double lp_upper;
        if (variable_out < num_col) {
            lp_lower = ekk.lp_.col_lower_[variable_out];
            lp_upper = ekk.lp_.col_upper_[variable_out];
        } else {
            lp_lower = -ekk.lp_.row_upper_[variable_out - num_col];
            lp_upper = -ekk.lp_.row_lower_[variable_out - num_col];
        }
        if (lp_lower == lp_upper) {
            theta_primal = (info.baseValue_[row_out] - lp_lower) / alpha_col;
            info.workLower_[variable_out] = lp_lower;
            info.workUpper_[variable_out] = lp_lower;
            info.workRange_[variable_out] = 0;
            value_in = info.workValue_[variable_in] + theta_primal;
        }
    }
    if (solve_phase == kSolvePhase1) {
        phase1UpdatePrimal();
        updateDualsForBasicFeasibilityChange();
    } else {
        phase2UpdatePrimal();
    }
    if (flip) {
        info.primal_bound_swap++;
        ekk.invalidateDualInfeasibilityRecord();
        iterationAnalysis();
        num_flip_since_rebuild++;
        ekk.total_synthetic_tick_ += col_aq.synthetic_tick;
        return;
    }
    info.baseValue_[row_out] = value_in;
    treatInfeasibleEnteringValue();
    // A new basis gives every entering variable a new direction.
    refuted_in_.clear();

    analysis->simplexTimerStart(UpdateDualClock);
    theta_dual = info.workDual_[variable_in] / alpha_col;
    double* dual = info.workDual_.data();
    if (row_ap.count < 0) {
        for (int j = 0; j < num_col; j++) dual[j] -= theta_dual * row_ap.array[j];
    } else {
        for (int k = 0; k < row_ap.count; k++) {
            const int j = row_ap.index[k];
            dual[j] -= theta_dual * row_ap.array[j];
        }
    }
    if (row_ep.count < 0) {
        for (int i = 0; i < num_row; i++) dual[num_col + i] -= theta_dual * row_ep.array[i];
    } else {
        for (int k = 0; k < row_ep.count; k++) {
            const int i = row_ep.index[k];
            dual[num_col + i] -= theta_dual * row_ep.array[i];
        }
    }
    dual[variable_in] = 0;
    dual[variable_out] = -theta_dual;
    ekk.invalidateDualInfeasibilityRecord();
    ekk.status_.has_dual_objective_value = false;
    analysis->simplexTimerStop(UpdateDualClock);

    if (edge_weight_mode == EdgeWeightMode::kDevex) {
        updateDevexWeights();
    } else if (edge_weight_mode == EdgeWeightMode::kSteepestEdge) {
        debugPrimalSteepestEdgeWeights("before update");
        updatePrimalSteepestEdgeWeights();
    }
    if (ekk.basis_.nonbasicMove_[variable_in] == 0 && num_free_col) {
        if (!nonbasic_free_col_set.remove(variable_in))
            hgDevLog(log, HgLogType::kError, "Primal: phase1update failed to remove nonbasic free column %d\n",
                     variable_in);
    }
    if (ekk.status_.has_dual_steepest_edge_weights) {
        ekk.debugDseWeightsCheck("before update");
        updateDualSteepestEdgeWeights();
    }
    ekk.simplex_nla_.transformForUpdate(col_aq, row_ep, variable_in, row_out);
    ekk.applyBasisChange(variable_in, row_out, move_out);
    ekk.updateFactor(&col_aq, &row_ep, &row_out, &rebuild_reason);
    if (ekk.status_.has_dual_steepest_edge_weights) ekk.debugDseWeightsCheck("after  update");
    if (edge_weight_mode == EdgeWeightMode::kSteepestEdge) debugPrimalSteepestEdgeWeights("after update");
    analysis->simplexTimerStart(UpdateMatrixClock);
    ekk.ar_matrix_.updatePartition(variable_in, variable_out, ekk.lp_.a_matrix_);
    analysis->simplexTimerStop(UpdateMatrixClock);
    if (info.update_count >= info.update_limit) rebuild_reason = kRebuildReasonUpdateLimitReached;
    ekk.iteration_count_++;
    if (edge_weight_mode == EdgeWeightMode::kDevex && num_bad_devex_weight > 3) initialiseDevexFramework();
    iterationAnalysis();
    ekk.total_synthetic_tick_ += col_aq.synthetic_tick;
    ekk.total_synthetic_tick_ += row_ep.synthetic_tick;
}

void PrimalSimplex::collectPhase1Costs(double base, HVector& buffer) const {
    const SimplexWorkData& info = ekk_instance.info_;
    const double tol = primal_feasibility_tolerance;
    for (int i = 0; i < num_row; i++) {
        double cost = 0;
        if (info.baseValue_[i] < info.baseLower_[i] - tol)
            cost = -1;
        else if (info.baseValue_[i] > info.baseUpper_[i] + tol)
            cost = 1;
        else
            continue;
        if (base) cost *= 1 + base * info.totRandomValue_[i];
        buffer.array[i] = cost;
        buffer.index[buffer.count++] = i;
    }
}

bool PrimalSimplex::proveInfeasibility() {
    EkkSimplex& ekk = ekk_instance;
    HVector multiplier;
    multiplier.setup(num_row);
    collectPhase1Costs(0, multiplier);
    if (multiplier.count == 0) return false;
    // Refined, the multipliers leave on the basic columns no more than the
    // rounding of cancelling terms: what stays is real.
    const std::vector<double> costs(multiplier.array.begin(), multiplier.array.begin() + num_row);
    ekk.btranFullVector(multiplier);
    ekk.refineFullBtran(costs, multiplier);
    std::vector<double> found(multiplier.array.begin(), multiplier.array.begin() + num_row);
    double infinity_sum = 0;
    const double gap = ekk.primalInfeasibilityProofGap(multiplier, 1, infinity_sum, true);
    // However small, y^T A on columns without the bound the proof needs lets
    // those columns close the gap far enough out (the LP may well be feasible
    // there, only at huge values), unless it is only the rounding of terms
    // that cancel (on a basic column the rounding of a zero), and even that
    // on a nonbasic column must not close the gap at column values up to
    // kLargestProofValue.
    if (gap > primal_feasibility_tolerance && (infinity_sum == 0 || ekk.proofResidualsHold(multiplier, gap)) &&
        tinyProofResidualsHold(ekk.lp_, ekk.basis_.nonbasicFlag_, multiplier.array.data(), gap,
                               ekk.options_->small_matrix_value) &&
        proofGapHoldsExactly(ekk.lp_, multiplier.array.data(), primal_feasibility_tolerance)) {
        found.assign(multiplier.array.begin(), multiplier.array.begin() + num_row);
    } else if (!proveByTrimmedMultipliers(found)) {
        // Else the proof fails, and phase 1 tries smaller duals, or ends
        // undecided at the smallest tolerance.
        return false;
    }
    // The multipliers of a dualised LP say nothing about the LP itself.
    if (!ekk.status_.is_dualised) ekk.infeasibility_proof_multiplier_ = std::move(found);
    return true;
}

bool PrimalSimplex::proveByTrimmedMultipliers(std::vector<double>& multiplier) {
    if (static_cast<int>(multiplier.size()) != num_row) return false;
    return trimmedMultipliersProveInfeasibility(ekk_instance.lp_, multiplier, primal_feasibility_tolerance,
                                               ekk_instance.options_->log_options, "Primal phase 1: phase-1 duals");
}

bool trimmedMultipliersProveInfeasibility(const HgLp& lp, std::vector<double>& multiplier, double tolerance,
                                          const HgLogOptions& log, const char* label) {
    const HgSparseMatrix& a = lp.a_matrix_;
    const int num_row = lp.num_row_;
    const int num_col = lp.num_col_;
    if (!a.isColwise() || static_cast<int>(multiplier.size()) != num_row) return false;
    // A multiplier weighs what it moves on its row's largest entry, or (where
    // the large entries are what the small multipliers cancel) its value.
    std::vector<double> by_entry(num_row, 0.0);
    for (int j = 0; j < num_col; j++)
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
            const int i = a.index_[el];
            by_entry[i] = std::max(by_entry[i], std::fabs(multiplier[i] * a.value_[el]));
        }
    std::vector<double> by_value(num_row);
    for (int i = 0; i < num_row; i++) by_value[i] = std::fabs(multiplier[i]);
    std::vector<std::vector<double>> tried;
    std::vector<double> trimmed(num_row);
    for (const std::vector<double>* weight : {&by_entry, &by_value}) {
        const double largest = *std::max_element(weight->begin(), weight->end());
        if (!(largest > 0) || !std::isfinite(largest)) return false;
        for (const double threshold : kProofTrimThresholds) {
            for (int i = 0; i < num_row; i++) trimmed[i] = (*weight)[i] >= threshold * largest ? multiplier[i] : 0;
            if (std::find(tried.begin(), tried.end(), trimmed) != tried.end()) continue;
            tried.push_back(trimmed);
            if (!multipliersProveInfeasibility(lp, trimmed, tolerance)) continue;
            hgDevLog(log, HgLogType::kInfo, "%s without those below %g of the largest %s prove infeasibility\n", label,
                     threshold, weight == &by_entry ? "times its row's largest entry" : "in value");
            multiplier = std::move(trimmed);
            return true;
        }
    }
    return false;
}

bool PrimalSimplex::primalRayIsVerified() {
    return primalDirectionIsRay(ekk_instance, variable_in, move_in, col_aq, ray_direction_, ray_value_);
}

double PrimalSimplex::phase1CostBase() const {
    return ekk_instance.info_.primal_simplex_phase1_cost_perturbation_multiplier * 5e-7;
}

void PrimalSimplex::phase1UpdatePrimal() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(UpdatePrimalClock);
    col_basic_feasibility_change.clear();
    const double base = phase1CostBase();
    const double tol = primal_feasibility_tolerance;
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        info.baseValue_[i] -= theta_primal * col_aq.array[i];
        const int j = ekk.basis_.basicIndex_[i];
        const double old_cost = info.workCost_[j];
        double new_cost = 0;
        // The leaving variable ends at its bound, whatever rounding left in
        // its updated value (with values of 1e9 an ulp exceeds the
        // tolerance): as a nonbasic variable it carries no phase-1 cost.
        if (i != row_out) {
            if (info.baseValue_[i] < info.baseLower_[i] - tol)
                new_cost = -1;
            else if (info.baseValue_[i] > info.baseUpper_[i] + tol)
                new_cost = 1;
        }
        if (base) new_cost *= 1 + base * info.totRandomValue_[i];
        info.workCost_[j] = new_cost;
        if (old_cost != 0 && new_cost == 0) info.num_primal_infeasibilities--;
        if (old_cost == 0 && new_cost != 0) info.num_primal_infeasibilities++;
        const double change = new_cost - old_cost;
        if (change != 0) {
            col_basic_feasibility_change.array[i] = change;
            col_basic_feasibility_change.index[col_basic_feasibility_change.count++] = i;
            if (j >= num_col) info.workDual_[j] += change;
        }
    }
    info.max_primal_infeasibility = kHgInf;
    info.sum_primal_infeasibilities = kHgInf;
    analysis->simplexTimerStop(UpdatePrimalClock);
}

void PrimalSimplex::updateDualsForBasicFeasibilityChange() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(UpdateDualBasicFeasibilityChangeClock);
    btranBasicFeasibilityChange();
    priceBasicFeasibilityChange();
    double* dual = info.workDual_.data();
    if (row_basic_feasibility_change.count >= 0 && row_basic_feasibility_change.count < 0.4 * num_col) {
        for (int k = 0; k < row_basic_feasibility_change.count; k++) {
            const int j = row_basic_feasibility_change.index[k];
            dual[j] -= row_basic_feasibility_change.array[j];
        }
    } else {
        for (int j = 0; j < num_col; j++) dual[j] -= row_basic_feasibility_change.array[j];
    }
    if (col_basic_feasibility_change.count >= 0 && col_basic_feasibility_change.count < 0.4 * num_row) {
        for (int k = 0; k < col_basic_feasibility_change.count; k++) {
            const int i = col_basic_feasibility_change.index[k];
            dual[num_col + i] -= col_basic_feasibility_change.array[i];
        }
    } else {
        for (int i = 0; i < num_row; i++) dual[num_col + i] -= col_basic_feasibility_change.array[i];
    }
    ekk.invalidateDualInfeasibilityRecord();
    analysis->simplexTimerStop(UpdateDualBasicFeasibilityChangeClock);
}

void PrimalSimplex::btranBasicFeasibilityChange() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(BtranBasicFeasibilityChangeClock);
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaBtranBasicFeasibilityChange, col_basic_feasibility_change.count,
                                       info.col_basic_feasibility_change_density);
    ekk.simplex_nla_.btran(col_basic_feasibility_change, info.col_basic_feasibility_change_density,
                           analysis->factor_clock_set);
    if (analysis->analyse_simplex)
        analysis->recordOperationDensity(kSimplexNlaBtranBasicFeasibilityChange, col_basic_feasibility_change.count);
    const double local_density = static_cast<double>(col_basic_feasibility_change.count) / num_row;
    info.col_basic_feasibility_change_density = 0.95 * info.col_basic_feasibility_change_density + 0.05 * local_density;
    analysis->simplexTimerStop(BtranBasicFeasibilityChangeClock);
}

void PrimalSimplex::priceBasicFeasibilityChange() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(PriceBasicFeasibilityChangeClock);
    row_basic_feasibility_change.clear();
    const double density = static_cast<double>(col_basic_feasibility_change.count) / num_row;
    const int strategy = info.price_strategy;
    const bool use_col_price = strategy == kSimplexPriceStrategyCol ||
                               (strategy == kSimplexPriceStrategyRowSwitchColSwitch && density > 0.75);
    const bool use_row_price_with_switch =
        strategy == kSimplexPriceStrategyRowSwitch || strategy == kSimplexPriceStrategyRowSwitchColSwitch;
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaPriceBasicFeasibilityChange, col_basic_feasibility_change.count,
                                       info.row_basic_feasibility_change_density);
    if (use_col_price) {
        ekk.lp_.a_matrix_.priceByColumn(false, row_basic_feasibility_change, col_basic_feasibility_change);
        const int8_t* flag = ekk.basis_.nonbasicFlag_.data();
        for (int j = 0; j < num_col; j++) row_basic_feasibility_change.array[j] *= flag[j];
        analysis->num_col_price++;
    } else if (use_row_price_with_switch) {
        ekk.ar_matrix_.priceByRowWithSwitch(false, row_basic_feasibility_change, col_basic_feasibility_change,
                                            info.row_basic_feasibility_change_density, 0.1);
        analysis->num_row_price_with_switch++;
    } else {
        ekk.ar_matrix_.priceByRowWithSwitch(false, row_basic_feasibility_change, col_basic_feasibility_change,
                                            -kHgInf, kHgInf);
        analysis->num_row_price++;
    }
    if (analysis->analyse_simplex)
        analysis->recordOperationDensity(kSimplexNlaPriceBasicFeasibilityChange, row_basic_feasibility_change.count);
    const double local_density = static_cast<double>(row_basic_feasibility_change.count) / num_col;
    info.row_basic_feasibility_change_density = 0.95 * info.row_basic_feasibility_change_density + 0.05 * local_density;
    analysis->simplexTimerStop(PriceBasicFeasibilityChangeClock);
}

void PrimalSimplex::computePhase1Duals() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    std::fill(info.workCost_.begin(), info.workCost_.end(), 0.0);
    std::fill(info.workDual_.begin(), info.workDual_.end(), 0.0);
    HVector buffer;
    buffer.setup(num_row);
    collectPhase1Costs(phase1CostBase(), buffer);
    if (buffer.count <= 0) return;
    for (int i = 0; i < num_row; i++) info.workCost_[ekk.basis_.basicIndex_[i]] = buffer.array[i];
    ekk.btranFullVector(buffer);
    analysis->simplexTimerStart(PriceFullClock);
    HVector priced;
    priced.setup(num_col);
    if (analysis->analyse_simplex) analysis->recordOperationStart(kSimplexNlaPriceFull, buffer.count, 1.0);
    ekk.lp_.a_matrix_.priceByColumn(false, priced, buffer);
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaPriceFull, priced.count);
    analysis->simplexTimerStop(PriceFullClock);
    const int8_t* flag = ekk.basis_.nonbasicFlag_.data();
    for (int j = 0; j < num_col; j++) info.workDual_[j] = -flag[j] * priced.array[j];
    for (int i = 0; i < num_row; i++) info.workDual_[num_col + i] = -flag[num_col + i] * buffer.array[i];
}

void PrimalSimplex::treatInfeasibleEnteringValue() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const double lower = info.workLower_[variable_in];
    const double upper = info.workUpper_[variable_in];
    int direction = 0;
    if (value_in < lower - primal_feasibility_tolerance)
        direction = -1;
    else if (value_in > upper + primal_feasibility_tolerance)
        direction = 1;
    if (!direction) return;
    if (solve_phase == kSolvePhase1) {
        info.num_primal_infeasibilities++;
        const double base = phase1CostBase();
        double cost = direction;
        if (base) cost *= 1 + base * info.totRandomValue_[row_out];
        info.workCost_[variable_in] = cost;
        info.workDual_[variable_in] += cost;
    } else {
        double shift;
        if (direction == -1) {
            shiftBound(true, variable_in, value_in, info.totRandomValue_[variable_in], info.workLower_[variable_in],
                       shift);
            info.workLowerShift_[variable_in] += shift;
        } else {
            shiftBound(false, variable_in, value_in, info.totRandomValue_[variable_in], info.workUpper_[variable_in],
                       shift);
            info.workUpperShift_[variable_in] += shift;
        }
        info.bounds_perturbed = true;
        // The basic bounds of the row follow the shifted working bounds.
        info.baseLower_[row_out] = info.workLower_[variable_in];
        info.baseUpper_[row_out] = info.workUpper_[variable_in];
        info.workRange_[variable_in] = info.workUpper_[variable_in] - info.workLower_[variable_in];
    }
    info.max_primal_infeasibility = kHgInf;
    info.sum_primal_infeasibilities = kHgInf;
}

void PrimalSimplex::phase2UpdatePrimal() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(UpdatePrimalClock);
    const double tol = primal_feasibility_tolerance;
    const bool listed = col_aq.count >= 0 && col_aq.count < 0.4 * num_row;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        info.baseValue_[i] -= theta_primal * col_aq.array[i];
        const int j = ekk.basis_.basicIndex_[i];
        double shift;
        // A shifted bound marks the bounds as perturbed, so that the shift is
        // cleaned up before optimality (or a ray) is claimed: otherwise a basic
        // value outside the model's bound is reported as feasible.
        if (info.baseValue_[i] < info.baseLower_[i] - tol) {
            shiftBound(true, j, info.baseValue_[i], info.totRandomValue_[j], info.workLower_[j], shift);
            info.baseLower_[i] = info.workLower_[j];
            info.workLowerShift_[j] += shift;
            info.workRange_[j] = info.workUpper_[j] - info.workLower_[j];
            info.bounds_perturbed = true;
        } else if (info.baseValue_[i] > info.baseUpper_[i] + tol) {
            shiftBound(false, j, info.baseValue_[i], info.totRandomValue_[j], info.workUpper_[j], shift);
            info.baseUpper_[i] = info.workUpper_[j];
            info.workUpperShift_[j] += shift;
            info.workRange_[j] = info.workUpper_[j] - info.workLower_[j];
            info.bounds_perturbed = true;
        }
    }
    info.updated_primal_objective_value += info.workDual_[variable_in] * theta_primal;
    analysis->simplexTimerStop(UpdatePrimalClock);
}

void PrimalSimplex::correctPrimal() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    const HgLogOptions& log = ekk.options_->log_options;
    const double tol = primal_feasibility_tolerance;
    int num_missed = 0;
    int num_shift = 0;
    double max_shift = 0;
    double sum_shift = 0;
    for (int i = 0; i < num_row; i++) {
        const int j = ekk.basis_.basicIndex_[i];
        const double value = info.baseValue_[i];
        const bool below = value < info.baseLower_[i] - tol;
        const bool above = value > info.baseUpper_[i] + tol;
        if (!below && !above) continue;
        if (!info.allow_bound_perturbation) {
            num_missed++;
            continue;
        }
        double shift;
        if (below) {
            shiftBound(true, j, value, info.totRandomValue_[j], info.workLower_[j], shift);
            info.baseLower_[i] = info.workLower_[j];
            info.workLowerShift_[j] += shift;
        } else {
            shiftBound(false, j, value, info.totRandomValue_[j], info.workUpper_[j], shift);
            info.baseUpper_[i] = info.workUpper_[j];
            info.workUpperShift_[j] += shift;
        }
        info.workRange_[j] = info.workUpper_[j] - info.workLower_[j];
        info.bounds_perturbed = true;
        num_shift++;
        max_shift = std::max(max_shift, shift);
        sum_shift += shift;
    }
    if (num_missed) {
        hgDevLog(log, HgLogType::kError, "correctPrimal: Missed %d bound shifts\n", num_missed);
        return;
    }
    if (max_shift > 2 * max_logged_primal_correction) {
        hgDevLog(log, HgLogType::kInfo, "phase2CorrectPrimal: num / max / sum primal corrections = %d / %g / %g\n",
                 num_shift, max_shift, sum_shift);
        max_logged_primal_correction = max_shift;
    }
}

void PrimalSimplex::shiftBound(bool lower, int variable, double value, double random_value, double& bound,
                               double& shift) {
    const double feasibility = (1 + random_value) * primal_feasibility_tolerance;
    const double old_bound = bound;
    double infeasibility;
    double new_infeasibility;
    if (lower) {
        infeasibility = bound - value;
        shift = infeasibility + feasibility;
        bound -= shift;
        new_infeasibility = bound - value;
    } else {
        infeasibility = value - bound;
        shift = infeasibility + feasibility;
        bound += shift;
        new_infeasibility = value - bound;
    }
    if (new_infeasibility > 0) {
        hgDevLog(ekk_instance.options_->log_options, HgLogType::kInfo,
                 "Value(%4d) = %10.4g exceeds %s = %10.4g, so shift bound by %9.4g to %10.4g: random_value = %g; "
                 "feasibility = %g; infeasibility = %g; shift = %g; new infeasibility = %g (%g from -feasibility)\n",
                 variable, value, lower ? "lower" : "upper", old_bound, shift, bound, random_value, feasibility,
                 infeasibility, shift, new_infeasibility, new_infeasibility + feasibility);
        fflush(stdout);
    }
}

void PrimalSimplex::cleanupShift() {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    if (!info.bounds_perturbed) return;
    hgDevLog(ekk.options_->log_options, HgLogType::kDetailed, "primal-cleanup-shift\n");
    ekk.initialiseBounds(kPrimalAlgorithm, solve_phase, false);
    ekk.setNonbasicValuesAndMoves();
    info.allow_bound_perturbation = false;
    ekk.computePrimalValues();
    ekk.computePrimalInfeasibilities();
    ekk.computePrimalObjectiveValue();
    info.updated_primal_objective_value = info.primal_objective_value;
    ekk.computeDualInfeasibilities();
    reportRebuild(kRebuildReasonCleanup);
}

void PrimalSimplex::recordIterationData() {
    EkkSimplex& ekk = ekk_instance;
    const SimplexWorkData& info = ekk.info_;
    SimplexAnalysis& a = *analysis;
    if (a.analyse_runtime) {
        ekk.computePrimalInfeasibilities();
        ekk.computeDualInfeasibilities();
    }
    a.simplex_strategy = kSimplexStrategyPrimal;
    a.edge_weight_mode = static_cast<int>(edge_weight_mode);
    a.solve_phase = solve_phase;
    a.simplex_iteration_count = ekk.iteration_count_;
    a.row_out = row_out;
    a.variable_out = variable_out;
    a.variable_in = variable_in;
    a.rebuild_reason = rebuild_reason;
    a.primal_delta = 0;
    a.primal_step = theta_primal;
    a.dual_step = theta_dual;
    a.pivot_value_from_column = alpha_col;
    a.pivot_value_from_row = alpha_row;
    a.numerical_trouble = numerical_trouble;
    a.objective_value = info.updated_primal_objective_value;
    a.num_primal_infeasibility = info.num_primal_infeasibilities;
    a.sum_primal_infeasibility = info.sum_primal_infeasibilities;
    a.num_dual_infeasibility = info.num_dual_infeasibilities;
    a.sum_dual_infeasibility = info.sum_dual_infeasibilities;
    copyDensitiesToAnalysis(info, a);
    if (edge_weight_mode == EdgeWeightMode::kDevex && num_devex_iterations == 0) a.num_devex_framework++;
}

void PrimalSimplex::iterationAnalysis() {
    recordIterationData();
    if (ekk_instance.options_->log_dev_level >= 3) {
        analysis->reportIterationLine();
    }
    if (analysis->analyse_simplex) analysis->recordIteration();
}

void PrimalSimplex::reportRebuild(int reason) {
    EkkSimplex& ekk = ekk_instance;
    analysis->simplexTimerStart(ReportRebuildClock);
    recordIterationData();
    reportRebuildReason(reason, *ekk.options_, *analysis);
    analysis->simplexTimerStop(ReportRebuildClock);
}

DebugCheckResult PrimalSimplex::debugCheckPrimal(const char* message, bool initialise) {
    const DebugCheckResult result = ekk_instance.debugSimplex(message, kPrimalAlgorithm, solve_phase, initialise);
    if (result == kCheckLogicalError || initialise) return result;
    if (ekk_instance.NonbasicFreeColumnData(num_free_col, nonbasic_free_col_set) == kCheckLogicalError)
        return kCheckLogicalError;
    return kCheckOk;
}

bool PrimalSimplex::pivotSmallInColumn() const {
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    double largest = 0;
    for (int k = 0; k < count; k++)
        largest = std::max(largest, std::fabs(col_aq.array[listed ? col_aq.index[k] : k]));
    if (!(largest > 0)) return false;
    int exponent = 0;
    const double fraction = std::frexp(largest, &exponent);
    if (fraction == 0.5) exponent--;
    return std::fabs(std::ldexp(col_aq.array[row_out], -exponent)) <= kPivotGrowthTolerance;
}

void PrimalSimplex::confirmPivotByRefinedRow() {
    EkkSimplex& ekk = ekk_instance;
    ekk.refineUnitBtran(row_out, row_ep, true);
    if (variable_in < num_col) {
        const HgSparseMatrix& a = ekk.lp_.a_matrix_;
        HgDoubleDouble dot;
        for (int el = a.start_[variable_in]; el < a.start_[variable_in + 1]; el++)
            dot += HgDoubleDouble(row_ep.array[a.index_[el]]) * a.value_[el];
        alpha_row = dot.value();
    } else {
        alpha_row = row_ep.array[variable_in - num_col];
    }
    const double abs_col = std::fabs(alpha_col);
    const double abs_row = std::fabs(alpha_row);
    numerical_trouble = std::fabs(abs_col - abs_row) / std::min(abs_col, abs_row);
    if (numerical_trouble > kNumericalTroubleTolerance) return;
    // The basis after the change has an inverse of at least the norm of the
    // update's outer product col_aq row_ep / alpha: beside the size of its
    // entries, one singular to working precision is no basis to move to.
    double col_norm = 0;
    double row_norm = 0;
    for (int i = 0; i < num_row; i++) {
        col_norm = std::max(col_norm, std::fabs(col_aq.array[i]));
        row_norm = std::max(row_norm, std::fabs(row_ep.array[i]));
    }
    double entry_norm = 1;
    for (const double v : ekk.lp_.a_matrix_.value_) entry_norm = std::max(entry_norm, std::fabs(v));
    if (!(std::fabs(alpha_col) > kSingularPivotRatio * col_norm * row_norm * entry_norm)) {
        hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
                 "Primal: pivot %g of entering variable %d is confirmed by its refined row but would leave a basis "
                 "singular to working precision\n",
                 alpha_col, variable_in);
        numerical_trouble = kHgInf;
        return;
    }
    // The dual update goes with the refined row.
    ekk.priceTableauRow(true, row_ep, row_ap);
    hgDevLog(ekk.options_->log_options, HgLogType::kInfo,
             "Primal: pivot %g of entering variable %d is confirmed by its refined row (%g)\n", alpha_col,
             variable_in, alpha_row);
}

double PrimalSimplex::columnDot(int variable, const HVector& vector) const {
    if (variable >= num_col) return vector.array[variable - num_col];
    const HgSparseMatrix& a = ekk_instance.lp_.a_matrix_;
    double dot = 0;
    for (int el = a.start_[variable]; el < a.start_[variable + 1]; el++) dot += a.value_[el] * vector.array[a.index_[el]];
    return dot;
}

namespace {
// The gap of the multipliers y (signed, 0 on rows whose needed side is
// infinite once done) from exact products, beyond the rounding of both sums,
// exceeds tolerance. A column without the bound its (y^T A)_j needs breaks the
// proof unless open_columns_judged (the caller bounds what those columns move
// by its own test), when it is passed over.
bool exactGapExceeds(const HgLp& lp, double* y, double tolerance, bool open_columns_judged) {
    const int num_row = lp.num_row_;
    const int num_col = lp.num_col_;
    const HgSparseMatrix& a = lp.a_matrix_;
    if (!a.isColwise()) return false;
    // Least y^T r over the row bounds; a multiplier whose side is infinite
    // drops out. magnitude sums |terms| for the rounding of the gap.
    HgDoubleDouble least_row;
    double magnitude = 0;
    int num_term = 0;
    for (int i = 0; i < num_row; i++) {
        if (y[i] == 0) continue;
        const double side = y[i] > 0 ? lp.row_lower_[i] : lp.row_upper_[i];
        if (!std::isfinite(side)) {
            y[i] = 0;
            continue;
        }
        least_row += HgDoubleDouble(y[i]) * side;
        magnitude += std::fabs(y[i] * side);
        num_term++;
    }
    // Largest y^T A x over the column bounds.
    HgDoubleDouble largest_column;
    double slack = 0;  // rounding of the (y^T A)_j, as it moves that sum
    std::vector<std::pair<double, double>> terms;
    std::vector<double> expansion;
    bool any = false;
    for (int j = 0; j < num_col; j++) {
        HgDoubleDouble g;
        double column_magnitude = 0;
        const int num_column_term = columnProduct(a, j, y, g, column_magnitude, terms);
        if (num_column_term == 0) continue;
        any = true;
        const double error = quadSumRounding(num_column_term, column_magnitude);
        const double value = g.value();
        const double lower = lp.col_lower_[j];
        const double upper = lp.col_upper_[j];
        if (std::fabs(value) <= error) {
            // Zero but for rounding: within finite bounds it moves the sum by
            // at most its error times the bound; else its exact sign must be
            // zero.
            const double reach = std::max(std::fabs(lower), std::fabs(upper));
            if (std::isfinite(reach)) {
                slack += error * reach;
            } else if (!open_columns_judged &&
                       (num_column_term > kLongestExactSum || exactSumSign(terms, expansion) != 0)) {
                return false;
            }
            continue;
        }
        const double bound = value > 0 ? upper : lower;
        if (!std::isfinite(bound)) {
            if (open_columns_judged) continue;
            return false;
        }
        largest_column += g * bound;
        magnitude += std::fabs(value * bound);
        slack += error * std::fabs(bound);
        num_term++;
    }
    // (With no column term left the rows alone must hold the gap: the full
    // certificate check asks for one, the gap test does not.)
    if (!any && !open_columns_judged) return false;
    HgDoubleDouble gap = least_row;
    gap -= largest_column;
    return gap.value() - quadSumRounding(num_term, magnitude) - slack > tolerance;
}
}  // namespace

bool multipliersProveInfeasibility(const HgLp& lp, std::vector<double>& y, double tolerance) {
    if (static_cast<int>(y.size()) != lp.num_row_) return false;
    return exactGapExceeds(lp, y.data(), tolerance, false);
}

bool proofGapHoldsExactly(const HgLp& lp, const double* y, double tolerance) {
    std::vector<double> multiplier(y, y + lp.num_row_);
    return exactGapExceeds(lp, multiplier.data(), tolerance, true);
}

bool tinyProofResidualsHold(const HgLp& lp, const std::vector<std::int8_t>& nonbasic_flag, const double* y, double gap,
                            double small_matrix_value) {
    const HgSparseMatrix& a = lp.a_matrix_;
    if (!a.isColwise()) return false;
    const int num_col = lp.num_col_;
    double largest_term = 0;
    for (int el = 0; el < a.start_[num_col]; el++)
        largest_term = std::max(largest_term, std::fabs(y[a.index_[el]] * a.value_[el]));
    std::vector<std::pair<double, double>> terms;
    double sum = 0;
    double noise_sum = 0;
    for (int j = 0; j < num_col; j++) {
        HgDoubleDouble product;
        double magnitude = 0;
        if (columnProduct(a, j, y, product, magnitude, terms) == 0) continue;
        const double g = product.value();
        if (g == 0 || std::fabs(g) > kHgTiny) continue;
        const bool open = (g > 0 && lp.col_upper_[j] == kHgInf) || (g < 0 && lp.col_lower_[j] == -kHgInf);
        if (!open) continue;
        if (std::fabs(g) <= kRoundingOfTerms * magnitude) {
            if (nonbasic_flag[j]) sum += std::fabs(g);
        } else if (magnitude <= kNoiseOfTerms * largest_term) {
            // Terms below the rounding of the largest are the noise of the
            // solve (multipliers that are 0 but for it): they must not close
            // the gap before kNoiseProofValue.
            noise_sum += std::fabs(g);
        } else {
            // beyond the rounding of its terms it is real: column j closes
            // the gap far enough out
            return false;
        }
    }
    return sum <= small_matrix_value && sum * kLargestProofValue < gap && noise_sum * kNoiseProofValue < gap;
}
