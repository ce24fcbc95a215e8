#pragma once

#include <array>
#include <memory>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "interfaces/LoconetProtocol.h"
#include "interfaces/ReplyEvent.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/Thread.h"

// The driver of a LocoNet command station on a serial adapter. Its own thread reads every
// message on the bus, keeps the table of the station's slots (which loco address lives in
// which slot) and reports power, switches, inputs and locos. Commands come from the station's
// thread, which then waits up to ReplyTimeoutMs for the reader to see the station's answer or
// the echo of the command: LocoNet echoes every message, the own ones too.
class TLoconet : public StationDriver, private Thread {
  public:
    static constexpr int ReplyTimeoutMs = 200;
    static constexpr int SlotCount = 128;
    // A loco that the station gives no slot is not sent.
    static constexpr int ResultNoSlot = 1301;

    // Reports go to `owner`; every wait runs on `clock`.
    explicit TLoconet(StationReports& owner, Clock& clock = TheSystemClock());
    ~TLoconet() override;

    // The station's thread unless said otherwise.
    int Open(const StationConnection& connection) override;  // GUI thread
    int Init(const FeedbackBusSetup& bus) override;          // GUI thread
    int SendStop();
    int SendGo();
    // Only -1, every loco, is used: the station's idle state.
    int StopLoco(int address);
    // The station's slot of a loco address; slot 0 is none.
    int GetSlot(int address, int& slot);
    // `f1up` holds F1 in bit 0.
    int SendLocoCommand(int address, int decoderType, int step, bool forward, bool f0, int f1up,
                        int speedSteps, uint32_t changedMask);
    int SendTurnoutCommand(int address, int outputFlag);
    int SendTurnoutOff();
    int RequestFeedback() override;
    // Ends the reader and closes the port; also done by the destructor.
    void Close();

    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int StopAllLocos() override { return StopLoco(-1); }
    int SendLoco(const LocoCommand& command) override;
    int SendAccessory(const AccessoryCommand& command) override;
    int SwitchAccessoryOff(int /*address*/) override { return SendTurnoutOff(); }
    FeedbackPolling Polling() const override { return FeedbackPolling::RequestOnceAfterGo; }

    // The reader's work on the bytes of one read: framing, then every whole message. Public
    // for the table tests; the reader thread only.
    void ProcessBytes(const uint8_t* bytes, size_t count);
    int LastError() const { return lastError_.load(); }

  private:
    struct SlotEntry {
        int16_t address = 0;
        uint8_t status = 0;
        int64_t lastUse = 0;
    };
    static constexpr size_t StatusReplySize = 16;
    static constexpr int NoAddress = -1;

    void Execute() override;
    void ProcessMessage(const std::vector<uint8_t>& message);
    void OnTerminate() override { port_.Cancel(); }

    int SendBytes(const std::vector<uint8_t>& message);
    // Resets the event, sends and waits for it: 0, a send failure or ResultReadTimedOut.
    int SendAndWait(const std::vector<uint8_t>& message, ReplyEvent& event);
    int NoSlot(int address);
    void ProcessLoco(uint8_t opcode, uint8_t slot, uint8_t value);
    void ProcessSwitch(uint8_t sw1, uint8_t sw2);
    void ProcessInput(uint8_t in1, uint8_t in2);
    void ProcessLongAck(const std::vector<uint8_t>& message);
    void ProcessSlotData(const std::vector<uint8_t>& message);
    void LogReceived(const std::vector<uint8_t>& message) const;
    int SpeedStepsOf(int address) const;

    StationReports& owner_;
    Clock& clock_;
    SerialPort port_;
    loconet::Framer framer_;  // the reader's own
    std::atomic<int> lastError_{0};
    std::atomic<bool> closed_{false};

    // Shared by the reader and the commanding thread.
    mutable std::mutex lock_;
    FeedbackBusSetup bus_;
    std::array<SlotEntry, SlotCount> slots_{};
    std::vector<uint8_t> lastStatusReply_;
    int lastLocoAddress_ = NoAddress;
    int lastLocoSpeed_ = NoAddress;
    int lastSwitchAddress_ = NoAddress;  // address - 1
    int lastSwitchFlag_ = NoAddress;

    // The commanding thread's own.
    int switchOnAddress_ = NoAddress;  // address - 1 of the switch still on
    int switchOnFlag_ = NoAddress;

    ReplyEvent statusReceived_;  // slot data or a long acknowledgement arrived
    ReplyEvent locoSeen_;        // a message of the last commanded loco was seen
    ReplyEvent switchSeen_;      // a switch message was seen
    // Held so that their names exist as the station's; nothing signals them.
    std::shared_ptr<NamedEvent> sensorEvent_;
    std::shared_ptr<NamedEvent> peerEvent_;
};
