#include "interfaces/Interface.h"

#include <cerrno>
#include <chrono>
#include <utility>

#include "interfaces/StationTypes.h"
#include "model/Log.h"

std::array<std::atomic<TInterface*>, StationSlotCount> Interface{};
InterfaceLocoSlots LocoSlotsOfInterfaces;

TInterface::TInterface(int slot, std::string portText, uint8_t family, int16_t subtype,
                       std::unique_ptr<StationDriver> driver)
    : TurnoutCommandStation(slot),
      portText_(std::move(portText)),
      family_(family),
      subtype_(subtype),
      networkDevice_(StationTypes.IsNetworkProduct(family, subtype)),
      driver_(std::move(driver)) {}

// "none" is what a slot without a port becomes; " - " and empty are what older options and
// hand-made ones hold. A serial device path is a device.
bool TInterface::HasNoDevice() const {
    if (family_ == FAMILY_NONE) return true;
    if (networkDevice_) return false;
    return portText_.empty() || portText_ == " - " || portText_ == "none";
}

void TInterface::IncrementPendingLocos() {
    pendingLocos_.fetch_add(1);
}

void TInterface::DecrementPendingLocos() {
    int16_t count = pendingLocos_.load();
    while (count > 0 && !pendingLocos_.compare_exchange_weak(count, count - 1)) {
    }
}

bool TInterface::SendsFunctionsWithSpeed() const {
    return family_ == FAMILY_P50X && driver_ != nullptr && driver_->SendsFunctionsWithSpeed();
}

template <typename Call>
int TInterface::Reach(Call call) {
    if (HasNoDevice()) return 0;
    return driver_ != nullptr ? call(*driver_) : ENODEV;
}

int TInterface::SendLocoCommand(const LocoCommand& command) {
    Logger.LogPrint(LOG_COM, "I%d: Lokcmd adr:%3d speed:%3d chd:%1d Fn:%lX", Slot(),
                    command.Address, command.SpeedStep, command.ChangeDirection,
                    static_cast<unsigned long>(static_cast<uint32_t>(command.FunctionBits)));
    return Reach([&](StationDriver& driver) { return driver.SendLoco(command); });
}

int TInterface::SendTurnoutCommand(int address, int output, bool firstOutput, int objectId,
                                   int pulseMs, int protocol) {
    const AccessoryCommand command{
        static_cast<int16_t>(address),     static_cast<int16_t>(output),
        static_cast<int16_t>(firstOutput), static_cast<int16_t>(objectId),
        static_cast<int16_t>(pulseMs),     static_cast<int16_t>(protocol)};
    const int result = Reach([&](StationDriver& driver) { return driver.SendAccessory(command); });
    Logger.LogPrint(LOG_COM, "I%d: Wslcmd %3d %3d -> %Xh", Slot(), firstOutput ? 1 : 0, address,
                    static_cast<unsigned>(result));
    lastAccessoryAddress_.store(static_cast<int16_t>(address));
    return result;
}

int TInterface::SwitchLastAccessoryOff() {
    const int address = lastAccessoryAddress_.load();
    const int result =
        Reach([&](StationDriver& driver) { return driver.SwitchAccessoryOff(address); });
    Logger.LogPrint(LOG_COM, "I%d: Afschakelcmd WSL %d -> %ld", Slot(), address,
                    static_cast<long>(result));
    return result;
}

void TInterface::SendTurnoutOff() {
    SwitchLastAccessoryOff();
}

bool TInterface::Shutdown() {
    {
        std::lock_guard guard(waitLock_);
        shuttingDown_ = true;
    }
    waitEnded_.notify_all();
    return true;
}

void TInterface::WaitPulse(int ms) {
    std::unique_lock guard(waitLock_);
    waitEnded_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return shuttingDown_; });
}

std::string GetInterfaceName(const TInterface& station) {
    return StationTypes.NameOf(station.Family(), station.Subtype());
}

bool InterfaceLocoSlots::IsConnected(int station) const {
    return station >= 0 && station < StationSlotCount && Interface[station].load() != nullptr;
}

void InterfaceLocoSlots::IncrementPendingLocos(int station) {
    if (station < 0 || station >= StationSlotCount) return;
    if (TInterface* slot = Interface[station].load()) slot->IncrementPendingLocos();
}

void InterfaceLocoSlots::DecrementPendingLocos(int station) {
    if (station < 0 || station >= StationSlotCount) return;
    if (TInterface* slot = Interface[station].load()) slot->DecrementPendingLocos();
}

bool InterfaceLocoSlots::SendsFunctionsWithSpeed(int station) const {
    if (station < 0 || station >= StationSlotCount) return false;
    const TInterface* slot = Interface[station].load();
    return slot != nullptr && slot->SendsFunctionsWithSpeed();
}
