// Compressed-column matrix of the interior-point solver, with a queue for
// building it column by column, and the free functions on it: transpose,
// column selection, column dot products and scatters, and y += alpha A x,
// y += alpha A' x, y += A A' x.
#pragma once

#include <cstdint>
#include <vector>

namespace ipk {

class SparseMatrix {
 public:
  SparseMatrix() { resize(0, 0, 0); }
  SparseMatrix(SparseMatrix&& o) noexcept { *this = std::move(o); }
  SparseMatrix& operator=(SparseMatrix&& o) noexcept;
  SparseMatrix(const SparseMatrix&) = default;
  SparseMatrix& operator=(const SparseMatrix&) = default;

  int32_t rows() const { return nrow; }
  int32_t cols() const { return static_cast<int32_t>(colptr.size()) - 1; }
  int32_t entries() const { return colptr.back(); }
  int32_t begin(int32_t j) const { return colptr[j]; }
  int32_t end(int32_t j) const { return colptr[j + 1]; }
  int32_t index(int32_t p) const { return rowidx[p]; }
  double value(int32_t p) const { return values[p]; }

  void resize(int32_t nrow, int32_t ncol, int32_t nnz);
  void push_back(int32_t i, double x) {
    queued_index.push_back(i);
    queued_value.push_back(x);
  }
  void appendQueuedColumn();
  void SortIndices();

  int32_t nrow = 0;                   // number of rows
  std::vector<int32_t> colptr;        // ncol + 1 column pointers, colptr[0] = 0
  std::vector<int32_t> rowidx;        // >= colptr[ncol] row indices (spare slots beyond)
  std::vector<double> values;         // same length as rowidx
  std::vector<int32_t> queued_index;  // row indices of the column being built
  std::vector<double> queued_value;   // its values
};

void Transpose(const SparseMatrix& A, SparseMatrix& AT);
SparseMatrix CopyColumns(const SparseMatrix& A, const std::vector<int32_t>& cols);
double DotColumn(const SparseMatrix& A, int32_t j, const std::vector<double>& x);
void ScatterColumn(const SparseMatrix& A, int32_t j, double alpha, std::vector<double>& y);
void MultiplyAdd(const SparseMatrix& A, const std::vector<double>& x, double alpha,
                 std::vector<double>& y, char trans);
void AddNormalProduct(const SparseMatrix& A, const std::vector<double>& x,
                      std::vector<double>& y);

}  // namespace ipk
