#pragma once
// The C runtime's small generator as the solvers rely on it: integers
// 0..32767, state per thread, seeded like srand (seed 1 before any seeding).
// state = state * 214013 + 2531011; the result is bits 16..30 of the state.
#include <cstdint>

namespace zk {

namespace crt_detail {
inline thread_local std::uint32_t rand_state = 1;  // this thread's generator state
}  // namespace crt_detail

inline void crt_srand(unsigned seed) { crt_detail::rand_state = seed; }

inline int crt_rand() {
    crt_detail::rand_state = crt_detail::rand_state * 214013u + 2531011u;
    return static_cast<int>((crt_detail::rand_state >> 16) & 0x7FFFu);
}

}  // namespace zk
