// Editing the track plan in a track window in EDIT: what a press does with each edit tool,
// the edit popup and the row and column popup, the double click, painting by dragging and the
// editing keys. The cells change through the plan editing steps; the editors of turnouts, keys,
// blocks and routes are reached through the main window.

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Knop.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/Spoorelementen.h"
#include "ui/Spoorwin.h"
#include "ui/VraagNummer.h"

namespace {

// Changes the plan at the cell that the last press or drag made current. EditClick picks a handler
// by button and tool; the popups, the double click and the keys act later on the same current row
// and column. Handlers write to the cell in TrackPlan, then refresh the copy in currentCell_,
// because later steps read that copy. Numbers are typed and shown from 1 but stored from 0, with
// -1 for none. The select tool also keeps a rectangle in selection_, on which delete, copy, cut
// and paste work.
enum EditToolNumber : uint8_t {
    SelectTool = 0,
    DrawTool = 1,
    NumberTool = 2,
    BlockTool = 5,
    RouteTool = 7,
};

constexpr int TextBufferSize = 80;
// These numbers select texts through GetMessageText and must agree with its table; a wrong one
// would show another text without any error.
constexpr int TextTableFullMessage = 27;
constexpr int NoRouteQuestion = 28;
constexpr int NewRouteCaption = 29;
constexpr int DeleteRowQuestion = 31;
constexpr int DeleteColumnQuestion = 32;
// A cell of this kind opens the row and column popup like an empty one.
constexpr int KindRowPopupCell = 33;

bool IsPlacedKey(int kind) {
    return IsKeyKind(kind);
}
// The kinds whose number is typed without a free one being proposed, and which may be placed
// without a number.
bool IsContactOrConnection(int kind) {
    return kind == KindSwitchTrack || kind == KindSwitchTrackAlt || kind == KindSensor ||
           kind == KindConnection;
}
bool IsEditableAccessory(int kind) {
    return kind == KindTurnoutElement || kind == KindTurnoutAlt || kind == KindLevelCrossing ||
           kind == KindLevelCrossingAlt;
}
// Unlike the editable kinds above, this leaves out KindTurnoutAlt, so the route wizard treats such
// a cell by its block.
bool IsWizardTurnout(int kind) {
    return kind == KindTurnoutElement || kind == KindLevelCrossing || kind == KindLevelCrossingAlt;
}
// Judged by the drawing alone: a turnout element on a plain track glyph counts as a signal. It
// therefore also holds for one that has no number yet and is unknown to Turnouts.
bool IsSignalOnTrack(const TrackCell& cell) {
    return cell.Kind == KindTurnoutElement && IsPlainTrack(cell.Glyph);
}
// Depends on the options' default style, so the kind proposed to the turnout editor does not vary
// with the style of the window.
bool SwissOptionsStyle() {
    return Options.DefaultAppearance.Style == 4 || Options.DefaultAppearance.Style == 5;
}

// Adds 1 for display: 4 gives "Taste 5", and an element without a number (-1) shows as 0.
QString Numbered(const char* title, int n) {
    return QString::fromUtf8(title) + QString::number(n + 1);
}

}  // namespace

void TfrmSpoor::CreateEditPopups() {
    popupWissel_ = new QMenu(this);
    popupWissel_->setObjectName(QStringLiteral("popupWissel"));
    const auto add = [this](const char* name, const char* caption) {
        QAction* item = popupWissel_->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        // The item passes itself on, and RunEditPopupCommand compares it with the stored members.
        // An item added here therefore needs a branch there too.
        connect(item, &QAction::triggered, this, [this, item] { RunEditPopupCommand(item); });
        return item;
    };
    // Made without add, so it has no command; it merely carries the caption set by BuildEditPopup.
    popbewerkTitel_ = popupWissel_->addAction(QString());
    popbewerkTitel_->setObjectName(QStringLiteral("popbewerkTitel"));
    popupWissel_->addSeparator();
    popbewerkNummer_ = add("popbewerkNummer", "Nummer ändern");
    popbewerkBewerk_ = add("popbewerkBewerk", "Bearbeiten");
    popbewerkDraai_ = add("popbewerkDraai", "Drehen");
    popbewerkBlokNummer_ = add("popbewerkBlokNummer", "Blocknummer ändern");
    popbewerkBlokEdit_ = add("popbewerkBlokEdit", "Block bearbeiten");
    popbewerkFahrstrassen_ = popupWissel_->addMenu(QStringLiteral("Fahrstrassen"));
    popbewerkFahrstrassen_->setObjectName(QStringLiteral("popbewerkFahrstrassen"));
    connect(popbewerkFahrstrassen_, &QMenu::triggered, this, [this](QAction* item) {
        const int route = item->data().toInt();
        // The entry for a new route is recognised by being first in the menu. The others carry
        // their route index as data, and a negative index is ignored.
        if (item == popbewerkFahrstrassen_->actions().value(0)) {
            owner_.Editors().OpenRouteBuilder(currentCell_.Element,
                                              currentCell_.Kind == KindTurnoutElement);
        } else if (route >= 0) {
            owner_.Editors().OpenRouteEditor(route);
        }
    });
    // The block stays highlighted only while the popup is open.
    connect(popupWissel_, &QMenu::aboutToHide, this, [this] {
        // BuildEditPopup gives this item another caption for a KindBlockSecond cell. Without the
        // reset, that caption would stay for the next cell.
        popbewerkNummer_->setText(QStringLiteral("Nummer ändern"));
        // -1 means that ShowEditPopup highlighted nothing, so there is no mark to take back.
        if (popupBlock_ == -1) return;
        Blocks->SetHighlightBlock(-1);
        Blocks->SetOccupiedMark(popupBlock_, false);
        PostBlockChanged(popupBlock_);
        // Cleared last, as the calls above still need the number.
        popupBlock_ = -1;
    });

    popupRegel_ = new QMenu(this);
    popupRegel_->setObjectName(QStringLiteral("popupRegel"));
    const auto addRow = [this](const char* name, const char* caption, void (TfrmSpoor::*click)()) {
        QAction* item = popupRegel_->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, click);
    };
    addRow("mnuRegelIn", "Zeile einfügen", &TfrmSpoor::mnuRegelInClick);
    addRow("mnuKolomIn", "Spalte einfügen", &TfrmSpoor::mnuKolomInClick);
    addRow("mnuRegelUit", "Zeile entfernen", &TfrmSpoor::mnuRegelUitClick);
    addRow("mnuKolomUit", "Spalte entfernen", &TfrmSpoor::mnuKolomUitClick);
}

void TfrmSpoor::EditClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point) {
    // Done before the tool is looked at, so any press in EDIT marks the layout as modified, even
    // one that just selects a cell.
    owner_.MarkModified(MODIFIED_LAYOUT);
    const int column = currentColumn_;
    const int row = currentRow_;
    const uint8_t tool = owner_.EditTool;
    EditorAccess& editors = owner_.Editors();
    if (button == Qt::LeftButton) {
        switch (tool) {
            case SelectTool:
                PointerClick(shift, column, row, point);
                break;
            case DrawTool:
                DrawClick(column, row);
                break;
            case NumberTool:
                Renumber();
                // Renumber changes the cell without drawing it, so its caller has to repaint.
                RepaintCell(row, column);
                break;
            case BlockTool:
                BlockClick(shift.testFlag(Qt::ShiftModifier), column, row);
                break;
            case RouteTool:
                RouteClick(shift);
                break;
            default:
                break;
        }
    } else if (button == Qt::RightButton) {
        const TrackCell& cell = currentCell_;
        // While the wizard runs, a right press with these tools belongs to it and is passed on
        // with true; RouteClick passes left presses with false. On a cell with neither a turnout
        // nor a block nothing happens, and no popup opens.
        if ((tool == SelectTool || tool == RouteTool) && editors.IsRouteWizardRunning()) {
            if (IsWizardTurnout(cell.Kind)) {
                editors.WizardClickTurnout(cell.Element, cell.Block, true);
            } else if (cell.BlockNumber() != -1) {
                editors.WizardClickBlock(cell.BlockNumber(), true);
            }
        } else if (tool == SelectTool || tool == DrawTool || tool == NumberTool ||
                   tool == BlockTool) {
            ShowEditPopup(point);
        }
    }
    // EditDoubleClick sets this flag just before the second press arrives here. Clearing it at the
    // end limits its effect to that one press.
    SuppressTurnoutDrag = false;
}

void TfrmSpoor::PointerClick(Qt::KeyboardModifiers shift, int column, int row, QPoint point) {
    ShowCellInfo(currentCell_, column, row);
    // The old range is drawn without its highlight before selection_ changes, because its bounds
    // are gone afterwards.
    if (HasSelection())
        RepaintRange(selection_.Left, selection_.Top, selection_.Right, selection_.Bottom, false);
    if (shift.testFlag(Qt::ShiftModifier)) {
        // With nothing selected yet, a Shift press starts the range at the pressed cell.
        if (!HasSelection()) {
            selection_.Left = column;
            selection_.Top = row;
        }
        selection_.Right = column;
        selection_.Bottom = row;
        // Keeps Left <= Right and Top <= Bottom. From column 2, row 3, a Shift press at column 5,
        // row 1 gives columns 2 to 5 and, after the swap, rows 1 to 3. A further Shift press
        // extends from the top left corner, not from the cell pressed first.
        if (selection_.Left > selection_.Right) std::swap(selection_.Left, selection_.Right);
        if (selection_.Top > selection_.Bottom) std::swap(selection_.Top, selection_.Bottom);
    } else {
        selection_ = {column, row, column, row};
    }
    RepaintRange(selection_.Left, selection_.Top, selection_.Right, selection_.Bottom, true);
    // On the second press of a double click the drag is suppressed, since the turnout editor has
    // just been open for this cell.
    if (currentCell_.Kind == KindTurnoutElement && !SuppressTurnoutDrag)
        PrepareTurnoutNumberDrag(point);
}

// Takes the number as typed, so both 1 and count are valid. It reports a bad number itself, and
// callers simply stop.
bool TfrmSpoor::AcceptNumber(int answer, int count) {
    if (answer >= 1 && answer <= count) return true;
    ShowErrorFmt("%s", NumberRangeText(count).c_str());
    return false;
}

// Returns the stored number for the new element, -1 to place it without one, or -2 to place
// nothing. For a text the number is its slot in LayoutTexts.
int TfrmSpoor::AskPlacementNumber(const TrackCell& element) {
    // DrawClick tests for the literal -2, so the two must change together.
    constexpr int NothingPlaced = -2;
    TfrmVraagNummer& prompt = owner_.NumberPrompt();
    const int kind = element.Kind;
    if (IsPlacedKey(kind) || IsContactOrConnection(kind)) {
        // Keys also pass a function that finds a free button number; contacts and connections
        // leave the number wholly to the user.
        const int answer =
            IsPlacedKey(kind)
                ? prompt.AskNumber(-1, [](int) { return FindFreeButtonNumber(*TrackPlan); })
                : prompt.AskNumber(-1);
        if (answer == -1) return NothingPlaced;
        // 0 (or no number) places the element without one.
        if (answer > 0 && !AcceptNumber(answer, ElementNumberCount(kind))) return NothingPlaced;
        // Typed 7 becomes 6, and 0 becomes -1, which places the element without a number.
        return answer - 1;
    }
    if (HULPTOETSEN::IsKeySymbol(kind)) {
        const int e = prompt.AskNumber(AuxKeys->FindFreeKey() + 1) - 1;
        if (e < 0 || e >= AuxKeyCount) {
            ShowErrorFmt("%s", NumberRangeText(AuxKeyCount).c_str());
            return -1;
        }
        // The key table learns its kind from the symbol at once, so key and symbol agree before
        // the cell is placed.
        AuxKeys->SetKindFromSymbol(e, kind);
        return e;
    }
    if (IsTextKind(kind)) {
        const std::optional<std::string> text = prompt.AskText(TextBufferSize);
        if (!text) return NothingPlaced;
        // The cell stores just the slot, so the text must be in the table before the element is
        // placed. A negative slot means there was no room.
        const int slot = LayoutTexts->AddText(*text);
        if (slot < 0) {
            ShowErrorFmt("%s", GetMessageText(TextTableFullMessage).c_str());
            return NothingPlaced;
        }
        return slot;
    }
    // Other symbols, such as plain track, need no number and are placed without a question.
    return -1;
}

void TfrmSpoor::DrawClick(int column, int row) {
    if (!frmSpoorelementen) return;
    // Copied before the prompt opens, so the symbol placed is the one that was chosen at the
    // press.
    const TrackCell element = frmSpoorelementen->ChosenElement;
    const int e = AskPlacementNumber(element);
    if (e == -2) return;
    PlaceElement(*TrackPlan, *LayoutTexts, row, column, element, e);
    // Read back from the plan, since PlaceElement and not this method decides what the cell
    // finally holds.
    currentCell_ = TrackPlan->At(row, column);
    RepaintAround(row, column);
}

void TfrmSpoor::RepaintAround(int row, int column) {
    RepaintCell(row, column);
    // A double cell drawn or erased here shows in, or is shown from, its neighbours.
    RepaintCell(row, column + 1);
    RepaintCell(row - 1, column);
    if (column > 0) RepaintCell(row, column - 1);
    RepaintCell(row + 1, column);
}

void TfrmSpoor::BlockClick(bool shift, int column, int row) {
    TrackCell& cell = TrackPlan->At(row, column);
    if (!CarriesBlock(cell.Glyph)) return;
    const int b = owner_.GetBlockToolNumber();
    // On a double curve Element holds the number of the second block. Shift selects that field,
    // and the rest of the method changes whichever field was chosen.
    int16_t& number = shift ? cell.Element : cell.Block;
    if (shift && !IsDoubleCurve(cell.Glyph)) return;
    // A press toggles. An empty field takes the tool's block, while a filled one is cleared
    // whatever block it held, so replacing block 3 with block 5 takes two presses.
    if (number == -1) {
        number = static_cast<int16_t>(b);
        // Posting the change lets every view of the block follow. Clearing below repaints just
        // this cell.
        PostBlockChanged(b);
    } else {
        number = -1;
        RepaintCell(row, column);
    }
    if (!shift) {
        // A double symbol covers a second cell, which must carry the same block as the first. The
        // second block of a curve is not passed on.
        if (TrackCell* covered = CoveredCell(*TrackPlan, row, column)) {
            covered->Block = cell.Block;
            RepaintAround(row, column);
        }
    }
    currentCell_ = cell;
}

void TfrmSpoor::RouteClick(Qt::KeyboardModifiers shift) {
    const TrackCell& cell = currentCell_;
    const int n = cell.Element;
    EditorAccess& editors = owner_.Editors();
    // A running wizard takes the press before any route click is counted, so the two cannot mix.
    if (editors.IsRouteWizardRunning()) {
        if (IsWizardTurnout(cell.Kind)) {
            editors.WizardClickTurnout(n, cell.Block, false);
            return;
        }
        // Shift reaches the second block of a double curve, as it does in BlockClick.
        const int b = IsDoubleCurve(cell.Glyph) && shift.testFlag(Qt::ShiftModifier)
                          ? cell.SecondBlockNumber()
                          : cell.BlockNumber();
        if (b != -1) editors.WizardClickBlock(b, false);
        return;
    }
    bool second = false;
    if (cell.Kind == KindTurnoutElement && Turnouts->IsSignal(n)) {
        const int type = Turnouts->GetType(n);
        const bool ctrl = shift.testFlag(Qt::ControlModifier);
        // The same rule as for a signal press in GO, so a start and goal clicked here look up the
        // same kind of route that they would set there.
        const bool shunting =
            ((type == TURNOUT_SPERRSIGNAL || type == TURNOUT_SBB_DWARF) && !ctrl) ||
            (type == TURNOUT_EXIT_SIGNAL_SH1 && ctrl);
        second = ClickEntry->AddClick(n, KNOP::SignalClick, shunting);
    } else if (cell.Kind == KindTrainKey || cell.Kind == KindTrainKeyAlt) {
        second = ClickEntry->AddClick(n, KNOP::KeyClick, false);
    } else if (cell.Kind == KindShuntKey || cell.Kind == KindShuntKeyAlt) {
        second = ClickEntry->AddClick(n, KNOP::KeyClick, true);
    }
    // AddClick answers true once the click completes a pair. After a first click, or on a cell
    // that is no signal or route key, there is nothing to look up yet.
    if (!second) return;
    int numbers[2] = {-1, -1};
    int kinds[2] = {0, 0};
    bool shunting = false;
    // Index 0 holds the start and index 1 the goal. shunting is filled in here as well; the
    // variable of that name in the signal branch is a separate one.
    ClickEntry->GetClickPair(numbers, kinds, shunting);
    const bool startIsKey = kinds[0] == KNOP::KeyClick;
    const bool goalIsKey = kinds[1] == KNOP::KeyClick;
    int route = -1;
    if (Routes->FindRoute(numbers[0], startIsKey, numbers[1], goalIsKey, shunting, &route)) {
        editors.OpenRouteEditor(route);
        return;
    }
    // No such route exists, so one is created only after the user agrees, with the clicked start
    // and goal filled in.
    if (owner_.ShowMessageBox(GetMessageText(NoRouteQuestion), GetMessageText(NewRouteCaption),
                              MessageButtons::OkCancel, MessageIcon::Question) == MessageResult::Ok) {
        editors.OpenNewRouteEditor(numbers[0], startIsKey, numbers[1], goalIsKey, shunting);
    }
}

void TfrmSpoor::Renumber() {
    TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
    const int kind = cell.Kind;
    const int n = cell.Element;
    const bool accessory = kind == KindTurnoutElement || kind == KindLevelCrossing ||
                           kind == KindLevelCrossingAlt;
    // Proposes the present number as shown, so a stored 11 appears as 12. Without a number an
    // accessory gets the first free one, and other kinds start at 0.
    int start = n + 1;
    if (n == -1) start = accessory ? Turnouts->FindFreeNumber(0) + 1 : 0;
    TfrmVraagNummer& prompt = owner_.NumberPrompt();
    int answer = -1;
    if (HULPTOETSEN::IsKeySymbol(kind)) {
        answer = prompt.AskNumber(start);
        if (!AcceptNumber(answer, AuxKeyCount)) return;
    } else if (accessory) {
        // The function passed along gives the prompt the free number that follows the typed one.
        answer = prompt.AskNumber(start, [](int typed) { return Turnouts->FindFreeNumber(typed); });
        // Answers below 1 are tested first, so a cancelled prompt ends quietly instead of with the
        // range message.
        if (answer < 1 || !AcceptNumber(answer, TurnoutCount)) return;
    } else if (ElementNumberCount(kind) > 0 && kind != KindSensor) {
        // Sensors are left out by the condition above, so a sensor's number cannot be changed by
        // this method.
        answer = prompt.AskNumber(start);
        if (answer < 1 || !AcceptNumber(answer, ElementNumberCount(kind))) return;
    } else {
        return;
    }
    // The checks above keep the answer within the range for its kind, so 12 is stored as 11. The
    // caller repaints.
    cell.Element = static_cast<int16_t>(answer - 1);
    currentCell_ = cell;
}

// Wraps the plan editing function of the same name. That call needs its leading ::, since without
// it the method would be found first and call itself.
void TfrmSpoor::RotateSignal(TrackCell& cell) {
    ::RotateSignal(cell);
    currentCell_ = TrackPlan->At(currentRow_, currentColumn_);
    RepaintAround(currentRow_, currentColumn_);
}

// Signals on track and connections can be turned; any other cell is left as it is, so callers need
// not check first.
void TfrmSpoor::RotateCurrentCell() {
    TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
    if (IsSignalOnTrack(cell)) {
        RotateSignal(cell);
    } else if (cell.Kind == KindConnection) {
        RotateConnection(cell);
        currentCell_ = cell;
        RepaintCell(currentRow_, currentColumn_);
    }
}

void TfrmSpoor::BuildEditPopup(const TrackCell& cell) {
    // The menu is reused, so items enabled for the previous cell must be switched off before this
    // cell's own are switched on.
    for (QAction* item : {popbewerkNummer_, popbewerkBewerk_, popbewerkDraai_, popbewerkBlokNummer_,
                          popbewerkBlokEdit_, popbewerkFahrstrassen_->menuAction()})
        item->setEnabled(false);
    popbewerkTitel_->setEnabled(false);
    const int n = cell.Element;
    const auto enable = [](std::initializer_list<QAction*> items) {
        for (QAction* item : items)
            item->setEnabled(true);
    };
    QAction* routes = popbewerkFahrstrassen_->menuAction();
    // KindTurnoutAlt is left out here and has its own branch further down, where it is titled as a
    // key.
    const bool accessoryCell = cell.Kind == KindTurnoutElement || cell.Kind == KindLevelCrossing ||
                               cell.Kind == KindLevelCrossingAlt;
    QString title;
    if (IsKeyKind(cell.Kind)) {
        title = Numbered("Taste ", n);
        enable({popbewerkNummer_, popbewerkBlokNummer_, popbewerkBlokEdit_});
        if (cell.Kind == KindShuntKey || cell.Kind == KindShuntKeyAlt) {
            enable({routes});
            vulFahrstrassenMenu(n, false);
        }
    } else if (accessoryCell && Turnouts->IsSignal(n)) {
        title = Numbered("Signal ", n);
        enable({popbewerkNummer_, popbewerkBewerk_, popbewerkBlokNummer_, popbewerkBlokEdit_,
                popbewerkDraai_, routes});
        // The second argument says that the start is a signal, as keys and signals are numbered
        // separately and number 3 can be both.
        vulFahrstrassenMenu(n, true);
    } else if (accessoryCell && Turnouts->IsLevelCrossing(n)) {
        title = Numbered("Bü ", n);
        enable({popbewerkNummer_, popbewerkBewerk_, popbewerkBlokNummer_, popbewerkBlokEdit_});
    } else if (IsSignalOnTrack(cell)) {
        // Reached when the drawing shows a signal but Turnouts does not know n as one, for example
        // because it has no number yet. It can still be turned, but no routes are offered.
        title = Numbered("Signal ", n);
        enable({popbewerkNummer_, popbewerkBewerk_, popbewerkBlokNummer_, popbewerkBlokEdit_,
                popbewerkDraai_});
    } else if (accessoryCell) {
        title = Numbered("Weiche ", n);
        enable({popbewerkNummer_, popbewerkBewerk_});
    } else if (cell.Kind == KindConnection) {
        title = Numbered("Verbindung ", n);
        enable({popbewerkNummer_, popbewerkBlokNummer_, popbewerkBlokEdit_, popbewerkDraai_});
    } else if (cell.Kind == KindSwitchTrack || cell.Kind == KindSwitchTrackAlt) {
        title = Numbered("Schaltgleis ", n);
        enable({popbewerkNummer_, popbewerkBlokNummer_, popbewerkBlokEdit_});
    } else if (cell.Kind == KindTurnoutAlt) {
        title = Numbered("Taste ", n);
        enable({popbewerkNummer_, popbewerkBewerk_});
    } else if (cell.Kind == KindBlockSecond) {
        title = QStringLiteral("Sperrmelder ");
        // The caption is replaced for this kind of cell alone; the popup's closing handler
        // restores it.
        popbewerkNummer_->setText(QStringLiteral("D-Weg block"));
        enable({popbewerkNummer_, popbewerkBlokNummer_, popbewerkBlokEdit_});
    } else if (HULPTOETSEN::IsKeySymbol(cell.Kind)) {
        title = Numbered("Taste ", n);
        enable({popbewerkNummer_, popbewerkBewerk_});
    } else {
        // Anything else is offered by its block, so stored block 4 is titled "Block 5".
        title = Numbered("Block ", cell.Block);
        enable({popbewerkBlokNummer_, popbewerkBlokEdit_});
    }
    popbewerkTitel_->setText(title);
}

void TfrmSpoor::vulFahrstrassenMenu(int element, bool startIsSignal) {
    popbewerkFahrstrassen_->clear();
    // Must stay the first entry, since the menu's handler recognises it by position.
    popbewerkFahrstrassen_->addAction(QStringLiteral("Anlegen"))->setData(-1);
    // Without this value the separator's empty data would convert to 0, which is a valid route
    // index.
    popbewerkFahrstrassen_->addSeparator()->setData(-1);
    // The search resumes one past the route just found; starting again at i would return the same
    // route for ever.
    for (int i = Routes->FindNextRouteFromStart(0, element, startIsSignal); i != -1;
         i = Routes->FindNextRouteFromStart(i + 1, element, startIsSignal)) {
        const RouteRecord* route = Routes->GetRoute(i);
        const int goal = RIJWEGEN::GetGoalElement(route);
        const std::string goalText =
            RIJWEGEN::GoalIsSignal(route)
                ? Turnouts->GetLabelText(appearance_.TurnoutNumberDisplay, goal)
                : "Taste " + std::to_string(goal + 1);
        // The caption counts from 1 and the data from 0. Route 4 to key 2 reads "5: nach Taste 3"
        // and carries 4.
        popbewerkFahrstrassen_
            ->addAction(QString::number(i + 1) + QStringLiteral(": nach ") +
                        QString::fromStdString(goalText))
            ->setData(i);
    }
}

void TfrmSpoor::ShowEditPopup(QPoint press) {
    const TrackCell& cell = currentCell_;
    // An empty cell has nothing to edit, so it offers the row and column commands instead.
    if ((cell.Glyph == 0 && cell.Kind == 0) || cell.Kind == KindRowPopupCell) {
        popupRegel_->popup(PopupPosition(press));
        return;
    }
    BuildEditPopup(cell);
    // BuildEditPopup must have run first, because the enabled block item tells whether this cell
    // offers its block at all.
    if (popbewerkBlokEdit_->isEnabled() && cell.BlockNumber() != -1) {
        // The number is kept so that closing the popup unmarks this same block, even if a command
        // has changed the cell's block in the meantime.
        popupBlock_ = cell.BlockNumber();
        Blocks->SetHighlightBlock(popupBlock_);
        Blocks->SetOccupiedMark(popupBlock_, true);
        PostBlockChanged(popupBlock_);
    }
    popupWissel_->popup(PopupPosition(press));
}

// Works on the current row and column, which the right press that opened the popup has set.
void TfrmSpoor::RunEditPopupCommand(QAction* item) {
    TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
    EditorAccess& editors = owner_.Editors();
    if (item == popbewerkNummer_) {
        Renumber();
    } else if (item == popbewerkBewerk_) {
        if (IsEditableAccessory(cell.Kind)) {
            const int edited =
                editors.EditTurnout(cell.Element, DefaultTurnoutKind(cell, SwissOptionsStyle()));
            // -1 means that the editor gave no number, and the cell keeps its old one.
            if (edited != -1) cell.Element = static_cast<int16_t>(edited);
        } else if (HULPTOETSEN::IsKeySymbol(cell.Kind)) {
            editors.EditAuxKey(cell.Element);
        }
    } else if (item == popbewerkDraai_) {
        RotateCurrentCell();
    } else if (item == popbewerkBlokNummer_) {
        const int answer = owner_.NumberPrompt().AskNumber(cell.Block + 1);
        // Block 7 is shown as 8, and typing 9 stores 8. An answer of 0 or less changes nothing and
        // gives no message.
        if (answer > 0 && AcceptNumber(answer, BlockCount)) cell.Block = static_cast<int16_t>(answer - 1);
    } else if (item == popbewerkBlokEdit_) {
        editors.ShowBlockDialog(cell.Block);
    }
    // Every command ends here, so its changes reach the copy and the screen even where the called
    // method did not repaint.
    currentCell_ = cell;
    RepaintAround(currentRow_, currentColumn_);
}

void TfrmSpoor::mnuRegelInClick() {
    TrackPlan->InsertRow(currentRow_);
    // Inserting moves other cells as well, so the whole window is painted rather than one cell.
    FormPaint();
}

void TfrmSpoor::mnuKolomInClick() {
    TrackPlan->InsertColumn(currentColumn_);
    FormPaint();
}

// The caller passes the plan's method for removing a row or a column, so both share one question.
// Nothing is removed unless the answer is Yes.
void TfrmSpoor::DeleteRowOrColumn(int question, void (RAILPLAN::*remove)(int), int position) {
    if (owner_.ShowMessageBox(GetMessageText(question), std::string(), MessageButtons::YesNo,
                              MessageIcon::Question) != MessageResult::Yes) {
        return;
    }
    (TrackPlan->*remove)(position);
    FormPaint();
}

void TfrmSpoor::mnuRegelUitClick() {
    DeleteRowOrColumn(DeleteRowQuestion, &RAILPLAN::DeleteRow, currentRow_);
}

void TfrmSpoor::mnuKolomUitClick() {
    DeleteRowOrColumn(DeleteColumnQuestion, &RAILPLAN::DeleteColumn, currentColumn_);
}

void TfrmSpoor::EditDoubleClick() {
    if (owner_.EditTool != SelectTool) return;
    // The second press follows straight after this, and without the flag PointerClick would
    // prepare a number drag on the turnout just edited.
    SuppressTurnoutDrag = true;
    TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
    const int n = cell.Element;
    EditorAccess& editors = owner_.Editors();
    if (IsEditableAccessory(cell.Kind)) {
        // A number outside the turnout range is handed over as -1, so the editor is not opened on
        // an entry that does not exist.
        const int edited = editors.EditTurnout(IsTurnoutNumber(n) ? n : -1,
                                               DefaultTurnoutKind(cell, SwissOptionsStyle()));
        if (edited != -1) cell.Element = static_cast<int16_t>(edited);
    } else if (HULPTOETSEN::IsKeySymbol(cell.Kind)) {
        editors.EditAuxKey(n);
    } else if (IsKeyKind(cell.Kind) || IsContactOrConnection(cell.Kind)) {
        const int answer = owner_.NumberPrompt().AskNumber(n + 1);
        if (answer > 0 && AcceptNumber(answer, ElementNumberCount(cell.Kind)))
            cell.Element = static_cast<int16_t>(answer - 1);
    } else if (cell.BlockNumber() != -1) {
        editors.ShowBlockDialog(cell.Block);
    }
    // No repaint is needed here: mouseDoubleClickEvent runs the press next, and PointerClick
    // redraws the cell.
    currentCell_ = cell;
}

void TfrmSpoor::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    FormMouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TfrmSpoor::FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift,
                              QPoint point) {
    // A drag that began outside the plan does not paint when it later enters it.
    if (mode_ != OperatingMode::EDIT || !pressHitCell_ || !buttons.testFlag(Qt::LeftButton))
        return;
    // The current cell follows the drag with every tool, so a key pressed afterwards acts on the
    // last cell passed over.
    if (!TakeCurrentCell(point)) return;
    const int column = currentColumn_;
    const int row = currentRow_;
    TrackCell& cell = TrackPlan->At(row, column);
    if (owner_.EditTool == DrawTool) {
        // Only elements of kind 0 are painted by dragging. Others may need a number, which would
        // mean a question at each cell.
        if (!frmSpoorelementen || frmSpoorelementen->ChosenElement.Kind != 0) return;
        // Saved because the next assignment replaces the whole cell. Track drawn over a cell of
        // block 6 keeps block 6, while a glyph that carries no block gets -1.
        const int16_t block = cell.Block;
        cell = frmSpoorelementen->ChosenElement;
        cell.Element = -1;
        cell.Block = CarriesBlock(cell.Glyph) ? block : int16_t{-1};
        currentCell_ = cell;
        RepaintCell(row, column);
    } else if (owner_.EditTool == BlockTool && !shift.testFlag(Qt::ShiftModifier)) {
        if (!CarriesBlock(cell.Glyph)) return;
        const int b = owner_.GetBlockToolNumber();
        // Assigns where BlockClick toggles. Several moves can arrive within one cell, and toggling
        // would clear the block again at every second one.
        cell.Block = static_cast<int16_t>(b);
        if (TrackCell* covered = CoveredCell(*TrackPlan, row, column)) covered->Block = cell.Block;
        currentCell_ = cell;
        PostBlockChanged(b);
    }
}

void TfrmSpoor::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // Keys not used for editing go to the scroll area, which keeps its usual keyboard scrolling.
    QAbstractScrollArea::keyPressEvent(event);
}

// Returns true when the key belongs to editing, even if there was nothing to act on, so that it is
// not passed on to the scroll area as well.
bool TfrmSpoor::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (mode_ != OperatingMode::EDIT) return false;
    if (owner_.EditTool == DrawTool && key == Qt::Key_F5) {
        TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
        // With the draw tool F5 turns signals only; connections are turned with the select tool.
        if (IsSignalOnTrack(cell)) RotateSignal(cell);
        return true;
    }
    if (owner_.EditTool != SelectTool) return false;
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    // A copy of the bounds, so that paste can still use the old corner while it changes
    // selection_.
    const CellRect s = selection_;
    if (key == Qt::Key_F5) {
        RotateCurrentCell();
        return true;
    }
    if (key == Qt::Key_Delete) {
        if (!HasSelection()) return true;
        ClearCells(*TrackPlan, LayoutTexts, s.Left, s.Top, s.Right, s.Bottom);
        RepaintRange(s.Left, s.Top, s.Right, s.Bottom, false);
        return true;
    }
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_X)) {
        if (!HasSelection()) return true;
        // Replaces whatever was copied before. The texts are copied too, because a slot number
        // alone would lose its meaning once the slot is given back.
        copied_ = CopyCells(*TrackPlan, *LayoutTexts, s.Left, s.Top, s.Right, s.Bottom);
        if (key == Qt::Key_X) {
            // The copy holds the texts, so the cut cells give their slots back.
            ClearCells(*TrackPlan, LayoutTexts, s.Left, s.Top, s.Right, s.Bottom);
            RepaintRange(s.Left, s.Top, s.Right, s.Bottom, false);
        }
        return true;
    }
    if (ctrl && key == Qt::Key_V) {
        // The top left corner of the selection is where pasting starts; its size does not limit
        // what is pasted.
        if (!HasSelection() || copied_.IsEmpty()) return true;
        if (PasteCells(*TrackPlan, *LayoutTexts, copied_, s.Left, s.Top) ==
            PasteResult::TextTableFull) {
            ShowErrorFmt("%s", GetMessageText(TextTableFullMessage).c_str());
            return true;
        }
        // The selection grows to cover the pasted cells. From column 5 a copy 4 wide ends at 5 + 4
        // - 1 = 8, and one that runs over the edge is cut off at the plan's last column.
        selection_.Right = std::min(s.Left + copied_.Width - 1, RAILPLAN::Columns - 1);
        selection_.Bottom = std::min(s.Top + copied_.Height - 1, RAILPLAN::Rows - 1);
        RepaintRange(selection_.Left, selection_.Top, selection_.Right, selection_.Bottom, false);
        return true;
    }
    return false;
}
