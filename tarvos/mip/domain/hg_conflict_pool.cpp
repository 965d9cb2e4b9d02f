/*
 * Stores conflicts in one shared arena and hands each new one to the registered propagators by
 * slot number. Adding a conflict reserves a slot and the shortest free range that fits, writes the
 * entries in full and packed form, and only then notifies the propagators. Removal tells the
 * propagators first and then returns slot and range to the free lists. Ages and the age histogram
 * describe the same conflicts, so a change to one must be matched in the other.
 */
#include "tarvos/mip/domain/hg_conflict_pool.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tarvos/mip/hg_mip_solver.h"

// The age limit is clamped to 32767 because ages are 16-bit signed integers. The histogram has one
// counter for each age from 0 to the limit, so a limit of 30 needs 31.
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
    packed_.clear();
    ranges_.clear();
    free_starts_.clear();
    free_lengths_.clear();
    num_free_ = 0;
    deleted_.clear();
    // Slot numbers start again at 0 after a reset, so watches and flags that refer to old slots
    // must go too; -1 marks an empty watch list.
    for (HgDomain::ConflictPoolPropagator* p : propagators_) {
        std::fill(p->colLowerWatched_.begin(), p->colLowerWatched_.end(), -1);
        std::fill(p->colUpperWatched_.begin(), p->colUpperWatched_.end(), -1);
        p->conflictFlag_.clear();
        p->propagateConflictInds_.clear();
        p->watchedLiterals_.clear();
        p->watchPrev_.clear();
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

void HgConflictPool::addFreeRange(int length, int start) {
    if (length >= static_cast<int>(free_starts_.size())) {
        free_starts_.resize(static_cast<std::size_t>(length) + 1);
        free_lengths_.resize(static_cast<std::size_t>(length) / 64 + 1, 0);
    }
    std::vector<int>& heap = free_starts_[length];
    heap.push_back(start);
    std::push_heap(heap.begin(), heap.end(), std::greater<int>());
    free_lengths_[length / 64] |= std::uint64_t{1} << (length % 64);
    ++num_free_;
}

bool HgConflictPool::takeFreeRange(int k, int& length, int& start) {
    const int words = static_cast<int>(free_lengths_.size());
    int w = k / 64;
    if (w >= words) return false;
    // Masks out lengths below k in the first word: for k = 70 the search starts in word 1 with
    // bits 0 to 5 cleared, so length 69 is passed over. Later words hold only greater lengths and
    // are read whole.
    std::uint64_t bits = free_lengths_[w] & (~std::uint64_t{0} << (k % 64));
    while (bits == 0) {
        if (++w == words) return false;
        bits = free_lengths_[w];
    }
    length = 64 * w + __builtin_ctzll(bits);
    std::vector<int>& heap = free_starts_[length];
    std::pop_heap(heap.begin(), heap.end(), std::greater<int>());
    start = heap.back();
    heap.pop_back();
    // The bit must go with the last start of this length, or a later search would pop from an
    // empty heap.
    if (heap.empty()) free_lengths_[w] &= ~(std::uint64_t{1} << (length % 64));
    --num_free_;
    return true;
}

std::vector<std::pair<int, int>> HgConflictPool::freeRanges() const {
    std::vector<std::pair<int, int>> out;
    out.reserve(static_cast<std::size_t>(num_free_));
    for (int length = 0; length < static_cast<int>(free_starts_.size()); ++length) {
        std::vector<int> starts = free_starts_[length];
        std::sort(starts.begin(), starts.end());
        for (int s : starts) out.emplace_back(length, s);
    }
    return out;
}

int HgConflictPool::allocate(int k) {
    int start, length;
    if (takeFreeRange(k, length, start)) {
        // The unused tail becomes a free range of its own: 3 entries taken from a range of 5
        // starting at 10 use 10 to 12 and leave length 2 at 13.
        if (length > k) addFreeRange(length - k, start + k);
    } else {
        start = static_cast<int>(entries_.size());
        entries_.resize(entries_.size() + static_cast<std::size_t>(k));
        packed_.resize(entries_.size());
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
    // The counter rises once when a slot is filled and once when it is freed, so it is odd while
    // the slot holds a conflict, and a remembered count shows whether the slot has changed since.
    ++modification_[slot];
    ages_[slot] = 0;
    ++histogram_[0];
    return slot;
}

namespace {
// Moves the bound of a continuous column by feastol towards being harder to
// satisfy.
HgBoundChange hardened(const HgBoundChange& c, bool continuous, double feastol) {
    // With a tolerance of 1e-6, x <= 5 becomes x <= 4.999999 and x >= 5 becomes x >= 5.000001;
    // integral columns keep their bound.
    HgBoundChange r = c;
    if (continuous) r.boundval += r.boundtype == HgBoundType::kUpper ? -feastol : feastol;
    return r;
}

bool isContinuous(const HgDomain& domain, int col) {
    const HgLp& model = *domain.mipsolver->model;
    return model.integrality_.empty() || model.integrality_[col] == HgVarType::kContinuous;
}
}  // namespace

void HgConflictPool::store(int pos, const HgBoundChange& change) {
    entries_[pos] = change;
    const double v = change.boundval;
    // The magnitude test comes before the cast because converting a finite double beyond the float
    // range is undefined. 0.5 survives the round trip and is stored; 0.1 does not and leaves NaN.
    float f = std::numeric_limits<float>::quiet_NaN();
    if (std::isinf(v) || (std::fabs(v) <= std::numeric_limits<float>::max() && static_cast<double>(static_cast<float>(v)) == v))
        f = static_cast<float>(v);
    packed_[pos] = PackedLiteral{f, 2 * change.column + static_cast<std::int32_t>(change.boundtype)};
}

void HgConflictPool::addConflictCut(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& conflict) {
    const int k = static_cast<int>(conflict.size());
    const double feastol = domain.mipsolver->feastol();
    const int slot = allocate(k);
    int pos = ranges_[slot].first;
    for (const HgDomain::PositionedChange& pc : conflict)
        store(pos++, hardened(pc.change, isContinuous(domain, pc.change.column), feastol));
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
    // The negation lies strictly beyond the implied bound: past the
    // magnitude where doubles lie more than the feasibility tolerance apart
    // (about 4.5e9) v + feastol rounds back to v, and for an integral v the
    // rounded-up entry would be v itself, a conflict that holds at the points
    // the implication keeps (x <= 999999999996 negated as x >= 999999999996
    // ended a MIP Infeasible). The next double past v is taken instead.
    if (implied.boundtype == HgBoundType::kUpper) {
        negated.boundtype = HgBoundType::kLower;
        negated.boundval = std::max(implied.boundval + feastol, std::nextafter(implied.boundval, kHgInf));
        // For an integral column x <= 3 is negated to 3.000001 and rounded up to x >= 4.
        if (!continuous) negated.boundval = std::ceil(negated.boundval);
    } else {
        negated.boundtype = HgBoundType::kUpper;
        negated.boundval = std::min(implied.boundval - feastol, std::nextafter(implied.boundval, -kHgInf));
        if (!continuous) negated.boundval = std::floor(negated.boundval);
    }
    store(pos++, negated);
    for (const HgDomain::PositionedChange& pc : set)
        store(pos++, hardened(pc.change, isContinuous(domain, pc.change.column), feastol));
    notifyNewConflict(slot);
}

void HgConflictPool::removeConflict(int slot) {
    if (slot < 0 || slot >= numSlots() || ranges_[slot].first < 0) return;
    // Propagators are told while the range is still in place, before the slot can be handed out
    // again.
    for (HgDomain::ConflictPoolPropagator* p : propagators_) p->markConflictDeleted(slot);
    // An age of -1 means that ageConflicts has already taken the conflict out of the histogram;
    // counting it again would leave that class one too low.
    if (ages_[slot] >= 0) {
        --histogram_[ages_[slot]];
        ages_[slot] = -1;
    }
    deleted_.push_back(slot);
    addFreeRange(ranges_[slot].second - ranges_[slot].first, ranges_[slot].first);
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

// Above the soft limit the age limit is lowered for this pass only, never below 5. With limit 10,
// soft limit 100 and 130 conflicts, 20 of them at age 10 and 15 at age 9, the count falls to 110,
// then 95, and the limit becomes 8. Conflicts at age 8 are then removed as well, since they reach
// 9.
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
