#pragma once

#include <cstdint>

// A loco command as the loco list sends it; each family's driver takes what its protocol
// carries.
struct LocoCommand {
    int16_t Address = 0;
    int32_t DecoderType = 0;
    int16_t StationHandle = 0;  // the station's own number for the loco, where it has one
    int16_t SpeedStep = 0;
    uint8_t Direction = 0;
    uint8_t ChangeDirection = 0;
    int32_t FunctionBits = 0;  // bit 0 F0
    uint32_t ChangedMask = 0;  // bit 30 speed, bit 31 direction, the low 28 bits functions
    uint8_t FunctionsOnly = 0;  // 1 for a command of function work alone
    uint8_t RampStart = 0;
    uint8_t RampEnd = 0;
    int16_t SpeedSteps = 0;
    int16_t ProtocolClass = 0;
    bool operator==(const LocoCommand&) const = default;
};

// An accessory command as the turnout store and the turntable send it.
struct AccessoryCommand {
    int16_t Address = 0;
    int16_t Output = 0;
    int16_t FirstOutput = 0;  // 1 when the output value is 0
    int16_t ObjectId = 0;     // the station's own number for the accessory, where it has one
    int16_t PulseMs = 0;
    int16_t Protocol = 0;  // the accessory's protocol field
    bool operator==(const AccessoryCommand&) const = default;
};

// The protocol driver of one command station. The results are 0 on success, a code that
// counts as no error (IsNoErrorResult), or the driver's error. Called on the station's thread.
class StationDriver {
  public:
    virtual ~StationDriver() = default;
    virtual int SendLoco(const LocoCommand& command) = 0;
    virtual int SendAccessory(const AccessoryCommand& command) = 0;
    // Switches the output of the last accessory command off.
    virtual int SwitchAccessoryOff(int address) = 0;
    // Whether a function change goes out together with the speed.
    virtual bool SendsFunctionsWithSpeed() const { return false; }
};
