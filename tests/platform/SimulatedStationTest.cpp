/*
 * Tests the simulated station that other tests can use as a device, over a pseudo terminal, TCP
 * and UDP. Each test scripts the station with Expect(), for requests answered once and in order,
 * or Answer(), for requests answered each time they come. A NearEnd then sends raw bytes and reads
 * the replies, all written as hex text. The station works alongside the test, so its state is
 * polled with Eventually() wherever no reply shows that the bytes have been handled.
 */
#include "support/SimulatedStation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/Eventually.h"
#include "support/Hex.h"

namespace {

using Transport = SimulatedStation::Transport;

// The driver's side in these tests: a raw descriptor on the station's transport.
class NearEnd {
  public:
    explicit NearEnd(const SimulatedStation& station, Transport transport) {
        if (transport == Transport::Pty) {
            // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test
            // process.
            fd_ = open(station.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else {
            fd_ = socket(AF_INET, (transport == Transport::Tcp ? SOCK_STREAM : SOCK_DGRAM) |
                                      SOCK_CLOEXEC,
                         0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(station.Port());
            // On UDP this sends nothing; it only fixes the far address, so that plain read and
            // write work for all three transports.
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
                throw std::runtime_error("connect");
        }
        if (fd_ < 0) throw std::runtime_error("no near end");
    }
    ~NearEnd() { close(fd_); }

    void Send(const std::string& hex) {
        const auto bytes = Hex(hex);
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes have come or Patience has passed.
    std::string Read(size_t count) {
        std::vector<uint8_t> bytes;
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd_, POLLIN, 0};
            // Short polls let the loop look at the deadline every 10 ms or so; a timeout here is
            // no failure yet.
            if (poll(&readable, 1, 10) <= 0) continue;
            uint8_t buffer[256];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        // Returned as text even when bytes are missing, so a failed comparison shows what did
        // arrive.
        return HexText(bytes);
    }

    // True when nothing is waiting to be read.
    bool Quiet() {
        pollfd readable{fd_, POLLIN, 0};
        // A timeout of 0 only looks at this moment, so call it when the station is known to have
        // handled the input.
        return poll(&readable, 1, 0) == 0;
    }

  private:
    int fd_ = -1;
};

// The parameter selects the transport; the same script has to behave alike on each.
class SimulatedStationOver : public testing::TestWithParam<Transport> {};

TEST_P(SimulatedStationOver, AnswersTheScriptInOrderAndByLookupAndRecordsEverything) {
    SimulatedStation station(GetParam());
    station.Expect(Hex("21 24 05"), Hex("62 22 40 00"));
    station.Expect(Hex("21 21 00"), Hex("63 21 36 00"));
    station.Answer(Hex("21 80 A1"), Hex("61 00 61"));
    NearEnd near(station, GetParam());

    near.Send("21 80 A1");
    EXPECT_EQ(near.Read(3), "61 00 61");

    // A stray byte is dropped, and so is an expected request that comes before its turn.
    near.Send("77 21 21 00");
    near.Send("21 24 05");
    EXPECT_EQ(near.Read(4), "62 22 40 00");
    EXPECT_TRUE(near.Quiet());
    // The early 21 21 00 was dropped without using up its entry, so that one is still open.
    EXPECT_EQ(station.ExpectedLeft(), 1u);

    // A lookup answers again; the second expected request is answered now, in its turn.
    near.Send("21 80 A1 21 21 00");
    EXPECT_EQ(near.Read(7), "61 00 61 63 21 36 00");
    EXPECT_EQ(station.ExpectedLeft(), 0u);

    // The record also holds the stray 77 and the request that came too early: everything received,
    // not only what was answered.
    EXPECT_EQ(HexText(station.Received()),
              "21 80 A1 77 21 21 00 21 24 05 21 80 A1 21 21 00");
}

TEST_P(SimulatedStationOver, ARequestSplitAcrossWritesIsAnsweredOnceWhole) {
    SimulatedStation station(GetParam());
    station.Expect(Hex("E3 F0 00 03 10"), Hex("E4 04"));
    NearEnd near(station, GetParam());

    near.Send("E3 F0");
    // Makes sure the first part has been taken in before the silence is checked. It also keeps the
    // two writes apart, so the station must join the pieces itself, on UDP even across two
    // datagrams.
    ASSERT_TRUE(Eventually([&] { return station.Received().size() == 2; }));
    EXPECT_TRUE(near.Quiet());
    near.Send("00 03 10");
    EXPECT_EQ(near.Read(2), "E4 04");
}

TEST_P(SimulatedStationOver, PushesReachTheNearEnd) {
    SimulatedStation station(GetParam());
    station.Answer(Hex("21 24 05"), {});  // heard, not answered: it makes the peer known
    NearEnd near(station, GetParam());
    near.Send("21 24 05");
    // Over the network the station can push only once it knows its peer, so the test waits for
    // that and for the whole request.
    ASSERT_TRUE(Eventually([&] { return station.HasPeer() && station.Received().size() == 3; }));

    EXPECT_TRUE(station.Push(Hex("61 01 60")));
    EXPECT_TRUE(station.Push(Hex("83 7C")));
    // The two pushes may arrive separately; Read() collects them until all five bytes are there.
    EXPECT_EQ(near.Read(5), "61 01 60 83 7C");
}

TEST_P(SimulatedStationOver, StopsAtOnceWhileWaiting) {
    SimulatedStation station(GetParam());
    NearEnd near(station, GetParam());
    const auto start = std::chrono::steady_clock::now();
    // No request was ever sent, so the station is still waiting for input and has to be woken from
    // that.
    station.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, Patience);
    station.Stop();  // twice is harmless
}

TEST(SimulatedStation, APushWithoutANetworkPeerGoesNowhere) {
    SimulatedStation tcp(Transport::Tcp);
    SimulatedStation udp(Transport::Udp);
    // Nobody has connected or sent a datagram, so there is no address to push to and the call
    // reports false.
    EXPECT_FALSE(tcp.Push(Hex("01")));
    EXPECT_FALSE(udp.Push(Hex("01")));
}

INSTANTIATE_TEST_SUITE_P(Transports, SimulatedStationOver,
                         testing::Values(Transport::Pty, Transport::Tcp, Transport::Udp),
                         [](const auto& info) {
                             // Gives each transport a readable test name in place of an index.
                             switch (info.param) {
                                 case Transport::Pty: return std::string("Pty");
                                 case Transport::Tcp: return std::string("Tcp");
                                 case Transport::Udp: return std::string("Udp");
                             }
                             return std::string("unknown");
                         });

struct HexCase {
    const char* text;
    std::vector<uint8_t> bytes;
};

TEST(Hex, ReadsTheDocumentsNotation) {
    const HexCase cases[] = {
        {"83 7C", {0x83, 0x7C}},
        {"837c", {0x83, 0x7C}},
        {" 00  ff ", {0x00, 0xFF}},
        {"", {}},
    };
    for (const HexCase& c : cases) {
        EXPECT_EQ(Hex(c.text), c.bytes) << c.text;
        if (!c.bytes.empty()) {
            // Reading the printed form again must give the same bytes, whatever spacing or letter
            // case the original had.
            EXPECT_EQ(Hex(HexText(c.bytes)), c.bytes) << c.text;
        }
    }
    EXPECT_EQ(HexText({0x83, 0x7C}), "83 7C");
}

TEST(Hex, AMalformedTextThrows) {
    // A lone digit, a pair split by a space, letters beyond F and a separator other than a space
    // are all refused.
    for (const char* text : {"8", "8 3", "GG", "83-7C"})
        EXPECT_THROW(Hex(text), std::invalid_argument) << text;
}

}  // namespace
