// Shapes and n-dimensional arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "cnf/mdn_array.h"

using zk::math::mdn_array_t;
using zk::math::mdn_shape;

namespace {
// Lets the tests write sizes as a braced list, including an empty one.
mdn_shape shape_of(std::vector<std::uint32_t> sizes) { return mdn_shape(sizes); }
}  // namespace

// A stride is the product of the sizes after it: {2, 3, 4} gives 3 * 4 = 12, then 4, then 1. Slots
// past the dimension have stride 0. A size of 0 makes the item count 0 and also zeroes the strides
// before it, as in {4, 0, 2}.
TEST(MdnShape, DimensionCountAndStrides) {
    struct shape_case {
        std::vector<std::uint32_t> sizes;
        std::uint64_t dimension, items;
        std::vector<std::uint32_t> strides;  // all nine
        // The leading sizes up to the first one that is 0 or 1, so {3, 1, 4} gives {3} and {1, 6}
        // gives nothing.
        std::vector<std::uint32_t> info;
    };
    const shape_case cases[] = {
        {{}, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {{5}, 1, 5, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {5}},
        {{1, 6}, 2, 6, {6, 1, 0, 0, 0, 0, 0, 0, 0}, {}},
        {{2, 3, 4}, 3, 24, {12, 4, 1, 0, 0, 0, 0, 0, 0}, {2, 3, 4}},
        // A size of 1 before or between larger sizes still gets its own stride.
        {{3, 1, 4}, 3, 12, {4, 4, 1, 0, 0, 0, 0, 0, 0}, {3}},
        {{1, 1, 6}, 3, 6, {6, 6, 1, 0, 0, 0, 0, 0, 0}, {}},
        {{2, 1, 1, 1, 1, 1, 1, 1, 3}, 9, 6, {3, 3, 3, 3, 3, 3, 3, 3, 1}, {2}},
        {{4, 0, 2}, 3, 0, {0, 2, 1, 0, 0, 0, 0, 0, 0}, {4}},
    };
    for (const auto& c : cases) {
        const mdn_shape s = shape_of(c.sizes);
        EXPECT_EQ(s.get_dimension(), c.dimension);
        EXPECT_EQ(s.get_item_count(), c.items);
        std::vector<std::uint32_t> strides;
        for (std::size_t i = 0; i < 9; ++i) strides.push_back(s.get_stride(i));
        EXPECT_EQ(strides, c.strides);
        EXPECT_EQ(s.get_shape_info(), c.info);
    }
    const mdn_shape s = shape_of({2, 3});
    // Slots are numbered 0 to 8, so 9 is out of range; it yields 0 and check_dim refuses it.
    EXPECT_EQ(s.get_dim(9), 0u);
    EXPECT_FALSE(s.check_dim(9, 0));
    // An index equal to the size is already outside: size 2 allows 0 and 1.
    EXPECT_FALSE(s.check_dim(0, 2));
    EXPECT_TRUE(s.check_dim(1, 2));
    EXPECT_EQ(mdn_shape::get_max_dimension(), 9u);
    EXPECT_STREQ(s.sizes_text(), "[2, 3]");
    EXPECT_STREQ(s.strides_text(), "[3, 1]");
}

// Every index tuple inside the sizes gets a distinct position, and that
// position is the C-order (NumPy) offset over all nine sizes.
TEST(MdnShape, PositionsAreRowMajorAndDistinct) {
    const std::vector<std::vector<std::uint32_t>> shapes = {{3, 1, 4}, {1, 2, 1, 3}, {2, 3, 4}, {1, 1, 1, 5}};
    for (const auto& sizes : shapes) {
        const mdn_shape s = shape_of(sizes);
        std::vector<bool> used(s.get_item_count(), false);
        std::uint32_t idx[9] = {};
        for (std::uint64_t k = 0; k < s.get_item_count(); ++k) {
            std::uint64_t rest = k, expected = 0, mult = 1;
            // Splits k into one index per slot, the last slot running fastest. For {2, 3, 4} and k
            // = 17 this gives (1, 1, 1), and 12 + 4 + 1 = 17. The offset is built from the sizes
            // alone, so it checks the strides independently.
            for (int d = 8; d >= 0; --d) {
                // Unused slots must report size 1 and not 0, otherwise the remainder below would
                // divide by zero.
                const std::uint32_t n = s.get_dim(d);
                idx[d] = static_cast<std::uint32_t>(rest % n);
                rest /= n;
                expected += idx[d] * mult;
                mult *= n;
            }
            // Preset to a value that get_pos has to overwrite.
            std::uint64_t pos = 99;
            ASSERT_TRUE(s.get_pos(pos, idx));
            EXPECT_EQ(pos, expected);
            ASSERT_LT(pos, used.size());
            EXPECT_FALSE(used[pos]);
            used[pos] = true;
        }
    }
    const mdn_shape s = shape_of({2, 3});
    const std::uint32_t outside[9] = {2, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint64_t pos = 7;
    EXPECT_FALSE(s.get_pos(pos, outside));
    // A refused position is reset to 0, so the return value is the sole sign that the index was
    // outside.
    EXPECT_EQ(pos, 0u);
}

TEST(MdnShape, EqualityAndCreateShape) {
    // Trailing sizes of 1 do not matter for equality, while the order of the sizes does.
    EXPECT_TRUE(shape_of({2, 3}).is_equal(shape_of({2, 3, 1})));
    EXPECT_FALSE(shape_of({2, 3}).is_equal(shape_of({3, 2})));
    // The second argument replaces a size of 0 and fills the slots that were not given.
    EXPECT_EQ(mdn_shape::create_shape({3, 0, 2}, 1), (std::vector<std::uint32_t>{3, 1, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(mdn_shape::create_shape({}, 4), std::vector<std::uint32_t>(9, 4));
    // Ten sizes are more than the nine slots, so the whole list is discarded and every slot gets
    // the default.
    EXPECT_EQ(mdn_shape::create_shape(std::vector<std::int32_t>(10, 2), 1), std::vector<std::uint32_t>(9, 1));
}

TEST(MdnArray, AccessAndBounds) {
    mdn_array_t<int> a(shape_of({2, 3}));
    EXPECT_EQ(a.get_item_count(), 6u);
    EXPECT_EQ(a.get_full_size(), 24u);
    EXPECT_EQ(a.get_data(), std::vector<int>(6, 0));
    // Index (1, 2) lands at 1 * 3 + 2 = 5, the last position.
    EXPECT_TRUE(a.set_by_index(7, 1, 2, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(a.get_by_pos(5), 7);
    // Reading out of range gives 0, which looks like a stored zero; a write reports the failure
    // through its return value.
    EXPECT_EQ(a.get_by_pos(6), 0);
    EXPECT_FALSE(a.set_by_pos(1, 6));
    EXPECT_EQ(a.get_by_index(2, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    // Index (0, 3) would map to position 3, which exists in the array. It is refused because each
    // index is checked against its own size, not just the final position.
    EXPECT_FALSE(a.set_by_index(1, 0, 3, 0, 0, 0, 0, 0, 0, 0));
    const std::uint32_t idx[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(a.set(-4, idx));
    EXPECT_EQ(a.get(idx), -4);
    EXPECT_EQ(a.get_by_pos(4), -4);
    EXPECT_STREQ(a.to_string(),
                 "{dimension = 2, item_size = 4, item_count = 6, full_size = 24, data_size = 6}; shape = [2, 3]; "
                 "strides = [3, 1]");
    a.set_all(3);
    EXPECT_EQ(a.get_data(), std::vector<int>(6, 3));
    a.clear();
    EXPECT_EQ(a.get_data(), std::vector<int>(6, 0));

    mdn_array_t<signed char> b(shape_of({4}));
    b.set_all(-1);
    EXPECT_EQ(b.get_data(), std::vector<signed char>(4, -1));
}

TEST(MdnArray, ElementWiseOperations) {
    mdn_array_t<int> a(shape_of({2, 3})), b(shape_of({2, 3})), c(shape_of({3, 2}));
    for (int i = 0; i < 6; ++i) {
        a.set_by_pos(i, i);
        b.set_by_pos(10 * i, i);
    }
    // Both shapes hold six items, yet {2, 3} and {3, 2} do not mix: the shapes must match, not
    // merely the item counts.
    EXPECT_FALSE(a.add(c));
    EXPECT_FALSE(a.copy_from(c));
    EXPECT_FALSE(a.swap(c));
    EXPECT_TRUE(a.add(b));
    EXPECT_EQ(a.get_data(), (std::vector<int>{0, 11, 22, 33, 44, 55}));
    EXPECT_TRUE(a.sub(b));
    EXPECT_EQ(a.get_data(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(a.swap(b));
    EXPECT_EQ(b.get_data(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Swapping an array with itself is allowed and must not lose its content.
    EXPECT_TRUE(a.swap(a));
    // After the swap a holds the multiples of 10, so this copy brings back 0 to 5 before the
    // multiplication.
    EXPECT_TRUE(a.copy_from(b));
    EXPECT_TRUE(a.is_equal(b));
    a.mul(3);
    EXPECT_EQ(a.get_by_pos(5), 15);
    EXPECT_FALSE(a.is_equal(b));

    // An integer result outside the element range changes no element.
    mdn_array_t<signed char> s(shape_of({2}));
    s.set_by_pos(40, 0);
    s.set_by_pos(100, 1);
    // 40 * 3 = 120 would fit a signed char but 100 * 3 = 300 does not. The first element must
    // still be 40 afterwards, so no result may be stored before the whole array is known to fit.
    EXPECT_THROW(s.mul(3), std::overflow_error);
    EXPECT_EQ(s.get_data(), (std::vector<signed char>{40, 100}));
    mdn_array_t<int> big(shape_of({2}));
    big.set_by_pos(1, 0);
    big.set_by_pos(INT32_MAX, 1);
    // The array is its own operand here, so a partial update would also change the input.
    EXPECT_THROW(big.add(big), std::overflow_error);
    EXPECT_EQ(big.get_data(), (std::vector<int>{1, INT32_MAX}));
    big.set_by_pos(INT32_MIN + 1, 1);
    mdn_array_t<int> one(shape_of({2}));
    one.set_all(1);
    EXPECT_TRUE(big.sub(one));  // reaches the smallest value exactly
    EXPECT_EQ(big.get_data(), (std::vector<int>{0, INT32_MIN}));
    // The first element could still go from 0 to -1; the second is at the minimum and makes the
    // whole call fail.
    EXPECT_THROW(big.sub(one), std::overflow_error);

    mdn_array_t<double> d1(shape_of({2})), d2(shape_of({2}));
    d1.set_by_pos(std::nan(""), 1);
    d2.set_by_pos(std::nan(""), 1);
    // A NaN is not equal to itself, and 0.0 equals -0.0 below. Comparing raw bytes would give the
    // opposite answer in both cases.
    EXPECT_FALSE(d1.is_equal(d2));
    d1.set_by_pos(0.0, 1);
    d2.set_by_pos(-0.0, 1);
    EXPECT_TRUE(d1.is_equal(d2));
    mdn_array_t<float> f(shape_of({3}));
    f.set_all(1.5f);
    f.mul(2.0f);
    // 1.5 * 2 is exact in binary, so plain equality is fine.
    EXPECT_EQ(f.get_by_pos(2), 3.0f);
    EXPECT_EQ(mdn_array_t<float>::get_item_size(), 4u);
    EXPECT_EQ(mdn_array_t<double>::get_item_size(), 8u);
}

TEST(MdnArray, HugeShapeFailsOnlyByAllocation) {
    const mdn_shape s = shape_of({4294967295u, 4294967295u, 4294967295u});
    // The true product is close to 2^96, so the count stops at UINT64_MAX instead of wrapping
    // round to a small number that could be allocated.
    EXPECT_EQ(s.get_item_count(), UINT64_MAX);
    // Any exception type will do, since the container may reject the length or the allocator may
    // run out of memory.
    EXPECT_ANY_THROW(mdn_array_t<signed char> a(s));
}
