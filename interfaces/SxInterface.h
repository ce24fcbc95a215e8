#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/SelectrixProtocol.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/NamedEvent.h"
#include "platform/SerialPort.h"

// One loco of the RMX950's own loco list.
struct RmxLocoEntry {
    uint16_t Address = 0;
    uint16_t Value = 0;
    uint8_t Format = 0;
    std::string Name;
    bool operator==(const RmxLocoEntry&) const = default;
};

// The driver of the Selectrix family on a serial port: the plain Selectrix interface, the
// Müt, the Stärz ZS1 and ZS2, the FCC and the Rautenhaus RMX950 (the connection's subtype).
// It keeps an image of the three buses and, per linear address, what the address holds, and
// turns every bus byte the station reports or a poll reads into a report to its station.
//
// The Müt, the ZS1, the ZS2 and the RMX950 talk by themselves: a reader thread takes their
// reports. The plain interface and the FCC answer each request; one request lock keeps every
// request together with its reply, whichever thread asks (the station's thread, the Selectrix
// window's worker). An RMX950 command holds the lock from its frame to its last answer.
//
// Threads: the station's thread (commands and polls), the reader, the window's worker
// (format, version, the RMX950 loco list). Not copyable; the destructor closes the port.
class SxInterface : public StationDriver {
  public:
    // Results of the driver's own.
    static constexpr int ResultNoRmxSlot = 2;
    static constexpr int ResultNotRmx950 = 5;
    static constexpr int ResultFormatNotAddable = 11;
    static constexpr int ResultNoReply = 13;
    static constexpr int ResultInvalidSlot = 50;
    static constexpr int ResultNoFreeSlot = 84;
    static constexpr int RmxListSize = 128;
    static constexpr int RmxSlotCount = 128;
    static constexpr int FccSlotCount = 32;
    static constexpr int64_t StatusHoldOffMs = 3000;
    static constexpr int64_t AnswerWaitMs = 1000;
    static constexpr int AnswerLimit = 128;
    static constexpr int64_t CommandLimitMs = 30000;
    static constexpr int64_t LocoListWaitMs = 5000;
    static constexpr int64_t AddRepeatMs = 300;

    SxInterface(int slot, int subtype, StationReports& reports, Clock& clock = TheSystemClock());
    ~SxInterface() override;
    SxInterface(const SxInterface&) = delete;
    SxInterface& operator=(const SxInterface&) = delete;

    int Subtype() const { return subtype_; }

    // Where a Mut8i RailCom module's loco goes: the block store unless set otherwise (before
    // Init, for tests).
    using DetectorLocoSink = std::function<void(int sensor, int address, const char* tag)>;
    void SetDetectorLocoSink(DetectorLocoSink sink) { detectorLocos_ = std::move(sink); }

    // --- The station's generic operations ---
    int Open(const StationConnection& connection) override;
    int Init(const FeedbackBusSetup& bus) override { return Init(bus.StartAddress, bus.ByteCount); }
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1); }
    int SendAccessory(const AccessoryCommand& command) override {
        return SendTurnoutCommand(command.Address, command.Output);
    }
    FeedbackPolling Polling() const override { return FeedbackPolling::StatusAndBus; }
    int ReadFeedback(bool, std::atomic<uint8_t>* bytes, int byteCount, int start) override {
        return ReadSensors(bytes, start, byteCount);
    }
    int QueryStatus(int& status) override;
    int PollLocos() override;
    int PollAccessories() override;
    int GetVersion(std::string& text) override;

    // --- The family's own ---
    int OpenPort(const std::string& path, int baud, int stopBitsIndex);
    void ClosePort();
    // The start of operation with the station's first feedback byte (a linear address) and
    // the number of feedback bytes.
    int Init(int feedbackStart, int feedbackCount);
    int SendStop();
    int SendGo();
    // Below 256 the value sets (non-zero) or clears the accessory's bit; from 256 on its high
    // byte is a mask and its low byte the new bits under it.
    int SendTurnoutCommand(int accessory, int value);
    // True when the track power changed; `on` is the new state.
    bool PollStatus(bool& on);
    int ReadSensors(std::atomic<uint8_t>* busBytes, int start, int count);
    // Address -1 stops every loco.
    int StopLoco(int address);
    int SendLocoCommand(int address, int decoderType, int speedStep, int direction, int f0,
                        int functions, int protocolClass, int speedSteps, uint32_t changedMask);

    // The Selectrix window's requests.
    int GetRailFormatText(std::string& text);
    int ChangeRailFormat();
    int RmxReadLocoList();
    int RmxAddLoco(const std::string& name, int address, int protocolClass, int speedSteps);
    int RmxDeleteLoco(int address);
    // The list the last read brought, ending before the first entry with address and value 0.
    std::vector<RmxLocoEntry> RmxLocoList() const;

    // The bus image and the address kinds, for the window and for tests. Any thread.
    uint8_t ImageByte(int linearAddress) const { return image_[Index(linearAddress)].load(); }
    uint8_t AddressKind(int linearAddress) const { return kinds_[Index(linearAddress)].load(); }

    // A bus byte the station reported or a poll read; the reader and the requesters.
    void HandleBusValue(int bus, int address, int value);
    // A whole, checked RMX950 frame; the reader.
    void HandleRmxFrame(std::span<const uint8_t> frame);

  private:
    // An event that waits on the driver's clock; the named event is what other parts of the
    // program may open by name.
    struct Signal {
        Signal(const std::string& name, Clock& clock) : event(OpenNamedEvent(name)), waiter(clock) {}
        void Set() {
            event->Set();
            waiter.Wake();
        }
        bool WaitFor(Clock& clock, int64_t ms);
        std::shared_ptr<NamedEvent> event;
        Waiter waiter;
    };
    struct RmxAnswer {
        uint8_t Command = 0;
        std::vector<uint8_t> Data;
    };
    struct RmxSlot {
        uint16_t Address = 0;
        uint16_t Value1 = 0;
        uint16_t Value2 = 0;
        bool Active = false;
    };
    struct FccSlot {
        int16_t Address = 0;
        int16_t Number = 0;
        bool Used = false;
    };

    static size_t Index(int linear) {
        return static_cast<size_t>(linear) % sx::LinearAddressCount;
    }
    bool HasReader() const;
    void StartReader();
    void StopReader();
    void ReadReports();
    void HandleReport(const sx::Report& report);

    int WriteBytes(std::span<const uint8_t> bytes);
    int ReadBytes(uint8_t* buffer, int count);
    // One request and its reply of `replyCount` bytes; ResultNoReply when it does not come.
    int Exchange(std::span<const uint8_t> request, uint8_t* reply, int replyCount);
    int Exchange(std::initializer_list<uint8_t> request, uint8_t* reply, int replyCount) {
        return Exchange(std::span<const uint8_t>(request.begin(), request.size()), reply,
                        replyCount);
    }
    // Exchange of one reply byte, which is the result.
    int ExchangeForResult(std::initializer_list<uint8_t> request);
    // Bus-select prefix when needed, then the bytes.
    int WriteOnBus(int bus, std::initializer_list<uint8_t> bytes);
    void ReportLocoByte(int linear, uint8_t value);
    void ReportAccessoryBits(int linear, uint8_t oldValue, uint8_t newValue);
    void ReportRailComDetector(int linear, uint8_t value);
    void ReportRailComLoco(int linear, uint8_t value);
    void ReportDetectorLoco(int sensor, int address);
    void DecodeZs2Slot(int address);
    int ReadPlainSensors(std::atomic<uint8_t>* busBytes, int start, int count);
    int PollBus(int bus, uint8_t kind);
    int SendTrackPower(bool go);

    // RMX950: the frame (none: only wait) and the wait for the expected answer; `answer`
    // receives the answer that ended the wait. maxAnswers 0: no bound but the time.
    int RmxCommand(std::span<const uint8_t> frame, uint8_t expected, RmxAnswer* answer = nullptr,
                   int64_t perAnswerMs = AnswerWaitMs, int maxAnswers = AnswerLimit);
    bool NextRmxAnswer(RmxAnswer& answer, int64_t ms);
    void AddRmxListEntry(std::span<const uint8_t> data);
    void UpdateRmxSlot(std::span<const uint8_t> data);
    int RmxGetSlot(int address, int& slot);
    int RmxFindSlot(int address, int protocolClass, int speedSteps, int& slot);

    int FccLocoSpeed(int address, int speedStep, int direction, int protocolClass,
                     int speedSteps);
    int FccLocoFunctions(int address, int f0, int functions, uint32_t changedMask);
    int Zs2FindSlot(int address, int protocolClass, int speedSteps, int& group);
    int Zs2LocoSpeed(int address, int speedStep, int direction, int protocolClass,
                     int speedSteps);
    int Zs2LocoFunctions(int address, int f0, int functions, int protocolClass, int speedSteps);
    int SendClassicLoco(int address, int speedStep, int direction, int f0, int f1,
                        int speedSteps);

    const int slot_;
    const int subtype_;
    StationReports& reports_;
    Clock& clock_;
    SerialPort port_;

    std::array<std::atomic<uint8_t>, sx::LinearAddressCount> image_{};
    std::array<std::atomic<uint8_t>, sx::LinearAddressCount> kinds_{};
    std::atomic<int> feedbackStart_{0};
    std::atomic<int> feedbackCount_{0};
    std::atomic<int> status_{0};
    std::atomic<int64_t> statusHoldOffUntil_{0};

    // Held from a request to its reply; recursive because a loco command of the RMX950 may
    // first fetch or add the loco's slot under the same hold.
    std::recursive_mutex requestLock_;
    int currentBus_ = 0;  // under requestLock_
    std::array<FccSlot, FccSlotCount> fccSlots_{};  // under requestLock_

    Signal statusReceived_;
    Signal formatReceived_;
    Signal formatAnswer_;

    mutable std::mutex rmxLock_;  // the answers, the slot table and the loco list
    std::deque<RmxAnswer> rmxAnswers_;
    std::array<RmxSlot, RmxSlotCount> rmxSlots_{};
    std::vector<RmxLocoEntry> rmxList_;
    bool rmxListReading_ = false;

    DetectorLocoSink detectorLocos_;
    // The Mut8i RailCom modules' last report: this driver's own, kept by the thread that
    // decodes its bus bytes.
    bool railComAwaitingLoco_ = false;
    int railComToggle_ = -1;
    int railComCounter_ = -1;
    int railComLastLoco_ = -1;

    std::thread reader_;
};
