/*
 * These tests check the two binary forms of the block store: the layout section with the
 * configuration, and the run state. Sections built in older layouts are read back to see which
 * fields get defaults or are converted, and current ones are written and read again to compare
 * size and content. Both readers have to take in and check the whole input before they touch the
 * store, so the refusal tests put a known value in block 0 first and look for it afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/Blok.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"
#include "support/OldLayoutSections.h"

namespace {

// The parameter is the layout version the section is built in and read as.
class BlockSectionVersions : public testing::TestWithParam<int> {};

TEST_P(BlockSectionVersions, ReadsEveryFieldAndConvertsWhatTheVersionLacks) {
    const int version = GetParam();
    auto store = std::make_unique<TBLOKKEN>();
    // Two records are enough: record 0 carries 255 in its signal fields to test the old value for
    // none, and record 1 carries distinct values, so that swapped fields show up.
    BinaryReader in = OldBlockSection(version, 2);
    ASSERT_TRUE(store->ReadLayoutSection(in, version));
    EXPECT_TRUE(in.AtEnd());

    const BlockRecord& old = *store->GetBlock(0);
    const BlockRecord& b = *store->GetBlock(1);
    // Before version 62 there is no name to read, and the block is named after its number counted
    // from one: block 1 becomes "2".
    EXPECT_EQ(b.Name, version >= 62 ? "Gleis 7" : "2");
    EXPECT_EQ(b.Type, BLOCK_LINE);
    EXPECT_EQ(b.OccupancySensor, (DirectionPair{10, 11}));
    EXPECT_EQ(b.ReleaseSensor, (DirectionPair{20, 21}));
    EXPECT_EQ(b.SensorPolarity, 0x0ABC);
    EXPECT_EQ(b.EntrySignal, (DirectionPair{30, 31}));
    EXPECT_EQ(b.ExitSignal, (DirectionPair{30, 33}));
    EXPECT_EQ(b.StopPoint, (DirectionPair{40, 41}));
    EXPECT_EQ(b.Number, 1);
    EXPECT_EQ(b.BrakePoint, (DirectionPair{50, 51}));
    EXPECT_EQ(b.ContactType, CONTACTS_SINGLE);
    EXPECT_EQ(b.ConfiguredDirection, DIR_RIGHT);
    // From here on, a field that the version lacks must hold its default. The expected values
    // switch at the version that introduced the field, so a wrong threshold in the reader also
    // shifts every field after it.
    EXPECT_EQ(b.DefaultDirection, version >= 91 ? DIR_LEFT : DIR_UNKNOWN);
    EXPECT_EQ(b.IlluminationTurnout, version >= 92 ? 30 : -1);
    EXPECT_EQ(b.IlluminationPosition, version >= 92 ? 1 : 0);
    EXPECT_EQ(b.Stub, version >= 57 ? 1 : 0);
    EXPECT_EQ(b.SignalDropsAfterLeaving, 0);
    EXPECT_EQ(b.DeparturePause, 7);
    EXPECT_EQ(b.NoBraking, 1);
    EXPECT_EQ(b.DirectStop, 1);
    EXPECT_EQ(b.StopByDistance, (FlagPair{1, 0}));
    EXPECT_EQ(b.BrakeByDistance, (FlagPair{0, 1}));
    EXPECT_EQ(b.StopAlignment, 2);
    EXPECT_EQ(b.ReleasePause, 2000);
    EXPECT_EQ(b.Detector, 0x8005);
    EXPECT_EQ(b.ShowDirectionSymbol, 0);
    EXPECT_EQ(b.Automatic, 0);
    EXPECT_EQ(b.Length, 250);
    EXPECT_EQ(b.MaximumSpeed, (DirectionPair{80, 90}));
    EXPECT_EQ(b.MinimumDwell, (DirectionPair{3, 4}));
    EXPECT_EQ(b.MaximumDwell, (DirectionPair{30, 40}));
    EXPECT_EQ(b.Catenary, 1);
    EXPECT_EQ(b.LongTrainAllowed, (FlagPair{1, 0}));
    EXPECT_EQ(b.DepartureRule, version >= 97 ? (DirectionPair{1, 2}) : (DirectionPair{0, 0}));
    // Older records hold 9 categories per side. The other 8 are not in the file and must come out
    // as flag 1 and probability 100.
    const int categories = version >= 57 ? 17 : 9;
    for (int side = 0; side < 2; ++side) {
        for (int category = 0; category < 17; ++category) {
            const bool stored = category < categories;
            // For side 1 and category 3 the stored values are 2 + 100 + 3 = 105 and 50 + 10 + 3 =
            // 63. Probabilities have their own threshold: versions 52 and 55 have flags for 9
            // categories but no probabilities at all.
            EXPECT_EQ(b.RuleFlags[side][category], stored ? 2 + side * 100 + category : 1);
            EXPECT_EQ(b.RuleProbability[side][category],
                      stored && version >= 56 ? 50 + side * 10 + category : 100);
        }
    }
    EXPECT_EQ(b.SpeedometerType, 1);
    EXPECT_EQ(b.MeasurementArmed, 0);
    EXPECT_EQ(b.MeasuringStartSensor, 60);
    EXPECT_EQ(b.MeasuringEndSensor, 61);
    EXPECT_EQ(b.MeasuringDistance, 62);

    if (version >= 53) {
        EXPECT_EQ(b.Actions, (BlockActionList{{3, 4, 12, 5, 77}}));
        EXPECT_EQ(b.LegacySounds, BlockRecord::DefaultLegacySounds());
    } else {
        // Slots 1 to 5 become sounds for everybody at their moments; 6 to 8 stay unplayed.
        EXPECT_EQ(b.Actions, (BlockActionList{{BLAM_BINNENKOMST, BLAW_ALL, 0, BLAA_PLAY_SOUND, 5},
                                              {BLAM_STOPPEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 6},
                                              {BLAM_VERTREKKEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 8}}));
        // The original slots are kept beside the converted actions. Slots 2 and 4 hold 32767 and
        // produce no action, so only 5, 6 and 8 appear in the list above; 9 and 10 stay here
        // alone.
        EXPECT_EQ(b.LegacySounds, (std::array<int16_t, 8>{5, 32767, 6, 32767, 8, 9, 10, 32767}));
    }

    // 255 meant none before version 96.
    const int expectedNone = version < 96 ? -1 : 255;
    // In version 95 a stored 255 becomes -1, while in version 104 it is an ordinary number and
    // stays 255.
    EXPECT_EQ(old.EntrySignal[0], expectedNone);
    EXPECT_EQ(old.ExitSignal[0], expectedNone);
    // Below version 92 the field is absent from the file, so there is no stored 255 to convert.
    if (version >= 92) {
        EXPECT_EQ(old.IlluminationTurnout, expectedNone);
    }

    // Records the file does not hold keep their defaults.
    BlockRecord cleared;
    // The store gives each record its own index as number, which a fresh record does not have.
    cleared.Number = 2;
    EXPECT_EQ(*store->GetBlock(2), cleared);
}

// The versions lie on both sides of the thresholds: 52 has no action lists, 55 no probabilities,
// 56 still has 9 categories, 61 no names, 95 still uses 255 for none, and 104 has everything.
INSTANTIATE_TEST_SUITE_P(Versions, BlockSectionVersions, testing::Values(52, 55, 56, 61, 95, 104),
                         PrintedCaseName());

TEST(BlockSection, RoundTripsEveryConfigurationFieldAndActionList) {
    auto written = std::make_unique<TBLOKKEN>();
    // The last block is used, so its fields only come back right if the 999 records before it have
    // exactly the expected size.
    BlockRecord& b = *written->GetBlock(999);
    // The name field takes 16 bytes, so the umlaut has to be stored as a single byte for all
    // characters to survive.
    b.Name = "Südgleis 12345ab";  // 16 characters: no room for a terminator on disk
    b.Type = BLOCK_CENTRAL;
    b.OccupancySensor = {2079, 0};
    b.ReleaseSensor = {1, 2};
    b.SensorPolarity = 0x0123;
    b.EntrySignal = {3, 4};
    b.ExitSignal = {5, 6};
    b.StopPoint = {120, 7};
    b.StopByDistance = {1, 0};
    b.BrakePoint = {8, 80};
    b.BrakeByDistance = {0, 1};
    b.ContactType = CONTACTS_SINGLE;
    b.ConfiguredDirection = DIR_LEFT;
    b.DefaultDirection = DIR_RIGHT;
    b.IlluminationTurnout = 9;
    b.IlluminationPosition = 3;
    b.Stub = 1;
    b.SignalDropsAfterLeaving = 0;
    b.DeparturePause = -5;
    b.NoBraking = 1;
    b.DirectStop = 1;
    b.StopAlignment = 3;
    // Too large for 16 bits, so a narrower field would lose part of it.
    b.ReleasePause = 123456;
    b.Detector = 0x8123;
    b.ShowDirectionSymbol = 0;
    b.Automatic = 0;
    b.Length = 999;
    b.MaximumSpeed = {1, 2};
    b.MinimumDwell = {3, 4};
    b.MaximumDwell = {5, 6};
    b.Catenary = 1;
    b.LongTrainAllowed = {0, 1};
    b.DepartureRule = {2, 1};
    // The last category of the second side, the far corner of the table.
    b.RuleFlags[1][16] = 31;
    b.RuleProbability[0][3] = 7;
    b.SpeedometerType = 2;
    b.MeasurementArmed = 1;
    b.MeasuringStartSensor = 11;
    b.MeasuringEndSensor = 12;
    b.MeasuringDistance = 13;
    AppendBlockAction(b.Actions, BLAM_KEREN, BLAW_LOCO, 3, BLAA_FUNCTION_ON, 4);
    AppendBlockAction(b.Actions, BLAM_VERLATEN, BLAW_TRAIN, 5, BLAA_START_MACRO, 6);
    AppendBlockAction(b.Actions, BLAM_KEREN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 7);

    BinaryWriter out;
    written->WriteLayoutSection(out);
    // 4 bytes of header, 241 per record without actions, 9 per action.
    EXPECT_EQ(out.Size(), 4u + 1000u * 241u + 3u * 9u);

    auto read = std::make_unique<TBLOKKEN>();
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read->ReadLayoutSection(in, TBLOKKEN::CurrentLayoutVersion));
    EXPECT_TRUE(in.AtEnd());
    // ASSERT stops at the first difference; otherwise one shifted byte would report nearly a
    // thousand blocks.
    for (int n = 0; n < BlockCount; ++n)
        ASSERT_EQ(*read->GetBlock(n), *written->GetBlock(n)) << "block " << n;
}

TEST(BlockSection, EmptyActionListIsTheSingleEndMarker) {
    BinaryWriter out;
    WriteBlockActionList({}, out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0, 0}));
    BlockActionList list;
    BinaryReader in(out.Bytes());
    EXPECT_TRUE(ReadBlockActionList(list, in));
    EXPECT_TRUE(list.empty());
}

// A refused section changes nothing.
class BlockSectionRefusals : public testing::TestWithParam<std::vector<uint8_t>> {};

TEST_P(BlockSectionRefusals, LeaveTheStoreAsItWas) {
    auto store = std::make_unique<TBLOKKEN>();
    store->GetBlock(0)->Name = "kept";
    BinaryReader in(GetParam());
    EXPECT_FALSE(store->ReadLayoutSection(in, TBLOKKEN::CurrentLayoutVersion));
    EXPECT_EQ(store->GetBlock(0)->Name, "kept");
}

// Builds a valid section and drops `cut` bytes from its end. `cut` must not exceed the size, or
// the subtraction wraps around.
std::vector<uint8_t> SectionBytes(int count, int version, size_t cut) {
    std::vector<uint8_t> bytes = OldBlockSection(version, count).Bytes();
    bytes.resize(bytes.size() - cut);
    return bytes;
}

std::vector<uint8_t> WithConfiguredDirection(int direction) {
    std::vector<uint8_t> bytes = SectionBytes(1, 104, 0);
    // After the header, name and type: sensors, polarity, signals and stop points (22 bytes),
    // the number, the brake points and the contact type; then the configured direction.
    bytes[4 + 16 + 1 + 22 + 2 + 4 + 2] = static_cast<uint8_t>(direction);
    return bytes;
}

// The inputs in the order of the list below.
std::string RefusalName(const testing::TestParamInfo<std::vector<uint8_t>>& info) {
    // Looked up by position, so a new input needs a name at the same place; without one the index
    // runs past the array.
    const char* const names[] = {"TooManyRecords", "NegativeCount", "NoFormatWord",
                                 "LastByteMissing", "ConfiguredDirection3"};
    return names[info.index];
}

// The count is a 16-bit word, low byte first: E9 03 is 1001, one more than the store holds, and FF
// FF is -1. With the last byte missing, record 0 is still complete, which shows that a good record
// is not stored before the rest has been read.
INSTANTIATE_TEST_SUITE_P(Inputs, BlockSectionRefusals,
                         testing::Values(std::vector<uint8_t>{0xE9, 0x03, 24, 0},  // 1001 records
                                         std::vector<uint8_t>{0xFF, 0xFF, 24,
                                                              0},     // a negative count
                                         std::vector<uint8_t>{1, 0},  // no format word
                                         SectionBytes(2, 104, 1),     // the last byte missing
                                         WithConfiguredDirection(3)),
                         RefusalName);

TEST(BlockRunState, HasItsExactSizeAndRoundTrips) {
    auto written = std::make_unique<TBLOKKEN>();
    BlockRecord& b = *written->GetBlock(500);
    b.RunFlags = RUN_SENSOR_OCCUPIED | RUN_OCCUPIED | RUN_TRACK_LOCKED;
    b.TrainNumber = 1503;
    b.StopTriggered = {1, 0};
    b.StopRequest = 1;
    b.State = AST_WACHT_VERSNEL;
    b.BrakeTriggered = {0, 1};
    b.CurrentDirection = DIR_LEFT;
    b.RouteReleased = 1;
    b.RouteStatus = BRS_CENTRAL;
    b.TrackFault = 1;
    BinaryWriter out;
    written->WriteRunState(out);
    // Each block takes 14 bytes, followed by a tail of 2040 bytes that does not depend on the
    // blocks.
    ASSERT_EQ(out.Size(), 1000u * 14u + 2040u);
    // Block 500's record: flags, number, stop 0/1, request, state, brake 0/1, direction...
    const std::vector<uint8_t> record(out.Bytes().begin() + 500 * 14,
                                      out.Bytes().begin() + 501 * 14);
    // The flags combine to 0x83 in a 16-bit word and 1503 is 0x05DF, both low byte first. State 12
    // sits at offset 7, the direction at 10 and the route status 7 at 12.
    EXPECT_EQ(record, (std::vector<uint8_t>{0x83, 0, 0xDF, 0x05, 1, 0, 1, 12, 0, 1, 0, 1, 7, 1}));

    auto read = std::make_unique<TBLOKKEN>();
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read->ReadRunState(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(*read->GetBlock(500), b);
}

TEST(BlockRunState, ShortOrDamagedInputChangesNothing) {
    auto source = std::make_unique<TBLOKKEN>();
    BinaryWriter out;
    source->WriteRunState(out);
    std::vector<uint8_t> shortBytes = out.Bytes();
    // The missing byte belongs to the tail, so all block records are complete and still none may
    // be applied.
    shortBytes.pop_back();
    std::vector<uint8_t> badState = out.Bytes();
    // Offset 7 follows the flags (2), number (2), stop triggers (2) and request (1). The count
    // itself is one above the highest state and therefore the first value to be refused.
    badState[7] = BlockStateCount;  // block 0's state

    for (const auto& bytes : {shortBytes, badState}) {
        auto store = std::make_unique<TBLOKKEN>();
        // The source holds a default number here, so 42 would be overwritten if the reader applied
        // the records as it went.
        store->GetBlock(0)->TrainNumber = 42;
        BinaryReader in(bytes);
        EXPECT_FALSE(store->ReadRunState(in));
        EXPECT_EQ(store->GetBlock(0)->TrainNumber, 42);
    }
}

}  // namespace
