/*
 * Checks where CommandFacade takes commands: to the local turnout, block and loco stores, or, once
 * Options.NetworkClient is set, to the attached network client as text. The fixture supplies
 * turnout 3 and one loco; a test picks the mode through the option and attaches client_ if it
 * needs one. The option alone decides, because an attached client is ignored without it. Network
 * tests compare the whole list of sent texts, so an extra or reordered command fails too, and then
 * look for unwanted changes in the local stores.
 */
#include "ui/CommandFacade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingNetworkClient.h"

namespace {

class Facade : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        // The turnout gets two positions, 0 and 1, and starts at 0, so its next position is 1.
        WISSELGEGEVENS turnout = Turnouts->GetRecord(3);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        turnout.PositionCount = 2;
        turnout.Addresses[0] = 4;
        turnout.Addresses[1] = 4;
        Turnouts->SetRecord(3, turnout);
        loco_ = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    }
    // Options is global, so a test that switched to network-client mode must not pass that on to
    // later tests.
    void TearDown() override { Options = OPTIES(); }

    RecordingMainWindow window_;
    WINBAAN layout_;
    CommandFacade facade_;
    RecordingNetworkClient client_;
    int loco_ = 0;
};

// With the option set but no client attached, nothing may fall back to the local stores: calls
// that return a value give 0 or false, and turnout, loco and block keep their state.
TEST_F(Facade, ANetworkClientWithoutConnectionDropsEveryCommand) {
    Options.NetworkClient = 1;
    const LocoRecord before = *Locos->GetRecord(loco_);
    facade_.RequestTurnoutPosition(3, 1);
    facade_.RequestBlockDirection(2, 1);
    facade_.RequestBlockOccupancy(2, true);
    EXPECT_EQ(facade_.RequestRoute(1, false, 2, false, false, 0, false, 0), 0);
    EXPECT_EQ(facade_.RequestRouteRelease(2, false, false), 0);
    EXPECT_FALSE(facade_.RequestTrackLock(2, 1));
    facade_.RequestLocoSpeed(loco_, 10, false);
    facade_.RequestLocoFunction(loco_, 2, true, true);
    facade_.RequestLocoDirection(loco_, 1);
    EXPECT_EQ(Turnouts->GetPosition(3), 0);
    EXPECT_EQ(*Locos->GetRecord(loco_), before);
    EXPECT_FALSE(Blocks->IsOccupied(2));
    EXPECT_TRUE(window_.posted.empty());
}

TEST_F(Facade, ANetworkClientSendsEveryCommandUnchanged) {
    Options.NetworkClient = 1;
    facade_.SetNetworkClient(&client_);
    facade_.RequestNextPosition(3, false, false, 0);  // the next position, worked out here
    facade_.RequestSignalLock(5, true);
    facade_.RequestAutoSignal(5, false);
    facade_.RequestClearRouteRequest(5);
    EXPECT_TRUE(facade_.RequestTrackLock(2, 99));  // a toggle goes as a lock
    facade_.RequestLineReversal(2, 1);
    EXPECT_EQ(facade_.RequestRoute(1, false, 2, true, false, 2, false, 0), 7);
    const std::vector<std::string> expected = {
        "SwitchPosition 3 1", "SwitchFlag 5 [SSPE]", "SwitchFlag 5 [NSSB]", "SwitchFlag 5 [NBAF]",
        "TrackBlock 2 1",     "TrackDirection 2 17", "Route 1 2 2"};
    EXPECT_EQ(client_.sent, expected);
    EXPECT_EQ(Turnouts->GetPosition(3), 0);  // nothing changed locally
}

// Faults being set go out as GFS and WLB, faults being cleared with a leading N, as NWLG and NAUF.
// Turnout and block share GFS and are told apart by SwitchFlag or TrackFlag.
TEST_F(Facade, ANetworkClientSendsFaultsAsSwitchAndTrackTokens) {
    Options.NetworkClient = 1;
    facade_.SetNetworkClient(&client_);
    facade_.RequestTurnoutFault(3, TurnoutFault::TrackVacancy, true);
    facade_.RequestTurnoutFault(3, TurnoutFault::StraightPosition, false);
    facade_.RequestTurnoutFault(3, TurnoutFault::DivergingPosition, true);
    facade_.RequestTurnoutFault(3, TurnoutFault::Trailed, false);
    facade_.RequestBlockTrackFault(2, true);
    const std::vector<std::string> expected = {"SwitchFlag 3 [GFS]", "SwitchFlag 3 [NWLG]",
                                               "SwitchFlag 3 [WLB]", "SwitchFlag 3 [NAUF]",
                                               "TrackFlag 2 [GFS]"};
    EXPECT_EQ(client_.sent, expected);
    EXPECT_FALSE(Turnouts->HasTrackFault(3));
    EXPECT_FALSE(Blocks->HasTrackFault(2));
}

TEST_F(Facade, LocallyTheFaultsAndTheResetReachTheStores) {
    facade_.RequestTurnoutFault(3, TurnoutFault::Trailed, true);
    facade_.RequestBlockTrackFault(2, true);
    EXPECT_TRUE(Turnouts->IsTrailed(3));
    EXPECT_TRUE(Blocks->HasTrackFault(2));
    facade_.RequestTurnoutPosition(3, 1);
    facade_.RequestTurnoutReset(3, true);
    EXPECT_EQ(Turnouts->GetPosition(3), 0);
}

TEST_F(Facade, LocallyTheStoresAreAskedDirectly) {
    facade_.SetNetworkClient(&client_);  // ignored outside network-client mode
    facade_.RequestTurnoutPosition(3, 1);
    EXPECT_EQ(Turnouts->GetPosition(3), 1);
    // Emptied so that the message checked below comes from the direction request and not from the
    // turnout change.
    window_.posted.clear();
    facade_.RequestBlockDirection(2, Blocks->GetDirection(2));  // unchanged, still repainted
    EXPECT_EQ(window_.posted.back(), (RecordingMainWindow::Posted{WM_BLOCK_CHANGED, 2, 0}));
    EXPECT_EQ(facade_.RequestRouteRelease(9, false, false), 0);
    EXPECT_TRUE(client_.sent.empty());
}

TEST_F(Facade, ANetworkClientSendsLocoCommands) {
    Options.NetworkClient = 1;
    facade_.SetNetworkClient(&client_);
    // With F0 on, the commands below show that each mask is built from the unchanged local copy:
    // adding F3 gives 1 | 8 = 9, and switching F0 off gives 0, not the 8 left if the first command
    // had been stored.
    Locos->GetRecord(loco_)->FunctionMask = 0x1;
    const LocoRecord before = *Locos->GetRecord(loco_);
    facade_.RequestLocoSpeed(loco_, 0x85, false);  // the step without a direction
    facade_.RequestLocoStop(loco_);
    facade_.RequestLocoFunction(loco_, 3, true, true);  // the whole mask, from the local copy
    facade_.RequestLocoFunction(loco_, 0, false, false);
    facade_.RequestLocoFunction(loco_, 33, true, true);  // not F1: the mask cannot carry F33
    facade_.RequestLocoFunction(loco_, 32, true, false);
    facade_.RequestLocoDirection(loco_, 99);
    // Seven calls give five texts, as functions 33 and 32 send nothing. The speed 0x85 is 0x80 +
    // 5, so 5 is sent.
    const std::vector<std::string> expected = {"LocoSpeed 0 5 0", "LocoSpeed 0 0 1",
                                               "LocoFunctions 0 9", "LocoFunctions 0 0",
                                               "LocoDirection 0 99"};
    EXPECT_EQ(client_.sent, expected);
    EXPECT_EQ(*Locos->GetRecord(loco_), before);
}

TEST_F(Facade, LocallyTheLocoStoreIsAskedDirectly) {
    facade_.SetNetworkClient(&client_);
    // A reference into the store, so each check below sees the state after the latest command.
    LocoRecord& record = *Locos->GetRecord(loco_);
    facade_.RequestLocoSpeed(loco_, 12, false);
    EXPECT_EQ(record.TargetSpeed, 12);
    EXPECT_EQ(record.RequestedSpeed, 12);  // shown as the driver's wish
    EXPECT_EQ(record.CurrentSpeed, 0);
    facade_.RequestLocoStop(loco_);
    EXPECT_EQ(record.TargetSpeed, 0);
    EXPECT_EQ(record.CurrentSpeed, 0);
    facade_.RequestLocoSpeed(loco_, 20, true);
    EXPECT_EQ(record.CurrentSpeed, 20);  // without a ramp
    facade_.RequestLocoFunction(loco_, 3, true, true);
    facade_.RequestLocoFunction(loco_, 33, true, true);  // no output 33; F1 stays off
    facade_.RequestLocoFunction(loco_, FUNCTION_TYPE_F0 + 7, true, false);
    // Function 33 wrapped to 32 bits would set bit 1; a mask of exactly bits 3 and 7, 0x88, rules
    // that out.
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco_), (1u << 3) | (1u << 7));
    facade_.RequestLocoDirection(loco_, 99);
    // The target holds the direction bit alone: the step 20 requested before is gone, so the loco
    // is to stand still.
    EXPECT_EQ(record.TargetSpeed, SpeedDirectionBit);
    EXPECT_TRUE(client_.sent.empty());
}

TEST_F(Facade, ADroppedTrainNumberIsKeptAsItIsOrSentAsANumber) {
    facade_.SetNetworkClient(&client_);
    facade_.RequestDroppedTrainNumber(4, FirstListedTrain + 2);
    EXPECT_EQ(Blocks->GetTrainNumber(4), FirstListedTrain + 2);  // no name to look up
    EXPECT_TRUE(client_.sent.empty());
    // The client was attached from the start; only this switch diverts the second number, and
    // block 5 does not take it locally.
    Options.NetworkClient = 1;
    facade_.RequestDroppedTrainNumber(5, 17);
    EXPECT_EQ(client_.sent, std::vector<std::string>{"TrackTrainNumber 5 17"});
    EXPECT_EQ(Blocks->GetTrainNumber(5), -1);
}

}  // namespace
