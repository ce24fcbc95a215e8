#include "interfaces/Interface.h"
#include "interfaces/Loconet.h"
#include "interfaces/StationTypes.h"
#include "interfaces/Z21Interface.h"

// The one place that knows which driver speaks a family's protocol: each driver adds its
// families here. A family without a driver gets none, and a station of it that has a device
// fails its connection with TInterface::ResultNoDriver.
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& connection,
                                                   StationReports& reports) {
    switch (connection.Family) {
        case FAMILY_LOCONET: return std::make_unique<TLoconet>(reports);
        case FAMILY_Z21: return std::make_unique<Z21Interface>(reports);
        default: return nullptr;
    }
}
