#include "editors/InstallEditors.h"

#include <QPointer>
#include <memory>

#include "editors/Commando.h"
#include "editors/DebounceDialog.h"
#include "editors/ProgramEditors.h"
#include "editors/SensorBusDialog.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "ui/Hoofdwin.h"
#include "ui/ProgramToolWindows.h"

namespace {

// A kept window shown or hidden by its tool-window call.
bool ShowKept(QWidget* window, const ToolWindowCall& call) {
    if (window == nullptr) return false;
    window->setVisible(call.visible);
    if (call.visible) {
        window->raise();
        window->activateWindow();
    }
    return true;
}

// ShowSensorBusDialog: "Rückmeldekontakte" with its "Entprellungszeiten".
QWidget* MakeSensorBusDialog(THoofdForm& main) {
    QPointer<QWidget> debounce = new TfrmFilterWaarden(*Sensors, &main);
    TfrmMeld::Hooks hooks{
        .stationFamily =
            [](int slot) { return int{StationTypes.GetFamily(Options.Slots[slot].StationType)}; },
        .connectedStation =
            [](int slot) {
                const TInterface* station = Interface[slot].load();
                return station != nullptr ? GetInterfaceName(*station) : std::string();
            },
        .markModified = [&main](uint16_t flags) { main.MarkModified(flags); },
        .showDebounceValues =
            [debounce] {
                Sensors->UpdateSensorByteCount();
                ShowKept(debounce, {ToolWindow::SensorBus});
            },
    };
    return new TfrmMeld(*Sensors, std::move(hooks), &main);
}

}  // namespace

void InstallEditors(THoofdForm& main) {
    main.SetEditors(std::make_unique<ProgramEditors>(main));
    // A test may have put other tool windows in place; they get none of these.
    auto* windows = dynamic_cast<ProgramToolWindows*>(&main.ToolWindows());
    if (windows == nullptr) return;
    QPointer<QWidget> commando = new TfrmCommando(
        *Sensors, [] { return Options.NetworkClient != 0; }, &main);
    windows->Provide(ToolWindow::CommandWindow,
                     [commando](const ToolWindowCall& call) { return ShowKept(commando, call); });
    QPointer<QWidget> sensorBus = MakeSensorBusDialog(main);
    windows->Provide(ToolWindow::SensorBus, [sensorBus](const ToolWindowCall& call) {
        return ShowKept(sensorBus, call);
    });
}
