/*
 * Runs the tool window from which an element for the track plan is picked. Constant tables
 * describe what each tab offers, and Entry turns a position in them into a TrackCell. Painting
 * draws the current tab's cells with a context set up in the constructor; a left click copies the
 * cell under the mouse into ChosenElement and remembers its position for the red frame. Both use
 * DisplayRect and Pitch, so that a click hits the cell that is drawn there.
 */
#include "ui/Spoorelementen.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <array>
#include <span>

#include "model/Baan.h"
#include "model/Markers.h"
#include "model/Opties.h"
#include "operation/Klok.h"
#include "ui/Dpi.h"
#include "ui/Symbolen.h"

// Set by the constructor and cleared by the destructor of the palette it names.
TfrmSpoorelementen* frmSpoorelementen = nullptr;
// Column and row of the last pick, -1 before the first one. The tab is not recorded, and changing
// tabs leaves both values as they are.
int PaletteSelectionColumn = -1;
int PaletteSelectionRow = -1;

namespace {

// The start of a cell: glyph, element kind and the orientation and state word.
struct PaletteEntry {
    uint8_t glyph = 0;
    int16_t kind = 0;
    // Values left out in the tables are 0, so {4, 0} has orientation 0.
    int16_t orientation = 0;
};
// Painting passes over it, but Entry still returns it, so a click there chooses an empty cell.
constexpr PaletteEntry Nil = {};  // an empty position

// clang-format off
constexpr std::array<PaletteEntry, 9 * 12> TrackTab = {{
    {4, 0},  {10, 0}, {7, 0},  {13, 0}, Nil, {4, 0, 3},  {10, 0, 3}, {7, 0, 3},  {13, 0, 3},
    {3, 0},  {5, 0},  {6, 0},  {14, 0}, Nil, {3, 0, 3},  {5, 0, 3},  {6, 0, 3},  {14, 0, 3},
    {11, 0}, {9, 0},  {8, 0},  {12, 0}, Nil, {11, 0, 3}, {9, 0, 3},  {8, 0, 3},  {12, 0, 3},
    {15, 0}, {16, 0}, {17, 0}, {18, 0}, Nil, {19, 0},    {20, 0},    {0, 0, 3},  {0, 0, 3},
    {51, 0}, {52, 0}, {53, 0}, {54, 0}, Nil, {51, 0, 3}, {52, 0, 3}, {53, 0, 3}, {54, 0, 3},
    Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil,
    {21, 2}, {22, 2}, {30, 2}, {29, 2}, Nil, {37, 2}, {38, 2}, {39, 2}, {40, 2},
    {34, 2}, {33, 2}, {25, 2}, {26, 2}, Nil, {41, 2}, {42, 2}, {43, 2}, {44, 2},
    {24, 2}, {23, 2}, {32, 2}, {31, 2}, Nil, {45, 2}, {46, 2}, {47, 2}, {48, 2},
    {28, 2}, {27, 2}, {35, 2}, {36, 2}, Nil, {49, 2}, {50, 2}, Nil,      Nil,
    {60, 2}, {59, 2}, {55, 2}, {56, 2}, Nil, {57, 2}, {61, 2}, {58, 2}, {62, 2},
    {68, 2}, {67, 2}, {63, 2}, {64, 2}, Nil, {65, 2}, {69, 2}, {66, 2}, {70, 2},
}};

// Entries count row by row, nine to a palette row, whatever the line breaks: the first palette row
// here fills two lines. An array takes fewer entries than its size and fills up with empty ones at
// the end, so a forgotten Nil shifts everything after it without a compile error.
constexpr std::array<PaletteEntry, 9 * 10> SignalTab = {{
    {4, 2, 0x04}, {4, 2, 0x08}, Nil, {4, 2, 0x17}, {4, 2, 0x1B}, {4, 2, 0x1F}, {4, 2, 0x23},
    {4, 2, 0x27}, {4, 2, 0x2B},
    {4, 2, 0x0C}, {4, 2, 0x10}, Nil, {4, 2, 0x2F}, {4, 2, 0x33}, {4, 2, 0x37}, Nil, Nil, Nil,
    Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil,
    {4, 1}, {10, 1, 0x02}, {4, 28}, {10, 28, 0x02}, {4, 28, 0x01}, {10, 28, 0x03}, Nil, Nil, Nil,
    {4, 1, 0x04}, {10, 1, 0x06}, {4, 28, 0x04}, {10, 28, 0x06}, {4, 28, 0x05}, {10, 28, 0x07},
    Nil, Nil, Nil,
    {4, 65}, {10, 65, 0x02}, {4, 66}, {10, 66, 0x02}, Nil, Nil, Nil, Nil, Nil,
    {4, 65, 0x04}, {10, 65, 0x06}, {4, 66, 0x04}, {10, 66, 0x06}, Nil, Nil, Nil, Nil, Nil,
    Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil, Nil,
    {4, 16}, {10, 16}, Nil, {0, 53}, {4, 2, 0x7C}, Nil, Nil, Nil, Nil,
    {4, 71}, {4, 71, 0x04}, Nil, Nil, Nil, Nil, Nil, Nil, Nil,
}};

constexpr std::array<PaletteEntry, 6 * 10> ExtraTab = {{
    {4, 24},       {10, 24, 0x02}, {4, 24, 0x08}, {4, 10},       {10, 10, 0x02}, {4, 9},
    {4, 24, 0x04}, {10, 24, 0x06}, {10, 24, 0x09}, {4, 10, 0x04}, {10, 10, 0x06}, {10, 9, 0x02},
    {4, 22},       {10, 22, 0x02}, {4, 22, 0x04}, {10, 22, 0x06}, {4, 71},       {4, 71, 0x04},
    {4, 11},       Nil,             Nil,            Nil,            Nil,             Nil,
    {4, 51},       Nil,             {10, 11},      {10, 51},      {4, 74},        Nil,
    {0, 33},       {0, 30},        {0, 3},        {4, 36},       {4, 37},        {4, 67},
    {4, 49},       {4, 56},        Nil,            {4, 76},       {4, 77, 0x03},  {4, 78},
    {4, 4},        {10, 4},        {4, 8},        {10, 8},       {0, 79},        Nil,
    {4, 5},        {10, 5},        {4, 6},        {10, 6},       {4, 7},         {10, 7},
    {4, 21},       {10, 21},       {4, 23},       {10, 23},      Nil,             Nil,
}};

// All of these have glyph 0 and differ from an empty position by their kind alone, which is why
// paintEvent tests both fields before it skips a cell.
constexpr std::array<PaletteEntry, 6 * 7> AuxKeyTab = {{
    {0, 35}, {0, 26}, {0, 31}, {0, 32}, {0, 41}, {0, 43},
    {0, 29}, {0, 40}, {0, 54}, {0, 55}, {0, 61}, {0, 44},
    {0, 25}, {0, 27}, {0, 34}, {0, 68}, {0, 62}, {0, 42},
    {0, 50}, {0, 75}, {0, 72}, {0, 81}, {0, 82}, Nil,
    {0, 39}, {0, 38}, {0, 48}, {0, 52}, {0, 63}, {0, 33},
    {0, 57}, {0, 58}, {0, 59}, {0, 60}, {0, 64}, {0, 45},
    {0, 69}, {0, 70}, {0, 73}, Nil,      {0, 80}, Nil,
}};
// clang-format on

struct PaletteTab {
    const char* caption;
    const char* hint;
    int columns;
    int rows;
    // A view of one of the tables above, stored row by row.
    std::span<const PaletteEntry> entries;
};

// The constructor adds the tabs in this order, so a tab's index in the bar is its index here.
// Columns times rows has to equal the length of the table: Entry checks a position against these
// two numbers and not against the span.
const std::array<PaletteTab, TfrmSpoorelementen::TabCount> Tabs = {{
    {"Gleise", "Gleiselemente und Weichen", 9, 12, TrackTab},
    {"Signale und Tasten",
     "Signale\nvlnr:\nForm-Blocksignal\nForm-Einfahr bzw Ausfahrsignal\nBlocksignal\n"
     "Einfahrsignal\nAusfahrsignal\n2. Reihe:\nFormvorsignal\nForm-gleissperrsignal\nVorsignal\n"
     "SperrSignal\nEntkupplungsgleis",
     9, 10, SignalTab},
    {"Extra", "Extra", 6, 10, ExtraTab},
    {"Aussentasten", "Hilfstasten", 6, 7, AuxKeyTab},
}};

// The three signal forms that stand at another element are offered in style 1 only.
bool OfferedInStyle(const TrackCell& cell, int style) {
    // The mask drops the two lowest bits, so the signal entries 0x2F, 0x33 and 0x37 give 44, 48
    // and 52 and are left out in styles 4 and 5.
    const int form = cell.Orientation & 0x7C;
    return style == 1 || style == 2 || (form != 44 && form != 48 && form != 52);
}

// The palette is drawn in style 1, 4 or 5; an option of 2, for example, shows it in style 1.
int PaletteStyleOf(int optionsStyle) {
    return optionsStyle == 4 || optionsStyle == 5 ? optionsStyle : 1;
}

}  // namespace

TfrmSpoorelementen::TfrmSpoorelementen(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint),
      tabControl_(new QTabBar(this)),
      paletteStyle_(PaletteStyleOf(Options.DefaultAppearance.Style)) {
    setWindowTitle(QStringLiteral("Gleiselemente"));
    setObjectName(QStringLiteral("frmSpoorelementen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the element number is reset; the other fields of ChosenElement keep what they held.
    ChosenElement.Element = -1;
    tabControl_->setObjectName(QStringLiteral("TabControl"));
    for (const PaletteTab& tab : Tabs)
        tabControl_->addTab(QString::fromUtf8(tab.caption));
    // Connected after the tabs are added: the first tab changes the current index, which would
    // call TabControlChange while the window is still being set up.
    connect(tabControl_, &QTabBar::currentChanged, this, &TfrmSpoorelementen::TabControlChange);
    GetSymbolSize(paletteStyle_, symbolWidth_, symbolHeight_);
    // A copy, so that the palette's style can differ without changing the options.
    appearance_ = Options.DefaultAppearance;
    appearance_.Style = static_cast<int16_t>(paletteStyle_);
    context_.stores = {.turnouts = Turnouts,
                       .blocks = Blocks,
                       .sensors = Sensors,
                       .auxKeys = AuxKeys,
                       .texts = LayoutTexts,
                       .markers = &Markers,
                       .clockMinutesOfDay = [] { return ModelClock ? ModelClock->MinutesOfDay() : 0; },
                       .clicks = ClickEntry,
                       .options = &Options};
    // Points into this object, so the context must not outlive the palette.
    context_.appearance = &appearance_;
    context_.style = paletteStyle_;
    ShowTabHint();
    frmSpoorelementen = this;
    // Stays at the end, because the show event works out the window's size from the symbol size
    // set above.
    show();
}

TfrmSpoorelementen::~TfrmSpoorelementen() {
    // A palette built later may have taken the pointer over; it is left alone then.
    if (frmSpoorelementen == this) frmSpoorelementen = nullptr;
}

std::optional<TrackCell> TfrmSpoorelementen::Entry(int tab, int column, int row) {
    if (tab < 0 || tab >= TabCount) return std::nullopt;
    const PaletteTab& table = Tabs[tab];
    if (column < 0 || row < 0 || column >= table.columns || row >= table.rows) return std::nullopt;
    // Column 2 of row 1 in a tab of nine columns is entry 1 * 9 + 2 = 11.
    const PaletteEntry& entry = table.entries[row * table.columns + column];
    TrackCell cell;
    cell.Glyph = entry.glyph;
    cell.Kind = entry.kind;
    cell.Orientation = entry.orientation;
    // The cell is a pattern and belongs to no element or block of the layout yet.
    cell.Element = -1;
    cell.Block = -1;
    return cell;
}

int TfrmSpoorelementen::Columns(int tab) {
    // A tab out of range throws std::out_of_range here, where Entry answers with nullopt.
    return Tabs.at(tab).columns;
}

int TfrmSpoorelementen::Rows(int tab) {
    return Tabs.at(tab).rows;
}

QRect TfrmSpoorelementen::DisplayRect() const {
    // The area starts below the tab bar and leaves 5 pixels free at the right and at the bottom.
    const int top = tabControl_->height();
    return {0, top, width() - 5, height() - 5 - top};
}

void TfrmSpoorelementen::FormShow() {
    const QSize pitch = Pitch();
    // Tab 0 has the largest table, 9 by 12, so a window sized for it has room for the others and
    // need not change with the tab.
    const int columns = Columns(0);
    const int rows = Rows(0);
    resize(ScaleByDpi(20) + columns * pitch.width(), ScaleByDpi(40) + rows * pitch.height());
    // Follows the resize, as it takes the new width.
    tabControl_->resize(width() - 5, tabControl_->sizeHint().height());
}

void TfrmSpoorelementen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TfrmSpoorelementen::closeEvent(QCloseEvent* event) {
    // Closing only hides the palette; the other edit tools delete it.
    event->accept();
}

void TfrmSpoorelementen::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    // WA_OpaquePaintEvent keeps Qt from clearing the background, so the whole window has to be
    // filled here.
    canvas.fillRect(rect(), palette().window());
    const QRect display = DisplayRect();
    canvas.fillRect(display, palette().base());
    const QSize pitch = Pitch();
    canvas.setPen(Qt::gray);
    // The <= adds the line that closes the last whole cell. The grid fills the display area, also
    // where the tab's table has ended.
    for (int i = 0; i <= display.width() / pitch.width(); ++i) {
        const int x = display.left() + pitch.width() * i;
        canvas.drawLine(x, display.top(), x, display.bottom());
    }
    for (int j = 0; j <= display.height() / pitch.height(); ++j) {
        const int y = display.top() + pitch.height() * j;
        canvas.drawLine(display.left(), y, display.right(), y);
    }
    const int tab = tabControl_->currentIndex();
    for (int row = 0; row < Rows(tab); ++row) {
        for (int column = 0; column < Columns(tab); ++column) {
            TrackCell cell = *Entry(tab, column, row);
            // Only the painted copy gets element 0; a click fetches the entry anew and keeps -1.
            if (cell.Kind == KindConnection) cell.Element = 0;
            if (!OfferedInStyle(cell, paletteStyle_)) cell.Clear();
            if (cell.Glyph == 0 && cell.Kind == 0) continue;
            // One pixel is left free on each side so that the grid lines stay visible: a pitch of
            // 32 gives a picture of 30.
            const QRect target(display.left() + pitch.width() * column + 1,
                               display.top() + pitch.height() * row + 1, pitch.width() - 2,
                               pitch.height() - 2);
            DrawTrackCell(cell, canvas, target, context_, 0, true, true);
        }
    }
    // Drawn after the cells, so that no picture covers the frame.
    if (framed_) DrawFrame(canvas, *framed_, Qt::red);
    ShowTabHint();
}

void TfrmSpoorelementen::ShowTabHint() {
    // Needs the tabs to be in the bar already, because without any the current index is -1.
    tabControl_->setToolTip(QString::fromUtf8(Tabs[tabControl_->currentIndex()].hint));
}

void TfrmSpoorelementen::DrawFrame(QPainter& canvas, QPoint position, const QColor& colour) const {
    const QRect display = DisplayRect();
    const QSize pitch = Pitch();
    canvas.setPen(colour);
    // Without a brush the picture inside the frame stays visible. The outline comes out one pixel
    // larger than the size passed, so pitch + 1 covers pitch + 2 pixels.
    canvas.setBrush(Qt::NoBrush);
    // A rectangle of the pitch plus two, outline only.
    canvas.drawRect(display.left() + pitch.width() * position.x(),
                    display.top() + pitch.height() * position.y(), pitch.width() + 1,
                    pitch.height() + 1);
}

void TfrmSpoorelementen::mousePressEvent(QMouseEvent* event) {
    event->accept();
    FormMouseDown(event->button(), event->position().toPoint());
}

void TfrmSpoorelementen::FormMouseDown(Qt::MouseButton button, QPoint point) {
    if (button != Qt::LeftButton) return;
    const QRect display = DisplayRect();
    // Has to be tested before the division, which rounds towards zero: a point just above the grid
    // would otherwise count as row 0.
    if (point.x() < display.left() || point.y() < display.top()) return;
    const QSize pitch = Pitch();
    const int column = (point.x() - display.left()) / pitch.width();
    // With the grid starting at 30 and a pitch of 20, a click at y 75 gives 45 / 20 = row 2.
    const int row = (point.y() - display.top()) / pitch.height();
    // Outside the tab's table there is nothing to pick.
    const std::optional<TrackCell> entry = Entry(tabControl_->currentIndex(), column, row);
    // The earlier choice and its frame stay as they are.
    if (!entry) return;
    ChosenElement = *entry;
    PaletteSelectionColumn = column;
    PaletteSelectionRow = row;
    framed_ = QPoint(column, row);
    update();
}

void TfrmSpoorelementen::TabControlChange() {
    // The chosen element stays; its frame does not come back.
    framed_.reset();
    ShowTabHint();
    update();
}
