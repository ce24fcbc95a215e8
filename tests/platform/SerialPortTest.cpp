/*
 * Tests the serial port against a pseudo terminal instead of a device. The port opens the slave
 * side by path, and the test writes and reads on the master side, so bytes pass through the real
 * terminal layer and any unwanted translation would show. Modem lines are supplied by a function
 * passed to the port's constructor. Reads and writes are bounded by timeouts, so a lost byte fails
 * a test instead of hanging it.
 */
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Our port opens the slave side by its path; the test plays the device on the master side.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        char name[256] = {};
        // The path stays empty if no terminal could be opened, which the round-trip test checks
        // before it goes on.
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) slavePath_ = name;
    }
    ~PseudoTerminal() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    const std::string& SlavePath() const { return slavePath_; }

    void Send(const Bytes& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the port wrote, `count` bytes, within Patience.
    Bytes Receive(std::size_t count) const {
        Bytes got;
        // The bytes may come in several pieces, so reading goes on until enough have arrived, or
        // until a timeout or error gives a short result.
        while (got.size() < count) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, PatienceMs) != 1) break;
            uint8_t chunk[256];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    // Bytes that arrived at the port's side and are not yet read.
    int WaitingAtPort() const {
        // Asked on the test's own slave descriptor, which shares its input queue with the port.
        // The -1 remains if the query fails, so a failure is not taken for an empty queue.
        int count = -1;
        ioctl(slave_, FIONREAD, &count);
        return count;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Stops at the first read that is not Done, so missing bytes appear as a short result in the
// comparison.
Bytes ReadFromPort(SerialPort& port, std::size_t count) {
    Bytes got;
    while (got.size() < count) {
        uint8_t chunk[256];
        const IoResult read = port.Read(chunk, sizeof chunk, PatienceMs);
        if (read.status != IoStatus::Done) break;
        got.insert(got.end(), chunk, chunk + read.count);
    }
    return got;
}

// Bytes a cooked terminal would change or act on: CR, LF, ^C, XON, XOFF, ^Z, DEL, high bytes.
const Bytes ControlBytes = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0x80, 0xFF, 0x0D, 0x0A};

class SerialRoundTrip : public testing::TestWithParam<int> {};

TEST_P(SerialRoundTrip, CarriesEveryByteUnchangedBothWaysAtTheConfiguredBaud) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.SlavePath().empty());
    int injectedLines = TIOCM_CTS | TIOCM_DSR;
    // The query hands out `injectedLines` by reference, so the assignments further down change
    // what the port sees without opening it again. It returns 0 for success or an error number.
    SerialPort port([&injectedLines](int, int& lines) {
        lines = injectedLines;
        return 0;
    });
    SerialSettings settings;
    settings.baud = GetParam();
    settings.rtsCtsFlowControl = true;
    ASSERT_EQ(port.Open(pty.SlavePath(), settings), 0);

    int baud = 0;
    // Read back from the port, to show that the rate was really applied.
    ASSERT_EQ(port.CurrentBaud(baud), 0);
    EXPECT_EQ(baud, GetParam());

    EXPECT_TRUE(port.ClearToSend());
    // Only CTS counts: DSR alone must not permit sending.
    injectedLines = TIOCM_DSR;
    EXPECT_FALSE(port.ClearToSend());
    injectedLines = TIOCM_CTS;
    EXPECT_TRUE(port.ClearToSend());

    const IoResult written = port.Write(ControlBytes.data(), ControlBytes.size(), PatienceMs);
    EXPECT_EQ(written.status, IoStatus::Done);
    EXPECT_EQ(written.count, ControlBytes.size());
    EXPECT_EQ(pty.Receive(ControlBytes.size()), ControlBytes);

    // Reversed, so that the answer differs from what was sent and an echo cannot pass for it.
    const Bytes reply(ControlBytes.rbegin(), ControlBytes.rend());
    pty.Send(reply);
    EXPECT_EQ(ReadFromPort(port, reply.size()), reply);
}

INSTANTIATE_TEST_SUITE_P(Bauds, SerialRoundTrip, testing::Values(57600, 500000, 19200),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(SerialPort, AFailingModemQueryIsNoClearToSend) {
    PseudoTerminal pty;
    // The error number must come through ModemLines() unchanged, while ClearToSend() can only
    // answer no.
    SerialPort port([](int, int&) { return EIO; });
    ASSERT_EQ(port.Open(pty.SlavePath(), {}), 0);
    int lines = 0;
    EXPECT_EQ(port.ModemLines(lines), EIO);
    EXPECT_FALSE(port.ClearToSend());
}

TEST(SerialPort, PurgeDropsWhatArrivedUnread) {
    PseudoTerminal pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath(), {}), 0);
    pty.Send({0x55, 0xAA, 0x55});
    // Purging before all three bytes have arrived would let the late ones through and make the
    // test depend on timing.
    ASSERT_TRUE(Eventually([&] { return pty.WaitingAtPort() == 3; }));

    EXPECT_EQ(port.Purge(), 0);
    EXPECT_EQ(pty.WaitingAtPort(), 0);
    uint8_t byte = 0;
    // The empty queue is confirmed through the port as well: nothing comes within 20 ms.
    EXPECT_EQ(port.Read(&byte, 1, 20).status, IoStatus::TimedOut);
}

TEST(SerialPort, ACancelLastsUntilTheNextOpen) {
    PseudoTerminal pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath(), {}), 0);
    port.Cancel();
    uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1, PatienceMs).status, IoStatus::Cancelled);
    // The second read shows that the first one did not use up the cancel.
    EXPECT_EQ(port.Read(&byte, 1, PatienceMs).status, IoStatus::Cancelled);

    // Opened again without a close in between; this clears the cancel, so the next read waits
    // normally and times out.
    ASSERT_EQ(port.Open(pty.SlavePath(), {}), 0);
    EXPECT_EQ(port.Read(&byte, 1, 20).status, IoStatus::TimedOut);
}

}  // namespace
