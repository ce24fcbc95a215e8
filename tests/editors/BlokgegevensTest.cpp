/*
 * Drives the block dialog through a real main window and the shared Blocks store, and checks what
 * reaches the stored block. A test prepares a block, hands WhileOpen a step that works the widgets
 * while the dialog is up, and afterwards compares the stored record with what it expects. The
 * dialog edits a copy of the block, which a step can inspect through Model() before anything is
 * stored. Block numbers on screen are one higher than the indexes in the code, so block 4 shows as
 * 5.
 */
#include "editors/Blokgegevens.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "editors/GridCellCombo.h"
#include "editors/InstallEditors.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

// The main window as the program makes it, in edit mode, with the editors installed; message
// boxes and notifications go to a recording main window.
class BlockDialogTest : public testing::Test {
  protected:
    // Options and Blocks are not members of the fixture and outlive it, so both are reset before
    // and after a test; otherwise a name or action stored by one test would show up in the next.
    // The recorder is made after the real window and released before it.
    void SetUp() override {
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string());
        InstallEditors(*main_);
        main_->SetOperatingMode(OperatingMode::EDIT);
        recording_ = std::make_unique<RecordingMainWindow>();
        Blocks->ClearAll();
    }
    void TearDown() override {
        Blocks->ClearAll();
        recording_.reset();
        main_.reset();
        Options = OPTIES();
    }

    // Opens block n as the track window does (-1: through the menu "Blöcke") and acts on the
    // open dialog; the step closes it, or it is cancelled.
    void WhileOpen(int n, const std::function<void(TfrmBlokgegevens&)>& step) {
        // The timer is queued before the dialog opens and fires once the opening call runs its
        // event loop, so the step works on a live dialog. The lambda holds references to this
        // call's arguments, which is sound because the opening call does not return until the
        // dialog is closed.
        QTimer::singleShot(0, [&] {
            auto* dialog = main_->findChild<TfrmBlokgegevens*>();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            step(*dialog);
            // A failed ASSERT in the step only leaves the step. Without this rejection the dialog
            // would stay open and its event loop would keep the test from ending.
            if (dialog->isVisible()) dialog->reject();
        });
        if (n < 0) {
            main_->findChild<QAction*>(QStringLiteral("Baanvakken1"))->trigger();
        } else {
            main_->Editors().ShowBlockDialog(n);
        }
    }

    // Counts since the recorder was made in SetUp, so the result covers the whole test and not
    // just the last dialog.
    int BlockChanges() const {
        return static_cast<int>(std::count_if(
            recording_->posted.begin(), recording_->posted.end(),
            [](const RecordingMainWindow::Posted& p) { return p.message == WM_BLOCK_CHANGED; }));
    }

    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // A number typed at once, as pasted, so that its first digits do not move on their own.
    static void TypeNumber(QLineEdit* edit, const QString& text) {
        // Insert replaces the selection in one change. Keyed digit by digit, 1001 would pass
        // through 1, 10 and 100, which are block numbers themselves.
        edit->selectAll();
        edit->insert(text);
    }

    // Qt holds back a window's shortcuts while that window is not active, and a window opened by a
    // test need not have been activated by the platform, so it is made active by hand.
    static void PressKey(TfrmBlokgegevens& d, Qt::Key key) {
        QApplication::setActiveWindow(&d);
        QTest::keyClick(&d, key);
    }

    // visualRect answers in viewport coordinates, so the click goes to the viewport; sent to the
    // grid itself it would be off by the headers.
    static void ClickCell(QTableWidget* grid, int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Everything the test below edits, without storing it.
    static void EditEverywhere(TfrmBlokgegevens& d) {
        Type(d.edNaam, "Nord");
        d.cbRijrichting->setCurrentIndex(1);
        d.pcBaanvak->setCurrentWidget(d.pcBaanvak->findChild<QWidget*>("tabAutomatiek"));
        d.cbRijrichting->setCurrentIndex(2);
        d.pcRijRichting->setCurrentIndex(1);
        // The click lands in the second grid, while the tests look for the stop flag in
        // RuleFlags[0][3]: the copy button pressed next has to bring it over to the first
        // direction.
        ClickCell(d.dgRegels[1], 2, 3);
        d.btnKopieer[0]->click();
        d.pcBaanvak->setCurrentWidget(d.pcBaanvak->findChild<QWidget*>("tabAkties"));
        d.btnAktieAdd->click();
        d.btnAktieAdd->click();
        // Row 0 is there before the two additions, even for a block without actions, so the new
        // rows are 1 and 2. The texts stand for {1, 2, 11, 5, 4}: the names become codes, and the
        // typed 12 and 5 are stored one lower.
        for (int row = 1; row <= 2; ++row) {
            const QStringList texts = {"Einfahrt", "Zug", "12", "Makro starten", "5"};
            for (int c = 0; c < 5; ++c)
                d.sgAkties->setItem(row, c, new QTableWidgetItem(texts[c]));
        }
    }

    // Declared before main_ and so destroyed after it, because the window's configuration path
    // lies in this folder.
    ScratchFolder folder_{"blockdialog"};
    std::unique_ptr<THoofdForm> main_;
    std::unique_ptr<RecordingMainWindow> recording_;
};

TEST_F(BlockDialogTest, CancelLeavesTheBlockAndItsActionsAsTheyWere) {
    // The action is added before the record is copied, so the comparison at the end covers the
    // action list as well.
    AppendBlockAction(Blocks->GetBlock(4)->Actions, BLAM_STOPPEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 1);
    const BlockRecord before = *Blocks->GetBlock(4);
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        EXPECT_EQ(d.edBvkInEdit->text(), "5");
        EXPECT_TRUE(d.edBvkInEdit->isReadOnly());
        EditEverywhere(d);
        // Shows that the edits did arrive in the dialog's copy; without this the unchanged block
        // below would prove little.
        EXPECT_EQ(d.Model().Copy().RuleFlags[0][3], RULE_MAY_ENTER | RULE_MUST_STOP);
        d.BtnAnnuleer->click();
    });
    EXPECT_EQ(*Blocks->GetBlock(4), before);
    EXPECT_EQ(BlockChanges(), 0);
}

TEST_F(BlockDialogTest, OkAppliesTheEditsOnceWithTheirActionsInRowOrder) {
    AppendBlockAction(Blocks->GetBlock(4)->Actions, BLAM_STOPPEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 1);
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        EditEverywhere(d);
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    const BlockRecord& b = *Blocks->GetBlock(4);
    EXPECT_EQ(b.Name, "Nord");
    EXPECT_EQ(b.ConfiguredDirection, DIR_UNKNOWN);
    EXPECT_EQ(b.RuleFlags[0][3], RULE_MAY_ENTER | RULE_MUST_STOP);
    // The action that was there first stays in front, and the two identical new rows are both kept
    // rather than merged.
    EXPECT_EQ(b.Actions, (BlockActionList{{BLAM_STOPPEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 1},
                                          {1, 2, 11, 5, 4},
                                          {1, 2, 11, 5, 4}}));
    EXPECT_EQ(BlockChanges(), 1);
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
}

TEST_F(BlockDialogTest, ARefusalNamesTheFieldStoresNothingAndStaysOpen) {
    const BlockRecord before = *Blocks->GetBlock(4);
    WhileOpen(4, [this](TfrmBlokgegevens& d) {
        d.cbRijrichting->setCurrentIndex(2);
        Type(d.edBezet[1], "2081");
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(recording_->boxes.size(), 1u);
        EXPECT_EQ(recording_->boxes[0].text,
                  "Besetztmelden (Links nach Rechts): 1 bis 2080, 0 für keinen");
    });
    // The step leaves the dialog open, so WhileOpen rejects it. The record must have survived both
    // the refused OK and that rejection.
    EXPECT_EQ(*Blocks->GetBlock(4), before);
}

TEST_F(BlockDialogTest, TheMenuBrowsesWrappingAndTypingMovesWithoutStoring) {
    WhileOpen(-1, [](TfrmBlokgegevens& d) {
        EXPECT_FALSE(d.edBvkInEdit->isReadOnly());
        TypeNumber(d.edBvkInEdit, "1");
        EXPECT_EQ(d.CurrentBlock(), 0);
        // Going back from the first block wraps to index 999, shown as 1000. Page Down from there
        // wraps to 0 again.
        d.btnVorig->click();
        EXPECT_EQ(d.CurrentBlock(), 999);
        EXPECT_EQ(d.edBvkInEdit->text(), "1000");
        Type(d.edNaam, "Ende");
        PressKey(d, Qt::Key_PageDown);
        EXPECT_EQ(d.CurrentBlock(), 0);
        Type(d.edNaam, "Anfang");
        // Leaves block 0 by typing a number, which drops the name "Anfang", whereas Page Down
        // stored "Ende" on its way out. The number 1001 is past the last block, so the dialog
        // stays on index 6 and puts 7 back in the field.
        TypeNumber(d.edBvkInEdit, "7");
        EXPECT_EQ(d.CurrentBlock(), 6);
        TypeNumber(d.edBvkInEdit, "1001");
        EXPECT_EQ(d.CurrentBlock(), 6);
        EXPECT_EQ(d.edBvkInEdit->text(), "7");
        d.BtnAnnuleer->click();
    });
    // Cancel does not take back what Page Down stored earlier.
    EXPECT_EQ(Blocks->GetBlock(999)->Name, "Ende");
    EXPECT_EQ(Blocks->GetBlock(0)->Name, "");
}

TEST_F(BlockDialogTest, DeletingThenCancellingChangesNothing) {
    Blocks->GetBlock(4)->Name = "Gleis";
    const BlockRecord before = *Blocks->GetBlock(4);
    WhileOpen(4, [this](TfrmBlokgegevens& d) {
        // The answer is queued before the click, since the question is asked and answered within
        // it. Deleting empties the dialog's copy only, and Cancel then throws that copy away.
        recording_->AnswerNext(MessageResult::Ok);
        d.btnWis->click();
        ASSERT_EQ(recording_->boxes.size(), 1u);
        EXPECT_EQ(recording_->boxes[0].text, "Dieser Blockabschnitt entfernen ?");
        EXPECT_EQ(d.edNaam->text(), "");
        d.BtnAnnuleer->click();
    });
    EXPECT_EQ(*Blocks->GetBlock(4), before);
}

TEST_F(BlockDialogTest, PageDownDoesNothingWhereTheCallerFixedTheBlock) {
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        // The typed name shows that the key does not store either: the block's name is still empty
        // at the end.
        Type(d.edNaam, "x");
        PressKey(d, Qt::Key_PageDown);
        EXPECT_EQ(d.CurrentBlock(), 4);
        EXPECT_FALSE(d.btnVolgend->isEnabled());
        d.BtnAnnuleer->click();
    });
    EXPECT_EQ(Blocks->GetBlock(4)->Name, "");
    EXPECT_EQ(BlockChanges(), 0);
}

TEST_F(BlockDialogTest, OutsideEditModeTheDialogOnlyShows) {
    main_->SetOperatingMode(OperatingMode::STOP);
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        EXPECT_FALSE(d.edNaam->isEnabled());
        EXPECT_TRUE(d.btnOK->isEnabled());
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(BlockChanges(), 0);
}

TEST_F(BlockDialogTest, ActionCellsOfferTheirNamesAndTabGoesBackToTheGrid) {
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        d.pcBaanvak->setCurrentWidget(d.pcBaanvak->findChild<QWidget*>("tabAkties"));
        QComboBox& choices = d.cbAktieKeuzes->Combo();
        d.sgAkties->setCurrentCell(0, 1);
        ASSERT_TRUE(choices.isVisible());
        EXPECT_EQ(choices.count(), 5);
        choices.setCurrentIndex(1);
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test
        // emits it itself to have the cell filled.
        emit choices.activated(1);
        EXPECT_EQ(d.sgAkties->item(0, 1)->text(), "Zuggattung");
        d.sgAkties->setCurrentCell(0, 2);
        ASSERT_TRUE(choices.isVisible());
        EXPECT_EQ(choices.itemText(0), "keine");
        d.sgAkties->setCurrentCell(0, 4);  // a sound is typed
        EXPECT_FALSE(choices.isVisible());
        d.sgAkties->setCurrentCell(0, 3);
        // A widget reports focus only in the active window, so the hasFocus check below depends on
        // this.
        QApplication::setActiveWindow(&d);
        choices.setFocus();
        QTest::keyClick(&choices, Qt::Key_Tab);
        EXPECT_FALSE(choices.isVisible());
        EXPECT_TRUE(d.sgAkties->hasFocus());
        EXPECT_EQ(d.sgAkties->currentColumn(), 4);
    });
}

TEST_F(BlockDialogTest, ANewBlocksRuleGridsShowMayEnterAndFullProbability) {
    WhileOpen(4, [](TfrmBlokgegevens& d) {
        for (QTableWidget* grid : d.dgRegels) {
            EXPECT_EQ(grid->rowCount(), 6);
            // The sixteen rule columns start at 1, which is why a click in column 3 ends up in
            // RuleFlags[..][3]. Row 0 is filled by default, row 1 is blank and row 5 holds the
            // probability.
            for (int c = 1; c <= 16; ++c) {
                EXPECT_FALSE(grid->item(0, c)->text().isEmpty());
                EXPECT_TRUE(grid->item(1, c)->text().isEmpty());
                EXPECT_EQ(grid->item(5, c)->text(), "100");
            }
        }
        EXPECT_EQ(d.sgAkties->rowCount(), 1);
    });
}

}  // namespace
