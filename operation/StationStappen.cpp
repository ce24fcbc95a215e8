// The shadow stations' machines: the store's step, each station's entry and exit machine, and
// the choice of a track by the train's length.

#include <algorithm>
#include <vector>

#include "model/AutomationWake.h"
#include "model/Opties.h"
#include "operation/Station.h"

namespace {

// Trains carry the numbers 1500 to 1563; less this constant they give the index for GetLength, so
// 1503 asks for the length of train 3.
constexpr int FirstTrainNumber = 1500;
constexpr int LastTrainNumber = 1563;
// Start value of the best-fit search in ChooseTrackByLength; a track is considered as a fit only
// while its room is below the best so far, so rooms of 10000 or more never win.
constexpr int NoBestRoom = 10000;

}  // namespace

// Steps the switched-on stations at most once per StepIntervalMs. One timestamp serves all
// stations, so they move in the same round; calls that come too early return without touching a
// station.
void STATIONS::Tick(int64_t now) {
    if (Options.ProcessStations == 0) return;
    if (lastStep_ && now - *lastStep_ < StepIntervalMs) return;
    lastStep_ = now;
    for (int s = 0; s < StationCount; ++s) {
        // One lock per station: a step cannot run in the middle of ClearStation or
        // ApplyConfiguration for the same station, while the others stay free.
        const std::lock_guard lock(stepLocks_[s]);
        if (stations_[s].SwitchedOn != 0) stations_[s].achterGrond(now, neighbours_, *random_);
    }
}

void STATIONS::ClearStation(int s) {
    if (!Valid(s)) return;
    const std::lock_guard lock(stepLocks_[s]);
    stations_[s].Clear();
}

// Takes over the settings from the edited copy but not the states and deadlines, so a train on its
// way in or out keeps its machine. Only a machine whose track falls outside the new track count is
// stopped.
void STATIONS::ApplyConfiguration(int s, const STATION& edited, bool inOperation) {
    if (!Valid(s)) return;
    const std::lock_guard lock(stepLocks_[s]);
    STATION& station = stations_[s];
    station.OperatingMode = edited.OperatingMode;
    station.DepartureMode = edited.DepartureMode;
    station.TooLongHandling = edited.TooLongHandling;
    station.EntryBlock = edited.EntryBlock;
    station.ExitBlock = edited.ExitBlock;
    station.ThroughTrack = edited.ThroughTrack;
    station.Tracks = edited.Tracks;
    station.MinimumWait = edited.MinimumWait;
    station.MaximumWait = edited.MaximumWait;
    // In operation the count is derived from the tracks just copied, so this must follow the
    // assignment of Tracks; otherwise the edited count is taken as given.
    station.TrackCount = inOperation ? static_cast<int16_t>(station.CountTracks())
                                     : edited.TrackCount;
    const bool entryOnTrack =
        station.EntryState == ENTRY_SET_ROUTE || station.EntryState == ENTRY_ENTERING;
    // Going from 5 tracks to 3 while a train heads for index 4 drops the entry. A waiting entry
    // needs no such care, because StepEntry chooses its track afresh.
    if (entryOnTrack && station.EntryTrack >= station.TrackCount) {
        station.EntryState = ENTRY_IDLE;
        station.EntryTrack = -1;
    }
    // Only the two states that already use ExitTrack go idle; a request or a wait may continue,
    // since its track is picked later. The index returns to 0, from where the in-order search
    // counts on.
    if (station.ExitTrack >= station.TrackCount) {
        if (station.ExitState == EXIT_SET_ROUTE || station.ExitState == EXIT_LEAVING)
            station.ExitState = EXIT_IDLE;
        station.ExitTrack = 0;
    }
}

// Timed departure counts as work even with both machines idle, because StepExit turns an idle exit
// into a request at its next step.
bool STATIONS::AnyAtWork() const {
    if (Options.ProcessStations == 0) return false;
    return std::any_of(stations_.begin(), stations_.end(), [](const STATION& station) {
        return station.SwitchedOn != 0 &&
               (station.EntryState != ENTRY_IDLE || station.ExitState != EXIT_IDLE ||
                station.DepartureMode == DEPART_TIMED);
    });
}

void STATIONS::NotifyEntryOccupied(int block) {
    if (Options.ProcessStations == 0 || block < 0) return;
    if (neighbours_.blocks && neighbours_.blocks->IsTrackLocked(block)) return;
    for (STATION& station : stations_) {
        // Only an idle entry machine is started, so repeated notices for the same train do not
        // restart a choice or a route in progress.
        if (station.EntryBlock == block && station.EntryState == ENTRY_IDLE) {
            station.EntryState = ENTRY_WAITING;
            WakeAutomation(WakeSource::StationWork);
        }
    }
}

std::string STATIONS::ListStationsUsing(int /*accessory*/, bool /*remove*/) const {
    return "Bahnhöfe: ";
}

// The entry steps first, so a departure it requests is picked up by StepExit in the same call. The
// result tells whether the entry was busy before the step, not after it.
bool STATION::achterGrond(int64_t now, const StationNeighbours& stores, RandomSource& random) {
    if (!stores.blocks || !stores.routes) return false;
    const bool entryBusy = EntryState != ENTRY_IDLE;
    StepEntry(now, stores);
    StepExit(now, stores, random);
    return entryBusy;
}

// Moves the entry from waiting (choose a track) through setting the route to entering (wait for
// the first block to fill), then back to idle. A state whose condition is not met stays as it is
// and is tried again at the next step.
void STATION::StepEntry(int64_t now, const StationNeighbours& stores) {
    const StationBlocksInterface& blocks = *stores.blocks;
    StationRoutesInterface& routes = *stores.routes;
    // Without a through track the pass-through mode falls back on the ordinary choice of a track.
    const bool passThrough = OperatingMode == STATION_PASS_THROUGH && ThroughTrack >= 0;
    // A train sent through the station leaves at once, by the through track or another.
    const auto sendThrough = [this](int track) {
        // Both machines get the same track, and the exit skips its request and waiting time. As
        // StepExit follows in the same call, the exit route is asked for at once.
        EntryTrack = ExitTrack = static_cast<int16_t>(track);
        EntryState = ENTRY_SET_ROUTE;
        ExitState = EXIT_SET_ROUTE;
    };

    switch (EntryState) {
        case ENTRY_WAITING: {
            // An exit machine already busy with a train is not started anew.
            if (DepartureMode == ENTER_AFTER_DEPART && OperatingMode != STATION_PASS_THROUGH &&
                ExitState == EXIT_IDLE)
                ExitState = EXIT_REQUESTED;
            // A route already leads out of the entry block, so the train has its way and the
            // station chooses none.
            if (routes.IsActiveFromStart(blocks.GetExitSignal(EntryBlock))) {
                EntryState = ENTRY_IDLE;
                return;
            }
            if (passThrough) {
                sendThrough(ThroughTrack);
                return;
            }
            const int trainNumber = blocks.GetTrainNumber(EntryBlock);
            // Only these numbers have a length to look up; a train with another number takes the
            // first free track below, whatever its length.
            if (trainNumber >= FirstTrainNumber && trainNumber <= LastTrainNumber) {
                int occupiedFit = -1;
                int freeShort = -1;
                EntryTrack = static_cast<int16_t>(
                    ChooseTrackByLength(trainNumber, stores, occupiedFit, freeShort));
                // No free track is long enough. Depending on the setting, the train is sent
                // through a long enough track that is occupied, or through a free one that is too
                // short; otherwise it keeps waiting.
                if (EntryTrack < 0 && TrackCount > 0) {
                    if (TooLongHandling == TOO_LONG_CLEAR_TRACK && occupiedFit >= 0) {
                        sendThrough(occupiedFit);
                        return;
                    }
                    if (TooLongHandling == TOO_LONG_RUN_THROUGH && freeShort >= 0) {
                        sendThrough(freeShort);
                        return;
                    }
                }
            } else {
                EntryTrack = -1;
                // A first block of -1 ends the list, even when TrackCount is higher.
                for (int t = 0; t < TrackCount && Tracks[t].FirstBlock != -1; ++t) {
                    if (t != ThroughTrack && !blocks.IsOccupied(Tracks[t].FirstBlock)) {
                        EntryTrack = static_cast<int16_t>(t);
                        break;
                    }
                }
            }
            // When no track was found the state remains waiting, so the choice is repeated each
            // step until a track comes free.
            if (HasTrack(EntryTrack) && EntryTrack != ThroughTrack) EntryState = ENTRY_SET_ROUTE;
            return;
        }
        case ENTRY_SET_ROUTE: {
            if (EntryTrack < 0 || EntryTrack >= TrackCapacity) {
                EntryState = ENTRY_IDLE;
                return;
            }
            const StationTrack& track = Tracks[EntryTrack];
            // A route index stored with the track goes first; a negative one means the route is
            // sought between the signals of the entry block and the track's first block.
            const bool set = track.EntryRoute >= 0
                                 ? routes.SetRouteByIndex(track.EntryRoute, EntryRouteTag)
                                 : routes.SetRouteBetweenSignals(blocks.GetExitSignal(EntryBlock),
                                                                 blocks.GetExitSignal(track.FirstBlock),
                                                                 EntryRouteTag);
            if (set) {
                EntryState = ENTRY_ENTERING;
                EntryDeadline = static_cast<int32_t>(now + EntryTimeoutMs);
            }
            return;
        }
        case ENTRY_ENTERING: {
            if (passThrough) EntryState = ENTRY_IDLE;
            const int firstBlock =
                EntryTrack >= 0 && EntryTrack < TrackCapacity ? Tracks[EntryTrack].FirstBlock : -1;
            if (blocks.IsOccupied(firstBlock)) {
                if (DepartureMode == DEPART_AFTER_ENTRY) ExitState = EXIT_REQUESTED;
                EntryState = ENTRY_IDLE;
            } else if (now > EntryDeadline) {
                // The time ran out before the train arrived. If it still stands in the entry block
                // a track is chosen anew; if not, the entry is given up.
                EntryState = blocks.IsOccupied(EntryBlock) ? ENTRY_WAITING : ENTRY_IDLE;
            }
            return;
        }
        default:
            return;
    }
}

// Runs a departure: a request fixes the moment, waiting picks the track when that moment comes,
// then the route is set and the machine stays in leaving until the track's last block is free.
void STATION::StepExit(int64_t now, const StationNeighbours& stores, RandomSource& random) {
    const StationBlocksInterface& blocks = *stores.blocks;
    switch (ExitState) {
        case EXIT_IDLE:
            if (DepartureMode == DEPART_TIMED) ExitState = EXIT_REQUESTED;
            return;
        case EXIT_REQUESTED: {
            // With waits of 10 and 30 the spread is 20; a draw of 7 gives (7 + 10) * 1000, a
            // departure 17000 ms from now. A maximum not above the minimum gives exactly the
            // minimum.
            const int spread = MaximumWait - MinimumWait;
            const int extra = spread > 0 ? random.Below(spread) : 0;
            DepartureDeadline = static_cast<int32_t>(now + (extra + MinimumWait) * int64_t{1000});
            ExitState = EXIT_WAITING;
            return;
        }
        case EXIT_WAITING: {
            if (now < DepartureDeadline) return;
            // Picked only after the wait, so the choice rests on the occupancy at departure. With
            // nothing ready the request lapses, and timed departure makes a new one with a new
            // wait.
            const int track = PickExitTrack(blocks, random);
            if (track < 0) {
                ExitState = EXIT_IDLE;
                return;
            }
            ExitTrack = static_cast<int16_t>(track);
            ExitState = EXIT_SET_ROUTE;
            return;
        }
        case EXIT_SET_ROUTE: {
            if (ExitTrack < 0 || ExitTrack >= TrackCapacity) {
                ExitState = EXIT_IDLE;
                return;
            }
            const StationTrack& track = Tracks[ExitTrack];
            const int exitSignal = blocks.GetExitSignal(ExitBlock);
            bool set = false;
            if (track.ExitRoute >= 0) {
                // The stored route needs no exit signal; the search between signals does. If
                // neither can be set, the state stays and the next step tries again.
                set = stores.routes->SetRouteByIndex(track.ExitRoute, ExitRouteTag);
            } else if (exitSignal >= 0) {
                set = stores.routes->SetRouteBetweenSignals(blocks.GetExitSignal(track.LastBlock),
                                                            exitSignal, ExitRouteTag);
            }
            if (set) ExitState = EXIT_LEAVING;
            return;
        }
        case EXIT_LEAVING:
            if (ExitTrack < 0 || ExitTrack >= TrackCapacity ||
                !blocks.IsOccupied(Tracks[ExitTrack].LastBlock))
                ExitState = EXIT_IDLE;
            return;
        default:
            return;
    }
}

bool STATION::CanLeave(const StationBlocksInterface& blocks, int track) const {
    const int last = Tracks[track].LastBlock;
    return blocks.IsOccupied(last) && !blocks.IsTrackLocked(last) && blocks.GetLoco(last) != NoLoco;
}

// In order, the search starts after the track used last: with 4 tracks and ExitTrack 2 it tries 3,
// 0, 1 and ends at 2. In any order it draws from the tracks that can leave. Other modes give -1.
int STATION::PickExitTrack(const StationBlocksInterface& blocks, RandomSource& random) const {
    if (TrackCount <= 0) return -1;
    if (OperatingMode == STATION_IN_ORDER) {
        for (int step = 1; step <= TrackCount; ++step) {
            const int t = (ExitTrack + step) % TrackCount;
            if (t == ExitTrack) return blocks.IsOccupied(Tracks[t].LastBlock) ? t : -1;
            if (CanLeave(blocks, t)) return t;
        }
        return -1;
    }
    if (OperatingMode == STATION_ANY) {
        std::vector<int> ready;
        for (int t = 0; t < TrackCount; ++t) {
            if (CanLeave(blocks, t)) ready.push_back(t);
        }
        // Leaves at least one entry to draw from below.
        if (ready.empty()) return -1;
        return ready[random.Below(static_cast<int>(ready.size()))];
    }
    return -1;
}

// Finds the free track with the least room that still holds the train. For a need of 100 and a
// margin of 10, lengths 150, 120 and 200 give rooms 140, 110 and 190, so index 1 wins. The two
// references return fallbacks for a train without such a track.
int STATION::ChooseTrackByLength(int trainNumber, const StationNeighbours& stores, int& occupiedFit,
                                 int& freeShort) {
    occupiedFit = -1;
    freeShort = -1;
    if (!stores.blocks) return -1;
    const StationBlocksInterface& blocks = *stores.blocks;
    // Without a train store the need is 0, so every track whose room is not negative fits.
    const int need = stores.trains ? stores.trains->GetLength(trainNumber - FirstTrainNumber) : 0;
    const int margin = blocks.GetLengthMargin();
    int best = NoBestRoom;
    int result = -1;
    for (int t = 0; t < TrackCount; ++t) {
        StationTrack& track = Tracks[t];
        int length = blocks.GetBlockLength(track.FirstBlock);
        // The last block adds length only when it is a separate block and free; a train standing
        // there leaves just the first block.
        if (track.LastBlock != track.FirstBlock && !blocks.IsOccupied(track.LastBlock))
            length += blocks.GetBlockLength(track.LastBlock);
        track.Length = static_cast<int16_t>(length);
        const int room = length - margin;
        const bool occupied = blocks.IsOccupied(track.FirstBlock);
        const bool locked = blocks.IsTrackLocked(track.FirstBlock);
        if (need > room) {
            if (!occupied && !locked && t != ThroughTrack) freeShort = t;
        } else if (room < best && !locked) {
            // The through track lands here even when free, so it is never the result, only a
            // fallback. Best stays unchanged, so a free track found later can still win.
            if (occupied || t == ThroughTrack) {
                occupiedFit = t;
            } else {
                best = room;
                result = t;
            }
        }
    }
    return result;
}
