// Editing the track plan through the real widgets: the palette, the edit tool buttons, presses
// and drags with each tool, the popups and the editing keys, on an offscreen track window in
// EDIT.

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "model/Hulptoets.h"
#include "model/MessageTable.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/Wissel.h"
#include "support/SavedGlobals.h"
#include "ui/AnswerBox.h"
#include "ui/AnswerPrompt.h"
#include "ui/ModifiedFlags.h"
#include "ui/Spoorelementen.h"
#include "ui/TrackWindowFixture.h"

namespace {

// The editors the edit tools open, recorded.
class RecordingEditors : public EditorAccess {
  public:
    // Records the number and kind it was asked for and opens no dialog, so a test can compare the
    // text, such as "turnout 3 kind 4".
    int EditTurnout(int n, int kind, bool) override {
        calls.push_back("turnout " + std::to_string(n) + " kind " + std::to_string(kind));
        return -1;
    }
    void ShowBlockDialog(int block) override { calls.push_back("block " + std::to_string(block)); }
    void OpenRouteEditor(int route) override { calls.push_back("route " + std::to_string(route)); }
    // Each end is written as its number with k for a key or s for a signal. Start key 0 and goal
    // key 2 give "new route 0k 2k", with " shunting" added for a shunting route.
    void OpenNewRouteEditor(int start, bool startIsKey, int goal, bool goalIsKey,
                            bool shunting) override {
        calls.push_back("new route " + std::to_string(start) + (startIsKey ? "k" : "s") + " " +
                        std::to_string(goal) + (goalIsKey ? "k" : "s") + (shunting ? " shunting" : ""));
    }
    // Kept in call order and never emptied here, so a test that opens several editors sees them
    // all.
    std::vector<std::string> calls;
};

constexpr int PlanColumns = 30;
constexpr int PlanRows = 12;

// Fixture for editing a 30 by 12 plan in a window that shows all of it. Tests work through the
// tool buttons, the palette and real mouse or key events, then read TrackPlan. Note the order of
// arguments: Put, Click and Draw take column then row, while TrackPlan->At takes row then column.
class TrackEditing : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        UsePlan(PlanColumns, PlanRows);
        auto editors = std::make_unique<RecordingEditors>();
        // The raw pointer is taken before the move, after which the main window owns the editors.
        // It is valid as long as that window keeps them.
        editors_ = editors.get();
        main_->SetEditors(std::move(editors));
        window_ = Open({PlanColumns * 32, PlanRows * 32});
        // Presses the Edit button to enter EDIT; the assertion below makes sure it did, since the
        // tests depend on that mode.
        main_->sbEditClick();
        // Small enough that the window shows the whole plan.
        window_->SetZoom(50, 50);
        ASSERT_EQ(main_->GetOperatingMode(), OperatingMode::EDIT);
        // Clicks are aimed at cells by their place on screen, so a cell outside the view could not
        // be hit. The last column is 29 and the last row 11.
        ASSERT_GE(window_->VisibleCells().Right, PlanColumns - 1);
        ASSERT_GE(window_->VisibleCells().Bottom, PlanRows - 1);
    }
    void TearDown() override {
        // The text table is global and one test fills it completely; left that way, later tests
        // could add no text.
        LayoutTexts->Clear();
        TrackWindowTest::TearDown();
    }

    QPoint CentreOf(int column, int row) const {
        // Read anew on each call, so the result follows the window's current position and zoom.
        const CellRect& visible = window_->VisibleCells();
        return {window_->OffsetX() + (column - visible.Left) * window_->CellWidth() +
                    window_->CellWidth() / 2,
                window_->OffsetY() + (row - visible.Top) * window_->CellHeight() +
                    window_->CellHeight() / 2};
    }
    void Click(int column, int row, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window_->viewport(), button, modifiers, CentreOf(column, row));
    }
    // A press at the first cell, moves over the others with the left button held, a release.
    void Drag(const std::vector<std::pair<int, int>>& cells) {
        // Needs at least one cell, as the first and the last are read without a check.
        QWidget* viewport = window_->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, CentreOf(cells[0].first, cells[0].second));
        for (const auto& [column, row] : cells) {
            const QPoint at = CentreOf(column, row);
            // Built by hand so that it states that the left button is held. The button field
            // itself is NoButton, as Qt has it for moves, where no button changes state.
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {},
                            CentreOf(cells.back().first, cells.back().second));
    }
    // Both ends are included: first 2 and last 21 give 20 cells.
    static std::vector<std::pair<int, int>> RowCells(int row, int first, int last) {
        std::vector<std::pair<int, int>> cells;
        for (int column = first; column <= last; ++column)
            cells.emplace_back(column, row);
        return cells;
    }
    // Picks the palette's entry at (column, row) of `tab` with the mouse.
    void Pick(int tab, int column, int row) {
        // The palette exists while the draw tool is chosen, so select that first. A failed
        // assertion here leaves this helper only; the calling test goes on.
        ASSERT_NE(frmSpoorelementen, nullptr);
        frmSpoorelementen->TabControl()->setCurrentIndex(tab);
        // Asked for after the tab change, so that the rectangle belongs to the tab now showing.
        const QRect display = frmSpoorelementen->DisplayRect();
        const QSize pitch = frmSpoorelementen->Pitch();
        QTest::mouseClick(frmSpoorelementen, Qt::LeftButton, {},
                          display.topLeft() + QPoint(column * pitch.width() + pitch.width() / 2,
                                                     row * pitch.height() + pitch.height() / 2));
    }
    // The tool is chosen first because that creates the palette; setting the element before it
    // would go through a null pointer. The element is assigned directly, so no palette entry has
    // to exist for it. Prompts and boxes that the click will raise must be answered in advance.
    void Draw(const TrackCell& element, int column, int row) {
        main_->sbEditTekenClick();
        frmSpoorelementen->ChosenElement = element;
        Click(column, row);
    }
    static TrackCell Element(int glyph, int kind, int orientation = 0) {
        TrackCell cell;
        cell.Glyph = static_cast<uint8_t>(glyph);
        cell.Kind = static_cast<int16_t>(kind);
        cell.Orientation = static_cast<int16_t>(orientation);
        // -1 stands for no number yet; drawing asks for one where the kind needs it.
        cell.Element = -1;
        return cell;
    }
    // Finds an action by its object name, because the visible text changes with the element. The
    // result is null when no action has that name.
    static QAction* Item(QMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }

    // The palette's selection is kept in globals that outlive the palette, so they are saved here
    // and put back when the fixture is destroyed.
    SavedValue<int> savedColumn_{PaletteSelectionColumn};
    SavedValue<int> savedRow_{PaletteSelectionRow};
    RecordingEditors* editors_ = nullptr;
    TfrmSpoor* window_ = nullptr;
};

TEST_F(TrackEditing, TheEditToolButtonsShowInEditOnlyAndThePaletteLivesWithTheDrawTool) {
    EXPECT_TRUE(main_->sbEditWijs->isVisible());
    EXPECT_TRUE(main_->sbEditWijs->isChecked());
    main_->sbEditTekenClick();
    ASSERT_NE(frmSpoorelementen, nullptr);
    EXPECT_EQ(frmSpoorelementen->windowTitle(), QStringLiteral("Gleiselemente"));
    EXPECT_TRUE(frmSpoorelementen->isVisible());
    EXPECT_EQ(main_->EditTool, 1);
    // Choosing another tool destroys the palette and clears the global pointer; the next
    // sbEditTekenClick makes a new one.
    main_->sbEditNummerClick();
    EXPECT_EQ(frmSpoorelementen, nullptr);
    main_->sbEditTekenClick();
    main_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_EQ(frmSpoorelementen, nullptr);
    EXPECT_FALSE(main_->sbEditTeken->isVisible());
    // Edit pressed while in EDIT closes it as well.
    main_->sbEditClick();
    // The sbEditClick before this line entered EDIT from STOP; the one after it leaves EDIT again,
    // and the tool falls back to 0, the pointer.
    main_->sbEditTekenClick();
    main_->sbEditClick();
    EXPECT_EQ(frmSpoorelementen, nullptr);
    EXPECT_EQ(main_->EditTool, 0);
}

TEST_F(TrackEditing, ThePalettePicksOnlyWithTheLeftButtonInsideTheTable) {
    main_->sbEditTekenClick();
    TfrmSpoorelementen& palette = *frmSpoorelementen;
    EXPECT_EQ(palette.ChosenElement.Glyph, 0);
    EXPECT_EQ(palette.ChosenElement.Element, -1);
    Pick(0, 7, 3);
    // Glyph 0 was also the value before the pick, so it is the orientation that shows the entry
    // was taken.
    EXPECT_EQ(palette.ChosenElement.Glyph, 0);
    EXPECT_EQ(palette.ChosenElement.Orientation, 3);
    EXPECT_EQ(PaletteSelectionColumn, 7);
    EXPECT_EQ(PaletteSelectionRow, 3);
    Pick(1, 4, 0);
    EXPECT_EQ(palette.ChosenElement.Kind, KindTurnoutElement);
    EXPECT_EQ(palette.ChosenElement.Orientation, 0x1B);
    EXPECT_EQ(palette.TabControl()->toolTip().section('\n', 0, 0), QStringLiteral("Signale"));
    // Tab "Aussentasten" has six columns: its column 7 is no entry.
    Pick(3, 7, 0);
    // A click outside the entries must leave both the chosen element and the stored selection as
    // the previous pick set them.
    EXPECT_EQ(palette.ChosenElement.Kind, KindTurnoutElement);
    EXPECT_EQ(PaletteSelectionColumn, 4);
    const QRect display = palette.DisplayRect();
    // This point lies inside the first entry, so the button is the reason for nothing being
    // picked.
    QTest::mouseClick(&palette, Qt::RightButton, {}, display.topLeft() + QPoint(3, 3));
    EXPECT_EQ(palette.ChosenElement.Kind, KindTurnoutElement);
    Pick(3, 0, 0);
    EXPECT_EQ(palette.ChosenElement.Kind, 35);
    ASSERT_TRUE(palette.FramedPosition().has_value());
    palette.TabControl()->setCurrentIndex(0);
    // The frame belongs to the tab on which the choice was made. On another tab it is absent,
    // although the chosen element remains.
    EXPECT_FALSE(palette.FramedPosition().has_value());
    EXPECT_EQ(palette.ChosenElement.Kind, 35);
}

TEST(Palette, TheStyleFollowsTheOptionsAndHidesThreeSignalsOutsideStyleOne) {
    EXPECT_EQ(TfrmSpoorelementen::Entry(1, 3, 1)->Orientation, 0x2F);
    EXPECT_FALSE(TfrmSpoorelementen::Entry(2, 6, 0).has_value());
    EXPECT_EQ(TfrmSpoorelementen::Entry(2, 4, 6)->Orientation, 0x03);
    // Options is global; the saved copy is restored at the end of the test, after the loop has
    // changed the style.
    SavedValue<OPTIES> saved(Options);
    // Pairs of option style and resulting palette style: 4 and 5 have their own, while 0, 2 and 7
    // end up with 1.
    for (const auto& [optionsStyle, paletteStyle] :
         std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {4, 4}, {5, 5}, {7, 1}}) {
        Options.DefaultAppearance.Style = static_cast<int16_t>(optionsStyle);
        // The palette enters itself in frmSpoorelementen when constructed and takes itself out
        // when destroyed. Its scope is one pass of the loop, which is why the pointer is null
        // afterwards.
        TfrmSpoorelementen palette(nullptr);
        EXPECT_EQ(palette.PaletteStyle(), paletteStyle);
        EXPECT_EQ(frmSpoorelementen, &palette);
    }
    EXPECT_EQ(frmSpoorelementen, nullptr);
}

TEST_F(TrackEditing, TheBlockToolAsksForItsBlockAndACancelReturnsToThePointer) {
    // Answers have to be set before the click that raises the prompt, since the click does not
    // return until the prompt is closed. An empty optional stands for Cancel.
    AnswerNextPrompt(std::nullopt);
    main_->sbEditBlokClick();
    EXPECT_EQ(main_->EditTool, 0);
    EXPECT_EQ(main_->SelectedBlock, -1);
    EXPECT_TRUE(main_->sbEditWijs->isChecked());
    // One above the highest number allowed. The prompt comes first and the message box second, so
    // both need an answer in place.
    AnswerNextPrompt(QStringLiteral("1001"));
    std::string message;
    AnswerNextBox(QMessageBox::Ok, &message);
    main_->sbEditBlokClick();
    EXPECT_EQ(message, "Nummer < 1 oder > 1000 nicht erlaubt.");
    EXPECT_EQ(main_->SelectedBlock, -1);
    AnswerNextPrompt(QStringLiteral("5"));
    main_->sbEditBlokClick();
    EXPECT_EQ(main_->EditTool, 5);
    // The user counts blocks from one and the stores from zero: 5 typed in becomes block 4, which
    // is also highlighted.
    EXPECT_EQ(main_->GetBlockToolNumber(), 4);
    EXPECT_EQ(Blocks->GetHighlightBlock(), 4);
}

TEST_F(TrackEditing, EveryPressMarksTheLayoutModified) {
    // Cleared first, so the flag can only come from the press below. The middle button is used
    // because it draws nothing by itself, and the press still counts.
    main_->ClearModified(MODIFIED_LAYOUT);
    Click(3, 3, {}, Qt::MiddleButton);
    EXPECT_TRUE(main_->ModifiedFlags() & MODIFIED_LAYOUT);
}

TEST_F(TrackEditing, ASignalTakesTheDirectionOfItsTrackAndADoubleCellFillsItsNeighbour) {
    // Two track cells of block 7 with different glyphs, on which the same signal is drawn.
    Put(4, 2, 10, 0, -1, 7);
    Put(5, 2, 7, 0, -1, 7);
    Draw(Element(4, KindTurnoutElement, 0x1B), 4, 2);
    Draw(Element(4, KindTurnoutElement, 0x1B), 5, 2);
    EXPECT_EQ(TrackPlan->At(2, 4).Glyph, 10);
    // The signal was chosen with 0x1B but takes its lowest two bits from the track: 0x18 on glyph
    // 10, 0x19 on the cell that becomes glyph 4. The higher bits and the block number of the cell
    // are kept.
    EXPECT_EQ(TrackPlan->At(2, 4).Orientation, 0x18);
    EXPECT_EQ(TrackPlan->At(2, 4).Block, 7);
    EXPECT_EQ(TrackPlan->At(2, 5).Glyph, 4);
    EXPECT_EQ(TrackPlan->At(2, 5).Orientation, 0x19);
    // The plan's last column has no neighbour; the first row has none above.
    Draw(Element(4, KindBlockLabel), PlanColumns - 1, 5);
    // A label of glyph 4 takes the cell to its right, here column 9. One of glyph 10 takes the
    // cell above, so the label at row 6 below also fills row 5.
    Draw(Element(4, KindBlockLabel), 8, 5);
    Draw(Element(10, KindBlockLabel), 12, 0);
    Draw(Element(10, KindBlockLabel), 14, 6);
    EXPECT_EQ(TrackPlan->At(5, 9).Glyph, 4);
    EXPECT_EQ(TrackPlan->At(5, 9).Kind, 0);
    // The cell just past the plan's edge still exists in the array, so a label in the last column
    // must be seen not to write there.
    EXPECT_EQ(TrackPlan->At(5, PlanColumns).Glyph, 0);
    EXPECT_EQ(TrackPlan->At(5, 14).Glyph, 10);
    EXPECT_EQ(TrackPlan->At(5, 14).Kind, 0);
    EXPECT_EQ(TrackPlan->At(0, 12).Kind, KindBlockLabel);
}

TEST_F(TrackEditing, AnAuxiliaryKeyWithoutAValidNumberIsPlacedWithoutOne) {
    std::string message;
    // Cancel counts as no valid number: the message appears, and the key is still placed with
    // element -1. Route keys differ, as the next test shows.
    AnswerNextPrompt(std::nullopt);
    AnswerNextBox(QMessageBox::Ok, &message);
    Draw(Element(0, KindOperatorRequestKey), 3, 3);
    EXPECT_EQ(message, "Nummer < 1 oder > 128 nicht erlaubt.");
    EXPECT_EQ(TrackPlan->At(3, 3).Kind, KindOperatorRequestKey);
    EXPECT_EQ(TrackPlan->At(3, 3).Element, -1);
    AnswerNextPrompt(QStringLiteral("6"));
    Draw(Element(0, KindOperatorRequestKey), 4, 3);
    // Typed 6, stored as 5; placing the cell has also defined key 5.
    EXPECT_EQ(TrackPlan->At(3, 4).Element, 5);
    EXPECT_NE(AuxKeys->GetKind(5), 0);
    // Erasing the key cell leaves the key defined.
    Draw(Element(0, 0), 4, 3);
    EXPECT_EQ(TrackPlan->At(3, 4).Kind, 0);
    EXPECT_NE(AuxKeys->GetKind(5), 0);
}

TEST_F(TrackEditing, ARouteKeyBeyondTheKeyNumbersIsRefusedAndACancelPlacesNothing) {
    std::string message;
    // The first number above the limit of 255. Here the cell stays empty after the message.
    AnswerNextPrompt(QStringLiteral("256"));
    AnswerNextBox(QMessageBox::Ok, &message);
    Draw(Element(4, KindTrainKey), 3, 3);
    EXPECT_EQ(message, "Nummer < 1 oder > 255 nicht erlaubt.");
    EXPECT_EQ(TrackPlan->At(3, 3).Glyph, 0);
    // No box is answered for this one, because a cancelled route key prompt ends without a
    // message.
    AnswerNextPrompt(std::nullopt);
    Draw(Element(4, KindConnection), 3, 3);
    EXPECT_EQ(TrackPlan->At(3, 3).Glyph, 0);
    AnswerNextPrompt(QStringLiteral("26"));
    Draw(Element(4, KindConnection), 3, 3);
    EXPECT_EQ(TrackPlan->At(3, 3).Element, 25);
}

TEST_F(TrackEditing, ATextKeepsItsFirst79CharactersAndAFullTableRefusesIt) {
    AnswerNextPrompt(QString(100, QChar('a')));
    Draw(Element(0, KindLayoutText), 2, 2);
    // The cell holds the number of a slot in the text table, not the text itself.
    const int slot = TrackPlan->At(2, 2).Element;
    EXPECT_EQ(LayoutTexts->GetText(slot), std::string(79, 'a'));
    // AddText returns a negative value once no slot is free, which ends the loop with the table
    // full.
    while (LayoutTexts->AddText("voll") >= 0) {
    }
    std::string message;
    AnswerNextPrompt(QStringLiteral("Nord"));
    AnswerNextBox(QMessageBox::Ok, &message);
    Draw(Element(0, KindLayoutText), 3, 2);
    EXPECT_EQ(message, GetMessageText(27));
    // The refused text leaves no half-made cell: neither glyph nor kind is written.
    EXPECT_EQ(TrackPlan->At(2, 3).Glyph, 0);
    EXPECT_EQ(TrackPlan->At(2, 3).Kind, 0);
    // Erasing the text frees its slot.
    Draw(Element(0, 0), 2, 2);
    EXPECT_EQ(LayoutTexts->GetText(slot), "");
}

TEST_F(TrackEditing, AShiftedSelectionIsNormalised) {
    main_->sbEditWijsClick();
    Click(5, 5);
    EXPECT_EQ(window_->Selection(), (CellRect{5, 5, 5, 5}));
    Click(2, 3, Qt::ShiftModifier);
    // The rectangle is left, top, right, bottom. The second click lies to the left and above the
    // first, so the corners are sorted.
    EXPECT_EQ(window_->Selection(), (CellRect{2, 3, 5, 5}));
    Click(8, 8, Qt::ShiftModifier);
    // A shifted click extends the existing rectangle and does not start from the first cell
    // clicked: that would give 5, 5, 8, 8.
    EXPECT_EQ(window_->Selection(), (CellRect{2, 3, 8, 8}));
}

TEST_F(TrackEditing, ASelectionIsCopiedCutPastedAndDeletedWithTheKeys) {
    const int slot = LayoutTexts->AddText("Halt");
    // A block of three columns by two rows, with plain track, a text, a signal and a key in it;
    // the middle cell of the second row stays empty.
    Put(1, 1, 4, 0, -1, 3);
    Put(2, 1, 0, KindLayoutText, slot);
    Put(3, 1, 10, KindTurnoutElement, 7, -1, 2);
    Put(1, 2, 4, KindTrainKey, 2);
    Put(3, 2, 21, KindTurnoutElement, 5);
    main_->sbEditWijsClick();
    Click(1, 1);
    Click(3, 2, Qt::ShiftModifier);
    QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(window_->CopyWidth(), 3);
    EXPECT_EQ(window_->CopyHeight(), 2);
    Click(10, 6);
    QTest::keyClick(window_, Qt::Key_V, Qt::ControlModifier);
    // The paste starts at the selected cell and selects what it wrote: 10 + 3 - 1 = 12 and 6 + 2 -
    // 1 = 7.
    EXPECT_EQ(window_->Selection(), (CellRect{10, 6, 12, 7}));
    EXPECT_EQ(TrackPlan->At(7, 10).Kind, KindTrainKey);
    EXPECT_EQ(TrackPlan->At(6, 12).Element, 7);
    const int copiedSlot = TrackPlan->At(6, 11).Element;
    // The pasted cell gets a text slot of its own. Sharing the slot would make the cut below erase
    // the text of the paste too.
    EXPECT_NE(copiedSlot, slot);
    EXPECT_EQ(LayoutTexts->GetText(copiedSlot), "Halt");
    // Cut the original; the paste still has its text.
    Click(1, 1);
    Click(3, 2, Qt::ShiftModifier);
    QTest::keyClick(window_, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(TrackPlan->At(1, 1).Glyph, 0);
    EXPECT_EQ(TrackPlan->At(2, 3).Glyph, 0);
    EXPECT_EQ(LayoutTexts->GetText(copiedSlot), "Halt");
    // Delete frees the texts of the selection; a later paste writes the block last copied.
    Click(10, 6);
    Click(12, 7, Qt::ShiftModifier);
    QTest::keyClick(window_, Qt::Key_Delete);
    EXPECT_EQ(TrackPlan->At(7, 10).Glyph, 0);
    EXPECT_EQ(LayoutTexts->GetText(copiedSlot), "");
    // Column 28 of the last row leaves room for two columns and one row, so the rest of the block
    // falls outside the plan.
    Click(PlanColumns - 2, PlanRows - 1);
    QTest::keyClick(window_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(TrackPlan->At(PlanRows - 1, PlanColumns - 2).Block, 3);
    // By now the slots of the original and the first paste have been freed; the copied block must
    // therefore hold the text itself.
    EXPECT_EQ(LayoutTexts->GetText(TrackPlan->At(PlanRows - 1, PlanColumns - 1).Element), "Halt");
}

TEST_F(TrackEditing, F5TurnsASignalAndAConnection) {
    Put(2, 2, 4, KindTurnoutElement, 1, -1, 0x19);
    Put(4, 2, 4, KindConnection, 0, -1, 2);
    main_->sbEditWijsClick();
    Click(2, 2);
    QTest::keyClick(window_, Qt::Key_F5);
    // One step further from 0x19 to 0x1A, and the glyph turns along from 4 to 10.
    EXPECT_EQ(TrackPlan->At(2, 2).Orientation, 0x1A);
    EXPECT_EQ(TrackPlan->At(2, 2).Glyph, 10);
    Click(4, 2);
    QTest::keyClick(window_, Qt::Key_F5);
    EXPECT_EQ(TrackPlan->At(2, 4).Orientation, 3);
}

TEST_F(TrackEditing, TheRouteToolOpensAStoredRouteOrAsksToCreateOne) {
    Put(2, 2, 4, KindTrainKey, 0);
    Put(6, 2, 4, KindTrainKey, 1);
    Put(9, 2, 4, KindTrainKey, 2);
    // A reference into the global route table, so the assignments below write the stored route
    // itself.
    RouteRecord& route = *Routes->GetRoute(17);
    route.InUse = 1;
    route.Start = 0;
    route.StartIsKey = 1;
    route.Goal = 1;
    route.GoalIsKey = 1;
    main_->sbEditRijwegClick();
    Click(2, 2);
    Click(6, 2);
    // Start key 0 and goal key 1 match stored route 17, so it opens without a question.
    ASSERT_EQ(editors_->calls, std::vector<std::string>{"route 17"});
    std::string question;
    // Keys 0 and 2 match no stored route; OK to the question opens the editor for a new one.
    AnswerNextBox(QMessageBox::Ok, &question);
    Click(2, 2);
    Click(9, 2);
    EXPECT_EQ(question, GetMessageText(28));
    EXPECT_EQ(editors_->calls.back(), "new route 0k 2k");
    // Empties the entry in the table through the reference, so that later tests do not find this
    // route.
    route = RouteRecord();
}

TEST_F(TrackEditing, TheEditPopupOffersWhatTheElementHas) {
    WISSELGEGEVENS signal = Turnouts->GetRecord(3);
    signal.Defined = 1;
    signal.Type = TURNOUT_ENTRY_SIGNAL;
    Turnouts->SetRecord(3, signal);
    Put(2, 2, 4, KindTurnoutElement, 3, 6, 0x05);
    Put(4, 2, 4, KindSwitchTrack, 9, 6);
    main_->sbEditWijsClick();
    Click(2, 2, {}, Qt::RightButton);
    QMenu* popup = window_->EditPopup();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(Item(popup, "popbewerkTitel")->text(), QStringLiteral("Signal 4"));
    EXPECT_TRUE(Item(popup, "popbewerkDraai")->isEnabled());
    EXPECT_TRUE(window_->RoutesMenu()->menuAction()->isEnabled());
    // The element's block is highlighted while the popup is open, and hiding the popup must remove
    // that again.
    EXPECT_EQ(Blocks->GetHighlightBlock(), 6);
    Item(popup, "popbewerkBewerk")->trigger();
    popup->hide();
    EXPECT_EQ(Blocks->GetHighlightBlock(), -1);
    EXPECT_EQ(editors_->calls, std::vector<std::string>{"turnout 3 kind 4"});
    Click(4, 2, {}, Qt::RightButton);
    // The same popup is filled again for another element. A switching track offers neither turning
    // nor editing, but its block number can be changed.
    EXPECT_EQ(Item(popup, "popbewerkTitel")->text(), QStringLiteral("Schaltgleis 10"));
    EXPECT_FALSE(Item(popup, "popbewerkDraai")->isEnabled());
    EXPECT_FALSE(Item(popup, "popbewerkBewerk")->isEnabled());
    // Typed 12 becomes block 11; the answer must be ready before the item is triggered.
    AnswerNextPrompt(QStringLiteral("12"));
    Item(popup, "popbewerkBlokNummer")->trigger();
    popup->hide();
    EXPECT_EQ(TrackPlan->At(2, 4).Block, 11);
}

TEST_F(TrackEditing, RowsAndColumnsAreInsertedAndRemovedFromTheirPopup) {
    Put(3, 4, 4, 0, -1, 8);
    main_->sbEditWijsClick();
    // An empty cell brings up the row popup, not the one for an element. Its row, 2, is where the
    // new row goes in, so the track moves from row 4 to 5.
    Click(5, 2, {}, Qt::RightButton);
    QMenu* popup = window_->RowPopup();
    ASSERT_TRUE(popup->isVisible());
    Item(popup, "mnuRegelIn")->trigger();
    popup->hide();
    EXPECT_EQ(TrackPlan->At(5, 3).Block, 8);
    std::string question;
    // Removing a column asks first. No must leave the plan alone.
    AnswerNextBox(QMessageBox::No, &question);
    Click(1, 1, {}, Qt::RightButton);
    Item(popup, "mnuKolomUit")->trigger();
    popup->hide();
    EXPECT_EQ(question, GetMessageText(32));
    EXPECT_EQ(TrackPlan->At(5, 3).Block, 8);
    AnswerNextBox(QMessageBox::Yes, &question);
    // Triggered without opening the popup again, so it still applies to column 1 from the last
    // right click. The track moves from column 3 to 2.
    Item(popup, "mnuKolomUit")->trigger();
    EXPECT_EQ(TrackPlan->At(5, 2).Block, 8);
}

TEST_F(TrackEditing, DraggingLaysOnlyPlainTrackAndTheBlockToolNumbersADisplaysOtherHalf) {
    main_->sbEditTekenClick();
    frmSpoorelementen->ChosenElement = Element(4, KindTurnoutElement, 0x04);
    // The press draws the signal in column 2; the moves over columns 3 and 4 must add nothing.
    Drag({{2, 2}, {3, 2}, {4, 2}});
    EXPECT_EQ(TrackPlan->At(2, 3).Glyph, 0);
    EXPECT_EQ(TrackPlan->At(2, 4).Glyph, 0);
    Put(6, 4, 4, KindBlockLabel);
    Put(7, 4, 4);
    AnswerNextPrompt(QStringLiteral("3"));
    main_->sbEditBlokClick();
    // The drag ends on column 6, yet column 7 gets block 2 as well, being the other half of the
    // display. It begins on an empty cell, which must not be given a number.
    Drag({{5, 4}, {6, 4}});
    EXPECT_EQ(TrackPlan->At(4, 6).Block, 2);
    EXPECT_EQ(TrackPlan->At(4, 7).Block, 2);
    EXPECT_EQ(TrackPlan->At(4, 5).Block, -1);  // no track there
}

// Draws a track of 20 cells with a turnout at its end, numbers the turnout, gives the track a
// block by dragging, saves and reads the layout back:
//
//   row 5:  ====================<   (columns 2 to 21 straight track, 22 a turnout)
TEST_F(TrackEditing, APlanDrawnWithTheMouseIsSavedAndReadBackTheSame) {
    main_->sbEditTekenClick();
    // This entry is straight track of glyph 4, which may be laid by dragging. The turnout picked
    // afterwards is placed with a single click.
    Pick(0, 0, 0);
    ASSERT_EQ(frmSpoorelementen->ChosenElement.Glyph, 4);
    Drag(RowCells(5, 2, 21));
    Pick(0, 0, 6);
    Click(22, 5);
    main_->sbEditNummerClick();
    AnswerNextPrompt(QStringLiteral("12"));
    Click(22, 5);
    AnswerNextPrompt(QStringLiteral("4"));
    main_->sbEditBlokClick();
    Drag(RowCells(5, 2, 21));
    main_->sbEditWijsClick();
    for (int column = 2; column <= 21; ++column) {
        EXPECT_EQ(TrackPlan->At(5, column).Glyph, 4) << column;
        EXPECT_EQ(TrackPlan->At(5, column).Block, 3) << column;
    }
    EXPECT_EQ(TrackPlan->At(5, 22).Glyph, 21);
    EXPECT_EQ(TrackPlan->At(5, 22).Element, 11);
    EXPECT_TRUE(main_->ModifiedFlags() & MODIFIED_LAYOUT);
    // Painting may come later than the presses, so this waits until a pixel on the track differs
    // from one on the empty row 8.
    ASSERT_TRUE(ProcessUntil([&] { return window_->BackingImage().pixel(CentreOf(10, 5)) !=
                                           window_->BackingImage().pixel(CentreOf(10, 8)); }));

    // Copies the whole array of 200 * 100 cells, well beyond the 30 by 12 plan, so that a stray
    // cell after reading would show up as well.
    const std::vector<TrackCell> drawn(&TrackPlan->At(0, 0), &TrackPlan->At(0, 0) + 200 * 100);
    const std::string path = (options_ / "Gezeichnet.zvw").string();
    ASSERT_TRUE(Layout->WriteLayoutFile(path));
    Layout->ClearLayout();
    // Makes sure the plan is really empty, so that what is compared below has come from the file.
    ASSERT_EQ(TrackPlan->At(5, 22).Glyph, 0);
    ASSERT_TRUE(Layout->ReadLayoutFile(path));
    for (int i = 0; i < 200 * 100; ++i) {
        const TrackCell& read = (&TrackPlan->At(0, 0))[i];
        // Stops at the first cell that differs, where an EXPECT could report up to 20000 of them.
        ASSERT_EQ(std::tie(read.Glyph, read.Kind, read.Element, read.Block),
                  std::tie(drawn[i].Glyph, drawn[i].Kind, drawn[i].Element, drawn[i].Block))
            << "cell " << i;
    }
}

}  // namespace
