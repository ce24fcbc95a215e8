// The panel artwork of every style, looked at in pixels: track that joins across cells,
// numbers that keep clear of the lamps, and labels that stay inside their cell.

#include <QFile>
#include <QPainter>
#include <cmath>

#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

QColor PanelBackground(int style) {
    return ColourFromWindows(GetPanelBackgroundColour(style));
}

bool IsBackground(QColor pixel, QColor background) {
    return std::abs(pixel.red() - background.red()) <= 48 &&
           std::abs(pixel.green() - background.green()) <= 48 &&
           std::abs(pixel.blue() - background.blue()) <= 48;
}

struct Zoomed {
    int style;
    int zoom;
};

void PrintTo(const Zoomed& c, std::ostream* out) {
    *out << "style " << c.style << " zoom " << c.zoom;
}

// One piece of track: the cell it lies in and its glyph.
struct Piece {
    int column;
    int row;
    int glyph;
};

// A path along the track's centre line, in cell units: from centre to centre through the
// points where neighbouring cells meet.
struct Route {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<QPointF> line;
};

// The three paths, cell by cell (o a cell on the path):
//   o....      oo...      ooo..
//   .o...      ..o..      ..o..
//   ..o..      ...oo      ...oo
//   ...o.
//   ....o
const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        {"diagonal of five cells",
         {{0, 0, 7}, {1, 1, 7}, {2, 2, 7}, {3, 3, 7}, {4, 4, 7}},
         {{0.5, 0.5}, {4.5, 4.5}}},
        {"curves into straights",
         {{0, 0, 4}, {1, 0, 5}, {2, 1, 7}, {3, 2, 6}, {4, 2, 4}},
         {{0.5, 0.5}, {1.5, 0.5}, {3.5, 2.5}, {4.5, 2.5}}},
        {"a turnout's diverging leg",
         {{0, 0, 4}, {1, 0, 22}, {2, 0, 4}, {2, 1, 7}, {3, 2, 6}, {4, 2, 4}},
         {{0.5, 0.5}, {1.5, 0.5}, {3.5, 2.5}, {4.5, 2.5}}},
    };
    return routes;
}

class TrackJoins : public TekenTest, public ::testing::WithParamInterface<Zoomed> {};

// Every pixel on the centre line within two pixels of a cell edge or corner shows track.
TEST_P(TrackJoins, WithoutAGapAtAnyCellEdgeOrCorner) {
    const auto [style, zoom] = GetParam();
    context.sheets = nullptr;
    context.style = style;
    context.zoom = zoom;
    appearance.Style = static_cast<int16_t>(style);
    const QSize size = context.CellSize();
    const QColor background = PanelBackground(style);
    for (const Route& route : Routes()) {
        QImage window(size.width() * 6, size.height() * 6, QImage::Format_RGB32);
        window.fill(background);
        {
            QPainter canvas(&window);
            for (const Piece& piece : route.pieces) {
                TrackCell cell = Cell(piece.glyph);
                DrawTrackCell(
                    cell, canvas,
                    QRect(QPoint(piece.column * size.width(), piece.row * size.height()), size),
                    context);
            }
        }
        int checked = 0;
        for (size_t i = 0; i + 1 < route.line.size(); ++i) {
            const QPointF from(route.line[i].x() * size.width(), route.line[i].y() * size.height());
            const QPointF to(route.line[i + 1].x() * size.width(),
                             route.line[i + 1].y() * size.height());
            const double length = QLineF(from, to).length();
            for (double s = 0; s <= length; s += 0.25) {
                const QPointF at = from + (to - from) * (s / length);
                const double dx = std::remainder(at.x(), size.width());
                const double dy = std::remainder(at.y(), size.height());
                if (std::abs(dx) > 2 && std::abs(dy) > 2) continue;  // not near an edge
                const QPoint pixel(static_cast<int>(at.x()), static_cast<int>(at.y()));
                ++checked;
                ASSERT_FALSE(IsBackground(window.pixelColor(pixel), background))
                    << route.name << ": background at " << pixel.x() << "," << pixel.y();
            }
        }
        EXPECT_GT(checked, 10) << route.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, TrackJoins,
                         ::testing::Values(Zoomed{0, 100}, Zoomed{0, 50}, Zoomed{1, 100},
                                           Zoomed{1, 50}, Zoomed{2, 100}, Zoomed{2, 50},
                                           Zoomed{3, 100}, Zoomed{3, 50}, Zoomed{4, 100},
                                           Zoomed{4, 50}, Zoomed{5, 100}, Zoomed{5, 50},
                                           Zoomed{6, 100}, Zoomed{6, 50}, Zoomed{7, 100},
                                           Zoomed{7, 50}),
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
