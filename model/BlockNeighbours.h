#pragma once

#include <cstdint>

// What the block store asks of the stores around it. Each store implements its part; the
// block store holds pointers to them, any of which may be absent (then the question is not
// asked and the command not given). The loco store's questions back to the blocks stand here
// too (LocoBlocksInterface), beside the driving they answer.

class BlockTurnoutsInterface {
  public:
    virtual ~BlockTurnoutsInterface() = default;

    // Each query answers 0, -1 or false for a number that is not a defined accessory.
    virtual int GetShownPosition(int n) const = 0;
    // The requested position.
    virtual int GetPosition(int n) const = 0;
    virtual int GetRouteStatus(int n) const = 0;
    virtual bool IsMainSignal(int n) const = 0;
    virtual bool IsShuntSignal(int n) const = 0;
    // The signal a shunting signal stands at; -1 for none.
    virtual int GetStandsAtSignal(int n) const = 0;
    // The shunting signal that stands at signal n; -1 for none.
    virtual int FindShuntSignal(int n) const = 0;
    virtual bool HasAutoSignalTarget(int n) const = 0;
    virtual bool IsAutoSignalOn(int n) const = 0;
    // Whether signal n shows the wanted aspect (0 stop, 1 Hp1, 252 shunting, 253 restricted,
    // 254 any proceed), and the speed it allows.
    virtual bool CheckSignalAspect(int n, int* speed, int wanted, bool negativeShunting) const = 0;

    virtual bool SetTurnoutPosition(int n, int position, bool lock, bool force) = 0;
    virtual bool SetRouteStatus(int n, int status) = 0;
    // Sets the automatic route of exit signal n; true when a route was set. `request` marks
    // the signal's route request.
    virtual bool RequestAutoRoute(int n, bool request) = 0;
    // Signal n starts the train waiting at it when it clears.
    virtual void MarkStartOnClear(int n) = 0;
    virtual void ClearRouteRequest(int n) = 0;
};

// How routes through a block are released.
enum RouteReleaseKind : int {
    ROUTE_RELEASE_BLOCKS_FREE = 0,  // routes that release when their blocks are free
    ROUTE_RELEASE_BLOCK_REACHED = 1,
    ROUTE_RELEASE_START_SIGNAL = 2,  // the start signal of routes through the block to stop
};

class BlockRoutesInterface {
  public:
    virtual ~BlockRoutesInterface() = default;

    // The start signal and start block of route r, -1 where it has none; false when r is
    // not a record of the table.
    virtual bool GetRoute(int r, int& startSignal, int& startBlock) const = 0;
    virtual void ReleaseByBlock(int block, int kind) = 0;
};

class AutoTrainsInterface {
  public:
    virtual ~AutoTrainsInterface() = default;
    // The block's automatic-train state becomes idle and its planned routes are dropped.
    virtual void ReleaseBlock(int block) = 0;
    virtual void ActivateBlock(int block) = 0;
    // One automatic step for the train in the block; true when automatic operation handles
    // the train.
    virtual bool StepBlock(int block, int trainNumber) = 0;
};

// The shadow stations.
class ShadowStationsInterface {
  public:
    virtual ~ShadowStationsInterface() = default;
    virtual void NotifyEntryOccupied(int block) = 0;
};

// The debounced states of the feedback sensors.
class SensorStatesInterface {
  public:
    virtual ~SensorStatesInterface() = default;
    virtual bool IsOccupied(int sensor) const = 0;
};

// The RailCom reader, while one is connected.
class DetectorQueryInterface {
  public:
    virtual ~DetectorQueryInterface() = default;
    // Asks detector 1..31 which loco is in its section; may wait for the answer.
    virtual void VraagOp(int detector) = 0;
};

// The network client, in network-client mode.
class TrackQueryInterface {
  public:
    virtual ~TrackQueryInterface() = default;
    // 0 when the server answered for this block; any other value is the failure.
    virtual int QueryTrack(int block, int& routeStatus, int& occupied, int& trainNumber,
                           int& direction) = 0;
};

// What the block actions reach: sounds, locos, macros, the train list and the timetable.
class SoundPlayerInterface {
  public:
    virtual ~SoundPlayerInterface() = default;
    virtual void PlaySoundNumber(int sound) = 0;
};

class LocoFunctionsInterface {
  public:
    virtual ~LocoFunctionsInterface() = default;
    // 0 "Dampf / Diesel", 1 "Elektrisch".
    virtual int IsElectric(int loco) const = 0;
    // Switches the first function slot with that type code, or the output of that index.
    virtual void SetFunction(int loco, bool on, int number, bool isOutputIndex, bool momentary) = 0;
};

// Block speed modes of the loco store.
enum BlockSpeedMode : int {
    SPEED_ACCELERATE = 0,  // "Beschleunigen"
    SPEED_BRAKE = 1,       // "Bremsen"
    SPEED_BOTH = 2,        // "Beide"
};
// A speed in km/h that stands for the loco's crawl speed.
constexpr int CrawlSpeed = -2;
// A block speed in km/h that lets the loco return to the speed its driver asked for.
constexpr int RequestedSpeedAgain = -1;

// How the blocks drive the locos. Locos are 0..249; the store ignores any other number.
class LocoDrivingInterface {
  public:
    virtual ~LocoDrivingInterface() = default;
    // The current speed step, with the direction in bit 7.
    virtual int GetLocoSpeed(int loco) const = 0;
    virtual int GetLocoSpeedKmh(int loco) const = 0;
    virtual int GetLocoSpeedCmPerSec(int loco) const = 0;
    virtual void SetLocoBlock(int loco, int block) = 0;
    // Plans braking to a stop `stopCm` from the block's entry; true when braking is planned.
    virtual bool BrakeToStop(int loco, int trainNumber, int stopCm, int brakeCm, int block) = 0;
    virtual bool BrakeToSpeed(int loco, int trainNumber, int stopCm, int brakeCm, int kmh,
                              int block) = 0;
    virtual void BaanvakSnelheid(int loco, int kmh, int mode, bool force, bool immediate) = 0;
    virtual void SetRequestedSpeedKmh(int loco, int kmh) = 0;
    // Direction 99 toggles.
    virtual void VeranderLokRichting(int loco, int direction) = 0;
    virtual void StoreMeasuredSpeed(int loco, int cmPerSecond, long long measurementStart) = 0;
    // The first loco with that decoder address; -1 for none.
    virtual int FindLocoByAddress(int address, int block) = 0;
    // The first loco whose name begins with the text; -1 for none.
    virtual int FindLocoByName(const char* text) const = 0;
    // The short-label slot 0..9 of the text; 255 when none is free.
    virtual int RegisterShortName(const char* text) = 0;
};

// What the loco store asks of the block store. Blocks are 0..999.
class LocoBlocksInterface {
  public:
    virtual ~LocoBlocksInterface() = default;
    // The clock instant at which the block's train entered it; the present time for a number
    // outside the store.
    virtual int64_t GetOccupiedSince(int block) const = 0;
    // Computed braking has stopped the train in the block.
    virtual void SetTrainStopped(int block) = 0;
};

class MacroStarterInterface {
  public:
    virtual ~MacroStarterInterface() = default;
    virtual void StartMacro(int macro, bool bySensor) = 0;
};

class TrainListInterface {
  public:
    virtual ~TrainListInterface() = default;
    // The train's category 0..16, 0 for a train above 63.
    virtual int GetCategory(int train) const = 0;
    // The train's loco 0..249, 255 for none.
    virtual int GetLoco(int train) const = 0;
    // Km/h; -1 for no limit.
    virtual int GetMaxSpeed(int train) const = 0;
    // Cm; 0 when unknown.
    virtual int GetLength(int train) const = 0;
    virtual bool IsTrainAvailable(int train) const = 0;
    virtual bool IsPassengerCategory(int category) const = 0;
    virtual const char* GetName(int train) const = 0;
    // The first train whose name begins with the text; -1 for none.
    virtual int FindTrainByName(const char* text) const = 0;
};

class TimetableLocosInterface {
  public:
    virtual ~TimetableLocosInterface() = default;
    // The loco of timetable slot 0..63; 255 when the slot is empty.
    virtual int GetTableLoco(int slot) const = 0;
    // The first slot whose train name begins with the text; -1 for none.
    virtual int FindTableByName(const char* text) const = 0;
};

class TurnoutStoreInterface;

struct BlockNeighbours {
    BlockTurnoutsInterface* turnouts = nullptr;
    BlockRoutesInterface* routes = nullptr;
    AutoTrainsInterface* autoTrains = nullptr;
    TrackQueryInterface* networkClient = nullptr;
    SoundPlayerInterface* sounds = nullptr;
    LocoFunctionsInterface* locos = nullptr;
    MacroStarterInterface* macros = nullptr;
    TrainListInterface* trains = nullptr;
    TimetableLocosInterface* timetable = nullptr;
    LocoDrivingInterface* driving = nullptr;
    ShadowStationsInterface* stations = nullptr;
    SensorStatesInterface* sensors = nullptr;
    DetectorQueryInterface* railCom = nullptr;
    // The turnout store as the track plan's train-following walk asks it.
    const TurnoutStoreInterface* trackTurnouts = nullptr;
};
