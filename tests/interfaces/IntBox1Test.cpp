/*
 * Checks TIntBox1 by the exact bytes it exchanges with a simulated station on a pseudo-terminal.
 * The subtype chooses the dialect: 2 speaks P50X, 3 puts an X before each such command, and 0, 1
 * and 4 use P50 commands that get no answer. Expect scripts one exchange in sequence and
 * ExpectedLeft counts those outstanding, while Answer stays in force for repeated commands. Pauses
 * and timeouts of interest run on a manual clock, which a test must keep moving while the driver
 * waits. The last test runs the driver on a station thread through TInterface.
 */
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/IntBox1.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

std::vector<uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// An Intellibox of a subtype on a simulated station's pseudo-terminal, without CTS.
struct Box {
    // Opens the port at once, so a test starts with a connected driver that has sent nothing.
    // EXPECT_EQ is used because googletest's fatal assertions cannot stand in a constructor.
    explicit Box(int subtype, bool followLocos = false, bool followTurnouts = false,
                 Clock& clock = TheSystemClock(),
                 SerialPort::ModemStatusQuery modem = SerialPort::QueryModemLines, bool cts = false)
        : driver(reports, subtype, 0, followLocos, followTurnouts, clock, std::move(modem)) {
        EXPECT_EQ(driver.Open(station.DevicePath(), 19200, cts, 0, 0), 0);
    }
    SimulatedStation station{SimulatedStation::Transport::Pty};
    RecordingStationReports reports;
    // Last member, so it is destroyed while the station and the reports it refers to still exist.
    TIntBox1 driver;
};

// Runs `call` on its own thread and advances the manual clock until it has returned.
template <typename Call>
int WhileAdvancing(ManualClock& clock, Call call) {
    auto result = std::async(std::launch::async, call);
    // The wait of 1 ms is real time and lets the call make progress. The clock moves only while
    // some thread waits on it, and by 1 ms at a time, so it does not run far past the moment the
    // call was waiting for.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (clock.WaitingCount() > 0) clock.Advance(1);
    }
    return result.get();
}

TEST(IntBox1, InitByDialect) {
    struct Case {
        const char* what;
        int subtype;
        const char* request;  // empty: nothing goes out
        std::string reply;
    };
    for (const Case& c : {
             Case{"6051: feedback reset mode", 0, "C0", ""},
             Case{"Intellibox P50: feedback reset mode", 1, "C0", ""},
             Case{"Edits: feedback reset mode", 4, "C0", ""},
             Case{"Intellibox: P50X only, up to the prompt", 2, "78 5A 7A 41 31 0D",
                  "xZzA1\r\n]"},
         }) {
        Box box(c.subtype);
        box.station.Expect(Hex(c.request), Text(c.reply));
        EXPECT_EQ(box.driver.Init(4), 0) << c.what;
        // A P50 command has no reply to wait for, so Init can return before the station has read
        // the byte.
        EXPECT_TRUE(Eventually([&] { return box.station.Received() == Hex(c.request); }))
            << c.what;
    }
    Box easyControl(3);
    EXPECT_EQ(easyControl.driver.Init(4), 0);
    easyControl.station.Expect(Hex("58 A7"), {0});
    EXPECT_EQ(easyControl.driver.SendGo(), 0) << "subtype 3 sends X before every command";
    // Nothing but the GO is there, which also shows that Init sent no byte for subtype 3.
    EXPECT_EQ(easyControl.station.Received(), Hex("58 A7"));
}

// The station has no reply scripted, so the prompt never comes and Init reports the timeout
// instead of going on.
TEST(IntBox1, InitWithoutPromptEndsAtTheFirstTimeout) {
    Box box(2);
    EXPECT_EQ(box.driver.Init(4), ResultReadTimedOut);
}

// In P50X the answer byte becomes the result, as with 06 giving 6. In P50 there is no answer, and
// 0 says no more than that the command went out.
TEST(IntBox1, GoAndStopByDialect) {
    struct Case {
        const char* what;
        int subtype;
        bool go;
        const char* request;
        std::vector<uint8_t> reply;
        int result;
    };
    for (const Case& c : {
             Case{"P50X GO", 2, true, "A7", {0x00}, 0},
             Case{"P50X STOP", 2, false, "A6", {0x00}, 0},
             Case{"P50X refusal", 2, true, "A7", {0x06}, 6},
             Case{"P50 GO", 1, true, "60", {}, 0},
             Case{"P50 STOP", 0, false, "61", {}, 0},
         }) {
        Box box(c.subtype);
        box.station.Expect(Hex(c.request), c.reply);
        EXPECT_EQ(c.go ? box.driver.SendGo() : box.driver.SendStop(), c.result) << c.what;
        EXPECT_TRUE(Eventually([&] { return box.station.Received() == Hex(c.request); }))
            << c.what;
    }
}

// Subtypes 2 and 4 have a halt command of their own; subtype 0 sends 61, the same byte as its
// STOP.
TEST(IntBox1, HaltByDialect) {
    struct Case {
        int subtype;
        const char* request;
        std::vector<uint8_t> reply;
    };
    for (const Case& c : {Case{2, "A5", {0}}, Case{4, "63", {}}, Case{0, "61", {}}}) {
        Box box(c.subtype);
        box.station.Expect(Hex(c.request), c.reply);
        EXPECT_EQ(box.driver.StopAllLocos(), 0) << c.subtype;
        EXPECT_TRUE(Eventually([&] { return box.station.Received() == Hex(c.request); }))
            << c.subtype;
    }
}

TEST(IntBox1, LocoCommandsAndTheirAnswers) {
    ManualClock clock(1000);
    Box box(2, false, false, clock);
    // The address goes low byte first. Step 28 of 28 is sent as 7C, while step 1 further down is
    // sent as 02.
    box.station.Expect(Hex("80 03 00 7C 70"), {0});
    // The functions follow in a second command without the light: 0B holds light, F1 and F3, and
    // shifted right by one it is 05.
    box.station.Expect(Hex("88 03 00 05"), {0});
    // Address 3, DCC 28 at step 28, direction, light and F1, F3 changed.
    EXPECT_EQ(box.driver.SendLocoCommand(3, 5, 28, false, true, 0x0B, 1, 28, 0xC000000Bu), 0);
    EXPECT_EQ(box.station.ExpectedLeft(), 0u);

    // A busy answer ends the sequence and holds the next loco command back for 500 ms.
    box.station.Expect(Hex("80 03 00 02 40"), {8});
    // F1 is marked as changed too, yet no function command is scripted, because the busy answer
    // stops the call after the first one. This send follows an earlier one and may wait on the
    // clock, so the clock has to be moved for it.
    EXPECT_EQ(WhileAdvancing(clock, [&] {
                  return box.driver.SendLocoCommand(3, 5, 1, false, false, 0x02, 1, 28,
                                                    0x40000002u);
              }),
              8);
    const int64_t busyAt = clock.Now();
    EXPECT_FALSE(box.driver.CanSendLoco());
    // Brings the clock exactly to the end of the pause, where sending is still barred; it opens
    // one millisecond later.
    clock.Advance(busyAt + TIntBox1::LocoPauseMs - clock.Now());
    EXPECT_FALSE(box.driver.CanSendLoco());
    clock.Advance(1);
    EXPECT_TRUE(box.driver.CanSendLoco());
    // The close waits a second after the last command.
    WhileAdvancing(clock, [&] { return box.driver.Close(); });
}

TEST(IntBox1, P50LocoBytes) {
    Box box(1);
    // 10 for the light plus step 7 gives 17, and 18 is address 24 in hex.
    box.station.Expect(Hex("17 18"), {});  // DCC 14 at 7 with light, address 24
    EXPECT_EQ(box.driver.SendLocoCommand(24, 3, 7, false, true, 1, 1, 14, 0x40000000u), 0);
    // The mask 0A names F1 and F3 and no speed, so a lone function byte goes out: 40 plus 05.
    box.station.Expect(Hex("45 18"), {});  // F1 and F3 alone
    EXPECT_EQ(box.driver.SendLocoCommand(24, 3, 7, false, true, 0x0B, 1, 14, 0x0Au), 0);
    EXPECT_TRUE(Eventually([&] { return box.station.Received() == Hex("17 18 45 18"); }));
    EXPECT_TRUE(box.driver.SendsFunctionsWithSpeed());
}

TEST(IntBox1, AccessoryPausesAndSwitchOff) {
    ManualClock clock(1000);
    Box box(2, false, false, clock);
    struct Case {
        const char* what;
        // The station's answer byte, in decimal: 64 counts as success, 9 and 6 come back as the
        // result and start a pause.
        int answer;
        int result;
        bool pause;
    };
    // Raised before use, so the three cases switch accessories 2, 3 and 4.
    int address = 1;
    for (const Case& c : {Case{"taken", 64, 0, false}, Case{"buffer full", 9, 9, true},
                          Case{"no power", 6, 6, true}}) {
        ++address;
        // The accessory still on goes off before another one switches.
        if (address > 2)
            box.station.Expect({0x90, static_cast<uint8_t>(address - 1), 0x00}, {0});
        box.station.Expect({0x90, static_cast<uint8_t>(address), 0x40},
                           {static_cast<uint8_t>(c.answer)});
        EXPECT_EQ(WhileAdvancing(clock, [&] { return box.driver.SendTurnoutCommand(address, true); }),
                  c.result)
            << c.what;
        EXPECT_EQ(box.station.ExpectedLeft(), 0u) << c.what;
        EXPECT_EQ(box.driver.CanSendTurnout(), !c.pause) << c.what;
        if (c.pause) {
            // One millisecond short of the pause sending is barred, and 2 ms later, one past it,
            // allowed. The exact end is left out here.
            clock.Advance(TIntBox1::AccessoryPauseMs - 1);
            EXPECT_FALSE(box.driver.CanSendTurnout()) << c.what;
            clock.Advance(2);
            EXPECT_TRUE(box.driver.CanSendTurnout()) << c.what;
        }
    }
    // The same output again needs no switch-off first; address 0 goes out as 256.
    box.station.Expect(Hex("90 04 40"), {0});
    EXPECT_EQ(WhileAdvancing(clock, [&] { return box.driver.SendTurnoutCommand(4, true); }), 0);
    box.station.Expect(Hex("90 04 00"), {0});
    // 256 is 00 in the low byte and 01 in the last one. That byte also holds 80 for the false side
    // and 40 for on, together C1; switching off drops the 40 and leaves 81.
    box.station.Expect(Hex("90 00 C1"), {0});
    EXPECT_EQ(WhileAdvancing(clock, [&] { return box.driver.SendTurnoutCommand(0, false); }), 0);
    box.station.Expect(Hex("90 00 81"), {0});
    EXPECT_EQ(WhileAdvancing(clock, [&] { return box.driver.SendTurnoutOff(); }), 0);
    EXPECT_EQ(box.station.ExpectedLeft(), 0u);
    WhileAdvancing(clock, [&] { return box.driver.Close(); });
}

TEST(IntBox1, P50AccessoryEdges) {
    Box box(1);
    // The result is 0 although nothing is sent, so a caller cannot tell from it that the address
    // was refused.
    EXPECT_EQ(box.driver.SendTurnoutCommand(257, true), 0);
    // Address 256 is sent as 00 because a P50 address has a single byte.
    box.station.Expect(Hex("21 00"), {});
    EXPECT_EQ(box.driver.SendTurnoutCommand(256, false), 0);
    box.station.Expect(Hex("20"), {});
    EXPECT_EQ(box.driver.SendTurnoutOff(), 0);
    EXPECT_TRUE(Eventually([&] { return box.station.Received() == Hex("21 00 20"); }))
        << "257 is refused without a byte";
}

// Four bus bytes mean two modules, each fetched by its own 98 command. A reply is a status byte
// and two data bytes, which are stored in the order received and without mirroring.
TEST(IntBox1, FirstFeedbackReadFetchesEveryModule) {
    Box box(2);
    box.station.Expect(Hex("98 01"), Hex("00 12 34"));
    box.station.Expect(Hex("98 02"), Hex("00 56 78"));
    std::atomic<uint8_t> bytes[4] = {};
    EXPECT_EQ(box.driver.ReadSensors(true, bytes, 4), 0);
    EXPECT_EQ(HexText({bytes[0], bytes[1], bytes[2], bytes[3]}), "12 34 56 78");
}

TEST(IntBox1, EventQueriesByTheFollowOptions) {
    struct Case {
        const char* what;
        bool follow;
        std::vector<std::string> reports;
    };
    for (const Case& c : {
             Case{"followed", true,
                  {"turnout 261 -1 1 1", "loco 515 -1 40 11 1 CFFFFFFF 127", "status 1"}},
             Case{"not followed", false, {"status 1"}},
         }) {
        Box box(2, c.follow, c.follow);
        // Sensor, accessory and loco events.
        box.station.Expect(Hex("C8"), Hex("25"));
        // Groups of a module number and two bytes, ended by 00. Module 7 must be read past without
        // being stored, as the bus holds two modules.
        box.station.Expect(Hex("CB"), Hex("01 12 34 07 AA BB 00"));
        if (c.follow) {
            // The address is 05 plus the low bits of 81 as its high part: hex 105 is 261.
            box.station.Expect(Hex("CA"), Hex("01 05 81"));
            // The address is 03 with 2 as its high part, hex 203 or 515. Functions 05 move up by
            // one to make room for the light, which gives 0B, the 11 in the report.
            box.station.Expect(Hex("C9"), Hex("00 05 03 C2 29 80"));
        }
        box.station.Expect(Hex("A2"), Hex("08"));
        std::atomic<uint8_t> bytes[4] = {};
        EXPECT_EQ(box.driver.ReadSensors(false, bytes, 4), 0) << c.what;
        EXPECT_EQ(box.station.ExpectedLeft(), 0u) << c.what;
        EXPECT_EQ(HexText({bytes[0], bytes[1], bytes[2], bytes[3]}), "12 34 00 00")
            << c.what << ": module 7 lies beyond the bus";
        EXPECT_EQ(box.reports.Lines(), c.reports) << c.what;
    }
}

TEST(IntBox1, EventStatuses) {
    Box box(2);
    // Power off, shut down, and a long event answer whose extra bytes are dropped.
    box.station.Expect(Hex("C8"), Hex("88 81 80 80 00"));
    box.station.Expect(Hex("A2"), Hex("00"));
    // No module query is scripted, so this poll needs no bus, and a null pointer with length 0 is
    // enough. Two statuses come out of the one call, and their order is checked.
    EXPECT_EQ(box.driver.ReadSensors(false, nullptr, 0), 0);
    EXPECT_EQ(box.reports.Lines(), (std::vector<std::string>{"status 0", "status 3"}));
}

TEST(IntBox1, ShortAnswersAndGarbage) {
    Box box(2);
    // The status byte and one data byte, where two are needed.
    box.station.Expect(Hex("98 01"), Hex("00 12"));
    std::atomic<uint8_t> bytes[2] = {};
    EXPECT_EQ(box.driver.ReadSensors(true, bytes, 2), TIntBox1::ResultTooFewBytes);
    EXPECT_EQ(bytes[0], 0) << "a short answer stores nothing";

    // Bytes after an answer are dropped before the next command, not taken as its answer.
    box.station.Expect(Hex("A7"), Hex("00 FF 17"));
    EXPECT_EQ(box.driver.SendGo(), 0);
    // Were the leftover FF taken as the answer to STOP, the result would not be 0.
    box.station.Expect(Hex("A6"), Hex("00"));
    EXPECT_EQ(box.driver.SendStop(), 0);
}

TEST(IntBox1, CtsStayingOffRefusesAfterTwoSeconds) {
    ManualClock clock(1000);
    // Replaces the query of the modem lines: the call succeeds but reports no line as set.
    const auto ctsOff = [](int, int& lines) {
        lines = 0;
        return 0;
    };
    Box box(2, false, false, clock, ctsOff, true);
    const int64_t start = clock.Now();
    EXPECT_EQ(WhileAdvancing(clock, [&] { return box.driver.SendGo(); }), TIntBox1::ResultNotReady);
    // The upper bound is meaningful because the clock advances in single milliseconds. The command
    // is given up before its byte is written, so the station has received nothing.
    EXPECT_GE(clock.Now() - start, TIntBox1::ReadyWaitMs);
    EXPECT_LT(clock.Now() - start, TIntBox1::ReadyWaitMs + 100);
    EXPECT_TRUE(box.station.Received().empty());
    WhileAdvancing(clock, [&] { return box.driver.Close(); });
}

// With the line on, no wait is needed, so the system clock will do.
TEST(IntBox1, CtsOnLetsCommandsThrough) {
    const auto ctsOn = [](int, int& lines) {
        lines = TIOCM_CTS;
        return 0;
    };
    Box box(2, false, false, TheSystemClock(), ctsOn, true);
    box.station.Expect(Hex("A7"), {0});
    EXPECT_EQ(box.driver.SendGo(), 0);
}

TEST(IntBox1, CvCommandsCopyRefusals) {
    Box box(3);
    // CV commands are text ended by a CR, and the reply ends at the prompt ]. The spacing counts,
    // since the station compares bytes: a blank after the comma here, none in xPD.
    box.station.Expect(Text("xRCR 3, 29\r"), Text("ERROR: no RailCom\r]"));
    int value = 7;
    EXPECT_EQ(box.driver.ReadCv(3, 29, true, value), TIntBox1::ResultRefused);
    // A refused read clears the caller's value instead of leaving the 7.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(box.driver.ErrorText(), "ERROR: no RailCom");
    box.station.Expect(Text("xPD 3,29,6\r"), Text("Ok\r]"));
    EXPECT_EQ(box.driver.WriteCv(3, 29, 6), 0);
    // Any text other than Ok counts as a refusal and is kept for ErrorText, without the CR and the
    // prompt.
    box.station.Expect(Text("xPD 3,1,4\r"), Text("unknown command\r]"));
    EXPECT_EQ(box.driver.WriteCv(3, 1, 4), TIntBox1::ResultRefused);
    EXPECT_EQ(box.driver.ErrorText(), "unknown command");
    // An answer without its end fills the buffer and is refused.
    box.station.Expect(Text("xPD 3,1,5\r"), std::vector<uint8_t>(200, 'a'));
    EXPECT_EQ(box.driver.WriteCv(3, 1, 5), TIntBox1::ResultRefused);
}

TEST(IntBox1, CvCommandsFromAnotherThreadDoNotInterleave) {
    Box box(3);
    // Standing answers, because the order in which the two threads send is not fixed. If the bytes
    // of two commands mixed, neither answer would match and a call would fail.
    box.station.Answer(Hex("58 A7"), Hex("00"));
    box.station.Answer(Text("xPD 3,29,6\r"), Text("Ok\r]"));
    ASSERT_EQ(box.driver.Init(0), 0);
    auto gui = std::async(std::launch::async, [&] {
        int failures = 0;
        // Adds 1 for each call that fails. The count is returned so that the assertion is made on
        // the test's own thread.
        for (int i = 0; i < 20; ++i) failures += box.driver.WriteCv(3, 29, 6) != 0;
        return failures;
    });
    int failures = 0;
    for (int i = 0; i < 20; ++i) failures += box.driver.SendGo() != 0;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(gui.get(), 0);
}

TEST(IntBox1, CloseLeavesTheP50xOnlyMode) {
    // Init was not called, yet Close still sends the command that ends the mode. It has no x in
    // front, unlike the one Init sends.
    auto box = std::make_unique<Box>(2);
    box->driver.Close();
    EXPECT_TRUE(Eventually([&] { return box->station.Received() == Text("ZzA0\r"); }));
}

// With the port name NONE the driver opens and reports success for each call here without a
// station behind it. The version text then comes from the driver itself.
TEST(IntBox1, NoPortAnswersEverything) {
    RecordingStationReports reports;
    TIntBox1 driver(reports, 2, 0, true, true);
    ASSERT_EQ(driver.Open("NONE", 19200, false, 0, 0), 0);
    std::atomic<uint8_t> bytes[2] = {};
    EXPECT_EQ(driver.Init(2), 0);
    EXPECT_EQ(driver.SendGo(), 0);
    EXPECT_EQ(driver.SendLocoCommand(3, 5, 10, false, true, 0, 1, 28, 0xC0000000u), 0);
    EXPECT_EQ(driver.SendTurnoutCommand(3, true), 0);
    EXPECT_EQ(driver.ReadSensors(true, bytes, 2), 0);
    EXPECT_TRUE(driver.IsReady());
    std::string text;
    EXPECT_EQ(driver.GetVersion(text), 0);
    EXPECT_EQ(text, "Intellibox P50X");
}

}  // namespace

namespace {

// The driver as the program makes it: an Intellibox station thread with a feedback bus, whose
// poll in GO reads the modules first and then the events.
TEST(IntBox1, ThroughTheStationThread) {
    const OPTIES savedOptions = Options;
    // A short poll interval brings the feedback into the store soon after GO.
    Options.SensorPollMs = 20;
    MELD sensors;
    SensorBus bus;
    bus.Source = 0;
    bus.ByteCount = 2;
    bus.StartAddress = 1;
    ASSERT_TRUE(sensors.SetBus(0, bus));
    sensors.UpdateSensorByteCount();
    StoresOfStations.sensors = &sensors;
    {
        SimulatedStation station(SimulatedStation::Transport::Pty);
        // Standing answers, since the poll repeats its queries for as long as GO is on. The bare
        // prompt is enough for Init.
        station.Answer(Hex("78 5A 7A 41 31 0D"), Text("]"));
        station.Answer(Hex("A7"), Hex("00"));
        station.Answer(Hex("98 01"), Hex("00 80 00"));
        station.Answer(Hex("C8"), Hex("00"));
        station.Answer(Hex("A2"), Hex("08"));
        station.Answer(Hex("80 03 00 7C 70"), Hex("00"));
        station.Answer(Hex("90 05 40"), Hex("00"));
        StationConnection connection =
            TestConnection(0, station.DevicePath(), FAMILY_P50X, 2);
        connection.BaudRate = 19200;
        TInterface box(connection, CreateStationDriver);
        ASSERT_EQ(box.LastError(), 0);
        // Shows that CreateStationDriver picks this driver for the P50X family with subtype 2.
        ASSERT_NE(dynamic_cast<TIntBox1*>(box.GetDriver()), nullptr);
        ASSERT_EQ(box.InitInterface(), 0);
        EXPECT_EQ(box.RequestGo(), 0);
        ASSERT_TRUE(Eventually([&] { return box.GoActive(); }));
        // Sensor 1 of module 1 is the bus's first bit.
        EXPECT_TRUE(Eventually([&] { return sensors.GetBusBytes(0)[0].load() == 0x80; }));

        LocoCommand loco;
        loco.Address = 3;
        loco.DecoderType = 5;
        loco.SpeedStep = 28;
        loco.Direction = 1;
        loco.FunctionBits = 1;
        // Speed and direction are marked as changed but no function, so the light travels in the
        // speed command and no function command follows.
        loco.ChangedMask = 0xC0000000u;
        EXPECT_EQ(box.SendLocoCommand(loco), 0);
        EXPECT_EQ(box.SendTurnoutCommand(5, 0, true, 0, 100, 0), 0);
        const std::vector<uint8_t> turnout = Hex("90 05 40");
        // The station thread sends polls between the commands, so the turnout's bytes are searched
        // for within the whole stream rather than compared with it.
        EXPECT_TRUE(Eventually([&] {
            const std::vector<uint8_t> received = station.Received();
            return std::search(received.begin(), received.end(), turnout.begin(),
                               turnout.end()) != received.end();
        }));
        box.Shutdown();
    }
    StoresOfStations.sensors = nullptr;
    Options = savedOptions;
}

}  // namespace
