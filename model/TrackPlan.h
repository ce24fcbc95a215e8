#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/TrackCell.h"
#include "model/TrackIndexes.h"
#include "model/TrackPlanNeighbours.h"

class BinaryReader;
class BinaryWriter;

// The track plan: a grid of 100 rows of 200 cells on which the layout is drawn, with the walks
// that follow its track. A position is (row, column), row 0 at the top; walks stay within
// Height() x Width().
//
// Threads: edited, read and written on the GUI thread; the walks run on any thread and read
// the cells without a lock while nobody edits (they run in operation, the editing in EDIT).
class RAILPLAN {
  public:
    static constexpr int Columns = 200;
    static constexpr int Rows = 100;
    // The longest walk: as many steps as the grid has cells.
    static constexpr int MaxWalkSteps = 20000;
    static constexpr int MaxPreviousSignalSteps = 100;

    RAILPLAN();
    ~RAILPLAN();
    RAILPLAN(const RAILPLAN&) = delete;
    RAILPLAN& operator=(const RAILPLAN&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsInside(int row, int column) const {
        return row >= 0 && row < height_ && column >= 0 && column < width_;
    }
    // Any cell of the grid: row 0 to 99, column 0 to 199.
    TrackCell& At(int row, int column) { return cells_[row * Columns + column]; }
    const TrackCell& At(int row, int column) const { return cells_[row * Columns + column]; }

    // Every cell of the grid empty.
    void Clear();
    // Start of operation: without restore the run-time marks are cleared and the auxiliary-key
    // cells set to their start state; then every cell is offered to the turnout store.
    void Reset(bool restore, TurnoutStoreInterface& turnouts);

    // The track-plan section of the layout file. A short read or a value out of range fails
    // and leaves the plan unchanged. Writing makes the plan 200 x 100.
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion);
    void WriteLayoutSection(BinaryWriter& out);
    // The cells' run state in the run-state file, with the same rules.
    bool ReadRunState(BinaryReader& in, int runStateVersion);
    void WriteRunState(BinaryWriter& out);

    // The track window's row and column commands, within Height() x Width(); positions
    // outside are ignored. Whole cells move; the indexes are not touched.
    void InsertRow(int row);
    void InsertColumn(int column);
    void DeleteRow(int row);
    void DeleteColumn(int column);

    // One step of a walk leaving the cell at (row, column) through `direction`: a connection
    // point continues at its partner, a portal facing `direction` at the next portal that way.
    // Fails, changing nothing, at the grid's edge, for a direction that is not one bit, and at
    // a connection point without a partner. Builds the connection index when there is none.
    bool Step(int& row, int& column, uint8_t& direction) const;

    // "(row,column)", 1-based, of the first cell of kind 2 carrying the element; "-" if none.
    std::string ElementPositionText(int element) const;
    bool ContainsBlock(int block) const;
    // The block on the first cell of the key; -1 without one.
    int FindBlockOfKey(int key) const;
    // The first cell of the signal on plain track and the direction it faces.
    bool FindSignalCell(int signal, int& column, int& row, uint8_t& direction) const;
    // The first cell of the key and its direction.
    bool FindKeyCell(int key, int& column, int& row, uint8_t& direction) const;

    // Replaces both indexes; the block ends are scanned only with `scanBlockEnds` (the option
    // "Zugverfolgung"). At the start of operation, before the walks run.
    void BuildIndexes(bool scanBlockEnds, IndexReport report);
    // The block-end index, null until built.
    const BVKINDEX* BlockEnds() const { return blockEnds_.get(); }
    bool HasConnectionIndex() const;

    // The walks. They give -1 (or false) at the grid's edge, an empty cell, a buffer stop or
    // their step limit, and log the reason in the block category.

    // The block reached from end 0 or 1 of the block over plain track, and the end of it the
    // walk arrives at the far side of; -1 when there is none.
    int NextBlock(int block, int end, int& farEnd) const;
    // The block into which a train leaving the block's end has moved, as the block store's
    // following test decides; with `throughTurnouts` the walk passes turnouts along their
    // requested positions.
    int FollowTrain(int block, int end, int& farEnd, bool throughTurnouts,
                    const TurnoutStoreInterface& turnouts, BlockStoreInterface& blocks) const;
    // The last cell of the start cell's block reached walking from it in `direction`.
    void FindBlockEndFrom(uint8_t direction, int column, int row, int& endColumn,
                          int& endRow) const;
    // The block's direction marker: 2 both directions, 1 when it points the way the walk from
    // end 0 runs, 0 otherwise. Builds a private block-end index; GUI thread (it may ask).
    bool DetermineBlockDirection(int block, int& direction) const;
    // The main signal (with `shunting` also a shunting signal) before the signal, reached
    // backwards over free track and turnouts set in a route; -1 when there is none.
    int FindPreviousSignal(int signal, bool shunting, int& block,
                           const TurnoutStoreInterface& turnouts,
                           const BlockStoreInterface& blocks) const;

  private:
    void ClearRow(int row);
    void ClearColumn(int column);
    bool JumpConnection(int n, int& row, int& column, uint8_t& direction) const;
    bool StartAtBlockEnd(int block, int end, int& row, int& column, uint8_t& direction) const;
    int FarEnd(int block, int row, int column, uint8_t entry) const;

    std::vector<TrackCell> cells_;
    int16_t width_ = Columns;
    int16_t height_ = Rows;
    std::unique_ptr<BVKINDEX> blockEnds_;
    // Built on demand by any walk, so guarded.
    mutable std::mutex connectionsLock_;
    mutable std::unique_ptr<VBDINDEX> connections_;
};
