// The walks over the track plan that answer the block logic's questions.

#include "model/Log.h"
#include "model/TrackPlan.h"

namespace {

// Each of the eight directions belongs to exactly one half; north counts as western and south as
// eastern.
constexpr uint8_t WesternHalf = DirWest | DirNorthWest | DirNorth | DirNorthEast;
constexpr uint8_t EasternHalf = DirEast | DirSouthEast | DirSouth | DirSouthWest;

constexpr uint8_t LowestBit(uint8_t bits) {
    // Adding one to the complement flips everything above the lowest set bit, so only that bit
    // survives: 0110 gives 0010, and 0 stays 0.
    return static_cast<uint8_t>(bits & (~bits + 1));
}

// The way out of a block recorded with a single end, at its cell: end 0 leaves through the
// lowest of the block's sides in the western half, end 1 through the lowest in the eastern
// half; a curve with both sides in one half leaves the end whose half is empty through the
// side the other end does not take.
uint8_t SingleEndExit(const TrackCell& cell, int block, int end) {
    uint8_t sides = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t side = DirectionOfIndex(i);
        // A cell can give different blocks for different sides, so only the sides that belong to
        // this block count.
        if ((cell.Mask() & side) && cell.BlockOfCell(side) == block) sides |= side;
    }
    const uint8_t own = sides & (end == 0 ? WesternHalf : EasternHalf);
    if (own != 0) return LowestBit(own);
    const uint8_t otherEnd = LowestBit(sides & (end == 0 ? EasternHalf : WesternHalf));
    // For a curve joining north and west, end 0 leaves through the lower of the two bits and end 1
    // through the other. A block with only one side has nothing left for its second end and gives
    // 0, which StartAtBlockEnd reports as not found.
    return LowestBit(sides & ~otherEnd);
}

// A direction marker's direction for a walk moving `moving` through it: 2 for a marker of
// both directions, 1 when it points the way the walk moves, else 0.
int MarkerDirection(int orientation, uint8_t moving) {
    if (orientation == 8 || orientation == 9) return 2;
    // The values 0, 2, 4 and 6 run counter-clockwise from east. Any other value, or a walk moving
    // diagonally, gives 0.
    const bool along =
        (orientation == 0 && moving == DirEast) || (orientation == 4 && moving == DirWest) ||
        (orientation == 6 && moving == DirSouth) || (orientation == 2 && moving == DirNorth);
    return along ? 1 : 0;
}

}  // namespace

bool RAILPLAN::StartAtBlockEnd(int block, int end, int& row, int& column,
                               uint8_t& direction) const {
    const BVKINDEX* ends = BlockEnds();
    // The walks start here and give up without an index. FarEnd relies on that, as it uses the
    // index without a check of its own.
    if (ends == nullptr) return false;
    direction = ends->Lookup(block, end, row, column);
    if (direction != 0 && ends->HasSingleEnd(block))
        direction = SingleEndExit(At(row, column), block, end);
    if (direction == 0) {
        Logger.LogPrint(LOG_BLK, "FOUT: Bvk %d niet in de index gevonden", block + 1);
        return false;
    }
    return true;
}

// The end of `block` on the far side of its cell at (row, column), entered through `entry`.
int RAILPLAN::FarEnd(int block, int row, int column, uint8_t entry) const {
    // With a single end the cell is the same for both ends, so the side through which the track
    // leaves again tells which end is the far one. Otherwise the walk has come in at one of two
    // end cells: entering at the cell of end 0 makes end 1 the far end.
    const BVKINDEX& ends = *BlockEnds();
    const TrackCell& cell = At(row, column);
    if (ends.HasSingleEnd(block))
        return cell.Transit(entry, 0) == SingleEndExit(cell, block, 1) ? 1 : 0;
    int endRow = -1;
    int endColumn = -1;
    const bool atEnd0 =
        ends.Lookup(block, 0, endRow, endColumn) != 0 && endRow == row && endColumn == column;
    return atEnd0 ? 1 : 0;
}

int RAILPLAN::NextBlock(int block, int end, int& farEnd) const {
    int row = 0;
    int column = 0;
    uint8_t direction = 0;
    if (!StartAtBlockEnd(block, end, row, column, direction)) return -1;
    // Each round moves one cell on, takes the side it came in by as the entry and lets the cell
    // turn that into the next direction. Cells without a block and cells of the starting block are
    // passed over. The step limit ends a walk on a ring of track where no other block ever comes.
    for (int step = 0; step < MaxWalkSteps; ++step) {
        if (!Step(row, column, direction)) return -1;
        const uint8_t entry = OppositeDirection(direction);
        const TrackCell& cell = At(row, column);
        // A turnout or the end of the track gives no neighbour, and `farEnd` then stays as the
        // caller had it.
        if (!IsPlainTrack(cell.Glyph)) return -1;
        const int reached = cell.BlockOfCell(entry);
        direction = cell.Transit(entry, 0);
        if (reached != -1 && reached != block) {
            farEnd = FarEnd(reached, row, column, entry);
            return reached;
        }
    }
    Logger.LogPrint(LOG_BLK, "FOUT: Timeout, vanuit Block %d geen volgend baanvak te bepalen",
                    block + 1);
    return -1;
}

int RAILPLAN::FollowTrain(int block, int end, int& farEnd, bool throughTurnouts,
                          const TurnoutStoreInterface& turnouts,
                          BlockStoreInterface& blocks) const {
    int row = 0;
    int column = 0;
    uint8_t direction = 0;
    if (!StartAtBlockEnd(block, end, row, column, direction)) return -1;
    for (int step = 0; step < MaxWalkSteps; ++step) {
        if (!Step(row, column, direction)) return -1;
        const uint8_t entry = OppositeDirection(direction);
        const TrackCell& cell = At(row, column);
        // Only plain track is asked for its block here; turnouts count as track between blocks and
        // are handled further down.
        const int reached = IsPlainTrack(cell.Glyph) ? cell.BlockOfCell(entry) : -1;
        if (reached != -1) {
            const int reachedEnd = FarEnd(reached, row, column, entry);
            if (blocks.IsFollowingTarget(reached, reachedEnd, block)) {
                farEnd = reachedEnd;
                return reached;
            }
            // Passed: on from the block's far end in one jump.
            if (BlockEnds()->HasSingleEnd(reached)) {
                direction = cell.Transit(entry, 0);
            } else {
                // Lookup moves row and column to the far end and gives the direction out of the
                // block there, so the next step already lands behind it. A block with a single end
                // needs no move, only the way out of the same cell.
                direction = BlockEnds()->Lookup(reached, reachedEnd, row, column);
            }
            continue;
        }
        const int position =
            cell.Kind == KindTurnoutElement ? turnouts.GetPosition(cell.Element) : 0;
        direction = cell.Transit(entry, position, &turnouts);
        if (cell.Glyph == 0 || cell.Glyph > LastGlyph) return -1;
        // The block logic chooses whether the search may cross turnouts; if it may, the walk
        // follows the position they are in now.
        if (!IsPlainTrack(cell.Glyph) && !throughTurnouts) return -1;
    }
    Logger.LogPrint(LOG_BLK, "FOUT: Timeout, vanuit Bvk %d geen volgend baanvak te bepalen",
                    block + 1);
    return -1;
}

void RAILPLAN::FindBlockEndFrom(uint8_t direction, int column, int row, int& endColumn,
                                int& endRow) const {
    // The result starts as the given cell and moves on with each further cell of the same block.
    // It therefore stays there when the cell is outside the plan, has no block, or is itself the
    // last one in that direction.
    endColumn = column;
    endRow = row;
    if (!IsInside(row, column)) return;
    const int block = At(row, column).BlockOfCell(direction);
    if (block == -1) return;
    for (int step = 0; step < MaxWalkSteps && Step(row, column, direction); ++step) {
        const uint8_t entry = OppositeDirection(direction);
        const TrackCell& cell = At(row, column);
        if (!IsPlainTrack(cell.Glyph) || cell.BlockOfCell(entry) != block) return;
        endColumn = column;
        endRow = row;
        direction = cell.Transit(entry, 0);
    }
}

bool RAILPLAN::DetermineBlockDirection(int block, int& direction) const {
    const BVKINDEX ends(*this, true, IndexReport::Dialog);
    int row = 0;
    int column = 0;
    // Lookup gives the direction out of the block; seen from outside, that is the side by which
    // the walk enters.
    uint8_t entry = ends.Lookup(block, 0, row, column);
    if (entry == 0) return false;
    // Into the block from its end 0, the end cell included.
    uint8_t moving = At(row, column).Transit(entry, 0);
    for (int step = 0;; ++step) {
        const TrackCell& cell = At(row, column);
        if (cell.Kind == KindDirectionMarker && cell.BlockOfCell(0) == block) {
            // The walk runs from end 0 towards end 1, so 1 means the marker allows travel that
            // way, 0 the other way and 2 both.
            direction = MarkerDirection(cell.Orientation & 0xFF, moving);
            return true;
        }
        // Leaving the block without having met a marker gives false, with `direction` untouched.
        if (!IsPlainTrack(cell.Glyph) || cell.BlockOfCell(entry) != block) return false;
        moving = cell.Transit(entry, 0);
        if (step == MaxWalkSteps || !Step(row, column, moving)) return false;
        entry = OppositeDirection(moving);
    }
}

int RAILPLAN::FindPreviousSignal(int signal, bool shunting, int& block,
                                 const TurnoutStoreInterface& turnouts,
                                 const BlockStoreInterface& blocks) const {
    block = -1;
    int row = 0;
    int column = 0;
    uint8_t faces = 0;
    if (!FindSignalCell(signal, column, row, faces) || faces == 0) return -1;
    // The walk goes away from the side the signal faces. From a signal facing east it moves west
    // and enters the next cell from the east, so on straight track a signal counts as the previous
    // one when it faces east too.
    uint8_t direction = OppositeDirection(faces);
    int step = 0;
    for (; step < MaxPreviousSignalSteps; ++step) {
        if (!Step(row, column, direction)) break;
        const uint8_t entry = OppositeDirection(direction);
        const TrackCell& cell = At(row, column);
        const int cellBlock = cell.BlockOfCell(entry);
        // An occupied block ends the search without a log entry, as does a turnout that is set
        // wrongly or not held by a route.
        if (cellBlock != -1 && blocks.IsOccupied(cellBlock)) return -1;
        const bool isElement = cell.Kind == KindTurnoutElement;
        int position = 0;
        if (isElement && IsTurnoutGlyph(cell.Glyph)) {
            // The turnout must lead the way back and be held by a route.
            position = turnouts.GetPosition(cell.Element);
            int required = -1;
            int alternative = -1;
            const bool fromBranch =
                TrackCell::PositionFor(cell.Glyph, entry, required, alternative);
            // Coming from a branch, the turnout must be set for that branch. From its other side
            // either position will do, since Transit then follows the one it is in.
            if (fromBranch && position != required && position != alternative) return -1;
            if (turnouts.GetRouteStatus(cell.Element) == 0) return -1;
        } else if (isElement && IsPlainTrack(cell.Glyph) &&
                   DirectionOfSignal(cell.Orientation) == entry &&
                   (turnouts.IsMainSignal(cell.Element) ||
                    (shunting && turnouts.IsShuntSignal(cell.Element)))) {
            // This is the block of the cell the signal stands in, or -1 when that cell has none.
            block = cellBlock;
            return cell.Element;
        }
        direction = cell.Transit(entry, position, &turnouts);
        // Beyond the range of track glyphs there is nothing to follow; the search then ends with
        // the general message below.
        if (cell.Glyph < FirstMaskedGlyph || cell.Glyph > LastGlyph) break;
    }
    // Running out of steps logs this message and the general one after it; the other ways out of
    // the loop that reach this point log only the general one.
    if (step == MaxPreviousSignalSteps) {
        Logger.LogPrint(LOG_BLK,
                        "Fehler Nachschalten: Timeout, von Signal %d kein voriges Signal gefunden",
                        signal + 1);
    }
    Logger.LogPrint(LOG_BLK, "Fehler Nachschalten: Von Signal %d kein voriges Signal gefunden",
                    signal + 1);
    return -1;
}
