// The clause arena's memory: ordinary blocks while small, then a reserved
// range of address space that the arena grows into without copying.
#include <new>

#include "sat/cdst/search/types.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cdst {

#if defined(__linux__)
namespace {
constexpr std::size_t k_big = std::size_t(1) << 20;     // bytes from which a range is reserved
constexpr std::size_t k_huge = std::size_t(2) << 20;    // huge-page size and range alignment
constexpr std::size_t k_min_range = std::size_t(64) << 20;
constexpr std::size_t k_max_range = std::size_t(1) << 34;  // the largest arena that crefs address is 8 GB
constexpr std::size_t k_range_factor = 8;                // a range holds this many times the need

std::size_t round_huge(std::size_t bytes) { return (bytes + k_huge - 1) & ~(k_huge - 1); }

// An address range of `bytes` (a multiple of k_huge) on a k_huge boundary,
// readable and writable, its pages mapped only when first touched and not
// charged against the system's commit limit; null when refused.
void* reserve_range(std::size_t bytes) {
    const std::size_t span = bytes + k_huge;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + k_huge - 1) & ~std::uintptr_t(k_huge - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes, stop = start + span;
    if (stop > tail) munmap(reinterpret_cast<void*>(tail), stop - tail);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(p, bytes, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
    return p;
}
}  // namespace
#endif

void clause_arena::reallocate(std::size_t c) {
#if defined(__linux__)
    const std::size_t bytes = c * sizeof(std::uint32_t);
    if (reserved_ >= bytes) {  // the range has room: grow in place
        cap_ = c;
        return;
    }
    if (reserved_ || bytes >= k_big) {
        std::size_t range = std::min(std::max(bytes * k_range_factor, k_min_range), k_max_range);
        range = round_huge(std::max(range, bytes));
        void* q = reserve_range(range);
        if (!q && range > round_huge(bytes)) {
            range = round_huge(bytes);
            q = reserve_range(range);
        }
        if (!q) throw std::bad_alloc();
        if (reserved_) {
            // move the pages of the old range to the start of the new one
            void* moved = mremap(p_, reserved_, reserved_, MREMAP_MAYMOVE | MREMAP_FIXED, q);
            if (moved == MAP_FAILED) {
                if (n_) std::memcpy(q, p_, n_ * sizeof(std::uint32_t));
                munmap(p_, reserved_);
            }
        } else {
            if (n_) std::memcpy(q, p_, n_ * sizeof(std::uint32_t));
            ::operator delete(p_);
        }
        p_ = static_cast<std::uint32_t*>(q);
        cap_ = c;
        reserved_ = range;
        return;
    }
    auto* q = static_cast<std::uint32_t*>(::operator new(bytes));
#else
    // elsewhere every block comes from the big-table allocator
    big_table_allocator<std::uint32_t> blocks;
    std::uint32_t* q = blocks.allocate(c);
#endif
    if (n_) std::memcpy(q, p_, n_ * sizeof(std::uint32_t));
    const std::size_t keep = n_;
    release();
    p_ = q;
    n_ = keep;
    cap_ = c;
}

void clause_arena::release() {
    if (p_) {
#if defined(__linux__)
        if (reserved_) munmap(p_, reserved_);
        else ::operator delete(p_);
#else
        big_table_allocator<std::uint32_t>().deallocate(p_, cap_);
#endif
    }
    p_ = nullptr;
    n_ = cap_ = reserved_ = 0;
}

}  // namespace cdst
