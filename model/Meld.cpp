/*
 * Turns incoming feedback bits into occupied and free events. Reports land in raw_; change
 * detection compares them with last_, the bits already processed, then updates state_ and calls
 * the listeners on the reporting thread. state_ is 255 while occupied and 0 when free; values
 * between count down a switch-off delay before the free event goes out. manual_ marks sensors
 * forced on, which a free report does not switch off. After a layout or saved state is committed,
 * Reset recounts the bytes in use and rebuilds raw_ and state_.
 */
#include "model/Meld.h"

#include <algorithm>

#include "model/AutomationWake.h"
#include "model/Log.h"
#include "model/MeasuringSettings.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "platform/BinaryFile.h"

namespace {

// The lowest sensor of a byte has the highest bit: sensor 10 is in byte 1 with bit 0x80 >> 2 =
// 0x20.
constexpr uint8_t BitOf(int s) {
    return static_cast<uint8_t>(0x80 >> (s % 8));
}

// Layout versions 51 to 57 stored buses in 16 bytes; filters exist from version 52 on.
constexpr int FirstFullBusVersion = 58;
constexpr int FirstFilterVersion = 52;

}  // namespace

MELD::MELD() {
    Clear();
}

// The thread must have ended before the members it uses are destroyed, so the wait belongs here
// and not in the base class.
MELD::~MELD() {
    Terminate();
    WaitFor();
}

// One tick about every 100 ms gives the filter values their unit. The loop ends when
// PauseIfSuspended answers false.
void MELD::Execute() {
    SleepMs(1000);
    while (PauseIfSuspended()) {
        DebounceTick();
        SleepMs(100);
    }
}

// Resets buses, states and filters only. The raw, processed and manual bits stay until
// Reset(false) zeroes them.
void MELD::Clear() {
    {
        const std::lock_guard lock(busLock_);
        buses_.fill(SensorBus{});
    }
    for (auto& state : state_)
        state = 0;
    for (auto& filter : filter_)
        filter = DefaultFilter;
}

void MELD::UpdateSensorByteCount() {
    const std::lock_guard lock(busLock_);
    CountSensorBytes();
}

// The caller must hold busLock_. Only buses with a station slot count: 10 and 6 bytes give 16, so
// sensors 0 to 127 are in use. The cap is needed because two buses that fit singly can add up to
// more than ByteCount.
void MELD::CountSensorBytes() {
    int bytes = 0;
    for (const SensorBus& bus : buses_) {
        if (IsStationSlot(bus.Source)) bytes += bus.ByteCount;
    }
    sensorBytes_ = std::min(bytes, ByteCount);
}

void MELD::Reset(bool restore) {
    Logger.LogPrint(LOG_MLD, "Reset: %s", restore ? "Spiel" : "Init");
    UpdateSensorByteCount();
    for (int k = 0; k < ByteCount; ++k) {
        if (restore) {
            // With raw and processed bits equal, the first report after a restore dispatches only
            // real differences.
            raw_[k] = last_[k].load();
        } else {
            raw_[k] = 0;
            manual_[k] = 0;
            last_[k] = 0;
        }
    }
    // States are rebuilt without telling the listeners. A switch-off delay that was still running
    // is dropped: the sensor is simply free.
    for (int s = 0; s < 8 * sensorBytes_; ++s) {
        const int k = s / 8;
        state_[s] = ((last_[k] | manual_[k]) & BitOf(s)) ? On : 0;
    }
    Resume();
}

// The pointer leads into raw_ and stays valid as long as this object. FirstByte is in range
// because SetBus, SetStationBuses and StageLayout refuse other values.
std::atomic<uint8_t>* MELD::GetBusBytes(int b) {
    if (b < 0 || b >= BusCount) return nullptr;
    return RawBytesFrom(GetBus(b).FirstByte);
}

// Answers a copy, so the caller works on one consistent bus after the lock is released. An unknown
// number gives a default bus with no bytes.
SensorBus MELD::GetBus(int b) const {
    if (b < 0 || b >= BusCount) return SensorBus{};
    const std::lock_guard lock(busLock_);
    return buses_[b];
}

int MELD::GetBusByteCount(int b) const {
    return b >= 0 ? GetBus(b).ByteCount : 0;
}

int MELD::GetBusStartAddress(int b) const {
    return b >= 0 ? GetBus(b).StartAddress : 0;
}

int MELD::GetBusFirstByte(int b) const {
    return b >= 0 ? GetBus(b).FirstByte : 0;
}

// A negative b answers 0, but a b past the last bus answers the default bus's -1.
int MELD::GetBusType(int b) const {
    return b >= 0 ? GetBus(b).DecoderType : 0;
}

// The first match wins; a bus without bytes counts as absent.
int MELD::FindBusOfStation(int slot) const {
    const std::lock_guard lock(busLock_);
    for (int b = 0; b < StationBusCount; ++b) {
        if (buses_[b].Source == slot && buses_[b].ByteCount > 0) return b;
    }
    return -1;
}

// The sum is computed in int and cannot overflow. FirstByte 250 with 10 bytes ends exactly at 260
// and fits; 11 bytes are refused. The HSI counts are checked one by one, not against ByteCount.
bool MELD::FitsSensorBytes(const SensorBus& bus) {
    const auto bytes = [](int16_t n) { return n >= 0 && n <= ByteCount; };
    return bus.FirstByte >= 0 && bus.FirstByte < ByteCount && bytes(bus.ByteCount) &&
           bus.FirstByte + bus.ByteCount <= ByteCount && bytes(bus.HsiLeft) &&
           bytes(bus.HsiMiddle) && bytes(bus.HsiRight);
}

// Stricter than StageLayout, which also keeps a source slot that no station has.
bool MELD::ValidBus(const SensorBus& bus) {
    return (bus.Source == -1 || IsStationSlot(bus.Source)) && FitsSensorBytes(bus);
}

// Does not recount the bytes in use; UpdateSensorByteCount or Reset must follow for that.
bool MELD::SetBus(int b, const SensorBus& bus) {
    if (b < 0 || b >= BusCount || !ValidBus(bus)) return false;
    const std::lock_guard lock(busLock_);
    buses_[b] = bus;
    return true;
}

bool MELD::SetStationBuses(const std::array<SensorBus, StationBusCount>& buses) {
    if (!std::ranges::all_of(buses, ValidBus)) return false;
    const std::lock_guard lock(busLock_);
    std::copy(buses.begin(), buses.end(), buses_.begin());
    // Called directly, since UpdateSensorByteCount would lock busLock_ a second time and the mutex
    // is not recursive.
    CountSensorBytes();
    return true;
}

uint8_t MELD::GetFilter(int s) const {
    return Valid(s) ? filter_[s].load() : DefaultFilter;
}

void MELD::SetFilter(int s, uint8_t filter) {
    if (Valid(s)) filter_[s] = filter;
}

// A sensor's own value of 20 means 2 seconds; 255 stands for the debounce time in the options.
uint8_t MELD::FilterOf(int s) const {
    const uint8_t filter = filter_[s];
    return filter == DefaultFilter ? Options.SensorDebounce : filter;
}

void MELD::LogChange(int s, bool on) const {
    Logger.LogPrint(LOG_MLD, "Melder %3d %s", s + 1, on ? "Ein" : "Aus");
}

// The delay itself becomes the state, so the sensor still counts as occupied while DebounceTick
// runs it down. With 5, the free event goes out on the fifth tick.
void MELD::StartSwitchOff(int s) {
    const uint8_t delay = FilterOf(s);
    state_[s] = delay;
    if (delay == 0) DispatchSensorChange(s, false);
}

// value is used only when store is set; otherwise the bits come from raw_, where the driver has
// already put them.
void MELD::ProcessSensorByte(int k, uint8_t value, bool store) {
    if (k < 0 || k >= ByteCount) return;
    if (store) raw_[k] = value;
    // Claim the change from the last processed bits to the current raw bits; a thread that
    // loses the race sees the bits the winner processed and handles only what is left.
    uint8_t before = last_[k].load();
    uint8_t now = raw_[k].load();
    // A failed exchange reloads before from last_, and raw_ is read again, so the next try
    // compares current bits on both sides.
    while (before != now && !last_[k].compare_exchange_weak(before, now))
        now = raw_[k].load();
    // With k = 2, processed bits 0x80 and raw bits 0x40, changed is 0xC0: sensor 16 went free and
    // sensor 17 came on.
    const uint8_t changed = before ^ now;
    for (int i = 0; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> i);
        if (!(changed & bit)) continue;
        const int s = 8 * k + i;
        const bool on = (now & bit) != 0;
        LogChange(s, on);
        // last_ has already taken the new bit, so releasing the sensor later finds what it really
        // reports.
        if (manual_[k] & bit) continue;  // a forced sensor stays on
        if (on) {
            state_[s] = On;
            DispatchSensorChange(s, true);
        } else {
            StartSwitchOff(s);
        }
    }
}

void MELD::RefreshAllSensors() {
    if (listeners_.td88 != nullptr) {
        // The decoder takes plain bytes, so it gets a snapshot of all the raw bits, including
        // bytes no station bus uses.
        std::array<uint8_t, ByteCount> bytes;
        for (int k = 0; k < ByteCount; ++k)
            bytes[k] = raw_[k];
        listeners_.td88->DecodeSensorBytes(bytes.data(), ByteCount);
    }
    const int used = sensorBytes_;
    for (int k = 0; k < used; ++k)
        ProcessSensorByte(k, raw_[k], false);
}

// Handles a single sensor, either from a report or, with forced, from SetManualState, which must
// have updated the manual bit first.
void MELD::ProcessSensorChange(int s, bool on, bool forced) {
    if (!Valid(s)) return;
    const int k = s / 8;
    const uint8_t bit = BitOf(s);
    if (forced) {
        // While the sensor itself reports occupied, forcing it changes nothing visible.
        if (!(last_[k] & bit)) {
            if (on) {
                state_[s] = On;
                DispatchSensorChange(s, true);
            } else {
                StartSwitchOff(s);
            }
            LogChange(s, on);
        }
    } else if (on) {
        // raw_ and last_ are both updated; with only one changed, the next ProcessSensorByte would
        // see a difference and report again.
        raw_[k].fetch_or(bit);
        // fetch_or answers the byte as it was before, so of two threads reporting the same sensor
        // only one finds the bit clear and dispatches.
        const bool known = (last_[k].fetch_or(bit) & bit) != 0;
        if (!known && !(manual_[k] & bit)) {
            state_[s] = On;
            DispatchSensorChange(s, true);
            LogChange(s, true);
        }
    } else {
        raw_[k].fetch_and(static_cast<uint8_t>(~bit));
        const bool known = (last_[k].fetch_and(static_cast<uint8_t>(~bit)) & bit) != 0;
        if (known && !(manual_[k] & bit)) {
            StartSwitchOff(s);
            LogChange(s, false);
        }
    }
    // The monitor hears of a valid call even when no state changed, and of a switch-off before its
    // delay has run out.
    if (listeners_.monitor != nullptr) listeners_.monitor->OnSensorChanged(s, on);
}

// The manual bit changes first, so a report arriving meanwhile on another thread already respects
// it.
void MELD::SetManualState(int s, bool on) {
    if (!Valid(s)) return;
    const uint8_t bit = BitOf(s);
    if (on) {
        manual_[s / 8].fetch_or(bit);
    } else {
        manual_[s / 8].fetch_and(static_cast<uint8_t>(~bit));
    }
    ProcessSensorChange(s, on, true);
}

void MELD::SetSensorBit(int s, bool on) {
    if (!Valid(s)) return;
    StoreSensorBit(s, on);
    ProcessSensorByte(s / 8, raw_[s / 8], false);
}

// The atomic operations change one bit and keep neighbours that another thread sets in the same
// byte. last_ is left alone, so the change is still found later.
void MELD::StoreSensorBit(int s, bool on) {
    if (!Valid(s)) return;
    const int k = s / 8;
    if (on) {
        raw_[k].fetch_or(BitOf(s));
    } else {
        raw_[k].fetch_and(static_cast<uint8_t>(~BitOf(s)));
    }
}

void MELD::StoreSensorByte(int k, uint8_t value) {
    if (k >= 0 && k < ByteCount) raw_[k] = value;
}

bool MELD::IsManual(int s) const {
    return Valid(s) && (manual_[s / 8] & BitOf(s)) != 0;
}

// Remains true during the switch-off delay.
bool MELD::IsOccupied(int s) const {
    return Valid(s) && state_[s] != 0;
}

uint8_t MELD::GetState(int s) const {
    return Valid(s) ? state_[s].load() : 0;
}

// The first match wins: 3 forced on, 2 reported occupied in the raw bits, 1 still occupied by
// state, such as during the delay, 0 free.
int MELD::GetDisplayState(int s) const {
    if (!Valid(s)) return 0;
    if (IsManual(s)) return 3;
    if (raw_[s / 8] & BitOf(s)) return 2;
    return state_[s] != 0 ? 1 : 0;
}

// Listeners run in this order on the calling thread. Macros hear only of sensors coming on, and
// the automation is woken last, after the listeners have handled the change.
void MELD::DispatchSensorChange(int s, bool on) {
    for (SensorListener* listener : {listeners_.blocks, listeners_.turnouts, listeners_.routes,
                                     listeners_.monitor, listeners_.measuring}) {
        if (listener != nullptr) listener->OnSensorChanged(s, on);
    }
    PostSensorChanged(s);
    if (on && listeners_.macros != nullptr) listeners_.macros->OnSensorChanged(s, true);
    WakeAutomation(WakeSource::SensorChange);
}

void MELD::DebounceTick() {
    const int sensors = 8 * sensorBytes_;
    for (int s = 0; s < sensors; ++s) {
        uint8_t state = state_[s];
        if (state == 0 || state == On) continue;
        // A sensor that came on again meanwhile keeps its 255.
        if (!state_[s].compare_exchange_strong(state, static_cast<uint8_t>(state - 1))) continue;
        // state still holds the value before the subtraction, so 1 means the delay has just
        // reached 0.
        if (state == 1) {
            Logger.LogPrint(LOG_MLD, "Melder %3d nach Filter aus", s + 1);
            DispatchSensorChange(s, false);
        }
    }
}

// The order of the stores decides which reference ShiftSensorsAfterInsert answers when several
// would move too far.
std::vector<SensorReference> MELD::ListSensorReferences() const {
    std::vector<SensorReference> references;
    for (SensorRenumbering* store :
         {renumberers_.blocks, renumberers_.routes, renumberers_.turnouts}) {
        if (store != nullptr) store->ListSensorReferences(references);
    }
    ListMeasuringSensors(MeasuringSettings, references);
    if (renumberers_.macros != nullptr) renumberers_.macros->ListSensorReferences(references);
    return references;
}

void MELD::ShiftSensors(int first, int count, bool inserted) {
    for (SensorRenumbering* store :
         {renumberers_.blocks, renumberers_.routes, renumberers_.turnouts}) {
        if (store != nullptr) store->RenumberSensors(first, count, inserted);
    }
    RenumberMeasuringSensors(MeasuringSettings, first, count, inserted);
    if (renumberers_.macros != nullptr)
        renumberers_.macros->RenumberSensors(first, count, inserted);
    ShiftFilters(first, count, inserted);
}

// gap is limited to the sensors that exist after first: of 2080 sensors, first 2077 and count 5
// give 2. The copy direction matters, because each value must be read before it is overwritten.
void MELD::ShiftFilters(int first, int count, bool inserted) {
    const int gap = std::min(count, SensorCount - 1 - first);
    if (inserted) {
        // From the top down: with first 9 and count 2, sensor 12 takes the value of 10, then 10
        // and 11 get the default.
        for (int s = SensorCount - 1; s > first + gap; --s)
            filter_[s] = filter_[s - gap].load();
        for (int s = first + 1; s <= first + gap; ++s)
            filter_[s] = DefaultFilter;
    } else {
        // From the bottom up: with first 9 and count 2, sensor 10 takes the value of 12, and the
        // last two get the default.
        for (int s = first + 1; s < SensorCount - gap; ++s)
            filter_[s] = filter_[s + gap].load();
        for (int s = SensorCount - gap; s < SensorCount; ++s)
            filter_[s] = DefaultFilter;
    }
}

// Every reference is checked before anything moves. With count 2, a reference to sensor 2077 may
// move to 2079, but 2078 is refused. Unusable arguments also answer nullopt and move nothing.
std::optional<SensorReference> MELD::ShiftSensorsAfterInsert(int first, int count) {
    if (first < 0 || count < 1 || first >= SensorCount) return std::nullopt;
    for (const SensorReference& reference : ListSensorReferences()) {
        if (reference.sensor > first && reference.sensor + count >= SensorCount) return reference;
    }
    ShiftSensors(first, count, true);
    return std::nullopt;
}

std::vector<SensorReference> MELD::ShiftSensorsAfterRemove(int first, int count) {
    if (first < 0 || count < 1 || first >= SensorCount) return {};
    // Collected before the shift, while the references still hold their old numbers; first 9 and
    // count 2 leave those to 10 and 11 in the answer.
    std::vector<SensorReference> removed = ListSensorReferences();
    std::erase_if(removed, [&](const SensorReference& reference) {
        return reference.sensor <= first || reference.sensor > first + count;
    });
    ShiftSensors(first, count, false);
    return removed;
}

// Writes 11 two-byte fields for each bus, in the order StageLayout reads them. The buses are
// copied first, so the lock is not held while writing.
void MELD::WriteLayout(BinaryWriter& out) const {
    out.Write(static_cast<int16_t>(BusCount));
    std::array<SensorBus, BusCount> buses;
    {
        const std::lock_guard lock(busLock_);
        buses = buses_;
    }
    for (const SensorBus& bus : buses) {
        for (int16_t field :
             {bus.Source, bus.DecoderType, bus.ByteCount, bus.BitsPerDecoder, bus.StartAddress,
              bus.FirstByte, bus.HsiLeft, bus.HsiMiddle, bus.HsiRight, bus.Identifier, bus.Spare}) {
            out.Write(field);
        }
    }
    for (const auto& filter : filter_)
        out.Write(filter.load());
}

// Nothing changes until the returned step runs, and it captures this, so the object must outlive
// it. Buses beyond the file's count get default values. The step does not recount the bytes in
// use.
CommitStep MELD::StageLayout(BinaryReader& in, int layoutVersion) {
    int16_t count = 0;
    if (!in.Read(count)) return {};
    if (count < 0) {
        in.Fail();
        return {};
    }
    std::array<SensorBus, BusCount> buses;
    for (int b = 0; b < std::min<int>(count, BusCount); ++b) {
        in.MarkRecord(b);
        SensorBus& bus = buses[b];
        bool ok;
        if (layoutVersion < FirstFullBusVersion) {
            ok = in.Read(bus.Source) && in.Read(bus.ByteCount) && in.Read(bus.BitsPerDecoder) &&
                 in.Read(bus.StartAddress) && in.Read(bus.FirstByte) && in.Read(bus.HsiLeft) &&
                 in.Read(bus.HsiMiddle) && in.Read(bus.HsiRight);
            // The short form has no decoder type; without this line the bus would keep the default
            // -1.
            bus.DecoderType = 0;
        } else {
            ok = in.Read(bus.Source) && in.Read(bus.DecoderType) && in.Read(bus.ByteCount) &&
                 in.Read(bus.BitsPerDecoder) && in.Read(bus.StartAddress) &&
                 in.Read(bus.FirstByte) && in.Read(bus.HsiLeft) && in.Read(bus.HsiMiddle) &&
                 in.Read(bus.HsiRight) && in.Read(bus.Identifier) && in.Read(bus.Spare);
        }
        if (!ok) return {};
        // A bus beyond the sensor bytes cannot be placed; a station slot no station has is kept.
        if (!FitsSensorBytes(bus)) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    // Prefilled with the current filters, which therefore survive a layout older than version 52.
    std::array<uint8_t, SensorCount> filters;
    for (int s = 0; s < SensorCount; ++s)
        filters[s] = filter_[s];
    if (layoutVersion >= FirstFilterVersion && !in.ReadBytes(filters.data(), filters.size())) {
        return {};
    }
    return [this, buses, filters] {
        {
            const std::lock_guard lock(busLock_);
            buses_ = buses;
        }
        for (int s = 0; s < SensorCount; ++s)
            filter_[s] = filters[s];
    };
}

// Saves the processed and the manual bits only; running delays are not kept.
void MELD::WriteState(BinaryWriter& out) const {
    for (const auto& byte : last_)
        out.Write(byte.load());
    for (const auto& byte : manual_)
        out.Write(byte.load());
}

// Both arrays must be read in full before a step is answered. It fills only last_ and manual_, so
// Reset(true) has to follow to derive raw_ and state_.
CommitStep MELD::StageState(BinaryReader& in) {
    std::array<uint8_t, ByteCount> last, manual;
    if (!in.ReadBytes(last.data(), last.size()) || !in.ReadBytes(manual.data(), manual.size())) {
        return {};
    }
    return [this, last, manual] {
        for (int k = 0; k < ByteCount; ++k) {
            last_[k] = last[k];
            manual_[k] = manual[k];
        }
    };
}
