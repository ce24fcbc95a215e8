/*
 * Passes the stations' questions and route requests on to the layout's block and route stores. It
 * holds only references, so both stores must outlive it. Most calls go straight through; the rest
 * fill in fixed arguments or turn missing values into plain answers.
 */
#include "operation/StationNeighbours.h"

#include "model/Blok.h"
#include "model/Rijweg.h"

bool StationLayoutStores::IsOccupied(int block) const {
    return blocks_.IsOccupied(block, false);
}

bool StationLayoutStores::IsTrackLocked(int block) const {
    return blocks_.IsTrackLocked(block);
}

int StationLayoutStores::GetExitSignal(int block) const {
    return blocks_.GetExitSignal(block);
}

int StationLayoutStores::GetLoco(int block) const {
    return blocks_.GetLoco(block);
}

int StationLayoutStores::GetTrainNumber(int block) const {
    return blocks_.GetTrainNumber(block);
}

int StationLayoutStores::GetBlockLength(int block) const {
    // A missing record and a length that is not positive both give 0, which callers read as not
    // given.
    const BlockRecord* record = blocks_.GetBlock(block);
    return record && record->Length > 0 ? record->Length : 0;
}

int StationLayoutStores::GetLengthMargin() const {
    return blocks_.GetSignalMargin();
}

bool StationLayoutStores::IsActiveFromStart(int signal) const {
    // GetExitSignal gives -1 for an unknown signal; that counts as no active route and is not
    // looked up.
    return signal >= 0 && routes_.FindActiveFromStart(signal, false).has_value();
}

bool StationLayoutStores::SetRouteByIndex(int route, const char* tag) {
    // A refused route waits in route memory until its path is free.
    constexpr bool mayStore = true;
    return routes_.SetRouteByIndex(route, true, true, tag, mayStore);
}

bool StationLayoutStores::SetRouteBetweenSignals(int start, int goal, const char* tag) {
    return routes_.SetRouteBetweenSignals(start, false, goal, false, false, tag);
}
