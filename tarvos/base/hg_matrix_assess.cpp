/*
 * Validates a packed matrix and then squeezes out its tiny entries in place. The dimension check
 * runs first, because the main pass indexes the vectors by sizes that only this check establishes.
 * Next the starts, and the partition ends if used, are checked as a whole, and only then does a
 * single sweep over the entries test, drop and shift them while rewriting the starts. Structural
 * faults return at once; large and small values are counted during the sweep and reported once
 * after it.
 */
#include "tarvos/base/hg_matrix_assess.h"

#include <cmath>
#include <limits>

#include "tarvos/base/hg_numerics.h"

namespace {
// Initial value of the running minima, so that the first fmin takes the first value seen; the
// maxima can start at 0 because they track absolute values.
constexpr double kHgAssessInf = std::numeric_limits<double>::infinity();
}

// Collects failures in ok instead of returning at the first, so one call can log several of them.
// Vectors longer than needed are accepted, since only minimum sizes are required.
HgStatus assessMatrixDimensions(const HgLogOptions& log_options, int num_vec, bool partitioned,
                                const std::vector<int>& matrix_start, const std::vector<int>& matrix_p_end,
                                const std::vector<int>& matrix_index, const std::vector<double>& matrix_value) {
    bool ok = true;
    if (num_vec < 0) {
        hgUserLog(log_options, HgLogType::kError, "Matrix dimension validation fails on number of vectors = %d < 0\n",
                  num_vec);
        ok = false;
    }
    int start_size = static_cast<int>(matrix_start.size());
    if (start_size < num_vec + 1) {
        hgUserLog(log_options, HgLogType::kError,
                  "Matrix dimension validation fails on start size = %d < %d = num vectors + 1\n", start_size,
                  num_vec + 1);
        ok = false;
    }
    if (partitioned && static_cast<int>(matrix_p_end.size()) < num_vec + 1) {
        hgUserLog(log_options, HgLogType::kError,
                  "Matrix dimension validation fails on p_end size = %d < %d = num vectors + 1\n",
                  static_cast<int>(matrix_p_end.size()), num_vec + 1);
        ok = false;
    }
    // The nonzero count is the last start, read only when that element exists. Otherwise 0 stands
    // in and the index and value size checks below pass trivially: with num_vec = 3 and starts {0,
    // 2, 5}, only the start size is reported.
    int num_nz = (num_vec >= 0 && start_size >= num_vec + 1) ? matrix_start[num_vec] : 0;
    if (num_nz < 0) {
        hgUserLog(log_options, HgLogType::kError, "Matrix dimension validation fails on number of nonzeros = %d < 0\n",
                  num_nz);
        return HgStatus::kError;
    }
    if (static_cast<int>(matrix_index.size()) < num_nz) {
        hgUserLog(log_options, HgLogType::kError,
                  "Matrix dimension validation fails on index size = %d < %d = number of nonzeros\n",
                  static_cast<int>(matrix_index.size()), num_nz);
        ok = false;
    }
    if (static_cast<int>(matrix_value.size()) < num_nz) {
        hgUserLog(log_options, HgLogType::kError,
                  "Matrix dimension validation fails on value size = %d < %d = number of nonzeros\n",
                  static_cast<int>(matrix_value.size()), num_nz);
        ok = false;
    }
    return ok ? HgStatus::kOk : HgStatus::kError;
}

// Compacts index and value towards the front without resizing them, so entries past the new
// matrix_start[num_vec] are stale. With starts {0, 3}, indices {0, 2, 1}, values {3, 1e-12, -4}
// and a small limit of 1e-9, the middle entry is dropped, -4 moves to position 1, the starts
// become {0, 2} and the result is kWarning. After an error from the entry sweep the arrays may be
// partly rewritten, so the caller should not go on using them.
HgStatus assessMatrix(const HgLogOptions& log_options, std::string matrix_name, int vec_dim, int num_vec,
                      bool partitioned, std::vector<int>& matrix_start, const std::vector<int>& matrix_p_end,
                      std::vector<int>& matrix_index, std::vector<double>& matrix_value, double small_matrix_value,
                      double large_matrix_value) {
    // Guarantees that num_vec is not negative and that matrix_start[num_vec] exists, which the
    // reads below rely on even when num_vec is 0.
    if (assessMatrixDimensions(log_options, num_vec, partitioned, matrix_start, matrix_p_end, matrix_index,
                               matrix_value) == HgStatus::kError)
        return HgStatus::kError;
    const char* name = matrix_name.c_str();
    const int num_nz = matrix_start[num_vec];
    if (matrix_start[0] != 0) {
        hgUserLog(log_options, HgLogType::kError, "%s matrix start vector begins with %d rather than 0\n", name,
                  matrix_start[0]);
        return HgStatus::kError;
    }
    int previous = matrix_start[0];
    // Starts must not decrease; equal neighbours are legal and describe an empty vector.
    for (int k = 0; k < num_vec; ++k) {
        int s = matrix_start[k];
        if (s < previous) {
            hgUserLog(log_options, HgLogType::kError,
                      "%s matrix packed vector %d has illegal start of %d < %d = previous start\n", name, k, s,
                      previous);
            return HgStatus::kError;
        }
        if (partitioned && matrix_p_end[k] < s) {
            hgUserLog(log_options, HgLogType::kError,
                      "%s matrix packed vector %d has illegal partition end of %d < %d =  start\n", name, k,
                      matrix_p_end[k], s);
            return HgStatus::kError;
        }
        previous = s;
    }
    // As the starts are known not to decrease, comparing the last one with num_nz bounds them all.
    // For num_vec = 0 the single start is itself num_nz.
    int last_start = num_vec > 0 ? matrix_start[num_vec - 1] : matrix_start[0];
    if (last_start > num_nz) {
        hgUserLog(log_options, HgLogType::kError,
                  "%s matrix packed vector %d has illegal start of %d > %d = number of nonzeros\n", name, num_vec,
                  last_start, num_nz);
        return HgStatus::kError;
    }
    if (partitioned) {
        int last_end = num_vec > 0 ? matrix_p_end[num_vec - 1] : matrix_p_end[0];
        if (last_end > num_nz) {
            hgUserLog(log_options, HgLogType::kError,
                      "%s matrix packed vector %d has illegal partition end of %d > %d = number of nonzeros\n", name,
                      num_vec, last_end, num_nz);
            return HgStatus::kError;
        }
    }
    // Holds the indices kept so far in the current vector. Dropped entries are not recorded, so an
    // index whose earlier value was too small may appear again.
    HgOpenHashTable<int> index_set;
    int kept = 0;
    int num_small = 0, num_large = 0;
    double min_small = kHgAssessInf, max_small = 0, min_large = kHgAssessInf, max_large = 0;
    bool error_found = false, warning_found = false;
    for (int k = 0; k < num_vec; ++k) {
        int from = matrix_start[k];
        int to = matrix_start[k + 1];
        // A start beyond the next one was refused above only for the last vector.
        if (to < from) {
            hgUserLog(log_options, HgLogType::kError,
                      "%s matrix packed vector %d has illegal start of %d < %d = previous start\n", name, k + 1, to,
                      from);
            return HgStatus::kError;
        }
        // Safe to overwrite here because from and to have already been read, and the next round
        // reads only start k + 1, which is still the old value.
        matrix_start[k] = kept;
        // kept never exceeds e, since it grows by at most one per entry, so the writes below
        // cannot overrun entries still to be read.
        for (int e = from; e < to; ++e) {
            int i = matrix_index[e];
            if (i < 0) {
                hgUserLog(log_options, HgLogType::kError, "%s matrix packed vector %d, entry %d, is illegal index %d\n",
                          name, k, e, i);
                return HgStatus::kError;
            }
            if (i >= vec_dim) {
                hgUserLog(log_options, HgLogType::kError,
                          "%s matrix packed vector %d, entry %d, is illegal index %12d >= %d = vector dimension\n",
                          name, k, e, i, vec_dim);
                return HgStatus::kError;
            }
            if (index_set.find(i)) {
                hgUserLog(log_options, HgLogType::kError, "%s matrix packed vector %d, entry %d, is duplicate index %d\n",
                          name, k, e, i);
                return HgStatus::kError;
            }
            double x = std::fabs(matrix_value[e]);
            // Must come before the size tests: NaN fails both comparisons, so it would fall into
            // the small branch and be dropped.
            if (std::isnan(x)) {
                hgUserLog(log_options, HgLogType::kError, "%s matrix packed vector %d, entry %d, has value NaN\n", name,
                          k, e);
                return HgStatus::kError;
            }
            // A value equal to the limit already counts as large. It is still kept, and the error
            // is raised after the sweep so the message can give the full count and range.
            if (x >= large_matrix_value) {
                ++num_large;
                min_large = std::fmin(min_large, x);
                max_large = std::fmax(max_large, x);
            }
            if (x > small_matrix_value) {
                index_set.insert(i);
                matrix_index[kept] = i;
                matrix_value[kept] = matrix_value[e];
                ++kept;
            } else {
                ++num_small;
                min_small = std::fmin(min_small, x);
                max_small = std::fmax(max_small, x);
            }
        }
        // Duplicates are illegal only within one vector; the same index may occur in the next.
        index_set.clear();
    }
    if (num_large) {
        hgUserLog(log_options, HgLogType::kError, "%s matrix packed vector contains %d |values| in [%g, %g] greater than %g\n",
                  name, num_large, min_large, max_large, large_matrix_value);
        error_found = true;
    }
    if (num_small) {
        // Dropping entries shifts the ones behind them, but matrix_p_end is const and keeps its
        // old positions, so a partitioned matrix treats any removal, even of an explicit zero, as
        // an error.
        if (partitioned) {
            hgUserLog(log_options, HgLogType::kError,
                      "%s matrix packed partitioned vector contains %d |values| in [%g, %g] less than or equal to %g: "
                      "ignored\n",
                      name, num_small, min_small, max_small, small_matrix_value);
            error_found = true;
        }
        // max_small stays 0 when all the dropped entries were exact zeros, and those are removed
        // without a warning.
        if (max_small > 0) {
            hgUserLog(log_options, HgLogType::kWarning,
                      "%s matrix packed vector contains %d |values| in [%g, %g] less than or equal to %g: ignored\n",
                      name, num_small, min_small, max_small, small_matrix_value);
            warning_found = true;
        }
    }
    // Written after the sweep because the last vector takes its end from the old value. An error
    // outranks a warning in the result.
    matrix_start[num_vec] = kept;
    if (error_found) return HgStatus::kError;
    if (warning_found) return HgStatus::kWarning;
    return HgStatus::kOk;
}

// Form for matrices without partition ends. The empty vector only fills the parameter: with
// partitioned false it is never read.
HgStatus assessMatrix(const HgLogOptions& log_options, std::string matrix_name, int vec_dim, int num_vec,
                      std::vector<int>& matrix_start, std::vector<int>& matrix_index, std::vector<double>& matrix_value,
                      double small_matrix_value, double large_matrix_value) {
    std::vector<int> no_p_end;
    return assessMatrix(log_options, std::move(matrix_name), vec_dim, num_vec, false, matrix_start, no_p_end,
                        matrix_index, matrix_value, small_matrix_value, large_matrix_value);
}
