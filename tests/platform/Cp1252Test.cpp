/*
 * Checks conversion between Windows-1252 bytes and UTF-8 in both directions, including broken
 * input.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, GermanLettersAndEuroSignConvertBothWays) {
    // The two letters f are written as \x66 because a hex escape takes in every hex digit that
    // follows, so "\xD6ff" would be read as one number.
    const std::string bytes = "\xD6\x66\x66nen \xE4\xFC\xDF \x80";
    const std::string text = "Öffnen äüß €";
    EXPECT_EQ(Cp1252ToUtf8(bytes), text);
    EXPECT_EQ(Utf8ToCp1252(text), bytes);
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UnmappableAndBrokenInputBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x86\x92z"), "a?z");  // an arrow has no byte
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");            // cut-off sequence
    EXPECT_EQ(Utf8ToCp1252("\xFF\xFE"), "??");
}
