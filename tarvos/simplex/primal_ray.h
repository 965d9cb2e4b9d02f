#pragma once
// Primal rays of the LP a simplex instance holds: the check that the
// direction of one nonbasic variable through the basis is a ray, and the
// search of an optimal basis for a ray that the dual feasibility tolerance
// hides; the exact sums that the checked proofs of an LP are held by.
#include <cmath>
#include <cstddef>
#include <vector>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_term_rounding.h"
#include "tarvos/factor/hvector.h"

class EkkSimplex;

// A sum of doubles and of products of doubles held exactly, as an expansion:
// nonoverlapping components in increasing magnitude (error-free two-sums,
// products split by a fused multiply-add), so that its sign is the sign of
// its largest component: the arithmetic of the checked proofs of an LP (its
// rays and infeasibility certificates), which must not mistake the rounding
// of a sum for its sign. Exactness is lost (and said by exact()) when a term
// is not finite or a product is so small that its rounding error underflows.
class HgExactSum {
  public:
    void add(double x) {
        if (x == 0) return;
        if (!std::isfinite(x)) {
            exact_ = false;
            return;
        }
        double q = x;
        std::size_t k = 0;
        for (std::size_t i = 0; i < part_.size(); ++i) {
            const double s = q + part_[i];
            const double e = hg_detail::twoSumError(q, part_[i]);
            q = s;
            if (e != 0) part_[k++] = e;
        }
        part_.resize(k);
        if (!std::isfinite(q)) {
            exact_ = false;
            return;
        }
        if (q != 0) part_.push_back(q);
    }
    void addProduct(double a, double b) {
        if (a == 0 || b == 0) return;
        const double p = a * b;
        if (!std::isfinite(p) || std::fabs(p) < kLeastExactProduct) {
            exact_ = false;
            return;
        }
        add(p);
        add(std::fma(a, b, -p));
    }
    // Adds factor times the sum held by other.
    void addScaled(double factor, const HgExactSum& other) {
        if (!other.exact_) exact_ = false;
        for (double c : other.part_) addProduct(factor, c);
    }
    int sign() const { return part_.empty() ? 0 : part_.back() > 0 ? 1 : -1; }
    bool exact() const { return exact_; }
    // The sum, rounded (the components from the least: within an ulp or two).
    double value() const {
        double v = 0;
        for (double c : part_) v += c;
        return v;
    }
    void clear() {
        part_.clear();
        exact_ = true;
    }

  private:
    // Below this a product's rounding error may be subnormal, and no longer exact.
    static constexpr double kLeastExactProduct = 1e-280;
    std::vector<double> part_;  // nonoverlapping, increasing magnitude
    bool exact_ = true;
};


// How far the activity of a row with magnitude of terms `magnitude` may move
// towards a finite side along a direction normalised to a largest entry of 1
// and still count as keeping it: the rounding of terms that cancel, but no
// more than a fixed movement (times row_scale, the row's scale factor when the
// direction is judged in the scaled row) unless the rounding itself is larger.
double rayRowAllowance(double magnitude, double row_scale = 1.0);

// Whether variable moving by move (+1 or -1), with the basic variable of row
// i moving by -move * column[i] (column is the FTRAN of the variable's
// column), is a primal ray of ekk's LP. The test runs in the unscaled space
// on the direction over the columns, normalised to a largest entry of 1: a
// column that moves towards a finite bound by more than 1e-6 refutes it, one
// that moves less is left out of the direction (and so is a column free in
// its direction that moves by no more than the rounding of the solve, when
// the direction fails with it); then
// no row with a finite side in the direction of its activity moves by more
// than the rounding of its terms, and the objective falls by more than the
// rounding of its terms. No step, however long, excuses a movement towards
// a finite side: such a side is met at a finite optimum, far out.
// On return direction holds the direction over the columns in the unscaled
// space, normalised to a largest entry of 1 (when true: the verified
// direction), and value the columns' unscaled values.
bool primalDirectionIsRay(const EkkSimplex& ekk, int variable, int move, const HVector& column,
                          std::vector<double>& direction, std::vector<double>& value);

// After a solve ending optimal: a nonbasic variable whose reduced cost has the
// improving sign, however small (within the dual feasibility tolerance), and
// whose own bound does not stop it may move along a primal ray whose rate of
// improvement the tolerance hides. Each such variable's direction is tested
// (primalDirectionIsRay, then in the unscaled space the objective falling
// robustly relative to the largest cost and every row with a finite side in
// the moving direction unchanged within rounding). A verified ray sets the
// model status to unbounded and records the ray; returns whether it did.
// Costs one scan of the reduced costs when no variable qualifies.
bool recordHiddenPrimalRay(EkkSimplex& ekk);

// Whether the edge of nonbasic variable `variable` moving by move (+1 up, -1
// down) through ekk's basis, its column solve refined until it settles, moves
// a row towards a finite side by more than that solve's uncertainty: then the
// exact edge meets the side at a finite step, however small the movement, and
// is no ray (rows parallel but for an ulp of an entry move by an ulp of their
// terms, which no rounding allowance on the direction tells apart).
bool exactEdgeLeavesARowSide(EkkSimplex& ekk, int variable, int move);

// Whether an optimal basic solution of lp (the user's LP, unscaled) has a
// nonbasic column or row whose dual has the improving sign, however small,
// in a direction that its own bound leaves free and that could pass the cost
// test of recordHiddenPrimalRay: such a basis may hide a primal ray.
bool basisMayHidePrimalRay(const HgLp& lp, const HgSolution& solution, const HgBasis& basis);

// After a solve ending optimal with no hidden ray: a nonbasic variable whose
// reduced cost has the improving sign inside the dual feasibility tolerance
// may still gain much objective when its direction meets a bound only after
// a long step. For each such variable a ratio test on the unscaled values
// (with the primal feasibility tolerance) bounds the step; when the gain of
// some direction exceeds kHiddenGainTolerance times max(1, |objective|), the
// primal simplex continues from the basis with the dual feasibility
// tolerance lowered below those reduced costs, for a bounded number of
// iterations. Its end is kept only when it is optimal, primal and dual
// feasible with the normal tolerances and its objective is at least as good;
// otherwise the instance returns to the original optimum. Returns whether
// the optimum changed.
bool cleanUpHiddenObjectiveGain(EkkSimplex& ekk);

// The largest amount by which the row activities of the column values
// (value[j], j < the column count) leave the row bounds of the unscaled LP
// beyond the primal feasibility tolerance, the activities formed in
// double-double; 0 when they do not.
double rowActivityExcess(const EkkSimplex& ekk, const std::vector<double>& value);

// Whether the column values of ekk (basic ones at their base values) meet
// the column bounds and the rows of its LP within the primal feasibility
// tolerance beyond the rounding of the values themselves (a few units in the
// last place of each row's terms), the activities formed in double-double:
// beside values of 2e12 no double meets a row closer than 1.2e-4, and basic
// values that miss their bounds by that much are feasible all the same.
bool pointMeetsLpBeyondRounding(const EkkSimplex& ekk);

// The units in the last place of each row's terms (of their magnitude sum)
// that a point may miss the row by beyond the tolerance (kRoundingUlps and
// termRounding, hg_term_rounding.h), and the largest such rounding, over the
// tolerance, at which a point is still judged.
constexpr double kMostRoundingOverTolerance = 1e5;

// Whether the column values (the first num_col_ entries of value) meet the
// column bounds and the rows of lp (column-wise) within tolerance, a row
// within tolerance plus rounding_ulps units of epsilon times the magnitude
// sum of its terms; false when that rounding exceeds most_rounding. The
// activities are formed in double-double and handed out in row_activity
// when it is given.
bool valuesMeetLp(const HgLp& lp, const std::vector<double>& value, double tolerance, double rounding_ulps = 0.0,
                  double most_rounding = kHgInf, std::vector<double>* row_activity = nullptr);

// For a point without a basis (an interior point) of lp (column-wise): the
// numbers of primal and dual infeasibilities in info (and the solution
// statuses that follow from them) recounted as getKktFailures counts them,
// but beyond the rounding of the sums that make up the values: a row value
// (its activity) within the primal tolerance plus termRounding of its terms
// |a_ij x_j|, a column dual (its reduced cost c - A'y) within the dual
// tolerance plus termRounding of the terms |a_ij y_i|; an item within
// tolerance and rounding of a bound is at it. Column values and row duals
// are single values, judged as they are. (Unlike valuesMeetLp in the proofs
// of the simplex method, no size of the terms is refused: an optimal point
// is judged whatever their size, and beside terms of 1e14 none meets its
// rows closer than their rounding.) An item is at a bound through that
// rounding only while it is at most kMostRoundingOverTolerance times the
// primal tolerance. The largest and summed infeasibilities are those beyond
// the rounding too, so that they agree with the counts (a count of 0 with a
// maximum within the tolerance). Nothing changes without values and duals of
// the LP's sizes.
void recountInfeasibilitiesBeyondRounding(const HgLp& lp, const HgSolution& solution, double primal_tolerance,
                                          double dual_tolerance, HgInfo& info);

// Whether rowActivityExcess is surely 0, told from the activities in plain
// double with a bound on their rounding: each lies within its bounds by half
// the tolerance beyond that bound. False when that cannot be told (near a
// bound, an infinite or NaN term, a tolerance that is not positive).
bool rowActivitiesClearlyWithinBounds(const EkkSimplex& ekk, const std::vector<double>& value);

// After a solve ending optimal: when the row activities of the column values
// leave the row bounds of the unscaled LP by more than the primal
// feasibility tolerance (the rounding of large values beside large entries
// in the basic solve), the basic values are corrected by a few solves with
// the residual of B x_B = -N x_N formed in double-double. The correction is
// kept when it brings the activities closer to their bounds and leaves no
// basic value infeasible; the objective is then recomputed. Returns whether
// it was kept.
bool refineOptimalPrimalValues(EkkSimplex& ekk);

// What a solve ending optimal runs: refineOptimalPrimalValues,
// recordHiddenPrimalRay, and when it finds no ray,
// cleanUpHiddenObjectiveGain (and the refinement again after a clean-up that
// changed the optimum).
void settleOptimumWithinTolerance(EkkSimplex& ekk);
