#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "interfaces/StationDriver.h"
#include "model/LayoutNumbers.h"
#include "model/TurnoutInterfaces.h"
#include "operation/Lok.h"

// Driver results that are no error besides 0.
constexpr int ResultReadTimedOut = 258;  // nothing came to read in time
constexpr int ResultCommandSent = 769;   // a loco or accessory command went out
constexpr int ResultPulseRunning = 770;  // an accessory pulse has not ended yet
static_assert(TLoks::LocoCommandDone == ResultCommandSent);
constexpr bool IsNoErrorResult(int result) {
    return result == 0 || result == ResultReadTimedOut || result == ResultCommandSent ||
           result == ResultPulseRunning;
}

// One connected command station in an options slot: the counters of the work the stores
// marked for it and the commands they send through its driver. Without a device (no product,
// or no port while the product is not reached over IP) every command succeeds without a call,
// so that the stores work without hardware. Any thread, unless a function says otherwise.
class TInterface : public TurnoutCommandStation, public LocoSendingStation {
  public:
    // The port text is "USB", "none" or the serial device; `driver` may be null while the
    // family's driver is not built.
    TInterface(int slot, std::string portText, uint8_t family, int16_t subtype,
               std::unique_ptr<StationDriver> driver);

    uint8_t Family() const { return family_; }
    int16_t Subtype() const { return subtype_; }
    const std::string& PortText() const { return portText_; }
    bool IsNetworkDevice() const { return networkDevice_; }
    bool HasNoDevice() const;

    void IncrementPendingLocos();
    // Never below 0.
    void DecrementPendingLocos() override;
    int PendingLocos() const { return pendingLocos_.load(); }
    void IncrementPendingTurnouts() { AddPendingTurnout(); }
    int LastAccessoryAddress() const { return lastAccessoryAddress_.load(); }

    // Only a P50X station may answer yes.
    bool SendsFunctionsWithSpeed() const;

    // The station's thread; the loco list calls it holding LocoLock.
    int SendLocoCommand(const LocoCommand& command) override;
    int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId, int pulseMs,
                           int protocol) override;
    void SendTurnoutOff() override;
    // The switch-off with its result.
    int SwitchLastAccessoryOff();

    // Ends the pulse waits at once; the station is about to go.
    bool Shutdown();

  protected:
    void WaitPulse(int ms) override;

  private:
    // The driver's result; 0 without a device, ENODEV while the family's driver is not built.
    template <typename Call>
    int Reach(Call call);

    const std::string portText_;
    const uint8_t family_;
    const int16_t subtype_;
    const bool networkDevice_;
    const std::unique_ptr<StationDriver> driver_;
    std::atomic<int16_t> pendingLocos_{0};
    std::atomic<int16_t> lastAccessoryAddress_{0};

    std::mutex waitLock_;
    std::condition_variable waitEnded_;
    bool shuttingDown_ = false;
};

// The name the windows and the log show for the station.
std::string GetInterfaceName(const TInterface& station);

// The connected stations by options slot, empty where a slot is not connected. The main
// window fills and empties it on the GUI thread; every thread reads it.
extern std::array<std::atomic<TInterface*>, StationSlotCount> Interface;

// The loco list's view of the connected stations: a loco is marked for a station only while
// its slot holds one.
class InterfaceLocoSlots : public LocoStationSlots {
  public:
    bool IsConnected(int station) const override;
    void IncrementPendingLocos(int station) override;
    void DecrementPendingLocos(int station) override;
    bool SendsFunctionsWithSpeed(int station) const override;
};

extern InterfaceLocoSlots LocoSlotsOfInterfaces;
