// Two instances in two processes: the network harness serves the harness layout from a child
// process, and this process, as a network client with stores of its own, mirrors it through
// the start-up fetch and the server's events and commands it through the client's senders.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "HarnessLayout.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "network/MyNetworkClient.h"
#include "support/Eventually.h"
#include "support/SavedGlobals.h"

extern char** environ;

namespace {

// The harness in a child process whose standard input and output are one end of a socket
// pair. The child is ended and reaped when the object goes, whatever the test did: closing
// its input ends it, and one that does not end in time is killed.
class HarnessProcess {
  public:
    HarnessProcess() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        line_ = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(NETWORK_HARNESS_PATH), nullptr};
        if (posix_spawn(&pid_, NETWORK_HARNESS_PATH, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        const std::string first = ReadLine();
        if (first.rfind("port ", 0) == 0) port_ = static_cast<uint16_t>(std::atoi(&first[5]));
    }

    ~HarnessProcess() {
        if (line_ != -1) close(line_);
        if (pid_ > 0 && !Reaped()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    HarnessProcess(const HarnessProcess&) = delete;
    HarnessProcess& operator=(const HarnessProcess&) = delete;

    // 0 when the harness did not start serving.
    uint16_t Port() const { return port_; }

    // The harness's one-line answer to a command; empty when none came in time.
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (send(line_, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size()))
            return "";
        return ReadLine();
    }

    // Sends the signal and gives the wait status once the child has ended; -1 when it did not
    // end in time.
    int EndOn(int signal) {
        kill(pid_, signal);
        return Reaped() ? status_ : -1;
    }

  private:
    bool Reaped() {
        if (pid_ <= 0) return true;
        if (!Eventually([&] { return waitpid(pid_, &status_, WNOHANG) != 0; })) return false;
        pid_ = -1;
        return true;
    }

    std::string ReadLine() {
        for (std::size_t end; (end = received_.find('\n')) == std::string::npos;) {
            pollfd readable{line_, POLLIN, 0};
            char buffer[256];
            if (poll(&readable, 1, PatienceMs) != 1) return "";
            const ssize_t count = read(line_, buffer, sizeof buffer);
            if (count <= 0) return "";
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        const std::size_t end = received_.find('\n');
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        return line;
    }

    pid_t pid_ = -1;
    int line_ = -1;
    int status_ = 0;
    uint16_t port_ = 0;
    std::string received_;
};

// The main window of the client instance: the test's thread is its GUI thread and runs what
// the client hands over when it calls RunPosted().
class ClientWindow : public NetworkClientHost {
  public:
    void PostToGuiThread(std::function<void()> step) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(step));
    }
    void SetModeFromServer(bool go) override { modes.push_back(go); }
    int SyncModeFromServer() override {
        int state = -1;
        const int code = client->QueryState(state);
        modes.push_back(state == 2);
        return code;
    }
    void ServerConnectionLost() override { lost = true; }

    void RunPosted() {
        std::deque<std::function<void()>> steps;
        {
            std::lock_guard lock(mutex_);
            steps.swap(posted_);
        }
        for (const auto& step : steps)
            step();
    }

    TNetworkClient* client = nullptr;
    std::vector<bool> modes;  // the server's modes shown here, GO true
    bool lost = false;

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};

class ServedLayout : public testing::Test {
  protected:
    void SetUp() override {
        Options.NetworkClient = 1;
        Options.TrainsFromServer = 1;
        HarnessLayout::DefineElements();
        ASSERT_NE(harness.Port(), 0) << "the harness did not start: " NETWORK_HARNESS_PATH;
        window.client = &client;
        ASSERT_EQ(client.Connect("127.0.0.1", harness.Port()), 0);
        // An answer means the server has taken the connection: its events reach it from now.
        int state = -1;
        ASSERT_EQ(client.QueryState(state), 0);
    }

    // Waits for the condition while the client's GUI steps run.
    bool Mirrored(const std::function<bool()>& condition) {
        return Eventually(condition, [&] { window.RunPosted(); });
    }

    SavedValue<OPTIES> savedOptions{Options};
    WINBAAN layout;
    HarnessProcess harness;
    ClientWindow window;
    TMyNetworkClient client{&window};
};

TEST_F(ServedLayout, TheStartUpFetchMirrorsTheServersState) {
    ASSERT_EQ(Layout->FetchStatesFromServer(), 0);
    EXPECT_EQ(window.modes, std::vector<bool>{false});
    for (const auto& [turnout, position] : HarnessLayout::TurnoutPositions)
        EXPECT_EQ(Turnouts->GetPosition(turnout), position) << "turnout " << turnout;
    for (const auto& [block, trainNumber] : HarnessLayout::BlockTrains)
        EXPECT_EQ(Blocks->GetTrainNumber(block), trainNumber) << "block " << block;
    EXPECT_EQ(Blocks->GetTrainNumber(HarnessLayout::BlockTrains[0].block + 1), -1);
    EXPECT_EQ(Trains->FormatTrainText(HarnessLayout::Train), HarnessLayout::TrainText);
    // The time comes as the server's clock event.
    EXPECT_TRUE(Mirrored([] { return ModelClock->MinutesOfDay() == HarnessLayout::ClockMinutes; }));
}

TEST_F(ServedLayout, TheClientsCommandsChangeTheServerAndComeBackAsEvents) {
    ASSERT_EQ(client.SendSwitchPosition(12, 1, false, 0), 0);
    ASSERT_EQ(client.SendLocoSpeed(HarnessLayout::Loco, 20, true), 0);
    EXPECT_EQ(harness.Ask("show turnout 12"), "turnout 12 position 1");
    EXPECT_EQ(harness.Ask("show loco 0"), "loco 0 speed 20");
    // Nothing changed here but through the server's events.
    EXPECT_TRUE(Mirrored([] {
        return Turnouts->GetPosition(12) == 1 &&
               (Locos->GetLocoSpeed(HarnessLayout::Loco) & 0x7F) == 20;
    }));

    ASSERT_EQ(client.SendGoRequest(), 0);
    EXPECT_TRUE(Mirrored([&] { return window.modes == std::vector<bool>{true}; }));
}

struct ServerChange {
    const char* name;
    const char* command;  // run by the harness
    std::function<bool()> mirrored;
};

class ServerChanges : public ServedLayout, public testing::WithParamInterface<ServerChange> {};

TEST_P(ServerChanges, ReachTheClientAsEvents) {
    ASSERT_FALSE(GetParam().mirrored());
    ASSERT_EQ(harness.Ask(GetParam().command), "ok");
    EXPECT_TRUE(Mirrored(GetParam().mirrored));
}

INSTANTIATE_TEST_SUITE_P(
    Harness, ServerChanges,
    testing::Values(
        ServerChange{"Turnout", "turnout 30 1", [] { return Turnouts->GetPosition(30) == 1; }},
        ServerChange{"LocoSpeed", "speed 0 21",
                     [] { return (Locos->GetLocoSpeed(HarnessLayout::Loco) & 0x7F) == 21; }},
        ServerChange{"TrainNumber", "train 9 55", [] { return Blocks->GetTrainNumber(9) == 55; }},
        ServerChange{"Clock", "clock 700", [] { return ModelClock->MinutesOfDay() == 700; }}),
    [](const testing::TestParamInfo<ServerChange>& info) { return std::string(info.param.name); });

TEST_F(ServedLayout, AServerEndedBySigtermClosesTheConnection) {
    const int status = harness.EndOn(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Mirrored([&] { return !client.Connected() && window.lost; }));
}

}  // namespace
