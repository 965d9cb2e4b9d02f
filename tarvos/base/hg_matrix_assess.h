/*
 * Declares the checks to run on a packed matrix before it is used; the full assessment performs
 * the dimension check itself, so callers need not call both.
 */
#pragma once
// Checks of a packed sparse matrix: dimensions, starts, partition ends,
// indices and duplicates; tiny values are removed in place.
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_status.h"

// Reads sizes and the last start only, and modifies nothing.
HgStatus assessMatrixDimensions(const HgLogOptions& log_options, int num_vec, bool partitioned,
                                const std::vector<int>& matrix_start, const std::vector<int>& matrix_p_end,
                                const std::vector<int>& matrix_index, const std::vector<double>& matrix_value);

// kWarning means the matrix is usable but nonzero values were removed; matrix_start then holds the
// new positions.
HgStatus assessMatrix(const HgLogOptions& log_options, std::string matrix_name, int vec_dim, int num_vec,
                      bool partitioned, std::vector<int>& matrix_start, const std::vector<int>& matrix_p_end,
                      std::vector<int>& matrix_index, std::vector<double>& matrix_value, double small_matrix_value,
                      double large_matrix_value);

// Same checks without partition ends.
HgStatus assessMatrix(const HgLogOptions& log_options, std::string matrix_name, int vec_dim, int num_vec,
                      std::vector<int>& matrix_start, std::vector<int>& matrix_index, std::vector<double>& matrix_value,
                      double small_matrix_value, double large_matrix_value);
