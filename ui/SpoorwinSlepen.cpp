// Drag and drop on the track window: where a press picks something up, what a drop is taken
// on, what it does, and how a drag that ends nowhere is undone.

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cstdlib>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "ui/Hoofdwin.h"
#include "ui/Spoorwin.h"
#include "ui/Symbolen.h"

namespace {

// The main window's drag cursors.
constexpr int LocoCursor = 0;
constexpr int LocoPlusCursor = 1;
constexpr int TurnoutCursor = 2;
constexpr int CapCursor = 3;

// Caps, markers and train numbers are picked up only after this much movement, so that a
// plain press on them does not start a drag.
constexpr int PickUpDistance = 10;
constexpr int TrayCapacity = 6;
constexpr int SelectTool = 0;

constexpr int GlyphHorizontal = 4;
constexpr int GlyphVertical = 10;

// Styles without caps (the screens), and the styles that have marker trays.
bool ShowsCaps(int style) {
    return style != 3 && style != 5;
}
bool HasMarkerTrays(int style) {
    return style == 1 || style == 2 || style == 7;
}

constexpr int CapTray(int capKind) {
    return KindRedCapTray + capKind - 1;
}
constexpr int CapOfTray(int kind) {
    return kind - KindRedCapTray + 1;
}

// The elements that carry caps.
bool CarriesCaps(int kind) {
    switch (kind) {
        case KindTurnoutElement:
        case KindTurnoutAlt:
        case KindTrainKey:
        case KindShuntKey:
        case KindTrainKeyAlt:
        case KindShuntKeyAlt:
        case KindPermissionGroupKey:
        case KindDirectionArrow:
        case KindLineBlockKey:
            return true;
        default:
            return false;
    }
}

// Whether a cap of that kind may be put on the cell: only a red cap on the Domino turnout key;
// a cap only where neither cap sits, a ring while the stack has room.
bool TakesCap(const TrackCell& cell, int capKind) {
    if (!CarriesCaps(cell.Kind)) return false;
    if (cell.Kind == KindTurnoutAlt && capKind != CapRed) return false;
    if (capKind == CapRed || capKind == CapBlue)
        return !cell.IsMarkSlotTaken(CapRed) && !cell.IsMarkSlotTaken(CapBlue);
    return !cell.IsMarkSlotTaken(capKind);
}

// The auxiliary-key symbols that take turnout numbers, with the key kind each stands for.
int KeyKindOfSymbol(int kind) {
    switch (kind) {
        case KindTurnoutGroupKey:
            return AUXKEY_TURNOUT_GROUP;
        case KindTurnoutLockKey:
            return AUXKEY_TURNOUT_LOCK;
        case KindSignalGroupKey:
            return AUXKEY_SIGNAL_GROUP;
        case KindSignalStopGroupKey:
            return AUXKEY_SIGNAL_STOP_GROUP;
        case KindAutoSignalOnKey:
            return AUXKEY_AUTO_SIGNAL_ON;
        case KindAutoSignalOffKey:
            return AUXKEY_AUTO_SIGNAL_OFF;
        default:
            return AUXKEY_NONE;
    }
}

// The cells a press in GO operates by their kind; a press on any other cell of a block
// belongs to its train number.
bool IsLabelOf(const TrackCell& cell, int glyph) {
    return cell.Glyph == glyph && cell.Kind == KindBlockLabel;
}

}  // namespace

QMimeData* MakeTrackDragData(const TrackDragTag& drag) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TrackDragMimeType),
                  QByteArray::number(drag.tag) + ' ' + QByteArray::number(drag.number));
    return data;
}

std::optional<TrackDragTag> ReadTrackDragData(const QMimeData* data) {
    const QString type = QString::fromLatin1(TrackDragMimeType);
    if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
    const QList<QByteArray> fields = data->data(type).split(' ');
    if (fields.size() != 2) return std::nullopt;
    bool tagRead = false;
    bool numberRead = false;
    TrackDragTag drag{fields[0].toInt(&tagRead), fields[1].toInt(&numberRead)};
    if (!tagRead || !numberRead) return std::nullopt;
    return drag;
}

// Watches the viewport while a drag waits for the mouse to move far enough: the move that
// gets there runs the drag, a release before it ends the drag as dropped nowhere.
class TfrmSpoor::DragStarter : public QObject {
  public:
    explicit DragStarter(TfrmSpoor& window) : QObject(&window), window_(window) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!window_.pendingDrag_) return false;
        if (event->type() == QEvent::MouseMove) {
            const QPoint moved = static_cast<QMouseEvent*>(event)->position().toPoint() -
                                 window_.pendingDrag_->press;
            if (std::max(std::abs(moved.x()), std::abs(moved.y())) <
                window_.pendingDrag_->distance) {
                return false;
            }
            window_.RunPendingDrag();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) window_.edDragEndDrag(false);
        return false;
    }

  private:
    TfrmSpoor& window_;
};

void TfrmSpoor::SetUpDragAndDrop() {
    viewport()->setAcceptDrops(true);
    dragStarter_ = new DragStarter(*this);
    viewport()->installEventFilter(dragStarter_);
}

void TfrmSpoor::PrepareTurnoutNumberDrag(QPoint point) {
    // The edit press goes on; the turnout's number is dragged only if the mouse moves.
    const TrackCell& cell = TrackPlan->At(currentRow_, currentColumn_);
    if (owner_.EditTool != SelectTool || cell.Kind != KindTurnoutElement) return;
    dragSourceColumn_ = -1;
    PrepareDrag({DragTurnoutNumber, cell.Element}, QApplication::startDragDistance(),
                TurnoutCursor, point);
}

void TfrmSpoor::PrepareDrag(const TrackDragTag& drag, int distance, int cursor, QPoint press) {
    edDrag_ = drag;
    pendingDrag_ = PendingDrag{press, distance, cursor};
}

bool TfrmSpoor::TakeCapFrom(int column, int row, QPoint point) {
    TrackCell& cell = TrackPlan->At(row, column);
    const int cap = cell.GetTopMark();
    if (!ShowsCaps(context_.Style()) || cap == CapNone) return false;
    cell.RemoveMark(cap);
    dragSourceColumn_ = column;
    dragSourceRow_ = row;
    PostCellChanged(column, row);
    PrepareDrag({CapDragKind(cap), 0}, PickUpDistance, CapCursor, point);
    return true;
}

bool TfrmSpoor::TakeMarkerFrom(int column, int row, QPoint point) {
    const TrackCell& cell = TrackPlan->At(row, column);
    if (!(cell.Orientation & OrientationPanelMarker)) return false;
    const int index = static_cast<uint16_t>(cell.RunB);
    int width = 0;
    int height = 0;
    GetSymbolSize(context_.Style(), width, height);
    const MarkerRect rect = Markers.GetRect(index, width, height);
    const int px = (point.x() - cellLeft_) * 100 / zoomX_;
    const int py = (point.y() - cellTop_) * 100 / zoomY_;
    if (px < rect.Left || px >= rect.Right || py < rect.Top || py >= rect.Bottom) return false;
    int x = 0;
    int y = 0;
    const int symbol = Markers.Get(index & MarkerTable::SlotBits, x, y);
    Markers.Remove(index);
    // The marker's own cell and the three it reaches into, as far as they lie in the plan.
    const int left = column - (rect.Left < 0 ? 1 : 0);
    const int top = row - (rect.Top < 0 ? 1 : 0);
    for (int r = top; r <= top + 1; ++r) {
        for (int c = left; c <= left + 1; ++c) {
            if (!IsOnPlan(c, r)) continue;
            TrackCell& covered = TrackPlan->At(r, c);
            covered.Orientation =
                static_cast<int16_t>(covered.Orientation & ~OrientationPanelMarker);
            covered.RunB = 0;
            PostCellChanged(c, r);
        }
    }
    dragSourceColumn_ = column;
    dragSourceRow_ = row;
    PrepareDrag({MarkerDragTag(symbol), 0}, PickUpDistance, CapCursor, point);
    return true;
}

bool TfrmSpoor::TakeFromTray(int column, int row, QPoint point) {
    TrackCell& cell = TrackPlan->At(row, column);
    const int style = context_.Style();
    if (IsAuxKeyStateKind(cell.Kind) && ShowsCaps(style)) {
        // An empty tray gives nothing, and the press is done with it.
        if (cell.RunA < 1) return true;
        --cell.RunA;
        dragSourceColumn_ = column;
        dragSourceRow_ = row;
        PostCellChanged(column, row);
        PrepareDrag({CapDragKind(CapOfTray(cell.Kind)), 0}, PickUpDistance, CapCursor, point);
        return true;
    }
    if (cell.Kind == KindMarkerTray && HasMarkerTrays(style)) {
        dragSourceColumn_ = column;
        dragSourceRow_ = row;
        PrepareDrag({MarkerDragTag(cell.RunB), 0}, PickUpDistance, CapCursor, point);
        return true;
    }
    return false;
}

void TfrmSpoor::StartTrainNumberDrag(int block, QPoint point) {
    dragSourceColumn_ = -1;
    PrepareDrag({DragTrainNumber, Blocks->GetTrainNumber(block)}, PickUpDistance, LocoCursor,
                point);
}

void TfrmSpoor::RunPendingDrag() {
    const int cursor = pendingDrag_->cursor;
    pendingDrag_.reset();
    QPointer<TfrmSpoor> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeTrackDragData(edDrag_));
    drag->setDragCursor(owner_.DragCursor(cursor).pixmap(), Qt::MoveAction);
    // With Ctrl, a train number goes with the loco cursor of multiple traction.
    drag->setDragCursor(owner_.DragCursor(cursor == LocoCursor ? LocoPlusCursor : cursor).pixmap(),
                        Qt::CopyAction);
    const Qt::DropAction result = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // The window may have been closed while the drag ran.
    if (!self) return;
    drag->deleteLater();
    edDragEndDrag(result != Qt::IgnoreAction);
}

void TfrmSpoor::edDragEndDrag(bool dropped) {
    pendingDrag_.reset();
    if (dropped || !IsOnPlan(dragSourceColumn_, dragSourceRow_)) return;
    TrackCell& source = TrackPlan->At(dragSourceRow_, dragSourceColumn_);
    const int cap = CapOfDragKind(edDrag_.tag);
    if (cap != CapNone) {
        if (source.Kind == CapTray(cap)) {
            if (source.RunA < TrayCapacity) ++source.RunA;
        } else if (CarriesCaps(source.Kind)) {
            source.AddMark(cap);
        }
    }
    // A marker dragged nowhere stays removed.
    PostCellChanged(dragSourceColumn_, dragSourceRow_);
}

bool TfrmSpoor::FormDragOver(const TrackDragTag& drag, QPoint point) {
    if (mode_ == OperatingMode::STOP || !TakeCurrentCell(point)) return false;
    const int column = currentColumn_;
    const int row = currentRow_;
    const TrackCell& cell = TrackPlan->At(row, column);
    if (mode_ == OperatingMode::EDIT) {
        const int keyKind = KeyKindOfSymbol(cell.Kind);
        return IsTurnoutNumber(drag.number) && keyKind != AUXKEY_NONE && AuxKeys != nullptr &&
               AuxKeys->GetKind(cell.Element) == keyKind;
    }
    const int kind = drag.Kind();
    if (kind == DragTrainNumber) {
        if (drag.number < 0) return false;
        return cell.Kind == KindBlockLabel ||
               (column > 0 && IsLabelOf(TrackPlan->At(row, column - 1), GlyphHorizontal)) ||
               (IsOnPlan(column, row + 1) &&
                IsLabelOf(TrackPlan->At(row + 1, column), GlyphVertical));
    }
    if (const int cap = CapOfDragKind(kind); cap != CapNone)
        return cell.Kind == CapTray(cap) || TakesCap(cell, cap);
    // A marker tray swallows any marker; elsewhere a marker needs a free slot.
    if (kind == DragPanelMarker) return cell.Kind == KindMarkerTray || !Markers.IsFull();
    return false;
}

bool TfrmSpoor::FormDragDrop(const TrackDragTag& drag, QPoint point) {
    if (!FormDragOver(drag, point)) return false;
    const int column = currentColumn_;
    const int row = currentRow_;
    TrackCell& cell = TrackPlan->At(row, column);
    if (mode_ == OperatingMode::EDIT) {
        AuxKeys->AddTarget(cell.Element, drag.number);
        return true;
    }
    const int kind = drag.Kind();
    if (kind == DragTrainNumber) {
        const int block = cell.BlockNumber();
        if (block == -1) return false;
        owner_.Facade().RequestDroppedTrainNumber(block, drag.number);
        return true;
    }
    if (const int cap = CapOfDragKind(kind); cap != CapNone) {
        // A full tray takes the cap, which is gone.
        if (cell.Kind == CapTray(cap)) {
            if (cell.RunA < TrayCapacity) ++cell.RunA;
        } else {
            cell.AddMark(cap);
        }
        PostCellChanged(column, row);
        return true;
    }
    if (cell.Kind == KindMarkerTray) {
        PostCellChanged(column, row);
        return true;
    }
    return PlaceMarker(column, row, point, drag.Symbol());
}

bool TfrmSpoor::PlaceMarker(int column, int row, QPoint point, int symbol) {
    const int dx = point.x() - cellLeft_;
    const int dy = point.y() - cellTop_;
    const int slot = Markers.Add(dx * 100 / zoomX_, dy * 100 / zoomY_, symbol);
    if (slot < 0) return false;
    // The marker reaches into the cells right of and below its point, where the plan has them.
    const auto mark = [&](int c, int r, int flags) {
        if (!IsOnPlan(c, r)) return;
        TrackCell& covered = TrackPlan->At(r, c);
        covered.Orientation = static_cast<int16_t>(covered.Orientation | OrientationPanelMarker);
        covered.RunB = static_cast<int16_t>(slot | flags);
        PostCellChanged(c, r);
    };
    mark(column, row, 0);
    if (dx > 0) mark(column + 1, row, MarkerTable::ExtendsLeft);
    if (dy > 0) mark(column, row + 1, MarkerTable::ExtendsUp);
    if (dx > 0 && dy > 0)
        mark(column + 1, row + 1, MarkerTable::ExtendsLeft | MarkerTable::ExtendsUp);
    return true;
}

void TfrmSpoor::dragEnterEvent(QDragEnterEvent* event) {
    // Only this program's drags are followed; where they may land the moves decide.
    if (ReadTrackDragData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmSpoor::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<TrackDragTag> drag = ReadTrackDragData(event->mimeData());
    if (drag && FormDragOver(*drag, event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmSpoor::dropEvent(QDropEvent* event) {
    const std::optional<TrackDragTag> drag = ReadTrackDragData(event->mimeData());
    if (drag && FormDragDrop(*drag, event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}
