/*
 * Shows the named signal-box panels, one tab each, in a track window. The selected tab leads to a
 * panel in the store; ShowPanel takes over its appearance and zoom, lets PlacePanel work out
 * offsets and zooms for the chosen placement, keeps the results and paints. The overrides for
 * scroll bars and cells follow the same split: at the top left the scroll bars move the plan, in
 * the other placements the stored offsets apply. Painting on a resize is held back until the show
 * event has placed the panel.
 */
#include "ui/Seinhuiswin.h"

#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabBar>
#include <algorithm>

#include "model/Opties.h"
#include "model/Seinhuis.h"
#include "platform/BinaryFile.h"
#include "ui/Hoofdwin.h"
#include "ui/Symbolen.h"

namespace {

// Compared with the horizontal zoom in percent: 50 still shows the grid, 49 does not.
constexpr int GridFromZoom = 50;

// Both numbers of a zoom are kept at least 1, so that a cell is never empty.
int16_t AtLeastOne(int zoom) {
    // The upper bound is the largest int16_t, so the cast cannot wrap: 40000 becomes 32767, and 0
    // becomes 1.
    return static_cast<int16_t>(std::clamp(zoom, 1, 32767));
}

}  // namespace

// The tab bar is a child of the viewport and so takes up part of the client area; that is why the
// heights and offsets below reckon with TabBarHeight.
TfrmSeinhuis::TfrmSeinhuis(THoofdForm& owner, int tabIndex)
    : TfrmSpoor(owner), tabControl_(new QTabBar(viewport())) {
    windowKind_ = SignalBoxWindowKind;
    setWindowTitle(QStringLiteral("Stellwerk"));
    if (WindowMenuItem()) WindowMenuItem()->setText(windowTitle());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabControl_->setObjectName(QStringLiteral("TabControl"));
    tabControl_->setExpanding(false);
    tabControl_->setDrawBase(true);
    tabControl_->setFixedHeight(TabBarHeight);
    tabControl_->move(0, 0);
    // The tabs are built once: panels named later show in windows opened afterwards.
    if (SignalBoxPanels) {
        for (const TSeinhuis& panel : SignalBoxPanels->Panels) {
            // Unnamed panels get no tab, so tab positions and panel indexes can differ: if only
            // panels 1 and 4 have names, they are tabs 0 and 1. The tab data carries the way back
            // to the panel.
            if (panel.Name.empty()) continue;
            const int tab = tabControl_->addTab(QString::fromStdString(panel.Name));
            tabControl_->setTabData(tab, QString::fromStdString(panel.IndexText));
        }
    }
    // Selected before the signal is connected, so that ShowPanel does not run from the
    // constructor. An index out of range leaves the bar's own selection.
    if (tabIndex >= 0 && tabIndex < tabControl_->count()) tabControl_->setCurrentIndex(tabIndex);
    connect(tabControl_, &QTabBar::currentChanged, this, &TfrmSeinhuis::TabControlChange);
}

int TfrmSeinhuis::TabIndex() const {
    return tabControl_->currentIndex();
}

int TfrmSeinhuis::SelectedPanel() const {
    const int tab = tabControl_->currentIndex();
    if (tab < 0 || tab >= TSeinhuizen::PanelCount) return -1;
    bool isNumber = false;
    const int panel = tabControl_->tabData(tab).toString().toInt(&isNumber);
    // Text that is no number counts as panel 0, while a number outside the store gives -1.
    const int p = isNumber ? panel : 0;
    return p >= 0 && p < TSeinhuizen::PanelCount ? p : -1;
}

// The pointer leads into the store and is not owned here; callers fetch it anew for each use.
const TSeinhuis* TfrmSeinhuis::Panel() const {
    const int p = SelectedPanel();
    if (p < 0 || !SignalBoxPanels) return nullptr;
    return &SignalBoxPanels->Panels[p];
}

CellRect TfrmSeinhuis::PanelCells() const {
    const TSeinhuis* panel = Panel();
    if (!panel) return {};
    const PanelCellRect& r = panel->CellRect;
    return {r.Left, r.Top, r.Right, r.Bottom};
}

QSize TfrmSeinhuis::SymbolSize() const {
    int width = 0;
    int height = 0;
    GetSymbolSize(appearance_.Style, width, height);
    return {width, height};
}

PanelPlacement TfrmSeinhuis::PlacePanel(int placement, QSize client, int tabHeight,
                                        const CellRect& cells, QSize cell, QSize symbol,
                                        int zoomX, int zoomY) {
    // Both edges belong to the panel: Left 3 and Right 12 make 10 columns.
    const int columns = cells.Right - cells.Left + 1;
    const int rows = cells.Bottom - cells.Top + 1;
    PanelPlacement placed{0, tabHeight, zoomX, zoomY, std::nullopt};
    switch (placement) {
        case PLACEMENT_CENTRE:
            placed.offsetX = (client.width() - columns * cell.width()) / 2;
            // Centred in the room below the tab bar: a client 600 high, a bar of 25 and 10 rows of
            // 30 give (600 - 25 - 300) / 2 + 25 = 162. A panel wider than the client gets a
            // negative offsetX, so it is cut off on both sides.
            placed.offsetY = (client.height() - tabHeight - rows * cell.height()) / 2 + tabHeight;
            break;
        case PLACEMENT_FIT_WINDOW:
            // Here the window follows the panel: zooms and offsets stay at their starting values,
            // and ShowPanel resizes the frame to reach this client size.
            placed.client = QSize(columns * cell.width(), rows * cell.height() + tabHeight);
            break;
        case PLACEMENT_ZOOM_PLAN: {
            const int width = client.width();
            const int height = client.height() - tabHeight;
            if (columns <= 1 || rows <= 1 || symbol.width() <= 0 || symbol.height() <= 0 ||
                width <= 0 || height <= 0) {
                break;
            }
            // Multiplied by 100 first, because integer division would otherwise lose the fraction.
            // A width of 900, 10 columns and a symbol 20 wide give 90000 / 9 / 20 = 500 percent.
            const int zx = width * 100 / (columns - 1) / symbol.width();
            const int zy = height * 100 / (rows - 1) / symbol.height();
            // The smaller zoom serves both directions, which keeps the symbols' proportions.
            placed.zoomX = std::max(1, std::min(zx, zy));
            placed.zoomY = placed.zoomX;
            break;
        }
        default:
            break;
    }
    return placed;
}

void TfrmSeinhuis::ShowPanel() {
    const TSeinhuis* panel = Panel();
    if (!panel) return;
    // Has to come before SymbolSize, which reads the style from appearance_.
    appearance_ = panel->Appearance;
    zoomX_ = AtLeastOne(panel->ZoomX);
    zoomY_ = AtLeastOne(panel->ZoomY);
    const QSize symbol = SymbolSize();
    // A symbol 20 wide at zoom 75 gives a cell of 15; the lower bound catches small zooms that
    // would round down to 0.
    const QSize cell(std::max(1, symbol.width() * zoomX_ / 100),
                     std::max(1, symbol.height() * zoomY_ / 100));
    const PanelPlacement placed =
        PlacePanel(Options.PanelPlacement, viewport()->size(), TabBarHeight, PanelCells(), cell,
                   symbol, zoomX_, zoomY_);
    zoomX_ = AtLeastOne(placed.zoomX);
    zoomY_ = AtLeastOne(placed.zoomY);
    // Kept for PlaceCells, which uses them in all placements but the top left.
    placedOffsetX_ = placed.offsetX;
    placedOffsetY_ = placed.offsetY;
    if (placed.client) {
        // The frame grows or shrinks by what the client area lacks or has too much.
        QWidget* frame = parentWidget() ? parentWidget() : this;
        frame->resize(frame->size() + (*placed.client - viewport()->size()));
    }
    // The width is read after the frame may have been resized, so the bar spans the new client
    // area.
    tabControl_->setFixedWidth(std::max(0, viewport()->width()));
    FormPaint();
}

void TfrmSeinhuis::TabControlChange() {
    ShowPanel();
}

void TfrmSeinhuis::TakeViewSettings() {
    // The panel's own appearance and zoom apply, not the options', in every mode.
    if (const TSeinhuis* panel = Panel()) appearance_ = panel->Appearance;
    zoomX_ = AtLeastOne(zoomX_);
    zoomY_ = AtLeastOne(zoomY_);
}

void TfrmSeinhuis::UpdateScrollBars() {
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // With these placements the panel stands still; the values go back to 0 so that no scrolling
    // is left over from the top left placement.
    if (Options.PanelPlacement != PLACEMENT_TOP_LEFT) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        horizontal->setValue(0);
        vertical->setValue(0);
        return;
    }
    const CellRect cells = PanelCells();
    const QSize client = viewport()->size();
    const bool wide = (cells.Right - cells.Left + 1) * cellWidth_ > client.width();
    const bool tall = (cells.Bottom - cells.Top + 1) * cellHeight_ + TabBarHeight > client.height();
    setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Scrolling reaches across the whole plan, beyond the panel's own cells.
    horizontal->setRange(0, std::max(0, cellWidth_ * planWidth_ - client.width()));
    horizontal->setSingleStep(cellWidth_);
    // The page step is held at 1 or more even when the client area has no width.
    horizontal->setPageStep(std::max(1, client.width()));
    vertical->setRange(0, std::max(0, cellHeight_ * planHeight_ - client.height()));
    vertical->setSingleStep(cellHeight_);
    vertical->setPageStep(std::max(1, client.height()));
}

void TfrmSeinhuis::PlaceCells(QSize) {
    visibleCells_ = PanelCells();
    if (Options.PanelPlacement != PLACEMENT_TOP_LEFT) {
        offsetX_ = placedOffsetX_;
        offsetY_ = placedOffsetY_;
        return;
    }
    const int horizontal = horizontalScrollBar()->value();
    const int vertical = verticalScrollBar()->value();
    // The scroll value splits into whole cells and a rest: at 130 with cells 50 wide, the cells
    // shown move on by 130 / 50 = 2 columns and the drawing starts 130 % 50 = 30 pixels left of
    // the edge. Both cell sizes must be at least 1 here.
    offsetX_ = -(horizontal % cellWidth_);
    offsetY_ = TabBarHeight - (vertical % cellHeight_);
    const int columns = horizontal / cellWidth_;
    const int rows = vertical / cellHeight_;
    visibleCells_ = {visibleCells_.Left + columns, visibleCells_.Top + rows,
                     visibleCells_.Right + columns, visibleCells_.Bottom + rows};
}

bool TfrmSeinhuis::GridShown() const {
    const int style = appearance_.Style;
    return style != static_cast<int>(PanelStyle::Estw) &&
           style != static_cast<int>(PanelStyle::Iltis) && zoomX_ >= GridFromZoom;
}

void TfrmSeinhuis::FormDblClick() {
    const int panel = SelectedPanel();
    // Without a panel the double click is dropped in the operating modes too.
    if (panel < 0) return;
    if (mode_ == OperatingMode::EDIT) {
        SuppressTurnoutDrag = true;
        Owner().Editors().EditPanel(panel);
        return;
    }
    TrackDblClick();
}

void TfrmSeinhuis::WriteViewState(BinaryWriter& out) const {
    // This is the tab's position and not the panel's index, in the form the constructor takes;
    // without tabs it is -1.
    out.Write(static_cast<int16_t>(TabIndex()));
}

void TfrmSeinhuis::showEvent(QShowEvent* event) {
    // The panel's own paint is the first one; a frame that "Fenster anpassen" resizes on the
    // way is painted by it as well.
    QAbstractScrollArea::showEvent(event);
    if (Panel()) {
        ShowPanel();
    } else {
        FormPaint();
    }
    // Set last, so that a resize caused by ShowPanel on the way finds it still false and does not
    // paint a second time.
    shown_ = true;
}

void TfrmSeinhuis::hideEvent(QHideEvent* event) {
    shown_ = false;
    QAbstractScrollArea::hideEvent(event);
}

void TfrmSeinhuis::resizeEvent(QResizeEvent* event) {
    // The tab bar follows the width even while the window is hidden; only the painting waits.
    tabControl_->setFixedWidth(std::max(0, viewport()->width()));
    // A hidden window paints when it is shown.
    if (shown_) TfrmSpoor::resizeEvent(event);
}
