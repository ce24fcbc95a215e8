#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/StationDriver.h"

// A station's connection as the main window builds it from an options slot.
inline StationConnection TestConnection(int slot, std::string port, uint8_t family,
                                        int16_t subtype) {
    StationConnection connection;
    connection.Slot = slot;
    connection.PortText = std::move(port);
    connection.Family = family;
    connection.Subtype = subtype;
    return connection;
}

// A driver whose opening and start of operation succeed; tests add the calls they watch.
class TestDriver : public StationDriver {
  public:
    int Open(const StationConnection&) override { return 0; }
    int Init(const FeedbackBusSetup&) override { return 0; }
};

// A station of a family whose driver is not built.
inline std::unique_ptr<StationDriver> NoDriver() {
    return nullptr;
}
