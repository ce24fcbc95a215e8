// The main window in the instance network: the server it runs with the server role on, and
// network-client operation, where every command goes to the server and the server's mode is
// shown here.

#include <QMessageBox>
#include <cstring>

#include "model/Baan.h"
#include "model/Log.h"
#include "model/MessageBoxes.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "ui/Hoofdwin.h"
#include "ui/NetworkRoles.h"

// Runs the network server role and the client's side of operation. ReadListenerAccess must come
// before StartNetworkServer, which takes its listener and discovery port from what was read. A
// client connects with ConnectToServer, and StartClientOperation then loads the server's states.
// SyncModeFromServer and ServerLost set the mode shown here.
void THoofdForm::ReadListenerAccess(const std::string& optionsPath) {
    std::vector<std::string> problems;
    listenerAccess_.Read(ListenerAccess::BesideOptions(optionsPath), problems);
    for (const std::string& problem : problems)
        Logger.LogPrint(LOG_ALWAYS, "%s", problem.c_str());
}

void THoofdForm::StartNetworkServer() {
    if (Options.NetworkServerRole == 0) return;
    NetworkServerSettings settings;
    settings.listener = listenerAccess_.For("network");
    // The listener's other settings stay as read; the port comes from the options.
    settings.listener.bind.port = Options.NetworkTcpPort;
    settings.discoveryPort = static_cast<uint16_t>(listenerAccess_.DiscoveryPort());
    // The error is an errno value. A failure is logged and reported, and the program carries on
    // without the server.
    if (const int error = network_->StartServer(settings); error != 0) {
        Logger.LogPrint(LOG_ALWAYS, "Netzwerkserver: %s:%u nicht offen (%d)",
                        settings.listener.bind.host.c_str(),
                        static_cast<unsigned>(settings.listener.bind.port), error);
        AddMessage("NetzwerkServer: " + std::string(std::strerror(error)), 0);
    }
}

int THoofdForm::ConnectToServer() {
    const int e = network_->ConnectClient(Options.ServerName, Options.NetworkTcpPort);
    if (e != 0) {
        // The operator's answer changes nothing: the button stays up either way.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error %1").arg(e),
                        QStringLiteral("Server is not available."),
                        QMessageBox::Retry | QMessageBox::Cancel, this);
        box.exec();
    }
    return e;
}

void THoofdForm::StartClientOperation() {
    SetOperatingMode(OperatingMode::GO);
    TrackPlan->BuildIndexes(Options.TrainFollowing != 0, IndexReport::Dialog);
    RepaintAfterReset(layout_->Reset(false));
    // Fetched after the indexes and the reset, so the server's states arrive on a freshly reset
    // layout. If that fails, the connection is dropped and GO is taken back.
    const int e = layout_->FetchStatesFromServer();
    if (e != 0) {
        ShowErrorFmt("Fehler beim Synchronisieren mit dem Server (%d)", e);
        DisconnectInterfaces();
        SetOperatingMode(OperatingMode::STOP);
    }
}

int THoofdForm::SyncModeFromServer() {
    int state = 0;
    if (TMyNetworkClient* client = network_->Client()) client->QueryState(state);
    // Only 2 means GO. Without a client, state keeps its 0 and the result is STOP, as it is for 1.
    SetOperatingMode(state == 2 ? OperatingMode::GO : OperatingMode::STOP);
    return 0;
}

void THoofdForm::ServerLost() {
    DisconnectInterfaces();
    SetOperatingMode(OperatingMode::STOP);
    AddMessage("Server is not available.", 0);
}
