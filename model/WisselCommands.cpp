/*
 * Sends requested accessory positions to the command stations and brings reports from addresses,
 * object ids and sensors back into the records. Each station steps through idle, send and pulse: a
 * send picks one pending accessory in turn, builds its command, and the pulse time must pass
 * before the next send. Two things describe the queue, the CommandPending flag in each record and
 * the station's counter, and both are lowered when a command is released. Position changes are
 * made under lock_, while sending, route callbacks and change notices run without it.
 */
#include "model/Wissel.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/Notifications.h"
#include "model/Opties.h"

namespace {

constexpr int DefaultPulseMs = 100;
constexpr int MovedReported = 3;
constexpr int MovedOccupied = 2;
constexpr int MessageLevelRed = 1;

// A two-coil slip has one drive for both straight and both curved routes: which position a
// report of slot j gives, from the requested position; -1 when it tells nothing new.
int SlipTwoCoilPosition(int requested, int j) {
    // A request of 0 matches no line, so both slots give -1 for it. Address feedback drops a
    // report that gives -1, while the sensor path keeps the actual position it had.
    if (requested == 1 && j == 0) return 2;
    if (requested == 2 && j == 1) return 3;
    if (requested == 2 && j == 0) return 2;
    if (requested == 3 && j == 1) return 3;
    return -1;
}

// A four-coil slip's position is two bits, one per coil pair: slots 0 and 1 clear and set
// bit 0, slots 2 and 3 clear and set bit 1.
int SlipFourCoilsActual(int actual, int slot) {
    // Each report changes one bit and keeps the other: from position 1, slot 3 gives 3, and slot 0
    // after that gives 2.
    switch (slot) {
        case 0:
            return actual & ~1;
        case 1:
            return actual | 1;
        case 2:
            return actual & ~2;
        case 3:
            return actual | 2;
        default:
            return actual;
    }
}

// Whether the fault of position a keeps the accessory from reaching it.
bool FaultForbids(const WISSELGEGEVENS& record, int a) {
    // All positions other than 0 share the one diverging fault, so a three-way turnout cannot have
    // one diverging track barred and the other free.
    return a == 0 ? record.StraightFault : record.DivergingFault;
}

}  // namespace

// This raises only the station's counter, which wakes its queue. What has to be sent stays in the
// record, where FindNextPending looks for it. With no station in the slot nothing is counted.
void WISSELS::QueueCommand(int n) {
    if (!IsDefined(n)) return;
    const int slot = GetInterface(n);
    if (slot < 0 || slot >= StationSlotCount) return;
    if (TurnoutCommandStation* station = stations_[slot]) station->AddPendingTurnout();
}

// The search starts behind the accessory served last and wraps round, so one that keeps asking
// cannot hold up the others. With 5 in use and last 3 the order is 4, 0, 1, 2, 3; with last 4 it
// starts at 0. With none in use the loop body, and so the division by used, is never reached.
int WISSELS::FindNextPending(int slot, int last) const {
    const int used = GetUsedCount();
    const int start = last < 0 || last + 1 >= used ? 0 : last + 1;
    for (int k = 0; k < used; ++k) {
        const int n = (start + k) % used;
        const WISSELGEGEVENS& record = Record(n);
        // An accessory that has reached MaxSendErrors is passed over although its CommandPending
        // flag may still be set. AnyPending applies the same limit.
        if (record.Defined && record.CommandPending && record.SendErrors < MaxSendErrors &&
            GetInterface(n) == slot) {
            return n;
        }
    }
    return -1;
}

// The command is built from a snapshot of the request and sent without the lock; its result is
// stored under the lock, and takes the accessory out of the queue only when no newer request
// came in meanwhile.
int WISSELS::SendPendingCommand(TurnoutCommandStation& station, int n, int& pulseMs,
                                bool& released) {
    released = false;
    pulseMs = 0;
    if (!IsDefined(n)) return SendNotPossible;
    WISSELGEGEVENS& record = Record(n);
    const int type = record.Type;
    const int protocol = record.Protocol & 0xFF;
    const bool ecos = protocol == ProtocolEcos;
    const int slot = GetInterface(n);
    const int slotPulse =
        slot >= 0 && slot < StationSlotCount ? Options.Slots[slot].TurnoutPulseMs : 0;
    // This is how long the queue waits after the command. It can stay 0 when neither the record
    // nor the slot gives a time.
    pulseMs = record.PulseTime != 0 ? record.PulseTime : slotPulse;

    int requested = 0;
    int secondStep = -1;
    uint32_t marking = 0;
    int a = 0;
    {
        std::lock_guard guard(lock_);
        requested = record.RequestedPosition;
        secondStep = record.SecondStep;
        marking = record.Marking;
        const int actual = record.ActualPosition;
        a = requested;
        // From 1 to 2 the first round sends 0 and the command stays queued; once the actual
        // position is 0, the next round sends 2. Without monitoring this method stores that 0
        // itself, with monitoring it has to be reported.
        if (type == TURNOUT_THREE_WAY && !ecos && (actual == 1 || actual == 2) &&
            (requested == 1 || requested == 2)) {
            a = 0;  // from one diverging track to the other through straight
        } else if (type == TURNOUT_SLIP_FOUR_COILS && !ecos) {
            // The two coil pairs are switched by two commands, bit 0 first. Request 2 sends slot 0
            // and then slot 3; request 1 sends slot 1 and then slot 2. The new step is kept in the
            // local variable until the send has succeeded, so a failed send repeats the same half.
            if (secondStep == -1) {
                a = requested & 1;
                secondStep = (requested & 2) ? 3 : 2;
            } else if (secondStep == 2 || secondStep == 3) {
                a = secondStep;
                secondStep = -1;
            } else {
                record.SecondStep = -1;
                released = record.Marking == marking;
                if (released) record.CommandPending = 0;
                return SendCompleted;
            }
        }
    }

    // Positions 1 and 2 of a two-coil slip use slot 1, positions 0 and 3 use slot 0. The other
    // types have one slot for each position.
    const int slotOfA = type == TURNOUT_SLIP_TWO_COILS ? (a == 1 || a == 2 ? 1 : 0) : a;
    int address = record.SlotAddress(slotOfA);
    int output = address != 0 ? record.Outputs[slotOfA] : 0;
    const bool firstOutput = output == 0;
    // The output is swapped after firstOutput was taken, so that flag still follows the output in
    // the record. ProcessIdFeedback turns the same swap back when the state is reported.
    if (ecos && IsSignalKind(type) && slotOfA <= 1) output = slotOfA == 0 ? 1 : 0;

    // Address 0 is an accessory drawn on the panel without a decoder: nothing is sent and it
    // takes the position at once. A Motorola address beyond the protocol's range is an entry
    // that cannot be sent, and is reported as not switched.
    if (protocol == ProtocolMotorola && address > MotorolaMaxAddress) {
        Logger.LogPrint(LOG_MGN, "Weiche %d Stellung %d ohne gültige Adresse nicht geschaltet",
                        n + 1, a);
        std::lock_guard guard(lock_);
        record.SecondStep = -1;
        released = record.Marking == marking;
        // The flag is cleared here and released makes SendNext lower the counter too, even though
        // the result is an error. Clearing only one of them would let the two drift apart.
        if (released) record.CommandPending = 0;
        return SendNotPossible;
    }
    if (address != 0) {
        // The station is given at least 1 ms: with 0 in both the record and the slot it gets 100,
        // while pulseMs for the queue's own wait stays 0.
        const int pulse = record.PulseTime >= 1 ? record.PulseTime
                          : slotPulse >= 1      ? slotPulse
                                                : DefaultPulseMs;
        const int result = station.SendTurnoutCommand(address, output, firstOutput, record.ObjectId,
                                                      pulse, record.Protocol);
        // Nothing has been stored yet, so the accessory stays pending and the same command is
        // tried again until CountSendError has brought it to the limit.
        if (result != 0) return result;
    }

    // Without an address no report can follow a command, so such an accessory counts as
    // unmonitored whatever its mode.
    const bool monitored = record.MonitorMode != 0 && address != 0;
    const int input = a < WISSELGEGEVENS::MonitorInputCount ? record.MonitorInputs[a] : -1;
    const bool inputReports = monitored && record.MonitorMode == 1 && ValidSensor(input) &&
                              (SensorOn(input) ? 1 : 0) == record.MonitorLevels[a];

    std::lock_guard guard(lock_);
    const bool current = record.Marking == marking;
    bool leavesQueue = true;
    if (type == TURNOUT_SLIP_FOUR_COILS && !ecos) {
        if (!monitored) record.ActualPosition = SlipFourCoilsActual(record.ActualPosition, a);
        // A newer request that came in during the send starts again with its first half; carrying
        // on with the old second step would mix two requests.
        record.SecondStep = current ? secondStep : -1;
        leavesQueue = secondStep == -1;
    } else if (type == TURNOUT_THREE_WAY && !ecos) {
        if (!monitored) record.ActualPosition = a;
        // The intermediate move through straight has a = 0 while 1 or 2 is requested, so it keeps
        // the accessory in the queue.
        leavesQueue = requested == a;
    } else {
        // Unmonitored it is taken as reached unless its fault forbids it; monitored by sensors,
        // only when its input reports it already.
        const bool reached = monitored ? inputReports : !FaultForbids(record, a);
        if (reached) record.ActualPosition = a;
    }
    released = leavesQueue && current;
    if (!released) return SendContinues;
    record.CommandPending = 0;
    // The command is out but the position is not reached or not yet reported. InPosition is left
    // to the feedback methods.
    if (record.ActualPosition != record.RequestedPosition) return SendContinues;
    record.InPosition = FaultForbids(record, a) ? 0 : 1;
    if (record.RequestedPosition == 0) record.Hp2Speed = DefaultSignalSpeed;
    return SendCompleted;
}

void WISSELS::CountSendError(int n) {
    if (!Valid(n)) return;
    // Reading and writing the count are two steps; the lock keeps two calls from losing an error
    // between them.
    std::lock_guard guard(lock_);
    Record(n).SendErrors = Record(n).SendErrors + 1;
}

// The lowest numbered accessory of this station with a matching address and output takes the
// report. The result is its index, or -1 when nothing changed. With takeOver the reported position
// also becomes the requested one.
int WISSELS::ProcessAddressFeedback(int slot, int address, int output, bool takeOver) {
    if (address == 0) return -1;
    int n = -1;
    int j = -1;
    for (int m = 0; m < GetUsedCount() && n == -1; ++m) {
        const WISSELGEGEVENS& record = Record(m);
        if (!record.Defined || GetInterface(m) != slot) continue;
        const int slots = std::min<int>(record.PositionCount, WISSELGEGEVENS::SlotCount);
        for (int k = 0; k < slots; ++k) {
            if (record.Addresses[k] == address && record.Outputs[k] == output) {
                n = m;
                j = k;
                break;
            }
        }
    }
    if (n == -1) return -1;
    WISSELGEGEVENS& record = Record(n);
    if (record.MonitorMode == 1) return -1;  // its sensors decide
    int q = -1;
    {
        std::lock_guard guard(lock_);
        const int actual = record.ActualPosition;
        if (record.Type == TURNOUT_SLIP_TWO_COILS) {
            q = SlipTwoCoilPosition(record.RequestedPosition, j);
        } else if (record.Type == TURNOUT_SLIP_FOUR_COILS) {
            q = SlipFourCoilsActual(actual, j);
        } else {
            q = j;
        }
        // A repeated report ends here, so it causes no notice and, even with takeOver, no new
        // request.
        if (q == -1 || q == actual) return -1;
        record.ActualPosition = static_cast<uint8_t>(q);
        if (takeOver) {
            SetRequested(record, q);
            // A report that is taken over is in position by definition. Otherwise only modes 2 and
            // 3 confirm by address, and only when the report equals the request.
            record.InPosition = 1;
        } else if ((record.MonitorMode == 2 || record.MonitorMode == 3) &&
                   q == record.RequestedPosition) {
            record.InPosition = 1;
        }
    }
    if (takeOver && neighbours_.routes) neighbours_.routes->OnTurnoutMoved(n, MovedReported, q);
    NotifyChanged(n);
    return n;
}

void WISSELS::ProcessIdFeedback(int slot, int objectId, int state, bool inPosition) {
    int n = -1;
    for (int m = 0; m < GetUsedCount() && n == -1; ++m) {
        if (Record(m).Defined && Record(m).ObjectId == objectId && GetInterface(m) == slot) n = m;
    }
    if (n == -1) return;
    WISSELGEGEVENS& record = Record(n);
    if ((record.Protocol & 0xFF) != ProtocolEcos) return;
    // A state outside the accessory's positions changes nothing and only reaches the log line
    // below.
    if (state >= 0 && state < record.PositionCount) {
        int position = 0;
        if (IsSignalKind(record.Type)) {
            // Signals have states 0 and 1 swapped, as when sending. For the rest the state is
            // looked up among the outputs: with outputs 1 and 0, state 0 gives position 1. A state
            // found nowhere leaves position 0.
            position = state == 0 ? 1 : state == 1 ? 0 : state;
        } else {
            for (int k = 0; k < std::min<int>(record.PositionCount, 4); ++k) {
                if (record.Outputs[k] == state) {
                    position = k;
                    break;
                }
            }
        }
        bool moved = false;
        {
            std::lock_guard guard(lock_);
            // When the report confirms the existing request, the routes are not told, but the
            // actual position and InPosition are still stored.
            moved = record.RequestedPosition != position;
            if (moved) SetRequested(record, position);
            record.ActualPosition = static_cast<uint8_t>(position);
            record.InPosition = inPosition ? 1 : 0;
        }
        if (moved && neighbours_.routes) {
            neighbours_.routes->OnTurnoutMoved(n, MovedReported, position);
        }
        NotifyChanged(n);
    }
    Logger.LogPrint(LOG_MGN, "Weiche %d Stellung %d", n + 1, record.RequestedPosition.Load());
}

// One sensor can have two roles: it may show occupancy for several accessories, all visited in the
// loop, and monitor the position of the one that MonitorSensorIndex gives.
void WISSELS::ProcessSensorChange(int sensor, bool on) {
    if (!ValidSensor(sensor)) return;
    const int level = on ? 1 : 0;
    for (int n = 0; n < GetUsedCount(); ++n) {
        const WISSELGEGEVENS& record = Record(n);
        if (!record.Defined || record.OccupancySensor != sensor) continue;
        // Only the occupied level is passed to the routes, but both levels cause a notice.
        if (level == record.OccupancyLevel && neighbours_.routes) {
            neighbours_.routes->OnTurnoutMoved(n, MovedOccupied, -1);
        }
        NotifyChanged(n);
    }
    const int m = MonitorSensorIndex(sensor);
    if (m == -1) return;
    WISSELGEGEVENS& record = Record(m);
    const auto& inputs = record.MonitorInputs;
    const auto& levels = record.MonitorLevels;
    if (record.Type == TURNOUT_LEVEL_CROSSING) {
        // For a level crossing the sensors start an operation and are not taken as position
        // reports, so the code below is skipped.
        if (inputs[0] == sensor && level == levels[0]) {
            OperateLevelCrossing(m, 5);
        } else if (inputs[1] == sensor && level == levels[1]) {
            OperateLevelCrossing(m, 4);
        }
        return;
    }
    int j = 0;
    // Sensor and level must match together, so one sensor can serve two positions. With sensor 12
    // for both and levels 1 and 0, switching on gives j = 0 and switching off gives j = 1.
    while (j < WISSELGEGEVENS::MonitorInputCount && (inputs[j] != sensor || levels[j] != level))
        ++j;
    if (j == WISSELGEGEVENS::MonitorInputCount) return;
    {
        std::lock_guard guard(lock_);
        int actual = record.ActualPosition;
        if (record.Type == TURNOUT_SLIP_TWO_COILS) {
            const int q = SlipTwoCoilPosition(record.RequestedPosition, j);
            if (q != -1) actual = q;
        } else if (record.Type == TURNOUT_SLIP_FOUR_COILS) {
            actual = SlipFourCoilsActual(actual, j);
        } else {
            actual = j;
        }
        record.ActualPosition = static_cast<uint8_t>(actual);
        // A report that differs from the request changes the actual position but leaves InPosition
        // as it was.
        if (actual == record.RequestedPosition && !FaultForbids(record, j)) record.InPosition = 1;
    }
    NotifyChanged(m);
}

void WISSELS::BlinkTick() {
    // The phase changes on every tick, blinking or not. One post is enough for all turnouts, so
    // the search stops at the first one that blinks.
    blinkPhase_ = blinkPhase_ ? 0 : 1;
    for (int n = 0; n < GetUsedCount(); ++n) {
        if (IsBlinkingTurnout(n)) {
            PostBlinkPhase();
            return;
        }
    }
}

bool WISSELS::IsBlinkingTurnout(int n) const {
    bool trailed = false;
    return IsTurnout(n) && IsBlinking(n, trailed);
}

bool WISSELS::AnyPending() const {
    for (int n = 0; n < GetUsedCount(); ++n) {
        const WISSELGEGEVENS& record = Record(n);
        if (!record.Defined || !record.CommandPending || record.SendErrors >= MaxSendErrors)
            continue;
        const int slot = GetInterface(n);
        // A request whose slot has no station does not count, since no queue would ever serve it.
        if (slot >= 0 && slot < StationSlotCount && stations_[slot].load() != nullptr) return true;
    }
    return false;
}

// An accessory blinks as long as it is not in position. The trailed result is set on every path,
// so callers can read it after false too.
bool WISSELS::IsBlinking(int n, bool& trailed) const {
    trailed = false;
    if (!Valid(n) || Record(n).InPosition) return false;
    trailed = Record(n).ActualPosition == PositionTrailed;
    return true;
}

void WISSELS::CheckSubstituteSignalTimeout() {
    const int64_t now = clock_();
    for (int n = 0; n < GetUsedCount(); ++n) {
        if (IsSignal(n) && Record(n).RequestedPosition == PositionSubstitute &&
            now - Record(n).SubstituteSince > SubstituteTimeoutMs) {
            SetTurnoutPosition(n, 0, false, false);
        }
    }
}

// Each call takes one step and returns at once. Leaving Idle or ending a pulse only changes the
// state, so the command itself goes out on the following call.
int TurnoutCommandStation::ProcessTurnoutQueue(WISSELS& turnouts, int64_t now) {
    switch (state_) {
        case QueueState::Idle:
            if (pendingTurnouts_.load() > 0) state_ = QueueState::Send;
            return 0;
        case QueueState::Send: {
            const int result = SendNext(turnouts, now);
            if (MainWindowInterface* window = MainWindow())
                window->ShowStatusPanel(2, std::to_string(pendingTurnouts_.load()));
            return result;
        }
        case QueueState::Pulse:
            if (now - pulseStart_ > pulseLength_) state_ = QueueState::Send;
            return PulseRunning;
    }
    state_ = QueueState::Idle;
    return 0;
}

int TurnoutCommandStation::SendNext(WISSELS& turnouts, int64_t now) {
    const int pending = pendingTurnouts_.load();
    if (pending <= 0) {
        // The queue has run empty, and the last pulse has passed or its send failed, so the
        // outputs are switched off before going idle.
        SendTurnoutOff();
        state_ = QueueState::Idle;
        return 0;
    }
    const int n = turnouts.FindNextPending(slot_, lastServed_);
    if (n == -1) {
        // Only this thread lowers the counter, by what it saw; what others added meanwhile
        // stays.
        pendingTurnouts_.fetch_sub(pending);
        SendTurnoutOff();
        state_ = QueueState::Idle;
        Logger.LogPrint(LOG_MGN, "Fout in tellen aantal wissels omzetten (%d)",
                        pendingTurnouts_.load());
        return 0;
    }
    // Stored before the send, so after a failure the search goes on with the next accessory and
    // does not stay with the failing one.
    lastServed_ = n;
    int pulseMs = 0;
    bool released = false;
    const int result = turnouts.SendPendingCommand(*this, n, pulseMs, released);
    // A command in two parts is released only with its last part, so the counter falls once for
    // it.
    if (released) pendingTurnouts_.fetch_sub(1);
    if (result != WISSELS::SendCompleted && result != WISSELS::SendContinues) {
        turnouts.CountSendError(n);
        const std::string text = "Fehler (" + std::to_string(result) +
                                 ") beim Schalten der Weiche " + std::to_string(n + 1);
        Logger.LogPrint(LOG_MGN, "%s", text.c_str());
        if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, MessageLevelRed);
        // The state stays at Send and no pulse is started, so the next call tries another
        // accessory without waiting.
        return result;
    }
    turnouts.NotifyChanged(n);
    pulseStart_ = now;
    pulseLength_ = pulseMs;
    state_ = QueueState::Pulse;
    return CommandSent;
}
