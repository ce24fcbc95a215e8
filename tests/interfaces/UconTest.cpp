/*
 * Checks the uCon protocol functions byte by byte and then the driver that uses them against a
 * simulated device over UDP. The simulated unit is scripted with request and answer pairs before a
 * driver call, and can push datagrams of its own, which the driver turns into lines in reports_.
 * Init asks for the identification with 0F, and the device type in the answer decides whether the
 * S88 or the manager start-up follows. The fixture's clock is manual, so its waits time out only
 * when a test moves it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "interfaces/UconDriver.h"
#include "interfaces/UconProtocol.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

namespace {

TEST(UconCommands, AreTheDevicesBytes) {
    EXPECT_EQ(ucon::S88ConfigurationCommand(4, 0, 2), Hex("34 AA 55 04 00 02 00 00 00 00 00"));
    EXPECT_EQ(ucon::PowerCommand(ucon::DeviceKind::S88Master, true), Hex("00 01"));
    EXPECT_EQ(ucon::PowerCommand(ucon::DeviceKind::Manager, false), Hex("9C FF 00"));
    // The second argument goes out times ten as a 16-bit number, high byte first: 870 = 0x0366.
    EXPECT_EQ(ucon::RailSpeedConfigurationCommand(9, 87), Hex("9B 09 03 66 00 00 00"));
    // Twenty letters are cut to 16, and the length byte 0x10 gives the length after the cut.
    EXPECT_EQ(ucon::ModuleTextCommand(3, "ABCDEFGHIJKLMNOPQRST"),
              Hex("9F 03 00 10 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"));
    EXPECT_EQ(ucon::BoosterOutputsCommand(5, true, false), Hex("90 05 01 00"));
}

TEST(UconValues, VoltsAndMilliamps) {
    EXPECT_DOUBLE_EQ(ucon::BoosterVolts(98), 12.0);
    EXPECT_DOUBLE_EQ(ucon::BoosterVolts(146), 17.0);
    // One count is 20 mA, so 15 gives 300.
    EXPECT_EQ(ucon::BoosterMilliamps(15), 300);
    EXPECT_EQ(ucon::VersionText(0x0102), "µCon V1.2");
}

struct AnswerCase {
    const char* name;
    const char* datagram;
    ucon::Answer::Kind kind;
    size_t entries;
};

class UconAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(UconAnswers, AreRecognisedByTypeCommandAndLength) {
    const std::vector<uint8_t> bytes = Hex(GetParam().datagram);
    const ucon::Answer answer = ucon::ParseAnswer(bytes.data(), bytes.size());
    EXPECT_EQ(answer.What, GetParam().kind);
    EXPECT_EQ(answer.Entries.size(), GetParam().entries);
}

using K = ucon::Answer::Kind;
// In the 30, 91 and 92 answers the third byte is an entry count. S88 data that is shorter than its
// count is ignored as a whole, while lists and booster values keep the entries that are complete:
// the list claims 5 entries of three bytes but carries 5 bytes, which is one entry and a
// remainder. An identification must have its exact length.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, UconAnswers,
    testing::Values(AnswerCase{"Ack", "21 00", K::Ack, 0},
                    AnswerCase{"S88Master", "21 0F 06 01 02", K::Identification, 0},
                    AnswerCase{"IdentificationTooLong", "21 0F 06 01 02 00", K::Ignored, 0},
                    AnswerCase{"S88Data", "21 30 01 01 AA 55", K::S88Data, 1},
                    AnswerCase{"S88DataShort", "21 30 02 01 AA 55", K::Ignored, 0},
                    AnswerCase{"ListCutToTheDatagram", "21 91 05 01 00 00 02 00", K::List, 1},
                    AnswerCase{"ValuesCutToTheDatagram", "21 92 03 01 80 05 06", K::BoosterValues, 1},
                    AnswerCase{"Reserved", "21 32 00", K::Ignored, 0},
                    AnswerCase{"Error", "3F 0F 01", K::Ignored, 0},
                    AnswerCase{"BoosterReport", "90 05 01 02", K::BoosterReport, 0},
                    AnswerCase{"OtherAnswerAcknowledges", "21 9A 00", K::Ack, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UconStatus, OfABoosterReport) {
    EXPECT_EQ(ucon::BoosterReportStatus(1, 2), 3);
    // -1 means that the report gives no status; the manager test below pushes the same pair and
    // expects nothing reported for it.
    EXPECT_EQ(ucon::BoosterReportStatus(1, 0), -1);
    EXPECT_EQ(ucon::BoosterReportStatus(0, 0), 0);
    EXPECT_EQ(ucon::BoosterReportStatus(1, 1), 1);
}

// The driver against a simulated uCon on loopback UDP.
class UconDriverTest : public testing::Test {
  protected:
    void SetUp() override {
        StationConnection connection;
        connection.Host = "127.0.0.1";
        ASSERT_EQ(driver_.Open(connection), 0);
        // The driver fills bytes_ through this pointer. Six bytes at two per module make a bus of
        // three modules.
        bus_.Bytes = bytes_.data();
        bus_.ByteCount = static_cast<int>(bytes_.size());
        bus_.Left = 4;
        bus_.Right = 2;
    }
    // An array of atomics cannot be copied, so each element is loaded into a plain vector for the
    // comparison.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> copy;
        for (const auto& b : bytes_) copy.push_back(b.load());
        return copy;
    }

    // Declared before driver_, because members are constructed in this order and the driver takes
    // the unit's port and references to the reports and the clock.
    SimulatedStation unit_{SimulatedStation::Transport::Udp};
    RecordingStationReports reports_{1};
    ManualClock clock_;
    TuConS88 driver_{reports_, clock_, unit_.Port()};
    std::array<std::atomic<uint8_t>, 6> bytes_{};
    FeedbackBusSetup bus_;
};

TEST_F(UconDriverTest, StartsAnS88MasterAndReportsItsInputs) {
    unit_.Answer(Hex("0F"), Hex("21 0F 06 01 02"));
    unit_.Expect(Hex("34 AA 55 04 00 02 00 00 00 00 00"), Hex("21 00"));
    // Module 1, module 3 and module 4, which lies beyond the bus.
    unit_.Expect(Hex("30"), Hex("21 30 03 01 AA 55 03 11 22 04 33 44"));
    ASSERT_EQ(driver_.Init(bus_), 0);
    EXPECT_EQ(driver_.Kind(), ucon::DeviceKind::S88Master);
    EXPECT_EQ(Bytes(), Hex("AA 55 00 00 11 22"));
    EXPECT_TRUE(driver_.SensorDataPending());
    std::string text;
    EXPECT_EQ(driver_.GetVersion(text), 0);
    EXPECT_EQ(text, "µCon V1.2");

    unit_.Expect(Hex("00 01"), Hex("21 00"));
    EXPECT_EQ(driver_.PowerOn(), 0);
    // Module 2 input 5 is sensor (2 - 1) * 16 + 5 - 1 = 20, counted from zero. The second entry
    // must add no line.
    unit_.Push(Hex("21 31 02 02 05 01 FF 01 01"));  // module 2 input 5 on; sensor 2079 + 2 beyond
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 1; }));
    EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"sensor 20 1"});
}

TEST_F(UconDriverTest, StartsAManagerWithItsBoostersAndRailSpeedModules) {
    unit_.Answer(Hex("0F"), Hex("21 0F 03 02 00"));
    unit_.Expect(Hex("9A 00"), Hex("21 00"));
    // Both lists use entries of three bytes, an address and a 16-bit value: 91 FF 01 gives
    // boosters 5 and 6, and 91 FF 02 gives rail speed module 9, which is then configured and sent
    // the greeting.
    unit_.Expect(Hex("91 FF 01"), Hex("21 91 02 05 01 00 06 00 01"));
    unit_.Expect(Hex("91 FF 02"), Hex("21 91 01 09 00 00"));
    unit_.Expect(Hex("9B 09 03 66 00 00 00"), Hex("21 00"));
    std::vector<uint8_t> text = Hex("9F 09 00 0F");
    const std::string greeting = TuConS88::ModuleGreeting;
    text.insert(text.end(), greeting.begin(), greeting.end());
    unit_.Expect(text, Hex("21 00"));
    ASSERT_EQ(driver_.Init(bus_), 0);
    EXPECT_EQ(unit_.ExpectedLeft(), 0u);
    const std::vector<UconBooster> boosters{{5, 0x0100}, {6, 0x0001}};
    EXPECT_EQ(driver_.Boosters(), boosters);
    EXPECT_EQ(driver_.Modules(), std::vector<int16_t>{9});

    unit_.Expect(Hex("92 FF"), Hex("21 92 02 05 92 0A 0B 07 01 01 01"));  // 7 is no booster
    ASSERT_EQ(driver_.RequestBoosterValues(), 0);
    EXPECT_EQ(driver_.Boosters()[0], (UconBooster{5, 0x0100, 0x92, 0x0A, 0x0B}));

    unit_.Push(Hex("90 05 01 02"));  // short circuit
    unit_.Push(Hex("90 05 01 00"));  // one output off: no status
    unit_.Push(Hex("90 07 02 02"));  // no such booster
    unit_.Push(Hex("21 9D 09 01 01 F4 00 01 00 00"));
    // The speed 0x01F4 = 500 was pushed last, so once its report is in, the three booster reports
    // before it have been handled too.
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 2; }));
    EXPECT_EQ(reports_.Statuses(), std::vector<int16_t>{3});
    EXPECT_EQ(reports_.Lines().back(), "speed 9 500");
    // A booster report gives a status but leaves the state read at start-up as it was.
    EXPECT_EQ(driver_.Boosters()[0].State, 0x0100);

    // Loco speed measuring takes each report once and writes on the first module.
    RailSpeedUnit& unit = driver_;
    int speed = 0;
    EXPECT_TRUE(unit.TakeRailSpeedReport(speed));
    EXPECT_EQ(speed, 500);
    EXPECT_FALSE(unit.TakeRailSpeedReport(speed));
    // The text has 15 characters, which is the 0F that ends the expected header.
    const std::string step = "Lok   3: FS   2";
    std::vector<uint8_t> stepText = Hex("9F 09 00 0F");
    stepText.insert(stepText.end(), step.begin(), step.end());
    unit_.Expect(stepText, Hex("21 00"));
    EXPECT_EQ(unit.SendRailSpeedText(step), 0);
    EXPECT_EQ(unit_.ExpectedLeft(), 0u);
}

TEST_F(UconDriverTest, ADatagramFromAnotherSenderIsIgnored) {
    UdpSocket stranger;
    UdpSettings settings;
    settings.remote = {"127.0.0.1", driver_.LocalAddress().port};
    ASSERT_EQ(stranger.Open(settings), 0);
    // Were this taken as the answer, the version would read V9.9.
    const std::vector<uint8_t> fake = Hex("21 0F 06 09 09");
    ASSERT_EQ(stranger.Send(fake.data(), fake.size()), 0);

    unit_.Answer(Hex("0F"), Hex("21 0F 06 01 02"));
    std::string text;
    ASSERT_EQ(driver_.GetVersion(text), 0);
    EXPECT_EQ(text, "µCon V1.2");
}

TEST_F(UconDriverTest, AMissingAnswerGives258) {
    // Runs `call` on a thread while the clock moves on whenever it waits.
    const auto whileClockRuns = [&](const std::function<void()>& call) {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            call();
            done = true;
        });
        while (!done) {
            // Moving the clock only while the call waits makes the time count against that wait;
            // an advance made before it began would not shorten it.
            if (clock_.WaitingCount() > 0) clock_.Advance(100);
            std::this_thread::yield();
        }
        caller.join();
    };
    std::string text;
    int result = 0;
    whileClockRuns([&] { result = driver_.GetVersion(text); });
    EXPECT_EQ(result, ResultReadTimedOut);
    EXPECT_EQ(text, "µCon error");
    whileClockRuns([&] { result = driver_.Init(bus_); });
    EXPECT_EQ(result, ResultReadTimedOut);
    EXPECT_EQ(driver_.Kind(), ucon::DeviceKind::Unknown);
}

TEST(UconDiscovery, FindsAnS88MasterOnly) {
    SimulatedStation master{SimulatedStation::Transport::Udp};
    master.Answer(Hex("0F"), Hex("21 0F 06 01 02"));
    std::string address;
    EXPECT_EQ(FinduConAddress(address, {"127.0.0.1", master.Port()}, PatienceMs), 0);
    EXPECT_EQ(address, "127.0.0.1");

    SimulatedStation manager{SimulatedStation::Transport::Udp};
    manager.Answer(Hex("0F"), Hex("21 0F 03 01 02"));
    // A manager also gives 0; that no S88 master was found shows in the address alone.
    EXPECT_EQ(FinduConAddress(address, {"127.0.0.1", manager.Port()}, PatienceMs), 0);
    EXPECT_EQ(address, "-.-.-.-");
}

TEST(UconOpen, WithoutAHostFails) {
    RecordingStationReports reports;
    TuConS88 driver(reports);
    EXPECT_NE(driver.Open(StationConnection{}), 0);
}

}  // namespace
