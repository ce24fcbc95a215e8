#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the sensor store tells the other stores. A change is told on whichever thread saw it
// (a driver's reader, a command-station thread, the GUI, the layout owner, the debounce
// thread), so every implementation accepts calls from any thread.

class SensorListener {
  public:
    virtual ~SensorListener() = default;
    virtual void OnSensorChanged(int sensor, bool on) = 0;
};

// One sensor number that a store holds, with the place where a user finds it ("Block 3").
struct SensorReference {
    std::string place;
    int sensor = -1;  // 0-based
    bool operator==(const SensorReference&) const = default;
};

// Stores that hold sensor numbers, renumbered after sensors were inserted or removed: after an
// insertion every number above `first` grows by `count`; after a removal every number above
// first + count shrinks by count, and the numbers of the removed sensors become none (-1).
// Each store renumbers under its own lock.
class SensorRenumbering {
  public:
    virtual ~SensorRenumbering() = default;
    virtual void RenumberSensors(int first, int count, bool inserted) = 0;
    // Every sensor number the store holds (none left out), for the checks before renumbering.
    virtual void ListSensorReferences(std::vector<SensorReference>& references) const = 0;
};

// The renumbering rule above for one stored sensor number (0-based, negative for none).
inline void RenumberSensor(int16_t& sensor, int first, int count, bool inserted) {
    if (sensor < 0 || sensor <= first) return;
    if (inserted) {
        sensor = static_cast<int16_t>(sensor + count);
    } else if (sensor > first + count) {
        sensor = static_cast<int16_t>(sensor - count);
    } else {
        sensor = -1;
    }
}

// The TD-88 train-number modules ride in the feedback stream; they see the raw bytes before a
// whole refresh is processed.
class SensorByteDecoder {
  public:
    virtual ~SensorByteDecoder() = default;
    virtual void DecodeSensorBytes(const unsigned char* bytes, int count) = 0;
};

// The stores and windows the sensor store dispatches to, in dispatch order; any may be absent.
struct SensorListeners {
    SensorListener* blocks = nullptr;
    SensorListener* turnouts = nullptr;
    SensorListener* routes = nullptr;
    SensorListener* monitor = nullptr;    // the sensor monitor window, while it is open
    SensorListener* measuring = nullptr;  // loco speed measuring
    SensorListener* macros = nullptr;     // told of sensors switching on only
    SensorByteDecoder* td88 = nullptr;
};

// The stores renumbered after an insertion or removal, in this order.
struct SensorRenumberers {
    SensorRenumbering* blocks = nullptr;
    SensorRenumbering* routes = nullptr;
    SensorRenumbering* turnouts = nullptr;
    SensorRenumbering* macros = nullptr;
};
