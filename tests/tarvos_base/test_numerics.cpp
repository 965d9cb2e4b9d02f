// Double-double arithmetic against exact integer references, the seeded
// generator, the hash tables against std containers, the exponent hash and
// integral scaling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "tarvos/base/hg_numerics.h"
#include "tests/tarvos/tarvos_test_support.h"

namespace {

using i128 = __int128;

// Exact value of a double-double on the 2^-k grid, as an integer multiple of 2^-k.
i128 onGrid(double x, int k) { return static_cast<i128>(std::ldexp(x, k)); }

// a * b mod 2^61 - 1 by repeated doubling, as a reference.
std::uint64_t slowMulMod(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t m = HgHashing::kM61;
    std::uint64_t r = 0;
    a %= m;
    while (b) {
        if (b & 1) r = (r + a) % m;
        a = (a * 2) % m;
        b >>= 1;
    }
    return r;
}

}  // namespace

TEST(TarvosNumerics, DoubleDoubleSumsAreExactOnAGrid) {
    // Values m * 2^-60 with |m| < 2^53 spanning 2^0 .. 2^-60: the exact sum fits in
    // 128 bits. Compensated summation keeps the pair within n * 2^-104 * sum |x_i|.
    HgRandomGenerator rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        HgDoubleDouble sum;
        i128 exact = 0;
        double magnitude = 0;
        int n = 1 + rng.drawInt(200);
        for (int i = 0; i < n; ++i) {
            std::int64_t m = static_cast<std::int64_t>(rng.drawFraction() * 9007199254740991.0);
            if (rng.drawInt(2)) m = -m;
            int shift = rng.drawInt(60);
            double v = std::ldexp(static_cast<double>(m), -shift);  // exact: m < 2^53
            sum += v;
            exact += static_cast<i128>(m) << (60 - shift);
            magnitude += std::ldexp(std::fabs(static_cast<double>(m)), 60 - shift);
        }
        i128 got = onGrid(sum.hi, 60) + onGrid(sum.lo, 60);
        i128 diff = got - exact;
        if (diff < 0) diff = -diff;
        EXPECT_LE(static_cast<double>(diff), n * magnitude * 0x1p-104 + 1) << trial;
        // The rounded value is the exact sum correctly rounded or one unit off.
        double rounded = std::ldexp(static_cast<double>(exact), -60);
        EXPECT_LE(std::fabs(sum.value() - rounded), std::fabs(rounded) * 0x1p-52 + n * magnitude * 0x1p-164);
    }
}

TEST(TarvosNumerics, DoubleDoubleProductsAndQuotients) {
    HgRandomGenerator rng(5);
    for (int trial = 0; trial < 500; ++trial) {
        // a, b: 26-bit integers scaled by powers of two; a*b*c exact in 128 bits.
        std::int64_t a = rng.drawInt(1 << 26) + 1, b = rng.drawInt(1 << 26) + 1, c = rng.drawInt(1 << 26) + 1;
        int ea = rng.drawInt(20), eb = rng.drawInt(20);
        double x = std::ldexp(static_cast<double>(a * b), -ea);  // 52 bits: exact
        double y = std::ldexp(static_cast<double>(c), -eb);
        HgDoubleDouble p = HgDoubleDouble(x) * y;
        i128 exact = static_cast<i128>(a * b) * c;  // scaled by 2^-(ea+eb)
        i128 got = onGrid(p.hi, ea + eb) + onGrid(p.lo, ea + eb);
        EXPECT_TRUE(got == exact) << trial;
        EXPECT_EQ((y * HgDoubleDouble(x)).hi, p.hi);
        // Dividing the exact product by y gives x back exactly.
        HgDoubleDouble q = p;
        q /= y;
        EXPECT_EQ(q.value(), x);
        HgDoubleDouble r = p / HgDoubleDouble(y);
        EXPECT_EQ(r.value(), x);
    }
    // 1/3 in double-double: 3 * (1/3) equals 1 to double-double accuracy.
    HgDoubleDouble third = HgDoubleDouble(1.0) / HgDoubleDouble(3.0);
    HgDoubleDouble one = third * 3.0;
    EXPECT_LE(std::fabs((one - 1.0).value()), 1e-30);
}

TEST(TarvosNumerics, DoubleDoubleFloor) {
    struct Case {
        double hi, lo, want_hi;
    };
    const Case cases[] = {{-0.5, 0, -1}, {0.5, 0, 0}, {2.5, 0, 2}, {3.0, -1e-20, 2}, {3.0, 1e-20, 3},
                          {-3.0, 1e-20, -3}, {-3.0, -1e-20, -4}, {1e17, 0.5, 1e17}, {0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        HgDoubleDouble f = floor(HgDoubleDouble(c.hi, c.lo));
        EXPECT_EQ(f.value(), c.want_hi) << c.hi << " + " << c.lo;
    }
}

TEST(TarvosNumerics, GeneratorStreams) {
    HgRandomGenerator a(42), b(42), c(43), zero(0);
    EXPECT_NE(zero.state, 0u);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 1000; ++i) {
        sa.push_back(a.drawInt(1000));
        sb.push_back(b.drawInt(1000));
        sc.push_back(c.drawInt(1000));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    std::uint64_t before = a.state;
    EXPECT_EQ(a.drawInt(1), 0);
    EXPECT_EQ(a.drawInt(0), 0);
    EXPECT_EQ(a.state, before);
    // Uniform enough and in range; fractions in (0, 1).
    std::vector<int> histogram(7, 0);
    for (int i = 0; i < 70000; ++i) {
        int v = a.drawInt(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        histogram[v]++;
        double f = a.drawFraction();
        ASSERT_GT(f, 0.0);
        ASSERT_LT(f, 1.0);
    }
    for (int h : histogram) EXPECT_NEAR(h, 10000, 500);
    std::vector<int> perm(50);
    for (int i = 0; i < 50; ++i) perm[i] = i;
    a.shuffleArray(perm.data(), 50);
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[i], i);
    EXPECT_NE(perm, sorted);
}

TEST(TarvosNumerics, IntSetAgreesWithStdSet) {
    HgOpenHashTable<int> table;
    // 112 keys fill 7/8 of 128 slots; the 113th grows the table first.
    for (int k = 0; k < 112; ++k) EXPECT_TRUE(table.insert(k * 7919));
    EXPECT_EQ(table.slotCount(), 128u);
    EXPECT_FALSE(table.insert(0));
    EXPECT_EQ(table.size(), 112u);
    EXPECT_TRUE(table.insert(-5));
    EXPECT_EQ(table.slotCount(), 256u);
    table.clear();
    EXPECT_EQ(table.slotCount(), 128u);
    EXPECT_EQ(table.size(), 0u);

    HgRandomGenerator rng(3);
    std::set<int> reference;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20000; ++i) {
            int key = static_cast<int>(rng.drawBelow(1u << 31, 31)) - (1 << 30);
            if (rng.drawInt(4) == 0) key = rng.drawInt(300);  // many repeats
            EXPECT_EQ(table.insert(key), reference.insert(key).second);
            int probe = rng.drawInt(300);
            EXPECT_EQ(table.find(probe) != nullptr, reference.count(probe) == 1);
        }
        EXPECT_EQ(table.size(), reference.size());
        std::set<int> listed;
        table.forEach([&](int k) { listed.insert(k); });
        EXPECT_EQ(listed, reference);
        table.clear();
        reference.clear();
    }
}

TEST(TarvosNumerics, MapAgreesWithUnorderedMap) {
    HgOpenHashTable<HgHashMapEntry> table;
    std::unordered_map<int, int> reference;
    HgRandomGenerator rng(9);
    EXPECT_EQ(table[17], 0);  // absent keys come in with 0
    reference[17] = 0;
    for (int i = 0; i < 50000; ++i) {
        int key = rng.drawInt(5000) - 2500;
        int op = rng.drawInt(3);
        if (op == 0) {
            table[key] += i;
            reference[key] += i;
        } else if (op == 1) {
            bool added = table.insert(HgHashMapEntry{key, -i});
            EXPECT_EQ(added, reference.emplace(key, -i).second);
        } else {
            const HgHashMapEntry* e = table.find(key);
            auto it = reference.find(key);
            ASSERT_EQ(e != nullptr, it != reference.end());
            if (e) {
                EXPECT_EQ(e->value, it->second);
            }
        }
    }
    EXPECT_EQ(table.size(), reference.size());
    table.forEach([&](const HgHashMapEntry& e) { EXPECT_EQ(reference.at(e.key), e.value); });
}

TEST(TarvosNumerics, PowModM61) {
    HgRandomGenerator rng(1);
    for (int i = 0; i < 50; ++i) {
        std::uint64_t a = (static_cast<std::uint64_t>(rng.drawBelow(1u << 31, 31)) << 30 | rng.drawBelow(1u << 30, 30)) %
                          HgHashing::kM61;
        EXPECT_EQ(HgHashing::powModM61(a, 1), a);
        std::uint64_t a2 = slowMulMod(a, a), a3 = slowMulMod(a2, a), a6 = slowMulMod(a3, a3);
        std::uint64_t a5 = slowMulMod(a3, a2), a12 = slowMulMod(a6, a6);
        EXPECT_EQ(HgHashing::powModM61(a, 3), a3);
        EXPECT_EQ(HgHashing::powModM61(a, 5), a6);   // the leading 1 then the remaining bits reversed
        EXPECT_EQ(HgHashing::powModM61(a, 6), a5);
        EXPECT_EQ(HgHashing::powModM61(a, 9), a12);
        EXPECT_EQ(HgHashing::multModM61(a, a3), slowMulMod(a, a3));
    }
}

TEST(TarvosNumerics, IntegralScale) {
    EXPECT_EQ(findIntegralScale(nullptr, 0, 1e-9, 1e-9), 0.0);
    struct Case {
        std::vector<double> values;
    };
    const Case cases[] = {{{3, 6, 9}}, {{0.5, 0.25, 1.5}}, {{1.0 / 3, 2.0 / 3, 1}}, {{0.2, 0.7, 1.1}},
                          {{2.5, -1.75, 1e3}}};
    for (const Case& c : cases) {
        double scale = findIntegralScale(c.values.data(), static_cast<int>(c.values.size()), 1e-9, 1e-9);
        ASSERT_GT(scale, 0.0);
        for (double v : c.values) {
            double p = v * scale;
            EXPECT_NEAR(p, std::round(p), 1e-6) << v << " * " << scale;
        }
    }
    // An irrational ratio has no small integral scale.
    double irrational[] = {1.0, std::sqrt(2.0)};
    EXPECT_EQ(findIntegralScale(irrational, 2, 1e-12, 1e-12), 0.0);
    EXPECT_EQ(rationalDenominator(0.75, 1e-9), 4);
}

// drawBelow takes the first accepted of up to 31 tries on one state (the
// ninth try is never made), moving the state on only when all of them fail;
// the results must be those of that rule try by try, also for bounds just
// above a power of two, where each try fails almost half the time.
TEST(TarvosNumerics, DrawBelowTakesTheFirstAcceptedTry) {
    HgRandomGenerator rng(11);
    std::uint64_t state = rng.state;
    auto referenceDraw = [&state](std::uint32_t sup, int nbits) -> std::uint32_t {
        for (;;) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            for (int j = 0; j < 32; ++j) {
                if (j == 8) continue;
                const std::uint64_t r = hg_detail::pairHash(state, j) >> (64 - nbits);
                if (r < sup) return static_cast<std::uint32_t>(r);
            }
        }
    };
    const std::uint32_t sups[] = {2, 3, 5, 7, 9, 17, 33, 65, 100, 129, 1000, 1025, 65537, (1u << 30) + 1, 1u << 31};
    int draws = 0;
    for (int round = 0; round < 400; ++round)
        for (std::uint32_t sup : sups) {
            const int nbits = hg_detail::bitLength(sup - 1);
            const std::uint32_t expected = referenceDraw(sup, nbits);
            ASSERT_EQ(rng.drawBelow(sup, nbits), expected) << "sup " << sup << " draw " << draws;
            ASSERT_EQ(rng.state, state);
            ++draws;
        }
}
