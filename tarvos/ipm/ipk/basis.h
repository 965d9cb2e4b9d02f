// Simplex-type basis of the solver matrix [A I]: basic columns by position,
// a status per column and the owned LU factorisation with updates, with
// stability control, the solves of an exchange, tableau rows and basic
// solutions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/lu_update.h"
#include "tarvos/ipm/ipk/model.h"
#include "tarvos/ipm/ipk/pattern_vector.h"

namespace ipk {

// Only the two negative values also serve as codes in position_map; BASIC and BASIC_FREE are
// derived from the range in which the stored position lies.
enum BasisStatus : int32_t { NONBASIC_FIXED = -2, NONBASIC = -1, BASIC = 0, BASIC_FREE = 1 };

// basis and position_map must stay inverse to each other: the column at position p has entry p, or
// p + m_ once it is marked free. With m_ = 3, entry 1 is BASIC and entry 4 BASIC_FREE, both at
// position 1. control and model are held by reference and must outlive the object.
class Basis {
 public:
  Basis(const Control& control, const Model& model);
  Basis(const Basis&) = delete;
  Basis& operator=(const Basis&) = delete;

  int32_t operator[](int32_t p) const { return basis[p]; }
  BasisStatus StatusOf(int32_t j) const {
    const int32_t p = position_map[j];
    if (p == -1) return NONBASIC;
    if (p == -2) return NONBASIC_FIXED;
    return p < m_ ? BASIC : BASIC_FREE;
  }
  int32_t PositionOf(int32_t j) const {
    const int32_t p = position_map[j];
    return p < 0 ? -1 : (p < m_ ? p : p - m_);
  }
  bool IsBasic(int32_t j) const { return position_map[j] >= 0; }
  bool IsNonbasic(int32_t j) const { return position_map[j] < 0; }
  // The status test keeps a second call from adding m_ twice, and leaves nonbasic columns alone.
  void FreeBasicVariable(int32_t j) {
    if (StatusOf(j) == BASIC) position_map[j] += m_;
  }
  // Call it for nonbasic columns only: for a basic one it would overwrite the position while basis
  // still lists the column.
  void FixNonbasicVariable(int32_t j) {
    if (StatusOf(j) != NONBASIC_FIXED) position_map[j] = -2;
  }

  int SetToSlackBasis();
  int Factorize();
  void SolveForUpdate(int32_t j, PatternVector& lhs);
  void SolveForUpdate(int32_t j);
  void TableauRow(int32_t jb, PatternVector& btran, PatternVector& row, bool ignore_fixed);
  int TryExchange(int32_t jb, int32_t jn, double pivot, int direction, bool* exchanged);
  void ComputeBasicSolution(std::vector<double>& x, std::vector<double>& y,
                            std::vector<double>& z) const;
  double MeanFill() const;
  double InverseDensity() const;
  bool TightenPivotTolerance();
  int ReplaceDependentColumns();
  // crash basis passes (basis_exchanges.cpp)
  void PivotFreeVariablesIntoBasis(const double* colweights, Info* info);
  void PivotFixedVariablesOutOfBasis(const double* colweights, Info* info);
  // crash basis and repair (crash_basis.cpp)
  void BuildCrashBasis(const double* colweights, Info* info);
  void InstallCrashBasis(const double* colweights);
  void CrashFactorize(int32_t* dropped);
  void CrashExchange(int32_t jb, int32_t jn, double pivot);
  void Repair(Info* info);
  struct LargeEntry {
    double value;
    int32_t row, position;
  };
  LargeEntry FindLargeInverseEntry(std::vector<double>& work) const;
  double MinSingularValue() const;
  double EstimateMinSingularValue(std::vector<double>& v) const;
  LuUpdate& lu_object() const { return *lu; }
  const std::vector<int32_t>& basic_columns() const { return basis; }

  const Control& control;
  const Model& model;
  std::vector<int32_t> basis;         // m: column at each position (-1 empty)
  std::vector<int32_t> position_map;  // n + m: p, p + m (free), -1, -2 (fixed)
  std::unique_ptr<LuUpdate> lu;
  // Set by Factorize and cleared by an accepted exchange; TryExchange reads it to choose its
  // answer to a refused update.
  bool fresh_factorization = false;
  int32_t num_factorizations = 0, num_updates = 0;
  int32_t num_ftran = 0, num_btran = 0, num_ftran_sparse = 0, num_btran_sparse = 0;
  double time_ftran = 0, time_btran = 0, time_update = 0, time_factorize = 0;
  // One entry per factorization pass, so a pass repeated with a tighter tolerance counts in
  // MeanFill too.
  std::vector<double> fill_factors;
  // Sums of pattern size over m_ per solve; dividing by num_ftran or num_btran gives the mean. The
  // SolveForUpdate overload without a vector adds to neither.
  double sum_ftran_density = 0, sum_btran_density = 0;

 private:
  int32_t m_, n_;
};

std::vector<double> CopyBasic(const std::vector<double>& x, const Basis& basis);

}  // namespace ipk
