/*
 * Builds the complete main window, installs the editors on it and checks that menu entries, hot
 * keys and the global stores open the right dialogs. Dialogs are looked up by type among the
 * window's children. Modeless ones are inspected right after the trigger, while modal ones are
 * answered by a timer queued before the call that blocks. Effects are read back from global stores
 * such as Locos, Trains and Timetable. A derived fixture adds a recording station and starts GO,
 * to show which option changes interrupt operation.
 */
#include "editors/InstallEditors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "editors/Commando.h"
#include "editors/DebounceDialog.h"
#include "editors/DienstRegEdit.h"
#include "editors/EditTrein.h"
#include "editors/Hulptoets.h"
#include "editors/LokEdit.h"
#include "editors/Multitractie.h"
#include "editors/Opties.h"
#include "editors/Overzicht.h"
#include "editors/ProgEdit.h"
#include "editors/SeinhuisEdit.h"
#include "editors/SensorBusDialog.h"
#include "editors/StationDialog.h"
#include "editors/Straat.h"
#include "editors/Zoeken.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "operation/Dienstregeling.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "support/Eventually.h"
#include "support/RecordingStation.h"
#include "support/ScratchFolder.h"
#include "ui/Commparm.h"
#include "ui/Hoofdwin.h"
#include "ui/Lokwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/ProgramToolWindows.h"

namespace {

// The main window as the program makes it, with the editors installed.
class InstalledEditors : public testing::Test {
  protected:
    void SetUp() override {
        // Options is global, so it is reset before the window is built; otherwise settings from an
        // earlier test would reach the constructor.
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string());
        InstallEditors(*main_);
    }
    void TearDown() override {
        // The window goes first, while the options it ran with and the scratch folder still exist.
        // Resetting Options earlier would change them under a window that may still be in GO.
        main_.reset();
        Options = OPTIES();
    }

    ScratchFolder folder_{"editors", ScratchFolder::Enter::Yes};  // stopping GO writes files
    std::unique_ptr<THoofdForm> main_;
};

TEST_F(InstalledEditors, AProvidedWindowOpensFromItsMenuEntry) {
    // ToolWindows() hands out a more general type; Provide needs the concrete class.
    auto* windows = dynamic_cast<ProgramToolWindows*>(&main_->ToolWindows());
    ASSERT_NE(windows, nullptr);
    std::vector<ToolWindow> shown;
    // Registered after InstallEditors, so this handler takes the place of the installed options
    // dialog. The exact comparison below also proves that one trigger makes one call.
    windows->Provide(ToolWindow::Options, [&shown](const ToolWindowCall& call) {
        shown.push_back(call.window);
        return true;
    });
    main_->findChild<QAction*>(QStringLiteral("Opties1"))->trigger();
    EXPECT_EQ(shown, std::vector<ToolWindow>{ToolWindow::Options});
}

TEST_F(InstalledEditors, AltCShowsTheCommandWindowWithoutWaitingAndEnterRunsIt) {
    auto* commando = main_->findChild<TfrmCommando*>();
    ASSERT_NE(commando, nullptr);
    EXPECT_FALSE(commando->isVisible());
    // C without Alt must not open the window. The return value is false in both cases, so
    // visibility is the only sign that the key worked.
    EXPECT_FALSE(main_->HandleHotKey(Qt::Key_C, Qt::NoModifier));
    EXPECT_FALSE(commando->isVisible());

    EXPECT_FALSE(main_->HandleHotKey(Qt::Key_C, Qt::AltModifier));
    ASSERT_TRUE(commando->isVisible());
    EXPECT_FALSE(commando->isModal());

    // Sensor numbers are typed from 1 and stored from 0, so "M 34 1" occupies index 33. The window
    // stays open afterwards for the next command.
    commando->edCmd->setText(QStringLiteral("M 34 1"));
    QTest::keyClick(commando->edCmd, Qt::Key_Return);
    EXPECT_TRUE(Sensors->IsOccupied(33));
    EXPECT_TRUE(commando->isVisible());
}

// The modal dialogs answer from the event loop they run.
template <class Dialog, class Answer>
void AnswerWhenShown(THoofdForm& main, Answer answer) {
    // The helper returns before the timer fires, so the answer is captured by copy. The dialog is
    // searched for only when the timer fires, which allows it to be created by the blocking call
    // itself. If none is found, the answer is not run and its expectations are skipped.
    QTimer::singleShot(0, &main, [&main, answer] {
        if (auto* dialog = main.findChild<Dialog*>()) answer(*dialog);
    });
}

TEST_F(InstalledEditors, TheLocoStoreOpensTheLocoDataOnItsLocoWithItsResult) {
    AnswerWhenShown<TfrmLokEdit>(*main_, [](TfrmLokEdit& dialog) {
        EXPECT_EQ(dialog.Loco(), 3);
        // The loco was opened without browsing, so Previous is disabled.
        EXPECT_FALSE(dialog.btnVorig->isEnabled());
        dialog.BtnAnnuleer->click();
    });
    // The timer is already queued at this point; this call blocks until the answer closes the
    // dialog, and returns how it was closed.
    EXPECT_EQ(Locos->OpenLocoDialog(3, false, false), THoofdForm::DialogCancelled);
    AnswerWhenShown<TfrmLokEdit>(*main_, [](TfrmLokEdit& dialog) {
        dialog.edNaam->setText(QStringLiteral("Köf"));
        dialog.btnOK->click();
    });
    EXPECT_EQ(Locos->OpenLocoDialog(3, false, false), THoofdForm::DialogAccepted);
    // The umlaut checks that the name is stored in the same encoding as this literal.
    EXPECT_STREQ(Locos->GetLocoName(3), "Köf");
}

// EditTrain passes on the dialog's own result code, and the typed name must be in the record by
// the time it returns.
TEST_F(InstalledEditors, TheTrainsOpenTheTrainDialog) {
    AnswerWhenShown<TfrmEditTrein>(*main_, [](TfrmEditTrein& dialog) {
        dialog.edNaam->setText(QStringLiteral("RE 7"));
        dialog.btnOK->click();
    });
    EXPECT_EQ(Trains->EditTrain(2), QDialog::Accepted);
    EXPECT_EQ(Trains->GetRecord(2)->Name, "RE 7");
}

TEST_F(InstalledEditors, MultitraktionOpensVorspannOnTheWindowsLocoAtItsCorner) {
    // Both locos get a decoder: 0 is the one whose window is opened, 4 the one that will be
    // coupled to it.
    for (int loco : {0, 4})
        Locos->GetRecord(loco)->Decoder = DECODER_DCC28;
    TfrmLok* window = main_->ShowLocoWindow(0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Multitraktion->isEnabled());
    // Inside the MDI area the loco window is wrapped in a frame, and the dialog aligns with that
    // frame. Without a parent the window is its own frame. The corner is mapped to global
    // coordinates because pos() of a top-level dialog is global.
    const QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
    const QPoint corner = frame->mapToGlobal(QPoint(0, 0));
    AnswerWhenShown<TfrmMultitractie>(*main_, [corner](TfrmMultitractie& dialog) {
        EXPECT_EQ(dialog.pos(), corner);
        // "5" is loco index 4, which therefore gets loco 0 as its TractionLeader.
        dialog.edLok[0]->setText(QStringLiteral("5"));
        dialog.btnClose->click();
    });
    window->Multitraktion->trigger();
    EXPECT_EQ(Locos->GetRecord(4)->TractionLeader, 0);
}

// The sensor bus dialog is modeless, so the trigger returns at once and no queued answer is
// needed. The debounce window is looked up only after its button was clicked.
TEST_F(InstalledEditors, RueckmeldedecoderShowsTheSensorBusDialogAndItsDebounceValues) {
    main_->SetOperatingMode(OperatingMode::EDIT);
    main_->findChild<QAction*>(QStringLiteral("Meldunits1"))->trigger();
    auto* dialog = main_->findChild<TfrmMeld*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    QTest::mouseClick(dialog->btnFilterWaarden, Qt::LeftButton);
    auto* debounce = main_->findChild<TfrmFilterWaarden*>();
    ASSERT_NE(debounce, nullptr);
    EXPECT_TRUE(debounce->isVisible());
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(InstalledEditors, TheKeyAndPanelEditorsAndTheOverviewAndSearchWindowsAreInstalled) {
    // Both editors already exist before they are first opened, so they can serve as the context of
    // the timers below.
    auto* keys = main_->findChild<TfrmHulptoets*>();
    auto* panels = main_->findChild<TfrmSeinhuisEdit*>();
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(panels, nullptr);
    // The flag is set inside the modal loop, since the editor is hidden again once the call
    // returns. It stays false if the timer never ran.
    bool keysShown = false;
    QTimer::singleShot(0, keys, [&] {
        // Outside EDIT the key is only shown.
        keysShown = keys->isVisible() && !keys->btnVolgend->isEnabled();
        keys->reject();
    });
    // The argument -1 is not a key index, and the editor must open all the same.
    main_->Editors().EditAuxKey(-1);
    EXPECT_TRUE(keysShown);
    bool panelsShown = false;
    QTimer::singleShot(0, panels, [&] {
        panelsShown = panels->isVisible();
        panels->reject();
    });
    // True is expected although the dialog was rejected, so the result does not tell whether
    // anything was stored.
    EXPECT_TRUE(main_->Editors().EditPanel(-1));
    EXPECT_TRUE(panelsShown);
    main_->findChild<QAction*>(QStringLiteral("Overzichten"))->trigger();
    EXPECT_TRUE(main_->findChild<TfrmOverzicht*>()->isVisible());
    main_->findChild<QAction*>(QStringLiteral("Adreszoeken1"))->trigger();
    EXPECT_TRUE(main_->findChild<TfrmZoeken*>()->isVisible());
}

// "Fahrstrassen" browses the routes from route 1; outside EDIT the editor only shows. In
// EDIT "Wizard" hides it behind the wizard, which takes the track windows' clicks until EDIT
// ends.
TEST_F(InstalledEditors, FahrstrassenOpensTheRouteEditorAndItsWizardRunsInEditOnly) {
    main_->findChild<QAction*>(QStringLiteral("Rijwegen1"))->trigger();
    auto* routes = main_->findChild<TfrmStraat*>();
    ASSERT_NE(routes, nullptr);
    EXPECT_TRUE(routes->isVisible());
    // The route with index 0 is shown as "1".
    EXPECT_EQ(routes->edStrInEdit->text(), "1");
    EXPECT_FALSE(routes->edKnop1->isEnabled());
    routes->btnCancel->click();

    main_->SetOperatingMode(OperatingMode::EDIT);
    // The same editor object is opened again after the change of mode, and its fields must now be
    // enabled.
    main_->findChild<QAction*>(QStringLiteral("Rijwegen1"))->trigger();
    EXPECT_TRUE(routes->edKnop1->isEnabled());
    EXPECT_TRUE(routes->btnNext->isEnabled());
    routes->btnWizard->click();
    EXPECT_TRUE(main_->Editors().IsRouteWizardRunning());
    EXPECT_FALSE(routes->isVisible());
    // Leaving EDIT has to end the wizard by itself; nothing else in the test closes it.
    main_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_FALSE(main_->Editors().IsRouteWizardRunning());
}

// The options dialog opened from its menu entry while a recording station in slot 1 runs GO.
class OptionsInGo : public InstalledEditors {
  protected:
    // The order matters: the base SetUp resets Options, so the slot is configured after it, and
    // the factory must be in place before sbGo asks for a station. A failed assertion in here
    // makes the test body be skipped.
    void SetUp() override {
        InstalledEditors::SetUp();
        Options.FileName = (folder_ / "Quorailix.cfg").string();
        Options.Slots[0].StationType = 8;  // Lenz LI101
        main_->SetStationFactory([this](int slot) -> std::unique_ptr<StationLink> {
            // Only slot 0, shown as slot 1, gets a station; the others stay without a link.
            if (slot != 0) return nullptr;
            return std::make_unique<RecordingStation>(slot, record_);
        });
        main_->sbGo->trigger();
        ASSERT_EQ(main_->GetOperatingMode(), OperatingMode::GO);
        main_->findChild<QAction*>(QStringLiteral("Opties1"))->trigger();
        dialog_ = main_->findChild<TfrmOpties*>();
        ASSERT_NE(dialog_, nullptr);
        ASSERT_TRUE(dialog_->isVisible());
    }
    // Looks for the exact call text anywhere in the record, so it proves that a call was made but
    // not when.
    bool Called(const std::string& call) const {
        return std::ranges::find(record_.calls, call) != record_.calls.end();
    }

    // Belongs to the fixture and not to the station, so the calls stay readable after the station
    // is disconnected and destroyed.
    StationRecord record_;
    TfrmOpties* dialog_ = nullptr;
};

TEST_F(OptionsInGo, AChangedSlotStopsOperationAndDisconnects) {
    QComboBox* slot1 = dialog_->cbSysteem[0];
    slot1->setCurrentIndex(slot1->findText(QStringLiteral("keine")));
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to emit it.
    emit slot1->activated(slot1->currentIndex());
    QTest::mouseClick(dialog_->btnEinde, Qt::LeftButton);
    EXPECT_EQ(main_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(Called("Stop"));
    EXPECT_TRUE(Called("Disconnect"));
    EXPECT_EQ(Options.Slots[0].StationType, 0);
}

TEST_F(OptionsInGo, ASlotDialogCancelledKeepsOperationRunning) {
    // The settings dialog opens modally inside the click below. This timer polls from its event
    // loop until that dialog is the active one; earlier ticks just return. It is stopped before
    // the reject so that it does not fire again.
    auto* timer = new QTimer(dialog_);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* settings = dynamic_cast<TfrmCommParm*>(QApplication::activeModalWidget());
        if (settings == nullptr) return;
        timer->stop();
        settings->reject();
    });
    timer->start(10);
    // Blocks until the timer has rejected the settings dialog; the options dialog is then closed
    // with nothing changed.
    QTest::mouseClick(dialog_->BtnSysteem[0], Qt::LeftButton);
    QTest::mouseClick(dialog_->btnEinde, Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(main_->GetOperatingMode(), OperatingMode::GO);
    EXPECT_FALSE(Called("Disconnect"));
}

TEST_F(InstalledEditors, FahrplanMakesANewEditorEachTimeAWindowInEditAChildInGo) {
    main_->show();
    main_->SetOperatingMode(OperatingMode::EDIT);
    QAction* timetable = main_->findChild<QAction*>(QStringLiteral("Dienstregeling1"));
    timetable->trigger();
    // A second trigger makes a second editor instead of raising the first.
    timetable->trigger();
    const auto editors = main_->findChildren<TfrmDienstRegEdit*>();
    ASSERT_EQ(editors.size(), 2);
    for (TfrmDienstRegEdit* editor : editors) {
        EXPECT_TRUE(editor->isWindow());
        EXPECT_TRUE(editor->isVisible());
    }
    main_->SetOperatingMode(OperatingMode::GO);
    timetable->trigger();
    // The two editors made in EDIT are top-level windows and do not count here, so the only
    // subwindow is the one made in GO.
    ASSERT_EQ(main_->MdiArea()->subWindowList().size(), 1);
    auto* child = qobject_cast<TfrmDienstRegEdit*>(main_->MdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(child, nullptr);
    QTest::mouseClick(child->btnCancel, Qt::LeftButton);
    // The subwindow may leave the list only after further events have run, so the list is polled
    // while events are processed.
    EXPECT_TRUE(Eventually([this] { return main_->MdiArea()->subWindowList().isEmpty(); },
                           [] { QApplication::processEvents(); }));
}

TEST_F(InstalledEditors, ATimetableChangeFromTheWorkerRewritesOnlyTheEditorsOfThatSlot) {
    // Both slots get the same two rows, so the editors differ only in the slot they show.
    for (int slot : {0, 1}) {
        DIENSTTABEL table;
        table.RowCount = 2;
        table.Rows[0].ParseRow("BVK 1");
        table.Rows[1].ParseRow("BVK 2");
        Timetable->SetTable(slot, table);
    }
    main_->show();
    main_->SetOperatingMode(OperatingMode::GO);
    QAction* timetable = main_->findChild<QAction*>(QStringLiteral("Dienstregeling1"));
    timetable->trigger();
    timetable->trigger();
    const auto editors = main_->findChildren<TfrmDienstRegEdit*>();
    ASSERT_EQ(editors.size(), 2);
    // Moves the second editor to slot 1 and leaves the first on slot 0.
    QTest::mouseClick(editors[1]->btnNext, Qt::LeftButton);
    ASSERT_EQ(editors[1]->Slot(), 1);
    const QString untouched = editors[1]->mmoRegels->toPlainText();

    // The current row moves in both tables, but only slot 0 is announced. If the editor of slot 1
    // were rewritten as well, its text would no longer match the copy taken above.
    Timetable->GetTable(0)->CurrentRow = 1;
    Timetable->GetTable(1)->CurrentRow = 1;
    std::thread worker([] { PostTimetableChanged(0); });
    // Joining only guarantees that the notice was posted. The editor is rewritten later on the GUI
    // thread, hence the wait below.
    worker.join();
    EXPECT_TRUE(Eventually(
        [&] { return editors[0]->mmoRegels->toPlainText().startsWith(QStringLiteral("  ")); },
        [] { QApplication::processEvents(); }));
    EXPECT_EQ(editors[0]->mmoRegels->toPlainText().split('\n')[1], ">       BVK   2");
    EXPECT_EQ(editors[1]->mmoRegels->toPlainText(), untouched);
}

TEST_F(InstalledEditors, MakrosAndSchattenbahnhoefeShowTheirKeptDialogs) {
    main_->SetOperatingMode(OperatingMode::EDIT);  // the menu entries are for editing
    main_->findChild<QAction*>(QStringLiteral("Macros1"))->trigger();
    auto* macros = main_->findChild<TfrmProgEdit*>();
    ASSERT_NE(macros, nullptr);
    EXPECT_TRUE(macros->isVisible());
    EXPECT_FALSE(macros->isModal());
    main_->findChild<QAction*>(QStringLiteral("Schaduwstations1"))->trigger();
    auto* stations = main_->findChild<TfrmStation*>();
    ASSERT_NE(stations, nullptr);
    EXPECT_TRUE(stations->isVisible());

    // Block "5" is stored as index 4.
    stations->edBvkIn->setText(QStringLiteral("5"));
    QTest::mouseClick(stations->btnOK, Qt::LeftButton);
    EXPECT_EQ(ShadowStations->GetStation(0)->EntryBlock, 4);
    // The flags are a bit mask, so only the layout bit is tested and others may be set as well.
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
}

}  // namespace
