// The layout owner's loop at rest: it waits for a wake-up while no store has work for it, and
// every source of such work wakes it. The loop runs on a manual clock that the tests do not
// move, so a pass that comes can only have come from the wake-up.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "model/AutomationWake.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Dienstregeling.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "platform/Clock.h"
#include "support/DefinedAccessory.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"

namespace {

constexpr int Signal10 = 10, Signal11 = 11;

void DefineAccessory(int n, int type) {
    Turnouts->SetRecord(n, DefinedAccessory(n, type));
}

class IdleLoop : public testing::Test {
  protected:
    void SetUp() override {
        Options.SetDefaults();
        Options.ProcessMacros = 1;
        Options.ProcessStations = 1;
        Options.TimetableOn = 1;
        Options.DynamicRoutes = 0;
        window_.mode = OperatingMode::GO;
        layout_ = std::make_unique<WINBAAN>(clock_);
    }
    void TearDown() override {
        layout_.reset();
        Options = savedOptions_;
    }

    // Resumes the loop and waits until it sits in its wait: idle, or on its step.
    void StartAndSettle(bool idle = true) {
        layout_->Resume();
        ASSERT_TRUE(Eventually([&] {
            return layout_->WaitsIdle() == idle && clock_.WaitingCount() == 1;
        }));
    }

    const OPTIES savedOptions_ = Options;
    ManualClock clock_{1000};
    RecordingMainWindow window_;
    std::unique_ptr<WINBAAN> layout_;
};

TEST_F(IdleLoop, WithNothingToDoItWaitsBoundedByTheIdleWait) {
    StartAndSettle();
    const int64_t passes = layout_->PassCount();
    // While it waits, the layout's time goes on with the clock.
    clock_.Advance(WINBAAN::IdleWaitMs - 1);
    EXPECT_EQ(layout_->LayoutTime(), clock_.Now());
    EXPECT_EQ(layout_->PassCount(), passes);
    clock_.Advance(1);
    EXPECT_TRUE(Eventually([&] { return layout_->PassCount() == passes + 1; }));
}

TEST_F(IdleLoop, AnActiveBlockBringsBackTheMillisecondStep) {
    StartAndSettle();
    Blocks->GetBlock(4)->State = AST_BEZET;
    clock_.Advance(WINBAAN::IdleWaitMs);
    ASSERT_TRUE(Eventually([&] { return !layout_->WaitsIdle() && clock_.WaitingCount() == 1; }));
    for (int step = 1; step <= 3; ++step) {
        const int64_t passes = layout_->PassCount();
        clock_.Advance(WINBAAN::StepMs);
        ASSERT_TRUE(Eventually([&] { return layout_->PassCount() == passes + 1; })) << step;
        ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() == 1; }));
    }
    EXPECT_EQ(layout_->Tick.load(), clock_.Now());
}

TEST_F(IdleLoop, SuspendReachesThePauseWithoutWaitingOutTheIdleWait) {
    StartAndSettle();
    layout_->Suspend();
    EXPECT_TRUE(layout_->WaitUntilPaused(PatienceMs));
}

// A block whose sensor falls waits out its release pause before it releases. The pause starts
// in the pass the sensor change wakes, and the idle wait before it must not stretch it.
TEST_F(IdleLoop, ABlockReleasePauseStartedFromRestEndsOnTime) {
    constexpr int Block = 4, Sensor = 6, PauseMs = 3;
    BlockRecord& block = *Blocks->GetBlock(Block);
    block.OccupancySensor[DIR_RIGHT] = Sensor;
    block.ReleasePause = PauseMs;
    Sensors->SetFilter(Sensor, 0);
    layout_->Reset(false);
    StartAndSettle();

    // A short pulse while the loop waits, with no time passing on the loop's clock. The loop
    // and the sensor thread write the block state without a lock, so the pulse ends only once
    // the pass its start woke is over.
    int64_t passes = layout_->PassCount();
    const auto nextPass = [&] {
        const bool ran =
            Eventually([&] { return layout_->PassCount() > passes && clock_.WaitingCount() == 1; });
        passes = layout_->PassCount();
        return ran;
    };
    Sensors->ProcessSensorChange(Sensor, true, false);
    ASSERT_TRUE(nextPass());
    Sensors->ProcessSensorChange(Sensor, false, false);
    ASSERT_TRUE(Eventually([&] {
        return block.State.Load() == AST_MELD_AF && clock_.WaitingCount() == 1;
    }));
    passes = layout_->PassCount();
    const int64_t due = block.ReleaseDeadline.Load();
    EXPECT_EQ(due, layout_->Tick.load() + PauseMs);
    EXPECT_LE(due, 1000 + WINBAAN::StepMs + PauseMs);

    while (block.State.Load() != AST_IDLE && clock_.Now() <= due + WINBAAN::StepMs) {
        clock_.Advance(WINBAAN::StepMs);
        ASSERT_TRUE(nextPass()) << "no pass at " << clock_.Now();
    }
    EXPECT_EQ(block.State.Load(), AST_IDLE);
    EXPECT_LE(clock_.Now() - due, WINBAAN::StepMs);
}

// One row per wake source: what makes the event happen in the stores, as the program does.
struct WakeCase {
    std::string name;
    WakeSource source;
    std::function<void()> prepare;  // before the loop runs
    std::function<void(RecordingMainWindow&)> happen;
};

class WakeSources : public IdleLoop, public testing::WithParamInterface<WakeCase> {};

TEST_P(WakeSources, TheNextPassRunsAtOnce) {
    const WakeCase& c = GetParam();
    if (c.prepare) c.prepare();
    if (c.source == WakeSource::ModeChange) window_.mode = OperatingMode::STOP;
    layout_->Resume();
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() == 1; }));
    const int64_t passes = layout_->PassCount();
    c.happen(window_);
    EXPECT_TRUE(Eventually([&] { return layout_->PassCount() > passes; }));
    EXPECT_EQ(clock_.Now(), 1000);  // no time passed on the loop's clock
}

const WakeCase WakeCases[] = {
    {"SensorChange", WakeSource::SensorChange, [] { Sensors->SetFilter(5, 0); },
     [](RecordingMainWindow&) { Sensors->ProcessSensorChange(5, true, false); }},
    {"RouteRequest", WakeSource::RouteRequest,
     [] {
         DefineAccessory(Signal10, TURNOUT_BLOCK_SIGNAL);
         DefineAccessory(Signal11, TURNOUT_BLOCK_SIGNAL);
         RouteRecord& route = *Routes->GetRoute(0);
         route.InUse = 1;
         route.Start = route.StartSignal = Signal10;
         route.Goal = Signal11;
         route.Aspect = 1;
     },
     [](RecordingMainWindow&) { Routes->SetRouteByIndex(0, true, false, "test", true); }},
    {"TurnoutCommand", WakeSource::TurnoutCommand, [] { DefineAccessory(3, TURNOUT_SIMPLE); },
     [](RecordingMainWindow&) { Turnouts->SetTurnoutPosition(3, 1, false, false); }},
    {"BlockCommand", WakeSource::BlockCommand, {},
     [](RecordingMainWindow&) { Blocks->SetWaitingForSignal(4); }},
    {"MacroStart", WakeSource::MacroStart,
     [] {
         MacroRecord macro;
         PROG::ParseInstruction("let(a, 5)", macro.Lines[0]);
         Macros->SetMacro(2, macro);
     },
     [](RecordingMainWindow&) { Macros->StartMacro(2, false); }},
    {"TimetableStart", WakeSource::TimetableStart,
     [] {
         DIENSTTABEL table;
         table.TrainName = "IC 1";
         table.RowCount = 1;
         table.Rows[0] = {10 * 60, TT_LOK, 12, TABELREGEL::NoParameter};
         table.Running = 0;
         Timetable->SetTable(0, table);
     },
     [](RecordingMainWindow&) { Timetable->StartAll(); }},
    {"StationWork", WakeSource::StationWork,
     [] {
         STATION& station = *ShadowStations->GetStation(1);
         station.EntryBlock = 2;
         station.SwitchedOn = 1;
     },
     [](RecordingMainWindow&) { ShadowStations->NotifyEntryOccupied(2); }},
    // The main window raises it where it changes its mode; here the mode changes under it.
    {"ModeChange", WakeSource::ModeChange, {},
     [](RecordingMainWindow& window) {
         window.mode = OperatingMode::GO;
         WakeAutomation(WakeSource::ModeChange);
     }},
};

INSTANTIATE_TEST_SUITE_P(EverySource, WakeSources, testing::ValuesIn(WakeCases),
                         [](const testing::TestParamInfo<WakeCase>& info) {
                             return info.param.name;
                         });

TEST(WakeSourceList, EverySourceHasItsRow) {
    std::set<WakeSource> covered;
    for (const WakeCase& c : WakeCases)
        covered.insert(c.source);
    EXPECT_EQ(covered.size(), static_cast<size_t>(WakeSourceCount));
}

}  // namespace
