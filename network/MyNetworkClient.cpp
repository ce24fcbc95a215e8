/*
 * Applies the server's events to the local stores and offers those stores a way to query the
 * server. The constructor wires it into the turnouts, blocks and trains, and the destructor takes
 * it out again. Each handler checks its numbers before it touches a store, and its result becomes
 * the answer to the server. Handlers run on the base class's reader thread, so mode, clock and
 * connection loss are posted to the GUI thread.
 */
#include "network/MyNetworkClient.h"

#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Notifications.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"

using namespace NetworkText;

namespace {
bool InRange(int value, int count) { return value >= 0 && value < count; }
}  // namespace

TMyNetworkClient::TMyNetworkClient(NetworkClientHost* host) : host_(host) { Wire(true); }

TMyNetworkClient::~TMyNetworkClient() {
    // The reader thread calls this class's handlers, so it must be stopped here, while they still
    // exist; the base destructor would be too late.
    Disconnect();
    Wire(false);
}

void TMyNetworkClient::Wire(bool on) {
    if (Turnouts != nullptr) {
        // The whole set is read, changed in one place and written back, which keeps the other
        // neighbours.
        TurnoutNeighbours neighbours = Turnouts->Neighbours();
        neighbours.networkClient = on ? this : nullptr;
        Turnouts->SetNeighbours(neighbours);
    }
    if (Layout != nullptr) Layout->SetServerQueries(on ? this : nullptr);
    if (Trains != nullptr) {
        Trains->SetServerQuery(on ? std::function<int()>([this] { return QueryAllTrains(); })
                                  : std::function<int()>());
    }
}

int TMyNetworkClient::SyncModeFromServer() {
    return host_ != nullptr ? host_->SyncModeFromServer() : 0;
}

int TMyNetworkClient::LoadTurnoutStates() { return Turnouts->LoadStatesFromServer(); }

int TMyNetworkClient::FetchTrains() { return Trains->FetchFromServer(); }

int TMyNetworkClient::HandleLocoEvent(int loco, int speed, int direction, uint32_t functions) {
    if (!InRange(loco, LocoRange) || !InRange(speed, 128)) return OutOfRange;
    // Packs the direction into the top bit: speed 5 with direction 1 gives 0x85. The limit of 128
    // keeps the speed out of that bit.
    const auto byte = static_cast<uint8_t>(speed | (direction != 0 ? 0x80 : 0));
    Locos->SetLocoStateRaw(loco, byte, byte, functions);
    PostLocoChanged(loco, 15);
    return Done;
}

int TMyNetworkClient::HandleStateEvent(int state) {
    if (host_ == nullptr) return GuiTimeout;
    // The step captures the host pointer and not this object, so it does not depend on the client
    // when it runs later.
    NetworkClientHost* host = host_;
    host->PostToGuiThread([host, go = state == 2] { host->SetModeFromServer(go); });
    return Done;
}

int TMyNetworkClient::HandleSwitchEvent(int n, int position, int routeStatus, int routeLocked,
                                        int locked, int occupied, int faultBits) {
    if (!InRange(n, TurnoutRange) || !InRange(position, 256) || !InRange(routeStatus, 8))
        return OutOfRange;
    // Sets the lock count to 0 before ChangeRouteLock adds at most one, so repeated events do not
    // pile up locks. The faults follow later because SetTrailed overwrites the position.
    Turnouts->SetStateWithoutCommand(n, position, 0);
    Turnouts->SetRouteStatus(n, routeStatus);
    Turnouts->ChangeRouteLock(n, routeLocked != 0, false);
    Turnouts->SetLocked(n, locked != 0);
    const int sensor = Turnouts->GetOccupancySensor(n);
    if (InRange(sensor, SensorRange)) Sensors->SetSensorBit(sensor, occupied != 0);
    Turnouts->SetFaultFlags(n, faultBits);
    Turnouts->NotifyChanged(n);
    return Done;
}

// A text outside the list changes nothing, yet is still answered with Done.
int TMyNetworkClient::HandleSwitchTextEvent(int n, const std::string& text) {
    if (!InRange(n, TurnoutRange)) return OutOfRange;
    if (text == "BAF") {
        Turnouts->SetOperatorRequest(n);
    } else if (text == "NBAF") {
        Turnouts->ClearRouteRequest(n);
    } else if (text == "SSB" || text == "NSSB") {
        Turnouts->SetAutoSignal(n, text == "SSB");
    } else if (text == "SSPE" || text == "SSPAU") {
        Turnouts->SetLocked(n, text == "SSPE");
    }
    Turnouts->NotifyChanged(n);
    return Done;
}

int TMyNetworkClient::HandleTrackEvent(int block, int routeStatus, int occupied, int trainNumber,
                                       int direction, int locked) {
    if (!InRange(block, BlockRange) || !InRange(routeStatus, 8) || !InRange(direction, 3))
        return OutOfRange;
    Blocks->SetRemoteState(block, routeStatus, occupied != 0);
    Blocks->ZetTreinNummer(block, trainNumber, "ServerEvent");
    Blocks->SetDirection(block, direction);
    Blocks->SetTrackLock(block, locked != 0 ? 1 : 0);
    Blocks->NotifyBlockChanged(block);
    return Done;
}

int TMyNetworkClient::HandleRouteEvent(int route, int signalled) {
    if (!InRange(route, RouteRange)) return OutOfRange;
    const RouteRecord* record = Routes->GetRoute(route);
    if (record == nullptr) return OutOfRange;
    Routes->SetRemoteState(record, signalled != 0);
    return Done;
}

int TMyNetworkClient::HandleClockEvent(int minutesOfDay) {
    // Minutes run from 0 to 1439.
    if (!InRange(minutesOfDay, 24 * 60)) return OutOfRange;
    if (host_ == nullptr) return GuiTimeout;
    host_->PostToGuiThread([minutesOfDay] {
        // Asked when the step runs, since the clock may be absent by then.
        if (ModelClock != nullptr) ModelClock->TickClock(minutesOfDay, 0);
    });
    return Done;
}

int TMyNetworkClient::HandleTrainEvent(int train, const std::string& text) {
    if (!InRange(train, TrainRange)) return OutOfRange;
    return Trains->ParseTrainText(train, text) ? Done : Malformed;
}

void TMyNetworkClient::OnConnectionLost() {
    if (host_ == nullptr) return;
    NetworkClientHost* host = host_;
    host->PostToGuiThread([host] { host->ServerConnectionLost(); });
}
