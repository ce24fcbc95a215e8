/*
 * Computes the page grid, the mapping between cells and item numbers, and each item's text. ItemAt
 * is the one place that fixes the order of items; drawing and hit testing both go through it.
 * Items count from 0 inside and from 1 in the texts, which are read from the global stores on each
 * call.
 */
#include "editors/OverzichtModel.h"

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/LayoutNumbers.h"
#include "model/Rijweg.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "ui/Dpi.h"

namespace {

// Key cells of the track plan are numbered 0 to 255.
constexpr int KeyCellCount = 256;

// Capitals mark a block with sensors: a station block reads "BHF" with them and "bhf" without. The
// station test comes first, so it wins where a block is both station and central.
QString BlockKind(int block) {
    if (!TrackPlan->ContainsBlock(block)) return QStringLiteral("-");
    QString kind = Blocks->IsStationBlock(block)   ? QStringLiteral("bhf")
                   : Blocks->IsCentralBlock(block) ? QStringLiteral("znt")
                                                   : QStringLiteral("str");
    return Blocks->HasSensors(block) ? kind.toUpper() : kind;
}

}  // namespace

OverviewGrid OverzichtModel::GridFor(OverviewList list, QSize client) {
    OverviewGrid grid;
    grid.columnWidth = ScaleByDpi(list == OverviewList::Turnouts ? 200 : 100);
    grid.rowHeight = ScaleByDpi(20);
    // Whole rows and columns only. For a client of 618 by 473 without scaling this gives 20 rows,
    // and 3 columns of turnouts or 6 of the other lists: 60 or 120 items a page.
    grid.rows = (client.height() - ScaleByDpi(60)) / grid.rowHeight;
    grid.columns = (client.width() - ScaleByDpi(10)) / grid.columnWidth;
    return grid;
}

int OverzichtModel::ItemCount(OverviewList list) {
    switch (list) {
        case OverviewList::Turnouts: return TurnoutCount;
        case OverviewList::Blocks: return BlockCount;
        case OverviewList::Routes: return RouteCount;
        case OverviewList::Keys: break;
    }
    return KeyCellCount;
}

int OverzichtModel::ItemAt(const OverviewGrid& grid, int page, int column, int row) {
    // Counts full columns first, then the rows in the last one. With 6 columns of 20 rows, page 1,
    // column 2, row 3 is (6 + 2) * 20 + 3 = 163.
    return (page * grid.columns + column) * grid.rows + row;
}

int OverzichtModel::HitItem(OverviewList list, const OverviewGrid& grid, int page, QPoint press) {
    const int x = press.x() - Left;
    const int y = press.y() - Top;
    // Negative offsets must go before the division, which rounds towards zero: -5 / 100 is 0 and
    // would hit the first column. The size tests keep the divisor from being 0.
    if (x < 0 || y < 0 || grid.columnWidth <= 0 || grid.rowHeight <= 0) return -1;
    const int column = x / grid.columnWidth;
    const int row = y / grid.rowHeight;
    if (column >= grid.columns || row >= grid.rows) return -1;
    const int item = ItemAt(grid, page, column, row);
    // A cell inside the grid can still be empty on the last page.
    return item < ItemCount(list) ? item : -1;
}

QString OverzichtModel::ItemText(OverviewList list, int item) {
    const QString number = QString::number(item + 1);
    switch (list) {
        case OverviewList::Turnouts:
            // The number is padded to three places, so item 4 starts with "  5: " and the colons
            // line up in a fixed-width font.
            return QStringLiteral("%1: %2")
                .arg(item + 1, 3)
                .arg(QString::fromStdString(Turnouts->GetTypeName(item)));
        case OverviewList::Blocks:
            return number + QStringLiteral(": ") + BlockKind(item);
        case OverviewList::Routes:
            return QStringLiteral("%1: %2")
                .arg(item + 1, 3)
                .arg(QString::fromStdString(RIJWEGEN::ShortRouteText(Routes->GetRoute(item))));
        case OverviewList::Keys: break;
    }
    // A key's text is the number of the block it belongs to, counted from 1, or "-" without one.
    const int block = TrackPlan->FindBlockOfKey(item);
    return number + QStringLiteral(": ") +
           (block < 0 ? QStringLiteral("-") : QString::number(block + 1));
}
