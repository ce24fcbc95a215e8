/*
 * Drives two editor windows on a layout created for each test: a paged overview of records and a
 * search for free decoder addresses. The tests write records through globals such as Turnouts,
 * Blocks and TrackPlan, then act on the window with mouse and key events, or ask the model
 * directly. Results are read back from widget texts, from the model, or from the calls that
 * RecordingEditors has collected. Records count from 0, while the numbers shown and typed count
 * from 1.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "editors/Overzicht.h"
#include "editors/Zoeken.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"
#include "ui/EditorAccess.h"

namespace {

// Records which editor a double click opens, on which record.
class RecordingEditors : public EditorAccess {
  public:
    // The unnamed flag is not recorded, so a test cannot tell its value; returning n hands the
    // caller the turnout it asked for.
    int EditTurnout(int n, int kind, bool) override {
        calls.push_back({"turnout", n, kind});
        return n;
    }
    void ShowBlockDialog(int block) override { calls.push_back({"block", block, 0}); }
    void OpenRouteEditor(int route) override { calls.push_back({"route", route, 0}); }
    struct Call {
        std::string editor;
        int record;
        int kind;
        // Lets a test compare the whole call list with one vector, which checks the order and
        // number of calls as well as their contents.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// Reads the record, changes it and writes it back, so fields not named here keep their values.
// Both positions share one address and differ only in their output, 0 or 1. The index counts from
// 0 and the address from 1: DefineTurnout(4, 9) puts address 9 in record 4.
void DefineTurnout(int n, int address) {
    WISSELGEGEVENS turnout = Turnouts->GetRecord(n);
    turnout.Defined = 1;
    turnout.Type = 1;
    turnout.PositionCount = 2;
    turnout.Addresses[0] = static_cast<int16_t>(address);
    turnout.Addresses[1] = static_cast<int16_t>(address);
    turnout.Outputs[0] = 0;
    turnout.Outputs[1] = 1;
    Turnouts->SetRecord(n, turnout);
}

class Overview : public testing::Test {
  protected:
    Overview() { window_.show(); }

    void DoubleClick(QPoint at) {
        QTest::mouseDClick(&window_, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Members are built in this order and destroyed in reverse, so the window goes first, while
    // the recorder its callback refers to still exists.
    RecordingMainWindow main_;
    WINBAAN layout_;
    RecordingEditors editors_;
    TfrmOverzicht window_{[this]() -> EditorAccess& { return editors_; }};
};

TEST_F(Overview, PagesOfTurnoutsHoldSixtyAndAnotherListKeepsThePage) {
    EXPECT_EQ(window_.windowTitle(), "Übersicht");
    EXPECT_EQ(window_.size(), QSize(618, 473));
    QStringList page = window_.PageTexts();
    ASSERT_EQ(page.size(), 60);
    EXPECT_TRUE(page.front().startsWith("  1: ")) << page.front().toStdString();
    EXPECT_TRUE(page.back().startsWith(" 60: "));
    QTest::mouseClick(window_.btnVolgend, Qt::LeftButton);
    page = window_.PageTexts();
    EXPECT_TRUE(page.front().startsWith(" 61: "));
    EXPECT_TRUE(page.back().startsWith("120: "));
    // With the click above this makes five, so the page index, which counts from 0, is 5. For
    // turnouts that page would begin at 5 * 60 + 1 = 301.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(window_.btnVolgend, Qt::LeftButton);
    window_.cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Routes));
    EXPECT_EQ(window_.Page(), 5);
    // The page number is kept even when the new list has nothing on that page, so an empty page is
    // a valid state.
    EXPECT_TRUE(window_.PageTexts().isEmpty());
}

// A block's kind appears only if a plan cell names the block. Block 0 has a sensor and reads
// "BHF", blocks 1 and 2 are given none and stay in small letters, and block 3 lies on no cell and
// reads "-".
TEST_F(Overview, BlocksShowTheirKindOnThePlanInCapitalsWithSensors) {
    TrackPlan->At(2, 2).Glyph = 3;
    TrackPlan->At(2, 2).Block = 0;
    Blocks->GetBlock(0)->Type = 0;
    Blocks->GetBlock(0)->OccupancySensor[0] = 4;
    TrackPlan->At(2, 3).Glyph = 3;
    TrackPlan->At(2, 3).Block = 1;
    Blocks->GetBlock(1)->Type = 1;
    TrackPlan->At(2, 4).Glyph = 3;
    TrackPlan->At(2, 4).Block = 2;
    Blocks->GetBlock(2)->Type = 2;
    window_.cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Blocks));
    const QStringList page = window_.PageTexts();
    ASSERT_EQ(page.size(), 120);
    EXPECT_EQ(page.mid(0, 4), (QStringList{"1: BHF", "2: znt", "3: str", "4: -"}));
}

TEST_F(Overview, OnlyAPressOnATextCellSelectsAndADoubleClickOpensThatRecord) {
    DoubleClick({15, 60});   // above the first row
    DoubleClick({615, 70});  // right of the last column
    DoubleClick({15, 470});  // below the last row
    EXPECT_TRUE(editors_.calls.empty());
    EXPECT_EQ(window_.Selected(), -1);
    // Columns hold 20 rows, so column 1, row 1 is index 1 * 20 + 1 = 21, shown as 22. The block
    // list has narrower columns: x = 115 is already column 1 there, and row 0 gives index 20.
    DoubleClick({215, 90});  // column 1, row 1: turnout 22
    window_.cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Blocks));
    DoubleClick({115, 70});
    window_.cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Routes));
    DoubleClick({15, 70});
    // A double click in the key list opens no editor, which is why only three calls are expected
    // below.
    window_.cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Keys));
    DoubleClick({15, 70});
    EXPECT_EQ(editors_.calls, (std::vector<RecordingEditors::Call>{
                                  {"turnout", 21, 0}, {"block", 20, 0}, {"route", 0, 0}}));
}

class Search : public testing::Test {
  protected:
    RecordingMainWindow main_;
    WINBAAN layout_;
    // Not shown by the fixture, so that a test can define its turnouts before the window opens.
    TfrmZoeken window_;
};

// Addresses are searched in groups of four. Address 1 uses group 1 to 4 and address 6 uses 5 to 8,
// so the next free group is 9 to 12; Current() gives its first address counted from 0, which is 8.
TEST_F(Search, OpensOnTheFirstGroupAndFindsTheNextFreeOne) {
    DefineTurnout(0, 1);
    DefineTurnout(1, 6);
    window_.show();
    EXPECT_EQ(window_.windowTitle(), "Suchen");
    EXPECT_EQ(window_.edAdres->text(), " -- ");
    EXPECT_EQ(window_.edSchakelaars->text(), QString::fromStdString(GetMessageText(77)));
    QTest::mouseClick(window_.btnZoek, Qt::LeftButton);
    EXPECT_EQ(window_.edAdres->text(), "  9 -  12");
    EXPECT_EQ(window_.Current(), 8);
}

// The setting belongs to a group of four addresses: 1 and 4 give the same text, and 5 starts the
// next group. For 0 and 257 the field keeps the text that address 5 produced.
TEST_F(Search, SwitchSettingsFollowTheDecoderAndOtherAddressesChangeNothing) {
    window_.show();
    EXPECT_EQ(ZoekenModel::SwitchSetting(1), "- 2 3 - 5 - 7 - ");
    EXPECT_EQ(ZoekenModel::SwitchSetting(4), "- 2 3 - 5 - 7 - ");
    EXPECT_EQ(ZoekenModel::SwitchSetting(5), "- - 3 - 5 - 7 - ");
    window_.edAdres->clear();
    QTest::keyClicks(window_.edAdres, "5");
    EXPECT_EQ(window_.edSchakelaars->text(), "- - 3 - 5 - 7 - ");
    for (const char* address : {"0", "257"}) {
        window_.edAdres->setText(address);
        window_.edAdresChange();
        EXPECT_EQ(window_.edSchakelaars->text(), "- - 3 - 5 - 7 - ");
    }
}

// 250 groups of four fill addresses 1 to 1000, and 996 is the start of the last group. With
// nothing free the search returns its own starting point instead of looping on; once record 0 is
// freed, it passes the end and finds group 0.
TEST_F(Search, TheSearchWrapsOnceAndStopsWhenEveryGroupIsUsed) {
    for (int group = 0; group < 250; ++group) DefineTurnout(group, group * 4 + 1);
    ZoekenModel model;
    model.Rebuild(*Turnouts);
    EXPECT_EQ(model.NextFreeGroup(996), 996);
    WISSELGEGEVENS freed = Turnouts->GetRecord(0);
    freed.Defined = 0;
    Turnouts->SetRecord(0, freed);
    // The model gets the turnouts through Rebuild, so the freed record is read in again before the
    // next search.
    model.Rebuild(*Turnouts);
    EXPECT_EQ(model.NextFreeGroup(996), 0);
}

// Address 1 would normally mark group 0 as used; with Protocol 3 the same record leaves it free.
TEST_F(Search, SelectrixChannelsAreNoDecoderAddresses) {
    DefineTurnout(0, 1);
    WISSELGEGEVENS selectrix = Turnouts->GetRecord(0);
    selectrix.Protocol = 3;
    Turnouts->SetRecord(0, selectrix);
    ZoekenModel model;
    model.Rebuild(*Turnouts);
    EXPECT_FALSE(model.GroupUsed(0));
}

TEST_F(Search, FindListsFiveLinesAndRemovesNothing) {
    DefineTurnout(4, 9);
    // Taken before the search, so that the comparison below shows the search only reads the
    // references.
    const std::string referencesBefore = Turnouts->GetReferencesText(4, false);
    window_.show();
    window_.edMgnArtikel->setText("5");
    QTest::mouseClick(window_.btnMgnArtikel, Qt::LeftButton);
    const QStringList lines = window_.mmoMgnArtikel->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Magnetartikel: "));
    EXPECT_TRUE(lines[4].startsWith("Gleisbild (y, x): "));
    EXPECT_TRUE(Turnouts->IsDefined(4));
    EXPECT_EQ(Turnouts->GetReferencesText(4, false), referencesBefore);
    // Both numbers lie just outside 1 to 1000; the memo then keeps the lines of the last valid
    // search.
    for (const char* number : {"0", "1001"}) {
        window_.edMgnArtikel->setText(number);
        QTest::mouseClick(window_.btnMgnArtikel, Qt::LeftButton);
        EXPECT_EQ(window_.mmoMgnArtikel->toPlainText().split('\n'), lines);
    }
}

}  // namespace
