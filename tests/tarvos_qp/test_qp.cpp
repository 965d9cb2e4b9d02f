#include <gtest/gtest.h>
TEST(QpPlaceholder, Builds) { SUCCEED(); }
