/*
 * Checks the way from a request to a locked route, and the refusals along it. The tables prepare
 * one obstacle each, request or check route 0 or 1, and compare the result code, the text and the
 * locks. A refusal can end in a message box, in the messages window, or, with a style that has a
 * route memory, in a stored route which a later tick sets. Whatever the outcome, a refused or
 * stored route may hold no locks, and a set one must give back exactly its own.
 */
#include <gtest/gtest.h>

#include "support/CaseNames.h"

#include <functional>
#include <string>

#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/RijwegFakes.h"

namespace {

// --- The check chain's refusals, as the operator meets them ---

struct RefusalCase : NamedCase {
    // Brings in a single obstacle; the rest of the layout stays as the fixture left it, so the
    // refusal can have no other cause.
    std::function<void(WISSELS&, FakeRouteBlocks&, FakeTurnoutSensors&)> setup;
    // The plain values behind the ROUTE_ names: an occupied block gives -3, which is
    // ROUTE_BLOCK_OCCUPIED, and a wrong direction -4, ROUTE_WRONG_DIRECTION.
    int result;
    const char* statusText;
    // Index into the message table. Several refusals share one text: the turnout and start signal
    // cases use 64 and differ in the number shown.
    int message;
    int shown;  // the number the message names
};

class RouteRefusals : public RouteFixture, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RouteRefusals, RefuseWithTheirText) {
    const RefusalCase& c = GetParam();
    c.setup(turnouts_, blocks_, sensors_);
    // Queued beforehand, since the box opens inside the request. For an occupied block the answer
    // matters: Ok would set the route.
    window_.AnswerNext(MessageResult::Cancel);

    EXPECT_EQ(Request(0), c.result);

    // The refusal is written into the definition itself, not just into the box.
    EXPECT_EQ(Route(0).StatusText(), c.statusText);
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text, FormatText(GetMessageText(c.message).c_str(),
                                                "von Signal 11 nach Signal 12", c.shown));
    EXPECT_EQ(window_.boxes[0].caption, "Fahrstraße");
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_TRUE(NoLockLeft());
}

// A check of a copy that is neither shown nor stored answers as the written one does.
TEST_P(RouteRefusals, GiveTheSameAnswerWithoutText) {
    GetParam().setup(turnouts_, blocks_, sensors_);
    RouteRecord copy = Route(0);
    // A marker that no check would write, so a skipped text can be told from one that was written.
    copy.SetStatusText("unchanged");
    int skippedAt = -1;
    int writtenAt = -1;

    // The index of the refusing entry must come out the same as well, so a caller can rely on it
    // without the text.
    const int skipped = routes_.CheckRoute(copy, false, false, &skippedAt, RefusalText::Skip);
    const int written = routes_.CheckRoute(Route(0), false, false, &writtenAt);

    EXPECT_EQ(skipped, written);
    EXPECT_EQ(skippedAt, writtenAt);
    EXPECT_EQ(copy.StatusText(), "unchanged");
    EXPECT_EQ(Route(0).StatusText(), GetParam().statusText);
    // A check alone takes no locks, so nothing has to be released after it.
    EXPECT_TRUE(NoLockLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Chain, RouteRefusals,
    testing::Values(
        RefusalCase{"LockedInWrongPosition",
                    [](WISSELS& t, FakeRouteBlocks&, FakeTurnoutSensors&) {
                        // Route 0 needs T0 at 0. Locked at 1 it cannot be thrown, whereas a lock
                        // at 0 would not be in the wrong position.
                        t.SetStateWithoutCommand(0, 1, 0);
                        t.SetLocked(0, true);
                    },
                    -1, "Weiche 1 verriegelt in falscher Stellung", 64, 1},
        RefusalCase{"OccupiedTurnout",
                    [](WISSELS&, FakeRouteBlocks&, FakeTurnoutSensors& s) { s.on[100] = true; }, -1,
                    "Weiche 1 besetzt in falscher Stellung", 64, 1},
        RefusalCase{"FlankInOtherRoute",
                    [](WISSELS& t, FakeRouteBlocks&, FakeTurnoutSensors&) {
                        // T1 is flank protection at 0 in route 0. It lies at 1 and carries the
                        // mark of another route, so it may not be moved.
                        t.SetStateWithoutCommand(1, 1, 0);
                        t.SetRouteStatus(1, BRS_TRAIN);
                    },
                    -1, "Weiche 2 schon in anderer FS", 64, 2},
        RefusalCase{
            "StartSignalLocked",
            [](WISSELS& t, FakeRouteBlocks&, FakeTurnoutSensors&) { t.SetLocked(10, true); }, -1,
            "Signal 11 gesperrt", 64, 11},
        RefusalCase{"StartSignalInRoute",
                    [](WISSELS& t, FakeRouteBlocks&, FakeTurnoutSensors&) {
                        // The mark is on the signal itself; no active route starts there, so this
                        // is refused by the check and not as ROUTE_START_ACTIVE.
                        t.SetRouteStatus(10, BRS_TRAIN);
                    },
                    -1, "Signal 11 schon in FS", 64, 11},
        RefusalCase{"BlockInOtherRoute",
                    [](WISSELS&, FakeRouteBlocks& b, FakeTurnoutSensors&) { b.status[1] = 6; }, -6,
                    "Block 2 schon in anderer FS", 127, 2},
        RefusalCase{"BlockOccupied",
                    [](WISSELS&, FakeRouteBlocks& b, FakeTurnoutSensors&) { b.occupied[1] = true; },
                    -3, "Block 2 besetzt", 65, 2},
        RefusalCase{
            "TrackLocked",
            [](WISSELS&, FakeRouteBlocks& b, FakeTurnoutSensors&) { b.trackLocked[1] = true; }, -2,
            "Block 2 gesperrt", 91, 2},
        RefusalCase{"WrongDirection",
                    [](WISSELS&, FakeRouteBlocks& b, FakeTurnoutSensors&) { b.direction[1] = 0; },
                    -4, "Block 2 falsche Fahrtrichtung", 100, 2},
        RefusalCase{"LineAheadRefuses",
                    [](WISSELS&, FakeRouteBlocks& b, FakeTurnoutSensors&) { b.lineRefused = true; },
                    -4, "Block 2 falsche Fahrtrichtung", 100, 2}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

class RouteSetting : public RouteFixture {};

TEST_F(RouteSetting, LocksMarksAndHandsOnTheTrain) {
    // Train 7 stands in the start block and must turn up in block 1 once the route is set. The log
    // counts from 1 and says "Zug 8".
    blocks_.train[0] = 7;
    blocks_.sensors[1] = true;
    RouteLog log;

    EXPECT_EQ(Request(0), ROUTE_SET);

    EXPECT_TRUE(window_.boxes.empty());
    EXPECT_EQ(Route(0).StatusText(), "Fahrstraße nach 12 festgelegt");
    const std::optional<RouteRecord> listed = Listed(S10);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->State, ROUTE_LOCKED);
    // The time of now_, from which a release by time counts.
    EXPECT_EQ(listed->LockTime, 1000u);
    EXPECT_TRUE(listed->OverlapActive);
    // Path, flank and overlap are locked; path and active overlap carry the train mark.
    EXPECT_EQ(Locks(T0), 1);
    EXPECT_EQ(Locks(T1), 1);
    EXPECT_EQ(Locks(T2), 1);
    EXPECT_EQ(turnouts_.GetPosition(T0), 0);
    EXPECT_EQ(Mark(T0), BRS_TRAIN);
    // Flank protection is locked but not marked, as the train does not run over it.
    EXPECT_EQ(Mark(T1), BRS_NONE);
    EXPECT_EQ(Mark(T2), BRS_TRAIN);
    EXPECT_EQ(blocks_.status[0], BRS_TRAIN);
    EXPECT_EQ(blocks_.status[1], BRS_TRAIN);
    // The overlap block is marked as flank although the overlap turnout T2 carries the train mark.
    EXPECT_EQ(blocks_.status[3], BRS_FLANK);
    EXPECT_EQ(blocks_.direction[1], 1);
    EXPECT_EQ(blocks_.train[1], 7);
    EXPECT_TRUE(log.Has("Fahrstrasse von Signal 11 nach Signal 12: Zug 8 weitergegeben."));
    EXPECT_TRUE(log.Has("Fahrstrasse von Signal 11 nach Signal 12 eingestellt"));

    // A second route from the same start.
    EXPECT_EQ(Request(1), ROUTE_START_ACTIVE);
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text,
              "In Fahrstraße von Signal 11 nach Signal 13: Startsignal 11 schon in anderer "
              "Fahrstraße.");
}

TEST_F(RouteSetting, NoDefinitionGoesToTheMessagesWindow) {
    // Routes to S11 and S12 exist, but none from one to the other. The numbers in the text are one
    // higher.
    EXPECT_EQ(routes_.RequestRoute(S11, false, S12, false, false, false, 0, true), -2);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Keine Fahrstrasse von 12 nach 13");
    EXPECT_EQ(window_.messages[0].level, 2);
    EXPECT_TRUE(window_.boxes.empty());
}

TEST_F(RouteSetting, OccupiedTrackOnlyWhenTheOperatorSaysSo) {
    blocks_.occupied[1] = true;
    window_.AnswerNext(MessageResult::Cancel);
    // Cancel turns the question into a refusal that leaves nothing locked.
    EXPECT_EQ(Request(0), ROUTE_BLOCK_OCCUPIED);
    EXPECT_EQ(window_.boxes.back().icon, MessageIcon::Question);
    EXPECT_TRUE(NoLockLeft());

    window_.AnswerNext(MessageResult::Ok);
    EXPECT_EQ(Request(0), ROUTE_SET);
    ASSERT_TRUE(Listed(S10));
    // After the operator's Ok the state is the ordinary ROUTE_LOCKED, not ROUTE_LOCKED_OCCUPIED as
    // with mode 2.
    EXPECT_EQ(Listed(S10)->State, ROUTE_LOCKED);
    // One box for each request: the answer Ok does not lead to a second question.
    EXPECT_EQ(window_.boxes.size(), 2u);
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(RouteSetting, ExpertModeAsksNothing) {
    Options.ExpertMode = 1;
    blocks_.occupied[1] = true;
    // The same refusal as without expert mode, but it goes to the messages window and waits for no
    // answer.
    EXPECT_EQ(Request(0), ROUTE_BLOCK_OCCUPIED);
    EXPECT_TRUE(window_.boxes.empty());
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "In Fahrstraße von Signal 11 nach Signal 12 ist Block 2 besetzt.");

    // Mode 2 sets into the occupied track, locked as such.
    EXPECT_EQ(Request(0, 2), ROUTE_SET);
    EXPECT_EQ(Listed(S10)->State, ROUTE_LOCKED_OCCUPIED);
}

TEST_F(RouteSetting, OccupiedOverlapStillTestsTheRest) {
    blocks_.occupied[3] = true;
    // Two findings at once. The occupied overlap alone would let the route go, so the check may
    // not stop there and has to find the wrong direction in block 1.
    blocks_.direction[1] = 0;
    EXPECT_EQ(routes_.CheckRoute(Route(0), false, false), ROUTE_WRONG_DIRECTION);

    blocks_.direction[1] = 2;
    // Not a refusal: the request that follows sets the route and leaves the overlap out.
    EXPECT_EQ(routes_.CheckRoute(Route(0), false, false), ROUTE_WITHOUT_OVERLAP);
    EXPECT_EQ(Request(0), ROUTE_SET);
    EXPECT_FALSE(Listed(S10)->OverlapActive);
    // With the overlap inactive T2 is neither locked nor marked, so another route can use it.
    EXPECT_EQ(Locks(T2), 0);
    EXPECT_EQ(Mark(T2), BRS_NONE);
}

// --- Commands the check did not foresee: which refusals stop the route ---

constexpr int T0 = RouteFixture::T0, T1 = RouteFixture::T1, T2 = RouteFixture::T2;
// Short names at namespace scope, because the rows below are written outside the fixture class.
constexpr int SF = RouteFixture::SF;

struct ThrowCase : NamedCase {
    int route;
    std::function<void(WISSELS&, FakeTurnoutSensors&, RouteRecord& route)> setup;
    int result;
    // Compared only if the result is not ROUTE_SET; the rows that set the route leave it empty.
    const char* refusal;          // the status text of a refused route
    std::array<int, 4> lockedBy;  // the route's own locks on T0, T1, T2 and SF while it is set
};

class RouteThrowing : public RouteFixture, public testing::WithParamInterface<ThrowCase> {};

TEST_P(RouteThrowing, GoesOnlyWithItsPathAndFlankSignals) {
    const ThrowCase& c = GetParam();
    // Gets the route as well, so that a row can add SF to it before the request.
    c.setup(turnouts_, sensors_, Route(c.route));
    const std::array<int, 4> elements = {T0, T1, T2, SF};
    std::array<int, 4> before{};
    // A row may already have locked a turnout itself, so the counts are compared with these and
    // not with 0.
    for (size_t k = 0; k < elements.size(); ++k)
        before[k] = Locks(elements[k]);

    // Without a report no box opens, so no answer has to be queued.
    EXPECT_EQ(Request(c.route, 0, false), c.result);

    if (c.result == ROUTE_SET) {
        ASSERT_TRUE(Listed(S10));
        EXPECT_EQ(Listed(S10)->State, ROUTE_LOCKED);
    } else {
        EXPECT_EQ(Route(c.route).StatusText(), c.refusal);
        EXPECT_EQ(routes_.ActiveCount(), 0u);
        // T0 comes before the refusing element in both refused routes, so a mark made there would
        // have to be undone.
        EXPECT_EQ(Mark(T0), BRS_NONE);
    }
    for (size_t k = 0; k < elements.size(); ++k)
        EXPECT_EQ(Locks(elements[k]), before[k] + c.lockedBy[k]) << elements[k];

    // The release gives back exactly the locks the route took.
    routes_.ReleaseToGoal(Route(c.route).Goal, false);
    for (size_t k = 0; k < elements.size(); ++k)
        EXPECT_EQ(Locks(elements[k]), before[k]) << elements[k];
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RouteThrowing,
    testing::Values(
        // The check does not see a trailed turnout; its command refuses.
        ThrowCase{"PathTurnout",
                  1,
                  [](WISSELS& t, FakeTurnoutSensors&, RouteRecord&) { t.SetTrailed(T1, true); },
                  ROUTE_TURNOUT_CONFLICT,
                  "Weiche 2 verriegelt in falscher Stellung",
                  {0, 0, 0, 0}},
        ThrowCase{"FlankSignal",
                  0,
                  [](WISSELS& t, FakeTurnoutSensors&, RouteRecord& r) {
                      // As flank protection SF has to show 0. The next two lines lock it at 1, and
                      // unlike a refusing flank turnout this stops the route.
                      r.Turnouts[3] = {SF, 0, 0, 1, 0};
                      t.SetStateWithoutCommand(SF, 1, 0);
                      t.SetLocked(SF, true);
                  },
                  ROUTE_TURNOUT_CONFLICT,
                  "Weiche 14 verriegelt in falscher Stellung",
                  {0, 0, 0, 0}},
        // In position but occupied, and held by another route: the check lets it pass, the
        // command refuses, and the route goes without taking its lock.
        ThrowCase{"FlankTurnout",
                  0,
                  [](WISSELS& t, FakeTurnoutSensors& s, RouteRecord&) {
                      WISSELGEGEVENS record = t.GetRecord(T1);
                      record.OccupancySensor = 101;
                      // The record is a copy; without this call T1 would keep no sensor and the
                      // command would not refuse.
                      t.SetRecord(T1, record);
                      s.on[101] = true;
                      // The lock of another route: T1 counts 1 before, during and after, so the
                      // route's own share in the row is 0.
                      t.ChangeRouteLock(T1, true, false);
                  },
                  ROUTE_SET,
                  "",
                  {1, 0, 1, 0}},
        ThrowCase{"OverlapTurnout",
                  0,
                  [](WISSELS& t, FakeTurnoutSensors&, RouteRecord&) { t.SetTrailed(T2, true); },
                  ROUTE_SET,
                  "",
                  {1, 1, 0, 0}},
        ThrowCase{"NothingRefuses",
                  0,
                  [](WISSELS&, FakeTurnoutSensors&, RouteRecord& r) {
                      // The counterpart of the FlankSignal row: SF is free to stand at 0, so it is
                      // locked along with the three turnouts.
                      r.Turnouts[3] = {SF, 0, 0, 1, 0};
                  },
                  ROUTE_SET,
                  "",
                  {1, 1, 1, 1}}),
    [](const testing::TestParamInfo<ThrowCase>& info) { return info.param.name; });

// --- Block marks in every route state ---

struct MarkCase : NamedCase {
    int state;
    // The mark asked for. The path block takes it as it is, while the overlap block may get a
    // different one.
    int status;
    int before;   // the blocks' marks before
    int path;     // route 0's track block afterwards
    int overlap;  // its overlap block afterwards
};

class RouteBlockMarks : public RouteFixture, public testing::WithParamInterface<MarkCase> {};

TEST_P(RouteBlockMarks, OverlapBlocksAreFlankWhileTheRouteIsNotFree) {
    const MarkCase& c = GetParam();
    // Both blocks start with the same mark, so a difference afterwards comes from their part in
    // the route.
    blocks_.status[1] = c.before;
    blocks_.status[3] = c.before;
    // Sets the state directly instead of running the route up to it, because MarkBlocks goes by
    // the record it is given.
    Route(0).State = static_cast<uint8_t>(c.state);

    routes_.MarkBlocks(Route(0), c.status);

    EXPECT_EQ(blocks_.status[1], c.path);
    EXPECT_EQ(blocks_.status[3], c.overlap);
}

// The overlap ends as BRS_NONE in two rows, the free route and the cancelled one. In the others it
// becomes BRS_FLANK, whichever mark was asked for: BRS_SHUNTING on the path still gives BRS_FLANK
// on the overlap.
INSTANTIATE_TEST_SUITE_P(
    States, RouteBlockMarks,
    testing::Values(
        MarkCase{"Free", ROUTE_FREE, BRS_NONE, BRS_TRAIN, BRS_NONE, BRS_NONE},
        MarkCase{"StoredShunting", ROUTE_STORED, BRS_SETTING, BRS_NONE, BRS_SETTING, BRS_FLANK},
        MarkCase{"StoredTrain", ROUTE_STORED, BRS_SETTING_LOCKED, BRS_NONE, BRS_SETTING_LOCKED,
                 BRS_FLANK},
        // A cancelled stored route asks to clear its marks, the overlap's too.
        MarkCase{"StoredCancelled", ROUTE_STORED, BRS_CLEAR, BRS_FLANK, BRS_NONE, BRS_NONE},
        MarkCase{"Throwing", ROUTE_THROWING, BRS_TRAIN, BRS_NONE, BRS_TRAIN, BRS_FLANK},
        MarkCase{"Thrown", ROUTE_THROWN, BRS_TRAIN, BRS_NONE, BRS_TRAIN, BRS_FLANK},
        MarkCase{"LockedIntoOccupied", ROUTE_LOCKED_OCCUPIED, BRS_TRAIN, BRS_NONE, BRS_TRAIN,
                 BRS_FLANK},
        MarkCase{"LockedShunting", ROUTE_LOCKED, BRS_SHUNTING, BRS_NONE, BRS_SHUNTING, BRS_FLANK},
        MarkCase{"WaitingForOperator", ROUTE_WAITING_OPERATOR, BRS_TRAIN, BRS_NONE, BRS_TRAIN,
                 BRS_FLANK},
        MarkCase{"SignalCleared", ROUTE_SIGNAL_CLEARED, BRS_TRAIN, BRS_NONE, BRS_TRAIN, BRS_FLANK},
        MarkCase{"InService", ROUTE_IN_SERVICE, BRS_TRAIN, BRS_NONE, BRS_TRAIN, BRS_FLANK}),
    [](const testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

TEST_F(RouteSetting, AStoredRoutesOverlapBlockLetsAnotherRouteThrough) {
    Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Domino);
    // T0 is locked against the route, which the Domino style answers by storing the route instead
    // of refusing it.
    turnouts_.SetStateWithoutCommand(T0, 1, 0);
    turnouts_.SetLocked(T0, true);
    ASSERT_EQ(Request(0), ROUTE_STORED_IN_MEMORY);
    EXPECT_EQ(blocks_.status[3], BRS_FLANK);

    // S12 to key 7 through the stored route's overlap block.
    RouteRecord& through = Route(3);
    // Block 3, the overlap of the stored route, is here the track block that must be free. The
    // route has no turnouts, so nothing else can hinder it.
    through = TrainRoute(S12, 7, 3, {});
    through.GoalIsKey = 1;
    through.Blocks[0] = {2, RULE_NOT_TESTED, 1, 2};
    // Route 3 was defined after the fixture's reset. This sets the used count to RouteCount, which
    // takes in index 3.
    routes_.ResetUsedCount();
    EXPECT_EQ(Request(3), ROUTE_SET);
    // A flank mark does not refuse the route, and its own mark then replaces it.
    EXPECT_EQ(blocks_.status[3], BRS_TRAIN);
    EXPECT_TRUE(window_.boxes.empty());
}

TEST_F(RouteSetting, RouteMemoryStoresAndSetsLater) {
    Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Domino);
    turnouts_.SetStateWithoutCommand(T0, 1, 0);
    turnouts_.SetLocked(T0, true);

    EXPECT_EQ(Request(0), ROUTE_STORED_IN_MEMORY);
    EXPECT_TRUE(window_.boxes.empty());
    ASSERT_TRUE(Listed(S10));
    EXPECT_EQ(Listed(S10)->State, ROUTE_STORED);
    // While stored, the route shows on turnouts and blocks by its marks alone; the locks come when
    // it is set.
    EXPECT_EQ(Mark(T0), BRS_SETTING_LOCKED);
    EXPECT_EQ(blocks_.status[1], BRS_SETTING_LOCKED);
    EXPECT_TRUE(NoLockLeft());

    // The stored ends blink between highlights 2 and 3.
    window_.posted.clear();
    routes_.BlinkStoredRoutes();
    routes_.BlinkStoredRoutes();
    const auto flagsOf = [&](int n) {
        std::vector<int> flags;
        for (const auto& p : window_.posted)
            if (p.message == WM_TURNOUT_CHANGED && p.wParam == n) flags.push_back(p.lParam / 2);
        return flags;
    };
    EXPECT_EQ(flagsOf(S10), (std::vector<int>{2, 3}));
    EXPECT_EQ(flagsOf(S11), (std::vector<int>{2, 3}));

    // T0 is still locked, so this attempt must leave the route stored and not drop it.
    routes_.Tick(now_);
    EXPECT_EQ(Listed(S10)->State, ROUTE_STORED);
    turnouts_.SetLocked(T0, false);
    routes_.Tick(now_);
    EXPECT_EQ(Listed(S10)->State, ROUTE_LOCKED);
    // The stored entry itself became the set route; no second one was added beside it.
    EXPECT_EQ(routes_.ActiveCount(), 1u);
    EXPECT_EQ(Locks(T0), 1);
    EXPECT_EQ(Mark(T0), BRS_TRAIN);
}

TEST_F(RouteSetting, CancelledStoreClearsItsMarks) {
    Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Iltis);
    blocks_.occupied[1] = true;
    EXPECT_EQ(Request(0), ROUTE_STORED_IN_MEMORY);
    // Names the goal signal, not the start. The marks must go with the entry, or T0 and block 1
    // would look reserved with no route behind them.
    routes_.CancelStoredRoute(S11);
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_EQ(Mark(T0), BRS_NONE);
    EXPECT_EQ(blocks_.status[1], BRS_NONE);
}

TEST_F(RouteSetting, ReleaseByIndexReleasesTheListedRoute) {
    EXPECT_TRUE(routes_.SetRouteByIndex(0, true, false, "Makro"));
    EXPECT_EQ(routes_.ActiveCount(), 1u);
    // A second set from the same start is refused before anything is thrown.
    EXPECT_FALSE(routes_.SetRouteByIndex(1, true, false, "Makro"));
    EXPECT_EQ(Locks(T0), 1);

    // The same index with false releases the route again.
    EXPECT_TRUE(routes_.SetRouteByIndex(0, false, false, "Makro"));
    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_TRUE(NoLockLeft());
    // The last index is 511; one beyond it answers false.
    EXPECT_FALSE(routes_.SetRouteByIndex(512, true, false, "Makro"));
}

TEST_F(RouteSetting, ShuntingRouteIgnoresOccupancy) {
    // Block 2 is entered in route 2 as RULE_NOT_TESTED, so a train standing there does not hinder
    // the shunting move.
    blocks_.occupied[2] = true;
    EXPECT_EQ(Request(2), ROUTE_SET);
    // Turnout and block carry the shunting mark, so they can be told from those of a train route.
    EXPECT_EQ(Mark(T1), BRS_SHUNTING);
    EXPECT_EQ(blocks_.status[2], BRS_SHUNTING);
}

}  // namespace
