/*
 * Checks that Cancel() from one thread promptly ends a read blocked in another, for the serial,
 * TCP and UDP transports alike. Each factory opens a transport on which no data will arrive and
 * wraps it in an IdleTransport, so one parameterised test can serve all three. The test starts the
 * read on its own thread, waits until the system reports that thread asleep, cancels, and measures
 * how long the read took to return.
 */
#include "platform/SerialPort.h"
#include "platform/TcpClient.h"
#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include "LoopbackListener.h"
#include "support/Eventually.h"

#include <pty.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A transport with nothing to read, its far end kept alive by `peer`.
struct IdleTransport {
    std::function<IoResult()> read;  // blocks for Patience unless cancelled
    std::function<void()> cancel;
    // The void pointers hide the concrete types but keep their deleters, so each object is still
    // destroyed correctly.
    std::shared_ptr<void> transport;
    std::shared_ptr<void> peer;
};

IdleTransport IdleSerialPort() {
    int master = -1, slave = -1;
    char name[256] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    // Owns both pseudo-terminal descriptors, master first, and closes them with the last
    // reference. The port opens the slave by its name and so has a descriptor of its own.
    auto ends = std::shared_ptr<int[]>(new int[2]{master, slave}, [](int* fds) {
        close(fds[0]);
        close(fds[1]);
        delete[] fds;
    });
    auto port = std::make_shared<SerialPort>();
    EXPECT_EQ(port->Open(name, {}), 0);
    return {[port] {
                uint8_t byte = 0;
                // Twice the time Eventually polls for, so the read cannot time out while the test
                // is still waiting for it to fall asleep.
                return port->Read(&byte, 1, 2 * PatienceMs);
            },
            [port] { port->Cancel(); }, port, ends};
}

IdleTransport IdleTcpClient() {
    auto station = std::make_shared<LoopbackListener>();
    auto client = std::make_shared<TcpClient>();
    EXPECT_EQ(client->Connect({"127.0.0.1", station->Port()}, PatienceMs), 0);
    EXPECT_TRUE(station->Accept());
    return {[client] {
                uint8_t byte = 0;
                return client->Read(&byte, 1, 2 * PatienceMs);
            },
            [client] { client->Cancel(); }, client, station};
}

IdleTransport IdleUdpSocket() {
    auto socket = std::make_shared<UdpSocket>();
    // A UDP socket can wait without any far end, so no peer has to be kept alive.
    EXPECT_EQ(socket->Open({{}, {"127.0.0.1", 0}, false}), 0);
    return {[socket] {
                uint8_t byte = 0;
                SocketAddress sender;
                return socket->Receive(&byte, 1, 2 * PatienceMs, sender);
            },
            [socket] { socket->Cancel(); }, socket, nullptr};
}

// The scheduler state of a thread of this process: 'S' while it sleeps in a wait.
char ThreadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows the thread's name, which stands in parentheses and may itself
    // contain spaces or parentheses, hence the search from the end. In "42 (a) b) S 1" the last ")
    // " is the one before S, and two characters on is the state. An unreadable file gives '?'.
    const auto afterName = line.rfind(") ");
    return afterName == std::string::npos ? '?' : line[afterName + 2];
}

struct CancelCase {
    const char* name;
    // A function and not a finished transport, so that nothing is opened before the test itself
    // runs.
    IdleTransport (*make)();
};

class BlockedRead : public testing::TestWithParam<CancelCase> {};

TEST_P(BlockedRead, EndsWithinFiftyMillisecondsOfCancel) {
    IdleTransport idle = GetParam().make();
    std::atomic<pid_t> reader{0};
    IoResult result;
    SteadyClock::time_point ended;
    std::thread thread([&] {
        // The entries under /proc/self/task are named by the kernel's thread id, which std::thread
        // does not offer. Until it is stored, 0 means that the reader has not started.
        reader = static_cast<pid_t>(syscall(SYS_gettid));
        result = idle.read();
        // Taken on the reader's thread so that the time the join needs is not counted.
        ended = SteadyClock::now();
    });
    // Cancel only once the reader is asleep in its wait.
    ASSERT_TRUE(Eventually([&] { return reader != 0 && ThreadState(reader) == 'S'; }));

    const auto cancelled = SteadyClock::now();
    idle.cancel();
    thread.join();

    EXPECT_EQ(result.status, IoStatus::Cancelled);
    EXPECT_LT(ended - cancelled, 50ms);
}

INSTANTIATE_TEST_SUITE_P(Transports, BlockedRead,
                         testing::Values(CancelCase{"Serial", IdleSerialPort},
                                         CancelCase{"Tcp", IdleTcpClient},
                                         CancelCase{"Udp", IdleUdpSocket}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
