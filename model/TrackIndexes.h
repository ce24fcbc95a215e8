#pragma once

#include <array>
#include <cstdint>
#include <vector>

class RAILPLAN;

// How an index build tells the user about a fault it finds in the plan.
enum class IndexReport {
    Dialog,          // a message box with OK and Cancel; GUI thread only
    MessagesWindow,  // a line in the messages window, the build goes on; any thread
};

// The block-end index: for every block the cells where it ends and the direction in which the
// track leaves it there. Entries 2b and 2b + 1 belong to block b. Read-only once built.
class BVKINDEX {
  public:
    static constexpr int EntryCount = 2000;

    // Every entry free; with `scan` the plan is scanned for block ends. The plan must outlive
    // the index.
    BVKINDEX(const RAILPLAN& plan, bool scan, IndexReport report);

    // Whether the cell at (row, column) ends its block, and the direction of the way out.
    bool IsBlockEnd(int row, int column, uint8_t& exit) const;
    // The exit bit of end 0 or 1 of the block and the cell; 0 (position untouched) when the
    // block has no entry. A block with one entry gives it for both ends.
    uint8_t Lookup(int block, int end, int& row, int& column) const;
    bool HasSingleEnd(int block) const;

  private:
    struct Entry {
        int16_t block = -1;
        int16_t row = 0;
        int16_t column = 0;
        uint8_t exit = 0;
    };

    void Scan(IndexReport report);
    bool HoldsBlock(int entry, int block) const;

    const RAILPLAN& plan_;
    std::array<Entry, EntryCount> entries_{};
    // The element numbers of all connection cells, to tell paired connection points.
    std::vector<int16_t> connectionNumbers_;
};

// The connection index: pairs the two connection cells of each number 0 to 25, so that a walk
// leaving one continues at the other. Read-only once built.
class VBDINDEX {
  public:
    static constexpr int EntryCount = 52;

    // Scans the plan.
    VBDINDEX(const RAILPLAN& plan, IndexReport report);

    // From the connection cell at (row, column) with number n to the other cell of n and the
    // direction in which a walk leaves that cell. False, position untouched, when n has no
    // other end.
    bool Jump(int n, int& row, int& column, uint8_t& exit) const;

  private:
    struct Entry {
        uint8_t number = 255;
        uint8_t row = 0;
        uint8_t column = 0;
        uint8_t exit = 0;
    };

    std::array<Entry, EntryCount> entries_{};
};
