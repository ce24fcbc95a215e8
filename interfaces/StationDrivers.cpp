#include <algorithm>

#include "interfaces/Cs2Interface.h"
#include "interfaces/Ecos.h"
#include "interfaces/EcosSharedStation.h"
#include "interfaces/HsiDriver.h"
#include "interfaces/IntBox1.h"
#include "interfaces/Interface.h"
#include "interfaces/LenzInterface.h"
#include "interfaces/Loconet.h"
#include "interfaces/OpenDcc.h"
#include "interfaces/StationTypes.h"
#include "interfaces/SxInterface.h"
#include "interfaces/UconDriver.h"
#include "interfaces/Z21Interface.h"
#include "model/Opties.h"

// The one place that knows which driver speaks a family's protocol: each driver adds its
// families here. A family without a driver gets none, and a station of it that has a device
// fails its connection with TInterface::ResultNoDriver.
std::unique_ptr<StationDriver> CreateStationDriver(const StationConnection& connection,
                                                   StationReports& reports) {
    const StationSlot& slot =
        Options.Slots[static_cast<size_t>(std::clamp(connection.Slot, 0, StationSlotCount - 1))];
    switch (connection.Family) {
        case FAMILY_P50X:
            return std::make_unique<TIntBox1>(reports, connection.Subtype, connection.Slot,
                                              slot.FollowStationLocoControl != 0,
                                              slot.FollowStationTurnoutControl != 0);
        case FAMILY_XPRESSNET:
            return std::make_unique<TLenzInterface>(reports, connection.Subtype, connection.Slot);
        case FAMILY_MAERKLIN_CAN:
            return std::make_unique<CS2Interface>(reports, connection.Subtype, TheSystemClock(),
                                                  CanStationNetwork);
        case FAMILY_ECOS: {
            // One connection serves the process; its first station holds it, the others
            // send through it.
            if (EcosDriver.load() != nullptr) return std::make_unique<EcosSharedStation>();
            auto driver = std::make_unique<TEcos>(reports, TheSystemClock(), EcosStationPort.load());
            EcosDriver = driver.get();
            return driver;
        }
        case FAMILY_BIDIB:
            return std::make_unique<TOpenDCC>(reports, connection.Slot);
        case FAMILY_LOCONET:
            return std::make_unique<TLoconet>(reports);
        case FAMILY_Z21:
            return std::make_unique<Z21Interface>(reports);
        case FAMILY_SELECTRIX:
            return std::make_unique<SxInterface>(connection.Slot, connection.Subtype, reports);
        case FAMILY_HSI88:
            return std::make_unique<LDT_HSI>(reports, HsiUsbDevice());
        case FAMILY_UCON:
            return std::make_unique<TuConS88>(reports, TheSystemClock(), UconStationPort.load());
        default:
            return nullptr;
    }
}
