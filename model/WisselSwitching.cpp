/*
 * Stores a wanted position in an element's record and queues the command that brings it there, for
 * turnouts, signals and level crossings alike. A setter first checks occupancy, route locks, the
 * individual lock and the trailed mark, then writes the record and marks it for sending under
 * lock_. With the lock released it lets dependent signals and coupled partners follow, and tells
 * the block and route stores. The followers take lock_ themselves, so they are called only after
 * the setter has let go of it. Level crossings walk their own chains instead and count their
 * closing requests in RouteLockCount. Faults, route marks and states loaded from the server change
 * the same records without queueing a command.
 */
#include "model/Wissel.h"

#include <algorithm>
#include <mutex>

#include "model/AutomationWake.h"
#include "model/Log.h"
#include "model/Opties.h"

namespace {

// SwitchToNextPosition returns these two for an undefined turnout and for one that may not move
// now; 0 means that the new position was requested.
constexpr int ResultUndefined = 100;
constexpr int ResultRefused = 101;

// Route marks from this status on hold a turnout against the operator's switching.
constexpr int FirstSetRouteStatus = 5;
// Lies above FirstSetRouteStatus, so SetRouteStatus stores it over any mark already present.
constexpr int LevelCrossingClosedStatus = 6;
constexpr int HighestRouteStatus = 7;

// The route store's kinds of turnout event.
constexpr int MovedOccupied = 2;
constexpr int MovedLostPosition = 4;

}  // namespace

// --- Helpers; the caller holds the lock for SetRequested, MarkForSending and AddRouteLock ---

void WISSELS::SetRequested(WISSELGEGEVENS& record, int p) {
    // Each request for the substitute position takes a fresh time, even when it is already
    // requested; other positions leave the old time standing.
    if (p == PositionSubstitute) record.SubstituteSince = clock_();
    record.RequestedPosition = static_cast<uint8_t>(p);
}

// Compares the actual with the requested position, so SetRequested must run first. When both agree
// nothing is queued and the result is false, unless AlwaysSwitch asks for a command every time.
bool WISSELS::MarkForSending(int m, bool clearInPosition) {
    WISSELGEGEVENS& record = Record(m);
    if (!record.AlwaysSwitch && record.ActualPosition == record.RequestedPosition) return false;
    record.CommandPending = 1;
    record.SendErrors = 0;
    // Followers that pass false keep their InPosition mark although a command is now pending.
    if (clearInPosition) record.InPosition = 0;
    record.Marking = record.Marking + 1;
    // The station's counter is a plain atomic increment; raising it under the lock keeps it in
    // step with the pending mark that its thread clears under the lock.
    QueueCommand(m);
    WakeAutomation(WakeSource::TurnoutCommand);
    return true;
}

// The count stops at 0: releasing an element whose count is 0 leaves 0, not -1, so the next lock
// gives 1 again. CloseLevelCrossing depends on that 1 to recognise the first request.
int WISSELS::AddRouteLock(int n, int delta) {
    WISSELGEGEVENS& record = Record(n);
    const int count = std::max(0, record.RouteLockCount + delta);
    record.RouteLockCount = static_cast<int16_t>(count);
    return count;
}

// With a PositionCount of 2, positions 0 and 1 pass for every type. Signals also accept two
// special values that lie outside this range test.
bool WISSELS::IsRequestablePosition(int n, int p) const {
    if (p >= 0 && p < Record(n).PositionCount) return true;
    return IsSignal(n) && (p == PositionSubstitute || p == PositionAnyProceed);
}

// Turns the wish for any proceed position into a real one. The signal's own Dependency counts
// first, and that of its coupled partner only when the own one is -1. If the signal found there is
// requested at 1 the answer is 2, in all other cases 1.
int WISSELS::AnyProceedPosition(int n) const {
    int dependency = Record(n).Dependency;
    if (dependency == -1 && IsDefined(Record(n).Coupled)) {
        dependency = Record(Record(n).Coupled).Dependency;
    }
    return IsDefined(dependency) && Record(dependency).RequestedPosition == 1 ? 2 : 1;
}

// A train is started only while StartTrainOnClear is set, so callers clear that mark after this
// call, not before. The block store hears of the new position in either case. Call it without
// lock_, since the dwarf signal path can lead back into SetTurnoutPosition.
void WISSELS::TellSignalChanged(int n, int requested, bool followDwarfs) {
    if (TurnoutBlockStore* blocks = neighbours_.blocks) {
        if (Record(n).StartTrainOnClear && requested > 0) {
            blocks->StartTrainAtSignal(blocks->FindBlockOfSignal(n), n, CountsAsShunting(n));
        }
        blocks->VerwerkSeinStand(n, requested);
    }
    if (followDwarfs) FollowSbbDwarfSignal(n, requested);
}

// Takes the result of FollowDependentSignals as distant. If there is a distant signal, its coupled
// partner follows; otherwise the signals that depend on n's own partner do.
void WISSELS::FollowCoupledAndDependents(int n, int distant) {
    const int partner = FollowCoupledTurnout(n);
    if (distant != -1) {
        FollowCoupledTurnout(distant);
    } else if (partner != -1) {
        FollowDependentSignals(partner);
    }
}

// --- Position setters ---

bool WISSELS::SetTurnoutPosition(int n, int p, bool lock, bool force) {
    if (!IsDefined(n) || !IsRequestablePosition(n, p)) return false;
    const bool signal = IsSignal(n);
    const bool levelCrossing = IsLevelCrossing(n);
    // Occupancy, route locks and the trailed mark hold back only real turnouts; signals and level
    // crossings pass these checks.
    const bool interlocked = !signal && !levelCrossing;
    const bool occupied = interlocked && !force && IsOccupied(n);
    WISSELGEGEVENS& record = Record(n);
    int requested = 0;
    int lockedPartner = -1;
    {
        std::lock_guard guard(lock_);
        const bool changes = record.RequestedPosition != p;
        // A route lock blocks a change, not a repetition: with RouteLockCount 1 and position 0
        // requested, asking for 0 goes through and asking for 1 is refused unless forced.
        if (interlocked &&
            ((record.RouteLockCount > 0 && !force && changes) || occupied || record.Trailed)) {
            return false;
        }
        // Applies to signals and level crossings too, and force does not lift it.
        // OperateLevelCrossing orders its steps around this check.
        if (record.IndividualLock && changes) return false;
        // The turnout and its coupled partner are counted in the same locked section, so no other
        // holder of the lock sees one locked without the other.
        if (lock) {
            AddRouteLock(n, 1);
            lockedPartner = CoupledPartner(n);
            if (lockedPartner != -1) AddRouteLock(lockedPartner, 1);
        }
        // PositionAnyProceed is never stored; it becomes 1 or 2 here. Other values are cut to the
        // byte that RequestedPosition holds.
        requested = signal && p == PositionAnyProceed ? AnyProceedPosition(n) : (p & 0xFF);
        SetRequested(record, requested);
        MarkForSending(n, true);
        // A signal that leaves 0 no longer needs the waiting request that RequestAutoRoute may
        // have left.
        if (signal && record.SsbGoal != -1 && requested != 0) record.RouteRequest = 0;
    }
    NotifyChanged(n);
    if (lockedPartner != -1) NotifyChanged(lockedPartner);
    Logger.LogPrint(LOG_MGN, "Weiche %d Stellung %d", n + 1, requested);
    // The substitute position stays with this signal alone: neither dependent signals nor coupled
    // partners take it over.
    if (!levelCrossing && p != PositionSubstitute) {
        // The inner call runs first, so dependent signals have their new position before the
        // coupled partner follows.
        FollowCoupledAndDependents(n, FollowDependentSignals(n));
    }
    if (signal && !IsDistantSignal(n) && requested != PositionSubstitute) {
        // Dwarf signals follow only if the signal has not reached the requested position yet; the
        // block store is told either way.
        TellSignalChanged(n, requested, record.ActualPosition != requested);
    }
    record.StartTrainOnClear = 0;
    return true;
}

// Steps to the position that GetNextPosition names, under stricter rules than SetTurnoutPosition:
// a route mark or lock refuses the move outright, and ignoreOccupancy lifts nothing but the
// occupancy check.
int WISSELS::SwitchToNextPosition(int n, bool ignoreOccupancy, bool startTrain, int slipBits) {
    if (!IsDefined(n)) return ResultUndefined;
    const bool signal = IsSignal(n);
    const bool interlocked = !signal && !IsLevelCrossing(n);
    const bool occupied = interlocked && !ignoreOccupancy && IsOccupied(n);
    WISSELGEGEVENS& record = Record(n);
    int requested = 0;
    {
        std::lock_guard guard(lock_);
        if (interlocked && (record.RouteStatus >= FirstSetRouteStatus ||
                            record.RouteLockCount > 0 || record.IndividualLock || occupied ||
                            record.Trailed || record.ActualPosition == PositionTrailed)) {
            return ResultRefused;
        }
        // Bit 0 of slipBits is dropped and the next two give the slip direction: 2 becomes 1, 4
        // becomes 2, and 0 asks for the plain cycle.
        requested = GetNextPosition(n, (slipBits >> 1) & 3);
        SetRequested(record, requested);
        // An uncoupler's next position is always 0. Without this, an actual position of 0 from the
        // last use would make MarkForSending skip the command.
        if (record.Type == TURNOUT_UNCOUPLER) record.ActualPosition = PositionUnknown;
        // Nothing was queued because the element already stands at the requested position, so no
        // report is awaited and it counts as in position.
        if (!MarkForSending(n, true)) record.InPosition = 1;
    }
    Logger.LogPrint(LOG_MGN, "Weiche %d Stellung %d", n + 1, requested);
    const int distant = FollowDependentSignals(n);
    const int mainSignal = record.Dependency;
    // When such a signal goes to 0, the signal named in its Dependency must go to 0 as well, and
    // that one's coupled partner after it.
    if (record.Type == TURNOUT_SPERRSIGNAL && requested == 0 && IsDefined(mainSignal)) {
        {
            // The lock is held only for this short block because FollowCoupledTurnout takes it
            // again.
            std::lock_guard guard(lock_);
            SetRequested(Record(mainSignal), 0);
            MarkForSending(mainSignal, false);
        }
        FollowCoupledTurnout(mainSignal);
    }
    FollowCoupledAndDependents(n, distant);
    if (signal && requested != PositionSubstitute) {
        // The mark lives just for the call below, which reads it to decide on starting a train.
        record.StartTrainOnClear = startTrain ? 1 : 0;
        TellSignalChanged(n, requested, true);
    }
    record.StartTrainOnClear = 0;
    return 0;
}

// Counts on from the requested position, not the actual one, so a second step works even while the
// first command is still under way.
int WISSELS::GetNextPosition(int n, int slipDirection) const {
    if (!IsDefined(n)) return 0;
    const WISSELGEGEVENS& record = Record(n);
    const int p = record.RequestedPosition;
    switch (record.Type) {
        case TURNOUT_SIMPLE:
        case TURNOUT_ON_OFF:
        case TURNOUT_LEVEL_CROSSING:
            return (p + 1) % 2;
        case TURNOUT_THREE_WAY:
            return p == 0 ? 1 : p == 1 ? 2 : 0;
        case TURNOUT_SLIP_TWO_COILS:
        case TURNOUT_SLIP_FOUR_COILS:
            // Direction 1 swaps 0 with 1 and 2 with 3, direction 2 swaps 0 with 2 and 1 with 3.
            // The plain cycle runs 0, 1, 3, 2, 0, so each step changes just one of the two bits.
            if (slipDirection == 1) return p == 0 ? 1 : p == 1 ? 0 : p == 3 ? 2 : 3;
            if (slipDirection == 2) return p == 0 ? 2 : p == 1 ? 3 : p == 2 ? 0 : 1;
            return p == 0 ? 1 : p == 1 ? 3 : p == 3 ? 2 : 0;
        case TURNOUT_BLOCK_SIGNAL:
        case TURNOUT_SPERRSIGNAL:
        case TURNOUT_EXTRA_SIGNAL:
            return p == 0 ? 1 : 0;
        case TURNOUT_ENTRY_SIGNAL: {
            // Looks for a dependency in the same two places as AnyProceedPosition. With one, the
            // signal toggles between 0 and 1, since the choice of 1 or 2 is made there; without
            // one it runs 0, 1, 2, 0.
            const bool dependent =
                record.Dependency != -1 ||
                (IsDefined(record.Coupled) && Record(record.Coupled).Dependency != -1);
            if (dependent) return p == 0 ? 1 : 0;
            return p == 0 ? 1 : p == 1 ? 2 : 0;
        }
        case TURNOUT_UNCOUPLER:
            return 0;
        case TURNOUT_OWN_DEFINITION:
            // The test for a positive count keeps the modulo from dividing by zero.
            return record.PositionCount > 0 ? (p + 1) % record.PositionCount : 0;
        case TURNOUT_EXIT_SIGNAL_HP2:
            return p == 0 ? 2 : 0;
        case TURNOUT_EXIT_SIGNAL_SH1:
            return (p + 1) % 4;
        case TURNOUT_CROSSING:
            return (p + 1) % 3;
        case TURNOUT_NONE:
        case TURNOUT_DISTANT_SIGNAL:
        case TURNOUT_SBB_MAIN:
        case TURNOUT_SBB_DWARF:
        case TURNOUT_SBB_DISTANT: {
            // With the first address empty the slots are not searched, and the signal simply
            // toggles between 0 and 1.
            if (record.Addresses[0] == 0) return p == 0 ? 1 : 0;
            if (record.PositionCount <= 0) return 0;
            // Downwards, over the positions that have an address.
            int next = p == 0 ? record.PositionCount - 1 : p - 1;
            while (next > 0 && record.SlotAddress(next) == 0)
                --next;
            return next;
        }
        default:
            return 0;
    }
}

// Asks its questions without the lock; SetTurnoutPosition repeats the lock and occupancy checks
// when it acts.
bool WISSELS::SetPositionIfFree(int n, int p, bool lock) {
    if (!IsDefined(n)) return false;
    const WISSELGEGEVENS& record = Record(n);
    // The same limit as FirstSetRouteStatus: 5 and above refuse even a request for the present
    // position.
    if (record.RouteStatus > 4) return false;
    if ((record.RouteLockCount > 0 || record.IndividualLock) && record.RequestedPosition != p) {
        return false;
    }
    if (IsOccupied(n)) return false;
    SetTurnoutPosition(n, p, lock, false);
    return true;
}

// Sets requested and actual position alike and never calls MarkForSending, so no command goes out.
// The lock count is replaced, not added to.
void WISSELS::SetStateWithoutCommand(int n, int p, int routeLockCount) {
    if (!IsDefined(n)) return;
    std::lock_guard guard(lock_);
    WISSELGEGEVENS& record = Record(n);
    SetRequested(record, p);
    record.ActualPosition = static_cast<uint8_t>(p);
    record.RouteLockCount = static_cast<int16_t>(routeLockCount);
    record.InPosition = 1;
}

void WISSELS::ResetTurnout(int n) {
    if (!IsDefined(n)) return;
    WISSELGEGEVENS& record = Record(n);
    // The low seven bits are the position and the top bit is the individual lock: 0x81 means
    // position 1, locked.
    const int basic = record.BasicPosition & 0x7F;
    {
        std::lock_guard guard(lock_);
        record.SendErrors = 0;
        // The basic position is stored before SetTurnoutPosition is called, so that call sees no
        // change and the individual lock set here does not refuse it. Clearing Trailed serves the
        // same end.
        SetRequested(record, basic);
        record.RouteStatus = 0;
        record.RouteLockCount = 0;
        record.IndividualLock = (record.BasicPosition & 0x80) ? 1 : 0;
        record.AutomaticOrClosed = 0;
        record.RouteRequest = 0;
        record.TrackFault = 0;
        record.StraightFault = 0;
        record.DivergingFault = 0;
        record.Trailed = 0;
    }
    SetTurnoutPosition(n, basic, false, false);
}

// --- Followers ---

int WISSELS::FollowDependentSignals(int n) {
    if (!IsDefined(n)) return -1;
    const int shunt = FindShuntSignal(n);
    const int distant = FindDistantSignal(n);
    int distantPosition = 0;
    {
        std::lock_guard guard(lock_);
        const int p = Record(n).RequestedPosition;
        // A TURNOUT_SPERRSIGNAL follows both ways, with each position other than 0 becoming 1. An
        // SBB dwarf follows only to 0; its other positions come from SetDwarfByNextSignal.
        if (GetType(shunt) == TURNOUT_SPERRSIGNAL ||
            (GetType(shunt) == TURNOUT_SBB_DWARF && p == 0)) {
            SetRequested(Record(shunt), p == 0 ? 0 : 1);
            MarkForSending(shunt, false);
        }
        if (IsDefined(distant)) {
            const int coupled = Record(distant).Coupled;
            // At 0 the distant signal goes to 0 too. Otherwise it copies the position requested of
            // its own coupled element, and without one it keeps what it had.
            if (p == 0 || IsDefined(coupled)) {
                SetRequested(Record(distant),
                             p == 0 ? 0 : Record(coupled).RequestedPosition.Load());
                MarkForSending(distant, false);
            }
            distantPosition = Record(distant).RequestedPosition;
        }
    }
    if (distant != -1) {
        Logger.LogPrint(LOG_MGN, "Weiche (abh) %d Stellung %d", distant + 1, distantPosition);
    }
    if (IsSignal(n) && neighbours_.routes) neighbours_.routes->UpdateDistantSignals(n);
    return distant;
}

int WISSELS::FollowCoupledTurnout(int n) {
    if (!IsDefined(n) || IsDistantSignal(n)) return -1;
    const int partner = CoupledPartner(n);
    if (partner == -1) return -1;
    std::lock_guard guard(lock_);
    int p = Record(n).RequestedPosition;
    const int type = GetType(n);
    // Inversion makes sense only for types that switch between 0 and 1. The flag on either side is
    // enough, and flags on both sides do not cancel out.
    const bool invertible =
        type == TURNOUT_SIMPLE || type == TURNOUT_BLOCK_SIGNAL || type == TURNOUT_SPERRSIGNAL;
    if (invertible && (Record(n).InvertCoupling || Record(partner).InvertCoupling)) {
        p = p == 0 ? 1 : 0;
    }
    SetRequested(Record(partner), p);
    MarkForSending(partner, true);
    return partner;
}

void WISSELS::FollowSbbDwarfSignal(int n, int position) {
    if (!IsSbbSignal(n) || !neighbours_.trackPlan) return;
    int block = -1;
    const int previous = neighbours_.trackPlan->FindPreviousSignal(n, IsShuntSignal(n), block);
    // The preceding signal is touched only while the block found with it holds a set route.
    if (previous >= 0 && neighbours_.blocks &&
        neighbours_.blocks->GetRouteStatus(block) >= FirstSetRouteStatus) {
        SetDwarfByNextSignal(previous, position);
    }
}

void WISSELS::SetDwarfByNextSignal(int dwarf, int nextPosition) {
    if (GetType(dwarf) == TURNOUT_SBB_DWARF) {
        // A dwarf shows 1 when the next signal is off 0, and 2 when that one stands at 0.
        SetTurnoutPosition(dwarf, nextPosition != 0 ? 1 : 2, false, false);
    }
}

// --- Level crossings ---

template <typename Apply>
void WISSELS::WalkLevelCrossingChains(int n, Apply apply) {
    auto walk = [&](int start, int16_t WISSELGEGEVENS::*next) {
        int c = start;
        for (int step = 0; step < LevelCrossingChainLength && IsLevelCrossing(c); ++step) {
            if (!apply(c)) return;
            const int following = Record(c).*next;
            if (following == c) return;
            c = following;
        }
    };
    walk(n, &WISSELGEGEVENS::Coupled);
    walk(Record(n).Dependency, &WISSELGEGEVENS::Dependency);
}

void WISSELS::OperateLevelCrossing(int n, int operation) {
    if (!IsLevelCrossing(n)) return;
    WISSELGEGEVENS& record = Record(n);
    switch (operation) {
        // Operations 1 and 2 act only from the opposite position and mark the crossing through its
        // route status. Operation 3 toggles the individual lock, while 4 and 5 add and take back
        // one counted closing request.
        case 1:
            if (record.ActualPosition == 0) {
                CloseLevelCrossing(n, false);
                SetRouteStatus(n, LevelCrossingClosedStatus);
            }
            break;
        case 2:
            if (record.ActualPosition == 1) {
                SetRouteStatus(n, 0);
                OpenLevelCrossing(n);
            }
            break;
        case 3:
            if (record.IndividualLock) {
                // The individual lock refuses changes, so it has to be off before the crossing can
                // open; on the other path the crossing closes first and is locked afterwards.
                SetIndividualLock(n, false);
                OpenLevelCrossing(n);
            } else {
                CloseLevelCrossing(n, true);
                SetIndividualLock(n, true);
            }
            NotifyChanged(n);
            break;
        case 4:
            CloseLevelCrossing(n, true);
            break;
        case 5:
            OpenLevelCrossing(n);
            break;
        default:
            break;
    }
}

bool WISSELS::CloseLevelCrossing(int n, bool counted) {
    if (!IsDefined(n) || Record(n).DivergingFault || Record(n).Trailed) return false;
    Record(n).AutomaticOrClosed = 1;
    NotifyChanged(n);
    bool result = true;
    WalkLevelCrossingChains(n, [&](int c) {
        if (counted) {
            std::lock_guard guard(lock_);
            // Only the request that raises the count from 0 to 1 moves the crossing. A second one
            // gives 2 and leaves it closed, and returning true lets the walk go on to the next
            // crossing.
            if (AddRouteLock(c, 1) != 1) return true;  // closed already by an earlier request
        }
        result = SetTurnoutPosition(c, 1, false, false);
        NotifyChanged(c);
        return result;
    });
    return result;
}

bool WISSELS::OpenLevelCrossing(int n) {
    if (!IsDefined(n) || Record(n).StraightFault || Record(n).Trailed) return false;
    Record(n).AutomaticOrClosed = 0;
    NotifyChanged(n);
    bool result = true;
    WalkLevelCrossingChains(n, [&](int c) {
        {
            std::lock_guard guard(lock_);
            // With two requests open, the first release leaves 1 and the crossing stays closed;
            // the second leaves 0 and opens it. A crossing closed without counting opens at once,
            // because the count cannot fall below 0.
            if (AddRouteLock(c, -1) > 0) return true;  // another request keeps it closed
        }
        result = SetTurnoutPosition(c, 0, false, false);
        NotifyChanged(c);
        return result;
    });
    return result;
}

// --- Route marks and locks ---

bool WISSELS::SetRouteStatus(int n, int status, int position) {
    if (!IsDefined(n) || status < 0 || status > HighestRouteStatus) return false;
    WISSELGEGEVENS& record = Record(n);
    bool stored = false;
    {
        std::lock_guard guard(lock_);
        const int present = record.RouteStatus;
        // Status 1 is never stored: it removes a mark below FirstSetRouteStatus and leaves a set
        // route alone, returning false.
        if (status == 1) {
            stored = present < FirstSetRouteStatus;
            if (stored) record.RouteStatus = 0;
        } else {
            // 0 and the values from 5 up replace any mark, while 2 to 4 are accepted only by an
            // element that has none. With 2 present, 3 is refused and 5 is stored.
            stored = status == 0 || status >= FirstSetRouteStatus || present == 0;
            if (stored) record.RouteStatus = static_cast<int16_t>(status);
        }
        if (stored && (status == 2 || status == 3)) {
            record.ReservedPosition = static_cast<uint8_t>(position);
        }
    }
    NotifyChanged(n);
    return stored;
}

// Locks or releases the coupled partner by the same step, as SetTurnoutPosition does, so that both
// counts stay in step.
void WISSELS::ChangeRouteLock(int n, bool lock, bool redraw) {
    if (!IsDefined(n)) return;
    int partner = -1;
    {
        std::lock_guard guard(lock_);
        AddRouteLock(n, lock ? 1 : -1);
        partner = CoupledPartner(n);
        if (partner != -1) AddRouteLock(partner, lock ? 1 : -1);
    }
    if (!redraw) return;
    NotifyChanged(n);
    NotifyChanged(partner);
}

void WISSELS::SetIndividualLock(int n, bool on) {
    std::lock_guard guard(lock_);
    Record(n).IndividualLock = on ? 1 : 0;
}

void WISSELS::SetLocked(int n, bool on) {
    if (!IsDefined(n)) return;
    const int partner = CoupledPartner(n);
    SetIndividualLock(n, on);
    if (partner != -1) SetIndividualLock(partner, on);
    NotifyChanged(n);
    NotifyChanged(partner);
}

// --- Faults ---

void WISSELS::SetTrackFault(int n, bool on) {
    if (!Valid(n)) return;
    // IsOccupied treats a turnout with this fault as occupied, whatever its sensor says.
    Record(n).TrackFault = on ? 1 : 0;
    if (on && neighbours_.routes) neighbours_.routes->OnTurnoutMoved(n, MovedOccupied, -1);
    NotifyChanged(n);
}

// The member pointer selects which fault is written, so both directions share these steps. A fault
// costs the turnout its position only if it stands in the faulty one.
void WISSELS::SetPositionFault(int n, bool on, RelaxedAtomic<uint8_t> WISSELGEGEVENS::*fault,
                               int faultyPosition) {
    if (!Valid(n)) return;
    WISSELGEGEVENS& record = Record(n);
    bool lost = false;
    {
        std::lock_guard guard(lock_);
        record.*fault = on ? 1 : 0;
        lost = on && record.ActualPosition == faultyPosition;
        if (lost) record.InPosition = 0;
    }
    // The route store is called after the lock is released.
    if (lost && neighbours_.routes) {
        neighbours_.routes->OnTurnoutMoved(n, MovedLostPosition, faultyPosition);
    }
    NotifyChanged(n);
}

void WISSELS::SetStraightPositionFault(int n, bool on) {
    SetPositionFault(n, on, &WISSELGEGEVENS::StraightFault, 0);
}

void WISSELS::SetDivergingPositionFault(int n, bool on) {
    SetPositionFault(n, on, &WISSELGEGEVENS::DivergingFault, 1);
}

void WISSELS::SetTrailed(int n, bool on) {
    if (!Valid(n)) return;
    WISSELGEGEVENS& record = Record(n);
    {
        std::lock_guard guard(lock_);
        record.Trailed = on ? 1 : 0;
        if (on) {
            record.InPosition = 0;
            record.ActualPosition = PositionTrailed;
        } else if (record.ActualPosition == PositionTrailed) {
            record.ActualPosition = 0;
        }
    }
    if (on && neighbours_.routes) {
        neighbours_.routes->OnTurnoutMoved(n, MovedLostPosition, PositionTrailed);
    }
    NotifyChanged(n);
}

// Each bit sets or clears its own fault: 5 sets the track and diverging faults and clears the
// other two. SetTrailed comes last, so its actual position is the one that remains.
void WISSELS::SetFaultFlags(int n, int bits) {
    SetTrackFault(n, bits & 1);
    SetStraightPositionFault(n, bits & 2);
    SetDivergingPositionFault(n, bits & 4);
    SetTrailed(n, bits & 8);
}

bool WISSELS::IsOccupied(int n) const {
    if (!IsDefined(n)) return false;
    const WISSELGEGEVENS& record = Record(n);
    const int sensor = record.OccupancySensor;
    if (!ValidSensor(sensor)) return false;
    // OccupancyLevel is the sensor level that means occupied, so with 0 a sensor that is off
    // reports occupied.
    const bool occupied = (SensorOn(sensor) ? 1 : 0) == record.OccupancyLevel || record.TrackFault;
    if (!occupied) return false;
    // Turnouts sharing one sensor: a route over one of them makes the others count as free.
    for (int m = 0; m < GetUsedCount(); ++m) {
        const WISSELGEGEVENS& other = Record(m);
        // Example: two turnouts share an active sensor and only the first has a route mark. The
        // first then counts as occupied and the second as free; with no mark on either, both are
        // occupied.
        if (other.Defined && other.OccupancySensor == sensor && other.RouteStatus != 0) {
            return record.RouteStatus != 0;
        }
    }
    return true;
}

// --- Automatic route setting ---

void WISSELS::SetAutoSignal(int n, bool on) {
    if (!IsDefined(n)) return;
    Record(n).AutomaticOrClosed = on ? 1 : 0;
    NotifyChanged(n);
}

// Works only for a signal requested at 0 that has a goal. A signal without the automatic mark just
// remembers the request; an automatic one tries the route at once and remembers it only if that
// fails.
bool WISSELS::RequestAutoRoute(int n, bool request) {
    if (!IsDefined(n)) return false;
    WISSELGEGEVENS& record = Record(n);
    if (record.RequestedPosition != 0 || record.SsbGoal == -1) return false;
    bool set = false;
    if (record.AutomaticOrClosed) {
        const int result = neighbours_.routes ? neighbours_.routes->RequestRoute(
                                                    n, false, record.SsbGoal,
                                                    record.SsbGoalIsKey != 0, false, true, 0, false)
                                              : -1;
        set = result >= 0;
        record.RouteRequest = !set && request ? 1 : 0;
    } else {
        record.RouteRequest = request ? 1 : 0;
    }
    if (record.RouteRequest) NotifyChanged(n);
    return set;
}

int WISSELS::LoadStatesFromServer() {
    if (!Options.NetworkClient) return 0;
    for (int n = 0; n < TurnoutCount; ++n) {
        if (!IsDefined(n)) continue;
        if (!neighbours_.networkClient) return -1;
        int position = 0, routeStatus = 0, routeLockCount = 0, individualLock = 0, faults = 0;
        const int result = neighbours_.networkClient->QuerySwitch(
            n, position, routeStatus, routeLockCount, individualLock, faults);
        // The first failing query ends the loading; turnouts handled before it keep the state they
        // were given.
        if (result != 0) return result;
        // Clears the lock count first, so the call below leaves at most one lock from the server:
        // a count of 3 there becomes 1 here. Faults come after it because a trailed mark
        // overwrites the actual position written here.
        SetStateWithoutCommand(n, position, 0);
        SetRouteStatus(n, routeStatus);
        ChangeRouteLock(n, routeLockCount != 0, false);
        SetLocked(n, individualLock != 0);
        SetFaultFlags(n, faults);
        NotifyChanged(n);
    }
    return 0;
}
