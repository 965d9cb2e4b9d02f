/*
 * Validates an LP and its quadratic Hessian before use and rewrites both into a normal form. The
 * LP path checks dimensions first, since the later passes index the arrays by those counts, then
 * costs and bounds, where huge values become infinities in place, and last the matrix. The Hessian
 * path averages a square matrix with its transpose, keeps the lower triangle with the diagonal
 * entry first in each column, applies the value limits and fills in missing diagonal entries as
 * explicit zeros. Other helpers test whether scaling by a power of two keeps values within limits,
 * and the diagonal and extension routines build on the Hessian's normal form.
 */
#include "tarvos/model/hg_lp_assess.h"

#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_matrix_assess.h"

namespace {

// Calls f(index, data position) for every selected index.
template <typename F>
void forSelected(const HgIndexCollection& c, F&& f) {
    // Interval and set data are packed: the position k counts selected entries, not model indices.
    // Interval 3 to 5 gives the pairs (3,0), (4,1), (5,2), so the caller's data array needs just
    // three entries.
    if (c.is_interval_) {
        for (int i = c.from_, k = 0; i <= c.to_; ++i, ++k) f(i, k);
    } else if (c.is_set_) {
        for (int k = 0; k < c.set_num_entries_; ++k) f(c.set_[k], k);
    } else if (c.is_mask_) {
        // Mask data is not packed: index and position are the same, so the data array must span
        // the full dimension even when few entries are selected.
        for (int k = 0; k < c.dimension_; ++k)
            if (c.mask_[k]) f(k, k);
    }
}

}  // namespace

// Both ends are inclusive, so a whole dimension n is the interval 0 to n - 1, and from > to
// selects nothing.
HgIndexCollection intervalCollection(int dimension, int from, int to) {
    HgIndexCollection c;
    c.dimension_ = dimension;
    c.is_interval_ = true;
    c.from_ = from;
    c.to_ = to;
    return c;
}

// Logs every mismatch it reaches instead of stopping at the first, so one call reports them
// together. The message only names the caller in the log lines.
bool assessLpDimensions(std::string message, const HgLp& lp, const HgLogOptions& log) {
    const char* m = message.c_str();
    bool ok = true;
    if (lp.num_col_ < 0) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on num_col = %d >= 0\n", m, lp.num_col_);
        ok = false;
    }
    if (lp.num_row_ < 0) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on num_row = %d >= 0\n", m, lp.num_row_);
        ok = false;
    }
    // Negative counts end the check here, because the size comparisons below take these counts as
    // their targets.
    if (!ok) return false;
    // Only a vector that is too short fails. Surplus entries are accepted, so code reading these
    // vectors must go by num_col_ and num_row_, not by size().
    auto sizeCheck = [&](const std::vector<double>& v, int n, const char* what, const char* dim) {
        if (static_cast<int>(v.size()) < n) {
            hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on %s.size() = %d < %d = %s\n", m, what,
                      static_cast<int>(v.size()), n, dim);
            ok = false;
        }
    };
    sizeCheck(lp.col_cost_, lp.num_col_, "col_cost", "num_col");
    sizeCheck(lp.col_lower_, lp.num_col_, "col_lower", "num_col");
    sizeCheck(lp.col_upper_, lp.num_col_, "col_upper", "num_col");
    const HgSparseMatrix& a = lp.a_matrix_;
    if (!a.isColwise() && !a.isRowwise()) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on a_matrix_.format\n", m);
        ok = false;
    } else {
        std::vector<int> no_p_end;
        // The start array has one vector per column in column-wise storage and one per row in
        // row-wise storage, so the format has to be known before the starts can be checked.
        int num_vec = a.isColwise() ? lp.num_col_ : lp.num_row_;
        if (assessMatrixDimensions(log, num_vec, false, a.start_, no_p_end, a.index_, a.value_) != HgStatus::kOk) {
            hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on a_matrix dimensions\n", m);
            ok = false;
        }
    }
    sizeCheck(lp.row_lower_, lp.num_row_, "row_lower", "num_row");
    sizeCheck(lp.row_upper_, lp.num_row_, "row_upper", "num_row");
    if (a.num_col_ != lp.num_col_) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on a_matrix.num_col_ = %d != %d = num_col\n",
                  m, a.num_col_, lp.num_col_);
        ok = false;
    }
    if (a.num_row_ != lp.num_row_) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on a_matrix.num_row_ = %d != %d = num_row\n",
                  m, a.num_row_, lp.num_row_);
        ok = false;
    }
    const HgScale& s = lp.scale_;
    if (s.scale_strategy < 0) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on scale_.scale_strategy\n", m);
        ok = false;
    }
    // Without scaling the stored scale dimensions must be 0 and the factor vectors empty, so
    // leftover factors from an earlier scaling are rejected. With scaling the dimensions must
    // equal those of the LP, while the vectors may be longer.
    const int want_col = s.has_scaling ? lp.num_col_ : 0;
    const int want_row = s.has_scaling ? lp.num_row_ : 0;
    if (s.num_col != want_col) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on scale_.num_col = %d != %d\n", m,
                  s.num_col, want_col);
        ok = false;
    }
    if (s.num_row != want_row) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on scale_.num_row = %d != %d\n", m,
                  s.num_row, want_row);
        ok = false;
    }
    const char* relation = s.has_scaling ? ">=" : "==";
    bool col_ok = s.has_scaling ? static_cast<int>(s.col.size()) >= want_col : s.col.empty();
    bool row_ok = s.has_scaling ? static_cast<int>(s.row.size()) >= want_row : s.row.empty();
    if (!col_ok) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on scale_.col.size() = %d %s %d\n", m,
                  static_cast<int>(s.col.size()), relation, want_col);
        ok = false;
    }
    if (!row_ok) {
        hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails on scale_.row.size() = %d %s %d\n", m,
                  static_cast<int>(s.row.size()), relation, want_row);
        ok = false;
    }
    if (!ok) hgUserLog(log, HgLogType::kError, "LP dimension validation (%s) fails\n", m);
    return ok;
}

// Rewrites costs in place: with infinite_cost = 1e20, a cost of 3e20 becomes +infinity and -1e20
// becomes -infinity. A NaN makes the result an error, but the remaining costs are still processed
// and logged. The flag has_infinite_cost is only ever raised here, so the caller must initialise
// it.
HgStatus assessCosts(const HgOptions& options, const HgIndexCollection& c, std::vector<double>& cost,
                     bool& has_infinite_cost, double infinite_cost) {
    int num_infinite = 0;
    bool nan_found = false;
    forSelected(c, [&](int i, int k) {
        double& v = cost[k];
        // NaN has to be tested by itself: both comparisons below are false for it, so it would
        // otherwise pass as an ordinary cost.
        if (std::isnan(v)) {
            hgUserLog(options.log_options, HgLogType::kError, "Col  %12d has cost that is not a number\n", i);
            nan_found = true;
        } else if (v >= infinite_cost) {
            v = kHgInf;
            ++num_infinite;
        } else if (v <= -infinite_cost) {
            v = -kHgInf;
            ++num_infinite;
        }
    });
    if (num_infinite) {
        has_infinite_cost = true;
        hgUserLog(options.log_options, HgLogType::kInfo,
                  "%d |cost| values greater than or equal to %12g are treated as Infinity\n", num_infinite, infinite_cost);
    }
    return nan_found ? HgStatus::kError : HgStatus::kOk;
}

// Serves columns and rows alike. The offset ml_ix_os only shifts the index shown in messages,
// while lower, upper and integrality are read at the data position k. Crossed bounds give a
// warning; NaN, or a bound infinite on the wrong side, gives an error.
HgStatus assessBounds(const HgOptions& options, const char* type, int ml_ix_os, const HgIndexCollection& c,
                      std::vector<double>& lower, std::vector<double>& upper, double infinite_bound,
                      const HgVarType* integrality) {
    const HgLogOptions& log = options.log_options;
    int num_infinite_lower = 0, num_infinite_upper = 0;
    bool warning = false, error = false;
    forSelected(c, [&](int i, int k) {
        const int ml = i + ml_ix_os;
        double& l = lower[k];
        double& u = upper[k];
        if (std::isnan(l) || std::isnan(u)) {
            hgUserLog(log, HgLogType::kError, "%3s  %12d has a bound that is not a number [%12g, %12g]\n", type, ml, l, u);
            error = true;
            // Leaves only the lambda, so the loop goes on with the next index.
            return;
        }
        // A bound that is already -infinity is not counted, so the message below reports only
        // values that were really changed. With a limit of 1e20, -1e25 is replaced and counted.
        if (l != -kHgInf && l <= -infinite_bound) {
            l = -kHgInf;
            ++num_infinite_lower;
        }
        if (u != kHgInf && u >= infinite_bound) {
            u = kHgInf;
            ++num_infinite_upper;
        }
        // For semi-continuous and semi-integer columns the order of the bounds is not tested. A
        // null integrality pointer means that no entry gets this exemption.
        bool semi = integrality && (integrality[k] == HgVarType::kSemiContinuous || integrality[k] == HgVarType::kSemiInteger);
        // Runs after the replacement by infinities, so it compares the bounds as they will be
        // stored. Bounds [5, 3] only raise a warning: the model is infeasible but well formed.
        if (!semi && !(u >= l)) {
            hgUserLog(log, HgLogType::kWarning, "%3s  %12d has inconsistent bounds [%12g, %12g]\n", type, ml, l, u);
            warning = true;
        }
        // Large values are turned into infinities only on the side where they mean "no bound". A
        // lower bound of 1e25 under a limit of 1e20 would exclude every usable value, so it is an
        // error, as is the mirrored case for the upper bound.
        if (l >= infinite_bound) {
            hgUserLog(log, HgLogType::kError, "%3s  %12d has lower bound of %12g >= %12g\n", type, ml, l, infinite_bound);
            error = true;
        }
        if (u <= -infinite_bound) {
            hgUserLog(log, HgLogType::kError, "%3s  %12d has upper bound of %12g <= %12g\n", type, ml, u, -infinite_bound);
            error = true;
        }
    });
    if (num_infinite_lower)
        hgUserLog(log, HgLogType::kInfo, "%3ss:%12d lower bounds    less than or equal to %12g are treated as -Infinity\n",
                  type, num_infinite_lower, -infinite_bound);
    if (num_infinite_upper)
        hgUserLog(log, HgLogType::kInfo, "%3ss:%12d upper bounds greater than or equal to %12g are treated as +Infinity\n",
                  type, num_infinite_upper, infinite_bound);
    // An error outranks a warning when both occurred among the entries.
    if (error) return HgStatus::kError;
    return warning ? HgStatus::kWarning : HgStatus::kOk;
}

// Modifies the LP as it checks it: costs and bounds may be replaced by infinities and the matrix
// arrays shortened. On an error it returns at once, leaving the changes made so far in place.
HgStatus assessLp(HgLp& lp, const HgOptions& options) {
    const HgLogOptions& log = options.log_options;
    HgStatus status = HgStatus::kOk;
    HgStatus call = assessLpDimensions("assessLp", lp, log) ? HgStatus::kOk : HgStatus::kError;
    status = hgMergeCallStatus(log, call, status, "assessLpDimensions");
    // Must come before any later step, because those loops run up to num_col_ and num_row_ and
    // rely on the vectors being long enough.
    if (status == HgStatus::kError) return status;
    // An infinite (or NaN) offset makes every objective value meaningless.
    if (!std::isfinite(lp.offset_)) {
        hgUserLog(log, HgLogType::kError, "LP has an objective offset of %g, which is not finite\n", lp.offset_);
        return HgStatus::kError;
    }
    if (lp.num_col_) {
        HgIndexCollection cols = intervalCollection(lp.num_col_, 0, lp.num_col_ - 1);
        call = assessCosts(options, cols, lp.col_cost_, lp.has_infinite_cost_, options.infinite_cost);
        status = hgMergeCallStatus(log, call, status, "assessCosts");
        if (status == HgStatus::kError) return status;
        // The pointer is set only if some column is not continuous. For a purely continuous model
        // it stays null and the bound check skips the type lookup.
        const HgVarType* integrality = nullptr;
        if (!lp.integrality_.empty())
            for (int c = 0; c < lp.num_col_; ++c)
                if (lp.integrality_[c] != HgVarType::kContinuous) {
                    integrality = lp.integrality_.data();
                    break;
                }
        call = assessBounds(options, "Col", 0, cols, lp.col_lower_, lp.col_upper_, options.infinite_bound, integrality);
        status = hgMergeCallStatus(log, call, status, "assessBounds");
        if (status == HgStatus::kError) return status;
    }
    if (lp.num_row_) {
        HgIndexCollection rows = intervalCollection(lp.num_row_, 0, lp.num_row_ - 1);
        call = assessBounds(options, "Row", 0, rows, lp.row_lower_, lp.row_upper_, options.infinite_bound);
        status = hgMergeCallStatus(log, call, status, "assessBounds");
        if (status == HgStatus::kError) return status;
    }
    if (lp.num_col_ == 0) return HgStatus::kOk;
    call = lp.a_matrix_.assess(log, "LP", options.small_matrix_value, options.large_matrix_value);
    status = hgMergeCallStatus(log, call, status, "assessMatrix");
    if (status == HgStatus::kError) return status;
    const int num_nz = lp.a_matrix_.numNonzeros();
    // Trims storage beyond the nonzero count, so that the array sizes do not exceed it.
    if (static_cast<int>(lp.a_matrix_.index_.size()) > num_nz) lp.a_matrix_.index_.resize(num_nz);
    if (static_cast<int>(lp.a_matrix_.value_.size()) > num_nz) lp.a_matrix_.value_.resize(num_nz);
    if (status != HgStatus::kOk)
        hgDevLog(log, HgLogType::kInfo, "assessLp returns HgStatus = %s\n", hgStatusToString(status).c_str());
    return status;
}

bool powerOfTwoScalingIsExact(double value, double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return false;
    if (value == 0.0 || !std::isfinite(value)) return true;
    const double scaled = value * factor;
    return scaled != 0.0 && std::isfinite(scaled) && scaled / factor == value;
}

// The argument scale is an exponent: the factor is 2^scale, so a bound of 3 at scale 4 becomes 48.
// Reaching the limit exactly is allowed, exceeding it is not. Loops over the size of lower, so
// upper must be at least as long.
bool scaledBoundsWithinLimit(const std::vector<double>& lower, const std::vector<double>& upper, int scale,
                             double infinite_bound) {
    // A factor of 1 changes nothing, so the bounds are accepted without being compared with the
    // limit.
    if (scale == 0) return true;
    const double f = std::ldexp(1.0, scale);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        // An infinite bound is left out of the limit test, since it stays infinite under a
        // positive finite factor.
        if (lower[i] > -kHgInf && std::fabs(lower[i] * f) > infinite_bound) return false;
        if (upper[i] < kHgInf && std::fabs(upper[i] * f) > infinite_bound) return false;
        // A finite bound must survive the scaling: one that would underflow
        // (to 0, or losing bits) changes the model, and a factor of 0 turns
        // infinite bounds into NaN.
        if (!powerOfTwoScalingIsExact(lower[i], f) || !powerOfTwoScalingIsExact(upper[i], f)) return false;
    }
    return true;
}

namespace {
// Goes through the whole list even after a hit, so each null array gets its own message. Returns
// true if at least one pointer is null.
bool nullCheck(const HgLogOptions& log, std::initializer_list<std::pair<const void*, const char*>> arrays) {
    bool any = false;
    for (const auto& [p, name] : arrays)
        if (!p) {
            hgUserLog(log, HgLogType::kError, "User-supplied %s are NULL\n", name);
            any = true;
        }
    return any;
}
}  // namespace

// Here and in the two functions below, true means that some pointer is null, so the caller must
// treat true as the failure case.
bool checkUserColDataNotNull(const HgLogOptions& log, const double* cost, const double* lower, const double* upper) {
    return nullCheck(log, {{cost, "column costs"}, {lower, "column lower bounds"}, {upper, "column upper bounds"}});
}
bool checkUserRowDataNotNull(const HgLogOptions& log, const double* lower, const double* upper) {
    return nullCheck(log, {{lower, "row lower bounds"}, {upper, "row upper bounds"}});
}
bool checkUserDataNotNull(const HgLogOptions& log, const int* start, const int* index, const double* value) {
    return nullCheck(log, {{start, "matrix starts"}, {index, "matrix indices"}, {value, "matrix values"}});
}

// ----- Hessian -----

HgStatus assessHessianDimensions(const HgOptions& options, const HgHessian& h) {
    // A Hessian of dimension 0 passes without its arrays being looked at, so they may hold
    // anything, including no starts at all.
    if (h.dim_ == 0) return HgStatus::kOk;
    std::vector<int> no_p_end;
    return assessMatrixDimensions(options.log_options, h.dim_, false, h.start_, no_p_end, h.index_, h.value_);
}

// The order of steps matters: averaging needs both triangles, so it comes before one of them is
// dropped, and the diagonal is filled in last, after the pass that receives the small-value limit.
HgStatus assessHessian(HgHessian& h, const HgOptions& options) {
    const HgLogOptions& log = options.log_options;
    HgStatus status = hgMergeCallStatus(log, assessHessianDimensions(options, h), HgStatus::kOk, "assessHessianDimensions");
    if (status == HgStatus::kError) return status;
    if (h.dim_ == 0) {
        h.clear();
        return HgStatus::kOk;
    }
    if (h.start_[0] != 0) {
        hgUserLog(log, HgLogType::kError, "Hessian has nonzero value (%d) for the start of column 0\n", h.start_[0]);
        return HgStatus::kError;
    }
    // This first pass gets 0 and infinity as value limits. The limits from the options are given
    // to the second pass, where they meet the averaged values rather than the raw halves of a
    // pair.
    status = hgMergeCallStatus(log, assessMatrix(log, "Hessian", h.dim_, h.dim_, h.start_, h.index_, h.value_, 0, kHgInf),
                               status, "assessMatrix");
    if (status == HgStatus::kError) return status;
    if (h.format_ == HessianFormat::kSquare) {
        status = hgMergeCallStatus(log, normaliseHessian(options, h), status, "normaliseHessian");
        if (status == HgStatus::kError) return status;
    }
    status = hgMergeCallStatus(log, extractTriangularHessian(options, h), status, "extractTriangularHessian");
    if (status == HgStatus::kError) return status;
    status = hgMergeCallStatus(log,
                               assessMatrix(log, "Hessian", h.dim_, h.dim_, h.start_, h.index_, h.value_,
                                            options.small_matrix_value, options.large_matrix_value),
                               status, "assessMatrix");
    if (status == HgStatus::kError) return status;
    // A Hessian without any nonzero stays empty instead of getting a diagonal of zeros.
    if (h.start_[h.dim_] != 0) insertMissingDiagonalEntries(options, h);
    const int num_nz = h.start_[h.dim_];
    if (static_cast<int>(h.index_.size()) > num_nz) h.index_.resize(num_nz);
    if (static_cast<int>(h.value_.size()) > num_nz) h.value_.resize(num_nz);
    return HgStatus::kOk;
}

// Replaces Q by (Q + Q^T) / 2, which leaves x^T Q x unchanged. With 3 at (0,1) and 1 at (1,0),
// both become 2, and a diagonal entry d becomes (d + d) / 2 = d. The format field is left alone,
// which the triangle extraction relies on.
HgStatus normaliseHessian(const HgOptions& options, HgHessian& h) {
    const int n = h.dim_;
    const int z = h.start_[n];
    if (z < 1) return HgStatus::kOk;
    // Transpose of Q, column-wise.
    std::vector<int> t_start(n + 1, 0), t_index(z);
    std::vector<double> t_value(z);
    // Counting sort by row: counts go one place to the right, so that the running sum turns
    // t_start[i] into the beginning of transpose column i.
    for (int el = 0; el < z; ++el) ++t_start[h.index_[el] + 1];
    for (int i = 0; i < n; ++i) t_start[i + 1] += t_start[i];
    // The write cursors are a copy, because t_start itself is still needed to delimit the columns
    // in the merge below.
    std::vector<int> next(t_start.begin(), t_start.end() - 1);
    for (int j = 0; j < n; ++j)
        for (int el = h.start_[j]; el < h.start_[j + 1]; ++el) {
            int slot = next[h.index_[el]]++;
            t_index[slot] = j;
            t_value[slot] = h.value_[el];
        }
    std::vector<int> n_start(n + 1, 0), n_index;
    std::vector<double> n_value;
    // w is a dense work column, all zero between columns; touched lists the rows in use, so that
    // resetting costs only as much as the column has entries.
    std::vector<double> w(n, 0.0);
    std::vector<char> touched_flag(n, 0);
    std::vector<int> touched;
    int num_dropped = 0;
    double min_dropped = kHgInf, max_dropped = 0;
    for (int k = 0; k < n; ++k) {
        touched.clear();
        for (int el = h.start_[k]; el < h.start_[k + 1]; ++el) {
            int r = h.index_[el];
            w[r] = h.value_[el];
            // A flag is needed because w[r] == 0 does not show that r is new: the stored value may
            // be an explicit zero, and listing the row twice would process it twice.
            if (!touched_flag[r]) {
                touched_flag[r] = 1;
                touched.push_back(r);
            }
        }
        for (int el = t_start[k]; el < t_start[k + 1]; ++el) {
            int r = t_index[el];
            if (w[r] != 0) {
                w[r] += t_value[el];
            } else {
                w[r] = t_value[el];
                if (!touched_flag[r]) {
                    touched_flag[r] = 1;
                    touched.push_back(r);
                }
            }
        }
        // Rows from the transpose are appended after those of the column itself, so sorting
        // restores ascending row order.
        std::sort(touched.begin(), touched.end());
        for (int r : touched) {
            // Pairs that cancel disappear: 3 at (0,1) and -3 at (1,0) sum to 0, are dropped in
            // both columns and count as 2. NaN can arise from adding infinities of opposite sign
            // and is dropped too.
            double v = w[r] / 2;
            if (std::fabs(v) == 0 || std::isnan(v)) {
                ++num_dropped;
                double mag = std::isnan(v) ? 0.0 : std::fabs(v);
                min_dropped = std::min(min_dropped, mag);
                max_dropped = std::max(max_dropped, mag);
            } else {
                n_index.push_back(r);
                n_value.push_back(v);
            }
            w[r] = 0;
            touched_flag[r] = 0;
        }
        n_start[k + 1] = static_cast<int>(n_index.size());
    }
    // The new arrays are moved in only now, since the loop above reads the old ones for every
    // column.
    h.start_ = std::move(n_start);
    h.index_ = std::move(n_index);
    h.value_ = std::move(n_value);
    if (num_dropped) {
        hgUserLog(options.log_options, HgLogType::kWarning,
                  "Normalised Hessian contains %d |values| in [%g, %g] less than %g: ignored\n", num_dropped, min_dropped,
                  max_dropped, 0.0);
        return HgStatus::kWarning;
    }
    return HgStatus::kOk;
}

// Keeps entries with row >= column and compacts them in place. This works because kept never
// passes the read position el. With full columns {0,1} and {0,1}, column 1 loses row 0 and the
// starts become 0, 2, 3.
HgStatus extractTriangularHessian(const HgOptions& options, HgHessian& h) {
    int kept = 0, removed = 0;
    for (int j = 0; j < h.dim_; ++j) {
        // Both old limits must be read before start_[j] is overwritten; start_[j + 1] still holds
        // its old value until the next round.
        int from = h.start_[j], to = h.start_[j + 1];
        h.start_[j] = kept;
        for (int el = from; el < to; ++el) {
            int r = h.index_[el];
            if (r < j) {
                ++removed;
                continue;
            }
            h.index_[kept] = r;
            h.value_[kept] = h.value_[el];
            // Moves the diagonal entry to the front of its column, and the entry that stood there
            // takes its place. The diagonal check and the insertion of missing entries look only
            // at this first position.
            if (r == j && kept != h.start_[j]) {
                std::swap(h.index_[kept], h.index_[h.start_[j]]);
                std::swap(h.value_[kept], h.value_[h.start_[j]]);
            }
            ++kept;
        }
    }
    h.start_[h.dim_] = kept;
    // Dropping the upper triangle of a square Hessian loses nothing once it is symmetric, so only
    // input declared triangular earns a warning. The old format has to be saved before it is
    // overwritten.
    const bool was_triangular = h.format_ == HessianFormat::kTriangular;
    h.format_ = HessianFormat::kTriangular;
    if (removed && was_triangular) {
        hgUserLog(options.log_options, HgLogType::kWarning, "Ignored %d entries of Hessian in opposite triangle\n", removed);
        return HgStatus::kWarning;
    }
    return HgStatus::kOk;
}

// Expects the diagonal, where present, first in its column. With columns {0,2}, {}, {2} and starts
// 0, 2, 2, 3, one zero is added for column 1 and the starts become 0, 2, 3, 4.
void insertMissingDiagonalEntries(const HgOptions& options, HgHessian& h) {
    int missing = 0;
    for (int j = 0; j < h.dim_; ++j)
        if (h.start_[j] == h.start_[j + 1] || h.index_[h.start_[j]] != j) ++missing;
    hgDevLog(options.log_options, HgLogType::kInfo,
             "Hessian has dimension %d and %d nonzeros: inserting %d zeros onto the diagonal\n", h.dim_,
             h.start_[h.dim_], missing);
    if (!missing) return;
    const int num_nz = h.start_[h.dim_];
    const std::vector<int> old_start = h.start_;
    h.index_.resize(num_nz + missing);
    h.value_.resize(num_nz + missing);
    int shift = missing;  // lacking columns among 0 .. j
    // Runs backwards because entries move towards the end: going forwards would overwrite entries
    // not yet read. Once shift reaches 0, the remaining columns stay where they are.
    for (int j = h.dim_ - 1; j >= 0; --j) {
        const int from = old_start[j], to = old_start[j + 1];
        const bool lacks = from == to || h.index_[from] != j;
        for (int el = to - 1; el >= from; --el) {
            h.index_[el + shift] = h.index_[el];
            h.value_[el + shift] = h.value_[el];
        }
        // Uses shift before it is lowered, since the end of column j also lies behind the zero
        // inserted in column j itself.
        h.start_[j + 1] = to + shift;
        if (lacks) {
            --shift;
            h.index_[from + shift] = j;
            h.value_[from + shift] = 0;
        }
    }
    h.start_[0] = 0;
}

// Requires every column to begin with its diagonal entry. Multiplying by the sense lets the single
// test d < 0 serve both directions. Passing is necessary but not sufficient for semidefiniteness:
// the matrix with rows (1, 2) and (2, 1) passes, yet has determinant -3.
bool checkHessianDiagonal(const HgOptions& options, const HgHessian& h, ObjSense sense) {
    const double s = static_cast<double>(static_cast<int>(sense));
    int count = 0;
    double least = kHgInf;
    for (int j = 0; j < h.dim_; ++j) {
        double d = s * h.value_[h.start_[j]];
        if (d < 0) {
            ++count;
            least = std::min(least, d);
        }
    }
    if (!count) return true;
    if (sense == ObjSense::kMinimize)
        hgUserLog(options.log_options, HgLogType::kError,
                  "Hessian has %d diagonal entries in [%g, 0) so is not positive semidefinite for minimization\n", count,
                  least);
    else
        hgUserLog(options.log_options, HgLogType::kError,
                  "Hessian has %d diagonal entries in (0, %g] so is not negative semidefinite for maximization\n", count,
                  -least);
    return false;
}

// Gives each added column an explicit zero on the diagonal, which keeps the normal form. Growing
// from dimension 2 with 3 entries to dimension 4 appends the starts 4 and 5. This needs index_ to
// hold exactly the entries in use, as the new starts are taken from its size.
void extendHessianDimension(int num_col, HgHessian& h) {
    if (num_col == h.dim_) return;
    if (h.dim_ == 0) h.start_.assign(1, 0);
    // Cuts off surplus starts, so that the first one appended belongs to the first new column.
    h.start_.resize(h.dim_ + 1);
    for (int i = h.dim_; i < num_col; ++i) {
        h.index_.push_back(i);
        h.value_.push_back(0);
        h.start_.push_back(static_cast<int>(h.index_.size()));
    }
    h.dim_ = num_col;
}

// Both limits are exclusive: a scaled magnitude equal to either one fails. There is no shortcut
// for scale 0, so the values are then tested as they stand.
bool hessianScaledValuesWithinLimits(const HgHessian& h, int scale, double small_value, double large_value) {
    if (h.dim_ == 0 || h.numNz() == 0) return true;
    const double f = std::ldexp(1.0, scale);
    for (int el = 0; el < h.numNz(); ++el) {
        // The normal form holds an explicit 0 for a missing diagonal entry: a
        // zero stays zero under any scale, only a nonzero can be lost or blow up.
        if (h.value_[el] == 0.0) continue;
        double v = std::fabs(f * h.value_[el]);
        if (v >= large_value || v <= small_value) return false;
    }
    return true;
}

void expandHessianToSquare(const HgHessian& h, std::vector<int>& start, std::vector<int>& index,
                           std::vector<double>& value) {
    // Without columns the result is the single start 0, and index and value are left as the caller
    // passed them.
    if (h.dim_ <= 0) {
        start.assign(1, 0);
        return;
    }
    h.expandToSquare(start, index, value);
}
