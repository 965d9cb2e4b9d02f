// The C-runtime style generator: its sequence, its range and per-thread state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/platform/crt_random.h"

namespace {

// The recurrence worked by hand in the test, independent of the header.
std::vector<int> reference(unsigned seed, int n) {
    std::vector<int> out;
    std::uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        s = s * 214013u + 2531011u;
        out.push_back(int((s >> 16) % 32768u));
    }
    return out;
}

std::vector<int> draw(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(zk::crt_rand());
    return out;
}

TEST(CrtRandom, SequenceRangeAndSeeding) {
    zk::crt_srand(1);
    EXPECT_EQ(draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    for (unsigned seed : {0u, 7u, 123456789u, 0xFFFFFFFFu}) {
        zk::crt_srand(seed);
        std::vector<int> got = draw(2000);
        EXPECT_EQ(got, reference(seed, 2000)) << seed;
        for (int v : got) ASSERT_TRUE(v >= 0 && v <= 32767);
    }
}

TEST(CrtRandom, EachThreadHasItsOwnState) {
    zk::crt_srand(99);
    zk::crt_rand();
    std::vector<int> other;
    std::thread t([&] { other = draw(3); });  // a new thread starts as if seeded with 1
    t.join();
    EXPECT_EQ(other, reference(1, 3));
    std::vector<int> mine = draw(3);
    std::vector<int> expected = reference(99, 4);
    EXPECT_EQ(mine, std::vector<int>(expected.begin() + 1, expected.end()));
}

}  // namespace
