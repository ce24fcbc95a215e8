#include "interfaces/Interface.h"

// The one place that knows which driver speaks a family's protocol: each driver adds its
// families here. A family without a driver gets none, and a station of it that has a device
// fails its connection with TInterface::ResultNoDriver.
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& /*connection*/,
                                                   StationReports& /*reports*/) {
    return nullptr;
}
