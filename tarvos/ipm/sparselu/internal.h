// Working record of one sparselu call and the helpers its routines share:
// the layout of the integer and double work space inside the stores, the
// count lists and the line file W.
#pragma once

#include <cmath>
#include <cstdint>

#include "tarvos/ipm/sparselu/sparselu.h"

namespace sparselu {

struct factor_state {
  int32_t* istore;
  double* xstore;
  int32_t* l_index;
  double* l_value;
  int32_t* u_index;
  double* u_value;
  int32_t* w_index;
  double* w_value;
  int32_t m;
  // parameters
  int64_t lcap, ucap, wcap;
  double droptol, abstol, reltol;
  int singleton_order, search_limit, pad, row_search;
  double stretch, garbage, sparse_ratio;
  // memory requests of this call
  int64_t l_extra, u_extra, w_extra;

  // integer work space (offsets into istore, each from slot 1 on).
  // During the factorisation:
  int32_t* col_next;   // 2m+2: column count lists, heads at m + count
  int32_t* col_prev;   // 2m+2
  int32_t* row_next;   // 2m+2: row count lists, heads at m + count
  int32_t* row_prev;   // 2m+2
  int32_t* wbeg;       // 2m+1: line starts of W (head last)
  int32_t* wend;       // 2m+1: line ends
  int32_t* wnext;      // 2m+1: file order
  int32_t* wprev;      // 2m+1
  int32_t* colpos;     // m: position of each column (-1 active); afterwards pivot row of column
  int32_t* rowpos;     // m: position of each row (-1 active); afterwards pivot column of row
  int32_t* lbeg;       // m+1: starts of the L columns by position
  int32_t* ubeg;       // m+1: U rows by position; afterwards U columns by pivot row, free at m
  int32_t* marker;     // m: marker / numbering array, zero between uses
  // After the factorisation the count list arrays are reused:
  int32_t* pseq_col;   // 2m: pivot columns in sequence order (col_next)
  int32_t* pseq_row;   // 2m: pivot rows in sequence order (col_prev)
  int32_t* eta_beg;    // m+1: starts of the row etas (row_next)
  int32_t* eta_row;    // m: pivot row of each row eta (row_next + m + 1)
  int32_t* seq_pos;    // m: current place of each column in the pivot sequence (row_prev)
  int32_t* scratch;    // m: scratch (row_prev + m)
  int32_t* rowseq;     // m: pivot rows of the factorisation by position (wbeg + m + 1)
  int32_t* lcol_of_row; // m: start of the L column whose pivot row is the row (wend + m + 1)
  int32_t* lrow_of_row; // m: start of the L row of each row (wnext + m + 1)
  int32_t* dfs_pos;     // m: per stack level, the place reached in the line (wprev + m + 1)

  // double work space
  double* work0;       // m, zero between calls
  double* work1;       // m
  double* colmax;      // m: column maxima, then the diagonal of U by column
  double* diag_row;    // m: diagonal of U by pivot row

  double& x(int slot) const { return xstore[slot]; }
  int64_t ix(int slot) const { return static_cast<int64_t>(xstore[slot]); }
};

// Fills the state; returns lu_bad_store (writing nothing) for a store
// without the signature.
int unpack_store(factor_state& s, int32_t* istore, double* xstore, int32_t* l_index,
                 double* l_value, int32_t* u_index, double* u_value, int32_t* w_index,
                 double* w_value);
// Writes status and memory requests; returns the status.
int pack_store(factor_state& s, int status);
void clear_factorization(factor_state& s);
int32_t new_stamp(factor_state& s);

// count lists
inline void list_remove(int32_t* next, int32_t* prev, int32_t e) {
  next[prev[e]] = next[e];
  prev[next[e]] = prev[e];
  next[e] = e;
  prev[e] = e;
}
inline void list_add(int32_t* next, int32_t* prev, int32_t head, int32_t e) {
  int32_t last = prev[head];
  prev[e] = last;
  next[e] = head;
  next[last] = e;
  prev[head] = e;
}
void init_count_lists(int32_t* next, int32_t* prev, int32_t n, int32_t k);

// line file
void init_line_file(factor_state& s, int32_t nlines);
void move_line_to_end(factor_state& s, int32_t nlines, int32_t line, int64_t extra);
int64_t compact_line_file(factor_state& s, int32_t nlines);
inline int64_t spare(const factor_state& s, int64_t n) {
  return static_cast<int64_t>(n * s.stretch + s.pad);
}

void compact_pivot_sequence(factor_state& s);
// sparselu_update: moves the pivots of U along the cycle of columns
// cycle[0..len), which starts at the replaced column
void permute_update(factor_state& s, const double* cycle, int32_t len);
void build_l_rows(factor_state& s);
int32_t sparse_triangular_solve(int32_t n, const int32_t* order, const int32_t* beg,
                                const int32_t* end, const int32_t* idx, const double* val,
                                const double* diag, double drop, double* work, int32_t* out,
                                int64_t& ops);
// B' y = e_j (unit = j >= 0) or B' y = rhs, y returned in work0 indexed by row.
void solve_transposed_into_work0(factor_state& s, const double* rhs, int32_t unit);

}  // namespace sparselu
