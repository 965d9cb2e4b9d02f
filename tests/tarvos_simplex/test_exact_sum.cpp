// The exact sums of the checked LP proofs: the sign of a sum of products of
// doubles is that of its exact value, where double-double leaves rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvos/simplex/primal_ray.h"

namespace {

struct ExactSumCase {
    const char* name;
    double a1, b1, a2, b2, a3, b3;  // a1 b1 + a2 b2 + a3 b3
    int sign;
    double value;  // the exact sum rounded to the nearest double
};

// Values from rationals of the doubles (Python's fractions).
const ExactSumCase kCases[] = {
    // 10000 x 2.3333333333333335 misses 23333.333333333336 by its rounding
    {"rows parallel but for rounding", 2.3333333333333335, 10000.0, -23333.333333333336, 1.0, 0.0, 0.0, -1,
     -9.450218385609332e-13},
    // 3 x 0.1 exceeds 0.3 in binary
    {"three tenths", 0.1, 3.0, -0.3, 1.0, 0.0, 0.0, 1, 2.7755575615628914e-17},
    // the large terms cancel and leave the small one
    {"cancelling large terms", 1e16, 1.0, 1.0, 1.0, -1e16, 1.0, 1, 1.0},
    {"exact zero", 0.5, 4.0, -1.0, 2.0, 0.0, 0.0, 0, 0.0},
    // a product below the rounding of another: 1e-20 beside 1 - 1
    {"tiny beside cancellation", 1.0, 1.0, -1.0, 1.0, 1e-10, -1e-10, -1, -1.0000000000000001e-20},
};

TEST(ExactSum, SignAndValueOfSumsOfProducts) {
    for (const ExactSumCase& c : kCases) {
        HgExactSum s;
        s.addProduct(c.a1, c.b1);
        s.addProduct(c.a2, c.b2);
        s.addProduct(c.a3, c.b3);
        EXPECT_TRUE(s.exact()) << c.name;
        EXPECT_EQ(s.sign(), c.sign) << c.name;
        EXPECT_EQ(s.value(), c.value) << c.name;
    }
}

TEST(ExactSum, DoubleDoubleLeavesTheRoundingThatTheExactSumDoesNot) {
    // 0.1 x 3 - 0.3 - 2.7755575615628914e-17 is exactly 0
    HgExactSum s;
    s.addProduct(0.1, 3.0);
    s.add(-0.3);
    s.add(-2.7755575615628914e-17);
    EXPECT_EQ(s.sign(), 0);
    EXPECT_EQ(s.value(), 0.0);
}

TEST(ExactSum, ScaledSumIsExact) {
    // 1e12 times (3 x 0.1 - 0.3), against 2.7755575615628914e-05
    HgExactSum r, margin;
    r.addProduct(0.1, 3.0);
    r.add(-0.3);
    margin.add(2.7755575615628914e-05);
    margin.addScaled(-1e12, r);
    EXPECT_TRUE(margin.exact());
    EXPECT_EQ(margin.sign(), 0);
    margin.add(1e-300);
    EXPECT_EQ(margin.sign(), 1);
}

TEST(ExactSum, ExactnessIsLostOnlyWhenItMustBe) {
    const double inf = std::numeric_limits<double>::infinity();
    HgExactSum s;
    s.add(inf);
    EXPECT_FALSE(s.exact());
    s.clear();
    EXPECT_TRUE(s.exact());
    s.addProduct(1e-200, 1e-200);  // underflows
    EXPECT_FALSE(s.exact());
    s.clear();
    s.addProduct(1e300, 1e300);  // overflows
    EXPECT_FALSE(s.exact());
    s.clear();
    s.addProduct(0.0, inf);  // a zero factor adds nothing
    s.addProduct(1e-150, 1e-120);
    EXPECT_TRUE(s.exact());
    EXPECT_EQ(s.sign(), 1);
    HgExactSum t;
    t.addScaled(2.0, s);
    s.add(inf);
    t.addScaled(1.0, s);
    EXPECT_FALSE(t.exact());
}

}  // namespace
