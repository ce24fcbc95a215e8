// The server against a layout owner's stores: each request with its effect and answer, the
// events to every connection, and who may connect and find it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "network/NetworkServer.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "platform/TcpClient.h"
#include "platform/UdpSocket.h"
#include "support/Eventually.h"

using namespace NetworkText;

namespace {

// The main window as the server sees it: the GUI thread is the test's, which runs what was
// handed over when it calls RunPosted().
class FakeHost : public NetworkServerHost {
  public:
    OperatingMode GetOperatingMode() const override { return mode; }
    // With startFails set, the mode stays as it was, so a test can check the refusal and the
    // unchanged mode together.
    bool StartOperationFromNetwork() override {
        if (startFails) return false;
        mode = OperatingMode::GO;
        return true;
    }
    void StopOperationFromNetwork() override { mode = OperatingMode::STOP; }
    // With runAtOnce the step runs on the caller's thread before this returns, so a request sees
    // its effect at once. Without it the step is only kept in posted, which stands for a GUI
    // thread that is busy or gone.
    void PostToGuiThread(std::function<void()> step) override {
        if (runAtOnce) {
            step();
            return;
        }
        // The server posts from its own threads while the test's thread looks into posted, so both
        // sides take this mutex.
        std::lock_guard lock(mutex);
        posted.push_back(std::move(step));
    }

    OperatingMode mode = OperatingMode::STOP;
    bool startFails = false;
    // Read without the mutex, so a test changes it before it starts the server.
    bool runAtOnce = true;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
};

class ServerRequests : public testing::Test {
  protected:
    // The fixture's members exist before SetUp runs, so the layout is there when turnout 5 is
    // defined. The requests below that are to succeed on a switch all name this turnout.
    void SetUp() override {
        WISSELGEGEVENS turnout = Turnouts->GetRecord(5);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        Turnouts->SetRecord(5, turnout);
    }
    // Goes past the sockets: the frame is processed on the test's own thread and the answer is the
    // return value, so these tests need neither Start nor a wait.
    std::string Ask(const std::string& frame) { return server.ProcessRequest(frame); }

    // Members are destroyed in reverse order, so the server goes first, while the host it points
    // to and the layout still exist.
    WINBAAN layout;
    FakeHost host;
    NetworkServer server{&host};
};

// One request and the code it must be answered with. The name becomes part of the test's name, so
// it has to be unique and made of letters and digits.
struct RequestRow {
    const char* name;
    const char* request;
    int code;
};

class ServerAnswers : public ServerRequests, public testing::WithParamInterface<RequestRow> {};

// Compares the whole answer, not just the number, so the server's closing bytes count too.
TEST_P(ServerAnswers, EverySetGetsItsCode) {
    EXPECT_EQ(Ask(GetParam().request), ServerError(GetParam().code)) << GetParam().request;
}

// Out of range and malformed are kept apart: speed[128] is a well-formed field with a value past
// 127, while a lone mass[no] or a crossing without a command lacks what the request needs.
// RouteSevenFields has all the route fields but sbb, and that one gap makes it malformed.
// LocoUpperCase shows that the case of names does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerAnswers,
    testing::Values(RequestRow{"LocoSpeed", "<SET lok[3] speed[20] mass[no]>", Done},
                    RequestRow{"LocoUpperCase", "<set LOK[3] Speed[20]>", Done},
                    RequestRow{"LocoIndex", "<SET lok[250] speed[20]>", OutOfRange},
                    RequestRow{"LocoSpeedRange", "<SET lok[3] speed[128]>", OutOfRange},
                    RequestRow{"LocoNoField", "<SET lok[3] mass[no]>", Malformed},
                    RequestRow{"SwitchIndex", "<SET switch[1000] position[1]>", OutOfRange},
                    RequestRow{"SwitchToken", "<SET switch[5] [SSB]>", Done},
                    RequestRow{"SwitchBadToken", "<SET switch[5] [XYZ]>", Malformed},
                    RequestRow{"Crossing", "<SET crossing[5] command[9]>", OutOfRange},
                    RequestRow{"CrossingMissing", "<SET crossing[5]>", Malformed},
                    RequestRow{"RouteSevenFields",
                               "<SET route[-1] from[4] button[0] to[9] button[0] shunt[0] "
                               "free[0] depart[0]>",
                               Malformed},
                    RequestRow{"RouteIndex", "<SET route[512] on[1]>", OutOfRange},
                    RequestRow{"TrackDir7", "<SET track[3] dir[7]>", OutOfRange},
                    RequestRow{"TrackIndex", "<SET track[1000] taken[1]>", OutOfRange},
                    RequestRow{"TrackLockMode", "<SET track[3] block[5]>", OutOfRange},
                    RequestRow{"Sensor", "<SET sensor[2080] on[1]>", OutOfRange},
                    RequestRow{"TrainIndex", "<SET train[64] data[a, 1, 2, 3, 4, 5, 6]>",
                               OutOfRange},
                    RequestRow{"Unknown", "<SET foo[1]>", UnknownObject},
                    RequestRow{"StateOther", "<SET state[WAIT]>", Malformed}),
    [](const testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

// The code shows how far a request got: ROUTE_TRACK_LOCKED means that it was read in full and
// passed on, where a missing field would have given Malformed.
TEST_F(ServerRequests, ARouteRequestWithAllEightFieldsGoesToTheRouteStore) {
    // The empty layout has no route from signal 5 to signal 10: the store's refusal is the answer.
    EXPECT_EQ(Ask("<SET route[-1] from[4] button[0] to[9] button[0] shunt[0] free[0] depart[0] "
                  "sbb[0]>"),
              ServerError(ROUTE_TRACK_LOCKED));
    // The same fields in another order are the same request.
    EXPECT_EQ(Ask("<SET route[-1] sbb[0] depart[0] free[0] shunt[0] from[4] button[0] to[9] "
                  "button[0]>"),
              ServerError(ROUTE_TRACK_LOCKED));
    // From -1 with free[2] releases whatever route ends at the goal; none is no refusal.
    EXPECT_EQ(Ask("<SET route[-1] from[-1] button[0] to[9] button[0] shunt[0] free[2] depart[0] "
                  "sbb[0]>"),
              ServerError(Done));
}

// AddLoco gives the index that the request must carry. With mass[no] the actual speed has to equal
// the target as soon as the answer is there; a ramp would leave it behind for a while.
TEST_F(ServerRequests, ALocoSpeedWithoutRampIsTakenAtOnce) {
    const int loco = Locos->AddLoco("BR 218", 3, 2);
    ASSERT_EQ(Ask("<SET lok[" + std::to_string(loco) + "] speed[20] mass[no]>"), ServerError(Done));
    // The mask keeps the low seven bits, which hold speeds 0 to 127, so the top bit cannot disturb
    // the comparison.
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco) & 0x7F, 20);
    EXPECT_EQ(Locos->GetLocoSpeed(loco) & 0x7F, 20);
}

// The speed alone would be accepted, but dir[5] is out of range. The target staying 0 shows that
// no field is applied before all of them have been checked.
TEST_F(ServerRequests, ARefusedRequestChangesNothing) {
    ASSERT_EQ(Ask("<SET lok[3] speed[20] dir[5]>"), ServerError(OutOfRange));
    EXPECT_EQ(Locos->GetLocoTargetSpeed(3) & 0x7F, 0);
}

// The lock is set in a request that also carries a position and is lifted by one with the block
// field alone, so both forms are covered.
TEST_F(ServerRequests, ASwitchBlockLocksIt) {
    ASSERT_EQ(Ask("<SET switch[5] block[1] position[0]>"), ServerError(Done));
    EXPECT_TRUE(Turnouts->IsLocked(5));
    ASSERT_EQ(Ask("<SET switch[5] block[0]>"), ServerError(Done));
    EXPECT_FALSE(Turnouts->IsLocked(5));
}

// The last check covers two requests: after the accepted dir[18] and the refused dir[7] the
// direction must still be the 1 set at the start.
TEST_F(ServerRequests, TrackDirectionsSetOrReverseOrAreRefused) {
    ASSERT_EQ(Ask("<SET track[3] dir[1]>"), ServerError(Done));
    EXPECT_EQ(Blocks->GetDirection(3), 1);
    EXPECT_EQ(Ask("<SET track[3] dir[18]>"), ServerError(Done));
    EXPECT_EQ(Ask("<SET track[3] dir[7]>"), ServerError(OutOfRange));
    EXPECT_EQ(Blocks->GetDirection(3), 1);
}

// Expected answers are built from the stores where possible, so the test does not depend on the
// values an empty layout starts with. For the loco and the route only the start of the reply is
// compared.
TEST_F(ServerRequests, EachGetIsAnswered) {
    EXPECT_EQ(Ask("<GET state>"), ReplyState(0));
    // The state number follows the host's mode: 0 was the answer under STOP, 2 is the one under
    // GO.
    host.mode = OperatingMode::GO;
    EXPECT_EQ(Ask("<GET state>"), ReplyState(2));
    EXPECT_EQ(Ask("<GET switch[5]>"), ReplySwitch(5, Turnouts->GetPosition(5) & 0xFF, 0, 0, 0, 0));
    EXPECT_EQ(Ask("<GET track[3]>"), ReplyTrack(3, 0, 0, Blocks->GetTrainNumber(3), Blocks->GetDirection(3)));
    EXPECT_EQ(Ask("<GET train[2]>"), ReplyTrain(2, Trains->FormatTrainText(2)));
    // rfind with position 0 can only match at the very start, so this asks whether the reply
    // begins with the text.
    EXPECT_EQ(Ask("<GET lok[3]>").rfind("<REPLY lok[3] name[", 0), 0u);
    EXPECT_EQ(Ask("<GET route[3]>").rfind("<REPLY route[3] free[", 0), 0u);
    EXPECT_EQ(Ask("<GET switch[1000]>"), ServerError(OutOfRange));
    EXPECT_EQ(Ask("<GET foo[1]>"), ServerError(UnknownObject));
    // No direct answer: the time goes out as a clock event to every connection, which
    // GetTimeGoesToEveryClient checks over TCP.
    EXPECT_EQ(Ask("<GET time>"), "");
}

// The same request is sent twice, so the test also shows that a failed start does not stand in the
// way of a later one.
TEST_F(ServerRequests, GoThatFailsAtTheStationsAnswersStartFailed) {
    host.startFails = true;
    EXPECT_EQ(Ask("<SET state[GO]>"), ServerError(StartFailed));
    EXPECT_EQ(host.mode, OperatingMode::STOP);
    host.startFails = false;
    EXPECT_EQ(Ask("<SET state[GO]>"), ServerError(Done));
    EXPECT_EQ(host.mode, OperatingMode::GO);
}

// --- over TCP ---

class ServerOverTcp : public testing::Test {
  protected:
    // Port 0 lets the system choose free ports for TCP and discovery, so test runs side by side do
    // not collide. The settings come by value: a test's limits are kept, while bind and discovery
    // port are always replaced here.
    void Start(NetworkServerSettings settings = {}) {
        settings.listener.bind = {"127.0.0.1", 0};
        settings.discoveryPort = 0;
        ASSERT_EQ(server.Start(settings), 0);
    }
    // Needs Start first, because only then is the chosen port known. A connect can succeed before
    // the server has taken the connection, so tests that count on events wait for ConnectionNames
    // to reach the expected size.
    std::unique_ptr<TcpClient> Connect() {
        auto client = std::make_unique<TcpClient>();
        EXPECT_EQ(client->Connect(server.Address(), 1000), 0);
        return client;
    }
    // What the server sent until `done` holds for it or Patience ran out.
    static std::string ReadUntilDone(TcpClient& client,
                                     const std::function<bool(const std::string&)>& done) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (!done(got) && std::chrono::steady_clock::now() < deadline) {
            uint8_t buffer[4096];
            // Short waits of 100 ms let the loop look at the deadline again. A wait that runs out
            // is neither Closed nor Failed, so reading goes on.
            const IoResult r = client.Read(buffer, sizeof buffer, 100);
            if (r.status == IoStatus::Closed || r.status == IoStatus::Failed) break;
            got.append(reinterpret_cast<const char*>(buffer), r.count);
        }
        // Whatever came is returned, even if incomplete, so that a failing comparison shows what
        // was received.
        return got;
    }
    // The text may hold more than the awaited end, before or after it, so callers search it or
    // compare it whole.
    static std::string ReadUntil(TcpClient& client, const std::string& end) {
        return ReadUntilDone(client, [&](const std::string& got) {
            return got.find(end) != std::string::npos;
        });
    }
    // For runs of answers that repeat the same text, where a search for the end would stop at the
    // first one.
    static std::string ReadUntilSize(TcpClient& client, std::size_t size) {
        return ReadUntilDone(client, [&](const std::string& got) { return got.size() >= size; });
    }
    // Sends the bytes as they stand and adds no newline, so a test can cut a request wherever it
    // likes.
    static void Send(TcpClient& client, const std::string& text) {
        client.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1000);
    }

    WINBAAN layout;
    FakeHost host;
    NetworkServer server{&host};
};

TEST_F(ServerOverTcp, TenClientsEachGetTheEvent) {
    NetworkServerSettings settings;
    settings.listener.connectionLimit = 10;
    Start(settings);
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < 10; ++i) clients.push_back(Connect());
    // A broadcast reaches only the connections the server has at that moment, so all ten must be
    // registered first.
    ASSERT_TRUE(Eventually([&] { return server.ConnectionNames().size() == 10; }));
    server.BroadcastLoco(3, 20, 1, 0);
    for (auto& client : clients) {
        // The two calls order their last arguments differently: the broadcast's 1, 0 arrives as
        // dir[0] function[1], which EventLoco takes as 0, 1.
        EXPECT_NE(ReadUntil(*client, "function[1]>").find(EventLoco(3, 20, 0, 1)), std::string::npos);
    }
}

TEST_F(ServerOverTcp, AClientThatNeverReadsIsDroppedWithoutHoldingUpTheBroadcast) {
    NetworkServerSettings settings;
    // A small limit, so that the silent client is dropped after fewer events.
    settings.sendQueueLimit = 64 * 1024;
    Start(settings);
    auto reader = Connect();
    auto silent = Connect();
    ASSERT_TRUE(Eventually([&] { return server.ConnectionNames().size() == 2; }));
    // Big events, so that the silent client's socket buffers fill soon and its queue grows.
    const std::string event = EventTrain(1, std::string(4096, 'a'));
    std::chrono::nanoseconds slowest{0};
    // The condition does the work itself: each try sends one event, times it, empties the reader
    // and then looks whether a client has gone.
    EXPECT_TRUE(Eventually([&] {
        const auto before = std::chrono::steady_clock::now();
        server.SendToAllClients(event);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        // The reader is emptied without waiting after each event. Otherwise its queue would grow
        // as well and it could be dropped along with the silent client.
        uint8_t buffer[65536];
        while (reader->Read(buffer, sizeof buffer, 0).count > 0) {
        }
        return server.ConnectionNames().size() == 1;
    }));
    // A broadcast only queues: one that waited on the silent client's full socket would take
    // until that client is dropped. The bound is wide for loaded machines; the benchmark gives
    // the real figure.
    EXPECT_LT(slowest, std::chrono::milliseconds(250));
}

// Each client pipelines its requests, every seventh one refused: the answers come back one
// per request, in the order asked, and every loco ends at its client's last speed.
TEST_F(ServerOverTcp, EightClientsWithFiveHundredSetsEachAreAnsweredInOrder) {
    constexpr int ClientCount = 8;
    constexpr int SetsPerClient = 500;
    Start();
    std::vector<std::unique_ptr<TcpClient>> clients;
    std::vector<int> locos;
    for (int i = 0; i < ClientCount; ++i) {
        clients.push_back(Connect());
        locos.push_back(Locos->AddLoco("Lok " + std::to_string(i), 3 + i, 2));
    }
    const auto begin = std::chrono::steady_clock::now();
    // Sized before the threads start, and each thread touches only its own element, so no lock is
    // needed.
    std::vector<std::string> expected(ClientCount), got(ClientCount);
    std::vector<std::thread> threads;
    for (int c = 0; c < ClientCount; ++c) {
        // The client's number is captured by value because the loop goes on changing c while the
        // thread runs.
        threads.emplace_back([&, c] {
            std::string requests;
            for (int k = 0; k < SetsPerClient; ++k) {
                // Refuses k = 3, 10, 17 and so on, 71 of the 500. The last one, k = 499, leaves 2
                // when divided by 7 and is accepted, which the final speed check relies on.
                const bool refused = k % 7 == 3;
                const int speed = refused ? 128 : k % 20;
                requests += "<SET lok[" + std::to_string(locos[c]) + "] speed[" + std::to_string(speed) +
                            "] mass[no]>\n";
                expected[c] += ServerError(refused ? OutOfRange : Done);
            }
            // All 500 requests leave before the first answer is read, so the server has to keep
            // the order with many of them waiting.
            Send(*clients[c], requests);
            got[c] = ReadUntilSize(*clients[c], expected[c].size());
        });
    }
    for (std::thread& thread : threads) thread.join();
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(10));
    for (int c = 0; c < ClientCount; ++c) {
        EXPECT_EQ(got[c], expected[c]) << c;
        // The last accepted speed is 499 % 20 = 19.
        EXPECT_EQ(Locos->GetLocoTargetSpeed(locos[c]) & 0x7F, (SetsPerClient - 1) % 20) << c;
    }
}

// Only the first client asks, yet all three must receive the event.
TEST_F(ServerOverTcp, GetTimeGoesToEveryClient) {
    Start();
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(Connect());
    ASSERT_TRUE(Eventually([&] { return server.ConnectionNames().size() == 3; }));
    Send(*clients[0], GetTime());
    const std::string clock = EventClock(ModelClock->MinutesOfDay());
    for (auto& client : clients) EXPECT_NE(ReadUntil(*client, clock).find(clock), std::string::npos);
}

// The cut falls inside the word speed, so neither part is a request alone. The whole text is
// compared: two answers in the order asked, and nothing for the newline between the requests.
TEST_F(ServerOverTcp, RequestsCutAcrossWritesAreAnswered) {
    Start();
    auto client = Connect();
    Send(*client, "<SET lok[3] spe");
    std::this_thread::yield();
    Send(*client, "ed[20]>\n<GET state>\n");
    const std::string got = ReadUntil(*client, ReplyState(0));
    EXPECT_EQ(got, ServerError(Done) + ReplyState(0));
}

TEST_F(ServerOverTcp, AConnectionPastTheLimitIsClosed) {
    NetworkServerSettings settings;
    settings.listener.connectionLimit = 1;
    Start(settings);
    auto first = Connect();
    // The first client must hold the only place before the second one comes, or the wrong one
    // might be turned away.
    ASSERT_TRUE(Eventually([&] { return server.ConnectionNames().size() == 1; }));
    auto second = Connect();
    uint8_t byte = 0;
    // The second connect itself still succeeds; the limit shows only when the server closes the
    // connection, which the read reports.
    EXPECT_EQ(second->Read(&byte, 1, PatienceMs).status, IoStatus::Closed);
}

TEST_F(ServerOverTcp, ShutdownEndsAWaitForTheGuiThread) {
    host.runAtOnce = false;  // the GUI thread never comes
    Start();
    auto client = Connect();
    Send(*client, "<SET state[GO]>\n");
    // Waits until the step has been handed over, so that Stop meets a request that is really
    // waiting for its result.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(host.mutex);
        return !host.posted.empty();
    }));
    const auto before = std::chrono::steady_clock::now();
    server.Stop();
    // Nothing ever runs the step, so a Stop that waited for it would not come back at all.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

// Sends one datagram from a fresh socket and gives the answer, or an empty string if none comes
// within 300 ms. The buffer is longer than the expected 11 bytes, so extra bytes in an answer
// would show.
std::string Discover(const SocketAddress& server, std::string_view request) {
    UdpSocket udp;
    UdpSettings settings;
    settings.local = {"127.0.0.1", 0};
    EXPECT_EQ(udp.Open(settings), 0);
    udp.SendTo(server, reinterpret_cast<const uint8_t*>(request.data()), request.size());
    uint8_t buffer[32];
    SocketAddress sender;
    const IoResult got = udp.Receive(buffer, sizeof buffer, 300, sender);
    return got.status == IoStatus::Done ? std::string(reinterpret_cast<char*>(buffer), got.count)
                                        : std::string();
}

// Unlike the names in the text requests, this one must match in case and length: a small c or one
// more character gets silence, not an error.
TEST_F(ServerOverTcp, DiscoveryAnswersOnlyTheExactRequest) {
    Start();
    const SocketAddress responder = server.DiscoveryAddress();
    EXPECT_EQ(Discover(responder, "Qrlx Client"), "Qrlx Server");
    EXPECT_EQ(Discover(responder, "Qrlx client"), "");
    EXPECT_EQ(Discover(responder, "Qrlx Client!"), "");
}

}  // namespace
