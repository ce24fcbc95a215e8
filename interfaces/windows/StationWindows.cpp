#include "interfaces/windows/StationWindows.h"

#include <QWidget>

#include "interfaces/Interface.h"

std::unique_ptr<QWidget> CreateStationWindow(TInterface& /*station*/, QWidget* /*parent*/) {
    return nullptr;
}
