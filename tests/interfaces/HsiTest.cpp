/*
 * Checks the HSI-88 support in two layers. The protocol functions are called directly with byte
 * streams: ReplyParser turns them into replies, and ApplyModuleReport writes the module reports
 * among these into the bus bytes. LDT_HSI then does the same work behind a pseudo-terminal, where
 * a report that changes a byte is also posted to the station reports. A driver is used in the
 * order open, Init, SendGo, Stop, close, and a manual clock stands in for real waiting where a
 * timeout is tested.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "interfaces/HsiDriver.h"
#include "interfaces/HsiProtocol.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

namespace {

TEST(HsiCommands, AreTheInterfacesBytes) {
    // The arguments count feedback bytes and the command carries modules of two bytes each, so 4,
    // 0 and 2 go out as 02 00 01.
    EXPECT_EQ(hsi::GoCommand(4, 0, 2), Hex("73 02 00 01 0D"));
    EXPECT_EQ(hsi::StopCommand(false), Hex("73 00 00 00 0D"));
    EXPECT_EQ(hsi::StopCommand(true), Hex("65 0D"));
    EXPECT_EQ(hsi::VersionCommand(), Hex("76 0D"));
}

// left, middle and right are byte counts like those of GoCommand; result is 0 when accepted and 87
// when refused.
struct ModuleLimitCase {
    const char* name;
    bool overCan;
    int left, middle, right;
    int result;
};

class HsiModuleLimits : public testing::TestWithParam<ModuleLimitCase> {};

TEST_P(HsiModuleLimits, RefuseMoreModulesThanTheConnectionTakes) {
    const ModuleLimitCase& c = GetParam();
    EXPECT_EQ(hsi::CheckModuleCount(c.overCan, c.left, c.middle, c.right), c.result);
}

// 20 + 20 + 20 bytes make 30 modules and pass. 20 + 20 + 24 make 32, which is too many unless the
// connection runs over CAN. 100 + 100 make 100 modules, too many even there.
INSTANTIATE_TEST_SUITE_P(
    Chains, HsiModuleLimits,
    testing::Values(ModuleLimitCase{"ThirtyModules", false, 20, 20, 20, 0},
                    ModuleLimitCase{"ThirtyTwoModules", false, 20, 20, 24, 87},
                    ModuleLimitCase{"ThirtyTwoOverCan", true, 20, 20, 24, 0},
                    ModuleLimitCase{"HundredOverCan", true, 100, 100, 0, 87}),
    [](const auto& info) { return std::string(info.param.name); });

// What the reader makes of a stream: the replies' kinds and the feedback bytes a report of
// up to `modules` modules writes into an 8-byte bus.
struct StreamCase {
    const char* name;
    const char* stream;
    std::vector<hsi::Reply::Kind> kinds;
    // Cases that list fewer than eight values have zeros in the rest, so empty braces mean that no
    // byte was written.
    std::array<uint8_t, 8> bytes;
    // Four modules of two bytes match the 8-byte bus; cases set another value to test the module
    // limit and the bus length separately.
    int modules = 4;
};

class HsiStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(HsiStreams, GiveTheRepliesAndBytes) {
    const StreamCase& c = GetParam();
    const std::vector<uint8_t> stream = Hex(c.stream);
    // Whole and byte by byte: a reply split across reads makes the same.
    for (const bool split : {false, true}) {
        // A new parser and cleared bytes for each pass, since a parser keeps an unfinished reply
        // between calls to Feed.
        hsi::ReplyParser parser;
        std::vector<hsi::Reply> replies;
        if (split) {
            for (const uint8_t b : stream)
                for (hsi::Reply& r : parser.Feed(&b, 1)) replies.push_back(std::move(r));
        } else {
            replies = parser.Feed(stream.data(), stream.size());
        }
        std::vector<hsi::Reply::Kind> kinds;
        std::array<uint8_t, 8> bytes{};
        for (const hsi::Reply& r : replies) {
            kinds.push_back(r.What);
            // Other kinds carry no inputs and must leave the bus as it is.
            if (r.What == hsi::Reply::Kind::Modules)
                hsi::ApplyModuleReport(r.Modules, c.modules, bytes.data(), 8);
        }
        EXPECT_EQ(kinds, c.kinds) << (split ? "split" : "whole");
        EXPECT_EQ(bytes, c.bytes) << (split ? "split" : "whole");
    }
}

using K = hsi::Reply::Kind;
// Module n belongs to bytes 2n - 2 and 2n - 1, its data bytes swapped and mirrored: 00 03 for
// module 1 gives C0 00. A module outside the limit is passed over while the rest of its report
// still counts. Module 5 would need bytes 8 and 9, so the bus length stops it even with a limit of
// 99. A count of hex 65, 101 modules, makes the reply Bad. After a Bad reply reading resumes
// behind the next CR, and a run of garbage gives one Skipped, not one per byte.
INSTANTIATE_TEST_SUITE_P(
    Replies, HsiStreams,
    testing::Values(
        StreamCase{"ModuleThreeReversed", "69 01 03 80 01 0D", {K::Modules}, {0, 0, 0, 0, 0x80, 0x01}},
        StreamCase{"EmptyReport", "69 00 0D", {K::Modules}, {}},
        StreamCase{"ModuleZeroSkipped", "6D 02 00 FF FF 01 01 00 0D", {K::Modules}, {0x00, 0x80}},
        StreamCase{"ModuleBeyondTheChains", "69 02 02 01 00 03 00 01 0D", {K::Modules},
                   {0, 0, 0, 0x80}, 2},
        StreamCase{"ModuleBeyondTheBusBytes", "69 01 05 00 01 0D", {K::Modules}, {}, 99},
        StreamCase{"NoCrAfterTheGroupsSkipsToTheNextCr",
                   "69 01 01 00 01 55 66 0D 69 01 02 00 01 0D", {K::Bad, K::Modules},
                   {0, 0, 0x80, 0}},
        StreamCase{"TooManyModules", "69 65 01 0D 69 01 01 00 03 0D", {K::Bad, K::Modules},
                   {0xC0, 0}},
        StreamCase{"GarbageBeforeAReport", "41 42 43 0D 0D 69 01 01 01 00 0D",
                   {K::Skipped, K::Modules}, {0x00, 0x80}},
        StreamCase{"SetUpAndVersion", "73 03 0D 56 31 2E 30 0D", {K::SetUp, K::Version}, {}},
        StreamCase{"SetUpWithoutCr", "73 03 44 0D", {K::Bad}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The overlong text must yield a single Bad and end at its CR, so that the version behind it is
// still recognised. The text of a version keeps its leading V and loses the CR.
TEST(HsiStreams, AVersionLongerThanTheBufferIsDropped) {
    std::vector<uint8_t> stream{'V'};
    stream.insert(stream.end(), hsi::ReplyCapacity + 5, 'x');
    stream.push_back(hsi::Cr);
    const std::vector<uint8_t> next = Hex("56 32 0D");
    stream.insert(stream.end(), next.begin(), next.end());
    hsi::ReplyParser parser;
    const std::vector<hsi::Reply> replies = parser.Feed(stream.data(), stream.size());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].What, K::Bad);
    EXPECT_EQ(replies[1].What, K::Version);
    EXPECT_EQ(replies[1].Text, "V2");
}

// A cell shows the module number less one and the two data bytes in swapped order, so module 1
// with 80 01 reads 0: 01 80. With its comma a cell is ten characters wide, and -- follows the last
// one.
TEST(HsiLog, ShowsTheFirstModulesInTenCharacterCells) {
    const std::vector<hsi::ModuleInputs> modules{{1, 0x80, 0x01}, {2, 0x00, 0xFF}};
    EXPECT_EQ(hsi::ReportCells(modules), " 0: 01 80, 1: FF 00,--");
}

// The driver against a simulated HSI-88 on a pseudo-terminal.
class HsiDriverTest : public testing::Test {
  protected:
    // The chains need six of the eight bytes, which leaves room to see whether a module beyond
    // them writes anything.
    void SetUp() override {
        ASSERT_EQ(driver_.OpenPort(unit_.DevicePath()), 0);
        bus_.Bytes = bytes_.data();
        bus_.ByteCount = static_cast<int>(bytes_.size());
        bus_.Left = 4;  // two modules
        bus_.Right = 2;  // and one
    }
    // Closed here, so that the destructor's pause after the stop does not wait on the clock.
    void TearDown() override { driver_.ClosePort(); }
    // Loads the atomics one by one while the driver may be writing, so the copy need not show a
    // single moment.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> copy;
        for (const auto& b : bytes_) copy.push_back(b.load());
        return copy;
    }

    SimulatedStation unit_{SimulatedStation::Transport::Pty};
    RecordingStationReports reports_{2};
    ManualClock clock_;
    // Declared after the reports and the clock it is given, and therefore destroyed before them.
    LDT_HSI driver_{reports_, "", clock_};
    std::array<std::atomic<uint8_t>, 8> bytes_{};
    FeedbackBusSetup bus_;
};

TEST_F(HsiDriverTest, SetsUpReportsAndStops) {
    ASSERT_EQ(driver_.Init(bus_), 0);
    // 4 + 2 bytes at two per module.
    EXPECT_EQ(driver_.ModuleCount(), 3);
    unit_.Expect(Hex("73 02 00 01 0D"), Hex("73 03 0D"));
    ASSERT_EQ(driver_.SendGo(), 0);
    ASSERT_TRUE(Eventually([&] { return unit_.ExpectedLeft() == 0; }));

    // Split across two reads, with a module beyond the chains that writes nothing.
    unit_.Push(Hex("69 02 02 80"));
    unit_.Push(Hex("01 04 FF FF 0D"));
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 1; }));
    EXPECT_EQ(Bytes(), Hex("00 00 80 01 00 00 00 00"));
    EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"changed"});

    unit_.Push(Hex("69 00 0D"));  // nothing changed: nothing posted
    reports_.sensorReportsOn = false;
    // With reports switched off the byte still has to be written: 02 mirrored is 40, in byte 0.
    // Count staying at 1 covers this report and the empty one.
    unit_.Push(Hex("6D 01 01 00 02 0D"));
    ASSERT_TRUE(Eventually([&] { return Bytes()[0] == 0x40; }));
    EXPECT_EQ(reports_.Count(), 1u);

    ASSERT_EQ(driver_.Stop(), 0);
    ASSERT_TRUE(Eventually([&] {
        const std::vector<uint8_t> got = unit_.Received();
        // Set-up and stop take five bytes each; the size check keeps end() - 5 inside the vector.
        return got.size() >= 10 && std::vector<uint8_t>(got.end() - 5, got.end()) ==
                                       Hex("73 00 00 00 0D");
    }));
}

TEST_F(HsiDriverTest, GarbageAndBadRepliesChangeNoByte) {
    ASSERT_EQ(driver_.Init(bus_), 0);
    // The first report has 44 where its CR belongs, so its FF FF must not reach module 1. A line
    // of garbage and a malformed set-up reply follow. SendGo is not called: reports are taken in
    // after Init alone.
    unit_.Push(Hex("69 01 01 FF FF 44 0D 13 37 0D 73 01 55 0D"));
    unit_.Push(Hex("69 01 02 00 01 0D"));
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 1; }));
    EXPECT_EQ(Bytes(), Hex("00 00 80 00 00 00 00 00"));
}

TEST_F(HsiDriverTest, ReadsTheVersionAndTimesOutWithout) {
    unit_.Answer(Hex("76 0D"), Hex("56 48 53 49 2D 38 38 0D"));
    std::string text = "old";
    ASSERT_EQ(driver_.GetVersion(text), 0);
    EXPECT_EQ(text, "VHSI-88");

    SimulatedStation silent{SimulatedStation::Transport::Pty};
    // Opening again moves the driver to a unit that has no answers scripted.
    ASSERT_EQ(driver_.OpenPort(silent.DevicePath()), 0);
    int result = -1;
    std::thread asking([&] { result = driver_.GetVersion(text); });
    // Time may advance only once the other thread is waiting on the clock; otherwise its deadline
    // would be counted from the later time and the join would hang. 499 + 1 make up the timeout of
    // 500 ms.
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0; }));
    clock_.Advance(499);
    clock_.Advance(1);
    asking.join();
    EXPECT_EQ(result, ResultReadTimedOut);
    EXPECT_EQ(text, "VHSI-88");
    // silent is destroyed at the end of this body, before TearDown runs, so the driver lets go of
    // it here.
    driver_.ClosePort();
}

TEST(HsiDriverPorts, AFailingOpenGivesTheSystemErrorAndInitSix) {
    RecordingStationReports reports;
    LDT_HSI driver(reports, "");
    EXPECT_EQ(driver.OpenPort("/dev/quorailix-no-such-port"), ENOENT);
    EXPECT_EQ(driver.OpenUsb(""), ENODEV);
    FeedbackBusSetup bus;
    std::array<std::atomic<uint8_t>, 2> bytes{};
    bus.Bytes = bytes.data();
    EXPECT_EQ(driver.Init(bus), hsi::ResultNoPort);
    std::string text = "kept";
    // Without a port the result is 0 and the text is left alone, so the result does not tell a
    // caller whether a version was read.
    EXPECT_EQ(driver.GetVersion(text), 0);
    EXPECT_EQ(text, "kept");
}

TEST(HsiDriverPorts, UsbTakesNoSettings) {
    SimulatedStation unit{SimulatedStation::Transport::Pty};
    RecordingStationReports reports;
    LDT_HSI driver(reports, unit.DevicePath());
    StationConnection usb;
    // This port text makes Open use the device path given to the constructor, here the
    // pseudo-terminal.
    usb.PortText = "USB";
    ASSERT_EQ(driver.Open(usb), 0);
    unit.Answer(Hex("76 0D"), Hex("56 55 0D"));
    std::string text;
    EXPECT_EQ(driver.GetVersion(text), 0);
    EXPECT_EQ(text, "VU");
}

}  // namespace
