// The client against a scripted server on loopback: the bytes of its requests, the answers
// matched to them, the events it applies and those it refuses.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "network/MyNetworkClient.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Lok.h"
#include "platform/LoopbackListener.h"
#include "platform/UdpSocket.h"
#include "support/Eventually.h"

using namespace NetworkText;

namespace {

// Stands in for the program's side of the client. A posted step runs at once on the thread that
// posts it, so these tests need no GUI loop to see an event take effect.
class FakeClientHost : public NetworkClientHost {
  public:
    void PostToGuiThread(std::function<void()> step) override { step(); }
    void SetModeFromServer(bool go) override { modes.push_back(go); }
    int SyncModeFromServer() override { return 0; }
    void ServerConnectionLost() override { lost = true; }

    std::vector<bool> modes;
    // Atomic because a test polls it while the client may report the loss from another thread.
    std::atomic<bool> lost{false};
};

class ClientAgainstScript : public testing::Test {
  protected:
    void SetUp() override {
        // Connecting before accepting works on one thread because the system completes a TCP
        // connection from the listen queue.
        ASSERT_EQ(client.Connect("127.0.0.1", server.Port()), 0);
        ASSERT_TRUE(server.Accept());
    }

    // Runs the request on another thread, checks its bytes, answers, and gives its result.
    int Answer(const std::function<int()>& request, const std::string& expected,
               const std::string& answer) {
        // The request blocks until its answer arrives, so it needs its own thread while this one
        // plays the server.
        auto result = std::async(std::launch::async, request);
        EXPECT_EQ(server.Receive(expected.size()), expected);
        // An empty answer sends nothing, which leaves the request to run into its own time limit.
        if (!answer.empty()) server.Send(answer);
        return result.get();
    }

    // Members are destroyed in reverse order, so the client goes first, while the host it points
    // to, the server and the layout still exist. Keep it last.
    WINBAAN layout;
    FakeClientHost host;
    LoopbackListener server;
    TMyNetworkClient client{&host};
};

TEST_F(ClientAgainstScript, SendersWriteTheirMessagesAndReturnTheCode) {
    EXPECT_EQ(Answer([&] { return client.SendGoRequest(); }, "<SET state[GO]>\n",
                     ServerError(0)),
              0);
    EXPECT_EQ(Answer([&] { return client.SendLocoSpeed(3, 20, true); },
                     "<SET lok[3] speed[20] mass[no]>\n", ServerError(5)),
              5);
    EXPECT_EQ(Answer([&] { return client.SendSwitchPosition(5, 2, true, 3); },
                     "<SET switch[5] position[2] force[1] lock[0]>\n", ServerError(-4)),
              -4);
    // A release travels as a route message: block 9 goes into the "to" field, while route and from
    // hold -1.
    EXPECT_EQ(Answer([&] { return client.SendRouteRelease(9, false, false); },
                     "<SET route[-1] from[-1] button[0] to[9] button[0] shunt[0] free[2] "
                     "depart[0] sbb[0]>\n",
                     ServerError(0)),
              0);
}

TEST_F(ClientAgainstScript, NoAnswerGives258AndTheLateAnswerIsDropped) {
    EXPECT_EQ(Answer([&] { return client.SendStopRequest(); }, "<SET state[STOP]>\n", ""), 258);
    // The late answer of the first request, then the answer of the second.
    EXPECT_EQ(Answer([&] { return client.SendGoRequest(); }, "<SET state[GO]>\n",
                     ServerError(7) + ServerError(0)),
              0);
}

TEST_F(ClientAgainstScript, TextsThatCouldCarryACommandAreNotSent) {
    EXPECT_EQ(client.SendTrackTrain(1, "x<SET state[GO]>"), TNetworkClient::RefusedText);
    EXPECT_EQ(client.SendSwitchFlag(1, "[A]B]"), TNetworkClient::RefusedText);
}

TEST_F(ClientAgainstScript, QueriesReadTheirReplyByIndex) {
    // Starting at -1, which no reply below contains, makes a value that was never written show up.
    int position = -1, route = -1, lock = -1, block = -1, failure = -1;
    EXPECT_EQ(Answer([&] { return client.QuerySwitch(5, position, route, lock, block, failure); },
                     "<GET switch[5]>\n", ReplySwitch(5, 1, 6, 1, 0, 8)),
              0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(route, 6);
    EXPECT_EQ(failure, 8);
    // The reply is for switch 5 but the question was about 6, so the result is -2 and position
    // keeps the 1 read before instead of the reply's 0.
    EXPECT_EQ(Answer([&] { return client.QuerySwitch(6, position, route, lock, block, failure); },
                     "<GET switch[6]>\n", ReplySwitch(5, 0, 0, 0, 0, 0)),
              -2);
    EXPECT_EQ(position, 1);
}

struct EventRow {
    const char* name;
    std::string event;
    std::string answer;  // empty: the frame is dropped unanswered
};

class ClientEvents : public ClientAgainstScript, public testing::WithParamInterface<EventRow> {};

TEST_P(ClientEvents, AreAnsweredWithTheirCode) {
    server.Send(GetParam().event);
    server.Send(EventState(2));  // a marker: every frame before it has been handled
    // The marker's own answer is always last. For a dropped frame it is the only one expected, so
    // a stray answer would come first and break the comparison.
    const std::string expected = GetParam().answer + ClientError(0);
    EXPECT_EQ(server.Receive(expected.size()), expected);
}

// The row names become test names, so they may hold only letters and digits. The code 4294967294
// is -2 as an unsigned 32-bit number.
INSTANTIATE_TEST_SUITE_P(
    Crafted, ClientEvents,
    testing::Values(EventRow{"Loco", EventLoco(3, 20, 1, 0), ClientError(0)},
                    EventRow{"LocoIndex5000", EventLoco(5000, 1, 0, 0), ClientError(2)},
                    EventRow{"TrackMinus1", EventTrack(-1, 0, 0, 0, 0, 0), ClientError(2)},
                    EventRow{"SmuggledText", "<EVENT train[1] data[a<SET state[GO]>]>", ""},
                    EventRow{"UnknownObject", "<EVENT foo[1]>", ClientError(4294967294u)}),
    [](const testing::TestParamInfo<EventRow>& info) { return std::string(info.param.name); });

TEST_F(ClientAgainstScript, ALocoEventSetsTheSpeedByteAndFunctions) {
    server.Send(EventLoco(3, 20, 1, 0x80000000u));
    // Waiting for the answer keeps the checks below from running before the event has been
    // handled.
    EXPECT_EQ(server.Receive(ClientError(0).size()), ClientError(0));
    // 148 is 128 + 20: the step sits in the low seven bits and the event's 1 in the top bit.
    EXPECT_EQ(Locos->GetLocoSpeed(3), 148);
    EXPECT_EQ(Locos->GetLocoFunctionMask(3), 0x80000000u);
}

TEST_F(ClientAgainstScript, TheServerClosingClearsConnectedAtOnce) {
    server.HangUp();
    // Polled because the hang-up is noticed asynchronously; both the flag and the host's notice
    // must follow.
    EXPECT_TRUE(Eventually([&] { return !client.Connected() && host.lost.load(); }));
    EXPECT_EQ(client.SendGoRequest(), TNetworkClient::NotConnected);
}

TEST(ClientDiscovery, TakesOnlyTheExactAnswer) {
    // One answer is too short, one too long and one differs only in case; just the last may give
    // 0.
    for (const std::string answer : {"Qrlx Serve", "Qrlx Server!", "Qrlx server", "Qrlx Server"}) {
        UdpSocket responder;
        UdpSettings settings;
        settings.local = {"127.0.0.1", 0};
        ASSERT_EQ(responder.Open(settings), 0);
        // Discovery blocks while it waits, so the responder must answer from another thread.
        auto answering = std::async(std::launch::async, [&] {
            uint8_t buffer[32];
            SocketAddress sender;
            if (responder.Receive(buffer, sizeof buffer, PatienceMs, sender).status == IoStatus::Done)
                responder.SendTo(sender, reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
        });
        FakeClientHost host;
        TMyNetworkClient client(&host);
        client.SetDiscoveryTarget(responder.LocalAddress(), 300);
        std::string address;
        EXPECT_EQ(client.DiscoverServer(address), answer == "Qrlx Server" ? 0 : -2) << answer;
        answering.get();
    }
}

TEST(ClientDiscovery, NoResponderGivesMinus2AfterTheWait) {
    UdpSocket silent;
    UdpSettings settings;
    settings.local = {"127.0.0.1", 0};
    ASSERT_EQ(silent.Open(settings), 0);
    FakeClientHost host;
    TMyNetworkClient client(&host);
    client.SetDiscoveryTarget(silent.LocalAddress(), 1000);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("", 1), -2);
    // The wait is set to 1000 ms; checking for 900 leaves room for timer tolerance yet still
    // catches an early return.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
}

}  // namespace
