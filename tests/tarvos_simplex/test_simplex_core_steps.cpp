// Steps of the simplex core checked one by one: the index sets of the
// primal simplex and their reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvos/factor/hvector.h"

namespace {

// Everything written to a temporary file, read back.
std::string fileText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    return text;
}

TEST(IndexSet, PrintAndCheckWriteToTheSetsLogFile) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    HSet set;
    ASSERT_TRUE(set.setup(3, 5, true, f, false));
    EXPECT_TRUE(set.add(4));
    EXPECT_TRUE(set.add(1));
    set.print();
    // Pointers by value (1 -> position 1, 4 -> position 0), then the entries by position.
    EXPECT_EQ(fileText(f),
              "\nSet(3, 5):\n"
              "Pointers: Pointers|    1    0\n"
              "          Entries |    1    4\n"
              "Entries:  Indices |    0    1\n"
              "          Entries |    4    1\n");
    std::fclose(f);

    // A set-up of size 0 leaves the set not set up, with the output switch
    // and file of before: the check says so in the file.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    HSet again;
    ASSERT_TRUE(again.setup(3, 5, true, f, false));
    EXPECT_FALSE(again.setup(0, 5, true, f, false));
    EXPECT_FALSE(again.debugCheck());
    EXPECT_EQ(fileText(f), "HSet: ERROR setup_ not called\n");
    std::fclose(f);
}

TEST(IndexSet, CheckWithOutputOnButNoLogFileOnlyAnswers) {
    // The primal simplex sets its free-column set up with the engine's log
    // stream, which is null when no log file is open: a failing check must
    // then answer false, not write through the null stream.
    EXPECT_EXIT(
        {
            HSet set;
            set.setup(3, 5, true, nullptr, true);
            set.setup(0, 5, true, nullptr, true);
            const bool ok = set.debugCheck();
            set.print();
            std::exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
