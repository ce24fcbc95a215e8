#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "model/TrackCell.h"
#include "model/TrackIndexes.h"
#include "model/TrackPlanNeighbours.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// What an entry of a traced route's path list stands for; its value by kind in brackets.
enum RoutePathKind : uint8_t {
    PATH_BLOCK = 0,           // (2 entered and left in one cell, 1 run in row order, 0 against it)
    PATH_START_SIGNAL = 1,    // (1) written by the caller
    PATH_START_KEY = 2,       // (1) written by the caller
    PATH_SIGNAL = 3,          // (1 a shunting signal a train route passes, else 0)
    PATH_GOAL_KEY = 4,        // (0)
    PATH_TURNOUT = 5,         // (the position the route needs)
    PATH_FLANK_TURNOUT = 6,   // (the position that turns it away from the route)
    PATH_FLANK_SIGNAL = 7,    // (0)
    PATH_LEVEL_CROSSING = 8,  // (0)
};

// One entry of the path list that the route tracer fills.
struct RoutePathElement {
    uint8_t Kind = PATH_BLOCK;
    int16_t Number = -1;
    int16_t Value = 0;
    bool operator==(const RoutePathElement&) const = default;
};

// The route tracer's answers.
enum RouteTraceResult : int {
    TRACE_NOTHING = 0,  // no goal on this way, or a dead end
    TRACE_TURNOUT_LOCKED = 5,
    TRACE_LIST_FULL = 56,
    TRACE_GOAL_FOUND = 234,
};

// What the route tracer asks of the turnout and block stores, and whom it hands the ways it
// completes. Queries answer 0 or false for a number that is not defined.
class RouteTracingInterface {
  public:
    virtual ~RouteTracingInterface() = default;

    virtual int GetType(int n) const = 0;
    virtual bool HasShuntAspect(int n) const = 0;
    virtual bool IsMainSignal(int n) const = 0;
    virtual bool IsShuntSignal(int n) const = 0;
    virtual int GetShownPosition(int n) const = 0;
    virtual bool IsLocked(int n) const = 0;
    // 0 right to left, 1 left to right, 2 both; 2 for a number outside the store.
    virtual int GetConfiguredDirection(int block) const = 0;
    // A way from the start to a goal: the path list's entries in use.
    virtual void AddWay(std::span<const RoutePathElement> path, bool shunting) = 0;
};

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
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out);
    // The cells' run state in the run-state file, with the same rules.
    CommitStep StageRunState(BinaryReader& in, int runStateVersion);
    bool ReadRunState(BinaryReader& in, int runStateVersion) {
        return CommitStaged(StageRunState(in, runStateVersion));
    }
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

    // Route tracing: walks from the cell at (row, column), leaving it in `direction`, along
    // every branch to the goals of a train route (main signals, train keys) or of a shunting
    // route, filling `path` from entry `count` on and handing every way found to
    // `stores.AddWay`. `goal` -1 reports every goal; otherwise only a way to that signal or key
    // is reported, and the answer is TRACE_GOAL_FOUND. `skipFirst`: the start cell's own
    // signal or key is no goal. A TRACE_ code.
    int TraceRoutes(int column, int row, uint8_t direction, bool shunting, bool skipFirst, int goal,
                    bool goalIsSignal, int count, std::span<RoutePathElement> path,
                    RouteTracingInterface& stores) const;
    // The flank protection on a branch the route does not use, walked from the cell next to
    // the turnout in `direction`: a turnout leading towards the route or a signal facing it,
    // written at path[index]; true when written.
    bool TraceFlank(int column, int row, uint8_t direction, int index,
                    std::span<RoutePathElement> path) const;

  private:
    // Puts staged cells in place of the grid.
    void Take(std::vector<TrackCell> cells, int16_t width, int16_t height);
    struct TraceSearch;
    int TraceFrom(TraceSearch& search, int row, int column, uint8_t direction, bool skipFirst,
                  int count) const;
    int TraceTurnout(TraceSearch& search, int row, int column, uint8_t entry, int count) const;
    int TraceSlip(TraceSearch& search, int row, int column, uint8_t entry, int count) const;
    // Writes the turnout's entry, its flanks (from the turnout's cell in each of
    // `flankDirections`) and continues through `exit`.
    int TraceBranch(TraceSearch& search, int row, int column, int element, int value,
                    uint8_t flankDirections, uint8_t exit, int count) const;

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
