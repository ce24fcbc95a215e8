#include "interfaces/Interface.h"

#include "interfaces/Cs2Interface.h"
#include "interfaces/Ecos.h"
#include "interfaces/StationTypes.h"

// The one place that knows which driver speaks a family's protocol: each driver adds its
// families here. A family without a driver gets none, and a station of it that has a device
// fails its connection with TInterface::ResultNoDriver.
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& connection,
                                                   StationReports& reports) {
    switch (connection.Family) {
        case FAMILY_MAERKLIN_CAN:
            return std::make_unique<CS2Interface>(reports, connection.Subtype, TheSystemClock(),
                                                  CanStationNetwork);
        case FAMILY_ECOS: {
            // One connection serves the process; its first station holds it.
            if (EcosDriver.load() != nullptr) return nullptr;
            auto driver = std::make_unique<TEcos>(reports, TheSystemClock(), EcosStationPort.load());
            EcosDriver = driver.get();
            return driver;
        }
        default: return nullptr;
    }
}
