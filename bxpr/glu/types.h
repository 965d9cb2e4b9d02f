#pragma once
// Hot value types of the small CDCL solver: literal codes, truth values,
// clause references, watchers, the clause arena and the bounded queue.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace glu {

// Literal 2v+s, s = 1 for the negated variable; bit 0 flips the sign.
using lit_t = std::int32_t;
constexpr lit_t lit_none = -2;
static_assert(sizeof(lit_t) == 4);

// Truth value: 0 true, 1 false, 2 unassigned (bit 1 set means unassigned).
using lbool_t = std::uint8_t;
constexpr lbool_t l_true = 0;
constexpr lbool_t l_false = 1;
constexpr lbool_t l_undef = 2;

// Word index of a clause record in the arena.
using cref_t = std::uint32_t;
constexpr cref_t cref_none = 0xFFFFFFFFu;

struct Watcher {
    cref_t cref;     // watched clause
    lit_t blocker;   // literal whose truth makes visiting the clause unnecessary
};
static_assert(sizeof(Watcher) == 8);

struct VarData {
    cref_t reason;       // clause that implied the value, or cref_none
    std::int32_t level;  // decision level of the assignment
};
static_assert(sizeof(VarData) == 8);

// Clause record layout (32-bit words):
//   w0: bits 0-1 deletion mark, bit 2 learnt, bit 22 deletable, bits 23-24 extra words
//   w1: bits 0-20 size, bit 22 moved (w3 then holds the new reference)
//   w2: bits 0-12 glue
//   w3..w3+size-1: literals; learnt clauses then hold their activity as a float.
namespace rec {
constexpr std::uint32_t learnt_bit = 1u << 2;
constexpr std::uint32_t deletable_bit = 1u << 22;
constexpr std::uint32_t extra_shift = 23;
constexpr std::uint32_t size_mask = (1u << 21) - 1;
constexpr std::uint32_t moved_bit = 1u << 22;
constexpr std::uint32_t glue_mask = (1u << 13) - 1;
constexpr std::uint32_t max_size = size_mask;
constexpr std::uint32_t max_glue = 4096;
}  // namespace rec

// Growable array of 32-bit words holding clause records.
class Arena {
public:
    Arena() = default;
    ~Arena() { std::free(mem_); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& o) noexcept { swap(o); }
    Arena& operator=(Arena&& o) noexcept {
        swap(o);
        return *this;
    }
    void swap(Arena& o) noexcept {
        std::swap(mem_, o.mem_);
        std::swap(used_, o.used_);
        std::swap(cap_, o.cap_);
        std::swap(wasted_, o.wasted_);
    }

    // Grows the capacity from its current value by the growth step until it holds `need` words.
    void reserve(std::uint64_t need) {
        if (need <= cap_) return;
        std::uint32_t cap = cap_;
        while (cap < need) {
            const std::uint32_t step = ((cap >> 3) + (cap >> 1) + 2) & ~1u;
            const std::uint32_t next = cap + step;
            if (next <= cap) throw std::bad_alloc();
            cap = next;
        }
        void* m = std::realloc(mem_, static_cast<std::size_t>(cap) * sizeof(std::uint32_t));
        if (!m) throw std::bad_alloc();
        mem_ = static_cast<std::uint32_t*>(m);
        cap_ = cap;
    }
    cref_t alloc(std::uint32_t words) {
        const std::uint64_t need = static_cast<std::uint64_t>(used_) + words;
        if (need > 0xFFFFFFFFull) throw std::bad_alloc();
        reserve(need);
        const cref_t r = used_;
        used_ = static_cast<std::uint32_t>(need);
        return r;
    }

    std::uint32_t* at(cref_t r) { return mem_ + r; }
    const std::uint32_t* at(cref_t r) const { return mem_ + r; }
    std::uint32_t used() const { return used_; }
    std::uint32_t capacity() const { return cap_; }
    std::uint32_t wasted() const { return wasted_; }
    void add_wasted(std::uint32_t w) { wasted_ += w; }

private:
    std::uint32_t* mem_ = nullptr;  // capacity words
    std::uint32_t used_ = 0;        // words handed out
    std::uint32_t cap_ = 0;         // words allocated
    std::uint32_t wasted_ = 0;      // words of deleted clauses
};

// Fixed-capacity ring of recent values with their running sum.
class BoundedQueue {
public:
    void init(std::uint32_t capacity) {
        ring_.assign(capacity, 0);
        cap_ = capacity;
        clear();
    }
    void push(std::uint32_t x) {
        if (count_ == cap_) {
            sum_ -= ring_[read_];
            if (++read_ == cap_) read_ = 0;
        } else {
            ++count_;
        }
        sum_ += x;
        ring_[write_] = x;
        if (++write_ == cap_) {
            write_ = 0;
            read_ = 0;
        }
    }
    bool full() const { return count_ == cap_; }
    std::uint32_t avg() const { return count_ ? static_cast<std::uint32_t>(sum_ / count_) : 0; }
    void clear() {
        write_ = read_ = count_ = 0;
        sum_ = 0;
    }

private:
    std::vector<std::uint32_t> ring_;  // size cap_
    std::uint32_t cap_ = 0;            // capacity
    std::uint32_t write_ = 0;          // next write position
    std::uint32_t read_ = 0;           // oldest value position
    std::uint32_t count_ = 0;          // values held
    std::uint64_t sum_ = 0;            // sum of values held
};

}  // namespace glu
