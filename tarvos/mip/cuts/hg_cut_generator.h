#pragma once
// Cut generation from one base inequality sum_j a_j x_j <= b.
//
// A row of LP columns and slacks is brought into the bound-substituted
// space of the transformed LP (0 <= x_j <= u_j), prepared (power-of-two
// scaling, continuous terms complemented towards the point and relaxed
// where they cannot help, the length limited), and turned into a lifted
// cover cut and a complemented MIR cut; the more efficacious one is mapped
// back, normalised (integral scaling where possible), checked for violation
// at the LP solution, tightened against the global domain and added to the
// cut pool. Infeasibility proofs take the same way with the global bounds
// and a point on the proof's hyperplane. Failures are false results.
#include <cstdint>
#include <vector>

#include "tarvos/base/hg_numerics.h"

class HgLpRelaxation;
class HgCutPool;
class HgDomain;
class HgTransformedLp;
class HgMipSolver;

class HgCutGenerator {
public:
    HgCutGenerator(const HgLpRelaxation& lp, HgCutPool& cutpool);

    // A cut from an aggregated row over LP columns and slacks; true when
    // the pool took it (the vectors then hold the cut).
    bool cutFromAggregatedRow(HgTransformedLp& transLp, std::vector<int>& inds, std::vector<double>& vals,
                              double& rhs, bool onlyInitialScale);
    // A cut the caller built over LP columns.
    bool submitCut(std::vector<int>& inds, std::vector<double>& vals, double& rhs);
    // A conflict cut from an infeasibility proof of localdom.
    bool conflictFromProof(HgDomain& localdom, std::vector<int>& inds, std::vector<double>& vals, double& rhs);

    // The cut of a row already in the bound-substituted space: columns
    // 0 <= x_i <= range[i] (range may be +inf), the point `point`, the
    // integrality of each position in `integral`. On true `coefs`/`rhs`
    // hold a cut in the same space that holds for every integer-feasible
    // x of the row and is violated at the point by at least `minEfficacy`
    // (or, with onlyCover / onlyCmir, the cut of that kind alone). No pool
    // and no LP are touched; the generator needs neither (construct with
    // the tolerances).
    enum class CutKind { kBest, kCoverOnly, kCmirOnly };
    HgCutGenerator(double feastol, double epsilon, std::uint32_t seed);
    bool cutFromBoundedRow(std::vector<double>& coefs, double& rhs, const std::vector<double>& range,
                           const std::vector<double>& point, const std::vector<std::uint8_t>& integral,
                           CutKind kind = CutKind::kBest, bool onlyInitialScale = false,
                           bool* integralCut = nullptr);

    // Internal steps, public for the separators that drive them directly.
    bool prepareBaseRow(bool& hasUnboundedInts, bool& hasGeneralInts, bool& hasContinuous);
    bool buildCut(std::vector<int>& inds, std::vector<double>& vals, bool hasUnboundedInts, bool hasGeneralInts,
                  bool hasContinuous, double minEfficacy, bool onlyInitialScale, bool allowRejectCut,
                  bool lpSol);
    bool selectCover(bool lpSol);
    void liftKnapsackCover();
    bool liftMixedBinaryCover();
    bool liftMixedIntegerCover();
    bool searchCmirScale(double minEfficacy, bool onlyInitialScale);
    bool normaliseCut();

private:
    void flipComplementation(int i);
    bool isIntegralIndex(int index) const;
    double efficacyOfCmir(double delta, double contActivity, double contSqrNorm) const;
    template <typename Terms>
    double cmirEfficacy(double scale, double contActivity, double contSqrNorm, Terms terms) const;
    void scaleIntegerTerm(double scale, int k);
    bool violatedAtLp(const std::vector<int>& inds, const std::vector<double>& vals, double rhs) const;
    bool addToPool(std::vector<int>& inds, std::vector<double>& vals, double rhs, bool isConflict);
    void removeZeros();

    const HgLpRelaxation* lp = nullptr;  // not owned; none for bounded-row use
    HgCutPool* pool = nullptr;           // not owned
    HgRandomGenerator random;            // tie-breaks of the cover order
    std::vector<int> cover;              // positions of the current cover
    HgDoubleDouble coverLoad;            // sum of a_j u_j over the cover
    HgDoubleDouble coverExcess;          // coverLoad - rhs (lambda)
    std::vector<double> boundRange;      // per position: upper bound u_j of the column (+inf when none)
    std::vector<double> pointValue;      // per position: value at the separated point
    std::vector<std::uint8_t> complemented;  // per position: 1 when complemented here; empty = none
    std::vector<std::uint8_t> integerFlag;   // per position: integral with a non-negligible coefficient
    double feasTol = 1e-6;
    double epsilon = 1e-9;
    double* coefs = nullptr;             // the row's coefficients (caller's or saved copy)
    int* cols = nullptr;                 // the row's column indices
    HgDoubleDouble rhs;                  // right-hand side b
    std::uint8_t integerSupport = 0;     // every nonzero on an integral column
    std::uint8_t integerCoefficients = 0;  // and integral coefficients and rhs
    int length = 0;                      // positions in use
    double initialScale = 1;             // the power of two of the preparation
    std::vector<int> integerPositions;   // positions with integerFlag (rounding search)
    std::vector<int> activeIntegerTerms_;  // indexes k into integerPositions the efficacy sums visit
    std::vector<double> scaleCandidates;  // divisors of the rounding search
    // The scale (1 / divisor) at which a row of integer terms alone has integral
    // coefficients and a right-hand side with a fraction below the usual 0.005
    // (or above 0.995, when no continuous term enters the cut: then the scale is
    // that of all its integer terms), or 0; at it the
    // rounding takes fractions down to kIntegralRowMinF0 and up to
    // integralRowMaxF0_.
    double integralRowScale_ = 0;
    double integralRowMaxF0_ = 0.995;
    std::vector<double> integralRowValues_;  // scratch: the integer coefficients' magnitudes
    static constexpr double kIntegralRowMinF0 = 1e-4;
    std::vector<double> termFloor_;       // per integer position k: floor(t + 1e-14), t = coefficient / delta
    std::vector<double> termFraction_;    // per integer position k: t - termFloor_[k]
    // The active integer terms of the scale search packed in visiting
    // order: coefficient, point value and whether the point sits at the
    // term's lower (bit 1) or upper (bit 2) bound within feasTol.
    struct ActiveTerm {
        double coef;
        double point;
        std::uint8_t atBound;
    };
    std::vector<ActiveTerm> activeTerms_;

    // scratch, kept across calls
    std::vector<std::uint8_t> positionIntegral_;  // per position: the column is integral
    std::vector<int> savedCols_;
    std::vector<double> savedCoefs_;
    std::vector<std::uint8_t> savedComplemented_;
    std::vector<double> savedPointValue_;
    std::vector<std::uint8_t> isCover_;
    std::vector<double> prefixS_;
    std::vector<HgDoubleDouble> liftA_, liftU_, liftW_;
    std::vector<int> boundedCols_;
    std::vector<std::pair<double, int>> heap_;
    std::vector<double> scratchCoefs_;
    CutKind cutKind_ = CutKind::kBest;  // bounded-row tests may ask for one kind
    HgMipSolver* mipsolver_ = nullptr;
};
