/*
 * Sends datagrams between UdpSockets on loopback addresses and checks their content and the sender
 * address reported with them. The exchange runs once with both peers on one address and once on
 * two, where a reply from the wrong local address would show. A separate test checks that
 * broadcasting has to be asked for in the settings.
 */
#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <cerrno>
#include <string>

namespace {

const uint8_t* BytesOf(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Takes one datagram, for which the buffer has 64 bytes, and leaves its source in sender, which
// the caller can use to answer.
std::string ReceiveText(UdpSocket& socket, SocketAddress& sender) {
    uint8_t datagram[64];
    const IoResult got = socket.Receive(datagram, sizeof datagram, PatienceMs, sender);
    EXPECT_EQ(got.status, IoStatus::Done);
    return std::string(reinterpret_cast<const char*>(datagram), got.count);
}

// The two peers on their own loopback addresses, as two instances on one machine.
struct BindAddresses {
    const char* name;
    std::string station;
    std::string client;
};

class UdpExchange : public testing::TestWithParam<BindAddresses> {};

TEST_P(UdpExchange, TheStationAnswersTheSendersAddressAtTheBoundAddresses) {
    UdpSocket station;
    ASSERT_EQ(station.Open({{}, {GetParam().station, 0}, false}), 0);
    const SocketAddress stationAddress = station.LocalAddress();
    ASSERT_EQ(stationAddress.host, GetParam().station);
    ASSERT_NE(stationAddress.port, 0);

    UdpSocket client;
    // The client is given the station's address as its remote end, so its Send() names no target.
    // The station has none and must answer with SendTo() to the sender it was told.
    ASSERT_EQ(client.Open({stationAddress, {GetParam().client, 0}, false}), 0);
    const SocketAddress clientAddress = client.LocalAddress();

    const std::string request = "\x04\x00\x85\x00";
    ASSERT_EQ(client.Send(BytesOf(request), request.size()), 0);
    SocketAddress sender;
    EXPECT_EQ(ReceiveText(station, sender), request);
    EXPECT_EQ(sender.host, GetParam().client);
    EXPECT_EQ(sender.port, clientAddress.port);

    const std::string reply = "\x08\x00\x10\x00\x12\x34\x56\x78";
    ASSERT_EQ(station.SendTo(sender, BytesOf(reply), reply.size()), 0);
    // This receive overwrites sender, which held the client's address until now, so the checks
    // below are about the station.
    EXPECT_EQ(ReceiveText(client, sender), reply);
    EXPECT_EQ(sender.host, stationAddress.host);
    EXPECT_EQ(sender.port, stationAddress.port);
}

INSTANTIATE_TEST_SUITE_P(Loopback, UdpExchange,
                         testing::Values(BindAddresses{"SameAddress", "127.0.0.1", "127.0.0.1"},
                                         BindAddresses{"TwoAddresses", "127.0.0.2", "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdpSocket, BroadcastNeedsTheBroadcastFlag) {
    const SocketAddress everyone{"255.255.255.255", 15731};
    const std::string ping = "ping";
    UdpSocket plain;
    ASSERT_EQ(plain.Open({everyone, {"127.0.0.1", 0}, false}), 0);
    // Linux refuses a send to the broadcast address with EACCES unless the socket has been allowed
    // to broadcast.
    EXPECT_EQ(plain.Send(BytesOf(ping), ping.size()), EACCES);

    UdpSocket broadcasting;
    ASSERT_EQ(broadcasting.Open({everyone, {"127.0.0.1", 0}, true}), 0);
    // Only EACCES is ruled out, because the send may still fail for other reasons, such as a
    // machine without a suitable route.
    EXPECT_NE(broadcasting.Send(BytesOf(ping), ping.size()), EACCES);
}

}  // namespace
