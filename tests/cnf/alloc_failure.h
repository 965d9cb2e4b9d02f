#pragma once
// Test helper: the global allocation functions of one test binary, with a
// countdown that makes the n-th allocation from now throw std::bad_alloc.
// Include this header in exactly one source file of a test binary.
// The nothrow forms are replaced too, as the standard's defaults behave (they
// call the throwing form and give nullptr on failure): otherwise a runtime that
// brings its own nothrow new (AddressSanitizer's) allocates what the delete
// below frees with free, and bypasses the countdown.
// The replaced operators pair malloc with free themselves; gcc, seeing free
// inlined where a delete stood, would call that a mismatch in this file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <atomic>
#include <cstdlib>
#include <new>

namespace alloc_failure {
inline std::atomic<long> countdown{0};  // 0: off; n: the n-th allocation from now fails
inline std::atomic<long> seen{0};       // allocations so far

// Makes the n-th allocation from now fail (n >= 1).
inline void fail_in(long n) { countdown.store(n); }
inline void off() { countdown.store(0); }
}  // namespace alloc_failure

void* operator new(std::size_t n) {
    alloc_failure::seen.fetch_add(1, std::memory_order_relaxed);
    if (alloc_failure::countdown.load(std::memory_order_relaxed) > 0 && alloc_failure::countdown.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
