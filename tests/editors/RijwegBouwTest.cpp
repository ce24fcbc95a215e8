/*
 * Tests the window that searches for routes from a signal or key and saves them in numbered slots.
 * OpenRouteBuilder sets the start, the search button fetches candidates through a callback, and
 * the grid lists their goals until they are removed, saved or discarded. Here the callback is
 * Found, so the results do not depend on a track plan. Records count from 0 and the texts from 1.
 * An answer to a message box must be queued with AnswerNext before the click that raises it.
 */
#include "editors/RijwegBouw.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"

namespace {

// Signal 1 (index 0) starts three found routes, to the signals 11, 12 and 13.
class RouteBuilder : public testing::Test {
  protected:
    // The form receives routes_ and turnouts_, which in turn must exist first, so the order of the
    // members below matters. Index 0 is the start signal, and 10 to 12 are the goals Found
    // returns.
    RouteBuilder()
        : routes_(turnouts_),
          form_({.routes = routes_,
                 .turnouts = turnouts_,
                 .search = [this](int element, bool isSignal,
                                  bool force) { return Found(element, isSignal, force); },
                 .labelKind = [] { return 0; },
                 .markLayoutModified = [this] { ++modified_; },
                 .editCandidate = {}}) {
        WISSELGEGEVENS signal;
        signal.Defined = 1;
        signal.Type = TURNOUT_BLOCK_SIGNAL;
        signal.PositionCount = 2;
        for (int n : {0, 10, 11, 12})
            turnouts_.SetRecord(n, signal);
    }

    // Gives three candidates for whatever start is asked. A key has no start signal: Found(4,
    // false, true) sets Start 4, StartIsKey, StartSignal -1 and Type 1.
    TRijweglijst::Nodes Found(int element, bool isSignal, bool force) {
        searches.push_back(force);
        TRijweglijst::Nodes nodes;
        for (int goal : {10, 11, 12}) {
            RouteRecord route;
            route.InUse = 1;
            route.Start = static_cast<int16_t>(element);
            route.StartIsKey = !isSignal;
            route.StartSignal = isSignal ? route.Start : int16_t{-1};
            route.Goal = static_cast<int16_t>(goal);
            route.Type = force ? 1 : 0;
            nodes.push_back(route);
        }
        return nodes;
    }
    // The goals the grid lists under "Nach:".
    QStringList Goals() const {
        // Row 0 holds the headings, so the goals begin at row 1.
        QStringList goals;
        for (int row = 1; row < form_.sgRijweglijst->rowCount(); ++row)
            goals << form_.sgRijweglijst->item(row, 1)->text();
        return goals;
    }
    void Select(int row) { form_.sgRijweglijst->setCurrentCell(row, 0); }
    // Route n in use from signal 1 to `goal`, a train route.
    void Stored(int n, int goal) {
        // Start and goal are enough for the window to recognise a stored route as the same one.
        // Stored(7, 11) is reported as route 8 to signal 12.
        RouteRecord route;
        route.InUse = 1;
        route.Start = 0;
        route.Goal = static_cast<int16_t>(goal);
        routes_.StoreDefinition(n, route);
    }

    RecordingMainWindow main_;
    WISSELS turnouts_;
    RIJWEGEN routes_;
    // The force flag of each search in the order they ran, so a test can see which kind was
    // requested.
    std::vector<bool> searches;
    int modified_ = 0;
    TfrmRijwegBouw form_;
};

TEST_F(RouteBuilder, ASearchListsTheGoalsAndRemovingRowOneMovesTheOthersUp) {
    form_.OpenRouteBuilder(0, true);
    EXPECT_EQ(form_.lblSeinTitel->text(), "Signal:");
    EXPECT_EQ(form_.sgRijweglijst->rowCount(), 1);
    EXPECT_EQ(form_.sgRijweglijst->item(0, 1)->text(), "Nach:");
    form_.btnZoekTrein->click();
    EXPECT_EQ(Goals(), (QStringList{"11", "12", "13"}));
    EXPECT_EQ(form_.lblRijwegtype->text(), "Zugstrassen");
    Select(1);
    form_.btnWis->click();
    EXPECT_EQ(Goals(), (QStringList{"12", "13"}));
    // The rows are numbered afresh after a removal, so a row number does not identify a candidate
    // for long.
    EXPECT_EQ(form_.sgRijweglijst->item(1, 0)->text(), "1");
    Select(0);
    form_.btnWis->click();
    EXPECT_EQ(Goals().size(), 2) << "the heading row removes nothing";
}

// The train route button is pressed, but from a key the search runs with force set and the list is
// headed as shunting routes.
TEST_F(RouteBuilder, AKeySearchesShuntingRoutesAndIsListedAsShunting) {
    form_.OpenRouteBuilder(4, false);
    EXPECT_EQ(form_.lblSeinTitel->text(), "Taste:");
    form_.btnZoekTrein->click();
    ASSERT_EQ(searches, std::vector<bool>{true});
    EXPECT_EQ(form_.lblRijwegtype->text(), "Rangierstrassen");
}

TEST_F(RouteBuilder, SavingOverAStoredRouteAsksAboutItsEndsAndReportsItsNumber) {
    Stored(7, 11);
    form_.OpenRouteBuilder(0, true);
    form_.btnZoekTrein->click();
    // Row 2 is goal 11, shown as 12, and slot 7 already holds it. The first save gets the default
    // reply, overwrites the route and reports it; after No there is just the question, with no
    // report and no change.
    Select(2);
    form_.btnOpslaan->click();
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_EQ(main_.boxes[0].text,
              "Fahrstrasse zwischen 1 und 12 schon vorhanden; \u00dcberschreiben ?");
    EXPECT_EQ(main_.boxes[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(main_.boxes[1].text, "Fahrstrasse nach 12 gespeichert unter Nummer 8.");
    EXPECT_EQ(modified_, 1);

    main_.AnswerNext(MessageResult::No);
    form_.btnOpslaan->click();
    EXPECT_EQ(main_.boxes.size(), 3u) << "No ends the saving";
    EXPECT_EQ(modified_, 1);
}

// No skips the overwriting but does not cancel, so the closing report still appears, with both of
// its lists empty. Slot 3 remains the first free one.
TEST_F(RouteBuilder, SaveAllAnsweredNoWithEveryGoalStoredSavesNothing) {
    Stored(0, 10);
    Stored(1, 11);
    Stored(2, 12);
    form_.OpenRouteBuilder(0, true);
    form_.btnZoekTrein->click();
    main_.AnswerNext(MessageResult::No);
    form_.btnOpslaanAlle->click();
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_EQ(main_.boxes[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(main_.boxes[1].text, "Fahrstrassen nach  gespeichert unter Nummern .");
    EXPECT_EQ(modified_, 0);
    EXPECT_EQ(routes_.FindFreeRoute(), 3);
}

TEST_F(RouteBuilder, AFullStoreStopsAtTheFirstNewGoalAfterSavingTheOverwrites) {
    // Fills every slot. Slot 5 alone matches a candidate, goal 10, so that one can be overwritten
    // while goals 11 and 12 have no room.
    for (int n = 0; n < RouteCount; ++n)
        Stored(n, n == 5 ? 10 : 100);
    form_.OpenRouteBuilder(0, true);
    form_.btnZoekTrein->click();
    Select(3);
    form_.btnOpslaan->click();
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Speicher voll");

    // Goal 10 is saved first and reported as 11 under number 6. Goal 11 then finds no room and
    // ends the run, so "Speicher voll" appears once although goal 12 has no slot either. Box 0 is
    // left from the single save above.
    form_.btnOpslaanAlle->click();
    ASSERT_EQ(main_.boxes.size(), 4u);
    EXPECT_EQ(main_.boxes[2].text, "Speicher voll");
    EXPECT_EQ(main_.boxes[3].text, "Fahrstrassen nach 11,  gespeichert unter Nummern 6, .");
    EXPECT_EQ(modified_, 1);
}

// Closing with OK also empties the candidate list, so whatever was not saved before is gone.
TEST_F(RouteBuilder, OkDiscardsTheCandidates) {
    form_.OpenRouteBuilder(0, true);
    form_.btnZoekTrein->click();
    form_.btnClose->click();
    EXPECT_FALSE(form_.isVisible());
    EXPECT_TRUE(form_.Model().Candidates().empty());
}

}  // namespace
