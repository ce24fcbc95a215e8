/*
 * Runs the loco measuring window against a fake speed unit and a clock moved by hand, so that a
 * whole measurement takes little real time. The window gets its locos, clock, devices and option
 * writer through the constructor, and its timer moves the measurement on as the tests process
 * events. Settings and options are global, so they are saved and restored around each test. One
 * test uses the real main window instead, to show that the sensor store reaches the measuring
 * window.
 */
#include "ui/Lokmeten.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <optional>
#include <thread>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "support/Eventually.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

// Index of the third loco added by the fixture. The window's text for the unit counts from 1 and
// so calls it loco 3.
constexpr int Loco = 2;

// A rail speed unit that reads the loco's target step and answers once for every new step. It
// keeps the texts sent to it. The locos pointer is not owned and must be set before the first
// report is asked for.
struct AnsweringRailSpeed : RailSpeedUnit {
    int SendRailSpeedText(const std::string& text) override {
        texts.push_back(text);
        return 0;
    }
    // One report for each run of the loco.
    bool TakeRailSpeedReport(int& speed) override {
        const int step = locos->GetLocoTargetSpeed(Loco) & SpeedStepBits;
        // Standing still ends a run. Forgetting the step here lets the next run at the same step
        // be reported again.
        if (step == 0) lastStep = 0;
        // No answer while the unit is muted, the loco stands, or this step has been reported
        // already.
        if (!answering || step == 0 || step == lastStep) return false;
        lastStep = step;
        speed = 500;
        return true;
    }
    TLoks* locos = nullptr;
    bool answering = true;
    int lastStep = 0;
    std::vector<std::string> texts;
};

class MeasuringWindow : public testing::Test {
  protected:
    MeasuringWindow() {
        locos.AddLoco("V 200", 3, STEPS_DCC28);
        locos.AddLoco("BR 50", 4, STEPS_DCC28);
        locos.AddLoco("E 94", 5, STEPS_DCC28);
        unit.locos = &locos;
        // The saved copies are members and were filled before this body runs, so overwriting the
        // global settings loses nothing.
        MeasuringSettings = MeasuringSettingsRecord();
        MeasuringSettings.Method = LocoMeasuring::RailSpeed;
        window.SetLoco(Loco);
    }
    ~MeasuringWindow() override {
        MeasuringSettings = savedSettings;
        Options = savedOptions;
    }

    // Runs the window's timer until the measurement ends, moving the clock along.
    bool RunToEnd() {
        return Eventually([&] { return !window.Measuring().Running(); },
                          [&] {
                              clock.Advance(1000);
                              QApplication::processEvents();
                          });
    }

    const MeasuringSettingsRecord savedSettings = MeasuringSettings;
    const OPTIES savedOptions = Options;
    RecordingMainWindow mainWindow;
    TLoks locos;
    ManualClock clock;
    AnsweringRailSpeed unit;
    int optionWrites = 0;
    // Declared last because it holds pointers to the members above. It is built after them and
    // destroyed before them.
    TfrmLokInmeten window{
        nullptr,
        {&locos, &clock, [](int) -> TachoMeter* { return nullptr; },
         [this](int) -> RailSpeedUnit* { return &unit; }, [](int) { return false; },
         [this] {
             ++optionWrites;
             return true;
         }}};
};

TEST_F(MeasuringWindow, MeasuresWithRailSpeedAndStoresTheProfileOnOk) {
    window.show();
    ASSERT_TRUE(window.StartButton()->isEnabled());
    // The same button starts and stops the measurement, and its text tells which of the two the
    // next click does.
    window.StartButton()->click();
    EXPECT_EQ(window.StartButton()->text(), QStringLiteral("Stop Einmessen"));
    EXPECT_FALSE(window.DirectionButton()->isEnabled());
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(window.StartButton()->text(), QStringLiteral("Start Einmessen"));
    EXPECT_TRUE(window.DirectionButton()->isEnabled());
    ASSERT_FALSE(mainWindow.boxes.empty());
    EXPECT_EQ(mainWindow.boxes.back().text, "Einmessen fertig");
    EXPECT_EQ(unit.texts.front(), "Lok   3: FS   2");
    EXPECT_EQ(window.SpeedEdit()->text(), QStringLiteral("157"));

    window.OkButton()->click();
    EXPECT_EQ(optionWrites, 1);
    const LocoRecord& record = *locos.GetRecord(Loco);
    // Bits 2, 4, 6 and so on up to 28 are set, so every second step was measured, starting with
    // step 2 as in the unit's first text.
    EXPECT_EQ(record.MeasuredMask, 0x15555554u);
    EXPECT_EQ(record.Profiles[0][28], 157);
    EXPECT_EQ(locos.GetLocoTargetSpeed(Loco) & SpeedStepBits, 0);
}

TEST_F(MeasuringWindow, ClosingMidRunStopsTheLocoAndKeepsTheProfile) {
    // Without an answer the measurement cannot get past its first step, which keeps it running
    // when the window is cancelled.
    unit.answering = false;
    const LocoRecord before = *locos.GetRecord(Loco);
    window.show();
    window.StartButton()->click();
    // Waits until the loco has really been set moving at step 2; otherwise the stop checked below
    // would prove nothing.
    ASSERT_TRUE(Eventually([&] { return (locos.GetLocoTargetSpeed(Loco) & SpeedStepBits) == 2; },
                           [&] {
                               clock.Advance(100);
                               QApplication::processEvents();
                           }));
    window.CancelButton()->click();
    EXPECT_FALSE(window.Measuring().Running());
    EXPECT_EQ(locos.GetLocoTargetSpeed(Loco) & SpeedStepBits, 0);
    EXPECT_EQ(locos.GetRecord(Loco)->Profiles, before.Profiles);
    EXPECT_EQ(locos.GetRecord(Loco)->MeasuredMask, before.MeasuredMask);
}

TEST_F(MeasuringWindow, AStopByTheUserFails) {
    unit.answering = false;
    window.show();
    window.StartButton()->click();
    // The second click is the stop. The measurement may end on a later timer tick, so the test
    // still runs it to its end.
    window.StartButton()->click();
    ASSERT_TRUE(RunToEnd());
    ASSERT_FALSE(mainWindow.boxes.empty());
    EXPECT_EQ(mainWindow.boxes.back().text, "Einmessen fehlgeschlagen");
}

TEST_F(MeasuringWindow, OkWithoutAMeasurementKeepsTheCalibration) {
    // Marks step 4 as measured with a value of its own, so that an unwanted write on OK would show
    // up.
    locos.GetRecord(Loco)->MeasuredMask = 0x10;
    locos.GetRecord(Loco)->Profiles[1][4] = 44;
    window.show();
    window.OkButton()->click();
    EXPECT_EQ(locos.GetRecord(Loco)->MeasuredMask, 0x10u);
    EXPECT_EQ(locos.GetRecord(Loco)->Profiles[1][4], 44);
}

TEST_F(MeasuringWindow, TheStretchStartsOnlyOnceTheMiddleSensorIsOccupied) {
    MeasuringSettings.Method = LocoMeasuring::Stretch;
    // Sensors are counted from 0 in the settings and from 1 in the window, so 40 is shown as 41.
    MeasuringSettings.MiddleSensor = 40;
    window.show();
    EXPECT_FALSE(window.StartButton()->isEnabled());
    EXPECT_TRUE(window.SensorGroup()->isVisible());
    EXPECT_EQ(window.MiddleEdit()->text(), QStringLiteral("41"));
    // Sensor changes come in on a thread other than the GUI's. The button is therefore checked
    // with a wait that processes events, after the sensor thread has finished.
    std::thread sensorThread([&] { window.MeasuringListener()->OnSensorChanged(40, true); });
    sensorThread.join();
    EXPECT_TRUE(Eventually([&] { return window.StartButton()->isEnabled(); },
                           [] { QApplication::processEvents(); }));
}

// The program's measuring window hears the sensor store.
TEST(ProgramMeasuringWindow, TheMiddleSensorOfTheSensorStoreOffersTheStart) {
    const MeasuringSettingsRecord savedSettings = MeasuringSettings;
    const OPTIES savedOptions = Options;
    Options = OPTIES();
    {
        // The inner block makes the main window and then its folder go away before the global
        // settings and options are restored.
        ScratchFolder folder("measuring-wired", ScratchFolder::Enter::Yes);
        THoofdForm main(nullptr, (folder / "Quorailix.cfg").string(), {"-V"});
        MeasuringSettings.Method = LocoMeasuring::Stretch;
        MeasuringSettings.MiddleSensor = 40;
        TfrmLokInmeten* window = main.MeasuringWindow();
        ASSERT_NE(window, nullptr);
        window->show();
        EXPECT_FALSE(window->StartButton()->isEnabled());
        // Goes through the sensor store and not straight to the window's listener, so the test
        // fails if the two are not connected.
        std::thread sensorThread([] { Sensors->DispatchSensorChange(40, true); });
        sensorThread.join();
        EXPECT_TRUE(Eventually([&] { return window->StartButton()->isEnabled(); },
                               [] { QApplication::processEvents(); }));
        window->hide();
    }
    MeasuringSettings = savedSettings;
    Options = savedOptions;
}

struct PulseRow {
    int button;
    const char* mmPerPulse;
    double factor;
};
class MeasuringPulseFactor : public MeasuringWindow,
                             public testing::WithParamInterface<PulseRow> {};

TEST_P(MeasuringPulseFactor, FollowsThePulseSensor) {
    Options.Scale = 87;
    MeasuringSettings.Method = LocoMeasuring::Tacho;
    window.show();
    EXPECT_TRUE(window.PulseGroup()->isVisible());
    window.PulseSensorGroup()->button(GetParam().button)->click();
    EXPECT_EQ(window.MmPerPulseEdit()->isEnabled(), GetParam().button == 2);
    // setText works on a disabled field too, so the first two rows put a 3 there that must not
    // reach the factor.
    window.MmPerPulseEdit()->setText(QString::fromUtf8(GetParam().mmPerPulse));
    window.OkButton()->click();
    EXPECT_NEAR(MeasuringSettings.PulseFactor, GetParam().factor, 1e-9);
    EXPECT_EQ(MeasuringSettings.PulseSensor, GetParam().button);
}

// Buttons 0 and 1 have a fixed distance per pulse, 0.1099 and 4.712. Button 2 takes the typed one:
// 87 * 2.5 * 0.0036 = 0.783.
INSTANTIATE_TEST_SUITE_P(Sensors, MeasuringPulseFactor,
                         testing::Values(PulseRow{0, "3", 87 * 0.1099 * 0.0036},
                                         PulseRow{1, "3", 87 * 4.712 * 0.0036},
                                         PulseRow{2, "2.5", 87 * 2.5 * 0.0036}));

}  // namespace
