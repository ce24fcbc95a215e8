/*
 * Drives TInterface, one command-station slot, with a driver that records its calls, so routing,
 * results, counters, names and log text can be checked without hardware. A command enters the
 * station, which looks at product and port first, then at whether it has a driver, and hands it
 * on; the driver's fixed result comes back the same way. The station remembers the last accessory
 * address between commands, so a switch-off depends on the turnout command before it. The closing
 * tests put stations into the global slot array, where the loco list finds them by number.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Log.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"
#include "support/TestStations.h"

namespace {

// A driver that records what reached it and answers with a fixed result.
class RecordingDriver : public TestDriver {
  public:
    // Lives in the test and not in the driver, because the driver is moved into the station. The
    // lists must outlive the station that writes to them.
    struct Calls {
        std::vector<LocoCommand> locos;
        std::vector<AccessoryCommand> accessories;
        std::vector<int> offs;
    };
    RecordingDriver(Calls& calls, int result, bool functionsWithSpeed = false)
        : calls_(calls), result_(result), functionsWithSpeed_(functionsWithSpeed) {}

    int SendLoco(const LocoCommand& command) override {
        calls_.locos.push_back(command);
        return result_;
    }
    int SendAccessory(const AccessoryCommand& command) override {
        calls_.accessories.push_back(command);
        return result_;
    }
    int SwitchAccessoryOff(int address) override {
        calls_.offs.push_back(address);
        return result_;
    }
    bool SendsFunctionsWithSpeed() const override { return functionsWithSpeed_; }

  private:
    Calls& calls_;
    const int result_;
    const bool functionsWithSpeed_;
};

struct Product {
    uint8_t family;
    int16_t subtype;
};
constexpr Product NoProduct{FAMILY_NONE, 1};
constexpr Product Intellibox{FAMILY_P50X, 2};
constexpr Product Lenz{FAMILY_XPRESSNET, 1};
constexpr Product Ecos{FAMILY_ECOS, 1};  // reached over IP

std::unique_ptr<TInterface> MakeStation(int slot, Product product, const std::string& port,
                                        RecordingDriver::Calls& calls, int result = 0) {
    return std::make_unique<TInterface>(TestConnection(slot, port, product.family, product.subtype),
                                        std::make_unique<RecordingDriver>(calls, result));
}

const LocoCommand SampleLoco{3, 5, 1003, 17, 1, 1, 0x1F, 0xC0000000u, 1, 0, 28, 1};

TEST(CommandStationSlots, WhichStationsReachTheirDriver) {
    struct Case {
        const char* what;
        Product product;
        std::string port;
        bool reaches;
    };
    for (const Case& c : {
             Case{"keine", NoProduct, "/dev/ttyUSB0", false},
             Case{"no port", Lenz, "", false},
             Case{"old no port", Lenz, " - ", false},
             Case{"port 0", Lenz, "none", false},
             Case{"serial port", Lenz, "COM 3", true},
             Case{"USB", Lenz, "USB", true},
             Case{"device path", Lenz, "/dev/ttyUSB0", true},
             Case{"network product, port 0", Ecos, "none", true},
         }) {
        SCOPED_TRACE(c.what);
        RecordingDriver::Calls calls;
        auto station = MakeStation(1, c.product, c.port, calls, ResultCommandSent);
        EXPECT_EQ(station->HasNoDevice(), !c.reaches);
        // A slot without a device answers 0 and leaves its driver alone, so the caller sees no
        // error; otherwise the driver's result comes back unchanged.
        const int expected = c.reaches ? ResultCommandSent : 0;

        EXPECT_EQ(station->SendLocoCommand(SampleLoco), expected);
        EXPECT_EQ(station->SendTurnoutCommand(12, 1, false, 20001, 150, 0x0101), expected);
        // Takes no address: the station must use 12 from the turnout command above, so these two
        // calls cannot change places.
        EXPECT_EQ(station->SwitchLastAccessoryOff(), expected);

        if (c.reaches) {
            EXPECT_EQ(calls.locos, std::vector<LocoCommand>{SampleLoco});
            const AccessoryCommand sent{12, 1, 0, 20001, 150, 0x0101};
            EXPECT_EQ(calls.accessories, std::vector<AccessoryCommand>{sent});
            EXPECT_EQ(calls.offs, std::vector<int>{12});
        } else {
            EXPECT_TRUE(calls.locos.empty());
            EXPECT_TRUE(calls.accessories.empty());
            EXPECT_TRUE(calls.offs.empty());
        }
    }
}

TEST(CommandStationSlots, AStationWhoseDriverIsNotBuiltAnswersNoDevice) {
    TInterface withDevice(TestConnection(0, "COM 3", FAMILY_BIDIB, 1), NoDriver());
    EXPECT_EQ(withDevice.SendLocoCommand(SampleLoco), TInterface::ResultNoDriver);
    EXPECT_EQ(withDevice.SendTurnoutCommand(5, 0, true, 0, 100, 1), TInterface::ResultNoDriver);
    EXPECT_EQ(withDevice.SwitchLastAccessoryOff(), TInterface::ResultNoDriver);

    // The device check comes before the driver check: port "none" gives 0 even though the driver
    // is missing here too.
    TInterface withoutDevice(TestConnection(0, "none", FAMILY_BIDIB, 1), NoDriver());
    EXPECT_EQ(withoutDevice.SendLocoCommand(SampleLoco), 0);
    EXPECT_EQ(withoutDevice.SendTurnoutCommand(5, 0, true, 0, 100, 1), 0);
}

TEST(CommandStationSlots, TheSwitchOffTakesTheLastAccessoryAddress) {
    RecordingDriver::Calls calls;
    auto station = MakeStation(2, Lenz, "COM 1", calls);
    // 41 replaces 40 as the remembered address, so the single switch-off goes to 41 and turnout 40
    // gets none.
    station->SendTurnoutCommand(40, 0, true, 0, 100, 1);
    station->SendTurnoutCommand(41, 1, false, 0, 100, 1);
    EXPECT_EQ(station->LastAccessoryAddress(), 41);
    station->SendTurnoutOff();
    EXPECT_EQ(calls.offs, std::vector<int>{41});

    // Without a device the address is remembered all the same.
    auto idle = MakeStation(2, NoProduct, "none", calls);
    idle->SendTurnoutCommand(77, 0, true, 0, 100, 1);
    EXPECT_EQ(idle->LastAccessoryAddress(), 77);
}

TEST(CommandStationSlots, PendingCountersNeverGoBelowZero) {
    RecordingDriver::Calls calls;
    auto station = MakeStation(0, NoProduct, "none", calls);
    // A decrement at zero has to leave zero, or a surplus call would hide the next pending loco:
    // from -1 an increment gives 0. The count here runs 0, 1, 2, 1, 0 and stays 0.
    station->DecrementPendingLocos();
    EXPECT_EQ(station->PendingLocos(), 0);
    station->IncrementPendingLocos();
    station->IncrementPendingLocos();
    station->DecrementPendingLocos();
    EXPECT_EQ(station->PendingLocos(), 1);
    station->DecrementPendingLocos();
    station->DecrementPendingLocos();
    EXPECT_EQ(station->PendingLocos(), 0);

    station->IncrementPendingTurnouts();
    EXPECT_EQ(station->PendingTurnouts(), 1);
}

TEST(CommandStationSlots, OnlyAP50XDriverSendsFunctionsWithSpeed) {
    struct Case {
        Product product;
        bool driverSays, expected;
    };
    // Both conditions are needed: family P50X and a driver that says yes.
    for (const Case c : {Case{Intellibox, true, true}, Case{Intellibox, false, false},
                         Case{Lenz, true, false}, Case{Ecos, true, false}}) {
        RecordingDriver::Calls calls;
        TInterface station(TestConnection(0, "COM 1", c.product.family, c.product.subtype),
                           std::make_unique<RecordingDriver>(calls, 0, c.driverSays));
        // The cast makes a failure print the family as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(station.SendsFunctionsWithSpeed(), c.expected) << int(c.product.family);
    }
    EXPECT_FALSE(TInterface(TestConnection(0, "COM 1", FAMILY_P50X, 2), NoDriver()).SendsFunctionsWithSpeed());
}

TEST(CommandStationSlots, NoErrorResults) {
    // Some non-zero results are no error either, so comparing a result with 0 is not enough. The
    // rejected codes below include 257 and 771, direct neighbours of accepted ones, which pins the
    // edges.
    for (const int code : {0, 258, 769, 770})
        EXPECT_TRUE(IsNoErrorResult(code)) << code;
    for (const int code : {1, 257, 301, 771, ENODEV, -1})
        EXPECT_FALSE(IsNoErrorResult(code)) << code;
}

TEST(CommandStationSlots, AStationIsNamedAndFlaggedByItsProduct) {
    RecordingDriver::Calls calls;
    // "Loconet" and "Märklin Central Station 3" as the main window would build them.
    auto loconet =
        MakeStation(0, {StationTypes.GetFamily(30), StationTypes.GetSubtype(30)}, "COM 2", calls);
    auto cs3 =
        MakeStation(1, {StationTypes.GetFamily(33), StationTypes.GetSubtype(33)}, "none", calls);
    EXPECT_EQ(GetInterfaceName(*loconet), "Digikeijs DR5000 USB");
    EXPECT_FALSE(loconet->IsNetworkDevice());
    EXPECT_EQ(GetInterfaceName(*cs3), "Märklin Central Station 2");
    EXPECT_TRUE(cs3->IsNetworkDevice());
    EXPECT_EQ(GetInterfaceName(TInterface(TestConnection(0, "COM 1", FAMILY_P50X, 9), NoDriver())), "( - )");
}

// The command-station log lines without their time.
class StationLog {
  public:
    // Logging lasts as long as the object. The destructor body runs before folder_ is destroyed,
    // so the logger is switched off while the folder object still exists.
    StationLog() { Logger.On(LOG_COM, {}, (folder_ / "Quorailix.log").string()); }
    ~StationLog() { Logger.Off(); }
    std::vector<std::string> Lines() const {
        std::ifstream in(folder_ / "Quorailix.log");
        const std::string label = "  COM  ";
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(label);
            if (at != std::string::npos) lines.push_back(line.substr(at + label.size()));
        }
        return lines;
    }

  private:
    ScratchFolder folder_{"stationlog"};
};

TEST(CommandStationSlots, CommandsAreLogged) {
    RecordingDriver::Calls calls;
    // The result 0x1A shows the two notations: the turnout line prints it in hex as 1Ah, the
    // switch-off line in decimal as 26, and the loco line leaves it out.
    auto station = MakeStation(2, Lenz, "COM 1", calls, 0x1A);
    std::vector<std::string> lines;
    {
        StationLog log;
        station->SendLocoCommand(SampleLoco);
        station->SendTurnoutCommand(12, 1, true, 0, 100, 1);
        station->SendTurnoutOff();
        lines = log.Lines();
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "I2: Lokcmd adr:  3 speed: 17 chd:1 Fn:1F",
                         "I2: Wslcmd   1  12 -> 1Ah",
                         "I2: Afschakelcmd WSL 12 -> 26",
                     }));
}

// Fills slots of the global array for one test and empties them again.
class FilledSlots {
  public:
    // The array holds bare pointers and owns nothing. A slot left filled would reach the next test
    // with a pointer to a destroyed station.
    ~FilledSlots() {
        for (auto& slot : Interface)
            slot.store(nullptr);
    }
    void Put(int slot, TInterface* station) { Interface[slot].store(station); }
};

class LocosThroughTheSlots : public testing::Test {
  protected:
    // Options is global, so it is reset before and after each test. The loco's station number 1
    // and the slot array together decide whose pending counter a speed change raises.
    void SetUp() override {
        Options = OPTIES();
        loco_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        locos_.GetRecord(loco_)->Station = 1;
        locos_.SetStationSlots(&LocoSlotsOfInterfaces);
    }
    void TearDown() override { Options = OPTIES(); }

    RecordingMainWindow window_;
    TLoks locos_;
    int loco_ = 0;
};

TEST_F(LocosThroughTheSlots, WithEveryEntryEmptyNoLocoIsMarked) {
    // The result below means something just when no earlier test left a slot filled, so this is
    // checked first.
    for (const auto& slot : Interface)
        ASSERT_EQ(slot.load(), nullptr);
    locos_.SetLocoSpeed(loco_, 10, false, false);
    EXPECT_EQ(locos_.GetRecord(loco_)->PendingFlags, 0);
}

TEST_F(LocosThroughTheSlots, ALocoIsMarkedForTheStationInItsSlot) {
    RecordingDriver::Calls calls;
    auto other = MakeStation(0, NoProduct, "none", calls);
    auto own = MakeStation(1, NoProduct, "none", calls);
    // Declared after the two stations and so destroyed before them: the slots are emptied while
    // their pointers are still valid.
    FilledSlots slots;
    slots.Put(0, other.get());
    slots.Put(1, own.get());
    locos_.SetLocoSpeed(loco_, 10, false, false);
    locos_.SetLocoSpeed(loco_, 12, false, false);  // still pending: counted once
    // The first change sets the flags and raises the counter; the second finds the loco already
    // pending, so the counter stays at 1. Having no device does not stop the counting, and slot 0
    // stays at 0 because the loco belongs to station 1.
    EXPECT_NE(locos_.GetRecord(loco_)->PendingFlags, 0);
    EXPECT_EQ(own->PendingLocos(), 1);
    EXPECT_EQ(other->PendingLocos(), 0);
}

}  // namespace
