// Solves of the simplex iterations: FTRAN of a column, BTRAN of a unit row
// or of a full vector, PRICE of a tableau row, the solve-error probe, one
// refinement step of a unit-row BTRAN and the proof of primal infeasibility
// by a dual ray. Each keeps the running density of its results.
#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_simplex.h"

namespace {
// Solves with the factor of the basis matrix B and the checks built on them. Vectors go in and
// come out unscaled: FTRAN takes the row scale before the factor and the basis column scale after
// it, BTRAN the two in the opposite order. The refinement routines form a residual in
// double-double arithmetic from the LP matrix, solve for it and correct the first result. The
// infeasibility proof leaves proof_index_ and proof_value_ from its gap computation for the
// residual test, so that test must follow the gap of the same multipliers.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Moves the average a twentieth of the way to the latest density: 0.1 before and 50 entries out of
// 100 now give 0.05 * 0.5 + 0.95 * 0.1 = 0.12. A negative count is taken as 0.
inline double runningDensity(double old_density, int count, int dimension) {
    const double local = dimension > 0 ? static_cast<double>(std::max(count, 0)) / dimension : 0;
    return 0.05 * local + 0.95 * old_density;
}
}  // namespace

// Solves B x = a for the column a of the variable and leaves x in column, indexed by basis
// position. The running density goes in as the expected density of the result and is updated from
// its count.
void EkkSimplex::ftranPivotColumn(int variable, HVector& column) {
    analysis_.simplexTimerStart(FtranClock);
    column.clear();
    column.pack_flag = true;
    lp_.a_matrix_.collectColumn(column, variable, 1.0);
    if (analysis_.analyse_simplex) analysis_.recordOperationStart(kSimplexNlaFtran, column.count, info_.col_aq_density);
    simplex_nla_.applyRowScale(column);
    // The factor's FTRAN runs the lower then the upper part and tidies the index list.
    simplex_nla_.factor_.ftran(column, info_.col_aq_density, analysis_.getThreadFactorTimerClockPointer());
    simplex_nla_.applyBasisColumnScale(column);
    if (analysis_.analyse_simplex) analysis_.recordOperationDensity(kSimplexNlaFtran, column.count);
    info_.col_aq_density = runningDensity(info_.col_aq_density, column.count, lp_.num_row_);
    analysis_.simplexTimerStop(FtranClock);
}

// Forms the residual a - B x, solves B d = residual and adds d to column. The basis must be the
// one column was solved with, as B is read here from basicIndex_ and the LP matrix.
void EkkSimplex::refinePivotColumn(int variable, HVector& column) {
    const int num_row = lp_.num_row_, num_col = lp_.num_col_;
    const HgSparseMatrix& a = lp_.a_matrix_;
    std::vector<HgDoubleDouble> accumulator(num_row);
    if (variable < num_col) {
        for (int el = a.start_[variable]; el < a.start_[variable + 1]; el++) accumulator[a.index_[el]] += a.value_[el];
    } else {
        accumulator[variable - num_col] += 1.0;
    }
    if (column.count < 0) column.reIndex();
    for (int k = 0; k < column.count; k++) {
        const int i = column.index[k];
        const double y = column.array[i];
        const int j = basis_.basicIndex_[i];
        if (j < num_col) {
            // One factor is converted first so that the product itself is formed in double-double;
            // rounded to double, it would lose the digits the residual consists of.
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++)
                accumulator[a.index_[el]] -= HgDoubleDouble(a.value_[el]) * y;
        } else {
            accumulator[j - num_col] -= y;
        }
    }
    HVector correction;
    double scale;
    if (!solveResidual(accumulator, false, correction, scale)) return;
    // The solve was made for scale times the residual, so dividing by scale gives the correction
    // for the residual itself.
    for (int i = 0; i < num_row; i++) column.array[i] += correction.array[i] / scale;
    column.reIndex();
}

// Improves y as a solution of B^T y = rhs, with rhs indexed by basis position. The residual here
// is B^T y - rhs, the reverse of the one in refinePivotColumn, so the correction is subtracted.
void EkkSimplex::refineFullBtran(const std::vector<double>& rhs, HVector& y) {
    const int num_row = lp_.num_row_;
    std::vector<HgDoubleDouble> accumulator(num_row);
    for (int i = 0; i < num_row; i++) accumulator[i] = HgDoubleDouble(-rhs[i]);
    accumulateBasisTransposeProduct(y, accumulator);
    HVector correction;
    double scale;
    if (!solveResidual(accumulator, true, correction, scale)) return;
    for (int i = 0; i < num_row; i++) y.array[i] -= correction.array[i] / scale;
    y.reIndex();
}

// On true, correction holds the solution for scale times the residual, with B or, if transpose is
// set, B^T. On false there is nothing to correct or the norm is not finite; scale is then not set
// and must not be read.
bool EkkSimplex::solveResidual(const std::vector<HgDoubleDouble>& accumulator, bool transpose, HVector& correction,
                               double& scale) {
    correction.setup(lp_.num_row_);
    double residual_norm = 0;
    packResidual(accumulator, correction, residual_norm);
    if (residual_norm == 0 || !std::isfinite(residual_norm)) return false;
    scale = solveScaledResidual(correction, residual_norm, transpose);
    return true;
}

// Adds to what accumulator already holds, so callers preload it with minus the right-hand side.
// Entry i is the product of y with the column basic at position i. The index list of y is not
// used.
void EkkSimplex::accumulateBasisTransposeProduct(const HVector& y, std::vector<HgDoubleDouble>& accumulator) const {
    const int num_row = lp_.num_row_;
    const int num_col = lp_.num_col_;
    for (int i = 0; i < num_row; i++) {
        const int var = basis_.basicIndex_[i];
        if (var < num_col) {
            for (int el = lp_.a_matrix_.start_[var]; el < lp_.a_matrix_.start_[var + 1]; el++)
                accumulator[i] += HgDoubleDouble(y.array[lp_.a_matrix_.index_[el]]) * lp_.a_matrix_.value_[el];
        } else {
            // A logical has a single entry of 1 in its own row: with 10 columns, variable 13
            // belongs to row 3 and adds y[3].
            accumulator[i] += y.array[var - num_col];
        }
    }
}

// Sums that round to exactly zero are not listed. residual must already be set up for that many
// rows, since entries are written by position.
void EkkSimplex::packResidual(const std::vector<HgDoubleDouble>& accumulator, HVector& residual,
                              double& residual_norm) {
    residual.clear();
    residual_norm = 0;
    const int num_row = static_cast<int>(accumulator.size());
    for (int i = 0; i < num_row; i++) {
        const double value = accumulator[i].value();
        if (value != 0) {
            residual.array[i] = value;
            residual.index[residual.count++] = i;
            residual_norm = std::max(residual_norm, std::fabs(value));
        }
    }
}

// Overwrites residual with the solution and returns the scale, which the caller has to divide out.
// The running densities are not updated, so refinement does not disturb the averages of the main
// solves.
double EkkSimplex::solveScaledResidual(HVector& residual, double residual_norm, bool transpose) {
    // Scaled by a power of two (so exactly) to a largest entry near 1: the
    // solves take entries below 1e-14 for zeros.
    int exponent = 0;
    const double fraction = std::frexp(residual_norm, &exponent);
    // frexp gives a fraction from 0.5 up to but not including 1. A norm of 6 is 0.75 * 2^3 and is
    // scaled by 1/8 to 0.75; a norm of 8 is 0.5 * 2^4, and the step down to 2^3 brings it to 1
    // instead of 0.5.
    if (fraction == 0.5) exponent--;
    const double scale = std::ldexp(1.0, -exponent);
    for (int k = 0; k < residual.count; k++) residual.array[residual.index[k]] *= scale;
    if (transpose) {
        simplex_nla_.applyBasisColumnScale(residual);
        simplex_nla_.factor_.btran(residual, 1.0);
        simplex_nla_.applyRowScale(residual);
    } else {
        simplex_nla_.applyRowScale(residual);
        simplex_nla_.factor_.ftran(residual, info_.col_aq_density, analysis_.getThreadFactorTimerClockPointer());
        simplex_nla_.applyBasisColumnScale(residual);
    }
    return scale;
}

// Solves B^T y = e for the unit vector e of basis position row, which gives that row of the
// inverse of B, indexed by constraint row. row_ep must be set up for num_row entries.
void EkkSimplex::btranUnitRow(int row, HVector& row_ep) {
    analysis_.simplexTimerStart(BtranClock);
    row_ep.clear();
    row_ep.count = 1;
    row_ep.index[0] = row;
    row_ep.array[row] = 1;
    row_ep.pack_flag = true;
    if (analysis_.analyse_simplex) analysis_.recordOperationStart(kSimplexNlaBtranEp, 1, info_.row_ep_density);
    simplex_nla_.applyBasisColumnScale(row_ep);
    simplex_nla_.factor_.btran(row_ep, info_.row_ep_density, analysis_.getThreadFactorTimerClockPointer());
    simplex_nla_.applyRowScale(row_ep);
    if (analysis_.analyse_simplex) analysis_.recordOperationDensity(kSimplexNlaBtranEp, row_ep.count);
    info_.row_ep_density = runningDensity(info_.row_ep_density, row_ep.count, lp_.num_row_);
    analysis_.simplexTimerStop(BtranClock);
}

// Solves in place: buffer brings the right-hand side by basis position and returns the solution by
// constraint row. Its average, dual_col_density, is also used and moved by the FTRAN in
// computePrimalValues.
void EkkSimplex::btranFullVector(HVector& buffer) {
    analysis_.simplexTimerStart(BtranFullClock);
    if (analysis_.analyse_simplex)
        analysis_.recordOperationStart(kSimplexNlaBtranFull, buffer.count, info_.dual_col_density);
    simplex_nla_.applyBasisColumnScale(buffer);
    simplex_nla_.factor_.btran(buffer, info_.dual_col_density, analysis_.getThreadFactorTimerClockPointer());
    simplex_nla_.applyRowScale(buffer);
    if (analysis_.analyse_simplex) analysis_.recordOperationDensity(kSimplexNlaBtranFull, buffer.count);
    info_.dual_col_density = runningDensity(info_.dual_col_density, buffer.count, lp_.num_row_);
    analysis_.simplexTimerStop(BtranFullClock);
}

// Multiplies row_ep with the structural columns. The strategy that may switch to columns does so
// for a well filled row_ep: 80 entries in 100 rows give 0.8, above 0.75, while 75 entries still go
// by rows.
void EkkSimplex::priceTableauRow(bool quad_precision, const HVector& row_ep, HVector& row_ap) {
    analysis_.simplexTimerStart(PriceClock);
    const int num_row = lp_.num_row_;
    const int num_col = lp_.num_col_;
    const int strategy = info_.price_strategy;
    const double local_row_ep_density = num_row > 0 ? static_cast<double>(row_ep.count) / num_row : 0;
    const bool use_col_price = strategy == kSimplexPriceStrategyCol ||
                               (strategy == kSimplexPriceStrategyRowSwitchColSwitch && local_row_ep_density > 0.75);
    if (use_col_price) {
        analysis_.num_col_price++;
    } else if (strategy == kSimplexPriceStrategyRowSwitch || strategy == kSimplexPriceStrategyRowSwitchColSwitch) {
        analysis_.num_row_price_with_switch++;
    } else {
        analysis_.num_row_price++;
    }
    row_ap.clear();
    if (analysis_.analyse_simplex) analysis_.recordOperationStart(kSimplexNlaPriceAp, row_ep.count, info_.row_ap_density);
    if (use_col_price) {
        lp_.a_matrix_.priceByColumn(quad_precision, row_ap, row_ep);
        // Pricing by column covers basic columns as well. Their flag is 0, so the product clears
        // them in the array; the index list and count stay as priced.
        for (int j = 0; j < num_col; j++) row_ap.array[j] *= basis_.nonbasicFlag_[j];
    } else {
        const bool with_switch =
            strategy == kSimplexPriceStrategyRowSwitch || strategy == kSimplexPriceStrategyRowSwitchColSwitch;
        const double expected_density = with_switch ? info_.row_ap_density : -kInf;
        const double switch_density = with_switch ? 0.1 : kInf;
        ar_matrix_.priceByRowWithSwitch(quad_precision, row_ap, row_ep, expected_density, switch_density);
    }
    if (analysis_.analyse_simplex) analysis_.recordOperationDensity(kSimplexNlaPriceAp, row_ap.count);
    info_.row_ap_density = runningDensity(info_.row_ap_density, row_ap.count, num_col);
    analysis_.simplexTimerStop(PriceClock);
}

// Takes a known sparse x, forms B x and B^T x, solves both back and returns the largest difference
// from x. The differences are taken at the chosen positions alone, not where x is zero. Without
// rows the error is 0.
double EkkSimplex::randomSolveError() {
    const int num_row = lp_.num_row_;
    const int num_col = lp_.num_col_;
    if (num_row <= 0) return 0;
    const int n = std::min(50, (num_row + 1) / 2);
    HVector& ftran_rhs = solve_error_ftran_;
    HVector& btran_rhs = solve_error_btran_;
    prepareWork(ftran_rhs, num_row);
    prepareWork(btran_rhs, num_row);
    std::vector<int>& chosen_row = solve_error_row_;
    std::vector<double>& chosen_value = solve_error_value_;
    std::vector<std::int8_t>& marked = solve_error_marked_;
    // The generator starts from the same seed at every call, so the rows and
    // values drawn depend on the number of rows alone: the draws of an
    // earlier call with as many rows are taken again.
    if (static_cast<int>(marked.size()) != num_row || static_cast<int>(chosen_row.size()) != n) {
        // Reached when either size differs, because n alone does not tell the row counts apart:
        // 100 and 200 rows both give 50.
        HgRandomGenerator random(1);
        chosen_row.clear();
        chosen_value.clear();
        marked.assign(num_row, 0);
        while (static_cast<int>(chosen_row.size()) < n) {
            const int p = num_row == 1 ? 0 : random.drawInt(num_row);
            // A row already taken is drawn again. This ends because n is at most half the rows,
            // rounded up: of 7 rows at least 4 are free at each draw.
            if (marked[p]) continue;
            const double x = random.drawFraction();
            marked[p] = 1;
            chosen_row.push_back(p);
            chosen_value.push_back(x);
        }
    }
    for (int k = 0; k < n; k++)
        lp_.a_matrix_.collectColumn(ftran_rhs, basis_.basicIndex_[chosen_row[k]], chosen_value[k]);
    // x^T B for the chosen rows: the row entries of the basic columns and the basic logicals.
    if (!status_.has_ar_matrix) {
        setUpRowwiseMatrix();
    }
    // Kept all zero between the calls: only the entries set here are reset.
    std::vector<double>& by_variable = solve_error_by_variable_;
    if (static_cast<int>(by_variable.size()) != numTot()) by_variable.assign(numTot(), 0.0);
    // chosen_row served as basis positions for B x; here the same numbers are constraint rows. The
    // entries from p_end_ on are those of basic columns, so the row-wise matrix must match the
    // current basis.
    for (int k = 0; k < n; k++) {
        const int p = chosen_row[k];
        const double x = chosen_value[k];
        for (int el = ar_matrix_.p_end_[p]; el < ar_matrix_.start_[p + 1]; el++)
            by_variable[ar_matrix_.index_[el]] += x * ar_matrix_.value_[el];
        if (!basis_.nonbasicFlag_[num_col + p]) by_variable[num_col + p] += x;
    }
    for (int i = 0; i < num_row; i++) {
        const double v = by_variable[basis_.basicIndex_[i]];
        if (v != 0) {
            btran_rhs.array[i] = v;
            btran_rhs.index[btran_rhs.count++] = i;
        }
    }
    for (int k = 0; k < n; k++) {
        const int p = chosen_row[k];
        for (int el = ar_matrix_.p_end_[p]; el < ar_matrix_.start_[p + 1]; el++) by_variable[ar_matrix_.index_[el]] = 0;
        by_variable[num_col + p] = 0;
    }
    // A sum of n columns can have up to n times the density of one: 50 * 0.004 gives 0.2, and 50 *
    // 0.03 = 1.5 is cut to 1.
    const double expected_density = std::min(1.0, n * info_.col_aq_density);
    simplex_nla_.applyRowScale(ftran_rhs);
    simplex_nla_.factor_.ftran(ftran_rhs, expected_density);
    simplex_nla_.applyBasisColumnScale(ftran_rhs);
    simplex_nla_.applyBasisColumnScale(btran_rhs);
    simplex_nla_.factor_.btran(btran_rhs, expected_density);
    simplex_nla_.applyRowScale(btran_rhs);
    double ftran_error = 0, btran_error = 0;
    for (size_t k = 0; k < chosen_row.size(); k++) {
        const int p = chosen_row[k];
        ftran_error = std::max(ftran_error, std::fabs(ftran_rhs.array[p] - chosen_value[k]));
        btran_error = std::max(btran_error, std::fabs(btran_rhs.array[p] - chosen_value[k]));
    }
    return std::max(ftran_error, btran_error);
}

// A negative index means that no ray is recorded. The refined ray is stored only after a
// successful proof, because a failed one fills refined_ray_ as well.
bool EkkSimplex::proofOfPrimalInfeasibility() {
    const int row_out = dual_ray_record_.index;
    if (row_out < 0) return false;
    HVector row_ep;
    row_ep.setup(lp_.num_row_);
    btranUnitRow(row_out, row_ep);
    if (!proofOfPrimalInfeasibilityByRow(row_out, row_ep, dual_ray_record_.sign)) return false;
    recordRefinedDualRay();
    return true;
}

void EkkSimplex::recordRefinedDualRay() {
    // the refined ray is the one to hand out, where it belongs to the LP itself
    if (lp_.is_scaled_) return;
    // with every entry the proof used: a small multiplier may be what
    // cancels a large coefficient on a column without the needed bound
    dual_ray_record_.value = refined_ray_;
}

// Overwrites row_ep, first with the refined solution and then with the signed multipliers. Two
// attempts are made, with the multipliers as refined and with trimmed ones. refined_ray_ ends up
// with those of the attempt that succeeded, or the untrimmed ones after a failure.
bool EkkSimplex::proofOfPrimalInfeasibilityByRow(int row_out, HVector& row_ep, int move_out) {
    // Refined, the multipliers leave on the basic columns no more than the
    // rounding of cancelling terms: what stays on columns without the bound
    // the proof needs is real, and lets those columns close the gap far
    // enough out (the LP may be feasible there, only at huge values).
    refineUnitBtran(row_out, row_ep, true);
    double infinity_sum = 0;
    const double gap = primalInfeasibilityProofGap(row_ep, move_out, infinity_sum, true);
    // the multipliers as the proof takes them: signed by the move, and 0 on
    // rows whose needed side is infinite
    refined_ray_.assign(row_ep.array.begin(), row_ep.array.begin() + lp_.num_row_);
    if (gap > options_->primal_feasibility_tolerance && (infinity_sum == 0 || proofResidualsHold(row_ep, gap)) &&
        tinyProofResidualsHold(lp_, basis_.nonbasicFlag_, row_ep.array.data(), gap, options_->small_matrix_value) &&
        proofGapHoldsExactly(lp_, row_ep.array.data(), options_->primal_feasibility_tolerance))
        return true;
    // The refined solve leaves multipliers of its rounding (1e-21 beside 1e4)
    // on rows the proof does not need; on a column without the needed bound
    // their products count against the proof. Without them, checked exactly,
    // the ray may still prove the infeasibility.
    if (!lp_.a_matrix_.isColwise()) return false;
    std::vector<double> trimmed = refined_ray_;
    if (!trimmedMultipliersProveInfeasibility(lp_, trimmed, options_->primal_feasibility_tolerance,
                                              options_->log_options, "Dual ray: multipliers"))
        return false;
    refined_ray_ = std::move(trimmed);
    return true;
}

bool EkkSimplex::proofOfPrimalInfeasibility(HVector& row_ep, int move_out) {
    double infinity_sum = 0;
    const double gap = primalInfeasibilityProofGap(row_ep, move_out, infinity_sum);
    // Residuals below the matrix tolerance on columns without the needed bound
    // must not close the gap at column values up to kLargestProofValue.
    return infinity_sum <= options_->small_matrix_value && gap > options_->primal_feasibility_tolerance &&
           infinity_sum * kLargestProofValue < gap &&
           proofGapHoldsExactly(lp_, row_ep.array.data(), options_->primal_feasibility_tolerance);
}

// Decides whether the products on columns without the needed bound are mere rounding. It reads
// proof_index_ and proof_value_ as the last primalInfeasibilityProofGap left them, and refuses
// such a column if the matrix is not stored by column.
bool EkkSimplex::proofResidualsHold(const HVector& multiplier, double gap) const {
    const HgLp& lp = lp_;
    const HgSparseMatrix& a = lp.a_matrix_;
    double sum = 0;
    for (std::size_t k = 0; k < proof_index_.size(); k++) {
        const int j = proof_index_[k];
        const double g = proof_value_[k];
        const bool open = (g > 0 && lp.col_upper_[j] == kInf) || (g <= 0 && lp.col_lower_[j] == -kInf);
        if (!open || g == 0) continue;
        if (!a.isColwise() || j >= lp.num_col_) return false;
        double magnitude = 0;
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++)
            magnitude += std::fabs(multiplier.array[a.index_[el]] * a.value_[el]);
        // Terms of 1e4 and -1e4 give a magnitude of 2e4 and a limit of 2e-8, so a product of 1e-9
        // passes as what is left of their cancellation.
        const bool rounding = std::fabs(g) <= 1e-12 * magnitude;
        if (!rounding) return false;
        if (basis_.nonbasicFlag_[j]) sum += std::fabs(g);
    }
    return sum <= options_->small_matrix_value && sum * kLargestProofValue < gap;
}

// With y the signed multipliers, proof_lower is the least value the row bounds allow y^T A x and
// implied_upper the greatest the column bounds allow, so a positive gap means that no x meets
// both. For x1 + x2 >= 5 with both columns in [0, 2] and y = 1 they are 5 and 4, and the gap is 1.
// Products on columns lacking the needed bound go into infinity_sum and not into the gap, so
// callers must judge the two together.
double EkkSimplex::primalInfeasibilityProofGap(HVector& row_ep, int move_out, double& infinity_sum,
                                               bool keep_small) {
    const bool had_ar_matrix = status_.has_ar_matrix;
    if (!status_.has_ar_matrix) {
        setUpRowwiseMatrix();
    }
    const double small = options_->small_matrix_value;
    HgDoubleDouble proof_lower;
    if (row_ep.count < 0) row_ep.reIndex();
    for (int k = 0; k < row_ep.count; k++) {
        const int i = row_ep.index[k];
        const double v = row_ep.array[i];
        // In a row without entries max_abs stays -1, and the test below then compares the
        // multiplier itself with small.
        double max_abs = -1;
        for (int el = ar_matrix_.start_[i]; el < ar_matrix_.start_[i + 1]; el++)
            max_abs = std::max(max_abs, std::fabs(ar_matrix_.value_[el]));
        if (!keep_small && small >= std::fabs(max_abs * v)) {
            row_ep.array[i] = 0;
            continue;
        }
        // Once signed, a positive multiplier uses the row's lower side and a negative one its
        // upper. If that side is infinite the multiplier becomes 0: the row adds nothing to the
        // proof and no infinite term enters the sum.
        const double y = move_out * v;
        row_ep.array[i] = y;
        if (y > 0) {
            if (lp_.row_lower_[i] == -kInf) row_ep.array[i] = 0;
            else proof_lower += y * lp_.row_lower_[i];
        } else {
            if (lp_.row_upper_[i] == kInf) row_ep.array[i] = 0;
            else proof_lower += y * lp_.row_upper_[i];
        }
    }
    proof_value_.clear();
    proof_index_.clear();
    if (had_ar_matrix) {
        ar_matrix_.productTransposeQuad(proof_value_, proof_index_, row_ep);
    } else {
        lp_.a_matrix_.productTransposeQuad(proof_value_, proof_index_, row_ep);
    }
    HgDoubleDouble implied_upper;
    infinity_sum = 0;
    for (size_t k = 0; k < proof_index_.size(); k++) {
        const int j = proof_index_[k];
        const double g = proof_value_[k];
        if (g > 0 && lp_.col_upper_[j] < kInf) {
            implied_upper += g * lp_.col_upper_[j];
        } else if (g <= 0 && lp_.col_lower_[j] > -kInf) {
            implied_upper += g * lp_.col_lower_[j];
        } else {
            infinity_sum += std::fabs(g);
        }
    }
    HgDoubleDouble gap = proof_lower;
    gap -= implied_upper;
    return gap.value();
}

void EkkSimplex::computeUnitBtranResidual(int row, const HVector& row_ep, HVector& residual,
                                          double& residual_norm) {
    std::vector<HgDoubleDouble> accumulator(lp_.num_row_);
    accumulator[row] = HgDoubleDouble(-1.0);
    accumulateBasisTransposeProduct(row_ep, accumulator);
    packResidual(accumulator, residual, residual_norm);
}

// Subtracts the solution for the residual B^T y - e from row_ep. keep_tiny keeps nonzero entries
// below 1e-14, which are otherwise set to 0. With a zero residual row_ep stays as it is, index
// list included.
void EkkSimplex::refineUnitBtran(int row, HVector& row_ep, bool keep_tiny) {
    const int num_row = lp_.num_row_;
    HVector residual;
    residual.setup(num_row);
    double residual_norm = 0;
    computeUnitBtranResidual(row, row_ep, residual, residual_norm);
    if (residual_norm == 0) return;
    const double scale = solveScaledResidual(residual, residual_norm, true);
    // The index list is built anew in the same pass, since the correction can both fill and cancel
    // entries.
    row_ep.count = 0;
    for (int i = 0; i < num_row; i++) {
        const double correction = residual.array[i];
        if (correction != 0) row_ep.array[i] -= correction / scale;
        if (row_ep.array[i] == 0 || (!keep_tiny && std::fabs(row_ep.array[i]) < 1e-14)) {
            row_ep.array[i] = 0;
        } else {
            row_ep.index[row_ep.count++] = i;
        }
    }
}
