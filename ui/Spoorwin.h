#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/MainWindowInterface.h"
#include "model/PlanEditing.h"
#include "model/TrackCell.h"
#include "model/Vormgeving.h"
#include "platform/ThreadCheck.h"
#include "ui/SpoorwinSlepen.h"
#include "ui/Tekenen.h"

class BinaryWriter;
class OperatingPopup;
enum class PopupEntry : uint8_t;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSlider;
class RAILPLAN;
class THoofdForm;

// A rectangle of plan cells: first and last column and row, inclusive. Right < Left or
// Bottom < Top holds no cell.
struct CellRect {
    int Left = 0;
    int Top = 0;
    int Right = -1;
    int Bottom = -1;

    bool IsEmpty() const { return Right < Left || Bottom < Top; }
    bool Contains(int column, int row) const {
        return column >= Left && column <= Right && row >= Top && row <= Bottom;
    }
    bool operator==(const CellRect&) const = default;
};

// A window point that lies on a cell of the plan: the cell and its top-left corner.
struct CellHit {
    int column;
    int row;
    QPoint topLeft;
};

// The track window: the track plan as a grid of cells in an MDI child of the main window.
// Every window has its own zoom, scroll position, appearance and edit selection; all show the
// same plan.
//
// The window is the content of a QMdiSubWindow; its viewport is the client area. The cells
// are drawn into an off-screen image of the client area: a full paint redraws all of it, the
// repaint functions only the cells they name, and a paint event copies the damaged part to
// the screen. GUI thread only.
class TfrmSpoor : public QAbstractScrollArea {
    Q_OBJECT

  public:
    static constexpr int TrackWindowKind = 1;
    static constexpr int SignalBoxWindowKind = 5;
    // The zoom slider's range, and what a paint allows.
    static constexpr int MinSliderZoom = 10;
    static constexpr int MaxZoom = 200;
    static constexpr int MinPaintedZoom = 20;

    // Takes the main window's mode and adds the window's entry to its "Fenster" menu.
    explicit TfrmSpoor(THoofdForm& owner);
    ~TfrmSpoor() override;

    int PlanWidth() const { return planWidth_; }
    int PlanHeight() const { return planHeight_; }
    int CurrentColumn() const { return currentColumn_; }
    int CurrentRow() const { return currentRow_; }
    const TrackCell& CurrentCell() const { return currentCell_; }
    int CellLeft() const { return cellLeft_; }
    int CellTop() const { return cellTop_; }
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int ZoomX() const { return zoomX_; }
    int ZoomY() const { return zoomY_; }
    const CellRect& VisibleCells() const { return visibleCells_; }
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    const TVormgeving& Appearance() const { return appearance_; }
    QAction* WindowMenuItem() const { return windowMenuItem_; }
    const CellRect& Selection() const { return selection_; }
    bool HasSelection() const { return selection_.Left != -1 && selection_.Top != -1; }
    const std::vector<TrackCell>& CopyBuffer() const { return copied_.Cells; }
    int CopyWidth() const { return copied_.Width; }
    int CopyHeight() const { return copied_.Height; }
    OperatingMode Mode() const { return mode_; }
    int WindowKind() const { return windowKind_; }

    // The mode from the main window: EDIT and STOP give the default cursor, GO a repaint; a
    // change of mode repaints as well, because the grid, frames and positions depend on it.
    void SetMode(OperatingMode mode);
    // The mode copy alone, for the stop of operation.
    void SetModeWithoutRepaint(OperatingMode mode) { mode_ = mode; }

    // Both zooms, in percent, and a paint, which limits them to 20 to 200.
    void SetZoom(int zoomX, int zoomY);
    // The scroll positions in pixels; a position restored before the first paint is kept until
    // the scroll bars have their ranges.
    int HorizontalPosition() const;
    int VerticalPosition() const;
    void RestoreViewState(int horizontal, int vertical, int zoomX, int zoomY);
    // Scroll positions (at most 32767) and zooms, four signed 16-bit values.
    void WriteViewState(BinaryWriter& out) const;

    // The full paint: zoom limits, the appearance from the options, cell size, scroll bars,
    // visible cells, grid, cells and the ESTW keys.
    void FormPaint();
    // The cells of columns c1..c2 and rows r1..r2 that are visible, with or without frame.
    void RepaintRange(int c1, int r1, int c2, int r2, bool frame);

    // The repaint functions of the notifications. Each paints only matching cells inside the
    // visible cells and the plan.
    void RepaintCell(int row, int column);
    // n -2 stands for every turnout. In GO a turnout drawn in at most 4 cells is repainted
    // from its cell list, else the window is scanned.
    void RepaintTurnout(int n, bool frame, bool showPosition, int highlightFlags);
    // The cells of every turnout that blinks, after the blink phase has turned.
    void RepaintBlinkingTurnouts();
    void RepaintBlock(int block);
    void RepaintTrainNumber(int block);
    void RepaintBlockSpeed(int block);
    void RepaintClocks();
    void RepaintKey(int key, int highlightFlags);
    void RepaintAuxKey(int key);
    void RepaintSensor(int sensor);

    // The edit selection; SetSelection repaints the old one without and the new one with
    // frames (frames show in EDIT only).
    void SetSelection(const CellRect& selection);
    // No selection, nothing repainted.
    void ForgetSelection();
    // The selection's frames repainted away, and the copy buffer emptied.
    void ClearSelection();

    // The cell under a window point, only inside the plan: nothing left of or above it, nor
    // at or beyond its width or height, nor beyond the visible cells.
    std::optional<CellHit> CellAt(QPoint point) const;
    // The current cell becomes the one under the point; false, changing nothing, off the plan.
    bool TakeCurrentCell(QPoint point);
    // The element under the cell to status panel 4 of the main window, its position to panel 2.
    void ShowCellInfo(const TrackCell& cell, int column, int row);
    // Places, shows or hides the six ESTW buttons and their colour label.
    void LayoutEstwKeys(bool visible);

    // The zoom box, centred in the window.
    void ShowZoomBox(bool show);
    bool IsZoomBoxShown() const;
    void tbZoomChange(int position);
    // Only a change typed by the operator: 11 to 199 are taken.
    void edZoomPercChange(const QString& text);
    void edZoomPercKeyDown();
    // Signal-box windows only: both zooms as large as the visible cells fit the window.
    void btnFitClick();
    // The Fit zoom; none when there are no visible cells or no symbol size to divide by.
    static std::optional<int> FitZoom(QSize client, const CellRect& cells, QSize symbol);

    QGroupBox* ZoomBox() const { return gbZoom_; }
    QSlider* ZoomSlider() const { return tbZoom_; }
    QLineEdit* ZoomField() const { return edZoomPerc_; }
    QPushButton* FitButton() const { return btnFit_; }
    QPushButton* EstwButton(int index) const { return estwButtons_.at(index); }

    // The off-screen picture of the client area.
    const QImage& BackingImage() const { return backing_; }
    // Told of every cell painted (column, row), for tests and measurements.
    using CellPaintObserver = std::function<void(int column, int row)>;
    void SetCellPaintObserver(CellPaintObserver observer) { observer_ = std::move(observer); }

    // The size a new window opens with.
    QSize sizeHint() const override { return {640, 400}; }

    // Drag and drop (SpoorwinSlepen.cpp). A press picks up a cap, a marker, a train number or,
    // in EDIT, a turnout number; the drag begins once the mouse has moved far enough.
    // Whether a drop of `drag` at `point` is taken; the cell there becomes the current cell.
    bool FormDragOver(const TrackDragTag& drag, QPoint point);
    // The drop; false when it is refused after all.
    bool FormDragDrop(const TrackDragTag& drag, QPoint point);
    // The end of a drag that started here. Dropped nowhere, a cap goes back where it was.
    void edDragEndDrag(bool dropped);
    // The last drag started here.
    const TrackDragTag& DragTag() const { return edDrag_; }
    bool IsDragPending() const { return pendingDrag_.has_value(); }
    // Where the last cap or marker drag started; -1 for a drag from no cell.
    int DragSourceColumn() const { return dragSourceColumn_; }
    int DragSourceRow() const { return dragSourceRow_; }
    // The operating popup menu for `cell`, the current cell: its items prepared and the menu
    // made to show them; true when there is something to show. The current column or row may
    // move to the first cell of a train-number display.
    bool BuildOperatingPopup(const TrackCell& cell);
    // The menu, made on first use with the main window's fault mode.
    OperatingPopup& OperatingPopupMenu();
    // Where a popup for a press at `press` (a client point) appears on the screen.
    QPoint PopupPosition(QPoint press) const;
    // Operating with the mouse in STOP and GO (SpoorwinBediening.cpp). The press and release
    // take the point in client pixels; the double click acts on the cell of the last press.
    void FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point);
    void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point);
    // A signal-box window opens its panel's settings in EDIT instead.
    virtual void FormDblClick();
    // A signal pressed (or double-clicked) with the modifier bits 1 Shift, 2 Alt, 4 Ctrl.
    void SignalClick(int n, bool expert, int variant, bool doubleClick, int modifiers);
    // The signal to stop, and the loco before it stopped at once.
    void StopAtSignal(int n);
    // The train-number box over the block label at (row, column), whose cell's top-left
    // corner is (left, top); Enter gives the text to the block, Escape hides the box.
    void ShowTrainNumberBox(int top, int left, int row, int column);
    void CommitTrainNumber();
    void edTreinnummerKeyDown(int key);
    QLineEdit* TrainNumberBox() const { return edTreinnummer_; }
    // The shadow-station popup, with the station it was opened for.
    QMenu* StationPopup() const { return popupStation_; }
    int StationPopupStation() const { return popupStationNumber_; }
    // Editing in EDIT (SpoorwinBewerken.cpp). Every press in EDIT, on the cell it has just
    // taken; what the left button does is chosen by the main window's edit tool.
    void EditClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point);
    // The number prompt for the current cell's element.
    void Renumber();
    // The signal in the plan cell turned a quarter, and the current cell redrawn.
    void RotateSignal(TrackCell& cell);
    // Painting with the left button held: the draw tool lays plain track, the block tool the
    // selected block.
    void FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint point);
    // Delete, Ctrl+C, Ctrl+X, Ctrl+V and F5 in EDIT; true when the key was used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // The edit popup for an element and the row and column popup for an empty cell.
    QMenu* EditPopup() const { return popupWissel_; }
    QMenu* RowPopup() const { return popupRegel_; }
    QMenu* RoutesMenu() const { return popbewerkFahrstrassen_; }
    // The edit popup's items prepared for `cell`, the current cell.
    void BuildEditPopup(const TrackCell& cell);
    // The routes submenu: "Anlegen", a separator and the routes starting at the element.
    void vulFahrstrassenMenu(int element, bool startIsSignal);
    void mnuRegelInClick();
    void mnuKolomInClick();
    void mnuRegelUitClick();
    void mnuKolomUitClick();
    // From a double click to the end of the press that follows it: no turnout-number drag.
    bool SuppressTurnoutDrag = false;
    // Set by the first press on a slip-select key; never cleared while the window lives.
    bool SlipSelect = false;
    // The column of the last permission group key pressed in this window.
    int PermissionKeyColumn = 0;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A window that loses the mouse lets go of a switching track held on.
    void changeEvent(QEvent* event) override;

    int windowKind_ = TrackWindowKind;

    // What a full paint lays out, in this order; a signal-box window shows its panel instead.
    // The zooms limited and the appearance taken from the options.
    virtual void TakeViewSettings();
    // The scroll bars' ranges and steps from the cell size and the plan.
    virtual void UpdateScrollBars();
    // Offsets and visible cells for the client area.
    virtual void PlaceCells(QSize client);
    virtual bool GridShown() const;
    // The track window's double click.
    void TrackDblClick();
    THoofdForm& Owner() const { return owner_; }

    int planWidth_ = 0;
    int planHeight_ = 0;
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    int16_t zoomX_ = 100;
    int16_t zoomY_ = 100;
    CellRect visibleCells_;
    int offsetX_ = 0;
    int offsetY_ = 0;
    TVormgeving appearance_;
    OperatingMode mode_ = OperatingMode::STOP;

  private:
    class Repaint;
    class DragStarter;

    void CreateZoomBox();
    void CreateEstwKeys();
    void BringToFront();
    // Cell size, plan size and scroll bars from the zoom and the appearance.
    void UpdateLayout();
    // Offsets and visible cells from the scroll positions, then the whole picture.
    void RenderAll();
    void DrawGridLines(QPainter& canvas, const CellRect& cells);
    void PaintCells(QPainter& canvas, const CellRect& cells);
    // The route wizard's marks as they stand, for the cells painted next.
    void TakeRouteWizardMarks();
    // Paints plan cell (row, column) at screen row a and column b; the painted rectangle, empty
    // when nothing was painted.
    QRect PaintCell(const CellCanvas& cells, int a, int b, int row, int column, bool frame,
                    int highlightFlags);
    bool IsCoveredByNeighbour(int a, int b, int row, int column) const;
    // Draws again the layout texts that reach into `area` of the picture, and those that reach
    // into theirs; the part of the picture they cover, empty when there were none.
    QRect PaintLayoutTexts(QPainter& canvas, const QRect& area);
    void PaintEstwColours(QPainter& canvas);
    bool IsOnPlan(int column, int row) const;
    // In EDIT the cells of the selection are framed.
    bool IsFramed(int column, int row) const;
    bool CanRepaint() const;
    // Calls visit(row, column, cell) for every visible cell of the plan.
    template <typename Visit>
    void ForEachVisiblePlanCell(Visit visit) const;
    // Repaints every visible cell of the plan that `matches`.
    template <typename Match>
    void RepaintMatching(Match matches, int highlightFlags = 0);
    // The right button in GO: the operating popup for the current cell, which the press at
    // `press` has just taken.
    void ShowOperatingPopup(QPoint press);
    // An item of the operating popup, acting on the current cell as it is now.
    void RunPopupCommand(PopupEntry entry);

    THoofdForm& owner_;
    ThreadCheck guiThread_;
    int currentColumn_ = 0;
    int currentRow_ = 0;
    TrackCell currentCell_;
    int cellLeft_ = 0;
    int cellTop_ = 0;
    QAction* windowMenuItem_ = nullptr;
    CellRect selection_{-1, -1, -1, -1};
    CellBlock copied_;

    DrawingContext context_;
    QColor windowColour_;
    QImage backing_;
    std::optional<QPoint> pendingScroll_;
    bool inFormPaint_ = false;
    bool paintAgain_ = false;
    CellPaintObserver observer_;

    QGroupBox* gbZoom_ = nullptr;
    QSlider* tbZoom_ = nullptr;
    QLineEdit* edZoomPerc_ = nullptr;
    QPushButton* btnFit_ = nullptr;
    // Verarbeiten, K1, Quittieren, K2, Rücknehmen, Abbrechen.
    std::array<QPushButton*, 6> estwButtons_{};
    QLabel* lblEstwKleur_ = nullptr;
    bool estwShown_ = false;
    QRect estwColourStrip_;

    // Drag and drop (SpoorwinSlepen.cpp).
    struct PendingDrag {
        QPoint press;
        int distance;
        int cursor;  // index of the main window's drag cursors
    };
    void SetUpDragAndDrop();
    void PrepareDrag(const TrackDragTag& drag, int distance, int cursor, QPoint press);
    // From the mouse move that reaches the pending drag's distance.
    void RunPendingDrag();
    // The pick-ups of a press in GO at `point` on cell (column, row); true when one took it.
    bool TakeCapFrom(int column, int row, QPoint point);
    bool TakeMarkerFrom(int column, int row, QPoint point);
    bool TakeFromTray(int column, int row, QPoint point);
    // The block's train number, dragged once the mouse moves far enough.
    void StartTrainNumberDrag(int block, QPoint point);
    // In EDIT with the select tool, a press on a turnout may drag its number.
    void PrepareTurnoutNumberDrag(QPoint point);
    // A marker dropped at `point`; false when the marker table is full.
    bool PlaceMarker(int column, int row, QPoint point, int symbol);
    TrackDragTag edDrag_;
    std::optional<PendingDrag> pendingDrag_;
    int dragSourceColumn_ = -1;
    int dragSourceRow_ = -1;
    DragStarter* dragStarter_ = nullptr;
    std::unique_ptr<OperatingPopup> operatingPopup_;
    // Operating clicks.
    void CreateOperatingWidgets();
    void OperateCell(int modifiers);
    void PressTurnout(int modifiers);
    void PressRouteKey(int modifiers);
    void PressAuxKey();
    void PressOtherCell();
    void OpenStationPopup(int key);
    // The double-slip bits of a press on turnout n.
    int SlipBits(int n);
    // 1 with the options' Swiss styles, else 2 in a window of style 7, else 0.
    int StyleVariant() const;
    void ReleaseSwitchingTrack();

    QLineEdit* edTreinnummer_ = nullptr;
    QMenu* popupStation_ = nullptr;
    int popupStationNumber_ = 0;
    QAction* mnustnSchattenbahnhof1_ = nullptr;
    QAction* mnustnIngeschakeld_ = nullptr;
    std::array<QAction*, 4> stationModeItems_{};  // by exit mode 0 to 3
    QAction* mnustnJetztabfahren_ = nullptr;
    QPoint pressPoint_;
    // Editing (SpoorwinBewerken.cpp).
    void CreateEditPopups();
    void DrawClick(int column, int row);
    void BlockClick(bool shift, int column, int row);
    void RouteClick(Qt::KeyboardModifiers shift);
    void ShowEditPopup(QPoint press);
    void DeleteRowOrColumn(int question, void (RAILPLAN::*remove)(int), int position);
    void PointerClick(Qt::KeyboardModifiers shift, int column, int row, QPoint point);
    // The element number for the palette's element, asked as its kind needs; -2 places nothing.
    int AskPlacementNumber(const TrackCell& element);
    // A typed number checked against its store: true when 1..count, else the range message.
    bool AcceptNumber(int answer, int count);
    void EditDoubleClick();
    // The cell and the cells a double cell at it may cover or be covered from.
    void RepaintAround(int row, int column);
    void RotateCurrentCell();
    void RunEditPopupCommand(QAction* item);
    // Whether the last press took a cell, so that a move may paint.
    bool pressHitCell_ = false;
    QMenu* popupWissel_ = nullptr;
    QAction* popbewerkTitel_ = nullptr;
    QAction* popbewerkNummer_ = nullptr;
    QAction* popbewerkBewerk_ = nullptr;
    QAction* popbewerkDraai_ = nullptr;
    QAction* popbewerkBlokNummer_ = nullptr;
    QAction* popbewerkBlokEdit_ = nullptr;
    QMenu* popbewerkFahrstrassen_ = nullptr;
    // The block highlighted while the edit popup is open, -1 for none.
    int popupBlock_ = -1;
    QMenu* popupRegel_ = nullptr;
    // The switching track held on by the press: its sensor and cell, sensor -1 for none.
    struct HeldSwitchingTrack {
        int sensor = -1;
        int column = 0;
        int row = 0;
    } heldSwitchingTrack_;
};
