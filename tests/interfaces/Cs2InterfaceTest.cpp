/*
 * Tests CS2Interface at the level of single CAN frames, over UDP and over a serial line, with a
 * SimulatedStation that answers given frames. The low bit of a frame's second byte marks an
 * answer, so 00 08 is confirmed by 00 09. Most waits run on a ManualClock: a call left without an
 * answer runs on a thread of its own while the test moves that clock. Frames the station sends
 * unasked arrive in RecordingStationReports, where the tests poll for them with Eventually().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/Cs2Interface.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

namespace {

// Runs `call` on a thread of its own and moves the manual clock on by `stepMs` each time the
// call waits on it, until the call returns; its result.
int RunOnManualClock(ManualClock& clock, int64_t stepMs, const std::function<int()>& call) {
    // Atomic because the caller thread sets it while this one polls. The plain result needs no
    // such protection, as it is read only after join().
    std::atomic<bool> done{false};
    int result = 0;
    std::thread caller([&] {
        result = call();
        done = true;
    });
    while (!done.load()) {
        // A step made before the call waits would not count towards that wait, so each step needs
        // a waiter. The second look at done keeps the clock still if the call has returned
        // meanwhile.
        if (Eventually([&] { return done.load() || clock.WaitingCount() > 0; }) && !done.load())
            clock.Advance(stepMs);
    }
    caller.join();
    return result;
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& bytes, int times) {
    std::vector<uint8_t> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

const std::vector<uint8_t> GoFrame = Hex("00 00 47 11 05 00 00 00 00 01 00 00 00");
const std::vector<uint8_t> GoAnswer = Hex("00 01 47 11 05 00 00 00 00 01 00 00 00");
// C0 1B is DCC address 27, and 03 DD is 989, the speed expected for step 28 of 27.
const std::vector<uint8_t> SpeedFrame = Hex("00 08 47 11 06 00 00 C0 1B 03 DD 00 00");
const std::vector<uint8_t> SpeedAnswer = Hex("00 09 47 11 06 00 00 C0 1B 03 DD 00 00");
const std::vector<uint8_t> ReadCv29 = Hex("00 0E 47 11 07 00 00 C0 03 00 1D 01 00");

// A DCC 27 loco at address 27, speed step 28 of 27.
LocoCommand Dcc27AtTop() {
    LocoCommand command;
    command.Address = 27;
    command.DecoderType = DECODER_DCC27;
    command.SpeedStep = 28;
    command.SpeedSteps = 27;
    command.ProtocolClass = PROTOCOL_DCC;
    command.ChangedMask = 0x40000000u;
    return command;
}

// A Central Station on loopback UDP, the driver listening on an ephemeral port.
class CanOverUdp : public testing::Test {
  protected:
    // station_, reports_ and clock_ are declared before driver_, so they exist when it is built
    // and outlive it.
    CanOverUdp() : driver_(reports_, 1, clock_, Settings(station_.Port())) {
        EXPECT_EQ(driver_.OpenUdp(""), 0);
    }
    static CanNetworkSettings Settings(uint16_t port) {
        CanNetworkSettings settings;
        settings.station = {"127.0.0.1", port};
        settings.listen = {"127.0.0.1", 0};
        return settings;
    }

    SimulatedStation station_{SimulatedStation::Transport::Udp};
    RecordingStationReports reports_;
    ManualClock clock_;
    CS2Interface driver_;
};

TEST_F(CanOverUdp, ACommandAnsweredInTimeIsSentOnce) {
    station_.Answer(SpeedFrame, SpeedAnswer);
    EXPECT_EQ(driver_.SendLoco(Dcc27AtTop()), 0);
    EXPECT_EQ(station_.Received(), SpeedFrame);
}

TEST_F(CanOverUdp, ACommandNeverAnsweredIsSentFourTimesAndTimesOut) {
    // Each step of AckWaitMs ends one wait: the first send and three repeats make four, and the
    // fourth wait without an answer ends the call.
    EXPECT_EQ(RunOnManualClock(clock_, CS2Interface::AckWaitMs,
                               [&] { return driver_.SendLoco(Dcc27AtTop()); }),
              ResultReadTimedOut);
    // The call can return before the station has read the last datagram, hence the poll before
    // comparing.
    ASSERT_TRUE(Eventually([&] { return station_.Received().size() >= 4 * SpeedFrame.size(); }));
    EXPECT_EQ(station_.Received(), Repeated(SpeedFrame, 4));
}

TEST_F(CanOverUdp, AnUnansweredGoCountsAsDoneAfterOneSend) {
    // The same silence that makes a loco command fail gives 0 here, and the frame is not repeated.
    EXPECT_EQ(RunOnManualClock(clock_, CS2Interface::AckWaitMs, [&] { return driver_.SendGo(); }), 0);
    ASSERT_TRUE(Eventually([&] { return station_.Received().size() >= GoFrame.size(); }));
    EXPECT_EQ(station_.Received(), GoFrame);
}

TEST_F(CanOverUdp, TheAccessoryFrameCarriesItsSwitchingTime) {
    // Accessory 1 counts from zero as 30 00, and a switching time of 0 goes out as 00 01.
    const std::vector<uint8_t> frame = Hex("00 16 47 11 08 00 00 30 00 01 01 00 01");
    station_.Answer(frame, Hex("00 17 47 11 08 00 00 30 00 01 01 00 01"));
    EXPECT_EQ(driver_.SendAccessory({1, 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(driver_.SwitchAccessoryOff(1), 0);
    // Only the first call shows up: SwitchAccessoryOff() returns 0 without a frame, as the
    // switching time has already been sent.
    EXPECT_EQ(station_.Received(), frame);
}

TEST_F(CanOverUdp, AFunctionChangeSendsOneFramePerChangedFunction) {
    for (const char* frame : {"00 0C 47 11 06 00 00 00 05 00 01 00 00", "00 0C 47 11 06 00 00 00 05 03 00 00 00"}) {
        std::vector<uint8_t> answer = Hex(frame);
        answer[1] |= 1;
        station_.Answer(Hex(frame), answer);
    }
    LocoCommand command;
    command.Address = 5;
    command.DecoderType = DECODER_MM14;
    command.FunctionBits = 0x01;
    // 0x09 marks functions 0 and 3 as changed. Bit 3 is clear in FunctionBits, so function 3 goes
    // off with 03 00, while function 0 goes on with 00 01; functions 1 and 2 are not marked and
    // cause no frame.
    command.ChangedMask = 0x09;
    EXPECT_EQ(driver_.SendLoco(command), 0);
    EXPECT_EQ(HexText(station_.Received()),
              "00 0C 47 11 06 00 00 00 05 00 01 00 00 00 0C 47 11 06 00 00 00 05 03 00 00 00");
}

TEST_F(CanOverUdp, AReadCvTakesTheValueOfItsOwnCv) {
    station_.Expect(ReadCv29, Hex("00 0F 47 11 07 00 00 C0 03 00 1D 2A 00"));
    int value = -1;
    EXPECT_EQ(driver_.ReadCv(3, DECODER_DCC28, 29, false, value), 0);
    EXPECT_EQ(value, 42);

    // This reply is for 00 1E, CV 30. It does not pass for CV 29, and the caller's variable keeps
    // its 7.
    station_.Expect(ReadCv29, Hex("00 0F 47 11 07 00 00 C0 03 00 1E 2A 00"));
    int16_t untouched = 7;
    EXPECT_EQ(driver_.ReadCvOf(3, PROTOCOL_DCC, 29, untouched), CS2Interface::ResultOtherReply);
    EXPECT_EQ(untouched, 7);
}

TEST_F(CanOverUdp, AReadCvWithoutReplyTimesOutAfterFiveSeconds) {
    std::atomic<bool> done{false};
    int result = 0;
    std::thread caller([&] {
        int value = 0;
        result = driver_.ReadCv(3, DECODER_DCC28, 29, false, value);
        done = true;
    });
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0; }));
    // One millisecond short of the limit the call must still be waiting, which the second look at
    // WaitingCount() confirms before done is checked.
    clock_.Advance(CS2Interface::ConfigWaitMs - 1);
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0; }));
    EXPECT_FALSE(done.load());
    clock_.Advance(1);
    caller.join();
    EXPECT_EQ(result, ResultReadTimedOut);
}

TEST_F(CanOverUdp, AWriteCvNeedsBothResultBits) {
    const std::vector<uint8_t> write = Hex("00 10 47 11 08 00 00 C0 03 00 1D 06 00");
    // C0 has bits 0x80 and 0x40 set and counts as written; the 80 further down lacks 0x40 and
    // gives ResultNotConfirmed.
    station_.Expect(write, Hex("00 11 47 11 08 00 00 C0 03 00 1D 06 C0"));
    EXPECT_EQ(driver_.WriteCv(3, DECODER_DCC28, 29, false, 6), 0);
    station_.Expect(write, Hex("00 11 47 11 08 00 00 C0 03 00 1D 06 80"));
    EXPECT_EQ(driver_.WriteCv(3, DECODER_DCC28, 29, false, 6), CS2Interface::ResultNotConfirmed);
}

TEST_F(CanOverUdp, OnlyTheFirstFrameOfADatagramAndNoShortOneCount) {
    // Two stop frames share one datagram of 26 bytes, and only one status 0 may come of them.
    station_.Answer(GoFrame, Repeated(Hex("00 00 47 11 05 00 00 00 00 00 00 00 00"), 2));
    EXPECT_EQ(RunOnManualClock(clock_, CS2Interface::AckWaitMs, [&] { return driver_.SendGo(); }), 0);
    ASSERT_TRUE(Eventually([&] { return reports_.Statuses().size() == 1; }));
    // Twelve bytes, one short of a frame. Had this GO counted, a 1 would stand between the 0 and
    // the 2 of the full frame behind it.
    ASSERT_TRUE(station_.Push(Hex("00 00 47 11 05 00 00 00 00 01 00 00")));
    ASSERT_TRUE(station_.Push(Hex("00 00 47 11 05 00 00 00 00 02 00 00 00")));
    ASSERT_TRUE(Eventually([&] { return reports_.Statuses().size() == 2; }));
    EXPECT_EQ(reports_.Statuses(), (std::vector<int16_t>{0, 2}));
}

TEST_F(CanOverUdp, FramesFromAnotherSenderAreDropped) {
    UdpSocket foreign;
    ASSERT_EQ(foreign.Open({{}, {"127.0.0.2", 0}, false}), 0);
    const std::vector<uint8_t> halt = Hex("00 00 47 11 05 00 00 00 00 02 00 00 00");
    ASSERT_EQ(foreign.SendTo({"127.0.0.1", driver_.ListenPort()}, halt.data(), halt.size()), 0);
    station_.Answer(GoFrame, GoAnswer);
    ASSERT_EQ(driver_.SendGo(), 0);
    // This stop frame from the configured station shows that the driver has got past the foreign
    // halt, which would have been reported first as 2.
    ASSERT_TRUE(station_.Push(Hex("00 00 47 11 05 00 00 00 00 00 00 00 00")));
    ASSERT_TRUE(Eventually([&] { return !reports_.Statuses().empty(); }));
    EXPECT_EQ(reports_.Statuses(), (std::vector<int16_t>{0}));
}

TEST(CanDiscovery, AStationThatAnswersThePingIsFoundAndSilenceLeavesDashes) {
    SimulatedStation station(SimulatedStation::Transport::Udp);
    CanDiscoverySettings settings;
    settings.broadcast = {"127.0.0.1", station.Port()};
    settings.listen = {"127.0.0.1", 0};
    // The search takes no manual clock, so silence costs this time for real; the answering station
    // below gets PatienceMs instead.
    settings.timeoutMs = 200;
    std::string text;
    EXPECT_EQ(FindCanStationAddress(text, settings), 0);
    // Finding nothing is no error: the result is 0 and only the dashes tell it.
    EXPECT_EQ(text, "-.-.-.-");

    station.Answer(Hex("00 30 47 11 00 00 00 00 00 00 00 00 00"), Hex("00 31 47 11 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(FindCanStationAddress(text, settings), 0);
    EXPECT_EQ(text, "-.-.-.-");  // 12 bytes are no ping answer

    settings.timeoutMs = PatienceMs;
    SimulatedStation answering(SimulatedStation::Transport::Udp);
    answering.Answer(Hex("00 30 47 11 00 00 00 00 00 00 00 00 00"),
                     Hex("00 31 47 11 08 00 00 00 00 00 00 00 00"));
    settings.broadcast.port = answering.Port();
    EXPECT_EQ(FindCanStationAddress(text, settings), 0);
    EXPECT_EQ(text, "127.0.0.1");
}

// The CdB adapter without a track box on a pseudo-terminal.
TEST(CanOverSerial, WithoutATrackBoxOnlyStopAndGoGoOutAndNeitherWaits) {
    SimulatedStation station(SimulatedStation::Transport::Pty);
    RecordingStationReports reports;
    ManualClock clock;
    CS2Interface driver(reports, 3, clock);
    ASSERT_EQ(driver.OpenSerial(station.DevicePath()), 0);
    ASSERT_EQ(driver.Init({}), 0);
    // The clock is not moved in this test, so a call that waited on it for an answer would not
    // come back. Loco, stop-all and CV calls return 0 without sending a frame.
    EXPECT_EQ(driver.SendLoco(Dcc27AtTop()), 0);
    EXPECT_EQ(driver.StopAllLocos(), 0);
    int value = 5;
    EXPECT_EQ(driver.ReadCv(3, DECODER_DCC28, 29, false, value), 0);
    EXPECT_EQ(driver.SendGo(), 0);
    EXPECT_EQ(driver.SendStop(), 0);
    ASSERT_TRUE(Eventually([&] { return station.Received().size() == 26; }));
    EXPECT_EQ(HexText(station.Received()),
              HexText(GoFrame) + " " + "00 00 47 11 05 00 00 00 00 00 00 00 00");
}

TEST(CanOverSerial, AFrameSplitAcrossReadsIsParsedWhole) {
    SimulatedStation station(SimulatedStation::Transport::Pty);
    RecordingStationReports reports;
    CS2Interface driver(reports, 2);
    ASSERT_EQ(driver.OpenSerial(station.DevicePath()), 0);
    ASSERT_EQ(driver.Init({}), 0);
    // 6 and 7 bytes make one frame of 13. A serial line has no datagram bounds, so the driver has
    // to keep the first part until the rest comes.
    ASSERT_TRUE(station.Push(Hex("00 00 47 11 05 00")));
    ASSERT_TRUE(station.Push(Hex("00 00 00 01 00 00 00")));
    ASSERT_TRUE(Eventually([&] { return reports.Statuses().size() == 1; }));
    EXPECT_EQ(reports.Statuses(), (std::vector<int16_t>{1}));
}

}  // namespace
