#include "editors/InstallEditors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <vector>

#include "editors/Commando.h"
#include "editors/Opties.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/RecordingStation.h"
#include "support/ScratchFolder.h"
#include "ui/Commparm.h"
#include "ui/Hoofdwin.h"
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

// The options dialog opened from its menu entry while a recording station in slot 1 runs GO.
class OptionsInGo : public InstalledEditors {
  protected:
    void SetUp() override {
        InstalledEditors::SetUp();
        Options.FileName = (folder_ / "Quorailix.cfg").string();
        Options.Slots[0].StationType = 8;  // Lenz LI101
        main_->SetStationFactory([this](int slot) -> std::unique_ptr<StationLink> {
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
    bool Called(const std::string& call) const {
        return std::ranges::find(record_.calls, call) != record_.calls.end();
    }

    StationRecord record_;
    TfrmOpties* dialog_ = nullptr;
};

TEST_F(OptionsInGo, AChangedSlotStopsOperationAndDisconnects) {
    QComboBox* slot1 = dialog_->cbSysteem[0];
    slot1->setCurrentIndex(slot1->findText(QStringLiteral("keine")));
    emit slot1->activated(slot1->currentIndex());
    QTest::mouseClick(dialog_->btnEinde, Qt::LeftButton);
    EXPECT_EQ(main_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(Called("Stop"));
    EXPECT_TRUE(Called("Disconnect"));
    EXPECT_EQ(Options.Slots[0].StationType, 0);
}

TEST_F(OptionsInGo, ASlotDialogCancelledKeepsOperationRunning) {
    auto* timer = new QTimer(dialog_);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* settings = dynamic_cast<TfrmCommParm*>(QApplication::activeModalWidget());
        if (settings == nullptr) return;
        timer->stop();
        settings->reject();
    });
    timer->start(10);
    QTest::mouseClick(dialog_->BtnSysteem[0], Qt::LeftButton);
    QTest::mouseClick(dialog_->btnEinde, Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(main_->GetOperatingMode(), OperatingMode::GO);
    EXPECT_FALSE(Called("Disconnect"));
}

}  // namespace
