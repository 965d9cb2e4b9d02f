#include "tarvos/mip/hg_pseudocost.h"

#include <algorithm>
#include <cmath>

HgPseudocost::HgPseudocost(int num_col, int min_reliable, const HgPseudocostSeed* seed)
    : pseudocostup_(num_col, 0.0),
      pseudocostdown_(num_col, 0.0),
      nsamplesup_(num_col, 0),
      nsamplesdown_(num_col, 0),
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

double HgPseudocost::getScore(int col, double upcost, double downcost) const {
    (void)col;
    const double eps = 1e-6 * std::max(cost_total_, 1e-6);
    return std::max(upcost, eps) * std::max(downcost, eps);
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
    return s;
}

double HgPseudocost::upBranchCost(int col, double x) const {
    return (std::ceil(x) - x) * (nsamplesup_[col] != 0 ? pseudocostup_[col] : cost_total_);
}

double HgPseudocost::downBranchCost(int col, double x) const {
    return (x - std::floor(x)) * (nsamplesdown_[col] != 0 ? pseudocostdown_[col] : cost_total_);
}

namespace {
double mapScore(double s) { return 1.0 - 1.0 / (s + 1.0); }
}  // namespace

double HgPseudocost::upBranchScore(int col, double x) const {
    return mapScore(upBranchCost(col, x) / std::max(cost_total_, 1e-6));
}

double HgPseudocost::downBranchScore(int col, double x) const {
    return mapScore(downBranchCost(col, x) / std::max(cost_total_, 1e-6));
}
