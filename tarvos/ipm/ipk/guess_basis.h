// Guessed starting basis from column weights (+inf: must be basic, 0:
// should stay nonbasic, else larger = more wanted): free columns by a
// left-looking elimination, heavy single-entry columns, heavy columns
// matched to rows by augmenting paths, slacks for the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/model.h"

namespace ipk {

std::vector<int32_t> GuessBasis(const Control& control, const Model& model,
                                const double* colweights);
void ChooseFreeColumns(const Control& control, const Model& model, const double* colweights,
                       std::vector<int32_t>& list, int32_t* rowpivot, int32_t* cols_left);
int32_t EliminateColumn(const SparseMatrix& L, const SparseMatrix& A, int32_t j,
                        const int32_t* rowpivot, int32_t* xi, int32_t top, double* work);
void ChooseSingletonColumns(const Control& control, const Model& model,
                            const double* colweights, std::vector<int32_t>& list,
                            int32_t* rowpivot, int32_t* cols_left);
void MatchOtherColumns(const Control& control, const Model& model, const double* colweights,
                       std::vector<int32_t>& list, int32_t* rowpivot, int32_t* cols_left);
// Depth-first augmenting path with look-ahead from column j. jmatch per
// row (-1 free, -2 excluded, else its column), cheap and marker per column,
// stacks of at least m + 1 entries.
bool FindAugmentingPath(int32_t j, const int32_t* Ap, const int32_t* Ai, int32_t* jmatch,
                        int32_t* cheap, int32_t* marker, int32_t* is, int32_t* js,
                        int32_t* ps);

// Structural nonzeros of each row of the basis inverse.
void SymbolicInverseRowCounts(const Model& model, const std::vector<int32_t>& basis,
                              int32_t* counts);
std::vector<int32_t> RandomPermutation(const std::vector<int32_t>& list);
std::vector<int32_t> MatchBasisColumns(const Model& model, const std::vector<int32_t>& list);
std::vector<std::vector<int32_t>> StrongComponents(const SparseMatrix& A,
                                                   const std::vector<int32_t>& rowmatch,
                                                   const SparseMatrix& BmT);
SparseMatrix ComponentGraph(const SparseMatrix& BmT,
                            const std::vector<std::vector<int32_t>>& components);

}  // namespace ipk
