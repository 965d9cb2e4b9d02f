#pragma once
// The clause region: one growable block of 32-bit words; a clause is addressed
// by the word index of its header (32-bit reference).
//
// Clause layout, consecutive words from the reference:
//   [0] header (types.h hdr bits)  [1] size n  [2 .. n+1] literals
//   [n+2] activity as float (learnt only)  [last] unused
// A clause occupies n + 3 + extra words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "sat/glcs/types.h"

namespace glcs {

namespace region_detail {
void log_capacity_overflow(std::uint32_t next, std::uint32_t prev);
void log_realloc_failed();
void log_handle_overflow(std::uint32_t next, std::uint32_t prev);
}  // namespace region_detail

template <class T>
class RegionAllocator {
    static_assert(std::is_same_v<T, unsigned int>, "the clause region holds 32-bit words");

public:
    RegionAllocator() = default;
    RegionAllocator(const RegionAllocator& o) : extra_original_(o.extra_original_) {
        if (o.cap_ > 0 && capacity(o.cap_)) {
            std::memcpy(mem_, o.mem_, sizeof(T) * o.sz_);
            sz_ = o.sz_;
            wasted_ = o.wasted_;
        }
    }
    RegionAllocator& operator=(const RegionAllocator&) = delete;
    ~RegionAllocator() { std::free(mem_); }

    std::uint32_t size() const { return sz_; }
    std::uint32_t wasted() const { return wasted_; }
    std::uint32_t cap() const { return cap_; }
    void free_words(std::uint32_t n) { wasted_ += n; }

    // Grows to at least min_cap words by the 5/8 rule; false when it cannot.
    bool capacity(std::uint32_t min_cap) {
        if (cap_ >= min_cap) return true;
        std::uint32_t prev = cap_;
        std::uint32_t c = cap_;
        while (c < min_cap) {
            std::uint32_t delta = ((c >> 1) + (c >> 3) + 2) & ~1u;
            std::uint32_t next = c + delta;
            if (next < prev || next < c) {
                region_detail::log_capacity_overflow(next, prev);
                return false;
            }
            c = next;
        }
        void* m = std::realloc(mem_, static_cast<std::size_t>(c) * sizeof(T));
        if (m == nullptr) {
            region_detail::log_realloc_failed();
            return false;
        }
        mem_ = static_cast<T*>(m);
        cap_ = c;
        return true;
    }

    // Allocates a clause of n literals; CRef_Undef when the region is full.
    CRef alloc(const Lit* lits, std::uint32_t n, bool learnt) {
        std::uint32_t extra = learnt ? 1u : (extra_original_ ? 1u : 0u);
        std::uint64_t need64 = static_cast<std::uint64_t>(n) + 3u + extra;
        std::uint64_t end64 = static_cast<std::uint64_t>(sz_) + need64;
        if (end64 >= 0xFFFFFFFFull) {
            region_detail::log_handle_overflow(static_cast<std::uint32_t>(end64), sz_);
            return CRef_Undef;
        }
        if (!capacity(static_cast<std::uint32_t>(end64))) return CRef_Undef;
        CRef r = sz_;
        sz_ = static_cast<std::uint32_t>(end64);
        T* c = mem_ + r;
        c[0] = (learnt ? hdr::learnt_bit : 0u) | hdr::can_del_bit | (extra << hdr::extra_shift);
        c[1] = n;
        std::memcpy(c + 2, lits, sizeof(Lit) * n);
        if (extra) {
            float zero = 0.0f;
            std::memcpy(c + 2 + n, &zero, sizeof(float));
        }
        c[sz_ - r - 1] = 0;
        return r;
    }

    // Moves the block of o into this region, leaving o empty.
    void moveTo(RegionAllocator& to) {
        std::free(to.mem_);
        to.mem_ = mem_;
        to.sz_ = sz_;
        to.cap_ = cap_;
        to.wasted_ = wasted_;
        mem_ = nullptr;
        sz_ = cap_ = wasted_ = 0;
    }

    T* ptr(CRef r) { return mem_ + r; }
    const T* ptr(CRef r) const { return mem_ + r; }

private:
    T* mem_ = nullptr;            // the words, capacity cap_
    std::uint32_t sz_ = 0;        // words in use
    std::uint32_t cap_ = 0;       // words allocated
    std::uint32_t wasted_ = 0;    // words of deleted clauses
    bool extra_original_ = false; // original clauses with an extra word: never in this solver
};

// Access to one clause in the region (a thin view; no ownership).
class Clause {
public:
    explicit Clause(std::uint32_t* w) : w_(w) {}

    std::uint32_t size() const { return w_[1]; }
    Lit& operator[](std::uint32_t i) { return reinterpret_cast<Lit*>(w_ + 2)[i]; }
    Lit operator[](std::uint32_t i) const { return reinterpret_cast<const Lit*>(w_ + 2)[i]; }
    Lit* lits() { return reinterpret_cast<Lit*>(w_ + 2); }

    std::uint32_t mark() const { return w_[0] & hdr::mark_mask; }
    void mark(std::uint32_t m) { w_[0] = (w_[0] & ~hdr::mark_mask) | (m & hdr::mark_mask); }
    bool learnt() const { return (w_[0] & hdr::learnt_bit) != 0; }
    void learnt(bool b) { set_bit(hdr::learnt_bit, b); }
    bool canBeDel() const { return (w_[0] & hdr::can_del_bit) != 0; }
    void canBeDel(bool b) { set_bit(hdr::can_del_bit, b); }
    bool has_extra() const { return (w_[0] & hdr::extra_mask) != 0; }
    bool seen() const { return (w_[0] & hdr::seen_bit) != 0; }
    void seen(bool b) { set_bit(hdr::seen_bit, b); }
    bool reloced() const { return (w_[0] & hdr::reloced_bit) != 0; }
    CRef relocation() const { return w_[2]; }
    void relocate(CRef to) {
        w_[0] |= hdr::reloced_bit;
        w_[2] = to;
    }
    std::uint32_t exported() const { return (w_[0] & hdr::exported_mask) >> 8; }
    void exported(std::uint32_t e) { w_[0] = (w_[0] & ~hdr::exported_mask) | ((e & 3u) << 8); }
    bool oneWatched() const { return (w_[0] & hdr::one_watched_bit) != 0; }
    void oneWatched(bool b) { set_bit(hdr::one_watched_bit, b); }
    bool simplified() const { return (w_[0] & hdr::simplified_bit) != 0; }
    void simplified(bool b) { set_bit(hdr::simplified_bit, b); }
    std::uint32_t lbd() const { return (w_[0] & hdr::lbd_mask) >> hdr::lbd_shift; }
    void lbd(std::uint32_t v) {
        if (v > hdr::lbd_max) v = hdr::lbd_max;
        w_[0] = (w_[0] & ~hdr::lbd_mask) | (v << hdr::lbd_shift);
    }

    // Activity word behind the literals (learnt allocations only).
    float activity() const {
        float a;
        std::memcpy(&a, w_ + 2 + w_[1], sizeof(float));
        return a;
    }
    void activity(float a) { std::memcpy(w_ + 2 + w_[1], &a, sizeof(float)); }

    // Words the clause occupied when it was allocated with its current size.
    std::uint32_t words() const { return w_[1] + 3u + (has_extra() ? 1u : 0u); }

    // Drops the literal at index i, keeping the activity word behind the rest.
    void shrink_to(std::uint32_t n) {
        if (has_extra()) std::memmove(w_ + 2 + n, w_ + 2 + w_[1], sizeof(std::uint32_t));
        w_[1] = n;
    }

private:
    void set_bit(std::uint32_t bit, bool b) {
        if (b) w_[0] |= bit;
        else w_[0] &= ~bit;
    }
    std::uint32_t* w_;  // the clause's header word in the region
};

}  // namespace glcs
