#include "editors/InstallEditors.h"

#include <QPointer>
#include <memory>

#include "editors/Commando.h"
#include "editors/LokProg.h"
#include "editors/Opties.h"
#include "editors/ProgramEditors.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Lok.h"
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

// The stations the decoder programming reaches; it keeps nothing of its own.
ConnectedStationsProgramming ProgrammingStations;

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

    TfrmOpties::Seams seams;
    seams.apply = [&main](const OPTIES& edited, bool stationsChanged) {
        main.ApplyOptionsChange(edited, stationsChanged);
    };
    seams.editSlot = [&main](StationSlot& slot) { return main.EditStationSettings(slot); };
    seams.layoutFile = [] { return Layout->FileNames.LayoutFileName; };
    QPointer<QWidget> options = new TfrmOpties(std::move(seams), main.SerialPorts(), &main);
    windows->Provide(ToolWindow::Options,
                     [options](const ToolWindowCall& call) { return ShowKept(options, call); });

    QPointer<QWidget> programming = new TfrmLokProg(ProgrammingStations, *Locos, &main);
    windows->Provide(ToolWindow::LocoProgramming, [programming](const ToolWindowCall& call) {
        return ShowKept(programming, call);
    });
}
