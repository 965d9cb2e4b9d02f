#pragma once
// Linear algebra of the simplex: solves with the unscaled basis matrix through
// a factor of the scaled one, the scalings of basis changes for the update,
// and the accuracy and consistency checks of the factor.
//
// With row scale R and column scale C the factor holds B_s = R B C_B, where
// C_B has the scale factor of each basic variable (a column's factor, the
// reciprocal row factor for a logical). Then B x = a is x = C_B B_s^{-1} R a.
#include <string>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_scale.h"
#include "tarvos/factor/hfactor.h"
#include "tarvos/factor/simplex_basis.h"

class SimplexAnalysis;

// A saved simplex iterate: basis, factor and dual edge weights.
struct SimplexIterate {
    bool valid_ = false;
    SimplexBasis basis_;
    HgInvertibleRepresentation invert_;
    std::vector<double> dual_edge_weight_;  // possibly empty
    int update_count_ = 0;                  // basis updates held by invert_ since its build
};

// Values of the option debug_level.
enum HgDebugLevel : int {
    kHgDebugLevelNone = 0,
    kHgDebugLevelCheap = 1,
    kHgDebugLevelCostly = 2,
    kHgDebugLevelExpensive = 3,
    kHgDebugLevelMin = 0,
    kHgDebugLevelMax = 3,
};

// Outcome of a consistency check; results combine by taking the larger.
enum DebugCheckResult : int {
    kCheckNotChecked = -1,
    kCheckOk = 0,
    kCheckSmallError = 1,
    kCheckWarning = 2,
    kCheckLargeError = 3,
    kCheckError = 4,
    kCheckExcessiveError = 5,
    kCheckLogicalError = 6,
};

class SimplexNla {
public:
    // Pointers refreshed by the simplex instance whenever its LP or basis arrays move.
    void setPointers(const HgLp* lp, const HgScale* scale, const int* base_index, const HgOptions* options) {
        lp_ = lp;
        scale_ = scale;
        base_index_ = base_index;
        options_ = options;
    }

    void ftran(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void btran(HVector& rhs, double expected_density, TimerClocks* clocks = nullptr) const;
    void applyRowScale(HVector& rhs) const;
    void applyRowScaleInverse(HVector& rhs) const;
    void applyBasisColumnScale(HVector& rhs) const;
    void transformForUpdate(HVector& aq, HVector& ep, int variable_in, int row_out) const;
    double scaledPivotValue(const HVector& aq, int variable_in, int row_out) const;
    double scaledRowNormSquared(int row_out, const HVector& ep) const;
    DebugCheckResult CheckINVERT(const std::string& message, int alternative_debug_level = -1) const;
    DebugCheckResult CheckNlaData(std::string message) const;
    // Developer prints of a row-indexed vector on standard output.
    void reportArray(std::string message, int offset, const HVector& vector) const;
    void reportVector(std::string message, int offset, const HVector& vector) const;

    const HgLp* lp_ = nullptr;            // the instance's LP (unscaled when scale_ is set)
    const HgScale* scale_ = nullptr;      // scale factors when the factor uses the scaled matrix, else none
    const int* base_index_ = nullptr;     // num_row basic variables
    const HgOptions* options_ = nullptr;  // the engine's options
    HgTimer* timer_ = nullptr;            // the engine's timer
    SimplexAnalysis* analysis_ = nullptr; // the simplex analysis
    HFactor factor_;                      // the basis factorisation
    double build_synthetic_tick_ = 0;     // build tick copied after each build
    SimplexIterate simplex_iterate_;      // iterate saved by the MIP search

    // Forget every pointer and the build markers.
    void clear() {
        lp_ = nullptr;
        scale_ = nullptr;
        base_index_ = nullptr;
        options_ = nullptr;
        timer_ = nullptr;
        analysis_ = nullptr;
        build_synthetic_tick_ = 0;
        factor_.refactor_info.clear();
        factor_.factor_arrays_unused = true;
    }

private:
    double variableScaleFactor(int var) const;
    double basisColumnScaleFactor(int row) const { return variableScaleFactor(base_index_[row]); }
    bool visitListed(const HVector& v) const { return v.count >= 0 && v.count < 0.4 * lp_->num_row_; }
    void basisProduct(const std::vector<double>& x, std::vector<double>& result) const;
    void basisTransposeProduct(const std::vector<double>& x, std::vector<double>& result) const;
    DebugCheckResult reportInvertSolutionError(bool transposed, const std::string& name, double solve_error,
                                               double residual_error, bool force) const;
};
