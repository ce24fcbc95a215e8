#pragma once

#include <cstdint>

class Waiter;

// What ends the layout owner's idle wait. While no store has work that needs the automation
// loop's 1 ms step, the loop waits on one wake-up event instead; every event that can give a
// store such work wakes it through WakeAutomation, so that the next pass runs at once.
//
// This is the one list of those events. Each is raised where it happens:
enum class WakeSource : uint8_t {
    SensorChange,    // MELD::DispatchSensorChange: blocks, turnouts, routes and macros react
    RouteRequest,    // RIJWEGEN::AppendActive: a route set or stored in route memory
    TurnoutCommand,  // WISSELS::MarkForSending: a turnout or signal command pending
    BlockCommand,    // TBLOKKEN::SetWaitingForSignal, AllowDeparture: a block told to act
    MacroStart,      // PROG::StartMacro
    TimetableStart,  // DIENSTREGELING::StartAll, DIENSTTABEL::Reset
    StationWork,     // STATIONS::NotifyEntryOccupied: a train waits at an entry
    ModeChange,      // the main window's change of operating mode
};
constexpr int WakeSourceCount = 8;

// Any thread. Cheap when nobody listens; a wake with the loop busy is kept for its next wait.
void WakeAutomation(WakeSource source);

// The waiter the loop waits on while it runs; null when it stops listening. Layout owner.
void SetAutomationWaiter(Waiter* waiter);
