#include "tarvos/mip/hg_pseudocost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

HgPseudocost::HgPseudocost(int num_col, int min_reliable, const HgPseudocostSeed* seed)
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
      minreliable_(min_reliable) {
    if (seed && static_cast<int>(seed->pseudocostup.size()) == num_col) {
        pseudocostup_ = seed->pseudocostup;
        pseudocostdown_ = seed->pseudocostdown;
        nsamplesup_ = seed->nsamplesup;
        nsamplesdown_ = seed->nsamplesdown;
        for (int j = 0; j < num_col; ++j) {
            cost_total_ += pseudocostup_[j] * nsamplesup_[j] + pseudocostdown_[j] * nsamplesdown_[j];
            nsamplestotal_ += nsamplesup_[j] + nsamplesdown_[j];
        }
        if (nsamplestotal_ > 0) cost_total_ /= static_cast<double>(nsamplestotal_);
        // conflict scores arrive in units of the source's weight; ours is 1
        if (static_cast<int>(seed->upConflictScore.size()) == num_col &&
            static_cast<int>(seed->downConflictScore.size()) == num_col) {
            upConflictScore_ = seed->upConflictScore;
            downConflictScore_ = seed->downConflictScore;
            conflictScoreSum_ = seed->conflictScoreSum * num_col;
        }
    }
}

void HgPseudocost::addObservation(int col, double delta, double objdelta) {
    if (delta == 0) return;
    const double unit_gain = std::max(objdelta, 0.0) / std::fabs(delta);
    if (delta > 0) {
        ++nsamplesup_[col];
        pseudocostup_[col] += (unit_gain - pseudocostup_[col]) / nsamplesup_[col];
    } else {
        ++nsamplesdown_[col];
        pseudocostdown_[col] += (unit_gain - pseudocostdown_[col]) / nsamplesdown_[col];
    }
    ++nsamplestotal_;
    cost_total_ += (unit_gain - cost_total_) / static_cast<double>(nsamplestotal_);
}

double HgPseudocost::getPseudocostUp(int col, double frac) const {
    const double up = std::ceil(frac) - frac;
    const double cost = nsamplesup_[col] == 0 ? cost_total_
                        : nsamplesup_[col] < minreliable_
                            ? (pseudocostup_[col] * nsamplesup_[col] + cost_total_ * (minreliable_ - nsamplesup_[col])) /
                                  minreliable_
                            : pseudocostup_[col];
    return up * cost;
}

double HgPseudocost::getPseudocostDown(int col, double frac) const {
    const double down = frac - std::floor(frac);
    const double cost =
        nsamplesdown_[col] == 0 ? cost_total_
        : nsamplesdown_[col] < minreliable_
            ? (pseudocostdown_[col] * nsamplesdown_[col] + cost_total_ * (minreliable_ - nsamplesdown_[col])) /
                  minreliable_
            : pseudocostdown_[col];
    return down * cost;
}

namespace {
double mapScore(double s) { return 1.0 - 1.0 / (s + 1.0); }
// Two side values against an average: 1 - 1/(1 + a*b/v^2), guarded.
double pairScore(double a, double b, double avg) {
    return mapScore(std::max(a, 1e-6) * std::max(b, 1e-6) / std::max(avg * avg, 1e-6));
}
// Share of a side's branchings that were cut off.
double cutoffRate(double cutoffs, double samples) { return cutoffs / std::max(1.0, samples + cutoffs); }
}  // namespace

double HgPseudocost::getScore(int col, double upcost, double downcost) const {
    // The product of the two sides' costs, as the search's reliability
    // branching compares candidates; branchingScore is the full score.
    (void)col;
    const double eps = 1e-6 * std::max(cost_total_, 1e-6);
    return std::max(upcost, eps) * std::max(downcost, eps);
}

void HgPseudocost::growConflictWeight() {
    conflictIncrement_ *= 1.02;
    if (conflictIncrement_ > 1000.0) {
        const double scale = 1.0 / conflictIncrement_;
        conflictIncrement_ = 1.0;
        conflictScoreSum_ *= scale;
        for (double& v : upConflictScore_) v *= scale;
        for (double& v : downConflictScore_) v *= scale;
    }
}

void HgPseudocost::addConflictParticipation(int col, HgBoundType boundtype) {
    if (col < 0 || col >= numCol()) return;
    if (boundtype == HgBoundType::kLower)
        upConflictScore_[col] += conflictIncrement_;
    else
        downConflictScore_[col] += conflictIncrement_;
    conflictScoreSum_ += conflictIncrement_;
}

double HgPseudocost::averageConflictScore() const {
    const int n = static_cast<int>(upConflictScore_.size());
    if (n == 0) return 0.0;
    return conflictScoreSum_ / (n * conflictIncrement_);
}

void HgPseudocost::recordInferences(int col, int count, bool upbranch) {
    ++ninferencestotal_;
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
    ++ncutoffstotal_;
    if (upbranch)
        ++upCutoffs_[col];
    else
        ++downCutoffs_[col];
}

double HgPseudocost::branchingScore(int col, double upcost, double downcost) const {
    const double cutoffScore = pairScore(cutoffRate(downCutoffs_[col], nsamplesdown_[col]),
                                         cutoffRate(upCutoffs_[col], nsamplesup_[col]),
                                         cutoffRate(static_cast<double>(ncutoffstotal_),
                                                    static_cast<double>(nsamplestotal_)));
    const double inferenceScore = pairScore(downInferences_[col], upInferences_[col], inferences_total_);
    const double w = conflictIncrement_;
    const double conflictScore =
        pairScore(downConflictScore_[col] / w, upConflictScore_[col] / w, averageConflictScore());
    const double costScore = pairScore(upcost, downcost, cost_total_);
    return degeneracyWeight_ * (1e-4 * (cutoffScore + inferenceScore) + 0.01 * conflictScore) +
           costScore / degeneracyWeight_;
}

double HgPseudocost::getScore(int col, double frac) const {
    return getScore(col, getPseudocostUp(col, frac), getPseudocostDown(col, frac));
}

HgPseudocostSeed HgPseudocost::seed() const {
    HgPseudocostSeed s;
    s.pseudocostup = pseudocostup_;
    s.pseudocostdown = pseudocostdown_;
    s.nsamplesup = nsamplesup_;
    s.nsamplesdown = nsamplesdown_;
    s.upConflictScore.resize(upConflictScore_.size());
    s.downConflictScore.resize(downConflictScore_.size());
    for (std::size_t j = 0; j < upConflictScore_.size(); ++j) {
        s.upConflictScore[j] = upConflictScore_[j] / conflictIncrement_;
        s.downConflictScore[j] = downConflictScore_[j] / conflictIncrement_;
    }
    s.conflictScoreSum = averageConflictScore();
    return s;
}

double HgPseudocost::upBranchCost(int col, double x) const {
    return (std::ceil(x) - x) * (nsamplesup_[col] != 0 ? pseudocostup_[col] : cost_total_);
}

double HgPseudocost::downBranchCost(int col, double x) const {
    return (x - std::floor(x)) * (nsamplesdown_[col] != 0 ? pseudocostdown_[col] : cost_total_);
}

double HgPseudocost::upBranchScore(int col, double x) const {
    const double overallRate =
        cutoffRate(static_cast<double>(ncutoffstotal_), static_cast<double>(nsamplestotal_));
    const double cutoffPart = mapScore(cutoffRate(upCutoffs_[col], nsamplesup_[col]) / std::max(overallRate, 1e-6));
    const double inferencePart = mapScore(upInferences_[col] / std::max(inferences_total_, 1e-6));
    const double conflictPart =
        mapScore((upConflictScore_[col] / conflictIncrement_) / std::max(averageConflictScore(), 1e-6));
    const double costPart = mapScore(upBranchCost(col, x) / std::max(cost_total_, 1e-6));
    return 1e-4 * (cutoffPart + inferencePart) + 0.01 * conflictPart + costPart;
}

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
