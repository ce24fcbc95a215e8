#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/BlockNeighbours.h"
#include "model/BlockRouteStatus.h"
#include "model/BlokActies.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "model/SensorListeners.h"
#include "model/TrackPlanNeighbours.h"
#include "model/TurnoutInterfaces.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;
class RAILPLAN;
class TBLOKKEN;

// Running directions. Everything a block has once per side is a pair indexed by direction.
constexpr uint8_t DIR_LEFT = 0;     // "nach links": right to left, or bottom to top
constexpr uint8_t DIR_RIGHT = 1;    // "nach rechts": left to right, or top to bottom
constexpr uint8_t DIR_UNKNOWN = 2;  // unknown as a current direction, both as a configured one
constexpr bool IsRunningDirection(int direction) {
    return direction == DIR_LEFT || direction == DIR_RIGHT;
}

enum BlockType : uint8_t {
    BLOCK_STATION = 0,  // "Bahnhofsblock"
    BLOCK_CENTRAL = 1,  // "Zentralblock"
    BLOCK_LINE = 2,     // "Streckenblock"
};

enum BlockState : uint8_t {
    AST_IDLE = 0,
    AST_BEZET = 1,
    AST_WACHT_RICHTING = 2,
    AST_WACHT_TREIN = 3,
    AST_WACHT_REM = 4,
    AST_WACHT_STOP = 5,
    AST_WACHT_GROEN = 6,
    AST_WACHT_RIJDEN = 7,
    AST_WACHT_ROOD = 8,
    AST_MELD_AF = 9,
    AST_WACHT_VRIJ = 10,
    AST_VERWERK_SEIN = 11,
    AST_WACHT_VERSNEL = 12,
};
constexpr int BlockStateCount = 13;
// The names the log prints, by state.
extern const char* const BlockStateNames[BlockStateCount];

// Run flags.
constexpr uint16_t RUN_SENSOR_OCCUPIED = 0x0001;
constexpr uint16_t RUN_OCCUPIED = 0x0002;      // logically occupied
constexpr uint16_t RUN_TRACK_LOCKED = 0x0080;  // "FSP": locked against routes

// Sensor polarity bits: set, the sensor acts when it turns on ("Melder ein").
constexpr uint16_t POLARITY_OCCUPANCY[2] = {0x0001, 0x0040};
constexpr uint16_t POLARITY_RELEASE[2] = {0x0004, 0x0002};
constexpr uint16_t POLARITY_STOP[2] = {0x0010, 0x0080};
constexpr uint16_t POLARITY_BRAKE[2] = {0x0020, 0x0100};

// Contact types.
constexpr uint8_t CONTACTS_SINGLE = 0;   // "Einzelne Kontakte"
constexpr uint8_t CONTACTS_SECTION = 1;  // "Kontaktstrecke"

constexpr int16_t LegacySoundNone = 32767;
constexpr uint16_t DetectorNone = 0xFFFF;
constexpr uint16_t DetectorAlsoOccupancy = 0x8000;
constexpr int TrainCategoryCount = 17;
constexpr int ExitRouteCount = 20;

// Rule flags per direction and train category.
constexpr int16_t RULE_MAY_ENTER = 1;
constexpr int16_t RULE_MAY_STOP = 2;
constexpr int16_t RULE_MUST_STOP = 4;
constexpr int16_t RULE_MAY_REVERSE = 8;
constexpr int16_t RULE_MUST_REVERSE = 16;

using DirectionPair = std::array<int16_t, 2>;
using FlagPair = std::array<uint8_t, 2>;
using AtomicFlagPair = std::array<RelaxedAtomic<uint8_t>, 2>;
using ExitRouteList = std::array<int16_t, ExitRouteCount>;

// One block. Sensor numbers 0..2079, turnout and signal numbers 0..999, route numbers 0..511,
// -1 for none throughout. Clock instants are milliseconds of MillisecondClock().
//
// The run fields that sensor threads, the worker and the GUI share are relaxed atomics: each
// is written whole, and a step reads them again on every pass.
struct BlockRecord {
    static constexpr size_t NameLength = 16;

    int16_t Number = 0;
    RelaxedAtomic<uint8_t> RouteStatus = BRS_NONE;
    DirectionPair OccupancySensor{-1, -1};  // "Besetztmelden"
    uint8_t Type = BLOCK_STATION;
    std::string Name;  // at most 16 characters of Windows-1252
    RelaxedAtomic<int16_t> TrainNumber = -1;
    int16_t PreviousTrainNumber = -1;
    DirectionPair ReleaseSensor{-1, -1};  // "Freimelden", single contacts
    uint16_t SensorPolarity = 0x0FFF;
    RelaxedAtomic<uint16_t> RunFlags = 0;
    int16_t IlluminationTurnout = -1;  // "Nur ausleuchten wenn Weiche"
    int16_t IlluminationPosition = 0;
    DirectionPair EntrySignal{-1, -1};  // "Signal vor dem Block"
    DirectionPair ExitSignal{-1, -1};   // "Signal wo vor der Zug hält"
    DirectionPair StopPoint{-1, -1};    // a sensor, or cm from the entry when by distance
    AtomicFlagPair StopTriggered{};
    FlagPair StopByDistance{};
    FlagPair StopSensorOccupiedAtEntry{};
    RelaxedAtomic<uint8_t> State = AST_IDLE;
    RelaxedAtomic<uint8_t> StateBeforeRelease = AST_IDLE;
    RelaxedAtomic<uint8_t> LastLoggedState = 255;  // 255 makes the next step log its state
    RelaxedAtomic<uint8_t> StopRequest = 0;
    RelaxedAtomic<uint8_t> DepartureAllowed = 0;
    DirectionPair BrakePoint{-1, -1};
    AtomicFlagPair BrakeTriggered{};
    FlagPair BrakeByDistance{};
    uint8_t StopAlignment = 0;  // "Haltepunkt": 0 "kein", 1 "links", 2 "mitte", 3 "rechts"
    uint8_t RouteReleased = 0;
    uint8_t EnteredOnShuntingRoute = 0;
    uint8_t EnteredOnTrainRoute = 0;
    uint8_t ContactType = CONTACTS_SECTION;
    uint8_t ConfiguredDirection = DIR_UNKNOWN;
    uint8_t DefaultDirection = DIR_UNKNOWN;  // "Grundstellung"
    RelaxedAtomic<uint8_t> CurrentDirection = DIR_UNKNOWN;
    uint8_t Stub = 0;                     // "Stumpfgleis"
    uint8_t SignalDropsAfterLeaving = 1;  // "Haltfall erst nach verlassen"
    int16_t DeparturePause = 0;           // "Abfahrtpause", seconds
    // Whole milliseconds, so that it holds past nine hours of operation.
    int64_t DepartureTime = 0;
    RelaxedAtomic<int64_t> ReleaseDeadline = 0;  // 0: at once
    int32_t ReleasePause = 1350;                 // "Abmeldepause (ms)"
    int16_t ApproachSpeed = 0;                   // km/h
    int64_t EntryTime = 0;
    int64_t PassTime = 0;
    RelaxedAtomic<uint8_t> StopReached = 0;
    uint8_t BrakingToStop = 0;
    uint8_t BrakingToSpeed = 0;
    // Only from layout files before version 53.
    std::array<int16_t, 8> LegacySounds = DefaultLegacySounds();
    BlockActionList Actions;
    uint8_t NoBraking = 0;            // "Nicht bremsen"
    uint8_t DirectStop = 0;           // "Direkt halten"
    uint8_t ShowDirectionSymbol = 1;  // "Symbol zeigen"
    int64_t NextRouteRequest = 0;
    uint8_t FirstRouteRequest = 0;
    uint8_t MayRequestRoutes = 1;
    // Bits 0..14 a train-number or RailCom detector, bit 15 "Auch als Besetztmelder".
    uint16_t Detector = DetectorNone;
    uint8_t Automatic = 1;                 // "Automatisches Fahren einschalten"
    int16_t Length = -1;                   // cm up to the exit signal; -1 unknown
    uint8_t Catenary = 0;                  // "Oberleitung"
    DirectionPair MaximumSpeed{120, 120};  // km/h
    DirectionPair MinimumDwell{15, 15};    // seconds
    DirectionPair MaximumDwell{60, 60};
    FlagPair LongTrainAllowed{};
    DirectionPair DepartureRule{};  // 0 all trains, 1 even, 2 odd train numbers
    std::array<std::array<int16_t, TrainCategoryCount>, 2> RuleFlags = FilledRules(RULE_MAY_ENTER);
    std::array<std::array<int16_t, TrainCategoryCount>, 2> RuleProbability = FilledRules(100);
    std::array<ExitRouteList, 2> ExitRoutes = EmptyExitRoutes();
    RelaxedAtomic<uint8_t> MeasurementArmed = 0;
    int16_t MeasuringStartSensor = 0;  // for a RailSpeed unit its address minus 1
    int16_t MeasuringEndSensor = 0;
    int16_t MeasuringDistance = 0;             // cm
    RelaxedAtomic<int16_t> MeasuredSpeed = 0;  // cm/s
    RelaxedAtomic<int64_t> MeasurementStart = 0;
    uint8_t SpeedometerType = 0;            // 0 "Kein", 1 "Mit Meldkontakten", 2 "uCON RailSpeed"
    RelaxedAtomic<uint8_t> TrackFault = 0;  // "Gleisfreimeldestörung"

    bool operator==(const BlockRecord&) const = default;

    bool IsLogicallyOccupied() const { return (RunFlags & RUN_OCCUPIED) != 0; }
    bool IsSensorOccupied() const { return (RunFlags & RUN_SENSOR_OCCUPIED) != 0; }
    bool IsTrackLocked() const { return (RunFlags & RUN_TRACK_LOCKED) != 0; }
    // Stop and brake points count as sensors only when they are not distances.
    int StopSensor(int side) const { return StopByDistance[side] ? -1 : StopPoint[side]; }
    int BrakeSensor(int side) const { return BrakeByDistance[side] ? -1 : BrakePoint[side]; }

    // A change of one of the block's sensors, told through the sensor index: direction
    // learning, occupancy, the stop and brake triggers and the speed measurement. Any thread.
    void SensorChanged(TBLOKKEN& blocks, int sensor, bool on, int64_t now);
    // One step of the block's state machine; 0 when the block was released, else 1. The
    // layout owner's thread.
    int Step(TBLOKKEN& blocks, int64_t now);
    // The exit signal, stop sensor and the like of a direction that is not 0 or 1 are none.
    int ExitSignalOf(int direction) const {
        return IsRunningDirection(direction) ? ExitSignal[direction] : -1;
    }

    static std::array<int16_t, 8> DefaultLegacySounds();
    static std::array<std::array<int16_t, TrainCategoryCount>, 2> FilledRules(int16_t value);
    static std::array<ExitRouteList, 2> EmptyExitRoutes();
};

// Guards the hand-over of train numbers from block to block, and nothing else.
extern TCriticalSection BlockLock;

// The loco of the block's train number: the number itself for a loco, the loco of a
// timetable entry or of a train of the train list; 255 for any other number and for a block
// that is not logically occupied.
int LocoOfBlock(const BlockRecord& block, const BlockNeighbours& neighbours);
// The same for any train number, occupied or not.
int LocoOfTrainNumber(int number, const BlockNeighbours& neighbours);
constexpr bool IsListedTrain(int number) {
    return number >= FirstListedTrain && number <= LastListedTrain;
}

// A model scale of 0 counts as 1:87 wherever the scale divides.
int ModelScale();

// The layout's 1000 blocks with the index from sensors to the blocks that use them.
//
// Shared without a general lock: the worker thread steps the blocks, sensor changes arrive on
// the thread that reports them, the GUI thread edits and commands, network threads apply
// client commands. Every field is written whole. The sections, ClearAll and Reset run while
// operation is stopped.
class TBLOKKEN : public BlockStoreInterface,
                 public LocoBlocksInterface,
                 public TurnoutBlockStore,
                 public SensorListener,
                 public SensorRenumbering {
  public:
    static constexpr int BlocksPerSensor = 10;
    static constexpr int LineCapacity = 64;
    static constexpr int CurrentLayoutVersion = 104;
    static constexpr int16_t RecordFormat = 24;
    // The reserved tail of the run-state section.
    static constexpr size_t RunStateReserve = 2040;
    static constexpr size_t RunStateRecordSize = 14;

    struct LineEntry {
        int16_t Block;
        uint8_t Direction;
        bool operator==(const LineEntry&) const = default;
    };
    using Line = std::vector<LineEntry>;

    TBLOKKEN();
    ~TBLOKKEN() override;
    TBLOKKEN(const TBLOKKEN&) = delete;
    TBLOKKEN& operator=(const TBLOKKEN&) = delete;

    // The stores the blocks talk to; the plan serves the walks. Set before the first reset.
    void SetNeighbours(const BlockNeighbours& neighbours) { neighbours_ = neighbours; }
    void SetTrackPlan(RAILPLAN* plan) { plan_ = plan; }
    const BlockNeighbours& Neighbours() const { return neighbours_; }
    // The clock of sensor changes and of the operations that take no time; MillisecondClock()
    // unless a test sets another. Set before operation.
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    int64_t Now() const { return clock_(); }

    // New layout, and the start of reading one.
    void ClearAll();
    // "Löschen" of the block dialog.
    void ClearBlock(int n);
    // The block dialog's store: the configuration of `edited` becomes block n's, its run state
    // stays, the action list is replaced whole under BlockActionsLock and one WM_BLOCK_CHANGED
    // is posted. GUI thread, in edit mode; the sensor index follows at the next reset.
    void ApplyConfiguration(int n, const BlockRecord& edited);
    // Start of operation. `keepRunState`: the run state was restored just before;
    // `keepTrackFaults`: the program was started with "-T".
    void Reset(bool keepRunState, bool keepTrackFaults = false);
    // The track window's "Reset": the block as at a cold start.
    void ResetBlockState(int n);
    // On entering edit mode.
    void ClearRunStateForEdit();

    // The block section of the layout file. A count above 1000, a short read or a value out of
    // range gives false and leaves every block as it was.
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out) const;
    // The blocks' part of the run-state file, under the same rule.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

    // Network client: every block's state from the server; 0 or the first failure.
    int LeesStandenOpServer();

    // Queries by block number; a number outside 0..999 gives the fallback.
    bool IsOccupied(int n) const override { return IsOccupied(n, false); }
    // With the condition: only while the illumination turnout shows its position.
    bool IsOccupied(int n, bool withCondition) const;
    bool IsWaitingForSignal(int n) const;
    bool IsTrackLocked(int n) const;
    bool IsCentralBlock(int n) const;
    bool IsStationBlock(int n) const;
    bool AllowsBothDirections(int n) const;
    bool HasTrackFault(int n) const;
    bool HasCatenary(int n) const;
    bool SignalDropsAfterLeaving(int n) const;
    int GetRouteStatus(int n) const;
    int GetDirection(int n) const;
    int GetConfiguredDirection(int n) const;
    bool ShowsDirectionSymbol(int n) const;
    std::string GetBlockName(int n) const;
    int GetMinDwellTime(int n) const;
    int GetMaxDwellTime(int n) const;
    int AllowsOverlongTrain(int direction, int n) const;
    int GetAutomaticRules(int direction, int n, int category) const;
    int GetRuleProbability(int direction, int n, int category) const;
    bool AutoDepartureAllowed(int n) const;
    bool HasSensors(int n) const;
    bool IsNumberInUse(int n) const;
    int FindFreeBlockNumber(int n) const;
    int GetExitSignal(int n) const;
    int GetExitSignalForDirection(int n, int direction) const;
    // Null when the block has no list for its present direction.
    const ExitRouteList* GetExitRoutes(int n) const;
    int FindBlockOfSignal(int signal) const;
    int FindBlockOfEntrySignal(int signal) const;
    int FindBlockOfSensor(int sensor) const;
    bool GetDetector(int n, int& number, bool& alsoOccupancy) const;
    int GetMeasuredSpeedKmh(int n) const;
    bool MayRequestRoutes(int n) const;
    int GetTrainNumber(int n) const;
    // The loco of the block's train number; NoLoco for none or a block not logically occupied.
    int GetLoco(int n) const;
    BlockRecord* GetBlock(int n);
    const BlockRecord* GetBlock(int n) const;
    // The blocks that use the sensor, -1 in the free slots; null outside 0..2079.
    const std::array<int16_t, BlocksPerSensor>* GetSensorBlocks(int sensor) const;
    int16_t GetSavedTrainNumber(int n) const;
    int GetFollowedTrain() const { return followedTrain_; }
    int GetSignalMargin() const { return signalMargin_; }
    int GetTrainMargin() const { return trainMargin_; }

    // Commands by block number; a number outside 0..999 is ignored.
    void SetOccupiedMark(int n, bool on);
    void SetRouteStatus(int n, int status);
    void ClearRouteStatus(int n);
    void SetRemoteState(int n, int routeStatus, bool occupied);
    void SetDetector(int n, int number, bool alsoOccupancy);
    void ClearDetector(int n);
    void SetHighlightBlock(int n) { highlightBlock_ = static_cast<int16_t>(n); }
    int GetHighlightBlock() const { return highlightBlock_; }
    // For the Selectrix detectors: bus address (detector & 0x1FF) + 1 gets kind 4, + 2 kind 5.
    void MarkDetectorAddresses(std::span<uint8_t> kinds) const;
    // "Blöcke: " and the 1-based numbers of the blocks that name turnout t; with `remove`
    // those references become -1.
    std::string ListBlocksUsingTurnout(int t, bool remove);
    void ZetTreinNummer(int n, int number, const char* tag);
    void NotifyBlockChanged(int n) const;
    void NotifyTrainNumberChanged(int n) const;
    void NotifySpeedChanged(int n) const;

    // Sensors were inserted or removed; the index follows at the next reset.
    void RenumberSensors(int at, int count, bool inserted) override;
    void ListSensorReferences(std::vector<SensorReference>& references) const override;
    // Every block that uses the sensor is told, in index order.
    void SensorChanged(int sensor, bool on);
    void OnSensorChanged(int sensor, bool on) override { SensorChanged(sensor, on); }
    bool IsFollowingTarget(int block, int direction, int fromBlock) override;

    // Line blocks and running direction.
    void SetDirection(int n, int direction);
    Line CollectLine(int n, bool bothWays, int direction) const;
    bool ReverseLineDirection(int n, int direction);
    bool ClaimLineDirection(int n, bool mark, bool checkOnly, int direction, bool passOccupied);
    void ReleaseCentralBlocks(int n, int direction, bool sameDirection);
    // Mode 1 lock, 0 unlock, 99 toggle.
    bool SetTrackLock(int n, int mode);
    int LockLine(int n, bool lock);

    // Places a train number that arrives with a train; false when the block refuses it.
    bool PlaatsTrein(BlockRecord& block, int number, int direction);

    // The state machine. Sensor changes, VerhoogMeld and VerlaagMeld run on any thread;
    // Tick, the step and MeldAf on the layout owner's thread.

    // Every block that is not idle gets one step.
    void Tick(int64_t now);
    // Whether any block is in a state that its step moves on. Any thread.
    bool AnyActive() const;
    // Raises the occupancy; true when it changed anything. `withoutQuery`: no RailCom query.
    bool VerhoogMeld(BlockRecord& block, bool withoutQuery);
    // Lowers the occupancy; `force` releases the block at the next step whatever its sensors.
    bool VerlaagMeld(BlockRecord& block, bool force);
    void VerhoogMeld(int n);
    void VerlaagMeld(int n, bool force);
    // A RailCom detector reports loco `number` in the block's section, -1 for none.
    void ReportDetectorOccupancy(int n, int number);
    void SetTrackFault(int n, bool on);
    // The logical release of the block, the train having left in `direction`.
    void MeldAf(BlockRecord& block, int direction);
    // Whether an occupancy sensor, or a stop or brake sensor of 'on' polarity, is occupied.
    bool AnySensorOn(const BlockRecord& block) const;

    // Train-number following.

    // A typed train identifier: loco, train or timetable name, "L<n>", "A<address>" or a
    // short label; a text beginning with a blank clears the number.
    void BewaarTreinnummer(int n, const std::string& text);
    // Hands the block's number to the next block in `direction`; that block, or -1. Takes
    // BlockLock for the walk.
    int VolgTrein(BlockRecord& block, int direction, bool wide);
    int VolgTrein(int n, int direction, bool wide);
    // The hand-over as the train leaves: the approach speed in km/h for the next block, or -1.
    int Voorblokken(BlockRecord& block, int direction);
    void MoveTrainNumber(int from, int to);
    // The next occupied block holding the number, cyclically after the one found last; -1.
    int FindNextBlockWithTrain(int number);
    // A command station's detector reports the loco of decoder `address` on the sensor.
    void ReportDetectorLoco(int sensor, int address, const char* tag);
    // Loco `loco` changed its running direction; n = -1 for every block.
    void ReverseLocoDirection(int loco, int n);
    void VeranderRijrichting(BlockRecord& block, int loco);
    void SaveTrainNumbers();
    void RestoreTrainNumbers();

    // Speed and departure. Any thread; the loco store locks its own changes.

    // The lowest of the requested speed (when above 0), the train's and the block's maximum;
    // -1 when none applies, the direction is unknown or the block has no train.
    int BlockSpeedLimit(const BlockRecord& block, int kmh) const;
    // Sets the loco's block speed from what the signal allows, at most `limit` when above 0.
    void ApplySignalSpeed(BlockRecord& block, int signal, int train, int limit, int mode);
    // Cm from the entry at which a passenger train's front stops by the stop alignment; -1.
    int StopPoint(const BlockRecord& block) const;
    bool DepartureRuleAllows(const BlockRecord& block) const;
    // The clock instant at which the train has passed at its present speed.
    int64_t PassTime(const BlockRecord& block) const;
    // A departure order at signal `signal`; `restricted` for a shunting or restricted aspect.
    void StartTrainAtSignal(BlockRecord& block, int signal, bool restricted);
    void StartTrainAtSignal(int n, int signal, bool restricted);
    // The train stops at the exit signal whatever it shows.
    void HoldTrain(int n);
    void AllowDeparture(int n);
    // The state machine waits for a proceed aspect at the exit signal, as for a train that has
    // stopped there.
    void SetWaitingForSignal(int n);
    // A signal of the block took a new position.
    void VerwerkSeinStand(BlockRecord& block, int signal, int position);
    void VerwerkSeinStand(int signal, int position);
    // Computed braking has stopped the train. The loco store's thread.
    void SetTrainStopped(int n) override;
    // The block's entry time; now for a number outside 0..999.
    int64_t GetOccupiedSince(int n) const override;
    void Snelheidsmeting(BlockRecord& block, int64_t now);
    // A RailSpeed unit at `address` measured `speedTimesTen` km/h x 10.
    void Einmessen(int address, int speedTimesTen);

  private:
    using Records = std::array<BlockRecord, BlockCount>;
    using SensorIndex = std::array<std::array<int16_t, BlocksPerSensor>, SensorCount>;

    static bool Valid(int n) { return n >= 0 && n < BlockCount; }
    void ResetRecord(BlockRecord& block, bool keepRunState, bool keepTrackFaults);
    void FillExitRoutes(BlockRecord& block) const;
    void BuildSensorIndex();
    // Tells drawing, in each block label and arrow cell, which way round to show the block.
    void OrientBlockSymbols();
    // The signal of a turnout command, when it is set and a turnout store is there.
    void SetSignal(int signal, int position, bool force) const;
    void SetSignalMarking(int signal, int status) const;
    int NextBlockOfLine(int block, int direction, int& entryDirection) const;

    friend class BlockStep;
    // Whether the signal is set and shows the wanted aspect, with the aspect's speed.
    bool Shows(const BlockRecord& block, int signal, int wanted, int* speed = nullptr) const;
    // Only a known loco whose speed step is 0 stands.
    bool LocoStands(int loco) const;
    int LocoSpeedKmh(int loco) const;
    // The automatic-train step of an automatic block; true when it handles the train.
    bool AutoTrainHandles(const BlockRecord& block);
    // The automatic route of the exit signal; true when one was set.
    bool RequestAutoRoute(int signal, bool request) const;
    void NotifyStations(int n) const;
    void ReleaseRoutes(int n, int kind) const;
    // A train of the train list that is longer than the block's known length.
    bool TrainLongerThanBlock(const BlockRecord& block) const;
    int TrainLength(int number) const;
    // The approach speed from which a train stops at the next block's stop point; -1.
    int ApproachSpeedInto(const BlockRecord& next) const;
    void AllowDeparture(BlockRecord& block);
    int TypedTrainNumber(const std::string& text) const;

    std::unique_ptr<Records> blocks_;
    std::unique_ptr<SensorIndex> sensorBlocks_;
    std::array<int16_t, BlockCount> savedTrainNumbers_{};
    int16_t followedTrain_ = -1;  // meaningful only under BlockLock
    int16_t searchCursor_ = 0;    // of FindNextBlockWithTrain
    std::function<int64_t()> clock_ = MillisecondClock;
    int16_t signalMargin_ = 30;  // cm behind the stop point at the exit signal
    int16_t trainMargin_ = 10;
    int16_t highlightBlock_ = -1;
    BlockNeighbours neighbours_;
    RAILPLAN* plan_ = nullptr;
};
