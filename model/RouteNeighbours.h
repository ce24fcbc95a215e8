#pragma once

class MacroStarterInterface;
class RAILPLAN;
class SoundPlayerInterface;
class TBLOKKEN;

// What the route store asks of the block store. Each query answers "free, none, -1" for a
// number outside the store; each command ignores it.
class RouteBlocksInterface {
  public:
    virtual ~RouteBlocksInterface() = default;

    virtual bool IsOccupied(int n) const = 0;
    virtual bool IsTrackLocked(int n) const = 0;
    virtual bool IsCentralBlock(int n) const = 0;
    virtual bool IsStationBlock(int n) const = 0;
    virtual bool HasSensors(int n) const = 0;
    virtual bool HasCatenary(int n) const = 0;
    virtual bool HasTrackFault(int n) const = 0;
    // "Haltfall erst nach verlassen".
    virtual bool SignalDropsAfterLeaving(int n) const = 0;
    virtual bool AllowsBothDirections(int n) const = 0;
    virtual int GetRouteStatus(int n) const = 0;
    virtual int GetDirection(int n) const = 0;
    virtual int GetConfiguredDirection(int n) const = 0;
    virtual int GetExitSignalForDirection(int n, int direction) const = 0;
    // The block whose exit signal the signal is.
    virtual int FindBlockOfSignal(int signal) const = 0;
    virtual int GetTrainNumber(int n) const = 0;

    virtual void SetRouteStatus(int n, int status) = 0;
    virtual void SetDirection(int n, int direction) = 0;
    // Checks (`checkOnly`) or claims the direction of the line ahead of block n.
    virtual bool ClaimLineDirection(int n, bool mark, bool checkOnly, int direction,
                                    bool passOccupied) = 0;
    virtual void ReleaseCentralBlocks(int n, int direction, bool sameDirection) = 0;
    virtual void ZetTreinNummer(int n, int number, const char* tag) = 0;
};

// The block store as the routes see it.
class TBlokkenForRoutes : public RouteBlocksInterface {
  public:
    explicit TBlokkenForRoutes(TBLOKKEN& blocks) : blocks_(blocks) {}

    bool IsOccupied(int n) const override;
    bool IsTrackLocked(int n) const override;
    bool IsCentralBlock(int n) const override;
    bool IsStationBlock(int n) const override;
    bool HasSensors(int n) const override;
    bool HasCatenary(int n) const override;
    bool HasTrackFault(int n) const override;
    bool SignalDropsAfterLeaving(int n) const override;
    bool AllowsBothDirections(int n) const override;
    int GetRouteStatus(int n) const override;
    int GetDirection(int n) const override;
    int GetConfiguredDirection(int n) const override;
    int GetExitSignalForDirection(int n, int direction) const override;
    int FindBlockOfSignal(int signal) const override;
    int GetTrainNumber(int n) const override;
    void SetRouteStatus(int n, int status) override;
    void SetDirection(int n, int direction) override;
    bool ClaimLineDirection(int n, bool mark, bool checkOnly, int direction,
                            bool passOccupied) override;
    void ReleaseCentralBlocks(int n, int direction, bool sameDirection) override;
    void ZetTreinNummer(int n, int number, const char* tag) override;

  private:
    TBLOKKEN& blocks_;
};

// The main window's command facade, for the one request that goes through it.
class RouteCommandFacade {
  public:
    virtual ~RouteCommandFacade() = default;
    virtual void RequestTurnoutPosition(int n, int position) = 0;
};

// The neighbours a route store is wired to; any may be absent. Without blocks every block
// counts as free and undirected; without a facade the request goes to the turnout store.
struct RouteNeighbours {
    RouteBlocksInterface* blocks = nullptr;
    const RAILPLAN* trackPlan = nullptr;
    MacroStarterInterface* macros = nullptr;
    SoundPlayerInterface* sounds = nullptr;
    RouteCommandFacade* facade = nullptr;
};
