#include "interfaces/windows/StationWindows.h"

#include <QWidget>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/windows/Ecosform.h"

std::unique_ptr<QWidget> CreateStationWindow(TInterface& station, QWidget* parent) {
    TLoks* locos = StoresOfStations.locos.load();
    switch (station.Family()) {
        case FAMILY_ECOS:
            if (locos != nullptr) return std::make_unique<TfrmEcos>(*locos, parent);
            return nullptr;
        default: return nullptr;
    }
}
