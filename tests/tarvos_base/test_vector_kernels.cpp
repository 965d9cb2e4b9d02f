// The dense passes over work vectors against the loops they stand for,
// written out here, on values that test every branch: +-0.0, magnitudes
// just below, at and above the tiny threshold, subnormals, infinities and
// NaNs, at every length up to a few vector steps (so every remainder).
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tarvos/base/hg_vector_kernels.h"

namespace {

// Also handed to the kernels as their threshold, so both sides cut at the same double. The
// comparison is strict: 9.9e-15 becomes zero, while 1e-14 itself is kept.
constexpr double kTiny = 1e-14;

// Six of the 21 entries are zeros, so draws mix runs of dropped entries with kept ones instead of
// keeping nearly everything.
std::vector<double> specialValues() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {0.0,   -0.0, 1.0,  -2.5, 9.9e-15, -9.9e-15, 1e-14, -1e-14, 1.1e-14, 4.9e-324, -4.9e-324,
            1e-50, inf,  -inf, nan,  -nan,    1e300,    0.0,   0.0,    -0.0,    0.0};
}

std::vector<double> drawValues(std::mt19937& random, int n) {
    const std::vector<double> special = specialValues();
    std::vector<double> values(n);
    // Taking the raw generator output modulo the size, with fixed seeds in the tests, gives the
    // same draws on every run. A failing n can therefore be reproduced.
    for (double& v : values) v = special[random() % special.size()];
    return values;
}

// Equal as bit patterns: +0.0 and -0.0 differ, NaNs compare by their bits.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

TEST(VectorKernels, ListNonzerosListsAllButSignedZeros) {
    std::mt19937 random(11);
    for (int n = 0; n <= 37; n++) {
        for (int trial = 0; trial < 20; trial++) {
            const std::vector<double> values = drawValues(random, n);
            std::vector<int> expected;
            // Both signed zeros compare equal to 0 and are left out. A NaN compares unequal to
            // everything, and the subnormal 4.9e-324 is not zero, so both are listed.
            for (int i = 0; i < n; i++)
                if (values[i] != 0 || std::isnan(values[i])) expected.push_back(i);
            // The extra entry gives data() real storage even at n = 0. No position is negative, so
            // an entry the kernel counts but never writes shows up as -7.
            std::vector<int> list(n + 1, -7);
            const int count = hgListNonzeros(values.data(), n, list.data());
            // This has to stop the test before the resize: with a wrong count, the lists compared
            // below would be cut or padded.
            ASSERT_EQ(count, static_cast<int>(expected.size())) << "n " << n;
            list.resize(count);
            EXPECT_EQ(list, expected) << "n " << n;
        }
    }
}

TEST(VectorKernels, ZeroTinyAndListKeepsNaNsAndLargeValues) {
    std::mt19937 random(13);
    for (int n = 0; n <= 37; n++) {
        for (int trial = 0; trial < 20; trial++) {
            std::vector<double> values = drawValues(random, n);
            // Copied before the call, because the kernel changes values in place.
            std::vector<double> expected_values = values;
            std::vector<int> expected_list;
            for (int i = 0; i < n; i++) {
                // A NaN fails the comparison and so stays listed with its bits intact, and -0.0
                // passes it and becomes +0.0.
                if (std::fabs(expected_values[i]) < kTiny)
                    expected_values[i] = 0.0;
                else
                    expected_list.push_back(i);
            }
            std::vector<int> list(n + 1, -7);
            const int count = hgZeroTinyAndList(values.data(), n, list.data(), kTiny);
            ASSERT_EQ(count, static_cast<int>(expected_list.size())) << "n " << n;
            list.resize(count);
            EXPECT_EQ(list, expected_list) << "n " << n;
            EXPECT_TRUE(sameBits(values, expected_values)) << "n " << n;
        }
    }
}

// A list of some positions in a scrambled order: the tiny ones are zeroed
// and leave it, the others keep their order; unlisted values stay untouched.
TEST(VectorKernels, DropTinyListedKeepsTheListOrder) {
    std::mt19937 random(17);
    for (int n = 0; n <= 37; n++) {
        for (int trial = 0; trial < 20; trial++) {
            std::vector<double> values = drawValues(random, n);
            std::vector<int> list;
            for (int i = 0; i < n; i++)
                if (random() % 4) list.push_back(i);
            // A Fisher-Yates shuffle, so the listed positions are no longer ascending and a kernel
            // that sorted them or walked by position would fail.
            for (size_t k = list.size(); k > 1; k--) std::swap(list[k - 1], list[random() % k]);
            std::vector<double> expected_values = values;
            std::vector<int> expected_list;
            for (int i : list) {
                if (std::fabs(expected_values[i]) < kTiny)
                    expected_values[i] = 0.0;
                else
                    expected_list.push_back(i);
            }
            const int count = hgDropTinyListed(values.data(), list.data(), static_cast<int>(list.size()), kTiny);
            ASSERT_EQ(count, static_cast<int>(expected_list.size())) << "n " << n;
            list.resize(count);
            EXPECT_EQ(list, expected_list) << "n " << n;
            // Covers the unlisted positions too: a 9.9e-15 or -0.0 outside the list must keep its
            // bits.
            EXPECT_TRUE(sameBits(values, expected_values)) << "n " << n;
        }
    }
}

TEST(VectorKernels, ZeroFillClearsExactlyTheRange) {
    for (size_t n = 0; n <= 41; n++) {
        // One guard on each side of the range. Filling with -0.0 makes even a stray write of +0.0
        // visible, which an ordinary == would miss. At n = 0 only the two guards exist.
        std::vector<double> values(n + 2, -0.0);
        hgZeroFill(values.data() + 1, n);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values.front()), std::bit_cast<std::uint64_t>(-0.0));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values.back()), std::bit_cast<std::uint64_t>(-0.0));
        for (size_t i = 1; i <= n; i++) EXPECT_EQ(std::bit_cast<std::uint64_t>(values[i]), 0u) << i;
    }
}

}  // namespace
