/*
 * Edits, extracts from and evaluates the vectors and packed matrix of an LP. An index collection
 * picks columns or rows by interval, set or mask; walkRange bounds the loop over it, and a pass
 * either resolves one index or takes a whole selected run and the unselected run after it from
 * updateOutInIndex. The append and delete routines leave the dimension counts to the caller. Sets
 * in arbitrary order can be sorted along with their data first, since a set collection demands
 * increasing entries.
 */
#include "tarvos/model/hg_lp_ops.h"

#include <climits>
#include <cmath>

#include "tarvos/base/hg_numerics.h"

// Returns 0 on success, 1 or 2 for a negative count or dimension, 3 when entries do not strictly
// increase, and -(k + 1) when entry k is out of range. With dimension 8, {2, 5, 5} gives 3 and {1,
// 4, 9} gives -3. The collection is already filled when the entries are checked, so it must not be
// used after a nonzero result.
int createSetIndexCollection(HgIndexCollection& c, int num_set_entries, const int* set, int dimension) {
    if (num_set_entries < 0) return 1;
    if (dimension < 0) return 2;
    c.dimension_ = dimension;
    c.is_set_ = true;
    c.set_.assign(set, set + num_set_entries);
    c.set_num_entries_ = num_set_entries;
    // Starting far below zero lets an ordinary negative first entry through to the range check,
    // which reports its position.
    int previous = -INT_MAX;
    for (int k = 0; k < num_set_entries; ++k) {
        if (c.set_[k] <= previous) return 3;
        previous = c.set_[k];
    }
    for (int k = 0; k < num_set_entries; ++k)
        if (c.set_[k] < 0 || c.set_[k] >= dimension) return -(k + 1);
    return 0;
}

int createMaskIndexCollection(HgIndexCollection& c, const int* mask, int dimension) {
    if (dimension < 0) return 1;
    c.dimension_ = dimension;
    c.is_mask_ = true;
    c.mask_.assign(mask, mask + dimension);
    return 0;
}

// Gives the inclusive loop range for k: indices for an interval or mask, positions within set_ for
// a set. An empty set gives 0 .. -1, so callers' loops do not run.
void walkRange(const HgIndexCollection& c, int& first, int& last) {
    if (c.is_interval_) {
        first = c.from_;
        last = c.to_;
    } else if (c.is_set_) {
        first = 0;
        last = c.set_num_entries_ - 1;
    } else {
        first = 0;
        last = c.dimension_ - 1;
    }
}

// Length of the caller's data array for this collection. A mask needs one entry per index of the
// whole dimension, selected or not, because selectedIndexAt uses the index itself as the data
// position.
int userDataSize(const HgIndexCollection& c) {
    if (c.is_set_) return c.set_num_entries_;
    if (c.is_interval_) return c.to_ - c.from_ + 1;
    return c.dimension_;
}

// Turns loop value k into an LP index and a position in the caller's data. For the interval 3 ..
// 6, k = 5 gives index 5 and position 2; for the set {2, 5, 9}, k = 1 gives index 5 and position
// 1. Only a mask can return false, for an unselected index.
bool selectedIndexAt(const HgIndexCollection& c, int k, int& index, int& data_position) {
    if (c.is_interval_) {
        index = k;
        data_position = k - c.from_;
        return true;
    }
    if (c.is_set_) {
        index = c.set_[k];
        data_position = k;
        return true;
    }
    index = data_position = k;
    return c.mask_[k] != 0;
}

// Writes the new entries after the first num_col_ ones. num_col_ and the matrix are not changed
// here, so the caller must update them afterwards; raising num_col_ beforehand would misplace the
// data.
void appendColsToLpVectors(HgLp& lp, int num_new_col, const std::vector<double>& cost,
                           const std::vector<double>& lower, const std::vector<double>& upper) {
    if (num_new_col == 0) return;
    const int n = lp.num_col_;
    lp.col_cost_.resize(n + num_new_col);
    lp.col_lower_.resize(n + num_new_col);
    lp.col_upper_.resize(n + num_new_col);
    // An empty integrality_ means all columns are continuous and an empty name list means no
    // names, so neither is created here.
    if (!lp.integrality_.empty()) lp.integrality_.resize(n + num_new_col, HgVarType::kContinuous);
    if (!lp.col_names_.empty()) lp.col_names_.resize(n + num_new_col);
    for (int i = 0; i < num_new_col; ++i) {
        lp.col_cost_[n + i] = cost[i];
        lp.col_lower_[n + i] = lower[i];
        lp.col_upper_[n + i] = upper[i];
    }
}

void appendRowsToLpVectors(HgLp& lp, int num_new_row, const std::vector<double>& lower,
                           const std::vector<double>& upper) {
    if (num_new_row == 0) return;
    const int n = lp.num_row_;
    lp.row_lower_.resize(n + num_new_row);
    lp.row_upper_.resize(n + num_new_row);
    if (!lp.row_names_.empty()) lp.row_names_.resize(n + num_new_row);
    for (int i = 0; i < num_new_row; ++i) {
        lp.row_lower_[n + i] = lower[i];
        lp.row_upper_[n + i] = upper[i];
    }
}

// Closes the gaps in place by moving each kept run down. Deleting 1 .. 2 from five values moves
// entries 3 and 4 to 1 and 2. The vector keeps its length with stale values at the end, so the
// caller has to shrink it.
void deleteIndexedEntries(std::vector<double>& values, const HgIndexCollection& c) {
    int first, last;
    walkRange(c, first, last);
    if (first > last) return;
    const int d = c.dimension_;
    int out_from, out_to, in_from, in_to = -1, set_entry = 0, write = 0;
    for (int k = first; k <= last; ++k) {
        // One pass handles a whole run, not one index, so k merely limits the number of passes and
        // the breaks end the loop once the last index is covered.
        updateOutInIndex(c, out_from, out_to, in_from, in_to, set_entry);
        if (k == first) write = out_from;
        if (out_to >= d - 1) break;
        for (int i = in_from; i <= in_to; ++i) values[write++] = values[i];
        if (in_to >= d - 1) break;
    }
}

// Expands an empty integrality_ before writing, and empties it again if no column is left
// non-continuous, so that an all-continuous LP keeps its short form.
void applyIntegralityChanges(HgLp& lp, const HgIndexCollection& c, const HgVarType* new_integrality) {
    int first, last;
    walkRange(c, first, last);
    if (first > last) return;
    if (lp.integrality_.empty()) lp.integrality_.assign(lp.num_col_, HgVarType::kContinuous);
    for (int k = first; k <= last; ++k) {
        int index, position;
        if (selectedIndexAt(c, k, index, position)) lp.integrality_[index] = new_integrality[position];
    }
    bool any = false;
    for (int i = 0; i < lp.num_col_; ++i) any |= lp.integrality_[i] != HgVarType::kContinuous;
    if (!any) lp.integrality_.clear();
}

void applyCostChanges(HgLp& lp, const HgIndexCollection& c, const double* new_cost, double infinite_cost) {
    int first, last;
    walkRange(c, first, last);
    if (first > last) return;
    for (int k = first; k <= last; ++k) {
        int index, position;
        if (selectedIndexAt(c, k, index, position)) lp.col_cost_[index] = new_cost[position];
    }
    // The flag is only ever cleared here, not raised. The full scan is needed because an infinite
    // cost may remain in a column outside the collection.
    if (lp.has_infinite_cost_) {
        bool any = false;
        for (int i = 0; i < lp.num_col_; ++i) any |= std::fabs(lp.col_cost_[i]) >= infinite_cost;
        lp.has_infinite_cost_ = any;
    }
}

void applyBoundChanges(std::vector<double>& lower, std::vector<double>& upper, const HgIndexCollection& c,
                       const double* new_lower, const double* new_upper) {
    int first, last;
    walkRange(c, first, last);
    for (int k = first; k <= last; ++k) {
        int index, position;
        if (selectedIndexAt(c, k, index, position)) {
            lower[index] = new_lower[position];
            upper[index] = new_upper[position];
        }
    }
}

// Replaces, removes or inserts one entry of a column-wise matrix, shifting later entries and
// starts by one as needed. Removing an absent entry does nothing. Removal leaves index_ and value_
// at their old size, so the entry count must be read from the last start.
void changeLpCoefficient(HgLp& lp, int row, int col, double new_value, bool zero_new_value) {
    HgSparseMatrix& a = lp.a_matrix_;
    int found = -1;
    for (int el = a.start_[col]; el < a.start_[col + 1]; ++el)
        if (a.index_[el] == row) {
            found = el;
            break;
        }
    const int num_nz = a.start_[lp.num_col_];
    if (found >= 0) {
        if (!zero_new_value) {
            a.value_[found] = new_value;
            return;
        }
        for (int c = col + 1; c <= lp.num_col_; ++c) --a.start_[c];
        for (int el = found; el < num_nz - 1; ++el) {
            a.index_[el] = a.index_[el + 1];
            a.value_[el] = a.value_[el + 1];
        }
        return;
    }
    if (zero_new_value) return;
    // Read before the starts move. With starts {0, 2, 3}, an insertion in column 0 goes to slot 2,
    // the old entry there moves to 3, and the starts become {0, 3, 4}.
    const int insert_at = a.start_[col + 1];
    a.index_.resize(num_nz + 1);
    a.value_.resize(num_nz + 1);
    for (int c = col + 1; c <= lp.num_col_; ++c) ++a.start_[c];
    for (int el = num_nz; el > insert_at; --el) {
        a.index_[el] = a.index_[el - 1];
        a.value_[el] = a.value_[el - 1];
    }
    a.index_[insert_at] = row;
    a.value_[insert_at] = new_value;
}

// Copies the selected vectors of a matrix packed along the same dimension. Null outputs are
// skipped but num_vec and num_nz are still counted, so a first call can find the sizes to
// allocate.
void extractSelectedVectors(const HgIndexCollection& c, int dimension, const double* cost, const double* lower,
                            const double* upper, const HgSparseMatrix& matrix, int& num_vec, double* out_cost,
                            double* out_lower, double* out_upper, int& num_nz, int* out_start, int* out_index,
                            double* out_value) {
    num_vec = 0;
    num_nz = 0;
    int first, last;
    walkRange(c, first, last);
    if (first > last) return;
    int out_from, out_to, in_from, in_to = -1, set_entry = 0;
    for (int k = first; k <= last; ++k) {
        updateOutInIndex(c, out_from, out_to, in_from, in_to, set_entry);
        for (int i = out_from; i <= out_to; ++i) {
            if (out_cost && cost) out_cost[num_vec] = cost[i];
            if (out_lower) out_lower[num_vec] = lower[i];
            if (out_upper) out_upper[num_vec] = upper[i];
            // Rebases the start onto the entries already written. With starts {0, 2, 5, 9} and
            // vectors 1 .. 2 selected first, this gives 0 and 3. No closing start is written;
            // num_nz serves as the end of the last vector.
            if (out_start) out_start[num_vec] = matrix.start_[i] - matrix.start_[out_from] + num_nz;
            ++num_vec;
        }
        if (out_from <= out_to) {
            for (int el = matrix.start_[out_from]; el < matrix.start_[out_to + 1]; ++el) {
                if (out_index) out_index[num_nz] = matrix.index_[el];
                if (out_value) out_value[num_nz] = matrix.value_[el];
                ++num_nz;
            }
        }
        if (out_to >= dimension - 1 || in_to >= dimension - 1) break;
    }
}

// Extracts vectors that run across the matrix's packing, such as rows from a column-wise matrix.
// new_index maps an old index to its output position or -1; entries are counted per output vector,
// the counts become starts, and a second sweep places the entries.
void extractSelectedVectorsTransposed(const HgIndexCollection& c, int dimension, const double* cost,
                                      const double* lower, const double* upper, const HgSparseMatrix& matrix,
                                      int& num_vec, double* out_cost, double* out_lower, double* out_upper,
                                      int& num_nz, int* out_start, int* out_index, double* out_value) {
    num_vec = 0;
    num_nz = 0;
    std::vector<int> new_index(dimension, -1);
    if (c.is_mask_) {
        for (int i = 0; i < dimension; ++i)
            if (c.mask_[i]) new_index[i] = num_vec++;
    } else {
        int first, last;
        walkRange(c, first, last);
        int out_from, out_to, in_from, in_to = -1, set_entry = 0;
        for (int k = first; k <= last; ++k) {
            updateOutInIndex(c, out_from, out_to, in_from, in_to, set_entry);
            for (int i = out_from; i <= out_to; ++i) new_index[i] = num_vec++;
            if (in_to >= dimension - 1) break;
        }
    }
    if (num_vec == 0) return;
    for (int i = 0; i < dimension; ++i) {
        int p = new_index[i];
        if (p < 0) continue;
        if (out_lower) out_lower[p] = lower[i];
        if (out_upper) out_upper[p] = upper[i];
        if (out_cost && cost) out_cost[p] = cost[i];
    }
    const int num_packed = static_cast<int>(matrix.start_.size()) - 1;
    std::vector<int> count(num_vec, 0);
    for (int j = 0; j < num_packed; ++j)
        for (int el = matrix.start_[j]; el < matrix.start_[j + 1]; ++el)
            if (new_index[matrix.index_[el]] >= 0) ++count[new_index[matrix.index_[el]]];
    // Without out_start only the total is returned, and out_index and out_value are not written
    // even if given.
    if (!out_start) {
        for (int n : count) num_nz += n;
        return;
    }
    out_start[0] = 0;
    // Counts {2, 1, 3} give starts {0, 2, 3} and, below, num_nz = 3 + 3 = 6.
    for (int p = 0; p + 1 < num_vec; ++p) out_start[p + 1] = out_start[p] + count[p];
    num_nz = out_start[num_vec - 1] + count[num_vec - 1];
    if (!out_index && !out_value) return;
    std::vector<int> next(out_start, out_start + num_vec);
    for (int j = 0; j < num_packed; ++j)
        for (int el = matrix.start_[j]; el < matrix.start_[j + 1]; ++el) {
            int p = new_index[matrix.index_[el]];
            if (p < 0) continue;
            int slot = next[p]++;
            if (out_index) out_index[slot] = j;
            if (out_value) out_value[slot] = matrix.value_[el];
        }
}

HgStatus calculateColDuals(const HgLp& lp, HgSolution& solution) {
    // A wrong number of row duals or a matrix not stored by columns fails before col_dual is
    // touched.
    if (static_cast<int>(solution.row_dual.size()) != lp.num_row_ || !lp.a_matrix_.isColwise()) return HgStatus::kError;
    solution.col_dual.resize(lp.num_col_);
    for (int c = 0; c < lp.num_col_; ++c) {
        HgDoubleDouble sum;
        for (int el = lp.a_matrix_.start_[c]; el < lp.a_matrix_.start_[c + 1]; ++el)
            sum += solution.row_dual[lp.a_matrix_.index_[el]] * lp.a_matrix_.value_[el];
        sum += lp.col_cost_[c];
        solution.col_dual[c] = sum.value();
    }
    return HgStatus::kOk;
}

// Adds each column's contribution to one HgDoubleDouble sum per row and converts to double only at
// the end, which limits the rounding error that assessPrimalSolution would otherwise see as a
// residual.
HgStatus calculateRowValuesQuad(const HgLp& lp, const std::vector<double>& col_value, std::vector<double>& row_value) {
    if (static_cast<int>(col_value.size()) != lp.num_col_ || !lp.a_matrix_.isColwise()) return HgStatus::kError;
    std::vector<HgDoubleDouble> sum(lp.num_row_);
    for (int c = 0; c < lp.num_col_; ++c)
        for (int el = lp.a_matrix_.start_[c]; el < lp.a_matrix_.start_[c + 1]; ++el)
            sum[lp.a_matrix_.index_[el]] += lp.a_matrix_.value_[el] * col_value[c];
    row_value.resize(lp.num_row_);
    for (int r = 0; r < lp.num_row_; ++r) row_value[r] = sum[r].value();
    return HgStatus::kOk;
}

void sliceMatrixForMip(int num_row, int num_col, const std::vector<int>& start, const std::vector<int>& index,
                       const std::vector<double>& value, std::vector<int>& row_start, std::vector<int>& row_index,
                       std::vector<double>& row_value) {
    // entries past the last column's end are spare room, not matrix entries
    const int num_nz = static_cast<int>(start.size()) > num_col ? start[num_col] : 0;
    std::vector<int> count(num_row, 0);
    for (int el = 0; el < num_nz; ++el) ++count[index[el]];
    // Row counts {1, 0, 2} give row_start {0, 1, 1, 3}; an empty row has equal start and end.
    row_start.assign(num_row + 1, 0);
    for (int i = 1; i <= num_row; ++i) row_start[i] = row_start[i - 1] + count[i - 1];
    row_index.resize(num_nz);
    row_value.resize(num_nz);
    std::vector<int> next(row_start.begin(), row_start.end() - 1);
    // Visiting columns in order leaves the column indices of each row ascending.
    for (int c = 0; c < num_col; ++c)
        for (int el = start[c]; el < start[c + 1]; ++el) {
            int slot = next[index[el]]++;
            row_index[slot] = c;
            row_value[slot] = value[el];
        }
}

double vectorSquaredNorm(std::vector<double> v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return sum;
}

// Sorts key[1 .. n] into increasing order, moving companion along with it; slot 0 is unused, so
// both arrays need n + 1 entries. The largest key is swapped to the end and the rest sifted again:
// heap 7, 2, 5 becomes 5, 2, 7 and then 2, 5, 7. Equal keys may change their relative order.
void heapSortPairs(int* key, int* companion, int n) {
    auto siftDown = [&](int i, int size) {
        int held_key = key[i], held_companion = companion[i];
        int j = 2 * i;
        while (j <= size) {
            if (j < size && key[j] < key[j + 1]) ++j;
            if (key[j] < held_key) break;
            key[j / 2] = key[j];
            companion[j / 2] = companion[j];
            j *= 2;
        }
        // Whether the loop ran out or broke off, j / 2 is the vacated slot.
        key[j / 2] = held_key;
        companion[j / 2] = held_companion;
    };
    for (int i = n / 2; i >= 1; --i) siftDown(i, n);
    for (int i = n; i >= 2; --i) {
        std::swap(key[1], key[i]);
        std::swap(companion[1], companion[i]);
        siftDown(1, i - 1);
    }
}

namespace {
// Sorts set in place and returns where each entry came from: {7, 2, 5} becomes {2, 5, 7} with
// order {1, 2, 0}.
std::vector<int> sortedOrder(int n, int* set) {
    std::vector<int> key(n + 1), companion(n + 1);
    for (int k = 0; k < n; ++k) {
        key[k + 1] = set[k];
        companion[k + 1] = k;
    }
    heapSortPairs(key.data(), companion.data(), n);
    for (int k = 0; k < n; ++k) set[k] = key[k + 1];
    return std::vector<int>(companion.begin() + 1, companion.end());
}
}  // namespace

// Overwrites set with its sorted form and permutes up to three data arrays to match, skipping a
// pair if either pointer is null. Outputs must not overlap their inputs, which are still read
// after writing starts. Duplicates are kept, so createSetIndexCollection would then return 3.
void sortIndexSetAndData(int num_entries, int* set, const double* data0, const double* data1, const double* data2,
                         double* sorted_data0, double* sorted_data1, double* sorted_data2) {
    if (num_entries <= 0) return;
    std::vector<int> order = sortedOrder(num_entries, set);
    for (int k = 0; k < num_entries; ++k) {
        if (data0 && sorted_data0) sorted_data0[k] = data0[order[k]];
        if (data1 && sorted_data1) sorted_data1[k] = data1[order[k]];
        if (data2 && sorted_data2) sorted_data2[k] = data2[order[k]];
    }
}

void sortIndexSetAndByteData(int num_entries, int* set, const std::uint8_t* data, std::uint8_t* sorted_data) {
    if (num_entries <= 0) return;
    std::vector<int> order = sortedOrder(num_entries, set);
    if (data && sorted_data)
        for (int k = 0; k < num_entries; ++k) sorted_data[k] = data[order[k]];
}
