/*
 * Turns a track plan into two lookup tables, so that a walk can ask for a block's ends or a
 * connection's partner without searching the grid. Both tables give number n the entries 2n and 2n
 * + 1, and an entry counts as taken when the number stored in it equals the one asked for. The
 * block table comes from comparing neighbouring cells, the connection table from noting each
 * numbered point and the way its track runs. Faults of both builds go through one reporter, whose
 * answer can stop the block scan but not the connection scan.
 */
#include "model/TrackIndexes.h"

#include <algorithm>
#include <string>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/TrackPlan.h"

namespace {

// Without a main window the fault is dropped and the answer is Ok, so the build runs on. Cancel
// can come back only from the dialog.
MessageResult ReportFault(IndexReport report, const std::string& text) {
    MainWindowInterface* window = MainWindow();
    if (window == nullptr) return MessageResult::Ok;
    if (report == IndexReport::Dialog) {
        return window->ShowMessageBox(text, GetMessageText(0), MessageButtons::OkCancel,
                                      MessageIcon::Exclamation);
    }
    window->AddMessage(text, 1);
    return MessageResult::Ok;
}

}  // namespace

BVKINDEX::BVKINDEX(const RAILPLAN& plan, bool scan, IndexReport report) : plan_(plan) {
    for (int row = 0; row < plan_.Height(); ++row) {
        for (int column = 0; column < plan_.Width(); ++column) {
            const TrackCell& cell = plan_.At(row, column);
            // Gathered before Scan, because IsBlockEnd counts these numbers. It happens without a
            // scan too, so that IsBlockEnd also works on an index whose entries are all free.
            if (cell.ConnectionNumber() != -1) connectionNumbers_.push_back(cell.Element);
        }
    }
    if (scan) Scan(report);
}

// Tries the eight sides in index order and takes the first that leads to joined track of another
// block; `exit` is written only then. A side leading off the plan or to an empty cell is no way
// out.
bool BVKINDEX::IsBlockEnd(int row, int column, uint8_t& exit) const {
    if (!plan_.IsInside(row, column)) return false;
    const TrackCell& cell = plan_.At(row, column);
    if (!IsPlainTrack(cell.Glyph)) return false;
    const bool hasBlock = cell.BlockNumber() != -1 || cell.SecondBlockNumber() != -1;
    if (!hasBlock || cell.Kind == KindPortal) return false;
    const int connection = cell.ConnectionNumber();
    if (connection != -1 &&
        std::count(connectionNumbers_.begin(), connectionNumbers_.end(), connection) > 1) {
        return false;  // the track goes on at the paired connection point
    }
    const uint8_t mask = cell.Mask();
    for (int i = 0; i < 8; ++i) {
        const uint8_t side = DirectionOfIndex(i);
        if (!(mask & side)) continue;
        const int nextRow = row + DirectionRowStep[i];
        const int nextColumn = column + DirectionColumnStep[i];
        if (!plan_.IsInside(nextRow, nextColumn)) continue;
        const TrackCell& next = plan_.At(nextRow, nextColumn);
        const uint8_t back = OppositeDirection(side);
        // Both cells need track towards each other; a neighbour that merely lies alongside has no
        // bit pointing back.
        if (next.Glyph == 0 || !(next.Mask() & back)) continue;
        // Compared side by side, since one cell can carry two blocks. Track without a block gives
        // -1 and so ends a block as well.
        if (next.BlockOfCell(back) == cell.BlockOfCell(side)) continue;
        exit = side;
        return true;
    }
    return false;
}

// The row-by-row order decides which end becomes end 0. For block 7 the first cell found goes to
// entry 14 and the second to entry 15; a third is reported and then replaces the one in entry 15,
// unless the user cancels.
void BVKINDEX::Scan(IndexReport report) {
    for (int row = 0; row < plan_.Height(); ++row) {
        for (int column = 0; column < plan_.Width(); ++column) {
            uint8_t exit = 0;
            if (!IsBlockEnd(row, column, exit)) continue;
            const int block = plan_.At(row, column).BlockOfCell(exit);
            // The side found may be the one without a block while the neighbour has one; -1 must
            // not become an array index.
            if (block == -1) continue;
            int entry = 2 * block;
            if (HoldsBlock(entry, block)) {
                entry = 2 * block + 1;
                if (HoldsBlock(entry, block)) {
                    const Entry& first = entries_[2 * block];
                    const Entry& second = entries_[2 * block + 1];
                    const std::string text = FormatText(
                        GetMessageText(82).c_str(), block + 1, first.row + 1, first.column + 1,
                        second.row + 1, second.column + 1, row + 1, column + 1);
                    // Cancel ends the scan but keeps the entries made so far.
                    if (ReportFault(report, text) == MessageResult::Cancel) return;
                }
            }
            entries_[entry] = {static_cast<int16_t>(block), static_cast<int16_t>(row),
                               static_cast<int16_t>(column), exit};
        }
    }
}

bool BVKINDEX::HoldsBlock(int entry, int block) const {
    return entries_[entry].block == block;
}

uint8_t BVKINDEX::Lookup(int block, int end, int& row, int& column) const {
    if (!IsBlockNumber(block)) return 0;
    int entry = 2 * block;
    // The second entry is filled only after the first, so finding it taken proves that both ends
    // exist.
    if (HoldsBlock(entry + 1, block)) {
        if (end == 1) ++entry;
    } else if (!HoldsBlock(entry, block)) {
        return 0;
    }
    row = entries_[entry].row;
    column = entries_[entry].column;
    return entries_[entry].exit;
}

bool BVKINDEX::HasSingleEnd(int block) const {
    if (!IsBlockNumber(block)) return false;
    return HoldsBlock(2 * block, block) && !HoldsBlock(2 * block + 1, block);
}

// The first two cells of a number in row order form the pair, number 25 taking entries 50 and 51.
// A third is reported and skipped, so the pair stays as it was.
VBDINDEX::VBDINDEX(const RAILPLAN& plan, IndexReport report) {
    for (int row = 0; row < plan.Height(); ++row) {
        for (int column = 0; column < plan.Width(); ++column) {
            const TrackCell& cell = plan.At(row, column);
            const int n = cell.ConnectionNumber();
            if (n == -1) continue;
            int entry = 2 * n;
            if (entries_[entry].number == n) ++entry;
            if (entries_[entry].number == n) {
                ReportFault(report, GetMessageText(83));
                continue;
            }
            // A walk jumping here goes on along the track that leads into this cell.
            uint8_t exit = 0;
            // One neighbour decides: the western one for glyph 4, else the northern one. If it has
            // no track pointing here, the opposite direction is taken without looking at that
            // side.
            if (cell.Glyph == 4) {
                const bool trackWest =
                    plan.IsInside(row, column - 1) && (plan.At(row, column - 1).Mask() & DirEast);
                exit = trackWest ? DirWest : DirEast;
            } else {
                const bool trackNorth =
                    plan.IsInside(row - 1, column) && (plan.At(row - 1, column).Mask() & DirSouth);
                exit = trackNorth ? DirNorth : DirSouth;
            }
            entries_[entry] = {static_cast<uint8_t>(n), static_cast<uint8_t>(row),
                               static_cast<uint8_t>(column), exit};
        }
    }
}

// Number 3 uses entries 6 and 7: from the cell in entry 6 the jump goes to entry 7, from any other
// position to entry 6. With a lone point entry 7 still holds 255, so the jump from it fails.
bool VBDINDEX::Jump(int n, int& row, int& column, uint8_t& exit) const {
    if (!IsConnectionNumber(n)) return false;
    const Entry& first = entries_[2 * n];
    const bool atFirst = first.number == n && first.row == row && first.column == column;
    const Entry& target = atFirst ? entries_[2 * n + 1] : first;
    if (target.number != n) return false;
    row = target.row;
    column = target.column;
    exit = target.exit;
    return true;
}
