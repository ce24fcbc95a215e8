// The main window's menus "Bearbeiten", "Automatik", "Steuern", "Fenster", "Extra" and "Info",
// and the tool bar buttons that open windows.

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "ui/About.h"
#include "ui/Geluiden.h"
#include "ui/Hoofdwin.h"
#include "ui/Logging.h"
#include "ui/Tekst.h"

namespace {

// Fills the menu bar and tool bar and links their items to the windows, editors and operating
// commands behind them. Most clicks end in ShowToolWindow, in editors_ or in a dialog held by
// ShowKept. CreateWindowButtons must run before CreateMenus, because the latter finishes with
// ShowModeMenus, which sets sbDienst and sbMacro. ShowModeMenus then matches items and buttons to
// mode_ and to the network client option. ApplyOptionsChange takes over edited options and first
// stops a running operation if the stations have changed.
QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// Inserts ahead of an existing action, so repeated calls with the same anchor keep their order: A
// and then B before K gives A, B, K.
QAction* AddButton(QToolBar* bar, QAction* before, const char* name, const char* hint,
                   bool checkable) {
    auto* button = new QAction(QString::fromUtf8(hint), bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setCheckable(checkable);
    bar->insertAction(before, button);
    return button;
}

// A dialog made on first use and kept, shown without waiting.
template <typename Dialog, typename Make>
void ShowKept(QPointer<QWidget>& kept, Make make) {
    // The QPointer turns null when the dialog is destroyed, so the next call makes a new one.
    // While it exists, make does not run and whatever it would have gathered is not read again.
    if (!kept) kept = make();
    // The cast is unchecked, so Dialog must be the type that make returns. It lets a show()
    // declared by Dialog itself be the one called.
    static_cast<Dialog*>(kept.data())->show();
    kept->raise();
}

}  // namespace

void THoofdForm::ShowToolWindow(QAction* button, ToolWindowCall call) {
    // A click has already flipped a checkable button before this runs. If Show() returns false the
    // button is let up again, so that it doesn't stay down for nothing. Menu items and plain
    // buttons pass nullptr.
    if (!toolWindows_->Show(call) && button && button->isCheckable()) button->setChecked(false);
}

// The anchor buttons must exist first, since Qt appends an action at the end of the bar when the
// anchor is null. Two of them, sbKlok and sbGeluidEdit, are made in CreateToolWindows.
void THoofdForm::CreateWindowButtons() {
    // After "Gleisbild", in the order of the windows they open.
    QAction* before = sbKlok;
    QAction* sbTreinen = AddButton(pnlSpeedbar, before, "sbTreinen", "Zugfenster", false);
    connect(sbTreinen, &QAction::triggered, this,
            [this] { ShowToolWindow(nullptr, {ToolWindow::Trains}); });
    QAction* sbLokLijst = AddButton(pnlSpeedbar, before, "sbLokLijst", "Lokliste", false);
    connect(sbLokLijst, &QAction::triggered, this,
            [this] { ShowToolWindow(nullptr, {ToolWindow::LocoList, true, true}); });
    sbSeinhuis = AddButton(pnlSpeedbar, before, "sbSeinhuis", "Stellwerksfenster", false);
    sbSeinhuis->setEnabled(false);  // until a panel file has been read
    connect(sbSeinhuis, &QAction::triggered, this, [this] { sbSeinhuisClick(); });
    before = sbGeluidEdit;
    sbDraaischijf = AddButton(pnlSpeedbar, before, "sbDraaischijf", "Drehscheibe", true);
    connect(sbDraaischijf, &QAction::triggered, this, &THoofdForm::sbDraaischijfClick);
    before = spMeldingen;
    sbMeldmonitor = AddButton(pnlSpeedbar, before, "sbMeldmonitor", "Meldmonitor", true);
    // down is the state after the click and travels in the call, so pressing and releasing the
    // button make different requests.
    connect(sbMeldmonitor, &QAction::triggered, this, [this](bool down) {
        ShowToolWindow(sbMeldmonitor, {ToolWindow::SensorMonitor, down});
    });

    before = sbAutoTrein;
    sbDienst = AddButton(pnlSpeedbar, before, "sbDienst", "Fahrplan", true);
    // Starts disabled, as does sbMacro below; ShowModeMenus enables them in GO.
    sbDienst->setEnabled(false);
    connect(sbDienst, &QAction::triggered, this, &THoofdForm::sbDienstClick);
    sbMacro = AddButton(pnlSpeedbar, sbWisselToets, "sbMacro", "Makros verarbeiten", true);
    sbMacro->setEnabled(false);
    // Only a click switches: the mode display sets the button without a trigger.
    connect(sbMacro, &QAction::triggered, this, &THoofdForm::sbMacroClick);
    QAction* sbEigenschap = AddButton(pnlSpeedbar, sbEditWijs, "sbEigenschap", "Einstellungen",
                                      false);
    connect(sbEigenschap, &QAction::triggered, this, [this] {
        ShowToolWindow(nullptr, {ToolWindow::Options});
        update();
    });
}

// Menus inserted before the window menu appear in the order they are made here. windowMenu_ must
// therefore already be in the bar, and the tool bar buttons must exist for the closing
// ShowModeMenus().
void THoofdForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    QAction* windows = windowMenu_->menuAction();
    const auto insertMenu = [&](QAction* before, const char* name, const char* caption) {
        auto* menu = new QMenu(QString::fromUtf8(caption), this);
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        bar->insertMenu(before, menu);
        return menu;
    };
    // The form is the context object, so these connections end with it.
    const auto onClick = [this](QAction* item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
    };

    CreateFileMenu(insertMenu(windows, "Datei1", "Datei"));

    QMenu* edit = insertMenu(windows, "Bewerken1", "Bearbeiten");
    onClick(AddItem(edit, "Wissels1", "Magnetartikel"), [this] { editors_->EditTurnout(0, 0, true); });
    onClick(AddItem(edit, "Lokomotieven1", "Lokomotiven"),
            [] { Locos->OpenLocoDialog(0, true, true); });
    onClick(AddItem(edit, "Rijwegen1", "Fahrstrassen"), [this] {
        sbEditRijwegClick();
        editors_->BrowseRoutes();
    });
    onClick(AddItem(edit, "Baanvakken1", "Blöcke"), [this] { editors_->ShowBlockDialog(-1); });
    onClick(AddItem(edit, "Meldunits1", "Rückmeldedecoder"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::SensorBus}); });
    onClick(AddItem(edit, "Geluiden1", "Geräusche"), [this] {
        frmGeluiden_->show();
        frmGeluiden_->raise();
    });
    onClick(AddItem(edit, "Hulptoetsen1", "Hilfstasten"), [this] { editors_->EditAuxKey(-1); });
    onClick(AddItem(edit, "LDTTD881", "LDT TD-88"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::Td88}); });
    onClick(AddItem(edit, "RailCom1", "RailCom"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::RailCom}); });
    onClick(AddItem(edit, "Seinhuizen1", "Stellwerke"), [this] { editors_->EditPanel(-1); });
    onClick(AddItem(edit, "Teksten1", "Texte"), [this] {
        // LayoutTexts is dereferenced when the window is made, not when the menu is built, so it
        // has to exist by the first click.
        ShowKept<TfrmTekst>(textsWindow_, [this] { return new TfrmTekst(*LayoutTexts, this); });
    });

    QMenu* automatic = insertMenu(windows, "Automatik1", "Automatik");
    QAction* timetable = AddItem(automatic, "Dienstregeling1", "Fahrplan");
    onClick(timetable, [this] {
        // The last value is worked out at the click: false in EDIT, true otherwise. sbDienstClick
        // tests for GO instead, but it has already left in STOP, so both agree in EDIT and GO.
        ShowToolWindow(nullptr, {ToolWindow::TimetableEditor, true, mode_ != OperatingMode::EDIT});
    });
    QAction* stations = AddItem(automatic, "Schaduwstations1", "Schattenbahnhöfe");
    onClick(stations, [this] { ShowToolWindow(nullptr, {ToolWindow::ShadowStations}); });
    QAction* macros = AddItem(automatic, "Macros1", "Makros");
    onClick(macros, [this] { ShowToolWindow(nullptr, {ToolWindow::MacroEditor}); });
    onClick(AddItem(automatic, "mnuTreinen", "Zugzusammenstellungen"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::Trains}); });

    QMenu* control = insertMenu(windows, "Steuern1", "Steuern");
    // A network client does nothing here, because its mode is taken from the server. Otherwise GO
    // is set after StartOperation() has succeeded, so a failed start leaves the mode as this code
    // found it.
    const auto go = [this](bool restore) {
        if (Options.NetworkClient != 0) return;
        if (StartOperation(restore, true)) SetOperatingMode(OperatingMode::GO);
    };
    // go is captured by copy: the click comes long after CreateMenus has returned and its local
    // variables are gone.
    onClick(AddItem(control, "Speelstand1", "Go &Spielstellung"), [go] { go(true); });
    onClick(AddItem(control, "Initielestand1", "Go &Grundstellung"), [go] { go(false); });
    onClick(AddItem(control, "Stop1", "Stop"), [this] { sbStopClick(); });
    onClick(AddItem(control, "Bewerken2", "Bearbeiten"), [this] {
        // setChecked() counts as no click, so the handler is called by hand, with the button
        // already down as it would be after a real one.
        sbEdit->setChecked(true);
        sbEditClick();
    });

    // The new items go ahead of the first separator, in the order they are added. If the menu has
    // none, the null anchor puts them at the end.
    QAction* separator = nullptr;
    for (QAction* item : windowMenu_->actions()) {
        if (item->isSeparator()) {
            separator = item;
            break;
        }
    }
    const auto addWindowItem = [&](const char* name, const char* caption, auto handler) {
        auto* item = new QAction(QString::fromUtf8(caption), this);
        item->setObjectName(QString::fromLatin1(name));
        windowMenu_->insertAction(separator, item);
        onClick(item, handler);
    };
    addWindowItem("mnuNieuwTrein", "Zeige Zugfenster",
                  [this] { ShowToolWindow(nullptr, {ToolWindow::Trains}); });
    addWindowItem("mnuNieuwSeinhuis", "Neues Stellwerksfenster", [this] {
        // The menu item itself stays enabled, so it looks at the button's state and does nothing
        // while that is disabled.
        if (sbSeinhuis->isEnabled()) sbSeinhuisClick();
    });
    addWindowItem("mnuTile", "Nebeneinander", [this] { mdiArea_->tileSubWindows(); });
    addWindowItem("mnuCascade", "Überlappend", [this] { mdiArea_->cascadeSubWindows(); });

    QAction* stationsMenu = nullptr;
    for (QAction* item : bar->actions()) {
        // Recognised by its visible title, so a change of that text must be made here too. Without
        // a match the anchor stays null and "Extra" lands at the end of the bar.
        if (item->menu() && item->menu()->title() == QStringLiteral("Zentralen")) stationsMenu = item;
    }
    QMenu* extra = insertMenu(stationsMenu, "Extra1", "Extra");
    onClick(AddItem(extra, "Opties1", "Einstellungen"), [this] {
        ShowToolWindow(nullptr, {ToolWindow::Options});
        update();
    });
    onClick(AddItem(extra, "Logging1", "Logging"), [this] {
        ShowKept<TdlgLogging>(loggingDialog_, [this] {
            // Names keep their slot: with a station in slot 2 alone, the dialog gets two empty
            // names, that station's name and another empty one.
            std::array<std::string, 4> names;
            for (size_t slot = 0; slot < names.size(); ++slot) {
                if (stations_[slot]) names[slot] = stations_[slot]->DisplayName();
            }
            return new TdlgLogging(names, this);
        });
    });
    onClick(AddItem(extra, "Adreszoeken1", "Suchen"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::Search}); });
    QAction* monitor = AddItem(extra, "Meldmonitor1", "Meldmonitor");
    onClick(monitor, [this] { ShowToolWindow(nullptr, {ToolWindow::SensorMonitor}); });
    onClick(AddItem(extra, "Treinnummerherstel", "Zugnummer wiederstellen"),
            [] { Blocks->RestoreTrainNumbers(); });
    onClick(AddItem(extra, "Overzichten", "Übersichten"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::Overviews}); });
    QAction* programming = AddItem(extra, "LokProg", "Loks programmieren");
    onClick(programming, [this] { ShowToolWindow(nullptr, {ToolWindow::LocoProgramming}); });
    onClick(AddItem(extra, "Netwerk1", "Netzwerk"),
            [this] { ShowToolWindow(nullptr, {ToolWindow::NetworkServer}); });
    srcpServerItem_ = AddItem(extra, "SRCPServer1", "SRCP Server");
    onClick(srcpServerItem_, [this] { ShowToolWindow(nullptr, {ToolWindow::SrcpServer}); });

    auto* info = new QMenu(QStringLiteral("Info"), this);
    info->menuAction()->setObjectName(QStringLiteral("Info1"));
    bar->addMenu(info);
    onClick(AddItem(info, "About1", "Info"), [this] {
        ShowKept<TAboutBox>(aboutBox_, [this] {
            auto* box = new TAboutBox(this);
            // These are display names per slot. An empty optional marks a slot without a station,
            // which an empty string could not tell apart from a station with no name.
            std::array<std::optional<std::string>, 4> versions;
            for (size_t slot = 0; slot < versions.size(); ++slot) {
                if (stations_[slot]) versions[slot] = stations_[slot]->DisplayName();
            }
            box->Fill(QString::fromStdString(VersionText), QString::fromStdString(DateText),
                      versions, RunningRailComVersion());
            return box;
        });
    });

    // The three flags are indexed by the numeric value of OperatingMode, so their order must
    // follow that enum. A new mode needs a further flag in each row. Disabling edit->menuAction()
    // greys the whole "Bearbeiten" menu.
    modeMenuItems_ = {
        {edit->menuAction(), {true, false, false}}, {timetable, {true, true, true}},
        {stations, {true, false, false}},          {macros, {true, false, false}},
        {monitor, {false, false, true}},           {programming, {false, false, true}},
    };
    ShowModeMenus();
}

void THoofdForm::ShowModeMenus() {
    // One load serves the whole table, so a mode change meanwhile cannot mix two columns. With
    // value 2 the third flag counts: timetable, monitor and programming are enabled, the other
    // rows disabled.
    const int mode = static_cast<int>(mode_.load());
    for (const auto& [item, enabled] : modeMenuItems_)
        item->setEnabled(enabled[mode]);
    // The operating buttons: hidden in EDIT, usable in GO; a network client's automation is
    // the server's.
    const bool client = Options.NetworkClient != 0;
    for (QAction* button : {sbGeluid, sbDienst, sbMacro}) {
        button->setVisible(mode_ != OperatingMode::EDIT);
        // In STOP the three buttons are visible but disabled. A client in GO can use sbGeluid but
        // not sbDienst or sbMacro.
        button->setEnabled(mode_ == OperatingMode::GO && !(client && button != sbGeluid));
    }
    ShowFileCommands();
}

void THoofdForm::sbDienstClick() {
    // The button only shows the timetable option; a click opens an editor.
    sbDienst->setChecked(Options.TimetableOn != 0);
    // The click flipped the button, but its check has been put back by now, so leaving here in
    // STOP still shows the option correctly.
    if (mode_ == OperatingMode::STOP) return;
    ShowToolWindow(nullptr, {ToolWindow::TimetableEditor, true, mode_ == OperatingMode::GO});
}

void THoofdForm::sbMacroClick() {
    const bool down = sbMacro->isChecked();
    // Switching off just clears the option; switching on also resets the macros.
    Options.ProcessMacros = down ? 1 : 0;
    if (down) Macros->Reset(false);
}

void THoofdForm::ApplyOptionsChange(const OPTIES& edited, bool stationsChanged) {
    // Stopping and disconnecting come before the assignment below, so they still run under the old
    // options. The mode then stays at STOP and GO has to be chosen again. Outside GO this step is
    // skipped.
    if (stationsChanged && mode_ == OperatingMode::GO) {
        StopOperation(true);
        DisconnectInterfaces();
        SetOperatingMode(OperatingMode::STOP);
    }
    // The whole struct is replaced, so edited must be current in fields changed elsewhere too: a
    // copy taken before a click on sbMacro would bring back the old ProcessMacros.
    Options = edited;
    // Comes after the assignment, so that the windows redraw with the new options.
    InvalidateAllWindows();
    ApplyToolbarStyle();
}
