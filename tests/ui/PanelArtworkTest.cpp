// The panel artwork of every style, looked at in pixels: track that joins across cells,
// numbers that keep clear of the lamps, and labels that stay inside their cell.

#include <QFile>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "model/TrackPlan.h"
#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

QColor PanelBackground(int style) {
    return ColourFromWindows(GetPanelBackgroundColour(style));
}

// How far a pixel's colour lies from the panel's ground, in its most different channel.
int Contrast(QColor pixel, QColor background) {
    return std::max({std::abs(pixel.red() - background.red()),
                     std::abs(pixel.green() - background.green()),
                     std::abs(pixel.blue() - background.blue())});
}

// The panel's ground, give or take the faint shading of its tiles: near enough that the mixed
// edge of a white line on a black band over a dark ground still counts as track.
bool IsBackground(QColor pixel, QColor background) {
    return Contrast(pixel, background) <= 24;
}

struct Zoomed {
    int style;
    int zoom;
};

void PrintTo(const Zoomed& c, std::ostream* out) {
    *out << "style " << c.style << " zoom " << c.zoom;
}

// One piece of track: the cell it lies in and its glyph, or a block label (a double cell).
struct Piece {
    int column;
    int row;
    int glyph;
    int kind = 0;
};

// Paths along the track's centre line, in cell units, through the points where neighbouring
// cells meet. Each path is a line of points; a quarter circle is given by its points.
struct Route {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::vector<QPointF>> lines;
};

// The quarter circle round the corner `corner` from the middle of the side below it to the
// middle of the side to its right, as the two-track cell's first track runs.
std::vector<QPointF> QuarterRound(QPointF corner) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 24; ++i) {
        const double angle = std::numbers::pi / 2 * i / 24;
        points.push_back(corner + QPointF(0.5 * std::sin(angle), 0.5 * std::cos(angle)));
    }
    return points;
}

std::vector<QPointF> Joined(std::vector<QPointF> a, const std::vector<QPointF>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The paths, cell by cell (o a cell on the path, = a block label over two cells, x a
// two-track cell):
//   o....      oo...      ooo..      .o...      o==o
//   .o...      ..o..      ..o..      ox...
//   ..o..      ...oo      ...oo
//   ...o.
//   ....o
const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        {"diagonal of five cells",
         {{0, 0, 7}, {1, 1, 7}, {2, 2, 7}, {3, 3, 7}, {4, 4, 7}},
         {{{0.5, 0.5}, {4.5, 4.5}}}},
        {"curves into straights",
         {{0, 0, 4}, {1, 0, 5}, {2, 1, 7}, {3, 2, 6}, {4, 2, 4}},
         {{{0.5, 0.5}, {1.5, 0.5}, {3.5, 2.5}, {4.5, 2.5}}}},
        {"a turnout's diverging leg",
         {{0, 0, 4}, {1, 0, 22}, {2, 0, 4}, {2, 1, 7}, {3, 2, 6}, {4, 2, 4}},
         {{{0.5, 0.5}, {1.5, 0.5}, {3.5, 2.5}, {4.5, 2.5}}}},
        {"a two-track cell's curve",
         {{0, 1, 4}, {1, 1, 19}, {1, 0, 10}},
         {Joined(Joined({{0.5, 1.5}}, QuarterRound({1, 1})), {{1.5, 0.5}})}},
        // The label covers the track in its middle; the track runs on from its two ends.
        {"a block label's ends",
         {{0, 0, 4}, {1, 0, 4, 11}, {3, 0, 4}},
         {{{0.5, 0.5}, {1.08, 0.5}}, {{2.92, 0.5}, {3.5, 0.5}}}},
    };
    return routes;
}

class TrackJoins : public TekenTest, public ::testing::WithParamInterface<Zoomed> {
  protected:
    void SetUp() override {
        TekenTest::SetUp();
        const auto [style, zoom] = GetParam();
        context.sheets = nullptr;
        context.style = style;
        context.zoom = zoom;
        appearance.Style = static_cast<int16_t>(style);
        size = context.CellSize();
        background = PanelBackground(style);
    }

    // The pieces laid on a plan, and every cell of the window's 6 x 6 cells drawn from it as
    // the track window does: an empty cell only where it carries part of a neighbour's track.
    QImage DrawPieces(const std::vector<Piece>& pieces) {
        plan.Clear();
        context.stores.plan = &plan;
        for (const Piece& piece : pieces)
            plan.At(piece.row, piece.column) = Cell(piece.glyph, piece.kind);
        return DrawPlan();
    }

    QImage DrawPlan() {
        QImage window(size.width() * 6, size.height() * 6, QImage::Format_RGB32);
        window.fill(background);
        QPainter canvas(&window);
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 6; ++column) DrawPlanCell(canvas, row, column);
        return window;
    }

    void DrawPlanCell(QPainter& canvas, int row, int column) {
        TrackCell& cell = plan.At(row, column);
        const QRect target(QPoint(column * size.width(), row * size.height()), size);
        if (cell.Glyph == 0 && cell.Kind == 0 && !CrossedCorners(plan, row, column)) return;
        // The right half of a block label is drawn by the label.
        if (column > 0 && IsDoubleCell(plan.At(row, column - 1))) return;
        DrawTrackCell(cell, canvas, target, context);
    }

    // The width the style's straight track shows across the middle of its cell, counting the
    // pixels that stand out clearly from the ground (not the soft edge of a scaled stroke).
    int StrokeWidth() {
        const QImage straight = DrawPieces({{0, 0, 4}});
        const auto clear = [&](int y) {
            return Contrast(straight.pixelColor(size.width() / 2, y), background) > 64;
        };
        int top = size.height() / 2;
        int bottom = top;
        while (top > 0 && clear(top - 1)) --top;
        while (bottom + 1 < size.height() && clear(bottom + 1)) ++bottom;
        return bottom - top + 1;
    }

    QSize size;
    QColor background;
    RAILPLAN plan;
};

// Across the whole width of the stroke, all along the centre line up to and over each cell
// edge and corner, every pixel shows track: a stroke cut short, narrowed or moved off the line
// at an edge leaves ground there, and a diagonal pinched to a point where it crosses a corner
// leaves ground in the two cells beside the corner. The outermost pixel on each side may be
// mixed with the ground. A stroke scaled down to a pixel or less is a staircase of pixels:
// there every point of the centre line has track within a pixel.
TEST_P(TrackJoins, KeepTheirFullWidthOverEveryCellEdgeAndCorner) {
    const double half = StrokeWidth() / 2.0 - 1.0;
    const double reach = std::max(half, 1.0);
    for (const Route& route : Routes()) {
        const QImage window = DrawPieces(route.pieces);
        int checked = 0;
        for (const std::vector<QPointF>& line : route.lines)
            for (size_t i = 0; i + 1 < line.size(); ++i) {
                const QPointF from(line[i].x() * size.width(), line[i].y() * size.height());
                const QPointF to(line[i + 1].x() * size.width(),
                                 line[i + 1].y() * size.height());
                const QPointF along = to - from;
                const double length2 = QPointF::dotProduct(along, along);
                const int margin = static_cast<int>(reach) + 1;
                const QRect box = QRectF(from, to).normalized().toAlignedRect().adjusted(
                    -margin, -margin, margin, margin);
                if (half < 1.0) {
                    for (double s = 0; s <= 1; s += 0.5 / std::sqrt(length2)) {
                        const QPointF at = from + along * s;
                        bool track = false;
                        for (int y = int(at.y()) - 1; y <= int(at.y()) + 1; ++y)
                            for (int x = int(at.x()) - 1; x <= int(at.x()) + 1; ++x)
                                track = track ||
                                        (QLineF(at, QPointF(x + 0.5, y + 0.5)).length() <= reach &&
                                         window.rect().contains(x, y) &&
                                         !IsBackground(window.pixelColor(x, y), background));
                        ++checked;
                        ASSERT_TRUE(track) << route.name << ": no track near " << at.x() << ","
                                           << at.y();
                    }
                    continue;
                }
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        const QPointF centre(x + 0.5, y + 0.5);
                        const double t = QPointF::dotProduct(centre - from, along) / length2;
                        if (t < 0 || t > 1) continue;
                        const QPointF foot = from + along * t;
                        if (QLineF(foot, centre).length() > half) continue;
                        ++checked;
                        ASSERT_FALSE(IsBackground(window.pixelColor(x, y), background))
                            << route.name << ": ground at " << x << "," << y << ", "
                            << QLineF(foot, centre).length() << " pixels off the centre line";
                    }
            }
        EXPECT_GT(checked, 0) << route.name;
    }
}

// Each of the four cells round the corner a diagonal crosses, drawn again alone over a spoilt
// picture of itself, comes back exactly as the whole plan drew it: a repaint of any one of
// them keeps the join, whatever state the track shows.
TEST_P(TrackJoins, ComeBackWholeWhenAnyCellRoundTheCornerIsDrawnAgain) {
    // The upper part of the diagonal is occupied, the lower part free: the corner between
    // them shows both colours.
    SetBlock(0, true, 0);
    DrawPieces(Routes().front().pieces);
    for (TrackCell* upper : {&plan.At(0, 0), &plan.At(1, 1)}) upper->Block = 0;
    const QImage whole = DrawPlan();
    for (const auto& [row, column] : {std::pair{1, 1}, {2, 2}, {1, 2}, {2, 1}}) {
        QImage window = whole;
        QPainter canvas(&window);
        const QRect target(QPoint(column * size.width(), row * size.height()), size);
        canvas.fillRect(target, Qt::magenta);
        DrawPlanCell(canvas, row, column);
        canvas.end();
        EXPECT_EQ(window, whole) << "cell " << row << "," << column;
    }
}

// Zooms over the track window's range, down to the smallest it paints, and between the steps.
INSTANTIATE_TEST_SUITE_P(
    Styles, TrackJoins,
    ::testing::ValuesIn([] {
        std::vector<Zoomed> cases;
        for (int style = 0; style < 8; ++style)
            for (const int zoom : {100, 50, 20, 70, 130, 200}) cases.push_back({style, zoom});
        return cases;
    }()),
    PrintedCaseName());

// The lamps the generator recorded for a signal sheet, by (column, row).
std::multimap<std::pair<int, int>, QRectF> LampsOf(const SymbolSheetEntry& sheet) {
    std::multimap<std::pair<int, int>, QRectF> lamps;
    QFile file(QString::fromStdString(LampFileName(sheet)));
    if (!file.open(QIODevice::ReadOnly)) return lamps;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().simplified().split(' ');
        if (f.size() != 6) continue;
        lamps.insert({{f[0].toInt(), f[1].toInt()},
                      QRectF(f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble())});
    }
    return lamps;
}

const SymbolSheetEntry* EntryNamed(const std::string& name) {
    for (const SymbolSheetEntry& sheet : SymbolSheetTable)
        if (std::to_string(sheet.style) + "/" + RoleName(sheet.role) == name) return &sheet;
    return nullptr;
}

class SignalNumbers : public TekenTest, public ::testing::WithParamInterface<int> {};

// The pixels the number changes lie outside every lamp of the signal picture under it.
TEST_P(SignalNumbers, CoverNoLamp) {
    const int style = GetParam();
    constexpr int Signal = 11;  // shown as "12"
    int lampsSeen = 0;
    for (const int subtype : {5, 6, 7, 9})
        for (const int position : {0, 1})
            for (int orientation = 0; orientation < 4; ++orientation) {
                DefineAccessory(Signal, subtype == 9 ? TURNOUT_SPERRSIGNAL : TURNOUT_ENTRY_SIGNAL,
                                position);
                const TrackCell cell =
                    Cell(orientation % 2 == 0 ? 10 : 4, 2, Signal, -1, subtype << 2 | orientation);
                appearance.TurnoutNumberDisplay = 0;
                const QImage bare = Draw(cell, style);
                std::vector<SheetCall> calls = recorder.calls;
                appearance.TurnoutNumberDisplay = 1;
                const QImage numbered = Draw(cell, style);
                const auto head = std::find_if(calls.begin(), calls.end(), [](const SheetCall& c) {
                    return c.mode == SRCCOPY && c.sheet.find("signal") != std::string::npos;
                });
                ASSERT_NE(head, calls.end());
                const SymbolSheetEntry* sheet = EntryNamed(head->sheet);
                ASSERT_NE(sheet, nullptr) << head->sheet;
                const auto lamps = LampsOf(*sheet);
                ASSERT_FALSE(lamps.empty()) << LampFileName(*sheet);
                const auto [first, last] = lamps.equal_range({head->column, head->row});
                int changed = 0;
                for (int y = 0; y < numbered.height(); ++y)
                    for (int x = 0; x < numbered.width(); ++x) {
                        if (numbered.pixel(x, y) == bare.pixel(x, y)) continue;
                        ++changed;
                        for (auto lamp = first; lamp != last; ++lamp)
                            ASSERT_FALSE(lamp->second.contains(QPointF(x + 0.5, y + 0.5)))
                                << "subtype " << subtype << " orientation " << orientation
                                << " position " << position << ": the number covers a lamp at " << x
                                << "," << y;
                    }
                EXPECT_GT(changed, 0);
                lampsSeen += static_cast<int>(std::distance(first, last));
            }
    EXPECT_GT(lampsSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, SignalNumbers, ::testing::Range(0, 8), PrintedCaseName());

// EBP has no label band: the block's name sits in the middle of the cell, whole.
TEST_F(TekenTest, AnEbpBlockNameLiesInsideItsCell) {
    context.sheets = nullptr;
    const QImage track = Draw(Cell(4), 6);
    const QImage named = Draw(Cell(4, 67), 6);
    QRect changed;
    for (int y = 0; y < named.height(); ++y)
        for (int x = 0; x < named.width(); ++x)
            if (named.pixel(x, y) != track.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_GT(changed.top(), 0);
    EXPECT_LT(changed.bottom(), named.height() - 1);
    EXPECT_GT(changed.left(), 0);
    EXPECT_LT(changed.right(), named.width() - 1);
    EXPECT_NEAR(changed.center().y(), named.height() / 2.0, 2);
}

}  // namespace
