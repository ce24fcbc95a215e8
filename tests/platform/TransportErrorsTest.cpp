/*
 * Provokes one failure per function on serial, TCP and UDP transports and returns the error number
 * the transport gave. A single parameterised test runs each attempt and compares the result with
 * the errno value in its table row. The attempts also check what goes with a failure, such as a
 * port that does not count as open.
 */
#include "platform/SerialPort.h"
#include "platform/TcpClient.h"
#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include "LoopbackListener.h"
#include "support/ScratchFolder.h"

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int OpenSerial(const std::string& path, const SerialSettings& settings) {
    SerialPort port;
    const int error = port.Open(path, settings);
    // Open state and return value must agree: open exactly when the error is 0.
    EXPECT_EQ(port.IsOpen(), error == 0);
    return error;
}

int SerialOnMissingPath() { return OpenSerial("/dev/quorailix-no-such-port", {}); }

int SerialOnPlainFile() {
    ScratchFolder folder("serial-errors");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // port opens it. It can be opened but is no terminal, hence ENOTTY and not ENOENT.
    std::ofstream(folder / "not-a-tty") << "x";
    return OpenSerial((folder / "not-a-tty").string(), {});
}

int SerialWithNineDataBits() {
    int master = -1, slave = -1;
    char name[256] = {};
    // A real pseudo-terminal, so that the 9 data bits are the only thing to object to.
    openpty(&master, &slave, name, nullptr, nullptr);
    SerialSettings settings;
    settings.dataBits = 9;
    const int error = OpenSerial(name, settings);
    close(master);
    close(slave);
    return error;
}

int SerialReadWhenClosed() {
    SerialPort port;
    uint8_t byte = 0;
    const IoResult read = port.Read(&byte, 1, PatienceMs);
    EXPECT_EQ(read.status, IoStatus::Failed);
    return read.error;
}

int TcpToAPortNobodyListensOn() {
    // The temporary listener is gone at the end of its statement and leaves behind a port number
    // on which nothing listens any more.
    uint16_t port = 0;
    { port = LoopbackListener().Port(); }
    TcpClient client;
    const int error = client.Connect({"127.0.0.1", port}, PatienceMs);
    EXPECT_FALSE(client.IsOpen());
    return error;
}

int UdpBindToAForeignAddress() {
    UdpSocket socket;
    // An address from a range reserved for documentation, which no interface of the machine should
    // carry, so the bind has to fail.
    return socket.Open({{}, {"192.0.2.1", 0}, false});
}

int UdpBindToATakenPort() {
    UdpSocket first, second;
    EXPECT_EQ(first.Open({{}, {"127.0.0.1", 0}, false}), 0);
    UdpSettings taken;
    // The exact address and port the system gave the first socket, which stays open during the
    // second attempt.
    taken.local = first.LocalAddress();
    return second.Open(taken);
}

struct ErrorCase {
    const char* name;
    int (*attempt)();
    int expected;
};

class TransportError : public testing::TestWithParam<ErrorCase> {};

TEST_P(TransportError, IsTheSystemsErrorValue) {
    const int error = GetParam().attempt();
    // Both errors are printed as text, since bare numbers would say little in a failure.
    EXPECT_EQ(error, GetParam().expected)
        << std::strerror(error) << " instead of " << std::strerror(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TransportError,
    testing::Values(ErrorCase{"SerialOnMissingPath", SerialOnMissingPath, ENOENT},
                    ErrorCase{"SerialOnPlainFile", SerialOnPlainFile, ENOTTY},
                    ErrorCase{"SerialWithNineDataBits", SerialWithNineDataBits, EINVAL},
                    ErrorCase{"SerialReadWhenClosed", SerialReadWhenClosed, EBADF},
                    ErrorCase{"TcpToAPortNobodyListensOn", TcpToAPortNobodyListensOn, ECONNREFUSED},
                    ErrorCase{"UdpBindToAForeignAddress", UdpBindToAForeignAddress, EADDRNOTAVAIL},
                    ErrorCase{"UdpBindToATakenPort", UdpBindToATakenPort, EADDRINUSE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
