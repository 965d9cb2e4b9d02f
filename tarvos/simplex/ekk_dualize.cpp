// Solving an LP through its dual: the explicit dual LP, and the return to the
// primal LP with a basis built from the dual's optimal basis.
#include <cstdio>
#include <string>

#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

namespace {
constexpr double kInf = SimplexWorkData::kInf;
}  // namespace

// Replaces lp_ in place by its dual. A primal row becomes a dual column, a primal column becomes a
// dual row, and a row or column with two different finite bounds adds one more dual column. The
// primal vectors are kept in dualisation_, from which undualize() restores them. Columns are first
// shifted by a finite bound, so that this bound enters the dual only through costs and offset.
HgStatus EkkSimplex::dualize() {
    DualisationRecord& d = dualisation_;
    const int n = lp_.num_col_;
    const int m = lp_.num_row_;
    // Both the shift and the later relabelling of the storage as a transpose read start_ as column
    // starts, so A must be column-wise from here on.
    lp_.a_matrix_.ensureColwise();
    d.primal_num_col = n;
    d.primal_num_row = m;
    // undualize() cuts the matrix back to this many entries, which works because the extra columns
    // are appended behind those of A transposed.
    d.primal_num_nz = lp_.a_matrix_.numNonzeros();
    d.primal_offset = lp_.offset_;
    d.primal_col_cost = lp_.col_cost_;
    d.primal_col_lower = lp_.col_lower_;
    d.primal_col_upper = lp_.col_upper_;
    d.primal_row_lower = lp_.row_lower_;
    d.primal_row_upper = lp_.row_upper_;
    d.boxed_columns.clear();
    d.boxed_rows.clear();

    lp_.col_cost_.clear();
    lp_.col_lower_.clear();
    lp_.col_upper_.clear();
    lp_.row_lower_.clear();
    lp_.row_upper_.clear();
    lp_.col_cost_.reserve(m);
    lp_.col_lower_.reserve(m);
    lp_.col_upper_.reserve(m);
    lp_.row_lower_.reserve(n);
    lp_.row_upper_.reserve(n);

    // Dual rows from primal columns, with the value each column is shifted by.
    std::vector<double> shift_value(n, 0.0);
    for (int j = 0; j < n; j++) {
        const double c = d.primal_col_cost[j];
        const double l = d.primal_col_lower[j];
        const double u = d.primal_col_upper[j];
        double v;
        // A fixed column leaves its dual row free and acts through the shift alone. The test has
        // to come first, or such a column would be listed as boxed.
        if (l == u) {
            lp_.row_lower_.push_back(-kInf);
            lp_.row_upper_.push_back(kInf);
            v = l;
        } else if (l == -kInf && u == kInf) {
            // A free column has no bound to shift by, and its dual row is an equation with the
            // cost as right-hand side.
            lp_.row_lower_.push_back(c);
            lp_.row_upper_.push_back(c);
            v = 0;
        } else if (l == -kInf) {
            lp_.row_lower_.push_back(c);
            lp_.row_upper_.push_back(kInf);
            v = u;
        } else {
            // The row covers the lower bound. A finite upper bound cannot be expressed by the same
            // row, so the column is listed and gets an extra dual column.
            lp_.row_lower_.push_back(-kInf);
            lp_.row_upper_.push_back(c);
            v = l;
            if (u < kInf) d.boxed_columns.push_back(j);
        }
        shift_value[j] = v;
    }
    // Dual columns from primal rows.
    for (int i = 0; i < m; i++) {
        const double L = d.primal_row_lower[i];
        const double U = d.primal_row_upper[i];
        if (L == U) {
            lp_.col_cost_.push_back(L);
            lp_.col_lower_.push_back(-kInf);
            lp_.col_upper_.push_back(kInf);
        } else if (L == -kInf && U == kInf) {
            // The dual column of a free row is fixed at zero, so the cost that the shift may still
            // give it has no effect.
            lp_.col_cost_.push_back(0);
            lp_.col_lower_.push_back(0);
            lp_.col_upper_.push_back(0);
        } else if (L == -kInf) {
            lp_.col_cost_.push_back(U);
            lp_.col_lower_.push_back(-kInf);
            lp_.col_upper_.push_back(0);
        } else {
            // The dual value for L ranges from zero up. When U is finite too, the extra column
            // made for it ranges from zero down, and together they cover both signs.
            lp_.col_cost_.push_back(L);
            lp_.col_lower_.push_back(0);
            lp_.col_upper_.push_back(kInf);
            if (U < kInf) d.boxed_rows.push_back(i);
        }
    }
    const HgSparseMatrix& a = lp_.a_matrix_;
    const int num_boxed_col = static_cast<int>(d.boxed_columns.size());
    const int num_boxed_row = static_cast<int>(d.boxed_rows.size());
    // Row-wise copy of A for the columns of the boxed rows.
    HgSparseMatrix a_rowwise;
    if (num_boxed_row > 0) a_rowwise.createRowwise(a);
    // The extra columns are held column-wise with n rows, those of the boxed columns first and
    // those of the boxed rows after them. undualize() relies on this order to find their basis
    // flags.
    HgSparseMatrix extra;
    extra.format_ = MatrixFormat::kColwise;
    extra.num_row_ = n;
    extra.num_col_ = num_boxed_col + num_boxed_row;
    extra.start_.assign(1, 0);
    extra.index_.clear();
    extra.value_.clear();
    std::vector<double> extra_cost;
    for (const int j : d.boxed_columns) {
        // A boxed column needs a single unit entry in its own dual row.
        extra.index_.push_back(j);
        extra.value_.push_back(1.0);
        extra.start_.push_back(static_cast<int>(extra.index_.size()));
        extra_cost.push_back(d.primal_col_upper[j]);
    }
    for (const int i : d.boxed_rows) {
        // The extra column of a boxed row repeats row i of A, the same entries as the dual column
        // i already has.
        for (int el = a_rowwise.start_[i]; el < a_rowwise.start_[i + 1]; el++) {
            extra.index_.push_back(a_rowwise.index_[el]);
            extra.value_.push_back(a_rowwise.value_[el]);
        }
        extra.start_.push_back(static_cast<int>(extra.index_.size()));
        extra_cost.push_back(d.primal_row_upper[i]);
    }
    // Shift by the recorded values.
    HgDoubleDouble offset_change = 0.0;
    // This must run while a still holds A by columns. A column with bounds 2 and 5, cost 3 and an
    // entry 4 in a row with L = 10 adds 6 to the offset and lowers that row's dual cost to 10 - 8
    // = 2.
    for (int j = 0; j < n; j++) {
        const double v = shift_value[j];
        if (v == 0) continue;
        offset_change += v * d.primal_col_cost[j];
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) lp_.col_cost_[a.index_[el]] -= a.value_[el] * v;
    }
    // The extra costs take the same shift. The column with bounds 2 and 5 gets 5 - 2 = 3, the
    // width of its box.
    for (int k = 0; k < extra.num_col_; k++) {
        for (int el = extra.start_[k]; el < extra.start_[k + 1]; el++)
            extra_cost[k] -= extra.value_[el] * shift_value[extra.index_[el]];
    }
    for (int k = 0; k < extra.num_col_; k++) {
        lp_.col_cost_.push_back(extra_cost[k]);
        lp_.col_lower_.push_back(-kInf);
        lp_.col_upper_.push_back(0);
    }
    // The constraint matrix becomes A transposed, then the extra columns.
    lp_.a_matrix_.format_ = MatrixFormat::kRowwise;
    // No entry moves for the transposition: the column starts of A are read as row starts of a
    // matrix with n rows and m columns. Only then does ensureColwise() reorder the storage, as
    // addCols() is given column-wise data.
    lp_.a_matrix_.num_col_ = m;
    lp_.a_matrix_.num_row_ = n;
    lp_.a_matrix_.ensureColwise();
    lp_.a_matrix_.addCols(extra);

    lp_.sense_ = lp_.sense_ == ObjSense::kMinimize ? ObjSense::kMaximize : ObjSense::kMinimize;
    lp_.offset_ = d.primal_offset + double(offset_change);
    lp_.num_col_ = m + num_boxed_col + num_boxed_row;
    lp_.num_row_ = n;
    status_.is_dualised = true;
    // Basis, row-wise matrix and factor data belong to the primal dimensions and cannot serve the
    // dual LP.
    status_.has_basis = false;
    status_.has_ar_matrix = false;
    status_.has_nla = false;

    // The pieces of the announcement make one line: each message of the log
    // is a line of its own.
    std::string line = hgFormatString("Solving dual LP with %d columns", lp_.num_col_);
    // With m = 4, n = 5, two boxed columns and one boxed row the line reads "Solving dual LP with
    // 7 columns [3 extra from 2 boxed variable(s) and 1 boxed constraint(s)] and 5 rows".
    if (num_boxed_col + num_boxed_row) {
        line += hgFormatString(" [%d extra from", num_boxed_col + num_boxed_row);
        if (num_boxed_col) line += hgFormatString(" %d boxed variable(s)", num_boxed_col);
        if (num_boxed_col && num_boxed_row) line += " and";
        if (num_boxed_row) line += hgFormatString(" %d boxed constraint(s)", num_boxed_row);
        line += "]";
    }
    line += hgFormatString(" and %d rows", lp_.num_row_);
    hgUserLog(options_->log_options, HgLogType::kInfo, "%s\n", line.c_str());
    return HgStatus::kOk;
}

// Restores the primal LP from dualisation_, turns the dual basis into a primal one by
// complementarity (basic in the dual means nonbasic in the primal), and solves from there. Without
// a dualised LP it does nothing, so a repeated call is harmless.
HgStatus EkkSimplex::undualize() {
    if (!status_.is_dualised) return HgStatus::kOk;
    DualisationRecord& d = dualisation_;
    const int n = d.primal_num_col;
    const int m = d.primal_num_row;
    const int N = lp_.num_col_;
    // A copy is needed because the flags in basis_ are overwritten before they are read. They
    // cover m row duals, the boxed columns, the boxed rows and then, from N on, the n logicals of
    // the dual rows.
    const std::vector<std::int8_t> dual_nonbasic_flag = basis_.nonbasicFlag_;
    const int num_boxed_col = static_cast<int>(d.boxed_columns.size());
    // Position of each boxed column and row in its list.
    std::vector<int> boxed_col_position(n, -1);
    for (int k = 0; k < num_boxed_col; k++) boxed_col_position[d.boxed_columns[k]] = k;
    std::vector<int> boxed_row_position(m, -1);
    for (int k = 0; k < static_cast<int>(d.boxed_rows.size()); k++) boxed_row_position[d.boxed_rows[k]] = k;
    // With flags of any other length the loops below are skipped and the basis stays empty, which
    // the count check then catches unless m is zero.
    const bool dual_basis_complete = static_cast<int>(dual_nonbasic_flag.size()) == N + n;

    basis_.basicIndex_.clear();
    basis_.nonbasicFlag_.assign(static_cast<size_t>(n) + m, kNonbasicFlagTrue);
    basis_.nonbasicMove_.assign(static_cast<size_t>(n) + m, kNonbasicMoveZe);
    for (int j = 0; dual_basis_complete && j < n; j++) {
        const double l = d.primal_col_lower[j];
        const double u = d.primal_col_upper[j];
        // A basic logical means the dual row is not held at its bound, so the primal column is
        // nonbasic at the bound it was shifted by.
        const bool logical_basic = dual_nonbasic_flag[N + j] == kNonbasicFlagFalse;
        if (logical_basic) {
            std::int8_t move;
            if (l == u || (l == -kInf && u == kInf))
                move = kNonbasicMoveZe;
            else if (l == -kInf)
                move = kNonbasicMoveDn;
            else
                move = kNonbasicMoveUp;
            basis_.nonbasicMove_[j] = move;
        } else if (boxed_col_position[j] >= 0 && dual_nonbasic_flag[m + boxed_col_position[j]] == kNonbasicFlagFalse) {
            // The extra column stands for the upper bound, so the primal column sits there and can
            // only move down. It and the logical are both unit columns of row j, so a nonsingular
            // dual basis holds at most one of them.
            basis_.nonbasicMove_[j] = kNonbasicMoveDn;
        } else {
            basis_.nonbasicFlag_[j] = kNonbasicFlagFalse;
            basis_.basicIndex_.push_back(j);
        }
    }
    for (int i = 0; dual_basis_complete && i < m; i++) {
        const double L = d.primal_row_lower[i];
        const double U = d.primal_row_upper[i];
        const int v = n + i;
        // Rows follow the same rule, but the moves are reversed against those of columns: down for
        // a finite L, up for U.
        if (dual_nonbasic_flag[i] == kNonbasicFlagFalse) {
            std::int8_t move;
            if (L == U || (L == -kInf && U == kInf))
                move = kNonbasicMoveZe;
            else if (L == -kInf)
                move = kNonbasicMoveUp;
            else
                move = kNonbasicMoveDn;
            basis_.nonbasicMove_[v] = move;
        } else if (boxed_row_position[i] >= 0 &&
                   dual_nonbasic_flag[m + num_boxed_col + boxed_row_position[i]] == kNonbasicFlagFalse) {
            basis_.nonbasicMove_[v] = kNonbasicMoveUp;
        } else {
            basis_.nonbasicFlag_[v] = kNonbasicFlagFalse;
            basis_.basicIndex_.push_back(v);
        }
    }
    // Restore the primal LP.
    lp_.sense_ = lp_.sense_ == ObjSense::kMinimize ? ObjSense::kMaximize : ObjSense::kMinimize;
    lp_.num_col_ = n;
    lp_.num_row_ = m;
    lp_.offset_ = d.primal_offset;
    lp_.col_cost_ = d.primal_col_cost;
    lp_.col_lower_ = d.primal_col_lower;
    lp_.col_upper_ = d.primal_col_upper;
    lp_.row_lower_ = d.primal_row_lower;
    lp_.row_upper_ = d.primal_row_upper;
    HgSparseMatrix& a = lp_.a_matrix_;
    a.ensureColwise();
    // The first m columns of the dual matrix are A transposed. Dropping what follows and
    // relabelling the columns as rows gives A by rows, and ensureColwise() then brings back the
    // column order.
    a.start_.resize(static_cast<size_t>(m) + 1);
    a.index_.resize(d.primal_num_nz);
    a.value_.resize(d.primal_num_nz);
    a.format_ = MatrixFormat::kRowwise;
    a.num_col_ = n;
    a.num_row_ = m;
    a.ensureColwise();

    // A dual basis has n basic variables, each making one primal variable nonbasic, so m of the n
    // + m remain basic. With n = 3 and m = 2, three are nonbasic and two basic.
    const bool basis_ok = static_cast<int>(basis_.basicIndex_.size()) == m;
    if (!basis_ok) {
        printf("undualize: Have %d basic variables, not %d\n", static_cast<int>(basis_.basicIndex_.size()), m);
        fflush(stdout);
    }
    // The record may be dropped only now, after the LP and the matrix have been rebuilt from it.
    d.clear();
    status_.is_dualised = false;
    status_.has_basis = true;
    status_.has_ar_matrix = false;
    status_.has_nla = false;
    status_.has_invert = false;
    status_.has_fresh_invert = false;
    status_.has_dual_steepest_edge_weights = false;
    if (!basis_ok) {
        // Not a basis of the primal LP: start the primal solve from the logical basis instead.
        hgDevLog(options_->log_options, HgLogType::kWarning,
                 "undualize: the dual basis does not give a primal basis, so solving from the logical basis\n");
        setBasis();
    } else {
        // The basis was written directly, so its hash has to be rebuilt from the basic variables.
        basis_.hash = 0;
        for (const int v : basis_.basicIndex_) addToBasisHash(basis_.hash, v);
        basis_.debug_id = -1;
        basis_.debug_update_count = -1;
        basis_.debug_origin_name = "Undualized";
    }
    // The count goes on from the dual solve, so the message reports the difference.
    const int iteration_count0 = iteration_count_;
    const HgStatus status = solve(false);
    hgUserLog(options_->log_options, HgLogType::kInfo,
              "Solving the primal LP (%s) using the optimal basis of its dual required %d simplex iterations\n",
              lp_.model_name_.c_str(), iteration_count_ - iteration_count0);
    return status;
}
