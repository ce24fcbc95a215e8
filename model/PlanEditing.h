#pragma once

#include <string>
#include <vector>

#include "model/TrackCell.h"

class RAILPLAN;
class TTeksten;

// What the edit tools of a track window do to the cells of the track plan, apart from the
// window that asks the operator, so that each step can be run on a plan alone. GUI thread,
// while nothing operates on the plan (EDIT).

// Elements drawn over two cells: block label, speed display and clock. A horizontal one
// (glyph 4) covers its right neighbour, a vertical one (glyph 10) the cell above.
constexpr bool IsDoubleCellKind(int kind) {
    return kind == KindBlockLabel || kind == KindSpeedBox || kind == KindClockBox;
}
constexpr bool IsTextKind(int kind) {
    return kind == KindLayoutText || kind == 36 || kind == 37;
}
constexpr int WideCellGlyph = 4;
constexpr int TallCellGlyph = 10;

// Puts the palette's `element` with element number `number` into the cell at (row, column):
// on plain track the old block stays, a signal turns to the track it stands on (glyph 10 stays
// vertical, anything else becomes horizontal), a double cell also fills the cell it covers.
// Erasing a text frees its slot in `texts`; nothing else the old cell named is freed. Returns
// the cell as it was.
TrackCell PlaceElement(RAILPLAN& plan, TTeksten& texts, int row, int column,
                       const TrackCell& element, int number);

// The cell that the double cell at (row, column) covers, within the plan's used width and
// height; null when it covers none.
TrackCell* CoveredCell(RAILPLAN& plan, int row, int column);

// A signal turned a quarter clockwise: north, east, south, west; its form stays.
void RotateSignal(TrackCell& cell);
// A connection point turned: 0 and 1 swap, 2 and 3 swap, anything else becomes 1.
void RotateConnection(TrackCell& cell);

// A rectangle of cells lifted out of the plan, with the texts of its text cells, so that a
// paste gives them texts of their own even when the original was erased meanwhile.
struct CellBlock {
    int Width = 0;
    int Height = 0;
    std::vector<TrackCell> Cells;  // row by row
    std::vector<std::string> Texts;  // by cell, empty for a cell without text
    bool IsEmpty() const { return Cells.empty(); }
};

// Columns left..right and rows top..bottom, inclusive, within the grid.
CellBlock CopyCells(const RAILPLAN& plan, const TTeksten& texts, int left, int top, int right,
                    int bottom);
// Empties the cells; with `freeTexts` the text cells free their texts.
void ClearCells(RAILPLAN& plan, TTeksten* freeTexts, int left, int top, int right, int bottom);

enum class PasteResult { Pasted, TextTableFull };
// Writes the block with its top-left corner at (left, top). Cells that would land outside the
// 200 x 100 grid are not written. Every text cell gets a new slot with its text; when the text
// table has not enough free slots nothing is written.
PasteResult PasteCells(RAILPLAN& plan, TTeksten& texts, const CellBlock& block, int left, int top);

// How many numbers the store of an element kind has (turnouts, keys, sensors, connections,
// texts, blocks, auxiliary keys); 0 for a kind that has no number to change.
int ElementNumberCount(int kind);
// The message for a typed number outside 1..count.
std::string NumberRangeText(int count);

// The accessory kind proposed for a new accessory edited on the cell, by its glyph or, for a
// signal on track, by its form; `swissStyle` for the panel styles 4 and 5.
int DefaultTurnoutKind(const TrackCell& cell, bool swissStyle);
