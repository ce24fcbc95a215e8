/*
 * Checks how macro text is parsed, stored and edited. ProgEditModel::Parse turns the lines into
 * either instructions or a LineRefusal, and Store writes accepted ones into a slot of a PROG. The
 * parameterised cases test the parser alone, one test covers storing over a running macro, and the
 * MacroEditor tests work the real window with keys and clicks. Slots count from 0, but the window
 * and the text given to Store count from 1. Refusals and questions arrive as message boxes
 * collected by RecordingMainWindow.
 */
#include "editors/ProgEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "support/RecordingMainWindow.h"

namespace {

// Empty strings stay in the result as empty lines, which the cases use to push an instruction down
// to a given line number.
std::vector<std::string> Memo(std::initializer_list<const char*> lines) {
    return {lines.begin(), lines.end()};
}

// Builds the refusal expected for a value outside its range: the line appears both as a number and
// in the text "Zeile n", next to the allowed range.
LineRefusal OutOfRange(int line, const char* allowed) {
    return {line, Refusal{"mmoRegels", "Zeile " + std::to_string(line), allowed}};
}

// An empty refusal means the text must parse. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits.
struct MacroLines {
    const char* name;
    std::vector<std::string> memo;
    std::optional<LineRefusal> refusal;
};

class MacroLineChecks : public testing::TestWithParam<MacroLines> {};

TEST_P(MacroLineChecks, RefuseByTheLine) {
    const ProgEditModel::Parsed parsed = ProgEditModel::Parse(GetParam().memo);
    if (GetParam().refusal) {
        // Must stop the test on a mismatch, because std::get throws when the variant holds the
        // other type.
        ASSERT_TRUE(std::holds_alternative<LineRefusal>(parsed));
        EXPECT_EQ(std::get<LineRefusal>(parsed), *GetParam().refusal);
    } else {
        EXPECT_TRUE(std::holds_alternative<ProgEditModel::Lines>(parsed));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Editor, MacroLineChecks,
    testing::Values(
        MacroLines{"NumberedLinesParse", Memo({" 1 lok(5, 60)", " 2 ", "3 switch(1000, g)"}), {}},
        MacroLines{"TurnoutBeyondTheStore", Memo({"", "switch(1200, g)"}),
                   OutOfRange(2, "Magnetartikel 1 bis 1000")},
        MacroLines{"RouteBeyondTheStore", Memo({"route(513, on)"}),
                   OutOfRange(1, "Fahrstraße 1 bis 512")},
        MacroLines{"SensorBeyondTheStore", Memo({"contact(2081, on)"}),
                   OutOfRange(1, "Melder 1 bis 2080")},
        MacroLines{"SecondBlockOfAMove", Memo({"blockmove(3, 1001)"}),
                   OutOfRange(1, "Block 1 bis 1000")},
        MacroLines{"SyntaxInLine12",
                   Memo({"", "", "", "", "", "", "", "", "", "", "", "lok(5)"}),
                   LineRefusal{12, std::nullopt}},
        MacroLines{"A31stLine",
                   Memo({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                         "", "", "", "", "", "", "", "", "", "", "", "", "31 end"}),
                   OutOfRange(31, "höchstens 30 Zeilen")}),
    [](const testing::TestParamInfo<MacroLines>& info) { return info.param.name; });

TEST(MacroModel, StoringARunningMacroKeepsItsLineAndWait) {
    PROG macros;
    MacroRecord running;
    running.Running = 1;
    running.CurrentLine = 4;
    running.WaitDeadline = 1234;
    // Filled so that the test can see it emptied: the new text has two lines, and what is left of
    // the old macro beyond them must go.
    running.Lines[4].Opcode = MACRO_PSE;
    running.Lines[4].A1 = 9;
    macros.SetMacro(7, running);
    ProgEditModel model(macros);
    // The typed number 8 means slot 7, which is also the result on success. The last argument is
    // the sensor start and ends up as StartBySensor 0.
    EXPECT_EQ(model.Store("8", Memo({"inc(a)", "goto(1)"}), false), (std::variant<int, Refusal, LineRefusal>{7}));
    const MacroRecord* stored = macros.GetMacro(7);
    EXPECT_EQ(stored->Running, 1);
    EXPECT_EQ(stored->CurrentLine, 4);
    EXPECT_EQ(stored->WaitDeadline, 1234);
    EXPECT_EQ(stored->Lines[1].Opcode, MACRO_GTO);
    EXPECT_EQ(stored->Lines[4].Opcode, MACRO_EMPTY);
    EXPECT_EQ(stored->StartBySensor, 0);
}

// The real window on a macro set of its own.
class MacroEditor : public testing::Test {
  protected:
    // The editor member already exists when this body runs, so the macro has to be in the set
    // before show() for the window to display it.
    MacroEditor() {
        MacroRecord record;
        record.StartBySensor = 1;
        PROG::ParseInstruction("switch(3, r)", record.Lines[0]);
        macros_.SetMacro(0, record);
        editor_.show();
    }
    // Selecting everything first makes the typing replace the line numbers too, so the text
    // reaches the parser without them.
    void TypeLines(const QString& text) {
        editor_.mmoRegels->selectAll();
        QTest::keyClicks(editor_.mmoRegels, text);
    }
    QStringList Lines() const { return editor_.mmoRegels->toPlainText().split('\n'); }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    RecordingMainWindow main_;
    PROG macros_;
    int modified_ = 0;
    // The callback counts reported changes, which lets a test tell a stored macro from one that
    // was merely checked or refused.
    TfrmProgEdit editor_{macros_, [this] { ++modified_; }};
};

TEST_F(MacroEditor, ShowsThirtyNumberedLinesAndTheSensorBox) {
    EXPECT_EQ(editor_.windowTitle(), "Bearbeiten von Makros");
    EXPECT_EQ(editor_.size(), QSize(430, 570));
    EXPECT_FALSE(editor_.isModal());
    ASSERT_EQ(Lines().size(), 30);
    // The macro was parsed from "r", yet the window writes the stored value, 2. Unused lines keep
    // their number and a space.
    EXPECT_EQ(Lines()[0], " 1 switch(3, 2)");
    EXPECT_EQ(Lines()[29], "30 ");
    EXPECT_TRUE(editor_.cbStartMetMelder->isChecked());
    EXPECT_EQ(editor_.cbStartMetMelder->text(), "Makro starten mit Melder 1");
    EXPECT_EQ(editor_.mmoRegels->textCursor().position(), 0);
}

TEST_F(MacroEditor, PruefenShowsTheCallFormAndAbbruchLeavesTheMacro) {
    // A copy, not the pointer, since the pointer could show later changes to the slot and the
    // comparison would then prove nothing.
    const MacroRecord before = *macros_.GetMacro(0);
    TypeLines("LOK 5 60");
    Click(editor_.btnTest);
    // Checking rewrites the loose spelling into the call form in the window only; the slot stays
    // as it was.
    EXPECT_EQ(Lines()[0], " 1 lok(5, 60)");
    EXPECT_EQ(*macros_.GetMacro(0), before);
    Click(editor_.btnClose);
    EXPECT_FALSE(editor_.isVisible());
    EXPECT_EQ(*macros_.GetMacro(0), before);
    EXPECT_EQ(modified_, 0);
}

// Lines without instructions free the slot even though the sensor box is still checked, and this
// counts as a change.
TEST_F(MacroEditor, ThirtyEmptyLinesAndOkEmptyTheSlot) {
    editor_.mmoRegels->clear();
    Click(editor_.btnBewaar);
    EXPECT_FALSE(macros_.HasMacro(0));
    EXPECT_FALSE(editor_.isVisible());
    EXPECT_EQ(modified_, 1);
}

TEST_F(MacroEditor, AnErrorInLine12NamesItAndLeavesTheMacro) {
    const MacroRecord before = *macros_.GetMacro(0);
    QStringList lines = Lines();
    lines[0] = " 1 lok(5, 60)";
    lines[11] = "12 nonsense(1)";
    editor_.mmoRegels->setPlainText(lines.join('\n'));
    Click(editor_.btnBewaar);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Falscher Syntax in Zeile 12");
    EXPECT_EQ(main_.boxes[0].caption, "Makro Fehler");
    EXPECT_EQ(editor_.mmoRegels->textCursor().blockNumber(), 11);
    EXPECT_EQ(*macros_.GetMacro(0), before);
    EXPECT_TRUE(editor_.isVisible());
}

TEST_F(MacroEditor, ANumberOtherThan1To200IsRefusedAndNothingStored) {
    const MacroRecord before = *macros_.GetMacro(0);
    for (const char* number : {"0", "abc", "201"}) {
        main_.boxes.clear();
        TypeLines("end");
        editor_.edMacroInEdit->setText(QString::fromLatin1(number));
        Click(editor_.btnBewaar);
        ASSERT_EQ(main_.boxes.size(), 1u) << number;
        EXPECT_EQ(main_.boxes[0].text, "Makro: 1 bis 200") << number;
        EXPECT_EQ(*macros_.GetMacro(0), before) << number;
        // Slot 199 is the last one; it must stay empty, so 201 may not be cut down to 200.
        EXPECT_EQ(*macros_.GetMacro(199), MacroRecord()) << number;
    }
    EXPECT_EQ(modified_, 0);
}

TEST_F(MacroEditor, ATurnoutBeyondTheStoreIsRefusedWithItsRange) {
    TypeLines("switch(1200, g)");
    Click(editor_.btnBewaar);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Zeile 1: Magnetartikel 1 bis 1000");
    // The 3 comes from the fixture's switch(3, r), so the refused 1200 never reached the slot.
    EXPECT_EQ(macros_.GetMacro(0)->Lines[0].A1, 3);
}

// Paging up from macro 1 stores the typed text and goes on to 200, and paging down from there
// returns to 1. The sensor box names the number of the macro shown.
TEST_F(MacroEditor, PageUpStoresAndWrapsTo200) {
    TypeLines("end");
    // The page keys are the window's shortcuts: they need it active.
    editor_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor_));
    QTest::keyClick(editor_.mmoRegels, Qt::Key_PageUp);
    EXPECT_EQ(editor_.Macro(), 199);
    EXPECT_EQ(editor_.edMacroInEdit->text(), "200");
    EXPECT_EQ(editor_.cbStartMetMelder->text(), "Makro starten mit Melder 200");
    EXPECT_EQ(macros_.GetMacro(0)->Lines[0].Opcode, MACRO_END);
    QTest::keyClick(editor_.mmoRegels, Qt::Key_PageDown);
    EXPECT_EQ(editor_.Macro(), 0);
    EXPECT_EQ(Lines()[0], " 1 end");
}

// No answer is queued, so the recorder's default reply lets the deletion go ahead. The window
// stays open on the emptied macro.
TEST_F(MacroEditor, DeleteAsksThenFreesTheMacro) {
    Click(editor_.btnWis);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Dieser Makro entfernen ?");
    EXPECT_EQ(main_.boxes[0].caption, "Makro");
    EXPECT_FALSE(macros_.HasMacro(0));
    EXPECT_EQ(Lines()[0], " 1 ");
}

}  // namespace
