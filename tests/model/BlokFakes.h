/*
 * These fakes take the place of the stores around the block store and feed a small ready-made
 * layout for its tests. They answer queries from public maps and sets that a test fills in, and
 * write down the commands they receive for comparison afterwards. Most recorded commands do not
 * feed back into the answers; a turnout position is the exception. The layout at the end connects
 * them to a real block store on a three-block plan, with a clock that moves only when the test
 * says so. A test configures blocks, calls Start, then drives the store through Sensor and Tick.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "model/BlockNeighbours.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/PlanFixtures.h"

// Stand-ins for the stores the block store talks to.

class FakeBlockTurnouts : public BlockTurnoutsInterface {
  public:
    struct Command {
        int n;
        int position;
        bool force;
        bool operator==(const Command&) const = default;
    };
    struct Marking {
        int n;
        int status;
        bool operator==(const Marking&) const = default;
    };
    struct RouteRequest {
        int signal;
        bool request;
        bool operator==(const RouteRequest&) const = default;
    };

    // A turnout that was neither set by the test nor commanded reads as position 0, which for a
    // signal is stop.
    int GetShownPosition(int n) const override {
        const auto it = shown.find(n);
        return it == shown.end() ? 0 : it->second;
    }
    // There is no delay between the shown and the real position in this fake.
    int GetPosition(int n) const override { return GetShownPosition(n); }
    int GetRouteStatus(int n) const override {
        const auto it = routeStatus.find(n);
        return it == routeStatus.end() ? 0 : it->second;
    }
    bool IsMainSignal(int n) const override { return mainSignals.count(n) > 0; }
    // `standsAt` maps a shunt signal to the main signal it stands at, so being a key in it is what
    // makes a signal a shunt signal.
    bool IsShuntSignal(int n) const override { return standsAt.count(n) > 0; }
    int GetStandsAtSignal(int n) const override {
        const auto it = standsAt.find(n);
        return it == standsAt.end() ? -1 : it->second;
    }
    int FindShuntSignal(int n) const override {
        // Searches the map in reverse, from main to shunt signal. If several stand at the same
        // main signal, the lowest number wins.
        for (const auto& [shunt, main] : standsAt)
            if (main == n) return shunt;
        return -1;
    }
    bool HasAutoSignalTarget(int n) const override { return autoTargets.count(n) > 0; }
    // The key says that the signal has a target, the value whether it is on. The count check comes
    // first because `at` throws on a missing key.
    bool IsAutoSignalOn(int n) const override { return autoTargets.count(n) && autoTargets.at(n); }
    // Position 0 is stop, 1 Hp1, 2 a restricted aspect of `restrictedSpeed`, 3 shunting.
    bool CheckSignalAspect(int n, int* speed, int wanted, bool) const override {
        const int position = GetShownPosition(n);
        const int allowed = position == 1 ? 120 : position == 2 ? restrictedSpeed : 0;
        // The speed is filled in even when the wanted aspect does not match. At position 2 with
        // 254 wanted the answer is true and the speed 40; with 1 wanted it is false and the speed
        // still 40. Positions 0 and 3 give 0.
        if (speed) *speed = allowed;
        switch (wanted) {
            case 252:
                return position == 3;
            case 253:
                return position == 2;
            case 254:
                return position == 1 || position == 2;
            default:
                return position == wanted;
        }
    }
    bool SetTurnoutPosition(int n, int position, bool, bool force) override {
        commands.push_back({n, position, force});
        // The command takes effect at once, so a later query or aspect check sees the new
        // position.
        shown[n] = position;
        return true;
    }
    bool SetRouteStatus(int n, int status) override {
        // Only recorded: GetRouteStatus keeps answering from `routeStatus`, which the test sets
        // itself.
        markings.push_back({n, status});
        return true;
    }
    bool RequestAutoRoute(int n, bool request) override {
        routeRequests.push_back({n, request});
        // The request is noted but reported as not granted, so the caller has to go on as if no
        // route was set.
        return false;
    }
    void MarkStartOnClear(int n) override { startOnClear.push_back(n); }
    void ClearRouteRequest(int n) override { clearedRequests.push_back(n); }

    int restrictedSpeed = 40;
    std::map<int, int> shown;
    std::map<int, int> routeStatus;
    std::set<int> mainSignals;
    std::map<int, int> standsAt;
    std::map<int, bool> autoTargets;
    std::vector<Command> commands;
    std::vector<Marking> markings;
    std::vector<RouteRequest> routeRequests;
    std::vector<int> startOnClear;
    std::vector<int> clearedRequests;
};

class FakeBlockRoutes : public BlockRoutesInterface {
  public:
    struct Start {
        // -1 stands for no signal or no block; a route normally starts at one of the two.
        int signal = -1;
        int block = -1;
    };
    struct Release {
        int block;
        int kind;
        bool operator==(const Release&) const = default;
    };
    bool GetRoute(int r, int& startSignal, int& startBlock) const override {
        const auto it = routes.find(r);
        // For an unknown route both output arguments keep their old values, so the caller must
        // look at the result first.
        if (it == routes.end()) return false;
        startSignal = it->second.signal;
        startBlock = it->second.block;
        return true;
    }
    void ReleaseByBlock(int block, int kind) override { releases.push_back({block, kind}); }
    std::map<int, Start> routes;
    std::vector<Release> releases;
};

class FakeAutoTrains : public AutoTrainsInterface {
  public:
    void ReleaseBlock(int block) override { released.push_back(block); }
    void ActivateBlock(int block) override { activated.push_back(block); }
    // True only for blocks the test put in `handles`. The call itself is not recorded.
    bool StepBlock(int block, int) override { return handles.count(block) > 0; }
    std::vector<int> released;
    std::vector<int> activated;
    std::set<int> handles;
};

class FakeStations : public ShadowStationsInterface {
  public:
    void NotifyEntryOccupied(int block) override { told.push_back(block); }
    std::vector<int> told;
};

// The sensor states as the test sets them; locked, for tests that feed from several threads.
class FakeSensorStates : public SensorStatesInterface {
  public:
    bool IsOccupied(int sensor) const override {
        // Sensors may be set in one thread while the store asks in another, and a set must not be
        // read during an insertion.
        std::lock_guard guard(lock_);
        return on_.count(sensor) > 0;
    }
    void Set(int sensor, bool on) {
        std::lock_guard guard(lock_);
        if (on)
            on_.insert(sensor);
        else
            on_.erase(sensor);
    }

  private:
    // Mutable, because the const query has to lock as well.
    mutable std::mutex lock_;
    std::set<int> on_;
};

// The train list and the timetable.
class FakeTrains : public TrainListInterface, public TimetableLocosInterface {
  public:
    struct Train {
        // 255 means no loco here, the same value GetTableLoco returns for an empty slot.
        int loco = 255;
        int category = 0;
        int maxSpeed = -1;
        int length = 0;
        std::string name;
        bool available = true;
    };
    int GetCategory(int train) const override { return Find(train).category; }
    int GetLoco(int train) const override { return Find(train).loco; }
    int GetMaxSpeed(int train) const override { return Find(train).maxSpeed; }
    int GetLength(int train) const override { return Find(train).length; }
    bool IsTrainAvailable(int train) const override { return Find(train).available; }
    bool IsPassengerCategory(int category) const override {
        return passengerCategories.count(category) > 0;
    }
    // The pointer refers to the stored string and stays valid only as long as the test leaves that
    // train's name alone.
    const char* GetName(int train) const override { return Find(train).name.c_str(); }
    int FindTrainByName(const char* text) const override {
        for (const auto& [index, train] : trains)
            if (train.name.rfind(text, 0) == 0) return index;
        return -1;
    }
    int GetTableLoco(int slot) const override {
        return tableLocos.count(slot) ? tableLocos.at(slot) : 255;
    }
    int FindTableByName(const char* text) const override {
        for (const auto& [slot, name] : tableNames)
            if (name.rfind(text, 0) == 0) return slot;
        return -1;
    }

    std::map<int, Train> trains;
    std::set<int> passengerCategories;
    std::map<int, int> tableLocos;
    std::map<int, std::string> tableNames;

  private:
    const Train& Find(int train) const {
        // Static, so that the reference returned for an unknown train outlives the call. Such a
        // train has no loco and category 0, but counts as available.
        static const Train none;
        const auto it = trains.find(train);
        return it == trains.end() ? none : it->second;
    }
};

// Records every loco command as one line, e.g. "brake stop 3 at 270/0".
class RecordingLocos : public LocoDrivingInterface {
  public:
    // The three speed queries return the same number without converting units, so a test sets one
    // value and must read it in the unit of the query it expects.
    int GetLocoSpeed(int loco) const override { return Speed(loco); }
    int GetLocoSpeedKmh(int loco) const override { return Speed(loco); }
    int GetLocoSpeedCmPerSec(int loco) const override { return Speed(loco); }
    void SetLocoBlock(int loco, int block) override {
        Record("block " + std::to_string(loco) + " " + std::to_string(block));
    }
    bool BrakeToStop(int loco, int, int stopCm, int brakeCm, int) override {
        Record("brake stop " + std::to_string(loco) + " at " + std::to_string(stopCm) + "/" +
               std::to_string(brakeCm));
        // With false the braking command is still recorded, but the caller is told that no braking
        // was computed and has to fall back on its own handling.
        return computesBraking;
    }
    bool BrakeToSpeed(int loco, int, int stopCm, int brakeCm, int kmh, int) override {
        Record("brake " + std::to_string(loco) + " to " + std::to_string(kmh) + " at " +
               std::to_string(stopCm) + "/" + std::to_string(brakeCm));
        return computesBraking;
    }
    void BaanvakSnelheid(int loco, int kmh, int mode, bool, bool immediate) override {
        // The mode is written as a plain number, and " direct" is added only for an immediate
        // change. The unnamed flag leaves no trace in the line.
        Record("speed " + std::to_string(loco) + " " + std::to_string(kmh) + " mode " +
               std::to_string(mode) + (immediate ? " direct" : ""));
    }
    void SetRequestedSpeedKmh(int loco, int kmh) override {
        Record("requested " + std::to_string(loco) + " " + std::to_string(kmh));
    }
    void VeranderLokRichting(int loco, int direction) override {
        Record("reverse " + std::to_string(loco) + " " + std::to_string(direction));
    }
    void StoreMeasuredSpeed(int loco, int cmPerSecond, long long) override {
        Record("measured " + std::to_string(loco) + " " + std::to_string(cmPerSecond));
    }
    int FindLocoByAddress(int address, int) override {
        // -1 tells the caller that no loco has this address. The second argument is ignored.
        return byAddress.count(address) ? byAddress.at(address) : -1;
    }
    int FindLocoByName(const char* text) const override {
        for (const auto& [index, name] : names)
            if (name.rfind(text, 0) == 0) return index;
        return -1;
    }
    // Returns the slot chosen by the test whatever the name is; repeated calls return the same
    // slot.
    int RegisterShortName(const char*) override { return freeShortSlot; }

    void SetSpeed(int loco, int speed) {
        std::lock_guard guard(lock_);
        speeds_[loco] = speed;
    }
    std::vector<std::string> Commands() const {
        // Returns a copy made under the lock, so the caller can compare it while other threads go
        // on recording.
        std::lock_guard guard(lock_);
        return commands_;
    }
    void ClearCommands() {
        std::lock_guard guard(lock_);
        commands_.clear();
    }

    // The public fields are not covered by the lock, so set them before a second thread starts
    // using the object.
    bool computesBraking = false;
    std::map<int, int> byAddress;
    std::map<int, std::string> names;
    int freeShortSlot = 0;

  private:
    int Speed(int loco) const {
        // Callers must not hold the lock already: the mutex is not recursive, and Speed and Record
        // each take it themselves.
        std::lock_guard guard(lock_);
        const auto it = speeds_.find(loco);
        return it == speeds_.end() ? 0 : it->second;
    }
    void Record(const std::string& command) {
        std::lock_guard guard(lock_);
        commands_.push_back(command);
    }

    mutable std::mutex lock_;
    std::map<int, int> speeds_;
    std::vector<std::string> commands_;
};

// Three blocks in a row on the plan, west to east, wired to the recording stores, with the
// clock the test sets. The options are restored at the end.
struct BlockTestLayout {
    BlockTestLayout() {
        // Each block takes five places and the next follows directly: block 0 runs from 0 to 4,
        // block 1 from 5 to 9 and block 2 from 10 to 14. The indexes can only be built once all
        // three are laid.
        for (int n = 0; n < 3; ++n)
            LayRow(*plan, 2, 5 * n, 5 * n + 4, n);
        plan->BuildIndexes(true, IndexReport::MessagesWindow);
        // Options is global, so these values hold for all code until the destructor puts the saved
        // ones back.
        Options.TrainFollowing = 1;
        Options.Scale = 87;
        store->SetTrackPlan(plan.get());
        // The clock reads `now` through this object, so a change to it is visible to the store at
        // once.
        store->SetClock([this] { return now; });
        store->SetNeighbours({.turnouts = &turnouts,
                              .routes = &routes,
                              .autoTrains = &autoTrains,
                              .trains = &trains,
                              .timetable = &trains,
                              .driving = &locos,
                              .stations = &stations,
                              .sensors = &sensors,
                              .trackTurnouts = &planTurnouts});
    }
    ~BlockTestLayout() { Options = savedOptions; }

    BlockRecord& Block(int n) { return *store->GetBlock(n); }
    // A block running to the right, with occupancy sensor 10n, stop sensor 10n + 1, brake
    // sensor 10n + 2 and the main exit signal 50 + n.
    void ConfigureBlock(int n) {
        // Index 1 is the side for running to the right; index 0 keeps its defaults. Block 2 gets
        // sensors 20, 21 and 22 and signal 52. Block 0 gets sensor 0, which is a real sensor,
        // since none is -1.
        BlockRecord& b = Block(n);
        b.ConfiguredDirection = DIR_RIGHT;
        b.OccupancySensor[1] = static_cast<int16_t>(10 * n);
        b.StopPoint[1] = static_cast<int16_t>(10 * n + 1);
        b.BrakePoint[1] = static_cast<int16_t>(10 * n + 2);
        b.ExitSignal[1] = static_cast<int16_t>(50 + n);
        b.Length = 200;
        // The fake has to know the exit as a main signal too, as the number in the block alone
        // does not make it one.
        turnouts.mainSignals.insert(50 + n);
    }
    // Builds the sensor index; the stores forget what the reset told them.
    void Start() {
        // Call this after all ConfigureBlock calls, because the index is built from the sensors
        // known at that moment. Only these three lists are emptied here; loco commands and the
        // other records stay.
        store->Reset(false);
        autoTrains.released.clear();
        turnouts.commands.clear();
        turnouts.markings.clear();
    }
    void Sensor(int sensor, bool on) {
        // The state is set before the store is told, so that a store asking back during
        // SensorChanged finds the new value.
        sensors.Set(sensor, on);
        store->SensorChanged(sensor, on);
    }
    void Tick(int64_t ms = 10) {
        // Time moves first and the store gets the new value, so its clock and the argument agree.
        // The first Tick with the default step arrives at 10010.
        now += ms;
        store->Tick(now);
    }

    // Initialized before the constructor body runs, so it holds the options from before the
    // fixture changed them.
    OPTIES savedOptions = Options;
    int64_t now = 10000;
    std::unique_ptr<RAILPLAN> plan = NewPlan();
    std::unique_ptr<TBLOKKEN> store = std::make_unique<TBLOKKEN>();
    FakeBlockTurnouts turnouts;
    FakeTurnouts planTurnouts;
    FakeBlockRoutes routes;
    FakeAutoTrains autoTrains;
    FakeTrains trains;
    RecordingLocos locos;
    FakeStations stations;
    FakeSensorStates sensors;
};
