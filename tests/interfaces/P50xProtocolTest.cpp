/*
 * Checks the conversions of the P50 and P50X protocols as pure functions, without a port or a
 * driver. Two tests go towards the station: speed steps become protocol speeds, and commands
 * become bytes. The other two go the opposite way, from event bytes to the queries they call for
 * and from reports to their values. The cases are tables in which the text names the case that
 * failed.
 */
#include <gtest/gtest.h>

#include "interfaces/P50xProtocol.h"
#include "support/Hex.h"

namespace {

TEST(P50xProtocol, SpeedConversion) {
    struct Case {
        const char* what;
        // Chooses between the two protocols. P50 has speeds up to 14 only, so 28 steps are halved
        // and rounded down: 28 gives 14 and 1 gives 0. With 27 steps, step 28 is first limited to
        // 27 and then gives 13.
        bool p50x;
        int decoderType;
        // In P50X, speed 1 is the emergency stop. A normal step must not produce it, which is why
        // step 1 of 128 becomes 2.
        int step;
        int speed;
    };
    for (const Case& c : {
             Case{"DCC 27 at step 28 is sent as step 27", true, 4, 28, 121},
             Case{"DCC 27 at step 28 on P50", false, 4, 28, 13},
             Case{"P50 14 steps at 14", false, 1, 14, 14},
             Case{"P50 14 steps at 7", false, 1, 7, 7},
             Case{"P50 28 steps at 28", false, 5, 28, 14},
             Case{"P50 28 steps at 1", false, 5, 1, 0},
             Case{"DCC 128 at step 1 skips the emergency stop", true, 6, 1, 2},
             Case{"DCC 128 passes other steps", true, 6, 90, 90},
             Case{"14 steps at the top", true, 3, 14, 127},
             Case{"28 steps at 28", true, 5, 28, 124},
             Case{"Selectrix 31 steps at 31", true, 8, 31, 124},
             Case{"step 0 stands", true, 5, 0, 0},
             Case{"no decoder", true, 0, 5, 0},
         }) {
        EXPECT_EQ(p50x::ConvertSpeed(c.p50x, c.decoderType, c.step), c.speed) << c.what;
    }
}

TEST(P50xProtocol, CommandBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Addresses go out low byte first, so 0x1234 is 34 12. In XTrnt the last byte combines the
        // high address bits with 0x40 for on and 0x80 for the second output: 0x123 gives 23 and 01
        // + 40 + 80 = C1. In P50 the speed shares its byte with the light, 7 + 0x10 = 17, and a
        // change of direction sends 0F instead of the speed.
        const char* expected;
    };
    for (const Case& c : {
             Case{"XLok address 3, DCC 28 step 28, direction, light",
                  p50x::LocoCommand(3, p50x::ConvertSpeed(true, 5, 28), true, true),
                  "80 03 00 7C 70"},
             Case{"XLok high address, emergency stop", p50x::LocoCommand(0x1234, 1, false, false),
                  "80 34 12 01 40"},
             Case{"XFunc", p50x::FunctionCommand(p50x::XFunc, 3, 0x81), "88 03 00 81"},
             Case{"XTrnt first output on", p50x::TurnoutCommand(0x123, true, true), "90 23 41"},
             Case{"XTrnt second output on", p50x::TurnoutCommand(0x123, false, true), "90 23 C1"},
             Case{"XTrnt first output off", p50x::TurnoutCommand(5, true, false), "90 05 00"},
             Case{"XTrnt second output off", p50x::TurnoutCommand(5, false, false), "90 05 80"},
             Case{"P50 accessory, flagged output", p50x::P50TurnoutCommand(12, true), "22 0C"},
             Case{"P50 accessory, other output", p50x::P50TurnoutCommand(12, false), "21 0C"},
             Case{"P50 speed with light", p50x::P50LocoCommand(24, 7, false, true), "17 18"},
             Case{"P50 change of direction", p50x::P50LocoCommand(24, 7, true, false), "0F 18"},
         }) {
        EXPECT_EQ(HexText(c.bytes), c.expected) << c.what;
    }
}

TEST(P50xProtocol, EventBytesNameTheQueriesThatFollow) {
    struct Case {
        const char* what;
        uint8_t events[3];
        bool followLocos;
        bool followTurnouts;
        // The flags stand for sensors, accessories, locos, power off and shut down, in this order.
        // Accessory and loco events count only when they are followed; the other three do not
        // depend on those switches. 0x80 in the first byte adds nothing by itself, as A0 without
        // followed accessories gives an empty plan.
        p50x::EventPlan plan;
    };
    const Case cases[] = {
        {"nothing", {0, 0, 0}, true, true, {}},
        {"sensors", {0x04, 0, 0}, false, false, {true, false, false, false, false}},
        {"accessories followed", {0xA0, 0, 0}, false, true, {false, true, false, false, false}},
        {"accessories not followed", {0xA0, 0, 0}, true, false, {}},
        {"locos followed", {0x81, 0, 0}, true, false, {false, false, true, false, false}},
        {"locos not followed", {0x81, 0, 0}, false, true, {}},
        {"power off", {0x88, 0, 0}, false, false, {false, false, false, true, false}},
        {"shut down", {0x80, 0x01, 0}, false, false, {false, false, false, false, true}},
        {"all at once", {0xAD, 0x81, 0}, true, true, {true, true, true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p50x::PlanEvents(c.events, c.followLocos, c.followTurnouts), c.plan) << c.what;
}

TEST(P50xProtocol, EventReportsDecode) {
    // The low bits of the second byte extend the address, 0x100 + 0x10 = 0x110, and 0x80 is the
    // position. The next case shows that 0x08 belongs to neither.
    EXPECT_EQ(p50x::DecodeAccessory(0x10, 0x81), (p50x::AccessoryReport{0x110, 1}));
    EXPECT_EQ(p50x::DecodeAccessory(0x10, 0x08), (p50x::AccessoryReport{0x10, 0}));
    // F1..F8 = 0x05, address 0x203, light and direction, speed 41.
    const uint8_t loco[5] = {0x00, 0x05, 0x03, 0xC2, 41};
    // The light is bit 0 of the functions and F1 to F8 follow from bit 1, so 0x05 gives 1 + 10 =
    // 11.
    EXPECT_EQ(p50x::DecodeLoco(loco, false), (p50x::LocoReport{0x203, 41, 1 + 0x05 * 2, 1}));
    // With the flag set, the speed is lowered by one to undo the skipped emergency stop. A
    // standing loco must stay at 0 and not become -1.
    EXPECT_EQ(p50x::DecodeLoco(loco, true).speed, 40);
    const uint8_t standing[5] = {0x00, 0, 0x03, 0x00, 0};
    EXPECT_EQ(p50x::DecodeLoco(standing, true), (p50x::LocoReport{3, 0, 0, 0}));
}

}  // namespace
