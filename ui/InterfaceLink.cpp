/*
 * Ties one options slot to a running command station. ConnectionOfSlot turns the slot's options
 * into connection data, Connect builds the TInterface from it and publishes the raw pointer in
 * Interface and Turnouts, and Disconnect takes it back before destroying the station. The requests
 * in between are passed on to station_; without a station they do nothing or return 0. The factory
 * at the end decides which slots get a link.
 */
#include "ui/InterfaceLink.h"

#include <QWidget>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/windows/StationWindows.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "model/SerialPorts.h"
#include "model/Wissel.h"

namespace {

constexpr int UsbPort = 999;

}  // namespace

StationConnection ConnectionOfSlot(int slot, const SerialPortMap& ports) {
    const StationSlot& options = Options.Slots[static_cast<size_t>(slot)];
    StationConnection connection;
    connection.Slot = slot;
    connection.Family = StationTypes.GetFamily(options.StationType);
    connection.Subtype = StationTypes.GetSubtype(options.StationType);
    // Tested before the other cases, because 999 is also above 0 and would otherwise be looked up
    // in the port map. Negative ports count as "none", like 0.
    if (options.Port == UsbPort) {
        connection.PortText = "USB";
    } else if (options.Port <= 0) {
        connection.PortText = "none";
    } else {
        connection.PortText = ports.DevicePath(options.Port);
        // A port without a configured device is named so that opening it fails visibly.
        if (connection.PortText.empty()) connection.PortText = "COM" + std::to_string(options.Port);
    }
    connection.BaudRate = options.BaudRate;
    connection.Cts = options.CtsHandshake != 0;
    connection.StopBitsIndex = options.StopBitsIndex;
    connection.CommandGapMs = options.CommandGapMs;
    connection.TimeoutMs = options.TimeoutMs;
    connection.Host = options.IpAddress;
    return connection;
}

InterfaceLink::InterfaceLink(int slot, const SerialPortMap& ports) : slot_(slot), ports_(ports) {}

// Disconnect returns at once without a station, so an earlier explicit Disconnect does no harm
// here.
InterfaceLink::~InterfaceLink() {
    Disconnect();
}

// Before connecting, the name comes from the slot's current options, read anew at each call.
std::string InterfaceLink::DisplayName() const {
    if (station_) return GetInterfaceName(*station_);
    const StationConnection connection = ConnectionOfSlot(slot_, ports_);
    return StationTypes.NameOf(connection.Family, connection.Subtype);
}

int InterfaceLink::Family() const {
    return StationTypes.GetFamily(Options.Slots[static_cast<size_t>(slot_)].StationType);
}

// A second call while a station exists returns 0 and builds nothing. The station stays published
// even when the returned error is not 0, so Disconnect is still needed before another attempt.
int InterfaceLink::Connect() {
    if (station_) return 0;
    station_ = std::make_unique<TInterface>(ConnectionOfSlot(slot_, ports_), CreateStationDriver);
    Interface[slot_] = station_.get();
    if (Turnouts != nullptr) Turnouts->SetCommandStation(slot_, station_.get());
    window_ = CreateStationWindow(*station_, nullptr);
    return station_->LastError();
}

void InterfaceLink::ShowOwnWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void InterfaceLink::StartUpBus() {
    if (station_) station_->StartUpBus();
}

int InterfaceLink::Initialise() {
    return station_ ? station_->InitInterface() : 0;
}

int InterfaceLink::RequestGo() {
    return station_ ? station_->RequestGo() : 0;
}

void InterfaceLink::RequestStop() {
    if (station_) station_->RequestStop();
}

void InterfaceLink::PauseAfterStop() {
    if (station_) station_->PauseAfterStop();
}

void InterfaceLink::RequestEmergencyStop() {
    if (station_) station_->RequestEmergencyStop();
}

void InterfaceLink::SendClock(int hours, int minutes, int secondsPerModelMinute) {
    if (station_) station_->SendClock(hours, minutes, secondsPerModelMinute);
}

void InterfaceLink::SetFeedbackQueryOnce(bool query) {
    if (station_) station_->SetSensorReportsOn(query);
}

void InterfaceLink::Disconnect() {
    if (!station_) return;
    // The window was built on *station_, so it has to go while the station still exists.
    window_.reset();
    // Withdrawn first, so that no store marks work for a station that is going.
    Interface[slot_] = nullptr;
    if (Turnouts != nullptr) Turnouts->SetCommandStation(slot_, nullptr);
    station_->Shutdown();
    station_.reset();
}

// The lambda and the links it makes hold `ports` by reference, so the map must outlive them all.
StationFactory InterfaceStationFactory(const SerialPortMap& ports) {
    return [&ports](int slot) -> std::unique_ptr<StationLink> {
        if (slot < 0 || slot >= StationSlotCount) return nullptr;
        const int family = StationTypes.GetFamily(Options.Slots[static_cast<size_t>(slot)].StationType);
        // Slot 0 gets a link even with FAMILY_NONE; slot 2 with that family gives a null pointer.
        if (slot > 0 && family == FAMILY_NONE) return nullptr;
        return std::make_unique<InterfaceLink>(slot, ports);
    };
}
