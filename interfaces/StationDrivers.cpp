#include "interfaces/Interface.h"

#include "interfaces/HsiDriver.h"
#include "interfaces/StationTypes.h"
#include "interfaces/UconDriver.h"

// The one place that knows which driver speaks a family's protocol: each driver adds its
// families here. A family without a driver gets none, and a station of it that has a device
// fails its connection with TInterface::ResultNoDriver.
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& connection,
                                                   StationReports& reports) {
    switch (connection.Family) {
        case FAMILY_HSI88:
            return std::make_unique<LDT_HSI>(reports, HsiUsbDevice());
        case FAMILY_UCON:
            return std::make_unique<TuConS88>(reports);
        default:
            return nullptr;
    }
}
