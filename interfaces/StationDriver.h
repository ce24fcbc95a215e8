#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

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

// How a station is reached, from its options slot.
struct StationConnection {
    int Slot = 0;
    uint8_t Family = 0;
    int16_t Subtype = 0;
    // "USB", "none" or the serial device path.
    std::string PortText;
    int32_t BaudRate = 0;
    bool Cts = false;
    int16_t StopBitsIndex = 0;
    int16_t CommandGapMs = 0;
    int16_t TimeoutMs = 0;
    std::string Host;  // the IP address of a station on the network
};

// The feedback bus a station reads, as its driver's init and bus start-up get it. Without a
// bus `Bytes` is null and the counts are 0.
struct FeedbackBusSetup {
    std::atomic<uint8_t>* Bytes = nullptr;
    int ByteCount = 0;
    int StartAddress = 0;
    int FirstByte = 0;  // the bus's first sensor / 8
    int BusType = 0;
    int Left = 0;
    int Middle = 0;
    int Right = 0;
    int Identifier = 0;
    bool QueryBeforeGo = false;  // the feedback is asked for before GO ("Bevor GO")
    bool HsiOverCan = false;
    bool Present() const { return Bytes != nullptr; }
};

// When the station's thread asks a driver for feedback at its poll.
enum class FeedbackPolling {
    // Nothing is read (the station pushes its reports).
    None,
    // Every poll in GO reads the bus, and outside GO fetches the driver's events (P50X).
    EveryPoll,
    // The first poll in GO reads the bus.
    OnceInGo,
    // The first poll in GO reads the bus when the feedback is asked for after GO.
    OnceAfterGo,
    // The first poll in GO sends the driver's feedback request when asked for after GO.
    RequestOnceAfterGo,
    // Every poll asks the station's status; in GO also its locos and accessories (as the
    // follow options say) and reads the bus (Selectrix).
    StatusAndBus,
};

// Results that are no error besides 0.
constexpr int ResultReadTimedOut = 258;  // nothing came to read in time
constexpr int ResultCommandSent = 769;   // a loco or accessory command went out
constexpr int ResultPulseRunning = 770;  // an accessory pulse has not ended yet
constexpr bool IsNoErrorResult(int result) {
    return result == 0 || result == ResultReadTimedOut || result == ResultCommandSent ||
           result == ResultPulseRunning;
}
// What a station answers when its protocol has no such command.
constexpr int ResultNotSupported = ENOTSUP;

// Where a driver reports what its station tells: the station's TInterface in the program, a
// recording sink in a driver's tests. Called on the driver's reader thread, or on the
// station's thread when the driver reports from inside a call; never blocks.
class StationReports {
  public:
    virtual ~StationReports() = default;

    virtual int Slot() const = 0;
    // Sensor changes are passed on only while this is set.
    virtual bool SensorReportsOn() const = 0;

    // 1 GO, 0 STOP, 2 emergency stop, 3 and 99 shut down.
    virtual void PostStatusEvent(int16_t status) = 0;
    // A negative address reports by the station's object id.
    virtual void PostTurnoutEvent(int16_t address, int16_t objectId, int16_t state,
                                  uint8_t value) = 0;
    // A negative address reports by loco index. Bit 30 of the changed mask names a valid
    // speed, bit 31 a valid direction, the low 28 bits the functions that changed; `scale` is
    // the reported speed's scale.
    virtual void PostLocoEvent(int16_t address, int16_t loco, int16_t speed, int32_t functions,
                               int16_t direction, int32_t changedMask, int16_t scale) = 0;
    virtual void PostRawFrame(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    // The driver wrote new bytes into the feedback bus's bytes.
    virtual void PostSensorDataChanged() = 0;
    virtual void PostSensorEvent(int32_t sensor, bool on) = 0;
    virtual void PostSensorByte(int32_t byteIndex, uint8_t value) = 0;
    virtual void PostSpeedMeasurement(int32_t moduleAddress, int16_t speed) = 0;
};

// The protocol driver of one command station: its family's commands behind the generic
// operations of the station's thread. A driver maps these to its protocol's arguments in its
// own file; what a family lacks keeps the default, which sends nothing. Results are 0 on
// success, a code that counts as no error (IsNoErrorResult), a system error or the driver's
// own code. Called on the station's thread unless said otherwise.
class StationDriver {
  public:
    virtual ~StationDriver() = default;

    // Opens the port or the connection; the result becomes the station's last error. The
    // driver handles a closed port in every later call. The GUI thread.
    virtual int Open(const StationConnection& connection) = 0;
    // The start of operation, with the station's feedback bus. The GUI thread.
    virtual int Init(const FeedbackBusSetup& bus) = 0;
    // The bus start-up once every station is connected. The GUI thread.
    virtual int StartUpBus(const FeedbackBusSetup& /*bus*/) { return 0; }

    virtual int PowerOff() { return 0; }
    virtual int PowerOn() { return 0; }
    virtual int SendLoco(const LocoCommand& /*command*/) { return 0; }
    // Every loco of the station stops (the HALT); ResultNotSupported when the protocol has no
    // such command, so that the locos are stopped one by one.
    virtual int StopAllLocos() { return ResultNotSupported; }
    virtual int SendAccessory(const AccessoryCommand& /*command*/) { return 0; }
    // Switches the output of the last accessory command off.
    virtual int SwitchAccessoryOff(int /*address*/) { return 0; }

    virtual FeedbackPolling Polling() const { return FeedbackPolling::None; }
    // Reads the feedback into `bytes`; `first` for the first read after GO.
    virtual int ReadFeedback(bool /*first*/, std::atomic<uint8_t>* /*bytes*/, int /*byteCount*/,
                             int /*startAddress*/) {
        return 0;
    }
    virtual int RequestFeedback() { return 0; }
    // The station's status when it has reported one since the last query, else -1.
    virtual int QueryStatus(int& status) {
        status = -1;
        return 0;
    }
    virtual int PollLocos() { return 0; }
    virtual int PollAccessories() { return 0; }
    // Whether the driver marks new feedback for the thread to test, and the test (which
    // clears the mark).
    virtual bool HasSensorChangedTest() const { return false; }
    virtual bool SensorsChanged() { return false; }

    // Any thread.
    virtual int ReadCv(int /*address*/, int /*decoderType*/, int /*cv*/, bool /*onMain*/,
                       int& value) {
        value = 0;
        return 0;
    }
    virtual int WriteCv(int /*address*/, int /*decoderType*/, int /*cv*/, bool /*onMain*/,
                        int /*value*/) {
        return 0;
    }
    // The GUI thread; an empty text where the protocol tells none.
    virtual int GetVersion(std::string& text) {
        text.clear();
        return 0;
    }
    // The model clock; `factor` is how many times faster than real time it runs (0 stopped).
    virtual int SendClock(int /*hours*/, int /*minutes*/, int /*factor*/) { return 0; }
    // The station's last error reply, for the decoder programming window.
    virtual std::string ErrorText() const { return {}; }

    // A station that must hear from us regularly: its interval (0 none) and the message.
    virtual int KeepAliveIntervalMs() const { return 0; }
    virtual int KeepAlive() { return 0; }

    // The driver's pacing: whether it takes the next command now.
    virtual bool IsReadyToSend() const { return true; }
    virtual bool CanSendLoco() const { return true; }
    virtual bool CanSendTurnout() const { return true; }
    // Whether a function change goes out together with the speed.
    virtual bool SendsFunctionsWithSpeed() const { return false; }
};
