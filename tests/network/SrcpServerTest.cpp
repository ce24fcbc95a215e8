// The SRCP server over loopback: the handshake, the command session's replies and effects on
// the loco list and the main window's mode, damaged input, who may connect, and a bounded load.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "network/SrcpServer.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/FakeSrcpHost.h"
#include "support/SrcpTestClient.h"

namespace {

// A pattern's leading "T" stands for the time stamp "<sec>.<msec>".
bool Matches(const std::string& reply, const std::string& pattern) {
    // Finding "T " at position 0 makes rfind a plain prefix test. substr(1) drops the letter but
    // keeps the space, so "T 200 OK" becomes \d+\.\d{3} 200 OK.
    const std::string expanded =
        pattern.rfind("T ", 0) == 0 ? R"(\d+\.\d{3})" + pattern.substr(1) : pattern;
    // regex_match must cover the whole reply, so "T 200 OK" does not accept "T 200 OK GO 1".
    // Patterns are regular expressions, which is why a literal dot is escaped in the greeting's
    // pattern.
    return std::regex_match(reply, std::regex(expanded));
}

// gtest builds a new fixture for each test and each table row, so speeds, functions, power mode
// and session numbers do not carry over from one to the next.
class SrcpServerTest : public testing::Test {
  protected:
    void SetUp() override {
        // The value kept in loco is the handle for calls on Locos, while the 3 is the address that
        // the SRCP lines name after GL. The two are not interchangeable.
        loco = Locos->AddLoco("BR 218", 3, STEPS_DCC28);
        // The speed expectations below are worked out for 28 steps, so a different step count
        // stops the test here instead of failing later with puzzling numbers.
        ASSERT_EQ(Locos->MaxSpeedStep(loco), 28);
        ASSERT_EQ(Start(), 0);
    }
    // Returns 0 on success. A test that needs other settings calls this again on the server that
    // SetUp already started, and creates its clients afterwards so that they read the address then
    // in force.
    int Start(SrcpServerSettings settings = Settings()) { return server.Start(settings); }
    static SrcpServerSettings Settings() {
        SrcpServerSettings settings;
        // Port 0 lets the operating system pick a free port, so a test has to ask server.Address()
        // for the real one and must not assume a fixed number.
        settings.listener.bind.port = 0;
        return settings;
    }
    // Hands back a client that is past the handshake, so the next line it sends is answered as a
    // command. The caller owns it, and it disconnects when the pointer goes out of scope at the
    // latest.
    std::unique_ptr<SrcpTestClient> CommandSession() {
        auto client = std::make_unique<SrcpTestClient>(server.Address());
        client->StartCommandSession();
        return client;
    }

    WINBAAN layout;
    // Declared before the server because the server is given its address. Members are destroyed in
    // reverse order, so the server is gone before the host and the layout are.
    FakeSrcpHost host;
    SrcpServer server{&host};
    int loco = -1;
};

// One line sent and the reply it must get. The name becomes part of the gtest name, so it has to
// be unique within its table and made of letters and digits.
struct ReplyRow {
    const char* name;
    const char* line;
    const char* pattern;
};

// Shares its row type with SrcpCommands but not its starting point: these rows are sent on a raw
// connection, before any GO.
class SrcpHandshake : public SrcpServerTest, public testing::WithParamInterface<ReplyRow> {};

TEST_P(SrcpHandshake, EachLineGetsItsReply) {
    SrcpTestClient client(server.Address());
    // The greeting carries no time stamp, so its pattern has no leading "T".
    ASSERT_TRUE(Matches(client.Greeting(), "SRCP 0\\.8\\.4")) << client.Greeting();
    const std::string reply = client.Ask(GetParam().line);
    EXPECT_TRUE(Matches(reply, GetParam().pattern)) << GetParam().line << " -> " << reply;
}

// The last three rows fix the limits of the handshake: GO must be the entire word, its case
// matters, and a command that would be valid later is unknown before GO.
INSTANTIATE_TEST_SUITE_P(
    Table, SrcpHandshake,
    testing::Values(
        ReplyRow{"Protocol", "SET PROTOCOL SRCP 0.8.4", "T 201 OK PROTOCOL SRCP"},
        ReplyRow{"OldProtocol", "SET PROTOCOL SRCP 0.7.3", "T 400 ERROR unsupported protocol"},
        ReplyRow{"CommandMode", "SET CONNECTIONMODE SRCP COMMAND", "T 202 OK CONNECTIONMODE"},
        ReplyRow{"InfoMode", "SET CONNECTIONMODE SRCP INFO",
                 "T 401 ERROR unsupported connection mode"},
        ReplyRow{"OtherMode", "SET CONNECTIONMODE SRCP FOO",
                 "T 401 ERROR unsupported connection mode"},
        ReplyRow{"Go", "GO", "T 200 OK GO \\d+"},
        ReplyRow{"GoIsAWholeWord", "GOX", "T 410 ERROR unknown command"},
        ReplyRow{"LowerCase", "go", "T 410 ERROR unknown command"},
        ReplyRow{"CommandBeforeGo", "GET 1 POWER", "T 410 ERROR unknown command"}),
    [](const testing::TestParamInfo<ReplyRow>& info) { return std::string(info.param.name); });

TEST_F(SrcpServerTest, TwoSessionsGetTwoIds) {
    SrcpTestClient first(server.Address());
    SrcpTestClient second(server.Address());
    const std::string a = first.Ask("GO");
    const std::string b = second.Ask("GO");
    ASSERT_TRUE(Matches(a, "T 200 OK GO \\d+")) << a;
    ASSERT_TRUE(Matches(b, "T 200 OK GO \\d+")) << b;
    // Compares just the text from the last space on, which is the session id. Whole replies could
    // differ by their time stamps alone and would prove nothing.
    EXPECT_NE(a.substr(a.rfind(' ')), b.substr(b.rfind(' ')));
}

class SrcpCommands : public SrcpServerTest, public testing::WithParamInterface<ReplyRow> {};

// The line is the first one after the handshake, so the reply depends on the fixture's starting
// state: one loco at address 3 and the power off.
TEST_P(SrcpCommands, EachLineGetsItsReply) {
    auto client = CommandSession();
    const std::string reply = client->Ask(GetParam().line);
    EXPECT_TRUE(Matches(reply, GetParam().pattern)) << GetParam().line << " -> " << reply;
}

// The GL rows vary one field at a time against that loco: address 99 is not in the list, speed 30
// exceeds its maximum of 28, 3 is no accepted drive mode and 2 is no function value. A missing
// field gives 419 and too many functions 418, so a wrong count is told apart from a wrong value.
// CHECK refuses the same unknown address as SET. A control byte or a byte above 127 turns an
// otherwise readable line into an unknown command.
INSTANTIATE_TEST_SUITE_P(
    Table, SrcpCommands,
    testing::Values(
        ReplyRow{"SetGl", "SET 1 GL 3 1 50 100 1 0 1", "T 200 OK"},
        ReplyRow{"UnknownAddress", "SET 1 GL 99 1 10 28", "T 412 ERROR wrong value"},
        ReplyRow{"OverVmax", "SET 1 GL 3 1 30 28", "T 412 ERROR wrong value"},
        ReplyRow{"DriveMode", "SET 1 GL 3 3 10 28", "T 412 ERROR wrong value"},
        ReplyRow{"FunctionValue", "SET 1 GL 3 1 10 28 2", "T 412 ERROR wrong value"},
        ReplyRow{"Bus0", "SET 0 GL 3 1 10 28", "T 412 ERROR wrong value"},
        ReplyRow{"TooShort", "SET 1 GL 3", "T 419 ERROR list too short"},
        ReplyRow{"TooManyFunctions",
                 "SET 1 GL 3 1 10 28 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                 "0 0 0",
                 "T 418 ERROR list too long"},
        ReplyRow{"CheckGl", "CHECK 1 GL 3 1 10 28", "T 200 OK"},
        ReplyRow{"CheckWrong", "CHECK 1 GL 99 1 10 28", "T 412 ERROR wrong value"},
        ReplyRow{"PowerOff", "GET 1 POWER", "T 100 INFO 1 POWER OFF"},
        ReplyRow{"PowerBus0", "GET 0 POWER", "T 412 ERROR wrong value"},
        ReplyRow{"PowerValue", "SET 1 POWER MAYBE", "T 412 ERROR wrong value"},
        ReplyRow{"TermPower", "TERM 1 POWER", "T 425 ERROR not supported"},
        ReplyRow{"InitPower", "INIT 1 POWER", "T 200 OK"},
        ReplyRow{"InitGl", "INIT 1 GL 3 N 1 28 5", "T 200 OK"},
        ReplyRow{"InitGlProtocol", "INIT 1 GL 3 X", "T 412 ERROR wrong value"},
        ReplyRow{"TermGl", "TERM 1 GL 3", "T 200 OK"},
        ReplyRow{"WaitGl", "WAIT 1 GL 3", "T 423 ERROR unsupported operation"},
        ReplyRow{"Accessory", "GET 1 GA 5", "T 422 ERROR unsupported device group"},
        ReplyRow{"Feedback", "WAIT 1 FB 5 1 10", "T 422 ERROR unsupported device group"},
        ReplyRow{"ServerDescription", "GET 0 DESCRIPTION",
                 "T 100 INFO 0 DESCRIPTION SESSION SERVER"},
        ReplyRow{"BusDescription", "GET 1 DESCRIPTION", "T 100 INFO 1 DESCRIPTION GL POWER"},
        ReplyRow{"TermServer", "TERM 0 SERVER", "T 415 ERROR forbidden"},
        ReplyRow{"ResetServer", "RESET 0 SERVER", "T 415 ERROR forbidden"},
        ReplyRow{"UnknownWord", "FOO", "T 410 ERROR unknown command"},
        ReplyRow{"GoAgain", "GOX", "T 410 ERROR unknown command"},
        ReplyRow{"ControlByte", "GET 1 POWER\x01", "T 410 ERROR unknown command"},
        ReplyRow{"HighByte", "GET 1 GL \x83", "T 410 ERROR unknown command"}),
    [](const testing::TestParamInfo<ReplyRow>& info) { return std::string(info.param.name); });

TEST_F(SrcpServerTest, SetGlDrivesTheLocoAndSwitchesOnlyTheNamedFunctions) {
    // Switches function 3 on beforehand. The SET below names functions 0 to 2 only, so this one
    // has to survive it.
    Locos->SetFunction(loco, true, 3, true, false);
    auto client = CommandSession();
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 1 50 100 1 0 1"), "T 200 OK"));
    // Speed 50 of 100 is scaled to the loco's own steps: 50 * 28 / 100 = 14. Bit 7 (0x80) holds
    // direction 1.
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco), 0x80 | 14);
    // Bits 0 and 2 come from the "1 0 1" of the command, bit 1 stays clear, and bit 3 is the
    // function switched on beforehand.
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 0b1101u);
    // No station ramps the loco here; the ramp's end stands in for it.
    Locos->GetRecord(loco)->CurrentSpeed = Locos->GetLocoTargetSpeed(loco);
    const std::string reply = client->Ask("GET 1 GL 3");
    // The reply gives the speed in the loco's 28 steps, not in the 100 the client used: direction
    // 1, step 14 of 28, then functions 0 to 8.
    EXPECT_TRUE(Matches(reply, "T 100 INFO 1 GL 3 1 14 28 1 0 1 1 0 0 0 0 0")) << reply;
}

TEST_F(SrcpServerTest, VmaxZeroChangesTheDirectionOnly) {
    auto client = CommandSession();
    // Leaves the loco at step 0 with direction 1 and function 0 on, so that the next line has a
    // direction to change and a function to leave alone.
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 1 0 28 1"), "T 200 OK"));
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 0 50 0"), "T 200 OK"));
    // A zero target means that bit 7 has been cleared and that the speed of 50 was not applied,
    // since a maximum of 0 gives nothing to scale it by.
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco), 0);
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 1u);
}

TEST_F(SrcpServerTest, DriveModeTwoStopsAtOnceKeepingTheDirection) {
    auto client = CommandSession();
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 1 20 28"), "T 200 OK"));
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 2 0 28"), "T 200 OK"));
    // Step 0 with bit 7 still set: the stop takes the speed away but not direction 1.
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco), 0x80);
    // The current speed is checked as well as the target, because a stop that merely set a new
    // target would still leave the loco to a ramp.
    EXPECT_EQ(Locos->GetLocoSpeed(loco), 0x80);
}

TEST_F(SrcpServerTest, ARefusedSetGlChangesNothing) {
    auto client = CommandSession();
    // Direction 1 and function 0 are valid here and only the speed of 30 over 28 is wrong. The
    // valid fields must not be applied on their own.
    ASSERT_TRUE(Matches(client->Ask("SET 1 GL 3 1 30 28 1"), "T 412 ERROR wrong value"));
    // A CHECK with good values is answered like a SET, yet the two expectations below still find
    // speed and functions at zero.
    ASSERT_TRUE(Matches(client->Ask("CHECK 1 GL 3 1 10 28 1"), "T 200 OK"));
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco), 0);
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 0u);
}

TEST_F(SrcpServerTest, PowerFollowsTheMainWindowsOutcome) {
    auto client = CommandSession();
    EXPECT_TRUE(Matches(client->Ask("SET 1 POWER ON"), "T 200 OK"));
    EXPECT_EQ(host.mode.load(), OperatingMode::GO);
    EXPECT_TRUE(Matches(client->Ask("GET 1 POWER"), "T 100 INFO 1 POWER ON"));
    EXPECT_TRUE(Matches(client->Ask("SET 1 POWER OFF"), "T 200 OK"));
    EXPECT_EQ(host.mode.load(), OperatingMode::STOP);
    // Set after the mode is back at STOP. Otherwise the last mode check could not tell a failed
    // start from one that left the earlier GO standing.
    host.startFails = true;
    EXPECT_TRUE(Matches(client->Ask("SET 1 POWER ON"), "T 425 ERROR not supported"));
    EXPECT_EQ(host.mode.load(), OperatingMode::STOP);
    host.connectError = 3;
    EXPECT_TRUE(Matches(client->Ask("INIT 1 POWER"), "T 425 ERROR not supported"));
}

TEST_F(SrcpServerTest, AGuiThreadThatDoesNotAnswerIsATimeout) {
    SrcpServerSettings settings = Settings();
    // A short wait keeps the test quick: the held step is given up after 100 ms and the client
    // gets 417.
    settings.guiWaitMs = 100;
    ASSERT_EQ(Start(settings), 0);
    auto client = CommandSession();
    host.Hold(true);
    EXPECT_TRUE(Matches(client->Ask("SET 1 POWER ON"), "T 417 ERROR timeout"));
    // Lets the host go on before the fixture is torn down.
    host.Hold(false);
}

TEST_F(SrcpServerTest, StopEndsASessionWaitingForTheGuiThreadAtOnce) {
    auto client = CommandSession();
    host.Hold(true);
    // SendRaw and not Ask, since Ask would wait for a reply while the host is being held.
    client->SendRaw("SET 1 POWER ON\n");
    // Makes sure the session really is waiting for the GUI thread. Without this, Stop could run
    // before the line was even read and the test would pass for the wrong reason.
    ASSERT_TRUE(Eventually([&] { return host.WaitingSteps() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(client->ClosedByServer());
    host.Hold(false);
}

TEST_F(SrcpServerTest, TermSessionClosesTheConnection) {
    auto client = CommandSession();
    EXPECT_TRUE(Matches(client->Ask("TERM 0 SESSION"), "T 200 OK"));
    EXPECT_TRUE(client->ClosedByServer());
    // The session leaves the list on the server's side, which may happen slightly after the client
    // sees the close, so the list is polled.
    EXPECT_TRUE(Eventually([&] { return server.SessionNames().empty(); }));
}

TEST_F(SrcpServerTest, TheTimeStampComesFromTheClock) {
    SrcpServerSettings settings = Settings();
    settings.wallClockMs = [] { return int64_t{1234567}; };
    ASSERT_EQ(Start(settings), 0);
    SrcpTestClient client(server.Address());
    // 1234567 ms is split into 1234 seconds and 567 milliseconds. With the clock fixed, the reply
    // can be compared exactly, including id 1 for the first GO after a start.
    EXPECT_EQ(client.Ask("GO"), "1234.567 200 OK GO 1");
}

// --- damaged and divided input ---

TEST_F(SrcpServerTest, CrLfIsALineEnd) {
    auto client = CommandSession();
    // The carriage return has to be dropped with the line end. Left in the line it would be a
    // control byte, and those are answered with 410.
    client->SendRaw("GET 1 POWER\r\n");
    EXPECT_TRUE(Matches(client->ReadLine(), "T 100 INFO 1 POWER OFF"));
}

TEST_F(SrcpServerTest, ALineSentByteByByteIsOneLine) {
    auto client = CommandSession();
    // Each byte is written separately, so the server must collect what it reads until the newline
    // arrives.
    for (const char c : std::string("GET 1 POWER\n")) client->SendRaw(std::string(1, c));
    EXPECT_TRUE(Matches(client->ReadLine(), "T 100 INFO 1 POWER OFF"));
}

TEST_F(SrcpServerTest, TwoLinesInOneSegmentAreAnsweredInOrder) {
    auto client = CommandSession();
    // The two commands have different replies, so a swapped or lost answer shows.
    client->SendRaw("GET 1 POWER\nGET 1 GA 1\n");
    EXPECT_TRUE(Matches(client->ReadLine(), "T 100 INFO 1 POWER OFF"));
    EXPECT_TRUE(Matches(client->ReadLine(), "T 422 ERROR unsupported device group"));
}

TEST_F(SrcpServerTest, ANulInALineIsNoCommand) {
    auto client = CommandSession();
    // The explicit length of 13 counts the 11 characters, the NUL and the newline. Without it the
    // string would end at the NUL and the line would never be finished.
    client->SendRaw(std::string("GET 1 POWER\0\n", 13));
    EXPECT_TRUE(Matches(client->ReadLine(), "T 410 ERROR unknown command"));
}

TEST_F(SrcpServerTest, AnOverlongLineIsSkippedToItsEnd) {
    auto client = CommandSession();
    // The digits beyond the line limit must not be taken for new lines: one 418 is due for the
    // long line, and reading resumes after its newline with the GET.
    client->SendRaw("GET 1 GL " + std::string(2000, '3') + "\nGET 1 POWER\n");
    EXPECT_TRUE(Matches(client->ReadLine(), "T 418 ERROR list too long"));
    EXPECT_TRUE(Matches(client->ReadLine(), "T 100 INFO 1 POWER OFF"));
}

TEST_F(SrcpServerTest, ACloseMidLineEndsTheSession) {
    auto client = CommandSession();
    // Waits until the session is listed, since an empty list before that would satisfy the final
    // check too early.
    ASSERT_TRUE(Eventually([&] { return server.SessionNames().size() == 1; }));
    client->SendRaw("GET 1 PO");
    client->Close();
    EXPECT_TRUE(Eventually([&] { return server.SessionNames().empty(); }));
}

// --- who may connect ---

TEST_F(SrcpServerTest, ALoopbackListenerIsNotReachableAtAnotherAddress) {
    TcpClient other;
    // The address is another one in the loopback range, so a refusal here shows that the listener
    // is bound to its exact address. Connect returns 0 on success.
    EXPECT_NE(other.Connect({"127.0.0.2", server.Address().port}, 1000), 0);
}

TEST_F(SrcpServerTest, APeerOutsideTheAllowListIsClosedBeforeTheGreeting) {
    SrcpServerSettings settings = Settings();
    settings.listener.allowList = {"192.168.1.0/24"};
    ASSERT_EQ(Start(settings), 0);
    SrcpTestClient client(server.Address());
    EXPECT_EQ(client.Greeting(), "");
}

TEST_F(SrcpServerTest, OneOverTheLimitIsClosed) {
    SrcpServerSettings settings = Settings();
    settings.listener.connectionLimit = 2;
    ASSERT_EQ(Start(settings), 0);
    SrcpTestClient first(server.Address());
    SrcpTestClient second(server.Address());
    // Reading both greetings first proves that the two places are taken before the third client
    // arrives.
    ASSERT_FALSE(first.Greeting().empty());
    ASSERT_FALSE(second.Greeting().empty());
    SrcpTestClient third(server.Address());
    EXPECT_EQ(third.Greeting(), "");
}

TEST_F(SrcpServerTest, EverySessionIsListedWithItsAddress) {
    SrcpTestClient first(server.Address());
    SrcpTestClient second(server.Address());
    ASSERT_TRUE(Eventually([&] { return server.SessionNames().size() == 2; }));
    // The trailing space in the prefix makes sure the address ends there and is not the start of a
    // longer one.
    EXPECT_EQ(server.SessionNames()[0].rfind("127.0.0.1 ", 0), 0u);
}

// --- load ---

TEST_F(SrcpServerTest, EightSessionsOfFiveHundredSetGlEachAreAnsweredInOrder) {
    constexpr int Sessions = 8;
    constexpr int Commands = 500;
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    const auto before = std::chrono::steady_clock::now();
    for (int s = 0; s < Sessions; ++s) {
        // s is captured by value because the loop changes it while the threads run. The other
        // locals are shared by reference, which holds because all threads are joined before the
        // function returns.
        clients.emplace_back([&, s] {
            SrcpTestClient client(server.Address());
            client.StartCommandSession();
            // Each session sends all its lines at once, then reads; a wrong value every tenth
            // line shows that the replies keep their order.
            std::string lines;
            // Every tenth line names the unknown address 99, so 50 of the 500 must be refused. The
            // other lines use the session number 0 to 7 as speed, which is within 28 steps.
            for (int i = 0; i < Commands; ++i)
                lines += i % 10 == 9 ? "SET 1 GL 99 1 5 28\n" : "SET 1 GL 3 1 " + std::to_string(s) + " 28\n";
            client.SendRaw(lines);
            for (int i = 0; i < Commands; ++i) {
                const std::string reply = client.ReadLine();
                const char* expected = i % 10 == 9 ? "T 412 ERROR wrong value" : "T 200 OK";
                // Counts a reply only if it fits the line at the same position, so one missing or
                // swapped reply lowers the total. The counter is atomic because eight threads
                // raise it.
                if (Matches(reply, expected)) ++answered;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    // All replies must fit: 8 * 500 = 4000.
    EXPECT_EQ(answered.load(), Sessions * Commands);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
