/*
 * Tests the loco window, the clock window and the sound player. Loco windows are opened by the
 * main window and act on the global loco list, so the tests change one side and check the other.
 * Speeds carry the step in the low seven bits and the direction in bit 0x80. The clock and the
 * player are tested on their own, with callbacks in place of the rest of the program.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <memory>
#include <thread>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "platform/BinaryFile.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/GeluidSpeler.h"
#include "ui/Hoofdwin.h"
#include "ui/Klokwin.h"
#include "ui/Lokwin.h"

namespace {

// Gives each test a fresh main window and three locos with the indexes 0 to 2. They share address
// 3, since the tests address them by index.
class LocoWindow : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
        for (const char* name : {"BR 01", "BR 02", "BR 03"})
            Locos->AddLoco(name, 3, STEPS_DCC28);
    }
    void TearDown() override {
        // The window goes before the options are reset, so it never sees them change under it.
        window_.reset();
        Options = OPTIES();
    }
    // Feeds the digits straight to the key handler and relies on Qt's digit keys being
    // consecutive. Other characters would give wrong keys.
    void Keys(TfrmLok* window, const char* keys) {
        for (const char* key = keys; *key != '\0'; ++key)
            window->FormKeyDown(Qt::Key_0 + (*key - '0'));
    }
    int Step(int loco) const { return Locos->GetLocoTargetSpeed(loco) & 0x7F; }

    ScratchFolder options_{"lokwin"};
    std::unique_ptr<THoofdForm> window_;
};

TEST_F(LocoWindow, TypedDigitsSelectALocoEvenAcrossWindows) {
    TfrmLok* first = window_->sbLokClick();
    TfrmLok* second = window_->sbLokClick();
    second->SetLoco(2);
    // Two digits name a loco counted from 1, so 01 selects index 0. The numbers 00 and 09 name no
    // loco here, and the window keeps the one it shows.
    Keys(second, "01");
    EXPECT_EQ(second->Loco(), 0);
    second->SetLoco(2);
    Keys(second, "00");
    EXPECT_EQ(second->Loco(), 2);
    Keys(second, "09");  // beyond the used count
    EXPECT_EQ(second->Loco(), 2);
    // The two digits are collected across windows: the 0 typed in the first and the 2 in the
    // second make 02, which selects index 1 in the window that got the last digit.
    Keys(first, "0");
    Keys(second, "2");
    EXPECT_EQ(second->Loco(), 1);
    EXPECT_EQ(first->Loco(), 0);
}

TEST_F(LocoWindow, UpAndDownWrapAtTheUsedCount) {
    TfrmLok* window = window_->sbLokClick();
    // The used count itself, one past the last loco, is a valid position. Up goes from there to 0,
    // and down from 0 returns to it.
    window->SetLoco(Locos->GetUsedCount());
    window->btnUpClick();
    EXPECT_EQ(window->Loco(), 0);
    window->btnDownClick();
    EXPECT_EQ(window->Loco(), Locos->GetUsedCount());
}

TEST_F(LocoWindow, SpeedAndDirectionGoThroughTheFacade) {
    TfrmLok* window = window_->sbLokClick();
    window->tbSnelheid->setValue(9);
    EXPECT_EQ(Step(0), 9);
    window->bntStopClick();
    // A stop clears both the current speed and the target; the slider alone was checked against
    // the target.
    EXPECT_EQ(Locos->GetLocoSpeed(0) & 0x7F, 0);
    EXPECT_EQ(Step(0), 0);

    window->tbSnelheid->setValue(5);
    // Choosing a direction also takes the speed away, so the 5 set just before falls to 0 in the
    // slider and in the target.
    window->sbVooruit->click();
    EXPECT_EQ(Locos->GetLocoTargetSpeed(0) & 0x80, 0x80);
    EXPECT_EQ(window->tbSnelheid->value(), 0);
    EXPECT_EQ(Step(0), 0);

    // A notification that moves the slider asks for nothing.
    Locos->SetLocoStateRaw(0, 0x80 | 3, 0x80 | 7, 0);
    window->RefreshLoco(0, TfrmLok::PaintAll);
    EXPECT_EQ(window->tbSnelheid->value(), 7);
    EXPECT_EQ(Step(0), 7);
    EXPECT_EQ(Locos->GetLocoSpeed(0), 0x80 | 3);
}

TEST_F(LocoWindow, AMomentaryFunctionFollowsTheMouseAndIgnoresItsKey) {
    LocoRecord* record = Locos->GetRecord(0);
    // Function 5 works just while its button is held. The buttons start with F1, so it sits at
    // index 4.
    record->FunctionSlots[5] = {FUNCTION_TYPE_F0 + 5, 5, LocoFunctionSlot::Momentary};
    TfrmLok* window = window_->sbLokClick();
    window->FormKeyDown(Qt::Key_F5);
    EXPECT_EQ(Locos->GetLocoFunctionMask(0) & (1u << 5), 0u);
    QTest::mousePress(window->sbF[4], Qt::LeftButton);
    EXPECT_NE(Locos->GetLocoFunctionMask(0) & (1u << 5), 0u);
    QTest::mouseRelease(window->sbF[4], Qt::LeftButton);
    EXPECT_EQ(Locos->GetLocoFunctionMask(0) & (1u << 5), 0u);
}

TEST_F(LocoWindow, DropsShowOrCoupleTheDroppedLoco) {
    TfrmLok* window = window_->sbLokClick();
    // The window refuses its own loco. Numbers from 1000 on are accepted while dragging, even if
    // the drop then finds nothing to show.
    EXPECT_FALSE(window->FormDragOver({DragTrainNumber, 0}));
    EXPECT_TRUE(window->FormDragOver({DragTrainNumber, 1000}));
    window->FormDragDrop({DragTrainNumber, 1000}, false);  // an empty timetable slot
    EXPECT_EQ(window->Loco(), 0);
    // With the flag set the dropped loco is coupled to the one shown, and the caption joins both
    // names. Without it the window switches to the dropped loco.
    window->FormDragDrop({DragTrainNumber, 1}, true);
    EXPECT_EQ(window->Loco(), 0);
    window->PaintLoco(TfrmLok::PaintCaption);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("1: BR 01+BR 02"));
    window->FormDragDrop({DragTrainNumber, 2}, false);
    EXPECT_EQ(window->Loco(), 2);
}

TEST_F(LocoWindow, TheCaptionNamesLocoTrainSpeedAndManualOperation) {
    TfrmLok* window = window_->sbLokClick();
    window->SetLoco(2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3: BR 03"));
    EXPECT_EQ(window->WindowEntry()->text(), QStringLiteral("3: BR 03"));
    // The record is changed directly, which tells no window, so the caption has to be painted by
    // hand.
    Locos->GetRecord(2)->Manual = 1;
    window->PaintLoco(TfrmLok::PaintCaption);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3: BR 03 (H)"));
    window->SetLoco(TfrmLok::NoLocoIndex);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lokfenster"));
    EXPECT_EQ(window->btnFunktie->text(), QStringLiteral("Funktion"));
}

TEST_F(LocoWindow, TheCaptionNamesTheTrainOfTheLocoAndItsMeasuredSpeed) {
    // A train that has this loco replaces the loco's name in the caption as long as the option for
    // train names is on.
    TrainRecord& train = *Trains->GetRecord(5);
    train.Name = "IC 1";
    train.Loco = 2;
    TfrmLok* window = window_->sbLokClick();
    window->SetLoco(2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zug: IC 1"));
    Options.TrainNameInLocoWindow = 0;
    window->PaintLoco(TfrmLok::PaintCaption);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3: BR 03"));

    // With a measured profile the caption follows the loco's speed: step 9 of the unmeasured
    // entries is 45 km/h.
    Locos->GetRecord(2)->MeasuredMask = 1;
    Locos->SetLocoStateRaw(2, 0x80 | 9, 0x80 | 9, 0);
    // The caption follows the speed although no paint flag is given.
    window->RefreshLoco(2, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3: BR 03 (45 kmh)"));
    Locos->SetLocoStateRaw(2, 0x80 | 0, 0x80 | 0, 0);
    window->RefreshLoco(2, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("3: BR 03 (0 kmh)"));
}

TEST_F(LocoWindow, CtrlLAndTheMenuOpenWindowsOnLocoZeroAndALayoutBringsThemBack) {
    window_->HandleHotKey(Qt::Key_L, Qt::ControlModifier);
    window_->mnuNieuwLok->trigger();
    ASSERT_EQ(window_->LocoWindows().size(), 2u);
    // Both windows open on loco 0. Moving one to loco 2 lets the restored layout show that each
    // window kept its own loco and its order.
    window_->LocoWindows()[1]->SetLoco(2);
    EXPECT_EQ(window_->FindLocoWindow(2), window_->LocoWindows()[1]);
    window_->sbKlok->trigger();
    ASSERT_NE(window_->ExistingClockWindow(), nullptr);

    BinaryWriter out;
    window_->WriteWindowLayout(out);
    window_->MdiArea()->closeAllSubWindows();
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(window_->ReadWindowLayout(in, 20));
    // Closed windows may linger until their deletion is processed, so the test waits for the count
    // to settle at two.
    EXPECT_TRUE(EventuallyOnGui([&] { return window_->LocoWindows().size() == 2; }));
    ASSERT_EQ(window_->LocoWindows().size(), 2u);
    EXPECT_EQ(window_->LocoWindows()[0]->Loco(), 0);
    EXPECT_EQ(window_->LocoWindows()[1]->Loco(), 2);
    EXPECT_NE(window_->ExistingClockWindow(), nullptr);
    EXPECT_TRUE(window_->sbKlok->isChecked());
}

TEST(ClockWindow, TheDialScalesWithTheWindow) {
    const ClockDial dial = ClockDial::ForSize(155);
    EXPECT_EQ(dial.radius, 69);
    EXPECT_EQ(dial.minuteHand, 50);
    EXPECT_EQ(dial.hourHand, 37);
}

TEST(ClockWindow, ATypedTimeSetsTheClockAndAWrongOneIsIgnored) {
    KLOK clock;
    // The callback tells whether typing a time is blocked: false here, and true for the client
    // window below, where a double click opens no field.
    TfrmKlok window(clock, [] { return false; });
    window.show();
    struct Typed {
        const char* text;
        int minutes;
    };
    // The rows build on each other, since a wrong time must leave the one before. 7:5 is 7 * 60 +
    // 5 = 425 minutes, which 24:00 and 12:60 keep; 13:45 is 825, which abc keeps.
    for (const Typed& typed : {Typed{"7:5", 425}, Typed{"24:00", 425}, Typed{"12:60", 425},
                               Typed{"13:45", 825}, Typed{"abc", 825}}) {
        QTest::mouseDClick(&window, Qt::LeftButton);
        ASSERT_TRUE(window.meTijd->isVisible());
        window.meTijd->setText(QString::fromLatin1(typed.text));
        QTest::keyClick(window.meTijd, Qt::Key_Return);
        EXPECT_EQ(clock.MinutesOfDay(), typed.minutes) << typed.text;
        // Return closes the field after a wrong time too, so the next row can open it again.
        EXPECT_FALSE(window.meTijd->isVisible());
    }
    TfrmKlok client(clock, [] { return true; });
    client.show();
    QTest::mouseDClick(&client, Qt::LeftButton);
    EXPECT_FALSE(client.meTijd->isVisible());
}

TEST(SoundPlayer, AWorkerThreadsSoundPlaysOnTheGuiThread) {
    // Atomic because the callback would write it from the worker thread if the player did not hand
    // the sound over.
    std::atomic<QThread*> playedOn{nullptr};
    TGeluidSpeler player(nullptr, [&](const std::string& path) {
        EXPECT_EQ(path, "/snd/horn.wav");
        playedOn = QThread::currentThread();
    });
    std::thread worker([&] { player.PlayFile("/snd/horn.wav"); });
    // The GUI thread is blocked here, so PlayFile must return without waiting for the sound to
    // play. It plays once the wait below processes events.
    worker.join();
    EXPECT_TRUE(EventuallyOnGui([&] { return playedOn.load() != nullptr; }));
    EXPECT_EQ(playedOn.load(), QApplication::instance()->thread());
}

}  // namespace
