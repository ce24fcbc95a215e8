/*
 * Tests the timetable editor on two levels: its model alone, which turns text fields into a stored
 * table or a refusal, and the real window on a timetable and clock of its own. The model tests
 * store fields and then read the slot back. The window tests pick an operating mode, open the
 * editor and work its widgets: in edit and stop mode they change the stored table through the
 * fields, in go mode they steer the running table. Tables, locos, blocks and rows are shown from 1
 * and stored from 0, so table 3 sits in slot 2.
 */
#include "editors/DienstRegEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <string>
#include <vector>

#include "model/MainWindowInterface.h"
#include "operation/Klok.h"
#include "support/RecordingMainWindow.h"

namespace {

// The model headless: fields into a copy of the table, stored only when all of it is good.
class TimetableModel : public testing::Test {
  protected:
    // Number 3 makes the model write slot 2, and loco 7 is stored as 6; the tests rely on both.
    TimetableFields Fields(std::vector<std::string> lines) {
        return {.number = "3", .trainName = "IC 5", .loco = "7", .repeat = "", .lines = lines};
    }
    DIENSTREGELING timetable_;
    DienstRegEditModel model_{timetable_};
};

TEST_F(TimetableModel, RowsEndAtTheFirstEmptyLineAndTheFieldsAreStoredAsTyped) {
    // monostate is the answer for a successful store; the other two alternatives carry a refusal.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(model_.Store(Fields(
        {"08:15 BVK 5", "STR 3 AAN", "WSL 12 R", "", "LOK 40", "KER"}))));
    const DIENSTTABEL* table = timetable_.GetTable(2);
    ASSERT_NE(table, nullptr);
    // The empty fourth line ends the table, so LOK 40 and KER behind it are dropped although they
    // are filled in.
    EXPECT_EQ(table->RowCount, 3);
    // Times are held in minutes since midnight: 08:15 becomes 495.
    EXPECT_EQ(table->Rows[0].Time, 8 * 60 + 15);
    EXPECT_EQ(table->Rows[2].Type, TT_WSL);
    EXPECT_FALSE(table->Rows[3].IsSet());
    EXPECT_EQ(table->Loco, 6);
    EXPECT_EQ(table->TrainName, "IC 5");
    EXPECT_EQ(table->SlotIndex, 2);
}

TEST_F(TimetableModel, ATableWithoutACommandEmptiesItsSlot) {
    model_.Store(Fields({"BVK 5", "PSE 10"}));
    ASSERT_NE(timetable_.GetTable(2), nullptr);
    // The empty first line ends the table before its first command, so it has no rows and the slot
    // filled above is emptied instead of keeping the old table.
    model_.Store(Fields({"", "BVK 5"}));
    EXPECT_EQ(timetable_.GetTable(2), nullptr);
}

TEST_F(TimetableModel, TheNameStopsAtNineCharactersAndARepeatOf300IsKept) {
    TimetableFields fields = Fields({"BVK 5"});
    // The first nine letters, "Zürichsee", take ten bytes in UTF-8, so the limit has to count
    // characters; a cut at nine bytes would lose the last letter. The repeat of 300 would not fit
    // in a single byte.
    fields.trainName = "Zürichsee-Express";
    fields.repeat = "300";
    model_.Store(fields);
    EXPECT_EQ(timetable_.GetTable(2)->TrainName, "Zürichsee");
    EXPECT_EQ(timetable_.GetTable(2)->Repeat, 300);
    EXPECT_EQ(model_.Load(2).repeat, "300");
}

TEST_F(TimetableModel, LoadShowsNoLocoAndNoRepeatAsEmptyFields) {
    TimetableFields fields = Fields({"BVK 5"});
    fields.loco = "0";
    fields.repeat = "0";
    model_.Store(fields);
    const TimetableFields shown = model_.Load(2);
    EXPECT_EQ(timetable_.GetTable(2)->Loco, NoLoco);
    EXPECT_EQ(shown.loco, "");
    EXPECT_EQ(shown.repeat, "");
    // The blanks in front stand where a time would be: "08:15" and a space are six characters
    // wide.
    EXPECT_EQ(shown.lines, std::vector<std::string>{"      BVK   5"});
}

// Each refusal leaves the stored table as it was.
struct RefusedTimetable {
    const char* name;
    TimetableFields fields;
    // A Refusal is about one of the fields, a LineRefusal about a row: without an inner Refusal it
    // means a syntax error, with one a number out of range.
    std::variant<std::monostate, Refusal, LineRefusal> expected;
};

class TimetableRefusals : public testing::TestWithParam<RefusedTimetable> {};

TEST_P(TimetableRefusals, StoreNothing) {
    DIENSTREGELING timetable;
    DienstRegEditModel model(timetable);
    DIENSTTABEL before;
    before.TrainName = "alt";
    before.RowCount = 1;
    before.Rows[0].ParseRow("BVK 9");
    // Slot 2 is the slot that number 3 in the cases points to, so a store that went through by
    // mistake would overwrite this table.
    timetable.SetTable(2, before);
    EXPECT_EQ(model.Store(GetParam().fields), GetParam().expected);
    ASSERT_NE(timetable.GetTable(2), nullptr);
    EXPECT_EQ(*timetable.GetTable(2), before);
}

// The line, counted from 1, appears twice in the expected answer: as a number and inside the label
// of the refused part.
LineRefusal OutOfRange(int line, const char* allowed) {
    return {line, Refusal{"mmoRegels", "Zeile " + std::to_string(line), allowed}};
}

INSTANTIATE_TEST_SUITE_P(
    Editor, TimetableRefusals,
    testing::Values(
        RefusedTimetable{"SyntaxInLine3",
                         {"3", "", "", "", {"BVK 1", "BVK 2", "BVK x", "BVK 4"}},
                         LineRefusal{3, std::nullopt}},
        RefusedTimetable{"Block300", {"3", "", "", "", {"BVK 300"}},
                         OutOfRange(1, "Block 1 bis 256")},
        RefusedTimetable{"Block0", {"3", "", "", "", {"PSE 2", "BZT 0"}},
                         OutOfRange(2, "Block 1 bis 256")},
        RefusedTimetable{"Route257", {"3", "", "", "", {"STR 257 AAN"}},
                         OutOfRange(1, "Fahrstraße 1 bis 256")},
        RefusedTimetable{"Pause300", {"3", "", "", "", {"PSE 300"}},
                         OutOfRange(1, "Sekunden 0 bis 255")},
        RefusedTimetable{"Loco300", {"3", "", "300", "", {"BVK 5"}},
                         Refusal{"edLoknum", "Loknummer", "leer, 0 oder 1 bis 250"}},
        RefusedTimetable{"LocoText", {"3", "", "x", "", {"BVK 5"}},
                         Refusal{"edLoknum", "Loknummer", "leer, 0 oder 1 bis 250"}},
        RefusedTimetable{"Repeat1441", {"3", "", "", "1441", {"BVK 5"}},
                         Refusal{"edHerhaal", "Wiederhole jede", "leer oder 0 bis 1440 min."}},
        RefusedTimetable{"Number65", {"65", "", "", "", {"BVK 5"}},
                         Refusal{"edMacroInEdit", "Fahrplan", "1 bis 64"}}),
    [](const testing::TestParamInfo<RefusedTimetable>& info) { return info.param.name; });

// The real window on a timetable of its own.
class TimetableEditor : public testing::Test {
  protected:
    TimetableEditor() {
        DIENSTTABEL table;
        table.TrainName = "IC 5";
        // Shown as 7 in the editor. With the rows below, row index 4 holds block 5, the row that
        // the double click and the search aim at.
        table.Loco = 6;
        for (const char* row : {"BVK 1", "BVK 2", "BVK 3", "BVK 4", "BVK 5", "BVK 6"})
            table.Rows[table.RowCount++].ParseRow(row);
        timetable_.SetTable(0, table);
    }

    // The editor is built together with the fixture, before a test has chosen its mode, so the
    // mode must be set before the window is shown.
    void Open(OperatingMode mode) {
        main_.mode = mode;
        editor_.show();
    }
    // Types the rows over the memo's text, Enter between them.
    void TypeRows(const QString& text) {
        editor_.mmoRegels->selectAll();
        const QStringList rows = text.split('\n');
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0) QTest::keyClick(editor_.mmoRegels, Qt::Key_Return);
            QTest::keyClicks(editor_.mmoRegels, rows[i]);
        }
    }
    QStringList Lines() const { return editor_.mmoRegels->toPlainText().split('\n'); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    RecordingMainWindow main_;
    DIENSTREGELING timetable_;
    KLOK clock_;
    // Counts the calls of the editor's modified callback, which should come with a store and not
    // with a refusal.
    int modified_ = 0;
    TfrmDienstRegEdit editor_{timetable_, clock_, [this] { ++modified_; }, QCursor()};
};

TEST_F(TimetableEditor, ShowsTheTableInEditWithItsHintsAndSize) {
    Open(OperatingMode::EDIT);
    EXPECT_EQ(editor_.windowTitle(), "Bearbeiten Fahrplan");
    EXPECT_EQ(editor_.size(), QSize(430, 450));
    EXPECT_EQ(editor_.edMacroInEdit->text(), "1");
    EXPECT_EQ(editor_.edLoknum->text(), "7");
    EXPECT_EQ(Lines().size(), 6);
    EXPECT_EQ(Lines()[4], "      BVK   5");
    EXPECT_EQ(editor_.btnPause->toolTip(), "Hale diese Tabelle");
    EXPECT_EQ(editor_.btnPauseAll->toolTip(), "Halte alle Tabellen");
    EXPECT_EQ(editor_.btnZoek->toolTip(), "Suche Zeile bei diesem Zug");
    EXPECT_FALSE(editor_.btnStart->isEnabled());
    EXPECT_TRUE(editor_.btnWis->isEnabled());
    EXPECT_FALSE(editor_.mmoRegels->isReadOnly());
}

TEST_F(TimetableEditor, ASyntaxErrorInLine3NamesItKeepsTheTableAndTheWindow) {
    Open(OperatingMode::EDIT);
    const DIENSTTABEL before = *timetable_.GetTable(0);
    TypeRows("BVK 1\nBVK 2\nBVQ 3\nBVK 4");
    Click(editor_.btnBewaar);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Falscher Syntax in Zeile 3");
    EXPECT_EQ(main_.boxes[0].caption, "Tabelle Fehler");
    // Text blocks count from 0, so 2 is the third line: the cursor is put on the row that the
    // message names.
    EXPECT_EQ(editor_.mmoRegels->textCursor().blockNumber(), 2);
    EXPECT_EQ(*timetable_.GetTable(0), before);
    EXPECT_TRUE(editor_.isVisible());
    EXPECT_EQ(modified_, 0);
}

TEST_F(TimetableEditor, AllRowsEmptiedAndOkEmptiesTheSlotAndCloses) {
    Open(OperatingMode::EDIT);
    editor_.mmoRegels->clear();
    Click(editor_.btnBewaar);
    EXPECT_EQ(timetable_.GetTable(0), nullptr);
    EXPECT_FALSE(editor_.isVisible());
    // The callback is called once for emptying the slot too, as that changes the timetable.
    EXPECT_EQ(modified_, 1);
}

TEST_F(TimetableEditor, InStopNextStoresTheEditsAndMovesOn) {
    Open(OperatingMode::STOP);
    TypeRows("BVK 8");
    Click(editor_.btnNext);
    EXPECT_EQ(editor_.Slot(), 1);
    EXPECT_EQ(editor_.edMacroInEdit->text(), "2");
    EXPECT_EQ(timetable_.GetTable(0)->RowCount, 1);
    // BVK 8 is stored as block index 7. The single row also shows that the typed text replaced the
    // six old ones.
    EXPECT_EQ(timetable_.GetTable(0)->Rows[0].Number, 7);
}

TEST_F(TimetableEditor, ARefusedStoreKeepsPageDownOnTheTable) {
    Open(OperatingMode::EDIT);
    editor_.edLoknum->setText("300");
    // The page keys are the window's shortcuts: they need it active.
    editor_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor_));
    QTest::keyClick(editor_.edLoknum, Qt::Key_PageDown);
    // Moving on stores first, so a loco of 300 stops the move and the editor stays on the table
    // with the wrong entry.
    EXPECT_EQ(editor_.Slot(), 0);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(timetable_.GetTable(0)->Loco, 6);
}

TEST_F(TimetableEditor, InGoTheRowsAreReadOnlyAndOkStoresNothing) {
    Open(OperatingMode::GO);
    EXPECT_TRUE(editor_.mmoRegels->isReadOnly());
    EXPECT_FALSE(editor_.btnWis->isEnabled());
    EXPECT_TRUE(editor_.btnStart->isEnabled());
    // In go mode each row gets two more characters in front, a > and a blank for the current row
    // and two blanks for the others, so the command starts at column 8 instead of 6.
    EXPECT_EQ(Lines()[0], ">       BVK   1");
    // The name field takes the text even in go mode, so it is OK itself that must leave the table
    // alone.
    editor_.edTreinnaam->setText("neu");
    Click(editor_.btnBewaar);
    EXPECT_EQ(timetable_.GetTable(0)->TrainName, "IC 5");
    EXPECT_FALSE(editor_.isVisible());
}

TEST_F(TimetableEditor, InGoTheSpeedButtonsRunHaltAndResetTheTable) {
    Open(OperatingMode::GO);
    // A reference to the stored table: the buttons act on it at once, without OK, and the checks
    // see the effect directly.
    DIENSTTABEL& table = *timetable_.GetTable(0);
    EXPECT_TRUE(editor_.btnStart->isChecked());
    Click(editor_.btnPause);
    EXPECT_EQ(table.Running, 0);
    Click(editor_.btnStart);
    EXPECT_EQ(table.Running, 1);
    // Moved off the first row beforehand, so that the reset to 0 by the stop button can be seen.
    table.CurrentRow = 3;
    Click(editor_.btnStop);
    EXPECT_EQ(table.Running, 0);
    EXPECT_EQ(table.CurrentRow, 0);
    Click(editor_.btnStartAll);
    EXPECT_EQ(table.Running, 1);
    EXPECT_TRUE(editor_.btnStart->isChecked());
    Click(editor_.btnPauseAll);
    EXPECT_EQ(table.Running, 0);
    EXPECT_TRUE(editor_.btnPause->isChecked());
}

TEST_F(TimetableEditor, ADoubleClickOnRow5MakesItCurrentAndTheMarkerFollows) {
    Open(OperatingMode::GO);
    // Opening may have posted messages already; with the list emptied, the last entry must come
    // from the double click.
    main_.posted.clear();
    QWidget* lines = editor_.mmoRegels->viewport();
    const QTextBlock row5 = editor_.mmoRegels->document()->findBlockByNumber(4);
    QTextCursor at(row5);
    // cursorRect answers in viewport coordinates, which is why the double click is sent to the
    // viewport.
    const QPoint point = editor_.mmoRegels->cursorRect(at).center();
    QTest::mouseDClick(lines, Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(timetable_.GetTable(0)->CurrentRow, 4);
    ASSERT_FALSE(main_.posted.empty());
    EXPECT_EQ(main_.posted.back(), (RecordingMainWindow::Posted{WM_TIMETABLE_CHANGED, 0, 0}));
    // The double click changes the table and posts the message; the marker moves when the rows are
    // refreshed. The test makes that call itself, for the slot named in the message.
    editor_.RefreshRows(0);
    EXPECT_EQ(Lines()[0], "        BVK   1");
    EXPECT_EQ(Lines()[4], ">       BVK   5");
}

// The blocks the row search asks: the table's loco stands in block 5.
class LocoInBlockFive : public TimetableBlocksInterface {
  public:
    int GetLoco(int) const override { return NoLoco; }
    bool IsOccupied(int) const override { return false; }
    bool IsWaitingForSignal(int) const override { return false; }
    void HoldTrain(int) override {}
    void AllowDeparture(int) override {}
    // Index 4 is the block written as BVK 5. Any loco other than the table's own gets -1, no
    // block.
    int FindNextBlockWithTrain(int loco) override { return loco == 6 ? 4 : -1; }
};

TEST_F(TimetableEditor, SucheZeileMakesTheRowOfTheTrainsBlockCurrent) {
    LocoInBlockFive blocks;
    TimetableNeighbours neighbours;
    neighbours.blocks = &blocks;
    // The search asks the blocks through the timetable, so they must be connected before the
    // button is clicked.
    timetable_.SetNeighbours(neighbours);
    Open(OperatingMode::GO);
    Click(editor_.btnZoek);
    EXPECT_EQ(timetable_.GetTable(0)->CurrentRow, 4);
}

TEST_F(TimetableEditor, RefreshingAnotherSlotLeavesTheRows) {
    Open(OperatingMode::GO);
    // Set directly, past the editor. A refresh of slot 5 must not touch the shown slot 0, so the
    // marker still stands at the old row.
    timetable_.GetTable(0)->CurrentRow = 2;
    editor_.RefreshRows(5);
    EXPECT_EQ(Lines()[0], ">       BVK   1");
}

TEST_F(TimetableEditor, InGoTheFormDragsTheTablesLocoAfterTenPixels) {
    Open(OperatingMode::GO);
    const QPoint from(420, 20);
    QTest::mousePress(&editor_, Qt::LeftButton, Qt::NoModifier, from);
    // Five pixels are below the threshold, so the tag is still the empty one. Eleven pixels start
    // the drag, and the tag then carries loco index 6 and keeps it after the release.
    QTest::mouseMove(&editor_, from + QPoint(0, 5));
    EXPECT_EQ(editor_.DragTag(), TrackDragTag{});
    QTest::mouseMove(&editor_, from + QPoint(0, 11));
    QTest::mouseRelease(&editor_, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 11));
    EXPECT_EQ(editor_.DragTag(), (TrackDragTag{DragTrainNumber, 6}));
}

TEST_F(TimetableEditor, DeleteAsksAndEmptiesTheSlotOnOk) {
    Open(OperatingMode::EDIT);
    // This answer is used up by the first question. The second click gets the recorder's standard
    // answer, which lets the deletion go through.
    main_.AnswerNext(MessageResult::Cancel);
    Click(editor_.btnWis);
    EXPECT_NE(timetable_.GetTable(0), nullptr);
    Click(editor_.btnWis);
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_EQ(main_.boxes[1].text, "Diese Tabelle löschen ?");
    EXPECT_EQ(main_.boxes[1].caption, "Fahrplan");
    EXPECT_EQ(timetable_.GetTable(0), nullptr);
    EXPECT_TRUE(editor_.mmoRegels->toPlainText().isEmpty());
}

TEST_F(TimetableEditor, TypingANumberShowsThatTableWithoutStoring) {
    Open(OperatingMode::EDIT);
    TypeRows("BVK 9");
    editor_.edMacroInEdit->selectAll();
    // The digits arrive one by one, so the field holds 6, a valid number itself, before it holds
    // 64. The editor must end on slot 63 with the field still showing what was typed.
    QTest::keyClicks(editor_.edMacroInEdit, "64");
    EXPECT_EQ(editor_.Slot(), 63);
    // Index 0 is BVK 1 from the fixture: the typed BVK 9 was dropped, unlike in the test with the
    // next button, which stores before it moves.
    EXPECT_EQ(timetable_.GetTable(0)->Rows[0].Number, 0);
    EXPECT_EQ(editor_.edMacroInEdit->text(), "64");
}

}  // namespace
