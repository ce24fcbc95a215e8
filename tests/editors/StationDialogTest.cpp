/*
 * Types into the dialog that edits stations of up to 50 tracks and compares the station store with
 * what OK, delete and refusals leave behind. The fields and the grid show one station at a time.
 * OK checks them, then stores, reports the change and hides the dialog, while a refusal shows a
 * box and stores nothing. Blocks are typed from 1 and stored from 0; a typed 0 means none and is
 * stored as -1.
 */
#include "editors/StationDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"

namespace {

// The real dialog on stations of their own.
class StationDialog : public testing::Test {
  protected:
    StationDialog() { dialog_.show(); }

    void Track(int row, const char* entry, const char* first, const char* exit, const char* last) {
        dialog_.SetCell(row, StationDialogModel::EntryRoute, QString::fromLatin1(entry));
        dialog_.SetCell(row, StationDialogModel::FirstBlock, QString::fromLatin1(first));
        dialog_.SetCell(row, StationDialogModel::ExitRoute, QString::fromLatin1(exit));
        dialog_.SetCell(row, StationDialogModel::LastBlock, QString::fromLatin1(last));
    }
    void Type(QLineEdit* field, const char* text) {
        // Without the selection the keys would be added to the old text.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    const STATION& Station(int s) const { return *stations_.GetStation(s); }

    RecordingMainWindow main_;
    STATIONS stations_;
    int modified_ = 0;
    bool operating_ = false;
    // Declared last because its callbacks use the members above. operating_ is read through the
    // callback, so a test may switch it after the dialog is up.
    TfrmStation dialog_{stations_, [this] { ++modified_; }, [this] { return operating_; }};
};

TEST_F(StationDialog, OpensAt50With440By580AndTheDefaults) {
    EXPECT_EQ(dialog_.windowTitle(), "Schattenbahnhöfe bearbeiten");
    EXPECT_EQ(dialog_.size(), QSize(440, 580));
    EXPECT_EQ(dialog_.pos(), QPoint(50, 50));
    EXPECT_FALSE(dialog_.isModal());
    EXPECT_EQ(dialog_.sgSporen->rowCount(), 50);
    EXPECT_EQ(dialog_.sgSporen->columnCount(), 5);
    EXPECT_EQ(dialog_.sgSporen->horizontalHeaderItem(2)->text(), "1. Block");
    EXPECT_EQ(dialog_.sgSporen->item(49, 0)->text(), "50");
    EXPECT_EQ(dialog_.edWachtTijdMax->text(), "10");
    EXPECT_EQ(dialog_.edBvkIn->text(), "0");
    EXPECT_EQ(dialog_.Cell(0, StationDialogModel::FirstBlock), "0");
    EXPECT_EQ(dialog_.btnVolgend->text(), "Nàchste");
}

// Track 3 is empty, so track 4 lies behind a gap and is greyed out. On OK the count runs to the
// last filled row, 4, so that track is kept; it is Reset that counts only up to the gap and gives
// 2.
TEST_F(StationDialog, RowsOneTwoAndFourGiveCountFourWithRowFourOutOfOperation) {
    Track(0, "1", "10", "2", "11");
    Track(1, "0", "12", "", "13");
    Track(3, "5", "14", "6", "15");
    EXPECT_EQ(dialog_.sgSporen->item(3, 2)->toolTip(), "nicht in Betrieb");
    EXPECT_EQ(dialog_.sgSporen->item(3, 2)->foreground().color(), QColor(Qt::gray));
    EXPECT_TRUE(dialog_.sgSporen->item(1, 2)->toolTip().isEmpty());
    Click(dialog_.btnOK);
    EXPECT_EQ(Station(0).TrackCount, 4);
    EXPECT_EQ(Station(0).Tracks[1].EntryRoute, -1);
    EXPECT_EQ(Station(0).Tracks[3].FirstBlock, 13);
    EXPECT_EQ(modified_, 1);
    EXPECT_FALSE(dialog_.isVisible());
    stations_.Reset(false);
    EXPECT_EQ(Station(0).TrackCount, 2);
}

TEST_F(StationDialog, ARowWithoutAFirstBlockIsAnEmptyTrackWhateverItsOtherCells) {
    Track(0, "4", "0", "5", "6");
    Click(dialog_.btnOK);
    EXPECT_EQ(Station(0).Tracks[0], StationTrack{});
    EXPECT_EQ(Station(0).Tracks[0].EntryRoute, -1);
    EXPECT_EQ(Station(0).TrackCount, 0);
}

struct RefusedStation {
    const char* name;
    const char* control;
    const char* text;
    const char* message;
};

// StationDialog already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StationRefusals : public StationDialog, public testing::WithParamInterface<RefusedStation> {};

TEST_P(StationRefusals, NameTheFieldAndStoreNothing) {
    // Gives the cases something to collide with: with only track 1 defined, through track 2 is
    // refused, and a minimum of 10 makes a maximum of 5 too small. The default maximum is 10, so
    // this setting alone is valid.
    Track(0, "1", "10", "2", "11");
    Type(dialog_.edWachtTijdMin, "10");
    auto* field = dialog_.findChild<QLineEdit*>(QString::fromLatin1(GetParam().control));
    ASSERT_NE(field, nullptr);
    Type(field, GetParam().text);
    // Has to be a copy, as Station returns a reference into the store.
    const STATION before = Station(0);
    Click(dialog_.btnOK);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, GetParam().message);
    EXPECT_EQ(Station(0), before);
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(modified_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, StationRefusals,
    testing::Values(
        RefusedStation{"MaximumBelowMinimum", "edWachtTijdMax", "5",
                       "max. Wartezeit (S): 10 bis 3600"},
        RefusedStation{"BlockText", "edBvkIn", "x", "Einfahrtblock: 0 bis 1000"},
        RefusedStation{"BlockBeyondTheStore", "edBvkUit", "1001", "Ausfahrtblock: 0 bis 1000"},
        RefusedStation{"LongWait", "edWachtTijdMin", "3601", "min. Wartezeit (S): 0 bis 3600"},
        RefusedStation{"ThroughTrackUndefined", "edDoorSpoor", "2",
                       "Durchfahrtsgleis: 0 oder ein Gleis des Bahnhofs"}),
    [](const testing::TestParamInfo<RefusedStation>& info) { return info.param.name; });

TEST_F(StationDialog, ARouteBeyondTheStoreIsRefusedOnItsCell) {
    Track(2, "513", "10", "", "");
    Click(dialog_.btnOK);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Fahrstraße für Einfahrt: 0 bis 512");
    // The refusal moves the cursor to the cell at fault. Column 1 is the entry route, as column 0
    // holds the track number.
    EXPECT_EQ(dialog_.sgSporen->currentRow(), 2);
    EXPECT_EQ(dialog_.sgSporen->currentColumn(), 1);
    EXPECT_EQ(Station(0).Tracks[2].FirstBlock, -1);
}

TEST_F(StationDialog, Typing17KeepsTheStationShown) {
    Click(dialog_.btnVolgend);
    EXPECT_EQ(dialog_.Station(), 1);
    // The whole number at once, as a paste gives it; typed, its "1" would choose station 1.
    dialog_.edStnInEdit->setText(QStringLiteral("17"));
    // setText does not emit textEdited, so the signal is sent by hand.
    emit dialog_.edStnInEdit->textEdited(QStringLiteral("17"));
    EXPECT_EQ(dialog_.Station(), 1);
    EXPECT_EQ(dialog_.edBvkIn->text(), "0");
    // The first key already chooses station 1, and the second must still complete the number to
    // 16, index 15. Next on this last station then wraps to index 0.
    Type(dialog_.edStnInEdit, "16");
    EXPECT_EQ(dialog_.Station(), 15);
    EXPECT_EQ(dialog_.edStnInEdit->text(), "16");
    Click(dialog_.btnVolgend);
    EXPECT_EQ(dialog_.Station(), 0);
}

TEST_F(StationDialog, EveryFieldComesBackFromTheSavedLayout) {
    dialog_.cbBedienmode->setCurrentIndex(3);
    dialog_.cbVertrekmode->setCurrentIndex(2);
    dialog_.cbLangeTrein->setCurrentIndex(1);
    Type(dialog_.edWachtTijdMin, "5");
    Type(dialog_.edWachtTijdMax, "30");
    Type(dialog_.edBvkIn, "7");
    Type(dialog_.edBvkUit, "8");
    Track(0, "1", "10", "2", "11");
    Track(1, "0", "12", "0", "0");
    Type(dialog_.edDoorSpoor, "2");
    Click(dialog_.btnOK);
    // Taken from the store through a new model after OK, so it holds the stored values and not the
    // dialog's texts.
    const StationFields shown = StationDialogModel(stations_).Load(0);

    BinaryWriter out;
    stations_.WriteLayoutSection(out);
    STATIONS read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLayoutSection(in, 110));
    EXPECT_EQ(StationDialogModel(read).Load(0), shown);
    EXPECT_EQ(shown.throughTrack, "2");
    EXPECT_EQ(shown.tracks[1], (StationFields::TrackRow{"0", "12", "0", "0"}));
    EXPECT_EQ(shown.operatingMode, 3);
}

TEST_F(StationDialog, InOperationTheConfigurationKeepsTheMachinesButDropsATrackThatWent) {
    STATION& station = *stations_.GetStation(0);
    station.Tracks[0] = {10, -1, 10, -1, 0};
    station.Tracks[1] = {11, -1, 11, -1, 0};
    station.TrackCount = 2;
    station.EntryState = ENTRY_ENTERING;
    station.EntryTrack = 1;
    station.ExitState = EXIT_WAITING;
    // The station was changed directly in the store; without loading it again, OK would write back
    // the empty grid.
    dialog_.ShowStation();
    operating_ = true;
    Track(1, "", "0", "", "0");
    Click(dialog_.btnOK);
    EXPECT_EQ(station.TrackCount, 1);
    // EntryTrack 1 is track 2, the one just removed, so the entry falls back to idle. The exit
    // state stays at waiting.
    EXPECT_EQ(station.EntryState, ENTRY_IDLE);
    EXPECT_EQ(station.ExitState, EXIT_WAITING);
}

TEST_F(StationDialog, DeleteAsksAndClearsTheStation) {
    Track(0, "1", "10", "2", "11");
    Click(dialog_.btnOK);
    dialog_.show();
    Click(dialog_.btnWis);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Diesen Schattenbahnhof entfernen ?");
    EXPECT_EQ(main_.boxes[0].caption, "Bahnhöfe");
    // Deleting takes effect in the store once the question is confirmed, without OK.
    EXPECT_EQ(Station(0), STATION());
    EXPECT_EQ(dialog_.Cell(0, StationDialogModel::FirstBlock), "0");
}

}  // namespace
