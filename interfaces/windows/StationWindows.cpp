/*
 * Chooses the window by the station's family, then checks the driver's real type with a cast, so a
 * mismatch does not open a window on the wrong kind of object. The result is owned by the caller
 * although a parent is passed along.
 */
#include "interfaces/windows/StationWindows.h"

#include <QWidget>

#include "interfaces/Interface.h"
#include "interfaces/OpenDcc.h"
#include "interfaces/StationTypes.h"
#include "interfaces/SxInterface.h"
#include "interfaces/UconDriver.h"
#include "interfaces/Z21Interface.h"
#include "interfaces/windows/Ecosform.h"
#include "interfaces/windows/OpenDccWindow.h"
#include "interfaces/windows/SelectrixWindow.h"
#include "interfaces/windows/UconWindow.h"
#include "interfaces/windows/Z21Window.h"

std::unique_ptr<QWidget> CreateStationWindow(TInterface& station, QWidget* parent) {
    switch (station.Family()) {
        case FAMILY_ECOS:
            // This window works on the loco store, not on the driver. The shared pointer is loaded
            // once, so the test and the use see the same value; it is null when no layout has set
            // it.
            if (TLoks* locos = StoresOfStations.locos.load()) {
                return std::make_unique<TfrmEcos>(*locos, parent);
            }
            return nullptr;
        case FAMILY_Z21:
            // The cast is not tested here: a driver of another type arrives as null, which
            // TfrmZ21::FormShow answers by leaving the window empty.
            return std::make_unique<TfrmZ21>(dynamic_cast<Z21Interface*>(station.GetDriver()),
                                             parent);
        case FAMILY_SELECTRIX:
            if (auto* selectrix = dynamic_cast<SxInterface*>(station.GetDriver())) {
                return std::make_unique<TfrmSelectrix>(*selectrix, parent);
            }
            return nullptr;
        case FAMILY_UCON:
            if (auto* ucon = dynamic_cast<TuConS88*>(station.GetDriver())) {
                return std::make_unique<Tfrm_uCon>(*ucon, parent);
            }
            return nullptr;
        case FAMILY_BIDIB:
            if (auto* bidib = dynamic_cast<TOpenDCC*>(station.GetDriver())) {
                return std::make_unique<TfrmOpenDCC>(*bidib, parent);
            }
            return nullptr;
        default:
            return nullptr;
    }
}
