#pragma once

class RIJWEGEN;
class TBLOKKEN;
class TrainListInterface;

// What the shadow stations ask of the blocks. Blocks are 0..999; a number outside is free,
// unlocked and has no signal, loco, train or length.
class StationBlocksInterface {
  public:
    virtual ~StationBlocksInterface() = default;
    virtual bool IsOccupied(int block) const = 0;
    virtual bool IsTrackLocked(int block) const = 0;
    // The exit signal in the block's running direction; -1 when unknown.
    virtual int GetExitSignal(int block) const = 0;
    // The loco 0..249 of the block's train; 255 for none.
    virtual int GetLoco(int block) const = 0;
    virtual int GetTrainNumber(int block) const = 0;
    // Cm; 0 when not given.
    virtual int GetBlockLength(int block) const = 0;
    // Cm taken off a track's length before a train is fitted into it.
    virtual int GetLengthMargin() const = 0;
};

// The routes the stations set, each stored in route memory when it cannot be set now.
class StationRoutesInterface {
  public:
    virtual ~StationRoutesInterface() = default;
    // An active route already starts at the signal.
    virtual bool IsActiveFromStart(int signal) const = 0;
    // True when set or stored.
    virtual bool SetRouteByIndex(int route, const char* tag) = 0;
    virtual bool SetRouteBetweenSignals(int start, int goal, const char* tag) = 0;
};

struct StationNeighbours {
    const StationBlocksInterface* blocks = nullptr;
    StationRoutesInterface* routes = nullptr;
    const TrainListInterface* trains = nullptr;
};

// The layout's block and route stores as the stations see them.
class StationLayoutStores final : public StationBlocksInterface, public StationRoutesInterface {
  public:
    StationLayoutStores(TBLOKKEN& blocks, RIJWEGEN& routes) : blocks_(blocks), routes_(routes) {}

    bool IsOccupied(int block) const override;
    bool IsTrackLocked(int block) const override;
    int GetExitSignal(int block) const override;
    int GetLoco(int block) const override;
    int GetTrainNumber(int block) const override;
    int GetBlockLength(int block) const override;
    int GetLengthMargin() const override;
    bool IsActiveFromStart(int signal) const override;
    bool SetRouteByIndex(int route, const char* tag) override;
    bool SetRouteBetweenSignals(int start, int goal, const char* tag) override;

  private:
    TBLOKKEN& blocks_;
    RIJWEGEN& routes_;
};
