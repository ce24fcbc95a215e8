/*
 * Builds the program's main window and joins the layout, the command stations, the network, the
 * timers and the child windows to it. Worker threads reach it in two ways: notifications are
 * posted as Qt events and sorted by Dispatch, and closures go through PostToGuiThread or
 * RunOnGuiThread. To run a layout, StartOperation connects and initialises the stations and
 * SetOperatingMode then switches the displays to GO; StopOperation pauses the layout owner before
 * it saves and stops. The window arrangement is written as one entry per child window, and read
 * back completely before any window changes.
 */
#include "ui/Hoofdwin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstring>

#include <QCloseEvent>

#include "interfaces/HsiDriver.h"
#include "interfaces/Td88.h"
#include "model/AutomationWake.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Knop.h"
#include "model/Log.h"
#include "model/Meld.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Seinhuis.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Dienstregeling.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Treinen.h"
#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "operation/GeluidSpelen.h"
#include "ui/Commparm.h"
#include "ui/Draaischijfwin.h"
#include "ui/NetworkRoles.h"
#include "ui/Klokwin.h"
#include "ui/Lokmeten.h"
#include "ui/Lokwin.h"
#include "ui/Meldmonitor.h"
#include "ui/ModifiedFlags.h"
#include "ui/Seinhuiswin.h"
#include "ui/SensorMonitorSink.h"
#include "ui/Spoorwin.h"
#include "ui/Symbolen.h"
#include "ui/ProgramToolWindows.h"
#include "ui/Tekenen.h"
#include "ui/WebIfLink.h"

namespace {

// A notification message travels as a Qt event whose type is the message number.
class NotificationEvent : public QEvent {
  public:
    // The message number becomes the event type, so event() can recognise a notification by its
    // range and cast back. Both parameters hold 16 bits, so larger values need another route.
    NotificationEvent(Notification message, int16_t wParam, int16_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
    const int16_t wParam;
    const int16_t lParam;
};

bool IsNotification(int type) {
    return type >= FirstNotification && type <= LastNotification;
}

// How long a stop waits for the layout owner to reach the top of its pass.
constexpr int LayoutPauseTimeoutMs = 5000;

// Null for a value that is none of the three modes. Dispatch uses that to refuse a WM_SET_MODE
// with an unknown number, and UpdateModeUi to leave the panel's text alone.
const char* ModeWord(OperatingMode mode) {
    switch (mode) {
        case OperatingMode::EDIT:
            return "EDIT";
        case OperatingMode::STOP:
            return "STOP";
        case OperatingMode::GO:
            return "GO";
    }
    return nullptr;
}

}  // namespace

namespace {

// The message language is chosen before any text is fetched.
std::string ChosenMessageText(int n) {
    SelectMessageLanguage();
    return GetMessageText(n);
}

}  // namespace

THoofdForm::THoofdForm(QWidget* parent, std::string optionsPath,
                       std::vector<std::string> parameters, Clock& layoutClock)
    : QMainWindow(parent),
      ProgramFolder(ExecutableFolder()),
      VersionText(ChosenMessageText(4)),
      DateText(GetMessageText(5)),
      pnlSpeedbar(new QToolBar(this)),
      btnVergroot(new QAction(this)),
      layout_(std::make_unique<WINBAAN>(layoutClock)),
      mdiArea_(new QMdiArea(this)),
      windowMenu_(menuBar()->addMenu(QStringLiteral("Fenster"))),
      startedWithParameters_(!parameters.empty()),
      clock_(MillisecondClock),
      tmKlok(new QTimer(this)),
      tmBedrijfsuren(new QTimer(this)),
      network_(std::make_unique<NetworkRoles>(*this, facade_)) {
    setWindowTitle(QStringLiteral("Quorailix"));
    toolWindows_ = std::make_unique<ProgramToolWindows>(
        this, [this] { MarkModified(MODIFIED_LAYOUT); }, serialPorts_,
        [this]() -> TfrmVraagNummer& { return NumberPrompt(); });
    setWindowState(Qt::WindowMaximized);
    setCentralWidget(mdiArea_);
    QAction* mnuNieuwSpoor = windowMenu_->addAction(QStringLiteral("Neues Gleisbildfenster"));
    connect(mnuNieuwSpoor, &QAction::triggered, this, [this] { sbRailplanClick(); });
    windowMenu_->addSeparator();
    QMenu* stationMenu = menuBar()->addMenu(QStringLiteral("Zentralen"));
    for (int slot = 0; slot < static_cast<int>(stationMenuItems_.size()); ++slot) {
        QAction* item = stationMenu->addAction(QStringLiteral("%1:").arg(slot + 1));
        item->setObjectName(QStringLiteral("muiCentraleK%1").arg(slot + 1));
        item->setEnabled(false);
        // The station is looked up at the click rather than captured, because connecting and
        // disconnecting replace the object in the slot.
        connect(item, &QAction::triggered, this, [this, slot] {
            if (stations_[slot] && stations_[slot]->HasOwnWindow())
                stations_[slot]->ShowOwnWindow();
        });
        stationMenuItems_[slot] = item;
    }
    pnlSpeedbar->setObjectName(QStringLiteral("pnlSpeedbar"));
    addToolBar(pnlSpeedbar);
    btnVergroot->setObjectName(QStringLiteral("btnVergroot"));
    btnVergroot->setCheckable(true);
    connect(btnVergroot, &QAction::triggered, this, &THoofdForm::btnVergrootClick);
    CreateToolbarButtons();
    CreateEditToolButtons();
    CreateWindowButtons();
    CreateLocoPanel();
    CreateMenus();
    savedWindowFlags_ = windowFlags();
    for (int panel = 0; panel < static_cast<int>(statusPanels_.size()); ++panel) {
        statusPanels_[panel] = new QLabel(this);
        // The element information takes what the other panels leave.
        statusBar()->addWidget(statusPanels_[panel], panel == 4 ? 1 : 0);
    }
    SetMainWindow(this);
    layout_->SetWindowLayout(this);
    // Kept from start to end, so that the sensor store may tell it of every change.
    measuringWindow_ = std::make_unique<TfrmLokInmeten>(this, ProgramMeasuringEnvironment());
    Sensors->SetMeasuringListener(measuringWindow_->MeasuringListener());
    sensorMonitor_ = std::make_unique<SensorMonitorSink>(PostSensorMonitorChanged);
    Sensors->SetMonitorListener(sensorMonitor_.get());
    commParm_ = std::make_unique<TfrmCommParm>(this);
    for (int index = 0; index < static_cast<int>(dragCursors_.size()); ++index) {
        dragCursors_[index] = LoadDragCursor(index);
    }

    clockSteps_ = {
        [](int64_t nowMs) { ModelClock->TickClock(-1, nowMs); },
        [](int64_t layoutTick) { Routes->Tick(layoutTick); },
        [] { Turnouts->BlinkTick(); },
        [] { Turnouts->CheckSubstituteSignalTimeout(); },
        [] { Routes->BlinkStoredRoutes(); },
    };
    connect(tmKlok, &QTimer::timeout, this, &THoofdForm::tmKlokTimer);
    tmKlok->start(500);
    connect(tmBedrijfsuren, &QTimer::timeout, this, &THoofdForm::tmBedrijfsurenTimer);
    tmBedrijfsuren->start(1000);

    if (optionsPath.empty()) optionsPath = OptionsFolder() + "/Quorailix.cfg";
    // A file that cannot be read leaves the program on its defaults. The port file is looked for
    // beside this first options file, even when the command line names another one below.
    if (!Options.ReadFile(optionsPath)) Options.SetDefaults();
    ReadSerialPorts(optionsPath);
    ReadListenerAccess(optionsPath);
    // The group keys' pictures follow the panel style of the options just read.
    ApplyToolbarPictures();
    // Copied, because the callback may read another options file into Options while the command
    // line is being parsed; it then returns that file's startup names.
    const std::array<std::string, 6> fromOptions = Options.StartupFiles;
    commandLine_ = ParseCommandLine(parameters, fromOptions, [](const std::string& name) {
        if (!Options.ReadFile(name)) Options.SetDefaults();
        return Options.StartupFiles;
    });
    // Set after parsing, so that an options file named on the command line cannot undo the switch.
    if (commandLine_.srcpServer) Options.SrcpServer = 1;
    TBestandsNamen& files = layout_->FileNames;
    files.LayoutFileName = commandLine_.files[LayoutFileName];
    files.PanelFileName = commandLine_.files[SignalBoxFileName];
    files.TimetableFileName = commandLine_.files[TimetableFileName];
    files.MacroFileName = commandLine_.files[MacroFileName];
    files.TrainFileName = commandLine_.files[TrainFileName];
    for (int mode : commandLine_.screenModes)
        SetScreenMode(mode);

    Locos->SetModifiedListener([this] { MarkModified(MODIFIED_LOCOS); });
    Turnouts->SetPictureLoader(LoadTurnoutPicture);
    RouteNeighbours routeNeighbours = Routes->Neighbours();
    routeNeighbours.facade = &facade_;
    // Taken out, changed in one member and put back, so that the neighbours set elsewhere stay.
    // The clock listeners below are handled the same way.
    Routes->SetNeighbours(routeNeighbours);
    ClickEntry->SetHost(*this);
    ClockListeners clockListeners = ModelClock->Listeners();
    clockListeners.announce = NotifyClockChanged;
    clockListeners.toStations = [this](int hours, int minutes, int rate) {
        SendClockToInterfaces(hours, minutes, rate);
    };
    clockListeners.broadcast = [this](int minutesOfDay) { network_->ClockChanged(minutesOfDay); };
    ModelClock->SetListeners(std::move(clockListeners));
    ModelClock->SetNetworkClient([] { return Options.NetworkClient != 0; });

    // The other styles' sheets load when a window of their style is first shown.
    LoadStyleSymbols(Options.DefaultAppearance.Style);
    if (Options.WebInterfacePort > 0) {
        webIf_ = std::make_unique<WebIfLink>(
            facade_, WebIfLink::MainWindowActions{[this] { sbStopClick(); }, [this] { sbGoClick(); },
                                                  [this](std::function<void()> step) {
                                                      PostToGuiThread(step);
                                                  }});
        webIf_->Start(Options.WebInterfacePort, OptionsFolder() + "/WebIf.cfg",
                      ExecutableFolder() + "/WebIf");
    }
    if (!commandLine_.noSplash) {
        splash_ = std::make_unique<TSplashForm>(QString::fromStdString(VersionText),
                                                QString::fromStdString(DateText), this);
        splash_->show();
    }
}

THoofdForm::~THoofdForm() {
    // The web interface reads the stores and posts to this window.
    webIf_.reset();
    // The server's connections and the client's reader reach the window and the stores.
    ClockListeners clockListeners = ModelClock->Listeners();
    // The clock's broadcast calls into network_, so it is taken away before the client and the
    // server are shut down.
    clockListeners.broadcast = nullptr;
    ModelClock->SetListeners(std::move(clockListeners));
    network_->DisconnectClient();
    network_->StopServer();
    // The stations' threads use the stores; they end first.
    for (auto& station : stations_)
        station.reset();
    // The sensor store tells these listeners of changes; they are taken out before the objects
    // behind them are destroyed.
    Sensors->SetMeasuringListener(nullptr);
    Sensors->SetMonitorListener(nullptr);
    measuringWindow_.reset();
    layout_.reset();
    SoundOutput->SetPlayer(nullptr);
    PanelSymbols.reset();
    if (MainWindow() == this) SetMainWindow(nullptr);
}

QString THoofdForm::StatusPanelText(int panel) const {
    return statusPanels_.at(panel)->text();
}

// Switches the stations between emergency stop and go while the operating mode stays GO. From
// normal running they get RequestEmergencyStop and panel 1 shows HALT; the next call sends
// RequestGo and shows GO again. Outside GO it does nothing. StartOperation also comes here when it
// is called during a halt.
void THoofdForm::ToggleHalt() {
    PostToGuiThread([this] {
        if (mode_ != OperatingMode::GO) return;
        const bool halted = halt_;
        for (const auto& station : stations_) {
            if (!station) continue;
            if (halted) {
                station->RequestGo();
            } else {
                station->RequestEmergencyStop();
            }
        }
        halt_ = !halted;
        UpdateModeUi(mode_, mode_);
    });
}

// Changes the program's mode and what the windows show of it; the stations get their commands from
// StartOperation and StopOperation. Called from another thread it queues itself and returns, so
// the caller cannot count on the new mode yet.
void THoofdForm::SetOperatingMode(OperatingMode mode) {
    if (!OnGuiThread()) {
        PostToGuiThread([this, mode] { SetOperatingMode(mode); });
        return;
    }
    // Must run while mode_ still holds the old mode: leaving EDIT closes the edit tool window and
    // hides its buttons.
    UpdateModeUi(mode, mode_);
    if (mode == OperatingMode::GO && mode_ != OperatingMode::GO) {
        // Time in STOP or EDIT is no running time.
        runningTimeFrom_ = clock_();
        runningTimeRemainderMs_ = 0;
    }
    mode_ = mode;
    // Woken after mode_ is set, so that the automation finds the new mode when it looks.
    WakeAutomation(WakeSource::ModeChange);
    ShowModeButtons();
    // The keys start at 0 on a change to GO unless KeepKeyStates says otherwise. This also happens
    // when GO is set while already in GO, unlike the reset of the running time above.
    if (mode == OperatingMode::GO && !KeepKeyStates()) {
        TurnoutGroupKey = 0;
        SignalGroupKey = 0;
        RouteHelpKey = 0;
    }
    ShowGroupKeyButtons();
    ShowAutoTrainButton();
    ShowModeMenus();
    ShowAutomationButtons();
    PropagateMode();
}

void THoofdForm::PropagateMode() {
    for (TfrmSpoor* window : TrackWindows())
        window->SetMode(mode_);
    network_->ModeChanged(mode_);
}

// During a halt the word HALT hides the mode, and the edit tools are left alone. ToggleHalt passes
// the same mode twice just to refresh the panels. Panel 0 keeps its old text when slot 0 has no
// station.
void THoofdForm::UpdateModeUi(OperatingMode newMode, OperatingMode oldMode) {
    if (halt_) {
        statusPanels_[1]->setText(QStringLiteral("HALT"));
    } else {
        if (oldMode == OperatingMode::EDIT) {
            CloseEditToolWindow();
            ShowEditToolButtons(false);
        }
        if (newMode == OperatingMode::EDIT) ShowEditToolButtons(true);
        if (const char* word = ModeWord(newMode)) statusPanels_[1]->setText(QString::fromLatin1(word));
    }
    const std::array<int, 3> widths = {120, 50, 50};
    for (int panel = 0; panel < static_cast<int>(widths.size()); ++panel) {
        statusPanels_[panel]->setFixedWidth(widths[panel]);
    }
    if (stations_[0])
        statusPanels_[0]->setText(QString::fromStdString(stations_[0]->DisplayName()));
    statusPanels_[2]->clear();
    statusPanels_[3]->setText(Options.ExpertMode != 0 ? QStringLiteral("Expert") : QString());
}

// Connects either to a server, as a network client, or to the station slots and RailCom, and
// returns 0 or the error code. A station or RailCom failure closes what was already open. A 0 also
// comes back when the connection exists already, and at once from another thread, where the
// attempt is merely queued and its result does not reach the caller.
int THoofdForm::ConnectInterfaces() {
    if (!OnGuiThread()) {
        PostToGuiThread([this] { ConnectInterfaces(); });
        return 0;
    }
    if (stationsConnected_) return 0;
    if (Options.NetworkClient != 0) {
        const int e = ConnectToServer();
        if (e == 0) ShowConnected(true);
        return e;
    }
    int e = 0;
    int slot = 0;
    for (; slot < static_cast<int>(stations_.size()); ++slot) {
        if (!stations_[slot]) stations_[slot] = stationFactory_(slot);
        if (stations_[slot]) e = stations_[slot]->Connect();
        // The break keeps `slot` on the station that failed: an error in the third slot leaves 2,
        // and the message shows 2 + 1.
        if (e != 0) break;
    }
    if (e != 0) {
        // Reported before disconnecting, because DisconnectInterfaces destroys the station that
        // supplies the name.
        ReportStationFailure(slot, e);
        DisconnectInterfaces();
        return e;
    }
    // Without its detectors the train numbers would silently stop following the trains, so a
    // RailCom port that fails leaves nothing connected.
    e = ConnectRailCom();
    if (e != 0) {
        DisconnectInterfaces();
        return e;
    }
    // The bus is started once the connections have all succeeded, so a failure above leaves no bus
    // started.
    for (const auto& station : stations_) {
        if (station) station->StartUpBus();
    }
    ShowConnected(true);
    return 0;
}

// Closes and destroys the links, so that the next connection gets new objects from the factories.
// Empty slots and an absent RailCom link are skipped, so it may also be called when nothing is
// connected, as FormClose may do.
int THoofdForm::DisconnectInterfaces() {
    network_->DisconnectClient();
    for (auto& station : stations_) {
        if (!station) continue;
        station->Disconnect();
        station.reset();
    }
    if (railCom_) {
        railCom_->ClosePort();
        railCom_.reset();
    }
    ShowConnected(false);
    return 0;
}

void THoofdForm::ShowConnected(bool connected) {
    // ConnectInterfaces tests this flag to avoid connecting twice. The menu is refreshed from
    // stations_, so callers fill or empty the slots first.
    stationsConnected_ = connected;
    sbConnectServer->setChecked(connected);
    ShowStationMenuItems();
}

void THoofdForm::SendClockToInterfaces(int hours, int minutes, int secondsPerModelMinute) {
    for (const auto& station : stations_) {
        if (station) station->SendClock(hours, minutes, secondsPerModelMinute);
    }
}

// Brings the layout into operation without setting the mode: AutoStart calls SetOperatingMode(GO)
// after a true. The order is connect, build the indexes, reset the stores, initialise each station
// and send its go, then let the layout owner run. From another thread, true means merely that the
// request was queued.
bool THoofdForm::StartOperation(bool restore, bool sendGo) {
    if (!OnGuiThread()) {
        PostToGuiThread([this, restore, sendGo] { StartOperation(restore, sendGo); });
        return true;
    }
    if (halt_) {
        // During a halt a start means lifting the halt; connections and stores stay as they are.
        ToggleHalt();
        return true;
    }
    if (mode_ == OperatingMode::GO) return true;
    if (ConnectInterfaces() != 0) return false;
    TrackPlan->BuildIndexes(Options.TrainFollowing != 0, IndexReport::Dialog);
    RepaintAfterReset(layout_->Reset(restore));
    SetBusyCursor(true);
    for (int slot = 0; slot < static_cast<int>(stations_.size()); ++slot) {
        StationLink* station = stations_[slot].get();
        if (station == nullptr) continue;
        int e = station->Initialise();
        if (e == 0 && sendGo) {
            // The HSI-88 wants a pause before its GO.
            if (slot > 0 && station->Family() == FAMILY_HSI88) QThread::msleep(200);
            e = station->RequestGo();
        }
        if (e != 0) {
            ReportStationFailure(slot, e);
            // Stops the slots up to and including the one that failed: with slot 2 failing, the
            // stations in 0, 1 and 2 get a stop, and the later ones were not initialised. The
            // links stay connected, and Resume is not reached.
            StopStations(slot, true);
            return false;
        }
    }
    // Last, so that the layout owner goes on with stations that are initialised.
    layout_->Resume();
    return true;
}

// Ends operation and leaves the program in STOP. Saving and stopping the stations is done when the
// mode was GO; from EDIT it just pauses the layout owner and sets the mode. With sendStop false
// the stations get no stop command, but PauseAfterStop is still called on them.
void THoofdForm::StopOperation(bool sendStop) {
    if (!OnGuiThread()) {
        PostToGuiThread([this, sendStop] { StopOperation(sendStop); });
        return;
    }
    // The layout owner stops at the top of its pass, holding no lock of the stores.
    if (!layout_->Suspended()) layout_->Suspend();
    layout_->WaitUntilPaused(LayoutPauseTimeoutMs);
    if (mode_ == OperatingMode::GO) {
        Macros->SuspendWaits();  // the run state keeps the waits' remaining times
        layout_->SchrijfSpeelstand();
        if (!layout_->FileNames.TrainFileName.empty()) {
            Trains->WriteTrainFile(layout_->FileNames.TrainFileName);
        }
        for (TfrmSpoor* window : TrackWindows())
            window->SetModeWithoutRepaint(OperatingMode::STOP);
        // Cleared after the run state and the train file are written, so that the writing still
        // sees the speeds of the running layout.
        Locos->ClearAllSpeeds();
        Blocks->SaveTrainNumbers();
        Turnouts->StopOperation();
        StopStations(static_cast<int>(stations_.size()) - 1, sendStop);
    }
    // The field is set directly, without the buttons, panels and network; those follow when
    // SetOperatingMode is called.
    mode_ = OperatingMode::STOP;
}

void THoofdForm::ReportStationFailure(int slot, int code) {
    const std::string name = stations_[slot] ? stations_[slot]->DisplayName() : std::string();
    // Slots count from 0 in the program and from 1 in the message. The code goes through strerror,
    // so station links have to return errno values.
    ShowErrorFmt(GetMessageText(14).c_str(), slot + 1, name.c_str(), static_cast<long>(code),
                 std::strerror(code));
}

void THoofdForm::ReadSerialPorts(const std::string& optionsPath) {
    std::vector<std::string> problems;
    // Kept for EditStationSettings, which writes a changed map back to the same file. Problems in
    // it go to the log and do not stop the start.
    portFile_ = SerialPortMap::BesideOptions(optionsPath);
    serialPorts_.Read(portFile_, problems);
    for (const std::string& problem : problems)
        Logger.LogPrint(LOG_ALWAYS, "%s", problem.c_str());
    SetHsiUsbDevice(serialPorts_.DevicePath(SerialPortMap::HighestPort));
}

bool THoofdForm::EditStationSettings(int slot) {
    if (slot < 0 || slot >= StationSlotCount) return false;
    return EditStationSettings(Options.Slots[static_cast<size_t>(slot)]);
}

bool THoofdForm::EditStationSettings(StationSlot& slot) {
    const bool confirmed = EditStationSlot(*commParm_, slot, serialPorts_, portFile_);
    // The map's entry at HighestPort is the HSI's USB device; it is passed on again after each
    // dialog, because the map may name a different one now.
    SetHsiUsbDevice(serialPorts_.DevicePath(SerialPortMap::HighestPort));
    return confirmed;
}

void THoofdForm::ShowStationMenuItems() {
    for (int slot = 0; slot < static_cast<int>(stationMenuItems_.size()); ++slot) {
        StationLink* station = stations_[slot].get();
        // A station without a window of its own gets a bare number, such as "2: ", and a disabled
        // item; the name appears together with the window.
        const bool hasWindow = station && station->HasOwnWindow();
        QString caption = QStringLiteral("%1: ").arg(slot + 1);
        if (hasWindow) caption += QString::fromStdString(station->DisplayName());
        stationMenuItems_[slot]->setText(caption);
        stationMenuItems_[slot]->setEnabled(hasWindow);
    }
}

// A port of 0 or less means no RailCom and counts as success, and so does a factory that returns
// nothing. A failed open is shown here, so ConnectInterfaces just cleans up; its call to
// DisconnectInterfaces removes the link still held in railCom_.
int THoofdForm::ConnectRailCom() {
    if (Options.RailComPort <= 0) return 0;
    if (!railCom_) railCom_ = railComFactory_();
    if (!railCom_) return 0;
    const int e = railCom_->OpenPort(Options.RailComPort);
    if (e != 0) ShowRailComPortError(Options.RailComPort, e);
    return e;
}

// Works in two passes: the slots first learn how to query the feedback, and the stops go out after
// that. lastSlot is included, so StopOperation passes the number of slots less one.
void THoofdForm::StopStations(int lastSlot, bool sendStop) {
    for (int slot = 0; slot <= lastSlot; ++slot) {
        if (stations_[slot]) stations_[slot]->SetFeedbackQueryOnce(Options.SensorReadAtGo != 1);
    }
    for (int slot = 0; slot <= lastSlot; ++slot) {
        if (!stations_[slot]) continue;
        if (sendStop) stations_[slot]->RequestStop();
        stations_[slot]->PauseAfterStop();
    }
}

// Shows the box on the GUI thread and waits for the answer, also when a worker calls. That wait is
// what allows the closure to take the local result by reference.
MessageResult THoofdForm::ShowMessageBox(const std::string& text, const std::string& caption,
                                         MessageButtons buttons, MessageIcon icon) {
    MessageResult result = MessageResult::Ok;
    RunOnGuiThread([&] {
        QMessageBox::StandardButtons standard = QMessageBox::Ok;
        switch (buttons) {
            case MessageButtons::Ok:
                standard = QMessageBox::Ok;
                break;
            case MessageButtons::OkCancel:
                standard = QMessageBox::Ok | QMessageBox::Cancel;
                break;
            case MessageButtons::YesNo:
                standard = QMessageBox::Yes | QMessageBox::No;
                break;
            case MessageButtons::YesNoCancel:
                standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
                break;
        }
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        switch (icon) {
            case MessageIcon::None:
                boxIcon = QMessageBox::NoIcon;
                break;
            case MessageIcon::Exclamation:
                boxIcon = QMessageBox::Warning;
                break;
            case MessageIcon::Question:
                boxIcon = QMessageBox::Question;
                break;
            case MessageIcon::Information:
                boxIcon = QMessageBox::Information;
                break;
        }
        QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        standard, this);
        switch (box.exec()) {
            case QMessageBox::Ok:
                result = MessageResult::Ok;
                break;
            case QMessageBox::Cancel:
                result = MessageResult::Cancel;
                break;
            case QMessageBox::Yes:
                result = MessageResult::Yes;
                break;
            case QMessageBox::No:
                result = MessageResult::No;
                break;
            default:
                // For a result that is none of the buttons above: OK for a box with OK alone,
                // Cancel for OkCancel, and No for YesNo and YesNoCancel.
                result = buttons == MessageButtons::Ok         ? MessageResult::Ok
                         : buttons == MessageButtons::OkCancel ? MessageResult::Cancel
                                                               : MessageResult::No;
        }
    });
    return result;
}

void THoofdForm::AddMessage(const std::string& text, int level) {
    // The text is captured by value, since the caller's string may be gone when the step runs.
    // Messages that arrive while there is no messages window are dropped.
    PostToGuiThread([this, text, level] {
        if (frmMeldingen_) frmMeldingen_->AddMessage(text, level);
    });
}

void THoofdForm::ShowStatusPanel(int panel, const std::string& text) {
    if (panel < 0 || panel >= static_cast<int>(statusPanels_.size())) return;
    PostToGuiThread([this, panel, text] { statusPanels_[panel]->setText(QString::fromStdString(text)); });
}

void THoofdForm::SetBusyCursor(bool busy) {
    PostToGuiThread([this, busy] {
        for (TfrmSpoor* window : TrackWindows()) {
            if (busy) {
                window->setCursor(Qt::BusyCursor);
            } else {
                window->unsetCursor();
            }
        }
    });
}

TfrmMeldingen* THoofdForm::ShowMessagesWindow() {
    if (!frmMeldingen_) {
        frmMeldingen_ = new TfrmMeldingen;
        // The button is the receiver of the connection, so the closure is dropped together with
        // the button and cannot touch it afterwards.
        connect(frmMeldingen_, &QObject::destroyed, spMeldingen,
                [button = spMeldingen] { button->setChecked(false); });
        AddChildWindow(frmMeldingen_);
    }
    spMeldingen->setChecked(true);
    frmMeldingen_->show();
    return frmMeldingen_;
}

QMdiSubWindow* THoofdForm::AddChildWindow(QWidget* window) {
    // The frame becomes the window's parent, which is why callers move and show
    // window->parentWidget(). Closing the frame deletes it together with its content.
    QMdiSubWindow* frame = mdiArea_->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    return frame;
}

TfrmSpoor* THoofdForm::sbRailplanClick() {
    TfrmSpoor* window = CreateTrackWindow();
    window->parentWidget()->show();
    return window;
}

TfrmSpoor* THoofdForm::CreateTrackWindow() {
    // Returned without being shown: sbRailplanClick shows it at once, while StageWindowLayout
    // first sets its geometry and view.
    auto* window = new TfrmSpoor(*this);
    WatchTrackWindow(window);
    return window;
}

void THoofdForm::WatchTrackWindow(TfrmSpoor* window) {
    QMdiSubWindow* frame = AddChildWindow(window);
    // A window skipped by the notifications while minimised shows the current state again.
    connect(frame, &QMdiSubWindow::windowStateChanged, window,
            [window](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized)) {
                    window->FormPaint();
                }
            });
}

std::vector<TfrmSpoor*> THoofdForm::TrackWindows() const {
    std::vector<TfrmSpoor*> windows;
    for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
        // The cast passes over frames with other content. Minimised windows are included, so mode
        // changes reach them too; repaints use VisibleTrackWindows instead.
        if (auto* window = qobject_cast<TfrmSpoor*>(frame->widget())) windows.push_back(window);
    }
    return windows;
}

std::vector<TfrmSpoor*> THoofdForm::VisibleTrackWindows() const {
    std::vector<TfrmSpoor*> windows;
    for (TfrmSpoor* window : TrackWindows()) {
        const auto* frame = qobject_cast<const QMdiSubWindow*>(window->parentWidget());
        if (window->isVisible() && !(frame && frame->isMinimized())) windows.push_back(window);
    }
    return windows;
}

void THoofdForm::RepaintTrackWindows(const std::function<void(TfrmSpoor&)>& repaint) {
    for (TfrmSpoor* window : VisibleTrackWindows())
        repaint(*window);
}

void THoofdForm::ForgetTrackWindowSelections() {
    for (TfrmSpoor* window : TrackWindows())
        window->ForgetSelection();
}

void THoofdForm::ClearTrackWindowSelections() {
    for (TfrmSpoor* window : TrackWindows())
        window->ClearSelection();
}

void THoofdForm::InvalidateAllWindows() {
    for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
        if (auto* window = qobject_cast<TfrmSpoor*>(frame->widget())) {
            window->FormPaint();
        } else if (frame->widget()) {
            frame->widget()->update();
        }
    }
}

void THoofdForm::RepaintAfterReset(bool restoring) {
    // A restored run state brought its windows back; the others show the reset stores.
    if (!restoring) InvalidateAllWindows();
}

void THoofdForm::ShowElementInfo(const QString& text) {
    SetStatusPanelText(4, text);
}

void THoofdForm::SetStatusPanelText(int panel, const QString& text) {
    statusPanels_.at(panel)->setText(text);
}

void THoofdForm::ClockChanged() {
    PostToGuiThread([this] { OnClockChanged(); });
}

void THoofdForm::OnClockChanged() {
    RepaintTrackWindows([](TfrmSpoor& window) { window.RepaintClocks(); });
    if (frmKlok_) frmKlok_->RedrawHands();
}

void THoofdForm::PostNotification(Notification message, int16_t wParam, int16_t lParam) {
    // postEvent may be called from any thread, takes ownership of the event and returns at once.
    // Dispatch therefore sees the stores as they are later, not as they were at the time of
    // posting.
    QCoreApplication::postEvent(this, new NotificationEvent(message, wParam, lParam));
}

bool THoofdForm::OnGuiThread() const {
    return QThread::currentThread() == thread();
}

void THoofdForm::PostToGuiThread(const std::function<void()>& step) {
    // Queued, not waited for: the caller may be a thread the GUI thread is waiting for.
    if (OnGuiThread()) {
        // On the GUI thread the step runs at once, ahead of steps that workers queued earlier.
        // Elsewhere it may run after the caller has gone on, so it must not hold references to the
        // caller's locals.
        step();
    } else {
        QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
    }
}

void THoofdForm::RunOnGuiThread(const std::function<void()>& step) {
    if (OnGuiThread()) {
        step();
    } else {
        // A blocking call to one's own thread would deadlock, hence the direct branch above. The
        // caller must not hold a lock that the GUI thread needs, nor be a thread that the GUI
        // thread is waiting for.
        QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
    }
}

void THoofdForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    InstallKeyPreview();
    if (shown_) return;
    // Set before the files are read: their messages can run an event loop, in which a second show
    // event must not start the work again.
    shown_ = true;
    baseCaption_ = windowTitle().toStdString();
    ApplyToolbarStyle();
    StartNetworkServer();
    const bool layoutLoaded = LoadStartupFiles();
    if (startedWithParameters_) AutoStart(layoutLoaded);
}

// Reads the files named by the options or the command line and tells whether the layout was read;
// with no layout name that is false. An empty name skips its file. AutoStart uses the result to
// choose between running and just connecting.
bool THoofdForm::LoadStartupFiles() {
    TBestandsNamen& files = layout_->FileNames;
    bool layoutLoaded = false;
    if (!files.LayoutFileName.empty()) {
        layoutLoaded = layout_->ReadLayoutFile(files.LayoutFileName);
        // A refusal the operator was already told about (too old, a newer one declined) is
        // not reported a second time.
        if (!layoutLoaded && layout_->LayoutReadError != 0) {
            ShowErrorFmt(GetMessageText(12).c_str(), files.LayoutFileName.c_str(),
                         layout_->LayoutReadError);
        }
        setWindowTitle(QString::fromStdString(baseCaption_ + " [ " + files.LayoutFileName + " ]"));
    }
    if (!files.TimetableFileName.empty()) Timetable->ReadFile(files.TimetableFileName);
    if (!files.MacroFileName.empty()) Macros->ReadFile(files.MacroFileName);
    if (!files.PanelFileName.empty() && SignalBoxPanels->LoadFromFile(files.PanelFileName)) {
        sbSeinhuis->setEnabled(true);
    }
    if (!files.TrainFileName.empty()) Trains->ReadTrainFile(files.TrainFileName);
    if (commandLine_.logMask != 0 && !Logger.IsOn()) {
        Logger.On(static_cast<uint32_t>(commandLine_.logMask));
    }
    return layoutLoaded;
}

void THoofdForm::AutoStart(bool layoutLoaded) {
    enum class Start { Nothing, Go, ConnectOnly };
    Start start = Start::Nothing;
    // Mode -1 goes by the layout: if it was read, operation starts, otherwise the stations are
    // just connected. 1 starts in either case, 2 just connects, and other values do nothing.
    switch (commandLine_.autoStartMode) {
        case -1:
            start = layoutLoaded ? Start::Go : Start::ConnectOnly;
            break;
        case 1:
            start = Start::Go;
            break;
        case 2:
            start = Start::ConnectOnly;
            break;
        default:
            break;
    }
    if (start == Start::Go) {
        // A network client follows the server's mode; a failed start has been reported.
        if (Options.NetworkClient == 0 && StartOperation(true, true)) {
            // StartOperation does not change the mode itself, so GO is set here, once it has
            // succeeded.
            SetOperatingMode(OperatingMode::GO);
        }
    } else if (start == Start::ConnectOnly) {
        // The link to another instance is connected by hand; a failure has been reported.
        if (stationFamily_(Options.Slots[0].StationType) != FAMILY_PC_NETWORK) {
            ConnectInterfaces();
        }
    }
}

// True lets the window close. SaveOnExit 2 saves without asking, 1 asks when a flag in
// MODIFIED_ASKED_AT_EXIT is set, and other values save nothing but a modified loco file, which is
// written in each case. Cancelling the question gives false; a file that cannot be written does
// not keep the window open.
bool THoofdForm::FormCloseQuery() {
    TBestandsNamen& files = layout_->FileNames;
    if ((modifiedFlags_ & MODIFIED_LOCOS) && !files.LocoFileName.empty()) {
        Locos->WriteLocoFile(nullptr, files.LocoFileName);
    }
    bool save = Options.SaveOnExit == 2;
    if (Options.SaveOnExit == 1 && (modifiedFlags_ & MODIFIED_ASKED_AT_EXIT) != 0) {
        switch (ShowMessageBox(ExitQuestionText(modifiedFlags_), GetMessageText(20),
                               MessageButtons::YesNoCancel, MessageIcon::Question)) {
            case MessageResult::Yes:
                save = true;
                break;
            case MessageResult::No:
                break;
            default:
                return false;
        }
    }
    if (save) {
        if (!files.LayoutFileName.empty()) {
            if (layout_->WriteLayoutFile(files.LayoutFileName)) {
                // A flag is cleared after its file was written, so a failure or an empty name
                // leaves it set. Writing the layout file clears the loco flag as well.
                ClearModified(MODIFIED_LAYOUT | MODIFIED_LOCOS);
            } else if (layout_->LayoutWriteError != 0) {
                ShowErrorFmt(GetMessageText(13).c_str(), files.LayoutFileName.c_str(),
                             layout_->LayoutWriteError);
            }
        }
        if (!files.MacroFileName.empty() && Macros->WriteFile(files.MacroFileName)) {
            ClearModified(MODIFIED_MACROS);
        }
        if (!files.TimetableFileName.empty() && Timetable->WriteFile(files.TimetableFileName)) {
            ClearModified(MODIFIED_TIMETABLE);
        }
        if (!files.PanelFileName.empty() && SignalBoxPanels->SaveToFile(files.PanelFileName)) {
            ClearModified(MODIFIED_SIGNAL_BOXES);
        }
    }
    return true;
}

void THoofdForm::FormClose() {
    // Operation is stopped while the stations are still connected, since the stop commands go over
    // those links.
    if (mode_ == OperatingMode::GO) StopOperation(true);
    DisconnectInterfaces();
    network_->StopServer();
    Turnouts->FreePictures();
    ClickEntry->Terminate();
    layout_->Terminate();
    Options.WriteFile();
}

void THoofdForm::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(e);
}

bool THoofdForm::event(QEvent* e) {
    // The range test has to come first: it is what makes the cast to NotificationEvent valid. True
    // tells Qt that the event is handled.
    if (IsNotification(e->type())) {
        const auto* n = static_cast<NotificationEvent*>(e);
        Dispatch(static_cast<Notification>(e->type()), n->wParam, n->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

void THoofdForm::Dispatch(Notification message, int16_t wParam, int16_t lParam) {
    switch (message) {
        case WM_SET_MODE:
            if (ModeWord(static_cast<OperatingMode>(wParam)) != nullptr) {
                SetOperatingMode(static_cast<OperatingMode>(wParam));
            }
            break;
        case WM_START_OPERATION:
            StartOperation(wParam != 0, lParam != 0);
            break;
        case WM_STOP_OPERATION:
            if (mode_ == OperatingMode::GO) StopOperation(wParam != 0);
            break;
        case WM_LOCO_CHANGED:
            OnLocoChanged(wParam, lParam);
            network_->LocoChanged(wParam);
            break;
        case WM_RAILCOM_NEW_LOCO:
            OnRailComNewLoco(wParam, lParam);
            break;
        case WM_TURNOUT_CHANGED: {
            // lParam packs three things: bit 0 shows the position, bits 1 to 3 are the painter's
            // flags, and bit 4 keeps the change from the network. With 21, binary 10101, the
            // position is shown, the flags are 2 and nothing is sent.
            const bool showPosition = (lParam & 1) != 0;
            const int painterFlags = (lParam >> 1) & 7;
            RepaintTrackWindows([&](TfrmSpoor& window) {
                window.RepaintTurnout(wParam, false, showPosition, painterFlags);
            });
            if ((lParam & 16) == 0) network_->TurnoutChanged(wParam);
            break;
        }
        case WM_BLINK_PHASE:
            RepaintTrackWindows([](TfrmSpoor& window) { window.RepaintBlinkingTurnouts(); });
            break;
        case WM_TURNOUT_MARKED:
            RepaintTrackWindows(
                [&](TfrmSpoor& window) { window.RepaintTurnout(wParam, true, false, 0); });
            break;
        case WM_BLOCK_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintBlock(wParam); });
            network_->BlockChanged(wParam);
            break;
        case WM_TRAIN_NUMBER_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintTrainNumber(wParam); });
            network_->BlockChanged(wParam);
            break;
        case WM_BLOCK_SPEED_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintBlockSpeed(wParam); });
            break;
        case WM_KEY_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintKey(wParam, lParam); });
            break;
        case WM_AUXKEY_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintAuxKey(wParam); });
            break;
        case WM_SENSOR_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintSensor(wParam); });
            break;
        case WM_CELL_CHANGED:
            RepaintTrackWindows([&](TfrmSpoor& window) { window.RepaintCell(lParam, wParam); });
            break;
        case WM_CLOCK_CHANGED:
            OnClockChanged();
            break;
        case WM_SENSOR_MONITOR_CHANGED:
            sensorMonitor_->Drain();
            break;
        case WM_TIMETABLE_CHANGED:
            emit TimetableChanged(wParam);
            break;
        case WM_TURNTABLE_CHANGED:
            if (frmDraaischijf_) frmDraaischijf_->TurntableChanged(wParam);
            break;
        case WM_NO_OPERATION:
            break;
        default:
            // The other handlers arrive with the windows they refresh.
            break;
    }
}

void THoofdForm::OnLocoChanged(int loco, int changeBits) {
    // A number outside the loco list is dropped here, so that receivers of the signal can use it
    // as an index.
    if (loco >= 0 && loco < LocoCount) emit LocoChanged(loco, changeBits);
}

void THoofdForm::OnRailComNewLoco(int address, int block) {
    if (address < 0) return;  // no decoder has such an address
    const bool known =
        std::any_of(newLocoReports_.begin(), newLocoReports_.end(),
                    [address](const NewLocoReport& r) { return r.address == address; });
    // One waiting report per address: a repeat from another block is ignored and the first block
    // stays. While the question is open its text grows by the new address; while the loco dialog
    // is open the report just waits for the next round.
    if (!known) newLocoReports_.push_back({address, block});
    if (!askingAboutNewLocos_) {
        AskAboutNewLocos();
    } else if (newLocoQuestion_) {
        newLocoQuestion_->setText(QString::fromStdString(NewLocoQuestionText()));
    }
}

void THoofdForm::AskAboutNewLocos() {
    // The box and the loco dialog run nested event loops, in which more reports arrive.
    askingAboutNewLocos_ = true;
    while (!newLocoReports_.empty()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("RailCom neue Lok"),
                        QString::fromStdString(NewLocoQuestionText()),
                        QMessageBox::Yes | QMessageBox::No, this);
        newLocoQuestion_ = &box;
        const bool add = box.exec() == QMessageBox::Yes;
        newLocoQuestion_ = nullptr;
        // Takes the reports the box was showing, since its text was kept up to date. The list is
        // emptied for those that arrive during the loco dialogs, which the loop then asks about
        // together. A No drops the whole round.
        const std::vector<NewLocoReport> answered = std::move(newLocoReports_);
        newLocoReports_.clear();
        if (!add) continue;
        for (const NewLocoReport& report : answered) {
            // When no record could be made, the remaining reports of the round are dropped too.
            if (!AddNewLoco(report.address, report.block)) break;
        }
    }
    askingAboutNewLocos_ = false;
}

std::string THoofdForm::NewLocoQuestionText() const {
    std::string addresses;
    for (const NewLocoReport& report : newLocoReports_) {
        if (!addresses.empty()) addresses += ", ";
        addresses += std::to_string(report.address);
    }
    return "RailCom\r\nNeue Lok mit Adresse " + addresses + " gefunden\r\nDiese Lok zufügen ?";
}

// The loco is created before the dialog, which is opened on its record, with a name such as "Neu
// (17)" for address 17 and STEPS_DCC28. Cancelling resets the record and still returns true, so
// the next report gets its turn; false means that no record could be had. The block gets the train
// number after confirmation.
bool THoofdForm::AddNewLoco(int address, int block) {
    const int loco = Locos->AddLoco(FormatText("Neu (%d)", address), address, STEPS_DCC28);
    if (loco == NoLoco) return false;
    if (Locos->OpenLocoDialog(loco, false, false) == DialogCancelled) {
        Locos->ResetLocoRecord(loco);
    } else {
        Blocks->ZetTreinNummer(block, loco, "EditLok.Invoer");
    }
    return true;
}
namespace {

// An entry of the window-layout section, read and checked before any window changes.
struct SavedWindow {
    QRect geometry;
    uint8_t kind = WINDOW_OTHER;
    int horizontal = 0;
    int vertical = 0;
    int zoomX = 100;
    int zoomY = 100;
    int loco = 0;
    bool stayOnTop = false;
    int tab = 0;
};

// WriteWindowLayout writes as many zeros as ReadSavedWindow skips; the two have to agree, or the
// entries after a signal box are read out of step.
constexpr size_t SignalBoxReservedBlockSize = 100;

bool IsSavedZoom(int16_t zoom) {
    return zoom >= TfrmSpoor::MinSliderZoom && zoom <= TfrmSpoor::MaxZoom;
}

// Reads one entry in the order WriteWindowLayout stores it: top, left, height, width and kind,
// then what the kind adds. Values out of range fail the reader, so the section is refused as a
// whole. Negative positions are allowed, since a frame may lie partly outside the area; negative
// sizes are not.
bool ReadSavedWindow(BinaryReader& in, int runStateVersion, SavedWindow& saved) {
    int16_t top = 0;
    int16_t left = 0;
    int16_t height = 0;
    int16_t width = 0;
    if (!in.Read(top) || !in.Read(left) || !in.Read(height) || !in.Read(width) ||
        !in.Read(saved.kind)) {
        return false;
    }
    if (height < 0 || width < 0) return in.Fail();
    saved.geometry = QRect(left, top, width, height);
    switch (saved.kind) {
        case WINDOW_TRACK: {
            int16_t horizontal = 0;
            int16_t vertical = 0;
            int16_t zoomX = 0;
            int16_t zoomY = 0;
            if (!in.Read(horizontal) || !in.Read(vertical) || !in.Read(zoomX) || !in.Read(zoomY))
                return false;
            if (horizontal < 0 || vertical < 0 || !IsSavedZoom(zoomX) || !IsSavedZoom(zoomY))
                return in.Fail();
            saved.horizontal = horizontal;
            saved.vertical = vertical;
            saved.zoomX = zoomX;
            saved.zoomY = zoomY;
            return true;
        }
        case WINDOW_LOCO: {
            int32_t loco = 0;
            uint8_t stayOnTop = 0;
            if (!in.Read(loco)) return false;
            // Run states before version 12 have no such byte; the flag then stays off.
            if (runStateVersion >= 12 && !in.Read(stayOnTop)) return false;
            if (loco < -1 || loco >= LocoCount) return in.Fail();
            saved.loco = loco < 0 ? TfrmLok::NoLocoIndex : loco;
            saved.stayOnTop = stayOnTop != 0;
            return true;
        }
        case WINDOW_SIGNAL_BOX: {
            int16_t tab = 0;
            if (!in.Read(tab)) return false;
            if (tab < 0) return in.Fail();
            saved.tab = tab;
            return in.Skip(SignalBoxReservedBlockSize);
        }
        default:
            return true;
    }
}

}  // namespace

// Writes the count, one entry per child window and the closing key bytes, in the format that
// StageWindowLayout reads. A frame of an unlisted kind has to produce an entry too, or the count
// no longer fits.
void THoofdForm::WriteWindowLayout(BinaryWriter& out) {
    const QList<QMdiSubWindow*> frames = mdiArea_->subWindowList();
    out.Write(static_cast<int16_t>(frames.size()));
    for (QMdiSubWindow* frame : frames) {
        const QRect geometry = frame->geometry();
        out.Write(static_cast<int16_t>(geometry.top()));
        out.Write(static_cast<int16_t>(geometry.left()));
        out.Write(static_cast<int16_t>(geometry.height()));
        out.Write(static_cast<int16_t>(geometry.width()));
        auto* track = qobject_cast<TfrmSpoor*>(frame->widget());
        // Tested ahead of the track window; a TfrmSpoor whose WindowKind is another one goes on to
        // the tests below.
        if (auto* panels = qobject_cast<TfrmSeinhuis*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_SIGNAL_BOX));
            panels->WriteViewState(out);
            out.WriteZeros(SignalBoxReservedBlockSize);
        } else if (track && track->WindowKind() == TfrmSpoor::TrackWindowKind) {
            out.Write(static_cast<uint8_t>(WINDOW_TRACK));
            track->WriteViewState(out);
        } else if (qobject_cast<TfrmMeldingen*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_MESSAGES));
        } else if (auto* loco = qobject_cast<TfrmLok*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_LOCO));
            loco->WriteWindowState(out);
        } else if (qobject_cast<TfrmKlok*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_CLOCK));
        } else if (qobject_cast<TfrmDraaischijf*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_TURNTABLE));
        } else if (qobject_cast<TfrmMeldmonitor*>(frame->widget())) {
            out.Write(static_cast<uint8_t>(WINDOW_SENSOR_MONITOR));
        } else {
            out.Write(static_cast<uint8_t>(toolWindows_->WindowLayoutKind(frame->widget())));
        }
    }
    // The middle byte is written back as it was read, so its value survives a round trip.
    WriteWindowLayoutTail(out, {TurnoutGroupKey, layoutReservedByte_, SignalGroupKey});
}

// Reads and checks the entire section and returns a step that makes the windows later. An empty
// step means the section could not be read; up to then nothing on the screen has changed. The step
// owns its entries, because it runs after this method has returned.
CommitStep THoofdForm::StageWindowLayout(BinaryReader& in, int runStateVersion) {
    int16_t count = 0;
    if (!in.Read(count)) return {};
    if (count < 0) {
        in.Fail();
        return {};
    }
    std::vector<SavedWindow> saved(count);
    for (int entry = 0; entry < count; ++entry) {
        in.MarkRecord(entry);
        if (!ReadSavedWindow(in, runStateVersion, saved[entry])) return {};
    }
    in.MarkRecord(-1);
    std::array<uint8_t, 3> keys{};
    if (!ReadWindowLayoutTail(in, keys)) return {};
    return [this, saved = std::move(saved), keys] {
        // A section without windows leaves the open ones alone.
        if (!saved.empty()) CloseChildWindows();
        for (const SavedWindow& window : saved) {
            if (window.kind == WINDOW_TRACK) {
                TfrmSpoor* track = CreateTrackWindow();
                track->parentWidget()->setGeometry(window.geometry);
                // View and place are set before the window is shown, so it appears in its final
                // state.
                track->RestoreViewState(window.horizontal, window.vertical, window.zoomX,
                                        window.zoomY);
                track->parentWidget()->show();
            } else if (window.kind == WINDOW_SIGNAL_BOX) {
                TfrmSeinhuis* panels = CreateSignalBoxWindow(window.tab);
                panels->parentWidget()->setGeometry(window.geometry);
                panels->parentWidget()->show();
            } else if (window.kind == WINDOW_MESSAGES) {
                QWidget* frame = ShowMessagesWindow()->parentWidget();
                frame->setGeometry(window.geometry);
                frame->showNormal();
            } else if (window.kind == WINDOW_LOCO) {
                TfrmLok* loco = CreateLocoWindow();
                loco->parentWidget()->setGeometry(window.geometry);
                loco->SetStayOnTop(window.stayOnTop);
                loco->SetLoco(window.loco);
                loco->parentWidget()->show();
            } else if (window.kind == WINDOW_CLOCK) {
                QWidget* frame = ClockWindow()->parentWidget();
                frame->setGeometry(window.geometry);
                frame->show();
                sbKlok->setChecked(true);
            } else if (window.kind == WINDOW_TURNTABLE) {
                QWidget* frame = TurntableWindow()->parentWidget();
                frame->setGeometry(window.geometry);
                frame->show();
                sbDraaischijf->setChecked(true);
            } else if (window.kind == WINDOW_SENSOR_MONITOR) {
                toolWindows_->Show({ToolWindow::SensorMonitor});
                if (TfrmMeldmonitor* monitor = sensorMonitor_->Window())
                    monitor->parentWidget()->setGeometry(window.geometry);
            } else {
                toolWindows_->RestoreWindow(window.kind, window.geometry);
            }
        }
        TurnoutGroupKey = keys[0];
        layoutReservedByte_ = keys[1];
        SignalGroupKey = keys[2];
    };
}

void THoofdForm::CloseChildWindows() {
    // A copy of the list, since closing changes it; it is gone through from the last window to the
    // first.
    const QList<QMdiSubWindow*> frames = mdiArea_->subWindowList();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        // The closed messages window is deleted later; a new one may be needed before that.
        if (frmMeldingen_ && (*frame)->widget() == frmMeldingen_) frmMeldingen_ = nullptr;
        // Cleared for the same reason, so that a restore does not reuse a window that is about to
        // be deleted.
        if (frmKlok_ && (*frame)->widget() == frmKlok_) frmKlok_ = nullptr;
        if (frmDraaischijf_ && (*frame)->widget() == frmDraaischijf_) frmDraaischijf_ = nullptr;
        (*frame)->close();
    }
}
