#pragma once

// What the block store asks of the stores around it. Each store implements its part; the
// block store holds pointers to them, any of which may be absent (then the question is not
// asked and the command not given).

class BlockTurnoutsInterface {
  public:
    virtual ~BlockTurnoutsInterface() = default;

    // Each query answers 0, -1 or false for a number that is not a defined accessory.
    virtual int GetShownPosition(int n) const = 0;
    virtual bool IsMainSignal(int n) const = 0;
    virtual bool IsShuntSignal(int n) const = 0;
    // The signal a shunting signal stands at; -1 for none.
    virtual int GetStandsAtSignal(int n) const = 0;
    virtual bool HasAutoSignalTarget(int n) const = 0;
    virtual bool IsAutoSignalOn(int n) const = 0;
    // Whether signal n shows the wanted aspect (0 stop, 1 Hp1, 253 restricted, 254 any
    // proceed), and the speed it allows.
    virtual bool CheckSignalAspect(int n, int* speed, int wanted, bool negativeShunting) const = 0;

    virtual bool SetTurnoutPosition(int n, int position, bool lock, bool force) = 0;
    virtual bool SetRouteStatus(int n, int status) = 0;
};

class BlockRoutesInterface {
  public:
    virtual ~BlockRoutesInterface() = default;

    static constexpr int RouteCount = 512;

    // The start signal and start block of route r, -1 where it has none; false when r is
    // not a record of the table.
    virtual bool GetRoute(int r, int& startSignal, int& startBlock) const = 0;
};

class AutoTrainsInterface {
  public:
    virtual ~AutoTrainsInterface() = default;
    // The block's automatic-train state becomes idle and its planned routes are dropped.
    virtual void ReleaseBlock(int block) = 0;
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
};

class TimetableLocosInterface {
  public:
    virtual ~TimetableLocosInterface() = default;
    // The loco of timetable slot 0..63; 255 when the slot is empty.
    virtual int GetTableLoco(int slot) const = 0;
};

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
};
