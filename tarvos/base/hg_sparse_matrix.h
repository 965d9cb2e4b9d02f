#pragma once
// The engine's compressed sparse matrix.
//
// Column-wise (kColwise): vector k is column k, index_ holds rows.
// Row-wise (kRowwise): vector k is row k, index_ holds columns.
// Partitioned row-wise (kRowwisePartitioned): each row holds first its
//   entries in the partition (start_[r] .. p_end_[r]-1, ascending columns),
//   then the others (.. start_[r+1]-1).
// start_ has one entry per vector plus one; start_[0] = 0 and the last entry
// is the number of nonzeros. Products accumulate in double-double.
#include <cstdint>
#include <string>
#include <vector>

#include "tarvos/base/hg_index_collection.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_scale.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_vector.h"

enum class MatrixFormat : int { kColwise = 1, kRowwise = 2, kRowwisePartitioned = 3 };

// Entries whose magnitude falls below this are treated as cancelled.
inline constexpr double kHgTiny = 1e-14;
// Marks a listed entry that cancelled to nothing (plain and double-double forms).
inline constexpr double kHgZombie = 1e-50;
inline constexpr double kHgZombieQuad = 2.2250738585072014e-308;

// Sparse accumulator of double-double values.
struct HgSparseQuadSum {
    std::vector<HgDoubleDouble> values;  // one pair per position
    std::vector<int> nonzero_index;      // listed positions, in order of first arrival

    void setup(int dimension) {
        values.assign(dimension, HgDoubleDouble());
        nonzero_index.clear();
        nonzero_index.reserve(dimension);
    }
    // Inlined into the callers' loops: on short rows the call costs more than the addition.
    __attribute__((always_inline)) void add(int position, double value) {
        HgDoubleDouble& v = values[position];
        double current = v.lo + v.hi;
        if (current != 0.0 || current != current) {
            v += value;
        } else {
            v = HgDoubleDouble(value, 0.0);
            nonzero_index.push_back(position);
        }
        if (v.lo + v.hi == 0.0) v = HgDoubleDouble(kHgZombieQuad, 0.0);
    }
    void dropTiny() {
        int live = static_cast<int>(nonzero_index.size());
        for (int i = live - 1; i >= 0; --i) {
            int pos = nonzero_index[i];
            if (std::fabs(values[pos].lo + values[pos].hi) <= kHgTiny) {
                values[pos] = HgDoubleDouble(0.0, 0.0);
                --live;
                std::swap(nonzero_index[i], nonzero_index[live]);
            }
        }
        nonzero_index.resize(live);
    }
    void clear() {
        for (int pos : nonzero_index) values[pos] = HgDoubleDouble();
        nonzero_index.clear();
    }
};

class HgSparseMatrix {
public:
    MatrixFormat format_ = MatrixFormat::kColwise;  // storage format
    int num_col_ = 0;                               // number of columns
    int num_row_ = 0;                               // number of rows
    std::vector<int> start_;                        // vectors + 1 entries
    std::vector<int> p_end_;                        // partitioned storage: one entry per row
    std::vector<int> index_;                        // row (column-wise) or column of each entry
    std::vector<double> value_;                     // value of each entry

    HgSparseMatrix() { clear(); }

    bool isColwise() const { return format_ == MatrixFormat::kColwise; }
    bool isRowwise() const { return format_ == MatrixFormat::kRowwise; }
    bool isRowwisePartitioned() const { return format_ == MatrixFormat::kRowwisePartitioned; }
    int numVec() const { return isColwise() ? num_col_ : num_row_; }
    int numNonzeros() const { return start_[numVec()]; }

    void clear();
    void resizeStorage();
    void ensureColwise();
    void ensureRowwise();

    void addCols(HgSparseMatrix new_cols);
    void addRows(HgSparseMatrix new_rows);
    void deleteCols(const HgIndexCollection& index_collection);
    void deleteRows(const HgIndexCollection& index_collection);

    void createColumnSlice(const HgSparseMatrix& matrix, int from_col, int to_col);
    void createRowwise(const HgSparseMatrix& matrix);
    void createRowwisePartitioned(const HgSparseMatrix& matrix, const std::int8_t* in_partition = nullptr);
    void updatePartition(int entering_col, int leaving_col, const HgSparseMatrix& column_matrix);

    HgStatus assess(const HgLogOptions& log_options, const std::string& matrix_name, double small_matrix_value,
                    double large_matrix_value);
    void applyScale(const HgScale& scale);
    void unapplyScale(const HgScale& scale);

    void product(std::vector<double>& result, const std::vector<double>& x) const;
    void productTranspose(std::vector<double>& result, const std::vector<double>& x) const;
    void productTransposeQuad(std::vector<double>& result_value, std::vector<int>& result_index,
                              const HVector& x) const;
    void priceByColumn(bool quad_precision, HVector& result, const HVector& column, int debug_report = -2) const;
    void priceByRowWithSwitch(bool quad_precision, HVector& result, const HVector& column, double expected_density,
                              double switch_density, int debug_report = -2) const;
    void priceByRowDense(HVector& result, const HVector& column, int from_index, int debug_report = -2) const;
    void priceByRowDenseQuad(std::vector<HgDoubleDouble>& result, const HVector& column, int from_index,
                             int debug_report = -2) const;
    void collectColumn(HVector& result, int var, double multiplier) const;
    void printRowPrice(int row, double multiplier, int row_end, const std::vector<double>& result_values) const;

private:
    void transposeInPlace(int new_num_vec);
};
