#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// The lists of the overview window, in the order of its choice box.
enum class OverviewList { Turnouts = 0, Blocks = 1, Routes = 2, Keys = 3 };

// Where a page's texts go: column width, row height, and how many rows and columns fit.
struct OverviewGrid {
    int columnWidth = 0;
    int rowHeight = 0;
    int rows = 0;
    int columns = 0;
};

// The overview window's work, without the window: which items a page shows where, their
// texts from the stores, and which item's text a press hits.
class OverzichtModel {
  public:
    // The offsets of the first text, not scaled.
    static constexpr int Left = 10;
    static constexpr int Top = 65;

    static OverviewGrid GridFor(OverviewList list, QSize client);
    static int ItemCount(OverviewList list);
    // The item of column c, row r on the page; it may lie past the list's end.
    static int ItemAt(const OverviewGrid& grid, int page, int column, int row);
    // The item whose text cell the press hits; -1 beside the columns, above the first row,
    // below the last row or past the list's end.
    static int HitItem(OverviewList list, const OverviewGrid& grid, int page, QPoint press);
    // The item's text, from the layout's stores.
    static QString ItemText(OverviewList list, int item);
};
