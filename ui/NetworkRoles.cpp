/*
 * Holds the optional server and the optional client and passes calls between them, the window and
 * the command facade. Model changes go out through Server(), whose null result turns the
 * announcements into no-ops. In client mode a facade command runs through FacadeClient to client_,
 * so these are linked and released in a fixed order. Calls from the network arrive at the host
 * methods, which act on the window.
 */
#include "ui/NetworkRoles.h"

#include <QMetaObject>

#include "model/Log.h"
#include "model/Opties.h"
#include "ui/CommandFacade.h"
#include "ui/Hoofdwin.h"

// The facade's commands to the server: the client's senders under the facade's names.
class NetworkRoles::FacadeClient : public FacadeNetworkClient {
  public:
    // Keeps only a reference, so this adapter must be gone before the client it wraps.
    explicit FacadeClient(TNetworkClient& client) : client_(client) {}

    int SendLocoSpeed(int loco, int step, bool noRamp) override {
        return client_.SendLocoSpeed(loco, step, noRamp);
    }
    int SendLocoFunctions(int loco, uint32_t mask) override {
        return client_.SendLocoFunctions(loco, mask);
    }
    int SendLocoDirection(int loco, int direction) override {
        return client_.SendLocoDirection(loco, direction);
    }
    int SendSwitchPosition(int n, int position, bool ignoreOccupancy, int slipBits) override {
        return client_.SendSwitchPosition(n, position, ignoreOccupancy, slipBits);
    }
    int SendSwitchBlock(int n, bool on) override { return client_.SendSwitchBlock(n, on); }
    int SendSwitchFlag(int n, const char* flag) override { return client_.SendSwitchFlag(n, flag); }
    int SendCrossingCommand(int n, int operation) override {
        return client_.SendCrossingCommand(n, operation);
    }
    int SendRouteRequest(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                         int releaseMode, bool departOnClear, int mode) override {
        return client_.SendRouteRequest(start, startIsKey, goal, goalIsKey, shunting, releaseMode,
                                        departOnClear, mode);
    }
    int SendRouteRelease(int goal, bool goalIsKey, bool shunting) override {
        return client_.SendRouteRelease(goal, goalIsKey, shunting);
    }
    int SendTrackTrain(int block, const std::string& text) override {
        return client_.SendTrackTrain(block, text);
    }
    int SendTrackTaken(int block, bool occupied) override {
        return client_.SendTrackTaken(block, occupied);
    }
    int SendTrackBlock(int block, bool locked) override {
        return client_.SendTrackBlock(block, locked);
    }
    int SendTrackDirection(int block, int direction) override {
        return client_.SendTrackDirection(block, direction);
    }
    int SendTrackTrainNumber(int block, int number) override {
        return client_.SendTrackTrainNumber(block, number);
    }
    int SendTrackFlag(int block, const char* flag) override {
        return client_.SendTrackFlag(block, flag);
    }
    int SendSensorState(int sensor, bool on) override {
        return client_.SendSensorState(sensor, on);
    }

  private:
    TNetworkClient& client_;
};

NetworkRoles::NetworkRoles(THoofdForm& window, CommandFacade& facade)
    : window_(window), facade_(facade) {}

// The facade lives outside this object and would keep its pointer to the adapter if only the
// members were destroyed; DisconnectClient takes it back first.
NetworkRoles::~NetworkRoles() {
    DisconnectClient();
    StopServer();
}

int NetworkRoles::StartServer(const NetworkServerSettings& settings) {
    auto server = std::make_unique<NetworkServer>(this);
    // The object becomes server_ only after a successful start; on an error it is destroyed on
    // return.
    if (const int error = server->Start(settings); error != 0) return error;
    server_ = std::move(server);
    return 0;
}

// A server object that exists but is no longer active counts as none, so callers need just the
// null test.
NetworkServer* NetworkRoles::Server() const {
    return server_ && server_->Active() ? server_.get() : nullptr;
}

void NetworkRoles::StopServer() { server_.reset(); }

int NetworkRoles::ConnectClient(const std::string& address, uint16_t port) {
    // The old connection ends before the new attempt. When that attempt fails, client_ is null and
    // the facade has no network client.
    DisconnectClient();
    auto client = std::make_unique<TMyNetworkClient>(this);
    if (const int error = client->Connect(address, port); error != 0) return error;
    client_ = std::move(client);
    // The facade gets the adapter only once the connection stands, so no command goes to a client
    // that failed to connect.
    facadeClient_ = std::make_unique<FacadeClient>(*client_);
    facade_.SetNetworkClient(facadeClient_.get());
    return 0;
}

void NetworkRoles::DisconnectClient() {
    // Users go before what they use: the facade drops its pointer, then the adapter with its
    // reference goes, then the client. In another order the facade or adapter would briefly refer
    // to a destroyed object. With no client connected all three steps do nothing harmful, so
    // repeated calls are fine.
    facade_.SetNetworkClient(nullptr);
    facadeClient_.reset();
    client_.reset();  // disconnects and gives the stores back their local ways
}

void NetworkRoles::ModeChanged(OperatingMode mode) {
    // GO is sent as 2 and any other mode as 0.
    if (NetworkServer* server = Server()) server->BroadcastState(mode == OperatingMode::GO ? 2 : 0);
}

void NetworkRoles::LocoChanged(int loco) {
    if (NetworkServer* server = Server()) server->AnnounceLoco(loco);
}

void NetworkRoles::TurnoutChanged(int n) {
    if (NetworkServer* server = Server()) server->AnnounceTurnout(n);
}

void NetworkRoles::BlockChanged(int block) {
    if (NetworkServer* server = Server()) server->AnnounceBlock(block);
}

void NetworkRoles::ClockChanged(int minutesOfDay) {
    if (NetworkServer* server = Server()) server->BroadcastClock(minutesOfDay);
}

void NetworkRoles::TrainChanged(int train) {
    // The options decide the direction, not the presence of a connection: with both set and
    // client_ null, the change is sent nowhere, even if a server is active.
    if (Options.NetworkClient != 0 && Options.TrainsFromServer != 0) {
        if (client_) client_->SendTrainData(train);
    } else if (NetworkServer* server = Server()) {
        server->BroadcastTrain(train);
    }
}

OperatingMode NetworkRoles::GetOperatingMode() const { return window_.GetOperatingMode(); }

bool NetworkRoles::StartOperationFromNetwork() {
    // A refused start returns before the mode is touched, so GO is set only after StartOperation
    // succeeded.
    if (!window_.StartOperation(true, true)) return false;
    window_.SetOperatingMode(OperatingMode::GO);
    return true;
}

void NetworkRoles::StopOperationFromNetwork() {
    // StopOperation runs only when the mode is GO, while STOP is set in either case.
    if (window_.GetOperatingMode() == OperatingMode::GO) window_.StopOperation(true);
    window_.SetOperatingMode(OperatingMode::STOP);
}

// The step is queued even when the caller is already on the GUI thread, so it runs later from the
// event loop and not inside this call. Whatever it captures must still be valid then, or be
// checked by the step itself.
void NetworkRoles::PostToGuiThread(std::function<void()> step) {
    // Dropped with the window when it is gone before the step runs.
    QMetaObject::invokeMethod(&window_, std::move(step), Qt::QueuedConnection);
}

void NetworkRoles::SetModeFromServer(bool go) {
    if (!client_) return;  // an event that came in before the disconnect
    window_.SetOperatingMode(go ? OperatingMode::GO : OperatingMode::STOP);
}

int NetworkRoles::SyncModeFromServer() { return window_.SyncModeFromServer(); }

// client_ is kept here, so Client() stays non-null after the loss until DisconnectClient or a new
// ConnectClient releases it.
void NetworkRoles::ServerConnectionLost() {
    // The report of a connection that a later one replaced, or that was closed here, is late.
    if (!client_ || client_->Connected()) return;
    Logger.LogPrint(LOG_ALWAYS, "%s", "Server is not available.");
    window_.ServerLost();
}
