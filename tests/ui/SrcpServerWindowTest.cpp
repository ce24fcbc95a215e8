// The "SRCP Server" window over a running server, and the server following the option
// through the main window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/FakeSrcpHost.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"
#include "support/SrcpTestClient.h"
#include "ui/Hoofdwin.h"
#include "ui/ProgramToolWindows.h"
#include "ui/SrcpServerVenster.h"

namespace {

// Port 0 leaves the choice of a free port to the operating system, so a port already in use cannot
// fail a run. The tests must therefore ask ServerAddress() where to connect.
SrcpServerSettings AnyPort() {
    SrcpServerSettings settings;
    settings.listener.bind.port = 0;
    return settings;
}

class SrcpServerWindow : public testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<TfrmSRCPServer>(host);
        window->SetSettings(AnyPort());
        // A result of 0 means that the server has started. The settings go in first, or it would
        // not listen on the free port; a failure here keeps the test body from running.
        ASSERT_EQ(window->StartServer(), 0);
    }

    FakeSrcpHost host;
    std::unique_ptr<TfrmSRCPServer> window;
};

TEST_F(SrcpServerWindow, ListsEverySessionWithItsAddress) {
    window->show();
    EXPECT_EQ(window->windowTitle(), "SRCP Server");
    EXPECT_EQ(window->lblConnected->text(), "Verbunden mit:");
    EXPECT_EQ(window->btnClose->text(), "OK");
    SrcpTestClient first(window->ServerAddress());
    SrcpTestClient second(window->ServerAddress());
    EXPECT_TRUE(EventuallyOnGui([&] {
        const QStringList lines = window->mmoClients->toPlainText().split('\n');
        return lines.size() == 2 && lines[0].startsWith("127.0.0.1 ") &&
               lines[1].startsWith("127.0.0.1 ");
    })) << window->mmoClients->toPlainText().toStdString();
    window->btnClose->click();
    EXPECT_FALSE(window->isVisible());
    // The button only hides the window; the server runs on without it.
    EXPECT_TRUE(window->ServerActive());
}

TEST_F(SrcpServerWindow, ClosesAtOnceWithASessionWaitingForPower) {
    SrcpTestClient client(window->ServerAddress());
    client.StartCommandSession();
    host.Hold(true);
    client.SendRaw("SET 1 POWER ON\n");
    // The command must be waiting in the host before the clock starts, or the window could go
    // before the session is blocked and the test would prove nothing.
    ASSERT_TRUE(Eventually([&] { return host.WaitingSteps() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    // The host still holds the step here and releases it only after the checks, so the window's
    // destructor has to end the session without an answer to it.
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(client.ClosedByServer());
    host.Hold(false);
}

// The main window starts and stops the server with the option.
class SrcpServerOption : public testing::Test {
  protected:
    SerialPortMap ports;
    void Open(const std::vector<std::string>& parameters) {
        main = std::make_unique<THoofdForm>(nullptr, (folder / "Quorailix.cfg").string(),
                                            parameters);
        // The main window takes ownership of the tool windows, and tools stays a plain pointer
        // that is valid as long as main lives. The port is set before the handover, so that a
        // server started later already uses it.
        auto windows = std::make_unique<ProgramToolWindows>(
            main.get(), [] {}, ports, [this]() -> TfrmVraagNummer& { return main->NumberPrompt(); });
        windows->SetSrcpSettings(AnyPort());
        tools = windows.get();
        main->SetToolWindows(std::move(windows));
    }
    // No server window at all counts as not running.
    bool Running() const {
        return tools->SrcpServerWindow() != nullptr && tools->SrcpServerWindow()->ServerActive();
    }

    // Members are destroyed in reverse order: main goes first with the tool windows it owns, then
    // savedOptions, then the folder that holds the configuration path.
    ScratchFolder folder{"srcpoption", ScratchFolder::Enter::Yes};
    SavedValue<OPTIES> savedOptions{Options};
    std::unique_ptr<THoofdForm> main;
    ProgramToolWindows* tools = nullptr;
};

TEST_F(SrcpServerOption, FollowsTheOption) {
    Open({});
    Options.SrcpServer = 0;
    main->ApplyToolbarStyle();
    EXPECT_FALSE(Running());
    Options.SrcpServer = 1;
    main->ApplyToolbarStyle();
    ASSERT_TRUE(Running());
    SrcpTestClient client(tools->SrcpServerWindow()->ServerAddress());
    EXPECT_EQ(client.Greeting(), "SRCP 0.8.4");
    Options.SrcpServer = 0;
    main->ApplyToolbarStyle();
    EXPECT_FALSE(Running());
}

TEST_F(SrcpServerOption, TheCommandLineSwitchesItOn) {
    Open({"-SRCP"});
    main->ApplyToolbarStyle();
    EXPECT_TRUE(Running());
}

// A session's commands reach the main window's Stop button and its command facade; the
// client runs on a thread of its own while the GUI thread serves the handed-over steps.
TEST_F(SrcpServerOption, PowerAndLocosGoThroughTheMainWindow) {
    Open({"-SRCP"});
    main->ApplyToolbarStyle();
    ASSERT_TRUE(Running());
    const int loco = Locos->AddLoco("BR 218", 3, STEPS_DCC28);
    // Starting from EDIT lets the check for STOP below prove that the session's POWER OFF changed
    // the mode.
    main->SetOperatingMode(OperatingMode::EDIT);
    ASSERT_EQ(main->GetOperatingMode(), OperatingMode::EDIT);
    const SocketAddress address = tools->SrcpServerWindow()->ServerAddress();
    std::string power, info, drive;
    std::atomic<bool> done{false};
    std::thread session([&] {
        SrcpTestClient client(address);
        client.StartCommandSession();
        power = client.Ask("SET 1 POWER OFF");
        info = client.Ask("GET 1 POWER");
        drive = client.Ask("SET 1 GL 3 1 50 100 0 1");
        done = true;
    });
    const bool finished = EventuallyOnGui([&] { return done.load(); });
    // The join comes before the assertion, because leaving the test with a joinable thread would
    // end the program. It also makes the three answers readable here without a lock.
    session.join();
    ASSERT_TRUE(finished);
    EXPECT_NE(power.find(" 200 OK"), std::string::npos) << power;
    EXPECT_EQ(main->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_NE(info.find(" 100 INFO 1 POWER OFF"), std::string::npos) << info;
    EXPECT_NE(drive.find(" 200 OK"), std::string::npos) << drive;
    // Speed 50 of 100 on 28 steps gives step 14, with 0x80 added for direction 1. The command's
    // last two numbers are functions 0 and 1, off and on, hence the mask 0b10.
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco), 0x80 | 14);
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 0b10u);
}

}  // namespace
