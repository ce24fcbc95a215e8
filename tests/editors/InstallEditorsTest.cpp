#include "editors/InstallEditors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

#include "editors/Commando.h"
#include "editors/DienstRegEdit.h"
#include "editors/ProgEdit.h"
#include "editors/StationDialog.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "operation/Dienstregeling.h"
#include "support/Eventually.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/ProgramToolWindows.h"

namespace {

// The main window as the program makes it, with the editors installed.
class InstalledEditors : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string());
        InstallEditors(*main_);
    }
    void TearDown() override {
        main_.reset();
        Options = OPTIES();
    }

    ScratchFolder folder_{"editors"};
    std::unique_ptr<THoofdForm> main_;
};

TEST_F(InstalledEditors, AProvidedWindowOpensFromItsMenuEntry) {
    auto* windows = dynamic_cast<ProgramToolWindows*>(&main_->ToolWindows());
    ASSERT_NE(windows, nullptr);
    std::vector<ToolWindow> shown;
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
    EXPECT_FALSE(main_->HandleHotKey(Qt::Key_C, Qt::NoModifier));
    EXPECT_FALSE(commando->isVisible());

    EXPECT_FALSE(main_->HandleHotKey(Qt::Key_C, Qt::AltModifier));
    ASSERT_TRUE(commando->isVisible());
    EXPECT_FALSE(commando->isModal());

    commando->edCmd->setText(QStringLiteral("M 34 1"));
    QTest::keyClick(commando->edCmd, Qt::Key_Return);
    EXPECT_TRUE(Sensors->IsOccupied(33));
    EXPECT_TRUE(commando->isVisible());
}

TEST_F(InstalledEditors, FahrplanMakesANewEditorEachTimeAWindowInEditAChildInGo) {
    main_->show();
    main_->SetOperatingMode(OperatingMode::EDIT);
    QAction* timetable = main_->findChild<QAction*>(QStringLiteral("Dienstregeling1"));
    timetable->trigger();
    timetable->trigger();
    const auto editors = main_->findChildren<TfrmDienstRegEdit*>();
    ASSERT_EQ(editors.size(), 2);
    for (TfrmDienstRegEdit* editor : editors) {
        EXPECT_TRUE(editor->isWindow());
        EXPECT_TRUE(editor->isVisible());
    }
    main_->SetOperatingMode(OperatingMode::GO);
    timetable->trigger();
    ASSERT_EQ(main_->MdiArea()->subWindowList().size(), 1);
    auto* child = qobject_cast<TfrmDienstRegEdit*>(main_->MdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(child, nullptr);
    QTest::mouseClick(child->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(Eventually([this] { return main_->MdiArea()->subWindowList().isEmpty(); },
                           [] { QApplication::processEvents(); }));
}

TEST_F(InstalledEditors, ATimetableChangeFromTheWorkerRewritesOnlyTheEditorsOfThatSlot) {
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
    QTest::mouseClick(editors[1]->btnNext, Qt::LeftButton);
    ASSERT_EQ(editors[1]->Slot(), 1);
    const QString untouched = editors[1]->mmoRegels->toPlainText();

    Timetable->GetTable(0)->CurrentRow = 1;
    Timetable->GetTable(1)->CurrentRow = 1;
    std::thread worker([] { PostTimetableChanged(0); });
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

    stations->edBvkIn->setText(QStringLiteral("5"));
    QTest::mouseClick(stations->btnOK, Qt::LeftButton);
    EXPECT_EQ(ShadowStations->GetStation(0)->EntryBlock, 4);
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
}

}  // namespace
