#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "network/MyNetworkClient.h"
#include "network/NetworkServer.h"

class CommandFacade;
class THoofdForm;

// The main window's part in the instance network: the server it runs with the server role on,
// and the client it is in network-client mode, with the window as the host of both. GUI
// thread, except for the host calls that their interfaces allow from any thread.
class NetworkRoles : public NetworkServerHost, public NetworkClientHost {
  public:
    NetworkRoles(THoofdForm& window, CommandFacade& facade);
    ~NetworkRoles() override;

    NetworkRoles(const NetworkRoles&) = delete;
    NetworkRoles& operator=(const NetworkRoles&) = delete;

    // 0, or the errno value of the listener that failed (then no server runs).
    int StartServer(const NetworkServerSettings& settings);
    // Null while no server runs.
    NetworkServer* Server() const;
    // Before the stores go: the connection threads end.
    void StopServer();

    // 0 with the facade's commands going to the server; -2 when no server could be reached.
    // An empty address looks for the server first.
    int ConnectClient(const std::string& address, uint16_t port);
    void DisconnectClient();
    // Null while not connected as a client.
    TMyNetworkClient* Client() const { return client_.get(); }

    // The changes of the model for the clients; nothing while no server runs.
    void ModeChanged(OperatingMode mode);
    void LocoChanged(int loco);
    void TurnoutChanged(int n);
    void BlockChanged(int block);
    void ClockChanged(int minutesOfDay);
    // A train the operator changed: a client that reads its trains from the server sends it
    // there, otherwise the server, when one runs, passes it to its clients.
    void TrainChanged(int train);

    OperatingMode GetOperatingMode() const override;
    bool StartOperationFromNetwork() override;
    void StopOperationFromNetwork() override;
    void PostToGuiThread(std::function<void()> step) override;
    void SetModeFromServer(bool go) override;
    int SyncModeFromServer() override;
    void ServerConnectionLost() override;

  private:
    class FacadeClient;

    THoofdForm& window_;
    CommandFacade& facade_;
    std::unique_ptr<NetworkServer> server_;
    std::unique_ptr<TMyNetworkClient> client_;
    std::unique_ptr<FacadeClient> facadeClient_;
};
