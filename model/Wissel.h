#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "model/SensorListeners.h"
#include "model/TrackPlanNeighbours.h"
#include "model/TurnoutInterfaces.h"
#include "model/TurnoutKinds.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// One accessory: a turnout, signal, level crossing or other decoder-driven item.
struct WISSELGEGEVENS {
    static constexpr int SlotCount = 10;
    static constexpr int MonitorInputCount = 4;
    static constexpr int NameLength = 10;

    // Configuration. Written by the editor and the layout file on the GUI thread while nothing
    // operates; read by every thread.
    uint8_t Defined = 0;
    uint8_t Type = TURNOUT_NONE;
    // Decoder address per position slot, 0 none; slot 7 is a signal's substitute aspect.
    std::array<int16_t, SlotCount> Addresses{};
    // Output of that address per slot; for ECoS the station's state value of the position.
    std::array<int16_t, SlotCount> Outputs = ClearedOutputs();
    int16_t Interface = -1;     // command-station slot 0..3; -1 the options' default ("Standard")
    int16_t Protocol = 0;       // low byte the protocol, high byte the BiDiB accessory type
    uint8_t BasicPosition = 0;  // bits 0..6 the position at a reset; bit 7 locked at a reset
    int16_t Coupled = -1;       // "Gleiche Stellung wie"; a crossing's "Bü in Gleis oben:"
    uint8_t InvertCoupling = 0;
    // By type: "Vmax bei Abzweig", "Abhängig von:", "Steht bei Signal:", "Bü in Gleis unten:".
    int16_t Dependency = -1;
    int16_t PulseTime = 0;  // ms; 0 the station slot's pulse
    int16_t OccupancySensor = -1;
    uint8_t OccupancyLevel = 1;  // 1 occupied while the sensor is on, 0 while it is off
    uint8_t SwitchWithoutGroupKey = 0;
    std::string Name;  // up to 10 characters
    int16_t PositionCount = 0;
    uint8_t AlwaysSwitch = 1;
    uint8_t MonitorMode = 0;  // 0 none, 1 sensors, 2 ECoS feedback, 3 turnout controller
    // Position-monitoring sensors for positions 0..3; a crossing's opening and closing inputs.
    std::array<int16_t, MonitorInputCount> MonitorInputs = {-1, -1, -1, -1};
    std::array<uint8_t, MonitorInputCount> MonitorLevels = {1, 1, 1, 1};
    std::string PictureFile;
    int16_t SsbGoal = -1;
    int16_t SsbGoalIsKey = 0;

    // Run state. Read by every thread without the store's lock; the setters write it under
    // the lock, the command-station thread of the accessory's slot writes its command fields.
    RelaxedAtomic<uint8_t> ActualPosition = 0;
    RelaxedAtomic<uint8_t> RequestedPosition = 0;
    RelaxedAtomic<int16_t> SecondStep = -1;  // a four-coil slip's second coil pair, 2 or 3
    RelaxedAtomic<uint8_t> ReservedPosition = 0;
    RelaxedAtomic<uint8_t> CommandPending = 0;
    // Filled by the first search, also from a query; -2 not searched yet.
    mutable RelaxedAtomic<int16_t> ShuntSignalCache = -2;
    mutable RelaxedAtomic<int16_t> DistantSignalCache = -2;
    RelaxedAtomic<int16_t> RouteLockCount = 0;  // a level crossing's closing count
    RelaxedAtomic<int16_t> RouteStatus = 0;
    RelaxedAtomic<uint8_t> IndividualLock = 0;
    RelaxedAtomic<uint8_t> InPosition = 0;
    RelaxedAtomic<uint8_t> AutomaticOrClosed = 0;  // signals "SSB" on; level crossings closed
    RelaxedAtomic<uint8_t> RouteRequest = 0;
    RelaxedAtomic<uint8_t> StartTrainOnClear = 0;
    RelaxedAtomic<int16_t> ObjectId = 0;
    RelaxedAtomic<int16_t> SendErrors = 0;
    RelaxedAtomic<int16_t> Hp2Speed = 40;  // km/h
    RelaxedAtomic<uint8_t> TrackFault = 0;
    RelaxedAtomic<uint8_t> StraightFault = 0;
    RelaxedAtomic<uint8_t> DivergingFault = 0;
    RelaxedAtomic<uint8_t> Trailed = 0;
    // When the signal took its substitute aspect, on the store's clock.
    RelaxedAtomic<int64_t> SubstituteSince = 0;
    // Counts the markings for sending, so that a command built from an older request cannot
    // take a newer one out of the queue.
    RelaxedAtomic<uint32_t> Marking = 0;

    // The address of a slot; a slot of 10 or more has none.
    int SlotAddress(int slot) const { return slot >= 0 && slot < SlotCount ? Addresses[slot] : 0; }

    static std::array<int16_t, SlotCount> ClearedOutputs();
};

// An ECoS accessory's object id and its address, as the station lists them at start-up.
struct AccessoryObjectId {
    int ObjectId;
    int Address;
};

// The store of the layout's 1000 accessories, numbered 0 to 999 and shown as 1 to 1000.
//
// Every operation takes the accessory number first; a number outside 0..999, or an undefined
// record, gives the "none" answer and changes nothing.
//
// Threads: the queries read without a lock from any thread. The position setters, route marks
// and locks, level crossings and feedback take the store's lock around the fields of one
// change only; notifications are posted, and other stores told, after it is released. Files,
// the export, clearing and Reset run on the GUI thread while the other threads are paused.
class WISSELS : public TurnoutStoreInterface,
                public BlockTurnoutsInterface,
                public SensorListener,
                public SensorRenumbering {
  public:
    static constexpr int CellsPerTurnout = 5;
    static constexpr int RecordVersion = 11;
    static constexpr int MaxPictureNameLength = 1023;
    static constexpr int64_t SubstituteTimeoutMs = 30000;
    static constexpr int MaxSendErrors = 3;
    static constexpr int LevelCrossingChainLength = 10;
    // The speed of Hp2 and of a signal without a speed of its own; the diverging speed of a
    // turnout without "Vmax bei Abzweig".
    static constexpr int DefaultSignalSpeed = 40;

    // Results of SendPendingCommand besides a driver's error code.
    static constexpr int SendCompleted = 0;      // reached its position, out of the queue
    static constexpr int SendContinues = 301;    // another step or a confirmation is to come
    static constexpr int SendNotPossible = 302;  // an address that cannot be sent; out of the queue

    using PictureLoader =
        std::function<std::unique_ptr<TurnoutPicture>(const std::string& file, int columns)>;

    // `clock` gives the milliseconds that the substitute-aspect timeout is measured with.
    explicit WISSELS(std::function<int64_t()> clock = MillisecondClock);
    ~WISSELS() override;
    WISSELS(const WISSELS&) = delete;
    WISSELS& operator=(const WISSELS&) = delete;

    // Wiring, before operation starts.
    void SetNeighbours(const TurnoutNeighbours& neighbours) { neighbours_ = neighbours; }
    const TurnoutNeighbours& Neighbours() const { return neighbours_; }
    // The connected station of a slot, null when the slot is not connected. Any thread.
    void SetCommandStation(int slot, TurnoutCommandStation* station);
    // Makes the pictures of own definitions; without one no picture is loaded.
    void SetPictureLoader(PictureLoader loader) { pictureLoader_ = std::move(loader); }

    // --- Lifecycle (GUI thread) ---
    void ClearAll();
    // Back to the defaults; the interface and protocol are kept.
    void ClearTurnout(int n);
    // Entering EDIT: the route locks, route marks and individual locks of the used records go.
    void ClearRunFlags();
    // Start of operation. `restore`: the run-state section was read; `firstStart`: the first
    // start since the program started; `keepFaults`: the "-T" fault mode keeps all faults.
    void Reset(bool restore, bool firstStart, bool keepFaults = false);
    void StopOperation() {}

    // The record, for the editor and the drawing; n must be 0..999.
    const WISSELGEGEVENS& GetRecord(int n) const { return records_[n]; }
    // Stores an edited record; EDIT only.
    void SetRecord(int n, const WISSELGEGEVENS& record);
    // The editor's store: the configuration fields of `edited` go into record n in one step
    // under the store's lock, its run state stays; an own definition's picture is loaded
    // anew, and the change is posted once. EDIT only, GUI thread.
    void StoreConfiguration(int n, const WISSELGEGEVENS& edited);

    // The track-plan cells on which each accessory is drawn.
    void ClearCellLists() override;
    void AddCell(int column, int row, int element, int kind, int state) override;
    int GetCellCount(int n) const;
    bool GetCell(int n, int i, int& column, int& row) const;

    // --- Queries (any thread, without the lock) ---
    bool IsDefined(int n) const;
    int GetType(int n) const override;
    bool IsTurnout(int n) const { return IsDefined(n) && IsTurnoutKind(GetType(n)); }
    bool IsSignal(int n) const { return IsDefined(n) && IsSignalKind(GetType(n)); }
    bool IsMainSignal(int n) const override { return IsDefined(n) && IsMainSignalKind(GetType(n)); }
    bool IsDistantSignal(int n) const { return IsDefined(n) && IsDistantSignalKind(GetType(n)); }
    bool IsSbbSignal(int n) const { return IsDefined(n) && IsSbbSignalKind(GetType(n)); }
    bool IsShuntSignal(int n) const override {
        return IsDefined(n) && IsShuntSignalKind(GetType(n));
    }
    bool HasShuntAspect(int n) const { return IsDefined(n) && HasShuntAspectKind(GetType(n)); }
    bool IsLevelCrossing(int n) const {
        return IsDefined(n) && GetType(n) == TURNOUT_LEVEL_CROSSING;
    }
    // "?" for an undefined record and for a type no row has.
    std::string GetTypeName(int n) const;
    int GetPositionCount(int n) const;
    std::string GetPositionName(int n, int p) const;
    // Kind 0 or 1: the number n + 1; 2: the first address; 3: the name; else empty.
    std::string GetLabelText(int kind, int n) const;
    // The requested position.
    int GetPosition(int n) const override;
    int PeekPosition(int n) const { return GetPosition(n); }
    // The actual position, or the requested one while the actual one is unknown.
    int GetShownPosition(int n) const;
    bool ShowsPosition(int n, int p) const { return IsDefined(n) && GetShownPosition(n) == p; }
    int GetReservedPosition(int n) const;
    // The requested position of the accessory named in the dependency field; 255 without one.
    int GetDependencyPosition(int n) const;
    int GetStandsAtSignal(int n) const;  // only the range checked
    int GetFirstAddress(int n) const;
    std::string GetName(int n) const;
    // The command-station slot; the options' default accessory station for "Standard".
    int GetInterface(int n) const;
    int GetRouteStatus(int n) const override;
    bool IsRouteLocked(int n) const;
    bool IsLocked(int n) const;
    bool IsSwitchableWithoutGroupKey(int n) const;
    const TurnoutPicture* GetPicture(int n) const;
    // These check only the range.
    int GetOccupancySensor(int n) const;
    bool IsInEndPosition(int n) const;
    bool HasOperatorRequest(int n) const;
    bool IsRequestFlagSet(int n) const;
    bool HasTrackFault(int n) const;
    bool HasStraightPositionFault(int n) const;
    bool HasDivergingPositionFault(int n) const;
    bool IsTrailed(int n) const;
    bool IsPending(int n) const;
    // Bit 0 track fault, 1 straight fault, 2 diverging fault, 3 trailed.
    int GetFaultFlags(int n) const;
    bool HasAutoSignalTarget(int n) const;
    bool IsAutoSignalOn(int n) const;
    // The shunting or distant signal that stands at signal n; searched once per operation.
    int FindShuntSignal(int n) const;
    int FindDistantSignal(int n) const;
    bool HasRunningRoute(int n) const;
    // Address slot p (0, or 1..3 when the record has more than p positions) and whether its
    // output is the first one.
    bool GetPositionAddress(int n, int p, int& address, bool& inverted) const;
    int GetBlinkPhase() const { return blinkPhase_.load(); }
    int GetUsedCount() const { return usedCount_.load(); }
    // The first undefined number from start on; -1 when every one is defined.
    int FindFreeNumber(int start) const;

    // Setters that only store a field (n within 0..999).
    void MarkStartOnClear(int n);
    void SetSignalSpeed(int n, int kmh);
    void SetOperatorRequest(int n);
    void ClearRouteRequest(int n);

    // --- Signal aspects and speeds ---
    // Whether signal n shows aspect w (a position, 0 stop, 252 shunting, 253 restricted, 254
    // any proceed) and the speed it allows; `negativeShunting` gives -1 instead of 30 for the
    // speed of a shunting aspect.
    bool CheckSignalAspect(int n, int* speed, int w, bool negativeShunting) const;
    int GetAspectSpeed(int n) const;
    int GetDivergingSpeed(int n) const;
    int GetAspectForSpeed(int n, int kmh) const;

    // --- Files (GUI thread) ---
    // The layout-file section; staging refuses a section with a value out of range. Its step
    // puts the records in and loads their pictures.
    void WriteLayout(BinaryWriter& out) const;
    CommitStep StageLayout(BinaryReader& in, int layoutVersion);
    bool ReadLayout(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayout(in, layoutVersion));
    }
    // Run-state section 101.
    void WriteState(BinaryWriter& out) const;
    CommitStep StageState(BinaryReader& in, int runStateVersion);
    bool ReadState(BinaryReader& in, int runStateVersion) {
        return CommitStaged(StageState(in, runStateVersion));
    }
    void LoadPicture(int n);
    void FreePicture(int n);
    void FreePictures();
    // The accessory list "Magnetartikel" as CSV; false when the file cannot be written.
    bool ExportCsv(const std::string& fileName) const;
    // "Magnetartikel: " and the numbers of the accessories that refer to n; with `remove`
    // those references become -1.
    std::string GetReferencesText(int n, bool remove);
    void ShiftSensorNumbers(int first, int count, bool inserted);
    // Every defined record whose first address is listed takes that object id.
    void AssignAccessoryIds(std::span<const AccessoryObjectId> ids);
    // Marks the Selectrix addresses of the slot's accessories (2) in the table by address / 8.
    void MarkSelectrixAddresses(int slot, std::span<uint8_t> addressKinds) const;

    // --- Switching ---
    // The main entry for every position change; true when the position was taken.
    bool SetTurnoutPosition(int n, int p, bool lock, bool force);
    // 0 done, 100 undefined, 101 refused.
    int SwitchToNextPosition(int n, bool ignoreOccupancy, bool startTrain, int slipBits);
    int GetNextPosition(int n, int slipDirection) const;
    bool SetPositionIfFree(int n, int p, bool lock);
    // Takes the state as reached, without a command or a notification.
    void SetStateWithoutCommand(int n, int p, int routeLockCount);
    void ResetTurnout(int n);
    int FollowDependentSignals(int n);
    int FollowCoupledTurnout(int n);
    void FollowSbbDwarfSignal(int n, int position);
    void SetDwarfByNextSignal(int dwarf, int nextPosition);
    // 1 close, 2 open, 3 permanent closing, 4 closing sensor, 5 opening sensor.
    void OperateLevelCrossing(int n, int operation);
    bool CloseLevelCrossing(int n, bool counted);
    bool OpenLevelCrossing(int n);
    // True when the status was stored; with status 2 or 3 `position` becomes the reserved one.
    bool SetRouteStatus(int n, int status, int position);
    bool SetRouteStatus(int n, int status) { return SetRouteStatus(n, status, 0); }
    void ChangeRouteLock(int n, bool lock, bool redraw);
    void SetLocked(int n, bool on);
    // The fault setters check only the range.
    void SetTrackFault(int n, bool on);
    void SetStraightPositionFault(int n, bool on);
    void SetDivergingPositionFault(int n, bool on);
    void SetTrailed(int n, bool on);
    void SetFaultFlags(int n, int bits);
    bool IsOccupied(int n) const;
    void SetAutoSignal(int n, bool on);
    bool RequestAutoRoute(int n, bool request);
    // Posts the change to the main window, also for signal n's distant signal. Never waits.
    void NotifyChanged(int n, int painterFlags = 0, bool localOnly = false) const;
    // Network client: the states of every defined record from the server; 0 or the first error.
    int LoadStatesFromServer();

    // --- Commands and feedback ---
    void QueueCommand(int n);
    // Round robin over the used records after `last`: the next pending one of the slot with
    // fewer than 3 send errors; -1 when none. The slot's station thread.
    int FindNextPending(int slot, int last) const;
    // Builds and sends n's next command. SendCompleted, SendContinues, SendNotPossible or the
    // driver's error; `released` tells whether n left the queue, and `pulseMs` how long to wait.
    int SendPendingCommand(TurnoutCommandStation& station, int n, int& pulseMs, bool& released);
    void CountSendError(int n);
    // The station reports that an output was switched; the accessory changed, or -1.
    int ProcessAddressFeedback(int slot, int address, int output, bool takeOver);
    void ProcessIdFeedback(int slot, int objectId, int state, bool inPosition);
    void ProcessSensorChange(int sensor, bool on);
    // GUI thread, every 500 ms in operation: turns the blink phase and, when any turnout
    // blinks, posts one WM_BLINK_PHASE for the windows to repaint their blinking cells.
    void BlinkTick();
    // Whether a command of any accessory waits for its connected command station to send it;
    // without a station nothing moves. Any thread.
    bool AnyPending() const;
    bool IsBlinking(int n, bool& trailed) const;
    // A turnout (not a signal) that BlinkTick redraws in every phase.
    bool IsBlinkingTurnout(int n) const;
    void CheckSubstituteSignalTimeout();

    // The sensor store's dispatch and renumbering.
    void OnSensorChanged(int sensor, bool on) override { ProcessSensorChange(sensor, on); }
    void RenumberSensors(int first, int count, bool inserted) override {
        ShiftSensorNumbers(first, count, inserted);
    }
    void ListSensorReferences(std::vector<SensorReference>& references) const override;

    // The accessory whose monitoring or level-crossing input the sensor is; -1 none. Built by
    // Reset.
    int MonitorSensorIndex(int sensor) const;

  private:
    struct CellList {
        std::array<std::pair<int32_t, int32_t>, CellsPerTurnout> cells;  // column, row
        int16_t count = 0;
    };

    static bool Valid(int n) { return n >= 0 && n < TurnoutCount; }
    static bool ValidSensor(int s) { return s >= 0 && s < SensorCount; }

    WISSELGEGEVENS& Record(int n) { return records_[n]; }
    const WISSELGEGEVENS& Record(int n) const { return records_[n]; }
    void ClearRecord(int n);
    // After records were edited, read or cleared: the used count anew, the signal caches
    // searched again.
    void RecordsChanged();
    void AppendCell(int n, int column, int row);
    // The search behind FindShuntSignal and FindDistantSignal.
    int FindSignalStandingAt(int n, bool distant) const;
    bool SensorOn(int sensor) const;
    // n's coupled field, else the last used record coupled to n; -1 none.
    int CoupledPartner(int n) const;
    bool CountsAsShunting(int n) const;

    // The caller holds the lock for these.
    void SetRequested(WISSELGEGEVENS& record, int p);
    // Marks accessory m for sending when its command is needed; true when marked.
    bool MarkForSending(int m, bool clearInPosition);
    // Adds `delta` to the route lock count of n (never below 0); the new count.
    int AddRouteLock(int n, int delta);
    // Takes the lock itself.
    void SetIndividualLock(int n, bool on);

    // Whether p may be requested of n: one of its positions, or for a signal the substitute
    // aspect or any proceed aspect.
    bool IsRequestablePosition(int n, int p) const;
    // The proceed aspect that a request for any proceed aspect gives signal n.
    int AnyProceedPosition(int n) const;
    // The steps after signal n took a new position: departure, blocks and SBB dwarfs.
    void TellSignalChanged(int n, int requested, bool followDwarfs);
    // The coupled partner of n follows, then the partner of n's distant signal, or else the
    // signals depending on n's partner.
    void FollowCoupledAndDependents(int n, int distant);
    // Walks both chains of level crossing n; `apply` gives false to end a chain.
    template <typename Apply>
    void WalkLevelCrossingChains(int n, Apply apply);
    // A position fault: the accessory loses its position when it stands at `faultyPosition`.
    void SetPositionFault(int n, bool on, RelaxedAtomic<uint8_t> WISSELGEGEVENS::*fault,
                          int faultyPosition);

    std::function<int64_t()> clock_;
    TurnoutNeighbours neighbours_;
    std::array<std::atomic<TurnoutCommandStation*>, StationSlotCount> stations_{};
    PictureLoader pictureLoader_;

    std::atomic<int16_t> usedCount_{0};
    std::atomic<uint8_t> blinkPhase_{0};
    std::vector<WISSELGEGEVENS> records_;
    std::vector<int16_t> monitorSensorIndex_;
    std::vector<CellList> cellLists_;
    std::vector<std::unique_ptr<TurnoutPicture>> pictures_;
    mutable TCriticalSection lock_;
};
