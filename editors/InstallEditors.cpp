#include "editors/InstallEditors.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

#include "editors/Commando.h"
#include "editors/DienstRegEdit.h"
#include "editors/ProgEdit.h"
#include "editors/ProgramEditors.h"
#include "editors/StationDialog.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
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

// A new timetable editor for each call: an MDI child while the system operates, else a window
// of its own. Every one follows the timetable's changes while it is visible.
bool OpenTimetableEditor(THoofdForm& main, const ToolWindowCall& call) {
    if (!call.visible || Timetable == nullptr || ModelClock == nullptr) return false;
    auto* editor = new TfrmDienstRegEdit(
        *Timetable, *ModelClock, [&main] { main.MarkModified(MODIFIED_TIMETABLE); },
        main.DragCursor(0));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(&main, &THoofdForm::TimetableChanged, editor, [editor](int slot) {
        if (editor->isVisible()) editor->RefreshRows(slot);
    });
    if (call.asChild) {
        main.MdiArea()->addSubWindow(editor)->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        editor->setParent(&main, Qt::Window);
    }
    editor->show();
    return true;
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
    windows->Provide(ToolWindow::TimetableEditor, [&main](const ToolWindowCall& call) {
        return OpenTimetableEditor(main, call);
    });
    QPointer<QWidget> macros =
        new TfrmProgEdit(*Macros, [&main] { main.MarkModified(MODIFIED_MACROS); }, &main);
    windows->Provide(ToolWindow::MacroEditor,
                     [macros](const ToolWindowCall& call) { return ShowKept(macros, call); });
    QPointer<QWidget> stations = new TfrmStation(
        *ShadowStations, [&main] { main.MarkModified(MODIFIED_LAYOUT); },
        [&main] { return main.GetOperatingMode() == OperatingMode::GO; }, &main);
    windows->Provide(ToolWindow::ShadowStations,
                     [stations](const ToolWindowCall& call) { return ShowKept(stations, call); });
}
