#pragma once

#include <cstdint>
#include <vector>

// The bytes of the P50 and P50X dialects, as pure functions: what a command looks like on the
// wire and what an answer means. The Intellibox driver sends and reads them.
namespace p50x {

// Command bytes of the binary P50X dialect.
enum Command : uint8_t {
    XLok = 0x80,
    XFunc = 0x88,
    XFunc2 = 0x89,
    XTrnt = 0x90,
    XSensor = 0x98,
    XStatus = 0xA2,
    XHalt = 0xA5,
    XPwrOff = 0xA6,
    XPwrOn = 0xA7,
    XEvent = 0xC8,
    XEvtLok = 0xC9,
    XEvtTrn = 0xCA,
    XEvtSen = 0xCB,
};

// Command bytes of the Märklin 6050 dialect.
enum P50Command : uint8_t {
    P50FunctionBase = 0x40,
    P50ReadModulesBase = 0x80,
    P50SolenoidsOff = 0x20,
    P50AccessoryRed = 0x21,
    P50AccessoryGreen = 0x22,
    P50Go = 0x60,
    P50Stop = 0x61,
    P50EditsHalt = 0x63,
    P50FeedbackResetOn = 0xC0,
    P50ChangeDirection = 15,
    P50Light = 0x10,
};

// Subtype 3 puts this before every binary command.
constexpr uint8_t EasyControlPrefix = 0x58;
// The P50X speed that stops a loco at once.
constexpr uint8_t EmergencyStopSpeed = 1;

// The subtypes that speak the binary dialect; the others speak P50.
constexpr bool IsP50xSubtype(int subtype) { return subtype == 2 || subtype == 3; }

// The speed a station takes for a loco's step: P50 0..14, P50X 0..127.
uint8_t ConvertSpeed(bool p50x, int decoderType, int speedStep);

// XLok: address, speed, direction (bit 7 of the loco's speed byte) and light.
std::vector<uint8_t> LocoCommand(int address, uint8_t speed, bool direction, bool light);
// XFunc (F1..F8) or XFunc2 (F9..F16) with the eight function bits.
std::vector<uint8_t> FunctionCommand(uint8_t command, int address, uint8_t functions);
// XTrnt switching the output on, or off again.
std::vector<uint8_t> TurnoutCommand(int address, bool outputFlag, bool on);
// The P50 accessory command: 0x22 for the flagged output, else 0x21, then the address byte.
std::vector<uint8_t> P50TurnoutCommand(int address, bool outputFlag);
// The P50 speed byte, or the change-of-direction byte, with the light, then the address.
std::vector<uint8_t> P50LocoCommand(int address, uint8_t speed, bool changeDirection, bool light);

// What the answer to XEvent asks for next.
struct EventPlan {
    bool sensors = false;      // XEvtSen
    bool accessories = false;  // XEvtTrn, only when the station's turnouts are followed
    bool locos = false;        // XEvtLok, only when the station's locos are followed
    bool reportStop = false;   // status 0
    bool reportShutDown = false;  // status 3
    bool operator==(const EventPlan&) const = default;
};
EventPlan PlanEvents(const uint8_t (&events)[3], bool followLocos, bool followTurnouts);

// One accessory of an XEvtTrn answer.
struct AccessoryReport {
    int address = 0;
    int output = 0;
    bool operator==(const AccessoryReport&) const = default;
};
AccessoryReport DecodeAccessory(uint8_t first, uint8_t second);

// One loco of an XEvtLok answer, from its five bytes.
struct LocoReport {
    int address = 0;
    int speed = 0;
    int functions = 0;  // bit 0 the light, F1..F8 above it
    int direction = 0;
    bool operator==(const LocoReport&) const = default;
};
LocoReport DecodeLoco(const uint8_t (&bytes)[5], bool subtractOneFromSpeed);

// The bit of the XStatus answer that tells the track has power.
constexpr uint8_t StatusPowerOn = 0x08;

}  // namespace p50x
