// Running directions and the lines of line and central blocks between stations.

#include "model/Blok.h"
#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"

namespace {

// Bounds the walk on a track that runs into a ring without coming back to its starting block.
constexpr int ClaimStepLimit = 100;
// A third mode beside 0 (unlock) and 1 (lock): it inverts the present lock.
constexpr int LockToggle = 99;

// Everything but left gives left, an unknown direction too, so callers must first make sure of a
// running direction.
int Opposite(int direction) {
    return direction == DIR_LEFT ? DIR_RIGHT : DIR_LEFT;
}

}  // namespace

// The block a train leaving `block` in `direction` enters, and the direction it then runs
// in: leaving to the left is leaving by end 0, and the far end of the next block is the end
// it runs towards.
int TBLOKKEN::NextBlockOfLine(int block, int direction, int& entryDirection) const {
    // Without a plan `entryDirection` is not written, so it counts only if the result is not -1.
    // Directions double as end indexes: a far end equal to DIR_LEFT means the train runs on to the
    // left.
    if (plan_ == nullptr) return -1;
    int farEnd = 0;
    const int next = plan_->NextBlock(block, direction, farEnd);
    entryDirection = farEnd;
    return Valid(next) ? next : -1;
}

// Stores anything but left or right as unknown. Outside stations a running direction also puts the
// entry signal for opposing trains to halt, so that nothing is let in against it.
void TBLOKKEN::SetDirection(int n, int direction) {
    if (!Valid(n)) return;
    BlockRecord& block = (*blocks_)[n];
    block.CurrentDirection =
        static_cast<uint8_t>(IsRunningDirection(direction) ? direction : DIR_UNKNOWN);
    if (!IsRunningDirection(direction) || block.Type == BLOCK_STATION) return;
    const int counterSignal = block.EntrySignal[Opposite(direction)];
    if (counterSignal == -1) return;
    SetSignal(counterSignal, 0, true);
    Logger.LogPrint(LOG_BLK, "Gegensignal %d halt durch Fahrtrichtung Block %3d", counterSignal + 1,
                    n + 1);
}

// Collects the connected blocks outside stations, each with the direction it has when the line
// runs as asked at n. Block n comes first, then the blocks ahead, then with `bothWays` those
// behind. An invalid block, a station or an unknown direction gives an empty line.
TBLOKKEN::Line TBLOKKEN::CollectLine(int n, bool bothWays, int direction) const {
    Line line;
    if (!Valid(n) || IsStationBlock(n) || !IsRunningDirection(direction)) return line;
    line.push_back({static_cast<int16_t>(n), static_cast<uint8_t>(direction)});
    // `backwards`: the walk runs against the line's direction, so each block's entry is the
    // opposite of the direction it gets.
    const auto walk = [&](int walking, bool backwards) {
        int current = n;
        // The capacity covers both walks together and also ends a ring that does not lead back to
        // n.
        while (line.size() < LineCapacity) {
            int entry = 0;
            const int next = NextBlockOfLine(current, walking, entry);
            if (next == -1 || next == current || next == n || IsStationBlock(next)) return;
            // Walking backwards, a block entered running left gets right, the way a train of this
            // line passes it.
            line.push_back({static_cast<int16_t>(next),
                            static_cast<uint8_t>(backwards ? Opposite(entry) : entry)});
            current = next;
            walking = entry;
        }
    };
    walk(direction, false);
    if (bothWays) walk(Opposite(direction), true);
    return line;
}

// Turns the whole line or nothing: all blocks are tested before the first one is changed. An empty
// line counts as a refusal.
bool TBLOKKEN::ReverseLineDirection(int n, int direction) {
    const Line line = CollectLine(n, true, direction);
    if (line.empty()) return false;
    for (const LineEntry& entry : line) {
        const BlockRecord& block = (*blocks_)[entry.Block];
        // An occupied block is no obstacle if it already runs the wanted way. A configured
        // direction or a route status from BRS_FLANK up always is.
        const bool free = !IsOccupied(entry.Block) || block.CurrentDirection == entry.Direction;
        if (!free || block.ConfiguredDirection != DIR_UNKNOWN || block.RouteStatus >= BRS_FLANK)
            return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        const LineEntry& entry = line[i];
        SetDirection(entry.Block, entry.Direction);
        PostBlockChanged(entry.Block);
        // The last entry gets its direction but no signal is cleared for it.
        if (i + 1 == line.size()) break;
        const BlockRecord& block = (*blocks_)[entry.Block];
        const int signal = block.EntrySignal[entry.Direction];
        if (signal == -1 || block.Type == BLOCK_CENTRAL) continue;
        // The signal stays as it is while the block it guards is logically occupied.
        const BlockRecord* guarded = GetBlock(FindBlockOfEntrySignal(signal));
        if (guarded != nullptr && guarded->IsLogicallyOccupied()) continue;
        SetSignal(signal, 1, true);
    }
    return true;
}

// Follows the line from n until a station, its end or a block that stops it. With checkOnly
// nothing is changed and the result tells whether the direction can be had. Otherwise blocks are
// claimed on the way, and false then means only that the step limit was reached.
bool TBLOKKEN::ClaimLineDirection(int n, bool mark, bool checkOnly, int direction,
                                  bool passOccupied) {
    if (!Valid(n) || IsStationBlock(n)) return true;
    // `direction` counts for a check only; a claim takes the direction block n already has, so
    // that must be set beforehand.
    int walking = checkOnly ? direction : (*blocks_)[n].CurrentDirection.Load();
    if (!IsRunningDirection(walking)) return true;
    if (!checkOnly && IsCentralBlock(n)) SetRouteStatus(n, BRS_CENTRAL);
    int previous = n;
    for (int step = 0; step < ClaimStepLimit; ++step) {
        int entry = 0;
        const int next = NextBlockOfLine(previous, walking, entry);
        if (next == -1 || next == n) return true;
        BlockRecord& reached = (*blocks_)[next];
        const int reachedDirection = reached.CurrentDirection;
        const bool runsAlong = reachedDirection == entry || reachedDirection == DIR_UNKNOWN;
        if (checkOnly) {
            // The first block that is occupied or in a route settles the check: a train running
            // the same way can be followed, an opposing one cannot.
            if (reached.IsLogicallyOccupied() || reached.RouteStatus != BRS_NONE) return runsAlong;
            if (reached.IsTrackLocked()) return false;
            // An empty line block set the other way is an obstacle only in expert mode; otherwise
            // the check walks on past it.
            if (!runsAlong && reached.Type == BLOCK_LINE && Options.ExpertMode) return false;
        } else {
            // Decides whether the claim goes on. A line block set against it ends the walk, even
            // with passOccupied; a free central or station block set the other way is turned.
            const bool taken = (!reached.IsLogicallyOccupied() || passOccupied) &&
                               (reached.Type != BLOCK_LINE || runsAlong);
            if (!taken) return true;
            SetDirection(next, entry);
            if (mark) {
                if (reached.Type == BLOCK_CENTRAL) SetRouteStatus(next, BRS_CENTRAL);
                const BlockRecord& from = (*blocks_)[previous];
                const int ahead = from.ExitSignal[walking];
                const int guarded = FindBlockOfEntrySignal(ahead);
                // The exit signal towards the claimed block clears only if the block it guards is
                // known and not occupied.
                if (ahead != -1 && guarded != -1 && !IsOccupied(guarded)) {
                    SetSignal(ahead, 1, false);
                    SetSignalMarking(ahead, BRS_CENTRAL);
                    Logger.LogPrint(LOG_BLK, "Signal in Block %d frei durch ZentralBlock",
                                    previous + 1);
                }
                // The exit at the other end goes to halt and loses its marking, so no train leaves
                // against the claim.
                const int behind = from.ExitSignal[Opposite(walking)];
                SetSignal(behind, 0, false);
                SetSignalMarking(behind, BRS_NONE);
            }
            PostBlockChanged(next);
        }
        // The station block itself still gets its direction, but the claim does not go through it.
        if (reached.Type == BLOCK_STATION) return true;
        previous = next;
        walking = entry;
    }
    return false;
}

// Releases the central blocks from n onwards, or with sameDirection false those behind it. Blocks
// of other types are passed over without ending the walk, and both exit signals of a released
// block go to halt.
void TBLOKKEN::ReleaseCentralBlocks(int n, int direction, bool sameDirection) {
    if (!Valid(n) || IsStationBlock(n) || !IsRunningDirection(direction)) return;
    const Line line = CollectLine(n, false, sameDirection ? direction : Opposite(direction));
    for (const LineEntry& entry : line) {
        BlockRecord& block = (*blocks_)[entry.Block];
        if (block.Type != BLOCK_CENTRAL) continue;
        block.RouteStatus = BRS_NONE;
        for (int signal : block.ExitSignal) {
            SetSignal(signal, 0, false);
            SetSignalMarking(signal, BRS_NONE);
        }
        PostBlockChanged(entry.Block);
    }
}

// Returns false for an invalid block, an unknown mode or a refused lock.
bool TBLOKKEN::SetTrackLock(int n, int mode) {
    if (!Valid(n) || (mode != 0 && mode != 1 && mode != LockToggle)) return false;
    BlockRecord& block = (*blocks_)[n];
    const bool lock = mode == LockToggle ? !block.IsTrackLocked() : mode == 1;
    // Only locking can be refused, and only in expert mode, when the block is occupied or has a
    // route status. Unlocking always goes through.
    const bool refused =
        lock && Options.ExpertMode && (IsOccupied(n) || block.RouteStatus != BRS_NONE);
    if (!refused) {
        block.RunFlags = lock ? uint16_t(block.RunFlags | RUN_TRACK_LOCKED)
                              : uint16_t(block.RunFlags & ~RUN_TRACK_LOCKED);
    }
    // Sent on a refusal too, although the flag has not changed.
    PostBlockChanged(n);
    if (refused) return false;
    if (block.Type == BLOCK_CENTRAL) LockLine(n, lock);
    return true;
}

// Locks or unlocks n and the blocks ahead of it in its current direction, and returns how many.
// With an unknown direction the line is empty and the result is 0, so SetTrackLock has then
// changed block n alone.
int TBLOKKEN::LockLine(int n, bool lock) {
    const Line line = CollectLine(n, false, GetDirection(n));
    for (const LineEntry& entry : line) {
        RelaxedAtomic<uint16_t>& flags = (*blocks_)[entry.Block].RunFlags;
        flags = lock ? uint16_t(flags | RUN_TRACK_LOCKED) : uint16_t(flags & ~RUN_TRACK_LOCKED);
        PostBlockChanged(entry.Block);
    }
    return static_cast<int>(line.size());
}
