#include "editors/InstallEditors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "editors/Commando.h"
#include "editors/Hulptoets.h"
#include "editors/Overzicht.h"
#include "editors/SeinhuisEdit.h"
#include "editors/Zoeken.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/ScratchFolder.h"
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

}  // namespace

namespace {

TEST_F(InstalledEditors, TheKeyAndPanelEditorsAndTheOverviewAndSearchWindowsAreInstalled) {
    auto* keys = main_->findChild<TfrmHulptoets*>();
    auto* panels = main_->findChild<TfrmSeinhuisEdit*>();
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(panels, nullptr);
    bool keysShown = false;
    QTimer::singleShot(0, keys, [&] {
        // Outside EDIT the key is only shown.
        keysShown = keys->isVisible() && !keys->btnVolgend->isEnabled();
        keys->reject();
    });
    main_->Editors().EditAuxKey(-1);
    EXPECT_TRUE(keysShown);
    bool panelsShown = false;
    QTimer::singleShot(0, panels, [&] {
        panelsShown = panels->isVisible();
        panels->reject();
    });
    EXPECT_TRUE(main_->Editors().EditPanel(-1));
    EXPECT_TRUE(panelsShown);
    main_->findChild<QAction*>(QStringLiteral("Overzichten"))->trigger();
    EXPECT_TRUE(main_->findChild<TfrmOverzicht*>()->isVisible());
    main_->findChild<QAction*>(QStringLiteral("Adreszoeken1"))->trigger();
    EXPECT_TRUE(main_->findChild<TfrmZoeken*>()->isVisible());
}

}  // namespace
