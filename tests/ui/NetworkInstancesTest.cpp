// The main window in the instance network, over loopback in one process: as a client it
// commands a server, and with the server role on it serves a client. Both share the one set of
// stores a process has, so a change that the client's commands make shows on the server only
// because the client changes nothing locally.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "network/NetworkClient.h"
#include "network/NetworkServer.h"
#include "network/NetworkTextProtocol.h"
#include "platform/TcpListener.h"
#include "AnswerBox.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/NetworkRoles.h"
#include "ui/NetwerkServerwin.h"
#include "ui/ToolWindowAccess.h"

namespace {

void DefineTurnout(int n) {
    WISSELGEGEVENS turnout = Turnouts->GetRecord(n);
    turnout.Defined = 1;
    turnout.Type = TURNOUT_SIMPLE;
    turnout.PositionCount = 2;
    Turnouts->SetRecord(n, turnout);
}

// The position asked of the turnout; it shows as its position once the station reports it.
int RequestedPosition(int n) { return Turnouts->GetRecord(n).RequestedPosition; }

class MainWindowFixture : public testing::Test {
  protected:
    // The window reads its (missing) options file first; the test's options come after. "-M"
    // keeps the start-up from connecting: the test does that.
    void MakeWindow() {
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V", "-M"});
    }
    void TearDown() override {
        window_.reset();
        Options = OPTIES();
    }
    static void Click(QAction* button) { button->trigger(); }

    ScratchFolder folder_{"networkinstances", ScratchFolder::Enter::Yes};
    std::unique_ptr<THoofdForm> window_;
};

// --- the main window as a client ---

// The serving instance's main window: GO and STOP reach its stations, counted here.
class ServingWindow : public NetworkServerHost {
  public:
    OperatingMode GetOperatingMode() const override { return mode; }
    bool StartOperationFromNetwork() override {
        ++goAtStations;
        mode = OperatingMode::GO;
        return true;
    }
    void StopOperationFromNetwork() override {
        ++stopAtStations;
        mode = OperatingMode::STOP;
    }
    void PostToGuiThread(std::function<void()> step) override { step(); }

    std::atomic<OperatingMode> mode{OperatingMode::STOP};
    std::atomic<int> goAtStations{0};
    std::atomic<int> stopAtStations{0};
};

class ClientWindow : public MainWindowFixture {
  protected:
    void SetUp() override {
        Options = OPTIES();
        NetworkServerSettings settings;
        settings.listener.bind = {"127.0.0.1", 0};
        settings.discovery = false;
        ASSERT_EQ(server_.Start(settings), 0);
        MakeWindow();
        Options.NetworkClient = 1;
        Options.ServerName = "127.0.0.1";
        Options.NetworkTcpPort = server_.Address().port;
        window_->show();
        DefineTurnout(5);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        server_.Stop();
    }

    ServingWindow serving_;
    NetworkServer server_{&serving_};
};

TEST_F(ClientWindow, ConnectSyncsAndStopAndGoGoThroughTheServer) {
    EXPECT_FALSE(window_->sbGo->isEnabled());  // the server's mode until connected
    serving_.mode = OperatingMode::STOP;
    Click(window_->sbConnectServer);
    ASSERT_TRUE(window_->sbConnectServer->isChecked());
    ASSERT_NE(window_->Network().Client(), nullptr);
    EXPECT_TRUE(EventuallyOnGui([&] { return server_.ConnectionNames().size() == 1; }));
    // The sync showed the server's STOP; Stop and Go can now be asked for.
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(window_->sbGo->isEnabled());
    EXPECT_TRUE(window_->sbStop->isEnabled());

    Click(window_->sbGo);
    EXPECT_EQ(serving_.goAtStations, 1);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::GO);

    Click(window_->sbStop);
    EXPECT_EQ(serving_.stopAtStations, 1);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);

    // The server's GO, from whoever asked for it, is shown here.
    server_.BroadcastState(2);
    EXPECT_TRUE(EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::GO; }));
    server_.BroadcastState(0);
    EXPECT_TRUE(EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::STOP; }));
}

TEST_F(ClientWindow, ATurnoutThrownOnTheClientIsThrownByTheServer) {
    Click(window_->sbConnectServer);
    ASSERT_NE(window_->Network().Client(), nullptr);
    ASSERT_EQ(RequestedPosition(5), 0);
    window_->Facade().RequestTurnoutPosition(5, 1);
    EXPECT_EQ(RequestedPosition(5), 1);

    // Without the connection the command goes nowhere: the client never throws it itself.
    Click(window_->sbConnectServer);
    ASSERT_EQ(window_->Network().Client(), nullptr);
    window_->Facade().RequestTurnoutPosition(5, 0);
    EXPECT_EQ(RequestedPosition(5), 1);
}

TEST_F(ClientWindow, ClosingTheWindowDisconnects) {
    Click(window_->sbConnectServer);
    ASSERT_TRUE(EventuallyOnGui([&] { return server_.ConnectionNames().size() == 1; }));
    window_->close();
    EXPECT_EQ(window_->Network().Client(), nullptr);
    EXPECT_TRUE(EventuallyOnGui([&] { return server_.ConnectionNames().empty(); }));
}

TEST_F(ClientWindow, TheServerClosingLeavesTheClientDisconnectedInStop) {
    Click(window_->sbConnectServer);
    serving_.mode = OperatingMode::GO;
    server_.BroadcastState(2);
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::GO; }));
    server_.Stop();
    EXPECT_TRUE(EventuallyOnGui([&] { return !window_->sbConnectServer->isChecked(); }));
    EXPECT_EQ(window_->Network().Client(), nullptr);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
}

TEST_F(ClientWindow, NoServerGivesTheBoxAndNoClient) {
    server_.Stop();  // its port is free again and nobody listens there
    std::string text;
    AnswerNextBox(QMessageBox::Cancel, &text);
    Click(window_->sbConnectServer);
    EXPECT_EQ(text, "Server is not available.");
    EXPECT_FALSE(window_->sbConnectServer->isChecked());
    EXPECT_EQ(window_->Network().Client(), nullptr);
}

// A server that takes the connection and answers nothing: the fetch runs out of time.
class SilentServer : public MainWindowFixture {};

TEST_F(SilentServer, AFailedFetchIsReportedAndDisconnectsIntoStop) {
    TcpListener silent;
    ASSERT_EQ(silent.Open({{"127.0.0.1", 0}, {}, 8}), 0);
    MakeWindow();
    Options.NetworkClient = 1;
    Options.ServerName = "127.0.0.1";
    Options.NetworkTcpPort = silent.LocalAddress().port;
    window_->show();
    std::atomic<bool> stop{false};
    std::unique_ptr<TcpConnection> accepted;
    std::thread acceptor([&] {
        while (!stop && !accepted) accepted = silent.Accept(100).connection;
    });
    std::string text;
    AnswerNextBox(QMessageBox::Ok, &text);
    Click(window_->sbConnectServer);
    stop = true;
    acceptor.join();
    EXPECT_EQ(text, "Fehler beim Synchronisieren mit dem Server (258)");
    EXPECT_FALSE(window_->sbConnectServer->isChecked());
    EXPECT_EQ(window_->Network().Client(), nullptr);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
}

// --- the main window as the server ---

// A client instance with nothing to apply: it counts the state events it gets.
class CountingClient : public TNetworkClient {
  public:
    std::atomic<int> lastState{-1};
    int SyncModeFromServer() override { return 0; }
    int FetchRoutes() override { return 0; }
    int LoadTurnoutStates() override { return 0; }
    int RequestServerTime() override { return 0; }
    int FetchTrains() override { return 0; }

  protected:
    int HandleLocoEvent(int, int, int, uint32_t) override { return 0; }
    int HandleStateEvent(int state) override {
        lastState = state;
        return 0;
    }
    int HandleSwitchEvent(int, int, int, int, int, int, int) override { return 0; }
    int HandleSwitchTextEvent(int, const std::string&) override { return 0; }
    int HandleTrackEvent(int, int, int, int, int, int) override { return 0; }
    int HandleRouteEvent(int, int) override { return 0; }
    int HandleClockEvent(int) override { return 0; }
    int HandleTrainEvent(int, const std::string&) override { return 0; }
};

class ServerWindow : public MainWindowFixture {
  protected:
    void SetUp() override {
        Options = OPTIES();
        // A responder of its own, so that no other instance's discovery port is in the way.
        std::ofstream(ListenerAccess::BesideOptions(folder_ / "Quorailix.cfg"))
            << "discovery.port=0\n";
        MakeWindow();
        Options.NetworkServerRole = 1;
        Options.NetworkTcpPort = 0;  // a free port
        window_->show();
        ASSERT_NE(window_->Network().Server(), nullptr);
        DefineTurnout(5);
        ASSERT_EQ(client_.Connect("127.0.0.1", window_->Network().Server()->Address().port), 0);
    }
    void TearDown() override {
        client_.Disconnect();
        MainWindowFixture::TearDown();
    }
    // The server's requests need the GUI thread, which keeps running while the client asks.
    int OnClientThread(const std::function<int()>& request) {
        std::atomic<bool> done{false};
        int result = 0;
        std::thread asking([&] {
            result = request();
            done = true;
        });
        EXPECT_TRUE(EventuallyOnGui([&] { return done.load(); }));
        asking.join();
        return result;
    }

    CountingClient client_;
};

TEST_F(ServerWindow, GoFromAClientReachesTheStationsAndIsAnnounced) {
    EXPECT_EQ(OnClientThread([&] { return client_.SendGoRequest(); }), 0);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
    TInterface* station = Interface[0].load();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->GoActive());
    EXPECT_TRUE(EventuallyOnGui([&] { return client_.lastState == 2; }));

    EXPECT_EQ(OnClientThread([&] { return client_.SendStopRequest(); }), 0);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_FALSE(station->GoActive());
    EXPECT_TRUE(EventuallyOnGui([&] { return client_.lastState == 0; }));
}

TEST_F(ServerWindow, ATurnoutThrownByAClientIsThrownHere) {
    EXPECT_EQ(OnClientThread([&] { return client_.SendSwitchPosition(5, 1, false, 0); }), 0);
    EXPECT_EQ(RequestedPosition(5), 1);
}

TEST_F(ServerWindow, TheNetworkWindowListsTheConnections) {
    ASSERT_TRUE(window_->ToolWindows().Show({ToolWindow::NetworkServer}));
    auto* list = window_->findChild<TfrmNetwerkServer*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "NetzwerkServer");
    EXPECT_TRUE(EventuallyOnGui([&] { return list->ClientsText().startsWith("127.0.0.1:"); }));
    client_.Disconnect();
    EXPECT_TRUE(EventuallyOnGui([&] { return list->ClientsText().isEmpty(); }));
}

}  // namespace
