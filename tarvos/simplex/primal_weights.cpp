// Pricing weights of the primal simplex and the upkeep of the instance's dual
// steepest-edge weights during primal iterations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/simplex/ekk_simplex.h"
#include "tarvos/simplex/primal_simplex.h"

namespace {

// Calls update(j, entry) for each nonzero of the pivotal row: the structural
// part row_ap (variables 0 .. num_col-1) and the logical part row_ep
// (variables num_col + i), through the index list where there is one.
template <typename Update>
void forEachPivotalRowEntry(const HVector& row_ap, const HVector& row_ep, int num_col, int num_row,
                            Update&& update) {
    // A negative count means the vector keeps no valid index list, so the whole array is scanned
    // and zeros are skipped. The two vectors are tested separately, since one may have its list
    // while the other has none.
    if (row_ap.count < 0) {
        for (int j = 0; j < num_col; j++)
            if (row_ap.array[j] != 0) update(j, row_ap.array[j]);
    } else {
        for (int k = 0; k < row_ap.count; k++) update(row_ap.index[k], row_ap.array[row_ap.index[k]]);
    }
    if (row_ep.count < 0) {
        for (int i = 0; i < num_row; i++)
            if (row_ep.array[i] != 0) update(num_col + i, row_ep.array[i]);
    } else {
        for (int k = 0; k < row_ep.count; k++) update(num_col + row_ep.index[k], row_ep.array[row_ep.index[k]]);
    }
}

}  // namespace

// Starts a new reference framework made of the variables that are nonbasic now. Every weight
// becomes 1, and the counts of iterations and of bad weights start again with it.
void PrimalSimplex::initialiseDevexFramework() {
    const std::vector<int8_t>& flag = ekk_instance.basis_.nonbasicFlag_;
    edge_weight.assign(num_tot, 1.0);
    devex_index.resize(num_tot);
    // Squaring the flag gives 0 for a basic variable and 1 for a flag of either 1 or -1, so the
    // index can serve as a factor in the sums below.
    for (int j = 0; j < num_tot; j++) devex_index[j] = flag[j] * flag[j];
    num_devex_iterations = 0;
    num_bad_devex_weight = 0;
}

// Needs col_aq, row_ap and row_ep of the current pivot, and basicIndex_ as it was before the
// change of basis, because the entries of col_aq are matched with the basic variables by row.
void PrimalSimplex::updateDevexWeights() {
    analysis->simplexTimerStart(DevexUpdateWeightClock);
    const std::vector<int>& basic_index = ekk_instance.basis_.basicIndex_;
    double pivot = 0;
    // The index list is used only when it exists and covers less than 40% of the rows; otherwise a
    // plain scan over the rows gives the same sum.
    const bool listed = col_aq.count >= 0 && col_aq.count < 0.4 * num_row;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        // Rows whose basic variable lies outside the reference framework have index 0 and add
        // nothing.
        const double product = devex_index[basic_index[i]] * col_aq.array[i];
        pivot += product * product;
    }
    // The sum just formed is the entering variable's weight computed afresh in the framework. A
    // stored weight more than three times as large has drifted and is counted as bad.
    if (edge_weight[variable_in] > 3 * (devex_index[variable_in] + pivot)) num_bad_devex_weight++;
    const double alpha = col_aq.array[row_out];
    // From here pivot is the reference weight divided by the squared pivot entry: with index 1, a
    // sum of 3 and alpha 2 it is (1 + 3) / 4 = 1.
    pivot = (devex_index[variable_in] + pivot) / (alpha * alpha);
    auto update = [&](int j, double entry) {
        // A weight can only grow here. With entry 3, pivot 1 and index 1 the candidate is 9 + 1 =
        // 10, which replaces a stored 4 but not a stored 12.
        edge_weight[j] = std::max(edge_weight[j], entry * entry * pivot + devex_index[j]);
    };
    forEachPivotalRowEntry(row_ap, row_ep, num_col, num_row, update);
    // Both assignments come after the loop because the pivotal row may also hold entries for these
    // two variables, and what the loop wrote there must not stay.
    edge_weight[variable_out] = std::max(pivot, 1.0);
    edge_weight[variable_in] = 1.0;
    num_devex_iterations++;
    analysis->simplexTimerStop(DevexUpdateWeightClock);
}

// Computes the weights from scratch as 1 plus the squared norm of the variable's column in the
// current tableau. Only nonbasic variables get a value; the entries of basic ones are not set.
void PrimalSimplex::computePrimalSteepestEdgeWeights() {
    EkkSimplex& ekk = ekk_instance;
    edge_weight.resize(num_tot);
    bool slack_basis = true;
    for (int i = 0; i < num_row; i++)
        if (ekk.basis_.basicIndex_[i] < num_col) {
            slack_basis = false;
            break;
        }
    // A basis with a structural variable costs one FTRAN for each nonbasic variable.
    if (!slack_basis) {
        HVector work;
        work.setup(num_row);
        for (int j = 0; j < num_tot; j++)
            if (ekk.basis_.nonbasicFlag_[j]) edge_weight[j] = computePrimalSteepestEdgeWeight(j, work);
    } else {
        // With only logicals basic the tableau column has the entries of the matrix column, so no
        // solve is needed: entries 3 and 4 give 1 + 9 + 16 = 26. The logicals are all basic here,
        // hence the loop over structurals alone.
        const HgSparseMatrix& a = ekk.lp_.a_matrix_;
        for (int j = 0; j < num_col; j++) {
            double weight = 1;
            for (int el = a.start_[j]; el < a.start_[j + 1]; el++) weight += a.value_[el] * a.value_[el];
            edge_weight[j] = weight;
        }
    }
}

// Solves for the tableau column of the variable in work, which must be set up for num_row entries.
// Each call also moves the running col_aq_density, even when it comes from the debug check.
double PrimalSimplex::computePrimalSteepestEdgeWeight(int variable, HVector& work) {
    EkkSimplex& ekk = ekk_instance;
    work.clear();
    ekk.lp_.a_matrix_.collectColumn(work, variable, 1);
    ekk.simplex_nla_.ftran(work, ekk.info_.col_aq_density, analysis->factor_clock_set);
    ekk.info_.col_aq_density = 0.95 * ekk.info_.col_aq_density + 0.05 * static_cast<double>(work.count) / num_row;
    // The 1 is the step of the variable itself along its edge; the loop adds the steps of the
    // basic variables.
    double weight = 1;
    if (work.count < 0) {
        for (int i = 0; i < num_row; i++) weight += work.array[i] * work.array[i];
    } else {
        for (int k = 0; k < work.count; k++) weight += work.array[work.index[k]] * work.array[work.index[k]];
    }
    return weight;
}

void PrimalSimplex::btranPse(HVector& vector) {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(BtranPseClock);
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaBtranPse, vector.count, info.col_steepest_edge_density);
    ekk.simplex_nla_.btran(vector, info.col_steepest_edge_density, analysis->factor_clock_set);
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaBtranPse, vector.count);
    // The running density is the estimate given to the next solve. An old 0.1 and a result filling
    // half the rows give 0.095 + 0.025 = 0.12.
    info.col_steepest_edge_density =
        0.95 * info.col_steepest_edge_density + 0.05 * static_cast<double>(vector.count) / num_row;
    analysis->simplexTimerStop(BtranPseClock);
}

// Exact update for one basis change. The BTRAN of col_aq must use the factor from before the
// change, since col_aq belongs to that basis; its product with column j then equals the dot
// product of the tableau columns of j and the entering variable.
void PrimalSimplex::updatePrimalSteepestEdgeWeights() {
    EkkSimplex& ekk = ekk_instance;
    col_steepest_edge.copyFrom(col_aq);
    btranPse(col_steepest_edge);
    double norm = 0;
    const bool listed = col_aq.count >= 0;
    const int count = listed ? col_aq.count : num_row;
    for (int k = 0; k < count; k++) {
        const int i = listed ? col_aq.index[k] : k;
        norm += col_aq.array[i] * col_aq.array[i];
    }
    const int8_t* flag = ekk.basis_.nonbasicFlag_.data();
    auto update = [&](int j, double entry) {
        // Basic variables carry no weight, and the entering variable is set after the loop.
        if (j == variable_in || !flag[j]) return;
        const double ratio = entry / alpha_col;
        const double dot = columnDot(j, col_steepest_edge);
        // Expands the squared length of the edge of j minus ratio times the entering edge. With
        // norm 4, ratio 0.5, dot 1 and old weight 3 this is (1 - 1) + 3 + 0.25 = 3.25.
        double weight = ((norm * ratio * ratio - 2 * ratio * dot) + edge_weight[j]) + ratio * ratio;
        // The new edge has a 1 for j itself and the ratio for the variable that enters, so its
        // true weight cannot be below this; cancellation in the line above could give less.
        if (weight < ratio * ratio + 1) weight = ratio * ratio + 1;
        edge_weight[j] = weight;
    };
    forEachPivotalRowEntry(row_ap, row_ep, num_col, num_row, update);
    // The leaving variable's new edge is the entering edge divided by the pivot, whose squared
    // length was norm + 1.
    edge_weight[variable_out] = (norm + 1) / (alpha_col * alpha_col);
    edge_weight[variable_in] = 0;
}

// Compares a random sample of stored weights with recomputed ones. It draws from the solver's
// random generator and, through the recomputation, changes col_aq_density.
DebugCheckResult PrimalSimplex::debugPrimalSteepestEdgeWeights(const std::string&) {
    EkkSimplex& ekk = ekk_instance;
    const int8_t* flag = ekk.basis_.nonbasicFlag_.data();
    double norm = 0;
    for (int j = 0; j < num_tot; j++) norm += std::fabs(flag[j] * edge_weight[j]);
    // A tenth of the variables, kept between 1 and 10: 4 variables give 1 check, 57 give 5 and
    // 2000 give 10.
    const int num_check = std::max(1, std::min(10, num_tot / 10));
    HVector& work = pse_check_work_;
    double error = 0;
    for (int k = 0; k < num_check; k++) {
        int j;
        // Draws again until the variable is nonbasic, so at least one nonbasic variable must
        // exist. The same one may be drawn twice.
        do {
            j = num_tot > 1 ? random.drawInt(num_tot) : 0;
        } while (!flag[j]);
        error += std::fabs(edge_weight[j] - computePrimalSteepestEdgeWeight(j, work));
    }
    const double relative = norm > 0 ? error / norm : 0;
    // Reports only an error above ten times the last one reported. After 1e-5, an error of 2e-4 is
    // printed but still passes, and a later 5e-4 stays silent.
    if (relative > 10 * max_pse_relative_error) {
        printf("debugPrimalSteepestEdgeWeights Iteration %5d: Checked %2d weights: error = %10.4g; norm = %10.4g; "
               "relative error = %10.4g\n",
               ekk.iteration_count_, num_check, error, norm, relative);
        max_pse_relative_error = relative;
        return relative > 1e-3 ? kCheckLargeError : kCheckOk;
    }
    return kCheckOk;
}

void PrimalSimplex::ftranDse(HVector& vector) {
    EkkSimplex& ekk = ekk_instance;
    SimplexWorkData& info = ekk.info_;
    analysis->simplexTimerStart(FtranDseClock);
    if (analysis->analyse_simplex)
        analysis->recordOperationStart(kSimplexNlaFtranDse, vector.count, info.row_DSE_density);
    // The row scaling is undone as a separate step before the factor's own ftran is called
    // directly.
    ekk.simplex_nla_.applyRowScaleInverse(vector);
    ekk.simplex_nla_.factor_.ftran(vector, info.row_DSE_density, analysis->factor_clock_set);
    if (analysis->analyse_simplex) analysis->recordOperationDensity(kSimplexNlaFtranDse, vector.count);
    info.row_DSE_density = 0.95 * info.row_DSE_density + 0.05 * static_cast<double>(vector.count) / num_row;
    analysis->simplexTimerStop(FtranDseClock);
}

// Needs row_ep, col_aq, row_out and variable_in of the same pivot. The FTRAN of row_ep gives the
// vector from which the weights of the other rows are updated.
void PrimalSimplex::updateDualSteepestEdgeWeights() {
    EkkSimplex& ekk = ekk_instance;
    col_steepest_edge.copyFrom(row_ep);
    ftranDse(col_steepest_edge);
    double new_weight;
    if (ekk.simplex_in_scaled_space_) {
        // The squared norm of row_ep is the exact weight of the pivotal row, so it replaces the
        // updated value held so far. Outside the scaled space simplex_nla_ forms the norm, as it
        // does the pivot value below.
        new_weight = 0;
        if (row_ep.count < 0) {
            for (int i = 0; i < num_row; i++) new_weight += row_ep.array[i] * row_ep.array[i];
        } else {
            for (int k = 0; k < row_ep.count; k++) new_weight += row_ep.array[row_ep.index[k]] * row_ep.array[row_ep.index[k]];
        }
    } else {
        new_weight = ekk.simplex_nla_.scaledRowNormSquared(row_out, row_ep);
    }
    ekk.dual_edge_weight_[row_out] = new_weight;
    const double a = ekk.simplex_nla_.scaledPivotValue(col_aq, variable_in, row_out);
    // The pivotal row is divided by the pivot, so its weight falls by the square: weight 8 and
    // pivot 2 give 2, with -2 / a = -1 as the factor passed on.
    new_weight /= a * a;
    ekk.updateDualSteepestEdgeWeights(row_out, variable_in, &col_aq, new_weight, -2 / a,
                                      col_steepest_edge.array.data());
    // Written again after the call, so that the pivotal row ends with its own new weight whatever
    // the update of the rows left there.
    ekk.dual_edge_weight_[row_out] = new_weight;
}
