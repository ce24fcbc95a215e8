// A command station's thread running against the layout owner's stores, as the program builds
// them, with a driver that records what reaches it and reports from a thread of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "support/Eventually.h"
#include "support/FakeStationDriver.h"
#include "support/RecordingMainWindow.h"

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Writes a line into the driver's journal at every turntable step, so that the journal shows
// where each cycle of the thread ends.
class CycleMarks : public TurntableSteps {
  public:
    explicit CycleMarks(FakeStationDriver*& driver) : driver_(driver) {}
    int Tick(int32_t, bool) override {
        driver_->Note("cycle");
        return 0;
    }

  private:
    FakeStationDriver*& driver_;
};

// An XpressNet station in slot 0 on a serial port, published as the main window publishes it.
class StationThread : public testing::Test {
  protected:
    void SetUp() override {
        Options.SetDefaults();
        Options.TurnoutInitialisation = 2;
        Options.Slots[0].TurnoutPulseMs = 5;
        layout_ = std::make_unique<WINBAAN>();
    }
    void TearDown() override {
        Stop();
        StoresOfStations.turntable = nullptr;
        Locos->SetAddressCapture(nullptr);
        layout_.reset();
        Options.SetDefaults();
    }

    // The station is made, but its thread does not run yet.
    void Connect() {
        station_ = std::make_unique<TInterface>(
            TestConnection(0, "/dev/ttyUSB0", FAMILY_XPRESSNET, 1), FakeStationDriver::Maker(driver_));
        Interface[0] = station_.get();
        Turnouts->SetCommandStation(0, station_.get());
    }
    void Go() {
        ASSERT_EQ(station_->InitInterface(), 0);
        ASSERT_EQ(station_->RequestGo(), 0);
        ASSERT_TRUE(station_->GoActive());
    }
    void Stop() {
        if (!station_) return;
        Interface[0] = nullptr;
        Turnouts->SetCommandStation(0, nullptr);
        station_->Shutdown();
        station_.reset();
    }

    int AddLoco(int address) {
        const int loco = Locos->AddLoco("BR", address, STEPS_DCC28);
        Locos->GetRecord(loco)->Station = 0;
        Locos->GetRecord(loco)->Mass = 0;  // no ramp: one command per change
        return loco;
    }
    // A simple turnout on one decoder address, output 0 straight and 1 diverging.
    void AddTurnout(int n, int address) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = TURNOUT_SIMPLE;
        record.PositionCount =
            static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(TURNOUT_SIMPLE));
        record.Addresses[0] = record.Addresses[1] = static_cast<int16_t>(address);
        record.Outputs[0] = 0;
        record.Outputs[1] = 1;
        record.Protocol = 1;
        Turnouts->SetRecord(n, record);
    }
    std::vector<std::string> Journal() const { return driver_->Journal(); }
    bool Sent(const std::string& line) const { return Contains(Journal(), line); }

    RecordingMainWindow window_;
    std::unique_ptr<WINBAAN> layout_;
    std::unique_ptr<TInterface> station_;
    FakeStationDriver* driver_ = nullptr;
};

TEST_F(StationThread, EachCycleSendsAtMostOneLocoAndOneAccessoryInPhaseOrder) {
    const int first = AddLoco(3);
    const int second = AddLoco(4);
    AddTurnout(0, 5);
    AddTurnout(1, 6);
    Turnouts->Reset(true, false);
    CycleMarks marks(driver_);
    StoresOfStations.turntable = &marks;
    Connect();
    Go();

    Locos->SetLocoSpeed(first, 10, false, false);
    Locos->SetLocoSpeed(second, 12, false, false);
    ASSERT_TRUE(Turnouts->SetTurnoutPosition(0, 1, false, true));
    ASSERT_TRUE(Turnouts->SetTurnoutPosition(1, 1, false, true));
    ASSERT_TRUE(Eventually([&] {
        return Sent("loco 3 10") && Sent("loco 4 12") && Sent("accessory 5 1") &&
               Sent("accessory 6 1") && Sent("off 6");
    }));

    // Between two cycle marks: GO or STOP, one loco, one accessory (and its switch-off), in
    // that order.
    int locos = 0;
    int accessories = 0;
    int lastPhase = 0;
    for (const std::string& line : Journal()) {
        if (line == "cycle") {
            locos = accessories = lastPhase = 0;
            continue;
        }
        const int phase = line == "go" ? 0 : line.rfind("loco", 0) == 0 ? 1 : 2;
        EXPECT_GE(phase, lastPhase) << line;
        lastPhase = phase;
        locos += phase == 1;
        accessories += line.rfind("accessory", 0) == 0;
        EXPECT_LE(locos, 1);
        EXPECT_LE(accessories, 1);
    }
    EXPECT_EQ(station_->PendingLocos(), 0);
    EXPECT_TRUE(Eventually([&] { return station_->PendingTurnouts() == 0; }));
    EXPECT_EQ(Turnouts->GetRecord(1).ActualPosition, 1);
}

// A macro run by the layout owner's pass in GO throws its turnout through the station's queue.
TEST_F(StationThread, AMacroThrowsItsTurnoutThroughTheStationsQueue) {
    AddTurnout(11, 5);
    Turnouts->Reset(true, false);
    Connect();
    Go();
    MacroRecord macro;
    ASSERT_TRUE(PROG::ParseInstruction("switch(12, rb)", macro.Lines[0]));
    Macros->SetMacro(0, macro);
    Macros->Reset(false);  // as operation starts
    Macros->StartMacro(0, false);

    window_.mode = OperatingMode::GO;
    layout_->Resume();
    ASSERT_TRUE(Eventually([&] { return Sent("accessory 5 1"); }));
    EXPECT_TRUE(Eventually([] { return Turnouts->GetRecord(11).ActualPosition == 1; }));
    layout_->Suspend();
    ASSERT_TRUE(layout_->WaitUntilPaused(PatienceMs));
    EXPECT_EQ(Macros->GetMacro(0)->Running, 0);
}

TEST_F(StationThread, KeepAlivesGoOutAtTheDriversIntervalInAndOutsideGo) {
    Connect();
    driver_->keepAliveMs = 30;
    ASSERT_EQ(station_->InitInterface(), 0);
    ASSERT_TRUE(Eventually([&] { return driver_->KeepAliveTimes().size() >= 2; }));
    Go();
    const size_t inGo = driver_->KeepAliveTimes().size();
    ASSERT_TRUE(Eventually([&] { return driver_->KeepAliveTimes().size() >= inGo + 2; }));
    const std::vector<int64_t> times = driver_->KeepAliveTimes();
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 30) << i;
}

// The station's own reports of locos and turnouts are applied only while the slot follows the
// station's controls; what comes while it does not is never applied later.
TEST_F(StationThread, ReportsOfLocosAndTurnoutsFollowTheOptions) {
    AddLoco(3);
    AddTurnout(0, 5);
    AddTurnout(1, 6);
    Turnouts->Reset(true, false);
    std::mutex mutex;
    std::vector<int> reported;
    Locos->SetAddressCapture([&](int address) {
        std::lock_guard guard(mutex);
        reported.push_back(address);
    });
    Connect();
    Go();

    driver_->ReportFromReaderThread([](StationReports& reports) {
        reports.PostLocoEvent(7, 0, 20, 0, 1, 0x40000000, 127);
        reports.PostTurnoutEvent(6, 0, 1, 1);
    });
    Options.Slots[0].FollowStationLocoControl = 1;
    Options.Slots[0].FollowStationTurnoutControl = 1;
    driver_->ReportFromReaderThread([](StationReports& reports) {
        reports.PostLocoEvent(3, 0, 20, 0, 1, 0x40000000, 127);
        reports.PostTurnoutEvent(5, 0, 1, 1);
    });
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard guard(mutex);
        return !reported.empty() && Turnouts->GetRecord(0).ActualPosition == 1;
    }));
    std::lock_guard guard(mutex);
    EXPECT_EQ(reported, std::vector<int>{3});
    EXPECT_EQ(Turnouts->GetRecord(1).ActualPosition, 0);
}

// HALT on a station whose protocol has no stop for every loco: each of its locos is stopped on
// its own, through the loco list.
TEST_F(StationThread, HaltStopsEveryLocoOfAStationWithoutAStopAll) {
    const int loco = AddLoco(3);
    const int elsewhere = AddLoco(8);
    Locos->GetRecord(elsewhere)->Station = 1;
    Connect();
    Go();
    Locos->SetLocoSpeed(loco, 10, false, false);
    ASSERT_TRUE(Eventually([&] { return Sent("loco 3 10"); }));

    EXPECT_EQ(station_->RequestEmergencyStop(), ResultNotSupported);
    EXPECT_TRUE(Eventually([&] { return Sent("loco 3 0"); }));
    EXPECT_TRUE(Sent("stopall"));
    EXPECT_EQ(Locos->GetRecord(loco)->CurrentSpeed & 0x7F, 0);
    EXPECT_FALSE(Sent("loco 8 0"));
}

TEST_F(StationThread, AStationWithAStopAllIsStoppedByIt) {
    const int loco = AddLoco(3);
    Connect();
    driver_->stopAllResult = 0;
    Go();
    Locos->SetLocoSpeed(loco, 10, false, false);
    ASSERT_TRUE(Eventually([&] { return Sent("loco 3 10"); }));
    EXPECT_EQ(station_->RequestEmergencyStop(), 0);
    EXPECT_TRUE(Sent("stopall"));
    EXPECT_EQ(Locos->GetRecord(loco)->TargetSpeed & 0x7F, 10);
}

// A sensor reported before GO is kept while the feedback is asked for before GO, and counts
// from the moment GO is on.
TEST_F(StationThread, ASensorReportedBeforeGoIsAppliedAtGo) {
    struct Case {
        int16_t readAtGo;
        bool occupiedAtGo;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.readAtGo);
        Options.SensorReadAtGo = c.readAtGo;
        SensorBus bus;
        bus.Source = 0;
        bus.DecoderType = 0;
        bus.ByteCount = 2;
        ASSERT_TRUE(Sensors->SetBus(0, bus));
        Sensors->UpdateSensorByteCount();
        Sensors->Reset(false);
        Connect();
        ASSERT_EQ(station_->InitInterface(), 0);
        ASSERT_EQ(station_->FeedbackBus(), 0);
        driver_->ReportFromReaderThread(
            [](StationReports& reports) { reports.PostSensorEvent(3, true); });
        EXPECT_FALSE(Sensors->IsOccupied(3));
        ASSERT_EQ(station_->RequestGo(), 0);
        EXPECT_EQ(Sensors->IsOccupied(3), c.occupiedAtGo);
        // In GO a report counts at once.
        driver_->ReportFromReaderThread(
            [](StationReports& reports) { reports.PostSensorEvent(4, true); });
        EXPECT_TRUE(Sensors->IsOccupied(4));
        Stop();
        Sensors->Clear();
    }
}

// The loco list's lock is free while the driver waits for its station, and a change made
// meanwhile is sent after the command in progress.
TEST_F(StationThread, AnotherThreadTakesTheLocoLockWhileTheDriverWaits) {
    const int loco = AddLoco(3);
    Connect();
    Go();
    driver_->holdLoco = true;
    Locos->SetLocoSpeed(loco, 10, false, false);
    ASSERT_TRUE(Eventually([&] { return driver_->Holding(); }));

    ASSERT_TRUE(LocoLock.TryEnter());
    LocoLock.Leave();
    Locos->SetLocoSpeed(loco, 20, false, false);
    driver_->Release();
    EXPECT_TRUE(Eventually([&] { return Sent("loco 3 20"); }));
    EXPECT_TRUE(Eventually([&] { return station_->PendingLocos() == 0; }));
}

// The start of operation marks every loco to be sent once; each is counted for its station,
// so that the station pulls them and later changes follow.
TEST_F(StationThread, TheLocosMarkedAtTheStartOfOperationAreSentAndLaterChangesFollow) {
    const int loco = AddLoco(3);
    Connect();
    layout_->Reset(false);
    EXPECT_EQ(station_->PendingLocos(), 1);
    Go();
    EXPECT_TRUE(Eventually([&] { return Sent("loco 3 0") && station_->PendingLocos() == 0; }));
    Locos->SetLocoSpeed(loco, 10, false, false);
    EXPECT_TRUE(Eventually([&] { return Sent("loco 3 10"); }));
}

}  // namespace
