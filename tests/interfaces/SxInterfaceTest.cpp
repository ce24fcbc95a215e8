/*
 * Runs SxInterface against a simulated station on a pseudo-terminal and checks the traffic in both
 * directions for several Selectrix subtypes. A test queues the exchanges the station is to answer,
 * opens a driver, calls it and compares results, received bytes, the driver's bus image and the
 * recorded reports. The stores must be filled before Init, which marks the address kinds from
 * them; those kinds decide how an incoming byte is reported. Commands without a reply return
 * before their bytes have arrived, so these are awaited with Eventually. Timing tests move a
 * manual clock themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/SxInterface.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

using namespace sx;

namespace {

std::vector<uint8_t> Frame(uint8_t command, std::initializer_list<uint8_t> data) {
    return RmxFrame(command, data);
}

// The size check must come first: for a text shorter than the end the subtraction would wrap
// around to a huge position.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Bus 0 of slot 0 as the stores mark it:
//   address 5      a Selectrix loco
//   address 10     accessories 80..87
//   20..23         feedback; a Mut8i module's occupancy byte at 21, its RailCom byte at 22
//                  and the loco address it found at 23
constexpr int FeedbackStart = 20;
// Feedback byte n sits at address 20 + n and holds sensors 8n to 8n + 7, with bus bit 0 as the
// lowest sensor. The driver reports the bits reversed, so 0x01 on the bus becomes 0x80 and 0x04
// becomes 0x20.
constexpr int FeedbackCount = 4;

// One Selectrix station of a subtype on a pseudo-terminal, with the stores the driver's
// start of operation marks its addresses from.
class SelectrixStation : public testing::Test {
  protected:
    // Fills the stores before a test opens its driver. Accessory 81 makes bus address 10 an
    // accessory address, because 81 / 8 = 10, and thereby covers 80 to 87. Options and
    // StoresOfStations are global, so both are set anew for each test.
    void SetUp() override {
        Options = OPTIES();
        const int loco = locos_.AddLoco("Sx 5", 5, STEPS_SELECTRIX);
        locos_.GetRecord(loco)->Station = 0;
        WISSELGEGEVENS accessory;
        accessory.Defined = 1;
        accessory.Type = TURNOUT_SIMPLE;
        accessory.Addresses[0] = 81;
        accessory.Interface = 0;
        turnouts_.SetRecord(0, accessory);
        blocks_.SetDetector(0, 21, false);
        StoresOfStations.locos = &locos_;
        StoresOfStations.turnouts = &turnouts_;
        StoresOfStations.blocks = &blocks_;
    }
    // The driver goes first. Its sink writes to detectors_ under detectorsLock_, and both are
    // declared after driver_, so they would otherwise be destroyed before it. The store pointers
    // are cleared only when no driver is left to use them.
    void TearDown() override {
        driver_.reset();
        StoresOfStations.locos = nullptr;
        StoresOfStations.turnouts = nullptr;
        StoresOfStations.blocks = nullptr;
        Options = OPTIES();
    }

    // A second call in one test replaces the driver: the old one is destroyed by the assignment,
    // before the new one opens the same device path, and references returned earlier become
    // invalid. The port check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    SxInterface& Open(int subtype, Clock& clock = TheSystemClock()) {
        driver_ = std::make_unique<SxInterface>(0, subtype, reports_, clock);
        driver_->SetDetectorLocoSink([this](int sensor, int address, const char* tag) {
            std::lock_guard lock(detectorsLock_);
            detectors_.push_back(std::to_string(sensor) + " " + std::to_string(address) + " " + tag);
        });
        EXPECT_EQ(driver_->OpenPort(station_.DevicePath(), 9600, 0), 0);
        return *driver_;
    }
    // The bytes that came in since the last call.
    std::string Arrived() {
        const std::vector<uint8_t> all = station_.Received();
        const std::vector<uint8_t> fresh(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return HexText(fresh);
    }
    // Compares everything received since the fixture was built, start bytes included, and does not
    // move the mark that Arrived() keeps.
    bool ArrivedSoFar(const std::string& hex) {
        return HexText(station_.Received()) == hex;
    }
    std::vector<std::string> Detectors() {
        std::lock_guard lock(detectorsLock_);
        return detectors_;
    }
    // Waits until the driver is blocked on the clock before moving it. If the clock moved first,
    // the driver would take its deadline from the later time and the advance would not count
    // towards it.
    static void AdvanceWhenWaiting(ManualClock& clock, int64_t ms) {
        ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
        clock.Advance(ms);
    }

    SimulatedStation station_{SimulatedStation::Transport::Pty};
    RecordingStationReports reports_;
    TLoks locos_;
    WISSELS turnouts_;
    TBLOKKEN blocks_;
    ManualClock clock_{1000};  // outlives the driver, whose waits it keeps
    std::unique_ptr<SxInterface> driver_;
    size_t seen_ = 0;
    // Guards detectors_, which the sink can extend while the test is polling Detectors().
    std::mutex detectorsLock_;
    std::vector<std::string> detectors_;
};

TEST_F(SelectrixStation, InitMarksTheAddressKindsInOrder) {
    SxInterface& zs2 = Open(SUBTYPE_ZS2);
    ASSERT_EQ(zs2.Init(FeedbackStart, FeedbackCount), 0);
    EXPECT_EQ(zs2.AddressKind(5), KIND_LOCO);
    EXPECT_EQ(zs2.AddressKind(10), KIND_ACCESSORY);
    EXPECT_EQ(zs2.AddressKind(20), KIND_FEEDBACK);
    EXPECT_EQ(zs2.AddressKind(21), KIND_FEEDBACK);
    EXPECT_EQ(zs2.AddressKind(22), KIND_RAILCOM_DETECTOR);
    EXPECT_EQ(zs2.AddressKind(23), KIND_RAILCOM_LOCO);
    EXPECT_EQ(zs2.AddressKind(24), KIND_NONE);
    // Linear addresses count 256 per bus, so 512 is address 0 of bus 2. A slot takes six addresses
    // there, and 0 to 95 make sixteen groups; 96 is the first address behind them.
    EXPECT_EQ(zs2.AddressKind(512 + 95), KIND_LOCO);  // the ZS2's SX2 slots
    EXPECT_EQ(zs2.AddressKind(512 + 96), KIND_NONE);
}

// The name becomes the suffix of the test's name, so it must be unique and alphanumeric. An empty
// byte text stands for a subtype that sends nothing in Init.
struct InitCase {
    const char* name;
    int subtype;
    const char* bytes;
};

class SelectrixInit : public SelectrixStation, public testing::WithParamInterface<InitCase> {};

TEST_P(SelectrixInit, SendsTheStationsStartBytes) {
    SxInterface& driver = Open(GetParam().subtype);
    ASSERT_EQ(driver.Init(FeedbackStart, FeedbackCount), 0);
    EXPECT_TRUE(Eventually([&] { return ArrivedSoFar(GetParam().bytes); }))
        << HexText(station_.Received());
}

// In the Muet case the same four bytes, 71 04 00 6F, go out twice: once after FE 00 selects bus 0
// and once after FE 01 selects bus 1.
INSTANTIATE_TEST_SUITE_P(
    Subtypes, SelectrixInit,
    testing::Values(InitCase{"Selectrix", SUBTYPE_SELECTRIX, ""},
                    InitCase{"Muet", SUBTYPE_MUET,
                             "71 01 FE 00 71 04 00 6F FE 01 71 04 00 6F"},
                    InitCase{"Zs1", SUBTYPE_ZS1, "FE 90"},
                    InitCase{"Fcc", SUBTYPE_FCC, ""},
                    InitCase{"Zs2", SUBTYPE_ZS2, "FD 40 FD 80"}),
    [](const testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

// Init blocks on each answer, so all three exchanges are queued before it is called and none may
// be left when it returns. The two 0x03 frames differ only in their first data byte, the bus
// number.
TEST_F(SelectrixStation, Rmx950InitAsksForTheBusesOnceAccepted) {
    station_.Expect(Hex("7D 05 00 00 78"), Frame(0x00, {0x00}));
    station_.Expect(Frame(0x03, {0x00, 0x20}), Frame(0x04, {0x20}));
    station_.Expect(Frame(0x03, {0x01, 0x20}), Frame(0x04, {0x20}));
    SxInterface& rmx = Open(SUBTYPE_RMX950);
    EXPECT_EQ(rmx.Init(FeedbackStart, FeedbackCount), 0);
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
}

// The manual clock stands still unless the test moves it, so the first poll falls inside the
// hold-off however slowly the test runs. STOP has put 0 into the image; the station's 0x80 counts
// as a change only after the hold-off, and only once. QueryStatus returns 0 here but leaves its
// argument untouched, hence the -1.
TEST_F(SelectrixStation, StatusReportsWaitForTheHoldOffAfterGoAndStop) {
    ManualClock& clock = clock_;
    station_.Answer({0x7F}, {0x7F, 0x80});
    SxInterface& muet = Open(SUBTYPE_MUET, clock);
    ASSERT_EQ(muet.Init(FeedbackStart, FeedbackCount), 0);
    ASSERT_EQ(muet.SendStop(), 0);
    EXPECT_EQ(muet.ImageByte(StatusAddress), 0);
    bool on = false;
    EXPECT_FALSE(muet.PollStatus(on)) << "within 3 s of the STOP";
    clock.Advance(SxInterface::StatusHoldOffMs);
    ASSERT_TRUE(muet.PollStatus(on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(muet.PollStatus(on)) << "no change";
    int status = -1;
    EXPECT_EQ(muet.QueryStatus(status), 0);
    EXPECT_EQ(status, -1);
    ASSERT_EQ(muet.SendGo(), 0);
    // Only the end is compared because the start bytes come first. The text reads as STOP (FF 00),
    // the status requests (7F) and GO (FF 80).
    EXPECT_TRUE(Eventually([&] { return EndsWith(HexText(station_.Received()), "FF 00 7F 7F 7F 7F FF 80"); }))
        << HexText(station_.Received());
}

TEST_F(SelectrixStation, StatusPollWithoutAnAnswerReportsNothingAfterASecond) {
    ManualClock& clock = clock_;
    SxInterface& zs1 = Open(SUBTYPE_ZS1, clock);
    // PollStatus blocks until its deadline on the manual clock, so it needs its own thread while
    // this one moves the time.
    auto polled = std::async(std::launch::async, [&] {
        bool on = false;
        return zs1.PollStatus(on);
    });
    AdvanceWhenWaiting(clock, SxInterface::AnswerWaitMs);
    EXPECT_FALSE(polled.get());
}

// On the FCC a command is bus, address with bit 7 set, and value, answered by one byte. GO is sent
// to bus 0 and then to bus 1. Since SendGo returns after the replies, Arrived() can be compared at
// once. The STOP has no queued exchange and therefore ends with ResultNoReply.
TEST_F(SelectrixStation, FccTrackPowerAsksBothBusesAndThePlainInterfaceReadsItsStatus) {
    station_.Expect({0x00, 0xFF, 0x80}, {0x00});
    station_.Expect({0x01, 0xFF, 0x80}, {0x00});
    SxInterface& fcc = Open(SUBTYPE_FCC);
    EXPECT_EQ(fcc.SendGo(), 0);
    EXPECT_EQ(Arrived(), "00 FF 80 01 FF 80");
    EXPECT_EQ(fcc.SendStop(), SxInterface::ResultNoReply) << "no reply to the STOP";

    station_.Expect({StatusReadAddress, 0x00}, {0x80});
    SxInterface& plain = Open(SUBTYPE_SELECTRIX);
    bool on = false;
    EXPECT_TRUE(plain.PollStatus(on));
    EXPECT_TRUE(on);
}

TEST_F(SelectrixStation, TurnoutCommandsSendTheWholeByte) {
    SxInterface& muet = Open(SUBTYPE_MUET);
    muet.HandleBusValue(0, 1, 0xFF);
    // Accessory 13: byte 1, mask 0x04, new bits 0x01 → only bit 2 cleared.
    ASSERT_EQ(muet.SendTurnoutCommand(13, 0x0401), 0);
    EXPECT_EQ(muet.ImageByte(1), 0xFB);
    // Accessory 2401 is bit 1 of linear address 300, which is address 44 on bus 1. That gives the
    // select FE 01, then 0xAC (0x80 | 44) and the value 0x02. The first command needs no select
    // because it is for bus 0.
    ASSERT_EQ(muet.SendTurnoutCommand(300 * 8 + 1, 1), 0);
    EXPECT_TRUE(Eventually([&] { return ArrivedSoFar("81 FB FE 01 AC 02"); }))
        << HexText(station_.Received());
}

// Accessory 82 is bit 2 of address 10, hence 0x8A and 0x04; switching it back clears the bit
// again. The reply byte is passed on unchanged as the result, so 7 comes back as 7.
TEST_F(SelectrixStation, FccTurnoutReplyIsTheResult) {
    station_.Expect({0x00, 0x8A, 0x04}, {0x00});
    station_.Expect({0x00, 0x8A, 0x00}, {0x07});
    SxInterface& fcc = Open(SUBTYPE_FCC);
    EXPECT_EQ(fcc.SendTurnoutCommand(82, 1), 0);
    EXPECT_EQ(fcc.SendTurnoutCommand(82, 0), 7);
}

TEST_F(SelectrixStation, ReportsOfLocosAccessoriesAndFeedbackWithAMut8i) {
    SxInterface& muet = Open(SUBTYPE_MUET);
    ASSERT_EQ(muet.Init(FeedbackStart, FeedbackCount), 0);
    // Garbage, a report split over two writes, and each kind of address.
    station_.Push(Hex("12 80"));
    station_.Push(Hex("05 45"));
    station_.Push(Hex("80 0A 05"));
    station_.Push(Hex("80 14 01"));
    station_.Push(Hex("80 15 04"));  // occupancy on port 2
    station_.Push(Hex("80 17 4B"));  // the loco address 75
    station_.Push(Hex("80 16 2A"));  // counter 1, occupied, port 2
    // The byte at 22 is pushed last because it triggers the detector report, which needs the loco
    // address from 23. In 0x2A the low three bits are port 2 and the next bit is the occupancy;
    // port 2 of feedback byte 1 is sensor 8 + 2 = 10. Once this report is there, the earlier bytes
    // have been decoded too, so the lines can be compared without waiting.
    ASSERT_TRUE(Eventually([&] { return Detectors().size() == 1; }));
    EXPECT_EQ(Detectors()[0], "10 75 Sx RailCom");
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{
                                    "loco 5 -1 5 1 1 CFFFFFFF -1",
                                    "turnout 80 -1 0 1",
                                    "turnout 82 -1 0 1",
                                    "byte 0 80",
                                    "byte 1 20",
                                }));
    // The same counter again reports nothing; reports off keep feedback back.
    reports_.sensorReportsOn = false;
    station_.Push(Hex("80 16 2A 80 14 03"));
    // The image changes even with reports off. As 20 comes behind the repeated 22, its new value
    // shows that the repeat has been handled as well.
    ASSERT_TRUE(Eventually([&] { return muet.ImageByte(20) == 0x03; }));
    EXPECT_EQ(Detectors().size(), 1u);
    EXPECT_EQ(reports_.Count(), 5u);
}

TEST_F(SelectrixStation, Zs2SlotGroupsReportTheirLoco) {
    SxInterface& zs2 = Open(SUBTYPE_ZS2);
    ASSERT_EQ(zs2.Init(FeedbackStart, FeedbackCount), 0);
    // Slot 1 (bus 2, addresses 6..11): SX2 loco 1234, F0, speed 20 with bit 7 set, F1 and F9.
    station_.Push(Hex("02 06 04 02 07 18"));
    station_.Push(Hex("02 08 8A 02 09 94 02 0A 01 02 0B 01"));
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 4; }));
    // 1234 is sent as 12 × 2 = 0x18 and 34 × 4 = 0x88, with 0x02 added for F0, giving 0x8A. The
    // speed byte 0x94 is 0x80 + 20, and the set bit 7 is direction 0. F0, F1 and F9 make 1 + 2 +
    // 512 = 515.
    EXPECT_EQ(reports_.Lines().back(), "loco 1234 -1 20 515 0 CFFFFFFF -1");
}

TEST_F(SelectrixStation, PlainInterfaceReadsFeedbackWithTheRailComBytes) {
    SxInterface& plain = Open(SUBTYPE_SELECTRIX);
    ASSERT_EQ(plain.Init(FeedbackStart, 2), 0);  // 20 and 21; 22, 23 are the Mut8i's
    // The plain interface is asked for each address with a zero byte behind it. Two feedback bytes
    // are requested, yet four addresses are read, because the RailCom pair belongs to the module
    // at 21. Only the two feedback bytes go into the array, with their bits reversed.
    station_.Expect({20, 0x00}, {0x01});
    station_.Expect({21, 0x00}, {0x04});
    station_.Expect({22, 0x00}, {0x0A});
    station_.Expect({23, 0x00}, {0x4B});
    std::array<std::atomic<uint8_t>, 2> bytes{};
    ASSERT_EQ(plain.ReadSensors(bytes.data(), FeedbackStart, 2), 0);
    EXPECT_EQ(bytes[0].load(), 0x80);
    EXPECT_EQ(bytes[1].load(), 0x20);
    EXPECT_EQ(Detectors(), std::vector<std::string>{"10 75 Sx RailCom"});
    EXPECT_EQ(Open(SUBTYPE_MUET).ReadSensors(bytes.data(), FeedbackStart, 2),
              SxInterface::ResultInvalidSlot);
}

TEST_F(SelectrixStation, PlainInterfacePollsChangedLocosAndAccessories) {
    SxInterface& plain = Open(SUBTYPE_SELECTRIX);
    ASSERT_EQ(plain.Init(FeedbackStart, FeedbackCount), 0);
    station_.Expect({5, 0x00}, {0x45});
    // The second poll reads the same 0x45 again and must add no line. The byte holds speed 5 in
    // its low five bits, F0 in bit 6 and direction 1 as a clear bit 5.
    station_.Expect({5, 0x00}, {0x45});
    station_.Expect({10, 0x00}, {0x01});
    ASSERT_EQ(plain.PollLocos(), 0);
    ASSERT_EQ(plain.PollLocos(), 0);
    ASSERT_EQ(plain.PollAccessories(), 0);
    EXPECT_EQ(reports_.Lines(),
              (std::vector<std::string>{"loco 5 -1 5 1 1 CFFFFFFF -1", "turnout 80 -1 0 1"}));
}

TEST_F(SelectrixStation, FccFeedbackReadCarriesBothBusesAndTheStatus) {
    SxInterface& fcc = Open(SUBTYPE_FCC);
    ASSERT_EQ(fcc.Init(FeedbackStart, FeedbackCount), 0);
    // The reply is two blocks of 113 bytes, one per bus, each with its status as the last byte:
    // 112 for bus 0 and 113 + 112 = 225 for bus 1. Index 113 + 7 is therefore address 7 of bus 1
    // and lands at 256 + 7 in the image.
    std::vector<uint8_t> all(226, 0);
    all[20] = 0x01;
    all[112] = 0x01;  // the status of bus 0 and of bus 1
    all[225] = 0x01;
    all[113 + 7] = 0x33;
    station_.Expect({0x78, 0x03}, all);
    // A null target is accepted; the values still reach the image and the reports.
    ASSERT_EQ(fcc.ReadSensors(nullptr, FeedbackStart, FeedbackCount), 0);
    EXPECT_EQ(fcc.ImageByte(256 + 7), 0x33);
    const std::vector<std::string> lines = reports_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "byte 0 80"), lines.end());
    bool on = false;
    EXPECT_TRUE(fcc.PollStatus(on)) << "the status came with the read";
    EXPECT_TRUE(on);
}

TEST_F(SelectrixStation, FormatAndVersionTexts) {
    station_.Expect({0x00, 0x6E, 0x00}, {0x04});
    station_.Expect({0x81}, Hex("81 00 00 00 00 02 05"));
    station_.Expect({0x83, 0xA0, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00});
    SxInterface& fcc = Open(SUBTYPE_FCC);
    std::string text;
    EXPECT_EQ(fcc.GetRailFormatText(text), 0);
    EXPECT_EQ(text, "SX1 + SX2 + DCC");
    EXPECT_EQ(fcc.GetVersion(text), 0);
    EXPECT_EQ(text, "FCC: 2.5");
    EXPECT_EQ(fcc.ChangeRailFormat(), 0);
    // No exchange is left for this second format query, so it fails and the text carries the error
    // number instead of a format. The version above came from the last two reply bytes, 02 and 05.
    EXPECT_NE(fcc.GetRailFormatText(text), 0);
    EXPECT_EQ(text, "Fehler: 13");

    SxInterface& muet = Open(SUBTYPE_MUET);
    EXPECT_EQ(muet.GetRailFormatText(text), 0);
    EXPECT_EQ(text, "(keine Formatumschaltung)");
    EXPECT_EQ(muet.GetVersion(text), 0);
    EXPECT_EQ(text, "Müt Zentrale");
}

TEST_F(SelectrixStation, Zs2FormatIsReportedOnItsAddress) {
    // The answer has the form of a bus report: bus 0, address 0x6E, value 6. The format text is
    // made from that value.
    station_.Expect(Hex("6E 00 E8 00 E9 00 EA 00"), Hex("00 6E 06"));
    SxInterface& zs2 = Open(SUBTYPE_ZS2);
    ASSERT_EQ(zs2.Init(FeedbackStart, FeedbackCount), 0);
    std::string text;
    EXPECT_EQ(zs2.GetRailFormatText(text), 0);
    EXPECT_EQ(text, "Nur DCC");
}

// --- Loco commands ---

LocoCommand Loco(int address, int decoder, int step, int direction, int functions,
                 uint32_t mask) {
    // The step count and protocol class come from the decoder table, so the decoder must be a
    // valid index into it. The casts narrow the numbers to the command's field sizes without a
    // range check.
    LocoCommand command;
    command.Address = static_cast<int16_t>(address);
    command.DecoderType = decoder;
    command.SpeedStep = static_cast<int16_t>(step);
    command.Direction = static_cast<uint8_t>(direction);
    command.FunctionBits = functions;
    command.ChangedMask = mask;
    command.SpeedSteps = static_cast<int16_t>(DecoderTypes[decoder].HighestStep);
    command.ProtocolClass = DecoderTypes[decoder].Protocol;
    return command;
}
// The two highest mask bits mark a speed change, while bit n marks a change of function n.
// Stations with separate speed and function frames send only what the mask names; a classic loco
// byte carries speed, direction, F0 and F1 together.
constexpr uint32_t Speed = 0xC0000000;

TEST_F(SelectrixStation, ClassicLocoBytesWithTheBusSelect) {
    SxInterface& muet = Open(SUBTYPE_MUET);
    ASSERT_EQ(muet.SendLoco(Loco(300, DECODER_SELECTRIX, 10, 0, 1, Speed)), 0);
    EXPECT_EQ(muet.ImageByte(300), 0x6A);
    ASSERT_EQ(muet.SendLoco(Loco(301, DECODER_DCC28, 28, 1, 2, Speed)), 0);
    // A loco without steps counts as a 31-step one.
    LocoCommand noSteps = Loco(5, DECODER_SELECTRIX, 12, 1, 0, Speed);
    noSteps.SpeedSteps = 0;
    ASSERT_EQ(muet.SendLoco(noSteps), 0);
    ASSERT_EQ(muet.StopLoco(301), 0);
    // 0x6A is F0 (0x40), direction 0 (0x20) and step 10. For loco 301, step 28 of 28 becomes 31,
    // and with F1 (0x80) the byte is 0x9F. A bus select goes out only when the bus changes, so 301
    // follows 300 without one. Stopping sends a zero byte, which clears the functions too.
    EXPECT_TRUE(Eventually([&] { return ArrivedSoFar("FE 01 AC 6A AD 9F FE 00 85 0C FE 01 AD 00"); }))
        << HexText(station_.Received());
}

TEST_F(SelectrixStation, Dcc27StepTwentyEightOnThePlainInterface) {
    SxInterface& plain = Open(SUBTYPE_SELECTRIX);
    // Step 28 of the 27-step decoder counts as 27, and the division rounds down: 29.9 becomes 29 =
    // 0x1D.
    ASSERT_EQ(plain.SendLoco(Loco(3, DECODER_DCC27, 28, 1, 0, Speed)), 0);
    ASSERT_EQ(plain.SendLoco(Loco(4, DECODER_DCC28, 28, 1, 0, Speed)), 0);
    // 27 × 31 / 28 = 29; 28 steps of 28 are 31.
    EXPECT_TRUE(Eventually([&] { return ArrivedSoFar("83 1D 84 1F"); }))
        << HexText(station_.Received());
}

TEST_F(SelectrixStation, FccRegistersALocoInASlotOnce) {
    // The FCC answers the registration with slot 5, which the later frames carry. The speed byte
    // is the step plus one, with bit 7 for direction 1: step 1 gives 0x02 and step 20 gives 0x95.
    // The second command has no registration frame because the driver remembers the slot.
    station_.Expect(Hex("79 01 00 0C 81"), {0x05});
    station_.Expect(Hex("79 13 05 02 00"), {0x00});
    station_.Expect(Hex("79 13 05 95 00"), {0x00});
    station_.Expect(Hex("79 05 05 02 00"), {0x00});
    station_.Expect(Hex("79 16 05 02 01"), {0x00});
    SxInterface& fcc = Open(SUBTYPE_FCC);
    EXPECT_EQ(fcc.SendLoco(Loco(3, DECODER_DCC28, 1, 0, 0, Speed)), 0);
    EXPECT_EQ(fcc.SendLoco(Loco(3, DECODER_DCC28, 20, 1, 0, Speed)), 0);
    // F0 and F2 and F9.
    EXPECT_EQ(fcc.SendLoco(Loco(3, DECODER_DCC28, 20, 1, 1 | 4 | 0x200, 0x205)), 0);
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
    // Selectrix locos on the FCC are classic bus bytes with a reply.
    station_.Expect({0x00, 0x85, 0x2A}, {0x00});
    EXPECT_EQ(fcc.SendLoco(Loco(5, DECODER_SELECTRIX, 10, 0, 0, Speed)), 0);
    // Mfx has no FCC format: nothing is sent.
    EXPECT_EQ(fcc.SendLoco(Loco(9, DECODER_MFX, 3, 0, 0, Speed)), SxInterface::ResultFormatNotAddable);
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
}

TEST_F(SelectrixStation, FccSlotsRunOutAfterThirtyTwoAndRefuseAnInvalidNumber) {
    SxInterface& fcc = Open(SUBTYPE_FCC);
    // Valid slots are 0 to 31, so the answer 0x20 is refused. It uses up nothing, since 32
    // registrations still succeed afterwards.
    station_.Expect(Hex("79 01 00 04 81"), {0x20});
    EXPECT_EQ(fcc.SendLoco(Loco(1, DECODER_DCC28, 1, 0, 0, Speed)), SxInterface::ResultInvalidSlot);
    for (int n = 0; n < 32; ++n) {
        const auto a = static_cast<uint8_t>(10 + n);
        station_.Expect({0x79, 0x01, 0x00, static_cast<uint8_t>(a * 4), 0x81}, {static_cast<uint8_t>(n)});
        station_.Expect({0x79, 0x13, static_cast<uint8_t>(n), 0x02, 0x00}, {0x00});
        ASSERT_EQ(fcc.SendLoco(Loco(a, DECODER_DCC28, 1, 0, 0, Speed)), 0) << n;
    }
    // Moves the mark past the registrations, so that the empty text below proves the driver
    // refused the next loco without asking the station.
    Arrived();
    EXPECT_EQ(fcc.SendLoco(Loco(60, DECODER_DCC28, 1, 0, 0, Speed)), SxInterface::ResultNoFreeSlot);
    EXPECT_EQ(Arrived(), "");
}

TEST_F(SelectrixStation, Zs2ClaimsAnSx2SlotAndDrivesIt) {
    SxInterface& zs2 = Open(SUBTYPE_ZS2);
    ASSERT_EQ(zs2.Init(FeedbackStart, FeedbackCount), 0);
    ASSERT_EQ(zs2.SendLoco(Loco(1234, DECODER_SX2, 40, 0, 0, Speed)), 0);
    ASSERT_EQ(zs2.SendLoco(Loco(1234, DECODER_SX2, 40, 0, 1 | 2, 3)), 0);
    EXPECT_TRUE(Eventually([&] {
        // Behind the start bytes, FE 02 selects bus 2 and the first command fills the free slot 0:
        // format, address and speed, with 0xA8 being 0x80 + 40. The second command rewrites only
        // the function bytes, where F0 shares byte 2 with the address and turns 0x88 into 0x8A.
        return ArrivedSoFar("FD 40 FD 80 FE 02 80 04 81 18 82 88 83 A8 82 8A 84 01 85 00");
    })) << HexText(station_.Received());
}

TEST_F(SelectrixStation, Zs2WithAllSlotsTaken) {
    SxInterface& zs2 = Open(SUBTYPE_ZS2);
    ASSERT_EQ(zs2.Init(FeedbackStart, FeedbackCount), 0);
    // A nonzero first byte in a group of six marks its slot as taken, even if no loco address
    // follows.
    for (int g = 0; g < Zs2SlotCount; ++g) zs2.HandleBusValue(2, g * 6, 1);
    EXPECT_EQ(zs2.SendLoco(Loco(1234, DECODER_SX2, 40, 0, 0, Speed)), SxInterface::ResultNoFreeSlot);
}

}  // namespace
