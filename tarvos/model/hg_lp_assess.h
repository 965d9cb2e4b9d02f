#pragma once
// Checks and normalisation of an LP before it is solved: dimensions, costs and
// bounds against the infinity thresholds, the packed matrix; and of a Hessian
// into its normal form (column-wise lower triangle, diagonal first).
#include <string>
#include <vector>

#include "tarvos/base/hg_hessian.h"
#include "tarvos/base/hg_index_collection.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_status.h"

HgStatus assessLp(HgLp& lp, const HgOptions& options);
bool assessLpDimensions(std::string message, const HgLp& lp, const HgLogOptions& log_options);
HgStatus assessCosts(const HgOptions& options, const HgIndexCollection& index_collection, std::vector<double>& cost,
                     bool& has_infinite_cost, double infinite_cost);
HgStatus assessBounds(const HgOptions& options, const char* type, int ml_ix_os,
                      const HgIndexCollection& index_collection, std::vector<double>& lower,
                      std::vector<double>& upper, double infinite_bound, const HgVarType* integrality = nullptr);
// Whether value * factor (a power of two) is exact: true for 0 and infinite
// values, false for a factor of 0 or infinity and for a finite value that
// would overflow or underflow.
bool powerOfTwoScalingIsExact(double value, double factor);
bool scaledBoundsWithinLimit(const std::vector<double>& lower, const std::vector<double>& upper, int scale,
                             double infinite_bound);
bool checkUserColDataNotNull(const HgLogOptions& log_options, const double* cost, const double* lower,
                             const double* upper);
bool checkUserRowDataNotNull(const HgLogOptions& log_options, const double* lower, const double* upper);
bool checkUserDataNotNull(const HgLogOptions& log_options, const int* start, const int* index, const double* value);

HgStatus assessHessian(HgHessian& hessian, const HgOptions& options);
HgStatus assessHessianDimensions(const HgOptions& options, const HgHessian& hessian);
HgStatus normaliseHessian(const HgOptions& options, HgHessian& hessian);
HgStatus extractTriangularHessian(const HgOptions& options, HgHessian& hessian);
void insertMissingDiagonalEntries(const HgOptions& options, HgHessian& hessian);
bool checkHessianDiagonal(const HgOptions& options, const HgHessian& hessian, ObjSense sense);
void extendHessianDimension(int num_col, HgHessian& hessian);
// 2^scale times every value strictly between small and large (both thresholds outside).
bool hessianScaledValuesWithinLimits(const HgHessian& hessian, int scale, double small_value, double large_value);
void expandHessianToSquare(const HgHessian& hessian, std::vector<int>& start, std::vector<int>& index,
                           std::vector<double>& value);

// An interval collection over 0 .. dimension - 1.
HgIndexCollection intervalCollection(int dimension, int from, int to);
