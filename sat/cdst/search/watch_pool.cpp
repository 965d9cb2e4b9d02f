// The shared memory pool of the watch lists.
#include <mutex>

#include "sat/cdst/search/types.h"

namespace cdst::watch_pool {

namespace {
constexpr std::size_t k_min_shift = 4;   // smallest block: 16 bytes
constexpr std::size_t k_max_shift = 16;  // largest pooled block: 64 KB
constexpr std::size_t k_chunk = std::size_t(2) << 20;

struct free_block {
    free_block* next;
};

struct pool {
    std::mutex lock;
    free_block* free[k_max_shift + 1] = {};
    char* next = nullptr;  // unused part of the current chunk
    char* end = nullptr;
};

pool& the_pool() {
    static pool* p = new pool;  // never destroyed: lists may be freed during exit
    return *p;
}

// Size class of a block of `bytes` (> 0): the shift of its rounded size.
std::size_t shift_of(std::size_t bytes) {
    std::size_t k = k_min_shift;
    while ((std::size_t(1) << k) < bytes) k++;
    return k;
}
}  // namespace

void* take(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    const std::size_t k = shift_of(bytes);
    if (k > k_max_shift) return ::operator new(bytes);
    pool& p = the_pool();
    std::lock_guard<std::mutex> guard(p.lock);
    if (free_block* b = p.free[k]) {
        p.free[k] = b->next;
        return b;
    }
    const std::size_t size = std::size_t(1) << k;
    if (std::size_t(p.end - p.next) < size) {
        // the rest of the chunk (less than this block) goes to the smaller classes' lists
        for (std::size_t c = k; c-- > k_min_shift;)
            if (std::size_t(p.end - p.next) >= (std::size_t(1) << c)) {
                free_block* b = reinterpret_cast<free_block*>(p.next);
                b->next = p.free[c];
                p.free[c] = b;
                p.next += std::size_t(1) << c;
            }
        big_table_allocator<char> chunks;
        p.next = chunks.allocate(k_chunk);
        p.end = p.next + k_chunk;
    }
    void* b = p.next;
    p.next += size;
    return b;
}

void give(void* ptr, std::size_t bytes) {
    if (!ptr) return;
    if (bytes == 0) bytes = 1;
    const std::size_t k = shift_of(bytes);
    if (k > k_max_shift) {
        ::operator delete(ptr);
        return;
    }
    pool& p = the_pool();
    std::lock_guard<std::mutex> guard(p.lock);
    free_block* b = static_cast<free_block*>(ptr);
    b->next = p.free[k];
    p.free[k] = b;
}

}  // namespace cdst::watch_pool
