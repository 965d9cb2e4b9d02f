// Basis improvement towards a locally maximal scaled volume |det(B D_B^-1)|
// with column scales d_j: exchanging the basic variable at position p for
// nonbasic j multiplies the volume by |(B^-1 a_j)_p| d_j / d_basis[p].
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/control.h"

namespace ipk {

class Maxvolume {
 public:
  explicit Maxvolume(const Control& control) : control(control) {}
  int RunSequential(const double* colscale, Basis& basis);
  int RunHeuristic(const double* colscale, Basis& basis);

  struct Slice {
    Slice(int32_t m, int32_t n)
        : colscale(n + m, 0.0), invscale_basic(m, 0.0), in_slice(m, false), alpha(n + m, 0.0),
          lhs(m), row(n + m), work(m, 0.0) {}
    std::vector<double> colscale;        // d_j of NONBASIC columns still considered
    std::vector<double> invscale_basic;  // 1/d of the basic variable; 0 if BASIC_FREE
    std::vector<bool> in_slice;          // positions of the current slice
    std::vector<double> alpha;           // score of each column
    PatternVector lhs;                   // column solves, work of row solves
    PatternVector row;                   // tableau rows
    std::vector<double> work;            // right-hand side of the scoring solve
  };

  const Control& control;
  int32_t updates = 0, skipped = 0, passes = 0, slices = 0;
  double volume_increase = 0.0, time = 0.0;
  int32_t tbl_nnz = 0;
  double tbl_max = 0.0, frobnorm_squared = 0.0;

 private:
  int ProcessSlice(Basis& basis, Slice& slice);
  void ResetStatistics();
};

// (second largest, largest) index by absolute value
std::vector<int32_t> FindTwoLargest(const std::vector<double>& v);

}  // namespace ipk
