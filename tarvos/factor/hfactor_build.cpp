// INVERT: configuration, the simple phase (logicals, unit columns, singletons),
// rank-deficiency repair, the finish (row-wise copies) and the replay of a
// recorded pivot sequence. The kernel is in hfactor_kernel.cpp.
#include <algorithm>
#include <cmath>
#include <string>

#include "tarvos/factor/hfactor.h"

namespace {
// The codes are stored in refactor_info.pivot_type and tell reinvert how to rebuild a column. A
// logical needs no matrix lookup, the two singleton types take their entries straight from the
// matrix, and the first kernel code ends that simple stretch, so the simple pivots must be
// recorded ahead of the kernel ones.
constexpr int8_t kPivotLogical = 0;
constexpr int8_t kPivotRowSingleton = 2;
constexpr int8_t kPivotColSingleton = 3;
constexpr int8_t kPivotKernel = 4;

// Timing is optional: with a null clocks pointer both helpers do nothing, so callers need no test
// of their own. Starts and stops must stay paired, which is why invert also stops its clocks
// before its early returns.
void startClock(TimerClocks* clocks, int slot) {
    if (clocks) clocks->timer_pointer_->start(clocks->clock_[slot]);
}
void stopClock(TimerClocks* clocks, int slot) {
    if (clocks) clocks->timer_pointer_->stop(clocks->clock_[slot]);
}
}  // namespace

// Keeps the caller's pointers to the matrix and to basic_index instead of copying them, so those
// arrays must outlive the builds. basic_index is also written to later: the builds reorder it, and
// the repair replaces entries in it.
void HFactor::configure(int num_col_, int num_row_, int num_basic_, const int* a_start, const int* a_index,
                        const double* a_value, int* basic_index_, double pivot_threshold_,
                        double pivot_tolerance_, int debug_level_, const HgLogOptions* log_options_) {
    ++generation;
    const int m = std::max(num_row_, num_basic_);
    num_col = num_col_;
    num_row = num_row_;
    num_basic = num_basic_;
    reciprocal_num_row = 1.0 / num_row;
    matrix_start = a_start;
    matrix_index = a_index;
    matrix_value = a_value;
    basic_index = basic_index_;

    // Out-of-range settings are clamped without a message: a threshold of 0.9 becomes 0.5 and one
    // of 0 becomes 8e-4, while the tolerance is held between 0 and 1.
    pivot_threshold = std::max(8e-4, std::min(pivot_threshold_, 0.5));
    pivot_tolerance = std::max(0.0, std::min(pivot_tolerance_, 1.0));
    debug_level = debug_level_;

    // Built from defaults on every call, so nothing carries over from an earlier configuration. A
    // null log_options_ leaves the defaults in place, and a null member pointer gives output off,
    // console on or level 0.
    HFactorLogOptions fresh;
    if (log_options_) {
        fresh.own_output_flag = log_options_->output_flag ? *log_options_->output_flag : false;
        fresh.own_log_to_console = log_options_->log_to_console ? *log_options_->log_to_console : true;
        fresh.own_log_dev_level = log_options_->log_dev_level ? *log_options_->log_dev_level : 0;
        fresh.log_stream = log_options_->log_stream;
    }
    log_options = fresh;

    // Longest m columns plus one entry per logical bound any basis matrix.
    iwork.assign(num_row + 1, 0);
    // Counts columns by length, so the loop below can take the m longest without sorting. With
    // num_row = 3 and lengths 3, 1, 2, 2 it takes one column of 3 and two of 2, which is 7, and
    // the logicals add 3 more for a capacity of 10.
    for (int j = 0; j < num_col; j++) iwork[std::min(num_row, matrix_start[j + 1] - matrix_start[j])]++;
    long long capacity = 0;
    int counted = 0;
    for (int length = num_row; length >= 0 && counted < m; length--) {
        const int take = std::min(iwork[length], m - counted);
        capacity += static_cast<long long>(length) * take;
        counted += take;
    }
    capacity += m;
    // The sum is kept in long long because length times count can exceed an int. The cap brings it
    // back into range before the cast.
    basis_capacity = static_cast<int>(std::min<long long>(capacity, 0x3fffffff));

    // The arrays that a build fills by appending need not carry a factor
    // that no solve can read any more into their grown storage.
    const bool drop = factor_arrays_unused;
    factor_arrays_unused = false;
    auto reserveAppended = [drop](auto& v, size_t n) {
        if (v.capacity() >= n) return;
        if (drop) v.clear();
        v.reserve(n);
    };

    dwork.assign(num_row, 0.0);
    basis_copy_var.resize(m);
    basis_copy_start.resize(m + 1);
    basis_copy_index.resize(basis_capacity);
    basis_copy_value.resize(basis_capacity);
    position_pivot_row.resize(m);

    // The kernel's arrays are sized by sizeKernelArrays when a build has a
    // kernel: a logical or triangular basis never needs them.
    row_count_before.resize(num_row);
    reserveAppended(pivot_col_rows, num_row);
    pivot_col_mark.assign(num_row, 0);
    pivot_col_multiplier.assign(num_row, 0.0);
    lower_position_of_row.resize(num_row);
    upper_position_of_row.resize(num_row);

    const size_t cap3 = 3 * static_cast<size_t>(basis_capacity);
    reserveAppended(lower_pivot_row, num_row);
    reserveAppended(lower_start, num_row + 1);
    lower_row_start.reserve(num_row + 1);
    for (auto* v : {&lower_index, &upper_index}) reserveAppended(*v, cap3);
    for (auto* v : {&lower_value, &upper_value}) reserveAppended(*v, cap3);
    for (auto* v : {&lower_row_index, &upper_row_index}) v->reserve(cap3);
    for (auto* v : {&lower_row_value, &upper_row_value}) v->reserve(cap3);
    reserveAppended(upper_pivot_row, num_row + 1000);
    for (auto* v : {&upper_end, &upper_row_end, &upper_row_spare}) v->reserve(num_row + 1000);
    reserveAppended(upper_pivot_value, num_row + 1000);
    reserveAppended(upper_start, num_row + 1001);
    upper_row_start.reserve(num_row + 1001);
    reserveAppended(eta_pivot_value, 1000);
    reserveAppended(eta_pivot_row, 1000);
    reserveAppended(eta_start, 2001);
    reserveAppended(eta_index, 4 * static_cast<size_t>(basis_capacity));
    reserveAppended(eta_value, 4 * static_cast<size_t>(basis_capacity));
}

// Resizing with unchanged dimensions keeps the contents, so invert can call this again after the
// kernel has run and the report still finds its columns. A column can hold 0 to num_row entries
// and a row 0 to num_basic, hence the extra slot in each head array; the heads start at -1, which
// is no valid index.
void HFactor::sizeKernelArrays() {
    kernel_col_var.resize(num_basic);
    kernel_col_start.resize(num_basic);
    kernel_col_space.resize(num_basic);
    kernel_col_active.resize(num_basic);
    kernel_col_inactive.resize(num_basic);
    kernel_col_min_pivot.resize(num_basic);
    kernel_col_index.reserve(2 * static_cast<size_t>(basis_capacity));
    kernel_col_value.reserve(2 * static_cast<size_t>(basis_capacity));
    kernel_row_start.resize(num_row);
    kernel_row_space.resize(num_row);
    kernel_row_count.resize(num_row);
    kernel_row_index.reserve(2 * static_cast<size_t>(basis_capacity));
    kernel_row_offset.reserve(2 * static_cast<size_t>(basis_capacity));
    col_count_head.assign(num_row + 1, -1);
    row_count_head.assign(num_basic + 1, -1);
    col_count_next.resize(num_basic);
    col_count_prev.resize(num_basic);
    row_count_next.resize(num_row);
    row_count_prev.resize(num_row);
}

// Returns 0 for a full-rank basis, a positive count for a deficient one that was repaired, and -1
// when the kernel stopped early. A recorded pivot sequence is tried first. If the replay reports a
// failure, the record is dropped and the factor is built again from basic_index.
int HFactor::invert(TimerClocks* clocks) {
    ++generation;
    factor_arrays_unused = false;
    if (refactor_info.use) {
        startClock(clocks, FactorReinvert);
        rank_deficiency = reinvert();
        stopClock(clocks, FactorReinvert);
        if (rank_deficiency == 0) return 0;
    }
    refactor_info.clear();
    startClock(clocks, FactorInvert);
    build_synthetic_tick = 0;

    startClock(clocks, FactorInvertSimple);
    invertSimple();
    stopClock(clocks, FactorInvertSimple);

    startClock(clocks, FactorInvertKernel);
    const int r = invertKernel();
    stopClock(clocks, FactorInvertKernel);
    if (r < 0) {
        // Stopped by the build time limit: no factorisation.
        refactor_info.clear();
        stopClock(clocks, FactorInvert);
        return -1;
    }

    rank_deficiency = r;
    // A basis with fewer columns than rows goes through the repair even when the kernel found no
    // deficiency, because the missing positions still have to be given rows.
    if (r > 0 || num_basic < num_row) {
        // The repair's debug report reads the kernel's columns.
        sizeKernelArrays();
        startClock(clocks, FactorInvertDeficient);
        if (num_basic == num_row)
            hgDevLog(log_options, HgLogType::kWarning, "Rank deficiency of %d identified in basis matrix\n",
                     rank_deficiency);
        buildRankDeficiency();
        markSingC();
        stopClock(clocks, FactorInvertDeficient);
        // This case ends before invertFinish, so no row-wise copies are made and basic_index keeps
        // its order. buildRankDeficiency has added the missing columns to rank_deficiency, and the
        // return value takes them off again: with 5 rows, 3 columns and a deficiency of 1 the
        // member becomes 3 and the result is 3 + 3 - 5 = 1.
        if (num_basic < num_row) {
            refactor_info.clear();
            stopClock(clocks, FactorInvert);
            return num_basic + rank_deficiency - num_row;
        }
    }

    startClock(clocks, FactorInvertFinish);
    invertFinish();
    stopClock(clocks, FactorInvertFinish);

    // The pivots added by the repair are not recorded in refactor_info, so the record of a
    // deficient build is incomplete and must not be replayed. A full-rank build stores its work
    // estimate, which reinvert takes over as its own.
    if (rank_deficiency > 0) {
        refactor_info.clear();
    } else {
        refactor_info.build_synthetic_tick = build_synthetic_tick;
    }
    // The pivots are stored apart from upper_index and lower_index, so num_row is added for them.
    invert_num_el = num_row + static_cast<int>(upper_index.size() + lower_index.size());
    kernel_dim -= rank_deficiency;
    if (debug_level != 0 && rank_deficiency > 0)
        hgDevLog(log_options, HgLogType::kWarning,
                 "Rank deficiency %1d: basis_matrix (%d el); INVERT (%d el); kernel (%d dim; %d el): nwork = %d\n",
                 rank_deficiency, basis_matrix_num_el, invert_num_el, kernel_dim, kernel_num_el, nwork);
    stopClock(clocks, FactorInvert);
    return rank_deficiency;
}

// Resets L and U to zero columns, with a single 0 as the start of the first. The huge-pivot flag
// and the empty prefix take their cautious values here, since their real values are known only
// once invertFinish has seen the whole factor.
void HFactor::clearFactorArrays() {
    upper_pivot_huge = true;
    lower_empty_prefix = 0;
    lower_start.assign(1, 0);
    upper_start.assign(1, 0);
    lower_index.clear();
    lower_value.clear();
    upper_pivot_row.clear();
    upper_pivot_value.clear();
    upper_index.clear();
    upper_value.clear();
}

// Pivots a column whose single entry is 1. Nothing is pushed to lower_index or upper_index before
// the columns are closed, so both off-diagonal parts are empty.
void HFactor::unitPivot(int k, int r, int type) {
    position_pivot_row[k] = r;
    closeL();
    upper_pivot_row.push_back(r);
    upper_pivot_value.push_back(1.0);
    closeU();
    // Marks the row as taken for the rest of the first pass. Columns copied later may still add 1
    // each for this row, but at most num_basic - 1 of them remain: with num_basic = 4 the count
    // climbs from -4 to -1 at most and stays negative.
    row_count_before[r] = -num_basic;
    refactor_info.pivot_row.push_back(r);
    refactor_info.pivot_var.push_back(basic_index[k]);
    refactor_info.pivot_type.push_back(static_cast<int8_t>(type));
}

// The caller must push the column's off-diagonal entries to lower_index and upper_index first,
// because closing the columns here fixes where they end. It must also set the row's count to 0,
// which this method leaves alone.
void HFactor::singletonPivot(int k, int r, double pivot, int type) {
    position_pivot_row[k] = r;
    closeL();
    upper_pivot_row.push_back(r);
    upper_pivot_value.push_back(pivot);
    closeU();
    refactor_info.pivot_row.push_back(r);
    refactor_info.pivot_var.push_back(basic_index[k]);
    refactor_info.pivot_type.push_back(static_cast<int8_t>(type));
}

// Finds the pivots that need no elimination. The first pass copies the other columns and counts
// the entries of each row in them. Repeated passes then pivot on singletons until none is left,
// and the positions still in iwork go on to the kernel.
void HFactor::invertSimple() {
    clearFactorArrays();

    position_pivot_row.assign(num_basic, -1);
    row_count_before.assign(num_row, 0);
    nwork = 0;
    iwork.assign(num_basic + 1, 0);
    basis_copy_start[0] = 0;

    // First pass: logicals and unit structural columns pivot at once.
    int num_copied = 0;
    for (int k = 0; k < num_basic; k++) {
        const int v = basic_index[k];
        if (v < num_col) {
            const int start = matrix_start[v];
            const int end = matrix_start[v + 1];
            // The value must be exactly 1 because unitPivot stores a pivot of 1. A negative count
            // means that the row already has a pivot; the column is then copied like an ordinary
            // one.
            if (end - start == 1 && matrix_value[start] == 1.0 && row_count_before[matrix_index[start]] >= 0) {
                unitPivot(k, matrix_index[start], kPivotColSingleton);
            } else {
                for (int el = start; el < end; el++) {
                    const int r = matrix_index[el];
                    basis_copy_index[num_copied] = r;
                    basis_copy_value[num_copied] = matrix_value[el];
                    num_copied++;
                    row_count_before[r]++;
                }
                iwork[nwork++] = k;
            }
        } else {
            const int r = v - num_col;
            // A second logical for the same row finds a negative count and is copied as a column
            // with the single entry 1. Its row is taken, so the singleton passes cannot pivot it
            // and it stays on the work list.
            if (row_count_before[r] >= 0) {
                unitPivot(k, r, kPivotLogical);
            } else {
                basis_copy_index[num_copied] = r;
                basis_copy_value[num_copied] = 1.0;
                num_copied++;
                row_count_before[r]++;
                iwork[nwork++] = k;
            }
        }
        basis_copy_start[k + 1] = num_copied;
        basis_copy_var[k] = v;
    }
    basis_matrix_num_el = num_copied + num_row - nwork;
    build_synthetic_tick += 80.0 * (num_row - nwork) + 60.0 * num_copied;

    // Singleton passes over the work list.
    double columns_examined = 0;
    int num_singleton_el = 0;
    // A pivot changes the row counts and may expose new singletons, so passes repeat until one
    // removes nothing. Take column A with 2 in row 0 and 6 in row 1, and column B with 3 in row 1.
    // A pivots on row 0 and stores 6 / 2 = 3 in L; row 1 drops from count 2 to 1, and B pivots
    // there in the same pass.
    while (nwork > 0) {
        const int nwork_before = nwork;
        int kept = 0;
        for (int w = 0; w < nwork_before; w++) {
            const int k = iwork[w];
            const int start = basis_copy_start[k];
            const int end = basis_copy_start[k + 1];
            columns_examined += end - start;
            int row_singleton = -1;
            int num_active = 0;
            int active_el = -1;
            for (int el = start; el < end; el++) {
                const int count = row_count_before[basis_copy_index[el]];
                // A count of 1 means that no other waiting column has an entry in this row. The
                // scan can stop here, since a row singleton takes precedence and num_active is
                // then not used.
                if (count == 1) {
                    row_singleton = el;
                    break;
                }
                if (count >= 1) {
                    num_active++;
                    active_el = el;
                }
            }
            if (row_singleton >= 0) {
                const int r = basis_copy_index[row_singleton];
                const double d = basis_copy_value[row_singleton];
                const double inverse = 1.0 / d;
                for (int el = start; el < end; el++) {
                    if (el == row_singleton) continue;
                    const int s = basis_copy_index[el];
                    // Rows with a count below 1 already have their pivot, so the entry belongs to
                    // U. Other rows are still open and go to L, divided by the pivot. The original
                    // matrix values can be used as they are: no waiting column has an entry in row
                    // r, so this L column changes none of them.
                    if (row_count_before[s] < 1) {
                        upper_index.push_back(s);
                        upper_value.push_back(basis_copy_value[el]);
                    } else {
                        lower_index.push_back(s);
                        lower_value.push_back(basis_copy_value[el] * inverse);
                    }
                    row_count_before[s]--;
                    num_singleton_el++;
                }
                row_count_before[r] = 0;
                singletonPivot(k, r, d, kPivotRowSingleton);
                num_singleton_el++;
            } else if (num_active == 1) {
                // Just one row of the column is still open, so the other entries belong to U and L
                // gets nothing. Setting the count to 0 sends the entries that waiting columns have
                // in this row to U as well.
                const int r = basis_copy_index[active_el];
                for (int el = start; el < end; el++) {
                    if (el == active_el) continue;
                    upper_index.push_back(basis_copy_index[el]);
                    upper_value.push_back(basis_copy_value[el]);
                    num_singleton_el++;
                }
                row_count_before[r] = 0;
                singletonPivot(k, r, basis_copy_value[active_el], kPivotColSingleton);
                num_singleton_el++;
            } else {
                // The work list is compacted in place. kept cannot pass w, so no position is
                // overwritten before it has been read.
                iwork[kept++] = k;
            }
        }
        nwork = kept;
        if (nwork == nwork_before) break;
    }
    build_synthetic_tick += 80.0 * num_singleton_el + 20.0 * columns_examined;

    kernelSetup();
}

// Pairs the positions that got no pivot with the rows that got none, and gives the real rows among
// them a unit pivot. Afterwards iwork holds the basic variable of a pivoted row and -j - 1 for the
// row in slot j of row_with_no_pivot; debugReportSubmatrix relies on this coding.
void HFactor::buildRankDeficiency() {
    debugReportRankDeficiency(0);
    if (num_basic < num_row) rank_deficiency += num_row - num_basic;
    row_with_no_pivot.assign(rank_deficiency, 0);
    col_with_no_pivot.assign(rank_deficiency, 0);
    const int m = std::max(num_row, num_basic);
    iwork.assign(m, 0);
    std::fill(iwork.begin(), iwork.begin() + num_row, -1);

    int lc = 0;
    for (int k = 0; k < num_basic; k++) {
        if (position_pivot_row[k] < 0) {
            col_with_no_pivot[lc++] = k;
        } else {
            iwork[position_pivot_row[k]] = basic_index[k];
        }
    }
    // The absent columns become extra positions without a pivot. position_pivot_row has num_basic
    // entries up to here and must grow before these positions can be given rows.
    if (num_basic < num_row) {
        position_pivot_row.resize(num_row);
        for (int k = num_basic; k < num_row; k++) {
            col_with_no_pivot[lc++] = k;
            position_pivot_row[k] = -1;
        }
    }
    int lr = 0;
    for (int r = 0; r < num_row; r++) {
        // Variable numbers are not negative, so a negative value means that no position claimed
        // the row. Slot 0 is coded as -1 and slot 1 as -2, which the operator ~ turns back into 0
        // and 1.
        if (iwork[r] < 0) {
            row_with_no_pivot[lr] = r;
            iwork[r] = -lr - 1;
            lr++;
        }
    }
    // With more columns than rows, the surplus positions are paired with row numbers past the last
    // real row. They are added after the real rows, so the repair loop can tell them apart by
    // index alone.
    for (int r = num_row; r < num_basic; r++) {
        row_with_no_pivot[lr] = r;
        iwork[r] = -lr - 1;
        lr++;
    }
    debugReportRankDeficiency(1);

    // Only real rows get a pivot in the factor. With 4 rows, 6 columns and 3 pivots the deficiency
    // is 3, made up of one real row and two surplus numbers, so num_repair is 3 - 2 = 1.
    const int num_repair = rank_deficiency - std::max(0, num_basic - num_row);
    for (int j = 0; j < rank_deficiency; j++) {
        position_pivot_row[col_with_no_pivot[j]] = row_with_no_pivot[j];
        if (j < num_repair) {
            closeL();
            upper_pivot_row.push_back(row_with_no_pivot[j]);
            upper_pivot_value.push_back(1.0);
            closeU();
        }
    }
    debugReportRankDeficiency(2);
    debugReportSubmatrix();
}

// Makes basic_index agree with the repaired factor: the variable of a position without a pivot is
// replaced by the logical of the paired row and kept in var_with_no_pivot. A position past
// num_basic had no variable, so it is recorded as -1. This overwrites the slot codes in iwork, so
// it has to run after debugReportSubmatrix.
void HFactor::markSingC() {
    debugReportMarkSingC(1);
    var_with_no_pivot.assign(rank_deficiency, -1);
    for (int j = 0; j < rank_deficiency; j++) {
        const int r = row_with_no_pivot[j];
        const int c = col_with_no_pivot[j];
        if (r < static_cast<int>(iwork.size())) iwork[r] = ~c;
        if (c < num_basic) {
            var_with_no_pivot[j] = basic_index[c];
            basic_index[c] = num_col + r;
        } else {
            var_with_no_pivot[j] = -1;
        }
    }
    debugReportMarkSingC(2);
}

// Counts the leading pivot positions whose L column and L row are both empty. It needs
// lower_row_start, so it runs after the row-wise copy of L. For four rows with column starts 0, 0,
// 0, 1, 1 and row starts 0, 0, 0, 0, 1 the prefix is 2, because position 2 has a column entry.
void HFactor::setLowerEmptyPrefix() {
    const int n = std::min(num_row, std::min(static_cast<int>(lower_start.size()),
                                             static_cast<int>(lower_row_start.size())) - 1);
    int prefix = 0;
    while (prefix < n && lower_start[prefix] == lower_start[prefix + 1] &&
           lower_row_start[prefix] == lower_row_start[prefix + 1])
        prefix++;
    lower_empty_prefix = prefix;
}

// Expects one pivot for each row. It turns the column-wise factor into the form with row-wise
// copies, empties the eta arrays and, after a full build, reorders basic_index by pivot row.
void HFactor::invertFinish() {
    const int num_pivot = static_cast<int>(upper_pivot_row.size());
    upper_pivot_huge = false;
    for (const double pivot : upper_pivot_value) upper_pivot_huge |= hugePivot(pivot);
    for (int p = 0; p < num_pivot; p++) upper_position_of_row[upper_pivot_row[p]] = p;
    lower_pivot_row = upper_pivot_row;
    lower_position_of_row = upper_position_of_row;

    // L by rows.
    const int num_lower = static_cast<int>(lower_index.size());
    lower_row_start.assign(num_row + 1, 0);
    // Counts are stored one place to the right, so the running sum turns them into start offsets.
    // Entries at row positions 2, 0, 2 with num_row = 3 give 0, 1, 0, 2 and then starts 0, 1, 1,
    // 3.
    for (int el = 0; el < num_lower; el++) lower_row_start[lower_position_of_row[lower_index[el]] + 1]++;
    for (int q = 0; q < num_row; q++) lower_row_start[q + 1] += lower_row_start[q];
    lower_row_index.resize(num_lower);
    lower_row_value.resize(num_lower);
    // The starts are copied to serve as write cursors, which leaves lower_row_start itself
    // unchanged while the entries are placed.
    iwork.assign(lower_row_start.begin(), lower_row_start.end() - 1);
    for (int p = 0; p < num_row; p++) {
        for (int el = lower_start[p]; el < lower_start[p + 1]; el++) {
            const int slot = iwork[lower_position_of_row[lower_index[el]]]++;
            lower_row_index[slot] = lower_pivot_row[p];
            lower_row_value[slot] = lower_value[el];
        }
    }
    setLowerEmptyPrefix();

    // U column ends.
    upper_end.resize(num_row);
    // The ends must be read before upper_start is cut to num_row entries, since the end of the
    // last column is the entry that the resize removes.
    for (int p = 0; p < num_row; p++) upper_end[p] = upper_start[p + 1];
    upper_start.resize(num_row);

    // U by rows with 5 spare slots per row.
    const int num_upper = static_cast<int>(upper_index.size());
    iwork.assign(num_row, 0);
    for (int el = 0; el < num_upper; el++) iwork[upper_position_of_row[upper_index[el]]]++;
    upper_row_index.resize(5 * static_cast<size_t>(num_row) + num_upper);
    upper_row_value.resize(5 * static_cast<size_t>(num_row) + num_upper);
    upper_row_start.resize(num_row);
    upper_row_end.resize(num_row);
    upper_row_spare.assign(num_row, 5);
    // Each row takes its own entries plus the 5 spare slots. Counts of 2, 0 and 1 give starts 0, 7
    // and 12 in arrays of length 18. The row ends begin at the starts and advance as entries are
    // placed.
    int next_start = 0;
    for (int q = 0; q < num_row; q++) {
        upper_row_start[q] = next_start;
        upper_row_end[q] = next_start;
        next_start += iwork[q] + 5;
    }
    for (int p = 0; p < num_row; p++) {
        for (int el = upper_start[p]; el < upper_end[p]; el++) {
            const int q = upper_position_of_row[upper_index[el]];
            const int slot = upper_row_end[q]++;
            upper_row_index[slot] = upper_pivot_row[p];
            upper_row_value[slot] = upper_value[el];
        }
    }

    eta_pivot_value.clear();
    eta_pivot_row.clear();
    eta_index.clear();
    eta_value.clear();
    eta_start.assign(1, 0);

    // From here on basic_index[r] is the variable that pivots on row r. With pivot rows 2, 0, 1
    // and variables 7, 8, 9 the result is 8, 9, 7. The copy is needed because writing in place
    // would overwrite variables not yet moved. A replay skips this, as it has already written
    // basic_index by row.
    if (!refactor_info.use) {
        std::vector<int>& w = basis_copy_var;  // spare copy of the positions' variables
        std::copy(basic_index, basic_index + num_basic, w.begin());
        for (int k = 0; k < num_basic; k++) basic_index[position_pivot_row[k]] = w[k];
        build_synthetic_tick += 60.0 * (num_lower + num_upper) + 80.0 * num_row;
    }
}

// Rebuilds the factor from the recorded rows, variables and types without searching for pivots. It
// returns 0 when every pivot was accepted and a positive number as soon as one cannot be used, in
// which case invertFinish has not run.
int HFactor::reinvert() {
    ++generation;
    clearFactorArrays();
    nwork = 0;
    basis_matrix_num_el = 0;
    // pivot_col_mark is borrowed as scratch and indexed by row here.
    std::vector<int8_t>& pivoted = pivot_col_mark;  // 1 for rows pivoted so far
    std::fill(pivoted.begin(), pivoted.end(), 0);
    build_synthetic_tick = refactor_info.build_synthetic_tick;

    const int num_pivot = static_cast<int>(refactor_info.pivot_row.size());
    int p = 0;
    for (; p < num_pivot; p++) {
        const int type = refactor_info.pivot_type[p];
        if (type == kPivotKernel) break;
        const int r = refactor_info.pivot_row[p];
        const int v = refactor_info.pivot_var[p];
        if (type == kPivotLogical) {
            closeL();
            upper_pivot_row.push_back(r);
            upper_pivot_value.push_back(1.0);
            closeU();
            basis_matrix_num_el++;
        } else {
            // The record is checked against the current matrix: a singleton must be a structural
            // column, must still have an entry in its recorded row, and that entry must not be
            // smaller than the tolerance.
            if (v >= num_col) return 1;
            int pivot_el = -1;
            for (int el = matrix_start[v]; el < matrix_start[v + 1]; el++)
                if (matrix_index[el] == r) {
                    pivot_el = el;
                    break;
                }
            if (pivot_el < 0) return 1;
            const double d = matrix_value[pivot_el];
            if (std::fabs(d) < pivot_tolerance) return 1;
            const double inverse = 1.0 / d;
            for (int el = matrix_start[v]; el < matrix_start[v + 1]; el++) {
                if (el == pivot_el) continue;
                const int s = matrix_index[el];
                // The pivoted marks stand in for the row counts of invertSimple. For a column
                // singleton the test is not needed, because its other rows had their pivots before
                // it.
                if (type == kPivotColSingleton || pivoted[s]) {
                    upper_index.push_back(s);
                    upper_value.push_back(matrix_value[el]);
                } else {
                    lower_index.push_back(s);
                    lower_value.push_back(matrix_value[el] * inverse);
                }
            }
            closeL();
            upper_pivot_row.push_back(r);
            upper_pivot_value.push_back(d);
            closeU();
        }
        basic_index[r] = v;
        pivoted[r] = 1;
    }

    if (p < num_row) {
        // The kernel columns are solved with L while L is still growing. Repeating the last start
        // makes the columns not yet built empty, and the full pivot order gives each row its
        // position from the outset.
        lower_start.resize(num_row + 1, lower_start.back());
        lower_pivot_row = refactor_info.pivot_row;
        lower_pivot_row.resize(num_row);
        for (int q = 0; q < num_row; q++) lower_position_of_row[lower_pivot_row[q]] = q;
        // A snapshot of the rows pivoted in the simple phase. Later L columns hold only rows that
        // were open at that time, so entries in frozen rows cannot change; they go straight to U
        // and stay out of the solve. pivoted goes on changing in the loop, hence the copy.
        std::vector<int8_t> frozen(pivoted.begin(), pivoted.end());
        HVector column;
        column.allocate(num_row);
        double expected_density = 0;
        for (; p < num_row; p++) {
            const int r = refactor_info.pivot_row[p];
            const int v = refactor_info.pivot_var[p];
            column.clear();
            if (v < num_col) {
                for (int el = matrix_start[v]; el < matrix_start[v + 1]; el++) {
                    const int s = matrix_index[el];
                    if (frozen[s]) {
                        upper_index.push_back(s);
                        upper_value.push_back(matrix_value[el]);
                    } else {
                        column.array[s] = matrix_value[el];
                        column.index[column.count++] = s;
                    }
                }
            } else {
                const int s = v - num_col;
                if (frozen[s]) {
                    upper_index.push_back(s);
                    upper_value.push_back(1.0);
                } else {
                    column.array[s] = 1.0;
                    column.index[column.count++] = s;
                }
            }
            // Applies the L columns built so far to this column, which does the elimination for
            // one column at a time. The result is then split: rows pivoted earlier go to U, open
            // rows go to L after division by the pivot.
            ftranLower(column, expected_density);
            // A running average in which the newest column weighs 5 percent. From 0, a column with
            // 20 entries in 100 rows gives 0.2 * 0.05 = 0.01. The value is passed to the next
            // solve as its expected density.
            expected_density = column.count * reciprocal_num_row * 0.05 + expected_density * 0.95;
            column.dropTiny();
            const double d = column.array[r];
            // The result is the number of pivots not yet placed, counting this one.
            if (std::fabs(d) < pivot_tolerance) return num_row - p;
            const double inverse = 1.0 / d;
            for (int k = 0; k < column.count; k++) {
                const int s = column.index[k];
                if (s == r) continue;
                if (pivoted[s]) {
                    upper_index.push_back(s);
                    upper_value.push_back(column.array[s]);
                } else {
                    lower_index.push_back(s);
                    lower_value.push_back(column.array[s] * inverse);
                }
            }
            // lower_start already has its full length here, so the end is written in place;
            // appending would put it behind the last entry.
            lower_start[p + 1] = static_cast<int>(lower_index.size());
            upper_pivot_row.push_back(r);
            upper_pivot_value.push_back(d);
            closeU();
            basic_index[r] = v;
            pivoted[r] = 1;
        }
        column.clear();
    }
    std::fill(pivoted.begin(), pivoted.end(), 0);
    invertFinish();
    return 0;
}

// ---- Debug reports of the repair (developer log, debug_level != 0).
// Every fragment of a report (a title, one printed number, a line end) is a
// message of its own.

void HFactor::reportFragment(const char* text) const { hgDevLog(log_options, HgLogType::kWarning, "%s", text); }

// A null v prints the positions 0 to n - 1, which the reports use as their heading line.
void HFactor::reportIntVector(const char* title, const int* v, int n) const {
    reportFragment(title);
    for (int i = 0; i < n; i++) hgDevLog(log_options, HgLogType::kWarning, " %2d", v ? v[i] : i);
}

void HFactor::debugReportRankDeficiency(int id) const {
    if (debug_level == 0) return;
    if (id == 0 && num_row <= 123) {
        reportFragment("buildRankDeficiency0:");
        reportIntVector("\nIndex  ", nullptr, num_row);
        // At this stage position_pivot_row still has num_basic entries, which can be fewer than
        // num_row, so the length is limited to what exists.
        reportIntVector("\nPerm   ", position_pivot_row.data(), std::min<int>(num_row, position_pivot_row.size()));
        reportIntVector("\nIwork  ", iwork.data(), std::min<int>(num_row, iwork.size()));
        reportIntVector("\nBaseI  ", basic_index, std::min(num_row, num_basic));
        reportFragment("\n");
    } else if (id == 1 && rank_deficiency <= 100) {
        reportFragment("buildRankDeficiency1:");
        reportIntVector("\nIndex  ", nullptr, rank_deficiency);
        reportIntVector("\nrow_with_no_pivot  ", row_with_no_pivot.data(), rank_deficiency);
        reportIntVector("\ncol_with_no_pivot  ", col_with_no_pivot.data(), rank_deficiency);
        reportFragment("\n");
        if (num_row <= 123) {
            reportIntVector("Index  ", nullptr, num_row);
            reportIntVector("\nIwork  ", iwork.data(), num_row);
            reportFragment("\n");
        }
    } else if (id == 2 && num_row <= 123) {
        reportFragment("buildRankDeficiency2:");
        reportIntVector("\nIndex  ", nullptr, num_row);
        reportIntVector("\nPerm   ", position_pivot_row.data(), num_row);
        reportFragment("\n");
    }
}

// Prints the part of the kernel that was left without pivots as a dense matrix, with slots of
// row_with_no_pivot down and slots of col_with_no_pivot across. It must run while iwork still
// holds the slot codes set by buildRankDeficiency.
void HFactor::debugReportSubmatrix() const {
    if (debug_level == 0 || rank_deficiency > 10) return;
    const int n = rank_deficiency;
    std::vector<double> asm_matrix(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; j++) {
        const int k = col_with_no_pivot[j];
        // Positions past num_basic have no column in the kernel arrays, so their column in the
        // printed matrix stays zero.
        if (k >= num_basic) continue;
        const int start = kernel_col_start[k];
        for (int el = start; el < start + kernel_col_active[k]; el++) {
            const int r = kernel_col_index[el];
            // Recovers the slot: -3 gives 2. A row that has a pivot holds a variable number
            // instead, which comes out negative and is reported as out of range.
            const int i = ~iwork[r];
            if (i < 0 || i >= n) {
                hgDevLog(log_options, HgLogType::kWarning,
                         "STRANGE: 0 > i = %d || %d = i >= rank_deficiency = %d\n", i, i, n);
                continue;
            }
            if (row_with_no_pivot[i] != r)
                hgDevLog(log_options, HgLogType::kWarning, "STRANGE: %d = row_with_no_pivot[i] != ASMrow = %d\n",
                         row_with_no_pivot[i], r);
            hgDevLog(log_options, HgLogType::kWarning, "Setting ASM(%2d, %2d) = %11.4g\n", i, j,
                     kernel_col_value[el]);
            asm_matrix[static_cast<size_t>(i) * n + j] = kernel_col_value[el];
        }
    }
    reportFragment("ASM:                    ");
    for (int j = 0; j < n; j++) hgDevLog(log_options, HgLogType::kWarning, " %11d", j);
    reportFragment("\n                        ");
    for (int j = 0; j < n; j++) hgDevLog(log_options, HgLogType::kWarning, " %11d", col_with_no_pivot[j]);
    reportFragment("\n                        ");
    for (int j = 0; j < n; j++) reportFragment("------------");
    reportFragment("\n");
    for (int i = 0; i < n; i++) {
        hgDevLog(log_options, HgLogType::kWarning, "%11d %11d|", i, row_with_no_pivot[i]);
        for (int j = 0; j < n; j++)
            hgDevLog(log_options, HgLogType::kWarning, " %11.4g", asm_matrix[static_cast<size_t>(i) * n + j]);
        reportFragment("\n");
    }
}

// Call 1 shows basic_index before markSingC replaces variables, call 2 shows it afterwards.
void HFactor::debugReportMarkSingC(int id) const {
    if (debug_level == 0 || num_row > 123) return;
    if (id == 1) {
        reportFragment("\nMarkSingC1");
        reportIntVector("\nIndex  ", nullptr, num_row);
        reportIntVector("\niwork  ", iwork.data(), std::min<int>(num_row, iwork.size()));
        reportIntVector("\nBaseI  ", basic_index, std::min(num_row, num_basic));
    } else {
        reportFragment("\nMarkSingC2");
        reportIntVector("\nIndex  ", nullptr, num_row);
        reportIntVector("\nNwBaseI", basic_index, std::min(num_row, num_basic));
        reportFragment("\n");
    }
}
