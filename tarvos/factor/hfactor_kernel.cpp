// INVERT kernel: threshold Markowitz search over count-linked lists of the
// active submatrix, elimination with fill-in, deferral of tiny pivots.
#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>

#include "tarvos/factor/hfactor.h"

namespace {
// Factors the part of the basis still without pivots: kernelSetup copies the remaining columns
// into growable storage with a row-wise pattern beside it, and invertKernel then repeatedly picks
// a pivot, emits its L and U columns and updates what is left. Values are held by column only; the
// row side keeps column numbers plus a remembered offset into each column. Rows and columns are
// also chained by their active count, so the search can go from short ones to long ones. A change
// of pattern must therefore reach the column, the row pattern and both count lists before the next
// search. Setup has to run first, because the pivot loop relies on its lists, counts and column
// thresholds.
constexpr int8_t kPivotKernel = 4;
}

void HFactor::colLink(int j, int count) {
    // The head of a list stores its own count as -2 - count, so a list of count 3 has a head with
    // prev -5. Unlinking can then find the right head without being told the count, even after the
    // count has changed. The value -1 stays free to mean the end of a list.
    col_count_prev[j] = -2 - count;
    col_count_next[j] = col_count_head[count];
    if (col_count_head[count] >= 0) col_count_prev[col_count_head[count]] = j;
    col_count_head[count] = j;
}

void HFactor::colUnlink(int j) {
    const int prev = col_count_prev[j];
    const int next = col_count_next[j];
    if (prev >= 0) {
        col_count_next[prev] = next;
    } else {
        // Decodes the head marker: prev -5 gives -2 + 5 = 3, the list whose head has to move on.
        // The column's own links are left stale, so it must be linked again before another unlink.
        col_count_head[-2 - prev] = next;
    }
    if (next >= 0) col_count_prev[next] = prev;
}

// The row counterpart of colLink, with the same encoding. The count must lie within
// row_count_head, which has num_basic + 1 lists.
void HFactor::rowLink(int i, int count) {
    row_count_prev[i] = -2 - count;
    row_count_next[i] = row_count_head[count];
    if (row_count_head[count] >= 0) row_count_prev[row_count_head[count]] = i;
    row_count_head[count] = i;
}

void HFactor::rowUnlink(int i) {
    const int prev = row_count_prev[i];
    const int next = row_count_next[i];
    if (prev >= 0) {
        row_count_next[prev] = next;
    } else {
        row_count_head[-2 - prev] = next;
    }
    if (next >= 0) row_count_prev[next] = prev;
}

void HFactor::rowPatternRemove(int r, int j) {
    const int start = kernel_row_start[r];
    // The count drops before the search, so last is the final entry of the old pattern and the
    // loop has to include it. Column j must be present: the count falls in either case, and
    // without a match the final entry would be lost. The row's count list is not touched here;
    // callers relink the row.
    const int last = start + --kernel_row_count[r];
    for (int el = start; el <= last; el++)
        if (kernel_row_index[el] == j) {
            kernel_row_index[el] = kernel_row_index[last];
            // The remembered offset travels with its column number, as the two arrays are
            // parallel.
            kernel_row_offset[el] = kernel_row_offset[last];
            break;
        }
}

void HFactor::rowPatternAppend(int r, int j, int offset) {
    if (kernel_row_count[r] == kernel_row_space[r]) {
        const int count = kernel_row_count[r];
        // A full row moves to the end of the storage with twice the room, for example from 4 to 8
        // places, and its old place is abandoned. The lower bound of 1 lets a row without any
        // space grow too. Since the vectors may reallocate, callers must hold indices into them,
        // not pointers.
        const int new_space = std::max(2 * kernel_row_space[r], 1);
        const int new_start = static_cast<int>(kernel_row_index.size());
        kernel_row_index.resize(new_start + new_space);
        kernel_row_offset.resize(new_start + new_space);
        std::copy(kernel_row_index.begin() + kernel_row_start[r], kernel_row_index.begin() + kernel_row_start[r] + count,
                  kernel_row_index.begin() + new_start);
        std::copy(kernel_row_offset.begin() + kernel_row_start[r],
                  kernel_row_offset.begin() + kernel_row_start[r] + count, kernel_row_offset.begin() + new_start);
        kernel_row_start[r] = new_start;
        kernel_row_space[r] = new_space;
    }
    kernel_row_offset[kernel_row_start[r] + kernel_row_count[r]] = offset;
    kernel_row_index[kernel_row_start[r] + kernel_row_count[r]++] = j;
}

// The offset of row i among the active entries of column j (-1 when it has
// none there), trying the remembered offset first and refreshing it.
int HFactor::activeOffset(int j, int i, int& hint) const {
    const int start = kernel_col_start[j];
    const int active = kernel_col_active[j];
    // Removals swap the last active entry into the gap, so a remembered offset can go stale. It is
    // trusted only if it is still inside the active part and the row number there matches;
    // otherwise the column is scanned.
    if (hint < active && kernel_col_index[start + hint] == i) return hint;
    for (int k = 0; k < active; k++)
        if (kernel_col_index[start + k] == i) {
            hint = k;
            return k;
        }
    return -1;
}

void HFactor::kernelSetup() {
    bool kernel_rows = false;
    // A positive row_count_before marks a row that still takes part in the kernel; the same test
    // later splits each column into active and inactive entries.
    for (int r = 0; r < num_row && !kernel_rows; r++) kernel_rows = row_count_before[r] > 0;
    if (nwork == 0 && !kernel_rows) {
        // Nothing left for the kernel: its arrays stay as they are.
        kernel_num_el = 0;
        kernel_dim = 0;
        build_synthetic_tick += 20.0 * (2.0 * num_row);
        return;
    }
    sizeKernelArrays();
    row_count_head.assign(num_basic + 1, -1);
    std::fill(kernel_row_count.begin(), kernel_row_count.end(), 0);
    kernel_num_el = 0;
    int row_space = 0;
    for (int r = 0; r < num_row; r++) {
        const int c = row_count_before[r];
        if (c <= 0) continue;
        kernel_row_start[r] = row_space;
        // Twice the initial count leaves room for fill before a row has to move.
        kernel_row_space[r] = 2 * c;
        row_space += 2 * c;
        // The row is linked under its expected count while its pattern is still empty. The lists
        // are right only because the column loop below then appends exactly that many entries.
        rowLink(r, c);
        kernel_num_el += c + 1;
    }
    kernel_row_index.resize(row_space);
    kernel_row_offset.resize(row_space);

    col_count_head.assign(num_row + 1, -1);
    kernel_col_index.clear();
    kernel_col_value.clear();
    std::fill(kernel_col_active.begin(), kernel_col_active.end(), 0);
    std::fill(kernel_col_inactive.begin(), kernel_col_inactive.end(), 0);
    int col_space = 0;
    for (int w = 0; w < nwork; w++) {
        const int k = iwork[w];
        const int start = basis_copy_start[k];
        const int end = basis_copy_start[k + 1];
        kernel_col_var[k] = basic_index[k];
        kernel_col_start[k] = col_space;
        // Each column's space is used from both ends: active entries grow up from the start,
        // inactive ones down from the end. With start 10 and three entries the space is 6; two
        // active entries take slots 10 and 11, and one inactive entry takes 10 + 6 - 1 = 15.
        kernel_col_space[k] = 2 * (end - start);
        col_space += kernel_col_space[k];
        kernel_col_index.resize(col_space);
        kernel_col_value.resize(col_space);
        const int kstart = kernel_col_start[k];
        double max_active = 0;
        for (int el = start; el < end; el++) {
            const int r = basis_copy_index[el];
            const double v = basis_copy_value[el];
            int slot;
            if (row_count_before[r] < 1) {
                slot = kstart + kernel_col_space[k] - ++kernel_col_inactive[k];
            } else {
                rowPatternAppend(r, k, kernel_col_active[k]);
                slot = kstart + kernel_col_active[k]++;
                max_active = std::max(max_active, std::fabs(v));
            }
            kernel_col_index[slot] = r;
            kernel_col_value[slot] = v;
        }
        // An entry must reach this fraction of the column's largest active value to be accepted by
        // the Markowitz search. It has to be recomputed whenever active values change.
        kernel_col_min_pivot[k] = pivot_threshold * max_active;
        colLink(k, kernel_col_active[k]);
    }
    kernel_dim = nwork;
    build_synthetic_tick += 20.0 * (row_space + 2.0 * (num_row + col_space + nwork));
}

// Withdraws a column from the kernel without giving it a pivot. Every row it still touches loses
// the entry and moves to the list of its new count. The column must be linked on entry, since it
// is unlinked here and not linked again, so no later search can reach it through a list or a row.
void HFactor::removeKernelColumn(int k) {
    const int start = kernel_col_start[k];
    for (int el = start; el < start + kernel_col_active[k]; el++) {
        const int r = kernel_col_index[el];
        rowPatternRemove(r, k);
        rowUnlink(r);
        rowLink(r, kernel_row_count[r]);
    }
    colUnlink(k);
    kernel_col_active[k] = 0;
    kernel_col_inactive[k] = 0;
}

int HFactor::invertKernel() {
    double search_effort = 0;
    double pivot_effort = 0;
    double update_effort = 0;
    // Larger than any possible merit, so best_merit below it means that a candidate exists. The
    // product is formed in double to avoid integer overflow.
    const double merit_limit = static_cast<double>(num_row) * num_basic;
    const int max_count = std::max(num_row, num_basic);
    // The time limit is checked every 16 pivots, the first after one pivot.
    const bool timed = build_time_limit < std::numeric_limits<double>::infinity();
    const auto kernel_start = std::chrono::steady_clock::now();
    const int kernel_work = nwork;
    int next_time_check = 1;
    while (nwork > 0) {
        if (timed && kernel_work - nwork >= next_time_check) {
            next_time_check += 16;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - kernel_start).count();
            const double done = kernel_work - nwork;
            // Projects the total time from the share of columns done: with 100 columns, 1 done
            // after 0.2 seconds predicts 20 seconds, which gives up under a limit of 10. The check
            // threshold starts at 1, so done is never zero. The return value -1 is distinct from a
            // rank deficiency, which is positive.
            if (elapsed * kernel_work / done > build_time_limit) return -1;
        }
        nwork--;
        // Search.
        int i_pivot = -1;
        int j_pivot = -1;
        // Limits how many lists entries are examined once a candidate is known; nwork already
        // excludes the pivot being sought.
        const int search_limit = std::min(nwork, 8);
        // A column with one active entry causes no fill and needs no threshold test, as that entry
        // is its own maximum. The absolute test against pivot_tolerance still follows.
        if (col_count_head[1] >= 0) {
            j_pivot = col_count_head[1];
            i_pivot = kernel_col_index[kernel_col_start[j_pivot]];
        } else if (num_basic >= 1 && row_count_head[1] >= 0) {
            // With a single entry in the row, no other column has to be updated, so the merit is
            // zero here too.
            i_pivot = row_count_head[1];
            j_pivot = kernel_row_index[kernel_row_start[i_pivot]];
        } else {
            double best_merit = merit_limit;
            int searched = 0;
            bool found = false;
            for (int count = 2; count <= max_count; count++) {
                if (count <= num_row) {
                    for (int j = col_count_head[count]; j >= 0; j = col_count_next[j]) {
                        const int start = kernel_col_start[j];
                        const int end = start + kernel_col_active[j];
                        for (int el = start; el < end; el++) {
                            if (std::fabs(kernel_col_value[el]) < kernel_col_min_pivot[j]) continue;
                            const int r = kernel_col_index[el];
                            // The Markowitz merit bounds the fill: a row of 4 entries and a column
                            // of 3 give 3 * 2 = 6. Only entries that pass the column's threshold
                            // compete.
                            const double merit = static_cast<double>(kernel_row_count[r] - 1) * (count - 1);
                            if (merit < best_merit) {
                                i_pivot = r;
                                j_pivot = j;
                                best_merit = merit;
                                if (kernel_row_count[r] < count) found = true;
                            }
                        }
                        // The counter is raised after this test, so with a limit of 8 the ninth
                        // row or column examined is the first that can end the search this way.
                        // Without any candidate the search goes on regardless.
                        if (searched >= search_limit && best_merit < merit_limit) found = true;
                        searched++;
                        if (found) break;
                        search_effort += count;
                    }
                }
                if (count <= num_basic) {
                    for (int i = row_count_head[count]; i >= 0; i = row_count_next[i]) {
                        const int start = kernel_row_start[i];
                        const int end = start + kernel_row_count[i];
                        for (int el = start; el < end; el++) {
                            const int j = kernel_row_index[el];
                            const double merit = static_cast<double>(kernel_col_active[j] - 1) * (count - 1);
                            // The merit is tested first because it needs only counts, while
                            // reading the value may take a scan of the column.
                            if (merit >= best_merit) continue;
                            const int k = activeOffset(j, i, kernel_row_offset[el]);
                            if (k < 0) continue;
                            if (std::fabs(kernel_col_value[kernel_col_start[j] + k]) >= kernel_col_min_pivot[j]) {
                                i_pivot = i;
                                j_pivot = j;
                                best_merit = merit;
                                // Nothing unseen can be better. At count 3, a column of 3 entries
                                // gives merit 2 * 2 = 4, while the entries not yet searched lie in
                                // rows of at least 3 and columns of at least 4, so their merit is
                                // at least 2 * 3 = 6.
                                if (kernel_col_active[j] <= count) found = true;
                            }
                        }
                        if (searched >= search_limit && best_merit < merit_limit) found = true;
                        searched++;
                        if (found) break;
                    }
                    search_effort += count;
                }
                if (found) break;
            }
        }
        if (j_pivot < 0) {
            // nwork was lowered before the search, so adding 1 gives the number of columns left
            // without a pivot.
            rank_deficiency = nwork + 1;
            hgDevLog(log_options, HgLogType::kWarning, "Factorization identifies rank deficiency of %d\n",
                     rank_deficiency);
            return rank_deficiency;
        }

        // Take the pivot entry out of its column and row.
        const int j = j_pivot;
        const int i = i_pivot;
        const int jstart = kernel_col_start[j];
        // The pivot is swapped out of the active part first, so that what remains is exactly the L
        // column. The swap changes the offset of the entry that was last, which activeOffset copes
        // with later.
        int last = jstart + --kernel_col_active[j];
        double pivot = 0;
        for (int el = jstart; el <= last; el++)
            if (kernel_col_index[el] == i) {
                pivot = kernel_col_value[el];
                kernel_col_index[el] = kernel_col_index[last];
                kernel_col_value[el] = kernel_col_value[last];
                break;
            }
        rowPatternRemove(i, j);
        colUnlink(j);
        rowUnlink(i);

        if (std::fabs(pivot) < pivot_tolerance) {
            hgDevLog(log_options, HgLogType::kWarning, "Defer singular pivot = %11.4g\n", pivot);
            // A deferred entry is dropped for good, so each deferral shrinks the kernel and the
            // loop ends. If row i is now empty, it stays out of the lists and column j goes on
            // with its other entries. Otherwise column j is withdrawn and row i goes on; the
            // column is linked first only because removeKernelColumn unlinks it.
            colLink(j, kernel_col_active[j]);
            if (kernel_row_count[i] > 0) {
                removeKernelColumn(j);
                rowLink(i, kernel_row_count[i]);
            }
            // No pivot was made, so the count is restored. A withdrawn column thus stays counted
            // and finally shows up in the rank deficiency.
            nwork++;
            continue;
        }

        position_pivot_row[j] = i;
        refactor_info.pivot_row.push_back(i);
        refactor_info.pivot_var.push_back(basic_index[j]);
        refactor_info.pivot_type.push_back(kPivotKernel);

        // L column: the remaining active entries over the pivot.
        pivot_col_rows.clear();
        const int jactive = kernel_col_active[j];
        for (int el = jstart; el < jstart + jactive; el++) {
            const int r = kernel_col_index[el];
            const double m = kernel_col_value[el] / pivot;
            pivot_col_rows.push_back(r);
            pivot_col_multiplier[r] = m;
            pivot_col_mark[r] = 1;
            lower_index.push_back(r);
            lower_value.push_back(m);
            // Keeps the row's count from before column j leaves it, for comparison after the
            // elimination. This reuses the array that setup read as the initial counts.
            row_count_before[r] = kernel_row_count[r];
            rowPatternRemove(r, j);
        }
        closeL();

        // U column: the inactive entries and the pivot.
        const int jend = jstart + kernel_col_space[j];
        // The inactive entries sit at the end of the column's space and belong to rows that
        // already had their pivot, so they go to U unchanged.
        for (int el = jend - kernel_col_inactive[j]; el < jend; el++) {
            upper_index.push_back(kernel_col_index[el]);
            upper_value.push_back(kernel_col_value[el]);
        }
        upper_pivot_row.push_back(i);
        upper_pivot_value.push_back(pivot);
        closeU();
        pivot_effort += 2.0 * jactive + kernel_col_inactive[j];

        // Eliminate the pivot row from the other columns of row i.
        const int n = static_cast<int>(pivot_col_rows.size());
        const int istart = kernel_row_start[i];
        const int iend = istart + kernel_row_count[i];
        // Row i itself is neither appended to nor shortened in this loop, so its bounds stay valid
        // even when other rows move and the storage reallocates.
        for (int iel = istart; iel < iend; iel++) {
            const int c = kernel_row_index[iel];
            const int c0 = kernel_col_active[c];
            int cstart = kernel_col_start[c];
            const int at = activeOffset(c, i, kernel_row_offset[iel]);
            int clast = cstart + --kernel_col_active[c];
            double x = 0;
            if (at >= 0) {
                const int el = cstart + at;
                x = kernel_col_value[el];
                kernel_col_index[el] = kernel_col_index[clast];
                kernel_col_value[el] = kernel_col_value[clast];
            }
            {
                // The entry of row i becomes inactive, and this fits even in a full column. With
                // space 6, 4 active and 2 inactive entries, the removal leaves 3 active, and the
                // new slot is start + 6 - 3 = start + 3, the one just vacated. The last active
                // entry must therefore be moved before this write.
                const int slot = cstart + kernel_col_space[c] - ++kernel_col_inactive[c];
                kernel_col_index[slot] = i;
                kernel_col_value[slot] = x;
            }
            // Starts from all rows of the pivot column and drops by one for each that column c
            // already holds; the rest are new entries.
            int fill = n;
            int cancellations = 0;
            // The largest absolute active value is taken on the way: the
            // entries kept, the updated ones (cancelled ones count 0) and the fill.
            double max_active = 0;
            for (int el = cstart; el < cstart + kernel_col_active[c]; el++) {
                const int r = kernel_col_index[el];
                if (pivot_col_mark[r]) {
                    // Clearing the mark of a matched row leaves marks only on the rows that need
                    // fill.
                    pivot_col_mark[r] = 0;
                    double y = kernel_col_value[el] - x * pivot_col_multiplier[r];
                    if (std::fabs(y) < 1e-14) {
                        y = 0;
                        cancellations++;
                    }
                    kernel_col_value[el] = y;
                    fill--;
                }
                max_active = std::max(max_active, std::fabs(kernel_col_value[el]));
            }
            update_effort += n + 2.0 * fill;
            if (cancellations > 0) {
                int kept = cstart;
                for (int el = cstart; el < cstart + kernel_col_active[c]; el++) {
                    if (kernel_col_value[el] == 0) {
                        // A cancelled entry must leave the row pattern as well, or the row count
                        // and later merits would include an entry the column no longer has.
                        rowPatternRemove(kernel_col_index[el], c);
                        continue;
                    }
                    kernel_col_index[kept] = kernel_col_index[el];
                    kernel_col_value[kept] = kernel_col_value[el];
                    kept++;
                }
                kernel_col_active[c] = kept - cstart;
            }
            if (fill > 0) {
                const int active = kernel_col_active[c];
                const int inactive = kernel_col_inactive[c];
                if (kernel_col_space[c] < fill + active + inactive) {
                    const int old_space = kernel_col_space[c];
                    // Grows by at least the old size: space 6 with fill 2 becomes 12, with fill 9
                    // it becomes 15. This always suffices, since the existing entries fit in the
                    // old space.
                    const int new_space = old_space + std::max(old_space, fill);
                    const int new_start = static_cast<int>(kernel_col_index.size());
                    kernel_col_index.resize(new_start + new_space);
                    kernel_col_value.resize(new_start + new_space);
                    for (int k = 0; k < active; k++) {
                        kernel_col_index[new_start + k] = kernel_col_index[cstart + k];
                        kernel_col_value[new_start + k] = kernel_col_value[cstart + k];
                    }
                    for (int k = 0; k < inactive; k++) {
                        // Inactive entries are copied to the end of the new space, keeping the
                        // layout with two ends. Offsets remembered by the rows count from the
                        // column's start, so the move does not invalidate them.
                        kernel_col_index[new_start + new_space - inactive + k] =
                            kernel_col_index[cstart + old_space - inactive + k];
                        kernel_col_value[new_start + new_space - inactive + k] =
                            kernel_col_value[cstart + old_space - inactive + k];
                    }
                    kernel_col_start[c] = new_start;
                    kernel_col_space[c] = new_space;
                    // The fill loop below writes through cstart, which must follow the move.
                    cstart = new_start;
                }
                for (int k = 0; k < n; k++) {
                    const int r = pivot_col_rows[k];
                    if (!pivot_col_mark[r]) continue;
                    rowPatternAppend(r, c, kernel_col_active[c]);
                    const int slot = cstart + kernel_col_active[c]++;
                    kernel_col_index[slot] = r;
                    // The old value is zero here, so the update y - x * m reduces to -x * m.
                    kernel_col_value[slot] = -x * pivot_col_multiplier[r];
                    max_active = std::max(max_active, std::fabs(kernel_col_value[slot]));
                }
            }
            // The marks cleared for matched rows are set again, because the next column of row i
            // needs the full set.
            for (int k = 0; k < n; k++) pivot_col_mark[pivot_col_rows[k]] = 1;
            kernel_col_min_pivot[c] = pivot_threshold * max_active;
            // A column whose losses and fill balance out keeps its place in the lists.
            if (kernel_col_active[c] != c0) {
                colUnlink(c);
                colLink(c, kernel_col_active[c]);
            }
        }
        // Marks must all be zero before the next pivot, whose column may have other rows.
        for (int k = 0; k < n; k++) pivot_col_mark[pivot_col_rows[k]] = 0;
        for (int k = 0; k < n; k++) {
            const int r = pivot_col_rows[k];
            // Only rows with a net change move. A row of 5 that lost column j and gained one fill
            // entry is back at 5 and stays in its list.
            if (kernel_row_count[r] != row_count_before[r]) {
                rowUnlink(r);
                rowLink(r, kernel_row_count[r]);
            }
        }
    }
    nwork = -1;
    rank_deficiency = 0;
    // Reached only when every column got its pivot; the returns for time and rank deficiency add
    // none of this work to the tick.
    build_synthetic_tick += 20.0 * search_effort + 160.0 * pivot_effort + 80.0 * update_effort;
    return 0;
}
