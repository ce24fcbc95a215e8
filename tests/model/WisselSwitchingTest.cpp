/*
 * Checks how accessories are moved, and when they refuse. A request first passes the refusals for
 * locks, occupancy and faults, then sets the wanted position, queues a command at the fake
 * station, carries coupled and dependent accessories along and notifies the window, the blocks and
 * the routes. station_.Drain completes the waiting commands where a test needs the hardware to
 * have followed. Later tests cover level crossings, route marks, faults, automatic routes and the
 * states taken from a network server. The last one proves that the store's lock is free while the
 * window is told.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "model/Wissel.h"
#include "model/WisselFakes.h"
#include "support/CaseNames.h"

namespace {

// Most turnouts with an occupancy sensor name this one; the test with the inverted level also uses
// the next number.
constexpr int OccupancySensor = 10;

// --- Refusals of the position setter ---

struct RefusalCase : NamedCase {
    int type;
    bool routeLocked;
    bool occupied;
    bool trailed;
    bool locked;
    // Overrides a route lock and occupancy, but neither the trailed state nor the individual lock.
    bool force;
    // Asks for position 0, where the turnout already stands, instead of 1.
    bool samePosition;
    bool taken;
};

class TurnoutPositionRefusals : public TurnoutFixture,
                                public testing::WithParamInterface<RefusalCase> {};

// Sets up one accessory with the obstacles of the case, sends a single request and checks either
// all of its effects or that nothing at all has changed.
TEST_P(TurnoutPositionRefusals, StandOrFall) {
    const RefusalCase& c = GetParam();
    Define(0, c.type, {1, 1}, [](WISSELGEGEVENS& r) { r.OccupancySensor = OccupancySensor; });
    Start();
    if (c.routeLocked) turnouts_.ChangeRouteLock(0, true, false);
    sensors_.on[OccupancySensor] = c.occupied;
    if (c.trailed) turnouts_.SetTrailed(0, true);
    if (c.locked) turnouts_.SetLocked(0, true);
    // The setup steps can notify too; clearing here leaves only what the request itself causes.
    Clear();
    const int wanted = c.samePosition ? 0 : 1;

    EXPECT_EQ(turnouts_.SetTurnoutPosition(0, wanted, false, c.force), c.taken);
    if (c.taken) {
        EXPECT_EQ(turnouts_.GetPosition(0), wanted);
        // An accepted request queues a command even if the position stays the same.
        EXPECT_TRUE(turnouts_.IsPending(0));
        EXPECT_EQ(Notified(), std::vector<int>{0});
    } else {
        // A refusal must leave no trace: old position, no command at the station, no notification.
        EXPECT_EQ(turnouts_.GetPosition(0), 0);
        EXPECT_FALSE(turnouts_.IsPending(0));
        EXPECT_EQ(station_.PendingTurnouts(), 0);
        EXPECT_TRUE(Notified().empty());
    }
}

// Asking for the present position passes a route lock and an individual lock, because nothing
// would move, but not an occupied sensor. Signals ignore both the route lock and occupancy, and
// level crossings ignore occupancy. The individual lock holds for signals as well, even against
// force.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutPositionRefusals,
    testing::Values(
        // name, type, route-locked, occupied, trailed, locked, force, same position, taken
        RefusalCase{"Free", TURNOUT_SIMPLE, false, false, false, false, false, false, true},
        RefusalCase{"RouteLocked", TURNOUT_SIMPLE, true, false, false, false, false, false, false},
        RefusalCase{"RouteLockedForced", TURNOUT_SIMPLE, true, false, false, false, true, false,
                    true},
        RefusalCase{"RouteLockedSamePosition", TURNOUT_SIMPLE, true, false, false, false, false,
                    true, true},
        RefusalCase{"Occupied", TURNOUT_SIMPLE, false, true, false, false, false, false, false},
        RefusalCase{"OccupiedSamePosition", TURNOUT_SIMPLE, false, true, false, false, false, true,
                    false},
        RefusalCase{"OccupiedForced", TURNOUT_SIMPLE, false, true, false, false, true, false, true},
        RefusalCase{"Trailed", TURNOUT_SIMPLE, false, false, true, false, false, false, false},
        RefusalCase{"TrailedForced", TURNOUT_SIMPLE, false, false, true, false, true, false, false},
        RefusalCase{"Locked", TURNOUT_SIMPLE, false, false, false, true, false, false, false},
        RefusalCase{"LockedForced", TURNOUT_SIMPLE, false, false, false, true, true, false, false},
        RefusalCase{"LockedSamePosition", TURNOUT_SIMPLE, false, false, false, true, false, true,
                    true},
        RefusalCase{"SignalRouteLocked", TURNOUT_BLOCK_SIGNAL, true, false, false, false, false,
                    false, true},
        RefusalCase{"SignalOccupied", TURNOUT_BLOCK_SIGNAL, false, true, false, false, false, false,
                    true},
        RefusalCase{"SignalLocked", TURNOUT_BLOCK_SIGNAL, false, false, false, true, true, false,
                    false},
        RefusalCase{"LevelCrossingOccupied", TURNOUT_LEVEL_CROSSING, false, true, false, false,
                    false, false, true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

class TurnoutSwitching : public TurnoutFixture {};

TEST_F(TurnoutSwitching, OnlyPositionsOfTheAccessoryCanBeRequested) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    // Only the first two addresses and the eighth are set. Position 2 is refused below, while
    // PositionSubstitute is accepted.
    Define(1, TURNOUT_BLOCK_SIGNAL, {2, 2, 0, 0, 0, 0, 0, 3});
    Define(2, TURNOUT_OWN_DEFINITION, {4, 4, 4}, [](WISSELGEGEVENS& r) { r.PositionCount = 3; });
    Start();
    // Force lifts obstacles but cannot create a position that the kind does not have.
    EXPECT_FALSE(turnouts_.SetTurnoutPosition(0, 2, false, true));
    EXPECT_FALSE(turnouts_.SetTurnoutPosition(0, PositionAnyProceed, false, true));
    EXPECT_FALSE(turnouts_.SetTurnoutPosition(0, -1, false, true));
    // For an own definition the record's count is the limit: with 3, positions 0 to 2 exist.
    EXPECT_FALSE(turnouts_.SetTurnoutPosition(2, 3, false, true));
    EXPECT_TRUE(turnouts_.SetTurnoutPosition(2, 2, false, false));
    EXPECT_FALSE(turnouts_.SetTurnoutPosition(1, 2, false, false));
    EXPECT_TRUE(turnouts_.SetTurnoutPosition(1, PositionSubstitute, false, false));
    EXPECT_EQ(turnouts_.GetPosition(1), PositionSubstitute);
    // This is a request and not a position of its own: it is resolved before it is stored, here to
    // 1.
    EXPECT_TRUE(turnouts_.SetTurnoutPosition(1, PositionAnyProceed, false, false));
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
}

TEST_F(TurnoutSwitching, LockingRequestCountsOnTheCoupledPartnerToo) {
    // Only this record names its partner; the other direction has to be found by searching.
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) { r.Coupled = 1; });
    Define(1, TURNOUT_SIMPLE, {2, 2});
    Start();
    // The third argument locks for a route once the position is accepted, and the coupled turnout
    // is moved and locked along with it.
    ASSERT_TRUE(turnouts_.SetTurnoutPosition(0, 1, true, false));
    EXPECT_TRUE(turnouts_.IsRouteLocked(0));
    EXPECT_TRUE(turnouts_.IsRouteLocked(1));
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    turnouts_.ChangeRouteLock(0, false, true);
    // A second release without a lock must leave both counters at 0; a negative count would
    // swallow the next lock.
    turnouts_.ChangeRouteLock(0, false, true);  // never below 0
    EXPECT_EQ(turnouts_.GetRecord(0).RouteLockCount, 0);
    EXPECT_EQ(turnouts_.GetRecord(1).RouteLockCount, 0);
    turnouts_.ChangeRouteLock(1, true, false);  // found by its partner's reference
    EXPECT_TRUE(turnouts_.IsRouteLocked(0));
}

TEST_F(TurnoutSwitching, NextPositionRefusals) {
    Define(0, TURNOUT_SIMPLE, {1, 1},
           [](WISSELGEGEVENS& r) { r.OccupancySensor = OccupancySensor; });
    Define(1, TURNOUT_BLOCK_SIGNAL, {2, 2},
           [](WISSELGEGEVENS& r) { r.OccupancySensor = OccupancySensor; });
    Start();
    sensors_.on[OccupancySensor] = true;
    // 101 is a refusal and 0 means done. The second argument overrides occupancy in the same way
    // as force does.
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, false, false, 0), 101);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(1, false, false, 0), 0);  // signals ignore it
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, true, false, 0), 0);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    // Force does not help against a turnout that belongs to a route, is locked individually or has
    // been trailed. Each obstacle is removed again before the next one is tried.
    turnouts_.SetRouteStatus(0, 5);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, true, false, 0), 101);
    turnouts_.SetRouteStatus(0, 0);
    turnouts_.SetLocked(0, true);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, true, false, 0), 101);
    turnouts_.SetLocked(0, false);
    turnouts_.SetTrailed(0, true);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, true, false, 0), 101);
    // Of all these calls only the forced one on the occupied turnout has moved it.
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(5, true, false, 0), 100);
}

TEST_F(TurnoutSwitching, NextPositionWithoutCommandNeededIsInPosition) {
    // With AlwaysSwitch off, a command is sent only if the hardware stands elsewhere.
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) { r.AlwaysSwitch = 0; });
    Start();
    turnouts_.ProcessAddressFeedback(0, 1, 0, false);  // the hardware already stands at 1
    // Without this state the next call would have a reason to send a command, and the checks below
    // would mean nothing.
    ASSERT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    // The wanted position becomes 1, which the hardware already reports, so the turnout is in
    // position at once and nothing is queued.
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, true, false, 0), 0);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_FALSE(turnouts_.IsPending(0));
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
}

// --- Successor positions ---

struct SuccessorCase : NamedCase {
    int type;
    std::vector<int16_t> addresses;
    int positionCount;  // -1: the kind's
    // 0 makes the accessory depend on the plain turnout 0, -1 on nothing.
    int dependency;
    // 0 steps through all four positions of a slip, 1 and 2 only switch between two of them.
    int slipDirection;
    std::vector<int> cycle;  // positions after each other, starting at the first
};

class TurnoutSuccessors : public TurnoutFixture,
                          public testing::WithParamInterface<SuccessorCase> {};

TEST_P(TurnoutSuccessors, Cycle) {
    const SuccessorCase& c = GetParam();
    // Exists so that a case can depend on it.
    Define(0, TURNOUT_SIMPLE);
    Define(1, c.type, c.addresses, [&c](WISSELGEGEVENS& r) {
        if (c.positionCount >= 0) r.PositionCount = static_cast<int16_t>(c.positionCount);
        r.Dependency = static_cast<int16_t>(c.dependency);
    });
    Start();
    // Each step starts from a position that is put in directly, so one wrong successor does not
    // spoil the following ones. Writing i + 1 on the left avoids size() - 1, which would wrap
    // round for an empty list.
    for (size_t i = 0; i + 1 < c.cycle.size(); ++i) {
        turnouts_.SetStateWithoutCommand(1, c.cycle[i], 0);
        EXPECT_EQ(turnouts_.GetNextPosition(1, c.slipDirection), c.cycle[i + 1])
            << "from " << c.cycle[i];
    }
}

// A slip runs 0, 1, 3, 2, so each step changes one bit and moves one half; direction 1 changes the
// low bit (3 to 2), direction 2 the high one (1 to 3). SBB and distant signals count down over the
// positions that have an address: with {5, 5, 0, 6} the order is 0, 3, 1, 0, as position 2 has
// none. Position 0 is reached even without an address. A position beyond the cycle, such as 5 on a
// three-way turnout, leads back to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutSuccessors,
    testing::Values(
        SuccessorCase{"Turnout", TURNOUT_SIMPLE, {1, 1}, -1, -1, 0, {0, 1, 0}},
        SuccessorCase{"ThreeWay", TURNOUT_THREE_WAY, {1, 1, 2}, -1, -1, 0, {0, 1, 2, 0}},
        SuccessorCase{"ThreeWayBeyond", TURNOUT_THREE_WAY, {1}, -1, -1, 0, {5, 0}},
        SuccessorCase{"SlipAllFour", TURNOUT_SLIP_TWO_COILS, {1}, -1, -1, 0, {0, 1, 3, 2, 0}},
        SuccessorCase{"SlipDirection1", TURNOUT_SLIP_FOUR_COILS, {1}, -1, -1, 1, {0, 1, 0}},
        SuccessorCase{"SlipDirection1Second", TURNOUT_SLIP_FOUR_COILS, {1}, -1, -1, 1, {3, 2, 3}},
        SuccessorCase{"SlipDirection2", TURNOUT_SLIP_TWO_COILS, {1}, -1, -1, 2, {0, 2, 0}},
        SuccessorCase{"SlipDirection2Second", TURNOUT_SLIP_TWO_COILS, {1}, -1, -1, 2, {1, 3, 1}},
        SuccessorCase{"BlockSignal", TURNOUT_BLOCK_SIGNAL, {1}, -1, -1, 0, {0, 1, 0}},
        SuccessorCase{"EntrySignal", TURNOUT_ENTRY_SIGNAL, {1}, -1, -1, 0, {0, 1, 2, 0}},
        SuccessorCase{"EntrySignalSubstitute", TURNOUT_ENTRY_SIGNAL, {1}, -1, -1, 0, {7, 0}},
        SuccessorCase{"DependentEntrySignal", TURNOUT_ENTRY_SIGNAL, {1}, -1, 0, 0, {0, 1, 0}},
        SuccessorCase{"Uncoupler", TURNOUT_UNCOUPLER, {1}, -1, -1, 0, {0, 0}},
        SuccessorCase{"OwnDefinition", TURNOUT_OWN_DEFINITION, {1}, 3, -1, 0, {0, 1, 2, 0}},
        SuccessorCase{
            "OwnDefinitionWithoutPositions", TURNOUT_OWN_DEFINITION, {1}, 0, -1, 0, {0, 0}},
        SuccessorCase{"ExitSignalHp2", TURNOUT_EXIT_SIGNAL_HP2, {1}, -1, -1, 0, {0, 2, 0}},
        SuccessorCase{"ExitSignalSh1", TURNOUT_EXIT_SIGNAL_SH1, {1}, -1, -1, 0, {0, 1, 2, 3, 0}},
        SuccessorCase{"Crossing", TURNOUT_CROSSING, {}, -1, -1, 0, {0, 1, 2, 0}},
        SuccessorCase{
            "SbbMainDownOverAddresses", TURNOUT_SBB_MAIN, {5, 5, 0, 6}, -1, -1, 0, {0, 3, 1, 0}},
        SuccessorCase{"SbbMainWithoutFirstAddress", TURNOUT_SBB_MAIN, {0, 5}, -1, -1, 0, {0, 1, 0}},
        SuccessorCase{
            "DistantSignalDown", TURNOUT_DISTANT_SIGNAL, {3, 3, 4}, -1, -1, 0, {0, 2, 1, 0}}),
    [](const testing::TestParamInfo<SuccessorCase>& info) { return info.param.name; });

// --- Any proceed aspect, followers ---

TEST_F(TurnoutSwitching, AnyProceedShowsHp2WhileTheTurnoutItDependsOnIsDiverging) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_ENTRY_SIGNAL, {2, 2, 3}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    // This signal has no dependency of its own, only a coupling to signal 1.
    Define(2, TURNOUT_ENTRY_SIGNAL, {4, 4, 5}, [](WISSELGEGEVENS& r) { r.Coupled = 1; });
    Define(3, TURNOUT_ENTRY_SIGNAL, {6, 6, 7});
    Start();
    // The turnout still stands straight, so any proceed aspect means Hp1.
    turnouts_.SetTurnoutPosition(1, PositionAnyProceed, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    // With the turnout at 1 the same request now gives position 2.
    turnouts_.SetTurnoutPosition(1, PositionAnyProceed, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 2);
    turnouts_.SetTurnoutPosition(2, PositionAnyProceed, false, false);  // by its coupled one
    EXPECT_EQ(turnouts_.GetPosition(2), 2);
    // Without a dependency or coupling, the diverging turnout has no influence.
    turnouts_.SetTurnoutPosition(3, PositionAnyProceed, false, false);
    EXPECT_EQ(turnouts_.GetPosition(3), 1);
}

TEST_F(TurnoutSwitching, CoupledTurnoutsFollowInvertedOnlyWhereTheKindAllows) {
    // Inverted coupling sends the partner to the opposite position: 0 gives 1 and 1 gives 0.
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.Coupled = 1;
        r.InvertCoupling = 1;
    });
    Define(1, TURNOUT_SIMPLE, {2, 2});
    // The flag is set here too, but a three-way turnout has no single opposite position, so its
    // partner takes the same one.
    Define(2, TURNOUT_THREE_WAY, {3, 3, 4}, [](WISSELGEGEVENS& r) {
        r.Coupled = 3;
        r.InvertCoupling = 1;
    });
    Define(3, TURNOUT_THREE_WAY, {5, 5, 6});
    Start();
    turnouts_.SetTurnoutPosition(0, 0, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 1);
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    turnouts_.SetTurnoutPosition(2, 2, false, false);
    EXPECT_EQ(turnouts_.GetPosition(3), 2);
    // The partner gets a command of its own and has left its end position until that is done.
    EXPECT_TRUE(turnouts_.IsPending(3));
    EXPECT_FALSE(turnouts_.IsInEndPosition(3));
}

TEST_F(TurnoutSwitching, ShuntAndDistantSignalsFollowTheirMainSignal) {
    Define(0, TURNOUT_BLOCK_SIGNAL, {1, 1});
    // The two references differ: Dependency names the main signal whose change moves this one,
    // Coupled the signal whose aspect it copies.
    Define(1, TURNOUT_DISTANT_SIGNAL, {2, 2, 3}, [](WISSELGEGEVENS& r) {
        r.Dependency = 0;
        r.Coupled = 5;  // shows what the next main signal shows
    });
    Define(2, TURNOUT_SPERRSIGNAL, {4, 4}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    Define(5, TURNOUT_ENTRY_SIGNAL, {6, 6, 7});
    Start();
    // Signal 5 has to show its aspect beforehand, because the distant signal reads it at the
    // moment signal 0 changes.
    turnouts_.SetStateWithoutCommand(5, 2, 0);
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    EXPECT_EQ(turnouts_.GetPosition(2), 1);
    // The value 2 comes from signal 5; signal 0 itself stands at 1.
    EXPECT_EQ(turnouts_.GetPosition(1), 2);
    EXPECT_TRUE(turnouts_.IsPending(1));
    EXPECT_TRUE(turnouts_.IsPending(2));
    EXPECT_EQ(routes_.distantUpdates, std::vector<int>{0});
    // The main signal's notification names its distant signal as well.
    EXPECT_EQ(Notified(), (std::vector<int>{0, 1}));

    // Empties the queue, so that the count at the end covers only the commands of the second
    // change.
    station_.Drain(turnouts_);
    turnouts_.SetTurnoutPosition(0, 0, false, false);
    // With its main signal at stop the distant signal goes to 0, although signal 5 still shows 2.
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    EXPECT_EQ(turnouts_.GetPosition(2), 0);
    // One command each for the main signal, the distant signal and the shunting signal.
    EXPECT_EQ(station_.PendingTurnouts(), 3);
}

TEST_F(TurnoutSwitching, SperrsignalAtStopStopsItsMainSignal) {
    Define(0, TURNOUT_BLOCK_SIGNAL, {1, 1});
    Define(1, TURNOUT_SPERRSIGNAL, {2, 2}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    Start();
    // Both signals start at proceed, without commands, so what is pending afterwards comes from
    // the switch alone.
    turnouts_.SetStateWithoutCommand(0, 1, 0);
    turnouts_.SetStateWithoutCommand(1, 1, 0);
    EXPECT_EQ(turnouts_.SwitchToNextPosition(1, false, false, 0), 0);
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    // The dependency works backwards here: the shunting signal is the dependent one, yet its stop
    // also stops the main signal.
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    EXPECT_TRUE(turnouts_.IsPending(0));
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));  // its in-position flag is left alone
}

TEST_F(TurnoutSwitching, ClearingSignalStartsTheWaitingTrainAndTellsTheBlocks) {
    Define(0, TURNOUT_EXIT_SIGNAL_SH1, {1, 1, 2, 3});
    // Signal 0 stands at block 12, which is where the departure must be reported.
    blocks_.blockOfSignal[0] = 12;
    Start();
    // The mark survives until the signal clears and is then used up, so a later proceed aspect
    // starts no second train.
    turnouts_.MarkStartOnClear(0);
    turnouts_.SetTurnoutPosition(0, 3, false, false);
    // The entry holds the block, the signal and a last value that is 1 for the shunting aspect 3.
    EXPECT_EQ(blocks_.departures, (std::vector<std::array<int, 3>>{{12, 0, 1}}));
    EXPECT_EQ(blocks_.signalChanges, (std::vector<std::array<int, 2>>{{0, 3}}));
    EXPECT_EQ(turnouts_.GetRecord(0).StartTrainOnClear, 0);
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    EXPECT_EQ(blocks_.departures.size(), 1u);  // only once

    // The third argument starts a train for this one call without the mark. The signal goes from 1
    // to 2, no shunting aspect, so the last value is 0.
    EXPECT_EQ(turnouts_.SwitchToNextPosition(0, false, true, 0), 0);
    EXPECT_EQ(blocks_.departures.back(), (std::array<int, 3>{12, 0, 0}));
    EXPECT_EQ(turnouts_.GetRecord(0).StartTrainOnClear, 0);
}

TEST_F(TurnoutSwitching, SbbDwarfBeforeASetRouteFollowsTheNextDwarf) {
    Define(0, TURNOUT_SBB_DWARF, {1, 1, 2});
    Define(1, TURNOUT_SBB_DWARF, {3, 3, 4});
    // Accessory 1 is the dwarf before accessory 0, and the route between them is looked up in
    // block 7.
    plan_.previous[{0, true}] = {1, 7};
    Start();
    // With status 4 the previous dwarf stays at 0; only status 5 makes it follow.
    blocks_.routeStatus[7] = 4;
    turnouts_.SetTurnoutPosition(0, 1, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 0);
    blocks_.routeStatus[7] = 5;
    turnouts_.SetTurnoutPosition(0, 2, false, false);
    // It does not copy the position: 2 on the next dwarf gives 1 here, and 0 further down gives 2,
    // the warning of a stop ahead.
    EXPECT_EQ(turnouts_.GetPosition(1), 1);  // "Fahrt"
    station_.Drain(turnouts_);
    turnouts_.SetTurnoutPosition(0, 0, false, false);
    EXPECT_EQ(turnouts_.GetPosition(1), 2);  // "Vorsicht"
}

// --- Level crossings ---

class TurnoutLevelCrossings : public TurnoutFixture {
  protected:
    // Crossings first .. first + count - 1, each naming the next one through `link`.
    void Chain(int first, int count, int16_t WISSELGEGEVENS::*link) {
        // The member pointer decides which chain is built: Coupled links the upper one, Dependency
        // the lower one. The last crossing gets -1, which ends the chain. Addresses start at 1,
        // since 0 means none.
        for (int n = first; n < first + count; ++n) {
            const int16_t next = static_cast<int16_t>(n + 1 < first + count ? n + 1 : -1);
            const int16_t address = static_cast<int16_t>(n + 1);
            Define(n, TURNOUT_LEVEL_CROSSING, {address, address},
                   [&](WISSELGEGEVENS& r) { r.*link = next; });
        }
    }
    std::vector<int> Positions(int first, int count) const {
        std::vector<int> positions;
        for (int n = first; n < first + count; ++n)
            positions.push_back(turnouts_.GetPosition(n));
        return positions;
    }
};

TEST_F(TurnoutLevelCrossings, CountedClosingsOpenOnlyWithTheLastOpening) {
    Chain(0, 1, &WISSELGEGEVENS::Coupled);
    Start();
    // Each closing with true adds to the route lock count, so two trains can hold the barrier at
    // the same time.
    EXPECT_TRUE(turnouts_.CloseLevelCrossing(0, true));
    EXPECT_TRUE(turnouts_.CloseLevelCrossing(0, true));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_TRUE(turnouts_.IsRequestFlagSet(0));
    EXPECT_EQ(turnouts_.GetRecord(0).RouteLockCount, 2);
    // The count falls from 2 to 1, and the barrier stays down for the other train.
    EXPECT_TRUE(turnouts_.OpenLevelCrossing(0));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_TRUE(turnouts_.OpenLevelCrossing(0));
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    // One opening too many is accepted, but the count stays at 0.
    EXPECT_TRUE(turnouts_.OpenLevelCrossing(0));
    EXPECT_EQ(turnouts_.GetRecord(0).RouteLockCount, 0);
    EXPECT_FALSE(turnouts_.IsRequestFlagSet(0));
}

TEST_F(TurnoutLevelCrossings, UpperChainStopsAfterTen) {
    Chain(0, 12, &WISSELGEGEVENS::Coupled);
    Start();
    turnouts_.CloseLevelCrossing(0, true);
    // The walk stops after ten crossings, so numbers 10 and 11 keep their position. Opening walks
    // the same ten, which brings every count back to 0.
    EXPECT_EQ(Positions(0, 12), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    turnouts_.OpenLevelCrossing(0);
    EXPECT_EQ(Positions(0, 12), std::vector<int>(12, 0));
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(turnouts_.GetRecord(n).RouteLockCount, 0) << n;
}

TEST_F(TurnoutLevelCrossings, LowerChainFollowsTheDependencies) {
    Chain(1, 3, &WISSELGEGEVENS::Dependency);
    Define(0, TURNOUT_LEVEL_CROSSING, {20}, [](WISSELGEGEVENS& r) {
        r.Dependency = 1;
        // A crossing that names itself ends the walk; it must be neither followed for ever nor
        // counted twice.
        r.Coupled = 0;  // names itself: the upper chain ends
    });
    Start();
    turnouts_.CloseLevelCrossing(0, false);
    EXPECT_EQ(Positions(0, 4), (std::vector<int>{1, 1, 1, 1}));
    // With false the closing is not counted, so no matching opening is owed.
    EXPECT_EQ(turnouts_.GetRecord(0).RouteLockCount, 0);
}

TEST_F(TurnoutLevelCrossings, FaultsRefuseClosingAndOpening) {
    Chain(0, 1, &WISSELGEGEVENS::Coupled);
    Start();
    // A fault blocks only the movement towards its own position: the diverging one prevents
    // closing to 1, the straight one prevents opening to 0.
    turnouts_.SetDivergingPositionFault(0, true);
    EXPECT_FALSE(turnouts_.CloseLevelCrossing(0, true));
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    turnouts_.SetDivergingPositionFault(0, false);
    EXPECT_TRUE(turnouts_.CloseLevelCrossing(0, true));
    turnouts_.SetStraightPositionFault(0, true);
    EXPECT_FALSE(turnouts_.OpenLevelCrossing(0));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
}

TEST_F(TurnoutLevelCrossings, KeysAndSensors) {
    Chain(0, 1, &WISSELGEGEVENS::Coupled);
    Start();
    // The second argument is the operation: 1 closes, 2 opens, 3 switches permanent closing on and
    // off, 4 and 5 come from the sensors.
    turnouts_.OperateLevelCrossing(0, 2);  // open while open: nothing
    EXPECT_EQ(turnouts_.GetRouteStatus(0), 0);
    turnouts_.OperateLevelCrossing(0, 1);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    // Closing by key marks the crossing with route status 6 instead of counting, and opening by
    // key takes the mark away.
    EXPECT_EQ(turnouts_.GetRouteStatus(0), 6);
    EXPECT_EQ(turnouts_.GetRecord(0).RouteLockCount, 0);  // not counted
    station_.Drain(turnouts_);                            // the barrier is down
    turnouts_.OperateLevelCrossing(0, 2);
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    EXPECT_EQ(turnouts_.GetRouteStatus(0), 0);

    // Permanent closing holds against the opening sensor until the key is pressed again.
    turnouts_.OperateLevelCrossing(0, 3);
    EXPECT_TRUE(turnouts_.IsLocked(0));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    turnouts_.OperateLevelCrossing(0, 4);
    // Two openings follow a single closing, so the barrier stays down because of the permanent
    // lock and not because of a count.
    turnouts_.OperateLevelCrossing(0, 5);
    turnouts_.OperateLevelCrossing(0, 5);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    // The second press releases the lock and opens the crossing in one step.
    turnouts_.OperateLevelCrossing(0, 3);
    EXPECT_FALSE(turnouts_.IsLocked(0));
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
}

// --- Route marks, occupancy, faults, automatic routes ---

struct RouteStatusCase {
    int present;
    int requested;
    // The return value of SetRouteStatus, which tells whether the request had any effect.
    bool stored;
    // Not always the requested value: a request for 1 releases a status of 3 and leaves 0.
    int after;
};

void PrintTo(const RouteStatusCase& c, std::ostream* out) {
    *out << "present " << c.present << " requested " << c.requested;
}

class TurnoutRouteStatusRules : public TurnoutFixture,
                                public testing::WithParamInterface<RouteStatusCase> {};

TEST_P(TurnoutRouteStatusRules, StoreOrKeep) {
    const RouteStatusCase& c = GetParam();
    Define(0, TURNOUT_SIMPLE);
    Start();
    turnouts_.SetRouteStatus(0, c.present);
    // The last argument is the position to reserve. It is stored only together with status 2 or 3;
    // in the other cases the reserved position stays 0.
    EXPECT_EQ(turnouts_.SetRouteStatus(0, c.requested, 1), c.stored);
    EXPECT_EQ(turnouts_.GetRouteStatus(0), c.after);
    EXPECT_EQ(turnouts_.GetReservedPosition(0),
              c.stored && (c.requested == 2 || c.requested == 3) ? 1 : 0);
}

// Request 1 removes a 3 but leaves a 6 alone, and 3 does not replace an existing 2. Request 6 does
// replace the 2, and 0 clears even a 7. The values 8 and -1 lie outside the range and change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutRouteStatusRules,
    testing::Values(RouteStatusCase{6, 1, false, 6}, RouteStatusCase{3, 1, true, 0},
                    RouteStatusCase{2, 3, false, 2}, RouteStatusCase{0, 3, true, 3},
                    RouteStatusCase{0, 4, true, 4}, RouteStatusCase{7, 0, true, 0},
                    RouteStatusCase{2, 6, true, 6}, RouteStatusCase{0, 8, false, 0},
                    RouteStatusCase{5, -1, false, 5}),
    PrintedCaseName());

TEST_F(TurnoutSwitching, TurnoutsOnOneSensorCountAsFreeBesideARoute) {
    // Both turnouts share one sensor, which cannot tell them apart when it reports occupancy.
    for (int n : {0, 1}) {
        Define(n, TURNOUT_SIMPLE, {1, 1},
               [](WISSELGEGEVENS& r) { r.OccupancySensor = OccupancySensor; });
    }
    Define(2, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) {
        r.OccupancySensor = OccupancySensor + 1;
        r.OccupancyLevel = 0;  // occupied while the sensor is off
    });
    Start();
    EXPECT_FALSE(turnouts_.IsOccupied(0));
    EXPECT_TRUE(turnouts_.IsOccupied(2));
    sensors_.on[OccupancySensor] = true;
    EXPECT_TRUE(turnouts_.IsOccupied(0));
    EXPECT_TRUE(turnouts_.IsOccupied(1));
    // Once turnout 1 belongs to a route, the occupancy is put down to it, and its neighbour on the
    // same sensor counts as free.
    turnouts_.SetRouteStatus(1, 6);
    EXPECT_FALSE(turnouts_.IsOccupied(0));
    EXPECT_TRUE(turnouts_.IsOccupied(1));
    sensors_.on[OccupancySensor] = false;
    // A track fault counts as occupied even while the sensor is off, and the routes are told.
    turnouts_.SetTrackFault(1, true);
    EXPECT_TRUE(turnouts_.IsOccupied(1));
    EXPECT_EQ(routes_.moved.back(), (std::array<int, 3>{1, 2, -1}));
}

TEST_F(TurnoutSwitching, FaultsLoseThePositionAndTellTheRoutes) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    turnouts_.SetStateWithoutCommand(0, 0, 0);
    // A fault of the position where the turnout does not stand leaves its actual position valid,
    // so the routes hear nothing.
    turnouts_.SetDivergingPositionFault(0, true);  // it stands straight: nothing lost
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
    EXPECT_TRUE(routes_.moved.empty());
    // Now the fault concerns the position it stands in, so the end position is lost and the routes
    // are told.
    turnouts_.SetStraightPositionFault(0, true);
    EXPECT_FALSE(turnouts_.IsInEndPosition(0));
    EXPECT_EQ(routes_.moved.back(), (std::array<int, 3>{0, 4, 0}));
    turnouts_.SetTrailed(0, true);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, PositionTrailed);
    EXPECT_EQ(routes_.moved.back(), (std::array<int, 3>{0, 4, 240}));
    // The diverging, straight and trailed faults add up to 14; the trailed one does not replace
    // the others.
    EXPECT_EQ(turnouts_.GetFaultFlags(0), 14);
    // The new value replaces all flags. With the trailed bit gone, the actual position is again
    // the 0 that was requested.
    turnouts_.SetFaultFlags(0, 1);
    EXPECT_EQ(turnouts_.GetFaultFlags(0), 1);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 0);
}

TEST_F(TurnoutSwitching, ResetTurnoutReturnsToTheBasicPosition) {
    // 0x80 is the lock bit alone: basic position 0, locked.
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) { r.BasicPosition = 0x80; });
    Start();
    // An individual lock refuses requests, so it must be off before the turnout can be moved away
    // from its basic position.
    turnouts_.SetLocked(0, false);
    turnouts_.SetTurnoutPosition(0, 1, true, false);
    turnouts_.SetRouteStatus(0, 6);
    turnouts_.SetFaultFlags(0, 7);
    Clear();
    // Undoes everything set above: position, route lock, route status and faults. It also restores
    // the lock that the basic position asks for, and it sends the command.
    turnouts_.ResetTurnout(0);
    EXPECT_EQ(turnouts_.GetPosition(0), 0);
    EXPECT_TRUE(turnouts_.IsLocked(0));
    EXPECT_FALSE(turnouts_.IsRouteLocked(0));
    EXPECT_EQ(turnouts_.GetRouteStatus(0), 0);
    EXPECT_EQ(turnouts_.GetFaultFlags(0), 0);
    EXPECT_TRUE(turnouts_.IsPending(0));
}

TEST_F(TurnoutSwitching, SetPositionIfFree) {
    Define(0, TURNOUT_SIMPLE, {1, 1},
           [](WISSELGEGEVENS& r) { r.OccupancySensor = OccupancySensor; });
    Start();
    turnouts_.SetRouteStatus(0, 5);
    // Both a route status and occupancy refuse the request; each is tried alone.
    EXPECT_FALSE(turnouts_.SetPositionIfFree(0, 1, false));
    turnouts_.SetRouteStatus(0, 0);
    sensors_.on[OccupancySensor] = true;
    EXPECT_FALSE(turnouts_.SetPositionIfFree(0, 1, false));
    sensors_.on[OccupancySensor] = false;
    // With true the turnout is locked for a route as it moves, which is why the last request is
    // refused.
    EXPECT_TRUE(turnouts_.SetPositionIfFree(0, 1, true));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_TRUE(turnouts_.IsRouteLocked(0));
    EXPECT_FALSE(turnouts_.SetPositionIfFree(0, 0, false));
}

TEST_F(TurnoutSwitching, AutomaticRouteAtAStopSignal) {
    Define(0, TURNOUT_BLOCK_SIGNAL, {1, 1}, [](WISSELGEGEVENS& r) {
        r.SsbGoal = 9;
        r.SsbGoalIsKey = 1;
    });
    Start();
    // The request is remembered but no route is asked for, so the list below holds only the later
    // call.
    EXPECT_FALSE(turnouts_.RequestAutoRoute(0, true));  // automatic off: only the flag
    EXPECT_TRUE(turnouts_.HasOperatorRequest(0));
    turnouts_.SetAutoSignal(0, true);
    EXPECT_TRUE(turnouts_.IsAutoSignalOn(0));
    // If the routes refuse, the operator's request stays set and can be tried again.
    routes_.requestResult = -3;
    EXPECT_FALSE(turnouts_.RequestAutoRoute(0, true));
    EXPECT_TRUE(turnouts_.HasOperatorRequest(0));
    // Asserted because the first element is read next.
    ASSERT_EQ(routes_.requests.size(), 1u);
    const FakeTurnoutRoutes::Request& request = routes_.requests[0];
    EXPECT_EQ(request.start, 0);
    EXPECT_FALSE(request.startIsKey);
    EXPECT_EQ(request.goal, 9);
    EXPECT_TRUE(request.goalIsKey);
    EXPECT_FALSE(request.shunting);
    EXPECT_EQ(request.mode, 0);
    EXPECT_FALSE(request.report);
    routes_.requestResult = 0;
    EXPECT_TRUE(turnouts_.RequestAutoRoute(0, true));
    EXPECT_FALSE(turnouts_.HasOperatorRequest(0));
    turnouts_.SetOperatorRequest(0);
    // Once the signal has cleared, the request has served its purpose; a further one is refused
    // because the signal no longer stands at stop.
    turnouts_.SetTurnoutPosition(0, 1, false, false);  // clearing ends the request
    EXPECT_FALSE(turnouts_.HasOperatorRequest(0));
    EXPECT_FALSE(turnouts_.RequestAutoRoute(0, true));
}

// A server that gives the same state for every accessory, so that any difference in the store
// comes from the store itself.
struct FakeServer : TurnoutNetworkClient {
    int QuerySwitch(int n, int& position, int& routeStatus, int& routeLockCount,
                    int& individualLock, int& faultBits) override {
        asked.push_back(n);
        // Fails before anything is written; the number is already recorded, so the test can see
        // how far the store got.
        if (n == failingNumber) return -2;
        position = 1;
        routeStatus = 6;
        routeLockCount = 2;
        individualLock = 1;
        faultBits = 8;
        return 0;
    }
    std::vector<int> asked;
    int failingNumber = -1;
};

TEST_F(TurnoutSwitching, NetworkClientTakesTheServersStatesWithoutCommands) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(4, TURNOUT_SIMPLE, {2, 2});
    Define(6, TURNOUT_SIMPLE, {3, 3});
    Start();
    FakeServer server;
    // Without the client option the call succeeds and does nothing.
    EXPECT_EQ(turnouts_.LoadStatesFromServer(), 0);  // not a network client
    Options.NetworkClient = 1;
    EXPECT_EQ(turnouts_.LoadStatesFromServer(), -1);  // without a connection
    turnouts_.SetNeighbours({&blocks_, &routes_, &sensors_, &plan_, nullptr, &server});
    server.failingNumber = 6;
    // The server's error is passed on and ends the loading.
    EXPECT_EQ(turnouts_.LoadStatesFromServer(), -2);
    // Only defined accessories are asked for, in ascending order, up to the one that fails.
    EXPECT_EQ(server.asked, (std::vector<int>{0, 4, 6}));
    // States taken before the failure are kept, while accessory 6 remains as it was.
    EXPECT_EQ(turnouts_.GetPosition(4), 1);
    EXPECT_EQ(turnouts_.GetRouteStatus(4), 6);
    EXPECT_TRUE(turnouts_.IsRouteLocked(4));
    EXPECT_TRUE(turnouts_.IsLocked(4));
    EXPECT_TRUE(turnouts_.IsTrailed(4));
    EXPECT_EQ(turnouts_.GetPosition(6), 0);
    // The server's states are only copied; a command from here would move the hardware a second
    // time.
    EXPECT_EQ(station_.PendingTurnouts(), 0);
}

// --- The lock is free while the window is told ---

// Tells the window of changes; at the first one, another thread takes the store's lock.
class LockProbeWindow : public RecordingMainWindow {
  public:
    explicit LockProbeWindow(WISSELS& turnouts) : turnouts_(turnouts) {}
    // A std::thread that is destroyed while still joinable ends the program. If the probe is stuck
    // on the lock, it gets through once the change has returned, so the join finishes.
    ~LockProbeWindow() override {
        if (prober_.joinable()) prober_.join();
    }
    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override {
        RecordingMainWindow::PostNotification(message, wParam, lParam);
        // The exchange lets only the first change notification start a probe; later ones, even
        // from the probe itself, just get recorded.
        if (message != WM_TURNOUT_CHANGED || probing_.exchange(true)) return;
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // The promise moves into the thread and so outlives this call if the wait below times out.
        // The lambda is mutable because set_value changes its copy.
        prober_ = std::thread([this, done = std::move(done)]() mutable {
            // Any call that takes the lock would do; accessory 9 is used because the changes under
            // test do not touch it.
            turnouts_.SetLocked(9, false);
            done.set_value();
        });
        // A poster that still held the lock would wait for a thread that waits for the lock. The
        // time limit turns this deadlock into a failed check.
        lockFree = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }

    // Stays false if no change notification arrives, so a change that tells the window nothing
    // fails as well.
    bool lockFree = false;

  private:
    WISSELS& turnouts_;
    // Atomic because notifications may come from more than one thread.
    std::atomic<bool> probing_{false};
    std::thread prober_;
};

TEST_F(TurnoutSwitching, NotificationsArePostedWithoutTheLock) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_SIMPLE, {2, 2}, [](WISSELGEGEVENS& r) {
        r.MonitorMode = 1;
        r.MonitorInputs = {20, 21, -1, -1};
    });
    Define(2, TURNOUT_LEVEL_CROSSING, {3, 3});
    // Needed only as the target of the probe.
    Define(9, TURNOUT_SIMPLE, {9, 9});
    Start();
    // The order matters: the first change locks accessory 0 for a route and the third releases
    // that lock, so that each of them has something to report.
    const std::vector<std::function<void()>> changes = {
        [&] { turnouts_.SetTurnoutPosition(0, 1, true, false); },
        [&] { turnouts_.SetRouteStatus(0, 6); },
        [&] { turnouts_.ChangeRouteLock(0, false, true); },
        [&] { turnouts_.ProcessAddressFeedback(0, 1, 0, true); },
        [&] { turnouts_.ProcessSensorChange(21, true); },
        [&] { turnouts_.CloseLevelCrossing(2, true); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // A new window for each change starts with an unused probe, and its destructor joins the
        // thread before the next change begins.
        LockProbeWindow window(turnouts_);
        changes[i]();
        EXPECT_TRUE(window.lockFree) << "change " << i;
    }
}

}  // namespace
