// Solutions, bases and basis-factor queries of the solver object, and the
// management of its user callback.
#include <cmath>
#include <limits>
#include <map>

#include "tarvos/api/tarvos.h"
#include "tarvos/simplex/lp_solve.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_ops.h"

namespace {
// Stands both for a column without a given value in the sparse setSolution and for a missing bound
// in getDualObjectiveValue.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// The primal and the dual half are taken independently, each when its vector is at least as long
// as the model needs and that dimension is not zero. With 3 columns and 2 rows, a col_value of
// size 3 and an empty row_dual store the primal half alone. The caller's row_value and col_dual
// are not read: both are computed here from the matrix.
HgStatus Tarvos::setSolution(const HgSolution& solution) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    const bool take_primal = lp.num_col_ > 0 && static_cast<int>(solution.col_value.size()) >= lp.num_col_;
    const bool take_dual = lp.num_row_ > 0 && static_cast<int>(solution.row_dual.size()) >= lp.num_row_;
    if (!take_primal && !take_dual) {
        hgUserLog(log, HgLogType::kError,
                  "setSolution: User solution is rejected due to mismatch between size of col_value and row_dual "
                  "vectors (%d, %d) and number of columns and rows in the model (%d, %d)\n",
                  static_cast<int>(solution.col_value.size()), static_cast<int>(solution.row_dual.size()),
                  lp.num_col_, lp.num_row_);
        return returnFromHg(HgStatus::kError);
    }
    // Placed after the size check, so a rejected solution does not get this far, and before the
    // first store, so that old results are not mixed with the new ones.
    invalidateSolverData();
    HgStatus status = HgStatus::kOk;
    if (take_primal) {
        solution_.col_value = solution.col_value;
        if (lp.num_row_ > 0) {
            solution_.row_value.resize(lp.num_row_);
            // This may reorder the model's own matrix, which is why lp is a non-const reference
            // here.
            lp.a_matrix_.ensureColwise();
            status = hgMergeCallStatus(log, calculateRowValuesQuad(lp, solution_.col_value, solution_.row_value),
                                       status, "calculateRowValuesQuad");
            if (status == HgStatus::kError) return status;
        }
        // Set once the row values exist: a failed product returns above, before the primal half is
        // marked valid.
        solution_.value_valid = true;
    }
    if (take_dual) {
        solution_.row_dual = solution.row_dual;
        // Without columns there are no column duals to compute, and the row duals are valid by
        // themselves.
        if (lp.num_col_ > 0) {
            solution_.col_dual.resize(lp.num_col_);
            lp.a_matrix_.ensureColwise();
            status = hgMergeCallStatus(log, calculateColDuals(lp, solution_), status, "calculateColDuals");
            if (status == HgStatus::kError) return status;
        }
        solution_.dual_valid = true;
    }
    return returnFromHg(status);
}

// Works in two passes, so that a bad entry is found before anything is stored. With 4 columns,
// indices {2, 0, 2} and values {5, 1, 7}, the dense vector becomes {1, inf, 7, inf}, and the
// result is kWarning because index 2 came twice.
HgStatus Tarvos::setSolution(int num_entries, const int* index, const double* value) {
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    if (num_entries < 0) {
        hgUserLog(log, HgLogType::kError, "setSolution: User solution has illegal number of entries %d\n",
                  num_entries);
        return HgStatus::kError;
    }
    for (int k = 0; k < num_entries; ++k) {
        const int j = index[k];
        if (j < 0 || j >= lp.num_col_) {
            hgUserLog(log, HgLogType::kError, "setSolution: User solution index %d has value %d out of range [0, %d)",
                      k, j, lp.num_col_);
            return HgStatus::kError;
        }
        const double v = value[k];
        const double tol = options_.primal_feasibility_tolerance;
        // NaN needs its own test, since both comparisons are false for it and would let it
        // through. The bounds are widened by the tolerance: with bounds [0, 10] and a tolerance of
        // 1e-7, a value of 10.00000005 is accepted and 10.001 is not.
        if (std::isnan(v) || v < lp.col_lower_[j] - tol || v > lp.col_upper_[j] + tol) {
            hgUserLog(log, HgLogType::kError, "setSolution: User solution value %d of %g is infeasible for bounds [%g, %g]",
                      k, v, lp.col_lower_[j], lp.col_upper_[j]);
            return HgStatus::kError;
        }
    }
    HgSolution solution;
    solution.col_value.assign(lp.num_col_, kInf);
    std::vector<bool> seen(lp.num_col_, false);
    int num_duplicates = 0;
    for (int k = 0; k < num_entries; ++k) {
        // Counts repeats, not distinct indices: {2, 2, 2} gives 2. The index was range-checked in
        // the first pass, so it can address both vectors here.
        if (seen[index[k]]) ++num_duplicates;
        seen[index[k]] = true;
        solution.col_value[index[k]] = value[k];
    }
    if (num_duplicates > 0)
        hgUserLog(log, HgLogType::kWarning, "setSolution: User set of indices has %d duplicate%s: last value used\n",
                  num_duplicates, num_duplicates > 1 ? "s" : "");
    // The row_dual passed on is empty, so the dense overload can take the primal half alone. A
    // model without columns is therefore rejected there, even when num_entries is 0.
    const HgStatus status = setSolution(solution);
    if (status != HgStatus::kOk) hgMergeCallStatus(log, status, HgStatus::kOk, "setSolution");
    if (status == HgStatus::kError) return HgStatus::kError;
    // Repeated indices turn a success into a warning, although the solution has been stored.
    if (status == HgStatus::kWarning || num_duplicates > 0) return HgStatus::kWarning;
    return HgStatus::kOk;
}

// An alien basis goes through a factorisation that may complete it, while any other basis is
// checked for fit and copied as it is. The error returns all come before basis_ is assigned, so a
// refused basis leaves the former one in place. A non-empty origin replaces the debug name that
// came with the basis.
HgStatus Tarvos::setBasis(const HgBasis& basis, const std::string& origin) {
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    const int num_col = static_cast<int>(basis.col_status.size());
    const int num_row = static_cast<int>(basis.row_status.size());
    if (basis.alien) {
        // Without rows there is no basis matrix to factor, so that case is handled by hand below.
        if (lp.num_row_ > 0) {
            if (num_col != lp.num_col_ || num_row != lp.num_row_) {
                hgUserLog(log, HgLogType::kError,
                          "setBasis: User basis is rejected due to mismatch between size of column and row status "
                          "vectors (%d, %d) and number of columns and rows in the model (%d, %d)\n",
                          num_col, num_row, lp.num_col_, lp.num_row_);
                return HgStatus::kError;
            }
            // The alien basis is completed or repaired while it is factored.
            HgBasis modifiable_basis = basis;
            // The work is done on a copy because the argument is const and because the
            // factorisation may fail. Any status other than kOk, a warning included, returns
            // kError before the copy is moved into basis_.
            modifiable_basis.was_alien = true;
            LpSolveContext context(model_.lp_, modifiable_basis, solution_, info_, ekk_instance_, callback_,
                                   options_, timer_);
            if (formSimplexLpBasisAndFactor(context, false) != HgStatus::kOk) return HgStatus::kError;
            basis_ = std::move(modifiable_basis);
        } else {
            if (num_col != lp.num_col_) {
                hgUserLog(log, HgLogType::kError, "setBasis: invalid basis\n");
                return HgStatus::kError;
            }
            basis_ = basis;
            // A basis has as many basic variables as the model has rows, here none, so columns
            // marked basic become nonbasic. With the row statuses emptied as well the basis is
            // complete, and the alien mark can go.
            for (HgBasisStatus& s : basis_.col_status)
                if (s == HgBasisStatus::kBasic) s = HgBasisStatus::kNonbasic;
            basis_.row_status.clear();
            basis_.alien = false;
        }
    } else {
        if (!basisFitsModel(basis, lp.num_col_, lp.num_row_)) {
            hgUserLog(log, HgLogType::kError, "setBasis: invalid basis\n");
            return HgStatus::kError;
        }
        basis_ = basis;
    }
    basis_.valid = true;
    basis_.usable = true;
    if (!origin.empty()) basis_.debug_origin_name = origin;
    if (basis_.was_alien)
        hgDevLog(log, HgLogType::kInfo,
                 "Tarvos::setBasis Was alien = %-5s; Id = %9d; UpdateCount = %4d; Origin (%s)\n",
                 basis_.was_alien ? "true" : "false", basis_.debug_id, basis_.debug_update_count,
                 basis_.debug_origin_name.c_str());
    // The simplex instance may still describe the former basis, so its status is dropped to keep
    // later calls from pairing it with the new basis_.
    ekk_instance_.invalidateBasisStatus();
    return HgStatus::kOk;
}

// Lists the basic variable of each row position, forming a factorisation first if there is none.
// The caller's array needs room for num_row_ entries and is written only on success.
HgStatus Tarvos::getBasicVariables(int* basic_variables) {
    const HgLogOptions& log = options_.log_options;
    // Tested before the pointer, so a model without rows accepts a null array.
    if (model_.lp_.num_row_ == 0) return HgStatus::kOk;
    if (!basic_variables) {
        hgUserLog(log, HgLogType::kError, "getBasicVariables: basic_variables is NULL\n");
        return HgStatus::kError;
    }
    if (!basis_.valid) {
        hgUserLog(log, HgLogType::kError, "getBasicVariables called without a Tarvos10 basis\n");
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) {
        LpSolveContext context(model_.lp_, basis_, solution_, info_, ekk_instance_, callback_, options_, timer_);
        const HgStatus status =
            hgMergeCallStatus(log, formSimplexLpBasisAndFactor(context, true), HgStatus::kOk,
                              "formSimplexLpBasisAndFactor");
        // A warning ends the call too, with the caller's array untouched.
        if (status != HgStatus::kOk) return status;
        // An alien basis (an interior-point answer's) is only completed by
        // that call, which leaves the simplex instance alone; the completed
        // basis is a proper one, so a second call factorises it.
        if (!ekk_instance_.status_.has_invert) {
            const HgStatus again =
                hgMergeCallStatus(log, formSimplexLpBasisAndFactor(context, true), HgStatus::kOk,
                                  "formSimplexLpBasisAndFactor");
            if (again != HgStatus::kOk) return again;
        }
    }
    const int num_col = model_.lp_.num_col_;
    const std::vector<int>& basic_index = ekk_instance_.basis_.basicIndex_;
    // Two kOk results are not taken as proof of a factor: the flag and the length are tested
    // before basic_index is read up to num_row_.
    if (!ekk_instance_.status_.has_invert || static_cast<int>(basic_index.size()) < model_.lp_.num_row_) {
        hgUserLog(log, HgLogType::kError, "getBasicVariables: no factorised basis could be formed\n");
        return HgStatus::kError;
    }
    for (int i = 0; i < model_.lp_.num_row_; i++) {
        const int var = basic_index[i];
        // Columns keep their index, and row i is coded as -(1 + i), so that row 0 stays distinct
        // from column 0. With 3 columns, var 2 gives 2, var 3 gives -1 and var 5 gives -3.
        basic_variables[i] = var < num_col ? var : -(1 + var - num_col);
    }
    return HgStatus::kOk;
}

// Solves B x = rhs, or the transposed system when transpose is set, with the factor the simplex
// instance holds; the inverse, solve and reduced row and column queries end here. Callers must
// have checked has_invert. Both rhs and solution_vector need num_row_ entries, and so does
// solution_indices when given. The count and the index list may each be null.
void Tarvos::basisSolveWithFactor(const std::vector<double>& rhs, double* solution_vector, int* solution_num_nz,
                                  int* solution_indices, bool transpose) {
    const HgLp& lp = model_.lp_;
    const int num_row = lp.num_row_;
    // For a model without rows nothing is written, not even the count.
    if (num_row == 0) return;
    ekk_instance_.setNlaPointers(lp);
    SimplexNla& nla = ekk_instance_.simplex_nla_;
    HVector vector;
    vector.setup(num_row);
    vector.clear();
    for (int i = 0; i < num_row; i++) {
        // NaN counts as a nonzero, so that it enters the solve and is not silently turned into 0.
        if (rhs[i] != 0 || std::isnan(rhs[i])) {
            vector.array[i] = rhs[i];
            vector.index[vector.count++] = i;
        }
    }
    // The copy loop at the end walks the index list, and with a negative count it would copy
    // nothing, so the list is rebuilt from the array. The same is done when more than a tenth of
    // the rows are listed: with 50 rows, a count of 6 triggers it and 5 does not.
    auto recount = [&]() {
        if (vector.count < 0 || vector.count > 0.1 * num_row) vector.reIndex();
    };
    // The factor belongs to the scaled basis R B C, so the inverse of B is C (R B C)^-1 R: scale
    // by rows, solve, then scale by basis columns. Transposing reverses the whole chain, so here
    // the column scale comes first and the row scale last, and the upper factor is solved before
    // the lower one. Changing the order in either branch gives the answer to another system.
    if (transpose) {
        nla.applyBasisColumnScale(vector);
        nla.factor_.btranUpper(vector, 1.0);
        nla.factor_.btranLower(vector, 1.0);
        recount();
        nla.applyRowScale(vector);
    } else {
        nla.applyRowScale(vector);
        nla.factor_.ftranLower(vector, 1.0);
        nla.factor_.ftranUpper(vector, 1.0);
        recount();
        nla.applyBasisColumnScale(vector);
    }
    // Cleared in full first, because the loop below writes nonzero entries only.
    std::fill(solution_vector, solution_vector + num_row, 0.0);
    int count = 0;
    for (int k = 0; k < vector.count; k++) {
        const int i = vector.index[k];
        const double v = vector.array[i];
        // An entry may be listed and yet have cancelled to zero. Skipping it keeps the count equal
        // to the number of nonzeros in solution_vector.
        if (v == 0) continue;
        solution_vector[i] = v;
        if (solution_indices) solution_indices[count] = i;
        count++;
    }
    if (solution_num_nz) *solution_num_nz = count;
}

// Adds to the offset, for each column and row, its dual times the bound that its primal value is
// nearer to. A model with a Hessian is refused with the output untouched; without valid duals the
// output is set to 0 and the call fails.
HgStatus Tarvos::getDualObjectiveValue(double& dual_objective_value) const {
    if (model_.hessian_.dim_ != 0) return HgStatus::kError;
    dual_objective_value = 0;
    if (!solution_.dual_valid) return HgStatus::kError;
    const HgLp& lp = model_.lp_;
    double value = lp.offset_;
    auto term = [](double lower, double upper, double x, double y) {
        double b;
        // Free variables come first, since the midpoint of two opposite infinities is NaN. The
        // factor 1 keeps the term finite, so a zero dual adds 0 where zero times infinity would
        // give NaN. For bounds [2, 10], x = 3 and y = 4, the midpoint is 6, so the lower bound is
        // used and the term is 8. With one infinite bound the midpoint is infinite too, and a
        // finite x lands on the finite bound.
        if (lower <= -kInf && upper >= kInf) b = 1;
        else if (x < (lower + upper) / 2) b = lower;
        else b = upper;
        return y * b;
    };
    for (int j = 0; j < lp.num_col_; ++j)
        value += term(lp.col_lower_[j], lp.col_upper_[j], solution_.col_value[j], solution_.col_dual[j]);
    for (int i = 0; i < lp.num_row_; ++i)
        value += term(lp.row_lower_[i], lp.row_upper_[i], solution_.row_value[i], solution_.row_dual[i]);
    dual_objective_value = value;
    return HgStatus::kOk;
}

// Row r of the inverse is the solution y of the transposed system with the unit vector e_r on the
// right. The position r is a place in the basis order, the same one getBasicVariables uses.
HgStatus Tarvos::getBasisInverseRow(int row, double* row_vector, int* row_num_nz, int* row_indices) {
    const HgLogOptions& log = options_.log_options;
    if (!row_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisInverseRow: row_vector is NULL\n");
        return HgStatus::kError;
    }
    if (row < 0 || row >= model_.lp_.num_row_) {
        hgUserLog(log, HgLogType::kError, "Row index %d out of range [0, %d] in getBasisInverseRow\n", row,
                  model_.lp_.num_row_ - 1);
        return HgStatus::kError;
    }
    // No factor is formed on demand here, unlike in getBasicVariables; calling that one first
    // provides it.
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getBasisInverseRow");
    std::vector<double> rhs(model_.lp_.num_row_, 0.0);
    rhs[row] = 1;
    basisSolveWithFactor(rhs, row_vector, row_num_nz, row_indices, true);
    return HgStatus::kOk;
}

// Column c of the inverse solves B x = e_c. The inverse is square with num_row_ rows, so col is
// checked against the number of rows, not the model's columns.
HgStatus Tarvos::getBasisInverseCol(int col, double* col_vector, int* col_num_nz, int* col_indices) {
    const HgLogOptions& log = options_.log_options;
    if (!col_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisInverseCol: col_vector is NULL\n");
        return HgStatus::kError;
    }
    if (col < 0 || col >= model_.lp_.num_row_) {
        hgUserLog(log, HgLogType::kError, "Column index %d out of range [0, %d] in getBasisInverseCol\n", col,
                  model_.lp_.num_row_ - 1);
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getBasisInverseCol");
    std::vector<double> rhs(model_.lp_.num_row_, 0.0);
    rhs[col] = 1;
    basisSolveWithFactor(rhs, col_vector, col_num_nz, col_indices, false);
    return HgStatus::kOk;
}

// Reads num_row_ entries of rhs, which the caller must provide, as no length is passed.
HgStatus Tarvos::getBasisSolve(const double* rhs, double* solution_vector, int* solution_num_nz,
                              int* solution_indices) {
    const HgLogOptions& log = options_.log_options;
    if (!rhs) {
        hgUserLog(log, HgLogType::kError, "getBasisSolve: Xrhs is NULL\n");
        return HgStatus::kError;
    }
    if (!solution_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisSolve: solution_vector is NULL\n");
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getBasisSolve");
    // The right-hand side is copied before any output is written, so rhs and solution_vector may
    // be the same array.
    std::vector<double> rhs_vector(rhs, rhs + model_.lp_.num_row_);
    basisSolveWithFactor(rhs_vector, solution_vector, solution_num_nz, solution_indices, false);
    return HgStatus::kOk;
}

// Counterpart of getBasisSolve for the transposed basis matrix, with the same demands on the
// arrays.
HgStatus Tarvos::getBasisTransposeSolve(const double* rhs, double* solution_vector, int* solution_num_nz,
                                       int* solution_indices) {
    const HgLogOptions& log = options_.log_options;
    if (!rhs) {
        hgUserLog(log, HgLogType::kError, "getBasisTransposeSolve: Xrhs is NULL\n");
        return HgStatus::kError;
    }
    if (!solution_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisTransposeSolve: solution_vector is NULL\n");
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getBasisTransposeSolve");
    std::vector<double> rhs_vector(rhs, rhs + model_.lp_.num_row_);
    basisSolveWithFactor(rhs_vector, solution_vector, solution_num_nz, solution_indices, true);
    return HgStatus::kOk;
}

// Computes a row of B^-1 A: first the row of the inverse by a transposed solve, then its dot
// product with each model column. The result has num_col_ entries, and its slack part is not
// included, being the inverse row itself up to sign convention.
HgStatus Tarvos::getReducedRow(int row, double* row_vector, int* row_num_nz, int* row_indices) {
    const HgLogOptions& log = options_.log_options;
    // The product below reads start_ by column, which is right only for column-wise storage.
    model_.lp_.a_matrix_.ensureColwise();
    if (!row_vector) {
        hgUserLog(log, HgLogType::kError, "getReducedRow: row_vector is NULL\n");
        return HgStatus::kError;
    }
    if (row < 0 || row >= model_.lp_.num_row_) {
        hgUserLog(log, HgLogType::kError, "Row index %d out of range [0, %d] in getReducedRow\n", row,
                  model_.lp_.num_row_ - 1);
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getReducedRow");
    const HgLp& lp = model_.lp_;
    std::vector<double> rhs(lp.num_row_, 0.0), basis_inverse_row(lp.num_row_, 0.0);
    rhs[row] = 1;
    basisSolveWithFactor(rhs, basis_inverse_row.data(), nullptr, nullptr, true);
    // Reset first because it also serves as the write position in row_indices. The two go
    // together: a caller that passes the count also passes room for up to num_col_ indices.
    if (row_num_nz) *row_num_nz = 0;
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; j++) {
        double value = 0;
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) value += basis_inverse_row[a.index_[el]] * a.value_[el];
        row_vector[j] = 0;
        // Values this small are taken as rounding residue and reported as exact zeros: a sum such
        // as 0.1 + 0.2 - 0.3 leaves about 5.6e-17 and is dropped from both the vector and the
        // list.
        if (std::fabs(value) > 1e-14) {
            row_vector[j] = value;
            if (row_num_nz) row_indices[(*row_num_nz)++] = j;
        }
    }
    return HgStatus::kOk;
}

// Solves B x = a_col for one column of the model. The col argument ranges over the columns, but
// the result has one entry per row.
HgStatus Tarvos::getReducedColumn(int col, double* col_vector, int* col_num_nz, int* col_indices) {
    const HgLogOptions& log = options_.log_options;
    model_.lp_.a_matrix_.ensureColwise();
    if (!col_vector) {
        hgUserLog(log, HgLogType::kError, "getReducedColumn: col_vector is NULL\n");
        return HgStatus::kError;
    }
    if (col < 0 || col >= model_.lp_.num_col_) {
        hgUserLog(log, HgLogType::kError, "Column index %d out of range [0, %d] in getReducedColumn\n", col,
                  model_.lp_.num_col_ - 1);
        return HgStatus::kError;
    }
    if (!ekk_instance_.status_.has_invert) return reportNoInvertibleRepresentation("getReducedColumn");
    const HgLp& lp = model_.lp_;
    std::vector<double> rhs(lp.num_row_, 0.0);
    // Spreads the sparse column over a zeroed dense vector, the form basisSolveWithFactor takes.
    for (int el = lp.a_matrix_.start_[col]; el < lp.a_matrix_.start_[col + 1]; el++)
        rhs[lp.a_matrix_.index_[el]] = lp.a_matrix_.value_[el];
    basisSolveWithFactor(rhs, col_vector, col_num_nz, col_indices, false);
    return HgStatus::kOk;
}

// Gives the same row as getBasisInverseRow but leaves it in the caller's HVector, without a dense
// copy or a recount. Nothing is checked: row must be in range, row_ep set up for num_row_ entries,
// and a factor present.
HgStatus Tarvos::getBasisInverseRowHVector(int row, HVector& row_ep) {
    const HgLp& lp = model_.lp_;
    ekk_instance_.setNlaPointers(lp);
    SimplexNla& nla = ekk_instance_.simplex_nla_;
    row_ep.clear();
    row_ep.count = 1;
    row_ep.index[0] = row;
    row_ep.array[row] = 1;
    nla.applyBasisColumnScale(row_ep);
    // The density kept by the simplex instance for such rows is passed as the expected density of
    // the result.
    nla.factor_.btran(row_ep, ekk_instance_.info_.row_ep_density);
    nla.applyRowScale(row_ep);
    return HgStatus::kOk;
}

// Saves factor, basis, edge weights and update count together, for getIterate to bring back. There
// is one slot, so each successful call replaces the iterate saved before.
HgStatus Tarvos::putIterate() {
    if (!ekk_instance_.status_.has_invert) {
        hgUserLog(options_.log_options, HgLogType::kError, "putIterate: no simplex iterate to put\n");
        return HgStatus::kError;
    }
    SimplexIterate& iterate = ekk_instance_.simplex_nla_.simplex_iterate_;
    iterate.valid_ = true;
    iterate.invert_ = ekk_instance_.simplex_nla_.factor_.getInvert();
    iterate.basis_ = ekk_instance_.basis_;
    // An empty weight vector is how getIterate learns that none were saved, so old weights have to
    // be cleared.
    if (ekk_instance_.status_.has_dual_steepest_edge_weights)
        iterate.dual_edge_weight_ = ekk_instance_.dual_edge_weight_;
    else
        iterate.dual_edge_weight_.clear();
    iterate.update_count_ = ekk_instance_.info_.update_count;
    return returnFromHg(HgStatus::kOk);
}

// Restores what putIterate saved. The slot stays valid afterwards, so the same iterate can be
// fetched repeatedly.
HgStatus Tarvos::getIterate() {
    if (!ekk_instance_.status_.initialised_for_solve) {
        hgUserLog(options_.log_options, HgLogType::kError, "getIterate: no simplex iterate to get\n");
        return HgStatus::kError;
    }
    SimplexIterate& iterate = ekk_instance_.simplex_nla_.simplex_iterate_;
    if (!iterate.valid_) return HgStatus::kError;
    // An iterate saved before the LP changed shape fits it no more.
    const std::size_t num_row = static_cast<std::size_t>(model_.lp_.num_row_);
    // A basis flags columns and rows together but lists one basic variable per row: with 3 columns
    // and 2 rows, nonbasicFlag_ must have 5 entries and basicIndex_ 2.
    const std::size_t num_tot = static_cast<std::size_t>(model_.lp_.num_col_) + num_row;
    if (iterate.basis_.basicIndex_.size() != num_row || iterate.basis_.nonbasicFlag_.size() != num_tot ||
        (!iterate.dual_edge_weight_.empty() && iterate.dual_edge_weight_.size() != num_row)) {
        // Dropped for good: later calls fail at the valid_ test until putIterate saves a new one.
        iterate.valid_ = false;
        return HgStatus::kError;
    }
    ekk_instance_.simplex_nla_.factor_.setInvert(iterate.invert_);
    ekk_instance_.basis_ = iterate.basis_;
    if (!iterate.dual_edge_weight_.empty()) {
        ekk_instance_.dual_edge_weight_ = iterate.dual_edge_weight_;
        ekk_instance_.status_.has_dual_steepest_edge_weights = true;
    } else {
        ekk_instance_.status_.has_dual_steepest_edge_weights = false;
    }
    // The factor holds the updates it had when it was saved: the rebuild
    // schedule and the pivot tolerances count from there.
    ekk_instance_.info_.update_count = iterate.update_count_;
    ekk_instance_.status_.has_invert = true;
    // The row-wise matrix is partitioned by the nonbasic flags of the basis
    // it was last updated for: build it again for the restored one.
    ekk_instance_.status_.has_ar_matrix = false;
    // Assigning the basis may have moved the storage of basicIndex_, so both raw pointers are
    // taken again after the copy.
    ekk_instance_.simplex_nla_.base_index_ = ekk_instance_.basis_.basicIndex_.data();
    ekk_instance_.simplex_nla_.factor_.basic_index = ekk_instance_.basis_.basicIndex_.data();
    // The solver's own basis is derived from the restored one so that the two agree. Results of
    // the former basis no longer belong to it and are dropped, while the basis stays.
    basis_ = ekk_instance_.toHgBasis(model_.lp_);
    invalidateResultsKeepingBasis();
    return returnFromHg(HgStatus::kOk);
}

// Registers one function for both the solver and its log. Log callbacks stay off until
// startCallback is called for kCallbackLogging.
HgStatus Tarvos::setCallback(HgUserCallbackFunction user_callback, void* user_callback_data) {
    callback_.clear();
    callback_.user_callback = user_callback;
    callback_.user_callback_data = user_callback_data;
    // The function is moved here, so the copy for callback_ has to be made earlier.
    options_.log_options.user_callback = std::move(user_callback);
    options_.log_options.user_callback_data = user_callback_data;
    options_.log_options.user_callback_active = false;
    return HgStatus::kOk;
}

// Switches on one callback type, which needs a function registered through setCallback.
HgStatus Tarvos::startCallback(int callback_type) {
    // The unsigned cast covers both ends with one comparison: -1 becomes a huge number and is
    // refused. kCallbackMax itself is accepted.
    if (static_cast<unsigned>(callback_type) > static_cast<unsigned>(kCallbackMax)) return HgStatus::kError;
    if (!callback_.user_callback) {
        hgUserLog(options_.log_options, HgLogType::kError, "Cannot start callback when user_callback not defined\n");
        return HgStatus::kError;
    }
    callback_.active[callback_type] = true;
    // The log reads its own flag, so it has to follow the active entry of this type.
    if (callback_type == kCallbackLogging) options_.log_options.user_callback_active = true;
    return HgStatus::kOk;
}

HgStatus Tarvos::stopCallback(int callback_type) {
    if (static_cast<unsigned>(callback_type) > static_cast<unsigned>(kCallbackMax)) return HgStatus::kError;
    // Without a function there is nothing to switch off, so this is a warning, where startCallback
    // gives an error.
    if (!callback_.user_callback) {
        hgUserLog(options_.log_options, HgLogType::kWarning, "Cannot stop callback when user_callback not defined\n");
        return HgStatus::kWarning;
    }
    callback_.active[callback_type] = false;
    if (callback_type == kCallbackLogging) options_.log_options.user_callback_active = false;
    return HgStatus::kOk;
}
