// MulDiv: dialog units and sizes scaled by a DPI go through it.

#include "src/platform/logic/mul_div.h"

#include <gtest/gtest.h>

#include <climits>

namespace zor::logic {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(10, 3, 4), 8);                  // 7.5
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);                // -7.5
    EXPECT_EQ(MulDiv(10, -3, 4), -8);                // -7.5
    EXPECT_EQ(MulDiv(-10, 3, -4), 8);                // 7.5
    EXPECT_EQ(MulDiv(7, 3, 4), 5);                   // 5.25
    EXPECT_EQ(MulDiv(17, 144, 96), 26);              // 25.5
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000); // no overflow in between
}

TEST(MulDiv, FailsWithMinusOneForNoDivisorOrAResultThatDoesNotFit)
{
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
    EXPECT_EQ(MulDiv(INT_MIN, 2, 1), -1);
    EXPECT_EQ(MulDiv(INT_MIN, -1, 1), -1);
    EXPECT_EQ(MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(MulDiv(INT_MIN, 1, 1), INT_MIN);
}

} // namespace
} // namespace zor::logic
