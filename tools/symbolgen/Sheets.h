#pragma once

#include "Art.h"
#include "ui/SymbolSheets.h"

// Draws cell (column, row) of a sheet of the cell's style. Opaque sheets draw their own
// ground (the panel, black for OR overlays, white for AND masks); transparent sheets draw
// only the picture on a transparent cell. Cells that no drawer uses stay plain ground.
void PaintSheetCell(Cell& c, const SymbolSheetEntry& sheet, int column, int row);

// The colour a transparent sheet's pictures lie on in the panel: their soft edges are mixed
// with it, since the key colour cannot carry half-transparent pixels.
QColor UnderlayOf(const SymbolSheetEntry& sheet);
