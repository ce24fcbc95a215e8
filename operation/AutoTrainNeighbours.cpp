/*
 * Adapts the block store and the route store to the two narrow interfaces through which automatic
 * trains reach them. Calls are forwarded to the store held by reference, which must outlive its
 * adapter. Where the store's answer has another form, the adapter converts it: a missing record or
 * list becomes a neutral value, and fixed arguments are filled in so that callers cannot vary
 * them.
 */
#include "operation/AutoTrainNeighbours.h"

#include "model/Blok.h"

int TBlokkenForAutoTrains::GetDirection(int n) const {
    return blocks_.GetDirection(n);
}

// A block without a record gives 0, which callers read as an unknown length: the train length
// checks in TAutoTrein then set no limit.
int TBlokkenForAutoTrains::GetBlockLength(int n) const {
    const BlockRecord* block = blocks_.GetBlock(n);
    return block ? block->Length : 0;
}

int TBlokkenForAutoTrains::GetAutomaticRules(int direction, int n, int category) const {
    return blocks_.GetAutomaticRules(direction, n, category);
}

int TBlokkenForAutoTrains::GetRuleProbability(int direction, int n, int category) const {
    return blocks_.GetRuleProbability(direction, n, category);
}

bool TBlokkenForAutoTrains::AllowsOverlongTrain(int direction, int n) const {
    return blocks_.AllowsOverlongTrain(direction, n) != 0;
}

bool TBlokkenForAutoTrains::AutoDepartureAllowed(int n) const {
    return blocks_.AutoDepartureAllowed(n);
}

int TBlokkenForAutoTrains::GetMinDwellTime(int n) const {
    return blocks_.GetMinDwellTime(n);
}

int TBlokkenForAutoTrains::GetMaxDwellTime(int n) const {
    return blocks_.GetMaxDwellTime(n);
}

int TBlokkenForAutoTrains::GetExitSignalForDirection(int n, int direction) const {
    return blocks_.GetExitSignalForDirection(n, direction);
}

// The result is a view of the store's own list, not a copy, so it must not be kept beyond the life
// of that list. A missing list gives an empty view, and a loop over it simply does nothing.
std::span<const int16_t> TBlokkenForAutoTrains::GetExitRoutes(int n) const {
    const ExitRouteList* routes = blocks_.GetExitRoutes(n);
    if (routes == nullptr) return {};
    return *routes;
}

bool TBlokkenForAutoTrains::IsWaitingForSignal(int n) const {
    return blocks_.IsWaitingForSignal(n);
}

void TBlokkenForAutoTrains::SetWaitingForSignal(int n) {
    blocks_.SetWaitingForSignal(n);
}

void TBlokkenForAutoTrains::HoldTrain(int n) {
    blocks_.HoldTrain(n);
}

void TBlokkenForAutoTrains::AllowDeparture(int n) {
    blocks_.AllowDeparture(n);
}

// Not const, because the search goes on from the block found last: StartTrain calls it twice to
// reach a second block.
int TBlokkenForAutoTrains::FindNextBlockWithTrain(int trainNumber) {
    return blocks_.FindNextBlockWithTrain(trainNumber);
}

const RouteRecord* RijwegenForAutoTrains::GetRoute(int n) const {
    return routes_.GetRoute(n);
}

TRijweglijst::Nodes RijwegenForAutoTrains::GenerateRoutes(int signal) {
    return routes_.GenerateRoutes(signal, true, false);
}

int RijwegenForAutoTrains::CheckRoute(RouteRecord& route) {
    // The planned copy is neither shown nor stored: its refusal needs no text.
    return routes_.CheckRoute(route, false, false, nullptr, RefusalText::Skip);
}

bool RijwegenForAutoTrains::AllBlocksHaveCatenary(const RouteRecord& route) const {
    return routes_.AllBlocksHaveCatenary(&route);
}

bool RijwegenForAutoTrains::SetRoute(RouteRecord& route, bool mayStore, const char* tag) {
    // The train is started by its block once the route is set, not by the signal clearing.
    return routes_.StelRijwegInMetControle(&route, true, false, tag, mayStore);
}
