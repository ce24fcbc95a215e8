/*
 * Checks the framed protocol SxInterface speaks with an RMX950, again over a simulated station.
 * Start() queues the opening exchange, and after Init the driver's reader matches incoming frames
 * to the command that is waiting. The tests cover reports between command and answer, damaged
 * frames, timeouts, slot lookup, and reading and changing the loco list. Blocking calls that need
 * help from the test, such as a clock advance or a late frame, run on a second thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/SxInterface.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

using namespace sx;

namespace {

std::vector<uint8_t> Frame(uint8_t command, std::vector<uint8_t> data) {
    return RmxFrame(command, data);
}
// Puts several frames into one reply, so that a single command can be answered by a report plus
// its answer or by the start of a list.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// A loco list entry as the RMX950 sends it: address, value, format, name.
std::vector<uint8_t> Entry(int address, int value, int format, const std::string& name) {
    // The address goes high byte first, so 1000 becomes 03 E8. Value and format are cut to one
    // byte each, and the name follows without a terminator; its end follows from the frame length.
    std::vector<uint8_t> data{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                              static_cast<uint8_t>(value), static_cast<uint8_t>(format)};
    data.insert(data.end(), name.begin(), name.end());
    return Frame(0x08, data);
}
// A frame is 0x7D, its total length, the command, the data and a checksum that is the XOR of all
// bytes before it. Command 0 with 0, for example, is 7D 05 00 00 78, since 7D xor 05 is 78.
const std::vector<uint8_t> Accepted = Frame(0x01, {0x00});
const std::vector<uint8_t> ListRequest = Frame(0x08, {0x02});
const std::vector<uint8_t> ListFollows = Frame(0x00, {0x01});
const std::vector<uint8_t> ListEnd = Frame(0x00, {0x00});

LocoCommand Dcc28(int address, int step, uint32_t mask, int functions = 0) {
    LocoCommand command;
    command.Address = static_cast<int16_t>(address);
    command.DecoderType = DECODER_DCC28;
    command.SpeedStep = static_cast<int16_t>(step);
    command.Direction = 1;
    command.FunctionBits = functions;
    command.ChangedMask = mask;
    command.SpeedSteps = 28;
    command.ProtocolClass = CLASS_DCC;
    return command;
}

// An RMX950 on a pseudo-terminal; its reader runs from Init, which the station accepts.
class Rmx950 : public testing::Test {
  protected:
    // The exchanges are queued before Init because it blocks on their answers. The mark is set at
    // the end, so Arrived() leaves out the opening frames. Tests that move time pass clock_; the
    // others run on the system clock.
    void Start(Clock& clock = TheSystemClock()) {
        station_.Expect(Frame(0x00, {0x00}), Accepted);
        station_.Expect(Frame(0x03, {0x00, 0x20}), Frame(0x04, {0x20}));
        station_.Expect(Frame(0x03, {0x01, 0x20}), Frame(0x04, {0x20}));
        rmx_ = std::make_unique<SxInterface>(0, SUBTYPE_RMX950, reports_, clock);
        ASSERT_EQ(rmx_->OpenPort(station_.DevicePath(), 9600, 0), 0);
        ASSERT_EQ(rmx_->Init(0, 0), 0);
        seen_ = station_.Received().size();
    }
    std::string Arrived() {
        const std::vector<uint8_t> all = station_.Received();
        const std::vector<uint8_t> fresh(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return HexText(fresh);
    }
    static void AdvanceWhenWaiting(ManualClock& clock, int64_t ms) {
        ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
        clock.Advance(ms);
    }

    SimulatedStation station_{SimulatedStation::Transport::Pty};
    RecordingStationReports reports_;
    ManualClock clock_;  // outlives the driver, whose waits it keeps
    std::unique_ptr<SxInterface> rmx_;
    size_t seen_ = 0;
};

TEST_F(Rmx950, AnswersOutOfOrderAndTheAcceptingAnswer) {
    Start();
    // A bus report comes before the GO's answer; it is decoded and skipped.
    station_.Expect(Frame(0x03, {0x00, 0x80}), Join({Frame(0x06, {0x00, 0x0A, 0x05}), Frame(0x04, {0x80})}));
    EXPECT_EQ(rmx_->SendGo(), 0);
    EXPECT_EQ(rmx_->ImageByte(10), 0x05);
    // Command 1 with 0 accepts a command that expected another answer, with n it fails.
    station_.Expect(Frame(0x03, {0x00, 0x40}), Accepted);
    EXPECT_EQ(rmx_->SendStop(), 0);
    // Here command 1 carries a nonzero code, and that code becomes the result.
    station_.Expect(Frame(0x03, {0x00, 0x08}), Frame(0x01, {0x06}));
    EXPECT_EQ(rmx_->StopAllLocos(), 6);
    // The value builds on the report decoded above: address 10 holds 0x05, and accessory 81 is its
    // bit 1, so the whole byte sent is 0x07.
    station_.Expect(Frame(0x05, {0x00, 0x0A, 0x07}), Accepted);
    EXPECT_EQ(rmx_->SendTurnoutCommand(81, 1), 0);
}

TEST_F(Rmx950, ABadChecksumIsDroppedAndNoAnswerGives258AfterASecond) {
    ManualClock& clock = clock_;
    Start(clock);
    std::vector<uint8_t> damaged = Frame(0x04, {0x80});
    // Flipping the last byte spoils only the checksum; the frame would otherwise be the right
    // answer to the GO.
    damaged.back() ^= 0xFF;
    station_.Expect(Frame(0x03, {0x00, 0x80}), damaged);
    auto go = std::async(std::launch::async, [&] { return rmx_->SendGo(); });
    // One millisecond short of the limit the call must still be waiting, and the last one ends it.
    // This pins the timeout exactly, which a system clock could not do.
    AdvanceWhenWaiting(clock, SxInterface::AnswerWaitMs - 1);
    EXPECT_EQ(go.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.Advance(1);
    EXPECT_EQ(go.get(), 258);
}

TEST_F(Rmx950, LocoCommandsGetASlotFirst) {
    Start();
    // The third data byte of the answer is the slot, here 5, and the speed frame starts with it.
    // Function bits go out in a frame of their own, again with the slot first.
    station_.Expect(Frame(0x20, {0x00, 0x03}), Frame(0x20, {0x00, 0x03, 0x05, 0x01, 0x00}));
    station_.Expect(Frame(0x24, {0x05, 0x0A, 0x00}), Frame(0x24, {0x05}));
    EXPECT_EQ(rmx_->SendLoco(Dcc28(3, 10, 0xC0000000)), 0);
    // F0 and F2: f = 0b101; the slot is known now.
    station_.Expect(Frame(0x28, {0x05, 0x05, 0x00, 0x00}), Frame(0x28, {0x05}));
    EXPECT_EQ(rmx_->SendLoco(Dcc28(3, 10, 0x5, 1 | 4)), 0);
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
}

TEST_F(Rmx950, ALocoWithoutSlotIsAddedAsQrlxAndTheUserIsTold) {
    RecordingMainWindow window;
    Start();
    station_.Expect(Frame(0x20, {0x00, 0x03}), Frame(0x01, {0x02}));
    // The first slot query is refused, so the driver adds the loco under a default name with
    // format 12, the one for DCC with 28 steps. It sends the add frame twice, asks for the slot
    // again and only then drives with slot 7.
    const std::vector<uint8_t> add = RmxAddLocoFrame("Qrlx", 3, 12);
    station_.Expect(add, Accepted);
    station_.Expect(add, Entry(3, 3, 12, "Qrlx"));
    station_.Expect(Frame(0x20, {0x00, 0x03}), Frame(0x20, {0x00, 0x03, 0x07, 0x01, 0x00}));
    station_.Expect(Frame(0x24, {0x07, 0x0A, 0x00}), Frame(0x24, {0x07}));
    EXPECT_EQ(rmx_->SendLoco(Dcc28(3, 10, 0xC0000000)), 0);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].level, 2);
    EXPECT_NE(window.messages[0].text.find("Qrlx"), std::string::npos);
    // No slot at all: 2.
    station_.Answer(Frame(0x20, {0x00, 0x09}), Frame(0x01, {0x02}));
    station_.Answer(RmxAddLocoFrame("Qrlx", 9, 12), Frame(0x01, {0x07}));
    EXPECT_EQ(rmx_->SendLoco(Dcc28(9, 10, 0xC0000000)), SxInterface::ResultNoRmxSlot);
}

TEST_F(Rmx950, TheLocoListKeeps128Of130) {
    Start();
    std::vector<uint8_t> reply = ListFollows;
    // The first 128 entries are kept and the last two dropped without an error. The value n % 100
    // gives entry 127 the value 27, which shows that fields and names stay together.
    for (int n = 0; n < 130; ++n) {
        const std::vector<uint8_t> entry = Entry(1000 + n, n % 100, 16, "Lok" + std::to_string(n));
        reply.insert(reply.end(), entry.begin(), entry.end());
    }
    reply.insert(reply.end(), ListEnd.begin(), ListEnd.end());
    station_.Expect(ListRequest, reply);
    ASSERT_EQ(rmx_->RmxReadLocoList(), 0);
    const std::vector<RmxLocoEntry> list = rmx_->RmxLocoList();
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list[0], (RmxLocoEntry{1000, 0, 16, "Lok0"}));
    EXPECT_EQ(list[127], (RmxLocoEntry{1127, 27, 16, "Lok127"}));
}

TEST_F(Rmx950, AddSendsTheFrameTwice300MsApartAndDeleteOnce) {
    ManualClock& clock = clock_;
    Start(clock);
    const std::vector<uint8_t> add = RmxAddLocoFrame("BR 01", 3, 12);
    // The length 0x0D counts all 13 bytes, checksum included. Address 3 takes two bytes, 0x0C is
    // the format, and the name follows in ASCII.
    EXPECT_EQ(HexText(add), "7D 0D 08 00 03 03 0C 42 52 20 30 31 45");
    station_.Expect(add, Accepted);
    station_.Expect(add, Entry(3, 3, 12, "BR 01"));
    auto added = std::async(std::launch::async, [&] { return rmx_->RmxAddLoco("BR 01", 3, CLASS_DCC, 28); });
    ASSERT_TRUE(Eventually([&] { return station_.ExpectedLeft() == 1; }));
    // The repeat waits its time on the clock, counted from when the first frame went out; the
    // driver may still be taking the answer when the clock starts to move.
    const int64_t firstSent = clock.Now();
    // Time moves in steps of 10 ms, each only once the driver is waiting, and stops 10 ms before
    // the repeat is due. Up to there exactly one frame may have arrived.
    while (clock.Now() - firstSent < SxInterface::AddRepeatMs - 10) {
        ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
        clock.Advance(10);
    }
    EXPECT_EQ(Arrived(), HexText(add)) << "once, then the wait";
    // The driver may finish between two steps, so this loop watches the future instead of the
    // clock's waiters. The limit of ten repeat times keeps a call that never returns from looping
    // forever.
    while (added.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           clock.Now() - firstSent < 10 * SxInterface::AddRepeatMs) {
        clock.Advance(10);
    }
    ASSERT_EQ(added.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_GE(clock.Now() - firstSent, SxInterface::AddRepeatMs);
    EXPECT_EQ(added.get(), 0);
    EXPECT_EQ(Arrived(), HexText(add));

    station_.Expect(Hex("7D 08 08 04 D2 00 1F B4"), Accepted);
    EXPECT_EQ(rmx_->RmxDeleteLoco(1234), 0);
    // Addresses outside 1 to 9999 return 0 without sending anything; the comparison below still
    // finds only the frame for 1234.
    EXPECT_EQ(rmx_->RmxDeleteLoco(0), 0);
    EXPECT_EQ(rmx_->RmxDeleteLoco(10000), 0);
    EXPECT_EQ(Arrived(), "7D 08 08 04 D2 00 1F B4");
    EXPECT_EQ(rmx_->RmxAddLoco("Mfx", 3, CLASS_MFX, 28), SxInterface::ResultFormatNotAddable);
}

TEST_F(Rmx950, ALocoCommandDuringAListReadGoesOutAfterIt) {
    Start();
    // The end frame is left out of the reply, which keeps the list read open until the test pushes
    // it. With two exchanges left the request has been taken, so the loco command surely starts
    // during the read. Its slot query has to wait for the end of the list.
    station_.Expect(ListRequest, Join({ListFollows, Entry(3, 3, 12, "BR 01")}));
    station_.Expect(Frame(0x20, {0x00, 0x03}), Frame(0x20, {0x00, 0x03, 0x05, 0x01, 0x00}));
    station_.Expect(Frame(0x24, {0x05, 0x0A, 0x00}), Frame(0x24, {0x05}));
    auto list = std::async(std::launch::async, [&] { return rmx_->RmxReadLocoList(); });
    ASSERT_TRUE(Eventually([&] { return station_.ExpectedLeft() == 2; }));
    auto loco = std::async(std::launch::async, [&] { return rmx_->SendLoco(Dcc28(3, 10, 0xC0000000)); });
    station_.Push(ListEnd);
    EXPECT_EQ(list.get(), 0);
    EXPECT_EQ(loco.get(), 0);
    EXPECT_EQ(rmx_->RmxLocoList().size(), 1u);
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
}

TEST(SelectrixLists, OtherStationsHaveNoLocoList) {
    RecordingStationReports reports;
    // No port is opened: the subtype alone decides the result.
    SxInterface muet(0, SUBTYPE_MUET, reports);
    EXPECT_EQ(muet.RmxReadLocoList(), SxInterface::ResultNotRmx950);
    EXPECT_EQ(muet.RmxAddLoco("BR 01", 3, CLASS_DCC, 28), SxInterface::ResultNotRmx950);
    EXPECT_EQ(muet.RmxDeleteLoco(3), SxInterface::ResultNotRmx950);
}

}  // namespace
