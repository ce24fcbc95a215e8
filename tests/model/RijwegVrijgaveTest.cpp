/*
 * Checks how set routes end and what they give back. Each trigger is first fired so that it just
 * misses and then so that it hits, after which locks and marks must be gone. Further tests tick a
 * route from locked to in service, drop its start signal, give up its overlap early, and release a
 * route restored from the run state. The last one lets four threads work on the same turnouts.
 * Throughout, a route may return only the locks it took itself, since others can hold the same
 * turnout.
 */
#include <gtest/gtest.h>

#include "support/CaseNames.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/RijwegFakes.h"
#include "platform/BinaryFile.h"

namespace {

// --- Release triggers ---

struct TriggerCase : NamedCase {
    // Runs on the definition before the request, so that the route is set with this release mode.
    std::function<void(RouteRecord&)> configure;
    // Called once with `early` set (the route must stay) and once without (it must go).
    std::function<void(RIJWEGEN&, int64_t now, bool early)> trigger;
    const char* logLine;
};

class RouteReleaseTriggers : public RouteFixture,
                             public testing::WithParamInterface<TriggerCase> {};

TEST_P(RouteReleaseTriggers, ReleaseOnceAndCompletely) {
    const TriggerCase& c = GetParam();
    c.configure(Route(0));
    // Must exist before the request and the triggers, because lines are written only while it
    // lives.
    RouteLog log;
    ASSERT_EQ(Request(0), ROUTE_SET);

    // The near miss: a wrong start, a wrong block or state, or a time one millisecond short.
    c.trigger(routes_, now_, true);
    EXPECT_EQ(routes_.ActiveCount(), 1u);

    c.trigger(routes_, now_, false);
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_TRUE(NoLockLeft());
    for (int n : {T0, T1, T2, S10})
        EXPECT_EQ(Mark(n), BRS_NONE) << n;
    for (int b : {0, 1, 3})
        EXPECT_EQ(blocks_.status[b], BRS_NONE) << b;
    EXPECT_TRUE(log.Has(c.logLine));
    EXPECT_TRUE(log.Has("Fahrstrasse von Signal 11 nach Signal 12 freigegeben"));

    // A second trigger finds nothing to release.
    c.trigger(routes_, now_, false);
    // A second release would push a count away from 0, which this check notices in either
    // direction.
    EXPECT_TRUE(NoLockLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, RouteReleaseTriggers,
    testing::Values(
        TriggerCase{"Key", [](RouteRecord&) {},
                    [](RIJWEGEN& r, int64_t, bool early) {
                        // The early call names S12 as start, which route 0 does not have. With -1
                        // the start is left open and the goal S11 decides.
                        r.ReleaseByKey(early ? 12 : -1, false, 11, false, 1);
                    },
                    "Fahrstrasse von Signal 11 nach Signal 12: freigegeben durch Tastendruck"},
        TriggerCase{"Sensor",
                    [](RouteRecord& r) {
                        r.ReleaseMode = RELEASE_BY_SENSOR;
                        // The sensor must report on; the same sensor going off leaves the route
                        // standing.
                        r.ReleaseParameter = 50;
                    },
                    [](RIJWEGEN& r, int64_t, bool early) { r.ReleaseBySensor(50, !early); },
                    "Fahrstrasse von Signal 11 nach Signal 12: freigegeben mit Melder"},
        TriggerCase{"BlocksFree", [](RouteRecord& r) { r.ReleaseMode = RELEASE_BLOCKS_FREE; },
                    [](RIJWEGEN& r, int64_t, bool early) { r.ReleaseByBlock(early ? 2 : 1, 0); },
                    "Fahrstrasse von Signal 11 nach Signal 12: freigegeben durch Block 2, Vrij"},
        TriggerCase{"BlockReached",
                    [](RouteRecord& r) {
                        r.ReleaseMode = RELEASE_BLOCK_REACHED;
                        // State 0 of block 1 means free and does not count as reached, state 1
                        // does. The log calls it Block 2, one higher.
                        r.ReleaseParameter = 1;
                    },
                    [](RIJWEGEN& r, int64_t, bool early) { r.ReleaseByBlock(1, early ? 0 : 1); },
                    "Fahrstrasse von Signal 11 nach Signal 12: freigegeben durch Block 2, "
                    "Bereikt"},
        TriggerCase{
            "TurnoutMoved", [](RouteRecord&) {},
            [](RIJWEGEN& r, int64_t, bool early) { r.OnTurnoutMoved(0, 3, early ? 0 : 255); },
            "Fahrstrasse von Signal 11 nach Signal 12: freigegeben durch Weiche 1 (255)"},
        TriggerCase{"Time",
                    [](RouteRecord& r) {
                        r.ReleaseMode = RELEASE_BY_TIME;
                        // In seconds, against a clock in milliseconds: the route still stands
                        // 10000 after the lock and goes at 10001.
                        r.ReleaseParameter = 10;
                    },
                    [](RIJWEGEN& r, int64_t now, bool early) {
                        r.ReleaseByTime(now + (early ? 10000 : 10001));
                    },
                    "Fahrstrasse von Signal 11 nach Signal 12: freigegeben durch Zeit"}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

class RouteTimers : public RouteFixture {};

TEST_F(RouteTimers, AdvanceOnceTheTurnoutsArrive) {
    Route(0).Macro = 3;
    ASSERT_EQ(Request(0), ROUTE_SET);
    // The turnouts have not yet reported their position, so the signal must stay at stop and the
    // macro must wait.
    routes_.Tick(now_);
    EXPECT_EQ(Listed(S10)->State, ROUTE_LOCKED);
    EXPECT_TRUE(macros_.started.empty());

    Arrive();
    // One tick takes one step: this one clears the signal and starts the macro, the next brings
    // the route into service.
    routes_.Tick(now_);
    EXPECT_EQ(Listed(S10)->State, ROUTE_SIGNAL_CLEARED);
    EXPECT_EQ(turnouts_.GetPosition(S10), 1);
    EXPECT_EQ(Mark(S10), BRS_TRAIN);
    EXPECT_EQ(macros_.started, std::vector<int>{3});
    routes_.Tick(now_);
    EXPECT_EQ(Listed(S10)->State, ROUTE_IN_SERVICE);
    EXPECT_TRUE(routes_.IsRouteSignalled(&Route(0)));

    // Released: the start signal back at stop.
    routes_.ReleaseToGoal(S11, false);
    EXPECT_EQ(turnouts_.GetPosition(S10), 0);
    EXPECT_EQ(Mark(S10), BRS_NONE);
}

TEST_F(RouteTimers, EntrySignalWithoutItsOverlapShowsHp2) {
    // The route is still set, but without its overlap, and the entry signal then goes to position
    // 2 instead of 1.
    blocks_.occupied[3] = true;
    ASSERT_EQ(Request(0), ROUTE_SET);
    Arrive();
    routes_.Tick(now_);
    EXPECT_EQ(turnouts_.GetPosition(S10), 2);
}

TEST_F(RouteTimers, TimeReleaseCountsFromTheLock) {
    Route(0).ReleaseMode = RELEASE_BY_TIME;
    Route(0).ReleaseParameter = 10;
    ASSERT_EQ(Request(0), ROUTE_SET);
    // The route was locked at 1000, so it outlasts the tick at 11000 and ends with the one at
    // 11001.
    routes_.Tick(now_ + 10000);
    EXPECT_EQ(routes_.ActiveCount(), 1u);
    routes_.Tick(now_ + 10001);
    EXPECT_EQ(routes_.ActiveCount(), 0u);
}

TEST_F(RouteTimers, StartSignalDropsAsTheBlockSays) {
    // An ASSERT inside a lambda leaves only the lambda; the test itself would go on.
    const auto clear = [&] {
        Arrive();
        routes_.Tick(now_);
        ASSERT_EQ(turnouts_.GetPosition(S10), 1);
    };
    // Set for block 0, where the train starts, not for the block it enters.
    blocks_.dropsAfterLeaving[0] = true;
    ASSERT_EQ(Request(0), ROUTE_SET);
    clear();
    // A train entering block 1 leaves the signal to the block; a vacancy fault does not.
    routes_.ReleaseByBlock(1, 2);
    EXPECT_EQ(turnouts_.GetPosition(S10), 1);
    blocks_.trackFault[1] = true;
    routes_.ReleaseByBlock(1, 2);
    EXPECT_EQ(turnouts_.GetPosition(S10), 0);
    // Dropping the signal does not release the route.
    EXPECT_EQ(routes_.ActiveCount(), 1u);

    // A trailed path turnout stops the train at once, too.
    turnouts_.SetTurnoutPosition(S10, 1, false, true);
    // The turnout store tells the routes, its neighbour from the fixture, and they drop the
    // signal.
    turnouts_.SetTrailed(T0, true);
    EXPECT_EQ(turnouts_.GetPosition(S10), 0);
}

TEST_F(RouteTimers, OverlapGivenUpBeforeTheNextRouteLeaves) {
    ASSERT_EQ(Request(0), ROUTE_SET);
    EXPECT_TRUE(routes_.FindActiveByOverlap(S11));
    routes_.ReleaseOverlap(S11);
    EXPECT_FALSE(routes_.FindActiveByOverlap(S11));
    EXPECT_EQ(Locks(T2), 0);
    EXPECT_EQ(Mark(T2), BRS_NONE);
    // T2 was given back with the overlap, so this release must not lower its count again.
    routes_.ReleaseToGoal(S11, false);
    EXPECT_TRUE(NoLockLeft());
}

// Two routes hold the "Sperrsignal" SF as flank protection:
//
//   S10 -- T0 -- block 1 --[S11]-- T2 -- block 3    route 0; T2, block 3 and SF its overlap
//   block 2 --[S12]-- block 4 --> key 7             route 3; SF its flank protection
//
// Whichever of route 0's two releases comes first gives its lock back; the other one leaves
// route 3's lock alone.
class RouteSharedFlankSignal : public RouteFixture, public testing::WithParamInterface<bool> {
  protected:
    RouteSharedFlankSignal() {
        // The third field puts SF into the overlap of route 0; in route 3 it is 0, so there SF is
        // flank protection.
        Route(0).Turnouts[3] = {SF, 0, 1, 1, 0};
        RouteRecord& other = Route(3);
        other = TrainRoute(S12, 7, 4, {{SF, 0, 0, 1, 0}});
        other.GoalIsKey = 1;
        // Replaces the start block 0 that TrainRoute enters, since S12 stands at the exit of block
        // 2.
        other.Blocks[0] = {2, RULE_NOT_TESTED, 1, 2};
        routes_.Reset(false);
    }
};

TEST_P(RouteSharedFlankSignal, StaysLockedByTheOtherRoute) {
    const bool overlapFirst = GetParam();
    ASSERT_EQ(Request(0), ROUTE_SET);
    ASSERT_EQ(Request(3), ROUTE_SET);
    // The lock is a count, so both routes can hold SF at the same position.
    EXPECT_EQ(Locks(SF), 2);

    if (overlapFirst) {
        routes_.ReleaseOverlap(S11);
        EXPECT_EQ(Locks(SF), 1);
    }
    routes_.ReleaseToGoal(S11, false);
    // Both orders must end at 1. With the overlap gone first, a second return here would free SF
    // under route 3.
    EXPECT_EQ(Locks(SF), 1);
    EXPECT_EQ(routes_.ActiveCount(), 1u);

    routes_.ReleaseToGoal(7, true);
    EXPECT_TRUE(NoLockLeft());
}

INSTANTIATE_TEST_SUITE_P(Releases, RouteSharedFlankSignal, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OverlapFirst" : "RouteAlone";
                         });

TEST_F(RouteTimers, ARestoredRouteGivesBackTheLocksItHeld) {
    ASSERT_EQ(Request(0), ROUTE_SET);
    // A turnout held by something else besides.
    turnouts_.ChangeRouteLock(T1, true, false);
    BinaryWriter out;
    ASSERT_TRUE(routes_.WriteRunState(out));
    BinaryReader in(out.Bytes());
    // Only the list of routes is replaced; the lock counts in turnouts_ stand as they were. The
    // restored record must therefore know which locks are its own.
    ASSERT_TRUE(routes_.ReadRunState(in));
    routes_.Reset(true);

    routes_.ReleaseOverlap(S11);
    EXPECT_EQ(Locks(T2), 0);
    routes_.ReleaseToGoal(S11, false);
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_EQ(Locks(T0), 0);
    // The outside lock remains, so the release took back one and did not simply clear the count.
    EXPECT_EQ(Locks(T1), 1);
}

// Operator, automatic trains, triggers and timers at once; nothing may stay locked.
TEST_F(RouteTimers, ConcurrentRequestsLeaveNoLock) {
    constexpr int Rounds = 200;
    std::atomic<bool> go{false};
    const auto run = [&](const std::function<void(int)>& step) {
        // The step is copied into the thread, because the argument is gone once run returns. The
        // flag is shared by reference and outlives the threads.
        return std::thread([&go, step] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < Rounds; ++i)
                step(i);
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(run([&](int) {
        routes_.RequestRoute(S10, false, S11, false, false, false, 0, false);
        routes_.ReleaseToGoal(S11, false);
    }));
    // Sets route 1 in even rounds and releases it in odd ones. It shares S10 and T0 with route 0,
    // and T1 with the shunting route.
    threads.push_back(run([&](int i) { routes_.SetRouteByIndex(1, i % 2 == 0, false, "Test"); }));
    threads.push_back(run([&](int i) {
        routes_.RequestRoute(5, true, 6, true, true, false, 0, false);
        routes_.OnTurnoutMoved(T1, 3, i % 3);
    }));
    threads.push_back(run([&](int i) {
        routes_.Tick(now_ + i);
        routes_.BlinkStoredRoutes();
        routes_.ReleaseByBlock(1, i % 3);
    }));
    // Lets the waiting threads start together, so that their rounds overlap.
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    // What is still set depends on the timing, so each goal used above is released once more
    // before counting.
    routes_.ReleaseToGoal(S11, false);
    routes_.ReleaseToGoal(S12, false);
    routes_.ReleaseToGoal(6, true);
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_TRUE(NoLockLeft());
    for (int n : {T0, T1, T2})
        EXPECT_EQ(Mark(n), BRS_NONE) << n;
}

}  // namespace
