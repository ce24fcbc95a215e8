#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

// The driver of the P50 and P50X command stations (Märklin 6051, Intellibox, DiCo, Redbox,
// Easy Control, Edits) on a serial port. It has no thread of its own: every call sends its
// bytes and reads the station's answer before it returns. The subtype picks the dialect: 0, 1
// and 4 speak P50, 2 and 3 P50X (3 with the 'X' before every binary command).
//
// The station's thread makes every call but the CV commands, which come from the GUI thread;
// one port lock, held for a whole exchange, keeps their answers apart.
class TIntBox1 : public StationDriver {
  public:
    // Results besides 0, a system error and the station's answer byte.
    static constexpr int ResultNotReady = 516;  // the station did not take a command in time
    static constexpr int ResultTooFewBytes = ResultReadTimedOut;
    static constexpr int ResultRefused = -1;  // a text command was refused or not answered
    static constexpr int ReadyWaitMs = 2000;
    static constexpr int LocoPauseMs = 500;
    static constexpr int AccessoryPauseMs = 4960;
    static constexpr size_t BufferSize = 129;

    TIntBox1(StationReports& owner, int subtype, int slot, bool followLocos, bool followTurnouts,
             Clock& clock = TheSystemClock(),
             SerialPort::ModemStatusQuery modemStatus = SerialPort::QueryModemLines);
    ~TIntBox1() override;

    TIntBox1(const TIntBox1&) = delete;
    TIntBox1& operator=(const TIntBox1&) = delete;

    // "none" leaves the port closed: every command then succeeds without a byte.
    int Open(const std::string& portText, int baud, bool cts, int stopBitsIndex,
             int commandGapMs);
    int Close();
    int Init(int feedbackByteCount);
    int SendStop();
    int SendGo();
    int SendLocoCommand(int address, int decoderType, int speedStep, bool changeDirection,
                        bool direction, int32_t functionBits, int protocolClass, int speedSteps,
                        uint32_t changedMask);
    // -1 stops every loco.
    int StopLoco(int address);
    int SendTurnoutCommand(int address, bool outputFlag);
    int SendTurnoutOff();
    // The first read fetches every module; later ones only what the station's events name.
    int ReadSensors(bool first, std::atomic<uint8_t>* bytes, int byteCount);
    int ReadCv(int address, int cv, bool onMain, int& value);
    int WriteCv(int address, int cv, int value);
    bool IsReady() const;

    // The generic operations of the station's thread.
    int Open(const StationConnection& connection) override;
    int Init(const FeedbackBusSetup& bus) override { return Init(bus.ByteCount); }
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1); }
    int SendAccessory(const AccessoryCommand& command) override {
        return SendTurnoutCommand(command.Address, command.FirstOutput != 0);
    }
    int SwitchAccessoryOff(int /*address*/) override { return SendTurnoutOff(); }
    FeedbackPolling Polling() const override { return FeedbackPolling::EveryPoll; }
    int ReadFeedback(bool first, std::atomic<uint8_t>* bytes, int byteCount,
                     int /*startAddress*/) override {
        return ReadSensors(first, bytes, byteCount);
    }
    int ReadCv(int address, int /*decoderType*/, int cv, bool onMain, int& value) override {
        return ReadCv(address, cv, onMain, value);
    }
    int WriteCv(int address, int /*decoderType*/, int cv, bool /*onMain*/, int value) override {
        return WriteCv(address, cv, value);
    }
    int GetVersion(std::string& text) override;
    std::string ErrorText() const override;
    bool IsReadyToSend() const override { return IsReady(); }
    bool CanSendLoco() const override;
    bool CanSendTurnout() const override;
    bool SendsFunctionsWithSpeed() const override { return !P50x(); }

  private:
    bool P50x() const;
    // Waits until the station takes the next command, at most ReadyWaitMs.
    bool WaitUntilReady();
    void MarkSent(int answerBytes);
    // A binary command, with the prefix where the dialect has one.
    int SendCommand(const std::vector<uint8_t>& bytes);
    int SendBytes(const uint8_t* bytes, size_t count);
    int ReadBytes(uint8_t* into, int count);
    // A binary command and its one-byte answer: the error, else the answer.
    int Exchange(const std::vector<uint8_t>& bytes);
    // A text command and its answer up to "\r]".
    int TextExchange(const std::string& command, std::string& answer);
    // Bytes left over from an earlier answer would be taken for the next one.
    void DropStaleInput();
    int ReadModules(std::atomic<uint8_t>* bytes, int byteCount);
    int ReadAllModules(std::atomic<uint8_t>* bytes, int byteCount);
    int ReadEvents(std::atomic<uint8_t>* bytes, int byteCount);
    int ReadSensorEvents(std::atomic<uint8_t>* bytes, int byteCount);
    int ReadAccessoryEvents();
    int ReadLocoEvents();
    int ReadP50Modules(bool first, std::atomic<uint8_t>* bytes, int byteCount);
    void SetErrorText(const std::string& text);

    StationReports& owner_;
    const int subtype_;
    const int slot_;
    const bool followLocos_;
    const bool followTurnouts_;
    Clock& clock_;
    SerialPort port_;
    mutable std::recursive_mutex portLock_;

    uint8_t buffer_[BufferSize] = {};
    int prefixLength_ = 0;
    int lastAccessoryAddress_ = -1;
    bool lastAccessoryOutput_ = false;
    uint8_t events_[3] = {};
    bool cts_ = false;
    int commandGapMs_ = 0;
    int byteTimeMs_ = 1;
    int64_t nextSendTime_ = 0;
    int64_t lastSendTime_ = 0;
    std::atomic<int64_t> locoPauseUntil_{0};
    std::atomic<int64_t> accessoryPauseUntil_{0};
    std::string errorText_;
};
