#pragma once
// Binary heap of variables with a position index, ordered by a caller's
// comparison: before(a, b) is true when a belongs above b. Children of slot
// p are 2p+1 and 2p+2; every operation is O(log n) and allocation-free once
// the arrays have grown to the largest variable.
#include <cstdint>
#include <vector>

namespace cdst {

template <typename Before>
class indexed_heap {
public:
    explicit indexed_heap(Before before) : before_(before) {}

    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    bool contains(int v) const { return std::size_t(v) < pos_.size() && pos_[std::size_t(v)] != k_absent; }
    int top() const { return heap_[0]; }
    // Starts fetching the slot record of v (nothing else changes).
    void prefetch(int v) const {
        if (std::size_t(v) < pos_.size()) __builtin_prefetch(&pos_[std::size_t(v)]);
    }
    // The slot table (k_absent where a variable is not in the heap), for
    // loops that test many variables with the table in locals; a push may
    // move it.
    static constexpr std::uint32_t absent = 0xFFFFFFFFu;
    const std::uint32_t* slots() const { return pos_.data(); }
    std::size_t slot_count() const { return pos_.size(); }
    // The variables in heap order (read-only).
    const std::vector<int>& elements() const { return heap_; }

    // Inserts v (no-op when present).
    void push(int v) {
        std::uint32_t& p = position(v);
        if (p != k_absent) return;
        p = std::uint32_t(heap_.size());
        heap_.push_back(v);
        up(p);
    }
    // Removes and returns the top variable; the heap must not be empty.
    int pop_top() {
        const int v = heap_[0];
        const int last = heap_.back();
        heap_.pop_back();
        pos_[std::size_t(v)] = k_absent;
        if (heap_.empty()) ordered_ = true;
        if (last != v) {
            heap_[0] = last;
            pos_[std::size_t(last)] = 0;
            down(0);
        }
        return v;
    }
    // Restores the order around v after its key changed (no-op when absent).
    void update(int v) {
        if (!contains(v)) return;
        up(pos_[std::size_t(v)]);
        down(pos_[std::size_t(v)]);
    }
    // The same when v's key is the only one that changed since the heap was
    // last in order: a variable that moved up then already ranks no lower
    // than its children, and only one of the two walks is needed.
    void changed(int v) {
        if (!contains(v)) return;
        const std::uint32_t at = pos_[std::size_t(v)];
        up(at);
        if (!ordered_ || pos_[std::size_t(v)] == at) down(pos_[std::size_t(v)]);
    }
    // Restores the order after the key of v moved v towards the top (no-op
    // when absent). In an ordered heap v then only moves up; after keys
    // changed together without keeping the order (see recheck_order) it may
    // also have to move down.
    void increased(int v) {
        if (!contains(v)) return;
        up(pos_[std::size_t(v)]);
        if (!ordered_) down(pos_[std::size_t(v)]);
    }
    // To be called after the keys of all variables changed at once: records
    // whether every slot still ranks no lower than its children.
    void recheck_order() {
        ordered_ = true;
        for (std::uint32_t c = 1; c < std::uint32_t(heap_.size()) && ordered_; c++)
            if (before_(heap_[c], heap_[(c - 1) / 2])) ordered_ = false;
    }
    bool ordered() const { return ordered_; }
    void clear() {
        for (int v : heap_) pos_[std::size_t(v)] = k_absent;
        heap_.clear();
        ordered_ = true;
    }
    // Heap slot of v (k_absent when not in the heap), growing the index.
    std::uint32_t& position(int v) {
        if (std::size_t(v) >= pos_.size()) pos_.resize(std::size_t(v) + 1, k_absent);
        return pos_[std::size_t(v)];
    }

private:
    static constexpr std::uint32_t k_absent = absent;

    void up(std::uint32_t i) {
        const int v = heap_[i];
        while (i > 0) {
            const std::uint32_t p = (i - 1) / 2;
            const int u = heap_[p];
            if (!before_(v, u)) break;
            heap_[i] = u;
            pos_[std::size_t(u)] = i;
            i = p;
        }
        heap_[i] = v;
        pos_[std::size_t(v)] = i;
    }
    void down(std::uint32_t i) {
        const int v = heap_[i];
        const std::uint32_t n = std::uint32_t(heap_.size());
        for (;;) {
            std::uint32_t c = 2 * i + 1;
            if (c >= n) break;
            if (c + 1 < n && before_(heap_[c + 1], heap_[c])) c++;
            const int u = heap_[c];
            if (!before_(u, v)) break;
            heap_[i] = u;
            pos_[std::size_t(u)] = i;
            i = c;
        }
        heap_[i] = v;
        pos_[std::size_t(v)] = i;
    }

    Before before_;                   // the order
    std::vector<int> heap_;           // variables in heap order
    std::vector<std::uint32_t> pos_;  // per variable its slot, k_absent if none
    bool ordered_ = true;             // every slot ranks no lower than its children
};

}  // namespace cdst
