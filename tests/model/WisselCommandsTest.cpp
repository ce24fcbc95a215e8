/*
 * Follows a turnout request from SetTurnoutPosition to the end position, with recording fakes for
 * the station, the sensors, the routes and the main window. A request marks the turnout as pending
 * and raises the station's counter; the station then picks a pending turnout, sends its commands,
 * waits for the pulse and, once the queue is empty, switches the coils off. Reports come back by
 * address, by object id or by sensor and change the actual position. The tests define the
 * accessories first, then assign object ids where needed, and call Start before any request.
 */
#include <gtest/gtest.h>

#include "support/CaseNames.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/Wissel.h"
#include "model/WisselFakes.h"

namespace {

using Command = RecordingStation::Command;

constexpr int Dcc = 1;
constexpr int SlotPulse = 200;  // the options' default

// --- The commands of each kind, as the station's thread sends them ---

struct CommandCase : NamedCase {
    int type;
    // Goes into the record and comes out in the command unchanged, even when more than the low
    // byte is set, as with 0x0305.
    int protocol;
    // One address per slot of the record. A simple turnout has slot 0 for straight and slot 1 for
    // the other position, a three-way turnout adds slot 2, and the entry signal's position 7 uses
    // slot 7. Address 0 means there is no decoder, so that step sends nothing but still counts as
    // switched.
    std::vector<int16_t> addresses;
    std::vector<int16_t> outputs;  // empty: the cleared outputs
    // The accessory's own pulse wins over the slot's: 50 against 200 gives 50. An own value of 0
    // falls back to the slot's. When both are 0 the command carries 100, while the station's wait
    // stays 0.
    int pulseTime;
    int slotPulse;
    // Set without a command before the request. It can matter for the route taken: the three-way
    // turnout going from 1 to 2 first sends 5/1 to put its first drive straight, and then 6/1.
    int from;
    int to;
    // In sending order. A four-coil slip treats its position as two bits, one for each address
    // pair. Position 3 has both bits set, so with the addresses {1, 1, 2, 2} it sends 1/0 and then
    // 2/0. A two-coil slip has a single drive and gets by with one command: 7/0 for position 2,
    // 7/1 for position 3.
    std::vector<Command> commands;
    // Sends, waits and the coil-off in the order in which they happened. Each send has its own
    // wait, but there is one "off" at the end, since switching off between two drives is not
    // needed while commands remain.
    std::vector<std::string> journal;
    // Stays at the starting position when the command was refused. Without a decoder it becomes
    // the requested position, because no reply can be expected.
    int actual;
    bool inPosition;
    int errorMessages;
};

class TurnoutCommands : public TurnoutFixture, public testing::WithParamInterface<CommandCase> {};

TEST_P(TurnoutCommands, AreSentAndSwitchedOffAfterTheLast) {
    const CommandCase& c = GetParam();
    // Set before the request, as the pulse is taken from the slot when the turnout has none of its
    // own.
    Options.Slots[0].TurnoutPulseMs = static_cast<int16_t>(c.slotPulse);
    Define(0, c.type, c.addresses, [&c](WISSELGEGEVENS& r) {
        r.Protocol = static_cast<int16_t>(c.protocol);
        r.PulseTime = static_cast<int16_t>(c.pulseTime);
        for (size_t j = 0; j < c.outputs.size(); ++j)
            r.Outputs[j] = c.outputs[j];
    });
    // The id is matched to the turnout by its first address, which is why each expected command
    // carries 1005. Cases without addresses use 0 here.
    const AccessoryObjectId id[] = {{1005, c.addresses.empty() ? 0 : c.addresses[0]}};
    turnouts_.AssignAccessoryIds(id);
    Start();
    turnouts_.SetStateWithoutCommand(0, c.from, 0);
    ASSERT_TRUE(turnouts_.SetTurnoutPosition(0, c.to, false, true));
    // The request is counted even when no command will result, as for a turnout without decoder.
    // The station must still take it from the queue to complete it.
    ASSERT_EQ(station_.PendingTurnouts(), 1);

    station_.Drain(turnouts_);
    EXPECT_EQ(station_.commands, c.commands);
    EXPECT_EQ(station_.journal, c.journal);
    // The count and the pending flag have to end together. That includes the Motorola address
    // above 320: it is reported once and dropped, not tried again like a failed send.
    EXPECT_EQ(station_.PendingTurnouts(), 0);
    EXPECT_FALSE(turnouts_.IsPending(0));
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, c.actual);
    EXPECT_EQ(turnouts_.IsInEndPosition(0), c.inPosition);
    EXPECT_EQ(static_cast<int>(window_.messages.size()), c.errorMessages);
    if (c.errorMessages) {
        // The message counts turnouts from 1, so turnout 0 is called 1.
        EXPECT_EQ(window_.messages[0].text, "Fehler (302) beim Schalten der Weiche 1");
        EXPECT_EQ(window_.messages[0].level, 1);
    }
}

// The cases go through one drive, two drives in sequence, signals, addresses that cannot be sent
// and accessories without a decoder. ThreeWayWithoutDecoderForStraight mixes two of these: slot 0
// has address 0, so the first step leaves just "wait 200" in the journal, and the second sends
// 6/1. A refused address is different, as it leaves no wait at all and the turnout stays out of
// position.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutCommands,
    testing::Values(
        CommandCase{"Turnout",
                    TURNOUT_SIMPLE,
                    Dcc,
                    {5, 5},
                    {},
                    0,
                    SlotPulse,
                    0,
                    1,
                    {{5, 0, true, 1005, 200, Dcc}},
                    {"send 5/0", "wait 200", "off"},
                    1,
                    true,
                    0},
        CommandCase{"OwnPulseAndProtocolField",
                    TURNOUT_SIMPLE,
                    0x0305,
                    {5, 5},
                    {},
                    50,
                    SlotPulse,
                    1,
                    0,
                    {{5, 1, false, 1005, 50, 0x0305}},
                    {"send 5/1", "wait 50", "off"},
                    0,
                    true,
                    0},
        CommandCase{"NoPulseAnywhere",
                    TURNOUT_SIMPLE,
                    Dcc,
                    {5, 5},
                    {},
                    0,
                    0,
                    0,
                    1,
                    {{5, 0, true, 1005, 100, Dcc}},
                    {"send 5/0", "wait 0", "off"},
                    1,
                    true,
                    0},
        CommandCase{"ThreeWayThroughStraight",
                    TURNOUT_THREE_WAY,
                    Dcc,
                    {5, 5, 6},
                    {},
                    0,
                    SlotPulse,
                    1,
                    2,
                    {{5, 1, false, 1005, 200, Dcc}, {6, 1, false, 1005, 200, Dcc}},
                    {"send 5/1", "wait 200", "send 6/1", "wait 200", "off"},
                    2,
                    true,
                    0},
        CommandCase{"FourCoilsTo3",
                    TURNOUT_SLIP_FOUR_COILS,
                    Dcc,
                    {1, 1, 2, 2},
                    {},
                    0,
                    SlotPulse,
                    0,
                    3,
                    {{1, 0, true, 1005, 200, Dcc}, {2, 0, true, 1005, 200, Dcc}},
                    {"send 1/0", "wait 200", "send 2/0", "wait 200", "off"},
                    3,
                    true,
                    0},
        // Position 2 is bit 1 alone: the first pair goes to slot 0, the second to slot 3.
        CommandCase{"FourCoilsTo2",
                    TURNOUT_SLIP_FOUR_COILS,
                    Dcc,
                    {1, 1, 2, 2},
                    {},
                    0,
                    SlotPulse,
                    1,
                    2,
                    {{1, 1, false, 1005, 200, Dcc}, {2, 0, true, 1005, 200, Dcc}},
                    {"send 1/1", "wait 200", "send 2/0", "wait 200", "off"},
                    2,
                    true,
                    0},
        CommandCase{"TwoCoilsTo2",
                    TURNOUT_SLIP_TWO_COILS,
                    Dcc,
                    {7, 7},
                    {},
                    0,
                    SlotPulse,
                    0,
                    2,
                    {{7, 0, true, 1005, 200, Dcc}},
                    {"send 7/0", "wait 200", "off"},
                    2,
                    true,
                    0},
        CommandCase{"TwoCoilsTo3",
                    TURNOUT_SLIP_TWO_COILS,
                    Dcc,
                    {7, 7},
                    {},
                    0,
                    SlotPulse,
                    1,
                    3,
                    {{7, 1, false, 1005, 200, Dcc}},
                    {"send 7/1", "wait 200", "off"},
                    3,
                    true,
                    0},
        CommandCase{"EcosSignalSendsItsOwnOutputs",
                    TURNOUT_BLOCK_SIGNAL,
                    2,
                    {8, 8},
                    {0, 1},
                    0,
                    SlotPulse,
                    0,
                    1,
                    {{8, 0, false, 1005, 200, 2}},
                    {"send 8/0", "wait 200", "off"},
                    1,
                    true,
                    0},
        CommandCase{"SubstituteAspect",
                    TURNOUT_ENTRY_SIGNAL,
                    Dcc,
                    {3, 3, 4, 0, 0, 0, 0, 9},
                    {},
                    0,
                    SlotPulse,
                    0,
                    7,
                    {{9, 0, true, 1005, 200, Dcc}},
                    {"send 9/0", "wait 200", "off"},
                    7,
                    true,
                    0},
        CommandCase{"MotorolaAbove320IsNotSwitched",
                    TURNOUT_SIMPLE,
                    0,
                    {321, 321},
                    {},
                    0,
                    SlotPulse,
                    0,
                    1,
                    {},
                    {"off"},  // nothing went out, so no pulse runs
                    0,
                    false,
                    1},
        // Address 0: drawn on the panel without a decoder, switched without a command.
        CommandCase{"NoAddressIsSwitchedWithoutCommand",
                    TURNOUT_SIMPLE,
                    Dcc,
                    {5, 0},
                    {},
                    0,
                    SlotPulse,
                    0,
                    1,
                    {},
                    {"wait 200", "off"},
                    1,
                    true,
                    0},
        CommandCase{"SignalWithoutDecoderShowsItsAspect",
                    TURNOUT_ENTRY_SIGNAL,
                    Dcc,
                    {},
                    {},
                    0,
                    SlotPulse,
                    0,
                    2,
                    {},
                    {"wait 200", "off"},
                    2,
                    true,
                    0},
        CommandCase{"ThreeWayWithoutDecoderForStraight",
                    TURNOUT_THREE_WAY,
                    Dcc,
                    {0, 5, 6},
                    {},
                    0,
                    SlotPulse,
                    1,
                    2,
                    {{6, 1, false, 1005, 200, Dcc}},
                    {"wait 200", "send 6/1", "wait 200", "off"},
                    2,
                    true,
                    0},
        CommandCase{"CrossingWithoutDrive",
                    TURNOUT_CROSSING,
                    Dcc,
                    {},
                    {},
                    0,
                    SlotPulse,
                    0,
                    2,
                    {},
                    {"wait 200", "off"},
                    2,
                    true,
                    0}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

class TurnoutCommandQueue : public TurnoutFixture {};

// Turnout 0 has the standard interface, turnout 1 names slot 1 and turnout 2 names slot 0, the
// connected one. A request for a slot without a station is marked as pending but not counted,
// because nobody would ever count it down again.
TEST_F(TurnoutCommandQueue, OnlyConnectedStationsCount) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_SIMPLE, {2, 2}, [](WISSELGEGEVENS& r) { r.Interface = 1; });
    Define(2, TURNOUT_SIMPLE, {3, 3}, [](WISSELGEGEVENS& r) { r.Interface = 0; });
    Start();
    // Changed after Start, so the standard station has to be looked up when it is needed and not
    // remembered from the start.
    Options.TurnoutStation = 1;  // "Standard" is the unconnected slot now
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    turnouts_.SetTurnoutPosition(1, 1, false, false);
    turnouts_.SetTurnoutPosition(2, 1, false, false);
    turnouts_.SetTurnoutPosition(2, 0, false, false);  // counted again while pending
    // Both come from turnout 2, which was requested twice. The counter counts requests, while the
    // pending flag can be set just once.
    EXPECT_EQ(station_.PendingTurnouts(), 2);
    EXPECT_TRUE(turnouts_.IsPending(0));
    EXPECT_EQ(turnouts_.FindNextPending(0, -1), 2);
    // Turnout 0 is found in slot 1 although its own record does not name that slot.
    EXPECT_EQ(turnouts_.FindNextPending(1, -1), 0);
}

// The search starts behind the number served last, so a turnout that is switched again and again
// cannot keep the others waiting. Turnouts 1 and 3 are pending in slot 0, turnout 5 in slot 1.
TEST_F(TurnoutCommandQueue, RoundRobinAfterTheLastServed) {
    for (int n = 0; n < 5; ++n)
        Define(n, TURNOUT_SIMPLE, {static_cast<int16_t>(n + 1), static_cast<int16_t>(n + 1)});
    Define(5, TURNOUT_SIMPLE, {9, 9}, [](WISSELGEGEVENS& r) { r.Interface = 1; });
    Start();
    for (int n : {1, 3, 5})
        turnouts_.SetTurnoutPosition(n, 1, false, false);
    // With -1 nothing has been served yet and the search starts at turnout 0.
    EXPECT_EQ(turnouts_.FindNextPending(0, -1), 1);
    EXPECT_EQ(turnouts_.FindNextPending(0, 1), 3);
    EXPECT_EQ(turnouts_.FindNextPending(0, 3), 1);  // wraps, passing the other slot's 5
    // A last number beyond the defined turnouts is allowed; the search goes on from the beginning.
    EXPECT_EQ(turnouts_.FindNextPending(0, 999), 1);
    for (int i = 0; i < 3; ++i)
        turnouts_.CountSendError(1);
    // The search includes the turnout served last as its final candidate, so 3 follows 3 when
    // nothing else is left.
    EXPECT_EQ(turnouts_.FindNextPending(0, 3), 3);  // 1 failed three times: skipped
    // Slot 2 has no pending turnout, which gives -1.
    EXPECT_EQ(turnouts_.FindNextPending(2, -1), -1);
}

TEST_F(TurnoutCommandQueue, CoilOffOnlyOnceNothingIsPending) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_SIMPLE, {2, 2});
    Start();
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    turnouts_.SetTurnoutPosition(1, 1, false, false);
    station_.Drain(turnouts_);
    EXPECT_EQ(station_.journal,
              (std::vector<std::string>{"send 1/0", "wait 200", "send 2/0", "wait 200", "off"}));
    // The first 0 and 1 come from the two requests, the second pair from the two completed
    // commands.
    EXPECT_EQ(Notified(), (std::vector<int>{0, 1, 0, 1}));
    station_.Step(turnouts_);  // idle
    // Another step with an empty queue must not send a second coil-off.
    EXPECT_EQ(station_.offs, 1);
}

TEST_F(TurnoutCommandQueue, MonitoredAccessoryLeavesTheQueueAndWaitsForItsSensor) {
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.MonitorMode = 1;
        // The index is the position: sensor 30 reports position 0 and sensor 31 position 1. The
        // value -1 means no input.
        r.MonitorInputs = {30, 31, -1, -1};
    });
    Start();
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    station_.Drain(turnouts_);
    // Sent and out of the queue, with the count in step: no counting error, one coil-off.
    EXPECT_EQ(station_.journal, (std::vector<std::string>{"send 1/0", "wait 200", "off"}));
    EXPECT_EQ(station_.PendingTurnouts(), 0);
    EXPECT_FALSE(turnouts_.IsPending(0));
    // Without monitoring, sending would have set the actual position to 1. Here it has to wait
    // until the sensor reports.
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 0);
    EXPECT_FALSE(turnouts_.IsInEndPosition(0));
    // The fake's state is set before the change is announced, so both ways of asking for the
    // sensor give the same answer.
    sensors_.on[31] = true;
    turnouts_.ProcessSensorChange(31, true);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
}

TEST_F(TurnoutCommandQueue, MonitoredAccessoryWhoseSensorAlreadyReportsIsInPosition) {
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.MonitorMode = 1;
        r.MonitorInputs = {30, 31, -1, -1};
    });
    Start();
    // The sensor is on before the command, so no further change will be announced. Completion
    // therefore has to look at the present state, or the turnout would wait for ever.
    sensors_.on[31] = true;
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    station_.Drain(turnouts_);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
}

// The command for position 0 goes out once and leaves the queue, but with the fault set the
// turnout is not taken to have arrived: the actual position stays 1 and the turnout blinks.
TEST_F(TurnoutCommandQueue, StraightFaultKeepsTheTurnoutBlinking) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    turnouts_.SetStateWithoutCommand(0, 1, 0);
    turnouts_.SetStraightPositionFault(0, true);
    turnouts_.SetTurnoutPosition(0, 0, false, false);
    station_.Drain(turnouts_);
    EXPECT_EQ(station_.commands.size(), 1u);
    EXPECT_EQ(station_.PendingTurnouts(), 0);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    // Starts as true so that the check for false shows that IsBlinking wrote to it.
    bool trailed = true;
    EXPECT_TRUE(turnouts_.IsBlinking(0, trailed));
    EXPECT_FALSE(trailed);
}

TEST_F(TurnoutCommandQueue, FailedCommandsAreRetriedThriceThenSkippedUntilSwitchedAgain) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    // One result for each send. After these three failures the list is used up, and the fourth
    // send below succeeds.
    station_.results = {7, 7, 7};
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    station_.Drain(turnouts_);
    EXPECT_EQ(station_.commands.size(), 3u);
    ASSERT_EQ(window_.messages.size(), 3u);
    EXPECT_EQ(window_.messages[2].text, "Fehler (7) beim Schalten der Weiche 1");
    EXPECT_EQ(window_.messages[2].level, 1);
    // The turnout still wants its position, so the flag stays. The counter does not, or the
    // station would stay busy with a turnout it skips and the coil-off would not come.
    EXPECT_TRUE(turnouts_.IsPending(0));
    EXPECT_EQ(station_.PendingTurnouts(), 0);  // given up with a counting error
    EXPECT_EQ(station_.offs, 1);
    EXPECT_NE(turnouts_.GetRecord(0).ActualPosition, 1);

    // A new request clears the error count. Without that the turnout would remain skipped, and no
    // fourth command would be sent.
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    station_.Drain(turnouts_);
    EXPECT_EQ(station_.commands.size(), 4u);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_FALSE(turnouts_.IsPending(0));
}

// Position 0 is requested while the command for position 1 is on its way. Completing the first
// command must not clear the newer request, so the turnout stays in the queue and 1/1 follows 1/0.
// The coils are switched off once, after both.
TEST_F(TurnoutCommandQueue, RequestDuringTheSendIsNotLost) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    station_.duringSend = [this] {
        station_.duringSend = nullptr;
        turnouts_.SetTurnoutPosition(0, 0, false, false);
    };
    station_.Drain(turnouts_);
    EXPECT_EQ(station_.journal,
              (std::vector<std::string>{"send 1/0", "wait 200", "send 1/1", "wait 200", "off"}));
    // The later request decides the final position.
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 0);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
    EXPECT_EQ(station_.PendingTurnouts(), 0);
}

// --- TurnoutFeedback by address ---

struct AddressReportCase : NamedCase {
    int type;
    // 0 is no monitoring, with 1 sensors decide and address reports are ignored, and with 2 a
    // matching report from the station confirms the end position.
    int monitorMode;
    int requested;
    int actual;
    int address;
    int output;
    // When true, the reported position also becomes the requested one and the routes are told.
    // When false, just the actual position changes, so the turnout may now differ from its
    // request.
    bool takeOver;
    // The number of the accessory that changed, or -1 when none did. The accessory under test is
    // number 1.
    int result;
    int actualAfter;
    int requestedAfter;
    bool inPosition;
};

class TurnoutAddressReports : public TurnoutFixture,
                              public testing::WithParamInterface<AddressReportCase> {};

TEST_P(TurnoutAddressReports, ChangeTheAccessoryWhoseOutputItIs) {
    const AddressReportCase& c = GetParam();
    // Belongs to another station. A report for address 40 from slot 0 must not find it, which is
    // the OtherStation case.
    Define(0, TURNOUT_SIMPLE, {40, 40}, [](WISSELGEGEVENS& r) { r.Interface = 1; });
    Define(1, c.type, {4, 4, 5, 5}, [&c](WISSELGEGEVENS& r) {
        // Maps the reported output back to a slot: output 1 belongs to slots 0 and 2, output 0 to
        // slots 1 and 3. For the simple turnout, address 4 with output 0 therefore means position
        // 1. Output 2 fits no slot and is ignored.
        r.Outputs = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        r.MonitorMode = static_cast<uint8_t>(c.monitorMode);
    });
    Start();
    // Comes before the request, so that the actual and the requested position can differ when the
    // report arrives.
    turnouts_.SetStateWithoutCommand(1, c.actual, 0);
    ASSERT_TRUE(turnouts_.SetTurnoutPosition(1, c.requested, false, true));
    // Drops what the preparation itself has recorded, leaving the effects of the report alone.
    Clear();

    EXPECT_EQ(turnouts_.ProcessAddressFeedback(0, c.address, c.output, c.takeOver), c.result);
    EXPECT_EQ(turnouts_.GetRecord(1).ActualPosition, c.actualAfter);
    EXPECT_EQ(turnouts_.GetPosition(1), c.requestedAfter);
    EXPECT_EQ(turnouts_.IsInEndPosition(1), c.inPosition);
    // A report that changes nothing must not cause a redraw.
    EXPECT_EQ(Notified(), c.result == -1 ? std::vector<int>{} : std::vector<int>{1});
    const bool toldRoutes = c.result != -1 && c.takeOver;
    EXPECT_EQ(routes_.moved.size(), toldRoutes ? 1u : 0u);
}

// The four-coil slip shows how a report touches one bit and keeps the other. In position 2,
// address 4 with output 0 sets bit 0 and gives 3. In position 3, address 5 with output 1 clears
// bit 1 and gives 1. When the bit already has the reported value, the result is -1. Reaching the
// requested position this way is not enough to be in end position: FourCoilsSetsBit0 has neither
// station feedback nor take-over, and stays false.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutAddressReports,
    testing::Values(
        // name, type, monitor, requested, actual, address, output, take over, result, actual
        // after, requested after, in position
        AddressReportCase{"Report", TURNOUT_SIMPLE, 0, 0, 0, 4, 0, false, 1, 1, 0, false},
        AddressReportCase{"TakenOver", TURNOUT_SIMPLE, 0, 0, 0, 4, 0, true, 1, 1, 1, true},
        AddressReportCase{"NoChange", TURNOUT_SIMPLE, 0, 0, 1, 4, 0, true, -1, 1, 0, false},
        AddressReportCase{"SensorsDecide", TURNOUT_SIMPLE, 1, 0, 0, 4, 0, true, -1, 0, 0, false},
        AddressReportCase{"ConfirmsWithStationFeedback", TURNOUT_SIMPLE, 2, 1, 0, 4, 0, false, 1, 1,
                          1, true},
        AddressReportCase{"OtherStation", TURNOUT_SIMPLE, 0, 0, 0, 40, 0, false, -1, 0, 0, false},
        AddressReportCase{"UnknownOutput", TURNOUT_SIMPLE, 0, 0, 0, 4, 2, false, -1, 0, 0, false},
        AddressReportCase{"TwoCoilsStraightDriveWhileCurved", TURNOUT_SLIP_TWO_COILS, 0, 1, 0, 4, 1,
                          false, 1, 2, 1, false},
        AddressReportCase{"TwoCoilsNothingNew", TURNOUT_SLIP_TWO_COILS, 0, 0, 1, 4, 1, false, -1, 1,
                          0, false},
        AddressReportCase{"FourCoilsSetsBit0", TURNOUT_SLIP_FOUR_COILS, 0, 3, 2, 4, 0, false, 1, 3,
                          3, false},
        AddressReportCase{"FourCoilsClearsBit1", TURNOUT_SLIP_FOUR_COILS, 0, 0, 3, 5, 1, false, 1,
                          1, 0, false},
        AddressReportCase{"FourCoilsBitAlreadyClear", TURNOUT_SLIP_FOUR_COILS, 0, 0, 0, 4, 1, false,
                          -1, 0, 0, false}),
    [](const testing::TestParamInfo<AddressReportCase>& info) { return info.param.name; });

// --- TurnoutFeedback by object id and by sensor ---

class TurnoutFeedback : public TurnoutFixture {};

TEST_F(TurnoutFeedback, ObjectIdReportsOfEcosAccessories) {
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.Protocol = 2;
        r.Outputs = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // the station's state values
    });
    Define(1, TURNOUT_BLOCK_SIGNAL, {2, 2}, [](WISSELGEGEVENS& r) { r.Protocol = 2; });
    Define(2, TURNOUT_SIMPLE, {3, 3});
    // Ids are tied to accessories by address: 1001 goes to turnout 0, 1002 to the signal and 1003
    // to turnout 2.
    const AccessoryObjectId ids[] = {{1001, 1}, {1002, 2}, {1003, 3}};
    turnouts_.AssignAccessoryIds(ids);
    Start();

    // The last argument tells whether the movement is finished. With false the position is taken
    // over at once, for the request as well, but the turnout is not yet in its end position.
    turnouts_.ProcessIdFeedback(0, 1001, 1, false);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_FALSE(turnouts_.IsInEndPosition(0));
    EXPECT_EQ(routes_.moved, (std::vector<std::array<int, 3>>{{0, 3, 1}}));
    turnouts_.ProcessIdFeedback(0, 1001, 1, true);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
    // The second report finishes the movement but brings no new position, so the routes hear
    // nothing more.
    EXPECT_EQ(routes_.moved.size(), 1u);  // the request did not change

    turnouts_.ProcessIdFeedback(0, 1002, 0, true);  // a signal's state 0 is its position 1
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    turnouts_.ProcessIdFeedback(0, 1002, 2, true);  // beyond its positions
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    // Turnout 2 has an id, but its protocol is not ECoS, so the report has no effect.
    turnouts_.ProcessIdFeedback(0, 1003, 1, true);  // not ECoS
    turnouts_.ProcessIdFeedback(1, 1001, 0, true);  // another station's id
    turnouts_.ProcessIdFeedback(0, 4711, 0, true);
    EXPECT_EQ(turnouts_.GetPosition(2), 0);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    // Two notifications for turnout 0, for moving and arriving, and one for the signal. The
    // ignored reports leave no trace.
    EXPECT_EQ(Notified(), (std::vector<int>{0, 0, 1}));
}

TEST_F(TurnoutFeedback, SensorsReportOccupancyPositionsAndCrossings) {
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.OccupancySensor = 50;
        r.MonitorMode = 1;
        r.MonitorInputs = {51, 52, -1, -1};
        r.MonitorLevels = {1, 0, 1, 1};  // input 1 acts when it turns off
    });
    Define(1, TURNOUT_LEVEL_CROSSING, {2, 2}, [](WISSELGEGEVENS& r) {
        // On a level crossing the inputs are switches, not position reports: sensor 60 opens it
        // and sensor 61 closes it.
        r.MonitorInputs = {60, 61, -1, -1};
    });
    Start();

    turnouts_.ProcessSensorChange(50, true);
    turnouts_.ProcessSensorChange(50, false);
    // The two changes of the occupancy sensor redraw the turnout twice but reach the routes once.
    EXPECT_EQ(routes_.moved, (std::vector<std::array<int, 3>>{{0, 2, -1}}));
    EXPECT_EQ(Notified(), (std::vector<int>{0, 0}));

    // No station step follows in this test, so the positions below come from the sensors alone.
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    turnouts_.ProcessSensorChange(52, true);  // the wrong edge
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 0);
    turnouts_.ProcessSensorChange(52, false);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));

    turnouts_.SetTurnoutPosition(0, 0, false, false);
    turnouts_.SetStraightPositionFault(0, true);
    turnouts_.ProcessSensorChange(51, true);
    // The position itself is accepted from sensor 51, and the fault holds back just the end
    // position.
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 0);
    EXPECT_FALSE(turnouts_.IsInEndPosition(0));  // the fault forbids it

    turnouts_.ProcessSensorChange(61, true);
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    // Closing by sensor takes a lock, and opening by sensor gives it back. The two must balance,
    // or the count would not return to 0.
    EXPECT_EQ(turnouts_.GetRecord(1).RouteLockCount, 1);
    turnouts_.ProcessSensorChange(60, true);
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    EXPECT_EQ(turnouts_.GetRecord(1).RouteLockCount, 0);
}

// --- Timers ---

TEST_F(TurnoutFeedback, BlinkTickAnnouncesEachPhaseOnceForTheTurnoutsNotInPosition) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_SIMPLE, {2, 2});
    Define(2, TURNOUT_BLOCK_SIGNAL, {3, 3});
    Define(3, TURNOUT_SIMPLE, {4, 4});
    Start();
    // The station never runs in this test, so a requested accessory stays out of position.
    turnouts_.SetTurnoutPosition(2, 1, false, false);
    Clear();
    // Only a signal is out of position: signals do not blink, nothing is announced.
    turnouts_.BlinkTick();
    EXPECT_TRUE(window_.posted.empty());
    // The phase moves on even when nothing is announced, so the rhythm does not depend on when a
    // turnout starts to blink.
    EXPECT_EQ(turnouts_.GetBlinkPhase(), 1);

    turnouts_.SetTurnoutPosition(1, 1, false, false);
    turnouts_.SetTurnoutPosition(3, 1, false, false);
    Clear();
    turnouts_.BlinkTick();
    // Turnouts 1 and 3 both blink, yet there is one message. It carries the new phase, 0.
    EXPECT_EQ(window_.posted, (std::vector<RecordingMainWindow::Posted>{{WM_BLINK_PHASE, 0, 0}}));
    EXPECT_EQ(turnouts_.GetBlinkPhase(), 0);
    EXPECT_TRUE(turnouts_.IsBlinkingTurnout(1));
    EXPECT_TRUE(turnouts_.IsBlinkingTurnout(3));
    EXPECT_FALSE(turnouts_.IsBlinkingTurnout(0));
    EXPECT_FALSE(turnouts_.IsBlinkingTurnout(2));
}

TEST_F(TurnoutFeedback, SubstituteAspectEndsThirtySecondsAfterEachSignalTookIt) {
    // The last address, in slot 7, belongs to the substitute aspect.
    Define(0, TURNOUT_ENTRY_SIGNAL, {1, 1, 2, 0, 0, 0, 0, 3});
    Define(1, TURNOUT_ENTRY_SIGNAL, {4, 4, 5, 0, 0, 0, 0, 6});
    Start();
    // The test sets the clock itself, in milliseconds, so thirty seconds pass without waiting.
    now_ = 1000;
    turnouts_.SetTurnoutPosition(0, PositionSubstitute, false, false);
    now_ = 21000;
    turnouts_.SetTurnoutPosition(1, PositionSubstitute, false, false);
    // The first signal's command completes 20 seconds after its request. Its time still runs from
    // the request at 1000, otherwise it would last until 51001.
    station_.Drain(turnouts_);  // both commands completed now

    now_ = 31000;
    turnouts_.CheckSubstituteSignalTimeout();
    // Exactly 30000 ms have passed, which is not yet enough. One millisecond later the first
    // signal falls back to 0, while the second has used 10001 ms of its own time.
    EXPECT_EQ(turnouts_.GetPosition(0), PositionSubstitute);
    now_ = 31001;
    turnouts_.CheckSubstituteSignalTimeout();
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    EXPECT_EQ(turnouts_.GetPosition(1), PositionSubstitute);
    now_ = 51001;
    turnouts_.CheckSubstituteSignalTimeout();
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    // Going back is an ordinary request that the station still has to send.
    EXPECT_TRUE(turnouts_.IsPending(1));
}

// --- Threads ---

TEST_F(TurnoutCommandQueue, ConcurrentRequestsAndLocksEndWithEveryCounterAtZero) {
    constexpr int Turnouts = 12;
    // Lies outside the numbers 0 to 11, so the threads that switch turnouts do not touch the
    // crossing.
    constexpr int Crossing = 20;
    constexpr int Rounds = 300;
    for (int n = 0; n < Turnouts; ++n) {
        const int16_t address = static_cast<int16_t>(n + 1);
        Define(n, TURNOUT_SIMPLE, {address, address}, [n](WISSELGEGEVENS& r) {
            // Pairs each even turnout with the next odd one. Threads that ask for different
            // numbers can thus still meet on the same turnout.
            if (n % 2 == 0) r.Coupled = static_cast<int16_t>(n + 1);
        });
    }
    Define(Crossing, TURNOUT_LEVEL_CROSSING, {30, 30});
    Start();

    std::atomic<bool> requestsDone{false};
    std::thread station([&] {
        // Both conditions are needed. An empty queue can fill again while requests are being made,
        // and when they are done there may be commands left to send.
        while (!requestsDone || station_.PendingTurnouts() > 0) {
            station_.Step(turnouts_);
            std::this_thread::yield();
        }
    });
    auto router = [&](int seed) {
        for (int i = 0; i < Rounds; ++i) {
            // The seeds make the threads start at different turnouts and disagree about them. For
            // turnout 0, seed 0 gets there with i = 0 and asks for 0, while seed 7 gets there with
            // i = 5 and asks for 1, since 5 / 3 is 1.
            const int n = (seed + i) % Turnouts;
            if (turnouts_.SetTurnoutPosition(n, (i / 3) % 2, true, false)) {
                // These calls follow an accepted request alone. Each thread runs the same complete
                // sequence, so the lock count and the route status are back at 0 once it has
                // finished.
                turnouts_.SetRouteStatus(n, 3, 1);
                turnouts_.ChangeRouteLock(n, false, true);
                turnouts_.SetRouteStatus(n, 1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int seed : {0, 5, 7})
        threads.emplace_back(router, seed);
    // Switches the same turnouts without the route calls, so requests also arrive between another
    // thread's status and lock changes.
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds; ++i)
            turnouts_.SwitchToNextPosition(i % Turnouts, true, false, 0);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds; ++i) {
            // Closing and opening alternate in a single thread, so the lock count must end at 0
            // and the crossing must end open, however the station's steps fall in between.
            turnouts_.CloseLevelCrossing(Crossing, true);
            turnouts_.OpenLevelCrossing(Crossing);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Set after the joins. Set earlier, the station could see an empty queue and stop while
    // requests were still to come.
    requestsDone = true;
    station.join();

    // From here on no other thread is running, so the records can be read without anything
    // changing them.
    EXPECT_EQ(station_.PendingTurnouts(), 0);
    for (int n = 0; n < Turnouts; ++n) {
        const WISSELGEGEVENS& record = turnouts_.GetRecord(n);
        EXPECT_EQ(record.RouteLockCount, 0) << n;
        EXPECT_EQ(record.RouteStatus, 0) << n;
        EXPECT_FALSE(record.CommandPending) << n;
        // Every last request reached the station.
        EXPECT_EQ(record.ActualPosition, record.RequestedPosition) << n;
    }
    EXPECT_EQ(turnouts_.GetRecord(Crossing).RouteLockCount, 0);
    EXPECT_EQ(turnouts_.GetPosition(Crossing), 0);
    EXPECT_EQ(turnouts_.GetRecord(Crossing).ActualPosition, 0);
}

}  // namespace
