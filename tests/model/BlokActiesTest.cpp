/*
 * These tests run block actions against fakes that turn each effect into a line of text, so a test
 * can compare what happened and in what order. An action is appended to a block's list with a
 * moment, a filter on who is in the block and a command; RunBlockActions then goes through the
 * list for one moment. The filter table checks how a train number leads to a train, a category or
 * a loco. The last tests check the byte form of the list, where a positive marker precedes each
 * action and another marker ends it.
 */
#include <gtest/gtest.h>

#include "support/CaseNames.h"

#include <map>
#include <string>
#include <vector>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "platform/BinaryFile.h"

namespace {

// Records every effect of an action as one line.
class FakeActionStores : public SoundPlayerInterface,
                         public LocoFunctionsInterface,
                         public MacroStarterInterface,
                         public FakeTrains {
  public:
    void PlaySoundNumber(int sound) override { done.push_back("sound " + std::to_string(sound)); }
    // Only the presence of the key counts, not the stored value. A loco that was never entered is
    // therefore reported as not electric, which is what makes loco 21 pass as steam in the filter
    // table.
    int IsElectric(int loco) const override { return electric.count(loco) ? 1 : 0; }
    void SetFunction(int loco, bool on, int number, bool isOutputIndex, bool momentary) override {
        done.push_back("loco " + std::to_string(loco) + (on ? " on " : " off ") +
                       std::to_string(number) + (isOutputIndex ? " output" : " type") +
                       (momentary ? " momentary" : ""));
    }
    void StartMacro(int macro, bool bySensor) override {
        done.push_back("macro " + std::to_string(macro) + (bySensor ? " by sensor" : ""));
    }

    // One object fills five roles, so the effects of different stores land in the same list and
    // their mutual order can be checked. The result points to this object and must not outlive it.
    BlockNeighbours Neighbours() {
        return {.sounds = this, .locos = this, .macros = this, .trains = this, .timetable = this};
    }

    std::map<int, bool> electric;
    std::vector<std::string> done;
};

// Both fields are needed: a train number without RUN_OCCUPIED does not count as a loco in the
// block.
BlockRecord OccupiedBy(int trainNumber) {
    BlockRecord block;
    block.RunFlags = RUN_OCCUPIED;
    block.TrainNumber = static_cast<int16_t>(trainNumber);
    return block;
}

TEST(BlockActions, RunAtTheirMomentInTheOrderTheyWereAdded) {
    FakeActionStores stores;
    BlockRecord block = OccupiedBy(7);
    AppendBlockAction(block.Actions, BLAM_BINNENKOMST, BLAW_ALL, 0, BLAA_PLAY_SOUND, 5);
    AppendBlockAction(block.Actions, BLAM_STOPPEN, BLAW_ALL, 0, BLAA_START_MACRO, 2);
    AppendBlockAction(block.Actions, BLAM_BINNENKOMST, BLAW_ALL, 0, BLAA_FUNCTION_ON, 9);
    AppendBlockAction(block.Actions, BLAM_VERLATEN, BLAW_ALL, 0, BLAA_OUTPUT_OFF, 3);

    RunBlockActions(block, BLAM_BINNENKOMST, stores.Neighbours());
    // The macro and the output belong to other moments and stay out. Number 7 is taken as loco 7
    // itself, and a function command goes out by type and momentary, while the output command
    // below goes by output index.
    EXPECT_EQ(stores.done, (std::vector<std::string>{"sound 5", "loco 7 on 9 type momentary"}));
    stores.done.clear();
    RunBlockActions(block, BLAM_STOPPEN, stores.Neighbours());
    RunBlockActions(block, BLAM_VERLATEN, stores.Neighbours());
    RunBlockActions(block, BLAM_KEREN, stores.Neighbours());
    EXPECT_EQ(stores.done, (std::vector<std::string>{"macro 2", "loco 7 off 3 output"}));
}

TEST(BlockActions, WithoutTheirStoresActionsDoNothing) {
    BlockRecord block = OccupiedBy(7);
    for (int action = BLAA_PLAY_SOUND; action <= BLAA_START_MACRO; ++action)
        AppendBlockAction(block.Actions, BLAM_VERTREKKEN, BLAW_ALL, 0, action, 1);
    // There is nothing to compare here: the test passes when every action code in the range gets
    // through null stores without a crash.
    RunBlockActions(block, BLAM_VERTREKKEN, BlockNeighbours{});
}

struct FilterCase : NamedCase {
    int trainNumber;
    int who;
    // Its meaning follows `who`: a train index, a category, a loco, or 1 for electric and 0 for
    // steam. BLAW_ALL rows leave it at 0.
    int whoValue;
    bool runs;
};

class BlockActionFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(BlockActionFilters, MatchTheTrainInTheBlock) {
    const FilterCase c = GetParam();
    FakeActionStores stores;
    stores.trains[3].loco = 20;  // train 3 (1503) of category 4 with loco 20
    stores.trains[3].category = 4;
    stores.electric[20] = true;
    BlockRecord block = OccupiedBy(c.trainNumber);
    AppendBlockAction(block.Actions, BLAM_VERTREKKEN, c.who, c.whoValue, BLAA_PLAY_SOUND, 1);
    RunBlockActions(block, BLAM_VERTREKKEN, stores.Neighbours());
    EXPECT_EQ(stores.done.size(), c.runs ? 1u : 0u);
}

// Number 1503 leads to train 3 and from there to category 4 and electric loco 20, so it matches on
// each of these. Number 20 is the same loco without a train: it matches neither train 3 nor
// category 0, although the fake gives category 0 to trains it does not know. Numbers 1002, 2001
// and 3005 yield no loco, and having none must not be mistaken for steam.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockActionFilters,
    testing::Values(FilterCase{"TrainOfTheList", 1503, BLAW_TRAIN, 3, true},
                    FilterCase{"ItsLocoAloneIsNoTrain", 20, BLAW_TRAIN, 3, false},
                    FilterCase{"CategoryOfTheTrain", 1503, BLAW_CATEGORY, 4, true},
                    FilterCase{"OtherCategory", 1503, BLAW_CATEGORY, 5, false},
                    FilterCase{"CategoryNeedsAListedTrain", 20, BLAW_CATEGORY, 0, false},
                    FilterCase{"ElectricLocoOfTheTrain", 1503, BLAW_LOCO_TYPE, 1, true},
                    FilterCase{"NotSteam", 1503, BLAW_LOCO_TYPE, 0, false},
                    FilterCase{"SteamLoco", 21, BLAW_LOCO_TYPE, 0, true},
                    FilterCase{"TimetableWithoutLoco", 1002, BLAW_LOCO_TYPE, 0, false},
                    FilterCase{"ShortLabel", 2001, BLAW_LOCO_TYPE, 0, false},
                    FilterCase{"AddressOnly", 3005, BLAW_LOCO_TYPE, 0, false},
                    FilterCase{"LocoOfTheTrain", 1503, BLAW_LOCO, 20, true},
                    FilterCase{"OtherLoco", 21, BLAW_LOCO, 20, false},
                    FilterCase{"Everybody", 2001, BLAW_ALL, 0, true}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(BlockActions, AFreeBlockHasNoLoco) {
    FakeActionStores stores;
    BlockRecord block;
    block.TrainNumber = 21;  // not logically occupied
    AppendBlockAction(block.Actions, BLAM_VERLATEN, BLAW_LOCO, 21, BLAA_PLAY_SOUND, 1);
    // This action has no filter to stop it, but a function needs a loco and a free block supplies
    // none.
    AppendBlockAction(block.Actions, BLAM_VERLATEN, BLAW_ALL, 0, BLAA_FUNCTION_ON, 1);
    RunBlockActions(block, BLAM_VERLATEN, stores.Neighbours());
    EXPECT_TRUE(stores.done.empty());
}

TEST(BlockActionList, RoundTripsThreeActionsInOrder) {
    BlockActionList list;
    AppendBlockAction(list, BLAM_KEREN, BLAW_LOCO, 249, BLAA_OUTPUT_ON, -2);
    AppendBlockAction(list, BLAM_VOORBLOKKEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 300);
    AppendBlockAction(list, BLAM_KEREN, BLAW_TRAIN, 63, BLAA_START_MACRO, 199);
    BinaryWriter out;
    WriteBlockActionList(list, out);
    EXPECT_EQ(out.Size(), 3u * 9u + 2u);
    // Words are stored low byte first: the marker 0x270F, moment 4, filter 4, filter value 249,
    // action 3, and -2 as FE FF. That makes 2 + 1 + 1 + 2 + 1 + 2 = 9 bytes.
    EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 9),
              (std::vector<uint8_t>{0x0F, 0x27, 4, 4, 249, 0, 3, 0xFE, 0xFF}));

    BlockActionList read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(ReadBlockActionList(read, in));
    EXPECT_EQ(read, list);
    EXPECT_TRUE(in.AtEnd());
    FreeBlockActionList(read);
    EXPECT_TRUE(read.empty());
}

TEST(BlockActionList, AnyPositiveMarkerIsAnotherActionAndAShortListFails) {
    BinaryWriter out;
    // Marker 1 is followed by the seven bytes of an action body, and -3 ends the list just as the
    // written 0 does. The total is 11 bytes.
    for (int16_t marker : {int16_t(1), int16_t(-3)}) {
        out.Write(marker);
        if (marker > 0) out.WriteZeros(7);
    }
    BlockActionList list;
    BinaryReader in(out.Bytes());
    EXPECT_TRUE(ReadBlockActionList(list, in));
    EXPECT_EQ(list.size(), 1u);

    std::vector<uint8_t> cut = out.Bytes();
    // Five bytes leave a marker and three of the seven body bytes, so the read breaks off inside
    // an action.
    cut.resize(5);
    BinaryReader shortIn(cut);
    BlockActionList partial;
    EXPECT_FALSE(ReadBlockActionList(partial, shortIn));
}

}  // namespace
