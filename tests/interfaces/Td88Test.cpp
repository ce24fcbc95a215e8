/*
 * Feeds hand-built feedback bytes to a TD88 and checks the train identifications it assembles,
 * then checks its settings and their three stored bytes. The fixture writes a control and a data
 * byte at the start bit, byte 2 of the buffer, and has the whole buffer decoded. A completed value
 * goes through the lookup callback to a train number, which the set callback records with its
 * block in set_.
 */
#include "interfaces/Td88.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/BinaryFile.h"

namespace {

constexpr int FeedbackBytes = 260;

struct TrainNumber {
    int block;
    int number;
    bool operator==(const TrainNumber&) const = default;
};

class Td88Decoding : public testing::Test {
  protected:
    void SetUp() override {
        td88_.SetTargets({[](uint32_t id) { return id == 0x00010203 ? 17 : -1; },
                          [this](int block, int number, const char* tag) {
                              EXPECT_STREQ(tag, "TD88.Invoer");
                              set_.push_back({block, number});
                          }});
        td88_.SetEnabled(true);
        td88_.SetStartBit(16);
        // Block 40 carries detector 5, block 41 detector 32 (no channel).
        td88_.Reset([](int block) { return block == 40 ? 5 : block == 41 ? 32 : 0x7FFF; });
    }

    void Feed(uint8_t control, uint8_t data) {
        bytes_[2] = control;
        bytes_[3] = data;
        td88_.DecodeSensorBytes(bytes_.data(), FeedbackBytes);
    }

    void FeedValue(const std::vector<uint8_t>& data) {
        // The control byte holds the detector above its three lowest bits and the byte index in
        // them: detector 5 gives 5 << 3 = 0x28, so the four bytes go out under 0x28 to 0x2B, most
        // significant first.
        for (uint8_t n = 0; n < 4; ++n)
            Feed(static_cast<uint8_t>(0x28 | n), data[n]);
    }

    TD88 td88_;
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(FeedbackBytes, 0);
    std::vector<TrainNumber> set_;
};

TEST_F(Td88Decoding, FourBytesInOrderPassTheIdentificationOnOnce) {
    FeedValue({0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(td88_.Channel(5).Value, 0x00010203u);
    EXPECT_EQ(set_, (std::vector<TrainNumber>{{40, 17}}));

    FeedValue({0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(set_.size(), 1u);
    FeedValue({0x00, 0x01, 0x02, 0x04});
    EXPECT_EQ(set_, (std::vector<TrainNumber>{{40, 17}, {40, -1}}));
}

TEST_F(Td88Decoding, AMissedByteClearsTheChannelAndARepeatedControlByteIsIgnored) {
    Feed(0x28, 0x00);
    // Index 2 straight after index 0 skips 0x29, so the partial value is dropped and the counter
    // goes back to 0.
    Feed(0x2A, 0x02);
    EXPECT_EQ(td88_.Channel(5), (Td88Channel{40, 0, 0, 0}));

    Feed(0x28, 0x07);
    Feed(0x28, 0x09);  // the same control byte: the module has not moved on
    EXPECT_EQ(td88_.Channel(5).Counter, 1);
    EXPECT_EQ(td88_.Channel(5).Value, 0x07000000u);
}

TEST_F(Td88Decoding, NothingIsDecodedWhileOffOrBeyondTheFeedbackBytes) {
    td88_.SetEnabled(false);
    FeedValue({0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(td88_.Channel(5).Counter, 0);

    td88_.SetEnabled(true);
    // 2072 / 8 = 259 puts the control byte in the last of the 260 bytes, which leaves no room for
    // its data byte.
    td88_.SetStartBit(2072);
    bytes_[259] = 0x28;
    td88_.DecodeSensorBytes(bytes_.data(), FeedbackBytes);
    EXPECT_EQ(td88_.Channel(5).Counter, 0);
    EXPECT_TRUE(set_.empty());
}

TEST(Td88Settings, ClearAndTheWindowsRounding) {
    TD88 td88;
    EXPECT_FALSE(td88.IsEnabled());
    EXPECT_EQ(td88.StartBit(), 0);
    td88.SetStartBit(13);
    EXPECT_EQ(td88.StartBit(), 8);
    td88.SetEnabled(true);
    td88.Clear();
    EXPECT_FALSE(td88.IsEnabled());
    EXPECT_EQ(td88.StartBit(), 0);
}

TEST(Td88Settings, LayoutSectionRoundTripsInThreeBytes) {
    TD88 written;
    written.SetEnabled(true);
    written.SetStartBit(1032);
    BinaryWriter out;
    written.WriteLayoutSection(out);
    // 1032 is 0x0408, stored low byte first after the enabled flag.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 0x08, 0x04}));

    TD88 read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(read.IsEnabled());
    EXPECT_EQ(read.StartBit(), 1032);
}

TEST(Td88Settings, DamagedSectionsChangeNothing) {
    // In order: a flag that is neither 0 nor 1, start bit 12 inside a byte, 0x0820 = 2080 at byte
    // 260 just past the feedback bytes, 0xFFF8 far outside them, and a section one byte short.
    const std::vector<std::vector<uint8_t>> damaged = {
        {2, 0, 0}, {1, 12, 0}, {1, 0x20, 0x08}, {1, 0xF8, 0xFF}, {1, 0}};
    for (const auto& bytes : damaged) {
        TD88 td88;
        BinaryReader in(bytes);
        EXPECT_FALSE(td88.ReadLayoutSection(in, 104));
        EXPECT_FALSE(td88.IsEnabled());
        EXPECT_EQ(td88.StartBit(), 0);
    }
}

}  // namespace
