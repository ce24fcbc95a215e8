/*
 * Tests the step-by-step selection of a route by clicks on the plan, mostly on the model and
 * finally through the windows. Begin ties the model to a RouteRecord that the clicks then change
 * directly, and Marks() gives what the current step highlights. Steps 0, 1, 2, 3 and 4 pick the
 * start signal, path turnouts, flank, overlap and blocks; what a click does depends on the step.
 * The last test follows the hand-over from route editor to wizard and back. Indexes count from 0,
 * texts from 1.
 */
#include "editors/RijwegWizard.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "editors/Straat.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"

namespace {

// Signals 21 and 22 (indexes 20, 21), turnouts 1 and 2, and the three-way turnout 3.
class RouteWizard : public testing::Test {
  protected:
    RouteWizard() : model_(turnouts_) {
        Define(20, TURNOUT_BLOCK_SIGNAL, 2);
        Define(21, TURNOUT_BLOCK_SIGNAL, 2);
        Define(0, TURNOUT_SIMPLE, 2);
        Define(1, TURNOUT_SIMPLE, 2);
        Define(2, TURNOUT_THREE_WAY, 3);
    }
    // Starts from a default record and replaces the whole entry, so nothing of an earlier
    // definition is left.
    void Define(int n, int type, int positions) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = static_cast<uint8_t>(positions);
        turnouts_.SetRecord(n, record);
    }
    // Returns the step before the first move and after each one, so the result has times + 1
    // entries. The member pointer lets one helper walk forwards and backwards.
    std::vector<int> Steps(void (RijwegWizardModel::*move)(), int times) {
        std::vector<int> steps{model_.CurrentStep()};
        for (int i = 0; i < times; ++i) {
            (model_.*move)();
            steps.push_back(model_.CurrentStep());
        }
        return steps;
    }

    RecordingMainWindow main_;
    WISSELS turnouts_;
    // The model writes into this record after Begin, so it has to live as long as the model is in
    // use.
    RouteRecord route_;
    RijwegWizardModel model_;
};

TEST_F(RouteWizard, AShuntingRouteSkipsFlankAndOverlapBothWays) {
    model_.Begin(route_, true);
    // A shunting route goes from step 1 straight to 4. A further Next at the end or Previous at
    // the start leaves the step alone, hence the doubled last values.
    EXPECT_EQ(Steps(&RijwegWizardModel::Next, 3), (std::vector<int>{0, 1, 4, 4}));
    EXPECT_EQ(Steps(&RijwegWizardModel::Previous, 3), (std::vector<int>{4, 1, 0, 0}));
    // Begin goes back to step 0, whatever step the previous route had reached.
    model_.Begin(route_, false);
    EXPECT_EQ(Steps(&RijwegWizardModel::Next, 4), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(model_.InstructionText(), 61);
}

// A second click on the chosen signal undoes the first, and the start goes back to -1 together
// with the start signal.
TEST_F(RouteWizard, ASignalClickedTwiceLeavesTheRouteWithoutStart) {
    model_.Begin(route_, false);
    model_.ClickTurnout(20, -1, false);
    EXPECT_EQ(route_.StartSignal, 20);
    EXPECT_EQ(route_.Start, 20) << "the start follows the start signal";
    EXPECT_EQ(model_.Marks().startSignal, 20);
    model_.ClickTurnout(0, -1, false);
    EXPECT_EQ(route_.StartSignal, 20) << "step 0 takes signals only";
    model_.ClickTurnout(20, -1, false);
    EXPECT_EQ(route_.StartSignal, -1);
    EXPECT_EQ(route_.Start, -1);
}

TEST_F(RouteWizard, APathTurnoutClickedInTheFlankStepIsRemoved) {
    model_.Begin(route_, false);
    model_.Next();
    model_.ClickTurnout(0, -1, false);
    model_.ClickTurnout(1, -1, false);
    EXPECT_EQ(model_.Marks().turnouts.size(), 2u);
    model_.Next();
    // In the flank step a click on a turnout of the path takes it out of the path instead of
    // adding it to the flank. Its slot becomes -1 and turnout 1 does not move up, so the list can
    // have gaps.
    model_.ClickTurnout(0, -1, false);
    EXPECT_EQ(route_.Turnouts[0].Element, -1);
    EXPECT_TRUE(model_.Marks().turnouts.empty()) << "no flank turnout was added";
    model_.Previous();
    // The marks cover the current step alone, so turnout 1, in position 0, shows again only after
    // going back to the path step.
    EXPECT_EQ(model_.Marks().turnouts, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(RouteWizard, RightClicksTurnAThreeWayTurnoutInTheMarksOnly) {
    // Kept for comparison at the end: turning the mark must neither move the real turnout nor
    // change the position shown for it.
    const WISSELGEGEVENS stored = turnouts_.GetRecord(2);
    const int shown = turnouts_.GetShownPosition(2);
    model_.Begin(route_, false);
    model_.Next();
    model_.ClickTurnout(2, -1, true);
    EXPECT_TRUE(model_.Marks().turnouts.empty()) << "an unlisted turnout does not turn";
    model_.ClickTurnout(2, -1, false);
    std::vector<int> positions{model_.Marks().turnouts.at(0).second};
    // With three positions the right clicks run 0, 1, 2 and back to 0.
    for (int i = 0; i < 3; ++i) {
        model_.ClickTurnout(2, -1, true);
        positions.push_back(model_.Marks().turnouts.at(0).second);
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(turnouts_.GetShownPosition(2), shown);
    EXPECT_EQ(turnouts_.GetRecord(2).CommandPending.Load(), 0) << "no command is queued";
    EXPECT_EQ(turnouts_.GetRecord(2).ActualPosition.Load(), stored.ActualPosition.Load());
}

TEST_F(RouteWizard, BlocksAreTakenAndDroppedButNeverTheStartBlock) {
    route_.Blocks[0].Block = 7;
    route_.Blocks[0].Mark = 0;
    model_.Begin(route_, false);
    for (int i = 0; i < 4; ++i)
        model_.Next();
    // Block 7 is the start block in slot 0, so the click leaves it alone. Blocks 3 and 4 then take
    // slots 1 and 2, the second click on 3 empties slot 1, and the right click on 4 sets the rule
    // in slot 2.
    model_.ClickBlock(7, false);
    model_.ClickBlock(3, false);
    model_.ClickBlock(4, false);
    model_.ClickBlock(3, false);
    model_.ClickBlock(4, true);
    EXPECT_EQ(model_.Marks().blocks, std::vector<int>{4});
    EXPECT_EQ(route_.Blocks[2].OccupancyRule, RULE_MUST_BE_FREE);
    // Block 5 comes with the click and takes the emptied slot 1, which is why it is listed before
    // 4.
    model_.ClickTurnout(0, 5, false);
    EXPECT_EQ(model_.Marks().blocks, (std::vector<int>{5, 4}))
        << "a turnout's cell gives its block";
}

// The wizard behind the route editor's "Wizard" button, on a shunting route.
TEST_F(RouteWizard, OkShowsTheEditorWithTheClickedRoute) {
    TBLOKKEN blocks;
    RIJWEGEN routes(turnouts_);
    TfrmStraat editor({.routes = routes,
                       .turnouts = turnouts_,
                       .blocks = blocks,
                       .markLayoutModified = {},
                       .panelStyle = {}});
    TfrmRijwegWizard wizard(editor, turnouts_);
    // Connected afterwards because each needs the other: the wizard takes the editor when it is
    // built, so the editor can be given the wizard only now.
    editor.SetWizard([&] { wizard.Start(); }, [&] { wizard.close(); });
    editor.OpenRouteEditor(3, true, true);
    // Selects a shunting route, so the second Next below lands on the blocks step, the last one.
    editor.cbType->setCurrentIndex(1);
    editor.btnWizard->click();
    ASSERT_TRUE(wizard.isVisible());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(wizard.IsActive());
    EXPECT_EQ(wizard.lblWizard->text().toStdString(), GetMessageText(57));
    EXPECT_FALSE(wizard.btnVorige->isEnabled());
    wizard.ClickTurnout(20, -1, false);
    wizard.btnVolgende->click();
    wizard.ClickTurnout(1, -1, false);
    wizard.btnVolgende->click();
    EXPECT_EQ(wizard.Model().CurrentStep(), RijwegWizardModel::Blocks);
    EXPECT_FALSE(wizard.btnVolgende->isEnabled());
    wizard.btnOK->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_FALSE(wizard.IsActive());
    EXPECT_TRUE(wizard.lblWizard->text().isEmpty());
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.edKnop1->text(), "21");
    // An empty table cell has no item, so this must stop the test before the text is read.
    ASSERT_NE(editor.vlWissels->item(0, 0), nullptr);
    EXPECT_EQ(editor.vlWissels->item(0, 0)->text(), "2");
    // OK passes the clicked route to the editor's fields; slot 3 is still unused at this point.
    EXPECT_FALSE(routes.GetRoute(3)->InUse) << "the wizard stores nothing";
    editor.btnCancel->click();
}

}  // namespace
