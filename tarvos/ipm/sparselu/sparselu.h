// sparselu: sparse LU factorisation of a square matrix B (dimension m) with
// rank revelation, solves with B and B', and Forrest-Tomlin column updates.
//
//   B1(r(i), c(k)) = sum_p L(i, p) U(p, k)
//
// where r and c are the pivot rows and columns in position order, L is unit
// lower and U upper triangular in position order, and B1 is B with every
// dependent column c(k) (k >= rank) replaced by the unit vector of row r(k).
//
// The whole state lives in caller-owned arrays: istore (int, at least
// 1024 + 21 m), xstore (double, at least 512 + 4 m; slots 0..511 hold the
// parameters and results below) and three index/value pairs L, U, W whose
// lengths are the capacities in xstore slots 1..3. No routine allocates
// (the sparselu_obj_* routines aside), prints or throws; every entry point
// returns a status code that it also stores in slot 65.
#pragma once

#include <cstdint>

namespace sparselu {

// status codes
enum : int {
  lu_ok = 0,
  lu_reallocate = 1,
  lu_singular = 2,
  lu_bad_store = -1,
  lu_bad_call = -2,
  lu_null_argument = -3,
  lu_bad_argument = -4,
  lu_update_limit = -5,
  lu_singular_update = -6,
  lu_no_memory = -9,
};

constexpr int store_signature_value = 7743090;

// xstore slots
enum : int {
  store_signature = 0,
  l_capacity = 1,
  u_capacity = 2,
  w_capacity = 3,
  drop_tolerance = 4,
  abs_pivot_tolerance = 5,
  rel_pivot_tolerance = 6,
  singleton_order = 7,
  search_limit = 8,
  line_pad = 9,
  line_stretch = 10,
  garbage_ratio = 11,
  sparse_limit_ratio = 12,
  spare_parameter = 13,
  row_search = 14,
  dimension = 64,
  status = 65,
  l_extra = 66,
  u_extra = 67,
  w_extra = 68,
  updates_since_factorize = 70,
  row_eta_count = 71,
  factorizations = 72,
  updates_total = 73,
  row_eta_updates_total = 74,
  permutation_updates_total = 75,
  l_nonzeros = 76,
  u_nonzeros = 77,
  row_eta_nonzeros = 78,
  smallest_pivot = 79,
  largest_pivot = 80,
  update_work_ratio = 81,
  l_solve_work = 88,
  u_solve_work = 89,
  eta_solve_work = 90,
  l_condition = 91,
  u_condition = 92,
  largest_eta = 93,
  l_norm = 94,
  u_norm = 95,
  l_inverse_norm = 96,
  u_inverse_norm = 97,
  matrix_norm_one = 98,
  matrix_norm_inf = 99,
  matrix_nonzeros = 100,
  rank = 101,
  bump_dimension = 102,
  bump_nonzeros = 103,
  pivot_search_total = 104,
  line_moves = 105,
  file_compressions = 106,
  elimination_work = 107,
  residual_check = 111,
  pivot_error = 120,
  factorize_phase = 256,
  spike_ready = 257,
  eta_position = 258,
  chosen_row = 259,
  chosen_column = 260,
  dependent_columns = 261,
  least_column_count = 262,
  least_row_count = 263,
  mark_stamp = 266,
  update_work = 267,
  factorize_work_estimate = 268,
  pivot_sequence_length = 269,
};

// The object routines own their arrays.
struct sparselu_object {
  int32_t* istore = nullptr;
  double* xstore = nullptr;
  int32_t* l_index = nullptr;
  int32_t* u_index = nullptr;
  int32_t* w_index = nullptr;
  double* l_value = nullptr;
  double* u_value = nullptr;
  double* w_value = nullptr;
  double* lhs = nullptr;       // m doubles, zeroed; read by no routine
  int32_t* ilhs = nullptr;     // m ints; read by no routine
  int32_t nzlhs = 0;           // 0 after initialisation, -1 after release
  double realloc_factor = 1.5; // growth factor of sparselu_obj_grow
};

int sparselu_initialize(int32_t m, int32_t* istore, double* xstore);

int sparselu_factorize(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                       int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                       const int32_t* begin, const int32_t* end, const int32_t* index,
                       const double* value, int32_t continue_flag);

int sparselu_get_factors(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                         int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                         int32_t* rowperm, int32_t* colperm, int32_t* l_colptr,
                         int32_t* l_rowidx, double* l_val, int32_t* u_colptr,
                         int32_t* u_rowidx, double* u_val);

int sparselu_solve_dense(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                         int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                         const double* rhs, double* lhs, char trans);

int sparselu_solve_for_update(int32_t* istore, double* xstore, int32_t* l_index,
                              double* l_value, int32_t* u_index, double* u_value,
                              int32_t* w_index, double* w_value, int32_t nzrhs,
                              const int32_t* irhs, const double* xrhs, int32_t* p_nzlhs,
                              int32_t* ilhs, double* xlhs, char trans);

int sparselu_update(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                    int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                    double xtbl);

int sparselu_obj_initialize(sparselu_object* obj, int32_t m);
int sparselu_obj_grow(sparselu_object* obj);
int sparselu_obj_factorize(sparselu_object* obj, const int32_t* begin, const int32_t* end,
                           const int32_t* index, const double* value);
int sparselu_obj_get_factors(sparselu_object* obj, int32_t* rowperm, int32_t* colperm,
                             int32_t* l_colptr, int32_t* l_rowidx, double* l_val,
                             int32_t* u_colptr, int32_t* u_rowidx, double* u_val);
void sparselu_obj_release(sparselu_object* obj);

}  // namespace sparselu
