// What the mouse does in a track window in STOP and GO: the left button's press, release and
// double click on the element under the mouse, the train-number box and the shadow-station
// popup. Every command goes through the main window's command facade.

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <cstdlib>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "ui/Hoofdwin.h"
#include "ui/MyFontQt.h"
#include "ui/Spoorwin.h"

namespace {

// Turns mouse events into commands on the cell they hit. A press stores the cell, its column and
// row and the press point in members, and in GO the handlers work from those members, so they
// depend on a successful TakeCurrentCell. For many cells they ask the auxiliary keys in a fixed
// order, and the first one that answers true decides what is sent. A signal or route key pressed
// without such a key passes a click to ClickEntry instead. What a press starts for as long as the
// button is held, a switching track or a turnout position display, is ended by the release path.
constexpr int ShiftBit = 1;
constexpr int AltBit = 2;
constexpr int CtrlBit = 4;

// The glyphs of a block label two cells wide and of one two cells high.
constexpr int WideLabelGlyph = 4;
constexpr int TallLabelGlyph = 10;

// Packs the modifiers into one int, so Shift with Ctrl gives 1 | 4 = 5. Modifiers other than these
// three are dropped.
int ModifierBits(Qt::KeyboardModifiers shift) {
    return (shift.testFlag(Qt::ShiftModifier) ? ShiftBit : 0) |
           (shift.testFlag(Qt::AltModifier) ? AltBit : 0) |
           (shift.testFlag(Qt::ControlModifier) ? CtrlBit : 0);
}

// Whether a route set by this press lets the train depart once its signal clears.
bool DepartsOnClear(int modifiers, bool trainRoute) {
    // Setting 1 leaves the choice to Alt at each press, 2 departs whatever was pressed, and 3
    // follows the kind of route. Any other value means the train waits.
    switch (Options.AutoDeparture) {
        case 1:
            return (modifiers & AltBit) != 0;
        case 2:
            return true;
        case 3:
            return trainRoute;
        default:
            return false;
    }
}

// Looks at the default appearance in the options, not at this window's appearance_, so a window
// drawn in another style still follows it.
bool SwissOptionsStyle() {
    return Options.DefaultAppearance.Style == 4 || Options.DefaultAppearance.Style == 5;
}

// A block's direction moved on by a permission key: key 0 runs 0, 1, 2, 0; any other swaps
// the two directions, with unknown becoming "nach rechts".
int NextDirection(int direction, int key) {
    // The test is >= rather than ==, so a value above 2 also returns to 0 instead of counting on.
    if (key == 0) return direction >= 2 ? 0 : direction + 1;
    if (direction == 0) return 2;
    return direction == 1 ? 0 : 1;
}

// Passes the train-number box's keys to the window.
class TrainNumberKeys : public QObject {
  public:
    // The window is the filter's parent, so Qt deletes the filter along with it and no pointer to
    // it needs keeping.
    explicit TrainNumberKeys(TfrmSpoor& window) : QObject(&window), window_(window) {}

  protected:
    // Returning false lets the line edit handle a key as ordinary typing. Return, Enter and Escape
    // are answered with true after the window has acted, so the edit, hidden by then, does not
    // process them as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        window_.edTreinnummerKeyDown(key);
        return true;
    }

  private:
    TfrmSpoor& window_;
};

}  // namespace

// Must run before the first press, since FormMouseDown uses the box unconditionally. One popup
// serves all shadow stations: its actions read popupStationNumber_ when they are triggered, not
// when they are created here.
void TfrmSpoor::CreateOperatingWidgets() {
    // As a child of the viewport the box is placed in viewport coordinates, so the cell offsets
    // can be passed to setGeometry unchanged.
    edTreinnummer_ = new QLineEdit(viewport());
    edTreinnummer_->setObjectName(QStringLiteral("edTreinnummer"));
    edTreinnummer_->hide();
    edTreinnummer_->installEventFilter(new TrainNumberKeys(*this));

    popupStation_ = new QMenu(this);
    popupStation_->setObjectName(QStringLiteral("popupStation"));
    mnustnSchattenbahnhof1_ = popupStation_->addAction(QStringLiteral("Schattenbahnhof"));
    popupStation_->addSeparator();
    mnustnIngeschakeld_ = popupStation_->addAction(QStringLiteral("Eingeschaltet"));
    mnustnIngeschakeld_->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so OpenStationPopup can set
    // the check mark without sending a command.
    connect(mnustnIngeschakeld_, &QAction::triggered, this, [this](bool on) {
        ShadowStations->SetSwitchedOn(popupStationNumber_, on);
    });
    // An action group is exclusive by default, so checking one mode clears the previous one and
    // OpenStationPopup has to check just the current mode.
    auto* modes = new QActionGroup(popupStation_);
    const std::array<const char*, 4> modeNames = {"In Reihenfolge", "Beliebig", "Nicht ausfahren",
                                                  "Durchfahren"};
    // The position in modeNames is also the mode number given to SetExitMode and the index into
    // stationModeItems_, so "Durchfahren" must stay at 3. Reordering the captions would change
    // what they do.
    for (int mode = 0; mode < static_cast<int>(modeNames.size()); ++mode) {
        QAction* item = popupStation_->addAction(QString::fromUtf8(modeNames[mode]));
        item->setCheckable(true);
        modes->addAction(item);
        // mode is captured by value because the loop variable no longer exists when the item is
        // chosen.
        connect(item, &QAction::triggered, this,
                [this, mode] { ShadowStations->SetExitMode(popupStationNumber_, mode); });
        stationModeItems_[mode] = item;
    }
    popupStation_->addSeparator();
    mnustnJetztabfahren_ = popupStation_->addAction(QStringLiteral("Jetzt abfahren"));
    connect(mnustnJetztabfahren_, &QAction::triggered, this,
            [this] { ShadowStations->DepartNow(popupStationNumber_); });
}

void TfrmSpoor::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A scroll area receives its viewport's mouse events here, so the position is already relative
    // to the viewport.
    FormMouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TfrmSpoor::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    FormMouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

// Qt delivers press, release, double click, release. The first press has therefore already
// operated the cell and set currentCell_, which FormDblClick relies on, since it gets no position
// of its own.
void TfrmSpoor::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    FormDblClick();
    // In EDIT the second press of a double click is a press as well, as the edit tools count.
    if (mode_ == OperatingMode::EDIT)
        FormMouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TfrmSpoor::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // If the window loses activation while the button is down, the release may never arrive and
    // the switching track would stay on. The event is also sent when the window gains activation,
    // hence the second test.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseSwitchingTrack();
}

// The options are tested before the window's own style, so a window in style 7 gives 1, not 2,
// while the default style is 4 or 5. TrackDblClick works out its own value from the window's style
// instead.
int TfrmSpoor::StyleVariant() const {
    if (SwissOptionsStyle()) return 1;
    return appearance_.Style == 7 ? 2 : 0;
}

void TfrmSpoor::FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                              QPoint point) {
    // Comes before the hit test, so a press beside the plan closes the box too. Text not yet
    // confirmed with Return or Enter is not sent.
    edTreinnummer_->hide();
    // The result is kept because FormMouseMove paints only during a drag whose press hit a cell.
    pressHitCell_ = TakeCurrentCell(point);
    if (!pressHitCell_) return;
    // The station popup, the trays and the train number drag read the point from here, as their
    // handlers get no point argument.
    pressPoint_ = point;
    ShowCellInfo(currentCell_, currentColumn_, currentRow_);
    // Editing presses are handled by the edit tools; STOP only shows the element.
    if (mode_ == OperatingMode::EDIT) EditClick(button, shift, point);
    if (mode_ != OperatingMode::GO) return;
    if (button == Qt::RightButton) {
        ShowOperatingPopup(point);
        return;
    }
    if (button != Qt::LeftButton) return;
    // Caps and panel markers shown on the cell are picked up by a drag before anything else.
    if (TakeCapFrom(currentColumn_, currentRow_, point) ||
        TakeMarkerFrom(currentColumn_, currentRow_, point))
        return;
    OperateCell(ModifierBits(shift));
}

// A case that returns has dealt with the press completely. A case that breaks, and a kind without
// a case that is neither a key symbol nor a tray, ends in PressOtherCell, which treats the cell as
// part of a block.
void TfrmSpoor::OperateCell(int modifiers) {
    const TrackCell& cell = currentCell_;
    const int n = cell.Element;
    const int b = cell.BlockNumber();
    const bool expert = Options.ExpertMode != 0;
    CommandFacade& facade = owner_.Facade();
    switch (cell.Kind) {
        case KindTurnoutElement:
        case KindTurnoutAlt:
            PressTurnout(modifiers);
            return;
        case KindLevelCrossing:
        case KindLevelCrossingAlt:
            // The keys stand for requests 1, 2 and 3, and without any of them the crossing does
            // not react. The kind is tested before the permanent key, so on the alternative symbol
            // that key is not asked at all.
            if (AuxKeys->UseCrossingOnKey(n)) {
                facade.RequestLevelCrossing(n, 1);
            } else if (AuxKeys->UseCrossingAuxOffKey(n)) {
                facade.RequestLevelCrossing(n, 2);
            } else if (cell.Kind == KindLevelCrossing && AuxKeys->UseCrossingPermanentKey(n)) {
                facade.RequestLevelCrossing(n, 3);
            }
            return;
        case KindTrainKey:
        case KindShuntKey:
        case KindTrainKeyAlt:
        case KindShuntKeyAlt:
            PressRouteKey(modifiers);
            return;
        case KindTrackLock:
            // In expert mode the lock needs its key; otherwise a plain press toggles it. The key
            // is asked first in both modes, so it is used if it was pressed.
            if (AuxKeys->UseLineBlockKey(b) || !expert)
                facade.RequestTrackLock(b, Blocks->IsTrackLocked(b) ? 0 : 1);
            return;
        case KindDirectionArrow:
            if (SwissOptionsStyle()) break;  // a plain block cell there
            if (!AuxKeys->UsePermissionGroupKey(b)) return;
            if (expert) {
                // leftOfKey is true when the permission key lies in a column left of the arrow;
                // PressAuxKey recorded that column. With the key in column 3 and the arrow in
                // column 7, arrow 0 requests 0 and arrow 1 requests 1. With the key to the right,
                // or in the same column, the results swap.
                const bool leftOfKey = PermissionKeyColumn < currentColumn_;
                facade.RequestLineReversal(b, (leftOfKey && n == 0) || (!leftOfKey && n == 1) ? 0 : 1);
            } else {
                // Outside expert mode the arrow's own element number chooses how NextDirection
                // steps.
                facade.RequestBlockDirection(b, NextDirection(Blocks->GetDirection(b), n));
            }
            return;
        case KindSwitchTrack:
        case KindSwitchTrackAlt:
            // One held track is remembered at a time, so an earlier one is switched off before its
            // entry is overwritten. Otherwise nothing would release it.
            ReleaseSwitchingTrack();
            facade.RequestSwitchingTrack(n, true);
            // The cell is stored with the sensor because the button may be released elsewhere and
            // this is the cell to repaint.
            heldSwitchingTrack_ = {n, currentColumn_, currentRow_};
            RepaintCell(currentRow_, currentColumn_);
            return;
        case KindBlockLabel:
            ShowTrainNumberBox(cellTop_, cellLeft_, currentRow_, currentColumn_);
            return;
        // Returning rather than breaking keeps the press out of PressOtherCell, so no train number
        // drag starts on a turntable.
        case KindTurntable:
            return;
        default:
            if (HULPTOETSEN::IsKeySymbol(cell.Kind)) {
                PressAuxKey();
                return;
            }
            // A cap tray (outside styles 3 and 5) and a marker tray (in styles 1, 2 and 7) hand
            // out their caps and markers by a drag.
            if (TakeFromTray(currentColumn_, currentRow_, pressPoint_)) return;
            break;
    }
    PressOtherCell();
}

// SlipSelect is set by a press on a slip key in PressAuxKey; until then the result is 0 and no key
// is asked. After that a turnout request carries 4 if the slip key answers for n and 2 if it does
// not.
int TfrmSpoor::SlipBits(int n) {
    if (!SlipSelect) return 0;
    return AuxKeys->UseSlipSelectKey(n) ? 4 : 2;
}

void TfrmSpoor::PressTurnout(int modifiers) {
    const int n = currentCell_.Element;
    const int style = appearance_.Style;
    const bool expert = Options.ExpertMode != 0;
    // Signals share the turnouts' numbering and cell kinds, so they are separated here before any
    // turnout key is asked.
    if (Turnouts->IsSignal(n)) {
        SignalClick(n, expert, StyleVariant(), false, modifiers);
        return;
    }
    // The turnout keys of style 4 stand for the turnouts there, and only there.
    if (style == 4 && currentCell_.Kind == KindTurnoutElement && expert) return;
    if (style != 4 && currentCell_.Kind == KindTurnoutAlt) return;
    const int slip = SlipBits(n);
    CommandFacade& facade = owner_.Facade();
    HULPTOETSEN& keys = *AuxKeys;
    // The auxiliary group key comes last in the condition, so it is left unasked when the main
    // window's key is down or the turnout needs none. The branches below follow the same rule: a
    // key is asked only after those above it said no.
    if (owner_.IsTurnoutGroupKeyDown() || Turnouts->IsSwitchableWithoutGroupKey(n) ||
        keys.UseTurnoutGroupKey(n)) {
        facade.RequestNextPosition(n, false, false, slip);
    } else if (keys.UseTurnoutAuxKey(n)) {
        facade.RequestNextPosition(n, true, false, slip);
    } else if (keys.UseTurnoutTrailedKey(n)) {
        // The trailed mark is removed first, so the request that follows finds the turnout without
        // it.
        Turnouts->SetTrailed(n, false);
        facade.RequestNextPosition(n, true, false, slip);
    } else if (keys.UseTurnoutLockKey(n)) {
        facade.RequestTurnoutLock(n, !Turnouts->IsLocked(n));
    } else if (owner_.IsRouteHelpKeyDown() || keys.UseRouteAuxKey(-2) ||
               keys.UseRouteReleaseKey(-2)) {
        facade.RequestTurnoutRouteRelease(n);
    } else {
        // Without a key the press only shows the position, until the button is released.
        PostTurnoutChanged(n, true, 0, false);
    }
}

void TfrmSpoor::PressRouteKey(int modifiers) {
    const TrackCell& cell = currentCell_;
    const int n = cell.Element;
    const int b = cell.BlockNumber();
    CommandFacade& facade = owner_.Facade();
    HULPTOETSEN& keys = *AuxKeys;
    // Asked before everything else and in every style, so a pending clear cancels the stored route
    // instead of adding a click to a new one.
    if (keys.UseMemoryClearKey(n)) {
        facade.RequestCancelStoredRoute(n);
        return;
    }
    // In other styles these keys are not asked on a route key, and the press goes straight on to
    // ClickEntry.
    if (SwissOptionsStyle()) {
        if (keys.UseLineBlockKey(b)) {
            facade.RequestTrackLock(b, Blocks->IsTrackLocked(b) ? 0 : 1);
            return;
        }
        if (keys.UseBlockResetKey(n)) {
            facade.RequestRouteWithBlockBypass(n);
            return;
        }
        if (keys.UsePermissionGroupKey(b)) {
            if (Options.ExpertMode != 0) {
                // Only the low four bits count here: 0x12 gives 2 and so direction 0, while 0x13
                // gives 3 and so direction 1.
                const int towards = cell.Orientation & 0x0F;
                const int d = towards == 0 || towards == 2 ? 0 : 1;
                // The line and the block get the same direction, so the two requests cannot
                // disagree.
                facade.RequestLineReversal(b, d);
                facade.RequestBlockDirection(b, d);
            } else {
                facade.RequestBlockDirection(b, NextDirection(Blocks->GetDirection(b), n));
            }
            return;
        }
        if (keys.UseRouteReleaseKey(n)) {
            // The last argument separates the release key (true) from the auxiliary key below
            // (false). The second is true for route keys and false when SignalClick sends the same
            // request.
            facade.RequestRouteRelease(n, true, true);
            return;
        }
        if (keys.UseRouteAuxKey(n)) {
            facade.RequestRouteRelease(n, true, false);
            return;
        }
    }
    const bool shunting = cell.Kind == KindShuntKey || cell.Kind == KindShuntKeyAlt;
    // Shift on the press counts the same as holding the main window's route help key.
    const bool forced = owner_.IsRouteHelpKeyDown() || (modifiers & ShiftBit) != 0;
    ClickEntry->AddRouteClick(n, KNOP::KeyClick, shunting, forced,
                              DepartsOnClear(modifiers, !shunting), StyleVariant());
}

void TfrmSpoor::SignalClick(int n, bool expert, int variant, bool doubleClick, int modifiers) {
    CommandFacade& facade = owner_.Facade();
    // Handled before any key is asked, so a double click uses none up. Variant 1 switches the
    // automatic signal off in both modes; the other variants stop the signal outside expert mode
    // and ignore the double click within it.
    if (doubleClick) {
        if (variant == 1) {
            facade.RequestAutoSignal(n, false);
        } else if (!expert) {
            StopAtSignal(n);
        }
        return;
    }
    const bool departure = DepartsOnClear(modifiers, Turnouts->IsMainSignal(n));
    // This does not end the press. The tests below still run, so the same press can also count as
    // a route click.
    if (Turnouts->IsSwitchableWithoutGroupKey(n)) facade.RequestNextPosition(n, false, departure, 0);
    if (owner_.IsSignalGroupKeyDown()) {
        // Departure is passed on only outside expert mode and when the variant is not 1; otherwise
        // the signal changes without it.
        facade.RequestNextPosition(n, false, departure && variant != 1 && !expert, 0);
        return;
    }
    HULPTOETSEN& keys = *AuxKeys;
    // The block direction towards which the signal faces, by its orientation.
    const int towards = currentCell_.Orientation & 3;
    const int direction = towards == 0 || towards == 3 ? 0 : 1;
    const int style = appearance_.Style;
    // The chain is an order of priority, and a key is asked only when those before it declined. A
    // branch that finds nothing suitable still ends the press, so a used key never turns into a
    // route click by accident.
    if (keys.UseSignalStopGroupKey(n)) {
        StopAtSignal(n);
    } else if (keys.UseSignalGroupKey(n)) {
        if (variant == 1) {
            if (Turnouts->IsShuntSignal(n)) facade.RequestTurnoutPosition(n, 0);
        } else if (Turnouts->IsShuntSignal(n)) {
            facade.RequestNextPosition(n, false, departure, 0);
        } else if (Turnouts->HasShuntAspect(n)) {
            if (Turnouts->CheckSignalAspect(n, nullptr, 3, false)) facade.RequestTurnoutPosition(n, 0);
        } else {
            const int b = Blocks->FindBlockOfSignal(n);
            // -1 means that no block has this signal. It is tested first so that IsCentralBlock is
            // not called with it.
            if (b != -1 && Blocks->IsCentralBlock(b)) {
                Blocks->SetDirection(b, direction);
                Blocks->ClaimLineDirection(b, true, false, 2, false);
            }
        }
    } else if (keys.UseBlockResetKey(n)) {
        const int b = Blocks->FindBlockOfSignal(n);
        if (b != -1) Blocks->ReleaseCentralBlocks(b, direction, false);
    } else if (keys.UseAutoSignalOnKey(n)) {
        facade.RequestAutoSignal(n, true);
        keys.RedrawAutoSignalKeys(n);
    } else if (keys.UseAutoSignalOffKey(n)) {
        facade.RequestAutoSignal(n, false);
        keys.RedrawAutoSignalKeys(n);
    } else if (keys.UseSignalCancelKey(n)) {
        facade.RequestClearRouteRequest(n);
    } else if (keys.UseOccupiedTrackKey(n)) {
        // The key takes effect in style 4 on this one signal type. On another signal it is used
        // without a request.
        if (style == 4 && Turnouts->GetType(n) == TURNOUT_SBB_MAIN)
            facade.RequestRouteIntoOccupiedTrack(n);
    } else if (keys.UseSubstituteSignalGroupKey(n)) {
        if (Turnouts->IsMainSignal(n)) facade.RequestTurnoutPosition(n, PositionSubstitute);
    } else if (keys.UseMemoryClearKey(n)) {
        facade.RequestCancelStoredRoute(n);
    } else if (style == 4 && keys.UseRouteReleaseKey(n)) {
        // The style is tested before the key, so outside style 4 this key is not asked here and
        // can still serve the overlap release below.
        facade.RequestRouteRelease(n, false, true);
    } else if (style == 4 && keys.UseRouteAuxKey(n)) {
        facade.RequestRouteRelease(n, false, false);
    } else if (keys.UseOverlapReleaseGroupKey(-2) &&
               (style == 3 || keys.UseRouteReleaseKey(-2))) {
        // Style 3 needs the group key alone, other styles the route release key as well. If that
        // second key is absent, the press continues as a route click.
        facade.RequestOverlapRelease(n);
    } else {
        // Ctrl reverses the meaning where a signal allows it. The first two types give a shunting
        // route unless Ctrl is held, the exit signal with Sh1 gives one only with Ctrl, and other
        // types give a train route.
        const int type = Turnouts->GetType(n);
        const bool ctrl = (modifiers & CtrlBit) != 0;
        const bool shunting =
            ((type == TURNOUT_SPERRSIGNAL || type == TURNOUT_SBB_DWARF) && !ctrl) ||
            (type == TURNOUT_EXIT_SIGNAL_SH1 && ctrl);
        const bool forced = owner_.IsRouteHelpKeyDown() || (modifiers & ShiftBit) != 0;
        // departure was worked out from the signal alone, before Ctrl was considered. Under
        // setting 3 only train routes depart, so a click that turned into shunting loses it here.
        const bool departs = departure && !(Options.AutoDeparture == 3 && shunting);
        ClickEntry->AddRouteClick(n, KNOP::SignalClick, shunting, forced, departs, variant);
    }
}

void TfrmSpoor::StopAtSignal(int n) {
    owner_.Facade().RequestStopAtSignal(n);
}

void TfrmSpoor::PressAuxKey() {
    const int n = currentCell_.Element;
    HULPTOETSEN& keys = *AuxKeys;
    // Macro and station keys are dealt with before the style test below, so they also work in
    // expert mode in styles 3 and 5.
    switch (currentCell_.Kind) {
        case KindMacroStartKey:
            keys.TogglePressed(n);
            // The toggle may just have released the key, so the macro starts only if it is now
            // pressed and has a target. It is then released at once, which makes the next press
            // start the macro again.
            if (keys.IsPressed(n) && keys.GetFirstTarget(n) >= 0) {
                Macros->StartMacro(keys.GetFirstTarget(n), false);
                keys.Release(n);
            }
            return;
        case KindStationKey:
        case KindStationKeyAlt:
            keys.TogglePressed(n);
            OpenStationPopup(n);
            return;
        default:
            break;
    }
    const int style = appearance_.Style;
    if ((style == 5 || style == 3) && Options.ExpertMode != 0) return;
    keys.TogglePressed(n);
    if (currentCell_.Kind == KindPanelLightKey) {
        // Posted after the toggle, so whoever handles the notification sees the key's new state.
        PostTurnoutChanged(-2, false, 0, false);
    } else if (currentCell_.Kind == KindPermissionGroupKey) {
        // OperateCell compares an arrow's column with this one to find on which side of the key it
        // lies.
        PermissionKeyColumn = currentColumn_;
    } else if (currentCell_.Kind == KindSlipSelectKey) {
        // Set when the toggle releases the key as well as when it presses it; SlipBits asks the
        // key itself for the difference between 4 and 2.
        SlipSelect = true;
    }
}

void TfrmSpoor::OpenStationPopup(int key) {
    const int s = AuxKeys->GetFirstTarget(key);
    if (s < 0) {
        owner_.SetScreenMode(-1);
        return;
    }
    // Checked before s is stored or used. The log counts from 1, so key 4 with target 12 is
    // reported as key 5 and station 13.
    if (s >= STATIONS::StationCount) {
        Logger.LogPrint(LOG_EXTRA, "Hilfstaste %d: kein Schattenbahnhof %d", key + 1, s + 1);
        return;
    }
    // popup() returns at once and the actions run later, so the station has to be kept in a
    // member.
    popupStationNumber_ = s;
    const bool on = ShadowStations->IsEnabled(s);
    mnustnIngeschakeld_->setChecked(on);
    int shown = 2;  // "Nicht ausfahren" for any mode without an item of its own
    // A later match overwrites an earlier one, so mode 3 is shown if more than one of them
    // applies.
    for (int mode : {0, 1, 3}) {
        if (ShadowStations->HasMode(s, mode)) shown = mode;
    }
    stationModeItems_[shown]->setChecked(true);
    mnustnSchattenbahnhof1_->setText(QStringLiteral("Schattenbahnhof %1").arg(s + 1));
    mnustnJetztabfahren_->setEnabled(on);
    popupStation_->popup(PopupPosition(pressPoint_));
}

void TfrmSpoor::PressOtherCell() {
    const int column = currentColumn_;
    const int row = currentRow_;
    const auto isLabel = [](const TrackCell& cell, int glyph) {
        return cell.Glyph == glyph && cell.Kind == KindBlockLabel;
    };
    // A press beside a wide label's left half or above a tall label's lower half opens the box
    // over the label.
    if (column > 0 && isLabel(TrackPlan->At(row, column - 1), WideLabelGlyph)) {
        // The current cell moves to the label along with the box, because CommitTrainNumber takes
        // the block from currentCell_. A press in column 6 beside a label in column 5 thus numbers
        // the label's block, and the box opens one cell width further left.
        currentColumn_ = column - 1;
        currentCell_ = TrackPlan->At(row, column - 1);
        ShowTrainNumberBox(cellTop_, cellLeft_ - cellWidth_, row, column - 1);
        return;
    }
    // The row is checked first, so a press in the plan's last row does not read a cell below it.
    if (row + 1 < planHeight_ && isLabel(TrackPlan->At(row + 1, column), TallLabelGlyph)) {
        currentRow_ = row + 1;
        currentCell_ = TrackPlan->At(row + 1, column);
        ShowTrainNumberBox(cellTop_ + cellHeight_, cellLeft_, row + 1, column);
        return;
    }
    const int b = currentCell_.BlockNumber();
    // Without a block there is neither occupancy to change nor a train number to drag.
    if (b == -1) return;
    if (AuxKeys->UseAxleCounterAuxKey(b)) {
        owner_.Facade().RequestBlockOccupancy(b, !Blocks->IsOccupied(b));
        return;
    }
    // Otherwise the press drags the block's train number.
    StartTrainNumberDrag(b, pressPoint_);
}

void TfrmSpoor::FormMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint point) {
    // A switching track goes off with any release, wherever it happens.
    const int released = heldSwitchingTrack_.sensor;
    ReleaseSwitchingTrack();
    const std::optional<CellHit> hit = CellAt(point);
    if (!hit || mode_ != OperatingMode::GO) return;
    // This is the cell under the release point, which after a drag can differ from the pressed
    // one.
    const TrackCell& cell = TrackPlan->At(hit->row, hit->column);
    if ((cell.Kind == KindSwitchTrack || cell.Kind == KindSwitchTrackAlt) &&
        cell.Element != released) {
        owner_.Facade().RequestSwitchingTrack(cell.Element, false);
        RepaintCell(hit->row, hit->column);
    } else if (cell.Kind == KindTurnoutElement) {
        PostTurnoutChanged(cell.Element, false, 0, false);
    }
}

void TfrmSpoor::ReleaseSwitchingTrack() {
    if (heldSwitchingTrack_.sensor == -1) return;
    // The entry is copied and cleared before the request goes out. If the request or the repaint
    // leads back here, nothing is held any more and the track is not switched off twice.
    const HeldSwitchingTrack held = heldSwitchingTrack_;
    heldSwitchingTrack_ = {};
    owner_.Facade().RequestSwitchingTrack(held.sensor, false);
    RepaintCell(held.row, held.column);
}

void TfrmSpoor::FormDblClick() {
    TrackDblClick();
}

void TfrmSpoor::TrackDblClick() {
    if (mode_ == OperatingMode::EDIT) EditDoubleClick();
    if (mode_ != OperatingMode::GO) return;
    const TrackCell& cell = currentCell_;
    const int n = cell.Element;
    const int b = cell.BlockNumber();
    const int style = appearance_.Style;
    const bool expert = Options.ExpertMode != 0;
    CommandFacade& facade = owner_.Facade();
    if (cell.Kind == KindTurnoutElement || (cell.Kind == KindTurnoutAlt && style == 4)) {
        if (Turnouts->IsSignal(n)) {
            // Modifiers are passed as 0, since a double click on a signal never sets a route or a
            // departure.
            SignalClick(n, expert, style == 4 || style == 5 ? 1 : 0, true, 0);
        } else if (style == 5 || !expert) {
            // In expert mode a double click moves a turnout only in style 5; in other styles it
            // must go through the keys.
            facade.RequestNextPosition(n, false, false, SlipBits(n));
        }
    } else if (cell.Kind == KindDirectionArrow && style == 5) {
        // The line is reversed only while the block is unoccupied and its route status is 0.
        // Direction 0 becomes 1, and any other value becomes 0.
        if (!Blocks->IsOccupied(b) && Blocks->GetRouteStatus(b) == 0)
            facade.RequestLineReversal(b, Blocks->GetDirection(b) == 0 ? 1 : 0);
    } else if (cell.Kind == KindTrackLock && style == 5) {
        // No key is asked here, unlike the single press in expert mode.
        facade.RequestTrackLock(b, Blocks->IsTrackLocked(b) ? 0 : 1);
    }
}

void TfrmSpoor::ShowTrainNumberBox(int top, int left, int row, int column) {
    const TrackCell& cell = TrackPlan->At(row, column);
    // A label without a block has nowhere to send a number, so the box stays closed.
    if (cell.BlockNumber() == -1) return;
    if (cell.Glyph == TallLabelGlyph)
        edTreinnummer_->resize(edTreinnummer_->width(),
                               std::abs(FontPixelHeight(appearance_.TrainNumberFont)) + 8);
    if (cell.Glyph == WideLabelGlyph || cell.Glyph == TallLabelGlyph) {
        // Centres the box on the height of the given cell and makes it two cells wide less 4
        // pixels. With top 40, cells of 24 by 20 and a box 16 high, y is 40 + 10 - 8 = 42 and the
        // width 44. The height set above for a tall label is kept.
        edTreinnummer_->setGeometry(left, top + cellHeight_ / 2 - edTreinnummer_->height() / 2,
                                    2 * cellWidth_ - 4, edTreinnummer_->height());
    }
    edTreinnummer_->show();
    // Gives the box the keyboard, so that typing and the keys caught by TrainNumberKeys arrive
    // there.
    edTreinnummer_->setFocus();
}

// The block comes from currentCell_, which must still be the label's cell. That holds because a
// new press in the window hides the box first. The text is sent as typed, even when empty.
void TfrmSpoor::CommitTrainNumber() {
    owner_.Facade().RequestTrainNumber(currentCell_.BlockNumber(),
                                       edTreinnummer_->text().toStdString());
    edTreinnummer_->hide();
}

void TfrmSpoor::edTreinnummerKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CommitTrainNumber();
    } else if (key == Qt::Key_Escape) {
        edTreinnummer_->hide();
    }
}
