#pragma once
// The pool of conflict constraints: each conflict is a list of bound changes
// that must not all hold at once. The pool stores the entries of all
// conflicts in one arena, reuses the slots and arena ranges of deleted
// conflicts, and ages the conflicts so that those that stop being useful are
// deleted; above the soft limit the oldest age classes are cut first. Every
// registered domain watches each conflict with two literals.
#include <cstdint>
#include <utility>
#include <vector>

#include "tarvos/mip/domain/hg_domain.h"

class HgConflictPool {
public:
    HgConflictPool(int age_limit, int soft_limit);
    HgConflictPool(const HgConflictPool&) = delete;
    HgConflictPool& operator=(const HgConflictPool&) = delete;
    ~HgConflictPool();
    // Empties the pool; registered propagators stay registered.
    void reset(int age_limit, int soft_limit);

    // Stores the conflict given by positioned changes (ascending position).
    void addConflictCut(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& conflict);
    // Stores the conflict "the set holds and the implied change does not".
    void addReconvergenceCut(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& set,
                             const HgBoundChange& implied);
    void removeConflict(int slot);
    void ageConflicts();

    int numConflicts() const { return static_cast<int>(ranges_.size() - deleted_.size()); }
    int numSlots() const { return static_cast<int>(ranges_.size()); }
    int ageLimit() const { return age_limit_; }
    int softLimit() const { return soft_limit_; }
    const std::pair<int, int>& range(int slot) const { return ranges_[slot]; }
    const std::vector<std::pair<int, int>>& getConflictRanges() const { return ranges_; }
    const std::vector<HgBoundChange>& entries() const { return entries_; }
    const std::vector<HgBoundChange>& getConflictEntryVector() const { return entries_; }
    // The entries packed for the propagators' scans, index for index: 8
    // bytes an entry instead of 16, so that a check of a conflict reads half
    // the cache lines. The value is the entry's value as a float when the
    // float holds it exactly, else NaN (the scan then reads the entry).
    struct PackedLiteral {
        float value;
        std::int32_t literal;  // 2 * column + bound type
    };
    static_assert(sizeof(PackedLiteral) == 8, "a packed literal is 8 bytes");
    const std::vector<PackedLiteral>& packedEntries() const { return packed_; }
    int age(int slot) const { return ages_[slot]; }
    // A domain that derived something from the conflict makes it young again.
    void resetAge(int slot);
    const std::vector<int>& ageHistogram() const { return histogram_; }
    // The free arena ranges as (length, start), ordered by length, then start.
    std::vector<std::pair<int, int>> freeRanges() const;
    const std::vector<int>& deletedSlots() const { return deleted_; }
    std::uint32_t modificationCount(int slot) const { return modification_[slot]; }

    void addPropagationDomain(HgDomain::ConflictPoolPropagator* p) { propagators_.push_back(p); }
    void removePropagationDomain(HgDomain::ConflictPoolPropagator* p);
    const std::vector<HgDomain::ConflictPoolPropagator*>& propagationDomains() const { return propagators_; }

private:
    // Reserves a slot and an arena range of k entries; returns the slot.
    int allocate(int k);
    // The free ranges: takes the shortest one of length >= k (lowest start
    // among equal lengths), or returns false when there is none.
    bool takeFreeRange(int k, int& length, int& start);
    void addFreeRange(int length, int start);
    void notifyNewConflict(int slot);
    void store(int pos, const HgBoundChange& change);

    int age_limit_;
    int soft_limit_;
    std::vector<int> histogram_;
    std::vector<std::int16_t> ages_;
    std::vector<std::uint32_t> modification_;
    std::vector<HgBoundChange> entries_;
    std::vector<PackedLiteral> packed_;
    std::vector<std::pair<int, int>> ranges_;
    // Free arena ranges by length: free_starts_[L] is a min-heap of the
    // starts of the free ranges of length L; bit L of free_lengths_ is set
    // when that heap is not empty.
    std::vector<std::vector<int>> free_starts_;
    std::vector<std::uint64_t> free_lengths_;
    int num_free_ = 0;  // number of free ranges
    std::vector<int> deleted_;
    std::vector<HgDomain::ConflictPoolPropagator*> propagators_;
};
