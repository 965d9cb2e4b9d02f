// Triangular solves on ipk::SparseMatrix factors and the quality estimates
// of a fresh LU factorisation. Upper factors with explicit diagonal keep it
// as the last entry of each column, lower ones as the first; unit factors
// store no diagonal.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/sparse_matrix.h"

namespace ipk {

int32_t SolveTriangular(const SparseMatrix& A, std::vector<double>& x, char trans,
                        const char* uplo, int unit_diag);
double MatrixInfnorm(const SparseMatrix& A);
double TriangularInverseNormEstimate(const SparseMatrix& T, const char* uplo, int unit_diag);
SparseMatrix FactoredMatrix(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                            const double* Bx, const std::vector<int32_t>& rowperm,
                            const std::vector<int32_t>& colperm,
                            const std::vector<int32_t>& dependent);
void SignedSolve(const SparseMatrix& L, const SparseMatrix& U, std::vector<double>& x,
                 std::vector<double>& y);
void SignedSolveTransposed(const SparseMatrix& L, const SparseMatrix& U,
                           std::vector<double>& x, std::vector<double>& y);
double StabilityEstimate(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                         const double* Bx, const SparseMatrix& L, const SparseMatrix& U,
                         const std::vector<int32_t>& rowperm,
                         const std::vector<int32_t>& colperm,
                         const std::vector<int32_t>& dependent);

}  // namespace ipk
