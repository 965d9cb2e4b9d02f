#pragma once
// The bound-substituted view of the LP solution of a separation round.
//
// Index j < n is LP column j, index n + r the slack of LP row r (bounded by
// the row's activity bounds). For a row sum_i v_i z_i <= rhs, transform()
// replaces every index by a distance variable z' >= 0 with one of
//   kSimpleUpper   z' = ub - z        kSimpleLower   z' = z - lb
//   kVariableUpper z' = c y + d - z   kVariableLower z' = z - c y - d
// where y is a binary column of a variable bound z <= c y + d (z >= c y + d)
// from the implication store; terms the substitution makes nonnegative in
// the <= row are relaxed away. untransform() maps a row over the distance
// variables (with the bound types of the last transform) back to the LP
// columns. The distances at the LP point and the best variable bounds are
// chosen once, at construction.
#include <cstdint>
#include <utility>
#include <vector>

#include "tarvos/base/hg_sparse_matrix.h"
#include "tarvos/mip/cuts/hg_implications.h"

class HgLpRelaxation;
class HgMipSolver;

class HgTransformedLp {
public:
    enum BoundType : std::uint8_t {
        kSimpleUpper = 0,
        kSimpleLower = 1,
        kVariableUpper = 2,
        kVariableLower = 3,
    };
    using VarBoundChoice = std::pair<int, HgImplications::VarBound>;  // (binary column or -1, bound)

    const HgLpRelaxation* lprelaxation;     // not owned
    std::vector<VarBoundChoice> bestVub;    // size n + m; column -1 when none
    std::vector<VarBoundChoice> bestVlb;    // size n + m; column -1 when none
    std::vector<double> boundDist;          // size n + m: min(lbDist, ubDist) of the index
    std::vector<BoundType> boundTypes;      // size n + m; written by transform, read by untransform
    HgSparseQuadSum vectorsum;              // size n + m; empty between calls

    HgTransformedLp(const HgLpRelaxation& lprelaxation, HgImplications& implications);

    // Rewrites sum vals[i] z_inds[i] <= rhs over distance variables with
    // their upper bounds and LP values; false when the row holds a free
    // index. integersPositive stays true only when it was true and every
    // integral entry ends with a positive coefficient.
    bool transform(std::vector<double>& vals, std::vector<double>& upper, std::vector<double>& solval,
                   std::vector<int>& inds, double& rhs, bool& integersPositive, bool preferVbds = false);
    // Maps a row over distance variables back to LP columns; false when a
    // tiny coefficient would need an infinite bound.
    bool untransform(std::vector<double>& vals, std::vector<int>& inds, double& rhs);

    // Bounds of an index as the transformation uses them.
    double indexLower(int j) const;
    double indexUpper(int j) const;
    bool isIntegral(int j) const { return (flags_[j] & kIntegralIndex) != 0; }

private:
    // The four distances of an index at the LP point, kept side by side:
    // transform reads them together for every entry of a row.
    struct Distances {
        double simpleLb = 0;  // x - lb (0 within feastol)
        double simpleUb = 0;  // ub - x
        double lb = 0;        // distance from the best lower bound
        double ub = 0;        // distance from the best upper bound
    };
    // Per-index flags, so that a row's entries are classified from one byte.
    enum : std::uint8_t { kIntegralIndex = 1, kHasVub = 2, kHasVlb = 4 };

    void selectBestVub(int col, double lb, double ub, HgImplications& implications, double& bestUb);
    void selectBestVlb(int col, double lb, double ub, HgImplications& implications, double& bestLb);
    void addSlackRow(int row, double scale);

    HgMipSolver& mipsolver_;
    int num_col_ = 0;
    int num_row_ = 0;
    double feastol_ = 1e-6;
    double epsilon_ = 1e-9;
    double small_matrix_value_ = 1e-9;
    std::vector<double> row_lower_;  // size m: the slack lower bounds L_r
    std::vector<double> row_upper_;  // size m: the slack upper bounds U_r
    std::vector<Distances> dist_;    // size n + m
    std::vector<std::uint8_t> flags_;  // size n + m
};
