#pragma once

#include <functional>

#include "network/NetworkClient.h"

// What the client needs of the main window.
class NetworkClientHost {
  public:
    virtual ~NetworkClientHost() = default;
    // Hands the step to the GUI thread and returns at once. Any thread.
    virtual void PostToGuiThread(std::function<void()> step) = 0;
    // The server's mode shown here. GUI thread.
    virtual void SetModeFromServer(bool go) = 0;
    // The mode asked of the server at the start of operation; 0. GUI thread.
    virtual int SyncModeFromServer() = 0;
    // The connection to the server is gone. GUI thread.
    virtual void ServerConnectionLost() = 0;
};

// The main window's network client: the server's events applied to the layout owner's
// stores, and the start-up fetch of the server's state. While it lives it is the turnouts',
// blocks' and trains' way to the server; it must go before the stores do.
class TMyNetworkClient : public TNetworkClient {
  public:
    explicit TMyNetworkClient(NetworkClientHost* host);
    ~TMyNetworkClient() override;

    int SyncModeFromServer() override;
    int FetchRoutes() override { return 0; }  // routes are set up from the layout file
    int LoadTurnoutStates() override;
    int RequestServerTime() override { return QueryTime(); }
    int FetchTrains() override;

  protected:
    int HandleLocoEvent(int loco, int speed, int direction, uint32_t functions) override;
    int HandleStateEvent(int state) override;
    int HandleSwitchEvent(int n, int position, int routeStatus, int routeLocked, int locked,
                          int occupied, int faultBits) override;
    int HandleSwitchTextEvent(int n, const std::string& text) override;
    int HandleTrackEvent(int block, int routeStatus, int occupied, int trainNumber, int direction,
                         int locked) override;
    int HandleRouteEvent(int route, int signalled) override;
    int HandleClockEvent(int minutesOfDay) override;
    int HandleTrainEvent(int train, const std::string& text) override;
    void OnConnectionLost() override;

  private:
    void Wire(bool on);

    NetworkClientHost* host_;
};
