#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "support/TestStations.h"

// A command station's driver for tests of the station's thread: it writes every call the
// thread makes into one journal ("go", "stop", "loco 3 10", "accessory 5 0", "off 5",
// "keepalive", "read 2", "clock 12:30 2", "stopall"), answers with the results a test sets,
// and can hold a call until the test lets it go, as a slow station does. It reports from a
// thread of its own through the station's callbacks, as a driver's reader thread does.
class FakeStationDriver : public TestDriver {
  public:
    explicit FakeStationDriver(StationReports& reports) : reports_(reports) {}
    ~FakeStationDriver() override { Release(); }

    // The maker for TInterface; `made` receives the driver it makes.
    static StationDriverMaker Maker(FakeStationDriver*& made) {
        return [&made](const StationConnection&, StationReports& reports) {
            auto driver = std::make_unique<FakeStationDriver>(reports);
            made = driver.get();
            return driver;
        };
    }

    int PowerOn() override { return Call("go", holdPowerOn, powerOnResult); }
    int PowerOff() override { return Call("stop", 0); }
    int SendLoco(const LocoCommand& command) override {
        return Call("loco " + std::to_string(command.Address) + " " +
                        std::to_string(command.SpeedStep),
                    holdLoco, 0);
    }
    int StopAllLocos() override { return Call("stopall", stopAllResult); }
    int SendAccessory(const AccessoryCommand& command) override {
        return Call("accessory " + std::to_string(command.Address) + " " +
                        std::to_string(command.Output),
                    accessoryResult);
    }
    int SwitchAccessoryOff(int address) override {
        return Call("off " + std::to_string(address), 0);
    }
    FeedbackPolling Polling() const override { return polling; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int byteCount, int) override {
        return Call("read " + std::to_string(byteCount), 0);
    }
    int SendClock(int hours, int minutes, int factor) override {
        return Call("clock " + std::to_string(hours) + ":" + std::to_string(minutes) + " " +
                        std::to_string(factor),
                    0);
    }
    int KeepAliveIntervalMs() const override { return keepAliveMs; }
    int KeepAlive() override {
        {
            std::lock_guard guard(mutex_);
            keepAliveTimes_.push_back(MillisecondClock());
        }
        return Call("keepalive", 0);
    }

    // Reports from the driver's own thread, and returns once it is done.
    void ReportFromReaderThread(const std::function<void(StationReports&)>& report) {
        std::thread reader([&] { report(reports_); });
        reader.join();
    }

    // Whether a held call has been entered and waits.
    bool Holding() const { return holding_.load(); }
    void Release() {
        {
            std::lock_guard guard(mutex_);
            holdLoco = false;
            holdPowerOn = false;
        }
        released_.notify_all();
    }

    std::vector<std::string> Journal() const {
        std::lock_guard guard(mutex_);
        return journal_;
    }
    // A line from another part of the test (the turntable's step, say), in the same order.
    void Note(const std::string& line) {
        std::lock_guard guard(mutex_);
        journal_.push_back(line);
    }
    std::vector<int64_t> KeepAliveTimes() const {
        std::lock_guard guard(mutex_);
        return keepAliveTimes_;
    }

    // Set before the station runs.
    FeedbackPolling polling = FeedbackPolling::None;
    int keepAliveMs = 0;
    int stopAllResult = ResultNotSupported;
    int powerOnResult = 0;
    int accessoryResult = 0;
    bool holdLoco = false;
    bool holdPowerOn = false;

  private:
    int Call(const std::string& line, int result) { return Call(line, noHold_, result); }
    int Call(const std::string& line, bool& hold, int result) {
        std::unique_lock guard(mutex_);
        journal_.push_back(line);
        if (hold) {
            holding_ = true;
            released_.wait(guard, [&] { return !hold; });
            holding_ = false;
        }
        return result;
    }

    StationReports& reports_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<bool> holding_{false};
    bool noHold_ = false;
    std::vector<std::string> journal_;
    std::vector<int64_t> keepAliveTimes_;
};
