/*
 * Hands each question and command of the route side straight to the block store, with arguments
 * and results unchanged. The object keeps nothing but a reference to that store, so the store must
 * outlive it, and a command given here shows in the next query because no answer is cached. Block
 * numbers are not checked on the way; the answers promised for numbers outside the store must come
 * from the store itself.
 */
#include "model/RouteNeighbours.h"

#include "model/Blok.h"

// --- The block store as the routes see it ---

bool TBlokkenForRoutes::IsOccupied(int n) const {
    return blocks_.IsOccupied(n);
}
bool TBlokkenForRoutes::IsTrackLocked(int n) const {
    return blocks_.IsTrackLocked(n);
}
bool TBlokkenForRoutes::IsCentralBlock(int n) const {
    return blocks_.IsCentralBlock(n);
}
bool TBlokkenForRoutes::IsStationBlock(int n) const {
    return blocks_.IsStationBlock(n);
}
bool TBlokkenForRoutes::HasSensors(int n) const {
    return blocks_.HasSensors(n);
}
bool TBlokkenForRoutes::HasCatenary(int n) const {
    return blocks_.HasCatenary(n);
}
bool TBlokkenForRoutes::HasTrackFault(int n) const {
    return blocks_.HasTrackFault(n);
}
bool TBlokkenForRoutes::SignalDropsAfterLeaving(int n) const {
    return blocks_.SignalDropsAfterLeaving(n);
}
bool TBlokkenForRoutes::AllowsBothDirections(int n) const {
    return blocks_.AllowsBothDirections(n);
}
int TBlokkenForRoutes::GetRouteStatus(int n) const {
    return blocks_.GetRouteStatus(n);
}
int TBlokkenForRoutes::GetDirection(int n) const {
    return blocks_.GetDirection(n);
}
int TBlokkenForRoutes::GetConfiguredDirection(int n) const {
    return blocks_.GetConfiguredDirection(n);
}
int TBlokkenForRoutes::GetExitSignalForDirection(int n, int direction) const {
    return blocks_.GetExitSignalForDirection(n, direction);
}
// Takes a signal number, unlike its neighbours, which take a block number; both are plain int, so
// the compiler won't catch a mix-up.
int TBlokkenForRoutes::FindBlockOfSignal(int signal) const {
    return blocks_.FindBlockOfSignal(signal);
}
int TBlokkenForRoutes::GetTrainNumber(int n) const {
    return blocks_.GetTrainNumber(n);
}
void TBlokkenForRoutes::SetRouteStatus(int n, int status) {
    blocks_.SetRouteStatus(n, status);
}
void TBlokkenForRoutes::SetDirection(int n, int direction) {
    blocks_.SetDirection(n, direction);
}
// The three bool arguments must keep this order in the forwarded call, since swapping two would
// still compile.
bool TBlokkenForRoutes::ClaimLineDirection(int n, bool mark, bool checkOnly, int direction,
                                           bool passOccupied) {
    return blocks_.ClaimLineDirection(n, mark, checkOnly, direction, passOccupied);
}
void TBlokkenForRoutes::ReleaseCentralBlocks(int n, int direction, bool sameDirection) {
    blocks_.ReleaseCentralBlocks(n, direction, sameDirection);
}
// The tag pointer is passed on as it is, without a copy made here.
void TBlokkenForRoutes::ZetTreinNummer(int n, int number, const char* tag) {
    blocks_.ZetTreinNummer(n, number, tag);
}
