// Model modification of the solver object: the public methods with their
// index forms (interval, set, mask) and checks, and the interface layer that
// changes the model and keeps basis, scaling and simplex state consistent.
//
// Every check runs before the first change, so a refused call leaves model,
// basis and scale factors as they were.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvos/api/tarvos.h"
#include "tarvos/simplex/lp_solve.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/model/hg_solution_files.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// The nonbasic status a column or row takes from its bounds alone.
HgBasisStatus statusFromBounds(double lower, double upper) {
    // The order of the tests matters. Equal bounds settle on kLower first, and the free case must
    // come before the one-sided ones, since a free variable would otherwise match the infinite
    // lower bound test and get kUpper.
    if (lower == upper) return HgBasisStatus::kLower;
    if (lower <= -kInf && upper >= kInf) return HgBasisStatus::kZero;
    if (lower <= -kInf) return HgBasisStatus::kUpper;
    if (upper >= kInf) return HgBasisStatus::kLower;
    // With two finite bounds the one nearer zero wins, and a tie goes to the upper bound. So [0,
    // 10] gives kLower, [-5, 3] gives kUpper because 3 <= 5, and [-2, 2] gives kUpper.
    return std::fabs(upper) <= std::fabs(lower) ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
}

// Factor 2^e of a new column or row from the largest |scaled entry| a.
double newScaleFactor(double a, int allowed) {
    // An empty or all-zero column or row keeps factor 1. Without this exit 1 / a would be infinite
    // and its logarithm could not be turned into an int exponent.
    if (a == 0) return 1.0;
    // The exponent is log2(1 / a) rounded to the nearest integer, so the largest entry ends up
    // near 1. For a = 10, log2(0.1) is about -3.32, adding 0.5 and taking the floor gives -3, and
    // the factor 0.125 scales 10 to 1.25. For a = 0.3 the exponent is 2 and the entry becomes 1.2.
    const int e = static_cast<int>(std::floor(std::log(1 / a) / std::log(2.0) + 0.5));
    double factor = std::ldexp(1.0, e);
    // The factor is held within [2^-allowed, 2^allowed]. With allowed = 2, the 0.125 found for a =
    // 10 is raised to 0.25. Both limits are powers of two, so the result stays one as well.
    const double lo = std::ldexp(1.0, -allowed), hi = std::ldexp(1.0, allowed);
    if (factor <= lo) factor = lo;
    if (factor > hi) factor = hi;
    return factor;
}

// Equal neighbours count as a failure, so a true result means the set is both ordered and free of
// duplicates. Range is not looked at here; createSetIndexCollection gets the dimension for that.
bool strictlyIncreasing(int n, const int* set) {
    for (int k = 1; k < n; ++k)
        if (set[k] <= set[k - 1]) return false;
    // A negative count skips the loop and must give false. The caller then takes its sorting path,
    // which ignores such a count, and the set check reports the illegal size.
    return n >= 0;
}

// A set collection whose index list borrows this thread's buffer for the
// length of one call, so that repeated calls allocate nothing.
struct ReusedSetCollection {
    HgIndexCollection c;
    // One buffer exists per thread, so solver objects working on different threads do not share
    // it.
    static std::vector<int>& buffer() {
        thread_local std::vector<int> b;
        return b;
    }
    // The borrowed list arrives with whatever the previous call on this thread left in it, not
    // empty. Its capacity is what makes the swap worthwhile.
    ReusedSetCollection() { c.set_.swap(buffer()); }
    // Swapping back in the destructor covers every way out of the caller, including the early
    // error returns, so the grown capacity goes back to the thread.
    ~ReusedSetCollection() { c.set_.swap(buffer()); }
    // A copy would have its own destructor and would swap its list into the buffer a second time,
    // so copying is ruled out.
    ReusedSetCollection(const ReusedSetCollection&) = delete;
    ReusedSetCollection& operator=(const ReusedSetCollection&) = delete;
};

// Per-thread copies of bound arrays for the checks, kept between calls.
struct BoundCopies {
    // The contents last until the next use on the same thread. A caller must be done with them
    // before anything that could fill them again, and the arrays copied in must not themselves lie
    // in these vectors, because a vector cannot be assigned from its own range.
    std::vector<double> lo, up;
};
BoundCopies& boundCopies() {
    thread_local BoundCopies copies;
    return copies;
}
}  // namespace

// Turns the code of createSetIndexCollection into a message and returns kError, so callers can
// return its result directly. The argument sorted says whether set is a copy this class put in
// order or the caller's own list.
HgStatus Tarvos::reportIndexSetError(const std::string& method, int code, bool sorted, int num_set_entries,
                                     const int* set, int dimension) const {
    const HgLogOptions& log = options_.log_options;
    if (code == 1) {
        hgUserLog(log, HgLogType::kError, "Set supplied to Tarvos::%s has illegal size of %d\n", method.c_str(),
                  num_set_entries);
    } else if (code == 3) {
        // The same code has two readings. In a set that was sorted first, the order can fail just
        // through equal entries, so the message speaks of duplicates. In a set taken as the caller
        // gave it, either cause is possible and the message says it is not ordered.
        hgUserLog(log, HgLogType::kError,
                  sorted ? "Set supplied to Tarvos::%s contains duplicate entries\n"
                         : "Set supplied to Tarvos::%s not ordered\n",
                  method.c_str());
    } else if (code < 0) {
        // A negative code carries the position of the bad entry, shifted by one so that position 0
        // is still negative: code -1 means entry 0 and code -3 means entry 2. The set must be
        // readable at that position.
        const int k = -code - 1;
        hgUserLog(log, HgLogType::kError, "Set supplied to Tarvos::%s has entry %d of %d out of range [0, %d)\n",
                  method.c_str(), k, set[k], dimension);
    }
    return HgStatus::kError;
}

// Brings caller bounds into the units of the stored model, which already carries the factor
// 2^user_bound_scale_. Callers run it after assessBounds and before they touch the model. Both
// vectors need the same length, as the loops run over lower and index upper alongside.
HgStatus Tarvos::userScaledBounds(std::vector<double>& lower, std::vector<double>& upper) const {
    const int scale = model_.lp_.user_bound_scale_;
    if (scale == 0) return HgStatus::kOk;
    const double f = std::ldexp(1.0, scale);
    // This pass just tests, and the multiplication has a loop of its own, so a refusal leaves both
    // vectors unscaled. With scale 3 the factor is 8: if infinite_bound were 1e20, a bound of 2e19
    // would become 1.6e20 and be refused, while 5 would pass and become 40.
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if ((lower[k] > -kInf && std::fabs(lower[k] * f) > options_.infinite_bound) ||
            (upper[k] < kInf && std::fabs(upper[k] * f) > options_.infinite_bound)) {
            hgUserLog(options_.log_options, HgLogType::kError, "User bound scaling yields infinite bound\n");
            return HgStatus::kError;
        }
    }
    for (std::size_t k = 0; k < lower.size(); ++k) {
        // Infinite bounds need no special case here, since infinity times a positive factor stays
        // infinite with the same sign.
        lower[k] *= f;
        upper[k] *= f;
    }
    return HgStatus::kOk;
}

// The counterpart of userScaledBounds for costs, with its own exponent and limit. Infinite costs
// are let through the test and stay infinite when multiplied; a finite cost pushed past
// infinite_cost is refused before any entry has changed.
HgStatus Tarvos::userScaledCosts(std::vector<double>& cost) const {
    const int scale = model_.lp_.user_cost_scale_;
    if (scale == 0) return HgStatus::kOk;
    const double f = std::ldexp(1.0, scale);
    for (double c : cost)
        if (std::fabs(c) < kInf && std::fabs(c * f) > options_.infinite_cost) {
            hgUserLog(options_.log_options, HgLogType::kError, "User cost scaling yields infinite cost\n");
            return HgStatus::kError;
        }
    for (double& c : cost) c *= f;
    return HgStatus::kOk;
}

// ---------------------------------------------------------------- interface

HgStatus Tarvos::addColsInterface(int num_new_col, const double* costs, const double* lower, const double* upper,
                                  int num_new_nz, const int* starts, const int* indices, const double* values) {
    // Works on copies until everything has been checked, then appends vectors, scale factors,
    // matrix, basis and names in that order and raises num_col_ last, since several steps still
    // rely on the old column count.
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (num_new_col < 0 || num_new_nz < 0) return HgStatus::kError;
    if (num_new_col == 0) return HgStatus::kOk;
    bool null_data = checkUserColDataNotNull(log, costs, lower, upper);
    // The call stands to the left of the || so that it runs even when the column data already
    // failed. The caller then sees a message for each missing array in one go.
    if (num_new_nz > 0) null_data = checkUserDataNotNull(log, starts, indices, values) || null_data;
    if (null_data) return HgStatus::kError;
    // Matrix entries need rows to refer to. Columns without entries may still be added to a model
    // that has no rows.
    if (lp.num_row_ <= 0 && num_new_nz > 0) return HgStatus::kError;
    const int n = lp.num_col_;
    // The collection spans the new data alone, not the model: position k in cost, lo and up is new
    // column k, which becomes model column n + k.
    HgIndexCollection c = intervalCollection(num_new_col, 0, num_new_col - 1);
    // The caller's arrays are const, while the assessment and the user scaling below work in
    // place, so they get copies.
    std::vector<double> cost(costs, costs + num_new_col);
    std::vector<double> lo(lower, lower + num_new_col), up(upper, upper + num_new_col);
    bool has_infinite_cost = false;
    HgStatus status = hgMergeCallStatus(log, assessCosts(options_, c, cost, has_infinite_cost, options_.infinite_cost),
                                        HgStatus::kOk, "assessCosts");
    if (status == HgStatus::kError) return status;
    status = hgMergeCallStatus(log, assessBounds(options_, "Col", n, c, lo, up, options_.infinite_bound), status,
                               "assessBounds");
    if (status == HgStatus::kError) return status;
    // User scaling comes after the assessment, so the limits in assessCosts and assessBounds are
    // applied to the values as the caller gave them.
    if (userScaledBounds(lo, up) == HgStatus::kError) return HgStatus::kError;
    if (userScaledCosts(cost) == HgStatus::kError) return HgStatus::kError;
    HgSparseMatrix new_cols;
    new_cols.format_ = MatrixFormat::kColwise;
    new_cols.num_col_ = num_new_col;
    new_cols.num_row_ = lp.num_row_;
    if (num_new_nz > 0) {
        new_cols.start_.assign(starts, starts + num_new_col);
        // The caller passes one start per column and no end marker, so the entry count is appended
        // to close the last column. Two columns with starts {0, 3} and 5 entries become {0, 3, 5}.
        new_cols.start_.push_back(num_new_nz);
        new_cols.index_.assign(indices, indices + num_new_nz);
        new_cols.value_.assign(values, values + num_new_nz);
        status = hgMergeCallStatus(
            log, new_cols.assess(log, "LP", options_.small_matrix_value, options_.large_matrix_value), status,
            "assessMatrix");
        if (status == HgStatus::kError) return status;
    } else {
        // With no entries the three matrix arrays may be null and are not read. The start vector
        // is still built, with num_new_col + 1 zeros, because the scaling loop and addCols expect
        // complete columns.
        new_cols.start_.assign(num_new_col + 1, 0);
    }
    // The model changes from here on. All the error returns of this method lie above this line,
    // which is what keeps a refused call free of side effects; a new check belongs above it too.
    appendColsToLpVectors(lp, num_new_col, cost, lo, up);
    // A model that is already scaled needs factors for the new columns. Existing factors are left
    // alone, so no earlier column is scaled differently afterwards.
    if (lp.scale_.has_scaling) {
        lp.scale_.col.resize(n + num_new_col, 1.0);
        lp.scale_.num_col = n + num_new_col;
        for (int i = 0; i < num_new_col; ++i) {
            // The largest entry is measured after row scaling. The row factors are looked up by
            // the new entries' row indices, which is why the matrix check has to come first. A
            // column without entries leaves a at 0 and gets factor 1.
            double a = 0;
            for (int el = new_cols.start_[i]; el < new_cols.start_[i + 1]; ++el)
                a = std::max(a, std::fabs(new_cols.value_[el] * lp.scale_.row[new_cols.index_[el]]));
            lp.scale_.col[n + i] = newScaleFactor(a, options_.allowed_matrix_scale_factor);
        }
    }
    // new_cols is moved from here, so the scaling loop that reads its entries has to run before
    // this line.
    lp.a_matrix_.addCols(std::move(new_cols));
    // Must run after the new bounds were appended and before num_col_ is raised: the helper reads
    // the bounds of the new columns and takes num_col_ as the index of the first one.
    if (basis_.usable) extendBasisWithNewColumns(num_new_col);
    lp.addDefaultColNames(num_new_col);
    lp.num_col_ = n + num_new_col;
    lp.has_infinite_cost_ = lp.has_infinite_cost_ || has_infinite_cost;
    invalidateResultsKeepingBasis();
    // The dimension has changed, so the simplex state is cleared as a whole. Cost and bound
    // changes leave the dimension and matrix alone and call dropObjectiveKnowledge instead.
    ekk_instance_.clearData();
    // A Hessian of dimension 0 means there is no quadratic term, and none is created. Otherwise it
    // grows to the new column count, so this has to follow the update of num_col_.
    if (model_.hessian_.dim_ != 0) extendHessianDimension(lp.num_col_, model_.hessian_);
    return status;
}

HgStatus Tarvos::addRowsInterface(int num_new_row, const double* lower, const double* upper, int num_new_nz,
                                  const int* starts, const int* indices, const double* values) {
    // Follows the same plan as addColsInterface with rows and columns exchanged: check copies,
    // append, then raise num_row_. Rows have no cost, so there is no cost check, and the Hessian
    // is not touched because it is indexed by columns.
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (num_new_row < 0 || num_new_nz < 0) return HgStatus::kError;
    if (num_new_row == 0) return HgStatus::kOk;
    bool null_data = checkUserRowDataNotNull(log, lower, upper);
    if (num_new_nz > 0) null_data = checkUserDataNotNull(log, starts, indices, values) || null_data;
    if (null_data) return HgStatus::kError;
    if (lp.num_col_ <= 0 && num_new_nz > 0) return HgStatus::kError;
    const int m = lp.num_row_;
    HgIndexCollection c = intervalCollection(num_new_row, 0, num_new_row - 1);
    std::vector<double> lo(lower, lower + num_new_row), up(upper, upper + num_new_row);
    HgStatus status = hgMergeCallStatus(log, assessBounds(options_, "Row", m, c, lo, up, options_.infinite_bound),
                                        HgStatus::kOk, "assessBounds");
    if (status == HgStatus::kError) return status;
    if (userScaledBounds(lo, up) == HgStatus::kError) return HgStatus::kError;
    HgSparseMatrix new_rows;
    new_rows.format_ = MatrixFormat::kRowwise;
    // The rows are described by column indices, so the check of the entries needs the model's
    // column count here, while num_row_ counts just the new rows.
    new_rows.num_col_ = lp.num_col_;
    new_rows.num_row_ = num_new_row;
    if (num_new_nz > 0) {
        new_rows.start_.assign(starts, starts + num_new_row);
        // As for columns, the closing start is added by hand, because the caller supplies one
        // start per row.
        new_rows.start_.push_back(num_new_nz);
        new_rows.index_.assign(indices, indices + num_new_nz);
        new_rows.value_.assign(values, values + num_new_nz);
        status = hgMergeCallStatus(
            log, new_rows.assess(log, "LP", options_.small_matrix_value, options_.large_matrix_value), status,
            "assessMatrix");
        if (status == HgStatus::kError) return status;
    } else {
        new_rows.start_.assign(num_new_row + 1, 0);
    }
    // The last error return is above, so the steps from here to the end run to completion
    // together.
    appendRowsToLpVectors(lp, num_new_row, lo, up);
    if (lp.scale_.has_scaling) {
        lp.scale_.row.resize(m + num_new_row, 1.0);
        lp.scale_.num_row = m + num_new_row;
        for (int i = 0; i < num_new_row; ++i) {
            // A new row is measured with the existing column factors, the mirror image of a new
            // column being measured with the row factors.
            double a = 0;
            for (int el = new_rows.start_[i]; el < new_rows.start_[i + 1]; ++el)
                a = std::max(a, std::fabs(new_rows.value_[el] * lp.scale_.col[new_rows.index_[el]]));
            lp.scale_.row[m + i] = newScaleFactor(a, options_.allowed_matrix_scale_factor);
        }
    }
    lp.a_matrix_.addRows(std::move(new_rows));
    // The helper adds num_new_row to num_row_ itself, so calling it after num_row_ was raised
    // would make the status vector too long.
    if (basis_.usable) extendBasisWithNewRows(num_new_row);
    lp.addDefaultRowNames(num_new_row);
    lp.num_row_ = m + num_new_row;
    invalidateResultsKeepingBasis();
    ekk_instance_.clearData();
    return status;
}

// New columns enter nonbasic, at a bound or at zero. The number of basic variables therefore stays
// equal to the number of rows, and a basis that was valid remains so.
void Tarvos::extendBasisWithNewColumns(int num_new_col) {
    if (num_new_col == 0 || !basis_.usable) return;
    const HgLp& lp = model_.lp_;
    const int n = lp.num_col_;
    basis_.col_status.resize(n + num_new_col);
    // The bounds of the new columns are already appended.
    for (int j = n; j < n + num_new_col; ++j)
        basis_.col_status[j] = statusFromBounds(lp.col_lower_[j], lp.col_upper_[j]);
}

// Each new row enters basic. The basis needs one basic variable per row, so adding 2 rows to a
// model with 5 raises both the rows and the basic variables to 7. resize leaves the statuses of
// the old rows alone.
void Tarvos::extendBasisWithNewRows(int num_new_row) {
    if (num_new_row == 0 || !basis_.usable) return;
    basis_.row_status.resize(model_.lp_.num_row_ + num_new_row, HgBasisStatus::kBasic);
}

HgStatus Tarvos::changeIntegralityInterface(HgIndexCollection& c, const HgVarType* integrality) {
    // An empty selection succeeds before the null test, so a null array is accepted when nothing
    // is selected.
    if (userDataSize(c) < 1) return HgStatus::kOk;
    if (!integrality) {
        hgUserLog(options_.log_options, HgLogType::kError, "User-supplied %s are NULL\n", "column integrality");
        return HgStatus::kError;
    }
    std::vector<HgVarType> copy(integrality, integrality + userDataSize(c));
    // A code that names no variable type would be stored and read by every later run.
    for (std::size_t k = 0; k < copy.size(); ++k)
        if (static_cast<std::uint8_t>(copy[k]) > static_cast<std::uint8_t>(HgVarType::kImplicitInteger)) {
            hgUserLog(options_.log_options, HgLogType::kError,
                      "Integrality code %d at position %d of the data supplied is not a variable type\n",
                      static_cast<int>(static_cast<std::uint8_t>(copy[k])), static_cast<int>(k));
            return HgStatus::kError;
        }
    // Applied once the whole copy has been checked, so one bad code leaves the type of every
    // column as it was.
    applyIntegralityChanges(model_.lp_, c, copy.data());
    // Just the model status is reset. Integrality does not enter the matrix, the bounds or the
    // costs, and the basis and the simplex state are left untouched here.
    model_status_ = HgModelStatus::kNotset;
    return HgStatus::kOk;
}

HgStatus Tarvos::changeCostsInterface(HgIndexCollection& c, const double* cost) {
    const HgLogOptions& log = options_.log_options;
    if (userDataSize(c) < 1) return HgStatus::kOk;
    if (!cost) {
        hgUserLog(log, HgLogType::kError, "User-supplied %s are NULL\n", "column costs");
        return HgStatus::kError;
    }
    // userDataSize gives how many values the caller must supply for this selection, and the array
    // is read to exactly that length.
    std::vector<double> copy(cost, cost + userDataSize(c));
    bool has_infinite_cost = false;
    const HgStatus status = hgMergeCallStatus(
        log, assessCosts(options_, c, copy, has_infinite_cost, options_.infinite_cost), HgStatus::kOk, "assessCosts");
    if (status == HgStatus::kError) return status;
    if (userScaledCosts(copy) == HgStatus::kError) return HgStatus::kError;
    applyCostChanges(model_.lp_, c, copy.data(), options_.infinite_cost);
    // The flag of the model is joined with the one for the new costs, so an infinite cost outside
    // this selection is not forgotten.
    model_.lp_.has_infinite_cost_ = model_.lp_.has_infinite_cost_ || has_infinite_cost;
    invalidateResultsKeepingBasis();
    // The matrix and the bounds are unchanged, so the simplex state is not cleared; what it knows
    // about the objective is dropped, since it was found with the old costs.
    ekk_instance_.dropObjectiveKnowledge();
    return HgStatus::kOk;
}

namespace {
// Tests both arrays before returning, so a caller who passes two null pointers gets two messages.
// The flag columns picks the wording alone.
bool boundsNotNull(const HgLogOptions& log, const double* lower, const double* upper, bool columns) {
    bool ok = true;
    if (!lower) {
        hgUserLog(log, HgLogType::kError, "User-supplied %s are NULL\n",
                  columns ? "column lower bounds" : "row lower bounds");
        ok = false;
    }
    if (!upper) {
        hgUserLog(log, HgLogType::kError, "User-supplied %s are NULL\n",
                  columns ? "column upper bounds" : "row upper bounds");
        ok = false;
    }
    return ok;
}
}  // namespace

HgStatus Tarvos::changeColBoundsInterface(HgIndexCollection& c, const double* lower, const double* upper) {
    const HgLogOptions& log = options_.log_options;
    if (userDataSize(c) < 1) return HgStatus::kOk;
    if (!boundsNotNull(log, lower, upper, true)) return HgStatus::kError;
    // The per-thread copies spare an allocation when bounds are changed again and again. The
    // pointers given must not refer to these buffers; changeColsBounds passes the caller's arrays
    // or its own local ones.
    std::vector<double>& lo = boundCopies().lo;
    std::vector<double>& up = boundCopies().up;
    lo.assign(lower, lower + userDataSize(c));
    up.assign(upper, upper + userDataSize(c));
    const HgStatus status = hgMergeCallStatus(
        log, assessBounds(options_, "col", 0, c, lo, up, options_.infinite_bound), HgStatus::kOk, "assessBounds");
    if (status == HgStatus::kError) return status;
    if (userScaledBounds(lo, up) == HgStatus::kError) return HgStatus::kError;
    applyBoundChanges(model_.lp_.col_lower_, model_.lp_.col_upper_, c, lo.data(), up.data());
    // Runs after the bounds were stored, because it reads the new bounds from the model and not
    // from lo and up.
    refreshNonbasicStatus(c, true);
    invalidateResultsKeepingBasis();
    ekk_instance_.dropObjectiveKnowledge();
    return HgStatus::kOk;
}

HgStatus Tarvos::changeRowBoundsInterface(HgIndexCollection& c, const double* lower, const double* upper) {
    const HgLogOptions& log = options_.log_options;
    if (userDataSize(c) < 1) return HgStatus::kOk;
    if (!boundsNotNull(log, lower, upper, false)) return HgStatus::kError;
    // Rows use local copies, so the per-thread buffers belong to the column path alone.
    std::vector<double> lo(lower, lower + userDataSize(c)), up(upper, upper + userDataSize(c));
    const HgStatus status = hgMergeCallStatus(
        log, assessBounds(options_, "row", 0, c, lo, up, options_.infinite_bound), HgStatus::kOk, "assessBounds");
    if (status == HgStatus::kError) return status;
    if (userScaledBounds(lo, up) == HgStatus::kError) return HgStatus::kError;
    applyBoundChanges(model_.lp_.row_lower_, model_.lp_.row_upper_, c, lo.data(), up.data());
    // A row is nonbasic at one of its own bounds, so a changed row bound can invalidate its status
    // just as it can for a column.
    refreshNonbasicStatus(c, false);
    invalidateResultsKeepingBasis();
    ekk_instance_.dropObjectiveKnowledge();
    return HgStatus::kOk;
}

// After a bound change, a nonbasic variable may sit at a bound that no longer exists. This repairs
// the statuses of the selected variables and writes the matching flag and move into a simplex
// basis that was kept, so both describe the same point. Basic variables are left alone.
void Tarvos::refreshNonbasicStatus(const HgIndexCollection& c, bool columns) {
    if (!basis_.valid) return;
    const HgLp& lp = model_.lp_;
    std::vector<HgBasisStatus>& status = columns ? basis_.col_status : basis_.row_status;
    const std::vector<double>& lower = columns ? lp.col_lower_ : lp.row_lower_;
    const std::vector<double>& upper = columns ? lp.col_upper_ : lp.row_upper_;
    // A simplex basis kept across the change takes the same statuses (one of
    // the model itself: as many flags as columns and rows).
    const std::size_t num_tot = static_cast<std::size_t>(lp.num_col_) + static_cast<std::size_t>(lp.num_row_);
    // The size tests guard the writes below. A simplex basis with another number of variables than
    // num_col_ + num_row_ does not describe this model, and indexing it by model column or row
    // would hit the wrong entry or run past the end.
    const bool simplex_basis = ekk_instance_.status_.has_basis &&
                               ekk_instance_.basis_.nonbasicFlag_.size() == num_tot &&
                               ekk_instance_.basis_.nonbasicMove_.size() == num_tot;
    int first, last;
    walkRange(c, first, last);
    for (int k = first; k <= last; ++k) {
        int j, position;
        // The walk range can cover more than the selection, so k is turned into an index j here
        // and positions that are not selected are skipped.
        if (!selectedIndexAt(c, k, j, position)) continue;
        HgBasisStatus& s = status[j];
        // A basic variable is not held at a bound, so its status does not depend on the bounds.
        if (s == HgBasisStatus::kBasic) continue;
        const double l = lower[j], u = upper[j];
        // The move for a column; a row's move has the opposite sign.
        int move;
        if (l == u) {
            // For a fixed variable both bounds are the same point, so a status that names a bound
            // can stay. The unspecific kNonbasic is made definite as kLower. There is no room to
            // move either way, hence move 0.
            if (s == HgBasisStatus::kNonbasic) s = HgBasisStatus::kLower;
            move = 0;
        } else if (l <= -kInf || u >= kInf || s == HgBasisStatus::kNonbasic) {
            // With an infinite bound, the bounds alone decide the status. Example: a column at
            // kUpper with bounds [0, 4] whose upper bound becomes infinite turns into kLower with
            // move 1. A variable that is now free gets kZero and move 0. A boxed variable marked
            // kNonbasic is also resolved here.
            s = statusFromBounds(l, u);
            move = s == HgBasisStatus::kZero ? 0 : s == HgBasisStatus::kLower ? 1 : -1;
        } else {
            // With two finite, different bounds the status already names a side, which is kept: a
            // column at its lower bound stays there although the value of that bound may have
            // changed, and may move up.
            move = s == HgBasisStatus::kLower ? 1 : -1;
        }
        if (simplex_basis) {
            // The simplex basis numbers the columns first and the rows after them. With 5 columns,
            // row 2 is variable 7.
            const std::size_t var = static_cast<std::size_t>(columns ? j : lp.num_col_ + j);
            ekk_instance_.basis_.nonbasicFlag_[var] = 1;
            ekk_instance_.basis_.nonbasicMove_[var] = static_cast<std::int8_t>(columns ? move : -move);
        }
    }
}

// Deletes the selected columns and compacts everything indexed by column. The collection must
// already be checked, since this method returns no status. It is read by the vectors, the matrix
// and the Hessian in turn, so it may not be altered until they are done.
void Tarvos::deleteColsInterface(HgIndexCollection& c) {
    HgLp& lp = model_.lp_;
    const int n = lp.num_col_;
    std::vector<int> new_index;
    // The map is made from the old count before anything shrinks. A negative entry marks a deleted
    // column, and the later loops over status and scale factors use it to pick the survivors.
    keptIndexMap(c, n, new_index);
    lp.a_matrix_.ensureColwise();
    int new_num_col = n;
    lp.deleteColsFromVectors(new_num_col, c);
    lp.a_matrix_.deleteCols(c);
    lp.num_col_ = new_num_col;
    model_.hessian_.deleteCols(c);
    // Nothing was removed, so basis, scale factors, results and simplex state still fit the model
    // and are kept.
    if (new_num_col == n) return;
    model_status_ = HgModelStatus::kNotset;
    if (basis_.usable) {
        bool deleted_basic = false;
        std::vector<HgBasisStatus> kept;
        // The loop is also bounded by the length of the status vector, so a shorter vector is not
        // read past its end.
        for (int j = 0; j < n && j < static_cast<int>(basis_.col_status.size()); ++j) {
            if (new_index[j] >= 0) kept.push_back(basis_.col_status[j]);
            else if (basis_.col_status[j] == HgBasisStatus::kBasic) deleted_basic = true;
        }
        basis_.col_status = std::move(kept);
        // Losing a basic column leaves fewer basic variables than rows. With 3 rows and 3 basic
        // variables, one deletion leaves 2, which is no basis, so valid is cleared. The statuses
        // are compacted all the same, so their length follows the new column count. Losing
        // nonbasic columns does no harm.
        if (deleted_basic) basis_.valid = false;
    }
    if (lp.scale_.has_scaling) {
        std::vector<double> kept;
        // The remaining columns keep their factors, moved to their new positions. The factors are
        // not computed afresh.
        for (int j = 0; j < n; ++j)
            if (new_index[j] >= 0) kept.push_back(lp.scale_.col[j]);
        lp.scale_.col = std::move(kept);
        lp.scale_.num_col = new_num_col;
    }
    invalidateResultsKeepingBasis();
    ekk_instance_.clearData();
    // The mask is overwritten last, because until now it told the steps above what to delete. It
    // then gives the new index of each old column, negative where the column is gone.
    if (c.is_mask_)
        for (int j = 0; j < n; ++j) c.mask_[j] = new_index[j];
    // Later columns have moved to lower positions, so the name map is emptied rather than left
    // with old ones.
    lp.col_name_map_.clear();
}

// The row version of deleteColsInterface. It has the same order of steps and the same demand for a
// checked collection, but the opposite rule for what breaks a basis, and no Hessian to shrink.
void Tarvos::deleteRowsInterface(HgIndexCollection& c) {
    HgLp& lp = model_.lp_;
    const int m = lp.num_row_;
    std::vector<int> new_index;
    keptIndexMap(c, m, new_index);
    lp.a_matrix_.ensureColwise();
    int new_num_row = m;
    lp.deleteRowsFromVectors(new_num_row, c);
    lp.a_matrix_.deleteRows(c);
    lp.num_row_ = new_num_row;
    // As with columns, a selection that removes nothing leaves the basis and results in place.
    if (new_num_row == m) return;
    model_status_ = HgModelStatus::kNotset;
    if (basis_.usable) {
        bool deleted_nonbasic = false;
        std::vector<HgBasisStatus> kept;
        for (int i = 0; i < m && i < static_cast<int>(basis_.row_status.size()); ++i) {
            if (new_index[i] >= 0) kept.push_back(basis_.row_status[i]);
            else if (basis_.row_status[i] != HgBasisStatus::kBasic) deleted_nonbasic = true;
        }
        basis_.row_status = std::move(kept);
        // Here a nonbasic row is the harmful case. Each deleted row lowers the number of basic
        // variables needed by one, and a basic row takes its own with it. Delete a nonbasic row
        // from a model with 3 rows and 2 rows face 3 basic variables, so valid is cleared.
        if (deleted_nonbasic) basis_.valid = false;
    }
    if (lp.scale_.has_scaling) {
        std::vector<double> kept;
        for (int i = 0; i < m; ++i)
            if (new_index[i] >= 0) kept.push_back(lp.scale_.row[i]);
        lp.scale_.row = std::move(kept);
        lp.scale_.num_row = new_num_row;
    }
    invalidateResultsKeepingBasis();
    ekk_instance_.clearData();
    // From here the mask holds new row indices, which deleteRows(int*) hands back to its caller.
    if (c.is_mask_)
        for (int i = 0; i < m; ++i) c.mask_[i] = new_index[i];
    lp.row_name_map_.clear();
}

void Tarvos::getColsInterface(const HgIndexCollection& c, int& num_col, double* costs, double* lower, double* upper,
                              int& num_nz, int* start, int* index, double* value) {
    // The model is taken as const, so a query never converts the stored matrix. A columnwise
    // matrix is copied from directly; otherwise the columns are gathered by going through the
    // rows.
    const HgLp& lp = model_.lp_;
    num_col = 0;
    num_nz = 0;
    // Both extraction functions get the same selection and output arrays, so the orientation of
    // the stored matrix affects the work and not which data are asked for.
    if (lp.a_matrix_.isColwise())
        extractSelectedVectors(c, lp.num_col_, lp.col_cost_.data(), lp.col_lower_.data(), lp.col_upper_.data(),
                               lp.a_matrix_, num_col, costs, lower, upper, num_nz, start, index, value);
    else
        extractSelectedVectorsTransposed(c, lp.num_col_, lp.col_cost_.data(), lp.col_lower_.data(),
                                         lp.col_upper_.data(), lp.a_matrix_, num_col, costs, lower, upper, num_nz,
                                         start, index, value);
}

void Tarvos::getRowsInterface(const HgIndexCollection& c, int& num_row, double* lower, double* upper, int& num_nz,
                              int* start, int* index, double* value) {
    // The mirror of getColsInterface: here the rowwise matrix is the direct case. Rows have no
    // cost, so a null pointer stands in both for the model's costs and for the caller's cost
    // array.
    const HgLp& lp = model_.lp_;
    num_row = 0;
    num_nz = 0;
    if (lp.a_matrix_.isRowwise())
        extractSelectedVectors(c, lp.num_row_, nullptr, lp.row_lower_.data(), lp.row_upper_.data(), lp.a_matrix_,
                               num_row, nullptr, lower, upper, num_nz, start, index, value);
    else
        extractSelectedVectorsTransposed(c, lp.num_row_, nullptr, lp.row_lower_.data(), lp.row_upper_.data(),
                                         lp.a_matrix_, num_row, nullptr, lower, upper, num_nz, start, index, value);
}

// Guesses a basis from the values in solution_, which must cover every column and row. A value at
// a bound is taken as nonbasic and the rest as basic. The old basis is dropped first, so it does
// not survive if setBasis refuses the guess.
HgStatus Tarvos::basisForSolution() {
    const HgLp& lp = model_.lp_;
    info_.basis_validity = kBasisValidityInvalid;
    basis_.invalidate();
    HgBasis basis;
    basis.invalidate();
    const double t = options_.primal_feasibility_tolerance;
    int num_basic_col = 0, num_basic_row = 0;
    auto status_of = [t](double lower, double upper, double value) {
        // The lower bound is tried first, so a fixed variable becomes kLower. With a tolerance of
        // 1e-7 and bounds [0, 4], the value 0 gives kLower, 4 gives kUpper and 2.5 gives kBasic.
        // An infinite bound is never within the tolerance of a finite value, so a free variable
        // comes out basic.
        if (std::fabs(lower - value) <= t) return HgBasisStatus::kLower;
        if (std::fabs(upper - value) <= t) return HgBasisStatus::kUpper;
        return HgBasisStatus::kBasic;
    };
    for (int j = 0; j < lp.num_col_; ++j) {
        basis.col_status.push_back(status_of(lp.col_lower_[j], lp.col_upper_[j], solution_.col_value[j]));
        // The comparison adds 1 or 0. These counts serve the log message alone.
        num_basic_col += basis.col_status.back() == HgBasisStatus::kBasic;
    }
    for (int i = 0; i < lp.num_row_; ++i) {
        basis.row_status.push_back(status_of(lp.row_lower_[i], lp.row_upper_[i], solution_.row_value[i]));
        num_basic_row += basis.row_status.back() == HgBasisStatus::kBasic;
    }
    hgDevLog(options_.log_options, HgLogType::kInfo,
             "LP has %d rows and solution yields %d possible basic variables (%d / %d; %d / %d)\n", lp.num_row_,
             num_basic_col + num_basic_row, num_basic_col, lp.num_col_, num_basic_row, lp.num_row_);
    // Nothing above forces the number of basic variables to equal the number of rows; a degenerate
    // solution has fewer. The guess goes to setBasis as it is, and its result is returned.
    return setBasis(basis, "");
}

// ---------------------------------------------------------------- public API

HgStatus Tarvos::addCols(int num_new_col, const double* costs, const double* lower, const double* upper,
                         int num_new_nz, const int* starts, const int* indices, const double* values) {
    // The presolved model is dropped before the checks, so a refused call loses it as well. An
    // error is returned directly, while success and warnings go through returnFromHg; the other
    // changing methods follow the same pattern.
    logHeader();
    clearPresolve();
    const HgStatus status =
        hgMergeCallStatus(options_.log_options,
                          addColsInterface(num_new_col, costs, lower, upper, num_new_nz, starts, indices, values),
                          HgStatus::kOk, "addCols");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

// Adds columns with cost 0 and no matrix entries. The null matrix arrays are allowed because the
// entry count is 0, and the bounds are checked further down in addColsInterface.
HgStatus Tarvos::addVars(int num_new_var, const double* lower, const double* upper) {
    logHeader();
    if (num_new_var <= 0) return returnFromHg(HgStatus::kOk);
    std::vector<double> costs(num_new_var, 0.0);
    return addCols(num_new_var, costs.data(), lower, upper, 0, nullptr, nullptr, nullptr);
}

HgStatus Tarvos::addRows(int num_new_row, const double* lower, const double* upper, int num_new_nz,
                         const int* starts, const int* indices, const double* values) {
    // The checks and changes are in addRowsInterface. As in addCols, the presolved model goes
    // first, whether or not the rows are accepted.
    logHeader();
    clearPresolve();
    const HgStatus status = hgMergeCallStatus(
        options_.log_options, addRowsInterface(num_new_row, lower, upper, num_new_nz, starts, indices, values),
        HgStatus::kOk, "addRows");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

HgStatus Tarvos::changeObjectiveSense(ObjSense sense) {
    HgLp& lp = model_.lp_;
    // An enum can hold a value outside its named constants, for instance after a cast from an int,
    // so both legal values are tested by name.
    if (sense != ObjSense::kMinimize && sense != ObjSense::kMaximize) {
        hgUserLog(options_.log_options, HgLogType::kError,
                  "Objective sense %d supplied to Tarvos::changeObjectiveSense is neither 1 (minimise) nor -1 "
                  "(maximise)\n",
                  static_cast<int>(sense));
        return HgStatus::kError;
    }
    // Setting the sense the model already has changes nothing, so presolve data and results are
    // kept in that case. A real change drops both but keeps the basis, whose feasibility does not
    // depend on the objective.
    if ((sense == ObjSense::kMinimize) != (lp.sense_ == ObjSense::kMinimize)) {
        lp.sense_ = sense == ObjSense::kMinimize ? ObjSense::kMinimize : ObjSense::kMaximize;
        clearPresolve();
        invalidateResultsKeepingBasis();
    }
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::changeObjectiveOffset(double offset) {
    // An infinite offset makes every objective value infinite: the model would answer nothing.
    if (!std::isfinite(offset)) {
        hgUserLog(options_.log_options, HgLogType::kError,
                  "Offset %g supplied to Tarvos::changeObjectiveOffset is not finite\n", offset);
        return HgStatus::kError;
    }
    // The offset just shifts the objective, so the optimal point stays optimal and neither
    // presolve nor the solution is cleared. The difference is added to whatever is already stored:
    // going from offset 3 to 5 turns an objective value of 10 into 12 and raises the presolved
    // model's offset by 2 too.
    const double dl = offset - model_.lp_.offset_;
    model_.lp_.offset_ = offset;
    presolved_model_.lp_.offset_ += dl;
    info_.objective_function_value += dl;
    return returnFromHg(HgStatus::kOk);
}

namespace {
// Interval check of the changing methods; the message names the method.
bool intervalInRange(const HgLogOptions& log, const char* method, int from, int to, int dimension) {
    // The two outer ends are tested, not their order. With dimension 10, the interval [5, 2]
    // passes this check and goes on as an empty selection.
    if (from < 0 || to >= dimension) {
        hgUserLog(log, HgLogType::kError, "Interval [%d, %d] supplied to Tarvos::%s is out of range [0, %d)\n", from,
                  to, method, dimension);
        return false;
    }
    return true;
}
}  // namespace

HgStatus Tarvos::changeColIntegrality(int col, HgVarType integrality) {
    // The pointer as second argument selects the set overload. The single index is therefore
    // checked as a set of one entry, and an index out of range is reported in the wording for
    // sets.
    return changeColsIntegrality(1, &col, &integrality);
}

HgStatus Tarvos::changeColsIntegrality(int from_col, int to_col, const HgVarType* integrality) {
    clearPresolve();
    if (!intervalInRange(options_.log_options, "changeColsIntegrality", from_col, to_col, model_.lp_.num_col_))
        return HgStatus::kError;
    // Entry k of the data belongs to column from_col + k, so the array covers the interval alone
    // and not the whole model.
    HgIndexCollection c = intervalCollection(model_.lp_.num_col_, from_col, to_col);
    const HgStatus status = hgMergeCallStatus(options_.log_options, changeIntegralityInterface(c, integrality),
                                              HgStatus::kOk, "changeIntegrality");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

HgStatus Tarvos::changeColsIntegrality(int num_set_entries, const int* set, const HgVarType* integrality) {
    if (num_set_entries == 0) return HgStatus::kOk;
    // This test cannot be left to changeIntegralityInterface, because the sort below reads the
    // data first.
    if (!integrality) {
        hgUserLog(options_.log_options, HgLogType::kError, "User-supplied %s are NULL\n", "column integrality");
        return HgStatus::kError;
    }
    clearPresolve();
    std::vector<int> sorted_set;
    std::vector<std::uint8_t> sorted_data;
    // A negative count copies nothing. It is passed on with an empty set, so that
    // createSetIndexCollection refuses it and the error is reported in one place.
    if (num_set_entries > 0) {
        sorted_set.assign(set, set + num_set_entries);
        sorted_data.resize(num_set_entries);
        // The type codes are sorted as plain bytes, which relies on HgVarType being one byte wide.
        // Each code travels with its column index.
        sortIndexSetAndByteData(num_set_entries, sorted_set.data(),
                                reinterpret_cast<const std::uint8_t*>(integrality), sorted_data.data());
    }
    HgIndexCollection c;
    const int code = createSetIndexCollection(c, num_set_entries, sorted_set.data(), model_.lp_.num_col_);
    if (code != 0)
        return reportIndexSetError("changeColsIntegrality", code, true, num_set_entries, sorted_set.data(),
                                   model_.lp_.num_col_);
    // The sorted data must be passed on, not the caller's array, since the collection now lists
    // the columns in increasing order.
    const HgStatus status = hgMergeCallStatus(
        options_.log_options, changeIntegralityInterface(c, reinterpret_cast<const HgVarType*>(sorted_data.data())),
        HgStatus::kOk, "changeIntegrality");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

// A set of one entry, handled by the set overload with its checks.
HgStatus Tarvos::changeColCost(int col, double cost) { return changeColsCost(1, &col, &cost); }

// The data are not tested for null here. changeCostsInterface does that, after it has found that
// the selection is not empty.
HgStatus Tarvos::changeColsCost(int from_col, int to_col, const double* cost) {
    clearPresolve();
    if (!intervalInRange(options_.log_options, "changeColsCost", from_col, to_col, model_.lp_.num_col_))
        return HgStatus::kError;
    HgIndexCollection c = intervalCollection(model_.lp_.num_col_, from_col, to_col);
    const HgStatus status =
        hgMergeCallStatus(options_.log_options, changeCostsInterface(c, cost), HgStatus::kOk, "changeCosts");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

HgStatus Tarvos::changeColsCost(int num_set_entries, const int* set, const double* cost) {
    if (num_set_entries == 0) return HgStatus::kOk;
    // Tested before the sort, which reads the costs. An empty set has already returned by then, so
    // it needs no cost array.
    if (!cost) {
        hgUserLog(options_.log_options, HgLogType::kError, "User-supplied %s are NULL\n", "column costs");
        return HgStatus::kError;
    }
    clearPresolve();
    std::vector<int> sorted_set;
    std::vector<double> sorted_cost;
    if (num_set_entries > 0) {
        sorted_set.assign(set, set + num_set_entries);
        sorted_cost.resize(num_set_entries);
        // The costs are reordered together with their indices: set {7, 2} with costs {1.5, 3}
        // becomes {2, 7} with {3, 1.5}. The unused data slots of the sort are null.
        sortIndexSetAndData(num_set_entries, sorted_set.data(), cost, nullptr, nullptr, sorted_cost.data(), nullptr,
                            nullptr);
    }
    HgIndexCollection c;
    // Sorting has settled the order, so what can still fail is the size, a duplicate or an index
    // out of range. A duplicate is refused because two costs for one column would leave the result
    // unclear.
    const int code = createSetIndexCollection(c, num_set_entries, sorted_set.data(), model_.lp_.num_col_);
    if (code != 0)
        return reportIndexSetError("changeColsCost", code, true, num_set_entries, sorted_set.data(),
                                   model_.lp_.num_col_);
    const HgStatus status = hgMergeCallStatus(options_.log_options, changeCostsInterface(c, sorted_cost.data()),
                                              HgStatus::kOk, "changeCosts");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

// The mask needs one entry per column of the model. Unlike a set, it can hold neither duplicates
// nor an index out of range, so no code is checked.
HgStatus Tarvos::changeColsCost(const int* mask, const double* cost) {
    clearPresolve();
    HgIndexCollection c;
    createMaskIndexCollection(c, mask, model_.lp_.num_col_);
    const HgStatus status =
        hgMergeCallStatus(options_.log_options, changeCostsInterface(c, cost), HgStatus::kOk, "changeCosts");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

// A set of one entry. One index is trivially in increasing order, so the call takes the path
// without sorting and copies no set.
HgStatus Tarvos::changeColBounds(int col, double lower, double upper) {
    return changeColsBounds(1, &col, &lower, &upper);
}

HgStatus Tarvos::changeColsBounds(int from_col, int to_col, const double* lower, const double* upper) {
    clearPresolve();
    // A refusal here happens after clearPresolve but before any bound has changed.
    if (!intervalInRange(options_.log_options, "changeColsBounds", from_col, to_col, model_.lp_.num_col_))
        return HgStatus::kError;
    HgIndexCollection c = intervalCollection(model_.lp_.num_col_, from_col, to_col);
    const HgStatus status = hgMergeCallStatus(options_.log_options, changeColBoundsInterface(c, lower, upper),
                                              HgStatus::kOk, "changeColBounds");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

namespace {
// Sorted copies of a set with its two bound arrays.
void sortSetWithBounds(int n, const int* set, const double* lower, const double* upper, std::vector<int>& s,
                       std::vector<double>& lo, std::vector<double>& up) {
    // For a count of zero or less the three vectors stay empty and the inputs are not read, so the
    // caller can go on to createSetIndexCollection and have the size reported.
    if (n <= 0) return;
    s.assign(set, set + n);
    lo.resize(n);
    up.resize(n);
    sortIndexSetAndData(n, s.data(), lower, upper, nullptr, lo.data(), up.data(), nullptr);
}
}  // namespace

HgStatus Tarvos::changeColsBounds(int num_set_entries, const int* set, const double* lower, const double* upper) {
    if (num_set_entries == 0) return HgStatus::kOk;
    // Tested before the sort reads the bounds, and before clearPresolve, so a call with missing
    // arrays keeps the presolved model.
    if (!boundsNotNull(options_.log_options, lower, upper, true)) return HgStatus::kError;
    clearPresolve();
    // A set already in increasing order is its own sorted copy (the MIP's
    // LP passes its changed columns that way at every node), so it is used
    // as given; the collection's index list keeps its capacity per thread.
    std::vector<int> s;
    std::vector<double> lo, up;
    // The three pointers refer either to the caller's arrays or to the local vectors, and they
    // change together. Mixing them would pair bounds with the wrong columns. The vectors are
    // declared outside the if so that they outlive the calls below.
    const int* sorted_set = set;
    const double* sorted_lower = lower;
    const double* sorted_upper = upper;
    if (!strictlyIncreasing(num_set_entries, set)) {
        sortSetWithBounds(num_set_entries, set, lower, upper, s, lo, up);
        sorted_set = s.data();
        sorted_lower = lo.data();
        sorted_upper = up.data();
    }
    // Must stay alive until the bounds are applied, since c is a reference into it.
    ReusedSetCollection reused;
    HgIndexCollection& c = reused.c;
    const int code = createSetIndexCollection(c, num_set_entries, sorted_set, model_.lp_.num_col_);
    if (code != 0)
        return reportIndexSetError("changeColsBounds", code, true, num_set_entries, sorted_set, model_.lp_.num_col_);
    const HgStatus status = hgMergeCallStatus(
        options_.log_options, changeColBoundsInterface(c, sorted_lower, sorted_upper), HgStatus::kOk, "changeColBounds");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

HgStatus Tarvos::changeRowBounds(int row, double lower, double upper) {
    // The row set overload does the range check for this single row.
    return changeRowsBounds(1, &row, &lower, &upper);
}

HgStatus Tarvos::changeRowsBounds(int num_set_entries, const int* set, const double* lower, const double* upper) {
    if (num_set_entries == 0) return HgStatus::kOk;
    if (!boundsNotNull(options_.log_options, lower, upper, false)) return HgStatus::kError;
    clearPresolve();
    std::vector<int> s;
    std::vector<double> lo, up;
    // Rows are copied and sorted on each call, even if already in order; the shortcut for
    // increasing sets is in the column version.
    sortSetWithBounds(num_set_entries, set, lower, upper, s, lo, up);
    HgIndexCollection c;
    const int code = createSetIndexCollection(c, num_set_entries, s.data(), model_.lp_.num_row_);
    if (code != 0)
        return reportIndexSetError("changeRowsBounds", code, true, num_set_entries, s.data(), model_.lp_.num_row_);
    const HgStatus status = hgMergeCallStatus(options_.log_options, changeRowBoundsInterface(c, lo.data(), up.data()),
                                              HgStatus::kOk, "changeRowBounds");
    if (status == HgStatus::kError) return status;
    return returnFromHg(status);
}

// Changes one matrix entry. Unlike the other changing methods it keeps the presolved model out of
// its own steps, and it clears the simplex state because that was built on the old matrix.
HgStatus Tarvos::changeCoeff(int row, int col, double value) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (row < 0 || row >= lp.num_row_) {
        hgUserLog(log, HgLogType::kError, "Row %d supplied to Tarvos::changeCoeff is not in the range [0, %d]\n", row,
                  lp.num_row_);
        return HgStatus::kError;
    }
    if (col < 0 || col >= lp.num_col_) {
        hgUserLog(log, HgLogType::kError, "Col %d supplied to Tarvos::changeCoeff is not in the range [0, %d]\n", col,
                  lp.num_col_);
        return HgStatus::kError;
    }
    // NaN needs a test of its own: each comparison with it is false, so it would slip past both
    // the large and the small limit below.
    if (std::isnan(value)) {
        hgUserLog(log, HgLogType::kError, "Value supplied to Tarvos::changeCoeff is NaN\n");
        return HgStatus::kError;
    }
    const double abs_value = std::fabs(value);
    // A value the matrix check would refuse in a whole model is refused here too, so that no
    // later run or written file meets it.
    if (abs_value >= options_.large_matrix_value) {
        hgUserLog(log, HgLogType::kError,
                  "|Value| of %g supplied to Tarvos::changeCoeff is greater than or equal to %g\n", abs_value,
                  options_.large_matrix_value);
        return HgStatus::kError;
    }
    // An exact zero is the ordinary way to remove an entry and gives no warning. With a limit of
    // 1e-9, the value 1e-12 is warned about and then treated like zero.
    if (abs_value > 0 && abs_value <= options_.small_matrix_value)
        hgUserLog(log, HgLogType::kWarning,
                  "|Value| of %g supplied to Tarvos::changeCoeff is in (0, %g]: zeroes any existing coefficient, "
                  "otherwise ignored\n",
                  abs_value, options_.small_matrix_value);
    lp.a_matrix_.ensureColwise();
    // The last argument says the value counts as zero, so tiny values and exact zeros take the
    // same path and no entry below the limit is stored.
    changeLpCoefficient(lp, row, col, value, abs_value <= options_.small_matrix_value);
    // The basis may hold no statuses at all, so the column index is compared with the vector's
    // length before it is used.
    const bool was_basic = col < static_cast<int>(basis_.col_status.size()) &&
                           basis_.col_status[col] == HgBasisStatus::kBasic;
    invalidateResultsKeepingBasis();
    if (was_basic) {
        // An entry of a basic column is part of the basis matrix, and changing it can make that
        // matrix singular. Marking the basis alien records that it can no longer be taken as it
        // stands. A change in a nonbasic column leaves the basis matrix as it was.
        basis_.alien = true;
        basis_.was_alien = true;
    }
    ekk_instance_.clearData();
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::getCols(int from_col, int to_col, int& num_col, double* costs, double* lower, double* upper,
                         int& num_nz, int* start, int* index, double* value) {
    // An empty interval is answered with zero counts before the range check, so getCols(5, 2)
    // succeeds whatever the model size. The other output arrays are not written.
    if (from_col > to_col) {
        num_col = 0;
        num_nz = 0;
        return HgStatus::kOk;
    }
    // On an error neither the counts nor the arrays are set, so the caller has to look at the
    // status first.
    if (!intervalInRange(options_.log_options, "getCols", from_col, to_col, model_.lp_.num_col_))
        return HgStatus::kError;
    getColsInterface(intervalCollection(model_.lp_.num_col_, from_col, to_col), num_col, costs, lower, upper, num_nz, start,
                     index, value);
    return HgStatus::kOk;
}

HgStatus Tarvos::getCols(int num_set_entries, const int* set, int& num_col, double* costs, double* lower,
                         double* upper, int& num_nz, int* start, int* index, double* value) {
    if (num_set_entries == 0) {
        num_col = 0;
        num_nz = 0;
        return HgStatus::kOk;
    }
    HgIndexCollection c;
    // The caller's set is used unsorted, because the columns are returned in the order of the set
    // and the caller must know which is which. It must therefore be strictly increasing, and false
    // is passed on so that the message says it is not ordered.
    const int code = createSetIndexCollection(c, num_set_entries, set, model_.lp_.num_col_);
    if (code != 0) return reportIndexSetError("getCols", code, false, num_set_entries, set, model_.lp_.num_col_);
    getColsInterface(c, num_col, costs, lower, upper, num_nz, start, index, value);
    return HgStatus::kOk;
}

HgStatus Tarvos::getRows(int from_row, int to_row, int& num_row, double* lower, double* upper, int& num_nz,
                         int* start, int* index, double* value) {
    // As for columns, an empty interval gives zero counts without a range check.
    if (from_row > to_row) {
        num_row = 0;
        num_nz = 0;
        return HgStatus::kOk;
    }
    if (!intervalInRange(options_.log_options, "getRows", from_row, to_row, model_.lp_.num_row_))
        return HgStatus::kError;
    getRowsInterface(intervalCollection(model_.lp_.num_row_, from_row, to_row), num_row, lower, upper, num_nz, start, index,
                     value);
    return HgStatus::kOk;
}

HgStatus Tarvos::getRows(int num_set_entries, const int* set, int& num_row, double* lower, double* upper,
                         int& num_nz, int* start, int* index, double* value) {
    if (num_set_entries == 0) {
        num_row = 0;
        num_nz = 0;
        return HgStatus::kOk;
    }
    HgIndexCollection c;
    // The set must be strictly increasing here too; it is checked against the number of rows.
    const int code = createSetIndexCollection(c, num_set_entries, set, model_.lp_.num_row_);
    if (code != 0) return reportIndexSetError("getRows", code, false, num_set_entries, set, model_.lp_.num_row_);
    getRowsInterface(c, num_row, lower, upper, num_nz, start, index, value);
    return HgStatus::kOk;
}

HgStatus Tarvos::deleteCols(int from_col, int to_col) {
    clearPresolve();
    // An interval that ends before it starts passes this check and selects no column, which
    // deleteColsInterface then treats as nothing to do.
    if (!intervalInRange(options_.log_options, "deleteCols", from_col, to_col, model_.lp_.num_col_))
        return HgStatus::kError;
    HgIndexCollection c = intervalCollection(model_.lp_.num_col_, from_col, to_col);
    deleteColsInterface(c);
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::deleteCols(int num_set_entries, const int* set) {
    if (num_set_entries == 0) return HgStatus::kOk;
    clearPresolve();
    HgIndexCollection c;
    // The set is neither copied nor sorted. The caller must give strictly increasing indices,
    // which also rules out naming a column twice.
    const int code = createSetIndexCollection(c, num_set_entries, set, model_.lp_.num_col_);
    if (code != 0) return reportIndexSetError("deleteCols", code, false, num_set_entries, set, model_.lp_.num_col_);
    deleteColsInterface(c);
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::deleteRows(int from_row, int to_row) {
    clearPresolve();
    if (!intervalInRange(options_.log_options, "deleteRows", from_row, to_row, model_.lp_.num_row_))
        return HgStatus::kError;
    // The collection is a named variable because deleteRowsInterface takes it by reference and may
    // write to it.
    HgIndexCollection c = intervalCollection(model_.lp_.num_row_, from_row, to_row);
    deleteRowsInterface(c);
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::deleteRows(int num_set_entries, const int* set) {
    if (num_set_entries == 0) return HgStatus::kOk;
    clearPresolve();
    HgIndexCollection c;
    // Checked before the deletion, as deleteRowsInterface has no way to report a bad index.
    const int code = createSetIndexCollection(c, num_set_entries, set, model_.lp_.num_row_);
    if (code != 0) return reportIndexSetError("deleteRows", code, false, num_set_entries, set, model_.lp_.num_row_);
    deleteRowsInterface(c);
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::deleteRows(int* mask) {
    clearPresolve();
    // The row count is saved first. After the deletion num_row_ is smaller, while the mask still
    // has one entry per old row.
    const int m = model_.lp_.num_row_;
    HgIndexCollection c;
    createMaskIndexCollection(c, mask, m);
    deleteRowsInterface(c);
    // The array serves as input and output. If rows 0 and 2 of three are kept, it comes back as 0,
    // a negative number and 1, so the caller can move its own row data to the new positions.
    for (int i = 0; i < m; ++i) mask[i] = c.mask_[i];
    return returnFromHg(HgStatus::kOk);
}

HgStatus Tarvos::writeSolution(const std::string& filename, int style) {
    FILE* file = nullptr;
    int file_type = 1;
    HgStatus status = hgMergeCallStatus(options_.log_options, openWriteFile(filename, "writeSolution", file, file_type),
                                        HgStatus::kOk, "openWriteFile");
    // The file is not open at this point, so there is nothing to close. Each return below this one
    // goes through closeWriteFile.
    if (status == HgStatus::kError) return status;
    if (!filename.empty())
        hgUserLog(options_.log_options, HgLogType::kInfo, "Writing solution to file: <%s>\n", filename.c_str());
    status = hgMergeCallStatus(options_.log_options,
                               writeSolutionFile(file, options_, model_, basis_, solution_, info_, model_status_, style),
                               status, "writeSolutionFile");
    if (style != 4 && options_.ranging == "true") {
        const HgLp& lp = model_.lp_;
        // Ranging describes how far costs and bounds can move before an optimal LP basis changes,
        // which has no counterpart for integer variables or a quadratic objective. The solution
        // part has already been written when this is refused.
        if (lp.isMip() || model_.hessian_.dim_ != 0) {
            hgUserLog(options_.log_options, HgLogType::kError, "Cannot determine ranging information for MIP or QP\n");
            closeWriteFile(file, HgStatus::kError, filename);
            return HgStatus::kError;
        }
        HgRanging ranging;
        status = hgMergeCallStatus(options_.log_options, getRanging(ranging), status, "getRangingInterface");
        if (status == HgStatus::kError) {
            // The file is closed with the error status before leaving, so the handle is not
            // leaked.
            closeWriteFile(file, HgStatus::kError, filename);
            return HgStatus::kError;
        }
        fprintf(file, "\n# Ranging\n");
        writeRanging(file, lp, info_.objective_function_value, basis_, solution_, ranging_, style);
    }
    // Closing can fail too, so its result is what the caller gets, with the status so far passed
    // in.
    return closeWriteFile(file, status, filename);
}

HgStatus Tarvos::readSolution(const std::string& filename, int style) {
    // The file is read straight into this object's basis_ and solution_, with the model given for
    // reference. No result or simplex state is reset here.
    return readSolutionFile(filename, options_, model_.lp_, basis_, solution_, style);
}

// This and the four methods below forward to free functions and read nothing from the object, so
// they can be called at any time, whatever the model holds.
std::string Tarvos::modelStatusToString(HgModelStatus model_status) const {
    return hgModelStatusToString(model_status);
}
std::string Tarvos::solutionStatusToString(int solution_status) const {
    return hgSolutionStatusToString(solution_status);
}
std::string Tarvos::basisStatusToString(HgBasisStatus basis_status) const {
    return hgBasisStatusToString(basis_status);
}
std::string Tarvos::basisValidityToString(int basis_validity) const {
    return hgBasisValidityToString(basis_validity);
}
std::string Tarvos::presolveStatusToString(HgPresolveStatus presolve_status) const {
    return hgPresolveStatusToString(presolve_status);
}
