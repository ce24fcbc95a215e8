#include "operation/Lok.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/Opties.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"

namespace {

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

TEST(LocoStore, DecoderTypesGiveStepsAndKinds) {
    EXPECT_EQ(DecoderTypes[DECODER_DCC27].HighestStep, 28);
    EXPECT_EQ(DecoderTypes[DECODER_FUNCTION].HighestStep, 1);
    EXPECT_EQ(DecoderTypes[DECODER_MM27].StepKind, STEPS_MM14);
    EXPECT_STREQ(SpeedStepKindNames[DecoderTypes[DECODER_SX2].StepKind], "Selectrix");
    EXPECT_EQ(DecoderTypes[DECODER_SX2].Protocol, PROTOCOL_SX2);
}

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

TEST(LocoStore, FindLocoByNameTakesTheLowerIndexWithoutRegardToCase) {
    TLoks locos;
    locos.AddLoco("BR 01", 3, STEPS_DCC28);
    locos.AddLoco("br 03", 4, STEPS_DCC28);
    EXPECT_EQ(locos.FindLocoByName("bR"), 0);
    EXPECT_EQ(locos.FindLocoByName("BR 03"), 1);
    EXPECT_EQ(locos.FindLocoByName("BR 01 x"), -1);
    EXPECT_EQ(locos.FindLocoByName("V"), -1);
}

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

    locos.GetRecord(0)->TargetSpeed = 20;  // backwards
    locos.ResetForOperation(true, false);
    EXPECT_EQ(locos.GetRecord(0)->CurrentSpeed, 0);
}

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
