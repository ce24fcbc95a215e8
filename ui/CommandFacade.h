#pragma once

#include <cstdint>
#include <string>

#include "model/RouteNeighbours.h"

// The network client's side of the commands: in network-client mode every command goes to the
// server unchanged and nothing changes locally. The client arrives with the network access.
class FacadeNetworkClient {
  public:
    virtual ~FacadeNetworkClient() = default;
    virtual int SendLocoSpeed(int loco, int step, bool noRamp) = 0;
    // The network carries a loco's functions only as the whole mask of outputs 0 to 31.
    virtual int SendLocoFunctions(int loco, uint32_t mask) = 0;
    virtual int SendLocoDirection(int loco, int direction) = 0;
    virtual int SendSwitchPosition(int n, int position, bool ignoreOccupancy, int slipBits) = 0;
    virtual int SendSwitchBlock(int n, bool on) = 0;
    virtual int SendSwitchFlag(int n, const char* flag) = 0;
    virtual int SendCrossingCommand(int n, int operation) = 0;
    virtual int SendRouteRequest(int start, bool startIsKey, int goal, bool goalIsKey,
                                 bool shunting, int releaseMode, bool departOnClear, int mode) = 0;
    virtual int SendRouteRelease(int goal, bool goalIsKey, bool shunting) = 0;
    virtual int SendTrackTrain(int block, const std::string& text) = 0;
    virtual int SendTrackTaken(int block, bool occupied) = 0;
    virtual int SendTrackBlock(int block, bool locked) = 0;
    virtual int SendTrackDirection(int block, int direction) = 0;
    // A train number as the block store keeps it, not as typed text: a dragged number has no
    // typed form for every train it can stand for.
    virtual int SendTrackTrainNumber(int block, int number) = 0;
    // An operator command on a block that has no field of its own, as a bare token such as
    // "[RESET]" (the block's counterpart of SendSwitchFlag).
    virtual int SendTrackFlag(int block, const char* flag) = 0;
    // A sensor set or cleared by hand.
    virtual int SendSensorState(int sensor, bool on) = 0;
};

// The simulated faults of an accessory ("-T").
enum class TurnoutFault : uint8_t { TrackVacancy, StraightPosition, DivergingPosition, Trailed };

// Every command a window gives on locos, turnouts, signals, level crossings, routes and blocks goes
// through here: applied to the local stores, or, in network-client mode, sent to the server
// (and dropped while there is no connection). GUI thread.
class CommandFacade : public RouteCommandFacade {
  public:
    void SetNetworkClient(FacadeNetworkClient* client) { client_ = client; }

    // The step (bits 0 to 6) is shown as the driver's wish; `noRamp` skips the acceleration.
    void RequestLocoSpeed(int loco, int step, bool noRamp);
    // Stops the loco at once, without deceleration.
    void RequestLocoStop(int loco) { RequestLocoSpeed(loco, 0, true); }
    // A function type code, or with `isOutputIndex` an output 0 to 31. A network client sends
    // the loco's whole mask with that output switched; a number the mask cannot carry is
    // dropped rather than sent as another function.
    void RequestLocoFunction(int loco, int number, bool on, bool isOutputIndex);
    // Direction 0, 1, or 99 to turn the loco round; the loco stops.
    void RequestLocoDirection(int loco, int direction);

    void RequestNextPosition(int n, bool ignoreOccupancy, bool startTrain, int slipBits);
    void RequestTurnoutPosition(int n, int position) override;
    void RequestTurnoutLock(int n, bool on);
    void RequestSignalLock(int n, bool on);
    void RequestAutoSignal(int n, bool on);
    void RequestClearRouteRequest(int n);
    void RequestLevelCrossing(int n, int operation);
    // Release mode 0 sets the route; 1 or 2 release it. The route result, or the send result.
    int RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                     int releaseMode, bool departOnClear, int mode);
    int RequestRouteRelease(int goal, bool goalIsKey, bool shunting);
    void RequestTrainNumber(int block, const std::string& text);
    void RequestBlockOccupancy(int block, bool occupied);
    // Mode 1 lock, 0 unlock, 99 toggle.
    bool RequestTrackLock(int block, int mode);
    void RequestBlockDirection(int block, int direction);
    void RequestLineReversal(int block, int direction);
    // A train number dragged onto the block, as the block store keeps it.
    void RequestDroppedTrainNumber(int block, int number);

    // The operator commands of the track window that have no field of their own travel to a
    // server as switch or track tokens.
    // "HAGT": the signal to stop, and the loco of the block before it stopped at once.
    void RequestStopAtSignal(int signal);
    // A sensor's manual state: a switching track's while the operator holds it, or the
    // sensor monitor's click.
    void RequestSwitchingTrack(int sensor, bool on);
    // "DA": the signal's overlap is released.
    void RequestOverlapRelease(int signal);
    // "SLZ": the route stored for this goal is forgotten.
    void RequestCancelStoredRoute(int goal);
    // "BES": the route from this signal into an occupied track.
    void RequestRouteIntoOccupiedTrack(int signal);
    // "BLUM": the route from this signal or key past its blocks.
    void RequestRouteWithBlockBypass(int start);
    // The route help key on a turnout: a locked route over it that needs it elsewhere goes.
    void RequestTurnoutRouteRelease(int turnout);
    // Back to the basic position ("BAW"); with `releaseRoutes` ("Reset") a locked route whose
    // turnout thereby left its position is released as well.
    void RequestTurnoutReset(int n, bool releaseRoutes);
    // "Reset" of a block: its state as at a cold start.
    void RequestBlockReset(int block);
    // A simulated fault switched on or off; a level crossing's straight fault also drops its
    // route marking.
    void RequestTurnoutFault(int n, TurnoutFault fault, bool on);
    void RequestBlockTrackFault(int block, bool on);

  private:
    // In network-client mode: the client, or null when there is no connection.
    bool Remote() const;
    // The command by its switch token to the server, or `local` on the element here.
    void SendOrApply(const char* token, int element, void (*local)(int element));

    FacadeNetworkClient* client_ = nullptr;
};
