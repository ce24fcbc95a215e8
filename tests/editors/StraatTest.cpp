/*
 * Runs the route editor window through its widgets and checks what reaches the route store.
 * Opening a route fills the fields, OK validates and stores them, and Cancel drops them, while
 * opening another route over unstored edits first asks what to do with them. The fixture owns the
 * stores, the modified count and the panel style that the form refers to, along with a main window
 * that records message boxes and supplies answers. Routes are opened by index but displayed from
 * 1, so index 6 appears as "7".
 */
#include "editors/Straat.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "model/Blok.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"

namespace {

// Turnouts 1..4 and the block signals 21 and 22 (indexes 20, 21).
class RouteForm : public testing::Test {
  protected:
    // The panel style is handed over as a function that reads panelStyle_ at each call, so a test
    // can change the style after the form exists. Turnouts are defined only after the form is
    // built, which works because the form is given the store itself rather than a list of its
    // contents.
    RouteForm()
        : routes_(turnouts_),
          form_({.routes = routes_,
                 .turnouts = turnouts_,
                 .blocks = blocks_,
                 .markLayoutModified = [this] { ++modified_; },
                 .panelStyle = [this] { return panelStyle_; }}) {
        for (int n = 0; n < 4; ++n)
            Define(n, TURNOUT_SIMPLE);
        Define(20, TURNOUT_BLOCK_SIGNAL);
        Define(21, TURNOUT_BLOCK_SIGNAL);
    }
    void Define(int n, int type) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = 2;
        turnouts_.SetRecord(n, record);
    }
    // QTableWidget returns null for a cell that has had no item yet, so one is created first. The
    // text is set once the item is in the table, so that the table signals the change just as it
    // does for an existing cell.
    static void SetCell(QTableWidget& list, int row, int column, const QString& text) {
        if (list.item(row, column) == nullptr) list.setItem(row, column, new QTableWidgetItem);
        list.item(row, column)->setText(text);
    }
    // A train route from signal 21 to 22 over turnout 2 "Gebogen", typed into the form.
    void TypeRoute() {
        // Once stored, these texts become signals 20 and 21, turnout 1 at position 1, block 4 and
        // macro 2.
        form_.edKnop1->setText("21");
        form_.edKnop2->setText("22");
        SetCell(*form_.vlWissels, 0, 0, "2");
        SetCell(*form_.vlWissels, 0, 1, "Gebogen");
        SetCell(*form_.vlBaanvakken, 0, 0, "5");
        form_.edMakro->setText("3");
    }

    // The form stands last because it is given the stores and reads the two values above it;
    // members are destroyed in reverse, so it also goes before them.
    RecordingMainWindow main_;
    WISSELS turnouts_;
    TBLOKKEN blocks_;
    RIJWEGEN routes_;
    int modified_ = 0;
    int panelStyle_ = static_cast<int>(PanelStyle::Lorenz);
    TfrmStraat form_;
};

TEST_F(RouteForm, ARouteTypedAndStoredShowsTheSameWhenReopened) {
    form_.OpenRouteEditor(6, true, true);
    ASSERT_TRUE(form_.isVisible());
    TypeRoute();
    EXPECT_EQ(form_.vlWissels->rowCount(), 2) << "typing into the last row adds an empty one";
    QTest::mouseClick(form_.btnOK, Qt::LeftButton);
    EXPECT_FALSE(form_.isVisible());
    const RouteRecord& stored = *routes_.GetRoute(6);
    EXPECT_TRUE(stored.InUse);
    EXPECT_EQ(stored.Start, 20);
    EXPECT_EQ(stored.StartSignal, 20);
    EXPECT_EQ(stored.Turnouts[0].Element, 1);
    EXPECT_EQ(stored.Turnouts[0].Position, 1);
    EXPECT_EQ(stored.Blocks[1].Block, 4);
    EXPECT_EQ(stored.Macro, 2);
    EXPECT_EQ(modified_, 1);

    // Route 0 is opened in between so that the fields must be filled again from the store;
    // otherwise texts left over from typing could pass the checks below.
    form_.OpenRouteEditor(0, true, true);
    // With both flags false the number field is read-only and the next button is disabled, yet the
    // route itself is still shown in full.
    form_.OpenRouteEditor(6, false, false);
    EXPECT_TRUE(form_.edStrInEdit->isReadOnly());
    EXPECT_FALSE(form_.btnNext->isEnabled());
    EXPECT_EQ(form_.edStrInEdit->text(), "7");
    EXPECT_EQ(form_.edKnop1->text(), "21");
    EXPECT_EQ(form_.edKnop2->text(), "22");
    EXPECT_EQ(form_.vlWissels->item(0, 0)->text(), "2");
    EXPECT_EQ(form_.vlWissels->item(0, 1)->text(), "Gebogen");
    EXPECT_EQ(form_.vlBaanvakken->item(0, 0)->text(), "5");
    EXPECT_EQ(form_.edMakro->text(), "3");
}

TEST_F(RouteForm, TheSpinButtonStepsTheNumberTyped) {
    form_.OpenRouteEditor(6, true, true);
    form_.edKnop1->setText("21");
    auto* spin = form_.findChild<QSpinBox*>(QStringLiteral("udKnop1"));
    ASSERT_NE(spin, nullptr);
    // The step must start from the text just typed, not from the value the spin box had when the
    // route was opened: 21 becomes 22.
    spin->stepUp();
    EXPECT_EQ(form_.edKnop1->text(), "22");
}

TEST_F(RouteForm, CancelAfterEditsAndDeleteLeavesTheStoredRoute) {
    form_.OpenRouteEditor(6, true, true);
    TypeRoute();
    form_.btnOK->click();
    // Taken by value, since GetRoute refers to the stored record and a reference would follow any
    // change made to it.
    const RouteRecord before = *routes_.GetRoute(6);
    form_.OpenRouteEditor(6, true, true);
    form_.edKnop2->setText("1");
    form_.cbType->setCurrentIndex(1);
    // Delete empties only the working copy, so the start shows "0" while the stored route still
    // has both ends. Cancel after that must leave the store alone.
    form_.btnWis->click();
    EXPECT_EQ(form_.edKnop1->text(), "0") << "the copy is cleared";
    form_.btnCancel->click();
    EXPECT_FALSE(form_.isVisible());
    const RouteRecord& after = *routes_.GetRoute(6);
    EXPECT_EQ(after.Start, before.Start);
    EXPECT_EQ(after.Goal, before.Goal);
    EXPECT_EQ(after.Type, before.Type);
    EXPECT_TRUE(after.Turnouts == before.Turnouts);
    EXPECT_TRUE(after.Blocks == before.Blocks);
    EXPECT_EQ(after.Macro, before.Macro);
    // The single count comes from the first OK; editing, deleting and cancelling add nothing to
    // it.
    EXPECT_EQ(modified_, 1);
}

TEST_F(RouteForm, ARefusedRowKeepsTheWindowOpenAndStoresNothing) {
    form_.OpenRouteEditor(6, true, true);
    TypeRoute();
    // Row 1 can be filled because typing into row 0 has already added an empty row below it.
    SetCell(*form_.vlWissels, 1, 0, "9");  // turnout 9 is not defined
    SetCell(*form_.vlWissels, 1, 1, "Gerade");
    form_.btnOK->click();
    EXPECT_TRUE(form_.isVisible());
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_FALSE(routes_.GetRoute(6)->InUse);
    EXPECT_EQ(modified_, 0);
    // Moving on to the next route meets the same refused row, so the form has to stay on route 7.
    form_.btnNext->click();
    EXPECT_EQ(form_.edStrInEdit->text(), "7") << "a refusal also keeps the route shown";
}

TEST_F(RouteForm, TheNewRouteOpenerFillsTheEndsAndCancelLeavesTheSlotFree) {
    // With -1 as the route the form picks index 0 here, shown as "1". The start 20 appears as "21"
    // and the goal 3 as "4", and the second combo box stands at index 1 instead of treating that
    // goal as a signal.
    form_.OpenNewRouteEditor(-1, 20, false, 3, true, true);
    EXPECT_EQ(form_.edStrInEdit->text(), "1");
    EXPECT_TRUE(form_.edStrInEdit->isReadOnly());
    EXPECT_FALSE(form_.btnPrev->isEnabled());
    EXPECT_EQ(form_.edKnop1->text(), "21");
    EXPECT_EQ(form_.cbKnopSein2->currentIndex(), 1);
    EXPECT_EQ(form_.edKnop2->text(), "4");
    EXPECT_TRUE(form_.ShowsShuntingRoute());
    form_.btnCancel->click();
    EXPECT_FALSE(routes_.GetRoute(0)->InUse);
    // Both ends must still be -1, since filling them in for display is not allowed to touch the
    // slot.
    EXPECT_EQ(routes_.GetRoute(0)->Start, -1);
    EXPECT_EQ(routes_.GetRoute(0)->Goal, -1);
}

// The route builder's candidate: OK writes the fields back into it, "Abbruch" drops them;
// the store stays untouched either way.
TEST_F(RouteForm, ACandidateEditedWithOkChangesOnlyTheCandidate) {
    for (const bool ok : {true, false}) {
        RouteRecord candidate;
        candidate.InUse = 1;
        candidate.Start = 20;
        candidate.Goal = 21;
        // EditCandidate returns only once a button has closed the form, so the checks and the
        // click are queued beforehand and run inside its event loop.
        QTimer::singleShot(0, &form_, [this, ok] {
            EXPECT_FALSE(form_.edStrInEdit->isEnabled());
            EXPECT_FALSE(form_.btnWizard->isEnabled());
            form_.edMakro->setText("9");
            (ok ? form_.btnOK : form_.btnCancel)->click();
        });
        EXPECT_EQ(form_.EditCandidate(candidate), ok);
        // "9" is stored as 8 after OK; after Cancel the macro keeps the -1 it had from the start.
        EXPECT_EQ(candidate.Macro, ok ? 8 : -1) << ok;
        EXPECT_EQ(modified_, 0);
        EXPECT_FALSE(routes_.GetRoute(0)->InUse);
        EXPECT_TRUE(form_.btnWizard->isEnabled()) << "the next opening has it again";
    }
}

// Opening another route over unstored edits: the answer decides what is stored and shown.
struct UnstoredCase {
    MessageResult answer;
    bool stored;
    const char* shownAfter;
};

class UnstoredEdits : public RouteForm, public testing::WithParamInterface<UnstoredCase> {};

TEST_P(UnstoredEdits, TheAnswerStoresDropsOrKeeps) {
    form_.OpenRouteEditor(6, true, true);
    TypeRoute();
    // The answer has to be queued before the second opening, because the question is asked during
    // that call.
    main_.AnswerNext(GetParam().answer);
    form_.OpenRouteEditor(2, false, false);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(routes_.GetRoute(6)->InUse, GetParam().stored);
    EXPECT_EQ(form_.edStrInEdit->text(), GetParam().shownAfter);
    EXPECT_TRUE(form_.isVisible());
}

// Yes stores route 6 and moves on to index 2, shown as "3"; No moves on without storing; Cancel
// stays on "7" with nothing stored.
INSTANTIATE_TEST_SUITE_P(Answers, UnstoredEdits,
                         testing::Values(UnstoredCase{MessageResult::Yes, true, "3"},
                                         UnstoredCase{MessageResult::No, false, "3"},
                                         UnstoredCase{MessageResult::Cancel, false, "7"}));

TEST_F(RouteForm, OpeningAgainWithoutEditsAsksNothing) {
    form_.OpenRouteEditor(6, true, true);
    form_.OpenRouteEditor(2, true, true);
    EXPECT_TRUE(main_.boxes.empty());
    EXPECT_EQ(form_.edStrInEdit->text(), "3");
}

// Switching to a shunting route drops the flank rows unless the panel style keeps them.
class ShuntingFlank : public RouteForm,
                      public testing::WithParamInterface<std::pair<PanelStyle, int>> {};

TEST_P(ShuntingFlank, RowsFollowThePanelStyle) {
    // The style is set before the type changes, as that change decides whether the flank list
    // stays.
    panelStyle_ = static_cast<int>(GetParam().first);
    form_.OpenRouteEditor(6, true, true);
    TypeRoute();
    SetCell(*form_.vlFlankWissels, 0, 0, "3");
    SetCell(*form_.vlFlankWissels, 0, 1, "Gerade");
    form_.cbType->setCurrentIndex(1);
    // isVisibleTo asks whether the list would show within the form, so the result does not depend
    // on the window itself being on screen.
    EXPECT_EQ(form_.vlFlankWissels->isVisibleTo(&form_), GetParam().second == 1);
    EXPECT_FALSE(form_.vlDWegWissels->isVisibleTo(&form_));
    form_.btnOK->click();
    int flank = 0;
    // A flank entry is one in use with neither InPath nor Overlap set. The path turnout from
    // TypeRoute is therefore left out, and only the row for turnout "3" can count.
    for (const RouteTurnoutEntry& entry : routes_.GetRoute(6)->Turnouts)
        flank += entry.Element >= 0 && !entry.InPath && !entry.Overlap;
    EXPECT_EQ(flank, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Styles, ShuntingFlank,
                         testing::Values(std::pair{PanelStyle::Lorenz, 0},
                                         std::pair{PanelStyle::Domino, 1},
                                         std::pair{PanelStyle::Iltis, 1}));

}  // namespace
