// Turnouts, signals and keys on a track cell.

#include <array>

#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Knop.h"
#include "model/Opties.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "ui/SymbolSheets.h"
#include "ui/Symbolen.h"
#include "ui/TekenenDetail.h"
#include "ui/Tselbmp.h"

namespace {

// The eight directions run clockwise as bits 0 to 7, so a leg's opposite lies four bits away.
// DrawPositionLegs turns the bit number back into a direction and, on the relay panels, straight
// into a sheet column, so renumbering these bits would pick other pictures.
constexpr uint16_t W = 0x01, NW = 0x02, N = 0x04, NE = 0x08, E = 0x10, SE = 0x20, S = 0x40,
                   SW = 0x80;
// The quarter-circle legs of the curved turnouts 55 to 70.
constexpr uint16_t C1 = 0x100, C2 = 0x200, C4 = 0x400, C8 = 0x800;

// Per turnout glyph: the trunk, common to every position, and the legs of positions 0 to 3.
struct TurnoutLegs {
    // Zero for the glyphs 45 to 50, whose positions name both ends of the path themselves.
    uint16_t trunk;
    // Indexed by the position number; a zero entry means that position has no legs to draw.
    // Crossings use entries 0 and 3, see DrawTurnoutLegs.
    std::array<uint16_t, 4> position;
};

// Indexed by glyph - 21, so the empty rows for 51 to 54 must stay or the curved turnouts behind
// them would shift. Glyphs 63 to 70 repeat 55 to 62 with positions 0 and 1 exchanged: 55 has W at
// position 0 and C2 at position 1, 63 the reverse.
constexpr std::array<TurnoutLegs, 50> TurnoutLegTable = {{
    {W, {E, NE, 0, 0}},                     // 21
    {W, {E, SE, 0, 0}},                     // 22
    {NW, {SE, E, 0, 0}},                    // 23
    {NW, {SE, S, 0, 0}},                    // 24
    {N, {S, SE, 0, 0}},                     // 25
    {N, {S, SW, 0, 0}},                     // 26
    {NE, {SW, S, 0, 0}},                    // 27
    {NE, {SW, W, 0, 0}},                    // 28
    {E, {W, SW, 0, 0}},                     // 29
    {E, {W, NW, 0, 0}},                     // 30
    {SE, {NW, W, 0, 0}},                    // 31
    {SE, {NW, N, 0, 0}},                    // 32
    {S, {N, NW, 0, 0}},                     // 33
    {S, {N, NE, 0, 0}},                     // 34
    {SW, {NE, N, 0, 0}},                    // 35
    {SW, {NE, E, 0, 0}},                    // 36
    {W, {E, SE, NE, 0}},                    // 37
    {NW, {SE, S, E, 0}},                    // 38
    {N, {S, SW, SE, 0}},                    // 39
    {NE, {SW, W, S, 0}},                    // 40
    {E, {W, NW, SW, 0}},                    // 41
    {SE, {NW, N, W, 0}},                    // 42
    {S, {N, NE, NW, 0}},                    // 43
    {SW, {NE, E, N, 0}},                    // 44
    {0, {W | E, W | SE, NW | E, NW | SE}},  // 45
    {0, {NW | SE, NW | S, N | SE, N | S}},  // 46
    {0, {N | S, N | SW, NE | S, NE | SW}},  // 47
    {0, {NE | SW, W | NE, E | SW, W | E}},  // 48
    {0, {W | E, W | E, 0, N | S}},          // 49
    {0, {NW | SE, NW | SE, 0, NE | SW}},    // 50
    {0, {0, 0, 0, 0}},                      // 51 to 54: track ends
    {0, {0, 0, 0, 0}},
    {0, {0, 0, 0, 0}},
    {0, {0, 0, 0, 0}},
    {E, {W, C2, 0, 0}},  // 55
    {W, {E, C4, 0, 0}},  // 56
    {S, {N, C8, 0, 0}},  // 57
    {N, {S, C2, 0, 0}},  // 58
    {W, {E, C8, 0, 0}},  // 59
    {E, {W, C1, 0, 0}},  // 60
    {N, {S, C4, 0, 0}},  // 61
    {S, {N, C1, 0, 0}},  // 62
    {E, {C2, W, 0, 0}},  // 63
    {W, {C4, E, 0, 0}},  // 64
    {S, {C8, N, 0, 0}},  // 65
    {N, {C2, S, 0, 0}},  // 66
    {W, {C8, E, 0, 0}},  // 67
    {E, {C1, W, 0, 0}},  // 68
    {N, {C4, S, 0, 0}},  // 69
    {S, {C1, N, 0, 0}},  // 70
}};

// Glyphs outside 21 to 70 get an all-zero entry, so callers need no range check of their own. Both
// results have static storage, and the reference stays valid after the call.
const TurnoutLegs& LegsOf(int glyph) {
    static constexpr TurnoutLegs None{};
    return glyph >= 21 && glyph <= 70 ? TurnoutLegTable[glyph - 21] : None;
}

// A position outside 0 to 3 gives an empty mask instead of reading past the array. For example,
// glyph 37 at position 2 gives NE, and at position 3 gives 0.
uint16_t PositionLegs(int glyph, int position) {
    return position >= 0 && position < 4 ? LegsOf(glyph).position[position] : 0;
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

// The turnout's own state set.
int TurnoutDrawState(const CellPaint& paint, const WISSELS& turnouts, int n) {
    int state = 0;
    if (turnouts.IsOccupied(n)) state |= CellOccupied;
    // The stored lock is handed to the paint, whose answer is the one used; positions go through
    // TurnoutPosition in the same way.
    if (paint.TurnoutRouteLocked(n, turnouts.IsRouteLocked(n))) state |= CellRouteLocked;
    return state | RouteStatusDrawState(turnouts.GetRouteStatus(n), false);
}

// The cast gives null both when the turnout has no picture and when its picture is of another
// class, so the result may be null.
const TSelBitmap* OwnPicture(const WISSELS& turnouts, int n) {
    const auto* picture = dynamic_cast<const SheetTurnoutPicture*>(turnouts.GetPicture(n));
    return picture ? picture->Sheet() : nullptr;
}

// Base symbol column and row on the `weiche` sheet; 63 to 70 reuse the pictures of 55 to 62.
void TurnoutBaseCell(int glyph, int& column, int& row) {
    // Four symbols per row, counted from glyph 21: glyph 38 is number 17, so column 1, row 4.
    if (glyph <= 50) {
        column = (glyph - 21) % 4;
        row = (glyph - 21) / 4;
    } else {
        column = (glyph - 55) % 4;
        // The curved turnouts begin at row 8. Taking off two rows from 63 onwards lands on the
        // earlier pictures: 58 gives column 3, row 8, and 66 gives column 3, row 2 + 8 - 2 = 8.
        row = (glyph - 55) / 4 + 8 - (glyph >= 63 ? 2 : 0);
    }
}

// Builds two leg masks: legsA for the present position and legsB for the reserved one. The second
// is drawn just in style 5, while the turnout is commanded or setting. The state is passed by
// value, so flags removed here stay set for the caller.
void DrawTurnoutLegs(const CellPaint& paint, const WISSELS& turnouts, int n, int state,
                     bool showLegs) {
    const int glyph = paint.cell.Glyph;
    const int style = paint.style;
    const bool occupied = state & CellOccupied;
    const int status = turnouts.GetRouteStatus(n);
    const bool locked = turnouts.IsLocked(n);
    const int position = paint.TurnoutPosition(n, turnouts.PeekPosition(n));
    const int reserved = turnouts.GetReservedPosition(n);
    uint16_t legsA = 0;
    uint16_t legsB = 0;
    // A crossing counts its positions from 1: position 1 uses table entry 0, any other nonzero
    // position entry 3. Glyph 49 thus shows W and E, or N and S. Position 0 leaves both masks
    // empty.
    if (turnouts.GetType(n) == TURNOUT_CROSSING) {
        if (position != 0) {
            legsA = PositionLegs(glyph, position == 1 ? 0 : 3);
            legsB = PositionLegs(glyph, reserved == 1 ? 0 : 3);
        }
    } else {
        bool trailed = false;
        // The screen of style 3 shows an out-of-position turnout steadily.
        const bool blinking = paint.TurnoutBlinking(n, trailed) && style != 3;
        // In the dark blink phase the position legs are left out, unless the turnout is occupied;
        // then they stay and change colour instead.
        if (!blinking || turnouts.GetBlinkPhase() || occupied) {
            legsA = PositionLegs(glyph, position);
            legsB = PositionLegs(glyph, reserved);
        }
        // Dropping the occupied flag in the lit phase makes an occupied, blinking turnout
        // alternate between its occupied row and its other row. The local occupied keeps the old
        // value, so the trunk and the early return below do not change with the phase.
        if (blinking && turnouts.GetBlinkPhase()) state &= ~CellOccupied;
    }
    // The trunk is added after the blink test, so it can stay lit while the position legs are
    // dark.
    if (status >= BRS_SHUNTING || style == 5 || occupied) {
        const uint16_t trunk = LegsOf(glyph).trunk;
        auto joinsTrunk = [glyph](int p) {
            // On the curved turnouts the trunk goes with the straight position, which is 0 for 55
            // to 62 and 1 for 63 to 70. Glyph 55 shows W and E at position 0, but the quarter
            // circle C2 alone at position 1.
            return glyph < 55 || (p == 0 && glyph < 63) || (p == 1 && glyph > 62);
        };
        if (joinsTrunk(position)) legsA |= trunk;
        if (joinsTrunk(reserved)) legsB |= trunk;
    }
    // Without these flags LegRow falls through to row 3 in style 5, or to row 1 when occupied.
    if (style == 5 && status < BRS_SHUNTING) state &= ~(CellRoute | CellShuntRoute);
    // DrawTurnout also comes here for a turnout that is merely route locked; in style 4 that alone
    // shows no legs.
    if (style == 4 && status == 0 && !showLegs && !locked && !occupied) return;
    // The commanded and setting flags are kept out of this pass and drawn alone in the next one.
    // LegRow yields a single row per call, so two passes are needed to show the present and the
    // reserved position in different colours.
    DrawPositionLegs(paint, legsA, state & ~(CellCommanded | CellSetting));
    if (style == 5 && (state & (CellCommanded | CellSetting)))
        DrawPositionLegs(paint, legsB, state & (CellCommanded | CellSetting));
}

// Aspect row of a signal's picture.
int SignalAspectRow(const CellPaint& paint, const WISSELS& turnouts, int n, int type, int position,
                    int subtype) {
    // The row starts as the position and is then bent by signal kind, style and expert mode.
    // DrawSignal must call this before SignalBaseColumn, which reads the row and may replace it.
    const int style = paint.style;
    const bool expert = paint.ExpertMode();
    int row = 0;
    if (IsSbbSignalKind(type)) {
        if (position == 1) {
            row = 1;
        } else if (position >= 2 && position <= 5) {
            // Expert mode folds positions 2 to 5 into the row of position 1, except in style 4
            // with the SBB pictures switched on.
            if (expert && !(style == 4 && paint.Appearance().SbbSignals))
                row = 1;
            else
                row = type == TURNOUT_SBB_DWARF ? 2 : position;
        } else if (position == 6) {
            row = style == 4 ? 2 : style == 5 ? 6 : 0;
        } else if (position == 7 && style == 5) {
            row = 7;
        }
        // Comes after the position has been handled, because the position of the signal it depends
        // on overrides the distant signal's own aspect.
        if (type == TURNOUT_SBB_DISTANT && IsOneOf(turnouts.GetDependencyPosition(n), {0, 5, 6, 7}))
            row = 6;
    } else {
        // Expert mode shows position 2 as position 1, except in style 7. Position 7 shares row 6
        // with position 6, save in styles 3 and 4, where both fall back to row 0.
        if (position == 2)
            row = expert && style != 7 ? 1 : 2;
        else if ((position == 6 || position == 7) && (style == 3 || style == 4))
            row = 0;
        else if (position == 7)
            row = 6;
        else
            row = position;
        if (type == TURNOUT_DISTANT_SIGNAL && !IsScreenStyle(style) &&
            turnouts.GetDependencyPosition(n) == 0)
            row = 6;
    }
    // A second set of aspects lies six rows lower for an automatic signal that is on: position 1
    // moves from row 1 to row 7.
    if (style == 4 && subtype == 7 && turnouts.IsAutoSignalOn(n)) row += 6;
    return row;
}

// Base column of a signal's picture by subtype; -1 for a subtype without one. May set the row.
int SignalBaseColumn(const CellPaint& paint, const WISSELS& turnouts, int n, int subtype,
                     int position, int& row) {
    const int style = paint.style;
    // Indexed by subtype. The four columns from each base hold the orientations, which the caller
    // adds.
    static constexpr std::array<int8_t, 14> Columns = {-1, 13, 5,  21, 17, 13, 9,
                                                       5,  21, 17, 13, 13, 9,  5};
    // Subtypes 14 to 30 give -1, like subtype 0, and the array is not read for them. The subtype
    // must not be negative; DrawSignal ensures this by masking it to 0 to 31.
    int column = subtype < 14 ? Columns[subtype] : subtype == 31 ? 13 : -1;
    if (subtype == 8 && style == 5) column = 17;
    if (subtype == 9 && style == 5) column = 25;
    // Subtype 10 discards the aspect row: rows 5 and 6 serve positions 6 and 7, and row 4 the
    // rest.
    if (subtype == 10) row = position == 6 ? 5 : position == 7 ? 6 : 4;
    if (subtype == 31) row = 3;
    // In style 5 the column tells the automatic mode: 5 when on, 9 when a target is set but the
    // mode is off. Otherwise the aspect row decides, with rows above 2 taking column 5 and the
    // rest 13.
    if (style == 5 && subtype >= 5 && subtype <= 7 && turnouts.IsDefined(n)) {
        if (turnouts.IsAutoSignalOn(n))
            column = 5;
        else if (turnouts.HasAutoSignalTarget(n))
            column = 9;
        else
            column = row > 2 ? 5 : 13;
    }
    return column;
}

// Paints in layers: the head is copied first, then the foot, route marks and click marks are
// combined with it. The copy must come first, since it would overwrite the marks.
void DrawSignal(const CellPaint& paint, const WISSELS& turnouts, int n, int state) {
    const TrackCell& cell = paint.cell;
    const int style = paint.style;
    const int type = turnouts.GetType(n);
    const int position = paint.TurnoutPosition(n, turnouts.GetPosition(n));
    const int o = cell.Orientation & 3;
    // Orientation packs two values: the low two bits give the direction, the next five the
    // subtype. A value of 37 means direction 1 and subtype 9.
    const int subtype = (cell.Orientation >> 2) & 0x1F;
    // A turnout with its own picture takes the position as the sheet column and gets none of the
    // overlays below.
    if (type == TURNOUT_OWN_DEFINITION) {
        paint.DrawSheet(OwnPicture(turnouts, n), position, 0, SRCCOPY);
        return;
    }
    const bool semaphore = subtype >= 1 && subtype <= 4;
    const TSelBitmap* sheet = nullptr;
    if (semaphore)
        sheet = style == 1   ? SymbolSheet(1, SheetRole::Formsignal)
                : style == 3 ? SymbolSheet(3, SheetRole::Signal)
                             : SymbolSheet(0, SheetRole::Formsignal);
    else if (style == 4 && paint.Appearance().SbbSignals)
        sheet = SymbolSheet(4, SheetRole::SignalSpiel);
    else
        sheet = SymbolSheet(style, SheetRole::Signal);

    int row = SignalAspectRow(paint, turnouts, n, type, position, subtype);
    // Passes row by reference, so the row drawn below may differ from the one SignalAspectRow
    // returned.
    const int base = SignalBaseColumn(paint, turnouts, n, subtype, position, row);
    const int optionsStyle = paint.OptionsStyle();
    // A negative base skips the head but not the foot and marks that follow. Subtype 10 looks at
    // the style from the options here, not at paint.style.
    if (base >= 0 && (subtype != 10 || optionsStyle == 4 || optionsStyle == 5))
        paint.DrawSheet(sheet, base + o, row, SRCCOPY);

    if ((subtype >= 11 && subtype <= 13) && (style == 1 || style == 2)) {
        // The AND pass clears the area of the second head and the OR pass fills in its aspect. At
        // position 0 the fill is skipped, so the distant signal stays dark.
        paint.DrawSheet(sheet, o + 9, 4, SRCAND);
        if (position != 0) {
            const int distant = turnouts.FindDistantSignal(n);
            const int shown = paint.TurnoutPosition(distant, turnouts.GetPosition(distant));
            // Aspects start at row 4 for position 1: position 2 gives row 5, or row 4 in expert
            // mode.
            paint.DrawSheet(sheet, o + 21, shown == 2 && paint.ExpertMode() ? 4 : shown + 3,
                            SRCPAINT);
        }
    }

    const int foot = subtype == 9 && style == 5 ? o + 21 : o;
    const bool plainFoot = style == 0 && semaphore;
    // Style 4 has no separate foot except for subtype 9. Occupied wins over a shunting route, and
    // that over a train route; a semaphore in style 0 skips the occupied and route rows.
    if (style != 4 || subtype == 9) {
        int footRow = 0;
        if ((state & CellOccupied) && !plainFoot)
            footRow = 1;
        else if ((state & CellShuntRoute) && IsScreenStyle(style))
            footRow = 3;
        else if ((state & (CellRoute | CellShuntRoute)) && !plainFoot)
            footRow = 2;
        paint.DrawSheet(sheet, foot, footRow, SRCPAINT);
        if (style == 5 && (state & CellCommanded))
            paint.DrawSheet(sheet, foot, 4, SRCPAINT);
        else if (style == 5 && (state & CellSetting))
            paint.DrawSheet(sheet, foot, 5, SRCPAINT);
    }

    if (!IsOneOf(subtype, {8, 9, 10, 31})) {
        int offset = 0;
        if (state & CellOccupied)
            offset = 4;
        else if ((state & CellShuntRoute) && IsScreenStyle(style))
            offset = 12;
        else if ((state & CellRoute) && IsScreenStyle(style))
            offset = 8;
        // The two blocks below exclude each other: the first needs a status below BRS_SHUNTING or
        // style 5, the second needs neither. The offset chosen above applies just to the second,
        // moving the picture but not its mask.
        const int status = turnouts.GetRouteStatus(n);
        if ((status < BRS_SHUNTING || style == 5) && turnouts.HasRunningRoute(n)) {
            paint.DrawSheet(sheet, foot, 6, SRCAND);
            paint.DrawSheet(sheet, foot + (style == 3 ? 8 : 0), 7, SRCPAINT);
        }
        if (status >= BRS_SHUNTING && style != 5) {
            paint.DrawSheet(sheet, foot, 4, SRCAND);
            paint.DrawSheet(sheet, foot + offset, 5, SRCPAINT);
        }
    }

    if (style == 5) {
        if ((paint.highlight & HighlightSecond) && subtype != 10)
            paint.DrawSheet(sheet, foot, 6, SRCPAINT);
        if (subtype == 9 && paint.TurnoutRouteLocked(n, turnouts.IsRouteLocked(n)) && turnouts.GetRouteStatus(n) < BRS_SHUNTING)
            paint.DrawSheet(sheet, o + 25, 5, SRCPAINT);
        if ((type == TURNOUT_SBB_MAIN || type == TURNOUT_SBB_DWARF) &&
            turnouts.HasOperatorRequest(n))
            paint.DrawSheet(sheet, 4, 1, SRCPAINT);
        if (turnouts.IsLocked(n)) paint.DrawSheet(sheet, o + 17, 7, SRCPAINT);
    }

    const KNOP* clicks = paint.Stores().clicks;
    // A first click comes either from the highlight, in style 4, or from the click store, which
    // may be absent.
    const bool firstClick = (style == 4 && (paint.highlight & HighlightFirstClick)) ||
                            (clicks && clicks->IsFirstClick(KNOP::SignalClick, n));
    if (subtype != 10 && firstClick) {
        if (IsScreenStyle(style)) {
            paint.DrawSheet(sheet, 4, 0, SRCPAINT);
        } else if (style == 4 && subtype == 9) {
            paint.DrawSheet(sheet, 17, o + 4, SRCAND);
            paint.DrawSheet(sheet, 18, o + 4, SRCPAINT);
        } else {
            // Mask and picture share column 4: rows 4 to 7 hold the masks and rows 0 to 3 the
            // pictures, one per direction.
            paint.DrawSheet(sheet, 4, o + 4, SRCAND);
            paint.DrawSheet(sheet, 4, o, SRCPAINT);
        }
    }
}

// Works out one column and row on the key sheet from direction, state and highlight, then copies
// that picture and adds text and overlays on top.
void DrawKey(const CellPaint& paint, int state) {
    const TrackCell& cell = paint.cell;
    const int style = paint.style;
    const int kind = cell.Kind;
    const int d = cell.Orientation & 0x0F;
    const KNOP* clicks = paint.Stores().clicks;
    const bool firstClick = clicks && clicks->IsFirstClick(KNOP::KeyClick, cell.Element);
    const bool highlighted = (style == 4 && (paint.highlight & HighlightFirstClick)) || firstClick;
    const bool shunting = kind == KindShuntKey || kind == KindShuntKeyAlt;
    // Train keys use row 0 and shunting keys row 1. In styles 1, 2, 5 and 7 an odd direction moves
    // a shunting key to row 2; since the column is d / 2, directions 4 and 5 share column 2 and
    // differ by row.
    const int row = shunting ? (IsOneOf(style, {1, 2, 5, 7}) && (d % 2) ? 2 : 1) : 0;
    int column = d / 2;
    // The state picks a group of columns and a highlight shifts it further. With d = 5 the column
    // starts at 2; occupied makes it 6, and a highlight in style 4 makes it 18.
    if (state & CellOccupied)
        column += 4 + (highlighted && style != 5 ? 12 : 0);
    else if ((state & CellShuntRoute) && IsScreenStyle(style))
        column += 24 + (firstClick ? 4 : 0);
    else if (state & (CellRoute | CellShuntRoute))
        column += 8 + (highlighted ? 12 : 0);
    else
        column += highlighted && style != 5 ? 12 : 0;
    if (style == 5 && (paint.highlight & HighlightSecond))
        column += (state & CellShuntRoute) ? 4 : 12;
    paint.Draw(SheetRole::Tasten, column, row, SRCCOPY);
    // The click mark comes from the signal sheet and is combined with the key, so it has to follow
    // the copy above.
    if (style == 5 && firstClick) paint.DrawFrom(5, SheetRole::Signal, 4, 0, SRCPAINT);

    if (kind == KindTrainKeyAlt || kind == KindShuntKeyAlt) {
        const TBLOKKEN* blocks = paint.Stores().blocks;
        // Without a block store or a valid block number the key still gets a text, the fixed word.
        const std::string name = blocks && IsBlockNumber(cell.Block)
                                     ? blocks->GetBlockName(cell.Block)
                                     : std::string("Blok");
        paint.NumberText(name, QPointF(paint.width / 2, paint.height / 4));
    }
    if (style == 5 && (state & (CellCommanded | CellSetting))) {
        // Reduces the column to its place within a group of four: column 6 gives 1. For column 0
        // the C++ remainder is -1, which the test below skips.
        const int overlayColumn = (column - 1) % 4;
        if (overlayColumn >= 0)
            paint.DrawFrom(5, SheetRole::Signal, overlayColumn, state & CellCommanded ? 4 : 5,
                           SRCPAINT);
    }
}

// The quarter-circle leg columns C1, C2, C4, C8: the relay panels' and the screens' for the
// vertical turnouts.
constexpr std::array<int, 4> QuarterColumns = {15, 12, 13, 14};
// Both arrays are indexed by the quarter bit, C1 first. The vertical set lies six columns further
// on.
constexpr std::array<int, 4> ScreenVerticalQuarterColumns = {21, 18, 19, 20};

// On the relay panels the direction is the column. On the screens the straight leg opposite the
// trunk of a curved turnout has its own picture: glyph 55 has its trunk at E, so its leg at W,
// direction 0, takes column 16.
int LegColumn(int style, int glyph, int direction) {
    if (!IsScreenStyle(style)) return direction;
    if (direction == 0 && IsOneOf(glyph, {55, 60, 63, 68})) return 16;
    if (direction == 2 && IsOneOf(glyph, {57, 62, 65, 70})) return 23;
    if (direction == 4 && IsOneOf(glyph, {56, 59, 64, 67})) return 17;
    if (direction == 6 && IsOneOf(glyph, {58, 61, 66, 69})) return 22;
    return direction;
}

// Gives one row for the whole state, so the order of the tests is the priority. Occupied wins in
// every style; in style 5 a route hides commanded and setting, which is why DrawTurnoutLegs passes
// those separately.
int LegRow(int style, int state) {
    if (state & CellOccupied) return 1;
    if (style == 3) return state & CellShuntRoute ? 2 : state & CellRouteLocked ? 0 : 3;
    if (style == 5) {
        if (state & CellShuntRoute) return 2;
        if (state & CellRoute) return 0;
        if (state & CellCommanded) return 4;
        if (state & CellSetting) return 5;
        return 3;
    }
    return 0;
}

}  // namespace

// Decides whether the legs are visible now and reports in trailed what DrawTurnout needs to choose
// its way of drawing. The flag is cleared first, so it is defined on the early return too.
bool TurnoutShowsLegs(const CellPaint& paint, int turnout, bool& trailed) {
    trailed = false;
    const WISSELS* turnouts = paint.Stores().turnouts;
    if (!turnouts || !IsTurnoutNumber(turnout)) return false;
    // While blinking, the phase alone decides and the settings below are not asked. Style 3 does
    // not blink and goes on to them.
    if (paint.TurnoutBlinking(turnout, trailed) && paint.style != 3)
        return turnouts->GetBlinkPhase() != 0;
    const HULPTOETSEN* keys = paint.Stores().auxKeys;
    // The key search goes last: it looks through every key.
    return IsScreenStyle(paint.style) || paint.Appearance().AlwaysShowPosition ||
           turnouts->IsSwitchableWithoutGroupKey(turnout) ||
           (keys && keys->IsKeyPressedFor(turnout, AUXKEY_PANEL_LIGHT));
}

void DrawTurnout(const CellPaint& paint, bool showLegs, bool trailed) {
    const int glyph = paint.cell.Glyph;
    const int n = paint.cell.Element;
    const WISSELS* turnouts = paint.Stores().turnouts;
    // An element without a valid number, or a missing store, still gets its base symbol, but the
    // store is not consulted.
    const bool known = turnouts && IsTurnoutNumber(n);
    if (known && turnouts->GetType(n) == TURNOUT_OWN_DEFINITION) {
        paint.DrawSheet(OwnPicture(*turnouts, n),
                        paint.TurnoutPosition(n, turnouts->PeekPosition(n)), 0, SRCCOPY);
        return;
    }
    int column = 0;
    int row = 0;
    TurnoutBaseCell(glyph, column, row);
    paint.Draw(SheetRole::Weiche, column, row, SRCCOPY);
    if (!known) return;

    const int state = TurnoutDrawState(paint, *turnouts, n);
    const bool occupied = state & CellOccupied;
    const bool routeLocked = state & CellRouteLocked;
    const int status = turnouts->GetRouteStatus(n);
    const bool locked = turnouts->IsLocked(n);
    const TurnoutLegs& legs = LegsOf(glyph);
    // A trailed turnout has no single position to show, so both legs are drawn. In the lit phase
    // they use the route state, with an occupied trunk on top; in the dark phase an occupied
    // turnout shows everything as occupied, and a free one nothing.
    if (trailed) {
        if (showLegs) {
            DrawPositionLegs(paint, legs.position[0] | legs.position[1], CellRoute);
            if (occupied) DrawPositionLegs(paint, legs.trunk, CellOccupied);
        } else if (occupied) {
            DrawPositionLegs(paint, legs.trunk | legs.position[0] | legs.position[1], CellOccupied);
        }
    } else if (showLegs || routeLocked || occupied || status >= BRS_SHUNTING || locked) {
        DrawTurnoutLegs(paint, *turnouts, n, state, showLegs);
    }

    const int style = paint.style;
    // The lock overlay uses the base symbol's row and shifts its column by state. In style 3, a
    // symbol in column 2 takes column 10 when occupied and 14 under a shunting route.
    if (routeLocked && style != 4) {
        int overlay = column;
        if (style == 3 || style == 6)
            overlay += occupied ? 8 : status == BRS_SHUNTING ? 12 : 0;
        else if (style == 5 && status < BRS_SHUNTING)
            overlay += 4;
        paint.Draw(SheetRole::Weichefestleger, overlay, row, SRCPAINT);
    }
    // Drawn last, because in style 5 it is a plain copy that replaces what is beneath it; the
    // other styles combine it.
    if (locked && style != 4)
        paint.Draw(SheetRole::Weichesperr, column, row, style == 5 ? SRCCOPY : SRCPAINT);
}

// Draws one picture per set bit, all in the same row. They are combined with OR, so legs add up in
// any order and an empty mask draws nothing. On a relay panel, W with C2 (0x201) draws columns 0
// and 12.
void DrawPositionLegs(const CellPaint& paint, int legMask, int state) {
    const int glyph = paint.cell.Glyph;
    const int row = LegRow(paint.style, state);
    for (int direction = 0; direction < 8; ++direction) {
        if (legMask & (1 << direction))
            paint.Draw(SheetRole::Stellung, LegColumn(paint.style, glyph, direction), row,
                       SRCPAINT);
    }
    // These are the curved turnouts with their trunk at N or S.
    const bool screenVertical =
        IsScreenStyle(paint.style) && IsOneOf(glyph, {57, 58, 61, 62, 65, 66, 69, 70});
    const auto& columns = screenVertical ? ScreenVerticalQuarterColumns : QuarterColumns;
    for (int quarter = 0; quarter < 4; ++quarter) {
        if (legMask & (C1 << quarter))
            paint.Draw(SheetRole::Stellung, columns[quarter], row, SRCPAINT);
    }
}

void DrawStatusOverlay(const CellPaint& paint, int glyph, int state) {
    const int style = paint.style;
    if (state == 0) return;
    // Outside style 5, a commanded or setting flag suppresses the whole overlay, even when the
    // cell is also occupied.
    if ((state & (CellCommanded | CellSetting)) && style != 5) return;
    int row = 0;
    if (state & CellOccupied)
        row = 1;
    else if ((state & CellShuntRoute) && IsScreenStyle(style))
        row = 2;
    else if ((state & CellCommanded) && style == 5)
        row = 4;
    else if ((state & CellSetting) && style == 5)
        row = 5;
    // Straight glyphs have full-length pictures of their own.
    static constexpr std::array<std::array<int, 2>, 8> StraightColumns = {
        {{4, 8}, {7, 10}, {10, 9}, {13, 11}, {15, 21}, {16, 20}, {17, 19}, {18, 18}}};
    int straight = -1;
    for (const auto& entry : StraightColumns)
        if (entry[0] == glyph) straight = entry[1];
    // Glyphs 4 and 10 are both in the table above, so a doubled cell takes the straight branch
    // below. The leg branch runs once and needs no offset.
    const bool twice = IsDoubleCell(paint.cell) && (glyph == 4 || glyph == 10);
    // Glyph 4 repeats half a width to the right and glyph 10 half a height down. The first copy
    // multiplies these offsets by zero and stays at the origin.
    const int secondX = glyph == 4 && twice ? paint.width / 2 : 0;
    const int secondY = glyph == 10 && twice ? paint.height / 2 : 0;
    auto overlay = [&](int overlayRow) {
        for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
            if (straight >= 0) {
                paint.Draw(SheetRole::Stellung, straight, overlayRow, SRCPAINT, copy * secondX,
                           copy * secondY);
            } else {
                // The row argument is not used here: DrawPositionLegs derives its own row from the
                // state through LegRow.
                DrawPositionLegs(paint, GlyphMask(glyph), state);
            }
        }
    };
    overlay(row);
    // A second pass lets a straight track show its commanded or setting row over the occupied or
    // route row. If the first pass already used that row, the OR changes nothing.
    if (style == 5 && (state & (CellCommanded | CellSetting)))
        overlay(state & CellCommanded ? 4 : 5);
}

void DrawSignalOrKey(const CellPaint& paint, int state) {
    if (paint.cell.Kind == KindTurnoutElement) {
        // Signals are stored as turnouts and share their numbering. Without the store nothing is
        // drawn, whereas a key can be drawn without any store.
        const WISSELS* turnouts = paint.Stores().turnouts;
        // A signal not yet numbered shows its basic picture.
        if (turnouts) DrawSignal(paint, *turnouts, paint.cell.Element, state);
        return;
    }
    DrawKey(paint, state);
}
