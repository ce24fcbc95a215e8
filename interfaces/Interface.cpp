/*
 * Runs one command station: it owns the driver and a thread that feeds it locos, turnouts,
 * feedback polls and turntable steps. Other threads hand in work by setting a flag or counter and
 * waking the thread; reports from the driver are queued or stored and applied by ProcessEvents.
 * Outside GO a pass handles reports and GO or STOP requests, in GO it runs one of five phases in
 * turn. InitInterface, RequestGo or RequestStop must resume the thread before it does anything.
 * The global slot table lets the loco store reach a station by number.
 */
#include "interfaces/Interface.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "interfaces/RailComReader.h"
#include "interfaces/StationTypes.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Wissel.h"

// A null entry is a slot without a station, so the pointer has to be tested after loading.
std::array<std::atomic<TInterface*>, StationSlotCount> Interface{};
StationStores StoresOfStations;
InterfaceLocoSlots LocoSlotsOfInterfaces;

namespace {

constexpr int MessageLevelRed = 1;
// A turnout report by object id names one of the station's own objects only from here on.
constexpr int FirstStationObjectId = 20000;
// Selectrix answers a feedback read without new bytes so.
constexpr int ResultNoNewFeedback = 50;
// The longest wait between passes while nothing is pending; reports and requests wake the
// thread at once, so this only bounds how late a driver's sensor-changed mark and the
// turntable's step are seen.
constexpr int64_t IdleWaitLimitMs = 25;

// Slot 2 turns "if%dMelderVeranderd" into "if2MelderVeranderd"; the slot number keeps the events
// of several stations apart.
std::string EventName(const char* format, int slot) {
    char name[40];
    std::snprintf(name, sizeof name, format, slot);
    return name;
}

// Clamping keeps the index inside the table: a slot of -1 reads the options of slot 0.
const StationSlot& SlotOptions(int slot) {
    return Options.Slots[static_cast<size_t>(std::clamp(slot, 0, StationSlotCount - 1))];
}

}  // namespace

TInterface::TInterface(const StationConnection& connection, const StationDriverMaker& maker,
                       Clock& clock)
    : TInterface(connection, std::unique_ptr<StationDriver>(), clock) {
    // The driver is made after the delegated constructor has finished, because it receives this
    // object as the receiver of its reports and needs the events and queues in place.
    driver_ = maker(connection_, *this);
    if (HasNoDevice()) return;
    // Replaces the error that the delegated constructor set while there was no driver yet.
    lastError_ = driver_ != nullptr ? driver_->Open(connection_) : ResultNoDriver;
}

// Takes a finished driver and opens it. A failed Open does not throw but stays in lastError_, so
// whoever creates the station has to look there. The events are named by slot, except
// "EventTacho", whose name is the same for all stations.
TInterface::TInterface(const StationConnection& connection, std::unique_ptr<StationDriver> driver,
                       Clock& clock)
    : TurnoutCommandStation(connection.Slot),
      connection_(connection),
      networkDevice_(StationTypes.IsNetworkProduct(connection.Family, connection.Subtype)),
      clock_(clock),
      driver_(std::move(driver)),
      sensorReportsOn_(Options.SensorReadAtGo != 1),
      statusEvent_(OpenNamedEvent(EventName("if%dStatusVeranderd", connection.Slot))),
      locoEvent_(OpenNamedEvent(EventName("if%difLokVeranderd", connection.Slot))),
      turnoutEvent_(OpenNamedEvent(EventName("if%difWisselVeranderd", connection.Slot))),
      sensorEvent_(OpenNamedEvent(EventName("if%dMelderVeranderd", connection.Slot))),
      tachoEvent_(OpenNamedEvent("EventTacho")),
      wake_(clock),
      requestDone_(clock) {
    if (!HasNoDevice()) lastError_ = driver_ != nullptr ? driver_->Open(connection_) : ResultNoDriver;
}

TInterface::~TInterface() {
    // The thread must have ended before the driver goes, as its loop calls the driver without a
    // lock of its own.
    Terminate();
    WaitFor();
    // A station that never ran still hears its STOP.
    if (!resumed_.load()) Reach([](StationDriver& driver) { return driver.PowerOff(); });
    // Destroyed by hand while the events and queues still exist, since a driver may hold a
    // reference to this object and use it for reports.
    driver_.reset();
}

// "none" is what a slot without a port becomes; " - " and empty are what older options and
// hand-made ones hold. A serial device path is a device. The link to another instance has no
// station of its own.
bool TInterface::HasNoDevice() const {
    if (Family() == FAMILY_NONE || Family() == FAMILY_PC_NETWORK) return true;
    // A network product is reached without a serial port, so an empty port text says nothing about
    // it.
    if (networkDevice_) return false;
    const std::string& port = PortText();
    return port.empty() || port == " - " || port == "none";
}

template <typename Call>
int TInterface::Reach(Call call) const {
    // Without a device a call succeeds with 0 and no effect, so operation can go on without a
    // station. A device without a driver is an error instead.
    if (HasNoDevice()) return 0;
    return driver_ != nullptr ? call(*driver_) : ResultNoDriver;
}

// Collects the options and the sensor bus in one value for the driver calls. Without a bus or a
// sensor store the bus fields keep their defaults.
FeedbackBusSetup TInterface::BusSetup() const {
    FeedbackBusSetup setup;
    const StationSlot& options = SlotOptions(Slot());
    setup.QueryBeforeGo = Options.SensorReadAtGo == 0;
    setup.HsiOverCan = options.HsiOverCan != 0;
    // Loaded once, so the test and the lookup below use the same bus.
    const int bus = feedbackBus_.load();
    MELD* sensors = Sensors();
    if (bus < 0 || sensors == nullptr) return setup;
    // One copy, so the setup never mixes a bus with the one the sensor-bus dialog stores.
    const SensorBus record = sensors->GetBus(bus);
    // Points into the sensor store itself: what a driver reads goes straight there, without a copy
    // in between.
    setup.Bytes = sensors->RawBytesFrom(record.FirstByte);
    setup.ByteCount = record.ByteCount;
    setup.StartAddress = record.StartAddress;
    setup.FirstByte = record.FirstByte;
    setup.BusType = record.DecoderType;
    setup.Left = record.HsiLeft;
    setup.Middle = record.HsiMiddle;
    setup.Right = record.HsiRight;
    setup.Identifier = record.Identifier;
    return setup;
}

// Stores -1 when there is no sensor store; the code treats a negative index as no bus.
void TInterface::FindFeedbackBus() {
    MELD* sensors = Sensors();
    feedbackBus_ = sensors != nullptr ? sensors->FindBusOfStation(Slot()) : -1;
}

int TInterface::StartUpBus() {
    FindFeedbackBus();
    const FeedbackBusSetup bus = BusSetup();
    return Reach([&](StationDriver& driver) { return driver.StartUpBus(bus); });
}

// The driver's Init runs on the caller's thread. The station thread is resumed after success only,
// while the two first-run flags are set either way, ready for a later start.
int TInterface::InitInterface() {
    FindFeedbackBus();
    // Starts the poll interval now, so that the first poll comes one full interval after the
    // start.
    lastFeedbackPoll_ = clock_.Now();
    const FeedbackBusSetup bus = BusSetup();
    const int result = Reach([&](StationDriver& driver) { return driver.Init(bus); });
    startUpRun_ = true;
    firstFeedbackRead_ = true;
    if (result == 0) {
        resumed_ = true;
        Resume();
    }
    return result;
}

// The flag decides, not the wake-up, because requestDone_ also announces the other request and the
// end of the thread. On a timeout the flag stays set, so the thread can still carry out the
// request after the caller has gone on.
void TInterface::AwaitRequest(const std::atomic<bool>& flag) {
    const int64_t deadline = clock_.Now() + RequestTimeoutMs;
    while (flag.load() && !Terminated()) {
        const int64_t remaining = deadline - clock_.Now();
        if (remaining <= 0) return;
        requestDone_.WaitFor(remaining);
    }
}

int TInterface::RequestGo() {
    // The thread has to run before the wait below, as it is the one that serves the request and
    // clears the flag.
    resumed_ = true;
    Resume();
    sensorReportsOn_ = true;
    // Set before the wake-up; the other way round the thread could look, find no request and go
    // back to waiting.
    goRequested_ = true;
    wake_.Wake();
    AwaitRequest(goRequested_);
    return lastError_.load();
}

int TInterface::RequestStop() {
    resumed_ = true;
    Resume();
    // When sensors are read at GO, option value 1, reports that arrive while stopped are dropped
    // again.
    sensorReportsOn_ = Options.SensorReadAtGo != 1;
    stopRequested_ = true;
    wake_.Wake();
    AwaitRequest(stopRequested_);
    return lastError_.load();
}

// Calls the driver on the caller's thread instead of going through a request flag, so it does not
// wait for the station thread's next pass.
int TInterface::RequestEmergencyStop() {
    const int result = HasNoDevice() ? ResultNotSupported : Reach([](StationDriver& driver) {
        return driver.StopAllLocos();
    });
    Logger.LogPrint(LOG_COM, "I%d: Noodstop -> %ld", Slot(), static_cast<long>(result));
    // A station that cannot stop all locos at once, or a slot without a device, gets its locos set
    // to speed 0 one by one.
    if (result == ResultNotSupported) SetLocosOfStationToZero();
    return result;
}

void TInterface::SetLocosOfStationToZero() {
    TLoks* locos = Locos();
    if (locos == nullptr) return;
    // Empty records and locos assigned to another station are passed over, so an emergency stop
    // here leaves the other stations' locos running.
    for (int loco = 0; loco < locos->GetUsedCount(); ++loco) {
        const LocoRecord* record = locos->GetRecord(loco);
        if (record != nullptr && record->InUse() && locos->GetLocoStation(loco) == Slot())
            locos->SetSpeedDirect(loco, 0);
    }
}

int TInterface::PauseAfterStop() {
    clock_.SleepFor(100);
    return 0;
}

// Asks the thread to end and returns without waiting; the destructor does the waiting.
bool TInterface::Shutdown() {
    Terminate();
    return true;
}

void TInterface::OnTerminate() {
    // Both sides may be asleep: the station thread on wake_, and a caller in AwaitRequest on
    // requestDone_. Without the second wake-up that caller would sleep on until its timeout.
    wake_.Wake();
    requestDone_.Wake();
}

// A status the station reported before our own command is out of date once the command went
// out: a station that echoes our commands would otherwise, seen late, undo this one.
int TInterface::SendGo() {
    statusEvent_->Reset();
    const int result = Reach([](StationDriver& driver) { return driver.PowerOn(); });
    Logger.LogPrint(LOG_COM, "I%d: Send GO -> %ld", Slot(), static_cast<long>(result));
    // The error must be stored before the flag is cleared, because RequestGo returns lastError_ as
    // soon as it sees the flag gone.
    lastError_ = result;
    if (result == 0) EnterGo();
    // Cleared after a failure too, so one request makes one attempt.
    goRequested_ = false;
    requestDone_.Wake();
    return result;
}

int TInterface::SendStop() {
    statusEvent_->Reset();
    const int result = Reach([](StationDriver& driver) { return driver.PowerOff(); });
    Logger.LogPrint(LOG_COM, "I%d: Send STOP -> %ld", Slot(), static_cast<long>(result));
    lastError_ = result;
    // After a failed STOP the GO state stays as it was, since the station may still have its power
    // on.
    if (result == 0) goActive_ = false;
    stopRequested_ = false;
    requestDone_.Wake();
    return result;
}

void TInterface::EnterGo() {
    // Set before the refresh, so that sensor reports arriving meanwhile are already processed and
    // not just stored. The refresh then applies what was kept before GO.
    goActive_ = true;
    if (feedbackBus_.load() >= 0 && Sensors() != nullptr) Sensors()->RefreshAllSensors();
}

int TInterface::ReadSensors(int byteCount, int startAddress, std::atomic<uint8_t>* bytes) {
    // A poll without a bus ends here. The -1 differs from 0, so the caller does not mark the
    // sensors as changed.
    if (byteCount <= 0) return -1;
    const int result = Reach([&](StationDriver& driver) {
        return driver.ReadFeedback(false, bytes, byteCount, startAddress);
    });
    Logger.LogPrint(LOG_COM, "Meldcmd %3d -> %ld", byteCount, static_cast<long>(result));
    return result;
}

int TInterface::ReadCv(int address, int decoderType, int cv, bool onMain, int& value) {
    // Without a device the driver is not called and the result is 0, so the value has to be
    // defined here.
    value = 0;
    return Reach([&](StationDriver& driver) {
        return driver.ReadCv(address, decoderType, cv, onMain, value);
    });
}

int TInterface::WriteCv(int address, int decoderType, int cv, bool onMain, int value) {
    return Reach([&](StationDriver& driver) {
        return driver.WriteCv(address, decoderType, cv, onMain, value);
    });
}

int TInterface::GetVersionText(std::string& text) {
    if (HasNoDevice()) {
        text = "Kein Interface";
        return 0;
    }
    text.clear();
    const int result = Reach([&](StationDriver& driver) { return driver.GetVersion(text); });
    // Replaces whatever the driver may have put into the text before it failed.
    if (result != 0) text = "Verbindungsfehler";
    return result;
}

// The factor is a whole number: 12 seconds per model minute give 5, and 7 give 60 / 7 = 8.
int TInterface::SendClock(int hours, int minutes, int secondsPerModelMinute) {
    // 0 seconds per model minute has no factor; the clock then counts as stopped.
    const int factor = secondsPerModelMinute > 0 ? 60 / secondsPerModelMinute : 0;
    const int result = Reach(
        [&](StationDriver& driver) { return driver.SendClock(hours, minutes, factor); });
    Logger.LogPrint(LOG_COM, "I%d: Send Clock -> %ld", Slot(), static_cast<long>(result));
    return result;
}

std::string TInterface::GetErrorText() const {
    return driver_ != nullptr ? driver_->ErrorText() : std::string();
}

// Without a device or driver the answer is yes; otherwise the loop would never reach its phases
// and turnouts and locos would stay pending.
bool TInterface::IsReadyToSend() const {
    return HasNoDevice() || driver_ == nullptr || driver_->IsReadyToSend();
}

// Separate from readiness: a driver can hold back locos for a while, as TIntBox1 does after a busy
// answer, and still take other commands.
bool TInterface::CanSendLoco() const {
    return HasNoDevice() || driver_ == nullptr || driver_->CanSendLoco();
}

bool TInterface::CanSendTurnout() const {
    return HasNoDevice() || driver_ == nullptr || driver_->CanSendTurnout();
}

bool TInterface::SendsFunctionsWithSpeed() const {
    return Family() == FAMILY_P50X && driver_ != nullptr && driver_->SendsFunctionsWithSpeed();
}

void TInterface::IncrementPendingLocos() {
    // Counted before the wake-up, so the woken thread finds the loco.
    pendingLocos_.fetch_add(1);
    wake_.Wake();
}

void TInterface::DecrementPendingLocos() {
    int16_t count = pendingLocos_.load();
    // The exchange succeeds only if no other thread changed the count since it was read; a failure
    // reloads it and tests again. The count thus stays at 0 when two threads decrement from 1.
    while (count > 0 && !pendingLocos_.compare_exchange_weak(count, count - 1)) {
    }
}

int TInterface::SendLocoCommand(const LocoCommand& command) {
    Logger.LogPrint(LOG_COM, "I%d: Lokcmd adr:%3d speed:%3d chd:%1d Fn:%lX", Slot(),
                    command.Address, command.SpeedStep, command.ChangeDirection,
                    static_cast<unsigned long>(static_cast<uint32_t>(command.FunctionBits)));
    return Reach([&](StationDriver& driver) { return driver.SendLoco(command); });
}

int TInterface::SendTurnoutCommand(int address, int output, bool firstOutput, int objectId,
                                   int pulseMs, int protocol) {
    const AccessoryCommand command{
        static_cast<int16_t>(address),     static_cast<int16_t>(output),
        static_cast<int16_t>(firstOutput), static_cast<int16_t>(objectId),
        static_cast<int16_t>(pulseMs),     static_cast<int16_t>(protocol)};
    const int result = Reach([&](StationDriver& driver) { return driver.SendAccessory(command); });
    Logger.LogPrint(LOG_COM, "I%d: Wslcmd %3d %3d -> %Xh", Slot(), firstOutput ? 1 : 0, address,
                    static_cast<unsigned>(result));
    // Remembered even when the command failed, so that a later switch-off names the address tried
    // last.
    lastAccessoryAddress_.store(static_cast<int16_t>(address));
    return result;
}

// Drivers differ in what they do with the address: TIntBox1 ignores it and switches off the output
// it recorded itself.
int TInterface::SwitchLastAccessoryOff() {
    const int address = lastAccessoryAddress_.load();
    const int result =
        Reach([&](StationDriver& driver) { return driver.SwitchAccessoryOff(address); });
    Logger.LogPrint(LOG_COM, "I%d: Afschakelcmd WSL %d -> %ld", Slot(), address,
                    static_cast<long>(result));
    return result;
}

void TInterface::SendTurnoutOff() {
    SwitchLastAccessoryOff();
}

// --- Reports ---

void TInterface::PostStatusEvent(int16_t status) {
    Logger.LogPrint(LOG_COM, "Statusevent status=%d", status);
    // Stored before the event is set, so ApplyStatus finds this status or a newer one. Two reports
    // in quick succession leave the second.
    status_ = status;
    // GO ends at once, on the reporting thread, so that sending stops without waiting for a pass.
    // Entering GO is left to ApplyStatus.
    if (status != STATION_GO) goActive_ = false;
    statusEvent_->Set();
    wake_.Wake();
}

void TInterface::PostTurnoutEvent(int16_t address, int16_t objectId, int16_t state,
                                  uint8_t value) {
    Logger.LogPrint(LOG_COM, "Set Wisselevent[%d] adres=%d, id=%d, stand=%d",
                    static_cast<int>(turnoutReports_.WritePlace()), address, objectId, state);
    // Logged but not queued when the slot does not follow its station.
    if (SlotOptions(Slot()).FollowStationTurnoutControl == 0) return;
    // Queued before the event and the wake-up, so the thread finds the report when it looks.
    turnoutReports_.Put({address, objectId, state, value});
    turnoutEvent_->Set();
    wake_.Wake();
}

void TInterface::PostLocoEvent(int16_t address, int16_t loco, int16_t speed, int32_t functions,
                               int16_t direction, int32_t changedMask, int16_t scale) {
    Logger.LogPrint(LOG_COM, "Set Lokevent[%d] adres=%d, idx=%d, speed=%d, funkties=%d, dir=%d, "
                    "veranderd=%lX",
                    static_cast<int>(locoReports_.WritePlace()), address, loco, speed, functions,
                    direction, static_cast<unsigned long>(static_cast<uint32_t>(changedMask)));
    if (SlotOptions(Slot()).FollowStationLocoControl == 0) return;
    locoReports_.Put({address, loco, speed, functions, direction, changedMask, scale});
    locoEvent_->Set();
    wake_.Wake();
}

void TInterface::PostSensorDataChanged() {
    // Before GO nothing is lost by ignoring this, because EnterGo refreshes all sensors.
    if (feedbackBus_.load() >= 0 && goActive_.load() && Sensors() != nullptr)
        Sensors()->RefreshAllSensors();
}

// Before GO a report is kept without telling anyone; entering GO applies what was kept.
void TInterface::PostSensorEvent(int32_t sensor, bool on) {
    if (feedbackBus_.load() < 0 || Sensors() == nullptr) return;
    if (goActive_.load()) {
        Sensors()->ProcessSensorChange(sensor, on, false);
    } else if (sensorReportsOn_.load()) {
        Sensors()->StoreSensorBit(sensor, on);
    }
}

void TInterface::PostSensorByte(int32_t byteIndex, uint8_t value) {
    if (feedbackBus_.load() < 0 || Sensors() == nullptr) return;
    // The same choice as for a single sensor: processed in GO, stored quietly before it, dropped
    // while reports are off.
    if (goActive_.load()) {
        Sensors()->ProcessSensorByte(byteIndex, value, true);
    } else if (sensorReportsOn_.load()) {
        Sensors()->StoreSensorByte(byteIndex, value);
    }
}

void TInterface::PostSpeedMeasurement(int32_t moduleAddress, int16_t speed) {
    if (Blocks() != nullptr) Blocks()->Einmessen(moduleAddress, speed);
    // Stored before the event is set, so that a thread woken by it reads this speed.
    lastSpeedMeasurement_ = speed;
    tachoEvent_->Set();
}

// --- The thread ---

bool TInterface::Idle() const {
    // True when no loco, turnout, report or request is waiting. Readiness comes last because it
    // may have to ask the driver, and a station that is not ready counts as work, so its return is
    // noticed within about a millisecond.
    return pendingLocos_.load() <= 0 && PendingTurnouts() <= 0 &&
           GetQueueState() == QueueState::Idle && locoReports_.Empty() &&
           turnoutReports_.Empty() && !goRequested_.load() && !stopRequested_.load() &&
           IsReadyToSend();
}

int64_t TInterface::IdleWaitMs(int64_t now) const {
    // With a poll interval of 50 ms and the last poll 40 ms ago the wait is min(25, 10) = 10 ms; a
    // keep-alive due in 4 ms shortens it to 4. Overdue work gives a negative value, which becomes
    // 1.
    int64_t wait = std::min<int64_t>(IdleWaitLimitMs, lastFeedbackPoll_ + Options.SensorPollMs - now);
    const int keepAlive = driver_ != nullptr && !HasNoDevice() ? driver_->KeepAliveIntervalMs() : 0;
    if (keepAlive > 0) wait = std::min(wait, nextKeepAlive_ - now);
    return std::max<int64_t>(wait, 1);
}

void TInterface::Execute() {
    startUpRun_ = true;
    turnoutResult_ = 0;
    turntableResult_ = 0;
    while (PauseIfSuspended()) {
        wake_.WaitFor(Idle() ? IdleWaitMs(clock_.Now()) : 1);
        // Tested right after the wait, since the end of the thread is one of the things that wake
        // it.
        if (Terminated()) break;
        const int64_t now = clock_.Now();
        // Comes first and in both modes, so a stopped station is kept alive as well.
        KeepAlive(now);
        if (!goActive_.load()) {
            // Outside GO the reports are applied first, then at most one request is served. The
            // feedback poll inside is left out while the station is not ready.
            lastError_ = ProcessEvents(now, IsReadyToSend());
            if (goRequested_.load()) {
                SendGo();
            } else if (stopRequested_.load()) {
                SendStop();
            }
        } else if (IsReadyToSend()) {
            // One phase per pass, because a command sent in it can make the station unready for
            // the next.
            const int result = RunPhase(now);
            // Results that count as no error do not overwrite an earlier real one.
            if (!IsNoErrorResult(result)) lastError_ = result;
        } else if (!startUpRun_.load()) {
            // A station that is not ready still gets its reports applied, without a poll. During
            // the start-up run they wait.
            ProcessEvents(now, false);
        }
    }
}

void TInterface::KeepAlive(int64_t now) {
    if (driver_ == nullptr || HasNoDevice()) return;
    const int interval = driver_->KeepAliveIntervalMs();
    // An interval of 0 means that the driver needs no keep-alive. The next one is counted from
    // now, so missed ones are not made up for.
    if (interval <= 0 || now <= nextKeepAlive_) return;
    driver_->KeepAlive();
    nextKeepAlive_ = now + interval;
}

int TInterface::RunPhase(int64_t now) {
    const auto now32 = static_cast<int32_t>(now);
    int result = 0;
    switch (phase_) {
        case 0:
            // GO goes first when both are requested; STOP then has its turn when phase 0 comes
            // round again.
            if (goRequested_.load()) {
                result = SendGo();
            } else if (stopRequested_.load()) {
                result = SendStop();
            }
            phase_ = 1;
            break;
        case 1:
            if (CanSendLoco() && pendingLocos_.load() > 0 && Locos() != nullptr) {
                // The last choice is handed back to the store for the next search. NoLoco means
                // that nothing is due in spite of the pending count.
                lastLoco_ = Locos()->NextLocoToSend(Slot(), now32, lastLoco_);
                if (lastLoco_ != NoLoco) result = Locos()->SendLocoState(*this, lastLoco_, now32);
            }
            phase_ = 2;
            break;
        case 2:
            // Turnouts and turntable hold each other back: a nonzero turntable result blocks the
            // queue here, and phase 4 tells the turntable whether the last turnout step ended with
            // 0.
            if (CanSendTurnout() && turntableResult_ == 0 && Turnouts() != nullptr) {
                turnoutResult_ = ProcessTurnoutQueue(*Turnouts(), now);
                result = turnoutResult_;
            }
            phase_ = 3;
            // The start-up run ends the first time no turnout is pending. The busy cursor belongs
            // to the station chosen for turnouts, so the other slots leave it alone.
            if (startUpRun_.load() && PendingTurnouts() == 0) {
                startUpRun_ = false;
                MainWindowInterface* window = MainWindow();
                if (Slot() == Options.TurnoutStation && window != nullptr)
                    window->SetBusyCursor(false);
            }
            break;
        case 3:
            result = ProcessEvents(now, true);
            phase_ = 4;
            break;
        case 4:
            if (TurntableSteps* turntable = StoresOfStations.turntable.load();
                turntable != nullptr && CanSendTurnout()) {
                turntableResult_ = turntable->Tick(now32, turnoutResult_ == 0);
                result = turntableResult_;
            }
            phase_ = 0;
            break;
        default:
            phase_ = 0;
    }
    return result;
}

// Polls when the interval is over, then applies status, sensor changes and queued reports in this
// order. With poll false the station is not asked, but everything already received is still
// applied.
int TInterface::ProcessEvents(int64_t now, bool poll) {
    int result = 0;
    if (now - lastFeedbackPoll_ >= Options.SensorPollMs) {
        // Set before the poll and also when poll is false, so a poll skipped for an unready
        // station comes one interval later and not in the very next pass.
        lastFeedbackPoll_ = now;
        // The RailCom detectors are asked on the first station's polls; that no report has
        // come yet is no fault of the station.
        if (TRAILCOM* railCom = RailComReader.load();
            railCom != nullptr && Slot() == 0 && goActive_.load()) {
            result = std::max(railCom->PollFromStation(), 0);
        }
        if (poll && !HasNoDevice() && driver_ != nullptr) result = PollFeedback();
    }
    // Applies to drivers that note sensor changes themselves. Their mark is not read until the
    // first feedback read is over.
    const bool changedTest = driver_ != nullptr && !HasNoDevice() && driver_->HasSensorChangedTest();
    if (goActive_.load() && !firstFeedbackRead_.load() && feedbackBus_.load() >= 0 && changedTest)
        sensorsChanged_ = driver_->SensorsChanged();
    // Has to come before the sensor test: a GO applied here lets a waiting change take effect in
    // the same pass.
    ApplyStatus();
    // Outside GO the mark is kept, not cleared, so the refresh follows once GO is active.
    if (sensorsChanged_ && goActive_.load() && Sensors() != nullptr) {
        sensorsChanged_ = false;
        Sensors()->RefreshAllSensors();
    }
    ReportLostReports();
    if (SlotOptions(Slot()).FollowStationTurnoutControl != 0) DrainTurnoutReports();
    if (SlotOptions(Slot()).FollowStationLocoControl != 0) DrainLocoReports();
    return result;
}

// The driver names its way of polling and this picks the calls for it. GO state and bus are read
// once at the start, so a status posted halfway does not change the course of this poll.
int TInterface::PollFeedback() {
    const bool inGo = goActive_.load();
    const int bus = feedbackBus_.load();
    const bool afterGo = Options.SensorReadAtGo == 1;
    const FeedbackBusSetup setup = BusSetup();
    auto readBus = [&] {
        const int read = ReadSensors(setup.ByteCount, setup.StartAddress, setup.Bytes);
        // Only a complete read marks the sensors as changed; ProcessEvents then refreshes them.
        if (read == 0) sensorsChanged_ = true;
        return read;
    };
    int result = 0;
    switch (driver_->Polling()) {
        case FeedbackPolling::None:
            if (inGo) firstFeedbackRead_ = false;
            break;
        case FeedbackPolling::EveryPoll:
            if (inGo && bus >= 0) {
                result = driver_->ReadFeedback(firstFeedbackRead_.load(), setup.Bytes,
                                               setup.ByteCount, setup.StartAddress);
                // The first-read flag is cleared after success only, so a failed first read is
                // repeated in full at the next poll.
                if (result == 0) {
                    sensorsChanged_ = true;
                    firstFeedbackRead_ = false;
                }
            } else {
                // Asked without a place for bytes, outside GO or without a bus. TIntBox1 still
                // reads events and status this way with P50X, which is how a GO given at the
                // station is noticed.
                result = driver_->ReadFeedback(false, nullptr, 0, 0);
            }
            break;
        case FeedbackPolling::OnceInGo:
        case FeedbackPolling::OnceAfterGo:
        case FeedbackPolling::RequestOnceAfterGo: {
            if (!inGo || !firstFeedbackRead_.load()) break;
            const FeedbackPolling polling = driver_->Polling();
            // OnceInGo reads in any case; the other two do so when the options ask for sensors
            // after GO. A requested read returns no bytes here, as the driver only sends the
            // question.
            if (bus >= 0 && (polling == FeedbackPolling::OnceInGo || afterGo)) {
                result = polling == FeedbackPolling::RequestOnceAfterGo
                             ? driver_->RequestFeedback()
                             : readBus();
            }
            // Cleared even after a failure or without a bus, so there is one attempt until
            // InitInterface sets the flag again.
            firstFeedbackRead_ = false;
            break;
        }
        case FeedbackPolling::StatusAndBus: {
            int status = -1;
            result = driver_->QueryStatus(status);
            // The start value -1 stays when the driver got no status, and nothing is posted then.
            if (status >= 0) PostStatusEvent(static_cast<int16_t>(status));
            if (!inGo) break;
            const StationSlot& options = SlotOptions(Slot());
            if (options.FollowStationLocoControl != 0) driver_->PollLocos();
            if (options.FollowStationTurnoutControl != 0) driver_->PollAccessories();
            if (bus >= 0) {
                result = readBus();
                // Counts as success for the caller, yet the sensors were not marked as changed,
                // because readBus saw the 50 and not a 0.
                if (result == ResultNoNewFeedback) result = 0;
            }
            firstFeedbackRead_ = false;
            break;
        }
    }
    return result;
}

void TInterface::ApplyStatus() {
    if (!statusEvent_->WaitFor(0)) return;
    MainWindowInterface* window = MainWindow();
    const int status = status_.load();
    // A GO reported while GO is already active does nothing, so stations that repeat their status
    // do not start operation again.
    if (status == STATION_GO && !goActive_.load()) {
        if (window != nullptr) {
            window->PostNotification(WM_START_OPERATION, 1, 1);
            window->PostNotification(WM_SET_MODE, static_cast<int16_t>(OperatingMode::GO), 0);
        }
        EnterGo();
    } else if (status == STATION_STOP) {
        // No test for GO here, because PostStatusEvent has already cleared it. Any status besides
        // these two ends GO without a notice to the window.
        if (window != nullptr) {
            window->PostNotification(WM_STOP_OPERATION, 1, 0);
            window->PostNotification(WM_SET_MODE, static_cast<int16_t>(OperatingMode::STOP), 0);
        }
        goActive_ = false;
    }
}

void TInterface::ReportLostReports() {
    // One message covers both queues: 2 lost turnout reports and 1 lost loco report give 3.
    const int lost = turnoutReports_.TakeLostCount() + locoReports_.TakeLostCount();
    if (lost == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "I%d: %d Meldungen verloren", Slot(), lost);
    Logger.LogPrint(LOG_COM, "%s", text);
    if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, MessageLevelRed);
}

void TInterface::DrainTurnoutReports() {
    const bool byObjectId = SlotOptions(Slot()).EcosExtraCommand != 0;
    TurnoutEvent report;
    size_t place = 0;
    while (turnoutReports_.Take(report, place)) {
        Logger.LogPrint(LOG_COM, "Verwerk Wisselevent[%d]", static_cast<int>(place));
        // Reports are taken out even without a turnout store, so the queue does not fill up with
        // old ones.
        if (Turnouts() == nullptr) continue;
        // A negative address means that the station named an object instead. Such a report is used
        // with the extra command option and an id from 20000 on, and is dropped otherwise.
        if (report.Address >= 0) {
            Turnouts()->ProcessAddressFeedback(Slot(), report.Address, report.State,
                                             report.Value != 0);
        } else if (byObjectId && report.ObjectId >= FirstStationObjectId) {
            Turnouts()->ProcessIdFeedback(Slot(), report.ObjectId, report.State, report.Value != 0);
        }
    }
}

void TInterface::DrainLocoReports() {
    LocoEvent report;
    size_t place = 0;
    while (locoReports_.Take(report, place)) {
        Logger.LogPrint(LOG_COM, "Verwerk Lokevent[%d]", static_cast<int>(place));
        if (Locos() == nullptr) continue;
        // Speed and direction share one byte for the loco store: speed 100 with a nonzero
        // direction gives 100 + 128 = 228, with direction 0 it stays 100.
        const int speedByte = report.Speed + (report.Direction != 0 ? 0x80 : 0);
        const auto functions = static_cast<uint32_t>(report.Functions);
        const auto changed = static_cast<uint32_t>(report.ChangedMask);
        if (report.Address >= 0) {
            Locos()->Bijwerken(Slot(), report.Address, speedByte, functions, changed, report.Scale);
        } else {
            // Reports without an address find their loco by index or id and carry no scale on to
            // the store.
            Locos()->EcosBijwerken(Slot(), report.Loco, speedByte, functions, changed);
        }
    }
}

std::string GetInterfaceName(const TInterface& station) {
    return StationTypes.NameOf(station.Family(), station.Subtype());
}

// The range test comes before the table access, so a loco with no station, or a wrong number,
// counts as not connected.
bool InterfaceLocoSlots::IsConnected(int station) const {
    return station >= 0 && station < StationSlotCount && Interface[station].load() != nullptr;
}

void InterfaceLocoSlots::IncrementPendingLocos(int station) {
    if (station < 0 || station >= StationSlotCount) return;
    // The pointer is loaded once and kept: a second load could give null when the slot is emptied
    // in between.
    if (TInterface* slot = Interface[station].load()) slot->IncrementPendingLocos();
}

void InterfaceLocoSlots::DecrementPendingLocos(int station) {
    if (station < 0 || station >= StationSlotCount) return;
    if (TInterface* slot = Interface[station].load()) slot->DecrementPendingLocos();
}

bool InterfaceLocoSlots::SendsFunctionsWithSpeed(int station) const {
    if (station < 0 || station >= StationSlotCount) return false;
    const TInterface* slot = Interface[station].load();
    // An empty slot gives false, the same answer as a station that sends functions separately.
    return slot != nullptr && slot->SendsFunctionsWithSpeed();
}
