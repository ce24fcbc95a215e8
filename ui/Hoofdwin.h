#pragma once

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/StationTypes.h"
#include "model/Knop.h"
#include "model/ListenerAccess.h"
#include "model/MainWindowInterface.h"
#include "model/SerialPorts.h"
#include "model/WindowLayout.h"
#include "platform/Clock.h"
#include "ui/CommandFacade.h"
#include "ui/CommandLine.h"
#include "ui/EditorAccess.h"
#include "ui/FileDialogs.h"
#include "ui/ToolWindowAccess.h"
#include "ui/Meldingen.h"
#include "ui/Splash.h"
#include "ui/InterfaceLink.h"
#include "ui/RailComConnection.h"
#include "ui/StationLink.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;
class QWindow;
class QMessageBox;
class QMdiSubWindow;
class QMenu;
class TfrmGeluiden;
class TfrmDraaischijf;
class TfrmKlok;
class TfrmLok;
class TfrmLokInmeten;
class TfrmCommParm;
class TfrmSeinhuis;
class TfrmSpoor;
class WebIfLink;
class QPrinter;
class SensorMonitorSink;
class QPushButton;
class QSlider;
class QToolButton;
class TGeluidSpeler;
class TfrmVraagNummer;
class WINBAAN;
class NetworkRoles;
class OPTIES;
struct StationSlot;

// The main window: an MDI frame that the core reaches through MainWindowInterface. It writes
// and restores its child windows as the run-state file's window layout.
// GUI thread, except for the interface functions, which any thread may call.
//
// It is the two-click entry's host: routes go through its command facade, and its route help
// key counts for the clicks.
class THoofdForm : public QMainWindow,
                   public MainWindowInterface,
                   public WindowLayoutSection,
                   public ClickEntryHost {
    Q_OBJECT

  public:
    // Creates the layout owner with every store, reads the options from `optionsPath` (empty:
    // "Quorailix.cfg" in the options folder) and applies the command-line `parameters`. The
    // options are written back when the window closes. `layoutClock` times the layout owner's
    // passes and waits.
    explicit THoofdForm(QWidget* parent = nullptr, std::string optionsPath = {},
                        std::vector<std::string> parameters = {},
                        Clock& layoutClock = TheSystemClock());
    ~THoofdForm() override;

    const std::string ProgramFolder;
    const std::string VersionText;
    const std::string DateText;

    const CommandLineResult& CommandLine() const { return commandLine_; }
    bool KeepKeyStates() const { return commandLine_.keepKeyStates; }
    bool FaultMode() const override { return commandLine_.faultMode; }
    TSplashForm* SplashWindow() const { return splash_.get(); }
    // The drag cursors -34 to -37 by index 0 to 3: a loco, a loco for multiple traction, a
    // turnout, a cap. An arrow where a picture could not be loaded.
    const QCursor& DragCursor(int index) const { return dragCursors_.at(index); }

    uint16_t ModifiedFlags() const { return modifiedFlags_; }
    void MarkModified(uint16_t bits) { modifiedFlags_ |= bits; }
    void ClearModified(uint16_t bits) { modifiedFlags_ &= static_cast<uint16_t>(~bits); }

    // The group-key states, saved with the window layout and cleared at GO unless "-P".
    uint8_t TurnoutGroupKey = 0;
    uint8_t SignalGroupKey = 0;
    // The edit tool the track windows obey: 0 select, 1 draw, 2 numbers, 5 blocks, 7 routes.
    uint8_t EditTool = 0;
    // The route help key's state, which the two-click entry's thread reads and clears.
    std::atomic<uint8_t> RouteHelpKey{0};
    // The three buttons of those keys, checkable, usable in GO only.
    QAction* sbWisselToets = nullptr;
    QAction* sbSRT = nullptr;
    QAction* sbRijwegHulpToets = nullptr;
    // "Autozug starten": down switches automatic trains on and starts every named train;
    // shown by the mode display, usable in GO only.
    QAction* sbAutoTrein = nullptr;
    void sbAutoTreinClick();
    bool IsTurnoutGroupKeyDown() const { return TurnoutGroupKey != 0; }
    bool IsSignalGroupKeyDown() const { return SignalGroupKey != 0; }
    bool IsRouteHelpKeyDown() override { return RouteHelpKey != 0; }
    // The route help key up again; any thread, the button follows on the GUI thread.
    void ReleaseRouteHelpKey() override;
    // The two-click entry's route request, through the command facade.
    void RequestRoute(int firstNumber, int firstKind, int secondNumber, int secondKind,
                      bool shunting, int releaseMode, bool redraw, int mode) override;
    void RedrawSignal(int n) override;

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The tool bar, which the screen modes hide and show, and its zoom button (checkable).
    QToolBar* const pnlSpeedbar;
    QAction* const btnVergroot;

    // The one way the windows give commands on the model.
    CommandFacade& Facade() { return facade_; }

    // The loco data dialog's modal results (the dialog is the loco store's OpenLocoDialog;
    // until it is set every loco counts as accepted).
    static constexpr int DialogAccepted = 1;
    static constexpr int DialogCancelled = 2;
    // The "Fenster" menu; every track window adds its entry below the last separator.
    QMenu* WindowMenu() const { return windowMenu_; }
    // The "Zentralen" menu's items muiCentraleK1 to muiCentraleK4: the window of the station
    // in that slot, when it has one.
    std::array<QAction*, 4> StationMenuItems() const { return stationMenuItems_; }

    // A new track window in the main window's mode, shown.
    virtual TfrmSpoor* sbRailplanClick();
    // The track windows, in the order of the MDI child list.
    std::vector<TfrmSpoor*> TrackWindows() const;
    // Every track window without selection, nothing repainted; or with the selection
    // repainted away and the copy buffer emptied.
    void ForgetTrackWindowSelections();
    void ClearTrackWindowSelections();
    // Every MDI child window repainted.
    void InvalidateAllWindows();
    // The element information of status panel 4.
    void ShowElementInfo(const QString& text);
    void SetStatusPanelText(int panel, const QString& text);

    // Section 0 of the run-state file. Reading checks the whole section before it touches a
    // window: a short or invalid section leaves the open windows as they are.
    void WriteWindowLayout(BinaryWriter& out) override;
    CommitStep StageWindowLayout(BinaryReader& in, int runStateVersion) override;

    // The messages window, created on first use; null while it is closed.
    TfrmMeldingen* MessagesWindow() const { return frmMeldingen_; }
    TfrmMeldingen* ShowMessagesWindow();
    // The sensor store's monitor listener, kept from start to end; it knows the open monitor.
    SensorMonitorSink& SensorMonitor() { return *sensorMonitor_; }
    // "Meldmonitor": down while the monitor is open.
    QAction* sbMeldmonitor = nullptr;

    // The stations of the four slots, made at each connection; without a call none.
    void SetStationFactory(StationFactory factory) { stationFactory_ = std::move(factory); }
    void SetRailComFactory(RailComFactory factory) { railComFactory_ = std::move(factory); }
    // The protocol family of a station type of the options; without a call none is known.
    void SetStationFamilyLookup(StationFamilyLookup lookup) { stationFamily_ = std::move(lookup); }
    bool StationsConnected() const { return stationsConnected_; }
    // The text of status panel 0 to 4.
    QString StatusPanelText(int panel) const;

    OperatingMode GetOperatingMode() const override { return mode_.load(); }
    bool IsHalted() const override { return halt_.load(); }
    // Switches HALT in GO; from another thread the switch is queued.
    void ToggleHalt() override;
    // The only way a new mode is shown. SetOperatingMode, ConnectInterfaces, StartOperation and
    // StopOperation may be called from any thread: from another one they are queued to the GUI
    // thread and not waited for (that thread may be one the GUI thread waits for), answering 0
    // or true at once.
    void SetOperatingMode(OperatingMode mode);
    // 0 on success, else the error code of the station that failed, which was reported.
    int ConnectInterfaces();
    int DisconnectInterfaces();
    // The model clock to every connected station.
    void SendClockToInterfaces(int hours, int minutes, int secondsPerModelMinute);
    // Connects, builds the indexes, resets the stores, sets the stations to GO and runs the
    // layout owner. The mode is left to the caller.
    bool StartOperation(bool restore, bool sendGo);
    // Pauses the layout owner, saves the run state, stops the stores and the stations. The
    // mode becomes STOP without being shown.
    void StopOperation(bool sendStop);
    MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageButtons buttons, MessageIcon icon) override;
    void AddMessage(const std::string& text, int level) override;
    void ShowStatusPanel(int panel, const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override;
    void RunOnGuiThread(const std::function<void()>& step) override;
    // On the GUI thread at once, from another thread queued there.
    void ClockChanged() override;

    // What the clock timer runs; each step is set to its store's work at construction.
    struct ClockTimerSteps {
        std::function<void(int64_t nowMs)> modelClock;
        std::function<void(int64_t layoutTick)> routeTimers;
        std::function<void()> turnoutBlink;
        std::function<void()> substituteSignalTimeout;
        std::function<void()> storedRouteBlink;
    };
    ClockTimerSteps& ClockSteps() { return clockSteps_; }
    // The millisecond clock the timers measure with; the platform's steady clock by default.
    void SetMillisecondClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    // The handlers of the clock timer (every 500 ms) and the operating-hours timer (every
    // 1000 ms), which run from construction in every mode. GUI thread.
    void tmKlokTimer();
    void tmBedrijfsurenTimer();

    // The hot keys of every window in the main window's frame, which sees each key pressed
    // there before the window with the focus does (so a child window's key handler gets only
    // the keys this leaves and does not call it again). True when the key was used up. A
    // named modifier must be held; other modifiers held do not matter. GUI thread.
    bool HandleHotKey(int key, Qt::KeyboardModifiers modifiers);
    // 0 full screen without frame, 1 without tool bar, status bar and menu, 2 across all
    // screens (on a single screen as 3), 3 as before full screen. Any other value applies the
    // mode after the last one applied, starting with 0.
    void SetScreenMode(int mode);
    // The zoom button was switched; it works on the active track window.
    void btnVergrootClick();

    // The tool bar buttons "Gleisbild", "Meldungenfenster", the three mode buttons and the
    // connection button, and what they do when clicked.
    QAction* sbRailplan = nullptr;
    QAction* spMeldingen = nullptr;
    QAction* sbEdit = nullptr;
    QAction* sbStop = nullptr;
    QAction* sbGo = nullptr;
    QAction* sbConnectServer = nullptr;
    // The tool bar and the model clock follow the options; at the first show and after the
    // options changed.
    void ApplyToolbarStyle();
    void sbEditClick();
    void sbStopClick();
    void sbGoClick();
    void sbConnectServerClick();
    void spMeldingenClick();

    // The loco windows (HoofdwinVensters.cpp). A new one on loco 0, shown ("Lokfenster",
    // "Neues Lokfenster", Ctrl+L).
    TfrmLok* sbLokClick();
    // The loco windows, in the order of the MDI child list.
    std::vector<TfrmLok*> LocoWindows() const;
    // The first loco window showing the loco; null for none.
    TfrmLok* FindLocoWindow(int loco) const;
    // The first loco window switched to the loco, or a new one.
    TfrmLok* ShowLocoWindow(int loco);
    // The window already showing the loco, or a new one on it, with its top left corner at the
    // point of the MDI area (the track window's "Lokfenster").
    TfrmLok* ShowLocoWindowAt(int loco, QPoint topLeft);
    // The clock window, made at the first use; "Uhr" shows it when down and closes it when up.
    TfrmKlok* ClockWindow();
    TfrmKlok* ExistingClockWindow() const;
    // Made when missing and told the mode.
    TfrmDraaischijf* TurntableWindow();
    void sbKlokClick();
    // The sound window, and the sound player that the layout's sounds go through.
    TfrmGeluiden* SoundWindow() const { return frmGeluiden_; }
    TGeluidSpeler* SoundPlayer() const { return soundPlayer_; }
    QAction* sbLok = nullptr;
    QAction* sbKlok = nullptr;
    QAction* sbDraaischijf = nullptr;
    QAction* sbMacro = nullptr;
    QAction* sbGeluidEdit = nullptr;
    QAction* sbGeluid = nullptr;
    QAction* mnuNieuwLok = nullptr;
    // The edit tools (HoofdwinEditTools.cpp): five tool buttons, shown in EDIT only.
    QAction* sbEditWijs = nullptr;
    QAction* sbEditTeken = nullptr;
    QAction* sbEditNummer = nullptr;
    QAction* sbEditRijweg = nullptr;
    QAction* sbEditBlok = nullptr;
    void sbEditWijsClick();
    void sbEditTekenClick();
    void sbEditNummerClick();
    void sbEditRijwegClick();
    void sbEditBlokClick();
    // The block that the block tool paints, -1 for none.
    int16_t SelectedBlock = -1;
    int GetBlockToolNumber() const { return SelectedBlock; }
    // The edit tool window's close, at every mode change out of EDIT and every press of the
    // Edit button: the element palette is deleted and the route wizard closed.
    void CloseEditToolWindow();
    // The number prompt, made on first use.
    TfrmVraagNummer& NumberPrompt();
    // The editors the track windows' edit popup and double click open.
    EditorAccess& Editors() { return *editors_; }
    void SetEditors(std::unique_ptr<EditorAccess> editors) { editors_ = std::move(editors); }

    // Signal-box windows (HoofdwinPanels.cpp): "Stellwerksfenster" opens one on the first tab;
    // usable once a panel file has been read.
    QAction* sbSeinhuis = nullptr;
    TfrmSeinhuis* sbSeinhuisClick();

    // The "Datei" menu and its two buttons (HoofdwinDatei.cpp). The commands that replace a
    // store's contents work in EDIT and STOP only.
    QAction* sbFileOpen = nullptr;
    QAction* sbFileSave = nullptr;
    void sbFileNewClick();
    void sbFileOpenClick();
    void sbFileSaveClick();
    void MacrosLaden1Click();
    void MacrosBewaren1Click();
    void Dienstregelingladen1Click();
    void Dienstregelingbewaren1Click();
    void Seinhuizenladen1Click();
    void Seinhuizenbewaren1Click();
    void treinenInlezen1Click();
    void Treinenbewaren1Click();
    void L1Click();
    void exportLokClick();
    void Magnetartikel1Click();
    void Afdrukken1Click();
    // The first visible track or signal-box window, scaled to the page; false when none is
    // visible or the printer cannot be used.
    bool PrintTrackPlan(QPrinter& printer);
    void SetFileDialogs(std::unique_ptr<FileDialogAccess> dialogs) { dialogs_ = std::move(dialogs); }
    const std::string& BaseCaption() const { return baseCaption_; }

    // The other menus and buttons (HoofdwinMenus.cpp). The tool windows of other parts of
    // the program open through this.
    ToolWindowAccess& ToolWindows() { return *toolWindows_; }
    void SetToolWindows(std::unique_ptr<ToolWindowAccess> windows) {
        toolWindows_ = std::move(windows);
    }
    // The loco speed measuring, which the loco data dialog and the speed curve editor show.
    TfrmLokInmeten* MeasuringWindow() const { return measuringWindow_.get(); }
    // The communication settings of options slot 0..3 in their dialog, as the options
    // dialog's slot buttons open it; a changed port choice is written to the port file beside
    // the options. True when confirmed.
    bool EditStationSettings(int slot);
    // The same on a slot that is not (yet) in the options, such as the options dialog's copy.
    bool EditStationSettings(StationSlot& slot);
    // The devices of the options' serial port numbers, as read from the port file.
    const SerialPortMap& SerialPorts() const { return serialPorts_; }
    TfrmCommParm* StationSettingsDialog() const { return commParm_.get(); }
    // The options dialog's edited copy becomes the options; with `stationsChanged` a running
    // operation is first stopped and the old stations disconnected.
    void ApplyOptionsChange(const OPTIES& edited, bool stationsChanged);

    // The instance network (HoofdwinNetwork.cpp): the server this instance runs with the server
    // role on, and the client it is in network-client mode.
    NetworkRoles& Network() { return *network_; }
    // Network-client operation: GO shown, the stores reset to their initial state (the local
    // run state is stale) and filled from the server. A failed fetch is reported and
    // disconnects into STOP.
    void StartClientOperation();
    // The server's mode shown here; 0 whatever the server answered.
    int SyncModeFromServer();
    // The connection to the server is gone: reported, disconnected, STOP.
    void ServerLost();

    // The loco panel (HoofdwinLokPanel.cpp): the loco's or its train's name, a speed slider,
    // the direction "V"/"R" and F0. Its commands go through the facade. Loco 255 shows "-".
    static constexpr int16_t NoSelectedLoco = 255;
    int16_t SelectedLoco = NoSelectedLoco;
    void UpdateLocoPanel(int16_t loco);
    QWidget* pnlLokBesturen = nullptr;
    QLabel* lblLokNaam = nullptr;
    QSlider* tbLokSnelheid = nullptr;
    QToolButton* btnLokRichting = nullptr;
    QToolButton* btnLokFunktie = nullptr;
    // The slider's selection: from 0 to the loco's current speed step.
    std::pair<int, int> LocoSliderSelection() const { return sliderSelection_; }
    void tbLokSnelheidChange(int position);
    void btnLokRichtingClick();
    void btnLokFunktieClick();

  signals:
    // A loco's speed, direction or functions changed; the change bits say which. The loco
    // windows, the loco list and the loco panel follow it.
    void LocoChanged(int loco, int changeBits);
    // A timetable's rows or current row changed; the visible timetable editors follow it.
    void TimetableChanged(int slot);

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // Runs the handler of one notification message; GUI thread.
    void Dispatch(Notification message, int16_t wParam, int16_t lParam);
    void OnLocoChanged(int loco, int changeBits);
    // A RailCom detector in the block reported a decoder address no loco has. Reports that
    // come in while the question is open join it, so that one question covers them all.
    void OnRailComNewLoco(int address, int block);
    // Asks about the collected reports until none is left.
    void AskAboutNewLocos();
    std::string NewLocoQuestionText() const;
    // Adds the loco and puts it into the block unless its dialog is cancelled; false when the
    // loco list is full.
    bool AddNewLoco(int address, int block);
    // Runs the step at once on the GUI thread, else queues it there without waiting.
    void PostToGuiThread(const std::function<void()>& step);
    bool OnGuiThread() const;

    void UpdateModeUi(OperatingMode newMode, OperatingMode oldMode);
    void CreateToolbarButtons();
    void CreateEditToolButtons();
    void ShowEditToolButtons(bool visible);
    // The steps every edit tool shares: the block tool's highlight removed when it was the
    // previous tool, and the palette deleted.
    void LeaveBlockTool(uint8_t previousTool);
    void ClosePalette();
    void CreateGroupKeyButtons();
    void CreateAutoTrainButton();
    // The automatic-train button from the mode and the automatic trains' mode.
    void ShowAutoTrainButton();
    // The group-key buttons' pictures and hints by the options' panel style.
    void ApplyGroupKeyPictures();
    // Every tool bar button's picture, once all the buttons are made.
    void ApplyToolbarPictures();
    // The group-key buttons from the mode and the three states.
    void ShowGroupKeyButtons();
    // The "Zentralen" items name the connected stations that have a window of their own; the
    // others show only their slot.
    void ShowStationMenuItems();
    // The mode button of the current mode is put down.
    void ShowModeButtons();
    // The mode to every track window.
    void PropagateMode();
    // After the stores were reset: every window repainted unless the run state was restored.
    void RepaintAfterReset(bool restoring);
    // A track window in its MDI frame, not shown yet.
    TfrmSpoor* CreateTrackWindow();
    // The window in a new MDI frame that deletes itself when closed.
    QMdiSubWindow* AddChildWindow(QWidget* window);
    // The track windows the notifications repaint: shown and not minimised.
    std::vector<TfrmSpoor*> VisibleTrackWindows() const;
    void RepaintTrackWindows(const std::function<void(TfrmSpoor&)>& repaint);
    void OnClockChanged();
    // Every MDI child window closed, the last first.
    void CloseChildWindows();
    // Message 14 for the station of `slot` that failed with `code`.
    void ReportStationFailure(int slot, int code);
    // The port file beside the options file; its damaged lines are logged and left out.
    void ReadSerialPorts(const std::string& optionsPath);
    // The listeners' access file beside the options file; a damaged one is logged and the
    // defaults stay.
    void ReadListenerAccess(const std::string& optionsPath);
    // With the server role on: the server on the options' port, started at the first show.
    void StartNetworkServer();
    // The client's connection to the server of the options; 0, or the reported error.
    int ConnectToServer();
    // The connect button and the "Zentralen" items after a connection or disconnection.
    void ShowConnected(bool connected);
    // Opens the RailCom port of the options, when one is set; 0 or the reported error.
    int ConnectRailCom();
    // The stations of slots 0 to `lastSlot`: feedback query flag, STOP when asked, pause.
    void StopStations(int lastSlot, bool sendStop);

    // The first show: the last files are loaded and logging switched on; true when a layout
    // was read.
    bool LoadStartupFiles();
    // The start that the command line asked for, once the last files are loaded.
    void AutoStart(bool layoutLoaded);
    // The main window's native window previews the keys of every window in the frame.
    void InstallKeyPreview();
    bool FormKeyDown(const QKeyEvent& e);
    void ShowFullScreen();
    void ShowBars(bool visible);
    void SpanScreens();
    void RestoreWindow();
    // Window flags change only with the window hidden; a visible window is shown again.
    void ChangeWindowFlags(Qt::WindowFlags flags);
    // The close request: saves what the exit option and the operator's answer say; false when
    // the operator chose to stay.
    bool FormCloseQuery();
    // The close itself: threads told to end, options written.
    void FormClose();

    std::unique_ptr<WINBAAN> layout_;
    CommandLineResult commandLine_;
    std::unique_ptr<TSplashForm> splash_;
    std::array<QCursor, 4> dragCursors_;
    std::string baseCaption_;
    bool shown_ = false;
    uint16_t modifiedFlags_ = 0;
    QMdiArea* mdiArea_;
    QMenu* windowMenu_;
    std::array<QAction*, 4> stationMenuItems_{};
    QPointer<TfrmMeldingen> frmMeldingen_;
    // The section's reserved byte, kept from reading to writing.
    uint8_t layoutReservedByte_ = 0;
    std::atomic<OperatingMode> mode_{OperatingMode::STOP};
    std::atomic<bool> halt_{false};
    // The devices of the serial port numbers, read beside the options file.
    SerialPortMap serialPorts_;
    StationFactory stationFactory_ = InterfaceStationFactory(serialPorts_);
    std::array<std::unique_ptr<StationLink>, 4> stations_;
    RailComFactory railComFactory_ = RailComReaderFactory(serialPorts_);
    std::unique_ptr<RailComLink> railCom_;
    bool stationsConnected_ = false;
    StationFamilyLookup stationFamily_ = [](int type) {
        return int{StationTypes.GetFamily(static_cast<int16_t>(type))};
    };
    const bool startedWithParameters_;

    std::function<int64_t()> clock_;
    ClockTimerSteps clockSteps_;
    QTimer* const tmKlok;
    QTimer* const tmBedrijfsuren;
    int16_t clockTimerPhase_ = 0;  // 0 and 1 by turns: phase 0 comes once a second
    // The operating hours count measured time: from the start of GO or the last tick, plus
    // what was short of a whole second then.
    int64_t runningTimeFrom_ = 0;
    int64_t runningTimeRemainderMs_ = 0;

    QPointer<QWindow> keyPreviewWindow_;
    int16_t screenModeNext_ = 0;
    QRect savedWindowRect_{0, 0, 0, 0};  // where full screen began; empty before
    Qt::WindowFlags savedWindowFlags_;
    CommandFacade facade_;
    // The web interface, while the web port option is above 0; read once at the start.
    std::unique_ptr<WebIfLink> webIf_;
    ListenerAccess listenerAccess_;
    // Made in the constructor; it goes first, so that no connection outlives the stores.
    std::unique_ptr<NetworkRoles> network_;
    struct NewLocoReport {
        int address;
        int block;
    };
    // Reports not yet answered, one per address.
    std::vector<NewLocoReport> newLocoReports_;
    bool askingAboutNewLocos_ = false;
    QPointer<QMessageBox> newLocoQuestion_;  // while it is shown
    std::array<QLabel*, 5> statusPanels_{};
    // The tool windows of the clock, the sounds and their player.
    void CreateToolWindows();
    TfrmLok* CreateLocoWindow();
    QPointer<TfrmKlok> frmKlok_;
    // How "Makros verarbeiten" shows, and the turntable window behind "Drehscheibe".
    void ShowAutomationButtons();
    void sbDraaischijfClick();
    QPointer<TfrmDraaischijf> frmDraaischijf_;
    TfrmGeluiden* frmGeluiden_ = nullptr;
    TGeluidSpeler* soundPlayer_ = nullptr;
    std::unique_ptr<EditorAccess> editors_ = std::make_unique<EditorAccess>();
    TfrmVraagNummer* frmVraagNummer_ = nullptr;

    // Signal-box windows.
    TfrmSeinhuis* CreateSignalBoxWindow(int tab);
    // The minimised window repainted when it is shown again.
    void WatchTrackWindow(TfrmSpoor* window);
    // Files.
    void CreateFileMenu(QMenu* menu);
    // The file commands and the store readers by mode.
    void ShowFileCommands();
    void ShowCaption(const std::string& fileName);
    // Before the layout is replaced: the question about unsaved changes; Yes saves them. False
    // when the operator cancelled or a save failed.
    bool SaveChangesFirst();
    // Writes the layout, macros, timetable and panels whose names are known; false when the
    // layout could not be written (reported).
    bool SaveLayoutAndCompanions();
    // The chosen name kept in `name` and `run` called with it; false when cancelled or failed.
    bool RunFileCommand(FileDialog dialog, std::string& name,
                        const std::function<bool(const std::string&)>& run);
    std::unique_ptr<FileDialogAccess> dialogs_ = std::make_unique<FileDialogAccess>();
    std::vector<QAction*> storeReaders_;
    // Menus.
    void CreateMenus();
    void CreateWindowButtons();
    // The window's button put up again when its window is not available.
    void ShowToolWindow(QAction* button, ToolWindowCall call);
    // The menu items the mode display switches.
    void ShowModeMenus();
    void sbDienstClick();
    void sbMacroClick();
    QAction* sbDienst = nullptr;
    QAction* srcpServerItem_ = nullptr;
    // Enabled by mode: in EDIT, STOP and GO.
    std::vector<std::pair<QAction*, std::array<bool, 3>>> modeMenuItems_;
    QPointer<QWidget> aboutBox_;
    QPointer<QWidget> textsWindow_;
    QPointer<QWidget> loggingDialog_;
    std::unique_ptr<ToolWindowAccess> toolWindows_;
    std::unique_ptr<TfrmLokInmeten> measuringWindow_;
    std::unique_ptr<SensorMonitorSink> sensorMonitor_;
    std::unique_ptr<TfrmCommParm> commParm_;
    std::filesystem::path portFile_;
    // Loco panel.
    void CreateLocoPanel();
    std::pair<int, int> sliderSelection_{0, 0};
};
