/*
 * Draws one symbol sheet cell per call: the sheet's role picks a painter, the painter turns column
 * and row into a shape, a state and a colour, and the helpers of Art.h put them on the cell.
 * Complete pictures start with Ground. Overlays start with Fill, black where they are ORed on
 * later and white where they are AND masks, while turnout legs and turnout marks call neither. The
 * tests inside a painter run from special cells to general ones and return early, so their order
 * is part of the sheet layout.
 */
#include "Sheets.h"

#include <QPainterPath>
#include <array>

namespace {

// Bit n is direction index n, clockwise from west, so 1 << direction turns an index into its leg:
// index 2 gives 0x04, north. The opposite side lies four bits away. TrackEnd, PaintStellung and
// the portal cells build masks this way and depend on the order.
constexpr uint8_t W = 0x01, NW = 0x02, N = 0x04, NE = 0x08, E = 0x10, SE = 0x20, S = 0x40,
                  SW = 0x80;

// The sides each glyph 3 to 70 connects (glyph - 3).
constexpr std::array<uint8_t, 68> GlyphMasks = {
    0x09, 0x11, 0x21, 0x12, 0x22, 0x42, 0x24, 0x44, 0x84, 0x48, 0x88, 0x90, 0x05, 0x14,
    0x50, 0x41, 0x55, 0x55, 0x19, 0x31, 0x32, 0x62, 0x64, 0xC4, 0xC8, 0x89, 0x91, 0x13,
    0x23, 0x26, 0x46, 0x4C, 0x8C, 0x98, 0x39, 0x72, 0xE4, 0xC9, 0x93, 0x27, 0x4E, 0x9C,
    0x33, 0x66, 0xCC, 0x99, 0x55, 0xAA, 0x01, 0x04, 0x10, 0x40, 0x51, 0x51, 0x54, 0x45,
    0x15, 0x15, 0x54, 0x45, 0x51, 0x51, 0x54, 0x45, 0x15, 0x15, 0x54, 0x45};

// Glyph 4 reads entry 1, 0x11, which is W | E. A glyph outside 3 to 70 yields an empty mask
// instead of a read past the table.
uint8_t MaskOf(int glyph) {
    return glyph >= 3 && glyph <= 70 ? GlyphMasks[glyph - 3] : 0;
}

// Decides between framed fields and push buttons, and drops the double-curve cells and head
// highlights of the relay panels. Other painters here test look.groove, look.freeLit or
// look.surface instead, so a new screen style needs its number here and a Look that agrees with
// it.
bool IsScreenStyle(int style) {
    return style == 3 || style == 5;
}

// A plain right-angle curve is drawn as a quarter circle, like the curved turnout legs.
bool QuarterOfMask(uint8_t mask, Quarter& quarter) {
    // Matches the four masks that join two neighbouring main sides. On false the output keeps
    // whatever it held, so callers may read it after a true result and not otherwise.
    switch (mask) {
        case W | N:
            quarter = QuarterWestNorth;
            return true;
        case W | S:
            quarter = QuarterWestSouth;
            return true;
        case E | S:
            quarter = QuarterEastSouth;
            return true;
        case N | E:
            quarter = QuarterNorthEast;
            return true;
        default:
            return false;
    }
}

// Mask 0x05 (W | N) becomes an arc, while 0x11 (W | E) becomes two straight legs meeting at the
// centre. Calling Track directly with a right-angle mask would draw a corner instead of a curve.
void PlainTrack(Cell& c, uint8_t mask, TrackState state) {
    Quarter quarter;
    if (QuarterOfMask(mask, quarter))
        QuarterTrack(c, quarter, state);
    else
        Track(c, mask, state);
}

// Must choose between arc and legs by the same test as PlainTrack, or a light ORed onto a groove
// drawn there would run beside it.
void PlainLight(Cell& c, uint8_t mask, const QColor& colour) {
    Quarter quarter;
    if (QuarterOfMask(mask, quarter))
        QuarterLight(c, quarter, colour);
    else
        TrackLight(c, mask, colour);
}

// The track of a direction index's axis: horizontal for west and east, vertical otherwise.
uint8_t AxisMask(int keyDirection) {
    // Takes the four-way count 0 west, 1 north, 2 east, 3 south, not the 0 to 7 index, where north
    // is 2 and would come out horizontal. Signal orientations start at north and so have the
    // opposite parity, which is why the signal code passes 0 for orientations 1 and 3 and 1 for
    // the others.
    return keyDirection % 2 == 0 ? (W | E) : (N | S);
}

// Column groups of the track sheets: free, route, occupied, shunting route.
TrackState StateOfGroup(int group) {
    static constexpr std::array<TrackState, 4> States = {StateFree, StateRoute, StateOccupied,
                                                         StateShunt};
    // The mask wraps the group number: a fifth group, columns 16 to 19, shows the free state again
    // instead of reading past the table.
    return States[group & 3];
}

// ---- gleis ----

void TrackEnd(Cell& c, int end, TrackState state, bool noState) {
    static constexpr std::array<int, 4> Directions = {0, 2, 4, 6};  // glyphs 51 to 54
    // End 2 gives 1 << 4 = 0x10, a single leg from the centre to the east side.
    const uint8_t mask = static_cast<uint8_t>(1 << Directions[end]);
    if (noState)
        NoStateTrack(c, mask);
    else
        Track(c, mask, state);
    // Where the look's free track is black, the bumper stays black in every state, so an occupied
    // end lights its leg but not its bumper. In other looks the bumper takes the colour of the
    // state.
    Bumper(c, Directions[end],
           noState                                ? c.look.noState
           : c.look.track[StateFree] == Qt::black ? QColor(Qt::black)
                                                  : c.look.track[state]);
}

// Rows 0 to 3 hold glyphs 3 to 18 and row 4 the track ends, both repeated in another state for
// each group of four columns. Rows 5 to 8 show glyphs 3 to 18 once more in the no-state colour, in
// columns 0 to 3. The double curves share rows 5 to 7 with them, further right.
void PaintGleis(Cell& c, const SymbolSheetEntry& sheet, int column, int row) {
    const bool doubleCells =
        !IsScreenStyle(c.style) && column >= 8 && column <= 11 && row >= 5 && row <= 7;
    // Second tracks of the double curves are ORed onto the first: light on black.
    if (doubleCells && column % 2 == 1) {
        // Black adds nothing under OR, so row 5, the free state, ends here with an empty overlay.
        // Rows 6 and 7 go on to light the second track as route and as occupied.
        Fill(c, Qt::black);
        if (row == 5) return;
        const uint8_t second = column == 9 ? (E | S) : (W | S);
        PlainLight(c, second, c.look.track[row == 6 ? StateRoute : StateOccupied]);
        return;
    }
    Ground(c);
    if (doubleCells) {
        // The pairs are W | N with E | S in column 8 and N | E with W | S in column 10, so the two
        // tracks of a cell share no side. The second is drawn free in every row, because its light
        // comes from the overlay one column to the right: column 8, row 6 shows W | N as a route,
        // and column 9, row 6 adds E | S.
        const uint8_t first = column == 8 ? (W | N) : (N | E);
        const uint8_t second = column == 8 ? (E | S) : (W | S);
        PlainTrack(c, second, StateFree);
        PlainTrack(c, first, row == 5 ? StateFree : row == 6 ? StateRoute : StateOccupied);
        return;
    }
    // Integer division drops an incomplete last group: with 18 columns there are 4 groups, and
    // columns 16 and 17 of rows 0 to 4 stay bare ground.
    const int groups = sheet.columns / 4;
    if (row <= 3 && column < groups * 4) {
        // Row 3, column 6 is glyph 3 + 12 + 2 = 17, mask 0x50 (E | S), in group 1, a route.
        PlainTrack(c, MaskOf(3 + row * 4 + column % 4), StateOfGroup(column / 4));
    } else if (row == 4 && column < groups * 4) {
        TrackEnd(c, column % 4, StateOfGroup(column / 4), false);
    } else if (row >= 5 && row <= 8 && column < 4) {
        const uint8_t mask = MaskOf(3 + (row - 5) * 4 + column);
        Quarter quarter;
        if (QuarterOfMask(mask, quarter)) {
            QuarterLight(c, quarter, c.look.noState);
        } else {
            NoStateTrack(c, mask);
        }
    }
}

// ---- turnouts ----

struct CurvedTurnout {
    // The through track is kept apart from the arc because a combined mask cannot tell where the
    // arc begins: glyphs 55 and 56 both have mask 0x51 (W | E | S), yet one curves from the west
    // and the other from the east.
    uint8_t straight;
    Quarter quarter;
};
// Glyphs 55 to 62 (63 to 70 share their pictures).
constexpr std::array<CurvedTurnout, 8> CurvedTurnouts = {{{W | E, QuarterWestSouth},
                                                          {W | E, QuarterEastSouth},
                                                          {N | S, QuarterNorthEast},
                                                          {N | S, QuarterWestSouth},
                                                          {W | E, QuarterNorthEast},
                                                          {W | E, QuarterWestNorth},
                                                          {N | S, QuarterEastSouth},
                                                          {N | S, QuarterWestNorth}}};

// The glyph a turnout sheet's cell shows; 0 where none.
int TurnoutGlyph(int column, int row) {
    if (row <= 7) {
        // Row 7 reaches glyph 50 in column 1. Columns 2 and 3 would give 51 and 52, which are
        // track ends and not turnouts, so they report 0.
        const int glyph = 21 + row * 4 + column % 4;
        return glyph <= 50 ? glyph : 0;
    }
    // Row 8 starts at glyph 55, and row 9, column 3 gives 62.
    return 55 + (row - 8) * 4 + column % 4;
}

void TurnoutBase(Cell& c, int glyph) {
    if (glyph >= 55) {
        // The table has eight entries, so this function takes curved glyphs from 55 to 62 and no
        // higher.
        const CurvedTurnout& t = CurvedTurnouts[glyph - 55];
        Track(c, t.straight, StateFree);
        QuarterTrack(c, t.quarter, StateFree);
    } else {
        Track(c, MaskOf(glyph), StateFree);
    }
    if (c.look.freeLit) {
        // Displays show the unset turnout dimmed; the legs overlay shows its position.
        if (glyph >= 55) {
            // Drawn after the free track so that the dim colour lies over its lit line. The
            // straight comes last and stays unbroken where the arc joins it.
            QuarterLight(c, CurvedTurnouts[glyph - 55].quarter, c.look.noState);
            TrackLight(c, CurvedTurnouts[glyph - 55].straight, c.look.noState);
        } else {
            TrackLight(c, MaskOf(glyph), c.look.noState);
        }
    }
}

// TurnoutGlyph looks at column % 4, so the column groups of this sheet repeat the same pictures.
// PaintTurnoutMark uses the same glyph layout, but there the group selects the colour. A cell
// without a glyph is bare ground.
void PaintWeiche(Cell& c, int column, int row) {
    Ground(c);
    if (const int glyph = TurnoutGlyph(column, row)) TurnoutBase(c, glyph);
}

// The colour of a legs overlay's row.
QColor LegColour(const Look& look, int style, int row) {
    // The rows do not follow the order of TrackState, so the display styles map them through a
    // table: row 0 is the route and row 3 the free track. Style 5 adds commanded and setting in
    // rows 4 and 5.
    if (style == 3) {
        static constexpr std::array<TrackState, 4> Rows = {StateRoute, StateOccupied, StateShunt,
                                                           StateFree};
        return look.track[Rows[row & 3]];
    }
    if (style == 5) {
        static constexpr std::array<TrackState, 6> Rows = {
            StateRoute, StateOccupied, StateShunt, StateFree, StateCommanded, StateSetting};
        return look.track[Rows[row % 6]];
    }
    // Relay panels light the turnout's position white, red when occupied.
    if (row == 0) return look.groove > 0 ? look.white : look.track[StateFree];
    if (row == 1) return look.track[StateOccupied];
    // From row 3 on, the remaining styles use the shunting colour.
    return look.track[row == 2 ? StateRoute : StateShunt];
}

// Columns 0 to 7 are single legs in bit order, 8 to 11 whole straights, 12 to 15 and again 18 to
// 21 arcs, and 16, 17, 22 and 23 the single legs W, E, S and N. The cell is not filled here:
// UnderlayOf names black for this role, which leaves the surroundings unchanged when the legs are
// ORed on.
void PaintStellung(Cell& c, int column, int row) {
    static constexpr std::array<uint8_t, 4> Straight = {W | E, N | S, NW | SE, NE | SW};
    static constexpr std::array<Quarter, 4> Quarters = {QuarterWestSouth, QuarterEastSouth,
                                                        QuarterNorthEast, QuarterWestNorth};
    const QColor colour = LegColour(c.look, c.style, row);
    if (column < 8) {
        TrackLight(c, static_cast<uint8_t>(1 << column), colour);
    } else if (column < 12) {
        TrackLight(c, Straight[column - 8], colour);
    } else if (column < 16) {
        QuarterLight(c, Quarters[column - 12], colour);
    } else if (column >= 18 && column <= 21) {
        QuarterLight(c, Quarters[column - 18], colour);
    } else {
        // The zeros belong to columns 18 to 21, which the branch above has already taken. They
        // keep the index a plain column - 16, so that column 22 reads entry 6, S. The last valid
        // column is 23.
        static constexpr std::array<uint8_t, 8> Legs = {W, E, 0, 0, 0, 0, S, N};  // 16 to 23
        TrackLight(c, Legs[column - 16], colour);
    }
}

// Overlays at the turnout's points: a held turnout lights a lamp, a locked one a ring.
void PaintTurnoutMark(Cell& c, int column, int row, bool locked) {
    const int glyph = TurnoutGlyph(column, row);
    if (glyph == 0) return;
    // In a 30 by 30 cell r is 4.8, so a relay panel's lock is a ring of radius 6.24 drawn with a
    // 2.16 wide pen. The lower limits on the pen widths keep the outlines visible in small cells.
    const double r = c.Unit() * 0.16;
    const QPointF at = c.Centre();
    // Lock and hold differ in shape as well as colour: a ring against a filled lamp where there is
    // a groove, a square against a ring on screens. The lock ignores the column group.
    if (locked) {
        c.p.setBrush(Qt::NoBrush);
        if (c.look.groove > 0) {
            c.p.setPen(QPen(c.look.red, std::max(r * 0.45, 1.5)));
            c.p.drawEllipse(at, r * 1.3, r * 1.3);
        } else {
            c.p.setPen(QPen(c.look.white, std::max(r * 0.3, 1.2)));
            c.p.drawRect(QRectF(at.x() - r * 1.6, at.y() - r * 1.6, r * 3.2, r * 3.2));
        }
        return;
    }
    static constexpr std::array<TrackState, 4> Groups = {StateRoute, StateCommanded, StateOccupied,
                                                         StateShunt};
    // Columns 4 to 7 are group 1, commanded. This order is not that of StateOfGroup, so the two
    // cannot be swapped.
    const QColor colour = c.look.track[Groups[(column / 4) & 3]];
    if (c.look.groove > 0) {
        Lamp(c, at, r, colour, true);
    } else {
        c.p.setPen(QPen(colour, std::max(r * 0.35, 1.2)));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(at, r * 1.2, r * 1.2);
    }
}

// ---- keys ----

void PaintTasten(Cell& c, int column, int row) {
    Ground(c);
    const int direction = column % 4;  // west, north, east, south
    const int group = column / 4;
    static constexpr std::array<TrackState, 8> Tracks = {StateFree,  StateOccupied, StateRoute,
                                                         StateFree,  StateOccupied, StateRoute,
                                                         StateShunt, StateShunt};
    // Groups 0 to 2 are unlit keys on a free, an occupied and a route track, 3 to 5 the same
    // tracks with the key lit, and 6 and 7 the shunting route unlit and lit. Column 21 is group 5,
    // direction 1: a lit north key on a route track.
    const bool lit = group >= 3 && group != 6;
    Track(c, AxisMask(direction), Tracks[group]);
    const double radius = c.Unit() * 0.27;
    const bool shunting = row > 0;
    QPointF at = c.Centre();
    // Row 2 shifts the key sideways, a quarter turn clockwise from its direction: in a cell of 30
    // a west key has radius 8.1 and moves 4.05 to the north.
    if (row == 2) at += Cell::Step(direction * 2 + 2) * (radius * 0.5);
    if (IsScreenStyle(c.style)) {
        // A screen key: a framed field, filled when selected.
        const QRectF box(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
        c.p.setPen(QPen(shunting ? c.look.yellow : c.look.white, std::max(radius * 0.18, 1.0)));
        c.p.setBrush(lit ? QColor(c.look.white) : QColor(Qt::black));
        c.p.drawRect(box);
    } else {
        const QColor cap = shunting ? QColor(60, 90, 200) : c.look.keyFace;
        Button(c, at, radius, cap, shunting, lit);
    }
    // The tip stops one unit inside the cell's side, because the painter is clipped there. The
    // arrow is drawn last so that it lies over the lit track.
    Arrow(c, c.End(direction * 2) + Cell::Step(direction * 2) * -1.0, direction * 2, radius * 0.8,
          lit ? c.look.keyLit : c.look.text);
}

// ---- signals ----

SignalShape LightShape(int style, SheetRole role, int base, int row) {
    // The Swiss shapes follow from the style or from the role alone, so a SignalSpiel sheet gets
    // them in any style.
    const bool sbb = style == 5 || role == SheetRole::SignalSpiel;
    if (sbb) {
        if (base == 17 || base == 21) return SignalShape::SbbDistant;
        if (base == 25) return SignalShape::SbbDwarf;
        return SignalShape::SbbMain;
    }
    switch (base) {
        case 13:
            // The row received here is the aspect that PaintSignal has worked out. Domino's row 9
            // therefore arrives as 3 and gives the uncoupler, just as row 3 does.
            if (row == 3) return SignalShape::Uncoupler;
            if (row == 4 || row == 5) return SignalShape::Extra;
            return SignalShape::Main;
        case 17:
            return SignalShape::Shunt;
        case 21:
            return SignalShape::Distant;
        default:
            return SignalShape::Main;
    }
}

// The base is the first column of a block of four, one column for each orientation. Blocks 5, 9
// and 25 fall to the two-arm semaphore.
SignalShape SemaphoreShape(int base) {
    switch (base) {
        case 13:
            return SignalShape::SemaphoreMain;
        case 17:
            return SignalShape::SemaphoreShunt;
        case 21:
            return SignalShape::SemaphoreDistant;
        default:
            return SignalShape::SemaphoreTwoArm;
    }
}

// The mark beside the track on the left of travel that shows a route starting or ending at
// the signal: a bar for a route start (rows 4 and 5), a triangle for a goal (rows 6 and 7).
void RouteMark(Cell& c, int orientation, bool goal, const QColor& colour) {
    const int travel = SignalDirection(orientation);
    const QPointF along = Cell::Step(travel);
    // Two steps back in the clockwise index is a quarter turn to the left: for travel to the east,
    // index 4, left is index 2, north.
    const QPointF left = Cell::Step(travel - 2);
    const double size = c.Unit() * 0.14;
    // In a cell of 30 size is 4.2, which puts the mark's centre 5.04 beyond the track's edge. The
    // triangle reaches 4.2 back towards the track, leaving a gap of 0.84, so a mark or its mask
    // does not touch the lit line.
    const QPointF at = c.Centre() + left * (TrackHalfWidth(c) + size * 1.2);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(colour);
    if (goal) {
        QPainterPath path;
        path.moveTo(at + along * size);
        path.lineTo(at - along * size + left * size);
        path.lineTo(at - along * size - left * size);
        path.closeSubpath();
        c.p.drawPath(path);
    } else {
        c.p.setPen(QPen(colour, size * 0.8, Qt::SolidLine, Qt::RoundCap));
        c.p.drawLine(at - along * size * 1.4, at + along * size * 1.4);
    }
}

// A ring round the signal's head: the highlight of a first click, or its AND mask.
void HeadRing(Cell& c, int orientation, const QColor& colour) {
    double radius = 0;
    const QPointF head = SignalHead(c, orientation, radius);
    // The ring is an ellipse of 3.8 lamp radii along the track and 1.7 across it, so the axes swap
    // with the orientation. Highlight and mask must both come from this function with nothing but
    // the colour changed, so that the AND clears the same pixels that the OR then fills.
    const bool across = (orientation & 1) == 0;  // the head lies along a vertical track
    c.p.setPen(QPen(colour, std::max(radius * 0.5, 1.5)));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(head, radius * (across ? 1.7 : 3.8), radius * (across ? 3.8 : 1.7));
}

void SignalFoot(Cell& c, int orientation, const QColor& colour) {
    Fill(c, Qt::black);
    // ORing black changes nothing, so a look with a black free track gets an empty cell here.
    if (colour != Qt::black)
        TrackLight(c, AxisMask(orientation == 1 || orientation == 3 ? 0 : 1), colour);
}

// Overlay cells are picked out block by block, and what falls through is a signal picture on
// ground. Some overlays lie inside the signal columns: row 5, column 6 is a route mark in styles
// other than 5, so moving its test below the signal code would turn it into a signal.
void PaintSignal(Cell& c, const SymbolSheetEntry& sheet, int column, int row) {
    const int style = c.style;
    const Look& look = c.look;
    // Columns 0 to 15 hold marks at column o + 4k, the signals from column 5 on b + o with
    // b = 5, 9, 13 ...
    const int orientation = column % 4;
    // The same as column - 5 modulo 4, but without a negative value for the first columns. Column
    // 5 gives 8 % 4 = 0, north, and column 14 gives 17 % 4 = 1, east.
    const int signalOrientation = (column + 3) % 4;
    const bool combinedSheets = (style == 1 || style == 2) && sheet.role == SheetRole::Signal;
    // Columns 0 to 3: the track under the signal and the route marks, as OR overlays and
    // AND masks. Iltis keeps a second set of feet for its dwarf signals at 21 to 24.
    const bool dwarfFoot = style == 5 && column >= 21 && column <= 24 && row <= 5;
    if (column < 4 || dwarfFoot) {
        const int foot = dwarfFoot ? column - 21 : column;
        static constexpr std::array<TrackState, 6> FootStates = {
            StateFree, StateOccupied, StateRoute, StateShunt, StateCommanded, StateSetting};
        // Style 5 has six foot rows and the others four, so commanded and setting are reached in
        // style 5 alone. A dwarf foot ends in this branch in every case, because its rows stop at
        // 5.
        if (row <= 3 || (style == 5 && row <= 5)) {
            SignalFoot(c, foot == 1 || foot == 3 ? 1 : 0, look.track[FootStates[row]]);
            return;
        }
        if (style == 5) {
            Fill(c, Qt::black);
            if (row == 6) HeadRing(c, foot, look.white);
            return;
        }
        // Rows come in pairs, mask before picture: 4 and 5 for the route start, 6 and 7 for the
        // goal. The mask blackens the mark's shape first, so the OR shows the mark's own colour
        // and not a mix with what lay beneath.
        const bool mask = row == 4 || row == 6;
        Fill(c, mask ? Qt::white : Qt::black);
        RouteMark(c, foot, row >= 6,
                  mask       ? QColor(Qt::black)
                  : row == 5 ? look.track[StateRoute]
                             : look.white);
        return;
    }
    // Column 4: the first-click highlight of the head, OR picture above its AND mask.
    if (column == 4) {
        if (IsScreenStyle(style)) {
            Fill(c, Qt::black);
            if (row == 0) {
                // The stroke is centred on the rectangle's edge, so the inset of 1.5 keeps the
                // whole 1.5 wide line inside the clipped cell.
                c.p.setPen(QPen(look.white, 1.5));
                c.p.drawRect(QRectF(1.5, 1.5, c.w - 3, c.h - 3));
            } else if (row == 1 && style == 5) {
                Lamp(c, QPointF(c.w * 0.8, c.h * 0.2), c.Unit() * 0.1, look.yellow, true);
            }
            return;
        }
        // The row holds the orientation here, since the highlights have a single column: row 2 is
        // the highlight for orientation 2, and row 6 is its mask.
        const bool mask = row >= 4;
        Fill(c, mask ? Qt::white : Qt::black);
        HeadRing(c, row % 4, mask ? QColor(Qt::black) : look.keyLit);
        return;
    }
    // Route marks ORed in the colour of the signal's track (row 5, four columns per colour),
    // and the goal mark of the ESTW in green (row 7, columns 8 to 11).
    if (style != 5 && column < 16 &&
        (row == 5 || (row == 7 && style == 3 && column >= 8 && column < 12))) {
        // Column 14 gives orientation 2 and entry 3, so it is the mark of a south signal in the
        // shunting colour.
        static constexpr std::array<TrackState, 4> Marks = {StateRoute, StateOccupied, StateRoute,
                                                            StateShunt};
        Fill(c, Qt::black);
        RouteMark(c, orientation, row == 7,
                  row == 7 ? look.track[StateRoute] : look.track[Marks[column / 4]]);
        return;
    }
    // The combined main and distant signals of the large relay panels: a mask over the
    // distant lamps (row 4, columns 9 to 12) and the distant aspects (rows 3 to 5, 21 to 24).
    if (combinedSheets && row == 4 && column >= 9 && column <= 12) {
        Fill(c, Qt::white);
        double radius = 0;
        const QPointF head = SignalHead(c, (column - 9) % 4, radius);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(Qt::black);
        // The black disc reaches 1.2 lamp radii and the lamp ORed in later 0.9, so no rim of the
        // masked lamp is left around the new one.
        c.p.drawEllipse(head, radius * 1.2, radius * 1.2);
        return;
    }
    if (combinedSheets && row >= 3 && row <= 5 && column >= 21) {
        // Vr0, Vr1, Vr2: the distant lamps of the head, ORed into the masked head.
        Fill(c, Qt::black);
        double radius = 0;
        const QPointF head = SignalHead(c, signalOrientation, radius);
        // The radius is the one SignalHead returned, as for the mask, so both land on the same
        // spot as long as they use the same orientation: columns 9 and 21 are both north.
        Lamp(c, head, radius * 0.9, row == 3 ? look.yellow : look.green, true);
        return;
    }
    // The Domino highlight of shunting signals.
    if (style == 4 && row >= 4 && (column == 17 || column == 18)) {
        // Mask and highlight stand side by side here, not one above the other as in column 4, and
        // the row gives the orientation: row 6 is orientation 2.
        const bool mask = column == 17;
        Fill(c, mask ? Qt::white : Qt::black);
        HeadRing(c, row - 4, mask ? QColor(Qt::black) : look.keyLit);
        return;
    }
    // Style 5: locks (row 7, columns 17 to 20) and the held dwarf (row 5, columns 25 to 28).
    if (style == 5 && ((row == 7 && column >= 17 && column <= 20) || (row == 5 && column >= 25))) {
        Fill(c, Qt::black);
        double radius = 0;
        const QPointF head = SignalHead(c, signalOrientation, radius);
        c.p.setPen(QPen(row == 7 ? look.red : look.track[StateRoute], std::max(radius * 0.5, 1.5)));
        c.p.setBrush(Qt::NoBrush);
        // The frame measures 6 by 4 lamp radii in every orientation, unlike HeadRing, which turns
        // with the track. Columns 17 and 25 both begin at orientation 0, so one formula serves the
        // two ranges.
        c.p.drawRect(QRectF(head.x() - radius * 3, head.y() - radius * 2, radius * 6, radius * 4));
        return;
    }
    Ground(c);
    const auto& label = SignalLabelPoints[style][signalOrientation];
    // The label point is the centre of the number, hence the half sizes subtracted. This has to be
    // set before Signal draws, so that the lamps can be kept off the number. It remains set on the
    // Cell after the return.
    c.keepFree = QRectF(label[0] - LabelHalfWidth, label[1] - LabelHalfHeight, 2 * LabelHalfWidth,
                        2 * LabelHalfHeight);
    // Integer division finds the block's first column: column 14 gives 5 + 9 / 4 * 4 = 13.
    const int base = 5 + (column - 5) / 4 * 4;
    // Domino keeps a second set of aspects below the first for signals set automatically.
    const int aspect = style == 4 && row >= 6 ? row - 6 : row;
    // The groove is left dark because the line is lit later by the SignalFoot overlays. A lit
    // colour drawn here would mix with the one ORed on.
    TrackGroove(c, AxisMask(signalOrientation == 1 || signalOrientation == 3 ? 0 : 1));
    Signal(c, signalOrientation,
           sheet.role == SheetRole::Formsignal ? SemaphoreShape(base)
                                               : LightShape(style, sheet.role, base, aspect),
           aspect);
    // Rows 0 and 6 pass the same aspect to Signal, so this framed square in the top left corner is
    // what tells the automatic set from the first one.
    if (style == 4 && row >= 6) {
        c.p.setPen(QPen(look.white, 1));
        c.p.setBrush(look.track[StateRoute]);
        c.p.drawRect(QRectF(1.5, 1.5, c.w * 0.18, c.h * 0.18));
    }
}

// ---- extra ----

uint8_t MaskOfGlyphColumn(int column) {
    // Vertical, horizontal, then the falling diagonal. The clamp keeps columns beyond 2 on the
    // diagonal and the index inside the table.
    static constexpr std::array<uint8_t, 3> Masks = {N | S, W | E, NW | SE};
    return Masks[std::clamp(column, 0, 2)];
}

void PanelText(Cell& c, const QString& text, double height) {
    Label(c, c.Centre(), text, height, c.look.text);
}

void BlockArrow(Cell& c, bool vertical, int towards, const QColor& colour) {
    const int direction = vertical ? (towards == 0 ? 2 : 6) : (towards == 0 ? 0 : 4);
    const QPointF step = Cell::Step(direction);
    const double length = (vertical ? c.h : c.w) * 0.32;
    c.p.setPen(QPen(colour, std::max(c.Unit() * 0.09, 1.5), Qt::SolidLine, Qt::FlatCap));
    // The shaft ends well short of the tip so that its blunt end is hidden in the head. In a 30 by
    // 30 cell it runs from 9.6 behind the centre to 3.84 past it, and the tip lies at 9.6. Two
    // calls with opposite `towards` values make a double arrow.
    c.p.drawLine(c.Centre() - step * length, c.Centre() + step * (length * 0.4));
    Arrow(c, c.Centre() + step * length, direction, c.Unit() * 0.28, colour);
}

void LevelCrossing(Cell& c, bool closed, bool requested, bool held, bool barriers) {
    Track(c, W | E, held ? StateRoute : StateFree);
    // The road edges are drawn after the track and therefore cross over it, 0.22 of the width to
    // either side of the centre.
    const QColor road = c.look.surface == Surface::Screen ? QColor(90, 90, 90) : c.look.seam;
    const double half = c.w * 0.22;
    c.p.setPen(QPen(road, 1.5));
    c.p.drawLine(QPointF(c.w / 2 - half, 0), QPointF(c.w / 2 - half, c.h));
    c.p.drawLine(QPointF(c.w / 2 + half, 0), QPointF(c.w / 2 + half, c.h));
    const QColor bar = closed ? c.look.red : c.look.white;
    if (barriers) {
        c.p.setPen(QPen(bar, std::max(c.Unit() * 0.08, 1.5), Qt::SolidLine, Qt::RoundCap));
        const double y = c.h * 0.2;
        // Closed barriers lie across the road above and below the track, at heights 6 and 24 in a
        // cell of 30. Open ones stand along the road's edge, the upper at the left and the lower
        // at the right.
        if (closed) {
            c.p.drawLine(QPointF(c.w / 2 - half, y), QPointF(c.w / 2 + half, y));
            c.p.drawLine(QPointF(c.w / 2 - half, c.h - y), QPointF(c.w / 2 + half, c.h - y));
        } else {
            c.p.drawLine(QPointF(c.w / 2 - half, y), QPointF(c.w / 2 - half, 1));
            c.p.drawLine(QPointF(c.w / 2 + half, c.h - y), QPointF(c.w / 2 + half, c.h - 1));
        }
    } else {
        // Without barriers two lamps outside the road show the state, lit when closed and dark
        // when open, at the upper left and lower right. That leaves the upper right corner to the
        // request lamp.
        Lamp(c, QPointF(c.w / 2 - half - c.w * 0.1, c.h * 0.2), c.Unit() * 0.08, bar, closed);
        Lamp(c, QPointF(c.w / 2 + half + c.w * 0.1, c.h * 0.8), c.Unit() * 0.08, bar, closed);
    }
    if (requested) Lamp(c, QPointF(c.w * 0.85, c.h * 0.2), c.Unit() * 0.08, c.look.yellow, true);
}

// The row chooses the symbol and the column its variant, direction or state. Style 4 gives column
// 4 other meanings in several rows, so those tests come before the general ones.
void PaintExtra(Cell& c, int column, int row) {
    const Look& look = c.look;
    const bool domino = c.style == 4;
    // Domino's overlays of the block arrows are ORed on.
    if (domino && column == 4 && (row == 5 || row == 12)) {
        Fill(c, Qt::black);
        c.p.setPen(QPen(look.red, std::max(c.Unit() * 0.08, 1.5)));
        c.p.drawLine(QPointF(c.w * 0.2, c.h * 0.8), QPointF(c.w * 0.8, c.h * 0.2));
        return;
    }
    if (row == 13 && column == 3 && !IsScreenStyle(c.style)) {
        Fill(c, Qt::black);  // the crossing's lock, ORed on
        Lamp(c, QPointF(c.w * 0.15, c.h * 0.8), c.Unit() * 0.1, look.red, true);
        return;
    }
    Ground(c);
    const int g = std::min(column, 2);
    switch (row) {
        case 0:  // insulated joint (columns 0 to 2) and tunnel (2 to 4)
            // The second symbol of the row starts the masks afresh: column 3 becomes index 1, W |
            // E.
            Track(c, MaskOfGlyphColumn(column >= 2 ? column - 2 : g), StateFree);
            if (column < 2) {
                const int d = column == 0 ? 2 : 0;
                const QPointF across = Cell::Step(d) * (c.Unit() * 0.22);
                c.p.setPen(QPen(look.text, std::max(c.Unit() * 0.06, 1.0)));
                for (double s : {-0.12, 0.12}) {
                    const QPointF at = c.Centre() + Cell::Step(d + 2) * (s * c.Unit());
                    c.p.drawLine(at - across, at + across);
                }
            } else {
                c.p.setPen(QPen(look.text, std::max(c.Unit() * 0.07, 1.0)));
                c.p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock, so 0 and 180 * 16 draw the upper half of the ellipse.
                c.p.drawArc(QRectF(c.w * 0.3, c.h * 0.25, c.w * 0.4, c.h * 0.5), 0, 180 * 16);
            }
            break;
        case 1:
            if (column == 2) {  // station building
                c.p.setPen(QPen(look.text, 1));
                c.p.setBrush(look.keyFace);
                c.p.drawRect(QRectF(c.w * 0.25, c.h * 0.35, c.w * 0.5, c.h * 0.4));
                Label(c, QPointF(c.w / 2, c.h * 0.55), QStringLiteral("Bf"), 0.25, look.text);
            } else {  // platform beside the track
                Track(c, MaskOfGlyphColumn(g), StateFree);
                c.p.setPen(Qt::NoPen);
                c.p.setBrush(look.keyFace);
                if (g == 0)
                    c.p.drawRect(QRectF(c.w * 0.68, 2, c.w * 0.2, c.h - 4));
                else
                    c.p.drawRect(QRectF(2, c.h * 0.7, c.w - 4, c.h * 0.18));
            }
            break;
        case 2:  // isolated section (0 to 2) and overhead line break (2 to 4)
            Track(c, MaskOfGlyphColumn(column >= 2 ? column - 2 : g), StateFree);
            c.p.setPen(QPen(column >= 2 ? look.yellow : look.text, std::max(c.Unit() * 0.06, 1.0)));
            c.p.drawEllipse(c.Centre(), c.Unit() * 0.16, c.Unit() * 0.16);
            break;
        case 3: {  // connection: the track runs into a lettered box at one end
            const bool horizontal = column == 1 || column == 3;
            Track(c, horizontal ? (W | E) : (N | S), StateFree);
            // The box changes sides with the column: the right end in column 1 and the left in
            // column 3, the upper end in column 0 and the lower in column 2. It is left black and
            // empty, with no letter drawn here.
            const QPointF box = horizontal
                                    ? QPointF(column == 1 ? c.w * 5 / 6 : c.w / 6,
                                              column == 1 ? c.h / 3 : c.h * 2 / 3)
                                    : QPointF(c.w * 0.7, column == 0 ? c.h * 0.25 : c.h * 0.75);
            c.p.setPen(QPen(QColor(0, 255, 0), 1));
            c.p.setBrush(Qt::black);
            const double r = c.Unit() * 0.2;
            c.p.drawRoundedRect(QRectF(box.x() - r, box.y() - r, 2 * r, 2 * r), 2, 2);
            break;
        }
        case 4:
        case 5:
            // Row 5 of this column has already returned as the red slash overlay, so it is row 4
            // that gets here.
            if (domino && column == 4) {
                BlockArrow(c, false, 1, look.track[StateOccupied]);
                break;
            }
            // contact track: a bar beside the track, orange when forced by hand; columns 2 to 4
            // are the second kind, with its lamp
            Track(c, MaskOfGlyphColumn(column >= 2 ? column - 2 : column), StateFree);
            c.p.setPen(Qt::NoPen);
            c.p.setBrush(row == 5 ? QColor(255, 140, 0) : look.text);
            c.p.drawRect(QRectF(c.w * 0.38, c.h * 0.62, c.w * 0.24, c.h * 0.12));
            if (column >= 2)
                Lamp(c, QPointF(c.w * 0.8, c.h * 0.2), c.Unit() * 0.08, look.yellow, row == 5);
            break;
        case 6:
            if (domino && column == 4) {
                BlockArrow(c, false, 0, look.noState);
                BlockArrow(c, false, 1, look.noState);
                break;
            }
            if (column < 4) {  // portal: the track ends in a mouth facing its direction
                // The leg comes from the side opposite the mouth: column 3 has d = 6, south, so
                // the leg is bit (6 + 4) % 8 = 2, north, and the arrow points south from the
                // centre.
                const int d = column * 2;
                Track(c, static_cast<uint8_t>(1 << ((d + 4) % 8)), StateFree);
                Arrow(c, c.Centre() + Cell::Step(d) * (c.Unit() * 0.3), d, c.Unit() * 0.3,
                      look.text);
            }
            break;
        case 7:
            if (domino && column == 4) {
                BlockArrow(c, false, 1, look.track[StateOccupied]);
            } else if (column == 0) {
                PanelText(c, QStringLiteral("?"), 0.5);
            } else if (column >= 2) {
                // Column 3 is the lit lamp, later columns the dark one, like column 2. Column 1
                // matches no branch and stays bare ground.
                Lamp(c, c.Centre(), c.Unit() * 0.22, look.white, column == 3);
            }
            break;
        case 8:
        case 9:
            if (column <= 1) {
                BlockArrow(c, row == 9, column, look.text);
            } else if (column == 2 && !domino) {
                BlockArrow(c, row == 9, 0, look.noState);
                BlockArrow(c, row == 9, 1, look.noState);
            } else {
                // Columns 2 and 3 map to the two directions in the route colour, and column 4 to
                // the first direction in the occupied colour. Column 2 gets here on Domino alone,
                // as the other styles show the double arrow there.
                BlockArrow(c, row == 9, column == 4 ? 0 : column - 2,
                           column == 4 ? look.track[StateOccupied] : look.track[StateRoute]);
            }
            break;
        case 10:
            if (domino && column == 4) {
                BlockArrow(c, true, 1, look.track[StateOccupied]);
            } else if (column < 4) {
                const int d = column * 2;
                Track(c, AxisMask(column), StateFree);
                // The tip stays two units inside the cell's side, clear of the clip edge. AxisMask
                // takes the four-way column, while End and Step take the doubled index.
                Arrow(c, c.End(d) - Cell::Step(d) * 2.0, d, c.Unit() * 0.4, look.text);
            }
            break;
        case 11:
            if (column <= 1) {  // direction symbol for both directions
                const uint8_t axis = column == 0 ? (W | E) : (N | S);
                Track(c, axis, StateFree);
                const int d = column == 0 ? 0 : 2;
                Arrow(c, c.End(d) - Cell::Step(d) * 2.0, d, c.Unit() * 0.35, look.text);
                Arrow(c, c.End(d + 4) - Cell::Step(d + 4) * 2.0, d + 4, c.Unit() * 0.35, look.text);
            } else if (column <= 3) {  // Domino turnout key, free and held
                Button(c, QPointF(c.w / 2, c.h * 0.38), c.Unit() * 0.25, look.keyFace, true,
                       column == 3);
            } else {
                BlockArrow(c, true, 0, look.noState);
                BlockArrow(c, true, 1, look.noState);
            }
            break;
        case 12:
            if (column == 0) {  // text frame
                c.p.setPen(QPen(look.seam, 1));
                c.p.setBrush(Qt::NoBrush);
                c.p.drawRect(QRectF(1.5, 1.5, c.w - 4, c.h - 4));
            } else if (column <= 2) {  // block name plate, free and locked
                c.p.setPen(QPen(look.text, 1));
                // lighter(150) makes the red half as bright again for the locked plate.
                c.p.setBrush(column == 2 ? QColor(look.red).lighter(150) : QColor(look.keyFace));
                c.p.drawRect(QRectF(c.w * 0.08, c.h * 0.2, c.w * 0.84, c.h * 0.55));
            } else {
                Button(c, c.Centre(), c.Unit() * 0.28, look.keyFace, true, false);
            }
            break;
        case 13:
        case 14:
            // The columns mean different things: on screens 0 is open, 1 closed, and 2 and 3
            // closed with the track shown as a route. On the other panels 1 and above are closed
            // and 2 adds the request lamp. Row 14 has barriers and row 13 lamps.
            if (IsScreenStyle(c.style))
                LevelCrossing(c, column != 0, false, column == 3 || column == 2, row == 14);
            else
                LevelCrossing(c, column >= 1, column == 2, false, row == 14);
            break;
        case 15:
        case 16: {  // track-lock indicator: locked (15), free (16)
            const int d = column * 2;
            Track(c, AxisMask(column), StateFree);
            // The lamp sits beside the track, a quarter turn clockwise from the column's
            // direction: column 0, west, puts it 0.28 of the cell unit north of the centre.
            const QPointF at = c.Centre() + Cell::Step(d + 2) * (c.Unit() * 0.28);
            Lamp(c, at, c.Unit() * 0.12, look.red, row == 15);
            break;
        }
        case 17: {  // blocking indicator ("Sperrmelder")
            Track(c, W | E, StateFree);
            // Odd columns are the lit state, and columns 2 and 3 repeat the pair with a letter
            // below.
            const bool lit = column % 2 == 1;
            const QPointF at(c.w / 2, c.h * 0.25);
            c.p.setPen(QPen(look.text, 1));
            c.p.setBrush(lit ? QColor(look.red) : QColor(look.lampOff));
            c.p.drawRect(QRectF(at.x() - c.w * 0.2, at.y() - c.h * 0.1, c.w * 0.4, c.h * 0.2));
            if (column >= 2)
                Label(c, QPointF(c.w / 2, c.h * 0.78), QStringLiteral("S"), 0.25, look.text);
            break;
        }
        default:
            break;
    }
}

// ---- auxiliary keys ----

// The labels of the auxiliary keys, two key types per row (columns 0-1 and 2-3).
constexpr std::array<std::array<const char*, 2>, 18> AuxiliaryKeyLabels = {{
    {"WGT", "FHT"},
    {"WSpT", "SGT"},
    {"SBE", "SBA"},
    {"", ""},
    {"WHT", "FRT"},
    {"Bf", "Bf"},
    {"HaGT", "DRT"},
    {"Licht", "AzGT"},
    {"M", "ErsGT"},
    {"", ""},
    {"BüD", "BüH"},
    {"BüE", "BüF"},
    {"", "StSpT"},
    {"EaGT", "WAT"},
    {"KrW", ""},
    {"BGT", ""},
    {"", ""},
    {"", ""},
}};

// Apart from the special rows handled first, two columns make one key type, the even one at rest
// and the odd one pressed.
void PaintAussentasten(Cell& c, int column, int row) {
    const Look& look = c.look;
    if (row == 3) {  // the targets of the automatic-signal key, ORed on
        Fill(c, Qt::black);
        // The lamps stand at 1/6, 3/6 and 5/6 of the width for columns 0 to 2. A further column
        // remains black and so changes nothing when ORed on.
        if (column < 3)
            Lamp(c, QPointF(c.w * (column * 2 + 1) / 6, c.h * 0.15), c.Unit() * 0.09, look.white,
                 true);
        return;
    }
    Ground(c);
    if (row == 9 && column < 4 && c.style != 4) {  // panel lamps
        static const std::array<QColor, 4> Lamps = {look.white, look.yellow, look.red, look.green};
        Lamp(c, c.Centre(), c.Unit() * 0.25, Lamps[column], true);
        return;
    }
    if (row == 12 && column < 2) {  // counter fields: dots and ring
        c.p.setPen(QPen(look.seam, 1));
        c.p.setBrush(look.keyFace);
        c.p.drawRoundedRect(QRectF(2, 2, c.w - 4, c.h - 4), 3, 3);
        return;
    }
    // The lookup runs before the row is tested, so the row must be below 18 and the column below 4
    // by this point.
    const char* label = AuxiliaryKeyLabels[row][column / 2];
    // A key type without a label is left as bare ground, except in Domino's rows 9 and 10, where
    // the button is drawn all the same.
    if (row >= 16 || (*label == '\0' && !(c.style == 4 && (row == 9 || row == 10)))) return;
    const bool pressed = column % 2 == 1;
    // Group keys are red, the others keep the key colour; pressed keys light up.
    const bool group = std::string_view(label).find('G') != std::string_view::npos;
    const QColor cap = group ? QColor(190, 40, 30) : look.keyFace;
    const double radius = c.Unit() * 0.26;
    Button(c, QPointF(c.w / 2, c.h * 0.42), radius, cap, false, pressed);
    // The labels contain umlauts, so they have to be decoded as UTF-8, otherwise each would appear
    // as two characters.
    Label(c, QPointF(c.w / 2, c.h * 0.86), QString::fromUtf8(label), 0.22, look.text);
}

// ---- markers and lanterns ----

void PaintMerker(Cell& c, int column, int row) {
    Ground(c);
    // Row 0 holds symbol 0 alone, and the later rows three symbols each: row 2, column 1 is 3 + 1
    // + 1 = 5. Its colour is 5 % 4 = 1, blue, and its shape 5 / 4 = 1, the circle. The formula
    // fits a sheet of three columns.
    const int symbol = row == 0 ? (column == 0 ? 0 : -1) : (row - 1) * 3 + column + 1;
    if (symbol < 0) return;
    static const std::array<QColor, 4> Colours = {QColor(230, 30, 30), QColor(30, 90, 230),
                                                  QColor(250, 200, 0), QColor(30, 170, 60)};
    const QColor colour = Colours[symbol % 4];
    // The shapes start at 1 and not 0 so that the clip does not cut the black outline.
    const double s = c.Unit() * 0.5;  // drawn at the top left: the marker point is there
    c.p.setPen(QPen(Qt::black, 1));
    c.p.setBrush(colour);
    switch (symbol / 4) {
        case 0: {  // flag
            c.p.drawLine(QPointF(1, 1), QPointF(1, s * 1.3));
            QPainterPath flag;
            flag.moveTo(1, 1);
            flag.lineTo(s, s * 0.3);
            flag.lineTo(1, s * 0.6);
            flag.closeSubpath();
            c.p.drawPath(flag);
            break;
        }
        case 1:
            c.p.drawEllipse(QRectF(1, 1, s, s));
            break;
        case 2:
            c.p.drawRect(QRectF(1, 1, s, s));
            break;
        default: {
            QPainterPath triangle;
            triangle.moveTo(1 + s / 2, 1);
            triangle.lineTo(1 + s, 1 + s);
            triangle.lineTo(1, 1 + s);
            triangle.closeSubpath();
            c.p.drawPath(triangle);
            break;
        }
    }
    // The printed number is the symbol's own, so symbols of one shape can be told apart without
    // their colour. It is drawn last, over the fill.
    Label(c, QPointF(1 + s / 2, 1 + s * 0.55), QString::number(symbol), 0.2, Qt::black);
}

void PaintLaterne(Cell& c, int column, int row) {
    Ground(c);
    static const std::array<QColor, 4> Colours = {c.look.white, c.look.yellow, c.look.red,
                                                  c.look.green};
    const QRectF housing(c.w * 0.3, c.h * 0.15, c.w * 0.4, c.h * 0.7);
    c.p.setPen(QPen(Qt::black, 1));
    c.p.setBrush(QColor(40, 40, 40));
    c.p.drawRoundedRect(housing, 2, 2);
    // Even rows show the lantern lit and odd rows dark, and the column picks one of four colours,
    // so columns end at 3.
    Lamp(c, housing.center(), c.Unit() * 0.14, Colours[column], row % 2 == 0);
}

}  // namespace

// Black suits the legs sheet because its painter does not fill the cell. The overlays inside other
// sheets fill their own cells and do not depend on this colour.
QColor UnderlayOf(const SymbolSheetEntry& sheet) {
    const Look& look = LookOf(sheet.style);
    if (sheet.role == SheetRole::Stellung) return Qt::black;
    return look.ground;
}

void PaintSheetCell(Cell& c, const SymbolSheetEntry& sheet, int column, int row) {
    // The three signal roles share one painter, which reads the role again to choose between
    // semaphore, Swiss and light shapes. There is no default, so a compiler with switch warnings
    // can point out a role added without a painter. At run time such a role would draw nothing.
    switch (sheet.role) {
        case SheetRole::Gleis:
            PaintGleis(c, sheet, column, row);
            break;
        case SheetRole::Weiche:
            PaintWeiche(c, column, row);
            break;
        case SheetRole::Weichefestleger:
            PaintTurnoutMark(c, column, row, false);
            break;
        case SheetRole::Weichesperr:
            PaintTurnoutMark(c, column, row, true);
            break;
        case SheetRole::Stellung:
            PaintStellung(c, column, row);
            break;
        case SheetRole::Tasten:
            PaintTasten(c, column, row);
            break;
        case SheetRole::Signal:
        case SheetRole::Formsignal:
        case SheetRole::SignalSpiel:
            PaintSignal(c, sheet, column, row);
            break;
        case SheetRole::Extra:
            PaintExtra(c, column, row);
            break;
        case SheetRole::Aussentasten:
            PaintAussentasten(c, column, row);
            break;
        case SheetRole::Merker:
            PaintMerker(c, column, row);
            break;
        case SheetRole::Laterne:
            PaintLaterne(c, column, row);
            break;
    }
}
