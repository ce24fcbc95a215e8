#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/Opties.h"
#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"

// Stand-ins for the turnout store's neighbours, and a fixture that wires them.

struct FakeTurnoutBlocks : TurnoutBlockStore {
    int FindBlockOfSignal(int signal) const override {
        const auto it = blockOfSignal.find(signal);
        return it == blockOfSignal.end() ? -1 : it->second;
    }
    int GetRouteStatus(int block) const override {
        const auto it = routeStatus.find(block);
        return it == routeStatus.end() ? 0 : it->second;
    }
    void StartTrainAtSignal(int block, int signal, bool restricted) override {
        std::lock_guard guard(mutex);
        departures.push_back({block, signal, restricted ? 1 : 0});
    }
    void VerwerkSeinStand(int signal, int position) override {
        std::lock_guard guard(mutex);
        signalChanges.push_back({signal, position});
    }

    std::map<int, int> blockOfSignal;
    std::map<int, int> routeStatus;
    std::mutex mutex;
    std::vector<std::array<int, 3>> departures;     // block, signal, restricted
    std::vector<std::array<int, 2>> signalChanges;  // signal, position
};

struct FakeTurnoutRoutes : TurnoutRouteStore {
    void OnTurnoutMoved(int turnout, int kind, int position) override {
        std::lock_guard guard(mutex);
        moved.push_back({turnout, kind, position});
    }
    void UpdateDistantSignals(int signal) override {
        std::lock_guard guard(mutex);
        distantUpdates.push_back(signal);
    }
    int RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                     bool departOnClear, int mode, bool report) override {
        std::lock_guard guard(mutex);
        requests.push_back(
            {start, startIsKey, goal, goalIsKey, shunting, departOnClear, mode, report});
        return requestResult;
    }
    bool FindActiveByOverlap(int signal) const override { return signal == overlapSignal; }

    struct Request {
        int start;
        bool startIsKey;
        int goal;
        bool goalIsKey;
        bool shunting;
        bool departOnClear;
        int mode;
        bool report;
    };
    std::mutex mutex;
    std::vector<std::array<int, 3>> moved;  // turnout, kind, position
    std::vector<int> distantUpdates;
    std::vector<Request> requests;
    int requestResult = 0;
    int overlapSignal = -1;
};

struct FakeTurnoutSensors : TurnoutSensorStore {
    bool IsOccupied(int sensor) const override { return on[sensor].load(); }
    std::array<std::atomic<bool>, SensorCount> on{};
};

struct FakeTurnoutPlan : TurnoutTrackPlan {
    int FindPreviousSignal(int signal, bool shunting, int& block) const override {
        const auto it = previous.find({signal, shunting});
        if (it == previous.end()) return -1;
        block = it->second[1];
        return it->second[0];
    }
    std::string ElementPositionText(int element) const override {
        const auto it = positionText.find(element);
        return it == positionText.end() ? "-" : it->second;
    }

    std::map<std::pair<int, bool>, std::array<int, 2>> previous;  // -> signal, block
    std::map<int, std::string> positionText;
};

// A command station whose driver records the commands; SendTurnoutCommand answers from a list
// of results (0 when it is used up). Its queue is worked by ProcessTurnoutQueue as the real
// station's thread does, on a clock of its own that lets every pulse end at the next step;
// the pulses are recorded as waits.
class RecordingStation : public TurnoutCommandStation {
  public:
    struct Command {
        int address;
        int output;
        bool firstOutput;
        int objectId;
        int pulseMs;
        int protocol;
        bool operator==(const Command&) const = default;
    };

    explicit RecordingStation(int slot) : TurnoutCommandStation(slot) {}

    int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId, int pulseMs,
                           int protocol) override {
        if (duringSend) duringSend();
        std::lock_guard guard(mutex_);
        commands.push_back({address, output, firstOutput, objectId, pulseMs, protocol});
        journal.push_back("send " + std::to_string(address) + "/" + std::to_string(output));
        if (results.empty()) return 0;
        const int result = results.front();
        results.erase(results.begin());
        return result;
    }
    void SendTurnoutOff() override {
        std::lock_guard guard(mutex_);
        journal.push_back("off");
        ++offs;
    }

    // One step of the queue; a command sent is recorded with its pulse.
    int Step(WISSELS& turnouts) {
        now_ += 1000;
        const int result = ProcessTurnoutQueue(turnouts, now_);
        if (result == CommandSent) {
            std::lock_guard guard(mutex_);
            waits.push_back(PulseLength());
            journal.push_back("wait " + std::to_string(PulseLength()));
        }
        return result;
    }

    // Works the queue until the station is idle again; at most `steps` steps. Returns the
    // commands sent.
    int Drain(WISSELS& turnouts, int steps = 400) {
        int sent = 0;
        for (int done = 0; done < steps; ++done) {
            if (Step(turnouts) == CommandSent) ++sent;
            if (PendingTurnouts() <= 0 && GetQueueState() == QueueState::Idle) break;
        }
        return sent;
    }

    std::vector<Command> commands;
    std::vector<std::string> journal;
    std::vector<int> results;
    std::vector<int> waits;
    int offs = 0;
    std::function<void()> duringSend;

  private:
    std::mutex mutex_;
    int64_t now_ = 0;
};

// A store wired to the stand-ins, with station slot 0 connected and a clock the test sets.
class TurnoutFixture : public testing::Test {
  protected:
    TurnoutFixture() {
        Options = OPTIES();
        turnouts_.SetNeighbours({&blocks_, &routes_, &sensors_, &plan_, nullptr, nullptr});
        turnouts_.SetCommandStation(0, &station_);
    }
    ~TurnoutFixture() override { Options = OPTIES(); }

    // Defines n with the kind's positions; the addresses, when given, fill slots 0, 1, ...;
    // `configure` sets whatever else the test needs.
    void Define(int n, int type, std::vector<int16_t> addresses = {},
                const std::function<void(WISSELGEGEVENS&)>& configure = {}) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(type));
        for (size_t j = 0; j < addresses.size(); ++j)
            record.Addresses[j] = addresses[j];
        if (configure) configure(record);
        turnouts_.SetRecord(n, record);
    }

    // The start of operation with every accessory taken as standing where it is: nothing is
    // queued, nothing is told.
    void Start() {
        Options.TurnoutInitialisation = 2;
        turnouts_.Reset(true, false);
        Clear();
    }

    void Clear() {
        window_.posted.clear();
        station_.commands.clear();
        station_.journal.clear();
        station_.waits.clear();
        station_.offs = 0;
        routes_.moved.clear();
        routes_.distantUpdates.clear();
        blocks_.signalChanges.clear();
        blocks_.departures.clear();
    }

    // The accessories the window was told of, in order.
    std::vector<int> Notified() const {
        std::vector<int> numbers;
        for (const auto& posted : window_.posted) {
            if (posted.message == WM_TURNOUT_CHANGED) numbers.push_back(posted.wParam);
        }
        return numbers;
    }

    int64_t now_ = 0;
    RecordingMainWindow window_;
    FakeTurnoutBlocks blocks_;
    FakeTurnoutRoutes routes_;
    FakeTurnoutSensors sensors_;
    FakeTurnoutPlan plan_;
    RecordingStation station_{0};
    WISSELS turnouts_{[this] { return now_; }};
};
