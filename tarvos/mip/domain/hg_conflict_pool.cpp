#include "tarvos/mip/domain/hg_conflict_pool.h"

#include <algorithm>
#include <cmath>

#include "tarvos/mip/hg_mip_solver.h"

HgConflictPool::HgConflictPool(int age_limit, int soft_limit)
    : age_limit_(std::max(0, std::min(age_limit, 32767))),
      soft_limit_(soft_limit),
      histogram_(static_cast<std::size_t>(std::max(0, std::min(age_limit, 32767))) + 1, 0) {}

HgConflictPool::~HgConflictPool() {
    for (HgDomain::ConflictPoolPropagator* p : propagators_) p->conflictpool = nullptr;
}

void HgConflictPool::reset(int age_limit, int soft_limit) {
    age_limit_ = std::max(0, std::min(age_limit, 32767));
    soft_limit_ = soft_limit;
    histogram_.assign(static_cast<std::size_t>(age_limit_) + 1, 0);
    ages_.clear();
    modification_.clear();
    entries_.clear();
    ranges_.clear();
    free_ranges_.clear();
    deleted_.clear();
    for (HgDomain::ConflictPoolPropagator* p : propagators_) {
        std::fill(p->colLowerWatched_.begin(), p->colLowerWatched_.end(), -1);
        std::fill(p->colUpperWatched_.begin(), p->colUpperWatched_.end(), -1);
        p->conflictFlag_.clear();
        p->propagateConflictInds_.clear();
        p->watchedLiterals_.clear();
    }
}

void HgConflictPool::removePropagationDomain(HgDomain::ConflictPoolPropagator* p) {
    for (std::size_t i = propagators_.size(); i-- > 0;)
        if (propagators_[i] == p) {
            propagators_.erase(propagators_.begin() + static_cast<long>(i));
            return;
        }
}

void HgConflictPool::notifyNewConflict(int slot) {
    for (std::size_t i = 0; i < propagators_.size(); ++i) propagators_[i]->watchNewConflict(slot);
}

int HgConflictPool::allocate(int k) {
    int start;
    auto it = free_ranges_.lower_bound(std::make_pair(k, -1));
    if (it != free_ranges_.end()) {
        const int length = it->first;
        start = it->second;
        free_ranges_.erase(it);
        if (length > k) free_ranges_.emplace(length - k, start + k);
    } else {
        start = static_cast<int>(entries_.size());
        entries_.resize(entries_.size() + static_cast<std::size_t>(k));
    }
    int slot;
    if (deleted_.empty()) {
        slot = static_cast<int>(ranges_.size());
        ranges_.emplace_back(start, start + k);
        ages_.push_back(0);
        modification_.push_back(0);
    } else {
        slot = deleted_.back();
        deleted_.pop_back();
        ranges_[slot] = {start, start + k};
    }
    ++modification_[slot];
    ages_[slot] = 0;
    ++histogram_[0];
    return slot;
}

namespace {
// Moves the bound of a continuous column by feastol towards being harder to
// satisfy.
HgBoundChange hardened(const HgBoundChange& c, bool continuous, double feastol) {
    HgBoundChange r = c;
    if (continuous) r.boundval += r.boundtype == HgBoundType::kUpper ? -feastol : feastol;
    return r;
}

bool isContinuous(const HgDomain& domain, int col) {
    const HgLp& model = *domain.mipsolver->model;
    return model.integrality_.empty() || model.integrality_[col] == HgVarType::kContinuous;
}
}  // namespace

void HgConflictPool::addConflictCut(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& conflict) {
    const int k = static_cast<int>(conflict.size());
    const double feastol = domain.mipsolver->feastol();
    const int slot = allocate(k);
    int pos = ranges_[slot].first;
    for (const HgDomain::PositionedChange& pc : conflict)
        entries_[pos++] = hardened(pc.change, isContinuous(domain, pc.change.column), feastol);
    notifyNewConflict(slot);
}

void HgConflictPool::addReconvergenceCut(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& set,
                                         const HgBoundChange& implied) {
    const int k = static_cast<int>(set.size()) + 1;
    const double feastol = domain.mipsolver->feastol();
    const int slot = allocate(k);
    int pos = ranges_[slot].first;
    HgBoundChange negated;
    negated.column = implied.column;
    const bool continuous = isContinuous(domain, implied.column);
    if (implied.boundtype == HgBoundType::kUpper) {
        negated.boundtype = HgBoundType::kLower;
        negated.boundval = implied.boundval + feastol;
        if (!continuous) negated.boundval = std::ceil(negated.boundval);
    } else {
        negated.boundtype = HgBoundType::kUpper;
        negated.boundval = implied.boundval - feastol;
        if (!continuous) negated.boundval = std::floor(negated.boundval);
    }
    entries_[pos++] = negated;
    for (const HgDomain::PositionedChange& pc : set)
        entries_[pos++] = hardened(pc.change, isContinuous(domain, pc.change.column), feastol);
    notifyNewConflict(slot);
}

void HgConflictPool::removeConflict(int slot) {
    if (slot < 0 || slot >= numSlots() || ranges_[slot].first < 0) return;
    for (HgDomain::ConflictPoolPropagator* p : propagators_) p->markConflictDeleted(slot);
    if (ages_[slot] >= 0) {
        --histogram_[ages_[slot]];
        ages_[slot] = -1;
    }
    deleted_.push_back(slot);
    free_ranges_.emplace(ranges_[slot].second - ranges_[slot].first, ranges_[slot].first);
    ranges_[slot] = {-1, -1};
    ++modification_[slot];
}

void HgConflictPool::resetAge(int slot) {
    const int a = ages_[slot];
    if (a > 0) {
        --histogram_[a];
        ++histogram_[0];
        ages_[slot] = 0;
    }
}

void HgConflictPool::ageConflicts() {
    int limit = age_limit_;
    if (limit > 5) {
        int c = numConflicts();
        while (c > soft_limit_ && limit > 5) {
            c -= histogram_[limit];
            --limit;
        }
    }
    const int n = numSlots();
    for (int slot = 0; slot < n; ++slot) {
        const int a = ages_[slot];
        if (a < 0) continue;
        --histogram_[a];
        const int aged = a + 1;
        if (aged > limit) {
            ages_[slot] = -1;
            removeConflict(slot);
        } else {
            ages_[slot] = static_cast<std::int16_t>(aged);
            ++histogram_[aged];
        }
    }
}
