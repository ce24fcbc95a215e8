// The web interface over raw loopback sockets: each request with its status, headers, body and
// the commands it handed to the main window; the folder's limits; who may connect and for how
// long; and the page template language on its own.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Wissel.h"
#include "network/WebIf.h"
#include "network/WebIfAccess.h"
#include "operation/Lok.h"
#include "platform/TcpClient.h"
#include "support/Eventually.h"
#include "support/ScratchFolder.h"

namespace {

// The main window as the web interface sees it: each command as a line; the GUI thread is the
// web interface's own.
class RecordingHost : public WebIfHost {
  public:
    // Yields lines such as "speed 1 14 ramp". The tables compare this text literally, so a change
    // of wording here means changing the expected calls too.
    void RequestLocoSpeed(int loco, int step, bool noRamp) override {
        Record("speed " + std::to_string(loco) + " " + std::to_string(step) +
               (noRamp ? " noramp" : " ramp"));
    }
    void RequestLocoDirection(int loco, int direction) override {
        Record("dir " + std::to_string(loco) + " " + std::to_string(direction));
    }
    void RequestLocoFunction(int loco, int output, bool on) override {
        Record("function " + std::to_string(loco) + " " + std::to_string(output) +
               (on ? " on" : " off"));
    }
    void RequestNextPosition(int turnout) override { Record("next " + std::to_string(turnout)); }
    // Both numbers are zero-based as they arrive here: a page's "switch=1:cmd=pos=2" is recorded
    // as "position 0 1".
    void RequestTurnoutPosition(int turnout, int position) override {
        Record("position " + std::to_string(turnout) + " " + std::to_string(position));
    }
    void StopClick() override { Record("stop"); }
    void GoClick() override { Record("go"); }
    // Runs the step at once on the calling thread, so its effect is complete when the call returns
    // and no queue has to be drained.
    void PostToGuiThread(std::function<void()> step) override { step(); }

    // Joins the calls in the order they arrived, with "; " between them. An empty string means
    // that no command was handed over, which is what the refusal rows expect.
    std::string Calls() {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& call : calls_)
            all += (all.empty() ? "" : "; ") + call;
        return all;
    }

  private:
    void Record(std::string call) {
        // Commands are recorded on the web interface's thread while the test reads them on its
        // own, so both sides take the same lock.
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Creates the missing folders first, because an ofstream does not. Binary mode keeps the bytes and
// therefore the expected lengths exact, and the temporary stream closes the file before the
// function returns.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Connects, writes the parts one after another and reads until the server closes.
std::string Exchange(const SocketAddress& server, const std::vector<std::string>& parts) {
    TcpClient client;
    // A failed connection is returned as text, so it shows up in the failure message of the
    // comparing test.
    if (client.Connect(server, PatienceMs) != 0) return "no connection";
    for (const std::string& part : parts) {
        client.Write(reinterpret_cast<const uint8_t*>(part.data()), part.size(), PatienceMs);
    }
    std::string answer;
    uint8_t buffer[4096];
    while (true) {
        const IoResult got = client.Read(buffer, sizeof buffer, PatienceMs);
        // Any status other than Done ends the loop, a timeout as well as a close. Whatever has
        // arrived by then is returned, so a server that kept the connection open would cost the
        // full patience.
        if (got.status != IoStatus::Done) break;
        answer.append(reinterpret_cast<const char*>(buffer), got.count);
    }
    return answer;
}

// Adds the blank line that ends the header block. Headers passed in must therefore end in CRLF
// themselves; an empty string gives a request without a Host line.
std::string Get(const std::string& target, const std::string& headers = "Host: 127.0.0.1\r\n") {
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

// Starts a real server on a scratch folder with two locos and one turnout. Pages count from 1
// while the records and CurrentLoco() count from 0, so "Lok 2" goes with index 1.
class WebIfServer : public testing::Test {
  protected:
    void SetUp() override {
        WriteFile(web / "start.html", "Start <%NRSWITCHES>");
        WriteFile(web / "lok.html", "Lok <%LOKNUMBER> <%LOKNAME> <%LOKSPEED>");
        WriteFile(web / "x.bmp", "BM-picture");
        // Neither loco is given a picture of its own, and the /lokbild/2 row expects this file's
        // content instead.
        WriteFile(web / "lok.png", "placeholder");
        WriteFile(web / "style.css", "body{}");
        // Lies next to the web folder, not in it, so an answer containing it would mean that a
        // path got out.
        WriteFile(scratch / "secret.html", "secret");
        // The link's own name is inside the web folder but its target is outside. It shows that
        // the folder's limit applies to the file really reached and not just to the spelling of
        // the path.
        std::filesystem::create_symlink(scratch / "secret.html", web / "out.html");
        for (const char* name : {"BR 218", "V 100"})
            Locos->AddLoco(name, 3, STEPS_DCC28);
        // Reads the record, changes three fields and writes it back, so the other fields keep
        // their values. Only turnout 0 is set up here, which is why the pages show a count of 1
        // and switch 2 is undefined.
        WISSELGEGEVENS turnout = Turnouts->GetRecord(0);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        turnout.PositionCount = 2;
        Turnouts->SetRecord(0, turnout);
        settings.folder = web.string();
        // The server reads its time from clockMs, which stands still unless a test moves it. A
        // time limit therefore cannot run out just because the machine is slow.
        settings.now = [this] { return clockMs.load(); };
        ASSERT_EQ(webIf.Start(settings), 0);
    }
    std::string Ask(const std::string& request) { return Exchange(webIf.Address(), {request}); }

    ScratchFolder scratch{"webif"};
    // Initialised from scratch, so it has to stay declared after it.
    std::filesystem::path web = scratch / "WebIf";
    WINBAAN layout;
    RecordingHost host;
    std::atomic<int64_t> clockMs{0};
    WebIfSettings settings;
    // Declared last so that it is destroyed first: it holds the host's address, and its clock
    // function reads clockMs through the fixture.
    TWebIf webIf{&host};
};

// One request with its answer and its side effects. The request is a std::string because Get()
// puts it together at run time.
struct RequestRow {
    const char* name;
    std::string request;
    const char* status;       // the status line's code and text
    const char* bodyPattern;  // a regular expression the answer must contain
    const char* calls;        // the commands handed to the main window
    int currentLoco;          // the current loco afterwards
};

class WebIfRequests : public WebIfServer, public testing::WithParamInterface<RequestRow> {};

// Checks the answer first and the effects after it. Exchange returns once the server has closed,
// so the request has been dealt with by the time the calls are compared.
TEST_P(WebIfRequests, AnswerAndEffect) {
    const RequestRow& row = GetParam();
    const std::string answer = Ask(row.request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::string(row.status) + "\r\n")) << answer;
    // A search and not a full match: the pattern may hit headers or body, and a row that needs the
    // exact end of the answer closes its pattern with $.
    EXPECT_TRUE(std::regex_search(answer, std::regex(row.bodyPattern))) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    // The time itself varies, so just the form of the date line is checked.
    EXPECT_TRUE(std::regex_search(answer, std::regex("\r\nDate: \\w{3}, \\d{2} \\w{3} \\d{4} "
                                                     "\\d{2}:\\d{2}:\\d{2} GMT\r\n")));
    // Compares the complete list of calls, so an extra command fails the row as surely as a
    // missing one.
    EXPECT_EQ(host.Calls(), row.calls);
    EXPECT_EQ(webIf.CurrentLoco(), row.currentLoco);
}

// What a browser sends when a page of another site causes the request. With these headers a
// command is refused with 403, while a plain page is still served.
const std::string CrossSite = "Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n";

// "lok=1:cmd=next" starts from index 0 and moves to index 1, hence "Lok 2". At either end of the
// list the loco stays where it is. The content length of 14 is that of "Lok 1 BR 218 0". A number
// out of range, such as speed 29 of 28, function 32 or position 9, still gets the page but hands
// over no command. Where a row expects an error, its ?go must not run either. A picture is served
// without running the command in its query.
INSTANTIATE_TEST_SUITE_P(
    Table, WebIfRequests,
    testing::Values(
        RequestRow{"Root", Get("/"), "200 OK", "url=WebIf/start.html", "", 0},
        RequestRow{"Page", Get("/WebIf/lok.html"), "200 OK",
                   "Content-Length: 14\r\n\r\nLok 1 BR 218 0$", "", 0},
        RequestRow{"PrevAtFirst", Get("/WebIf/lok.html?lok=1:cmd=prev"), "200 OK", "Lok 1 ", "", 0},
        RequestRow{"Next", Get("/WebIf/lok.html?lok=1:cmd=next"), "200 OK", "Lok 2 V 100", "", 1},
        RequestRow{"NextAtLast", Get("/WebIf/lok.html?lok=2:cmd=next"), "200 OK", "Lok 2 ", "", 1},
        RequestRow{"SpeedUp", Get("/WebIf/lok.html?lok=2:cmd=speed=up"), "200 OK", "Lok 2",
                   "speed 1 1 noramp", 1},
        RequestRow{"SpeedDownAtZero", Get("/WebIf/lok.html?lok=2:cmd=speed=down"), "200 OK",
                   "Lok 2", "", 1},
        RequestRow{"SpeedValue", Get("/WebIf/lok.html?LOK=2:CMD=SPEED=14"), "200 OK", "Lok 2",
                   "speed 1 14 ramp", 1},
        RequestRow{"SpeedOverTop", Get("/WebIf/lok.html?lok=2:cmd=speed=29"), "200 OK", "Lok 2", "",
                   1},
        RequestRow{"Direction", Get("/WebIf/lok.html?lok=2:cmd=dir"), "200 OK", "Lok 2", "dir 1 99",
                   1},
        RequestRow{"Function", Get("/WebIf/lok.html?lok=2:cmd=function3"), "200 OK", "Lok 2",
                   "function 1 3 on", 1},
        RequestRow{"FunctionOutOfRange", Get("/WebIf/lok.html?lok=2:cmd=function32"), "200 OK",
                   "Lok 2", "", 1},
        RequestRow{"LocoZero", Get("/WebIf/lok.html?lok=0:cmd=prev"), "200 OK", "Lok 1", "", 0},
        RequestRow{"LocoBeyond", Get("/WebIf/lok.html?lok=999:cmd=next"), "200 OK", "Lok 1", "", 0},
        RequestRow{"SwitchZero", Get("/WebIf/start.html?switch=0:cmd=pos=next"), "200 OK",
                   "Start 1", "", 0},
        RequestRow{"SwitchBadPosition", Get("/WebIf/start.html?switch=1:cmd=pos=9"), "200 OK",
                   "Start 1", "", 0},
        RequestRow{"SwitchUndefined", Get("/WebIf/start.html?switch=2:cmd=pos=next"), "200 OK",
                   "Start 1", "", 0},
        RequestRow{"SwitchNext", Get("/WebIf/start.html?switch=1:cmd=pos=next"), "200 OK",
                   "Start 1", "next 0", 0},
        RequestRow{"SwitchPosition", Get("/WebIf/start.html?switch=1:cmd=pos=2"), "200 OK",
                   "Start 1", "position 0 1", 0},
        RequestRow{"Go", Get("/WebIf/start.html?go"), "200 OK", "Start", "go", 0},
        RequestRow{"Stop", Get("/WebIf/start.html?stop"), "200 OK", "Start", "stop", 0},
        RequestRow{"Missing", Get("/WebIf/missing.html?go"), "404 File not found",
                   "File: WebIf/missing.html<br>", "", 0},
        RequestRow{"EscapedPath", Get("/WebIf/%3Cb%3E.html"), "404 File not found",
                   "File: WebIf/&lt;b&gt;.html<br>", "", 0},
        RequestRow{"DotDot", Get("/../x.htm"), "404 File not found", "Error 404", "", 0},
        RequestRow{"EncodedDotDot", Get("/WebIf/%2e%2e/secret.html"), "404 File not found",
                   "Error 404", "", 0},
        RequestRow{"Passwd", Get("/WebIf/../../etc/passwd.html"), "404 File not found", "Error 404",
                   "", 0},
        RequestRow{"SymlinkOut", Get("/WebIf/out.html?go"), "404 File not found",
                   "File: WebIf/out.html", "", 0},
        RequestRow{"Absolute", Get("/etc/passwd"), "404 File not found", "Error 404", "", 0},
        RequestRow{"DoubleSlash", Get("//etc/passwd.html"), "404 File not found", "Error 404", "",
                   0},
        RequestRow{"Backslash", Get("/WebIf\\start.html"), "404 File not found", "Error 404", "",
                   0},
        RequestRow{"OtherExtension", Get("/WebIf/style.css"), "404 File not found", "Error 404", "",
                   0},
        RequestRow{"ExtensionPrefix", Get("/WebIf/lok.htmlx"), "404 File not found", "Error 404",
                   "", 0},
        RequestRow{"Post",
                   "POST /WebIf/start.html?go HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Length: 4\r\n\r\nabcd",
                   "501 Server error", "Error 501", "", 0},
        RequestRow{"Bmp", Get("/WebIf/x.bmp"), "200 OK",
                   "Content-Type: image/bmp\r\nContent-Length: 10\r\n\r\nBM-picture$", "", 0},
        RequestRow{"PictureRunsNothing", Get("/WebIf/x.bmp?go"), "200 OK", "BM-picture", "", 0},
        RequestRow{"LocoPicturePlaceholder", Get("/lokbild/2"), "200 OK",
                   "image/png\r\nContent-Length: 11\r\n\r\nplaceholder$", "", 0},
        RequestRow{"LocoPictureBeyond", Get("/lokbild/3"), "404 File not found", "Error 404", "",
                   0},
        RequestRow{"CrossSiteCommand", Get("/WebIf/start.html?go", CrossSite), "403 Forbidden",
                   "Error 403", "", 0},
        RequestRow{"CrossSitePage", Get("/WebIf/start.html", CrossSite), "200 OK", "Start 1", "",
                   0},
        RequestRow{"SameOrigin",
                   Get("/WebIf/start.html?go",
                       "Host: localhost:8080\r\nSec-Fetch-Site: "
                       "same-origin\r\n"),
                   "200 OK", "Start 1", "go", 0},
        RequestRow{"ForeignHost", Get("/WebIf/start.html?go", "Host: evil.example\r\n"),
                   "400 Bad HTTP request", "Error 400", "", 0},
        RequestRow{"NoHost", Get("/WebIf/start.html?go", ""), "400 Bad HTTP request", "Error 400",
                   "", 0},
        RequestRow{
            "LongHeader",
            Get("/WebIf/start.html?go", "Host: 127.0.0.1\r\nX: " + std::string(9216, 'a') + "\r\n"),
            "400 Bad HTTP request", "Error 400", "", 0}),
    [](const testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

TEST_F(WebIfServer, ARequestInThreeWritesIsAnsweredWhole) {
    // The cuts fall inside the query and inside a header name, so neither the first nor the second
    // read holds a complete request. The server has to collect until the blank line.
    const std::string answer = Exchange(
        webIf.Address(), {"GET /WebIf/start.html?", "go HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n\r\n"});
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_EQ(host.Calls(), "go");
}

TEST_F(WebIfServer, APageOverOneMebibyteIsRefusedWithoutRunningItsCommands) {
    // 1 << 20 is 1048576, so the page is one byte over the limit.
    WriteFile(web / "big.html", std::string((1 << 20) + 1, 'x'));
    EXPECT_TRUE(Ask(Get("/WebIf/big.html?go")).starts_with("HTTP/1.1 501 Server error\r\n"));
    // The size must be found out before the commands run; otherwise "go" would have reached the
    // main window although the client got an error.
    EXPECT_EQ(host.Calls(), "");
}

TEST_F(WebIfServer, ALocoChosenBeforeTheListShrankIsClamped) {
    // Makes index 1 the current loco, the one whose record is cleared next.
    ASSERT_NE(Ask(Get("/WebIf/lok.html?lok=1:cmd=next")).find("Lok 2"), std::string::npos);
    Locos->ResetLocoRecord(1);
    Locos->ResetForOperation(false, false);
    // The request names no loco, so the page relies on the remembered index 1. That no longer
    // exists and must fall back to index 0.
    EXPECT_NE(Ask(Get("/WebIf/lok.html")).find("Lok 1 BR 218"), std::string::npos);
    EXPECT_EQ(webIf.CurrentLoco(), 0);
}

TEST_F(WebIfServer, TheSeventeenthConnectionIsRefused) {
    std::vector<std::unique_ptr<TcpClient>> open;
    // These connections send nothing and still occupy all 16 places for as long as their clients
    // exist.
    for (int n = 0; n < 16; ++n) {
        open.push_back(std::make_unique<TcpClient>());
        ASSERT_EQ(open.back()->Connect(webIf.Address(), PatienceMs), 0);
    }
    TcpClient probe;
    // The connect itself succeeds, since the operating system completes it before the server
    // decides. The refusal shows in the read below as a close.
    ASSERT_EQ(probe.Connect(webIf.Address(), PatienceMs), 0);
    uint8_t byte = 0;
    EXPECT_EQ(probe.Read(&byte, 1, PatienceMs).status, IoStatus::Closed);
    // Destroying the client closes its connection and frees one place.
    open.pop_back();
    // The server notices the close in its own time, so new requests are tried until one is served.
    EXPECT_TRUE(
        Eventually([&] { return Ask(Get("/WebIf/start.html")).starts_with("HTTP/1.1 200 OK"); }));
}

TEST_F(WebIfServer, ASilentClientIsClosedAfterTenSeconds) {
    TcpClient silent;
    ASSERT_EQ(silent.Connect(webIf.Address(), PatienceMs), 0);
    // The blank line is missing, so the server has to go on waiting for the rest of the headers.
    const std::string part = "GET /WebIf/start.html HTTP/1.1\r\n";
    silent.Write(reinterpret_cast<const uint8_t*>(part.data()), part.size(), PatienceMs);
    // The connection must be registered while the clock still stands at 0. If it were taken on
    // after the clock was moved, its ten seconds would start later and the checks below would
    // fail.
    ASSERT_TRUE(Eventually([&] { return webIf.OpenConnections() == 1; }));
    uint8_t buffer[512];
    clockMs = 9999;
    // One millisecond before the limit the connection is still open and silent. The 200 here is
    // real waiting time, independent of the test's clock.
    EXPECT_EQ(silent.Read(buffer, sizeof buffer, 200).status, IoStatus::TimedOut);
    clockMs = 10000;
    const IoResult got = silent.Read(buffer, sizeof buffer, PatienceMs);
    // At exactly 10000 ms the client gets an answer, a 400, and not just a closed connection.
    ASSERT_EQ(got.status, IoStatus::Done);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer), got.count)
                    .starts_with("HTTP/1.1 400 Bad HTTP request\r\n"));
}

// --- The template language ---

struct TemplateRow {
    const char* name;
    const char* page;
    const char* expanded;
};

// Expands tags on a layout with one loco and three turnouts. No server is started, so a failure
// here points to the template code and not to the network.
class WebIfTemplates : public testing::TestWithParam<TemplateRow> {
  protected:
    void SetUp() override {
        // The name contains the characters that HTML gives a meaning. The EscapedName row expects
        // them escaped and the ß left as it is.
        const int loco = Locos->AddLoco("<Rot & Weiß>", 3, STEPS_DCC28);
        Locos->SetFunction(loco, true, 3, true, false);
        for (int n = 0; n < 3; ++n) {
            WISSELGEGEVENS turnout = Turnouts->GetRecord(n);
            turnout.Defined = 1;
            // Turnout 1 alone is a signal, and the requested position equals the index, so type
            // and position together tell which turnout a tag has read.
            turnout.Type = n == 1 ? TURNOUT_BLOCK_SIGNAL : TURNOUT_SIMPLE;
            turnout.PositionCount = 2;
            turnout.RequestedPosition = static_cast<uint8_t>(n);
            Turnouts->SetRecord(n, turnout);
        }
    }
    WINBAAN layout;
    // Works without a host, since expanding tags hands no commands to a main window.
    TWebIf webIf{nullptr};
};

TEST_P(WebIfTemplates, Expands) {
    // ExpandTemplate finds the tags and asks the callback for the text of each one, so the parsing
    // and the layout's values meet only in this lambda.
    const std::string expanded = ExpandTemplate(
        GetParam().page, [this](std::string_view tag) { return webIf.ExpandTag(tag); });
    EXPECT_EQ(expanded, GetParam().expanded);
}

// Three turnouts are defined, so a loop body appears three times, and a tag inside it is expanded
// on each pass: "[3][3][3].". SWITCH=2 counts from 1 and selects index 1, the signal at position
// 1, giving "signal1"; without a number, index 0 is used, giving "switch0". An unknown tag leaves
// nothing behind, whereas a tag without its closing bracket stays in the page as plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, WebIfTemplates,
    testing::Values(
        TemplateRow{"PlainLessThan", "a<b", "a<b"},
        TemplateRow{"TrailingLessThanDropped", "a<", "a"},
        TemplateRow{"LessThanBeforeTag", "<<%LOKNUMBER>", "<<%LOKNUMBER>"},
        TemplateRow{"LoopOverTurnouts", "<%FOREACHSWITCH>X<%END>", "XXX"},
        TemplateRow{"LoopBodyExpandedOnce", "<%FOREACHSWITCH>[<%NRSWITCHES>]<%END>.", "[3][3][3]."},
        TemplateRow{"FunctionOn", "<%LOKFUNCTION03>/<%LOKFUNCTION04>", "on/off"},
        TemplateRow{"EscapedName", "<%LOKNAME>", "&lt;Rot &amp; Weiß&gt;"},
        TemplateRow{"Picture", "<%LOKIMG>", "/lokbild/1"},
        TemplateRow{"Steps", "<%LOKSPEED>/<%LOKSPEEDSTEP>", "0/28"},
        TemplateRow{"TurnoutByNumber", "<%SWITCH=2><%SWITCHTYPE><%SWITCHPOS>", "signal1"},
        TemplateRow{"TurnoutWithoutNumber", "<%SWITCH=><%SWITCHTYPE><%SWITCHPOS>", "switch0"},
        TemplateRow{"UnknownTag", "a<%NOTHING>b", "ab"},
        TemplateRow{"UnclosedTag", "a<%LOKNAME", "a<%LOKNAME"}),
    [](const testing::TestParamInfo<TemplateRow>& info) { return std::string(info.param.name); });

// --- The access file ---

struct AccessRow {
    const char* name;
    const char* text;
    // Whether the text is accepted. It also decides about the error text, which must be empty
    // exactly when this is true.
    bool read;
    const char* bind;
    // The list expected afterwards: the entries of an accepted text, or the one set before the
    // call if the text is refused.
    std::vector<std::string> allowList;
};

class WebIfAccessFile : public testing::TestWithParam<AccessRow> {};

TEST_P(WebIfAccessFile, ReadsWholeOrChangesNothing) {
    ListenerSettings listener;
    // A list that none of the texts contains. If it is still there afterwards, the parser left the
    // settings alone; if the text was accepted, it must have been replaced.
    listener.allowList = {"10.0.0.1"};
    std::string error;
    EXPECT_EQ(ParseWebIfAccess(GetParam().text, listener, error), GetParam().read);
    // In the BadMask row a valid bind line comes before the bad one, and the address must still be
    // the default. Values may therefore be stored only once the whole text has been read.
    EXPECT_EQ(listener.bind.host, GetParam().bind);
    EXPECT_EQ(listener.allowList, GetParam().allowList);
    EXPECT_EQ(error.empty(), GetParam().read) << error;
}

// The empty text is accepted and clears the list. The LanWithList row mixes both kinds of line end
// with a comment, a blank line and spaces around the equals sign, and its two allow lines add up
// instead of replacing one another. A mask of 33 exceeds the 32 bits of an IPv4 address, and one
// unknown key is enough to refuse the text.
INSTANTIATE_TEST_SUITE_P(
    Table, WebIfAccessFile,
    testing::Values(
        AccessRow{"Empty", "", true, "127.0.0.1", {}},
        AccessRow{"LanWithList",
                  "# at the layout\r\nbind=0.0.0.0\r\n\nallow = 192.168.1.0/24\n"
                  "allow=192.168.2.7\n",
                  true,
                  "0.0.0.0",
                  {"192.168.1.0/24", "192.168.2.7"}},
        AccessRow{
            "BadBind", "allow=192.168.2.7\nbind=everywhere\n", false, "127.0.0.1", {"10.0.0.1"}},
        AccessRow{
            "BadMask", "bind=0.0.0.0\nallow=192.168.1.0/33\n", false, "127.0.0.1", {"10.0.0.1"}},
        AccessRow{"UnknownKey", "port=80\n", false, "127.0.0.1", {"10.0.0.1"}}),
    [](const testing::TestParamInfo<AccessRow>& info) { return std::string(info.param.name); });

}  // namespace
