#pragma once
// A byte block owning C-allocated memory.
#include <cstdint>
#include <cstdlib>

namespace zk {

template <typename T>
struct data_block_t {
    T* data = nullptr;        // C-allocated elements, or null
    std::uint64_t size = 0;   // number of elements held

    data_block_t() = default;
    data_block_t(const data_block_t&) = delete;
    data_block_t& operator=(const data_block_t&) = delete;
    ~data_block_t() { release(); }

    void release() {
        std::free(data);
        data = nullptr;
        size = 0;
    }
    // Grows or shrinks to n elements; on failure the block is left empty.
    bool resize(std::uint64_t n) {
        if (n == size && data) return true;
        if (n == 0) {
            release();
            return true;
        }
        void* p = data ? std::realloc(data, static_cast<std::size_t>(n * sizeof(T)))
                       : std::malloc(static_cast<std::size_t>(n * sizeof(T)));
        if (!p) {
            release();
            return false;
        }
        data = static_cast<T*>(p);
        size = n;
        return true;
    }
};

}  // namespace zk
