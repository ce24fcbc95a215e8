#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interfaces/ReportRing.h"
#include "interfaces/StationDriver.h"
#include "model/LayoutNumbers.h"
#include "model/TurnoutInterfaces.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "platform/NamedEvent.h"
#include "platform/Thread.h"

static_assert(TLoks::LocoCommandDone == ResultCommandSent);
static_assert(TurnoutCommandStation::CommandSent == ResultCommandSent);
static_assert(TurnoutCommandStation::PulseRunning == ResultPulseRunning);

// What a station reports of a loco, queued for its thread.
struct LocoEvent {
    int16_t Address = 0;  // negative: by loco index
    int16_t Loco = 0;
    int16_t Speed = 0;
    int32_t Functions = 0;  // bit 0 F0
    int16_t Direction = 0;  // non-zero sets bit 7 of the speed byte
    int32_t ChangedMask = 0;
    int16_t Scale = 0;  // the scale of the reported speed
};

// What a station reports of an accessory, queued for its thread.
struct TurnoutEvent {
    int16_t Address = 0;  // negative: by object id
    int16_t ObjectId = 0;
    int16_t State = 0;
    uint8_t Value = 0;  // in position, or the raw output
};

// The status a station reports.
enum StationStatus : int16_t {
    STATION_STOP = 0,
    STATION_GO = 1,
    STATION_EMERGENCY_STOP = 2,
    STATION_SHUT_DOWN = 3,
    STATION_GONE = 99,
};

// The turntable's steps, which share a station's accessory channel with its turnout queue:
// each connected station's thread offers the turntable a step per cycle, and `send` says
// whether the turnout queue leaves the channel free. The result is 0 when nothing was sent.
class TurntableSteps {
  public:
    virtual ~TurntableSteps() = default;
    virtual int Tick(int32_t now, bool send) = 0;
};

class MELD;
class TBLOKKEN;
class WISSELS;

// The stores the stations' threads pull their work from and apply their reports to. The
// layout owner sets them when it has made its stores and clears them before it frees them.
struct StationStores {
    std::atomic<WISSELS*> turnouts{nullptr};
    std::atomic<TLoks*> locos{nullptr};
    std::atomic<MELD*> sensors{nullptr};
    std::atomic<TBLOKKEN*> blocks{nullptr};
    // The turntable's steps; empty until the turntable offers them.
    std::atomic<TurntableSteps*> turntable{nullptr};
};
extern StationStores StoresOfStations;

// The driver of a family for a station; null while the family's driver is not built.
using StationDriverMaker =
    std::function<std::unique_ptr<StationDriver>(const StationConnection&, StationReports&)>;
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& connection,
                                                   StationReports& reports);

// One connected command station: a thread that owns the family's driver and runs a cycle of
// five phases, one per pass: GO and STOP, one loco, one accessory, the reports and the
// feedback poll, the turntable. It pulls the work the stores marked pending and applies the
// reports its driver queued. Without a device (no product, or no port while the product is not
// reached over IP) every command succeeds without a call, so that the stores work without
// hardware.
//
// The GUI thread constructs it (suspended), starts operation through it and destroys it after
// Shutdown(); the driver's threads report through the StationReports callbacks.
class TInterface : public Thread,
                   public TurnoutCommandStation,
                   public LocoSendingStation,
                   public StationReports {
  public:
    static constexpr int NoLoco = TLoks::NoLocoToSend;
    static constexpr int RingSize = 256;
    static constexpr int RequestTimeoutMs = 1000;
    // What a family without a built driver answers, and what the connection reports.
    static constexpr int ResultNoDriver = ENOSYS;

    // Creates the driver through `maker` and opens it; the result is LastError().
    TInterface(const StationConnection& connection, const StationDriverMaker& maker,
               Clock& clock = TheSystemClock());
    // For a driver made beforehand (tests); opens it.
    TInterface(const StationConnection& connection, std::unique_ptr<StationDriver> driver,
               Clock& clock = TheSystemClock());
    ~TInterface() override;

    uint8_t Family() const { return connection_.Family; }
    int16_t Subtype() const { return connection_.Subtype; }
    const std::string& PortText() const { return connection_.PortText; }
    bool IsNetworkDevice() const { return networkDevice_; }
    bool HasNoDevice() const;
    int LastError() const { return lastError_.load(); }
    bool GoActive() const { return goActive_.load(); }
    int FeedbackBus() const { return feedbackBus_.load(); }

    // GUI thread.
    int StartUpBus();
    int InitInterface();
    int RequestGo();
    int RequestStop();
    // Stops every loco of the station: the driver's stop-all result. Where it has none, or
    // without a device, every loco of the station is set to step 0 through the loco list.
    int RequestEmergencyStop();
    int PauseAfterStop();
    bool Shutdown();
    // The sensor-reports flag, set by the main window before it requests STOP.
    void SetSensorReportsOn(bool on) { sensorReportsOn_.store(on); }

    // Any thread.
    int ReadSensors(int byteCount, int startAddress, std::atomic<uint8_t>* bytes);
    int ReadCv(int address, int decoderType, int cv, bool onMain, int& value);
    int WriteCv(int address, int decoderType, int cv, bool onMain, int value);
    int GetVersionText(std::string& text);
    int SendClock(int hours, int minutes, int secondsPerModelMinute);
    int SendControllerCommand() { return 0; }
    StationDriver* GetDriver() const { return driver_.get(); }
    std::string GetErrorText() const;
    bool IsReadyToSend() const;
    bool CanSendLoco() const;
    bool CanSendTurnout() const;
    // Only a P50X station may answer yes.
    bool SendsFunctionsWithSpeed() const;

    void IncrementPendingLocos();
    // Never below 0.
    void DecrementPendingLocos() override;
    int PendingLocos() const { return pendingLocos_.load(); }
    void IncrementPendingTurnouts() { AddPendingTurnout(); }
    int LastAccessoryAddress() const { return lastAccessoryAddress_.load(); }

    // The station's thread; the loco list calls it without holding LocoLock.
    int SendLocoCommand(const LocoCommand& command) override;
    int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId, int pulseMs,
                           int protocol) override;
    void SendTurnoutOff() override;
    // The switch-off with its result.
    int SwitchLastAccessoryOff();

    // The driver's reports.
    int Slot() const override { return TurnoutCommandStation::Slot(); }
    bool SensorReportsOn() const override { return sensorReportsOn_.load(); }
    void PostStatusEvent(int16_t status) override;
    void PostTurnoutEvent(int16_t address, int16_t objectId, int16_t state,
                          uint8_t value) override;
    void PostLocoEvent(int16_t address, int16_t loco, int16_t speed, int32_t functions,
                       int16_t direction, int32_t changedMask, int16_t scale) override;
    void PostRawFrame(int32_t, int32_t, int32_t, int32_t) override {}
    void PostSensorDataChanged() override;
    void PostSensorEvent(int32_t sensor, bool on) override;
    void PostSensorByte(int32_t byteIndex, uint8_t value) override;
    void PostSpeedMeasurement(int32_t moduleAddress, int16_t speed) override;
    int LastSpeedMeasurement() const { return lastSpeedMeasurement_.load(); }

    // One phase of the cycle and the report step, for the thread and for tests that step the
    // station by hand on its own clock. The station's thread.
    int RunPhase(int64_t now);
    int ProcessEvents(int64_t now, bool poll);
    // The driver's keep-alive once `now` is past its interval since the last one.
    void KeepAlive(int64_t now);
    int Phase() const { return phase_; }

  protected:
    void Execute() override;
    void OnTerminate() override;
    void OnTurnoutPending() override { wake_.Wake(); }

  private:
    // The driver's result; 0 without a device, ResultNoDriver while the family has none.
    template <typename Call>
    int Reach(Call call) const;
    int SendGo();
    int SendStop();
    // GO has become active: the sensor reports kept before GO are applied.
    void EnterGo();
    int PollFeedback();
    void ApplyStatus();
    void DrainTurnoutReports();
    void DrainLocoReports();
    void ReportLostReports();
    // Nothing waits for this thread but its poll, its keep-alive and a wake.
    bool Idle() const;
    int64_t IdleWaitMs(int64_t now) const;
    // Waits until the thread has cleared the request flag, at most RequestTimeoutMs.
    void AwaitRequest(const std::atomic<bool>& flag);
    void FindFeedbackBus();
    FeedbackBusSetup BusSetup() const;
    void SetLocosOfStationToZero();
    static WISSELS* Turnouts() { return StoresOfStations.turnouts.load(); }
    static TLoks* Locos() { return StoresOfStations.locos.load(); }
    static MELD* Sensors() { return StoresOfStations.sensors.load(); }
    static TBLOKKEN* Blocks() { return StoresOfStations.blocks.load(); }

    const StationConnection connection_;
    const bool networkDevice_;
    Clock& clock_;
    std::unique_ptr<StationDriver> driver_;
    std::atomic<int> lastError_{0};

    std::atomic<bool> sensorReportsOn_{true};
    std::atomic<bool> goActive_{false};
    std::atomic<bool> goRequested_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> resumed_{false};
    std::atomic<int> feedbackBus_{-1};
    std::atomic<int16_t> pendingLocos_{0};
    std::atomic<int16_t> lastAccessoryAddress_{0};
    std::atomic<int16_t> status_{0};
    std::atomic<int> lastSpeedMeasurement_{0};

    // The thread's own.
    int phase_ = 0;
    int lastLoco_ = 0;
    int turnoutResult_ = 0;
    int turntableResult_ = 0;
    int64_t nextKeepAlive_ = 0;
    bool sensorsChanged_ = false;
    std::atomic<int64_t> lastFeedbackPoll_{0};  // also set by InitInterface
    std::atomic<bool> startUpRun_{true};
    std::atomic<bool> firstFeedbackRead_{true};

    ReportRing<LocoEvent, RingSize> locoReports_;
    ReportRing<TurnoutEvent, RingSize> turnoutReports_;
    std::shared_ptr<NamedEvent> statusEvent_;
    std::shared_ptr<NamedEvent> locoEvent_;
    std::shared_ptr<NamedEvent> turnoutEvent_;
    std::shared_ptr<NamedEvent> sensorEvent_;
    std::shared_ptr<NamedEvent> tachoEvent_;
    Waiter wake_;         // the thread's waits between passes
    Waiter requestDone_;  // the GUI side's waits for a cleared request
};

// The name the windows and the log show for the station.
std::string GetInterfaceName(const TInterface& station);

// The connected stations by options slot, empty where a slot is not connected. The main
// window fills and empties it on the GUI thread; every thread reads it.
extern std::array<std::atomic<TInterface*>, StationSlotCount> Interface;


// The loco list's view of the connected stations: a loco is marked for a station only while
// its slot holds one.
class InterfaceLocoSlots : public LocoStationSlots {
  public:
    bool IsConnected(int station) const override;
    void IncrementPendingLocos(int station) override;
    void DecrementPendingLocos(int station) override;
    bool SendsFunctionsWithSpeed(int station) const override;
};

extern InterfaceLocoSlots LocoSlotsOfInterfaces;
