/*
 * Collects what a driver reports, as text lines and, for status, turnout and loco reports, also as
 * typed values. One mutex covers all the lists, so the lines show a single order across threads,
 * and a report's line and typed entry appear together. Tests read through methods that return
 * copies, and can call Clear between two stages of a test.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/StationDriver.h"

// The reports of a driver under test, in the order they came, from whichever thread sent
// them. Each report is also kept as a line ("status 1", "turnout 12 0 1 1",
// "loco 3 -1 40 1 1 40000000 127", "sensor 17 1", "byte 2 80", "changed", "speed 5 120",
// "frame 1 2 3 4"), so that a test can compare a whole sequence at once.
class RecordingStationReports : public StationReports {
  public:
    // Filled by position in PostTurnoutEvent. The neighbouring fields share a type, so changing
    // their order here would still compile but mix up the values.
    struct Turnout {
        int16_t address, objectId, state;
        uint8_t value;
        bool operator==(const Turnout&) const = default;
    };
    struct Loco {
        int16_t address, loco, speed;
        int32_t functions;
        int16_t direction;
        int32_t changedMask;
        int16_t scale;
        bool operator==(const Loco&) const = default;
    };

    explicit RecordingStationReports(int slot = 0) : slot_(slot) {}

    int Slot() const override { return slot_; }
    // This only answers the driver's question. The sensor methods below record whatever arrives,
    // even when the switch is off.
    bool SensorReportsOn() const override { return sensorReportsOn.load(); }

    void PostStatusEvent(int16_t status) override {
        std::lock_guard lock(mutex_);
        statuses_.push_back(status);
        lines_.push_back("status " + std::to_string(status));
    }
    void PostTurnoutEvent(int16_t address, int16_t objectId, int16_t state,
                          uint8_t value) override {
        std::lock_guard lock(mutex_);
        turnouts_.push_back({address, objectId, state, value});
        // std::to_string promotes the uint8_t, so value 1 is written as the digit 1 and not as a
        // character.
        lines_.push_back("turnout " + std::to_string(address) + " " + std::to_string(objectId) +
                         " " + std::to_string(state) + " " + std::to_string(value));
    }
    void PostLocoEvent(int16_t address, int16_t loco, int16_t speed, int32_t functions,
                       int16_t direction, int32_t changedMask, int16_t scale) override {
        std::lock_guard lock(mutex_);
        locos_.push_back({address, loco, speed, functions, direction, changedMask, scale});
        // The changed mask is the one hexadecimal number in the line, without prefix or padding,
        // while functions stay decimal. The cast gives %X the unsigned type it expects, and 32
        // bits need at most 8 digits plus the terminator.
        char mask[16];
        std::snprintf(mask, sizeof mask, "%X", static_cast<unsigned>(changedMask));
        lines_.push_back("loco " + std::to_string(address) + " " + std::to_string(loco) + " " +
                         std::to_string(speed) + " " + std::to_string(functions) + " " +
                         std::to_string(direction) + " " + mask + " " + std::to_string(scale));
    }
    void PostRawFrame(int32_t a, int32_t b, int32_t c, int32_t d) override {
        std::lock_guard lock(mutex_);
        lines_.push_back("frame " + std::to_string(a) + " " + std::to_string(b) + " " +
                         std::to_string(c) + " " + std::to_string(d));
    }
    void PostSensorDataChanged() override {
        std::lock_guard lock(mutex_);
        lines_.push_back("changed");
    }
    void PostSensorEvent(int32_t sensor, bool on) override {
        std::lock_guard lock(mutex_);
        lines_.push_back("sensor " + std::to_string(sensor) + " " + (on ? "1" : "0"));
    }
    void PostSensorByte(int32_t byteIndex, uint8_t value) override {
        std::lock_guard lock(mutex_);
        char hex[8];
        // Two hexadecimal digits at least: 128 becomes "80" and 5 becomes "05". The index before
        // it is decimal.
        std::snprintf(hex, sizeof hex, "%02X", value);
        lines_.push_back("byte " + std::to_string(byteIndex) + " " + hex);
    }
    void PostSpeedMeasurement(int32_t moduleAddress, int16_t speed) override {
        std::lock_guard lock(mutex_);
        lines_.push_back("speed " + std::to_string(moduleAddress) + " " + std::to_string(speed));
    }

    // Copies, safe while the driver's threads go on reporting.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<int16_t> Statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    std::vector<Turnout> Turnouts() const {
        std::lock_guard lock(mutex_);
        return turnouts_;
    }
    std::vector<Loco> Locos() const {
        std::lock_guard lock(mutex_);
        return locos_;
    }
    // Counts the lines, so reports of every kind are included, also those without a typed list.
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    // All lists are emptied under one lock, so a report arriving meanwhile is either wholly
    // removed or wholly kept.
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        statuses_.clear();
        turnouts_.clear();
        locos_.clear();
    }

    // Atomic because a test may change it while a driver thread asks.
    std::atomic<bool> sensorReportsOn{true};

  private:
    const int slot_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int16_t> statuses_;
    std::vector<Turnout> turnouts_;
    std::vector<Loco> locos_;
};
