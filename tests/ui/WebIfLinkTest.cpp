// The web interface as the program wires it: a browser's command is run on the GUI thread
// through the command facade, so that it changes the local stores, or is forwarded by a network
// client, and Stop and Go reach the main window's buttons.

#include "ui/WebIfLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "model/Baan.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "platform/TcpClient.h"
#include "support/EventuallyOnGui.h"
#include "support/RecordingNetworkClient.h"
#include "support/ScratchFolder.h"
#include "ui/CommandFacade.h"

namespace {

// Starts a real server on the loopback address with one page, one turnout and one loco. Ask sends
// a request over TCP, and the tests compare the page, the stores and the recorded button presses.
class WebIfWiring : public testing::Test {
  protected:
    void SetUp() override {
        // Options is global, so it is reset before and after each test; a network client set in
        // one would otherwise reach the next.
        Options = OPTIES();
        std::filesystem::create_directories(scratch / "WebIf");
        // Two tags with a space between them, so the expanded body is the loco's name and the
        // state of function 1.
        std::ofstream(scratch / "WebIf" / "lok.html") << "<%LOKNAME> <%LOKFUNCTION01>";
        std::ofstream(scratch / "access.cfg") << "# this computer only\nbind=127.0.0.1\n";
        WISSELGEGEVENS turnout = Turnouts->GetRecord(0);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        // With two positions, "next" from position 0 is position 1.
        turnout.PositionCount = 2;
        Turnouts->SetRecord(0, turnout);
        Locos->AddLoco("BR 01", 3, STEPS_DCC28);
        ASSERT_EQ(link.Start(0, (scratch / "access.cfg").string(), (scratch / "WebIf").string()),
                  0);
    }
    void TearDown() override { Options = OPTIES(); }

    // The request from another thread, while this one runs the GUI thread's events.
    std::string Ask(const std::string& target) {
        // Only the client runs on the other thread. Waiting for the answer on this one without
        // handling events would block the command steps queued for it. The address is read here,
        // before the thread starts.
        auto answer = std::async(std::launch::async, [address = link.Server().Address(), target] {
            TcpClient client;
            if (client.Connect(address, PatienceMs) != 0) return std::string("no connection");
            const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            client.Write(reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                         PatienceMs);
            std::string text;
            uint8_t buffer[1024];
            // The answer may come in pieces; reading goes on until a read ends with anything but
            // Done.
            for (IoResult got;
                 (got = client.Read(buffer, sizeof buffer, PatienceMs)).status == IoStatus::Done;)
                text.append(reinterpret_cast<const char*>(buffer), got.count);
            return text;
        });
        EventuallyOnGui(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    }

    ScratchFolder scratch{"webif-link"};
    WINBAAN layout;
    CommandFacade facade;
    std::string buttons;
    // Last, because it refers to the facade and its callbacks write to buttons: it is destroyed
    // before either of them.
    WebIfLink link{facade,
                   {[this] { buttons += "stop "; }, [this] { buttons += "go "; },
                    [](std::function<void()> step) {
                        QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
                    }}};
};

TEST_F(WebIfWiring, AFunctionIsSwitchedInTheStoreBeforeThePageIsExpanded) {
    // The address counts locos from 1, the store from 0. Function 1 is bit 1 of the mask, hence 2.
    // The "on" in the same answer shows that the command ran before the page was expanded.
    const std::string answer = Ask("/WebIf/lok.html?lok=1:cmd=function1");
    EXPECT_TRUE(answer.ends_with("\r\n\r\nBR 01 on")) << answer;
    EXPECT_EQ(Locos->GetLocoFunctionMask(0), 2u);
}

TEST_F(WebIfWiring, ANetworkClientForwardsTheTurnoutCommand) {
    RecordingNetworkClient client;
    Options.NetworkClient = 1;
    facade.SetNetworkClient(&client);
    ASSERT_TRUE(Ask("/WebIf/lok.html?switch=1:cmd=pos=next").starts_with("HTTP/1.1 200 OK"));
    // Turnout 1 of the request is index 0, sent on with position 1. The local turnout keeps its
    // requested position 0, since forwarding replaces the local switching.
    EXPECT_EQ(client.sent, std::vector<std::string>{"SwitchPosition 0 1"});
    EXPECT_EQ(Turnouts->GetRecord(0).RequestedPosition.Load(), 0);
}

TEST_F(WebIfWiring, StopAndGoPressTheMainWindowsButtons) {
    Ask("/WebIf/lok.html?go");
    Ask("/WebIf/lok.html?stop");
    EXPECT_EQ(buttons, "go stop ");
}

}  // namespace
