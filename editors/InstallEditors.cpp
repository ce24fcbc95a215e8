#include "editors/InstallEditors.h"

#include <QPointer>
#include <memory>

#include "editors/Commando.h"
#include "editors/Hulptoets.h"
#include "editors/Overzicht.h"
#include "editors/ProgramEditors.h"
#include "editors/SeinhuisEdit.h"
#include "editors/Zoeken.h"
#include "model/Baan.h"
#include "model/Hulptoets.h"
#include "model/Opties.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/ProgramToolWindows.h"
#include "ui/Seinhuiswin.h"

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

// The open signal-box windows that show panel `panel` take its new settings.
void RepaintPanelWindows(THoofdForm& main, int panel) {
    for (TfrmSpoor* window : main.TrackWindows()) {
        auto* signalBox = dynamic_cast<TfrmSeinhuis*>(window);
        if (signalBox != nullptr && signalBox->SelectedPanel() == panel) signalBox->ShowPanel();
    }
}

}  // namespace

void InstallEditors(THoofdForm& main) {
    auto editors = std::make_unique<ProgramEditors>(main);
    editors->SetAuxKeyEditor(
        new TfrmHulptoets(*AuxKeys, [&main] { main.MarkModified(MODIFIED_LAYOUT); }, &main));
    editors->SetPanelEditor(new TfrmSeinhuisEdit(
        *SignalBoxPanels, [&main] { main.MarkModified(MODIFIED_SIGNAL_BOXES); },
        [&main](int panel) { RepaintPanelWindows(main, panel); }, ChooseFontWithDialog, &main));
    main.SetEditors(std::move(editors));
    // A test may have put other tool windows in place; they get none of these.
    auto* windows = dynamic_cast<ProgramToolWindows*>(&main.ToolWindows());
    if (windows == nullptr) return;
    QPointer<QWidget> commando = new TfrmCommando(
        *Sensors, [] { return Options.NetworkClient != 0; }, &main);
    windows->Provide(ToolWindow::CommandWindow,
                     [commando](const ToolWindowCall& call) { return ShowKept(commando, call); });
    QPointer<QWidget> overview = new TfrmOverzicht([&main]() -> EditorAccess& { return main.Editors(); }, &main);
    windows->Provide(ToolWindow::Overviews,
                     [overview](const ToolWindowCall& call) { return ShowKept(overview, call); });
    QPointer<QWidget> search = new TfrmZoeken(&main);
    windows->Provide(ToolWindow::Search,
                     [search](const ToolWindowCall& call) { return ShowKept(search, call); });
}
