// Solutions, bases and basis-factor queries of the solver object, and the
// management of its user callback.
#include <cmath>
#include <limits>
#include <map>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_ops.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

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
    invalidateSolverData();
    HgStatus status = HgStatus::kOk;
    if (take_primal) {
        solution_.col_value = solution.col_value;
        if (lp.num_row_ > 0) {
            solution_.row_value.resize(lp.num_row_);
            lp.a_matrix_.ensureColwise();
            status = hgMergeCallStatus(log, calculateRowValuesQuad(lp, solution_.col_value, solution_.row_value),
                                       status, "calculateRowValuesQuad");
            if (status == HgStatus::kError) return status;
        }
        solution_.value_valid = true;
    }
    if (take_dual) {
        solution_.row_dual = solution.row_dual;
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
        if (seen[index[k]]) ++num_duplicates;
        seen[index[k]] = true;
        solution.col_value[index[k]] = value[k];
    }
    if (num_duplicates > 0)
        hgUserLog(log, HgLogType::kWarning, "setSolution: User set of indices has %d duplicate%s: last value used\n",
                  num_duplicates, num_duplicates > 1 ? "s" : "");
    const HgStatus status = setSolution(solution);
    if (status != HgStatus::kOk) hgMergeCallStatus(log, status, HgStatus::kOk, "setSolution");
    if (status == HgStatus::kError) return HgStatus::kError;
    if (status == HgStatus::kWarning || num_duplicates > 0) return HgStatus::kWarning;
    return HgStatus::kOk;
}

HgStatus Tarvos::setBasis(const HgBasis& basis, const std::string& origin) {
    const HgLogOptions& log = options_.log_options;
    const HgLp& lp = model_.lp_;
    const int num_col = static_cast<int>(basis.col_status.size());
    const int num_row = static_cast<int>(basis.row_status.size());
    if (basis.alien) {
        if (lp.num_row_ > 0) {
            if (num_col != lp.num_col_ || num_row != lp.num_row_) {
                hgUserLog(log, HgLogType::kError,
                          "setBasis: User basis is rejected due to mismatch between size of column and row status "
                          "vectors (%d, %d) and number of columns and rows in the model (%d, %d)\n",
                          num_col, num_row, lp.num_col_, lp.num_row_);
                return HgStatus::kError;
            }
            // An alien basis is completed or repaired while it is factored, which
            // is the simplex solver's work: only one with num_row_ basic entries
            // is taken as it stands.
            if (!basisFitsModel(basis, lp.num_col_, lp.num_row_)) {
                hgUserLog(log, HgLogType::kError, "no LP solver in this build yet\n");
                return HgStatus::kError;
            }
            basis_ = basis;
            basis_.was_alien = true;
        } else {
            if (num_col != lp.num_col_) {
                hgUserLog(log, HgLogType::kError, "setBasis: invalid basis\n");
                return HgStatus::kError;
            }
            basis_ = basis;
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
    ekk_instance_.invalidateBasisStatus();
    return HgStatus::kOk;
}

HgStatus Tarvos::getBasicVariables(int* basic_variables) {
    const HgLogOptions& log = options_.log_options;
    if (model_.lp_.num_row_ == 0) return HgStatus::kOk;
    if (!basic_variables) {
        hgUserLog(log, HgLogType::kError, "getBasicVariables: basic_variables is NULL\n");
        return HgStatus::kError;
    }
    if (!basis_.valid) {
        hgUserLog(log, HgLogType::kError, "getBasicVariables called without a Tarvos10 basis\n");
        return HgStatus::kError;
    }
    // Forming the simplex basis and factor needs the simplex solver.
    return hgMergeCallStatus(log, reportNoInvertibleRepresentation("getBasicVariables"), HgStatus::kOk,
                             "formSimplexLpBasisAndFactor");
}

HgStatus Tarvos::getDualObjectiveValue(double& dual_objective_value) const {
    if (model_.hessian_.dim_ != 0) return HgStatus::kError;
    dual_objective_value = 0;
    if (!solution_.dual_valid) return HgStatus::kError;
    const HgLp& lp = model_.lp_;
    double value = lp.offset_;
    auto term = [](double lower, double upper, double x, double y) {
        double b;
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

HgStatus Tarvos::getBasisInverseRow(int row, double* row_vector, int*, int*) {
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
    return reportNoInvertibleRepresentation("getBasisInverseRow");
}

HgStatus Tarvos::getBasisInverseCol(int col, double* col_vector, int*, int*) {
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
    return reportNoInvertibleRepresentation("getBasisInverseCol");
}

HgStatus Tarvos::getBasisSolve(const double* rhs, double* solution_vector, int*, int*) {
    const HgLogOptions& log = options_.log_options;
    if (!rhs) {
        hgUserLog(log, HgLogType::kError, "getBasisSolve: Xrhs is NULL\n");
        return HgStatus::kError;
    }
    if (!solution_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisSolve: solution_vector is NULL\n");
        return HgStatus::kError;
    }
    return reportNoInvertibleRepresentation("getBasisSolve");
}

HgStatus Tarvos::getBasisTransposeSolve(const double* rhs, double* solution_vector, int*, int*) {
    const HgLogOptions& log = options_.log_options;
    if (!rhs) {
        hgUserLog(log, HgLogType::kError, "getBasisTransposeSolve: Xrhs is NULL\n");
        return HgStatus::kError;
    }
    if (!solution_vector) {
        hgUserLog(log, HgLogType::kError, "getBasisTransposeSolve: solution_vector is NULL\n");
        return HgStatus::kError;
    }
    return reportNoInvertibleRepresentation("getBasisTransposeSolve");
}

HgStatus Tarvos::getReducedRow(int row, double* row_vector, int*, int*) {
    const HgLogOptions& log = options_.log_options;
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
    return reportNoInvertibleRepresentation("getReducedRow");
}

HgStatus Tarvos::getReducedColumn(int col, double* col_vector, int*, int*) {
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
    return reportNoInvertibleRepresentation("getReducedColumn");
}

HgStatus Tarvos::getIterate() {
    if (!ekk_instance_.status_.initialised_for_solve) {
        hgUserLog(options_.log_options, HgLogType::kError, "getIterate: no simplex iterate to get\n");
        return HgStatus::kError;
    }
    return HgStatus::kError;  // no iterate is saved without a simplex solve
}

HgStatus Tarvos::setCallback(HgUserCallbackFunction user_callback, void* user_callback_data) {
    callback_.clear();
    callback_.user_callback = user_callback;
    callback_.user_callback_data = user_callback_data;
    options_.log_options.user_callback = std::move(user_callback);
    options_.log_options.user_callback_data = user_callback_data;
    options_.log_options.user_callback_active = false;
    return HgStatus::kOk;
}

HgStatus Tarvos::startCallback(int callback_type) {
    if (static_cast<unsigned>(callback_type) > static_cast<unsigned>(kCallbackMax)) return HgStatus::kError;
    if (!callback_.user_callback) {
        hgUserLog(options_.log_options, HgLogType::kError, "Cannot start callback when user_callback not defined\n");
        return HgStatus::kError;
    }
    callback_.active[callback_type] = true;
    if (callback_type == kCallbackLogging) options_.log_options.user_callback_active = true;
    return HgStatus::kOk;
}

HgStatus Tarvos::stopCallback(int callback_type) {
    if (static_cast<unsigned>(callback_type) > static_cast<unsigned>(kCallbackMax)) return HgStatus::kError;
    if (!callback_.user_callback) {
        hgUserLog(options_.log_options, HgLogType::kWarning, "Cannot stop callback when user_callback not defined\n");
        return HgStatus::kWarning;
    }
    callback_.active[callback_type] = false;
    if (callback_type == kCallbackLogging) options_.log_options.user_callback_active = false;
    return HgStatus::kOk;
}
