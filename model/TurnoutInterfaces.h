#pragma once

#include <atomic>
#include <string>

class HULPTOETSEN;
class WISSELS;

// What the turnout store asks of its neighbours. Each is told on whichever thread changed the
// accessory, and the store never holds its lock while it calls one of them.

class TurnoutBlockStore {
  public:
    virtual ~TurnoutBlockStore() = default;
    // The block whose exit signal the signal is; -1 when none.
    virtual int FindBlockOfSignal(int signal) const = 0;
    virtual int GetRouteStatus(int block) const = 0;
    // The train waiting in the block at the signal may depart; `restricted` for shunting.
    virtual void StartTrainAtSignal(int block, int signal, bool restricted) = 0;
    // A signal took a new position.
    virtual void VerwerkSeinStand(int signal, int position) = 0;
};

class TurnoutRouteStore {
  public:
    virtual ~TurnoutRouteStore() = default;
    // Kind 2: the accessory's track became occupied or has a vacancy fault; 3: it reports a
    // position; 4: it lost its position (position fault, trailed).
    virtual void OnTurnoutMoved(int turnout, int kind, int position) = 0;
    virtual void UpdateDistantSignals(int signal) = 0;
    // A `RouteResult`: 0 set, below 0 refused.
    virtual int RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                             bool departOnClear, int mode, bool report) = 0;
    // Whether an active route ending at the signal has its overlap active.
    virtual bool FindActiveByOverlap(int signal) const = 0;
};

class TurnoutSensorStore {
  public:
    virtual ~TurnoutSensorStore() = default;
    // The debounced state of the sensor.
    virtual bool IsOccupied(int sensor) const = 0;
};

class TurnoutTrackPlan {
  public:
    virtual ~TurnoutTrackPlan() = default;
    // The main signal (with `shunting` a shunting signal) before the signal and the block
    // passed on the way there; -1 when there is none.
    virtual int FindPreviousSignal(int signal, bool shunting, int& block) const = 0;
    // "(row,column)" of the element's first turnout cell, "-" when it has none.
    virtual std::string ElementPositionText(int element) const = 0;
};

// The connection to the server when this instance is a network client.
class TurnoutNetworkClient {
  public:
    virtual ~TurnoutNetworkClient() = default;
    // 0 when the server's answer for n filled every output, else an error.
    virtual int QuerySwitch(int n, int& position, int& routeStatus, int& routeLockCount,
                            int& individualLock, int& faultBits) = 0;
};

// The neighbours a store is wired to; any may be absent, and then counts as empty: no block,
// no route, no sensor on, no plan.
struct TurnoutNeighbours {
    TurnoutBlockStore* blocks = nullptr;
    TurnoutRouteStore* routes = nullptr;
    TurnoutSensorStore* sensors = nullptr;
    const TurnoutTrackPlan* trackPlan = nullptr;
    const HULPTOETSEN* auxKeys = nullptr;
    TurnoutNetworkClient* networkClient = nullptr;
};

// The picture of an own-definition accessory, one cell per position. The windows make and draw
// it; the store only owns it.
class TurnoutPicture {
  public:
    virtual ~TurnoutPicture() = default;
};

// A command station's side of the accessory commands. The store marks accessories pending and
// raises the station's counter; the station's thread pulls them one by one
// (ProcessTurnoutQueue) and sends each through its driver.
class TurnoutCommandStation {
  public:
    // The queue's states: nothing to do, pick and send the next, wait for the pulse to end.
    enum class QueueState { Idle, Send, Pulse };
    // The step's results besides 0 and a send error.
    static constexpr int CommandSent = 769;
    static constexpr int PulseRunning = 770;

    explicit TurnoutCommandStation(int slot) : slot_(slot) {}
    virtual ~TurnoutCommandStation() = default;
    TurnoutCommandStation(const TurnoutCommandStation&) = delete;
    TurnoutCommandStation& operator=(const TurnoutCommandStation&) = delete;

    // One accessory command through the driver: 0, or the driver's error code. `protocol` is
    // the accessory's protocol field, passed on unchanged. The station's thread.
    virtual int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId,
                                   int pulseMs, int protocol) = 0;
    // Switches the last accessory output off. The station's thread.
    virtual void SendTurnoutOff() = 0;

    int Slot() const { return slot_; }

    // One more accessory of this station marked pending, also when it was pending already.
    // Any thread; never blocks.
    void AddPendingTurnout() {
        pendingTurnouts_.fetch_add(1);
        OnTurnoutPending();
    }
    int PendingTurnouts() const { return pendingTurnouts_.load(); }

    // One step of the station's accessory queue, never waiting: idle while nothing is
    // pending; else the next pending accessory is sent (769) and its pulse let run (770 while
    // it runs), and once nothing is pending any more the output is switched off. A send error
    // is counted, reported and returned, and the next step picks the next accessory. The
    // station's thread; `now` in milliseconds.
    int ProcessTurnoutQueue(WISSELS& turnouts, int64_t now);
    QueueState GetQueueState() const { return state_; }
    // The pulse of the last command sent, in ms.
    int PulseLength() const { return pulseLength_; }

  protected:
    // Told on the marking thread after the counter went up, so that an idle station wakes.
    virtual void OnTurnoutPending() {}

  private:
    int SendNext(WISSELS& turnouts, int64_t now);

    const int slot_;
    int lastServed_ = -1;
    std::atomic<int> pendingTurnouts_{0};
    QueueState state_ = QueueState::Idle;
    int64_t pulseStart_ = 0;
    int pulseLength_ = 0;
};
