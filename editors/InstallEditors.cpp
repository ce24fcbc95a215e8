/*
 * Builds the editors and tool windows at start-up and connects them to the main window and the
 * stores through callbacks. Kept windows are made once, owned by the main window, and then only
 * shown or hidden through ShowKept; the timetable editor is instead made anew for each call. The
 * callbacks outlast this set-up, so they hold guarded pointers, or are emptied when their dialog
 * is destroyed. The global stores must exist before InstallEditors runs, because it dereferences
 * them while building the dialogs.
 */
#include "editors/InstallEditors.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

#include "editors/Commando.h"
#include "editors/DebounceDialog.h"
#include "editors/DienstRegEdit.h"
#include "editors/EditTrein.h"
#include "editors/Hulptoets.h"
#include "editors/LokEdit.h"
#include "editors/LokProg.h"
#include "editors/Opties.h"
#include "editors/Overzicht.h"
#include "editors/ProgEdit.h"
#include "editors/ProgramEditors.h"
#include "editors/SeinhuisEdit.h"
#include "editors/SensorBusDialog.h"
#include "editors/StationDialog.h"
#include "editors/Zoeken.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Hulptoets.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "ui/Hoofdwin.h"
#include "ui/LokLijst.h"
#include "ui/Lokmeten.h"
#include "ui/ModifiedFlags.h"
#include "ui/ProgramToolWindows.h"
#include "ui/Seinhuiswin.h"

namespace {

// A kept window shown or hidden by its tool-window call.
bool ShowKept(QWidget* window, const ToolWindowCall& call) {
    // Callers pass a QPointer, which reads as null once the window has been destroyed. The call is
    // then answered with false instead of reaching a dead window.
    if (window == nullptr) return false;
    window->setVisible(call.visible);
    if (call.visible) {
        window->raise();
        window->activateWindow();
    }
    return true;
}

// The loco data dialog behind the loco store's dialog and address capture, and the train
// dialog behind the trains' EditTrain; the hooks are emptied with the dialogs.
void InstallLocoAndTrainDialogs(THoofdForm& main) {
    // The measuring window is looked up at each call and may be absent, in which case nothing
    // happens. exec returns only when measuring is over, so a caller can reload measured values
    // straight afterwards.
    const auto measure = [&main](int loco) {
        TfrmLokInmeten* measuring = main.MeasuringWindow();
        if (measuring == nullptr) return;
        measuring->SetLoco(loco);
        measuring->exec();
    };
    auto* locoDialog = new TfrmLokEdit(*Locos, measure, &main);
    Locos->SetLocoDialog([locoDialog](int loco, bool numberEditable, bool browseEnabled) {
        return locoDialog->Open(loco, numberEditable, browseEnabled);
    });
    Locos->SetAddressCapture([locoDialog](int address) { locoDialog->CaptureAddress(address); });
    // The two hooks above hold the plain dialog pointer, so they must not outlive it. At shutdown
    // the store may go before the dialog, hence the null test.
    QObject::connect(locoDialog, &QObject::destroyed, [] {
        if (Locos == nullptr) return;
        Locos->SetLocoDialog({});
        Locos->SetAddressCapture({});
    });

    // The pick window is modal over the dialog, so that it takes the input.
    const auto pick = [&main](QWidget& over, std::function<void(int)> picked) {
        // A fresh list for each pick, which deletes itself on closing. show returns at once; the
        // choice arrives later through `picked`.
        auto* list = new TfrmLokLijst(main, TfrmLokLijst::PickMode, &over);
        // With a parent the list would otherwise be laid inside that widget, and modality has an
        // effect only on windows.
        list->setWindowFlag(Qt::Window);
        list->setWindowModality(Qt::WindowModal);
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->SetPickHandler(std::move(picked));
        list->show();
    };
    auto* trainDialog = new TfrmEditTrein(*Trains, *Locos, pick, &main);
    Trains->SetTrainDialog([trainDialog](int train) { return trainDialog->Open(train); });
    QObject::connect(trainDialog, &QObject::destroyed, [] {
        if (Trains != nullptr) Trains->SetTrainDialog({});
    });
}

// ShowSensorBusDialog: "Rückmeldekontakte" with its "Entprellungszeiten".
QWidget* MakeSensorBusDialog(THoofdForm& main) {
    // The hook below keeps a guarded copy: both dialogs belong to the main window, and this one
    // may be destroyed while the other still holds the hook.
    QPointer<QWidget> debounce = new TfrmFilterWaarden(*Sensors, &main);
    TfrmMeld::Hooks hooks{
        .stationFamily =
            [](int slot) { return int{StationTypes.GetFamily(Options.Slots[slot].StationType)}; },
        .connectedStation =
            [](int slot) {
                // Loaded once, so that the null test and the name use the same station even if the
                // slot changes in between.
                const TInterface* station = Interface[slot].load();
                return station != nullptr ? GetInterfaceName(*station) : std::string();
            },
        .markModified = [&main](uint16_t flags) { main.MarkModified(flags); },
        .showDebounceValues =
            [debounce] {
                // The byte count is brought up to date before the window appears.
                Sensors->UpdateSensorByteCount();
                ShowKept(debounce, {ToolWindow::SensorBus});
            },
    };
    return new TfrmMeld(*Sensors, std::move(hooks), &main);
}

// The open signal-box windows that show panel `panel` take its new settings.
void RepaintPanelWindows(THoofdForm& main, int panel) {
    for (TfrmSpoor* window : main.TrackWindows()) {
        // The track windows need not be signal boxes; the cast gives null for the others and they
        // are passed over.
        auto* signalBox = dynamic_cast<TfrmSeinhuis*>(window);
        if (signalBox != nullptr && signalBox->SelectedPanel() == panel) signalBox->ShowPanel();
    }
}

// The stations the decoder programming reaches; it keeps nothing of its own.
ConnectedStationsProgramming ProgrammingStations;

// A new timetable editor for each call: an MDI child while the system operates, else a window
// of its own. Every one follows the timetable's changes while it is visible.
bool OpenTimetableEditor(THoofdForm& main, const ToolWindowCall& call) {
    // Nothing is kept between calls, so a request to hide has no window to act on and is answered
    // with false, as is a call made before the timetable or the clock exists.
    if (!call.visible || Timetable == nullptr || ModelClock == nullptr) return false;
    auto* editor = new TfrmDienstRegEdit(
        *Timetable, *ModelClock, [&main] { main.MarkModified(MODIFIED_TIMETABLE); },
        main.DragCursor(0));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The editor is the connection's context, so Qt drops the connection when the editor is
    // deleted, and no closed editor is called.
    QObject::connect(&main, &THoofdForm::TimetableChanged, editor, [editor](int slot) {
        if (editor->isVisible()) editor->RefreshRows(slot);
    });
    if (call.asChild) {
        // The MDI area puts the editor into a frame. The frame needs the attribute too, so that
        // closing it removes frame and editor together.
        main.MdiArea()->addSubWindow(editor)->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // Changing the parent hides a widget, so show has to come after this.
        editor->setParent(&main, Qt::Window);
    }
    editor->show();
    return true;
}

}  // namespace

void InstallEditors(THoofdForm& main) {
    auto editors = std::make_unique<ProgramEditors>(main);
    editors->SetAuxKeyEditor(new TfrmHulptoets(
        *AuxKeys, [&main] { main.MarkModified(MODIFIED_LAYOUT); }, &main));
    editors->SetPanelEditor(new TfrmSeinhuisEdit(
        *SignalBoxPanels, [&main] { main.MarkModified(MODIFIED_SIGNAL_BOXES); },
        [&main](int panel) { RepaintPanelWindows(main, panel); }, ChooseFontWithDialog, &main));
    // The editors and the loco and train hooks are in place before the tool-window test below,
    // which may end the function early.
    main.SetEditors(std::move(editors));
    InstallLocoAndTrainDialogs(main);
    // A test may have put other tool windows in place; they get none of these.
    auto* windows = dynamic_cast<ProgramToolWindows*>(&main.ToolWindows());
    if (windows == nullptr) return;
    // The pattern for the kept windows: the main window owns the widget, and the handler captures
    // a QPointer by value. The local pointer ends with this function, the handler's copy stays.
    QPointer<QWidget> commando = new TfrmCommando(
        *Sensors, [] { return Options.NetworkClient != 0; }, &main);
    windows->Provide(ToolWindow::CommandWindow,
                     [commando](const ToolWindowCall& call) { return ShowKept(commando, call); });
    QPointer<QWidget> sensorBus = MakeSensorBusDialog(main);
    windows->Provide(ToolWindow::SensorBus,
                     [sensorBus](const ToolWindowCall& call) { return ShowKept(sensorBus, call); });
    // The editors are asked for when needed and not captured as a reference, so the overview
    // follows a later SetEditors.
    QPointer<QWidget> overview =
        new TfrmOverzicht([&main]() -> EditorAccess& { return main.Editors(); }, &main);
    windows->Provide(ToolWindow::Overviews,
                     [overview](const ToolWindowCall& call) { return ShowKept(overview, call); });
    QPointer<QWidget> search = new TfrmZoeken(&main);
    windows->Provide(ToolWindow::Search,
                     [search](const ToolWindowCall& call) { return ShowKept(search, call); });

    TfrmOpties::Seams seams;
    seams.apply = [&main](const OPTIES& edited, bool stationsChanged) {
        main.ApplyOptionsChange(edited, stationsChanged);
    };
    seams.editSlot = [&main](StationSlot& slot) { return main.EditStationSettings(slot); };
    // Layout is read when the dialog asks, so the name is the one in force at that moment.
    seams.layoutFile = [] { return Layout->FileNames.LayoutFileName; };
    QPointer<QWidget> options = new TfrmOpties(std::move(seams), main.SerialPorts(), &main);
    windows->Provide(ToolWindow::Options,
                     [options](const ToolWindowCall& call) { return ShowKept(options, call); });

    QPointer<QWidget> programming = new TfrmLokProg(ProgrammingStations, *Locos, &main);
    windows->Provide(ToolWindow::LocoProgramming, [programming](const ToolWindowCall& call) {
        return ShowKept(programming, call);
    });
    // No QPointer here: each editor looks after its own lifetime, and several can be open at once.
    windows->Provide(ToolWindow::TimetableEditor, [&main](const ToolWindowCall& call) {
        return OpenTimetableEditor(main, call);
    });
    QPointer<QWidget> macros = new TfrmProgEdit(
        *Macros, [&main] { main.MarkModified(MODIFIED_MACROS); }, &main);
    windows->Provide(ToolWindow::MacroEditor,
                     [macros](const ToolWindowCall& call) { return ShowKept(macros, call); });
    // The operating mode is queried through the callback each time, because a value taken at
    // start-up would go stale.
    QPointer<QWidget> stations = new TfrmStation(
        *ShadowStations, [&main] { main.MarkModified(MODIFIED_LAYOUT); },
        [&main] { return main.GetOperatingMode() == OperatingMode::GO; }, &main);
    windows->Provide(ToolWindow::ShadowStations,
                     [stations](const ToolWindowCall& call) { return ShowKept(stations, call); });
}
