/*
 * Keeps per-column branching history, as running means of objective gain and inferences plus
 * cutoff counts and conflict scores, and turns it into costs and scores for choosing a branching
 * column. The record methods and addConflictParticipation feed the history, and each also updates
 * an overall figure that stands in for missing samples or serves as the yardstick for a column.
 * Conflict scores are meaningful only relative to conflictIncrement_, so readers divide by it.
 * HgPseudocostSeed carries the history to another instance, either column by column or through the
 * original column numbers of the postsolve stack.
 */
#include "tarvos/mip/hg_pseudocost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tarvos/presolve/hg_postsolve_stack.h"

HgPseudocost::HgPseudocost(int num_col, int min_reliable)
    : pseudocostup_(num_col, 0.0),
      pseudocostdown_(num_col, 0.0),
      nsamplesup_(num_col, 0),
      nsamplesdown_(num_col, 0),
      upInferences_(num_col, 0.0),
      downInferences_(num_col, 0.0),
      upInferenceCount_(num_col, 0),
      downInferenceCount_(num_col, 0),
      upCutoffs_(num_col, 0),
      downCutoffs_(num_col, 0),
      upConflictScore_(num_col, 0.0),
      downConflictScore_(num_col, 0.0),
      minreliable_(min_reliable) {}

HgPseudocost::HgPseudocost(int num_col, int min_reliable, const HgPseudocostSeed* seed,
                           const presolve::HgPostsolveStack& stack)
    : HgPseudocost(num_col, min_reliable) {
    // The delegated constructor has already zeroed everything, so each early return leaves a
    // usable, empty history.
    if (!seed) return;
    const int seedCols = static_cast<int>(seed->upCost.size());
    // The seed must be indexed by the stack's original columns, and the
    // stack must name an original column for every column here.
    if (seedCols != stack.origNumCol || stack.numReducedCols() != num_col) return;
    // Every array is read at the same original index below, so one of a different length rejects
    // the whole seed before anything is copied.
    const auto fits = [seedCols](const auto& v) { return static_cast<int>(v.size()) == seedCols; };
    if (!fits(seed->downCost) || !fits(seed->upSamples) || !fits(seed->downSamples) || !fits(seed->upInferences) ||
        !fits(seed->downInferences) || !fits(seed->upInferenceCount) || !fits(seed->downInferenceCount) ||
        !fits(seed->upConflictScore) || !fits(seed->downConflictScore))
        return;
    cost_total_ = seed->overallCost;
    inferences_total_ = seed->overallInferences;
    nsamplestotal_ = seed->overallSamples;
    ninferencestotal_ = seed->overallInferenceCount;
    // The seed holds an average per column, which is turned back into a sum for this column count:
    // 0.5 with 40 columns gives 20.
    conflictScoreSum_ = seed->conflictScoreSum * num_col;
    for (int i = 0; i < num_col; ++i) {
        const int o = stack.getOrigColIndex(i);
        // A column without a valid original keeps its zeros and is costed by the overall average.
        // Cutoff counts are not part of the seed and start at zero for all columns.
        if (o < 0 || o >= seedCols) continue;
        pseudocostup_[i] = seed->upCost[o];
        nsamplesup_[i] = seed->upSamples[o];
        pseudocostdown_[i] = seed->downCost[o];
        nsamplesdown_[i] = seed->downSamples[o];
        upInferences_[i] = seed->upInferences[o];
        upInferenceCount_[i] = seed->upInferenceCount[o];
        downInferences_[i] = seed->downInferences[o];
        downInferenceCount_[i] = seed->downInferenceCount[o];
        upConflictScore_[i] = seed->upConflictScore[o];
        downConflictScore_[i] = seed->downConflictScore[o];
    }
}

HgPseudocostSeed::HgPseudocostSeed(const HgPseudocost& p)
    : upCost(p.pseudocostup_),
      downCost(p.pseudocostdown_),
      upSamples(p.nsamplesup_),
      downSamples(p.nsamplesdown_),
      upInferences(p.upInferences_),
      downInferences(p.downInferences_),
      upInferenceCount(p.upInferenceCount_),
      downInferenceCount(p.downInferenceCount_),
      upConflictScore(p.upConflictScore_.size(), 0.0),
      downConflictScore(p.downConflictScore_.size(), 0.0),
      overallCost(p.cost_total_),
      overallInferences(p.inferences_total_),
      overallSamples(std::min<std::int64_t>(p.nsamplestotal_, 1)),
      overallInferenceCount(std::min<std::int64_t>(p.ninferencestotal_, 1)) {
    // Capping the counts at 1 keeps the means but lets new samples move them quickly. A mean of 4
    // over 8 samples is stored with count 1; a new gain of 6 then gives 5, where the full count
    // would give about 4.2.
    const int m = p.numCol();
    // Dividing by the current increment removes the scale of this instance, so that the receiver
    // need not know it. The test on m avoids dividing by zero when there are no columns.
    conflictScoreSum = m > 0 ? p.conflictScoreSum_ / (m * p.conflictIncrement_) : 0.0;
    for (int i = 0; i < m; ++i) {
        upSamples[i] = std::min(upSamples[i], 1);
        downSamples[i] = std::min(downSamples[i], 1);
        upInferenceCount[i] = std::min(upInferenceCount[i], 1);
        downInferenceCount[i] = std::min(downInferenceCount[i], 1);
        upConflictScore[i] = p.upConflictScore_[i] / p.conflictIncrement_;
        downConflictScore[i] = p.downConflictScore_[i] / p.conflictIncrement_;
    }
}

HgPseudocostSeed::HgPseudocostSeed(const HgPseudocost& p, int countCap, const presolve::HgPostsolveStack& stack)
    : overallCost(p.cost_total_),
      overallInferences(p.inferences_total_),
      conflictScoreSum(p.conflictScoreSum_),
      overallSamples(std::min<std::int64_t>(p.nsamplestotal_, 1)),
      overallInferenceCount(std::min<std::int64_t>(p.ninferencestotal_, 1)) {
    // The arrays span the original columns, so those without a counterpart here keep zero cost and
    // zero samples. A negative count from the stack is treated as none.
    const int n = std::max(stack.origNumCol, 0);
    upCost.assign(n, 0.0);
    downCost.assign(n, 0.0);
    upSamples.assign(n, 0);
    downSamples.assign(n, 0);
    upInferences.assign(n, 0.0);
    downInferences.assign(n, 0.0);
    upInferenceCount.assign(n, 0);
    downInferenceCount.assign(n, 0);
    upConflictScore.assign(n, 0.0);
    downConflictScore.assign(n, 0.0);
    const int m = p.numCol();
    conflictScoreSum = m > 0 ? conflictScoreSum / (m * p.conflictIncrement_) : 0.0;
    // Taking the smaller count keeps the index valid for both the history and the stack.
    const int cols = std::min(m, stack.numReducedCols());
    for (int i = 0; i < cols; ++i) {
        const int o = stack.getOrigColIndex(i);
        if (o < 0 || o >= n) continue;
        upCost[o] = p.pseudocostup_[i];
        downCost[o] = p.pseudocostdown_[i];
        upInferences[o] = p.upInferences_[i];
        downInferences[o] = p.downInferences_[i];
        upSamples[o] = std::min(p.nsamplesup_[i], countCap);
        downSamples[o] = std::min(p.nsamplesdown_[i], countCap);
        // Inference counts are set to 1 outright; countCap limits only the cost samples.
        upInferenceCount[o] = 1;
        downInferenceCount[o] = 1;
        upConflictScore[o] = p.upConflictScore_[i] / p.conflictIncrement_;
        downConflictScore[o] = p.downConflictScore_[i] / p.conflictIncrement_;
    }
}

void HgPseudocost::recordUnitGain(int col, double delta, double objdelta) {
    // A move of zero carries no gain per unit (and would divide by zero).
    if (delta == 0) return;
    // The gain is per unit of movement: a delta of -0.5 with an objective change of 3 records 6 on
    // the down side.
    const double unit_gain = objdelta / std::fabs(delta);
    if (delta > 0) {
        // The count is raised before it divides, so the first sample replaces the initial 0. A
        // mean of 4 over two samples and a new gain of 6 give 4 + 2/3.
        ++nsamplesup_[col];
        pseudocostup_[col] += (unit_gain - pseudocostup_[col]) / nsamplesup_[col];
    } else {
        ++nsamplesdown_[col];
        pseudocostdown_[col] += (unit_gain - pseudocostdown_[col]) / nsamplesdown_[col];
    }
    ++nsamplestotal_;
    // One mean over all columns and both directions, used where a column has no samples of its
    // own.
    cost_total_ += (unit_gain - cost_total_) / static_cast<double>(nsamplestotal_);
}

double HgPseudocost::blendedUpBranchCost(int col, double x, double offset) const {
    const int n = nsamplesup_[col];
    double unit;
    // Testing for no samples first also keeps the division below away from a zero minreliable_,
    // because any positive count then passes the second test.
    if (n == 0) unit = cost_total_;
    else if (n >= minreliable_) unit = pseudocostup_[col];
    else {
        // Trust in the column's own mean grows from 0.9 towards 1. With 4 of 8 samples w is 0.95;
        // an own mean of 10 and an overall mean of 2 give 9.6.
        const double w = 0.9 + 0.1 * n / minreliable_;
        unit = w * pseudocostup_[col] + (1 - w) * cost_total_;
    }
    // The unit cost is scaled by the distance to the next integer: 9.6 at x = 2.3 with no offset
    // costs 6.72. An integral x costs 0.
    return (unit + offset) * (std::ceil(x) - x);
}

// Mirror of the up side with the down samples and the distance to the floor: a unit cost of 9.6 at
// x = 2.3 costs 2.88.
double HgPseudocost::blendedDownBranchCost(int col, double x, double offset) const {
    const int n = nsamplesdown_[col];
    double unit;
    if (n == 0) unit = cost_total_;
    else if (n >= minreliable_) unit = pseudocostdown_[col];
    else {
        const double w = 0.9 + 0.1 * n / minreliable_;
        unit = w * pseudocostdown_[col] + (1 - w) * cost_total_;
    }
    return (unit + offset) * (x - std::floor(x));
}

double HgPseudocost::getPseudocostUp(int col, double frac) const { return blendedUpBranchCost(col, frac, 0); }

double HgPseudocost::getPseudocostDown(int col, double frac) const { return blendedDownBranchCost(col, frac, 0); }

namespace {
// Maps 0 to 0, 1 to 0.5 and 3 to 0.75, approaching 1, so that no single ratio can dominate a sum.
// The argument must not be negative.
double mapScore(double s) { return 1.0 - 1.0 / (s + 1.0); }
// Two side values against an average: 1 - 1/(1 + a*b/v^2), guarded.
double pairScore(double a, double b, double avg) {
    // Two sides equal to an average of 1 score 0.5, and sides 4 and 1 against it score 0.8. The
    // floors keep a zero on one side from wiping out the other and a zero average from dividing.
    return mapScore(std::max(a, 1e-6) * std::max(b, 1e-6) / std::max(avg * avg, 1e-6));
}
// Share of a side's branchings that were cut off.
double cutoffRate(double cutoffs, double samples) { return cutoffs / std::max(1.0, samples + cutoffs); }
}  // namespace

double HgPseudocost::getScore(int col, double upcost, double downcost) const {
    // The product of the two sides' costs, as the search's reliability
    // branching compares candidates; branchingScore is the full score.
    (void)col;
    // The floor follows the overall cost, so a zero side still leaves an order: at an average of
    // 2, costs 8 and 0 score higher than 5 and 0.
    const double eps = 1e-6 * std::max(cost_total_, 1e-6);
    return std::max(upcost, eps) * std::max(downcost, eps);
}

void HgPseudocost::growConflictWeight() {
    // Raising the increment makes later conflicts count more than earlier ones without touching
    // every column on each call.
    conflictIncrement_ *= 1.02;
    if (conflictIncrement_ > 1000.0) {
        // Scores, sum and increment shrink by the same factor, so their ratios stay the same while
        // the numbers stay bounded. Missing one of them would distort all later comparisons.
        // Starting from 1, this happens on the 349th call.
        const double scale = 1.0 / conflictIncrement_;
        conflictIncrement_ = 1.0;
        conflictScoreSum_ *= scale;
        for (double& v : upConflictScore_) v *= scale;
        for (double& v : downConflictScore_) v *= scale;
    }
}

void HgPseudocost::addConflictParticipation(int col, HgBoundType boundtype) {
    if (col < 0 || col >= numCol()) return;
    // A lower bound change belongs to the up direction, since branching up raises the lower bound.
    if (boundtype == HgBoundType::kLower)
        upConflictScore_[col] += conflictIncrement_;
    else
        downConflictScore_[col] += conflictIncrement_;
    conflictScoreSum_ += conflictIncrement_;
}

double HgPseudocost::averageConflictScore() const {
    const int n = static_cast<int>(upConflictScore_.size());
    if (n == 0) return 0.0;
    // The sum covers both directions but is divided by the number of columns, so this is the
    // average of up and down scores together, in units of the current increment.
    return conflictScoreSum_ / (n * conflictIncrement_);
}

void HgPseudocost::recordInferences(int col, int count, bool upbranch) {
    ++ninferencestotal_;
    // Same running mean as for the costs: counts of 2 and then 6 give 4. The overall mean takes
    // both directions.
    inferences_total_ += (count - inferences_total_) / static_cast<double>(ninferencestotal_);
    if (upbranch) {
        ++upInferenceCount_[col];
        upInferences_[col] += (count - upInferences_[col]) / upInferenceCount_[col];
    } else {
        ++downInferenceCount_[col];
        downInferences_[col] += (count - downInferences_[col]) / downInferenceCount_[col];
    }
}

void HgPseudocost::recordCutoff(int col, bool upbranch) {
    // Cutoffs are counted apart from the cost samples; the rate formed from them divides by the
    // sum of both.
    ++ncutoffstotal_;
    if (upbranch)
        ++upCutoffs_[col];
    else
        ++downCutoffs_[col];
}

double HgPseudocost::branchingScore(int col, double upcost, double downcost) const {
    // Two cutoffs beside six samples make a rate of 0.25. A side without history has rate 0, which
    // pairScore lifts to its floor.
    const double cutoffScore = pairScore(cutoffRate(downCutoffs_[col], nsamplesdown_[col]),
                                         cutoffRate(upCutoffs_[col], nsamplesup_[col]),
                                         cutoffRate(static_cast<double>(ncutoffstotal_),
                                                    static_cast<double>(nsamplestotal_)));
    const double inferenceScore = pairScore(downInferences_[col], upInferences_[col], inferences_total_);
    const double w = conflictIncrement_;
    const double conflictScore =
        pairScore(downConflictScore_[col] / w, upConflictScore_[col] / w, averageConflictScore());
    const double costScore = pairScore(upcost, downcost, cost_total_);
    // Cost leads, conflicts weigh a hundredth, and cutoffs and inferences mostly break ties. With
    // every side at its average and a degeneracy weight of 1 the score is 0.5051. A larger weight
    // shifts influence from cost to the other parts, and it must not be zero.
    return degeneracyWeight_ * (1e-4 * (cutoffScore + inferenceScore) + 0.01 * conflictScore) +
           costScore / degeneracyWeight_;
}

double HgPseudocost::getScore(int col, double frac) const {
    return getScore(col, getPseudocostUp(col, frac), getPseudocostDown(col, frac));
}

double HgPseudocost::upBranchCost(int col, double x) const {
    // No blending here: a single sample is enough to use the column's own mean.
    return (std::ceil(x) - x) * (nsamplesup_[col] != 0 ? pseudocostup_[col] : cost_total_);
}

double HgPseudocost::downBranchCost(int col, double x) const {
    return (x - std::floor(x)) * (nsamplesdown_[col] != 0 ? pseudocostdown_[col] : cost_total_);
}

double HgPseudocost::upBranchScore(int col, double x) const {
    const double overallRate =
        cutoffRate(static_cast<double>(ncutoffstotal_), static_cast<double>(nsamplestotal_));
    // One direction is rated alone, as its ratio to the overall figure. The floor of 1e-6 keeps
    // the ratio finite while nothing has been recorded.
    const double cutoffPart = mapScore(cutoffRate(upCutoffs_[col], nsamplesup_[col]) / std::max(overallRate, 1e-6));
    const double inferencePart = mapScore(upInferences_[col] / std::max(inferences_total_, 1e-6));
    const double conflictPart =
        mapScore((upConflictScore_[col] / conflictIncrement_) / std::max(averageConflictScore(), 1e-6));
    // A cost of twice the average maps to 2/3. The parts are weighted as in branchingScore, but
    // without the degeneracy weight.
    const double costPart = mapScore(upBranchCost(col, x) / std::max(cost_total_, 1e-6));
    return 1e-4 * (cutoffPart + inferencePart) + 0.01 * conflictPart + costPart;
}

// Must stay in step with upBranchScore: the scores of the two directions are comparable only while
// floors and weights agree.
double HgPseudocost::downBranchScore(int col, double x) const {
    const double overallRate =
        cutoffRate(static_cast<double>(ncutoffstotal_), static_cast<double>(nsamplestotal_));
    const double cutoffPart =
        mapScore(cutoffRate(downCutoffs_[col], nsamplesdown_[col]) / std::max(overallRate, 1e-6));
    const double inferencePart = mapScore(downInferences_[col] / std::max(inferences_total_, 1e-6));
    const double conflictPart =
        mapScore((downConflictScore_[col] / conflictIncrement_) / std::max(averageConflictScore(), 1e-6));
    const double costPart = mapScore(downBranchCost(col, x) / std::max(cost_total_, 1e-6));
    return 1e-4 * (cutoffPart + inferencePart) + 0.01 * conflictPart + costPart;
}
