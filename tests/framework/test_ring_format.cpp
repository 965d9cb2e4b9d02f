#include <gtest/gtest.h>

#include <string>

#include "framework/text/ring_format.h"

namespace {

TEST(RingFormat, FormatsArgumentKinds) {
    std::string s = "abc";
    auto& a = zk::ring_format("%s-%d-%s", s, 42, "x");
    EXPECT_STREQ(a.c_str(), "abc-42-x");
    EXPECT_EQ(a.length, 8u);
    auto& b = zk::ring_format("[%s]", a);  // an earlier slot as argument
    EXPECT_STREQ(b.c_str(), "[abc-42-x]");
    auto& c = zk::ring_format("100%%");
    EXPECT_STREQ(c.c_str(), "100%");
}

TEST(RingFormat, LengthLimits) {
    struct Case { std::size_t in; std::size_t kept; };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2042, 2042}, Case{2043, 2042}, Case{2057, 2042}, Case{5000, 2042}}) {
        std::string text(c.in, 'q');
        auto& slot = zk::ring_format("%s", text);
        EXPECT_EQ(slot.length, c.kept) << c.in;
        EXPECT_EQ(std::string(slot.c_str()).size(), c.kept) << c.in;
    }
}

TEST(RingFormat, WrapsAfter250Calls) {
    // Align on slot 0 of this file's ring.
    while (zk::ring_next_index() != 0) zk::ring_format("pad");
    auto& first = zk::ring_format("first");
    for (int i = 1; i < 250; ++i) zk::ring_format("%d", i);
    EXPECT_STREQ(first.c_str(), "first");  // intact through the next 249 calls
    EXPECT_EQ(zk::ring_next_index(), 0u);
    auto& again = zk::ring_format("second");
    EXPECT_EQ(&again, &first);
    EXPECT_STREQ(first.c_str(), "second");
}

}  // namespace
