/*
 * Keeps a picture of the visible part of the track plan in backing_ and copies it to the screen in
 * paintEvent. FormPaint is the full path: it takes the view settings, computes cell size and
 * scroll ranges, finds the visible cells and draws them all. Changes to single elements take the
 * short path instead, where a Repaint object paints just the matching cells into the same picture
 * and marks their rectangles. Both paths end in PaintCell and share offsetX_, offsetY_,
 * visibleCells_ and the cell size, so a full paint must have set these before a partial one can
 * run. Mouse positions are turned back into cells with the same values.
 */
#include "ui/Spoorwin.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <string>

#include "model/Baan.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Klok.h"
#include "platform/BinaryFile.h"
#include "ui/BedieningPopup.h"
#include "ui/Hoofdwin.h"
#include "ui/MyFontQt.h"
#include "ui/RouteWizardMarks.h"
#include "ui/Symbolen.h"

namespace {

// Given to RepaintTurnout in place of a turnout number, this repaints the visible cells of all
// accessory kinds.
constexpr int AllTurnouts = -2;
// The value of the main form's EditTool that turns on the block edit display while the mode is
// EDIT.
constexpr uint8_t BlockEditTool = 5;
// A turnout drawn in more cells than this is found by scanning the window.
constexpr int CompleteCellList = 4;
constexpr int ZoomWheelStep = 10;
constexpr int GridFromZoom = 50;
constexpr uint32_t GridColour = 0x808080;

constexpr int ZoomBoxWidth = 65;
constexpr int TrackZoomBoxHeight = 218;
// Taller than the track window's box because the Fit button starts at y 222 and is 25 high, so it
// ends at 247; a height of 218 would cut it off.
constexpr int SignalBoxZoomBoxHeight = 256;

constexpr int EstwKeyWidth = 100;
constexpr int EstwKeyHeight = 25;
constexpr int EstwMargin = 24;
constexpr int EstwColourWidth = 18;
constexpr int EstwColourHeight = 10;
// Green, white, red, yellow, cyan, magenta as Windows colours, like the label's letters.
constexpr std::array<uint32_t, 6> EstwColours = {0x00FF00, 0xFFFFFF, 0x0000FF,
                                                 0x00FFFF, 0xFFFF00, 0xFF00FF};

// The signal forms (state bits 2 to 6) that stand at another element.
bool StandsAtAnotherElement(int16_t orientation) {
    // The mask keeps bits 2 to 6 and drops the two lowest, so 44, 45, 46 and 47 all give form 44.
    const int form = orientation & 0x7C;
    return form == 44 || form == 48 || form == 52;
}

// Styles whose panels show the grid outside EDIT from zoom 50 on.
bool StyleShowsGrid(int style) {
    return style == 0 || style == 1 || style == 2 || style == 4 || style == 7;
}

// Elements count from 0 in the model and from 1 in texts: number 0 is shown as 1.
std::string NumberedText(int message, int number) {
    return GetMessageText(message) + std::to_string(number + 1);
}

// The kind decides first and the block comes last, so a turnout that lies in a block is named as a
// turnout. A cell of no special kind and without a block (-1) gives an empty text.
std::string ElementText(const TrackCell& cell) {
    switch (cell.Kind) {
        case KindTurnoutElement:
        case KindTurnoutAlt:
            return NumberedText(85, cell.Element);
        case KindLevelCrossing:
        case KindLevelCrossingAlt:
            return NumberedText(106, cell.Element);
        case KindTrainKey:
        case KindShuntKey:
        case KindTrainKeyAlt:
        case KindShuntKeyAlt:
            return NumberedText(86, cell.Element);
        case KindSwitchTrack:
        case KindSwitchTrackAlt:
            return NumberedText(87, cell.Element);
        default:
            break;
    }
    if (HULPTOETSEN::IsKeySymbol(cell.Kind)) return NumberedText(88, cell.Element);
    if (cell.Kind == KindTurntable) return GetMessageText(89);
    if (cell.BlockNumber() == -1) return {};
    return NumberedText(90, cell.BlockNumber());
}

// Scroll positions are stored in 16 bits. Values outside are held at the limits instead of
// wrapping: 40000 is written as 32767 and a negative one as 0.
int16_t ToInt16(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, 0, std::numeric_limits<int16_t>::max()));
}

}  // namespace

// Paints cells into the off-screen picture and marks their rectangles for the screen.
class TfrmSpoor::Repaint {
  public:
    // `withSelection`: cells of the selection keep their frame in EDIT.
    Repaint(TfrmSpoor& window, bool withSelection)
        : window_(window), withSelection_(withSelection), canvas_(&window.backing_) {
        // Partial repaints do not pass through PaintCells, so the wizard's marks are fetched here
        // as well before any cell is drawn.
        QUORAILIX_ASSERT_THREAD(window.guiThread_);
        window.TakeRouteWizardMarks();
    }
    ~Repaint() {
        // A cell picture may have covered the ESTW colour boxes.
        if (window_.estwShown_ && damaged_.intersects(window_.estwColourStrip_)) {
            // The body of the destructor runs before the members go, so canvas_ is still open on
            // the picture here. Doing this once at the end is enough for any number of cells
            // painted before.
            window_.PaintEstwColours(canvas_);
            window_.viewport()->update(window_.estwColourStrip_);
        }
    }
    Repaint(const Repaint&) = delete;
    Repaint& operator=(const Repaint&) = delete;

    // Frame and highlight apply to the cell itself. The cells beside it are redrawn without
    // highlight and framed only if they lie in the selection, so repainting one cell does not
    // change how its neighbours are marked.
    void Cell(int row, int column, bool frame, int highlightFlags) {
        Painted(row, column, frame, highlightFlags);
        // The cells beside the corners its diagonals cross draw a part of them.
        for (const QPoint& beside : CellsCarryingDiagonalsOf(*TrackPlan, row, column))
            Painted(beside.y(), beside.x(), window_.IsFramed(beside.x(), beside.y()), 0);
    }

  private:
    // Cells outside the window or the plan are skipped, so callers may pass any position. Without
    // withSelection_ the caller's frame is final, which RepaintRange needs to take frames away.
    // Texts are drawn after the cell because its picture may have covered parts of them, and the
    // area they reach must be marked for the screen too.
    void Painted(int row, int column, bool frame, int highlightFlags) {
        const CellRect& visible = window_.visibleCells_;
        if (!visible.Contains(column, row) || !window_.IsOnPlan(column, row)) return;
        if (withSelection_) frame = frame || window_.IsFramed(column, row);
        const QRect painted = window_.PaintCell(cells_, row - visible.Top, column - visible.Left,
                                                row, column, frame, highlightFlags);
        if (painted.isEmpty()) return;
        window_.viewport()->update(painted);
        damaged_ |= painted;
        const QRect texts = window_.PaintLayoutTexts(canvas_, painted);
        if (texts.isEmpty()) return;
        window_.viewport()->update(texts);
        damaged_ |= texts;
    }

    TfrmSpoor& window_;
    const bool withSelection_;
    QPainter canvas_;
    // Built from canvas_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const CellCanvas cells_{canvas_};
    QRect damaged_;
};

TfrmSpoor::TfrmSpoor(THoofdForm& owner) : QAbstractScrollArea(nullptr), owner_(owner) {
    setWindowTitle(QStringLiteral("Gleisbild"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel of the client area comes from the off-screen picture.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    resize(sizeHint());

    windowMenuItem_ = new QAction(windowTitle(), this);
    connect(windowMenuItem_, &QAction::triggered, this, &TfrmSpoor::BringToFront);
    owner_.WindowMenu()->addAction(windowMenuItem_);

    mode_ = owner_.GetOperatingMode();
    if (TrackPlan) currentCell_ = TrackPlan->At(0, 0);
    // The clock is asked through a function at each use, so a ModelClock set or removed later is
    // followed; without one the time is 0 minutes.
    context_.stores = {
        .turnouts = Turnouts,
        .blocks = Blocks,
        .sensors = Sensors,
        .auxKeys = AuxKeys,
        .texts = LayoutTexts,
        .markers = &Markers,
        .clockMinutesOfDay = [] { return ModelClock ? ModelClock->MinutesOfDay() : 0; },
        .clicks = ClickEntry,
        .options = &Options,
        .plan = TrackPlan};
    // The context holds the address of appearance_, not a copy. TakeViewSettings and
    // RepaintTurnout rely on this: what they change in appearance_ counts for the next cell drawn.
    context_.appearance = &appearance_;
    CreateZoomBox();
    CreateEstwKeys();
    SetUpDragAndDrop();
    CreateOperatingWidgets();
    CreateEditPopups();
}

TfrmSpoor::~TfrmSpoor() = default;

void TfrmSpoor::CreateZoomBox() {
    gbZoom_ = new QGroupBox(QStringLiteral("Zoom"), viewport());
    gbZoom_->setGeometry(0, 0, ZoomBoxWidth, TrackZoomBoxHeight);
    gbZoom_->setAutoFillBackground(true);
    edZoomPerc_ = new QLineEdit(QStringLiteral("100"), gbZoom_);
    edZoomPerc_->setGeometry(8, 20, 49, 21);
    tbZoom_ = new QSlider(Qt::Vertical, gbZoom_);
    tbZoom_->setGeometry(16, 46, 33, 160);
    tbZoom_->setRange(MinSliderZoom, MaxZoom);
    tbZoom_->setPageStep(50);
    tbZoom_->setSingleStep(ZoomWheelStep);
    tbZoom_->setTickInterval(10);
    tbZoom_->setTickPosition(QSlider::TicksBothSides);
    tbZoom_->setValue(zoomX_);
    btnFit_ = new QPushButton(QStringLiteral("Fit"), gbZoom_);
    btnFit_->setGeometry(8, 222, 49, 25);
    btnFit_->hide();
    gbZoom_->hide();
    // Connected only after setRange and setValue. Otherwise these would run tbZoomChange during
    // construction, and its FormPaint would reach the ESTW keys before CreateEstwKeys has made
    // them.
    connect(tbZoom_, &QSlider::valueChanged, this, &TfrmSpoor::tbZoomChange);
    // textEdited is sent for typing only, not for setText, so the texts written by the slider and
    // by ShowZoomBox do not come back as a new zoom.
    connect(edZoomPerc_, &QLineEdit::textEdited, this, &TfrmSpoor::edZoomPercChange);
    connect(edZoomPerc_, &QLineEdit::returnPressed, this, &TfrmSpoor::edZoomPercKeyDown);
    connect(btnFit_, &QPushButton::clicked, this, &TfrmSpoor::btnFitClick);
}

void TfrmSpoor::CreateEstwKeys() {
    // The order is that of the enum in LayoutEstwKeys, which places the keys by index; change both
    // together.
    static constexpr std::array<const char*, 6> Captions = {
        "Verarbeiten", "K1", "Quittieren", "K2", "Rücknehmen", "Abbrechen"};
    QFont bold = font();
    bold.setBold(true);
    for (size_t i = 0; i < Captions.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(Captions[i]), viewport());
        button->resize(EstwKeyWidth, EstwKeyHeight);
        button->setFont(bold);
        button->hide();
        estwButtons_[i] = button;
    }
    // K1, Quittieren and K2 are drawn disabled.
    for (int disabled : {1, 2, 3})
        estwButtons_[disabled]->setEnabled(false);
    lblEstwKleur_ = new QLabel(QStringLiteral("GN WS RT GE BL LI"), viewport());
    lblEstwKleur_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: transparent; }"));
    lblEstwKleur_->adjustSize();
    lblEstwKleur_->hide();
}

// Works only while the window sits in an MDI frame and does nothing otherwise. showNormal comes
// first so that a minimised window is opened before it is made active.
void TfrmSpoor::BringToFront() {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame) return;
    frame->showNormal();
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
}

void TfrmSpoor::SetMode(OperatingMode mode) {
    const bool changed = mode != mode_;
    mode_ = mode;
    if (mode != OperatingMode::GO) viewport()->unsetCursor();
    // GO paints even when the mode was GO already; the other modes paint only on a change.
    if (mode == OperatingMode::GO || changed) FormPaint();
}

void TfrmSpoor::SetZoom(int zoomX, int zoomY) {
    // This clamp only keeps the value fit for 16 bits. FormPaint narrows it further to
    // MinPaintedZoom and MaxZoom, so a zoom of 0 is painted as MinPaintedZoom.
    zoomX_ = static_cast<int16_t>(std::clamp<int>(zoomX, 0, MaxZoom + 1));
    zoomY_ = static_cast<int16_t>(std::clamp<int>(zoomY, 0, MaxZoom + 1));
    FormPaint();
}

// A restored position that still waits for the window to be shown goes before the scroll bar's
// value. Thus WriteViewState on a window never shown writes back what was restored and not 0.
int TfrmSpoor::HorizontalPosition() const {
    return pendingScroll_ ? pendingScroll_->x() : horizontalScrollBar()->value();
}

int TfrmSpoor::VerticalPosition() const {
    return pendingScroll_ ? pendingScroll_->y() : verticalScrollBar()->value();
}

void TfrmSpoor::RestoreViewState(int horizontal, int vertical, int zoomX, int zoomY) {
    // Set before SetZoom, whose paint already uses the position and, if the window is visible,
    // hands it to the scroll bars.
    pendingScroll_ = QPoint(std::max(0, horizontal), std::max(0, vertical));
    SetZoom(zoomX, zoomY);
}

void TfrmSpoor::WriteViewState(BinaryWriter& out) const {
    // The order is horizontal, vertical, zoom x, zoom y, the same as the parameters of
    // RestoreViewState; a reader of the data depends on it.
    out.Write(ToInt16(HorizontalPosition()));
    out.Write(ToInt16(VerticalPosition()));
    out.Write(zoomX_);
    out.Write(zoomY_);
}

void TfrmSpoor::FormPaint() {
    QUORAILIX_ASSERT_THREAD(guiThread_);
    // A scroll bar that appears or goes changes the client area while the layout is made.
    if (inFormPaint_) {
        paintAgain_ = true;
        return;
    }
    inFormPaint_ = true;
    // Setting the scroll bars can resize or scroll the client area, which calls FormPaint again
    // from inside; that call only sets paintAgain_, and another pass follows. The limit ends the
    // loop when a scroll bar's coming and going keep causing each other.
    constexpr int MaxPasses = 3;
    for (int pass = 0; pass < MaxPasses; ++pass) {
        paintAgain_ = false;
        UpdateLayout();
        RenderAll();
        if (!paintAgain_) break;
    }
    inFormPaint_ = false;
    viewport()->update();
}

void TfrmSpoor::TakeViewSettings() {
    zoomX_ = static_cast<int16_t>(std::clamp<int>(zoomX_, MinPaintedZoom, MaxZoom));
    zoomY_ = static_cast<int16_t>(std::clamp<int>(zoomY_, MinPaintedZoom, MaxZoom));
    // The appearance is taken from the options again at every full paint, so a change made
    // directly in appearance_ lasts only until then. In EDIT the turnout positions are shown
    // whatever the options say.
    appearance_ = Options.DefaultAppearance;
    if (mode_ == OperatingMode::EDIT) appearance_.AlwaysShowPosition = 1;
}

void TfrmSpoor::UpdateLayout() {
    // Must come first: the zooms used as factors below are brought into their range there.
    TakeViewSettings();
    const int style = context_.Style();
    int width = 0;
    int height = 0;
    GetSymbolSize(style, width, height);
    // A symbol 16 wide at zoom 150 gives cells of 16 * 150 / 100 = 24 pixels. At least 1 is kept
    // because PlaceCells and CellAt divide by the cell size.
    cellWidth_ = std::max(1, width * zoomX_ / 100);
    cellHeight_ = std::max(1, height * zoomY_ / 100);
    context_.zoom = zoomX_;
    context_.blockEditDisplay = mode_ == OperatingMode::EDIT && owner_.EditTool == BlockEditTool;
    planWidth_ = TrackPlan ? TrackPlan->Width() : 0;
    planHeight_ = TrackPlan ? TrackPlan->Height() : 0;
    windowColour_ = ColourFromWindows(GetPanelBackgroundColour(style));
    // Last, because the ranges are computed from the cell size and plan size set above.
    UpdateScrollBars();
}

void TfrmSpoor::UpdateScrollBars() {
    const QSize client = viewport()->size();
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // The range is the part of the plan that does not fit: 60 columns of 20 pixels in a client 800
    // wide give 0 to 400. A plan that fits gives 0, and the scroll bar goes.
    horizontal->setRange(0, std::max(0, cellWidth_ * planWidth_ - client.width()));
    horizontal->setSingleStep(cellWidth_);
    horizontal->setPageStep(std::max(1, client.width()));
    vertical->setRange(0, std::max(0, cellHeight_ * planHeight_ - client.height()));
    vertical->setSingleStep(cellHeight_);
    vertical->setPageStep(std::max(1, client.height()));
    // A hidden window's client area is not laid out yet: restored positions wait for the show.
    if (pendingScroll_ && isVisible()) {
        const QPoint position = *pendingScroll_;
        // Cleared before the bars are set, so that from here on HorizontalPosition and
        // VerticalPosition read the bars. These hold a restored position that is too large at the
        // end of their range.
        pendingScroll_.reset();
        horizontal->setValue(position.x());
        vertical->setValue(position.y());
    }
}

void TfrmSpoor::PlaceCells(QSize client) {
    const int horizontal = HorizontalPosition();
    const int vertical = VerticalPosition();
    // The first visible cell may be cut, so offsets run from 0 down to minus one cell plus 1. With
    // cells 20 wide and position 50 the offset is -10 and Left is 2; a client 100 wide then gives
    // Right = 2 + (100 + 10 - 1) / 20 = 7, whose cell starts at 90.
    offsetX_ = -(horizontal % cellWidth_);
    offsetY_ = -(vertical % cellHeight_);
    // Every cell that reaches into the client area, the last one perhaps in part.
    visibleCells_.Left = horizontal / cellWidth_;
    visibleCells_.Top = vertical / cellHeight_;
    // For a client without width Right becomes Left - 1, an empty range over which the loops do
    // not run. Right may lie beyond the plan; whoever reads cells must cut it to the plan.
    visibleCells_.Right = client.width() > 0
                              ? visibleCells_.Left + (client.width() - offsetX_ - 1) / cellWidth_
                              : visibleCells_.Left - 1;
    visibleCells_.Bottom = client.height() > 0
                               ? visibleCells_.Top + (client.height() - offsetY_ - 1) / cellHeight_
                               : visibleCells_.Top - 1;
}

void TfrmSpoor::RenderAll() {
    const QSize client = viewport()->size();
    PlaceCells(client);
    if (client.isEmpty()) {
        backing_ = QImage();
    } else {
        // The picture is reused while the size stays the same. A new QImage has undefined content,
        // so the fill below must cover all of it before anything is drawn.
        if (backing_.size() != client) backing_ = QImage(client, QImage::Format_RGB32);
        QPainter canvas(&backing_);
        canvas.fillRect(backing_.rect(), windowColour_);
        if (GridShown()) DrawGridLines(canvas, visibleCells_);
        PaintCells(canvas, visibleCells_);
    }
    // Called after the block above has closed its painter, since this opens its own on backing_
    // and an image takes one painter at a time. It must also follow the fill, which wipes the
    // colour boxes.
    LayoutEstwKeys(context_.Style() == static_cast<int>(PanelStyle::Estw) &&
                   appearance_.EstwKeys != 0);
}

bool TfrmSpoor::GridShown() const {
    return mode_ == OperatingMode::EDIT ||
           (zoomX_ >= GridFromZoom && StyleShowsGrid(context_.Style()));
}

void TfrmSpoor::DrawGridLines(QPainter& canvas, const CellRect& cells) {
    // The lines end at the plan's edge, wherever the window reaches beyond it.
    const int columns = std::min(cells.Right - cells.Left + 1, planWidth_ - cells.Left);
    const int rows = std::min(cells.Bottom - cells.Top + 1, planHeight_ - cells.Top);
    if (columns <= 0 || rows <= 0) return;
    canvas.setPen(ColourFromWindows(GridColour));
    const int right = offsetX_ + columns * cellWidth_;
    const int bottom = offsetY_ + rows * cellHeight_;
    // One line more than there are columns, to close the last cell. With Left 2, Right 7 and a
    // plan 5 wide, 3 columns remain and 4 lines are drawn.
    for (int i = 0; i <= columns; ++i) {
        const int x = offsetX_ + i * cellWidth_;
        canvas.drawLine(x, offsetY_, x, bottom);
    }
    for (int j = 0; j <= rows; ++j) {
        const int y = offsetY_ + j * cellHeight_;
        canvas.drawLine(offsetX_, y, right, y);
    }
}

void TfrmSpoor::TakeRouteWizardMarks() {
    // Fetched anew before each painting, as the marks can come and go between two of them;
    // PaintCell takes null as no marks.
    context_.routeMarks = owner_.Editors().RouteWizardMarks();
}

void TfrmSpoor::PaintCells(QPainter& painter, const CellRect& cells) {
    TakeRouteWizardMarks();
    const CellCanvas canvas(painter);
    const int lastColumn = std::min(cells.Right, planWidth_ - 1);
    const int lastRow = std::min(cells.Bottom, planHeight_ - 1);
    for (int row = std::max(0, cells.Top); row <= lastRow; ++row) {
        for (int column = std::max(0, cells.Left); column <= lastColumn; ++column) {
            PaintCell(canvas, row - visibleCells_.Top, column - visibleCells_.Left, row, column,
                      IsFramed(column, row), 0);
        }
    }
    // Texts reach beyond their own cell, so they are drawn once all cells are there; a cell
    // painted later would cover them.
    PaintLayoutTexts(painter, painter.device() ? QRect(0, 0, painter.device()->width(),
                                                       painter.device()->height())
                                               : QRect());
}

// Draws the texts that touch `area` and returns the rectangle they reach, which can be larger than
// `area`; the caller must update that part of the screen too. Nothing to draw gives an empty
// rectangle.
QRect TfrmSpoor::PaintLayoutTexts(QPainter& canvas, const QRect& area) {
    if (area.isEmpty() || !TrackPlan) return {};
    // `target` is the cell the text belongs to, `covers` the area its drawing takes up, which
    // decides whether it must be drawn again.
    struct Placed {
        const TrackCell* cell;
        QRect target;
        QRect covers;
        bool chosen = false;
    };
    std::vector<Placed> texts;
    // Texts stay within their row and the rows beside it.
    const int firstRow = std::max(
        {0, visibleCells_.Top, visibleCells_.Top + (area.top() - offsetY_) / cellHeight_ - 1});
    const int lastRow =
        std::min({planHeight_ - 1, visibleCells_.Bottom,
                  visibleCells_.Top + (area.bottom() - offsetY_) / cellHeight_ + 1});
    // The search goes LayoutTextReach columns beyond the window on both sides, so that a text
    // whose own cell is scrolled out but which reaches into view is still found.
    const int firstColumn = std::max(0, visibleCells_.Left - LayoutTextReach);
    const int lastColumn = std::min(planWidth_ - 1, visibleCells_.Right + LayoutTextReach);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const TrackCell& cell = TrackPlan->At(row, column);
            if (cell.Kind != KindLayoutText) continue;
            const QRect target(offsetX_ + (column - visibleCells_.Left) * cellWidth_,
                               offsetY_ + (row - visibleCells_.Top) * cellHeight_, cellWidth_,
                               cellHeight_);
            const QRect covers = LayoutTextArea(cell, target, context_);
            if (!covers.isEmpty()) texts.push_back({&cell, target, covers});
        }
    }
    // A text drawn again covers its neighbours' backgrounds: they are drawn again as well.
    QRect reached;
    // Repeats until a pass adds no text. If A touches the area, B only A and C only B, all three
    // are chosen. Each text is chosen at most once, so the loop ends. `reached` is the bounding
    // rectangle of the chosen texts, so it may also take in one that lies between them.
    for (bool grown = true; grown;) {
        grown = false;
        for (Placed& text : texts) {
            if (text.chosen || !(text.covers.intersects(area) || text.covers.intersects(reached)))
                continue;
            text.chosen = true;
            reached |= text.covers;
            grown = true;
        }
    }
    // All backgrounds go before all letters; drawn text by text, the background of one would wipe
    // out letters of its neighbour.
    for (const TextLayer layer : {TextLayer::Background, TextLayer::Letters})
        for (const Placed& text : texts)
            if (text.chosen) DrawLayoutText(*text.cell, canvas, text.target, context_, layer);
    return reached;
}

// The size noted by the last UpdateLayout is cut to the fixed limits of RAILPLAN. This is the
// check to make before TrackPlan->At with a position that is not known to be good.
bool TfrmSpoor::IsOnPlan(int column, int row) const {
    return column >= 0 && row >= 0 && column < std::min(planWidth_, RAILPLAN::Columns) &&
           row < std::min(planHeight_, RAILPLAN::Rows) && TrackPlan != nullptr;
}

bool TfrmSpoor::IsFramed(int column, int row) const {
    return mode_ == OperatingMode::EDIT && HasSelection() && selection_.Contains(column, row);
}

// `a` and `b` are the row and column counted from the top left visible cell and give the place in
// the picture; `row` and `column` are those of the plan. Returns the rectangle painted, or an
// empty one if the position is off the plan or a neighbour's double cell covers it.
QRect TfrmSpoor::PaintCell(const CellCanvas& cells, int a, int b, int row, int column, bool frame,
                           int highlightFlags) {
    QPainter& canvas = cells.Painter();
    if (!IsOnPlan(column, row)) return {};
    const QRect target(offsetX_ + b * cellWidth_, offsetY_ + a * cellHeight_, cellWidth_,
                       cellHeight_);
    TrackCell& cell = TrackPlan->At(row, column);
    QRect painted = target;
    if (cell.Glyph == 0 && cell.Kind == 0 && !CrossedCorners(*TrackPlan, row, column)) {
        // The whole cell, so that nothing of an earlier picture stays on its edges; the grid's
        // share of it is drawn again.
        canvas.fillRect(target, windowColour_);
        if (GridShown()) {
            canvas.setPen(ColourFromWindows(GridColour));
            // Only the top and left lines lie within the cell; those at its right and bottom
            // belong to the next cells.
            canvas.drawLine(target.left(), target.top(), target.right(), target.top());
            canvas.drawLine(target.left(), target.top(), target.left(), target.bottom());
        }
    } else if (IsCoveredByNeighbour(a, b, row, column)) {
        // Leaves at once, without frame or observer call: painting here would destroy half of the
        // neighbour's double picture.
        return {};
    } else {
        painted = DrawTrackCell(cell, cells, target, context_, highlightFlags);
    }
    const WizardMarks* marks = context_.routeMarks;
    // The frame goes over the finished cell, for the selection or for an accessory the route
    // wizard has marked.
    if (frame || (marks && IsAccessoryKind(cell.Kind) && marks->Frames(cell.Element)))
        DrawCellFrame(canvas, target);
    if (observer_) observer_(column, row);
    return painted;
}

bool TfrmSpoor::IsCoveredByNeighbour(int a, int b, int row, int column) const {
    // A double cell paints over its right neighbour (glyph 4) or the cell above it (glyph 10),
    // unless it lies out of the painted cells.
    if (b > 0 && column > 0) {
        const TrackCell& left = TrackPlan->At(row, column - 1);
        if (left.Glyph == 4 && IsDoubleCell(left)) return true;
    }
    if (a > 0 && row < planHeight_ - 1 && row < visibleCells_.Bottom) {
        const TrackCell& below = TrackPlan->At(row + 1, column);
        if (below.Glyph == 10 && IsDoubleCell(below)) return true;
    }
    return false;
}

// Before the first full paint, or with an empty client area, there is no picture to repair. A
// repaint skipped for that reason is not lost, since the next FormPaint draws all visible cells
// from the current state.
bool TfrmSpoor::CanRepaint() const {
    return !backing_.isNull() && TrackPlan != nullptr && Turnouts != nullptr;
}

// The common way of the element repaints below: visits the visible plan cells and paints those
// that `matches` accepts. One Repaint serves them all, so the painter is opened once, and selected
// cells keep their frame.
template <typename Match>
void TfrmSpoor::RepaintMatching(Match matches, int highlightFlags) {
    if (!CanRepaint()) return;
    Repaint repaint(*this, true);
    ForEachVisiblePlanCell([&](int row, int column, const TrackCell& cell) {
        if (matches(cell)) repaint.Cell(row, column, false, highlightFlags);
    });
}

template <typename Visit>
void TfrmSpoor::ForEachVisiblePlanCell(Visit visit) const {
    const int lastColumn = std::min(visibleCells_.Right, planWidth_ - 1);
    const int lastRow = std::min(visibleCells_.Bottom, planHeight_ - 1);
    for (int row = std::max(0, visibleCells_.Top); row <= lastRow; ++row) {
        for (int column = std::max(0, visibleCells_.Left); column <= lastColumn; ++column) {
            visit(row, column, TrackPlan->At(row, column));
        }
    }
}

// Here `frame` alone decides for the cells of the range, whether or not they are selected. The
// range is cut to the visible cells, so it may be larger than the window.
void TfrmSpoor::RepaintRange(int c1, int r1, int c2, int r2, bool frame) {
    if (!CanRepaint()) return;
    Repaint repaint(*this, false);
    for (int row = std::max(r1, visibleCells_.Top); row <= std::min(r2, visibleCells_.Bottom);
         ++row) {
        for (int column = std::max(c1, visibleCells_.Left);
             column <= std::min(c2, visibleCells_.Right); ++column) {
            repaint.Cell(row, column, frame, 0);
        }
    }
}

void TfrmSpoor::RepaintCell(int row, int column) {
    if (!CanRepaint()) return;
    Repaint(*this, true).Cell(row, column, false, 0);
}

void TfrmSpoor::RepaintTurnout(int n, bool frame, bool showPosition, int highlightFlags) {
    if (!CanRepaint()) return;
    Repaint repaint(*this, true);
    // To show the position, the shared appearance is changed just while one cell is drawn and then
    // put back, so that cells painted afterwards follow the window's own setting.
    const uint8_t shownBefore = appearance_.AlwaysShowPosition;
    const auto paint = [&](int row, int column, bool withPosition) {
        if (withPosition) appearance_.AlwaysShowPosition = 1;
        repaint.Cell(row, column, frame, highlightFlags);
        appearance_.AlwaysShowPosition = shownBefore;
    };
    const int listed = Turnouts->GetCellCount(n);
    // In GO a turnout with a short cell list is painted straight from that list, without a search.
    // In the other modes, for AllTurnouts, and for a list longer than CompleteCellList, the
    // visible cells are searched instead.
    if (mode_ == OperatingMode::GO && n != AllTurnouts && listed <= CompleteCellList) {
        for (int i = 0; i < listed; ++i) {
            int column = 0;
            int row = 0;
            if (Turnouts->GetCell(n, i, column, row)) paint(row, column, showPosition);
        }
        return;
    }
    // The search takes more than the turnout's own cells. Operator request keys are repainted
    // whatever their number. If the turnout stands at a signal, that signal's cells in the forms
    // 44, 48 and 52 are repainted too, without forcing their position to show.
    const int standsAt = Turnouts->GetStandsAtSignal(n);
    ForEachVisiblePlanCell([&](int row, int column, const TrackCell& cell) {
        if ((IsAccessoryKind(cell.Kind) && (n == AllTurnouts || cell.Element == n)) ||
            cell.Kind == KindOperatorRequestKey) {
            paint(row, column, showPosition);
        } else if (cell.Kind == KindTurnoutElement && standsAt >= 0 && cell.Element == standsAt &&
                   StandsAtAnotherElement(cell.Orientation)) {
            paint(row, column, false);
        }
    });
}

void TfrmSpoor::RepaintBlinkingTurnouts() {
    if (!CanRepaint()) return;
    // Each turnout gets a Repaint of its own, which is closed before the next one opens a painter
    // on the picture.
    for (int n = 0; n < Turnouts->GetUsedCount(); ++n)
        if (Turnouts->IsBlinkingTurnout(n)) RepaintTurnout(n, false, false, 0);
}

void TfrmSpoor::RepaintBlock(int block) {
    // A double curve and a KindBlockSecond cell belong to two blocks, the second one kept in
    // Element. Comparing Block alone would leave them in the old colour when that second block
    // changes.
    RepaintMatching([block](const TrackCell& cell) {
        return cell.Block == block || (IsDoubleCurve(cell.Glyph) && cell.Element == block) ||
               (cell.Kind == KindBlockSecond && cell.Element == block);
    });
}

void TfrmSpoor::RepaintTrainNumber(int block) {
    RepaintMatching([block](const TrackCell& cell) {
        return cell.Kind == KindBlockLabel && cell.Block == block;
    });
}

void TfrmSpoor::RepaintBlockSpeed(int block) {
    RepaintMatching([block](const TrackCell& cell) {
        return cell.Kind == KindSpeedBox && cell.Block == block;
    });
}

void TfrmSpoor::RepaintClocks() {
    RepaintMatching([](const TrackCell& cell) { return cell.Kind == KindClockBox; });
}

void TfrmSpoor::RepaintKey(int key, int highlightFlags) {
    RepaintMatching(
        [key](const TrackCell& cell) { return IsKeyKind(cell.Kind) && cell.Element == key; },
        highlightFlags);
}

void TfrmSpoor::RepaintAuxKey(int key) {
    RepaintMatching([key](const TrackCell& cell) {
        return HULPTOETSEN::IsKeySymbol(cell.Kind) && cell.Element == key;
    });
}

void TfrmSpoor::RepaintSensor(int sensor) {
    RepaintMatching([sensor](const TrackCell& cell) {
        return cell.Kind == KindSensor && cell.Element == sensor;
    });
}

void TfrmSpoor::SetSelection(const CellRect& selection) {
    const CellRect old = selection_;
    // The corners may come in any order: from column 5, row 3 to column 2, row 7 is stored as Left
    // 2, Top 3, Right 5, Bottom 7. It is stored before the repaints, which ask IsFramed for the
    // cells beside those they paint.
    selection_ = {
        std::min(selection.Left, selection.Right), std::min(selection.Top, selection.Bottom),
        std::max(selection.Left, selection.Right), std::max(selection.Top, selection.Bottom)};
    if (old.Left != -1 && old.Top != -1)
        RepaintRange(old.Left, old.Top, old.Right, old.Bottom, false);
    // After the old range, so that cells lying in both get back the frame just taken away.
    RepaintRange(selection_.Left, selection_.Top, selection_.Right, selection_.Bottom,
                 mode_ == OperatingMode::EDIT);
}

// Left and Top at -1 stand for no selection; Right and Bottom keep their old values and mean
// nothing then. Nothing is painted here, so the frames stay on the screen until the caller
// repaints.
void TfrmSpoor::ForgetSelection() {
    selection_.Left = -1;
    selection_.Top = -1;
}

void TfrmSpoor::ClearSelection() {
    if (HasSelection()) {
        // Copied first, because the selection must be forgotten before the repaint and its range
        // is still needed for it.
        const CellRect old = selection_;
        ForgetSelection();
        RepaintRange(old.Left, old.Top, old.Right, old.Bottom, false);
    }
    copied_ = {};
}

std::optional<CellHit> TfrmSpoor::CellAt(QPoint point) const {
    // Negative points must go first: with a cut first cell, x -5 and offset -10 would give 5 and
    // so hit a cell although the point lies outside the window.
    if (point.x() < 0 || point.y() < 0) return std::nullopt;
    const int x = point.x() - offsetX_;
    const int y = point.y() - offsetY_;
    // The inverse of the placing in PaintCell. With cells 20 wide, offset -10 and Left 2, x 35
    // becomes 45, which is cell 2 in the window and column 4 of the plan; its left edge is 2 * 20
    // - 10 = 30.
    const int column = x / cellWidth_ + visibleCells_.Left;
    const int row = y / cellHeight_ + visibleCells_.Top;
    if (!visibleCells_.Contains(column, row) || !IsOnPlan(column, row)) return std::nullopt;
    return CellHit{
        column, row,
        QPoint(x / cellWidth_ * cellWidth_ + offsetX_, y / cellHeight_ * cellHeight_ + offsetY_)};
}

// A point that hits no cell returns false and leaves the current cell as it was.
bool TfrmSpoor::TakeCurrentCell(QPoint point) {
    const std::optional<CellHit> hit = CellAt(point);
    if (!hit) return false;
    currentColumn_ = hit->column;
    currentRow_ = hit->row;
    currentCell_ = TrackPlan->At(hit->row, hit->column);
    cellLeft_ = hit->topLeft.x();
    cellTop_ = hit->topLeft.y();
    return true;
}

void TfrmSpoor::ShowCellInfo(const TrackCell& cell, int column, int row) {
    owner_.ShowElementInfo(QString::fromStdString(ElementText(cell)));
    // Row before column, both counted from 1: column 4 in row 2 is shown as (3, 5).
    owner_.SetStatusPanelText(2, QString::asprintf(" (%d, %d) ", row + 1, column + 1));
}

void TfrmSpoor::LayoutEstwKeys(bool visible) {
    const QSize client = viewport()->size();
    const int top = client.height() - 100;
    enum { Verarbeiten, K1, Quittieren, K2, Ruecknehmen, Abbrechen };
    estwButtons_[Verarbeiten]->move(EstwMargin, top);
    estwButtons_[K1]->move(EstwMargin + EstwKeyWidth + 8, top);
    estwButtons_[Quittieren]->move(EstwMargin + 2 * (EstwKeyWidth + 8), top);
    estwButtons_[K2]->move(EstwMargin + EstwKeyWidth + 8, top + 28);
    // The right-hand keys are placed from the right edge: in a client 800 wide Abbrechen stands at
    // 800 - 100 - 24 = 676 and Ruecknehmen at 676 - 100 - 8 = 568.
    const int abbrechenLeft = client.width() - EstwKeyWidth - EstwMargin;
    estwButtons_[Abbrechen]->move(abbrechenLeft, top);
    estwButtons_[Ruecknehmen]->move(abbrechenLeft - EstwKeyWidth - 8, top);
    lblEstwKleur_->move(EstwMargin, top + 56);
    for (QPushButton* button : estwButtons_)
        button->setVisible(visible);
    lblEstwKleur_->setVisible(visible);
    estwShown_ = visible;
    // Five boxes at a pitch of 18 and a last one of 16 make 106 pixels. The strip is also kept for
    // Repaint, which draws the boxes again when a cell has covered them.
    estwColourStrip_ = QRect(EstwMargin, top + 72, 5 * EstwColourWidth + 16, EstwColourHeight);
    if (!visible || backing_.isNull()) return;
    QPainter canvas(&backing_);
    PaintEstwColours(canvas);
    viewport()->update(estwColourStrip_);
}

void TfrmSpoor::PaintEstwColours(QPainter& canvas) {
    for (size_t i = 0; i < EstwColours.size(); ++i) {
        // The last box is 16 wide, so that it ends exactly at the strip's right edge: 5 * 18 + 16
        // = 106.
        const int width = i + 1 < EstwColours.size() ? EstwColourWidth : 16;
        canvas.fillRect(estwColourStrip_.left() + static_cast<int>(i) * EstwColourWidth,
                        estwColourStrip_.top(), width, EstwColourHeight,
                        ColourFromWindows(EstwColours[i]));
    }
}

void TfrmSpoor::ShowZoomBox(bool show) {
    if (!show) {
        gbZoom_->hide();
        return;
    }
    const bool signalBox = windowKind_ == SignalBoxWindowKind;
    gbZoom_->resize(ZoomBoxWidth, signalBox ? SignalBoxZoomBoxHeight : TrackZoomBoxHeight);
    btnFit_->setVisible(signalBox);
    const QSize client = viewport()->size();
    gbZoom_->move(client.width() / 2 - gbZoom_->width() / 2,
                  client.height() / 2 - gbZoom_->height() / 2);
    {
        // Showing the box changes no zoom.
        const QSignalBlocker quiet(tbZoom_);
        tbZoom_->setValue(zoomX_);
    }
    gbZoom_->show();
    gbZoom_->raise();
    edZoomPerc_->setText(QString::number(zoomX_));
}

bool TfrmSpoor::IsZoomBoxShown() const {
    // Asks for the box's own state relative to the viewport, so the answer stays true while the
    // window itself is hidden.
    return gbZoom_->isVisibleTo(viewport());
}

void TfrmSpoor::tbZoomChange(int position) {
    zoomX_ = static_cast<int16_t>(position);
    zoomY_ = static_cast<int16_t>(position);
    const QString text = QString::number(position);
    // When the change came from typing, the field already holds this text; setting it again would
    // move the cursor to the end.
    if (edZoomPerc_->text() != text) edZoomPerc_->setText(text);
    FormPaint();
}

void TfrmSpoor::edZoomPercChange(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is no number or lies outside the range, as while a number is half typed, changes
    // nothing and stays in the field.
    if (!ok || value <= MinSliderZoom || value >= MaxZoom) return;
    if (tbZoom_->value() != value) {
        tbZoom_->setValue(value);  // its change handler sets the zooms and paints
        return;
    }
    // The slider reports only a changed value. If it already stands at the typed one, the zooms
    // can still differ, since SetZoom does not move the slider, so they are set here.
    zoomX_ = static_cast<int16_t>(value);
    zoomY_ = static_cast<int16_t>(value);
    FormPaint();
}

void TfrmSpoor::edZoomPercKeyDown() {
    // The zoom was already taken while typing; Return only closes the box.
    gbZoom_->hide();
}

// Gives the largest zoom in percent at which both directions fit, hence the smaller of the two.
// With 40 columns, 20 rows, a client of 800 x 600 and symbols of 16 x 20, the width allows 125 and
// the height 150, so the result is 125. Empty ranges or symbols give none, which also keeps the
// divisors above 0.
std::optional<int> TfrmSpoor::FitZoom(QSize client, const CellRect& cells, QSize symbol) {
    const int columns = cells.Right - cells.Left;
    const int rows = cells.Bottom - cells.Top;
    if (columns <= 0 || rows <= 0 || symbol.width() <= 0 || symbol.height() <= 0) {
        return std::nullopt;
    }
    const int zoomX = client.width() * 100 / columns / symbol.width();
    const int zoomY = client.height() * 100 / rows / symbol.height();
    return std::min(zoomX, zoomY);
}

void TfrmSpoor::btnFitClick() {
    if (windowKind_ != SignalBoxWindowKind) return;
    int width = 0;
    int height = 0;
    GetSymbolSize(context_.Style(), width, height);
    const std::optional<int> zoom =
        FitZoom(viewport()->size(), visibleCells_, QSize(width, height));
    if (!zoom) return;
    zoomX_ = static_cast<int16_t>(std::clamp(*zoom, 0, MaxZoom + 1));
    zoomY_ = zoomX_;
    edZoomPerc_->setText(QString::number(zoomX_));
    FormPaint();
}

void TfrmSpoor::paintEvent(QPaintEvent* event) {
    QPainter screen(viewport());
    for (const QRect& rect : event->region()) {
        const QRect drawn = rect & backing_.rect();
        // The viewport can for a moment be larger than the picture, or there may be no picture at
        // all. As Qt does not clear the background of this viewport, the part outside must be
        // filled here.
        if (drawn != rect) screen.fillRect(rect, windowColour_);
        if (!drawn.isEmpty()) screen.drawImage(drawn.topLeft(), backing_, drawn);
    }
}

void TfrmSpoor::resizeEvent(QResizeEvent*) {
    FormPaint();
}

void TfrmSpoor::scrollContentsBy(int, int) {
    // The cells are drawn anew at the new position; no pixels are shifted. When the scroll came
    // from UpdateScrollBars, FormPaint is already running and just makes another pass.
    FormPaint();
}

void TfrmSpoor::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint delta = event->angleDelta();
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    if (amount == 0) return;
    const bool down = amount < 0;
    if (event->modifiers() & Qt::ControlModifier) {
        // Goes through the slider, which holds the value in its range and whose change handler
        // sets the zooms and paints: one turn down takes 100 to 90.
        tbZoom_->setValue(tbZoom_->value() + (down ? -ZoomWheelStep : ZoomWheelStep));
        return;
    }
    QScrollBar* bar =
        (event->modifiers() & Qt::ShiftModifier) ? horizontalScrollBar() : verticalScrollBar();
    // One event moves by one cell, the bar's single step, however large its delta is.
    bar->setValue(bar->value() + (down ? bar->singleStep() : -bar->singleStep()));
}

void TfrmSpoor::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // The sheets of the window's style come with its first showing, a missing one's message too.
    LoadStyleSymbols(appearance_.Style);
    // The window counts as visible now, so this paint hands a waiting restored scroll position to
    // the scroll bars.
    FormPaint();
}

void TfrmSpoor::closeEvent(QCloseEvent* event) {
    // The window goes; its menu entry at once.
    delete windowMenuItem_;
    // Deleting the action also takes it out of the window menu. The pointer is cleared so that a
    // second close deletes nothing.
    windowMenuItem_ = nullptr;
    event->accept();
}
