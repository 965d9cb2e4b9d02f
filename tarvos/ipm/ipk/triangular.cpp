/*
 * Solves triangular systems on factors stored by column and uses such solves to judge an LU
 * factorisation. One measure bounds the norm of a factor's inverse from below; the other compares
 * the factors with the matrix they came from. Both build their right-hand side while solving,
 * picking each +1 or -1 so that the solution grows. For the second, StabilityEstimate rebuilds the
 * permuted matrix with FactoredMatrix, runs the two signed solves and scales their residuals by
 * norms.
 */
#include "tarvos/ipm/ipk/triangular.h"

#include <cmath>

#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

// Overwrites the right-hand side x with the solution and returns how many of its entries are
// nonzero. Any trans other than 't' means a plain solve, and a null uplo means lower. An explicit
// diagonal is read by position, without a test that it is there.
int32_t SolveTriangular(const SparseMatrix& A, std::vector<double>& x, char trans,
                        const char* uplo, int unit_diag) {
  const int32_t n = A.cols();
  const bool upper = uplo && (uplo[0] == 'u' || uplo[0] == 'U');
  const bool explicit_diag = !unit_diag;
  const int32_t* Ap = A.colptr.data();
  const int32_t* Ai = A.rowidx.data();
  const double* Ax = A.values.data();
  int32_t count = 0;
  if (trans != 't') {
    if (!upper) {
      // Column-wise elimination, where x[j] is final once its turn comes. With columns (2, 1) and
      // (4) and x = (2, 9), x[0] becomes 1, then x[1] becomes 9 - 1 = 8 and 8 / 4 = 2.
      for (int32_t j = 0; j < n; ++j) {
        int32_t b = Ap[j];
        if (explicit_diag) x[j] /= Ax[b++];
        const double xj = x[j];
        if (xj == 0.0) continue;
        for (int32_t p = b; p < Ap[j + 1]; ++p) x[Ai[p]] -= xj * Ax[p];
        ++count;
      }
    } else {
      for (int32_t j = n - 1; j >= 0; --j) {
        int32_t e = Ap[j + 1];
        if (explicit_diag) x[j] /= Ax[--e];
        const double xj = x[j];
        if (xj == 0.0) continue;
        for (int32_t p = Ap[j]; p < e; ++p) x[Ai[p]] -= xj * Ax[p];
        ++count;
      }
    }
  } else {
    if (!upper) {
      // The rows of the transpose are the stored columns, so each step is a dot product with
      // entries already solved. For a lower factor those lie below j, hence the descending order.
      for (int32_t j = n - 1; j >= 0; --j) {
        int32_t b = Ap[j];
        const int32_t d = b;
        if (explicit_diag) ++b;
        double s = 0.0;
        for (int32_t p = b; p < Ap[j + 1]; ++p) s += Ax[p] * x[Ai[p]];
        x[j] -= s;
        if (explicit_diag) x[j] /= Ax[d];
        if (x[j] != 0.0) ++count;
      }
    } else {
      for (int32_t j = 0; j < n; ++j) {
        int32_t e = Ap[j + 1];
        if (explicit_diag) --e;
        double s = 0.0;
        for (int32_t p = Ap[j]; p < e; ++p) s += Ax[p] * x[Ai[p]];
        x[j] -= s;
        if (explicit_diag) x[j] /= Ax[e];
        if (x[j] != 0.0) ++count;
      }
    }
  }
  return count;
}

double MatrixInfnorm(const SparseMatrix& A) {
  std::vector<double> rowsum(A.rows(), 0.0);
  for (int32_t p = 0; p < A.entries(); ++p) rowsum[A.rowidx[p]] += std::fabs(A.values[p]);
  double m = 0.0;
  for (double v : rowsum) m = std::max(m, v);
  return m;
}

// Solves T'y = b with b of +1 and -1, then Tz = y, and returns the larger of max |y| and |z|_1 /
// |y|_1. Up to rounding, each is a lower bound on the 1-norm of the inverse.
double TriangularInverseNormEstimate(const SparseMatrix& T, const char* uplo, int unit_diag) {
  const int32_t n = T.rows();
  const bool upper = uplo && (uplo[0] == 'u' || uplo[0] == 'U');
  std::vector<double> y(n, 0.0);
  auto step = [&](int32_t i) {
    int32_t b = T.begin(i), e = T.end(i);
    int32_t d = -1;
    if (!unit_diag) {
      if (upper)
        d = --e;
      else
        d = b++;
    }
    double s = 0.0;
    for (int32_t p = b; p < e; ++p) s -= T.values[p] * y[T.rowidx[p]];
    // The added 1 takes the sign of s, so the magnitude grows before the division: s = -0.5 gives
    // -1.5.
    y[i] = s + (s >= 0 ? 1.0 : -1.0);
    if (d >= 0) y[i] /= T.values[d];
  };
  if (upper)
    for (int32_t i = 0; i < n; ++i) step(i);
  else
    for (int32_t i = n - 1; i >= 0; --i) step(i);
  double sum1 = 0, big = 0;
  for (double v : y) {
    sum1 += std::fabs(v);
    big = std::max(big, std::fabs(v));
  }
  SolveTriangular(T, y, 'n', uplo, unit_diag);
  double sum2 = 0;
  for (double v : y) sum2 += std::fabs(v);
  const double r = sum2 / sum1;
  return big > r ? big : r;
}

SparseMatrix FactoredMatrix(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                            const double* Bx, const std::vector<int32_t>& rowperm,
                            const std::vector<int32_t>& colperm,
                            const std::vector<int32_t>& dependent) {
  const int32_t m = static_cast<int32_t>(rowperm.size());
  const std::vector<int32_t> rowinv = InversePermutation(rowperm);
  std::vector<bool> marked(m, false);
  // These are positions in the pivot order, not column numbers of B; each gets a unit column in
  // place of column colperm[j].
  for (int32_t k : dependent) marked.at(k) = true;
  SparseMatrix F;
  F.resize(m, 0, 0);
  for (int32_t j = 0; j < m; ++j) {
    if (marked[j]) {
      F.push_back(j, 1.0);
    } else {
      const int32_t c = colperm[j];
      for (int32_t p = Bbegin[c]; p < Bend[c]; ++p) F.push_back(rowinv.at(Bi[p]), Bx[p]);
    }
    F.appendQueuedColumn();
  }
  return F;
}

void SignedSolve(const SparseMatrix& L, const SparseMatrix& U, std::vector<double>& x,
                 std::vector<double>& y) {
  const int32_t m = static_cast<int32_t>(x.size());
  y.assign(m, 0.0);
  for (int32_t i = 0; i < m; ++i) {
    // The sign agrees with what elimination has left in y[i]. L stores no diagonal, so y[i] needs
    // no division.
    x[i] = y[i] >= 0 ? 1.0 : -1.0;
    y[i] += x[i];
    for (int32_t p = L.begin(i); p < L.end(i); ++p) y[L.rowidx[p]] -= y[i] * L.values[p];
  }
  SolveTriangular(U, y, 'n', "upper", 0);
}

void SignedSolveTransposed(const SparseMatrix& L, const SparseMatrix& U,
                           std::vector<double>& x, std::vector<double>& y) {
  const int32_t m = static_cast<int32_t>(x.size());
  y.assign(m, 0.0);
  for (int32_t i = 0; i < m; ++i) {
    double s = 0.0;
    // The loop takes in the diagonal entry too, but y[i] is still 0 from assign, so that term adds
    // nothing.
    for (int32_t p = U.begin(i); p < U.end(i); ++p) s += U.values[p] * y[U.rowidx[p]];
    y[i] -= s;
    x[i] = y[i] >= 0 ? 1.0 : -1.0;
    y[i] = (y[i] + x[i]) / U.values[U.end(i) - 1];
  }
  SolveTriangular(L, y, 't', "lower", 1);
}

double StabilityEstimate(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                         const double* Bx, const SparseMatrix& L, const SparseMatrix& U,
                         const std::vector<int32_t>& rowperm,
                         const std::vector<int32_t>& colperm,
                         const std::vector<int32_t>& dependent) {
  const int32_t m = static_cast<int32_t>(rowperm.size());
  const SparseMatrix F = FactoredMatrix(Bbegin, Bend, Bi, Bx, rowperm, colperm, dependent);
  double norm1 = 0.0;
  for (int32_t j = 0; j < m; ++j) {
    double s = 0;
    for (int32_t p = F.begin(j); p < F.end(j); ++p) s += std::fabs(F.values[p]);
    norm1 = std::max(norm1, s);
  }
  const double norminf = MatrixInfnorm(F);
  std::vector<double> x(m, 0.0), y(m, 0.0);
  SignedSolve(L, U, x, y);
  double ny = 0;
  for (double v : y) ny += std::fabs(v);
  // Turns x from right-hand side into the residual x - Fy; the transposed solve below fills x
  // afresh.
  for (int32_t i = 0; i < m; ++i)
    for (int32_t p = F.begin(i); p < F.end(i); ++p) x[F.rowidx[p]] -= y[i] * F.values[p];
  double r1 = 0;
  for (double v : x) r1 += std::fabs(v);
  SignedSolveTransposed(L, U, x, y);
  double ny2 = 0;
  for (double v : y) ny2 += std::fabs(v);
  for (int32_t i = 0; i < m; ++i) {
    double s = 0;
    for (int32_t p = F.begin(i); p < F.end(i); ++p) s += F.values[p] * y[F.rowidx[p]];
    x[i] -= s;
  }
  double r2 = 0;
  for (double v : x) r2 += std::fabs(v);
  // m is the 1-norm of a right-hand side of +1 and -1. The transposed ratio uses norminf because
  // the 1-norm of F' is the infinity norm of F.
  const double forward = r1 / (ny * norm1 + m);
  const double transposed = r2 / (ny2 * norminf + m);
  return transposed > forward ? transposed : forward;
}

}  // namespace ipk
