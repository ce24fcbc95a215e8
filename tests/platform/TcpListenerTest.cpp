/*
 * Checks who gets through a TcpListener: the bound address, the allow list and the connection
 * limit each decide whether Accept hands out a connection. The allow-list matching is also tested
 * alone, through AllowListAdmits, with a table of entries and addresses. The socket tests connect
 * a TcpClient first and call Accept afterwards, so a refusal is seen both in the Accepted value
 * and at the client.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TcpClient.h"
#include "platform/TcpListener.h"
#include "support/Eventually.h"

namespace {

// Port 0 makes the system pick a free port, so a test has to ask LocalAddress() for it after Open.
ListenerSettings Loopback(std::vector<std::string> allowList = {}, int limit = 8) {
    ListenerSettings settings;
    settings.bind = {"127.0.0.1", 0};
    settings.allowList = std::move(allowList);
    settings.connectionLimit = limit;
    return settings;
}

struct AllowRow {
    const char* entry;
    const char* address;
    bool admitted;
};

class AllowList : public testing::TestWithParam<AllowRow> {};

TEST_P(AllowList, AdmitsOnlyItsSources) {
    const AllowRow& row = GetParam();
    EXPECT_EQ(AllowListAdmits({row.entry}, row.address), row.admitted)
        << row.entry << " " << row.address;
}

INSTANTIATE_TEST_SUITE_P(Entries, AllowList,
                         testing::Values(AllowRow{"127.0.0.2", "127.0.0.2", true},
                                         AllowRow{"127.0.0.2", "127.0.0.1", false},
                                         AllowRow{"192.168.1.0/24", "192.168.1.77", true},
                                         AllowRow{"192.168.1.0/24", "192.168.2.1", false},
                                         AllowRow{"0.0.0.0/0", "10.1.2.3", true},
                                         AllowRow{"nonsense", "10.1.2.3", false},
                                         AllowRow{"10.0.0.0/33", "10.0.0.1", false}));

TEST(TcpListener, ALoopbackListenerIsNotReachableAtAnotherLoopbackAddress) {
    TcpListener listener;
    ASSERT_EQ(listener.Open(Loopback()), 0);
    TcpClient client;
    EXPECT_NE(client.Connect({"127.0.0.2", listener.LocalAddress().port}, 1000), 0);
    EXPECT_EQ(client.Connect({"127.0.0.1", listener.LocalAddress().port}, 1000), 0);
    const Accepted accepted = listener.Accept(PatienceMs);
    EXPECT_TRUE(accepted.connection);
}

// Connects from 127.0.0.1 and gives what Accept made of it.
Accepted Connect(TcpListener& listener, TcpClient& client) {
    EXPECT_EQ(client.Connect({"127.0.0.1", listener.LocalAddress().port}, 1000), 0);
    return listener.Accept(PatienceMs);
}

TEST(TcpListener, APeerOutsideTheAllowListIsClosed) {
    TcpListener listener;
    ASSERT_EQ(listener.Open(Loopback({"127.0.0.2"})), 0);
    TcpClient client;
    const Accepted accepted = Connect(listener, client);
    // The system completes the handshake before Accept looks at the source, so the client's
    // connect succeeds. The refusal shows as Done without a connection, and at the client as a
    // close.
    EXPECT_EQ(accepted.status, IoStatus::Done);
    EXPECT_FALSE(accepted.connection);
    EXPECT_EQ(accepted.refusedPeer.host, "127.0.0.1");
    uint8_t byte = 0;
    EXPECT_EQ(client.Read(&byte, 1, PatienceMs).status, IoStatus::Closed);
}

TEST(TcpListener, AConnectionPastTheLimitIsClosedUntilAPlaceIsFree) {
    TcpListener listener;
    ASSERT_EQ(listener.Open(Loopback({"127.0.0.1"}, 2)), 0);
    TcpClient clients[3];
    // Holding the accepted connections is what keeps their places taken.
    std::vector<std::unique_ptr<TcpConnection>> open;
    for (int i = 0; i < 2; ++i) {
        Accepted accepted = Connect(listener, clients[i]);
        ASSERT_TRUE(accepted.connection);
        open.push_back(std::move(accepted.connection));
    }
    const Accepted third = Connect(listener, clients[2]);
    EXPECT_FALSE(third.connection);
    EXPECT_TRUE(third.overLimit);
    // Destroying the connection gives its place back: the count falls from 2 to 1, and the next
    // connect fits under the limit of 2.
    open.pop_back();
    EXPECT_EQ(listener.OpenConnections(), 1);
    EXPECT_TRUE(Connect(listener, clients[2]).connection);
}

}  // namespace
