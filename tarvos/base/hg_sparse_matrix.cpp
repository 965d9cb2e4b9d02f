/*
 * Stores a sparse matrix as packed vectors, by column, by row, or by row with each row split in
 * two, and edits, scales, multiplies and prices with it. Vector k occupies positions start_[k] to
 * start_[k + 1] - 1 of index_ and value_; the split form adds p_end_[k] as the end of the row's
 * front part. Some methods branch on format_, while others, such as deleteCols and collectColumn,
 * read start_ as column starts without converting. The price methods leave a product with the
 * transposed matrix in an HVector. Several routines keep thread-local scratch between calls.
 */
#include "tarvos/base/hg_sparse_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarvos/base/hg_matrix_assess.h"
#include "tarvos/base/hg_text.h"


namespace {

// Per-thread scratch of double-double accumulators for the scatter products.
std::vector<HgDoubleDouble>& quadScratch(int size) {
    // The scratch outlives the call, so storage is allocated only when a larger size comes.
    // Callers on one thread share this vector: a second call zeroes the sums of the first, so only
    // one result can be in use at a time. It may be longer than size, and only the first size
    // entries are sure to be zero.
    thread_local std::vector<HgDoubleDouble> scratch;
    if (static_cast<int>(scratch.size()) < size) scratch.resize(size);
    std::fill(scratch.begin(), scratch.begin() + size, HgDoubleDouble());
    return scratch;
}

// True when |value| of a double-double exceeds kHgTiny, judged in double-double.
inline bool quadAboveTiny(const HgDoubleDouble& v) {
    // Both parts are multiplied by the sign of the rounded sum, which gives the absolute value
    // without losing the low part.
    double sign = v.value() < 0 ? -1.0 : 1.0;
    HgDoubleDouble a(sign * v.hi, 0.0);
    // The threshold is taken off before the low part is added. If hi equals kHgTiny and lo is a
    // minute positive amount, hi + lo may round back to kHgTiny in a double, but here the
    // difference is 0 and lo alone decides.
    a += -kHgTiny;
    a += sign * v.lo;
    return a.value() > 0;
}

// A sum that cancels is stored as kHgZombie instead of 0, because priceByRowWithSwitch and
// collectColumn read 0 as "not listed yet". A plain 0 would make them list the same index twice.
inline double zombieOr(double v) { return std::fabs(v) < kHgTiny ? kHgZombie : v; }

// Whether every factor is a positive power of two 2^e with |e| <= 500: then
// the product of two of them and its reciprocal are exact, and dividing by
// the product is multiplying by the product of the reciprocals.
bool exactPowersOfTwo(const std::vector<double>& factors, std::size_t count) {
    if (factors.size() < count) return false;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t bits;
        std::memcpy(&bits, &factors[k], sizeof bits);
        const std::uint64_t exponent = bits >> 52;  // the sign bit is zero for positive factors
        // A power of two has an all-zero fraction field: 0.5 has exponent field 1022 and passes,
        // while 3 = 1.5 * 2 has a fraction bit set and fails. Zero, infinities and NaNs fall
        // outside the exponent range, and a negative factor does too, since its sign bit makes the
        // shifted value at least 2048. With |e| <= 500 a product stays within 2^-1000 to 2^1000,
        // where doubles are normal.
        if ((bits & 0xfffffffffffffull) != 0 || exponent < 1023 - 500 || exponent > 1023 + 500) return false;
    }
    return true;
}

}  // namespace

void HgSparseMatrix::clear() {
    format_ = MatrixFormat::kColwise;
    num_col_ = 0;
    num_row_ = 0;
    // Even with no vectors start_ holds one 0, so that start_[number of vectors] can be read as
    // the entry count.
    start_.assign(1, 0);
    p_end_.clear();
    index_.clear();
    value_.clear();
}

// Works from format_, the dimensions and start_, so these must be set first. If start_ has to
// grow, its new last element is 0 and the entries are dropped; if its length already fits, index_
// and value_ are cut or extended to the count it ends with.
void HgSparseMatrix::resizeStorage() {
    int num_vec = isColwise() ? num_col_ : num_row_;
    start_.resize(num_vec + 1, 0);
    if (isRowwisePartitioned())
        p_end_.resize(num_row_);
    else
        p_end_.clear();
    int num_nz = start_[num_vec];
    index_.resize(num_nz);
    value_.resize(num_nz);
}

// Turns the storage across by a counting sort. numVec() is read at the top, so the caller may
// change format_ only after this returns.
void HgSparseMatrix::transposeInPlace(int new_num_vec) {
    int old_num_vec = numVec();
    int num_nz = start_[old_num_vec];
    if (num_nz == 0) {
        start_.assign(new_num_vec + 1, 0);
        index_.clear();
        value_.clear();
        return;
    }
    std::vector<int> old_start = start_;
    std::vector<int> old_index = index_;
    std::vector<double> old_value = value_;
    std::vector<int> next(new_num_vec, 0);
    // next first counts the entries of each new vector and is later reused as the next free slot
    // in each. For columns {0, 1} and {0} the old index is 0, 1, 0, the counts are 2 and 1, and
    // the new starts are 0, 2, 3.
    for (int el = 0; el < num_nz; ++el) ++next[old_index[el]];
    start_.assign(new_num_vec + 1, 0);
    for (int k = 0; k < new_num_vec; ++k) start_[k + 1] = start_[k] + next[k];
    for (int k = 0; k < new_num_vec; ++k) next[k] = start_[k];
    index_.resize(num_nz);
    value_.resize(num_nz);
    // Old vectors are visited in ascending order, so the indices inside each new vector come out
    // ascending, even if the old ones were not sorted.
    for (int k = 0; k < old_num_vec; ++k) {
        for (int el = old_start[k]; el < old_start[k + 1]; ++el) {
            int slot = next[old_index[el]]++;
            index_[slot] = k;
            value_[slot] = old_value[el];
        }
    }
}

// A partitioned matrix is converted too. The transposition reads whole rows through start_, so the
// split is lost and p_end_ is emptied.
void HgSparseMatrix::ensureColwise() {
    if (isColwise()) return;
    transposeInPlace(num_col_);
    format_ = MatrixFormat::kColwise;
    p_end_.clear();
}

void HgSparseMatrix::ensureRowwise() {
    // A partitioned matrix already counts as row-wise and keeps its split.
    if (isRowwise() || isRowwisePartitioned()) return;
    transposeInPlace(num_row_);
    format_ = MatrixFormat::kRowwise;
}

namespace {

// Appends the num_new packed vectors of add (stored in the same direction) after the num_vec existing ones.
void appendPackedVectors(std::vector<int>& start, std::vector<int>& index, std::vector<double>& value, int num_vec,
                         const HgSparseMatrix& add, int num_new) {
    const int n = start[num_vec];
    const int n_new = add.start_[num_new];
    start.resize(num_vec + num_new + 1);
    // Each start of add is moved up by the n entries already present. If add has no entries, all
    // the new vectors are empty and start at n.
    for (int j = 0; j < num_new; ++j) start[num_vec + j] = n_new ? n + add.start_[j] : n;
    start[num_vec + num_new] = n + n_new;
    index.resize(n + n_new);
    value.resize(n + n_new);
    for (int el = 0; el < n_new; ++el) {
        index[n + el] = add.index_[el];
        value[n + el] = add.value_[el];
    }
}

// Inserts the num_new packed vectors of add (stored across the existing ones): entry (k, v) of new
// vector j goes to the end of existing vector k with index base + j.
void insertAcrossVectors(std::vector<int>& start, std::vector<int>& index, std::vector<double>& value, int num_vec,
                         int base, const HgSparseMatrix& add, int num_new) {
    // Makes room inside the existing arrays instead of building new ones. Take starts 0, 2, 3 and
    // one new vector with an entry in both existing vectors: the shifts are 0 and 1, the entry at
    // position 2 moves to 3, the starts become 0, 3, 5, and the new entries go to slots 2 and 4.
    const int n = start[num_vec];
    const int n_new = add.start_[num_new];
    index.resize(n + n_new);
    value.resize(n + n_new);
    std::vector<int> new_count(num_vec, 0);
    for (int el = 0; el < n_new; ++el) ++new_count[add.index_[el]];
    // Shift of vector k: new entries in all vectors before it.
    std::vector<int> shift(num_vec + 1, 0);
    for (int k = 0; k < num_vec; ++k) shift[k + 1] = shift[k] + new_count[k];
    // Vectors and their entries are moved from the last to the first, because each moves towards
    // the end; going forwards would overwrite entries not yet moved.
    for (int k = num_vec - 1; k >= 0; --k) {
        const int sk = shift[k];
        if (sk == 0) continue;
        for (int el = start[k + 1] - 1; el >= start[k]; --el) {
            index[el + sk] = index[el];
            value[el + sk] = value[el];
        }
    }
    std::vector<int> insert(num_vec);
    for (int k = 0; k < num_vec; ++k) {
        // The old length needs start[k + 1] before it is shifted, so this loop must run upwards.
        const int old_length = start[k + 1] - start[k];
        start[k] += shift[k];
        insert[k] = start[k] + old_length;
    }
    start[num_vec] = n + n_new;
    for (int j = 0; j < num_new; ++j)
        for (int el = add.start_[j]; el < add.start_[j + 1]; ++el) {
            const int slot = insert[add.index_[el]]++;
            index[slot] = base + j;
            value[slot] = add.value_[el];
        }
}

}  // namespace

// The argument is a copy, so converting it leaves the caller's matrix as it was. Its row indices
// must be below num_row_, since the row-wise path uses them unchecked to index per-row counts.
void HgSparseMatrix::addCols(HgSparseMatrix new_cols) {
    const int m = new_cols.num_col_;
    if (m == 0) return;
    new_cols.ensureColwise();
    // If the new columns hold more entries than a row-wise matrix has, the matrix is turned
    // column-wise, so that they can be appended rather than spread over the rows. On a tie it
    // stays row-wise.
    if (isRowwise() && numNonzeros() < new_cols.numNonzeros()) ensureColwise();
    if (isColwise())
        appendPackedVectors(start_, index_, value_, num_col_, new_cols, m);
    else
        insertAcrossVectors(start_, index_, value_, num_row_, num_col_, new_cols, m);
    // Raised last, as both helpers above need the old count, to find the end of the data or to
    // number the new columns.
    num_col_ += m;
}

// Mirrors addCols with the directions exchanged: rows are appended to row-wise storage and
// inserted across column-wise storage, which is first turned row-wise if it has fewer entries than
// the new rows.
void HgSparseMatrix::addRows(HgSparseMatrix new_rows) {
    const int m = new_rows.num_row_;
    if (m == 0) return;
    new_rows.ensureRowwise();
    if (isColwise() && numNonzeros() < new_rows.numNonzeros()) ensureRowwise();
    if (!isColwise())
        appendPackedVectors(start_, index_, value_, num_row_, new_rows, m);
    else
        insertAcrossVectors(start_, index_, value_, num_col_, num_row_, new_rows, m);
    num_row_ += m;
}

// Requires column-wise storage, as start_ is indexed by column. Kept ranges are slid down in
// place, which works because the write position never passes the read position.
void HgSparseMatrix::deleteCols(const HgIndexCollection& index_collection) {
    if (walkSelectsNothing(index_collection)) return;
    int out_from, out_to, in_from, in_to = -1, set_entry = 0;
    const int d = num_col_;
    int new_num_col = 0, new_num_nz = 0;
    const int limit = outInIndexLimit(index_collection);
    for (int k = 0; k < limit; ++k) {
        updateOutInIndex(index_collection, out_from, out_to, in_from, in_to, set_entry);
        // Columns before the first deleted range stay where they are, so writing starts right
        // behind them.
        if (k == 0) {
            new_num_col = out_from;
            new_num_nz = start_[out_from];
        }
        if (in_from <= in_to) {
            const int keep_from_el = start_[in_from];
            const int keep_to_el = start_[in_to + 1];
            for (int col = in_from; col <= in_to; ++col) {
                int s = start_[col];
                // Starts are rebased before the entries are copied, while new_num_nz still marks
                // where the kept range begins. With starts 0, 2, 3, 6 and column 1 deleted, column
                // 2 gets 2 + 3 - 3 = 2, its entries move from 3..5 to 2..4, and the final start is
                // 5.
                start_[new_num_col++] = new_num_nz + s - keep_from_el;
            }
            for (int el = keep_from_el; el < keep_to_el; ++el) {
                index_[new_num_nz] = index_[el];
                value_[new_num_nz] = value_[el];
                ++new_num_nz;
            }
        }
        if (in_to >= d - 1) break;
    }
    start_[new_num_col] = new_num_nz;
    start_.resize(new_num_col + 1);
    index_.resize(new_num_nz);
    value_.resize(new_num_nz);
    num_col_ = new_num_col;
}

// Requires column-wise storage. One pass renumbers the kept rows and closes the gaps, and the
// order of entries in each column is preserved.
void HgSparseMatrix::deleteRows(const HgIndexCollection& index_collection) {
    if (walkSelectsNothing(index_collection)) return;
    std::vector<int> new_index;
    const int new_num_row = keptIndexMap(index_collection, num_row_, new_index);
    int num_nz = 0;
    for (int c = 0; c < num_col_; ++c) {
        // Both limits are read before start_[c] is overwritten; start_[c + 1] still has its old
        // value at this point.
        int from = start_[c], to = start_[c + 1];
        start_[c] = num_nz;
        for (int el = from; el < to; ++el) {
            // A negative entry in the map marks a deleted row.
            int r = new_index[index_[el]];
            if (r < 0) continue;
            index_[num_nz] = r;
            value_[num_nz] = value_[el];
            ++num_nz;
        }
    }
    start_[num_col_] = num_nz;
    index_.resize(num_nz);
    value_.resize(num_nz);
    num_row_ = new_num_row;
}

// Copies columns from_col to to_col, both included, from a column-wise matrix that must be another
// object, since the members are overwritten as it is read. With to_col = from_col - 1 the slice
// has no columns. Row numbers are unchanged, and starts are rebased to 0.
void HgSparseMatrix::createColumnSlice(const HgSparseMatrix& matrix, int from_col, int to_col) {
    format_ = MatrixFormat::kColwise;
    num_col_ = to_col - from_col + 1;
    num_row_ = matrix.num_row_;
    int base = matrix.start_[from_col];
    int num_nz = matrix.start_[to_col + 1] - base;
    start_.resize(num_col_ + 1);
    for (int j = 0; j <= num_col_; ++j) start_[j] = matrix.start_[from_col + j] - base;
    index_.assign(matrix.index_.begin() + base, matrix.index_.begin() + base + num_nz);
    value_.assign(matrix.value_.begin() + base, matrix.value_.begin() + base + num_nz);
    p_end_.clear();
}

// Builds the row-wise copy of a column-wise matrix by the same counting sort as transposeInPlace,
// but leaves the source intact. The source must not be this object, as start_ is overwritten
// before the source's starts are read again.
void HgSparseMatrix::createRowwise(const HgSparseMatrix& matrix) {
    const int num_nz = matrix.start_[matrix.num_col_];
    format_ = MatrixFormat::kRowwise;
    num_col_ = matrix.num_col_;
    num_row_ = matrix.num_row_;
    std::vector<int> next(num_row_, 0);
    for (int el = 0; el < num_nz; ++el) ++next[matrix.index_[el]];
    start_.assign(num_row_ + 1, 0);
    for (int r = 0; r < num_row_; ++r) start_[r + 1] = start_[r] + next[r];
    for (int r = 0; r < num_row_; ++r) next[r] = start_[r];
    index_.resize(num_nz);
    value_.resize(num_nz);
    for (int c = 0; c < num_col_; ++c) {
        for (int el = matrix.start_[c]; el < matrix.start_[c + 1]; ++el) {
            int slot = next[matrix.index_[el]]++;
            index_[slot] = c;
            value_[slot] = matrix.value_[el];
        }
    }
}

// Places the entries of columns flagged in in_partition at the front of each row and the others
// behind them. A null in_partition puts every column in front. The source must be column-wise and
// a different object.
void HgSparseMatrix::createRowwisePartitioned(const HgSparseMatrix& matrix, const std::int8_t* in_partition) {
    const int num_nz = matrix.start_[matrix.num_col_];
    const int nr = matrix.num_row_;
    start_.resize(nr + 1);
    p_end_.assign(nr, 0);
    std::vector<int> other(nr, 0);
    for (int c = 0; c < matrix.num_col_; ++c) {
        bool in = !in_partition || in_partition[c];
        for (int el = matrix.start_[c]; el < matrix.start_[c + 1]; ++el) {
            if (in)
                ++p_end_[matrix.index_[el]];
            else
                ++other[matrix.index_[el]];
        }
    }
    start_[0] = 0;
    for (int r = 0; r < nr; ++r) start_[r + 1] = start_[r] + p_end_[r] + other[r];
    for (int r = 0; r < nr; ++r) {
        // p_end_ and other change here from counts to write positions, and other has to be set
        // first because it needs the front count. A row starting at 10 with 3 front and 2 other
        // entries gets positions 10 and 13; after the filling loop p_end_ has reached 13, the end
        // of the front part.
        other[r] = start_[r] + p_end_[r];
        p_end_[r] = start_[r];
    }
    index_.resize(num_nz);
    value_.resize(num_nz);
    for (int c = 0; c < matrix.num_col_; ++c) {
        bool in = !in_partition || in_partition[c];
        for (int el = matrix.start_[c]; el < matrix.start_[c + 1]; ++el) {
            int r = matrix.index_[el];
            int slot = in ? p_end_[r]++ : other[r]++;
            index_[slot] = c;
            value_[slot] = matrix.value_[el];
        }
    }
    format_ = MatrixFormat::kRowwisePartitioned;
    num_col_ = matrix.num_col_;
    num_row_ = nr;
}

namespace {
// The first position k >= from of the entries with index[k] == wanted, which
// the caller knows to exist below size (the number of entries). Four entries
// a step while four remain: a match past the wanted row can only come after
// the row's own entry, which is met first.
inline int findIndex(const int* index, int from, int size, int wanted) {
    int k = from;
#if defined(__SSE2__)
    const __m128i target = _mm_set1_epi32(wanted);
    for (; k + 4 <= size; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k));
        // Each of the four lanes gives one mask bit, and the lowest set bit is the earliest match:
        // a mask of binary 0100 means position k + 2.
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, target)));
        if (mask) return k + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (index[k] != wanted) ++k;
    return k;
}
}  // namespace

// Keeps the split current after a basis change: the entering column's entries leave the front
// parts and the leaving column's entries join them. column_matrix must be a column-wise copy of
// the same entries, and each column must be on the expected side, because findIndex has no stop
// for a missing entry. Variables from num_col_ upwards have no stored entries and are skipped.
void HgSparseMatrix::updatePartition(int entering_col, int leaving_col, const HgSparseMatrix& column_matrix) {
    const int size = static_cast<int>(index_.size());
    if (entering_col < num_col_) {
        for (int el = column_matrix.start_[entering_col]; el < column_matrix.start_[entering_col + 1]; ++el) {
            int r = column_matrix.index_[el];
            int k = findIndex(index_.data(), start_[r], size, entering_col);
            // The entry trades places with the last one in front, and then the boundary drops by
            // one. With start 10, boundary 13 and the column at 11, positions 11 and 12 are
            // swapped and the boundary becomes 12.
            int last = p_end_[r] - 1;
            std::swap(index_[k], index_[last]);
            std::swap(value_[k], value_[last]);
            --p_end_[r];
        }
    }
    if (leaving_col < num_col_) {
        for (int el = column_matrix.start_[leaving_col]; el < column_matrix.start_[leaving_col + 1]; ++el) {
            int r = column_matrix.index_[el];
            // The search begins at the boundary, since this column is still behind it. Its entry
            // is swapped into the first position there, which the raised boundary then takes into
            // the front part.
            int k = findIndex(index_.data(), p_end_[r], size, leaving_col);
            std::swap(index_[k], index_[p_end_[r]]);
            std::swap(value_[k], value_[p_end_[r]]);
            ++p_end_[r];
        }
    }
}

HgStatus HgSparseMatrix::assess(const HgLogOptions& log_options, const std::string& matrix_name,
                                double small_matrix_value, double large_matrix_value) {
    // The stored indices run over the other dimension, so the two sizes exchange roles with the
    // format.
    int vec_dim = isColwise() ? num_row_ : num_col_;
    int num_vec = isColwise() ? num_col_ : num_row_;
    return assessMatrix(log_options, matrix_name, vec_dim, num_vec, isRowwisePartitioned(), start_, p_end_, index_,
                        value_, small_matrix_value, large_matrix_value);
}

// Multiplies entry (r, c) by row[r] * col[c]. Rows are walked to start_[r + 1], so in partitioned
// storage both parts are scaled.
void HgSparseMatrix::applyScale(const HgScale& scale) {
    if (isColwise()) {
        for (int c = 0; c < num_col_; ++c)
            for (int el = start_[c]; el < start_[c + 1]; ++el)
                value_[el] *= (scale.row[index_[el]] * scale.col[c]);
    } else {
        for (int r = 0; r < num_row_; ++r)
            for (int el = start_[r]; el < start_[r + 1]; ++el)
                value_[el] *= (scale.row[r] * scale.col[index_[el]]);
    }
}

void HgSparseMatrix::unapplyScale(const HgScale& scale) {
    // The factors of the engine's scaling are powers of two: one division per
    // column and row instead of one per entry, with the same values.
    if (exactPowersOfTwo(scale.col, static_cast<std::size_t>(num_col_)) &&
        exactPowersOfTwo(scale.row, static_cast<std::size_t>(num_row_))) {
        thread_local std::vector<double> inverse;
        const bool colwise = isColwise();
        // inner is looked up through index_, outer by the stored vector, so a single loop serves
        // both directions.
        const std::vector<double>& inner = colwise ? scale.row : scale.col;
        const std::vector<double>& outer = colwise ? scale.col : scale.row;
        const int num_inner = colwise ? num_row_ : num_col_;
        const int num_outer = colwise ? num_col_ : num_row_;
        inverse.resize(num_inner);
        for (int i = 0; i < num_inner; ++i) inverse[i] = 1.0 / inner[i];
        for (int v = 0; v < num_outer; ++v) {
            const double inverse_outer = 1.0 / outer[v];
            // With row factor 4 and column factor 0.5, an entry 6 becomes 6 * (0.25 * 2) = 3, just
            // as 6 / (4 * 0.5) does.
            for (int el = start_[v]; el < start_[v + 1]; ++el) value_[el] *= inverse[index_[el]] * inverse_outer;
        }
        return;
    }
    if (isColwise()) {
        for (int c = 0; c < num_col_; ++c)
            for (int el = start_[c]; el < start_[c + 1]; ++el)
                value_[el] /= (scale.row[index_[el]] * scale.col[c]);
    } else {
        for (int r = 0; r < num_row_; ++r)
            for (int el = start_[r]; el < start_[r + 1]; ++el)
                value_[el] /= (scale.row[r] * scale.col[index_[el]]);
    }
}

// Computes A x, by scattering each column into per-row sums or by summing along each row. Products
// are rounded to double, and only their sums are held in double-double. result is zeroed before x
// is read, so the two must be different vectors.
void HgSparseMatrix::product(std::vector<double>& result, const std::vector<double>& x) const {
    result.assign(num_row_, 0.0);
    if (isColwise()) {
        std::vector<HgDoubleDouble>& sum = quadScratch(num_row_);
        for (int c = 0; c < num_col_; ++c)
            for (int el = start_[c]; el < start_[c + 1]; ++el) sum[index_[el]] += x[c] * value_[el];
        for (int r = 0; r < num_row_; ++r) result[r] = sum[r].value();
    } else {
        for (int r = 0; r < num_row_; ++r) {
            HgDoubleDouble sum;
            for (int el = start_[r]; el < start_[r + 1]; ++el) sum += x[index_[el]] * value_[el];
            result[r] = sum.value();
        }
    }
}

// Computes A'x with the roles of the two branches exchanged: column-wise storage sums along each
// column, row-wise storage scatters into per-column sums. Here too result and x must be different
// vectors.
void HgSparseMatrix::productTranspose(std::vector<double>& result, const std::vector<double>& x) const {
    result.assign(num_col_, 0.0);
    if (isColwise()) {
        for (int c = 0; c < num_col_; ++c) {
            HgDoubleDouble sum;
            for (int el = start_[c]; el < start_[c + 1]; ++el) sum += x[index_[el]] * value_[el];
            result[c] = sum.value();
        }
    } else {
        std::vector<HgDoubleDouble>& sum = quadScratch(num_col_);
        for (int r = 0; r < num_row_; ++r)
            for (int el = start_[r]; el < start_[r + 1]; ++el) sum[index_[el]] += x[r] * value_[el];
        for (int c = 0; c < num_col_; ++c) result[c] = sum[c].value();
    }
}

// Returns only the columns whose sum is not tiny, as matching lists of values and indices. Values
// are appended without clearing, so both vectors must come in empty or the lists would no longer
// match. x is read through its full array, not its index list.
void HgSparseMatrix::productTransposeQuad(std::vector<double>& result_value, std::vector<int>& result_index,
                                          const HVector& x) const {
    result_value.reserve(num_col_);
    result_index.reserve(num_col_);
    if (isColwise()) {
        for (int c = 0; c < num_col_; ++c) {
            HgDoubleDouble sum;
            for (int el = start_[c]; el < start_[c + 1]; ++el) sum += x.array[index_[el]] * value_[el];
            if (quadAboveTiny(sum)) {
                result_value.push_back(sum.value());
                result_index.push_back(c);
            }
        }
    } else {
        HgSparseQuadSum sum;
        sum.setup(num_col_);
        for (int r = 0; r < num_row_; ++r)
            for (int el = start_[r]; el < start_[r + 1]; ++el) sum.add(index_[el], x.array[r] * value_[el]);
        sum.dropTiny();
        result_index = sum.nonzero_index;
        for (int c : sum.nonzero_index) result_value.push_back(sum.values[c].lo + sum.values[c].hi);
    }
}


// Takes the product of each column with the dense array of the input, so its cost does not depend
// on how sparse that input is. Needs column-wise storage.
void HgSparseMatrix::priceByColumn(bool quad_precision, HVector& result, const HVector& column,
                                   int debug_report) const {
    (void)debug_report;
    // Plain loads of the column's entries: on the processors measured, AVX2
    // gathers of four of them took longer than the loads they replace.
    const int* start = start_.data();
    const int* index = index_.data();
    const double* value = value_.data();
    const double* x = column.array.data();
    double* out = result.array.data();
    int* list = result.index.data();
    int count = 0;
    for (int c = 0; c < num_col_; ++c) {
        double sum_value;
        if (quad_precision) {
            HgDoubleDouble sum;
            for (int el = start[c]; el < start[c + 1]; ++el) sum += x[index[el]] * value[el];
            sum_value = sum.value();
        } else {
            sum_value = 0;
            for (int el = start[c]; el < start[c + 1]; ++el) sum_value += x[index[el]] * value[el];
        }
        // Sums not above kHgTiny are not written at all, so result.array must be zero on entry or
        // stale values would stay in it.
        if (std::fabs(sum_value) > kHgTiny) {
            out[c] = sum_value;
            list[count++] = c;
        }
    }
    result.count = count;
}


void HgSparseMatrix::priceByRowDense(HVector& result, const HVector& column, int from_index, int debug_report) const {
    // A negative count means that the input has no usable index list, and all rows are then
    // visited in order.
    const bool dense_column = column.count < 0;
    const int n = dense_column ? num_row_ : column.count;
    // Plain loads and stores of the row's entries: on the processors
    // measured, AVX2 gathers of four of them took longer.
    const int* start = start_.data();
    // Partitioned rows are priced only up to p_end_, which leaves out the columns behind the
    // boundary. Otherwise start + 1 makes ends[r] the start of the next row.
    const int* ends = isRowwisePartitioned() ? p_end_.data() : start + 1;
    const int* index = index_.data();
    const double* value = value_.data();
    const double* x = column.array.data();
    const int* rows = column.index.data();
    double* out = result.array.data();
    // from_index is a position in the list, not a row number, unless the input is dense. Only the
    // array of result is updated; its list and count are left for the caller to rebuild.
    for (int k = from_index; k < n; ++k) {
        const int r = dense_column ? k : rows[k];
        const double multiplier = x[r];
        if (multiplier == 0) continue;
        const int row_end = ends[r];
        if (r == debug_report) printRowPrice(r, multiplier, row_end, result.array);
        for (int el = start[r]; el < row_end; ++el) {
            const int c = index[el];
            out[c] = zombieOr(multiplier * value[el] + out[c]);
        }
    }
}

// Double-double counterpart of priceByRowDense, with the same meaning of from_index and the same
// limit on partitioned rows. It adds to result, so sums begun elsewhere can be continued.
void HgSparseMatrix::priceByRowDenseQuad(std::vector<HgDoubleDouble>& result, const HVector& column, int from_index,
                                         int debug_report) const {
    (void)debug_report;
    const bool dense_column = column.count < 0;
    const int n = dense_column ? num_row_ : column.count;
    for (int k = from_index; k < n; ++k) {
        int r = dense_column ? k : column.index[k];
        double multiplier = column.array[r];
        if (multiplier == 0) continue;
        int row_end = isRowwisePartitioned() ? p_end_[r] : start_[r + 1];
        for (int el = start_[r]; el < row_end; ++el) {
            HgDoubleDouble& v = result[index_[el]];
            v += multiplier * value_[el];
            if (std::fabs(v.lo + v.hi) < kHgTiny) v = HgDoubleDouble(kHgZombie, 0.0);
        }
    }
}

// Prices row by row, first keeping an index list of the columns reached and then, once the result
// fills up, finishing with the dense loop and rebuilding the list by a scan. result must come in
// cleared, because a 0 in its array is taken as a column not yet listed.
void HgSparseMatrix::priceByRowWithSwitch(bool quad_precision, HVector& result, const HVector& column,
                                          double expected_density, double switch_density, int debug_report) const {
    thread_local HgSparseQuadSum quad;
    if (quad_precision) {
        if (static_cast<int>(quad.values.size()) != num_col_) quad.setup(num_col_);
        quad.clear();
    }
    const bool dense_column = column.count < 0;
    const int num_listed = dense_column ? num_row_ : column.count;
    // Counts the listed rows already applied. The dense loop resumes from here, so no row is
    // skipped or added twice; it stays 0 when the sparse loop is not entered.
    int next_index = 0;
    if (expected_density <= 0.1 && !dense_column) {
        for (; next_index < num_listed; ++next_index) {
            int r = column.index[next_index];
            int row_end = isRowwisePartitioned() ? p_end_[r] : start_[r + 1];
            int count = quad_precision ? static_cast<int>(quad.nonzero_index.size()) : result.count;
            // Tested before the row is applied, so the row that causes the switch is left whole
            // for the dense loop. With 1000 columns, 950 listed and a row of 60 entries, 1010 >=
            // 1000 ends the sparse loop.
            if (count + (row_end - start_[r]) >= num_col_) break;
            // With 1000 columns, 200 listed and a switch density of 0.1, the fill of 0.2 also ends
            // it.
            if (static_cast<double>(count) / num_col_ > switch_density) break;
            double multiplier = column.array[r];
            if (multiplier == 0) continue;
            if (r == debug_report) printRowPrice(r, multiplier, row_end, result.array);
            if (quad_precision) {
                for (int el = start_[r]; el < row_end; ++el) quad.add(index_[el], multiplier * value_[el]);
            } else {
                // A column joins the list when first reached, without a branch
                // (which columns are reached first follows no pattern); the
                // break above keeps count + row length below num_col_.
                for (int el = start_[r]; el < row_end; ++el) {
                    int c = index_[el];
                    double x0 = result.array[c];
                    result.index[result.count] = c;
                    result.count += x0 == 0;
                    result.array[c] = zombieOr(multiplier * value_[el] + x0);
                }
            }
        }
    }
    if (quad_precision) quad.dropTiny();
    if (next_index < num_listed) {
        if (quad_precision) {
            std::vector<HgDoubleDouble>& dense = quadScratch(num_col_);
            // The dense accumulators start from the sums gathered so far, including their low
            // parts, so the switch costs no precision.
            for (int c : quad.nonzero_index) dense[c] = quad.values[c];
            priceByRowDenseQuad(dense, column, next_index, debug_report);
            result.count = 0;
            // Columns have been reached without being listed, so the whole range is scanned: tiny
            // sums become 0 and the others form a new list in ascending order.
            for (int c = 0; c < num_col_; ++c) {
                double v = dense[c].lo + dense[c].hi;
                if (std::fabs(v) < kHgTiny) {
                    result.array[c] = 0;
                } else {
                    result.array[c] = v;
                    result.index[result.count++] = c;
                }
            }
        } else {
            priceByRowDense(result, column, next_index, debug_report);
            // The dense loop did not maintain the list, so it is rebuilt here from the array, and
            // the returned number becomes the new count.
            result.count = hgZeroTinyAndList(result.array.data(), num_col_, result.index.data(), kHgTiny);
        }
        return;
    }
    if (quad_precision) {
        result.count = static_cast<int>(quad.nonzero_index.size());
        for (int k = 0; k < result.count; ++k) {
            int c = quad.nonzero_index[k];
            result.index[k] = c;
            result.array[c] = quad.values[c].lo + quad.values[c].hi;
        }
        return;
    }
    if (result.count < 0) {
        for (int c = 0; c < num_col_; ++c)
            if (std::fabs(result.array[c]) < kHgTiny) result.array[c] = 0;
    } else {
        // The list is compacted in place; kept never exceeds k, so no unread index is overwritten.
        // This also takes out columns whose contributions cancelled.
        int kept = 0;
        for (int k = 0; k < result.count; ++k) {
            int c = result.index[k];
            if (std::fabs(result.array[c]) < kHgTiny)
                result.array[c] = 0;
            else
                result.index[kept++] = c;
        }
        result.count = kept;
    }
}

// Adds multiplier times one variable's column to result. Needs column-wise storage and an index
// list that matches the nonzeros of the array, since a 0 there means that the row has yet to be
// listed.
void HgSparseMatrix::collectColumn(HVector& result, int var, double multiplier) const {
    if (var < num_col_) {
        for (int el = start_[var]; el < start_[var + 1]; ++el) {
            int r = index_[el];
            double x0 = result.array[r];
            if (x0 == 0) result.index[result.count++] = r;
            result.array[r] = zombieOr(multiplier * value_[el] + x0);
        }
    } else {
        // Variables from num_col_ upwards stand for unit columns with an implied coefficient of 1:
        // with 5 columns, variable 7 touches only row 2.
        int r = var - num_col_;
        double x0 = result.array[r];
        if (x0 == 0) result.index[result.count++] = r;
        result.array[r] = zombieOr(multiplier + x0);
    }
}

// Prints the value each column of the row will have once the row is applied, so it must be called
// before the update. row_end comes from the caller because a partitioned row ends at p_end_. Rows
// without entries print nothing.
void HgSparseMatrix::printRowPrice(int row, double multiplier, int row_end,
                                   const std::vector<double>& result_values) const {
    if (row < 0 || start_[row] >= row_end) return;
    tarvo::text::fprint(stdout, "Row %d: value = %11.4g", row, multiplier);
    int k = 0;
    for (int el = start_[row]; el < row_end; ++el, ++k) {
        int c = index_[el];
        double v = zombieOr(multiplier * value_[el] + result_values[c]);
        // Starts a new line before every fifth entry, including the first, which sets the entries
        // apart from the heading.
        if (k % 5 == 0) tarvo::text::fprint(stdout, "\n");
        tarvo::text::fprint(stdout, "[%4d %11.4g] ", c, v);
    }
    tarvo::text::fprint(stdout, "\n");
}
