#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// What the route wizard shows on the track plan for its step: an overlay the track windows
// draw over the stores' state, never a state of the stores. The start signal and the listed
// turnouts get the red frame, the turnouts show the positions of their entries, and the blocks
// show as a train route.
struct WizardMarks {
    int startSignal = -1;                       // framed in step 0
    std::vector<std::pair<int, int>> turnouts;  // element, the position its entry holds
    bool turnoutsRouteLocked = false;           // the path turnouts show as locked by a route
    std::vector<int> blocks;                    // coloured as a route

    bool operator==(const WizardMarks&) const = default;

    bool Frames(int element) const {
        return element >= 0 && (element == startSignal || PositionOf(element) >= 0);
    }
    // The position the element is drawn in; -1 when it is not listed.
    int PositionOf(int element) const {
        for (const auto& [listed, position] : turnouts)
            if (listed == element) return position;
        return -1;
    }
    bool ColoursBlock(int block) const {
        return block >= 0 && std::find(blocks.begin(), blocks.end(), block) != blocks.end();
    }
};
