#include "interfaces/windows/StationWindows.h"

#include <QWidget>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/windows/SelectrixWindow.h"

std::unique_ptr<QWidget> CreateStationWindow(TInterface& station, QWidget* parent) {
    if (station.Family() == FAMILY_SELECTRIX) {
        if (auto* selectrix = dynamic_cast<SxInterface*>(station.GetDriver()))
            return std::make_unique<TfrmSelectrix>(*selectrix, parent);
    }
    return nullptr;
}
