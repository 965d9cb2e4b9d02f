#pragma once
// Hot value types of the cdst engine: clause records in the arena, watch
// entries, per-variable assignment records, level frames and moving averages.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cdst {

// Word offset of a clause record in the arena.
using cref = std::uint32_t;
constexpr cref k_no_reason = 0xFFFFFFFFu;  // root assignment (or unassigned)
constexpr cref k_decision = 0xFFFFFFFEu;   // decision (assumption decisions included)

// Index of a literal in per-literal tables: 2·|l| + (1 if l < 0).
inline unsigned vlit(int lit) { return (unsigned(std::abs(lit)) << 1) | unsigned(lit < 0); }

// Clause record header; the literals follow it in the arena.
struct Clause {
    // first flag byte
    static constexpr std::uint8_t k_conditioned = 0x01, k_garbage = 0x10, k_hyper = 0x40;
    // second flag byte
    static constexpr std::uint8_t k_keep = 0x01, k_moved = 0x02, k_reason = 0x04, k_redundant = 0x08;
    static constexpr std::uint8_t k_transred_checked = 0x10, k_subsume_pending = 0x20;
    static constexpr std::uint8_t k_vivified = 0x40, k_vivify_pending = 0x80;

    std::int32_t id;      // unique clause id
    std::uint8_t flags1;  // conditioned, garbage, hyper
    std::uint8_t flags2;  // keep, moved, reason_protected, redundant and the simplifiers' marks
    std::uint8_t used;    // 0..2, usage counter of learned clauses
    std::uint8_t pad;     // elimination bits: 0x01 gate clause, 0x02 waits for backward subsumption, 0x04 tried by covering, 0x08 tried by instantiation
    std::uint32_t glue;   // levels below the asserting literal when learned (0 for original clauses)
    std::uint32_t size;   // number of literals (>= 2)
    std::uint32_t pos;    // resume position of the replacement search, >= 2

    int* lits() { return reinterpret_cast<int*>(this + 1); }
    const int* lits() const { return reinterpret_cast<const int*>(this + 1); }
    // Text for log lines ("glue <g> redundant", id, size, literals or " __ (moved)"),
    // in a rotating text slot.
    const char* to_string() const;
    bool garbage() const { return flags1 & k_garbage; }
    bool hyper() const { return flags1 & k_hyper; }
    bool conditioned() const { return flags1 & k_conditioned; }
    bool keep() const { return flags2 & k_keep; }
    bool moved() const { return flags2 & k_moved; }
    bool reason() const { return flags2 & k_reason; }
    bool redundant() const { return flags2 & k_redundant; }
    bool transred_checked() const { return flags2 & k_transred_checked; }
    bool subsume_pending() const { return flags2 & k_subsume_pending; }
    bool vivified() const { return flags2 & k_vivified; }
    bool vivify_pending() const { return flags2 & k_vivify_pending; }
    // Still a clause of the proof: a retired binary clause keeps propagating
    // and is deleted from the proof only when the collector frees it.
    bool in_proof() const { return !garbage() || size == 2; }
    void set_garbage() { flags1 |= k_garbage; }
    void set_garbage(bool on) { set1(k_garbage, on); }
    void set_hyper(bool on) { set1(k_hyper, on); }
    void set_conditioned(bool on) { set1(k_conditioned, on); }
    void set_keep(bool on) { set2(k_keep, on); }
    void set_moved(bool on) { set2(k_moved, on); }
    void set_reason(bool on) { set2(k_reason, on); }
    void set_redundant(bool on) { set2(k_redundant, on); }
    void set_transred_checked(bool on) { set2(k_transred_checked, on); }
    void set_subsume_pending(bool on) { set2(k_subsume_pending, on); }
    void set_vivified(bool on) { set2(k_vivified, on); }
    void set_vivify_pending(bool on) { set2(k_vivify_pending, on); }

private:
    void set1(std::uint8_t bit, bool on) { flags1 = std::uint8_t(on ? (flags1 | bit) : (flags1 & ~bit)); }
    void set2(std::uint8_t bit, bool on) { flags2 = std::uint8_t(on ? (flags2 | bit) : (flags2 & ~bit)); }
};
static_assert(sizeof(Clause) == 20, "clause header is five arena words");
constexpr std::uint32_t k_header_words = sizeof(Clause) / 4;

// Allocator of the solver's big tables (the watch table, the chunks of the
// watch pool, and the clause arena on systems other than Linux): a block
// of at least 1 MB is placed on 2 MB boundaries and, where the system allows
// it, backed by huge pages, so that the random accesses of propagation miss
// the address translation cache far less often; smaller ones come from new.
template <class T>
struct big_table_allocator {
    using value_type = T;
    static constexpr std::size_t k_big = std::size_t(1) << 20;
    static constexpr std::size_t k_huge = std::size_t(2) << 20;
    big_table_allocator() = default;
    template <class U>
    big_table_allocator(const big_table_allocator<U>&) {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < k_big) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + k_huge - 1) & ~(k_huge - 1);
        void* p = ::operator new(rounded, std::align_val_t(k_huge));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(p, rounded, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < k_big) ::operator delete(p);
        else ::operator delete(p, std::align_val_t(k_huge));
    }
    template <class U>
    bool operator==(const big_table_allocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const big_table_allocator<U>&) const { return false; }
};

// Clause records, back to back in 32-bit words: the operations of a vector
// of words that the solver uses. Up to 1 MB the words live in an ordinary
// block that growth copies; beyond it in a range of address space reserved
// well ahead of the size (on 2 MB boundaries, huge pages advised), where the
// arena grows in place: growth maps no block that is then faulted in, zeroed
// and filled by a copy while the old one is given back. A range outgrown is
// moved whole into a larger one by remapping its pages, not copying them.
// (On systems other than Linux every block comes from the big-table
// allocator and growth copies.)
class clause_arena {
public:
    using value_type = std::uint32_t;
    using iterator = std::uint32_t*;
    using const_iterator = const std::uint32_t*;

    clause_arena() = default;
    explicit clause_arena(std::size_t n) { resize(n); }
    clause_arena(const clause_arena&) = delete;
    clause_arena& operator=(const clause_arena&) = delete;
    clause_arena(clause_arena&& o) noexcept { swap(o); }
    clause_arena& operator=(clause_arena&& o) noexcept {
        if (this != &o) {
            release();
            swap(o);
        }
        return *this;
    }
    ~clause_arena() { release(); }

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    std::size_t capacity() const { return cap_; }
    std::uint32_t* data() { return p_; }
    const std::uint32_t* data() const { return p_; }
    std::uint32_t* begin() { return p_; }
    std::uint32_t* end() { return p_ + n_; }
    const std::uint32_t* begin() const { return p_; }
    const std::uint32_t* end() const { return p_ + n_; }
    std::uint32_t& operator[](std::size_t k) { return p_[k]; }
    const std::uint32_t& operator[](std::size_t k) const { return p_[k]; }

    void clear() { n_ = 0; }
    void reserve(std::size_t n) {
        if (n > cap_) reallocate(n);
    }
    // New words are zero, as a vector's.
    void resize(std::size_t n) {
        if (n > n_) {
            if (n > cap_) grow(n);
            std::memset(p_ + n_, 0, (n - n_) * sizeof(std::uint32_t));
        }
        n_ = n;
    }
    void assign(std::size_t n, std::uint32_t w) {
        n_ = 0;
        if (n > cap_) grow(n);
        std::fill(p_, p_ + n, w);
        n_ = n;
    }
    void push_back(std::uint32_t w) {
        if (n_ == cap_) grow(n_ + 1);
        p_[n_++] = w;
    }
    // Appends [first, last), a range outside this arena.
    void append(const std::uint32_t* first, const std::uint32_t* last) {
        const std::size_t add = std::size_t(last - first);
        if (n_ + add > cap_) grow(n_ + add);
        if (add) std::memcpy(p_ + n_, first, add * sizeof(std::uint32_t));
        n_ += add;
    }
    void swap(clause_arena& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(cap_, o.cap_);
        std::swap(reserved_, o.reserved_);
    }

private:
    // Room for at least n words: twice the size or n, whichever is more.
    void grow(std::size_t n) {
        std::size_t c = n_ + std::max<std::size_t>(n_, 1);
        if (c < n) c = n;
        reallocate(c);
    }
    void reallocate(std::size_t c);  // capacity at least c words, contents kept
    void release();

    std::uint32_t* p_ = nullptr;
    std::size_t n_ = 0, cap_ = 0;
    std::size_t reserved_ = 0;  // bytes of the reserved range, 0: an ordinary block
};

// Record size in bytes as the statistics count it: 24 + 4·n rounded up to 8.
inline std::size_t clause_bytes(std::size_t n) { return (24 + 4 * n + 7) & ~std::size_t(7); }

// Watch entry: the blocking literal and the clause, binary flag in bit 31.
struct Watch {
    std::int32_t blit;  // other literal (binary) or some literal of the clause
    std::uint32_t ref;  // clause offset | 0x80000000 for a binary clause
    bool binary() const { return ref & 0x80000000u; }
    cref clause() const { return ref & 0x7FFFFFFFu; }
};
static_assert(sizeof(Watch) == 8, "watch entries are two words");

// Memory of the watch lists: blocks of up to 64 KB in power-of-two size
// classes, carved from 2 MB huge-page chunks (see big_table_allocator) and
// kept on per-class free lists for reuse; larger blocks come from new. The
// lists are many small arrays that propagation reaches in random order, so
// keeping them on few pages saves most of its address translation misses.
// The chunks live as long as the process and are shared by every solver
// (a lock guards the free lists).
namespace watch_pool {
void* take(std::size_t bytes);
void give(void* p, std::size_t bytes);
}  // namespace watch_pool

template <class T>
struct watch_allocator {
    using value_type = T;
    watch_allocator() = default;
    template <class U>
    watch_allocator(const watch_allocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(watch_pool::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { watch_pool::give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const watch_allocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const watch_allocator<U>&) const { return false; }
};

// The watch list of one literal: its entries in a block of the watch pool
// behind a 16-byte head (block, size, capacity). The table of heads, one per
// literal, is what propagation reaches first for every literal it walks and
// for every watch it moves: at two thirds of the size of vector heads more of
// it stays cached, and no head straddles two cache lines. Growth doubles the
// capacity as std::vector does; the order of the entries is all that matters.
class watch_list {
public:
    using value_type = Watch;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Watch&;
    using const_reference = const Watch&;
    using pointer = Watch*;
    using const_pointer = const Watch*;
    using iterator = Watch*;
    using const_iterator = const Watch*;

    watch_list() = default;
    watch_list(const watch_list& o) { append(o.begin(), o.end()); }
    watch_list(watch_list&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
        o.p_ = nullptr;
        o.n_ = o.cap_ = 0;
    }
    watch_list& operator=(const watch_list& o) {
        if (this != &o) {
            n_ = 0;
            append(o.begin(), o.end());
        }
        return *this;
    }
    watch_list& operator=(watch_list&& o) noexcept {
        if (this != &o) {
            release();
            p_ = o.p_;
            n_ = o.n_;
            cap_ = o.cap_;
            o.p_ = nullptr;
            o.n_ = o.cap_ = 0;
        }
        return *this;
    }
    ~watch_list() { release(); }

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    std::size_t capacity() const { return cap_; }
    Watch* data() { return p_; }
    const Watch* data() const { return p_; }
    Watch* begin() { return p_; }
    Watch* end() { return p_ + n_; }
    const Watch* begin() const { return p_; }
    const Watch* end() const { return p_ + n_; }
    const Watch* cbegin() const { return p_; }
    const Watch* cend() const { return p_ + n_; }
    Watch& operator[](std::size_t k) { return p_[k]; }
    const Watch& operator[](std::size_t k) const { return p_[k]; }
    Watch& front() { return p_[0]; }
    const Watch& front() const { return p_[0]; }
    Watch& back() { return p_[n_ - 1]; }
    const Watch& back() const { return p_[n_ - 1]; }

    void push_back(const Watch& w) {
        if (n_ == cap_) [[unlikely]] {
            const Watch copy = w;  // w may live in this list
            grow(std::size_t(n_) + 1);
            p_[n_++] = copy;
            return;
        }
        p_[n_++] = w;
    }
    template <class... Args>
    Watch& emplace_back(Args&&... args) {
        push_back(Watch{std::forward<Args>(args)...});
        return back();
    }
    void pop_back() { n_--; }
    void clear() { n_ = 0; }
    void reserve(std::size_t n) {
        if (n > cap_) reallocate(n);
    }
    void resize(std::size_t n) { resize(n, Watch{}); }
    void resize(std::size_t n, const Watch& w) {
        if (n > n_) {
            if (n > cap_) grow(n);
            for (std::size_t k = n_; k < n; k++) p_[k] = w;
        }
        n_ = std::uint32_t(n);
    }
    Watch* erase(const Watch* first, const Watch* last) {
        Watch* f = p_ + (first - p_);
        const Watch* e = end();
        if (last == e) {  // a cut at the end (propagation's) moves nothing
            n_ = std::uint32_t(f - p_);
        } else if (first != last) {
            std::memmove(f, last, std::size_t(e - last) * sizeof(Watch));
            n_ -= std::uint32_t(last - first);
        }
        return f;
    }
    Watch* erase(const Watch* pos) { return erase(pos, pos + 1); }
    template <class It>
    Watch* insert(const Watch* pos, It first, It last) {
        const std::size_t at = std::size_t(pos - p_);
        if (at == n_) {
            append(first, last);
            return p_ + at;
        }
        watch_list tail(*this);
        n_ = std::uint32_t(at);
        append(first, last);
        append(tail.begin() + at, tail.end());
        return p_ + at;
    }
    void shrink_to_fit() {
        if (cap_ > n_) reallocate(n_);
    }
    void swap(watch_list& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(cap_, o.cap_);
    }
    friend void swap(watch_list& a, watch_list& b) noexcept { a.swap(b); }
    friend bool operator==(const watch_list& a, const watch_list& b) {
        if (a.n_ != b.n_) return false;
        for (std::size_t k = 0; k < a.n_; k++)
            if (a.p_[k].blit != b.p_[k].blit || a.p_[k].ref != b.p_[k].ref) return false;
        return true;
    }
    friend bool operator!=(const watch_list& a, const watch_list& b) { return !(a == b); }

private:
    template <class It>
    void append(It first, It last) {
        const std::size_t add = std::size_t(std::distance(first, last));
        if (n_ + add > cap_) grow(n_ + add);
        for (Watch* out = p_ + n_; first != last; ++first) *out++ = *first;
        n_ += std::uint32_t(add);
    }
    // Room for at least n entries: twice the size or n, whichever is more.
    void grow(std::size_t n) {
        std::size_t c = std::size_t(n_) + std::max<std::size_t>(n_, 1);
        if (c < n) c = n;
        reallocate(c);
    }
    void reallocate(std::size_t c) {
        Watch* q = c ? static_cast<Watch*>(watch_pool::take(c * sizeof(Watch))) : nullptr;
        if (n_) std::memcpy(q, p_, std::size_t(n_) * sizeof(Watch));
        release();
        p_ = q;
        cap_ = std::uint32_t(c);
    }
    void release() {
        if (p_) watch_pool::give(p_, std::size_t(cap_) * sizeof(Watch));
        p_ = nullptr;
        cap_ = 0;
    }

    Watch* p_ = nullptr;
    std::uint32_t n_ = 0, cap_ = 0;
};
static_assert(sizeof(watch_list) == 16, "watch list heads are 16 bytes");

// Starts fetching the records (arena base `mem`) of the first `limit` large
// clauses of a watch list whose blocking literal is not true under `vals`:
// the records that a walk of the list will open. Fetching changes nothing.
inline void prefetch_watched_records(const watch_list& ws, const std::int8_t* vals, const std::uint32_t* mem,
                                     int limit) {
    for (const Watch& w : ws) {
        if (w.binary() || vals[w.blit] > 0) continue;
        __builtin_prefetch(mem + w.clause());
        if (--limit == 0) break;
    }
}

// Assignment record of a variable.
struct Var {
    std::int32_t level;  // decision level of the assignment
    std::int32_t trail;  // trail position of the assignment
    cref reason;         // reason clause, k_decision or k_no_reason
};
static_assert(sizeof(Var) == 12, "assignment record is three words");

// Level frame of the trail.
struct Level {
    std::int32_t decision;    // decision literal, 0 for a pseudo level / root
    std::int32_t trail;       // trail length when the level was opened
    std::int32_t seen_count;  // analysis scratch: literals met on this level, rests at 0
    std::int32_t seen_trail;  // analysis scratch: smallest trail position met, rests at INT_MAX
};
static_assert(sizeof(Level) == 16, "level frame is four words");

// Exponential moving average with bias correction over its first values.
struct moving_average {
    double value = 0;        // corrected average that readers use
    double biased = 0;       // uncorrected running average
    double alpha = 0;        // weight of a new sample, 1 / window
    double beta = 0;         // 1 - alpha
    double decay_power = 0;  // beta^updates for the correction, 0 when none applies
    std::uint64_t updates = 0;

    // Sets the weights from a window; values and update count stay.
    void set_window(std::int64_t window) {
        const double a = 1.0 / double(window);
        if (a > 1) return;
        alpha = a;
        beta = 1 - a;
        decay_power = beta != 0 ? 1.0 : 0.0;
    }
    void update(double y) {
        updates++;
        biased += alpha * (y - biased);
        if (decay_power != 0) {
            decay_power *= beta;
            value = biased / (1 - decay_power);
        } else {
            value = biased;
        }
    }
};

// The seven averages of one search mode.
struct mode_averages {
    moving_average glue_fast, glue_slow, trail_fast, trail_slow, size, jump, level;
};

// The set of the mode in use and the set put aside by the last mode change.
struct search_averages {
    std::int64_t swapped = 0;
    mode_averages current, saved;
};

}  // namespace cdst
