#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "interfaces/BiDiBFraming.h"
#include "interfaces/BiDiBNodes.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

// What the BiDiB driver reaches besides its station's reports. Program() wires the messages
// window, the block store and the loco list; a test records instead. Called on the reader
// thread.
struct BiDiBOutlets {
    // A line for the messages window: level 1 red, 2 yellow.
    std::function<void(const std::string& text, int level)> AddMessage;
    // A detector names the decoder address of the loco on a sensor.
    std::function<void(int sensor, int address, const char* tag)> ReportDetectorLoco;
    // The loco list's loco of a decoder address, -1 for none.
    std::function<int(int address)> FindLoco;
    // The node table changed; a window only queues its repaint for the GUI thread here. May be
    // empty.
    std::function<void()> NodeTableChanged;

    static BiDiBOutlets Program();
};

// The BiDiB driver (family 19): the bus's interface node on a serial port, the node table of
// the nodes directly below it, the bus start-up, the commands of the station's thread and a
// reader thread that turns every message into a reply, a report or a node-table change.
//
// Requests wait under the request lock, one at a time, for the reply their address and type
// match; every frame goes out under the short write lock, so the reader's own answers
// (mirrors, acknowledgements) never wait behind a request.
class TOpenDCC : public StationDriver {
  public:
    static constexpr int ResultNoCarrier = 1;       // no node can carry the command
    static constexpr int ResultUnsupportedDecoder = 11;
    static constexpr int ResultNoAccessoryNode = 20;
    static constexpr int ResultCrcError = 23;
    static constexpr int ResultReplyMismatch = 29;

    static constexpr int AckTimeoutMs = 200;
    static constexpr int FeatureTimeoutMs = 2000;
    static constexpr int ResetPauseMs = 1500;
    static constexpr int EnablePauseMs = 100;
    static constexpr int ClosePauseMs = 200;
    // How long a start-up read waits for its message, on the line's own time.
    static constexpr int ReceiveTimeoutMs = 1100;
    static constexpr int DefaultBaud = 115200;

    // The accessory kinds of the low byte of a turnout's protocol; every other is a DCC
    // accessory through the track-signal generator.
    static constexpr int KindAccessory = 5;
    static constexpr int KindPort = 6;  // the high byte names the port type
    static constexpr int KindMacro = 7;

    struct Settings {
        std::string NodeFilePath;
        Clock* TimeSource = &TheSystemClock();
        BiDiBOutlets Outlets = BiDiBOutlets::Program();
        SerialPort::ModemStatusQuery ModemStatus = SerialPort::QueryModemLines;
    };
    static Settings ProgramSettings();

    // Reads the node file; a failure goes to the messages window. GUI thread.
    TOpenDCC(StationReports& owner, int slot, Settings settings = ProgramSettings());
    // Track power off, a pause, then the reader stops and the port closes.
    ~TOpenDCC() override;
    TOpenDCC(const TOpenDCC&) = delete;
    TOpenDCC& operator=(const TOpenDCC&) = delete;

    int Open(const StationConnection& connection) override;
    int Init(const FeedbackBusSetup&) override { return 0; }
    // Once, before the reader runs; EBUSY after.
    int StartUpBus(const FeedbackBusSetup& bus) override;
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override { return SendLocoCommand(command); }
    int StopAllLocos() override { return StopLoco(); }
    int SendAccessory(const AccessoryCommand& command) override;
    int SwitchAccessoryOff(int) override { return SendTurnoutOff(); }
    FeedbackPolling Polling() const override { return FeedbackPolling::OnceAfterGo; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int, int) override { return ReadSensors(); }
    int GetVersion(std::string& text) override { return GetVersion(0, &text); }
    int SendClock(int hours, int minutes, int factor) override;

    // "none" leaves the port closed: every send then succeeds without sending.
    int OpenPort(const std::string& port, int baud);
    int ClosePort();
    int SendMessage(uint8_t address, uint8_t type, std::span<const uint8_t> data = {});

    int SendStop();
    int SendGo();
    int SendLocoCommand(const LocoCommand& command);
    // BiDiB's STOP: every loco stops, the track keeps its power until GO.
    int StopLoco();
    int SendTurnoutCommand(int address, int value, int pulseMs, int kind);
    // The nodes time their outputs themselves.
    int SendTurnoutOff() { return 0; }
    // Asks every occupancy node for its detectors; the answers come through the reader.
    int ReadSensors();

    // The node window's requests; any thread but the reader.
    int GetVersion(uint8_t address, std::string* text);
    int ReadFeatures(uint8_t address);
    int GetFeature(uint8_t address, uint8_t feature, uint8_t& value);
    int SetFeature(uint8_t address, uint8_t feature, uint8_t value, uint8_t& reported);
    int Identify(uint8_t address, bool on);
    void SetNodeRanges(int address, int firstAccessory, int lastAccessory, int firstSensor,
                       int lastSensor);
    // The entry is freed: not present, address 255, no class and no ranges.
    void RemoveNode(int address);
    // The node window's repaint, told besides the outlets whenever the node table changes; it
    // only queues its work for the GUI thread. Empty to stop. Any thread.
    void SetNodeTableListener(std::function<void()> listener);
    int WriteNodeFile();
    int ReadNodeFile();

    // Any thread.
    BiDiBNode Node(int address) const;
    int ProtocolVersion() const { return protocolVersion_.load(); }
    int NodeCount() const { return nodeCount_.load(); }
    std::array<uint8_t, 7> InterfaceIdentity() const;
    uint8_t NodeTableVersion() const { return nodeTableVersion_.load(); }
    bool ReaderRunning() const { return readerRunning_.load(); }

  private:
    // One of the two signals a request waits on, named as the slot's events are.
    struct ReplySignal {
        ReplySignal(const char* format, int slot, Clock& clock);
        std::string Name;
        Waiter Signal;
    };
    // The reply the request that holds the request lock waits for.
    struct Expectation {
        bool Active = false;
        uint8_t Address = 0;
        std::array<uint8_t, 4> Types{};
        size_t TypeCount = 0;
    };

    // Sends and takes the reply: from the reader when it runs (only a reply of the expected
    // types from the address counts; 258 when none comes in time), else the next message
    // read here.
    int Ask(uint8_t address, uint8_t type, std::span<const uint8_t> data,
            std::initializer_list<uint8_t> replies, int timeoutMs, bidib::Message& reply);
    // The next message from the line, read on the calling thread: 0, 258, a transport error,
    // or the number of an error report.
    int ReceiveMessage(bidib::Message& message);
    // Feeds the decoder and queues the messages, logging what is dropped.
    void Take(std::span<const uint8_t> bytes);
    void StartReader();
    void StopReader();
    void ReadLoop();

    void HandleMessage(const bidib::Message& message);
    // Fills the reply slot when the message is what the waiting request expects.
    bool OfferReply(const bidib::Message& message);
    // Feature reports signal Reply, every other reply Ack.
    ReplySignal& SignalFor(uint8_t replyType);
    void HandleOccupancy(const BiDiBNode& node, const bidib::Message& message);
    void HandleTrainNumbers(const BiDiBNode& node, const bidib::Message& message);
    void HandleAccessoryNotify(const BiDiBNode& node, const bidib::Message& message);
    void HandleNodeChange(const bidib::Message& message);
    void Tell(const std::string& text);
    void NotifyNodeTable();

    // The first present node that `wanted` accepts, or -1.
    int FindNode(const std::function<bool(const BiDiBNode&)>& wanted) const;
    int SetTrackState(uint8_t state);

    StationReports& owner_;
    const int slot_;
    const std::string nodeFilePath_;
    Clock& clock_;
    const BiDiBOutlets outlets_;
    std::mutex listenerLock_;
    std::function<void()> nodeTableListener_;
    SerialPort port_;

    std::mutex requestLock_;
    std::mutex writeLock_;
    mutable std::mutex nodesLock_;  // the node table and the interface's identity
    BiDiBNodeTable nodes_;
    std::array<uint8_t, 7> interfaceIdentity_{};
    std::atomic<int> protocolVersion_{-1};
    std::atomic<int> nodeCount_{0};
    std::atomic<uint8_t> nodeTableVersion_{0};

    std::mutex replyLock_;
    Expectation expected_;
    bidib::Message reply_;
    ReplySignal replyEvent_;  // feature reports
    ReplySignal ackEvent_;    // every other reply

    // The station's feedback bus, from the start-up.
    std::atomic<uint8_t>* busBytes_ = nullptr;
    int busByteCount_ = 0;
    int busFirstByte_ = 0;

    // The line's reading side: the start-up's thread until the reader runs, then the reader.
    bidib::FrameDecoder decoder_;
    std::deque<bidib::Message> received_;
    std::atomic<bool> readerRunning_{false};
    std::atomic<bool> stopReader_{false};
    std::thread reader_;
};
