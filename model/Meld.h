#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "model/LayoutNumbers.h"
#include "model/SensorListeners.h"
#include "platform/StagedRead.h"
#include "platform/Thread.h"

class BinaryReader;
class BinaryWriter;

// One feedback bus: where its sensor bytes come from and where they land.
struct SensorBus {
    int16_t Source = -1;       // command-station slot 0..3; -1 none
    int16_t DecoderType = -1;  // 0 "Standard", 1 "LDT-HSI", 2 older, 3 "Loconet", 4 "Märklin L88"
    int16_t ByteCount = 0;
    int16_t BitsPerDecoder = 16;
    int16_t StartAddress = 0;
    int16_t FirstByte = 0;  // first sensor / 8
    int16_t HsiLeft = 0;
    int16_t HsiMiddle = 0;
    int16_t HsiRight = 0;
    int16_t Identifier = 0;
    int16_t Spare = 0;

    bool operator==(const SensorBus&) const = default;
};

// The feedback sensors: 2080 of them, 8 to a byte with the lowest-numbered sensor in the most
// significant bit. The store's own thread counts the switch-off delays down.
//
// The sensor states have no lock: every thread that reports sensors runs the change detection
// itself, and the listeners are called on that thread. The bit arrays are atomic bytes and every change of
// a byte is claimed by exactly one thread, so two threads reporting the same byte never
// dispatch one change twice. The bus definitions have a small lock of their own, so a driver
// that reads them while the sensor-bus dialog stores never sees half a bus.
class MELD : public Thread {
  public:
    // Eight sensors to a byte; the sensor sections of the files store whole bytes.
    static_assert(SensorCount % 8 == 0);
    static constexpr int ByteCount = SensorCount / 8;
    static constexpr int BusCount = 4;
    static constexpr int StationBusCount = 2;  // only the first buses belong to a station
    static constexpr uint8_t On = 255;
    static constexpr uint8_t DefaultFilter = 255;  // use the options' debounce time

    MELD();
    ~MELD() override;

    void SetListeners(const SensorListeners& listeners) { listeners_ = listeners; }
    // The loco speed measuring's window, set by the main window that keeps it.
    void SetMeasuringListener(SensorListener* listener) { listeners_.measuring = listener; }
    // The sensor monitor's sink, which the main window keeps from start to end.
    void SetMonitorListener(SensorListener* listener) { listeners_.monitor = listener; }
    void SetRenumberers(const SensorRenumberers& renumberers) { renumberers_ = renumberers; }

    void Clear();
    // Start of operation: rebuilds the states from the saved or cleared bits, resumes the thread.
    void Reset(bool restore);
    void UpdateSensorByteCount();
    int GetSensorByteCount() const { return sensorBytes_.load(); }

    // Drivers write a bus's bytes straight into the raw bits, then call ProcessSensorByte.
    std::atomic<uint8_t>* GetBusBytes(int b);
    // The raw bytes from byte k (0 to 259) on, for a bus copied with GetBus.
    std::atomic<uint8_t>* RawBytesFrom(int k) { return &raw_[k]; }
    int GetBusByteCount(int b) const;
    int GetBusStartAddress(int b) const;
    int GetBusFirstByte(int b) const;
    int GetBusType(int b) const;
    int FindBusOfStation(int slot) const;
    SensorBus GetBus(int b) const;
    // A bus that would reach past the sensors is refused.
    bool SetBus(int b, const SensorBus& bus);
    // The sensor-bus dialog's store: both station buses in one step, then the byte count
    // recounted; nothing changes when either would reach past the sensors. Drivers take the
    // new buses at their next connection.
    bool SetStationBuses(const std::array<SensorBus, StationBusCount>& buses);
    // Whether a bus could be stored: it lies within the sensor bytes.
    static bool FitsSensorBytes(const SensorBus& bus);
    uint8_t GetFilter(int s) const;
    void SetFilter(int s, uint8_t filter);

    void ProcessSensorByte(int k, uint8_t value, bool store);
    void RefreshAllSensors();
    void ProcessSensorChange(int s, bool on, bool forced);
    void SetManualState(int s, bool on);
    void SetSensorBit(int s, bool on);
    // Keep a report that comes before GO, without telling anyone; RefreshAllSensors applies
    // it later.
    void StoreSensorBit(int s, bool on);
    void StoreSensorByte(int k, uint8_t value);

    bool IsManual(int s) const;
    bool IsOccupied(int s) const;
    int GetDisplayState(int s) const;
    uint8_t GetState(int s) const;

    void DispatchSensorChange(int s, bool on);
    void DebounceTick();

    // Inserts `count` sensors after sensor `first` (0-based), renumbering every store's
    // references and moving the debounce values; the new sensors use the default. Refused,
    // changing nothing, with the first reference that would move past the last sensor.
    std::optional<SensorReference> ShiftSensorsAfterInsert(int first, int count);
    // Removes the sensors first + 1 to first + count likewise; the references to them become
    // none and are answered.
    std::vector<SensorReference> ShiftSensorsAfterRemove(int first, int count);

    void WriteLayout(BinaryWriter& out) const;
    CommitStep StageLayout(BinaryReader& in, int layoutVersion);
    bool ReadLayout(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayout(in, layoutVersion));
    }
    void WriteState(BinaryWriter& out) const;
    CommitStep StageState(BinaryReader& in);
    bool ReadState(BinaryReader& in) { return CommitStaged(StageState(in)); }

  protected:
    void Execute() override;

  private:
    static bool Valid(int s) { return s >= 0 && s < SensorCount; }
    static bool IsStationSlot(int slot) { return slot >= 0 && slot < StationSlotCount; }
    static bool ValidBus(const SensorBus& bus);
    // The switch-off delay of s in 100 ms steps.
    uint8_t FilterOf(int s) const;
    // The sensor went free: start its delay, or tell everyone at once when it has none.
    void StartSwitchOff(int s);
    void LogChange(int s, bool on) const;
    std::vector<SensorReference> ListSensorReferences() const;
    void ShiftSensors(int first, int count, bool inserted);
    void ShiftFilters(int first, int count, bool inserted);
    void CountSensorBytes();  // under busLock_

    SensorListeners listeners_;
    SensorRenumberers renumberers_;
    mutable std::mutex busLock_;
    std::array<SensorBus, BusCount> buses_;  // under busLock_
    std::array<std::atomic<uint8_t>, ByteCount> raw_{};
    std::array<std::atomic<uint8_t>, ByteCount> manual_{};
    std::array<std::atomic<uint8_t>, ByteCount> last_{};
    std::array<std::atomic<uint8_t>, SensorCount> state_{};
    std::array<std::atomic<uint8_t>, SensorCount> filter_{};
    std::atomic<int> sensorBytes_{0};
};
