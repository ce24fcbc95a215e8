/*
 * Checks the range, spread and repeatability of the seeded random numbers.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(SeededRandom, BelowStaysInRangeAndGivesZeroForNoRange) {
    SeededRandom random;
    EXPECT_EQ(random.Below(0), 0);
    EXPECT_EQ(random.Below(-3), 0);
    EXPECT_EQ(random.Below(1), 0);
    std::array<int, 3> seen{};
    for (int i = 0; i < 300; ++i) {
        const int value = random.Below(3);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 3);
        ++seen[value];
    }
    // With 300 draws over three values about 100 fall on each; a bound of 50 tolerates chance but
    // catches a value that is hardly drawn.
    for (int count : seen)
        EXPECT_GT(count, 50);
}

TEST(SeededRandom, OneSeedGivesOneSequence) {
    SeededRandom first(7);
    SeededRandom second(7);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(first.Below(1000), second.Below(1000));
}

}  // namespace
