// Working data of a simplex solve: costs with the dual simplex's cost
// perturbation, bounds with the dual phase-1 box and the primal simplex's
// bound perturbation, nonbasic values and moves, basic values and duals from
// the factorisation, objective values, infeasibilities, the bail-out test
// and the tidying at the end of a primal or dual solve.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

namespace {
// Prepares and evaluates the arrays a simplex solve works on. The work arrays run over the columns
// and then one logical per row, the base arrays over basis positions. Control goes from bounds to
// nonbasic values and moves, then to basic values, and from costs to duals; infeasibilities and
// objectives are measured last, from what these steps left. Cost perturbation reads workRange_, so
// bounds must be set before costs. Two memos let the basic values and duals stand when a
// computation would repeat itself, and the closing routine reruns the steps that the final status
// calls for.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Must run before the other routines, which index these arrays without checking their sizes.
// resize keeps the entries already there and sets added ones to 0, so a repeated call with the
// same dimensions changes nothing.
void EkkSimplex::allocateWorkArrays() {
    const size_t num_tot = static_cast<size_t>(numTot());
    const size_t num_row = static_cast<size_t>(lp_.num_row_);
    info_.workCost_.resize(num_tot);
    info_.workDual_.resize(num_tot);
    info_.workShift_.resize(num_tot);
    info_.workLower_.resize(num_tot);
    info_.workUpper_.resize(num_tot);
    info_.workRange_.resize(num_tot);
    info_.workValue_.resize(num_tot);
    info_.workLowerShift_.resize(num_tot);
    info_.workUpperShift_.resize(num_tot);
    info_.devexIndex_.resize(num_tot);
    info_.baseLower_.resize(num_row);
    info_.baseUpper_.resize(num_row);
    info_.baseValue_.resize(num_row);
}

// Rebuilds the costs from the LP with the sense multiplied in and drops the shifts, so earlier
// perturbation is gone after the call. Perturbation is for the dual simplex alone and keeps the
// changed costs until the next call.
void EkkSimplex::initialiseCosts(int algorithm, int, bool perturb) {
    const int num_col = lp_.num_col_;
    const int num_tot = numTot();
    const double sense = static_cast<double>(static_cast<int>(lp_.sense_));
    // A power of two, so the scaling adds no rounding: a factor of 3 multiplies by 8 and turns a
    // cost of 2.5 into 20.
    const double cost_factor = std::ldexp(1.0, options_->cost_scale_factor);
    for (int j = 0; j < num_col; j++) info_.workCost_[j] = sense * cost_factor * lp_.col_cost_[j];
    for (int v = num_col; v < num_tot; v++) info_.workCost_[v] = 0;
    std::fill(info_.workShift_.begin(), info_.workShift_.begin() + num_tot, 0.0);
    info_.costs_shifted = false;
    info_.costs_perturbed = false;
    analysis_.num_cost_shift = 0;
    if (algorithm == kSimplexAlgorithmPrimal || !perturb || info_.dual_simplex_cost_perturbation_multiplier == 0)
        return;
    ensureRandomVectors();
    const bool report = *options_->log_options.output_flag;
    const HgLogOptions& log = options_->log_options;
    double max_abs_cost = 0, min_abs_cost = kInf, sum_abs_cost = 0;
    int num_nonzero_cost = 0;
    for (int j = 0; j < num_col; j++) {
        const double abs_cost = std::fabs(info_.workCost_[j]);
        max_abs_cost = std::max(max_abs_cost, abs_cost);
        if (abs_cost) {
            num_nonzero_cost++;
            min_abs_cost = std::min(min_abs_cost, abs_cost);
            sum_abs_cost += abs_cost;
        }
    }
    if (report) {
        hgDevLog(log, HgLogType::kInfo, "Cost perturbation for: <%s>\n", lp_.model_name_.c_str());
        const int pct = num_col > 0 ? (num_nonzero_cost * 100) / num_col : 0;
        if (num_nonzero_cost) {
            hgDevLog(log, HgLogType::kInfo,
                     "   Initially have %d nonzero costs (%d%%) with min = %f;   average = %f;   max = %f\n",
                     num_nonzero_cost, pct, min_abs_cost, sum_abs_cost / num_nonzero_cost, max_abs_cost);
        } else {
            hgDevLog(log, HgLogType::kInfo, "   Initially have %d nonzero costs (%d%%) but perturb as if max cost was 1\n",
                     num_nonzero_cost, pct);
        }
    }
    // With zero costs throughout, the base below would be 0 and the columns would get no
    // perturbation.
    if (max_abs_cost == 0) max_abs_cost = 1;
    if (max_abs_cost > 100) {
        // The fourth root tames large costs: 10000 becomes 10. A largest cost of exactly 100 is
        // still used as it is.
        max_abs_cost = std::sqrt(std::sqrt(max_abs_cost));
        if (report)
            hgDevLog(log, HgLogType::kInfo, "   Large so set max_abs_cost --> sqrt(sqrt(max_abs_cost)) = %f\n",
                     max_abs_cost);
    }
    int num_boxed = 0;
    for (int v = 0; v < num_tot; v++)
        if (info_.workRange_[v] < 1e30) num_boxed++;
    const double boxed_rate = num_tot > 0 ? static_cast<double>(num_boxed) / num_tot : 0;
    // Fewer than one variable in a hundred has a finite range here, so the perturbation is kept to
    // the size for costs of at most 1.
    if (boxed_rate < 0.01) {
        max_abs_cost = std::min(max_abs_cost, 1.0);
        if (report)
            hgDevLog(log, HgLogType::kInfo,
                     "   Small boxedRate (%f) so set max_abs_cost = min(max_abs_cost, 1.0) = %f\n", boxed_rate,
                     max_abs_cost);
    }
    const double multiplier = info_.dual_simplex_cost_perturbation_multiplier;
    cost_perturbation_max_abs_cost_ = max_abs_cost;
    cost_perturbation_base_ = 5e-7 * max_abs_cost * multiplier;
    if (report) hgDevLog(log, HgLogType::kInfo, "   Perturbation column base = %f\n", cost_perturbation_base_);
    for (int j = 0; j < num_col; j++) {
        const double lower = lp_.col_lower_[j];
        const double upper = lp_.col_upper_[j];
        const double cost = info_.workCost_[j];
        // Grows with the cost and varies at random, which separates equal costs. A cost of 3, a
        // random value of 0.5 and a base of 5e-6 give 4 * 1.5 * 5e-6 = 3e-5.
        const double perturbation = (std::fabs(cost) + 1) * (info_.totRandomValue_[j] + 1) * cost_perturbation_base_;
        double new_cost = cost;
        // The sign favours dual feasibility. With just a lower bound the dual should not be
        // negative, so the cost goes up; with just an upper bound it goes down. A boxed column
        // follows the sign of its cost. Free and fixed columns keep their cost, although the value
        // is still recorded below.
        if (lower > -kInf && upper == kInf) {
            new_cost += perturbation;
        } else if (lower == -kInf && upper < kInf) {
            new_cost -= perturbation;
        } else if (lower > -kInf && upper < kInf && lower != upper) {
            new_cost += cost >= 0 ? perturbation : -perturbation;
        }
        info_.workCost_[j] = new_cost;
        if (analysis_.analyse_simplex) SimplexAnalysis::recordValue(analysis_.cost_perturbation1_distribution, perturbation);
    }
    const double row_base = 1e-12 * multiplier;
    if (report) hgDevLog(log, HgLogType::kInfo, "   Perturbation row base = %f\n", row_base);
    for (int v = num_col; v < num_tot; v++) {
        // The logicals' costs move by a far smaller amount and in either direction: with a
        // multiplier of 1, a random value of 0.2 gives 0.3e-12 and 0.7 gives -0.2e-12.
        const double perturbation = (0.5 - info_.totRandomValue_[v]) * row_base;
        info_.workCost_[v] += perturbation;
        if (analysis_.analyse_simplex) SimplexAnalysis::recordValue(analysis_.cost_perturbation2_distribution, perturbation);
    }
    info_.costs_perturbed = true;
}

// Rebuilds the work bounds from the LP, which also removes an earlier box or perturbation. For the
// dual simplex perturb has no effect, and workValue_ is not touched, so setNonbasicValuesAndMoves
// has to follow where the values must fit the new bounds.
void EkkSimplex::initialiseBounds(int algorithm, int solve_phase, bool perturb) {
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    for (int j = 0; j < num_col; j++) {
        info_.workLower_[j] = lp_.col_lower_[j];
        info_.workUpper_[j] = lp_.col_upper_[j];
    }
    for (int i = 0; i < num_row; i++) {
        // A row and its logical sum to zero, so the bounds change sign and places: a row between 2
        // and 5 gives a logical between -5 and -2.
        info_.workLower_[num_col + i] = -lp_.row_upper_[i];
        info_.workUpper_[num_col + i] = -lp_.row_lower_[i];
    }
    for (int v = 0; v < num_tot; v++) {
        info_.workRange_[v] = info_.workUpper_[v] - info_.workLower_[v];
        info_.workLowerShift_[v] = 0;
        info_.workUpperShift_[v] = 0;
    }
    info_.bounds_perturbed = false;
    if (algorithm != kSimplexAlgorithmPrimal) {
        if (solve_phase == kSolvePhase2) return;
        for (int v = 0; v < num_tot; v++) {
            const double lower = info_.workLower_[v];
            const double upper = info_.workUpper_[v];
            // In phase 1 the box replaces an infinite side by a small finite one and sets finite
            // sides to 0. A variable with just a lower bound gets [0, 1], so a dual of the wrong
            // sign can take it to 1, where value times dual shows the infeasibility. Boxed and
            // fixed variables get [0, 0] and contribute nothing.
            if (lower == -kInf && upper == kInf) {
                info_.workLower_[v] = -1000;
                info_.workUpper_[v] = 1000;
            } else if (lower == -kInf) {
                info_.workLower_[v] = -1;
                info_.workUpper_[v] = 0;
            } else if (upper == kInf) {
                info_.workLower_[v] = 0;
                info_.workUpper_[v] = 1;
            } else {
                info_.workLower_[v] = 0;
                info_.workUpper_[v] = 0;
            }
            info_.workRange_[v] = info_.workUpper_[v] - info_.workLower_[v];
        }
        return;
    }
    const double multiplier = info_.primal_simplex_bound_perturbation_multiplier;
    if (!perturb || multiplier == 0) return;
    ensureRandomVectors();
    for (int v = 0; v < num_tot; v++) {
        const bool nonbasic = basis_.nonbasicFlag_[v] != 0;
        // A fixed nonbasic variable has no move to say which bound it sits at, so its bounds must
        // not come apart. Basic ones are perturbed even when fixed.
        if (nonbasic && info_.workLower_[v] == info_.workUpper_[v]) continue;
        const double h = multiplier * 5e-7 * info_.totRandomValue_[v];
        double& lower = info_.workLower_[v];
        double& upper = info_.workUpper_[v];
        // Both sides move outwards, relative to the bound when it is large and by h itself near
        // zero. With h = 2e-7 a lower bound of -100 becomes -100.00002 and one of 0.5 becomes
        // 0.4999998.
        if (lower > -kInf) {
            if (lower < -1) lower *= 1 + h;
            else if (lower < 1) lower -= h;
            else lower *= 1 - h;
        }
        if (upper < kInf) {
            if (upper < -1) upper *= 1 - h;
            else if (upper < 1) upper += h;
            else upper *= 1 + h;
        }
        info_.workRange_[v] = upper - lower;
        if (nonbasic) {
            // A nonbasic variable has to sit exactly at its bound, so its value moves along with
            // it.
            if (basis_.nonbasicMove_[v] == kNonbasicMoveUp) info_.workValue_[v] = lower;
            else if (basis_.nonbasicMove_[v] == kNonbasicMoveDn) info_.workValue_[v] = upper;
        }
    }
    // The bounds of the basic variables follow, but baseValue_ does not: as nonbasic values have
    // moved, the basic ones have to be computed again.
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        info_.baseLower_[i] = info_.workLower_[var];
        info_.baseUpper_[i] = info_.workUpper_[var];
    }
    info_.bounds_perturbed = true;
}

// Puts nonbasic variables on a bound of the current work arrays, or at 0 when free, and gives them
// the move that leads away from it. Basic variables get a zero move and keep their workValue_.
// Call it after the bounds are set.
void EkkSimplex::setNonbasicValuesAndMoves() {
    const int num_tot = numTot();
    for (int v = 0; v < num_tot; v++) {
        if (!basis_.nonbasicFlag_[v]) {
            basis_.nonbasicMove_[v] = kNonbasicMoveZe;
            continue;
        }
        const double lower = info_.workLower_[v];
        const double upper = info_.workUpper_[v];
        const int previous_move = basis_.nonbasicMove_[v];
        std::int8_t move;
        double value;
        if (lower == upper) {
            move = kNonbasicMoveZe;
            value = lower;
        } else if (lower == -kInf) {
            if (upper == kInf) {
                move = kNonbasicMoveZe;
                value = 0;
            } else {
                move = kNonbasicMoveDn;
                value = upper;
            }
        } else if (upper == kInf || previous_move != kNonbasicMoveDn) {
            // A boxed variable stays at its upper bound if its last move was down and otherwise
            // goes to the lower one. The phase-1 box [0, 0] counts as fixed and clears the move,
            // so after phase 1 such a variable starts again at its lower bound.
            move = kNonbasicMoveUp;
            value = lower;
        } else {
            move = kNonbasicMoveDn;
            value = upper;
        }
        basis_.nonbasicMove_[v] = move;
        info_.workValue_[v] = value;
    }
}

void EkkSimplex::tidyIndex(HVector& v, bool was_listed) {
    // Rebuilds a list that is unusable or covers over a tenth of the vector: with size 1000 a
    // count of 100 is left alone and 101 is not.
    if (was_listed && (v.count < 0 || v.count > 0.1 * v.size)) v.reIndex();
}

// True when computing the basic values would give what baseValue_ already holds. That needs the
// same factor generation, basis and nonbasic values, and a baseValue_ unchanged since the record.
// Bytes are compared, so 0.0 and -0.0 differ. While operations are being analysed the answer is
// false, so that the real solves are recorded.
bool EkkSimplex::primalValuesRepeat() const {
    const PrimalValuesMemo& m = primal_values_memo_;
    if (!dual_values_memo_on_ || !m.valid || analysis_.analyse_simplex) return false;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    // The sizes are checked first because memcmp below reads that many entries from both sides.
    if (m.factor_generation != simplex_nla_.factor_.generation || static_cast<int>(m.value.size()) != num_tot ||
        static_cast<int>(m.basic_index.size()) != num_row || static_cast<int>(info_.baseValue_.size()) < num_row)
        return false;
    if (num_row > 0 && (std::memcmp(m.basic_index.data(), basis_.basicIndex_.data(), num_row * sizeof(int)) != 0 ||
                        std::memcmp(m.base_value.data(), info_.baseValue_.data(), num_row * sizeof(double)) != 0))
        return false;
    return std::memcmp(m.nonbasic_flag.data(), basis_.nonbasicFlag_.data(), num_tot * sizeof(std::int8_t)) == 0 &&
           std::memcmp(m.value.data(), info_.workValue_.data(), num_tot * sizeof(double)) == 0;
}

// The memo is marked invalid first and valid last, so an early return leaves no stale record to
// match. A count of -1 stands for a computation without an FTRAN.
void EkkSimplex::recordPrimalValues(int ftran_count) {
    PrimalValuesMemo& m = primal_values_memo_;
    m.valid = false;
    if (!dual_values_memo_on_ || analysis_.analyse_simplex) return;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    m.ftran_count = ftran_count;
    m.factor_generation = simplex_nla_.factor_.generation;
    m.basic_index.assign(basis_.basicIndex_.begin(), basis_.basicIndex_.begin() + num_row);
    m.nonbasic_flag.assign(basis_.nonbasicFlag_.begin(), basis_.nonbasicFlag_.begin() + num_tot);
    m.value.assign(info_.workValue_.begin(), info_.workValue_.begin() + num_tot);
    m.base_value.assign(info_.baseValue_.begin(), info_.baseValue_.begin() + num_row);
    m.valid = true;
}

// The columns and logicals, times their values, sum to zero in every row. The basic values are
// therefore minus the solution for the sum of the nonbasic columns at their values, which is why
// the result is negated below. workValue_ must be up to date.
void EkkSimplex::computePrimalValues() {
    analysis_.simplexTimerStart(ComputePrimalClock);
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    if (primalValuesRepeat()) {
        // The same computation again: the basic values are in place; the
        // bounds of the basic variables are read afresh and the running
        // density moves as the FTRAN would move it.
        if (primal_values_memo_.ftran_count >= 0) {
            const double local_density = static_cast<double>(primal_values_memo_.ftran_count) / std::max(1, num_row);
            info_.dual_col_density = 0.05 * local_density + 0.95 * info_.dual_col_density;
        }
        for (int i = 0; i < num_row; i++) {
            const int var = basis_.basicIndex_[i];
            info_.baseLower_[i] = info_.workLower_[var];
            info_.baseUpper_[i] = info_.workUpper_[var];
        }
        info_.invalidatePrimalInfeasibilityRecord();
        analysis_.simplexTimerStop(ComputePrimalClock);
        return;
    }
    HVector& primal_col = primal_col_work_;
    prepareWork(primal_col, num_row);
    for (int v = 0; v < num_tot; v++) {
        if (basis_.nonbasicFlag_[v] && info_.workValue_[v] != 0)
            lp_.a_matrix_.collectColumn(primal_col, v, info_.workValue_[v]);
    }
    int ftran_count = -1;
    // With no nonzero nonbasic value in the sum the solution is zero: the FTRAN is skipped and the
    // running density stays as it is.
    if (primal_col.count) {
        simplex_nla_.applyRowScale(primal_col);
        simplex_nla_.factor_.ftran(primal_col, info_.dual_col_density, analysis_.getThreadFactorTimerClockPointer());
        simplex_nla_.applyBasisColumnScale(primal_col);
        // A negative count is stored as 0, as -1 is kept for the case without an FTRAN.
        ftran_count = std::max(primal_col.count, 0);
        const double local_density = static_cast<double>(ftran_count) / std::max(1, num_row);
        info_.dual_col_density = 0.05 * local_density + 0.95 * info_.dual_col_density;
    }
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        info_.baseValue_[i] = -primal_col.array[i];
        info_.baseLower_[i] = info_.workLower_[var];
        info_.baseUpper_[i] = info_.workUpper_[var];
    }
    recordPrimalValues(ftran_count);
    info_.invalidatePrimalInfeasibilityRecord();
    analysis_.simplexTimerStop(ComputePrimalClock);
}

namespace {
// Unlike ==, this tells 0.0 from -0.0 and takes a NaN as equal to one with the same bits.
inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }
}  // namespace

// Costs are compared as cost plus shift, since the duals depend on the sum alone. The nonbasic
// flags need no test, because basicIndex_ already fixes the basis. Comparing workDual_ as well
// catches duals that were updated after the record was made.
bool EkkSimplex::dualValuesRepeat() const {
    const DualValuesMemo& m = dual_values_memo_;
    if (!dual_values_memo_on_ || !m.valid || analysis_.analyse_simplex) return false;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    if (m.factor_generation != simplex_nla_.factor_.generation || static_cast<int>(m.cost.size()) != num_tot ||
        static_cast<int>(m.basic_index.size()) != num_row || static_cast<int>(info_.workDual_.size()) < num_tot)
        return false;
    if (num_row > 0 && std::memcmp(m.basic_index.data(), basis_.basicIndex_.data(), num_row * sizeof(int)) != 0)
        return false;
    const double* cost = info_.workCost_.data();
    const double* shift = info_.workShift_.data();
    const double* dual = info_.workDual_.data();
    for (int v = 0; v < num_tot; v++)
        if (!sameBits(cost[v] + shift[v], m.cost[v]) || !sameBits(dual[v], m.dual[v])) return false;
    return true;
}

void EkkSimplex::recordDualValues(bool btran_done, int btran_count) {
    DualValuesMemo& m = dual_values_memo_;
    m.valid = false;
    if (!dual_values_memo_on_ || analysis_.analyse_simplex) return;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    m.btran_done = btran_done;
    m.btran_count = btran_count;
    m.factor_generation = simplex_nla_.factor_.generation;
    m.basic_index.assign(basis_.basicIndex_.begin(), basis_.basicIndex_.begin() + num_row);
    m.cost.resize(num_tot);
    // Must be the same sum as in dualValuesRepeat, since the two are compared bit by bit.
    for (int v = 0; v < num_tot; v++) m.cost[v] = info_.workCost_[v] + info_.workShift_[v];
    m.dual.assign(info_.workDual_.begin(), info_.workDual_.begin() + num_tot);
    m.valid = true;
}

// Solves B^T y = c for the costs c of the basic variables and sets each dual to its cost less the
// product of y with its column. Costs include the shifts. If the basic costs are all zero, y is
// zero and the duals are simply the costs.
void EkkSimplex::computeDualValues() {
    analysis_.simplexTimerStart(ComputeDualClock);
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    const int num_tot = numTot();
    if (dualValuesRepeat()) {
        // The same computation again: its duals and work vectors are in
        // place; the running density moves as the BTRAN would move it.
        if (dual_values_memo_.btran_done)
            info_.dual_col_density = 0.05 * (num_row > 0 ? static_cast<double>(std::max(dual_values_memo_.btran_count, 0)) / num_row : 0) +
                                     0.95 * info_.dual_col_density;
        info_.invalidateDualInfeasibilityRecord();
        analysis_.simplexTimerStop(ComputeDualClock);
        return;
    }
    HVector& dual_col = dual_col_work_;
    prepareWork(dual_col, num_row);
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        const double value = info_.workCost_[var] + info_.workShift_[var];
        if (value) {
            dual_col.array[i] = value;
            dual_col.index[dual_col.count++] = i;
        }
    }
    for (int v = 0; v < num_tot; v++) info_.workDual_[v] = info_.workCost_[v] + info_.workShift_[v];
    const bool btran_done = dual_col.count != 0;
    if (btran_done) {
        btranFullVector(dual_col);
        HVector& dual_row = dual_row_work_;
        prepareWork(dual_row, num_col);
        analysis_.simplexTimerStart(PriceFullClock);
        if (analysis_.analyse_simplex)
            analysis_.recordOperationStart(kSimplexNlaPriceFull, dual_col.count, 0);
        // The product covers basic columns too, so their duals are not set to 0 but come out as
        // the rounding of the solve.
        lp_.a_matrix_.priceByColumn(false, dual_row, dual_col);
        if (analysis_.analyse_simplex) analysis_.recordOperationDensity(kSimplexNlaPriceFull, dual_row.count);
        analysis_.simplexTimerStop(PriceFullClock);
        for (int j = 0; j < num_col; j++) info_.workDual_[j] -= dual_row.array[j];
        // A logical's column is a unit vector, so its product with y is the entry of y for its
        // row.
        for (int i = 0; i < num_row; i++) info_.workDual_[num_col + i] -= dual_col.array[i];
    }
    recordDualValues(btran_done, dual_col.count);
    info_.invalidateDualInfeasibilityRecord();
    analysis_.simplexTimerStop(ComputeDualClock);
}

// Uses the LP's own costs, so perturbation and shifts do not enter. Basic columns take their value
// from baseValue_ and nonbasic ones from workValue_; logicals have no cost. Both sets of values
// must be current.
void EkkSimplex::computePrimalObjectiveValue() {
    analysis_.simplexTimerStart(ComputePrObjClock);
    const int num_col = lp_.num_col_;
    const int num_row = lp_.num_row_;
    double sum = 0;
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        if (var < num_col) sum += lp_.col_cost_[var] * info_.baseValue_[i];
    }
    for (int j = 0; j < num_col; j++)
        if (basis_.nonbasicFlag_[j]) sum += lp_.col_cost_[j] * info_.workValue_[j];
    info_.primal_objective_value = cost_scale_ * sum + lp_.offset_;
    status_.has_primal_objective_value = true;
    analysis_.simplexTimerStop(ComputePrObjClock);
}

// Sums value times dual over the nonbasic variables, from the work arrays, so perturbed costs and
// bounds do count. In phase 1 the values come from the box and the LP's offset has no place.
// Otherwise the offset takes the sense, as the work costs did.
void EkkSimplex::computeDualObjectiveValue(int solve_phase) {
    analysis_.simplexTimerStart(ComputeDuObjClock);
    const int num_tot = numTot();
    double sum = 0;
    for (int v = 0; v < num_tot; v++)
        if (basis_.nonbasicFlag_[v]) sum += info_.workValue_[v] * info_.workDual_[v];
    info_.dual_objective_value = cost_scale_ * sum;
    if (solve_phase != kSolvePhase1)
        info_.dual_objective_value += static_cast<double>(static_cast<int>(lp_.sense_)) * lp_.offset_;
    status_.has_dual_objective_value = true;
    analysis_.simplexTimerStop(ComputeDuObjClock);
}

// Measures against the work bounds, perturbed or not. A violation within the tolerance is ignored,
// a larger one counts in full: with a tolerance of 1e-7 and a lower bound of 0, a value of -3e-7
// counts as 3e-7, not as the 2e-7 beyond the tolerance.
void EkkSimplex::computePrimalInfeasibilities() {
    analysis_.simplexTimerStart(ComputePrIfsClock);
    const double tolerance = options_->primal_feasibility_tolerance;
    int num = 0;
    double max_value = 0, sum = 0;
    auto measure = [&](double value, double lower, double upper) {
        double infeasibility = 0;
        if (value < lower - tolerance) infeasibility = lower - value;
        else if (value > upper + tolerance) infeasibility = value - upper;
        if (infeasibility > 0) {
            num++;
            max_value = std::max(max_value, infeasibility);
            sum += infeasibility;
        }
    };
    const int num_tot = numTot();
    for (int v = 0; v < num_tot; v++)
        if (basis_.nonbasicFlag_[v]) measure(info_.workValue_[v], info_.workLower_[v], info_.workUpper_[v]);
    for (int i = 0; i < lp_.num_row_; i++) measure(info_.baseValue_[i], info_.baseLower_[i], info_.baseUpper_[i]);
    info_.num_primal_infeasibilities = num;
    info_.max_primal_infeasibility = max_value;
    info_.sum_primal_infeasibilities = sum;
    analysis_.simplexTimerStop(ComputePrIfsClock);
}

// The tolerance decides what is counted, but the maximum and the sum take in smaller violations as
// well, so the sum can be positive with a count of 0. For a variable that can move up, a dual of
// -0.5 is an infeasibility of 0.5. A fixed variable has a zero move and gives none.
void EkkSimplex::computeDualInfeasibilities() {
    analysis_.simplexTimerStart(ComputeDuIfsClock);
    const double tolerance = options_->dual_feasibility_tolerance;
    int num = 0;
    double max_value = 0, sum = 0;
    const int num_tot = numTot();
    for (int v = 0; v < num_tot; v++) {
        if (!basis_.nonbasicFlag_[v]) continue;
        const double dual = info_.workDual_[v];
        const bool free = info_.workLower_[v] == -kInf && info_.workUpper_[v] == kInf;
        const double infeasibility = free ? std::fabs(dual) : -basis_.nonbasicMove_[v] * dual;
        if (infeasibility > 0) {
            if (infeasibility >= tolerance) num++;
            max_value = std::max(max_value, infeasibility);
            sum += infeasibility;
        }
    }
    info_.num_dual_infeasibilities = num;
    info_.max_dual_infeasibility = max_value;
    info_.sum_dual_infeasibilities = sum;
    analysis_.simplexTimerStop(ComputeDuIfsClock);
}

// Measures the duals against the LP's bounds instead of the work bounds, so the phase-1 box plays
// no part, and stores the result in analysis_ and not in info_. Boxed variables give no
// infeasibility, since one of their two bounds suits a dual of either sign.
void EkkSimplex::computeLpDualInfeasibilities() {
    const double tolerance = options_->dual_feasibility_tolerance;
    const int num_col = lp_.num_col_;
    const int num_tot = numTot();
    int num = 0;
    double max_value = 0, sum = 0;
    for (int v = 0; v < num_tot; v++) {
        if (!basis_.nonbasicFlag_[v]) continue;
        double lower, upper;
        if (v < num_col) {
            lower = lp_.col_lower_[v];
            upper = lp_.col_upper_[v];
        } else {
            lower = -lp_.row_upper_[v - num_col];
            upper = -lp_.row_lower_[v - num_col];
        }
        const double dual = info_.workDual_[v];
        double infeasibility = 0;
        if (lower == -kInf && upper == kInf) infeasibility = std::fabs(dual);
        else if (upper == kInf) infeasibility = -dual;
        else if (lower == -kInf) infeasibility = dual;
        if (infeasibility > 0) {
            if (infeasibility >= tolerance) num++;
            max_value = std::max(max_value, infeasibility);
            sum += infeasibility;
        }
    }
    analysis_.num_lp_dual_infeasibility = num;
    analysis_.max_lp_dual_infeasibility = max_value;
    analysis_.sum_lp_dual_infeasibility = sum;
}

// Once true, it stays true while solve_bailout_ is set, and the status of the first reason found
// is kept. Limits are tested before the user's requests, so a reached limit is the status reported
// when both apply.
bool EkkSimplex::checkBailout() {
    if (solve_bailout_) return true;
    if (options_->time_limit < kInf && timer_ && timer_->read(0) > options_->time_limit) {
        solve_bailout_ = true;
        model_status_ = HgModelStatus::kTimeLimit;
        return true;
    }
    // Reaching the limit is enough, so a limit of 0 stops before the first iteration.
    if (iteration_count_ >= options_->simplex_iteration_limit) {
        solve_bailout_ = true;
        model_status_ = HgModelStatus::kIterationLimit;
        return true;
    }
    if (stop_request_ && stop_request_->load(std::memory_order_acquire)) {
        solve_bailout_ = true;
        model_status_ = HgModelStatus::kInterrupt;
        return true;
    }
    if (callback_ && callback_->user_callback && callback_->active[kCallbackSimplexInterrupt]) {
        callback_->clearDataOut();
        callback_->data_out.simplex_iteration_count = iteration_count_;
        if (callback_->invoke(kCallbackSimplexInterrupt, "Simplex interrupt")) {
            hgDevLog(options_->log_options, HgLogType::kInfo, "User interrupt\n");
            solve_bailout_ = true;
            model_status_ = HgModelStatus::kInterrupt;
            return true;
        }
    }
    return false;
}

// Leaves the solve with values, duals and infeasibilities that fit the final status. The pivot
// tolerance is restored ahead of the first return, so an error exit gets it too. Both solution
// statuses start as none and stay so on an error.
HgStatus EkkSimplex::finishSolve(HgStatus return_status) {
    called_return_from_solve_ = true;
    info_.valid_backtracking_basis_ = false;
    restorePivotTolerance();
    return_primal_solution_status_ = kSolutionStatusNone;
    return_dual_solution_status_ = kSolutionStatusNone;
    if (return_status == HgStatus::kError) return HgStatus::kError;
    // The records are computed again in the branches below. An optimal solve has no such step: its
    // infeasibility counts are used as the solve left them and must already be set.
    if (model_status_ != HgModelStatus::kOptimal) {
        info_.invalidatePrimalInfeasibilityRecord();
        info_.invalidateDualInfeasibilityRecord();
    }
    switch (model_status_) {
        case HgModelStatus::kOptimal:
            break;
        case HgModelStatus::kInfeasible:
            if (exit_algorithm_ == kSimplexAlgorithmPrimal) {
                // After a primal exit the costs are rebuilt from the LP and the duals computed
                // from them before they are measured. After a dual exit the duals are taken as
                // they are.
                initialiseCosts(kSimplexAlgorithmDual, kSolvePhaseUnknown, false);
                computeDualValues();
            }
            computePrimalInfeasibilities();
            computeDualInfeasibilities();
            break;
        case HgModelStatus::kUnboundedOrInfeasible:
            // Phase 2 bounds without perturbation are those of the LP. computePrimalValues then
            // has to run, as it also copies them to the basic variables, where the infeasibilities
            // are measured.
            initialiseBounds(kSimplexAlgorithmDual, kSolvePhase2, false);
            computePrimalValues();
            computePrimalInfeasibilities();
            computeDualInfeasibilities();
            break;
        case HgModelStatus::kUnbounded:
            computePrimalInfeasibilities();
            computeDualInfeasibilities();
            break;
        case HgModelStatus::kObjectiveBound:
        case HgModelStatus::kObjectiveTarget:
        case HgModelStatus::kTimeLimit:
        case HgModelStatus::kIterationLimit:
        case HgModelStatus::kUnknown:
        case HgModelStatus::kInterrupt:
            // A solve can be stopped here with the phase-1 box or perturbed data in place, so
            // everything is rebuilt from the LP. The order matters: bounds, then the values and
            // moves on them, then basic values; costs, then duals; and the infeasibilities last,
            // since they read all of these.
            initialiseBounds(kSimplexAlgorithmDual, kSolvePhase2, false);
            setNonbasicValuesAndMoves();
            computePrimalValues();
            initialiseCosts(kSimplexAlgorithmDual, kSolvePhaseUnknown, false);
            computeDualValues();
            computePrimalInfeasibilities();
            computeDualInfeasibilities();
            break;
        default:
            hgDevLog(options_->log_options, HgLogType::kError, "%s simplex solver returns status %s\n",
                     exit_algorithm_ == kSimplexAlgorithmPrimal ? "primal" : "dual",
                     hgModelStatusToString(model_status_).c_str());
            return HgStatus::kError;
    }
    return_primal_solution_status_ =
        info_.num_primal_infeasibilities == 0 ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
    return_dual_solution_status_ =
        info_.num_dual_infeasibilities == 0 ? kSolutionStatusFeasible : kSolutionStatusInfeasible;
    computePrimalObjectiveValue();
    if (options_->log_dev_level == 0) {
        if (analysis_.last_progress_report_time == -kInf) analysis_.reportProgress(true, true);
        analysis_.reportProgress(false, true);
    }
    return return_status;
}
