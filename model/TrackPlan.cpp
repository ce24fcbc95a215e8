/*
 * Keeps the drawn grid in one array with a fixed stride of 200 cells, whatever part of it the plan
 * uses, and loads, saves, edits and searches it and takes single walking steps on it. Loading
 * fills separate cells and returns a step that swaps them in, so a failed read leaves the plan
 * alone. Editing and loading do not renew the indexes; BuildIndexes does that before operation.
 * Walking steps read cells without a lock, but the connection index, which a step may have to
 * build, is guarded by a mutex.
 */
#include "model/TrackPlan.h"

#include "model/MessageBoxes.h"
#include "platform/BinaryFile.h"

namespace {

// Layout files before this version carry no dimensions: their plans are 100 x 100.
constexpr int FirstLayoutVersionWithSize = 100;
constexpr int OldPlanColumns = 100;
// Run-state files before this version carry 100 columns.
constexpr int FirstRunStateVersionWithFullWidth = 14;
// The orientation bits a reset without restore keeps.
constexpr int16_t OrientationBitsKeptByReset = 0x07FF;

// Reads `height` rows of `width` cells into the grid, row by row; a cell's record number is
// its place in the file.
template <typename ReadCell>
bool ReadGrid(BinaryReader& in, std::vector<TrackCell>& cells, int width, int height,
              ReadCell readCell) {
    // The file is packed to `width`, the grid is not: in a plan 100 wide, row 1, column 0 is
    // record 100 of the file but cell 200 of the array.
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            in.MarkRecord(row * width + column);
            if (!readCell(cells[row * RAILPLAN::Columns + column])) return false;
        }
    }
    // Reached only when every cell was read; after a failure the mark stays on the record that
    // caused it.
    in.MarkRecord(-1);
    return true;
}

// The first cell, scanning column by column, that `matches`.
template <typename Match>
bool FindColumnWise(const RAILPLAN& plan, Match matches, int& row, int& column) {
    // With several matches the leftmost column wins, and within it the topmost row. Without a
    // match `row` and `column` keep their values, which the callers pass on as their own outputs.
    for (int c = 0; c < plan.Width(); ++c) {
        for (int r = 0; r < plan.Height(); ++r) {
            if (matches(plan.At(r, c))) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The full grid exists from the start, so At is valid for any of its cells even when the plan is
// narrower.
RAILPLAN::RAILPLAN() : cells_(Rows * Columns) {}

RAILPLAN::~RAILPLAN() = default;

void RAILPLAN::Clear() {
    for (TrackCell& cell : cells_)
        cell.Clear();
}

// The marks are cleared first because the turnout store is handed each cell's orientation. The
// mask keeps bits 0 to 10, so 0x0801 becomes 0x0001. Clearing covers the whole grid, while only
// cells within the plan's width and height are offered to the store.
void RAILPLAN::Reset(bool restore, TurnoutStoreInterface& turnouts) {
    if (!restore) {
        for (TrackCell& cell : cells_) {
            if (IsAuxKeyStateKind(cell.Kind)) cell.RunA = AuxKeyStartState;
            cell.Orientation &= OrientationBitsKeptByReset;
        }
    }
    turnouts.ClearCellLists();
    for (int column = 0; column < width_; ++column) {
        for (int row = 0; row < height_; ++row) {
            const TrackCell& cell = At(row, column);
            turnouts.AddCell(column, row, cell.Element, cell.Kind, cell.Orientation);
        }
    }
}

CommitStep RAILPLAN::StageLayoutSection(BinaryReader& in, int layoutVersion) {
    int16_t width = OldPlanColumns;
    int16_t height = Rows;
    if (layoutVersion >= FirstLayoutVersionWithSize) {
        in.Read(width);
        if (!in.Read(height)) return {};
        // Checked before any cell is read, as larger values would make ReadGrid write past the
        // array.
        if (width < 1 || width > Columns || height < 1 || height > Rows) {
            in.Fail();
            return {};
        }
    }
    // Starts from fresh cells, so whatever lies outside the size read is in its default state
    // after the commit. The shared pointer lets the returned step be copied without copying the
    // grid.
    auto cells = std::make_shared<std::vector<TrackCell>>(Rows * Columns);
    const bool ok = ReadGrid(in, *cells, width, height,
                             [&](TrackCell& cell) { return cell.Read(in, layoutVersion); });
    if (!ok) return {};
    // The step moves the cells out, so it may run only once; a second run would leave the plan
    // with an empty array. It also holds `this`, so the plan must still exist when it runs.
    return [this, cells, width, height] { Take(std::move(*cells), width, height); };
}

// After the swap the parameter holds the old cells and frees them on return.
void RAILPLAN::Take(std::vector<TrackCell> cells, int16_t width, int16_t height) {
    cells_.swap(cells);
    width_ = width;
    height_ = height;
}

// Every cell of the grid is written, so the size has to be set to the full 200 x 100 first;
// otherwise the header would not match the number of cells after it. The array order is the
// row-by-row order that ReadGrid expects.
void RAILPLAN::WriteLayoutSection(BinaryWriter& out) {
    width_ = Columns;
    height_ = Rows;
    out.Write(width_);
    out.Write(height_);
    for (const TrackCell& cell : cells_)
        cell.Write(out);
}

// The section carries no size, so the version decides: 13 gives 100 columns, 14 gives 200. With
// 100, the cells from column 100 on keep their content but lie outside the plan once the step has
// run.
CommitStep RAILPLAN::StageRunState(BinaryReader& in, int runStateVersion) {
    const int16_t width =
        runStateVersion >= FirstRunStateVersionWithFullWidth ? Columns : OldPlanColumns;
    // The cells as they are now with the run state read over them; no other section of the
    // run-state file changes a cell, so the copy is still current when it is taken.
    auto cells = std::make_shared<std::vector<TrackCell>>(cells_);
    const bool ok = ReadGrid(in, *cells, width, Rows, [&](TrackCell& cell) {
        return cell.ReadRunState(in, runStateVersion);
    });
    if (!ok) return {};
    return [this, cells, width] { Take(std::move(*cells), width, Rows); };
}

void RAILPLAN::WriteRunState(BinaryWriter& out) {
    width_ = Columns;
    height_ = Rows;
    for (const TrackCell& cell : cells_)
        cell.WriteRunState(out);
}

void RAILPLAN::ClearRow(int row) {
    for (int column = 0; column < width_; ++column)
        At(row, column).Clear();
}

void RAILPLAN::ClearColumn(int column) {
    for (int row = 0; row < height_; ++row)
        At(row, column).Clear();
}

// Rows are copied from the bottom up, so each is read before it is overwritten. The last row is
// lost: inserting at 98 in a plan of 100 rows moves row 98 to 99 and empties 98.
void RAILPLAN::InsertRow(int row) {
    if (row < 0 || row >= height_) return;
    for (int r = height_ - 1; r > row; --r) {
        for (int column = 0; column < width_; ++column)
            At(r, column) = At(r - 1, column);
    }
    ClearRow(row);
}

// Works from the right edge inwards for the same reason; the content of the last column drops out.
void RAILPLAN::InsertColumn(int column) {
    if (column < 0 || column >= width_) return;
    for (int row = 0; row < height_; ++row) {
        for (int c = width_ - 1; c > column; --c)
            At(row, c) = At(row, c - 1);
    }
    ClearColumn(column);
}

// Here the copying runs downwards, each row taking the one below it. The last row has no successor
// and is emptied, so the height stays the same.
void RAILPLAN::DeleteRow(int row) {
    if (row < 0 || row >= height_) return;
    for (int r = row; r < height_ - 1; ++r) {
        for (int column = 0; column < width_; ++column)
            At(r, column) = At(r + 1, column);
    }
    ClearRow(height_ - 1);
}

void RAILPLAN::DeleteColumn(int column) {
    if (column < 0 || column >= width_) return;
    for (int row = 0; row < height_; ++row) {
        for (int c = column; c < width_ - 1; ++c)
            At(row, c) = At(row, c + 1);
    }
    ClearColumn(width_ - 1);
}

// The lock is held through build and jump: two walks cannot both build the index, and BuildIndexes
// cannot replace it while it is being read.
bool RAILPLAN::JumpConnection(int n, int& row, int& column, uint8_t& direction) const {
    std::lock_guard lock(connectionsLock_);
    // A walk may run on a worker thread: faults go to the messages window, never a dialog.
    if (!connections_)
        connections_ = std::make_unique<VBDINDEX>(*this, IndexReport::MessagesWindow);
    return connections_->Jump(n, row, column, direction);
}

// Works on copies and writes them back only on success, so a failed step leaves the caller's
// position and direction as they were.
bool RAILPLAN::Step(int& row, int& column, uint8_t& direction) const {
    if (!IsInside(row, column)) return false;
    int r = row;
    int c = column;
    uint8_t d = direction;
    const TrackCell& cell = At(r, c);
    if (cell.Kind == KindConnection) {
        // The jump puts the walk on the partner cell with that cell's exit direction, and the
        // common code below then moves one cell further. With the partner at (10,40) and an exit
        // to the east, the step ends at (10,41).
        if (!JumpConnection(cell.ConnectionNumber(), r, c, d)) return false;
    } else if (cell.Kind == KindPortal && d != 0 &&
               d == DirectionOfIndex(cell.Orientation & 0xFF)) {
        const int i = DirectionIndex(d);
        // Moves before testing, since the start cell is itself a portal and would end the search
        // at once. Cells of other kinds in between are passed over, and the direction stays the
        // same.
        do {
            r += DirectionRowStep[i];
            c += DirectionColumnStep[i];
            if (!IsInside(r, c)) return false;
        } while (At(r, c).Kind != KindPortal);
        row = r;
        column = c;
        return true;
    }
    const int i = DirectionIndex(d);
    if (i < 0) return false;
    r += DirectionRowStep[i];
    c += DirectionColumnStep[i];
    if (!IsInside(r, c)) return false;
    row = r;
    column = c;
    direction = d;
    return true;
}

// Searches the whole grid row by row, so with several cells it may name a different one than the
// column-wise searches. Row 4, column 9 gives "(5,10)".
std::string RAILPLAN::ElementPositionText(int element) const {
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const TrackCell& cell = At(row, column);
            if (cell.Kind == KindTurnoutElement && cell.Element == element)
                return FormatText("(%d,%d)", row + 1, column + 1);
        }
    }
    return "-";
}

// Looks at a cell's first block number only; a block present just as a second number is not found.
bool RAILPLAN::ContainsBlock(int block) const {
    int row = 0, column = 0;
    return FindColumnWise(
        *this, [block](const TrackCell& cell) { return cell.BlockNumber() == block; }, row, column);
}

int RAILPLAN::FindBlockOfKey(int key) const {
    int row = 0, column = 0;
    uint8_t direction = 0;
    // FindKeyCell takes the column before the row, unlike At; both are ints, so the compiler would
    // not notice a swap.
    return FindKeyCell(key, column, row, direction) ? At(row, column).BlockNumber() : -1;
}

bool RAILPLAN::FindSignalCell(int signal, int& column, int& row, uint8_t& direction) const {
    const auto isSignal = [signal](const TrackCell& cell) {
        // The glyph test is needed because other elements share this kind; a cell whose glyph is
        // not plain track is passed over even if its number fits.
        return cell.Kind == KindTurnoutElement && IsPlainTrack(cell.Glyph) &&
               cell.Element == signal;
    };
    if (!FindColumnWise(*this, isSignal, row, column)) return false;
    direction = DirectionOfSignal(At(row, column).Orientation);
    return true;
}

bool RAILPLAN::FindKeyCell(int key, int& column, int& row, uint8_t& direction) const {
    const auto isKey = [key](const TrackCell& cell) {
        return IsKeyKind(cell.Kind) && cell.Element == key;
    };
    if (!FindColumnWise(*this, isKey, row, column)) return false;
    direction = DirectionOfKey(At(row, column).Orientation);
    return true;
}

// The block-end index is replaced without a lock, which makes pointers obtained earlier from
// BlockEnds() invalid; no walk may be running. Without the scan the index exists, but its Lookup
// finds nothing.
void RAILPLAN::BuildIndexes(bool scanBlockEnds, IndexReport report) {
    blockEnds_ = std::make_unique<BVKINDEX>(*this, scanBlockEnds, report);
    // Built before the lock is taken, because a dialog may wait for the user and would otherwise
    // hold up anyone needing the lock.
    auto connections = std::make_unique<VBDINDEX>(*this, report);
    std::lock_guard lock(connectionsLock_);
    connections_ = std::move(connections);
}

bool RAILPLAN::HasConnectionIndex() const {
    // Needed even for a null test, since a walk on another thread may be setting the pointer.
    std::lock_guard lock(connectionsLock_);
    return connections_ != nullptr;
}
