/*
 * Gives the plan tests short ways to lay cells, and in-memory stores that answer the plan's
 * questions about turnouts and blocks. A test fills the public maps and sets, passes the fakes to
 * a walk and can then read back what the plan asked or reported.
 */
#pragma once

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "model/TrackPlan.h"

// Hand-built track plans and stand-ins for the stores the plan asks.

struct CellContent {
    // The defaults describe straight track without block or number, so a test names just the
    // fields that differ.
    int glyph = 4;
    int block = -1;
    int kind = 0;
    int element = 255;
    int orientation = 0;
};

// Overwrites five fields and leaves the others of the cell alone. A field missing from content
// falls back to its default, so laying over a cell of block 2 without naming the block sets it to
// -1.
inline TrackCell& Lay(RAILPLAN& plan, int row, int column, const CellContent& content) {
    TrackCell& cell = plan.At(row, column);
    cell.Glyph = static_cast<uint8_t>(content.glyph);
    cell.Block = static_cast<int16_t>(content.block);
    cell.Kind = static_cast<int16_t>(content.kind);
    cell.Element = static_cast<int16_t>(content.element);
    cell.Orientation = static_cast<int16_t>(content.orientation);
    return cell;
}

// Straight west-east track on `row` from column `first` to `last`.
inline void LayRow(RAILPLAN& plan, int row, int first, int last, int block) {
    // Both ends are included: 1 to 4 lays four cells.
    for (int column = first; column <= last; ++column)
        Lay(plan, row, column, {.glyph = 4, .block = block});
}

// A plan on the heap: the grid is 400 KB.
inline std::unique_ptr<RAILPLAN> NewPlan() {
    return std::make_unique<RAILPLAN>();
}

class FakeTurnouts : public TurnoutStoreInterface {
  public:
    struct Accessory {
        int type = 1;
        int position = 0;
        int routeStatus = 0;
        bool mainSignal = false;
        bool shuntSignal = false;
    };

    int GetType(int n) const override { return Find(n).type; }
    int GetPosition(int n) const override { return Find(n).position; }
    int GetRouteStatus(int n) const override { return Find(n).routeStatus; }
    bool IsMainSignal(int n) const override { return Find(n).mainSignal; }
    bool IsShuntSignal(int n) const override { return Find(n).shuntSignal; }

    void ClearCellLists() override {
        ++clears;
        cells.clear();
    }
    // Column comes before row here, the reverse of Lay.
    void AddCell(int column, int row, int element, int kind, int state) override {
        cells.emplace_back(column, row, element, kind, state);
    }

    std::map<int, Accessory> accessories;
    int clears = 0;
    std::vector<std::tuple<int, int, int, int, int>> cells;

  private:
    const Accessory& Find(int n) const {
        // A number without an entry reads as type 0, position 0. An entry made through
        // accessories[n] starts with type 1 instead.
        static const Accessory undefined{.type = 0};
        const auto it = accessories.find(n);
        return it == accessories.end() ? undefined : it->second;
    }
};

class FakeBlocks : public BlockStoreInterface {
  public:
    struct Question {
        int block;
        int direction;
        int fromBlock;
        bool operator==(const Question&) const = default;
    };

    bool IsOccupied(int block) const override { return occupied.count(block) > 0; }
    bool IsFollowingTarget(int block, int direction, int fromBlock) override {
        // Recorded before answering, so refused blocks appear in the list too, in the order asked.
        asked.push_back({block, direction, fromBlock});
        return targets.count(block) > 0;
    }

    std::set<int> occupied;
    std::set<int> targets;
    std::vector<Question> asked;
};
