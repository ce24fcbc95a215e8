/*
 * Passes the macro instructions' commands and questions on to the layout's stores for turnouts,
 * routes, blocks, locos and sensors. Each call goes straight to one store, with the extra
 * arguments that store expects fixed here, so the interpreter sees only the narrow interfaces.
 * Nothing is cached or locked at this level, and the stores are held by reference, so they must
 * outlive this object.
 */
#include "operation/ProgNeighbours.h"

#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/Lok.h"

bool MacroLayoutStores::SetTurnoutPosition(int n, int position, bool lock) {
    return turnouts_.SetTurnoutPosition(n, position, lock, false);
}

void MacroLayoutStores::ChangeRouteLock(int n, bool lock) {
    turnouts_.ChangeRouteLock(n, lock, true);
}

int MacroLayoutStores::GetShownPosition(int n) const {
    return turnouts_.GetShownPosition(n);
}

bool MacroLayoutStores::RequestAutoRoute(int signal) {
    return turnouts_.RequestAutoRoute(signal, false);
}

bool MacroLayoutStores::SetRouteByIndex(int n, bool set, const char* tag) {
    // A refused route waits in route memory until its path is free.
    constexpr bool mayStore = true;
    // True therefore does not prove that the route is set: it may only be waiting in route memory.
    return routes_.SetRouteByIndex(n, set, true, tag, mayStore);
}

bool MacroLayoutStores::IsRouteSignalled(int n) const {
    // A negative number never reaches the store, and a number without a record answers false, the
    // same as a route that is not signalled.
    const RouteRecord* record = n >= 0 ? routes_.GetRoute(n) : nullptr;
    return record && routes_.IsRouteSignalled(record);
}

void MacroLayoutStores::VerhoogMeld(int n) {
    blocks_.VerhoogMeld(n);
}

void MacroLayoutStores::VerlaagMeld(int n) {
    blocks_.VerlaagMeld(n, false);
}

bool MacroLayoutStores::IsOccupied(int n) const {
    return blocks_.IsOccupied(n, false);
}

// No loco is 255 here, while GetTrainNumber reports none as -1, so the two answers need different
// tests.
int MacroLayoutStores::GetLoco(int n) const {
    return blocks_.GetLoco(n);
}

int MacroLayoutStores::GetTrainNumber(int n) const {
    return blocks_.GetTrainNumber(n);
}

void MacroLayoutStores::MoveTrainNumber(int from, int to) {
    blocks_.MoveTrainNumber(from, to);
}

void MacroLayoutStores::VolgTrein(int n, int direction) {
    blocks_.VolgTrein(n, direction, true);
}

void MacroLayoutStores::SetLocoSpeed(int loco, int step) {
    locos_.SetLocoSpeed(loco, step, false, false);
}

void MacroLayoutStores::SetSpeedDirect(int loco, int step) {
    locos_.SetSpeedDirect(loco, step);
}

void MacroLayoutStores::BaanvakSnelheid(int loco, int kmh, int mode, bool force) {
    locos_.BaanvakSnelheid(loco, kmh, mode, force, false);
}

void MacroLayoutStores::VeranderLokRichting(int loco, int direction) {
    locos_.VeranderLokRichting(loco, direction);
}

void MacroLayoutStores::SetFunctionMask(int loco, uint32_t mask) {
    locos_.SetFunctionMask(loco, mask);
}

void MacroLayoutStores::SetFunction(int loco, bool on, int typeCode) {
    locos_.SetFunction(loco, on, typeCode, false, true);
}

// Named apart from the block question on purpose: with the same name and signature, one override
// in this class would answer for both interfaces.
bool MacroLayoutStores::IsSensorOccupied(int sensor) const {
    return sensors_.IsOccupied(sensor);
}

void MacroLayoutStores::SetManualState(int sensor, bool on) {
    sensors_.SetManualState(sensor, on);
}
