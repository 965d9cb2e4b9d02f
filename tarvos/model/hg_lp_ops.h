#pragma once
// Index collections and the LP operations built on them: appending, deleting,
// changing integrality, costs, bounds and coefficients, extracting selected
// columns or rows, column duals and row activities in double-double, the
// row-wise copy, the squared norm and sorting a set with its data.
#include <cstdint>
#include <vector>

#include "tarvos/base/hg_index_collection.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

// 0 valid; 1 negative count; 2 negative dimension; 3 not strictly increasing;
// -(k+1) entry k outside [0, dimension).
int createSetIndexCollection(HgIndexCollection& c, int num_set_entries, const int* set, int dimension);
// 0 valid; 1 negative dimension.
int createMaskIndexCollection(HgIndexCollection& c, const int* mask, int dimension);

void walkRange(const HgIndexCollection& c, int& first, int& last);
int userDataSize(const HgIndexCollection& c);
// False when walk position k is skipped (an unselected mask entry).
bool selectedIndexAt(const HgIndexCollection& c, int k, int& index, int& data_position);

void appendColsToLpVectors(HgLp& lp, int num_new_col, const std::vector<double>& cost,
                           const std::vector<double>& lower, const std::vector<double>& upper);
void appendRowsToLpVectors(HgLp& lp, int num_new_row, const std::vector<double>& lower,
                           const std::vector<double>& upper);
void deleteIndexedEntries(std::vector<double>& values, const HgIndexCollection& c);
void applyIntegralityChanges(HgLp& lp, const HgIndexCollection& c, const HgVarType* new_integrality);
void applyCostChanges(HgLp& lp, const HgIndexCollection& c, const double* new_cost, double infinite_cost);
void applyBoundChanges(std::vector<double>& lower, std::vector<double>& upper, const HgIndexCollection& c,
                       const double* new_lower, const double* new_upper);
void changeLpCoefficient(HgLp& lp, int row, int col, double new_value, bool zero_new_value);

// Outputs may be null; counts are always written.
void extractSelectedVectors(const HgIndexCollection& c, int dimension, const double* cost, const double* lower,
                            const double* upper, const HgSparseMatrix& matrix, int& num_vec, double* out_cost,
                            double* out_lower, double* out_upper, int& num_nz, int* out_start, int* out_index,
                            double* out_value);
void extractSelectedVectorsTransposed(const HgIndexCollection& c, int dimension, const double* cost,
                                      const double* lower, const double* upper, const HgSparseMatrix& matrix,
                                      int& num_vec, double* out_cost, double* out_lower, double* out_upper,
                                      int& num_nz, int* out_start, int* out_index, double* out_value);

HgStatus calculateColDuals(const HgLp& lp, HgSolution& solution);
HgStatus calculateRowValuesQuad(const HgLp& lp, const std::vector<double>& col_value, std::vector<double>& row_value);
// Row-wise copy of a column-wise matrix by counting: within a row the
// columns stand in increasing order; the entries are start[0..num_col).
void sliceMatrixForMip(int num_row, int num_col, const std::vector<int>& start, const std::vector<int>& index,
                       const std::vector<double>& value, std::vector<int>& row_start, std::vector<int>& row_index,
                       std::vector<double>& row_value);
double vectorSquaredNorm(std::vector<double> v);
void sortIndexSetAndData(int num_entries, int* set, const double* data0, const double* data1, const double* data2,
                         double* sorted_data0, double* sorted_data1, double* sorted_data2);
void sortIndexSetAndByteData(int num_entries, int* set, const std::uint8_t* data, std::uint8_t* sorted_data);
// Ascending heap sort of key[1..n] with the companion moving along.
void heapSortPairs(int* key, int* companion, int n);
