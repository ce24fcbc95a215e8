/*
 * Carries out the edit steps on the cells of the track plan and answers the number and kind
 * questions that go with them. A text cell holds only a slot number into the text table, so
 * erasing or pasting such cells also changes that table, while a copied block carries the strings
 * themselves. A double cell finds its second cell through its glyph, which therefore has to be
 * settled before the covered cell is looked up.
 */
#include "model/PlanEditing.h"

#include <algorithm>

#include "model/Hulptoets.h"
#include "model/MessageBoxes.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"

namespace {

// A signal's form in bits 2 to 6 of its state word, its direction in bits 0 and 1.
constexpr int SignalFormBits = 0x7C;
constexpr int SignalDirectionBits = 0x03;
constexpr int HorizontalSignal = 1;
// Route keys take the numbers that the free-key search hands out.
constexpr int RouteKeyCount = 255;
constexpr int ConnectionStates = 4;

}  // namespace

TrackCell* CoveredCell(RAILPLAN& plan, int row, int column) {
    const TrackCell& cell = plan.At(row, column);
    if (!IsDoubleCellKind(cell.Kind)) return nullptr;
    // The bounds are those of the used plan, not of the whole grid: a wide cell in the last used
    // column covers nothing.
    if (cell.Glyph == WideCellGlyph && column < plan.Width() - 1) {
        return &plan.At(row, column + 1);
    }
    if (cell.Glyph == TallCellGlyph && row > 0 && row < plan.Height()) {
        return &plan.At(row - 1, column);
    }
    return nullptr;
}

TrackCell PlaceElement(RAILPLAN& plan, TTeksten& texts, int row, int column,
                       const TrackCell& element, int number) {
    TrackCell& cell = plan.At(row, column);
    // The old cell is needed after the overwrite, for its block, its glyph and its text slot.
    const TrackCell old = cell;
    cell = element;
    cell.Element = static_cast<int16_t>(number);
    if (IsPlainTrack(cell.Glyph)) {
        cell.Block = old.Block;
        // On plain track this kind is a signal. Its form bits stay and its direction is set anew:
        // orientation 0x0A on horizontal track becomes 0x08 | 1 = 0x09, on vertical track 0x08.
        if (cell.Kind == KindTurnoutElement) {
            const bool vertical = old.Glyph == TallCellGlyph;
            cell.Glyph = vertical ? TallCellGlyph : WideCellGlyph;
            cell.Orientation = static_cast<int16_t>((cell.Orientation & SignalFormBits) |
                                                    (vertical ? 0 : HorizontalSignal));
        }
        // This comes after the block has been carried over, so that the copy has it too. The
        // covered cell takes over glyph, block and number and loses what it showed before; with
        // Kind 0 it does not count as a second element.
        if (TrackCell* covered = CoveredCell(plan, row, column)) {
            *covered = cell;
            covered->Kind = 0;
        }
    } else {
        cell.Block = -1;
    }
    if (cell.Glyph == 0 && cell.Kind == 0 && IsTextKind(old.Kind)) texts.ClearText(old.Element);
    return old;
}

void RotateSignal(TrackCell& cell) {
    // The direction wraps from 3 to 0 without touching the form: 0x0B becomes 0x08. The glyph has
    // to follow, since directions 1 and 3 lie on horizontal track and 0 and 2 on vertical track.
    const int direction = ((cell.Orientation & SignalDirectionBits) + 1) % 4;
    cell.Orientation = static_cast<int16_t>((cell.Orientation & SignalFormBits) | direction);
    cell.Glyph = direction == 1 || direction == 3 ? WideCellGlyph : TallCellGlyph;
}

void RotateConnection(TrackCell& cell) {
    const int state = cell.Orientation;
    cell.Orientation = static_cast<int16_t>(state >= 0 && state < ConnectionStates ? state ^ 1 : 1);
}

CellBlock CopyCells(const RAILPLAN& plan, const TTeksten& texts, int left, int top, int right,
                    int bottom) {
    CellBlock block;
    // A rectangle that reaches outside the grid is refused as a whole and gives an empty block;
    // ClearCells, in contrast, clips it.
    if (left < 0 || top < 0 || right >= RAILPLAN::Columns || bottom >= RAILPLAN::Rows ||
        right < left || bottom < top) {
        return block;
    }
    block.Width = right - left + 1;
    block.Height = bottom - top + 1;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const TrackCell& cell = plan.At(row, column);
            block.Cells.push_back(cell);
            // A cell without text still gets an entry, so that both vectors share one index.
            block.Texts.push_back(IsTextKind(cell.Kind) ? texts.GetText(cell.Element) : "");
        }
    }
    return block;
}

void ClearCells(RAILPLAN& plan, TTeksten* freeTexts, int left, int top, int right, int bottom) {
    for (int row = std::max(0, top); row <= std::min(bottom, RAILPLAN::Rows - 1); ++row) {
        for (int column = std::max(0, left); column <= std::min(right, RAILPLAN::Columns - 1);
             ++column) {
            TrackCell& cell = plan.At(row, column);
            // The slot number has to be used before the cell is cleared.
            if (freeTexts && IsTextKind(cell.Kind)) freeTexts->ClearText(cell.Element);
            cell.Clear();
        }
    }
}

PasteResult PasteCells(RAILPLAN& plan, TTeksten& texts, const CellBlock& block, int left,
                       int top) {
    // Index i counts row by row: in a block 3 wide, cell 5 is row 1, column 2. An empty block has
    // no cells, so its width of 0 is never divided by.
    const auto lands = [&](int i) {
        const int row = top + i / block.Width;
        const int column = left + i % block.Width;
        return row >= 0 && row < RAILPLAN::Rows && column >= 0 && column < RAILPLAN::Columns;
    };
    const int count = static_cast<int>(block.Cells.size());
    // The free slots are counted before the first cell is written, because a table that filled up
    // halfway would leave a partial paste. Cells that fall outside the grid need no slot.
    int needed = 0;
    for (int i = 0; i < count; ++i) {
        if (lands(i) && !block.Texts[i].empty()) ++needed;
    }
    int free = 0;
    for (int slot = 0; slot < TTeksten::SlotCount; ++slot) {
        if (texts.GetText(slot).empty()) ++free;
    }
    if (needed > free) return PasteResult::TextTableFull;
    for (int i = 0; i < count; ++i) {
        if (!lands(i)) continue;
        TrackCell& cell = plan.At(top + i / block.Width, left + i % block.Width);
        cell = block.Cells[i];
        // The copied slot number still belongs to the original. It is replaced by a new slot, or
        // by -1 for a cell without text, so that erasing one cell cannot take the other's text.
        if (IsTextKind(cell.Kind)) {
            cell.Element = static_cast<int16_t>(block.Texts[i].empty() ? -1
                                                                        : texts.AddText(block.Texts[i]));
        }
    }
    return PasteResult::Pasted;
}

int ElementNumberCount(int kind) {
    if (HULPTOETSEN::IsKeySymbol(kind)) return AuxKeyCount;
    switch (kind) {
        case KindTrainKey:
        case KindShuntKey:
        case KindTrainKeyAlt:
        case KindShuntKeyAlt:
            return RouteKeyCount;
        case KindTurnoutElement:
        case KindLevelCrossing:
        case KindLevelCrossingAlt:
        case KindTurnoutAlt:
            return TurnoutCount;
        case KindSwitchTrack:
        case KindSwitchTrackAlt:
        case KindSensor:
            return SensorCount;
        case KindConnection:
            return ConnectionNumberCount;
        case KindLayoutText:
        case 36:
        case 37:
            return TTeksten::SlotCount;
        case KindBlockSecond:
            return BlockCount;
        default:
            return 0;
    }
}

std::string NumberRangeText(int count) {
    return FormatText("Nummer < 1 oder > %d nicht erlaubt.", count);
}

int DefaultTurnoutKind(const TrackCell& cell, bool swissStyle) {
    const int glyph = cell.Glyph;
    // Turnout glyphs decide by themselves, whatever the cell's kind. Signals stand on ordinary
    // track glyphs, so for them the form bits decide: orientation 0x0D gives form 3, which
    // proposes kind 10, or 19 in Swiss style.
    if ((glyph >= 21 && glyph <= 36) || (glyph >= 55 && glyph <= 70)) return 1;
    if (glyph >= 37 && glyph <= 44) return 2;
    if (glyph >= 45 && glyph <= 50) return 3;
    if (cell.Kind != KindTurnoutElement || !IsPlainTrack(glyph)) return 0;
    switch ((cell.Orientation & SignalFormBits) >> 2) {
        case 1:
        case 5:
            return swissStyle ? 17 : 4;
        case 2:
        case 6:
            return swissStyle ? 17 : 5;
        case 3:
        case 8:
            return swissStyle ? 19 : 10;
        case 4:
        case 9:
            return swissStyle ? 18 : 7;
        case 7:
            return swissStyle ? 17 : 13;
        case 10:
            return 16;
        case 31:
            return 6;
        default:
            return 0;
    }
}
