/*
 * Checks how the measuring settings are stored as a binary section: WriteMeasuringSettings
 * produces the bytes, and ReadMeasuringSettings takes them back together with a layout version.
 * The tests change single bytes, the length or the version and compare whole record images, so a
 * rejected section must leave the record exactly as it was.
 */
#include <gtest/gtest.h>

#include "model/MeasuringSettings.h"
#include "platform/BinaryFile.h"

namespace {

MeasuringSettingsRecord Measured() {
    MeasuringSettingsRecord settings;
    settings.CommandStation = 2;
    settings.PulseSensor = 0;
    settings.MillimetresPerPulse = 3.0f;
    settings.Method = 0;
    settings.CvNumber = 2;
    settings.MainTrack = 1;
    settings.PulseFactor = 87 * 0.1099 * 0.0036;
    settings.MaximumSpeed = 160;
    settings.Tolerance = 7;
    settings.LeftSensor = 10;
    settings.MiddleSensor = 11;
    // 2079 is accepted here, while 2080 is among the values rejected below.
    settings.RightSensor = 2079;
    settings.StretchLength = 120;
    return settings;
}

std::vector<uint8_t> Section(const MeasuringSettingsRecord& settings) {
    BinaryWriter out;
    WriteMeasuringSettings(settings, out);
    return out.Bytes();
}

TEST(MeasuringSection, RoundTripsInFortyThreeBytesWithoutTheRunFlags) {
    MeasuringSettingsRecord written = Measured();
    written.MiddleOccupied = 1;
    const std::vector<uint8_t> bytes = Section(written);
    ASSERT_EQ(bytes.size(), 43u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[12], 1);  // main track, after the float and three words

    MeasuringSettingsRecord read;
    BinaryReader in(bytes);
    ASSERT_TRUE(ReadMeasuringSettings(read, in, 104));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.MiddleOccupied, 0);
    // The flag is not stored and comes back as 0. Setting it again lets the image comparison cover
    // the remaining fields.
    read.MiddleOccupied = 1;
    EXPECT_EQ(read.Image(), written.Image());
}

TEST(MeasuringSection, OlderLayoutsHaveNoSectionAndVeryOldOnesFail) {
    MeasuringSettingsRecord settings = Measured();
    // Version 102 has no such section, so the read succeeds without needing a byte and keeps the
    // settings. Version 29 fails with the same empty input.
    BinaryReader empty(std::vector<uint8_t>{});
    EXPECT_TRUE(ReadMeasuringSettings(settings, empty, 102));
    EXPECT_EQ(settings.Image(), Measured().Image());
    EXPECT_FALSE(ReadMeasuringSettings(settings, empty, 29));
}

TEST(MeasuringSection, ValuesOutOfRangeChangeNothing) {
    const std::vector<uint8_t> good = Section(Measured());
    const struct {
        size_t offset;
        int16_t value;
    } damages[] = {{0, 4}, {0, -2}, {2, 3}, {8, 3}, {12, 2}, {25, 2080}, {29, -2}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.offset);
        std::vector<uint8_t> bytes = good;
        bytes[damage.offset] = static_cast<uint8_t>(damage.value);
        // Values are stored low byte first: 2080 is 0x0820, written as 0x20, 0x08. Offset 12 is a
        // single byte, so a second one would damage its neighbour.
        if (damage.offset != 12) bytes[damage.offset + 1] = static_cast<uint8_t>(damage.value >> 8);
        MeasuringSettingsRecord settings;
        BinaryReader in(bytes);
        EXPECT_FALSE(ReadMeasuringSettings(settings, in, 104));
        // Some damage lies behind valid fields, so fields already read must not reach the caller's
        // record before the section has been accepted.
        EXPECT_EQ(settings.Image(), MeasuringSettingsRecord().Image());
    }
    MeasuringSettingsRecord settings;
    // Only the last byte is missing, so nearly the whole section can be read before the failure
    // shows.
    BinaryReader shortened(std::vector<uint8_t>(good.begin(), good.end() - 1));
    EXPECT_FALSE(ReadMeasuringSettings(settings, shortened, 104));
    EXPECT_EQ(settings.Image(), MeasuringSettingsRecord().Image());
}

}  // namespace
