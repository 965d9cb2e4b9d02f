// The basis of the simplex instance and the factorisation of its matrix:
// the logical basis, the first factorisation with repair of a rank
// deficient basis, refactorisation with fall-back to the backtracking basis,
// basis changes with the basis hash, bad basis changes, pivot checks, the
// factor update and the conversion to the engine's basis record.
#include <algorithm>
#include <cmath>

#include "framework/core/debug_check.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/ekk_simplex.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Maps a variable to a power modulo kM61: the low six bits pick one of 64 bases and the rest, plus
// one, is the exponent. Variable 130 takes base 2 to the power 3. The plus one keeps variables 0
// to 63 from sharing the exponent zero, which would give them all the value 1.
std::uint64_t EkkSimplex::basisHashContribution(int variable) {
    using HgHashing::kM61;
    const std::uint64_t c = hg_detail::kHashConstants[variable & 63] & kM61;
    return HgHashing::powModM61(c, static_cast<std::uint64_t>(variable >> 6) + 1);
}

// Reduces s modulo kM61 without a division, since 2^61 leaves remainder 1. The sums passed in are
// below 2^62, so one fold and one subtraction bring the result under kM61.
static inline std::uint64_t foldM61(std::uint64_t s) {
    using HgHashing::kM61;
    s = (s & kM61) + (s >> 61);
    if (s >= kM61) s -= kM61;
    return s;
}

// The hash is a modular sum over the basic variables, so it does not depend on their order: a
// factorisation that permutes basicIndex_ leaves it valid.
void EkkSimplex::addToBasisHash(std::uint64_t& hash, int variable) {
    hash = foldM61(hash + basisHashContribution(variable));
}

void EkkSimplex::removeFromBasisHash(std::uint64_t& hash, int variable) {
    // Adding the complement to kM61 subtracts the contribution while the unsigned value stays
    // clear of wrapping below zero.
    hash = foldM61(hash + (HgHashing::kM61 - basisHashContribution(variable)));
}

// Gives the move of a nonbasic variable from its bounds: up means it rests at the lower bound,
// down at the upper, zero that it is fixed or free. A boxed variable goes to the bound nearer
// zero: [-1, 5] gives up, [-5, 1] gives down, and a tie such as [-3, 3] gives down.
std::int8_t EkkSimplex::moveFromBounds(double lower, double upper) {
    if (lower == upper) return kNonbasicMoveZe;
    if (lower == -kInf) return upper == kInf ? kNonbasicMoveZe : kNonbasicMoveDn;
    if (upper == kInf) return kNonbasicMoveUp;
    return std::fabs(upper) > std::fabs(lower) ? kNonbasicMoveUp : kNonbasicMoveDn;
}

// Builds the basis in which each row's logical is basic and all structural columns are nonbasic.
// The logical of row i has the variable number num_col + i throughout.
void EkkSimplex::setBasis() {
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    basis_.allocate(num_col, num_row);
    basis_.debug_origin_name = "setBasis - logical";
    for (int j = 0; j < num_col; j++) {
        basis_.nonbasicFlag_[j] = kNonbasicFlagTrue;
        basis_.nonbasicMove_[j] = moveFromBounds(lp_.col_lower_[j], lp_.col_upper_[j]);
    }
    for (int i = 0; i < num_row; i++) {
        const int var = num_col + i;
        basis_.nonbasicFlag_[var] = kNonbasicFlagFalse;
        basis_.nonbasicMove_[var] = kNonbasicMoveZe;
        basis_.basicIndex_[i] = var;
        addToBasisHash(basis_.hash, var);
    }
    info_.num_basic_logicals = num_row;
    status_.has_basis = true;
}

// Brings the instance to a usable factor: a logical basis is made if there is none, the factor is
// pointed at the current matrix, and the basis is factorised unless an inverse exists. A rank
// deficient basis is repaired with logicals, or refused when only_from_known_basis is set, because
// such a caller relies on getting exactly its own basis.
HgStatus EkkSimplex::initialiseSimplexLpBasisAndFactor(bool only_from_known_basis) {
    if (!status_.has_basis) setBasis();
    const HgLogOptions& log = options_->log_options;
    lp_.a_matrix_.ensureColwise();
    const HgSparseMatrix* matrix = &lp_.a_matrix_;
    const HgScale* scale = nullptr;
    // The LP is unscaled but has scale factors, so the factor works on a scaled copy. The copy is
    // a member because the factor keeps pointers into it after this method returns.
    if (lp_.scale_.has_scaling && !lp_.is_scaled_) {
        scaled_a_matrix_ = lp_.a_matrix_;
        scaled_a_matrix_.applyScale(lp_.scale_);
        matrix = &scaled_a_matrix_;
        scale = &lp_.scale_;
    }
    simplex_nla_.setPointers(&lp_, scale, basis_.basicIndex_.data(), options_);
    simplex_nla_.timer_ = timer_;
    simplex_nla_.analysis_ = &analysis_;
    HFactor& factor = simplex_nla_.factor_;
    // An existing factor keeps its set-up and only has its pointers refreshed, since the matrix or
    // basis arrays may have moved.
    if (status_.has_nla) {
        factor.matrix_start = matrix->start_.data();
        factor.matrix_index = matrix->index_.data();
        factor.matrix_value = matrix->value_.data();
        factor.basic_index = basis_.basicIndex_.data();
    } else {
        factor.configure(lp_.num_col_, lp_.num_row_, lp_.num_row_, matrix->start_.data(), matrix->index_.data(),
                         matrix->value_.data(), basis_.basicIndex_.data(), info_.factor_pivot_threshold,
                         options_->factor_pivot_tolerance, options_->debug_level, &log);
        status_.has_nla = true;
    }
    // With a valid inverse the tick counters are left alone, so the work already counted against
    // it is not forgotten.
    if (status_.has_invert) return HgStatus::kOk;
    const int rank_deficiency = computeFactor();
    if (rank_deficiency < 0) {
        // The factor does not fit the LP: nothing can be solved with it.
        model_status_ = HgModelStatus::kSolveError;
        status_.has_nla = false;
        return HgStatus::kError;
    }
    if (rank_deficiency > 0) {
        hgDevLog(log, HgLogType::kInfo,
                 "initialiseSimplexLpBasisAndFactor (%s) Rank_deficiency %d: Id = %d; UpdateCount = %d\n",
                 basis_.debug_origin_name.c_str(), rank_deficiency, basis_.debug_id, basis_.debug_update_count);
        if (only_from_known_basis) {
            hgDevLog(log, HgLogType::kError, "Supposed to be a full-rank basis, but incorrect\n");
            return HgStatus::kError;
        }
        handleRankDeficiency();
        status_.has_ar_matrix = false;
        invalidateBasisStatus();
        const int num_col = lp_.num_col_;
        const int num_tot = numTot();
        basis_.nonbasicMove_.resize(num_tot);
        // The repair changed which variables are basic, so the moves are derived afresh from the
        // flags and bounds for all variables.
        for (int var = 0; var < num_tot; var++) {
            if (!basis_.nonbasicFlag_[var]) {
                basis_.nonbasicMove_[var] = kNonbasicMoveZe;
            } else if (var < num_col) {
                basis_.nonbasicMove_[var] = moveFromBounds(lp_.col_lower_[var], lp_.col_upper_[var]);
            } else {
                const int i = var - num_col;
                // A logical carries the negated row activity, so its bounds are the row's, negated
                // and swapped. A row with lower bound 2 and no upper bound gives [-inf, -2], hence
                // a move down, which toHgBasis() turns back into "at lower".
                basis_.nonbasicMove_[var] = moveFromBounds(-lp_.row_upper_[i], -lp_.row_lower_[i]);
            }
        }
        // computeFactor() cleared the inverse flags on finding the deficiency. They are raised
        // after invalidateBasisStatus(), as basis and factor agree again once the logicals are in.
        status_.has_basis = true;
        status_.has_invert = true;
        status_.has_fresh_invert = true;
    }
    build_synthetic_tick_ = factor.build_synthetic_tick;
    total_synthetic_tick_ = 0;
    return HgStatus::kOk;
}

// Swaps each variable that found no pivot for the logical of a row that found none, in the flags,
// hash and logical count. It uses the lists left by the last factorisation, so it must run before
// another one.
void EkkSimplex::handleRankDeficiency() {
    const HFactor& factor = simplex_nla_.factor_;
    const int num_col = lp_.num_col_;
    for (int k = 0; k < factor.rank_deficiency; k++) {
        const int variable_out = factor.var_with_no_pivot[k];
        const int row = factor.row_with_no_pivot[k];
        const int logical = num_col + row;
        basis_.nonbasicFlag_[logical] = kNonbasicFlagFalse;
        // A negative variable_out means that no variable leaves for this logical, so only the
        // entering side is booked.
        if (variable_out >= 0) basis_.nonbasicFlag_[variable_out] = kNonbasicFlagTrue;
        // Keep the hash and the logical count those of the repaired basis.
        addToBasisHash(basis_.hash, logical);
        info_.num_basic_logicals++;
        if (variable_out >= 0) {
            removeFromBasisHash(basis_.hash, variable_out);
            if (variable_out >= num_col) info_.num_basic_logicals--;
        }
        const bool is_column = variable_out >= 0 && variable_out < num_col;
        hgDevLog(options_->log_options, HgLogType::kInfo,
                 "handleRankDeficiency: %4d: Basic row of leaving variable (%4d is %s %4d) is %4d; Entering "
                 "logical = %4d is variable %d)\n",
                 k, variable_out, is_column ? " column" : "logical",
                 is_column ? variable_out : variable_out - num_col, row, row, logical);
        // The change is recorded in reverse: the logical leaving and the removed variable entering
        // again is what must be barred, as it would restore the singular basis.
        recordBadBasisChange(row, logical, variable_out, kBadBasisChangeReasonSingular);
    }
}

// Factorises the current basis. Returns 0 on success or when a fresh factor without updates
// exists, a positive rank deficiency, or -1 when the factor was set up for another number of rows.
// A positive result leaves has_invert false, and the caller must repair the basis or go back to
// another.
int EkkSimplex::computeFactor() {
    // A factor that carries updates is not fresh, whatever the flag says (a
    // restored iterate brings its updates along): refactorising it is what a
    // rebuild asking for reinversion needs, else the iteration that asked
    // meets the same pivot trouble again and again.
    if (status_.has_fresh_invert && info_.update_count == 0) return 0;
    // Recorded bad changes last only until the next real factorisation. handleRankDeficiency()
    // runs after this point, so its records survive.
    bad_basis_change_.clear();
    HFactor& factor = simplex_nla_.factor_;
    if (lp_.num_row_ != factor.num_row) {
        // Sound form of an internal invariant: report it and give up instead of stopping the process.
        hgDevLog(options_->log_options, HgLogType::kError,
                 "initialiseSimplexLpBasisAndFactor: LP(%6d, %6d) has factor_num_row = %d\n", lp_.num_col_,
                 lp_.num_row_, factor.num_row);
        status_.has_invert = false;
        status_.has_fresh_invert = false;
        return -1;
    }
    analysis_.simplexTimerStart(InvertClock);
    const int rank_deficiency = factor.invert(analysis_.getThreadFactorTimerClockPointer());
    analysis_.simplexTimerStop(InvertClock);
    simplex_nla_.build_synthetic_tick_ = factor.build_synthetic_tick;
    // Kept for a later hot start: updateFactor() clears the factor's own refactor_info at the
    // first update, so the copy is taken here.
    hot_start_.refactor_info = factor.refactor_info;
    hot_start_.nonbasicMove_ = basis_.nonbasicMove_;
    hot_start_.valid = true;
    if (analysis_.analyse_invert) analysis_.recordInvert(factor);
    debugCheckInvert("computeFactor - original", rank_deficiency == 0 ? -1 : 2);
    status_.has_invert = rank_deficiency == 0;
    status_.has_fresh_invert = rank_deficiency == 0;
    // The count is reset even when the basis is deficient. A caller that needs the old value, as
    // getNonsingularInverse() does, must read it beforehand.
    info_.update_count = 0;
    solve_stats_num_invert++;
    return rank_deficiency;
}

// Stores the weights by variable instead of by row, since a factorisation may reorder basicIndex_.
// With basic variables {7, 2} and weights {1.5, 4}, entry 7 gets 1.5 and entry 2 gets 4; if the
// order becomes {2, 7}, gatherDualEdgeWeights() reads back {4, 1.5}.
void EkkSimplex::scatterDualEdgeWeights() {
    analysis_.simplexTimerStart(PermWtClock);
    const int num_row = lp_.num_row_;
    scattered_dual_edge_weight_.resize(numTot());
    if (static_cast<int>(dual_edge_weight_.size()) >= num_row) {
        for (int i = 0; i < num_row; i++)
            scattered_dual_edge_weight_[basis_.basicIndex_[i]] = dual_edge_weight_[i];
    }
    analysis_.simplexTimerStop(PermWtClock);
}

void EkkSimplex::gatherDualEdgeWeights() {
    analysis_.simplexTimerStart(PermWtClock);
    const int num_row = lp_.num_row_;
    // Without a full set of weights on both sides there is nothing to carry over, and the row
    // weights stay as they are.
    if (static_cast<int>(dual_edge_weight_.size()) >= num_row &&
        static_cast<int>(scattered_dual_edge_weight_.size()) >= numTot()) {
        for (int i = 0; i < num_row; i++)
            dual_edge_weight_[i] = scattered_dual_edge_weight_[basis_.basicIndex_[i]];
    }
    analysis_.simplexTimerStop(PermWtClock);
}

// Refactorises the basis during a solve and falls back when it is rank deficient. After at most
// one update the same basis is retried with smaller pivot tolerances; after more updates the
// backtracking basis is restored with a lower update limit. Returns false when no usable factor
// results. The edge weights are scattered before and gathered after, so they follow their
// variables through any reordering or restore.
bool EkkSimplex::getNonsingularInverse(int) {
    // A copy is needed because the factor works directly on basicIndex_ and may change it, while
    // both the retry and the stored backtracking basis need the order from before.
    const std::vector<int> basic_index = basis_.basicIndex_;
    const int update_count = info_.update_count;
    scatterDualEdgeWeights();
    int rank_deficiency = computeFactor();
    if (rank_deficiency < 0) return false;
    if (rank_deficiency > 0 && update_count <= 1) rank_deficiency = refactorWithSmallerPivotTolerance(basic_index);
    if (rank_deficiency == 0) {
        // A basis that has just factorised is the natural point to return to, so it replaces the
        // previous backtracking basis.
        storeBacktrackingBasis(basic_index);
        info_.backtracking_ = false;
        info_.update_limit = options_->simplex_update_limit;
    } else {
        hgDevLog(options_->log_options, HgLogType::kInfo,
                 "getNonsingularInverse Rank_deficiency: solve %d (Iteration %d)\n", debug_solve_call_num_,
                 iteration_count_);
        // Read before the restore overwrites basis_, so that the deficient basis can be marked as
        // visited below. detectBadBasisChange() then recognises a step that leads back to it.
        const std::uint64_t deficient_hash = basis_.hash;
        if (!restoreBacktrackingBasis()) return false;
        info_.backtracking_ = true;
        visited_basis_.clear();
        visited_basis_.insert(basis_.hash);
        visited_basis_.insert(deficient_hash);
        status_.has_ar_matrix = false;
        status_.has_fresh_rebuild = false;
        status_.has_primal_objective_value = false;
        // The restore cleared has_fresh_invert, so this call does factorise. It also resets
        // update_count, which is why the saved value is used from here on.
        const int backtrack_rank_deficiency = computeFactor();
        if (backtrack_rank_deficiency != 0 || update_count <= 1) return false;
        const int old_limit = info_.update_limit;
        // Halving makes the next refactorisation come before the updates that led to the
        // deficiency: trouble after 40 updates gives a limit of 20. With one update the half would
        // be 0, a case the test above has already turned away.
        info_.update_limit = update_count / 2;
        hgDevLog(options_->log_options, HgLogType::kWarning,
                 "Rank deficiency of %d after %d simplex updates, so backtracking: max updates reduced from %d to "
                 "%d\n",
                 rank_deficiency, update_count, old_limit, info_.update_limit);
    }
    gatherDualEdgeWeights();
    return true;
}

int EkkSimplex::refactorWithSmallerPivotTolerance(const std::vector<int>& basic_index) {
    // One update over a regular factorisation gave a basis that the
    // factorisation calls rank deficient: the update accepted its pivot, so
    // the basis is regular but for a pivot under the tolerance of the build.
    // Going back to the basis before the update, with half an update to
    // spare, would only lead to the same change again: the build is tried
    // again with tolerances ten times smaller each (the primal ratio test may
    // take a pivot of a few 1e-12 when no larger one is left), down to the
    // smallest; the one that succeeds is kept for the rest of the solve so
    // that a later refactorisation of this basis succeeds as well.
    HFactor& factor = simplex_nla_.factor_;
    const double previous = factor.pivot_tolerance;
    double reduced = previous / kPivotToleranceReduction;
    // Already at the smallest tolerance: deficiency is reported without touching the factor or
    // basis. In its negated form the test also stops a NaN.
    if (!(reduced >= kSmallestPivotTolerance)) return 1;
    int rank_deficiency = 1;
    // The tolerance shrinks after each failed trial and the loop ends on success, so the factor
    // then holds the value that worked.
    for (; reduced >= kSmallestPivotTolerance && rank_deficiency != 0; reduced /= kPivotToleranceReduction) {
        hgDevLog(options_->log_options, HgLogType::kInfo,
                 "getNonsingularInverse: basis rank deficient after one update: refactorise with pivot tolerance "
                 "%g\n",
                 reduced);
        // A failed trial may have changed basicIndex_, so each one starts from the original order.
        // The pointers are set again because the assignment may move the storage.
        basis_.basicIndex_ = basic_index;
        simplex_nla_.base_index_ = basis_.basicIndex_.data();
        factor.basic_index = basis_.basicIndex_.data();
        factor.pivot_tolerance = reduced;
        rank_deficiency = computeFactor();
    }
    if (rank_deficiency != 0) {
        factor.pivot_tolerance = previous;
        basis_.basicIndex_ = basic_index;
        return rank_deficiency;
    }
    // Only the first reduction saves the old value. If the tolerance goes from 1e-10 to 1e-11 and
    // later to 1e-12, restorePivotTolerance() must bring back 1e-10, not 1e-11.
    if (!reduced_pivot_tolerance_) {
        reduced_pivot_tolerance_ = true;
        saved_pivot_tolerance_ = previous;
    }
    return 0;
}

void EkkSimplex::restorePivotTolerance() {
    if (!reduced_pivot_tolerance_) return;
    simplex_nla_.factor_.pivot_tolerance = saved_pivot_tolerance_;
    reduced_pivot_tolerance_ = false;
}

// Keeps a snapshot of the basis with the given row order and the state of shifts and
// perturbations. The weights come from scattered_dual_edge_weight_, so scatterDualEdgeWeights()
// must have run for this basis first.
void EkkSimplex::storeBacktrackingBasis(const std::vector<int>& basic_index) {
    info_.valid_backtracking_basis_ = true;
    info_.backtracking_basis_ = basis_;
    info_.backtracking_basis_.basicIndex_ = basic_index;
    info_.backtracking_basis_costs_shifted_ = info_.costs_shifted;
    info_.backtracking_basis_costs_perturbed_ = info_.costs_perturbed;
    info_.backtracking_basis_bounds_perturbed_ = info_.bounds_perturbed;
    info_.backtracking_basis_workShift_ = info_.workShift_;
    info_.backtracking_basis_edge_weight_ = scattered_dual_edge_weight_;
}

// Puts the snapshot back, or returns false with nothing changed if there is none. The weights
// return by variable only: the caller has to factorise and then gather them into row order.
bool EkkSimplex::restoreBacktrackingBasis() {
    if (!info_.valid_backtracking_basis_) return false;
    basis_ = info_.backtracking_basis_;
    info_.costs_shifted = info_.backtracking_basis_costs_shifted_ != 0;
    info_.costs_perturbed = info_.backtracking_basis_costs_perturbed_ != 0;
    info_.workShift_ = info_.backtracking_basis_workShift_;
    scattered_dual_edge_weight_ = info_.backtracking_basis_edge_weight_;
    // The basis arrays were replaced: the factor must see the new ones.
    simplex_nla_.base_index_ = basis_.basicIndex_.data();
    simplex_nla_.factor_.basic_index = basis_.basicIndex_.data();
    // The factor still belongs to the abandoned basis. Clearing both flags keeps it from being
    // used and makes computeFactor() do its work instead of returning at once.
    status_.has_fresh_invert = false;
    status_.has_invert = false;
    return true;
}

void EkkSimplex::saveBacktrackingBasis() {
    scatterDualEdgeWeights();
    storeBacktrackingBasis(basis_.basicIndex_);
}

// Exchanges variable_in with the basic variable of row_out in all basis data. A move_out of -1
// sends the leaving variable to its lower bound, other values to the upper. The factor is not
// touched here; updateFactor() has to follow before it matches the basis again.
void EkkSimplex::applyBasisChange(int variable_in, int row_out, int move_out) {
    SimplexClockScope clock(analysis_, UpdatePivotsClock);
    ZK_DCHECK(row_out >= 0 && row_out < lp_.num_row_);
    ZK_DCHECK_MSG(basis_.nonbasicFlag_[variable_in] == kNonbasicFlagTrue, "the entering variable is nonbasic");
    const int variable_out = basis_.basicIndex_[row_out];
    ZK_DCHECK_MSG(basis_.nonbasicFlag_[variable_out] == kNonbasicFlagFalse, "the leaving variable is basic");
    const JudgedBasisChange& judged = judged_change_;
    // detectBadBasisChange() has usually worked out the hash of this very change. It is reused
    // only if both variables and the starting hash agree, which saves two modular powers;
    // otherwise the hash is computed here.
    if (judged.valid && judged.variable_out == variable_out && judged.variable_in == variable_in &&
        judged.hash_before == basis_.hash) {
        basis_.hash = judged.hash_after;
    } else {
        removeFromBasisHash(basis_.hash, variable_out);
        addToBasisHash(basis_.hash, variable_in);
    }
    judged_change_.valid = false;
    // Each basis reached is remembered, which is what lets a later change back to it be seen as
    // cycling.
    visited_basis_.insert(basis_.hash);
    basis_.basicIndex_[row_out] = variable_in;
    basis_.nonbasicFlag_[variable_in] = kNonbasicFlagFalse;
    basis_.nonbasicMove_[variable_in] = kNonbasicMoveZe;
    // The row now belongs to the entering variable, so its working bounds become the bounds of the
    // basic value in that row.
    info_.baseLower_[row_out] = info_.workLower_[variable_in];
    info_.baseUpper_[row_out] = info_.workUpper_[variable_in];
    basis_.nonbasicFlag_[variable_out] = kNonbasicFlagTrue;
    // A fixed variable has one value and no direction to move in, so move_out does not matter for
    // it.
    if (info_.workLower_[variable_out] == info_.workUpper_[variable_out]) {
        info_.workValue_[variable_out] = info_.workLower_[variable_out];
        basis_.nonbasicMove_[variable_out] = kNonbasicMoveZe;
    } else if (move_out == -1) {
        info_.workValue_[variable_out] = info_.workLower_[variable_out];
        basis_.nonbasicMove_[variable_out] = kNonbasicMoveUp;
    } else {
        info_.workValue_[variable_out] = info_.workUpper_[variable_out];
        basis_.nonbasicMove_[variable_out] = kNonbasicMoveDn;
    }
    info_.update_count++;
    // The leaving variable adds its dual times the bound it now sits at, so this must come after
    // workValue_ is set above.
    info_.updated_dual_objective_value += info_.workDual_[variable_out] * info_.workValue_[variable_out];
    const int num_col = lp_.num_col_;
    if (variable_out < num_col) info_.num_basic_logicals++;
    if (variable_in < num_col) info_.num_basic_logicals--;
    // The basis is now one change ahead of the factor. updateFactor() raises has_invert again, but
    // not has_fresh_invert, as an updated factor is not a fresh one.
    status_.has_invert = false;
    status_.has_fresh_invert = false;
    status_.has_fresh_rebuild = false;
}

// Tells whether a proposed change should be refused, because it returns to a visited basis in
// consecutive iterations or is already on the bad list. With a rebuild pending or a choice
// incomplete there is nothing to judge. The basis itself is not changed; the hash is worked out on
// a copy and kept for applyBasisChange().
bool EkkSimplex::detectBadBasisChange(int algorithm, int variable_in, int row_out, int rebuild_reason) {
    if (rebuild_reason != 0 || variable_in == -1 || row_out == -1) return false;
    const int variable_out = basis_.basicIndex_[row_out];
    std::uint64_t hash = basis_.hash;
    removeFromBasisHash(hash, variable_out);
    addToBasisHash(hash, variable_in);
    judged_change_ = {true, variable_out, variable_in, basis_.hash, hash};
    if (visited_basis_.find(hash)) {
        // One return to a visited basis is tolerated and only noted. If it happens in iteration
        // 100 and again in 101, the second is refused; if the next one comes in 105, it counts as
        // a first one again.
        if (iteration_count_ == previous_iteration_cycling_detected + 1) {
            if (algorithm == kSimplexAlgorithmDual) analysis_.num_dual_cycling_detections++;
            else analysis_.num_primal_cycling_detections++;
            hgDevLog(options_->log_options, HgLogType::kWarning, " basis change (%d out; %d in) is bad\n",
                     variable_out, variable_in);
            recordBadBasisChange(row_out, variable_out, variable_in, kBadBasisChangeReasonCycling);
            return true;
        }
        previous_iteration_cycling_detected = iteration_count_;
    }
    for (BadBasisChange& record : bad_basis_change_) {
        if (record.variable_out == variable_out && record.variable_in == variable_in && record.row_out == row_out) {
            // A known bad change becomes taboo again, even if clearBadBasisChangeTabooFlag() had
            // lifted it. The reason does not matter for the match.
            record.taboo = true;
            return true;
        }
    }
    return false;
}

// Adds a bad change, or marks an equal one as taboo again, and returns its index. The reason is
// part of the comparison, so one change can be listed once per reason.
int EkkSimplex::recordBadBasisChange(int row_out, int variable_out, int variable_in, int reason) {
    const int n = static_cast<int>(bad_basis_change_.size());
    for (int k = 0; k < n; k++) {
        BadBasisChange& record = bad_basis_change_[k];
        if (record.row_out == row_out && record.variable_out == variable_out && record.variable_in == variable_in &&
            record.reason == reason) {
            record.taboo = true;
            return k;
        }
    }
    BadBasisChange record;
    record.taboo = true;
    record.row_out = row_out;
    record.variable_out = variable_out;
    record.variable_in = variable_in;
    record.reason = reason;
    bad_basis_change_.push_back(record);
    return n;
}

// Lifts the bars but keeps the records, so the same changes are recognised when they are proposed
// again.
void EkkSimplex::clearBadBasisChangeTabooFlag() {
    for (BadBasisChange& record : bad_basis_change_) record.taboo = false;
}

bool EkkSimplex::tabooBadBasisChange() const {
    for (const BadBasisChange& record : bad_basis_change_)
        if (record.taboo) return true;
    return false;
}

bool EkkSimplex::checkPivotNumerics(const char* message, double& numerical_trouble_measure,
                                    double alpha_from_col, double alpha_from_row,
                                    double numerical_trouble_tolerance) {
    const double abs_col = std::fabs(alpha_from_col);
    const double abs_row = std::fabs(alpha_from_row);
    const double min_abs = std::min(abs_col, abs_row);
    numerical_trouble_measure = std::fabs(abs_col - abs_row) / min_abs;
    // Without updates the factor is as good as a new one would be, so a large gap then does not
    // ask for reinversion.
    const bool reinvert = numerical_trouble_measure > numerical_trouble_tolerance && info_.update_count > 0;
    reportPivotNumerics(message, numerical_trouble_measure, alpha_from_col, alpha_from_row,
                        numerical_trouble_tolerance, reinvert);
    if (reinvert) {
        const double t = info_.factor_pivot_threshold;
        double new_threshold = 0;
        // A stricter threshold favours larger pivots in the next factorisation. It grows fivefold,
        // first up to 0.1 and beyond that only when trouble came within 10 updates: 0.05 becomes
        // 0.1, and 0.1 becomes 0.5 after 4 updates but stays after 20.
        if (t < 0.1) new_threshold = std::min(0.1, 5 * t);
        else if (t < 0.5 && info_.update_count < 10) new_threshold = std::min(0.5, 5 * t);
        if (new_threshold != 0) {
            hgUserLog(options_->log_options, HgLogType::kWarning, "   Increasing Markowitz threshold to %f\n",
                      new_threshold);
            info_.factor_pivot_threshold = new_threshold;
            if (new_threshold >= 8e-4 && new_threshold <= 0.5) simplex_nla_.factor_.pivot_threshold = new_threshold;
        }
    }
    return reinvert;
}

// Updates the factor for the change made by applyBasisChange(), and sets hint when a rebuild is
// due. Later tests overwrite earlier ones, so a possibly singular basis outranks the synthetic
// clock, and that outranks the update limit.
DebugCheckResult EkkSimplex::updateFactor(HVector* column, HVector* row_ep, int* iRow, int* hint) {
    analysis_.simplexTimerStart(UpdateFactorClock);
    HFactor& factor = simplex_nla_.factor_;
    factor.refactor_info.clear();
    factor.update(column, row_ep, iRow, hint);
    status_.has_invert = true;
    if (info_.update_count >= info_.update_limit) *hint = kRebuildReasonUpdateLimitReached;
    // Once the work counted since the build has reached the cost of the build, a new factor pays
    // off. The minimum of 50 updates keeps cheap builds from being repeated all the time.
    if (total_synthetic_tick_ >= build_synthetic_tick_ && info_.update_count >= 50)
        *hint = kRebuildReasonSyntheticClockSaysInvert;
    analysis_.simplexTimerStop(UpdateFactorClock);
    const DebugCheckResult check = debugCheckInvert("updateFactor", options_->debug_level - 1);
    if (check == kCheckError) *hint = kRebuildReasonPossiblySingularBasis;
    return check;
}

bool EkkSimplex::hasSlackBasis() const {
    for (int var : basis_.basicIndex_)
        if (var < lp_.num_col_) return false;
    return true;
}

HgBasis EkkSimplex::toHgBasis(const HgLp& lp) const {
    HgBasis basis;
    toHgBasis(lp, basis);
    return basis;
}

// Translates flags and moves into a status per column and row. Bounds come from the lp passed in,
// sense and duals from the instance's own data, so both must have the same dimensions.
void EkkSimplex::toHgBasis(const HgLp& lp, HgBasis& basis) const {
    basis.clear();
    const int num_col = lp.num_col_;
    const int num_row = lp.num_row_;
    basis.col_status.resize(num_col);
    basis.row_status.resize(num_row);
    const double sense = static_cast<double>(static_cast<int>(lp_.sense_));
    const int num_dual = static_cast<int>(info_.workDual_.size());
    // Duals may not have been computed yet; a missing one counts as 0, which puts a fixed nonbasic
    // variable at its lower bound.
    auto dualOf = [&](int var) { return var < num_dual ? info_.workDual_[var] : 0.0; };
    for (int j = 0; j < num_col; j++) {
        HgBasisStatus status;
        if (!basis_.nonbasicFlag_[j]) {
            status = HgBasisStatus::kBasic;
        } else if (basis_.nonbasicMove_[j] == kNonbasicMoveUp) {
            status = HgBasisStatus::kLower;
        } else if (basis_.nonbasicMove_[j] == kNonbasicMoveDn) {
            // A zero move with different bounds is the mark of a free nonbasic variable.
            status = HgBasisStatus::kUpper;
        } else if (lp.col_lower_[j] != lp.col_upper_[j]) {
            status = HgBasisStatus::kZero;
        } else {
            // Both bounds of a fixed variable are equal, so the sign of the dual, adjusted for the
            // sense of optimisation, decides which one is reported.
            status = sense * dualOf(j) >= 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
        }
        basis.col_status[j] = status;
    }
    for (int i = 0; i < num_row; i++) {
        const int var = num_col + i;
        HgBasisStatus status;
        if (!basis_.nonbasicFlag_[var]) {
            status = HgBasisStatus::kBasic;
        } else if (basis_.nonbasicMove_[var] == kNonbasicMoveUp) {
            status = HgBasisStatus::kUpper;
        } else if (basis_.nonbasicMove_[var] == kNonbasicMoveDn) {
            status = HgBasisStatus::kLower;
        } else if (lp.row_lower_[i] != lp.row_upper_[i]) {
            status = HgBasisStatus::kZero;
        } else {
            status = sense * dualOf(var) >= 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
        }
        basis.row_status[i] = status;
    }
    basis.valid = true;
    basis.alien = false;
    basis.usable = true;
    basis.was_alien = false;
    basis.debug_id = static_cast<int>(build_synthetic_tick_ + total_synthetic_tick_);
    basis.debug_update_count = info_.update_count;
    basis.debug_origin_name = basis_.debug_origin_name;
}
