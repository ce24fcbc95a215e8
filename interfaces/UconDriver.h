#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/StationDriver.h"
#include "interfaces/UconProtocol.h"
#include "operation/MeasuringDevices.h"
#include "platform/Clock.h"
#include "platform/NamedEvent.h"
#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"

// A booster of a uCon manager: raw values as the device reports them.
struct UconBooster {
    int16_t Address = -1;
    int16_t State = 0;  // high byte output A, low byte output B: 0 off, 1 on, 2 short circuit
    int16_t Voltage = 0;
    int16_t CurrentA = 0;
    int16_t CurrentB = 0;
    bool operator==(const UconBooster&) const = default;
};

// What the uCon window asks of its station; the driver in the program, a fake in its tests.
// Any thread but the reader's.
class UconStation {
  public:
    virtual ~UconStation() = default;
    virtual int GetVersion(std::string& text) = 0;
    virtual int RequestList(bool boosters) = 0;
    virtual int RequestBoosterValues() = 0;
    virtual int SetBoosterOutputs(int address, bool outputA, bool outputB) = 0;
    virtual std::vector<UconBooster> Boosters() const = 0;
    virtual std::vector<int16_t> Modules() const = 0;
};

// The LS Digital uCon modules (family 18) over UDP: an S88 master reads up to three S88
// buses, a manager drives boosters and RailSpeed modules. Its reader thread receives the
// answers and reports of the configured device only. Commands are serialised: one waits for
// its answer at a time. Requests come from the station's thread and the GUI thread.
class TuConS88 : public StationDriver, public UconStation, public RailSpeedUnit {
  public:
    static constexpr int AnswerWaitMs = 500;
    static constexpr int ReceiveWaitMs = 200;
    static constexpr const char* ModuleGreeting = "Quorailixcenter";

    TuConS88(StationReports& owner, Clock& clock = TheSystemClock(),
             uint16_t devicePort = ucon::DevicePort);
    ~TuConS88() override;

    // The connection's host at the device port. 0 or the system error.
    int Open(const StationConnection& connection) override;
    // Identification and the device kind's start-up; the result of the last step.
    int Init(const FeedbackBusSetup& bus) override;
    int PowerOff() override { return SendPower(false); }
    int PowerOn() override { return SendPower(true); }
    int ReadFeedback(bool first, std::atomic<uint8_t>* bytes, int byteCount,
                     int startAddress) override;
    bool HasSensorChangedTest() const override { return true; }
    bool SensorsChanged() override { return SensorDataPending(); }
    bool SensorDataPending();
    // "µCon V" major.minor, or "µCon error" and 258.
    int GetVersion(std::string& text) override;

    int ReadSensors();
    int SendModuleText(int module, const std::string& text);
    int RequestList(bool boosters) override;
    int RequestBoosterValues() override;
    int SetBoosterOutputs(int address, bool outputA, bool outputB) override;
    std::vector<UconBooster> Boosters() const override;
    std::vector<int16_t> Modules() const override;
    ucon::DeviceKind Kind() const { return kind_.load(); }
    SocketAddress LocalAddress() const { return socket_.LocalAddress(); }
    int LastRailSpeed() const { return lastRailSpeed_.load(); }
    // Loco speed measuring: the text goes to the first RailSpeed module; a report counts once.
    int SendRailSpeedText(const std::string& text) override;
    bool TakeRailSpeedReport(int& speed) override;

  private:
    enum class Wait { Ack, S88Data };
    int SendCommand(const std::vector<uint8_t>& bytes, Wait wait);
    int SendPower(bool on);
    void Receive();
    void Apply(const ucon::Answer& answer);
    UconBooster* FindBooster(int address);

    StationReports& owner_;
    Clock& clock_;
    const uint16_t devicePort_;
    const int slot_;
    std::shared_ptr<NamedEvent> ackEvent_;
    std::shared_ptr<NamedEvent> readEvent_;
    std::shared_ptr<NamedEvent> melderEvent_;
    Waiter arrived_;

    UdpSocket socket_;
    SocketAddress device_;  // dotted, as a sender's address reads
    std::thread reader_;
    std::atomic<bool> strangerLogged_{false};
    std::mutex commandMutex_;  // one command waits for its answer at a time
    std::atomic<unsigned> acks_{0};
    std::atomic<unsigned> s88Answers_{0};

    mutable std::mutex stateMutex_;
    std::atomic<uint8_t>* bytes_ = nullptr;  // the bus of an S88 master, else null
    int byteCount_ = 0;
    int firstByte_ = 0;
    bool boosterListAsked_ = false;
    std::vector<UconBooster> boosters_;
    std::vector<int16_t> modules_;
    std::atomic<ucon::DeviceKind> kind_{ucon::DeviceKind::Unknown};
    std::atomic<int> version_{0};
    std::atomic<int> lastRailSpeed_{0};
    std::atomic<int> railSpeedReports_{0};
    int takenRailSpeedReports_ = 0;  // the measuring's thread
};

// The device port that the program's uCon stations are made with; a test moves it.
extern std::atomic<uint16_t> UconStationPort;

// Looks for an S88 master by a broadcast of the identification: the answering master's
// address, or "-.-.-.-". 0 or the system error.
int FinduConAddress(std::string& address,
                    const SocketAddress& target = {"255.255.255.255", ucon::DevicePort},
                    int timeoutMs = 5000);
