/*
 * Runs a TEcos driver against a station played over TCP and checks the exact command text it
 * sends, the result and error text it draws from the answers, and what it reports when the station
 * speaks unasked. The EcosStation fixture connects the driver, StartUp() feeds it the object
 * lists, and Forget() then hides that traffic from Received(). Answers are registered under the
 * text of a command, and each timeout test moves a manual clock while the call waits on another
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "support/Eventually.h"
#include "support/RecordingStationReports.h"
#include "support/SavedGlobals.h"
#include "support/SimulatedStation.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The END line carries the result: 0 (OK) by default, or a code with a text, such as 25 (no
// control) for a refusal. A body has to bring its own line breaks.
std::string Reply(const std::string& command, const std::string& body = "", const std::string& end = "0 (OK)") {
    return "<REPLY " + command + ">\r\n" + body + "<END " + end + ">\r\n";
}

// An ECoS on loopback TCP with two accessories, one loco of the loco list and an S88 and a
// RailCom module; the driver's clock stands well past its start.
class EcosStation : public testing::Test {
  protected:
    EcosStation() {
        Options.Slots[0].EcosExtraCommand = 1;
        locos_.AddLoco("Lok A", 3, STEPS_DCC128);
        // Start-up links the station's locos to this list by name, so it has to be in place before
        // InitStation().
        previousLocos_ = StoresOfStations.locos.exchange(&locos_);
        EXPECT_EQ(driver_.Connect("127.0.0.1"), 1);
        // Connect() can succeed before the station has accepted the peer, so the tests start only
        // once it has one.
        EXPECT_TRUE(Eventually([this] { return station_.HasPeer(); }));
    }
    ~EcosStation() override { StoresOfStations.locos = previousLocos_; }

    void Answer(const std::string& command, const std::string& reply) {
        station_.Answer(Bytes(command), Bytes(reply));
    }
    void AnswerOk(const std::string& command, const std::string& body = "") {
        Answer(command, Reply(command, body));
    }
    void AnswerStartUp() {
        for (const char* id : {"1", "20000", "20001", "1000", "100", "200"})
            AnswerOk(std::string("request(") + id + ", view)");
        AnswerOk("get(11, size)", "11 size[2]\r\n");
        AnswerOk("queryObjects(11, nr[0, 1], addr, name1, name2, name3)",
                 "20000 addr[5] name1[\"W 1\"] name2[\"links\"] name3[\"Bf \"\"Nord\"\"\"]\r\n"
                 "20001 addr[6] name1[\"W 2\"] name2[\"\"] name3[\"\"]\r\n");
        AnswerOk("get(10, size)", "10 size[2]\r\n");
        AnswerOk("queryObjects(10, nr[0, 1], addr, protocol, name)",
                 "1000 addr[3] protocol[DCC128] name[\"Lok A\"]\r\n1001 addr[4] protocol[MM28] name[\"Lok B\"]\r\n");
        AnswerOk("get(26, size)", "26 size[2]\r\n");
        AnswerOk("queryObjects(26, ports)", "100 ports[16]\r\n200 ports[16]\r\n");
    }
    // With statePoll left false the module states are not asked for, so no answers are prepared
    // for them.
    void StartUp(bool statePoll = false) {
        AnswerStartUp();
        ASSERT_EQ(driver_.InitStation(bytes_.data(), static_cast<int>(bytes_.size()), 16, statePoll), 0);
        Forget();
    }
    // What arrived since the last Forget().
    std::string Received() const {
        const std::vector<uint8_t> bytes = station_.Received();
        return {bytes.begin() + static_cast<long>(std::min(seen_, bytes.size())), bytes.end()};
    }
    void Forget() { seen_ = station_.Received().size(); }
    void Push(const std::string& text) { ASSERT_TRUE(station_.Push(Bytes(text))); }

    SavedValue<OPTIES> savedOptions_{Options};
    SimulatedStation station_{SimulatedStation::Transport::Tcp};
    RecordingStationReports reports_;
    ManualClock clock_{100000};
    TLoks locos_;
    TLoks* previousLocos_ = nullptr;
    size_t seen_ = 0;
    std::vector<std::tuple<int, int, std::string>> detections_;
    std::array<std::atomic<uint8_t>, 8> bytes_{};
    // Built last, because it needs the port of station_, and destroyed first, so its callback
    // cannot run into a detections_ that is gone.
    TEcos driver_{reports_, clock_, station_.Port(),
                  [this](int sensor, int address, const char* tag) { detections_.emplace_back(sensor, address, tag); }};
};

TEST_F(EcosStation, StartUpReadsTheThreeListsAndViewsWhatItUses) {
    AnswerStartUp();
    AnswerOk("get(100, state)", "100 state[0x0001]\r\n");
    AnswerOk("get(200, state)", "200 state[0x0000]\r\n");
    ASSERT_EQ(driver_.InitStation(bytes_.data(), 8, 16, true), 0);
    EXPECT_EQ(driver_.AccessoryCount(), 2);
    EXPECT_EQ(driver_.LocoCount(), 2);
    EXPECT_EQ(driver_.ModuleCount(), 2);
    EXPECT_EQ(driver_.LocoAt(0).Loco, 0);  // linked by name to loco 1 of the loco list
    EXPECT_EQ(driver_.LocoAt(1).Loco, EcosLocoEntry::NoLoco);
    EXPECT_EQ(driver_.LocoAt(1).Protocol, "MM28");
    std::string label;
    ASSERT_TRUE(driver_.FormatLocoLabel(1, label));
    EXPECT_EQ(label, "Lok B (4)");
    // The order is fixed: each list is asked for its size, then for its entries, and then come the
    // views of the objects in use. Loco 1001 is listed but not linked, so it gets no view. The two
    // state queries at the end come from the true passed to InitStation().
    EXPECT_EQ(Received(),
              "request(1, view)get(11, size)queryObjects(11, nr[0, 1], addr, name1, name2, name3)"
              "request(20000, view)request(20001, view)get(10, size)"
              "queryObjects(10, nr[0, 1], addr, protocol, name)request(1000, view)get(26, size)"
              "queryObjects(26, ports)request(100, view)request(200, view)get(100, state)get(200, state)");
    // State 0x0001 is reversed to 0x8000, whose upper byte goes to bytes_[0].
    EXPECT_EQ(bytes_[0].load(), 0x80);  // contact 1 of module 100
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(EcosStation, ALocoCommandTakesControlOnceAndSendsItsFunctionsTogether) {
    StartUp();
    AnswerOk("request(1000, control, force)");
    AnswerOk("set(1000, speed[127])");
    // The three functions go out as one message with a line each, and the station answers with one
    // REPLY block per line.
    Answer("set(1000, func[1, 1])\nset(1000, func[2, 0])\nset(1000, func[3, 1])\n",
           Reply("set(1000, func[1, 1])") + Reply("set(1000, func[2, 0])") + Reply("set(1000, func[3, 1])"));
    // In the mask, 0x40000000 stands for the speed and 0x0E for functions 1 to 3. The bits 0x0A
    // have 1 and 3 set, so function 2 is switched off.
    EXPECT_EQ(driver_.zetLok(0, DECODER_DCC128, 127, false, 0x0A, 0x4000000Eu), 0);
    EXPECT_EQ(Received(),
              "request(1000, control, force)\nset(1000, speed[127])\n"
              "set(1000, func[1, 1])\nset(1000, func[2, 0])\nset(1000, func[3, 1])\n");
    Forget();
    AnswerOk("set(1000, dir[0])");
    // 0x80000000 marks a change of direction alone, so no speed goes out although one is passed.
    // Control is still held from the first call and is not requested again.
    EXPECT_EQ(driver_.zetLok(0, DECODER_DCC128, 0, true, 0, 0x80000000u), 0);
    EXPECT_EQ(Received(), "set(1000, dir[0])\n");
}

TEST_F(EcosStation, ARefusedControlIsAskedForAgain) {
    StartUp();
    AnswerOk("request(1000, control, force)");
    // The refusal clears UnderControl, so the next command for this loco has to request control
    // again. The text in brackets becomes the error text.
    Answer("set(1000, speed[2])", Reply("set(1000, speed[2])", "", "25 (no control)"));
    EXPECT_EQ(driver_.zetLok(0, DECODER_DCC128, 1, false, 0, 0x40000000u), TEcos::ResultControlRefused);
    EXPECT_EQ(driver_.GetErrorText(), "no control");
    EXPECT_FALSE(driver_.LocoAt(0).UnderControl);
}

TEST_F(EcosStation, AccessoriesGoByObjectOrBySwitchCommand) {
    StartUp();
    AnswerOk("request(20000, control, force)");
    AnswerOk("set(20000, state[1])");
    AnswerOk("release(20000, control)");
    AnswerOk("set(11, switch[MOT5r])");
    // With object id 20000 the accessory is taken under control, switched and released. With 0 in
    // that place the address goes into a switch command, and the unsupported last value 5 is
    // refused without sending anything.
    EXPECT_EQ(driver_.SendAccessory({5, 1, 0, 20000, 200, 2}), 0);
    EXPECT_EQ(driver_.SendAccessory({5, 0, 1, 0, 200, 0}), 0);
    EXPECT_EQ(driver_.SendAccessory({5, 0, 1, 0, 200, 5}), ResultNotSupported);
    EXPECT_EQ(Received(), "request(20000, control, force)set(20000, state[1])release(20000, control)set(11, switch[MOT5r])");
}

TEST_F(EcosStation, AMissingReplyTimesOutOnTheDriversClockAndALateOneIsDropped) {
    std::atomic<int> result{0};
    std::thread caller([&] { result = driver_.SendGo(); });
    // The clock may only be moved once the call waits on it, or the step would not count towards
    // its timeout.
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0 && !station_.Received().empty(); }));
    clock_.Advance(TEcos::ReplyWaitMs);
    caller.join();
    EXPECT_EQ(result.load(), ResultReadTimedOut);
    EXPECT_EQ(driver_.GetErrorText(), "Timeout");

    // The late REPLY of the go ends no later wait.
    Push(Reply("set(1, go)"));
    std::thread stopper([&] { result = driver_.SendStop(); });
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0 && station_.Received().size() > 10; }));
    clock_.Advance(TEcos::ReplyWaitMs);
    stopper.join();
    // Had the late reply been taken for the answer to the stop, this would be 0.
    EXPECT_EQ(result.load(), ResultReadTimedOut);
}

TEST_F(EcosStation, ErrorsOfTheEndLineAreTheResult) {
    Answer("set(1, go)", Reply("set(1, go)", "", "15 (unknown option at 7)"));
    EXPECT_EQ(driver_.SendGo(), 15);
    EXPECT_EQ(driver_.GetErrorText(), "unknown option at 7");
    // The END line says OK, but the body has count instead of size, so the missing value alone
    // makes the result a syntax error.
    Answer("get(10, size)", Reply("get(10, size)", "10 count[2]\r\n"));
    EXPECT_EQ(driver_.QueryLocos(), TEcos::ResultSyntax);
    EXPECT_EQ(driver_.GetErrorText(), "Syntax");
}

TEST_F(EcosStation, ANameWithQuotesBracketsAndALineBreakMakesOneCommand) {
    // The name's inner quotes are doubled and its line break is a space. Unquoted, the bracket in
    // it could end the command early.
    const std::string create = "create(10, addr[3], name[\"Re \"\"4\"\"]) x\"], protocol[DCC128], append)";
    Answer(create, Reply(create, "10 id[1002]\r\n"));
    EXPECT_EQ(driver_.CreateLoco("Re \"4\"])\nx", 3, STEPS_DCC128), 0);
    EXPECT_EQ(Received(), create);
}

TEST(EcosWithoutStation, EveryCommandIsNotActive) {
    RecordingStationReports reports;
    // Connect() is not called on this driver, so commands come back with ResultNotActive instead
    // of waiting for a reply.
    TEcos driver(reports);
    EXPECT_EQ(driver.SendGo(), TEcos::ResultNotActive);
    EXPECT_EQ(driver.GetErrorText(), "Nicht Aktiv");
    EcosInfo info;
    EXPECT_EQ(driver.GetInfo(info), TEcos::ResultNotActive);
}

// What the station tells, one block per row, after the start-up.
struct EventRow {
    const char* what;
    std::string block;
    std::vector<std::string> reports;
};

class EcosEvents : public EcosStation, public testing::WithParamInterface<EventRow> {};

TEST_P(EcosEvents, AreReportedAsTheStationTellsThem) {
    StartUp();
    Push(GetParam().block);
    // Nothing can be polled for when no report is due, so the status 0 of a second block ends the
    // wait; it must then be the only line.
    if (GetParam().reports.empty()) {
        // A marker block behind it shows that the row's block was read.
        Push("<EVENT 1>\r\n1 status[STOP]\r\n<END 0 (OK)>\r\n");
        ASSERT_TRUE(Eventually([&] { return !reports_.Lines().empty(); }));
        EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"status 0"});
        return;
    }
    ASSERT_TRUE(Eventually([&] { return reports_.Lines().size() >= GetParam().reports.size(); }));
    EXPECT_EQ(reports_.Lines(), GetParam().reports);
}

// In a loco line the third number is the speed, the fourth the function bits and the next to last
// the changed mask in hex. Functions add up within a block: func 3 gives 8 and func 12 adds 4096,
// hence 4104 with mask 1008. Loco 1005 is not in the station's list and causes no report. For an
// accessory, position[wrong] ends in 0 and position[ok] in 1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EcosEvents,
    testing::Values(
        EventRow{"Go", "<EVENT 1>\r\n1 status[GO]\r\n<END 0 (OK)>\r\n", {"status 1"}},
        EventRow{"Shutdown", "<EVENT 1>\r\n1 status[SHUTDOWN]\r\n<END 0 (OK)>\r\n", {"status 99"}},
        EventRow{"OtherStatus", "<EVENT 1>\r\n1 status[STOP]\r\n<END 0 (OK)>\r\n", {"status 0"}},
        EventRow{"State", "<EVENT 100>\r\n100 state[0x0001]\r\n<END 0 (OK)>\r\n", {"changed"}},
        EventRow{"Speed", "<EVENT 1000>\r\n1000 speed[64]\r\n<END 0 (OK)>\r\n", {"loco -1 0 64 0 0 40000000 127"}},
        EventRow{"Functions", "<EVENT 1000>\r\n1000 func[3, 1]\r\n1000 func[12,1]\r\n<END 0 (OK)>\r\n",
                 {"loco -1 0 0 8 0 8 127", "loco -1 0 0 4104 0 1008 127"}},
        EventRow{"Direction", "<EVENT 1000>\r\n1000 dir[1]\r\n<END 0 (OK)>\r\n", {"loco -1 0 0 0 0 80000000 127"}},
        EventRow{"UnlistedLoco", "<EVENT 1005>\r\n1005 speed[64]\r\n<END 0 (OK)>\r\n", {}},
        EventRow{"ControlLost", "<EVENT 1000>\r\n1000 msg[CONTROL_LOST]\r\n<END 0 (OK)>\r\n", {}},
        EventRow{"AccessoryState", "<EVENT 20000>\r\n20000 state[1]\r\n<END 0 (OK)>\r\n", {"turnout -1 20000 1 1"}},
        EventRow{"PositionWrong", "<EVENT 20000>\r\n20000 position[wrong]\r\n<END 0 (OK)>\r\n", {"turnout -1 20000 0 0"}},
        EventRow{"PositionOk", "<EVENT 20001>\r\n20001 position[ok]\r\n<END 0 (OK)>\r\n", {"turnout -1 20001 0 1"}},
        EventRow{"ForeignReply", "<REPLY set(1, go)>\r\n<END 0 (OK)>\r\n", {}},
        EventRow{"Garbage", "hello\r\n<HELLO 1>\r\n", {}}),
    [](const testing::TestParamInfo<EventRow>& info) { return std::string(info.param.what); });

TEST_F(EcosStation, ModuleStatesFillTheBusAndRailComNamesTheLoco) {
    StartUp();
    Push("<EVENT 100>\r\n100 state[0x8001]\r\n<END 0 (OK)>\r\n"
         "<EVENT 200>\r\n200 railcom[2, 1234, 0]\r\n<END 0 (OK)>\r\n");
    // RailCom goes to the detection callback and adds no report, so two blocks give one of each.
    ASSERT_TRUE(Eventually([&] { return reports_.Count() == 1 && detections_.size() == 1; }));
    // 0x8001 stays the same when reversed: contact 1 is the top bit of byte 0 and contact 16 the
    // lowest bit of byte 1.
    EXPECT_EQ(bytes_[0].load(), 0x80);
    EXPECT_EQ(bytes_[1].load(), 0x01);
    // Module 200 follows the last S88 module 100: sensor (200 + 101 - 300) * 16 + 2 + 16.
    EXPECT_EQ(detections_.front(), std::make_tuple(34, 1234, std::string("Ecos RailCom")));
}

TEST_F(EcosStation, ALocosOwnCommandComingBackIsNotReported) {
    StartUp();
    AnswerOk("request(1000, control, force)");
    AnswerOk("set(1000, speed[64])");
    // The driver remembers this command for OwnCommandEchoMs. As the clock stands still, the speed
    // event that follows counts as its echo, and the GO behind it shows that the event was read
    // without a report.
    ASSERT_EQ(driver_.zetLok(0, DECODER_DCC128, 64, false, 0, 0x40000000u), 0);
    Push("<EVENT 1000>\r\n1000 speed[64]\r\n<END 0 (OK)>\r\n<EVENT 1>\r\n1 status[GO]\r\n<END 0 (OK)>\r\n");
    ASSERT_TRUE(Eventually([&] { return !reports_.Lines().empty(); }));
    EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"status 1"});
    // One millisecond past the limit, a speed event counts as news from the station again.
    clock_.Advance(TEcos::OwnCommandEchoMs + 1);
    Push("<EVENT 1000>\r\n1000 speed[30]\r\n<END 0 (OK)>\r\n");
    ASSERT_TRUE(Eventually([&] { return reports_.Lines().size() == 2; }));
    EXPECT_EQ(reports_.Lines().back(), "loco -1 0 30 0 0 40000000 127");
}

}  // namespace
