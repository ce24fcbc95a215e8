// The element symbols of a cell: texts, connections, block labels, lamps, auxiliary keys and
// the other fixed pictures.

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Tekst.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "ui/Symbolen.h"
#include "ui/TekenenDetail.h"
#include "ui/Tselbmp.h"

namespace {

// Which styles show an auxiliary key.
enum class Gate : uint8_t {
    Always,
    NotScreenExpert,   // not in styles 3 and 5 with expert mode on
    RelayLarge,        // styles 1, 2 and 7
    NotScreen,         // not in styles 3 and 5
    NotOptionsDomino,  // the options' style is not 4 and not 5
    DominoOnly,
    NotScreenOrDomino,  // styles 0, 1, 2 and 7
};

// How a key shows its use counter.
enum class Count : uint8_t { None, Plain, OnWhite };

// One row of the key table: when the key is shown, which cell of the Aussentasten sheet it takes
// in either state, and whether a use counter is laid over it.
struct AuxKeyPicture {
    int16_t kind;
    Gate gate;
    int8_t pressedColumn;  // column while pressed; the released column otherwise
    int8_t releasedColumn;
    int8_t row;
    Count count;
};

// Searched by kind, so the order of the rows has no effect as long as each kind occurs once. Kind
// 26, for example, takes column 3 of row 0 while pressed and column 2 otherwise. Where both
// columns are equal, as for 38 or 42, the picture does not change with the key.
constexpr AuxKeyPicture AuxKeyPictures[] = {
    {25, Gate::NotScreenExpert, 1, 0, 0, Count::None},
    {26, Gate::NotScreenExpert, 3, 2, 0, Count::Plain},
    {27, Gate::NotScreenExpert, 1, 0, 1, Count::None},
    {29, Gate::NotScreenExpert, 3, 2, 1, Count::None},
    {32, Gate::NotScreenExpert, 3, 2, 2, Count::None},
    {34, Gate::NotScreenExpert, 1, 0, 4, Count::Plain},
    {35, Gate::NotScreenExpert, 3, 2, 4, Count::None},
    {38, Gate::Always, 0, 0, 5, Count::None},
    {39, Gate::Always, 2, 2, 5, Count::None},
    {40, Gate::NotScreenExpert, 1, 0, 6, Count::None},
    {41, Gate::NotScreenExpert, 3, 2, 6, Count::None},
    {42, Gate::NotOptionsDomino, 0, 0, 9, Count::None},
    {43, Gate::NotOptionsDomino, 1, 1, 9, Count::None},
    {44, Gate::NotOptionsDomino, 2, 2, 9, Count::None},
    {45, Gate::NotOptionsDomino, 3, 3, 9, Count::None},
    {50, Gate::NotScreenExpert, 3, 2, 7, Count::OnWhite},
    {54, Gate::NotScreenExpert, 3, 2, 8, Count::OnWhite},
    {55, Gate::DominoOnly, 1, 0, 9, Count::None},
    {57, Gate::RelayLarge, 1, 0, 11, Count::None},
    {58, Gate::RelayLarge, 3, 2, 11, Count::None},
    {59, Gate::RelayLarge, 1, 0, 10, Count::None},
    {60, Gate::RelayLarge, 3, 2, 10, Count::OnWhite},
    {68, Gate::NotScreenExpert, 3, 2, 13, Count::Plain},
    {69, Gate::NotScreenExpert, 1, 0, 13, Count::None},
    {70, Gate::NotScreenExpert, 3, 2, 12, Count::None},
    {72, Gate::NotScreenOrDomino, 1, 0, 14, Count::None},
    {73, Gate::NotScreen, 1, 0, 15, Count::Plain},
    {75, Gate::DominoOnly, 3, 2, 9, Count::None},
    {81, Gate::DominoOnly, 1, 0, 10, Count::None},
    // Drawn by their own functions; listed for their gates.
    {31, Gate::NotScreenExpert, 1, 0, 2, Count::None},
    {48, Gate::NotScreenExpert, 1, 0, 7, Count::None},
    {52, Gate::Always, 1, 0, 8, Count::None},
};

// A null result is how DrawAuxKey learns that a kind is not an auxiliary key.
const AuxKeyPicture* FindAuxKeyPicture(int kind) {
    for (const AuxKeyPicture& picture : AuxKeyPictures)
        if (picture.kind == kind) return &picture;
    return nullptr;
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Most gates look at the style of the cell being painted, while NotOptionsDomino looks at the
// style chosen in the options; the two can differ. A new gate needs its own case here, since a
// value without one falls through to the closed answer at the end.
bool GateOpen(const CellPaint& paint, Gate gate) {
    const int style = paint.style;
    switch (gate) {
        case Gate::Always:
            return true;
        case Gate::NotScreenExpert:
            // Outside the screen styles expert mode has no influence; in them the key shows only
            // while expert mode is off.
            return !IsScreenStyle(style) || !paint.ExpertMode();
        case Gate::RelayLarge:
            return IsOneOf(style, {1, 2, 7});
        case Gate::NotScreen:
            return !IsScreenStyle(style);
        case Gate::NotOptionsDomino:
            return !IsOneOf(paint.OptionsStyle(), {4, 5});
        case Gate::DominoOnly:
            return style == 4;
        case Gate::NotScreenOrDomino:
            return IsOneOf(style, {0, 1, 2, 7});
    }
    return false;
}

bool KeyPressed(const CellPaint& paint) {
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    // Without a key store, or with an element that is no key number, the key counts as released.
    // The number is checked before the store is asked.
    return keys && IsAuxKeyNumber(paint.cell.Element) && keys->IsPressed(paint.cell.Element);
}

void DrawUseCount(const CellPaint& paint, Count count) {
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    const int style = paint.style;
    // Beyond the table's choice, counters appear only in styles 1, 2 and 7; elsewhere the key
    // picture stands alone.
    if (count == Count::None || !keys || !IsOneOf(style, {1, 2, 7})) return;
    const QString text = QString::number(keys->GetUseCount(paint.cell.Element));
    CellFont font = paint.NumberFont();
    const double width = font.Width(text);
    // The text point is the middle of the text. Half the font height plus 2 puts the upper edge 2
    // pixels below the top of the cell.
    const double top = 2 + font.Height() / 2;
    if (count == Count::OnWhite) {
        font.BackColour = Qt::white;
        // Taking half the width off 33 fixes the right edge there, so the number grows to the
        // left: a text 10 wide is centred at 28 and reaches from 23 to 33.
        paint.Text(font, text, QPointF(33 - width / 2, top), true);
    } else if (style == 1) {
        font.Colour = Qt::black;
        paint.Text(font, text, QPointF(33 - width / 2, top), false);
    } else {
        font.Colour = Qt::white;
        paint.Text(font, text, QPointF(paint.width / 2.0, paint.height / 2.0), false);
    }
}

// The count comes from the cell's RunA. With dots it shows up to six filled dots on the picture in
// column 0; without them it shows one ring on the picture in column 1 for a count above zero,
// whatever its size.
void DrawCounter(const CellPaint& paint, bool dots, QColor colour) {
    const int w = paint.width;
    const int h = paint.height;
    paint.Draw(SheetRole::Aussentasten, dots ? 0 : 1, 12, SRCCOPY);
    const int count = paint.cell.RunA;
    if (dots) {
        const double radius = h / 8.0;
        // More than six still draws six dots, and zero or a negative count draws none.
        for (int i = 0; i < std::min(count, 6); ++i) {
            // Lays the dots out as two rows of three, each in the middle of its sixth of the cell.
            // In a cell of 120 by 70, dot 4 has column 1 and row 1 and lands at (60, 52.5).
            const QPointF centre(w * (i % 3) / 3.0 + w / 6.0, h * (i / 3) / 2.0 + h / 4.0);
            paint.canvas.Ellipse(centre, radius, radius, QColor(), 0, colour);
        }
    } else if (count > 0) {
        // The line is an eighth of the height but never thinner than 1: height 28 gives radius 7
        // and line width 3.
        paint.canvas.Ellipse(QPointF(w / 2.0, h / 2.0), h / 4.0, h / 4.0, colour,
                             std::max(1, h / 8), QColor());
    }
}

void DrawMacroKey(const CellPaint& paint) {
    paint.Draw(SheetRole::Aussentasten, KeyPressed(paint) ? 1 : 0, 8, SRCCOPY);
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    // The missing store gives -1, which the addition below turns into a shown 0.
    const int target = keys ? keys->GetFirstTarget(paint.cell.Element) : -1;
    CellFont font = paint.NumberFont();
    font.BackColour = Qt::white;
    // Targets count from 0 and are shown from 1, so target 4 reads "5".
    const QString text = QString::number(target + 1);
    const double width = font.Width(text);
    // The left edge normally stands at 2; in style 4 it moves right by half the text's width,
    // which puts the middle of the text at its full width.
    const double left = paint.style == 4 ? width / 2 : 2;
    paint.Text(font, text, QPointF(left + width / 2, 2 + font.Height() / 2), true);
}

// Draws the key and then the state of its three targets. Style 0 marks them with small overlay
// pictures, the other styles that get past the check write the targets' labels in a row with
// colours for on and off.
void DrawAutoSignalKey(const CellPaint& paint) {
    const int style = paint.style;
    paint.Draw(SheetRole::Aussentasten, KeyPressed(paint) ? 1 : 0, 2, SRCCOPY);
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    const WISSELS* turnouts = paint.Stores().turnouts;
    // Styles 4, 5 and 6 stop at the key picture, as does a cell without the two stores needed to
    // look up targets and their state.
    if (!keys || !turnouts || style == 4 || style == 5 || style == 6) return;
    std::array<int, 3> targets{};
    // The call fills targets and returns one bit per target, bit i belonging to targets[i]. The
    // turnout store answers the state question through the callback.
    const int bits = keys->GetAutoSignalState(
        paint.cell.Element, targets, [turnouts](int n) { return turnouts->IsAutoSignalOn(n); });
    if (style == 0) {
        for (int i = 0; i < 3; ++i)
            if (bits & (1 << i)) paint.Draw(SheetRole::Aussentasten, i, 3, SRCPAINT);
        return;
    }
    CellFont font = paint.NumberFont();
    const int display = paint.Appearance().TurnoutNumberDisplay;
    for (int i = 0; i < 3; ++i) {
        const bool on = bits & (1 << i);
        if (style == 3) {
            // On and off are inverse pairs here: black on white for on, white on black for off.
            font.Colour = on ? Qt::black : Qt::white;
            font.BackColour = on ? Qt::white : Qt::black;
        } else {
            // Windows colours with red in the low byte: bright yellow for on, dark yellow for off.
            font.BackColour = ColourFromWindows(on ? 0x00FFFF : 0x008080);
        }
        // The three labels are centred at x 6, 18 and 30.
        paint.Text(font, turnouts->GetLabelText(display, targets[i]), QPointF(6 + 12 * i, 6), true);
    }
}

// The result says whether the kind is known as an auxiliary key, not whether something was drawn.
bool DrawAuxKey(const CellPaint& paint, int kind) {
    const AuxKeyPicture* picture = FindAuxKeyPicture(kind);
    if (!picture) return false;
    // A closed gate counts as handled: nothing is drawn and the cell keeps what was painted
    // before.
    if (!GateOpen(paint, picture->gate)) return true;
    const bool pressed = KeyPressed(paint);
    switch (kind) {
        // Kinds 31, 48 and 52 leave through this switch, so of their table rows only the gate
        // takes effect.
        case 31:
            DrawAutoSignalKey(paint);
            return true;
        case 48:
            // The appearance setting AlwaysShowPosition makes this key look pressed even when it
            // is not.
            paint.Draw(SheetRole::Aussentasten,
                       pressed || paint.Appearance().AlwaysShowPosition ? 1 : 0, 7, SRCCOPY);
            return true;
        case 52:
            DrawMacroKey(paint);
            return true;
        default:
            break;
    }
    paint.Draw(SheetRole::Aussentasten, pressed ? picture->pressedColumn : picture->releasedColumn,
               picture->row, SRCCOPY);
    DrawUseCount(paint, picture->count);
    return true;
}

// Column by the glyph a fixed symbol stands on: vertical, horizontal, other.
int GlyphColumn(int glyph) {
    return glyph == 10 ? 0 : glyph == 4 ? 1 : 2;
}

// Box of a double cell's label, centred in the picture.
QRect LabelBox(const CellPaint& paint) {
    // The box keeps a tenth of the picture free at both ends along the track, and its thickness
    // follows the font. A horizontal picture of 72 by 24 with a font 12 high gives a width of 72 -
    // 14 = 58 and a height of 12 + 6 = 18, placed at (7, 3).
    const int w = paint.width;
    const int h = paint.height;
    const int w10 = w / 10;
    const int h10 = h / 10;
    QSize size;
    if (paint.cell.Glyph == 10)
        size = {FontPixelHeight(paint.Appearance().RotatedTrainNumberFont) + 4 * w10, h - 2 * h10};
    else
        size = {w - 2 * w10, FontPixelHeight(paint.Appearance().TrainNumberFont) + 3 * h10};
    return {(w - size.width()) / 2, (h - size.height()) / 2, size.width(), size.height()};
}

void FillBox(const CellPaint& paint, const QRect& box, QColor fill, QColor outline) {
    // A one-pixel outline in Qt reaches one pixel beyond the rectangle's size, so the rectangle is
    // handed over one smaller each way to end on the box's last row and column.
    paint.canvas.Rectangle(box.adjusted(0, 0, -1, -1), fill, outline);
}

// Horizontal text centred in the box, or vertical text running upward from its bottom.
// Drawn in the colour of `font`; vertical text takes the rotated train-number font.
void DrawBoxText(const CellPaint& paint, const QRect& box, const QString& text,
                 const CellFont& font, bool horizontalFromLeft = false) {
    const int w10 = paint.width / 10;
    const int h10 = paint.height / 10;
    if (paint.cell.Glyph == 10) {
        const CellFont rotated = paint.RotatedTrainNumberFont();
        // The text area is described as if lying flat, as long as the box is high, and then turned
        // by -90 degrees about the given point. QRect::bottom() is the last row inside the box, so
        // adding 1 gives the edge; the text starts a tenth of the picture above it.
        paint.canvas.Text(rotated.Resolved(), font.Colour,
                          QRectF(0, -rotated.Height() / 2, box.height(), rotated.Height()),
                          Qt::AlignLeft | Qt::AlignVCenter, text, &box,
                          QPointF(box.center().x() + 0.5, box.bottom() + 1 - h10), -90);
    } else {
        // Starting at the left leaves a tenth of the picture's width free before the text.
        // Vertical text ignores this choice.
        const QRect area = horizontalFromLeft ? box.adjusted(w10, 0, 0, 0) : box;
        paint.canvas.Text(
            font.Resolved(), font.Colour, area,
            (horizontalFromLeft ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text, &box);
    }
}

// The colour is in Windows order, red in the low byte, and needs ColourFromWindows before it is
// used for drawing.
struct LabelText {
    std::string text;
    uint32_t colour;
};

// The train number's text and colour; empty when the block shows none.
LabelText TrainNumberText(const CellPaint& paint, bool onWhite) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const OPTIES* options = paint.Stores().options;
    const int block = paint.cell.Block;
    if (!blocks || !IsBlockNumber(block)) return {};
    const bool always = options && options->ShowTrainNumberAlways;
    const int t = blocks->GetTrainNumber(block);
    // A free block hides its number unless the option asks for it always. The value -1 means no
    // number and shows nothing in either case.
    if ((!blocks->IsOccupied(block, true) && !always) || t == -1) return {};
    constexpr uint32_t Silver = 0xC0C0C0;
    const TrainNameSource* names = paint.Stores().trainNames;
    auto name = [&](int number) {
        // Without a name source the name is empty, and DrawBlockLabel then writes no text although
        // the block has a number.
        return names ? names->NameForTrainNumber(number) : std::string();
    };
    // The colour for timetable and listed trains: bright green on the screen styles, dark green on
    // white, otherwise the colour of the train-number font itself.
    const uint32_t named = IsScreenStyle(paint.style) ? 0x00FF00
                           : onWhite                  ? 0x008000
                                     : WindowsFromColour(paint.TrainNumberFont().Colour);
    if (t == UnidentifiedLoco) return {"??", Silver};
    if (t >= FirstAddressNumber) {
        // Addresses are stored with an offset: FirstAddressNumber + 3 reads "A3". The colours are
        // blue on white and cyan on a dark ground, since red is the low byte.
        return {std::string("A").append(std::to_string(t - FirstAddressNumber)),
                onWhite ? 0xFF0000u : 0xFFFF00u};
    }
    // Locos appear in black on white and in white on a dark ground.
    if (t >= 0 && t <= LastLoco) return {name(t), onWhite ? 0x000000u : 0xFFFFFFu};
    if ((t >= FirstTimetableTrain && t <= LastTimetableTrain) ||
        (t >= FirstListedTrain && t <= LastListedTrain))
        return {name(t), named};
    if (t >= FirstShortLabel && t < FirstShortLabel + ShortLabelCount) return {name(t), Silver};
    // Numbers outside all ranges are shown as unknown rather than hidden, so the block is still
    // seen to hold something.
    return {"??", Silver};
}

// DrawBlockLabel calls this after the label text has proved non-empty, which also means the cell's
// block number was found valid. The result is empty when the option is off, otherwise a sign and a
// space to put before the train number.
std::string DirectionPrefix(const CellPaint& paint) {
    const OPTIES* options = paint.Stores().options;
    const TBLOKKEN* blocks = paint.Stores().blocks;
    if (!options || !options->ShowDirection || !blocks) return {};
    int d = blocks->GetDirection(paint.cell.Block);
    // Element 1 marks a cell that shows the block the other way round; only the values 0 and 1
    // have an opposite, others stay as they are.
    if (paint.cell.Element == 1 && (d == 0 || d == 1)) d = 1 - d;
    const int glyph = paint.cell.Glyph;
    // The vertical text runs upward, so the signs swap between the glyphs: direction 0 is "<" on
    // glyph 4 and ">" on glyph 10. With element 1, direction 0 on glyph 4 becomes 1 and reads ">".
    if ((d == 0 && glyph == 4) || (d == 1 && glyph == 10)) return "< ";
    if ((d == 1 && glyph == 4) || (d == 0 && glyph == 10)) return "> ";
    return "- ";
}

// Paints in layers: first the box or its small substitute, then a patch of background behind
// horizontal text, then the text. Background and text colours are chosen together through onWhite,
// so a change to one branch must keep that flag in step.
void DrawBlockLabel(const CellPaint& paint) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const int block = paint.cell.Block;
    const QRect box = LabelBox(paint);
    const bool occupied = blocks && blocks->IsOccupied(block, true);
    const bool hasNumber = blocks && blocks->GetTrainNumber(block) != -1;
    QColor background = Qt::white;
    bool onWhite = true;
    if (IsScreenStyle(paint.style)) {
        background = Qt::black;
        onWhite = false;
        // In the screen styles a block with a number gets no box, so the track stays visible
        // around the text. If the number itself is not to be shown, the cell is left with the
        // track alone.
        if (!hasNumber) {
            const QColor outline = occupied ? Qt::red : Qt::white;
            if (occupied && paint.style == 3) {
                FillBox(paint, box, Qt::black, Qt::red);
            } else {
                const QPoint centre = box.center();
                // A small bar of 8 by 4 pixels in the middle stands for the empty label, outlined
                // in red when the block is occupied and in white when it is free.
                FillBox(paint, QRect(centre.x() - 3, centre.y() - 1, 8, 4), Qt::black, outline);
            }
        }
    } else if (paint.ExpertMode()) {
        background = ColourFromWindows(0x2D312E);
        onWhite = false;
        // Fill and outline share one dark colour, so the box has no visible frame.
        FillBox(paint, box, background, background);
    } else {
        FillBox(paint, box, Qt::white, Qt::black);
    }
    const LabelText label = TrainNumberText(paint, onWhite);
    if (label.text.empty()) return;
    CellFont font = paint.TrainNumberFont();
    font.Colour = ColourFromWindows(label.colour);
    const QString text = ToQString(DirectionPrefix(paint) + label.text);
    // The patch is as wide as the measured text and covers the track line behind it, which matters
    // most where no box was painted. Vertical text goes without one.
    if (paint.cell.Glyph != 10) {
        const double width = font.Width(text);
        paint.canvas.Fill(QRectF(box.center().x() + 0.5 - width / 2,
                                 box.center().y() + 0.5 - font.Height() / 2, width, font.Height()),
                          background, box);
    }
    DrawBoxText(paint, box, text, font);
}

void DrawBlockSpeed(const CellPaint& paint) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const QRect box = LabelBox(paint);
    // The empty box is painted before the checks, so it stays visible when there is no speed to
    // show.
    FillBox(paint, box, Qt::white, Qt::red);
    const int block = paint.cell.Block;
    if (!blocks || !blocks->IsOccupied(block, true)) return;
    const int kmh = blocks->GetMeasuredSpeedKmh(block);
    // Zero or a negative speed counts as no measurement and leaves the box empty.
    if (kmh <= 0) return;
    CellFont font = paint.TrainNumberFont();
    font.Colour = Qt::red;
    // Drawn from the left, so horizontal text keeps its starting point as the number of digits
    // changes.
    DrawBoxText(paint, box, QString::number(kmh) + " kmh", font, true);
}

void DrawClockLabel(const CellPaint& paint) {
    // The clock exists in the horizontal form only; with another glyph the cell gets nothing from
    // here.
    if (paint.cell.Glyph != 4) return;
    const int w = paint.width;
    const int h = paint.height;
    const int boxHeight = h - 2 * (h / 10);
    // The horizontal offset reduces to a tenth of the width: for a width of 72 the box is 58 wide
    // and starts at 7.
    const QRect box((w - (w - 2 * (w / 10))) / 2, (h - boxHeight) / 2, w - 2 * (w / 10), boxHeight);
    FillBox(paint, box, Qt::white, Qt::red);
    const auto& clock = paint.Stores().clockMinutesOfDay;
    const int minutes = clock ? clock() : 0;
    char text[8];
    // Minutes of the day become hours and minutes: 605 gives "10:05". The remainder by 100 holds
    // the hours to two digits, so that five characters and the terminator fit the buffer. Without
    // a clock the text is "00:00".
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
    const CellFont font = paint.Font(paint.Appearance().TrainNumberFont, std::max(1, boxHeight));
    paint.canvas.Text(font.Resolved(), Qt::red, box, Qt::AlignCenter, QString::fromLatin1(text),
                      &box);
}

std::string LayoutText(const CellPaint& paint, int slot) {
    const TTeksten* texts = paint.Stores().texts;
    return texts ? texts->GetText(slot) : std::string();
}

void DrawLayoutText(const CellPaint& paint) {
    const int slot = paint.cell.Element;
    // An element that is no text slot gets a picture of its own without text, so the text store is
    // not asked for it.
    if (!IsTextSlot(slot)) {
        paint.Draw(SheetRole::Extra, 0, 7, SRCCOPY);
        return;
    }
    paint.Draw(SheetRole::Extra, 0, 12, SRCCOPY);
    paint.NumberText(LayoutText(paint, slot), QPointF(paint.width / 2.0, paint.height / 2.0));
}

void DrawConnection(const CellPaint& paint) {
    const TrackCell& cell = paint.cell;
    const int bit = cell.Orientation & 1;
    // The lowest orientation bit picks one of two pictures per direction: columns 1 and 3 for
    // glyph 4, columns 0 and 2 for the others.
    const int column = cell.Glyph == 4 ? (bit ? 3 : 1) : 2 * bit;
    paint.Draw(SheetRole::Extra, column, 3, SRCCOPY);
    const int n = cell.ConnectionNumber();
    // A connection without a number keeps the bare picture.
    if (n == -1) return;
    CellFont font = paint.NumberFont();
    font.Colour = ColourFromWindows(0x00FF00);
    font.BackColour = Qt::black;
    const int w = paint.width;
    const int h = paint.height;
    QPointF centre(w / 2.0, h / 2.0);
    // In style 2 the letter of the two horizontal pictures leaves the centre: in a cell of 120 by
    // 70, column 1 puts it at about (100, 23) and column 3 at about (20, 47).
    if (paint.style == 2 && column == 1) centre = {5.0 * w / 6, h / 3.0};
    if (paint.style == 2 && column == 3) centre = {w / 6.0, 2.0 * h / 3};
    // Numbers count from 0, so 0 reads "A" and 2 reads "C".
    paint.Text(font, QString(QChar('A' + n)), centre, true);
}

void DrawDirectionArrow(const CellPaint& paint, int state) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const int block = paint.cell.Block;
    const bool vertical = paint.cell.Glyph == 10;
    int row = vertical ? 9 : 8;
    // The value 2 stands for no direction and is also the answer without a block store.
    int direction = blocks ? blocks->GetDirection(block) : 2;
    if (paint.cell.Element == 1 && (direction == 0 || direction == 1)) direction = 1 - direction;
    // Keeps the column within the three arrow pictures whatever the store returns.
    int column = std::clamp(direction, 0, 2);
    // The style set in the options decides here, not the style of the cell. Outside 4 and 5 the
    // arrow shows the direction alone, and occupation or a route comes from the status overlay.
    if (!IsOneOf(paint.OptionsStyle(), {4, 5})) {
        paint.Draw(SheetRole::Extra, column, row, SRCCOPY);
        DrawStatusOverlay(paint, paint.cell.Glyph, state);
        return;
    }
    // In these styles the state is part of the picture, and the first match wins: no direction,
    // then occupied, then a central route. Horizontally, an occupied block with direction 1 takes
    // column 4 of row 7, with direction 0 column 4 of row 8, and a free one with a central route
    // and direction 1 takes column 3 of row 8.
    if (column == 2) {
        column = 4;
        row = vertical ? 11 : 6;
    } else if (state & CellOccupied) {
        if (direction == 1) row = vertical ? 10 : 7;
        column = 4;
    } else if (blocks && paint.BlockRouteStatus(block) == BRS_CENTRAL) {
        column += 2;
    }
    paint.Draw(SheetRole::Extra, column, row, SRCCOPY);
    // The lock mark is ORed onto the finished arrow and so must follow it.
    if (blocks && blocks->IsTrackLocked(block))
        paint.Draw(SheetRole::Extra, 4, vertical ? 12 : 5, SRCPAINT);
    if (paint.style == 5) DrawStatusOverlay(paint, paint.cell.Glyph, state);
}

void DrawLevelCrossing(const CellPaint& paint, int kind) {
    const WISSELS* turnouts = paint.Stores().turnouts;
    const int n = paint.cell.Element;
    const int row = kind == 49 ? 13 : 14;
    // Without a valid turnout number both position and status are 0, which leads to the picture in
    // column 0.
    const int position =
        turnouts && IsTurnoutNumber(n) ? paint.TurnoutPosition(n, turnouts->GetShownPosition(n)) : 0;
    const int status = turnouts && IsTurnoutNumber(n) ? turnouts->GetRouteStatus(n) : 0;
    int column = 0;
    if (IsScreenStyle(paint.style)) {
        // Relies on the numeric order of the route states: below BRS_SHUNTING gives column 1,
        // equal gives 3, above gives 2.
        if (position == 1) column = status == BRS_SHUNTING ? 3 : status < BRS_SHUNTING ? 1 : 2;
    } else if (position == 1) {
        column = turnouts && turnouts->IsRequestFlagSet(n) ? 2 : 1;
    }
    paint.Draw(SheetRole::Extra, column, row, SRCCOPY);
    // Column 3 of row 13 is the lock mark here, while in the screen styles the same cell is the
    // shunting picture chosen above; hence the style test.
    if (kind == 49 && !IsScreenStyle(paint.style) && turnouts && turnouts->IsLocked(n))
        paint.Draw(SheetRole::Extra, 3, 13, SRCPAINT);
}

void DrawTurnoutKey(const CellPaint& paint) {
    const WISSELS* turnouts = paint.Stores().turnouts;
    const int n = paint.cell.Element;
    const bool known = turnouts && IsTurnoutNumber(n);
    // The key belongs to style 4, and to style 5 while expert mode is off; elsewhere nothing is
    // drawn.
    if (!(paint.style == 4 || (paint.style == 5 && !paint.ExpertMode()))) return;
    // An unknown turnout counts as held. Testing it first also keeps the store from being used
    // when it is null.
    const bool held =
        !known || paint.TurnoutRouteLocked(n, turnouts->IsRouteLocked(n)) || turnouts->IsLocked(n);
    paint.Draw(SheetRole::Extra, held ? 3 : 2, 11, SRCCOPY);
    const std::string text =
        known ? turnouts->GetLabelText(paint.Appearance().TurnoutNumberDisplay, n) : "W";
    paint.Text(paint.NumberFont(), text, QPointF(15, 25), true);
}

// Label rectangles of the block-name element by style, in symbol pixels.
constexpr std::array<std::array<int, 4>, 8> BlockNameRects = {{{0, 0, 19, 7},
                                                               {3, 6, 34, 17},
                                                               {12, 15, 105, 50},
                                                               {0, 0, 30, 13},
                                                               {0, 0, 29, 12},
                                                               {0, 0, 31, 14},
                                                               {0, 0, 0, 0},
                                                               {18, 26, 214, 100}}};

void DrawBlockName(const CellPaint& paint, int state) {
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const int block = paint.cell.Block;
    // These styles have a name-plate picture, with a second one for a locked track. The others
    // write the name over the ordinary track symbol.
    const bool relay = IsOneOf(paint.style, {1, 2, 7});
    if (relay)
        paint.Draw(SheetRole::Extra, blocks && blocks->IsTrackLocked(block) ? 2 : 1, 12, SRCCOPY);
    else
        DrawTrackSymbol(paint, state);
    const auto& rect = BlockNameRects[paint.style];
    // Only the top and bottom of the rectangle are used, as the name is centred across the cell.
    // In style 1 they are 6 and 17, which gives a font 11 high centred at 11.5.
    const int height = rect[3] - rect[1];
    const CellFont font =
        relay ? paint.Font(paint.Appearance().NumberFont, std::max(1, height)) : paint.NumberFont();
    // A cell without a valid block shows the word "Block" in place of a name.
    const std::string name =
        blocks && IsBlockNumber(block) ? blocks->GetBlockName(block) : std::string("Block");
    // A style without a label band names the block in the middle of the cell.
    const double y = height > 0 ? rect[1] + height / 2.0 : paint.height / 2.0;
    paint.Text(font, name, QPointF(paint.width / 2.0, y), !font.OnPanelBackground());
}

void DrawBlockingIndicator(const CellPaint& paint, int state) {
    // The same four styles are listed for kind 71 in DrawFixedSymbol to decide on the status
    // overlay; the two lists must agree.
    if (!IsOneOf(paint.style, {0, 1, 2, 7})) {
        DrawTrackSymbol(paint, state);
        return;
    }
    const TBLOKKEN* blocks = paint.Stores().blocks;
    const TrackCell& cell = paint.cell;
    // Any of the four low orientation bits selects the second pair of pictures; the odd column of
    // each pair is the blocked state.
    int column = (cell.Orientation & 0x0F) != 0 ? 2 : 0;
    const bool otherOccupied =
        blocks && IsBlockNumber(cell.Element) && blocks->IsOccupied(cell.Element, true);
    // A missing block counts as blocked, as do occupation or a route in this block and occupation
    // of the second block, whose number is held in Element.
    if (cell.Block == -1 || (state & (CellOccupied | CellRoute)) || otherOccupied) ++column;
    paint.Draw(SheetRole::Extra, column, 17, SRCCOPY);
}

void DrawOperatorRequestKey(const CellPaint& paint) {
    if (paint.style != 4) return;
    paint.Draw(SheetRole::Extra, 0, 12, SRCCOPY);
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    const WISSELS* turnouts = paint.Stores().turnouts;
    const int k = paint.cell.Element;
    CellFont font = paint.NumberFont();
    font.Colour = Qt::black;
    const QColor silver = ColourFromWindows(0xC0C0C0);
    for (int line = 0; line < 3; ++line) {
        // The upper edges of the three lines lie at 3, 11 and 19.
        const double y = 3 + 8 * line + font.Height() / 2;
        QString text;
        // One font object serves all three lines, so the back colour is reset each time; otherwise
        // the highlight of one line would carry over to the next.
        font.BackColour = silver;
        double x = paint.width / 2.0;
        if (!keys || !IsAuxKeyNumber(k)) {
            // A cell without a usable key number shows the sample texts A120, A121 and A122.
            text = "A12" + QString::number(line);
        } else {
            const int target = keys->GetTarget(k, line);
            if (target < 0) {
                // An unset target is skipped, except on the first line, which shows a sample text
                // with its left edge at 8.
                if (line != 0) continue;
                text = "A123";
                x = 8 + font.Width(text) / 2;
            } else if (turnouts) {
                text = ToQString(
                    turnouts->GetLabelText(paint.Appearance().TurnoutNumberDisplay, target));
                // A pending operator request turns the label's background from silver to pale
                // yellow.
                if (turnouts->HasOperatorRequest(target))
                    font.BackColour = ColourFromWindows(0xC7FFFF);
            }
        }
        paint.Text(font, text, QPointF(x, y), true);
    }
}

void DrawTextLabel(const CellPaint& paint, int kind, int state) {
    DrawTrackSymbol(paint, state);
    const int slot = paint.cell.Element;
    // A cell without a valid text slot shows a "T" as a placeholder.
    const std::string text = IsTextSlot(slot) ? LayoutText(paint, slot) : std::string("  T  ");
    const bool upper = kind == 36;
    QPoint centre;
    // The positions are fixed in symbol pixels for each style, kind 36 above the track and kind 37
    // below it. Styles 1, 3 and 7 share the upper point and differ in the lower one.
    switch (paint.style) {
        case 3:
            centre = upper ? QPoint(19, 6) : QPoint(19, 25);
            break;
        case 1:
        case 7:
            centre = upper ? QPoint(19, 6) : QPoint(19, 20);
            break;
        case 4:
            centre = upper ? QPoint(15, 7) : QPoint(15, 23);
            break;
        default:
            centre = upper ? QPoint(9, 4) : QPoint(9, 15);
            break;
    }
    paint.Text(paint.NumberFont(), text, centre, false);
}

// Draws the kinds with a picture of their own; false for an auxiliary key or an unknown kind.
// `overlay` tells whether the status overlay follows.
bool DrawFixedSymbol(const CellPaint& paint, bool texts, int kind, int state, bool& overlay) {
    const TrackCell& cell = paint.cell;
    const int glyphColumn = GlyphColumn(cell.Glyph);
    const int bits = cell.Orientation & 0x0F;
    const TBLOKKEN* blocks = paint.Stores().blocks;
    // Cleared first, so a kind that sets nothing gets no overlay, and neither does an auxiliary
    // key, which is drawn after this function returns false.
    overlay = false;
    switch (kind) {
        case 3:
            // With texts switched off the kind still counts as handled, so it is not tried as an
            // auxiliary key.
            if (texts) DrawLayoutText(paint);
            return true;
        case 9:
            DrawConnection(paint);
            return true;
        case 11:
        case 51:
            DrawTrackSymbol(paint, state);
            // The second half of the double cell lies one symbol to the right for glyph 4 and one
            // symbol below for glyph 10. Both halves come before the label, which covers the
            // track.
            DrawTrackSymbol(paint, state, cell.Glyph == 4 ? paint.symbolWidth : 0,
                            cell.Glyph == 10 ? paint.symbolHeight : 0);
            kind == 11 ? DrawBlockLabel(paint) : DrawBlockSpeed(paint);
            return true;
        case 74:
            DrawClockLabel(paint);
            return true;
        case 16:
            DrawDirectionArrow(paint, state);
            return true;
        case 21:
        case 23: {
            const MELD* sensors = paint.Stores().sensors;
            const bool manual =
                sensors && IsSensorNumber(cell.Element) && sensors->IsManual(cell.Element);
            // Kind 23 uses the same rows as kind 21, two columns further on; a sensor set by hand
            // takes row 5 instead of row 4.
            paint.Draw(SheetRole::Extra, glyphColumn + (kind == 23 ? 2 : 0), manual ? 5 : 4,
                       SRCCOPY);
            overlay = true;
            return true;
        }
        case 22:
            // Halving drops the lowest bit, so orientations 6 and 7 both take column 3. A locked
            // track uses row 15.
            paint.Draw(SheetRole::Extra, bits / 2,
                       blocks && blocks->IsTrackLocked(cell.Block) ? 15 : 16, SRCCOPY);
            overlay = true;
            return true;
        case 24:
            // Orientations 8 and 9 have pictures in row 11, columns 0 and 1; halving them would
            // give column 4 of row 10 instead.
            if (bits == 8 || bits == 9)
                paint.Draw(SheetRole::Extra, bits - 8, 11, SRCCOPY);
            else
                paint.Draw(SheetRole::Extra, bits / 2, 10, SRCCOPY);
            overlay = true;
            return true;
        case 30: {
            const MELD* sensors = paint.Stores().sensors;
            const bool on =
                sensors && IsSensorNumber(cell.Element) && sensors->IsOccupied(cell.Element);
            paint.Draw(SheetRole::Extra, on ? 3 : 2, 7, SRCCOPY);
            overlay = true;
            return true;
        }
        case 33:
        case 76:
            // Outside style 4 kind 76 is handled without a picture, and its overlay flag stays
            // off.
            if (kind == 76 && paint.style != 4) return true;
            paint.Draw(SheetRole::Extra, kind == 33 ? 0 : 1, 12, SRCCOPY);
            overlay = true;
            return true;
        case 77:
        case 78:
            // Kinds 77 and 78 map to columns 2 and 3.
            if (paint.style == 4) paint.Draw(SheetRole::Extra, kind - 75, 12, SRCCOPY);
            return true;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 79: {
            // Row and the column added to the glyph's column.
            static constexpr std::array<std::array<int, 3>, 6> Fixed = {
                {{4, 2, 0}, {5, 0, 0}, {6, 0, 2}, {7, 1, 0}, {8, 2, 2}, {79, 1, 0}}};
            for (const auto& entry : Fixed) {
                if (entry[0] != kind) continue;
                // Kind 8 on glyph 4 takes column 1 + 2 = 3 of row 2. Kind 79 shares row 1 with
                // kind 7 but always takes column 2, whatever its glyph.
                const int column = kind == 79 ? 2 : glyphColumn + entry[2];
                paint.Draw(SheetRole::Extra, column, entry[1], SRCCOPY);
            }
            overlay = true;
            return true;
        }
        case 10:
            paint.Draw(SheetRole::Extra, bits / 2, 6, SRCCOPY);
            overlay = true;
            return true;
        case 36:
        case 37:
            DrawTextLabel(paint, kind, state);
            overlay = paint.style != 4;
            return true;
        case 49:
        case 56:
            DrawLevelCrossing(paint, kind);
            overlay = IsScreenStyle(paint.style);
            return true;
        case 53:
            DrawTurnoutKey(paint);
            return true;
        case 61:
        case 62:
        case 63:
        case 64:
            if (!IsScreenStyle(paint.style))
                DrawCounter(paint, kind <= 62, kind % 2 ? QColor(Qt::red) : QColor(Qt::blue));
            return true;
        case 67:
            DrawBlockName(paint, state);
            return true;
        case 71:
            DrawBlockingIndicator(paint, state);
            overlay = IsOneOf(paint.style, {0, 1, 2, 7});
            return true;
        case 80:
            DrawMarkerSymbol(paint, true);
            return true;
        case 82:
            DrawOperatorRequestKey(paint);
            return true;
        default:
            return false;
    }
}

}  // namespace

void DrawElementSymbol(const CellPaint& paint, bool texts, int kind, int state) {
    // The black ground comes first, so in these styles a key behind a closed gate or a hidden text
    // leaves a black cell.
    if (IsScreenStyle(paint.style))
        paint.canvas.Fill(QRect(0, 0, paint.width, paint.height), Qt::black);
    bool overlay = false;
    // Own pictures are tried before the auxiliary keys, and a kind known to neither adds nothing.
    if (!DrawFixedSymbol(paint, texts, kind, state, overlay)) DrawAuxKey(paint, kind);
    // Comes last because it lies over the finished picture, and applies only to a plain track
    // glyph.
    if (overlay && IsPlainTrack(paint.cell.Glyph))
        DrawStatusOverlay(paint, paint.cell.Glyph, state);
}

// Works in two ways. As an element the low bits of RunB are the symbol number itself, drawn at (2,
// 2); otherwise they are a slot in the marker table, which supplies both symbol and position.
void DrawMarkerSymbol(const CellPaint& paint, bool asElement) {
    if (!IsOneOf(paint.style, {1, 2, 7})) return;
    // Cutting to 16 unsigned bits keeps a negative RunB from spreading its sign into the higher
    // bits of the reference.
    const int reference = static_cast<uint16_t>(paint.cell.RunB);
    const int slot = reference & MarkerTable::SlotBits;
    int symbol = slot;
    int x = 2;
    int y = 2;
    if (!asElement) {
        const MarkerTable* markers = paint.Stores().markers;
        if (!markers || slot >= MarkerTable::SlotCount) return;
        int pointX = 0;
        int pointY = 0;
        symbol = markers->Get(slot, pointX, pointY);
        // A negative symbol means the slot has nothing to draw.
        if (symbol < 0) return;
        const TSelBitmap* sheet = SymbolSheet(paint.style, SheetRole::Merker);
        // The flags pull the picture back by one sheet cell, so it reaches to the left of or above
        // its point. In style 1, whose cells are 40 wide, point 50 gives 52, or 12 with
        // ExtendsLeft.
        x = pointX + 2 -
            ((reference & MarkerTable::ExtendsLeft) && sheet ? sheet->GetCellWidth() : 0);
        y = pointY + 2 -
            ((reference & MarkerTable::ExtendsUp) && sheet ? sheet->GetCellHeight() : 0);
    }
    // Symbol 0 has the top left cell to itself; the others follow three to a row from row 1.
    // Symbol 5 gives column 4 % 3 = 1 and row 4 / 3 + 1 = 2.
    const int column = symbol == 0 ? 0 : (symbol - 1) % 3;
    const int row = symbol == 0 ? 0 : (symbol - 1) / 3 + 1;
    paint.Draw(SheetRole::Merker, column, row, SRCCOPY, x, y);
}
