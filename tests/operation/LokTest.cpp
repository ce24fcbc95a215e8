/*
 * Checks the store of loco records: defaults, adding and resetting, lookups by index, name and
 * address, short train labels, and the reset at the start of operation. A record is in use when
 * its Decoder is not DECODER_NONE, and AddLoco fills the first free one. The used count is one
 * past the highest record added and stays when a record below it is reset, so there can be gaps;
 * the lookups by name and address skip these and whatever lies beyond the count. Tests also write
 * straight into records through GetRecord, which does not move the count.
 */
#include "operation/Lok.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/Opties.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"

namespace {

// An unused record is not all zeros: its address is its own index, its profile rises by 5 km/h per
// entry, and 255 stands for no leader. ASSERT stops at the first bad record instead of reporting
// every one.
TEST(LocoStore, FreshStoreHoldsTheDefaults) {
    TLoks locos;
    EXPECT_EQ(locos.GetUsedCount(), 0);
    for (int loco = 0; loco < LocoCount; ++loco) {
        const LocoRecord& record = *locos.GetRecord(loco);
        ASSERT_EQ(record.Decoder, DECODER_NONE);
        ASSERT_EQ(record.Address, loco);
        ASSERT_EQ(record.Station, -1);
        ASSERT_EQ(record.TractionLeader, 255);
        ASSERT_EQ(record.MaxSpeed, 140);
        ASSERT_EQ(record.CrawlSpeed, 20);
        ASSERT_EQ(record.RunningTimeLimit, 144000u);
        ASSERT_EQ(record.AutomaticCalibration, 1);
        ASSERT_EQ(record.StopReportBlock, -1);
    }
    const LocoRecord& record = *locos.GetRecord(17);
    for (int direction = 0; direction < 2; ++direction) {
        for (int k = 0; k < ProfileEntryCount; ++k)
            EXPECT_EQ(record.Profiles[direction][k], 5 * k);
    }
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        const LocoFunctionSlot& s = record.FunctionSlots[slot];
        const std::string expected = slot == 0   ? "Licht"
                                     : slot == 4 ? "Rangiergang"
                                                 : "F" + std::to_string(slot);
        EXPECT_EQ(LocoFunctionTypes[s.Type].Name, expected);
        EXPECT_EQ(s.Output, slot);
        EXPECT_EQ(s.Duration, LocoFunctionSlot::Latching);
    }
    EXPECT_EQ(LocoFunctionTypes[52].Name, "F32");
}

// Each decoder type's highest step, protocol class and kind as a loco of that type gives
// them, and the type that AddLoco makes of that kind: a loco's own kind brings back its type,
// or the one of the same steps and protocol.
TEST(LocoStore, DecoderTypesGiveStepsClassesKindsAndTheTypeTheirKindAdds) {
    struct Row {
        int type, step, protocol, kind, back;
    };
    const Row rows[] = {
        {0, 1, 0, 0, 1},  {1, 14, 0, 0, 1}, {2, 27, 0, 0, 1},    {3, 14, 1, 3, 3},
        {4, 28, 1, 4, 5}, {5, 28, 1, 4, 5}, {6, 127, 1, 5, 6},   {7, 28, 3, 8, 7},
        {8, 31, 2, 6, 8}, {9, 1, 0, 7, 9},  {10, 127, 4, 6, 8},
    };
    // Fails when a decoder type is added to the table without a row here.
    ASSERT_EQ(std::size(rows), size_t{DecoderTypeCount});
    TLoks locos;
    for (const Row& row : rows) {
        SCOPED_TRACE(DecoderTypes[row.type].DialogText);
        locos.GetRecord(row.type)->Decoder = static_cast<uint8_t>(row.type);
        EXPECT_EQ(locos.MaxSpeedStep(row.type), row.step);
        EXPECT_EQ(locos.GetProtocolClass(row.type), row.protocol);
        EXPECT_EQ(locos.GetSpeedStepKind(row.type), row.kind);
        TLoks fresh;
        const int added = fresh.AddLoco("Neu", 3, locos.GetSpeedStepKind(row.type));
        EXPECT_EQ(fresh.GetDecoderType(added), row.back);
    }
    EXPECT_STREQ(SpeedStepKindNames[locos.GetSpeedStepKind(DECODER_MM27)], "MM14");
    EXPECT_STREQ(SpeedStepKindNames[locos.GetSpeedStepKind(DECODER_SX2)], "Selectrix");
}

// DecoderTypeCount is the first value past the table, so it must not be used as an index into it;
// the methods give 0 instead.
TEST(LocoStore, AnUnknownDecoderTypeGivesNoStepsClassOrKind) {
    TLoks locos;
    locos.GetRecord(2)->Decoder = DecoderTypeCount;  // as a damaged record might hold
    EXPECT_EQ(locos.MaxSpeedStep(2), 0);
    EXPECT_EQ(locos.GetProtocolClass(2), 0);
    EXPECT_EQ(locos.GetSpeedStepKind(2), 0);
    EXPECT_EQ(locos.GetSpeedStepKind(LocoCount), 0);
}

// Record 0 is taken by writing its Decoder, so the eleven locos land in records 1 to 11 and the
// used count becomes 12: it marks the end of the used range. The unknown kind 42 falls back to
// DECODER_MM14. The listener is called once per added loco.
TEST(LocoStore, AddLocoTakesTheFirstFreeRecordWithTheTypeOfItsKind) {
    const std::pair<int, int> kinds[] = {
        {STEPS_MM14, DECODER_MM14},
        {STEPS_MM27, DECODER_MM27},
        {STEPS_MM28, DECODER_MM27},
        {STEPS_DCC14, DECODER_DCC14},
        {STEPS_DCC28, DECODER_DCC28},
        {STEPS_DCC128, DECODER_DCC128},
        {STEPS_SELECTRIX, DECODER_SELECTRIX},
        {STEPS_MM_FUNCTION, DECODER_FUNCTION},
        {STEPS_MFX, DECODER_MFX},
        {STEPS_SX127, DECODER_SX2},
        {42, DECODER_MM14},
    };
    TLoks locos;
    int modified = 0;
    locos.SetModifiedListener([&] { ++modified; });
    locos.GetRecord(0)->Decoder = DECODER_MM14;  // in use, not counted
    for (const auto& [kind, decoder] : kinds) {
        const int loco = locos.AddLoco("Neu", 30, kind);
        SCOPED_TRACE(kind);
        EXPECT_EQ(locos.GetRecord(loco)->Decoder, decoder);
        EXPECT_EQ(locos.GetRecord(loco)->SpeedSteps, DecoderTypes[decoder].HighestStep);
    }
    EXPECT_EQ(modified, 11);
    EXPECT_EQ(locos.GetUsedCount(), 12);

    const LocoRecord& added = *locos.GetRecord(5);  // kind 4
    EXPECT_STREQ(added.Name.data(), "Neu");
    EXPECT_EQ(added.Decoder, DECODER_DCC28);
    EXPECT_EQ(added.Address, 30);
    EXPECT_STREQ(added.FunctionName.data(), "Licht");
}

TEST(LocoStore, AddLocoRefusesWhenEveryRecordIsInUse) {
    TLoks locos;
    for (int loco = 0; loco < LocoCount; ++loco)
        ASSERT_EQ(locos.AddLoco("L", loco, STEPS_DCC28), loco);
    EXPECT_EQ(locos.AddLoco("L", 1, STEPS_DCC28), NoLoco);
    EXPECT_EQ(locos.GetUsedCount(), LocoCount);
}

// A reset record has its index as address, which a default LocoRecord cannot know, so the test
// fills it in before comparing. The reset has to drop the picture path as well.
TEST(LocoStore, ResetLocoRecordRestoresTheDefaults) {
    TLoks locos;
    const int loco = locos.AddLoco("BR 01", 3, STEPS_DCC28);
    locos.SetPicturePath(loco, "lok.jpg");
    locos.GetRecord(loco)->FunctionSlots[2].Type = 9;
    locos.ResetLocoRecord(loco);
    LocoRecord expected;
    expected.Address = static_cast<uint16_t>(loco);
    EXPECT_EQ(*locos.GetRecord(loco), expected);
    EXPECT_EQ(locos.GetPicturePath(loco), "");
}

// A loco name keeps at most 26 bytes. An ä takes two bytes in UTF-8, so 26 bytes hold exactly 13
// of them. In the function name the ä does not fit whole, so both its bytes go and six x remain.
TEST(LocoStore, NamesAreCutAtACharacterBoundary) {
    TLoks locos;
    locos.SetLocoName(0, std::string(30, 'x'));
    EXPECT_EQ(std::string(locos.GetLocoName(0)), std::string(26, 'x'));
    std::string umlauts;
    for (int i = 0; i < 14; ++i)
        umlauts += "ä";  // 28 bytes
    locos.SetLocoName(1, umlauts);
    EXPECT_EQ(std::string(locos.GetLocoName(1)), umlauts.substr(0, 26));
    locos.SetFunctionName(1, "xxxxxxä");
    EXPECT_STREQ(locos.GetRecord(1)->FunctionName.data(), "xxxxxx");
}

// The two writing calls at the end have no expectation: they only have to return without reaching
// past the records.
TEST(LocoStore, OutOfRangeIndexesGiveNeutralResults) {
    TLoks locos;
    EXPECT_STREQ(locos.GetLocoName(250), "");
    EXPECT_STREQ(locos.GetLocoName(-1), "");
    EXPECT_EQ(locos.GetLocoSpeed(250), 0);
    EXPECT_EQ(locos.GetRecord(250), nullptr);
    EXPECT_EQ(locos.GetPicturePath(-1), "");
    EXPECT_STREQ(locos.GetShortTrainName(10), "");
    locos.SetLocoName(250, "x");
    locos.ResetLocoRecord(-1);
}

// The text is matched as a prefix of the name: "bR" fits both locos and the lower index wins,
// while "BR 01 x" is longer than the name and fits none.
TEST(LocoStore, FindLocoByNameTakesTheLowerIndexWithoutRegardToCase) {
    TLoks locos;
    locos.AddLoco("BR 01", 3, STEPS_DCC28);
    locos.AddLoco("br 03", 4, STEPS_DCC28);
    EXPECT_EQ(locos.FindLocoByName("bR"), 0);
    EXPECT_EQ(locos.FindLocoByName("BR 03"), 1);
    EXPECT_EQ(locos.FindLocoByName("BR 01 x"), -1);
    EXPECT_EQ(locos.FindLocoByName("V"), -1);
}

// Record 0 has address 0 after the reset and record 5 has address 5 by default, yet neither is
// found: the first is not in use, the second lies beyond the used count of 2. The empty text is a
// prefix of any name, so it gives the first loco in use, 1.
TEST(LocoStore, LookupsSeeOnlyRecordsInUseBelowTheUsedCount) {
    TLoks locos;
    locos.AddLoco("A", 7, STEPS_DCC28);
    locos.AddLoco("B", 8, STEPS_DCC28);
    locos.ResetLocoRecord(0);                     // address back to 0, not in use
    locos.GetRecord(5)->Decoder = DECODER_DCC28;  // in use but above the used count
    EXPECT_EQ(locos.FindLocoByAddress(8, 0), 1);
    EXPECT_EQ(locos.FindLocoByAddress(0, 0), -1);
    EXPECT_EQ(locos.FindLocoByAddress(5, 0), -1);
    EXPECT_EQ(locos.FindLocoByName(""), 1);
}

// The step bits of CurrentSpeed decide, so neither the direction bit alone nor a TargetSpeed
// counts as moving. The two calls add 2 and 1, so 100 becomes 103.
TEST(LocoStore, RunningTimeIsAddedToMovingLocosInUseBelowTheUsedCount) {
    TLoks locos;
    for (const char* name : {"A", "B", "C", "D"})
        locos.AddLoco(name, 3, STEPS_DCC28);
    locos.GetRecord(0)->CurrentSpeed = 12;        // moving forward
    locos.GetRecord(1)->CurrentSpeed = 0x80 | 3;  // moving backward
    locos.GetRecord(2)->CurrentSpeed = 0x80;      // standing, direction bit only
    locos.GetRecord(2)->TargetSpeed = 20;         // about to start: not yet moving
    locos.ResetLocoRecord(3);                     // no longer in use, yet a step is left
    locos.GetRecord(3)->CurrentSpeed = 5;
    locos.GetRecord(7)->Decoder = DECODER_DCC28;  // in use but above the used count
    locos.GetRecord(7)->CurrentSpeed = 5;
    locos.GetRecord(1)->RunningTime = 100;

    locos.AddRunningTime(2);
    locos.AddRunningTime(1);
    EXPECT_EQ(locos.GetRecord(0)->RunningTime, 3u);
    EXPECT_EQ(locos.GetRecord(1)->RunningTime, 103u);
    for (int loco : {2, 3, 7})
        EXPECT_EQ(locos.GetRecord(loco)->RunningTime, 0u) << loco;
}

// Even with the option on, the lookup returns -1: it posts a message with the address and the
// second argument and does not add the loco itself.
TEST(LocoStore, AnUnknownAddressAsksForANewLocoWhenTheOptionIsOn) {
    RecordingMainWindow window;
    TLoks locos;
    const SavedValue saved(Options.AddNewRailComLocos);
    Options.AddNewRailComLocos = 0;
    EXPECT_EQ(locos.FindLocoByAddress(77, 12), -1);
    EXPECT_TRUE(window.posted.empty());
    Options.AddNewRailComLocos = 1;
    EXPECT_EQ(locos.FindLocoByAddress(77, 12), -1);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0], (RecordingMainWindow::Posted{WM_RAILCOM_NEW_LOCO, 77, 12}));
}

// A label keeps five characters, so "Gueter" is stored as "Guete", and "gU" finds it as a prefix
// without regard to case. Empty labels are filled first. When none is left, a label is replaced
// only if its train number, FirstShortLabel plus its index, is not in use; with all numbers in use
// the result is NoShortLabel and "Guete" stays.
TEST(LocoStore, RegisterShortNameFindsOrStoresALabel) {
    TLoks locos;
    std::set<int> inBlocks;
    locos.SetTrainNumberInUse([&](int number) { return inBlocks.count(number) > 0; });

    EXPECT_EQ(locos.RegisterShortName("Gueter"), 0);
    EXPECT_EQ(locos.ShortTrainNames[0], "Guete");
    EXPECT_EQ(locos.RegisterShortName("gU"), 0);
    EXPECT_EQ(locos.RegisterShortName("IC"), 1);
    EXPECT_STREQ(locos.GetShortTrainName(1), "IC");

    for (int n = 2; n < ShortLabelCount; ++n)
        locos.RegisterShortName(std::string("L").append(std::to_string(n)).c_str());
    for (int n = 0; n < ShortLabelCount; ++n)
        inBlocks.insert(FirstShortLabel + n);
    EXPECT_EQ(locos.RegisterShortName("RE"), NoShortLabel);
    EXPECT_EQ(locos.ShortTrainNames[0], "Guete");

    inBlocks.erase(FirstShortLabel + 3);
    EXPECT_EQ(locos.RegisterShortName("RE"), 3);
    EXPECT_EQ(locos.ShortTrainNames[3], "RE");
}

}  // namespace

namespace {

// A loco as a session leaves it: moving forwards, a timed output on, a leader and labels.
TLoks& RunningLocos(TLoks& locos) {
    const int loco = locos.AddLoco("BR 01", 3, STEPS_DCC28);
    LocoRecord& record = *locos.GetRecord(loco);
    record.TargetSpeed = 0x80 | 40;
    record.CurrentSpeed = 0x80 | 30;
    record.RequestedSpeed = 0x80 | 50;
    record.TractionLeader = 7;
    record.RunStateWord = 12;
    record.Manual = 1;
    record.SpeedSteps = 0;
    record.RampInProgress = 1;
    record.NextSendTime = 1000;
    record.FunctionSlots[3].Duration = 20;
    record.FunctionMask = 0b1001;
    record.ChangedFunctions = 0;
    record.MomentaryMask = 0b1000;
    record.OffTimes[3] = 5000;
    locos.AddLoco("Leer", 4, STEPS_DCC28);
    locos.AddLoco("V 100", 5, STEPS_DCC28);
    locos.ResetLocoRecord(1);  // a gap below the used count
    locos.GetRecord(1)->PendingFlags = LOCO_SPEED_PENDING;
    locos.ShortTrainNames[1] = "Gz";
    return locos;
}

}  // namespace

// The step bits go and the direction bit stays, so 0x80 | 40 becomes 0x80. Of the outputs 0 and 3
// the timed one goes off: 0b1001 becomes 0b0001, and the difference 0b1000 is marked in
// ChangedFunctions. SpeedSteps is filled in again from the decoder type.
TEST(LocoStore, ResetForOperationStopsEveryLocoAndSendsItAgain) {
    TLoks locos;
    RunningLocos(locos).ResetForOperation(false, false);
    const LocoRecord& record = *locos.GetRecord(0);
    EXPECT_EQ(record.TargetSpeed, 0x80);
    EXPECT_EQ(record.CurrentSpeed, 0x80);
    EXPECT_EQ(record.Manual, 0);
    EXPECT_EQ(record.RequestedSpeed, 0x80 | 50);  // kept but on a first start
    EXPECT_EQ(record.TractionLeader, 7);
    EXPECT_EQ(record.SpeedSteps, 28);
    EXPECT_EQ(record.RampInProgress, 0);
    EXPECT_EQ(record.NextSendTime, 0);
    EXPECT_EQ(record.Acceleration, -100);
    EXPECT_EQ(record.Profiles[0][0], 0);
    EXPECT_EQ(record.StopReportBlock, -1);
    EXPECT_EQ(record.FunctionMask, 0b0001u);  // the timed output 3 goes off
    EXPECT_EQ(record.ChangedFunctions, 0b1000u);
    EXPECT_EQ(record.MomentaryMask, 0u);
    EXPECT_EQ(record.OffTimes[3], 0);
    EXPECT_EQ(record.PendingFlags, 0x800F);
    EXPECT_EQ(locos.GetRecord(1)->PendingFlags, 0);
    EXPECT_EQ(locos.GetUsedCount(), 3);
    EXPECT_EQ(locos.ShortTrainNames[1], "");
}

// With restore, Manual, RunStateWord and the labels survive. ChangedFunctions marks the 28 outputs
// 0 to 27 instead of only those that changed, and PendingFlags has the bit 0x2000 on top of the
// 0x800F of a plain reset.
TEST(LocoStore, ResetForOperationWithRestoreKeepsTheDirectionAndTheLabels) {
    TLoks locos;
    RunningLocos(locos).ResetForOperation(true, true);
    const LocoRecord& record = *locos.GetRecord(0);
    EXPECT_EQ(record.TargetSpeed, 0x80);
    EXPECT_EQ(record.CurrentSpeed, 0x80);
    EXPECT_EQ(record.Manual, 1);
    EXPECT_EQ(record.RunStateWord, 12);
    EXPECT_EQ(record.PendingFlags, 0xA00F);
    EXPECT_EQ(record.ChangedFunctions, 0x0FFFFFFFu);
    EXPECT_EQ(locos.ShortTrainNames[1], "Gz");

    // CurrentSpeed still has the direction bit here, so the 0 below shows that the direction is
    // taken from TargetSpeed.
    locos.GetRecord(0)->TargetSpeed = 20;  // backwards
    locos.ResetForOperation(true, false);
    EXPECT_EQ(locos.GetRecord(0)->CurrentSpeed, 0);
}

// Unlike a later start, this one also clears the requested speed, the leader and the run state,
// and output 0 goes off although it has no timer. All 28 outputs are then marked as changed.
TEST(LocoStore, AFirstStartWithoutRestoreForgetsWhatTheLocosCarriedOver) {
    TLoks locos;
    RunningLocos(locos).ResetForOperation(false, true);
    const LocoRecord& record = *locos.GetRecord(0);
    EXPECT_EQ(record.RequestedSpeed, 0);
    EXPECT_EQ(record.TractionLeader, LocoRecord::NoLeader);
    EXPECT_EQ(record.RunStateWord, 0);
    EXPECT_EQ(record.FunctionMask, 0u);
    EXPECT_EQ(record.ChangedFunctions, 0x0FFFFFFFu);
    EXPECT_EQ(record.PendingFlags, 0xA00F);
}

namespace {

// Three locos in use below the used count, and record 3 beyond it.
class LocoLookups : public testing::Test {
  protected:
    // The first and the third loco share address 3 but differ in steps, so a lookup by address
    // shows which one it took.
    void SetUp() override {
        br01_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        v200_ = locos_.AddLoco("V 200", 12, STEPS_DCC128);
        e44_ = locos_.AddLoco("E 44", 3, STEPS_MM14);
    }
    TLoks locos_;
    int br01_ = 0, v200_ = 0, e44_ = 0;
};

// A negative argument is an address with its sign turned: -3 finds br01_ with 28 steps, not e44_
// with 14. Address 0 cannot be asked for this way, since -0 is loco index 0. No match gives 0.
TEST_F(LocoLookups, MaxSpeedStepOfMinusAnAddressTakesTheFirstLocoWithIt) {
    struct Row {
        int argument, step;
    };
    for (const Row row :
         {Row{-3, 28}, Row{-12, 127}, Row{-4, 0}, Row{-250, 0}, Row{1, 127}, Row{LocoCount, 0}}) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(locos_.MaxSpeedStep(row.argument), row.step);
    }
    locos_.GetRecord(4)->Address = 40;  // not in use: no match
    EXPECT_EQ(locos_.MaxSpeedStep(-40), 0);
}

TEST_F(LocoLookups, TheLabelNamesTheLocoAndItsAddressBelowTheUsedCountOnly) {
    EXPECT_EQ(locos_.FormatLocoLabel(br01_), "BR 01 (3)");
    EXPECT_EQ(locos_.FormatLocoLabel(v200_), "V 200 (12)");
    EXPECT_EQ(locos_.FormatLocoLabel(3), "");
    EXPECT_EQ(locos_.FormatLocoLabel(-1), "");
}

// GetFavourite gives 0 when there is no such favourite, which is also the index of a real loco, so
// a caller has to compare with CountFavourites first.
TEST_F(LocoLookups, FavouritesAreCountedAndFoundInIndexOrder) {
    EXPECT_EQ(locos_.CountFavourites(), 0);
    EXPECT_EQ(locos_.GetFavourite(0), 0);
    locos_.GetRecord(v200_)->Favourite = 1;
    locos_.GetRecord(e44_)->Favourite = 1;
    locos_.GetRecord(7)->Favourite = 1;  // beyond the used count
    EXPECT_EQ(locos_.CountFavourites(), 2);
    EXPECT_EQ(locos_.GetFavourite(0), v200_);
    EXPECT_EQ(locos_.GetFavourite(1), e44_);
    EXPECT_EQ(locos_.GetFavourite(2), 0);
    EXPECT_EQ(locos_.GetFavourite(-1), 0);
}

// Five locos follow br01_, but the array has four places. They are filled in index order, not in
// the order of joining, so 5 is left out and the result is 4. Places without a follower are set to
// 255, so nothing of an earlier call remains.
TEST_F(LocoLookups, TractionMembersAreTheFirstFourFollowersTheRestNone) {
    for (int n = 0; n < 3; ++n)
        locos_.AddLoco("Zug", 20 + n, STEPS_DCC28);  // 3 to 5
    for (int member : {5, 1, 4, 2, 3})
        locos_.SetTractionLeader(br01_, member);
    std::array<uint8_t, 4> members{};
    EXPECT_EQ(locos_.GetTractionMembers(br01_, members), 4);
    EXPECT_EQ(members, (std::array<uint8_t, 4>{1, 2, 3, 4}));

    locos_.ClearTractionLeader(1);
    locos_.ClearTractionLeader(2);
    locos_.ClearTractionLeader(4);
    EXPECT_EQ(locos_.GetTractionMembers(br01_, members), 2);
    EXPECT_EQ(members, (std::array<uint8_t, 4>{3, 5, 255, 255}));
    EXPECT_EQ(locos_.GetTractionMembers(LocoCount, members), 0);
    EXPECT_EQ(members, (std::array<uint8_t, 4>{255, 255, 255, 255}));
    locos_.SetTractionLeader(br01_, LocoCount);  // left alone
}

// An entry's position in the list becomes the handle, so both locos named "BR 01" get 1. The entry
// has room for one loco and keeps the last match, second. Case counts here, unlike in
// FindLocoByName, so "br 01" stays at -1. No entry names e44_, so its old handle 9 becomes 0.
TEST_F(LocoLookups, StationHandlesGoToLocosOfExactlyTheEntrysName) {
    const int second = locos_.AddLoco("BR 01", 30, STEPS_DCC28);
    locos_.GetRecord(e44_)->StationHandle = 9;  // forgotten first
    std::vector<StationLocoEntry> entries = {
        {"Köf", -1}, {"BR 01", -1}, {"br 01", -1}, {"V 200", -1}};
    EXPECT_EQ(locos_.LinkStationLocoList(entries), 4);
    EXPECT_EQ(locos_.GetStationHandle(br01_), 1);
    EXPECT_EQ(locos_.GetStationHandle(second), 1);
    EXPECT_EQ(locos_.GetStationHandle(v200_), 3);
    EXPECT_EQ(locos_.GetStationHandle(e44_), 0);
    EXPECT_EQ(entries[0].Loco, -1);
    EXPECT_EQ(entries[1].Loco, second);
    EXPECT_EQ(entries[2].Loco, -1);
    EXPECT_EQ(entries[3].Loco, v200_);
}

// Only the first two rows are marked. Station -1 stands for Options.LocoStation, here 1, so
// address 111 belongs to station 1. Address 112 is passed over, 50 is on station 2, and the SX2
// and DCC decoders do not count.
TEST_F(LocoLookups, SelectrixAddressesAreMarkedForTheStationsSelectrixLocosOnly) {
    SavedValue savedOptions(Options);
    Options = OPTIES();
    Options.LocoStation = 1;
    struct Row {
        int decoder, address, station;
    };
    for (const Row row : {Row{DECODER_SELECTRIX, 0, 1}, Row{DECODER_SELECTRIX, 111, -1},
                          Row{DECODER_SELECTRIX, 112, 1}, Row{DECODER_SELECTRIX, 50, 2},
                          Row{DECODER_SX2, 60, 1}, Row{DECODER_DCC28, 70, 1}}) {
        const int loco = locos_.AddLoco("Sx", row.address, STEPS_SELECTRIX);
        locos_.GetRecord(loco)->Decoder = static_cast<uint8_t>(row.decoder);
        locos_.GetRecord(loco)->Station = static_cast<int16_t>(row.station);
    }
    std::array<uint8_t, SelectrixAddressCount> used{};
    EXPECT_EQ(locos_.MarkSelectrixAddresses(1, used), 9);
    std::array<uint8_t, SelectrixAddressCount> expected{};
    expected[0] = 1;
    expected[111] = 1;
    EXPECT_EQ(used, expected);
}

// Without a dialog set the result is 0. With one, OpenLocoDialog passes its arguments on and
// returns the dialog's result, but an index out of range does not reach it, so opened holds a
// single call.
TEST_F(LocoLookups, TheLocoDialogIsTheOneTheWindowsSet) {
    EXPECT_EQ(locos_.OpenLocoDialog(br01_, false, false), 0);
    std::vector<std::tuple<int, bool, bool>> opened;
    locos_.SetLocoDialog([&](int loco, bool numberEditable, bool browseEnabled) {
        opened.emplace_back(loco, numberEditable, browseEnabled);
        return 2;
    });
    EXPECT_EQ(locos_.OpenLocoDialog(v200_, false, true), 2);
    EXPECT_EQ(locos_.OpenLocoDialog(LocoCount, true, true), 0);
    EXPECT_EQ(opened, (std::vector<std::tuple<int, bool, bool>>{{v200_, false, true}}));
}

// GetLocoTargetSpeed gives the whole byte, direction bit included, so 0x85 and not 5. A single bit
// in MeasuredMask is enough for HasMeasuredProfile. The indexes just outside either end of the
// range give 0, an empty name or false.
TEST_F(LocoLookups, AccessorsReadTheRecordAndGiveZeroOutOfRange) {
    LocoRecord& record = *locos_.GetRecord(v200_);
    record.Manual = 1;
    record.StationHandle = 77;
    record.TargetSpeed = 0x85;
    record.PendingFlags = LOCO_SPEED_PENDING | LOCO_SHOW_SPEED;
    record.MeasuredMask = 0x10;
    EXPECT_EQ(locos_.GetLocoAddress(v200_), 12);
    EXPECT_EQ(locos_.GetDecoderType(v200_), DECODER_DCC128);
    EXPECT_EQ(locos_.IsManual(v200_), 1);
    EXPECT_EQ(locos_.GetStationHandle(v200_), 77);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(v200_), 0x85);
    EXPECT_EQ(locos_.GetPendingFlags(v200_), LOCO_SPEED_PENDING | LOCO_SHOW_SPEED);
    EXPECT_EQ(locos_.GetSpeedSteps(v200_), 127);
    EXPECT_STREQ(locos_.GetF0Name(v200_), "Licht");
    EXPECT_TRUE(locos_.HasMeasuredProfile(v200_));
    EXPECT_FALSE(locos_.HasMeasuredProfile(br01_));
    for (int loco : {-1, LocoCount}) {
        SCOPED_TRACE(loco);
        EXPECT_EQ(locos_.GetLocoAddress(loco), 0);
        EXPECT_EQ(locos_.GetDecoderType(loco), 0);
        EXPECT_EQ(locos_.IsManual(loco), 0);
        EXPECT_EQ(locos_.GetStationHandle(loco), 0);
        EXPECT_EQ(locos_.GetLocoTargetSpeed(loco), 0);
        EXPECT_EQ(locos_.GetPendingFlags(loco), 0);
        EXPECT_STREQ(locos_.GetF0Name(loco), "");
        EXPECT_FALSE(locos_.HasMeasuredProfile(loco));
    }
}

}  // namespace
