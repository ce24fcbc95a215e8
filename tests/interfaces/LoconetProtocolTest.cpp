/*
 * Checks the LocoNet wire format from three sides: the bytes of the messages that are built, the
 * conversion between decoder steps and LocoNet speeds, and the cutting of a received stream into
 * messages. The fixture then feeds raw bytes straight into a TLoconet driver and compares the text
 * lines its reports leave in a recorder. The order of the reads matters there: speed and function
 * messages carry just a slot number, so the address in a report comes from slot data the driver
 * read earlier.
 */
#include "interfaces/LoconetProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "interfaces/Loconet.h"
#include "support/Hex.h"
#include "support/LogCapture.h"
#include "support/RecordingStationReports.h"

using namespace loconet;

namespace {

TEST(LoconetMessages, AreBuiltAsLocoNetPrintsThem) {
    struct Case {
        const char* what;
        std::vector<uint8_t> built;
        const char* hex;
    };
    for (const Case& c : {
             // The last byte makes the exclusive or of the whole message 0xFF: A0, 01 and 02 give
             // 0xA3, which leaves 0x5C.
             Case{"power off", Message({OPC_GPOFF}), "82 7D"},
             Case{"power on", Message({OPC_GPON}), "83 7C"},
             Case{"idle", Message({OPC_IDLE}), "85 7A"},
             Case{"speed", SpeedMessage(1, 2), "A0 01 02 5C"},
             Case{"slot of address 3", SlotRequest(3), "BF 00 03 43"},
             Case{"slot of address 300", SlotRequest(300), "BF 02 2C 6E"},
             Case{"null move", NullMove(5), "BA 05 05 45"},
             Case{"dirf forward F0 F2", DirfMessage(5, true, true, 0x02), "A1 05 12 49"},
             Case{"dirf backward", DirfMessage(5, false, false, 0), "A1 05 20 7B"},
             Case{"sound F5 F8", SoundMessage(5, 0x09), "A2 05 09 51"},
             Case{"switch 1 flag 0 on", SwitchMessage(1, 0, true), "B0 00 30 7F"},
             Case{"switch 1 flag 0 off", SwitchMessage(1, 0, false), "B0 00 20 6F"},
             Case{"switch 300 flag 1 on", SwitchMessage(300, 1, true), "B0 2B 12 76"},
         }) {
        EXPECT_EQ(HexText(c.built), c.hex) << c.what;
    }
}

TEST(LoconetSpeeds, StepsBecomeLocoNetSpeedsByDecoderType) {
    struct Case {
        int decoderType, step, speed;
    };
    for (const Case& c : {
             // Step 1 becomes speed 2, since LocoNet keeps speed 1 for the emergency stop. A step
             // past the top is capped: with type 5, step 40 gives the same 124 as step 28.
             Case{1, 14, 127}, Case{3, 1, 2},   Case{2, 27, 121}, Case{4, 28, 121},
             Case{5, 28, 124}, Case{7, 10, 43}, Case{8, 1, 2},    Case{10, 31, 124},
             Case{6, 1, 2},    Case{6, 126, 126}, Case{0, 10, 0}, Case{9, 1, 0},
             Case{5, 0, 0},    Case{5, 40, 124},
         }) {
        EXPECT_EQ(LoconetSpeedOfStep(c.step, c.decoderType), c.speed)
            << "type " << c.decoderType << " step " << c.step;
    }
}

TEST(LoconetSpeeds, ReportedSpeedsGoBackToStepsByTheLocosStepCount) {
    struct Case {
        int speed, steps, step;
    };
    for (const Case& c : {
             // Speed 127 lands one past the step count, 15 of 14 and 29 of 28, so the result can
             // exceed the count passed in.
             Case{127, 14, 15}, Case{2, 14, 1},   Case{11, 14, 3}, Case{0, 14, 0},
             Case{3, 28, 2},    Case{124, 28, 28}, Case{127, 28, 29}, Case{0, 0, 0},
             Case{50, 127, 50},
         }) {
        EXPECT_EQ(StepOfLoconetSpeed(c.speed, c.steps), c.step)
            << "speed " << c.speed << " of " << c.steps;
    }
}

TEST(LoconetFraming, CutsTheStreamIntoCheckedMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::string> messages;
        size_t dropped;
    };
    const std::string slotData = "E7 0E 05 03 03 00 00 07 00 00 00 00 00 14";
    for (const Case& c : {
             // Bytes with the top bit set begin a message and data bytes stay below 0x80, which is
             // how the framer finds its place again. In B2 00 83 7C the 83 cannot be data, so B2
             // 00 is dropped and 83 7C still comes out.
             Case{"two in one read", {"82 7D 83 7C"}, {"82 7D", "83 7C"}, 0},
             Case{"split across reads", {"B2 00", "50 1D"}, {"B2 00 50 1D"}, 0},
             Case{"variable length split", {"E7 0E 05", slotData.substr(9)}, {slotData}, 0},
             Case{"bad checksum", {"B2 00 50 1E 83 7C"}, {"83 7C"}, 1},
             Case{"garbage first", {"12 34 82 7D"}, {"82 7D"}, 1},
             Case{"opcode cuts a message", {"B2 00 83 7C"}, {"83 7C"}, 1},
             Case{"impossible length", {"E7 01 82 7D"}, {"82 7D"}, 1},
         }) {
        // The framer keeps an unfinished message between calls of Feed, so each row needs a new
        // one.
        Framer framer;
        std::vector<std::string> messages;
        size_t dropped = 0;
        for (const std::string& read : c.reads) {
            const std::vector<uint8_t> bytes = Hex(read);
            const FeedResult result = framer.Feed(bytes.data(), bytes.size());
            for (const auto& message : result.messages)
                messages.push_back(HexText(message));
            // One entry is a whole run of rejected bytes: 12 34 counts once.
            dropped += result.dropped.size();
        }
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
    }
}

// The reader's actions on what it reads, without a port.
class LoconetReader : public testing::Test {
  protected:
    LoconetReader() : driver_(reports_) {
        bus_.Bytes = bytes_;
        bus_.ByteCount = 2;
    }
    void Read(const std::string& hex) {
        const std::vector<uint8_t> bytes = Hex(hex);
        driver_.ProcessBytes(bytes.data(), bytes.size());
    }
    // Hands the driver the bus without starting its reader (no port is open).
    void UseBus() { driver_.Init(bus_); }

    RecordingStationReports reports_;
    std::atomic<uint8_t> bytes_[2]{};
    FeedbackBusSetup bus_;
    TLoconet driver_;
};

TEST_F(LoconetReader, ReportsPowerInputsAndThrottleSwitches) {
    UseBus();
    struct Case {
        const char* hex;
        std::vector<std::string> reports;
    };
    for (const Case& c : {
             // An input number is twice the address plus bit 0x20, with bit 0x10 as its level: B2
             // 01 20 is 2 * 1 + 1 = 3, off. A switch message with bit 0x10 clear, as in B0 06 00,
             // turns an output off and gives no report.
             Case{"82 7D", {"status 0"}},
             Case{"83 7C", {"status 1"}},
             Case{"85 7A", {"status 2"}},
             Case{"B2 00 50 1D", {"sensor 0 1"}},
             Case{"B2 01 20 6C", {"sensor 3 0"}},
             Case{"B0 06 30 79", {"turnout 7 -1 1 1"}},
             Case{"B0 06 10 59", {"turnout 7 -1 0 1"}},
             Case{"B0 06 00 49", {}},
             Case{"84 7B", {}},
         }) {
        reports_.Clear();
        Read(c.hex);
        EXPECT_EQ(reports_.Lines(), c.reports) << c.hex;
    }
}

TEST_F(LoconetReader, AnInputPastTheFeedbackBytesIsLoggedAsIllegal) {
    UseBus();
    LogCapture log(LOG_COM);
    // The 8 in 0x18 is the high part of the address: (8 * 128 + 16) * 2 = 2080, far past the 16
    // inputs of the two-byte bus.
    Read("B2 10 18 45");  // input 2080: byte index 260
    EXPECT_TRUE(reports_.Lines().empty());
    EXPECT_TRUE(log.Has("Loconet S88 illegal parameter Byte=260, Buffer="));
}

TEST_F(LoconetReader, InputsWaitWhileSensorReportsAreOff) {
    UseBus();
    reports_.sensorReportsOn = false;
    Read("B2 00 50 1D");
    EXPECT_TRUE(reports_.Lines().empty());
}

TEST_F(LoconetReader, LocoReportsNameTheAddressOfTheirSlot) {
    // Slot data makes no report of its own, but it ties slot 5 to address 3 for the three messages
    // below.
    Read("E7 0E 05 33 03 00 00 07 00 00 00 00 00 24");  // slot 5: address 3, in use
    Read("A0 05 26 7C");                                  // speed 38: step 9 of 28
    Read("A1 05 13 48");                                  // forward, F0, F1, F2
    Read("A2 05 05 5D");                                  // F5, F7
    // The hexadecimal field names what a message can tell: 40000000 is speed, 8000001F direction
    // with F0 to F4, and 1E0 F5 to F8. The function bits are decimal, so 160 is 0xA0, outputs 5
    // and 7.
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{
                                    "loco 3 -1 9 0 0 40000000 -1",
                                    "loco 3 -1 0 7 1 8000001F -1",
                                    "loco 3 -1 0 160 0 1E0 -1",
                                }));
}

TEST_F(LoconetReader, DamagedInputIsLoggedWithItsBytesAndChangesNothing) {
    LogCapture log(LOG_COM);
    // Had this been accepted, slot 5 would hold address 3 and the speed below would be reported
    // for loco 3 instead of loco 0.
    Read("E7 0E 05 33 03 00 00 07 00 00 00 00 00 25");  // bad checksum
    Read("12 34");
    Read("A0 05 26 7C");  // slot 5 holds no address
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{"loco 0 -1 9 0 0 40000000 -1"}));
    EXPECT_TRUE(log.Has("Loconet bad checksum: 0xE7 0x0E 0x05"));
    EXPECT_TRUE(log.Has("Loconet bytes outside a message: 0x12 0x34"));
}

TEST_F(LoconetReader, AnOverLongSlotDataMessageIsDropped) {
    LogCapture log(LOG_COM);
    // The length 20 and the checksum are both right, so the framer passes the message on and the
    // refusal has to come from the slot data handling, which expects 14 bytes.
    std::vector<uint8_t> message = {OPC_SL_RD_DATA, 20, 5, 0x33, 3};
    message.resize(19, 0);
    message.push_back(Checksum(message.data(), message.size()));
    driver_.ProcessBytes(message.data(), message.size());
    Read("A0 05 26 7C");
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{"loco 0 -1 9 0 0 40000000 -1"}));
    EXPECT_TRUE(log.Has("Loconet Slotdaten verworfen: 0xE7 0x14"));
}

}  // namespace
