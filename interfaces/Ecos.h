#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interfaces/ClockedEvent.h"
#include "interfaces/EcosProtocol.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/TcpClient.h"

// One loco of the station's list.
struct EcosLocoEntry {
    int16_t Loco = NoLoco;  // the loco list's loco of the same name
    int16_t ObjectId = 0;   // 0: the station has none
    int16_t Address = 0;
    std::string Protocol;  // "DCC128"
    std::string Name;      // at most 24 characters
    bool UnderControl = false;
    int64_t LastCommandTime = 0;
    static constexpr int16_t NoLoco = 255;
};

struct EcosAccessoryEntry {
    int16_t ObjectId = 0;
    int16_t Address = 0;
    std::string Name1, Name2, Name3;
    int16_t State = 0;
    bool InPosition = true;
};

struct EcosFeedbackModule {
    int16_t ObjectId = 0;
    int16_t Ports = 0;
};

// The station's system information: product, protocol, application and hardware versions.
struct EcosInfo {
    std::string System, Protocol, Application, Hardware;
};

// The driver of the ECoS family: the ESU ECoS text protocol over TCP. One connection serves
// the whole process (EcosDriver). Commands are sent by the calling thread, which waits for
// the REPLY that echoes its command; the reader thread takes the stream apart and reports the
// station's EVENTs through StationReports.
//
// Commands come from the station's thread and the ECoS window (GUI thread), one at a time.
class TEcos : public StationDriver {
  public:
    static constexpr uint16_t DefaultPort = 15471;
    static constexpr int ReplyWaitMs = 2000;
    static constexpr int ConnectWaitMs = 2000;
    static constexpr int ResultNotActive = -2;
    static constexpr int ResultSyntax = -3;
    static constexpr int ResultNoId = -1;
    static constexpr int ResultControlRefused = 25;
    static constexpr int LocoCapacity = 250;
    static constexpr int AccessoryCapacity = 256;
    static constexpr int ModuleCapacity = 32;
    // A loco's own reports within this time after our command to it are ours coming back.
    static constexpr int OwnCommandEchoMs = 3000;

    // A train number found by a RailCom detector: (sensor, loco address, tag).
    using DetectorReport = std::function<void(int, int, const char*)>;

    explicit TEcos(StationReports& owner, Clock& clock = TheSystemClock(),
                   uint16_t port = DefaultPort, DetectorReport detectorReport = {});
    ~TEcos() override;
    TEcos(const TEcos&) = delete;
    TEcos& operator=(const TEcos&) = delete;

    // Connects and starts the reader; 1 when connected, else 0.
    int Connect(const std::string& host);
    bool Connected() const { return connected_.load(); }
    // The start-up: the lists, the views and, with `statePoll`, the modules' states.
    int InitStation(std::atomic<uint8_t>* bytes, int byteCount, int firstSensor, bool statePoll);

    int SendStop();
    int SendGo();
    // `mask`: bit 31 direction, bit 30 speed, bits 0 to 23 the functions to send.
    int zetLok(int position, int decoderType, int speedStep, bool directionFlag,
               int32_t functionBits, uint32_t mask);
    // Position -1 stops every loco.
    int StopLoco(int position);
    int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId,
                           std::string_view kind);
    int ReadSensors();
    bool SensorDataPending();
    int GetInfo(EcosInfo& info);
    int QueryAccessories();
    int QueryLocos();
    int QueryFeedbackModules();
    // "name (address)" for a position below the loco count; false otherwise.
    bool FormatLocoLabel(int position, std::string& text) const;
    int CreateLoco(std::string_view name, int address, int protocolIndex);
    int DeleteLoco(int position);
    std::string GetErrorText() const;

    int LocoCount() const;
    EcosLocoEntry LocoAt(int position) const;
    int AccessoryCount() const;
    int ModuleCount() const;

    // StationDriver.
    int Open(const StationConnection& connection) override;
    int Init(const FeedbackBusSetup& bus) override;
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1); }
    int SendAccessory(const AccessoryCommand& command) override;
    FeedbackPolling Polling() const override { return FeedbackPolling::OnceAfterGo; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int, int) override { return ReadSensors(); }
    bool HasSensorChangedTest() const override { return true; }
    bool SensorsChanged() override { return SensorDataPending(); }
    std::string ErrorText() const override { return GetErrorText(); }

  private:
    enum Role { GET, SET, QUERY, REQUEST, RELEASE, CREATE, ROLE_COUNT };

    // Sends `text` (one command, or loco lines each ending in a line feed) and waits for the
    // REPLY of every command in it; the first error's number, 258 or -2. The body of the
    // replies goes to `body`.
    int Exchange(const std::string& text, Role role, std::vector<std::string>* body = nullptr);
    int Fail(int result, const char* text);
    int Verzend(const std::string& text);
    int RequestView(int objectId);
    int ReadSize(int objectId, int capacity, int& count);
    void Read();
    void Dispatch(const EcosBlock& block);
    void OnReply(const EcosBlock& block);
    void OnBaseEvent(const std::vector<std::string>& lines);
    void OnFeedbackEvent(const std::vector<std::string>& lines);
    void OnLocoEvent(const std::vector<std::string>& lines);
    void OnAccessoryEvent(const std::vector<std::string>& lines);
    static Role RoleOf(std::string_view word);

    StationReports& owner_;
    Clock& clock_;
    const uint16_t port_;
    DetectorReport detectorReport_;
    TcpClient tcp_;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> stationStatus_{0};

    // One command at a time, from whichever thread.
    std::mutex commandMutex_;
    // What the waiting command expects, and what its replies brought; the reader fills it.
    mutable std::mutex replyMutex_;
    std::vector<std::string> awaited_;
    std::vector<std::string> replyBody_;
    int replyResult_ = 0;
    std::string replyText_;
    std::string errorText_;

    // The lists and the feedback bus, shared by the reader and the commands.
    mutable std::mutex listMutex_;
    std::vector<EcosLocoEntry> locos_;
    std::vector<EcosAccessoryEntry> accessories_;
    std::vector<EcosFeedbackModule> modules_;
    int firstRailComModule_ = 100;
    int cachedAccessory_ = -1;
    std::atomic<uint8_t>* bytes_ = nullptr;
    int byteCount_ = 0;
    int firstSensor_ = 0;

    std::array<ClockedEvent, ROLE_COUNT> replyEvents_;
    ClockedEvent s88DataEvent_;
    ClockedEvent locoEvent_;
};

// The process's one ECoS connection, held by the first station of the family; null while
// there is none. Any thread reads it.
extern std::atomic<TEcos*> EcosDriver;
// The TCP port of the stations the program connects; a setting, TEcos::DefaultPort unless
// changed.
extern std::atomic<uint16_t> EcosStationPort;
