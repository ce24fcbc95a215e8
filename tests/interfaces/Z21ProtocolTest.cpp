/*
 * Checks the bytes the Z21 driver sends and what it makes of the bytes it receives. The first
 * tests call the message builders and the speed and function conversions on their own and compare
 * them with fixed values. The Z21Parser tests hand hex datagrams straight to
 * Z21Interface::UDPRead. What the driver makes of them is read back from the recorded station
 * reports, the feedback bytes, the driver's measured values and the log. Tests that need a
 * feedback bus must call UseBus before their first Read.
 */
#include "interfaces/Z21Protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "interfaces/Z21Interface.h"
#include "support/Hex.h"
#include "support/LogCapture.h"
#include "support/RecordingStationReports.h"

using namespace z21;

namespace {

// Each message starts with its length and its header, both low byte first. Messages with header 40
// 00 end in the XOR of the bytes after the header: 21 and 80 give A1. Accessory 300 goes out as
// 299, 01 2B with the high byte first, and bit 0x08 separates on (89) from off (81). The LocoNet
// address 4 goes low byte first, as 04 00.
TEST(Z21Messages, AreBuiltAsTheLanProtocolPrintsThem) {
    struct Case {
        const char* what;
        std::vector<uint8_t> built;
        const char* hex;
    };
    for (const Case& c : {
             Case{"power off", PowerOff(), "07 00 40 00 21 80 A1"},
             Case{"power on", PowerOn(), "07 00 40 00 21 81 A0"},
             Case{"stop all locos", StopAllLocos(), "06 00 40 00 80 80"},
             Case{"broadcast flags", SetBroadcastFlags(BroadcastFlags), "08 00 50 00 03 00 00 08"},
             Case{"loco information 3", LocoInfoRequest(3), "09 00 40 00 E3 F0 C0 03 D0"},
             Case{"DCC 28 step 3 forward", LocoDrive(3, 28, EncodeSpeed(5, 3) | 0x80),
                  "0A 00 40 00 E4 12 C0 03 83 B6"},
             Case{"F2 on", LocoFunction(3, 2, true), "0A 00 40 00 E4 F8 C0 03 42 9D"},
             Case{"accessory 300 output 1 on", Accessory(300, 1, true), "09 00 40 00 53 01 2B 89 F0"},
             Case{"accessory 300 output 1 off", Accessory(300, 1, false),
                  "09 00 40 00 53 01 2B 81 F8"},
             Case{"R-Bus group 1", RBusRequest(1), "05 00 81 00 01"},
             Case{"LocoNet detector", LoconetDetectorRequest(4), "07 00 A4 00 81 04 00"},
             Case{"X-Bus version", XBusVersionRequest(), "07 00 40 00 21 21 00"},
             Case{"firmware version", FirmwareVersionRequest(), "07 00 40 00 F1 0A FB"},
             Case{"serial number", SerialNumberRequest(), "04 00 10 00"},
             Case{"system state", SystemStateRequest(), "04 00 85 00"},
         }) {
        EXPECT_EQ(HexText(c.built), c.hex) << c.what;
    }
}

// For type 5 the values fit step + 3 with its lowest bit moved to bit 4: step 2 gives 5, so 2 with
// 0x10 set, 0x12, and step 3 gives 6, so 0x03. Types 3 and 6 send step + 1, because value 1 is not
// a driving step. Type 6 ends at 127, so steps 126 and 127 share a value.
TEST(Z21Speeds, AreEncodedByDecoderType) {
    struct Case {
        int decoderType, step, value;
    };
    for (const Case& c : {
             Case{5, 0, 0},    Case{5, 1, 0x02},  Case{5, 2, 0x12},  Case{5, 3, 0x03},
             Case{5, 28, 0x1F}, Case{4, 28, 0x0F}, Case{3, 14, 15},   Case{6, 125, 126},
             Case{6, 126, 127}, Case{6, 127, 127}, Case{1, 0, 0},
         }) {
        EXPECT_EQ(EncodeSpeed(c.decoderType, c.step), c.value)
            << "type " << c.decoderType << " step " << c.step;
    }
}

// The reverse direction, chosen by the step code in a loco report instead of the decoder type.
// Value 1 must come back as step 0, not as a driving step, and an unknown code such as 3 gives 0
// too.
TEST(Z21Speeds, AreDecodedByTheSpeedStepCode) {
    struct Case {
        int code, value, step;
    };
    for (const Case& c : {
             Case{4, 0x02, 1}, Case{4, 0x01, 0}, Case{0, 0x05, 4},  Case{2, 0x02, 1},
             Case{2, 0x12, 2}, Case{2, 0x1F, 28}, Case{2, 0x01, 0}, Case{3, 0x40, 0},
         }) {
        EXPECT_EQ(DecodeSpeed(c.code, c.value), c.step) << "code " << c.code << " " << c.value;
    }
}

// The first byte holds F0 in bit 4 and F1 to F4 in bits 0 to 3, so 0x0F becomes 0x1E. The other
// bytes follow with eight functions each from F5, F13 and F21, which puts the top bit of the last
// one at F28.
TEST(Z21Functions, TakeTheirBitsFromTheFunctionBytes) {
    EXPECT_EQ(FunctionBits(0x10, 0, 0, 0), 0x1);
    EXPECT_EQ(FunctionBits(0x0F, 0, 0, 0), 0x1E);
    EXPECT_EQ(FunctionBits(0, 0x01, 0, 0), 1 << 5);
    EXPECT_EQ(FunctionBits(0, 0, 0x80, 0), 1 << 20);
    EXPECT_EQ(FunctionBits(0, 0, 0, 0x80), 1 << 28);
}

// The listener's work on datagrams, with the driver's socket on 127.0.0.1 and the station
// named there; nothing is sent.
class Z21Parser : public testing::Test {
  protected:
    Z21Parser() : driver_(reports_, Z21Network{"127.0.0.1", 0, 21105}) {
        EXPECT_EQ(driver_.OpenUDP("127.0.0.1"), 0);
        bus_.Bytes = bytes_;
        bus_.ByteCount = 20;
        bus_.StartAddress = 1;
        bus_.BusType = 0;
        bus_.QueryBeforeGo = false;
    }
    // Calls the receive routine directly, so no datagram has to travel. The default sender is the
    // station the driver was built with; a test passes another one to have the datagram refused.
    void Read(const std::string& hex, SocketAddress sender = {"127.0.0.1", 21105}) {
        const std::vector<uint8_t> bytes = Hex(hex);
        driver_.UDPRead(bytes.data(), bytes.size(), sender);
    }
    // Hands over bus_ as it stands, so a test that needs another StartAddress or FirstByte sets it
    // before this call.
    void UseBus() {
        // Init's version request goes unanswered; the bus is kept all the same.
        driver_.Init(bus_);
    }

    // The driver reports into this object and writes feedback into bytes_. Both are declared
    // before driver_, so they exist when it is built and outlive it.
    RecordingStationReports reports_;
    std::atomic<uint8_t> bytes_[20]{};
    FeedbackBusSetup bus_;
    Z21Interface driver_;
};

// In the loco report 0x82 is the direction bit 0x80 plus value 2, which is step 1 of 128, and 0x10
// is F0. The second loco message has neither bit, so direction and functions drop to 0 while the
// step stays 1. Power state 05 and header 1A produce no report at all.
TEST_F(Z21Parser, ReportsPowerStopsAndLocos) {
    struct Case {
        const char* hex;
        std::vector<std::string> reports;
    };
    for (const Case& c : {
             Case{"07 00 40 00 61 00 61", {"status 0"}},
             Case{"07 00 40 00 61 01 60", {"status 1"}},
             Case{"07 00 40 00 61 02 63", {"status 0"}},
             Case{"07 00 40 00 61 08 69", {"status 3"}},
             Case{"07 00 40 00 61 05 64", {}},
             Case{"07 00 40 00 81 00 81", {"status 2"}},
             Case{"0E 00 40 00 EF 00 03 04 82 10 00 00 00 7A", {"loco 3 -1 1 1 1 CFFFFFFF -1"}},
             Case{"0E 00 40 00 EF 00 03 04 02 00 00 00 00 EA", {"loco 3 -1 1 0 0 CFFFFFFF -1"}},
             Case{"05 00 1A 00 00", {}},
         }) {
        reports_.Clear();
        Read(c.hex);
        EXPECT_EQ(reports_.Lines(), c.reports) << c.hex;
    }
}

// The address on the wire is one lower: 01 2B is 299 and stands for turnout 300. The last field of
// a report tells a take-over, so it is 0 for the turnout the driver has just switched and 1 for
// its neighbour 301.
TEST_F(Z21Parser, TheTurnoutJustSwitchedIsNoTakeOver) {
    driver_.SendTurnoutCommand(300, 1);  // nobody answers: the wait times out
    Read("09 00 40 00 43 01 2B 02 6B");
    Read("09 00 40 00 43 01 2C 02 6C");
    EXPECT_EQ(reports_.Lines(),
              (std::vector<std::string>{"turnout 300 -1 1 0", "turnout 301 -1 1 1"}));
}

// Group 1 is the second block of ten bytes, so its data starts at bytes_[10] and group 0 stays
// untouched. The bit order is reversed: 0x01 becomes 0x80 and 0x02 becomes 0x40. The whole message
// gives one "changed", not one per byte.
TEST_F(Z21Parser, RBusBytesLandMirroredInTheirGroupsPlace) {
    UseBus();
    Read("0F 00 80 00 01 01 02 00 00 00 00 00 00 00 80");
    EXPECT_EQ(bytes_[10].load(), 0x80);
    EXPECT_EQ(bytes_[11].load(), 0x40);
    EXPECT_EQ(bytes_[19].load(), 0x01);
    EXPECT_EQ(bytes_[0].load(), 0x00);
    EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"changed"});
}

TEST_F(Z21Parser, LoconetDetectorsReportSensorsInTheBusRange) {
    bus_.StartAddress = 2;  // sensor = report address - 8 + first byte - 1
    bus_.FirstByte = 1;
    UseBus();
    struct Case {
        const char* hex;
        std::vector<std::string> reports;
    };
    // The report address is low byte first: 0C 00 is 12, so sensor 12 - 8 + 1 - 1 = 4. The edges
    // are 08 00 for sensor 0 and 27 08 (2087) for sensor 2079. One step beyond either edge, and
    // type 02 instead of 01, must report nothing.
    for (const Case& c : {
             Case{"08 00 A4 00 01 0C 00 01", {"sensor 4 1"}},
             Case{"08 00 A4 00 01 0C 00 00", {"sensor 4 0"}},
             Case{"08 00 A4 00 01 08 00 01", {"sensor 0 1"}},
             Case{"08 00 A4 00 01 07 00 01", {}},
             Case{"08 00 A4 00 01 27 08 01", {"sensor 2079 1"}},
             Case{"08 00 A4 00 01 28 08 01", {}},
             Case{"08 00 A4 00 02 0C 00 01", {}},
         }) {
        reports_.Clear();
        Read(c.hex);
        EXPECT_EQ(reports_.Lines(), c.reports) << c.hex;
    }
    reports_.Clear();
    // The same message gave "sensor 4 1" above, so the silence now comes from this switch alone.
    reports_.sensorReportsOn = false;
    Read("08 00 A4 00 01 0C 00 01");
    EXPECT_TRUE(reports_.Lines().empty());
}

TEST_F(Z21Parser, ADatagramMayHoldSeveralMessages) {
    UseBus();
    // The first message is 0F, 15 bytes long, so the next starts right behind it with length 14,
    // 20 bytes. Its values are 16 bits, low byte first: FA 00 is 250, and 86 3D is 0x3D86, 15750.
    Read("0F 00 80 00 00 01 00 00 00 00 00 00 00 00 00"
         "14 00 84 00 FA 00 0A 00 F0 00 23 00 50 46 86 3D 00 00 00 00");
    EXPECT_EQ(bytes_[0].load(), 0x80);
    EXPECT_EQ(driver_.MainCurrent(), 250);
    EXPECT_EQ(driver_.ProgrammingCurrent(), 10);
    EXPECT_EQ(driver_.Temperature(), 35);
    EXPECT_EQ(driver_.TrackVoltage(), 15750);
}

// The first three datagrams fail on a length below the 4 header bytes, a wrong check byte (61 and
// 01 give 60, not 61) and a length of 9 with 7 bytes present. The last two are well formed and
// would report "status 1" from the station itself; they are refused for the sender's address and
// for its port.
TEST_F(Z21Parser, DamagedOrForeignDatagramsAreLoggedAndChangeNothing) {
    LogCapture log(LOG_CS2);
    Read("03 00 40 00 61 01 60");
    Read("07 00 40 00 61 01 61");
    Read("09 00 40 00 61 01 60");
    Read("07 00 40 00 61 01 60", {"127.0.0.2", 21105});
    Read("07 00 40 00 61 01 60", {"127.0.0.1", 21106});
    EXPECT_TRUE(reports_.Lines().empty());
    EXPECT_TRUE(log.Has("LAN rcv MSG dropped (DataLen below 4): 03 00 40 00"));
    EXPECT_TRUE(log.Has("LAN rcv MSG dropped (bad X-Bus check byte): 07 00 40 00 61 01 61"));
    EXPECT_TRUE(log.Has("LAN rcv MSG dropped (DataLen beyond the datagram): 09 00"));
    EXPECT_TRUE(log.Has("LAN rcv from 127.0.0.2:21105 dropped"));
    EXPECT_TRUE(log.Has("LAN rcv from 127.0.0.1:21106 dropped"));
}

}  // namespace
