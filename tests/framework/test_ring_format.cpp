/*
 * Checks the formatter that writes into a ring of 250 reusable slots and returns a reference to
 * the slot it used. The cases share one ring, because slots are kept per source file, so none of
 * them may assume which slot it starts on. A returned reference holds its text only until the ring
 * comes round to that slot again.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/text/ring_format.h"

namespace zk::test {
const char* format_in_other_file(int value);
}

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
    // A slot keeps at most 2042 characters: 2042 fits whole, while 2043, 2057 and 5000 are all cut
    // to 2042.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2042, 2042}, Case{2043, 2042}, Case{2057, 2042}, Case{5000, 2042}}) {
        std::string text(c.in, 'q');
        auto& slot = zk::ring_format("%s", text);
        EXPECT_EQ(slot.length, c.kept) << c.in;
        // Counting up to the terminator shows that it sits exactly at the recorded length, also
        // after a cut.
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

TEST(RingFormat, EachSourceFileHasItsOwnRing) {
    auto& mine = zk::ring_format("mine");
    const std::uint32_t index = zk::ring_next_index();
    const char* theirs = nullptr;
    // 600 calls are more than two turns of 250, so a shared ring would have overwritten "mine" and
    // moved the index by 100.
    for (int i = 0; i < 600; ++i) theirs = zk::test::format_in_other_file(i);
    EXPECT_STREQ(theirs, "other 599");
    EXPECT_STREQ(mine.c_str(), "mine");           // untouched by 600 calls elsewhere
    EXPECT_EQ(zk::ring_next_index(), index);      // this file's index did not move
}

TEST(RingFormat, NullFormatGivesEmptyText) {
    auto& slot = zk::ring_format(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(slot.length, 0u);
    EXPECT_STREQ(slot.c_str(), "");
}

}  // namespace
