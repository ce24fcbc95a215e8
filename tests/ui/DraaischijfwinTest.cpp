/*
 * Drives the turntable window through a real THoofdForm: the tests trigger the main window's
 * actions by object name, then check the widgets against the global Turntable, Options and Macros.
 * The bridge is stepped by calling Tick with times the test counts up itself. The window learns of
 * the steps through the event loop, so checks that depend on a notification wait with
 * EventuallyOnGui.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Draaischijf.h"
#include "operation/Prog.h"
#include "platform/Clock.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/Draaischijfwin.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

class TurntableWindow : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
    }
    // The window goes before Options is reset, so it never runs on options changed under it, and
    // the next test starts from defaults.
    void TearDown() override {
        window_.reset();
        Options = OPTIES();
    }
    QAction* Button(const char* name) { return window_->findChild<QAction*>(name); }
    // The action toggles, so calling this while the window is open would close it.
    TfrmDraaischijf* Open() {
        Button("sbDraaischijf")->trigger();
        return window_->findChild<TfrmDraaischijf*>();
    }
    // False as soon as one of the three is disabled.
    bool ButtonsEnabled(TfrmDraaischijf* turntable) {
        for (const char* name : {"btnLinks", "btnDraai", "btnRechts"}) {
            if (!turntable->findChild<QPushButton*>(name)->isEnabled()) return false;
        }
        return true;
    }

    ScratchFolder options_{"draaischijf"};
    std::unique_ptr<THoofdForm> window_;
};

}  // namespace

TEST_F(TurntableWindow, AClickTogglesASlotInEditAndTurnsThereInOperation) {
    window_->SetOperatingMode(OperatingMode::EDIT);
    TfrmDraaischijf* turntable = Open();
    ASSERT_NE(turntable, nullptr);
    EXPECT_FALSE(ButtonsEnabled(turntable));
    // Cleared first, so that the layout flag checked below can only come from the click.
    window_->ClearModified(MODIFIED_LAYOUT);
    EXPECT_EQ(turntable->SlotAt(turntable->SpokePoint(10)), 10);
    QTest::mouseClick(turntable, Qt::LeftButton, {}, turntable->SpokePoint(10));
    EXPECT_TRUE(Turntable->IsPresent(10));
    EXPECT_NE(window_->ModifiedFlags() & MODIFIED_LAYOUT, 0);

    window_->SetOperatingMode(OperatingMode::STOP);
    Turntable->Reset();
    EXPECT_TRUE(ButtonsEnabled(turntable));
    QTest::mouseClick(turntable, Qt::LeftButton, {}, turntable->SpokePoint(10));
    EXPECT_EQ(Turntable->Target(), 10);
    // In edit the same click would have toggled slot 10 away again.
    EXPECT_TRUE(Turntable->IsPresent(10));  // operation does not edit
    ASSERT_TRUE(EventuallyOnGui([&] { return !ButtonsEnabled(turntable); }));

    // The stations' threads step the bridge; the window hears of it only by notification.
    int64_t now = MillisecondClock();
    // Each pass moves the time on by one full interval, so each Tick is due. The buttons stay
    // disabled even in the pass that reaches slot 10.
    while (Turntable->Position() != 10) {
        now += DRAAISCHIJF::StepIntervalMs;
        Turntable->Tick(now, false, nullptr);
        QApplication::processEvents();
        EXPECT_FALSE(ButtonsEnabled(turntable));
    }
    // Arriving is not yet the end of the turn; it takes one more interval before the buttons come
    // back.
    Turntable->Tick(now + DRAAISCHIJF::StepIntervalMs, false, nullptr);
    EXPECT_TRUE(EventuallyOnGui([&] { return ButtonsEnabled(turntable); }));
}

TEST_F(TurntableWindow, TheButtonOpensAndClosesTheWindow) {
    window_->show();
    TfrmDraaischijf* turntable = Open();
    ASSERT_NE(turntable, nullptr);
    EXPECT_EQ(turntable->windowTitle(), QStringLiteral("Drehscheibe"));
    EXPECT_TRUE(turntable->parentWidget()->isVisible());
    Button("sbDraaischijf")->trigger();
    // Qt holds back a deferred deletion until the event loop handles it, so it is delivered by
    // hand before looking for the window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window_->findChild<TfrmDraaischijf*>(), nullptr);
    EXPECT_FALSE(Button("sbDraaischijf")->isChecked());
}

TEST_F(TurntableWindow, MacroProcessingFollowsItsButtonAndRestartsTheMacros) {
    window_->SetOperatingMode(OperatingMode::GO);
    QAction* button = Button("sbMacro");
    ASSERT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isChecked());
    button->trigger();
    EXPECT_EQ(Options.ProcessMacros, 0);
    Macros->StartMacro(0, false);
    button->trigger();
    EXPECT_EQ(Options.ProcessMacros, 1);
    EXPECT_EQ(Macros->GetMacro(0)->Running, 0);
}
