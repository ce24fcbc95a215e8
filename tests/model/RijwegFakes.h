/*
 * Builds the bench on which the route tests run: a real turnout store and a real route store
 * joined to fakes for blocks, macros, sensors and command station. The fixture defines a small
 * layout, resets the turnouts and then the routes, and empties the recorded messages. A test then
 * sets the fake's arrays, requests a route, lets the station deliver its commands and ticks the
 * routes, reading locks and marks in between. Options and the logger are global, so the fixture
 * and the log helper put them back when they go.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "model/Log.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "model/WisselFakes.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

// A block store for the routes: plain arrays the test sets, and the commands recorded.
struct FakeRouteBlocks : RouteBlocksInterface {
    // A number outside the table answers like a free, unlocked block instead of indexing past the
    // arrays. Unused route entries carry -1, so such numbers are to be expected.
    bool IsOccupied(int n) const override { return Valid(n) && occupied[n].Load(); }
    bool IsTrackLocked(int n) const override { return Valid(n) && trackLocked[n]; }
    bool IsCentralBlock(int n) const override { return Valid(n) && central[n]; }
    bool IsStationBlock(int n) const override { return Valid(n) && station[n]; }
    bool HasSensors(int n) const override { return Valid(n) && sensors[n]; }
    bool HasCatenary(int n) const override { return Valid(n) && catenary[n]; }
    bool HasTrackFault(int n) const override { return Valid(n) && trackFault[n]; }
    bool SignalDropsAfterLeaving(int n) const override { return Valid(n) && dropsAfterLeaving[n]; }
    bool AllowsBothDirections(int) const override { return true; }
    int GetRouteStatus(int n) const override { return Valid(n) ? status[n].Load() : 0; }
    // 2 means no direction set, for an unknown block too. Against route 0, a block 1 at 0 is
    // refused as wrong direction, while 2 lets the route through.
    int GetDirection(int n) const override { return Valid(n) ? direction[n].Load() : 2; }
    int GetConfiguredDirection(int n) const override { return Valid(n) ? configured[n] : 2; }
    // Direction 2 has no slot in the pair, so it answers -1, as a missing signal does.
    int GetExitSignalForDirection(int n, int d) const override {
        return Valid(n) && (d == 0 || d == 1) ? exitSignal[n][d] : -1;
    }
    // Searches both exits from block 0 upwards, so the lowest block wins: S11 stands in
    // exitSignal[1][1] and gives block 1.
    int FindBlockOfSignal(int signal) const override {
        for (int n = 0; n < BlockCount; ++n)
            if (exitSignal[n][0] == signal || exitSignal[n][1] == signal) return n;
        return -1;
    }
    int GetTrainNumber(int n) const override { return Valid(n) ? train[n].Load() : -1; }

    void SetRouteStatus(int n, int s) override {
        if (!Valid(n)) return;
        // As the block store keeps it: 1 clears a stored mark, 2 and 3 only mark a free block.
        const int present = status[n];
        // Clearing stops below BRS_SHUNTING, so cancelling a stored route can wipe its own 2 or 3
        // but not the mark of a block that a shunting route holds.
        if (s == BRS_CLEAR) {
            if (present < BRS_SHUNTING) status[n] = 0;
        } else if (s == BRS_SETTING || s == BRS_SETTING_LOCKED) {
            if (present == 0) status[n] = s;
        } else {
            // Other marks overwrite whatever is there. That lets a set route take over a block
            // held as flank, and lets a release write 0.
            status[n] = s;
        }
    }
    void SetDirection(int n, int d) override {
        if (Valid(n)) direction[n] = d;
    }
    bool ClaimLineDirection(int n, bool, bool checkOnly, int, bool) override {
        // Several threads may drive the routes at once, and push_back on a shared vector needs the
        // lock.
        std::lock_guard guard(mutex);
        (checkOnly ? lineChecks : lineClaims).push_back(n);
        // Refuses the check and the claim alike; the call is recorded either way.
        return !lineRefused;
    }
    void ReleaseCentralBlocks(int n, int, bool) override {
        std::lock_guard guard(mutex);
        centralReleases.push_back(n);
    }
    void ZetTreinNummer(int n, int number, const char*) override {
        if (Valid(n)) train[n] = number;
    }

    static bool Valid(int n) { return n >= 0 && n < BlockCount; }

    // The setters above change status, direction and train while routes run, perhaps from several
    // threads, hence the atomic elements. The plain arrays are written by the test body alone.
    std::array<RelaxedAtomic<bool>, BlockCount> occupied{};
    std::array<bool, BlockCount> trackLocked{};
    std::array<bool, BlockCount> central{};
    std::array<bool, BlockCount> station{};
    std::array<bool, BlockCount> sensors{};
    std::array<bool, BlockCount> catenary{};
    std::array<bool, BlockCount> trackFault{};
    std::array<bool, BlockCount> dropsAfterLeaving{};
    std::array<RelaxedAtomic<int>, BlockCount> status{};
    // Zero-filled elements would mean direction 0, a real one, so the start value has to be
    // written out.
    std::array<RelaxedAtomic<int>, BlockCount> direction = Filled(2);
    std::array<int, BlockCount> configured = Plain(2);
    // 0 is a valid element number (T0), so a missing signal must be -1.
    std::array<std::array<int, 2>, BlockCount> exitSignal = NoSignals();
    // Train numbers count from 0 as well: train 7 is logged as "Zug 8". An empty block therefore
    // holds -1.
    std::array<RelaxedAtomic<int>, BlockCount> train = Filled(-1);
    bool lineRefused = false;
    std::mutex mutex;
    std::vector<int> lineChecks;
    std::vector<int> lineClaims;
    std::vector<int> centralReleases;

  private:
    static std::array<RelaxedAtomic<int>, BlockCount> Filled(int value) {
        std::array<RelaxedAtomic<int>, BlockCount> values;
        for (auto& v : values)
            v = value;
        return values;
    }
    static std::array<int, BlockCount> Plain(int value) {
        std::array<int, BlockCount> values;
        values.fill(value);
        return values;
    }
    static std::array<std::array<int, 2>, BlockCount> NoSignals() {
        std::array<std::array<int, 2>, BlockCount> values;
        for (auto& pair : values)
            pair = {-1, -1};
        return values;
    }
};

struct RecordingMacros : MacroStarterInterface {
    // Keeps the numbers in starting order, so a test can compare the whole list and notice a macro
    // started twice.
    void StartMacro(int macro, bool) override { started.push_back(macro); }
    std::vector<int> started;
};

// The global log switched on for the route lines; Texts() are those lines without the time.
class RouteLog {
  public:
    RouteLog() { Logger.On(LOG_STR, {}, (folder_ / "Quorailix.log").string()); }
    // Runs before folder_ is destroyed, so logging ends while its folder still exists.
    ~RouteLog() { Logger.Off(); }
    // Reads the file afresh on each call. The whole remainder after the label must equal the text;
    // a line that merely contains it does not count.
    bool Has(const std::string& text) const {
        std::ifstream in(folder_ / "Quorailix.log");
        const std::string label = "  STR  ";
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(label);
            if (at != std::string::npos && line.substr(at + label.size()) == text) return true;
        }
        return false;
    }

  private:
    ScratchFolder folder_{"routelog"};
};

// A small station, all on a real turnout store:
//
//   block 0 --[S10]-- T0 --+-- block 1 (track 1) --[S11]-- T2 -- block 3 (overlap)
//                          |
//                          T1 -- block 2 (track 2) --[S12]
//
// Route 0: S10 -> S11 over T0 straight, T1 as flank protection, T2 and block 3 as overlap.
// Route 1: S10 -> S12 over T0 and T1 diverging. Route 2: a shunting route from key 5 to key
// 6 over T1. Turnout T0 is occupied while sensor 100 is on. SF, a "Sperrsignal", is in no
// route until a test puts it into one as a flank-protection signal.
class RouteFixture : public testing::Test {
  public:
    // Public, so that the rows of table tests can name them.
    static constexpr int T0 = 0, T1 = 1, T2 = 2;
    // Elements count from 0 here, but messages and log lines show one more: S10 appears as "Signal
    // 11", T0 as "Weiche 1".
    static constexpr int S10 = 10, S11 = 11, S12 = 12;
    static constexpr int SF = 13;
    static constexpr int T0Sensor = 100;

  protected:
    RouteFixture() {
        Options = OPTIES();
        Options.ExpertMode = 0;
        // With this style a route that cannot be set is refused. The tests of the route memory
        // switch to Domino or Iltis, where it is stored instead.
        Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Lorenz);
        turnouts_.SetNeighbours({nullptr, &routes_, &sensors_, nullptr, nullptr, nullptr});
        turnouts_.SetCommandStation(0, &station_);
        routes_.SetNeighbours({&blocks_, nullptr, &macros_, nullptr, nullptr});
        for (int t : {T0, T1, T2})
            DefineTurnout(t, TURNOUT_SIMPLE);
        DefineTurnout(S10, TURNOUT_ENTRY_SIGNAL);
        DefineTurnout(S11, TURNOUT_BLOCK_SIGNAL);
        DefineTurnout(S12, TURNOUT_BLOCK_SIGNAL);
        DefineTurnout(SF, TURNOUT_SPERRSIGNAL);
        // Works on a copy of the record, so the sensor takes effect only through SetRecord.
        WISSELGEGEVENS t0 = turnouts_.GetRecord(T0);
        t0.OccupancySensor = T0Sensor;
        turnouts_.SetRecord(T0, t0);
        blocks_.exitSignal[0][1] = S10;
        blocks_.exitSignal[1][1] = S11;
        blocks_.exitSignal[2][1] = S12;
        // In an entry the second field marks the path, the third the overlap, and the last is the
        // position. {T1, 0, 0, 1, 0} is neither path nor overlap, hence flank protection at
        // position 0.
        Route(0) = TrainRoute(S10, S11, 1, {{T0, 1, 0, 1, 0}, {T1, 0, 0, 1, 0}, {T2, 0, 1, 1, 0}});
        Route(0).Blocks[2] = {3, RULE_OVERLAP_BLOCK, 1, 1};
        Route(1) = TrainRoute(S10, S12, 2, {{T0, 1, 0, 1, 1}, {T1, 1, 0, 1, 1}});
        RouteRecord& shunting = Route(2);
        shunting.InUse = 1;
        shunting.Type = 1;
        shunting.Start = 5;
        // Start and goal are keys, so StartSignal keeps its default of -1.
        shunting.StartIsKey = 1;
        shunting.Goal = 6;
        shunting.GoalIsKey = 1;
        shunting.Turnouts[0] = {T1, 1, 0, 1, 1};
        shunting.Blocks[1] = {2, RULE_NOT_TESTED, 1, 2};
        Options.TurnoutInitialisation = 2;
        turnouts_.Reset(true, false);
        // Must follow the definitions: TrainRoute leaves GoalBlock and GoalDirection unset, and
        // tests read both as 1 for route 0 afterwards.
        routes_.Reset(false);
        window_.posted.clear();
    }
    ~RouteFixture() override { Options = OPTIES(); }

    void DefineTurnout(int n, int type) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(type));
        record.Addresses[0] = static_cast<int16_t>(n + 1);
        turnouts_.SetRecord(n, record);
    }

    static RouteRecord TrainRoute(int start, int goal, int block,
                                  std::initializer_list<RouteTurnoutEntry> entries) {
        RouteRecord r;
        r.InUse = 1;
        r.Start = static_cast<int16_t>(start);
        r.StartSignal = static_cast<int16_t>(start);
        r.Goal = static_cast<int16_t>(goal);
        r.Aspect = 1;
        // Copies without a bounds check, so the entries must fit into Turnouts; the rest keep
        // their defaults.
        std::copy(entries.begin(), entries.end(), r.Turnouts.begin());
        // Assumes a start in block 0. A route from S12 has to replace this entry with block 2.
        r.Blocks[0] = {0, RULE_NOT_TESTED, 1, 2};
        r.Blocks[1] = {static_cast<int16_t>(block), RULE_MUST_BE_FREE, 1, 1};
        return r;
    }

    // GetRoute answers nullptr from 512 on, so n must lie in 0 to 511.
    RouteRecord& Route(int n) { return *routes_.GetRoute(n); }
    // Passes the ends of the route, not its index. If two definitions share ends and type, the
    // store may pick the other one.
    int Request(int route, int mode = 0, bool report = true) {
        const RouteRecord& r = Route(route);
        return routes_.RequestRoute(r.Start, r.StartIsKey, r.Goal, r.GoalIsKey, r.IsShunting(),
                                    false, mode, report);
    }
    // The station takes every command; the turnouts are then in position.
    void Arrive() {
        station_.Drain(turnouts_);
        for (int n : {T0, T1, T2, S10, S11, S12, SF}) {
            const WISSELGEGEVENS& r = turnouts_.GetRecord(n);
            // Handing back the present lock count keeps the arrival from dropping locks that a
            // route holds.
            turnouts_.SetStateWithoutCommand(n, r.RequestedPosition, r.RouteLockCount);
        }
    }
    int Locks(int n) const { return turnouts_.GetRecord(n).RouteLockCount; }
    int Mark(int n) const { return turnouts_.GetRouteStatus(n); }
    // Gives a copy, empty if no active route starts there. Ask again after each Tick, since an
    // earlier copy does not follow the state.
    std::optional<RouteRecord> Listed(int start, bool isKey = false) const {
        return routes_.FindActiveFromStart(start, isKey);
    }
    bool NoLockLeft() const {
        for (int n : {T0, T1, T2, S10, S11, S12, SF})
            if (Locks(n) != 0) return false;
        return true;
    }

    // Milliseconds. Starting above 0 lets a test tell a real LockTime from an unset one.
    int64_t now_ = 1000;
    RecordingMainWindow window_;
    FakeTurnoutSensors sensors_;
    RecordingStation station_{0};
    WISSELS turnouts_;
    FakeRouteBlocks blocks_;
    RecordingMacros macros_;
    // Declared last, because it is built on turnouts_ and reads now_ through the clock function.
    RIJWEGEN routes_{turnouts_, [this] { return now_; }};
};
