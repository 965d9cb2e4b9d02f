/*
 * Implements compressed-column storage and the kernels that run on it. Columns are built by
 * queueing entries and then appending the queue, which is how CopyColumns assembles its result.
 * Readers go through colptr, so spare slots at the end of rowidx and values are harmless. The
 * product kernels add to y and leave zeroing it to the caller.
 */
#include "tarvos/ipm/ipk/sparse_matrix.h"

#include <algorithm>
#include <utility>

namespace ipk {

// Leaves the source as a valid 0 x 0 matrix. Its colptr must keep one zero, or cols() would give
// -1 and entries() would read an empty vector.
SparseMatrix& SparseMatrix::operator=(SparseMatrix&& o) noexcept {
  if (this == &o) return *this;
  nrow = o.nrow;
  colptr = std::move(o.colptr);
  rowidx = std::move(o.rowidx);
  values = std::move(o.values);
  queued_index = std::move(o.queued_index);
  queued_value = std::move(o.queued_value);
  o.nrow = 0;
  o.colptr.assign(1, 0);
  o.rowidx.clear();
  o.values.clear();
  o.queued_index.clear();
  o.queued_value.clear();
  return *this;
}

// All columns are empty afterwards, since colptr is zeroed; the caller fills in pointers and
// entries. Old entries are not cleared, and a queued column is left alone.
void SparseMatrix::resize(int32_t nr, int32_t nc, int32_t nnz) {
  nrow = nr;
  colptr.assign(nc + 1, 0);
  rowidx.resize(nnz);
  values.resize(nnz);
  colptr.shrink_to_fit();
  rowidx.shrink_to_fit();
  values.shrink_to_fit();
}

// With colptr {0,2} and three queued entries, colptr becomes {0,2,5}. An empty queue appends an
// empty column.
void SparseMatrix::appendQueuedColumn() {
  const int32_t k = colptr.back();
  const int32_t q = static_cast<int32_t>(queued_index.size());
  const int32_t k2 = k + q;
  if (static_cast<int32_t>(rowidx.size()) < k2) {
    rowidx.resize(k2);
    values.resize(k2);
  }
  std::copy(queued_index.begin(), queued_index.end(), rowidx.begin() + k);
  std::copy(queued_value.begin(), queued_value.end(), values.begin() + k);
  colptr.push_back(k2);
  queued_index.clear();
  queued_value.clear();
}

void SparseMatrix::SortIndices() {
  bool sorted = true;
  for (int32_t j = 0; j < cols() && sorted; ++j)
    for (int32_t p = begin(j); p + 1 < end(j); ++p)
      if (rowidx[p + 1] < rowidx[p]) {
        sorted = false;
        break;
      }
  if (sorted) return;
  // One buffer serves all columns, so no column may hold more than nrow entries.
  std::vector<std::pair<int32_t, double>> work(nrow);
  for (int32_t j = 0; j < cols(); ++j) {
    const int32_t b = begin(j), n = end(j) - b;
    for (int32_t t = 0; t < n; ++t) work[t] = {rowidx[b + t], values[b + t]};
    std::sort(work.begin(), work.begin() + n);
    for (int32_t t = 0; t < n; ++t) {
      rowidx[b + t] = work[t].first;
      values[b + t] = work[t].second;
    }
  }
}

// A counting sort by row. Row counts {2,0,1} turn into start positions {0,2,2} and colptr
// {0,2,2,3}. AT must be a different matrix from A, because it is resized before A is read.
void Transpose(const SparseMatrix& A, SparseMatrix& AT) {
  const int32_t m = A.rows(), n = A.cols(), k = A.entries();
  AT.resize(n, m, k);
  std::vector<int32_t> work(m, 0);
  for (int32_t p = 0; p < k; ++p) ++work[A.rowidx[p]];
  int32_t sum = 0;
  for (int32_t i = 0; i < m; ++i) {
    AT.colptr[i] = sum;
    const int32_t c = work[i];
    work[i] = sum;
    sum += c;
  }
  AT.colptr[m] = sum;
  // Visiting columns in ascending order leaves the indices in each column of AT sorted.
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = A.begin(j); p < A.end(j); ++p) {
      const int32_t put = work[A.rowidx[p]]++;
      AT.rowidx[put] = j;
      AT.values[put] = A.values[p];
    }
}

SparseMatrix CopyColumns(const SparseMatrix& A, const std::vector<int32_t>& cols) {
  SparseMatrix B;
  B.resize(A.rows(), 0, 0);
  for (int32_t j : cols) {
    for (int32_t p = A.begin(j); p < A.end(j); ++p) B.push_back(A.rowidx[p], A.values[p]);
    B.appendQueuedColumn();
  }
  return B;
}

double DotColumn(const SparseMatrix& A, int32_t j, const std::vector<double>& x) {
  double d = 0.0;
  for (int32_t p = A.begin(j); p < A.end(j); ++p) d += x[A.rowidx[p]] * A.values[p];
  return d;
}

void ScatterColumn(const SparseMatrix& A, int32_t j, double alpha, std::vector<double>& y) {
  for (int32_t p = A.begin(j); p < A.end(j); ++p) y[A.rowidx[p]] += alpha * A.values[p];
}

// Only an uppercase 'T' selects the transpose; any other character gives the plain product. x and
// y must not be the same vector, since y changes while x is still being read.
void MultiplyAdd(const SparseMatrix& A, const std::vector<double>& x, double alpha,
                 std::vector<double>& y, char trans) {
  const int32_t n = A.cols();
  if (trans == 'T') {
    for (int32_t j = 0; j < n; ++j) y[j] += alpha * DotColumn(A, j, x);
  } else {
    for (int32_t j = 0; j < n; ++j) {
      const double f = alpha * x[j];
      for (int32_t p = A.begin(j); p < A.end(j); ++p) y[A.rowidx[p]] += f * A.values[p];
    }
  }
}

// Handles each column as a dot product followed by a scatter, so A A' is never formed.
void AddNormalProduct(const SparseMatrix& A, const std::vector<double>& x,
                      std::vector<double>& y) {
  const int32_t n = A.cols();
  for (int32_t j = 0; j < n; ++j) {
    const double s = DotColumn(A, j, x);
    for (int32_t p = A.begin(j); p < A.end(j); ++p) y[A.rowidx[p]] += s * A.values[p];
  }
}

}  // namespace ipk
