/*
 * Drives the main window's timer handlers by calling them directly, with a millisecond clock that
 * returns whatever the test last put into `now_`. One test replaces the steps of the clock timer
 * by recorders and checks which of them run in which mode and phase; another lets the real steps
 * act on the global model clock and turnouts. The last follows a loco's running time through ticks
 * and mode changes. Each test gets a fresh window and fresh global options.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

// A main window whose timers measure with a clock the test sets, ticked by hand.
class MainWindowTimers : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
        window_->SetMillisecondClock([this] { return now_; });
    }
    void TearDown() override {
        // The window goes first, while the options it ran with still stand; the reset afterwards
        // keeps a value such as NetworkClient from reaching later tests.
        window_.reset();
        Options = OPTIES();
    }

    // The clock timer's steps write what they were given into `ran_`.
    void RecordClockSteps() {
        // A reference to the window's own steps: assigning here replaces them, so later ticks of
        // the clock timer write to `ran_` instead.
        THoofdForm::ClockTimerSteps& steps = window_->ClockSteps();
        steps.modelClock = [this](int64_t now) { ran_.push_back("clock " + std::to_string(now)); };
        steps.routeTimers = [this](int64_t tick) {
            ran_.push_back("routes " + std::to_string(tick));
        };
        steps.turnoutBlink = [this] { ran_.push_back("blink"); };
        steps.substituteSignalTimeout = [this] { ran_.push_back("substitute"); };
        steps.storedRouteBlink = [this] { ran_.push_back("stored"); };
    }

    ScratchFolder folder_{"timers"};
    std::unique_ptr<THoofdForm> window_;
    int64_t now_ = 0;
    std::vector<std::string> ran_;
};

TEST_F(MainWindowTimers, TheClockTimerRunsByModeAndPhase) {
    using Steps = std::vector<std::string>;
    const Steps everyTick = {"blink", "substitute", "stored"};
    Steps goPhase0 = {"clock 9000", "routes 4711"};
    goPhase0.insert(goPhase0.end(), everyTick.begin(), everyTick.end());
    const struct {
        OperatingMode mode;
        bool networkClient;
        Steps phase0, phase1;
    } cases[] = {
        {OperatingMode::EDIT, false, {"clock 9000"}, {}},
        {OperatingMode::STOP, false, {"clock 9000"}, {}},
        {OperatingMode::GO, false, goPhase0, everyTick},
        {OperatingMode::STOP, true, {}, {}},
        {OperatingMode::GO, true, everyTick, everyTick},
    };
    RecordClockSteps();
    now_ = 9000;
    Layout->Tick = 4711;
    // A case makes four ticks, an even number, so the next one starts in phase 0 again although
    // the window is kept throughout.
    for (const auto& c : cases) {
        window_->SetOperatingMode(c.mode);
        Options.NetworkClient = c.networkClient ? 1 : 0;
        // The first tick of all is a phase-0 tick; the phases alternate from there.
        for (int round = 0; round < 2; ++round) {
            ran_.clear();
            window_->tmKlokTimer();
            EXPECT_EQ(ran_, c.phase0) << static_cast<int>(c.mode) << c.networkClient << round;
            ran_.clear();
            window_->tmKlokTimer();
            EXPECT_EQ(ran_, c.phase1) << static_cast<int>(c.mode) << c.networkClient << round;
        }
    }
}

TEST_F(MainWindowTimers, TheClockTimerDrivesTheModelClockAndTheTurnoutBlinking) {
    ModelClock->SetRate(2);
    ModelClock->SetClockTime(8 * 60);
    const int blinkPhase = Turnouts->GetBlinkPhase();
    // The clock is expected to move one minute at each of the two phase-0 ticks, from 480 to 481
    // and then 482, although 100000 ms lie between them.
    now_ = 100000;
    window_->tmKlokTimer();  // phase 0, in STOP
    EXPECT_EQ(ModelClock->MinutesOfDay(), 8 * 60 + 1);
    EXPECT_EQ(Turnouts->GetBlinkPhase(), blinkPhase);

    window_->SetOperatingMode(OperatingMode::GO);
    window_->tmKlokTimer();  // phase 1
    EXPECT_EQ(Turnouts->GetBlinkPhase(), 1 - blinkPhase);
    now_ = 200000;
    window_->tmKlokTimer();
    EXPECT_EQ(ModelClock->MinutesOfDay(), 8 * 60 + 2);
    // The second blink in GO undoes the first: 1 - (1 - blinkPhase) is blinkPhase again.
    EXPECT_EQ(Turnouts->GetBlinkPhase(), blinkPhase);
}

TEST_F(MainWindowTimers, OperatingHoursCountTheMeasuredTimeInGoOnly) {
    const int loco = Locos->AddLoco("V 200", 3, STEPS_DCC28);
    Locos->GetRecord(loco)->CurrentSpeed = 10;
    // A reference, so each check reads the running time as the last action left it.
    const uint32_t& hours = Locos->GetRecord(loco)->RunningTime;
    enum Action { Tick, Go, Stop };
    // The carried remainder matters across the STOP. At 25600 the sum is 2600 ms, so 2 s are
    // counted and 600 ms remain. Had they survived, 600 + 900 ms at 50900 would already give 6.
    const struct {
        int64_t at;
        Action action;
        uint32_t seconds;  // the running time afterwards
    } steps[] = {
        {5000, Tick, 0},   // STOP counts nothing
        {20000, Go, 0},    // the measurement begins
        {21000, Tick, 1},  // 1000 ms
        {22300, Tick, 2},  // 1300 ms: 300 ms carried
        {23100, Tick, 3},  // 800 + 300 ms: 100 ms carried
        {25600, Tick, 5},  // a late tick: 2500 + 100 ms
        {26000, Stop, 5},  //
        {40000, Tick, 5},  // nothing in STOP
        {50000, Go, 5},    // the measurement begins anew
        {50900, Tick, 5},  // 900 ms, nothing carried over from before the STOP
        {51000, Tick, 6},  // 100 + 900 ms
        {51000, Tick, 6},  // no time passed
    };
    for (const auto& step : steps) {
        now_ = step.at;
        switch (step.action) {
            case Tick:
                window_->tmBedrijfsurenTimer();
                break;
            case Go:
                window_->SetOperatingMode(OperatingMode::GO);
                break;
            case Stop:
                window_->SetOperatingMode(OperatingMode::STOP);
                break;
        }
        EXPECT_EQ(hours, step.seconds) << step.at;
    }
}

}  // namespace
