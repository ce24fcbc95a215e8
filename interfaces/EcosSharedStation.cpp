/*
 * Passes each command to the TEcos object that EcosDriver points to at that moment, so this class
 * keeps no connection state of its own, and opening or initialising only asks whether that object
 * is connected.
 */
#include "interfaces/EcosSharedStation.h"

#include "interfaces/Ecos.h"

template <typename Call>
int EcosSharedStation::Forward(Call call) {
    // The pointer is loaded once, so the null test and the call see the same object even if
    // EcosDriver changes in between.
    TEcos* shared = EcosDriver.load();
    return shared != nullptr ? call(*shared) : TEcos::ResultNotActive;
}

int EcosSharedStation::ConnectionResult() {
    return Forward([](TEcos& shared) { return shared.Connected() ? 0 : TEcos::ResultNotActive; });
}

int EcosSharedStation::Open(const StationConnection& /*connection*/) {
    return ConnectionResult();
}

int EcosSharedStation::Init(const FeedbackBusSetup& /*bus*/) {
    return ConnectionResult();
}

int EcosSharedStation::PowerOff() {
    return Forward([](TEcos& shared) { return shared.PowerOff(); });
}

int EcosSharedStation::PowerOn() {
    return Forward([](TEcos& shared) { return shared.PowerOn(); });
}

int EcosSharedStation::SendLoco(const LocoCommand& command) {
    return Forward([&](TEcos& shared) { return shared.SendLoco(command); });
}

int EcosSharedStation::StopAllLocos() {
    return Forward([](TEcos& shared) { return shared.StopAllLocos(); });
}

int EcosSharedStation::SendAccessory(const AccessoryCommand& command) {
    return Forward([&](TEcos& shared) { return shared.SendAccessory(command); });
}

std::string EcosSharedStation::ErrorText() const {
    // Forward returns an int, so the text needs its own lookup.
    TEcos* shared = EcosDriver.load();
    return shared != nullptr ? shared->GetErrorText() : "Nicht Aktiv";
}
