#include "ui/Tekenen.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "model/Blok.h"
#include "model/Markers.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "ui/RouteWizardMarks.h"
#include "ui/Symbolen.h"
#include "ui/TekenenDetail.h"
#include "ui/Tselbmp.h"

namespace {

const TVormgeving& FallbackAppearance() {
    static const TVormgeving appearance;
    return appearance;
}

// The colour group of a plain track's pictures: 0 free, 1 route, 2 occupied, 3 shunting
// route (screens only), 4 the variant without state colours.
int TrackColourState(const TrackCell& cell, int style, int state) {
    if ((cell.Orientation & 0x0F) == 3 && cell.Kind != KindDirectionMarker) return 4;
    if (state & CellOccupied) return 2;
    if ((state & CellShuntRoute) && IsScreenStyle(style)) return 3;
    if (state & (CellRoute | CellShuntRoute)) return 1;
    return 0;
}

// The track sheet's cell of a plain track glyph 3 to 18 in a colour group.
QPoint PlainTrackSheetCell(int glyph, int colour) {
    const int k = glyph - 3;
    return colour == 4 ? QPoint(k % 4, k / 4 + 5) : QPoint(k % 4 + 4 * colour, k / 4);
}

// The plain track glyph of a straight diagonal through the centre, along `legs`.
int DiagonalGlyph(uint8_t legs) {
    int glyph = FirstMaskedGlyph;
    while (glyph < 18 && GlyphMask(glyph) != legs) ++glyph;
    return glyph;
}

// The direction bit of direction index `direction`, taken round the eight directions.
constexpr uint8_t Bit(int direction) {
    return static_cast<uint8_t>(1u << (((direction % 8) + 8) % 8));
}

QPoint StepOf(int direction) {
    const int index = ((direction % 8) + 8) % 8;
    return {DirectionColumnStep[index], DirectionRowStep[index]};
}

// Where a leg of direction index 0 to 7 leaves a cell of `size`: a side's middle or a corner.
QPointF LegEnd(int direction, QSizeF size) {
    const QPoint step = StepOf(direction);
    return {size.width() * (step.x() + 1) / 2, size.height() * (step.y() + 1) / 2};
}

// The position of `cell` in `plan`, when it is one of the plan's own cells.
bool PlaceOnPlan(const RAILPLAN& plan, const TrackCell& cell, int& row, int& column) {
    const TrackCell* first = &plan.At(0, 0);
    const TrackCell* last = &plan.At(RAILPLAN::Rows - 1, RAILPLAN::Columns - 1);
    if (std::less<const TrackCell*>{}(&cell, first) || std::less<const TrackCell*>{}(last, &cell))
        return false;
    const auto index = &cell - first;
    row = static_cast<int>(index / RAILPLAN::Columns);
    column = static_cast<int>(index % RAILPLAN::Columns);
    return plan.IsInside(row, column);
}

// The cache's place of `cell` when it is one of the drawn plan's cells, else -1.
int PlanPlaceOf(const DrawingContext& context, const TrackCell& cell) {
    int row = 0;
    int column = 0;
    if (!context.stores.plan || !PlaceOnPlan(*context.stores.plan, cell, row, column)) return -1;
    return row * RAILPLAN::Columns + column;
}

// The corners the neighbours' diagonals cross, for a cell drawn from its plan; 0 for a double
// cell, whose picture is not the cell's own size.
uint8_t CrossedCornersOf(const DrawingContext& context, const TrackCell& cell) {
    int row = 0;
    int column = 0;
    if (!context.stores.plan || IsDoubleCell(cell) ||
        !PlaceOnPlan(*context.stores.plan, cell, row, column))
        return 0;
    return CrossedCorners(*context.stores.plan, row, column);
}

// The part of a neighbour's diagonal that crosses the corner `corner` (direction index 1, 3, 5
// or 7) of the cell. The corner's triangle of the stroke is split where the two neighbours
// meet: each half is cut from the straight diagonal in its own neighbour's colour, laid with
// its centre on the corner, so that it continues the neighbour's stroke on its own line.
void DrawCrossingDiagonal(const CellPaint& paint, int corner, int row, int column) {
    const RAILPLAN& plan = *paint.context.stores.plan;
    const QSizeF size(paint.symbolWidth, paint.symbolHeight);
    const QPointF point = LegEnd(corner, size);
    const QPointF centre(size.width() / 2, size.height() / 2);
    const int glyph = DiagonalGlyph(Bit(corner + 2) | Bit(corner + 6));
    const double halfWidth = CellDrawCache::Instance().Style(paint.style).diagonalHalfWidth;
    // The unit vector across the diagonal, into the cell.
    const QPointF along = LegEnd(corner + 2, size) - LegEnd(corner + 6, size);
    QPointF across(along.y(), -along.x());
    across /= std::hypot(across.x(), across.y());
    if (QPointF::dotProduct(centre - point, across) < 0) across = -across;
    // Where the stroke's far edge meets the segment from the corner to `to`.
    const auto edgeTowards = [&](QPointF to) {
        const double depth = QPointF::dotProduct(to - point, across);
        return point + (to - point) * std::min(1.0, halfWidth / depth);
    };
    const QPointF middle = edgeTowards(centre);
    for (const int side : {corner - 1, corner + 1}) {
        const QPoint step = StepOf(side);
        const TrackCell& neighbour = plan.At(row + step.y(), column + step.x());
        const int colour =
            TrackColourState(neighbour, paint.style, BlockDrawState(paint, neighbour.Block));
        const QPoint sheetCell = PlainTrackSheetCell(glyph, colour);
        paint.canvas.Sheet(CellDrawCache::Instance().Style(paint.style)
                               .sheets[static_cast<int>(SheetRole::Gleis)],
                           sheetCell.x(), sheetCell.y(),
                           static_cast<int>(std::lround(point.x() - size.width() / 2)),
                           static_cast<int>(std::lround(point.y() - size.height() / 2)), SRCCOPY,
                           {point, edgeTowards(LegEnd(side, size)), middle});
    }
}

void DrawCrossingDiagonals(const CellPaint& paint, uint8_t corners) {
    int row = 0;
    int column = 0;
    PlaceOnPlan(*paint.context.stores.plan, paint.cell, row, column);
    for (const int corner : {1, 3, 5, 7})
        if (corners & Bit(corner)) DrawCrossingDiagonal(paint, corner, row, column);
}

// One track of a two-track cell on the screens: +8 occupied, +12 shunting route, +4 other
// route.
int ScreenDoubleOffset(const CellPaint& paint, int block) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    if (!blocks || !IsBlockNumber(block)) return 0;
    if (blocks->IsOccupied(block, true)) return 8;
    const int status = paint.BlockRouteStatus(block);
    if (status == BRS_SHUNTING) return 12;
    return status >= BRS_FLANK ? 4 : 0;
}

void DrawDoubleTrack(const CellPaint& paint) {
    const TrackCell& cell = paint.cell;
    const int first = cell.Block;
    const int second = cell.Element;
    const int curve = cell.Glyph - 19;
    if (IsScreenStyle(paint.style)) {
        paint.Draw(SheetRole::Gleis, curve + ScreenDoubleOffset(paint, first), 3, SRCCOPY);
        paint.Draw(SheetRole::Gleis, curve + 2 + ScreenDoubleOffset(paint, second), 3, SRCPAINT);
        return;
    }
    const TBLOKKEN* blocks = paint.Stores().blocks;
    auto occupied = [&](int block) {
        return blocks && IsBlockNumber(block) && blocks->IsOccupied(block, true);
    };
    auto inRoute = [&](int block) {
        if (!blocks || !IsBlockNumber(block)) return false;
        const int status = paint.BlockRouteStatus(block);
        return status >= BRS_FLANK && status <= BRS_TRAIN;
    };
    const int column = 8 + 2 * curve;
    paint.Draw(SheetRole::Gleis, column, occupied(first) ? 7 : inRoute(first) ? 6 : 5, SRCCOPY);
    if (occupied(second))
        paint.Draw(SheetRole::Gleis, column + 1, 7, SRCPAINT);
    else if (inRoute(second))
        paint.Draw(SheetRole::Gleis, column + 1, 6, SRCPAINT);
}

QPoint MarkAnchor(const CellPaint& paint) {
    const TrackCell& cell = paint.cell;
    const int w = paint.width;
    const int h = paint.height;
    const int q = h / 4;
    const int subtype = (cell.Orientation >> 2) & 0x1F;
    const bool domino = paint.style == 4;
    if (IsTurnoutGlyph(cell.Glyph) || cell.Kind == 69 ||
        (domino && !(cell.Kind == KindTurnoutElement && subtype == 9)))
        return {w / 2, h / 2};
    if (domino) {
        static constexpr std::array<std::array<int, 4>, 4> SubtypeNine = {
            {{2, 4, 3, 4}, {1, 4, 2, 4}, {2, 4, 1, 4}, {3, 4, 2, 4}}};
        const auto& p = SubtypeNine[cell.Orientation & 3];
        return {w * p[0] / p[1], h * p[2] / p[3]};
    }
    if (cell.Kind == KindDirectionArrow) return {w / 2, 3 * h / 4};
    if (cell.Kind == 70) return {w - q, h / 2};
    const int word = cell.Orientation & 0xFF;
    const int o = cell.Kind == KindTurnoutElement ? (word & 3) : (((word / 2) - 1) % 4 + 4) % 4;
    static constexpr std::array<std::array<int, 2>, 4> Sides = {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    const int x = Sides[o][0] == 0 ? w / 2 : Sides[o][0] > 0 ? w - q : q;
    const int y = Sides[o][1] == 0 ? h / 2 : Sides[o][1] > 0 ? h - q : q;
    return {x, y};
}

void DrawCellMarks(const CellPaint& paint) {
    if (IsScreenStyle(paint.style)) return;
    const TrackCell& cell = paint.cell;
    const QPoint anchor = MarkAnchor(paint);
    const int h = paint.height;
    if (cell.Orientation & OrientationMarkStack) {
        const auto stack = static_cast<uint16_t>(cell.RunA);
        const int radius = h / 4;
        for (int entry = 0; entry < 8; ++entry) {
            const int ring = (stack >> (2 * entry)) & 3;
            if (ring == 0) break;
            const int shift = -4 + 2 * entry;
            paint.canvas.Ellipse(anchor + QPoint(shift, -shift), radius, radius,
                                 ring == 1 ? Qt::red : Qt::blue, std::max(1, h / 8), QColor());
        }
    }
    const auto marks = static_cast<uint16_t>(cell.Orientation);
    if (marks & 0xC000) {
        const int r = h / 4 + 2;
        paint.canvas.Ellipse(anchor, r / 2, r / 2, QColor(), 0,
                             (marks & 0x8000) ? Qt::red : Qt::blue);
    }
}

// The free direction whose nearest leg of `mask` is the most directions away (the first of
// equals, clockwise from west).
int FarthestFreeDirection(uint8_t mask) {
    int best = 0;
    int bestDistance = -1;
    for (int d = 0; d < 8; ++d) {
        if (mask & (1 << d)) continue;
        int nearest = 8;
        for (int leg = 0; leg < 8; ++leg) {
            if (!(mask & (1 << leg))) continue;
            const int apart = std::abs(d - leg);
            nearest = std::min(nearest, std::min(apart, 8 - apart));
        }
        if (nearest > bestDistance) {
            bestDistance = nearest;
            best = d;
        }
    }
    return best;
}

// A turnout's label sits in the corner farthest from its legs. The direction is worked out
// once for every mask: turnout numbers are drawn in great numbers.
QPoint TurnoutLabelPoint(int glyph, int width, int height) {
    static constexpr std::array<std::array<int, 2>, 8> Steps = {
        {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
    static const std::array<uint8_t, 256> Farthest = [] {
        std::array<uint8_t, 256> directions{};
        for (int mask = 0; mask < 256; ++mask)
            directions[mask] =
                static_cast<uint8_t>(FarthestFreeDirection(static_cast<uint8_t>(mask)));
        return directions;
    }();
    const int best = Farthest[GlyphMask(glyph)];
    return {width / 2 + Steps[best][0] * width / 3, height / 2 + Steps[best][1] * 3 * height / 8};
}

void DrawTurnoutNumber(const CellPaint& paint) {
    const TrackCell& cell = paint.cell;
    const WISSELS* turnouts = paint.Stores().turnouts;
    const int n = cell.Element;
    if (!turnouts || !IsTurnoutNumber(n)) return;
    const std::string text = turnouts->GetLabelText(paint.Appearance().TurnoutNumberDisplay, n);
    CellFont font = paint.NumberFont();
    QPoint centre;
    if (turnouts->IsSignal(n)) {
        const auto& point = SignalLabelPoints[paint.style][cell.Orientation & 3];
        centre = {point[0], point[1]};
        if (paint.style == 3 && turnouts->IsAutoSignalOn(n)) {
            const int position = paint.TurnoutPosition(n, turnouts->GetPosition(n));
            const bool proceed = position == 1 || (position == 2 && paint.ExpertMode());
            font.Colour = ColourFromWindows(proceed         ? 0x00FF00
                                            : position == 0 ? 0x0000FF
                                                            : 0x00FFFF);
        }
    } else if (turnouts->IsTurnout(n)) {
        centre = TurnoutLabelPoint(cell.Glyph, paint.symbolWidth, paint.symbolHeight);
    } else {
        return;
    }
    paint.Text(font, text, centre, !font.OnPanelBackground());
}

// One block number in a box 3 pixels larger than its text, centred in `area`.
void DrawBlockNumber(const CellPaint& paint, int block, const QRect& area, bool highlighted) {
    const CellFont font = paint.Font(paint.Appearance().NumberFont,
                                     std::max(1, std::min(paint.width, paint.height) / 3));
    const QString text = QString::number(block + 1);
    const QSizeF textSize(font.Width(text), font.Height());
    const QRectF box(area.center().x() + 0.5 - textSize.width() / 2 - 3,
                     area.center().y() + 0.5 - textSize.height() / 2 - 3, textSize.width() + 6,
                     textSize.height() + 6);
    paint.canvas.Rectangle(box, highlighted ? Qt::red : Qt::white, Qt::black);
    paint.canvas.Text(font.Resolved(), highlighted ? Qt::yellow : Qt::black, box, Qt::AlignCenter,
                      text);
}

void DrawBlockNumbers(const CellPaint& paint) {
    const TrackCell& cell = paint.cell;
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const int highlighted = blocks ? blocks->GetHighlightBlock() : -1;
    const QRect whole(0, 0, paint.width, paint.height);
    if (IsDoubleCurve(cell.Glyph)) {
        const QRect upper(0, 0, paint.width, paint.height / 2);
        const QRect lower(0, paint.height / 2, paint.width, paint.height - paint.height / 2);
        if (IsBlockNumber(cell.Block))
            DrawBlockNumber(paint, cell.Block, upper, cell.Block == highlighted);
        if (IsBlockNumber(cell.Element))
            DrawBlockNumber(paint, cell.Element, lower, cell.Element == highlighted);
    } else if (IsBlockNumber(cell.Block)) {
        DrawBlockNumber(paint, cell.Block, whole, cell.Block == highlighted);
    }
}

// The style-5 route-status overlay of a plain cell: commanded before being set.
void DrawScreenStatus(const CellPaint& paint, int state) {
    if (paint.style != 5) return;
    if (state & CellCommanded)
        DrawStatusOverlay(paint, paint.cell.Glyph, CellCommanded);
    else if (state & CellSetting)
        DrawStatusOverlay(paint, paint.cell.Glyph, CellSetting);
}

bool HasTrainNumber(const CellPaint& paint) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    return blocks && IsBlockNumber(paint.cell.Block) &&
           blocks->GetTrainNumber(paint.cell.Block) != -1;
}

// Whether the turnout or key number the plan holds for this cell lies outside its store: such
// a cell is drawn empty. -1 is "none" everywhere. A block number outside the blocks is drawn as
// track without a block.
bool HasNumberOutOfRange(const TrackCell& cell) {
    const int n = cell.Element;
    if (IsDoubleCurve(cell.Glyph)) return false;
    if (cell.Kind == KindTurnoutElement || IsKeyKind(cell.Kind))
        return n != -1 && !IsTurnoutNumber(n);
    return false;
}

void ComposeCell(const CellPaint& paint, bool texts, bool symbols) {
    const TrackCell& cell = paint.cell;
    if (HasNumberOutOfRange(cell)) return;
    const int kind = cell.Kind;
    const int glyph = cell.Glyph;
    const int state = BlockDrawState(paint, cell.Block);
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const bool trackKind = kind == 0 || kind == KindTrainKey || kind == KindTurnoutElement ||
                           kind == KindDirectionMarker || IsKeyKind(kind);
    const bool directionShown =
        kind == KindDirectionMarker && (!blocks || blocks->ShowsDirectionSymbol(cell.Block));

    if (symbols && (kind == KindOperatorRequestKey || !trackKind || directionShown)) {
        if (kind == KindLayoutText && !texts) return;
        DrawElementSymbol(paint, texts, kind, state);
        const bool keepsOwnStatus = (kind == KindBlockLabel && HasTrainNumber(paint)) ||
                                    kind == KindSpeedBox || kind == KindClockBox ||
                                    kind == KindConnection;
        if (!directionShown && !keepsOwnStatus) DrawScreenStatus(paint, state);
    } else if (!IsPlainTrack(glyph)) {
        if (IsTurnoutGlyph(glyph)) {
            bool trailed = false;
            const bool showLegs = TurnoutShowsLegs(paint, cell.Element, trailed);
            DrawTurnout(paint, showLegs, trailed);
        } else if (IsBufferStop(glyph)) {
            DrawTrackSymbol(paint, state);
        }
    } else if (symbols && (kind == KindTurnoutElement || IsKeyKind(kind))) {
        DrawSignalOrKey(paint, state);
    } else {
        DrawTrackSymbol(paint, state);
        DrawScreenStatus(paint, state);
    }

    if (const uint8_t corners = CrossedCornersOf(paint.context, cell))
        DrawCrossingDiagonals(paint, corners);

    const int subtype = (cell.Orientation >> 2) & 0x1F;
    if (symbols && kind == KindTurnoutElement && paint.Appearance().TurnoutNumberDisplay != 0 &&
        !paint.context.blockEditDisplay && subtype != 10)
        DrawTurnoutNumber(paint);
    if (paint.context.blockEditDisplay) DrawBlockNumbers(paint);
    if (cell.GetTopMark() != CapNone) DrawCellMarks(paint);
    if (cell.Orientation & OrientationPanelMarker) DrawMarkerSymbol(paint, false);
}

QSize SymbolSizeOf(int style) {
    int width = 0;
    int height = 0;
    GetSymbolSize(style, width, height);
    return {width, height};
}

// The picture's size: the symbol size, twice as wide or high for a double cell.
QSize PictureSize(const TrackCell& cell, QSize symbol) {
    QSize size = symbol;
    if (IsDoubleCell(cell) && cell.Glyph == 4) size.setWidth(2 * symbol.width());
    if (IsDoubleCell(cell) && cell.Glyph == 10) size.setHeight(2 * symbol.height());
    return size.expandedTo(QSize(1, 1));
}

// Nothing but the background: no picture, no number and no mark.
bool IsBlankCell(const TrackCell& cell, bool blockEditDisplay) {
    return cell.Glyph == 0 && cell.Kind == 0 && (cell.Orientation & OrientationMarkBits) == 0 &&
           !(blockEditDisplay && cell.Block != -1);
}

// Records the cell's picture into the cache's recording: its background, then what the
// drawers put on it.
void RecordCell(CellDrawCache& cache, const TrackCell& cell, const DrawingContext& context,
                int highlightFlags, bool texts, bool symbols) {
    const int style = context.Style();
    const CellDrawCache::StyleSheets& sheets = cache.Style(style);
    const QSize symbol = sheets.symbol;
    const QSize size = PictureSize(cell, symbol);
    CellRecording& recording = cache.Recording();
    // Texts fill their own background where they are opaque.
    recording.Start(size, sheets.background);
    if (IsBlankCell(cell, context.blockEditDisplay) && !CrossedCornersOf(context, cell)) return;
    const CellPaint paint{recording,      context,         cell,
                          style,          size.width(),    size.height(),
                          symbol.width(), symbol.height(), highlightFlags};
    ComposeCell(paint, texts, symbols);
}

// The cache's plain track key of a cell whose picture ComposeCell makes of one track sheet cell
// and nothing else, chosen by the style, the glyph and the colour group alone: plain track other
// than the double curves or a track end, with no element, mark, crossed corner or status
// overlay, and no block numbers shown. -1 for every other cell.
int PlainTrackKey(CellDrawCache& cache, const TrackCell& cell, const DrawingContext& context) {
    const int glyph = cell.Glyph;
    // Plain track 3 to 18 in slots 0 to 15, the track ends 51 to 54 after them.
    const int slot = IsPlainTrack(glyph) && !IsDoubleCurve(glyph) ? glyph - FirstMaskedGlyph
                     : IsBufferStop(glyph)                        ? glyph - 51 + 16
                                                                  : -1;
    if (slot < 0 || cell.Kind != 0 || (cell.Orientation & OrientationMarkBits) != 0 ||
        context.blockEditDisplay || CrossedCornersOf(context, cell) != 0)
        return -1;
    const int style = context.Style();
    const CellPaint paint{cache.Recording(), context, cell, style, 0, 0, 0, 0, 0};
    const int state = BlockDrawState(paint, cell.Block);
    // Only the states the colour groups show; any other draws an overlay of its own.
    if (state & ~(CellOccupied | CellRoute | CellShuntRoute)) return -1;
    return (style * 20 + slot) * 5 + TrackColourState(cell, style, state);
}

// The cell's picture at the style's symbol size. With the sheets' own Draw it is composed once
// and then served from the cache for as long as the cell draws the same; a test's sheet
// drawer sees every sheet cell each time. Valid until the next cell is drawn.
const CellPicture& ComposedPicture(const TrackCell& cell, const DrawingContext& context,
                                   int highlightFlags, bool texts, bool symbols) {
    CellDrawCache& cache = CellDrawCache::Instance();
    cache.StartCell();
    if (context.sheets) {
        RecordCell(cache, cell, context, highlightFlags, texts, symbols);
        return cache.Played(cache.Recording(), *context.sheets);
    }
    const int plainTrackKey = PlainTrackKey(cache, cell, context);
    if (plainTrackKey >= 0)
        if (const CellPicture* kept = cache.PlainTrack(plainTrackKey)) return *kept;
    RecordCell(cache, cell, context, highlightFlags, texts, symbols);
    return cache.Picture(cache.Recording(), plainTrackKey, PlanPlaceOf(context, cell));
}

// The copy is made for the widest stores the processor has: a cell's rows miss the caches, and
// wider stores keep more of them on their way at once.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORAILIX_WIDEST_STORES \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUORAILIX_WIDEST_STORES
#endif

// A run of pixels moved by one load and one store: the processor's widest store where the
// clone allows it.
using PixelChunk = uchar __attribute__((vector_size(32), aligned(1)));

// Puts `picture` down row by row from `to`, rows `targetLine` bytes apart; the caller has made
// sure it fits.
QUORAILIX_WIDEST_STORES void CopyPixels(const CellPicture& picture, uchar* to,
                                        qsizetype targetLine) {
    const size_t rowBytes = static_cast<size_t>(picture.image.width()) * 4;
    constexpr size_t Chunk = sizeof(PixelChunk);
    if (rowBytes < Chunk) {
        for (const uint32_t* row : picture.rows) {
            std::memcpy(to, row, rowBytes);
            to += targetLine;
        }
        return;
    }
    // Rows are short: they are moved in chunks that the compiler keeps inline, the last chunk
    // overlapping the one before, rather than by a call each.
    const auto move = [](uchar* target, const uchar* source) {
        PixelChunk chunk;
        std::memcpy(&chunk, source, Chunk);
        std::memcpy(target, &chunk, Chunk);
    };
    for (const uint32_t* row : picture.rows) {
        const auto* from = reinterpret_cast<const uchar*>(row);
        // Cells are drawn left to right: the lines of the next cell's row are asked for early.
        const uintptr_t next = reinterpret_cast<uintptr_t>(to) + rowBytes;
        __builtin_prefetch(reinterpret_cast<const void*>(next + 64), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(next + 128), 1);
        for (size_t done = 0; done + Chunk < rowBytes; done += Chunk)
            move(to + done, from + done);
        move(to + rowBytes - Chunk, from + rowBytes - Chunk);
        to += targetLine;
    }
}

// A layout text as the overlay draws it: the text, its font, and where it lies relative to the
// cell's centre at the style's symbol size.
struct PlacedText {
    QString text;
    PanelFont font;
    QRectF extent;
    bool opaque = false;
};

bool PlaceLayoutText(const TrackCell& cell, const DrawingContext& context, PlacedText& placed) {
    const TTeksten* texts = context.stores.texts;
    if (cell.Kind != KindLayoutText || !texts || !IsTextSlot(cell.Element)) return false;
    placed.text = ToQString(texts->GetText(cell.Element));
    if (placed.text.isEmpty()) return false;
    const TVormgeving& appearance = context.appearance ? *context.appearance : FallbackAppearance();
    const CachedFont& font =
        CellDrawCache::Instance().Font(appearance.NumberFont, context.Style(), 0);
    placed.font = font.Font();
    placed.opaque = !placed.font.OnPanelBackground;
    const double width = font.Width(placed.text);
    placed.extent = QRectF(-width / 2, -font.Height() / 2, width, font.Height());
    return true;
}

// Symbol pixels around the cell's centre to the canvas, at the window's zoom.
QTransform LayoutTextTransform(const QRect& target, const DrawingContext& context) {
    const QSize symbol = SymbolSizeOf(context.Style());
    QTransform transform;
    transform.translate(target.x() + target.width() / 2.0, target.y() + target.height() / 2.0);
    if (symbol.width() > 0 && symbol.height() > 0)
        transform.scale(double(target.width()) / symbol.width(),
                        double(target.height()) / symbol.height());
    return transform;
}

}  // namespace

QRect LayoutTextArea(const TrackCell& cell, const QRect& target, const DrawingContext& context) {
    PlacedText placed;
    if (!PlaceLayoutText(cell, context, placed)) return {};
    return LayoutTextTransform(target, context).mapRect(placed.extent).toAlignedRect();
}

void DrawLayoutText(const TrackCell& cell, QPainter& canvas, const QRect& target,
                    const DrawingContext& context, TextLayer layer) {
    PlacedText placed;
    if (!PlaceLayoutText(cell, context, placed)) return;
    if (layer == TextLayer::Background && !placed.opaque) return;
    canvas.save();
    canvas.setTransform(LayoutTextTransform(target, context), true);
    if (layer == TextLayer::Background) {
        canvas.fillRect(placed.extent, placed.font.BackColour);
    } else {
        canvas.setRenderHint(QPainter::TextAntialiasing);
        canvas.setFont(placed.font.Font);
        canvas.setPen(placed.font.Colour);
        canvas.drawText(placed.extent, Qt::AlignCenter, placed.text);
    }
    canvas.restore();
}

void SheetCellDrawer::Draw(QPainter& canvas, const TSelBitmap* sheet, int column, int row, int x,
                           int y, uint32_t copyMode) const {
    if (sheet) sheet->Draw(canvas, column, row, x, y, copyMode);
}

int DrawingContext::Style() const {
    if (style >= 0 && style < 8) return style;
    const int own = appearance ? appearance->Style : FallbackAppearance().Style;
    return std::clamp<int>(own, 0, 7);
}

QSize DrawingContext::CellSize() const {
    const QSize symbol = SymbolSizeOf(Style());
    return {symbol.width() * zoom / 100, symbol.height() * zoom / 100};
}

const TVormgeving& CellPaint::Appearance() const {
    return context.appearance ? *context.appearance : FallbackAppearance();
}

bool CellPaint::ExpertMode() const {
    return Stores().options && Stores().options->ExpertMode != 0;
}

int CellPaint::TurnoutPosition(int n, int stored) const {
    const int marked = context.routeMarks ? context.routeMarks->PositionOf(n) : -1;
    return marked >= 0 ? marked : stored;
}

bool CellPaint::TurnoutRouteLocked(int n, bool stored) const {
    const WizardMarks* marks = context.routeMarks;
    return marks && marks->PositionOf(n) >= 0 ? marks->turnoutsRouteLocked : stored;
}

bool CellPaint::TurnoutBlinking(int n, bool& trailed) const {
    trailed = false;
    if (context.routeMarks && context.routeMarks->PositionOf(n) >= 0) return false;
    const WISSELS* turnouts = Stores().turnouts;
    return turnouts && turnouts->IsBlinking(n, trailed);
}

int CellPaint::BlockRouteStatus(int block) const {
    if (context.routeMarks && context.routeMarks->ColoursBlock(block)) return BRS_TRAIN;
    const TBLOKKEN* blocks = Stores().blocks;
    return blocks ? blocks->GetRouteStatus(block) : BRS_NONE;
}

int CellPaint::OptionsStyle() const {
    return Stores().options ? Stores().options->DefaultAppearance.Style : Appearance().Style;
}

void CellPaint::DrawFrom(int sheetStyle, SheetRole role, int column, int row, uint32_t mode, int x,
                         int y) const {
    DrawSheet(CellDrawCache::Instance().Style(sheetStyle).sheets[static_cast<int>(role)], column,
              row, mode, x, y);
}

void CellPaint::DrawSheet(const TSelBitmap* sheet, int column, int row, uint32_t mode, int x,
                          int y) const {
    canvas.Sheet(sheet, column, row, x, y, mode);
}

CellFont CellPaint::Font(const TMyFont& font, int pixelSize) const {
    const CachedFont& cached = CellDrawCache::Instance().Font(font, style, pixelSize);
    return {&cached, cached.Font().Colour, cached.Font().BackColour};
}

CellFont CellPaint::NumberFont() const {
    return Font(Appearance().NumberFont);
}

CellFont CellPaint::TrainNumberFont() const {
    return Font(Appearance().TrainNumberFont);
}

CellFont CellPaint::RotatedTrainNumberFont() const {
    return Font(Appearance().RotatedTrainNumberFont);
}

void CellPaint::Text(const CellFont& font, const QString& text, QPointF centre, bool opaque) const {
    canvas.PanelText(font.Resolved(), font.Colour, font.BackColour, text, centre, opaque);
}

void CellPaint::Text(const CellFont& font, std::string_view utf8, QPointF centre,
                     bool opaque) const {
    canvas.PanelText(font.Resolved(), font.Colour, font.BackColour, utf8, centre, opaque);
}

void CellPaint::NumberText(const std::string& text, QPointF centre) const {
    const CellFont font = NumberFont();
    Text(font, text, centre, !font.OnPanelBackground());
}

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

int RouteStatusDrawState(int routeStatus, bool centralCountsAsRoute) {
    switch (routeStatus) {
        case BRS_FLANK:
        case BRS_TRAIN:
            return CellRoute;
        case BRS_CENTRAL:
            return centralCountsAsRoute ? CellRoute : 0;
        case BRS_SHUNTING:
            return CellShuntRoute;
        case BRS_SETTING_LOCKED:
            return CellCommanded;
        case BRS_SETTING:
            return CellSetting;
        default:
            return 0;
    }
}

int BlockDrawState(const CellPaint& paint, int block) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    if (!blocks || !IsBlockNumber(block)) return 0;
    const int state = blocks->IsOccupied(block, true) ? CellOccupied : 0;
    return state | RouteStatusDrawState(paint.BlockRouteStatus(block), IsScreenStyle(paint.style));
}

void DrawTrackSymbol(const CellPaint& paint, int state, int x, int y) {
    const int glyph = paint.cell.Glyph;
    const int colour = TrackColourState(paint.cell, paint.style, state);
    if (IsDoubleCurve(glyph)) {
        DrawDoubleTrack(paint);
    } else if (IsPlainTrack(glyph)) {
        const QPoint sheetCell = PlainTrackSheetCell(glyph, colour);
        paint.Draw(SheetRole::Gleis, sheetCell.x(), sheetCell.y(), SRCCOPY, x, y);
    } else if (IsBufferStop(glyph)) {
        const int end = glyph - 51;
        if (colour == 4)
            paint.Draw(SheetRole::Gleis, end, 8, SRCCOPY, x, y);
        else
            paint.Draw(SheetRole::Gleis, end + 4 * colour, 4, SRCCOPY, x, y);
    }
}

QImage DrawCellImage(const TrackCell& cell, const DrawingContext& context, int highlightFlags,
                     bool texts, bool symbols) {
    return ComposedPicture(cell, context, highlightFlags, texts, symbols).image.copy();
}

CellCanvas::CellCanvas(QPainter& painter) : painter_(painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return;
    if (painter.device()->devType() != QInternal::Image) return;
    const auto* image = static_cast<const QImage*>(painter.device());
    if (image->format() != QImage::Format_RGB32 || image->devicePixelRatio() != 1.0) return;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::trunc(transform.dx()) ||
        transform.dy() != std::trunc(transform.dy()))
        return;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (painter.hasClipping() || painter.opacity() != 1.0 ||
        (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source))
        return;
    // The painter has made the image's pixels its own; they are written in place.
    bits_ = const_cast<uchar*>(image->constBits());
    bytesPerLine_ = image->bytesPerLine();
    imageRect_ = image->rect();
    shift_ = {static_cast<int>(transform.dx()), static_cast<int>(transform.dy())};
}

uchar* CellCanvas::CopyTarget(const QRect& area) const {
    const QRect onImage = area.translated(shift_);
    // Compared side by side: the check runs for every cell drawn.
    const bool inside = onImage.left() >= imageRect_.left() && onImage.top() >= imageRect_.top() &&
                        onImage.right() <= imageRect_.right() &&
                        onImage.bottom() <= imageRect_.bottom() && !onImage.isEmpty();
    if (!bits_ || !inside) return nullptr;
    return bits_ + onImage.y() * bytesPerLine_ + static_cast<qsizetype>(onImage.x()) * 4;
}

QRect DrawTrackCell(TrackCell& cell, QPainter& canvas, const QRect& target,
                    const DrawingContext& context, int highlightFlags, bool texts, bool symbols) {
    return DrawTrackCell(cell, CellCanvas(canvas), target, context, highlightFlags, texts, symbols);
}

QRect DrawTrackCell(TrackCell& cell, const CellCanvas& cells, const QRect& target,
                    const DrawingContext& context, int highlightFlags, bool texts, bool symbols) {
    QPainter& canvas = cells.Painter();
    const int style = context.Style();
    cell.DrawStyle = static_cast<int16_t>(style);
    cell.DrawWidth = static_cast<int16_t>(target.width());
    cell.DrawHeight = static_cast<int16_t>(target.height());
    QRect area = target;
    if (IsDoubleCell(cell) && cell.Glyph == 4) area.setRight(area.right() + target.width());
    if (IsDoubleCell(cell) && cell.Glyph == 10) area.setTop(area.top() - target.height());
    const CellPicture& picture = ComposedPicture(cell, context, highlightFlags, texts, symbols);
    if (picture.image.size() == area.size()) {
        if (uchar* to = cells.CopyTarget(area))
            CopyPixels(picture, to, cells.BytesPerLine());
        else
            canvas.drawImage(area.topLeft(), picture.image);
    } else if (area.width() < picture.image.width() && area.height() < picture.image.height()) {
        // Shrunk like a halftone stretch, every target pixel the mean of the pixels it covers:
        // a filtered draw would sample between thin lines and lose them.
        canvas.drawImage(area.topLeft(), picture.image.scaled(area.size(), Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation));
    } else {
        const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(area, picture.image);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }
    if (texts && symbols && cell.Kind == KindLayoutText) {
        DrawLayoutText(cell, canvas, target, context, TextLayer::Background);
        DrawLayoutText(cell, canvas, target, context, TextLayer::Letters);
    }
    return area;
}

uint8_t CrossedCorners(const RAILPLAN& plan, int row, int column) {
    if (!plan.IsInside(row, column)) return 0;
    // The legs of the neighbour `rows` down and `columns` right; none off the plan. Offsets
    // rather than directions: this runs for every cell drawn.
    const auto legsAt = [&](int rows, int columns) -> uint8_t {
        const int r = row + rows;
        const int c = column + columns;
        return plan.IsInside(r, c) ? plan.At(r, c).Mask() : 0;
    };
    // By direction index: west, north, east and south.
    std::array<uint8_t, 8> sideLegs{};
    sideLegs[0] = legsAt(0, -1);
    sideLegs[4] = legsAt(0, 1);
    // Every such diagonal leaves the cell's left or right neighbour: most cells are settled
    // by their own row.
    if (!(sideLegs[0] & (DirNorthEast | DirSouthEast)) &&
        !(sideLegs[4] & (DirNorthWest | DirSouthWest)))
        return 0;
    sideLegs[2] = legsAt(-1, 0);
    sideLegs[6] = legsAt(1, 0);
    uint8_t corners = 0;
    for (const int corner : {1, 3, 5, 7}) {
        // The neighbours beside the corner, each with a leg towards the other.
        if ((sideLegs[(corner + 1) % 8] & Bit(corner - 2)) &&
            (sideLegs[(corner + 7) % 8] & Bit(corner + 2)))
            corners |= Bit(corner);
    }
    return corners;
}

std::vector<QPoint> CellsCarryingDiagonalsOf(const RAILPLAN& plan, int row, int column) {
    std::vector<QPoint> cells;
    if (!plan.IsInside(row, column)) return cells;
    const uint8_t legs = plan.At(row, column).Mask();
    for (const int diagonal : {1, 3, 5, 7}) {
        if (!(legs & Bit(diagonal))) continue;
        for (const int side : {diagonal - 1, diagonal + 1}) {
            const QPoint step = StepOf(side);
            const int r = row + step.y();
            const int c = column + step.x();
            // The corner this diagonal crosses is the beside cell's corner towards the
            // diagonal neighbour.
            const int corner = side == diagonal - 1 ? diagonal + 2 : diagonal - 2;
            if (CrossedCorners(plan, r, c) & Bit(corner)) cells.emplace_back(c, r);
        }
    }
    return cells;
}

void ClearCellDrawCache() {
    CellDrawCache::Instance().Clear();
}

void DrawCellFrame(QPainter& canvas, const QRect& target) {
    canvas.save();
    canvas.setPen(QPen(QColor(0xFF, 0, 0), 1));
    canvas.setBrush(Qt::NoBrush);
    const QRect inner = target.adjusted(1, 1, -1, -1);
    canvas.drawRect(inner.adjusted(0, 0, -1, -1));
    canvas.restore();
}

SheetTurnoutPicture::SheetTurnoutPicture(std::unique_ptr<TSelBitmap> sheet)
    : sheet_(std::move(sheet)) {}

SheetTurnoutPicture::~SheetTurnoutPicture() = default;

std::unique_ptr<TurnoutPicture> LoadTurnoutPicture(const std::string& fileName, int columns) {
    std::unique_ptr<TSelBitmap> sheet = TSelBitmap::Load(fileName, columns, 1, false);
    if (!sheet) return nullptr;
    return std::make_unique<SheetTurnoutPicture>(std::move(sheet));
}
