// The steps of a command station's thread taken one at a time by the test, on a clock of its
// own: the report rings, the turnout queue, the status reports and the generic operations.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Log.h"
#include "model/Opties.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/FakeStationDriver.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// The command-station and turnout log lines without their time.
class StationLog {
  public:
    // Logger is global, so one StationLog can be in use at a time, and it holds just what is
    // logged after its creation. The destructor closes the log before folder_, a member, goes
    // away.
    StationLog() { Logger.On(LOG_COM | LOG_MGN, {}, (folder_ / "Quorailix.log").string()); }
    ~StationLog() { Logger.Off(); }
    std::vector<std::string> Lines() const {
        std::ifstream in(folder_ / "Quorailix.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            for (const char* label : {"  COM  ", "  MGN  "}) {
                const size_t at = line.find(label);
                // The label is seven characters with its spaces, so the message starts at at + 7.
                if (at != std::string::npos) lines.push_back(line.substr(at + 7));
            }
        }
        return lines;
    }
    // The text has to match a whole message, and the log is read again on each call.
    bool Has(const std::string& text) const {
        for (const std::string& line : Lines())
            if (line == text) return true;
        return false;
    }

  private:
    ScratchFolder folder_{"stationsteps"};
};

// An XpressNet station in slot 0 on a serial port, with the fake driver and a manual clock.
class StationSteps : public testing::Test {
  protected:
    // Options is global and is reset before the station is built, so that settings of an earlier
    // test do not reach it. Maker fills in driver_, which the tests then use to steer the station
    // and which is not owned here.
    StationSteps() {
        Options = OPTIES();
        station_ = std::make_unique<TInterface>(TestConnection(0, "/dev/ttyUSB0", FAMILY_XPRESSNET, 1),
                                                FakeStationDriver::Maker(driver_), clock_);
    }
    // The station goes first, while the options, clock and window it works with are still there.
    ~StationSteps() override {
        station_.reset();
        Options = OPTIES();
    }

    // Reports GO and applies it, as a station that was switched on at its own keys.
    void EnterGo() {
        // Posting only queues the status; ProcessEvents applies it. A failed ASSERT here leaves
        // this helper, not the calling test.
        station_->PostStatusEvent(STATION_GO);
        station_->ProcessEvents(clock_.Now(), false);
        ASSERT_TRUE(station_->GoActive());
    }

    RecordingMainWindow window_;
    // Time stands still until a test calls Advance, so time limits expire exactly when the test
    // wants them to.
    ManualClock clock_{100000};
    FakeStationDriver* driver_ = nullptr;
    std::unique_ptr<TInterface> station_;
};

TEST(ReportRing, HoldsEveryPlaceAndCountsWhatDoesNotFit) {
    ReportRing<int, 4> ring;
    int entry = 0;
    size_t place = 0;
    EXPECT_FALSE(ring.Take(entry, place));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(ring.Put(i));
    // A ring of four really holds four: no place is kept free to tell full from empty.
    EXPECT_EQ(ring.Count(), 4u);
    EXPECT_FALSE(ring.Put(5));
    EXPECT_FALSE(ring.Put(6));
    // Asking for the lost count also clears it, so a loss is reported once.
    EXPECT_EQ(ring.TakeLostCount(), 2);
    EXPECT_EQ(ring.TakeLostCount(), 0);
    // In order, wrapping round the end.
    ASSERT_TRUE(ring.Take(entry, place));
    EXPECT_EQ(entry, 1);
    EXPECT_TRUE(ring.Put(7));
    std::vector<int> rest;
    while (ring.Take(entry, place))
        rest.push_back(entry);
    EXPECT_EQ(rest, (std::vector<int>{2, 3, 4, 7}));
    // The 7 went into place 0, freed by taking the 1; the failing last Take leaves place as it
    // was.
    EXPECT_EQ(place, 0u);
    EXPECT_TRUE(ring.Empty());
}

TEST_F(StationSteps, AFullRingLosesTheRestOfABurstAndSaysSoOnce) {
    // Without this option the reports would be logged but not queued, and the ring could not fill
    // up.
    Options.Slots[0].FollowStationLocoControl = 1;
    StationLog log;
    driver_->ReportFromReaderThread([](StationReports& reports) {
        for (int i = 0; i < TInterface::RingSize + 44; ++i)
            reports.PostLocoEvent(3, 0, 10, 0, 1, 0x40000000, 127);
    });
    // The first call empties the ring and reports the loss. The second must not report it again,
    // so the list below has a single line.
    station_->ProcessEvents(clock_.Now(), false);
    station_->ProcessEvents(clock_.Now(), false);
    const std::vector<RecordingMainWindow::Line> expected = {{"I0: 44 Meldungen verloren", 1}};
    EXPECT_EQ(window_.Copy(&RecordingMainWindow::messages), expected);
    EXPECT_TRUE(log.Has("I0: 44 Meldungen verloren"));
    EXPECT_TRUE(log.Has("Verwerk Lokevent[255]"));
    EXPECT_FALSE(log.Has("Verwerk Lokevent[0]") && log.Has("Verwerk Lokevent[256]"));
}

TEST_F(StationSteps, WhileAFollowOptionIsOffItsReportsAreLoggedButNotQueued) {
    StationLog log;
    driver_->ReportFromReaderThread([](StationReports& reports) {
        // Ten more than the ring holds: had they been queued, a message about lost reports would
        // have appeared.
        for (int i = 0; i < TInterface::RingSize + 10; ++i) {
            reports.PostLocoEvent(3, 0, 10, 0, 1, 0x40000000, 127);
            reports.PostTurnoutEvent(5, 0, 1, 1);
        }
    });
    station_->ProcessEvents(clock_.Now(), false);
    EXPECT_TRUE(window_.Copy(&RecordingMainWindow::messages).empty());
    EXPECT_TRUE(log.Has("Set Lokevent[0] adres=3, idx=0, speed=10, funkties=0, dir=1, "
                        "veranderd=40000000"));
    EXPECT_TRUE(log.Has("Set Wisselevent[0] adres=5, id=0, stand=1"));
    EXPECT_FALSE(log.Has("Verwerk Lokevent[0]"));
}

// --- The turnout queue ---

struct QueueCase : NamedCase {
    int type;
    int driverResult;
    int expectedResult;  // of the sending step
    TurnoutCommandStation::QueueState stateAfter;
    int pendingAfter;
    const char* logLine;  // of the sending step, or null
};

// Links a set of turnouts to the station for one queue. The options are set here, after the base
// constructor has reset them, and the link is cut before the base destructor deletes the station.
class TurnoutQueueSteps : public StationSteps, public testing::WithParamInterface<QueueCase> {
  protected:
    TurnoutQueueSteps() {
        Options.TurnoutInitialisation = 2;
        Options.Slots[0].TurnoutPulseMs = 150;
        turnouts_.SetCommandStation(0, station_.get());
    }
    ~TurnoutQueueSteps() override { turnouts_.SetCommandStation(0, nullptr); }

    void Define(int type) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(type));
        for (int a = 0; a < 4; ++a)
            record.Addresses[a] = static_cast<int16_t>(5 + a);
        record.Protocol = 1;
        turnouts_.SetRecord(0, record);
        turnouts_.Reset(true, false);
    }
    int Step() { return station_->ProcessTurnoutQueue(turnouts_, clock_.Now()); }

    WISSELS turnouts_;
};

// Setting a position only marks the turnout and counts it; the commands go out in later steps. The
// first step just moves the queue to Send, the second calls the driver. The log is opened after
// the request, so it covers the steps alone.
TEST_P(TurnoutQueueSteps, OneStepAtATimeWithoutWaiting) {
    const QueueCase& c = GetParam();
    Define(c.type);
    driver_->accessoryResult = c.driverResult;
    ASSERT_TRUE(turnouts_.SetTurnoutPosition(0, 1, false, true));
    ASSERT_EQ(station_->PendingTurnouts(), 1);
    StationLog log;

    EXPECT_EQ(Step(), 0);  // it sees the work
    EXPECT_EQ(station_->GetQueueState(), TurnoutCommandStation::QueueState::Send);
    EXPECT_EQ(Step(), c.expectedResult);
    EXPECT_EQ(station_->GetQueueState(), c.stateAfter);
    EXPECT_EQ(station_->PendingTurnouts(), c.pendingAfter);
    if (c.logLine != nullptr) {
        EXPECT_TRUE(log.Has(c.logLine)) << c.logLine;
        EXPECT_EQ(window_.Copy(&RecordingMainWindow::messages),
                  (std::vector<RecordingMainWindow::Line>{{c.logLine, 1}}));
    }
    // The status bar shows the count after every sending step.
    const std::vector<RecordingMainWindow::PanelText> panel = {
        {2, std::to_string(c.pendingAfter)}};
    // One entry only: the step that merely saw the work did not touch the panel.
    EXPECT_EQ(window_.Copy(&RecordingMainWindow::statusPanels), panel);
    if (c.stateAfter != TurnoutCommandStation::QueueState::Pulse) return;

    // The pulse runs its length on the clock, not a millisecond less.
    EXPECT_EQ(station_->PulseLength(), 150);
    clock_.Advance(150);
    // At exactly 150 the pulse still runs and at 151 it ends. Both steps return
    // ResultPulseRunning, so the end shows in the queue state and not in the result.
    EXPECT_EQ(Step(), ResultPulseRunning);
    EXPECT_EQ(station_->GetQueueState(), TurnoutCommandStation::QueueState::Pulse);
    clock_.Advance(1);
    EXPECT_EQ(Step(), ResultPulseRunning);
    EXPECT_EQ(station_->GetQueueState(), TurnoutCommandStation::QueueState::Send);
}

// A driver error is returned unchanged and shown in decimal, 0x1A as 26, and turnout 0 is shown as
// 1. The queue then stays in Send with the turnout still counted, so the command is not lost. Only
// a sent command starts a pulse.
INSTANTIATE_TEST_SUITE_P(
    Results, TurnoutQueueSteps,
    testing::Values(
        QueueCase{{"SentAndDone"}, TURNOUT_SIMPLE, 0, ResultCommandSent,
                  TurnoutCommandStation::QueueState::Pulse, 0, nullptr},
        // A four-coil slip sets its position in two commands: after the first it stays.
        QueueCase{{"AnotherStepToCome"}, TURNOUT_SLIP_FOUR_COILS, 0, ResultCommandSent,
                  TurnoutCommandStation::QueueState::Pulse, 1, nullptr},
        QueueCase{{"TheDriverFails"}, TURNOUT_SIMPLE, 0x1A, 0x1A,
                  TurnoutCommandStation::QueueState::Send, 1,
                  "Fehler (26) beim Schalten der Weiche 1"}),
    testing::PrintToStringParamName());

TEST_F(StationSteps, AQueueWithNothingLeftSwitchesTheOutputOffAndGoesIdle) {
    WISSELS turnouts;
    station_->IncrementPendingTurnouts();  // counted, but nothing is marked
    StationLog log;
    EXPECT_EQ(station_->ProcessTurnoutQueue(turnouts, clock_.Now()), 0);
    // The search in Send finds no marked turnout although one was counted. The count is put back
    // to 0, which lets the queue go idle.
    EXPECT_EQ(station_->ProcessTurnoutQueue(turnouts, clock_.Now()), 0);
    EXPECT_EQ(station_->PendingTurnouts(), 0);
    EXPECT_EQ(station_->GetQueueState(), TurnoutCommandStation::QueueState::Idle);
    EXPECT_EQ(driver_->Journal(), std::vector<std::string>{"off 0"});
    EXPECT_TRUE(log.Has("Fout in tellen aantal wissels omzetten (0)"));
}

// --- Status reports ---

struct StatusCase : NamedCase {
    int16_t status;
    bool inGo;
    std::vector<RecordingMainWindow::Posted> posted;
    bool goAfter;
};

class StatusReports : public StationSteps, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusReports, StartOrStopOperationInTheMainWindow) {
    const StatusCase& c = GetParam();
    if (c.inGo) EnterGo();
    // EnterGo makes the station post messages of its own; these must not count towards the case.
    window_.posted.clear();
    StationLog log;
    driver_->ReportFromReaderThread([&](StationReports& reports) { reports.PostStatusEvent(c.status); });
    station_->ProcessEvents(clock_.Now(), false);
    EXPECT_EQ(window_.Copy(&RecordingMainWindow::posted), c.posted);
    EXPECT_EQ(station_->GoActive(), c.goAfter);
    EXPECT_TRUE(log.Has("Statusevent status=" + std::to_string(c.status)));
}

const RecordingMainWindow::Posted StartGo{WM_START_OPERATION, 1, 1};
const RecordingMainWindow::Posted ModeGo{WM_SET_MODE, int16_t(OperatingMode::GO), 0};
const RecordingMainWindow::Posted StopOp{WM_STOP_OPERATION, 1, 0};
const RecordingMainWindow::Posted ModeStop{WM_SET_MODE, int16_t(OperatingMode::STOP), 0};

// GO posts only when the station was not in GO yet, while STOP posts in either state. The other
// three end GO without posting anything. The order of the messages counts too: the start or stop
// comes before the mode.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusReports,
    testing::Values(StatusCase{{"GoOutsideGo"}, STATION_GO, false, {StartGo, ModeGo}, true},
                    StatusCase{{"GoInGo"}, STATION_GO, true, {}, true},
                    StatusCase{{"Stop"}, STATION_STOP, true, {StopOp, ModeStop}, false},
                    StatusCase{{"StopOutsideGo"}, STATION_STOP, false, {StopOp, ModeStop}, false},
                    StatusCase{{"EmergencyStop"}, STATION_EMERGENCY_STOP, true, {}, false},
                    StatusCase{{"ShutDown"}, STATION_SHUT_DOWN, true, {}, false},
                    StatusCase{{"Gone"}, STATION_GONE, true, {}, false}),
    testing::PrintToStringParamName());

// --- The generic operations ---

TEST_F(StationSteps, ReadingNoSensorBytesIsRefusedWithoutACall) {
    StationLog log;
    std::atomic<uint8_t> bytes[2]{};
    EXPECT_EQ(station_->ReadSensors(0, 0, bytes), -1);
    EXPECT_EQ(station_->ReadSensors(-3, 0, bytes), -1);
    EXPECT_TRUE(driver_->Journal().empty());
    EXPECT_TRUE(log.Lines().empty());
    // A count of two shows that a valid call does reach both the driver and the log; zero and
    // negative counts reach neither.
    EXPECT_EQ(station_->ReadSensors(2, 0, bytes), 0);
    EXPECT_EQ(driver_->Journal(), std::vector<std::string>{"read 2"});
    EXPECT_TRUE(log.Has("Meldcmd   2 -> 0"));
}

TEST_F(StationSteps, TheClockGoesOutAsHowManyTimesFasterThanRealTime) {
    struct Case {
        int secondsPerModelMinute;
        int factor;
    };
    std::vector<std::string> expected;
    // The factor is 60 divided by the seconds, without the fraction: 7 gives 8. Above 60 seconds
    // it drops to 0, and 0 seconds gives 0 as well instead of a division by zero.
    for (const Case c : {Case{1, 60}, Case{2, 30}, Case{7, 8}, Case{60, 1}, Case{61, 0},
                         Case{600, 0}, Case{0, 0}}) {
        EXPECT_EQ(station_->SendClock(12, 30, c.secondsPerModelMinute), 0);
        expected.push_back("clock 12:30 " + std::to_string(c.factor));
    }
    EXPECT_EQ(driver_->Journal(), expected);
}

TEST_F(StationSteps, VersionTextsWithoutADeviceAndOnAFailure) {
    std::string text;
    // A port named "none" is a valid setup without a device, so the call succeeds. The second
    // station has a port but gets no driver, which is an error; the text is filled in then too.
    TInterface none(TestConnection(1, "none", FAMILY_XPRESSNET, 1), NoDriver());
    EXPECT_EQ(none.GetVersionText(text), 0);
    EXPECT_EQ(text, "Kein Interface");
    TInterface unbuilt(TestConnection(1, "/dev/ttyUSB1", FAMILY_BIDIB, 1), NoDriver());
    EXPECT_EQ(unbuilt.LastError(), TInterface::ResultNoDriver);
    EXPECT_NE(unbuilt.GetVersionText(text), 0);
    EXPECT_EQ(text, "Verbindungsfehler");
}

TEST_F(StationSteps, RequestGoWaitsForTheThreadAtMostASecond) {
    driver_->holdPowerOn = true;
    // RequestGo blocks its caller, so it runs on a thread of its own while the test moves the
    // clock.
    auto requested = std::async(std::launch::async, [this] { return station_->RequestGo(); });
    // The clock may move only once the driver holds the request; moved earlier, it could shift the
    // start of the waiting time.
    ASSERT_TRUE(Eventually([&] { return driver_->Holding(); }));
    clock_.Advance(TInterface::RequestTimeoutMs - 1);
    EXPECT_EQ(requested.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    clock_.Advance(1);
    ASSERT_TRUE(Eventually([&] {
        return requested.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    // A timeout also returns 0, so the result alone does not prove that the station is in GO;
    // GoActive tells.
    EXPECT_EQ(requested.get(), 0);
    EXPECT_FALSE(station_->GoActive());
    // The request stays and is carried out once the station answers.
    driver_->Release();
    EXPECT_TRUE(Eventually([&] { return station_->GoActive(); }));
}

// The clock stands still here, so no request can time out and each returns the driver's own
// result. A refused GO leaves the station out of GO and is not tried again: the journal holds one
// "go" for each request.
TEST_F(StationSteps, ARequestAnsweredInTimeReturnsItsResult) {
    driver_->powerOnResult = 0x1B;
    EXPECT_EQ(station_->RequestGo(), 0x1B);
    EXPECT_FALSE(station_->GoActive());
    driver_->powerOnResult = 0;
    EXPECT_EQ(station_->RequestGo(), 0);
    EXPECT_TRUE(station_->GoActive());
    EXPECT_EQ(station_->RequestStop(), 0);
    EXPECT_FALSE(station_->GoActive());
    EXPECT_EQ(driver_->Journal(), (std::vector<std::string>{"go", "go", "stop"}));
}

}  // namespace
